/*
 * Tests the database store of translations against SQLite and, when a PostgreSQL server is
 * reachable, against PostgreSQL through two connection kinds. DBStores creates each store in a
 * temporary directory or schema with the shipped qz_language.sql script. FillGerman gives a fixed
 * set of five items to save. RowCount, ChangedByControl and Texts read the table directly to
 * compare it with what a save wrote. Later tests use a key-less table from LooseStores, a trigger
 * or constraint that refuses one text, and a child run of this same test program that is killed
 * while it saves.
 */
#include "translation/qzTranslationDB.h"

#include "infrastructure/database/qzADODataSet.h"
#include "platform/rtl/Clock.h"
#include "qzTestDb.h"
#include "qzTestTranslationItems.h"
#include "qzTestWait.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// One database store per kind of connection, each with the shipped schema.
struct Store {
    std::string Name;
    QString ConnectionString; // as the translation names the store
};

// Builds the stores the tests loop over. Dir and Schemas keep the SQLite files and PostgreSQL
// schemas alive as long as the object, and All lists the stores in the order they were added.
class DBStores {
public:
    DBStores()
    {
        const QString sqlite = Dir.filePath(QStringLiteral("store.db"));
        // A full connection string naming the SQLite file.
        Add("SQLite", QStringLiteral("Provider=SQLite;Data Source=") + sqlite, "sqlite");
        // An Access store path served by SQLite.
        const QString tvd = Dir.filePath(QStringLiteral("texts.tvd"));
        Add("tvd file", tvd, "sqlite");
        // PostgreSQL stores are added only when a server is available. Each gets its own schema,
        // one reached through PgOleDb and one through PgMsdasql.
        if (qztest::PgAvailable()) {
            Schemas.push_back(std::make_unique<qztest::TPgSchema>());
            Add("PostgreSQL", qztest::PgOleDb(Schemas.back()->Name), "postgresql");
            Schemas.push_back(std::make_unique<qztest::TPgSchema>());
            Add("ODBC", qztest::PgMsdasql(Schemas.back()->Name), "postgresql");
        }
    }

    QTemporaryDir Dir;
    std::vector<std::unique_ptr<qztest::TPgSchema>> Schemas;
    std::vector<Store> All;

private:
    void Add(const char* Name, const QString& ConStr, const char* Kind)
    {
        // The schema script runs on the full connection string from GetConnectionString, while the
        // Store keeps ConStr as given, as a translation would name it.
        TADOConnection(TqzTranslationTools::GetConnectionString(ConStr))
            .ExecuteScript(qztest::SqlScript(QString::fromLatin1(Kind), QStringLiteral("qz_language.sql")));
        All.push_back({ Name, ConStr });
    }
};

// APP in DE: three components of two forms, one item, one message.
void FillGerman(TqzTranslation& T)
{
    // Application and language are set in lower case. The later loads with "App" and "APP" still
    // find them.
    T.SetApplication(QStringLiteral("app"));
    T.SetLanguageCodeISO2(QStringLiteral("de"));
    // The padding of "  OK  " and the mix of CR LF, a lone LF and a trailing LF in LBLINFO are
    // what the load tests check.
    qztest::PutItem(
        T, qztest::TranslationItem(qzLIT_Component, "MAINFORM", "TBUTTON", "BTNOK", "  OK  ", "Knopf"));
    qztest::PutItem(
        T, qztest::TranslationItem(qzLIT_Component, "MAINFORM", "TLABEL", "LBLINFO", "Zeile 1\r\nZeile 2\n"));
    qztest::PutItem(
        T, qztest::TranslationItem(qzLIT_Component, "OPTIONS", "TBUTTON", "BTNSAVE", "Speichern"));
    // Items and messages have an empty form and class, which the form filter and the list of forms
    // rely on.
    qztest::PutItem(T, qztest::TranslationItem(qzLIT_Item, "", "", "ITMYES", "Ja"));
    qztest::PutItem(T, qztest::TranslationItem(qzLIT_Message, "", "", "MSGSAVED", "Gespeichert: %s"));
}

