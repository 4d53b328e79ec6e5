/*
 * Paints a page control's tab strip and its sheets itself. SetImageList attaches an image list and
 * registers for its change and free notifications. ApplyImageList hands the list to the tab window
 * and can renumber the pages, and UpdateGlyphs gives each tab its glyph through OnGlyphMap.
 * PaintWindow fills the strip with the background colour and draws each visible tab through
 * OnDrawItem, DrawTopTab or DrawBottomTab; the last two finish in DrawTabContent. TxpTabSheet
 * keeps its own colour in step with the platform colour and paints its background in
 * EraseBackground according to BGStyle. Each class's FCanvas is attached to the paint target only
 * while one paint runs.
 */
#include "controls/xpPages.h"

namespace {

// Null for a plain TTabSheet; callers then use TTabSheet's own ImageIndex and the platform colour
// instead of the XP members.
TxpTabSheet* XPSheet(TTabSheet* Page)
{
    return dynamic_cast<TxpTabSheet*>(Page);
}

} // namespace

// ---- TxpPageControl

TxpPageControl::TxpPageControl(TComponent* AOwner)
    : TPageControl(AOwner)
{
    // The canvas is tied to this control once; its drawing target is set at the start of each
    // paint and cleared at the end.
    FCanvas.SetControl(this);
    SetShowHint(true);
}

TxpPageControl::~TxpPageControl()
{
    // Detaches from the list so it no longer calls back into, or notifies, this control once it is
    // destroyed.
    if (FImageList) {
        FImageList->UnRegisterChanges(this);
        FImageList->RemoveFreeNotification(this);
    }
}

void TxpPageControl::CreateWnd()
{
    TPageControl::CreateWnd();
    // A new tab window gets the list back; the pages keep the image indices they have.
    if (FImageList)
        ApplyImageList(false);
}

void TxpPageControl::SetImageList(TCustomImageList* Value)
{
    // The old list is only detached when a different one comes in; assigning the same list again
    // keeps its registrations.
    if (FImageList && FImageList != Value) {
        FImageList->UnRegisterChanges(this);
        FImageList->RemoveFreeNotification(this);
    }
    FImageList = Value;
    if (Value)
        Value->FreeNotification(this);
    // Also runs for a null list: the tab window loses its images and every page's ImageIndex
    // becomes -1.
    ApplyImageList(true);
}

void TxpPageControl::ApplyImageList(bool Renumber)
{
    if (FImageList) {
        SetImages(FImageList);
        if (Renumber)
            for (int i = 0; i < PageCount(); ++i) {
                if (TxpTabSheet* s = XPSheet(Pages(i)))
                    s->SetImageIndex(i);
                else
                    Pages(i)->TTabSheet::SetImageIndex(i);
            }
        // Any later change to the list re-maps the glyphs of all tabs.
        FImageList->RegisterChanges(this, [this] { UpdateGlyphs(); });
    } else {
        SetImages(nullptr);
        if (Renumber)
            for (int i = 0; i < PageCount(); ++i) {
                if (TxpTabSheet* s = XPSheet(Pages(i)))
                    s->SetImageIndex(-1);
                else
                    Pages(i)->TTabSheet::SetImageIndex(-1);
            }
    }
    // Realign follows because a list can change the tab height and therefore the area left for the
    // pages.
    UpdateGlyphs();
    Realign();
}

void TxpPageControl::Notification(TComponent* AComponent, TOperation Operation)
{
    TPageControl::Notification(AComponent, Operation);
    // Clears the pointer when the list is freed, so painting and the destructor no longer touch
    // it.
    if (Operation == opRemove && AComponent == FImageList)
        FImageList = nullptr;
}

// Without a list nothing is mapped. Each page starts with its own index as glyph and OnGlyphMap
// may change it: a handler that sets 4 for page 1 makes tab 1 show glyph 4.
void TxpPageControl::UpdateGlyphs()
{
    if (!FImageList)
        return;
    for (int i = 0; i < PageCount(); ++i) {
        int glyph = i;
        if (OnGlyphMap)
            OnGlyphMap(this, i, glyph);
        SetTabImage(i, glyph);
    }
}

