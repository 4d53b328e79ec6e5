/*
 * Tests export to and load from the T4 store, a tree of nodes in the qz_configuration table, once
 * for each installation database kind. An in-memory translation bound to its own XML file is
 * exported with the connection string T4. The export writes one node per entry under the
 * application's Components, Items or Messages branch, with one value per language, and the
 * translation stays bound to its own file. A translation opened on T4 rebuilds entries from the
 * tree: names come back upper-cased, notes dropped, texts trimmed and line feeds turned into CR
 * LF. Further tests cover deletion, form filters, repeat exports, an unreachable database and a
 * tree whose rows loop.
 */
#include "translation/qzTranslationT4.h"

#include "platform/rtl/SysUtils.h"
#include "qzTestInstallation.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qztest::TInstallation;

namespace {

// Every node path checked here starts with this prefix followed by APP, the upper-cased form of
// the App that Source sets.
const QString Tree = QStringLiteral("tevra/Classes/Translations/");

// One exported entry: its kind and names, the text written and the text the tree is expected to
// give back.
struct Entry {
    TqzTranslationItemType Type;
    const char* Form;
    const char* ClassName;
    const char* Control;
    const char* Text; // as written
    const char* Loaded; // as read back
};

// APP in DE; notes are set on every entry and must not reach the tree.
const Entry German[] = {
    { qzLIT_Component, "MAINFORM", "TBUTTON", "OKBUTTON", "OK", "OK" },
    { qzLIT_Component, "MAINFORM", "TLABEL", "TITLE", "Titel", "Titel" },
    { qzLIT_Component, "ABOUTFORM", "TLABEL", "VERSION", "  Version ", "Version" },
    { qzLIT_Item, "", "", "APPLE", "Apfel", "Apfel" },
    { qzLIT_Item, "", "", "IN/OUT", "Ein/Aus", "Ein/Aus" },
    { qzLIT_Message, "", "", "SAVED", "Gespeichert\nund fertig", "Gespeichert\r\nund fertig" },
};

// Builds an item from an entry, with a note derived from the control name, so a search for values
// starting with note finds any note that leaked into the tree.
TqzTranslationItem Item(const Entry& E, const QString& Text)
{
    TqzTranslationItem item = TqzTranslationTools::GetNewTranslationItem();
    item.ItemType = E.Type;
    item.Form = QString::fromUtf8(E.Form);
    item.ClassName = QString::fromUtf8(E.ClassName);
    item.Control = QString::fromUtf8(E.Control);
    item.Text = Text;
    item.Description = QStringLiteral("note of ") + item.Control;
    return item;
}

// The same key serves the exported and the reloaded translation; for example APPLE, with empty
// form and class, gives the key APPLE.
QString Key(const Entry& E)
{
    return TqzTranslationTools::GetItemKey(
        QString::fromUtf8(E.Form), QString::fromUtf8(E.ClassName), QString::fromUtf8(E.Control));
}

// A translation of APP bound to an XML file that does not exist, as the editor holds one.
class Source {
public:
    // Dir is declared before T, so the temporary directory already exists when T's file path is
    // taken in the initialiser.
    explicit Source(const char* Language)
        : T(Dir.filePath(QStringLiteral("own.xml")))
    {
        // Mixed case, so the tests show the tree path is upper-cased on export.
        T.SetApplication(QStringLiteral("App"));
        T.SetLanguageCodeISO2(QLatin1StringView(Language));
    }
    void Put(const Entry& E, const QString& Text)
    {
        const TqzTranslationItem item = Item(E, Text);
        // AddOrSetValue replaces an entry with the same key, which is how later tests change one
        // text.
        T.Items.AddOrSetValue(TqzTranslationTools::GetItemKey(item), item);
    }
    QTemporaryDir Dir;
    TqzTranslation T;
};

void FillGermanSource(Source& S)
{
    for (const Entry& e : German)
        S.Put(e, QString::fromUtf8(e.Text));
}

// What the tree gives for an application and language.
std::unique_ptr<TqzTranslation> LoadTree(const char* Application, const char* Language, const char* Form = "")
{
    // The Load result is checked in place rather than returned, so callers always get the
    // translation, which the unique_ptr owns.
    auto t = std::make_unique<TqzTranslation>(QStringLiteral("T4"));
    EXPECT_TRUE(
        t->Load(QLatin1StringView(Application), QLatin1StringView(Language), QLatin1StringView(Form)));
    return t;
}

} // namespace

