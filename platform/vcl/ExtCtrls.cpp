/*
 * Extended controls built on Qt widgets: a picture that reports changes, a bevelled panel that
 * draws its edges and caption, a splitter that resizes the control it touches, and an image
 * control. TImage draws its picture into an offscreen image in Rendered(), and a private widget
 * paints that image. The picture's OnChange invalidates the image control, so any Assign, Clear or
 * load leads to a repaint. A splitter drag starts in WidgetEvent, which passes pixel deltas to
 * MoveBy; MoveBy finds the target through ResizeControl, clamps the new size and realigns the
 * parent.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/Forms.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

// The Qt widget behind a TImage. It holds a raw back pointer, which TImage's destructor clears
// through Detach.
class TImageWidget : public QWidget {
public:
    explicit TImageWidget(TImage* I)
        : FImage(I)
    {
    }
    void Detach() { FImage = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Once Detach has run, the widget may still get paint events; it then draws nothing
        // instead of touching the destroyed image.
        if (!FImage)
            return;
        QPainter p(this);
        // Stretch, centre and proportional handling all happen in Rendered(), so this widget only
        // copies the result at the origin.
        p.drawImage(0, 0, FImage->Rendered());
    }

private:
    TImage* FImage;
};

// ---- TPicture

bool TPicture::LoadFromFile(const QString& FileName)
{
    QImage img(FileName);
    // A missing or unreadable file gives a null image. Returning before Assign keeps the old
    // picture and does not fire OnChange.
    if (img.isNull())
        return false;
    Assign(img);
    return true;
}

void TPicture::Assign(const QImage& Image)
{
    FImage = Image;
    // Fires on every Assign, including Clear and assigning the same image again.
    if (OnChange)
        OnChange();
}

// ---- TCustomPanel

TCustomPanel::TCustomPanel(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetBevelOuter(TBevelCut Value)
{
    FBevelOuter = Value;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut Value)
{
    FBevelInner = Value;
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int Value)
{
    // Values below 1 become 1, so SetBevelWidth(0) or a negative width still leaves one pixel per
    // bevel.
    FBevelWidth = std::max(1, Value);
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    Invalidate();
}

void TCustomPanel::SetShowCaption(bool Value)
{
    FShowCaption = Value;
    Invalidate();
}

TRect TCustomPanel::InnerRect() const
{
    TRect r = Rect(0, 0, Width(), Height());
    // Every bevel other than bvNone takes FBevelWidth from each side, and bvSpace counts too.
    // Example: raised outer, lowered inner, width 2 on a 100x40 panel gives an inset of 4 and a
    // rect of (4,4)-(96,36).
    int inset = (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
    InflateRect(r, -inset, -inset);
    return r;
}

void TCustomPanel::Paint()
{
    TCanvas& c = Canvas();
    TRect r = Rect(0, 0, Width(), Height());
    // Shrinks r by one pixel per step of the width whether or not a line is drawn. So bvSpace uses
    // room without drawing anything, the inner bevel lands inside the outer one, and the caption
    // gets what is left.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone)
            return;
        for (int i = 0; i < FBevelWidth; ++i) {
            if (cut != bvSpace && !r.IsEmpty()) {
                // Raised uses highlight at top-left and shadow at bottom-right; lowered swaps
                // them.
                TColor topLeft = cut == bvRaised ? clBtnHighlight : clBtnShadow;
                TColor bottomRight = cut == bvRaised ? clBtnShadow : clBtnHighlight;
                c.Pen().SetColor(topLeft);
                // Right and Bottom lie outside the rect, so the far edges are drawn at Right-1 and
                // Bottom-1.
                c.MoveTo(r.Left, r.Bottom - 1);
                c.LineTo(r.Left, r.Top);
                c.LineTo(r.Right, r.Top);
                c.Pen().SetColor(bottomRight);
                c.MoveTo(r.Right - 1, r.Top + 1);
                c.LineTo(r.Right - 1, r.Bottom - 1);
                c.LineTo(r.Left, r.Bottom - 1);
            }
            InflateRect(r, -1, -1);
        }
    };
    bevel(FBevelOuter);
    bevel(FBevelInner);
    QString text = GetText();
    // The caption is drawn only when it is shown, non-empty and some room remains inside the
    // bevels.
    if (FShowCaption && !text.isEmpty() && !r.IsEmpty()) {
        // A clear brush keeps the panel's background behind the text.
        c.Brush().SetStyle(bsClear);
        // Alignment sets only the horizontal placement; the text is always one vertically centred
        // line.
        unsigned h = FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
        c.DrawText(text, r, h | DT_VCENTER | DT_SINGLELINE);
    }
}

TPanel::TPanel(TComponent* AOwner)
    : TCustomPanel(AOwner)
{
}

// ---- TSplitter

TSplitter::TSplitter(TComponent* AOwner)
    : TGraphicControl(AOwner)
{
    // Defaults to a 3x100 strip aligned left, with the horizontal-split cursor.
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
}

// Looks through the parent's visible controls that share the splitter's Align and picks the first
// whose edge touches the splitter's inner side. Example: an alLeft splitter at x=120 matches a
// control with Left+Width == 120. Gives nullptr when there is no parent, when Align is not an
// edge, or when nothing touches.
TControl* TSplitter::ResizeControl() const
{
    TWinControl* p = Parent();
    if (!p)
        return nullptr;
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align())
            continue;
        switch (Align()) {
        case alLeft:
            if (c->Left() + c->Width() == Left())
                return c;
            break;
        case alRight:
            if (c->Left() == Left() + Width())
                return c;
            break;
        case alTop:
            if (c->Top() + c->Height() == Top())
                return c;
            break;
        case alBottom:
            if (c->Top() == Top() + Height())
                return c;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

void TSplitter::MoveBy(int Delta)
{
    TControl* c = ResizeControl();
    TWinControl* p = Parent();
    if (!c || !p || Delta == 0)
        return;
    bool horizontal = Align() == alLeft || Align() == alRight;
    // For left and top splitters, dragging right or down grows the control. For right and bottom
    // splitters the control lies beyond the splitter, so the sign flips: an alRight splitter
    // dragged 10 left gets Delta -10, and the size grows by 10.
    int sign = (Align() == alLeft || Align() == alTop) ? 1 : -1;
    int size = horizontal ? c->Width() : c->Height();
    // The space the other controls of the parent leave; the client-aligned rest keeps MinSize.
    int total = horizontal ? p->ClientWidth() : p->ClientHeight();
    int used = 0;
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* o = p->Controls(i);
        if (!o->Visible())
            continue;
        if (horizontal && (o->Align() == alLeft || o->Align() == alRight))
            used += o->Width();
        if (!horizontal && (o->Align() == alTop || o->Align() == alBottom))
            used += o->Height();
    }
    // The control can grow by the free space, less FMinSize kept for the rest. Example: client
    // width 500, left/right-aligned controls using 300, MinSize 30, size 150 gives maxSize 320.
    int maxSize = size + std::max(0, total - used - FMinSize);
    // The lower bound min(FMinSize, size) leaves a control that is already below MinSize alone
    // instead of forcing it larger. The bounds can never cross, as std::clamp requires. Example:
    // size 150 with Delta +200 gives 350, clamped to 320.
    int newSize = std::clamp(size + sign * Delta, std::min(FMinSize, size), std::max(maxSize, FMinSize));
    if (newSize == size)
        return;
    if (horizontal)
        c->SetWidth(newSize);
    else
        c->SetHeight(newSize);
    // Realigning moves the splitter and its neighbours to match the new size. OnMoved fires only
    // when the size really changed.
    p->AlignControls();
    if (OnMoved)
        SafeInvoke([this] { OnMoved(this); });
}

bool TSplitter::WidgetEvent(QObject* Watched, QEvent* Event)
{
    if (Watched == Widget()) {
        bool horizontal = Align() == alLeft || Align() == alRight;
        if (Event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(Event);
            if (me->button() == Qt::LeftButton) {
                FDragging = true;
                // Global coordinates are used because the splitter itself moves during the drag,
                // which would shift any local position.
                QPoint g = me->globalPosition().toPoint();
                FDragStart = horizontal ? g.x() : g.y();
            }
        } else if (Event->type() == QEvent::MouseMove && FDragging) {
            auto* me = static_cast<QMouseEvent*>(Event);
            QPoint g = me->globalPosition().toPoint();
            int pos = horizontal ? g.x() : g.y();
            // The start is reset after each move, so MoveBy gets step-by-step deltas rather than a
            // total.
            MoveBy(pos - FDragStart);
            FDragStart = pos;
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            // A release of any button ends the drag.
            FDragging = false;
        }
    }
    // The event always goes on to the base class, even when the splitter acted on it.
    return TGraphicControl::WidgetEvent(Watched, Event);
}

// ---- TImage

TImage::TImage(TComponent* AOwner)
    : TGraphicControl(AOwner, nullptr)
{
    // The base is built without a widget, and the painting widget is attached here.
    SetWidget(new TImageWidget(this));
    SetBounds(0, 0, 105, 105);
    FPicture.OnChange = [this] { Invalidate(); };
}

TImage::~TImage()
{
    // Called from the destructor so that the widget, if it lives on, never calls Rendered() on a
    // destroyed image.
    if (auto* w = static_cast<TImageWidget*>(Widget()))
        w->Detach();
}

void TImage::SetStretch(bool Value)
{
    FStretch = Value;
    Invalidate();
}

void TImage::SetCenter(bool Value)
{
    FCenter = Value;
    Invalidate();
}

void TImage::SetProportional(bool Value)
{
    FProportional = Value;
    Invalidate();
}

QImage TImage::Rendered() const
{
    // The output is at least 1x1, so a zero-size control still gets a valid, transparent image.
    QImage out(std::max(1, Width()), std::max(1, Height()), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QImage& src = FPicture.Image();
    if (src.isNull())
        return out;
    // Stretch fills the control; with Proportional as well, the picture fits inside it keeping its
    // aspect ratio. Without Stretch, Proportional only shrinks a picture that is too large;
    // otherwise the picture keeps its natural size. Example: a 200x100 picture in a 100x100
    // control with only Proportional set becomes 100x50.
    QSize size = src.size();
    if (FStretch)
        size = FProportional ? src.size().scaled(out.size(), Qt::KeepAspectRatio) : out.size();
    else if (FProportional && (src.width() > out.width() || src.height() > out.height()))
        size = src.size().scaled(out.size(), Qt::KeepAspectRatio);
    int x = 0;
    int y = 0;
    // In the 100x50 example, centring gives y=25. A picture larger than the control gets negative
    // offsets, so it is cropped evenly on both sides.
    if (FCenter) {
        x = (out.width() - size.width()) / 2;
        y = (out.height() - size.height()) / 2;
    }
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(x, y), size), src);
    return out;
}

TBevel::TBevel(TComponent* AOwner)
    : TGraphicControl(AOwner)
{
}
