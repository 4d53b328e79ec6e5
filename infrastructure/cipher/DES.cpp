/*
 * Wraps libcrypto's DES key schedule and mode functions in a component that encrypts blocks,
 * strings, streams and files. Key and vector live in a private context together with two chunk
 * buffers. CheckReady guards each public operation. Process runs the chosen mode in place and
 * updates the context's vector, so chaining carries over from call to call. Strings and streams
 * get n bytes of value n as padding, and stream decryption reads one chunk ahead to find the chunk
 * that carries the padding. Files go through ProcessStream into a QSaveFile. The text form of
 * strings is a 6-bit encoding that DecodeSixBitText reads back.
 */
#include "infrastructure/cipher/DES.h"

#include "infrastructure/cipher/crc.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

// The block operation and the modes over it come from libcrypto's DES functions, which OpenSSL 3
// keeps for older callers.
#define OPENSSL_API_COMPAT 0x10100000L
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>

namespace {

constexpr std::int64_t kChunk = 4096;
const char kTextAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr TSixBitValues kTextValues = SixBitValues(kTextAlphabet);

// Padding of n bytes of the value n, 1 to 8, so that Length becomes a multiple of 8.
int PadLength(std::int64_t Length)
{
    // The result is always 1 to 8, never 0: 13 bytes get 3 padding bytes and 16 bytes get a whole
    // block of 8, so the last byte always tells how much to remove.
    return int(8 - Length % 8);
}

// Reads until Length bytes are there or the input ends.
std::int64_t ReadFull(QIODevice& Input, std::uint8_t* Data, std::int64_t Length)
{
    std::int64_t done = 0;
    while (done < Length) {
        const qint64 n = Input.read(reinterpret_cast<char*>(Data) + done, Length - done);
        if (n < 0)
            throw EFileError(QStringLiteral("DES: Error reading input"));
        // A read of 0 is not yet the end: the loop waits without a time limit and stops only when
        // the device reports that no more data will come, as a file does at its end.
        if (n == 0 && !Input.waitForReadyRead(-1))
            break;
        done += n;
    }
    return done;
}

void WriteAll(QIODevice& Output, const std::uint8_t* Data, std::int64_t Length)
{
    if (Output.write(reinterpret_cast<const char*>(Data), Length) != Length)
        throw EFileError(QStringLiteral("DES: Error writing output file"));
}

} // namespace

// Keeps all secret state in one block so that Burn can wipe it in one call. CBC, CFB and OFB
// update IV in place, which is how chaining carries over between calls.
struct TDES::TContext {
    bool KeyInit = false;
    bool IVInit = false;
    DES_key_schedule Schedule {};
    DES_cblock IV {};
    // The file and stream buffers: a chunk with room for one padding block, and the chunk read ahead
    // while decrypting, so that the last one is known.
    std::array<std::uint8_t, kChunk + 8> Buffer {};
    std::array<std::uint8_t, kChunk + 8> Ahead {};
};

TDES::TDES(TComponent* AOwner)
    : TComponent(AOwner)
    , ctx(std::make_unique<TContext>())
{
}

TDES::~TDES()
{
    Burn();
}

bool TDES::KeyInit() const
{
    return ctx->KeyInit;
}

bool TDES::IVInit() const
{
    return ctx->IVInit;
}

void TDES::InitialiseByte(const QByteArray& Key, std::int32_t Keylength)
{
    // Keylength is clamped to 0..Key.size(), so a negative count gives the all-zero key block.
    // With a ten-byte key, bytes 8 and 9 replace bytes 0 and 1.
    const qsizetype length = std::clamp<qsizetype>(Keylength, 0, Key.size());
    DES_cblock block {};
    for (qsizetype i = 0; i < length; ++i)
        block[i % 8] = static_cast<unsigned char>(Key[i]);
    // Any key is taken as it is: parity bits are ignored and weak keys allowed.
    DES_set_key_unchecked(&block, &ctx->Schedule);
    OPENSSL_cleanse(block, sizeof block);
    ctx->KeyInit = true;
}

void TDES::InitialiseString(const QByteArray& Key)
{
    InitialiseByte(Key, std::int32_t(std::min<qsizetype>(Key.size(), INT32_MAX)));
}

