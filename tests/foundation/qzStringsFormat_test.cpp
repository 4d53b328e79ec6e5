/*
 * Checks the formatting helpers of TqzStrings, mostly in pairs: the W form works on QString and
 * the plain form on QByteArray, held to the same expectation where both appear. The tests cover
 * plural suffixes, zero and blank padding, suffix checks, flattening of special letters, control
 * characters and line breaks, and OCR text preparation. They also cover format masks, character
 * sets, wiping strings in place, leading zeros, letter shapes, lengths that leave out given
 * letters, and the place of a minus sign.
 */
#include "foundation/qzStrings.h"

#include <gtest/gtest.h>

TEST(qzStringsFormat, PluralsAndPadding)
{
    // In these cases only a count of 1 gives no suffix; 0 and -1 both give "s". The Str forms
    // return the suffix passed in.
    EXPECT_EQ(TqzStrings::ShowPluralSW(0), "s");
    EXPECT_EQ(TqzStrings::ShowPluralSW(1), "");
    EXPECT_EQ(TqzStrings::Sps(-1), QByteArray("s"));
    EXPECT_EQ(TqzStrings::ShowPluralStrW(2, "en"), "en");
    EXPECT_EQ(TqzStrings::ShowPluralStr(1, "en"), QByteArray());

    struct Case {
        int nr;
        int max;
        QString result;
    };
    // The number is zero-padded on the left to max characters and never cut. -5 is padded as the
    // text "-5", giving 0-5, and a max of 100 yields 62 characters here.
    const Case cases[] = {
        { 42, 5, "00042" },
        { 12345, 3, "12345" },
        { -5, 3, "0-5" },
        { 0, 1, "0" },
        { 7, 100, QString(61, u'0') + "7" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nr);
        EXPECT_EQ(TqzStrings::FillIntNullW(c.nr, c.max), c.result);
        // The byte form must give the Latin-1 bytes of the same text.
        EXPECT_EQ(TqzStrings::FillIntNull(c.nr, c.max), c.result.toLatin1());
    }
    // Padding only lengthens: a text longer than the width comes back unchanged.
    EXPECT_EQ(TqzStrings::FillStrNullW("ab", 4), "00ab");
    EXPECT_EQ(TqzStrings::FillStrNull("abcde", 4), QByteArray("abcde"));
    EXPECT_EQ(TqzStrings::FillBlankBack(QString("ab"), 4), "ab  ");
    EXPECT_EQ(TqzStrings::FillBlankFront(QString("abcdef"), 4), "abcdef");
    EXPECT_EQ(TqzStrings::FillBlankFront(QByteArray("a"), 3), QByteArray("  a"));
    // The suffix is appended only when it is missing; an empty text or an empty suffix leaves the
    // input as it is.
    EXPECT_EQ(TqzStrings::CheckStringSuffixW("a/b", "/"), "a/b/");
    EXPECT_EQ(TqzStrings::CheckStringSuffixW("a/", "/"), "a/");
    EXPECT_EQ(TqzStrings::CheckStringSuffixW("", "/"), "");
    EXPECT_EQ(TqzStrings::CheckStringSuffix("a", ""), QByteArray("a"));
}

