/*
 * Drives TVistaAltFix with TApplicationEvents::DoIdle and WM_UPDATEUISTATE. An idle pass gives
 * each form without a record a record and hooks its window procedure. The message then marks the
 * record, and the next idle pass repaints that form's controls: every windowed control, or only
 * buttons on shown pages. TNeeded forces the fix's need test and TPaintCounter counts paint events
 * per widget. The last tests check that the hook chains to and restores the form's earlier
 * procedure, and that freed forms or records are not reached.
 */
#include "controls/qzStyler.h"

#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Counts the paints of the widgets it watches.
class TPaintCounter : public QObject {
public:
    // The widget must exist, so TWatchedForm calls Watch only after the form is shown.
    void Watch(TControl* Control) { Control->Widget()->installEventFilter(this); }
    int Count(TControl* Control) const
    {
        const auto it = FCounts.find(Control->Widget());
        return it == FCounts.end() ? 0 : it->second;
    }
    void Reset() { FCounts.clear(); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++FCounts[Watched];
        // Returning false lets each paint through, so counting never changes what is drawn.
        return false;
    }

private:
    std::map<QObject*, int> FCounts;
};

// A window procedure of the form's own that answers one message.
struct TAnswering {
    int* Calls;
    // It counts every message but sets Result only for WM_UPDATEUISTATE, so a result of 42 proves
    // this procedure answered.
    void operator()(TMessage& Message) const
    {
        ++*Calls;
        if (Message.Msg == WM_UPDATEUISTATE)
            Message.Result = 42;
    }
};

// Makes the fix think it is needed while the test runs.
class TNeeded {
public:
    // The saved test is restored in the destructor, so the override holds only for this object's
    // scope. Each test creates it before the fix.
    explicit TNeeded(bool Value)
        : FSaved(TVistaAltFix::NeedTest)
    {
        TVistaAltFix::NeedTest = [Value] { return Value; };
    }
    ~TNeeded() { TVistaAltFix::NeedTest = FSaved; }

private:
    TVistaAltFix::TNeedTest FSaved;
};

struct TWatchedForm {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
    TButton* Button;
    TEdit* Edit;
    TPageControl* Pages;
    TTabSheet* Shown;
    TTabSheet* Hidden;
    TButton* HiddenButton;
    TPaintCounter Paints;

    // HiddenButton sits on the page that is not active. The form is shown and its events processed
    // before watching starts, so the first paints are not counted.
    TWatchedForm()
    {
        Form->SetBounds(20, 20, 300, 200);
        Button = new TButton(Form.get());
        Button->SetParent(Form.get());
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetTop(40);
        Pages = new TPageControl(Form.get());
        Pages->SetParent(Form.get());
        Pages->SetBounds(0, 70, 200, 120);
        Shown = new TTabSheet(Form.get());
        Shown->SetPageControl(Pages);
        Hidden = new TTabSheet(Form.get());
        Hidden->SetPageControl(Pages);
        HiddenButton = new TButton(Form.get());
        HiddenButton->SetParent(Hidden);
        Pages->SetActivePage(Shown);
        Form->Show();
        QApplication::processEvents();
        for (TControl* c :
            std::initializer_list<TControl*> { Form.get(), Button, Edit, Pages, Shown, HiddenButton })
            Paints.Watch(c);
    }
};

// Searches the fix's records by form pointer. It returns nullptr when the form has no record or
// its record has dropped the form.
TFormObj* RecordOf(const TVistaAltFix& Fix, const TCustomForm* Form)
{
    for (int i = 0; i < Fix.Count(); ++i)
        if (Fix.Items(i)->Form == Form)
            return Fix.Items(i);
    return nullptr;
}

} // namespace

TEST(TVistaAltFix, StaysIdleWhereItIsNotNeeded)
{
    // Here the default answer is False: no records, no hooks.
    TVistaAltFix fix(nullptr);
    EXPECT_FALSE(fix.Active());
    TForm form(nullptr);
    int calls = 0;
    form.WindowProc = TAnswering { &calls };
    // With the fix inactive, an idle pass leaves the form's procedure in place, so
    // target<TAnswering> still finds the functor.
    TApplicationEvents::DoIdle();
    EXPECT_EQ(fix.Count(), 0);
    EXPECT_NE(form.WindowProc.target<TAnswering>(), nullptr);
}

