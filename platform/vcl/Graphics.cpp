/*
 * Provides Windows-style drawing on top of Qt images: rectangle and rounding helpers, a
 * system-colour table, fonts, pens and brushes that report edits through OnChange, regions,
 * bitmaps and a canvas. TCanvas draws into a QImage it does not own. It works pixel by pixel
 * through scan lines, where pen and copy modes combine colours bitwise, or through a QPainter
 * prepared by SetupPainter for polygons, rounded shapes and text. Drawing calls check Clip() and
 * the optional clip region and are bracketed by Changing and Changed. TBitmap owns an RGB32 image
 * with a canvas aimed at it, and TPaintBuffer reuses one bitmap for off-screen frames.
 */
#include "platform/vcl/Graphics.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <array>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Points and rectangles

void InflateRect(TRect& R, int DX, int DY)
{
    // Grows R by DX on each side horizontally and DY vertically, so the width changes by 2 * DX;
    // negative values shrink it and nothing stops Left passing Right.
    R.Left -= DX;
    R.Top -= DY;
    R.Right += DX;
    R.Bottom += DY;
}

void OffsetRect(TRect& R, int DX, int DY)
{
    R.Left += DX;
    R.Right += DX;
    R.Top += DY;
    R.Bottom += DY;
}

// Builds the overlap in a temporary first, so Dest may be A or B itself, as Clip relies on. An
// empty overlap sets Dest to the default rectangle and answers false. Example: A = (0,0,10,10) and
// B = (5,5,20,20) give (5,5,10,10).
bool IntersectRect(TRect& Dest, const TRect& A, const TRect& B)
{
    TRect r { std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
        std::min(A.Bottom, B.Bottom) };
    if (r.IsEmpty()) {
        Dest = TRect {};
        return false;
    }
    Dest = r;
    return true;
}

// An empty operand adds nothing and the union is the other rectangle; only when both are empty
// does Dest become the default rectangle with false. Dest may alias either input because the new
// value is built before it is assigned.
bool UnionRect(TRect& Dest, const TRect& A, const TRect& B)
{
    if (A.IsEmpty() && B.IsEmpty()) {
        Dest = TRect {};
        return false;
    }
    if (A.IsEmpty()) {
        Dest = B;
        return true;
    }
    if (B.IsEmpty()) {
        Dest = A;
        return true;
    }
    Dest = { std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
        std::max(A.Bottom, B.Bottom) };
    return true;
}

bool PtInRect(const TRect& R, const TPoint& P)
{
    return R.Contains(P);
}
bool EqualRect(const TRect& A, const TRect& B)
{
    return A == B;
}
bool IsRectEmpty(const TRect& R)
{
    return R.IsEmpty();
}

// Multiplies in 64 bits so the product cannot overflow, then divides and rounds half away from
// zero. Answers -1 for a zero denominator or a result outside the 32-bit range, which callers
// cannot tell apart from a true -1.
int MulDiv(int Number, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    const long long p = static_cast<long long>(Number) * Numerator;
    long long q = p / Denominator;
    // C++ division truncates toward zero and the remainder takes the sign of p; the rounding below
    // uses it. Example: MulDiv(8, 96, 72) has p = 768, q = 10, rem = 48; 96 >= 72, so q becomes
    // 11. MulDiv(-11, 72, 96) has q = -8, rem = -24; 48 < 96, so it stays -8.
    const long long rem = p % Denominator;
    // Half away from zero.
    if (std::llabs(rem) * 2 >= std::llabs(static_cast<long long>(Denominator)))
        q += ((p < 0) != (Denominator < 0)) ? -1 : 1;
    // The range check comes after rounding, since rounding can push a quotient just past the int
    // range.
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<int>(q);
}

// ---------------------------------------------------------------------------------------------
// Colours

namespace {

// A light desktop scheme, $BBGGRR.
std::array<TColor, 31> SysColors = {
    0xC8C8C8, // scroll bar
    0x000000, // background
    0xD1B499, // active caption
    0xDBCDBF, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xFCF7F4, // inactive border
    0xABABAB, // application work space
    0xFF9933, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x544E43, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3D dark shadow
    0xE3E3E3, // 3D light
    0x000000, // info text
    0xE1FFFF, // info background
    0x000000, // (unused)
    0xCC6600, // hot light
    0xEAD1B9, // gradient active caption
    0xF2E4D7, // gradient inactive caption
    0xFF9933, // menu highlight
    0xF0F0F0, // menu bar
};

} // namespace

// Reads one of the 31 entries; an index out of range answers 0, the same value a black entry
// gives.
TColor GetSysColor(int Index)
{
    if (Index < 0 || Index >= static_cast<int>(SysColors.size()))
        return 0;
    return SysColors[static_cast<size_t>(Index)];
}

// Replaces one entry and answers the previous value, or 0 with no change for a bad index. The new
// value is first resolved through ColorToRGB, so passing a system colour stores that entry's
// current RGB rather than a link to it, and the mask keeps only 24 colour bits.
TColor SetSysColor(int Index, TColor Value)
{
    if (Index < 0 || Index >= static_cast<int>(SysColors.size()))
        return 0;
    const TColor old = SysColors[static_cast<size_t>(Index)];
    SysColors[static_cast<size_t>(Index)] = ColorToRGB(Value) & 0xFFFFFF;
    return old;
}

// A negative colour is a system-colour reference whose low byte indexes the table; a negative
// value whose low byte is 5 resolves to the window entry, white here. Non-negative colours pass
// through unchanged as $BBGGRR.
TColor ColorToRGB(TColor Color)
{
    if (Color < 0)
        return GetSysColor(Color & 0xFF);
    return Color;
}

// Resolves system colours first, then repacks the blue-green-red TColor as a Qt RGB value with
// full alpha.
QRgb ColorToQRgb(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

QColor ColorToQColor(TColor Color)
{
    return QColor(ColorToQRgb(Color));
}

// Alpha is dropped; only red, green and blue survive the conversion.
TColor QRgbToColor(QRgb Value)
{
    return RGB(qRed(Value), qGreen(Value), qBlue(Value));
}

TColor QColorToColor(const QColor& Value)
{
    return QRgbToColor(Value.rgb());
}

// ---------------------------------------------------------------------------------------------
// Fonts, pens and brushes

TFont::TFont()
    : FName(QStringLiteral("Tahoma"))
    , FHeight(-11)
    , FColor(clWindowText)
{
}

// Copies the six font attributes; OnChange is not in the list, so the new font does not take the
// source's handler.
TFont::TFont(const TFont& Other)
    : FName(Other.FName)
    , FHeight(Other.FHeight)
    , FColor(Other.FColor)
    , FStyle(Other.FStyle)
    , FPitch(Other.FPitch)
    , FCharset(Other.FCharset)
{
}

// Goes through Assign, so the target keeps its own OnChange and fires it once when anything
// differs.
TFont& TFont::operator=(const TFont& Other)
{
    Assign(Other);
    return *this;
}

// Skips self-assignment and identical fonts, so OnChange fires only on a real change and only once
// after all six fields are copied.
void TFont::Assign(const TFont& Source)
{
    if (&Source == this || SameAs(Source))
        return;
    FName = Source.FName;
    FHeight = Source.FHeight;
    FColor = Source.FColor;
    FStyle = Source.FStyle;
    FPitch = Source.FPitch;
    FCharset = Source.FCharset;
    Changed();
}

bool TFont::SameAs(const TFont& Other) const
{
    return FName == Other.FName && FHeight == Other.FHeight && FColor == Other.FColor
        && FStyle == Other.FStyle && FPitch == Other.FPitch && FCharset == Other.FCharset;
}

// Shared by every setter; does nothing when no handler is set.
void TFont::Changed()
{
    if (OnChange)
        OnChange();
}

// An empty name is ignored, so the font keeps a family name.
void TFont::SetName(const QString& Value)
{
    if (Value.isEmpty() || Value == FName)
        return;
    FName = Value;
    Changed();
}

// A negative height is the character height in pixels. If PixelsPerInch() returns 96, height -11
// gives -MulDiv(-11, 72, 96) = 8 points; a positive height yields a negative size.
int TFont::Size() const
{
    return -MulDiv(FHeight, 72, PixelsPerInch());
}

// Stores the size as a negative pixel height; at 96 pixels per inch, 8 points becomes -MulDiv(8,
// 96, 72) = -11, so SetSize then Size returns 8 again through MulDiv's rounding.
void TFont::SetSize(int Value)
{
    SetHeight(-MulDiv(Value, PixelsPerInch(), 72));
}

void TFont::SetHeight(int Value)
{
    if (Value == FHeight)
        return;
    FHeight = Value;
    Changed();
}

void TFont::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    Changed();
}

