/*
 * Checks the canvas, bitmap, font and rectangle helpers against the pixel rules the platform
 * keeps: colours stored red in the low byte, half-open rectangles, lines without their end pixel,
 * and no antialiasing. Most tests paint on a Board, a 20 x 20 bitmap filled with white, and read
 * pixels back through the canvas, so any pixel that is not white counts as painted. Each test
 * builds its own boards and bitmaps, so no drawing state is shared between tests.
 */
#include "platform/vcl/Graphics.h"

#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>

namespace {

// Background of every Board. Painted and the kBack checks treat any other colour as drawn, so no
// test colour may be white.
constexpr TColor kBack = clWhite;

// A white 20 x 20 bitmap.
struct Board {
    // Bmp must be declared before C: members are initialised in declaration order, and C binds to
    // Bmp's canvas.
    TBitmap Bmp { 20, 20 };
    TCanvas& C = Bmp.Canvas();
    Board()
    {
        // Filling with the brush sets every pixel to kBack, so the checks do not depend on what
        // the bitmap holds when it is created.
        C.Brush().SetColor(kBack);
        C.FillRect(Rect(0, 0, 20, 20));
    }
    // Pixels that are not the background, as a set of (x, y).
    std::set<std::pair<int, int>> Painted() const
    {
        // Scans all 400 pixels. Because the result is a set, test cases can list the expected
        // pixels in any order.
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (Bmp.Canvas().Pixels(x, y) != kBack)
                    s.insert({ x, y });
        return s;
    }
    // Counts exact matches only, so a blended pixel would count towards no colour. Each comparison
    // adds 0 or 1.
    int CountColour(TColor c) const
    {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                n += Bmp.Canvas().Pixels(x, y) == c;
        return n;
    }
};

} // namespace

TEST(Graphics, ColoursAreBGRAndSystemColoursResolveBeforeUse)
{
    // RGB puts red in the low byte: 0x12, 0x34, 0x56 pack to 0x563412, and the Get*Value helpers
    // take the bytes back out.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(GetRValue(0x563412), 0x12);
    EXPECT_EQ(GetGValue(0x563412), 0x34);
    EXPECT_EQ(GetBValue(0x563412), 0x56);
    // System colours are negative codes that must go through ColorToRGB before they become pixels.
    // Plain colours and clNone pass through unchanged.
    EXPECT_LT(clBtnFace, 0);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    EXPECT_EQ(ColorToRGB(clNone), clNone);

    // Painting with a system colour stores its resolved RGB value, not the negative code.
    Board b;
    b.C.Brush().SetColor(clHighlight);
    b.C.FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(b.C.Pixels(0, 0), ColorToRGB(clHighlight));
    // Red lands in the red channel of the image.
    b.C.SetPixels(1, 1, clRed);
    // Reads the underlying image directly to check that the byte order is swapped where the canvas
    // stores a pixel.
    EXPECT_EQ(b.Bmp.Image().pixel(1, 1), qRgb(255, 0, 0));
}

