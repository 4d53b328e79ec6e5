/*
 * Locates the installation's root folder and builds each standard subfolder path from it. It also
 * reads settings from the installation's registry key at machine and user level, works out the
 * database kind and connection string, and describes the running program from its file's version
 * data. The root is searched in the registry, then in the TEVRASYS environment variable, then
 * beside the module, and the path getters call GetSysPath afresh, so no root is kept between
 * calls. For DocuMode, ThemeActive and Language the machine's value serves as the default of the
 * user's. Registry, file and connection failures are mostly caught and turned into defaults, empty
 * texts or false.
 */
#include "qzTevra.h"

#include "foundation/qzFiles.h"
#include "foundation/qzRegistry.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "foundation/qzVersionTools.h"
#include "infrastructure/database/qzADODataSet.h"
#include "infrastructure/database/qzSQL.h"
#include "platform/ado/ConnectionString.h"
#include "platform/os/System.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Utf.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// IsTevraInstalled requires this file in the config folder, and both forms of GetConnectionString
// point at it.
const QString DataLinkFile = QStringLiteral("qzsyscfg.udl");
const QString StyleFile = QStringLiteral("qzStyle.xml");
// A version field that the build did not fill holds this text.
const QString PlaceHolder = QString(28, u'#');

// Reads Name from the installation's key under HKEY_LOCAL_MACHINE, handing Default to
// TqzRegistry::GetValue as the fallback.
Variant MachineValue(const QString& Name, const Variant& Default)
{
    return TqzRegistry::GetValue(HKEY_LOCAL_MACHINE, TevraSystemKey, Name, Default, false);
}

// Any exception from reading or converting gives an empty text, so callers test isEmpty instead of
// catching.
QString MachineText(const QString& Name)
{
    try {
        return MachineValue(Name, QString()).ToString().trimmed();
    } catch (...) {
        return QString();
    }
}

// A value that cannot be read as a boolean gives Default instead of letting the conversion's
// exception escape.
bool ToBool(const Variant& V, bool Default)
{
    try {
        return V.ToBool();
    } catch (...) {
        return Default;
    }
}

// The machine's value, then the user's with the machine's as its default: a user's value wins.
bool MachineThenUserBool(const QString& Name)
{
    // The machine's value, false when unreadable, is both the user lookup's default and the
    // fallback for an unconvertible user value: machine true with no user value gives true, a user
    // false gives false.
    const bool machine = ToBool(MachineValue(Name, false), false);
    return ToBool(TqzRegistry::GetValue(HKEY_CURRENT_USER, TevraSystemKey, Name, machine, false), machine);
}

// Bytes trimmed as their text is (QString::trimmed): the white space that is valid UTF-8 at either end
// goes, and any byte that is not UTF-8 stays.
QByteArray TrimmedAsText(const QByteArray& Bytes)
{
    // A slice counts as white space only if it decodes to one white-space character that encodes
    // back to exactly the same bytes, so malformed sequences never qualify.
    auto space = [](QByteArrayView Part) {
        const QString text = Utf8ToUnicode(Part);
        return text.size() == 1 && text[0].isSpace() && text.toUtf8() == Part;
    };
    const QByteArrayView bytes(Bytes);
    qsizetype from = 0;
    qsizetype to = bytes.size();
    // The front pass tries slices of one to four bytes, the longest UTF-8 character, and starts
    // over after each hit; for "\t abc \r\n" it drops the tab and space, the back pass drops the
    // carriage return and newline, giving "abc". A first non-space, such as a lone 0xFF byte, ends
    // the pass.
    for (bool more = true; more;) {
        more = false;
        for (qsizetype n = 1; n <= 4 && n <= to - from && !more; ++n)
            if (space(bytes.sliced(from, n))) {
                from += n;
                more = true;
            }
    }
    // Both passes stay between from and to, so input made only of white space ends as an empty
    // array.
    for (bool more = true; more;) {
        more = false;
        for (qsizetype n = 1; n <= 4 && n <= to - from && !more; ++n)
            if (space(bytes.sliced(to - n, n))) {
                to -= n;
                more = true;
            }
    }
    return Bytes.mid(from, to - from);
}