void TFont::SetStyle(TFontStyles Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    Changed();
}

void TFont::SetPitch(TFontPitch Value)
{
    if (Value == FPitch)
        return;
    FPitch = Value;
    Changed();
}

void TFont::SetCharset(int Value)
{
    if (Value == FCharset)
        return;
    FCharset = Value;
    Changed();
}

// Builds a Qt font with an exact pixel size and antialiasing turned off in both branches, so text
// matches the canvas's pixel-exact drawing; fixed pitch also asks for a monospace family.
QFont TFont::ToQFont() const
{
    QFont f(FName);
    int px = FHeight < 0 ? -FHeight : FHeight;
    // A positive height is the full cell, scaled by 100/121 with rounding: height 13 gives (1300 +
    // 60) / 121 = 11 pixels; the max keeps tiny cells at one pixel.
    if (FHeight > 0)
        px = std::max(1, (FHeight * 100 + 60) / 121); // the cell holds about a fifth of leading
    // Height zero leaves px at 0, which becomes the default 11.
    if (px == 0)
        px = 11;
    f.setPixelSize(px);
    f.setBold(FStyle.Contains(fsBold));
    f.setItalic(FStyle.Contains(fsItalic));
    f.setUnderline(FStyle.Contains(fsUnderline));
    f.setStrikeOut(FStyle.Contains(fsStrikeOut));
    if (FPitch == fpFixed) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::Monospace, QFont::NoAntialias);
    } else {
        f.setStyleStrategy(QFont::NoAntialias);
    }
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Edits a private copy and then calls Assign once, so OnChange fires at most once and only if the
// result differs. Pixel size wins over point size, and when the source gives neither the current
// height stays. Colour and charset are not read from Source, so they keep their values.
void TFont::AssignQFont(const QFont& Source)
{
    TFont f(*this);
    f.FName = Source.family();
    if (Source.pixelSize() > 0)
        f.FHeight = -Source.pixelSize();
    else if (Source.pointSizeF() > 0)
        f.FHeight = -MulDiv(qRound(Source.pointSizeF()), PixelsPerInch(), 72);
    TFontStyles s;
    if (Source.bold())
        s.Include(fsBold);
    if (Source.italic())
        s.Include(fsItalic);
    if (Source.underline())
        s.Include(fsUnderline);
    if (Source.strikeOut())
        s.Include(fsStrikeOut);
    f.FStyle = s;
    f.FPitch = Source.fixedPitch() ? fpFixed : fpDefault;
    Assign(f);
}

// Copies colour, width, style and mode but not the change handler.
TPen::TPen(const TPen& Other)
    : FColor(Other.FColor)
    , FWidth(Other.FWidth)
    , FStyle(Other.FStyle)
    , FMode(Other.FMode)
{
}

TPen& TPen::operator=(const TPen& Other)
{
    Assign(Other);
    return *this;
}

// Compares all four fields first, so an assignment that changes nothing does not notify.
void TPen::Assign(const TPen& Source)
{
    if (&Source == this)
        return;
    if (FColor == Source.FColor && FWidth == Source.FWidth && FStyle == Source.FStyle
        && FMode == Source.FMode)
        return;
    FColor = Source.FColor;
    FWidth = Source.FWidth;
    FStyle = Source.FStyle;
    FMode = Source.FMode;
    Changed();
}

void TPen::Changed()
{
    if (OnChange)
        OnChange();
}

void TPen::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    Changed();
}

// Negative widths are ignored. Widths 0 and 1 both draw one-pixel lines, since PenPlot uses max(1,
// width) and SetupPainter maps widths up to 1 to Qt's cosmetic width 0.
void TPen::SetWidth(int Value)
{
    if (Value < 0 || Value == FWidth)
        return;
    FWidth = Value;
    Changed();
}

void TPen::SetStyle(TPenStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    Changed();
}

void TPen::SetMode(TPenMode Value)
{
    if (Value == FMode)
        return;
    FMode = Value;
    Changed();
}

TBrush::TBrush(const TBrush& Other)
    : FColor(Other.FColor)
    , FStyle(Other.FStyle)
{
}

TBrush& TBrush::operator=(const TBrush& Other)
{
    Assign(Other);
    return *this;
}

// Notifies only when colour or style differ; the handler itself is never copied.
void TBrush::Assign(const TBrush& Source)
{
    if (&Source == this || (FColor == Source.FColor && FStyle == Source.FStyle))
        return;
    FColor = Source.FColor;
    FStyle = Source.FStyle;
    Changed();
}

void TBrush::Changed()
{
    if (OnChange)
        OnChange();
}

