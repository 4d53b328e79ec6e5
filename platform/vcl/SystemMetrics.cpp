#include "platform/vcl/SystemMetrics.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace {

// Without a screen (no application yet) the metrics answer a common desktop's.
QRect Available()
{
    QScreen* s = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect Virtual()
{
    QScreen* s = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->virtualGeometry() : QRect(0, 0, 1024, 768);
}

// The frame of a sizeable window on each side, as the largest tracking size adds it.
constexpr int FrameSize = 6;

} // namespace

int GetSystemMetrics(int Index)
{
    switch (Index) {
    case SM_CXSCREEN:
        return Virtual().width();
    case SM_CYSCREEN:
        return Virtual().height();
    case SM_CYCAPTION:
        return 22;
    case SM_CXMINTRACK:
        return 136;
    case SM_CYMINTRACK:
        return 39;
    case SM_CXMAXTRACK:
        return Virtual().width() + 2 * FrameSize;
    case SM_CYMAXTRACK:
        return Virtual().height() + 2 * FrameSize;
    case SM_CXMAXIMIZED:
        return Available().width();
    case SM_CYMAXIMIZED:
        return Available().height();
    default:
        return 0;
    }
}

TRect GetWorkArea()
{
    const QRect r = Available();
    return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}
