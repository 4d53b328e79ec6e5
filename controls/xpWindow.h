#pragma once

// The form skin: a component that takes over a form's window procedure and, through its parts,
// draws the title bar and the border, shapes the window with rounded corners, paints the client
// background, snaps the window to the work area's edges and answers its size limits.

#include "controls/XPGraphUtil.h"
#include "controls/xpCtrlStyle.h"
#include "platform/vcl/Forms.h"

#include <QString>
#include <functional>
#include <memory>

class TxpWindow;

enum TDockBorder { dbLeft, dbRight, dbTop, dbBottom };
using TDockBorders = TEnumSet<TDockBorder>;
enum TwgbStyle { wbgNone, wbgGradient, wbgTiled, wbgStretched };
enum TTitleButtonState { tbsNormal, tbsActive, tbsDowned, tbsDisabled };
enum TgbImageAlign { iaLeft, iaRight, iaCenter, iaStretch, iaTile };

using TOnCustomButtonDraw = std::function<void(
    TObject* Sender, TCanvas& ACanvas, const TRect& AButtonRect, int AButtonIndex, TTitleButtonState AState)>;
using TOnCustomButtonClick = std::function<void(TObject* Sender, int AButtonIndex)>;
using TOnCustomDrawTitle = std::function<void(
    TObject* Sender, TCanvas& ACanvas, const TRect& ARect, bool AActive, bool& AContinue)>;
using TOnCustomDrawBorder = std::function<void(
    TObject* Sender, TCanvas& ACanvas, const TRect& ARect, bool AActive, bool& AContinue)>;

// The skin test.
// Whether the upper-cased text is one of the words that mean yes.
bool IsYesWord(const QString& Text);
// The user's visual-style setting ("ThemeActive" of the theme manager's key).
bool IsVisualStyleActive();
// 0 not set, 1 skin allowed, 2 skin forbidden; the per-user value wins over the machine's.
int ReadThemeOverride();
// The platform's version code (0 for any system that is no Windows version of the table).
int GetWindowsVersionCode();
// Whether the skin may be used at all.
bool SkinAllowed();

// The ICQ look's bitmap resources by name (24 bits, white transparent); raises for an unknown name.
TBitmap& IcqBitmap(const QString& Name);

class TWindowSizeInfo : public TPersistent {
    QZ_CLASS(TWindowSizeInfo, TPersistent)
public:
    TWindowSizeInfo();
    void Assign(const TWindowSizeInfo& Source);

    bool Active = false;
    int MaxSizeWidth() const { return FMaxSizeWidth; }
    int MaxSizeHeight() const { return FMaxSizeHeight; }
    int MaxPositionX() const { return FMaxPositionX; }
    int MaxPositionY() const { return FMaxPositionY; }
    int MinTrackWidth() const { return FMinTrackWidth; }
    int MinTrackHeight() const { return FMinTrackHeight; }
    int MaxTrackWidth() const { return FMaxTrackWidth; }
    int MaxTrackHeight() const { return FMaxTrackHeight; }
    void SetMaxSizeWidth(int Value) { SetLimit(FMaxSizeWidth, Value); }
    void SetMaxSizeHeight(int Value) { SetLimit(FMaxSizeHeight, Value); }
    void SetMaxPositionX(int Value) { SetLimit(FMaxPositionX, Value); }
    void SetMaxPositionY(int Value) { SetLimit(FMaxPositionY, Value); }
    void SetMinTrackWidth(int Value) { SetLimit(FMinTrackWidth, Value); }
    void SetMinTrackHeight(int Value) { SetLimit(FMinTrackHeight, Value); }
    void SetMaxTrackWidth(int Value) { SetLimit(FMaxTrackWidth, Value); }
    void SetMaxTrackHeight(int Value) { SetLimit(FMaxTrackHeight, Value); }
    // Set, it fills the limits from the system's metrics.
    bool UseSystemSettings() const { return FUseSystemSettings; }
    void SetUseSystemSettings(bool Value);

private:
    void SetLimit(int& Field, int Value);
    int FMaxSizeWidth = 0;
    int FMaxSizeHeight = 0;
    int FMaxPositionX = 0;
    int FMaxPositionY = 0;
    int FMinTrackWidth = 0;
    int FMinTrackHeight = 0;
    int FMaxTrackWidth = 0;
    int FMaxTrackHeight = 0;
    bool FUseSystemSettings = true;
};