// Where is appended as it stands, so it must start with a blank, as in " WHERE FORM = 'EXTRA
// FORM'".
int RowCount(const QString& Store, const QString& Where = QString())
{
    TqzADODataSet ds;
    ds.SetConnectionString(TqzTranslationTools::GetConnectionString(Store));
    ds.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM qz_language") + Where);
    ds.Open();
    return ds.Fields(0).AsInteger();
}

// Keyed by CONTROL alone, so rows sharing a CONTROL overwrite one another in the map. FillGerman's
// controls are all distinct.
std::map<QString, TDateTime> ChangedByControl(const QString& Store)
{
    TqzADODataSet ds;
    ds.SetConnectionString(TqzTranslationTools::GetConnectionString(Store));
    ds.SetCommandText(QStringLiteral("SELECT CONTROL, CHANGED FROM qz_language"));
    ds.Open();
    std::map<QString, TDateTime> result;
    for (ds.First(); !ds.Eof(); ds.Next())
        result[ds.FieldByName(QStringLiteral("CONTROL")).AsString()]
            = ds.FieldByName(QStringLiteral("CHANGED")).AsDateTime();
    return result;
}

QStringList Names(const TStringList& List)
{
    QStringList names;
    for (int i = 0; i < List.Count(); ++i)
        names << List.Get(i);
    return names;
}

} // namespace

TEST(qzTranslationDB, RoundTripCountThenRowsAndFormFilter)
{
    DBStores stores;
    for (const auto& s : stores.All) {
        SCOPED_TRACE(s.Name);
        TqzTranslation german(s.ConnectionString);
        FillGerman(german);
        ASSERT_TRUE(german.Save(true));

        TqzTranslation loaded(s.ConnectionString);
        std::vector<int> progress;
        loaded.OnProgress = [&](int p) { progress.push_back(p); };
        // Loaded with "App" although "app" was saved.
        ASSERT_TRUE(loaded.Load(QStringLiteral("App"), QStringLiteral("DE")));
        ASSERT_EQ(loaded.Items.Count(), 5);
        const auto ok = loaded.Items.Items(QStringLiteral("MAINFORM.TBUTTON.BTNOK"));
        // The padded "  OK  " comes back trimmed.
        EXPECT_EQ(ok.Text, QStringLiteral("OK"));
        EXPECT_EQ(ok.Description, QStringLiteral("Knopf"));
        EXPECT_EQ(ok.Status, qzTIS_Active);
        // CR LF stays, a lone LF becomes CR LF, the trailing break goes.
        EXPECT_EQ(loaded.Items.Items(QStringLiteral("MAINFORM.TLABEL.LBLINFO")).Text,
            QStringLiteral("Zeile 1\r\nZeile 2"));
        EXPECT_EQ(loaded.Items.Items(QStringLiteral("MSGSAVED")).ItemType, qzLIT_Message);
        EXPECT_EQ(progress, std::vector<int> { 20 }); // after the 1st of 5 rows

        // Saved again and reloaded, the CR LF text is unchanged.
        ASSERT_TRUE(loaded.Save(true));
        TqzTranslation again(s.ConnectionString);
        again.Load(QStringLiteral("APP"), QStringLiteral("DE"));
        EXPECT_EQ(again.Items.Items(QStringLiteral("MAINFORM.TLABEL.LBLINFO")).Text,
            QStringLiteral("Zeile 1\r\nZeile 2"));

        // The form filter reads only that form's components: no items, no messages.
        TqzTranslation filtered(s.ConnectionString);
        // The filter " mainform " is trimmed and matched against MAINFORM, giving BTNOK and
        // LBLINFO only.
        filtered.Load(QStringLiteral("APP"), QStringLiteral("DE"), QStringLiteral(" mainform "));
        EXPECT_EQ(filtered.Items.Count(), 2);
        EXPECT_FALSE(filtered.Items.ContainsKey(QStringLiteral("ITMYES")));

        // A language without rows loads nothing.
        TqzTranslation french(s.ConnectionString);
        // Load still succeeds when no row matches.
        EXPECT_TRUE(french.Load(QStringLiteral("APP"), QStringLiteral("FR")));
        EXPECT_EQ(french.Items.Count(), 0);
    }
}

