#include "controls/XPGraphUtil.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr TColor kBack = 0x123456;

// A bitmap filled with a colour no gradient of these tests produces.
struct Sheet {
    TBitmap Bmp;
    Sheet(int W, int H)
        : Bmp(W, H)
    {
        Bmp.Canvas().FillRectColor(Rect(0, 0, W, H), kBack);
    }
    TCanvas& C() { return Bmp.Canvas(); }
    TColor At(int X, int Y) { return Bmp.Canvas().Pixels(X, Y); }
    // The colour of every row (column 0) or column (row 0) inside [from, to).
    std::vector<TColor> Rows(int X, int From, int To)
    {
        std::vector<TColor> v;
        for (int y = From; y < To; ++y)
            v.push_back(At(X, y));
        return v;
    }
    std::vector<TColor> Columns(int Y, int From, int To)
    {
        std::vector<TColor> v;
        for (int x = From; x < To; ++x)
            v.push_back(At(x, Y));
        return v;
    }
};

// Start black, end RGB(70, 140, 210): MulDiv(i, span, 7) is exactly 10, 20, 30 times i.
constexpr TColor kStart = 0x000000;
constexpr TColor kEnd = RGB(70, 140, 210);
constexpr TColor Step(int I)
{
    return RGB(10 * I, 20 * I, 30 * I);
}

} // namespace

