/*
 * Tests creating and deleting tree entries through the editor's menu handlers, adding a
 * translation, exporting, and saving to the store file. Each handler asks for a name through
 * NameDialog, whose answer Run queues before clicking the menu item. New entries live only in the
 * form's in-memory translations, with saving enabled, until a save through F2 or the Save command
 * writes them out. Stored reads the store afresh into a separate translation object, so it checks
 * the file rather than the form's memory; reopening through Open then shows which tree nodes
 * persisted.
 */
#include "EditorFixture.h"
#include "NameDialog.h"

#include "controls/QBRInfoPanel.h"
#include "editor/NewItemForm.h"
#include "infrastructure/database/qzADODataSet.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "qzTestDb.h"
#include "translation/qzTranslationTools.h"

#include <QRegularExpression>

using namespace EditorFixture;

namespace {

class EntriesTest : public EditorTest {
protected:
    // TryGetValue leaves t null when the code is absent, so an unloaded language yields nullptr.
    TqzTranslation* Language(const char* Code)
    {
        TqzTranslation* t = nullptr;
        Form->Manager->Translations.TryGetValue(QLatin1String(Code), t);
        return t;
    }
    TTreeNode* Node(const QString& Path) { return NodeAt(Form->TransTreeView, Path); }
    // Lists the texts of the children of the node at Path, in tree order, which lets tests check
    // both membership and sorting.
    QStringList Children(const QString& Path) { return ChildTexts(Form->TransTreeView, Node(Path)); }

    // Runs a handler with the dialog answered by Typed (Cancel when Ok is false).
    void Run(TMenuItem* Item, const QString& Typed, bool Ok = true)
    {
        // The answer is queued before the click because the handler shows the dialog itself;
        // processEvents then lets any events posted by the handler run before the test makes its
        // assertions.
        NameDialog::Answer(Typed, Ok);
        Item->Click();
        QCoreApplication::processEvents();
    }
    // The generated sub-entry of Menu for an application.
    TMenuItem* SubEntry(TMenuItem* Menu, const QString& App)
    {
        // Menu captions may carry '&' accelerator marks, so they are stripped from a copy before
        // comparing with the application name.
        for (int i = 0; i < Menu->Count(); ++i)
            if (QString(Menu->Items(i)->Caption()).remove(QLatin1Char('&')) == App)
                return Menu->Items(i);
        return nullptr;
    }
    // Keys the store holds for an application and language.
    bool Stored(const QString& Store, const char* App, const char* Code, const QString& Key)
    {
        // A separate translation object loads the store directly, so the result reflects what was
        // saved, not the form's memory; it is false if the load fails or the key is missing.
        TqzTranslation t(Store);
        return t.Load(QLatin1String(App), QLatin1String(Code)) && t.Items.ContainsKey(Key);
    }
    QString Key(const char* F, const char* C, const char* N)
    {
        return TqzTranslationTools::GetItemKey(QLatin1String(F), QLatin1String(C), QLatin1String(N));
    }
};

} // namespace

TEST_F(EntriesTest, NewClassNamesAreUpperCasedAndPrefixed)
{
    Open();
    struct Case {
        const char* Typed;
        const char* Node;
    };
    // Names are upper-cased, and the three cases show the T prefix: "button" becomes TBUTTON,
    // TEDIT stays unchanged, and "my class" becomes "TMY CLASS" with its blank kept.
    const Case cases[] = {
        { "button", "TBUTTON" },
        { "TEDIT", "TEDIT" },
        { "my class", "TMY CLASS" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        // The form is selected again for every case, because creating a class moves the selection
        // to the new class node.
        ClickNode(QStringLiteral("BETA/CONTROLS/ABOUTFORM"));
        Run(Form->NewClassMenuItem, QLatin1String(c.Typed));
        EXPECT_EQ(NameDialog::LastSeen()->Caption, "New class");
        EXPECT_EQ(NameDialog::LastSeen()->Label, "Class");
        TTreeNode* node = Node(QStringLiteral("BETA/CONTROLS/ABOUTFORM/") + QLatin1String(c.Node));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->ImageIndex(), XP_CLASS);
        EXPECT_EQ(Data(node)->ItemType, qzLIT_ClassNode);
        EXPECT_EQ(Data(node)->Application, "BETA");
        EXPECT_EQ(Form->TransTreeView->Selected(), node);
        EXPECT_TRUE(node->Parent()->Expanded());
    }
    // The new classes are sorted among the existing TLABEL.
    EXPECT_EQ(Children(QStringLiteral("BETA/CONTROLS/ABOUTFORM")),
        QStringList({ "TBUTTON", "TEDIT", "TLABEL", "TMY CLASS" }));
    // New class nodes are not entries: nothing to save.
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
}

