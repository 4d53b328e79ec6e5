/*
 * Exercises the cipher layer through its static calls: Base64 with and without 76-character lines,
 * checked against Qt's encoder and a bit-by-bit reference decoder; DES string and logon encoding;
 * key routines that answer only the access constant; keys read from registry settings; percent
 * escaping; and URL parameter texts in each encoding. Parsing is checked through TqzNet's readers,
 * which store names upper-cased and look them up by name. A fixed clock installed with
 * TClockOverride drives the expiry of internal texts, and an RVQ text is built by hand to pin the
 * decoder's shift rule.
 */
#include "infrastructure/cipher/qzCipher.h"

#include "foundation/qzRegistry.h"
#include "infrastructure/cipher/DES.h"
#include "infrastructure/cipher/qzCipherKeys.h"
#include "infrastructure/network/qzNet.h"
#include "platform/rtl/Clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// Keeps the parsed order, so a test checks both the stored spelling of each name and the sequence.
QStringList ParamNames(const TqzUrlParams& Params)
{
    QStringList names;
    for (const TqzUrlParam& p : Params)
        names << p.Param;
    return names;
}

QString Value(const TqzUrlParams& Params, const QString& Name)
{
    return TqzNet::GetUrlParamValue(Name, Params, QStringLiteral("<none>"));
}

} // namespace

TEST(TqzBase64, Rfc2045WithLinesOf76)
{
    struct Case {
        QByteArray Plain;
        QByteArray Text;
    };
    // Standard vectors: one and two input bytes end in two and one padding characters, three bytes
    // make four characters with none.
    for (const Case& c : { Case { "", "" }, Case { "f", "Zg==" }, Case { "fo", "Zm8=" },
             Case { "foo", "Zm9v" }, Case { "foobar", "Zm9vYmFy" } }) {
        EXPECT_EQ(TqzBase64::StrToBase64(c.Plain, true), c.Text);
        EXPECT_EQ(TqzBase64::Base64ToStr(c.Text), c.Plain);
    }
    const QByteArray bytes(200, 'x');
    // 57 bytes are 19 groups of three, and 19 * 4 = 76 characters, exactly one full line.
    EXPECT_EQ(TqzBase64::StrToBase64(bytes.left(57), true).size(), 76) << "one full line, no break";
    const QByteArray two = TqzBase64::StrToBase64(bytes.left(58), true);
    // 58 bytes need 80 characters: the break comes after the first 76, then one padded group of 4
    // follows.
    EXPECT_EQ(two.indexOf("\r\n"), 76);
    EXPECT_EQ(two.size(), 76 + 2 + 4);
    // 114 bytes fill exactly two lines of 76, joined by one CRLF and with none at the end.
    const QByteArray three = TqzBase64::StrToBase64(bytes.left(114), true);
    EXPECT_EQ(three.size(), 76 + 2 + 76) << "no break after the last line";
    const QByteArray formatted = TqzBase64::StrToBase64(bytes, true);
    // Splitting on LF leaves each line's CR in place, hence 77 rather than 76.
    for (const QByteArray& line : formatted.split('\n'))
        EXPECT_LE(line.size(), 77);
    EXPECT_FALSE(TqzBase64::StrToBase64(bytes, false).contains('\n'));
    EXPECT_EQ(TqzBase64::Base64ToStr(formatted), bytes);
    // Blanks, a line break and a lone padding character are all passed over by the decoder.
    EXPECT_EQ(TqzBase64::Base64ToStr(" Zm9v\r\nYmFy ="), "foobar");
}

