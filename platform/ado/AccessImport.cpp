/*
 * Recognizes SQLite and Access database files by their leading bytes, and copies the user tables
 * of an Access file into a new SQLite database. CopyAccessToSQLite opens the Access file through
 * mdbtools and reads its catalog. For each user table it binds one buffer per column, creates a
 * matching SQLite table and inserts every fetched row through one prepared statement. The whole
 * copy runs in a single SQLite transaction on a uniquely named Qt connection, and that connection
 * is removed when the copy ends, whether it succeeds or throws.
 */
#include "platform/ado/AccessImport.h"

#include "platform/ado/ADODB.h"
#include "platform/rtl/Utf.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>
#include <mdbtools.h>

namespace {

// Returns at most Size bytes from the start of the file, or an empty array when the file cannot be
// opened. A shorter file yields fewer bytes, so callers compare against a full-length header.
QByteArray ReadHead(const QString& FileName, int Size)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(Size);
}

// Owns an open mdbtools handle.
struct TMdb {
    MdbHandle* Handle = nullptr;
    ~TMdb()
    {
        if (Handle)
            mdb_close(Handle);
    }
};

// Frees a table definition read by mdb_read_table when the scope ends, including when a later step
// throws.
struct TMdbTable {
    MdbTableDef* Table = nullptr;
    ~TMdbTable()
    {
        if (Table)
            mdb_free_tabledef(Table);
    }
};

