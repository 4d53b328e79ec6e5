#pragma once

// Stand-ins of the component pack's dock panel, tool bars, buttons, panels and menus: the
// properties the system reads and sets, drawn with Qt's own widgets.

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"

#include <QString>

class QToolButton;
class QMenuBar;
class TCustomImageList;

// Docks tool bars side by side along the window's top.
class TAdvDockPanel : public TCustomControl {
    QZ_CLASS(TAdvDockPanel, TCustomControl)
public:
    explicit TAdvDockPanel(TComponent* AOwner);

protected:
    void AlignChildren() override;
    bool PlacesAllChildren() const override { return true; }
};

class TAdvToolBar : public TCustomControl {
    QZ_CLASS(TAdvToolBar, TCustomControl)
public:
    explicit TAdvToolBar(TComponent* AOwner);
    ~TAdvToolBar() override;

    // A tool bar with a menu shows the menu's entries as its buttons (the menu bar).
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* Value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value) { FShowCaption = Value; }
protected:
    // Buttons and controls follow one another from the left.
    void AlignChildren() override;
    bool PlacesAllChildren() const override { return true; }
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void TextChanged() override;

private:
    TMainMenu* FMenu = nullptr;
    QMenuBar* FBar = nullptr;
    TCustomImageList* FImages = nullptr;
    bool FShowCaption = false;
};

class TAdvCustomToolButton : public TGraphicControl {
    QZ_CLASS(TAdvCustomToolButton, TGraphicControl)
public:
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    // Pictures come from this list, or from the tool bar's when none is set.
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    bool Down() const;
    void SetDown(bool Value);
    void SetParent(TWinControl* AParent) override;

protected:
    explicit TAdvCustomToolButton(TComponent* AOwner);
    QString GetText() const override { return FCaption; }
    void SetTextValue(const QString& Value) override;
    bool ClickFromMouse() const override { return false; }
    void Notification(TComponent* AComponent, TOperation Operation) override;
    QToolButton* Button() const;
    void RefreshFace();

private:
    QString FCaption;
    int FImageIndex = -1;
    TCustomImageList* FImages = nullptr;
    bool FShowCaption = false;
};

class TAdvToolBarButton : public TAdvCustomToolButton {
    QZ_CLASS(TAdvToolBarButton, TAdvCustomToolButton)
public:
    explicit TAdvToolBarButton(TComponent* AOwner);
};

class TAdvGlowButton : public TAdvCustomToolButton {
    QZ_CLASS(TAdvGlowButton, TAdvCustomToolButton)
public:
    explicit TAdvGlowButton(TComponent* AOwner);
};

class TAdvShapeButton : public TAdvCustomToolButton {
    QZ_CLASS(TAdvShapeButton, TAdvCustomToolButton)
public:
    explicit TAdvShapeButton(TComponent* AOwner);
};

class TAdvPanel;

// The caption bar of a pack panel; its Text is what the panel's header shows.
class TPanelCaption : public TPersistent {
    QZ_CLASS(TPanelCaption, TPersistent)
public:
    explicit TPanelCaption(TAdvPanel* Panel);
    const QString& Text() const { return FText; }
    void SetText(const QString& Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);

private:
    TAdvPanel* FPanel;
    QString FText;
    bool FVisible = false;
    int FHeight = 20;
};

class TAdvPanel : public TCustomPanel {
    QZ_CLASS(TAdvPanel, TCustomPanel)
public:
    explicit TAdvPanel(TComponent* AOwner);
    ~TAdvPanel() override;
    // The caption object (its text, not the panel's own, is the header).
    TPanelCaption* Caption() const { return FCaption.get(); }

protected:
    void Paint() override;

private:
    std::unique_ptr<TPanelCaption> FCaption;
};

// A page of the pack's tool-bar pager.
class TAdvPage : public TCustomControl {
    QZ_CLASS(TAdvPage, TCustomControl)
public:
    explicit TAdvPage(TComponent* AOwner);
};

// Entries of the pack's image list boxes: captions without a control of their own.
class TImageTextItem : public TComponent {
    QZ_CLASS(TImageTextItem, TComponent)
public:
    explicit TImageTextItem(TComponent* AOwner);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }

private:
    QString FCaption;
};

class TImageSectionItem : public TComponent {
    QZ_CLASS(TImageSectionItem, TComponent)
public:
    explicit TImageSectionItem(TComponent* AOwner);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }

private:
    QString FCaption;
};

class TAdvMainMenu : public TMainMenu {
    QZ_CLASS(TAdvMainMenu, TMainMenu)
public:
    explicit TAdvMainMenu(TComponent* AOwner);
};

class TAdvPopupMenu : public TPopupMenu {
    QZ_CLASS(TAdvPopupMenu, TPopupMenu)
public:
    explicit TAdvPopupMenu(TComponent* AOwner);
};
