/*
 * Gives a form a frame of its own drawing. TxpWindow finds the form that owns it, hooks into its
 * window procedure and answers the frame messages: NCCalcSize shrinks the client area, hit tests
 * and title-button clicks go to TxpCaption, NCPaint lets TxpCaption paint title, buttons and
 * border, and EraseBkgnd lets TxpWindowBackground fill the client area. TxpCaption holds the look;
 * most of its setters mark the window style as xwsCustom, so callers set the style after applying
 * one. Rounded corners come from a window region built by CreateWindowRegion, TWindowSizeInfo and
 * TStickWindow limit the size and snap the window to the work area edges, and SkinAllowed gates
 * activation.
 */
#include "controls/xpWindow.h"

#include "foundation/qzStringsCore.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/SystemMetrics.h"

#include <QStringList>
#include <cstdlib>
#include <map>

// ---- Skin test

bool IsYesWord(const QString& Text)
{
    // Compared after UpperCaseW, so case does not matter; any other text, the empty string
    // included, counts as no.
    static const QStringList words { QStringLiteral("JA"), QStringLiteral("YES"), QStringLiteral("OK"),
        QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("TRUE"), QStringLiteral("WAHR"),
        QStringLiteral("RICHTIG"), QStringLiteral("KORREKT"), QStringLiteral("RIGHT"), QStringLiteral("YAP"),
        QStringLiteral("OUI"), QStringLiteral("CORRECT"), QStringLiteral("JAU"), QStringLiteral("YO"),
        QStringLiteral("JO"), QStringLiteral("YEP"), QStringLiteral("YEPP"), QStringLiteral("YAPP"),
        QStringLiteral("YUP") };
    return words.contains(UpperCaseW(Text));
}

// False when the key is missing, its value is not a yes word, or the registry raises an exception.
bool IsVisualStyleActive()
{
    try {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(
                QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager")))
            return false;
        return IsYesWord(reg.ReadString(QStringLiteral("ThemeActive")));
    } catch (...) {
        return false;
    }
}

// Returns 0 when no setting exists, 1 when it is set to true and 2 when set to false. The machine
// key is read before the user key, so the user's value wins where both exist; an exception ends
// the loop and keeps what was read so far.
int ReadThemeOverride()
{
    int result = 0;
    try {
        for (HKEY root : { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER }) {
            TRegistry reg(KEY_READ);
            reg.SetRootKey(root);
            if (!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\tevra\\system\\")))
                continue;
            if (reg.ValueExists(QStringLiteral("ThemeActive")))
                result = reg.ReadBool(QStringLiteral("ThemeActive")) ? 1 : 2;
        }
    } catch (...) {
    }
    return result;
}

int GetWindowsVersionCode()
{
    // The version call of the platform fails here: no Windows version is running.
    return 0;
}

// Override 2 forbids the skin and override 1 allows it. Without an override, no active visual
// style allows it, while an active one leads to the version check, which with a version code of 0
// returns false.
bool SkinAllowed()
{
    const int over = ReadThemeOverride();
    if (over == 2)
        return false;
    if (over == 0 && IsVisualStyleActive()) {
        const int v = GetWindowsVersionCode();
        return v == 4 || v == 5 || v == 6 || v == 7;
    }
    return true;
}

// ---- TWindowSizeInfo

TWindowSizeInfo::TWindowSizeInfo()
{
    // A new instance starts with its limits taken from the system metrics.
    SetUseSystemSettings(true);
}

// Copies every field directly, so no setter runs and Active is copied too.
void TWindowSizeInfo::Assign(const TWindowSizeInfo& Source)
{
    Active = Source.Active;
    FMaxSizeWidth = Source.FMaxSizeWidth;
    FMaxSizeHeight = Source.FMaxSizeHeight;
    FMaxPositionX = Source.FMaxPositionX;
    FMaxPositionY = Source.FMaxPositionY;
    FMinTrackWidth = Source.FMinTrackWidth;
    FMinTrackHeight = Source.FMinTrackHeight;
    FMaxTrackWidth = Source.FMaxTrackWidth;
    FMaxTrackHeight = Source.FMaxTrackHeight;
    FUseSystemSettings = Source.FUseSystemSettings;
}

void TWindowSizeInfo::SetUseSystemSettings(bool Value)
{
    // Turning the flag off keeps the current limits; turning it on overwrites all eight with
    // system metrics and puts the maximized position at 0, 0.
    FUseSystemSettings = Value;
    if (!Value)
        return;
    FMaxSizeWidth = GetSystemMetrics(SM_CXMAXIMIZED);
    FMaxSizeHeight = GetSystemMetrics(SM_CYMAXIMIZED);
    FMaxPositionX = 0;
    FMaxPositionY = 0;
    FMinTrackWidth = GetSystemMetrics(SM_CXMINTRACK);
    FMinTrackHeight = GetSystemMetrics(SM_CYMINTRACK);
    FMaxTrackWidth = GetSystemMetrics(SM_CXMAXTRACK);
    FMaxTrackHeight = GetSystemMetrics(SM_CYMAXTRACK);
}

// Changing any single limit ends system-settings mode, so Loaded will not overwrite the value with
// metrics.
void TWindowSizeInfo::SetLimit(int& Field, int Value)
{
    if (Field == Value)
        return;
    Field = Value;
    FUseSystemSettings = false;
}

// ---- TStickWindow

void TStickWindow::Assign(const TStickWindow& Source)
{
    FActive = Source.FActive;
    FStickAt = Source.FStickAt;
    FDockBorders = Source.FDockBorders;
}

// Each edge is tested on its own, and only the left test uses a distance in both directions; the
// others also pull in windows already past their edge. Example with s = 10 and a work area from 0
// to 1000 wide: X = 7 becomes 0, and with CX = 300, X = 695 leaves 5 pixels and becomes 700, as
// does X = 750.
void TStickWindow::Snap(const TRect& WorkArea, int& X, int& Y, int CX, int CY) const
{
    const int s = FStickAt;
    if (FDockBorders.Contains(dbLeft) && std::abs(X - WorkArea.Left) <= s)
        X = WorkArea.Left;
    if (FDockBorders.Contains(dbRight) && WorkArea.Right - X - CX <= s)
        X = WorkArea.Right - CX;
    if (FDockBorders.Contains(dbTop) && Y <= WorkArea.Top + s)
        Y = WorkArea.Top;
    // Example with a work area from 0 to 1000 high and s = 10: CY = 300 and Y = 695 reach 995, so
    // Y becomes 700; with CY = 1200 Y becomes 0.
    if (FDockBorders.Contains(dbBottom) && Y + CY >= WorkArea.Bottom - s) {
        // A window taller than the work area keeps its caption bar on the screen.
        Y = CY > WorkArea.Height() ? WorkArea.Top : WorkArea.Bottom - CY;
    }
}

// ---- TxpWindowBackground

TxpWindowBackground::TxpWindowBackground(TxpWindow* AxpWindow)
    : FxpWindow(AxpWindow)
    , FbgImage(std::make_unique<TBitmap>())
{
}

TxpWindowBackground::~TxpWindowBackground() = default;

void TxpWindowBackground::Assign(const TxpWindowBackground& Source)
{
    FActive = Source.FActive;
    FbgImage->Assign(*Source.FbgImage);
    FBGStyle = Source.FBGStyle;
    FFillDirection = Source.FFillDirection;
    FStartColor = Source.FStartColor;
    FEndColor = Source.FEndColor;
    // One repaint of the form after the whole copy.
    Changed();
}

// The form is invalidated because the background is painted while its client area is erased.
void TxpWindowBackground::Changed()
{
    if (TCustomForm* f = FxpWindow->Form())
        f->Invalidate();
}

void TxpWindowBackground::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    Changed();
}

void TxpWindowBackground::SetImage(const TBitmap& Value)
{
    FbgImage->Assign(Value);
    Changed();
}

void TxpWindowBackground::SetStyle(TwgbStyle Value)
{
    if (Value == FBGStyle)
        return;
    FBGStyle = Value;
    Changed();
}

void TxpWindowBackground::SetGradientFillDir(TFillDirection Value)
{
    if (Value == FFillDirection)
        return;
    FFillDirection = Value;
    Changed();
}

void TxpWindowBackground::SetStartColor(TColor Value)
{
    if (Value == FStartColor)
        return;
    FStartColor = Value;
    Changed();
}

void TxpWindowBackground::SetEndColor(TColor Value)
{
    if (Value == FEndColor)
        return;
    FEndColor = Value;
    Changed();
}

void TxpWindowBackground::Paint(TCanvas& Canvas, const TRect& R)
{
    // Without a form the plain fill falls back to clBtnFace.
    const TColor formColor = FxpWindow->Form() ? FxpWindow->Form()->Color() : clBtnFace;
    switch (FBGStyle) {
    case wbgNone:
        Canvas.FillRectColor(R, ColorToRGB(formColor));
        break;
    case wbgGradient:
        ::GradientFill(Canvas, R, FStartColor, FEndColor, FFillDirection, 60);
        break;
    case wbgTiled:
        // An empty picture under a picture style paints the form colour instead.
        if (FbgImage->Empty())
            Canvas.FillRectColor(R, ColorToRGB(formColor));
        else
            TileBitmap(Canvas, R, *FbgImage);
        break;
    case wbgStretched:
        if (FbgImage->Empty())
            Canvas.FillRectColor(R, ColorToRGB(formColor));
        else
            Canvas.StretchDraw(R, *FbgImage);
        break;
    }
}

// ---- ICQ pictures

namespace {

constexpr TColor IcqBlue = 0x8E4B1F;
constexpr TColor IcqLight = 0xBF7A4B;
constexpr TColor IcqBorder = 0xE7DCD8;
constexpr TColor IcqGlyph = 0xFEFEFE;

// A 24-bit picture on white, its transparent colour.
std::unique_ptr<TBitmap> WhiteBitmap(int W, int H)
{
    // White marks the transparent pixels: IcqBorder and IcqButton draw these pictures with clWhite
    // as transparent colour.
    auto bmp = std::make_unique<TBitmap>(W, H);
    bmp->SetPixelFormat(pf24bit);
    bmp->Canvas().FillRectColor(Rect(0, 0, W, H), clWhite);
    return bmp;
}

// A corner piece: the quarter disc of radius R round (CX, CY) and everything beyond it towards
// the inside of the window, in Colour; with a Band, only that many pixels along the rounded and
// the straight outer edges.
std::unique_ptr<TBitmap> CornerBitmap(
    int W, int H, int CX, int CY, int R, bool Left, bool Top, TColor Colour, int Band = 0)
{
    // Each pixel is judged against the centre (CX, CY). Example for the top-left picture (16 by
    // 28, centre 15, 15, R 15, band 2): pixel (0, 0) lies in the outer quadrant at distance
    // squared 450 > 225 and stays white, while pixel (0, 20) is in the straight part and, being
    // within 2 of the left edge, is coloured.
    auto bmp = WhiteBitmap(W, H);
    TCanvas& c = bmp->Canvas();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool outsideX = Left ? x < CX : x > CX;
            const bool outsideY = Top ? y < CY : y > CY;
            const int dx = x - CX;
            const int dy = y - CY;
            const int d2 = dx * dx + dy * dy;
            bool on;
            // In the outer quadrant a pixel is on inside the disc; with a band only the ring
            // between R - Band and R is kept.
            if (outsideX && outsideY)
                on = d2 <= R * R && (Band == 0 || d2 > (R - Band) * (R - Band));
            else
                on = Band == 0 || (Left ? x < Band : x >= W - Band) || (Top ? y < Band : y >= H - Band);
            if (on)
                c.SetPixels(x, y, Colour);
        }
    return bmp;
}

std::unique_ptr<TBitmap> IcqButtonBitmap(int Index, TTitleButtonState State)
{
    // A 15 by 15 disc on white; the state only chooses the face shade.
    auto bmp = WhiteBitmap(15, 15);
    TCanvas& c = bmp->Canvas();
    const TColor face = State == tbsActive ? ShadeColor(IcqLight, -30)
        : State == tbsDowned               ? ShadeColor(IcqBlue, 40)
                                           : IcqLight;
    c.Pen().SetColor(ShadeColor(IcqBlue, 30));
    c.Brush().SetColor(face);
    c.Ellipse(0, 0, 15, 15);
    // A pressed button moves its glyph 1 pixel right and down.
    const int p = State == tbsDowned ? 1 : 0;
    // Index 1 draws a bar, 2 a box with a thick top and anything else a cross; IcqBitmap passes 1,
    // 2 and 3 for MIN, MAX and CLOSE.
    switch (Index) {
    case 1:
        c.FillRectColor(Rect(4 + p, 9 + p, 11 + p, 11 + p), IcqGlyph);
        break;
    case 2:
        c.Brush().SetStyle(bsClear);
        c.Pen().SetColor(IcqGlyph);
        c.Rectangle(4 + p, 4 + p, 11 + p, 11 + p);
        c.FillRectColor(Rect(4 + p, 4 + p, 11 + p, 6 + p), IcqGlyph);
        break;
    default:
        c.Pen().SetColor(IcqGlyph);
        c.Pen().SetWidth(2);
        c.MoveTo(5 + p, 5 + p);
        c.LineTo(10 + p, 10 + p);
        c.MoveTo(5 + p, 10 + p);
        c.LineTo(10 + p, 5 + p);
        break;
    }
    return bmp;
}

} // namespace

