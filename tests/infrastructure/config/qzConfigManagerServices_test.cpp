/*
 * Tests the service-related parts of TqzConfigManager against the parameterised fixture, whose Db
 * hands out managers over one shared store. The areas covered are publishing instance tokens and
 * ready states, resetting and counting ready states, mirroring permission objects, bounded
 * backups, format settings, package and export-version conversions, and HTTP registration to the
 * change event. Most tests write their setup through SetConfigValue on one manager. They then read
 * the results through a second manager from Db->Manager(), so the expected values must have
 * reached the store. The registration tests point the central node's InstanceUrl at a local socket
 * and inspect the request line that arrives.
 */
#include "infrastructure/config/qzConfigManager.h"

#include "foundation/qzToolsEvo2.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/environment/qzTevra.h"
#include "qzCannedHttpServer.h"
#include "qzConfigManagerFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>

using cfgtest::QzConfigManagerTest;

namespace {

// The trailing slash lets a service name be appended directly to form its node path.
const QString Services = QStringLiteral("/tevra/Software/vantorel/Services/");

// Builds the expected paths through TqzTevra rather than by hand, so they follow the same layout
// the manager writes to.
QString InstancePath(const char* Service, int Node, int Instance)
{
    return TqzTevra::GetT4ClusterNodeServicePath(QString::fromLatin1(Service), Node, Instance);
}

} // namespace

TEST_P(QzConfigManagerTest, InstancesArePublishedAndSeenByASecondManager)
{
    // Makes the machine cluster node 2, which is why every published instance below is read back
    // under node 2.
    cfgtest::TTestRegistry::SetMachine(QStringLiteral("ClusterNode"), Variant(2));
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(Services + QStringLiteral("Export"), QStringLiteral("ServicePath"),
        Variant(QStringLiteral("/opt/tevra/QZEXPORTSERVICE"))));
    ASSERT_TRUE(
        m->SetConfigValue(Services + QStringLiteral("Export"), QStringLiteral("RootPort"), Variant(5000)));

    // No program match and no port: nothing is written.
    const int before = Db->Count();
    EXPECT_FALSE(m->PublishInstanceToken(QStringLiteral("TOKEN0"), 1, 0));
    EXPECT_FALSE(m->PublishReadyState(1));
    // An unchanged row count proves that the failed calls wrote nothing, not even partial entries.
    EXPECT_EQ(Db->Count(), before);

    // The running program's own service, found by its program file.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The stored path has another directory and an upper-cased file name. The test therefore
    // relies on the match comparing only file names, without regard to letter case.
    ASSERT_TRUE(m->SetConfigValue(Services + QStringLiteral("Self"), QStringLiteral("ServicePath"),
        Variant(QStringLiteral("/usr/lib/tevra/") + self.toUpper())));
    ASSERT_TRUE(m->PublishInstanceToken(QStringLiteral("TOKEN1"), 1, 5001));
    ASSERT_TRUE(m->PublishReadyState(1));

    // A fresh manager, so the checks below see only what was stored.
    auto other = Db->Manager();
    // The port matches the one given to PublishInstanceToken; the host part comes from the same
    // helper the manager is expected to use.
    const QString url = QStringLiteral("http://") + TqzTools::GetComputerNameEx(3) + QStringLiteral(":5001");
    // Both services are expected under node 2 instance 1, including Export, whose ServicePath does
    // not name this program.
    for (const char* service : { "Export", "Self" }) {
        const QString path = InstancePath(service, 2, 1);
        EXPECT_EQ(other->GetConfigValue(path, QStringLiteral("InstanceToken"), Variant(QString())).ToString(),
            QStringLiteral("TOKEN1"))
            << service;
        EXPECT_EQ(
            other->GetConfigValue(path, QStringLiteral("InstanceUrl"), Variant(QString())).ToString(), url);
        EXPECT_EQ(other->GetConfigValue(path, QStringLiteral("InstancePort"), Variant(0)).ToInt64(), 5001);
        // InstanceHandle carries the process id of the publishing program.
        EXPECT_EQ(other->GetConfigValue(path, QStringLiteral("InstanceHandle"), Variant(0)).ToInt64(),
            QCoreApplication::applicationPid());
    }
    // Only the matched service is marked ready; Export is expected to stay false.
    EXPECT_TRUE(
        other->GetConfigValue(InstancePath("Self", 2, 1), QStringLiteral("InstanceReady"), Variant(false))
            .ToBool());
    EXPECT_FALSE(
        other->GetConfigValue(InstancePath("Export", 2, 1), QStringLiteral("InstanceReady"), Variant(false))
            .ToBool());

    // Addresses and tokens as the other manager finds them.
    // The published address, as a root ending in "/".
    EXPECT_EQ(other->GetServiceUrl(qzES_ExportService, 2, 1), url + u'/');
    EXPECT_EQ(other->GetServiceToken(qzES_ExportService, 2, 1), QStringLiteral("TOKEN1"));
    // Instance 5 was never published, so its token comes back empty.
    EXPECT_EQ(other->GetServiceToken(qzES_ExportService, 2, 5), QString());
    // Nothing is published for the mail service, so its address falls back to localhost and the
    // default port from TqzTevra.
    const QString mailPort = QString::number(TqzTevra::GetDefaultServicePort(qzES_MailService));
    EXPECT_EQ(
        other->GetServiceUrl(qzES_MailService, 0, 0), QStringLiteral("http://localhost:") + mailPort + u'/');
    // The SSL flag is written through m and is read by the other manager on its next call,
    // switching the fallback scheme from http to https.
    ASSERT_TRUE(m->SetConfigValue(
        QStringLiteral("/tevra/Software/Basics/HTTP/SSL"), QStringLiteral("Active"), Variant(true)));
    EXPECT_EQ(
        other->GetServiceUrl(qzES_MailService, 0, 0), QStringLiteral("https://localhost:") + mailPort + u'/');

    // The central service: a missing address is written with the plain default.
    EXPECT_EQ(other->GetServiceUrl(qzES_WebService, 0, 0), QStringLiteral("http://localhost:4040/"));
    // GetServiceUrl on the other manager stored the default at the central node path, where m
    // reads it back.
    EXPECT_EQ(m->GetConfigValue(
                   TqzTevra::GetT4ClusterNodePath(0), QStringLiteral("InstanceUrl"), Variant(QString()))
                  .ToString(),
        QStringLiteral("http://localhost:4040/"));
    EXPECT_EQ(other->GetServiceToken(qzES_WebService, 0, 0), QString());
}

