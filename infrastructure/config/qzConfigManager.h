#pragma once

#include "foundation/qzTypes.h"
#include "infrastructure/database/qzADODataSet.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Utf.h"
#include "platform/rtl/Variant.h"
#include "platform/xml/XMLDoc.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// The configuration tree: named nodes holding named values, kept in one database table whose name
// the creator gives. Paths are "/"-separated; a "/" inside a name is written "%2F".

enum TTableStructureType : int { TST_V1, TST_V2 };

// A type word of at most 8 characters ("UCS2STR", "INT", "BINARY", ...).
using TDataTypeStr = QString;

struct TConfigNode {
    TIdType Id;
    QString Name; // the node's name with "/" encoded
    QString Key; // the node's full path in key form (a/b/)
    QString RelKey; // the path below the listed root (a/b)
};
using TConfigNodes = std::vector<TConfigNode>;

struct TConfigKey {
    QString Key;
    TIdType Id;
    bool Active = false;
};
using TConfigKeys = std::vector<TConfigKey>;

struct TConfigCacheRecord {
    QString Key;
    TIdType KeyId;
    Cardinal Ticks = 0;
    bool Active = false;
};
using TConfigCache = std::vector<TConfigCacheRecord>;

struct TDbChangeFlag {
    QString Flag;
    Cardinal Ticks = 0;
};
using TDbChangeFlags = std::vector<TDbChangeFlag>;

using TCheckCallBackProc = std::function<void()>;

// A hit of a text search: the row's id, its name (empty for a node row), the visible path of its node
// and a snippet of its value.
struct TSearchResult {
    TIdType Id;
    QString Name;
    QString Key;
    QString Value;
};
using TSearchResults = std::vector<TSearchResult>;

// The text kinds of a package's info text and the versions of the export documents.
enum TqzPackageDescriptionType : int { qzPDT_Unknown, qzPDT_PlainText, qzPDT_MarkDown, qzPDT_RichText };
enum TqzExportFormatVersion : int { qzEFV_Unknown, qzEFV_V1_2, qzEFV_V1_3, qzEFV_V1_4, qzEFV_V1_5 };

// One value of a node held in memory.
struct TProperty {
    TIdType Id; // the value row's id; empty for an entry added in memory
    QString Name; // KEYNAME, trimmed
    QString SubName; // the name after a prefix (GetNodeSubProperties)
    QString SORTL; // Name upper-cased; lookups by name compare with it
    Cardinal SORTLN = 0; // the name (or sub-name) as a number, 0 when it is none
    QString Dimension;
    TDataTypeStr DataType; // at most 8 characters
    Variant Value;
    std::vector<Variant> Values;
    QString User;
    TDateTime Changed = 0;
    QString Path; // the visible path of the node the value belongs to
};
using TProperties = std::vector<TProperty>;

// Called with the path of the node or value being handled.
using TProgressCallBackProc = std::function<void(const QString& CurNode)>;

// Package and backup documents read back: the header of one document, the nodes it lists, one node of
// an import, and where a context help text was found.
struct TqzPackageNode {
    QString NodeName; // key form (a/b/)
    bool Complete = true; // all the node's values are in the document
    bool RootNode = false; // the node a "Content" element exports
    bool HasSubNodes = false;
    TWideStringArray Properties; // the names of its values
};
using TqzPackageNodes = std::vector<TqzPackageNode>;

struct Tt4PackageInformation {
    QString FileName;
    TIdType Id;
    TIdType Hash;
    QString Name;
    TDateTime Date = 0;
    bool IsPackage = false;
    TqzVersion Version;
    TqzVersion ReleaseRequired;
    TqzExportFormatVersion FormatVersion = qzEFV_Unknown;
    QString Description;
    TqzPackageDescriptionType DescriptionType = qzPDT_Unknown;
    TqzPackageNodes NodeList;
};

struct TImportConfig {
    QString KeyName; // key form
    TProperties ValList;
};

enum TContextHelpArea : int { CH_System, CH_Customer, CH_None };

// The connection watchdog: wakes every second and calls its callback every AdoCheckInterval seconds.
// Sleeps in 100 ms steps, so that Terminate ends it promptly.
class THelperThread {
public:
    THelperThread();
    ~THelperThread();
    THelperThread(const THelperThread&) = delete;
    THelperThread& operator=(const THelperThread&) = delete;

