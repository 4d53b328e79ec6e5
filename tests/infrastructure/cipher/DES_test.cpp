/*
 * Checks the TDES cipher in ECB, CBC, CFB and OFB modes against the openssl command over byte
 * strings, files and QIODevice streams. It also covers the CRC32 calculated alongside, the text
 * form, key and IV loading, CBC-MAC, errors, and stream positions. Cipher() builds a fresh object
 * with mode, string mode, key and IV set, because chaining state carries over between calls on one
 * TDES. Padded adds PKCS-style padding before openssl runs with -nopad, so both sides encrypt the
 * same padded bytes.
 */
#include "infrastructure/cipher/DES.h"

#include "infrastructure/cipher/crc.h"
#include "qzTestTools.h"
#include "qzTestWait.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Every test shares this key and this IV.
const QByteArray kKey = QByteArray::fromHex("133457799BBCDFF1");
const QByteArray kIV = QByteArray::fromHex("0123456789ABCDEF");

// Produces reproducible pseudo-random bytes from a seeded mt19937, so TDES and openssl encrypt
// identical input.
QByteArray Data(qsizetype Length, unsigned Seed = 7)
{
    std::mt19937 random(Seed);
    QByteArray data(Length, '\0');
    for (char& c : data)
        c = char(random() & 0xff);
    return data;
}

// Appends 1 to 8 bytes, each holding the pad count: 7 bytes get one 0x01, and 8 bytes get a full
// block of eight 0x08.
QByteArray Padded(const QByteArray& Data)
{
    const int pad = 8 - int(Data.size() % 8);
    return Data + QByteArray(pad, char(pad));
}

struct ModeCase {
    TCipherMode Mode;
    const char* Cipher;
};
const ModeCase kModes[] = {
    { ECB, "des-ecb" },
    { CBC, "des-cbc" },
    { CFB, "des-cfb" },
    { OFB, "des-ofb" },
};

// The same data through the openssl command without padding.
QByteArray OpensslEncrypt(const ModeCase& Mode, const QByteArray& Plain)
{
    // The legacy provider is loaded next to the default one because single DES is served from it.
    // -nopad is used because the input already carries its padding.
    QStringList args = { QStringLiteral("enc"), QStringLiteral("-") + QString::fromLatin1(Mode.Cipher),
        QStringLiteral("-provider"), QStringLiteral("legacy"), QStringLiteral("-provider"),
        QStringLiteral("default"), QStringLiteral("-K"), QString::fromLatin1(kKey.toHex()),
        QStringLiteral("-nopad") };
    // ECB takes no IV.
    if (Mode.Mode != ECB)
        args << QStringLiteral("-iv") << QString::fromLatin1(kIV.toHex());
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    // These are EXPECTs because the helper returns a value. A failed run yields short output,
    // which the caller's size ASSERT catches.
    EXPECT_TRUE(openssl.waitForStarted(qztest::LongWaitMs)) << "the openssl command is missing";
    openssl.write(Plain);
    openssl.closeWriteChannel();
    EXPECT_TRUE(openssl.waitForFinished(qztest::LongWaitMs));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput();
}

// A fresh object starts its chain at kIV, so each direction can be compared with openssl
// separately.
std::unique_ptr<TDES> Cipher(TCipherMode Mode, TStringMode StringMode = smNormal)
{
    auto des = std::make_unique<TDES>();
    des->SetCipherMode(Mode);
    des->SetStringMode(StringMode);
    des->InitialiseString(kKey);
    des->LoadIVString(kIV);
    return des;
}

// Runs Call and requires an exception of type E with exactly Message. Other exception types
// propagate and fail the test.
template <typename E> void ExpectRaise(const std::function<void()>& Call, const QString& Message)
{
    try {
        Call();
        ADD_FAILURE() << "no exception, expected " << Message.toStdString();
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), Message);
    }
}

} // namespace

// Encrypts one block, compares it with the expected ciphertext, and decrypts it back to the
// plaintext.
TEST(DES, Fips46VectorInEcb)
{
    TDES des;
    des.SetCipherMode(ECB);
    des.InitialiseString(kKey);
    TBlock plain { 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF };
    TBlock cipher {};
    des.EncBlock(plain, cipher);
    EXPECT_EQ(
        QByteArray(reinterpret_cast<const char*>(cipher.data()), 8).toHex().toUpper(), "85E813540F0AB405");
    TBlock back {};
    des.DecBlock(cipher, back);
    EXPECT_EQ(back, plain);
}

