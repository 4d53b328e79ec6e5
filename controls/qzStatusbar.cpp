/*
 * Draws a status bar as a row of fields from left to right and keeps the fields in a collection
 * the bar owns. TqzStatusbarItem holds one field's settings and raises its own OnChange from every
 * setter. TqzStatusBarItems owns the items in order and raises OnChange when it gains, loses or
 * replaces them. TqzStatusbar takes each Qt paint event of its widget, has PaintTo draw the whole
 * bar into an off-screen buffer, and copies that buffer to the widget in one step. PaintTo fills
 * the background, then lays out each visible item and draws its background, progress bar,
 * separator, image and text, and finally raises the bar's OnChange.
 */
#include "controls/qzStatusbar.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ImgList.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace {

// c resolved, each channel lowered by n, not below 0.
TColor Darken(TColor c, int n)
{
    // ColorToRGB runs first so that a system colour becomes plain RGB before its channels are
    // read. For example, a channel of 20 lowered by 35 gives 0 through the max.
    const TColor rgb = ColorToRGB(c);
    return RGB(
        std::max(0, GetRValue(rgb) - n), std::max(0, GetGValue(rgb) - n), std::max(0, GetBValue(rgb) - n));
}

// Ceiling of a / b for b > 0.
int CeilDiv(long long a, long long b)
{
    // Division truncates toward zero, which is already the ceiling when a is negative, so only a
    // positive a with a remainder takes the extra step. For example, 7 / 2 gives 3 and then 4,
    // while -7 / 2 stays at -3.
    long long q = a / b;
    if (a % b != 0 && a > 0)
        ++q;
    return static_cast<int>(q);
}

