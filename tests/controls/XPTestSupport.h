#pragma once

// Forms and pixel helpers shared by the tests of the XP controls.

#include "platform/vcl/Forms.h"

#include "GuiInput.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <memory>

namespace XPTest {

inline TColor At(const QImage& Image, int X, int Y)
{
    return QRgbToColor(Image.pixel(X, Y));
}

// The bounding box of the pixels of one colour inside R (empty when there are none).
inline TRect BoxOf(const QImage& Image, TColor Colour, const TRect& R)
{
    TRect box { R.Right, R.Bottom, R.Left, R.Top };
    for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = R.Left; x < R.Right; ++x)
            if (At(Image, x, y) == Colour) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box.IsEmpty() ? TRect {} : box;
}

// The text metrics the controls measure with.
inline TSize TextExtent(const TFont& Font, const QString& Text)
{
    TBitmap b(1, 1);
    b.Canvas().SetFont(Font);
    return b.Canvas().TextExtent(Text);
}

// A shown, active form that owns what the test puts on it.
struct ShownForm {
    std::unique_ptr<TForm> Form;
    ShownForm()
        : Form(std::make_unique<TForm>(nullptr))
    {
        Form->SetBounds(10, 10, 400, 300);
    }
    void Show()
    {
        Form->Show();
        Form->Widget()->activateWindow();
        QApplication::processEvents();
    }
};

inline void Enter(QWidget* W)
{
    QEnterEvent e(QPointF(2, 2), W->mapToGlobal(QPointF(2, 2)), W->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(W, &e);
}

inline void Leave(QWidget* W)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(W, &e);
}

inline void Mouse(QWidget* W, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton)
{
    const Qt::MouseButtons held
        = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
    QMouseEvent e(Type, QPointF(Pos), W->mapToGlobal(QPointF(Pos)), Button, held, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

} // namespace XPTest