TEST(DES, CrcCheckValue)
{
    // 0xCBF43926 is the standard CRC-32 check value of "123456789", and a second call seeded with
    // the first result continues it.
    EXPECT_EQ(CRC32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32(CRC32(0, "1234", 4), "56789", 5), 0xCBF43926u) << "a further piece continues";
    // With null data the result is 0 regardless of the seed.
    EXPECT_EQ(CRC32(0x1234, nullptr, 5), 0u);

    auto des = Cipher(CBC);
    // With the flag set, EncStream accumulates the CRC over the plaintext read, starting from the
    // seed 0.
    des->SetCrcCaclFlage(true);
    des->SetCrc32Value(0);
    QBuffer in;
    in.setData("123456789");
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    des->EncStream(in, out);
    EXPECT_EQ(des->Crc32Value(), 0xCBF43926u);

    // Decrypting keeps the CRC of the plaintext without its padding.
    auto back = Cipher(CBC);
    // The decrypting side computes the CRC over the plaintext after the padding is removed, so it
    // matches the encrypting side.
    back->SetCrcCaclFlage(true);
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    back->DecStream(out, plain);
    EXPECT_EQ(plain.data(), "123456789");
    EXPECT_EQ(back->Crc32Value(), 0xCBF43926u);
}

// The lengths straddle multiples of 8 and of 4096. Every path must produce openssl's ciphertext of
// the padded input and decrypt back to the original bytes.
TEST(DES, FourModesAgreeWithOpensslThroughStringsFilesAndStreams)
{
    QTemporaryDir dir;
    const QString plainFile = dir.filePath("plain");
    const QString cipherFile = dir.filePath("cipher");
    const QString backFile = dir.filePath("back");
    for (const ModeCase& mode : kModes) {
        for (qsizetype length : { 7, 8, 9, 4095, 4096, 4097 }) {
            SCOPED_TRACE(std::string(mode.Cipher) + " " + std::to_string(length));
            const QByteArray plain = Data(length, unsigned(length));
            const QByteArray expected = OpensslEncrypt(mode, Padded(plain));
            ASSERT_EQ(expected.size(), Padded(plain).size());

            QByteArray encrypted;
            // A new cipher object for each call keeps the chain from running on between
            // directions.
            Cipher(mode.Mode)->EncString(plain, encrypted);
            EXPECT_EQ(encrypted, expected) << "string";
            QByteArray decrypted;
            Cipher(mode.Mode)->DecString(encrypted, decrypted);
            EXPECT_EQ(decrypted, plain);

            qztest::WriteBytes(plainFile, plain);
            Cipher(mode.Mode)->EncFile(plainFile, cipherFile);
            EXPECT_EQ(qztest::ReadBytes(cipherFile), expected) << "file";
            Cipher(mode.Mode)->DecFile(cipherFile, backFile);
            EXPECT_EQ(qztest::ReadBytes(backFile), plain);

            QBuffer in;
            in.setData(plain);
            in.open(QIODevice::ReadOnly);
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            Cipher(mode.Mode)->EncStream(in, out);
            EXPECT_EQ(out.data(), expected) << "stream";
            QBuffer back;
            back.open(QIODevice::ReadWrite);
            Cipher(mode.Mode)->DecStream(out, back);
            EXPECT_EQ(back.data(), plain);
        }
    }
}

