/*
 * Draws a form's window frame (its non-client area) through a window hook. The constructor moves
 * the form's child widgets into a client-area widget and filters events on both widgets. Resized
 * asks the hook's NCCalcSize for the client rectangle; the margins around it are the frame. Paint
 * events draw the hook's NCPaint output from a cached surface, clipped to those margins. Mouse
 * events are hit-tested through NCHitTest to drive caption drags, edge resizing, the system menu
 * and title-bar clicks, and SysCommand carries out minimise, maximise, restore and close. Without
 * a hook the filter passes every event through. SetHook and FlagsChanged both run ApplyFrameless,
 * Resized and PaintFrame in that order.
 */
#include "platform/vcl/FormFrame.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/SystemMetrics.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

void SetCursorPos(int X, int Y)
{
    QCursor::setPos(X, Y);
}

namespace {

// Depends on the sizing codes from HTLEFT to HTBOTTOMRIGHT being numbered in one unbroken range.
bool IsSizeCode(int Code)
{
    return Code >= HTLEFT && Code <= HTBOTTOMRIGHT;
}

Qt::CursorShape CursorFor(int Code)
{
    switch (Code) {
    case HTLEFT:
    case HTRIGHT:
        return Qt::SizeHorCursor;
    case HTTOP:
    case HTBOTTOM:
        return Qt::SizeVerCursor;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return Qt::SizeFDiagCursor;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

TFormFrame::TFormFrame(TCustomForm* Form)
    : FForm(Form)
{
    QWidget* w = Form->Widget();
    FClient = new QWidget(w);
    FClient->setObjectName(QStringLiteral("qzClientArea"));
    // The controls of the form move into the client area, where they keep their places.
    const auto children = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* c : children) {
        // Child windows are separate top-level windows, so they stay where they are.
        if (c == FClient || c->isWindow())
            continue;
        // Visibility is read before the move because setParent hides a widget. Its geometry is put
        // back afterwards as well.
        const bool shown = !c->isHidden();
        const QRect g = c->geometry();
        c->setParent(FClient);
        c->setGeometry(g);
        if (shown)
            c->show();
    }
    // The client area covers the whole window until Resized applies the hook's margins.
    FClient->setGeometry(w->rect());
    FClient->installEventFilter(this);
    FClient->show();
    // Mouse tracking sends move events with no button held, which the hover cursors and hook
    // hit-tests need.
    w->setMouseTracking(true);
    w->installEventFilter(this);
    // Alt+Space opens the system menu wherever the focus is in the window.
    auto* keyMenu = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), w);
    keyMenu->setContext(Qt::WindowShortcut);
    QObject::connect(keyMenu, &QShortcut::activated, this, [this] {
        // Only a frameless window opens the menu here; otherwise the window system's own frame
        // handles Alt+Space.
        if (FHook && FFrameless)
            SysCommand(SC_KEYMENU);
    });
    FSurfaceCanvas.OnChange = [this] {
        // Drawing on the surface outside NCPaint schedules a repaint. During NCPaint the flag
        // suppresses this, since that paint is already under way.
        if (!FInNCPaint && FForm->Widget())
            FForm->Widget()->update();
    };
}

TFormFrame::~TFormFrame()
{
    if (FHook)
        FHook->WindowDestroyed();
    delete FMenu.data();
}

// Setting the same hook again does nothing. A new hook drops any drag in progress. Removing the
// hook while zoomed puts back the saved bounds, because the zoom exists only inside this class.
void TFormFrame::SetHook(TWindowHook* Hook)
{
    if (Hook == FHook)
        return;
    FHook = Hook;
    FDragCode = HTNOWHERE;
    FNCPressed = false;
    if (!FHook && FZoomed) {
        FZoomed = false;
        if (FRestore.isValid())
            FForm->SetBounds(FRestore.x(), FRestore.y(), FRestore.width(), FRestore.height());
    }
    FrameChanged();
}

void TFormFrame::ApplyFrameless()
{
    QWidget* w = FForm->Widget();
    if (!w || !w->isWindow())
        return;
    // The hook draws the frame while it answers the client rectangle; otherwise the window
    // system's frame is there.
    TRect probe = Rect(0, 0, w->width(), w->height());
    // The window is frameless exactly when a hook answers NCCalcSize with true; the probe
    // rectangle itself is not used.
    const bool frameless = FHook && FHook->NCCalcSize(probe);
    if (frameless == FFrameless)
        return;
    const bool shown = w->isVisible();
    const QRect g = w->geometry();
    if (frameless) {
        // The old flags are saved so they can be put back when the window stops being frameless.
        FOldFlags = w->windowFlags();
        w->setWindowFlags(FOldFlags | Qt::FramelessWindowHint);
    } else {
        w->setWindowFlags(FOldFlags);
    }
    FFrameless = frameless;
    // setWindowFlags hides the window and can move it, so both geometry and visibility are put
    // back.
    w->setGeometry(g);
    if (shown)
        w->show();
}

