/*
 * Checks TqzMD5 digests as upper-case hex text for byte arrays, raw buffers and files. Known
 * digests are compared, and TqzMD5 is compared with qzMD5WithOwnCode on random bytes. Input
 * lengths sit on both sides of the 64-byte block and padding limits and of larger read sizes. Bad
 * buffers and missing or unreadable files must raise Exception, and the start-up checks must pass.
 */
#include "foundation/qzMD5.h"

#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

TEST(qzMD5, KnownDigests)
{
    struct Case {
        const char* name;
        QByteArray input;
        const char* digest;
    };
    const Case cases[] = {
        { "empty", "", "D41D8CD98F00B204E9800998ECF8427E" },
        { "a", "a", "0CC175B9C0F1B6A831C399E269772661" },
        { "abc", "abc", "900150983CD24FB0D6963F7D28E17F72" },
        { "message digest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0" },
        { "80 digits", QByteArray("1234567890").repeated(8), "57EDF4A22BE3C955AC49DA2E2107B67A" },
        // Padding boundaries: 55 bytes fit the length in the same block, 56 need a second one.
        { "55", QByteArray(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65" },
        { "56", QByteArray(56, 'a'), "3B0C8AC703F828B04C6C197006D17218" },
        { "63", QByteArray(63, 'a'), "B06521F39153D618550606BE297466D5" },
        { "64", QByteArray(64, 'a'), "014842D480B571495A4A0363793F7367" },
        { "65", QByteArray(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435" },
        // Piece boundaries of the feed.
        { "16383", QByteArray(16383, 'a'), "5ADFEF9F07CCC2744571C300A4F9218C" },
        { "16384", QByteArray(16384, 'a'), "09B47CF07C9D0EA589E0E2AA7D0D3550" },
        { "16385", QByteArray(16385, 'a'), "8D075F723556E776F6F5DCF28E6889A7" },
        { "one million", QByteArray(1000000, 'a'), "7707D6AE4E027C70EEA2A935C2296F21" },
    };
    // Each case goes through three routes: the byte array, the raw pointer with length, and the
    // own code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzMD5::GetMD5FromString(c.input), QByteArray(c.digest));
        EXPECT_EQ(TqzMD5::GetMD5(c.input.constData(), int(c.input.size())), QByteArray(c.digest));
        EXPECT_EQ(qzMD5WithOwnCode(c.input), QByteArray(c.digest));
    }
}

// Where libcrypto computes the digest, our own code gives the same on the same bytes, also for a
// file larger than one piece of reading.
TEST(qzMD5, LibraryAndOwnCodeAgree)
{
    std::mt19937 random(1321);
    // 300000 bytes from a seeded generator, so the data is the same on each run.
    QByteArray bytes(300000, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random());
    // Lengths on either side of 64, 120 and 262144 exercise block padding and the change from one
    // piece to the next.
    for (const qsizetype length : { 0, 1, 63, 64, 119, 120, 1000, 262143, 262144, 262145, 300000 }) {
        SCOPED_TRACE(length);
        EXPECT_EQ(TqzMD5::GetMD5FromString(bytes.left(length)), qzMD5WithOwnCode(bytes.left(length)));
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("bytes.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds two copies, 600000 bytes, which is longer than the array case.
    file.write(bytes.repeated(2));
    file.close();
    EXPECT_EQ(TqzMD5::GetMD5FromFile(file.fileName()), qzMD5WithOwnCode(bytes.repeated(2)));
}

TEST(qzMD5, BinaryBytesAndZeros)
{
    QByteArray all;
    // All 256 byte values, zero included, repeated three times (768 bytes). The digest is taken
    // over every byte rather than stopping at a zero.
    for (int i = 0; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(TqzMD5::GetMD5FromString(all.repeated(3)), QByteArray("E6899EAAF06FD702F3ED3F988EB19362"));
}

TEST(qzMD5, InvalidBufferRaises)
{
    // A null pointer with length 0 is accepted and gives the empty-input digest. A negative
    // length, or null with a positive length, throws.
    EXPECT_EQ(TqzMD5::GetMD5(nullptr, 0), QByteArray("D41D8CD98F00B204E9800998ECF8427E"));
    const char data[4] = { 1, 2, 3, 4 };
    EXPECT_THROW(TqzMD5::GetMD5(data, -1), Exception);
    EXPECT_THROW(TqzMD5::GetMD5(nullptr, 4), Exception);
}

TEST(qzMD5, FileDigests)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 6 bytes times 10000 gives 60000 bytes. The CR LF pairs must be hashed as written, unchanged.
    const QByteArray content = QByteArray("line\r\n").repeated(10000); // spans several read pieces
    // A blank and an umlaut in the name test how the file name is passed to the reader.
    const QString path = dir.filePath(QStringLiteral("dä ta.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    EXPECT_EQ(TqzMD5::GetMD5FromFile(path), TqzMD5::GetMD5FromString(content));

    const QString empty = dir.filePath(QStringLiteral("empty"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // An empty file gives the same digest as the empty string.
    EXPECT_EQ(TqzMD5::GetMD5FromFile(empty), QByteArray("D41D8CD98F00B204E9800998ECF8427E"));

    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    try {
        TqzMD5::GetMD5FromFile(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message for a missing file is "file <path> not found".
        EXPECT_EQ(e.Message(), QStringLiteral("file ") + missing + QStringLiteral(" not found"));
    }
    // A folder exists but cannot be read as a file.
    EXPECT_THROW(TqzMD5::GetMD5FromFile(dir.path()), Exception);
}

TEST(qzMD5, StartUpCheckPasses)
{
    QString message;
    EXPECT_TRUE(TqzMD5::MD5SelfTest());
    // Initialization returns true and leaves the message empty when all checks pass.
    EXPECT_TRUE(qzMD5Initialization(message));
    EXPECT_TRUE(message.isEmpty());
}
