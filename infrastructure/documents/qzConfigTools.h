#pragma once

// Configuration documents: an ordered list of named values with attributes, written as an XML
// document and read back, optionally compressed, typed and protected by a hash.

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TqzAttribute {
    QString Name;
    Variant Value;
};
using TqzAttributes = std::vector<TqzAttribute>;

struct TqzConfigPart {
    bool Active = false; // an inactive entry is a free slot
    QString Param; // the name in its stripped form
    QString SORTL; // the lookup key: the element-safe name, upper case
    Variant Value; // a binary part holds its bytes as an 8-bit string
    bool Binary = false;
    TqzAttributes Attributes;
};
using TqzConfigList = std::vector<TqzConfigPart>;

enum TqzCfgFormatVersion : int {
    qzFV_10,
    qzFV_11,
    qzFV_12,
    qzFV_13,
    qzFV_14,
    qzFV_15,
    qzFV_16,
    qzFV_17,
    qzFV_18,
    qzFV_20,
    qzFV_21,
    qzFV_Unknown
};

class TqzConfigTools {
public:
    TqzConfigTools();
    virtual ~TqzConfigTools();

    TqzConfigList ConfigList;
    QString Message; // the last failure of writing or reading a document
    bool AllowMultiParams = true;
    QString RootNodeName;
    QString DefaultNodeName = QStringLiteral("Field");
    bool AllowNameAttribute = false;
    bool ChangeProtection = false;

    bool ClearConfig();
    static bool InitList(TqzConfigList& CfgList, int ItemCount);
    bool InitList(int ItemCount);

    bool ConfigParamExists(const QString& Param) const;
    bool ConfigParamExists(const QStringList& Param) const;
    int GetEmptyConfigParam() const;
    int GetConfigParamListId(const QString& Param) const;

    Variant GetConfigParam(const QString& Param) const;
    Variant GetConfigParam(const QString& Param, const Variant& Default) const;
    static Variant GetConfigParam(const TqzConfigList& CfgList, const QString& Param, const Variant& Default);
    Variant GetConfigParam(const QStringList& Param, const Variant& Default) const;
    static Variant GetConfigParam(
        const TqzConfigList& CfgList, const QStringList& Param, const Variant& Default);

    int AddConfigParam(const QString& Param, const Variant& Value, bool Binary = false, bool Replace = false);
    int AddConfigParam(
        const QStringList& Param, const Variant& Value, bool Binary = false, bool Replace = false);
    static int AddConfigParam(
        TqzConfigList& CfgList, const QString& Param, const Variant& Value, bool Binary = false);
    bool AddBlobConfigParam(const QString& Param, const QString& FileName);
    bool DeleteConfigParam(const QString& Param);
    bool DeleteConfigParam(const QStringList& Param);

    bool AddAttribute(
        TqzConfigList& CfgList, int ConfigId, const QString& Attribute, const Variant& Value) const;
    bool AddAttribute(int ConfigId, const QString& Attribute, const Variant& Value);
    Variant GetAttribute(
        int ConfigId, const QString& Attribute, const Variant& Default, bool AcceptEmptyAttributeValue) const;
    Variant GetAttribute(const QString& Param, const QString& Attribute, const Variant& Default,
        bool AcceptEmptyAttributeValue) const;

    int GetListSize() const;
    bool GetConfigList(const QString& Path, TqzConfigList& CfgList, bool KeepOrgPath = false) const;
    bool GetConfigList(const QStringList& Path, TqzConfigList& CfgList, bool KeepOrgPath = false) const;
    // Adds the names of the direct children under Path; List becomes sorted without duplicates.
    bool GetNodeElements(const QString& Path, TStringList& List) const;
    bool GetNodeElements(const QStringList& Path, TStringList& List) const;
    std::unique_ptr<TStringList> GetNodeElements(const QStringList& Path) const;

    static QString GetPathString(const QStringList& Param, bool Prepare);
    static TqzCfgFormatVersion GetConfigFormatVersion(const QString& FStr);

    // The document as UTF-8; failures are kept in Message and raised.
    QByteArray BuiltConfigString(const TqzConfigList& CfgList, const QString& ConfigType, bool Compress,
        bool Enhanced, bool NodeNameByAttrib);
    QByteArray BuiltConfigString(
        const QString& ConfigType, bool Compress, bool Enhanced, bool NodeNameByAttrib);
    // Failures are kept in Message and give False; they are raised only with RaiseExceptions.
    bool ParseConfigString(
        TqzConfigList& CfgList, const QByteArray& Config, QString& Root, bool RaiseExceptions);
    bool ParseConfigString(const QByteArray& Config, QString& Root, bool RaiseExceptions);
    bool ParseConfigString(const QByteArray& Config);

    bool SaveConfig(const QString& FileName, const QString& ConfigType, bool Compress, bool Enhanced);
    bool LoadConfig(const QString& FileName);

    // The lookup key of a name, and its stripped form.
    static QString GetKey(const QString& Param);
    static QString StripName(const QString& Param);
    // The element-safe form of a name or a path.
    static QString ElementSafeName(const QString& Param);
    // The change-protection hash of the active parts (32 hexadecimal digits).
    static QByteArray GetChangeProtectionHash(const TqzConfigList& CfgList);

private:
    static QByteArray ProtectionHash(const std::vector<const TqzConfigPart*>& Parts);
    // Takes the first free entry, growing the list when there is none; gives its index.
    static int NewEntry(TqzConfigList& CfgList);
    static void Compact(TqzConfigList& CfgList);
    void SelectParts(const QString& Path, TqzConfigList& CfgList, bool KeepOrgPath) const;
};