    std::atomic<Cardinal> TimerTicks { 0 };
    std::atomic<Cardinal> AdoCheckInterval { 1800 };
    TCheckCallBackProc CheckCallBackProc; // set before Start

    void Start();
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    void WaitFor();

protected:
    void Execute();

private:
    std::thread FThread;
    std::atomic<bool> FTerminated { false };
    std::mutex FWakeLock;
    std::condition_variable FWake;
};

class TqzConfigManager {
public:
    // Never raises: a failure is kept in Message and the manager reports every operation as failed.
    TqzConfigManager(bool t4Init, const QString& UserConStr, const QString& TableName);
    virtual ~TqzConfigManager();
    TqzConfigManager(const TqzConfigManager&) = delete;
    TqzConfigManager& operator=(const TqzConfigManager&) = delete;

    // Set and read by callers directly.
    std::atomic<bool> RaiseExceptions { false };
    std::atomic<bool> CacheEnabled { true };
    std::atomic<bool> BackupChanges { true };
    std::atomic<bool> TrackChanges { false };

    // Text of the last status or error; guarded, since the watchdog writes it too.
    QString Message() const;
    void SetMessage(const QString& Value);

    // Settings and state found at creation.
    QByteArray Version() const { return FVersion; }
    QString CfgTabName() const { return FCfgTabName; }
    QString ConnectionString() const { return FConnectionString; }
    bool t4Mode() const { return Ft4Mode; }
    int MaxDbRetry() const { return FMaxDbRetry; }
    TqzDatabaseType DatabaseType() const { return FDatabaseType; }
    TTableStructureType TableStructureType() const { return FTableStructureType; }
    int CacheSize() const { return FCacheSize; }
    Cardinal CacheLeaseTime() const { return FCacheLeaseTime; }
    Cardinal CacheCheckTime() const { return FCacheCheckTime; }
    int ADOConCheckCount() const { return FADOConCheckCount.load(); }
    Cardinal LastDbChangeTicks() const { return FLastDbChangeTicks.load(); }
    Cardinal LastDbChangeTicksTest() const { return FLastDbChangeTicksTest.load(); }
    QString Username() const;
    void SetUsername(const QString& Value);
    TIdType KId_ClassesStyleIcons() const;
    TIdType KId_ClassesContextHelpSys() const;
    TIdType KId_ClassesContextHelpCus() const;
    TIdType KId_ClassesStatus() const;
    TIdType KId_ClassesLocale() const;
    // The watchdog; null when the construction ended before it was started.
    THelperThread* HelperThread() const { return FHelperThread.get(); }

    // Connection, failure rule and table layout.
    bool IsConnected();
    bool CheckADOConnection();
    void RaiseException(const QString& MyMessage);
    TTableStructureType GetTableStructureType();
    bool ExtendRecord(TqzADODataSet& ADODataSet);
    bool ExtendRecord(
        TqzADODataSet& ADODataSet, const QString& Username, TDateTime Date, bool ForceTrackChanges);
    void WStringCheckCallBackProc();

    // Paths and values.
    TIdType GetParentTreeId(const QString& Key, bool Create, bool ForceLoad = false);
    TIdType GetParentTreeId(const QString& Key, const TIdType& DefKeyId, bool Create);
    TIdType GetParentTreeId(const QString& Key, const char* DefKeyId, bool Create) = delete;
    // A key without "/" is a node id.
    Variant GetConfigValue(
        const QString& Key, const QString& VarName, const Variant& Default, bool Create = false);
    Variant GetConfigValueById(const TIdType& Id, const Variant& Default, bool Raw = false);
    bool SetConfigValue(const QString& Key, const QString& VarName, const Variant& Value);
    bool SetConfigValue(
        const QString& Key, const QString& VarName, const Variant& Value, bool KeepUserContent);
    bool SetConfigValue(const QString& Key, const QString& VarName, const Variant& Value,
        const TDataTypeStr& DataType, const QString& User, TDateTime Date, bool ForceTrackChanges);
    bool SetConfigValue(
        const QString& Key, const QString& VarName, const Variant& Value, const TDataTypeStr& DataType);
    bool SetConfigValue(
        const QString& Key, const QString& VarName, const Variant& Value, const char* DataType)
    {
        return SetConfigValue(Key, VarName, Value, TDataTypeStr(Utf8ToUnicode(DataType)));
    }
    bool ConfigValueExists(const QString& Key, const QString& VarName);
    bool ConfigValueChangedByUser(const QString& Key, const QString& VarName);
    bool DeleteConfigValue(const QString& Key, const QString& VarName, bool DeleteAlike = false);
    bool DeleteConfigValueById(const TIdType& PropertyId);

