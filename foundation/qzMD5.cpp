/*
 * Computes MD5 digests as 32 upper-case hexadecimal digits, of a raw buffer, a byte array or a
 * whole file. TMD5Digest is the one path all of them take: it uses libcrypto's MD5 when that can
 * be fetched and initialised, and otherwise feeds TMD5Context through Update, Transform and Final.
 * The string and file entry points first run the self test, which compares the digest of zero
 * bytes with a fixed expected value. Files are read in pieces into a single digest, so the result
 * equals the digest of the whole content.
 */
#include "foundation/qzMD5.h"

#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string.h>

namespace {

// Data reaches the compression in pieces of at most this many bytes.
constexpr qsizetype PieceSize = 16384;
// A file is read in pieces of this many bytes.
constexpr qsizetype FileBufferSize = 1 << 18;

const char* const EmptyDigest = "D41D8CD98F00B204E9800998ECF8427E";

// State holds the four standard starting words; BitCount counts input bits, so (BitCount >> 3) &
// 63 is the number of bytes waiting in Block; the destructor wipes everything, including the
// partial block.
struct TMD5Context {
    std::array<std::uint32_t, 4> State { 0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u };
    std::uint64_t BitCount = 0;
    std::array<unsigned char, 64> Block {};

    ~TMD5Context() { explicit_bzero(this, sizeof(*this)); }
};

inline std::uint32_t RotateLeft(std::uint32_t x, int n)
{
    // Shifts only holds values from 4 to 23, so neither shift is ever by 32 bits.
    return (x << n) | (x >> (32 - n));
}

// Per-step shifts and the sine table of RFC 1321, section 3.4.
constexpr int Shifts[64] = { 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9, 14, 20, 5, 9,
    14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15,
    21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21 };

constexpr std::uint32_t Sines[64]
    = { 0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
          0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
          0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
          0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
          0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
          0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
          0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
          0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391 };

// Mixes one 64-byte block into state; the block's bytes are read as sixteen little-endian words.
void Transform(std::array<std::uint32_t, 4>& state, const unsigned char* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[4 * i]) | (std::uint32_t(block[4 * i + 1]) << 8)
            | (std::uint32_t(block[4 * i + 2]) << 16) | (std::uint32_t(block[4 * i + 3]) << 24);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // g picks the message word for each step, for example (5*17+1)%16 = 6 at step 17, (3*33+5)%16
    // = 8 at step 33 and (7*50)%16 = 14 at step 50.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The four registers rotate one place each step; after all 64 steps the result is added
        // onto the state.
        const std::uint32_t next = b + RotateLeft(a + f + Sines[i] + x[g], Shifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    explicit_bzero(x, sizeof(x));
}

// BitCount grows by the full length before any bytes are placed. Example: 60 bytes waiting and len
// 10 gives take 4, which fills and transforms the block; the remaining 6 bytes go to the start of
// Block.
void Update(TMD5Context& ctx, const unsigned char* data, std::size_t len)
{
    std::size_t used = static_cast<std::size_t>((ctx.BitCount >> 3) & 63);
    ctx.BitCount += static_cast<std::uint64_t>(len) << 3;
    if (used) {
        const std::size_t take = std::min(len, 64 - used);
        std::memcpy(ctx.Block.data() + used, data, take);
        data += take;
        len -= take;
        used += take;
        // A block that is still short keeps its bytes for the next call.
        if (used < 64)
            return;
        Transform(ctx.State, ctx.Block.data());
    }
    for (; len >= 64; data += 64, len -= 64)
        Transform(ctx.State, data);
    if (len)
        std::memcpy(ctx.Block.data(), data, len);
}

// The bit count is taken before padding, because padding goes through Update and raises BitCount.
// Padding is 0x80 then zeros up to 56 mod 64: 60 bytes waiting get 120-60 = 60 bytes, 0 waiting
// get 56. The 8-byte little-endian length then completes the last block.
QByteArray Final(TMD5Context& ctx)
{
    const std::uint64_t bits = ctx.BitCount;
    static const unsigned char padding[64] = { 0x80 };
    const std::size_t used = static_cast<std::size_t>((bits >> 3) & 63);
    Update(ctx, padding, used < 56 ? 56 - used : 120 - used);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bits >> (8 * i));
    Update(ctx, length, 8);
    // Each state word gives four bytes, low byte first; 16 bytes become 32 hexadecimal digits.
    QByteArray digest(16, '\0');
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<char>(ctx.State[i / 4] >> (8 * (i % 4)));
    return digest.toHex().toUpper();
}

// A zero or negative length adds nothing.
void UpdateInPieces(TMD5Context& ctx, const unsigned char* data, qsizetype len)
{
    while (len > 0) {
        const qsizetype piece = std::min(len, PieceSize);
        Update(ctx, data, static_cast<std::size_t>(piece));
        data += piece;
        len -= piece;
    }
}