// On a clear brush even the same colour counts as a change, because setting any colour turns the
// brush solid and listeners must hear of it.
void TBrush::SetColor(TColor Value)
{
    if (Value == FColor && FStyle != bsClear)
        return;
    FColor = Value;
    // Giving a clear brush a colour makes it solid, as the platform does.
    if (FStyle == bsClear)
        FStyle = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Raster operations

namespace {

// Selects the red, green and blue bytes of a QRgb, leaving out alpha.
constexpr QRgb kRgbMask = 0x00FFFFFF;

// Bitwise raster results also flip or clear the alpha byte, e.g. ~D turns an opaque pixel's alpha
// to 0; this restores full opacity so the RGB32 target stays consistent.
QRgb Opaque(QRgb V)
{
    return (V & kRgbMask) | 0xFF000000u;
}

// The pen's raster operation on one pixel.
QRgb ApplyPenMode(TPenMode Mode, QRgb P, QRgb D)
{
    // P is the pen colour and D the destination pixel; each case is one bitwise formula over the
    // packed value, so all channels change at once, and unlisted modes copy the pen.
    QRgb r;
    switch (Mode) {
    case pmBlack:
        r = 0;
        break;
    case pmWhite:
        r = kRgbMask;
        break;
    case pmNop:
        r = D;
        break;
    case pmNot:
        r = ~D;
        break;
    case pmCopy:
        r = P;
        break;
    case pmNotCopy:
        r = ~P;
        break;
    case pmMergePenNot:
        r = P | ~D;
        break;
    case pmMaskPenNot:
        r = P & ~D;
        break;
    case pmMergeNotPen:
        r = ~P | D;
        break;
    case pmMaskNotPen:
        r = ~P & D;
        break;
    case pmMerge:
        r = P | D;
        break;
    case pmNotMerge:
        r = ~(P | D);
        break;
    case pmMask:
        r = P & D;
        break;
    case pmNotMask:
        r = ~(P & D);
        break;
    case pmXor:
        r = P ^ D;
        break;
    case pmNotXor:
        r = ~(P ^ D);
        break;
    default:
        r = P;
        break;
    }
    return Opaque(r);
}

// The common copy modes of bitmap drawing; the rest copy.
QRgb ApplyCopyMode(TCopyMode Mode, QRgb S, QRgb D)
{
    // S is the source pixel and D the destination; unlisted modes, plain copy among them, take the
    // source unchanged.
    QRgb r;
    switch (Mode) {
    case cmBlackness:
        r = 0;
        break;
    case cmWhiteness:
        r = kRgbMask;
        break;
    case cmDstInvert:
        r = ~D;
        break;
    case cmNotSrcCopy:
        r = ~S;
        break;
    case cmNotSrcErase:
        r = ~(S | D);
        break;
    case cmSrcAnd:
        r = S & D;
        break;
    case cmSrcErase:
        r = S & ~D;
        break;
    case cmSrcInvert:
        r = S ^ D;
        break;
    case cmSrcPaint:
        r = S | D;
        break;
    case cmMergePaint:
        r = ~S | D;
        break;
    default:
        r = S;
        break;
    }
    return Opaque(r);
}

// On/off runs of the cosmetic pen styles.
const std::vector<int>& DashPattern(TPenStyle Style)
{
    // Runs alternate on, off, on and so on, in pixels; an empty pattern means a continuous line.
    // The vectors are static, so the returned references stay valid.
    static const std::vector<int> none;
    static const std::vector<int> dash { 18, 6 };
    static const std::vector<int> dot { 3, 3 };
    static const std::vector<int> dashDot { 9, 6, 3, 6 };
    static const std::vector<int> dashDotDot { 9, 3, 3, 3, 3, 3 };
    switch (Style) {
    case psDash:
        return dash;
    case psDot:
        return dot;
    case psDashDot:
        return dashDot;
    case psDashDotDot:
        return dashDotDot;
    default:
        return none;
    }
}

// Finds where Pos falls in the repeating pattern, with even-indexed runs on. Example: psDash
// totals 24, so Pos 20 gives at = 20, passes the first run of 18 and lands at 2 inside run 1,
// which is off.
bool DashOn(TPenStyle Style, int Pos)
{
    const auto& p = DashPattern(Style);
    if (p.empty())
        return true;
    int total = 0;
    for (int v : p)
        total += v;
    int at = Pos % total;
    for (size_t i = 0; i < p.size(); ++i) {
        if (at < p[i])
            return i % 2 == 0;
        at -= p[i];
    }
    return true;
}

// Hatches repeat every 8 pixels on absolute coordinates, so neighbouring fills line up;
// bsFDiagonal sets pixels whose x and y agree modulo 8, and solid or unknown styles answer true.
bool HatchOn(TBrushStyle Style, int X, int Y)
{
    const int x = X & 7;
    const int y = Y & 7;
    switch (Style) {
    case bsHorizontal:
        return y == 0;
    case bsVertical:
        return x == 0;
    case bsFDiagonal:
        return x == y;
    case bsBDiagonal:
        return x == 7 - y;
    case bsCross:
        return x == 0 || y == 0;
    case bsDiagCross:
        return x == y || x == 7 - y;
    default:
        return true;
    }
}

// Chooses the QPainter raster operation for shapes drawn through Qt; pen modes without an entry
// draw as a plain blend on that path, unlike ApplyPenMode, which has its own formula for sixteen
// modes.
QPainter::CompositionMode CompositionFor(TPenMode Mode)
{
    switch (Mode) {
    case pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
        return QPainter::RasterOp_NotSourceXorDestination;
    case pmNot:
        return QPainter::RasterOp_NotDestination;
    case pmMask:
        return QPainter::RasterOp_SourceAndDestination;
    case pmMerge:
        return QPainter::RasterOp_SourceOrDestination;
    case pmNotCopy:
        return QPainter::RasterOp_NotSource;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// psClear becomes Qt::NoPen and unlisted styles draw solid.
Qt::PenStyle QtPenStyle(TPenStyle Style)
{
    switch (Style) {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

Qt::BrushStyle QtBrushStyle(TBrushStyle Style)
{
    switch (Style) {
    case bsClear:
        return Qt::NoBrush;
    case bsHorizontal:
        return Qt::HorPattern;
    case bsVertical:
        return Qt::VerPattern;
    case bsFDiagonal:
        return Qt::FDiagPattern;
    case bsBDiagonal:
        return Qt::BDiagPattern;
    case bsCross:
        return Qt::CrossPattern;
    case bsDiagCross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::SolidPattern;
    }
}

// Negative sizes clamp to zero; the image is RGB32 and starts white, the colour of a fresh bitmap.
QImage NewImage(int Width, int Height)
{
    QImage img(std::max(0, Width), std::max(0, Height), QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Regions

TRegion TRegion::FromRect(const TRect& R)
{
    // An empty rectangle leaves the region empty; otherwise QRegion takes left, top, width and
    // height.
    TRegion r;
    if (!R.IsEmpty())
        r.FRegion = QRegion(R.Left, R.Top, R.Width(), R.Height());
    return r;
}

// Builds the region from what RoundRect actually paints, so a clip region and a drawn rounded
// rectangle of the same size cover the same pixels.
TRegion TRegion::FromRoundRect(int X1, int Y1, int X2, int Y2, int W, int H)
{
    // Reversed or zero-size corners give an empty region rather than being normalised.
    if (X2 <= X1 || Y2 <= Y1)
        return {};
    // The shape as the canvas fills it, read back pixel by pixel.
    QImage mask(X2 - X1, Y2 - Y1, QImage::Format_RGB32);
    mask.fill(Qt::white);
    // A black pen and brush on a white mask make every painted pixel exactly 0 in RGB, which the
    // scan below tests for.
    TCanvas c(&mask);
    c.Brush().SetColor(clBlack);
    c.Pen().SetColor(clBlack);
    c.RoundRect(0, 0, X2 - X1, Y2 - Y1, W, H);
    QRegion region;
    // Each row is split into runs of black pixels; each run becomes a one-pixel-high rectangle
    // shifted back by X1 and Y1, and QRegion merges them.
    for (int y = 0; y < mask.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        int x = 0;
        while (x < mask.width()) {
            while (x < mask.width() && (line[x] & kRgbMask) != 0)
                ++x;
            const int start = x;
            while (x < mask.width() && (line[x] & kRgbMask) == 0)
                ++x;
            if (x > start)
                region += QRect(X1 + start, Y1 + y, x - start, 1);
        }
    }
    return FromQRegion(region);
}

TRegion TRegion::FromQRegion(const QRegion& R)
{
    TRegion r;
    r.FRegion = R;
    return r;
}

// An empty region gives the default rectangle; otherwise the bounding box is converted from Qt's
// left, top, width, height form.
TRect TRegion::Bounds() const
{
    if (FRegion.isEmpty())
        return {};
    const QRect b = FRegion.boundingRect();
    return ::Bounds(b.left(), b.top(), b.width(), b.height());
}

// Normalises the corners, so CreateRectRgn(10, 10, 0, 0) equals CreateRectRgn(0, 0, 10, 10).
TRegion CreateRectRgn(int X1, int Y1, int X2, int Y2)
{
    return TRegion::FromRect(Rect(std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)));
}

TRegion CreateRoundRectRgn(int X1, int Y1, int X2, int Y2, int W, int H)
{
    return TRegion::FromRoundRect(X1, Y1, X2, Y2, W, H);
}

// Corners are normalised and a zero-width or zero-height box gives an empty region; each row then
// takes the pixels whose centres fall inside the ellipse inscribed in the box.
TRegion CreateEllipticRgn(int X1, int Y1, int X2, int Y2)
{
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    if (X2 == X1 || Y2 == Y1)
        return {};
    const double cx = (X1 + X2) / 2.0;
    const double cy = (Y1 + Y2) / 2.0;
    const double rx = (X2 - X1) / 2.0;
    const double ry = (Y2 - Y1) / 2.0;
    QRegion region;
    for (int y = Y1; y < Y2; ++y) {
        // dy is the row centre's offset from the ellipse centre in units of the vertical radius;
        // rows with dy squared above 1 miss the ellipse.
        const double dy = (y + 0.5 - cy) / ry;
        if (dy * dy > 1.0)
            continue;
        // half is the ellipse's half-width at that row. Example for the box (0,0,4,4): row 0 has
        // dy = -0.75 and half ≈ 1.32, so left = ceil(0.18) = 1 and right = floor(2.82) = 2, two
        // pixels; row 1 has half ≈ 1.94 and covers pixels 0 to 3.
        const double half = rx * std::sqrt(1.0 - dy * dy);
        // Pixels whose centres x + 0.5 lie within cx +- half.
        const int left = static_cast<int>(std::ceil(cx - half - 0.5));
        const int right = static_cast<int>(std::floor(cx + half - 0.5));
        if (right >= left)
            region += QRect(left, y, right - left + 1, 1);
    }
    return TRegion::FromQRegion(region);
}

// Computes the result before assigning Dest, so Dest may be A or B; unknown modes copy A. The
// answer classifies the result: NULLREGION when empty, SIMPLEREGION for a single rectangle,
// COMPLEXREGION otherwise.
int CombineRgn(TRegion& Dest, const TRegion& A, const TRegion& B, int Mode)
{
    const QRegion& a = A.ToQRegion();
    const QRegion& b = B.ToQRegion();
    QRegion r;
    switch (Mode) {
    case RGN_AND:
        r = a & b;
        break;
    case RGN_OR:
        r = a | b;
        break;
    case RGN_XOR:
        r = a ^ b;
        break;
    case RGN_DIFF:
        r = a - b;
        break;
    default:
        r = a;
        break;
    }
    Dest = TRegion::FromQRegion(r);
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool PtInRegion(const TRegion& R, int X, int Y)
{
    return R.Contains(X, Y);
}

// ---------------------------------------------------------------------------------------------
// Pictures

void TGraphic::SetTransparent(bool Value)
{
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    Changed();
}

void TGraphic::Changed()
{
    if (OnChange)
        OnChange();
}

// Renders the graphic to a QImage and converts it to ARGB32 so PaintImage blends by alpha; passing
// true skips fully transparent pixels. The whole image is stretched to Dest.
void TGraphic::DrawOn(TCanvas& Canvas, const TRect& Dest) const
{
    const QImage img = ToImage();
    if (img.isNull())
        return;
    Canvas.PaintImage(
        img.convertToFormat(QImage::Format_ARGB32), Dest, Rect(0, 0, img.width(), img.height()), true);
}

// The canvas keeps a pointer to FImage itself, so later reassignments of FImage in SetSize, Assign
// and the loaders reach the canvas with no rewiring.
TBitmap::TBitmap()
    : FCanvas(std::make_unique<TCanvas>(&FImage))
{
}

// Delegates to the default constructor so the canvas exists before SetSize runs.
TBitmap::TBitmap(int Width, int Height)
    : TBitmap()
{
    SetSize(Width, Height);
}

TBitmap::~TBitmap() = default;

// Deep-copies the pixels with copy() and takes format, palette and transparency settings; the
// canvas with its pen, brush and font stays as it was.
void TBitmap::Assign(const TBitmap& Source)
{
    if (&Source == this)
        return;
    FImage = Source.FImage.copy();
    FPixelFormat = Source.FPixelFormat;
    FPalette = Source.FPalette;
    FTransparentMode = Source.FTransparentMode;
    FTransparentColor = Source.FTransparentColor;
    FTransparent = Source.FTransparent;
    Changed();
}

int TBitmap::Width() const
{
    return FImage.width();
}
int TBitmap::Height() const
{
    return FImage.height();
}
void TBitmap::SetWidth(int Value)
{
    SetSize(Value, Height());
}
void TBitmap::SetHeight(int Value)
{
    SetSize(Width(), Value);
}

// Negative sizes clamp to zero and an unchanged size does nothing. Otherwise a fresh white image
// replaces FImage with the old pixels at its top-left, so growing pads with white and shrinking
// crops the right and bottom.
void TBitmap::SetSize(int Width, int Height)
{
    Width = std::max(0, Width);
    Height = std::max(0, Height);
    if (Width == FImage.width() && Height == FImage.height())
        return;
    QImage img = NewImage(Width, Height);
    if (!FImage.isNull() && Width > 0 && Height > 0) {
        QPainter p(&img);
        // Source mode copies pixels as they are instead of blending their alpha onto the white
        // background.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, FImage);
    }
    FImage = img;
    Changed();
}

TCanvas& TBitmap::Canvas()
{
    return *FCanvas;
}
const TCanvas& TBitmap::Canvas() const
{
    return *FCanvas;
}

// Only the switch to pf1bit changes pixels: pure white stays white and every other colour turns
// black, which cannot be undone. Other formats are only recorded and matter later when saving.
void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    FPixelFormat = Value;
    if (Value == pf1bit) {
        for (int y = 0; y < FImage.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(FImage.scanLine(y));
            for (int x = 0; x < FImage.width(); ++x)
                line[x] = (line[x] & kRgbMask) == kRgbMask ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    Changed();
}

// Turning monochrome off returns to pfDevice only from pf1bit; the pixels stay black and white.
void TBitmap::SetMonochrome(bool Value)
{
    if (Value)
        SetPixelFormat(pf1bit);
    else if (FPixelFormat == pf1bit)
        SetPixelFormat(pfDevice);
}

// A fixed mode with a set colour answers that colour; otherwise the bottom-left pixel is the key,
// and an image with no pixels answers clDefault.
TColor TBitmap::TransparentColor() const
{
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault)
        return FTransparentColor;
    if (FImage.isNull() || FImage.width() == 0 || FImage.height() == 0)
        return clDefault;
    return QRgbToColor(FImage.pixel(0, FImage.height() - 1));
}

// clDefault switches to automatic mode and any other colour to fixed; this always notifies, even
// when nothing changes.
void TBitmap::SetTransparentColor(TColor Value)
{
    FTransparentColor = Value;
    FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value)
{
    if (Value == FTransparentMode)
        return;
    // Leaving automatic mode with no colour captures the current bottom-left pixel as the fixed
    // key: the mode is already fixed here, but the colour is still clDefault, so TransparentColor
    // falls through to the pixel. Entering automatic mode forgets the stored colour.
    FTransparentMode = Value;
    if (Value == tmAuto)
        FTransparentColor = clDefault;
    else if (FTransparentColor == clDefault)
        FTransparentColor = TransparentColor();
    Changed();
}

// Without transparency the image comes back as is. With it, an ARGB32 copy has every pixel
// matching the key set to 0, fully transparent, so alpha-aware drawing skips them.
QImage TBitmap::ToImage() const
{
    if (!FTransparent || FImage.isNull())
        return FImage;
    QImage img = FImage.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ColorToQRgb(TransparentColor()) & kRgbMask;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & kRgbMask) == key)
                line[x] = 0;
    }
    return img;
}

// Non-null pixels are stored as RGB32, with alpha images flattened onto white. The source's bit
// depth becomes the pixel format, and an 8-bit indexed source also keeps its colour table, so
// saving can reproduce the format. A null source leaves a null image.
void TBitmap::LoadFromImage(const QImage& Source)
{
    if (Source.isNull()) {
        FImage = QImage();
    } else if (Source.hasAlphaChannel()) {
        // Transparent parts come out white, as on a fresh bitmap.
        QImage img = NewImage(Source.width(), Source.height());
        QPainter p(&img);
        p.drawImage(0, 0, Source);
        p.end();
        FImage = img;
    } else {
        FImage = Source.convertToFormat(QImage::Format_RGB32);
    }
    // Depths other than 1, 8, 24 and 32 fall back to pfDevice.
    FPixelFormat = Source.depth() == 1 ? pf1bit
        : Source.depth() == 8          ? pf8bit
        : Source.depth() == 24         ? pf24bit
        : Source.depth() == 32         ? pf32bit
                                       : pfDevice;
    FPalette = Source.format() == QImage::Format_Indexed8 ? Source.colorTable() : QList<QRgb>();
    Changed();
}

// Only pf8bit bitmaps are re-encoded: the pixels are quantised to 8-bit indices with threshold
// dithering, using the stored palette when there is one, and the colour table is padded with black
// to 256 entries. Other formats are written from the RGB32 pixels.
QImage TBitmap::EncodedImage() const
{
    if (FImage.isNull() || FPixelFormat != pf8bit)
        return FImage;
    QImage indexed = FPalette.isEmpty()
        ? FImage.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
        : FImage.convertToFormat(QImage::Format_Indexed8, FPalette, Qt::ThresholdDither);
    QList<QRgb> table = indexed.colorTable();
    table.resize(256, qRgb(0, 0, 0));
    indexed.setColorTable(table);
    return indexed;
}

// A file Qt cannot decode raises EInvalidGraphic and leaves the bitmap untouched.
void TBitmap::LoadFromFile(const QString& FileName)
{
    QImage img;
    if (!img.load(FileName))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    LoadFromImage(img);
}

// Writes BMP whatever the file name's extension; a failed write raises EInvalidGraphic.
void TBitmap::SaveToFile(const QString& FileName) const
{
    if (!EncodedImage().save(FileName, "BMP"))
        throw EInvalidGraphic(QStringLiteral("Cannot write bitmap ") + FileName);
}

void TBitmap::LoadFromData(const QByteArray& Data)
{
    QImage img;
    if (!img.loadFromData(Data))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    LoadFromImage(img);
}

// Encodes BMP into memory through a QBuffer that writes straight into data.
QByteArray TBitmap::SaveToData() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!EncodedImage().save(&buffer, "BMP"))
        throw EInvalidGraphic(QStringLiteral("Cannot write bitmap"));
    return data;
}

// Paints the raw RGB32 pixels; since they carry no alpha, a transparent bitmap is keyed on its
// bottom-left pixel inside PaintImage.
void TBitmap::DrawOn(TCanvas& Canvas, const TRect& Dest) const
{
    if (FImage.isNull())
        return;
    Canvas.PaintImage(FImage, Dest, Rect(0, 0, Width(), Height()), FTransparent);
}

// ---------------------------------------------------------------------------------------------
// The canvas

TCanvas::TCanvas() = default;

// The canvas does not own Target; the image must outlive the drawing, and most calls return early
// on nullptr or a null image.
TCanvas::TCanvas(QImage* Target)
    : FTarget(Target)
{
}

TCanvas::~TCanvas() = default;

void TCanvas::SetTarget(QImage* Value)
{
    FTarget = Value;
}

// Called before a drawing operation modifies the target; Changed follows it, so listeners can
// bracket each modification.
void TCanvas::Changing()
{
    if (OnChanging)
        OnChanging();
}

void TCanvas::Changed()
{
    if (OnChange)
        OnChange();
}

// The drawable area: the target's bounds, narrowed by the clip rectangle when one is set. An empty
// intersection gives an empty rectangle, so nothing draws.
TRect TCanvas::Clip() const
{
    if (FTarget == nullptr || FTarget->isNull())
        return {};
    TRect r = Rect(0, 0, FTarget->width(), FTarget->height());
    if (FHasClip)
        IntersectRect(r, r, FClip);
    return r;
}

TRect TCanvas::ClipRect() const
{
    return Clip();
}

// Stored as given; Clip intersects it with the target on every use, so it may extend past the
// image.
void TCanvas::SetClipRect(const TRect& Value)
{
    FHasClip = true;
    FClip = Value;
}

// The first call with no clip just sets it; later calls narrow it, and disjoint rectangles leave
// an empty clip until ResetClip.
void TCanvas::IntersectClipRect(const TRect& Value)
{
    if (FHasClip)
        IntersectRect(FClip, FClip, Value);
    else
        FClip = Value;
    FHasClip = true;
}

// Clears both the rectangle and the region.
void TCanvas::ResetClip()
{
    FHasClip = false;
    FClip = {};
    ResetClipRegion();
}

void TCanvas::SetClipRegion(const TRegion& Value)
{
    FHasRegion = true;
    FRegion = Value;
}

void TCanvas::ResetClipRegion()
{
    FHasRegion = false;
    FRegion = TRegion();
}

// Gives QPainter the same limits the pixel code uses: the rectangle R, further cut by the clip
// region when one is set.
void TCanvas::ClipPainter(QPainter& P, const TRect& R) const
{
    QRegion clip(QRect(R.Left, R.Top, R.Width(), R.Height()));
    if (FHasRegion)
        clip &= FRegion.ToQRegion();
    P.setClipRegion(clip);
}

// A pixel is drawable when it lies in Clip() and also passes InRegion.
bool TCanvas::Visible(int X, int Y) const
{
    return Clip().Contains({ X, Y }) && InRegion(X, Y);
}

// Writes one pixel directly, forced opaque, with no pen mode applied.
void TCanvas::Plot(int X, int Y, QRgb Value)
{
    if (Visible(X, Y))
        reinterpret_cast<QRgb*>(FTarget->scanLine(Y))[X] = Opaque(Value);
}

// Stamps a w-by-w square at each line step, combining each pixel with the destination by the pen
// mode. DashPos advances on every step, drawn or not, so dashes stay aligned. The square starts (w
// - 1) / 2 before the point, so even widths reach one pixel further right and down: width 4 covers
// X-1 to X+2.
void TCanvas::PenPlot(int X, int Y, QRgb PenColour, int& DashPos, const TRect& ClipR)
{
    const bool on = DashOn(FPen.Style(), DashPos++);
    if (!on)
        return;
    const int w = std::max(1, FPen.Width());
    const int o = (w - 1) / 2;
    for (int yy = Y - o; yy < Y - o + w; ++yy) {
        for (int xx = X - o; xx < X - o + w; ++xx) {
            if (!ClipR.Contains({ xx, yy }) || !InRegion(xx, yy))
                continue;
            QRgb& px = reinterpret_cast<QRgb*>(FTarget->scanLine(yy))[xx];
            px = ApplyPenMode(FPen.Mode(), PenColour, px);
        }
    }
}

// Includes the end pixel only when IncludeEnd is set, so chained segments share vertices without
// drawing them twice, which matters for xor modes.
void TCanvas::PenLine(int X1, int Y1, int X2, int Y2, bool IncludeEnd)
{
    if (FPen.Style() == psClear || FTarget == nullptr)
        return;
    const QRgb colour = ColorToQRgb(FPen.Color());
    const TRect clip = Clip();
    // A solid, thin, copy-mode horizontal line is written as one span straight into the scan line,
    // bypassing PenPlot.
    if (Y1 == Y2 && FPen.Width() <= 1 && FPen.Style() == psSolid && FPen.Mode() == pmCopy) {
        // The common horizontal line: one span.
        if (X1 == X2 && !IncludeEnd)
            return;
        // from and to make a half-open span that always holds (X1, Y1). Example: X1 = 5, X2 = 2
        // without the end gives from 3, to 6, pixels 3 to 5; X1 = 2, X2 = 5 gives pixels 2 to 4.
        const int from = std::min(X1, X2) + (X2 < X1 && !IncludeEnd ? 1 : 0);
        const int to = std::max(X1, X2) + (X2 > X1 && !IncludeEnd ? 0 : 1);
        if (Y1 >= clip.Top && Y1 < clip.Bottom) {
            auto* line = reinterpret_cast<QRgb*>(FTarget->scanLine(Y1));
            for (int x = std::max(from, clip.Left); x < std::min(to, clip.Right); ++x)
                if (InRegion(x, Y1))
                    line[x] = colour;
        }
        return;
    }
    int dashPos = 0;
    const int dx = std::abs(X2 - X1);
    const int dy = std::abs(Y2 - Y1);
    const int sx = X1 < X2 ? 1 : -1;
    const int sy = Y1 < Y2 ? 1 : -1;
    int x = X1;
    int y = Y1;
    // Bresenham's algorithm: err tracks how far the pixel path is from the ideal line, and each
    // step moves in x, y or both.
    int err = dx - dy;
    while (x != X2 || y != Y2) {
        PenPlot(x, y, colour, dashPos, clip);
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
    if (IncludeEnd)
        PenPlot(x, y, colour, dashPos, clip);
}

// Fills the half-open span X1..X2 on row Y within Clip(); hatched brushes set only the pattern's
// on pixels and leave the rest untouched.
void TCanvas::BrushSpan(int X1, int X2, int Y)
{
    if (FBrush.Style() == bsClear)
        return;
    const TRect clip = Clip();
    if (Y < clip.Top || Y >= clip.Bottom)
        return;
    X1 = std::max(X1, clip.Left);
    X2 = std::min(X2, clip.Right);
    const QRgb colour = ColorToQRgb(FBrush.Color());
    auto* line = reinterpret_cast<QRgb*>(FTarget->scanLine(Y));
    for (int x = X1; x < X2; ++x)
        if ((FBrush.Style() == bsSolid || HatchOn(FBrush.Style(), x, Y)) && InRegion(x, Y))
            line[x] = colour;
}

void TCanvas::BrushFill(const TRect& R)
{
    if (R.IsEmpty() || FTarget == nullptr)
        return;
    for (int y = R.Top; y < R.Bottom; ++y)
        BrushSpan(R.Left, R.Right, y);
}

// Fills with the given colour whatever the brush style and pen mode, within Clip() and, when set,
// the clip region.
void TCanvas::FillRectColor(const TRect& R, TColor Color)
{
    TRect r;
    if (R.IsEmpty() || !IntersectRect(r, R, Clip()))
        return;
    const QRgb colour = ColorToQRgb(Color);
    if (FHasRegion) {
        // QRegion's rectangles have inclusive right and bottom edges, hence <= and the + 1.
        for (const QRect& q : FRegion.ToQRegion() & QRect(r.Left, r.Top, r.Width(), r.Height()))
            for (int y = q.top(); y <= q.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(FTarget->scanLine(y));
                std::fill(line + q.left(), line + q.right() + 1, colour);
            }
        return;
    }
    for (int y = r.Top; y < r.Bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(FTarget->scanLine(y));
        std::fill(line + r.Left, line + r.Right, colour);
    }
}

// Fills the half-open row segment X1..X2 at Y.
void TCanvas::HLine(int X1, int X2, int Y, TColor Color)
{
    FillRectColor(Rect(X1, Y, X2, Y + 1), Color);
}

void TCanvas::MoveTo(int X, int Y)
{
    FPenPos = { X, Y };
}

// The end point is not drawn but becomes the pen position, so a run of LineTo calls draws each
// joint once.
void TCanvas::LineTo(int X, int Y)
{
    Changing();
    PenLine(FPenPos.X, FPenPos.Y, X, Y, false);
    FPenPos = { X, Y };
    Changed();
}

// Joins consecutive points, each segment without its end, so the last point itself is not drawn
// and a single point draws nothing; the pen position does not move.
void TCanvas::Polyline(const std::vector<TPoint>& Points)
{
    if (Points.empty())
        return;
    Changing();
    for (size_t i = 1; i < Points.size(); ++i)
        PenLine(Points[i - 1].X, Points[i - 1].Y, Points[i].X, Points[i].Y, false);
    Changed();
}

// Matches QPainter to the canvas: no antialiasing, the same clip as the pixel code, the pen (a
// width of 1 or less becomes Qt's cosmetic width 0), the brush, and the pen mode's composition.
void TCanvas::SetupPainter(QPainter& P) const
{
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setRenderHint(QPainter::TextAntialiasing, false);
    ClipPainter(P, Clip());
    if (FPen.Style() == psClear) {
        P.setPen(Qt::NoPen);
    } else {
        QPen pen(ColorToQColor(FPen.Color()));
        pen.setWidth(FPen.Width() <= 1 ? 0 : FPen.Width());
        pen.setStyle(QtPenStyle(FPen.Style()));
        P.setPen(pen);
    }
    QBrush brush(ColorToQColor(FBrush.Color()), QtBrushStyle(FBrush.Style()));
    P.setBrush(brush);
    P.setCompositionMode(CompositionFor(FPen.Mode()));
}

// Drawn by QPainter, so the pen mode goes through CompositionFor rather than ApplyPenMode; fewer
// than two points draw nothing.
void TCanvas::Polygon(const std::vector<TPoint>& Points)
{
    if (Points.size() < 2 || FTarget == nullptr || FTarget->isNull())
        return;
    Changing();
    QPolygon poly;
    for (const auto& p : Points)
        poly << QPoint(p.X, p.Y);
    QPainter p(FTarget);
    SetupPainter(p);
    p.drawPolygon(poly);
    p.end();
    Changed();
}

// Right and bottom are exclusive: the outline runs on columns X1 and X2 - 1 and rows Y1 and Y2 -
// 1, with the brush inside the pen's width.
void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    if (X2 <= X1 || Y2 <= Y1 || FTarget == nullptr)
        return;
    Changing();
    if (FPen.Style() == psClear) {
        // With no pen the fill is BrushFill(X1, Y1, X2 - 1, Y2 - 1), so a rectangle from 0 to 10
        // fills columns 0 to 8.
        BrushFill(Rect(X1, Y1, X2 - 1, Y2 - 1));
        Changed();
        return;
    }
    const int w = std::max(1, FPen.Width());
    // The interior starts w pixels in from each edge; with w = 1 and (0,0,10,10) it covers 1 to 8.
    BrushFill(Rect(X1 + w, Y1 + w, X2 - w, Y2 - w));
    if (w == 1) {
        // A rectangle one pixel thick is a single line; otherwise each of the four edges stops
        // before its end so every corner is drawn once.
        if (X2 - X1 == 1 || Y2 - Y1 == 1) {
            PenLine(X1, Y1, X2 - 1, Y2 - 1, true);
        } else {
            PenLine(X1, Y1, X2 - 1, Y1, false);
            PenLine(X2 - 1, Y1, X2 - 1, Y2 - 1, false);
            PenLine(X2 - 1, Y2 - 1, X1, Y2 - 1, false);
            PenLine(X1, Y2 - 1, X1, Y1, false);
        }
    } else {
        // Wide pens: a frame of the pen's width inside the rectangle.
        const TPen saved(FPen);
        FPen.SetWidth(1);
        FPen.SetStyle(psSolid);
        // Ring i sits i pixels inside the outer edge and is drawn with a solid one-pixel pen, so
        // wide frames ignore dash styles; the loop stops early when the rectangle is too small for
        // w rings, and a ring collapsed to a line is drawn as one line.
        for (int i = 0; i < w && X1 + i < X2 - i && Y1 + i < Y2 - i; ++i) {
            const int l = X1 + i, t = Y1 + i, r = X2 - 1 - i, b = Y2 - 1 - i;
            if (l == r || t == b) {
                PenLine(l, t, r, b, true);
            } else {
                PenLine(l, t, r, t, false);
                PenLine(r, t, r, b, false);
                PenLine(r, b, l, b, false);
                PenLine(l, b, l, t, false);
            }
        }
        // Restoring through Assign fires the pen's OnChange, since the width differs from the
        // saved one.
        FPen.Assign(saved);
    }
    Changed();
}

// Uses the brush with its style, so a clear brush leaves the area untouched.
void TCanvas::FillRect(const TRect& R)
{
    if (R.IsEmpty() || FTarget == nullptr)
        return;
    Changing();
    BrushFill(R);
    Changed();
}

// Draws a one-pixel border inside R in the brush colour, ignoring hatch patterns; a clear brush
// draws nothing.
void TCanvas::FrameRect(const TRect& R)
{
    if (R.IsEmpty() || FTarget == nullptr || FBrush.Style() == bsClear)
        return;
    Changing();
    const TColor c = FBrush.Color();
    FillRectColor(Rect(R.Left, R.Top, R.Right, R.Top + 1), c);
    FillRectColor(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom), c);
    FillRectColor(Rect(R.Left, R.Top, R.Left + 1, R.Bottom), c);
    FillRectColor(Rect(R.Right - 1, R.Top, R.Right, R.Bottom), c);
    Changed();
}

// X3 and Y3 are the corner ellipse's width and height, halved into radii for Qt. The Qt rectangle
// is one pixel smaller because a stroked Qt rectangle covers its size plus the pen width, so the
// outline ends at X2 - 1 and Y2 - 1 as in Rectangle.
void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    if (X2 <= X1 || Y2 <= Y1 || FTarget == nullptr || FTarget->isNull())
        return;
    Changing();
    QPainter p(FTarget);
    SetupPainter(p);
    const QRect r(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1);
    // Corners of one pixel or less give a plain rectangle.
    if (X3 <= 1 || Y3 <= 1)
        p.drawRect(r);
    else
        p.drawRoundedRect(r, X3 / 2.0, Y3 / 2.0, Qt::AbsoluteSize);
    p.end();
    Changed();
}

// Uses the same one-pixel shrink as RoundRect so the ellipse fits the half-open box.
void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    if (X2 <= X1 || Y2 <= Y1 || FTarget == nullptr || FTarget->isNull())
        return;
    Changing();
    QPainter p(FTarget);
    SetupPainter(p);
    p.drawEllipse(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
    p.end();
    Changed();
}

// Inverts alternate border pixels in a checkerboard chosen by the parity of x + y; inverting twice
// restores them, so drawing the same rectangle again erases it. The checks on R.Bottom - 1 and
// R.Right - 1 keep a one-pixel-high or wide rectangle from inverting a pixel twice, and the side
// loops skip the corner rows.
void TCanvas::DrawFocusRect(const TRect& R)
{
    if (R.IsEmpty() || FTarget == nullptr)
        return;
    Changing();
    auto invert = [this](int x, int y) {
        if (((x + y) & 1) == 0 && Visible(x, y)) {
            QRgb& px = reinterpret_cast<QRgb*>(FTarget->scanLine(y))[x];
            px = Opaque(~px);
        }
    };
    for (int x = R.Left; x < R.Right; ++x) {
        invert(x, R.Top);
        if (R.Bottom - 1 > R.Top)
            invert(x, R.Bottom - 1);
    }
    for (int y = R.Top + 1; y < R.Bottom - 1; ++y) {
        invert(R.Left, y);
        if (R.Right - 1 > R.Left)
            invert(R.Right - 1, y);
    }
    Changed();
}

// Answers -1 with no target or for a point outside Clip() or the clip region.
TColor TCanvas::Pixels(int X, int Y) const
{
    if (FTarget == nullptr || !Visible(X, Y))
        return -1;
    return QRgbToColor(reinterpret_cast<const QRgb*>(FTarget->constScanLine(Y))[X]);
}

// Writes straight through Plot, so the pen mode and brush play no part.
void TCanvas::SetPixels(int X, int Y, TColor Value)
{
    if (FTarget == nullptr || !Visible(X, Y))
        return;
    Changing();
    Plot(X, Y, ColorToQRgb(Value));
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Text

int TCanvas::TextWidth(const QString& Text) const
{
    return QFontMetrics(FFont.ToQFont()).horizontalAdvance(Text);
}

// Answers the font's line height; Text does not affect it.
int TCanvas::TextHeight(const QString& Text) const
{
    Q_UNUSED(Text);
    return QFontMetrics(FFont.ToQFont()).height();
}

TSize TCanvas::TextExtent(const QString& Text) const
{
    return { TextWidth(Text), TextHeight(Text) };
}

// Y is the top of the line and the baseline sits at Y plus the ascent. Opaque first fills the
// text's box with the brush colour. A valid prefix index draws a one-pixel underline one pixel
// below the baseline, as wide as that character's advance.
void TCanvas::DrawTextLine(QPainter& P, int X, int Y, const QString& Text, int PrefixIndex, bool Opaque)
{
    const QFontMetrics fm(P.font());
    const int w = fm.horizontalAdvance(Text);
    if (Opaque)
        P.fillRect(QRect(X, Y, w, fm.height()), ColorToQColor(FBrush.Color()));
    P.setPen(ColorToQColor(FFont.Color()));
    P.drawText(X, Y + fm.ascent(), Text);
    if (PrefixIndex >= 0 && PrefixIndex < Text.size()) {
        const int x1 = X + fm.horizontalAdvance(Text.left(PrefixIndex));
        const int x2 = X + fm.horizontalAdvance(Text.left(PrefixIndex + 1));
        const int y = Y + fm.ascent() + 1;
        P.fillRect(QRect(x1, y, x2 - x1, 1), ColorToQColor(FFont.Color()));
    }
}

// Moves the pen position to the end of the text even when there is no target. Composition is
// forced to source-over, so pen modes never affect text, and a non-clear brush paints behind the
// glyphs.
void TCanvas::TextOut(int X, int Y, const QString& Text)
{
    if (FTarget == nullptr || FTarget->isNull()) {
        FPenPos = { X + TextWidth(Text), Y };
        return;
    }
    Changing();
    QPainter p(FTarget);
    SetupPainter(p);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setFont(FFont.ToQFont());
    DrawTextLine(p, X, Y, Text, -1, FBrush.Style() != bsClear);
    p.end();
    FPenPos = { X + TextWidth(Text), Y };
    Changed();
}

// A non-clear brush fills all of R, not just the text box, before the text is drawn at (X, Y). The
// painter clip is set twice; the second call, with R cut by Clip(), is the one that holds.
void TCanvas::TextRect(const TRect& R, int X, int Y, const QString& Text)
{
    if (FTarget == nullptr || FTarget->isNull())
        return;
    Changing();
    if (FBrush.Style() != bsClear)
        FillRectColor(R, FBrush.Color());
    TRect clip;
    if (IntersectRect(clip, R, Clip())) {
        QPainter p(FTarget);
        SetupPainter(p);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        ClipPainter(p, clip);
        p.setFont(FFont.ToQFont());
        DrawTextLine(p, X, Y, Text, -1, false);
    }
    Changed();
}

namespace {

// Removes the accelerator markers: "&&" is one "&", "&x" underlines x. Answers the index of the
// underlined character in the result, or -1.
QString StripPrefix(const QString& Text, int& PrefixIndex)
{
    QString out;
    PrefixIndex = -1;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'&') {
            if (i + 1 < Text.size() && Text[i + 1] == u'&') {
                out += u'&';
                ++i;
                continue;
            }
            // A lone & at the end is dropped and marks nothing; with several markers the last
            // wins. Example: "Save &As" gives "Save As" with index 5, and "A&&B" gives "A&B" with
            // -1.
            if (i + 1 < Text.size())
                PrefixIndex = static_cast<int>(out.size());
            continue;
        }
        out += Text[i];
    }
    return out;
}

// Each tab becomes spaces up to the next output column that is a multiple of 8, and the do-while
// always adds at least one. Example: ab, a tab, then c becomes ab, six spaces and c.
QString ExpandTabs(const QString& Text)
{
    QString out;
    for (QChar c : Text) {
        if (c == u'\t') {
            do
                out += u' ';
            while (out.size() % 8 != 0);
        } else {
            out += c;
        }
    }
    return out;
}

// Text that fits comes back unchanged; otherwise characters are cut from the end until the rest
// plus three dots fits. If nothing fits the result is just the dots, which may still be wider than
// Width.
QString ElideEnd(const QFontMetrics& Fm, const QString& Text, int Width)
{
    const QString dots = QStringLiteral("...");
    if (Fm.horizontalAdvance(Text) <= Width)
        return Text;
    QString s = Text;
    while (!s.isEmpty() && Fm.horizontalAdvance(s + dots) > Width)
        s.chop(1);
    return s + dots;
}

// Keeps everything from the last backslash or slash on and shortens the part before it; the tail
// is never cut, so a long file name can still overflow. With no separator, or one only at index 0,
// it falls back to ElideEnd.
QString ElidePath(const QFontMetrics& Fm, const QString& Text, int Width)
{
    const QString dots = QStringLiteral("...");
    if (Fm.horizontalAdvance(Text) <= Width)
        return Text;
    const qsizetype cut = std::max(Text.lastIndexOf(u'\\'), Text.lastIndexOf(u'/'));
    if (cut <= 0)
        return ElideEnd(Fm, Text, Width);
    QString head = Text.left(cut);
    const QString tail = Text.mid(cut);
    while (!head.isEmpty() && Fm.horizontalAdvance(head + dots + tail) > Width)
        head.chop(1);
    return head + dots + tail;
}

} // namespace

