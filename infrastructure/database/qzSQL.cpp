/*
 * Wraps SQL chores around TqzADODataSet: a transaction id from the clock, a GUID and the program
 * name, double quotes turned into single quotes, a keyword check on text, and finding a server's
 * kind by trying probe queries in turn. GetDatabaseType stops at the first probe that opens. Its
 * result picks the catalogue query in GetTables and GetColumns, which append names to the caller's
 * list and throw for a type without a query.
 */
#include "infrastructure/database/qzSQL.h"

#include "foundation/qzStringsCore.h"
#include "infrastructure/database/qzADODataSet.h"
#include "platform/rtl/Clock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>
#include <cmath>

namespace {

// 32 upper-case hexadecimal digits of a new GUID.
QString NewId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// Time of day as hhnnsszzz, from the day's fraction in milliseconds: e.g. 0.5 gives 43200000 ms,
// which is 12 h, 0 min, 0 s, 0 ms, so "120000000".
QString TimeDigits(TDateTime Value)
{
    const double days = std::floor(Value);
    qint64 ms = qint64(std::llround((Value - days) * 86400000.0));
    // Rounding can reach a whole day: a fraction of 0.9999999999 rounds to 86400000, and the clamp
    // keeps it at 23:59:59.999 instead of hour 24.
    ms = std::clamp<qint64>(ms, 0, 86400000 - 1);
    const qint64 h = ms / 3600000;
    const qint64 n = ms / 60000 % 60;
    const qint64 s = ms / 1000 % 60;
    const qint64 z = ms % 1000;
    return QStringLiteral("%1%2%3%4")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(n, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(z, 3, 10, QLatin1Char('0'));
}

// One probe: the statement tried, the type reported when it opens, and the name that begins the
// version text.
struct TProbe {
    const char* Statement;
    TqzDatabaseType Type;
    const char* Name;
};

} // namespace

QString TqzSQL::CreateTransactionId()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The fixed part is 20 characters (4 letters, 9 digits, "_", 5 GUID digits, "_"), so left(32)
    // keeps at most 12 characters of the upper-cased program name.
    const QString id
        = QStringLiteral("QZTA") + TimeDigits(Now()) + u'_' + NewId().left(5) + u'_' + UpperCaseW(program);
    return id.left(32);
}

bool TqzSQL::PrepareSQL(TStrings& SQL)
{
    // Each line is rewritten in place, and the result is always true.
    for (int i = 0; i < SQL.Count(); ++i)
        SQL.Put(i, PrepareSQL(SQL.Get(i)));
    return true;
}

QString TqzSQL::PrepareSQL(const QString& Statement)
{
    QString result = Statement;
    // The probe statements hold their SQL string literals in double quotes, and this turns them
    // into single quotes. Quotes inside values change too.
    result.replace(u'"', u'\'');
    return result;
}

