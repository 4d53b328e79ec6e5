#pragma once

#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

// The registry's value types as stored in the file (hex(N) in the text form).
inline constexpr Cardinal REG_NONE = 0;
inline constexpr Cardinal REG_SZ = 1;
inline constexpr Cardinal REG_EXPAND_SZ = 2;
inline constexpr Cardinal REG_BINARY = 3;
inline constexpr Cardinal REG_DWORD = 4;
inline constexpr Cardinal REG_DWORD_BIG_ENDIAN = 5;
inline constexpr Cardinal REG_LINK = 6;
inline constexpr Cardinal REG_MULTI_SZ = 7;
inline constexpr Cardinal REG_RESOURCE_LIST = 8;
inline constexpr Cardinal REG_FULL_RESOURCE_DESCRIPTOR = 9;
inline constexpr Cardinal REG_RESOURCE_REQUIREMENTS_LIST = 10;
inline constexpr Cardinal REG_QWORD = 11;

// Key and value names compare by this folding: each UTF-16 unit upper-cased on its own.
QString RegFoldName(const QString& Name);

// Whether a key or value name can be stored: no control characters, no broken surrogates,
// and (for keys) no backslash.
bool RegValidName(const QString& Name, bool IsKey);

// Text as REG_SZ data: UTF-16 LE with the terminating NUL; and back (one trailing NUL dropped).
QByteArray RegStringData(const QString& Text);
QString RegDataString(const QByteArray& Data);

// One key of a registry file: values in their stored order, sub-keys ordered by folded name.
class TRegFileKey {
public:
    struct Value {
        QString Name;
        Cardinal Type = REG_NONE;
        QByteArray Data;
    };

    explicit TRegFileKey(QString Name = {});

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }

    const std::vector<Value>& Values() const { return FValues; }
    const Value* FindValue(const QString& Name) const;
    // An existing value keeps the case of its name.
    void SetValue(const QString& Name, Cardinal Type, const QByteArray& Data);
    bool DeleteValue(const QString& Name);

    TRegFileKey* SubKey(const QString& Name) const;
    TRegFileKey* AddSubKey(const QString& Name, bool* Created = nullptr);
    bool DeleteSubKey(const QString& Name);
    std::unique_ptr<TRegFileKey> TakeSubKey(const QString& Name);
    QStringList SubKeyNames() const;
    bool HasSubKeys() const { return !FSubKeys.empty(); }
    int SubKeyCount() const { return int(FSubKeys.size()); }

    TRegFileKey* Find(const QStringList& Path);
    const TRegFileKey* Find(const QStringList& Path) const;
    TRegFileKey* Create(const QStringList& Path, bool* Created = nullptr);

    std::unique_ptr<TRegFileKey> Clone(bool Deep) const;
    // Copies Other's values and sub-keys into this key; Other wins where both have a name.
    void MergeFrom(const TRegFileKey& Other);

    void AppendText(QString& Out, const QString& Path) const;

private:
    void Reindex();

    QString FName;
    std::vector<Value> FValues;
    QHash<QString, int> FValueIndex;
    std::map<QString, std::unique_ptr<TRegFileKey>> FSubKeys;
};

// A registry file: the keys of its own root key and, kept as they were, of any other root key an
// imported export brought along.
class TRegFileDocument {
public:
    explicit TRegFileDocument(const QString& RootName);

    TRegFileKey& Root() { return *FRoots.at(FRootName); }
    const TRegFileKey& Root() const { return *FRoots.at(FRootName); }
    std::unique_ptr<TRegFileDocument> Clone() const;

    // Reads the text form (UTF-8, or UTF-16 with a BOM as the registry editor exports it), applying
    // the deletion forms in order. False with a reason when the text is not a registry file.
    bool Parse(const QByteArray& Bytes, QString* Error = nullptr);
    QByteArray Serialize() const;

    // "HKCU" and "HKEY_CURRENT_USER" give "HKEY_CURRENT_USER"; an unknown name gives "".
    static QString CanonicalRootName(const QString& Name);

private:
    QString FRootName;
    std::map<QString, std::unique_ptr<TRegFileKey>> FRoots;
};