TEST(qzTranslationDB, UnchangedSaveWritesNothingAndChangedTextRewritesOneRow)
{
    DBStores stores;
    // Two distinct clock values. The CHANGED column then shows which save wrote each row.
    const TDateTime first = 46000.25;
    const TDateTime second = 46001.75;
    for (const auto& s : stores.All) {
        SCOPED_TRACE(s.Name);
        // The saves below write the clock's time into CHANGED, as the comparisons with first and
        // second show.
        TFixedClock clock(first, first, 0);
        TClockOverride use(clock);
        TqzTranslation german(s.ConnectionString);
        FillGerman(german);
        german.Save(true);

        // The loaded texts are trimmed: the first save rewrites the rows whose texts were not.
        TqzTranslation loaded(s.ConnectionString);
        loaded.Load(QStringLiteral("APP"), QStringLiteral("DE"));
        // This save runs at the first time, and the one after it at the second. Since all rows
        // still show first afterwards, the second save wrote nothing.
        loaded.Save(true);
        clock.SetNow(second);
        loaded.Save(true);
        for (const auto& [control, changed] : ChangedByControl(s.ConnectionString))
            EXPECT_NEAR(changed, first, 1e-6) << control.toStdString();

        auto item = loaded.Items.Items(QStringLiteral("OPTIONS.TBUTTON.BTNSAVE"));
        item.Text = QStringLiteral("Sichern");
        loaded.Items.AddOrSetValue(QStringLiteral("OPTIONS.TBUTTON.BTNSAVE"), item);
        loaded.Save(false); // an entry the store holds is not rewritten without Overwrite
        EXPECT_NEAR(ChangedByControl(s.ConnectionString)[QStringLiteral("BTNSAVE")], first, 1e-6);
        // With Overwrite the edited text is written at the second time. The other rows keep the
        // first time, and no row is added.
        loaded.Save(true);
        const auto changed = ChangedByControl(s.ConnectionString);
        EXPECT_NEAR(changed.at(QStringLiteral("BTNSAVE")), second, 1e-6);
        EXPECT_NEAR(changed.at(QStringLiteral("BTNOK")), first, 1e-6);
        EXPECT_EQ(RowCount(s.ConnectionString), 5);
    }
}

TEST(qzTranslationDB, DeletesAndNamesAsTheWriterStoresThem)
{
    DBStores stores;
    for (const auto& s : stores.All) {
        SCOPED_TRACE(s.Name);
        TqzTranslation german(s.ConnectionString);
        FillGerman(german);
        // Names with blanks and lower case are written trimmed and upper-cased, and found again so.
        qztest::PutItem(
            german, qztest::TranslationItem(qzLIT_Component, " extra form ", "tEdit", " edName", "x"));
        german.Save(true);
        german.Save(true);
        EXPECT_EQ(RowCount(s.ConnectionString, QStringLiteral(" WHERE FORM = 'EXTRA FORM'")), 1);

        german.DeleteItem(QStringLiteral("MSGSAVED"));
        // The key of " extra form " is EXTRA_FORM.TEDIT.EDNAME: trimmed, upper-cased, with the
        // inner blank as an underscore. The count of 4 after the save shows it was found and
        // deleted.
        german.DeleteItem(QStringLiteral("EXTRA_FORM.TEDIT.EDNAME"));
        qztest::PutItem(german, qztest::TranslationItem(qzLIT_Item, "", "", "NEVERSTORED", "y"));
        // An entry added and deleted before any save leaves no row and no item.
        german.DeleteItem(QStringLiteral("NEVERSTORED"));
        german.Save(true);
        EXPECT_FALSE(german.Items.ContainsKey(QStringLiteral("MSGSAVED")));
        EXPECT_FALSE(german.Items.ContainsKey(QStringLiteral("NEVERSTORED")));
        // Five from FillGerman plus the extra entry, minus MSGSAVED and the extra one: 4 items and
        // 4 rows.
        EXPECT_EQ(german.Items.Count(), 4);
        EXPECT_EQ(RowCount(s.ConnectionString), 4);
    }
}