TEST_P(QzConfigManagerTest, ReadyStatesAreResetAndCounted)
{
    auto m = Db->Manager();
    // Svc is active and declares 2 instances; a separate node 3 entry declares 2 more.
    const QString svc = Services + QStringLiteral("Svc");
    ASSERT_TRUE(m->SetConfigValue(svc, QStringLiteral("Active"), Variant(true)));
    ASSERT_TRUE(m->SetConfigValue(svc, QStringLiteral("Instances"), Variant(2)));
    ASSERT_TRUE(
        m->SetConfigValue(svc + QStringLiteral("/Cluster/Node 3"), QStringLiteral("NodeId"), Variant(3)));
    ASSERT_TRUE(
        m->SetConfigValue(svc + QStringLiteral("/Cluster/Node 3"), QStringLiteral("Instances"), Variant(2)));
    // An inactive service is left alone.
    ASSERT_TRUE(m->SetConfigValue(
        Services + QStringLiteral("Off/Cluster/Node 0"), QStringLiteral("Instances"), Variant(1)));

    // The reset creates a node 0 entry that copies the service-level count of 2.
    ASSERT_TRUE(m->ResetReadyStates());
    EXPECT_EQ(
        m->GetConfigValue(svc + QStringLiteral("/Cluster/Node 0"), QStringLiteral("Instances"), Variant(0))
            .ToInt64(),
        2);
    // Reset says whether InstanceReady is expected to exist after ResetReadyStates.
    struct TInstance {
        int Node;
        int Instance;
        bool Reset;
    };
    // Worked example: node 0 with 2 instances gets entries 0 and 1 but not 2, while node 3 with 2
    // instances gets 1 and 2 but not 0.
    for (const TInstance& i : { TInstance { 0, 0, true }, TInstance { 0, 1, true }, TInstance { 0, 2, false },
             TInstance { 3, 0, false }, TInstance { 3, 1, true }, TInstance { 3, 2, true } })
        EXPECT_EQ(
            m->ConfigValueExists(InstancePath("Svc", i.Node, i.Instance), QStringLiteral("InstanceReady")),
            i.Reset)
            << i.Node << '/' << i.Instance;
    // Off has no Active value, so no instance nodes are created for it.
    EXPECT_FALSE(m->NodeExists(InstancePath("Off", 0, 0)));

    // Started (a token) but not ready: node 0 instance 1 and node 3 instance 2.
    EXPECT_EQ(m->CheckReadyStates(), 0);
    for (const TInstance& i :
        { TInstance { 0, 0, true }, TInstance { 0, 1, true }, TInstance { 3, 2, true } })
        ASSERT_TRUE(m->SetConfigValue(InstancePath("Svc", i.Node, i.Instance),
            QStringLiteral("InstanceToken"), Variant(QStringLiteral("T"))));
    ASSERT_TRUE(m->SetConfigValue(InstancePath("Svc", 0, 0), QStringLiteral("InstanceReady"), Variant(true)));
    // Three instances hold tokens and only 0/0 is ready, giving 2.
    EXPECT_EQ(m->CheckReadyStates(), 2);
    // An inactive cluster node does not count.
    ASSERT_TRUE(
        m->SetConfigValue(TqzTevra::GetT4ClusterNodePath(3), QStringLiteral("Active"), Variant(false)));
    // The node-level Active flag sits at the cluster node path, not under the service; disabling
    // node 3 removes 3/2 from the count, 2 down to 1.
    EXPECT_EQ(m->CheckReadyStates(), 1);
}

