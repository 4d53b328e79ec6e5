/*
 * Tests DocLog, which writes one qz_log row per document event, once for each database
 * InstallationDbs gives. Each test starts from a fresh installation whose script makes the tables,
 * plus two META_ columns. DocLog reads its settings from the configuration under kCommon, creating
 * them with defaults on first use, and filters by DocLogLevel. A meta field's value goes to the
 * META_ column named after its IntField, and when DocMetaCreate is on, DocLog keeps per-field
 * qz_meta rows according to the kind of event. Settings are changed through TqzConfigManager
 * between calls to show when DocLog reads them again.
 */
#include "infrastructure/logging/qzConsoleTools.h"

#include "infrastructure/config/qzConfigManager.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Clock.h"
#include "qzTestInstallation.h"

#include <memory>

#include <gtest/gtest.h>

using qztest::TInstallation;
using qztest::TInstallationDb;

namespace {

// Configuration path under which the document log settings are stored and read back.
const QString kCommon = "/tevra/Software/Basics/Common";

// An installation whose database holds the configuration table and the document log tables, the
// log table with two meta columns.
class TDocLogTest : public ::testing::TestWithParam<TInstallationDb> {
protected:
    // The META_ columns are added after the script, so Meta() finds columns for two of its three
    // fields; a new Tools per test starts with no settings read.
    void SetUp() override
    {
        Db = std::make_unique<TInstallation>(GetParam());
        TADOConnection c(Db->ConnectionString);
        c.ExecuteScript(
            qztest::SqlScript(GetParam() == TInstallationDb::SQLite ? "sqlite" : "postgresql", "qz_log.sql"));
        c.Execute("ALTER TABLE qz_log ADD COLUMN META_CUSTOMER VARCHAR(100)");
        c.Execute("ALTER TABLE qz_log ADD COLUMN META_AMOUNT INTEGER");
        Tools = std::make_unique<TqzConsoleTools>();
        Tools->ServerTechName = "QzImportEngine";
    }

    void SetSetting(const QString& Name, const Variant& Value)
    {
        // A failed write stops the test and shows the manager's message.
        TqzConfigManager config(false, QString(), "qz_configuration");
        ASSERT_TRUE(config.SetConfigValue(kCommon, Name, Value)) << config.Message().toStdString();
    }

    static TqzMetaData Meta()
    {
        // Three fields: CUSTOMER and AMOUNT have columns, and NOTE appears only in qz_meta.
        TqzMetaData meta(3);
        meta[0].IntField = "CUSTOMER";
        meta[0].ExtField = "customer";
        meta[0].Value = "ACME";
        meta[0].VarValue = Variant(QString("ACME"));
        meta[1].IntField = "AMOUNT";
        meta[1].ExtField = "Amount";
        meta[1].Value = "12";
        meta[1].VarValue = Variant(12);
        meta[2].IntField = "NOTE";
        meta[2].ExtField = "note"; // no column in qz_log
        meta[2].Value = "kept apart";
        meta[2].VarValue = Variant(QString("kept apart"));
        return meta;
    }

    QStringList MetaRows(const QString& DocId)
    {
        // Rows come ordered by FIELDNAME, so comparisons do not depend on insert order.
        return Db->Rows(
            "SELECT FIELDNAME, FIELDVALUE FROM qz_meta WHERE DOCID = '" + DocId + "' ORDER BY FIELDNAME");
    }