TEST(TVistaAltFix, RepaintsAFormOnceAfterTheCueMessage)
{
    TNeeded needed(true);
    TWatchedForm w;
    TVistaAltFix fix(nullptr);
    ASSERT_TRUE(fix.Active());
    TApplicationEvents::DoIdle();
    TFormObj* record = RecordOf(fix, w.Form.get());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->RepaintAll);

    // Without the message nothing repaints.
    w.Paints.Reset();
    TApplicationEvents::DoIdle();
    EXPECT_EQ(w.Paints.Count(w.Button), 0);

    // The form's own procedure answers 0. The fix only marks the record and leaves the repaint to
    // the next idle pass.
    EXPECT_EQ(w.Form->Perform(WM_UPDATEUISTATE, 0, 0), 0);
    EXPECT_TRUE(record->NeedRepaint);
    TApplicationEvents::DoIdle();
    EXPECT_FALSE(record->NeedRepaint);
    // Every windowed control, the page not shown included.
    for (TControl* c :
        std::initializer_list<TControl*> { w.Form.get(), w.Button, w.Edit, w.Pages, w.Shown }) {
        SCOPED_TRACE(c->ClassName().toStdString());
        EXPECT_GE(w.Paints.Count(c), 1);
    }
    w.Paints.Reset();
    TApplicationEvents::DoIdle();
    // NeedRepaint was cleared by the pass before, so a third pass repaints nothing.
    EXPECT_EQ(w.Paints.Count(w.Form.get()), 0);
}

TEST(TVistaAltFix, PartialModeRepaintsButtonsOfShownPagesOnly)
{
    TNeeded needed(true);
    TWatchedForm w;
    TVistaAltFix fix(nullptr);
    // Set before the first idle pass, so the record is created in partial mode.
    fix.SetRepaintAll(false);
    TApplicationEvents::DoIdle();
    TFormObj* record = RecordOf(fix, w.Form.get());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->RepaintAll);
    w.Paints.Reset();
    w.Form->Perform(WM_UPDATEUISTATE, 0, 0);
    TApplicationEvents::DoIdle();
    EXPECT_GE(w.Paints.Count(w.Button), 1);
    // The edit is not a button, and HiddenButton lies on a page that is not shown.
    EXPECT_EQ(w.Paints.Count(w.Edit), 0);
    EXPECT_EQ(w.Paints.Count(w.HiddenButton), 0);
}

TEST(TVistaAltFix, KeepsTheFormsProcedureAndGivesItBack)
{
    TNeeded needed(true);
    TForm form(nullptr);
    int calls = 0;
    form.WindowProc = TAnswering { &calls };
    {
        TVistaAltFix fix(nullptr);
        TApplicationEvents::DoIdle();
        ASSERT_NE(RecordOf(fix, &form), nullptr);
        // After the idle pass WindowProc holds the fix's hook, so the functor is no longer its
        // direct target.
        EXPECT_EQ(form.WindowProc.target<TAnswering>(), nullptr);
        // The earlier procedure runs first and its result stands.
        EXPECT_EQ(form.Perform(WM_UPDATEUISTATE, 0, 0), 42);
        EXPECT_EQ(calls, 1);
    }
    // Destroying the fix puts the original functor back as WindowProc.
    ASSERT_NE(form.WindowProc.target<TAnswering>(), nullptr);
    EXPECT_EQ(form.Perform(WM_UPDATEUISTATE, 0, 0), 42);
    EXPECT_EQ(calls, 2);
}

TEST(TVistaAltFix, NoFormReachesAFreedRecord)
{
    TNeeded needed(true);
    auto fix = std::make_unique<TVistaAltFix>(nullptr);
    TForm form(nullptr);
    TApplicationEvents::DoIdle();
    ASSERT_NE(RecordOf(*fix, &form), nullptr);
    // Someone hooks the form over the fix, keeping the fix's procedure.
    TWndMethod kept = form.WindowProc;
    int seen = 0;
    // The outer hook forwards to the fix's procedure, which stays in the chain after the fix is
    // freed.
    form.WindowProc = [&kept, &seen](TMessage& M) {
        ++seen;
        kept(M);
    };
    fix.reset();
    // The fix's hook is still in the chain but reaches nothing freed.
    form.Perform(WM_UPDATEUISTATE, 0, 0);
    // The message passes the outer hook once and then the freed fix's procedure, which must not
    // reach its freed record.
    EXPECT_EQ(seen, 1);
}

TEST(TVistaAltFix, WatchesNewFormsAndDropsVanishedOnes)
{
    TNeeded needed(true);
    TVistaAltFix fix(nullptr);
    TApplicationEvents::DoIdle();
    const int before = fix.Count();
    auto later = std::make_unique<TForm>(nullptr);
    // A form made after the last pass has no record until the next pass.
    EXPECT_EQ(RecordOf(fix, later.get()), nullptr);
    TApplicationEvents::DoIdle();
    EXPECT_NE(RecordOf(fix, later.get()), nullptr);
    EXPECT_EQ(fix.Count(), before + 1);
    // A form freed between two passes: its record forgets it at once and goes at the next pass.
    later->Perform(WM_UPDATEUISTATE, 0, 0);
    TForm* gone = later.get();
    later.reset();
    EXPECT_EQ(RecordOf(fix, gone), nullptr);
    TApplicationEvents::DoIdle();
    // That pass removes the record, bringing the count back.
    EXPECT_EQ(fix.Count(), before);
}