TEST(Graphics, LinesLeaveOutTheirEndPixel)
{
    struct Case {
        const char* name;
        TPoint from, to;
        std::set<std::pair<int, int>> expected;
    };
    // In each case `to` is never painted. Going from 2 to 6 paints x 2..5, and the reverse
    // direction leaves out x 2, so the pixel left out is always the destination.
    const Case cases[] = {
        { "horizontal", { 2, 5 }, { 6, 5 }, { { 2, 5 }, { 3, 5 }, { 4, 5 }, { 5, 5 } } },
        { "right to left", { 6, 5 }, { 2, 5 }, { { 6, 5 }, { 5, 5 }, { 4, 5 }, { 3, 5 } } },
        { "vertical", { 3, 1 }, { 3, 4 }, { { 3, 1 }, { 3, 2 }, { 3, 3 } } },
        { "diagonal", { 0, 0 }, { 3, 3 }, { { 0, 0 }, { 1, 1 }, { 2, 2 } } },
        { "one pixel long", { 4, 4 }, { 5, 4 }, { { 4, 4 } } },
        { "zero length", { 4, 4 }, { 4, 4 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        b.C.Pen().SetColor(clBlack);
        b.C.MoveTo(c.from.X, c.from.Y);
        b.C.LineTo(c.to.X, c.to.Y);
        EXPECT_EQ(b.Painted(), c.expected);
        // LineTo still moves the pen onto the end point it skipped, so a following LineTo starts
        // there and paints it.
        EXPECT_EQ(b.C.PenPos(), c.to);
    }
}

TEST(Graphics, RectanglesAreHalfOpenAndEmptyOnesPaintNothing)
{
    Board b;
    b.C.Pen().SetColor(clBlack);
    b.C.Brush().SetColor(clRed);
    b.C.Rectangle(2, 3, 7, 9);
    // Outline on columns 2 and 6, rows 3 and 8; inside red; nothing at column 7 or row 9.
    EXPECT_EQ(b.C.Pixels(2, 3), clBlack);
    EXPECT_EQ(b.C.Pixels(6, 8), clBlack);
    EXPECT_EQ(b.C.Pixels(6, 3), clBlack);
    EXPECT_EQ(b.C.Pixels(2, 8), clBlack);
    EXPECT_EQ(b.C.Pixels(3, 4), clRed);
    EXPECT_EQ(b.C.Pixels(5, 7), clRed);
    EXPECT_EQ(b.C.Pixels(7, 5), kBack);
    EXPECT_EQ(b.C.Pixels(4, 9), kBack);
    // Columns 2..6 and rows 3..8: the top and bottom rows have 5 pixels each, and the sides add
    // rows 4..7 (4 each). The red inside is 3 columns by those 4 rows.
    EXPECT_EQ(b.CountColour(clBlack), 2 * 5 + 2 * 4);
    EXPECT_EQ(b.CountColour(clRed), 3 * 4);

    struct Case {
        const char* name;
        TRect r;
    };
    // Zero-size and inverted rectangles must paint nothing with any of the shape calls below, so
    // all of them run on one board, which is checked once.
    const Case empty[] = {
        { "zero width", Rect(5, 5, 5, 10) },
        { "zero height", Rect(5, 5, 10, 5) },
        { "inverted", Rect(10, 10, 5, 5) },
        { "inverted horizontally", Rect(10, 5, 5, 10) },
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.name);
        Board e;
        e.C.Pen().SetColor(clBlack);
        e.C.Brush().SetColor(clRed);
        e.C.Rectangle(c.r);
        e.C.FillRect(c.r);
        e.C.FrameRect(c.r);
        e.C.Ellipse(c.r);
        e.C.RoundRect(c.r, 4, 4);
        e.C.DrawFocusRect(c.r);
        EXPECT_TRUE(e.Painted().empty());
    }
}

TEST(Graphics, FillFrameAndClearPenFollowThePlatform)
{
    Board b;
    b.C.Brush().SetColor(clBlue);
    b.C.FillRect(Rect(1, 1, 4, 3));
    // Columns 1..3 and rows 1..2 give 3 x 2 = 6 pixels, with column 4 left out.
    EXPECT_EQ(b.CountColour(clBlue), 3 * 2);
    EXPECT_EQ(b.C.Pixels(3, 2), clBlue);
    EXPECT_EQ(b.C.Pixels(4, 2), kBack);

    Board f;
    f.C.Brush().SetColor(clGreen);
    // Columns 10..13 and rows 10..12: 4 pixels on the top row, 4 on the bottom row, and 1 on each
    // side of the middle row 11.
    f.C.FrameRect(Rect(10, 10, 14, 13));
    EXPECT_EQ(f.CountColour(clGreen), 4 + 4 + 1 + 1);
    EXPECT_EQ(f.C.Pixels(11, 11), kBack);

    // With a clear pen the platform fills one pixel less to the right and below.
    Board c;
    // Rectangle(0,0,5,4) with psClear fills only columns 0..3 and rows 0..2, which is 4 x 3 = 12
    // pixels.
    c.C.Pen().SetStyle(psClear);
    c.C.Brush().SetColor(clRed);
    c.C.Rectangle(0, 0, 5, 4);
    EXPECT_EQ(c.CountColour(clRed), 4 * 3);
    EXPECT_EQ(c.C.Pixels(4, 0), kBack);

    // A clear brush leaves the inside.
    Board o;
    o.C.Brush().SetStyle(bsClear);
    o.C.Pen().SetColor(clBlack);
    o.C.Rectangle(0, 0, 4, 4);
    // A 4 x 4 outline is 4 + 4 + 2 + 2 = 12 pixels, with no fill inside.
    EXPECT_EQ(o.CountColour(clBlack), 12);
    EXPECT_EQ(o.C.Pixels(1, 1), kBack);
}

TEST(Graphics, FocusRectIsADottedInversionThatUndoesItself)
{
    Board b;
    b.C.DrawFocusRect(Rect(2, 2, 8, 6));
    const auto once = b.Painted();
    // Every other pixel of the frame: the top row 2..7 has three, the inside none.
    for (const auto& [x, y] : once) {
        EXPECT_TRUE(x == 2 || x == 7 || y == 2 || y == 5) << x << "," << y;
        // Only pixels where x + y is even are dotted. Inverting white reads back as black.
        EXPECT_EQ((x + y) % 2, 0);
        EXPECT_EQ(b.C.Pixels(x, y), clBlack);
    }
    // The 6 x 4 frame has 16 border pixels: 3 on the top row, 3 on the bottom row (x 3, 5, 7), and
    // 1 on each side, which makes 8.
    EXPECT_EQ(once.size(), 8u);
    // The inversion undoes itself, so drawing the same rectangle again restores every pixel.
    b.C.DrawFocusRect(Rect(2, 2, 8, 6));
    EXPECT_TRUE(b.Painted().empty());
}

TEST(Graphics, PenModesAndWideLines)
{
    Board b;
    // XOR with white turns white into black. Drawing the same line again turns it back, leaving
    // the board blank.
    b.C.Pen().SetMode(pmXor);
    b.C.Pen().SetColor(clWhite);
    b.C.MoveTo(0, 0);
    b.C.LineTo(5, 0);
    EXPECT_EQ(b.C.Pixels(0, 0), clBlack);
    b.C.MoveTo(0, 0);
    b.C.LineTo(5, 0);
    EXPECT_TRUE(b.Painted().empty());

    Board w;
    // Width 3 spreads one pixel above and below row 10, covering rows 9..11, while row 12 stays
    // clear.
    w.C.Pen().SetWidth(3);
    w.C.Pen().SetColor(clBlack);
    w.C.MoveTo(5, 10);
    w.C.LineTo(10, 10);
    EXPECT_EQ(w.C.Pixels(5, 9), clBlack);
    EXPECT_EQ(w.C.Pixels(5, 11), clBlack);
    EXPECT_EQ(w.C.Pixels(5, 12), kBack);
}

TEST(Graphics, ShapesAreNotAntialiased)
{
    Board b;
    b.C.Pen().SetColor(clBlack);
    b.C.Brush().SetColor(clRed);
    b.C.Ellipse(1, 1, 18, 15);
    b.C.RoundRect(0, 16, 20, 20, 6, 6);
    b.C.Font().SetSize(10);
    // A clear brush keeps the text cell from being filled, so only glyph pixels change.
    b.C.Brush().SetStyle(bsClear);
    b.C.TextOut(2, 2, QStringLiteral("Ag"));
    std::set<TColor> colours;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            colours.insert(b.C.Pixels(x, y));
    // An antialiased edge or blended glyph would add a fourth colour here.
    EXPECT_EQ(colours, (std::set<TColor> { clBlack, clRed, kBack }));
    // The ellipse stays inside its half-open rectangle.
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(b.C.Pixels(18, y), kBack);
}

TEST(Graphics, TextOpaqueOrTransparentAndDrawTextPlacement)
{
    TBitmap bmp(120, 40);
    TCanvas& c = bmp.Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect(Rect(0, 0, 120, 40));
    c.Font().SetColor(clBlack);
    // Later checks place pixels relative to w and h, the cell size of "Hello", rather than at
    // fixed positions.
    const int w = c.TextWidth(QStringLiteral("Hello"));
    const int h = c.TextHeight(QStringLiteral("Hello"));
    ASSERT_GT(w, 10);
    ASSERT_GT(h, 5);
    EXPECT_GT(c.TextWidth(QStringLiteral("Hello Hello")), w);

    // Opaque: the whole text cell takes the brush colour where there is no glyph.
    c.Brush().SetColor(clYellow);
    c.TextOut(0, 0, QStringLiteral("Hello"));
    // (w-1, h-1) is the bottom-right corner of the cell, below the glyphs, so it shows the opaque
    // yellow brush. (w, 0) lies just past the cell.
    EXPECT_EQ(c.Pixels(w - 1, h - 1), clYellow);
    EXPECT_EQ(c.Pixels(w, 0), clWhite);
    // TextOut advances the pen by the width of the text.
    EXPECT_EQ(c.PenPos(), Point(w, 0));

    // DrawText with DT_CALCRECT measures and draws nothing.
    TRect r = Rect(10, 10, 200, 10);
    // With DT_CALCRECT only Left and Top are kept, and Right and Bottom become the measured size.
    // The & is not counted, so the width equals that of "Save", and the return value is the
    // height.
    const int height = c.DrawText(QStringLiteral("&Save"), r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(height, h);
    EXPECT_EQ(r, Rect(10, 10, 10 + c.TextWidth(QStringLiteral("Save")), 10 + h));

    // Right aligned and vertically centred, transparent: glyph pixels only within the rectangle.
    TBitmap t(100, 30);
    TCanvas& tc = t.Canvas();
    tc.Brush().SetColor(clWhite);
    tc.FillRect(Rect(0, 0, 100, 30));
    tc.Brush().SetStyle(bsClear);
    tc.Font().SetColor(clRed);
    TRect box = Rect(0, 0, 100, 30);
    tc.DrawText(QStringLiteral("Ok"), box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    const int okWidth = tc.TextWidth(QStringLiteral("Ok"));
    int minX = 100, minY = 30, maxY = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            if (tc.Pixels(x, y) == clRed) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // Right alignment means no glyph starts left of 100 minus the text width. Vertical centring
    // keeps the glyphs between rows (30 - h) / 2 and that value plus h.
    EXPECT_GE(minX, 100 - okWidth);
    EXPECT_GE(minY, (30 - h) / 2);
    EXPECT_LT(maxY, (30 - h) / 2 + h);
}

TEST(Graphics, DrawTextClipsToItsRectangleUnlessTold)
{
    TBitmap bmp(100, 20);
    TCanvas& c = bmp.Canvas();
    c.Brush().SetStyle(bsClear);
    c.Font().SetColor(clBlack);
    TRect r = Rect(0, 0, 8, 20);
    // Six W's are far wider than 8 pixels, so any pixel from column 8 on would be overflow. The
    // new bitmap is white, so any change there would show.
    c.DrawText(QStringLiteral("WWWWWW"), r, DT_SINGLELINE);
    for (int y = 0; y < 20; ++y)
        for (int x = 8; x < 100; ++x)
            ASSERT_EQ(c.Pixels(x, y), clWhite);
    r = Rect(0, 0, 8, 20);
    // DT_NOCLIP lets the same text run past Right.
    c.DrawText(QStringLiteral("WWWWWW"), r, DT_SINGLELINE | DT_NOCLIP);
    bool beyond = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 8; x < 100; ++x)
            beyond |= c.Pixels(x, y) == clBlack;
    EXPECT_TRUE(beyond);
}

TEST(Graphics, BitmapsDrawStretchAndLeaveTheirTransparentColourOut)
{
    TBitmap pic(2, 2);
    pic.Canvas().SetPixels(0, 0, clRed);
    pic.Canvas().SetPixels(1, 0, clBlue);
    pic.Canvas().SetPixels(0, 1, clLime); // bottom-left: the automatic transparent colour
    pic.Canvas().SetPixels(1, 1, clBlack);

    Board b;
    // With Transparent off, Draw copies all four pixels, lime included.
    b.C.Draw(3, 4, pic);
    EXPECT_EQ(b.C.Pixels(3, 4), clRed);
    EXPECT_EQ(b.C.Pixels(4, 4), clBlue);
    EXPECT_EQ(b.C.Pixels(3, 5), clLime);
    EXPECT_EQ(b.C.Pixels(4, 5), clBlack);
    EXPECT_EQ(b.C.Pixels(5, 5), kBack);

    // With no colour set, TransparentColor is taken from the bottom-left pixel, so lime at (0,1)
    // is skipped.
    pic.SetTransparent(true);
    EXPECT_EQ(pic.TransparentColor(), clLime);
    Board t;
    t.C.Draw(0, 0, pic);
    EXPECT_EQ(t.C.Pixels(0, 1), kBack);
    EXPECT_EQ(t.C.Pixels(1, 1), clBlack);
    // An explicit colour replaces the automatic one: blue is skipped and lime is copied again.
    pic.SetTransparentColor(clBlue);
    Board f;
    f.C.Draw(0, 0, pic);
    EXPECT_EQ(f.C.Pixels(1, 0), kBack);
    EXPECT_EQ(f.C.Pixels(0, 1), clLime);
    pic.SetTransparent(false);

    // Stretched by 3: each source pixel becomes a 3 x 3 block, the target rectangle half-open.
    Board s;
    s.C.StretchDraw(Rect(2, 2, 8, 8), pic);
    EXPECT_EQ(s.C.Pixels(2, 2), clRed);
    EXPECT_EQ(s.C.Pixels(4, 4), clRed);
    EXPECT_EQ(s.C.Pixels(5, 4), clBlue);
    EXPECT_EQ(s.C.Pixels(7, 7), clBlack);
    EXPECT_EQ(s.C.Pixels(8, 7), kBack);
    // Red fills columns 2..4 and rows 2..4, which is 9 pixels.
    EXPECT_EQ(s.CountColour(clRed), 9);
}

TEST(Graphics, BitmapSizeFormatAndImages)
{
    // A default-constructed bitmap has no pixels until SetSize.
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    b.SetSize(3, 2);
    EXPECT_EQ(b.Canvas().Pixels(2, 1), clWhite);
    b.Canvas().SetPixels(0, 0, 0x808080);
    // Widening keeps the existing pixels and fills the new ones with white.
    b.SetWidth(5);
    EXPECT_EQ(b.Canvas().Pixels(0, 0), 0x808080);
    EXPECT_EQ(b.Canvas().Pixels(4, 1), clWhite);
    // Reading outside the bitmap gives -1 instead of a colour.
    EXPECT_EQ(b.Canvas().Pixels(5, 1), -1);
    // Converting to 1 bit per pixel turns the grey into black, while white stays white.
    b.SetPixelFormat(pf1bit);
    EXPECT_EQ(b.Canvas().Pixels(0, 0), clBlack);
    EXPECT_EQ(b.Canvas().Pixels(1, 0), clWhite);

    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(qRgba(0, 0, 255, 255));
    img.setPixel(0, 0, qRgba(0, 0, 0, 0));
    TBitmap l;
    // Alpha is dropped against white: the fully transparent corner reads white, and the opaque
    // blue stays blue.
    l.LoadFromImage(img);
    EXPECT_EQ(l.Width(), 4);
    EXPECT_EQ(l.Canvas().Pixels(1, 1), clBlue);
    EXPECT_EQ(l.Canvas().Pixels(0, 0), clWhite);

    TBitmap copy;
    // Assign makes an independent copy, so a later change to l leaves copy unchanged.
    copy.Assign(l);
    l.Canvas().SetPixels(1, 1, clRed);
    EXPECT_EQ(copy.Canvas().Pixels(1, 1), clBlue);

    EXPECT_THROW(copy.LoadFromData(QByteArray("not a picture")), EInvalidGraphic);
    TBitmap round;
    // The red pixel written after the copy survives the save and load, so the round trip keeps
    // pixel values.
    round.LoadFromData(l.SaveToData());
    EXPECT_EQ(round.Canvas().Pixels(1, 1), clRed);
}

TEST(Graphics, FontSizeAndHeightAreOneValue)
{
    TFont f;
    int changes = 0;
    f.OnChange = [&] { ++changes; };
    // Height is minus the pixel size at 96 per inch: 8 pt gives -MulDiv(8, 96, 72) = -11, and -16
    // gives 16 * 72 / 96 = 12 pt.
    f.SetSize(8);
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.SetHeight(-16);
    EXPECT_EQ(f.Size(), 12);
    f.SetStyle({ fsBold, fsUnderline });
    EXPECT_TRUE(f.Style().Contains(fsBold));
    EXPECT_FALSE(f.Style().Contains(fsItalic));
    // The pixel size comes from the magnitude of Height, and antialiasing is switched off to match
    // the canvas.
    const QFont q = f.ToQFont();
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.underline());
    EXPECT_EQ(q.pixelSize(), 16);
    EXPECT_EQ(q.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    // Setting the same height again must not fire OnChange.
    const int before = changes;
    f.SetHeight(-16);
    EXPECT_EQ(changes, before);
    TFont g;
    g.Assign(f);
    EXPECT_TRUE(g.SameAs(f));
}

TEST(Graphics, ClipRectLimitsEveryOperation)
{
    Board b;
    b.C.SetClipRect(Rect(5, 5, 10, 10));
    b.C.Brush().SetColor(clRed);
    b.C.FillRect(Rect(0, 0, 20, 20));
    // The 5 x 5 clip (columns and rows 5..9) lets 25 pixels of the full fill through, and 5 pixels
    // of the row-7 line.
    EXPECT_EQ(b.CountColour(clRed), 25);
    b.C.Pen().SetColor(clBlack);
    b.C.MoveTo(0, 7);
    b.C.LineTo(20, 7);
    EXPECT_EQ(b.CountColour(clBlack), 5);
    b.C.ResetClip();
    // ResetClip widens the clip back to the whole bitmap.
    EXPECT_EQ(b.C.ClipRect(), Rect(0, 0, 20, 20));
}

TEST(Graphics, PaintBufferCopiesOntoAWidgetInOneStep)
{
    struct Owner : QWidget {
        TPaintBuffer Buffer;
        void paintEvent(QPaintEvent*) override
        {
            // Begin sizes the buffer to the widget and returns its canvas. CopyTo then puts the
            // whole buffer on the widget, which grab() captures.
            TCanvas& c = Buffer.Begin(width(), height());
            c.Brush().SetColor(clNavy);
            c.FillRect(Rect(0, 0, width(), height()));
            Buffer.CopyTo(*this);
        }
    } w;
    w.resize(30, 20);
    const QImage shot = w.grab().toImage();
    // The far corner (29,19) being navy shows that the full 30 x 20 area was copied.
    EXPECT_EQ(QColor(shot.pixel(29, 19)), ColorToQColor(clNavy));
    EXPECT_EQ(w.Buffer.Image().size(), QSize(30, 20));
}

TEST(Graphics, RectangleHelpers)
{
    TRect r = Rect(0, 0, 10, 10);
    // Negative deltas shrink the rectangle: left and right move in by 2, top and bottom by 3.
    InflateRect(r, -2, -3);
    EXPECT_EQ(r, Rect(2, 3, 8, 7));
    OffsetRect(r, 1, 1);
    EXPECT_EQ(r, Rect(3, 4, 9, 8));
    TRect i;
    // These rectangles only touch at x = 5, and Right is exclusive, so they share no pixel: the
    // call returns false and sets i empty.
    EXPECT_FALSE(IntersectRect(i, Rect(0, 0, 5, 5), Rect(5, 0, 9, 5)));
    EXPECT_TRUE(i.IsEmpty());
    EXPECT_TRUE(IntersectRect(i, Rect(0, 0, 5, 5), Rect(3, 2, 9, 9)));
    EXPECT_EQ(i, Rect(3, 2, 5, 5));
    EXPECT_TRUE(PtInRect(Rect(0, 0, 2, 2), Point(1, 1)));
    EXPECT_FALSE(PtInRect(Rect(0, 0, 2, 2), Point(2, 1)));
    // Bounds takes left, top, width and height.
    EXPECT_EQ(Bounds(1, 2, 3, 4), Rect(1, 2, 4, 6));
    // MulDiv rounds to the nearest value: 768 / 72 = 10.67 gives 11, mirrored for negatives. 1 / 2
    // rounds up to 1, and a zero divisor gives -1.
    EXPECT_EQ(MulDiv(8, 96, 72), 11);
    EXPECT_EQ(MulDiv(-8, 96, 72), -11);
    EXPECT_EQ(MulDiv(1, 1, 2), 1);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(Graphics, QtImagesBlendTheirAlpha)
{
    QImage img(3, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(1, 0, qRgba(0, 0, 255, 0));
    img.setPixel(2, 0, qRgba(0, 0, 0, 128));
    Board b;
    b.C.DrawImage(2, 3, img);
    EXPECT_EQ(b.C.Pixels(2, 3), clRed);
    EXPECT_EQ(b.C.Pixels(3, 3), kBack);
    // Black at alpha 128 over white leaves 255 - 128 = 127 in each channel.
    EXPECT_EQ(b.C.Pixels(4, 3), RGB(127, 127, 127));
    // An opaque image keeps every pixel, its corner included.
    QImage opaque(2, 2, QImage::Format_RGB32);
    opaque.fill(QColor(0, 255, 0));
    b.C.DrawImage(10, 10, opaque);
    // (10,11) is the bottom-left pixel, which a transparent bitmap would have dropped. An RGB32
    // image has no alpha, so it is kept.
    EXPECT_EQ(b.C.Pixels(10, 11), clLime);
    EXPECT_EQ(b.C.Pixels(11, 11), clLime);
}