QString TqzSQL::SecureSQL(const QString& InStr, bool Convert, TqzSQLQueryType SQLQueryType)
{
    QString result = InStr;
    // Escaping runs only for SELECT text with Convert set: single quotes are doubled, and each of
    // ( ) ^ " ; is wrapped in square brackets. The keyword check below runs in every case.
    if (Convert && SQLQueryType == qzSQT_SELECT) {
        result.replace(QStringLiteral("'"), QStringLiteral("''"));
        result.replace(QStringLiteral("("), QStringLiteral("[(]"));
        result.replace(QStringLiteral(")"), QStringLiteral("[)]"));
        result.replace(QStringLiteral("^"), QStringLiteral("[^]"));
        result.replace(QStringLiteral("\""), QStringLiteral("[\"]"));
        result.replace(QStringLiteral(";"), QStringLiteral("[;]"));
    }
    // The check uses an upper-cased copy with runs of blanks cut to one and blanks after ";"
    // removed, so "a;  drop  x" reads "A;DROP X". The text returned is result, not this copy.
    QString test = UpperCaseW(result);
    while (test.contains(QStringLiteral("  ")))
        test.replace(QStringLiteral("  "), QStringLiteral(" "));
    while (test.contains(QStringLiteral("; ")))
        test.replace(QStringLiteral("; "), QStringLiteral(";"));

    static const char* const words[] = { "SELECT ", "INSERT ", "UPDATE ", "DELETE ", "ALTER ", "CREATE ",
        "EXEC ", "DROP ", "MODIFY ", "DUMP ", "--" };
    static const char* const followers[] = { "FROM ", "TABLE ", "DATABASE ", "SET ", "WHERE ", "INTO ",
        "INDEX ", "VIEW ", "PRIMARY ", "KEY ", "(", ";" };
    // Only the first occurrence of each word is examined. It throws when a ";" stands just before
    // it or a follower appears in the next 10 characters: "1;DELETE" throws, and so does "SELECT *
    // FROM T", because "* FROM T" holds "FROM ".
    for (const char* word : words) {
        const QString w = QLatin1StringView(word);
        const qsizetype p = test.indexOf(w);
        if (p < 0)
            continue;
        bool attack = p > 0 && test[p - 1] == u';';
        const QString next = test.mid(p + w.size(), 10);
        for (const char* follower : followers)
            if (next.contains(QLatin1StringView(follower)))
                attack = true;
        if (attack)
            throw Exception(QStringLiteral("possible SQL injection attack detected!"));
    }
    return result;
}

TqzDatabaseType TqzSQL::GetDatabaseType(const QString& ConnectionString, QString& DatabaseVersion)
{
    // The fifth probe and the PostgreSQL answer of the second are ours: the system's own kinds.
    static const TProbe probes[] = {
        { "SELECT SERVERPROPERTY(\"PRODUCTVERSION\"), SERVERPROPERTY (\"PRODUCTLEVEL\"), SERVERPROPERTY "
          "(\"EDITION\")",
            qzDBT_MSSQL, "MSSQL" },
        { "SELECT VERSION()", qzDBT_MySQL, "MYSQL" },
        { "SELECT * FROM V$VERSION", qzDBT_Oracle, "ORACLE" },
        { "SELECT SERVICE_LEVEL, FIXPACK_NUM, BLD_LEVEL FROM TABLE (SYSPROC.ENV_GET_INST_INFO()) AS A;);",
            qzDBT_DB2, "DB2" },
        { "SELECT sqlite_version()", qzDBT_SQLite, "SQLITE" },
    };
    // A connection string the dataset rejects returns at once with the type unknown and the
    // version "Unknown".
    TqzDatabaseType result = qzDBT_Unknown;
    DatabaseVersion = QStringLiteral("Unknown");
    TqzADODataSet query;
    try {
        query.SetConnectionString(ConnectionString);
    } catch (...) {
        return result;
    }
    // Probes run in the listed order on one dataset. One that throws is skipped, and the first
    // that opens decides the result.
    for (const TProbe& probe : probes) {
        try {
            query.Close();
            query.SetCommandText(PrepareSQL(QString::fromLatin1(probe.Statement)));
            query.Open();
        } catch (...) {
            continue;
        }
        result = probe.Type;
        QString name = QLatin1StringView(probe.Name);
        // A server answering the MySQL probe whose first field starts with "PostgreSQL", in any
        // case, is reported as PostgreSQL.
        if (probe.Type == qzDBT_MySQL && query.FieldCount() > 0
            && query.Fields(0).AsString().startsWith(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive)) {
            result = qzDBT_PostgreSQL;
            name = QStringLiteral("POSTGRESQL");
        }
        DatabaseVersion = name;
        // The version text is the name followed by every field of the first row, each after a
        // blank.
        for (int i = 0; i < query.FieldCount(); ++i)
            DatabaseVersion += u' ' + query.Fields(i).AsString();
        break;
    }
    query.Close();
    return result;
}

