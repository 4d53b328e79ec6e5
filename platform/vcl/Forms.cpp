/*
 * Maps forms, the application and the screen onto Qt widgets. Each form owns a top-level QWidget,
 * registers with the global Screen when built and leaves it when destroyed. ShowModal runs a
 * nested QEventLoop until a modal result passes OnCloseQuery and OnClose, and Close uses the same
 * two handlers. Once a window hook is set or the window canvas is asked for, a lazily created
 * TFormFrame supplies margins, system commands and frame painting, and client sizes and mouse
 * positions are shifted by those margins. Event handlers run through SafeInvoke, so a
 * std::exception they throw reaches Application->HandleException instead of unwinding through Qt.
 */
#include "platform/vcl/Forms.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormFrame.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ModalKeys.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// The single application and screen objects have static storage here and are reached through the
// two pointers below. They can be destroyed after Qt's application object, which is why
// ~TApplication checks for it.
TApplication TheApplication(nullptr);
TScreen TheScreen(nullptr);

} // namespace

TApplication* Application = &TheApplication;
TScreen* Screen = &TheScreen;

// Runs a handler and hands any std::exception to the application's exception handling; throws of
// other types still propagate.
void SafeInvoke(const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

// ---- TScrollingWinControl, frames

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner)
{
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner, QWidget* AWidget)
    : TWinControl(AOwner, AWidget)
{
}

TCustomFrame::TCustomFrame(TComponent* AOwner)
    : TScrollingWinControl(AOwner)
{
}

TFrame::TFrame(TComponent* AOwner)
    : TCustomFrame(AOwner)
{
}

// ---- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner)
    : TScrollingWinControl(AOwner, new QWidget(nullptr, Qt::Window))
{
    // Starts hidden: the widget is not visible yet, so no OnHide fires.
    SetVisible(false);
    // Closing the window must not delete the widget the form owns; Close and its close action
    // decide what happens instead.
    Widget()->setAttribute(Qt::WA_DeleteOnClose, false);
    // The first form added also connects the screen to Qt's focus changes.
    Screen->AddForm(this);
}

// Order matters: OnDestroy fires at most once, the frame goes, a running modal loop is told to
// quit, then the form leaves the screen's list and, if it is the main form, the application
// forgets it (terminating a running Run).
TCustomForm::~TCustomForm()
{
    DoDestroy();
    FFrame.reset();
    if (FModalLoop)
        FModalLoop->quit();
    Screen->RemoveForm(this);
    if (Application->MainForm() == this)
        Application->MainFormClosed(this);
}

void TCustomForm::DoCreate()
{
    // Guards against a second OnCreate when both the constructor and CreateForm call this.
    if (FCreated)
        return;
    FCreated = true;
    if (OnCreate)
        SafeInvoke([this] { OnCreate(this); });
}

void TCustomForm::DoDestroy()
{
    // OnDestroy can be reached from BeforeDestruction and from the destructor; the flag keeps it
    // to one call.
    if (FDestroyed)
        return;
    FDestroyed = true;
    if (OnDestroy)
        SafeInvoke([this] { OnDestroy(this); });
}

void TCustomForm::BeforeDestruction()
{
    DoDestroy();
}

QString TCustomForm::GetText() const
{
    return Widget() ? Widget()->windowTitle() : QString();
}

void TCustomForm::SetTextValue(const QString& Value)
{
    if (Widget())
        Widget()->setWindowTitle(Value);
}

void TCustomForm::SetParent(TWinControl* AParent)
{
    // A window can't be embedded, so its flags become those of a plain child widget before the
    // parent is set.
    if (AParent && Widget())
        Widget()->setWindowFlags(Qt::Widget);
    TScrollingWinControl::SetParent(AParent);
}

void TCustomForm::PlaceOnShow()
{
    // Places a top-level form once, on its first show. Example: a 400x300 form on a 1920x1080
    // available area goes to (760, 390). Without a primary screen a 1024x768 area is assumed.
    if (FPlaced || !Widget() || !Widget()->isWindow())
        return;
    FPlaced = true;
    if (FPosition == poScreenCenter || FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) {
        QScreen* s = QGuiApplication::primaryScreen();
        TCustomForm* main = Application->MainForm();
        QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        // Both poMainFormCenter and poOwnerFormCenter center on the main form's frame, and only
        // when there is a main form that is not this one.
        if (FPosition != poScreenCenter && main && main != this && main->Widget())
            area = main->Widget()->frameGeometry();
        SetBounds(area.left() + (area.width() - Width()) / 2, area.top() + (area.height() - Height()) / 2,
            Width(), Height());
    }
}

