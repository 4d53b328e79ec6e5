/*
 * Checks how TqzClassFactory fills its HTTP client, HTTP server, syslog and SNMP option sets: from
 * built-in defaults, from registry values under the HTTP key, and from the configuration tree. It
 * also checks that the clients and console tools it creates carry those options. Each test first
 * builds an isolated installation, either a bare temporary folder or a qztest::TInstallation,
 * because the factory reads a registry and tree found through the environment. Registry values are
 * written before the factory is constructed. Tree values are written before LoadT4Configuration
 * runs, since that call is what reads the tree.
 */
#include "infrastructure/network/qzClassFactory.h"

#include "foundation/qzRegistry.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/logging/qzConsoleTools.h"
#include "platform/net/HttpClient.h"
#include "platform/os/Console.h"
#include "platform/rtl/DateUtils.h"
#include "qzCannedHttpServer.h"
#include "qzTestInstallation.h"
#include "qzTestTools.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Key under HKEY_LOCAL_MACHINE that holds the HTTP client options. The trailing backslash is part
// of the key text passed to TqzRegistry::SetValue.
const QString HttpKey = QStringLiteral("SOFTWARE\\tevra\\System\\HTTP\\");

// An installation folder and registry without a data link file: no configuration tree.
class TBareInstallation {
public:
    // Both variables are saved before they are overwritten, so the destructor can put the process
    // environment back for later tests. The registry root points at a "registry" subfolder of the
    // temporary folder and TEVRASYS at the folder itself, so the factory sees an empty registry
    // and no data link file.
    TBareInstallation()
    {
        // qgetenv yields a null QByteArray for an unset variable; that null value is what the
        // destructor uses to tell "unset" from "set to empty".
        for (const char* name : { "TEVRA_REGISTRY_ROOT", "TEVRASYS" })
            FSaved.emplace_back(name, qgetenv(name));
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.filePath(QStringLiteral("registry"))));
        qputenv("TEVRASYS", QFile::encodeName(FDir.path()));
    }
    ~TBareInstallation()
    {
        // A null saved value means the variable did not exist before, so it is removed rather than
        // set to an empty string.
        for (const auto& [name, value] : FSaved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

private:
    // Declared before FSaved and destroyed only after the destructor body, so the environment is
    // restored before the folder is deleted.
    QTemporaryDir FDir;
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};

// Writes one value through a fresh TqzConfigManager and prints the manager's message on failure.
// ASSERT_TRUE in a void helper only returns from the helper, so the calling test keeps running
// after a failed write.
void SetTreeValue(const QString& Key, const QString& Name, const Variant& Value)
{
    TqzConfigManager config(false, QString(), QStringLiteral("qz_configuration"));
    ASSERT_TRUE(config.SetConfigValue(Key, Name, Value)) << config.Message().toStdString();
}

} // namespace

