/*
 * Maps VCL-style controls onto Qt widgets. Each TControl owns one QWidget, tags it with a property
 * pointing back to the control, and installs a TControlEventFilter that sends every event to
 * WidgetEvent. There, mouse, resize, move and context-menu events turn into the On* handlers, and
 * TWinControl adds key and focus handling. Bounds, visibility, font and colour live in fields and
 * are pushed to the widget; font and colour changes cascade to children that inherit them.
 * TWinControl keeps the child list FControls and lays out anchored and aligned children.
 * TCustomControl paints from a buffer and turns events into WM/CM-style calls.
 */
#include "platform/vcl/Controls.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

// Forwards each event of a watched widget to the control; returning true stops Qt from delivering
// the event itself.
class TControlEventFilter : public QObject {
public:
    explicit TControlEventFilter(TControl* C)
        : FControl(C)
    {
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override { return FControl->WidgetEvent(Watched, Event); }

private:
    TControl* FControl;
};

namespace {

// Name of the dynamic property that holds the back pointer from a widget to its TControl.
const char* const ControlProperty = "qzControl";

struct KeyPair {
    int Qt;
    Word Vk;
};

// Both lookups take the first match. Key_Tab and Key_Backtab both give VK_TAB, but VK_TAB maps
// back to Key_Tab; likewise VK_RETURN maps back to Key_Return, not Key_Enter.
const KeyPair KeyTable[] = {
    { Qt::Key_Backspace, VK_BACK },
    { Qt::Key_Tab, VK_TAB },
    { Qt::Key_Backtab, VK_TAB },
    { Qt::Key_Return, VK_RETURN },
    { Qt::Key_Enter, VK_RETURN },
    { Qt::Key_Shift, VK_SHIFT },
    { Qt::Key_Control, VK_CONTROL },
    { Qt::Key_Alt, VK_MENU },
    { Qt::Key_Escape, VK_ESCAPE },
    { Qt::Key_Space, VK_SPACE },
    { Qt::Key_PageUp, VK_PRIOR },
    { Qt::Key_PageDown, VK_NEXT },
    { Qt::Key_End, VK_END },
    { Qt::Key_Home, VK_HOME },
    { Qt::Key_Left, VK_LEFT },
    { Qt::Key_Up, VK_UP },
    { Qt::Key_Right, VK_RIGHT },
    { Qt::Key_Down, VK_DOWN },
    { Qt::Key_Insert, VK_INSERT },
    { Qt::Key_Delete, VK_DELETE },
};

// Several cursors share one Qt shape, for example crSizeNS and crVSplit. Any cursor not listed
// becomes the arrow.
Qt::CursorShape CursorShape(TCursor C)
{
    switch (C) {
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNS:
    case crVSplit:
        return Qt::SizeVerCursor;
    case crSizeWE:
    case crHSplit:
        return Qt::SizeHorCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crNone:
        return Qt::BlankCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Any button other than right or middle maps to mbLeft, including Qt::NoButton for a plain mouse
// move.
TMouseButton MouseButton(Qt::MouseButton B)
{
    if (B == Qt::RightButton)
        return mbRight;
    if (B == Qt::MiddleButton)
        return mbMiddle;
    return mbLeft;
}

// Inner widgets (an item view's viewport) keep Qt's own delivery; the control's own widget and
// edit fields are delivered here so that an input event never reaches a parent control twice.
const char* const InnerProperty = "qzInner";

} // namespace

// Checks the table first, then the 24 function keys by offset, so Key_F5 gives VK_F1 + 4. Qt codes
// for 0-9 and A-Z equal their ASCII values and pass through unchanged. Anything else gives 0,
// which DispatchKey treats as having no virtual key.
Word QtKeyToVirtualKey(int QtKey)
{
    for (const auto& p : KeyTable)
        if (p.Qt == QtKey)
            return p.Vk;
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return static_cast<Word>(VK_F1 + (QtKey - Qt::Key_F1));
    if ((QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) || (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z))
        return static_cast<Word>(QtKey);
    return 0;
}

// Reverse of QtKeyToVirtualKey over the same ranges; 0 for an unmapped key.
int VirtualKeyToQtKey(Word Key)
{
    for (const auto& p : KeyTable)
        if (p.Vk == Key)
            return p.Qt;
    if (Key >= VK_F1 && Key <= VK_F1 + 23)
        return Qt::Key_F1 + (Key - VK_F1);
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))
        return Key;
    return 0;
}

// Returns the character after the first single '&'. A doubled "&&" is a literal ampersand and is
// skipped. For "Save && &Exit" the '&' at index 5 pairs with index 6, so the scan moves on to
// index 8 and returns 'E'. A trailing '&' or a text with no marker gives a null QChar.
QChar GetHotkey(const QString& Text)
{
    for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != QLatin1Char('&'))
            continue;
        if (Text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return Text[i + 1];
    }
    return QChar();
}

