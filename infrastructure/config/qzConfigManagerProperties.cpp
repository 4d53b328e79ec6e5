// Property lists and node documents of the configuration manager.

#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "foundation/qzConversion.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "foundation/qzTypes.h"
#include "infrastructure/documents/qzConfigTools.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// Text that is not a whole number gives 0, so a name such as "Color" counts as 0 wherever SORTLN
// is used for sorting.
Cardinal NumberOf(const QString& Text)
{
    return Cardinal(TqzConversion::StrToInt(Text, 0));
}

// A part as the document builder's AddConfigParam makes it.
TqzConfigPart NewPart(const QString& Name, const Variant& Value)
{
    // Param takes the name as StripName leaves it and SORTL takes GetKey's form of it. GetNodeXML
    // drops any part whose SORTL comes out empty.
    TqzConfigPart part;
    part.Active = true;
    part.Param = TqzConfigTools::StripName(Name);
    part.SORTL = TqzConfigTools::GetKey(Name);
    part.Value = Value;
    return part;
}

// One entry of a listing of a node's values, from its row's columns.
void FillListedProperty(TProperty& Entry, const QString& Name, const QString& Path, const QString& Id,
    const QString& DataType, Variant Value, const QString& User, TDateTime Changed, const QString& Dimension)
{
    // Every field is overwritten, and SubName and Values are cleared. An entry found again through
    // ReadNodeProperties' index is therefore replaced, not merged. SORTL keeps the upper-case name
    // that GetPropertyIdByName compares against. DataType is trimmed and cut to 8 characters, the
    // length of a stored type word.
    Entry.Name = Name;
    Entry.SubName.clear();
    Entry.SORTL = UpperCaseW(Name);
    Entry.SORTLN = NumberOf(Name);
    Entry.Id = Id;
    Entry.DataType = Trim(DataType).left(8);
    Entry.Values.clear();
    Entry.Path = Path;
    Entry.User = Trim(User);
    Entry.Changed = Changed;
    Entry.Dimension = Trim(Dimension);
    Entry.Value = std::move(Value);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Reading and saving property lists

bool TqzConfigManager::ListNodeValues(const TIdType& NodeId, const QString& Key, TProperties& Properties)
{
    return Guarded(false, [&] {
        SetMessage(QString());
        Properties.clear();
        const QString path = Convert2VisKey(Key);
        // Only the V2 lookup returns DIMENSION, CHANGEUSER and CHANGEDATE as columns 4, 5 and 6.
        // On V1 the user and dimension stay empty and the change date is 0.
        const bool v2 = FTableStructureType == TST_V2;
        std::lock_guard db(DatabaseLock);
        // A lookup prepared once per session: no dataset is opened for each node.
        QSqlQuery& q = Query(v2 ? stValuesV2 : stValuesV1, { NodeId, qzcfg::NodeType });
        // This is declared after the lock, so it is destroyed first: the lookup is finished while
        // DatabaseLock is still held.
        qzcfg::TFinish finish { q };
        // Columns in order are ID, DATATYPE, KEYNAME and KEYVALUE. The stored text is converted by
        // the row's own type word. No prefix filter applies here.
        while (q.next()) {
            const QString type = qzcfg::FieldText(q.value(1));
            FillListedProperty(Properties.emplace_back(), Trim(qzcfg::FieldText(q.value(2))), path,
                qzcfg::FieldText(q.value(0)), type, TqzTypes::StrToVarExt(qzcfg::FieldText(q.value(3)), type),
                v2 ? qzcfg::FieldText(q.value(5)) : QString(), v2 ? ColumnToDateTime(q.value(6)) : 0,
                v2 ? qzcfg::FieldText(q.value(4)) : QString());
        }
        return true;
    });
}

bool TqzConfigManager::GetNodeProperties(const QString& Key, TProperties& Properties, bool WithValues,
    bool Raw, bool CanCreate, const QString& PropertyPrefix, const QByteArray& /*ValueSeparator*/,
    bool ExtendList, bool WithBinaries, bool AllowDuplicates)
{
    // ValueSeparator is not passed on. No shared index is given, so with ExtendList and no
    // duplicates, ReadNodeProperties builds one from the list the caller passes in.
    return ReadNodeProperties(Key, Properties, WithValues, Raw, CanCreate, PropertyPrefix, ExtendList,
        WithBinaries, AllowDuplicates, nullptr);
}

bool TqzConfigManager::ReadNodeProperties(const QString& Key, TProperties& Properties, bool WithValues,
    bool Raw, bool CanCreate, const QString& PropertyPrefix, bool ExtendList, bool WithBinaries,
    bool AllowDuplicates, QHash<QString, qsizetype>* Index)
{
    return Guarded(false, [&] {
        SetMessage(QString());
        // Without ExtendList both the list and the caller's index are emptied, so positions kept
        // in Index stay in step with Properties.
        if (!ExtendList) {
            Properties.clear();
            if (Index)
                Index->clear();
        }
        const QString path = Convert2VisKey(Key);
        // An empty id means no node was found or made. That counts as success, with an empty list,
        // only when creation was not asked for.
        const TIdType nodeId = GetParentTreeId(Key, CanCreate, false);
        if (nodeId.isEmpty())
            return !CanCreate;

        const bool v2 = FTableStructureType == TST_V2;
        // KEYVALUE is selected only with WithValues, and valueField is looked up only in that
        // case, so it is never dereferenced without it.
        QString sql = QStringLiteral("SELECT ID,DATATYPE,KEYNAME");
        if (WithValues)
            sql += QStringLiteral(",KEYVALUE");
        if (v2)
            sql += QStringLiteral(",DIMENSION,CHANGEUSER,CHANGEDATE");
        sql += QStringLiteral(" FROM ") + FCfgTabName;
        // Binary rows are filtered out only when values are read and WithBinaries is false. A
        // listing without values includes every row that is not a node.
        const bool noBinaries = WithValues && !WithBinaries;
        // The prefix is escaped so that its "_" and "%" match themselves. LIKE ignores ASCII case on
        // SQLite only, so the rows are checked again below with case on every database.
        sql += noBinaries ? QStringLiteral(" WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE) AND "
                                           "NOT(DATATYPE = :BINDATATYPE) AND KEYNAME LIKE :NAMEPREFIX ESCAPE "
                                           "'\\' ORDER BY KEYNAME")
                          : QStringLiteral(" WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE) AND "
                                           "KEYNAME LIKE :NAMEPREFIX ESCAPE '\\' ORDER BY KEYNAME");

        // An index is used only when extending without duplicates; otherwise each row appends a
        // new entry. The index is built backwards so the first of several equal names wins. With
        // "A" at positions 0 and 2, position 2 is inserted first and then replaced by 0.
        QHash<QString, qsizetype> ownIndex;
        QHash<QString, qsizetype>* index = nullptr;
        if (ExtendList && !AllowDuplicates) {
            index = Index;
            if (!index) {
                index = &ownIndex;
                for (qsizetype i = qsizetype(Properties.size()) - 1; i >= 0; --i)
                    ownIndex.insert(Properties[size_t(i)].Name, i);
            }
        }

        std::lock_guard db(DatabaseLock);
        if (noBinaries)
            Select(sql,
                { { QStringLiteral("PARENTID"), nodeId }, { QStringLiteral("DATATYPE"), qzcfg::NodeType },
                    { QStringLiteral("BINDATATYPE"), QStringLiteral("BINARY") },
                    { QStringLiteral("NAMEPREFIX"), qzcfg::LikePrefix(PropertyPrefix) } });
        else
            Select(sql,
                { { QStringLiteral("PARENTID"), nodeId }, { QStringLiteral("DATATYPE"), qzcfg::NodeType },
                    { QStringLiteral("NAMEPREFIX"), qzcfg::LikePrefix(PropertyPrefix) } });
        TqzADODataSet& dataSet = DataSet();
        // Clamping at 0 keeps a negative record count from becoming a huge size_t.
        Properties.reserve(Properties.size() + size_t(std::max(dataSet.RecordCount(), 0)));
        TField& idField = dataSet.FieldByName(QStringLiteral("ID"));
        TField& typeField = dataSet.FieldByName(QStringLiteral("DATATYPE"));
        TField& nameField = dataSet.FieldByName(QStringLiteral("KEYNAME"));
        TField* valueField = WithValues ? &dataSet.FieldByName(QStringLiteral("KEYVALUE")) : nullptr;
        TField* dimensionField = v2 ? &dataSet.FieldByName(QStringLiteral("DIMENSION")) : nullptr;
        TField* userField = v2 ? &dataSet.FieldByName(QStringLiteral("CHANGEUSER")) : nullptr;
        TField* dateField = v2 ? &dataSet.FieldByName(QStringLiteral("CHANGEDATE")) : nullptr;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            const QString keyName = nameField.AsString();
            // The check is case-sensitive against the untrimmed name. With prefix "Col", a row
            // "color" that SQLite's LIKE lets through is skipped here.
            if (!keyName.startsWith(PropertyPrefix, Qt::CaseSensitive))
                continue;
            const QString name = Trim(keyName);
            TProperty* entry = nullptr;
            // Lookup uses the trimmed name. A hit is refilled in place, so a later row's value
            // replaces the earlier one at the earlier position.
            if (index) {
                const auto found = index->constFind(name);
                if (found != index->constEnd())
                    entry = &Properties[size_t(found.value())];
            }
            if (!entry) {
                // Appending may move the vector's elements. The index holds positions, not
                // pointers, so it stays valid, and entry is taken only after the append.
                Properties.emplace_back();
                entry = &Properties.back();
                if (index)
                    index->insert(name, qsizetype(Properties.size()) - 1);
            }
            Variant value;
            // Raw keeps the stored text unconverted. Without WithValues the entry's Value is an
            // empty Variant.
            if (WithValues)
                value = Raw ? Variant(valueField->AsString())
                            : TqzTypes::StrToVarExt(valueField->AsString(), typeField.AsString());
            FillListedProperty(*entry, name, path, idField.AsString(), typeField.AsString(), std::move(value),
                v2 ? userField->AsString() : QString(), v2 ? dateField->AsDateTime() : 0,
                v2 ? dimensionField->AsString() : QString());
        }
        // The dataset is closed before the guard releases DatabaseLock.
        dataSet.Close();
        return true;
    });
}

