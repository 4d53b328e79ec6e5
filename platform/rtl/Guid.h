#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A GUID laid out as the system stores it: D1 to D3 little-endian in the 16 bytes.
struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::uint8_t D4[8] = {};

    bool operator==(const TGUID& Other) const = default;
    bool IsEmpty() const { return *this == TGUID {}; }
};

// A new random (version 4) GUID from the kernel's random source; raises EOSError when it fails.
TGUID CreateGUID();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
QString GUIDToString(const TGUID& Guid);
// Reads the braced form; raises EConvertError for anything else.
TGUID StringToGUID(const QString& Text);

QByteArray GUIDToBytes(const TGUID& Guid);
// Raises EConvertError unless Bytes holds exactly 16 bytes.
TGUID BytesToGUID(const QByteArray& Bytes);