// Case-insensitive comparison; false when either character is null.
bool IsAccel(QChar Ch, const QString& Text)
{
    const QChar hot = GetHotkey(Text);
    return !hot.isNull() && !Ch.isNull() && hot.toUpper() == Ch.toUpper();
}

TShiftState ShiftStateFromQt(int Modifiers, int Buttons)
{
    TShiftState s;
    if (Modifiers & Qt::ShiftModifier)
        s.Include(ssShift);
    if (Modifiers & Qt::AltModifier)
        s.Include(ssAlt);
    if (Modifiers & Qt::ControlModifier)
        s.Include(ssCtrl);
    if (Buttons & Qt::LeftButton)
        s.Include(ssLeft);
    if (Buttons & Qt::RightButton)
        s.Include(ssRight);
    if (Buttons & Qt::MiddleButton)
        s.Include(ssMiddle);
    return s;
}

// ---- TControl

TControl::TControl(TComponent* AOwner)
    : TControl(AOwner, new QWidget)
{
}

// FFilter is built in the initialiser list so that SetWidget can install it. A font change made by
// the caller rather than by inheritance turns ParentFont off. It is then applied and passed on to
// children that still follow the parent font.
TControl::TControl(TComponent* AOwner, QWidget* AWidget)
    : TComponent(AOwner)
    , FFilter(std::make_unique<TControlEventFilter>(this))
{
    SetWidget(AWidget);
    FFont.OnChange = [this] {
        if (!FInheriting)
            FParentFont = false;
        ApplyFont();
        if (auto* w = dynamic_cast<TWinControl*>(this))
            for (TControl* c : w->FControls)
                if (c->FParentFont)
                    c->InheritFromParent();
    };
}

// Unregisters from the popup menu and the parent first. The filter is destroyed before the widget,
// so events the widget sends while being deleted no longer reach WidgetEvent.
TControl::~TControl()
{
    if (FPopupMenu)
        FPopupMenu->RemoveFreeNotification(this);
    if (FParent)
        FParent->RemoveControl(this);
    FFilter.reset();
    delete FWidget.data();
}

QWidget* TControl::Widget() const
{
    return FWidget.data();
}

// A null widget only clears FWidget; TCustomControl relies on this to install its widget later.
// For scroll areas the viewport is also filtered and marked inner. The widget starts hidden, and
// the control's bounds are read back from the widget's geometry.
void TControl::SetWidget(QWidget* AWidget)
{
    FWidget = AWidget;
    if (!AWidget)
        return;
    AWidget->setProperty(ControlProperty, QVariant::fromValue<void*>(this));
    AWidget->installEventFilter(FFilter.get());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(AWidget)) {
        area->viewport()->setProperty(InnerProperty, true);
        area->viewport()->installEventFilter(FFilter.get());
    }
    AWidget->hide();
    if (!FParentFont)
        ApplyFont();
    QRect g = AWidget->geometry();
    FLeft = g.left();
    FTop = g.top();
    FWidth = g.width();
    FHeight = g.height();
}

// Sends the events of an extra widget to WidgetEvent. The control's own widget is skipped because
// SetWidget already filters it.
void TControl::WatchWidget(QWidget* W)
{
    if (W && W != FWidget)
        W->installEventFilter(FFilter.get());
}

// Returns null for a null widget or for one without the back-pointer property.
TControl* TControl::FromWidget(const QWidget* W)
{
    if (!W)
        return nullptr;
    return static_cast<TControl*>(W->property(ControlProperty).value<void*>());
}

// The order matters. The control leaves the old parent, its widget moves into the new parent's
// client widget with the stored bounds, and it registers with the new parent and takes the
// inherited font and colour. Only then is visibility applied. Finally each parent is realigned
// when this control's Align or that parent's placement depends on it.
void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == FParent)
        return;
    if (AParent == this)
        throw Exception(QStringLiteral("A control cannot have itself as its parent"));
    TWinControl* old = FParent;
    if (old)
        old->RemoveControl(this);
    FParent = AParent;
    if (FWidget) {
        if (AParent) {
            FWidget->setParent(AParent->ClientWidget());
            FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
        } else {
            FWidget->setParent(nullptr);
        }
    }
    if (AParent) {
        AParent->InsertControl(this);
        InheritFromParent();
    }
    ApplyVisible();
    if (old && (FAlign != alNone || old->PlacesAllChildren()))
        old->AlignControls();
    if (AParent && (FAlign != alNone || AParent->PlacesAllChildren()))
        AParent->AlignControls();
}

