/*
 * Tests how TqzTevra finds installation folders, settings and the database kind from registry
 * values, the TEVRASYS environment variable and the program's own folder. The fixture points
 * TEVRA_REGISTRY_ROOT and XDG_DATA_HOME into a temporary folder and unsets TEVRASYS, so each test
 * starts with no settings. TearDown puts the saved variables back. Tests write registry values
 * under kSystem through SetMachine and SetUser, then read the result back through TqzTevra. One
 * test runs the prepare-install script from QZ_SOURCE_DIR to build a real installation with an
 * SQLite database.
 */
#include "infrastructure/environment/qzTevra.h"

#include "foundation/qzRegistry.h"
#include "foundation/qzToolsEvo2.h"
#include "foundation/qzVersionTools.h"
#include "platform/ado/ADODB.h"
#include "platform/ado/ConnectionString.h"
#include "qzTestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Both the machine hive and the user hive store the settings under this same key.
const QString kSystem = QStringLiteral("SOFTWARE\\tevra\\System\\");

// The registry, TEVRASYS and the user's data folder moved into a temporary folder.
class QzTevraTest : public ::testing::Test {
protected:
    // Saves each variable before overriding it. With TEVRASYS unset, the first lookups in a test
    // fall back to the program folder.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        for (const char* name : { "TEVRA_REGISTRY_ROOT", "TEVRASYS", "XDG_DATA_HOME" })
            FSaved.emplace_back(name, qgetenv(name));
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.filePath(QStringLiteral("registry"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("data-home"))));
        qunsetenv("TEVRASYS");
    }
    // Restores the environment even when a test failed, so later tests do not inherit a moved
    // registry or data folder.
    void TearDown() override
    {
        for (const auto& [name, value] : FSaved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    static void SetMachine(const QString& Name, const Variant& Value)
    {
        // An ASSERT in a helper only leaves the helper; the calling test goes on after a failed
        // write.
        ASSERT_TRUE(TqzRegistry::SetValue(HKEY_LOCAL_MACHINE, kSystem, Name, Value, false));
    }
    static void SetUser(const QString& Name, const Variant& Value)
    {
        ASSERT_TRUE(TqzRegistry::SetValue(HKEY_CURRENT_USER, kSystem, Name, Value, false));
    }
    QString Folder(const QString& Name) const { return FDir.filePath(Name); }

    // Runs the installation script into Root and returns what it printed.
    static QString PrepareInstallation(const QString& Root)
    {
        // Standard error is forwarded so script messages show in the test log; only standard
        // output is returned.
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(
            qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/scripts/prepare-install"), { Root });
        // A timeout, a crash or a nonzero exit all give an empty string, which the callers'
        // ASSERT_EQ against the root then rejects.
        if (!script.waitForFinished(qztest::LongWaitMs) || script.exitStatus() != QProcess::NormalExit
            || script.exitCode() != 0)
            return QString();
        return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir FDir;
    // Holds variable names as string literals with their previous values; a null value means the
    // variable was unset.
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};

} // namespace

TEST_F(QzTevraTest, RootFolderFromRegistryThenEnvironmentThenProgramFolder)
{
    // The program folder is expected to end in "/", since the config folder is this path plus
    // "cfg/".
    const QString program = QString::fromUtf8(TqzTools::GetModulePath());
    EXPECT_EQ(TqzTevra::GetSysPath(), program);
    EXPECT_EQ(TqzTevra::GetConfigPath(), program + QStringLiteral("cfg/"));

    // The spaces around the value are trimmed and a trailing "/" is added.
    qputenv("TEVRASYS", " /opt/tevra-env ");
    EXPECT_EQ(TqzTevra::GetSysPath(), QStringLiteral("/opt/tevra-env/"));

    // A blank registry value does not count; one without trailing "/" gets one and wins.
    SetMachine(QStringLiteral("Path"), QStringLiteral("  "));
    EXPECT_EQ(TqzTevra::GetSysPath(), QStringLiteral("/opt/tevra-env/"));
    SetMachine(QStringLiteral("Path"), QStringLiteral("/srv/tevra"));
    EXPECT_EQ(TqzTevra::GetSysPath(), QStringLiteral("/srv/tevra/"));

    // Each case pairs a path getter with its expected folder below the registry root
    // "/srv/tevra/".
    struct Case {
        const char* name;
        std::function<QString()> path;
        const char* folder;
    };
    const Case cases[] = {
        { "config", TqzTevra::GetConfigPath, "cfg/" },
        { "binary", TqzTevra::GetBinaryPath, "sys/" },
        { "pub", TqzTevra::GetPubRootPath, "sys/pub/" },
        { "supply", TqzTevra::GetSupplyPath, "sys/pub/supply/" },
        { "plugins", TqzTevra::GetPluginsPath, "sys/plugins/" },
        { "component", [] { return TqzTevra::GetComponentPath(-1); }, "sys/com/" },
        { "component 10", [] { return TqzTevra::GetComponentPath(10); }, "sys/com/10/" },
        { "log", TqzTevra::GetLogPath, "log/" },
        { "batch", TqzTevra::GetBatchLogPath, "log/batch/" },
        { "data", TqzTevra::GetDataPath, "data/" },
        { "blobs", TqzTevra::GetBlobPath, "data/blobs/" },
        { "doc", TqzTevra::GetDocPath, "doc/" },
        { "packages", TqzTevra::GetPackagesPath, "packages/" },
        { "debug", TqzTevra::GetDebugPath, "log/debug/" },
        { "upload", [] { return TqzTevra::GetPluginsUploadPath(qzOSP_Win64); }, "sys/plugins/upload/Win64/" },
        { "updates", [] { return TqzTevra::GetPluginsUpdatePath(qzOSP_Win32); },
            "sys/plugins/updates/Win32/" },
        { "supply engine", [] { return TqzTevra::GetPluginsSupplyPath(qzOSP_Win64, qzET_UserExit); },
            "sys/plugins/supply/userexit/Win64/" },
        { "ocr", [] { return TqzTevra::GetOCRDataPath(qzOCR_Tesseract); }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The OCR case has an empty folder: without an installed engine its data is looked up
        // below the program folder, not the root.
        if (QByteArray(c.name) == "ocr")
            // Not installed: below the program's folder.
            EXPECT_EQ(c.path(), program + QStringLiteral("ocr/tesseract/"));
        else
            EXPECT_EQ(c.path(), QStringLiteral("/srv/tevra/") + QLatin1String(c.folder));
    }
    // A DebugPath registry value replaces "log/debug/" and also gains a trailing "/".
    SetMachine(QStringLiteral("DebugPath"), QStringLiteral("/var/log/dbg"));
    EXPECT_EQ(TqzTevra::GetDebugPath(), QStringLiteral("/var/log/dbg/"));

    // The root lies in the temporary folder so that GetBackupPath can create its folder, which the
    // next check confirms.
    const QString root = Folder(QStringLiteral("root"));
    SetMachine(QStringLiteral("Path"), root);
    EXPECT_EQ(TqzTevra::GetBackupPath(), root + QStringLiteral("/sys/backup/"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/sys/backup")).isDir());
    // No qzStyle.xml exists, yet its path below cfg is still returned.
    EXPECT_FALSE(TqzTevra::StyleDefinitionExists());
    EXPECT_EQ(TqzTevra::GetStyleDefinitionPath(), root + QStringLiteral("/cfg/qzStyle.xml"));
}

TEST_F(QzTevraTest, SettingsFromMachineAndUser)
{
    // With an empty registry, every setting falls to its default.
    EXPECT_FALSE(TqzTevra::IsDocuModeActive());
    EXPECT_EQ(TqzTevra::IsTevraThemeActive(), qzTO_Disabled);
    EXPECT_EQ(
        TqzTevra::GetLanguage(QStringLiteral("zz")), TqzTools::GetShortWindowsLanguage(QStringLiteral("zz")));
    QString proxy;
    EXPECT_FALSE(TqzTevra::IsProxy(proxy));
    EXPECT_EQ(proxy, QStringLiteral("Default"));
    EXPECT_EQ(TqzTevra::GetClusterNode(), 0);

    SetMachine(QStringLiteral("Language"), QStringLiteral("de"));
    // The lowercase value comes back in upper case, and the user value then takes priority over
    // the machine value.
    EXPECT_EQ(TqzTevra::GetLanguage(QString()), QStringLiteral("DE"));
    SetUser(QStringLiteral("Language"), QStringLiteral("fr"));
    EXPECT_EQ(TqzTevra::GetLanguage(QString()), QStringLiteral("FR"));

    SetMachine(QStringLiteral("DocuMode"), true);
    SetMachine(QStringLiteral("ThemeActive"), true);
    EXPECT_TRUE(TqzTevra::IsDocuModeActive());
    EXPECT_EQ(TqzTevra::IsTevraThemeActive(), qzTO_Enabled);
    // A user false overrides a machine true.
    SetUser(QStringLiteral("ThemeActive"), false);
    EXPECT_EQ(TqzTevra::IsTevraThemeActive(), qzTO_Disabled);

    SetMachine(QStringLiteral("Proxy"), true);
    SetMachine(QStringLiteral("ProxyName"), QStringLiteral("office"));
    EXPECT_TRUE(TqzTevra::IsProxy(proxy));
    EXPECT_EQ(proxy, QStringLiteral("office"));
    SetMachine(QStringLiteral("ClusterNode"), -4);
    // A negative cluster node is reported as 0.
    EXPECT_EQ(TqzTevra::GetClusterNode(), 0);
    SetMachine(QStringLiteral("ClusterNode"), 3);
    EXPECT_EQ(TqzTevra::GetClusterNode(), 3);
}

TEST_F(QzTevraTest, DatabaseKindFromRegistryElseFromProvider)
{
    struct Case {
        const char* value;
        TqzDatabaseType common;
        TqzDatabaseType exact;
    };
    const Case cases[] = {
        { "mysql5", qzDBT_MySQL, qzDBT_Unknown },
        { "MSSQL2012", qzDBT_MSSQL, qzDBT_MSSQL2012 },
        { "mssql", qzDBT_MSSQL, qzDBT_MSSQL },
        { "Oracle", qzDBT_Oracle, qzDBT_Oracle },
        { "db2", qzDBT_DB2, qzDBT_DB2 },
        { "SQLite", qzDBT_SQLite, qzDBT_SQLite },
        { "postgresql", qzDBT_PostgreSQL, qzDBT_PostgreSQL },
        { "dbase", qzDBT_Unknown, qzDBT_Unknown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetMachine(QStringLiteral("DatabaseType"), QString::fromLatin1(c.value));
        EXPECT_EQ(TqzTevra::GetDatabaseType(true, qzDBT_Unknown), c.common);
        EXPECT_EQ(TqzTevra::GetDatabaseType(false, qzDBT_Unknown), c.exact);
    }
    SetMachine(QStringLiteral("DatabaseType"), QStringLiteral("DB2"));
    // For DB2, the version lookup returns an error text instead of a version.
    EXPECT_EQ(TqzTevra::GetDatabaseVersion(),
        QStringLiteral("Unable to get database version for DB2 (invalid database type (DB2)!)"));
    // The registry kind is removed so the data link file decides from here on.
    ASSERT_TRUE(TqzRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kSystem, QStringLiteral("DatabaseType")));

    // Without a kind in the registry: the provider of the data link file, else MSSQL.
    qputenv("TEVRASYS", QFile::encodeName(Folder(QStringLiteral("env"))));
    ASSERT_TRUE(QDir().mkpath(Folder(QStringLiteral("env/cfg"))));
    // The cfg folder exists but holds no data link file, which gives MSSQL.
    EXPECT_EQ(TqzTevra::GetDatabaseType(true, qzDBT_Unknown), qzDBT_MSSQL);
    struct Link {
        const char* connection;
        TqzDatabaseType kind;
    };
    // An MSDASQL link whose driver in Extended Properties is PostgreSQL counts as PostgreSQL; the
    // ACE provider is not recognized.
    const Link links[] = {
        { "Provider=SQLite;Data Source=/tmp/x.sqlite", qzDBT_SQLite },
        { "Provider=PostgreSQL;Data Source=localhost;Initial Catalog=t", qzDBT_PostgreSQL },
        { "Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=h\"", qzDBT_PostgreSQL },
        { "Provider=SQLOLEDB.1;Data Source=srv", qzDBT_MSSQL },
        { "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/tmp/a.mdb", qzDBT_Unknown },
    };
    for (const Link& l : links) {
        SCOPED_TRACE(l.connection);
        // Each case rewrites qzsyscfg.udl in env/cfg before the kind is read back.
        WriteDataLinkFile(Folder(QStringLiteral("env/cfg/qzsyscfg.udl")), QString::fromLatin1(l.connection));
        EXPECT_EQ(TqzTevra::GetDatabaseType(true, qzDBT_Unknown), l.kind);
    }
}

TEST_F(QzTevraTest, FreshInstallationIsFoundWithItsSQLiteDatabase)
{
    // A root whose name would end a connection-string value stays one value.
    const QString root = Folder(QStringLiteral("inst;Provider=x"));
    ASSERT_EQ(PrepareInstallation(root), root);
    // Running the script twice must still print the root, so the script can be repeated on the
    // same folder.
    ASSERT_EQ(PrepareInstallation(root), root); // a second run changes nothing
    qputenv("TEVRASYS", QFile::encodeName(root));

    EXPECT_EQ(TqzTevra::GetSysPath(), root + u'/');
    // With false, the connection string names the SQLite file directly in "Data Source". With
    // true, it refers to the data link file through "FILE NAME".
    const QString connection = TqzTevra::GetConnectionString(false);
    EXPECT_EQ(TOleDbConnectionString(connection).Value(QStringLiteral("Data Source")),
        root + QStringLiteral("/data/qzsystem.sqlite"));
    EXPECT_EQ(TOleDbConnectionString(TqzTevra::GetConnectionString(true)).Value(QStringLiteral("FILE NAME")),
        root + QStringLiteral("/cfg/qzsyscfg.udl"));
    EXPECT_EQ(TqzTevra::GetDatabaseType(true, qzDBT_Unknown), qzDBT_SQLite);
    EXPECT_TRUE(TqzTevra::GetDatabaseVersion().startsWith(QStringLiteral("SQLite (3.")))
        << TqzTevra::GetDatabaseVersion().toStdString();

    // Opening through the data link file proves the script created the schema, shown by two of its
    // tables.
    TADOConnection db(TqzTevra::GetConnectionString(true));
    db.Open();
    EXPECT_TRUE(db.GetTableNames().contains(QStringLiteral("qz_language"), Qt::CaseInsensitive));
    EXPECT_TRUE(db.GetTableNames().contains(QStringLiteral("qz_configuration"), Qt::CaseInsensitive));
    db.Close();

    // Installed only with the registry's root, the data link file and the central service program.
    EXPECT_FALSE(TqzTevra::IsTevraInstalled());
    // Before the installation counts as installed, the database also counts as unavailable.
    EXPECT_FALSE(TqzTevra::IsDatabaseAvailable());
    SetMachine(QStringLiteral("Path"), root);
    EXPECT_FALSE(TqzTevra::IsTevraInstalled());
    // An empty file with the web service program's name is enough; only its presence is checked.
    QFile service(root + QStringLiteral("/sys/") + TqzTypes::GetEnterpriseServiceStr(qzES_WebService));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.close();
    EXPECT_TRUE(TqzTevra::IsTevraInstalled());
    EXPECT_TRUE(TqzTevra::IsDatabaseAvailable());
    // GetTempPath(true) creates the temp folder under sys, as the next check confirms.
    EXPECT_EQ(TqzTevra::GetTempPath(true), root + QStringLiteral("/sys/temp/"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/sys/temp")).isDir());
    const QString work = TqzTevra::GetTempWorkPath();
    // Each work folder gets a name of its own that begins with "work-" inside the temp folder.
    EXPECT_TRUE(work.startsWith(root + QStringLiteral("/sys/temp/work-")));
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_EQ(
        TqzTevra::GetOCRDataPath(qzOCR_FineReader), root + QStringLiteral("/sys/com/ocr/finereader/data/"));
}

TEST_F(QzTevraTest, PluginWorkFolderStaysBelowTheUsersDataFolder)
{
    const QString base = Folder(QStringLiteral("data-home/tevra/plugins/work/"));
    struct Case {
        const char* service;
        int instance;
        const char* folder;
    };
    const Case cases[] = {
        { "qzExportService", 7, "qzexportservice-007~~~/Win64/" },
        { "..", 1, "_-001~~~/Win64/" },
        { "../../..", 2, ".._.._..-002~~~/Win64/" },
        { "a/../../b", 12, "a_.._.._b-012~~~/Win64/" },
        { "\t", 1234, "_-1234~~~/Win64/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        const QString path
            = TqzTevra::GetPluginsWorkPath(qzOSP_Win64, QString::fromLatin1(c.service), c.instance);
        EXPECT_EQ(path, base + QLatin1String(c.folder));
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
    // The program's own name, and the platform of the program file.
    const QString own = TqzTevra::GetPluginsWorkPath(qzOSP_Unknown, QString(), 0);
    EXPECT_EQ(own, base + TqzTevra::GetProgramTechName() + QStringLiteral("-000~~~/Win64/"));
}

TEST_F(QzTevraTest, TreePathsProgramTextsAndTables)
{
    EXPECT_EQ(TqzTevra::GetT4ClusterNodePath(2), QStringLiteral("/tevra/Software/vantorel/Cluster/Node 2"));
    EXPECT_EQ(TqzTevra::GetT4ClusterNodeServicePath(QStringLiteral("qzLogService"), 1, -1),
        QStringLiteral("/tevra/Software/vantorel/Services/qzLogService/Cluster/Node 1"));
    // A "/" in the service name is encoded as %2F. Instance -1 leaves out the Instance segment,
    // while 0 adds it.
    EXPECT_EQ(TqzTevra::GetT4ClusterNodeServicePath(QStringLiteral("a/b"), 1, 0),
        QStringLiteral("/tevra/Software/vantorel/Services/a%2Fb/Cluster/Node 1/Instance 0"));

    // QZ_VERSION comes from the build, so these checks follow whatever version is being built.
    const QString version = QStringLiteral(QZ_VERSION);
    EXPECT_EQ(TqzTevra::GetProductVersion(), version);
    EXPECT_EQ(TqzTevra::GetProductTqzVersion(), TqzVersionTools::GetVersionFromStr(version));
    EXPECT_EQ(TqzTevra::GetProgramVersionString(), version + QStringLiteral(" (x64) release ") + version);
    EXPECT_EQ(TqzTevra::GetProgramName(), QStringLiteral("TEVRA Translation Manager"));
    EXPECT_EQ(TqzTevra::GetProgramTechName(), QStringLiteral("test_infrastructure"));
    EXPECT_FALSE(TqzTevra::GetProductCopyright().isEmpty());

    struct Priority {
        int value;
        const char* text;
        int back;
    };
    // Values 0 to 6 have plain names. Values from 7 to 99999 read "Timecritical (n)" and parse
    // back to 6. A negative value or 150000 reads "Unknown (n)" and parses back to 0.
    const Priority priorities[] = {
        { 0, "Idle", 0 },
        { 3, "Normal", 3 },
        { 6, "Timecritical", 6 },
        { 10, "Timecritical (10)", 6 },
        { 99999, "Timecritical (99999)", 6 },
        { -3, "Unknown (-3)", 0 },
        { 150000, "Unknown (150000)", 0 },
    };
    for (const Priority& p : priorities) {
        SCOPED_TRACE(p.value);
        EXPECT_EQ(TqzTevra::GetPriorityStr(p.value), QByteArray(p.text));
        EXPECT_EQ(TqzTevra::GetPriorityFromStr(p.text), p.back);
    }
    // Leading spaces and a lowercase word that goes on past the priority name still parse to 4.
    EXPECT_EQ(TqzTevra::GetPriorityFromStr("  higher than ever"), 4);

    EXPECT_EQ(TqzTevra::GetDefaultServicePort(qzES_WebService), 4040);
    // The web service has the fixed port 4040. Every service from export up to web service gets a
    // port from 4410 to 4670, and qzES_None gets 0.
    for (int s = qzES_ExportService; s < qzES_WebService; ++s) {
        const int port = TqzTevra::GetDefaultServicePort(TqzEnterpriseService(s));
        EXPECT_GE(port, 4410);
        EXPECT_LE(port, 4670);
    }
    EXPECT_EQ(TqzTevra::GetDefaultServicePort(qzES_None), 0);
}