// The installation's root as the registry names it, or empty.
QString RegistrySysPath()
{
    // The machine value comes first; only when it is empty and the program runs as Win32 is the
    // key read again through KEY_WOW64_64KEY, the 64-bit registry view.
    QString root = MachineText(QStringLiteral("Path"));
    if (root.isEmpty() && TqzTools::GetOSPlatformFromApplicationEnvironment() == qzOSP_Win32) {
        TRegistry reg(KEY_READ | KEY_WOW64_64KEY);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(TevraSystemKey) && reg.ValueExists(QStringLiteral("Path")))
            root = reg.ReadString(QStringLiteral("Path")).trimmed();
    }
    return root;
}

QString ModulePath()
{
    return Utf8ToUnicode(TqzTools::GetModulePath());
}

QString ModuleBaseName()
{
    // completeBaseName drops only the last suffix, so "a.b.exe" gives "a.b".
    return QFileInfo(TqzTools::GetModuleFileName()).completeBaseName();
}

// A name from outside that becomes one component of a path: never a separator, "." or "..".
QString SafeName(const QString& Name)
{
    // Whatever ConvertToFileName makes of the name is used, and an empty result becomes "_" so the
    // component is never empty.
    const QString safe = TqzFiles::ConvertToFileName(Name);
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

TqzDatabaseType TypeFromText(const QString& Text, bool Common, TqzDatabaseType Default)
{
    struct Kind {
        const char* Name;
        TqzDatabaseType Type;
    };
    // The versioned names are tried only when Common is false.
    static const Kind exact[] = { { "MSSQL2000", qzDBT_MSSQL2000 }, { "MSSQL2005", qzDBT_MSSQL2005 },
        { "MSSQL2008", qzDBT_MSSQL2008 }, { "MSSQL2012", qzDBT_MSSQL2012 }, { "MSSQL2014", qzDBT_MSSQL2014 },
        { "MSSQL2016", qzDBT_MSSQL2016 } };
    static const Kind common[] = { { "MSSQL", qzDBT_MSSQL }, { "MYSQL", qzDBT_MySQL },
        { "ORACLE", qzDBT_Oracle }, { "DB2", qzDBT_DB2 }, { "INFORMIX", qzDBT_Informix },
        { "SQLITE", qzDBT_SQLite }, { "POSTGRESQL", qzDBT_PostgreSQL } };
    // Matching ignores case through upper-casing. With Common a common name as prefix decides:
    // "mssql2019" gives qzDBT_MSSQL. Without it the text must equal a name: "MSSQL2012" gives
    // qzDBT_MSSQL2012, "MSSQL" gives qzDBT_MSSQL, "MSSQL2019" gives Default.
    const QString text = UpperCaseW(Text);
    if (Common) {
        for (const Kind& k : common)
            if (text.startsWith(QLatin1String(k.Name)))
                return k.Type;
        return Default;
    }
    for (const Kind& k : exact)
        if (text == QLatin1String(k.Name))
            return k.Type;
    for (const Kind& k : common)
        if (text == QLatin1String(k.Name))
            return k.Type;
    return Default;
}

// The kind named by the default connection's provider (or its ODBC driver); "" when unknown.
QString KindOfConnection(const QString& ConnectionString)
{
    const TOleDbConnectionString cs(ConnectionString);
    // The OLE DB provider is compared trimmed and upper-cased, by prefix, against known provider
    // names.
    const QString provider = UpperCaseW(cs.Value(QStringLiteral("Provider")).trimmed());
    if (provider.startsWith(QLatin1String("SQLITE")))
        return QStringLiteral("SQLITE");
    if (provider.startsWith(QLatin1String("POSTGRES")) || provider == QLatin1String("PGSQL"))
        return QStringLiteral("POSTGRESQL");
    if (provider.startsWith(QLatin1String("SQLOLEDB")) || provider.startsWith(QLatin1String("SQLNCLI"))
        || provider.startsWith(QLatin1String("MSOLEDBSQL")))
        return QStringLiteral("MSSQL");
    if (provider.startsWith(QLatin1String("ORAOLEDB")) || provider.startsWith(QLatin1String("MSDAORA")))
        return QStringLiteral("ORACLE");
    // An empty provider or the ODBC bridge names no kind of its own, so the ODBC driver decides:
    // the Driver pair inside Extended Properties, else a Driver pair of the connection string
    // itself.
    if (provider.isEmpty() || provider.startsWith(QLatin1String("MSDASQL"))) {
        QString odbc = cs.Value(QStringLiteral("Extended Properties"));
        const QString driver = UpperCaseW(
            TOleDbConnectionString(odbc).Value(QStringLiteral("Driver"), cs.Value(QStringLiteral("Driver"))));
        static const std::pair<const char*, const char*> drivers[] = { { "POSTGRES", "POSTGRESQL" },
            { "SQLITE", "SQLITE" }, { "SQL SERVER", "MSSQL" }, { "MYSQL", "MYSQL" }, { "MARIADB", "MYSQL" },
            { "ORACLE", "ORACLE" }, { "DB2", "DB2" }, { "INFORMIX", "INFORMIX" } };
        // Drivers match by substring in table order, so the first table entry contained in the
        // driver name wins.
        for (const auto& [part, kind] : drivers)
            if (driver.contains(QLatin1String(part)))
                return QString::fromLatin1(kind);
    }
    // Callers turn this empty kind into their Default.
    return QString();
}

bool IsPlaceHolder(const QString& Field)
{
    return Field.contains(PlaceHolder);
}

bool ModuleInfo(TqzFileInfo& Info)
{
    return TqzTools::GetFileInfo(TqzTools::GetModuleFileName(), Info);
}

QString ModuleCPUPlatformStr()
{
    return TqzTypes::GetCPUPlatformStr(TqzTools::GetExecutableCPUPlatform(TqzTools::GetModuleFileName()));
}

} // namespace

