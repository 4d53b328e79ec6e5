#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <QString>
#include <memory>
#include <vector>

class TCustomImageList;
class TqzStatusbar;
class TqzStatusBarItems;

// One field of the status bar. Setters store the value and raise OnChange; none repaints the bar:
// whoever changes items repaints the bar afterwards.
class TqzStatusbarItem : public TPersistent {
    QZ_CLASS(TqzStatusbarItem, TPersistent)
public:
    explicit TqzStatusbarItem(TqzStatusBarItems* Collection);

    TqzStatusBarItems* Collection() const { return FCollection; }
    int Index() const;
    // "BarItem %d" with the index.
    QString DisplayName() const;
    // Copies every field (not the change callback).
    void Assign(const TqzStatusbarItem& Source);

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Maximized() const { return FMaximized; }
    void SetMaximized(bool Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    const QString& Text() const { return FText; }
    void SetText(const QString& Value);
    bool Bold() const { return FBold; }
    void SetBold(bool Value);
    // The text colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool AutoWidth() const { return FAutoWidth; }
    void SetAutoWidth(bool Value);
    bool Darker() const { return FDarker; }
    void SetDarker(bool Value);
    bool ShowImage() const { return FShowImage; }
    void SetShowImage(bool Value);
    // Percent, kept within 0..100.
    int Progress() const { return FProgress; }
    void SetProgress(int Value);
    bool ShowProgress() const { return FShowProgress; }
    void SetShowProgress(bool Value);
    TColor ProgressColor() const { return FProgressColor; }
    void SetProgressColor(TColor Value);

    TNotifyEvent OnChange;

private:
    void Changed();
    TqzStatusBarItems* FCollection;
    bool FVisible = true;
    bool FMaximized = false;
    int FWidth = 0;
    int FImageIndex = 0;
    QString FText;
    bool FBold = false;
    TColor FColor = 0;
    bool FAutoWidth = false;
    bool FDarker = false;
    bool FShowImage = false;
    int FProgress = 0;
    bool FShowProgress = false;
    TColor FProgressColor = 0;
};

// The fields of a status bar, in order; the collection owns them.
class TqzStatusBarItems : public TPersistent {
    QZ_CLASS(TqzStatusBarItems, TPersistent)
public:
    explicit TqzStatusBarItems(TqzStatusbar* Owner);
    ~TqzStatusBarItems() override;

    TqzStatusbar* Owner() const { return FOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TqzStatusbarItem* Add();
    // Raise EListError for an index out of range.
    TqzStatusbarItem* Items(int Index) const;
    void SetItems(int Index, const TqzStatusbarItem& Value);
    void Delete(int Index);
    void Clear();
    // Makes this collection a copy of Source, item by item.
    void Assign(const TqzStatusBarItems& Source);
    int IndexOf(const TqzStatusbarItem* Item) const;

    TNotifyEvent OnChange;

private:
    void Changed();
    TqzStatusbar* FOwner;
    std::vector<std::unique_ptr<TqzStatusbarItem>> FItems;
};

// Owner-drawn status bar: a row of fields from left to right, each with an optional picture, a
// text, an optional darker background and an optional progress bar.
class TqzStatusbar : public TCustomControl {
    QZ_CLASS(TqzStatusbar, TCustomControl)
public:
    explicit TqzStatusbar(TComponent* AOwner);
    ~TqzStatusbar() override;

    TqzStatusBarItems* Items() const { return FItems.get(); }
    // Copies Value into the bar's own collection, raises OnChange and invalidates the bar.
    void SetItems(const TqzStatusBarItems& Value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);

    // The bar's own background colour; a change shows at the next paint.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    // Vertical gradients instead of flat fills; shows at the next paint.
    bool Gradient() const { return FGradient; }
    void SetGradient(bool Value) { FGradient = Value; }
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }

    // Paints the whole bar onto Canvas at the given client size; Paint goes through here.
    void PaintTo(TCanvas& Canvas, int ClientWidth, int ClientHeight);

    // Raised by SetItems, SetImages and at the end of every paint.
    TNotifyEvent OnChange;

    // The off-screen canvas Paint draws on; copied onto the widget in one step.
    TCanvas& Canvas() { return FBuffer.Canvas(); }

protected:
    void Paint() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;

private:
    void Changed();
    TPaintBuffer FBuffer;
    std::unique_ptr<TqzStatusBarItems> FItems;
    TCustomImageList* FImages = nullptr;
    TColor FColor = 0xD8D8D8;
    bool FGradient = false;
    TFont FFont;
};
