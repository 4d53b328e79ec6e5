/*
 * Answers questions about the machine, the user, the running executable and the locale by mapping
 * Windows-style requests onto the platform layer, and handles data link files that hold connection
 * strings. Registry reads go through RegistryText, which turns a missing key, a missing value or
 * an exception into an empty text. Data link handling writes a file with WriteDataLinkFile, reads
 * it back by parsing its oledb section with IniValue, and removes temporary files afterwards.
 * Folder paths come back with a trailing slash added by WithSlash.
 */
#include "qzToolsSystem.h"

#include "foundation/qzLanguageTable.h"
#include "foundation/qzStrings.h"
#include "platform/ado/ConnectionString.h"
#include "platform/os/ExecutableFile.h"
#include "platform/os/System.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Utf.h"
#include "platform/vcl/DataLinkDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Compared with the upper-cased registry value; any other text means no active theme.
const char* const ThemeTrueWords[] = { "JA", "YES", "OK", "1", "X", "TRUE", "WAHR", "RICHTIG", "KORREKT",
    "RIGHT", "YAP", "OUI", "CORRECT", "JAU", "YO", "JO", "YEP", "YEPP", "YAPP", "YUP" };

// An empty path stays empty rather than becoming "/".
QString WithSlash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

// The text of a registry value, "" when the key or value is missing or not text.
QString RegistryText(HKEY root, const QString& key, const QString& name)
{
    try {
        // Read-only access; an exception from the registry layer gives "", as a missing value
        // does.
        TRegistry reg(KEY_READ);
        reg.SetRootKey(root);
        if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name))
            return QString();
        return reg.ReadString(name);
    } catch (const Exception&) {
        return QString();
    }
}