TEST(qzTranslationDB, ManagerListsAndLoadsFromTheTable)
{
    DBStores stores;
    for (const auto& s : stores.All) {
        SCOPED_TRACE(s.Name);
        TqzTranslation german(s.ConnectionString);
        FillGerman(german);
        german.Save(true);
        TqzTranslation english(s.ConnectionString);
        english.SetApplication(QStringLiteral("APP"));
        english.SetLanguageCodeISO2(QStringLiteral("EN"));
        qztest::PutItem(
            english, qztest::TranslationItem(qzLIT_Component, "MAINFORM", "TBUTTON", "BTNOK", "OK"));
        english.Save(true);
        TqzTranslation other(s.ConnectionString);
        other.SetApplication(QStringLiteral("OTHER"));
        other.SetLanguageCodeISO2(QStringLiteral("EN"));
        qztest::PutItem(other, qztest::TranslationItem(qzLIT_Message, "", "", "MSGX", "x"));
        other.Save(true);

        TqzTranslationManager manager;
        manager.ConnectionString = s.ConnectionString;
        manager.Application = QStringLiteral("APP");
        // All applications in the table are listed, not only the manager's APP.
        QStringList apps = Names(*manager.GetAvailableApplications());
        apps.sort();
        EXPECT_EQ(apps, (QStringList { "APP", "OTHER" }));
        QStringList languages = Names(*manager.GetAvailableLanguages());
        languages.sort();
        EXPECT_EQ(languages, (QStringList { "DE", "EN" }));
        // Items and messages have an empty FORM: the list of forms holds an empty entry.
        QStringList forms = Names(*manager.GetAvailableForms());
        forms.sort();
        EXPECT_EQ(forms, (QStringList { "", "MAINFORM", "OPTIONS" }));
        QStringList classes = Names(*manager.GetAvailableFormClasses(QStringLiteral("MAINFORM")));
        classes.sort();
        EXPECT_EQ(classes, (QStringList { "TBUTTON", "TLABEL" }));

        // Loads every language of APP: DE with five items and EN with one.
        ASSERT_TRUE(manager.LoadTranslations());
        EXPECT_EQ(manager.Translations.Count(), 2);
        EXPECT_EQ(manager.Translations.Items(QStringLiteral("DE"))->Items.Count(), 5);
        EXPECT_EQ(manager.Translations.Items(QStringLiteral("EN"))->Items.Count(), 1);
    }

    // A store that cannot be reached gives empty lists, never an exception.
    TqzTranslationManager manager;
    // Port 1 on the loopback address, where the connection cannot be made.
    const QString broken
        = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=x");
    EXPECT_EQ(manager.GetAvailableApplications(broken)->Count(), 0);
    EXPECT_EQ(manager.GetAvailableForms(broken, QStringLiteral("APP"))->Count(), 0);
    TqzTranslation translation(broken);
    // Loading a translation from the same store throws, unlike the list calls.
    EXPECT_THROW(translation.Load(QStringLiteral("APP"), QStringLiteral("DE")), Exception);
}

namespace {

// A table of another tool's making: no key, NULLs allowed.
const char* LooseTable
    = "CREATE TABLE qz_language (APPLICATION VARCHAR(255), LANGCODE VARCHAR(10), TYPE VARCHAR(1), "
      "FORM VARCHAR(255), CLASS VARCHAR(255), CONTROL VARCHAR(255), TEXT TEXT, DESCRIPTION TEXT, "
      "CHANGED TIMESTAMP)";

// The texts are sorted, so comparisons do not depend on row order.
QStringList Texts(const QString& Store, const QString& Where)
{
    TqzADODataSet ds;
    ds.SetConnectionString(TqzTranslationTools::GetConnectionString(Store));
    ds.SetCommandText(QStringLiteral("SELECT TEXT FROM qz_language WHERE ") + Where);
    ds.Open();
    QStringList texts;
    for (ds.First(); !ds.Eof(); ds.Next())
        texts << ds.Fields(0).AsString();
    texts.sort();
    return texts;
}

struct LooseStore {
    std::string Name;
    QString ConnectionString;
};

// SQLite is always included and PostgreSQL when available; Schemas keeps the PostgreSQL schemas
// alive for the caller. Each store gets the key-less LooseTable before it is returned.
std::vector<LooseStore> LooseStores(
    QTemporaryDir& Dir, std::vector<std::unique_ptr<qztest::TPgSchema>>& Schemas)
{
    std::vector<LooseStore> stores { { "SQLite",
        QStringLiteral("Provider=SQLite;Data Source=") + Dir.filePath(QStringLiteral("loose.db")) } };
    if (qztest::PgAvailable()) {
        Schemas.push_back(std::make_unique<qztest::TPgSchema>());
        stores.push_back({ "PostgreSQL", qztest::PgOleDb(Schemas.back()->Name) });
    }
    for (const auto& s : stores)
        TADOConnection(s.ConnectionString).Execute(QString::fromLatin1(LooseTable));
    return stores;
}

} // namespace

