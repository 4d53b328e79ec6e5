#pragma once

#include "platform/registry/RegistryFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// The registry: each root key is one text file in the registry editor's format.
//   HKEY_CURRENT_USER   <config>/tevra/registry/HKEY_CURRENT_USER.reg (XDG_CONFIG_HOME or ~/.config)
//   HKEY_LOCAL_MACHINE  /etc/tevra/registry/HKEY_LOCAL_MACHINE.reg (also HKEY_USERS, HKEY_CURRENT_CONFIG)
//   HKEY_CLASSES_ROOT   a view of HKLM\Software\Classes merged with HKCU\Software\Classes (HKCU wins)
// TEVRA_REGISTRY_ROOT moves all files into one folder. Every call is one transaction under a lock
// on "<file>.lock"; a file that cannot be parsed reads as empty and is never overwritten.

using HKEY = std::uintptr_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

// Access rights. Reading and writing are honoured; the rest is accepted and means nothing here.
inline constexpr Cardinal KEY_QUERY_VALUE = 0x0001;
inline constexpr Cardinal KEY_SET_VALUE = 0x0002;
inline constexpr Cardinal KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr Cardinal KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr Cardinal KEY_NOTIFY = 0x0010;
inline constexpr Cardinal KEY_CREATE_LINK = 0x0020;
inline constexpr Cardinal KEY_WOW64_64KEY = 0x0100;
inline constexpr Cardinal KEY_WOW64_32KEY = 0x0200;
inline constexpr Cardinal STANDARD_RIGHTS_READ = 0x00020000;
inline constexpr Cardinal STANDARD_RIGHTS_WRITE = 0x00020000;
inline constexpr Cardinal KEY_READ = 0x00020019;
inline constexpr Cardinal KEY_WRITE = 0x00020006;
inline constexpr Cardinal KEY_EXECUTE = 0x00020019;
inline constexpr Cardinal KEY_ALL_ACCESS = 0x000F003F;

// The error codes LastError reports.
inline constexpr int ERROR_SUCCESS = 0;
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int ERROR_ACCESS_DENIED = 5;
inline constexpr int ERROR_INVALID_HANDLE = 6;
inline constexpr int ERROR_INVALID_DATA = 13;
inline constexpr int ERROR_INVALID_PARAMETER = 87;
inline constexpr int ERROR_KEY_DELETED = 1018;

QZ_DECLARE_EXCEPTION(ERegistryException, Exception)

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

struct TRegKeyInfo {
    int NumSubKeys = 0;
    int MaxSubKeyLen = 0;
    int NumValues = 0;
    int MaxValueLen = 0;
    int MaxDataLen = 0;
};

class TRegistry {
public:
    TRegistry();
    explicit TRegistry(Cardinal AAccess);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY Value);
    Cardinal Access() const { return FAccess; }
    void SetAccess(Cardinal Value) { FAccess = Value; }
    // Accepted for compatibility: every write is stored at once.
    bool LazyWrite() const { return FLazyWrite; }
    void SetLazyWrite(bool Value) { FLazyWrite = Value; }

    // The open key's path below the root key, "" when none is open or the root itself is open.
    QString CurrentPath() const { return FCurrentPath; }
    bool HasCurrentKey() const { return FOpen; }
    // The error of the last call that failed (ERROR_SUCCESS after a call that succeeded).
    int LastError() const { return FLastError; }

    // A key beginning with "\" is taken from the root key, any other from the open key (or the
    // root when none is open). Empty segments are ignored; names compare without case.
    bool OpenKey(const QString& Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString& Key);
    void CloseKey();
    bool CreateKey(const QString& Key);
    bool DeleteKey(const QString& Key);
    bool KeyExists(const QString& Key);
    // Copies OldName with its values and sub-keys to NewName (merged into it when it exists), then
    // deletes OldName when Delete is set. Nothing happens when OldName does not exist.
    void MoveKey(const QString& OldName, const QString& NewName, bool Delete);

    bool ValueExists(const QString& Name);
    bool DeleteValue(const QString& Name);
    void RenameValue(const QString& OldName, const QString& NewName);
    QStringList GetValueNames();
    QStringList GetKeyNames();
    bool HasSubKeys();
    bool GetKeyInfo(TRegKeyInfo& Value);
    bool GetDataInfo(const QString& ValueName, TRegDataInfo& Value);
    int GetDataSize(const QString& ValueName);
    TRegDataType GetDataType(const QString& ValueName);

    // Reads raise ERegistryException for a value of the wrong type; ReadString and
    // ReadBinaryData give "" for a missing value, the others raise.
    QString ReadString(const QString& Name);
    // The text with %NAME% replaced from the environment when the value is an expandable string.
    QString ReadExpandString(const QString& Name);
    QStringList ReadMultiString(const QString& Name);
    int ReadInteger(const QString& Name);
    Int64 ReadInt64(const QString& Name);
    bool ReadBool(const QString& Name);
    double ReadFloat(const QString& Name);
    TDateTime ReadDateTime(const QString& Name);
    QByteArray ReadBinaryData(const QString& Name);
    // Any value as stored; False when it does not exist.
    bool ReadRaw(const QString& Name, Cardinal& RegType, QByteArray& Data);

    // Writes raise ERegistryException when the key is not open for writing or cannot be stored.
    void WriteString(const QString& Name, const QString& Value);
    void WriteExpandString(const QString& Name, const QString& Value);
    void WriteMultiString(const QString& Name, const QStringList& Value);
    void WriteInteger(const QString& Name, int Value);
    void WriteInt64(const QString& Name, Int64 Value);
    void WriteBool(const QString& Name, bool Value);
    void WriteFloat(const QString& Name, double Value);
    void WriteDateTime(const QString& Name, TDateTime Value);
    void WriteBinaryData(const QString& Name, const QByteArray& Value);
    void WriteRaw(const QString& Name, Cardinal RegType, const QByteArray& Data);

    // Where a root key's file lies (HKEY_CLASSES_ROOT has none of its own).
    static QString RootFileName(HKEY Root);

private:
    bool ReadValue(const QString& Name, Cardinal& RegType, QByteArray& Data);
    void WriteValue(const QString& Name, Cardinal RegType, const QByteArray& Data);
    bool ResolvePath(const QString& Key, QStringList& Path);
    bool SetResult(int Error);

    HKEY FRootKey = HKEY_CURRENT_USER;
    Cardinal FAccess = KEY_ALL_ACCESS;
    Cardinal FCurrentAccess = 0;
    bool FLazyWrite = true;
    bool FOpen = false;
    QStringList FCurrentSegments;
    QString FCurrentPath;
    int FLastError = ERROR_SUCCESS;
};
