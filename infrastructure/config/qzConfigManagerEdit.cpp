// Deleting, renaming and searching in the configuration tree, and the path tools.

#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "foundation/qzFiles.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <array>
#include <mutex>

using qzcfg::NodeType;

namespace {

// Guards BackupWriterSlot. SetBackupWriter replaces the writer under it, while WriteBackup only
// copies the writer under it and calls the copy after the lock is released.
std::mutex BackupWriterLock;
TqzConfigManager::TBackupWriter& BackupWriterSlot()
{
    // Built once, on first use, from DefaultBackupWriter. From then on only SetBackupWriter
    // changes it.
    static TqzConfigManager::TBackupWriter writer = TqzConfigManager::DefaultBackupWriter();
    return writer;
}

QString TimeStamp()
{
    // Local time to the millisecond as 17 digits with no separators, so backup names made from it
    // sort in time order.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

// A statement of its own on the calling thread's session; raises as the dataset would.
class TStatementRun {
public:
    TStatementRun(TADOConnection& Connection, const QString& Sql)
        : FConnection(Connection)
        , FQuery(Connection.Database())
    {
        FQuery.setForwardOnly(true);
        if (!FQuery.prepare(Sql))
            FConnection.RaiseError(QStringLiteral("Statement failed"), FQuery.lastError());
    }
    // Finishing releases any open result set before the query object goes away.
    ~TStatementRun() { FQuery.finish(); }
    // Not copyable: it holds a reference to the connection and a live prepared query.
    TStatementRun(const TStatementRun&) = delete;
    TStatementRun& operator=(const TStatementRun&) = delete;

    // Finishing the previous result first lets one prepared statement be run again and again, as
    // DeleteConfigTree and GetKeyNameByNodeId do. Binds are positional, in list order. The
    // returned query sits before its first row, so callers must call next().
    QSqlQuery& Run(std::initializer_list<QVariant> Binds)
    {
        FQuery.finish();
        int index = 0;
        for (const QVariant& value : Binds) {
            // A null QString is bound as qzcfg::EmptyText() rather than passed through as a null
            // value.
            if (value.typeId() == QMetaType::QString && value.toString().isNull())
                FQuery.bindValue(index++, qzcfg::EmptyText());
            else
                FQuery.bindValue(index++, value);
        }
        if (!FQuery.exec()) {
            // The error is copied before finish so the raised error still carries it.
            const QSqlError error = FQuery.lastError();
            FQuery.finish();
            FConnection.RaiseError(QStringLiteral("Statement failed"), error);
        }
        return FQuery;
    }

private:
    TADOConnection& FConnection;
    QSqlQuery FQuery;
};

// Upper case with a trailing slash, to match UpperCaseW(PrepareKey(Key)) in IsNameSpaceNode. That
// test asks whether the key is a prefix of an entry, not whether it lies below one. So a key that
// prepares to TEVRA/SCRIPTS/ matches ten entries, and an empty prepared key matches all of them.
const std::array<const char*, 11> NameSpaceNodes = {
    "TEVRA/RESOURCES/",
    "TEVRA/SCRIPTS/ADDINS/",
    "TEVRA/SCRIPTS/ZEPHRAN/",
    "TEVRA/SCRIPTS/COMPONENTS/",
    "TEVRA/SCRIPTS/FIELDS/",
    "TEVRA/SCRIPTS/INCLUDES/",
    "TEVRA/SCRIPTS/QUILLET/",
    "TEVRA/SCRIPTS/PROCESS/",
    "TEVRA/SCRIPTS/RECOGNITION/",
    "TEVRA/SCRIPTS/VORTLINE/",
    "TEVRA/SCRIPTS/BRESKO/",
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Backups before deletions

void TqzConfigManager::SetBackupWriter(TBackupWriter Writer)
{
    std::lock_guard guard(BackupWriterLock);
    BackupWriterSlot() = std::move(Writer);
}

bool TqzConfigManager::WriteBackup(
    const QString& Key, const QString& FileName, bool WithChildNodes, QString& Error)
{
    TBackupWriter writer;
    {
        std::lock_guard guard(BackupWriterLock);
        // Only a copy is taken under the lock, so a writer that calls back into the manager or
        // into SetBackupWriter cannot deadlock on it.
        writer = BackupWriterSlot();
    }
    if (!writer) {
        Error = QStringLiteral("no backup writer is installed");
        return false;
    }
    const QString folder = QFileInfo(FileName).absolutePath();
    // mkpath creates every missing level of the folder that will hold FileName.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        Error = QStringLiteral("cannot create the backup folder ") + folder;
        return false;
    }
    // Cleared so that any message after the call comes from this writer only. If the writer
    // returns false or throws without a message, the fallback text below is used.
    Error.clear();
    try {
        if (writer(*this, Key, FileName, WithChildNodes, Error))
            return true;
    } catch (...) {
        Error = CurrentExceptionMessage();
    }
    if (Error.isEmpty())
        Error = QStringLiteral("the backup was not written");
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Deleting

void TqzConfigManager::CollectSubtree(const TIdType& NodeId, std::vector<TIdType>& Ids)
{
    // Ids receives every row below NodeId, both nodes and values. A node's children are appended
    // when that node is collected, so each row appears after its parent. NodeId itself is only
    // marked as seen; the caller adds it.
    const QString sql
        = QStringLiteral("SELECT ID,DATATYPE FROM ") + FCfgTabName + QStringLiteral(" WHERE PARENTID = ?");
    // Depth first on an explicit stack: each frame holds a node's child nodes still to collect.
    // A row seen before (rows that loop back) is not collected again.
    QSet<TIdType> seen { NodeId };
    std::vector<std::pair<std::vector<TIdType>, size_t>> stack;
    auto collect = [&](const TIdType& Id) {
        std::vector<TIdType> nodes;
        // DatabaseLock is taken per collected node, so other threads can use the database between
        // levels of a large subtree.
        std::lock_guard db(DatabaseLock);
        Session();
        TStatementRun statement(Connection(), sql);
        QSqlQuery& q = statement.Run({ Id });
        while (q.next()) {
            const TIdType id = qzcfg::FieldText(q.value(0));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            Ids.push_back(id);
            // Only rows whose trimmed DATATYPE is NodeType are descended into; value rows are
            // collected as leaves.
            if (Trim(qzcfg::FieldText(q.value(1))) == NodeType)
                nodes.push_back(id);
        }
        stack.emplace_back(std::move(nodes), 0);
    };
    collect(NodeId);
    while (!stack.empty()) {
        auto& [nodes, next] = stack.back();
        if (next == nodes.size()) {
            stack.pop_back();
            continue;
        }
        // The id is copied and next advanced before collect, because collect's emplace_back can
        // reallocate the stack and invalidate the nodes and next references. Trace: root R with
        // node A and value v1, and A holding v2. Ids becomes R, A, v1, v2 and the stack empties.
        const TIdType id = nodes[next++];
        collect(id);
    }
}

bool TqzConfigManager::DeleteConfigTree(const QString& Key)
{
    return Guarded(false, [&] {
        bool result = false;
        // A backup is written only when BackupChanges is set and the node exists. A failed backup
        // throws before anything is removed from the cache or the table.
        if (BackupChanges && NodeExists(Key, false)) {
            const QString file = TqzTevra::GetBackupPath() + QStringLiteral("t4backup_")
                + TqzFiles::ConvertToFileName(Key) + u'.' + TimeStamp() + QStringLiteral(".xml");
            QString error;
            if (!WriteBackup(Key, file, true, error))
                throw Exception(QStringLiteral("backup failed (") + error + QStringLiteral(")!"));
        }
        const TIdType nodeId = GetParentTreeId(Key, false);
        // A blank id after trimming means nothing is deleted and the result stays false.
        if (!Trim(nodeId).isEmpty()) {
            // The cache and the shared change state are updated before the rows go, so other
            // instances drop their cached paths on their next check.
            RemoveKeyFromCache(Key);
            SetDatabaseChangeState();
            std::vector<TIdType> ids { nodeId };
            CollectSubtree(nodeId, ids);
            const QString sql
                = QStringLiteral("DELETE FROM ") + FCfgTabName + QStringLiteral(" WHERE ID = ?");
            std::unique_ptr<TStatementRun> statement;
            // Walking Ids backwards deletes every row before its parent. With the trace above, the
            // order is v2, v1, A, R.
            for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                std::lock_guard db(DatabaseLock);
                Session();
                // Prepared lazily inside the first locked pass, because it needs the session that
                // Session sets up under DatabaseLock.
                if (!statement)
                    statement = std::make_unique<TStatementRun>(Connection(), sql);
                statement->Run({ *it });
            }
            std::lock_guard db(DatabaseLock);
            // The statement is destroyed under DatabaseLock, since its destructor touches the
            // shared connection.
            statement.reset();
            result = true;
        }
        SetMessage(QString());
        return result;
    });
}

// Removes only the value rows directly under the node; child nodes and their contents stay. The
// backup goes to the module's backup folder and leaves child nodes out.
bool TqzConfigManager::DeleteNodeProperties(const QString& Key)
{
    return Guarded(false, [&] {
        SetMessage(QString());
        if (BackupChanges) {
            const QString file = Utf8ToUnicode(TqzTools::GetModulePath()) + QStringLiteral("backup/t4backup.")
                + TimeStamp() + QStringLiteral(".xml");
            QString error;
            if (!WriteBackup(Key, file, false, error))
                throw Exception(QStringLiteral("backup failed!"));
        }
        const TIdType nodeId = GetParentTreeId(Key, true);
        if (nodeId.isEmpty())
            return false;
        std::lock_guard db(DatabaseLock);
        Execute(QStringLiteral("DELETE FROM ") + FCfgTabName
                + QStringLiteral(" WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE)"),
            { { QStringLiteral("PARENTID"), nodeId }, { QStringLiteral("DATATYPE"), NodeType } });
        return true;
    });
}

// ---------------------------------------------------------------------------------------------------------
// Renaming

bool TqzConfigManager::RenameKeyById(const TIdType& KeyId, const QString& NewName)
{
    return Guarded(false, [&] {
        if (Trim(NewName).isEmpty())
            throw Exception(QStringLiteral("empty node names not allowed here!"));
        const QString name = DecodeKeyPart(NewName);
        // The old path and every path below it leave the cache: a cached old path would send later
        // writes into the renamed node.
        const QString oldKey = PrepareKey(GetKeyNameByNodeId(KeyId));
        // GetKeyNameByNodeId may have just cached the path itself, so the removal comes after it.
        if (!oldKey.isEmpty())
            RemoveKeyFromCache(oldKey);
        // Also frees a slot still holding the id whose path differs from the one just resolved.
        RemoveKeyIdFromCache(KeyId);
        SetDatabaseChangeState();

        std::lock_guard db(DatabaseLock);
        Session();
        TIdType parentId;
        {
            TStatementRun statement(Connection(),
                QStringLiteral("SELECT PARENTID FROM ") + FCfgTabName + QStringLiteral(" WHERE ID = ?"));
            QSqlQuery& q = statement.Run({ KeyId });
            if (!q.next()) {
                SetMessage(QStringLiteral("configuration node ") + KeyId + QStringLiteral(" not found!"));
                return false;
            }
            // Trimmed, so a parent made only of blanks counts as top level in the sibling check
            // below.
            parentId = Trim(qzcfg::FieldText(q.value(0)));
        }
        // A NULL and an empty parent both are the top level.
        int count = 0;
        {
            TStatementRun statement(Connection(),
                QStringLiteral("SELECT COUNT(*) AS KEYNAMECOUNT FROM ") + FCfgTabName
                    + (parentId.isEmpty() ? QStringLiteral(" WHERE (PARENTID = ? OR PARENTID IS NULL)")
                                          : QStringLiteral(" WHERE PARENTID = ?"))
                    + QStringLiteral(" AND KEYNAME = ?"));
            // The name is compared exactly as decoded, among the node's siblings only.
            QSqlQuery& q = statement.Run({ parentId, name });
            if (q.next())
                count = q.value(0).toInt();
        }
        if (count != 0) {
            SetMessage(QStringLiteral("configuration node with name ") + NewName
                + QStringLiteral(" already exists!"));
            return false;
        }
        // DatabaseLock, taken above, is still held, so the sibling check and the update run in one
        // hold of the lock.
        Execute(QStringLiteral("UPDATE ") + FCfgTabName
                + QStringLiteral(" SET KEYNAME = :KEYNAME WHERE ID = :ID"),
            { { QStringLiteral("KEYNAME"), name }, { QStringLiteral("ID"), KeyId } });
        SetMessage(QString());
        return true;
    });
}

bool TqzConfigManager::RenameKey(const QString& Key, const QString& NewName)
{
    return Guarded(false, [&] {
        const TIdType nodeId = GetParentTreeId(Key, false);
        if (nodeId.isEmpty())
            return false;
        // The path is resolved to an id first; an unknown path returns false without touching the
        // cache.
        return RenameKeyById(nodeId, NewName);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Searching

bool TqzConfigManager::Search(const QString& Value, int MaxHits, TSearchResults& Results)
{
    return Guarded(
        false,
        [&] {
            // Shaping the pattern: * becomes %, empty input matches everything, and a pattern
            // without % is wrapped on both sides. Trace: abc becomes %abc%, then %ABC% below,
            // while plain is ABC. a*c becomes a%c, which is not wrapped, and plain is AC.
            QString pattern = Value;
            pattern.replace(u'*', u'%');
            if (pattern.isEmpty())
                pattern = QStringLiteral("%");
            if (!pattern.contains(u'%'))
                pattern = u'%' + pattern + u'%';
            const QString plain = UpperCaseW(QString(pattern).remove(u'%'));
            Results.clear();
            // One case rule on both databases: ASCII letters match without regard to case, every
            // other character only itself (SQLite's own rule; PostgreSQL's upper() under the "C"
            // collation folds ASCII letters only), and names in ordinal order. PostgreSQL's LIKE takes
            // "\" as its escape, which matches itself here as it does on SQLite.
            const bool pg = FDatabaseType == qzDBT_PostgreSQL;
            // Only ASCII a to z are raised here, to match the SQL UPPER folding described above.
            for (QChar& c : pattern)
                if (c >= u'a' && c <= u'z')
                    c = QChar(c.unicode() - 32);
            if (pg)
                pattern.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
            auto folded = [&](const char* Column) {
                return QStringLiteral("UPPER(") + QLatin1String(Column)
                    + (pg ? QStringLiteral(" COLLATE \"C\")") : QStringLiteral(")"));
            };
            {
                std::lock_guard db(DatabaseLock);
                Session();
                TStatementRun statement(Connection(),
                    QStringLiteral("SELECT ID,KEYNAME,KEYVALUE,DATATYPE FROM ") + FCfgTabName
                        + QStringLiteral(" WHERE (") + folded("KEYNAME") + QStringLiteral(" LIKE ? OR ")
                        + folded("KEYVALUE") + QStringLiteral(" LIKE ?) AND (DATATYPE <> ?) ORDER BY KEYNAME")
                        + (pg ? QStringLiteral(" COLLATE \"C\"") : QString()));
                // Rows of type BINARY are left out.
                QSqlQuery& q = statement.Run({ pattern, pattern, QStringLiteral("BINARY") });
                while (q.next()) {
                    TSearchResult hit;
                    hit.Id = qzcfg::FieldText(q.value(0));
                    // Node rows keep an empty Name; only value rows get one.
                    if (Trim(qzcfg::FieldText(q.value(3))) != NodeType)
                        hit.Name = qzcfg::FieldText(q.value(1));
                    const QString value = qzcfg::FieldText(q.value(2));
                    // p is the 1-based position of plain in the upper-cased value, or 0 when it is
                    // absent. A match that starts within the first 50 characters shows the value's
                    // head. Otherwise a 50-character window starts 20 characters before the match:
                    // a match at index 100 gives p 101 and mid(80, 50).
                    const qsizetype p = UpperCaseW(value).indexOf(plain) + 1;
                    if (p < 51)
                        hit.Value = value.size() <= 50 ? value : value.left(50) + QStringLiteral("...");
                    else
                        hit.Value = QStringLiteral("...") + value.mid(p - 21, 50) + QStringLiteral("...");
                    Results.push_back(std::move(hit));
                    // A MaxHits below 1 means no limit.
                    if (MaxHits >= 1 && int(Results.size()) >= MaxHits)
                        break;
                }
            }
            // Keys are resolved after DatabaseLock is released, because GetKeyNameByNodeId takes
            // it itself.
            for (TSearchResult& hit : Results)
                hit.Key = Convert2VisKey(GetKeyNameByNodeId(hit.Id));
            SetMessage(QString());
            return true;
        },
        [&] { Results.clear(); });
}

QString TqzConfigManager::GetKeyNameByNodeId(const TIdType& NodeId)
{
    return Guarded(QString(), [&] {
        QString key;
        if (GetCacheKeyById(NodeId, key)) {
            SetMessage(QString());
            return key;
        }
        QString path;
        bool found = false;
        bool isNode = false;
        {
            std::lock_guard db(DatabaseLock);
            Session();
            TStatementRun statement(Connection(),
                QStringLiteral("SELECT ID,PARENTID,KEYNAME,DATATYPE FROM ") + FCfgTabName
                    + QStringLiteral(" WHERE ID = ?"));
            QSet<TIdType> seen;
            TIdType id = NodeId;
            // The walk climbs from the id to the top, re-running one statement per level. It stops
            // at an empty parent or at a missing row, which leaves the path built so far. A
            // repeated id throws.
            while (!id.isEmpty()) {
                if (seen.contains(id))
                    throw Exception(QStringLiteral("damaged configuration tree: node ") + id
                        + QStringLiteral(" is its own ancestor"));
                seen.insert(id);
                QSqlQuery& q = statement.Run({ id });
                if (!q.next())
                    break;
                const bool node = Trim(qzcfg::FieldText(q.value(3))) == NodeType;
                if (!found)
                    isNode = node;
                found = true;
                // Only node names form the path, so a value's id yields its node's path. Nodes A,
                // B, C with C innermost give /A/B/C.
                if (node)
                    path = u'/' + EncodeKeyPart(qzcfg::FieldText(q.value(2))) + path;
                id = Trim(qzcfg::FieldText(q.value(1)));
            }
        }
        // Only a node's own id is cached with its path: a value's id under its node's path would be
        // taken for the node by later walks.
        if (found && isNode && !path.isEmpty())
            SetCacheKeyId(path, NodeId);
        SetMessage(QString());
        return path;
    });
}

bool TqzConfigManager::IsNodeEmpty(const QString& Key)
{
    return Guarded(false, [&] {
        SetMessage(QString());
        bool result = true;
        // An unresolved key counts as empty.
        const TIdType nodeId = GetParentTreeId(Key, false);
        if (!nodeId.isEmpty()) {
            std::lock_guard db(DatabaseLock);
            Session();
            TStatementRun statement(Connection(),
                QStringLiteral("SELECT COUNT(*) AS PROPCOUNT FROM ") + FCfgTabName
                    + QStringLiteral(" WHERE PARENTID = ? AND NOT(DATATYPE = ?)"));
            QSqlQuery& q = statement.Run({ nodeId, NodeType });
            // Child nodes do not count; only value rows directly under the node do.
            result = q.next() && q.value(0).toLongLong() == 0;
        }
        return result;
    });
}

// ---------------------------------------------------------------------------------------------------------
// Path tools

bool TqzConfigManager::GetNodeParts(const QString& Key, QStringList& NodeParts)
{
    NodeParts.clear();
    QStringList parts = PrepareKey(Key).split(u'/');
    // A trailing slash would leave an empty last part, which is dropped: a/b/ gives a and b.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    NodeParts = parts;
    return true;
}

QString TqzConfigManager::GetTopNodeName(const QString& Key)
{
    QStringList parts;
    GetNodeParts(Key, parts);
    // Empty when the key has no parts.
    return parts.isEmpty() ? QString() : parts.last();
}

bool TqzConfigManager::IsNameSpaceNode(const QString& Key)
{
    const QString key = UpperCaseW(PrepareKey(Key));
    for (const char* node : NameSpaceNodes)
        if (QString::fromLatin1(node).startsWith(key))
            return true;
    return false;
}

QString TqzConfigManager::GetShortPath(const QString& Path, int MaxLen)
{
    if (Path.size() <= MaxLen)
        return Path;
    const QString top = GetTopNodeName(Path);
    QString prefix;
    QString rest = Path;
    for (;;) {
        const qsizetype p = rest.indexOf(u'/') + 1;
        // Whole leading segments are kept while they fit in MaxLen less the 4 characters of .../
        // and the top name. Trace with MaxLen 20, path alpha/beta/gamma/delta and top delta: the
        // budget is 11, alpha/ fits (11 > 6), and beta/ does not (11 > 11 fails). The result is
        // alpha/.../delta. A long top name can still exceed MaxLen.
        if (p == 0 || !(MaxLen - (4 + top.size()) > prefix.size() + p))
            break;
        prefix += rest.left(p);
        rest.remove(0, p);
    }
    return prefix + QStringLiteral(".../") + top;
}