TEST(XPGraphUtil, BandsOfThePlainDirections)
{
    struct Case {
        const char* name;
        TFillDirection dir;
        TRect r;
        int colors;
        std::vector<TColor> expected; // rows (vertical) or columns (horizontal) of r
    };
    const Case cases[] = {
        // 17 rows in 8 bands of 2; the remainder row takes the end colour.
        { "top to bottom, 17 rows", fdTopToBottom, Rect(0, 0, 4, 17), 8,
            { Step(0), Step(0), Step(1), Step(1), Step(2), Step(2), Step(3), Step(3), Step(4), Step(4),
                Step(5), Step(5), Step(6), Step(6), Step(7), Step(7), kEnd } },
        // The base is the end colour at the top; the remainder is the start colour.
        { "bottom to top, 17 rows", fdBottomToTop, Rect(0, 0, 4, 17), 8,
            { Step(7), Step(7), Step(6), Step(6), Step(5), Step(5), Step(4), Step(4), Step(3), Step(3),
                Step(2), Step(2), Step(1), Step(1), Step(0), Step(0), kStart } },
        { "left to right, 9 columns", fdLeftToRight, Rect(0, 0, 9, 3), 8,
            { Step(0), Step(1), Step(2), Step(3), Step(4), Step(5), Step(6), Step(7), kEnd } },
        { "right to left, 9 columns", fdRightToLeft, Rect(0, 0, 9, 3), 8,
            { Step(7), Step(6), Step(5), Step(4), Step(3), Step(2), Step(1), Step(0), kStart } },
        // Lower than Colors: every row is a band, n = 3, steps of MulDiv(i, span, 2).
        { "three rows, eight colours", fdTopToBottom, Rect(0, 0, 2, 3), 8,
            { kStart, RGB(35, 70, 105), kEnd } },
        { "one row top to bottom", fdTopToBottom, Rect(0, 0, 5, 1), 8, { kEnd } },
        { "one row bottom to top", fdBottomToTop, Rect(0, 0, 5, 1), 8, { kStart } },
        { "no colours", fdTopToBottom, Rect(0, 0, 3, 4), 0, { kStart, kStart, kStart, kStart } },
        { "one colour", fdBottomToTop, Rect(0, 0, 3, 4), 1, { kStart, kStart, kStart, kStart } },
        // Odd height: the lower half is one row higher; both edges start, the middle ends.
        { "vertical from centre", fdVerticalFromCenter, Rect(0, 0, 3, 5), 8,
            { kStart, kEnd, kEnd, RGB(35, 70, 105), kStart } },
        { "horizontal from centre", fdHorizFromCenter, Rect(0, 0, 4, 2), 8, { kStart, kEnd, kEnd, kStart } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s(12, 20);
        GradientFill(s.C(), c.r, kStart, kEnd, c.dir, static_cast<std::uint8_t>(c.colors));
        const bool horizontal
            = c.dir == fdLeftToRight || c.dir == fdRightToLeft || c.dir == fdHorizFromCenter;
        if (horizontal) {
            EXPECT_EQ(s.Columns(c.r.Top, c.r.Left, c.r.Right), c.expected);
            EXPECT_EQ(s.Columns(c.r.Bottom - 1, c.r.Left, c.r.Right), c.expected);
        } else {
            EXPECT_EQ(s.Rows(c.r.Left, c.r.Top, c.r.Bottom), c.expected);
            EXPECT_EQ(s.Rows(c.r.Right - 1, c.r.Top, c.r.Bottom), c.expected);
        }
        // Nothing outside the rectangle.
        EXPECT_EQ(s.At(c.r.Right, c.r.Top), kBack);
        EXPECT_EQ(s.At(c.r.Left, c.r.Bottom), kBack);
    }
}

TEST(XPGraphUtil, EmptyRectanglesDrawNothing)
{
    for (TFillDirection d : { fdTopToBottom, fdHorizFromCenter, fdXP }) {
        Sheet s(10, 10);
        GradientFill(s.C(), Rect(5, 5, 5, 9), kStart, kEnd, d, 8);
        GradientFill(s.C(), Rect(2, 6, 8, 3), kStart, kEnd, d, 8);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(s.At(x, y), kBack) << d << " " << x << "," << y;
    }
}

TEST(XPGraphUtil, SystemColoursAreResolvedBeforeTheArithmetic)
{
    Sheet s(4, 3);
    GradientFill(s.C(), Rect(0, 0, 4, 3), clBtnFace, clWindow, fdTopToBottom, 8);
    const TColor face = ColorToRGB(clBtnFace);
    const TColor window = ColorToRGB(clWindow);
    EXPECT_EQ(s.At(0, 0), face);
    EXPECT_EQ(s.At(0, 2), window);
}

TEST(XPGraphUtil, XPFaceFrameEdgesAndCorner)
{
    // 30 by 20 from white to a blue: every pixel of the documented steps, read back.
    constexpr TColor start = 0xFFFFFF;
    constexpr TColor end = RGB(0, 0, 200);
    Sheet s(40, 30);
    const TRect r = Rect(5, 5, 35, 25);
    GradientFill(s.C(), r, start, end, fdXP, 4);
    // The face (rows 11..18 below the top edge) runs from the end colour to the start colour in 4
    // bands of 2 rows: MulDiv(i, 255 - c, 3) per channel.
    const std::vector<TColor> face = { end, end, RGB(85, 85, 218), RGB(85, 85, 218), RGB(170, 170, 237),
        RGB(170, 170, 237), start, start };
    EXPECT_EQ(s.Rows(20, 11, 19), face);
    // Bottom edge rows 19..24: start to end in 4 bands of 1 row, the 2 remainder rows end.
    const std::vector<TColor> bottom = { start, RGB(170, 170, 237), RGB(85, 85, 218), end, end, end };
    EXPECT_EQ(s.Rows(20, 19, 25), bottom);
    // The top line is the start colour, the top edge (rows 6..10) runs to the end colour in 5 bands
    // (MulDiv rounds the half of -127.5 away from zero).
    EXPECT_EQ(s.At(20, 5), start);
    const std::vector<TColor> top = { start, RGB(191, 191, 241), RGB(127, 127, 227), RGB(64, 64, 214), end };
    EXPECT_EQ(s.Rows(20, 6, 11), top);
    // The left line is the start colour from the edge width down; the blend to its right joins
    // the left line and the face in 5 columns.
    for (int y = 11; y < 25; ++y)
        ASSERT_EQ(s.At(5, y), start) << y;
    const TColor faceRow = s.At(12, 13);
    EXPECT_EQ(s.At(6, 13), start);
    const TColor mid = RGB(MulDiv(2, GetRValue(faceRow) - 255, 4) + 255,
        MulDiv(2, GetGValue(faceRow) - 255, 4) + 255, MulDiv(2, GetBValue(faceRow) - 255, 4) + 255);
    EXPECT_EQ(s.At(8, 13), mid);
    // Corner: column i takes the colour of (L+i, T+E+1) from T+E up to T+i, then the row T+i
    // runs right up to L+E.
    for (int i = 0; i < XPEdgeWidth; ++i) {
        const TColor c = s.At(5 + i, 12);
        EXPECT_EQ(s.At(5 + i, 5 + i), c) << i;
        EXPECT_EQ(s.At(5 + i, 10), c) << i;
        EXPECT_EQ(s.At(10, 5 + i), c) << i;
    }
    // Nothing outside.
    EXPECT_EQ(s.At(4, 10), kBack);
    EXPECT_EQ(s.At(35, 10), kBack);
    EXPECT_EQ(s.At(20, 25), kBack);
}

TEST(XPGraphUtil, ShadeColorClampsEachChannel)
{
    struct Case {
        const char* name;
        TColor colour;
        int n;
        TColor expected;
    };
    const Case cases[] = {
        { "white lightened stays white", 0xFFFFFF, -30, 0xFFFFFF },
        { "black darkened stays black", 0x000000, 30, 0x000000 },
        { "darkened by 15", 0xE6E6E6, 15, 0xD7D7D7 },
        { "mixed channels", RGB(10, 100, 250), 20, RGB(0, 80, 230) },
        { "lightened", RGB(10, 100, 250), -10, RGB(20, 110, 255) },
        { "system colour", clBtnFace, 0, ColorToRGB(clBtnFace) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShadeColor(c.colour, c.n), c.expected);
    }
}

TEST(XPGraphUtil, GrayscaleAveragesTheThreeChannels)
{
    TBitmap b(3, 1);
    b.Canvas().SetPixels(0, 0, RGB(10, 20, 30));
    b.Canvas().SetPixels(1, 0, RGB(255, 0, 1));
    b.Canvas().SetPixels(2, 0, RGB(255, 255, 255));
    GrayscaleBitmap(b);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(b.Canvas().Pixels(0, 0), RGB(20, 20, 20));
    EXPECT_EQ(b.Canvas().Pixels(1, 0), RGB(85, 85, 85));
    EXPECT_EQ(b.Canvas().Pixels(2, 0), RGB(255, 255, 255));
}

TEST(XPGraphUtil, TilesRepeatAndAreCutAtTheRectangle)
{
    TBitmap tile(3, 2);
    tile.Canvas().FillRectColor(Rect(0, 0, 3, 2), clRed);
    tile.Canvas().SetPixels(0, 0, clBlue);
    Sheet s(20, 20);
    TileBitmap(s.C(), Rect(2, 3, 10, 8), tile);
    struct Case {
        int x, y;
        TColor expected;
    };
    const Case cases[] = {
        { 2, 3, clBlue },
        { 5, 3, clBlue },
        { 8, 3, clBlue },
        { 2, 5, clBlue },
        { 8, 7, clBlue },
        { 3, 3, clRed },
        { 9, 7, clRed },
        // Cut at the right and bottom edge, nothing before the left and top edge.
        { 10, 3, kBack },
        { 2, 8, kBack },
        { 1, 3, kBack },
        { 2, 2, kBack },
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.At(c.x, c.y), c.expected) << c.x << "," << c.y;
    // The canvas's clipping is back afterwards.
    s.C().FillRectColor(Rect(0, 0, 20, 20), clLime);
    EXPECT_EQ(s.At(19, 19), clLime);

    Sheet e(5, 5);
    TBitmap empty;
    TileBitmap(e.C(), Rect(0, 0, 5, 5), empty);
    EXPECT_EQ(e.At(0, 0), kBack);
}

TEST(XPGraphUtil, TransparentDrawingLeavesTheKeyColourOut)
{
    // 2 by 2: the key colour at the top left and bottom right.
    TBitmap b(2, 2);
    b.Canvas().SetPixels(0, 0, clLime);
    b.Canvas().SetPixels(1, 0, clRed);
    b.Canvas().SetPixels(0, 1, clBlue);
    b.Canvas().SetPixels(1, 1, clLime);

    struct Case {
        const char* name;
        TColor key;
        std::vector<TColor> expected; // (3,4) (4,4) (3,5) (4,5)
    };
    const Case cases[] = {
        { "no transparent colour", clNone, { clLime, clRed, clBlue, clLime } },
        { "top-left colour", clLime, { kBack, clRed, clBlue, kBack } },
        { "a colour not in the picture", clYellow, { clLime, clRed, clBlue, clLime } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s(8, 8);
        DrawTransparentBitmap(s.C(), 3, 4, b, c.key);
        EXPECT_EQ((std::vector<TColor> { s.At(3, 4), s.At(4, 4), s.At(3, 5), s.At(4, 5) }), c.expected);
        EXPECT_EQ(s.At(5, 4), kBack);
        EXPECT_EQ(s.At(3, 6), kBack);
    }

    // Stretched: the source's right column (red over lime) doubled into 4 by 4.
    Sheet s(8, 8);
    DrawTransparentBitmap(s.C(), 0, 0, 4, 4, Rect(1, 0, 2, 2), b, clLime);
    EXPECT_EQ(s.At(0, 0), clRed);
    EXPECT_EQ(s.At(3, 1), clRed);
    EXPECT_EQ(s.At(0, 2), kBack);
    EXPECT_EQ(s.At(3, 3), kBack);
    EXPECT_EQ(s.At(4, 0), kBack);
    // Source rectangle at its own size; a source of no size takes the whole bitmap.
    Sheet t(8, 8);
    DrawTransparentBitmap(t.C(), 2, 2, Rect(0, 1, 2, 2), b, clNone);
    EXPECT_EQ(t.At(2, 2), clBlue);
    EXPECT_EQ(t.At(3, 2), clLime);
    EXPECT_EQ(t.At(2, 3), kBack);
    Sheet u(8, 8);
    DrawTransparentBitmap(u.C(), b, clNone, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(u.At(1, 0), clRed);
    EXPECT_EQ(u.At(1, 1), clLime);
}

TEST(XPGraphUtil, MonochromeBitmapsUseWhiteAsTheirMask)
{
    TBitmap b(2, 1);
    b.Canvas().SetPixels(0, 0, clWhite);
    b.Canvas().SetPixels(1, 0, clBlack);
    b.SetMonochrome(true);
    Sheet s(4, 4);
    DrawTransparentBitmap(s.C(), 0, 0, b, clRed);
    EXPECT_EQ(s.At(0, 0), kBack);
    EXPECT_EQ(s.At(1, 0), clBlack);
}

TEST(XPGraphUtil, SmallHelpers)
{
    EXPECT_EQ(Max(3, -4), 3);
    EXPECT_EQ(Min(3, -4), -4);
    EXPECT_EQ(RectWidth(Rect(2, 3, 10, 20)), 8);
    EXPECT_EQ(RectHeight(Rect(2, 3, 10, 20)), 17);
}
