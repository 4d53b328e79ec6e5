/*
 * Shows a row of tabs above or below a framed page area, with one TTabSheet per page. The control
 * keeps its sheets in FPages in page order, and only sheets with FTabVisible get a tab, so a page
 * index and a tab index can differ. A sheet joins its control through SetParent, which calls
 * InsertPage, and leaves through RemovePage. Every sheet is sized to DisplayRect and only the
 * active one is visible. Both kinds of control paint into an off-screen buffer that TImageWidget
 * copies to the screen. A left click on a tab goes through SelectTab, which lets OnChanging veto
 * the change.
 */
#include "platform/vcl/PageControl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace {

// Each '&' is removed and the character after it is skipped, so "&File" gives "File" and "&&Save"
// gives "&Save".
QString WithoutPrefix(const QString& Caption)
{
    QString s = Caption;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == QLatin1Char('&'))
            s.remove(i, 1);
    return s;
}

// The window of a control painted off-screen: its image is copied onto the screen in one step.
template <typename TOwner> class TImageWidget : public QWidget {
public:
    explicit TImageWidget(TOwner* C)
        : FControl(C)
    {
        // The widget covers every pixel with the image, so Qt does not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // After this, paint events draw nothing, since the owner may be gone.
    void Detach() { FControl = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!FControl)
            return;
        QPainter p(this);
        const QImage* img = nullptr;
        // img is set only when PaintToImage returns; otherwise the paint leaves the widget as it
        // was.
        SafeInvoke([&] { img = &FControl->PaintToImage(); });
        if (img)
            p.drawImage(0, 0, *img);
    }

private:
    TOwner* FControl;
};

using TTabSheetWidget = TImageWidget<TTabSheet>;
using TPageControlWidget = TImageWidget<TPageControl>;

} // namespace

// ---- TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner)
    : TWinControl(AOwner, new TTabSheetWidget(this))
{
    SetDefaultColor(clBtnFace, true);
}

TTabSheet::~TTabSheet()
{
    // The widget is detached first so that a paint arriving during destruction does not call into
    // this sheet.
    if (auto* w = dynamic_cast<TTabSheetWidget*>(Widget()))
        w->Detach();
    if (FPageControl)
        FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value)
{
    SetParent(Value);
}

void TTabSheet::SetParent(TWinControl* AParent)
{
    auto* control = dynamic_cast<TPageControl*>(AParent);
    // Same control: only the widget parent is updated, and the page list and order stay as they
    // were.
    if (control == FPageControl) {
        TWinControl::SetParent(AParent);
        return;
    }
    if (FPageControl)
        FPageControl->RemovePage(this);
    // The new link is stored before the base SetParent and before InsertPage, which appends the
    // sheet as the last page. A parent that is not a TPageControl leaves the sheet without a
    // control.
    FPageControl = control;
    TWinControl::SetParent(AParent);
    if (control)
        control->InsertPage(this);
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl)
        return -1;
    const auto& pages = FPageControl->FPages;
    // The sheet is always in its own control's list, so the search finds it.
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int Value)
{
    if (FPageControl)
        FPageControl->MovePage(this, Value);
}