TEST_P(QzConfigManagerTest, PermissionObjectsMirrorTheActiveSourceNodes)
{
    auto m = Db->Manager();
    m->BackupChanges = false;
    // The last segment matches the second argument passed to PublishPermissionObjects.
    const QString target = QStringLiteral("/tevra/Permissions/Objects/P");
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/src/a"), QStringLiteral("Roles"), Variant(QStringLiteral("r1"))));
    // An inactive child under a source node that is itself published.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/src/a/b"), QStringLiteral("Active"), Variant(false)));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/src/c"), QStringLiteral("Roles"), Variant(QStringLiteral("r2"))));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/src/c"), QStringLiteral("SingleInstance"), Variant(true)));
    // Existing targets: a/b mirrors the inactive source, old has no source, and open carries a
    // SessionToken.
    ASSERT_TRUE(m->SetConfigValue(
        target + QStringLiteral("/a/b"), QStringLiteral("Roles"), Variant(QStringLiteral("x"))));
    ASSERT_TRUE(m->SetConfigValue(
        target + QStringLiteral("/old"), QStringLiteral("Roles"), Variant(QStringLiteral("x"))));
    ASSERT_TRUE(m->SetConfigValue(
        target + QStringLiteral("/open"), QStringLiteral("SessionToken"), Variant(QStringLiteral("s"))));

    // The fourth argument turns the active test on.
    ASSERT_TRUE(m->PublishPermissionObjects(QStringLiteral("/src"), QStringLiteral("P"), false, true));
    auto other = Db->Manager();
    EXPECT_EQ(
        other->GetConfigValue(target + QStringLiteral("/a"), QStringLiteral("Roles"), Variant(QString()))
            .ToString(),
        QStringLiteral("r1"));
    // The default passed here is true, so a false result shows that publishing wrote
    // SingleInstance explicitly for a source without it.
    EXPECT_FALSE(
        other->GetConfigValue(target + QStringLiteral("/a"), QStringLiteral("SingleInstance"), Variant(true))
            .ToBool());
    EXPECT_EQ(
        other->GetConfigValue(target + QStringLiteral("/c"), QStringLiteral("Roles"), Variant(QString()))
            .ToString(),
        QStringLiteral("r2"));
    EXPECT_TRUE(
        other->GetConfigValue(target + QStringLiteral("/c"), QStringLiteral("SingleInstance"), Variant(false))
            .ToBool());
    // a/b is removed because its source is inactive, and old because it has no source. open stays,
    // although the source has no such node.
    EXPECT_FALSE(other->NodeExists(target + QStringLiteral("/a/b")));
    EXPECT_FALSE(other->NodeExists(target + QStringLiteral("/old")));
    EXPECT_TRUE(other->NodeExists(target + QStringLiteral("/open")));

    // Without the active test the inactive node is published too.
    ASSERT_TRUE(m->PublishPermissionObjects(QStringLiteral("/src"), QStringLiteral("P"), false, false));
    // The same call with the active test off publishes a/b again.
    EXPECT_TRUE(other->NodeExists(target + QStringLiteral("/a/b")));
}

