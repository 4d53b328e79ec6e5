// Path walk, values, listings and key forms of the configuration manager.

#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "foundation/qzTypes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

using qzcfg::NodeType;

namespace {

// The calling thread's nesting of path walks.
thread_local int WalkDepth = 0;

// The top-level form matches rows written with an empty parent id and rows with NULL.
QString ParentClause(const TIdType& ParentId)
{
    // The parent id is bound in both forms, so only the top level's statement shape differs; a
    // non-empty parent id must match exactly.
    return ParentId.isEmpty()
        ? QStringLiteral(" WHERE KEYNAME = :KEYNAME AND (PARENTID = :PARENTID OR PARENTID IS NULL)")
        : QStringLiteral(" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID");
}

// Value statements never match node rows, so a value named like a child node is a row of its own.
const QString ValueRowsOnly = QStringLiteral(" AND (DATATYPE IS NULL OR DATATYPE <> :NODETYPE)");

// The value of the dataset's current row, read back by its type word.
Variant StoredValue(TqzADODataSet& DataSet)
{
    // Both fields are converted together, so the type word decides how the stored text is parsed.
    return TqzTypes::StrToVarExt(qzcfg::Own(DataSet.FieldByName(QStringLiteral("KEYVALUE")).AsString()),
        qzcfg::Own(DataSet.FieldByName(QStringLiteral("DATATYPE")).AsString()));
}

// A type word as the caller names it: trimmed, upper case, at most 8 characters, "BOOL" spelled out.
QString NormalizedTypeWord(const TDataTypeStr& DataType)
{
    // " bool " gives "BOOLEAN", and "datetime_x" gives "DATETIME", because truncation comes before
    // the BOOL check.
    QString word = UpperCaseW(Trim(DataType)).left(8);
    if (word == u"BOOL")
        word = QStringLiteral("BOOLEAN");
    return word;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Path walk

TIdType TqzConfigManager::GetParentTreeId(const QString& Key, bool Create, bool ForceLoad)
{
    // Normalises the key first, so "/a/b" and "a/b/" both walk "a/b/".
    return WalkWithRetry(PrepareKey(Key), Create, ForceLoad);
}

TIdType TqzConfigManager::WalkWithRetry(const QString& Key, bool Create, bool ForceLoad)
{
    // A walk inside a walk (the well-known nodes read by the change state) tries once: the outer
    // walk retries, so that the attempts do not multiply.
    const bool nested = WalkDepth > 0;
    // The guard's destructor decrements the depth on every exit, including a thrown exception, so
    // the depth never drifts.
    ++WalkDepth;
    struct TLeave {
        ~TLeave() { --WalkDepth; }
    } leave;
    // attempts counts every try and stops at 10. counted counts only the failures that left the
    // connection broken, and stops at FMaxDbRetry. With FMaxDbRetry 3, three broken-connection
    // failures end the walk, as do ten failures of any kind. reachedTable persists across tries,
    // so a retry of a walk that already reached the table skips the per-prefix cache.
    int attempts = 0;
    int counted = 0;
    bool reachedTable = false;
    for (;;) {
        ++attempts;
        try {
            return WalkOnce(Key, Create, ForceLoad, reachedTable);
        } catch (...) {
            const QString text = CurrentExceptionMessage();
            SetMessage(text);
            if (nested)
                throw Exception(text);
            // A failure after which the connection is usable again is not counted, and keeps its text.
            if (CheckADOConnection())
                SetMessage(text);
            else
                ++counted;
            if (counted >= FMaxDbRetry || attempts >= 10)
                throw Exception(Message());
        }
    }
}

TIdType TqzConfigManager::WalkOnce(const QString& Key, bool Create, bool ForceLoad, bool& ReachedTable)
{
    TIdType hit;
    // Unless ForceLoad is set, a cached id for the whole key answers without locking or querying.
    if (!ForceLoad && GetCacheKeyId(Key, hit, true))
        return hit;

    TIdType current;
    {
        // FindNode and CreateNode take DatabaseLock again while it is held here, so the lock must
        // allow re-entry from the same thread.
        std::lock_guard db(DatabaseLock);
        // "a/b/" splits into "a", "b" and a trailing empty part, which is dropped. An empty key
        // has no parts and gives the empty id, which is then cached.
        QStringList parts = Key.split(u'/');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        QString soFar;
        bool cachedSoFar = !ReachedTable;
        for (const QString& part : parts) {
            soFar += part + u'/';
            // Leading prefixes answered by the cache are skipped. From the first miss on, every
            // remaining level is looked up in the table, even where a deeper prefix is cached.
            if (cachedSoFar) {
                if (GetCacheKeyId(soFar, hit, false)) {
                    current = hit;
                    continue;
                }
                cachedSoFar = false;
            }
            ReachedTable = true;
            // An empty part, as in "a//b", is named Unnamed. Parts are decoded, so "%2F" in a part
            // becomes a slash in the stored name.
            const QString name = DecodeKeyPart(part.isEmpty() ? QStringLiteral("Unnamed") : part);
            const TIdType found = FindNode(current, name);
            // A missing level without Create ends the walk with the empty id, which is not cached.
            // With Create, the level is made with a fresh id.
            if (!found.isEmpty())
                current = found;
            else if (Create)
                current = CreateNode(current, name, TqzTools::CreateId());
            else
                return TIdType();
        }
    }
    // Only a completed walk is cached, under the key as given.
    SetCacheKeyId(Key, current);
    return current;
}

TIdType TqzConfigManager::FindNode(const TIdType& ParentId, const QString& Name)
{
    std::lock_guard db(DatabaseLock);
    // Top-level and lower nodes use separate prepared statements; both are given the name, the
    // parent id and the node type word.
    QSqlQuery& q = Query(ParentId.isEmpty() ? stNodeTop : stNodeBelow, { Name, ParentId, NodeType });
    qzcfg::TFinish finish { q };
    // Returns the first matching node's id, or an empty id when there is none.
    return q.next() ? qzcfg::FieldText(q.value(0)) : TIdType();
}

// Creating a node is serialised with every other manager on the table, and checks again inside that
// section: two managers creating one path at once would otherwise both append it, and the values
// written below the two copies would be split between them. Each node is committed at once.
TIdType TqzConfigManager::CreateNode(const TIdType& ParentId, const QString& Name, const TIdType& Id)
{
    std::lock_guard db(DatabaseLock);
    TADOConnection& connection = Connection();
    const QString driver = connection.DriverName();
    QSqlDatabase database = connection.Database();
    // Statements without binds are executed directly; statements with binds are prepared and bound
    // by position. Any failure is raised through the connection with the query's error.
    auto run = [&](const QString& Sql, const QVariantList& Binds) {
        QSqlQuery q(database);
        q.setForwardOnly(true);
        // Transaction statements cannot be prepared on every server.
        bool ok = Binds.isEmpty() ? q.exec(Sql) : q.prepare(Sql);
        for (int i = 0; ok && i < Binds.size(); ++i)
            q.bindValue(i, Binds[i]);
        if (ok && !Binds.isEmpty())
            ok = q.exec();
        if (!ok)
            connection.RaiseError(QStringLiteral("Statement failed"), q.lastError());
    };
    bool open = false;
    // SQLite takes the write lock at BEGIN, so the recheck below runs with no other writer in
    // between.
    if (driver == u"QSQLITE") {
        // A write transaction from the start: the check below then sees every node committed before.
        run(QStringLiteral("BEGIN IMMEDIATE"), {});
        open = true;
    } else if (driver == u"QPSQL") {
        run(QStringLiteral("BEGIN"), {});
        open = true;
        // The advisory lock is keyed on the table name and the parent/name pair: an empty parent
        // with the name "tevra" gives "/tevra". COMMIT or ROLLBACK releases it. Other drivers run
        // without a transaction and rely only on the recheck inside DatabaseLock.
        run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?), hashtext(?))"),
            { FCfgTabName, (ParentId.isNull() ? QStringLiteral("") : ParentId) + u'/' + Name });
    }
    try {
        // The check is repeated inside the lock: an existing node's id is returned, and the passed
        // Id then goes unused.
        TIdType result = FindNode(ParentId, Name);
        if (result.isEmpty()) {
            result = Id;
            AppendRow(Id, ParentId, Name, NodeType, QString());
        }
        if (open) {
            open = false;
            run(QStringLiteral("COMMIT"), {});
        }
        return result;
    } catch (...) {
        // On failure the transaction is rolled back, the rollback's own result is ignored, and the
        // original exception is passed on.
        if (open) {
            QSqlQuery q(database);
            q.exec(QStringLiteral("ROLLBACK"));
        }
        throw;
    }
}