TEST_F(EntriesTest, NewFormClassAndComponentAreSavedWithTheComponent)
{
    Open();
    ClickNode(QStringLiteral("BETA/CONTROLS"));
    // Form names are upper-cased without getting a T prefix: "tmainform" becomes TMAINFORM.
    Run(Form->NewFormMenuItem, QStringLiteral("tmainform"));
    EXPECT_EQ(NameDialog::LastSeen()->Caption, "New form");
    EXPECT_EQ(
        Children(QStringLiteral("BETA/CONTROLS")), QStringList({ "ABOUTFORM", "MAINFORM", "TMAINFORM" }));
    TTreeNode* form = Node(QStringLiteral("BETA/CONTROLS/TMAINFORM"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ImageIndex(), XP_FORM);
    EXPECT_EQ(Data(form)->ItemType, qzLIT_FormNode);
    EXPECT_EQ(Form->TransTreeView->Selected(), form);

    // Another form that gets no component is gone after the next opening.
    ClickNode(QStringLiteral("BETA/CONTROLS"));
    Run(Form->NewFormMenuItem, QStringLiteral("emptyform"));
    ASSERT_NE(Node(QStringLiteral("BETA/CONTROLS/EMPTYFORM")), nullptr);

    ClickNode(QStringLiteral("BETA/CONTROLS/TMAINFORM"));
    Run(Form->NewClassMenuItem, QStringLiteral("button"));
    ClickNode(QStringLiteral("BETA/CONTROLS/TMAINFORM/TBUTTON"));
    const QString keyBefore = CurKey;
    // Component names have their blanks replaced by underscores, so "ok button" becomes OK_BUTTON,
    // unlike class names, which keep their blanks.
    Run(Form->NewComponentMenuItem, QStringLiteral("ok button"));
    EXPECT_EQ(NameDialog::LastSeen()->Caption, "New Component");
    EXPECT_EQ(NameDialog::LastSeen()->Label, "Component");

    TTreeNode* leaf = Node(QStringLiteral("BETA/CONTROLS/TMAINFORM/TBUTTON/OK_BUTTON"));
    ASSERT_NE(leaf, nullptr);
    const QString key = Key("TMAINFORM", "TBUTTON", "OK_BUTTON");
    EXPECT_EQ(Data(leaf)->Key, key);
    EXPECT_EQ(Data(leaf)->ItemType, qzLIT_Component);
    EXPECT_EQ(leaf->ImageIndex(), XP_ENTRY);
    EXPECT_EQ(Form->TransTreeView->Selected(), leaf);
    // Selected without loading its records.
    EXPECT_EQ(CurKey, keyBefore);
    // The new entry exists only in the English translation, with empty text and unknown status; DE
    // has no copy.
    const TqzTranslationItem* item = Language("EN")->Items.Find(key);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ItemType, qzLIT_Component);
    EXPECT_EQ(item->Form, "TMAINFORM");
    EXPECT_EQ(item->ClassName, "TBUTTON");
    EXPECT_EQ(item->Control, "OK_BUTTON");
    EXPECT_TRUE(item->Text.isEmpty());
    EXPECT_EQ(item->Status, qzTIS_Unknown);
    EXPECT_EQ(Language("DE")->Items.Find(key), nullptr);
    EXPECT_TRUE(Form->SaveToolBarButton->Enabled());
    // Nothing reaches the store before the save.
    EXPECT_FALSE(Stored(StorePath, "BETA", "EN", key));

    // Releasing F2 on the form saves, clears the save button and shows no message.
    GuiInput::KeyRelease(Form->Widget(), Qt::Key_F2);
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_TRUE(Stored(StorePath, "BETA", "EN", key));
    // The rest of the store is unchanged.
    EXPECT_TRUE(Stored(StorePath, "BETA", "FR", Key("MAINFORM", "TBUTTON", "OKBUTTON")));

    // Reopening reads only what the store holds: the saved component brings back its form and
    // class, while the empty form does not come back.
    Open();
    EXPECT_NE(Node(QStringLiteral("BETA/CONTROLS/TMAINFORM/TBUTTON/OK_BUTTON")), nullptr);
    EXPECT_EQ(Node(QStringLiteral("BETA/CONTROLS/EMPTYFORM")), nullptr);
}

