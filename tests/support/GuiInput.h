/*
 * Builds mouse and key events by hand and delivers them synchronously through
 * QApplication::sendEvent, so a widget handles them as it would window-system input, with no real
 * pointer or keyboard. A click is a press then a release; a double click follows a full click with
 * a double-click event and a second release; key events carry text that KeyText derives from the
 * key and modifiers.
 */
#pragma once

// Real input events for GUI tests, delivered through the application as the window system would.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace GuiInput {

inline void MouseClick(QWidget* W, Qt::MouseButton Button = Qt::LeftButton, QPoint Pos = QPoint(-1, -1),
    Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    // (-1, -1) means no position was given, so the click lands at the widget's center; that exact
    // point cannot be clicked.
    if (Pos == QPoint(-1, -1))
        Pos = W->rect().center();
    QPointF global = W->mapToGlobal(QPointF(Pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(Pos), global, Button, Button, Mods);
    QApplication::sendEvent(W, &press);
    // The release reports NoButton as the buttons still held, since Button has just been let go.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Pos), global, Button, Qt::NoButton, Mods);
    QApplication::sendEvent(W, &release);
}

inline void MouseDoubleClick(QWidget* W, QPoint Pos)
{
    MouseClick(W, Qt::LeftButton, Pos);
    QPointF global = W->mapToGlobal(QPointF(Pos));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(Pos), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &dbl);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Pos), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
}

inline QString KeyText(int Key, Qt::KeyboardModifiers Mods)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        return QStringLiteral("\r");
    if (Key == Qt::Key_Escape)
        return QString(QChar(27));
    if (Key == Qt::Key_Backspace)
        return QString(QChar(8));
    if (Key == Qt::Key_Tab)
        return QStringLiteral("\t");
    // Printable ASCII keys give their character unless Control is held: Qt::Key_A without Shift
    // gives "a".
    if (Key >= Qt::Key_Space && Key <= Qt::Key_AsciiTilde && !(Mods & Qt::ControlModifier)) {
        QChar c(Key);
        return (Mods & Qt::ShiftModifier) ? QString(c.toUpper()) : QString(c.toLower());
    }
    return QString();
}

inline void KeyPress(QWidget* W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, Key, Mods, KeyText(Key, Mods));
    QApplication::sendEvent(W, &e);
}

inline void KeyRelease(QWidget* W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyRelease, Key, Mods, KeyText(Key, Mods));
    QApplication::sendEvent(W, &e);
}

inline void KeyClick(QWidget* W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    KeyPress(W, Key, Mods);
    KeyRelease(W, Key, Mods);
}

inline void KeyClicks(QWidget* W, const QString& Text)
{
    for (QChar c : Text) {
        // Qt numbers letter keys by their capital, so typing 'b' sends key 0x42 with text "b" and
        // no modifiers, even for capitals.
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(W, &press);
        QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(W, &release);
    }
}

} // namespace GuiInput
