#pragma once

// Colours, fonts, pens, brushes, the canvas and bitmaps.
//
// The canvas follows the Windows drawing rules pixel for pixel and paints into an off-screen
// QImage: the end pixel of a line is left out, rectangles are half-open (Right and Bottom are the
// first column and row outside), an empty or inverted rectangle paints nothing, nothing is
// antialiased. Colours are written $BBGGRR; system colours are indices resolved by ColorToRGB.

#include "platform/rtl/SysUtils.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

// A picture that cannot be read, written or drawn.
QZ_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

// ---------------------------------------------------------------------------------------------
// Points and rectangles

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// Half-open: Right and Bottom lie outside the rectangle.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    TPoint TopLeft() const { return { Left, Top }; }
    TPoint BottomRight() const { return { Right, Bottom }; }
    bool Contains(const TPoint& P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int X, int Y)
{
    return { X, Y };
}
inline TRect Rect(int Left, int Top, int Right, int Bottom)
{
    return { Left, Top, Right, Bottom };
}
inline TRect Bounds(int Left, int Top, int Width, int Height)
{
    return { Left, Top, Left + Width, Top + Height };
}
void InflateRect(TRect& R, int DX, int DY);
void OffsetRect(TRect& R, int DX, int DY);
// False and an empty (all zero) Dest when the two do not overlap.
bool IntersectRect(TRect& Dest, const TRect& A, const TRect& B);
// The smallest rectangle holding both; empty rectangles do not count. False when both are empty.
bool UnionRect(TRect& Dest, const TRect& A, const TRect& B);
bool PtInRect(const TRect& R, const TPoint& P);
bool EqualRect(const TRect& A, const TRect& B);
bool IsRectEmpty(const TRect& R);

// Number * Numerator / Denominator in 64 bits, rounded half away from zero; -1 for a zero denominator.
int MulDiv(int Number, int Numerator, int Denominator);

// ---------------------------------------------------------------------------------------------
// Colours

// $BBGGRR; negative values ($FF0000xx) are system colours with index xx.
using TColor = std::int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor SysColor(int Index)
{
    return static_cast<TColor>(0xFF000000u | static_cast<unsigned>(Index));
}

constexpr TColor clScrollBar = SysColor(0);
constexpr TColor clBackground = SysColor(1);
constexpr TColor clActiveCaption = SysColor(2);
constexpr TColor clInactiveCaption = SysColor(3);
constexpr TColor clMenu = SysColor(4);
constexpr TColor clWindow = SysColor(5);
constexpr TColor clWindowFrame = SysColor(6);
constexpr TColor clMenuText = SysColor(7);
constexpr TColor clWindowText = SysColor(8);
constexpr TColor clCaptionText = SysColor(9);
constexpr TColor clActiveBorder = SysColor(10);
constexpr TColor clInactiveBorder = SysColor(11);
constexpr TColor clAppWorkSpace = SysColor(12);
constexpr TColor clHighlight = SysColor(13);
constexpr TColor clHighlightText = SysColor(14);
constexpr TColor clBtnFace = SysColor(15);
constexpr TColor clBtnShadow = SysColor(16);
constexpr TColor clGrayText = SysColor(17);
constexpr TColor clBtnText = SysColor(18);
constexpr TColor clInactiveCaptionText = SysColor(19);
constexpr TColor clBtnHighlight = SysColor(20);
constexpr TColor cl3DDkShadow = SysColor(21);
constexpr TColor cl3DLight = SysColor(22);
constexpr TColor clInfoText = SysColor(23);
constexpr TColor clInfoBk = SysColor(24);
constexpr TColor clHotLight = SysColor(26);
constexpr TColor clGradientActiveCaption = SysColor(27);
constexpr TColor clGradientInactiveCaption = SysColor(28);
constexpr TColor clMenuHighlight = SysColor(29);
constexpr TColor clMenuBar = SysColor(30);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor RGB(int R, int G, int B)
{
    return static_cast<TColor>((R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16));
}
constexpr std::uint8_t GetRValue(TColor C)
{
    return static_cast<std::uint8_t>(C & 0xFF);
}
constexpr std::uint8_t GetGValue(TColor C)
{
    return static_cast<std::uint8_t>((C >> 8) & 0xFF);
}
constexpr std::uint8_t GetBValue(TColor C)
{
    return static_cast<std::uint8_t>((C >> 16) & 0xFF);
}

// The RGB value of a system colour index (a fixed light desktop scheme); 0 for unknown indices.
TColor GetSysColor(int Index);
// Changes the scheme, e.g. for a theme; returns the previous value.
TColor SetSysColor(int Index, TColor Value);
// System colours become their RGB value; every other value is returned unchanged.
TColor ColorToRGB(TColor Color);
// Resolved colour as an opaque Qt colour; and back (alpha dropped).
QRgb ColorToQRgb(TColor Color);
QColor ColorToQColor(TColor Color);
TColor QRgbToColor(QRgb Value);
TColor QColorToColor(const QColor& Value);

