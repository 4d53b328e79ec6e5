/*
 * Implements the button behaviour shared by TxpButton and TxpBitBtn. Mouse and key handlers keep
 * hover (FActive), press (FDowned) and focus (FFocused) flags, repaint when these change, and call
 * Click when a press is released. Click fires OnClick and hands ModalResult to an owning form.
 * Paint redraws the whole face from the flags: a gradient or flat frame, a hover ring, the picture
 * through the virtual picture hooks, the shadowed caption, the focus rectangle and the accelerator
 * underline.
 */
#include "controls/xpButton.h"

#include "controls/XPGraphUtil.h"

#include <QWidget>

namespace {

void Line(TCanvas& C, TColor Colour, int X1, int Y1, int X2, int Y2)
{
    C.Pen().SetColor(Colour);
    C.MoveTo(X1, Y1);
    C.LineTo(X2, Y2);
}

} // namespace

TxpButtonBehaviour::TxpButtonBehaviour(TComponent* AOwner, const QString& DefaultCaption)
    : TxpControlBehaviour(AOwner, DefaultCaption)
{
    // Bold caption font; any later font change invalidates the button, which is left out of the
    // Tab order and sized 75 by 25 at its current position.
    FFont.SetStyle({ fsBold });
    FFont.SetColor(0x800000);
    FFont.OnChange = [this] { Invalidate(); };
    SetTabStop(false);
    SetBounds(Left(), Top(), 75, 25);
}

TxpButtonBehaviour::~TxpButtonBehaviour() = default;

void TxpButtonBehaviour::SetGradient(bool Value)
{
    if (Value == FGradient)
        return;
    FGradient = Value;
    Repaint();
}

void TxpButtonBehaviour::Click()
{
    if (FEnabled && OnClick)
        OnClick(this);
    // Only an owner that is a form receives the result, and only from an enabled button whose
    // ModalResult is not mrNone.
    if (FEnabled && FModalResult != mrNone)
        if (auto* form = dynamic_cast<TCustomForm*>(Owner()))
            form->SetModalResult(FModalResult);
}

bool TxpButtonBehaviour::CMDialogKey(Word Key, TShiftState)
{
    // A focused button clicks on the release of its own Return; the offer would click it twice.
    if (Key == VK_RETURN && FFocused && FDowned)
        return false;
    // Escape acts only on a Cancel button and Return only on a Default one; every path returns
    // false.
    if (FEnabled && ((FCancel && Key == VK_ESCAPE) || (FDefault && Key == VK_RETURN)))
        Click();
    return false;
}

bool TxpButtonBehaviour::CMDialogChar(QChar Ch)
{
    // Clicks even when disabled, because Click itself ignores a disabled button.
    if (IsAccel(Ch, FCaption))
        Click();
    return false;
}

void TxpButtonBehaviour::CMMouseEnter()
{
    if (!FActive && FEnabled) {
        FActive = true;
        Repaint();
    }
}

void TxpButtonBehaviour::CMMouseLeave()
{
    if (FActive && FEnabled) {
        FActive = false;
        Repaint();
    }
}

void TxpButtonBehaviour::WMLButtonDown(TShiftState, int, int)
{
    if (!FDowned && FEnabled) {
        FDowned = true;
        if (!Focused())
            SetFocus();
    }
    // Repaints even when nothing changed, for example on a disabled button.
    Repaint();
}

void TxpButtonBehaviour::WMLButtonUp(TShiftState, int, int)
{
    if (FDowned && FEnabled) {
        FDowned = false;
        Repaint();
        // Repainting before Click shows the raised face before OnClick runs; a release without an
        // earlier press on this button does nothing.
        Click();
    }
}

void TxpButtonBehaviour::WMLButtonDblClk(TShiftState, int, int)
{
    // Click checks FEnabled, so a disabled button ignores the double click too.
    Click();
}

void TxpButtonBehaviour::WMSetFocus()
{
    if (!FFocused) {
        FFocused = true;
        Invalidate();
    }
}

void TxpButtonBehaviour::WMKeyDown(Word& Key, TShiftState Shift)
{
    // On key repeat FDowned is already set, so holding the key does not invalidate again.
    if (!FDowned && (Key == VK_RETURN || Key == VK_SPACE)) {
        FDowned = true;
        Invalidate();
    }
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    TCustomControl::WMKeyDown(Key, Shift);
}

void TxpButtonBehaviour::WMKeyUp(Word& Key, TShiftState Shift)
{
    // Releasing any key, not only Return or Space, ends a press and clicks.
    if (FDowned) {
        FDowned = false;
        Invalidate();
        Click();
    }
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
    TCustomControl::WMKeyUp(Key, Shift);
}

void TxpButtonBehaviour::CMEnter()
{
    TCustomControl::CMEnter();
    if (OnEnter)
        OnEnter(this);
}

void TxpButtonBehaviour::CMExit()
{
    TCustomControl::CMExit();
    if (OnExit)
        OnExit(this);
}