// The value of Key in Section of an INI text, "" when missing. Names compare without case;
// the value is trimmed and loses one pair of enclosing quotes, as the platform's INI reader does.
QString IniValue(const QString& text, const QString& section, const QString& key)
{
    // Lines are split on line feeds, and trimming drops any carriage return. Each section header
    // sets inSection anew, so a later header of another section ends the match. Lines starting
    // with ';' are skipped and the first matching key wins. Example: in section [oledb], the line
    // ' Provider = "X" ' gives X.
    bool inSection = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inSection = line.endsWith(u']')
                && line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(u';'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are removed only when both ends carry the same quote sign, so 'a" keeps both.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

} // namespace

QByteArray TqzToolsSystem::CreateGuidStr()
{
    return TqzStrings::CreateGuidStr();
}

TIdType TqzToolsSystem::CreateId()
{
    return TqzStrings::CreateId();
}

QString TqzToolsSystem::GetComputerName()
{
    return UpperCaseW(OsHostName());
}

QString TqzToolsSystem::GetComputerNameEx(Cardinal Format)
{
    switch (Format) {
    case 0: // NetBIOS
    case 4:
        return GetComputerName();
    case 1: // DNS host name
    case 5:
        return OsHostName();
    case 2: // DNS domain
    case 6:
        return OsDnsDomainName();
    case 3: // fully qualified DNS name
    case 7:
        return OsFullyQualifiedHostName();
    case 8: // the format count itself names no name
        return QString();
    default:
        // Any format above 8 raises an exception.
        throw Exception(QStringLiteral("unknown format descriptor"));
    }
}

QString TqzToolsSystem::GetUserName()
{
    return OsUserName().trimmed();
}

QString TqzToolsSystem::GetUserNameEx(Cardinal Format)
{
    // The display name is the one extended form the password database knows.
    if (Format == 3) {
        const QString display = OsUserDisplayName();
        if (!display.isEmpty())
            return display;
    }
    // Formats that no case lists raise an exception; for example 4, 5 and anything above 11 give
    // "invalid format type".
    switch (Format) {
    case 0:
    case 3:
    case 7:
    case 9:
        return GetUserName();
    case 1:
    case 2:
    case 8:
    case 10:
    case 11:
        // Example: host "pc1" and user "ann" give "PC1\ann".
        return UpperCaseW(GetComputerName()) + u'\\' + GetUserName();
    case 6:
        return QString();
    default:
        throw Exception(QStringLiteral("invalid format type"));
    }
}

QString TqzToolsSystem::GetEnvironmentString(const QString& EnvironmentStr)
{
    return OsEnvironmentValue(EnvironmentStr);
}

QString TqzToolsSystem::GetModuleFileName()
{
    return OsModuleFileName();
}

QString TqzToolsSystem::GetModuleFileNameInfo()
{
    return GetModuleFileName();
}

QByteArray TqzToolsSystem::GetModulePath()
{
    // The absolute folder of the executable with a trailing slash, as UTF-8 bytes.
    return WithSlash(QFileInfo(GetModuleFileName()).absolutePath()).toUtf8();
}

QString TqzToolsSystem::GetSpecialFolderPath(int CSIDL)
{
    return WithSlash(OsSpecialFolder(CSIDL));
}

QString TqzToolsSystem::GetAppDataPath()
{
    return GetSpecialFolderPath(28);
}

QString TqzToolsSystem::GetProgramFilesPath()
{
    // Trimmed before WithSlash, so trailing blanks cannot end up before the slash; a missing value
    // gives "" and stays empty.
    return WithSlash(RegistryText(HKEY_LOCAL_MACHINE,
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"), QStringLiteral("ProgramFilesDir"))
                         .trimmed());
}

QString TqzToolsSystem::GetNativeWindowsSystem32Folder()
{
    return QString(); // there is no Windows folder here
}

bool TqzToolsSystem::IsExecutablex64(const QString& ModuleFileName)
{
    return ExecutableIs64Bit(ModuleFileName);
}

TqzCPUPlatform TqzToolsSystem::GetExecutableCPUPlatform(const QString& ModuleFileName)
{
    // An Exception while reading the file gives Unknown instead of reaching the caller.
    try {
        return IsExecutablex64(ModuleFileName) ? qzCPU_x64 : qzCPU_x86;
    } catch (const Exception&) {
        return qzCPU_Unknown;
    }
}

TqzOSPlatform TqzToolsSystem::GetOSPlatform()
{
    const QString machine = LowerCaseW(OsMachine());
    // An empty machine name gives Unknown; a 64-bit machine gives Win64 whatever its name;
    // otherwise only the listed 32-bit machine names give Win32.
    if (machine.isEmpty())
        return qzOSP_Unknown;
    if (OsIs64BitMachine())
        return qzOSP_Win64;
    static const char* const bits32[] = { "i386", "i486", "i586", "i686", "x86", "arm", "armv6l", "armv7l",
        "armv8l", "mips", "ppc", "s390" };
    for (const char* m : bits32)
        if (machine == QLatin1String(m))
            return qzOSP_Win32;
    return qzOSP_Unknown;
}

TqzOSPlatform TqzToolsSystem::GetOSPlatformFromApplicationEnvironment()
{
    // Combines the bitness of the machine and the program: a 32-bit program counts as Win32 on
    // either machine, a 64-bit program only on a 64-bit machine, and any unknown side gives
    // Unknown. Example: Win64 with qzCPU_x86 gives Win32.
    const TqzOSPlatform os = GetOSPlatform();
    const TqzCPUPlatform program = GetExecutableCPUPlatform(GetModuleFileName());
    if (os == qzOSP_Win32)
        return program == qzCPU_x86 ? qzOSP_Win32 : qzOSP_Unknown;
    if (os == qzOSP_Win64) {
        if (program == qzCPU_x86)
            return qzOSP_Win32;
        return program == qzCPU_x64 ? qzOSP_Win64 : qzOSP_Unknown;
    }
    return qzOSP_Unknown;
}

TqzWindowsVersion TqzToolsSystem::GetWindowsVersion()
{
    return qzWV_Unknown;
}

bool TqzToolsSystem::IsRDPSession()
{
    return OsRemoteSession();
}

bool TqzToolsSystem::IsRemoteSession()
{
    return OsRemoteSession();
}

int TqzToolsSystem::GetNumberOfProcessors()
{
    return OsProcessorCount();
}

int TqzToolsSystem::GetMemoryUsage()
{
    const std::uint64_t bytes = OsProcessMemory(0);
    // Clamped to INT_MAX, so sizes above about 2 GiB cannot wrap to negative values.
    return bytes > std::uint64_t(INT_MAX) ? INT_MAX : int(bytes);
}

Cardinal TqzToolsSystem::GetProcessMemoryUsage(Cardinal ProcessId)
{
    const std::uint64_t bytes = OsProcessMemory(ProcessId);
    // Clamped to UINT32_MAX, so larger sizes are not cut down by the narrowing cast.
    return bytes > std::uint64_t(UINT32_MAX) ? UINT32_MAX : Cardinal(bytes);
}

QString TqzToolsSystem::GetWindowsLanguage(Cardinal LocaleType)
{
    // Only the low 16 bits are compared, so flag bits above them still lead to the table look-up.
    // Rows with an empty abbreviation are skipped; with no match the platform's answer for
    // LocaleType is returned.
    if ((LocaleType & 0xFFFF) == LOCALE_SABBREVLANGNAME) {
        // The Windows abbreviation of the locale's identifier, as the language table has it.
        const QString identifier = OsLocaleInfo(LOCALE_ILANGUAGE);
        for (const TqzLanguageRow& row : qzLanguageTable())
            if (*row.Abbreviation && !identifier.isEmpty() && identifier == QLatin1String(row.Identifier))
                return QLatin1String(row.Abbreviation);
    }
    return OsLocaleInfo(LocaleType).trimmed();
}

QString TqzToolsSystem::GetShortWindowsLanguage(const QString& Default)
{
    // qzFindLanguage gets both the abbreviation and the identifier; an empty result falls back to
    // Default, and either one is upper-cased.
    const QString found
        = qzFindLanguage(GetWindowsLanguage(LOCALE_SABBREVLANGNAME), GetWindowsLanguage(LOCALE_ILANGUAGE));
    return UpperCaseW(found.isEmpty() ? Default : found);
}

QString TqzToolsSystem::GetLastErrorMessage()
{
    const int code = OsLastError();
    return OsErrorMessage(code);
}

bool TqzToolsSystem::IsWindowsThemeActive()
{
    const QString value = RegistryText(HKEY_CURRENT_USER,
        QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"),
        QStringLiteral("ThemeActive"));
    const QByteArray upper = value.toLatin1().toUpper();
    // The value is upper-cased through Latin-1; an empty value never matches, so a missing key
    // means no active theme.
    for (const char* word : ThemeTrueWords)
        if (!value.isEmpty() && upper == word)
            return true;
    return false;
}

QString TqzToolsSystem::PrepareXMLStringW(const QString& Data, bool ApplyNotationReplacements)
{
    QString result = Data;
    // Only tab, line feed, carriage return and the ranges 0x20-0xD7FF and 0xE000-0xFFFD stay;
    // every other unit, each surrogate half included, becomes a blank, so a character beyond
    // U+FFFF turns into two blanks.
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        const bool allowed = u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF)
            || (u >= 0xE000 && u <= 0xFFFD);
        if (!allowed)
            c = u' ';
    }
    if (ApplyNotationReplacements) {
        // '&' is replaced first, so the ampersands of the later entities are not escaped again:
        // "<" becomes "&lt;", not "&amp;lt;".
        result.replace(u'&', QLatin1String("&amp;"));
        result.replace(u'<', QLatin1String("&lt;"));
        result.replace(u'>', QLatin1String("&gt;"));
        result.replace(u'"', QLatin1String("&quot;"));
        result.replace(u'\'', QLatin1String("&apos;"));
    }
    return result;
}