TEST(qzTranslationT4, ExportWritesTheTextsIntoTheTreeAndLoadsThemBackWithoutNotes)
{
    // Each test repeats the same steps once for each database kind returned by InstallationDbs,
    // with a fresh installation per kind.
    for (const auto kind : qztest::InstallationDbs()) {
        SCOPED_TRACE(qztest::DbName(kind));
        TInstallation installation(kind);
        // Lower-case de, to show the language is stored as DE in the tree.
        Source de("de");
        FillGermanSource(de);
        Source en("EN");
        en.Put(German[0], QStringLiteral("OK"));
        en.Put(German[3], QStringLiteral("Apple"));

        // The kind of store is recognised in any case.
        ASSERT_TRUE(de.T.Export(QStringLiteral("t4")));
        ASSERT_TRUE(en.T.Export(QStringLiteral("T4")));
        // Exporting to T4 does not rebind the translation: it keeps its own XML file and
        // connection type.
        EXPECT_EQ(de.T.ConnectionString(), de.Dir.filePath(QStringLiteral("own.xml")));
        EXPECT_EQ(de.T.ConnectionType(), qzTCT_XML);

        // One node per entry, one value per language holding the text as it was in memory.
        EXPECT_EQ(installation.Values(Tree + QStringLiteral("APP/Components/MAINFORM/TBUTTON/OKBUTTON")),
            QStringList({ "DE|OK", "EN|OK" }));
        // The padding survives the export, because trimming happens only on load.
        EXPECT_EQ(installation.Values(Tree + QStringLiteral("APP/Components/ABOUTFORM/TLABEL/VERSION")),
            QStringList({ "DE|  Version " }));
        // The export writes the bare line feed unchanged.
        EXPECT_EQ(installation.Values(Tree + QStringLiteral("APP/Messages/SAVED")),
            QStringList({ "DE|Gespeichert\nund fertig" }));
        EXPECT_EQ(installation.Values(Tree + QStringLiteral("APP/Items/APPLE")),
            QStringList({ "DE|Apfel", "EN|Apple" }));
        // A "/" in a name keeps the entry one node.
        EXPECT_EQ(installation.Values(Tree + QStringLiteral("APP/Items/IN")), QStringList({ "<no node>" }));
        // IN/OUT is stored as one node of that name with an empty value, not as a node IN with a
        // child OUT.
        EXPECT_EQ(installation.Rows(
                      QStringLiteral("SELECT KEYVALUE FROM qz_configuration WHERE KEYNAME = 'IN/OUT'")),
            QStringList({ "" }));
        // No note anywhere.
        EXPECT_TRUE(
            installation.Rows(QStringLiteral("SELECT ID FROM qz_configuration WHERE KEYVALUE LIKE 'note%'"))
                .isEmpty());

        // Lower-case app still finds the upper-cased node.
        const auto loaded = LoadTree("app", "DE");
        EXPECT_EQ(loaded->Items.Count(), int(std::size(German)));
        for (const Entry& e : German) {
            SCOPED_TRACE(e.Control);
            const TqzTranslationItem* item = loaded->Items.Find(Key(e));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->ItemType, e.Type);
            EXPECT_EQ(item->Form, QString::fromUtf8(e.Form));
            EXPECT_EQ(item->ClassName, QString::fromUtf8(e.ClassName));
            EXPECT_EQ(item->Control, QString::fromUtf8(e.Control));
            EXPECT_EQ(item->Text, QString::fromUtf8(e.Loaded));
            // Notes are not stored in the tree, so every entry comes back without one.
            EXPECT_EQ(item->Description, QString());
            EXPECT_EQ(item->Status, qzTIS_Active);
        }
        // English has two texts; the entries of the other language read as empty texts.
        const auto english = LoadTree("APP", "EN");
        // All six entries come back for EN because the nodes are shared between languages; four of
        // them have no EN value.
        EXPECT_EQ(english->Items.Count(), int(std::size(German)));
        EXPECT_EQ(english->GetComponentText("MAINFORM", "TBUTTON", "OKBUTTON", "-"), "OK");
        EXPECT_EQ(english->GetMetaTag("APPLE", "-"), "Apple");
        // SAVED has no EN value, so it reads as an empty text, not as the default.
        EXPECT_EQ(english->GetMetaTag("SAVED", "-"), "");
    }
}