// The thirteen bitmap resources of the ICQ look, drawn once on first use.
TBitmap& IcqBitmap(const QString& Name)
{
    // Each picture is drawn once and kept for the rest of the program; the map owns it through
    // unique_ptr, so a returned reference stays valid when the map grows.
    static std::map<QString, std::unique_ptr<TBitmap>> cache;
    auto it = cache.find(Name);
    if (it != cache.end())
        return *it->second;
    std::unique_ptr<TBitmap> bmp;
    // The four corner pieces have fixed sizes, centres, radii and band widths.
    if (Name == QLatin1String("ICQTOPLEFT"))
        bmp = CornerBitmap(16, 28, 15, 15, 15, true, true, ShadeColor(IcqBlue, 30), 2);
    else if (Name == QLatin1String("ICQTOPRIGHT"))
        bmp = CornerBitmap(16, 28, 0, 15, 15, false, true, ShadeColor(IcqBlue, 30), 2);
    else if (Name == QLatin1String("ICQBTMLEFT"))
        bmp = CornerBitmap(14, 13, 13, 0, 12, true, false, ShadeColor(IcqBorder, 50), 3);
    else if (Name == QLatin1String("ICQBTMRGHT"))
        bmp = CornerBitmap(15, 16, 0, 1, 14, false, false, ShadeColor(IcqBorder, 50), 3);
    else {
        static const char* const kinds[] = { "MIN", "MAX", "CLOSE" };
        static const char* const states[] = { "UP", "HL", "DOWN" };
        // Button names are built as ICQ, kind, state, BTN: ICQMAXHLBTN matches at k = 1, s = 1 and
        // draws IcqButtonBitmap(2, tbsActive).
        for (int k = 0; k < 3 && !bmp; ++k)
            for (int s = 0; s < 3 && !bmp; ++s)
                if (Name
                    == QStringLiteral("ICQ%1%2BTN").arg(QLatin1String(kinds[k]), QLatin1String(states[s])))
                    bmp = IcqButtonBitmap(k + 1, s == 0 ? tbsNormal : s == 1 ? tbsActive : tbsDowned);
    }
    // An unknown name throws and leaves the cache unchanged.
    if (!bmp)
        throw Exception(QStringLiteral("Resource %1 not found").arg(Name));
    // The reference is taken before the move; the bitmap itself stays where it is on the heap.
    TBitmap& ref = *bmp;
    cache.emplace(Name, std::move(bmp));
    return ref;
}

namespace {

// The platform's FrameRgn: the pixels of the region within W columns or H rows of its edge.
void FrameRgn(TCanvas& Canvas, const TRegion& Region, TColor Colour, int W, int H)
{
    // Every pixel of the bounding box that lies in the region is coloured when any of the W
    // neighbours left or right, or H above or below, lies outside. With W = 2 the coloured band
    // along a vertical edge is 2 pixels wide.
    const TRect box = Region.Bounds();
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x) {
            if (!Region.Contains(x, y))
                continue;
            bool edge = false;
            for (int i = 1; i <= W && !edge; ++i)
                edge = !Region.Contains(x - i, y) || !Region.Contains(x + i, y);
            for (int j = 1; j <= H && !edge; ++j)
                edge = !Region.Contains(x, y - j) || !Region.Contains(x, y + j);
            if (edge)
                Canvas.SetPixels(x, y, Colour);
        }
}

} // namespace

// ---- TxpCaption