// The table-driven codec against plain ones on the same inputs: Qt's encoder cut into lines of 76,
// and a decoder that reads one character at a time and skips every one outside the alphabet.
TEST(TqzBase64, TableCodecAsPlainCodecs)
{
    // Gathers six bits per alphabet character and emits a byte whenever eight or more are waiting;
    // every other character, padding included, is skipped, and fewer than eight leftover bits at
    // the end are dropped.
    const auto plainDecode = [](const QByteArray& text) {
        static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QByteArray out;
        std::uint32_t bits = 0;
        int count = 0;
        for (const char c : text) {
            const qsizetype value = alphabet.indexOf(c);
            if (value < 0)
                continue;
            bits = (bits << 6) | std::uint32_t(value);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out += char(bits >> count);
            }
        }
        return out;
    };
    // A fixed seed, so every run draws the same bytes and the same noise.
    std::mt19937 random(64);
    // Each noise string is made of bytes outside the standard alphabet, so the reference decoder
    // ignores them.
    const QByteArray noise[] = { "=", "\r\n", " ", "\xC3\xA9", "-", "_", "==", "\0" };
    for (int length = 0; length < 400; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(random());
        SCOPED_TRACE(length);
        const QByteArray line = bytes.toBase64();
        QByteArray lines;
        // Cuts Qt's single-line output every 76 characters with CRLF between pieces, the layout
        // the formatted encoder must match.
        for (qsizetype i = 0; i < line.size(); i += 76)
            lines += (i ? "\r\n" : "") + line.mid(i, 76);
        ASSERT_EQ(TqzBase64::StrToBase64(bytes, false), line);
        ASSERT_EQ(TqzBase64::StrToBase64(bytes, true), lines);

        QByteArray noisy;
        for (const char c : line) {
            // Roughly one character in five gets a noise string put before it.
            if (random() % 5 == 0)
                noisy += noise[random() % std::size(noise)];
            noisy += c;
        }
        ASSERT_EQ(TqzBase64::Base64ToStr(noisy), plainDecode(noisy));
        // Cutting halfway through usually leaves a partial group, so both decoders must also agree
        // on a truncated text.
        ASSERT_EQ(TqzBase64::Base64ToStr(noisy.left(noisy.size() / 2 + 1)),
            plainDecode(noisy.left(noisy.size() / 2 + 1)));
    }
}

TEST(TqzCipher, DesStringsPrivateAndLogon)
{
    // An empty text or an empty key yields an empty result, not ciphertext.
    EXPECT_EQ(TqzCipher::EncodeString("", "key"), "");
    EXPECT_EQ(TqzCipher::EncodeString("text", ""), "");
    const QByteArray encoded = TqzCipher::EncodeString("a secret text", "key");
    EXPECT_EQ(encoded.size(), 22);
    EXPECT_EQ(TqzCipher::DecodeString(encoded, "key"), "a secret text");
    // ECB under the key: the same input gives the same text every time.
    EXPECT_EQ(TqzCipher::EncodeString("a secret text", "key"), encoded);
    // A text too short to decode throws EInputError instead of returning a result.
    EXPECT_THROW(TqzCipher::DecodeString("short", "key"), EInputError);

    const QByteArray priv = TqzCipher::EncodePrivateString("value", "pass");
    // The private variant must differ from the plain one under the same password, yet still
    // round-trip.
    EXPECT_NE(priv, TqzCipher::EncodeString("value", "pass"));
    EXPECT_EQ(TqzCipher::DecodePrivateString(priv, "pass"), "value");
    EXPECT_EQ(TqzCipher::EncodePrivateString("value", ""), "");

    EXPECT_EQ(TqzCipher::DecodeLogon(TqzCipher::EncodeLogon("abc")), "abc");
    EXPECT_EQ(TqzCipher::EncodeLogon(""), "");
    struct Case {
        const char* Name;
        QByteArray Text;
        QByteArray Expected;
    };
    // DecodeLogon does not throw: text shorter than one block or outside the text alphabet comes
    // back empty, while a text that was never encoded is returned unchanged.
    for (const Case& c : {
             Case { "empty", "", "" },
             Case { "under one text block", "abcdefghij", "" },
             Case { "never encoded", "plainLogon1", "plainLogon1" },
             Case { "outside the text alphabet", "secret_pw!", "" },
         }) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TqzCipher::DecodeLogon(c.Text), c.Expected);
    }
}