bool TqzTevra::IsTevraInstalled()
{
    try {
        // Installed means all of: the registry names a root, the root is a folder, the data link
        // file is in its cfg folder and the web service program is in its sys folder; any
        // exception counts as not installed.
        if (!TqzRegistry::ValueExists(HKEY_LOCAL_MACHINE, TevraSystemKey, QStringLiteral("Path")))
            return false;
        const QString root = TqzFiles::CheckPathExt(MachineText(QStringLiteral("Path")));
        return !root.isEmpty() && QFileInfo(root).isDir()
            && QFileInfo(GetConfigPath() + DataLinkFile).isFile()
            && QFileInfo(GetBinaryPath() + TqzTypes::GetEnterpriseServiceStr(qzES_WebService)).isFile();
    } catch (...) {
        return false;
    }
}

bool TqzTevra::IsDatabaseAvailable()
{
    try {
        if (!IsTevraInstalled())
            return false;
        // The connection is opened and closed at once from the data link's contents; with the
        // login prompt off, a failed login throws and gives false like any other exception.
        TADOConnection connection;
        connection.SetConnectionString(GetConnectionString(false));
        connection.SetCursorLocation(clUseClient);
        connection.SetLoginPrompt(false);
        connection.SetKeepConnection(false);
        connection.Open();
        connection.Close();
        return true;
    } catch (...) {
        return false;
    }
}

QString TqzTevra::GetDatabaseVersion()
{
    // The kind is read before the try, so an exception from it leaves this method; MSSQL is
    // assumed when no kind can be found.
    const TqzDatabaseType kind = GetDatabaseType(true, qzDBT_MSSQL);
    const QString name = TqzTypes::GetDatabaseTypeStr(kind);
    try {
        QString statement;
        switch (kind) {
        case qzDBT_MSSQL:
            statement = QStringLiteral("SELECT SERVERPROPERTY(\"PRODUCTVERSION\"), SERVERPROPERTY "
                                       "(\"PRODUCTLEVEL\"), SERVERPROPERTY (\"EDITION\")");
            break;
        case qzDBT_MySQL:
        case qzDBT_PostgreSQL:
            statement = QStringLiteral("SELECT VERSION()");
            break;
        case qzDBT_Oracle:
            statement = QStringLiteral("SELECT * FROM V$VERSION");
            break;
        case qzDBT_SQLite:
            statement = QStringLiteral("SELECT sqlite_version()");
            break;
        // Other kinds, such as DB2 or Informix, throw here, and the catch below turns that into
        // the "Unable to get" text.
        default:
            throw Exception(QStringLiteral("invalid database type (") + name + QStringLiteral(")!"));
        }
        TqzADODataSet query;
        // The query runs through the FILE NAME form of the connection string.
        query.SetConnectionString(GetConnectionString(true));
        query.SetCommandText(TqzSQL::PrepareSQL(statement));
        query.Open();
        QString text;
        // Only the first row is read; its fields are joined with single spaces, line breaks become
        // blanks and the ends are trimmed.
        if (!query.IsEmpty())
            for (int i = 0; i < query.FieldCount(); ++i)
                text += query.Fields(i).AsString() + u' ';
        query.Close();
        return name + QStringLiteral(" (") + TqzStrings::Breaks2BlanksW(text).trimmed() + u')';
    } catch (const Exception& e) {
        return QStringLiteral("Unable to get database version for ") + name + QStringLiteral(" (")
            + e.Message() + u')';
    } catch (const std::exception& e) {
        return QStringLiteral("Unable to get database version for ") + name + QStringLiteral(" (")
            + QString::fromUtf8(e.what()) + u')';
    }
}

