/*
 * Compresses a byte string into a zlib stream whose first four inflated bytes hold the original's
 * length, low byte first, and reverses that with checks. TDeflater and TInflater each own one
 * z_stream and end it on destruction, so an exception thrown mid-way still releases zlib's state.
 * CompressString deflates the prefix and then the data into one growing buffer. DecompressString
 * inflates the prefix alone and bounds the announced length, then inflates the rest into a buffer
 * grown in capped steps and demands an exact length match. Failures raise EZCompressionError or
 * EZDecompressionError.
 */
#include "foundation/qzStringsCompress.h"

#include "platform/rtl/Guid.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <zlib.h>

namespace {

// The length written ahead of the data lives inside the compressed stream, not in front of it.
constexpr int LengthPrefixSize = 4;
// Deflate never shrinks data by more than about 1032:1; a prefix announcing more than that is
// refused before anything is allocated for it.
constexpr qsizetype MaxDeflateRatio = 1032;
// Output grows in steps of at most this size, so a lying prefix costs nothing up front.
constexpr qsizetype GrowStep = 1 << 20;

class TDeflater {
public:
    TDeflater()
    {
        FStream.zalloc = Z_NULL;
        FStream.zfree = Z_NULL;
        FStream.opaque = Z_NULL;
        // Level 9, zlib wrapper (window bits 15), memory level 8. If this throws, the destructor
        // never runs, so deflateEnd is not called on an unopened stream.
        if (deflateInit2(&FStream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EZCompressionError(QStringLiteral("Compression error: cannot open the compressor"));
    }
    ~TDeflater() { deflateEnd(&FStream); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    z_stream& Stream() { return FStream; }

private:
    z_stream FStream {};
};

class TInflater {
public:
    TInflater()
    {
        FStream.zalloc = Z_NULL;
        FStream.zfree = Z_NULL;
        FStream.opaque = Z_NULL;
        // Window bits 15 accept only a zlib-wrapped stream, matching what TDeflater writes.
        if (inflateInit2(&FStream, 15) != Z_OK)
            throw EZDecompressionError(QStringLiteral("Decompression error: cannot open the decompressor"));
    }
    ~TInflater() { inflateEnd(&FStream); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
    z_stream& Stream() { return FStream; }

private:
    z_stream FStream {};
};

[[noreturn]] void DecompressionFailed(const char* reason)
{
    throw EZDecompressionError(QStringLiteral("Decompression error: ") + QString::fromLatin1(reason));
}

// Feeds [data, data + size) to the compressor; avail_in is 32-bit, so big inputs go in slices.
void DeflateBytes(
    z_stream& z, const char* data, qsizetype size, QByteArray& out, qsizetype& used, bool finish)
{
    // Each slice is kept to half of uInt's range, so the counts stored in avail_in and avail_out
    // never wrap.
    constexpr qsizetype slice = std::numeric_limits<uInt>::max() / 2;
    do {
        const qsizetype piece = std::min(size, slice);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(piece);
        data += piece;
        size -= piece;
        // Z_FINISH goes only with the last slice of a finishing call; the prefix and earlier
        // slices use Z_NO_FLUSH, so the stream stays open.
        const int flush = (finish && size == 0) ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        // Repeats while deflate filled all the room offered, since more output may be pending, and
        // while finishing, until Z_STREAM_END.
        do {
            // Keeps at least 64 KiB free, growing by the larger of 64 KiB and half the buffer: a 1
            // MiB buffer grows by 512 KiB.
            if (out.size() - used < 64 * 1024)
                out.resize(out.size() + std::max<qsizetype>(64 * 1024, out.size() / 2));
            const qsizetype room = std::min<qsizetype>(out.size() - used, slice);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = static_cast<uInt>(room);
            rc = deflate(&z, flush);
            used += room - z.avail_out;
            if (rc == Z_STREAM_ERROR)
                throw EZCompressionError(QStringLiteral("Compression error"));
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    } while (size > 0);
}

} // namespace

QByteArray TqzStringsCompress::CompressString(const QByteArray& S)
{
    // The prefix is a signed 32-bit length.
    if (S.size() > std::numeric_limits<std::int32_t>::max())
        throw EZCompressionError(QStringLiteral("Compression error: string too long"));
    // The check above keeps this cast exact. Bytes go low first, so 300 gives 2C 01 00 00.
    const auto n = static_cast<std::uint32_t>(S.size());
    const char prefix[LengthPrefixSize] = { static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
        static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF) };

    TDeflater deflater;
    z_stream& z = deflater.Stream();
    QByteArray out;
    // Starts at deflateBound for prefix plus data; DeflateBytes still adds room whenever less than
    // 64 KiB is free, and truncate drops the surplus.
    out.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(S.size()) + LengthPrefixSize)));
    qsizetype used = 0;
    DeflateBytes(z, prefix, LengthPrefixSize, out, used, false);
    DeflateBytes(z, S.constData(), S.size(), out, used, true);
    out.truncate(used);
    return out;
}

QByteArray TqzStringsCompress::DecompressString(const QByteArray& S)
{
    // Empty input is an error rather than an empty result, since even an empty original compresses
    // to a non-empty stream.
    if (S.isEmpty())
        DecompressionFailed("empty input");
    TInflater inflater;
    z_stream& z = inflater.Stream();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(S.constData()));
    const qsizetype inputSize = S.size();
    if (inputSize > std::numeric_limits<uInt>::max())
        DecompressionFailed("input too long");
    z.avail_in = static_cast<uInt>(inputSize);