// Records the current gaps to the parent's right and bottom edges, which AlignChildren keeps
// fixed. With client width 300, FLeft 200 and FWidth 80, FAnchorRight becomes 20. Without a parent
// the old gaps stay.
void TControl::SetAnchors(TAnchors Value)
{
    FAnchors = Value;
    if (FParent) {
        FAnchorRight = FParent->ClientWidth() - (FLeft + FWidth);
        FAnchorBottom = FParent->ClientHeight() - (FTop + FHeight);
    }
}

void TControl::SetAlign(TAlign Value)
{
    if (Value == FAlign)
        return;
    FAlign = Value;
    RequestAlign();
}

void TControl::RequestAlign()
{
    if (FParent)
        FParent->AlignControls();
}

// Negative sizes become 0, then the minimums and then the maximums apply; a constraint of 0 means
// no limit. Because the maximum comes last, MinWidth 100 with MaxWidth 80 gives 80. Unchanged
// bounds return early. FSettingBounds keeps WidgetEvent from reading these changes back.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    if (FConstraints.MinWidth > 0)
        AWidth = std::max(AWidth, FConstraints.MinWidth);
    if (FConstraints.MinHeight > 0)
        AHeight = std::max(AHeight, FConstraints.MinHeight);
    if (FConstraints.MaxWidth > 0)
        AWidth = std::min(AWidth, FConstraints.MaxWidth);
    if (FConstraints.MaxHeight > 0)
        AHeight = std::min(AHeight, FConstraints.MaxHeight);
    bool moved = ALeft != FLeft || ATop != FTop;
    bool resized = AWidth != FWidth || AHeight != FHeight;
    if (!moved && !resized)
        return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FWidget) {
        FSettingBounds = true;
        // Windows are positioned with move, which places the frame, and sized with resize; child
        // widgets take setGeometry.
        if (FWidget->isWindow()) {
            FWidget->move(ALeft, ATop);
            FWidget->resize(AWidth, AHeight);
        } else {
            FWidget->setGeometry(ALeft, ATop, AWidth, AHeight);
        }
        FSettingBounds = false;
    }
    // A size change lays out this control's own children and fires OnResize. The parent then
    // realigns if this control takes part in its layout.
    if (resized) {
        if (auto* w = dynamic_cast<TWinControl*>(this))
            w->AlignControls();
        if (OnResize)
            SafeInvoke([this] { OnResize(this); });
    }
    if (FAlign != alNone || (FParent && FParent->PlacesAllChildren()))
        RequestAlign();
}

void TControl::SetVisible(bool Value)
{
    if (Value == FVisible)
        return;
    FVisible = Value;
    ApplyVisible();
    RequestAlign();
}

// A child widget is visible only while the control has a parent control. A parentless window is
// only ever hidden here, never shown.
void TControl::ApplyVisible()
{
    if (!FWidget)
        return;
    if (FWidget->isWindow() && !FParent) {
        // A window without a parent control is shown only through its own Show.
        if (!FVisible)
            FWidget->hide();
        return;
    }
    FWidget->setVisible(FVisible && FParent);
}

// True only when every control up the parent chain is visible and the root is a visible window.
bool TControl::Showing() const
{
    if (!FVisible)
        return false;
    if (FParent)
        return FParent->Showing();
    return FWidget && FWidget->isWindow() && FWidget->isVisible();
}

void TControl::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    if (FWidget)
        FWidget->setEnabled(Value);
}

void TControl::SetHint(const QString& Value)
{
    FHint = Value;
    if (FWidget)
        FWidget->setToolTip(Value);
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
}

// Unchanged text returns early, so TextChanged fires only on a real change.
void TControl::SetText(const QString& Value)
{
    if (Value == GetText())
        return;
    SetTextValue(Value);
    TextChanged();
}

void TControl::SetCursor(TCursor Value)
{
    FCursor = Value;
    if (FWidget) {
        if (Value == crDefault)
            FWidget->unsetCursor();
        else
            FWidget->setCursor(CursorShape(Value));
    }
}

// The free notification makes Notification clear FPopupMenu when the menu is freed.
void TControl::SetPopupMenu(TPopupMenu* Value)
{
    if (FPopupMenu == Value)
        return;
    if (FPopupMenu) {
        FPopupMenu->RemoveFreeNotification(this);
        FPopupMenu->RemoveShortcutHost(FWidget);
    }
    FPopupMenu = Value;
    if (Value) {
        Value->FreeNotification(this);
        // The menu's short cuts work while the focus is inside this control.
        Value->AddShortcutHost(FWidget);
    }
}

void TControl::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupMenu)
        FPopupMenu = nullptr;
}

void TControl::SetWindowRgn(const TRegion& Region)
{
    FHasWindowRgn = true;
    FWindowRgn = Region;
    if (FWidget)
        // An empty region shows nothing; Qt reads an empty mask as no mask, so one pixel
        // outside the widget stands for it.
        FWidget->setMask(Region.IsEmpty() ? QRegion(-2, -2, 1, 1) : Region.ToQRegion());
}