    // Listings.
    bool GetChildNodes(const QString& Key, TConfigNodes& NodeList, bool Create = false);
    bool GetRootNodes(TConfigNodes& NodeList);
    bool GetRecursiveChildNodes(const QString& RootKey, TConfigNodes& NodeList, bool AddParentNodes = false,
        bool AddRootNodes = false, bool AddRootKey = false);
    static bool SortNodes(TConfigNodes& NodeList);
    bool NodeExists(const QString& Key, bool CanCreate = false);
    bool ChildNodesExists(const QString& Key);
    bool ChildNodesExistsFast(const TIdType& ParentId);
    static bool IsTIdStringEmpty(const TIdType& Id);

    // Key forms.
    static QString PrepareKey(const QString& Key);
    static QString Convert2VisKey(const QString& Key);
    static QString Convert2NamedRelKey(const QString& Key);
    static QString EncodeKeyPart(const QString& Name);
    static QString DecodeKeyPart(const QString& Name);
    static QString GetNextLowerKey(const QString& Key);
    static QString T4PathToWindowsPath(const QString& Key);

    // Path cache and change state.
    bool InitCache();
    bool ResetCache();
    bool GetCacheKeyId(const QString& Key, TIdType& KeyId, bool CheckState);
    bool GetCacheKeyById(const TIdType& KeyId, QString& Key);
    bool SetCacheKeyId(const QString& Key, const TIdType& KeyId);
    bool RemoveKeyFromCache(const QString& Key);
    bool RemoveKeyIdFromCache(const TIdType& KeyId);
    void LoadClassKeyIds(bool Force);
    bool SetDatabaseChangeState();
    bool CheckDatabaseChangeState();
    bool SetSpecificDatabaseChangeState(const QString& Flag);
    bool CheckSpecificDatabaseChangeState(const QString& Flag);

    // Deleting, renaming, searching and path tools. With BackupChanges a deletion first writes the
    // node's backup through the installed writer (DefaultBackupWriter until replaced); without a
    // writer, or when it fails, nothing is deleted. The writer gives false with its text in Error.
    using TBackupWriter = std::function<bool(TqzConfigManager& Manager, const QString& Key,
        const QString& FileName, bool WithChildNodes, QString& Error)>;
    static void SetBackupWriter(TBackupWriter Writer);
    bool DeleteConfigTree(const QString& Key);
    bool DeleteNodeProperties(const QString& Key);
    bool RenameKeyById(const TIdType& KeyId, const QString& NewName);
    bool RenameKey(const QString& Key, const QString& NewName);
    // "*" and the LIKE wildcards "%" and "_" match as in LIKE; on every database ASCII letters match
    // without regard to case and other characters only themselves.
    bool Search(const QString& Value, int MaxHits, TSearchResults& Results);
    QString GetKeyNameByNodeId(const TIdType& NodeId);
    bool IsNodeEmpty(const QString& Key);
    static bool GetNodeParts(const QString& Key, QStringList& NodeParts);
    static QString GetTopNodeName(const QString& Key);
    static bool IsNameSpaceNode(const QString& Key);
    static QString GetShortPath(const QString& Path, int MaxLen);

    // Service instances, permission objects, value backups and locale settings kept in the tree.
    bool PublishInstanceToken(const TIdType& Token, int InstanceId, int InstancePort);
    bool PublishReadyState(int InstanceId);
    bool ResetReadyStates();
    // The instances that have started (a token) but are not ready.
    int CheckReadyStates();
    QString GetServiceUrl(TqzEnterpriseService Service, int ClusterNode, int InstanceId);
    QString GetServiceToken(TqzEnterpriseService Service, int ClusterNode, int InstanceId);
    // Registers the instance with the central service for a change event; True for status 200. Never
    // raises: a failure is kept in Message.
    bool RegisterServiceToChangeEvent(const QString& ChangeEvent, const QString& InstanceToken);
    bool PublishPermissionObjects(const QString& SourcePath, const QString& PermissionObject,
        bool SingleInstance, bool CheckActiveState);
    // MaxBackups below 0 keeps every backup; persistent backups count but are never deleted.
    bool CreateBackup(const QString& Key, const QStringList& Properties, const QString& Comment,
        int MaxBackups, bool Persistent);
    // Invariant settings, each replaced by the one stored under the locale node (written when missing).
    TFormatSettings GetT4FormatSettings();
    static QString GetPackageDescriptionTypeStr(TqzPackageDescriptionType Type);
    static TqzPackageDescriptionType GetPackageDescriptionType(const QString& Type);
    static QString GetExportFormatVersionStr(TqzExportFormatVersion Version);
    static TqzExportFormatVersion GetExportFormatVersion(const QString& Version);

