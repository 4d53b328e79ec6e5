/*
 * Provides gradient and bitmap helpers for TCanvas. GradientFill sends the four plain directions
 * to BandFill. The two centre directions split the rectangle into mirrored halves, and fdXP layers
 * several BandFill calls into a shaded edge. The other helpers shade a colour, turn a bitmap grey,
 * tile a bitmap, and draw a bitmap with a colour key. Every DrawTransparentBitmap overload
 * forwards to one core version.
 */
#include "controls/XPGraphUtil.h"

#include <QImage>
#include <algorithm>

namespace {

bool IsVertical(TFillDirection Direction)
{
    return Direction == fdTopToBottom || Direction == fdBottomToTop;
}

// The gradient of the four plain directions: n bands of equal size from the base colour, the
// remainder of the division filled with the colour of the far side.
void BandFill(
    TCanvas& Canvas, const TRect& R, TColor StartColor, TColor EndColor, TFillDirection Direction, int Colors)
{
    if (R.IsEmpty())
        return;
    // With fewer than two colours the rectangle gets a solid fill in StartColor.
    if (Colors < 2) {
        Canvas.FillRectColor(R, StartColor);
        return;
    }
    const TColor start = ColorToRGB(StartColor);
    const TColor end = ColorToRGB(EndColor);
    // Reverse directions swap the colours, so bands are always laid out from R.Left or R.Top.
    const bool forward = Direction == fdTopToBottom || Direction == fdLeftToRight;
    const TColor base = forward ? start : end;
    const TColor other = forward ? end : start;
    const int spanR = GetRValue(other) - GetRValue(base);
    const int spanG = GetGValue(other) - GetGValue(base);
    const int spanB = GetBValue(other) - GetBValue(base);
    const bool vertical = IsVertical(Direction);
    const int extent = vertical ? R.Height() : R.Width();
    // n is clamped between 2 and the extent. For a width of 10 and Colors=4: n=4 and s=2, so bands
    // cover 0-2, 2-4, 4-6 and 6-8, and r=2 leaves two pixels for the rest fill.
    const int n = std::max(2, std::min(Colors, extent));
    const int s = extent / n;
    Canvas.Pen().SetStyle(psSolid);
    Canvas.Pen().SetMode(pmCopy);
    if (s > 0) {
        for (int i = 0; i < n; ++i) {
            // Band i gets base + i*span/(n-1), so band 0 is the base colour and band n-1 is the
            // far colour.
            const TColor c = RGB(GetRValue(base) + MulDiv(i, spanR, n - 1),
                GetGValue(base) + MulDiv(i, spanG, n - 1), GetBValue(base) + MulDiv(i, spanB, n - 1));
            const TRect band = vertical ? Rect(R.Left, R.Top + i * s, R.Right, R.Top + (i + 1) * s)
                                        : Rect(R.Left + i * s, R.Top, R.Left + (i + 1) * s, R.Bottom);
            Canvas.FillRectColor(band, c);
        }
    }
    const int r = extent % n;
    if (r >= 1) {
        const TRect rest = vertical ? Rect(R.Left, R.Bottom - r, R.Right, R.Bottom)
                                    : Rect(R.Right - r, R.Top, R.Right, R.Bottom);
        // The leftover pixels take the colour of the far side: EndColor for forward directions,
        // StartColor for reverse ones. For an extent of 1, n=2 makes s=0, so this fill paints the
        // only pixel.
        Canvas.FillRectColor(rest, forward ? EndColor : StartColor);
    }
}

// For each row below the top edge, this fills pixels R.Left+1 to R.Left+e-1 with an 8-step blend
// between colours read back from the canvas. The result therefore depends on what was drawn there
// before.
void BlendLeftEdge(TCanvas& Canvas, const TRect& R)
{
    const int e = XPEdgeWidth;
    for (int y = R.Top + e; y < R.Bottom; ++y)
        BandFill(Canvas, Rect(R.Left + 1, y, R.Left + e, y + 1), Canvas.Pixels(R.Left, y),
            Canvas.Pixels(R.Left + e + 1, y), fdLeftToRight, 8);
}

// XPFill draws a frame in EndColor, a body blending EndColor to StartColor, and a bottom strip
// blending back. Then it adds top and left lines lightened from StartColor and rounds the top-left
// corner. Only the body uses Colors; the edge fills always use 8.
void XPFill(TCanvas& Canvas, const TRect& R, TColor StartColor, TColor EndColor, int Colors)
{
    if (R.IsEmpty())
        return;
    const int e = XPEdgeWidth;
    const int l = R.Left;
    const int t = R.Top;
    Canvas.Brush().SetColor(EndColor);
    Canvas.FrameRect(R);
    BandFill(Canvas, Rect(l + e, t + e, R.Right, R.Bottom - e), EndColor, StartColor, fdTopToBottom, Colors);
    BandFill(
        Canvas, Rect(l + e, R.Bottom - e, R.Right, R.Bottom), StartColor, EndColor, fdTopToBottom, Colors);
    // The edge is blended a second time after the left line is drawn, so the blend picks up that
    // line's new colour.
    BlendLeftEdge(Canvas, R);
    BandFill(Canvas, Rect(l + e, t, R.Right, t + 1), ShadeColor(StartColor, -XPLightenAmount), StartColor,
        fdTopToBottom, 8);
    BandFill(Canvas, Rect(l + e, t + 1, R.Right, t + e), StartColor, EndColor, fdTopToBottom, 8);
    BandFill(Canvas, Rect(l, t + e, l + 1, R.Bottom), ShadeColor(StartColor, -XPLightenAmount), StartColor,
        fdLeftToRight, 8);
    BlendLeftEdge(Canvas, R);
    // Each pass draws an L from (l+i, t+e) up to row t+i and across to column l+e. The colour
    // comes from the pixel just below the edge, which rounds off the top-left corner.
    for (int i = 0; i < e; ++i) {
        Canvas.Pen().SetColor(Canvas.Pixels(l + i, t + e + 1));
        Canvas.MoveTo(l + i, t + e);
        Canvas.LineTo(l + i, t + i);
        Canvas.LineTo(l + e, t + i);
    }
}

} // namespace

