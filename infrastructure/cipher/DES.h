#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Classes.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class QIODevice;

// One DES block.
using TBlock = std::array<std::uint8_t, 8>;

enum TCipherMode : int { CBC, ECB, CFB, OFB };
enum TStringMode : int { smEncode, smNormal };

QZ_DECLARE_EXCEPTION(EKeyError, Exception)
QZ_DECLARE_EXCEPTION(EFileError, Exception)
QZ_DECLARE_EXCEPTION(EInputError, Exception)

// The value of each character in a text of 6 bits a character, -1 for one outside the alphabet.
using TSixBitValues = std::array<std::int8_t, 256>;

constexpr TSixBitValues SixBitValues(const char* Alphabet)
{
    TSixBitValues values {};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(Alphabet[i])] = std::int8_t(i);
    return values;
}

// Reads a text of 6 bits a character: 4 characters make 3 bytes, a last 2 or 3 make 1 or 2. A character
// outside the alphabet raises EConvertError with InvalidMessage, or is skipped when that is empty.
QByteArray DecodeSixBitText(
    const QByteArray& Text, const TSixBitValues& Values, const QString& InvalidMessage);

// DES (FIPS 46) in the modes CBC, ECB, CFB and OFB of FIPS 81 with 64-bit feedback, over blocks,
// strings, files and streams. Strings, files and streams are padded with n bytes of the value n
// (1 to 8). The feedback register continues from one operation to the next until a vector is
// loaded again. Strings are given out raw (smNormal) or in a text form of 11 characters per 8
// bytes (smEncode).
class TDES : public TComponent {
    QZ_CLASS(TDES, TComponent)
public:
    explicit TDES(TComponent* AOwner = nullptr);
    ~TDES() override;

    // Character i of Key goes to position i mod 8 of the key block (a later one replaces an earlier
    // one); an empty key is the all-zero key.
    void InitialiseString(const QByteArray& Key);
    void InitialiseByte(const QByteArray& Key, std::int32_t Keylength);
    // Character i is XORed into position i mod 8 of the zeroed vector.
    void LoadIVString(const QByteArray& IVString);
    void LoadIVByte(const QByteArray& IVByte, std::int32_t IVLength);

    void EncBlock(const TBlock& Input, TBlock& Output);
    void DecBlock(const TBlock& Input, TBlock& Output);

    void EncString(const QByteArray& Input, QByteArray& Output);
    // Raises EInputError for fewer than 8 bytes or a count that is no multiple of 8.
    void DecString(const QByteArray& Input, QByteArray& Output);

    // The output is replaced only when the whole file was processed.
    void EncFile(const QString& InputFileName, const QString& OutputFileName);
    void DecFile(const QString& InputFileName, const QString& OutputFileName);

    void EncStream(QIODevice& Input, QIODevice& Output);
    void DecStream(QIODevice& Input, QIODevice& Output);

    // The CBC chaining value (after an encryption, its last ciphertext block); CBC mode only.
    void CBCMACBlock(TBlock& MAC);
    // The same as 16 upper-case hexadecimal digits.
    void CBCMACString(QByteArray& MAC);

    // Zeroes the whole cipher state; key and vector must be loaded again.
    void Burn();
    static QString GetVersion() { return QStringLiteral("DES 1.15"); }

    TCipherMode CipherMode() const { return FCipherMode; }
    void SetCipherMode(TCipherMode Value) { FCipherMode = Value; }
    TStringMode StringMode() const { return FStringMode; }
    void SetStringMode(TStringMode Value) { FStringMode = Value; }
    // Keep the CRC-32 of stream plaintext in Crc32Value (never reset by the stream operations).
    bool CrcCaclFlage() const { return FCrcCaclFlage; }
    void SetCrcCaclFlage(bool Value) { FCrcCaclFlage = Value; }
    std::uint32_t Crc32Value() const { return FCrc32Value; }
    void SetCrc32Value(std::uint32_t Value) { FCrc32Value = Value; }
    // Streams are processed from their current positions instead of from position 0.
    bool EncDecNoPosFlage() const { return FEncDecNoPosFlage; }
    void SetEncDecNoPosFlage(bool Value) { FEncDecNoPosFlage = Value; }

    bool KeyInit() const;
    bool IVInit() const;

    // The text form: 3 bytes as 4 characters of "+-0-9A-Za-z", a last group of 1 or 2 bytes as 2 or
    // 3 characters; reading raises EConvertError for a character outside the alphabet.
    static QByteArray EncodeText(const QByteArray& Bytes);
    static QByteArray DecodeText(const QByteArray& Text);

private:
    struct TContext;

    void CheckReady() const;
    // Processes Length bytes (a multiple of 8) in place in the current mode.
    void Process(std::uint8_t* Data, std::int64_t Length, bool Encrypt);
    void ProcessStream(QIODevice& Input, QIODevice& Output, bool Encrypt);
    // A whole file into another, without the check sum of streams.
    void ProcessFile(const QString& InputFileName, const QString& OutputFileName, bool Encrypt);

    std::unique_ptr<TContext> ctx;
    TCipherMode FCipherMode = CBC;
    TStringMode FStringMode = smEncode;
    bool FCrcCaclFlage = false;
    std::uint32_t FCrc32Value = 0;
    bool FEncDecNoPosFlage = false;
};