// With no registry values and no tree, LoadT4Configuration must leave every built-in default in
// place, for example MaxBodySize 256 * 1024 * 1024 = 268435456 bytes and SysLog port 514.
TEST(QzClassFactory, DefaultsWithoutRegistryAndTree)
{
    TBareInstallation installation;
    TqzClassFactory factory;
    factory.LoadT4Configuration();
    EXPECT_EQ(factory.Version, "1.5.0");
    EXPECT_TRUE(factory.ServerName.isEmpty());
    const TqzHttpClientOptions& c = factory.HttpClientOptions;
    EXPECT_EQ(c.ReadTimeout, 120000);
    EXPECT_EQ(c.ConnectTimeout, 5000);
    EXPECT_EQ(c.MaxAuthRetries, 1);
    EXPECT_EQ(c.RedirectMaximum, 2);
    EXPECT_FALSE(c.HandleRedirects);
    EXPECT_FALSE(c.AllowCookies);
    EXPECT_FALSE(c.UseSSL);
    EXPECT_EQ(c.MaxBodySize, 256LL * 1024 * 1024);
    const TqzHttpServerOptions& s = factory.HttpServerOptions;
    EXPECT_EQ(s.SessionTimeOut, 0u);
    EXPECT_EQ(s.TerminateWaitTime, 5000u);
    EXPECT_EQ(s.MaximumHeaderLineCount, 1024);
    EXPECT_EQ(s.MaxConnections, 0);
    EXPECT_TRUE(s.Bindings.empty());
    EXPECT_FALSE(s.SSL.Active);
    EXPECT_EQ(factory.SysLogClientOptions.Server, "localhost");
    EXPECT_EQ(factory.SysLogClientOptions.Port, 514);
    EXPECT_EQ(factory.SysLogClientOptions.Facility, sfLocalUseZero);
    EXPECT_EQ(factory.SNMPClientOptions.Port, 162);

    // The created client copies ReadTimeout and ConnectTimeout into its millisecond fields
    // unchanged. The plain http URL keeps UseTls false.
    const std::unique_ptr<THttpClient> client = factory.CreateHttpClient(QStringLiteral("http://127.0.0.1/"));
    EXPECT_EQ(client->Options.ReadTimeoutMs, 120000);
    EXPECT_EQ(client->Options.ConnectTimeoutMs, 5000);
    EXPECT_EQ(client->Options.MaxAuthRetries, 1);
    EXPECT_EQ(client->Options.RedirectMaximum, 2);
    EXPECT_FALSE(client->Options.UseTls);
    // A real round trip against a canned server. Passing a null device, the test expects the
    // response body in Body, and the request line to be a plain HTTP/1.1 GET of the root path.
    TCannedHttpServer server(TCannedHttpServer::Response("200 OK", "x"));
    EXPECT_EQ(client->Get(server.Url(), static_cast<QIODevice*>(nullptr)).Body, "x");
    EXPECT_EQ(server.RequestLines().at(0), "GET / HTTP/1.1");
}

// Values are written before the factory is built and LoadT4Configuration is never called, so these
// client options are expected to be read during construction.
TEST(QzClassFactory, ReadsTheClientOptionsFromTheRegistry)
{
    TBareInstallation installation;
    const std::pair<const char*, Variant> values[] = { { "MaxAuthRetries", Variant(3) },
        { "RedirectMaximum", Variant(7) }, { "AllowCookies", Variant(true) }, { "ReadTimeout", Variant(900) },
        { "ConnectTimeout", Variant(800) }, { "BoundIP", Variant(QStringLiteral("127.0.0.1")) },
        { "BoundPort", Variant(4000) }, { "BoundPortMin", Variant(4001) }, { "BoundPortMax", Variant(4010) },
        { "UseSSL", Variant(true) }, { "CAFile", Variant(QStringLiteral("/etc/own-ca.pem")) },
        { "RelaxedPeers", Variant(QStringLiteral("a.test, b.test")) }, { "MaxBodySize", Variant(4096) } };
    // Each name is stored as its own value under HttpKey; a failed write stops the test before the
    // factory is built.
    for (const auto& [name, value] : values)
        ASSERT_TRUE(
            TqzRegistry::SetValue(HKEY_LOCAL_MACHINE, HttpKey, QString::fromUtf8(name), value, false));
    TqzClassFactory factory;
    const TqzHttpClientOptions& c = factory.HttpClientOptions;
    EXPECT_EQ(c.MaxAuthRetries, 3);
    EXPECT_EQ(c.RedirectMaximum, 7);
    EXPECT_TRUE(c.AllowCookies);
    EXPECT_EQ(c.ReadTimeout, 900);
    EXPECT_EQ(c.ConnectTimeout, 800);
    EXPECT_EQ(c.BoundIP, "127.0.0.1");
    EXPECT_EQ(c.BoundPort, 4000);
    EXPECT_EQ(c.BoundPortMin, 4001);
    EXPECT_EQ(c.BoundPortMax, 4010);
    EXPECT_TRUE(c.UseSSL);
    EXPECT_EQ(c.MaxBodySize, 4096);

    // CAFile and RelaxedPeers are checked only on the created client, which receives them from the
    // registry as well.
    const std::unique_ptr<THttpClient> client = factory.CreateHttpClient(QStringLiteral("http://x/"));
    const THttpClientOptions& o = client->Options;
    EXPECT_EQ(o.MaxAuthRetries, 3);
    EXPECT_EQ(o.RedirectMaximum, 7);
    EXPECT_TRUE(o.AllowCookies);
    EXPECT_EQ(o.ReadTimeoutMs, 900);
    EXPECT_EQ(o.ConnectTimeoutMs, 800);
    EXPECT_EQ(o.BoundIP, "127.0.0.1");
    EXPECT_EQ(o.BoundPortMin, 4001);
    EXPECT_EQ(o.BoundPortMax, 4010);
    EXPECT_TRUE(o.UseTls);
    EXPECT_EQ(o.CAFile, "/etc/own-ca.pem");
    // The single text "a.test, b.test" is split at the comma and trimmed into two entries.
    EXPECT_EQ(o.RelaxedPeers, QStringList({ "a.test", "b.test" }));
    EXPECT_EQ(o.MaxBodyBytes, 4096);
}