TqzDatabaseType TqzTevra::GetDatabaseType(bool GetCommonType, TqzDatabaseType Default)
{
    QString text;
    // A DatabaseType value under the machine key wins over the connection's provider.
    if (TqzRegistry::ValueExists(HKEY_LOCAL_MACHINE, TevraSystemKey, QStringLiteral("DatabaseType")))
        text = MachineText(QStringLiteral("DatabaseType"));
    else {
        // Without a kind in the registry the default connection's provider names it; a provider
        // of no known kind gives Default.
        QString connection;
        try {
            // An exception while checking or reading the data link is swallowed; the empty
            // connection is then taken as MSSQL, as a missing file is.
            if (QFileInfo(GetConfigPath() + DataLinkFile).isFile())
                connection = GetConnectionString(false).trimmed();
        } catch (...) {
        }
        if (connection.isEmpty())
            text = QStringLiteral("MSSQL");
        else if ((text = KindOfConnection(connection)).isEmpty())
            return Default;
    }
    return TypeFromText(text, GetCommonType, Default);
}

TqzDatabaseType TqzTevra::GetDatabaseTypeOfConnection(
    const QString& ConnectionString, bool GetCommonType, TqzDatabaseType Default)
{
    // While the registry names a kind, the given connection string is ignored and the
    // installation's kind is returned.
    if (TqzRegistry::ValueExists(HKEY_LOCAL_MACHINE, TevraSystemKey, QStringLiteral("DatabaseType")))
        return GetDatabaseType(GetCommonType, Default);
    QString text;
    try {
        // Any exception while resolving or classifying leaves the kind empty, which gives Default.
        text = KindOfConnection(ResolveDataLink(ConnectionString));
    } catch (...) {
    }
    return text.isEmpty() ? Default : TypeFromText(text, GetCommonType, Default);
}

QString TqzTevra::GetConnectionString(bool FileLink)
{
    const QString file = GetConfigPath() + DataLinkFile;
    if (FileLink) {
        // The path comes from the registry or the environment: quoted where needed, so that it
        // cannot add pairs of its own to the connection string.
        TOleDbConnectionString cs;
        cs.SetValue(QStringLiteral("FILE NAME"), file);
        return cs.ToString();
    }
    // Without FileLink the connection string is read out of the file's contents.
    return TqzTools::GetConnectionstringFromUdlFile(file);
}

QString TqzTevra::GetSysPath()
{
    try {
        // The search goes registry, then TEVRASYS, then the module's folder; an exception at any
        // step also ends at the module's folder.
        QString root = RegistrySysPath();
        if (root.isEmpty())
            root = OsEnvironmentValue(QStringLiteral("TEVRASYS")).trimmed();
        if (!root.isEmpty())
            return TqzFiles::CheckPathExt(root);
    } catch (...) {
    }
    return ModulePath();
}

QByteArray TqzTevra::GetSysPathBytes()
{
    try {
        const QString root = RegistrySysPath();
        // The registry root is turned into bytes with QFile::encodeName, the local file-name
        // encoding, so both branches give bytes for file calls.
        if (!root.isEmpty())
            return QFile::encodeName(TqzFiles::CheckPathExt(root));
        // The variable's bytes name the folder, UTF-8 or not; trimmed as GetSysPath trims its text.
        const QByteArray value = TrimmedAsText(OsEnvironmentBytes(QStringLiteral("TEVRASYS")));
        if (!value.isEmpty()) {
            QByteArray path = Trim(value);
            // A '/' is appended when missing, so that subfolder names added by GetPubRootPathBytes
            // follow a separator.
            if (!path.isEmpty() && !path.endsWith('/'))
                path += '/';
            return path;
        }
    } catch (...) {
    }
    return QFile::encodeName(ModulePath());
}