TEST_P(QzConfigManagerTest, BackupsKeepTheirCountAndNeverDeletePersistentOnes)
{
    auto m = Db->Manager();
    m->BackupChanges = false;
    const QString key = QStringLiteral("/doc/form");
    // Backups are kept under Classes/Backups, followed by the key path.
    const QString root = QStringLiteral("/tevra/Classes/Backups/doc/form");
    ASSERT_TRUE(m->SetConfigValue(key, QStringLiteral("A"), Variant(QStringLiteral("alpha"))));
    // The checks below rely on the child list coming back oldest first.
    auto backups = [&] {
        TConfigNodes nodes;
        EXPECT_TRUE(m->GetChildNodes(root, nodes));
        return nodes;
    };
    // Missing is requested but never set, which checks that absent values are skipped. A
    // MaxBackups of -1 leaves all earlier backups in place.
    auto make = [&](int Count, bool Persistent, int MaxBackups) {
        for (int i = 0; i < Count; ++i)
            ASSERT_TRUE(m->CreateBackup(key, { QStringLiteral("A"), QStringLiteral("Missing") },
                QStringLiteral("note"), MaxBackups, Persistent));
    };

    make(4, false, -1);
    TConfigNodes nodes = backups();
    ASSERT_EQ(nodes.size(), 4u);
    // The first backup holds the copied value A plus Comment, User and Date, and has no Persistent
    // value because it was not made persistent.
    const TConfigNode first = nodes[0];
    EXPECT_EQ(m->GetConfigValue(first.Key, QStringLiteral("A"), Variant(QString())).ToString(),
        QStringLiteral("alpha"));
    EXPECT_FALSE(m->ConfigValueExists(first.Key, QStringLiteral("Missing")));
    EXPECT_EQ(m->GetConfigValue(first.Key, QStringLiteral("Comment"), Variant(QString())).ToString(),
        QStringLiteral("note"));
    EXPECT_FALSE(
        m->GetConfigValue(first.Key, QStringLiteral("User"), Variant(QString())).ToString().isEmpty());
    EXPECT_TRUE(m->ConfigValueExists(first.Key, QStringLiteral("Date")));
    EXPECT_FALSE(m->ConfigValueExists(first.Key, QStringLiteral("Persistent")));
    EXPECT_TRUE(first.Name.startsWith(QStringLiteral("Backup_")));
    // The 7 characters of the "Backup_" prefix plus a 17-character suffix.
    EXPECT_EQ(first.Name.size(), 7 + 17);

    // Four with a limit of two: the two oldest go before the new one is added.
    make(1, false, 2);
    // Worked numbers: 4 backups and a limit of 2 remove nodes 0 and 1 and then add one, so 4 - 2 +
    // 1 = 3.
    TConfigNodes after = backups();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].Name, nodes[2].Name);
    EXPECT_EQ(after[1].Name, nodes[3].Name);

    // The two oldest persistent: the next two are deleted instead.
    ASSERT_TRUE(m->DeleteConfigTree(root));
    make(2, true, -1);
    make(2, false, -1);
    nodes = backups();
    ASSERT_EQ(nodes.size(), 4u);
    // The two persistent backups survive and both plain ones are deleted, so 2 + 1 = 3 remain with
    // the persistent pair first.
    make(1, false, 2);
    after = backups();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].Name, nodes[0].Name);
    EXPECT_EQ(after[1].Name, nodes[1].Name);
    EXPECT_TRUE(m->GetConfigValue(after[0].Key, QStringLiteral("Persistent"), Variant(false)).ToBool());
}