TEST(qzStringsFormat, FlatAndCleanText)
{
    // With true, each special letter becomes two letters; with false, each becomes one fill
    // character. Blanks and slashes turn into the fill character, and a fill character already
    // present stays.
    EXPECT_EQ(TqzStrings::FlatStringW(QString::fromUtf8("Größe 1/2"), '_', true), "Groesse_1_2");
    EXPECT_EQ(TqzStrings::FlatStringW(QString::fromUtf8("Größe 1/2"), '_', false), "Gr__e_1_2");
    EXPECT_EQ(TqzStrings::FlatStringW(QString::fromUtf8("ÄÖÜ--x"), '-', true), "AEOEUE--x");
    // A text handed over while another copy shares it leaves that copy as it was.
    const QString original = QString::fromUtf8("a-b c");
    QString handedOver = original;
    EXPECT_EQ(TqzStrings::FlatStringW(std::move(handedOver), '_', true), "a_b_c");
    EXPECT_EQ(original, "a-b c");
    EXPECT_EQ(TqzStrings::FlatString("Gr\xF6\xDF"
                                     "e 1",
                  '_', true),
        QByteArray("Groesse_1"));

    // Each control character becomes one blank, so the length stays 6.
    EXPECT_EQ(TqzStrings::DeleteControlCharsW(QString("a\tb\r\n\x1F")), "a b   ");
    EXPECT_EQ(TqzStrings::DeleteControlChars(QByteArray("a\x01")), QByteArray("a "));
    // The cases show single-letter words and punctuation runs dropped, blank runs and trailing
    // tabs reduced, and a run of one repeated letter cut to two.
    EXPECT_EQ(TqzStrings::PrepareOCRText("a  Rechnung!!!!  x"), QByteArray("Rechnung"));
    EXPECT_EQ(TqzStrings::PrepareOCRText("Gr\xFC\xDF"
                                         "e   von  M\xFCller\t"),
        QByteArray("Gr\xFC\xDF"
                   "e von M\xFCller"));
    EXPECT_EQ(TqzStrings::PrepareOCRText("xxxxxxxx ab"), QByteArray("xx ab"));
    EXPECT_EQ(TqzStrings::FormatTechnicalName("a b,c/d"), "a_b_c_d");
    // CR LF and a lone LF each become one blank, while a lone CR is kept.
    EXPECT_EQ(TqzStrings::Breaks2BlanksW("a\r\nb\nc\rd"), "a b c\rd");
    EXPECT_EQ(TqzStrings::Breaks2Blanks("a\r\n\r\nb"), QByteArray("a  b"));
}

TEST(qzStringsFormat, FormatsAndCharsets)
{
    // True when the text holds no ASCII digit; only ASCII digits count.
    struct DigitCase {
        const char* text;
        bool result;
    };
    const DigitCase digitCases[] = {
        { "abc", true },
        { "", true },
        { "\u0661\u0662", true },
        { "a1", false },
        { "9", false },
        { "x0y", false },
    };
    for (const auto& c : digitCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzStrings::ContainsNumbers(QString::fromUtf8(c.text)), c.result);
    }

    struct Case {
        const char* format;
        const char* str;
        bool ok;
    };
    // # needs a digit, $ needs a letter, and any other mask character must appear itself; the
    // lengths must also be equal.
    const Case cases[] = {
        { "##-$$", "12-ab", true },
        { "##", "1a", false },
        { "##", "123", false },
        { "a$", "a\xC3\xA9", true },
        { "a#", "b1", false },
        { "", "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(
            TqzStrings::VerifySimpleFormat(QString::fromUtf8(c.format), QString::fromUtf8(c.str)), c.ok);
    }
    EXPECT_TRUE(TqzStrings::VerifySimpleFormat(QByteArray("#.#"), QByteArray("1.5")));

    EXPECT_TRUE(TqzStrings::VerifyCharset("0123456789", "2024"));
    EXPECT_FALSE(TqzStrings::VerifyCharset("0123456789", "20-24"));
    EXPECT_TRUE(TqzStrings::VerifyCharset("", ""));
    // Characters outside the set are removed, and an empty set keeps everything.
    EXPECT_EQ(TqzStrings::ApplyCharset("0123456789", "+49 (0)30"), "49030");
    EXPECT_EQ(TqzStrings::ApplyCharset("", "abc"), "abc");
    // With the last flag false, each run of removed characters leaves one blank and the ends are
    // trimmed; with it true, the run vanishes.
    EXPECT_EQ(TqzStrings::ApplyCharsetA("a-b  c", "abc", false, true), QByteArray("abc"));
    EXPECT_EQ(TqzStrings::ApplyCharsetA("a-b  c", "abc", false, false), QByteArray("a b c"));
    EXPECT_EQ(TqzStrings::ApplyCharsetA("\ta\x01"
                                        "b ",
                  "ab", true, false),
        QByteArray("a b"));
}

