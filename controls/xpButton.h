#pragma once

// Owner-drawn push button with a rounded blue frame and a gradient face, and the push-button
// duties of a dialog (Default, Cancel, ModalResult).

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

#include <QString>

// The behaviour TxpButton and TxpBitBtn share. It declares no class name of its own: both
// buttons answer TCustomControl as their parent class.
class TxpButtonBehaviour : public TCustomControl {
public:
    ~TxpButtonBehaviour() override;

    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    // Copies the attributes; the own font object stays.
    void SetFont(const TFont& Value);
    // The own enabled flag: the window stays enabled and ignores input while it is off.
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool Value) override;
    bool Gradient() const { return FGradient; }
    void SetGradient(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    bool Default() const { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }

    // The states the picture shows.
    bool Hot() const { return FActive; }
    bool Pressed() const { return FDowned; }
    bool HasFocus() const { return FFocused; }

    // OnClick when enabled, then the owning form's ModalResult.
    void Click() override;
    bool CMDialogKey(Word Key, TShiftState Shift) override;
    bool CMDialogChar(QChar Ch) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

protected:
    TxpButtonBehaviour(TComponent* AOwner, const QString& DefaultCaption);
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
    // The picture's size (0 by 0 without one) and its drawing; TxpBitBtn has one.
    virtual TSize PictureSize() const { return {}; }
    virtual void DrawPicture(TCanvas&, int, int, bool) { }
    virtual bool HasPictureSlot() const { return false; }

    QString FCaption;
    bool FActive = false;
    bool FDowned = false;
    bool FEnabled = true;
    TFont FFont;
    bool FFocused = false;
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