void TFormFrame::FlagsChanged()
{
    // Clearing the flag makes ApplyFrameless check again and reapply Qt's frameless hint after the
    // form's own flags changed.
    FFrameless = false;
    FrameChanged();
}

void TFormFrame::FrameChanged()
{
    ApplyFrameless();
    Resized();
    PaintFrame();
}

void TFormFrame::Resized()
{
    QWidget* w = FForm->Widget();
    if (!w || !FClient)
        return;
    TRect client = Rect(0, 0, w->width(), w->height());
    // When there is no hook or the hook declines, the whole window is client area.
    if (!FHook || !FHook->NCCalcSize(client))
        client = Rect(0, 0, w->width(), w->height());
    // Margins are the distances to each edge. Example: a 400x300 window with client
    // (4,30)-(396,296) gives left 4, top 30, right 4, bottom 4.
    const TRect margins
        = Rect(client.Left, client.Top, w->width() - client.Right, w->height() - client.Bottom);
    const bool changed = !(margins == FMargins);
    FMargins = margins;
    FClient->setGeometry(client.Left, client.Top, std::max(0, client.Width()), std::max(0, client.Height()));
    // The form's controls are realigned only when the margins actually change.
    if (changed)
        FForm->AlignControls();
    if (FHook)
        FHook->Size();
    FPaintPending = true;
}

void TFormFrame::PaintFrame()
{
    FPaintPending = true;
    if (QWidget* w = FForm->Widget())
        w->update();
}

void TFormFrame::EnsureSurface()
{
    QWidget* w = FForm->Widget();
    // The surface is reallocated only when the size changes. A new surface has undefined contents,
    // so a frame repaint is marked pending.
    if (FSurface.size() == w->size())
        return;
    FSurface = QImage(w->size(), QImage::Format_ARGB32_Premultiplied);
    FSurfaceCanvas.SetTarget(&FSurface);
    FPaintPending = true;
}

TCanvas& TFormFrame::WindowCanvas()
{
    if (FForm->Widget())
        EnsureSurface();
    return FSurfaceCanvas;
}

int TFormFrame::HitTest(int X, int Y)
{
    // Anything the hook does not claim counts as client area.
    int code = HTCLIENT;
    if (!FHook || !FHook->NCHitTest(X, Y, code))
        code = HTCLIENT;
    return code;
}

TMinMaxInfo TFormFrame::MinMaxInfo()
{
    TMinMaxInfo info;
    // Defaults come from system metrics, and the hook may then adjust them.
    info.ptMaxSize = Point(GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED));
    info.ptMaxPosition = Point(0, 0);
    info.ptMinTrackSize = Point(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    info.ptMaxTrackSize = Point(GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK));
    if (FHook)
        FHook->GetMinMaxInfo(info);
    return info;
}

