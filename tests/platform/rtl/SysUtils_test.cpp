/*
 * Checks that Exception keeps its Unicode message and hands it back from what() as UTF-8. The Trim
 * family must strip only control characters and blanks from the chosen end, leaving the no-break
 * space in place.
 */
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

TEST(SysUtils, TrimRemovesControlsAndBlanksOnly)
{
    const QString s = QString::fromUtf8("\t\r\n a b\u00A0 \x01");
    EXPECT_EQ(Trim(s), QString::fromUtf8("a b\u00A0"));
    EXPECT_EQ(TrimLeft(s), QString::fromUtf8("a b\u00A0 \x01"));
    EXPECT_EQ(TrimRight(s), QString::fromUtf8("\t\r\n a b\u00A0"));
    // A string of blanks trims to an empty string.
    EXPECT_EQ(Trim(QString("   ")), QString());
    EXPECT_EQ(Trim(QByteArray(" \xA0x\t")), QByteArray("\xA0x"));
}