TEST(qzTranslationDB, SaveMatchesRowsAsTheFindStatementWould)
{
    QTemporaryDir dir;
    std::vector<std::unique_ptr<qztest::TPgSchema>> schemas;
    for (const auto& s : LooseStores(dir, schemas)) {
        SCOPED_TRACE(s.Name);
        TADOConnection c(s.ConnectionString);
        // Rows the writer would not produce itself: a lower-case and a blank-padded form, a NULL
        // form, two equal MSGDUP rows, and MSGDEL twice in DE and once in EN.
        c.ExecuteScript(QStringLiteral(
            "INSERT INTO qz_language (APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT) VALUES "
            "('APP', 'DE', 'C', 'mainform', 'TBUTTON', 'BTNOK', 'lower');"
            "INSERT INTO qz_language (APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT) VALUES "
            "('APP', 'DE', 'C', 'MAINFORM ', 'TBUTTON', 'BTNOK', 'blank');"
            "INSERT INTO qz_language (APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT) VALUES "
            "('APP', 'DE', 'I', NULL, '', 'ITMYES', 'null form');"
            "INSERT INTO qz_language (APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT) VALUES "
            "('APP', 'DE', 'M', '', '', 'MSGDUP', 'one');"
            "INSERT INTO qz_language (APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT) VALUES "
            "('APP', 'DE', 'M', '', '', 'MSGDUP', 'two');"
            "INSERT INTO qz_language (APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT) VALUES "
            "('APP', 'DE', 'M', '', '', 'MSGDEL', 'a');"
            "INSERT INTO qz_language (APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT) VALUES "
            "('APP', 'DE', 'M', '', '', 'MSGDEL', 'b');"
            "INSERT INTO qz_language (APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT) VALUES "
            "('APP', 'EN', 'M', '', '', 'MSGDEL', 'other language');"));

        TqzTranslation german(s.ConnectionString);
        german.SetApplication(QStringLiteral("APP"));
        german.SetLanguageCodeISO2(QStringLiteral("DE"));
        qztest::PutItem(
            german, qztest::TranslationItem(qzLIT_Component, "MAINFORM", "TBUTTON", "BTNOK", "OK"));
        qztest::PutItem(german, qztest::TranslationItem(qzLIT_Item, "", "", "ITMYES", "Ja"));
        // A second entry whose names the writer stores as the first one's: the row the first writes
        // is found for it.
        german.Items.AddOrSetValue(
            QStringLiteral("SAME ROW"), qztest::TranslationItem(qzLIT_Item, "", "", " itmyes", "Ja"));
        qztest::PutItem(german, qztest::TranslationItem(qzLIT_Message, "", "", "MSGDUP", "three"));
        qztest::PutItem(german, qztest::TranslationItem(qzLIT_Message, "", "", "MSGDEL", "x"));
        // MSGDEL is deleted before any save, yet the save still removes its stored DE rows.
        german.DeleteItem(QStringLiteral("MSGDEL"));
        ASSERT_TRUE(german.Save(true));

        // Neither the lower-case nor the blank-padded form equals MAINFORM: one more row.
        EXPECT_EQ(Texts(s.ConnectionString, QStringLiteral("CONTROL = 'BTNOK'")),
            (QStringList { "OK", "blank", "lower" }));
        // A NULL FORM never matches.
        EXPECT_EQ(Texts(s.ConnectionString, QStringLiteral("CONTROL = 'ITMYES'")),
            (QStringList { "Ja", "null form" }));
        // The first of two equal rows is edited, the other stays.
        EXPECT_EQ(Texts(s.ConnectionString, QStringLiteral("CONTROL = 'MSGDUP'")),
            (QStringList { "three", "two" }));
        // A delete removes every matching row of the language.
        EXPECT_EQ(Texts(s.ConnectionString, QStringLiteral("CONTROL = 'MSGDEL'")),
            (QStringList { "other language" }));
        EXPECT_FALSE(german.Items.ContainsKey(QStringLiteral("MSGDEL")));

        // Saved again: everything is found now, nothing is written.
        ASSERT_TRUE(german.Save(true));
        // The eight inserted rows, plus the new OK and Ja rows, minus the two German MSGDEL rows,
        // give 8. The second save added none.
        EXPECT_EQ(RowCount(s.ConnectionString), 8);
    }
}