bool TqzConfigManager::GetRecursiveNodeProperties(
    const QString& Key, TProperties& Properties, bool WithValues, bool AddRelativePaths)
{
    TConfigNodes nodes;
    // The result of this listing is not checked, and this method returns true whatever the
    // individual reads give.
    GetRecursiveChildNodes(Key, nodes, true, true, true);
    // One index over the whole walk: a later node's value replaces the entry of the same name.
    QHash<QString, qsizetype> index;
    // As in ReadNodeProperties, building backwards maps each name to its first position in the
    // caller's list. Every node read through this one index then overwrites that entry.
    for (qsizetype i = qsizetype(Properties.size()) - 1; i >= 0; --i)
        index.insert(Properties[size_t(i)].Name, i);
    for (const TConfigNode& node : nodes)
        ReadNodeProperties(
            node.Key, Properties, WithValues, false, true, QString(), true, true, false, &index);
    if (AddRelativePaths) {
        // Each Path loses as many leading characters as the visible form of Key has; entries
        // already in the list before the call are cut too. Key "/a/b" cuts 4 characters, turning
        // "/a/b/c" into "/c".
        const qsizetype cut = Convert2VisKey(Key).size();
        for (TProperty& p : Properties)
            p.Path = p.Path.mid(cut);
    }
    return true;
}