TEST(qzTranslationT4, DeletedEntryLosesOnlyItsValueAndStaysInItems)
{
    for (const auto kind : qztest::InstallationDbs()) {
        SCOPED_TRACE(qztest::DbName(kind));
        TInstallation installation(kind);
        Source de("DE");
        FillGermanSource(de);
        Source en("EN");
        en.Put(German[3], QStringLiteral("Apple"));
        ASSERT_TRUE(de.T.Export(QStringLiteral("T4")));
        ASSERT_TRUE(en.T.Export(QStringLiteral("T4")));

        // DeleteItem only marks the entry; the next export removes just the DE value of the APPLE
        // node.
        de.T.DeleteItem(Key(German[3]));
        ASSERT_TRUE(de.T.Export(QStringLiteral("T4")));
        // After exporting to T4 the entry stays in Items, still marked deleted, unlike the XML
        // export below.
        const TqzTranslationItem* kept = de.T.Items.Find(Key(German[3]));
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->Status, qzTIS_Deleted);
        // The node and the other language stay.
        EXPECT_EQ(installation.Values(Tree + QStringLiteral("APP/Items/APPLE")), QStringList({ "EN|Apple" }));
        // So the entry comes back, empty in this language.
        const auto loaded = LoadTree("APP", "DE");
        // The node survives because of its EN value, so DE gets the entry back as an active empty
        // text.
        const TqzTranslationItem* back = loaded->Items.Find(Key(German[3]));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Text, QString());
        EXPECT_EQ(back->Status, qzTIS_Active);

        // A later save into another store deletes it there as well (the XML file takes no "/" in names).
        de.T.Items.Remove(Key(German[4]));
        const QString xml = de.Dir.filePath(QStringLiteral("other.xml"));
        // Export to an XML path leaves the deleted entry out of the file and drops it from Items.
        ASSERT_TRUE(de.T.Export(xml));
        EXPECT_FALSE(de.T.Items.ContainsKey(Key(German[3])));
        TqzTranslation other(xml);
        ASSERT_TRUE(other.Load(QStringLiteral("APP"), QStringLiteral("DE")));
        EXPECT_FALSE(other.Items.ContainsKey(Key(German[3])));
        // Six entries less the removed IN/OUT and the deleted APPLE leave four.
        EXPECT_EQ(other.Items.Count(), int(std::size(German)) - 2);

        // Deleting an entry the tree never held changes nothing.
        Source fr("FR");
        // FR never wrote to the tree, so its deleted entry has no value to remove.
        fr.Put(German[0], QStringLiteral("D'accord"));
        fr.T.DeleteItem(Key(German[0]));
        const int writes = installation.AllWrites();
        ASSERT_TRUE(fr.T.Export(QStringLiteral("T4")));
        // AllWrites counts statements sent to the database; an unchanged count means nothing was
        // written, not even a node.
        EXPECT_EQ(installation.AllWrites(), writes);
    }
}

TEST(qzTranslationT4, FormFilterAndFormsWithoutClasses)
{
    for (const auto kind : qztest::InstallationDbs()) {
        SCOPED_TRACE(qztest::DbName(kind));
        TInstallation installation(kind);
        Source de("DE");
        FillGermanSource(de);
        ASSERT_TRUE(de.T.Export(QStringLiteral("T4")));

        // A form filter reads only that form's components.
        const auto mainForm = LoadTree("APP", "DE", "mainform");
        // Only MAINFORM's two components are read; items and messages are left out under a form
        // filter.
        EXPECT_EQ(mainForm->Items.Count(), 2);
        EXPECT_EQ(mainForm->GetComponentText("MAINFORM", "TLABEL", "TITLE", "-"), "Titel");

        // A form that has no node yet gets one and reads nothing; an application likewise.
        EXPECT_EQ(LoadTree("APP", "DE", "NEWFORM")->Items.Count(), 0);
        // Loading creates the missing form node as a side effect, and the next line does the same
        // for an application.
        EXPECT_FALSE(installation.NodeId(Tree + QStringLiteral("APP/Components/NEWFORM")).isEmpty());
        EXPECT_EQ(LoadTree("OTHER", "DE")->Items.Count(), 0);
        EXPECT_FALSE(installation.NodeId(Tree + QStringLiteral("OTHER")).isEmpty());

        // The new form node has no classes: it reads as one component entry with empty names.
        const auto all = LoadTree("APP", "DE");
        // Seven entries: the six German ones plus one empty component standing for NEWFORM.
        EXPECT_EQ(all->Items.Count(), int(std::size(German)) + 1);
        // All three names are empty, so the key is empty too.
        const TqzTranslationItem* empty = all->Items.Find(QString());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->ItemType, qzLIT_Component);
        EXPECT_TRUE(empty->Form.isEmpty() && empty->ClassName.isEmpty() && empty->Control.isEmpty());
        EXPECT_EQ(empty->Text, QString());
    }
}