QString TqzTevra::GetConfigPath()
{
    return GetSysPath() + QStringLiteral("cfg/");
}

QString TqzTevra::GetBinaryPath()
{
    return GetSysPath() + QStringLiteral("sys/");
}

QString TqzTevra::GetPubRootPath()
{
    return GetSysPath() + QStringLiteral("sys/pub/");
}

QByteArray TqzTevra::GetPubRootPathBytes()
{
    // The byte form of GetPubRootPath, for a root whose bytes need not be valid UTF-8.
    return GetSysPathBytes() + "sys/pub/";
}

QString TqzTevra::GetSupplyPath()
{
    return GetSysPath() + QStringLiteral("sys/pub/supply/");
}

QString TqzTevra::GetBackupPath()
{
    // Unlike the plain path getters, this one passes the folder to CreatePath on every call.
    const QString path = GetSysPath() + QStringLiteral("sys/backup/");
    TqzFiles::CreatePath(path, true);
    return path;
}

QString TqzTevra::GetPluginsPath()
{
    return GetSysPath() + QStringLiteral("sys/plugins/");
}

QString TqzTevra::GetComponentPath(int Version)
{
    QString path = GetSysPath() + QStringLiteral("sys/com/");
    // -1 gives the com folder itself; any other value adds a numbered subfolder, e.g. 3 gives
    // "sys/com/3/".
    if (Version != -1)
        path += QString::number(Version) + u'/';
    return path;
}

QString TqzTevra::GetLogPath()
{
    return GetSysPath() + QStringLiteral("log/");
}

QString TqzTevra::GetBatchLogPath()
{
    return GetSysPath() + QStringLiteral("log/batch/");
}

QString TqzTevra::GetDataPath()
{
    return GetSysPath() + QStringLiteral("data/");
}

QString TqzTevra::GetBlobPath()
{
    return GetSysPath() + QStringLiteral("data/blobs/");
}

QString TqzTevra::GetDocPath()
{
    return GetSysPath() + QStringLiteral("doc/");
}

QString TqzTevra::GetPackagesPath()
{
    return GetSysPath() + QStringLiteral("packages/");
}

QString TqzTevra::GetDebugPath()
{
    // A non-empty DebugPath under the machine key replaces the log/debug folder; an empty one is
    // ignored.
    if (TqzRegistry::ValueExists(HKEY_LOCAL_MACHINE, TevraSystemKey, QStringLiteral("DebugPath"))) {
        const QString path = TqzFiles::CheckPathExt(MachineText(QStringLiteral("DebugPath")));
        if (!path.isEmpty())
            return path;
    }
    return GetSysPath() + QStringLiteral("log/debug/");
}

QString TqzTevra::GetAppDataPath(bool Common)
{
    // Common picks which special folder GetSpecialFolderPath resolves; a fixed subfolder is added
    // below it.
    return TqzFiles::CheckPathExt(TqzTools::GetSpecialFolderPath(Common ? 35 : 28))
        + QStringLiteral("tevra/");
}

QString TqzTevra::GetTempPath(bool CheckAndCreatePath)
{
    QString path;
    try {
        // An installation uses its own sys/temp folder; otherwise, or on an exception, the general
        // temp path from TqzFiles is used.
        path = IsTevraInstalled() ? GetSysPath() + QStringLiteral("sys/temp/") : TqzFiles::GetTempPath();
    } catch (...) {
        path = TqzFiles::GetTempPath();
    }
    if (CheckAndCreatePath)
        TqzFiles::CreatePath(path, true);
    return path;
}

QString TqzTevra::GetTempWorkPath()
{
    // Each call makes a fresh folder named from a new CreateId value under the temp path, which
    // itself is not passed to CreatePath here.
    const QString path
        = GetTempPath(false) + QStringLiteral("work-") + TqzTools::CreateId() + QStringLiteral("~~~/");
    TqzFiles::CreatePath(path, true);
    return path;
}

