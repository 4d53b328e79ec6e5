/*
 * Tests that the editor opens a translation store kept in a database, once as an SQLite file and
 * once on PostgreSQL through two connection strings, edits it by mouse and keyboard, and saves it
 * back. FillStore creates the qz_language table from a script and saves EN and DE rows for
 * application SHOP. EditAndSave drives the main form with tree clicks, list-row clicks and the
 * Return key, then compares the table, read back by StoreRows, with the expected rows. The
 * fixture's DialogRecorder collects every message box, so an empty message list means nothing was
 * reported.
 */
#include "EditorFixture.h"

#include "foundation/qzRegistry.h"

#include "infrastructure/database/qzADODataSet.h"
#include "qzTestDb.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

using namespace EditorFixture;

namespace {

// Builds one item and stores it under the key GetItemKey derives from it; a second Put with the
// same key replaces the first entry instead of adding one.
void Put(TqzTranslation& T, TqzTranslationItemType Type, const char* Form, const char* ClassName,
    const char* Control, const char* Text, const char* Description = "")
{
    TqzTranslationItem item;
    item.ItemType = Type;
    item.Form = QLatin1String(Form);
    item.ClassName = QLatin1String(ClassName);
    item.Control = QLatin1String(Control);
    item.Text = QLatin1String(Text);
    item.Description = QLatin1String(Description);
    T.Items.AddOrSetValue(TqzTranslationTools::GetItemKey(item), item);
}

// SHOP in EN and DE; DE lacks the message.
void FillStore(const QString& Store, const char* Kind)
{
    // The dialect's qz_language.sql script runs first, so the table exists before either Save
    // writes rows.
    TADOConnection(TqzTranslationTools::GetConnectionString(Store)).ExecuteScript(qztest::SqlScript(QString::fromLatin1(Kind), QStringLiteral("qz_language.sql")));
    TqzTranslation en(Store);
    en.SetApplication(QStringLiteral("SHOP"));
    en.SetLanguageCodeISO2(QStringLiteral("EN"));
    Put(en, qzLIT_Component, "MAINFORM", "TBUTTON", "OKBUTTON", "OK", "confirms");
    Put(en, qzLIT_Item, "", "", "YES", "Yes");
    Put(en, qzLIT_Message, "", "", "SAVED", "Saved");
    ASSERT_TRUE(en.Save(true));
    TqzTranslation de(Store);
    de.SetApplication(QStringLiteral("SHOP"));
    de.SetLanguageCodeISO2(QStringLiteral("DE"));
    // DE gets no description here and no message at all, which is why SAVED later shows an empty
    // edit for DE.
    Put(de, qzLIT_Component, "MAINFORM", "TBUTTON", "OKBUTTON", "OK");
    Put(de, qzLIT_Item, "", "", "YES", "Ja");
    ASSERT_TRUE(de.Save(true));
}

// Every row of the table as "LANGCODE TYPE FORM.CLASS.CONTROL = TEXT (DESCRIPTION)", sorted.
QStringList StoreRows(const QString& Store)
{
    TqzADODataSet ds;
    ds.SetConnectionString(TqzTranslationTools::GetConnectionString(Store));
    ds.SetCommandText(QStringLiteral(
        "SELECT APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT, DESCRIPTION FROM qz_language"));
    ds.Open();
    QStringList rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        auto field = [&](const char* Name) { return ds.FieldByName(QLatin1String(Name)).AsString(); };
        rows << QStringLiteral("%1 %2 %3 %4.%5.%6 = %7 (%8)")
                    .arg(field("APPLICATION"), field("LANGCODE"), field("TYPE"), field("FORM"), field("CLASS"),
                        field("CONTROL"), field("TEXT"), field("DESCRIPTION"));
    }
    // Sorting removes any dependence on the order the database returns rows, so every "SHOP DE"
    // row comes before every "SHOP EN" row.
    rows.sort();
    return rows;
}

class DatabaseStoreTest : public EditorTest {
protected:
    // Finds the language list row whose caption matches and clicks its centre; the click must make
    // CurLang that language, or the test stops here.
    void ClickRow(const char* Language)
    {
        TListItems* rows = Form->TransListView->Items();
        for (int i = 0; i < rows->Count(); ++i)
            if (rows->Item(i)->Caption() == QLatin1String(Language)) {
                QTreeWidget* tree = Form->TransListView->Tree();
                GuiInput::MouseClick(
                    tree->viewport(), Qt::LeftButton, tree->visualItemRect(rows->Item(i)->Item()).center());
                ASSERT_EQ(CurLang, QLatin1String(Language));
                return;
            }
        // Reached only when no row carries the caption.
        FAIL() << "no row " << Language;
    }

    // Return in the edit commits both the text and the description to the selected entry for the
    // selected language.
    void Accept(const QString& Text, const QString& Description)
    {
        Form->TranslationEdit->SetText(Text);
        Form->TranslationDescriptionMemo->SetText(Description);
        GuiInput::KeyClick(Form->TranslationEdit->Widget(), Qt::Key_Return);
    }

