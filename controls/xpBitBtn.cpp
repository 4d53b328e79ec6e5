/*
 * Implements the picture button: the picture comes from an image list entry when a list is set,
 * otherwise from FGlyph, and the disabled state draws a grey copy kept in FMonoGlyph. Setting a
 * glyph drops the image list, and setting a list empties the glyph. PictureSize and DrawPicture
 * feed the layout and painting done by the shared button Paint.
 */
#include "controls/xpBitBtn.h"

#include "controls/XPGraphUtil.h"

TxpBitBtn::TxpBitBtn(TComponent* AOwner)
    : TxpButtonBehaviour(AOwner, QStringLiteral("XP BitBtn"))
{
    FGlyph.SetTransparent(true);
    FMonoGlyph.SetTransparent(true);
}

TxpBitBtn::~TxpBitBtn()
{
    // Unregisters from the list so it does not notify this button after it is gone.
    if (FImageList)
        FImageList->RemoveFreeNotification(this);
}

void TxpBitBtn::BuildMonoGlyph()
{
    FMonoGlyph.Assign(FGlyph);
    GrayscaleBitmap(FMonoGlyph);
    FMonoGlyph.SetTransparent(true);
    FMonoGlyph.SetTransparentMode(tmAuto);
}

void TxpBitBtn::SetGlyph(const TBitmap& Value)
{
    FGlyph.Assign(Value);
    BuildMonoGlyph();
    if (FImageList) {
        FImageList->RemoveFreeNotification(this);
        FImageList = nullptr;
        FImageIndex = -1;
    }
    Invalidate();
}

void TxpBitBtn::SetImageList(TCustomImageList* Value)
{
    if (Value == FImageList)
        return;
    SetNotifiedReference(FImageList, Value);
    // The glyph gives up its picture.
    FGlyph.SetSize(0, 0);
    Invalidate();
}

void TxpBitBtn::SetImageIndex(int Value)
{
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    Invalidate();
}

void TxpBitBtn::Loaded()
{
    BuildMonoGlyph();
}

void TxpBitBtn::Notification(TComponent* AComponent, TOperation Operation)
{
    TxpButtonBehaviour::Notification(AComponent, Operation);
    // A freed list is forgotten, so PictureSize and DrawPicture fall back to the glyph.
    if (Operation == opRemove && AComponent == FImageList)
        FImageList = nullptr;
}

TSize TxpBitBtn::PictureSize() const
{
    if (FImageList)
        return { FImageList->Width(), FImageList->Height() };
    return { FGlyph.Width(), FGlyph.Height() };
}

void TxpBitBtn::DrawPicture(TCanvas& Canvas, int X, int Y, bool Enabled)
{
    // The colour of the picture's top-left pixel serves as its transparent colour.
    if (Enabled) {
        if (FImageList)
            FImageList->Draw(Canvas, X, Y, FImageIndex, true);
        else if (!FGlyph.Empty())
            DrawTransparentBitmap(Canvas, X, Y, FGlyph, FGlyph.Canvas().Pixels(0, 0));
        return;
    }
    if (FImageList) {
        // With a list, the grey copy is rebuilt from the current entry at each disabled paint; it
        // is emptied when the entry cannot be fetched, so nothing is drawn. With a glyph, the copy
        // made by BuildMonoGlyph is reused.
        if (!FImageList->GetBitmap(FImageIndex, FMonoGlyph))
            FMonoGlyph.SetSize(0, 0);
        GrayscaleBitmap(FMonoGlyph);
    } else {
        FMonoGlyph.SetTransparent(true);
    }
    if (!FMonoGlyph.Empty())
        DrawTransparentBitmap(Canvas, X, Y, FMonoGlyph, FMonoGlyph.Canvas().Pixels(0, 0));
}