class TStickWindow : public TPersistent {
    QZ_CLASS(TStickWindow, TPersistent)
public:
    void Assign(const TStickWindow& Source);
    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    int StickAt() const { return FStickAt; }
    void SetStickAt(int Value) { FStickAt = Value; }
    TDockBorders DockBorders() const { return FDockBorders; }
    void SetDockBorders(TDockBorders Value) { FDockBorders = Value; }

    // The place of a window being moved to (X, Y) with the size (CX, CY), snapped to the edges
    // of the work area.
    void Snap(const TRect& WorkArea, int& X, int& Y, int CX, int CY) const;

private:
    bool FActive = false;
    int FStickAt = 20;
    TDockBorders FDockBorders { dbLeft, dbRight, dbTop, dbBottom };
};

class TxpWindowBackground : public TPersistent {
    QZ_CLASS(TxpWindowBackground, TPersistent)
public:
    explicit TxpWindowBackground(TxpWindow* AxpWindow);
    ~TxpWindowBackground() override;
    void Assign(const TxpWindowBackground& Source);

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TBitmap& Image() { return *FbgImage; }
    void SetImage(const TBitmap& Value);
    TwgbStyle Style() const { return FBGStyle; }
    void SetStyle(TwgbStyle Value);
    TFillDirection GradientFillDir() const { return FFillDirection; }
    void SetGradientFillDir(TFillDirection Value);
    TColor StartColor() const { return FStartColor; }
    void SetStartColor(TColor Value);
    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor Value);

    // Paints the background over the client rectangle R of the canvas.
    void Paint(TCanvas& Canvas, const TRect& R);

private:
    void Changed();
    bool FActive = false;
    TxpWindow* FxpWindow;
    std::unique_ptr<TBitmap> FbgImage;
    TwgbStyle FBGStyle = wbgGradient;
    TFillDirection FFillDirection = fdVerticalFromCenter;
    TColor FStartColor = 0xF4DFD2;
    TColor FEndColor = 0xF9EFE9;
};

class TxpCaption : public TPersistent {
    QZ_CLASS(TxpCaption, TPersistent)
public:
    explicit TxpCaption(TxpWindow* AxpWindow);
    ~TxpCaption() override;
    // Copies the published properties.
    void Assign(const TxpCaption& Source);

