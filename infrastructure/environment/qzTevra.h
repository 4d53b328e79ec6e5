#pragma once

#include "foundation/qzTypes.h"

#include <QByteArray>
#include <QString>

// The installation environment of every program of the family: the root folder and its
// sub-folders, machine settings in the registry (HKEY_LOCAL_MACHINE "SOFTWARE\tevra\System\", a
// user's value winning where said), the default database connection (the data link file
// "qzsyscfg.udl" in the configuration folder), the database kind and version, the style file, the
// running program's name and version texts, priorities and service ports. Folders end with "/".
// The registry key of the machine settings (HKEY_LOCAL_MACHINE) and the user's (HKEY_CURRENT_USER).
inline const QString TevraSystemKey = QStringLiteral("SOFTWARE\\tevra\\System\\");

class TqzTevra final {
public:
    TqzTevra() = delete;

    // Installation and database.
    static bool IsTevraInstalled();
    static bool IsDatabaseAvailable();
    // The kind's name and the server's own version text, or "Unable to get database version for ...".
    static QString GetDatabaseVersion();
    // The registry value "DatabaseType"; without one, the kind of the default connection's provider.
    static TqzDatabaseType GetDatabaseType(bool GetCommonType, TqzDatabaseType Default);
    // The registry value "DatabaseType"; without one, the kind of the given connection's provider (a
    // data link file is read); Default when neither names a known kind.
    static TqzDatabaseType GetDatabaseTypeOfConnection(
        const QString& ConnectionString, bool GetCommonType, TqzDatabaseType Default);
    // With FileLink "FILE NAME=<data link file>", else the connection string read out of it.
    static QString GetConnectionString(bool FileLink);

    // Folders. The root: registry value "Path", else the environment variable TEVRASYS, else the
    // program's folder.
    static QString GetSysPath();
    // GetSysPath as the file system takes it: a TEVRASYS value keeps its own bytes, UTF-8 or not.
    static QByteArray GetSysPathBytes();
    static QString GetConfigPath();
    static QString GetBinaryPath();
    static QString GetPubRootPath();
    static QByteArray GetPubRootPathBytes();
    static QString GetSupplyPath();
    // Created when missing.
    static QString GetBackupPath();
    static QString GetPluginsPath();
    // With Version other than -1 followed by the number and "/".
    static QString GetComponentPath(int Version = -1);
    static QString GetLogPath();
    static QString GetBatchLogPath();
    static QString GetDataPath();
    static QString GetBlobPath();
    static QString GetDocPath();
    static QString GetPackagesPath();
    static QString GetDebugPath();
    static QString GetAppDataPath(bool Common);
    static QString GetTempPath(bool CheckAndCreatePath);
    // A new folder below the temporary folder, created.
    static QString GetTempWorkPath();
    static QString GetOCRDataPath(TqzOCREngine OCREngine);
    static QString GetFineReaderEnginePath();
    // Created when missing. The service name is reduced to a single safe file name; raises
    // "unknown cpu platform for runtime application" when the platform must come from a program
    // file of unknown kind.
    static QString GetPluginsWorkPath(TqzOSPlatform OSPlatform, const QString& Service, int InstanceId);
    static QString GetPluginsUploadPath(TqzOSPlatform OSPlatform);
    static QString GetPluginsUpdatePath(TqzOSPlatform OSPlatform);
    static QString GetPluginsSupplyPath(TqzOSPlatform OSPlatform, TEngineType EngineType);

    // Style file "qzStyle.xml": the program's folder first, then the configuration folder.
    static bool StyleDefinitionExists();
    static QString GetStyleDefinitionPath();

    // Settings.
    static bool IsDocuModeActive();
    static QString GetLanguage(const QString& Default);
    static TqzThemeOption IsTevraThemeActive();
    static bool IsProxy();
    static bool IsProxy(QString& ProxyName);
    static int GetClusterNode();

    // Configuration-tree paths.
    static QString GetT4ClusterNodePath(int ClusterNode);
    // A "/" in the service name is written "%2F", so the name stays one node.
    static QString GetT4ClusterNodeServicePath(const QString& Service, int ClusterNode, int InstanceId = -1);

    // The running program.
    static QString GetProgramName();
    static QString GetProgramTechName();
    static QString GetProgramVersionString();
    static QString GetProductVersion();
    static TqzVersion GetProductTqzVersion();
    static QString GetProductCopyright();

    // Tables.
    static QByteArray GetPriorityStr(int Priority);
    static int GetPriorityFromStr(const QByteArray& Priority);
    static int GetDefaultServicePort(TqzEnterpriseService Service);
};
