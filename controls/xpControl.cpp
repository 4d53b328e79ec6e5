#include "controls/xpControl.h"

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
