/*
 * Backs the pack's controls with Qt widgets. The dock panel and the tool bar both place their
 * visible children in a row through FlowLeftToRight. A tool bar with a menu puts the menu's
 * QMenuBar at its left; without one it resizes to fit its children and asks its parent to align
 * again. Tool buttons wrap a QToolButton and rebuild its icon, text and style in RefreshFace after
 * each change, taking pictures from the parent tool bar when they have no list. References to
 * menus and image lists are dropped on opRemove notifications. TAdvPanel paints a highlighted
 * header from its TPanelCaption, which invalidates the panel on every change.
 */
#include "platform/vcl/AdvControls.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"

#include <QMenuBar>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

namespace {

// Pixels left between neighbouring children.
constexpr int ToolSpacing = 2;

// Lays visible children out from the left in their order, each vertically centred.
int FlowLeftToRight(TWinControl* Parent, int Start)
{
    std::vector<TControl*> list;
    for (int i = 0; i < Parent->ControlCount(); ++i)
        if (Parent->Controls(i)->Visible())
            list.push_back(Parent->Controls(i));
    // Children are ordered by their current left edge; the stable sort keeps child order for equal
    // edges.
    std::stable_sort(list.begin(), list.end(), [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
    int x = Start;
    for (TControl* c : list) {
        // Example: client height 31, child height 22 gives y = 4. A child taller than the client
        // is clamped to 0.
        int y = std::max(0, (Parent->ClientHeight() - c->Height()) / 2);
        c->SetBounds(x, y, c->Width(), c->Height());
        x += c->Width() + ToolSpacing;
    }
    // The result includes the spacing after the last child. Example: start 4 and two 23-wide
    // buttons give 4, 29, then 54.
    return x;
}

} // namespace

// ---- TAdvDockPanel

TAdvDockPanel::TAdvDockPanel(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetBounds(0, 0, 300, 31);
    SetAlign(alTop);
}

void TAdvDockPanel::AlignChildren()
{
    FlowLeftToRight(this, 0);
}

// ---- TAdvToolBar

TAdvToolBar::TAdvToolBar(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetBounds(0, 0, 150, 26);
}

TAdvToolBar::~TAdvToolBar()
{
    SetMenu(nullptr);
    SetImages(nullptr);
}

void TAdvToolBar::SetMenu(TMainMenu* Value)
{
    if (FMenu == Value)
        return;
    if (FMenu) {
        FMenu->RemoveFreeNotification(this);
        // Removing the parent keeps Qt from deleting the menu's bar along with this tool bar's
        // widget.
        if (FBar)
            FBar->setParent(nullptr);
        FBar = nullptr;
    }
    FMenu = Value;
    if (Value) {
        Value->FreeNotification(this);
        FBar = Value->MenuBar();
        FBar->setParent(Widget());
        FBar->show();
        QSize s = FBar->sizeHint();
        // The width leaves a 2-pixel margin on each side of the bar, which sits at x = 2,
        // vertically centred.
        SetWidth(s.width() + 4);
        FBar->setGeometry(2, std::max(0, (Height() - s.height()) / 2), s.width(), s.height());
    }
}

void TAdvToolBar::SetImages(TCustomImageList* Value)
{
    if (FImages == Value)
        return;
    SetNotifiedReference(FImages, Value);
}

void TAdvToolBar::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FMenu) {
        // The freed menu takes its bar with it, so both pointers are only cleared.
        FMenu = nullptr;
        FBar = nullptr;
    }
    if (AComponent == FImages)
        FImages = nullptr;
}

void TAdvToolBar::TextChanged()
{
    Invalidate();
}

void TAdvToolBar::AlignChildren()
{
    // With no menu bar, children start 4 pixels in; with one, they start 4 pixels after the bar's
    // width.
    int start = 4;
    if (FBar) {
        QSize s = FBar->sizeHint();
        FBar->setGeometry(2, std::max(0, (Height() - s.height()) / 2), s.width(), s.height());
        start = s.width() + 4;
    }
    int end = FlowLeftToRight(this, start);
    // The bar is as wide as what it holds; the dock places the bars again.
    if (!FBar && ControlCount() > 0 && end + 2 != Width()) {
        // Example: an end of 54 gives a width of 56. The inequality check stops a repeat when the
        // width already fits.
        SetWidth(end + 2);
        // The dock then lays the bars out again with the new width.
        RequestAlign();
    }
}

// ---- tool buttons

TAdvCustomToolButton::TAdvCustomToolButton(TComponent* AOwner)
    : TGraphicControl(AOwner, new QToolButton)
{
    Button()->setAutoRaise(true);
    Button()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SetBounds(0, 0, 23, 22);
    // The QToolButton's clicked signal, not the mouse handling of the base class, drives Click.
    QObject::connect(Button(), &QToolButton::clicked, Button(), [this] { Click(); });
}

