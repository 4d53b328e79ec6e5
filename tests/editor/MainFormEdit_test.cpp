/*
 * Tests the editor form's translation list and edit panel. Picking a leaf node should fill the
 * list with one row per language; picking a row should fill the edit panel; accepting text should
 * write it into the in-memory translations; page keys should step through the rows; and the
 * reference language and the fallback of ShowTranslation should behave as expected. Rows turns the
 * list into comparable Row values, and ClickRow selects a row through a real mouse click. Both
 * rely on the fixture's Open and ClickNode to load the store and select a tree node first, and the
 * tests then read the fixture's CurKey, CurLang and RefLang.
 */
#include "EditorFixture.h"

#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

using namespace EditorFixture;

namespace {

// Tree paths run from the application through the group, form and class down to the component;
// CancelKey below builds its key from the last three parts of CancelPath.
const QString OkPath = QStringLiteral("BETA/CONTROLS/MAINFORM/TBUTTON/OKBUTTON");
const QString CancelPath = QStringLiteral("BETA/CONTROLS/MAINFORM/TBUTTON/CANCELBUTTON");

// Builds the key through the translation tools rather than as a literal, so these tests do not
// depend on how keys are formatted.
QString CancelKey()
{
    return TqzTranslationTools::GetItemKey(
        QStringLiteral("MAINFORM"), QStringLiteral("TBUTTON"), QStringLiteral("CANCELBUTTON"));
}

// One list row flattened to plain values; the defaulted == lets EXPECT_EQ compare whole vectors of
// rows at once.
struct Row {
    QString Language;
    QString Text;
    QString Description;
    bool operator==(const Row&) const = default;
};

// The caption is taken as the language, sub-item 0 as the text and sub-item 1 as the description,
// so every row must carry at least two sub-items.
std::vector<Row> Rows(TListView* List)
{
    std::vector<Row> rows;
    for (int i = 0; i < List->Items()->Count(); ++i) {
        TListItem* r = List->Items()->Item(i);
        rows.push_back({ r->Caption(), r->SubItems().Get(0), r->SubItems().Get(1) });
    }
    return rows;
}

// Google Test finds this through argument-dependent lookup, so a failing Row comparison prints as
// LANG:text:description instead of raw bytes.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << qPrintable(r.Language) << ":" << qPrintable(r.Text) << ":" << qPrintable(r.Description);
}

// Clicks a row of the language list with the mouse.
void ClickRow(TListView* List, int Index)
{
    // Clicking at the centre of the row's visual rectangle sends the selection through the
    // widget's own mouse handling, as a user's click would; the row must be laid out for the
    // rectangle to be valid.
    QTreeWidget* tree = List->Tree();
    QRect r = tree->visualItemRect(List->Items()->Item(Index)->Item());
    GuiInput::MouseClick(tree->viewport(), Qt::LeftButton, r.center());
}

class EditPanelTest : public EditorTest {
protected:
    // Returns nullptr when no translation with that code is loaded.
    TqzTranslation* Language(const char* Code)
    {
        return Form->Manager->Translations.GetValue(QLatin1String(Code), nullptr);
    }
};

} // namespace

// Rows are sorted by language code, so FR, which holds no entry for this key, still appears as an
// empty third row.
TEST_F(EditPanelTest, LeafListsEveryLanguageSortedWithEmptyRowsForMissingEntries)
{
    Open();
    ClickNode(CancelPath);
    EXPECT_EQ(Rows(Form->TransListView),
        (std::vector<Row> { { "DE", "Abbrechen", "" }, { "EN", "Cancel", "closes" }, { "FR", "", "" } }));
    EXPECT_EQ(Form->TransListView->Items()->Item(0)->ImageIndex(), XP_ENTRY);
    EXPECT_EQ(CurKey, CancelKey());
    EXPECT_TRUE(Form->TransListView->Visible());
    EXPECT_FALSE(Form->PlaceholderPanel->Visible());
    EXPECT_TRUE(Form->TranslationPanel->Visible());
    EXPECT_TRUE(Form->TranslationSplitter->Visible());
    EXPECT_EQ(Form->TranslationLabel->Caption(), QStringLiteral("Translation"));
    EXPECT_EQ(Form->TranslationInfoLabel->Caption(), CancelKey());
    EXPECT_TRUE(Form->TranslationEdit->Text().isEmpty());
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());

    // Each status bar field is checked for its text, for being visible and for showing no image.
    struct Case {
        int Field;
        QString Text;
    };
    for (const Case& c : { Case { SB_APPLICATION, QStringLiteral("BETA") }, Case { SB_KIND, QStringLiteral("Component") },
             Case { SB_KEY, CancelKey() } }) {
        SCOPED_TRACE(c.Field);
        EXPECT_EQ(Field(c.Field)->Text(), c.Text);
        EXPECT_TRUE(Field(c.Field)->Visible());
        EXPECT_FALSE(Field(c.Field)->ShowImage());
    }
    // The kind field follows the group of the selected node: a node under MESSAGES shows Message
    // and a node under ITEMS shows Item.
    ClickNode(QStringLiteral("BETA/MESSAGES/SAVED"));
    EXPECT_EQ(Field(SB_KIND)->Text(), QStringLiteral("Message"));
    ClickNode(QStringLiteral("BETA/ITEMS/APPLE"));
    EXPECT_EQ(Field(SB_KIND)->Text(), QStringLiteral("Item"));
}