TEST(qzTranslationT4, SavingAnUnchangedTranslationAgainWritesNothing)
{
    for (const auto kind : qztest::InstallationDbs()) {
        SCOPED_TRACE(qztest::DbName(kind));
        TInstallation installation(kind);
        Source de("DE");
        FillGermanSource(de);
        ASSERT_TRUE(de.T.Export(QStringLiteral("T4")));
        const int inserts = installation.Writes(QStringLiteral("INSERT"));
        // Writes counts statements of one kind; the first export needs at least one insert per
        // entry.
        EXPECT_GE(inserts, int(std::size(German)));

        ASSERT_TRUE(de.T.Export(QStringLiteral("T4")));
        // The second export of the same texts sends no statement, so the total still equals the
        // first run's inserts.
        EXPECT_EQ(installation.AllWrites(), inserts);

        // A changed text rewrites its value only.
        de.Put(German[1], QStringLiteral("Überschrift"));
        // The changed title causes one update of its value, with no new rows and no deletions.
        ASSERT_TRUE(de.T.Export(QStringLiteral("T4")));
        EXPECT_EQ(installation.Writes(QStringLiteral("INSERT")), inserts);
        EXPECT_EQ(installation.Writes(QStringLiteral("UPDATE")), 1);
        EXPECT_EQ(installation.Writes(QStringLiteral("DELETE")), 0);
        EXPECT_EQ(installation.Values(Tree + QStringLiteral("APP/Components/MAINFORM/TLABEL/TITLE")),
            QStringList({ "DE|Überschrift" }));
    }
}

TEST(qzTranslationT4, UnreachableDatabaseRaisesAndTheExportKeepsItsOwnStore)
{
    // Only SQLite is used, since the broken connection is the point of the test.
    TInstallation installation(qztest::TInstallationDb::SQLite);
    installation.BreakConnection();
    Source de("DE");
    FillGermanSource(de);
    try {
        de.T.Export(QStringLiteral("T4"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
        // The message must not reveal the password held in the connection string.
        EXPECT_FALSE(e.Message().contains(qztest::TInstallation::BrokenPassword)) << qPrintable(e.Message());
    }
    // The failed export leaves the translation bound to its own XML file.
    EXPECT_EQ(de.T.ConnectionType(), qzTCT_XML);
    TqzTranslation t(QStringLiteral("T4"));
    EXPECT_THROW(t.Load(QStringLiteral("APP"), QStringLiteral("DE")), Exception);
    // The failed load leaves Items empty.
    EXPECT_EQ(t.Items.Count(), 0);
}

// A table without keys can hold a node row that carries the id of one of its own ancestors: the load
// reports the damaged tree instead of descending without end.
TEST(qzTranslationT4, LoadingATreeWhoseRowsLoopBackRaises)
{
    for (const auto kind : qztest::InstallationDbs()) {
        SCOPED_TRACE(qztest::DbName(kind));
        // false leaves the table to this test, which creates it below without keys, so a row can
        // repeat an existing id.
        TInstallation installation(kind, false);
        TADOConnection db(installation.ConnectionString);
        db.Execute(QStringLiteral("CREATE TABLE qz_configuration (ID VARCHAR(32), PARENTID VARCHAR(32), "
                                  "KEYNAME TEXT, DIMENSION TEXT, DATATYPE VARCHAR(32), KEYVALUE TEXT)"));
        Source de("DE");
        FillGermanSource(de);
        ASSERT_TRUE(de.T.Export(QStringLiteral("T4")));
        EXPECT_EQ(LoadTree("APP", "DE")->Items.Count(), int(std::size(German)));

        // Ids of the application node and of one of its descendants, the MAINFORM node.
        const QString app = installation.NodeId(Tree + QStringLiteral("APP"));
        const QString form = installation.NodeId(Tree + QStringLiteral("APP/Components/MAINFORM"));
        ASSERT_FALSE(app.isEmpty());
        ASSERT_FALSE(form.isEmpty());
        // The new row reuses the application's id under the form as parent, so the application
        // node appears again below itself and the tree loops.
        db.Execute(QStringLiteral("INSERT INTO qz_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                                  "VALUES ('%1', '%2', 'LOOP', 'TREE', '')")
                       .arg(app, form));
        TqzTranslation t(QStringLiteral("T4"));
        try {
            t.Load(QStringLiteral("APP"), QStringLiteral("DE"));
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("damaged configuration tree: node ")))
                << qPrintable(e.Message());
        }
    }
}
