/*
 * Drives the main form's search box and consistency check against small XML stores written to
 * disk. After each action it checks the shared CurKey and CurLang values, the edit field and the
 * warning list. SearchTest writes a store, opens it through the fixture and selects SHOP before
 * anything else, because every expected hit is a SHOP entry. Search fills the combo box and clicks
 * the search button, which is the same path that Enter in the box takes. Warnings reads each
 * warning row back as a (language, key, note, picture) tuple, so rows can be compared and sorted
 * as whole values.
 */
#include "EditorFixture.h"

#include "translation/qzTranslation.h"

#include <QComboBox>
#include <algorithm>
#include <tuple>

using namespace EditorFixture;

namespace {

// SHOP holds EN and DE. DE lacks ONLYEN and SECOND, has a blank text for BLANK and one "%s" fewer
// for TWOARGS; XBTNX holds BTN only inside its key; DOUBLED has a doubled percent sign before the s.
const char* const ShopStore = R"(<?xml version="1.0" encoding="UTF-8"?>
<qzTranslation>
  <Applications>
    <SHOP Languages="EN,DE">
      <Items>
        <XBTNX><EN>Middle</EN><DE>Knopf</DE></XBTNX>
        <BTNOK><EN>Ok</EN><DE>Gut</DE></BTNOK>
        <TWOARGS><EN>From %s to %s</EN><DE>Von %s</DE></TWOARGS>
        <DOUBLED><EN>100%%s done</EN><DE>%s fertig</DE></DOUBLED>
        <BLANK><EN>Blank</EN><DE>   </DE></BLANK>
        <ONLYEN><EN>Only</EN></ONLYEN>
        <SECOND><EN>Needle in EN</EN></SECOND>
        <FINDME><EN>Hay</EN><DE>Nadel im Heu</DE></FINDME>
      </Items>
    </SHOP>
  </Applications>
</qzTranslation>
)";

// Each DE text here holds as many "%s" as its EN text and none is blank, so a check on this store
// has nothing to report.
const char* const CleanStore = R"(<?xml version="1.0" encoding="UTF-8"?>
<qzTranslation>
  <Applications>
    <SHOP Languages="EN,DE">
      <Items>
        <ONE><EN>One %s</EN><DE>Eins %s</DE></ONE>
      </Items>
    </SHOP>
  </Applications>
</qzTranslation>
)";

using Warning = std::tuple<QString, QString, QString, int>;

class SearchTest : public EditorTest {
protected:
    // ASSERT_EQ in a void helper returns only from this helper, so a failed selection does not end
    // the calling test by itself.
    void OpenShop(const char* Content)
    {
        WriteFile(StorePath, Content);
        Open();
        Form->SelectApplication(QStringLiteral("SHOP"));
        ASSERT_EQ(CurApp, QStringLiteral("SHOP"));
    }

    void Search(const QString& Text)
    {
        Form->SearchComboBox->SetText(Text);
        Form->SearchToolBarButton->Click();
    }

    // Column 0 holds the language, sub item 0 the key and sub item 1 the note. Rows are read in
    // the list's own order, so a test can assert where a row lies before sorting.
    std::vector<Warning> Warnings()
    {
        std::vector<Warning> rows;
        TListItems* items = Form->WarningListView->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TListItem* r = items->Item(i);
            rows.emplace_back(r->Caption(), r->SubItems().Get(0), r->SubItems().Get(1), r->ImageIndex());
        }
        return rows;
    }
};

} // namespace

// Hits may overlap: in "aaaa" the pattern "aa" starts at offsets 0, 1 and 2, giving 3. "100%%s"
// counts 1 because only the second percent sign starts a "%s". An empty text or an empty pattern
// gives 0.
TEST(CountOccurrences, CountsOverlappingHits)
{
    struct Case {
        const char* Text;
        const char* Sub;
        int Expected;
    };
    for (const Case& c : { Case { "a %s b %s", "%s", 2 }, Case { "100%%s", "%s", 1 }, Case { "aaaa", "aa", 3 },
             Case { "", "%s", 0 }, Case { "abc", "", 0 }, Case { "%s%s%s", "%s", 3 } }) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TMainForm::CountOccurrences(QString::fromUtf8(c.Text), QString::fromUtf8(c.Sub)), c.Expected);
    }
}