void TCustomForm::SetVisible(bool Value)
{
    // A form embedded in a parent behaves like any other control.
    if (Parent()) {
        TScrollingWinControl::SetVisible(Value);
        return;
    }
    if (!Widget())
        return;
    if (Value) {
        TControl::SetVisible(true);
        // Placement happens before show, so the first appearance is already at the computed
        // position.
        PlaceOnShow();
        bool first = !Widget()->isVisible();
        Widget()->show();
        // OnShow fires only when the widget was hidden before, so showing a shown form again runs
        // no handler; OnHide below likewise needs a visible widget.
        if (first && OnShow)
            SafeInvoke([this] { OnShow(this); });
    } else {
        bool wasShown = Widget()->isVisible();
        TControl::SetVisible(false);
        Widget()->hide();
        if (wasShown && OnHide)
            SafeInvoke([this] { OnHide(this); });
    }
}

TModalResult TCustomForm::ShowModal()
{
    // A non-null loop means the form is already modal.
    if (FModalLoop)
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    FModalResult = mrNone;
    Widget()->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    FModalLoop = &loop;
    TModalResult result = mrNone;
    {
        // The guard lives from the show until after the form is hidden again.
        const TModalKeyGuard keys;
        SetVisible(true);
        // exec is entered again while no result is set and the loop still exists, so an exec that
        // returns without a result keeps the form modal.
        while (FModalResult == mrNone && FModalLoop)
            loop.exec();
        FModalLoop = nullptr;
        result = FModalResult;
        // The widget may be gone by the time the loop ends.
        if (Widget()) {
            SetVisible(false);
            Widget()->setWindowModality(Qt::NonModal);
        }
    }
    return result;
}

void TCustomForm::SetModalResult(TModalResult Value)
{
    FModalResult = Value;
    // Outside a modal loop the value is only stored. Inside it only caNone or a veto from
    // OnCloseQuery cancels closing; caFree and caMinimize end the loop like caHide.
    if (Value != mrNone && FModalLoop) {
        // A modal form closes through its close query and OnClose like any other.
        TCloseAction action = caHide;
        bool can = true;
        if (OnCloseQuery)
            SafeInvoke([&] { OnCloseQuery(this, can); });
        if (can && OnClose)
            SafeInvoke([&] { OnClose(this, action); });
        if (!can || action == caNone) {
            // Resetting to mrNone keeps ShowModal's while loop running.
            FModalResult = mrNone;
            return;
        }
        FModalLoop->quit();
    }
}

bool TCustomForm::CloseQuery()
{
    bool can = true;
    if (OnCloseQuery)
        SafeInvoke([&] { OnCloseQuery(this, can); });
    return can;
}

void TCustomForm::Close()
{
    // Stops re-entry when a close handler calls Close again.
    if (FClosing)
        return;
    if (FModalLoop) {
        // A modal form closes by ending its loop with mrCancel, through the checks in
        // SetModalResult.
        SetModalResult(mrCancel);
        return;
    }
    FClosing = true;
    TCloseAction action = caHide;
    bool can = CloseQuery();
    if (can && OnClose)
        SafeInvoke([&] { OnClose(this, action); });
    // Cleared right after the handlers, before any hiding or freeing.
    FClosing = false;
    if (!can || action == caNone)
        return;
    if (action == caMinimize) {
        SetWindowState(wsMinimized);
        return;
    }
    SetVisible(false);
    // Hiding the main form ends the application whatever the action, caHide included.
    if (Application->MainForm() == this)
        Application->Terminate();
    if (action == caFree)
        Release();
}

void TCustomForm::Release()
{
    // Free runs later on the application object's thread, after the current event handler has
    // returned, so a handler can release its own form.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { Free(); }, Qt::QueuedConnection);
}

