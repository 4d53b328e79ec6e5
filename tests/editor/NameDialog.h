#pragma once

// Answers the modal name dialog from inside its own event loop, as a user would: types into the
// name field or picks a row, then presses a button.

#include "editor/NewItemForm.h"

#include "GuiInput.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <functional>

namespace NameDialog {

// What the dialog looked like when it was answered.
struct Seen {
    QString Caption;
    QString Title;
    QString Subject;
    QString Label;
    bool DropDownList = false;
    QStringList Rows;
    bool Shown = false;
};

inline Seen* LastSeen()
{
    static Seen seen;
    return &seen;
}

// Schedules one answer for the next time the dialog runs. Row >= 0 picks that row of a list.
inline void Answer(const QString& Typed, bool Ok = true, int Row = -1)
{
    *LastSeen() = Seen();
    QTimer::singleShot(0, [=] {
        TNewItemForm* f = NewItemForm;
        if (!f)
            return;
        Seen& s = *LastSeen();
        s.Shown = f->Visible();
        s.Caption = f->Caption();
        s.Label = f->ItemLabel->Caption();
        auto* combo = qobject_cast<QComboBox*>(f->ItemNameEdit->Widget());
        s.DropDownList = combo && !combo->isEditable();
        for (int i = 0; combo && i < combo->count(); ++i)
            s.Rows << combo->itemText(i);
        if (Row >= 0 && combo) {
            combo->setCurrentIndex(Row);
        } else if (combo && combo->lineEdit()) {
            for (QChar c : Typed) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(combo->lineEdit(), &press);
            }
        }
        TButton* button = Ok ? f->OkButton : f->CancelButton;
        GuiInput::MouseClick(button->Widget());
    });
}

// Schedules typing a name and confirming it with the Enter key, whose release the test delivers
// after the dialog has closed, as the window system does.
inline void AnswerByEnter(const QString& Typed)
{
    *LastSeen() = Seen();
    QTimer::singleShot(0, [=] {
        TNewItemForm* f = NewItemForm;
        auto* combo = f ? qobject_cast<QComboBox*>(f->ItemNameEdit->Widget()) : nullptr;
        if (!combo || !combo->lineEdit())
            return;
        LastSeen()->Shown = f->Visible();
        for (QChar c : Typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(combo->lineEdit(), &press);
        }
        GuiInput::KeyPress(combo->lineEdit(), Qt::Key_Return);
    });
}

} // namespace NameDialog