TEST_F(EntriesTest, NewItemsAndMessagesRefuseExistingKeys)
{
    Open();
    ClickNode(QStringLiteral("BETA/ITEMS"));
    // The typed name is trimmed, upper-cased and has its inner blank turned into an underscore,
    // becoming GREEN_APPLE.
    Run(Form->NewItemMenuItem, QStringLiteral("  green apple "));
    EXPECT_EQ(NameDialog::LastSeen()->Caption, "New Item");
    EXPECT_EQ(Children(QStringLiteral("BETA/ITEMS")), QStringList({ "APPLE", "GREEN_APPLE", "ZEBRA" }));
    TTreeNode* item = Node(QStringLiteral("BETA/ITEMS/GREEN_APPLE"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Data(item)->ItemType, qzLIT_Item);
    ASSERT_NE(Language("EN")->Items.Find(QStringLiteral("GREEN_APPLE")), nullptr);

    ClickNode(QStringLiteral("BETA/MESSAGES"));
    Run(Form->NewMessageMenuItem, QStringLiteral("loaded"));
    EXPECT_EQ(NameDialog::LastSeen()->Caption, "New Message");
    EXPECT_EQ(Children(QStringLiteral("BETA/MESSAGES")), QStringList({ "LOADED", "SAVED" }));
    EXPECT_EQ(Language("EN")->Items.Find(QStringLiteral("LOADED"))->ItemType, qzLIT_Message);

    // Refused silently: an existing name, the name of an entry of another kind, empty, cancelled.
    const int enCount = Language("EN")->Items.Count();
    struct Case {
        const char* Name;
        const char* Group;
        TMenuItem* Menu;
        const char* Typed;
        bool Ok;
    };
    // "zebra" already exists as an item, so it is refused as a message too: the check spans
    // entries of every kind.
    const Case cases[] = {
        { "existing item", "BETA/ITEMS", Form->NewItemMenuItem, "apple", true },
        { "existing message", "BETA/MESSAGES", Form->NewMessageMenuItem, "saved", true },
        { "item's name as message", "BETA/MESSAGES", Form->NewMessageMenuItem, "zebra", true },
        { "blanks only", "BETA/ITEMS", Form->NewItemMenuItem, "   ", true },
        { "cancelled", "BETA/ITEMS", Form->NewItemMenuItem, "pear", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClickNode(QLatin1String(c.Group));
        const QStringList before = Children(QLatin1String(c.Group));
        Run(c.Menu, QLatin1String(c.Typed), c.Ok);
        // The dialog is shown in every case; the refusal happens only after the answer, and it
        // adds no node, no entry and no pending save.
        EXPECT_TRUE(NameDialog::LastSeen()->Shown);
        EXPECT_EQ(Children(QLatin1String(c.Group)), before);
        EXPECT_EQ(Language("EN")->Items.Count(), enCount);
        EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
    }
    EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(EntriesTest, HandlersNeedTheirKindOfNode)
{
    Open();
    struct Case {
        const char* Path;
        TMenuItem* Menu;
    };
    // Each handler is clicked on a node of a kind it does not serve: no dialog appears and the
    // tree keeps its node count.
    const Case cases[] = {
        { "BETA/ITEMS", Form->NewComponentMenuItem },
        { "BETA/ITEMS", Form->NewFormMenuItem },
        { "BETA/CONTROLS", Form->NewItemMenuItem },
        { "BETA/CONTROLS/MAINFORM", Form->NewMessageMenuItem },
        { "BETA/CONTROLS/MAINFORM/TBUTTON", Form->NewClassMenuItem },
        { "BETA/ITEMS", Form->DeleteMenuItem },
        { "BETA", Form->NewItemMenuItem },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        ClickNode(QLatin1String(c.Path));
        const int count = Form->TransTreeView->Items()->Count();
        Run(c.Menu, QStringLiteral("name"), false);
        EXPECT_FALSE(NameDialog::LastSeen()->Shown);
        EXPECT_EQ(Form->TransTreeView->Items()->Count(), count);
    }
    EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(EntriesTest, DeletedEntryIsGoneFromTheFileAfterSave)
{
    Open();
    const QString path = QStringLiteral("BETA/CONTROLS/MAINFORM/TBUTTON/CANCELBUTTON");
    const QString key = Key("MAINFORM", "TBUTTON", "CANCELBUTTON");
    // The hook records each confirmation text, checks its type and returns the current answer; the
    // old hook is put back after the save.
    int answer = mrNo;
    std::vector<QString> asked;
    const TMessageDlgHook old = SetMessageDlgHook([&](const QString& msg, TMsgDlgType type, TMsgDlgButtons) {
        asked.push_back(msg);
        EXPECT_EQ(type, mtConfirmation);
        return answer;
    });

    ClickNode(path);
    Form->DeleteMenuItem->Click();
    ASSERT_EQ(asked.size(), 1u);
    // The confirmation text is "Delete Item /" followed by the tree path and a question mark.
    EXPECT_EQ(asked[0], "Delete Item /" + path + "?");
    EXPECT_NE(Node(path), nullptr);
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());

    // Answering yes removes the node and enables saving, but the key stays current and the store
    // is untouched until the save.
    answer = mrYes;
    Form->DeleteMenuItem->Click();
    EXPECT_EQ(Node(path), nullptr);
    EXPECT_EQ(Children(QStringLiteral("BETA/CONTROLS/MAINFORM/TBUTTON")), QStringList({ "OKBUTTON" }));
    EXPECT_TRUE(Form->SaveToolBarButton->Enabled());
    // Still in the store until the save; the list keeps showing it.
    EXPECT_TRUE(Stored(StorePath, "BETA", "DE", key));
    EXPECT_EQ(CurKey, key);

    // The save removes the key from all three languages and leaves the other entries in place.
    Form->SaveToolBarButton->Click();
    SetMessageDlgHook(old);
    for (const char* code : { "EN", "DE", "FR" })
        EXPECT_FALSE(Stored(StorePath, "BETA", code, key)) << code;
    EXPECT_TRUE(Stored(StorePath, "BETA", "EN", Key("MAINFORM", "TBUTTON", "OKBUTTON")));
    EXPECT_TRUE(Stored(StorePath, "BETA", "DE", QStringLiteral("APPLE")));
    Open();
    EXPECT_EQ(Node(path), nullptr);
}

TEST_F(EntriesTest, NewTranslationOfAnotherApplicationIsListedAfterSave)
{
    Open();
    ASSERT_EQ(CurApp, "BETA");
    // NewTranslationMenuItem carries one generated sub-entry per application; ALPHA is not the
    // open application.
    TMenuItem* alpha = SubEntry(Form->NewTranslationMenuItem, QStringLiteral("ALPHA"));
    ASSERT_NE(alpha, nullptr);
    const auto rows = NewTranslationLanguageList();
    // The answer here is an index into the dialog's drop-down list of languages, looked up by its
    // "DE (German)" text.
    NameDialog::Answer(QString(), true, rows->IndexOf(QStringLiteral("DE (German)")));
    alpha->Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(NameDialog::LastSeen()->Caption, "New Translation");
    EXPECT_EQ(NameDialog::LastSeen()->Label, "Language");
    EXPECT_TRUE(NameDialog::LastSeen()->DropDownList);
    EXPECT_EQ(NewItemForm->QBRInfoPanel->Subject(), "Create a new Translation for ALPHA");
    // Adding the translation switches the current application to ALPHA and loads an empty DE
    // translation, which is offered under StartTranslateMenuItem.
    EXPECT_EQ(CurApp, "ALPHA");
    ASSERT_NE(Language("DE"), nullptr);
    EXPECT_EQ(Language("DE")->Items.Count(), 0);
    EXPECT_TRUE(Form->SaveToolBarButton->Enabled());
    EXPECT_TRUE(Captions(Form->StartTranslateMenuItem).contains("DE"));

    // Cancelling adds nothing.
    NameDialog::Answer(QString(), false, 0);
    alpha->Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(Language("AA"), nullptr);

    // The new language reaches the file with its first accepted text.
    ClickNode(QStringLiteral("ALPHA/ITEMS/ONE"));
    TListItems* rows2 = Form->TransListView->Items();
    // The DE row is found by its caption, because its position depends on the languages loaded for
    // ALPHA.
    int deRow = -1;
    for (int i = 0; i < rows2->Count(); ++i)
        if (rows2->Item(i)->Caption() == "DE")
            deRow = i;
    ASSERT_GE(deRow, 0);
    QTreeWidget* list = Form->TransListView->Tree();
    GuiInput::MouseClick(
        list->viewport(), Qt::LeftButton, list->visualItemRect(rows2->Item(deRow)->Item()).center());
    ASSERT_EQ(CurLang, "DE");
    Form->TranslationEdit->SetText(QStringLiteral("Eins"));
    Form->AcceptImage->Click();
    ASSERT_TRUE(Form->SaveToolBarButton->Enabled());

    Form->SaveMenuItem->Click();
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_TRUE(Stored(StorePath, "ALPHA", "DE", QStringLiteral("ONE")));
    // After the save, the store lists DE for ALPHA next to the existing ES.
    const auto languages = Form->Manager->GetAvailableLanguages(StorePath, QStringLiteral("ALPHA"));
    EXPECT_GE(languages->IndexOf(QStringLiteral("DE")), 0);
    EXPECT_GE(languages->IndexOf(QStringLiteral("ES")), 0);
    QFile file(StorePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    // Reads the Languages attribute of the ALPHA element straight from the XML file, as a
    // comma-separated list, and checks that it contains DE.
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("<ALPHA Languages=\"([^\"]*)\"")).match(xml);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_TRUE(m.captured(1).split(QLatin1Char(',')).contains("DE")) << qPrintable(m.captured(1));
}

TEST_F(EntriesTest, ExportOfAnotherApplicationIntoOtherStores)
{
    Open();
    ASSERT_EQ(CurApp, "BETA");
    const QString xmlTarget = Dir.filePath(QStringLiteral("export.xml"));
    const QString tvdTarget = Dir.filePath(QStringLiteral("export.tvd"));
    // The sqlite schema script is run on the tvd target first, so the export has tables to write
    // into.
    TADOConnection(TqzTranslationTools::GetConnectionString(tvdTarget))
        .ExecuteScript(qztest::SqlScript(QStringLiteral("sqlite"), QStringLiteral("qz_language.sql")));
    TMenuItem* alpha = SubEntry(Form->ExportMenuItem, QStringLiteral("ALPHA"));
    ASSERT_NE(alpha, nullptr);
    // The same export is run into an XML target and a tvd target: each must receive both ALPHA
    // languages and nothing from BETA, report success with an information dialog, and restore the
    // default cursor.
    for (const QString& target : { xmlTarget, tvdTarget }) {
        SCOPED_TRACE(qPrintable(target));
        Dialogs.Messages.clear();
        Dialogs.Types.clear();
        Run(alpha, target);
        EXPECT_EQ(NameDialog::LastSeen()->Caption, "Export ALPHA");
        EXPECT_EQ(NameDialog::LastSeen()->Label, "ConnectionString (xml, tvd, t4, database provider)");
        EXPECT_EQ(NewItemForm->QBRInfoPanel->Subject(), "Export translation");
        EXPECT_EQ(CurApp, "ALPHA");
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_EQ(Dialogs.Messages[0], "Translation ALPHA successfully exported to " + target + ".");
        EXPECT_EQ(Dialogs.Types[0], mtInformation);
        EXPECT_TRUE(Stored(target, "ALPHA", "EN", QStringLiteral("ONE")));
        EXPECT_TRUE(Stored(target, "ALPHA", "ES", QStringLiteral("ONE")));
        EXPECT_FALSE(Stored(target, "BETA", "EN", QStringLiteral("APPLE")));
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
    // The open store stays the one saved to.
    for (auto& entry : Form->Manager->Translations)
        EXPECT_EQ(entry.second->ConnectionString(), StorePath);

    // A target of no kind, and a cancelled dialog.
    Dialogs.Messages.clear();
    Dialogs.Types.clear();
    // A target string of no known store kind gives a single error message; a cancelled dialog
    // gives none.
    Run(alpha, QStringLiteral("not a store"));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], "Translation ALPHA export exception!");
    EXPECT_EQ(Dialogs.Types[0], mtError);
    Dialogs.Messages.clear();
    Run(alpha, xmlTarget, false);
    EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(EntriesTest, F2AfterOpeningAnEntryDoesNothingAndSavesAfterAnAcceptedText)
{
    Open();
    QFile file(StorePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A byte snapshot of the store lets the test prove that F2 wrote nothing.
    const QByteArray before = file.readAll();
    file.close();

    // Opening an entry alone does not enable saving, so F2 leaves the file byte for byte
    // unchanged.
    ClickNode(QStringLiteral("BETA/ITEMS/ZEBRA"));
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
    GuiInput::KeyRelease(Form->Widget(), Qt::Key_F2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    TListItems* rows = Form->TransListView->Items();
    int deRow = -1;
    for (int i = 0; i < rows->Count(); ++i)
        if (rows->Item(i)->Caption() == "DE")
            deRow = i;
    ASSERT_GE(deRow, 0);
    QTreeWidget* list = Form->TransListView->Tree();
    GuiInput::MouseClick(
        list->viewport(), Qt::LeftButton, list->visualItemRect(rows->Item(deRow)->Item()).center());
    Form->TranslationEdit->SetText(QStringLiteral("Zebra"));
    Form->AcceptImage->Click();
    ASSERT_TRUE(Form->SaveToolBarButton->Enabled());
    // Once a text has been accepted, F2 writes it to the store, as the fresh DE load below shows.
    GuiInput::KeyRelease(Form->Widget(), Qt::Key_F2);
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
    TqzTranslation de(StorePath);
    ASSERT_TRUE(de.Load(QStringLiteral("BETA"), QStringLiteral("DE")));
    ASSERT_NE(de.Items.Find(QStringLiteral("ZEBRA")), nullptr);
    EXPECT_EQ(de.Items.Find(QStringLiteral("ZEBRA"))->Text, "Zebra");
    EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(EntriesTest, EnterConfirmsTheNameDialogAndF2SavesTheNewEntry)
{
    Open();
    ClickNode(QStringLiteral("BETA/ITEMS"));
    const QString keyBefore = CurKey;
    // This time the dialog is closed by an Enter key press instead of a queued button answer.
    NameDialog::AnswerByEnter(QStringLiteral("pear"));
    Form->NewItemMenuItem->Click();
    ASSERT_TRUE(NameDialog::LastSeen()->Shown);
    // The Enter key is released after the dialog has closed, over the tree that has the focus again.
    GuiInput::KeyRelease(Form->TransTreeView->Tree(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_NE(Node(QStringLiteral("BETA/ITEMS/PEAR")), nullptr);
    EXPECT_EQ(Form->TransTreeView->Selected(), Node(QStringLiteral("BETA/ITEMS/PEAR")));
    // The new item is selected without its records being loaded, so CurKey keeps its previous
    // value.
    EXPECT_EQ(CurKey, keyBefore);
    EXPECT_TRUE(Form->SaveToolBarButton->Enabled());

    GuiInput::KeyRelease(Form->Widget(), Qt::Key_F2);
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_TRUE(Stored(StorePath, "BETA", "EN", QStringLiteral("PEAR")));

    // Released keys that were not pressed in a dialog still reach the tree.
    GuiInput::KeyRelease(Form->TransTreeView->Tree(), Qt::Key_Return);
    // The Return release on the tree loads the records of the selected node, so PEAR becomes the
    // current key.
    EXPECT_EQ(CurKey, QStringLiteral("PEAR"));
}

TEST_F(EntriesTest, XMLStoreRefusesEntryNamesNoElementCanCarry)
{
    Open();
    // A form and a class whose names contain a blank are created here, since the cases below add
    // components beneath them; the refusal comes only when a component is added under them.
    ClickNode(QStringLiteral("BETA/CONTROLS"));
    Run(Form->NewFormMenuItem, QStringLiteral("about box"));
    ClickNode(QStringLiteral("BETA/CONTROLS/ABOUT BOX"));
    Run(Form->NewClassMenuItem, QStringLiteral("button"));
    ClickNode(QStringLiteral("BETA/CONTROLS/MAINFORM"));
    Run(Form->NewClassMenuItem, QStringLiteral("my class"));

    struct Case {
        const char* name;
        const char* group;
        TMenuItem* menu;
        const char* typed;
        const char* refused; // the name the message shows
    };
    // The message names the part that was refused: the item or message name, the form or class
    // containing the blank, or the component name after underscoring.
    const Case cases[] = {
        { "item with a leading digit", "BETA/ITEMS", Form->NewItemMenuItem, "1st", "1ST" },
        { "message with a sign", "BETA/MESSAGES", Form->NewMessageMenuItem, "a/b", "A/B" },
        { "component under a form with a blank", "BETA/CONTROLS/ABOUT BOX/TBUTTON",
            Form->NewComponentMenuItem, "ok", "ABOUT BOX" },
        { "component under a class with a blank", "BETA/CONTROLS/MAINFORM/TMY CLASS",
            Form->NewComponentMenuItem, "ok", "TMY CLASS" },
        { "component with a leading digit", "BETA/CONTROLS/MAINFORM/TBUTTON", Form->NewComponentMenuItem,
            "2nd button", "2ND_BUTTON" },
    };
    const int itemsBefore = Language("EN")->Items.Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs.Messages.clear();
        Dialogs.Types.clear();
        // The children are read before the group is clicked, so the comparison covers everything
        // the handler might add.
        const QStringList childrenBefore = Children(QLatin1String(c.group));
        ClickNode(QLatin1String(c.group));
        Run(c.menu, QLatin1String(c.typed));
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_EQ(Dialogs.Types[0], mtError);
        EXPECT_TRUE(Dialogs.Messages[0].contains(QLatin1String(c.refused)))
            << Dialogs.Messages[0].toStdString();
        EXPECT_EQ(Children(QLatin1String(c.group)), childrenBefore);
        EXPECT_EQ(Language("EN")->Items.Count(), itemsBefore);
        // A refused name leaves nothing pending, so the save button stays disabled.
        EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
    }

    // A valid name is still taken, and the save that follows succeeds.
    Dialogs.Messages.clear();
    ClickNode(QStringLiteral("BETA/ITEMS"));
    Run(Form->NewItemMenuItem, QStringLiteral("first"));
    GuiInput::KeyRelease(Form->Widget(), Qt::Key_F2);
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_TRUE(Stored(StorePath, "BETA", "EN", QStringLiteral("FIRST")));
}
