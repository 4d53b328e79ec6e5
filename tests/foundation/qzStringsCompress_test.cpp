/*
 * Tests TqzStrings' compression helpers and id generators. The inflated content of a
 * CompressString stream must be a 4-byte little-endian length followed by the data.
 * DecompressString must read such a stream from any conforming compressor and raise
 * EZDecompressionError for malformed, truncated, inconsistent or oversized input. The helpers
 * build streams with zlib directly, so the tests can craft length prefixes CompressString would
 * never write.
 */
#include "foundation/qzStrings.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Writes N least significant byte first, the layout of the length prefix inside the stream; for
// example 17 becomes hex 11 00 00 00.
QByteArray LengthPrefix(quint32 n)
{
    QByteArray p(4, '\0');
    for (int i = 0; i < 4; ++i)
        p[i] = char((n >> (8 * i)) & 0xFF);
    return p;
}

// A zlib stream of Payload made by zlib's one-call compressor at Level.
QByteArray ZlibStream(const QByteArray& payload, int level)
{
    // compressBound is the largest size compress2 can need, so the buffer is always large enough;
    // compress2 lowers Size to the bytes written, and the truncate keeps only those.
    uLongf size = compressBound(uLong(payload.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()), level),
        Z_OK);
    out.truncate(qsizetype(size));
    return out;
}

} // namespace

TEST(qzStringsCompress, RoundTrips)
{
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += char(i);
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        { "empty", QByteArray() },
        { "all byte values", allBytes },
        { "text", QByteArray("<qzConfig FormatVersion=\"2.0\"/>") },
        { "zeros beyond one growth step", QByteArray(3 * 1024 * 1024 + 7, '\0') },
        { "ten megabytes of zeros", QByteArray(10 * 1024 * 1024, '\0') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packed = TqzStrings::CompressString(c.data);
        ASSERT_GE(packed.size(), 2);
        // Every stream starts with 0x78 0xDA, the zlib header for the highest compression level,
        // whatever the input size.
        EXPECT_EQ(quint8(packed[0]), 0x78);
        EXPECT_EQ(quint8(packed[1]), 0xDA);
        EXPECT_EQ(TqzStrings::DecompressString(packed), c.data);
    }
}

TEST(qzStringsCompress, LayoutIsLengthPrefixAndBytes)
{
    const QByteArray data("payload\0with zero", 17);
    const QByteArray packed = TqzStrings::CompressString(data);
    // Inflates with plain zlib to look at the inner layout; 64 bytes hold the 4-byte prefix plus
    // the 17 data bytes.
    QByteArray inner(64, '\0');
    uLongf size = uLongf(inner.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inner.data()), &size,
                  reinterpret_cast<const Bytef*>(packed.constData()), uLong(packed.size())),
        Z_OK);
    inner.truncate(qsizetype(size));
    EXPECT_EQ(inner, LengthPrefix(17) + data);

    // Any level of any conforming compressor reads back.
    for (int level : { 0, 1, 6, 9 }) {
        SCOPED_TRACE(level);
        EXPECT_EQ(TqzStrings::DecompressString(ZlibStream(LengthPrefix(17) + data, level)), data);
    }
}

TEST(qzStringsCompress, BadStreamsRaise)
{
    const QByteArray good = TqzStrings::CompressString(QByteArray("abcdef"));
    QByteArray damaged = good;
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x55); // checksum
    struct Case {
        const char* name;
        QByteArray input;
    };
    // Each stream fails differently: not zlib at all, cut short, or a failed checksum. Others
    // carry fewer than four inner bytes where the prefix belongs, or a prefix above or below the
    // real data length. The rest have a prefix with the high bit set, or a gzip wrapper instead of
    // a zlib one.
    const Case cases[] = {
        { "empty", QByteArray() },
        { "not a stream", QByteArray("abc") },
        { "truncated", good.left(good.size() - 3) },
        { "damaged checksum", damaged },
        { "shorter than its prefix", ZlibStream(LengthPrefix(1) + QByteArray("ab"), 9).left(2) },
        { "no full prefix", ZlibStream(QByteArray("ab"), 9) },
        { "more data than the prefix", ZlibStream(LengthPrefix(2) + QByteArray("abc"), 9) },
        { "less data than the prefix", ZlibStream(LengthPrefix(4) + QByteArray("abc"), 9) },
        { "negative prefix", ZlibStream(LengthPrefix(0xFFFFFFFF) + QByteArray("abc"), 9) },
        { "gzip wrapper", QByteArray::fromHex("1f8b0800000000000003636060606000000000000000000000") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TqzStrings::DecompressString(c.input), EZDecompressionError);
    }
}

TEST(qzStringsCompress, CraftedLengthPrefixIsRefusedBeforeAllocating)
{
    // 2 GB announced by a stream of a few bytes: refused by the deflate ratio before allocating;
    // an announced length within the ratio is only filled as the data arrives.
    const QByteArray huge = ZlibStream(LengthPrefix(0x7FFFFFFF) + QByteArray("abc"), 9);
    try {
        TqzStrings::DecompressString(huge);
        FAIL() << "no exception";
    } catch (const EZDecompressionError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("invalid length")));
    }
    const QByteArray zeros = ZlibStream(LengthPrefix(100'000'000) + QByteArray(1'000'000, '\0'), 9);
    // 1032 is deflate's maximum expansion ratio. The assert confirms that 100 million bytes exceed
    // what this small stream could ever inflate to, so the prefix must be refused.
    ASSERT_LT(zeros.size() * 1032, 100'000'000);
    EXPECT_THROW(TqzStrings::DecompressString(zeros), EZDecompressionError);
    // A prefix that overstates the 1 MB of zeros actually present is rejected as well.
    const QByteArray lying = ZlibStream(LengthPrefix(quint32(30'000'000)) + QByteArray(1'000'000, '\0'), 9);
    EXPECT_THROW(TqzStrings::DecompressString(lying), EZDecompressionError);
}

TEST(qzStringsCompress, Ids)
{
    // A GUID is 38 characters: braces around 8-4-4-4-12 upper-case hex digits. An id is 32
    // upper-case hex digits with no punctuation.
    const QRegularExpression guidForm(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
    const QRegularExpression idForm(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QByteArray guid = TqzStrings::CreateGuidStr();
        EXPECT_EQ(guid.size(), 38);
        EXPECT_TRUE(guidForm.match(QString::fromLatin1(guid)).hasMatch()) << guid.constData();
        const TIdType id = TqzStrings::CreateId();
        EXPECT_TRUE(idForm.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // All 100 ids are distinct.
    EXPECT_EQ(seen.size(), 100);
}