    // Export of a node, with or without its subtree, as a plain ("Default") or package document.
    // The document is written beside the target and renamed over it, so a failed export leaves
    // the old file whole. ValidProperties, when given, names the only values written.
    bool Export(const QString& RootKey, const QString& FileName, bool SubNodes, bool AsPackage,
        const QString& PackageName, const QString& PackageVersion, const QString& InfoText,
        bool OverwritePackage, TCharEncodeType Encoding, const TProgressCallBackProc& CallBack,
        const TStringList* ValidProperties, TqzPackageDescriptionType InfoTextType, bool PWProtectScripts,
        const QByteArray& ScriptPassword, bool IncludeChangeInfos, const QString& ReleaseRequired,
        TqzExportFormatVersion FormatVersion);
    // The writer installed until SetBackupWriter replaces it: a plain export in UTF-8, version 1.5.
    static TBackupWriter DefaultBackupWriter();

    // Package and backup documents whose node paths (each node's full key) together pass this many
    // characters are refused by the import and the package details.
    static constexpr qsizetype MaxDocumentPathChars = qsizetype(1) << 25;

    // Import of plain exports, backups and packages, from one document or from every file of a ".zip"
    // archive. Every document (and in an archive every entry name) is checked before anything is
    // written: a file that is no "t4Document", fails its header hash or needs a newer release stops
    // the import. Packages return to their own "RootNode"; a plain export goes under RootKey when
    // given. Not atomic: values written before a failure stay written.
    bool Import(const QString& RootKey, const QString& FileName, QString& InfoText,
        const TProgressCallBackProc& CallBack, bool Overwrite, bool UploadPackageData, bool OnlyNodeCallback,
        bool KeepUserContent, bool IgnoreReleaseWarning);
    // The header of a loaded document, and of a file (empty when it does not exist).
    Tt4PackageInformation GetPackageInformation(const IXMLDocument& XMLDocument);
    Tt4PackageInformation GetPackageInformation(const QString& FileName);
    // The header with the nodes the document holds; neither touches the tree.
    Tt4PackageInformation GetPackageDetails(const QString& FileName, bool IncludeProperties);
    bool GetPackageDetails(const QString& FileName, bool& IsPackage, QString& InfoText, QString& InfoTextType,
        QString& PackageName, QString& PackageVersion, QString& PackageId, TqzPackageNodes& NodeList);
    // The help text of Key in the system context-help node, else in the customer's; never raises.
    bool Check4ContextHelp(const QString& Key, QString& HelpBuffer, TContextHelpArea& CHArea);

    // Property lists and node documents. The name prefix of GetNodeProperties is matched literally
    // and with case, on every database.
    bool GetNodeProperties(const QString& Key, TProperties& Properties, bool WithValues = true,
        bool Raw = false, bool CanCreate = false, const QString& PropertyPrefix = QString(),
        const QByteArray& ValueSeparator = QByteArray(), bool ExtendList = false, bool WithBinaries = true,
        bool AllowDuplicates = false);
    bool GetRecursiveNodeProperties(
        const QString& Key, TProperties& Properties, bool WithValues = true, bool AddRelativePaths = false);
    bool GetNodeSubProperties(const QString& Key, TProperties& Properties, const QString& PropertyPrefix,
        bool WithValues = true, bool NumSort = false);
    bool SaveNodeProperties(const QString& Key, TProperties& Properties, bool ForceDataType = false,
        bool UsePropertyPath = false, const TProgressCallBackProc& CallBack = {});
    static int GetPropertyIdByName(const QString& Name, const TProperties& Properties);
    Variant GetPropertyValueByName(
        const QString& Name, const Variant& Default, TProperties& Properties, bool Extend = false);
    static Variant GetPropertyValueByName(const QString& Name, const Variant& Default,
        const TProperties& Properties, const TProperties& DefaultProperties);
    bool SetPropertyValueByName(
        const QString& Name, const QString& SubName, const Variant& Value, TProperties& Properties);
    bool SetPropertyValueByName(const QString& Name, const Variant& Value, TProperties& Properties);
    static bool DeletePropertyValueByName(const QString& Name, TProperties& Properties);
    QByteArray GetNodeXML(const QString& Key);
    QByteArray GetNodesXML(const QString& Key, bool Recursive, bool RelativeNames, bool JustNames);
    bool SaveNodeXML(const QString& Key, const QByteArray& XML);

private:
    // GetNodeProperties with an index of the list's names by which later calls extend it.
    bool ReadNodeProperties(const QString& Key, TProperties& Properties, bool WithValues, bool Raw,
        bool CanCreate, const QString& PropertyPrefix, bool ExtendList, bool WithBinaries,
        bool AllowDuplicates, QHash<QString, qsizetype>* Index);

private:
    // Runs an operation's body under the failure rule: a failure runs OnFailure, keeps its text in
    // Message, runs the connection check and raises with RaiseExceptions; the operation then gives
    // Failure.
    template <typename R, typename F>
    R Guarded(R Failure, F&& Body, const std::function<void()>& OnFailure = {})
    {
        try {
            return Body();
        } catch (...) {
            if (OnFailure)
                OnFailure();
            FailCurrent();
            return Failure;
        }
    }
    // Fail with the text of the exception being handled.
    void FailCurrent();