TxpCaption::TxpCaption(TxpWindow* AxpWindow)
    : FxpWindow(AxpWindow)
    , FHeight(GetSystemMetrics(SM_CYCAPTION))
    , FFont(std::make_unique<TFont>())
    , FImage(std::make_unique<TBitmap>())
{
    // Any change to the caption font repaints the frame.
    FFont->OnChange = [this] { PostNCPaint(); };
    // The application icon is shown by default only when the form has a system menu.
    if (TCustomForm* f = Form())
        FDisplayAppIcon = f->BorderIcons().Contains(biSystemMenu);
}

TxpCaption::~TxpCaption()
{
    // Cleared so that font changes during teardown do not call back into this object.
    FFont->OnChange = nullptr;
}

void TxpCaption::Assign(const TxpCaption& Source)
{
    // Only the caption text is copied directly; the rest goes through the setters so each change
    // updates or repaints the frame.
    FWideCaption = Source.FWideCaption;
    SetHeight(Source.FHeight);
    SetVisible(Source.FVisible);
    SetShowBorder(Source.FShowBorder);
    SetBorderSize(Source.FBorderSize);
    SetBorderColor(Source.FBorderColor);
    SetBorderInActiveColor(Source.FBorderInActiveColor);
    SetBtnBorderColor(Source.FBtnBorderColor);
    SetButtonSize(Source.FButtonSize);
    SetCustomButtonCount(Source.FCustomButtonCount);
    SetFont(*Source.FFont);
    SetImage(*Source.FImage);
    SetImageAlign(Source.FImageAlign);
    SetImageTransparent(Source.FImageTransparent);
    SetGradientFill(Source.FGradientFill);
    SetFillDirection(Source.FFillDirection);
    SetActiveStartColor(Source.FActiveStartColor);
    SetActiveEndColor(Source.FActiveEndColor);
    SetInActiveStartColor(Source.FInActiveStartColor);
    SetInActiveEndColor(Source.FInActiveEndColor);
    SetDisplayAppIcon(Source.FDisplayAppIcon);
    SetIconMarginLeft(Source.FIconMarginLeft);
    SetIconMarginTop(Source.FIconMarginTop);
    SetRoundedCorners(Source.FRoundedCorners);
    SetRoundedCornerRadius(Source.FRoundedCornerRadius);
    // Last, and only when the state differs, because SetActive(true) puts its own default look
    // over every value set before it unless DisableThemeCheck is set.
    if (Source.FActive != FActive)
        SetActive(Source.FActive);
}

TCustomForm* TxpCaption::Form() const
{
    return FxpWindow ? FxpWindow->Form() : nullptr;
}

// Called by most setters, so any change of the look turns the window style into xwsCustom.
void TxpCaption::StyleCustom()
{
    if (FxpWindow)
        FxpWindow->FxpStyle = xwsCustom;
}

// Repaints the frame only, without recalculating it; ForceWindowRedraw also recalculates the frame
// and repaints the client area.
void TxpCaption::PostNCPaint()
{
    if (TCustomForm* f = Form())
        f->PaintFrame();
}

void TxpCaption::ForceWindowRedraw()
{
    if (FxpWindow)
        FxpWindow->ForceReDraw();
}

void TxpCaption::ForceRedraw()
{
    if (TCustomForm* f = Form()) {
        f->FrameChanged();
        f->Repaint();
    }
}

void TxpCaption::ApplyRegion()
{
    // The region is only rebuilt while both the caption and its window are active.
    if (FActive && FxpWindow && FxpWindow->Active())
        FxpWindow->ApplyRegion();
}

void TxpCaption::SetActive(bool Value)
{
    // If the skin is not allowed, the call returns with FActive and the look untouched; otherwise
    // the default look is set before FActive changes.
    if (Value && !DisableThemeCheck) {
        if (!SkinAllowed())
            return;
        SetActiveEndColor(clWhite);
        SetActiveStartColor(clWhite);
        SetBorderColor(0x353535);
        SetBorderInActiveColor(0xEFEFEF);
        SetBorderSize(1);
        SetBtnBorderColor(clWhite);
        SetButtonSize(16);
        SetFillDirection(fdTopToBottom);
        TFont plain;
        plain.SetName(QStringLiteral("Calibri"));
        plain.SetSize(9);
        plain.SetStyle({ fsBold });
        plain.SetColor(clBlack);
        SetFont(plain);
        SetGradientFill(false);
        SetHeight(28);
        SetIconMarginLeft(5);
        SetIconMarginTop(5);
        SetInActiveEndColor(0xEFEFEF);
        SetInActiveStartColor(0xEFEFEF);
        SetShowBorder(true);
    }
    FActive = Value;
    if (TCustomForm* f = Form()) {
        // Records whether the form had a border when the caption was activated.
        if (Value)
            FOrignDLGFRAME = f->BorderStyle() != bsNone;
        if (FxpWindow->Active()) {
            // Without the dialog frame the window system draws no title bar: the frame is ours.
            f->FrameChanged();
            FxpWindow->ApplyRegion();
        }
    }
    // Deactivation removes the region only when rounded corners could have shaped it.
    if (!FActive && !FRoundedCorners.Empty() && FxpWindow)
        FxpWindow->RemoveRegion();
    // Also resets the window style; TxpWindow::SetActive saves and restores it around this call.
    StyleCustom();
}

void TxpCaption::SetHeight(int Value)
{
    if (Value != FHeight) {
        FHeight = Value;
        // The title height changes the client area, so the frame is recalculated.
        if (TCustomForm* f = Form())
            f->FrameChanged();
    }
    StyleCustom();
}

void TxpCaption::SetVisible(bool Value)
{
    if (Value != FVisible) {
        FVisible = Value;
        if (TCustomForm* f = Form()) {
            // Showing or hiding the title changes both the frame and the client area.
            f->FrameChanged();
            f->Invalidate();
        }
    }
    StyleCustom();
}

void TxpCaption::SetShowBorder(bool Value)
{
    if (Value != FShowBorder) {
        FShowBorder = Value;
        if (TCustomForm* f = Form())
            f->FrameChanged();
        // The border is part of the window's shape, so the region is rebuilt.
        ApplyRegion();
    }
    StyleCustom();
}

void TxpCaption::SetBorderSize(int Value)
{
    if (Value != FBorderSize) {
        FBorderSize = Value;
        ForceWindowRedraw();
    }
    StyleCustom();
}

void TxpCaption::SetBorderColor(TColor Value)
{
    if (Value != FBorderColor) {
        FBorderColor = Value;
        ForceWindowRedraw();
    }
    StyleCustom();
}

void TxpCaption::SetBorderInActiveColor(TColor Value)
{
    if (Value != FBorderInActiveColor) {
        FBorderInActiveColor = Value;
        ForceWindowRedraw();
    }
    StyleCustom();
}

void TxpCaption::SetBtnBorderColor(TColor Value)
{
    // Unlike most setters, this one leaves the window style as it is.
    if (Value == FBtnBorderColor)
        return;
    FBtnBorderColor = Value;
    PostNCPaint();
}

void TxpCaption::SetButtonSize(int Value)
{
    // Sizes below 10 are raised: 6 becomes 10.
    Value = std::max(Value, 10);
    if (Value != FButtonSize) {
        FButtonSize = Value;
        ForceWindowRedraw();
    }
    StyleCustom();
}

void TxpCaption::SetCustomButtonCount(int Value)
{
    // Negative counts become 0; the window style is left as it is.
    Value = std::max(Value, 0);
    if (Value == FCustomButtonCount)
        return;
    FCustomButtonCount = Value;
    ForceWindowRedraw();
}

void TxpCaption::SetFont(const TFont& Value)
{
    // Copies the attributes into the own font and recalculates the frame; the window style is left
    // as it is.
    FFont->Assign(Value);
    if (TCustomForm* f = Form())
        f->FrameChanged();
}

void TxpCaption::SetImage(const TBitmap& Value)
{
    FImage->Assign(Value);
    PostNCPaint();
    StyleCustom();
}

void TxpCaption::SetImageAlign(TgbImageAlign Value)
{
    if (Value != FImageAlign) {
        FImageAlign = Value;
        PostNCPaint();
    }
    StyleCustom();
}

void TxpCaption::SetImageTransparent(bool Value)
{
    if (Value != FImageTransparent) {
        FImageTransparent = Value;
        ForceWindowRedraw();
    }
    StyleCustom();
}

void TxpCaption::SetGradientFill(bool Value)
{
    if (Value != FGradientFill) {
        FGradientFill = Value;
        PostNCPaint();
    }
    StyleCustom();
}

void TxpCaption::SetFillDirection(TFillDirection Value)
{
    if (Value != FFillDirection) {
        FFillDirection = Value;
        PostNCPaint();
    }
    StyleCustom();
}