void TFormFrame::SysCommand(unsigned Command)
{
    QWidget* w = FForm->Widget();
    if (!w)
        return;
    // The low four bits of the command are ignored.
    switch (Command & 0xFFF0) {
    case SC_MINIMIZE:
        w->setWindowState((w->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case SC_MAXIMIZE: {
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        // A window that is already zoomed is only restored from minimised.
        if (FZoomed)
            break;
        // The maximised place is the hook's answer, measured from the work area's corner.
        const TMinMaxInfo info = MinMaxInfo();
        const TRect work = GetWorkArea();
        // Maximising is done with SetBounds rather than Qt's window state, so the current geometry
        // is saved for SC_RESTORE.
        FRestore = w->geometry();
        FZoomed = true;
        FForm->SetBounds(work.Left + info.ptMaxPosition.X, work.Top + info.ptMaxPosition.Y, info.ptMaxSize.X,
            info.ptMaxSize.Y);
        PaintFrame();
        break;
    }
    case SC_RESTORE:
        // Leaving the minimised state comes first; a window that was zoomed stays zoomed.
        if (w->isMinimized()) {
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            break;
        }
        if (!FZoomed)
            break;
        FZoomed = false;
        FForm->SetBounds(FRestore.x(), FRestore.y(), FRestore.width(), FRestore.height());
        PaintFrame();
        break;
    case SC_CLOSE:
        FForm->Close();
        break;
    case SC_KEYMENU: {
        // Opens the menu at the client area's top-left corner, in global coordinates.
        const QPoint p = w->mapToGlobal(QPoint(FMargins.Left, FMargins.Top));
        PopupSystemMenu(p.x(), p.y());
        break;
    }
    default:
        break;
    }
}

QMenu* TFormFrame::SystemMenu() const
{
    return FMenu && FMenu->isVisible() ? FMenu.data() : nullptr;
}

void TFormFrame::PopupSystemMenu(int X, int Y)
{
    QWidget* w = FForm->Widget();
    if (!w)
        return;
    // Each popup replaces any earlier menu, so at most one exists at a time.
    delete FMenu.data();
    auto* menu = new QMenu(w);
    FMenu = menu;
    const TBorderIcons icons = FForm->BorderIcons();
    const bool minimized = w->isMinimized();
    const bool sizeable = FForm->BorderStyle() == bsSizeable || FForm->BorderStyle() == bsSizeToolWin;
    auto add = [&](const QString& Text, unsigned Command, bool Enabled) {
        QAction* a = menu->addAction(Text);
        a->setEnabled(Enabled);
        QObject::connect(a, &QAction::triggered, this, [this, Command] { SysCommand(Command); });
    };
    // Restore is enabled only when zoomed or minimised. Maximize also needs a sizeable border
    // style.
    add(QStringLiteral("&Restore"), SC_RESTORE, FZoomed || minimized);
    add(QStringLiteral("Mi&nimize"), SC_MINIMIZE, icons.Contains(biMinimize) && !minimized);
    add(QStringLiteral("Ma&ximize"), SC_MAXIMIZE, icons.Contains(biMaximize) && sizeable && !FZoomed);
    menu->addSeparator();
    add(QStringLiteral("&Close\tAlt+F4"), SC_CLOSE, true);
    menu->popup(QPoint(X, Y));
}

bool TFormFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    QWidget* w = FForm->Widget();
    if (!FHook || !w)
        return false;
    if (Watched == FClient) {
        // For the client widget, only Paint is handled: the hook's EraseBkgnd draws into a bitmap
        // that replaces the widget's painting. If the hook declines, normal painting runs.
        if (Event->type() != QEvent::Paint)
            return false;
        TBitmap bmp(FClient->width(), FClient->height());
        if (!FHook->EraseBkgnd(bmp.Canvas()))
            return false;
        QPainter p(FClient);
        p.drawImage(0, 0, bmp.Image());
        return true;
    }
    if (Watched != w)
        return false;
    switch (Event->type()) {
    case QEvent::Paint: {
        // The form's own painting first, then the frame over the margins.
        static_cast<QObject*>(w)->event(Event);
        // With no margins there is no frame to draw.
        if (FMargins == TRect())
            return true;
        EnsureSurface();
        // NCPaint runs again only when something marked the frame pending; otherwise the cached
        // surface is drawn as it is.
        if (FPaintPending) {
            FPaintPending = false;
            FInNCPaint = true;
            FSurface.fill(ColorToQColor(FForm->Color()));
            FSurfaceCanvas.ResetClip();
            FHook->NCPaint(FSurfaceCanvas);
            FInNCPaint = false;
        }
        QPainter p(w);
        // The clip leaves out the client area, so the frame never paints over child controls.
        QRegion frame(w->rect());
        frame -= FClient->geometry();
        p.setClipRegion(frame);
        p.drawImage(0, 0, FSurface);
        return true;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        const bool active = Event->type() == QEvent::WindowActivate;
        // The hook hears both activation calls. The event still goes on to the form.
        FHook->Activate(active);
        FHook->NCActivate(active);
        return false;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(Event);
        // Only frameless windows catch Alt+Space here.
        if (FFrameless && ke->key() == Qt::Key_Space && (ke->modifiers() & Qt::AltModifier)) {
            SysCommand(SC_KEYMENU);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return MouseEvent(Event);
    default:
        return false;
    }
}

bool TFormFrame::MouseEvent(QEvent* Event)
{
    QWidget* w = FForm->Widget();
    auto* me = static_cast<QMouseEvent*>(Event);
    const QPoint global = me->globalPosition().toPoint();
    switch (Event->type()) {
    case QEvent::MouseMove: {
        // During a drag every move goes to Drag, even when the pointer leaves the frame.
        if (FDragCode == HTCAPTION || IsSizeCode(FDragCode)) {
            Drag(global);
            return true;
        }
        // Every move asks the zone, as the window system does; the hook follows the mouse there.
        const int code = HitTest(global.x(), global.y());
        w->setCursor(CursorFor(code));
        // Consumes moves over the frame, and over the client area while a frame press is held, so
        // client controls do not see them.
        return code != HTCLIENT || FNCPressed;
    }
    case QEvent::MouseButtonPress: {
        const int code = HitTest(global.x(), global.y());
        if (code == HTCLIENT)
            return false;
        if (me->button() == Qt::RightButton) {
            // A right-click on the caption or system-menu zone opens the menu; on other frame
            // zones it is swallowed.
            if (code == HTCAPTION || code == HTSYSMENU)
                PopupSystemMenu(global.x(), global.y());
            return true;
        }
        if (me->button() != Qt::LeftButton)
            return true;
        FNCPressed = true;
        TPoint pos = Point(global.x(), global.y());
        // The hook may claim the press itself, and then no drag starts.
        if (FHook->NCLButtonDown(code, pos))
            return true;
        if (code == HTSYSMENU) {
            FNCPressed = false;
            PopupSystemMenu(pos.X, pos.Y);
        } else if ((code == HTCAPTION || IsSizeCode(code)) && !FZoomed) {
            if (IsSizeCode(code) && FForm->BorderStyle() != bsSizeable
                && FForm->BorderStyle() != bsSizeToolWin)
                return true;
            FDragCode = code;
            FDragStart = global;
            FDragRect = w->geometry();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (me->button() != Qt::LeftButton)
            return FNCPressed;
        // The end of a drag is consumed and is not reported as NCLButtonUp.
        if (FDragCode != HTNOWHERE) {
            FDragCode = HTNOWHERE;
            FNCPressed = false;
            return true;
        }
        const bool wasPressed = FNCPressed;
        FNCPressed = false;
        const int code = HitTest(global.x(), global.y());
        if (code == HTCLIENT)
            return wasPressed;
        // Only a press in the non-client area makes a release there a click: a press in the client
        // area that ends over a title button clicks nothing.
        if (wasPressed)
            FHook->NCLButtonUp(code, Point(global.x(), global.y()));
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        const int code = HitTest(global.x(), global.y());
        if (code == HTCLIENT)
            return false;
        if (me->button() != Qt::LeftButton)
            return true;
        // A double-click on the caption toggles zoom when maximising is allowed. A double-click on
        // the system-menu zone closes the form.
        if (code == HTCAPTION && FForm->BorderIcons().Contains(biMaximize)
            && (FForm->BorderStyle() == bsSizeable || FForm->BorderStyle() == bsSizeToolWin))
            SysCommand(FZoomed ? SC_RESTORE : SC_MAXIMIZE);
        else if (code == HTSYSMENU)
            SysCommand(SC_CLOSE);
        return true;
    }
    default:
        return false;
    }
}

void TFormFrame::Drag(const QPoint& Global)
{
    // The offset is measured from the press, and the bounds are worked out from the rectangle
    // saved at the press, so clamping does not drift over many moves.
    const int dx = Global.x() - FDragStart.x();
    const int dy = Global.y() - FDragStart.y();
    int left = FDragRect.left();
    int top = FDragRect.top();
    int right = FDragRect.left() + FDragRect.width();
    int bottom = FDragRect.top() + FDragRect.height();
    if (FDragCode == HTCAPTION) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    } else {
        // The edges the zone names follow the mouse within the tracking limits; the others stay.
        const TMinMaxInfo info = MinMaxInfo();
        auto clampSize = [](int Size, int Min, int Max) { return std::max(Min, std::min(Max, Size)); };
        if (FDragCode == HTLEFT || FDragCode == HTTOPLEFT || FDragCode == HTBOTTOMLEFT)
            left = right - clampSize(right - (left + dx), info.ptMinTrackSize.X, info.ptMaxTrackSize.X);
        if (FDragCode == HTRIGHT || FDragCode == HTTOPRIGHT || FDragCode == HTBOTTOMRIGHT)
            right = left + clampSize(right + dx - left, info.ptMinTrackSize.X, info.ptMaxTrackSize.X);
        if (FDragCode == HTTOP || FDragCode == HTTOPLEFT || FDragCode == HTTOPRIGHT)
            top = bottom - clampSize(bottom - (top + dy), info.ptMinTrackSize.Y, info.ptMaxTrackSize.Y);
        if (FDragCode == HTBOTTOM || FDragCode == HTBOTTOMLEFT || FDragCode == HTBOTTOMRIGHT)
            bottom = top + clampSize(bottom + dy - top, info.ptMinTrackSize.Y, info.ptMaxTrackSize.Y);
    }
    // The form's SetBounds lets the hook see the new place first.
    FForm->SetBounds(left, top, right - left, bottom - top);
}