// "btn" reaches BTNOK through the start of its key, while XBTNX, which holds BTN only in the
// middle, is found through its texts. Text matches ignore case, so "NADEL" finds "Nadel im Heu".
// Each hit selects the language whose text matched, and that choice sets the edit field, its label
// and the selected row of the language list.
TEST_F(SearchTest, KeyPrefixBeforeTextsThenTextsInStoreOrder)
{
    OpenShop(ShopStore);
    struct Case {
        const char* Search;
        const char* Key;
        const char* Language;
        const char* Text;
    };
    // "btn" matches the key BTNOK; XBTNX holds it only in the middle and is found through its texts.
    for (const Case& c : { Case { "btn", "BTNOK", "EN", "Ok" }, Case { "knopf", "XBTNX", "DE", "Knopf" },
             Case { "NADEL", "FINDME", "DE", "Nadel im Heu" }, Case { "needle", "SECOND", "EN", "Needle in EN" } }) {
        SCOPED_TRACE(c.Search);
        Search(QString::fromUtf8(c.Search));
        EXPECT_EQ(CurKey, QLatin1String(c.Key));
        EXPECT_EQ(CurLang, QLatin1String(c.Language));
        EXPECT_EQ(Form->TranslationEdit->Text(), QString::fromUtf8(c.Text));
        EXPECT_EQ(Form->TranslationLabel->Caption(), QStringLiteral("Translation (%1)").arg(QLatin1String(c.Language)));
        // The ASSERT ends this case before the next line would use a null selection.
        ASSERT_NE(Form->TransListView->Selected(), nullptr);
        EXPECT_EQ(Form->TransListView->Selected()->Caption(), QLatin1String(c.Language));
    }

    // No hit: nothing changes and nothing is reported.
    Search(QStringLiteral("nowhere"));
    // SECOND is the entry of the last successful search, so CurKey staying there shows that a
    // failed search leaves the shown entry alone.
    EXPECT_EQ(CurKey, QStringLiteral("SECOND"));
    EXPECT_TRUE(Dialogs.Messages.empty());
}

// The history after each step is: "btn" gives [btn], "knopf" gives [knopf, btn], and the empty
// search adds nothing. Searching "btn" again moves it to the front instead of adding a second
// copy, giving [btn, knopf].
TEST_F(SearchTest, HistoryMostRecentFirstWithoutRepeats)
{
    OpenShop(ShopStore);
    Search(QStringLiteral("btn"));
    Search(QStringLiteral("knopf"));
    Search(QString());
    // Enter in the combo box searches too.
    QComboBox* box = qobject_cast<QComboBox*>(Form->SearchComboBox->Widget());
    ASSERT_NE(box, nullptr);
    // The key press goes to the focused widget, so the box must take focus before Enter is sent.
    box->setFocus();
    box->setEditText(QStringLiteral("btn"));
    GuiInput::KeyClick(box, Qt::Key_Return);
    EXPECT_EQ(CurKey, QStringLiteral("BTNOK"));
    EXPECT_EQ(Form->SearchComboBox->Items().ToStringList(), QStringList({ QStringLiteral("btn"), QStringLiteral("knopf") }));
}

TEST_F(SearchTest, TextOfAnUnsavedLanguageIsNotSearched)
{
    OpenShop(ShopStore);
    Form->Manager->AddTranslation(QStringLiteral("IT"));
    TqzTranslationItem item = Form->Manager->Translations.Items(QStringLiteral("EN"))->Items.Items(QStringLiteral("BTNOK"));
    item.Text = QStringLiteral("Soltanto qui");
    Form->Manager->Translations.Items(QStringLiteral("IT"))->Items.AddOrSetValue(QStringLiteral("BTNOK"), item);
    // CurKey is cleared first. "soltanto" appears only in the IT text, so any hit on it would
    // leave CurKey non-empty.
    CurKey.clear();
    Search(QStringLiteral("soltanto"));
    EXPECT_TRUE(CurKey.isEmpty());
}

// Expected findings from ShopStore: BLANK holds only spaces and counts as empty, and ONLYEN and
// SECOND are empty items in DE. TWOARGS has two "%s" in EN and one in DE. DOUBLED gives no row,
// because "100%%s done" and "%s fertig" each count one "%s".
TEST_F(SearchTest, CheckListsEmptyMissingAndPlaceholderRows)
{
    OpenShop(ShopStore);
    Form->CheckConsistencyMenuItem->Click();

    const QString empty = QStringLiteral("Item text is empty");
    const QString missing = QStringLiteral("Item not found");
    const QString placeholder = QStringLiteral("Placeholder problem");
    // The store gives DE empty items for the entries it lacks.
    std::vector<Warning> rows = Warnings();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], Warning(QStringLiteral("DE"), QStringLiteral("TWOARGS"), placeholder, TI_PLACEHOLDER_WARNING));
    // Tuples sort by language, then key, then note and picture, so the order of the empty-text
    // rows no longer matters.
    std::sort(rows.begin(), rows.end());
    const std::vector<Warning> expected = {
        { QStringLiteral("DE"), QStringLiteral("BLANK"), empty, TI_WARNING },
        { QStringLiteral("DE"), QStringLiteral("ONLYEN"), empty, TI_WARNING },
        { QStringLiteral("DE"), QStringLiteral("SECOND"), empty, TI_WARNING },
        { QStringLiteral("DE"), QStringLiteral("TWOARGS"), placeholder, TI_PLACEHOLDER_WARNING },
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(Form->WarningCount, 4);

    // The warnings cover the tree until "Close" is clicked.
    EXPECT_TRUE(Form->WarningListView->Showing());
    EXPECT_TRUE(Form->CloseCheckViewPanel->Showing());
    EXPECT_TRUE(Dialogs.Messages.empty());

    // Entries missing in memory are reported; a second check starts from an empty list.
    TqzTranslation* de = Form->Manager->Translations.Items(QStringLiteral("DE"));
    // Removing the entries from DE in memory, instead of blanking them, turns their note into
    // "Item not found".
    de->Items.Remove(QStringLiteral("ONLYEN"));
    de->Items.Remove(QStringLiteral("SECOND"));
    Form->CheckConsistencyMenuItem->Click();
    rows = Warnings();
    ASSERT_EQ(rows.size(), 4u);
    // Only rows[0] is checked in list order, where BLANK's empty-text row comes first. The other
    // three are sorted, so the missing rows may arrive in either order.
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows[0], Warning(QStringLiteral("DE"), QStringLiteral("BLANK"), empty, TI_WARNING));
    EXPECT_EQ(rows[1], Warning(QStringLiteral("DE"), QStringLiteral("ONLYEN"), missing, TI_WARNING));
    EXPECT_EQ(rows[2], Warning(QStringLiteral("DE"), QStringLiteral("SECOND"), missing, TI_WARNING));
    EXPECT_EQ(rows[3], Warning(QStringLiteral("DE"), QStringLiteral("TWOARGS"), placeholder, TI_PLACEHOLDER_WARNING));

    // A mouse click on the Close panel hides both the warning list and the panel itself, and the
    // tree shows again.
    GuiInput::MouseClick(Form->CloseCheckViewPanel->Widget());
    EXPECT_FALSE(Form->WarningListView->Visible());
    EXPECT_FALSE(Form->CloseCheckViewPanel->Visible());
    EXPECT_TRUE(Form->TransTreeView->Showing());
}

