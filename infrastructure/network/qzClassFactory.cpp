/*
 * Collects an installation's network options and builds configured HTTP, syslog and console
 * objects from them. When Instance constructs the process-wide factory, it reads the HTTP client
 * options from the registry, and each option keeps its struct default when no value replaces it.
 * LoadT4Configuration overlays the HTTP server, SSL, syslog and SNMP options from the
 * configuration tree. The Create methods copy the stored options into new platform objects, and
 * TlsSettingsOf turns SSL options into the platform's TLS settings.
 * CreateEnterpriseServiceConsoleTools fills a console tools object from the start parameters, then
 * calls UpdateEnterpriseServiceConsoleTools, which reloads the configuration and copies the syslog
 * and SNMP options into it.
 */
#include "infrastructure/network/qzClassFactory.h"

#include "foundation/qzRegistry.h"
#include "foundation/qzStringsCore.h"
#include "foundation/qzToolsEvo2.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/environment/qzTevra.h"
#include "infrastructure/logging/qzConsoleTools.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

#include <limits>

namespace {

// Client options are read from this key under HKEY_LOCAL_MACHINE.
const QString RegistryKey = QStringLiteral("SOFTWARE\\tevra\\System\\HTTP\\");
const QString HttpNode = QStringLiteral("/tevra/Software/Basics/HTTP");
const QString SslNode = QStringLiteral("/tevra/Software/Basics/HTTP/SSL");
const QString SysLogNode = QStringLiteral("/tevra/Software/Basics/SysLog");
const QString SnmpNode = QStringLiteral("/tevra/Software/Basics/SNMP");

// Reads one value of RegistryKey, giving the current option value as the fallback.
Variant RegistryValue(const QString& name, const Variant& current)
{
    return TqzRegistry::GetValue(HKEY_LOCAL_MACHINE, RegistryKey, name, current, false);
}

// Looks a value up by name in a property list read from a node, with the current value as the
// fallback.
Variant Value(const TProperties& properties, const QString& name, const Variant& current)
{
    return TqzConfigManager::GetPropertyValueByName(name, current, properties, TProperties());
}

Cardinal CardinalValue(const TProperties& properties, const QString& name, Cardinal current)
{
    const Int64 value = Value(properties, name, Variant(current)).ToInt64();
    // A value that does not fit a Cardinal keeps the current one; for example, -1 for
    // SessionTimeOut leaves it as it was.
    return value < 0 || value > Int64(std::numeric_limits<Cardinal>::max()) ? current : Cardinal(value);
}

// Reads the values of a node; a node that is missing has none. False when the tree cannot be read.
bool ReadNode(TqzConfigManager& config, const QString& key, TProperties& properties)
{
    try {
        return config.GetNodeProperties(key, properties, true);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TqzClassFactory::TqzClassFactory()
{
    TqzHttpClientOptions& o = HttpClientOptions;
    // Each option starts at its struct default and is replaced by the registry value.
    // HandleRedirects is not read here and stays false.
    o.MaxAuthRetries = RegistryValue(QStringLiteral("MaxAuthRetries"), o.MaxAuthRetries).ToInt32();
    o.RedirectMaximum = RegistryValue(QStringLiteral("RedirectMaximum"), o.RedirectMaximum).ToInt32();
    o.AllowCookies = RegistryValue(QStringLiteral("AllowCookies"), o.AllowCookies).ToBool();
    o.ReadTimeout = RegistryValue(QStringLiteral("ReadTimeout"), o.ReadTimeout).ToInt32();
    o.ConnectTimeout = RegistryValue(QStringLiteral("ConnectTimeout"), o.ConnectTimeout).ToInt32();
    o.BoundIP = RegistryValue(QStringLiteral("BoundIP"), o.BoundIP).ToString();
    o.BoundPort = RegistryValue(QStringLiteral("BoundPort"), o.BoundPort).ToInt32();
    o.BoundPortMin = RegistryValue(QStringLiteral("BoundPortMin"), o.BoundPortMin).ToInt32();
    o.BoundPortMax = RegistryValue(QStringLiteral("BoundPortMax"), o.BoundPortMax).ToInt32();
    o.UseSSL = RegistryValue(QStringLiteral("UseSSL"), o.UseSSL).ToBool();
    o.CAFile = RegistryValue(QStringLiteral("CAFile"), o.CAFile).ToString();
    o.RelaxedPeers = RegistryValue(QStringLiteral("RelaxedPeers"), o.RelaxedPeers).ToString();
    const Int64 cap = RegistryValue(QStringLiteral("MaxBodySize"), Variant(o.MaxBodySize)).ToInt64();
    // Only a positive cap replaces the 256 MiB default, so 0 or a negative value cannot remove the
    // limit.
    if (cap > 0)
        o.MaxBodySize = cap;
}

TqzClassFactory::~TqzClassFactory() = default;

TqzClassFactory& TqzClassFactory::Instance()
{
    // A function-local static: it is built once on the first call, even when threads call
    // concurrently, and destroyed at program exit.
    static TqzClassFactory factory;
    return factory;
}

TqzSSLMethod TqzClassFactory::GetSSLMethod(const QString& Text)
{
    const QString text = UpperCaseW(Text);
    if (text == u"SSLV2")
        return TqzSSLMethod::SSLv2;
    if (text == u"SSLV23")
        return TqzSSLMethod::SSLv23;
    if (text == u"SSLV3")
        return TqzSSLMethod::SSLv3;
    if (text == u"TLSV1")
        return TqzSSLMethod::TLSv1;
    if (text == u"TLSV1_2")
        return TqzSSLMethod::TLSv1_2;
    // Matching is exact after upper-casing: "tlsv1_2" gives TLSv1_2, while "TLSv1.2" matches
    // nothing and gives TLSv1_1.
    return TqzSSLMethod::TLSv1_1;
}

TqzSSLMode TqzClassFactory::GetSSLMode(const QString& Text)
{
    const QString text = UpperCaseW(Text);
    if (text == u"UNASSIGNED")
        return TqzSSLMode::Unassigned;
    if (text == u"CLIENT")
        return TqzSSLMode::Client;
    if (text == u"BOTH")
        return TqzSSLMode::Both;
    // Nothing is trimmed, so "Client " with a trailing space also ends here as Server.
    return TqzSSLMode::Server;
}

unsigned TqzClassFactory::GetSSLVerifyMode(const QString& Text)
{
    const QString text = UpperCaseW(Text);
    // Flags are found as substrings and OR-ed together: "VrfPeer,VrfClientOnce" gives 1 | 4 = 5,
    // and an empty text gives 0.
    unsigned mode = 0;
    if (text.contains(u"VRFPEER"))
        mode |= qzVerifyPeer;
    if (text.contains(u"VRFFAILIFNOPEERCERT"))
        mode |= qzVerifyFailIfNoPeerCert;
    if (text.contains(u"VRFCLIENTONCE"))
        mode |= qzVerifyClientOnce;
    return mode;
}

void TqzClassFactory::LoadT4Configuration()
{
    TqzConfigManager config(false, QString(), QStringLiteral("qz_configuration"));
    config.CacheEnabled = true;
    // Because the manager raises exceptions, ReadNode's catch is what turns an unreadable tree
    // into false.
    config.RaiseExceptions = true;
    bool connected = false;
    try {
        connected = config.IsConnected();
    } catch (const std::exception&) {
        connected = false;
    }
    // An unreachable configuration is not an error; every option keeps its current value.
    if (!connected)
        return;

    TProperties properties;
    // The HTTP and SSL nodes are required. An unreadable tree throws with the manager's message,
    // and options set before the throw stay in place.
    if (!ReadNode(config, HttpNode, properties))
        throw Exception(config.Message());
    TqzHttpServerOptions& server = HttpServerOptions;
    server.SessionTimeOut
        = CardinalValue(properties, QStringLiteral("SessionTimeOut"), server.SessionTimeOut);
    server.TerminateWaitTime
        = CardinalValue(properties, QStringLiteral("TerminateWaitTime"), server.TerminateWaitTime);
    server.MaximumHeaderLineCount
        = Value(properties, QStringLiteral("MaximumHeaderLineCount"), server.MaximumHeaderLineCount)
              .ToInt32();
    server.MaxConnections
        = Value(properties, QStringLiteral("MaxConnections"), server.MaxConnections).ToInt32();
    // Bindings are replaced, not merged. Every property whose SORTL starts with "BINDING" adds
    // one, even when its value is empty.
    server.Bindings.clear();
    for (const TProperty& p : properties) {
        if (!p.SORTL.startsWith(u"BINDING"))
            continue;
        TqzSocketBinding binding;
        binding.IP = Trim(p.Value.ToString()).toLatin1();
        binding.IPVersion = binding.IP.contains(':') ? TqzIPVersion::IPv6 : TqzIPVersion::IPv4;
        server.Bindings.push_back(binding);
    }

    if (!ReadNode(config, SslNode, properties))
        throw Exception(config.Message());
    TqzSSLOptions& ssl = server.SSL;
    ssl.Active = Value(properties, QStringLiteral("Active"), ssl.Active).ToBool();
    // The file and text options fall back to empty, not to their current value, so one removed
    // from the node is cleared. VerifyDepth falls back to 1 rather than the struct's 0.
    ssl.CertFile = Value(properties, QStringLiteral("CertFile"), QString()).ToString();
    ssl.CipherList = Value(properties, QStringLiteral("CipherList"), QString()).ToString().toLatin1();
    ssl.KeyFile = Value(properties, QStringLiteral("KeyFile"), QString()).ToString();
    ssl.RootCertFile = Value(properties, QStringLiteral("RootCertFile"), QString()).ToString();
    ssl.VerifyDirs = Value(properties, QStringLiteral("VerifyDirs"), QString()).ToString().toUtf8();
    ssl.VerifyDepth = Value(properties, QStringLiteral("VerifyDepth"), 1).ToInt32();
    // Kept as stored (a logon text or plain); TlsSettingsOf decodes it where it is used.
    ssl.Password = Value(properties, QStringLiteral("Password"), QString()).ToString().toUtf8();
    // An absent Method or Mode gives TLSv1_1 or Server through the same parsers as a stored text.
    ssl.Method
        = GetSSLMethod(Value(properties, QStringLiteral("Method"), QStringLiteral("TLSv1_1")).ToString());
    ssl.Mode = GetSSLMode(Value(properties, QStringLiteral("Mode"), QStringLiteral("Server")).ToString());
    ssl.VerifyMode = GetSSLVerifyMode(Value(properties, QStringLiteral("VerifyMode"), QString()).ToString());

    // The SysLog and SNMP nodes are optional: when one is unreadable, its options keep their
    // current values instead of failing the load.
    if (ReadNode(config, SysLogNode, properties)) {
        TqzSysLogClientOptions& o = SysLogClientOptions;
        o.Active = Value(properties, QStringLiteral("Active"), o.Active).ToBool();
        o.Server = Value(properties, QStringLiteral("Server"), o.Server).ToString();
        o.Port = Value(properties, QStringLiteral("Port"), o.Port).ToInt32();
        o.ReceiveTimeOut = CardinalValue(properties, QStringLiteral("ReceiveTimeOut"), o.ReceiveTimeOut);
        const int facility = Value(properties, QStringLiteral("Facility"), int(o.Facility)).ToInt32();
        // A facility outside sfKernel..sfLocalUseSeven keeps the previous one.
        if (facility >= sfKernel && facility <= sfLocalUseSeven)
            o.Facility = TSysLogFacility(facility);
        o.LogLevel = Value(properties, QStringLiteral("LogLevel"), o.LogLevel).ToInt32();
    }
    if (ReadNode(config, SnmpNode, properties)) {
        TqzSNMPClientOptions& o = SNMPClientOptions;
        o.Active = Value(properties, QStringLiteral("Active"), o.Active).ToBool();
        o.Server = Value(properties, QStringLiteral("Server"), o.Server).ToString();
        o.Port = Value(properties, QStringLiteral("Port"), o.Port).ToInt32();
    }
}

TTlsSettings TqzClassFactory::TlsSettingsOf(const TqzSSLOptions& SSL)
{
    TTlsSettings tls;
    tls.Active = SSL.Active;
    tls.CertFile = SSL.CertFile;
    tls.KeyFile = SSL.KeyFile;
    tls.RootCertFile = SSL.RootCertFile;
    tls.CipherList = SSL.CipherList;
    // Method and mode are carried over by their numbers, so TTlsVersion and TTlsMode must list
    // their values in the same order as TqzSSLMethod and TqzSSLMode.
    tls.Version = TTlsVersion(int(SSL.Method));
    tls.Mode = TTlsMode(int(SSL.Mode));
    tls.VerifyPeer = (SSL.VerifyMode & qzVerifyPeer) != 0;
    tls.FailIfNoPeerCert = (SSL.VerifyMode & qzVerifyFailIfNoPeerCert) != 0;
    tls.VerifyClientOnce = (SSL.VerifyMode & qzVerifyClientOnce) != 0;
    tls.VerifyDepth = SSL.VerifyDepth;
    tls.VerifyDirs = SSL.VerifyDirs;
    // A stored text that is no logon text of ours is the plain pass phrase.
    QByteArray password;
    try {
        password = TqzCipher::DecodeLogon(SSL.Password);
    } catch (const std::exception&) {
        password.clear();
    }
    // For example, a stored "secret" that DecodeLogon rejects or decodes to nothing is passed on
    // as "secret"; a decodable text is passed on decoded.
    tls.Password = password.isEmpty() && !SSL.Password.isEmpty() ? SSL.Password : password;
    return tls;
}

std::unique_ptr<THttpClient> TqzClassFactory::CreateHttpClient(const QString& ServerUrl)
{
    const TqzHttpClientOptions& o = HttpClientOptions;
    THttpClientOptions options;
    options.MaxAuthRetries = o.MaxAuthRetries;
    options.RedirectMaximum = o.RedirectMaximum;
    options.AllowCookies = o.AllowCookies;
    options.HandleRedirects = o.HandleRedirects;
    options.ReadTimeoutMs = o.ReadTimeout;
    options.ConnectTimeoutMs = o.ConnectTimeout;
    options.BoundIP = o.BoundIP;
    options.BoundPort = o.BoundPort;
    options.BoundPortMin = o.BoundPortMin;
    options.BoundPortMax = o.BoundPortMax;
    options.UseTls = o.UseSSL || LowerCaseW(Trim(ServerUrl)).startsWith(u"https://");
    options.CAFile = o.CAFile;
    // The comma list "a, ,b" gives the peers "a" and "b".
    for (const QString& peer : o.RelaxedPeers.split(u',', Qt::SkipEmptyParts))
        if (!Trim(peer).isEmpty())
            options.RelaxedPeers.append(Trim(peer));
    options.MaxBodyBytes = o.MaxBodySize;
    return std::make_unique<THttpClient>(options);
}

std::unique_ptr<TSysLogClient> TqzClassFactory::CreateSysLogClient()
{
    // Only host, port and receive timeout are set. Active, Facility and LogLevel are not applied
    // to the client, and no connect call is made here.
    auto client = std::make_unique<TSysLogClient>();
    client->SetHost(SysLogClientOptions.Server);
    client->SetPort(SysLogClientOptions.Port);
    client->SetReceiveTimeout(SysLogClientOptions.ReceiveTimeOut);
    return client;
}

std::unique_ptr<TqzConsoleTools> TqzClassFactory::CreateEnterpriseServiceConsoleTools()
{
    auto tools = std::make_unique<TqzConsoleTools>();
    tools->ServerName = Utf8ToUnicode(ServerName);
    tools->ServerTechName = Utf8ToUnicode(TechAppName);
    tools->AsService
        = tools->GetStartParameter(QStringLiteral("svcmode"), Variant(false), "--", "=").ToBool();
    tools->InstanceId
        = tools->GetStartParameter(QStringLiteral("instanceid"), Variant(0), "--", "=").ToInt32();
    // The start parameters are read with the prefix "--" and the separator "=". A fresh id from
    // CreateId is the fallback token, and it is made even when the parameter is given.
    tools->InstanceToken
        = tools->GetStartParameter(QStringLiteral("instancetoken"), Variant(TqzTools::CreateId()), "--", "=")
              .ToString()
              .toUtf8();
    // TechAppName "svc" with instance 3 gives "svc-3", used as the mutex name and as the log file
    // name under the log path.
    const QString suffix = Utf8ToUnicode(TechAppName) + u'-' + QString::number(tools->InstanceId);
    tools->MutexName = suffix;
    tools->LogFile = TqzTevra::GetLogPath() + suffix;
    tools->ActiveLogFile = tools->LogFile;
    tools->LogToFile = true;
    // This loads the configuration and can throw; if it does, the unique_ptr frees the tools
    // object before the console is set up.
    UpdateEnterpriseServiceConsoleTools(tools.get());
    tools->RegisterConsoleSettings();
    tools->SetConsoleTitle();
    TqzConsoleTools::ClsConsole();
    return tools;
}

bool TqzClassFactory::UpdateEnterpriseServiceConsoleTools(TqzConsoleTools* ConsoleTools)
{
    if (!ConsoleTools)
        return false;
    // The configuration is loaded before the lock is taken. A throw therefore leaves the console
    // tools untouched, and the lock is held only while copying.
    LoadT4Configuration();
    std::lock_guard lock(ConsoleTools->LogLock);
    // The fields are written under LogLock, so code that reads them under the same lock sees a
    // whole set.
    ConsoleTools->SysLogActive = SysLogClientOptions.Active;
    ConsoleTools->SysLogServer = SysLogClientOptions.Server;
    ConsoleTools->SysLogPort = SysLogClientOptions.Port;
    ConsoleTools->SysLogFacility = SysLogClientOptions.Facility;
    ConsoleTools->SysLogLevel = SysLogClientOptions.LogLevel;
    ConsoleTools->SysLogTimeOut = SysLogClientOptions.ReceiveTimeOut;
    ConsoleTools->SNMPActive = SNMPClientOptions.Active;
    ConsoleTools->SNMPServer = SNMPClientOptions.Server;
    ConsoleTools->SNMPPort = SNMPClientOptions.Port;
    // A client connected to the former server would keep sending there.
    if (ConsoleTools->SysLogClient && ConsoleTools->SysLogClient->Connected())
        ConsoleTools->SysLogClient->Disconnect();
    return true;
}