TEST(TqzCipher, KeyRoutinesAnswerOnlyTheAccessConstant)
{
    // AccessId is the one input every key routine accepts; its length of 67 is pinned here.
    const QByteArray access = TqzCipher::AccessId();
    EXPECT_EQ(access.size(), 67);
    using Routine = QByteArray (*)(const QByteArray&);
    // Each routine answers the access constant with a non-empty key and any other input, empty
    // included, with an empty one.
    for (Routine routine : { &TqzCipher::GenPassKeyMega, &TqzCipher::GenPassKeyService,
             &TqzCipher::GenPassKeyInternal, &TqzCipher::GenPassKeyLogon,
             &TqzCipher::GenerateCommonEncryptionKey, &TqzCipher::GenerateCommonSecurityKey }) {
        EXPECT_FALSE(routine(access).isEmpty());
        EXPECT_TRUE(routine("guess").isEmpty());
        EXPECT_TRUE(routine("").isEmpty());
    }
    EXPECT_EQ(TqzCipher::GenerateCommonEncryptionKey(access).size(), 16);
    EXPECT_EQ(TqzCipher::GenerateCommonSecurityKey(access).size(), 67);
    // The empty key from a wrong guess flows on to EncodeString, which then yields nothing, so a
    // wrong constant never produces ciphertext.
    EXPECT_EQ(TqzCipher::EncodeString("text", TqzCipher::GenPassKeyMega("guess")), "");
}

TEST(TqzCipher, KeysAreRegistrySettings)
{
    // Points the registry root at a fresh temporary directory so the setting written here lands
    // only there.
    QTemporaryDir dir;
    const QByteArray old = qgetenv("TEVRA_REGISTRY_ROOT");
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(dir.path()));
    const TqzCipherKeys defaults = TqzCipherKeys::Read();
    // Read is called again after the write and must see the new MegaKey, so each Read goes back to
    // the settings.
    ASSERT_TRUE(TqzRegistry::SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\tevra\\System\\Cipher\\", "MegaKey",
        Variant(QStringLiteral("1234567890")), false));
    const TqzCipherKeys changed = TqzCipherKeys::Read();
    // Restores the earlier value, or removes the variable if it had none, before the checks run.
    if (old.isNull())
        qunsetenv("TEVRA_REGISTRY_ROOT");
    else
        qputenv("TEVRA_REGISTRY_ROOT", old);
    EXPECT_EQ(changed.MegaKey, "1234567890");
    EXPECT_NE(defaults.MegaKey, changed.MegaKey);
    // Only the written key changes; the others keep their defaults.
    EXPECT_EQ(changed.LogonKey, defaults.LogonKey);
    // 71 entries per RVQ alphabet and 10 shift rows are the sizes the RVQ test relies on when it
    // wraps at 71 and picks rows 0 to 9.
    EXPECT_EQ(defaults.RVQEncodingAlphabet.size(), 71);
    EXPECT_EQ(defaults.RVQPlainAlphabet.size(), 71);
    EXPECT_EQ(defaults.RVQShiftRows.size(), 10);
    EXPECT_EQ(defaults.ScriptKey.size(), 16);
}

TEST(TqzCipher, UrlCharsAreEscapedAndUnescapedOnce)
{
    QByteArray all;
    // All 256 byte values, so the round trip covers control bytes, '%' itself and the high half.
    for (int i = 0; i < 256; ++i)
        all += char(i);
    const QByteArray escaped = TqzCipher::EncodeUrlChars(all);
    EXPECT_EQ(TqzCipher::DecodeUrlChars(escaped), all);
    // Pins which ASCII characters stay literal: '*', '-', '.' and digits pass through, while '%',
    // '&', the quote, parentheses, '+', ',' and '/' are escaped.
    EXPECT_TRUE(escaped.contains("%25%26%27%28%29*%2B%2C-.%2F0"));
    // A blank becomes %20, never '+'.
    EXPECT_TRUE(escaped.contains("%20"));
    struct Case {
        QByteArray Text;
        QByteArray Decoded;
    };
    // Only upper-case hex is decoded, each escape is decoded once so %2520 gives %20, a '%'
    // without two hex digits stays as it is, and escapes yield raw bytes, not characters.
    for (const Case& c : { Case { "%2f", "%2f" }, Case { "%2F", "/" }, Case { "%2520", "%20" },
             Case { "%", "%" }, Case { "a%4", "a%4" }, Case { "%C3%A4", "\xc3\xa4" } }) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(TqzCipher::DecodeUrlChars(c.Text), c.Decoded);
    }
    // The '%' of a literal "%20" is escaped too, so the text survives the round trip unchanged.
    EXPECT_EQ(TqzCipher::DecodeUrlChars(TqzCipher::EncodeUrlChars("100%20")), "100%20");
}