// libcrypto's MD5, fetched once; none where the library refuses it (a FIPS build).
const EVP_MD* LibraryMd5()
{
    // The static is fetched once for the process; a null result stays null, and every digest then
    // uses the own code.
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

// A digest under way: libcrypto's where it offers MD5, our own transform otherwise.
class TMD5Digest {
public:
    // ownCode forces the own transform. A failed context allocation or a refused initialisation
    // also leaves FLibrary null, which selects FOwn.
    explicit TMD5Digest(bool ownCode = false)
    {
        const EVP_MD* md = ownCode ? nullptr : LibraryMd5();
        if (!md)
            return;
        FLibrary = EVP_MD_CTX_new();
        if (FLibrary && EVP_DigestInit_ex2(FLibrary, md, nullptr) != 1) {
            EVP_MD_CTX_free(FLibrary);
            FLibrary = nullptr;
        }
    }
    ~TMD5Digest() { EVP_MD_CTX_free(FLibrary); }
    // A copy would share FLibrary and free it twice.
    TMD5Digest(const TMD5Digest&) = delete;
    TMD5Digest& operator=(const TMD5Digest&) = delete;

    void Add(const unsigned char* data, qsizetype len)
    {
        if (!FLibrary) {
            UpdateInPieces(FOwn, data, len);
            return;
        }
        if (len > 0 && EVP_DigestUpdate(FLibrary, data, static_cast<std::size_t>(len)) != 1)
            throw Exception(QStringLiteral("MD5: the digest failed"));
    }

    // Final changes FOwn and EVP_DigestFinal_ex ends the library context, so each digest gives one
    // result.
    QByteArray Result()
    {
        if (!FLibrary)
            return Final(FOwn);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(FLibrary, digest, &size) != 1)
            throw Exception(QStringLiteral("MD5: the digest failed"));
        return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size))
            .toHex()
            .toUpper();
    }

private:
    EVP_MD_CTX* FLibrary = nullptr;
    TMD5Context FOwn;
};

QByteArray Digest(const void* data, qsizetype len, bool ownCode)
{
    TMD5Digest digest(ownCode);
    digest.Add(static_cast<const unsigned char*>(data), len);
    return digest.Result();
}

void RequireSelfTest()
{
    if (!TqzMD5::MD5SelfTest())
        throw Exception(QStringLiteral("MD5 self test failed"));
}

} // namespace

// GetMD5 does not run the self test itself, because MD5SelfTest is built on this call.
QByteArray TqzMD5::GetMD5(const void* Buffer, int BufSize)
{
    // A negative size or a missing buffer would read outside the caller's memory.
    if (BufSize < 0 || (BufSize > 0 && !Buffer))
        throw EArgumentException(QStringLiteral("GetMD5: invalid buffer"));
    return Digest(Buffer, BufSize, false);
}

// Always takes the own transform, whatever libcrypto offers, so its result can be checked against
// the library's.
QByteArray qzMD5WithOwnCode(const QByteArray& Data)
{
    return Digest(Data.constData(), Data.size(), true);
}

bool TqzMD5::MD5SelfTest()
{
    // Runs through GetMD5 with ownCode false, so it tests whichever code the other digests will
    // use.
    return GetMD5(nullptr, 0) == EmptyDigest;
}

QByteArray TqzMD5::GetMD5FromString(const QByteArray& Text)
{
    RequireSelfTest();
    return Digest(Text.constData(), Text.size(), false);
}

QByteArray TqzMD5::GetMD5FromFile(const QString& FileName)
{
    RequireSelfTest();
    // Checked apart from opening so that a missing file gets its own message, separate from an
    // open failure.
    if (!QFileInfo::exists(FileName))
        throw Exception(QStringLiteral("file ") + FileName + QStringLiteral(" not found"));
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    // Read piece by piece: the digest is the same and the file never has to fit in memory.
    TMD5Digest digest;
    // Left uninitialised: only the got bytes that read filled are passed to the digest.
    QByteArray buffer(FileBufferSize, Qt::Uninitialized);
    for (;;) {
        // read gives -1 on error and 0 at the end of the file.
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            throw EInOutError(QStringLiteral("Read error on \"%1\". %2").arg(FileName, file.errorString()));
        if (got == 0)
            break;
        digest.Add(reinterpret_cast<const unsigned char*>(buffer.constData()), got);
    }
    return digest.Result();
}

// On failure, Message is set only here; on success it is left as it was.
bool qzMD5Initialization(QString& Message)
{
    if (TqzMD5::MD5SelfTest())
        return true;
    Message = QStringLiteral("MD5 self test failed!");
    return false;
}