TEST_P(QzConfigManagerTest, FormatSettingsDefaultToInvariantAndReadStoredValues)
{
    auto m = Db->Manager();
    const TFormatSettings invariant = TFormatSettings::Invariant();
    // With nothing stored the invariant settings are returned. The reads below show that they are
    // also written to Behaviour/Local.
    TFormatSettings s = m->GetT4FormatSettings();
    EXPECT_EQ(s.DecimalSeparator, invariant.DecimalSeparator);
    EXPECT_EQ(s.ShortDateFormat, invariant.ShortDateFormat);
    const QString locale = QStringLiteral("/tevra/Classes/Behaviour/Local");
    EXPECT_EQ(m->GetConfigValue(locale, QStringLiteral("DecimalSeparator"), Variant(QString())).ToString(),
        QStringLiteral("."));
    EXPECT_EQ(m->GetConfigValue(locale, QStringLiteral("TimeSeparator"), Variant(QString())).ToString(),
        QStringLiteral(":"));
    EXPECT_EQ(m->GetConfigValue(locale, QStringLiteral("LongTimeFormat"), Variant(QString())).ToString(),
        invariant.LongTimeFormat);

    // Only the first character of ",;" is used as the separator.
    ASSERT_TRUE(m->SetConfigValue(locale, QStringLiteral("DecimalSeparator"), Variant(QStringLiteral(",;"))));
    // An empty stored separator falls back to the invariant one.
    ASSERT_TRUE(m->SetConfigValue(locale, QStringLiteral("DateSeparator"), Variant(QString())));
    ASSERT_TRUE(
        m->SetConfigValue(locale, QStringLiteral("ShortDateFormat"), Variant(QStringLiteral("dd.mm.yyyy"))));
    s = m->GetT4FormatSettings();
    EXPECT_EQ(s.DecimalSeparator, QChar(u','));
    EXPECT_EQ(s.DateSeparator, invariant.DateSeparator);
    EXPECT_EQ(s.ShortDateFormat, QStringLiteral("dd.mm.yyyy"));
}

TEST(QzConfigManagerPackageConversions, TypesAndVersionsRoundTrip)
{
    for (const auto t : { qzPDT_PlainText, qzPDT_MarkDown, qzPDT_RichText })
        EXPECT_EQ(
            TqzConfigManager::GetPackageDescriptionType(TqzConfigManager::GetPackageDescriptionTypeStr(t)),
            t);
    // Parsing ignores letter case.
    EXPECT_EQ(TqzConfigManager::GetPackageDescriptionType(QStringLiteral("markdown")), qzPDT_MarkDown);
    // Unknown maps to an empty string, unlike export versions, which yield "Unknown".
    EXPECT_EQ(TqzConfigManager::GetPackageDescriptionTypeStr(qzPDT_Unknown), QString());
    EXPECT_EQ(TqzConfigManager::GetPackageDescriptionType(QStringLiteral("html")), qzPDT_Unknown);
    for (const auto v : { qzEFV_V1_2, qzEFV_V1_3, qzEFV_V1_4, qzEFV_V1_5 })
        EXPECT_EQ(
            TqzConfigManager::GetExportFormatVersion(TqzConfigManager::GetExportFormatVersionStr(v)), v);
    EXPECT_EQ(TqzConfigManager::GetExportFormatVersionStr(qzEFV_Unknown), QStringLiteral("Unknown"));
    EXPECT_EQ(TqzConfigManager::GetExportFormatVersion(QStringLiteral("1.6")), qzEFV_Unknown);
    // Surrounding blanks are not trimmed, so " 1.5" is unknown.
    EXPECT_EQ(TqzConfigManager::GetExportFormatVersion(QStringLiteral(" 1.5")), qzEFV_Unknown);
}