// One output line of DrawText with the index of its underlined character, or -1.
struct TCanvas::TextLine {
    QString Text;
    int Prefix = -1;
};

// Splits the text into lines, strips prefixes and optionally wraps, then elides; it then either
// reports the size for DT_CALCRECT or draws each line. The answer is the text height, or for
// vertically aligned single lines the distance from R.Top to the text's bottom.
int TCanvas::DrawText(const QString& Text, TRect& R, unsigned Flags)
{
    const QFont font = FFont.ToQFont();
    const QFontMetrics fm(font);
    int lineHeight = fm.height();
    if (Flags & DT_EXTERNALLEADING)
        lineHeight += fm.leading();

    QStringList rawLines;
    // Single-line mode removes line breaks and joins the pieces rather than cutting at the first
    // break.
    if (Flags & DT_SINGLELINE) {
        QString s = Text;
        s.remove(u'\r');
        s.remove(u'\n');
        rawLines << s;
    } else {
        QString s = Text;
        // CR LF and lone CR both become LF before splitting; an empty string still yields one
        // empty line, and a trailing break adds an empty last line.
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
        rawLines = s.split(u'\n');
    }

    std::vector<TextLine> lines;
    const int width = R.Width();
    for (QString raw : rawLines) {
        if (Flags & DT_EXPANDTABS)
            raw = ExpandTabs(raw);
        TextLine line;
        line.Text = (Flags & DT_NOPREFIX) ? raw : StripPrefix(raw, line.Prefix);
        // Wrapping applies only to lines wider than R.
        if ((Flags & DT_WORDBREAK) && !(Flags & DT_SINGLELINE) && fm.horizontalAdvance(line.Text) > width) {
            // Greedy breaks at blanks; a word wider than the rectangle keeps its own line.
            const QString s = line.Text;
            qsizetype start = 0;
            while (start < s.size()) {
                qsizetype end = start;
                qsizetype lastFit = -1;
                // Scans to each blank or the end. lastFit records the furthest blank whose segment
                // fits, and the first is taken even when too wide, so each part advances by at
                // least one word. Example: if only "one two" of "one two three" fits, the parts
                // are "one two" and "three".
                while (end <= s.size()) {
                    if (end == s.size() || s[end] == u' ') {
                        if (fm.horizontalAdvance(s.mid(start, end - start)) <= width || lastFit < 0)
                            lastFit = end;
                        else
                            break;
                        if (end == s.size())
                            break;
                    }
                    ++end;
                }
                TextLine part;
                part.Text = s.mid(start, lastFit - start);
                // The underline follows its character into the part that holds it; a marker on a
                // blank dropped at a break is lost.
                if (line.Prefix >= start && line.Prefix < lastFit)
                    part.Prefix = static_cast<int>(line.Prefix - start);
                lines.push_back(part);
                start = lastFit;
                while (start < s.size() && s[start] == u' ')
                    ++start;
            }
            // Empty text is wider than R only when R's width is negative; the loop then adds no
            // part, so the empty line is kept here.
            if (s.isEmpty())
                lines.push_back(line);
        } else {
            lines.push_back(line);
        }
    }
    for (auto& line : lines) {
        // End and word ellipsis both trim the line's end; the underline is dropped if it would
        // land on the three added dots.
        if (Flags & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
            const QString e = ElideEnd(fm, line.Text, width);
            if (e != line.Text && line.Prefix >= e.size() - 3)
                line.Prefix = -1;
            line.Text = e;
        } else if (Flags & DT_PATH_ELLIPSIS) {
            const QString e = ElidePath(fm, line.Text, width);
            // Path eliding moves characters, so any change drops the underline.
            if (e != line.Text)
                line.Prefix = -1;
            line.Text = e;
        }
    }

    const int total = static_cast<int>(lines.size()) * lineHeight;
    int maxWidth = 0;
    for (const auto& line : lines)
        maxWidth = std::max(maxWidth, fm.horizontalAdvance(line.Text));

    // Only measures: R becomes as wide as the widest line and as tall as all lines from its
    // top-left, and nothing is drawn.
    if (Flags & DT_CALCRECT) {
        R.Right = R.Left + maxWidth;
        R.Bottom = R.Top + total;
        return total;
    }

    int y = R.Top;
    // Vertical alignment applies only to single-line text; multi-line text starts at R.Top.
    if (Flags & DT_SINGLELINE) {
        if (Flags & DT_BOTTOM)
            y = R.Bottom - total;
        else if (Flags & DT_VCENTER)
            y = (R.Top + R.Bottom - total) / 2;
    }
    const int result
        = (Flags & (DT_VCENTER | DT_BOTTOM)) && (Flags & DT_SINGLELINE) ? y + total - R.Top : total;
    // Without a target the layout is still computed and the same result returned.
    if (FTarget == nullptr || FTarget->isNull())
        return result;

    Changing();
    QPainter p(FTarget);
    SetupPainter(p);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // When R misses the clip area nothing is drawn, yet Changing and Changed still fire.
    if (!(Flags & DT_NOCLIP)) {
        TRect clip;
        if (!IntersectRect(clip, R, Clip())) {
            p.end();
            Changed();
            return result;
        }
        ClipPainter(p, clip);
    }
    p.setFont(font);
    const bool opaque = FBrush.Style() != bsClear;
    for (const auto& line : lines) {
        const int w = fm.horizontalAdvance(line.Text);
        // Alignment is per line; centred text starts left of R when a line is wider than R.
        int x = R.Left;
        if (Flags & DT_CENTER)
            x = R.Left + (R.Width() - w) / 2;
        else if (Flags & DT_RIGHT)
            x = R.Right - w;
        const int prefix = (Flags & DT_HIDEPREFIX) ? -1 : line.Prefix;
        // DT_PREFIXONLY draws only the underlines, leaving whatever glyphs are already there.
        if (Flags & DT_PREFIXONLY) {
            if (prefix >= 0) {
                const int x1 = x + fm.horizontalAdvance(line.Text.left(prefix));
                const int x2 = x + fm.horizontalAdvance(line.Text.left(prefix + 1));
                p.fillRect(QRect(x1, y + fm.ascent() + 1, x2 - x1, 1), ColorToQColor(FFont.Color()));
            }
        } else {
            DrawTextLine(p, x, y, line.Text, prefix, opaque);
        }
        y += lineHeight;
    }
    p.end();
    Changed();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Pictures on the canvas

void TCanvas::PaintImage(const QImage& Image, const TRect& Dest, const TRect& Source, bool UseTransparency)
{
    // Copies Source of Image into Dest by nearest-neighbour scaling, within Clip(), the clip
    // region and the copy mode. Transparency means a colour key for images without alpha and
    // skipping fully transparent pixels for those with it; partial alpha is always blended over
    // the destination.
    if (FTarget == nullptr || Dest.IsEmpty() || Source.IsEmpty() || Image.isNull())
        return;
    TRect visible;
    if (!IntersectRect(visible, Dest, Clip()))
        return;
    const bool alpha = Image.hasAlphaChannel();
    QImage src
        = alpha ? Image.convertToFormat(QImage::Format_ARGB32) : Image.convertToFormat(QImage::Format_RGB32);
    QRgb key = 0;
    bool keyed = false;
    if (UseTransparency && !alpha) {
        // Only bitmaps come here without alpha; their key is the transparent colour.
        keyed = true;
        // The key is the bottom-left source pixel, a bitmap's automatic transparent colour.
        key = src.pixel(0, src.height() - 1) & kRgbMask;
    }
    const long long dw = Dest.Width();
    const long long dh = Dest.Height();
    for (int y = visible.Top; y < visible.Bottom; ++y) {
        // Each destination pixel maps back by integer scaling: with Dest 20 wide and Source 10
        // wide, offset 7 reads source column 7 * 10 / 20 = 3. Rows or columns landing outside the
        // image are skipped.
        const int sy
            = Source.Top + static_cast<int>((y - Dest.Top) * static_cast<long long>(Source.Height()) / dh);
        if (sy < 0 || sy >= src.height())
            continue;
        const auto* sline = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        auto* dline = reinterpret_cast<QRgb*>(FTarget->scanLine(y));
        for (int x = visible.Left; x < visible.Right; ++x) {
            const int sx = Source.Left
                + static_cast<int>((x - Dest.Left) * static_cast<long long>(Source.Width()) / dw);
            if (sx < 0 || sx >= src.width() || !InRegion(x, y))
                continue;
            QRgb s = sline[sx];
            if (keyed && (s & kRgbMask) == key)
                continue;
            if (alpha) {
                const int a = qAlpha(s);
                if (UseTransparency && a == 0)
                    continue;
                // Integer blend: alpha 128 over black turns red 255 into 255 * 128 / 255 = 128.
                if (a < 255) {
                    const QRgb d = dline[x];
                    s = qRgb((qRed(s) * a + qRed(d) * (255 - a)) / 255,
                        (qGreen(s) * a + qGreen(d) * (255 - a)) / 255,
                        (qBlue(s) * a + qBlue(d) * (255 - a)) / 255);
                }
            }
            // The copy mode combines with the destination last, after keying and blending.
            dline[x] = ApplyCopyMode(FCopyMode, s, dline[x]);
        }
    }
}

// Draws at natural size by stretching to a rectangle of the graphic's own width and height.
void TCanvas::Draw(int X, int Y, const TGraphic& Graphic)
{
    if (Graphic.Empty())
        return;
    StretchDraw(Bounds(X, Y, Graphic.Width(), Graphic.Height()), Graphic);
}

// A bitmap with a fixed transparent colour goes through ToImage, whose keyed pixels have alpha 0
// and are skipped. Other bitmaps pass raw pixels and, when transparent, key on the bottom-left
// pixel. Any other graphic draws itself with DrawOn.
void TCanvas::StretchDraw(const TRect& R, const TGraphic& Graphic)
{
    if (R.IsEmpty() || Graphic.Empty() || FTarget == nullptr)
        return;
    Changing();
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&Graphic)) {
        // The key of a bitmap is its own transparent colour, which need not be the corner pixel.
        if (bitmap->Transparent() && bitmap->TransparentMode() == tmFixed)
            PaintImage(bitmap->ToImage().convertToFormat(QImage::Format_ARGB32), R,
                Rect(0, 0, bitmap->Width(), bitmap->Height()), true);
        else
            PaintImage(
                bitmap->Image(), R, Rect(0, 0, bitmap->Width(), bitmap->Height()), bitmap->Transparent());
    } else {
        Graphic.DrawOn(*this, R);
    }
    Changed();
}

