#include "controls/qzGraphics.h"

#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

TColor Shift(TColor AColor, int Delta)
{
    const TColor c = ColorToRGB(AColor);
    auto ch = [Delta](int v) { return std::clamp(v + Delta, 0, 255); };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

int HexDigit(QChar C)
{
    const ushort u = C.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

int ReadHexPair(const QString& Text, int Index)
{
    const QString part = Text.mid(Index, 2);
    if (part.size() == 2) {
        const int hi = HexDigit(part[0]);
        const int lo = HexDigit(part[1]);
        if (hi >= 0 && lo >= 0)
            return hi * 16 + lo;
    }
    throw EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(part));
}

} // namespace

TColor TqzGraphics::DarkerColor(TColor AColor, std::uint8_t n)
{
    return Shift(AColor, -n);
}

TColor TqzGraphics::LighterColor(TColor AColor, std::uint8_t n)
{
    return Shift(AColor, n);
}

std::uint8_t TqzGraphics::GetLightness(TColor AColor)
{
    const TColor c = ColorToRGB(AColor);
    const int mx = std::max({ GetRValue(c), GetGValue(c), GetBValue(c) });
    const int mn = std::min({ GetRValue(c), GetGValue(c), GetBValue(c) });
    return static_cast<std::uint8_t>(RoundHalfEven(((mx + mn) * 240.0 + 255.0) / 510.0));
}

std::uint8_t TqzGraphics::GetSaturation(TColor AColor)
{
    const TColor c = ColorToRGB(AColor);
    const double mx = std::max({ GetRValue(c), GetGValue(c), GetBValue(c) });
    const double mn = std::min({ GetRValue(c), GetGValue(c), GetBValue(c) });
    if (mx == mn)
        return 0;
    const double l = ((mx + mn) * 240.0 + 255.0) / 510.0;
    double s;
    if (l <= 120.0)
        s = ((mx - mn) * 240.0 + (mx + mn) / 2.0) / (mx + mn);
    else
        s = ((mx - mn) * 240.0 + (510.0 - mx - mn) / 2.0) / (510.0 - mx - mn);
    return static_cast<std::uint8_t>(RoundHalfEven(s));
}

QString TqzGraphics::TColorToHex(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    return QStringLiteral("%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

TColor TqzGraphics::HexToTColor(const QString& sColor)
{
    const int r = ReadHexPair(sColor, 0);
    const int g = ReadHexPair(sColor, 2);
    const int b = ReadHexPair(sColor, 4);
    return RGB(r, g, b);
}
