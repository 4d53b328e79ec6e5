#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

TEST(CodePages, AnsiAndOemMapBothWays)
{
    struct Case {
        const char* name;
        int codePage;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        { "1252 euro and umlaut", CP_ACP_1252, "\x80\xE4\x9F", QString::fromUtf8("€äŸ") },
        { "1252 undefined byte keeps its control", CP_ACP_1252, "\x81", QString(QChar(0x81)) },
        { "850 umlaut and box", CP_OEM_850, "\x84\xC9\xE1", QString::fromUtf8("ä╔ß") },
        { "ascii", CP_OEM_850, "abc~", "abc~" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePageToUnicode(c.bytes, c.codePage), c.text);
        EXPECT_EQ(UnicodeToCodePage(c.text, c.codePage), c.bytes);
    }
}

TEST(CodePages, UnmappableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("a中╔b")), QByteArray("a??b"));
    EXPECT_EQ(UnicodeToOem(QString::fromUtf8("€")), QByteArray("?"));
    // A character outside the BMP is one character, so one "?".
    EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("x😀y")), QByteArray("x?y"));
    EXPECT_THROW(CodePageToUnicode("a", 437), Exception);
}

TEST(CaseMap, KeepsLengthAndFoldsBothEncodings)
{
    struct Case {
        QString in;
        QString upper;
        QString lower;
    };
    const Case cases[] = {
        { QString::fromUtf8("straße"), QString::fromUtf8("STRAßE"), QString::fromUtf8("straße") },
        { QString::fromUtf8("ÿÄé"), QString::fromUtf8("ŸÄÉ"), QString::fromUtf8("ÿäé") },
        { QString::fromUtf8("İx"), QString::fromUtf8("İX"), QString::fromUtf8("ix") },
        { QString::fromUtf8("a😀"), QString::fromUtf8("A😀"), QString::fromUtf8("a😀") },
        { "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(WideUpperCase(c.in), c.upper);
        EXPECT_EQ(WideLowerCase(c.in), c.lower);
        EXPECT_EQ(WideUpperCase(c.in).size(), c.in.size());
    }
    // 8-bit: Windows-1252 letters fold; µ, whose capital has no byte, stays.
    EXPECT_EQ(AnsiUpperCase("a\xE4\xFF\xB5\xDF"), QByteArray("A\xC4\x9F\xB5\xDF"));
    EXPECT_EQ(AnsiLowerCase("\x8A\xC9"), QByteArray("\x9A\xE9"));
    EXPECT_TRUE(WideSameText(QString::fromUtf8("ÄRGER"), QString::fromUtf8("ärger")));
    EXPECT_LT(WideCompareText("apple", "B"), 0);
    EXPECT_GT(WideCompareStr("apple", "B"), 0);
}