    // The change columns of the overloads that name user and date.
    struct TChangeInfo {
        QString User;
        TDateTime Date = 0;
        bool Force = false;
    };
    using TParams = std::initializer_list<std::pair<QString, QVariant>>;

    void Construct(const QString& UserConStr);
    void Destruct();
    std::unique_ptr<TADOConnection> NewConnection(
        const QString& Text, int ConnectTimeout, int CommandTimeout) const;
    QString ReadConnectionProperty(const QString& Name);
    QString ProviderName() const;
    // Keeps a failure's text in Message, runs the connection check when asked, and raises it again
    // with RaiseExceptions.
    void Fail(const QString& Text, bool Check);

    // The lookups that every path walk and value read runs, prepared once per thread session.
    enum TStatement : int { stNodeTop, stNodeBelow, stValue, stChildren, stValuesV1, stValuesV2, stCount };
    struct TThreadSession;
    // The calling thread's session, noted when it is new; the caller holds DatabaseLock.
    TThreadSession& Session();
    bool SessionsAlive();
    // Runs a lookup with its values bound in order; the caller holds DatabaseLock and finishes it.
    QSqlQuery& Query(TStatement Kind, std::initializer_list<QVariant> Binds);
    // Forgets the sessions and their prepared lookups; runs before the connection is closed.
    void DropStatements();
    // The id of the first node row named Name below ParentId, empty when there is none.
    TIdType FindNode(const TIdType& ParentId, const QString& Name);

    TqzADODataSet& DataSet();
    // The connection the dataset runs on; raises as a statement would while there is none.
    TADOConnection& Connection();
    // Appends a node row unless another one of that name has appeared meanwhile; gives the node's id.
    TIdType CreateNode(const TIdType& ParentId, const QString& Name, const TIdType& Id);
    void Select(const QString& Sql, TParams Params);
    int Execute(const QString& Sql, TParams Params);
    void AppendRow(const TIdType& Id, const TIdType& ParentId, const QString& Name, const QString& DataType,
        const QVariant& Value, const TChangeInfo* Change = nullptr);
    void Extend(TqzADODataSet& ADODataSet, const TChangeInfo* Change);