TEST(DES, StringsInTextFormAndTheChainBetweenCalls)
{
    // In smEncode the output is text of (4n+2)/3 characters for n cipher bytes. "1234567" pads to
    // 8 bytes, giving 11 characters, and "12345678" pads to 16 bytes, giving 22 characters.
    auto des = Cipher(CBC, smEncode);
    QByteArray out;
    des->EncString(QByteArray(), out);
    EXPECT_TRUE(out.isEmpty());
    des->EncString("1234567", out);
    EXPECT_EQ(out.size(), 11);
    QByteArray second;
    des->EncString("1234567", second);
    // The second call continues the CBC chain from the first call's last block, so identical input
    // encrypts differently.
    EXPECT_NE(second, out) << "the chain goes on between calls";
    des->EncString("12345678", out);
    EXPECT_EQ(out.size(), 22);

    // The text form of raw bytes and back.
    for (qsizetype n : { 0, 1, 2, 3, 8, 16, 24 }) {
        const QByteArray bytes = Data(n, 3);
        const QByteArray text = TDES::EncodeText(bytes);
        // The text form uses no padding characters: 1 byte gives 2 characters, and 3 bytes give 4.
        EXPECT_EQ(text.size(), (4 * n + 2) / 3);
        EXPECT_EQ(TDES::DecodeText(text), bytes);
    }
    EXPECT_EQ(TDES::EncodeText(QByteArray(3, '\0')), "++++");
    EXPECT_EQ(TDES::EncodeText(QByteArray(3, char(0xff))), "zzzz");

    QByteArray plain;
    // Reloading the IV before each direction restarts the chain, so decryption lines up with
    // encryption.
    des->LoadIVString(kIV);
    des->EncString("some text", out);
    des->LoadIVString(kIV);
    des->DecString(out, plain);
    EXPECT_EQ(plain, "some text");
    des->DecString(QByteArray(), plain);
    EXPECT_TRUE(plain.isEmpty());
}

TEST(DES, KeyAndVectorLoading)
{
    // Character i lands at position i mod 8: "ABCDEFGHIJ" is the key "IJCDEFGH".
    QByteArray a;
    QByteArray b;
    TDES one;
    one.SetCipherMode(ECB);
    one.SetStringMode(smNormal);
    one.InitialiseString("ABCDEFGHIJ");
    one.EncString("text", a);
    TDES two;
    two.SetCipherMode(ECB);
    two.SetStringMode(smNormal);
    // InitialiseByte reads only the first 8 of the 10 bytes.
    two.InitialiseByte("IJCDEFGHxx", 8);
    two.EncString("text", b);
    EXPECT_EQ(a, b);
    // A length beyond the data reads nothing past it.
    two.InitialiseByte("IJCDEFGH", 100);
    two.EncString("text", b);
    EXPECT_EQ(a, b);

    // Vector bytes are XORed in: "\x01" then "\x01" at position 8 cancel out to a zero vector.
    TDES zero;
    zero.SetStringMode(smNormal);
    zero.InitialiseString(kKey);
    zero.LoadIVString(QByteArray());
    zero.EncString("text", a);
    zero.LoadIVByte(QByteArray("\x01\0\0\0\0\0\0\0\x01", 9), 9);
    zero.EncString("text", b);
    EXPECT_EQ(a, b);
}

// Errors arrive in order: the key is checked first, then the IV, except in ECB, which needs no IV.
TEST(DES, MissingKeyVectorAndModeErrors)
{
    TBlock block {};
    QByteArray out;
    TDES none;
    ExpectRaise<EKeyError>([&] { none.EncBlock(block, block); }, "DES: Key not set");
    ExpectRaise<EKeyError>([&] { none.EncString("x", out); }, "DES: Key not set");
    none.InitialiseString("key");
    ExpectRaise<EKeyError>([&] { none.DecString("x", out); }, "DES: IV not set");
    none.SetCipherMode(ECB);
    none.EncString("x", out);
    EXPECT_EQ(out.size(), 11) << "ECB needs no vector";
    ExpectRaise<EKeyError>([&] { none.CBCMACBlock(block); }, "DES: Mode must be CBC for CBCMAC");
    // Burn clears the key, so KeyInit reports false and encryption raises again.
    none.Burn();
    EXPECT_FALSE(none.KeyInit());
    ExpectRaise<EKeyError>([&] { none.EncString("x", out); }, "DES: Key not set");

    ExpectRaise<EFileError>(
        [&] { Cipher(CBC)->EncFile("/nonexistent/in", "/tmp/out"); }, "DES: Input file not found");
    QTemporaryDir dir;
    const QString in = dir.filePath("in");
    qztest::WriteBytes(in, "data");
    ExpectRaise<EFileError>(
        [&] { Cipher(CBC)->EncFile(in, dir.filePath("missing/out")); }, "DES: Could not open output file");
}

// CBCMACString returns the last ciphertext block as upper-case hex. Here 20 bytes pad to 24, so it
// is the third block.
TEST(DES, CbcMacIsTheLastCiphertextBlock)
{
    auto des = Cipher(CBC);
    QByteArray cipher;
    des->EncString(Data(20), cipher);
    QByteArray mac;
    des->CBCMACString(mac);
    EXPECT_EQ(mac, cipher.right(8).toHex().toUpper());
}

