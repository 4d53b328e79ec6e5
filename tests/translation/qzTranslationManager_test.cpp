/*
 * Tests the translation manager against a generated XML store. It covers loading one language or
 * every language of an application into Translations, adding empty languages, marking an entry
 * deleted in every loaded language, and listing applications, languages, forms and form classes.
 * The fixture writes a fresh store into its own temporary directory for each test and points the
 * manager at the generated application with index 1, so tests share no state. ConnectionString and
 * Application must be set before a load. The list queries take the manager's own settings, a
 * translation, or an explicit store and application.
 */
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include "bench/support/qzStoreGenerator.h"
#include "qzTestTools.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Collects the keys of Manager.Translations and sorts them, so tests compare the set of loaded
// codes whatever the map's order; the codes stay exactly as stored, with no case folding.
QStringList Codes(const TqzTranslationManager& Manager)
{
    QStringList codes;
    for (const auto& [code, translation] : Manager.Translations)
        codes << code;
    codes.sort();
    return codes;
}

// A store of two applications with three languages and a few entries each.
class Manager : public ::testing::Test {
protected:
    // Removed with its contents when the fixture is destroyed, so every test writes and changes
    // its own copy of the store.
    QTemporaryDir Dir;
    // Initialised after Dir because members are built in declaration order; moving this field
    // above Dir would call filePath on an unconstructed directory.
    QString File = Dir.filePath(QStringLiteral("qzlanguage.xml"));
    TqzTranslationManager M;

    void SetUp() override
    {
        // The tests depend on this shape: two applications, three languages (EN, DE, FR in store
        // order, as the listing test shows) and 30 entries per language.
        TqzStoreGenerator::WriteXMLStore(File, { 2, 3, 30 });
        M.ConnectionString = File;
        M.Application = TqzStoreGenerator::Application(1);
    }
};

} // namespace

TEST_F(Manager, StartsWithDefaults)
{
    // Built outside the fixture so none of the SetUp values reach it; only the constructor's
    // defaults are checked.
    TqzTranslationManager fresh;
    EXPECT_EQ(fresh.Version(), QStringLiteral("3.0.4"));
    EXPECT_EQ(fresh.Language, QStringLiteral("EN"));
    EXPECT_EQ(fresh.ConnectionString, TqzTranslationTools::GetDefaultConnectionString());
    EXPECT_TRUE(fresh.Application.isEmpty());
    EXPECT_EQ(fresh.Translations.Count(), 0);
}

TEST_F(Manager, LoadTranslationsLoadsEveryListedLanguageAndReplacesEarlierOnes)
{
    // A lower-case fr is loaded first, so the full load must drop it: the codes afterwards hold FR
    // but no fr.
    ASSERT_TRUE(M.LoadTranslation(QStringLiteral("fr")));
    ASSERT_TRUE(M.LoadTranslations());
    EXPECT_EQ(Codes(M), QStringList({ "DE", "EN", "FR" }));
    const TqzTranslation* de = M.Translations.Items(QStringLiteral("DE"));
    EXPECT_EQ(de->Items.Count(), 30);
    EXPECT_EQ(de->ConnectionString(), File);
    EXPECT_EQ(de->Application(), TqzStoreGenerator::Application(1));
    // Compares the text against the generator's own text for this entry, so a mix-up of language
    // or application shows here and not only in the counts.
    EXPECT_EQ(de->Items.Items(TqzStoreGenerator::ItemKey(7)).Text, TqzStoreGenerator::Item(1, 1, 7).Text);
}

TEST_F(Manager, LoadTranslationKeepsTheCodeAsPassed)
{
    // The code is kept in Language and as the map key exactly as passed, while the translation
    // itself reports its ISO2 code in upper case.
    ASSERT_TRUE(M.LoadTranslation(QStringLiteral("de")));
    EXPECT_EQ(M.Language, QStringLiteral("de"));
    EXPECT_EQ(Codes(M), QStringList({ "de" }));
    const TqzTranslation* de = M.Translations.Items(QStringLiteral("de"));
    EXPECT_EQ(de->LanguageCodeISO2(), QStringLiteral("DE"));
    EXPECT_EQ(de->Items.Count(), 30);
}

TEST_F(Manager, AddTranslationAddsAnEmptyLanguageOnce)
{
    ASSERT_TRUE(M.LoadTranslations());
    // Adding a language that is already loaded returns true and keeps its 30 entries instead of
    // replacing them with an empty set.
    EXPECT_TRUE(M.AddTranslation(QStringLiteral("de")));
    EXPECT_EQ(M.Translations.Items(QStringLiteral("DE"))->Items.Count(), 30);
    EXPECT_TRUE(M.AddTranslation(QStringLiteral("it")));
    // it and IT end in a single IT entry, so AddTranslation upper-cases the code before looking
    // for a duplicate, unlike LoadTranslation.
    EXPECT_TRUE(M.AddTranslation(QStringLiteral("IT")));
    EXPECT_EQ(Codes(M), QStringList({ "DE", "EN", "FR", "IT" }));
    const TqzTranslation* it = M.Translations.Items(QStringLiteral("IT"));
    EXPECT_EQ(it->Items.Count(), 0);
    EXPECT_EQ(it->LanguageCodeISO2(), QStringLiteral("IT"));
    EXPECT_EQ(it->LanguageCodeISO3(), QStringLiteral("ITA"));
    // A new language takes the manager's Application and ConnectionString, so it can be saved into
    // the same store later.
    EXPECT_EQ(it->Application(), M.Application);
    EXPECT_EQ(it->ConnectionString(), File);
}