QString TqzTevra::GetOCRDataPath(TqzOCREngine OCREngine)
{
    QString engine;
    switch (OCREngine) {
    case qzOCR_FineReader:
        engine = QStringLiteral("finereader/data/");
        break;
    case qzOCR_Transym:
        engine = QStringLiteral("transym/");
        break;
    case qzOCR_Tesseract:
        engine = QStringLiteral("tesseract/");
        break;
    default:
        break;
    }
    // An unknown engine adds no subfolder, leaving the path at the ocr folder; without an
    // installation the ocr folder beside the module is used.
    if (IsTevraInstalled())
        return GetSysPath() + QStringLiteral("sys/com/ocr/") + engine;
    return ModulePath() + QStringLiteral("ocr/") + engine;
}

QString TqzTevra::GetFineReaderEnginePath()
{
    // The engine library is looked for in the installation, then under the root another registry
    // key names, and last beside the module; that last path is returned without checking that it
    // exists.
    const QString own = GetSysPath() + QStringLiteral("sys/com/fr10/FREngine.dll");
    if (QFileInfo(own).isFile())
        return own;
    const QString other = TqzFiles::CheckPathExt(TqzRegistry::GetValue(HKEY_LOCAL_MACHINE,
        QStringLiteral("SOFTWARE\\tevra\\Ormel\\"), QStringLiteral("Path"), QString(), false)
                                                     .ToString());
    if (!other.isEmpty()) {
        const QString engine = other + QStringLiteral("ocr/finereader/10/FREngine.dll");
        if (QFileInfo(engine).isFile())
            return engine;
    }
    return ModulePath() + QStringLiteral("FREngine.dll");
}

QString TqzTevra::GetPluginsWorkPath(TqzOSPlatform OSPlatform, const QString& Service, int InstanceId)
{
    // The service name, or the module's base name when none is given, is made path-safe and then
    // lower-cased into the folder name.
    const QString name = SafeName(Service.isEmpty() ? ModuleBaseName() : Service);
    // An unknown platform is taken from the module's own CPU type: x86 gives Win32, x64 gives
    // Win64, any other throws.
    if (OSPlatform == qzOSP_Unknown) {
        switch (TqzTools::GetExecutableCPUPlatform(TqzTools::GetModuleFileName())) {
        case qzCPU_x86:
            OSPlatform = qzOSP_Win32;
            break;
        case qzCPU_x64:
            OSPlatform = qzOSP_Win64;
            break;
        default:
            throw Exception(QStringLiteral("unknown cpu platform for runtime application"));
        }
    }
    // The instance id is filled to three places, so each service, instance and platform gets its
    // own folder, created on every call.
    const QString path = GetAppDataPath(false) + QStringLiteral("plugins/work/") + LowerCaseW(name) + u'-'
        + TqzStrings::FillIntNullW(InstanceId, 3) + QStringLiteral("~~~/")
        + TqzTypes::GetOSPlatformStr(OSPlatform) + u'/';
    TqzFiles::CreatePath(path, true);
    return path;
}

QString TqzTevra::GetPluginsUploadPath(TqzOSPlatform OSPlatform)
{
    return GetPluginsPath() + QStringLiteral("upload/") + TqzTypes::GetOSPlatformStr(OSPlatform) + u'/';
}

QString TqzTevra::GetPluginsUpdatePath(TqzOSPlatform OSPlatform)
{
    return GetPluginsPath() + QStringLiteral("updates/") + TqzTypes::GetOSPlatformStr(OSPlatform) + u'/';
}

QString TqzTevra::GetPluginsSupplyPath(TqzOSPlatform OSPlatform, TEngineType EngineType)
{
    QString engine;
    // Other engine types give an empty engine name.
    switch (EngineType) {
    case qzET_ExportService:
        engine = QStringLiteral("export");
        break;
    case qzET_ConversionEngine:
        engine = QStringLiteral("conversion");
        break;
    case qzET_UserExit:
        engine = QStringLiteral("userexit");
        break;
    case qzET_RecognitionEngine:
        engine = QStringLiteral("recognition");
        break;
    default:
        break;
    }
    return GetPluginsPath() + QStringLiteral("supply/") + engine + u'/'
        + TqzTypes::GetOSPlatformStr(OSPlatform) + u'/';
}