void TxpCaption::SetActiveStartColor(TColor Value)
{
    if (Value != FActiveStartColor) {
        FActiveStartColor = Value;
        PostNCPaint();
    }
    StyleCustom();
}

void TxpCaption::SetActiveEndColor(TColor Value)
{
    if (Value != FActiveEndColor) {
        FActiveEndColor = Value;
        PostNCPaint();
    }
    StyleCustom();
}

void TxpCaption::SetInActiveStartColor(TColor Value)
{
    // Inactive colours are stored without a repaint and appear the next time the frame is painted
    // while inactive.
    if (Value != FInActiveStartColor)
        FInActiveStartColor = Value;
    StyleCustom();
}

void TxpCaption::SetInActiveEndColor(TColor Value)
{
    if (Value != FInActiveEndColor)
        FInActiveEndColor = Value;
    StyleCustom();
}

void TxpCaption::SetDisplayAppIcon(bool Value)
{
    if (Value != FDisplayAppIcon) {
        FDisplayAppIcon = Value;
        PostNCPaint();
    }
    StyleCustom();
}

void TxpCaption::SetIconMarginLeft(int Value)
{
    if (Value != FIconMarginLeft) {
        FIconMarginLeft = Value;
        PostNCPaint();
    }
    StyleCustom();
}

void TxpCaption::SetIconMarginTop(int Value)
{
    if (Value != FIconMarginTop) {
        FIconMarginTop = Value;
        PostNCPaint();
    }
    StyleCustom();
}

void TxpCaption::SetRoundedCorners(TRoundedCorners Value)
{
    if (!(Value == FRoundedCorners)) {
        FRoundedCorners = Value;
        if (TCustomForm* f = Form())
            f->FrameChanged();
        ApplyRegion();
    }
    StyleCustom();
}

void TxpCaption::SetRoundedCornerRadius(int Value)
{
    // Radii below 1 become 1; the window style is left as it is.
    Value = std::max(Value, 1);
    if (Value == FRoundedCornerRadius)
        return;
    FRoundedCornerRadius = Value;
    ForceWindowRedraw();
}

void TxpCaption::ApplyStyle(TxpWindowStyle AStyle)
{
    // The drawing hooks are cleared for every style, so leaving the ICQ look drops its drawers;
    // xwsCustom stops here and keeps the current look.
    FInternalDrawBorder = nullptr;
    FInternalDrawTitle = nullptr;
    FInternalSysBtnDraw = nullptr;
    if (AStyle == xwsCustom)
        return;
    struct Look {
        TColor ActiveStart, ActiveEnd, InActiveStart, InActiveEnd, Border, BorderInActive;
        int BorderSize, ButtonSize;
        TColor BtnBorder;
        int IconLeft, IconTop;
        TFillDirection Fill;
        TColor FontColor;
        int FontSize, Height, Radius;
        TRoundedCorners Corners;
    };
    // One row per TxpWindowStyle in enum order, indexed by the style; the empty first row belongs
    // to xwsCustom, which returned above.
    static const Look looks[] = {
        {},
        { 0xEC9146, 0xD36F23, 0xEAB496, 0xE7A480, 0xD42504, 0xDEB3A1, 4, 18, 0xFFFFFF, 3, 2, fdXP, 0xFFFFFF,
            10, 28, 14, { rcTopLeft, rcTopRight } },
        { 0xFFFFFF, 0xBEA3A4, 0xFFFFFF, 0xE3D7D7, 0x7E8888, 0xD7C9C9, 4, 18, 0x7E8888, 3, 2, fdXP, 0, 10, 28,
            14, { rcTopLeft, rcTopRight } },
        { 0x95CDC2, 0x83B8AA, 0xC3E1E0, 0xBBD7D4, 0x67A896, 0xBED8D6, 4, 18, 0x67A896, 3, 2, fdXP, 0xFFFFFF,
            10, 28, 14, { rcTopLeft, rcTopRight } },
        { 0xECD7CF, 0xFDFFFF, 0xD8AE92, 0xFDFFFF, 0xB88E72, 0xCFB4A6, 2, 18, 0xC0C0C0, 3, 2,
            fdVerticalFromCenter, 0x6B331F, 10, 28, 0, {} },
        { 0x8E4B1F, 0xBF7A4B, 0x8E4B1F, 0xBF7A4B, 0xE7DCD8, 0xE7DCD8, 4, 15, 0xC0C0C0, 8, 4,
            fdVerticalFromCenter, 0xFFFFFF, 8, 24, 30,
            { rcTopLeft, rcTopRight, rcBottomLeft, rcBottomRight } },
    };
    const Look& l = looks[AStyle];
    // Activation comes first because SetActive(true) installs a default look; the row's values
    // then overwrite it.
    SetActive(true);
    SetActiveStartColor(l.ActiveStart);
    SetActiveEndColor(l.ActiveEnd);
    SetInActiveStartColor(l.InActiveStart);
    SetInActiveEndColor(l.InActiveEnd);
    SetBorderColor(l.Border);
    SetBorderInActiveColor(l.BorderInActive);
    SetBorderSize(l.BorderSize);
    SetButtonSize(l.ButtonSize);
    SetBtnBorderColor(l.BtnBorder);
    SetDisplayAppIcon(true);
    SetIconMarginLeft(l.IconLeft);
    SetIconMarginTop(l.IconTop);
    SetFillDirection(l.Fill);
    // The font is changed on the own font object directly, not through SetFont.
    FFont->SetColor(l.FontColor);
    FFont->SetSize(l.FontSize);
    FFont->SetStyle({ fsBold });
    SetGradientFill(true);
    SetHeight(l.Height);
    // The MSN look keeps the current radius; its row has no rounded corners.
    if (AStyle != xwsMSN)
        SetRoundedCornerRadius(l.Radius);
    SetRoundedCorners(l.Corners);
    // The ICQ look replaces the border and system button drawing; the title keeps the default
    // drawing.
    if (AStyle == xwsICQ) {
        FInternalDrawBorder = [this](TObject* Sender, TCanvas& C, const TRect& R, bool A, bool& Cont) {
            IcqBorder(Sender, C, R, A, Cont);
        };
        FInternalSysBtnDraw = [this](TObject* Sender, TCanvas& C, const TRect& R, int I,
                                  TTitleButtonState S) { IcqButton(Sender, C, R, I, S); };
    }
    // Any title picture is dropped.
    FImage->Assign(TBitmap());
    SetShowBorder(true);
    SetVisible(true);
    // A final frame repaint covers the changes whose setters did not repaint.
    PostNCPaint();
}

bool TxpCaption::HasSystemButton(int Button) const
{
    const TCustomForm* f = Form();
    // Without a form all three buttons are assumed.
    const TBorderIcons icons = f ? f->BorderIcons() : TBorderIcons { biSystemMenu, biMinimize, biMaximize };
    if (!icons.Contains(biSystemMenu))
        return false;
    // Button 0 is close, 1 maximize and 2 minimize; none is shown without a system menu.
    switch (Button) {
    case 0:
        return true;
    case 1:
        return icons.Contains(biMaximize);
    case 2:
        return icons.Contains(biMinimize);
    default:
        return false;
    }
}

TRect TxpCaption::ButtonRect(const TRect& TR, int Button) const
{
    // Slots are counted from the right, one for each shown system button before this one, then
    // custom buttons follow. Example with all three system buttons, size 18 and TR.Right = 400:
    // close spans 372 to 390, maximize ends at 370, minimize at 350 and custom button 3 at 330.
    int slot = 0;
    bool found = false;
    for (int b = 0; b < 3 && !found; ++b) {
        if (!HasSystemButton(b))
            continue;
        if (b == Button)
            found = true;
        else
            ++slot;
    }
    if (!found) {
        // A hidden system button, or a custom index beyond the count, gets an empty rectangle,
        // which callers skip. With two custom buttons, indices 3 and 4 are valid and 5 is not.
        if (Button < 3 || Button - 2 > FCustomButtonCount)
            return TRect();
        slot += Button - 3;
    }
    const int bs = FButtonSize;
    // The button is centred vertically: in a title from 0 to 32 with size 18 it starts at 7.
    const int y0 = (TR.Top + TR.Bottom - bs) / 2;
    const int right = TR.Right - 10 - slot * (bs + 2);
    return Rect(right - bs, y0, right, y0 + bs);
}

