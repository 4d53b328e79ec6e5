/*
 * Works only on this program's own Qt windows. Each public function first checks that a
 * QGuiApplication exists and that the caller is on its thread, and returns an empty result
 * otherwise. ApplicationWindow prefers the focused window, then falls back to the first visible
 * normal window or dialog. KeyEater is a temporary application-wide event filter that swallows and
 * counts key events while pending events are flushed.
 */
#include "platform/os/Desktop.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

bool OnMainThread()
{
    // qobject_cast yields null for a plain QCoreApplication, so a console program counts as having
    // no GUI thread.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QWindow* ApplicationWindow()
{
    if (!OnMainThread())
        return nullptr;
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && (window->type() == Qt::Window || window->type() == Qt::Dialog))
            return window;
    return nullptr;
}

class KeyEater final : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        (void)watched;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            ++Count;
            return true;
        // ShortcutOverride is swallowed too, so a discarded key press cannot fire a shortcut; it
        // is not counted.
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

bool OsRaiseApplicationWindow()
{
    QWindow* window = ApplicationWindow();
    if (!window)
        return false;
    window->raise();
    window->requestActivate();
    return true;
}

QString OsActiveWindowTitle()
{
    if (!OnMainThread())
        return QString();
    QWindow* focus = QGuiApplication::focusWindow();
    return focus ? focus->title() : QString();
}

bool OsQuitIfWindowTitled(const QString& Title)
{
    if (!OnMainThread())
        return false;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->title() == Title)
            return QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    return false;
}

int OsClearKeyEvents()
{
    if (!OnMainThread())
        return 0;
    KeyEater eater;
    QCoreApplication::instance()->installEventFilter(&eater);
    // Posted key events are delivered first so that the filter sees them. processEvents then runs
    // all other pending events, which the filter lets through.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::KeyPress);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::KeyRelease);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&eater);
    return eater.Count;
}

QImage OsGrabScreen(bool ActiveWindow)
{
    if (!OnMainThread())
        return QImage();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    QWindow* active = ActiveWindow ? QGuiApplication::focusWindow() : nullptr;
    if (active) {
        const QRect frame = active->frameGeometry();
        return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    }
    const QSize size = screen->size();
    return screen->grabWindow(0, 0, 0, size.width(), size.height()).toImage();
}