QString TqzToolsSystem::GetConnectionstringFromUdlFile(const QString& FileName)
{
    // A file that cannot be opened leaves the text empty, so the result is just "Provider="; only
    // the Provider key of the oledb section is kept.
    QFile file(FileName);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = FileTextToUnicode(file.readAll());
    return QStringLiteral("Provider=") + IniValue(text, QStringLiteral("oledb"), QStringLiteral("Provider"));
}

bool TqzToolsSystem::CreateUDLFile(const QString& FileName, const QString& ConStr)
{
    WriteDataLinkFile(FileName, ConStr);
    return true;
}

QString TqzToolsSystem::EditUDLFile(const QString& FileName, bool Temp)
{
    // A missing file is first created empty, so ReadDataLinkFile always has a file to read.
    if (!QFileInfo::exists(FileName)) {
        QFile blank(FileName);
        blank.open(QIODevice::WriteOnly);
    }
    QString connection = ReadDataLinkFile(FileName);
    // Written back only when the dialog is confirmed; the result is read from the file either way.
    if (EditDataLinkDialog(connection))
        WriteDataLinkFile(FileName, connection);
    const QString result = GetConnectionstringFromUdlFile(FileName);
    // Up to 10 removal attempts while the file still exists; the result was read before the file
    // is removed.
    if (Temp)
        for (int attempt = 0; attempt < 10 && QFile::exists(FileName); ++attempt)
            QFile::remove(FileName);
    return result;
}

