/*
 * Implements an owner-drawn check box. Mouse, Space key and accelerator handlers flip FChecked
 * through Toggle, which repaints and fires OnClick. Hover, press and focus flags pick how Paint
 * fills the 14 by 14 box. Paint fills the background with the parent's colour or FColor, then
 * draws the box on the side Alignment picks, the tick, the caption with optional shadow and
 * accelerator underline, and a focus rectangle.
 */
#include "controls/xpCheckBox.h"

#include "controls/XPGraphUtil.h"

#include <QWidget>

TxpCheckBox::TxpCheckBox(TComponent* AOwner)
    : TxpControlBehaviour(AOwner, QStringLiteral("XP Checkbox"))
{
    FFont.OnChange = [this] { Invalidate(); };
    SetParentColor(true);
    SetTabStop(true);
    if (Widget())
        Widget()->setFocusPolicy(Qt::StrongFocus);
    SetBounds(Left(), Top(), 97, 17);
}

TxpCheckBox::~TxpCheckBox() = default;

void TxpCheckBox::SetShadowText(bool Value)
{
    if (Value == FShadowText)
        return;
    FShadowText = Value;
    Invalidate();
}

void TxpCheckBox::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    // An explicit colour stops the box from following its parent's colour.
    SetParentColor(false);
    Invalidate();
}

void TxpCheckBox::SetCheckColor(TColor Value)
{
    if (Value == FCheckColor)
        return;
    FCheckColor = Value;
    Invalidate();
}

void TxpCheckBox::SetChecked(bool Value)
{
    if (Value == FChecked)
        return;
    FChecked = Value;
    // Unlike Toggle, setting Checked fires no OnClick.
    Repaint();
}

void TxpCheckBox::SetAlignment(TCheckBoxAlignment Value)
{
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    Repaint();
}

void TxpCheckBox::Toggle()
{
    FChecked = !FChecked;
    Invalidate();
    if (OnClick)
        OnClick(this);
}

bool TxpCheckBox::CMDialogChar(QChar Ch)
{
    if (!FEnabled || !IsAccel(Ch, FCaption))
        return false;
    if (!FFocused)
        SetFocus();
    Toggle();
    // Reports the character as handled only when the box is enabled and the character is its
    // accelerator.
    return true;
}

void TxpCheckBox::CMMouseEnter()
{
    if (!FActive && FEnabled) {
        FActive = true;
        Invalidate();
    }
}

void TxpCheckBox::CMMouseLeave()
{
    // Clears hover even on a disabled box, so it is not left highlighted.
    if (FActive) {
        FActive = false;
        Invalidate();
    }
}

void TxpCheckBox::WMLButtonDown(TShiftState, int, int)
{
    if (!FDowned && FEnabled) {
        FDowned = true;
        if (!Focused())
            SetFocus();
        Invalidate();
    }
}

void TxpCheckBox::WMLButtonUp(TShiftState, int, int)
{
    if (FDowned && FEnabled) {
        FDowned = false;
        Invalidate();
        Toggle();
    }
}

void TxpCheckBox::WMLButtonDblClk(TShiftState, int, int)
{
    if (FEnabled)
        Toggle();
}

void TxpCheckBox::WMSetFocus()
{
    if (!FFocused && FEnabled) {
        FFocused = true;
        Invalidate();
    }
}

void TxpCheckBox::WMKeyDown(Word& Key, TShiftState Shift)
{
    if (!FDowned && FEnabled && Key == VK_SPACE) {
        FDowned = true;
        Invalidate();
    }
    TCustomControl::WMKeyDown(Key, Shift);
}

void TxpCheckBox::WMKeyUp(Word&, TShiftState)
{
    // Releasing any key ends a press that Space or the mouse started.
    if (FDowned) {
        FDowned = false;
        Repaint();
        // A box disabled while the key was held does not toggle.
        if (FEnabled)
            Toggle();
    }
}

void TxpCheckBox::CMEnter()
{
    if (OnEnter && FEnabled)
        OnEnter(this);
}

void TxpCheckBox::CMExit()
{
    if (OnExit && FEnabled)
        OnExit(this);
}

