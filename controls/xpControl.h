#pragma once

// What the owner-drawn XP controls share: an own font, an own enabled flag, the caption, and the
// hot, pressed and focused states their pictures show.

#include "platform/vcl/Controls.h"

#include <QString>

// It declares no class name of its own: every XP control answers its own parent class.
class TxpControlBehaviour : public TCustomControl {
public:
    ~TxpControlBehaviour() override;

    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    // Copies the attributes; the own font object stays.
    void SetFont(const TFont& Value);
    // The own enabled flag: the window stays enabled and ignores input while it is off.
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool Value) override;

    // The states the picture shows.
    bool Hot() const { return FActive; }
    bool Pressed() const { return FDowned; }
    bool HasFocus() const { return FFocused; }

    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    TxpControlBehaviour(TComponent* AOwner, const QString& DefaultCaption);
    QString GetText() const override { return FCaption; }
    void SetTextValue(const QString& Value) override { FCaption = Value; }
    void TextChanged() override { Repaint(); }

    bool HandlesMessages() const override { return true; }
    void WMKillFocus() override;
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;

    QString FCaption;
    bool FActive = false;
    bool FDowned = false;
    bool FEnabled = true;
    TFont FFont;
    bool FFocused = false;
    // The pointer left the control while a mouse button was held.
    bool FDragOutside = false;
};