TEST(QzClassFactory, AnHttpsUrlEnablesTlsWithoutUseSSL)
{
    TBareInstallation installation;
    TqzClassFactory factory;
    EXPECT_TRUE(factory.CreateHttpClient(QStringLiteral(" HTTPS://host/x"))->Options.UseTls);
    EXPECT_FALSE(factory.CreateHttpClient(QStringLiteral("http://host/x"))->Options.UseTls);
}

TEST(QzClassFactory, SSLOptionTexts)
{
    struct MethodCase {
        const char* text;
        TqzSSLMethod method;
    };
    // Method names match case-insensitively. Unknown text such as "TLS1.2" and the empty string
    // both fall back to TLSv1_1, the same value MissingNodesKeepTheDefaults expects as the
    // default.
    const MethodCase methods[] = { { "SSLv2", TqzSSLMethod::SSLv2 }, { "sslv23", TqzSSLMethod::SSLv23 },
        { "SSLV3", TqzSSLMethod::SSLv3 }, { "TLSv1", TqzSSLMethod::TLSv1 },
        { "TLSv1_1", TqzSSLMethod::TLSv1_1 }, { "tlsv1_2", TqzSSLMethod::TLSv1_2 },
        { "TlSv1_2", TqzSSLMethod::TLSv1_2 }, { "TLS1.2", TqzSSLMethod::TLSv1_1 },
        { "", TqzSSLMethod::TLSv1_1 } };
    for (const MethodCase& c : methods) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzClassFactory::GetSSLMethod(QString::fromUtf8(c.text)), c.method);
    }
    struct ModeCase {
        const char* text;
        TqzSSLMode mode;
    };
    // Mode names also ignore case; an unrecognised text gives Server, not Unassigned.
    const ModeCase modes[] = { { "unassigned", TqzSSLMode::Unassigned }, { "Client", TqzSSLMode::Client },
        { "SERVER", TqzSSLMode::Server }, { "both", TqzSSLMode::Both }, { "other", TqzSSLMode::Server } };
    for (const ModeCase& c : modes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzClassFactory::GetSSLMode(QString::fromUtf8(c.text)), c.mode);
    }
    struct VerifyCase {
        const char* text;
        unsigned flags;
    };
    // The verify text is a comma-separated list of flag names, matched case-insensitively, with or
    // without an "ssl" prefix, and optionally wrapped in brackets with spaces. The flags found are
    // ORed together and an empty text yields 0.
    const VerifyCase verifies[] = { { "", 0 }, { "VRFPEER,VRFCLIENTONCE", qzVerifyPeer | qzVerifyClientOnce },
        { "sslvrffailifnopeercert", qzVerifyFailIfNoPeerCert },
        { "[VrfPeer, VrfFailIfNoPeerCert, VrfClientOnce]",
            qzVerifyPeer | qzVerifyFailIfNoPeerCert | qzVerifyClientOnce } };
    for (const VerifyCase& c : verifies) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzClassFactory::GetSSLVerifyMode(QString::fromUtf8(c.text)), c.flags);
    }
}