// ---------------------------------------------------------------------------------------------
// Fonts, pens and brushes

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles.
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> Styles)
    {
        for (auto s : Styles)
            FBits |= 1u << s;
    }
    constexpr bool Contains(TFontStyle S) const { return (FBits & (1u << S)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr void Include(TFontStyle S) { FBits |= 1u << S; }
    constexpr void Exclude(TFontStyle S) { FBits &= ~(1u << S); }
    constexpr TFontStyles operator+(TFontStyles O) const { return FromBits(FBits | O.FBits); }
    constexpr TFontStyles operator-(TFontStyles O) const { return FromBits(FBits & ~O.FBits); }
    constexpr TFontStyles operator*(TFontStyles O) const { return FromBits(FBits & O.FBits); }
    friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

private:
    static constexpr TFontStyles FromBits(unsigned Bits)
    {
        TFontStyles r;
        r.FBits = Bits;
        return r;
    }
    unsigned FBits = 0;
};

enum TFontPitch { fpDefault, fpVariable, fpFixed };

constexpr int DEFAULT_CHARSET = 1;

// Change notifications carry no sender: whoever hooks a font knows which one it hooked.
using TGraphicsChange = std::function<void()>;

class TFont {
public:
    TFont();
    // Copies the values, never the change notification.
    TFont(const TFont& Other);
    TFont& operator=(const TFont& Other);

    void Assign(const TFont& Source);
    // The screen resolution fonts are sized for (96 dots per inch).
    static int PixelsPerInch() { return 96; }

    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    // Points; Size and Height are two views of one value (Height = -Size * 96 / 72).
    int Size() const;
    void SetSize(int Value);
    // Pixels: negative is the character height, positive the cell height (with internal leading).
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);
    int Charset() const { return FCharset; }
    void SetCharset(int Value);

    // The Qt font: pixel sized, never antialiased.
    QFont ToQFont() const;
    void AssignQFont(const QFont& Source);

    bool SameAs(const TFont& Other) const;

    TGraphicsChange OnChange;

private:
    void Changed();
    QString FName;
    int FHeight;
    TColor FColor;
    TFontStyles FStyle;
    TFontPitch FPitch = fpDefault;
    int FCharset = DEFAULT_CHARSET;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// How a pen's colour meets what is there (the raster operations of lines and outlines).
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class TPen {
public:
    TPen() = default;
    TPen(const TPen& Other);
    TPen& operator=(const TPen& Other);
    void Assign(const TPen& Source);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);

    TGraphicsChange OnChange;

private:
    void Changed();
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

class TBrush {
public:
    TBrush() = default;
    TBrush(const TBrush& Other);
    TBrush& operator=(const TBrush& Other);
    void Assign(const TBrush& Source);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);

    TGraphicsChange OnChange;

private:
    void Changed();
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

// ---------------------------------------------------------------------------------------------
// Text drawing flags of DrawText

constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_EXPANDTABS = 0x40;
constexpr unsigned DT_TABSTOP = 0x80;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_EXTERNALLEADING = 0x200;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_INTERNAL = 0x1000;
constexpr unsigned DT_EDITCONTROL = 0x2000;
constexpr unsigned DT_PATH_ELLIPSIS = 0x4000;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;
constexpr unsigned DT_MODIFYSTRING = 0x10000;
constexpr unsigned DT_RTLREADING = 0x20000;
constexpr unsigned DT_WORD_ELLIPSIS = 0x40000;
constexpr unsigned DT_NOFULLWIDTHCHARBREAK = 0x80000;
constexpr unsigned DT_HIDEPREFIX = 0x100000;
constexpr unsigned DT_PREFIXONLY = 0x200000;

// Raster operations of CopyRect and of bitmap drawing.
using TCopyMode = std::uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

class TCanvas;

// ---------------------------------------------------------------------------------------------
// Regions: sets of pixels that clip drawing and shape windows. Rectangles are half-open.

class TRegion {
public:
    TRegion() = default;
    static TRegion FromRect(const TRect& R);
    // The pixels a filled RoundRect of the same arguments covers.
    static TRegion FromRoundRect(int X1, int Y1, int X2, int Y2, int W, int H);
    static TRegion FromQRegion(const QRegion& R);

    bool IsEmpty() const { return FRegion.isEmpty(); }
    bool Contains(int X, int Y) const { return FRegion.contains(QPoint(X, Y)); }
    // The smallest rectangle holding the region; empty for an empty region.
    TRect Bounds() const;
    void Offset(int DX, int DY) { FRegion.translate(DX, DY); }
    const QRegion& ToQRegion() const { return FRegion; }
    friend bool operator==(const TRegion& A, const TRegion& B) { return A.FRegion == B.FRegion; }

private:
    QRegion FRegion;
};

// The platform's region calls.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
TRegion CreateRectRgn(int X1, int Y1, int X2, int Y2);
TRegion CreateRoundRectRgn(int X1, int Y1, int X2, int Y2, int W, int H);
// The pixels whose centres lie inside the ellipse inscribed in the half-open rectangle.
TRegion CreateEllipticRgn(int X1, int Y1, int X2, int Y2);
// Dest becomes A combined with B (B is not used for RGN_COPY); answers the kind of the result.
int CombineRgn(TRegion& Dest, const TRegion& A, const TRegion& B, int Mode);
bool PtInRegion(const TRegion& R, int X, int Y);

// ---------------------------------------------------------------------------------------------
// Pictures

// Anything a canvas can draw: bitmaps here, icons and JPEG images elsewhere.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    // The picture as a 32-bit image (alpha 0 where it is transparent).
    virtual QImage ToImage() const = 0;

    TGraphicsChange OnChange;

protected:
    void Changed();
    // Draws the picture stretched over Dest; the default goes through ToImage.
    virtual void DrawOn(TCanvas& Canvas, const TRect& Dest) const;
    friend class TCanvas;
    bool FTransparent = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int Width, int Height);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void Assign(const TBitmap& Source);

    int Width() const override;
    int Height() const override;
    void SetWidth(int Value);
    void SetHeight(int Value);
    // New pixels are white; the pixels that remain keep their colour.
    void SetSize(int Width, int Height);

    TCanvas& Canvas();
    const TCanvas& Canvas() const;

    // The format is remembered; pixels are kept at 32 bits. Going to 1 bit turns every pixel
    // black or white (white where the colour is white, black elsewhere); other formats keep them.
    // An 8-bit bitmap is saved with 8 bits and a 256-entry palette (the palette of the 8-bit
    // picture loaded, else one made from the pixels); the others with 24 bits.
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value);
    bool Monochrome() const { return FPixelFormat == pf1bit; }
    void SetMonochrome(bool Value);

    // tmAuto: the colour of the bottom-left pixel; tmFixed: the colour set.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Value);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode Value);

    const QImage& Image() const { return FImage; }
    QImage ToImage() const override;
    void LoadFromImage(const QImage& Source);
    // Raise EInvalidGraphic when the file or data cannot be read or written.
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName) const;
    void LoadFromData(const QByteArray& Data);
    QByteArray SaveToData() const;