// Images with alpha are blended with transparency on; images without are copied whole with no
// colour key.
void TCanvas::DrawImage(int X, int Y, const QImage& Image)
{
    if (Image.isNull() || FTarget == nullptr)
        return;
    Changing();
    PaintImage(Image.hasAlphaChannel() ? Image.convertToFormat(QImage::Format_ARGB32) : Image,
        Bounds(X, Y, Image.width(), Image.height()), Rect(0, 0, Image.width(), Image.height()),
        Image.hasAlphaChannel());
    Changed();
}

// Scales SourceRect of the other canvas into Dest within this canvas's clip, region and copy mode;
// the source canvas's own clip plays no part.
void TCanvas::CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect)
{
    if (Source.FTarget == nullptr || Source.FTarget->isNull())
        return;
    Changing();
    // A copy first, so that overlapping copies on one canvas read the old pixels.
    const QImage src = Source.FTarget->copy();
    PaintImage(src, Dest, SourceRect, false);
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Off-screen painting

TCanvas& TPaintBuffer::Begin(int Width, int Height)
{
    // Resizes the one reusable bitmap and returns its canvas for the frame; SetSize keeps
    // overlapping old pixels and whitens new area, so callers repaint what they need.
    FBitmap.SetSize(Width, Height);
    return FBitmap.Canvas();
}

void TPaintBuffer::CopyTo(QPaintDevice& Device, int X, int Y) const
{
    // The painter is opened on Device for this one copy and ends when it goes out of scope.
    QPainter p(&Device);
    CopyTo(p, X, Y);
}

void TPaintBuffer::CopyTo(QPainter& Painter, int X, int Y) const
{
    // Draws with the painter's own clip and transforms; the canvas settings are not involved.
    if (!FBitmap.Image().isNull())
        Painter.drawImage(X, Y, FBitmap.Image());
}

void TPaintBuffer::CopyTo(TCanvas& Canvas, int X, int Y) const
{
    // Goes through PaintImage, so the target canvas's clip, region and copy mode apply and no
    // transparency is used.
    if (!FBitmap.Empty())
        Canvas.PaintImage(FBitmap.Image(), Bounds(X, Y, FBitmap.Width(), FBitmap.Height()),
            Rect(0, 0, FBitmap.Width(), FBitmap.Height()), false);
}