TEST_F(Manager, DeleteItemsMarksTheEntryWhereverItIsHeld)
{
    ASSERT_TRUE(M.LoadTranslations());
    M.AddTranslation(QStringLiteral("IT"));
    const QString key = TqzStoreGenerator::ItemKey(3);
    // DeleteItems only sets the status in memory; the store keeps the entry until the translations
    // are saved.
    M.DeleteItems(key);
    for (const char* code : { "EN", "DE", "FR" })
        EXPECT_EQ(M.Translations.Items(QString::fromLatin1(code))->Items.Items(key).Status, qzTIS_Deleted)
            << code;
    // IT holds no entries, so DeleteItems must not add the key there just to mark it.
    EXPECT_EQ(M.Translations.Items(QStringLiteral("IT"))->Items.Count(), 0);
    // A neighbouring key stays active, so only the given key is touched.
    EXPECT_EQ(M.Translations.Items(QStringLiteral("EN"))->Items.Items(TqzStoreGenerator::ItemKey(4)).Status,
        qzTIS_Active);

    // Saving every language removes the entry from the store.
    for (const auto& [code, translation] : M.Translations)
        translation->Save(true);
    // Reloading from the file shows the deletions were written: the listed languages come back
    // without the key, and IT, which held no entries, does not come back.
    M.LoadTranslations();
    EXPECT_EQ(Codes(M), QStringList({ "DE", "EN", "FR" }));
    EXPECT_FALSE(M.Translations.Items(QStringLiteral("DE"))->Items.ContainsKey(key));
}

TEST_F(Manager, ListsOfAnXMLStore)
{
    // Without arguments the queries use the manager's own store and application; applications and
    // languages come back in store order, not sorted.
    EXPECT_EQ(qztest::ToList(*M.GetAvailableApplications()),
        QStringList({ TqzStoreGenerator::Application(0), TqzStoreGenerator::Application(1) }));
    EXPECT_EQ(qztest::ToList(*M.GetAvailableLanguages()), QStringList({ "EN", "DE", "FR" }));
    const QStringList forms = qztest::ToList(*M.GetAvailableForms());
    EXPECT_EQ(forms, QStringList({ "FORM0" }));
    EXPECT_EQ(qztest::ToList(*M.GetAvailableFormClasses(QStringLiteral("FORM0"))),
        QStringList({ "TCLASS0", "TCLASS1", "TCLASS2", "TCLASS3" }));
    // The overloads that take a translation read that translation's store and application, here
    // application 0, instead of the manager's.
    TqzTranslation t(File);
    t.SetApplication(TqzStoreGenerator::Application(0));
    EXPECT_EQ(qztest::ToList(*M.GetAvailableLanguages(t)), QStringList({ "EN", "DE", "FR" }));
    EXPECT_EQ(qztest::ToList(*M.GetAvailableForms(t)), QStringList({ "FORM0" }));
    // An unknown form gives an empty list rather than an error.
    EXPECT_TRUE(qztest::ToList(*M.GetAvailableFormClasses(t, QStringLiteral("NOFORM"))).isEmpty());
}

TEST_F(Manager, ListsOfUnreadableOrOtherStoresAreEmpty)
{
    // The content stops inside an unclosed application element, so the file is not well-formed
    // XML.
    const QString broken = Dir.filePath(QStringLiteral("broken.xml"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<qzTranslation><Applications><APP1 Languages=\"EN\"></Applications>");
    }
    // A broken file, a missing file, T4, a relative name and an unreachable database must each
    // give a non-null empty list instead of throwing.
    for (const QString& store : { broken, Dir.filePath(QStringLiteral("none.xml")), QStringLiteral("T4"),
             QStringLiteral("relative.xml"),
             QStringLiteral("PROVIDER=SQLite;Data Source=/nonexistent/x.db") }) {
        SCOPED_TRACE(store.toStdString());
        const auto apps = M.GetAvailableApplications(store);
        ASSERT_TRUE(apps);
        EXPECT_EQ(apps->Count(), 0);
        EXPECT_EQ(M.GetAvailableLanguages(store, QStringLiteral("APP1"))->Count(), 0);
        EXPECT_EQ(M.GetAvailableForms(store, QStringLiteral("APP1"))->Count(), 0);
    }

    M.ConnectionString = QStringLiteral("T4");
    // LoadTranslations returns true even when nothing loads, so callers must check
    // Translations.Count() rather than the result.
    EXPECT_TRUE(M.LoadTranslations());
    EXPECT_EQ(M.Translations.Count(), 0);
    M.ConnectionString = broken;
    EXPECT_TRUE(M.LoadTranslations());
    EXPECT_EQ(M.Translations.Count(), 0);
}

