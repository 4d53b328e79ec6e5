#pragma once

// The page control and its tab sheets: pages in order, one active, a strip of tabs for the
// pages whose tab is visible, an image per tab, and the display area the pages fill.

#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"

#include <functional>
#include <vector>

class TPageControl;

enum TOwnerDrawStateValue { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight };
using TOwnerDrawState = TEnumSet<TOwnerDrawStateValue>;

enum class TTabPosition { tpTop, tpBottom };

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TTabSheet : public TWinControl {
    QZ_CLASS(TTabSheet, TWinControl)
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return FPageControl; }
    // The same as making the page control the sheet's parent.
    void SetPageControl(TPageControl* Value);
    void SetParent(TWinControl* AParent) override;
    // Position among the pages; -1 without a page control.
    int PageIndex() const;
    void SetPageIndex(int Value);
    // Position among the visible tabs; -1 when the tab is hidden or there is no page control.
    int TabIndex() const;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);

    // Paints the sheet's background and answers the image (what the screen shows under its
    // child controls).
    const QImage& PaintToImage();

protected:
    QString GetText() const override { return FCaption; }
    void SetTextValue(const QString& Value) override { FCaption = Value; }
    void TextChanged() override;
    // WM_ERASEBKGND: fills the background; the default is the sheet's Color.
    virtual void EraseBackground(TCanvas& Canvas);
    friend class TPageControl;

private:
    TPageControl* FPageControl = nullptr;
    QString FCaption;
    bool FTabVisible = true;
    int FImageIndex = -1;
    TPaintBuffer FBuffer;
};

class TCustomTabControl : public TWinControl {
    QZ_CLASS(TCustomTabControl, TWinControl)
protected:
    TCustomTabControl(TComponent* AOwner, QWidget* AWidget);
};

class TPageControl : public TCustomTabControl {
    QZ_CLASS(TPageControl, TCustomTabControl)
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int Index) const;
    TTabSheet* ActivePage() const { return FActivePage; }
    // Shows the page without asking OnChanging, as setting the property does.
    void SetActivePage(TTabSheet* Value);
    int ActivePageIndex() const;
    void SetActivePageIndex(int Value);

    // The tab window: its items are the visible tabs.
    int TabCount() const;
    // The selected item (TCM_GETCURSEL): the active page's visible index, -1 for none.
    int TabIndex() const;
    // Selects an item as a click on its tab does: OnChanging may refuse, OnChange follows.
    bool SelectTab(int Index);
    // The rectangle of an item (TCM_GETITEMRECT); empty for an index out of range.
    TRect TabRect(int Index) const;
    // The item under a point, -1 for none.
    int IndexOfTabAt(int X, int Y) const;
    // The image of an item (TCM_SETITEM/TCM_GETITEM with the image field).
    int TabImage(int Index) const;
    void SetTabImage(int Index, int Image);
    // The tab window's image list (TCM_SETIMAGELIST).
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);

    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition Value);
    // 0: from the font.
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int Value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value);

    // TCM_ADJUSTRECT: Larger false turns a window rectangle into its display rectangle, true
    // the other way round.
    virtual void AdjustRect(bool Larger, TRect& R) const;
    // The area the pages fill (the display rectangle of the client rectangle).
    TRect DisplayRect() const;
    // Places the tabs and the pages again (WM_SIZE).
    void Realign();
    // Makes the tab window again: the items are rebuilt from the pages (images from their
    // ImageIndex), then CreateWnd runs.
    void RecreateWnd();
    // Paints the control into its buffer as the screen would show it and answers the image.
    const QImage& PaintToImage();

    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    // After the tab window has been made.
    virtual void CreateWnd() { }
    // WM_PAINT: paints the tab strip and the frame; the pages paint themselves over it.
    virtual void PaintWindow(TCanvas& Canvas);
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;
    void AlignChildren() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    friend class TTabSheet;

private:
    void InsertPage(TTabSheet* Page);
    void RemovePage(TTabSheet* Page);
    void MovePage(TTabSheet* Page, int Index);
    void RebuildTabs();
    void ShowActivePage();
    int StripHeight() const;
    int ItemHeight() const;

    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    TCustomImageList* FImages = nullptr;
    std::vector<int> FTabImages;
    TTabPosition FTabPosition = TTabPosition::tpTop;
    int FTabHeight = 0;
    int FTabWidth = 0;
    TPaintBuffer FBuffer;
};