TqzDatabaseType TqzSQL::GetDatabaseType(const QString& ConnectionString)
{
    QString version;
    return GetDatabaseType(ConnectionString, version);
}

bool TqzSQL::GetTables(const QString& ConnectionString, TqzDatabaseType DatabaseType, TStringList& Tables)
{
    QString statement;
    // MSSQL and MySQL share the INFORMATION_SCHEMA query. Any type without a case, unknown
    // included, throws.
    switch (DatabaseType) {
    case qzDBT_MSSQL:
    case qzDBT_MySQL:
        statement = QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES ORDER BY TABLE_NAME");
        break;
    case qzDBT_Oracle:
        statement = QStringLiteral("SELECT TABLE_NAME FROM DBA_TABLES ORDER BY TABLE_NAME");
        break;
    case qzDBT_DB2:
        statement = QStringLiteral("SELECT TABNAME AS TABLE_NAME FROM SYSCAT.TABLES ORDER BY TABLE_NAME");
        break;
    case qzDBT_PostgreSQL:
        statement = QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES "
                                   "WHERE TABLE_SCHEMA = CURRENT_SCHEMA() ORDER BY TABLE_NAME");
        break;
    case qzDBT_SQLite:
        // The escaped underscore makes LIKE match a literal "_", so only names beginning "sqlite_"
        // are left out, not any "sqlite" plus one character.
        statement
            = QStringLiteral("SELECT name AS TABLE_NAME FROM sqlite_master "
                             "WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
        break;
    default:
        throw Exception(QStringLiteral("unsupported database type"));
    }
    TqzADODataSet query;
    query.SetConnectionString(ConnectionString);
    query.SetCommandText(PrepareSQL(statement));
    query.Open();
    // Names are appended to Tables, which is not cleared first. Each statement names its column
    // TABLE_NAME, which is what this reads.
    for (query.First(); !query.Eof(); query.Next())
        Tables.Add(query.FieldByName(QStringLiteral("TABLE_NAME")).AsString());
    return true;
}

bool TqzSQL::GetColumns(
    const QString& ConnectionString, TqzDatabaseType DatabaseType, const QString& Table, TStringList& Columns)
{
    QString statement;
    switch (DatabaseType) {
    case qzDBT_MSSQL:
    case qzDBT_MySQL:
        statement = QStringLiteral(
            "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :TABLE_NAME");
        break;
    case qzDBT_Oracle:
        statement = QStringLiteral("SELECT COLUMN_NAME FROM COLS WHERE TABLE_NAME = :TABLE_NAME");
        break;
    case qzDBT_DB2:
        statement
            = QStringLiteral("SELECT COLNAME AS COLUMN_NAME FROM SYSCAT.COLUMNS WHERE TABNAME = :TABLE_NAME");
        break;
    case qzDBT_PostgreSQL:
        // Unquoted names are kept in lower case by PostgreSQL.
        statement = QStringLiteral("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS "
                                   "WHERE TABLE_SCHEMA = CURRENT_SCHEMA() "
                                   "AND (TABLE_NAME = :TABLE_NAME OR TABLE_NAME = LOWER(:TABLE_NAME)) "
                                   "ORDER BY ORDINAL_POSITION");
        break;
    case qzDBT_SQLite:
        statement = QStringLiteral("SELECT name AS COLUMN_NAME FROM pragma_table_info(:TABLE_NAME)");
        break;
    default:
        throw Exception(QStringLiteral("unsupported database type"));
    }
    TqzADODataSet query;
    query.SetConnectionString(ConnectionString);
    // The table name goes in through the bound parameter TABLE_NAME, not the statement text. This
    // statement is not passed through PrepareSQL.
    query.SetCommandText(statement);
    query.Parameters().ParamByName(QStringLiteral("TABLE_NAME")).SetValue(Table);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        Columns.Add(query.FieldByName(QStringLiteral("COLUMN_NAME")).AsString());
    return true;
}
