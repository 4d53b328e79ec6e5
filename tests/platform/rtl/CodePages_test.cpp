/*
 * Tests the byte-to-text conversions for the Windows ANSI and OEM code pages, case mapping of wide
 * and 8-bit strings, and UTF-8 and UTF-16 decoding. Run-time UTF-8 readers must keep a leading
 * U+FEFF as a character. Whole file texts instead lose exactly one byte order mark, which also
 * picks their encoding.
 */
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/rtl/Variant.h"

#include <QStringDecoder>
#include <random>
#include <string>

#include <gtest/gtest.h>

TEST(CodePages, AnsiAndOemMapBothWays)
{
    struct Case {
        const char* name;
        int codePage;
        QByteArray bytes;
        QString text;
    };
    // Each case is checked in both directions, so these bytes and characters must map one to one;
    // a 1252 byte with no assigned character still round-trips through the control character of
    // the same value.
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
    // Neither the CJK character nor the box character exists in 1252, so each becomes one '?'.
    EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("a中╔b")), QByteArray("a??b"));
    EXPECT_EQ(UnicodeToOem(QString::fromUtf8("€")), QByteArray("?"));
    // A character outside the BMP is one character, so one "?".
    EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("x😀y")), QByteArray("x?y"));
    // Code page 437 throws Exception even for plain ASCII input, so callers must be ready to catch
    // it.
    EXPECT_THROW(CodePageToUnicode("a", 437), Exception);
}

TEST(CaseMap, KeepsLengthAndFoldsBothEncodings)
{
    struct Case {
        QString in;
        QString upper;
        QString lower;
    };
    // The mapping is one character to one character: ß keeps its form in upper case, and İ lowers
    // to a plain i with no combining dot.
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
        // Upper-casing must never change the string length.
        EXPECT_EQ(WideUpperCase(c.in).size(), c.in.size());
    }
    // 8-bit: Windows-1252 letters fold; µ, whose capital has no byte, stays.
    EXPECT_EQ(AnsiUpperCase("a\xE4\xFF\xB5\xDF"), QByteArray("A\xC4\x9F\xB5\xDF"));
    EXPECT_EQ(AnsiLowerCase("\x8A\xC9"), QByteArray("\x9A\xE9"));
    EXPECT_TRUE(WideSameText(QString::fromUtf8("ÄRGER"), QString::fromUtf8("ärger")));
    // Text comparison ignores case, so "apple" sorts before "B". Str comparison does not ignore
    // case, and here it orders 'a' (0x61) after 'B' (0x42).
    EXPECT_LT(WideCompareText("apple", "B"), 0);
    EXPECT_GT(WideCompareStr("apple", "B"), 0);
}

