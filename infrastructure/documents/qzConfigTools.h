#pragma once

// Configuration documents: an ordered list of named values with attributes, written as an XML
// document and read back, optionally compressed, typed and protected by a hash.

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

struct TqzAttribute {
    QString Name;
    Variant Value;
};
using TqzAttributes = std::vector<TqzAttribute>;

struct TqzConfigPart {
    // Each member takes its own initializer; a defaulted constructor would clear the whole part
    // first, one part at a time, where lists grow by many free entries.
    TqzConfigPart() noexcept { }

    bool Active = false; // an inactive entry is a free slot
    bool Binary = false;
    QString Param; // the name in its stripped form
    QString SORTL; // the lookup key: the element-safe name, upper case
    Variant Value; // a binary part holds its bytes as an 8-bit string
    TqzAttributes Attributes;
};

// A dynamic array of parts that keeps besides an index of its active parts by key and of its free
// entries, built at the first look-up, so that adding and finding a part are not scans of the whole
// list. A look-up gives what a scan of the list gives, however the list was changed: an entry reached
// by the non-const operator[], at, front, back or emplace_back stays open, and is checked again at
// every look-up for as long as the list keeps its storage, since a reference to it may be written at
// any time, and once more after the storage moves; after a non-const iterator (begin, end, insert,
// erase) look-ups scan the whole list until the storage moves. Iterate a const list (std::as_const) where
// nothing is written. Look-ups bring the index up to date, also through a const list, so one list is not
// looked up by several threads at a time.
class TqzConfigList {
public:
    using value_type = TqzConfigPart;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = TqzConfigPart&;
    using const_reference = const TqzConfigPart&;
    using iterator = std::vector<TqzConfigPart>::iterator;
    using const_iterator = std::vector<TqzConfigPart>::const_iterator;

    TqzConfigList();
    TqzConfigList(const TqzConfigList& Other);
    TqzConfigList(TqzConfigList&& Other) noexcept;
    TqzConfigList& operator=(const TqzConfigList& Other);
    TqzConfigList& operator=(TqzConfigList&& Other) noexcept;
    ~TqzConfigList();

    size_type size() const { return FParts.size(); }
    bool empty() const { return FParts.empty(); }
    size_type capacity() const { return FParts.capacity(); }
    void reserve(size_type Count) { FParts.reserve(Count); }

    const_reference operator[](size_type Index) const { return FParts[Index]; }
    reference operator[](size_type Index)
    {
        Opened(Index);
        return FParts[Index];
    }
    const_reference at(size_type Index) const { return FParts.at(Index); }
    reference at(size_type Index)
    {
        reference part = FParts.at(Index);
        Opened(Index);
        return part;
    }
    const_reference front() const { return FParts.front(); }
    reference front() { return (*this)[0]; }
    const_reference back() const { return FParts.back(); }
    reference back() { return (*this)[FParts.size() - 1]; }

    const_iterator begin() const { return FParts.begin(); }
    const_iterator end() const { return FParts.end(); }
    const_iterator cbegin() const { return FParts.cbegin(); }
    const_iterator cend() const { return FParts.cend(); }
    iterator begin()
    {
        OpenedAll();
        return FParts.begin();
    }
    iterator end()
    {
        OpenedAll();
        return FParts.end();
    }

    void push_back(const TqzConfigPart& Part) { Append(Part); }
    void push_back(TqzConfigPart&& Part) { Append(std::move(Part)); }
    template <typename... Args> reference emplace_back(Args&&... Arguments)
    {
        Append(std::forward<Args>(Arguments)...);
        Opened(FParts.size() - 1);
        return FParts.back();
    }
    void pop_back();
    void resize(size_type Count);
    void clear();
    iterator insert(const_iterator Position, const TqzConfigPart& Part);
    iterator erase(const_iterator Position);
    iterator erase(const_iterator First, const_iterator Last);

    // The index of the first active part whose SORTL is Key, or -1.
    int FindActive(QStringView Key) const;
    // The index of the first inactive entry, or -1.
    int FindInactive() const;

private:
    friend class TqzConfigTools;
    class TIndex;

    template <typename... Args> void Append(Args&&... Arguments)
    {
        FParts.emplace_back(std::forward<Args>(Arguments)...);
        Changed(FParts.size() - 1);
    }
    // An entry changed by the list's owner, which keeps no reference to it past the next look-up.
    reference Edit(size_type Index)
    {
        Changed(Index);
        return FParts[Index];
    }
    void Changed(size_type Index);
    void ChangedAll();
    void Opened(size_type Index);
    void OpenedAll();
    TIndex& Index() const;

    std::vector<TqzConfigPart> FParts;
    // Made at the first look-up or the first entry handed out; null before.
    mutable std::unique_ptr<TIndex> FIndex;
};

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

    // Reading a document fails when the names of its parts, each with the path of the groups around
    // it, together pass this many characters.
    static constexpr qsizetype MaxPathCharacters = 16 * 1024 * 1024;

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