    TIdType WalkWithRetry(const QString& Key, bool Create, bool ForceLoad);
    TIdType WalkOnce(const QString& Key, bool Create, bool ForceLoad, bool& ReachedTable);
    TIdType ValueNodeId(const QString& Key, bool Create);
    // Opens the dataset on the value rows named Name below NodeId (never a node row).
    void SelectValue(const QString& Columns, const TIdType& NodeId, const QString& Name);
    bool WriteValue(const QString& Key, const QString& VarName, const Variant& Value,
        const TDataTypeStr& DataType, const TChangeInfo* Change);
    // The value operations below a node whose id is known, without walking its path; they raise.
    // WriteValueAt writes nothing for an empty id or name.
    void WriteValueAt(const TIdType& NodeId, const QString& VarName, const Variant& Value,
        const TDataTypeStr& DataType, const TChangeInfo* Change);
    bool ValueExistsAt(const TIdType& NodeId, const QString& VarName);
    bool ValueChangedByUserAt(const TIdType& NodeId, const QString& VarName);
    // The change columns that a written row gets by ExtendRecord's rule; false when it gets none.
    bool ChangeColumnsOf(const TChangeInfo* Change, QString& User, TDateTime& Date);
    bool ChildNodeRowExists(const TIdType& ParentId);
    bool ReadNodes(const QString& Sql, TParams Params, const QString& ParentKey, TConfigNodes& NodeList);
    bool ListChildNodes(const TIdType& NodeId, const QString& Key, TConfigNodes& NodeList);
    // The values of a node whose id is known, as GetNodeProperties lists them with values and binaries,
    // without prefix, without extending and without duplicates, without walking its path.
    bool ListNodeValues(const TIdType& NodeId, const QString& Key, TProperties& Properties);
    void ReadChildNodes(const TIdType& NodeId, const QString& Key, TConfigNodes& NodeList);
    bool CacheHasFresh(const QString& Key);
    // Slot bookkeeping; the caller holds CacheLock.
    void CacheStore(int Slot, const QString& Key, const TIdType& KeyId);
    void CacheDeactivate(int Slot);
    bool CachedChildExists(const TIdType& ParentId);

    // Import: the nodes of one "Content" under the write rule, and the details of an imported package.
    void ImportNodes(const std::vector<TImportConfig>& Nodes, const TProgressCallBackProc& CallBack,
        bool Overwrite, bool OnlyNodeCallback, bool KeepUserContent);
    void RegisterPackage(const Tt4PackageInformation& Header, const QString& RootKey, bool UploadPackageData);

    // Deleting and renaming.
    bool WriteBackup(const QString& Key, const QString& FileName, bool WithChildNodes, QString& Error);
    // The ids of the rows below NodeId, each node's rows before those of its child nodes.
    void CollectSubtree(const TIdType& NodeId, std::vector<TIdType>& Ids);

    // Service instances: the service nodes and the instance numbers of each of their cluster nodes.
    struct TServiceInstance {
        QString ServiceKey; // the service node's path in key form
        QString Path; // the instance's path
    };
    std::vector<TServiceInstance> ActiveInstances();

    // Operations answer on the calling thread: the connection keeps one database session per thread,
    // and DatabaseLock serialises the statement sequences of all of them. The connection objects are
    // used and replaced under DatabaseLock only.
    std::unique_ptr<TADOConnection> FADOConnection;
    std::unique_ptr<TqzADODataSet> FADODataSet;
    std::unique_ptr<TADOCommand> FADOCommand;
    std::vector<std::unique_ptr<TThreadSession>> FSessions;
    QString FConnectionString;
    bool Ft4Mode = false;
    TConfigKeys FConfigKeys;
    // Lock order: CacheLock may be taken while DatabaseLock is held, never the reverse.
    std::recursive_mutex DatabaseLock;
    std::recursive_mutex CacheLock;
    std::unique_ptr<THelperThread> FHelperThread;
    TConfigCache FConfigCache;
    // Indexes beside the slots, so that no lookup scans them; kept under CacheLock. Active slots by
    // key (ordered, so that a subtree is one range), every slot that holds an id (active or not) by
    // that id, and the inactive slots. The slot lists are in slot order.
    std::map<QString, std::vector<int>> FCacheKeySlots;
    QHash<TIdType, std::vector<int>> FCacheIdSlots;
    std::set<int> FCacheFreeSlots;
    std::atomic<Cardinal> FLastDbChangeTicks { 0 };
    std::atomic<Cardinal> FLastDbChangeTicksTest { 0 };
    TDbChangeFlags FDbChangeFlags;
    int FMaxDbRetry = 2;
    TqzDatabaseType FDatabaseType = qzDBT_MSSQL;
    std::atomic<int> FADOConCheckCount { 0 };
    mutable std::mutex FMessageLock;
    QString FMessage;
    QByteArray FVersion = "5.2.0";
    QString FCfgTabName;
    int FCacheSize = 0;
    Cardinal FCacheLeaseTime = 600000;
    Cardinal FCacheCheckTime = 5000;
    QString FUsername;
    TTableStructureType FTableStructureType = TST_V1;
    mutable std::mutex FStateLock; // the user name, the well-known ids and the change flags
    TIdType FKId_ClassesStyleIcons;
    TIdType FKId_ClassesContextHelpSys;
    TIdType FKId_ClassesContextHelpCus;
    TIdType FKId_ClassesStatus;
    TIdType FKId_ClassesLocale;
};