void TControl::ClearWindowRgn()
{
    FHasWindowRgn = false;
    FWindowRgn = TRegion();
    if (FWidget)
        FWidget->clearMask();
}

// Result starts at 0, so without a WindowProc the call returns 0.
std::intptr_t TControl::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam)
{
    TMessage message { Msg, WParam, LParam, 0 };
    if (WindowProc)
        WindowProc(message);
    return message.Result;
}

void TControl::Invalidate()
{
    if (FWidget)
        FWidget->update();
}

void TControl::Repaint()
{
    if (FWidget)
        FWidget->repaint();
}

// Paints at once, the same as Repaint; Invalidate only schedules a paint.
void TControl::Update()
{
    if (FWidget)
        FWidget->repaint();
}

// Also moves the control to the end of the parent's FControls. That list is the order
// AlignChildren walks, and the tie order its stable sort keeps.
void TControl::BringToFront()
{
    if (FWidget)
        FWidget->raise();
    if (FParent) {
        auto& list = FParent->FControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.push_back(this);
    }
}

void TControl::SendToBack()
{
    if (FWidget)
        FWidget->lower();
    if (FParent) {
        auto& list = FParent->FControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.insert(list.begin(), this);
    }
}

TPoint TControl::ClientToScreen(const TPoint& P) const
{
    // A form's client area may lie inside the margins of its frame.
    const auto* wc = dynamic_cast<const TWinControl*>(this);
    QWidget* w = wc ? wc->ClientWidget() : FWidget.data();
    QPoint p = w ? w->mapToGlobal(QPoint(P.X, P.Y)) : QPoint(P.X, P.Y);
    return { p.x(), p.y() };
}

TPoint TControl::ScreenToClient(const TPoint& P) const
{
    const auto* wc = dynamic_cast<const TWinControl*>(this);
    QWidget* w = wc ? wc->ClientWidget() : FWidget.data();
    QPoint p = w ? w->mapFromGlobal(QPoint(P.X, P.Y)) : QPoint(P.X, P.Y);
    return { p.x(), p.y() };
}

void TControl::SetParentFont(bool Value)
{
    FParentFont = Value;
    if (Value)
        InheritFromParent();
}

// Clears ParentColor even when the colour is unchanged. A new colour is then passed to children
// that follow the parent.
void TControl::SetColor(TColor Value)
{
    FParentColor = false;
    if (Value == FColor)
        return;
    FColor = Value;
    ApplyColor();
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->FControls)
            if (c->FParentColor)
                c->InheritFromParent();
}

void TControl::SetParentColor(bool Value)
{
    FParentColor = Value;
    if (Value)
        InheritFromParent();
}

// FInheriting makes the font's OnChange, which Assign triggers, keep FParentFont set. The colour
// cascades to grandchildren only when it actually changed here; the font cascades through
// OnChange.
void TControl::InheritFromParent()
{
    if (!FParent)
        return;
    FInheriting = true;
    if (FParentFont)
        FFont.Assign(FParent->FFont);
    if (FParentColor && FColor != FParent->FColor) {
        FColor = FParent->FColor;
        ApplyColor();
        if (auto* w = dynamic_cast<TWinControl*>(this))
            for (TControl* c : w->FControls)
                if (c->FParentColor)
                    c->InheritFromParent();
    }
    FInheriting = false;
}

// Palette role that ApplyColor sets Color on; subclasses override it to paint a different role.
int TControl::ColorRole() const
{
    return QPalette::Window;
}

void TControl::ApplyFont()
{
    if (!FWidget)
        return;
    // Standard widgets draw their text smoothed; owner-drawn controls use the canvas's rules.
    QFont f = FFont.ToQFont();
    f.setStyleStrategy(QFont::PreferDefault);
    FWidget->setFont(f);
    QPalette pal = FWidget->palette();
    // The font colour goes to all three text roles so that labels, fields and buttons agree.
    QColor text = ColorToQColor(FFont.Color());
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ButtonText, text);
    FWidget->setPalette(pal);
}

// Background auto-fill applies only to the Window role. It is on when the control has its own
// colour or is a window, so a parent-coloured child lets its parent show through.
void TControl::ApplyColor()
{
    if (!FWidget)
        return;
    QPalette pal = FWidget->palette();
    auto role = static_cast<QPalette::ColorRole>(ColorRole());
    pal.setColor(role, ColorToQColor(FColor));
    FWidget->setPalette(pal);
    if (role == QPalette::Window)
        FWidget->setAutoFillBackground(!FParentColor || FWidget->isWindow());
}

void TControl::Click()
{
    if (OnClick)
        SafeInvoke([this] { OnClick(this); });
}

bool TControl::CMDialogKey(Word, TShiftState)
{
    return false;
}

bool TControl::CMDialogChar(QChar)
{
    return false;
}