// Text counts as empty when nothing but characters at or below the space character remains.
// U+0001, U+001F, tab, CR, LF and space all go, while U+00A0, U+2003 and the x after U+0001 keep
// the text non-empty.
TEST_F(SearchTest, CheckTrimsControlCharactersButNotOtherSpaces)
{
    OpenShop(CleanStore);
    struct Case {
        QString text;
        bool empty;
    };
    const Case cases[] = {
        { QStringLiteral("\u0001\u001F"), true },
        { QStringLiteral(" \t\r\n "), true },
        { QStringLiteral("\u00A0"), false },
        { QStringLiteral("\u2003"), false },
        { QStringLiteral("\u0001x"), false },
    };
    TqzTranslation* de = Form->Manager->Translations.Items(QStringLiteral("DE"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Dialogs.Messages.clear();
        // The item is read, given the case's text and written back through AddOrSetValue, so
        // between cases only the DE text of ONE differs.
        TqzTranslationItem item = de->Items.Items(QStringLiteral("ONE"));
        item.Text = c.text;
        de->Items.AddOrSetValue(QStringLiteral("ONE"), item);
        Form->CheckConsistencyMenuItem->Click();
        std::vector<Warning> rows = Warnings();
        const bool reported = std::find(rows.begin(), rows.end(),
                                  Warning(QStringLiteral("DE"), QStringLiteral("ONE"),
                                      QStringLiteral("Item text is empty"), TI_WARNING))
            != rows.end();
        EXPECT_EQ(reported, c.empty);
    }
}

TEST_F(SearchTest, DoubleClickOnAWarningShowsItsEntry)
{
    OpenShop(ShopStore);
    Form->CheckConsistencyMenuItem->Click();
    TListItems* items = Form->WarningListView->Items();
    // The loop keeps the last row whose key is TWOARGS. If none is found it stays -1, and the
    // ASSERT below ends the test.
    int placeholderRow = -1;
    for (int i = 0; i < items->Count(); ++i)
        if (items->Item(i)->SubItems().Get(0) == QStringLiteral("TWOARGS"))
            placeholderRow = i;
    ASSERT_GE(placeholderRow, 0);
    items->Item(placeholderRow)->SetSelected(true);
    // OnDblClick is called directly with the list as sender, so the handler works on the selected
    // row without a real mouse event.
    Form->WarningListView->OnDblClick(Form->WarningListView);

    EXPECT_EQ(CurKey, QStringLiteral("TWOARGS"));
    EXPECT_EQ(CurLang, QStringLiteral("DE"));
    EXPECT_EQ(Form->TranslationEdit->Text(), QStringLiteral("Von %s"));

    // Without a selected row nothing happens.
    Form->WarningListView->SetItemIndex(-1);
    // CurKey is cleared so that any entry the handler opened would show; with ItemIndex -1 it must
    // stay empty.
    CurKey.clear();
    Form->WarningListView->OnDblClick(Form->WarningListView);
    EXPECT_TRUE(CurKey.isEmpty());
}

// A check with nothing to report shows exactly one information box, "No problems found!", and
// leaves the warning list and its Close panel hidden over the tree.
TEST_F(SearchTest, CheckWithoutFindingsReportsAndKeepsTheTree)
{
    OpenShop(CleanStore);
    Form->CheckConsistencyMenuItem->Click();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], QStringLiteral("No problems found!"));
    EXPECT_EQ(Dialogs.Types[0], mtInformation);
    EXPECT_FALSE(Form->WarningListView->Visible());
    EXPECT_FALSE(Form->CloseCheckViewPanel->Visible());
    EXPECT_TRUE(Form->TransTreeView->Showing());
}