// Counts the tab-visible pages before this one: with pages [A, B hidden, C], C has tab index 1 and
// B has -1.
int TTabSheet::TabIndex() const
{
    if (!FPageControl || !FTabVisible)
        return -1;
    int v = 0;
    for (TTabSheet* p : FPageControl->FPages) {
        if (p == this)
            return v;
        if (p->FTabVisible)
            ++v;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool Value)
{
    if (Value == FTabVisible)
        return;
    FTabVisible = Value;
    if (FPageControl) {
        // Hiding the active page's tab makes the first page with a visible tab active, or none if
        // there is no such page.
        if (!Value && FPageControl->FActivePage == this) {
            FPageControl->FActivePage = nullptr;
            for (TTabSheet* p : FPageControl->FPages)
                if (p->FTabVisible) {
                    FPageControl->FActivePage = p;
                    break;
                }
        }
        FPageControl->RebuildTabs();
        FPageControl->Realign();
    }
}

void TTabSheet::SetImageIndex(int Value)
{
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    // Updates the per-tab image only when this sheet currently has a tab.
    if (FPageControl && TabIndex() >= 0)
        FPageControl->SetTabImage(TabIndex(), Value);
}

void TTabSheet::TextChanged()
{
    if (FPageControl)
        FPageControl->Realign();
}

void TTabSheet::EraseBackground(TCanvas& Canvas)
{
    Canvas.FillRectColor(ClientRect(), Color());
}

const QImage& TTabSheet::PaintToImage()
{
    // The buffer is at least 1 by 1, so a control with zero width or height still gets an image.
    TCanvas& c = FBuffer.Begin(std::max(1, Width()), std::max(1, Height()));
    c.ResetClip();
    c.SetFont(Font());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    EraseBackground(c);
    return FBuffer.Image();
}

// ---- TCustomTabControl, TPageControl

TCustomTabControl::TCustomTabControl(TComponent* AOwner, QWidget* AWidget)
    : TWinControl(AOwner, AWidget)
{
}

TPageControl::TPageControl(TComponent* AOwner)
    : TCustomTabControl(AOwner, new TPageControlWidget(this))
{
    Widget()->setFocusPolicy(Qt::StrongFocus);
    SetBounds(Left(), Top(), 289, 193);
}

TPageControl::~TPageControl()
{
    if (auto* w = dynamic_cast<TPageControlWidget*>(Widget()))
        w->Detach();
    // The image list no longer needs to tell this control it is going away.
    if (FImages)
        FImages->RemoveFreeNotification(this);
    // The sheets go with the control; they must not call back into it.
    for (TTabSheet* p : FPages)
        p->FPageControl = nullptr;
    FPages.clear();
}

TTabSheet* TPageControl::Pages(int Index) const
{
    if (Index < 0 || Index >= PageCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FPages[static_cast<size_t>(Index)];
}

void TPageControl::InsertPage(TTabSheet* Page)
{
    FPages.push_back(Page);
    // The first sheet with a visible tab becomes active.
    if (!FActivePage && Page->FTabVisible)
        FActivePage = Page;
    RebuildTabs();
    Realign();
}

void TPageControl::RemovePage(TTabSheet* Page)
{
    FPages.erase(std::remove(FPages.begin(), FPages.end(), Page), FPages.end());
    Page->FPageControl = nullptr;
    // When the active page leaves, the first remaining page with a visible tab takes over, or
    // none.
    if (FActivePage == Page) {
        FActivePage = nullptr;
        for (TTabSheet* p : FPages)
            if (p->FTabVisible) {
                FActivePage = p;
                break;
            }
    }
    RebuildTabs();
    Realign();
}

void TPageControl::MovePage(TTabSheet* Page, int Index)
{
    auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end())
        return;
    FPages.erase(it);
    // Clamped after the erase, so with 3 pages a move to 10 gives index 2, the last place.
    Index = std::clamp(Index, 0, PageCount());
    FPages.insert(FPages.begin() + Index, Page);
    RebuildTabs();
    Realign();
}

void TPageControl::SetActivePage(TTabSheet* Value)
{
    // A sheet of another control is ignored; null is accepted and hides every page.
    if (Value == FActivePage || (Value && Value->FPageControl != this))
        return;
    FActivePage = Value;
    ShowActivePage();
    Invalidate();
}

int TPageControl::ActivePageIndex() const
{
    return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int Value)
{
    SetActivePage(Value >= 0 && Value < PageCount() ? FPages[static_cast<size_t>(Value)] : nullptr);
}

int TPageControl::TabCount() const
{
    return static_cast<int>(
        std::count_if(FPages.begin(), FPages.end(), [](TTabSheet* p) { return p->FTabVisible; }));
}

int TPageControl::TabIndex() const
{
    return FActivePage ? FActivePage->TabIndex() : -1;
}

bool TPageControl::SelectTab(int Index)
{
    // Out-of-range tabs and the tab already active return false without calling any handler.
    if (Index < 0 || Index >= TabCount() || Index == TabIndex())
        return false;
    bool allow = true;
    if (OnChanging)
        SafeInvoke([&] { OnChanging(this, allow); });
    if (!allow)
        return false;
    // Several pages cannot share a tab index, so exactly one page is made active.
    for (TTabSheet* p : FPages)
        if (p->TabIndex() == Index)
            SetActivePage(p);
    if (OnChange)
        SafeInvoke([this] { OnChange(this); });
    return true;
}

int TPageControl::ItemHeight() const
{
    if (FTabHeight > 0)
        return FTabHeight;
    // Font height plus 6, so a 13-pixel font gives 19-pixel tabs and, through StripHeight, a
    // 21-pixel strip.
    return QFontMetrics(Font().ToQFont()).height() + 6;
}

int TPageControl::StripHeight() const
{
    return ItemHeight() + 2;
}

TRect TPageControl::TabRect(int Index) const
{
    if (Index < 0 || Index >= TabCount())
        return {};
    const QFontMetrics fm(Font().ToQFont());
    const int h = ItemHeight();
    // Tabs run left to right from x = 2, 2 pixels inside the top or bottom edge.
    const int top = FTabPosition == TTabPosition::tpTop ? 2 : Height() - 2 - h;
    int x = 2;
    int v = 0;
    for (TTabSheet* p : FPages) {
        if (!p->FTabVisible)
            continue;
        int w = FTabWidth;
        if (w <= 0)
            w = fm.horizontalAdvance(WithoutPrefix(p->Caption())) + 12 + (FImages ? FImages->Width() + 3 : 0);
        if (v == Index)
            return Rect(x, top, x + w, top + h);
        x += w;
        ++v;
    }
    return {};
}

int TPageControl::IndexOfTabAt(int X, int Y) const
{
    for (int i = 0; i < TabCount(); ++i)
        if (TabRect(i).Contains(Point(X, Y)))
            return i;
    return -1;
}

int TPageControl::TabImage(int Index) const
{
    if (Index < 0 || Index >= static_cast<int>(FTabImages.size()))
        return -1;
    return FTabImages[static_cast<size_t>(Index)];
}

void TPageControl::SetTabImage(int Index, int Image)
{
    if (Index < 0 || Index >= TabCount())
        return;
    // Missing entries are filled with -1 (no image) up to the current tab count before this one is
    // set.
    if (static_cast<int>(FTabImages.size()) < TabCount())
        FTabImages.resize(static_cast<size_t>(TabCount()), -1);
    FTabImages[static_cast<size_t>(Index)] = Image;
    Invalidate();
}

void TPageControl::SetImages(TCustomImageList* Value)
{
    if (Value == FImages)
        return;
    SetNotifiedReference(FImages, Value);
    Realign();
}

void TPageControl::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomTabControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

void TPageControl::SetTabPosition(TTabPosition Value)
{
    if (Value == FTabPosition)
        return;
    FTabPosition = Value;
    Realign();
}

void TPageControl::SetTabHeight(int Value)
{
    if (Value == FTabHeight)
        return;
    // Negative values become 0, and 0 means the height or width is worked out from the font and
    // caption.
    FTabHeight = std::max(0, Value);
    Realign();
}

void TPageControl::SetTabWidth(int Value)
{
    if (Value == FTabWidth)
        return;
    FTabWidth = std::max(0, Value);
    Realign();
}

void TPageControl::AdjustRect(bool Larger, TRect& R) const
{
    const int strip = StripHeight();
    const bool top = FTabPosition == TTabPosition::tpTop;
    // Shrinking takes a 4-pixel border all round plus the strip on the tab side; a 289 by 193
    // client with top tabs and a 21-pixel strip gives 4, 29, 285, 189. Larger adds the same
    // amounts back.
    if (!Larger) {
        R = Rect(R.Left + 4, R.Top + 4 + (top ? strip : 0), R.Right - 4, R.Bottom - 4 - (top ? 0 : strip));
    } else {
        R = Rect(R.Left - 4, R.Top - 4 - (top ? strip : 0), R.Right + 4, R.Bottom + 4 + (top ? 0 : strip));
    }
}

TRect TPageControl::DisplayRect() const
{
    TRect r = ClientRect();
    AdjustRect(false, r);
    return r;
}

void TPageControl::Realign()
{
    AlignControls();
    Invalidate();
}

void TPageControl::AlignChildren()
{
    const TRect r = DisplayRect();
    // Every sheet gets the same bounds, and then only the active one is made visible.
    for (TTabSheet* p : FPages)
        p->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    ShowActivePage();
}

void TPageControl::ShowActivePage()
{
    for (TTabSheet* p : FPages)
        p->SetVisible(p == FActivePage);
}

void TPageControl::RebuildTabs()
{
    // Rebuilt from each sheet's ImageIndex in tab order, which replaces any image set through
    // SetTabImage.
    FTabImages.clear();
    for (TTabSheet* p : FPages)
        if (p->FTabVisible)
            FTabImages.push_back(p->FImageIndex);
}

void TPageControl::RecreateWnd()
{
    RebuildTabs();
    // The tab images are rebuilt before the window is made and the layout redone afterwards.
    CreateWnd();
    Realign();
}

const QImage& TPageControl::PaintToImage()
{
    TCanvas& c = FBuffer.Begin(std::max(1, Width()), std::max(1, Height()));
    c.ResetClip();
    c.SetFont(Font());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    c.Pen().SetStyle(psSolid);
    c.Pen().SetColor(clBlack);
    c.Pen().SetWidth(1);
    PaintWindow(c);
    return FBuffer.Image();
}

void TPageControl::PaintWindow(TCanvas& Canvas)
{
    Canvas.FillRectColor(ClientRect(), clBtnFace);
    const int strip = StripHeight();
    const bool top = FTabPosition == TTabPosition::tpTop;
    Canvas.Brush().SetColor(clBtnShadow);
    // The frame covers the page area, which lies below the strip for top tabs and above it
    // otherwise.
    Canvas.FrameRect(top ? Rect(0, strip, Width(), Height()) : Rect(0, 0, Width(), Height() - strip));
    const int active = TabIndex();
    for (int i = 0; i < TabCount(); ++i) {
        TRect r = TabRect(i);
        TTabSheet* page = nullptr;
        // Finds the page whose tab this is, to draw its caption.
        for (TTabSheet* p : FPages)
            if (p->TabIndex() == i)
                page = p;
        Canvas.FillRectColor(r, i == active ? clWindow : clBtnFace);
        Canvas.Brush().SetColor(clBtnShadow);
        Canvas.FrameRect(r);
        if (FImages && TabImage(i) >= 0) {
            // The image is centred vertically in the tab, and the text area then starts to its
            // right.
            FImages->Draw(Canvas, r.Left + 4, (r.Top + r.Bottom - FImages->Height()) / 2, TabImage(i));
            r.Left += FImages->Width() + 3;
        }
        Canvas.Brush().SetStyle(bsClear);
        Canvas.DrawText(page ? page->Caption() : QString(), r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        Canvas.Brush().SetStyle(bsSolid);
    }
}

bool TPageControl::WidgetEvent(QObject* Watched, QEvent* Event)
{
    if (Watched == Widget() && Event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(Event);
        if (me->button() == Qt::LeftButton) {
            const QPoint p = me->position().toPoint();
            const int i = IndexOfTabAt(p.x(), p.y());
            // A press outside every tab, or on the active tab, changes nothing; the event still
            // goes on to the base class.
            if (i >= 0)
                SelectTab(i);
        }
    }
    return TCustomTabControl::WidgetEvent(Watched, Event);
}