void TxpButtonBehaviour::Paint()
{
    TCanvas& c = Canvas();
    const int w = Width();
    const int h = Height();
    // A fresh bitmap of the client size.
    c.FillRectColor(Rect(0, 0, w, h), clWhite);
    c.SetFont(FFont);
    QString text = FCaption;
    // Only the first ampersand is removed, and the character after it is underlined below, so
    // "A&&B" shows "A&B" with its ampersand underlined.
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        text.remove(amp, 1);
    const int tw = c.TextWidth(text);
    const int th = c.TextHeight(text);
    // A pressed button moves the picture and caption one pixel right and down.
    const int p = FDowned ? 1 : 0;
    const bool bit = HasPictureSlot();
    const TSize pic = PictureSize();
    const int iw = pic.cx;
    const int ih = pic.cy;
    // Picture and caption are centred as one group: width 75, caption 40 and picture 16 put the
    // picture at 6 and the caption at (75 − 40 − 16) / 2 + 16 + 3 = 28.
    const int picX = (w - tw - iw - 6) / 2 + p;
    const int picY = (h - ih) / 2 + p;
    const TRect textRect = Rect(4, 4, w - 4, h - 4);
    int x = bit ? (w - tw - iw) / 2 + iw + 3 + p : (w - tw) / 2 + p;
    int y = (h - th) / 2 + p;

    if (FEnabled) {
        c.Pen().SetWidth(1);
        c.Pen().SetStyle(psSolid);
        c.Brush().SetStyle(bsSolid);
        if (FGradient) {
            c.Brush().SetColor(0xD3D3D6);
            c.Pen().SetColor(0xD3D3D6);
            c.RoundRect(0, 0, w, h, 3, 3);
            c.Brush().SetStyle(bsClear);
            c.Pen().SetColor(0x743C00);
            c.RoundRect(1, 1, w - 1, h - 1, 5, 5);
            // Pressed under the mouse, the gradient is drawn the other way up.
            if (FDowned && FActive)
                GradientFill(c, textRect, 0xFDFDFD, 0xDFCCCD, fdBottomToTop,
                    static_cast<std::uint8_t>(ClientHeight() / 2));
            else
                GradientFill(c, textRect, 0xFDFDFD, 0xDFCCCD, fdTopToBottom,
                    static_cast<std::uint8_t>(ClientHeight() / 3));
            Line(c, 0xFFE7CE, 3, 2, w - 3, 2);
            Line(c, 0xEE8269, 3, h - 3, w - 3, h - 3);
            c.Pen().SetColor(0xF6D4BC);
            c.Brush().SetStyle(bsClear);
            c.Rectangle(2, 3, w - 2, h - 3);
            Line(c, clWhite, 3, 4, 3, h - 4);
            Line(c, clWhite, w - 4, 4, w - 4, h - 4);
            Line(c, clWhite, 3, h - 1, w - 3, h - 1);
            Line(c, clWhite, w - 1, h - 4, w - 1, 2);
        } else {
            c.Brush().SetColor(clBtnFace);
            c.Pen().SetColor(clBlack);
            c.FillRect(Rect(0, 0, w, h));
            c.Pen().SetColor(FDowned ? clWhite : cl3DDkShadow);
            c.MoveTo(1, h - 1);
            c.LineTo(w - 1, h - 1);
            c.LineTo(w - 1, 1);
            c.Pen().SetColor(FDowned ? cl3DDkShadow : clWhite);
            c.MoveTo(1, h - 1);
            c.LineTo(1, 1);
            c.LineTo(w - 1, 1);
        }
        if (FActive) {
            c.Brush().SetStyle(bsClear);
            c.Pen().SetColor(FGradient ? 0x30B3F8 : 0xC0C0C0);
            c.Pen().SetWidth(1);
            c.RoundRect(3, 3, w - 3, h - 3, 2, 2);
        }
        if (bit) {
            // The picture button always draws its text transparently.
            c.SetFont(FFont);
            c.Brush().SetStyle(bsClear);
            DrawPicture(c, picX, picY, true);
        }
        c.SetFont(FFont);
        c.Font().SetColor(0xC0C0C0);
        c.TextRect(textRect, x + 1, y + 1, text);
        c.Font().SetColor(FFont.Color());
        c.TextRect(textRect, x, y, text);
        if (FFocused) {
            c.Brush().SetStyle(bsSolid);
            c.Pen().SetColor(clWhite);
            c.Pen().SetWidth(2);
            c.DrawFocusRect(textRect);
        }
    } else {
        c.Pen().SetWidth(1);
        c.Pen().SetStyle(psSolid);
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(0xEDF1F1);
        c.Pen().SetColor(0xD3D3D6);
        c.RoundRect(0, 0, w, h, 3, 3);
        // Paints the four corner pixels in the button face colour to round the outer corners.
        c.SetPixels(0, 0, clBtnFace);
        c.SetPixels(w - 1, 0, clBtnFace);
        c.SetPixels(w - 1, h - 1, clBtnFace);
        c.SetPixels(0, h - 1, clBtnFace);
        c.Brush().SetStyle(bsClear);
        c.Pen().SetColor(0xBFC3C4);
        c.RoundRect(1, 1, w - 1, h - 1, 5, 5);
        c.SetFont(FFont);
        c.Font().SetColor(0x92A1A1);
        if (bit)
            DrawPicture(c, picX, picY, false);
        else {
            // Without a picture, the disabled caption is centred without the press offset.
            x = (w - tw) / 2;
            y = (h - th) / 2;
        }
        c.TextRect(textRect, x, y, text);
    }

    if (amp >= 0) {
        const int x0 = bit ? x : (w - tw) / 2 + p;
        const int ly = (h - th) / 2 + th + p;
        // The underline takes the colour the caption was last drawn in, grey when disabled.
        c.Pen().SetColor(c.Font().Color());
        c.Pen().SetWidth(1);
        c.MoveTo(x0 + c.TextWidth(text.left(amp)), ly);
        c.LineTo(x0 + c.TextWidth(text.left(amp + 1)), ly);
    }
}

TxpButton::TxpButton(TComponent* AOwner)
    : TxpButtonBehaviour(AOwner, QStringLiteral("XP Button"))
{
}