int TxpCaption::ButtonAt(const TRect& TR, int X, int Y) const
{
    const int b = BorderWidth();
    const TPoint p = Point(X, Y);
    // A click on the icon's area yields -1, reported as the system menu.
    if (FDisplayAppIcon
        && Rect(b + FIconMarginLeft, b + FIconMarginTop, FHeight - 2 + FIconMarginLeft,
            FHeight - 2 + FIconMarginTop)
               .Contains(p))
        return -1;
    for (int i = 0; i < 3 + FCustomButtonCount; ++i) {
        const TRect r = ButtonRect(TR, i);
        if (!r.IsEmpty() && r.Contains(p))
            return i;
    }
    return NoButton;
}

int TxpCaption::HitZone(const TRect& WR, int X, int Y) const
{
    const int b = BorderWidth();
    // The corner grip is 5 pixels, or half the radius with rounded corners (7 for radius 14).
    const int k = FRoundedCorners.Empty() ? 5 : FRoundedCornerRadius / 2;
    const TPoint p = Point(X, Y);
    // The title band starts 5 pixels below the window's top, so the top edge stays a resize zone.
    if (FVisible && Rect(WR.Left + b, WR.Top + 5, WR.Right - b, WR.Top + b + FHeight).Contains(p)) {
        const TRect tr = Rect(0, 0, WR.Width(), FHeight + b);
        // Coordinates are made relative to the window before the buttons are tested; custom
        // buttons fall to HTOBJECT.
        switch (ButtonAt(tr, X - WR.Left, Y - WR.Top)) {
        case -1:
            return HTSYSMENU;
        case 0:
            return HTCLOSE;
        case 1:
            return HTMAXBUTTON;
        case 2:
            return HTMINBUTTON;
        case NoButton:
            return HTCAPTION;
        default:
            return HTOBJECT;
        }
    }
    struct Zone {
        TRect R;
        int Code;
    };
    // Corners come before the edges they overlap; the first matching zone wins.
    const Zone zones[] = {
        { Rect(WR.Left, WR.Top, WR.Left + FBorderSize + k, WR.Top + b + k), HTTOPLEFT },
        { Rect(WR.Right - k, WR.Top, WR.Right + 1, WR.Top + k), HTTOPRIGHT },
        { Rect(WR.Left, WR.Bottom - b - k, WR.Left + k, WR.Bottom), HTBOTTOMLEFT },
        { Rect(WR.Right - k, WR.Bottom - b - k, WR.Right, WR.Bottom), HTBOTTOMRIGHT },
        { Rect(WR.Left, WR.Top + 5, WR.Left + b, WR.Bottom - b), HTLEFT },
        { Rect(WR.Right - b, WR.Top + 5, WR.Right + 1, WR.Bottom - 5), HTRIGHT },
        { Rect(WR.Left + 5, WR.Top, WR.Right - 5, WR.Top + b), HTTOP },
        { Rect(WR.Left + 5, WR.Bottom - b, WR.Right - 5, WR.Bottom), HTBOTTOM },
    };
    for (const Zone& z : zones)
        if (z.R.Contains(p))
            return z.Code;
    // Everything else is client area.
    return HTCLIENT;
}

int TxpCaption::HitTest(int X, int Y)
{
    TCustomForm* f = Form();
    // X and Y are taken in the same coordinates as the form's Left and Top.
    const TRect wr = Bounds(f->Left(), f->Top(), f->Width(), f->Height());
    const int code = HitZone(wr, X, Y);
    // Hot tracking and the pressed button follow the mouse on every move.
    int button = NoButton;
    if (FVisible && code != HTCLIENT
        && Rect(
            wr.Left + BorderWidth(), wr.Top + 5, wr.Right - BorderWidth(), wr.Top + BorderWidth() + FHeight)
               .Contains(Point(X, Y)))
        button = ButtonAt(Rect(0, 0, wr.Width(), FHeight + BorderWidth()), X - wr.Left, Y - wr.Top);
    if (code == HTCAPTION || code == HTSYSMENU || code == HTCLOSE || code == HTMAXBUTTON
        || code == HTMINBUTTON || code == HTOBJECT) {
        // The hot look moves to the button under the mouse and is removed from the one it left.
        if (button >= 0 && button != FLastActiveButton) {
            if (FLastActiveButton >= 0)
                RedrawButton(FLastActiveButton, tbsNormal);
            RedrawButton(button, tbsActive);
            FLastActiveButton = button;
        } else if (button < 0 && FLastActiveButton >= 0) {
            RedrawButton(FLastActiveButton, tbsNormal);
            FLastActiveButton = -1;
        }
        // A pressed button loses its pressed look once the mouse leaves it.
        if (FDownedButton != NoButton && FDownedButton != button) {
            RedrawButton(FDownedButton, tbsNormal);
            FDownedButton = NoButton;
        }
    }
    return code;
}

bool TxpCaption::NCLButtonDown(int HitTest, TPoint& Pos)
{
    TCustomForm* f = Form();
    const TRect wr = Bounds(f->Left(), f->Top(), f->Width(), f->Height());
    const int b = BorderWidth();
    // The button under the press is recorded on every press, also NoButton or -1 when none is hit.
    FDownedButton = ButtonAt(Rect(0, 0, wr.Width(), FHeight + FBorderSize), Pos.X - wr.Left, Pos.Y - wr.Top);
    switch (HitTest) {
    // The cursor and the position are moved so that the default handling, which continues because
    // false is returned, opens the menu under the icon.
    case HTSYSMENU:
        // The system menu opens under the icon.
        SetCursorPos(wr.Left + 2 + b, wr.Top + b + FHeight);
        Pos = Point(wr.Left + 2 + b, wr.Top + 2 + b);
        return false;
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE:
    case HTOBJECT:
        // True consumes the press so the window system does nothing; the command follows on
        // release.
        if (FDownedButton >= 0)
            RedrawButton(FDownedButton, tbsDowned);
        return true;
    default:
        return false;
    }
}

bool TxpCaption::NCLButtonUp(int HitTest, const TPoint& Pos)
{
    // A release without a press on a button is left to the default handling.
    if (FDownedButton == NoButton)
        return false;
    TCustomForm* f = Form();
    auto command = [&](unsigned Command) {
        RedrawButton(FDownedButton, tbsNormal);
        FDownedButton = NoButton;
        f->SysCommand(Command);
    };
    switch (HitTest) {
    case HTMINBUTTON:
        command(SC_MINIMIZE);
        return true;
    case HTMAXBUTTON:
        // Maximize toggles: a zoomed form is restored.
        command(f->Zoomed() ? SC_RESTORE : SC_MAXIMIZE);
        return true;
    case HTCLOSE:
        command(SC_CLOSE);
        return true;
    case HTOBJECT: {
        if (FVisible) {
            const TRect wr = Bounds(f->Left(), f->Top(), f->Width(), f->Height());
            const int button
                = ButtonAt(Rect(0, 0, wr.Width(), FHeight + BorderWidth()), Pos.X - wr.Left, Pos.Y - wr.Top);
            // Custom buttons are reported from 1: button 3 gives index 1.
            if (button >= 3 && FxpWindow->OnCustomButtonClick) {
                RedrawButton(button, tbsNormal);
                const int index = button - 2;
                TxpWindow* w = FxpWindow;
                // The pressed state is cleared before the handler runs.
                FDownedButton = NoButton;
                SafeInvoke([&] { w->OnCustomButtonClick(this, index); });
                return true;
            }
        }
        // HTOBJECT releases are consumed even when no custom handler runs.
        FDownedButton = NoButton;
        return true;
    }
    default:
        return false;
    }
}

// ---- Painting

void TxpCaption::Paint(TCanvas& Canvas, const TRect& WR)
{
    const int b = BorderWidth();
    if (FVisible) {
        // The title is painted into a bitmap and reaches the window in one copy.
        const TRect tr = Rect(0, 0, WR.Right, FHeight + b);
        TBitmap title(tr.Width(), tr.Height());
        DrawTitle(title.Canvas(), tr);
        Canvas.Draw(0, 0, title);
    }
    const bool roundedBottom
        = FRoundedCorners.Contains(rcBottomLeft) || FRoundedCorners.Contains(rcBottomRight);
    if (!FShowBorder) {
        // Without a border, the strip left by rounded bottom corners is filled with the form
        // colour.
        if (roundedBottom && Form())
            Canvas.FillRectColor(Rect(0, WR.Bottom - FRoundedCornerRadius / 2, WR.Right, WR.Bottom),
                ColorToRGB(Form()->Color()));
        return;
    }
    DrawBorder(Canvas, WR);
}