TEST_F(Manager, LanguageListedTwiceFailsOnTheSecondAndKeepsTheFirst)
{
    const QString file = Dir.filePath(QStringLiteral("twice.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // EN is listed twice in the application's languages.
    f.write("<qzTranslation><Applications><APP Languages=\"EN,DE,EN\"/></Applications></qzTranslation>");
    f.close();
    M.ConnectionString = file;
    M.Application = QStringLiteral("APP");
    // The load throws at the second EN; EN and DE, added before it, stay in Translations.
    EXPECT_THROW(M.LoadTranslations(), EListError);
    EXPECT_EQ(Codes(M), QStringList({ "DE", "EN" }));
}

// Loading every language at once reads what loading each on its own reads, missing elements,
// notes and line breaks included; a language no element may carry fails where its own load
// would, with the languages before it loaded.
TEST_F(Manager, LoadTranslationsReadsAsEachLanguageAlone)
{
    // APP has a noted component, a second EN element under LBL, a DE text with a line feed, a
    // padded FR item, an empty item B and a message without FR. BAD lists 1X, which cannot be an
    // XML element name because it starts with a digit.
    qztest::WriteBytes(File,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qzTranslation><Applications>"
        "<APP Languages=\"EN,DE,FR\"><Components><FORM1><TLABEL><LBL>"
        "<EN Description=\"note\">Name</EN><DE>Name\nZeile</DE><EN>second</EN></LBL></TLABEL></FORM1>"
        "</Components><Items><A><FR> Prix </FR></A><B/></Items>"
        "<Messages><M1><DE>Fehler</DE><EN>Error</EN></M1></Messages></APP>"
        "<BAD Languages=\"EN,1X,DE\"><Items><A><EN>a</EN><DE>b</DE></A></Items></BAD>"
        "</Applications></qzTranslation>\n");
    M.Application = QStringLiteral("APP");
    ASSERT_TRUE(M.LoadTranslations());
    EXPECT_EQ(Codes(M), QStringList({ "DE", "EN", "FR" }));
    for (const char* code : { "EN", "DE", "FR" }) {
        TqzTranslation alone(File);
        ASSERT_TRUE(alone.Load(QStringLiteral("APP"), QString::fromLatin1(code)));
        const TqzTranslation* loaded = M.Translations.Items(QString::fromLatin1(code));
        ASSERT_EQ(loaded->Items.Count(), alone.Items.Count()) << code;
        // Every language gets all four keys (LBL, A, B, M1), including keys with no element for
        // that language, which read as empty texts.
        EXPECT_EQ(loaded->Items.Count(), 4) << code;
        for (const auto& [key, item] : alone.Items) {
            const TqzTranslationItem& other = loaded->Items.Items(key);
            EXPECT_EQ(other.Text, item.Text) << code << " " << key.toStdString();
            EXPECT_EQ(other.Description, item.Description) << code << " " << key.toStdString();
            EXPECT_EQ(other.ItemType, item.ItemType) << code << " " << key.toStdString();
        }
    }
    const auto text = [&](const char* Code, const char* Key) {
        return M.Translations.Items(QString::fromLatin1(Code))->Items.Items(QString::fromLatin1(Key)).Text;
    };
    // Of the two EN elements under LBL, the first one wins.
    EXPECT_EQ(text("EN", "FORM1.TLABEL.LBL"), QStringLiteral("Name"));
    EXPECT_EQ(M.Translations.Items(QStringLiteral("EN"))
                  ->Items.Items(QStringLiteral("FORM1.TLABEL.LBL"))
                  .Description,
        QStringLiteral("note"));
    // A bare line feed in the file is read back as CR LF.
    EXPECT_EQ(text("DE", "FORM1.TLABEL.LBL"), QStringLiteral("Name\r\nZeile"));
    // Spaces around the text are trimmed on load.
    EXPECT_EQ(text("FR", "A"), QStringLiteral("Prix"));
    // M1 has no FR element, so FR reads an empty text for it.
    EXPECT_EQ(text("FR", "M1"), QString());

    M.Application = QStringLiteral("BAD");
    try {
        M.LoadTranslations();
        ADD_FAILURE() << "an invalid language name loaded";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid element name")))
            << e.Message().toStdString();
    }
    // EN, listed before 1X, was loaded before the throw and replaced APP's languages; DE, listed
    // after it, never loaded.
    EXPECT_EQ(Codes(M), QStringList({ "EN" }));
    EXPECT_EQ(text("EN", "A"), QStringLiteral("a"));
}