QToolButton* TAdvCustomToolButton::Button() const
{
    // Valid because the constructor gives the base class a QToolButton as its widget.
    return static_cast<QToolButton*>(Widget());
}

void TAdvCustomToolButton::SetTextValue(const QString& Value)
{
    FCaption = Value;
    RefreshFace();
}

void TAdvCustomToolButton::SetImageIndex(int Value)
{
    FImageIndex = Value;
    RefreshFace();
}

void TAdvCustomToolButton::SetImages(TCustomImageList* Value)
{
    if (FImages == Value)
        return;
    SetNotifiedReference(FImages, Value);
    RefreshFace();
}

void TAdvCustomToolButton::SetShowCaption(bool Value)
{
    FShowCaption = Value;
    RefreshFace();
}

bool TAdvCustomToolButton::Down() const
{
    return Button()->isChecked();
}

void TAdvCustomToolButton::SetDown(bool Value)
{
    // Pressing makes the button checkable for good; releasing leaves that setting unchanged.
    Button()->setCheckable(Value || Button()->isCheckable());
    Button()->setChecked(Value);
}

void TAdvCustomToolButton::SetParent(TWinControl* AParent)
{
    TGraphicControl::SetParent(AParent);
    // The parent can supply the images, so the face is rebuilt after every move.
    RefreshFace();
}

void TAdvCustomToolButton::Notification(TComponent* AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        // The face then falls back to the tool bar's list or to no icon.
        RefreshFace();
    }
}

void TAdvCustomToolButton::RefreshFace()
{
    QToolButton* b = Button();
    if (!b)
        return;
    TCustomImageList* images = FImages;
    if (!images)
        if (auto* bar = dynamic_cast<TAdvToolBar*>(Parent()))
            images = bar->Images();
    // A negative index, the default of -1, shows no picture.
    QIcon icon = images && FImageIndex >= 0 ? images->Icon(FImageIndex) : QIcon();
    b->setIcon(icon);
    if (images)
        b->setIconSize(QSize(images->Width(), images->Height()));
    b->setText(FCaption);
    // Text is always shown when there is no icon. Without ShowCaption an icon appears alone; with
    // it, text goes beside the icon.
    bool showText = FShowCaption || icon.isNull();
    b->setToolButtonStyle(!showText ? Qt::ToolButtonIconOnly
            : icon.isNull()         ? Qt::ToolButtonTextOnly
                                    : Qt::ToolButtonTextBesideIcon);
}

TAdvToolBarButton::TAdvToolBarButton(TComponent* AOwner)
    : TAdvCustomToolButton(AOwner)
{
}

TAdvGlowButton::TAdvGlowButton(TComponent* AOwner)
    : TAdvCustomToolButton(AOwner)
{
    SetShowCaption(true);
    SetBounds(0, 0, 100, 32);
}

TAdvShapeButton::TAdvShapeButton(TComponent* AOwner)
    : TAdvCustomToolButton(AOwner)
{
    SetShowCaption(true);
    SetBounds(0, 0, 32, 32);
}

// ---- TAdvPanel

TPanelCaption::TPanelCaption(TAdvPanel* Panel)
    : FPanel(Panel)
{
}

void TPanelCaption::SetText(const QString& Value)
{
    FText = Value;
    FPanel->Invalidate();
}

void TPanelCaption::SetVisible(bool Value)
{
    FVisible = Value;
    FPanel->Invalidate();
}

void TPanelCaption::SetHeight(int Value)
{
    // A negative height is stored as 0.
    FHeight = std::max(0, Value);
    FPanel->Invalidate();
}

TAdvPanel::TAdvPanel(TComponent* AOwner)
    : TCustomPanel(AOwner)
    , FCaption(std::make_unique<TPanelCaption>(this))
{
}

TAdvPanel::~TAdvPanel() = default;

void TAdvPanel::Paint()
{
    TCustomPanel::Paint();
    if (!FCaption->Visible())
        return;
    TCanvas& c = Canvas();
    TRect r = Rect(0, 0, Width(), FCaption->Height());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(clHighlight);
    c.FillRect(r);
    c.Font().SetColor(clHighlightText);
    // A clear brush draws the text without refilling the header behind it.
    c.Brush().SetStyle(bsClear);
    // The text is inset 4 pixels on the left and right of the header.
    InflateRect(r, -4, 0);
    c.DrawText(FCaption->Text(), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// ---- the rest

TAdvPage::TAdvPage(TComponent* AOwner)
    : TCustomControl(AOwner)
{
}

TImageTextItem::TImageTextItem(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TImageSectionItem::TImageSectionItem(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TAdvMainMenu::TAdvMainMenu(TComponent* AOwner)
    : TMainMenu(AOwner)
{
}

TAdvPopupMenu::TAdvPopupMenu(TComponent* AOwner)
    : TPopupMenu(AOwner)
{
}
