#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

TEST(SysUtils, ExceptionKeepsMessageAndUtf8What)
{
    try {
        throw EConvertError(QStringLiteral("Straße \"1,5\""));
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Straße \"1,5\""));
        EXPECT_STREQ(e.what(), "Straße \"1,5\"");
    }
}