    const QString& WideCaption() const { return FWideCaption; }
    void SetWideCaption(const QString& Value) { FWideCaption = Value; }
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool ShowBorder() const { return FShowBorder; }
    void SetShowBorder(bool Value);
    int BorderSize() const { return FBorderSize; }
    void SetBorderSize(int Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    TColor BorderInActiveColor() const { return FBorderInActiveColor; }
    void SetBorderInActiveColor(TColor Value);
    TColor BtnBorderColor() const { return FBtnBorderColor; }
    void SetBtnBorderColor(TColor Value);
    int ButtonSize() const { return FButtonSize; }
    void SetButtonSize(int Value);
    int CustomButtonCount() const { return FCustomButtonCount; }
    void SetCustomButtonCount(int Value);
    TFont& Font() { return *FFont; }
    void SetFont(const TFont& Value);
    TBitmap& Image() { return *FImage; }
    void SetImage(const TBitmap& Value);
    TgbImageAlign ImageAlign() const { return FImageAlign; }
    void SetImageAlign(TgbImageAlign Value);
    bool ImageTransparent() const { return FImageTransparent; }
    void SetImageTransparent(bool Value);
    bool GradientFill() const { return FGradientFill; }
    void SetGradientFill(bool Value);
    TFillDirection FillDirection() const { return FFillDirection; }
    void SetFillDirection(TFillDirection Value);
    TColor ActiveStartColor() const { return FActiveStartColor; }
    void SetActiveStartColor(TColor Value);
    TColor ActiveEndColor() const { return FActiveEndColor; }
    void SetActiveEndColor(TColor Value);
    TColor InActiveStartColor() const { return FInActiveStartColor; }
    void SetInActiveStartColor(TColor Value);
    TColor InActiveEndColor() const { return FInActiveEndColor; }
    void SetInActiveEndColor(TColor Value);
    bool DisplayAppIcon() const { return FDisplayAppIcon; }
    void SetDisplayAppIcon(bool Value);
    int IconMarginLeft() const { return FIconMarginLeft; }
    void SetIconMarginLeft(int Value);
    int IconMarginTop() const { return FIconMarginTop; }
    void SetIconMarginTop(int Value);
    TRoundedCorners RoundedCorners() const { return FRoundedCorners; }
    void SetRoundedCorners(TRoundedCorners Value);
    int RoundedCornerRadius() const { return FRoundedCornerRadius; }
    void SetRoundedCornerRadius(int Value);

    // Whether the window is the active one (follows WM_NCACTIVATE).
    bool ActiveWindow() const { return FActiveWindow; }
    void SetActiveWindow(bool Value) { FActiveWindow = Value; }
    // The pressed button and the button in the hot look (see ButtonAt for the numbers).
    int DownedButton() const { return FDownedButton; }
    int LastActiveButton() const { return FLastActiveButton; }

    void ApplyStyle(TxpWindowStyle AStyle);
    void ForceRedraw();
    void DrawButtonRect(TCanvas& ACanvas, TRect AButtonRect, TTitleButtonState AState, bool CloseBtn);

    // Button numbers: -1 the icon, 0 close, 1 maximise, 2 minimise, 3 and up the custom buttons,
    // -10 none.
    static constexpr int NoButton = -10;
    // The button at a point relative to the window's top-left, in the title rectangle TR.
    int ButtonAt(const TRect& TR, int X, int Y) const;
    // The slot of a button (0, 1, 2 or 3 and up) in TR; empty when the button does not exist.
    TRect ButtonRect(const TRect& TR, int Button) const;
    // The zone (HT... code) of a point in screen coordinates of the window rectangle WR; pure.
    int HitZone(const TRect& WR, int X, int Y) const;

    bool DisableThemeCheck = false;

private:
    friend class TxpWindow;
    void StyleCustom();
    TCustomForm* Form() const;
    void PostNCPaint();
    void ForceWindowRedraw();
    void ApplyRegion();
    int BorderWidth() const { return FShowBorder ? FBorderSize : 0; }
    bool HasSystemButton(int Button) const;
    void Paint(TCanvas& Canvas, const TRect& WR);
    void DrawTitle(TCanvas& Canvas, const TRect& TR);
    void DrawBorder(TCanvas& Canvas, const TRect& WR);
    void DrawButton(TCanvas& Canvas, const TRect& TR, int Button, TTitleButtonState State, bool Single);
    void DrawGlyph(TCanvas& Canvas, const TRect& Slot, int Button, bool Pressed);
    void RedrawButton(int Button, TTitleButtonState State);
    int HitTest(int X, int Y);
    bool NCLButtonDown(int HitTest, TPoint& Pos);
    bool NCLButtonUp(int HitTest, const TPoint& Pos);
    void IcqBorder(TObject* Sender, TCanvas& ACanvas, const TRect& R, bool AActive, bool& AContinue);
    void IcqButton(
        TObject* Sender, TCanvas& ACanvas, const TRect& R, int AButtonIndex, TTitleButtonState AState);

    QString FWideCaption;
    bool FActive = false;
    bool FActiveWindow = true;
    TxpWindow* FxpWindow;
    int FHeight = 30;
    bool FVisible = true;
    bool FShowBorder = true;
    int FBorderSize = 3;
    TColor FBorderColor = 0xD42504;
    TColor FBorderInActiveColor = 0xDEB3A1;
    TColor FBtnBorderColor = clWhite;
    int FButtonSize = 20;
    int FCustomButtonCount = 0;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TBitmap> FImage;
    TgbImageAlign FImageAlign = iaCenter;
    bool FImageTransparent = true;
    bool FGradientFill = false;
    TFillDirection FFillDirection = fdTopToBottom;
    TColor FActiveStartColor = 0xE44C00;
    TColor FActiveEndColor = 0xFE7105;
    TColor FInActiveStartColor = 0xEAB496;
    TColor FInActiveEndColor = 0xE7A480;
    bool FDisplayAppIcon = true;
    int FIconMarginLeft = 3;
    int FIconMarginTop = 2;
    TRoundedCorners FRoundedCorners { rcTopLeft, rcTopRight };
    int FRoundedCornerRadius = 14;
    int FDownedButton = NoButton;
    int FLastActiveButton = -1;
    bool FOrignDLGFRAME = true;
    TOnCustomDrawBorder FInternalDrawBorder;
    TOnCustomDrawTitle FInternalDrawTitle;
    TOnCustomButtonDraw FInternalSysBtnDraw;
};

class TxpWindow : public TComponent, private TWindowHook {
    QZ_CLASS(TxpWindow, TComponent)
public:
    // The owner must be a windowed control or none; the first form from it up through the
    // parents is skinned (none found: the component does nothing).
    explicit TxpWindow(TComponent* AOwner);
    ~TxpWindow() override;