TEST_F(EditPanelTest, SelectingARowFillsTheEditPanel)
{
    Open();
    ClickNode(OkPath);
    // Row 2 is FR because the rows are sorted DE, EN, FR.
    ClickRow(Form->TransListView, 2);
    EXPECT_EQ(CurLang, QStringLiteral("FR"));
    EXPECT_EQ(Form->TranslationLabel->Caption(), QStringLiteral("Translation (FR)"));
    EXPECT_EQ(Form->TranslationEdit->Text(), QStringLiteral("D'accord"));
    EXPECT_EQ(Form->TranslationDescriptionMemo->Text(), QStringLiteral("valide"));
    // The reference memo shows the reference language's description, which is English here, next
    // to the French one.
    EXPECT_EQ(Form->ReferenceTranslationDescriptionMemo->Text(), QStringLiteral("confirms"));
    EXPECT_TRUE(Form->AcceptImage->Visible());
}

TEST_F(EditPanelTest, AcceptingForALanguageThatLacksTheEntryCopiesItFromEnglish)
{
    Open();
    // A language new to the application holds no entries yet.
    ASSERT_TRUE(Form->Manager->AddTranslation(QStringLiteral("IT")));
    ClickNode(CancelPath);
    ASSERT_EQ(Language("IT")->Items.Find(CancelKey()), nullptr);
    ASSERT_EQ(Rows(Form->TransListView).back(), (Row { "IT", "", "" }));
    // IT sorts after FR, so the new language lands in row 3.
    ClickRow(Form->TransListView, 3);
    ASSERT_EQ(CurLang, QStringLiteral("IT"));

    // Focus must be in the edit for the Return key sent below to reach it.
    Form->TranslationEdit->SetFocus();
    // The leading blank is deliberate: the accepted text must keep it exactly as typed.
    Form->TranslationEdit->SetText(QStringLiteral(" Annulla"));
    Form->TranslationDescriptionMemo->SetText(QStringLiteral("chiude"));
    EXPECT_TRUE(Form->AcceptImage->Visible());
    // Pressing Return in the edit accepts the text in the same way as clicking AcceptImage.
    GuiInput::KeyClick(Form->TranslationEdit->Widget(), Qt::Key_Return);

    const TqzTranslationItem* it = Language("IT")->Items.Find(CancelKey());
    ASSERT_NE(it, nullptr);
    const TqzTranslationItem& en = Language("EN")->Items.Items(CancelKey());
    EXPECT_EQ(it->Text, QStringLiteral(" Annulla"));
    EXPECT_EQ(it->Description, QStringLiteral("chiude"));
    // The new IT entry takes its type, form, class, control and status from the English entry;
    // only its text and description come from the panel.
    EXPECT_EQ(it->ItemType, en.ItemType);
    EXPECT_EQ(it->Form, en.Form);
    EXPECT_EQ(it->ClassName, en.ClassName);
    EXPECT_EQ(it->Control, en.Control);
    EXPECT_EQ(it->Status, en.Status);
    // English stays; the row on show follows; the panel stays on the entry.
    EXPECT_EQ(en.Text, QStringLiteral("Cancel"));
    EXPECT_EQ(Rows(Form->TransListView)[3], (Row { "IT", " Annulla", "chiude" }));
    EXPECT_EQ(CurKey, CancelKey());
    EXPECT_FALSE(Form->AcceptImage->Visible());
    EXPECT_TRUE(Form->SaveToolBarButton->Enabled());
    EXPECT_TRUE(Dialogs.Messages.empty());

    // Accepting an entry the language holds replaces its text and keeps the rest.
    ClickRow(Form->TransListView, 2);
    ASSERT_EQ(CurLang, QStringLiteral("FR"));
    Form->TranslationEdit->SetText(QStringLiteral("Annuler"));
    // This accept goes through a click on the image rather than the Return key.
    Form->AcceptImage->Click();
    EXPECT_EQ(Language("FR")->Items.Items(CancelKey()).Text, QStringLiteral("Annuler"));
    EXPECT_EQ(Language("FR")->Items.Items(CancelKey()).Control, QStringLiteral("CANCELBUTTON"));
    // The accepted texts come back with the next load of the entry.
    ClickNode(OkPath);
    ClickNode(CancelPath);
    EXPECT_EQ(Rows(Form->TransListView)[2], (Row { "FR", "Annuler", "" }));
    EXPECT_EQ(Rows(Form->TransListView)[3], (Row { "IT", " Annulla", "chiude" }));
}