void TDES::LoadIVByte(const QByteArray& IVByte, std::int32_t IVLength)
{
    const qsizetype length = std::clamp<qsizetype>(IVLength, 0, IVByte.size());
    // Zeroing first keeps a previous vector out of the new one, since the bytes are XORed in.
    std::memset(ctx->IV, 0, sizeof ctx->IV);
    for (qsizetype i = 0; i < length; ++i)
        ctx->IV[i % 8] ^= static_cast<unsigned char>(IVByte[i]);
    ctx->IVInit = true;
}

void TDES::LoadIVString(const QByteArray& IVString)
{
    LoadIVByte(IVString, std::int32_t(std::min<qsizetype>(IVString.size(), INT32_MAX)));
}

void TDES::CheckReady() const
{
    if (!ctx->KeyInit)
        throw EKeyError(QStringLiteral("DES: Key not set"));
    if (FCipherMode != ECB && !ctx->IVInit)
        throw EKeyError(QStringLiteral("DES: IV not set"));
}

void TDES::Process(std::uint8_t* Data, std::int64_t Length, bool Encrypt)
{
    const int enc = Encrypt ? DES_ENCRYPT : DES_DECRYPT;
    // num restarts at 0 on each call. Every caller passes a multiple of 8, so CFB and OFB end each
    // call on a block boundary and only the vector carries over.
    int num = 0;
    switch (FCipherMode) {
    case ECB:
        for (std::int64_t i = 0; i < Length; i += 8) {
            auto block = reinterpret_cast<DES_cblock*>(Data + i);
            DES_ecb_encrypt(block, block, &ctx->Schedule, enc);
        }
        break;
    case CBC:
        DES_ncbc_encrypt(Data, Data, long(Length), &ctx->Schedule, &ctx->IV, enc);
        break;
    case CFB:
        DES_cfb64_encrypt(Data, Data, long(Length), &ctx->Schedule, &ctx->IV, &num, enc);
        break;
    case OFB:
        DES_ofb64_encrypt(Data, Data, long(Length), &ctx->Schedule, &ctx->IV, &num);
        break;
    }
}

void TDES::EncBlock(const TBlock& Input, TBlock& Output)
{
    CheckReady();
    Output = Input;
    Process(Output.data(), 8, true);
}

void TDES::DecBlock(const TBlock& Input, TBlock& Output)
{
    CheckReady();
    Output = Input;
    Process(Output.data(), 8, false);
}

void TDES::EncString(const QByteArray& Input, QByteArray& Output)
{
    // Output is cleared before CheckReady, so a raised error leaves it empty.
    Output.clear();
    CheckReady();
    if (Input.isEmpty())
        return;
    // 5 bytes get 3 padding bytes of value 3 and become one block, which the text form writes as
    // 11 characters.
    const int pad = PadLength(Input.size());
    QByteArray data = Input;
    data.append(pad, char(pad));
    Process(reinterpret_cast<std::uint8_t*>(data.data()), data.size(), true);
    Output = FStringMode == smEncode ? EncodeText(data) : data;
}

void TDES::DecString(const QByteArray& Input, QByteArray& Output)
{
    Output.clear();
    CheckReady();
    if (Input.isEmpty())
        return;
    QByteArray data = FStringMode == smEncode ? DecodeText(Input) : Input;
    if (data.size() < 8)
        throw EInputError(QStringLiteral("DES: Input not valid - too short"));
    // A block cut short would be read past its end.
    if (data.size() % 8 != 0)
        throw EInputError(QStringLiteral("DES: Input not valid"));
    Process(reinterpret_cast<std::uint8_t*>(data.data()), data.size(), false);
    const auto last = static_cast<unsigned char>(data.back());
    // A last byte from 1 to 8 removes that many bytes, which can be all 8 of a padding-only block.
    // Any other value removes only that one byte.
    data.chop(last >= 1 && last <= 8 ? last : 1);
    Output = data;
}

