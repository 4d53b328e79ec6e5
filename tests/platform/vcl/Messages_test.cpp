/*
 * Tests how widget events become message-style handler calls on controls. TRecorder logs each
 * handler call as a string, and the tests compare that log with the order expected for mouse
 * enter, clicks, double clicks, an outside release and leave. They also check how dialog keys and
 * Alt accelerators are offered across a form's controls, where one control taking them ends the
 * offer. GetHotkey and IsAccel are checked on captions directly.
 */
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include "GuiInput.h"

#include <QEnterEvent>
#include <gtest/gtest.h>

namespace {

// Records the window messages it receives.
class TRecorder : public TCustomControl {
public:
    explicit TRecorder(TComponent* AOwner)
        : TCustomControl(AOwner)
    {
    }
    std::vector<QString> Log;
    // Caption whose accelerator CMDialogChar accepts.
    QString Accel;
    // Returned by CMDialogKey. True takes the key and ends the offer to the other controls.
    bool TakeDialogKey = false;
    bool CMDialogKey(Word Key, TShiftState) override
    {
        Log.push_back(QStringLiteral("dialogkey %1").arg(Key));
        return TakeDialogKey;
    }
    bool CMDialogChar(QChar Ch) override
    {
        Log.push_back(QStringLiteral("dialogchar ") + Ch);
        return IsAccel(Ch, Accel);
    }

protected:
    bool HandlesMessages() const override { return true; }
    void CMMouseEnter() override { Log.push_back(QStringLiteral("enter")); }
    void CMMouseLeave() override { Log.push_back(QStringLiteral("leave")); }
    void WMLButtonDown(TShiftState, int X, int Y) override
    {
        Log.push_back(QStringLiteral("ldown %1,%2").arg(X).arg(Y));
    }
    void WMLButtonUp(TShiftState, int, int) override { Log.push_back(QStringLiteral("lup")); }
    void WMLButtonDblClk(TShiftState, int, int) override { Log.push_back(QStringLiteral("ldbl")); }
    void WMRButtonDown(TShiftState, int, int) override { Log.push_back(QStringLiteral("rdown")); }
    void WMRButtonUp(TShiftState, int, int) override { Log.push_back(QStringLiteral("rup")); }
    void WMKeyDown(Word& Key, TShiftState Shift) override
    {
        Log.push_back(QStringLiteral("keydown %1").arg(Key));
        // Calling the base after logging is what turns Return into the dialogkey entry that
        // follows keydown.
        TCustomControl::WMKeyDown(Key, Shift);
    }
    // Does not call the base, so key up logs only its own entry.
    void WMKeyUp(Word& Key, TShiftState) override { Log.push_back(QStringLiteral("keyup %1").arg(Key)); }
};

} // namespace

TEST(Messages, AcceleratorOfACaption)
{
    struct Case {
        const char* caption;
        QChar hot;
    };
    // A single & marks the next character. && is a literal ampersand and marks nothing, and a
    // trailing & has nothing to mark.
    const Case cases[] = {
        { "&Save", QChar('S') },
        { "Sa&ve", QChar('v') },
        { "A&&B", QChar() },
        { "A&&B&C", QChar('C') },
        { "Save&", QChar() },
        { "Save", QChar() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(GetHotkey(QString::fromLatin1(c.caption)), c.hot);
    }
    // IsAccel ignores case both ways, and an escaped & is never an accelerator.
    EXPECT_TRUE(IsAccel(QChar('s'), QStringLiteral("&Save")));
    EXPECT_TRUE(IsAccel(QChar('S'), QStringLiteral("&save")));
    EXPECT_FALSE(IsAccel(QChar('a'), QStringLiteral("&Save")));
    EXPECT_FALSE(IsAccel(QChar('&'), QStringLiteral("A&&B")));
}

TEST(Messages, MouseArrivesInThePlatformsOrder)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* r = new TRecorder(&form);
    r->SetParent(&form);
    r->SetBounds(10, 10, 50, 20);
    form.Show();
    QWidget* w = r->Widget();
    QEnterEvent enter(QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &enter);
    // The second press of a double click is logged as ldbl, not as another ldown, and each press
    // is followed by lup.
    GuiInput::MouseDoubleClick(w, QPoint(3, 4));
    GuiInput::MouseClick(w, Qt::RightButton, QPoint(3, 4));
    // A release outside is not delivered without capture.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), w->mapToGlobal(QPointF(3, 4)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(80, 4), w->mapToGlobal(QPointF(80, 4)),
        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &outside);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    // The release at x 80 lies outside the 50-pixel control and adds no lup.
    EXPECT_EQ(r->Log,
        (std::vector<QString> {
            "enter", "ldown 3,4", "lup", "ldbl", "lup", "rdown", "rup", "ldown 3,4", "leave" }));
}

TEST(Messages, DialogKeysAndCharactersAreOfferedToTheControls)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    auto* a = new TRecorder(&form);
    a->SetParent(&form);
    a->SetBounds(10, 10, 50, 20);
    a->Accel = QStringLiteral("&Apply");
    auto* b = new TRecorder(&form);
    b->SetParent(&form);
    b->SetBounds(70, 10, 50, 20);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 50, 100, 20);
    form.Show();
    edit->SetFocus();
    QApplication::processEvents();

    // Return typed in the edit is offered as dialog key 13 to both recorders.
    GuiInput::KeyClick(edit->Widget(), Qt::Key_Return);
    EXPECT_EQ(a->Log, (std::vector<QString> { "dialogkey 13" }));
    EXPECT_EQ(b->Log, (std::vector<QString> { "dialogkey 13" }));
    // A control that takes the key ends the offer.
    a->Log.clear();
    b->Log.clear();
    a->TakeDialogKey = true;
    // a takes Escape, so b is never asked.
    GuiInput::KeyClick(edit->Widget(), Qt::Key_Escape);
    EXPECT_EQ(a->Log.size(), 1u);
    EXPECT_TRUE(b->Log.empty());
    // The edit keeps its characters; Alt makes them accelerators, offered until one is taken.
    a->Log.clear();
    // Plain A goes into the edit. Alt+A is offered as dialogchar a, and a's &Apply accepts it, so
    // b is not asked and the edit text stays a single a.
    GuiInput::KeyClick(edit->Widget(), Qt::Key_A);
    EXPECT_TRUE(a->Log.empty());
    GuiInput::KeyClick(edit->Widget(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(a->Log, (std::vector<QString> { "dialogchar a" }));
    EXPECT_TRUE(b->Log.empty());
    EXPECT_EQ(edit->Text(), QStringLiteral("a"));

    // Keys to the control itself: key down runs the platform's handling (Return becomes a
    // dialog key), key up here does not.
    a->Log.clear();
    a->TakeDialogKey = false;
    a->SetFocus();
    QApplication::processEvents();
    // The recorder has focus here, so Return goes to its own key handlers first.
    GuiInput::KeyClick(a->Widget(), Qt::Key_Return);
    EXPECT_EQ(a->Log, (std::vector<QString> { "keydown 13", "dialogkey 13", "keyup 13" }));
    // Characters the control does not use are accelerators of the others.
    b->Log.clear();
    GuiInput::KeyClick(a->Widget(), Qt::Key_X);
    EXPECT_EQ(b->Log, (std::vector<QString> { "dialogchar x" }));
}