QString TqzToolsSystem::EditConnectionString(const QString& ConnectionString)
{
    // A cancelled edit returns the input as it was.
    QString edited = ConnectionString;
    if (!EditDataLinkDialog(edited))
        return ConnectionString;
    // A name in the temp folder made unique by CreateId; the edited string goes through this file
    // so that the result has the same form GetConnectionstringFromUdlFile gives.
    const QString fileName
        = WithSlash(QDir::tempPath()) + QStringLiteral("qzconstr-") + CreateId() + QStringLiteral("~~~.udl");
    CreateUDLFile(fileName, edited);
    const QString result = GetConnectionstringFromUdlFile(fileName);
    QFile::remove(fileName);
    return result;
}

bool ReadVersionStrings(
    const QString& FileName, TqzFileInfo& Info, const QString& CommentName, bool RequireTranslation)
{
    // fields and names run in parallel: names[i] is the resource key whose text fills fields[i],
    // and the last key is CommentName.
    QString* const fields[] = { &Info.CompanyName, &Info.FileDescription, &Info.FileVersion,
        &Info.InternalName, &Info.LegalCopyright, &Info.LegalTrademarks, &Info.OriginalFilename,
        &Info.ProductName, &Info.ProductVersion, &Info.Comment };
    const QString names[] = { QStringLiteral("CompanyName"), QStringLiteral("FileDescription"),
        QStringLiteral("FileVersion"), QStringLiteral("InternalName"), QStringLiteral("LegalCopyright"),
        QStringLiteral("LegalTrademarks"), QStringLiteral("OriginalFilename"), QStringLiteral("ProductName"),
        QStringLiteral("ProductVersion"), CommentName };
    TVersionResource resource;
    // A missing resource sets every field to "Unknown" and gives False; with RequireTranslation, a
    // resource without translations gives False and leaves the fields as they were.
    if (!ReadVersionResource(FileName, resource)) {
        for (QString* field : fields)
            *field = QStringLiteral("Unknown");
        return false;
    }
    if (RequireTranslation && resource.Translations.empty())
        return false;
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = VersionResourceString(resource, names[i]);
    return true;
}

bool TqzToolsSystem::GetFileInfo(const QString& FileName, TqzFileInfo& FileInfo)
{
    // The comment field comes from the "Comments" key, and the resource must hold at least one
    // translation.
    return ReadVersionStrings(FileName, FileInfo, QStringLiteral("Comments"), true);
}