void GradientFill(TCanvas& Canvas, const TRect& Rect, TColor StartColor, TColor EndColor,
    TFillDirection Direction, std::uint8_t Colors)
{
    switch (Direction) {
    case fdTopToBottom:
    case fdBottomToTop:
    case fdLeftToRight:
    case fdRightToLeft:
        BandFill(Canvas, Rect, StartColor, EndColor, Direction, Colors);
        break;
    case fdVerticalFromCenter: {
        // h is half the height rounded down, so an odd height gives the lower half the extra row.
        // Both halves run from StartColor at the outer edge to EndColor at the centre.
        const int h = RectHeight(Rect) / 2;
        BandFill(Canvas, ::Rect(Rect.Left, Rect.Top, Rect.Right, Rect.Top + h), StartColor, EndColor,
            fdTopToBottom, Colors);
        BandFill(Canvas, ::Rect(Rect.Left, Rect.Top + h, Rect.Right, Rect.Bottom), StartColor, EndColor,
            fdBottomToTop, Colors);
        break;
    }
    case fdHorizFromCenter: {
        const int w = RectWidth(Rect) / 2;
        BandFill(Canvas, ::Rect(Rect.Left, Rect.Top, Rect.Left + w, Rect.Bottom), StartColor, EndColor,
            fdLeftToRight, Colors);
        BandFill(Canvas, ::Rect(Rect.Left + w, Rect.Top, Rect.Right, Rect.Bottom), StartColor, EndColor,
            fdRightToLeft, Colors);
        break;
    }
    case fdXP:
        XPFill(Canvas, Rect, StartColor, EndColor, Colors);
        break;
    }
}

// Subtracts N from each channel and clamps the result to 0..255, so a negative N lightens. For
// example, (100,200,250) with N=-20 becomes (120,220,255).
TColor ShadeColor(TColor AColor, int N)
{
    const TColor c = ColorToRGB(AColor);
    auto shade = [N](int Channel) { return std::clamp(Channel - N, 0, 255); };
    return RGB(shade(GetRValue(c)), shade(GetGValue(c)), shade(GetBValue(c)));
}

// Each pixel becomes the plain average of its channels, so (30,60,90) becomes 60. The pixel format
// is set even when the bitmap is empty. The transparent colour is restored only in tmFixed mode.
void GrayscaleBitmap(TBitmap& Bitmap)
{
    Bitmap.SetPixelFormat(pf24bit);
    if (Bitmap.Empty())
        return;
    QImage img = Bitmap.Image().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int g = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3;
            line[x] = qRgb(g, g, g);
        }
    }
    // Loading resets the format; the bitmap keeps its transparency settings.
    const bool transparent = Bitmap.Transparent();
    const TTransparentMode mode = Bitmap.TransparentMode();
    const TColor key = Bitmap.TransparentColor();
    Bitmap.LoadFromImage(img);
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetTransparent(transparent);
    if (mode == tmFixed)
        Bitmap.SetTransparentColor(key);
}