// Walks to the root control; returns null when the root is not a form.
TCustomForm* TControl::ParentForm() const
{
    const TControl* c = this;
    while (c->FParent)
        c = c->FParent;
    return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}

// OnContextPopup can set handled to suppress the popup menu.
void TControl::DoContextPopup(int X, int Y, int ScreenX, int ScreenY)
{
    bool handled = false;
    if (OnContextPopup)
        SafeInvoke([&] { OnContextPopup(this, Point(X, Y), handled); });
    if (!handled && FPopupMenu) {
        FPopupMenu->SetPopupComponent(this);
        FPopupMenu->Popup(ScreenX, ScreenY);
    }
}

// Resize and Move update the fields only for windows changed from outside SetBounds, such as by
// the user. Mouse events are mapped into FWidget's coordinates and turned into the On* handlers.
// An event on an inner viewport returns false so Qt delivers it normally. An event on the
// control's own widget is handed to that widget directly and then consumed.
bool TControl::WidgetEvent(QObject* Watched, QEvent* Event)
{
    auto* w = qobject_cast<QWidget*>(Watched);
    bool inner = Watched->property(InnerProperty).toBool();
    switch (Event->type()) {
    case QEvent::Resize:
        if (Watched == FWidget && !FSettingBounds && FWidget->isWindow()) {
            QSize s = FWidget->size();
            if (s.width() != FWidth || s.height() != FHeight) {
                FWidth = s.width();
                FHeight = s.height();
                if (auto* wc = dynamic_cast<TWinControl*>(this))
                    wc->AlignControls();
                if (OnResize)
                    SafeInvoke([this] { OnResize(this); });
            }
        }
        return false;
    case QEvent::Move:
        if (Watched == FWidget && !FSettingBounds && FWidget->isWindow()) {
            FLeft = FWidget->x();
            FTop = FWidget->y();
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(Event);
        QPoint p = w ? FWidget->mapFromGlobal(me->globalPosition().toPoint()) : me->position().toPoint();
        if (w && w->isWindow())
            p = me->position().toPoint();
        else if (w && w != FWidget)
            p = w->mapTo(FWidget, me->position().toPoint());
        else
            p = me->position().toPoint();
        TShiftState shift = ShiftStateFromQt(me->modifiers(), me->buttons());
        TMouseButton button = MouseButton(me->button());
        if (Event->type() == QEvent::MouseButtonPress) {
            if (OnMouseDown)
                SafeInvoke([&] { OnMouseDown(this, button, shift, p.x(), p.y()); });
            if (me->button() == Qt::LeftButton)
                FPressed = true;
        } else if (Event->type() == QEvent::MouseButtonDblClick) {
            // A double click reports OnMouseDown with ssDouble plus OnDblClick. It does not set
            // FPressed, so the release that follows produces no second Click.
            shift.Include(ssDouble);
            if (OnMouseDown)
                SafeInvoke([&] { OnMouseDown(this, button, shift, p.x(), p.y()); });
            if (OnDblClick)
                SafeInvoke([this] { OnDblClick(this); });
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            if (OnMouseUp)
                SafeInvoke([&] { OnMouseUp(this, button, shift, p.x(), p.y()); });
            // A click needs a recorded left press and a left release inside 0..FWidth-1 by
            // 0..FHeight-1. The control must also be enabled and ClickFromMouse must allow it.
            bool click = FPressed && me->button() == Qt::LeftButton && p.x() >= 0 && p.y() >= 0
                && p.x() < FWidth && p.y() < FHeight;
            FPressed = false;
            if (click && ClickFromMouse() && FEnabled)
                Click();
        } else if (OnMouseMove) {
            SafeInvoke([&] { OnMouseMove(this, shift, p.x(), p.y()); });
        }
        if (!FWidget || inner)
            return false;
        // The control's own widget handles the event; it goes no further up.
        if (w)
            static_cast<QObject*>(w)->event(Event);
        Event->accept();
        return true;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(Event);
        QPoint p = (w && w != FWidget) ? w->mapTo(FWidget, ce->pos()) : ce->pos();
        DoContextPopup(p.x(), p.y(), ce->globalPos().x(), ce->globalPos().y());
        return true;
    }
    default:
        return false;
    }
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TWinControl(AOwner, new QWidget)
{
}

TWinControl::TWinControl(TComponent* AOwner, QWidget* AWidget)
    : TControl(AOwner, AWidget)
{
}

// Deleting a child normally removes it from FControls through its own destructor. The pop_back
// covers a child that did not remove itself, so the loop always ends.
TWinControl::~TWinControl()
{
    // Child controls go with their parent, as on the platform.
    while (!FControls.empty()) {
        TControl* c = FControls.back();
        c->BeforeDestruction();
        delete c;
        if (!FControls.empty() && FControls.back() == c)
            FControls.pop_back();
    }
}

// Throws EListError for an index outside 0..ControlCount()-1.
TControl* TWinControl::Controls(int Index) const
{
    if (Index < 0 || Index >= ControlCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FControls[static_cast<size_t>(Index)];
}

// Adding a control already in the list does nothing.
void TWinControl::InsertControl(TControl* AControl)
{
    if (std::find(FControls.begin(), FControls.end(), AControl) == FControls.end())
        FControls.push_back(AControl);
}

void TWinControl::RemoveControl(TControl* AControl)
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
}

// Realigns when the last lock is released; a call with no lock held does nothing.
void TWinControl::EnableAlign()
{
    if (FAlignLock > 0 && --FAlignLock == 0)
        AlignControls();
}

// FAligning blocks re-entry, because each child's SetBounds calls RequestAlign on this same
// parent.
void TWinControl::AlignControls()
{
    if (FAlignLock > 0 || FAligning)
        return;
    FAligning = true;
    AlignChildren();
    FAligning = false;
}

// First pass: non-aligned children anchored right or bottom keep their recorded gaps. With client
// width 400, FAnchorRight 20 and left 200, a left+right child gets width 180; a right-only child
// of width 80 moves to left 300. Second pass: visible aligned children take strips in the order
// top, bottom, left, right, client. In a 400x300 client, a top child of height 30 and a left child
// of width 100 leave the client child at (100,30) with size 300x270.
void TWinControl::AlignChildren()
{
    int left = 0;
    int top = 0;
    int right = ClientWidth();
    int bottom = ClientHeight();
    for (TControl* c : FControls) {
        if (c->FAlign != alNone || (!c->FAnchors.Contains(akRight) && !c->FAnchors.Contains(akBottom)))
            continue;
        int l = c->FLeft;
        int t = c->FTop;
        int w = c->FWidth;
        int h = c->FHeight;
        if (c->FAnchors.Contains(akRight)) {
            if (c->FAnchors.Contains(akLeft))
                w = right - c->FAnchorRight - l;
            else
                l = right - c->FAnchorRight - w;
        }
        if (c->FAnchors.Contains(akBottom)) {
            if (c->FAnchors.Contains(akTop))
                h = bottom - c->FAnchorBottom - t;
            else
                t = bottom - c->FAnchorBottom - h;
        }
        c->SetBounds(l, t, w, h);
    }
    const TAlign order[] = { alTop, alBottom, alLeft, alRight, alClient };
    for (TAlign a : order) {
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->FAlign == a && c->FVisible)
                list.push_back(c);
        // Controls of one side keep the order of their positions, nearest to the edge first.
        std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
            switch (a) {
            case alTop:
                return x->FTop < y->FTop;
            case alBottom:
                return x->FTop + x->FHeight > y->FTop + y->FHeight;
            case alLeft:
                return x->FLeft < y->FLeft;
            case alRight:
                return x->FLeft + x->FWidth > y->FLeft + y->FWidth;
            default:
                return false;
            }
        });
        for (TControl* c : list) {
            int w = std::max(0, right - left);
            int h = std::max(0, bottom - top);
            switch (a) {
            case alTop:
                c->SetBounds(left, top, w, c->FHeight);
                top += c->FHeight;
                break;
            case alBottom:
                c->SetBounds(left, bottom - c->FHeight, w, c->FHeight);
                bottom -= c->FHeight;
                break;
            case alLeft:
                c->SetBounds(left, top, c->FWidth, h);
                left += c->FWidth;
                break;
            case alRight:
                c->SetBounds(right - c->FWidth, top, c->FWidth, h);
                right -= c->FWidth;
                break;
            default:
                c->SetBounds(left, top, w, h);
                break;
            }
            // Keeps the remaining area from inverting when children overflow it.
            top = std::min(top, bottom);
            left = std::min(left, right);
        }
    }
}