    // The length prefix first.
    unsigned char prefix[LengthPrefixSize];
    z.next_out = prefix;
    z.avail_out = LengthPrefixSize;
    // avail_out of 4 makes inflate stop after the prefix; fewer than 4 bytes produced means the
    // stream was cut short.
    int rc = inflate(&z, Z_SYNC_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END)
        DecompressionFailed(z.msg ? z.msg : "invalid stream");
    if (z.avail_out != 0)
        DecompressionFailed("stream too short");
    const std::int32_t length
        = static_cast<std::int32_t>(std::uint32_t(prefix[0]) | (std::uint32_t(prefix[1]) << 8)
            | (std::uint32_t(prefix[2]) << 16) | (std::uint32_t(prefix[3]) << 24));
    // A negative or implausible length is refused before any allocation for it.
    if (length < 0 || static_cast<qsizetype>(length) > (inputSize + 64) * MaxDeflateRatio)
        DecompressionFailed("invalid length");

    // Inflate with the length as a cap: the stream has to end with exactly that many bytes.
    QByteArray result;
    qsizetype used = 0;
    // If the stream already ended with the prefix, the loop is skipped and only the final length
    // check applies.
    while (rc != Z_STREAM_END) {
        if (used == result.size()) {
            // For length 0 the loop reaches this probe at once. The probe offers a single byte,
            // and the stream is accepted only if it ends without writing it.
            if (used == length) {
                // Full: one more byte would exceed the announced length.
                unsigned char extra;
                z.next_out = &extra;
                z.avail_out = 1;
                rc = inflate(&z, Z_SYNC_FLUSH);
                if (rc == Z_STREAM_END && z.avail_out == 1)
                    break;
                DecompressionFailed(rc == Z_OK || rc == Z_STREAM_END ? "length mismatch"
                                                                     : (z.msg ? z.msg : "invalid stream"));
            }
            // Grows by the larger of 1 MiB and what is already used, capped at length: for 5 MiB
            // the sizes go 1, 2, 4, 5 MiB.
            result.resize(std::min<qsizetype>(length, used + std::max<qsizetype>(GrowStep, used)));
        }
        z.next_out = reinterpret_cast<Bytef*>(result.data() + used);
        const qsizetype room = result.size() - used;
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_SYNC_FLUSH);
        used += room - static_cast<qsizetype>(z.avail_out);
        if (rc == Z_STREAM_END)
            break;
        // With room still free, Z_BUF_ERROR means the input ran out before the stream ended.
        if (rc == Z_BUF_ERROR)
            DecompressionFailed("stream too short");
        if (rc != Z_OK)
            DecompressionFailed(z.msg ? z.msg : "invalid stream");
    }
    // A stream that ends early, e.g. 90 of 100 announced bytes, is refused here.
    if (used != length)
        DecompressionFailed("length mismatch");
    result.truncate(used);
    return result;
}

QByteArray TqzStringsCompress::CreateGuidStr()
{
    return GUIDToString(CreateGUID()).toLatin1();
}

TIdType TqzStringsCompress::CreateId()
{
    const QByteArray guid = CreateGuidStr();
    // Braces cut, dashes removed: 32 hexadecimal digits.
    return QString::fromLatin1(guid.mid(1, guid.size() - 2)).remove(u'-');
}