void TxpCaption::DrawBorder(TCanvas& Canvas, const TRect& WR)
{
    // The value of cont is not read afterwards: a user or internal border drawer replaces the
    // default drawing completely.
    bool cont = false;
    if (FxpWindow->OnCustomBorderDraw) {
        FxpWindow->OnCustomBorderDraw(FxpWindow, Canvas, WR, FActiveWindow, cont);
        return;
    }
    if (FInternalDrawBorder) {
        FInternalDrawBorder(FxpWindow, Canvas, WR, FActiveWindow, cont);
        return;
    }
    const int b = BorderWidth();
    const TColor c = ColorToRGB(FActiveWindow ? FBorderColor : FBorderInActiveColor);
    // The strip left by rounded bottom corners, border included, is filled with the form colour.
    if ((FRoundedCorners.Contains(rcBottomLeft) || FRoundedCorners.Contains(rcBottomRight)) && Form())
        Canvas.FillRectColor(Rect(WR.Left, WR.Bottom - FRoundedCornerRadius / 2 - b, WR.Right, WR.Bottom),
            ColorToRGB(Form()->Color()));
    // The whole border band below the title, not only its outer line.
    const int top = FVisible ? WR.Top + FHeight + b : WR.Top;
    Canvas.FillRectColor(Rect(WR.Left, top, WR.Left + b, WR.Bottom), c);
    Canvas.FillRectColor(Rect(WR.Right - b, top, WR.Right, WR.Bottom), c);
    Canvas.FillRectColor(Rect(WR.Left, WR.Bottom - b, WR.Right, WR.Bottom), c);
    if (!FVisible)
        Canvas.FillRectColor(Rect(WR.Left, WR.Top, WR.Right, WR.Top + b), c);
    Canvas.Brush().SetColor(c);
    // An outline in the same colour closes the frame.
    Canvas.FrameRect(WR);
}