void TWinControl::SetFocus()
{
    if (Widget())
        Widget()->setFocus(Qt::OtherFocusReason);
}

// Also counts focus held by this widget's focus proxy, or by a widget whose proxy is this one.
bool TWinControl::Focused() const
{
    QWidget* f = QApplication::focusWidget();
    return f && Widget() && (f == Widget() || f->focusProxy() == Widget() || Widget()->focusProxy() == f);
}

bool TWinControl::CanFocus() const
{
    return Showing() && Enabled();
}

// Clearing TabStop sets ClickFocus; setting it again does not restore the earlier policy.
void TWinControl::SetTabStop(bool Value)
{
    FTabStop = Value;
    if (Widget() && !Value)
        Widget()->setFocusPolicy(Qt::ClickFocus);
}

bool TWinControl::KeyDownDefault(Word&, TShiftState)
{
    return false;
}

// Every key event goes to DispatchKey. Enter and exit fire only for focus on the control's own
// widget, not on inner widgets.
bool TWinControl::WidgetEvent(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return DispatchKey(Watched, Event);
    case QEvent::FocusIn:
        if (Watched == Widget() && OnEnter)
            SafeInvoke([this] { OnEnter(this); });
        return false;
    case QEvent::FocusOut:
        if (Watched == Widget() && OnExit)
            SafeInvoke([this] { OnExit(this); });
        return false;
    default:
        return TControl::WidgetEvent(Watched, Event);
    }
}

