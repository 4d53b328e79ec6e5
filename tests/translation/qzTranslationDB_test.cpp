#include "translation/qzTranslationDB.h"

#include "infrastructure/database/qzADODataSet.h"
#include "platform/rtl/Clock.h"
#include "qzTestDb.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One database store per kind of connection, each with the shipped schema.
struct Store {
    std::string Name;
    QString ConnectionString; // as the translation names the store
};

class DBStores {
public:
    DBStores()
    {
        const QString sqlite = Dir.filePath(QStringLiteral("store.db"));
        Add("SQLite", QStringLiteral("Provider=SQLite;Data Source=") + sqlite, "sqlite");
        // An Access store path served by SQLite.
        const QString tvd = Dir.filePath(QStringLiteral("texts.tvd"));
        Add("tvd file", tvd, "sqlite");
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
        TADOConnection(TqzTranslationTools::GetConnectionString(ConStr)).ExecuteScript(qztest::SqlScript(QString::fromLatin1(Kind), QStringLiteral("qz_language.sql")));
        All.push_back({ Name, ConStr });
    }
};

TqzTranslationItem Entry(TqzTranslationItemType Type, const QString& Form, const QString& ClassName,
    const QString& Control, const QString& Text, const QString& Description = QString())
{
    TqzTranslationItem item;
    item.ItemType = Type;
    item.Form = Form;
    item.ClassName = ClassName;
    item.Control = Control;
    item.Text = Text;
    item.Description = Description;
    return item;
}

void Put(TqzTranslation& T, const TqzTranslationItem& Item)
{
    T.Items.AddOrSetValue(TqzTranslationTools::GetItemKey(Item), Item);
}

// APP in DE: three components of two forms, one item, one message.
void FillGerman(TqzTranslation& T)
{
    T.SetApplication(QStringLiteral("app"));
    T.SetLanguageCodeISO2(QStringLiteral("de"));
    Put(T, Entry(qzLIT_Component, "MAINFORM", "TBUTTON", "BTNOK", "  OK  ", "Knopf"));
    Put(T, Entry(qzLIT_Component, "MAINFORM", "TLABEL", "LBLINFO", "Zeile 1\r\nZeile 2\n"));
    Put(T, Entry(qzLIT_Component, "OPTIONS", "TBUTTON", "BTNSAVE", "Speichern"));
    Put(T, Entry(qzLIT_Item, "", "", "ITMYES", "Ja"));
    Put(T, Entry(qzLIT_Message, "", "", "MSGSAVED", "Gespeichert: %s"));
}

int RowCount(const QString& Store, const QString& Where = QString())
{
    TqzADODataSet ds;
    ds.SetConnectionString(TqzTranslationTools::GetConnectionString(Store));
    ds.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM qz_language") + Where);
    ds.Open();
    return ds.Fields(0).AsInteger();
}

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
        ASSERT_TRUE(loaded.Load(QStringLiteral("App"), QStringLiteral("DE")));
        ASSERT_EQ(loaded.Items.Count(), 5);
        const auto ok = loaded.Items.Items(QStringLiteral("MAINFORM.TBUTTON.BTNOK"));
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
        filtered.Load(QStringLiteral("APP"), QStringLiteral("DE"), QStringLiteral(" mainform "));
        EXPECT_EQ(filtered.Items.Count(), 2);
        EXPECT_FALSE(filtered.Items.ContainsKey(QStringLiteral("ITMYES")));

        // A language without rows loads nothing.
        TqzTranslation french(s.ConnectionString);
        EXPECT_TRUE(french.Load(QStringLiteral("APP"), QStringLiteral("FR")));
        EXPECT_EQ(french.Items.Count(), 0);
    }
}

TEST(qzTranslationDB, UnchangedSaveWritesNothingAndChangedTextRewritesOneRow)
{
    DBStores stores;
    const TDateTime first = 46000.25;
    const TDateTime second = 46001.75;
    for (const auto& s : stores.All) {
        SCOPED_TRACE(s.Name);
        TFixedClock clock(first, first, 0);
        TClockOverride use(clock);
        TqzTranslation german(s.ConnectionString);
        FillGerman(german);
        german.Save(true);

        // The loaded texts are trimmed: the first save rewrites the rows whose texts were not.
        TqzTranslation loaded(s.ConnectionString);
        loaded.Load(QStringLiteral("APP"), QStringLiteral("DE"));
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
        Put(german, Entry(qzLIT_Component, " extra form ", "tEdit", " edName", "x"));
        german.Save(true);
        german.Save(true);
        EXPECT_EQ(RowCount(s.ConnectionString, QStringLiteral(" WHERE FORM = 'EXTRA FORM'")), 1);

        german.DeleteItem(QStringLiteral("MSGSAVED"));
        german.DeleteItem(QStringLiteral("EXTRA_FORM.TEDIT.EDNAME"));
        Put(german, Entry(qzLIT_Item, "", "", "NEVERSTORED", "y"));
        german.DeleteItem(QStringLiteral("NEVERSTORED"));
        german.Save(true);
        EXPECT_FALSE(german.Items.ContainsKey(QStringLiteral("MSGSAVED")));
        EXPECT_FALSE(german.Items.ContainsKey(QStringLiteral("NEVERSTORED")));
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
        Put(english, Entry(qzLIT_Component, "MAINFORM", "TBUTTON", "BTNOK", "OK"));
        english.Save(true);
        TqzTranslation other(s.ConnectionString);
        other.SetApplication(QStringLiteral("OTHER"));
        other.SetLanguageCodeISO2(QStringLiteral("EN"));
        Put(other, Entry(qzLIT_Message, "", "", "MSGX", "x"));
        other.Save(true);

        TqzTranslationManager manager;
        manager.ConnectionString = s.ConnectionString;
        manager.Application = QStringLiteral("APP");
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

        ASSERT_TRUE(manager.LoadTranslations());
        EXPECT_EQ(manager.Translations.Count(), 2);
        EXPECT_EQ(manager.Translations.Items(QStringLiteral("DE"))->Items.Count(), 5);
        EXPECT_EQ(manager.Translations.Items(QStringLiteral("EN"))->Items.Count(), 1);
    }

    // A store that cannot be reached gives empty lists, never an exception.
    TqzTranslationManager manager;
    const QString broken
        = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=x");
    EXPECT_EQ(manager.GetAvailableApplications(broken)->Count(), 0);
    EXPECT_EQ(manager.GetAvailableForms(broken, QStringLiteral("APP"))->Count(), 0);
    TqzTranslation translation(broken);
    EXPECT_THROW(translation.Load(QStringLiteral("APP"), QStringLiteral("DE")), Exception);
}
