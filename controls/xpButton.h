#pragma once

// Owner-drawn push button with a rounded blue frame and a gradient face, and the push-button
// duties of a dialog (Default, Cancel, ModalResult).

#include "controls/xpControl.h"
#include "platform/vcl/Forms.h"

#include <QString>

// The behaviour TxpButton and TxpBitBtn share. It declares no class name of its own: both
// buttons answer TCustomControl as their parent class.
class TxpButtonBehaviour : public TxpControlBehaviour {
public:
    ~TxpButtonBehaviour() override;

    bool Gradient() const { return FGradient; }
    void SetGradient(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    bool Default() const { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }

    // OnClick when enabled, then the owning form's ModalResult.
    void Click() override;
    bool CMDialogKey(Word Key, TShiftState Shift) override;
    bool CMDialogChar(QChar Ch) override;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

protected:
    TxpButtonBehaviour(TComponent* AOwner, const QString& DefaultCaption);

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
    // The picture's size (0 by 0 without one) and its drawing; TxpBitBtn has one.
    virtual TSize PictureSize() const { return {}; }
    virtual void DrawPicture(TCanvas&, int, int, bool) { }
    virtual bool HasPictureSlot() const { return false; }

    TModalResult FModalResult = mrNone;
    bool FCancel = false;
    bool FDefault = false;
    bool FGradient = true;
};

class TxpButton : public TxpButtonBehaviour {
    QZ_CLASS(TxpButton, TCustomControl)
public:
    explicit TxpButton(TComponent* AOwner);
};