TEST(QzClassFactory, TlsSettingsTakeALogonTextOrAPlainPassword)
{
    struct Case {
        const char* name;
        QByteArray stored;
        QByteArray password;
    };
    // The stored password may be a text produced by TqzCipher::EncodeLogon, which TlsSettingsOf
    // must decode back to "key secret". A plain or empty password must pass through unchanged.
    const Case cases[] = {
        { "logon text", TqzCipher::EncodeLogon("key secret"), "key secret" },
        { "plain", "plain secret", "plain secret" },
        { "empty", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzSSLOptions ssl;
        ssl.Active = true;
        ssl.Password = c.stored;
        ssl.Method = TqzSSLMethod::TLSv1_2;
        ssl.Mode = TqzSSLMode::Both;
        // The flag word is split into separate booleans: Peer and ClientOnce are set, so
        // VerifyPeer and VerifyClientOnce are true while FailIfNoPeerCert stays false.
        ssl.VerifyMode = qzVerifyPeer | qzVerifyClientOnce;
        ssl.VerifyDepth = 4;
        ssl.CertFile = QStringLiteral("/c.pem");
        const TTlsSettings tls = TqzClassFactory::TlsSettingsOf(ssl);
        EXPECT_EQ(tls.Password, c.password);
        EXPECT_TRUE(tls.Active);
        EXPECT_EQ(tls.Version, TTlsVersion::TLSv1_2);
        EXPECT_EQ(tls.Mode, TTlsMode::Both);
        EXPECT_TRUE(tls.VerifyPeer);
        EXPECT_FALSE(tls.FailIfNoPeerCert);
        EXPECT_TRUE(tls.VerifyClientOnce);
        EXPECT_EQ(tls.VerifyDepth, 4);
        EXPECT_EQ(tls.CertFile, "/c.pem");
    }
}

TEST(QzClassFactory, ReadsServerSSLSysLogAndSNMPOptionsFromTheTree)
{
    // The whole tree round trip is repeated for every installation database kind, each in its own
    // fresh installation.
    for (const qztest::TInstallationDb kind : qztest::InstallationDbs()) {
        SCOPED_TRACE(qztest::DbName(kind));
        qztest::TInstallation installation(kind);
        const QString http = QStringLiteral("/tevra/Software/Basics/HTTP");
        const QString ssl = http + QStringLiteral("/SSL");
        SetTreeValue(http, QStringLiteral("SessionTimeOut"), Variant(60000));
        SetTreeValue(http, QStringLiteral("TerminateWaitTime"), Variant(100));
        SetTreeValue(http, QStringLiteral("MaximumHeaderLineCount"), Variant(50));
        SetTreeValue(http, QStringLiteral("MaxConnections"), Variant(8));
        SetTreeValue(http, QStringLiteral("Binding1"), Variant(QStringLiteral("0.0.0.0")));
        SetTreeValue(http, QStringLiteral("Binding2"), Variant(QStringLiteral("::")));
        SetTreeValue(ssl, QStringLiteral("Active"), Variant(true));
        SetTreeValue(ssl, QStringLiteral("CertFile"), Variant(QStringLiteral("/srv/cert.pem")));
        SetTreeValue(ssl, QStringLiteral("KeyFile"), Variant(QStringLiteral("/srv/key.pem")));
        SetTreeValue(ssl, QStringLiteral("Method"), Variant(QStringLiteral("tlsv1_2")));
        SetTreeValue(ssl, QStringLiteral("Mode"), Variant(QStringLiteral("Both")));
        SetTreeValue(ssl, QStringLiteral("VerifyMode"), Variant(QStringLiteral("VRFPEER,VRFCLIENTONCE")));
        SetTreeValue(
            ssl, QStringLiteral("Password"), Variant(QString::fromLatin1(TqzCipher::EncodeLogon("pw"))));
        const QString syslog = QStringLiteral("/tevra/Software/Basics/SysLog");
        SetTreeValue(syslog, QStringLiteral("Active"), Variant(true));
        SetTreeValue(syslog, QStringLiteral("Server"), Variant(QStringLiteral("127.0.0.1")));
        SetTreeValue(syslog, QStringLiteral("Port"), Variant(5514));
        SetTreeValue(syslog, QStringLiteral("ReceiveTimeOut"), Variant(700));
        SetTreeValue(syslog, QStringLiteral("Facility"), Variant(int(sfLocalUseThree)));
        SetTreeValue(syslog, QStringLiteral("LogLevel"), Variant(3));
        const QString snmp = QStringLiteral("/tevra/Software/Basics/SNMP");
        SetTreeValue(snmp, QStringLiteral("Active"), Variant(true));
        SetTreeValue(snmp, QStringLiteral("Server"), Variant(QStringLiteral("trap.test")));
        SetTreeValue(snmp, QStringLiteral("Port"), Variant(1162));

        TqzClassFactory factory;
        // This binding is added before loading and must not survive: the test expects exactly the
        // two tree bindings, so loading replaces the list instead of appending to it.
        factory.HttpServerOptions.Bindings.push_back({ "10.0.0.1", TqzIPVersion::IPv4 });
        factory.LoadT4Configuration();
        const TqzHttpServerOptions& s = factory.HttpServerOptions;
        EXPECT_EQ(s.SessionTimeOut, 60000u);
        EXPECT_EQ(s.TerminateWaitTime, 100u);
        EXPECT_EQ(s.MaximumHeaderLineCount, 50);
        EXPECT_EQ(s.MaxConnections, 8);
        ASSERT_EQ(s.Bindings.size(), 2u);
        EXPECT_EQ(s.Bindings[0].IP, "0.0.0.0");
        EXPECT_EQ(s.Bindings[0].IPVersion, TqzIPVersion::IPv4);
        EXPECT_EQ(s.Bindings[1].IP, "::");
        EXPECT_EQ(s.Bindings[1].IPVersion, TqzIPVersion::IPv6);
        EXPECT_TRUE(s.SSL.Active);
        EXPECT_EQ(s.SSL.CertFile, "/srv/cert.pem");
        EXPECT_EQ(s.SSL.KeyFile, "/srv/key.pem");
        EXPECT_EQ(s.SSL.Method, TqzSSLMethod::TLSv1_2);
        EXPECT_EQ(s.SSL.Mode, TqzSSLMode::Both);
        EXPECT_EQ(s.SSL.VerifyMode, unsigned(qzVerifyPeer | qzVerifyClientOnce));
        // VerifyDepth is never written to the tree, so the default of 1 remains.
        EXPECT_EQ(s.SSL.VerifyDepth, 1);
        EXPECT_EQ(TqzClassFactory::TlsSettingsOf(s.SSL).Password, "pw");
        const TqzSysLogClientOptions& l = factory.SysLogClientOptions;
        EXPECT_TRUE(l.Active);
        EXPECT_EQ(l.Server, "127.0.0.1");
        EXPECT_EQ(l.Port, 5514);
        EXPECT_EQ(l.ReceiveTimeOut, 700u);
        EXPECT_EQ(l.Facility, sfLocalUseThree);
        EXPECT_EQ(l.LogLevel, 3);
        EXPECT_TRUE(factory.SNMPClientOptions.Active);
        EXPECT_EQ(factory.SNMPClientOptions.Server, "trap.test");
        EXPECT_EQ(factory.SNMPClientOptions.Port, 1162);

        // The syslog client takes host, port and receive timeout from the loaded options and is
        // expected not to be connected right after creation.
        const std::unique_ptr<TSysLogClient> syslogClient = factory.CreateSysLogClient();
        EXPECT_EQ(syslogClient->Host(), "127.0.0.1");
        EXPECT_EQ(syslogClient->Port(), 5514);
        EXPECT_EQ(syslogClient->ReceiveTimeout(), 700u);
        EXPECT_FALSE(syslogClient->Connected());
    }
}

TEST(QzClassFactory, MissingNodesKeepTheDefaults)
{
    // An installation whose tree has none of the HTTP, SSL or SysLog nodes; every value read must
    // keep its default.
    qztest::TInstallation installation(qztest::TInstallationDb::SQLite);
    TqzClassFactory factory;
    factory.LoadT4Configuration();
    EXPECT_EQ(factory.HttpServerOptions.MaximumHeaderLineCount, 1024);
    EXPECT_EQ(factory.HttpServerOptions.SSL.Method, TqzSSLMethod::TLSv1_1);
    EXPECT_EQ(factory.HttpServerOptions.SSL.Mode, TqzSSLMode::Server);
    EXPECT_EQ(factory.HttpServerOptions.SSL.VerifyDepth, 1);
    EXPECT_EQ(factory.SysLogClientOptions.Port, 514);
    // Loading only reads. It must not create the missing HTTP node, so its node id stays empty.
    EXPECT_EQ(installation.NodeId(QStringLiteral("tevra/Software/Basics/HTTP")), "");
}

TEST(QzClassFactory, ServiceConsoleToolsTakeTheInstanceAndTheLogOptions)
{
    qztest::TInstallation installation(qztest::TInstallationDb::SQLite);
    SetTreeValue(QStringLiteral("/tevra/Software/Basics/SysLog"), QStringLiteral("Port"), Variant(5515));
    SetTreeValue(QStringLiteral("/tevra/Software/Basics/SNMP"), QStringLiteral("Server"),
        Variant(QStringLiteral("t")));
    // The scoped command line supplies instance id 3, service mode and a token, which the console
    // tools are expected to parse.
    qztest::TCommandLineScope line({ QStringLiteral("svc"), QStringLiteral("--instanceid=3"),
        QStringLiteral("--svcmode=1"), QStringLiteral("--instancetoken=ABC") });
    TqzClassFactory factory;
    factory.ServerName = "Order Service";
    factory.TechAppName = "ordersvc";
    const std::unique_ptr<TqzConsoleTools> tools = factory.CreateEnterpriseServiceConsoleTools();
    EXPECT_EQ(tools->ServerName, "Order Service");
    EXPECT_EQ(tools->ServerTechName, "ordersvc");
    EXPECT_EQ(tools->InstanceId, 3);
    EXPECT_TRUE(tools->AsService);
    EXPECT_EQ(tools->InstanceToken, "ABC");
    // The mutex name and log file base are built as TechAppName plus "-" plus the instance id,
    // giving "ordersvc-3" under the installation's log folder.
    EXPECT_EQ(tools->MutexName, "ordersvc-3");
    EXPECT_EQ(tools->LogFile, installation.Root + QStringLiteral("/log/ordersvc-3"));
    EXPECT_TRUE(tools->LogToFile);
    EXPECT_EQ(tools->SysLogPort, 5515);
    EXPECT_EQ(tools->SNMPServer, "t");

    // The log file name appends "-", today's date as yyyyMMdd and ".txt" to LogFile. The line ends
    // in CRLF, with the level padded with dots before the colon.
    tools->Log(QStringLiteral("info"), QStringLiteral("started"));
    QFile file(installation.Root + QStringLiteral("/log/ordersvc-3-")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("info......: started\r\n"));

    // Without instance arguments the instance id falls back to 0 and a 32-character token is
    // generated in place of one from the command line.
    qztest::TCommandLineScope plain({ QStringLiteral("svc") });
    const std::unique_ptr<TqzConsoleTools> second = factory.CreateEnterpriseServiceConsoleTools();
    EXPECT_EQ(second->InstanceId, 0);
    EXPECT_EQ(second->InstanceToken.size(), 32);
    // The test expects UpdateEnterpriseServiceConsoleTools to return false when given no tools
    // object.
    EXPECT_FALSE(factory.UpdateEnterpriseServiceConsoleTools(nullptr));
}

TEST(QzClassFactory, RaisesTheManagersMessageWhenTheTreeCannotBeRead)
{
    qztest::TInstallation installation(qztest::TInstallationDb::SQLite, false);
    TqzClassFactory factory;
    // FAIL() ends the test if no exception is thrown. The caught Exception must carry a non-empty
    // message, taken from the configuration manager.
    try {
        factory.LoadT4Configuration();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // Creating console tools goes through the same tree read and is expected to throw as well.
    EXPECT_THROW(factory.CreateEnterpriseServiceConsoleTools(), Exception);
}
