#pragma once

// Owner-drawn check box: a 14 by 14 box with a gradient face, a thick tick, a caption with an
// optional shadow and an underlined accelerator.

#include "platform/vcl/Controls.h"

#include <QString>

enum TCheckBoxAlignment { cbaLeft, cbaRight };

class TxpCheckBox : public TCustomControl {
    QZ_CLASS(TxpCheckBox, TCustomControl)
public:
    explicit TxpCheckBox(TComponent* AOwner);
    ~TxpCheckBox() override;

    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& Value);
    // The own enabled flag: the window stays enabled and ignores input while it is off.
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool Value) override;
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

    bool Hot() const { return FActive; }
    bool Pressed() const { return FDowned; }
    bool HasFocus() const { return FFocused; }

    bool CMDialogChar(QChar Ch) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    QString GetText() const override { return FCaption; }
    void SetTextValue(const QString& Value) override { FCaption = Value; }
    void TextChanged() override { Repaint(); }

    bool HandlesMessages() const override { return true; }
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    void WMLButtonDown(TShiftState Shift, int X, int Y) override;
    void WMLButtonUp(TShiftState Shift, int X, int Y) override;
    void WMLButtonDblClk(TShiftState Shift, int X, int Y) override;
    void WMSetFocus() override;
    void WMKillFocus() override;
    void WMKeyDown(Word& Key, TShiftState Shift) override;
    void WMKeyUp(Word& Key, TShiftState Shift) override;
    void CMEnter() override;
    void CMExit() override;
    void Paint() override;

private:
    void Toggle();

    QString FCaption;
    bool FActive = false;
    bool FChecked = false;
    bool FEnabled = true;
    bool FDowned = false;
    TFont FFont;
    bool FFocused = false;
    TCheckBoxAlignment FAlignment = cbaRight;
    TColor FColor = clBtnFace;
    bool FShadowText = true;
    TColor FCheckColor = 0x00A000;
    bool FUnderLineOnActive = false;
    bool FTransparent = false;
};
