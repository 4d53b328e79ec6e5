#include "controls/xpControl.h"

#include <QMouseEvent>
#include <QWidget>

TxpControlBehaviour::TxpControlBehaviour(TComponent* AOwner, const QString& DefaultCaption)
    : TCustomControl(AOwner)
    , FCaption(DefaultCaption)
{
}

TxpControlBehaviour::~TxpControlBehaviour() = default;

void TxpControlBehaviour::SetFont(const TFont& Value)
{
    FFont.Assign(Value);
    Repaint();
}

void TxpControlBehaviour::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Invalidate();
}

void TxpControlBehaviour::WMKillFocus()
{
    if (FFocused) {
        FFocused = false;
        Invalidate();
    }
}

bool TxpControlBehaviour::WidgetEvent(QObject* Watched, QEvent* Event)
{
    // The toolkit keeps the leave from the widget that holds the mouse until the button is
    // released; these controls do not capture the mouse, so during a drag the pointer's position
    // says when it leaves and comes back.
    if (Watched == Widget() && !MouseCapture()) {
        switch (Event->type()) {
        case QEvent::MouseMove: {
            const auto* me = static_cast<const QMouseEvent*>(Event);
            if (me->buttons() == Qt::NoButton)
                break;
            const bool inside = Widget()->rect().contains(me->position().toPoint());
            if (inside == FDragOutside) {
                FDragOutside = !inside;
                SafeInvoke([this, inside] { inside ? CMMouseEnter() : CMMouseLeave(); });
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<const QMouseEvent*>(Event)->buttons() == Qt::NoButton)
                FDragOutside = false;
            break;
        case QEvent::Enter:
        case QEvent::Leave:
            FDragOutside = false;
            break;
        default:
            break;
        }
    }
    return TCustomControl::WidgetEvent(Watched, Event);
}