void TDES::ProcessStream(QIODevice& Input, QIODevice& Output, bool Encrypt)
{
    std::uint8_t* buffer = ctx->Buffer.data();
    if (Encrypt) {
        for (;;) {
            std::int64_t n = ReadFull(Input, buffer, kChunk);
            if (FCrcCaclFlage)
                FCrc32Value = CRC32(FCrc32Value, buffer, size_t(n));
            // A short read means the input has ended. An input of exactly 4096 bytes is read as
            // one full chunk and then an empty one; the empty chunk gets a block of 8 padding
            // bytes, giving 4104 bytes out.
            const bool last = n < kChunk;
            if (last) {
                const int pad = PadLength(n);
                std::memset(buffer + n, pad, size_t(pad));
                n += pad;
            }
            Process(buffer, n, true);
            WriteAll(Output, buffer, n);
            if (last)
                return;
        }
    }
    std::uint8_t* ahead = ctx->Ahead.data();
    std::int64_t n = ReadFull(Input, buffer, kChunk);
    while (n > 0) {
        // A whole chunk may be followed by more; the chunk after which nothing follows is the last.
        const std::int64_t next = n == kChunk ? ReadFull(Input, ahead, kChunk) : 0;
        // Full chunks are multiples of 8, so this rejects only a last chunk cut short, and it does
        // so before any decryption.
        if (n % 8 != 0)
            throw EInputError(QStringLiteral("DES: Input not valid"));
        Process(buffer, n, false);
        if (next == 0) {
            // The padding count is taken from the decrypted last chunk and must be 1 to 8. The
            // check sum then covers only the real plaintext, as it did before padding when
            // encrypting.
            const std::uint8_t pad = buffer[n - 1];
            if (pad == 0 || pad > 8)
                throw EInputError(QStringLiteral("DES: Input not valid"));
            n -= pad;
        }
        if (FCrcCaclFlage)
            FCrc32Value = CRC32(FCrc32Value, buffer, size_t(n));
        WriteAll(Output, buffer, n);
        std::swap(buffer, ahead);
        n = next;
    }
}

void TDES::EncStream(QIODevice& Input, QIODevice& Output)
{
    CheckReady();
    if (!FEncDecNoPosFlage) {
        // Without the flag both streams are rewound, so the operation covers the whole input and
        // writes the output from its start.
        Input.seek(0);
        Output.seek(0);
    }
    ProcessStream(Input, Output, true);
}

void TDES::DecStream(QIODevice& Input, QIODevice& Output)
{
    CheckReady();
    if (!FEncDecNoPosFlage) {
        Input.seek(0);
        Output.seek(0);
    }
    ProcessStream(Input, Output, false);
}

namespace {

// Runs Body over the opened input and a temporary output that replaces OutputFileName only
// when Body completes; the stream settings of the component do not apply to files.
template <typename F> void OverFiles(const QString& InputFileName, const QString& OutputFileName, F&& Body)
{
    QFile input(InputFileName);
    if (!input.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("DES: Input file not found"));
    // QSaveFile writes to a temporary file; if Body raises, commit is never called and the target
    // file is left as it was.
    QSaveFile output(OutputFileName);
    if (!output.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("DES: Could not open output file"));
    Body(input, output);
    if (!output.commit())
        throw EFileError(QStringLiteral("DES: Error writing output file"));
}

} // namespace

void TDES::EncFile(const QString& InputFileName, const QString& OutputFileName)
{
    ProcessFile(InputFileName, OutputFileName, true);
}

void TDES::DecFile(const QString& InputFileName, const QString& OutputFileName)
{
    ProcessFile(InputFileName, OutputFileName, false);
}

void TDES::ProcessFile(const QString& InputFileName, const QString& OutputFileName, bool Encrypt)
{
    CheckReady();
    // The CRC setting is switched off for the call and restored on both the normal and the error
    // path, so file operations leave Crc32Value unchanged.
    const bool crc = FCrcCaclFlage;
    FCrcCaclFlage = false;
    try {
        OverFiles(InputFileName, OutputFileName,
            [this, Encrypt](QIODevice& in, QIODevice& out) { ProcessStream(in, out, Encrypt); });
    } catch (...) {
        FCrcCaclFlage = crc;
        throw;
    }
    FCrcCaclFlage = crc;
}