void TxpCheckBox::Paint()
{
    TCanvas& c = Canvas();
    const int w = Width();
    const int h = Height();
    c.FillRectColor(Rect(0, 0, w, h), clWhite);

    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(ParentColor() && Parent() ? Parent()->Color() : FColor);
    // Kept so the centre of the box can be refilled with the background on hover.
    const TBrush background = c.Brush();
    c.Pen().SetStyle(psClear);
    c.FillRect(Rect(0, 0, w, h));

    const int mid = ClientHeight() / 2;
    // cbaRight puts the box at the left edge with the caption to its right, and cbaLeft does the
    // reverse; either way the box is 14 pixels square and centred on half the client height.
    const TRect box
        = FAlignment == cbaRight ? Rect(1, mid - 7, 15, mid + 7) : Rect(w - 15, mid - 7, w - 1, mid + 7);
    if (FEnabled) {
        if (FDowned) {
            GradientFill(c, box, 0xA7B0B0, 0xDFEFF1, fdTopToBottom, 10);
        } else if (FActive) {
            GradientFill(c, box, 0xCFF0FF, 0x30B3F8, fdTopToBottom, 10);
            // Refilling the centre with the background leaves only a gradient ring about 2 pixels
            // wide inside the frame.
            c.SetBrush(background);
            c.Pen().SetStyle(psClear);
            c.Rectangle(box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2);
        } else {
            GradientFill(c, box, 0xD7DCDC, 0xFFFFFF, fdTopToBottom, 10);
        }
    }
    c.Pen().SetWidth(1);
    c.Pen().SetStyle(psSolid);
    if (FEnabled) {
        c.Pen().SetColor(0x80511C);
        c.Brush().SetStyle(bsClear);
    } else {
        c.Pen().SetColor(0x808080);
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(clWhite);
    }
    c.Rectangle(box);

    if (FChecked) {
        c.Pen().SetWidth(3);
        c.Pen().SetColor(FEnabled ? FCheckColor : 0xC0C0C0);
        // The tick is a 3-pixel-wide line through three points; with the box at x 1 to 15 it runs
        // from x 4 down to x 6 and up to x 10.
        c.MoveTo(box.Left + 3, box.Top + 6);
        c.LineTo(box.Left + 5, box.Bottom - 5);
        c.LineTo(box.Right - 5, box.Top + 4);
    }

    c.SetFont(FFont);
    if (FActive && FUnderLineOnActive)
        c.Font().SetStyle(c.Font().Style() + TFontStyles { fsUnderline });
    if (!FEnabled)
        c.Font().SetColor(0x808080);
    c.Brush().SetStyle(bsClear);
    QString text = FCaption;
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        text.remove(amp, 1);
    const int tw = c.TextWidth(text);
    const int th = c.TextHeight(text);
    const int x0 = FAlignment == cbaRight ? 20 : 2;
    const TRect textRect = FAlignment == cbaRight ? Rect(20, 2, w - 2, h) : Rect(2, 2, w - 20, h);
    // Saved so the grey shadow can be drawn first and the caption then restored to its own colour;
    // a disabled caption is grey either way.
    const TColor textColour = c.Font().Color();
    if (FShadowText) {
        c.Font().SetColor(0xC0C0C0);
        c.TextRect(textRect, x0 + 1, (h - th) / 2 + 1, text);
    }
    c.Font().SetColor(FEnabled ? textColour : 0x808080);
    c.TextRect(textRect, x0, (h - th) / 2, text);

    if (amp >= 0) {
        const int y = (h - th) / 2 + th;
        c.Pen().SetColor(c.Font().Color());
        c.Pen().SetWidth(1);
        c.MoveTo(x0 + c.TextWidth(text.left(amp)), y);
        c.LineTo(x0 + c.TextWidth(text.left(amp + 1)), y);
    }

    if (FEnabled && FFocused) {
        c.Brush().SetStyle(bsSolid);
        // The focus rectangle surrounds the caption on the side away from the box: from 17 to tw +
        // 25 when the box is at the left, and from 1 to tw + 8 otherwise.
        c.DrawFocusRect(FAlignment == cbaRight ? Rect(17, 1, tw + 25, h - 1) : Rect(1, 1, tw + 8, h - 1));
    }
}
