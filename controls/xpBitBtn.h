#pragma once

// The XP push button with a picture left of its caption, from a glyph or an image list, and a
// grey copy of the picture for the disabled state.

#include "controls/xpButton.h"
#include "platform/vcl/ImgList.h"

class TxpBitBtn : public TxpButtonBehaviour {
    QZ_CLASS(TxpBitBtn, TCustomControl)
public:
    explicit TxpBitBtn(TComponent* AOwner);
    ~TxpBitBtn() override;

    TBitmap& Glyph() { return FGlyph; }
    // Copies the picture and builds its grey copy; an image list in use is dropped.
    void SetGlyph(const TBitmap& Value);
    TCustomImageList* ImageList() const { return FImageList; }
    void SetImageList(TCustomImageList* Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    const TBitmap& MonoGlyph() const { return FMonoGlyph; }

    // After the form's components are built: the grey copy follows the glyph.
    void Loaded();

protected:
    TSize PictureSize() const override;
    void DrawPicture(TCanvas& Canvas, int X, int Y, bool Enabled) override;
    bool HasPictureSlot() const override { return true; }
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void BuildMonoGlyph();
    TBitmap FGlyph;
    TBitmap FMonoGlyph;
    TCustomImageList* FImageList = nullptr;
    int FImageIndex = -1;
};