TEST(TqzCipher, EncodeUrlParamsInEveryPlainEncoding)
{
    struct Case {
        const char* Name;
        QStringList Params;
        TqzEncoding Encoding;
        QByteArray Expected;
    };
    // "b" has no '=' and is sent with an empty value.
    const QStringList ab = { "a=1", "b" };
    // Base64 adds a leading marker and encodes values only, whose padding is then URL-escaped;
    // names and values are escaped as UTF-8, only the first '=' splits name from value, and with
    // no parameters only the marker remains.
    for (const Case& c : {
             Case { "none", ab, qzENC_None, "a=1&b=" },
             Case { "base64", ab, qzENC_Base64, "encoding=base64&a=MQ%3D%3D&b=" },
             Case { "blank and umlaut", { QString::fromUtf8("n a=x ä") }, qzENC_None, "n%20a=x%20%C3%A4" },
             Case { "value with =", { "a=b=c" }, qzENC_None, "a=b%3Dc" },
             Case { "no parameters", {}, qzENC_None, "" },
             Case { "no parameters, base64", {}, qzENC_Base64, "encoding=base64" },
             Case { "no parameters, strong", {}, qzENC_Strong, "encoding=strong" },
             Case { "no parameters, rvq", {}, qzENC_RVQ, "encoding=rvq" },
         }) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TqzCipher::EncodeUrlParams(c.Params, c.Encoding), c.Expected);
    }
    // RVQ can be read but not written: with parameters it throws this message, while the empty
    // list above still yields just the marker.
    try {
        TqzCipher::EncodeUrlParams({ "a=1" }, qzENC_RVQ);
        ADD_FAILURE() << "rvq has no encoder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "unsupported encoding");
    }
    // The strong value is not fixed here, only that the marker comes first and the name stays
    // readable.
    const QByteArray strong = TqzCipher::EncodeUrlParams({ "user=j\xc3\xb6rg" }, qzENC_Strong);
    EXPECT_TRUE(strong.startsWith("encoding=strong&user="));
}

TEST(TqzCipher, UrlParamsKeepALeadingFeffOfNamesAndValues)
{
    TqzEncoding encoding = qzENC_Mega;
    // An escaped leading FEFF is kept on both name and value, and the name is upper-cased behind
    // it.
    const TqzUrlParams params = TqzCipher::DecodeUrlParams("%EF%BB%BFa=%EF%BB%BFv", encoding);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].Param, QStringLiteral("\uFEFFA"));
    EXPECT_EQ(params[0].Value, QStringLiteral("\uFEFFv"));
}

TEST(TqzCipher, DecodeUrlParamsAndTheReaders)
{
    // Starts from a value no plain text sets, to see whether the call writes the out parameter.
    TqzEncoding encoding = qzENC_Mega;
    EXPECT_TRUE(TqzCipher::DecodeUrlParams("", encoding).empty());
    EXPECT_EQ(encoding, qzENC_Mega) << "untouched by an empty text";

    // The marker is parsed as an ordinary entry with no encoding of its own and governs the
    // entries after it: "a" keeps the unescaped text as RawValue and its Base64-decoded form as
    // Value.
    TqzUrlParams params = TqzNet::ParseUrlParams("encoding=base64&a=MQ%3D%3D", encoding);
    EXPECT_EQ(encoding, qzENC_Base64);
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].Param, "ENCODING");
    EXPECT_EQ(params[0].Value, "base64");
    EXPECT_EQ(params[0].Encoding, qzENC_None);
    EXPECT_EQ(params[1].Param, "A");
    EXPECT_EQ(params[1].Value, "1");
    EXPECT_EQ(params[1].RawValue, "MQ==");
    EXPECT_EQ(params[1].Encoding, qzENC_Base64);

    // '+' reads as a blank, names are trimmed and upper-cased, a bare name gets an empty value, a
    // name such as B64 is not a marker, and without a marker the encoding resets to none.
    params = TqzNet::ParseUrlParams("a=x+y&%20a%20b%20=1&flag&c=%C3%A4&B64=2", encoding);
    EXPECT_EQ(encoding, qzENC_None);
    EXPECT_EQ(ParamNames(params), QStringList({ "A", "A B", "FLAG", "C", "B64" }));
    EXPECT_EQ(Value(params, "a"), "x y");
    EXPECT_EQ(Value(params, "a b"), "1");
    EXPECT_EQ(Value(params, " a b"), "<none>") << "the looked-up name is not trimmed";
    EXPECT_EQ(Value(params, "flag"), "") << "a bare name takes no part of the next parameter";
    EXPECT_EQ(Value(params, "c"), QString::fromUtf8("ä"));
    EXPECT_EQ(TqzNet::GetUrlParamValue("c", params, "", true), QString::fromLatin1("\xc3\xa4"))
        << "raw value widened through the system code page";
    EXPECT_EQ(TqzNet::GetRawUrlParamValue("c", params, "-"), "\xc3\xa4");
    EXPECT_EQ(TqzNet::GetRawUrlParamValue("missing", params, "-"), "-");
    EXPECT_TRUE(TqzNet::UrlParamExists("B64", params));
    EXPECT_FALSE(TqzNet::UrlParamExists("missing", params));

    // Marker values match case-insensitively and b64 counts as base64.
    for (const char* name : { "b64", "BASE64", "Base64" }) {
        params = TqzNet::ParseUrlParams(QByteArray("encoding=") + name + "&v=IGFiYyA%3D", encoding);
        EXPECT_EQ(encoding, qzENC_Base64) << name;
        EXPECT_EQ(Value(params, "v"), "abc") << "decoded and trimmed";
    }
    // An unknown marker value leaves the text unencoded instead of failing.
    params = TqzNet::ParseUrlParams("encoding=other&v=1", encoding);
    EXPECT_EQ(encoding, qzENC_None);
}