    // Opens the store, changes a text, adds a missing one, deletes an entry and saves.
    void EditAndSave(const QString& Store)
    {
        Form->OpenTranslation(Store);
        ASSERT_TRUE(Dialogs.Messages.empty()) << qPrintable(Dialogs.Messages.front());
        EXPECT_EQ(ChildTexts(Form->TransTreeView, nullptr), QStringList { "SHOP" });
        // Items and messages list an empty form name.
        EXPECT_EQ(ChildTexts(Form->TransTreeView, NodeAt(Form->TransTreeView, "SHOP/CONTROLS")),
            (QStringList { "", "MAINFORM" }));

        ClickNode(QStringLiteral("SHOP/ITEMS/YES"));
        ClickRow("DE");
        EXPECT_EQ(Form->TranslationEdit->Text(), QStringLiteral("Ja"));
        // YES in DE goes from "Ja" to "Jawohl" with description "agrees", giving the row "SHOP DE
        // I ..YES = Jawohl (agrees)".
        Accept(QStringLiteral("Jawohl"), QStringLiteral("agrees"));

        ClickNode(QStringLiteral("SHOP/MESSAGES/SAVED"));
        ClickRow("DE");
        EXPECT_TRUE(Form->TranslationEdit->Text().isEmpty());
        // SAVED had no DE row, so accepting adds one with an empty description, printed as "()".
        Accept(QStringLiteral("Gespeichert"), QString());

        ClickNode(QStringLiteral("SHOP/CONTROLS/MAINFORM/TBUTTON/OKBUTTON"));
        // This hook answers Yes to the delete confirmation; the recorder's hook comes back right
        // after, so later messages are recorded again.
        const TMessageDlgHook old = SetMessageDlgHook([](const QString&, TMsgDlgType, TMsgDlgButtons) {
            return int(mrYes);
        });
        // Deleting OKBUTTON removes its EN and DE rows, so none of the four expected rows comes
        // from MAINFORM.
        Form->DeleteMenuItem->Click();
        SetMessageDlgHook(old);

        Form->SaveMenuItem->Click();
        EXPECT_TRUE(Dialogs.Messages.empty()) << qPrintable(Dialogs.Messages.front());
        // Items and messages have empty FORM and CLASS columns, which print as "..".
        EXPECT_EQ(StoreRows(Store),
            (QStringList { "SHOP DE I ..YES = Jawohl (agrees)", "SHOP DE M ..SAVED = Gespeichert ()",
                "SHOP EN I ..YES = Yes ()", "SHOP EN M ..SAVED = Saved ()" }));
    }
};

} // namespace

TEST_F(DatabaseStoreTest, AccessStoreFileEditedAndSaved)
{
    const QString store = Dir.filePath(QStringLiteral("texts.tvd"));
    FillStore(store, "sqlite");
    EditAndSave(store);
    EXPECT_EQ(Field(SB_STORE)->Text(), store);
    EXPECT_EQ(Form->Caption(), MainCaption + " - texts.tvd");
}

TEST_F(DatabaseStoreTest, PostgreSQLStoreByConnectionStringEditedAndSaved)
{
    QZ_REQUIRE_PG();
    qztest::TPgSchema schema;
    const QString password = qztest::PgEnv("QZ_TEST_PG_PASSWORD");
    ASSERT_FALSE(password.isEmpty());
    // Both connection strings reach the same schema; each pass drops the table first, so FillStore
    // always starts from an empty store.
    for (const QString& store : { qztest::PgOleDb(schema.Name), qztest::PgMsdasql(schema.Name) }) {
        SCOPED_TRACE(qPrintable(store));
        // Clears messages from the previous pass, so every empty-list check sees only this pass.
        Dialogs.Messages.clear();
        {
            TADOConnection c(qztest::PgOleDb(schema.Name));
            c.Execute(QStringLiteral("DROP TABLE IF EXISTS qz_language"));
        }
        FillStore(store, "postgresql");
        EditAndSave(store);
        // The window shows the store without its password.
        EXPECT_TRUE(Field(SB_STORE)->Visible());
        for (const QString& shown : { Field(SB_STORE)->Text(), Form->Caption() })
            for (const char* key : { "Password=", "Pwd=" })
                EXPECT_FALSE(shown.contains(QLatin1String(key) + password, Qt::CaseInsensitive))
                    << qPrintable(shown);
        // The status field shows the password value masked as "***".
        EXPECT_TRUE(Field(SB_STORE)->Text().contains(QStringLiteral("=***")));

        // Closed, the window records the store without its password; the next start reopens it
        // with the password the database client finds in its environment.
        Form->Close();
        const QString recorded = VarToStr(TqzRegistry::GetValue(HKEY_CURRENT_USER,
            QStringLiteral("SOFTWARE\\tevra\\TranslationManager"), "LastConnectionString", Variant(QString()),
            false));
        EXPECT_EQ(recorded, TMainForm::StoredConnectionString(store));
        EXPECT_FALSE(recorded.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
        EXPECT_FALSE(recorded.contains(QStringLiteral("Pwd"), Qt::CaseInsensitive));
        // PGPASSWORD is set only while the new window is built and shown, the time it reopens the
        // recorded store, and is removed afterwards.
        qputenv("PGPASSWORD", password.toUtf8());
        Form = std::make_unique<TMainForm>(nullptr);
        Form->Show();
        qunsetenv("PGPASSWORD");
        EXPECT_TRUE(Dialogs.Messages.empty()) << qPrintable(Dialogs.Messages.front());
        EXPECT_EQ(Form->Manager->ConnectionString, recorded);
        ClickNode(QStringLiteral("SHOP/ITEMS/YES"));
        ClickRow("DE");
        // "Jawohl" shows the reopened store holds the edit saved in this pass.
        EXPECT_EQ(Form->TranslationEdit->Text(), QStringLiteral("Jawohl"));
    }
}