TEST(qzTranslationDB, FailedSaveKeepsTheRowsBeforeTheFailingEntry)
{
    // The entry whose text is "BAD" is refused by the database: by a constraint that fails the
    // statement, or (SQLite) by one that rolls the whole transaction back.
    struct Case {
        std::string Name;
        QString Kind;
        QString Refusal;
    };
    // The ABORT trigger fails only the statement, and the ROLLBACK trigger rolls back the whole
    // transaction.
    std::vector<Case> cases {
        { "SQLite, statement refused", QStringLiteral("sqlite"),
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON qz_language WHEN NEW.TEXT = 'BAD' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END") },
        { "SQLite, transaction rolled back", QStringLiteral("sqlite"),
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON qz_language WHEN NEW.TEXT = 'BAD' "
                           "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END") },
    };
    std::vector<std::unique_ptr<qztest::TPgSchema>> schemas;
    // On PostgreSQL a CHECK constraint refuses the text.
    if (qztest::PgAvailable())
        cases.push_back({ "PostgreSQL", QStringLiteral("postgresql"),
            QStringLiteral("ALTER TABLE qz_language ADD CONSTRAINT refuse CHECK (TEXT <> 'BAD')") });
    QTemporaryDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString conStr;
        // Each SQLite case gets its own file, f1.db and f2.db, so the two triggers never share a
        // table.
        if (c.Kind == u"sqlite")
            conStr = QStringLiteral("Provider=SQLite;Data Source=")
                + dir.filePath(QStringLiteral("f%1.db").arg(++n));
        else {
            schemas.push_back(std::make_unique<qztest::TPgSchema>());
            conStr = qztest::PgOleDb(schemas.back()->Name);
        }
        TADOConnection connection(conStr);
        connection.ExecuteScript(qztest::SqlScript(c.Kind, QStringLiteral("qz_language.sql")));
        connection.Execute(c.Refusal);
        connection.Close();

        // A stored entry that the save deletes, and 300 new entries: the failing one in the middle
        // of a multi-row statement.
        TqzTranslation german(conStr);
        german.SetApplication(QStringLiteral("APP"));
        german.SetLanguageCodeISO2(QStringLiteral("DE"));
        // Twenty stored entries that the failing save is asked to delete.
        for (int i = 0; i < 20; ++i)
            qztest::PutItem(german,
                qztest::TranslationItem(
                    qzLIT_Item, "", "", QStringLiteral("OLD%1").arg(i), QStringLiteral("old")));
        german.Save(true);
        for (int i = 0; i < 20; ++i)
            german.DeleteItem(QStringLiteral("OLD%1").arg(i));
        for (int i = 0; i < 300; ++i)
            qztest::PutItem(german,
                qztest::TranslationItem(
                    qzLIT_Item, "", "", QStringLiteral("NEW%1").arg(i), QStringLiteral("new")));
        // The checks below treat this key order as the order in which the save handles entries.
        const std::vector<QString> order = german.Items.Keys();
        // Moves from the middle to the next NEW key, so the failing entry has entries on both
        // sides.
        size_t middle = order.size() / 2;
        while (!order[middle].startsWith(u"NEW"))
            ++middle;
        const QString failing = order[middle];
        // Items(failing) is changed in place, so the translation itself holds "BAD".
        german.Items.Items(failing).Text = QStringLiteral("BAD");
        EXPECT_THROW(german.Save(true), Exception);

        // Every entry before the failing one is written (or deleted), none after it.
        std::map<QString, int> rowsOf;
        TqzADODataSet ds;
        ds.SetConnectionString(conStr);
        ds.SetCommandText(QStringLiteral("SELECT CONTROL FROM qz_language"));
        ds.Open();
        for (ds.First(); !ds.Eof(); ds.Next())
            ++rowsOf[ds.Fields(0).AsString()];
        bool before = true;
        for (const QString& key : order) {
            SCOPED_TRACE(key.toStdString());
            if (key == failing)
                before = false;
            const int rows = rowsOf[key];
            // OLD keys before the failing entry have lost their row and their item. Those after it
            // keep both.
            if (key.startsWith(u"OLD")) {
                EXPECT_EQ(rows, before ? 0 : 1);
                EXPECT_EQ(german.Items.ContainsKey(key), !before);
            } else {
                // NEW keys before the failing entry have their one row, and those after it have
                // none.
                EXPECT_EQ(rows, before ? 1 : 0);
            }
        }
    }
}

