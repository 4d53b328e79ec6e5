#pragma once

#include "platform/vcl/Graphics.h"

#include <QString>
#include <cstdint>

// Graphics helpers: colour shades, lightness and saturation, hexadecimal colour texts.
class TqzGraphics final {
public:
    TqzGraphics() = delete;

    // The resolved colour with N taken from (or added to) each channel, kept within 0..255.
    static TColor DarkerColor(TColor AColor, std::uint8_t n);
    static TColor LighterColor(TColor AColor, std::uint8_t n);
    // Lightness and saturation on the 0..240 scale.
    static std::uint8_t GetLightness(TColor AColor);
    static std::uint8_t GetSaturation(TColor AColor);
    // "RRGGBB", red first, upper-case.
    static QString TColorToHex(TColor Color);
    // The reverse; raises EConvertError when the first six characters are not hexadecimal digits.
    static TColor HexToTColor(const QString& sColor);
};