TEST(TqzCipher, EveryEncodingRoundTrips)
{
    // Values carry non-ASCII letters, blanks and the separators '+', '&', '=' and '%', which each
    // encoding must deliver unchanged.
    const QStringList params = { "name=J\xc3\xb6rg M\xc3\xbcller", "id=42", "empty=", "note=a+b&c=d 100%" };
    for (TqzEncoding e :
        { qzENC_None, qzENC_Base64, qzENC_Strong, qzENC_Mega, qzENC_Service, qzENC_Internal }) {
        SCOPED_TRACE(int(e));
        const QByteArray text = TqzCipher::EncodeUrlParams(params, e);
        TqzEncoding read = qzENC_None;
        const TqzUrlParams decoded = TqzCipher::DecodeUrlParams(text, read);
        EXPECT_EQ(read, e);
        EXPECT_EQ(Value(decoded, "name"), QString::fromUtf8("Jörg Müller"));
        EXPECT_EQ(Value(decoded, "id"), "42");
        EXPECT_EQ(Value(decoded, "empty"), "");
        EXPECT_EQ(Value(decoded, "note"), "a+b&c=d 100%");
        // Mega, service and internal wrap the whole list in an encrypted data entry and add a
        // buildtime entry; the others add neither.
        const bool wrapped = e == qzENC_Mega || e == qzENC_Service || e == qzENC_Internal;
        EXPECT_EQ(TqzNet::UrlParamExists("buildtime", decoded), wrapped);
        if (wrapped) {
            EXPECT_TRUE(text.startsWith("encoding=") && text.contains("&data="));
            EXPECT_FALSE(text.contains("name")) << "the parameters travel encrypted";
        }
    }
    // A wrapped text with fewer than two entries comes back undecoded.
    TqzEncoding read = qzENC_None;
    const TqzUrlParams alone = TqzCipher::DecodeUrlParams("encoding=mega", read);
    EXPECT_EQ(read, qzENC_Mega);
    EXPECT_EQ(ParamNames(alone), QStringList({ "ENCODING" }));
}