protected:
    void DrawOn(TCanvas& Canvas, const TRect& Dest) const override;

private:
    QImage EncodedImage() const;

    QImage FImage;
    std::unique_ptr<TCanvas> FCanvas;
    TPixelFormat FPixelFormat = pfDevice;
    QList<QRgb> FPalette;
    TTransparentMode FTransparentMode = tmAuto;
    TColor FTransparentColor = clDefault;
};

// ---------------------------------------------------------------------------------------------
// The canvas

class TCanvas {
public:
    // Draws nothing until a target is set.
    TCanvas();
    // Draws into Target, which must outlive the canvas or be replaced first.
    explicit TCanvas(QImage* Target);
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    QImage* Target() const { return FTarget; }
    void SetTarget(QImage* Value);

    TFont& Font() { return FFont; }
    TPen& Pen() { return FPen; }
    TBrush& Brush() { return FBrush; }
    const TFont& Font() const { return FFont; }
    const TPen& Pen() const { return FPen; }
    const TBrush& Brush() const { return FBrush; }
    void SetFont(const TFont& Value) { FFont.Assign(Value); }
    void SetPen(const TPen& Value) { FPen.Assign(Value); }
    void SetBrush(const TBrush& Value) { FBrush.Assign(Value); }

    TPoint PenPos() const { return FPenPos; }
    void SetPenPos(const TPoint& Value) { FPenPos = Value; }
    TCopyMode CopyMode() const { return FCopyMode; }
    void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }

    // Everything is clipped to the target and to the clip rectangle.
    TRect ClipRect() const;
    void SetClipRect(const TRect& Value);
    void IntersectClipRect(const TRect& Value);
    // Also drops the clip region.
    void ResetClip();
    // Drawing is further limited to the region (the platform's SelectClipRgn); an empty
    // region draws nothing.
    void SetClipRegion(const TRegion& Value);
    void ResetClipRegion();
    bool HasClipRegion() const { return FHasRegion; }
    const TRegion& ClipRegion() const { return FRegion; }

    void MoveTo(int X, int Y);
    // From the pen position up to, not including, (X, Y); the pen then stands at (X, Y).
    void LineTo(int X, int Y);
    void Polyline(const std::vector<TPoint>& Points);
    // Filled with the brush and outlined with the pen; closed automatically.
    void Polygon(const std::vector<TPoint>& Points);

    // Outline with the pen on the outermost pixels, inside filled with the brush. With a clear
    // pen the filled area is one pixel narrower and lower, as the platform does it.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
    // The brush only, no outline.
    void FillRect(const TRect& R);
    // A one-pixel frame in the brush colour.
    void FrameRect(const TRect& R);
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void RoundRect(const TRect& R, int CX, int CY) { RoundRect(R.Left, R.Top, R.Right, R.Bottom, CX, CY); }
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
    // Inverts every other pixel of the rectangle's outermost frame; drawing it twice restores.
    void DrawFocusRect(const TRect& R);

    // Outside the target Pixels answers -1 (an invalid colour) and SetPixels does nothing.
    TColor Pixels(int X, int Y) const;
    void SetPixels(int X, int Y, TColor Value);

    // Text cells start at (X, Y), top left. A solid brush fills the cell behind the text, a clear
    // one leaves the background.
    void TextOut(int X, int Y, const QString& Text);
    // Text at (X, Y) clipped to R; a solid brush fills all of R first.
    void TextRect(const TRect& R, int X, int Y, const QString& Text);
    int TextWidth(const QString& Text) const;
    int TextHeight(const QString& Text) const;
    TSize TextExtent(const QString& Text) const;
    // The platform's DrawText with its DT_ flags; returns the height of the text drawn (with
    // DT_CALCRECT nothing is drawn and R is widened or narrowed to the text).
    int DrawText(const QString& Text, TRect& R, unsigned Flags);

    // Transparent bitmaps leave their transparent colour out; stretching takes the nearest pixel.
    void Draw(int X, int Y, const TGraphic& Graphic);
    void StretchDraw(const TRect& R, const TGraphic& Graphic);
    // A Qt image at its own size, its alpha channel blended over what is there.
    void DrawImage(int X, int Y, const QImage& Image);
    // Copies Source's rectangle onto Dest (stretched) with CopyMode.
    void CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect);

    // Raised around every drawing operation.
    TGraphicsChange OnChanging;
    TGraphicsChange OnChange;

    // Raster helpers the drawing operations share (exposed for the own controls' drawing).
    void FillRectColor(const TRect& R, TColor Color);
    void HLine(int X1, int X2, int Y, TColor Color);