void TDES::CBCMACBlock(TBlock& MAC)
{
    MAC.fill(0);
    if (FCipherMode != CBC)
        throw EKeyError(QStringLiteral("DES: Mode must be CBC for CBCMAC"));
    CheckReady();
    // DES_ncbc_encrypt writes the last ciphertext block back into the vector, which is why the
    // current vector serves as the CBC-MAC.
    std::memcpy(MAC.data(), ctx->IV, 8);
}

void TDES::CBCMACString(QByteArray& MAC)
{
    TBlock block;
    CBCMACBlock(block);
    MAC = QByteArray(reinterpret_cast<const char*>(block.data()), 8).toHex().toUpper();
}

void TDES::Burn()
{
    // The whole context is zeroed, including the schedule, the vector and both buffers. The flags
    // are then cleared explicitly, so later operations fail in CheckReady until key and vector are
    // loaded again.
    OPENSSL_cleanse(ctx.get(), sizeof(TContext));
    ctx->KeyInit = false;
    ctx->IVInit = false;
}

QByteArray TDES::EncodeText(const QByteArray& Bytes)
{
    QByteArray out;
    out.reserve((Bytes.size() * 4 + 2) / 3);
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.constData());
    const qsizetype n = Bytes.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        // The three bytes are read big-endian and cut into four 6-bit indexes, highest first; no
        // padding characters are written.
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kTextAlphabet[(v >> 18) & 63];
        out += kTextAlphabet[(v >> 12) & 63];
        out += kTextAlphabet[(v >> 6) & 63];
        out += kTextAlphabet[v & 63];
    }
    // A last single byte is written as 6 bits plus 2 bits shifted up; two bytes are written as 6,
    // 6 and 4 bits, the last group shifted up by 2.
    if (n - i == 1) {
        out += kTextAlphabet[p[i] >> 2];
        out += kTextAlphabet[(p[i] & 3) << 4];
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 8) | p[i + 1];
        out += kTextAlphabet[(v >> 10) & 63];
        out += kTextAlphabet[(v >> 4) & 63];
        out += kTextAlphabet[(v << 2) & 63];
    }
    return out;
}

QByteArray TDES::DecodeText(const QByteArray& Text)
{
    return DecodeSixBitText(
        Text, kTextValues, QStringLiteral("DES: Error converting from Base64 - invalid character"));
}

QByteArray DecodeSixBitText(
    const QByteArray& Text, const TSixBitValues& Values, const QString& InvalidMessage)
{
    // The buffer has room for every full group of four plus one partial group. Skipped characters
    // only shorten the output, which is cut to size at the end.
    QByteArray out(Text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char* to = out.data();
    const auto* at = reinterpret_cast<const unsigned char*>(Text.constData());
    const auto* const end = at + Text.size();
    std::uint32_t v = 0;
    int count = 0;
    while (at < end) {
        // Four characters of the alphabet in a row, the usual case, make three bytes at once.
        if (count == 0 && end - at >= 4) {
            const int a = Values[at[0]], b = Values[at[1]], c = Values[at[2]], d = Values[at[3]];
            // A character outside the alphabet has the value -1, whose sign bit makes the OR
            // negative, so one test checks all four.
            if ((a | b | c | d) >= 0) {
                const std::uint32_t w = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12)
                    | (std::uint32_t(c) << 6) | std::uint32_t(d);
                to[0] = char(w >> 16);
                to[1] = char(w >> 8);
                to[2] = char(w);
                to += 3;
                at += 4;
                continue;
            }
        }
        const int value = Values[*at++];
        if (value < 0) {
            if (InvalidMessage.isEmpty())
                continue;
            throw EConvertError(InvalidMessage);
        }
        v = (v << 6) | std::uint32_t(value);
        if (++count == 4) {
            to[0] = char(v >> 16);
            to[1] = char(v >> 8);
            to[2] = char(v);
            to += 3;
            v = 0;
            count = 0;
        }
    }
    // Two leftover characters hold 12 bits, which is one byte plus 4 spare bits; three hold 18
    // bits, two bytes plus 2. A single leftover character of 6 bits gives no byte.
    if (count == 2) {
        *to++ = char(v >> 4);
    } else if (count == 3) {
        *to++ = char(v >> 10);
        *to++ = char(v >> 2);
    }
    out.truncate(to - out.constData());
    return out;
}