TEST_P(QzConfigManagerTest, ServiceRegistersToAChangeEventAtTheCentralService)
{
    auto m = Db->Manager();
    const QString central = TqzTevra::GetT4ClusterNodePath(0);
    struct Case {
        const char* name;
        QByteArray status;
        bool result;
        QString message;
    };
    // Only 200 counts as success; 202 fails without a message, and 404 fails with a message built
    // from the code and reason phrase.
    const Case cases[] = {
        { "ok", "200 OK", true, QString() },
        { "other success", "202 Accepted", false, QString() },
        { "not found", "404 Not Found", false, QStringLiteral("HTTP response code 404 - Not Found") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedHttpServer server(TCannedHttpServer::Response(c.status, "done"));
        // The address has no trailing slash, yet the request path below must begin with exactly
        // one slash.
        ASSERT_TRUE(m->SetConfigValue(central, QStringLiteral("InstanceUrl"),
            Variant(QStringLiteral("http://127.0.0.1:%1").arg(server.Port()))));
        // Clearing the message keeps a previous case's text from leaking into this comparison.
        m->SetMessage(QString());
        EXPECT_EQ(m->RegisterServiceToChangeEvent(QStringLiteral("Config&Users"), QStringLiteral("TOK 1")),
            c.result);
        EXPECT_EQ(m->Message(), c.message);

        const std::vector<QByteArray> lines = server.RequestLines();
        ASSERT_EQ(lines.size(), 1u);
        const QByteArray prefix = "GET /qzRegisterToChangeEvent?";
        ASSERT_TRUE(lines[0].startsWith(prefix)) << lines[0].constData();
        ASSERT_TRUE(lines[0].endsWith(" HTTP/1.1"));
        // Cuts off the prefix and the 9 characters of " HTTP/1.1" to leave only the query.
        const QByteArray query = lines[0].mid(prefix.size(), lines[0].size() - prefix.size() - 9);
        TqzEncoding encoding = qzENC_None;
        TqzUrlParams params;
        // The decoder reports the encoding through its second argument. Names are compared
        // upper-cased so their letter case does not matter.
        for (const TqzUrlParam& p : TqzCipher::DecodeUrlParams(query, encoding))
            // the wrapper adds its own entries (encoding, build time) around ours
            if (p.Param.toUpper() == QStringLiteral("INSTANCETOKEN")
                || p.Param.toUpper() == QStringLiteral("EVENTFLAG"))
                params.push_back(p);
        EXPECT_EQ(encoding, qzENC_Mega);
        ASSERT_EQ(params.size(), 2u);
        EXPECT_EQ(params[0].Param.toUpper(), QStringLiteral("INSTANCETOKEN"));
        // The space in the token and the '&' in the flag below must survive encoding intact, and
        // the token must come before the flag.
        EXPECT_EQ(params[0].Value, QStringLiteral("TOK 1"));
        EXPECT_EQ(params[1].Param.toUpper(), QStringLiteral("EVENTFLAG"));
        EXPECT_EQ(params[1].Value, QStringLiteral("Config&Users"));
    }
}

TEST_P(QzConfigManagerTest, ChangeEventRegistrationFailsWithAMessageWhenNobodyAnswers)
{
    auto m = Db->Manager();
    quint16 port = 0;
    {
        // Reserves a free port, then closes it when the scope ends, so nothing listens on it
        // afterwards.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    ASSERT_TRUE(m->SetConfigValue(TqzTevra::GetT4ClusterNodePath(0), QStringLiteral("InstanceUrl"),
        Variant(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
    m->SetMessage(QString());
    // Nobody answers on that port, so the call fails and leaves a message.
    EXPECT_FALSE(m->RegisterServiceToChangeEvent(QStringLiteral("1"), QStringLiteral("T")));
    EXPECT_FALSE(m->Message().isEmpty());

    // A published https address is used as it is.
    ASSERT_TRUE(m->SetConfigValue(TqzTevra::GetT4ClusterNodePath(0), QStringLiteral("InstanceUrl"),
        Variant(QStringLiteral("https://127.0.0.1:%1/").arg(port))));
    m->SetMessage(QString());
    // The https address still fails for the same reason, again with a message.
    EXPECT_FALSE(m->RegisterServiceToChangeEvent(QStringLiteral("1"), QStringLiteral("T")));
    EXPECT_FALSE(m->Message().isEmpty());
}
