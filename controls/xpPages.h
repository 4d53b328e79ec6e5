#pragma once

// A page control that paints its whole tab strip itself (flat tabs, rounded tabs, a glyph from
// an image list, aligned captions or the user's drawing per tab) and its tab sheet with a tab
// colour and a background of one colour, a gradient, or a tiled or stretched picture.

#include "controls/XPGraphUtil.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"

#include <functional>

enum TxpPageControlStyle { pcsXP, pcsTEVRA };
enum TxpTabPosition { tpTop, tpBottom };
enum TxpTabBGStyle { bgsNone, bgsGradient, bgsTileImage, bgsStrechImage };

using TGlyphMapEvent = std::function<void(TWinControl* Control, int PageIndex, int& GlyphIndex)>;
using TDrawItemEvent = std::function<void(
    TWinControl* Control, int Index, TControlCanvas& ACanvas, const TRect& ARect, TOwnerDrawState State)>;

class TxpPageControl : public TPageControl {
    QZ_CLASS(TxpPageControl, TPageControl)
public:
    explicit TxpPageControl(TComponent* AOwner);
    ~TxpPageControl() override;

    TCustomImageList* ImageList() const { return FImageList; }
    // Renumbers the pages' ImageIndex (0, 1, 2, ...; -1 without a list) and maps the glyphs.
    void SetImageList(TCustomImageList* Value);
    TColor BackgroundColor() const { return FBGColor; }
    void SetBackgroundColor(TColor Value) { FBGColor = Value; }
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value) { FBorderColor = Value; }
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool Value);
    // Both styles draw the same tabs.
    TxpPageControlStyle Style() const { return FStyle; }
    void SetStyle(TxpPageControlStyle Value);
    TxpTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TxpTabPosition Value);
    TAlignment TabTextAlignment() const { return FTabTextAlignment; }
    void SetTabTextAlignment(TAlignment Value);

    void AdjustRect(bool Larger, TRect& R) const override;
    // Hands every page its glyph index (its page index, or what OnGlyphMap makes of it).
    virtual void UpdateGlyphs();

    TDrawItemEvent OnDrawItem;
    TGlyphMapEvent OnGlyphMap;

protected:
    void CreateWnd() override;
    void PaintWindow(TCanvas& Canvas) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // One tab's caption and glyph.
    virtual void DrawTabContent(int PageIndex, TCanvas& Canvas, bool Active, const TRect& R);

private:
    void ApplyImageList(bool Renumber);
    void Recreate();
    void DrawTopTab(int PageIndex, TCanvas& Canvas, bool Active, const TRect& R);
    void DrawBottomTab(int PageIndex, TCanvas& Canvas, bool Active, const TRect& R);

    TControlCanvas FCanvas;
    TCustomImageList* FImageList = nullptr;
    TColor FBGColor = clBtnFace;
    TColor FBorderColor = 0;
    bool FOwnerDraw = false;
    TxpPageControlStyle FStyle = pcsTEVRA;
    TxpTabPosition FTabPosition = tpTop;
    TAlignment FTabTextAlignment = taCenter;
};

class TxpTabSheet : public TTabSheet {
    QZ_CLASS(TxpTabSheet, TTabSheet)
public:
    explicit TxpTabSheet(TComponent* AOwner);
    ~TxpTabSheet() override;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor TabColor() const { return FTabColor; }
    void SetTabColor(TColor Value) { FTabColor = Value; }
    TColor GradientStartColor() const { return FGradientStartColor; }
    void SetGradientStartColor(TColor Value);
    TColor GradientEndColor() const { return FGradientEndColor; }
    void SetGradientEndColor(TColor Value);
    TFillDirection GradientFillDir() const { return FGradientFillDir; }
    void SetGradientFillDir(TFillDirection Value);
    // Below -1 becomes -1; a sheet without a page control ignores the assignment.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool ShowTabHint() const { return FShowTabHint; }
    void SetShowTabHint(bool Value) { FShowTabHint = Value; }
    const QString& TabHint() const { return FTabHint; }
    void SetTabHint(const QString& Value) { FTabHint = Value; }
    TBitmap& BGImage() { return FBGImage; }
    // Copies the picture; an empty one ends a picture style.
    void SetBGImage(const TBitmap& Value);
    TxpTabBGStyle BGStyle() const { return FBGStyle; }
    void SetBGStyle(TxpTabBGStyle Value);

protected:
    void EraseBackground(TCanvas& Canvas) override;

private:
    void InvalidateAll();

    TControlCanvas FCanvas;
    TColor FColor = clWhite;
    TColor FTabColor = clNone;
    TColor FGradientStartColor = clWhite;
    TColor FGradientEndColor = 0xC0C0C0;
    TFillDirection FGradientFillDir = fdTopToBottom;
    int FImageIndex = -1;
    bool FShowTabHint = false;
    QString FTabHint;
    TBitmap FBGImage;
    TxpTabBGStyle FBGStyle = bgsNone;
};