void TxpPageControl::Recreate()
{
    // A new tab window is built, then the pages are fitted to its tab area and the active page is
    // repainted over it.
    RecreateWnd();
    Realign();
    if (ActivePage())
        ActivePage()->Invalidate();
}

void TxpPageControl::SetOwnerDraw(bool Value)
{
    if (Value == FOwnerDraw)
        return;
    FOwnerDraw = Value;
    Recreate();
}

void TxpPageControl::SetStyle(TxpPageControlStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    Recreate();
}

void TxpPageControl::SetTabPosition(TxpTabPosition Value)
{
    if (Value == FTabPosition)
        return;
    FTabPosition = Value;
    // The rounded tabs hang below the pages, so the tab window puts its tabs there too.
    TPageControl::SetTabPosition(Value == tpBottom ? TTabPosition::tpBottom : TTabPosition::tpTop);
    Recreate();
}

void TxpPageControl::SetTabTextAlignment(TAlignment Value)
{
    if (Value == FTabTextAlignment)
        return;
    FTabTextAlignment = Value;
    Invalidate();
}

// Only when shrinking to the page area: the rectangle grows by 3 on every side and 1 more at the
// top. Example: (4, 24, 296, 196) from the base class becomes (1, 20, 299, 199).
void TxpPageControl::AdjustRect(bool Larger, TRect& R) const
{
    TPageControl::AdjustRect(Larger, R);
    // The pages cover the tab window's own border.
    if (!Larger) {
        InflateRect(R, 3, 3);
        R.Top -= 1;
    }
}

void TxpPageControl::PaintWindow(TCanvas& Canvas)
{
    FCanvas.SetTarget(Canvas.Target());
    FCanvas.SetFont(Canvas.Font());
    FCanvas.ResetClip();
    // The guard clears the target on every exit, so FCanvas never keeps a target outside a paint.
    struct Detach {
        TControlCanvas& C;
        ~Detach() { C.SetTarget(nullptr); }
    } detach { FCanvas };

    FCanvas.FillRectColor(FCanvas.ClipRect(), FBGColor);
    // v counts only the visible tabs: TabRect and the comparison with TabIndex use it, while i
    // selects the page that supplies caption, colours and glyph. With page 1 hidden, page 2 is
    // drawn as tab 1.
    const int active = TabIndex();
    int v = 0;
    for (int i = 0; i < PageCount(); ++i) {
        if (!Pages(i)->TabVisible())
            continue;
        const TRect r = TabRect(v);
        // Owner drawing needs both the flag and a handler; the handler gets the page index and an
        // empty state.
        if (FOwnerDraw && OnDrawItem)
            OnDrawItem(this, i, FCanvas, r, TOwnerDrawState());
        else if (FTabPosition == tpTop)
            DrawTopTab(i, FCanvas, v == active, r);
        else
            DrawBottomTab(i, FCanvas, v == active, r);
        ++v;
    }
}

void TxpPageControl::DrawTopTab(int PageIndex, TCanvas& Canvas, bool Active, const TRect& R)
{
    // Inactive tabs are a shade of the background colour unless their sheet sets a TabColor other
    // than clNone; the active tab always uses the fixed colour below.
    TColor colour = ShadeColor(FBGColor, 15);
    TxpTabSheet* sheet = XPSheet(Pages(PageIndex));
    if (Active)
        colour = 0xBA6D3F;
    else if (sheet && sheet->TabColor() != clNone)
        colour = sheet->TabColor();
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(colour);
    // The fill reaches 3 pixels above the tab rectangle and stops 3 short of its right edge.
    Canvas.FillRect(Rect(R.Left - 1, R.Top - 3, R.Right - 3, R.Bottom));
    DrawTabContent(PageIndex, Canvas, Active, Rect(R.Left - 1, R.Top - 2, R.Right - 1, R.Bottom));
}

