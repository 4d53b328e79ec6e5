/*
 * Checks the colour helpers against fixed tables: shading each channel with clamping, lightness
 * and saturation on a 0 to 240 scale, and six-digit hex text in both directions. Each table row
 * runs under SCOPED_TRACE, so a failed expectation names its case.
 */
#include "controls/qzGraphics.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

TEST(qzGraphics, ShadesStayWithinTheChannelRange)
{
    struct Case {
        const char* name;
        TColor colour;
        int n;
        TColor darker, lighter;
    };
    // Each channel moves by n and clamps to 0..255. For 0x10A0F0 and 0x20 the channels 0x10, 0xA0
    // and 0xF0 darken to 0x00, 0x80 and 0xD0. They lighten to 0x30, 0xC0 and 0x110, which clamps
    // to 0xFF.
    const Case cases[] = {
        { "light grey", 0xEFEFEF, 20, 0xDBDBDB, 0xFFFFFF },
        { "mixed channels", 0x10A0F0, 0x20, 0x0080D0, 0x30C0FF },
        { "n above every channel", 0x123456, 200, 0x000000, 0xDAFCFF },
        { "zero", 0x123456, 0, 0x123456, 0x123456 },
        // System colours are resolved first: button face is $F0F0F0.
        { "system colour", clBtnFace, 16, 0xE0E0E0, 0xFFFFFF },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzGraphics::DarkerColor(c.colour, static_cast<std::uint8_t>(c.n)), c.darker);
        EXPECT_EQ(TqzGraphics::LighterColor(c.colour, static_cast<std::uint8_t>(c.n)), c.lighter);
    }
}

TEST(qzGraphics, LightnessAndSaturationRoundHalvesToEven)
{
    struct Case {
        const char* name;
        TColor colour;
        int lightness, saturation;
    };
    // Lightness uses the sum of the largest and smallest channel, as in the red row. Grey gives
    // (256 * 240 + 255) / 510 = 120.97, so 121. For 0xFFC080 (red 0x80, blue 0xFF) the sum is 383,
    // which gives 180.74, so 181.
    const Case cases[] = {
        { "black", clBlack, 0, 0 },
        { "white", clWhite, 240, 0 },
        { "grey", 0x808080, 121, 0 },
        // (255 * 240 + 255) / 510 = 120.5 -> 120; saturation 240.5 -> 240.
        { "red", clRed, 120, 240 },
        // lightness 60.7 -> 61; saturation (128 * 240 + 64) / 128 = 240.5 -> 240.
        { "maroon", clMaroon, 61, 240 },
        { "light blue", 0xFFC080, 181, 240 },
        { "button face", clBtnFace, 226, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzGraphics::GetLightness(c.colour), c.lightness);
        EXPECT_EQ(TqzGraphics::GetSaturation(c.colour), c.saturation);
    }
}

TEST(qzGraphics, HexTextsAreRedFirst)
{
    // TColor keeps red in its low byte, so the text reverses the byte order: 0xABCDEF holds red
    // EF, green CD and blue AB.
    EXPECT_EQ(TqzGraphics::TColorToHex(0x0000FF), QStringLiteral("FF0000"));
    EXPECT_EQ(TqzGraphics::TColorToHex(0xABCDEF), QStringLiteral("EFCDAB"));
    // A system colour is resolved before it is formatted.
    EXPECT_EQ(TqzGraphics::TColorToHex(clWindow), QStringLiteral("FFFFFF"));
    EXPECT_EQ(TqzGraphics::HexToTColor(QStringLiteral("FF0000")), 0x0000FF);
    // Lower-case digits are accepted.
    EXPECT_EQ(TqzGraphics::HexToTColor(QStringLiteral("efcdab")), 0xABCDEF);
    // Empty, too short, non-hex, space-broken and signed texts each throw EConvertError instead of
    // returning a colour.
    for (const char* bad : { "", "FF00", "GG0000", "FF00 0", "-10000" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TqzGraphics::HexToTColor(QString::fromLatin1(bad)), EConvertError);
    }
}