    // Activation requests that passed the skin test.
    int SetActiveCall = 0;
    // Suppresses the full redraw on activation messages.
    bool DisableRefresh = false;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TxpWindowStyle Style() const { return FxpStyle; }
    void SetStyle(TxpWindowStyle Value);
    TWindowSizeInfo& SizeInfo() { return *FSizeInfo; }
    void SetSizeInfo(const TWindowSizeInfo& Value) { FSizeInfo->Assign(Value); }
    TStickWindow& StickWindow() { return *FStickWindow; }
    void SetStickWindow(const TStickWindow& Value) { FStickWindow->Assign(Value); }
    TxpCaption& xpCaption() { return *FxpCaption; }
    void SetxpCaption(const TxpCaption& Value) { FxpCaption->Assign(Value); }
    TxpWindowBackground& WinBackground() { return *FxpWindowBG; }
    void SetWinBackground(const TxpWindowBackground& Value) { FxpWindowBG->Assign(Value); }
    // The skinned form, none when the owner is in no form (or the form is gone).
    TCustomForm* Form() const { return FForm; }

    void ApplyStyleColors(TxpWindowStyle AStyle);
    void ForceReDraw();
    // Runs once the form is built: activation and the region with the form's values.
    void Loaded();
    virtual TRegion CreateWindowRegion(TRoundedCorners Corners);

    TOnCustomButtonDraw OnCustomButtonDraw;
    TOnCustomButtonClick OnCustomButtonClick;
    TOnCustomButtonDraw OnCustomSysBtnDraw;
    TOnCustomDrawTitle OnCustomDrawTitle;
    TOnCustomDrawBorder OnCustomBorderDraw;

private:
    friend class TxpCaption;
    friend class TxpWindowBackground;
    void Hook();
    void Unhook();
    void ApplyRegion();
    void RemoveRegion();
    void RecordScrollBars() { }

    // The window procedure.
    bool NCCalcSize(TRect& Client) override;
    bool NCHitTest(int X, int Y, int& Result) override;
    bool NCPaint(TCanvas& Canvas) override;
    void NCActivate(bool Active) override;
    void Activate(bool Active) override;
    bool NCLButtonDown(int HitTest, TPoint& Pos) override;
    bool NCLButtonUp(int HitTest, const TPoint& Pos) override;
    bool GetMinMaxInfo(TMinMaxInfo& Info) override;
    bool WindowPosChanging(TWindowPos& Pos) override;
    void Size() override;
    bool EraseBkgnd(TCanvas& Canvas) override;
    void WindowDestroyed() override;

    bool FActive = false;
    TCustomForm* FForm = nullptr;
    bool FHooked = false;
    bool FHadRgn = false;
    TRegion FOriginalRgn;
    std::unique_ptr<TWindowSizeInfo> FSizeInfo;
    std::unique_ptr<TStickWindow> FStickWindow;
    std::unique_ptr<TxpCaption> FxpCaption;
    std::unique_ptr<TxpWindowBackground> FxpWindowBG;
    bool FOriginalCaptionVisibility = true;
    TxpWindowStyle FxpStyle = xwsCustom;
};
