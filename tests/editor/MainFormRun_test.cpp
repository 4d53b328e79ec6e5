/*
 * Drives a translation run on the main form. StartTranslation builds a work list of entries for
 * one language. The navigation buttons, Return in the edit and searches move through that list,
 * while the status bar shows the position. RunTest writes a store from XML text, opens it, selects
 * an application and turns translate-all off, so a run lists only entries without a text in its
 * language. The tests cover moving through the list, the reference text shown for an entry, what
 * Stop keeps or saves, and runs with nothing to do.
 */
#include "EditorFixture.h"

#include "translation/qzTranslation.h"

using namespace EditorFixture;

namespace {

// SHOP: E01..E25 without a German text, DONE with one.
QByteArray TwentyFiveOpen()
{
    // Items are written from E25 down to E01, so the run must sort them itself to start at E01.
    // Padding to two digits makes text order match number order, e.g. E09 before E10.
    QByteArray items;
    for (int i = 25; i >= 1; --i)
        items += QStringLiteral("<E%1><EN>English %1</EN></E%1>\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    // DONE already has a DE text, so it stays out of a DE run, leaving exactly 25 entries.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<qzTranslation><Applications><SHOP Languages="EN,DE"><Items>
<DONE><EN>Done</EN><DE>Fertig</DE></DONE>
)" + items + "</Items></SHOP></Applications></qzTranslation>\n";
}

class RunTest : public EditorTest {
protected:
    void OpenApp(const QByteArray& Content, const QString& App)
    {
        WriteFile(StorePath, Content);
        Open();
        // Asserting the current application makes sure later steps act on the intended one.
        Form->SelectApplication(App);
        ASSERT_EQ(CurApp, App);
        // Turning translate-all off limits runs to entries missing a text in the run language.
        Form->TranslateAllItemsMenuItem->SetChecked(false);
    }
    // Empty when the progress field is hidden, so an ended run reads as no status at all.
    QString Status() { return Field(SB_PROGRESS)->Visible() ? Field(SB_PROGRESS)->Text() : QString(); }
    // Status text expected at entry N of the 25-entry run, counted from 1.
    QString Item(int N) { return QStringLiteral("Translating Item %1 of 25").arg(N); }
};

} // namespace

TEST_F(RunTest, MovesOverTwentyFiveEntries)
{
    OpenApp(TwentyFiveOpen(), QStringLiteral("SHOP"));
    Form->StartTranslation(QStringLiteral("DE"));
    ASSERT_EQ(WorkList->Count(), 25);
    EXPECT_EQ(Status(), Item(1));
    // 4 agrees with entry 1 of 25 as a percentage: 1 * 100 / 25 = 4.
    EXPECT_EQ(Field(SB_PROGRESS)->Progress(), 4);
    EXPECT_EQ(CurKey, QStringLiteral("E01"));
    EXPECT_EQ(CurLang, QStringLiteral("DE"));
    EXPECT_TRUE(Form->NavigateToolBar->Visible());
    EXPECT_FALSE(Form->PrevToolBarButton->Enabled());
    EXPECT_TRUE(Form->NextToolBarButton->Enabled());

    // At the first entry, back moves do nothing.
    Form->PrevToolBarButton->Click();
    // At index 0 neither a single back step nor a jump back moves the run.
    Form->AdvToolBarButton1->Click();
    EXPECT_EQ(WorkIdx, 0);

    struct Step {
        TAdvToolBarButton* Button;
        int Item;
        const char* Key;
    };
    // AdvToolBarButton2 and AdvToolBarButton1 jump ten entries and stop at the ends: 21 + 10 stops
    // at 25, and 5 - 10 stops at 1. Next at 25 stays at 25.
    for (const Step& s : { Step { Form->AdvToolBarButton2, 11, "E11" }, Step { Form->AdvToolBarButton2, 21, "E21" },
             Step { Form->AdvToolBarButton2, 25, "E25" }, Step { Form->NextToolBarButton, 25, "E25" },
             Step { Form->AdvToolBarButton1, 15, "E15" }, Step { Form->AdvToolBarButton1, 5, "E05" },
             Step { Form->AdvToolBarButton1, 1, "E01" }, Step { Form->NextToolBarButton, 2, "E02" },
             Step { Form->PrevToolBarButton, 1, "E01" } }) {
        SCOPED_TRACE(s.Key);
        s.Button->Click();
        EXPECT_EQ(Status(), Item(s.Item));
        EXPECT_EQ(CurKey, QLatin1String(s.Key));
        // At every step Next is enabled only below entry 25 and Prev only above entry 1.
        EXPECT_EQ(Form->NextToolBarButton->Enabled(), s.Item < 25);
        EXPECT_EQ(Form->PrevToolBarButton->Enabled(), s.Item > 1);
    }
    // Back at entry 1, progress shows 4 again.
    EXPECT_EQ(Field(SB_PROGRESS)->Progress(), 4);
}