TEST(Utf, LeadingFeffIsKeptAndAllElseDecodesAsQtDecodes)
{
    // Generated inputs, many beginning with EF BB BF and holding invalid and cut sequences: the same
    // as a decoder that keeps the first U+FEFF, and as QString::fromUtf8 on any other beginning.
    std::mt19937 random(20240229);
    const unsigned char pool[] = { 0xEF, 0xBB, 0xBF, 0x80, 0xBF, 0xC2, 0xC0, 0xE0, 0xED, 0xA0, 0xF0, 0xF4,
        0x90, 0xFE, 0xFF, 'a', 0 };
    // There are 20000 inputs, half led by EF BB BF. Each gets up to nine more bytes, two in three
    // drawn from the pool and the rest from any byte value.
    for (int n = 0; n < 20000; ++n) {
        QByteArray bytes = random() % 2 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (int i = int(random() % 10); i > 0; --i)
            bytes.append(char(random() % 3 ? pool[random() % sizeof pool] : random() % 256));
        // A fresh stateless decoder with ConvertInitialBom turns a leading mark into U+FEFF
        // instead of dropping it; that is the behaviour Utf8ToUnicode must match.
        QStringDecoder keeping(
            QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString decoded = Utf8ToUnicode(bytes);
        ASSERT_EQ(decoded, keeping.decode(bytes)) << bytes.toHex().constData();
        // Plain QString::fromUtf8 is used as a reference only when no mark leads the bytes.
        if (!bytes.startsWith("\xEF\xBB\xBF")) {
            ASSERT_EQ(decoded, QString::fromUtf8(bytes)) << bytes.toHex().constData();
        }
    }
    // Null input and a null pointer give a null string, but empty bytes give an empty string that
    // is not null.
    EXPECT_TRUE(Utf8ToUnicode(QByteArray()).isNull());
    EXPECT_TRUE(Utf8ToUnicode(static_cast<const char*>(nullptr)).isNull());
    EXPECT_FALSE(Utf8ToUnicode(QByteArray("")).isNull());
    // A leading 0xFFFE stays as a character and does not trigger byte swapping.
    const char16_t swapped[] = { 0xFFFE, u'a', 0 };
    EXPECT_EQ(Utf16ToUnicode(swapped), QString(QChar(0xFFFE)) + u'a');
    // The count of 2 limits decoding to two units, and the leading U+FEFF is kept.
    EXPECT_EQ(Utf16ToUnicode(u"\uFEFFab", 2), QString(QChar(0xFEFF)) + u'a');
}

TEST(Utf, RunTimeConversionsKeepALeadingFeff)
{
    const QString expected = QString(QChar(0xFEFF)) + u'x';
    const char* utf8 = "\xEF\xBB\xBFx";
    struct Case {
        const char* name;
        QString read;
    };
    // Each path reads the same mark-led UTF-8 bytes, and every one must keep the U+FEFF.
    const Case cases[] = {
        { "UTF-8 code page", CodePageToUnicode(QByteArray(utf8), CP_UTF8) },
        { "variant of UTF-8", Variant(utf8).ToString() },
        { "format argument", Format(QStringLiteral("%s"), { utf8 }) },
        { "format argument of a standard string", Format(QStringLiteral("%s"), { std::string(utf8) }) },
        { "helper on a standard string", Utf8ToUnicode(std::string(utf8)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read, expected);
    }
    // Writing keeps it too: toUtf8 neither adds nor drops one.
    EXPECT_EQ(expected.toUtf8(), QByteArray(utf8));
    EXPECT_EQ(Utf8ToUnicode(expected.toUtf8()), expected);
    // Writing through the UTF-8 code page also keeps the character as its three bytes.
    EXPECT_EQ(UnicodeToCodePage(expected, CP_UTF8), QByteArray(utf8));
}

TEST(Utf, FileTextsDropTheirMarkOnly)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // The mark picks UTF-8, UTF-16 LE or UTF-16 BE, and only the first mark is dropped. A second
    // one behind it stays as U+FEFF, and a file holding only a mark decodes to an empty string.
    const Case cases[] = {
        { "UTF-8 with mark",
            QByteArray("\xEF\xBB\xBF"
                       "a"),
            QStringLiteral("a") },
        { "UTF-8 without mark", QByteArray("a\xC3\xBC"), QStringLiteral("a\u00FC") },
        { "UTF-16 LE",
            QByteArray("\xFF\xFE"
                       "a\0",
                4),
            QStringLiteral("a") },
        { "UTF-16 BE", QByteArray("\xFE\xFF\0a", 4), QStringLiteral("a") },
        { "UTF-8, U+FEFF behind the mark",
            QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                       "a"),
            QStringLiteral("\uFEFFa") },
        { "UTF-16 LE, U+FEFF behind the mark",
            QByteArray("\xFF\xFE\xFF\xFE"
                       "a\0",
                6),
            QStringLiteral("\uFEFFa") },
        { "UTF-16 BE, U+FEFF behind the mark", QByteArray("\xFE\xFF\xFE\xFF\0a", 6),
            QStringLiteral("\uFEFFa") },
        { "only a mark", QByteArray("\xEF\xBB\xBF"), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileTextToUnicode(c.bytes), c.expected);
    }
}