// Order: an Alt accelerator, then the preview form's and this control's key handlers, then
// OnKeyPress, then KeyDownDefault, then delivery to the widget. Setting key to 0 or ch to null in
// a handler consumes the event. A changed character is sent as a new key event with key code 0.
// Delivery tries the watched widget, then the control's widget, then the form's DialogKey and
// DialogChar. The original event is always accepted and consumed.
bool TWinControl::DispatchKey(QObject* Watched, QEvent* Event)
{
    auto* ke = static_cast<QKeyEvent*>(Event);
    bool press = Event->type() == QEvent::KeyPress;
    Word key = QtKeyToVirtualKey(ke->key());
    TShiftState shift = ShiftStateFromQt(ke->modifiers());
    TCustomForm* form = ParentForm();
    TWinControl* preview = (form && form != this && form->KeyPreview()) ? form : nullptr;
    bool consumed = false;

    // Alt with a character is an accelerator before anything else.
    if (press && form && (ke->modifiers() & Qt::AltModifier) && !ke->text().isEmpty() && ke->text()[0].isPrint()
        && form->DialogChar(ke->text()[0])) {
        ke->setAccepted(true);
        return true;
    }

    if (key != 0) {
        const TKeyEvent& own = press ? OnKeyDown : OnKeyUp;
        if (preview) {
            const TKeyEvent& pre = press ? preview->OnKeyDown : preview->OnKeyUp;
            if (pre)
                SafeInvoke([&] { pre(preview, key, shift); });
        }
        // A preview handler that zeroes the key also keeps this control's own handler from
        // running.
        if (key != 0 && own)
            SafeInvoke([&] { own(this, key, shift); });
        consumed = key == 0;
    }
    QString text = ke->text();
    std::unique_ptr<QKeyEvent> changed;
    // Printable means the first character is at least 0x20 and is not DEL (0x7F).
    bool printable = !text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F;
    bool controlKey = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Escape
        || ke->key() == Qt::Key_Backspace;
    if (!consumed && press && (printable || controlKey)) {
        QChar ch = text.isEmpty() ? QChar() : text[0];
        QChar original = ch;
        if (!ch.isNull()) {
            if (preview && preview->OnKeyPress)
                SafeInvoke([&] { preview->OnKeyPress(preview, ch); });
            if (!ch.isNull() && OnKeyPress)
                SafeInvoke([&] { OnKeyPress(this, ch); });
            if (ch.isNull())
                consumed = true;
            else if (ch != original)
                changed = std::make_unique<QKeyEvent>(QEvent::KeyPress, 0, ke->modifiers(), QString(ch));
        }
    }
    if (!consumed && press && key != 0)
        consumed = KeyDownDefault(key, shift);
    if (!consumed) {
        auto* w = qobject_cast<QWidget*>(Watched);
        QKeyEvent* deliver = changed ? changed.get() : ke;
        deliver->setAccepted(true);
        static_cast<QObject*>(w)->event(deliver);
        if (!deliver->isAccepted() && w != Widget() && Widget()) {
            deliver->setAccepted(true);
            static_cast<QObject*>(Widget())->event(deliver);
        }
        if (!deliver->isAccepted() && press && form && form != this)
            form->DialogKey(key);
        // A character no control used may be a control's accelerator.
        if (!deliver->isAccepted() && press && form && printable)
            form->DialogChar(text[0]);
    }
    ke->setAccepted(true);
    return true;
}

// ---- TCustomControl, TGraphicControl

class TCustomControlWidget : public QWidget {
public:
    // Opaque painting stops Qt from clearing the background; PaintBuffer fills every pixel itself.
    explicit TCustomControlWidget(TCustomControl* C)
        : FControl(C)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Called from the control's destructor, because the widget outlives that part of the control
    // until ~TControl deletes it; later paints then draw nothing.
    void Detach() { FControl = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!FControl)
            return;
        QPainter p(this);
        const TPaintBuffer* buffer = nullptr;
        // If PaintBuffer throws, buffer stays null and nothing is copied.
        SafeInvoke([&] { buffer = &FControl->PaintBuffer(); });
        if (buffer)
            buffer->CopyTo(p);
    }

private:
    TCustomControl* FControl;
};

// The base gets no widget, so SetWidget returns early there; the real widget is installed here.
TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner, nullptr)
{
    SetWidget(new TCustomControlWidget(this));
}