TEST_F(RunTest, AcceptMovesOnAndStopNoKeepsTexts)
{
    OpenApp(TwentyFiveOpen(), QStringLiteral("SHOP"));
    Form->StartTranslation(QStringLiteral("DE"));
    Form->TranslationEdit->SetText(QStringLiteral("Deutsch 01"));
    // Return accepts the typed text and moves to the next entry.
    GuiInput::KeyClick(Form->TranslationEdit->Widget(), Qt::Key_Return);
    EXPECT_EQ(CurKey, QStringLiteral("E02"));
    EXPECT_EQ(Status(), Item(2));

    // A search hit inside the run moves the run to it.
    Form->SearchComboBox->SetText(QStringLiteral("e07"));
    Form->SearchToolBarButton->Click();
    EXPECT_EQ(WorkIdx, 6);
    EXPECT_EQ(Status(), Item(7));
    Form->NextToolBarButton->Click();
    EXPECT_EQ(CurKey, QStringLiteral("E08"));

    // Stop asks whether to save. The run ends either way, and the accepted text stays in the DE
    // translation in memory.
    Form->StopToolBarButton->Click();
    ASSERT_FALSE(Dialogs.Messages.empty());
    EXPECT_EQ(Dialogs.Messages.back(), QStringLiteral("Would you like to save your changes?"));
    EXPECT_EQ(Dialogs.Types.back(), mtConfirmation);
    EXPECT_FALSE(Form->NavigateToolBar->Visible());
    EXPECT_TRUE(Status().isEmpty());
    // Index -1 and an empty work list mark that no run is active.
    EXPECT_EQ(WorkIdx, -1);
    EXPECT_EQ(WorkList->Count(), 0);
    const TqzTranslationItem* kept
        = Form->Manager->Translations.Items(QStringLiteral("DE"))->Items.Find(QStringLiteral("E01"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Text, QStringLiteral("Deutsch 01"));
}

TEST_F(RunTest, VisitsKeysInAlphabeticalOrderNotTreeOrder)
{
    OpenApp(TwoApplications, QStringLiteral("BETA"));
    Form->StartTranslation(QStringLiteral("DE"));
    // CommaText joins the keys in sorted order. Dotted component keys and a plain key sort
    // together as text, so ZEBRA comes last.
    EXPECT_EQ(WorkList->CommaText(), QStringLiteral("ABOUTFORM.TLABEL.VERSION,MAINFORM.TLABEL.TITLE,ZEBRA"));
    EXPECT_EQ(CurKey, QStringLiteral("ABOUTFORM.TLABEL.VERSION"));
}

TEST_F(RunTest, NothingToDoOrUnknownLanguageShowsNothing)
{
    OpenApp(TwoApplications, QStringLiteral("ALPHA"));
    // ALPHA has nothing untranslated in ES, and IT is unknown to it. Both give an empty run with
    // the navigation bar hidden.
    for (const char* lang : { "ES", "IT" }) {
        SCOPED_TRACE(lang);
        Form->StartTranslation(QLatin1String(lang));
        EXPECT_EQ(WorkList->Count(), 0);
        EXPECT_EQ(WorkIdx, -1);
        EXPECT_FALSE(Form->NavigateToolBar->Visible());
    }
    // With "Translate all items" every entry joins.
    Form->TranslateAllItemsMenuItem->Click();
    Form->StartTranslation(QStringLiteral("ES"));
    EXPECT_EQ(WorkList->Count(), 1);
    // The text on show is selected for overtyping.
    EXPECT_EQ(Form->TranslationEdit->Text(), QStringLiteral("Uno"));
    EXPECT_EQ(Form->TranslationEdit->SelText(), QStringLiteral("Uno"));
}

TEST_F(RunTest, EntryToTranslateShowsTheReferenceText)
{
    // DE lacks APPLE, holds an empty CHERRY with a note of its own and a translated BANANA.
    const QByteArray store = R"(<?xml version="1.0" encoding="UTF-8"?>
<qzTranslation><Applications><SHOP Languages="EN,DE,FR"><Items>
<APPLE><EN Description="fruit">Apple</EN><FR>Pomme</FR></APPLE>
<BANANA><EN>Banana</EN><DE>Banane</DE></BANANA>
<CHERRY><EN Description="red">Cherry</EN><DE Description="Kirsche?"></DE></CHERRY>
</Items></SHOP></Applications></qzTranslation>
)";
    struct Case {
        const char* Name;
        const char* RefLang;
        bool All;
        const char* Key;
        const char* Text;
        const char* Description;
    };
    // With All off the DE run lists APPLE and CHERRY; BANANA joins only with All on. An entry's
    // own DE note is shown even when its text comes from the reference language.
    const Case cases[] = {
        { "missing text, reference EN", "EN", false, "APPLE", "Apple", "" },
        { "empty text keeps its own note", "EN", false, "CHERRY", "Cherry", "Kirsche?" },
        { "reference FR", "FR", false, "APPLE", "Pomme", "" },
        { "reference lacks the text too", "FR", false, "CHERRY", "", "Kirsche?" },
        { "translated entry shows its own text", "EN", true, "BANANA", "Banane", "" },
    };
    OpenApp(store, QStringLiteral("SHOP"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // RefLang picks whose text is shown when the run language has none for the entry.
        RefLang = QLatin1String(c.RefLang);
        Form->TranslateAllItemsMenuItem->SetChecked(c.All);
        Form->StartTranslation(QStringLiteral("DE"));
        // Steps forward to the wanted key, stopping at the end, so a missing key fails the
        // assertion instead of looping.
        while (CurKey != QLatin1String(c.Key) && Form->NextToolBarButton->Enabled())
            Form->NextToolBarButton->Click();
        ASSERT_EQ(CurKey, QLatin1String(c.Key));
        EXPECT_EQ(CurLang, QStringLiteral("DE"));
        ASSERT_NE(Form->TransListView->Selected(), nullptr);
        EXPECT_EQ(Form->TransListView->Selected()->Caption(), QStringLiteral("DE"));
        EXPECT_EQ(Form->TranslationEdit->Text(), QLatin1String(c.Text));
        EXPECT_EQ(Form->TranslationEdit->SelText(), QLatin1String(c.Text)) << "selected for overtyping";
        EXPECT_EQ(Form->TranslationDescriptionMemo->Text(), QLatin1String(c.Description));
    }
    // Reset so later steps show the EN text again.
    RefLang = QStringLiteral("EN");

    // Typing over the shown text and accepting stores only the typed text in the run's language.
    Form->TranslateAllItemsMenuItem->SetChecked(false);
    Form->StartTranslation(QStringLiteral("DE"));
    ASSERT_EQ(CurKey, QStringLiteral("APPLE"));
    // The shown text Apple is selected, so typing replaces it and only Apfel is accepted.
    GuiInput::KeyClicks(Form->TranslationEdit->Widget(), QStringLiteral("Apfel"));
    GuiInput::KeyClick(Form->TranslationEdit->Widget(), Qt::Key_Return);
    EXPECT_EQ(CurKey, QStringLiteral("CHERRY"));
    EXPECT_EQ(
        Form->Manager->Translations.Items(QStringLiteral("DE"))->Items.Items(QStringLiteral("APPLE")).Text,
        QStringLiteral("Apfel"));
    // The reference language's own text is left as it was.
    EXPECT_EQ(
        Form->Manager->Translations.Items(QStringLiteral("EN"))->Items.Items(QStringLiteral("APPLE")).Text,
        QStringLiteral("Apple"));
}

TEST_F(RunTest, StopAnsweredYesSavesAndEndsTheRun)
{
    OpenApp(TwentyFiveOpen(), QStringLiteral("SHOP"));
    Form->StartTranslation(QStringLiteral("DE"));
    Form->TranslationEdit->SetText(QStringLiteral("Deutsch 01"));
    GuiInput::KeyClick(Form->TranslationEdit->Widget(), Qt::Key_Return);
    ASSERT_EQ(CurKey, QStringLiteral("E02"));

    std::vector<QString> asked;
    // Replaces the dialog hook for the Stop click only. It records each question and answers yes.
    const TMessageDlgHook old = SetMessageDlgHook([&](const QString& msg, TMsgDlgType, TMsgDlgButtons) {
        asked.push_back(msg);
        return int(mrYes);
    });
    Form->StopToolBarButton->Click();
    // Restored at once so later dialogs reach the previous hook again.
    SetMessageDlgHook(old);

    ASSERT_EQ(asked.size(), 1u) << "the question only, no error";
    EXPECT_EQ(asked[0], QStringLiteral("Would you like to save your changes?"));
    EXPECT_FALSE(Form->NavigateToolBar->Visible());
    EXPECT_TRUE(Status().isEmpty());
    EXPECT_EQ(WorkIdx, -1);
    EXPECT_EQ(WorkList->Count(), 0);

    // Read back from the file to show that the save reached disk.
    TqzTranslation stored(StorePath);
    ASSERT_TRUE(stored.Load(QStringLiteral("SHOP"), QStringLiteral("DE")));
    EXPECT_EQ(stored.Items.Items(QStringLiteral("E01")).Text, QStringLiteral("Deutsch 01"));
    EXPECT_EQ(stored.Items.Items(QStringLiteral("DONE")).Text, QStringLiteral("Fertig"));
    // E02 was reached but never accepted, so no text was stored for it.
    EXPECT_TRUE(stored.Items.Items(QStringLiteral("E02")).Text.isEmpty());
}