// Maps an mdbtools column type to the SQLite type name written in CREATE TABLE: whole numbers and
// booleans become INTEGER, money and floating types REAL, binary and OLE columns BLOB, and any
// other type TEXT.
QString SqliteType(int ColType)
{
    switch (ColType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return QStringLiteral("INTEGER");
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return QStringLiteral("REAL");
    case MDB_DATETIME:
        return QStringLiteral("DATETIME");
    case MDB_BINARY:
    case MDB_OLE:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

// Turns the text mdbtools wrote into a column's bound buffer into the value bound for SQLite.
// Numeric types are parsed after trimming; text that does not parse, such as "12a" in an INT
// column, is kept as a string rather than dropped.
QVariant ColumnValue(int ColType, const char* Text, int Length)
{
    // mdbtools reports NULL as an empty value.
    if (Length <= 0)
        return QVariant();
    const QByteArray raw(Text, Length);
    switch (ColType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: {
        bool ok = false;
        const qlonglong v = raw.trimmed().toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(Utf8ToUnicode(raw));
    }
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: {
        bool ok = false;
        const double v = raw.trimmed().toDouble(&ok);
        return ok ? QVariant(v) : QVariant(Utf8ToUnicode(raw));
    }
    case MDB_BINARY:
    case MDB_OLE:
    case MDB_COMPLEX:
        // Binary contents are not carried into the copy.
        return QVariant();
    default:
        return QVariant(Utf8ToUnicode(raw));
    }
}

} // namespace

bool IsSQLiteFile(const QString& FileName)
{
    // The comparison covers sixteen bytes including the trailing zero, so a file shorter than that
    // never matches.
    return ReadHead(FileName, 16) == QByteArray("SQLite format 3\0", 16);
}

bool IsAccessFile(const QString& FileName)
{
    const QByteArray head = ReadHead(FileName, 20);
    // The engine name is compared at offset 4 for 15 bytes; a file under 20 bytes is rejected
    // before any comparison.
    return head.size() == 20
        && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

void CopyAccessToSQLite(const QString& AccessFile, const QString& SQLiteFile)
{
    TMdb mdb;
    mdb.Handle = mdb_open(QFile::encodeName(AccessFile).constData(), MDB_NOFLAGS);
    if (!mdb.Handle)
        throw EADOError(QStringLiteral("Cannot read the Access database \"%1\"").arg(AccessFile));
    // Every column buffer below is allocated with this size plus one byte, matching the bind size
    // set here.
    constexpr int BindSize = 256 * 1024;
    mdb_set_bind_size(mdb.Handle, BindSize);
    // Dates come out as text and booleans as numbers, so ColumnValue stores dates as text and
    // parses booleans as integers.
    mdb_set_date_fmt(mdb.Handle, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb.Handle, "%Y-%m-%d");
    mdb_set_boolean_fmt_numbers(mdb.Handle);
    if (!mdb_read_catalog(mdb.Handle, MDB_TABLE))
        throw EADOError(
            QStringLiteral("Cannot read the catalog of the Access database \"%1\"").arg(AccessFile));

    // A fresh name per call keeps repeated or concurrent copies apart in Qt's connection registry.
    // TRemove removes the name only after the inner block has destroyed the last QSqlDatabase
    // handle.
    static std::atomic<int> serial { 0 };
    const QString name = QStringLiteral("qzado-import-%1").arg(++serial);
    struct TRemove {
        QString Name;
        ~TRemove() { QSqlDatabase::removeDatabase(Name); }
    } remove { name };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(SQLiteFile);
        // Closes the copy before the exception is built, so every failure path leaves the SQLite
        // file closed; the text names the failing step and gives Qt's error.
        auto fail = [&](const QString& what, const QSqlError& error) {
            const QString text = QStringLiteral("Cannot copy the Access database \"%1\" (%2: %3)")
                                     .arg(AccessFile, what, error.text());
            db.close();
            return EADOError(text);
        };
        if (!db.open())
            throw fail(QStringLiteral("open copy"), db.lastError());
        QSqlQuery pragma(db);
        // Journaling and disk syncing are switched off for the copy, and all tables are written
        // inside one transaction committed at the end.
        pragma.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        db.transaction();

        for (unsigned int i = 0; i < mdb.Handle->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb.Handle->catalog, i));
            // Only user tables are copied; system objects, other catalog entries and tables
            // mdbtools cannot read are skipped.
            if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry))
                continue;
            TMdbTable table;
            table.Table = mdb_read_table(entry);
            if (!table.Table)
                continue;
            mdb_read_columns(table.Table);
            mdb_rewind_table(table.Table);
            const unsigned int columnCount = table.Table->num_cols;
            // mdb_bind_column is given the addresses of these buffers and lengths, so the vectors
            // are sized once and never resized while rows are fetched.
            std::vector<QByteArray> buffers(columnCount, QByteArray(BindSize + 1, '\0'));
            std::vector<int> lengths(columnCount, 0);
            std::vector<int> types(columnCount, MDB_TEXT);
            QStringList defs;
            QStringList marks;
            for (unsigned int c = 0; c < columnCount; ++c) {
                auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table.Table->columns, c));
                types[c] = col->col_type;
                // The SQLite driver escapes column and table names, so names with spaces or quotes
                // stay valid identifiers.
                defs << db.driver()->escapeIdentifier(Utf8ToUnicode(col->name), QSqlDriver::FieldName) + u' '
                        + SqliteType(col->col_type);
                marks << QStringLiteral("?");
                // mdbtools numbers bound columns from 1.
                mdb_bind_column(table.Table, int(c + 1), buffers[c].data(), &lengths[c]);
            }
            const QString tableName
                = db.driver()->escapeIdentifier(Utf8ToUnicode(table.Table->name), QSqlDriver::TableName);
            QSqlQuery create(db);
            if (!create.exec(
                    QStringLiteral("CREATE TABLE %1 (%2)").arg(tableName, defs.join(QStringLiteral(", ")))))
                throw fail(QStringLiteral("create table"), create.lastError());
            QSqlQuery insert(db);
            if (!insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                    .arg(tableName, marks.join(QStringLiteral(", ")))))
                throw fail(QStringLiteral("prepare insert"), insert.lastError());
            // Each fetch refills every bound buffer and length; the prepared insert is rebound and
            // run once per row.
            while (mdb_fetch_row(table.Table)) {
                for (unsigned int c = 0; c < columnCount; ++c)
                    insert.bindValue(int(c), ColumnValue(types[c], buffers[c].constData(), lengths[c]));
                if (!insert.exec())
                    throw fail(QStringLiteral("insert"), insert.lastError());
            }
        }
        // A failure before this point closes the connection without committing.
        if (!db.commit())
            throw fail(QStringLiteral("commit"), db.lastError());
        db.close();
    }
}