    std::unique_ptr<TInstallation> Db;
    std::unique_ptr<TqzConsoleTools> Tools;
};

TEST_P(TDocLogTest, WritesOneRowPerEventWithItsDefaults)
{
    // The text overload takes the type text and a kind. LOGTYPE, SERVICE and APPLICATION are
    // stored lower-cased, and an empty host and user become localhost and system.
    EXPECT_TRUE(
        Tools->DocLog("Import", "Document read", "DOC1", "STACK1", "", "", "Invoices", Meta(), qzLog_Import));
    EXPECT_EQ(Tools->DocLogCount, 1u);
    EXPECT_EQ(Db->Rows("SELECT DOCID, STACKID, USERNAME, SERVICE, APPLICATION, HOST, LOGTYPE, LOGTEXT, "
                       "META_CUSTOMER, META_AMOUNT FROM qz_log"),
        QStringList({ "DOC1|STACK1|system|qzimportengine|invoices|localhost|import|Document read|ACME|12" }));
    // Lists the META_ columns found in qz_log, the ones the meta values were written to.
    EXPECT_EQ(Tools->DocLogMetaFields.CommaText(), "META_CUSTOMER,META_AMOUNT");
    // The first call created the settings with their defaults; meta rows are off by default.
    EXPECT_EQ(Db->Values(kCommon),
        QStringList({ "DocLogCreate|True", "DocLogLevel|4", "DocLogRetention|30", "DocMetaCreate|False" }));
    EXPECT_EQ(MetaRows("DOC1"), QStringList());

    // The kind overload takes LOGTYPE from the kind; the user is lower-cased while the host is
    // kept, and with no meta data the META_ column stays empty.
    EXPECT_TRUE(Tools->DocLog(qzLog_Error, "Failed", "DOC2", "S", "10.0.0.9", "Anna.Berg", "App", {}));
    EXPECT_EQ(Db->Rows("SELECT USERNAME, HOST, LOGTYPE, META_CUSTOMER FROM qz_log WHERE DOCID = 'DOC2'"),
        QStringList({ "anna.berg|10.0.0.9|error|" }));
    // Filtered kinds give True without a row.
    EXPECT_TRUE(Tools->DocLog(qzLog_Trace, "t", "DOC3", "S", "", "", "App", {}));
    // Only the two written rows are counted, not the filtered trace call.
    EXPECT_EQ(Tools->DocLogCount, 2u);
}

TEST_P(TDocLogTest, SettingsAreReadOnceUnlessMetaRowsAreOn)
{
    // Level 1 passes errors only, so the info call writes nothing but has already read the
    // settings, as DocLogLevel shows.
    SetSetting("DocLogLevel", Variant(1));
    EXPECT_TRUE(Tools->DocLog(qzLog_Info, "filtered", "D", "S", "", "", "A", {}));
    EXPECT_EQ(Tools->DocLogLevel, 1);
    EXPECT_TRUE(Tools->DocLog(qzLog_Error, "first", "D", "S", "", "", "A", {}));
    // After the first row this run keeps the settings it read.
    SetSetting("DocLogCreate", Variant(false));
    SetSetting("DocLogLevel", Variant(4));
    // The new DocLogCreate false and level 4 are not seen: the error row is written and the info
    // entry is still filtered.
    EXPECT_TRUE(Tools->DocLog(qzLog_Error, "second", "D", "S", "", "", "A", {}));
    EXPECT_TRUE(Tools->DocLog(qzLog_Info, "filtered", "D", "S", "", "", "A", {}));
    EXPECT_EQ(Tools->DocLogLevel, 1);
    EXPECT_EQ(Db->Rows("SELECT LOGTEXT FROM qz_log ORDER BY LOGTEXT"), QStringList({ "first", "second" }));

    // A new run reads them again; while meta rows are on, every call does.
    Tools = std::make_unique<TqzConsoleTools>();
    SetSetting("DocLogCreate", Variant(true));
    SetSetting("DocMetaCreate", Variant(true));
    // With DocMetaCreate on, the next call reads DocLogCreate again as false, writes no row and
    // clears WriteDocLogDatabase.
    EXPECT_TRUE(Tools->DocLog(qzLog_Error, "third", "D", "S", "", "", "A", {}));
    SetSetting("DocLogCreate", Variant(false));
    EXPECT_TRUE(Tools->DocLog(qzLog_Error, "fourth", "D", "S", "", "", "A", {}));
    EXPECT_FALSE(Tools->WriteDocLogDatabase);
    EXPECT_EQ(
        Db->Rows("SELECT LOGTEXT FROM qz_log ORDER BY LOGTEXT"), QStringList({ "first", "second", "third" }));
}

TEST_P(TDocLogTest, MetaRowsFollowCreateModifyAndDelete)
{
    SetSetting("DocMetaCreate", Variant(true));
    TqzMetaData meta = Meta();
    // Create writes one qz_meta row per field, NOTE included, though it has no log column.
    EXPECT_TRUE(Tools->DocLog(qzLog_Create, "new", "DOC1", "S", "", "", "A", meta));
    EXPECT_EQ(MetaRows("DOC1"), QStringList({ "AMOUNT|12", "CUSTOMER|ACME", "NOTE|kept apart" }));
    // A second create adds without deleting.
    meta.resize(1);
    EXPECT_TRUE(Tools->DocLog(qzLog_Create, "again", "DOC1", "S", "", "", "A", meta));
    // The one-field create adds a second CUSTOMER row beside the three, which makes 4.
    EXPECT_EQ(MetaRows("DOC1").size(), 4);
    // Modify replaces the document's rows.
    meta[0].Value = "Globex";
    EXPECT_TRUE(Tools->DocLog(qzLog_Modify, "changed", "DOC1", "S", "", "", "A", meta));
    EXPECT_EQ(MetaRows("DOC1"), QStringList({ "CUSTOMER|Globex" }));
    EXPECT_TRUE(Tools->DocLog(qzLog_Create, "other", "DOC2", "S", "", "", "A", meta));
    // Delete removes them and writes none; other documents keep theirs.
    EXPECT_TRUE(Tools->DocLog(qzLog_Delete, "gone", "DOC1", "S", "", "", "A", Meta()));
    EXPECT_EQ(MetaRows("DOC1"), QStringList());
    EXPECT_EQ(MetaRows("DOC2"), QStringList({ "CUSTOMER|Globex" }));
    // Every call writes its qz_log row, delete included: five calls give five rows.
    EXPECT_EQ(Db->Rows("SELECT COUNT(*) FROM qz_log"), QStringList({ "5" }));
}

TEST_P(TDocLogTest, RefusedMetaValuesAreLeftOutAndOldRowsPurged)
{
    // Two rows are inserted by hand, 40 and 20 days old, on either side of the default retention
    // of 30 days.
    TADOCommand old;
    old.SetConnectionString(Db->ConnectionString);
    old.SetCommandText("INSERT INTO qz_log (DOCID, CREATIONDATE, LOGTEXT) VALUES (:ID, :AT, 'old')");
    old.Parameters().ParamByName("ID").SetAsVariant(Variant(QString("OLD")));
    old.Parameters().ParamByName("AT").SetAsVariant(Variant::FromDate(Now() - 40));
    old.Execute();
    old.Parameters().ParamByName("ID").SetAsVariant(Variant(QString("RECENT")));
    old.Parameters().ParamByName("AT").SetAsVariant(Variant::FromDate(Now() - 20));
    old.Execute();

    TqzMetaData meta = Meta();
    // A text that the INTEGER column cannot hold.
    meta[1].VarValue = Variant(QString("twelve"));
    EXPECT_TRUE(Tools->DocLog(qzLog_Info, "with a bad amount", "DOC1", "S", "", "", "A", meta));
    // The empty META_AMOUNT is checked on PostgreSQL only; an SQLite INTEGER column can keep text.
    // On every database the call must give true.
    if (GetParam() == TInstallationDb::PostgreSQL) {
        EXPECT_EQ(Db->Rows("SELECT META_CUSTOMER, META_AMOUNT FROM qz_log WHERE DOCID = 'DOC1'"),
            QStringList({ "ACME|" }));
    }
    // The first row of a run purges rows older than the retention.
    EXPECT_EQ(Db->Rows("SELECT DOCID FROM qz_log ORDER BY DOCID"), QStringList({ "DOC1", "RECENT" }));
}

TEST_P(TDocLogTest, FailuresGiveFalseAndCountNothing)
{
    // A data source in a folder that does not exist cannot be opened, so the call fails.
    Tools->ConnectionString = "Provider=SQLite;Data Source=" + Db->Root + "/missing/none.sqlite";
    EXPECT_FALSE(Tools->DocLog(qzLog_Error, "lost", "D", "S", "", "", "A", {}));
    EXPECT_EQ(Tools->DocLogCount, 0u);
    // A log table without the expected columns.
    Tools->ConnectionString = Db->ConnectionString;
    TADOConnection c(Db->ConnectionString);
    c.Execute("DROP TABLE qz_log");
    // A qz_log with only DOCID makes the insert fail though the connection works.
    c.Execute("CREATE TABLE qz_log (DOCID VARCHAR(32))");
    EXPECT_FALSE(Tools->DocLog(qzLog_Error, "lost", "D", "S", "", "", "A", {}));
    EXPECT_EQ(Tools->DocLogCount, 0u);
}

// One instance per database, named by DbName, so a failure names its database.
INSTANTIATE_TEST_SUITE_P(Databases, TDocLogTest, ::testing::ValuesIn(qztest::InstallationDbs()),
    [](const ::testing::TestParamInfo<TInstallationDb>& Info) { return qztest::DbName(Info.param); });

} // namespace