// Walks level by level through the dataset, without the path cache and without retries. With
// Create, the last level gets DefKeyId: a new node is created with it, and an existing node with
// another id has its ID rewritten to it. If that rewrite fails, the edit is cancelled and the old
// id is returned.
TIdType TqzConfigManager::GetParentTreeId(const QString& Key, const TIdType& DefKeyId, bool Create)
{
    try {
        QStringList parts = PrepareKey(Key).split(u'/');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        TIdType current;
        for (int i = 0; i < parts.size(); ++i) {
            // The lock is held for one level at a time and released between levels.
            std::lock_guard db(DatabaseLock);
            const bool last = i == parts.size() - 1;
            const QString name = DecodeKeyPart(parts[i]);
            Select(QStringLiteral("SELECT * FROM ") + FCfgTabName + ParentClause(current)
                    + QStringLiteral(" AND DATATYPE = :DATATYPE"),
                { { QStringLiteral("KEYNAME"), name }, { QStringLiteral("PARENTID"), current },
                    { QStringLiteral("DATATYPE"), NodeType } });
            TqzADODataSet& dataSet = DataSet();
            if (!dataSet.IsEmpty()) {
                current = qzcfg::Own(dataSet.FieldByName(QStringLiteral("ID")).AsString());
                if (Create && last && !DefKeyId.isEmpty() && DefKeyId != current) {
                    try {
                        dataSet.Edit();
                        dataSet.FieldByName(QStringLiteral("ID")).SetAsString(qzcfg::Own(DefKeyId));
                        ExtendRecord(dataSet);
                        dataSet.Post();
                        current = DefKeyId;
                    } catch (...) {
                        try {
                            dataSet.Cancel();
                        } catch (...) {
                        }
                    }
                }
                dataSet.Close();
            } else if (Create) {
                dataSet.Close();
                current = CreateNode(
                    current, name, last && !DefKeyId.isEmpty() ? DefKeyId : TqzTools::CreateId());
            } else {
                dataSet.Close();
                return TIdType();
            }
        }
        return current;
    } catch (...) {
        const QString text = CurrentExceptionMessage();
        SetMessage(text);
        if (CheckADOConnection())
            SetMessage(text);
        throw Exception(Message());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Values

TIdType TqzConfigManager::ValueNodeId(const QString& Key, bool Create)
{
    // A key with no slash is taken as a node id itself, so callers may pass an id where a path is
    // expected.
    return Key.contains(u'/') ? GetParentTreeId(Key, Create) : Key;
}

void TqzConfigManager::SelectValue(const QString& Columns, const TIdType& NodeId, const QString& Name)
{
    // Selects the given columns of the value row named Name below NodeId; node rows are never
    // matched.
    Select(QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM ") + FCfgTabName
            + QStringLiteral(" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID") + ValueRowsOnly,
        { { QStringLiteral("KEYNAME"), Name }, { QStringLiteral("PARENTID"), NodeId },
            { QStringLiteral("NODETYPE"), NodeType } });
}

Variant TqzConfigManager::GetConfigValue(
    const QString& Key, const QString& VarName, const Variant& Default, bool Create)
{
    return Guarded(Variant(), [&] {
        Variant result;
        const QString name = Trim(VarName);
        // With Create, the node path is created as needed; without it, a missing path returns
        // Default.
        const TIdType nodeId = ValueNodeId(Key, Create);
        if (nodeId.isEmpty()) {
            result = Default;
        } else {
            std::lock_guard db(DatabaseLock);
            bool found = false;
            {
                // The prepared statement answers the common read. The dataset is opened only when
                // the value is missing and Create is set.
                QSqlQuery& q = Query(stValue, { name, nodeId, NodeType });
                qzcfg::TFinish finish { q };
                if (q.next()) {
                    found = true;
                    result
                        = TqzTypes::StrToVarExt(qzcfg::FieldText(q.value(0)), qzcfg::FieldText(q.value(1)));
                }
            }
            if (!found) {
                result = Default;
                // With Create, the row is selected again and, if still absent, appended with
                // Default's type word and text. If the row exists by then, its stored value is
                // returned instead of Default. For example, ("/x/y", "Port", 80, true) on an empty
                // table creates x and y and stores Port as 80.
                if (Create) {
                    SelectValue(QStringLiteral("*"), nodeId, name);
                    TqzADODataSet& dataSet = DataSet();
                    if (dataSet.IsEmpty())
                        AppendRow(TqzTools::CreateId(), nodeId, name, qzcfg::TypeWordOf(Default),
                            TqzTypes::VarToStrExt(Default));
                    else
                        result = StoredValue(dataSet);
                    dataSet.Close();
                }
            }
        }
        SetMessage(QString());
        return result;
    });
}

Variant TqzConfigManager::GetConfigValueById(const TIdType& Id, const Variant& Default, bool Raw)
{
    return Guarded(Variant(), [&] {
        Variant result;
        std::lock_guard db(DatabaseLock);
        // Node rows are excluded, so the id of a node gives Default.
        Select(QStringLiteral("SELECT * FROM ") + FCfgTabName + QStringLiteral(" WHERE ID = :ID")
                + ValueRowsOnly,
            { { QStringLiteral("ID"), Id }, { QStringLiteral("NODETYPE"), NodeType } });
        TqzADODataSet& dataSet = DataSet();
        if (dataSet.IsEmpty())
            result = Default;
        else if (Raw)
            result = Variant(qzcfg::Own(dataSet.FieldByName(QStringLiteral("KEYVALUE")).AsString()));
        else
            result = StoredValue(dataSet);
        dataSet.Close();
        SetMessage(QString());
        return result;
    });
}

bool TqzConfigManager::SetConfigValue(const QString& Key, const QString& VarName, const Variant& Value)
{
    return WriteValue(Key, VarName, Value, TDataTypeStr(), nullptr);
}

bool TqzConfigManager::SetConfigValue(
    const QString& Key, const QString& VarName, const Variant& Value, bool KeepUserContent)
{
    // When the value carries a change user, nothing is written and the call still reports success.
    if (KeepUserContent && ConfigValueChangedByUser(Key, VarName))
        return true;
    return SetConfigValue(Key, VarName, Value);
}

bool TqzConfigManager::SetConfigValue(const QString& Key, const QString& VarName, const Variant& Value,
    const TDataTypeStr& DataType, const QString& User, TDateTime Date, bool ForceTrackChanges)
{
    // Passing change information makes the write typed; WriteValueAt decides from that how the
    // value is stored.
    const TChangeInfo change { User, Date, ForceTrackChanges };
    return WriteValue(Key, VarName, Value, DataType, &change);
}

bool TqzConfigManager::SetConfigValue(
    const QString& Key, const QString& VarName, const Variant& Value, const TDataTypeStr& DataType)
{
    // Uses the current user name and the current time as change information.
    return SetConfigValue(Key, VarName, Value, DataType, Username(), Now(), false);
}

// Change is given by the overloads that name a data type: the value is then stored as a variant and
// compared with the data type as passed.
bool TqzConfigManager::WriteValue(const QString& Key, const QString& VarName, const Variant& Value,
    const TDataTypeStr& DataType, const TChangeInfo* Change)
{
    return Guarded(false, [&] {
        // The node path is always created; WriteValueAt then writes below it.
        WriteValueAt(GetParentTreeId(Key, true), VarName, Value, DataType, Change);
        SetMessage(QString());
        return true;
    });
}

void TqzConfigManager::WriteValueAt(const TIdType& NodeId, const QString& VarName, const Variant& Value,
    const TDataTypeStr& DataType, const TChangeInfo* Change)
{
    const bool typed = Change != nullptr;
    // A typed write with a non-blank data type stores the normalised type word and the value as a
    // QVariant. Every other write stores the value's own type word and its text form.
    const QString typeWord
        = typed && !Trim(DataType).isEmpty() ? NormalizedTypeWord(DataType) : qzcfg::TypeWordOf(Value);
    const QString name = Trim(VarName);
    // A blank name or an empty node id writes nothing, and WriteValue still reports true.
    if (NodeId.isEmpty() || name.isEmpty())
        return;
    const QVariant stored = typed && !Trim(DataType).isEmpty() ? VariantToQVariant(Value)
                                                               : QVariant(TqzTypes::VarToStrExt(Value));
    std::lock_guard db(DatabaseLock);
    // A new value is appended without opening the dataset; only a value that exists is read whole.
    if (!ValueExistsAt(NodeId, name)) {
        AppendRow(TqzTools::CreateId(), NodeId, name, typeWord, stored, Change);
        return;
    }
    // An existing row is rewritten only when needed. A typed BINARY write always rewrites.
    // Otherwise the row changes when the stored text differs from the value's text, or when the
    // row's type differs from the compared type. Typed writes compare against DataType exactly as
    // passed, and untyped writes against the derived type word. An untyped write with the same
    // text and type therefore leaves the row and its change fields alone.
    SelectValue(QStringLiteral("*"), NodeId, name);
    TqzADODataSet& dataSet = DataSet();
    if (!dataSet.IsEmpty()) {
        const QString rowType = dataSet.FieldByName(QStringLiteral("DATATYPE")).AsString();
        bool rewrite;
        if (typed && DataType == u"BINARY") {
            rewrite = true;
        } else {
            const QString storedText = dataSet.FieldByName(QStringLiteral("KEYVALUE")).AsVariant().ToString();
            rewrite = storedText != Value.ToString() || rowType != (typed ? DataType : typeWord);
        }
        if (rewrite) {
            dataSet.Edit();
            dataSet.FieldByName(QStringLiteral("KEYNAME")).SetAsString(qzcfg::Own(name));
            dataSet.FieldByName(QStringLiteral("DATATYPE")).SetAsString(qzcfg::Own(typeWord));
            dataSet.FieldByName(QStringLiteral("KEYVALUE")).SetValue(qzcfg::Own(stored));
            Extend(dataSet, Change);
            dataSet.Post();
        }
    } else {
        // A row found by the existence check but gone at the select is appended afresh.
        AppendRow(TqzTools::CreateId(), NodeId, name, typeWord, stored, Change);
    }
    dataSet.Close();
}

bool TqzConfigManager::ValueExistsAt(const TIdType& NodeId, const QString& VarName)
{
    std::lock_guard db(DatabaseLock);
    QSqlQuery& q = Query(stValue, { Trim(VarName), NodeId, NodeType });
    qzcfg::TFinish finish { q };
    return q.next();
}

bool TqzConfigManager::ValueChangedByUserAt(const TIdType& NodeId, const QString& VarName)
{
    // Only TST_V2 tables have a CHANGEUSER column. On other tables, or for an empty node id, no
    // value counts as changed by a user.
    if (FTableStructureType != TST_V2 || NodeId.isEmpty())
        return false;
    std::lock_guard db(DatabaseLock);
    SelectValue(QStringLiteral("CHANGEUSER"), NodeId, Trim(VarName));
    TqzADODataSet& dataSet = DataSet();
    const bool result
        = !dataSet.IsEmpty() && !dataSet.FieldByName(QStringLiteral("CHANGEUSER")).AsString().isEmpty();
    dataSet.Close();
    return result;
}

bool TqzConfigManager::ConfigValueExists(const QString& Key, const QString& VarName)
{
    return Guarded(false, [&] {
        const TIdType nodeId = ValueNodeId(Key, false);
        // Does not create the path; a missing node gives false.
        const bool result = !nodeId.isEmpty() && ValueExistsAt(nodeId, VarName);
        SetMessage(QString());
        return result;
    });
}

bool TqzConfigManager::ConfigValueChangedByUser(const QString& Key, const QString& VarName)
{
    return Guarded(false, [&] {
        const bool result
            = FTableStructureType == TST_V2 && ValueChangedByUserAt(ValueNodeId(Key, false), VarName);
        SetMessage(QString());
        return result;
    });
}

bool TqzConfigManager::DeleteConfigValue(const QString& Key, const QString& VarName, bool DeleteAlike)
{
    return Guarded(false, [&] {
        // A missing node gives false; otherwise the result is true, even when no row matched.
        const TIdType nodeId = GetParentTreeId(Key, false);
        if (nodeId.isEmpty())
            return false;
        std::lock_guard db(DatabaseLock);
        // DeleteAlike removes every value whose name starts with the trimmed name: "a_b" becomes
        // the pattern "a\_b%", which matches "a_b" and "a_b2" but not "axb". Node rows are never
        // deleted here.
        const QString name = Trim(VarName);
        // A prefix matches its own "_" and "%" literally.
        if (DeleteAlike)
            Execute(QStringLiteral("DELETE FROM ") + FCfgTabName
                    + QStringLiteral(" WHERE KEYNAME LIKE :KEYNAME ESCAPE '\\' AND PARENTID = :PARENTID")
                    + ValueRowsOnly,
                { { QStringLiteral("KEYNAME"), qzcfg::LikePrefix(name) }, { QStringLiteral("PARENTID"), nodeId },
                    { QStringLiteral("NODETYPE"), NodeType } });
        else
            Execute(QStringLiteral("DELETE FROM ") + FCfgTabName
                    + QStringLiteral(" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID") + ValueRowsOnly,
                { { QStringLiteral("KEYNAME"), name }, { QStringLiteral("PARENTID"), nodeId },
                    { QStringLiteral("NODETYPE"), NodeType } });
        SetMessage(QString());
        return true;
    });
}

bool TqzConfigManager::DeleteConfigValueById(const TIdType& PropertyId)
{
    return Guarded(false, [&] {
        std::lock_guard db(DatabaseLock);
        // Only value rows are deleted: a node's id deletes nothing, and the call still reports
        // true.
        Execute(
            QStringLiteral("DELETE FROM ") + FCfgTabName + QStringLiteral(" WHERE ID = :ID") + ValueRowsOnly,
            { { QStringLiteral("ID"), PropertyId }, { QStringLiteral("NODETYPE"), NodeType } });
        SetMessage(QString());
        return true;
    });
}

// ---------------------------------------------------------------------------------------------------------
// Listings

// Reads node rows (ID, KEYNAME) into NodeList below ParentKey and caches their paths.
bool TqzConfigManager::ReadNodes(
    const QString& Sql, TParams Params, const QString& ParentKey, TConfigNodes& NodeList)
{
    // Names are encoded, so a stored name "x/y" below "a/" gets the Key "a/x%2Fy/". The ids are
    // cached after the dataset is closed.
    std::lock_guard db(DatabaseLock);
    Select(Sql, Params);
    TqzADODataSet& dataSet = DataSet();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        TConfigNode node;
        node.Name = EncodeKeyPart(qzcfg::Own(dataSet.FieldByName(QStringLiteral("KEYNAME")).AsString()));
        node.Key = ParentKey + node.Name + u'/';
        node.RelKey = node.Name;
        node.Id = qzcfg::Own(dataSet.FieldByName(QStringLiteral("ID")).AsString());
        NodeList.push_back(node);
    }
    dataSet.Close();
    for (const TConfigNode& node : NodeList)
        SetCacheKeyId(node.Key, node.Id);
    return true;
}

bool TqzConfigManager::GetChildNodes(const QString& Key, TConfigNodes& NodeList, bool Create)
{
    return Guarded(
        false,
        [&] {
            NodeList.clear();
            const TIdType nodeId = GetParentTreeId(Key, Create);
            // A missing node without Create gives true with an empty list. With Create, an empty
            // id (as for an empty key) gives false.
            if (nodeId.isEmpty())
                return !Create;
            // Child keys are built from the normalised key, so each one ends in a slash.
            ReadChildNodes(nodeId, PrepareKey(Key), NodeList);
            SetMessage(QString());
            return true;
        },
        [&] { NodeList.clear(); });
}

// The children of a node whose id is known, as GetChildNodes lists them, without walking its path.
bool TqzConfigManager::ListChildNodes(const TIdType& NodeId, const QString& Key, TConfigNodes& NodeList)
{
    return Guarded(
        false,
        [&] {
            NodeList.clear();
            // Skips the path walk: Key must already be the node's normalised key, as the listings
            // build it.
            ReadChildNodes(NodeId, Key, NodeList);
            SetMessage(QString());
            return true;
        },
        [&] { NodeList.clear(); });
}

void TqzConfigManager::ReadChildNodes(const TIdType& NodeId, const QString& Key, TConfigNodes& NodeList)
{
    {
        std::lock_guard db(DatabaseLock);
        // Column 0 is the id and column 1 the name. The query is read to the end before the lock
        // is released, and then the paths are cached.
        QSqlQuery& q = Query(stChildren, { NodeId, NodeType });
        qzcfg::TFinish finish { q };
        while (q.next()) {
            TConfigNode node;
            node.Name = EncodeKeyPart(qzcfg::FieldText(q.value(1)));
            node.Key = Key + node.Name + u'/';
            node.RelKey = node.Name;
            node.Id = qzcfg::FieldText(q.value(0));
            NodeList.push_back(std::move(node));
        }
    }
    for (const TConfigNode& node : NodeList)
        SetCacheKeyId(node.Key, node.Id);
}

bool TqzConfigManager::GetRootNodes(TConfigNodes& NodeList)
{
    return Guarded(
        false,
        [&] {
            NodeList.clear();
            // Top-level nodes have an empty or NULL parent id; they come in KEYNAME order with
            // keys of the form "name/".
            ReadNodes(QStringLiteral("SELECT ID,KEYNAME FROM ") + FCfgTabName
                    + QStringLiteral(
                        " WHERE (PARENTID = :PARENTID OR PARENTID IS NULL) AND DATATYPE = :DATATYPE "
                        "ORDER BY KEYNAME"),
                { { QStringLiteral("PARENTID"), QString() }, { QStringLiteral("DATATYPE"), NodeType } },
                QString(), NodeList);
            SetMessage(QString());
            return true;
        },
        [&] { NodeList.clear(); });
}

bool TqzConfigManager::GetRecursiveChildNodes(
    const QString& RootKey, TConfigNodes& NodeList, bool AddParentNodes, bool AddRootNodes, bool AddRootKey)
{
    const QString root = PrepareKey(RootKey);
    NodeList.clear();
    NodeList.reserve(100);
    try {
        if (AddRootKey)
            NodeList.push_back({ GetParentTreeId(root, false, false), QString(), root, QString() });

        // The root: its children are listed by path, creating a missing root.
        TConfigNodes children;
        // Create true makes a missing root, which then has no children.
        if (!GetChildNodes(root, children, true))
            throw Exception(QStringLiteral("getchildnodes operation failed (") + Message() + u')');
        qzcfg::WalkSubtree(GetParentTreeId(root, false, false), std::move(children), 0,
            [&](const TConfigNode& Node, int, int Level, TConfigNodes& Children) {
                // Below the root the listing gave each node's id: walking every node's path again
                // would cost a statement per level once the path cache is full.
                if (!ListChildNodes(Node.Id, Node.Key, Children))
                    throw Exception(QStringLiteral("getchildnodes operation failed (") + Message() + u')');
                // With AddParentNodes every node is kept. Otherwise only childless nodes are kept,
                // and at level 1 or below only when AddRootNodes is set. The relative key drops
                // the root: root "a/" and node "a/b/c/" give "b/c".
                if (AddParentNodes || (Children.empty() && (Level > 1 || AddRootNodes)))
                    NodeList.push_back(
                        { Node.Id, Node.Name, Node.Key, Convert2NamedRelKey(Node.Key.mid(root.size())) });
                return 0;
            });
        SetMessage(QString());
        return true;
    } catch (...) {
        // Any failure empties the list, stores the message and raises it.
        NodeList.clear();
        SetMessage(CurrentExceptionMessage());
        RaiseException(Message());
        return false;
    }
}

bool TqzConfigManager::SortNodes(TConfigNodes& NodeList)
{
    // Ordinal order by name; nodes of equal names keep their order.
    std::stable_sort(NodeList.begin(), NodeList.end(),
        [](const TConfigNode& A, const TConfigNode& B) { return QStringView(A.Name).compare(B.Name) < 0; });
    return true;
}

bool TqzConfigManager::NodeExists(const QString& Key, bool CanCreate)
{
    // Blank ids count as missing; CanCreate creates the path first.
    return !IsTIdStringEmpty(GetParentTreeId(Key, CanCreate, false));
}

bool TqzConfigManager::ChildNodeRowExists(const TIdType& ParentId)
{
    QString sql;
    const QString where = QStringLiteral(" WHERE PARENTID = :PARENTID AND DATATYPE = :DATATYPE");
    // Each database type gets its own form of the one-row limit; any other type throws.
    switch (FDatabaseType) {
    case qzDBT_MSSQL:
        sql = QStringLiteral("SELECT TOP 1 ID FROM ") + FCfgTabName + where;
        break;
    case qzDBT_MySQL:
        sql = QStringLiteral("SELECT ID FROM ") + FCfgTabName + where + QStringLiteral(" LIMIT 0,1");
        break;
    case qzDBT_Oracle:
        sql = QStringLiteral("SELECT ID FROM ") + FCfgTabName + where + QStringLiteral(" AND ROWNUM <= 1");
        break;
    case qzDBT_SQLite:
    case qzDBT_PostgreSQL:
        sql = QStringLiteral("SELECT ID FROM ") + FCfgTabName + where + QStringLiteral(" LIMIT 1");
        break;
    default:
        throw Exception(QStringLiteral("unsupported database type"));
    }
    std::lock_guard db(DatabaseLock);
    Select(sql, { { QStringLiteral("PARENTID"), ParentId }, { QStringLiteral("DATATYPE"), NodeType } });
    const bool result = !DataSet().IsEmpty();
    DataSet().Close();
    return result;
}

bool TqzConfigManager::ChildNodesExists(const QString& Key)
{
    return Guarded(false, [&] {
        // Creates the path when missing, then checks for node rows below it.
        const TIdType nodeId = GetParentTreeId(Key, true);
        const bool result = !nodeId.isEmpty() && ChildNodeRowExists(nodeId);
        SetMessage(QString());
        return result;
    });
}

bool TqzConfigManager::ChildNodesExistsFast(const TIdType& ParentId)
{
    return Guarded(false, [&] {
        const bool result
            = !ParentId.isEmpty() && (CachedChildExists(ParentId) || ChildNodeRowExists(ParentId));
        SetMessage(QString());
        return result;
    });
}

bool TqzConfigManager::IsTIdStringEmpty(const TIdType& Id)
{
    // Ids made only of whitespace count as empty.
    return Trim(Id).isEmpty();
}

// ---------------------------------------------------------------------------------------------------------
// Key forms

QString TqzConfigManager::PrepareKey(const QString& Key)
{
    // "/a/b" gives "a/b/". Only one leading slash is removed, so "//a" gives "/a/"; an empty key
    // or "/" gives an empty string.
    QString result = Trim(Key);
    if (result.startsWith(u'/'))
        result.remove(0, 1);
    if (!result.isEmpty() && !result.endsWith(u'/'))
        result += u'/';
    return result;
}

QString TqzConfigManager::Convert2VisKey(const QString& Key)
{
    // "a/b/" gives "/a/b". An empty key or "/" gives an empty string, because the added slash is
    // chopped again.
    QString result = Trim(Key);
    if (!result.startsWith(u'/'))
        result.prepend(u'/');
    if (result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QString TqzConfigManager::Convert2NamedRelKey(const QString& Key)
{
    // Strips one slash at each end: "/a/b/" gives "a/b".
    QString result = Trim(Key);
    if (result.startsWith(u'/'))
        result.remove(0, 1);
    if (result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QString TqzConfigManager::EncodeKeyPart(const QString& Name)
{
    // Slashes inside a name become "%2F", so the name stays a single path part.
    QString result = Name;
    return result.replace(u'/', QStringLiteral("%2F"));
}

QString TqzConfigManager::DecodeKeyPart(const QString& Name)
{
    // Case-sensitive, so "%2f" stays as it is; a name that already held "%2F" also decodes to a
    // slash.
    QString result = Name;
    return result.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseSensitive);
}

QString TqzConfigManager::GetNextLowerKey(const QString& Key)
{
    // Gives the parent key in visible form: "a/b/c" gives "/a/b", and a one-part key gives an
    // empty string.
    const QString visible = Convert2VisKey(Key);
    const qsizetype p = visible.lastIndexOf(u'/');
    return p <= 0 ? QString() : visible.left(p);
}

QString TqzConfigManager::T4PathToWindowsPath(const QString& Key)
{
    // Every slash becomes a backslash; nothing else changes.
    QString result = Key;
    return result.replace(u'/', u'\\');
}

Exception qzcfg::OwnAncestorFault(const TIdType& Id, const QString& Key)
{
    // Builds the message for a node found among its own ancestors, naming the id and the key in
    // visible form.
    return Exception(QStringLiteral("damaged configuration tree: node ") + Id + QStringLiteral(" below ")
        + TqzConfigManager::Convert2VisKey(Key) + QStringLiteral(" is its own ancestor"));
}

QString qzcfg::LikePrefix(const QString& Text)
{
    // Escapes backslash, underscore and percent with a backslash and appends "%", for use with
    // LIKE and a backslash escape: "5%" gives "5\%%".
    QString escaped;
    escaped.reserve(Text.size() + 1);
    for (const QChar c : Text) {
        if (c == u'\\' || c == u'_' || c == u'%')
            escaped += u'\\';
        escaped += c;
    }
    return escaped + u'%';
}