// The child half of the next test: saves and is killed while it does.
TEST(qzTranslationDB, KilledSaveChild)
{
    // Runs only when started by KilledSaveLeavesOldOrNewRowsOfEachEntry, which sets this variable.
    const QString store = qEnvironmentVariable("QZ_KILLED_SAVE_STORE");
    if (store.isEmpty())
        GTEST_SKIP() << "runs as a child of KilledSaveLeavesOldOrNewRowsOfEachEntry";
    const int entries = qEnvironmentVariableIntValue("QZ_KILLED_SAVE_ENTRIES");
    TqzTranslation german(store);
    german.SetApplication(QStringLiteral("APP"));
    german.SetLanguageCodeISO2(QStringLiteral("DE"));
    // E0 to E(n-1) replace the parent's "old" rows with "new", and E(n) to E(2n-1) are rows the
    // store did not hold.
    for (int i = 0; i < entries; ++i)
        qztest::PutItem(german,
            qztest::TranslationItem(qzLIT_Item, "", "", QStringLiteral("E%1").arg(i), QStringLiteral("new")));
    for (int i = entries; i < 2 * entries; ++i)
        qztest::PutItem(german,
            qztest::TranslationItem(qzLIT_Item, "", "", QStringLiteral("E%1").arg(i), QStringLiteral("new")));
    // Even entries of the first half are deleted, so a finished save leaves no row for them.
    for (int i = 0; i < entries; i += 2)
        german.DeleteItem(QStringLiteral("E%1").arg(i));
    // "saving" is flushed before the save so the parent can start its delay. "saved" tells it the
    // save ended before the kill.
    fprintf(stdout, "saving\n");
    fflush(stdout);
    german.Save(true);
    fprintf(stdout, "saved\n");
    fflush(stdout);
    // Sleeps until the parent kills the process, so the child does not exit by itself.
    for (;;)
        QThread::sleep(1);
}