TEST(TqzCipher, InternalUrlsExpireAfterOneDay)
{
    // TDateTime counts days, so 23.0 / 24.0 is 23 hours and 1.0 exactly one day.
    const TDateTime built = 46000.5;
    TFixedClock clock(built, built, 0);
    TClockOverride use(clock);
    const QByteArray text = TqzCipher::EncodeUrlParams({ "a=1" }, qzENC_Internal);
    TqzEncoding read = qzENC_None;
    clock.SetNow(built + 23.0 / 24.0);
    EXPECT_EQ(Value(TqzCipher::DecodeUrlParams(text, read), "a"), "1");
    // Exactly one day old already fails, so the boundary itself counts as expired.
    for (double age : { 1.0, 2.5 }) {
        clock.SetNow(built + age);
        try {
            TqzCipher::DecodeUrlParams(text, read);
            ADD_FAILURE() << "accepted at age " << age;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "url expired");
        }
    }
    // Mega and service texts do not expire.
    const QByteArray mega = TqzCipher::EncodeUrlParams({ "a=1" }, qzENC_Mega);
    // Thirty days, far past the one-day limit of internal texts.
    clock.SetNow(built + 30);
    EXPECT_EQ(Value(TqzCipher::DecodeUrlParams(mega, read), "a"), "1");
}

TEST(TqzCipher, RvqDecoderShiftsByTheRowOfTheLastCharacter)
{
    // The live keys, so the hand-built text matches what the decoder reads.
    const TqzCipherKeys& keys = TqzCipherKeys::Get();
    const QByteArray& alphabet = keys.RVQEncodingAlphabet;
    // Encodes Plain (entries of the plain alphabet) for shift row Row, ending with the character
    // whose plain entry names the row; Expected receives what the decoder must give.
    auto encode = [&](const QList<QByteArray>& plain, int row, QByteArray& expected) {
        const QByteArray& shifts = keys.RVQShiftRows[row];
        QByteArray text;
        int counter = 0;
        for (const QByteArray& entry : plain) {
            // The counter runs 1 to 8 and wraps, choosing which digit of the shift row moves each
            // character.
            counter = counter == 8 ? 1 : counter + 1;
            // Positions are 1-based: a character at position 70 with digit 5 gives 75, wrapped to
            // 4, and is written as encoding entry 4.
            const int k = int(keys.RVQPlainAlphabet.indexOf(entry)) + 1;
            int j = k + (shifts[counter - 1] - '0');
            if (j > 71)
                j -= 71;
            text += alphabet[j - 1];
        }
        // The last character names the row: it is the encoding entry at the index of the row's
        // digit in the plain alphabet, written unshifted.
        const int last = int(keys.RVQPlainAlphabet.indexOf(QByteArray::number(row)));
        counter = counter == 8 ? 1 : counter + 1;
        // The decoder still shifts that last character back by the next digit, wrapping at zero:
        // position 3 with digit 5 gives -2, then 69, so the expected result ends with plain entry
        // 69.
        int k = last + 1 - (shifts[counter - 1] - '0');
        if (k <= 0)
            k += 71;
        expected = plain.join() + keys.RVQPlainAlphabet[k - 1];
        return text + alphabet[last];
    };
    const QList<QByteArray> plain
        = { "H", "e", "l", "l", "o", " ", "W", "o", "r", "l", "d", " ", "\xc3\xa4", "9", "0" };
    // Rows 0, 3 and 9 cover the first, a middle and the last row; 15 entries make the counter wrap
    // past 8.
    for (int row : { 0, 3, 9 }) {
        SCOPED_TRACE(row);
        QByteArray expected;
        const QByteArray text = encode(plain, row, expected);
        // Blanks around the text change nothing.
        EXPECT_EQ(TqzCipher::RVQEncDecoder(" " + text + " "), expected);
        // Characters outside the alphabet are dropped without moving the counter.
        QByteArray noisy = text;
        // Bytes 1 and 2, both outside the alphabet, go after the third character.
        noisy.insert(3, "\x01\x02");
        EXPECT_EQ(TqzCipher::RVQEncDecoder(noisy), expected);
    }
    // Blank-only text decodes to nothing, as there is no row character to read.
    EXPECT_EQ(TqzCipher::RVQEncDecoder("   "), "");

    TqzEncoding read = qzENC_None;
    QByteArray expected;
    // Row 4 through DecodeUrlParams: the rvq marker sends the unescaped value to this decoder, and
    // the value comes back trimmed.
    const QByteArray value = encode({ "a", "b", "c" }, 4, expected);
    const TqzUrlParams params
        = TqzCipher::DecodeUrlParams("encoding=rvq&v=" + TqzCipher::EncodeUrlChars(value), read);
    EXPECT_EQ(read, qzENC_RVQ);
    EXPECT_EQ(Value(params, "v"), QString::fromUtf8(expected).trimmed());
}
