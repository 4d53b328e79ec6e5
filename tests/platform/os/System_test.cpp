#include "platform/os/System.h"

#include <gtest/gtest.h>

TEST(OsSystem, EnvironmentValueKeepsALeadingFeff)
{
    // A value is no file: U+FEFF at its start is a character.
    qputenv("QZ_TEST_FEFF_VALUE", QByteArray("\xEF\xBB\xBFv"));
    bool found = false;
    EXPECT_EQ(OsEnvironmentValue(QStringLiteral("QZ_TEST_FEFF_VALUE"), &found), QStringLiteral("\uFEFFv"));
    EXPECT_TRUE(found);
    qunsetenv("QZ_TEST_FEFF_VALUE");
    EXPECT_EQ(OsEnvironmentValue(QStringLiteral("QZ_TEST_FEFF_VALUE"), &found), QString());
    EXPECT_FALSE(found);
}
