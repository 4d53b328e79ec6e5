/*
 * Creates random GUIDs and converts a TGUID to and from a 16-byte little-endian array and braced
 * upper-case hex text. CreateGUID fills 16 bytes from the kernel, stamps the version and variant
 * bits, then decodes them with BytesToGUID, so its byte layout matches GUIDToBytes. Text parsing
 * checks the exact shape before reading the hex fields. Failures raise EOSError for the random
 * source and EConvertError for bad bytes or text.
 */
#include "platform/rtl/Guid.h"

#include "platform/rtl/SysUtils.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace {

void FillRandom(unsigned char* buffer, std::size_t size)
{
    std::size_t done = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so it loops until
    // the buffer is full; EINTR is retried and any other error raises.
    while (done < size) {
        const ssize_t n = getrandom(buffer + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EOSError(
                QStringLiteral("No random source: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void InvalidGuid(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
}

} // namespace

TGUID CreateGUID()
{
    unsigned char bytes[16];
    FillRandom(bytes, sizeof bytes);
    // Byte 7 is the high byte of D3 in this layout, so the third text group always starts with 4.
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40); // version 4, high byte of D3
    // Byte 8 is D4[0]; its top bits 10 make the fourth group start with 8, 9, A or B.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return BytesToGUID(QByteArray(reinterpret_cast<const char*>(bytes), 16));
}

QByteArray GUIDToBytes(const TGUID& Guid)
{
    QByteArray b(16, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((Guid.D1 >> (8 * i)) & 0xFF);
    b[4] = char(Guid.D2 & 0xFF);
    b[5] = char(Guid.D2 >> 8);
    b[6] = char(Guid.D3 & 0xFF);
    b[7] = char(Guid.D3 >> 8);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = char(Guid.D4[i]);
    return b;
}

TGUID BytesToGUID(const QByteArray& Bytes)
{
    if (Bytes.size() != 16)
        throw EConvertError(QStringLiteral("A GUID needs 16 bytes, not %1").arg(Bytes.size()));
    const auto u = [&](int i) { return std::uint32_t(static_cast<unsigned char>(Bytes[i])); };
    TGUID g;
    // For example, bytes 01 02 03 04 give D1 = 0x04030201.
    g.D1 = u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
    g.D2 = std::uint16_t(u(4) | (u(5) << 8));
    g.D3 = std::uint16_t(u(6) | (u(7) << 8));
    for (int i = 0; i < 8; ++i)
        g.D4[i] = std::uint8_t(u(8 + i));
    return g;
}

QString GUIDToString(const TGUID& Guid)
{
    const auto hex = [](std::uint64_t v, int width) {
        // Zero-pads to the field width in hex, so D2 = 0xAB prints as "00AB".
        return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')).toUpper();
    };
    QString s = QStringLiteral("{") + hex(Guid.D1, 8) + "-" + hex(Guid.D2, 4) + "-" + hex(Guid.D3, 4) + "-";
    for (int i = 0; i < 8; ++i) {
        // The dash after the first two D4 bytes gives the 4-12 split of the last two groups.
        if (i == 2)
            s += "-";
        s += hex(Guid.D4[i], 2);
    }
    return s + "}";
}

TGUID StringToGUID(const QString& Text)
{
    // {8-4-4-4-12}
    if (Text.size() != 38 || Text[0] != '{' || Text[37] != '}' || Text[9] != '-' || Text[14] != '-'
        || Text[19] != '-' || Text[24] != '-')
        InvalidGuid(Text);
    QByteArray bytes;
    const auto field = [&](int from, int len) {
        bool ok = false;
        const QString part = Text.mid(from, len);
        for (QChar c : part)
            if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 127)
                InvalidGuid(Text);
        const std::uint64_t v = part.toULongLong(&ok, 16);
        if (!ok)
            InvalidGuid(Text);
        return v;
    };
    TGUID g;
    // The text shows D1 as a number, so "{00000001-...}" gives D1 = 1, which GUIDToBytes stores as
    // 01 00 00 00.
    g.D1 = std::uint32_t(field(1, 8));
    g.D2 = std::uint16_t(field(10, 4));
    g.D3 = std::uint16_t(field(15, 4));
    g.D4[0] = std::uint8_t(field(20, 2));
    g.D4[1] = std::uint8_t(field(22, 2));
    for (int i = 0; i < 6; ++i)
        g.D4[2 + i] = std::uint8_t(field(25 + 2 * i, 2));
    return g;
}