void TxpPageControl::DrawBottomTab(int PageIndex, TCanvas& Canvas, bool Active, const TRect& R)
{
    TxpTabSheet* sheet = XPSheet(Pages(PageIndex));
    // XP sheets supply their own colour; a plain sheet's platform colour is turned into an RGB
    // value.
    TColor c = sheet ? sheet->Color() : ColorToRGB(Pages(PageIndex)->TControl::Color());
    TRect r = Rect(R.Left, R.Top, R.Right, R.Bottom - 1);
    // The active tab is widened by 2 pixels left and 1 right and reaches the full bottom; inactive
    // tabs are 1 pixel narrower, start 1 pixel lower and are shaded by 5.
    if (Active) {
        r.Left = R.Left - 2;
        r.Right = R.Right + 1;
        r.Bottom = R.Bottom;
    } else {
        r.Right = R.Right - 1;
        r.Top = R.Top + 1;
        c = ShadeColor(c, 5);
    }
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(c);
    Canvas.Pen().SetStyle(psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Pen().SetColor(FBorderColor);
    // The plain rectangle stops 6 pixels above the bottom and the rounded one starts 6 below the
    // top, so only the lower corners come out rounded; the fill then covers the outline where the
    // two shapes overlap.
    Canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom - 6);
    Canvas.RoundRect(r.Left, r.Top + 6, r.Right, r.Bottom, 6, 6);
    Canvas.FillRect(Rect(r.Left + 1, r.Top + 6, r.Right - 1, r.Bottom - 3));
    auto line = [&](TColor Colour, int X1, int Y1, int X2, int Y2) {
        Canvas.Pen().SetColor(Colour);
        Canvas.MoveTo(X1, Y1);
        Canvas.LineTo(X2, Y2);
    };
    if (Active) {
        // A strip in the tab's own colour is drawn over its top edge, joining the active tab to
        // the page without a border line.
        Canvas.Pen().SetColor(c);
        Canvas.Rectangle(r.Left + 1, r.Top - 1, r.Right - 1, r.Top + 2);
    } else {
        // Inactive tabs get a two-pixel edge along the right and bottom sides in shades 20 and 10
        // of their colour.
        line(ShadeColor(c, 20), r.Right - 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
        line(ShadeColor(c, 10), r.Right - 3, r.Top + 4, r.Right - 3, r.Bottom - 3);
        line(ShadeColor(c, 20), r.Left + 2, r.Bottom - 2, r.Right - 2, r.Bottom - 2);
        line(ShadeColor(c, 10), r.Left + 3, r.Bottom - 3, r.Right - 3, r.Bottom - 3);
    }
    // Captions of bottom tabs keep their font colour.
    DrawTabContent(PageIndex, Canvas, false, r);
}

void TxpPageControl::DrawTabContent(int PageIndex, TCanvas& Canvas, bool Active, const TRect& R)
{
    TTabSheet* page = Pages(PageIndex);
    Canvas.Brush().SetStyle(bsClear);
    Canvas.SetFont(page->Font());
    TRect text = R;
    // The text area is inset by 2 and leaves room for the glyph: with a list 16 wide the text
    // starts at R.Left + 24, and the glyph drawn at R.Left + 4 ends 4 pixels before it.
    InflateRect(text, -2, -2);
    if (FImageList)
        text.Left += FImageList->Width() + 6;
    else
        text.Left -= 1;
    unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if (FTabTextAlignment == taCenter)
        flags |= DT_CENTER;
    else if (FTabTextAlignment == taRightJustify)
        flags |= DT_RIGHT;
    const TColor fontColour = page->Font().Color();
    // The caption is drawn twice into the same area, first in white and then in the font colour
    // (white again for an active tab), each call with its own copy of the rectangle.
    TRect first = text;
    Canvas.Font().SetColor(clWhite);
    Canvas.DrawText(page->Caption(), first, flags);
    TRect second = text;
    Canvas.Font().SetColor(Active ? clWhite : fontColour);
    Canvas.DrawText(page->Caption(), second, flags);
    if (FImageList) {
        const TxpTabSheet* sheet = XPSheet(page);
        const int index = sheet ? sheet->ImageIndex() : page->TTabSheet::ImageIndex();
        // The glyph is centred vertically and moved down by 1: a 16-high glyph in a tab from 0 to
        // 20 lands at y = 3.
        FImageList->Draw(Canvas, R.Left + 4, (R.Top + R.Bottom - FImageList->Height()) / 2 + 1, index, true);
    }
}

// ---- TxpTabSheet

TxpTabSheet::TxpTabSheet(TComponent* AOwner)
    : TTabSheet(AOwner)
{
    // The platform colour is set from FColor at once, so the sheet's own colour and the one its
    // children see start out equal.
    FCanvas.SetControl(this);
    TWinControl::SetColor(FColor);
}

TxpTabSheet::~TxpTabSheet() = default;

// The page control is repainted as well because bottom tabs are drawn in their sheet's colour.
void TxpTabSheet::InvalidateAll()
{
    Invalidate();
    if (PageControl())
        PageControl()->Invalidate();
}

void TxpTabSheet::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    // The platform's colour too, which child controls with ParentColor follow.
    TWinControl::SetColor(Value);
    InvalidateAll();
}

