#pragma once

// Owner-drawn check box: a 14 by 14 box with a gradient face, a thick tick, a caption with an
// optional shadow and an underlined accelerator.

#include "controls/xpControl.h"

#include <QString>

enum TCheckBoxAlignment { cbaLeft, cbaRight };

class TxpCheckBox : public TxpControlBehaviour {
    QZ_CLASS(TxpCheckBox, TCustomControl)
public:
    explicit TxpCheckBox(TComponent* AOwner);
    ~TxpCheckBox() override;

    bool ShadowText() const { return FShadowText; }
    void SetShadowText(bool Value);
    // Used while ParentColor is off; setting it turns ParentColor off.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor CheckColor() const { return FCheckColor; }
    void SetCheckColor(TColor Value);
    // Raises no event.
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool UnderLineOnActive() const { return FUnderLineOnActive; }
    void SetUnderLineOnActive(bool Value) { FUnderLineOnActive = Value; }
    TCheckBoxAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TCheckBoxAlignment Value);

    bool CMDialogChar(QChar Ch) override;

protected:
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    void WMLButtonDown(TShiftState Shift, int X, int Y) override;
    void WMLButtonUp(TShiftState Shift, int X, int Y) override;
    void WMLButtonDblClk(TShiftState Shift, int X, int Y) override;
    void WMSetFocus() override;
    void WMKeyDown(Word& Key, TShiftState Shift) override;
    void WMKeyUp(Word& Key, TShiftState Shift) override;
    void CMEnter() override;
    void CMExit() override;
    void Paint() override;

private:
    void Toggle();

    bool FChecked = false;
    TCheckBoxAlignment FAlignment = cbaRight;
    TColor FColor = clBtnFace;
    bool FShadowText = true;
    TColor FCheckColor = 0x00A000;
    bool FUnderLineOnActive = false;
    bool FTransparent = false;
};