// Columns run from 0 to width/w inclusive and are clipped to Rect. For a width of 40 and w=16,
// tiles land at 0, 16 and 32, and the last one is cut to 8 pixels. The Restore guard puts back the
// old clip rectangle on every exit.
void TileBitmap(TCanvas& Canvas, const TRect& Rect, const TBitmap& Bitmap)
{
    const int w = Bitmap.Width();
    const int h = Bitmap.Height();
    if (w == 0 || h == 0)
        return;
    const TRect saved = Canvas.ClipRect();
    struct Restore {
        TCanvas& C;
        TRect R;
        ~Restore() { C.SetClipRect(R); }
    } restore { Canvas, saved };
    Canvas.IntersectClipRect(Rect);
    for (int c = 0; c <= RectWidth(Rect) / w; ++c)
        for (int r = 0; r <= RectHeight(Rect) / h; ++r)
            Canvas.Draw(Rect.Left + c * w, Rect.Top + r * h, Bitmap);
}

// Widths or heights below 1 fall back to the bitmap's size. An unusable source size selects the
// whole bitmap. OnChanging is detached while the source canvas is read and reattached by the
// guard's destructor.
void DrawTransparentBitmap(TCanvas& Canvas, TBitmap& Bitmap, TColor TransparentColor, int X, int Y, int W,
    int H, int SrcX, int SrcY, int SrcW, int SrcH)
{
    if (W < 1)
        W = Bitmap.Width();
    if (H < 1)
        H = Bitmap.Height();
    if (SrcW < 1 || SrcH < 1) {
        SrcX = 0;
        SrcY = 0;
        SrcW = Bitmap.Width();
        SrcH = Bitmap.Height();
    }
    if (W < 1 || H < 1 || SrcW < 1 || SrcH < 1)
        return;
    TCanvas& source = Bitmap.Canvas();
    TGraphicsChange changing = std::move(source.OnChanging);
    source.OnChanging = nullptr;
    struct Restore {
        TCanvas& C;
        TGraphicsChange& F;
        ~Restore() { C.OnChanging = std::move(F); }
    } restore { source, changing };

    if (TransparentColor == clNone) {
        Canvas.CopyRect(Bounds(X, Y, W, H), source, Bounds(SrcX, SrcY, SrcW, SrcH));
        return;
    }
    // Alpha is ignored in the comparison. Monochrome bitmaps use white as the key, whatever colour
    // is passed in.
    const QRgb mask = (Bitmap.Monochrome() ? 0xFFFFFFu : ColorToQRgb(TransparentColor)) & 0xFFFFFFu;
    // The stretched source with every pixel of the mask colour left out (alpha 0).
    const QImage& src = Bitmap.Image();
    QImage out(W, H, QImage::Format_ARGB32);
    for (int y = 0; y < H; ++y) {
        // Sampling is nearest-neighbour with a 64-bit product. For W=32 and SrcW=16, x=5 reads
        // column SrcX+2. Out-of-range source pixels come out fully transparent.
        const int sy = SrcY + static_cast<int>(static_cast<long long>(y) * SrcH / H);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const int sx = SrcX + static_cast<int>(static_cast<long long>(x) * SrcW / W);
            if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) {
                line[x] = 0;
                continue;
            }
            const QRgb p = src.pixel(sx, sy) & 0xFFFFFFu;
            // Pixels that match the key get alpha 0, and all other pixels are made fully opaque.
            line[x] = p == mask ? 0 : (p | 0xFF000000u);
        }
    }
    Canvas.DrawImage(X, Y, out);
}

void DrawTransparentBitmap(TCanvas& Canvas, int X, int Y, int W, int H, const TRect& SrcRect, TBitmap& Bitmap,
    TColor TransparentColor)
{
    DrawTransparentBitmap(Canvas, Bitmap, TransparentColor, X, Y, W, H, SrcRect.Left, SrcRect.Top,
        RectWidth(SrcRect), RectHeight(SrcRect));
}

// Draws SrcRect unscaled, because the destination size equals the source size.
void DrawTransparentBitmap(
    TCanvas& Canvas, int X, int Y, const TRect& SrcRect, TBitmap& Bitmap, TColor TransparentColor)
{
    DrawTransparentBitmap(Canvas, Bitmap, TransparentColor, X, Y, RectWidth(SrcRect), RectHeight(SrcRect),
        SrcRect.Left, SrcRect.Top, RectWidth(SrcRect), RectHeight(SrcRect));
}

// Draws the whole bitmap at its natural size.
void DrawTransparentBitmap(TCanvas& Canvas, int X, int Y, TBitmap& Bitmap, TColor TransparentColor)
{
    DrawTransparentBitmap(Canvas, Bitmap, TransparentColor, X, Y, Bitmap.Width(), Bitmap.Height(), 0, 0,
        Bitmap.Width(), Bitmap.Height());
}

int Max(int A, int B)
{
    return A > B ? A : B;
}

int Min(int A, int B)
{
    return A < B ? A : B;
}

int RectHeight(const TRect& R)
{
    return R.Bottom - R.Top;
}

int RectWidth(const TRect& R)
{
    return R.Right - R.Left;
}