TEST(DES, DamagedInputRaisesAndWritesNothingOutsideTheData)
{
    struct Case {
        const char* Name;
        QByteArray Input;
        TStringMode Mode;
        QString Message;
    };
    QByteArray sample;
    Cipher(CBC, smEncode)->EncString("a text of some length", sample);
    // The 10 characters decode to 7 bytes, less than one block, so the error is "too short".
    // Truncated text and 12 raw bytes do not fill whole blocks.
    const std::vector<Case> cases = {
        { "10 characters give 7 bytes", "ABCDEFGHIJ", smEncode, "DES: Input not valid - too short" },
        { "truncated text", sample.left(sample.size() - 3), smEncode, "DES: Input not valid" },
        { "12 raw bytes", QByteArray(12, 'x'), smNormal, "DES: Input not valid" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The output starts non-empty so the check below proves that a failure clears it.
        QByteArray out = "old";
        ExpectRaise<EInputError>([&] { Cipher(CBC, c.Mode)->DecString(c.Input, out); }, c.Message);
        EXPECT_TRUE(out.isEmpty());
    }
    QByteArray out;
    // '#' is not a character of the text form, so decoding raises a conversion error.
    ExpectRaise<EConvertError>([&] { Cipher(CBC, smEncode)->DecString("ABC#EFGHIJKL", out); },
        "DES: Error converting from Base64 - invalid character");

    // Flipping the high bit of the last byte of the block before the last one flips it in the
    // padding byte of the last block.
    for (qsizetype length : { 20, 4096, 5000 }) {
        SCOPED_TRACE(length);
        QByteArray cipher;
        Cipher(CBC)->EncString(Data(length), cipher);
        // In CBC this byte is XORed into the last plaintext byte, which is the pad count. For 20
        // bytes the count 0x04 becomes 0x84, and for 4096 or 5000 bytes 0x08 becomes 0x88, both
        // invalid padding.
        cipher[cipher.size() - 9] = char(cipher[cipher.size() - 9] ^ 0x80);

        QTemporaryDir dir;
        const QString in = dir.filePath("in");
        const QString target = dir.filePath("target");
        qztest::WriteBytes(in, cipher);
        qztest::WriteBytes(target, "kept");
        ExpectRaise<EInputError>([&] { Cipher(CBC)->DecFile(in, target); }, "DES: Input not valid");
        EXPECT_EQ(qztest::ReadBytes(target), "kept") << "the output file is replaced only on success";

        QBuffer input;
        input.setData(cipher);
        input.open(QIODevice::ReadOnly);
        QBuffer output;
        output.open(QIODevice::ReadWrite);
        ExpectRaise<EInputError>([&] { Cipher(CBC)->DecStream(input, output); }, "DES: Input not valid");

        // A file cut inside a block.
        qztest::WriteBytes(in, cipher.left(cipher.size() - 3));
        // Cutting 3 bytes leaves a partial final block.
        ExpectRaise<EInputError>([&] { Cipher(CBC)->DecFile(in, target); }, "DES: Input not valid");
    }
}

// With SetEncDecNoPosFlage(true), reading starts at in's position 7 and writing at out's position
// 4. The "head" prefix is kept, and "skipped" is never encrypted.
TEST(DES, StreamsFromTheirCurrentPositions)
{
    const QByteArray plain = Data(100);
    QBuffer in;
    in.setData("skipped" + plain);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.setData("head");
    out.open(QIODevice::ReadWrite);
    auto des = Cipher(OFB);
    des->SetEncDecNoPosFlage(true);
    in.seek(7);
    out.seek(4);
    des->EncStream(in, out);
    QByteArray expected;
    Cipher(OFB)->EncString(plain, expected);
    EXPECT_EQ(out.data(), "head" + expected);

    // Without the flag both streams start at position 0.
    des->SetEncDecNoPosFlage(false);
    // The IV is reloaded because the OFB chain went on from the first call.
    des->LoadIVString(kIV);
    QBuffer whole;
    whole.setData(plain);
    whole.open(QIODevice::ReadOnly);
    whole.seek(50);
    // With the flag cleared, the seek to 50 is ignored: all of whole is encrypted, and out is
    // written from its start, over "head".
    des->EncStream(whole, out);
    EXPECT_EQ(out.data().left(expected.size()), expected);
}