TWindowState TCustomForm::WindowState() const
{
    if (!Widget())
        return wsNormal;
    if (Widget()->isMinimized())
        return wsMinimized;
    // A maximise drawn by the frame counts too, even when Qt's window state says otherwise.
    if (Zoomed())
        return wsMaximized;
    if (Widget()->isMaximized() || (Widget()->windowState() & Qt::WindowMaximized))
        return wsMaximized;
    return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState Value)
{
    if (!Widget())
        return;
    // Only the minimised and maximised bits are replaced; other state bits, such as full screen,
    // stay.
    Qt::WindowStates s = Widget()->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (Value == wsMinimized)
        s |= Qt::WindowMinimized;
    else if (Value == wsMaximized)
        s |= Qt::WindowMaximized;
    Widget()->setWindowState(s);
}

void TCustomForm::SetWindowHook(TWindowHook* Hook)
{
    // Clearing a hook that was never set does nothing; the frame is made on the first hook and
    // kept when the hook is cleared.
    if (!Widget() || (!Hook && !FFrame))
        return;
    if (!FFrame)
        FFrame = std::make_unique<TFormFrame>(this);
    FFrame->SetHook(Hook);
}

TWindowHook* TCustomForm::WindowHook() const
{
    return FFrame ? FFrame->Hook() : nullptr;
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TWindowHook* hook = WindowHook();
    // The hook is consulted only on a real change and may rewrite the rectangle: a request of
    // (0,0,800,600) turned into cx 640 by WindowPosChanging is applied as 640 wide.
    if (hook && (ALeft != Left() || ATop != Top() || AWidth != Width() || AHeight != Height())) {
        TWindowPos pos { ALeft, ATop, AWidth, AHeight };
        hook->WindowPosChanging(pos);
        TScrollingWinControl::SetBounds(pos.x, pos.y, pos.cx, pos.cy);
        return;
    }
    TScrollingWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TCustomForm::FrameChanged()
{
    if (FFrame)
        FFrame->FrameChanged();
}

void TCustomForm::PaintFrame()
{
    if (FFrame)
        FFrame->PaintFrame();
    else if (Widget())
        Widget()->update();
}

void TCustomForm::SysCommand(unsigned Command)
{
    // A hooked form leaves every command to its frame, SC_KEYMENU included.
    if (FFrame && FFrame->Hook()) {
        FFrame->SysCommand(Command);
        return;
    }
    // The low four bits are masked off, so SC_CLOSE with any of them set still closes.
    switch (Command & 0xFFF0) {
    case SC_MINIMIZE:
        SetWindowState(wsMinimized);
        break;
    case SC_MAXIMIZE:
        SetWindowState(wsMaximized);
        break;
    case SC_RESTORE:
        SetWindowState(wsNormal);
        break;
    case SC_CLOSE:
        Close();
        break;
    default:
        break;
    }
}

bool TCustomForm::Zoomed() const
{
    if (FFrame && FFrame->Zoomed())
        return true;
    return Widget() && (Widget()->windowState() & Qt::WindowMaximized);
}

TCanvas& TCustomForm::WindowCanvas()
{
    // Asking for the canvas creates a frame even when no hook is set.
    if (!FFrame)
        FFrame = std::make_unique<TFormFrame>(this);
    return FFrame->WindowCanvas();
}

QImage TCustomForm::IconImage(int Size) const
{
    QIcon icon = Widget() ? Widget()->windowIcon() : QIcon();
    if (icon.isNull())
        icon = QApplication::windowIcon();
    if (icon.isNull())
        return QImage();
    // The pixmap may come back smaller than asked, so the image is scaled to exactly Size by Size.
    return icon.pixmap(Size, Size).toImage().scaled(Size, Size);
}

QMenu* TCustomForm::SystemMenu() const
{
    return FFrame ? FFrame->SystemMenu() : nullptr;
}

TRect TCustomForm::NonClientMargins() const
{
    return FFrame ? FFrame->Margins() : TRect();
}

int TCustomForm::ClientWidth() const
{
    const TRect m = NonClientMargins();
    // Example: width 400 with margins 8 and 8 gives 384; narrow windows clamp to 0 instead of
    // going negative.
    return std::max(0, Width() - m.Left - m.Right);
}

int TCustomForm::ClientHeight() const
{
    const TRect m = NonClientMargins();
    return std::max(0, Height() - m.Top - m.Bottom);
}

void TCustomForm::SetClientWidth(int Value)
{
    const TRect m = NonClientMargins();
    // The inverse of ClientWidth: the margins are added back onto the outer width.
    SetWidth(Value + m.Left + m.Right);
}

void TCustomForm::SetClientHeight(int Value)
{
    const TRect m = NonClientMargins();
    SetHeight(Value + m.Top + m.Bottom);
}

QWidget* TCustomForm::ClientWidget() const
{
    if (FFrame && FFrame->ClientArea())
        return FFrame->ClientArea();
    return Widget();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    // The style is stored either way; only a top-level form's window flags change.
    if (!Widget() || Parent())
        return;
    Qt::WindowFlags f = Qt::Window;
    if (Value == bsDialog || Value == bsSingle)
        f = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    else if (Value == bsNone)
        f = Qt::Window | Qt::FramelessWindowHint;
    else if (Value == bsToolWindow || Value == bsSizeToolWin)
        f = Qt::Tool;
    bool shown = Widget()->isVisible();
    // Setting window flags hides a shown widget in Qt, hence the show again afterwards.
    Widget()->setWindowFlags(f);
    if (shown)
        Widget()->show();
    // The frame applies its own flags on top of the ones just set.
    if (FFrame)
        FFrame->FlagsChanged();
}

TWinControl* TCustomForm::ActiveControl() const
{
    QWidget* f = QApplication::focusWidget();
    // Walks up from the focused widget and returns the nearest one wrapping a TWinControl,
    // stopping at the form's own widget, so focus on that widget itself gives null.
    while (f && Widget() && f != Widget()) {
        if (auto* c = dynamic_cast<TWinControl*>(TControl::FromWidget(f)))
            return c;
        f = f->parentWidget();
    }
    return nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* Value)
{
    if (Value)
        Value->SetFocus();
}

void TCustomForm::SetMenu(TMainMenu* Value)
{
    if (FMenu == Value)
        return;
    // The reference registers for removal notices, so Notification can clear it when the menu is
    // freed.
    SetNotifiedReference(FMenu, Value);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation)
{
    TScrollingWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMenu)
        FMenu = nullptr;
}

