// The sample store that scripts/run gives a first start ships twice: as an XML language file and
// as rows for the embedded database. Both must hold the same translations.

#include "infrastructure/database/qzADODataSet.h"
#include "platform/ado/ADODB.h"
#include "qzTestDb.h"
#include "qzTestWait.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// An unset QZ_SOURCE_DIR gives a path that starts at "/resources".
QString SamplePath(const QString& File)
{
    return qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/resources/sample/") + File;
}

// Sorting makes each comparison independent of the order in which a store lists its names.
QStringList Sorted(const TStringList& List)
{
    QStringList out;
    for (int i = 0; i < List.Count(); ++i)
        out << List[i];
    out.sort();
    return out;
}

// Every entry of one application in one language: key -> text and note.
std::map<QString, std::pair<QString, QString>> Entries(
    const QString& Store, const QString& Application, const QString& Language)
{
    // A failed load is recorded as a test failure, but the items loaded so far are still returned
    // for comparison.
    TqzTranslation t(Store);
    EXPECT_TRUE(t.Load(Application, Language));
    // Keying by item key lets std::map equality compare the two stores whatever order each one
    // loads in, with text and note checked together.
    std::map<QString, std::pair<QString, QString>> out;
    for (const auto& [key, item] : t.Items)
        out[key] = { item.Text, item.Description };
    return out;
}

} // namespace

TEST(SampleStore, XmlFileAndDatabaseRowsHoldTheSameTranslations)
{
    QTemporaryDir dir;
    const QString database = QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("sample.sqlite");
    QFile rows(SamplePath(QStringLiteral("qz_language.sql")));
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    {
        // The schema script runs first because the sample rows insert into the table it creates.
        TADOConnection connection(database);
        connection.ExecuteScript(
            qztest::SqlScript(QStringLiteral("sqlite"), QStringLiteral("qz_language.sql")));
        connection.ExecuteScript(QString::fromUtf8(rows.readAll()));
    }
    const QString xml = SamplePath(QStringLiteral("qzlanguage.xml"));

    TqzTranslationManager manager;
    const QStringList applications = Sorted(*manager.GetAvailableApplications(xml));
    EXPECT_EQ(applications, QStringList({ "ORDERDESK", "STOCKROOM" }));
    EXPECT_EQ(Sorted(*manager.GetAvailableApplications(database)), applications);

    for (const QString& application : applications) {
        SCOPED_TRACE(application.toStdString());
        const QStringList languages = Sorted(*manager.GetAvailableLanguages(xml, application));
        EXPECT_EQ(languages, QStringList({ "DE", "EN", "KO", "RU" }));
        EXPECT_EQ(Sorted(*manager.GetAvailableLanguages(database, application)), languages);
        // The table lists the empty form of items and messages too.
        QStringList forms = Sorted(*manager.GetAvailableForms(database, application));
        forms.removeAll(QString());
        EXPECT_EQ(Sorted(*manager.GetAvailableForms(xml, application)), forms);
        for (const QString& language : languages) {
            SCOPED_TRACE(language.toStdString());
            const auto fromXml = Entries(xml, application, language);
            // Without this check, two empty maps would compare equal and pass.
            EXPECT_FALSE(fromXml.empty());
            EXPECT_EQ(fromXml, Entries(database, application, language));
        }
    }
}

TEST(SampleStore, PrepareInstallFillsOnlyANewDatabase)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("installation");
    // Runs scripts/prepare-install on root and waits up to LongWaitMs; on a nonzero exit code the
    // script's error output is printed.
    auto prepare = [&] {
        QProcess script;
        script.start(
            qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/scripts/prepare-install"), { root });
        EXPECT_TRUE(script.waitForFinished(qztest::LongWaitMs));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    };
    // The connection string points at the data link file that the script writes, so the test reads
    // whichever database the script set up.
    const QString database = QStringLiteral("FILE NAME=") + root + QStringLiteral("/cfg/qzsyscfg.udl");
    auto rows = [&] {
        TqzADODataSet ds;
        ds.SetConnectionString(database);
        ds.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM qz_language"));
        ds.Open();
        return ds.Fields(0).AsInteger();
    };
    prepare();
    // The first run fills the 60 sample rows.
    EXPECT_EQ(rows(), 60);
    TqzTranslationManager manager;
    EXPECT_EQ(Sorted(*manager.GetAvailableApplications(database)), QStringList({ "ORDERDESK", "STOCKROOM" }));

    // Rows a user deleted stay deleted when the installation is prepared again.
    TADOConnection(database).Execute(
        QStringLiteral("DELETE FROM qz_language WHERE APPLICATION = 'STOCKROOM'"));
    prepare();
    // The delete leaves 40 of the 60 rows, so 20 belonged to STOCKROOM; a count still at 40 shows
    // that the second run inserted nothing into an existing database.
    EXPECT_EQ(rows(), 40);
}
