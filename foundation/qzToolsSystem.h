#pragma once

#include "foundation/qzTypes.h"

#include <QByteArray>
#include <QString>

// TqzTools: ids, names, environment, program, platform and system facts, data link files.
class TqzToolsSystem {
public:
    TqzToolsSystem() = delete;

    static QByteArray CreateGuidStr();
    static TIdType CreateId();

    static QString GetComputerName();
    // Format 0..8 as the Windows computer-name formats; above 8 raises "unknown format descriptor".
    static QString GetComputerNameEx(Cardinal Format);
    static QString GetUserName();
    // The extended name formats; formats the system cannot answer get the replacement names,
    // 4, 5 and 12 and above raise "invalid format type".
    static QString GetUserNameEx(Cardinal Format);

    static QString GetEnvironmentString(const QString& EnvironmentStr);
    static QString GetModuleFileName();
    static QString GetModuleFileNameInfo();
    // The program's folder with a trailing "/".
    static QByteArray GetModulePath();
    // The special folder with a trailing "/"; "" when there is no such folder here.
    static QString GetSpecialFolderPath(int CSIDL);
    static QString GetAppDataPath();
    static QString GetProgramFilesPath();
    static QString GetNativeWindowsSystem32Folder();

    // Raises "Invalid executable" or a stream error.
    static bool IsExecutablex64(const QString& ModuleFileName);
    static TqzCPUPlatform GetExecutableCPUPlatform(const QString& ModuleFileName);
    static TqzOSPlatform GetOSPlatform();
    static TqzOSPlatform GetOSPlatformFromApplicationEnvironment();
    static TqzWindowsVersion GetWindowsVersion();
    static bool IsRDPSession();
    static bool IsRemoteSession();
    static int GetNumberOfProcessors();
    static int GetMemoryUsage();
    static Cardinal GetProcessMemoryUsage(Cardinal ProcessId);

    static QString GetWindowsLanguage(Cardinal LocaleType);
    static QString GetShortWindowsLanguage(const QString& Default);
    static QString GetLastErrorMessage();
    static bool IsWindowsThemeActive();

    static QString PrepareXMLStringW(const QString& Data, bool ApplyNotationReplacements);

    static QString GetConnectionstringFromUdlFile(const QString& FileName);
    // Raises when the file cannot be written. A string that carries a password gives a file only
    // its owner can read.
    static bool CreateUDLFile(const QString& FileName, const QString& ConStr);
    static QString EditUDLFile(const QString& FileName, bool Temp);
    static QString EditConnectionString(const QString& ConnectionString);

    static bool GetFileInfo(const QString& FileName, TqzFileInfo& FileInfo);
};

// The ten version strings of a program file into Info, trimmed and empty where absent; all "Unknown" and
// False when the file has no version information. CommentName names the comment's entry; with
// RequireTranslation a block without a translation table gives False too.
bool ReadVersionStrings(
    const QString& FileName, TqzFileInfo& Info, const QString& CommentName, bool RequireTranslation);

// Windows locale-information kinds the language functions use.
inline constexpr Cardinal LOCALE_ILANGUAGE = 0x0001;
inline constexpr Cardinal LOCALE_SLANGUAGE = 0x0002;
inline constexpr Cardinal LOCALE_SABBREVLANGNAME = 0x0003;
inline constexpr Cardinal LOCALE_SENGLANGUAGE = 0x1001;
inline constexpr Cardinal LOCALE_SISO639LANGNAME = 0x0059;
inline constexpr Cardinal LOCALE_SISO3166CTRYNAME = 0x005A;