bool TCustomForm::Active() const
{
    return Widget() && Widget()->isActiveWindow();
}

void TCustomForm::BringToFront()
{
    if (Widget()) {
        Widget()->raise();
        Widget()->activateWindow();
    }
}

namespace {

// Offers a dialog message to the visible controls of a parent and their children in order.
bool OfferToControls(TWinControl* Parent, const std::function<bool(TControl*)>& Offer)
{
    // Depth-first: a control is offered the message before its children, and an invisible
    // control's whole subtree is skipped.
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* c = Parent->Controls(i);
        if (!c->Visible())
            continue;
        if (Offer(c))
            return true;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (OfferToControls(w, Offer))
                return true;
    }
    return false;
}

} // namespace

bool TCustomForm::DialogChar(QChar Ch)
{
    bool taken = false;
    // An exception from a control's handler stops the search and leaves the character untaken.
    SafeInvoke([&] { taken = OfferToControls(this, [Ch](TControl* c) { return c->CMDialogChar(Ch); }); });
    return taken;
}

void TCustomForm::DialogKey(Word Key)
{
    // Only Enter and Escape get the default or cancel handling.
    if (Key != VK_RETURN && Key != VK_ESCAPE)
        return;
    bool taken = false;
    SafeInvoke([&] { taken = OfferToControls(this, [Key](TControl* c) { return c->CMDialogKey(Key, TShiftState()); }); });
    if (taken)
        return;
    // The first visible, enabled default (Enter) or cancel (Escape) button of the form.
    std::function<TButton*(TWinControl*)> find = [&](TWinControl* p) -> TButton* {
        // Buttons are not searched inside; other containers are entered only while visible,
        // depth-first in control order.
        for (int i = 0; i < p->ControlCount(); ++i) {
            TControl* c = p->Controls(i);
            if (auto* b = dynamic_cast<TButton*>(c)) {
                if (b->Visible() && b->Enabled() && (Key == VK_RETURN ? b->Default() : b->Cancel()))
                    return b;
            } else if (auto* w = dynamic_cast<TWinControl*>(c)) {
                if (w->Visible())
                    if (TButton* r = find(w))
                        return r;
            }
        }
        return nullptr;
    };
    if (TButton* b = find(this))
        b->Click();
}

