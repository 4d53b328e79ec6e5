#pragma once

#include "platform/net/SysLog.h"
#include "platform/net/TlsSettings.h"
#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class THttpClient;
class THttpServer;
class TqzConsoleTools;

enum class TqzIPVersion { IPv4, IPv6 };

struct TqzSocketBinding {
    QByteArray IP;
    TqzIPVersion IPVersion = TqzIPVersion::IPv4;
};
using TqzSocketBindings = std::vector<TqzSocketBinding>;

enum class TqzSSLMethod { SSLv2, SSLv23, SSLv3, TLSv1, TLSv1_1, TLSv1_2 };
enum class TqzSSLMode { Unassigned, Client, Server, Both };
enum TqzSSLVerifyFlag : unsigned { qzVerifyPeer = 1, qzVerifyFailIfNoPeerCert = 2, qzVerifyClientOnce = 4 };

struct TqzSSLOptions {
    bool Active = false;
    QString CertFile;
    QByteArray CipherList;
    QString KeyFile;
    TqzSSLMethod Method = TqzSSLMethod::TLSv1_1;
    TqzSSLMode Mode = TqzSSLMode::Server;
    QString RootCertFile;
    int VerifyDepth = 0;
    QByteArray VerifyDirs;
    unsigned VerifyMode = 0; // TqzSSLVerifyFlag bits
    QByteArray Password;
};

struct TqzHttpServerOptions {
    Cardinal SessionTimeOut = 0;
    Cardinal TerminateWaitTime = 5000;
    int MaximumHeaderLineCount = 1024;
    int MaxConnections = 0;
    TqzSocketBindings Bindings;
    TqzSSLOptions SSL;
};

struct TqzHttpClientOptions {
    int MaxAuthRetries = 1;
    int RedirectMaximum = 2;
    bool HandleRedirects = false;
    bool AllowCookies = false;
    int ReadTimeout = 120000;
    int ConnectTimeout = 5000;
    QString BoundIP;
    int BoundPort = 0;
    int BoundPortMin = 0;
    int BoundPortMax = 0;
    bool UseSSL = false;
    // A CA file trusted beside the system's store, host names whose certificates go unchecked
    // (comma list) and the cap of response bodies read into memory, in bytes.
    QString CAFile;
    QString RelaxedPeers;
    qint64 MaxBodySize = 256LL * 1024 * 1024;
};

struct TqzSysLogClientOptions {
    bool Active = false;
    QString Server = QStringLiteral("localhost");
    int Port = 514;
    Cardinal ReceiveTimeOut = 2000;
    TSysLogFacility Facility = sfLocalUseZero;
    int LogLevel = 2;
};

struct TqzSNMPClientOptions {
    bool Active = false;
    QString Server = QStringLiteral("localhost");
    int Port = 162;
};

// The network options of an installation and the configured objects built from them.
class TqzClassFactory {
public:
    TqzClassFactory();
    ~TqzClassFactory();

    QString Message;
    QByteArray Version = QByteArrayLiteral("1.5.0");
    bool Silent = false;
    QByteArray ServerName;
    QByteArray TechAppName;
    TqzHttpServerOptions HttpServerOptions;
    TqzHttpClientOptions HttpClientOptions;
    TqzSysLogClientOptions SysLogClientOptions;
    TqzSNMPClientOptions SNMPClientOptions;

    void LoadT4Configuration();
    std::unique_ptr<THttpServer> CreateHttpServer(int Port, bool Activate);
    std::unique_ptr<THttpClient> CreateHttpClient(const QString& ServerUrl);
    std::unique_ptr<TSysLogClient> CreateSysLogClient();
    std::unique_ptr<TqzConsoleTools> CreateEnterpriseServiceConsoleTools();
    bool UpdateEnterpriseServiceConsoleTools(TqzConsoleTools* ConsoleTools);

    // The SSL option texts, compared upper-cased: unknown methods give TLS 1.1, unknown modes server;
    // the verify flags are found anywhere in the text ("VRFPEER,VRFCLIENTONCE").
    static TqzSSLMethod GetSSLMethod(const QString& Text);
    static TqzSSLMode GetSSLMode(const QString& Text);
    static unsigned GetSSLVerifyMode(const QString& Text);

    // The TLS settings of the platform for SSL options (the pass phrase decoded as a logon text).
    static TTlsSettings TlsSettingsOf(const TqzSSLOptions& SSL);

    // The process-wide factory; its registry values are read when it is first used.
    static TqzClassFactory& Instance();
};
