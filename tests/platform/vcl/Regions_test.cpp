/*
 * Tests regions: combining rectangles in each mode, rounded and reversed-corner shapes, clipping a
 * canvas to a region for every kind of drawing, and shaping a control's widget with a window
 * region. The Clipped fixture gives a 20 by 20 bitmap filled with kRegionBack and clipped to two 4
 * by 4 squares, so any pixel outside them that changes colour is a drawing that escaped the clip.
 * Each drawing case paints red over the whole bitmap and then checks every pixel outside the
 * squares plus that some red landed inside. The pixels are read straight from the bitmap's image,
 * while the canvas's Pixels is checked against the clip separately.
 */
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A background colour distinct from clRed and clLime, the colours the drawings use, so an
// untouched pixel reads back as exactly this value.
constexpr TColor kRegionBack = 0x123456;

// A 20 by 20 bitmap clipped to two squares: (2,2)-(6,6) and (10,10)-(14,14).
struct Clipped {
    TBitmap Bmp { 20, 20 };
    Clipped()
    {
        Bmp.Canvas().FillRectColor(Rect(0, 0, 20, 20), kRegionBack);
        TRegion r;
        // Two disjoint squares joined with RGN_OR; right and bottom edges are excluded, so the
        // squares cover x and y 2 to 5 and 10 to 13.
        CombineRgn(r, CreateRectRgn(2, 2, 6, 6), CreateRectRgn(10, 10, 14, 14), RGN_OR);
        Bmp.Canvas().SetClipRegion(r);
    }
    TCanvas& C() { return Bmp.Canvas(); }
    // Reads the pixel from the bitmap's image and converts it to a TColor for comparison with
    // clRed or kRegionBack.
    TColor At(int X, int Y) { return QRgbToColor(Bmp.Image().pixel(X, Y)); }
};

} // namespace