// Top to bottom from A to B; line i gets A + ceiling(i * (B - A) / height) per channel, so the last
// line stays one step short of B. A height of 0 draws nothing.
void VerticalGradient(TCanvas& Canvas, const TRect& R, TColor A, TColor B)
{
    const int h = R.Height();
    if (h <= 0 || R.Width() <= 0)
        return;
    // Both ends are resolved to RGB, so equal colours compare equal and the channel differences
    // are real byte values.
    A = ColorToRGB(A);
    B = ColorToRGB(B);
    // When both ends have the same colour, one solid fill replaces the line-per-row loop.
    if (A == B) {
        Canvas.Brush().SetStyle(bsSolid);
        Canvas.Brush().SetColor(A);
        Canvas.FillRect(R);
        return;
    }
    // The differences are negative when B is darker, which is how PaintTo calls this; CeilDiv then
    // rounds each step toward zero.
    const int dr = GetRValue(B) - GetRValue(A);
    const int dg = GetGValue(B) - GetGValue(A);
    const int db = GetBValue(B) - GetBValue(A);
    Canvas.Pen().SetStyle(psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Pen().SetMode(pmCopy);
    // Example: at height 4 with red going from 200 to 175 (dr -25), the rows get 200, 194, 188 and
    // 182.
    for (int i = 0; i < h; ++i) {
        Canvas.Pen().SetColor(RGB(GetRValue(A) + CeilDiv(1LL * i * dr, h),
            GetGValue(A) + CeilDiv(1LL * i * dg, h), GetBValue(A) + CeilDiv(1LL * i * db, h)));
        Canvas.MoveTo(R.Left, R.Top + i);
        Canvas.LineTo(R.Right, R.Top + i);
    }
}

void FlatFill(TCanvas& Canvas, const TRect& R, TColor C)
{
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(C);
    Canvas.FillRect(R);
}

// round(Percent / 100 * Width), halves to even, in whole numbers.
int ProgressWidth(int Percent, int Width)
{
    // Example: 50% of 3 gives 150, which is quotient 1 with remainder 50; 1 is odd, so the result
    // is 2. 50% of 5 gives 250, and the even quotient 2 stays. The 64-bit product keeps large
    // widths from overflowing.
    const long long n = 1LL * Percent * Width;
    long long q = n / 100;
    const long long rem = n % 100;
    if (rem > 50 || (rem == 50 && (q % 2) != 0))
        ++q;
    return static_cast<int>(q);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TqzStatusbarItem::TqzStatusbarItem(TqzStatusBarItems* Collection)
    : FCollection(Collection)
{
}

int TqzStatusbarItem::Index() const
{
    // Returns -1 for an item with no collection or one its collection no longer holds. IndexOf
    // searches linearly, so each call costs one pass over the items.
    return FCollection ? FCollection->IndexOf(this) : -1;
}

QString TqzStatusbarItem::DisplayName() const
{
    // For example, "BarItem 0" for the first item and "BarItem -1" when there is no index.
    return QStringLiteral("BarItem %1").arg(Index());
}

void TqzStatusbarItem::Assign(const TqzStatusbarItem& Source)
{
    // Self-assignment returns before Changed, so it raises no OnChange.
    if (&Source == this)
        return;
    FVisible = Source.FVisible;
    FMaximized = Source.FMaximized;
    FWidth = Source.FWidth;
    FImageIndex = Source.FImageIndex;
    FText = Source.FText;
    FBold = Source.FBold;
    FColor = Source.FColor;
    FAutoWidth = Source.FAutoWidth;
    FDarker = Source.FDarker;
    FShowImage = Source.FShowImage;
    FProgress = Source.FProgress;
    FShowProgress = Source.FShowProgress;
    FProgressColor = Source.FProgressColor;
    // The whole copy raises one OnChange rather than one per field; the item's FCollection and
    // OnChange stay its own.
    Changed();
}

void TqzStatusbarItem::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TqzStatusbarItem::SetVisible(bool Value)
{
    // Setters store the value without comparing it, so setting the same value again still raises
    // OnChange.
    FVisible = Value;
    Changed();
}

void TqzStatusbarItem::SetMaximized(bool Value)
{
    FMaximized = Value;
    Changed();
}

void TqzStatusbarItem::SetWidth(int Value)
{
    FWidth = Value;
    Changed();
}

void TqzStatusbarItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    Changed();
}

void TqzStatusbarItem::SetText(const QString& Value)
{
    FText = Value;
    Changed();
}

void TqzStatusbarItem::SetBold(bool Value)
{
    FBold = Value;
    Changed();
}

void TqzStatusbarItem::SetColor(TColor Value)
{
    FColor = Value;
    Changed();
}

void TqzStatusbarItem::SetAutoWidth(bool Value)
{
    FAutoWidth = Value;
    Changed();
}

void TqzStatusbarItem::SetDarker(bool Value)
{
    FDarker = Value;
    Changed();
}

void TqzStatusbarItem::SetShowImage(bool Value)
{
    FShowImage = Value;
    Changed();
}

void TqzStatusbarItem::SetProgress(int Value)
{
    // For example, 150 stores 100 and -5 stores 0, so ProgressWidth only ever sees a percent
    // within 0..100.
    FProgress = std::clamp(Value, 0, 100);
    Changed();
}

void TqzStatusbarItem::SetShowProgress(bool Value)
{
    FShowProgress = Value;
    Changed();
}

void TqzStatusbarItem::SetProgressColor(TColor Value)
{
    FProgressColor = Value;
    Changed();
}

// ---------------------------------------------------------------------------------------------

TqzStatusBarItems::TqzStatusBarItems(TqzStatusbar* Owner)
    : FOwner(Owner)
{
}

TqzStatusBarItems::~TqzStatusBarItems() = default;

void TqzStatusBarItems::Changed()
{
    if (OnChange)
        OnChange(this);
}

TqzStatusbarItem* TqzStatusBarItems::Add()
{
    // The new item has its defaults (visible, width 0, image index 0). The collection's OnChange
    // fires before the caller gets the pointer, so a listener sees the item before the caller has
    // set it up.
    FItems.push_back(std::make_unique<TqzStatusbarItem>(this));
    Changed();
    return FItems.back().get();
}

TqzStatusbarItem* TqzStatusBarItems::Items(int Index) const
{
    // Every indexed access is range-checked here, and Delete and SetItems depend on this check.
    // For example, index 3 in a collection of 3 throws "List index out of bounds (3)".
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[static_cast<size_t>(Index)].get();
}

void TqzStatusBarItems::SetItems(int Index, const TqzStatusbarItem& Value)
{
    // This raises two notifications: the item's own OnChange inside Assign, then the collection's.
    Items(Index)->Assign(Value);
    Changed();
}

void TqzStatusBarItems::Delete(int Index)
{
    // The call is made only for its range check: an out-of-range index throws EListError before
    // erase can touch the vector.
    Items(Index);
    // Erasing destroys the item through its unique_ptr, and every later item's index drops by one.
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TqzStatusBarItems::Clear()
{
    // OnChange is raised even when the collection was already empty.
    FItems.clear();
    Changed();
}

void TqzStatusBarItems::Assign(const TqzStatusBarItems& Source)
{
    if (&Source == this)
        return;
    FItems.clear();
    for (const auto& item : Source.FItems) {
        // Each copy is a new item whose collection is this one, so Index on a copy searches here
        // and not in Source.
        FItems.push_back(std::make_unique<TqzStatusbarItem>(this));
        FItems.back()->Assign(*item);
    }
    Changed();
}

int TqzStatusBarItems::IndexOf(const TqzStatusbarItem* Item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------

TqzStatusbar::TqzStatusbar(TComponent* AOwner)
    : TCustomControl(AOwner)
    , FItems(std::make_unique<TqzStatusBarItems>(this))
{
    FFont.SetName(QStringLiteral("Segoe UI"));
    SetAlign(alBottom);
    SetDoubleBuffered(true);
    // The bar paints every pixel itself: the background is never erased first.
    if (Widget())
        Widget()->setAttribute(Qt::WA_OpaquePaintEvent);
}

TqzStatusbar::~TqzStatusbar() = default;

void TqzStatusbar::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TqzStatusbar::SetItems(const TqzStatusBarItems& Value)
{
    FItems->Assign(Value);
    Changed();
    Invalidate();
}

void TqzStatusbar::SetImages(TCustomImageList* Value)
{
    SetNotifiedReference(FImages, Value);
    Changed();
    Invalidate();
}

void TqzStatusbar::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    // Only the removal of the current image list matters. After it, PaintTo neither draws images
    // nor reserves room for them.
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

bool TqzStatusbar::WidgetEvent(QObject* Watched, QEvent* Event)
{
    // Only the widget's own paint events are taken over, and returning true keeps the base class
    // from painting too; every other event goes to the base class unchanged.
    if (Watched == Widget() && Event->type() == QEvent::Paint) {
        // Begin sizes the buffer to the widget before Paint reads the buffer's bitmap size as the
        // client size.
        FBuffer.Begin(Widget()->width(), Widget()->height());
        Paint();
        FBuffer.CopyTo(*Widget());
        return true;
    }
    return TCustomControl::WidgetEvent(Watched, Event);
}

void TqzStatusbar::Paint()
{
    // A hidden bar draws nothing into the buffer, but WidgetEvent still copies the buffer to the
    // widget.
    if (!Visible())
        return;
    PaintTo(Canvas(), FBuffer.Bitmap().Width(), FBuffer.Bitmap().Height());
}

void TqzStatusbar::PaintTo(TCanvas& Canvas, int ClientWidth, int ClientHeight)
{
    // The colour is resolved once, so every Darken call and fill works from the same RGB value.
    const TColor color = ColorToRGB(FColor);
    FlatFill(Canvas, Rect(0, 0, ClientWidth, ClientHeight), color);

    int x = 0;
    for (int i = 0; i < FItems->Count(); ++i) {
        const TqzStatusbarItem& item = *FItems->Items(i);
        if (!item.Visible())
            continue;
        // The field starts out covering the rest of the bar, and a fixed or automatic width
        // narrows it below.
        TRect r = Rect(x, 0, ClientWidth, ClientHeight);
        Canvas.SetFont(FFont);
        Canvas.Font().SetStyle(item.Bold() ? TFontStyles { fsBold } : TFontStyles {});
        Canvas.Font().SetColor(item.Color());

        if (!item.Maximized()) {
            // Example: text 60 pixels wide plus 15, plus a 16-pixel image and 4 more, gives a
            // width of 95. The field then spans x to x+95, and the next field starts at x+96.
            int w = item.AutoWidth() ? Canvas.TextWidth(item.Text()) + 15 : item.Width();
            if (item.ShowImage() && item.ImageIndex() >= 0 && FImages)
                w += FImages->Width() + 4;
            r.Right = x + w;
            // The extra 1 is the separator column, which is drawn at r.Right.
            x = x + w + 1;
        } else {
            // A maximized field runs to the right edge, and any field after it starts at
            // ClientWidth with no width.
            x = ClientWidth;
        }

        // Darker fields run from 10 to 35 below the bar colour, and other fields from the bar
        // colour to 25 below it. Without a gradient, darker fields are filled 20 below the bar
        // colour.
        if (FGradient) {
            if (item.Darker())
                VerticalGradient(Canvas, r, Darken(color, 10), Darken(color, 35));
            else
                VerticalGradient(Canvas, r, color, Darken(color, 25));
        } else {
            FlatFill(Canvas, r, item.Darker() ? Darken(color, 20) : color);
        }

        if (item.ShowProgress()) {
            TRect p = r;
            // Example: 40% of a 95-pixel field gives 3800 / 100 = 38 pixels of progress, drawn
            // from the field's left edge.
            p.Right = p.Left + std::min(r.Width(), ProgressWidth(item.Progress(), r.Width()));
            if (FGradient)
                VerticalGradient(Canvas, p, item.ProgressColor(), Darken(item.ProgressColor(), 25));
            else
                FlatFill(Canvas, p, item.ProgressColor());
        }

        // The one-pixel separator is drawn 40 below the bar colour, at the column just right of
        // the field.
        FlatFill(Canvas, Rect(r.Right, 0, r.Right + 1, ClientHeight), Darken(color, 40));

        TRect t = r;
        // The text and image sit 7 pixels inside the field on each side, which is the room the
        // auto width's 15 leaves.
        t.Left += 7;
        t.Right -= 7;
        // Here the index is also checked against Count, so an index past the list still widens the
        // field in the layout step but draws no image.
        if (item.ShowImage() && FImages && item.ImageIndex() >= 0 && item.ImageIndex() < FImages->Count()) {
            // Since t.Top is 0, this centres the image vertically; for example, a 22-pixel bar and
            // a 16-pixel image give a top of 3.
            Canvas.DrawImage(t.Left, (t.Bottom - FImages->Height()) / 2, FImages->Image(item.ImageIndex()));
            t.Left += FImages->Width() + 4;
        }

        // Status texts are shown as they are: "&" is no accelerator here.
        Canvas.Brush().SetStyle(bsClear);
        TRect textRect = t;
        Canvas.DrawText(item.Text(), textRect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // The bar's OnChange is raised after every paint, not only when a setting changes.
    Changed();
}