TCustomControl::~TCustomControl()
{
    if (auto* w = dynamic_cast<TCustomControlWidget*>(Widget()))
        w->Detach();
}

// Each paint resets the canvas: the clip is cleared, the font and brush colour come from the
// control, the pen is solid black and 1 pixel wide, and the whole area is filled. Paint then draws
// over it. Sizes are at least 1x1 even for a zero-size control.
const TPaintBuffer& TCustomControl::PaintBuffer()
{
    TCanvas& c = FBuffer.Begin(std::max(1, Width()), std::max(1, Height()));
    c.ResetClip();
    c.SetFont(Font());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    c.Pen().SetStyle(psSolid);
    c.Pen().SetColor(clBlack);
    c.Pen().SetWidth(1);
    c.FillRect(Rect(0, 0, std::max(1, Width()), std::max(1, Height())));
    Paint();
    return FBuffer;
}

const QImage& TCustomControl::PaintToImage()
{
    return PaintBuffer().Image();
}

void TCustomControl::CMEnter()
{
    if (OnEnter)
        SafeInvoke([this] { OnEnter(this); });
}

void TCustomControl::CMExit()
{
    if (OnExit)
        SafeInvoke([this] { OnExit(this); });
}

// Runs the full key dispatch on the event that WidgetEvent stashed; an override that skips this
// call also skips normal key handling.
void TCustomControl::WMKeyDown(Word&, TShiftState)
{
    if (FKeyEvent)
        DispatchKey(FKeyWatched, FKeyEvent);
}

void TCustomControl::WMKeyUp(Word&, TShiftState)
{
    if (FKeyEvent)
        DispatchKey(FKeyWatched, FKeyEvent);
}

// Applies only when HandlesMessages is true and the event comes from the control's own widget.
// Only left and right buttons become WM calls; other buttons go to the base handling. A right
// double click is consumed without any call.
bool TCustomControl::WidgetEvent(QObject* Watched, QEvent* Event)
{
    if (!HandlesMessages() || Watched != Widget())
        return TWinControl::WidgetEvent(Watched, Event);
    switch (Event->type()) {
    case QEvent::Enter:
        SafeInvoke([this] { CMMouseEnter(); });
        return false;
    case QEvent::Leave:
        SafeInvoke([this] { CMMouseLeave(); });
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(Event);
        if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton)
            return TWinControl::WidgetEvent(Watched, Event);
        me->accept();
        const QPoint p = me->position().toPoint();
        const TShiftState shift = ShiftStateFromQt(me->modifiers(), me->buttons());
        const bool left = me->button() == Qt::LeftButton;
        if (Event->type() == QEvent::MouseButtonPress) {
            // The press that makes a double click is announced by the double click alone.
            if (me->flags() & Qt::MouseEventCreatedDoubleClick)
                return true;
            SafeInvoke([&] { left ? WMLButtonDown(shift, p.x(), p.y()) : WMRButtonDown(shift, p.x(), p.y()); });
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            // Without capture the release belongs to whatever window is under the mouse.
            if (!FMouseCapture && !Widget()->rect().contains(p))
                return true;
            SafeInvoke([&] { left ? WMLButtonUp(shift, p.x(), p.y()) : WMRButtonUp(shift, p.x(), p.y()); });
        } else if (left) {
            SafeInvoke([&] { WMLButtonDblClk(shift, p.x(), p.y()); });
        }
        return true;
    }
    case QEvent::FocusIn:
        SafeInvoke([this] {
            WMSetFocus();
            CMEnter();
        });
        return false;
    case QEvent::FocusOut:
        SafeInvoke([this] {
            WMKillFocus();
            CMExit();
        });
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(Event);
        Word key = QtKeyToVirtualKey(ke->key());
        const TShiftState shift = ShiftStateFromQt(ke->modifiers());
        // The previous stash is saved and restored so that nested key events each see their own
        // event.
        QObject* oldWatched = FKeyWatched;
        QEvent* oldEvent = FKeyEvent;
        FKeyWatched = Watched;
        FKeyEvent = Event;
        SafeInvoke([&] { Event->type() == QEvent::KeyPress ? WMKeyDown(key, shift) : WMKeyUp(key, shift); });
        FKeyWatched = oldWatched;
        FKeyEvent = oldEvent;
        Event->accept();
        return true;
    }
    default:
        return TWinControl::WidgetEvent(Watched, Event);
    }
}

TCustomControl::TCustomControl(TComponent* AOwner, QWidget* AWidget)
    : TWinControl(AOwner, AWidget)
{
}

// Uses the plain QWidget that the one-argument TControl constructor creates.
TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner)
{
}

TGraphicControl::TGraphicControl(TComponent* AOwner, QWidget* AWidget)
    : TControl(AOwner, AWidget)
{
}