bool TqzTevra::StyleDefinitionExists()
{
    // A style file beside the module counts as well as one in the config folder.
    return QFileInfo(ModulePath() + StyleFile).isFile() || QFileInfo(GetConfigPath() + StyleFile).isFile();
}

QString TqzTevra::GetStyleDefinitionPath()
{
    const QString own = ModulePath() + StyleFile;
    // The copy beside the module wins; otherwise the config folder's path is returned whether the
    // file exists or not.
    return QFileInfo(own).isFile() ? own : GetConfigPath() + StyleFile;
}

bool TqzTevra::IsDocuModeActive()
{
    return MachineThenUserBool(QStringLiteral("DocuMode"));
}

QString TqzTevra::GetLanguage(const QString& Default)
{
    // Each level is the default of the next: the short Windows language (from Default), then the
    // machine value, then the user value; no user value and machine "de" gives "DE".
    const QString windows = TqzTools::GetShortWindowsLanguage(Default);
    const QString machine = MachineValue(QStringLiteral("Language"), windows).ToString();
    const QString user
        = TqzRegistry::GetValue(HKEY_CURRENT_USER, TevraSystemKey, QStringLiteral("Language"), machine, false)
              .ToString();
    return UpperCaseW(user);
}

TqzThemeOption TqzTevra::IsTevraThemeActive()
{
    return MachineThenUserBool(QStringLiteral("ThemeActive")) ? qzTO_Enabled : qzTO_Disabled;
}

bool TqzTevra::IsProxy()
{
    // Only the machine level is read; an absent or unconvertible value means no proxy.
    return ToBool(MachineValue(QStringLiteral("Proxy"), false), false);
}

bool TqzTevra::IsProxy(QString& ProxyName)
{
    // ProxyName is set even when no proxy is on, to "Default" when the registry holds no name.
    ProxyName = MachineValue(QStringLiteral("ProxyName"), QStringLiteral("Default")).ToString();
    return IsProxy();
}

int TqzTevra::GetClusterNode()
{
    try {
        // Negative values become 0, and any read or conversion failure also gives 0.
        return std::max(0, MachineValue(QStringLiteral("ClusterNode"), 0).ToInt32());
    } catch (...) {
        return 0;
    }
}

QString TqzTevra::GetT4ClusterNodePath(int ClusterNode)
{
    return QStringLiteral("/tevra/Software/vantorel/Cluster/Node ") + QString::number(ClusterNode);
}

QString TqzTevra::GetT4ClusterNodeServicePath(const QString& Service, int ClusterNode, int InstanceId)
{
    QString service = Service;
    // Slashes are escaped as %2F so the service stays one path segment: "a/b", node 2, instance 0
    // gives ".../Services/a%2Fb/Cluster/Node 2/Instance 0".
    service.replace(u'/', QStringLiteral("%2F"));
    QString path = QStringLiteral("/tevra/Software/vantorel/Services/") + service
        + QStringLiteral("/Cluster/Node ") + QString::number(ClusterNode);
    // Any negative InstanceId leaves the instance segment out.
    if (InstanceId > -1)
        path += QStringLiteral("/Instance ") + QString::number(InstanceId);
    return path;
}

QString TqzTevra::GetProgramName()
{
    TqzFileInfo info;
    if (ModuleInfo(info) && !IsPlaceHolder(info.FileDescription) && !info.LegalCopyright.isEmpty())
        return info.FileDescription;
    // The family's service programs and the development program by their file names.
    static const std::pair<const char*, const char*> programs[] = {
        { "qzexportservice", "TEVRA Export Service" },
        { "qzconversionengine", "TEVRA Conversion Engine" },
        { "qzuserexit", "TEVRA User Exit" },
        { "qzrecognitionengine", "TEVRA Recognition Engine" },
        { "qzimportengine", "TEVRA Import Engine" },
        { "qzworkerengine", "TEVRA Worker Engine" },
        { "qzconfigservice", "TEVRA Configuration Service" },
        { "qzlogservice", "TEVRA Log Service" },
        { "qzmailservice", "TEVRA Mail Service" },
        { "qzscanservice", "TEVRA Scan Service" },
        { "qzprintservice", "TEVRA Print Service" },
        { "qzarchiveservice", "TEVRA Archive Service" },
        { "qzindexservice", "TEVRA Index Service" },
        { "qzschedulerservice", "TEVRA Scheduler Service" },
        { "qzwebservice", "TEVRA Central Service" },
        { "translationmanager", "TEVRA Translation Manager" },
    };
    // The file name is lower-cased and matched with or without ".exe"; a name outside the table
    // gives "Unknown".
    const QString file = LowerCaseW(QFileInfo(TqzTools::GetModuleFileName()).fileName());
    for (const auto& [name, display] : programs)
        if (file == QLatin1String(name) || file == QLatin1String(name) + QStringLiteral(".exe"))
            return QString::fromLatin1(display);
    return QStringLiteral("Unknown");
}