TEST(qzTranslationDB, KilledSaveLeavesOldOrNewRowsOfEachEntry)
{
    struct Case {
        std::string Name;
        QString ConnectionString;
        QString Kind;
    };
    QTemporaryDir dir;
    std::vector<Case> cases { { "SQLite",
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("k.db")),
        QStringLiteral("sqlite") } };
    std::vector<std::unique_ptr<qztest::TPgSchema>> schemas;
    if (qztest::PgAvailable()) {
        schemas.push_back(std::make_unique<qztest::TPgSchema>());
        cases.push_back(
            { "PostgreSQL", qztest::PgOleDb(schemas.back()->Name), QStringLiteral("postgresql") });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TADOConnection(c.ConnectionString)
            .ExecuteScript(qztest::SqlScript(c.Kind, QStringLiteral("qz_language.sql")));
        // A save that ends before a kill is no fault, but each case needs a kill inside one: the saves
        // grow until one is.
        bool killedInside = false;
        // Starting at 4000 entries and growing fourfold up to 4000 * 256. Each round tries the
        // three delays, and the test stops once a child was killed before printing "saved".
        for (int entries = 4000; !killedInside; entries *= 4) {
            ASSERT_LE(entries, 4000 * 256) << "every save ended before its kill";
            // Delays in milliseconds between "saving" and the kill.
            for (const int delay : { 50, 200, 600 }) {
                SCOPED_TRACE(delay);
                // The old rows: the first half of the entries.
                TADOConnection(c.ConnectionString).Execute(QStringLiteral("DELETE FROM qz_language"));
                TqzTranslation old(c.ConnectionString);
                old.SetApplication(QStringLiteral("APP"));
                old.SetLanguageCodeISO2(QStringLiteral("DE"));
                for (int i = 0; i < entries; ++i)
                    qztest::PutItem(old,
                        qztest::TranslationItem(
                            qzLIT_Item, "", "", QStringLiteral("E%1").arg(i), QStringLiteral("old")));
                old.Save(true);

                QProcess child;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("QZ_KILLED_SAVE_STORE"), c.ConnectionString);
                env.insert(QStringLiteral("QZ_KILLED_SAVE_ENTRIES"), QString::number(entries));
                child.setProcessEnvironment(env);
                // Starts this same test program, filtered to the child test.
                child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--gtest_filter=qzTranslationDB.KilledSaveChild") });
                ASSERT_TRUE(child.waitForStarted(qztest::LongWaitMs));
                QByteArray output;
                // Reads until "saving" appears, the child stops, or a read times out.
                while (!output.contains("saving") && child.state() == QProcess::Running
                    && child.waitForReadyRead(qztest::LongWaitMs))
                    output += child.readAllStandardOutput();
                output += child.readAllStandardOutput();
                ASSERT_TRUE(output.contains("saving"));
                QThread::msleep(delay);
                child.kill();
                child.waitForFinished(qztest::LongWaitMs);
                output += child.readAllStandardOutput();
                // Without "saved" in the output, the kill landed inside the save.
                killedInside = killedInside || !output.contains("saved");

                if (c.Kind == u"sqlite") {
                    TqzADODataSet check;
                    check.SetConnectionString(c.ConnectionString);
                    // On SQLite the file must also pass the integrity check after the kill.
                    check.SetCommandText(QStringLiteral("PRAGMA integrity_check"));
                    check.Open();
                    EXPECT_EQ(check.Fields(0).AsString(), QStringLiteral("ok"));
                }
                // Each entry has its old rows or its new ones.
                std::map<QString, QStringList> rows;
                TqzADODataSet ds;
                ds.SetConnectionString(c.ConnectionString);
                ds.SetCommandText(QStringLiteral("SELECT CONTROL, TEXT FROM qz_language"));
                ds.Open();
                for (ds.First(); !ds.Eof(); ds.Next())
                    rows[ds.Fields(0).AsString()] << ds.Fields(1).AsString();
                // The save counts as done when the last new entry E(2n-1) has its row. Then each
                // entry must hold its new state, otherwise its old one. With n = 4000: E0 to E3999
                // hold "old"; after the save, the even ones among them have no row, and all others
                // hold "new".
                const bool saved = rows[QStringLiteral("E%1").arg(2 * entries - 1)] == QStringList { "new" };
                for (int i = 0; i < 2 * entries; ++i) {
                    const QStringList& texts = rows[QStringLiteral("E%1").arg(i)];
                    const QStringList old = i < entries ? QStringList { "old" } : QStringList {};
                    QStringList fresh = i < entries && i % 2 == 0 ? QStringList {} : QStringList { "new" };
                    ASSERT_EQ(texts, saved ? fresh : old) << "E" << i;
                }
            }
        }
    }
}