private:
    friend class TBitmap;
    friend class TGraphic;
    friend class TPaintBuffer;
    struct TextLine;
    void Changing();
    void Changed();
    TRect Clip() const;
    bool Visible(int X, int Y) const;
    bool InRegion(int X, int Y) const { return !FHasRegion || FRegion.Contains(X, Y); }
    void ClipPainter(QPainter& P, const TRect& R) const;
    void Plot(int X, int Y, QRgb Value);
    void PenPlot(int X, int Y, QRgb PenColour, int& DashPos, const TRect& ClipR);
    void PenLine(int X1, int Y1, int X2, int Y2, bool IncludeEnd);
    void BrushFill(const TRect& R);
    void BrushSpan(int X1, int X2, int Y);
    void PaintImage(const QImage& Image, const TRect& Dest, const TRect& Source, bool UseTransparency);
    void SetupPainter(QPainter& P) const;
    void DrawTextLine(QPainter& P, int X, int Y, const QString& Text, int PrefixIndex, bool Opaque);

    QImage* FTarget = nullptr;
    TFont FFont;
    TPen FPen;
    TBrush FBrush;
    TPoint FPenPos;
    TCopyMode FCopyMode = cmSrcCopy;
    bool FHasClip = false;
    TRect FClip;
    bool FHasRegion = false;
    TRegion FRegion;
};

// ---------------------------------------------------------------------------------------------
// Owner-drawn controls: paint the whole client area into Begin's canvas, then copy it onto the
// widget in one step (no flicker, and the image can be checked pixel by pixel in tests).
class TPaintBuffer {
public:
    TPaintBuffer() = default;
    // Sizes the buffer (contents are kept where they still fit) and answers its canvas.
    TCanvas& Begin(int Width, int Height);
    TBitmap& Bitmap() { return FBitmap; }
    const TBitmap& Bitmap() const { return FBitmap; }
    TCanvas& Canvas() { return FBitmap.Canvas(); }
    const QImage& Image() const { return FBitmap.Image(); }
    // One drawImage onto the device (e.g. the widget inside its paintEvent).
    void CopyTo(QPaintDevice& Device, int X = 0, int Y = 0) const;
    void CopyTo(QPainter& Painter, int X = 0, int Y = 0) const;
    void CopyTo(TCanvas& Canvas, int X = 0, int Y = 0) const;

private:
    TBitmap FBitmap;
};