QString TqzTevra::GetProgramTechName()
{
    return LowerCaseW(ModuleBaseName());
}

QString TqzTevra::GetProgramVersionString()
{
    const QString platform = ModuleCPUPlatformStr();
    TqzFileInfo info;
    if (!ModuleInfo(info))
        return QStringLiteral("unknown build (") + platform + u')';
    const QString version = info.ProductVersion;
    // An empty version, a leading placeholder or a leading "9999.9999." marks a development build;
    // the text is the internal file version, the platform in brackets, then "development build" or
    // "release " and the version.
    const bool development = version.isEmpty() || version.startsWith(PlaceHolder)
        || version.startsWith(QLatin1String("9999.9999."));
    return QString::fromLatin1(TqzVersionTools::GetInternalFileVersionStr(TqzTools::GetModuleFileName()))
        + QStringLiteral(" (") + platform + QStringLiteral(") ")
        + (development ? QStringLiteral("development build") : QStringLiteral("release ") + version);
}

QString TqzTevra::GetProductVersion()
{
    TqzFileInfo info;
    if (!ModuleInfo(info))
        return QStringLiteral("unknown");
    const QString version = info.ProductVersion;
    // Unlike GetProgramVersionString, a placeholder anywhere counts, and only the full four-part
    // 9999 number marks a development build.
    if (version.isEmpty() || IsPlaceHolder(version) || version.contains(QLatin1String("9999.9999.9999.9999")))
        return QStringLiteral("development build");
    return version;
}

TqzVersion TqzTevra::GetProductTqzVersion()
{
    return TqzVersionTools::GetVersionFromStr(GetProductVersion());
}

QString TqzTevra::GetProductCopyright()
{
    TqzFileInfo info;
    if (ModuleInfo(info) && !info.LegalCopyright.isEmpty() && !IsPlaceHolder(info.LegalCopyright))
        return info.LegalCopyright;
    return QStringLiteral("Copyright (c) tevra. All rights reserved.");
}

QByteArray TqzTevra::GetPriorityStr(int Priority)
{
    static const char* const names[]
        = { "Idle", "Lowest", "Lower", "Normal", "Higher", "Highest", "Timecritical" };
    // 0 to 6 map to the names; 7 to 99999 give "Timecritical (n)", e.g. 12 gives "Timecritical
    // (12)"; anything else, such as -1, gives "Unknown (-1)".
    if (Priority >= 0 && Priority <= 6)
        return QByteArray(names[Priority]);
    if (Priority >= 7 && Priority <= 99999)
        return "Timecritical (" + QByteArray::number(Priority) + ')';
    return "Unknown (" + QByteArray::number(Priority) + ')';
}

int TqzTevra::GetPriorityFromStr(const QByteArray& Priority)
{
    static const char* const names[]
        = { "IDLE", "LOWEST", "LOWER", "NORMAL", "HIGHER", "HIGHEST", "TIMECRITICAL" };
    // Only the first word counts, trimmed and upper-cased, so "Timecritical (12)" reads back as 6
    // and "normal" as 3; an unknown word gives 0, the same as Idle.
    const QByteArray word = Priority.trimmed().split(' ').value(0).toUpper();
    for (int i = 0; i < 7; ++i)
        if (word == names[i])
            return i;
    return 0;
}

int TqzTevra::GetDefaultServicePort(TqzEnterpriseService Service)
{
    if (Service == qzES_WebService)
        return 4040;
    // The other services from 4410 on, twenty apart.
    if (Service >= qzES_ExportService && Service < qzES_WebService)
        return 4410 + 20 * int(Service);
    return 0;
}