bool TCustomForm::WidgetEvent(QObject* Watched, QEvent* Event)
{
    if (Watched == Widget()) {
        switch (Event->type()) {
        case QEvent::Close: {
            // The Qt close is refused; for a top-level form Close decides through its handlers,
            // and an embedded form swallows it.
            Event->ignore();
            if (Parent())
                return true;
            Close();
            return true;
        }
        case QEvent::WindowActivate:
            Screen->SetActiveForm(this);
            if (OnActivate)
                SafeInvoke([this] { OnActivate(this); });
            // Returning false lets the base class handle activation as well.
            return false;
        case QEvent::WindowDeactivate:
            if (OnDeactivate)
                SafeInvoke([this] { OnDeactivate(this); });
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            // The form's mouse events speak of its client area, inside the frame's margins.
            const TRect m = NonClientMargins();
            // Only the left and top margins move the origin; when both are zero the event passes
            // unchanged.
            if (m.Left == 0 && m.Top == 0)
                break;
            auto* me = static_cast<QMouseEvent*>(Event);
            // Example: margins left 4 and top 30 turn a press at (10,50) into (6,20); scene and
            // global positions are kept.
            QMouseEvent moved(me->type(), me->position() - QPointF(m.Left, m.Top), me->scenePosition(),
                me->globalPosition(), me->button(), me->buttons(), me->modifiers());
            const bool r = TScrollingWinControl::WidgetEvent(Watched, &moved);
            // The original event reports whatever the translated copy was told.
            Event->setAccepted(moved.isAccepted());
            return r;
        }
        case QEvent::Resize: {
            // The base class handles the resize first, then the frame lays itself out for the new
            // size.
            const bool r = TScrollingWinControl::WidgetEvent(Watched, Event);
            if (FFrame)
                FFrame->Resized();
            return r;
        }
        default:
            break;
        }
    }
    return TScrollingWinControl::WidgetEvent(Watched, Event);
}

TForm::TForm(TComponent* AOwner)
    : TCustomForm(AOwner)
{
}

// ---- TApplication

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TApplication::~TApplication()
{
    // Widgets cannot be freed once Qt is gone: forms left over at process exit are abandoned.
    if (!QCoreApplication::instance())
        ForgetComponents();
}

void TApplication::Initialize()
{
    // Clears a Terminate left from an earlier run.
    FTerminated = false;
    ConnectActivation();
}

void TApplication::ConnectActivation()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Needs a QGuiApplication and connects at most once; Run calls this again for a Qt application
    // created after Initialize.
    if (FActivationConnected || !app)
        return;
    FActivationConnected = true;
    // The last state seen, seeded with the current one, so a change between two inactive states
    // (such as inactive to hidden) fires nothing.
    auto active = std::make_shared<bool>(app->applicationState() == Qt::ApplicationActive);
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [this, active](Qt::ApplicationState State) {
        const bool now = State == Qt::ApplicationActive;
        if (now == *active)
            return;
        *active = now;
        // A copy runs: a handler may put another one in its place while it runs.
        const TNotifyEvent handler = now ? OnActivate : OnDeactivate;
        if (handler)
            SafeInvoke([this, &handler] { handler(this); });
    });
}

// The title captions message boxes only: Qt's display name would be appended to every window
// title on the desktop, where a form shows its caption alone.
void TApplication::SetTitle(const QString& Value)
{
    FTitle = Value;
}

QString TApplication::ExeName() const
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

void TApplication::Run()
{
    // Nothing happens without a main form or after Terminate.
    if (!FMainForm || FTerminated)
        return;
    ConnectActivation();
    FRunning = true;
    FMainForm->Show();
    // exec is entered again while the main form stays visible, so it returning for another reason
    // does not end Run.
    while (!FTerminated && FMainForm && FMainForm->Visible())
        QApplication::exec();
    FRunning = false;
}

void TApplication::Terminate()
{
    // The flag is set first so Run's loop stops once exec returns.
    FTerminated = true;
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::MainFormClosed(TCustomForm* Form)
{
    // Forms other than the main one are ignored.
    if (Form == FMainForm) {
        FMainForm = nullptr;
        if (FRunning)
            Terminate();
    }
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMainForm)
        FMainForm = nullptr;
}

void TApplication::HandleException(const std::exception& E)
{
    if (OnException) {
        // An exception thrown by OnException is swallowed; none reaches the caller.
        try {
            OnException(this, E);
        } catch (...) {
        }
        return;
    }
    ShowException(E);
}

