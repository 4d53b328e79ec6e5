// The sample store that scripts/run gives a first start ships twice: as an XML language file and
// as rows for the embedded database. Both must hold the same translations.

#include "platform/ado/ADODB.h"
#include "qzTestDb.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

QString SamplePath(const QString& File)
{
    return qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/resources/sample/") + File;
}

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
    TqzTranslation t(Store);
    EXPECT_TRUE(t.Load(Application, Language));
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
            EXPECT_FALSE(fromXml.empty());
            EXPECT_EQ(fromXml, Entries(database, application, language));
        }
    }
}