TEST(qzStringsFormat, ClearStringWipesTheSharedStorage)
{
    // Built by concatenation, so the data lives in writable heap storage, unlike a QStringLiteral.
    QString secret = QString::fromUtf8("pass") + QString::number(1234);
    const QString copy = secret; // shares the storage
    // A count of 0 wipes the whole text. The size stays 8, and the copy that shares the storage
    // reads as eight NULs, so the wipe writes in place.
    EXPECT_TRUE(TqzStrings::ClearStringW(secret, 0));
    EXPECT_EQ(secret.size(), 8);
    EXPECT_EQ(copy, QString(8, QChar(0)));

    QByteArray bytes = QByteArray("abc") + "def";
    // A count wipes that many leading bytes, and a count past the size wipes all 6.
    EXPECT_TRUE(TqzStrings::ClearString(bytes, 2));
    EXPECT_EQ(bytes, QByteArray("\0\0cdef", 6));
    EXPECT_TRUE(TqzStrings::ClearString(bytes, 99));
    EXPECT_EQ(bytes, QByteArray(6, '\0'));

    // A literal lives in read-only memory: reported, not written.
    QString literal = QStringLiteral("literal");
    EXPECT_FALSE(TqzStrings::ClearStringW(literal, 0));
    EXPECT_EQ(literal, "literal");
    QString empty;
    EXPECT_TRUE(TqzStrings::ClearStringW(empty, 0));
}

TEST(qzStringsFormat, ZerosLettersAndMinus)
{
    // Leading zeros are removed unless the text is nothing but zeros. Zeros after the first other
    // character stay.
    EXPECT_EQ(TqzStrings::ClearLeadingZerosW("000120"), "120");
    EXPECT_EQ(TqzStrings::ClearLeadingZerosW("000"), "000");
    EXPECT_EQ(TqzStrings::ClearLeadingZeros("0a0"), QByteArray("a0"));

    struct Case {
        const char* text;
        int result;
    };
    const Case cases[] = { { "ace", 0 }, { "Ace", 1 }, { "ag", 2 }, { "Ag", 3 }, { "j", 3 }, { "", 0 },
        { "\xC3\xA4", 1 }, { "\xE2\x82\xAC", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzStrings::ContainHighAndLowChars(QString::fromUtf8(c.text)), c.result);
    }
    EXPECT_EQ(TqzStrings::ContainHighAndLowChars(QByteArray("\xE4q")), 3);

    // Characters in the set are not counted, and true also drops the outer blanks, so " a-b-c "
    // counts 3 while " a-b.c " without that counts 5.
    EXPECT_EQ(TqzStrings::GetLengthIgnoreLetters(" a-b-c ", "-", true), 3);
    EXPECT_EQ(TqzStrings::GetLengthIgnoreLetters(" a-b.c ", "-,.", false), 5);
    EXPECT_EQ(TqzStrings::GetLengthIgnoreLetters("abc", "", false), 3);

    struct Minus {
        const char* in;
        TSEARCH_TYPE where;
        bool ok;
        const char* out;
    };
    // The minus ends up in front for FIRST_POS and EACH_POS and at the end for LAST_POS, with the
    // blanks trimmed. A minus between digits returns false and leaves the text unchanged.
    const Minus minus[] = {
        { " 12- ", FIRST_POS, true, "-12" },
        { "-12", LAST_POS, true, "12-" },
        { " -12 ", EACH_POS, true, "-12" },
        { "1-2", FIRST_POS, false, "1-2" },
        { " 12 ", FIRST_POS, true, "12" },
    };
    for (const auto& m : minus) {
        SCOPED_TRACE(m.in);
        QString content = m.in;
        EXPECT_EQ(TqzStrings::StandardizeMinusInNumeric(content, m.where), m.ok);
        EXPECT_EQ(content, m.out);
    }
}