bool TqzConfigManager::GetNodeSubProperties(
    const QString& Key, TProperties& Properties, const QString& PropertyPrefix, bool WithValues, bool NumSort)
{
    try {
        TProperties read;
        // Binaries are included. A missing node is not created, and GetNodeProperties then returns
        // true with an empty list.
        if (!GetNodeProperties(
                Key, read, WithValues, false, false, PropertyPrefix, QByteArray(), false, true, false))
            return false;
        TProperties result;
        const qsizetype prefixLength = PropertyPrefix.size();
        for (const TProperty& p : read) {
            // A name that is just the prefix has nothing after it, so it gives no sub name.
            if (p.Name.size() <= prefixLength)
                continue;
            const QChar separator = p.Name.at(prefixLength);
            const QString rest = Trim(p.Name.mid(prefixLength));
            const bool separated = separator == u' ' || separator == u'_';
            // A rest that trims to nothing is no number.
            const bool taken = PropertyPrefix.isEmpty() || (!rest.isEmpty() && separated)
                || (!rest.isEmpty() && TqzStrings::IsNumeric(rest, false, false));
            if (!taken)
                continue;
            TProperty entry = p;
            entry.SubName = separated ? Trim(p.Name.mid(prefixLength + 1)) : rest;
            entry.SORTL = UpperCaseW(p.Name);
            entry.SORTLN = NumberOf(entry.SubName);
            result.push_back(std::move(entry));
        }
        // The sort runs only when at least one sub name is a number. It is stable, so entries with
        // equal SORTLN, including every non-numeric one at 0, keep the KEYNAME order of the query.
        if (NumSort && result.size() >= 2
            && std::any_of(result.begin(), result.end(), [](const TProperty& p) { return p.SORTLN != 0; }))
            std::stable_sort(result.begin(), result.end(),
                [](const TProperty& A, const TProperty& B) { return A.SORTLN < B.SORTLN; });
        Properties = std::move(result);
        return true;
    } catch (...) {
        // Any failure becomes the message and is handed to RaiseException. False is returned if
        // that call comes back.
        SetMessage(CurrentExceptionMessage());
        RaiseException(Message());
        return false;
    }
}