void TApplication::ShowException(const std::exception& E)
{
    QString msg;
    // An Exception's own message is preferred over what().
    if (auto* e = dynamic_cast<const Exception*>(&E))
        msg = e->Message();
    else
        msg = QString::fromUtf8(E.what());
    try {
        // A failure while showing the box is swallowed as well.
        MessageDlg(msg, mtError, { mbOK }, 0);
    } catch (...) {
    }
}

// ---- TScreen

TScreen::TScreen(TComponent* AOwner)
    : TComponent(AOwner)
{
}

void TScreen::Connect()
{
    if (FConnected || !qApp)
        return;
    FConnected = true;
    // Any focus change into a widget of a form's window makes that form the screen's active form.
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) {
        if (!now)
            return;
        if (auto* f = dynamic_cast<TCustomForm*>(TControl::FromWidget(now->window())))
            SetActiveForm(f);
    });
}

TCustomForm* TScreen::Forms(int Index) const
{
    // An index outside 0..FormCount()-1 throws EListError.
    if (Index < 0 || Index >= FormCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FForms[static_cast<size_t>(Index)];
}

void TScreen::AddForm(TCustomForm* Form)
{
    Connect();
    FForms.push_back(Form);
}

void TScreen::RemoveForm(TCustomForm* Form)
{
    // Removes every occurrence of the form, not only the first.
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
    if (FActiveForm == Form) {
        FActiveForm = nullptr;
        if (OnActiveFormChange)
            SafeInvoke([this] { OnActiveFormChange(this); });
    }
}

void TScreen::SetActiveForm(TCustomForm* Form)
{
    if (Form == FActiveForm)
        return;
    FActiveForm = Form;
    if (OnActiveFormChange)
        SafeInvoke([this] { OnActiveFormChange(this); });
}

// At most one override cursor is pushed at a time: the previous one is popped before a new one.
// Example: crDefault to crHourGlass pushes the wait cursor, and back to crDefault just pops it;
// every other cursor maps to the arrow.
void TScreen::SetCursor(TCursor Value)
{
    if (Value == FCursor)
        return;
    if (qApp) {
        if (FCursor != crDefault)
            QApplication::restoreOverrideCursor();
        if (Value == crHourGlass)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (Value != crDefault)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    FCursor = Value;
}

int TScreen::MonitorCount() const
{
    return qApp ? static_cast<int>(QGuiApplication::screens().size()) : 0;
}

TMonitorInfo TScreen::Monitors(int Index) const
{
    const auto screens = QGuiApplication::screens();
    // Qt's screen list order is taken as the monitor numbering.
    if (Index < 0 || Index >= screens.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    QScreen* s = screens[Index];
    TMonitorInfo m;
    m.MonitorNum = Index;
    m.Primary = s == QGuiApplication::primaryScreen();
    QRect g = s->geometry();
    QRect a = s->availableGeometry();
    m.Left = g.left();
    m.Top = g.top();
    m.Width = g.width();
    m.Height = g.height();
    m.WorkLeft = a.left();
    m.WorkTop = a.top();
    m.WorkWidth = a.width();
    m.WorkHeight = a.height();
    return m;
}

TMonitorInfo TScreen::MonitorFromRect(int Left, int Top, int Width, int Height) const
{
    // Example: a 400x300 rectangle at x 1800 over monitors at 0 and 1920, each 1920 wide, overlaps
    // the first by 120x300 and the second by 280x300, so the second wins.
    QRect r(Left, Top, Width, Height);
    int best = -1;
    long long bestArea = 0;
    int primary = 0;
    for (int i = 0; i < MonitorCount(); ++i) {
        TMonitorInfo m = Monitors(i);
        if (m.Primary)
            primary = i;
        QRect x = r.intersected(QRect(m.Left, m.Top, m.Width, m.Height));
        long long area = x.isEmpty() ? 0 : static_cast<long long>(x.width()) * x.height();
        // Strictly greater, so on a tie the lower index keeps it; no overlap at all falls back to
        // the primary, and no monitors at all gives an empty record.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return MonitorCount() > 0 ? Monitors(best >= 0 ? best : primary) : TMonitorInfo {};
}

int TScreen::Width() const
{
    // Only the primary screen's size; 0 without an application or a screen.
    QScreen* s = qApp ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const
{
    QScreen* s = qApp ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().height() : 0;
}