void TxpCaption::DrawTitle(TCanvas& Canvas, const TRect& TR)
{
    const bool active = FActiveWindow;
    // An internal title drawer may set cont to let the default drawing follow; ApplyStyle installs
    // none.
    if (FInternalDrawTitle) {
        bool cont = false;
        FInternalDrawTitle(this, Canvas, TR, active, cont);
        if (!cont)
            return;
    }
    const TColor start = active ? FActiveStartColor : FInActiveStartColor;
    const TColor end = active ? FActiveEndColor : FInActiveEndColor;
    if (FGradientFill)
        ::GradientFill(Canvas, TR, start, end, FFillDirection, 60);
    else
        Canvas.FillRectColor(TR, ColorToRGB(start));
    TCustomForm* f = Form();
    const QString caption = f ? f->Caption() : QString();
    const int b = BorderWidth();
    Canvas.SetFont(*FFont);
    // x0 is where a left-aligned picture goes: with TR.Right = 400 and a caption 100 wide it is
    // 148, and an icon adds FHeight - b (28 - 4 gives 172).
    int x0 = TR.Right / 2 - Canvas.TextWidth(caption) / 2 - 2;
    if (FDisplayAppIcon)
        x0 += FHeight - b;
    if (!FImage->Empty()) {
        const int y = (TR.Top + TR.Bottom - FImage->Height()) / 2;
        int x = 0;
        bool place = true;
        switch (FImageAlign) {
        case iaLeft:
            x = x0;
            break;
        case iaRight: {
            int system = 0;
            for (int i = 0; i < 3; ++i)
                system += HasSystemButton(i) ? 1 : 0;
            // Room for the buttons: three system buttons of size 18 take 3 * 20 + 10 = 70, so a
            // picture 32 wide starts at 400 - 32 - 2 - 70 = 296.
            const int w = (system + FCustomButtonCount) * (FButtonSize + 2) + 10;
            x = TR.Right - FImage->Width() - 2 - w;
            break;
        }
        case iaCenter:
            x = (TR.Left + TR.Right - FImage->Width()) / 2;
            break;
        case iaStretch:
            Canvas.StretchDraw(TR, *FImage);
            place = false;
            break;
        case iaTile: {
            TBitmap tile;
            tile.Assign(*FImage);
            tile.SetTransparent(FImageTransparent);
            TileBitmap(Canvas, TR, tile);
            place = false;
            break;
        }
        }
        if (place) {
            // The picture's top-left pixel gives the transparent colour.
            if (FImageTransparent)
                DrawTransparentBitmap(Canvas, x, y, *FImage, FImage->Canvas().Pixels(0, 0));
            else
                Canvas.Draw(x, y, *FImage);
        }
    }
    // OnCustomDrawTitle can set cont to false to suppress the icon and the caption; the buttons
    // are still drawn.
    bool cont = true;
    if (FxpWindow->OnCustomDrawTitle)
        FxpWindow->OnCustomDrawTitle(this, Canvas, TR, active, cont);
    if (FDisplayAppIcon && cont && f) {
        const QImage icon = f->IconImage(16);
        if (!icon.isNull())
            Canvas.DrawImage(b + FIconMarginLeft, b + FIconMarginTop, icon);
    }
    if (!caption.isEmpty() && cont) {
        // FWideCaption keeps the caption last drawn.
        FWideCaption = caption;
        Canvas.Brush().SetStyle(bsClear);
        // Inactive captions use a shade of the inactive start colour instead of the font colour.
        Canvas.Font().SetColor(active ? FFont->Color() : ShadeColor(ColorToRGB(FInActiveStartColor), 90));
        TRect r = TR;
        Canvas.DrawText(caption, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // A full paint shows only the pressed button; hot looks come back through HitTest.
    for (int i = 0; i < 3 + FCustomButtonCount; ++i)
        DrawButton(Canvas, TR, i, FDownedButton == i ? tbsDowned : tbsNormal, false);
}

void TxpCaption::DrawButton(
    TCanvas& Canvas, const TRect& TR, int Button, TTitleButtonState State, bool Single)
{
    const TRect slot = ButtonRect(TR, Button);
    if (slot.IsEmpty())
        return;
    // Custom buttons are drawn only by OnCustomButtonDraw, numbered from 1, and get their state
    // only in single redraws.
    if (Button >= 3) {
        if (FxpWindow->OnCustomButtonDraw)
            FxpWindow->OnCustomButtonDraw(this, Canvas, slot, Button - 2, Single ? State : tbsNormal);
        return;
    }
    // The drawers get 3 for close, 2 for maximize and 1 for minimize.
    const int index = 3 - Button;
    if (FxpWindow->OnCustomSysBtnDraw) {
        FxpWindow->OnCustomSysBtnDraw(FxpWindow, Canvas, slot, index, State);
    } else if (FInternalSysBtnDraw) {
        FInternalSysBtnDraw(Form(), Canvas, slot, index, State);
    } else {
        DrawButtonRect(Canvas, slot, State, Button == 0);
        // The glyph only shifts when a single button is redrawn pressed.
        DrawGlyph(Canvas, slot, Button, Single && State == tbsDowned);
    }
}

void TxpCaption::DrawButtonRect(TCanvas& ACanvas, TRect AButtonRect, TTitleButtonState AState, bool)
{
    const TColor start = FActiveWindow ? FActiveStartColor : FInActiveStartColor;
    const TColor end = FActiveWindow ? FActiveEndColor : FInActiveEndColor;
    ACanvas.Brush().SetStyle(bsClear);
    // The inner gradient runs from bottom to top while pressed; the frame uses the start colour.
    const TRect inner
        = Rect(AButtonRect.Left + 1, AButtonRect.Top + 1, AButtonRect.Right - 1, AButtonRect.Bottom - 1);
    ::GradientFill(ACanvas, inner, start, end, AState == tbsDowned ? fdBottomToTop : fdTopToBottom, 30);
    ACanvas.Brush().SetColor(start);
    ACanvas.FrameRect(AButtonRect);
}

void TxpCaption::DrawGlyph(TCanvas& Canvas, const TRect& Slot, int Button, bool Pressed)
{
    const int p = Pressed ? 1 : 0;
    const int L = Slot.Left, T = Slot.Top, R = Slot.Right, B = Slot.Bottom;
    const TColor fontColor = FFont->Color();
    switch (Button) {
    case 0:
        // The close cross is black and 2 pixels wide; the other glyphs use the font colour.
        Canvas.Pen().SetColor(clBlack);
        Canvas.Pen().SetWidth(2);
        Canvas.MoveTo(L + 4 + p, T + 4 + p);
        Canvas.LineTo(R - 4 + p, B - 4 + p);
        Canvas.MoveTo(L + 4 + p, B - 4 + p);
        Canvas.LineTo(R - 4 + p, T + 4 + p);
        Canvas.Pen().SetWidth(1);
        break;
    case 1:
        Canvas.Pen().SetColor(fontColor);
        Canvas.Pen().SetWidth(1);
        Canvas.Brush().SetStyle(bsClear);
        Canvas.Rectangle(L + 4 + p, T + 5 + p, R - 4 + p, B - 4 + p);
        Canvas.Brush().SetStyle(bsSolid);
        Canvas.Brush().SetColor(fontColor);
        Canvas.Rectangle(L + 4 + p, T + 5 + p, R - 4 + p, T + 8 + p);
        break;
    case 2:
        Canvas.Pen().SetColor(fontColor);
        Canvas.Pen().SetWidth(1);
        Canvas.Brush().SetStyle(bsSolid);
        Canvas.Brush().SetColor(fontColor);
        Canvas.Rectangle(L + 4 + p, B - 7 + p, R - 6 + p, B - 5 + p);
        break;
    default:
        break;
    }
}

void TxpCaption::RedrawButton(int Button, TTitleButtonState State)
{
    TCustomForm* f = Form();
    // Needs a form, a real button and an active, visible title.
    if (!f || Button < 0 || !FActive || !FVisible)
        return;
    // Drawn straight on the window: the look stays until the title bar is painted again.
    const TRect tr = Rect(0, 0, f->Width(), FHeight + BorderWidth());
    // Drawn directly on the window canvas, outside of a paint.
    DrawButton(f->WindowCanvas(), tr, Button, State, true);
}

// ---- ICQ look

void TxpCaption::IcqBorder(TObject*, TCanvas& ACanvas, const TRect& R, bool AActive, bool& AContinue)
{
    // The ICQ border replaces the default drawing completely.
    AContinue = false;
    // The same shape the window region gives the form.
    const TRegion rgn = FxpWindow->CreateWindowRegion(FRoundedCorners);
    const TColor c = ColorToRGB(AActive ? FBorderColor : FBorderInActiveColor);
    const TColor formColor = Form() ? ColorToRGB(Form()->Color()) : ColorToRGB(clBtnFace);
    const int bs = FBorderSize;
    const int half = FRoundedCornerRadius / 2;
    const bool roundedBottom
        = FRoundedCorners.Contains(rcBottomLeft) || FRoundedCorners.Contains(rcBottomRight);
    if (roundedBottom)
        ACanvas.FillRectColor(Rect(R.Left, R.Bottom - half - bs, R.Right, R.Bottom), c);
    // First the border band in the border colour, then a 1-pixel line in a shade of it.
    FrameRgn(ACanvas, rgn, c, bs, bs);
    FrameRgn(ACanvas, rgn, ShadeColor(c, 30), 1, 1);
    ACanvas.FillRectColor(Rect(R.Left + bs, R.Bottom - half - bs, R.Right - bs, R.Bottom), formColor);
    ::GradientFill(ACanvas, Rect(R.Left, R.Bottom - bs, R.Right, R.Bottom), formColor, ShadeColor(c, 50),
        fdTopToBottom, 40);
    // The rounded bottom of the client area.
    const int w = R.Width() - 2 * bs;
    if (w > 0 && half > 0) {
        // The key colour always differs from the form colour, so the form-coloured rounded shape
        // is kept.
        const TColor key = formColor == clWhite ? clBlack : clWhite;
        TBitmap bottom(w, half);
        bottom.Canvas().FillRectColor(Rect(0, 0, w, half), key);
        bottom.Canvas().Pen().SetColor(formColor);
        bottom.Canvas().Brush().SetColor(formColor);
        bottom.Canvas().RoundRect(0, 0, w, half, FRoundedCornerRadius, FRoundedCornerRadius);
        // Only the lower half of the rounded shape is copied, giving the rounded bottom of the
        // client area.
        DrawTransparentBitmap(
            ACanvas, R.Left + bs, R.Bottom - half - bs, Rect(0, half / 2, w, half), bottom, key);
    }
    TBitmap& bl = IcqBitmap(QStringLiteral("ICQBTMLEFT"));
    TBitmap& br = IcqBitmap(QStringLiteral("ICQBTMRGHT"));
    TBitmap& tl = IcqBitmap(QStringLiteral("ICQTOPLEFT"));
    TBitmap& tr = IcqBitmap(QStringLiteral("ICQTOPRIGHT"));
    // The corner pictures go over the border; their white pixels stay transparent.
    DrawTransparentBitmap(ACanvas, R.Left + 2, R.Bottom - bl.Height(), bl, clWhite);
    DrawTransparentBitmap(ACanvas, R.Right - br.Width(), R.Bottom - br.Height(), br, clWhite);
    DrawTransparentBitmap(ACanvas, R.Left, R.Top, tl, clWhite);
    DrawTransparentBitmap(ACanvas, R.Right - tr.Width(), R.Top, tr, clWhite);
    FrameRgn(ACanvas, rgn, ShadeColor(c, 50), 1, 1);
}

void TxpCaption::IcqButton(
    TObject*, TCanvas& ACanvas, const TRect& R, int AButtonIndex, TTitleButtonState AState)
{
    // 1 is minimize, 2 maximize and anything else close, matching DrawButton's numbering.
    const char* kind = AButtonIndex == 1 ? "MIN" : AButtonIndex == 2 ? "MAX" : "CLOSE";
    const char* state = AState == tbsActive ? "HL" : AState == tbsDowned ? "DOWN" : "UP";
    TBitmap& bmp = IcqBitmap(QStringLiteral("ICQ%1%2BTN").arg(QLatin1String(kind), QLatin1String(state)));
    DrawTransparentBitmap(ACanvas, R.Left, R.Top, bmp, clWhite);
}

// ---- TxpWindow

TxpWindow::TxpWindow(TComponent* AOwner)
    : TComponent(AOwner)
{
    // The owner must be a windowed control or the constructor throws; a null owner leaves the form
    // null.
    if (AOwner) {
        auto* control = dynamic_cast<TWinControl*>(AOwner);
        if (!control)
            throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        TControl* c = control;
        // The nearest form among the owner and its parents is used; without one FForm stays null.
        while (c && !dynamic_cast<TCustomForm*>(c))
            c = c->Parent();
        FForm = dynamic_cast<TCustomForm*>(c);
    }
    if (FForm)
        FOriginalCaptionVisibility = FForm->BorderStyle() != bsNone;
    FSizeInfo = std::make_unique<TWindowSizeInfo>();
    FStickWindow = std::make_unique<TStickWindow>();
    FxpCaption = std::make_unique<TxpCaption>(this);
    FxpWindowBG = std::make_unique<TxpWindowBackground>(this);
}

TxpWindow::~TxpWindow()
{
    // Freed before its form: the form gets its own frame and its shape back.
    if (FForm && FHooked) {
        FForm->SetWindowHook(nullptr);
        FHooked = false;
        if (FHadRgn)
            FForm->SetWindowRgn(FOriginalRgn);
        else
            FForm->ClearWindowRgn();
    }
    FForm = nullptr;
}

void TxpWindow::SetActive(bool Value)
{
    if (Value && SkinAllowed()) {
        // The counter grows on every activating call the skin allows, also when already active; on
        // the second such call the client height grows by 28 minus the system caption height, for
        // example by 5 when that height is 23.
        ++SetActiveCall;
        if (SetActiveCall == 2 && FForm)
            FForm->SetClientHeight(FForm->ClientHeight() + 28 - GetSystemMetrics(SM_CYCAPTION));
    }
    // Repeating the current state changes nothing beyond the counter.
    if (Value == FActive)
        return;
    FActive = Value;
    if (Value) {
        Hook();
        // The caption is switched off and on again and its style re-applied; the style is saved
        // because the caption's setters reset it to xwsCustom.
        if (FxpCaption->Active()) {
            const TxpWindowStyle style = FxpStyle;
            FxpCaption->FActive = false;
            FxpCaption->SetActive(true);
            FxpCaption->ApplyStyle(style);
            FxpStyle = style;
        }
    } else {
        // Unhooking leaves the region; it is removed separately.
        Unhook();
        RemoveRegion();
    }
    ForceReDraw();
}

void TxpWindow::SetStyle(TxpWindowStyle Value)
{
    if (Value == FxpStyle)
        return;
    // The style is stored after applying it because the setters run inside ApplyStyle reset it to
    // xwsCustom.
    FxpCaption->ApplyStyle(Value);
    FxpStyle = Value;
}

void TxpWindow::ApplyStyleColors(TxpWindowStyle AStyle)
{
    if (!FForm)
        return;
    // One row per TxpWindowStyle, holding the form colour and the font colour.
    static const TColor colors[][2] = {
        { clBtnFace, clWindowText },
        { 0xF7F8F9, 0xFF0000 },
        { 0xE3DFE0, 0 },
        { 0xD8E9EC, 0 },
        { 0xFCE7DF, 0x60463B },
        { 0xE7DDD8, 0x644632 },
    };
    FForm->SetColor(colors[AStyle][0]);
    FForm->Font().SetColor(colors[AStyle][1]);
    FForm->Invalidate();
    FForm->PaintFrame();
}

void TxpWindow::ForceReDraw()
{
    if (!FForm)
        return;
    FForm->FrameChanged();
    FForm->Repaint();
}

void TxpWindow::Loaded()
{
    // An active state read while loading is cleared first, so SetActive really hooks the form and
    // sets up the caption.
    if (FActive) {
        FActive = false;
        SetActive(true);
    }
    // System-settings mode reloads the metrics at load time.
    if (FSizeInfo->UseSystemSettings())
        FSizeInfo->SetUseSystemSettings(true);
    if (FActive && FxpCaption->Active() && !FxpCaption->RoundedCorners().Empty())
        ApplyRegion();
    ForceReDraw();
}

void TxpWindow::Hook()
{
    if (!FForm || FHooked)
        return;
    // The form's own region is saved only on the first hook, since FHooked blocks a second save;
    // the destructor puts it back.
    FHadRgn = FForm->HasWindowRgn();
    FOriginalRgn = FForm->WindowRgn();
    FHooked = true;
    FForm->SetWindowHook(this);
}

void TxpWindow::Unhook()
{
    if (!FForm || !FHooked)
        return;
    FHooked = false;
    FForm->SetWindowHook(nullptr);
}

TRegion TxpWindow::CreateWindowRegion(TRoundedCorners Corners)
{
    // The corners use half the radius. Example with W = 200, r = 14 and both top corners: the base
    // rectangle starts at y = 7, the left corner adds the ellipse 0..15 and the strip 7..193, and
    // the right corner adds the ellipse 187..201.
    const int r = FxpCaption->RoundedCornerRadius();
    const int h = r / 2;
    const int W = FForm ? FForm->Width() : 0;
    const int H = FForm ? FForm->Height() : 0;
    const bool top = Corners.Contains(rcTopLeft) || Corners.Contains(rcTopRight);
    const bool bottom = Corners.Contains(rcBottomLeft) || Corners.Contains(rcBottomRight);
    TRegion result = CreateRectRgn(0, top ? h : 0, W, bottom ? H - h : H);
    auto join = [&](const TRegion& Part) { CombineRgn(result, result, Part, RGN_OR); };
    auto ellipse = [](int X1, int Y1, int X2, int Y2) { return CreateEllipticRgn(X1, Y1, X2, Y2); };
    if (Corners.Contains(rcTopLeft)) {
        join(CreateRectRgn(h, h, r, r));
        join(ellipse(0, 0, r + 1, r + 1));
        join(Corners.Contains(rcTopRight) ? CreateRectRgn(h, 0, W - h, r) : CreateRectRgn(h, 0, W, r));
    }
    if (Corners.Contains(rcTopRight)) {
        join(CreateRectRgn(W - r, 0, W - h, r));
        join(ellipse(W - r + 1, 0, W + 1, r));
        join(Corners.Contains(rcTopLeft) ? CreateRectRgn(h, 0, W - h, r) : CreateRectRgn(0, 0, W - r, r));
    }
    if (Corners.Contains(rcBottomLeft)) {
        join(CreateRectRgn(h, H - r, r, H - h));
        join(ellipse(0, H - r, r, H + 1));
        join(Corners.Contains(rcBottomRight) ? CreateRectRgn(h, H - h, W - h, H)
                                             : CreateRectRgn(h, H - h, W, H));
    }
    if (Corners.Contains(rcBottomRight)) {
        join(CreateRectRgn(W - r, H - r, W - h, H));
        join(ellipse(W - r + 1, H - r + 1, W + 1, H + 1));
        join(Corners.Contains(rcBottomLeft) ? CreateRectRgn(h, H - h, W - h + 1, H)
                                            : CreateRectRgn(0, H - h, W - h + 1, H));
    }
    return result;
}

void TxpWindow::ApplyRegion()
{
    // Only an active window gets a region.
    if (!FForm || !FActive)
        return;
    FForm->SetWindowRgn(CreateWindowRegion(FxpCaption->RoundedCorners()));
}

void TxpWindow::RemoveRegion()
{
    // Clears any region, without restoring the one Hook saved.
    if (FForm)
        FForm->ClearWindowRgn();
}

// ---- The window procedure

bool TxpWindow::NCCalcSize(TRect& Client)
{
    // Example with title height 28, border 4 and radius 14 with rounded bottom corners: the top
    // moves down by 32, the bottom up by 11 and each side in by 4.
    const TxpCaption& c = *FxpCaption;
    if (!c.Active())
        return false;
    if (c.Visible())
        Client.Top += c.Height();
    if (c.RoundedCorners().Contains(rcBottomLeft) || c.RoundedCorners().Contains(rcBottomRight))
        Client.Bottom -= c.RoundedCornerRadius() / 2;
    if (c.ShowBorder()) {
        Client.Left += c.BorderSize();
        Client.Top += c.BorderSize();
        Client.Right -= c.BorderSize();
        Client.Bottom -= c.BorderSize();
    }
    return true;
}

bool TxpWindow::NCHitTest(int X, int Y, int& Result)
{
    // False leaves the message to the default handling.
    if (!FxpCaption->Active() || !FForm)
        return false;
    Result = FxpCaption->HitTest(X, Y);
    return true;
}

bool TxpWindow::NCPaint(TCanvas& Canvas)
{
    if (!FxpCaption->Active() || !FForm)
        return false;
    FxpCaption->Paint(Canvas, Rect(0, 0, FForm->Width(), FForm->Height()));
    return true;
}

void TxpWindow::NCActivate(bool Active)
{
    // The caption paints its active or inactive colours from this value.
    FxpCaption->FActiveWindow = Active;
    if (!DisableRefresh && FForm)
        FForm->Invalidate();
    if (FxpCaption->Active())
        ForceReDraw();
}

void TxpWindow::Activate(bool)
{
    if (!DisableRefresh && FForm) {
        FForm->Invalidate();
        FForm->PaintFrame();
    }
}

bool TxpWindow::NCLButtonDown(int HitTest, TPoint& Pos)
{
    return FxpCaption->Active() && FForm && FxpCaption->NCLButtonDown(HitTest, Pos);
}

bool TxpWindow::NCLButtonUp(int HitTest, const TPoint& Pos)
{
    return FxpCaption->Active() && FForm && FxpCaption->NCLButtonUp(HitTest, Pos);
}

bool TxpWindow::GetMinMaxInfo(TMinMaxInfo& Info)
{
    // The limits apply only while the size info is active.
    if (!FSizeInfo->Active)
        return false;
    const TWindowSizeInfo& s = *FSizeInfo;
    Info.ptMaxSize = Point(s.MaxSizeWidth(), s.MaxSizeHeight());
    Info.ptMaxPosition = Point(s.MaxPositionX(), s.MaxPositionY());
    Info.ptMinTrackSize = Point(s.MinTrackWidth(), s.MinTrackHeight());
    Info.ptMaxTrackSize = Point(s.MaxTrackWidth(), s.MaxTrackHeight());
    return true;
}

bool TxpWindow::WindowPosChanging(TWindowPos& Pos)
{
    // Snapping only applies while active and only to the proposed position, not the size.
    if (!FStickWindow->Active())
        return false;
    FStickWindow->Snap(GetWorkArea(), Pos.x, Pos.y, Pos.cx, Pos.cy);
    return true;
}

void TxpWindow::Size()
{
    if (!FForm)
        return;
    // The region depends on the window size and is rebuilt.
    if (FxpCaption->Active())
        ApplyRegion();
    // Only gradient and stretched backgrounds depend on the size, so only they repaint on resize.
    if (FxpWindowBG->Active()
        && (FxpWindowBG->Style() == wbgGradient || FxpWindowBG->Style() == wbgStretched))
        FForm->Invalidate();
}

bool TxpWindow::EraseBkgnd(TCanvas& Canvas)
{
    if (!FxpWindowBG->Active() || !FForm)
        return false;
    // The background covers the client area.
    FxpWindowBG->Paint(Canvas, Rect(0, 0, FForm->ClientWidth(), FForm->ClientHeight()));
    return true;
}

void TxpWindow::WindowDestroyed()
{
    // The form is gone, so the destructor no longer restores its frame or region.
    FForm = nullptr;
    FHooked = false;
}