bool TqzConfigManager::SaveNodeProperties(const QString& Key, TProperties& Properties, bool ForceDataType,
    bool UsePropertyPath, const TProgressCallBackProc& CallBack)
{
    try {
        SetMessage(QString());
        const bool noKey = Trim(Key).isEmpty();
        const QString key = Convert2VisKey(Key);
        for (const TProperty& p : Properties) {
            // With UsePropertyPath the target is the key followed by the property's Path, or the
            // Path alone when Key is blank. Key "" with Path "/a/b" writes into "/a/b".
            QString target = key;
            if (UsePropertyPath)
                target = noKey ? p.Path : key + p.Path;
            if (CallBack)
                CallBack(target + u'/' + p.Name);
            // ForceDataType writes the entry's DataType along with the value. The loop stops at
            // the first failure, and values written before it are not undone here.
            const bool written = ForceDataType ? SetConfigValue(target, p.Name, p.Value, p.DataType)
                                               : SetConfigValue(target, p.Name, p.Value);
            // A value that could not be written fails the save instead of passing unnoticed.
            if (!written)
                throw Exception(Message());
        }
        return true;
    } catch (...) {
        SetMessage(CurrentExceptionMessage());
        RaiseException(Message());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Property lists in memory

int TqzConfigManager::GetPropertyIdByName(const QString& Name, const TProperties& Properties)
{
    // This is a linear search for the first match on SORTL. An entry whose SORTL was never set to
    // the upper-case name is never found. The result is -1 when no entry matches.
    const QString upper = UpperCaseW(Name);
    for (size_t i = 0; i < Properties.size(); ++i)
        if (Properties[i].SORTL == upper)
            return int(i);
    return -1;
}

Variant TqzConfigManager::GetPropertyValueByName(
    const QString& Name, const Variant& Default, TProperties& Properties, bool Extend)
{
    const int id = GetPropertyIdByName(Name, Properties);
    if (id >= 0)
        return Properties[size_t(id)].Value;
    // Extend appends the missing name with Default as its value and type, a new id and the current
    // user and time. Default is still what is returned.
    if (Extend) {
        TProperty entry;
        entry.Id = TqzTools::CreateId();
        entry.Name = Name;
        entry.SORTL = UpperCaseW(Name);
        entry.SORTLN = NumberOf(entry.SORTL);
        entry.Value = Default;
        entry.DataType = qzcfg::TypeWordOf(Default);
        entry.User = Username();
        entry.Changed = Now();
        Properties.push_back(std::move(entry));
    }
    return Default;
}

Variant TqzConfigManager::GetPropertyValueByName(const QString& Name, const Variant& Default,
    const TProperties& Properties, const TProperties& DefaultProperties)
{
    int id = GetPropertyIdByName(Name, Properties);
    if (id >= 0)
        return Properties[size_t(id)].Value;
    // The own list is searched first, then the default list, then Default is used.
    id = GetPropertyIdByName(Name, DefaultProperties);
    return id >= 0 ? DefaultProperties[size_t(id)].Value : Default;
}

bool TqzConfigManager::SetPropertyValueByName(
    const QString& Name, const QString& SubName, const Variant& Value, TProperties& Properties)
{
    const int id = GetPropertyIdByName(Name, Properties);
    TProperty* entry;
    // An existing entry keeps its Id, Path and SORTLN but takes Name in the casing given here. A
    // new entry has no Id or Path. The result tells whether an entry already existed.
    if (id >= 0) {
        entry = &Properties[size_t(id)];
    } else {
        Properties.emplace_back();
        entry = &Properties.back();
    }
    entry->Name = Name;
    entry->SubName = SubName;
    entry->SORTL = UpperCaseW(Name);
    entry->Value = Value;
    entry->DataType = qzcfg::TypeWordOf(Value);
    entry->User = Username();
    entry->Changed = Now();
    return id >= 0;
}

bool TqzConfigManager::SetPropertyValueByName(
    const QString& Name, const Variant& Value, TProperties& Properties)
{
    return SetPropertyValueByName(Name, QString(), Value, Properties);
}

bool TqzConfigManager::DeletePropertyValueByName(const QString& Name, TProperties& Properties)
{
    const int id = GetPropertyIdByName(Name, Properties);
    if (id < 0)
        return false;
    // The entries after the removed one shift down one place, so positions taken earlier no longer
    // match them.
    Properties.erase(Properties.begin() + id);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Node documents

QByteArray TqzConfigManager::GetNodeXML(const QString& Key)
{
    TProperties properties;
    // The node is read with values and binaries and is never created. A failed read gives an empty
    // document.
    if (!GetNodeProperties(Key, properties, true, false, false, QString(), QByteArray(), false, true, false))
        return QByteArray();
    try {
        // One part per name, as a builder without multiple parameters keeps them: a later value of
        // the same name replaces the earlier one in its place.
        TqzConfigList parts;
        parts.reserve(properties.size());
        QHash<QString, size_t> byKey;
        for (const TProperty& p : properties) {
            TqzConfigPart part = NewPart(p.Name, p.Value);
            if (part.SORTL.isEmpty())
                continue;
            const auto found = byKey.constFind(part.SORTL);
            if (found != byKey.constEnd()) {
                // A repeated key overwrites the part already stored, keeping its first position.
                parts[found.value()] = std::move(part);
            } else {
                byKey.insert(part.SORTL, parts.size());
                parts.push_back(std::move(part));
            }
        }
        TqzConfigTools builder;
        builder.AllowMultiParams = false;
        // The builder does not allow multiple parameters, matching the merge above; the root is
        // "qzConfig".
        return builder.BuiltConfigString(parts, QStringLiteral("qzConfig"), false, true, false);
    } catch (...) {
        SetMessage(CurrentExceptionMessage());
        RaiseException(Message());
        return QByteArray();
    }
}

QByteArray TqzConfigManager::GetNodesXML(
    const QString& Key, bool Recursive, bool RelativeNames, bool JustNames)
{
    TConfigNodes nodes;
    // The recursive listing passes different flags than GetRecursiveNodeProperties. A failed
    // listing gives an empty document.
    const bool listed = Recursive ? GetRecursiveChildNodes(Key, nodes, true, true, false)
                                  : GetChildNodes(Key, nodes, false);
    if (!listed)
        return QByteArray();
    try {
        TqzConfigList parts;
        parts.reserve(nodes.size());
        for (const TConfigNode& node : nodes)
            parts.push_back(NewPart(QStringLiteral("Node"),
                Variant(RelativeNames ? (JustNames ? node.Name : node.RelKey) : node.Key)));
        TqzConfigTools builder;
        builder.AllowMultiParams = true;
        return builder.BuiltConfigString(parts, QStringLiteral("qzNodes"), false, true, false);
    } catch (...) {
        SetMessage(CurrentExceptionMessage());
        RaiseException(Message());
        return QByteArray();
    }
}

bool TqzConfigManager::SaveNodeXML(const QString& Key, const QByteArray& XML)
{
    TqzConfigTools reader;
    // The reader's message is taken on a parse failure. Nothing is written when parsing fails.
    if (!reader.ParseConfigString(XML)) {
        SetMessage(reader.Message);
        return false;
    }
    // Each active part is written under Key with its Param as the name. The loop stops at the
    // first failed write, and parts written before it stay written.
    for (const TqzConfigPart& part : reader.ConfigList) {
        if (!part.Active)
            continue;
        // A value that could not be written fails the save instead of passing unnoticed.
        if (!SetConfigValue(Key, part.Param, part.Value))
            return false;
    }
    return true;
}
