#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };

// A picture held by an image control; any format Qt reads.
class TPicture : public TPersistent {
    QZ_CLASS(TPicture, TPersistent)
public:
    TPicture() = default;
    // False when the file cannot be read; the picture is then left unchanged.
    bool LoadFromFile(const QString& FileName);
    void Assign(const QImage& Image);
    void Assign(const TGraphic& Graphic) { Assign(Graphic.ToImage()); }
    void Clear() { Assign(QImage()); }
    const QImage& Image() const { return FImage; }
    bool Empty() const { return FImage.isNull(); }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }

    std::function<void()> OnChange;

private:
    QImage FImage;
};

class TCustomPanel : public TCustomControl {
    QZ_CLASS(TCustomPanel, TCustomControl)
public:
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    // Whether a resize repaints the whole panel (kept as set).
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool Value) { FFullRepaint = Value; }

protected:
    explicit TCustomPanel(TComponent* AOwner);
    void TextChanged() override { Invalidate(); }
    // Bevels and the caption, on the control's colour.
    void Paint() override;
    // The area inside the bevels.
    TRect InnerRect() const;

private:
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
    TAlignment FAlignment = taCenter;
    bool FShowCaption = true;
    bool FFullRepaint = true;
};

class TPanel : public TCustomPanel {
    QZ_CLASS(TPanel, TCustomPanel)
public:
    explicit TPanel(TComponent* AOwner);
};

class TSplitter : public TGraphicControl {
    QZ_CLASS(TSplitter, TGraphicControl)
public:
    explicit TSplitter(TComponent* AOwner);

    int MinSize() const { return FMinSize; }
    void SetMinSize(int Value) { FMinSize = Value; }
    TResizeStyle ResizeStyle() const { return FResizeStyle; }
    void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool Value) { FBeveled = Value; }

    // Moves the splitter by Delta pixels as a drag does (resizing the control it splits off).
    void MoveBy(int Delta);
    // The control this splitter resizes: the one aligned like it and touching it on the inner side.
    TControl* ResizeControl() const;

    TNotifyEvent OnMoved;

protected:
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;

private:
    int FMinSize = 30;
    TResizeStyle FResizeStyle = rsPattern;
    bool FBeveled = false;
    bool FDragging = false;
    int FDragStart = 0;
};

class TImage : public TGraphicControl {
    QZ_CLASS(TImage, TGraphicControl)
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture& Picture() { return FPicture; }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }

    // The picture as drawn on the control's area.
    QImage Rendered() const;

protected:
    friend class TImageWidget;

private:
    TPicture FPicture;
    bool FStretch = false;
    bool FCenter = false;
    bool FProportional = false;
    bool FTransparent = false;
};

class TBevel : public TGraphicControl {
    QZ_CLASS(TBevel, TGraphicControl)
public:
    explicit TBevel(TComponent* AOwner);
};