void TxpTabSheet::SetGradientStartColor(TColor Value)
{
    if (Value == FGradientStartColor)
        return;
    FGradientStartColor = Value;
    Invalidate();
}

void TxpTabSheet::SetGradientEndColor(TColor Value)
{
    if (Value == FGradientEndColor)
        return;
    FGradientEndColor = Value;
    Invalidate();
}

void TxpTabSheet::SetGradientFillDir(TFillDirection Value)
{
    if (Value == FGradientFillDir)
        return;
    FGradientFillDir = Value;
    Invalidate();
}

void TxpTabSheet::SetBGStyle(TxpTabBGStyle Value)
{
    if (Value == FBGStyle)
        return;
    FBGStyle = Value;
    Invalidate();
}

void TxpTabSheet::SetBGImage(const TBitmap& Value)
{
    FBGImage.Assign(Value);
    Invalidate();
    // Checked after the copy: an empty picture under a picture style switches the style back to
    // bgsNone.
    if (FBGImage.Empty() && (FBGStyle == bgsTileImage || FBGStyle == bgsStrechImage))
        FBGStyle = bgsNone;
}

void TxpTabSheet::SetImageIndex(int Value)
{
    if (Value < -1)
        Value = -1;
    // The equality test runs first, so a sheet without a page control keeps its previous index.
    if (Value == FImageIndex || !PageControl())
        return;
    FImageIndex = Value;
    // The tab gets the value directly, without passing through OnGlyphMap.
    PageControl()->SetTabImage(PageIndex(), Value);
}

void TxpTabSheet::EraseBackground(TCanvas& Canvas)
{
    FCanvas.SetTarget(Canvas.Target());
    FCanvas.ResetClip();
    struct Detach {
        TControlCanvas& C;
        ~Detach() { C.SetTarget(nullptr); }
    } detach { FCanvas };
    const TRect r = ClientRect();
    // A picture style with an empty picture falls through to the plain colour fill below.
    switch (FBGStyle) {
    case bgsGradient:
        GradientFill(FCanvas, r, FGradientStartColor, FGradientEndColor, FGradientFillDir, 60);
        return;
    case bgsTileImage:
        if (!FBGImage.Empty()) {
            TileBitmap(FCanvas, r, FBGImage);
            return;
        }
        break;
    case bgsStrechImage:
        if (!FBGImage.Empty()) {
            FCanvas.StretchDraw(r, FBGImage);
            return;
        }
        break;
    case bgsNone:
        break;
    }
    FCanvas.FillRectColor(r, FColor);
}
