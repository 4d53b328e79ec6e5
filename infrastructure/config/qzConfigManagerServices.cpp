// Service instances, permission objects, value backups and locale settings in the configuration tree.

#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "foundation/qzTypes.h"
#include "infrastructure/environment/qzTevra.h"
#include "infrastructure/network/qzIndy.h"
#include "infrastructure/network/qzNet.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>

namespace {

// Publishes and reads service instance state, permission objects, value backups and locale
// formats, all stored as values in the configuration tree through GetConfigValue, SetConfigValue
// and the child-node listings. Services are the child nodes under the services path. A service is
// tied to a program by comparing the lower-case file name of its ServicePath value with the
// running program or with a service type's name. Each instance has its own path, built from the
// service name, the cluster node and the instance id. PublishInstanceToken, PublishReadyState and
// ResetReadyStates write the token, URL and ready flag there, and CheckReadyStates, GetServiceUrl
// and GetServiceToken read them back. ResetReadyStates clears the ready flag of every active
// instance, including flags already published, so it has to run before instances report ready.
const QString ServicesPath = QStringLiteral("/tevra/Software/vantorel/Services");
// Its Active value, read with false as default, decides between http and https, both in the
// published instance URL and in the localhost fallback of GetServiceUrl.
const QString SslPath = QStringLiteral("/tevra/Software/Basics/HTTP/SSL");
// Ends in a slash, so PublishPermissionObjects appends the object name directly: object X gives
// /tevra/Permissions/Objects/X.
const QString PermissionsPath = QStringLiteral("/tevra/Permissions/Objects/");
// The backups of a key are child nodes of this path followed by the key in visible form, one node
// per backup.
const QString BackupsPath = QStringLiteral("/tevra/Classes/Backups");
// The central service's address while it has published none.
const QString CentralDefaultUrl = QStringLiteral("http://localhost:4040/");

// The running program: its file name without folder, in lower case.
QString RunningProgram()
{
    return QFileInfo(TqzTools::GetModuleFileName()).fileName().toLower();
}

// The lower-case file name of a service's stored ServicePath, compared with RunningProgram or with
// a service type name: "/opt/app/Svc.EXE" gives "svc.exe", and an empty path gives an empty name.
QString ProgramOf(const Variant& ServicePath)
{
    return QFileInfo(ServicePath.ToString()).fileName().toLower();
}

QString LocalUrl(bool Ssl, const QString& Host, int Port)
{
    return (Ssl ? QStringLiteral("https://") : QStringLiteral("http://")) + Host + u':'
        + QString::number(Port) + u'/';
}

// Fixed-width digits from year to millisecond, so backup names compare in the same order as their
// times.
QString BackupStamp(const QDateTime& Time)
{
    return Time.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Service instances

bool TqzConfigManager::PublishInstanceToken(const TIdType& Token, int InstanceId, int InstancePort)
{
    // Read once, before the loop, and used for every URL written below.
    const bool ssl = GetConfigValue(SslPath, QStringLiteral("Active"), Variant(false)).ToBool();
    const int clusterNode = TqzTevra::GetClusterNode();
    const QString program = RunningProgram();
    TConfigNodes services;
    // Create true makes the services node if it is missing; an empty list then leaves the result
    // false.
    GetChildNodes(ServicesPath, services, true);
    bool result = false;
    for (const TConfigNode& service : services) {
        const bool matches
            = ProgramOf(GetConfigValue(service.Key, QStringLiteral("ServicePath"), Variant(QString())))
            == program;
        // A service is taken when its program is the running one, and otherwise only when the port
        // equals its RootPort plus the instance id. For example, RootPort 8000, InstanceId 2 and
        // InstancePort 8002 match whatever the ServicePath is. RootPort defaults to 0, so a
        // service without that value matches only a port equal to the instance id.
        if (!matches
            && InstancePort
                != GetConfigValue(service.Key, QStringLiteral("RootPort"), Variant(0)).ToInt64() + InstanceId)
            continue;
        // Each instance's values sit at the path built from the service name, this process's
        // cluster node and the instance id.
        const QString path = TqzTevra::GetT4ClusterNodeServicePath(service.Name, clusterNode, InstanceId);
        SetConfigValue(path, QStringLiteral("InstanceToken"), Variant(Token));
        SetConfigValue(
            path, QStringLiteral("InstanceHandle"), Variant(int(QCoreApplication::applicationPid())));
        // A port of zero or less writes neither InstancePort nor InstanceUrl, so any earlier
        // values stay in place.
        if (InstancePort > 0) {
            SetConfigValue(path, QStringLiteral("InstancePort"), Variant(InstancePort));
            SetConfigValue(path, QStringLiteral("InstanceUrl"),
                Variant(Utf8ToUnicode(TqzNet::BuildUrl(ssl, TqzTools::GetComputerNameEx(3), InstancePort,
                    QString(), QStringList(), qzENC_Mega))));
        }
        // There is no break: every matching service gets the token, and the result is true when at
        // least one service matched.
        result = true;
    }
    return result;
}

bool TqzConfigManager::PublishReadyState(int InstanceId)
{
    const QString program = RunningProgram();
    TConfigNodes services;
    GetChildNodes(ServicesPath, services, true);
    // Matches by program only and stops at the first match, unlike PublishInstanceToken, which
    // also matches by port and writes to every match.
    for (const TConfigNode& service : services)
        if (ProgramOf(GetConfigValue(service.Key, QStringLiteral("ServicePath"), Variant(QString())))
            == program) {
            SetConfigValue(
                TqzTevra::GetT4ClusterNodeServicePath(service.Name, TqzTevra::GetClusterNode(), InstanceId),
                QStringLiteral("InstanceReady"), Variant(true));
            return true;
        }
    return false;
}

// The instances of the active services on active cluster nodes: numbered from 0 on cluster node 0
// and from 1 on the others.
std::vector<TqzConfigManager::TServiceInstance> TqzConfigManager::ActiveInstances()
{
    std::vector<TServiceInstance> result;
    TConfigNodes services;
    GetChildNodes(ServicesPath, services, true);
    for (const TConfigNode& service : services) {
        // A service whose Active value is missing counts as inactive.
        if (!GetConfigValue(service.Key, QStringLiteral("Active"), Variant(false)).ToBool())
            continue;
        TConfigNodes nodes;
        // Listed keys end in a slash, so this lists the children of the service's Cluster node,
        // one per cluster node.
        GetChildNodes(service.Key + QStringLiteral("Cluster"), nodes);
        for (const TConfigNode& node : nodes) {
            const int n = int(GetConfigValue(node.Key, QStringLiteral("NodeId"), Variant(0)).ToInt64());
            const int c = int(GetConfigValue(node.Key, QStringLiteral("Instances"), Variant(0)).ToInt64());
            // A cluster node without an Active value counts as active.
            if (!GetConfigValue(TqzTevra::GetT4ClusterNodePath(n), QStringLiteral("Active"), Variant(true))
                     .ToBool())
                continue;
            // Node 0 numbers its instances from 0 and the other nodes from 1. For example,
            // Instances 3 gives ids 0, 1, 2 on node 0 and ids 1, 2, 3 on node 2.
            const int first = n == 0 ? 0 : 1;
            for (int i = first; i < first + c; ++i)
                result.push_back({ service.Key, TqzTevra::GetT4ClusterNodeServicePath(service.Name, n, i) });
        }
    }
    return result;
}

bool TqzConfigManager::ResetReadyStates()
{
    TConfigNodes services;
    GetChildNodes(ServicesPath, services, true);
    for (const TConfigNode& service : services) {
        if (!GetConfigValue(service.Key, QStringLiteral("Active"), Variant(false)).ToBool())
            continue;
        // Every active service gets a Node 0 entry whose instance count is copied from the
        // service's own Instances value, or 1 when that is missing, so node 0 is listed by
        // ActiveInstances below.
        const QString first = service.Key + QStringLiteral("Cluster/Node 0");
        SetConfigValue(first, QStringLiteral("NodeId"), Variant(0));
        SetConfigValue(first, QStringLiteral("Instances"),
            Variant(int(GetConfigValue(service.Key, QStringLiteral("Instances"), Variant(1)).ToInt64())));
    }
    // Runs after the loop so that the Node 0 entries just written are listed too; the result is
    // true whatever the writes did.
    for (const TServiceInstance& instance : ActiveInstances())
        SetConfigValue(instance.Path, QStringLiteral("InstanceReady"), Variant(false));
    return true;
}

int TqzConfigManager::CheckReadyStates()
{
    int result = 0;
    // Counts instances that have published a token but not yet their ready flag. An instance with
    // no token has not started and is not counted, so zero means every started instance is ready.
    for (const TServiceInstance& instance : ActiveInstances())
        if (!GetConfigValue(instance.Path, QStringLiteral("InstanceReady"), Variant(false)).ToBool()
            && !GetConfigValue(instance.Path, QStringLiteral("InstanceToken"), Variant(QString()))
                    .ToString()
                    .isEmpty())
            ++result;
    return result;
}

QString TqzConfigManager::GetServiceUrl(TqzEnterpriseService Service, int ClusterNode, int InstanceId)
{
    QString result;
    if (Service == qzES_WebService) {
        // Create true stores the central default URL on the cluster node when it has no
        // InstanceUrl, and returns that default.
        result = GetConfigValue(TqzTevra::GetT4ClusterNodePath(ClusterNode), QStringLiteral("InstanceUrl"),
            Variant(CentralDefaultUrl), true)
                     .ToString();
    } else {
        const QString program = TqzTypes::GetEnterpriseServiceStr(Service).toLower();
        TConfigNodes services;
        GetChildNodes(ServicesPath, services, true);
        // An empty type name matches no service. Otherwise the first service whose program file
        // name equals the type name gives the URL of the requested instance.
        for (const TConfigNode& service : services)
            if (!program.isEmpty()
                && ProgramOf(GetConfigValue(service.Key, QStringLiteral("ServicePath"), Variant(QString())))
                    == program) {
                result = TqzNet::CheckRootUrlSuffix(GetConfigValue(
                    TqzTevra::GetT4ClusterNodeServicePath(service.Name, ClusterNode, InstanceId),
                    QStringLiteral("InstanceUrl"), Variant(QString()))
                                                        .ToString());
                break;
            }
    }
    const int port = TqzTevra::GetDefaultServicePort(Service);
    if (result.isEmpty() && port > 0)
        result = LocalUrl(GetConfigValue(SslPath, QStringLiteral("Active"), Variant(false)).ToBool(),
            QStringLiteral("localhost"), port);
    return result;
}

QString TqzConfigManager::GetServiceToken(TqzEnterpriseService Service, int ClusterNode, int InstanceId)
{
    // The web service's token is read from the cluster node itself, and is stored empty when
    // missing.
    if (Service == qzES_WebService)
        return GetConfigValue(TqzTevra::GetT4ClusterNodePath(ClusterNode), QStringLiteral("InstanceToken"),
            Variant(QString()), true)
            .ToString();
    // Other types find their service as GetServiceUrl does; no match gives an empty token.
    const QString program = TqzTypes::GetEnterpriseServiceStr(Service).toLower();
    TConfigNodes services;
    GetChildNodes(ServicesPath, services, true);
    for (const TConfigNode& service : services)
        if (!program.isEmpty()
            && ProgramOf(GetConfigValue(service.Key, QStringLiteral("ServicePath"), Variant(QString())))
                == program)
            return GetConfigValue(
                TqzTevra::GetT4ClusterNodeServicePath(service.Name, ClusterNode, InstanceId),
                QStringLiteral("InstanceToken"), Variant(QString()))
                .ToString();
    return QString();
}

bool TqzConfigManager::RegisterServiceToChangeEvent(const QString& ChangeEvent, const QString& InstanceToken)
{
    try {
        // Registers with the web service on cluster node 0, instance 0, passing the token and the
        // event as query parameters.
        const QByteArray url = TqzNet::BuildUrl(GetServiceUrl(qzES_WebService, 0, 0),
            QStringLiteral("qzRegisterToChangeEvent"),
            { QStringLiteral("InstanceToken=") + InstanceToken, QStringLiteral("EventFlag=") + ChangeEvent },
            qzENC_Mega);
        int responseCode = 0;
        TqzIndy::HTTPGet(Utf8ToUnicode(url), responseCode);
        // Any answer other than HTTP 200 counts as failure. Exceptions are caught below; they
        // leave their text in the message and make the result false.
        return responseCode == 200;
    } catch (const std::exception& e) {
        // The framework's Exception carries its own message text; other standard exceptions fall
        // back to what().
        const auto* error = dynamic_cast<const Exception*>(&e);
        SetMessage(error ? error->Message() : QString::fromUtf8(e.what()));
    } catch (...) {
        SetMessage(QStringLiteral("change event registration failed"));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Permission objects

bool TqzConfigManager::PublishPermissionObjects(
    const QString& SourcePath, const QString& PermissionObject, bool SingleInstance, bool CheckActiveState)
{
    // Mirrors the source subtree below the permission object: each source node's relative key
    // becomes a node under target.
    const QString target = PermissionsPath + PermissionObject;
    TConfigNodes sources;
    TConfigNodes targets;
    // Both listings include parent nodes and top-level nodes, and listing the target creates it
    // when missing. If either listing fails, the method returns false before anything is deleted
    // or written.
    if (!GetRecursiveChildNodes(SourcePath, sources, true, true, false)
        || !GetRecursiveChildNodes(target, targets, true, true, false))
        return false;
    // With CheckActiveState off every source counts; otherwise a source without an Active value
    // counts as active.
    auto active = [&](const TConfigNode& Source) {
        return !CheckActiveState
            || GetConfigValue(Source.Key, QStringLiteral("Active"), Variant(true)).ToBool();
    };
    // Deletion pass: a target node survives only if a source with the same relative key is active,
    // or if the node holds a non-blank SessionToken.
    for (const TConfigNode& t : targets) {
        bool keep = false;
        for (const TConfigNode& s : sources)
            if (s.RelKey == t.RelKey) {
                keep = active(s);
                break;
            }
        // A node with a session open stays.
        if (!keep
            && Trim(GetConfigValue(t.Key, QStringLiteral("SessionToken"), Variant(QString())).ToString())
                   .isEmpty())
            DeleteConfigTree(t.Key);
    }
    // Write pass: creates each active source's node as needed and copies its Roles. SingleInstance
    // comes from the source when the source sets it, and from the argument otherwise.
    for (const TConfigNode& s : sources) {
        if (!active(s))
            continue;
        const QString path = target + u'/' + s.RelKey;
        SetConfigValue(path, QStringLiteral("Roles"),
            GetConfigValue(s.Key, QStringLiteral("Roles"), Variant(QString())));
        SetConfigValue(path, QStringLiteral("SingleInstance"),
            GetConfigValue(s.Key, QStringLiteral("SingleInstance"), Variant(SingleInstance)));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Value backups

bool TqzConfigManager::CreateBackup(const QString& Key, const QStringList& Properties, const QString& Comment,
    int MaxBackups, bool Persistent)
{
    // Key "a/b/" gives the root "/tevra/Classes/Backups/a/b".
    const QString root = BackupsPath + Convert2VisKey(Key);
    TConfigNodes backups;
    // A negative MaxBackups keeps every backup. Otherwise the backups are sorted by name, which is
    // time order, and the oldest non-persistent ones are deleted until MaxBackups remain; the new
    // backup is added after that. For example, 5 backups with MaxBackups 3 lose their two oldest
    // non-persistent entries, and the new backup then makes 4. Persistent backups are skipped, so
    // more may remain.
    if (MaxBackups >= 0) {
        GetChildNodes(root, backups);
        SortNodes(backups);
        int surplus = int(backups.size()) - MaxBackups;
        for (size_t i = 0; surplus > 0 && i < backups.size(); ++i) {
            if (GetConfigValue(backups[i].Key, QStringLiteral("Persistent"), Variant(false)).ToBool())
                continue;
            DeleteConfigTree(backups[i].Key);
            --surplus;
        }
    } else {
        GetChildNodes(root, backups);
    }
    // Two backups within one millisecond would share a node: the later one moves on to the next free
    // time stamp, so that the names still sort oldest first.
    QSet<QString> taken;
    // Names of deleted backups stay in the list; they only add names to skip.
    for (const TConfigNode& b : backups)
        taken.insert(DecodeKeyPart(b.Name));
    QDateTime time = QDateTime::currentDateTime();
    QString name = QStringLiteral("Backup_") + BackupStamp(time);
    // Both the listed names and the table are checked, which also covers a backup created by
    // another writer after the listing.
    while (taken.contains(name) || NodeExists(root + u'/' + name)) {
        time = time.addMSecs(1);
        name = QStringLiteral("Backup_") + BackupStamp(time);
    }
    const QString node = root + u'/' + name;
    // Creates the backup node even when none of the properties exists on the key.
    NodeExists(node, true);
    // Only properties present on the key are copied.
    for (const QString& property : Properties)
        if (ConfigValueExists(Key, property))
            SetConfigValue(node, property, GetConfigValue(Key, property, Variant()), false);
    SetConfigValue(node, QStringLiteral("User"), Variant(TqzTools::GetUserNameEx(8)));
    // The date is the key's ChangeDate when it has one, and the current time otherwise.
    SetConfigValue(node, QStringLiteral("Date"),
        GetConfigValue(Key, QStringLiteral("ChangeDate"), Variant::FromDate(Now())));
    if (Persistent)
        SetConfigValue(node, QStringLiteral("Persistent"), Variant(true));
    if (!Comment.isEmpty())
        SetConfigValue(node, QStringLiteral("Comment"), Variant(Comment));
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Locale settings and package conversions

TFormatSettings TqzConfigManager::GetT4FormatSettings()
{
    // Loads the class key ids first so that the locale class id below can be known. An empty id
    // leaves the invariant settings unchanged.
    LoadClassKeyIds(false);
    const TIdType locale = KId_ClassesLocale();
    TFormatSettings s = TFormatSettings::Invariant();
    // Each setting is read with the invariant value as its default and with Create true, so a
    // locale node that lacks a setting gets the invariant value stored.
    auto text = [&](const char* Name, QString& Field) {
        Field = GetConfigValue(locale, QString::fromLatin1(Name), Variant(Field), true).ToString();
    };
    // Only the first character of a stored separator is used; an empty stored text keeps the
    // default.
    auto separator = [&](const char* Name, QChar& Field) {
        const QString stored
            = GetConfigValue(locale, QString::fromLatin1(Name), Variant(QString(Field)), true).ToString();
        if (!stored.isEmpty())
            Field = stored.at(0);
    };
    if (!IsTIdStringEmpty(locale)) {
        text("ShortDateFormat", s.ShortDateFormat);
        text("LongDateFormat", s.LongDateFormat);
        text("ShortTimeFormat", s.ShortTimeFormat);
        text("LongTimeFormat", s.LongTimeFormat);
        separator("DecimalSeparator", s.DecimalSeparator);
        separator("ThousandSeparator", s.ThousandSeparator);
        separator("DateSeparator", s.DateSeparator);
        separator("TimeSeparator", s.TimeSeparator);
    }
    return s;
}

QString TqzConfigManager::GetPackageDescriptionTypeStr(TqzPackageDescriptionType Type)
{
    // Unknown and any unlisted value give an empty name, which GetPackageDescriptionType maps back
    // to the unknown type.
    switch (Type) {
    case qzPDT_PlainText:
        return QStringLiteral("PlainText");
    case qzPDT_MarkDown:
        return QStringLiteral("MarkDown");
    case qzPDT_RichText:
        return QStringLiteral("RichText");
    default:
        return QString();
    }
}

TqzPackageDescriptionType TqzConfigManager::GetPackageDescriptionType(const QString& Type)
{
    // Case-insensitive: "markdown" and "MarkDown" both give the MarkDown type.
    const QString type = UpperCaseW(Type);
    if (type == u"PLAINTEXT")
        return qzPDT_PlainText;
    if (type == u"MARKDOWN")
        return qzPDT_MarkDown;
    if (type == u"RICHTEXT")
        return qzPDT_RichText;
    return qzPDT_Unknown;
}

QString TqzConfigManager::GetExportFormatVersionStr(TqzExportFormatVersion Version)
{
    // Any version not listed gives "Unknown", which GetExportFormatVersion maps back to the
    // unknown version.
    switch (Version) {
    case qzEFV_V1_2:
        return QStringLiteral("1.2");
    case qzEFV_V1_3:
        return QStringLiteral("1.3");
    case qzEFV_V1_4:
        return QStringLiteral("1.4");
    case qzEFV_V1_5:
        return QStringLiteral("1.5");
    default:
        return QStringLiteral("Unknown");
    }
}

TqzExportFormatVersion TqzConfigManager::GetExportFormatVersion(const QString& Version)
{
    // Exact match without trimming: " 1.3" or "1.30" give the unknown version.
    if (Version == u"1.2")
        return qzEFV_V1_2;
    if (Version == u"1.3")
        return qzEFV_V1_3;
    if (Version == u"1.4")
        return qzEFV_V1_4;
    if (Version == u"1.5")
        return qzEFV_V1_5;
    return qzEFV_Unknown;
}