// With a key that no language holds, accepting throws, adds no entry and leaves saving disabled.
TEST_F(EditPanelTest, AcceptWithoutAnEntryChangesNothing)
{
    Open();
    // The current language and key are set directly, without going through the tree, to reach a
    // state that no click can produce.
    CurLang = QStringLiteral("FR");
    CurKey = QStringLiteral("NO.SUCH.KEY");
    Form->TranslationEdit->SetText(QStringLiteral("lost"));
    EXPECT_THROW(Form->AcceptImageClick(nullptr), Exception);
    EXPECT_EQ(Language("FR")->Items.Find(CurKey), nullptr);
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
}

TEST_F(EditPanelTest, PageUpAndPageDownStepThroughTheRows)
{
    Open();
    struct Case {
        const char* Name;
        std::vector<int> Keys;
        QString Language;
    };
    // With no row selected, PageDown lands on row 1 and PageUp on row 0; from the last row,
    // PageDown stays put.
    const Case cases[] = {
        { "page down from no row ends on the second row", { Qt::Key_PageDown }, QStringLiteral("EN") },
        { "page up from no row ends on the first row", { Qt::Key_PageUp }, QStringLiteral("DE") },
        { "page down stops at the last row", { Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown },
            QStringLiteral("FR") },
        { "page up goes back", { Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp }, QStringLiteral("EN") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Visiting the group node and then the leaf clears the list selection before each case, as
        // the assertion that follows confirms.
        ClickNode(QStringLiteral("BETA/ITEMS"));
        ClickNode(OkPath);
        ASSERT_EQ(Form->TransListView->Selected(), nullptr);
        for (int key : c.Keys)
            GuiInput::KeyClick(Form->TranslationEdit->Widget(), key);
        ASSERT_NE(Form->TransListView->Selected(), nullptr);
        EXPECT_EQ(Form->TransListView->Selected()->Caption(), c.Language);
        EXPECT_EQ(CurLang, c.Language);
    }
    // The description memo steps the rows too.
    GuiInput::KeyClick(Form->TranslationDescriptionMemo->Widget(), Qt::Key_PageDown);
    EXPECT_EQ(CurLang, QStringLiteral("FR"));
    EXPECT_EQ(Form->TranslationEdit->Text(), QStringLiteral("D'accord"));
}

TEST_F(EditPanelTest, ReferenceLanguageShowsFromTheNextRowOn)
{
    Open();
    ClickNode(OkPath);
    ClickRow(Form->TransListView, 0);
    ASSERT_EQ(Form->ReferenceTranslationDescriptionMemo->Text(), QStringLiteral("confirms"));
    // Menu entry 2 is FR, as the caption assertion confirms.
    TMenuItem* fr = Form->ReferenceLanguageMenuItem->Items(2);
    ASSERT_EQ(fr->Caption(), QStringLiteral("FR"));
    fr->Click();
    EXPECT_EQ(RefLang, QStringLiteral("FR"));
    // Choosing a language leaves only that menu entry checked.
    for (int i = 0; i < Form->ReferenceLanguageMenuItem->Count(); ++i)
        EXPECT_EQ(Form->ReferenceLanguageMenuItem->Items(i)->Checked(), i == 2);
    // The memo keeps its old text until another row is selected.
    EXPECT_EQ(Form->ReferenceTranslationDescriptionMemo->Text(), QStringLiteral("confirms"));
    // With FR as the reference language, selecting EN shows the French description in the
    // reference memo.
    ClickRow(Form->TransListView, 1);
    EXPECT_EQ(Form->ReferenceTranslationDescriptionMemo->Text(), QStringLiteral("valide"));
}

TEST_F(EditPanelTest, ShowTranslationFallsBackToTheReferenceText)
{
    Open();
    ClickNode(CancelPath);
    struct Case {
        const char* Name;
        QString Language;
        bool Fallback;
        QString Text;
        QString Selected;
    };
    // DE holds the entry, so fallback is never used; FR lacks it and has no fallback, so the edit
    // stays empty; XX is not loaded, so no row gets selected.
    const Case cases[] = {
        { "language holds the entry", QStringLiteral("DE"), true, QStringLiteral("Abbrechen"), QStringLiteral("DE") },
        { "no fallback", QStringLiteral("FR"), false, QString(), QStringLiteral("FR") },
        { "language not loaded", QStringLiteral("XX"), false, QString(), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The selection is cleared first so that each case shows which row, if any,
        // ShowTranslation selects by itself.
        Form->TransListView->SetSelected(nullptr);
        Form->ShowTranslation(c.Language, CancelKey(), c.Fallback, true);
        EXPECT_EQ(CurLang, c.Language);
        EXPECT_EQ(Form->TranslationEdit->Text(), c.Text);
        TListItem* selected = Form->TransListView->Selected();
        EXPECT_EQ(selected ? selected->Caption() : QString(), c.Selected);
    }
    // A reference language the application does not hold gives no fallback and no failure.
    RefLang = QStringLiteral("ES");
    Form->ShowTranslation(QStringLiteral("XX"), CancelKey(), true, false);
    EXPECT_TRUE(Form->TranslationEdit->Text().isEmpty());
    RefLang = QStringLiteral("EN");
    // With English as the reference language, the missing XX text falls back to the English
    // "Cancel".
    Form->ShowTranslation(QStringLiteral("XX"), CancelKey(), true, false);
    EXPECT_EQ(Form->TranslationEdit->Text(), QStringLiteral("Cancel"));
}

TEST_F(EditPanelTest, DeleteInTheListMenuRemovesOnlyTheRow)
{
    Open();
    ClickNode(OkPath);
    ClickRow(Form->TransListView, 0);
    // The list menu's delete removes only the row: the DE entry stays in memory, saving becomes
    // enabled, and a reload brings the row back.
    Form->Delete2->Click();
    EXPECT_EQ(Form->TransListView->Items()->Count(), 2);
    EXPECT_EQ(Form->TransListView->Items()->Item(0)->Caption(), QStringLiteral("EN"));
    EXPECT_TRUE(Form->SaveToolBarButton->Enabled());
    EXPECT_NE(Language("DE")->Items.Find(CurKey), nullptr);
    ClickNode(CancelPath);
    ClickNode(OkPath);
    EXPECT_EQ(Form->TransListView->Items()->Count(), 3);
}

TEST_F(EditPanelTest, KeyNoLanguageHoldsShowsTheLoadError)
{
    Open();
    // A key that no language holds makes the load report a single error dialog whose text wraps
    // the cause in parentheses.
    Form->LoadLangRecords(QStringLiteral("BETA"), QStringLiteral("NO.SUCH.KEY"));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Types[0], mtError);
    EXPECT_TRUE(Dialogs.Messages[0].startsWith(QStringLiteral("Error loading language records!\r\n(")));
    EXPECT_TRUE(Dialogs.Messages[0].endsWith(QLatin1Char(')')));
}

TEST_F(EditPanelTest, ListRowsAlternateTheirBackground)
{
    Open();
    ClickNode(OkPath);
    TListView* list = Form->TransListView;
    for (int i = 0; i < 3; ++i) {
        bool defaultDraw = false;
        // The brush is set to red first, so the test can see that the handler itself chose the
        // colour: white (0xFFFFFF) for even rows and 0xF5F5F5 for odd rows, with default drawing
        // left on.
        list->Canvas().Brush().SetColor(clRed);
        Form->TransListViewCustomDrawItem(list, list->Items()->Item(i), {}, defaultDraw);
        EXPECT_TRUE(defaultDraw);
        EXPECT_EQ(list->Canvas().Brush().Color(), i % 2 ? 0xF5F5F5 : 0xFFFFFF) << i;
    }
}

TEST(MainFormText, GenerateNewTextKeepsALeadingBlank)
{
    struct Case {
        const char* Org;
        const char* Edit;
        const char* Result;
    };
    // A leading blank of the original text is put in front of an edited text that lacks one: for
    // example, " old" and "new" give " new", while a text with no leading blank is taken
    // unchanged, and " " with an empty edit stays " ".
    const Case cases[] = {
        { " old", "new", " new" },
        { " old", " new", " new" },
        { "old", "new", "new" },
        { "", "new", "new" },
        { " ", "", " " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Org);
        EXPECT_EQ(TMainForm::GenerateNewText(QLatin1String(c.Org), QLatin1String(c.Edit)), QLatin1String(c.Result));
    }
}