TEST(Regions, CombineModes)
{
    // a spans x 0 to 9 and b spans x 5 to 14, both y 0 to 9, overlapping in x 5 to 9.
    const TRegion a = CreateRectRgn(0, 0, 10, 10);
    const TRegion b = CreateRectRgn(5, 0, 15, 10);
    struct Case {
        const char* name;
        int mode;
        int kind;
        std::vector<std::pair<int, int>> in, out;
    };
    // For each mode: the kind CombineRgn must return, points that must be inside and points that
    // must be outside. Only XOR is complex, because it leaves two separate strips, x 0 to 4 and x
    // 10 to 14.
    const Case cases[] = {
        { "and", RGN_AND, SIMPLEREGION, { { 5, 5 }, { 9, 9 } }, { { 4, 5 }, { 10, 5 } } },
        { "or", RGN_OR, SIMPLEREGION, { { 0, 0 }, { 14, 9 } }, { { 15, 0 }, { 0, 10 } } },
        { "xor", RGN_XOR, COMPLEXREGION, { { 4, 0 }, { 10, 0 } }, { { 5, 0 }, { 9, 9 } } },
        { "diff", RGN_DIFF, SIMPLEREGION, { { 0, 0 }, { 4, 9 } }, { { 5, 0 }, { 12, 3 } } },
        { "copy", RGN_COPY, SIMPLEREGION, { { 9, 9 } }, { { 10, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRegion r;
        EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind);
        for (auto [x, y] : c.in)
            EXPECT_TRUE(PtInRegion(r, x, y)) << x << "," << y;
        for (auto [x, y] : c.out)
            EXPECT_FALSE(PtInRegion(r, x, y)) << x << "," << y;
    }
    TRegion none;
    // Disjoint rectangles intersect to nothing: the result is NULLREGION and the region is empty.
    EXPECT_EQ(CombineRgn(none, CreateRectRgn(0, 0, 2, 2), CreateRectRgn(5, 5, 6, 6), RGN_AND), NULLREGION);
    EXPECT_TRUE(none.IsEmpty());
    // Corners given in reverse order are normalised: (8,9)-(2,3) gives bounds (2,3)-(8,9).
    EXPECT_EQ(CreateRectRgn(8, 9, 2, 3).Bounds(), Rect(2, 3, 8, 9));
}

TEST(Regions, RoundedRegionLeavesTheCornersOut)
{
    // A 30 by 20 rectangle at (10,10) with 10 by 10 corner ellipses: the corner pixels fall
    // outside, while the middle of each edge stays inside.
    const TRegion r = CreateRoundRectRgn(10, 10, 40, 30, 10, 10);
    EXPECT_EQ(r.Bounds(), Rect(10, 10, 40, 30));
    EXPECT_FALSE(r.Contains(10, 10));
    EXPECT_FALSE(r.Contains(39, 29));
    EXPECT_TRUE(r.Contains(25, 10));
    EXPECT_TRUE(r.Contains(10, 20));
    // (39,20) is the last column on the right, inside because the right edge 40 is exclusive.
    EXPECT_TRUE(r.Contains(39, 20));
    TRegion moved = r;
    // Offset shifts the region by (-10,-10), and the bounds move with it.
    moved.Offset(-10, -10);
    EXPECT_EQ(moved.Bounds(), Rect(0, 0, 30, 20));
}

TEST(Regions, EveryDrawingStaysInsideTheClipRegion)
{
    struct Case {
        const char* name;
        std::function<void(TCanvas&)> draw;
    };
    // A red bitmap that the picture case draws through the clip.
    TBitmap pic(20, 20);
    pic.Canvas().FillRectColor(Rect(0, 0, 20, 20), clRed);
    const Case cases[] = {
        { "fill colour", [](TCanvas& c) { c.FillRectColor(Rect(0, 0, 20, 20), clRed); } },
        { "brush",
            [](TCanvas& c) {
                c.Brush().SetColor(clRed);
                c.FillRect(Rect(0, 0, 20, 20));
            } },
        { "thick lines",
            [](TCanvas& c) {
                c.Pen().SetColor(clRed);
                c.Pen().SetWidth(3);
                // 3-pixel lines every two rows, each sloping down by one pixel, cover the whole
                // bitmap.
                for (int y = 0; y < 20; y += 2) {
                    c.MoveTo(0, y);
                    c.LineTo(20, y + 1);
                }
            } },
        { "horizontal lines",
            [](TCanvas& c) {
                c.Pen().SetColor(clRed);
                for (int y = 0; y < 20; ++y) {
                    c.MoveTo(0, y);
                    c.LineTo(20, y);
                }
            } },
        { "round rectangle",
            [](TCanvas& c) {
                c.Pen().SetColor(clRed);
                c.Brush().SetColor(clRed);
                c.RoundRect(0, 0, 20, 20, 3, 3);
            } },
        { "picture", [&](TCanvas& c) { c.Draw(0, 0, pic); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clipped bitmap for each case, so one drawing cannot leave marks that a later
        // case would see.
        Clipped k;
        c.draw(k.C());
        int inside = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // The same squares as in Clipped, with exclusive right and bottom edges.
                const bool in
                    = (x >= 2 && x < 6 && y >= 2 && y < 6) || (x >= 10 && x < 14 && y >= 10 && y < 14);
                // ASSERT ends the case at the first escaped pixel instead of reporting up to 368
                // of them (400 pixels minus 32 inside).
                if (!in)
                    ASSERT_EQ(k.At(x, y), kRegionBack) << x << "," << y;
                else
                    inside += k.At(x, y) == clRed;
            }
        // Something must have reached the inside, so a drawing that was clipped away entirely also
        // fails.
        EXPECT_GT(inside, 0);
    }
    // Text and the pixel reader follow it too; resetting the clip drops it.
    Clipped t;
    t.C().Font().SetColor(clRed);
    t.C().Brush().SetStyle(bsClear);
    // Text drawn from the top-left corner crosses the gap between the squares; (8,4) lies there
    // and must stay untouched.
    t.C().TextOut(0, 0, QStringLiteral("WWWWWW"));
    EXPECT_EQ(t.At(8, 4), kRegionBack);
    // Pixels answers -1 for (8,8), which is outside the clip region, and the real colour for
    // (3,3), which is inside.
    EXPECT_EQ(t.C().Pixels(8, 8), -1);
    EXPECT_EQ(t.C().Pixels(3, 3), t.At(3, 3));
    t.C().ResetClip();
    EXPECT_FALSE(t.C().HasClipRegion());
    // After ResetClip a fill reaches (8,8), which lay outside the squares before.
    t.C().FillRectColor(Rect(0, 0, 20, 20), clLime);
    EXPECT_EQ(t.At(8, 8), clLime);
}

TEST(Regions, WindowRegionShapesTheControl)
{
    TControl c(nullptr);
    c.SetBounds(0, 0, 40, 20);
    // A rounded region over the whole 40 by 20 control with 8 by 8 corners: corner (0,0) is left
    // out of the widget's mask and the centre (20,10) is in it.
    c.SetWindowRgn(CreateRoundRectRgn(0, 0, 40, 20, 8, 8));
    EXPECT_TRUE(c.HasWindowRgn());
    EXPECT_FALSE(c.Widget()->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(c.Widget()->mask().contains(QPoint(20, 10)));
    c.ClearWindowRgn();
    // After ClearWindowRgn the widget's mask is empty, leaving the widget unshaped.
    EXPECT_TRUE(c.Widget()->mask().isEmpty());
    c.SetWindowRgn(TRegion());
    EXPECT_FALSE(c.Widget()->mask().contains(QPoint(20, 10)));
}
