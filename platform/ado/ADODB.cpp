/*
 * Provides ADO-style connection, dataset, command and parameter objects over the Qt SQLite,
 * PostgreSQL and ODBC drivers, with an extra direct path into the sqlite3 library. TADOConnection
 * turns an OLE DB style connection string into a driver configuration on first use. It then keeps
 * one opened QSqlDatabase per thread, each with its own caches of prepared statements keyed by
 * text. Statements written with :NAME placeholders are rewritten to "?" and bound from a
 * TParameters list by name. TCustomADODataSet reads rows into memory or streams them forward only,
 * and writes edits back as generated INSERT, UPDATE and DELETE statements keyed on the primary key
 * or the row's values. Access files are read through a converted, read-only SQLite copy.
 */
#include "platform/ado/ADODB.h"

#include "platform/ado/AccessImport.h"
#include "platform/ado/ConnectionString.h"
#include "platform/rtl/Utf.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unordered_map>

namespace {

// TDateTime counts days from this date, with the time of day as the fraction; every TDateTime
// conversion here uses it.
const QDate DateTimeEpoch(1899, 12, 30);

// A statement with its ":NAME" placeholders turned into "?", and the names in order of appearance.
struct TParsedStatement {
    QString Text;
    QStringList Names;
};

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// One pass copies the text character by character, stepping over literals and comments whole.
// Example: "SELECT a FROM t WHERE x = :id AND y::text = ':z' -- :c" becomes "SELECT a FROM t WHERE
// x = ? AND y::text = ':z' -- :c" with Names holding just "id". A name used twice appears twice in
// Names, once per "?".
TParsedStatement ParseStatement(const QString& SQL)
{
    TParsedStatement result;
    const qsizetype n = SQL.size();
    result.Text.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = SQL[i];
        // Literals, quoted names and comments are copied untouched.
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A bracket closes with ']', any other opener with itself. Inside quotes a doubled
            // closer is an escaped quote, so 'it''s' stays one literal; brackets have no escape.
            const QChar close = c == u'[' ? u']' : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (SQL[j] == close) {
                    if (close != u']' && j + 1 < n && SQL[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the text; the min keeps j within it.
            j = std::min(j + 1, n);
            result.Text += QStringView(SQL).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'-' && i + 1 < n && SQL[i + 1] == u'-') {
            // The comment stops before the newline, which is then copied as an ordinary character.
            qsizetype j = SQL.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            result.Text += QStringView(SQL).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && SQL[i + 1] == u'*') {
            qsizetype j = SQL.indexOf(QStringLiteral("*/"), i + 2);
            // An unterminated block comment takes the rest of the text.
            j = j < 0 ? n : j + 2;
            result.Text += QStringView(SQL).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u':') {
            // "::" is a cast, not a parameter.
            if (i + 1 < n && SQL[i + 1] == u':') {
                result.Text += QStringLiteral("::");
                i += 2;
                continue;
            }
            // A colon not followed by a letter or '_' stays as text, so ":1" or ": x" are not
            // parameters. A name then runs over letters, digits and '_'.
            if (i + 1 < n && IsNameStart(SQL[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && IsNameChar(SQL[j]))
                    ++j;
                // The name is stored without its colon.
                result.Names << SQL.mid(i + 1, j - i - 1);
                result.Text += u'?';
                i = j;
                continue;
            }
        }
        result.Text += c;
        ++i;
    }
    return result;
}

// An empty text that Qt does not take for NULL.
QString EmptyText()
{
    // A default QString is null, and null text would bind as NULL. Truncating a one-character
    // string leaves an empty but non-null string.
    QString s(1, u' ');
    s.truncate(0);
    return s;
}

// SQLite takes a leading U+FEFF or U+FFFE of UTF-16 text for a byte-order mark and drops it (swapping
// the bytes of the rest for U+FFFE): such a text is bound behind a mark of its own, which SQLite drops.
bool SQLiteTakesForMark(const QString& Text)
{
    return !Text.isEmpty() && (Text.front() == QChar(0xFEFF) || Text.front() == QChar(0xFFFE));
}

QString BehindMark(const QString& Text)
{
    return QChar(0xFEFF) + Text;
}

bool IsSQLite(const QSqlQuery& Query)
{
    return Query.driver() && Query.driver()->dbmsType() == QSqlDriver::SQLite;
}

// Values are bound as the database expects them: text never as NULL, date-times as text. SQLite tells
// that the value is bound for SQLite.
QVariant BindValue(const QVariant& Value, bool SQLite = false)
{
    // Strings are handled before the null test, so a null QString binds as empty text, never as
    // NULL.
    if (Value.typeId() == QMetaType::QString) {
        const QString s = Value.toString();
        if (SQLite && SQLiteTakesForMark(s))
            return BehindMark(s);
        return s.isNull() ? QVariant(EmptyText()) : Value;
    }
    // Invalid or null values of other types pass on as they are and bind as NULL.
    if (!Value.isValid() || Value.isNull())
        return Value;
    switch (Value.typeId()) {
    case QMetaType::QDateTime:
        // Date-times go as text with milliseconds, in the same form DateTimeToSQLText produces.
        return Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return Value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return Value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    default:
        return Value;
    }
}

// Column types outside this list, such as an unknown declared type, give ftUnknown.
TFieldType FieldTypeOf(QMetaType Type)
{
    switch (Type.id()) {
    case QMetaType::QString:
        return ftWideString;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
        return ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return ftLargeint;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Float:
    case QMetaType::Double:
        return ftFloat;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftUnknown;
    }
}

// The fixed formats are tried in order and keep Qt's default local time. Only the ISO fallback can
// carry a zone offset, and its result is converted to local time. Ok is set on every path and must
// not be null.
QDateTime ParseDateTime(const QString& Text, bool* Ok)
{
    const QString t = Text.trimmed();
    static const QString formats[]
        = { QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
              QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
              QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd") };
    for (const QString& f : formats) {
        QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid()) {
            *Ok = true;
            return dt;
        }
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (dt.isValid()) {
        *Ok = true;
        return dt.toLocalTime();
    }
    *Ok = false;
    return QDateTime();
}

QString FormatFloat(double Value)
{
    // Whole numbers below 1e15 print without a fraction or exponent: 3.0 gives "3". Others use 15
    // significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
    if (std::isfinite(Value) && Value == std::floor(Value) && std::fabs(Value) < 1e15)
        return QString::number(qlonglong(Value));
    return QString::number(Value, 'g', 15);
}

QString ProviderKey(const QString& Provider)
{
    // Trimmed and lower-cased so provider names compare without regard to case or spaces: " SQLite
    // " gives "sqlite".
    QString p = Provider.trimmed().toLower();
    return p;
}

bool StartsWithAny(const QString& Text, std::initializer_list<const char*> Prefixes)
{
    for (const char* prefix : Prefixes)
        if (Text.startsWith(QLatin1StringView(prefix)))
            return true;
    return false;
}

bool LooksLikeWindowsPath(const QString& Path)
{
    // A UNC path ("\\server\...") or a drive letter followed by a slash or backslash: "C:\db.mdb"
    // and "c:/x" match, while "C:db" does not.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return Path.startsWith(QStringLiteral("\\\\")) || drive.match(Path).hasMatch();
}

QString OdbcValue(const QString& Value)
{
    // Values with ';', braces or edge spaces are put in braces, and each '}' inside is doubled:
    // "a;b}" becomes "{a;b}}}".
    if (Value.contains(u';') || Value.contains(u'{') || Value.contains(u'}') || Value.startsWith(u' ')
        || Value.endsWith(u' ')) {
        QString v = Value;
        v.replace(u'}', QStringLiteral("}}"));
        return u'{' + v + u'}';
    }
    return Value;
}

const QString ReadOnlyText = QStringLiteral(
    "Cannot write to the Access database \"%1\": Access database files are opened read-only on this system");

} // namespace

QDateTime DateTimeToQDateTime(TDateTime Value)
{
    // floor keeps the time fraction positive for negative values. -0.25 gives day -1 at 18:00, and
    // 1.5 gives the day after the epoch at 12:00. Milliseconds are rounded to the nearest.
    const double days = std::floor(Value);
    const qint64 msecs = qint64(std::llround((Value - days) * 86400000.0));
    return QDateTime(DateTimeEpoch.addDays(qint64(days)), QTime(0, 0)).addMSecs(msecs);
}

QString DateTimeToSQLText(TDateTime Value)
{
    return DateTimeToQDateTime(Value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

TDateTime QDateTimeToDateTime(const QDateTime& Value)
{
    // Any value is first turned into local time, so a UTC or offset date-time becomes local
    // wall-clock days and fraction.
    const QDateTime local = Value.timeSpec() == Qt::LocalTime ? Value : Value.toLocalTime();
    return double(DateTimeEpoch.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QVariant VariantToQVariant(const Variant& Value)
{
    // Deref follows a by-reference Variant. Masking the type drops flag bits so only the base type
    // decides the case.
    const Variant& v = Value.Deref();
    switch (v.VarType() & varTypeMask) {
    case varEmpty:
    case varNull:
        return QVariant();
    case varBoolean:
        return v.ToBool();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // Every signed or narrower integer type comes out as a qlonglong, whatever its width.
        return qlonglong(v.ToInt64());
    case varUInt64:
        return qulonglong(v.RawInt());
    case varSingle:
    case varDouble:
    case varCurrency:
        return v.ToDouble();
    case varDate:
        return DateTimeToQDateTime(v.ToDate());
    case varString:
        // varString holds single-byte text, read as Latin-1.
        return QString::fromLatin1(v.RawBytes());
    default:
        return v.ToString();
    }
}

Variant QVariantToVariant(const QVariant& Value)
{
    // Invalid and null values both become Variant::Null.
    if (!Value.isValid() || Value.isNull())
        return Variant::Null();
    switch (Value.typeId()) {
    case QMetaType::Bool:
        return Variant(Value.toBool());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
        return Variant(Value.toInt());
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // UInt goes to the 64-bit branch because its range does not fit a signed int.
        return Variant(static_cast<long long>(Value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Variant(static_cast<unsigned long long>(Value.toULongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
        return Variant(Value.toDouble());
    case QMetaType::QDateTime:
        return Variant::FromDate(QDateTimeToDateTime(Value.toDateTime()));
    case QMetaType::QDate:
        // A plain date becomes whole days with no time part. QTime has no case of its own and
        // falls to text.
        return Variant::FromDate(double(DateTimeEpoch.daysTo(Value.toDate())));
    case QMetaType::QByteArray:
        return Variant(Value.toByteArray());
    default:
        return Variant(Value.toString());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Connection

struct TADOConnection::TConfig {
    QString Provider;
    QString Driver; // QSQLITE, QPSQL, QODBC
    QString DatabaseName;
    QString Host;
    // -1 means not given; a port is applied only when positive.
    int Port = -1;
    QString User;
    QString Password;
    QString Options;
    QString DataSource;
    // Set for the converted Access copy. The SQLite file is then opened read-only and every write
    // path raises the read-only message.
    bool ReadOnly = false;
    // A real database file, not ":memory:". Only such a file gets the WAL settings in
    // ApplySessionSettings.
    bool SQLiteFile = false;
    // Holds the folder of the converted Access copy. It lives as long as the configuration, and
    // QTemporaryDir removes it on destruction by default.
    std::unique_ptr<QTemporaryDir> CopyDir;
};

struct TADOConnection::TPreparedStatement {
    QStringList Names; // parameter names, one per "?" in order
    bool Plain = false; // run unprepared: no placeholders
    QString Text; // the text given to the database
    std::unique_ptr<QSqlQuery> Query;
    std::shared_ptr<const TFieldDefs> Fields; // described at the last execution that returned rows
    // Value of the owner's Uses counter at the last hand-out; the smallest is evicted when the
    // cache is full.
    quint64 LastUse = 0;
    qint64 SchemaVersion = -1; // SQLite: the schema the statement was prepared on
};

struct TADOConnection::TThreadConnection {
    // Matched against QThread::currentThread() to find the calling thread's entry.
    QThread* Thread = nullptr;
    // Registered name of this QSqlDatabase connection, unique per connection object and open.
    QString Name;
    QSqlDatabase Db;
    // Only 0 or 1: BeginTrans refuses a nested transaction.
    int TransDepth = 0;
    // Prepared statements by text and parameter check.
    std::unordered_map<QString, std::unique_ptr<TPreparedStatement>> Statements;
    quint64 Uses = 0;
    // Prepared once per thread and reused by SQLiteSchemaVersion.
    std::unique_ptr<QSqlQuery> SchemaQuery;
    // SQLite statements read straight from the library, by text.
    std::unordered_map<QString, std::shared_ptr<TDirectStatement>> Direct;
};

struct TADOConnection::TDirectStatement {
    // Handle the statement was prepared on. A cached statement on another handle means the
    // database was opened again.
    sqlite3* Db = nullptr;
    sqlite3_stmt* Stmt = nullptr;
    QStringList Names; // parameter names, one per "?" in order
    std::shared_ptr<const TFieldDefs> Fields; // described at the last execution
    bool Busy = false; // a cursor is reading it
    bool Rows = true; // it returns rows (else it is run as a command)
    bool Utf8 = true; // the database stores its texts as UTF-8
    // Held through shared_ptr, so a running row stream keeps the statement alive even after the
    // cache drops it.
    ~TDirectStatement() { sqlite3_finalize(Stmt); }
};

TADOConnection::TADOConnection() = default;

TADOConnection::TADOConnection(const QString& ConnectionString)
    : FConnectionString(ConnectionString)
{
}

TADOConnection::~TADOConnection()
{
    // A destructor must not throw, so errors from Close are swallowed.
    try {
        Close();
    } catch (...) {
    }
}

void TADOConnection::SetConnectionString(const QString& Value)
{
    // A changed string closes every thread's connection and drops the parsed configuration, so the
    // next use parses the new string.
    if (Value == FConnectionString)
        return;
    Close();
    FConnectionString = Value;
}

QString TADOConnection::Masked(const QString& Text) const
{
    // Messages pass through here so the connection string's secrets do not appear in them.
    return MaskSecrets(Text, FConnectionString);
}

void TADOConnection::RaiseError(const QString& What, const QSqlError& Error) const
{
    // Always throws; an empty driver message is replaced so the text never ends in ": ".
    QString text = Error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown error");
    throw EADOError(Masked(What + QStringLiteral(": ") + text));
}

void TADOConnection::Prepare()
{
    // FConfig is set only at the end, so a throw anywhere leaves no half-built configuration.
    // Called under FLock from ThreadEntry.
    auto config = std::make_unique<TConfig>();
    QString resolved;
    try {
        resolved = ResolveDataLink(FConnectionString);
    } catch (const Exception& e) {
        throw EADOError(Masked(e.Message()));
    }
    const TOleDbConnectionString cs(resolved);
    config->Provider = cs.Value(QStringLiteral("Provider")).trimmed();
    config->DataSource = cs.Value(QStringLiteral("Data Source"));
    const QString provider = ProviderKey(config->Provider);
    // The user name falls back from User ID to UID to User, and the password from Password to PWD.
    const QString user = cs.Value(
        QStringLiteral("User ID"), cs.Value(QStringLiteral("UID"), cs.Value(QStringLiteral("User"))));
    const QString password = cs.Value(QStringLiteral("Password"), cs.Value(QStringLiteral("PWD")));

    // Without a provider, the whole resolved string goes to QODBC, which needs a Driver or DSN
    // key.
    if (provider.isEmpty()) {
        if (!cs.Has(QStringLiteral("Driver")) && !cs.Has(QStringLiteral("DSN")))
            throw EADOError(QStringLiteral("No provider given in the connection string \"%1\"")
                                .arg(MaskConnectionString(FConnectionString)));
        config->Driver = QStringLiteral("QODBC");
        config->DatabaseName = resolved;
    } else if (provider == u"sqlite" || provider == u"sqlite3") {
        config->Driver = QStringLiteral("QSQLITE");
        config->DatabaseName = config->DataSource;
        // ":memory:" is an in-memory database, not a file.
        config->SQLiteFile = config->DataSource != u":memory:";
        if (config->DataSource.isEmpty())
            throw EADOError(QStringLiteral("No Data Source given for the SQLite provider"));
    } else if (provider == u"postgresql" || provider == u"postgres" || provider == u"pgsql") {
        config->Driver = QStringLiteral("QPSQL");
        QString host = config->DataSource.trimmed();
        // A trailing ":port" or ",port" is split off: "db.local:5433" gives host db.local and port
        // 5433. A host starting with '/' is a socket directory and stays whole. An explicit Port
        // key wins over both.
        static const QRegularExpression hostPort(QStringLiteral("^(.*)[:,](\\d+)$"));
        const auto m = hostPort.match(host);
        if (m.hasMatch() && !host.startsWith(u'/')) {
            host = m.captured(1);
            config->Port = m.captured(2).toInt();
        }
        if (cs.Has(QStringLiteral("Port")))
            config->Port = cs.Value(QStringLiteral("Port")).toInt();
        config->Host = host;
        config->DatabaseName
            = cs.Value(QStringLiteral("Initial Catalog"), cs.Value(QStringLiteral("Database")));
        config->User = user;
        config->Password = password;
        QStringList options;
        // A connect timeout is added only when positive; Extended Properties follow unchanged, and
        // all are joined by ';'.
        if (FConnectionTimeout > 0)
            options << QStringLiteral("connect_timeout=%1").arg(FConnectionTimeout);
        const QString extended = cs.Value(QStringLiteral("Extended Properties")).trimmed();
        if (!extended.isEmpty())
            options << extended;
        config->Options = options.join(u';');
    } else if (provider.startsWith(u"msdasql")) {
        config->Driver = QStringLiteral("QODBC");
        QString odbc = cs.Value(QStringLiteral("Extended Properties")).trimmed();
        // Given Extended Properties, they are used as the ODBC string, with UID and PWD added when
        // missing. Otherwise the string is built from the other pairs.
        if (odbc.isEmpty()) {
            // Every pair but the provider's own forms the ODBC string.
            TOleDbConnectionString rest;
            // Example: "Provider=MSDASQL;Data Source=Sales;User ID=u;Password=p" becomes
            // "DSN=Sales;UID=u;PWD=p".
            for (const auto& [key, value] : cs.Pairs()) {
                if (key.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) == 0
                    || key.compare(QStringLiteral("Persist Security Info"), Qt::CaseInsensitive) == 0)
                    continue;
                if (key.compare(QStringLiteral("Data Source"), Qt::CaseInsensitive) == 0)
                    rest.SetValue(QStringLiteral("DSN"), value);
                else if (key.compare(QStringLiteral("User ID"), Qt::CaseInsensitive) == 0)
                    rest.SetValue(QStringLiteral("UID"), value);
                else if (key.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0)
                    rest.SetValue(QStringLiteral("PWD"), value);
                else if (key.compare(QStringLiteral("Initial Catalog"), Qt::CaseInsensitive) == 0)
                    rest.SetValue(QStringLiteral("Database"), value);
                else
                    rest.SetValue(key, value);
            }
            QStringList parts;
            for (const auto& [key, value] : rest.Pairs())
                parts << key + u'=' + OdbcValue(value);
            odbc = parts.join(u';');
        } else {
            const TOleDbConnectionString inner(odbc);
            if (!user.isEmpty() && !inner.Has(QStringLiteral("UID")))
                odbc += QStringLiteral(";UID=") + OdbcValue(user);
            if (!password.isEmpty() && !inner.Has(QStringLiteral("PWD")))
                odbc += QStringLiteral(";PWD=") + OdbcValue(password);
        }
        config->DatabaseName = odbc;
    } else if (StartsWithAny(provider, { "sqloledb", "sqlncli", "msoledbsql" })) {
        config->Driver = QStringLiteral("QODBC");
        // The environment variable overrides the default ODBC driver name.
        QString driver = qEnvironmentVariable("QZ_ADO_MSSQL_DRIVER");
        if (driver.isEmpty())
            driver = QStringLiteral("ODBC Driver 18 for SQL Server");
        QStringList parts { QStringLiteral("Driver=") + OdbcValue(driver),
            QStringLiteral("Server=") + OdbcValue(config->DataSource) };
        const QString catalog = cs.Value(QStringLiteral("Initial Catalog"));
        if (!catalog.isEmpty())
            parts << QStringLiteral("Database=") + OdbcValue(catalog);
        const QString integrated = cs.Value(QStringLiteral("Integrated Security")).trimmed();
        // SSPI or true asks for a trusted connection. Otherwise UID and PWD are always written,
        // even when empty.
        if (integrated.compare(QStringLiteral("SSPI"), Qt::CaseInsensitive) == 0
            || integrated.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            parts << QStringLiteral("Trusted_Connection=yes");
        else {
            parts << QStringLiteral("UID=") + OdbcValue(user);
            parts << QStringLiteral("PWD=") + OdbcValue(password);
        }
        config->DatabaseName = parts.join(u';');
    } else if (StartsWithAny(provider, { "microsoft.jet.oledb", "microsoft.ace.oledb" })) {
        // The file is read through SQLite, so a Windows-style path is refused with the
        // file-not-found wording.
        const QString file = config->DataSource.trimmed();
        if (file.isEmpty() || LooksLikeWindowsPath(file))
            throw EADOError(QStringLiteral("Could not find file '%1'.").arg(file));
        config->Driver = QStringLiteral("QSQLITE");
        const QFileInfo info(file);
        // A missing file in an existing folder becomes a new SQLite database. An empty or SQLite
        // file is opened as it is, and an Access file is converted. Anything else is refused.
        if (!info.exists()) {
            if (!info.absoluteDir().exists())
                throw EADOError(QStringLiteral("Could not find file '%1'.").arg(file));
            config->DatabaseName = file;
            config->SQLiteFile = true;
        } else if (info.size() == 0 || IsSQLiteFile(file)) {
            config->DatabaseName = file;
            config->SQLiteFile = true;
        } else if (IsAccessFile(file)) {
            // The converted copy lives in a fresh temporary folder owned by the configuration.
            config->CopyDir = std::make_unique<QTemporaryDir>();
            if (!config->CopyDir->isValid())
                throw EADOError(
                    QStringLiteral("Cannot create a temporary folder for the Access database \"%1\"")
                        .arg(file));
            config->DatabaseName = config->CopyDir->filePath(QStringLiteral("copy.sqlite"));
            CopyAccessToSQLite(file, config->DatabaseName);
            // Changes to the copy would never reach the Access file, so the copy is opened
            // read-only.
            config->ReadOnly = true;
        } else {
            throw EADOError(QStringLiteral("Unrecognized database format '%1'.").arg(file));
        }
    } else {
        throw EADOError(QStringLiteral("Provider cannot be found. It may not be properly installed (%1)")
                            .arg(config->Provider));
    }
    FConfig = std::move(config);
}

QSqlDatabase TADOConnection::OpenForThread()
{
    return ThreadEntry().Db;
}

TADOConnection::TThreadConnection& TADOConnection::ThreadEntry()
{
    // FLock guards the configuration and the thread list. ThreadEntry is reached from Open,
    // Database and the transaction methods while they already hold it, so the same thread takes it
    // again.
    std::lock_guard guard(FLock);
    if (!FConfig)
        Prepare();
    QThread* current = QThread::currentThread();
    for (auto& t : FThreads)
        if (t->Thread == current) {
            if (!t->Db.isOpen() && !t->Db.open())
                RaiseError(QStringLiteral("Cannot open the database"), t->Db.lastError());
            return *t;
        }
    auto owned = std::make_unique<TThreadConnection>();
    TThreadConnection& entry = *owned;
    entry.Thread = current;
    // The object's address in hex plus a serial that grows with every new entry, so connections
    // never share a name in Qt's process-wide registry.
    entry.Name = QStringLiteral("qzado-%1-%2").arg(quintptr(this), 0, 16).arg(++FSerial);
    QSqlDatabase db = QSqlDatabase::addDatabase(FConfig->Driver, entry.Name);
    // An invalid handle means the Qt driver is unavailable. The local handle is dropped before
    // removeDatabase so the connection is no longer in use when it is removed.
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(entry.Name);
        throw EADOError(QStringLiteral("Provider cannot be found. It may not be properly installed (%1)")
                            .arg(FConfig->Driver));
    }
    db.setDatabaseName(FConfig->DatabaseName);
    if (!FConfig->Host.isEmpty())
        db.setHostName(FConfig->Host);
    if (FConfig->Port > 0)
        db.setPort(FConfig->Port);
    if (!FConfig->User.isEmpty())
        db.setUserName(FConfig->User);
    if (!FConfig->Password.isEmpty())
        db.setPassword(FConfig->Password);
    QStringList options;
    if (!FConfig->Options.isEmpty())
        options << FConfig->Options;
    if (FConfig->Driver == u"QSQLITE") {
        // The busy timeout is the command timeout in milliseconds, at least one second: 30 gives
        // 30000 and 0 gives 1000.
        options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(FCommandTimeout, 1) * 1000);
        if (FConfig->ReadOnly)
            options << QStringLiteral("QSQLITE_OPEN_READONLY");
    } else if (FConfig->Driver == u"QODBC" && FConnectionTimeout > 0) {
        options << QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(FConnectionTimeout);
    }
    db.setConnectOptions(options.join(u';'));
    // On failure the name is released before raising, so a later attempt can register again.
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(entry.Name);
        RaiseError(QStringLiteral("Cannot open the database"), error);
    }
    // Session settings run once per new thread connection. The entry is stored only after a
    // successful open.
    ApplySessionSettings(db);
    entry.Db = db;
    FThreads.push_back(std::move(owned));
    return entry;
}

QSqlQuery& TADOConnection::PreparedQuery(const QString& Text)
{
    return *PreparedStatement(Text, false).Query;
}

namespace {

// The same text with and without parameter parsing gets two keys; the prefix character keeps them
// apart.
QString StatementKey(const QString& Text, bool ParamCheck)
{
    return ParamCheck ? Text : QStringLiteral("\x01") + Text;
}

} // namespace

qint64 TADOConnection::SQLiteSchemaVersion(TThreadConnection& Entry)
{
    // Built on the first call for this thread. Each later call runs it again and then finishes it,
    // so it holds no read lock.
    if (!Entry.SchemaQuery) {
        Entry.SchemaQuery = std::make_unique<QSqlQuery>(Entry.Db);
        Entry.SchemaQuery->setForwardOnly(true);
        if (!Entry.SchemaQuery->prepare(QStringLiteral("PRAGMA schema_version")))
            RaiseError(QStringLiteral("Statement failed"), Entry.SchemaQuery->lastError());
    }
    QSqlQuery& q = *Entry.SchemaQuery;
    if (!q.exec() || !q.next())
        RaiseError(QStringLiteral("Statement failed"), q.lastError());
    const qint64 version = q.value(0).toLongLong();
    q.finish();
    return version;
}

void TADOConnection::DropPreparedStatement(const QString& Text, bool ParamCheck)
{
    ThreadEntry().Statements.erase(StatementKey(Text, ParamCheck));
}

TADOConnection::TPreparedStatement& TADOConnection::PreparedStatement(const QString& Text, bool ParamCheck)
{
    TThreadConnection& entry = ThreadEntry();
    auto& cache = entry.Statements;
    const QString key = StatementKey(Text, ParamCheck);
    const bool sqlite = FConfig->Driver == u"QSQLITE";
    // A hit for a SQLite statement that has returned rows costs one schema_version query. Other
    // hits return at once and are stamped as most recently used.
    const auto found = cache.find(key);
    if (found != cache.end()) {
        // SQLite prepares a statement anew when its tables change, but the Qt driver keeps the columns
        // it counted first: a statement returning rows is prepared again once the schema moved on.
        if (!sqlite || !found->second->Fields || found->second->SchemaVersion == SQLiteSchemaVersion(entry)) {
            found->second->LastUse = ++entry.Uses;
            return *found->second;
        }
        // The stale statement is destroyed and prepared again below.
        cache.erase(found);
    }
    auto statement = std::make_unique<TPreparedStatement>();
    // The version is stored at preparation, so a later hit can compare against it.
    if (sqlite)
        statement->SchemaVersion = SQLiteSchemaVersion(entry);
    if (ParamCheck) {
        TParsedStatement parsed = ParseStatement(Text);
        statement->Text = std::move(parsed.Text);
        statement->Names = std::move(parsed.Names);
        // With no placeholders the text runs through exec each time and is never prepared.
        statement->Plain = statement->Names.isEmpty();
    } else {
        statement->Text = Text;
    }
    statement->Query = std::make_unique<QSqlQuery>(entry.Db);
    statement->Query->setForwardOnly(true);
    // A failed preparation on a read-only connection with native code 8 or a "readonly" message
    // gives the read-only text.
    if (!statement->Plain && !statement->Query->prepare(statement->Text)) {
        const QSqlError error = statement->Query->lastError();
        if (ReadOnly()
            && (error.nativeErrorCode() == u"8" || error.text().contains(QStringLiteral("readonly"))))
            throw EADOError(ReadOnlyText.arg(DataSource()));
        RaiseError(QStringLiteral("Statement failed"), error);
    }
    constexpr size_t CacheSize = 64;
    // Only a new entry can evict: the 65th distinct text removes the one with the smallest
    // LastUse, found by a linear scan.
    if (cache.size() >= CacheSize) {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it->second->LastUse < oldest->second->LastUse)
                oldest = it;
        cache.erase(oldest);
    }
    statement->LastUse = ++entry.Uses;
    // The statement sits behind a unique_ptr, so the returned reference survives rehashing and
    // stays valid until the entry is erased.
    return *cache.emplace(key, std::move(statement)).first->second;
}

namespace {

// Whether a database keeps its texts as UTF-8, so that they are read without SQLite's own conversion.
bool StoresUtf8(sqlite3* Db)
{
    // Any failure gives false, so texts are then read through SQLite's own UTF-16 conversion.
    sqlite3_stmt* st = nullptr;
    bool utf8 = false;
    if (sqlite3_prepare_v2(Db, "PRAGMA encoding", -1, &st, nullptr) == SQLITE_OK && st
        && sqlite3_step(st) == SQLITE_ROW)
        utf8 = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "UTF-8") == 0;
    sqlite3_finalize(st);
    return utf8;
}

} // namespace

// A null result tells the caller to use the Qt driver. That happens for a connection that is not
// SQLite, a missing or foreign handle, a cached statement busy or of the other kind, or a failed
// or multi-statement preparation. The cache is keyed by the raw text.
std::shared_ptr<TADOConnection::TDirectStatement> TADOConnection::DirectStatement(
    const QString& Text, bool Rows)
{
    TThreadConnection& entry = ThreadEntry();
    if (FConfig->Driver != u"QSQLITE" || !entry.Db.driver())
        return nullptr;
    const QVariant handle = entry.Db.driver()->handle();
    // handle() wraps the driver's native pointer in a QVariant; its type name is checked before
    // the cast.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        return nullptr;
    auto& cache = entry.Direct;
    if (const auto found = cache.find(Text); found != cache.end()) {
        // A busy statement is not prepared a second time, so a nested read of the same text goes
        // through Qt instead.
        if (found->second->Db == db)
            return found->second->Busy || found->second->Rows != Rows ? nullptr : found->second;
        // The connection was opened again, so every cached statement refers to the old handle.
        cache.clear(); // the connection was opened again
    }
    TParsedStatement parsed = ParseStatement(Text);
    auto statement = std::make_shared<TDirectStatement>();
    statement->Db = db;
    const void* tail = nullptr;
    // The length is given in bytes. Whether the statement has result columns must match Rows, or
    // it is left to Qt.
    if (sqlite3_prepare16_v3(db, parsed.Text.utf16(), int(parsed.Text.size() * sizeof(QChar)),
            SQLITE_PREPARE_PERSISTENT, &statement->Stmt, &tail)
            != SQLITE_OK
        || !statement->Stmt || (sqlite3_column_count(statement->Stmt) > 0) != Rows)
        return nullptr;
    // More than one statement, or one of the other kind, is left to the Qt driver and its errors.
    const QChar* end = parsed.Text.constData() + parsed.Text.size();
    // Anything but whitespace after the first statement means more text that SQLite would not run.
    for (auto p = static_cast<const QChar*>(tail); p && p < end; ++p)
        if (!p->isSpace())
            return nullptr;
    statement->Names = std::move(parsed.Names);
    statement->Rows = Rows;
    statement->Utf8 = Rows && StoresUtf8(db);
    constexpr size_t CacheSize = 64;
    // A full cache drops every idle entry and keeps busy ones, so it can stay above 64 while many
    // are busy.
    if (cache.size() >= CacheSize)
        std::erase_if(cache, [](const auto& item) { return !item.second->Busy; });
    cache.emplace(Text, statement);
    return statement;
}

void TADOConnection::DropDirectStatement(const QString& Text)
{
    ThreadEntry().Direct.erase(Text);
}

void TADOConnection::ApplySessionSettings(QSqlDatabase& Db)
{
    QSqlQuery q(Db);
    // An in-memory database and the read-only Access copy get none of these settings.
    if (FConfig->Driver == u"QSQLITE" && FConfig->SQLiteFile && !FConfig->ReadOnly) {
        // WAL with normal synchronisation: no disk flush per statement, and committed rows stay.
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Errors from these statements are not checked.
        q.exec(QStringLiteral("PRAGMA cache_size=-32768"));
    } else if (FConfig->Driver == u"QPSQL") {
        // statement_timeout takes milliseconds, so 30 seconds gives 30000.
        if (FCommandTimeout > 0)
            q.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(FCommandTimeout) * 1000));
        q.exec(QStringLiteral("SET client_min_messages = warning"));
        // The isolation level is set for the session, so every later transaction on this thread
        // uses it. ilIsolated maps to SERIALIZABLE.
        if (FIsolationLevel == ilRepeatableRead)
            q.exec(
                QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        else if (FIsolationLevel == ilSerializable || FIsolationLevel == ilIsolated)
            q.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE"));
    }
}

void TADOConnection::Open()
{
    // FOpen is set only after the calling thread's connection is open. Any failure closes
    // everything, so no half-opened state stays.
    std::lock_guard guard(FLock);
    if (FOpen)
        return;
    if (FConnectionString.trimmed().isEmpty())
        throw EADOError(QStringLiteral("Missing ConnectionString"));
    try {
        OpenForThread();
    } catch (...) {
        CloseAll();
        throw;
    }
    FOpen = true;
}

// The caller holds FLock. Queries and statements are destroyed before their database closes.
// Dropping FConfig deletes any temporary Access copy and makes the next open parse the string
// again.
void TADOConnection::CloseAll()
{
    for (auto& t : FThreads) {
        t->Statements.clear();
        t->Direct.clear();
        t->SchemaQuery.reset();
        t->Db.close();
        t->Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(t->Name);
    }
    FThreads.clear();
    FConfig.reset();
}

void TADOConnection::Close()
{
    std::lock_guard guard(FLock);
    CloseAll();
    FOpen = false;
}

bool TADOConnection::Connected() const
{
    std::lock_guard guard(FLock);
    return FOpen;
}

void TADOConnection::SetConnected(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

// Opens when needed, then returns the calling thread's own handle.
QSqlDatabase TADOConnection::Database()
{
    std::lock_guard guard(FLock);
    if (!FOpen)
        Open();
    return OpenForThread();
}

QString TADOConnection::DriverName() const
{
    std::lock_guard guard(FLock);
    return FConfig ? FConfig->Driver : QString();
}

// Before the first open, the provider is read from a fresh parse; a parse error gives an empty
// name.
QString TADOConnection::Provider() const
{
    std::lock_guard guard(FLock);
    if (FConfig)
        return FConfig->Provider;
    try {
        return TOleDbConnectionString(ResolveDataLink(FConnectionString)).Value(QStringLiteral("Provider"));
    } catch (const Exception&) {
        return QString();
    }
}

QString TADOConnection::DataSource() const
{
    std::lock_guard guard(FLock);
    return FConfig ? FConfig->DataSource : QString();
}

bool TADOConnection::ReadOnly() const
{
    std::lock_guard guard(FLock);
    return FConfig && FConfig->ReadOnly;
}

int TADOConnection::BeginTrans()
{
    return BeginTrans(false);
}

// One level per thread. Returns 1 when started and 0 when no entry exists for this thread.
int TADOConnection::BeginTrans(bool ForWriting)
{
    std::lock_guard guard(FLock);
    QSqlDatabase db = Database();
    // Database() has just made sure the calling thread has an entry.
    for (auto& t : FThreads)
        if (t->Thread == QThread::currentThread()) {
            if (t->TransDepth > 0)
                throw EADOError(QStringLiteral("A transaction is already running on this connection"));
            // A read-only store keeps the plain BEGIN, so that a save with nothing to write still works
            // and a write fails with the read-only message.
            if (ForWriting && FConfig->Driver == u"QSQLITE" && !FConfig->ReadOnly) {
                // BEGIN IMMEDIATE takes SQLite's write lock at the start rather than at the first
                // write.
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                    RaiseError(QStringLiteral("Cannot begin a transaction"), q.lastError());
            } else if (!db.transaction())
                RaiseError(QStringLiteral("Cannot begin a transaction"), db.lastError());
            // Set only after BEGIN succeeded.
            t->TransDepth = 1;
            return 1;
        }
    return 0;
}

void TADOConnection::CommitTrans()
{
    std::lock_guard guard(FLock);
    QSqlDatabase db = Database();
    for (auto& t : FThreads)
        if (t->Thread == QThread::currentThread()) {
            if (t->TransDepth == 0)
                throw EADOError(QStringLiteral("No transaction is running on this connection"));
            // Cleared before commit, so a failed commit leaves no transaction recorded for this
            // thread.
            t->TransDepth = 0;
            if (!db.commit())
                RaiseError(QStringLiteral("Cannot commit the transaction"), db.lastError());
        }
}

void TADOConnection::RollbackTrans()
{
    std::lock_guard guard(FLock);
    QSqlDatabase db = Database();
    for (auto& t : FThreads)
        if (t->Thread == QThread::currentThread()) {
            if (t->TransDepth == 0)
                throw EADOError(QStringLiteral("No transaction is running on this connection"));
            // Cleared before the rollback for the same reason as in CommitTrans.
            t->TransDepth = 0;
            if (!db.rollback())
                RaiseError(QStringLiteral("Cannot roll the transaction back"), db.lastError());
        }
}

bool TADOConnection::InTransaction() const
{
    std::lock_guard guard(FLock);
    for (const auto& t : FThreads)
        if (t->Thread == QThread::currentThread())
            return t->TransDepth > 0;
    return false;
}

std::vector<TADOProperty> TADOConnection::Properties()
{
    std::lock_guard guard(FLock);
    // "0" when closed, "1" when alive, "2" when the check failed.
    QString status = QStringLiteral("0");
    QString dbms;
    QString version;
    if (FOpen) {
        try {
            QSqlDatabase db = OpenForThread();
            QSqlQuery q(db);
            // SQLite is taken as alive while open; other databases must answer a trivial query.
            const bool alive
                = FConfig->Driver == u"QSQLITE" ? db.isOpen() : q.exec(QStringLiteral("SELECT 1"));
            status = alive ? QStringLiteral("1") : QStringLiteral("2");
            if (FConfig->Driver == u"QSQLITE") {
                dbms = QStringLiteral("SQLite");
                if (q.exec(QStringLiteral("SELECT sqlite_version()")) && q.next())
                    version = q.value(0).toString();
            } else if (FConfig->Driver == u"QPSQL") {
                dbms = QStringLiteral("PostgreSQL");
                if (q.exec(QStringLiteral("SHOW server_version")) && q.next())
                    version = q.value(0).toString();
            } else {
                dbms = QStringLiteral("ODBC");
            }
        } catch (const Exception&) {
            status = QStringLiteral("2");
        }
    }
    return {
        { QStringLiteral("Connection Status"), status },
        { QStringLiteral("Provider Name"), Provider() },
        { QStringLiteral("Data Source"), FConfig ? FConfig->DataSource : QString() },
        { QStringLiteral("DBMS Name"), dbms },
        { QStringLiteral("DBMS Version"), version },
        { QStringLiteral("Read-Only Data Source"), ReadOnly() },
    };
}

// Names compare without regard to case. An unknown name raises the collection's not-found message.
QVariant TADOConnection::PropertyValue(const QString& Name)
{
    for (const auto& p : Properties())
        if (p.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return p.Value;
    throw EADOError(
        QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                       "ordinal (%1)")
            .arg(Name));
}

int TADOConnection::Execute(const QString& CommandText)
{
    TADOCommand command;
    command.SetConnection(this);
    // Parameter parsing is off, so colons in the text stay as written.
    command.SetParamCheck(false);
    command.SetCommandText(CommandText);
    return command.Execute();
}

// Splits on ';' outside quotes and drops "--" comments; blank pieces are not run. Example: "a;;b
// -- x;y\nc" runs "a" and then "b \nc".
void TADOConnection::ExecuteScript(const QString& Script)
{
    QString statement;
    const qsizetype n = Script.size();
    auto flush = [&] {
        if (!statement.trimmed().isEmpty())
            Execute(statement);
        statement.clear();
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Script[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = Script.indexOf(c, i + 1);
            j = j < 0 ? n : j + 1;
            statement += QStringView(Script).mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && Script[i + 1] == u'-') {
            qsizetype j = Script.indexOf(u'\n', i);
            i = j < 0 ? n : j;
        } else if (c == u';') {
            flush();
            ++i;
        } else {
            statement += c;
            ++i;
        }
    }
    flush();
}

QStringList TADOConnection::GetTableNames()
{
    QSqlDatabase db = Database();
    // Tables only, sorted without regard to case.
    QStringList tables = db.tables(QSql::Tables);
    tables.sort(Qt::CaseInsensitive);
    return tables;
}

// ---------------------------------------------------------------------------------------------------------
// Statement execution shared by datasets and commands

namespace {

// Always throws. Read-only failures get the read-only text.
[[noreturn]] void RaiseStatementError(TADOConnection& Connection, const QSqlError& Error)
{
    if (Connection.ReadOnly()
        && (Error.nativeErrorCode() == u"8" || Error.text().contains(QStringLiteral("readonly"))))
        throw EADOError(ReadOnlyText.arg(Connection.DataSource()));
    Connection.RaiseError(QStringLiteral("Statement failed"), Error);
}

// Finishes a query when the caller is done with it, so that no statement keeps a lock.
struct TFinish {
    // The destructor also runs when the caller throws.
    QSqlQuery& Query;
    ~TFinish() { Query.finish(); }
};

bool IsStalePlan(const QSqlError& Error)
{
    // PostgreSQL refuses a prepared statement whose result columns changed with the table.
    return Error.nativeErrorCode() == u"0A000"
        || Error.text().contains(QStringLiteral("cached plan must not change result type"));
}

// PostgreSQL's result behind a query of the Qt driver; none for other drivers. The driver decodes texts
// and names with QString::fromUtf8, which drops a leading U+FEFF as a byte-order mark: those that
// begin with one are decoded again from the result's bytes.
const PGresult* PgResult(const QSqlQuery& Query)
{
    // Only the PostgreSQL driver's result qualifies; its handle's type name is checked before the
    // cast.
    if (!Query.driver() || Query.driver()->dbmsType() != QSqlDriver::PostgreSQL || !Query.result())
        return nullptr;
    // The driver's handle names the type behind the PGresult typedef.
    const QVariant handle = Query.result()->handle();
    if (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0)
        return nullptr;
    return *static_cast<const PGresult* const*>(handle.constData());
}

bool BeginsWithFeff(const char* Utf8)
{
    // The three UTF-8 bytes of U+FEFF. The && stops at the first byte that differs, so a shorter
    // string is never read past its end.
    return Utf8 && Utf8[0] == '\xEF' && Utf8[1] == '\xBB' && Utf8[2] == '\xBF';
}

// The current row of a query into Row.
void ReadQtRow(const QSqlQuery& Query, QVariant* Row, int Columns)
{
    for (int i = 0; i < Columns; ++i)
        Row[i] = Query.value(i);
    const PGresult* result = PgResult(Query);
    if (!result)
        return;
    // The row as the driver finds it: a forward-only result holds the current row alone.
    const int row = Query.isForwardOnly() ? 0 : Query.at();
    for (int i = 0; i < Columns && i < PQnfields(result); ++i) {
        // Only non-null strings can have lost their leading mark.
        if (Row[i].typeId() != QMetaType::QString || Row[i].isNull())
            continue;
        const char* text = PQgetvalue(result, row, i);
        if (BeginsWithFeff(text))
            Row[i] = Utf8ToUnicode(text);
    }
}

// The field names of a query's record.
QString FieldNameOf(const QSqlRecord& Record, const PGresult* Result, int Index)
{
    // Only a PostgreSQL name starting with the mark is decoded again; others come from the record.
    if (Result && Index < PQnfields(Result)) {
        const char* name = PQfname(Result, Index);
        if (BeginsWithFeff(name))
            return Utf8ToUnicode(name);
    }
    return Record.fieldName(Index);
}

// The fields a statement returns, described once per prepared statement and again when its columns
// change (a changed table behind "SELECT *").
std::shared_ptr<const TFieldDefs> DescribeFields(
    const QSqlQuery& Query, TADOConnection::TPreparedStatement* Statement)
{
    const QSqlRecord record = Query.record();
    const PGresult* result = PgResult(Query);
    std::shared_ptr<const TFieldDefs>* cached = Statement ? &Statement->Fields : nullptr;
    // The cached list is reused when count, names and types all match. AdoptFields compares list
    // pointers, so an equal reused list lets it keep its field objects. Without a prepared
    // statement a fresh list is built each time.
    if (cached && *cached && int((*cached)->size()) == record.count()) {
        bool same = true;
        for (int i = 0; same && i < record.count(); ++i) {
            const TFieldDef& def = (**cached)[size_t(i)];
            same = def.Name == FieldNameOf(record, result, i)
                && def.Type == FieldTypeOf(record.field(i).metaType());
        }
        if (same)
            return *cached;
    }
    auto defs = std::make_shared<TFieldDefs>();
    defs->reserve(size_t(record.count()));
    for (int i = 0; i < record.count(); ++i)
        defs->push_back({ FieldNameOf(record, result, i), FieldTypeOf(record.field(i).metaType()) });
    if (cached)
        *cached = defs;
    return defs;
}

// The parameter of a placeholder: the list holds one parameter per distinct name in the order of the
// statement, so the one at the same position is tried first.
const TParameter* ParameterAt(TParameters* Parameters, int Index, const QString& Name)
{
    if (!Parameters)
        return nullptr;
    // Positions are compared with exact case and FindParam without case. Example: Names [id, id]
    // against parameters [id]: index 1 misses, and FindParam finds "id".
    if (Index < Parameters->Count()) {
        TParameter& p = Parameters->Items(Index);
        if (p.Name() == Name)
            return &p;
    }
    return Parameters->FindParam(Name);
}

// Runs a statement and hands the executed query and its prepared statement (none for a statement run
// without parameter check) to Use. Statements are prepared once per connection and text.
template <typename F>
void RunStatement(
    TADOConnection& Connection, const QString& SQL, TParameters* Parameters, bool ParamCheck, F&& Use)
{
    // A fresh unprepared query each call, with the text run as written.
    if (!ParamCheck) {
        QSqlQuery q(Connection.Database());
        q.setForwardOnly(true);
        if (!q.exec(SQL))
            RaiseStatementError(Connection, q.lastError());
        TFinish finish { q };
        Use(q, static_cast<TADOConnection::TPreparedStatement*>(nullptr));
        return;
    }
    // At most two passes. A stale plan is dropped and prepared once more, but only outside a
    // transaction; inside one the error is raised.
    for (int attempt = 0;; ++attempt) {
        TADOConnection::TPreparedStatement& statement = Connection.PreparedStatement(SQL, true);
        QSqlQuery& q = *statement.Query;
        bool ok;
        if (statement.Plain) {
            ok = q.exec(statement.Text);
        } else {
            const bool sqlite = IsSQLite(q);
            int index = 0;
            for (const QString& name : statement.Names) {
                const TParameter* p = ParameterAt(Parameters, index, name);
                // Placeholders are bound by position; a name with no parameter binds NULL.
                q.bindValue(index++, BindValue(p ? p->Value() : QVariant(), sqlite));
            }
            ok = q.exec();
        }
        if (!ok) {
            const QSqlError error = q.lastError();
            q.finish();
            if (attempt == 0 && !statement.Plain && IsStalePlan(error) && !Connection.InTransaction()) {
                Connection.DropPreparedStatement(SQL, true);
                continue;
            }
            RaiseStatementError(Connection, error);
        }
        // Finished after Use returns or throws, so the cached query keeps no lock or result.
        TFinish finish { q };
        Use(q, &statement);
        return;
    }
}

// Runs a statement of our own with "?" placeholders and returns the number of rows it changed.
int RunBound(TADOConnection& Connection, const QString& SQL, const std::vector<QVariant>& Binds)
{
    // The text already holds "?" and goes straight to the statement cache without parameter
    // parsing.
    QSqlQuery& q = Connection.PreparedQuery(SQL);
    TFinish finish { q };
    const bool sqlite = IsSQLite(q);
    int index = 0;
    for (const QVariant& v : Binds)
        q.bindValue(index++, BindValue(v, sqlite));
    if (!q.exec())
        RaiseStatementError(Connection, q.lastError());
    // Read before TFinish's destructor runs at return.
    return q.numRowsAffected();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Parameters

TParameter* TParameters::FindParam(const QString& Name)
{
    // Case-insensitive, so :Id and :ID are one parameter.
    for (auto& p : FItems)
        if (p->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParameter& TParameters::ParamByName(const QString& Name)
{
    if (TParameter* p = FindParam(Name))
        return *p;
    throw EADOError(QStringLiteral("Parameter %1 not found").arg(Name));
}

TParameter& TParameters::AddParameter(const QString& Name)
{
    // An existing parameter is returned unchanged, value and all.
    if (TParameter* p = FindParam(Name))
        return *p;
    FItems.push_back(std::make_unique<TParameter>(Name));
    return *FItems.back();
}

void TParameters::ParseSQL(const QString& SQL)
{
    // Existing parameters are moved over by name, so their values survive. New names get fresh
    // ones, and names gone from the text are dropped. Example: ":a :b :A" with old [b=5] gives [a,
    // b=5].
    std::vector<std::unique_ptr<TParameter>> old;
    old.swap(FItems);
    for (const QString& name : ParseStatement(SQL).Names) {
        if (FindParam(name))
            continue;
        auto it = std::find_if(old.begin(), old.end(),
            [&](const auto& p) { return p && p->Name().compare(name, Qt::CaseInsensitive) == 0; });
        if (it != old.end())
            FItems.push_back(std::move(*it));
        else
            FItems.push_back(std::make_unique<TParameter>(name));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Fields

TField::TField(TCustomADODataSet* DataSet, int Index, const QString& Name, TFieldType Type)
    : FDataSet(DataSet)
    , FIndex(Index)
    , FName(Name)
    , FType(Type)
{
}

QVariant TField::Value() const
{
    return FDataSet->FieldValue(FIndex);
}

// A reference into the current row or edit buffer, valid until either changes.
const QVariant& TField::ValueRef() const
{
    return FDataSet->FieldValue(FIndex);
}

void TField::SetValue(const QVariant& Value)
{
    FDataSet->SetFieldValue(FIndex, Value);
}

bool TField::IsNull() const
{
    const QVariant& v = FDataSet->FieldValue(FIndex);
    return !v.isValid() || v.isNull();
}

// A null value gives an empty string.
QString TField::AsString() const
{
    const QVariant& v = FDataSet->FieldValue(FIndex);
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatFloat(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

void TField::SetAsString(const QString& Value)
{
    // A null string is stored as empty text, not NULL.
    SetValue(Value.isNull() ? EmptyText() : Value);
}

Int64 TField::AsLargeInt() const
{
    const QVariant& v = FDataSet->FieldValue(FIndex);
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    Int64 result;
    // Floats round with nearbyint under the current rounding mode, so 2.5 gives 2 by default.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return Int64(std::nearbyint(v.toDouble()));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // Text is trimmed and must be a whole number: " 42 " gives 42, while "4.0" raises.
    result = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return result;
}

int TField::AsInteger() const
{
    // Values outside int range are cut to int.
    return int(AsLargeInt());
}

void TField::SetAsInteger(int Value)
{
    SetValue(Value);
}

void TField::SetAsLargeInt(Int64 Value)
{
    SetValue(qlonglong(Value));
}

double TField::AsFloat() const
{
    const QVariant& v = FDataSet->FieldValue(FIndex);
    if (!v.isValid() || v.isNull())
        return 0.0;
    // A date-time is returned as TDateTime; other values go through text.
    if (v.typeId() == QMetaType::QDateTime)
        return QDateTimeToDateTime(v.toDateTime());
    bool ok = false;
    const double result = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return result;
}

void TField::SetAsFloat(double Value)
{
    SetValue(Value);
}

bool TField::AsBoolean() const
{
    const QVariant& v = FDataSet->FieldValue(FIndex);
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Words are matched case-insensitively after trimming. Anything else must be numeric, where
    // non-zero is true and "0.0" is false; "abc" raises.
    const QString s = v.toString().trimmed().toUpper();
    if (s == u"TRUE" || s == u"T" || s == u"Y" || s == u"YES")
        return true;
    if (s == u"FALSE" || s == u"F" || s == u"N" || s == u"NO" || s.isEmpty())
        return false;
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(v.toString()));
    return d != 0.0;
}

void TField::SetAsBoolean(bool Value)
{
    SetValue(Value);
}

TDateTime TField::AsDateTime() const
{
    return ColumnToDateTime(FDataSet->FieldValue(FIndex));
}

TDateTime ColumnToDateTime(const QVariant& v)
{
    // Null reads as 0.0, which is the epoch itself.
    if (!v.isValid() || v.isNull())
        return 0.0;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(v.toDateTime());
    case QMetaType::QDate:
        // A date alone becomes whole days.
        return double(DateTimeEpoch.daysTo(v.toDate()));
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        // Numbers are taken as TDateTime values already.
        return v.toDouble();
    default: {
        bool ok = false;
        const QDateTime dt = ParseDateTime(v.toString(), &ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
        return QDateTimeToDateTime(dt);
    }
    }
}

void TField::SetAsDateTime(TDateTime Value)
{
    SetValue(DateTimeToQDateTime(Value));
}

// ---------------------------------------------------------------------------------------------------------
// Dataset

TCustomADODataSet::TCustomADODataSet() = default;

TCustomADODataSet::~TCustomADODataSet() = default;

void TCustomADODataSet::SetConnection(TADOConnection* Value)
{
    // Closing first, dropping any owned connection and forgetting the resolved table keep old
    // state off the new connection.
    Close();
    FConnection = Value;
    FOwnConnection.reset();
    FResolvedFor.clear();
}

QString TCustomADODataSet::ConnectionString() const
{
    return FConnection ? FConnection->ConnectionString() : QString();
}

void TCustomADODataSet::SetConnectionString(const QString& Value)
{
    Close();
    // An owned connection is created once and reused for later strings.
    if (!FOwnConnection)
        FOwnConnection = std::make_unique<TADOConnection>();
    FOwnConnection->SetConnectionString(Value);
    FConnection = FOwnConnection.get();
    FResolvedFor.clear();
}

TADOConnection& TCustomADODataSet::ActiveConnection()
{
    if (!FConnection)
        throw EADOError(QStringLiteral("Missing Connection or ConnectionString"));
    // The dataset's command timeout reaches the connection only when this call opens it.
    if (!FConnection->Connected()) {
        FConnection->SetCommandTimeout(FCommandTimeout);
        FConnection->Open();
    }
    return *FConnection;
}

QString TCustomADODataSet::CommandText() const
{
    return FCommandText;
}

void TCustomADODataSet::SetCommandText(const QString& Value)
{
    if (Active())
        Close();
    FCommandText = Value;
}

QString TCustomADODataSet::EffectiveCommandText() const
{
    // In table mode the text is a table name.
    if (FCommandType == cmdTable || FCommandType == cmdTableDirect)
        return QStringLiteral("SELECT * FROM ") + FCommandText;
    return FCommandText;
}

TParameters& TCustomADODataSet::Parameters()
{
    const QString text = EffectiveCommandText();
    // Parsed lazily, only when the effective text changed. With parameter check off the list is
    // left as it is.
    if (FParamCheck && text != FParsedText) {
        FParameters.ParseSQL(text);
        FParsedText = text;
    }
    return FParameters;
}

struct TCustomADODataSet::TRowStream {
    virtual ~TRowStream() = default;
    // Reads the next row into Row; false after the last one.
    virtual bool Next(QVariant* Row, int Columns) = 0;
};

namespace {

class TQtRowStream final : public TCustomADODataSet::TRowStream {
public:
    explicit TQtRowStream(std::unique_ptr<QSqlQuery> Query)
        : FQuery(std::move(Query))
    {
    }
    bool Next(QVariant* Row, int Columns) override
    {
        if (!FQuery->next())
            return false;
        ReadQtRow(*FQuery, Row, Columns);
        return true;
    }

private:
    std::unique_ptr<QSqlQuery> FQuery;
};

// The field type the Qt driver gives a declared column type.
QMetaType::Type SQLiteDeclaredType(QString Name)
{
    // A length suffix is dropped first: "VARCHAR(20)" becomes "varchar" and reads as text, and
    // "NUMERIC(10,2)" reads as Double. Unknown names read as text.
    if (const qsizetype paren = Name.lastIndexOf(u'('); paren != -1)
        Name.truncate(paren);
    Name = Name.toLower();
    if (Name == u"integer" || Name == u"int")
        return QMetaType::Int;
    if (Name == u"double" || Name == u"float" || Name == u"real" || Name.startsWith(u"numeric"))
        return QMetaType::Double;
    if (Name == u"blob")
        return QMetaType::QByteArray;
    if (Name == u"boolean" || Name == u"bool")
        return QMetaType::Bool;
    return QMetaType::QString;
}

// Decodes UTF-8 into Out, which has room for Size units, and gives the number of units written; -1 for
// bytes SQLite converts in ways of its own (cut or overlong sequences, surrogates, anything above
// U+10FFFF, U+FFFE and U+FFFF), which are left to it. A leading byte order mark is kept, as SQLite keeps it.
qsizetype DecodeUtf8(const unsigned char* Text, int Size, char16_t* Out)
{
    // Out needs Size units. No byte sequence yields more units than bytes, since a four-byte
    // sequence gives two units.
    const unsigned char* p = Text;
    const unsigned char* end = Text + Size;
    char16_t* out = Out;
    while (p < end) {
#ifdef __SSE2__
        // ASCII sixteen bytes at a time.
        if (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // A zero mask means no byte has its high bit set; unpacking with zero widens each byte
            // to one UTF-16 unit.
            if (_mm_movemask_epi8(bytes) == 0) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
                p += 16;
                out += 16;
                continue;
            }
        }
#endif
        // ASCII eight bytes at a time.
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // The mask tests the high bit of all eight bytes at once.
            if ((word & 0x8080808080808080ull) == 0) {
                for (int i = 0; i < 8; ++i)
                    out[i] = p[i];
                p += 8;
                out += 8;
                continue;
            }
        }
        const unsigned c = *p;
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
            continue;
        }
        int length;
        char32_t code;
        // C0 and C1 could only start overlong forms, so two-byte leads start at C2. F5 and above
        // exceed U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else
            return -1;
        // A sequence cut by the end of the text is left to SQLite.
        if (end - p < length)
            return -1;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return -1;
            code = code << 6 | (p[i] & 0x3F);
        }
        // Examples: E0 80 80 decodes below U+0800 (overlong), ED A0 80 is U+D800 (a surrogate) and
        // EF BF BE is U+FFFE; each returns -1.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF) || code >= 0xFFFE))
            || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return -1;
        // Code points above U+FFFF become a surrogate pair.
        if (length == 4) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else
            *out++ = char16_t(code);
        p += length;
    }
    return out - Out;
}

// Whether Text (as many bytes as Held has units) is the ASCII text Held holds.
bool SameAsciiText(const QString& Held, const unsigned char* Text)
{
    // The caller makes the sizes match. Any byte of 0x80 or above counts as a mismatch, so
    // non-ASCII text is always decoded again.
    const char16_t* held = reinterpret_cast<const char16_t*>(Held.constData());
    for (qsizetype i = 0; i < Held.size(); ++i)
        if (Text[i] >= 0x80 || held[i] != Text[i])
            return false;
    return true;
}

// Binds a value as the Qt driver would; a text or byte array is bound with Lifetime (SQLITE_STATIC when
// the caller keeps the value until the statement is reset). A text comes from BindValue for SQLite.
int BindSQLiteValue(sqlite3_stmt* Stmt, int Index, const QVariant& Value, sqlite3_destructor_type Lifetime)
{
    const int type = Value.typeId();
    if (type == QMetaType::QString) {
        const QString& text = *static_cast<const QString*>(Value.constData());
        if (text.isNull())
            return sqlite3_bind_null(Stmt, Index);
        return sqlite3_bind_text16(Stmt, Index, text.constData(), int(text.size() * sizeof(QChar)), Lifetime);
    }
    if (!Value.isValid() || Value.isNull())
        return sqlite3_bind_null(Stmt, Index);
    // Byte arrays are checked before the generic null test so an empty array is not taken for
    // NULL.
    if (type == QMetaType::QByteArray) {
        // A null byte array is NULL, an empty one an empty BLOB (a null data pointer would bind NULL).
        const QByteArray& bytes = *static_cast<const QByteArray*>(Value.constData());
        if (bytes.isNull())
            return sqlite3_bind_null(Stmt, Index);
        return sqlite3_bind_blob(Stmt, Index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()),
            bytes.isEmpty() ? SQLITE_STATIC : Lifetime);
    }
    // Int and Bool bind as 32-bit integers, UInt and LongLong as 64-bit.
    if (type == QMetaType::Int || type == QMetaType::Bool)
        return sqlite3_bind_int(Stmt, Index, Value.toInt());
    if (type == QMetaType::Double)
        return sqlite3_bind_double(Stmt, Index, Value.toDouble());
    if (type == QMetaType::UInt || type == QMetaType::LongLong)
        return sqlite3_bind_int64(Stmt, Index, Value.toLongLong());
    // Other types bind as their text, with the mark guard. The local copy dies here, so SQLite
    // must copy it.
    QString text = Value.toString();
    if (SQLiteTakesForMark(text))
        text = BehindMark(text);
    return sqlite3_bind_text16(Stmt, Index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
}

[[noreturn]] void RaiseSQLiteError(TADOConnection& Connection, sqlite3* Db, const QString& What, int Code)
{
    // The SQLite result code becomes the native code, so RaiseStatementError's read-only test sees
    // it.
    const QString message = Utf16ToUnicode(static_cast<const char16_t*>(sqlite3_errmsg16(Db)));
    RaiseStatementError(
        Connection, QSqlError(What, message, QSqlError::StatementError, QString::number(Code)));
}

// A statement read straight from SQLite, with the values and field types the Qt driver would give.
class TSQLiteRowStream final : public TCustomADODataSet::TRowStream {
public:
    TSQLiteRowStream(TADOConnection& Connection, std::shared_ptr<TADOConnection::TDirectStatement> Statement)
        : FConnection(Connection)
        , FStatement(std::move(Statement))
        , FStmt(FStatement->Stmt)
        , FUtf8(FStatement->Utf8)
    {
        // Busy stops DirectStatement from handing this statement out again while rows are read.
        FStatement->Busy = true;
    }
    // Reset and unbound however reading ends, early or at the end; Busy is cleared last.
    ~TSQLiteRowStream() override
    {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
        FStatement->Busy = false;
    }

    void Bind(int Index, const QVariant& Value)
    {
        // The QVariant passed in is a temporary, so SQLite copies the value.
        const int rc = BindSQLiteValue(FStmt, Index, Value, SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            Raise(QStringLiteral("Unable to bind parameters"), rc);
    }

    // Steps to the next row; false at the end. A first step the library refuses (a changed schema it
    // cannot prepare again) gives -1, so that the Qt driver reports it.
    int Step(bool First)
    {
        // After the end, no further step is taken, so the statement is not run again.
        if (FDone)
            return 0;
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return 1;
        if (rc == SQLITE_DONE) {
            FDone = true;
            // Reset at once so the read lock goes while the dataset keeps its rows.
            sqlite3_reset(FStmt);
            return 0;
        }
        // Only the first step falls back; later failures raise.
        if (First && (rc == SQLITE_ERROR || rc == SQLITE_SCHEMA))
            return -1;
        Raise(QStringLiteral("Unable to fetch row"), rc);
    }

    std::shared_ptr<const TFieldDefs> Describe(bool Empty)
    {
        // The declared type wins. A computed column takes its type from the first row's value, and
        // with no row its type stays unknown. Quotes are removed from names, so "a b" in quotes
        // becomes a b.
        const int n = sqlite3_column_count(FStmt);
        auto defs = std::make_shared<TFieldDefs>();
        defs->reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            QString name = Utf16ToUnicode(static_cast<const char16_t*>(sqlite3_column_name16(FStmt, i)));
            name.remove(u'"');
            const QString declared
                = Utf16ToUnicode(static_cast<const char16_t*>(sqlite3_column_decltype16(FStmt, i)));
            QMetaType::Type type = QMetaType::UnknownType;
            if (!declared.isEmpty())
                type = SQLiteDeclaredType(declared);
            else if (!Empty)
                switch (sqlite3_column_type(FStmt, i)) {
                case SQLITE_INTEGER:
                    type = QMetaType::Int;
                    break;
                case SQLITE_FLOAT:
                    type = QMetaType::Double;
                    break;
                case SQLITE_BLOB:
                    type = QMetaType::QByteArray;
                    break;
                case SQLITE_TEXT:
                    type = QMetaType::QString;
                    break;
                default:
                    break;
                }
            defs->push_back({ std::move(name), FieldTypeOf(QMetaType(type)) });
        }
        // An equal list returns the cached pointer, which lets AdoptFields keep its field objects.
        std::shared_ptr<const TFieldDefs>& cached = FStatement->Fields;
        if (cached && cached->size() == defs->size()
            && std::equal(cached->begin(), cached->end(), defs->begin(),
                [](const TFieldDef& a, const TFieldDef& b) { return a.Name == b.Name && a.Type == b.Type; }))
            return cached;
        cached = defs;
        return cached;
    }

    void Read(QVariant* Row, int Columns)
    {
        for (int i = 0; i < Columns; ++i) {
            // The column's value is read through its own handle: one look-up per column, not one per
            // call (the statement is read on this thread only).
            sqlite3_value* value = sqlite3_column_value(FStmt, i);
            switch (sqlite3_value_type(value)) {
            case SQLITE_BLOB:
                Row[i] = QByteArray(
                    static_cast<const char*>(sqlite3_column_blob(FStmt, i)), sqlite3_column_bytes(FStmt, i));
                break;
            case SQLITE_INTEGER:
                Row[i] = qlonglong(sqlite3_column_int64(FStmt, i));
                break;
            case SQLITE_FLOAT:
                Row[i] = sqlite3_column_double(FStmt, i);
                break;
            case SQLITE_NULL:
                // A null QVariant of string type.
                Row[i] = QVariant(QMetaType::fromType<QString>());
                break;
            default:
                ReadText(Row[i], i, value);
                break;
            }
        }
    }

    // A text column. A UTF-8 database's text is converted once, here, not by SQLite and then copied
    // again; bytes it converts in ways of its own go its way. The text of the row before stays when
    // it is the same ASCII text (names repeat from row to row), and one that nobody else holds takes
    // the new one in its own memory.
    void ReadText(QVariant& Cell, int Column, sqlite3_value* Value)
    {
        if (FUtf8) {
            const auto* text = sqlite3_value_text(Value);
            const int size = sqlite3_value_bytes(Value);
            // Example: "Smith" in the same column of consecutive rows matches byte for byte and is
            // kept without allocating. Stream reads reuse one row, so this case is common there.
            if (Cell.typeId() == QMetaType::QString && !Cell.isNull()) {
                auto& held = *static_cast<QString*>(Cell.data());
                if (held.size() == size && SameAsciiText(held, text))
                    return;
                // Decoding in place needs unshared memory with room for the byte count. A refused
                // decode falls through to a fresh string and then to SQLite's conversion.
                if (held.isDetached() && held.capacity() >= size) {
                    held.resize(size);
                    const qsizetype length = DecodeUtf8(text, size, reinterpret_cast<char16_t*>(held.data()));
                    if (length >= 0) {
                        held.truncate(length);
                        return;
                    }
                }
            }
            // The byte count is the most units the text can need; truncate trims the rest.
            QString decoded(size, Qt::Uninitialized);
            const qsizetype length = DecodeUtf8(text, size, reinterpret_cast<char16_t*>(decoded.data()));
            if (length >= 0) {
                decoded.truncate(length);
                Cell = std::move(decoded);
                return;
            }
        }
        // A non-UTF-8 database, or bytes DecodeUtf8 refuses, go through SQLite's own UTF-16
        // conversion.
        Cell = Text16(Column);
    }

    QString Text16(int Column) const
    {
        const void* text = sqlite3_column_text16(FStmt, Column);
        // The pointer is fetched before the byte count, the order SQLite requires; bytes divided
        // by 2 gives units.
        return QString(static_cast<const QChar*>(text), sqlite3_column_bytes16(FStmt, Column) / 2);
    }

    bool Next(QVariant* Row, int Columns) override
    {
        if (Step(false) == 0)
            return false;
        Read(Row, Columns);
        return true;
    }

private:
    [[noreturn]] void Raise(const QString& What, int Code)
    {
        RaiseSQLiteError(FConnection, FStatement->Db, What, Code);
    }

    TADOConnection& FConnection;
    std::shared_ptr<TADOConnection::TDirectStatement> FStatement;
    sqlite3_stmt* FStmt;
    bool FUtf8;
    bool FDone = false;
};

// Runs a command of a SQLite connection straight on the library: its statement is prepared once per
// text and its texts are bound without copies. False when the library leaves it to the Qt driver.
bool ExecuteSQLiteCommand(
    TADOConnection& Connection, const QString& Text, TParameters& Parameters, int& Affected)
{
    // False leaves the command to the Qt driver.
    const std::shared_ptr<TADOConnection::TDirectStatement> statement
        = Connection.DirectStatement(Text, false);
    if (!statement)
        return false;
    sqlite3_stmt* const stmt = statement->Stmt;
    // Reset and unbound however the run ends, so that the statement keeps no lock and no value.
    struct TRelease {
        TADOConnection::TDirectStatement& Statement;
        ~TRelease()
        {
            sqlite3_reset(Statement.Stmt);
            sqlite3_clear_bindings(Statement.Stmt);
            Statement.Busy = false;
        }
    } release { *statement };
    // Set after TRelease is built, so its destructor always clears it.
    statement->Busy = true;
    // The values bound, kept until the statement is reset.
    std::vector<QVariant> values;
    // Reserved up front so the vector does not reallocate while earlier values stay bound with
    // SQLITE_STATIC.
    values.reserve(size_t(statement->Names.size()));
    int index = 0;
    for (const QString& name : statement->Names) {
        const TParameter* p = ParameterAt(&Parameters, index, name);
        values.push_back(BindValue(p ? p->Value() : QVariant(), true));
        // SQLite parameters count from 1.
        const int rc = BindSQLiteValue(stmt, ++index, values.back(), SQLITE_STATIC);
        if (rc != SQLITE_OK)
            RaiseSQLiteError(Connection, statement->Db, QStringLiteral("Unable to bind parameters"), rc);
    }
    const int rc = sqlite3_step(stmt);
    // A command that yields a row still counts as run after one step.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        RaiseSQLiteError(Connection, statement->Db, QStringLiteral("Unable to fetch row"), rc);
    // sqlite3_changes gives the rows changed by the most recent INSERT, UPDATE or DELETE on the
    // connection.
    Affected = sqlite3_changes(statement->Db);
    return true;
}

} // namespace

bool TCustomADODataSet::OpenDirect(TADOConnection& Connection, const QString& Text, bool Stream)
{
    // Throughout this function the dataset's parameters are bound by name, as in RunStatement.
    std::shared_ptr<TADOConnection::TDirectStatement> statement = Connection.DirectStatement(Text);
    if (!statement)
        return false;
    auto reader = std::make_unique<TSQLiteRowStream>(Connection, statement);
    int index = 0;
    for (const QString& name : statement->Names) {
        const TParameter* p = ParameterAt(&FParameters, index, name);
        reader->Bind(++index, BindValue(p ? p->Value() : QVariant(), true));
    }
    const int first = reader->Step(true);
    // The reader is destroyed first to clear Busy, then the cached statement is dropped; the Qt
    // path runs again and reports the error.
    if (first < 0) {
        reader.reset();
        Connection.DropDirectStatement(Text);
        return false;
    }
    // With no first row, types come only from declared column types.
    AdoptFields(reader->Describe(first == 0));
    const int n = FieldCount();
    FRows.Clear(n);
    if (Stream) {
        FStreamMoved = false;
        FCurrent = 0;
        FBof = true;
        FEof = first == 0;
        // In stream mode only row 0 exists, and each Next overwrites it.
        if (!FEof)
            reader->Read(FRows.AppendRow(), n);
        FStream = std::move(reader);
        FState = dsBrowse;
        InitFieldDefs();
        return true;
    }
    // A full read fetches every row, then destroys the reader, which resets the statement.
    for (bool row = first > 0; row; row = reader->Step(false) > 0)
        reader->Read(FRows.AppendRow(), n);
    reader.reset();
    FState = dsBrowse;
    InitFieldDefs();
    First();
    return true;
}

void TCustomADODataSet::InitFieldDefs() { }

void TCustomADODataSet::Open()
{
    if (Active())
        return;
    TADOConnection& connection = ActiveConnection();
    const QString text = EffectiveCommandText();
    if (text.trimmed().isEmpty())
        throw EADOError(QStringLiteral("CommandText does not return a result set"));
    TParameters& params = Parameters();
    FFields.clear();
    FRows.Clear(0);
    // A forward-only server cursor with parameter check tries a direct stream, then a Qt
    // forward-only query. Without parameter check the direct path is never used, since it parses
    // :names.
    if (FCursorLocation == clUseServer && FCursorType == ctOpenForwardOnly && FParamCheck) {
        if (!OpenDirect(connection, text, true))
            OpenForwardOnly(connection, text);
        return;
    }
    // Otherwise a parameter-checked text tries a full direct read before the prepared Qt
    // statement.
    if (FParamCheck && OpenDirect(connection, text, false))
        return;
    RunStatement(connection, text, &params, FParamCheck,
        [&](QSqlQuery& q, TADOConnection::TPreparedStatement* statement) {
            if (!q.isSelect())
                throw EADOError(QStringLiteral("CommandText does not return a result set"));
            const std::shared_ptr<const TFieldDefs> defs = DescribeFields(q, statement);
            AdoptFields(defs);
            const int n = int(defs->size());
            FRows.Clear(n);
            while (q.next())
                ReadQtRow(q, FRows.AppendRow(), n);
        });
    FState = dsBrowse;
    InitFieldDefs();
    First();
}

void TCustomADODataSet::AdoptFields(const std::shared_ptr<const TFieldDefs>& Defs)
{
    // Same list and spare fields from the last Close: the old TField objects return, so pointers
    // callers hold stay valid across a reopen with unchanged columns.
    if (Defs == FFieldDefs && !FSpareFields.empty()) {
        FFields.swap(FSpareFields);
        return;
    }
    // Otherwise a new TField is built for each column.
    FSpareFields.clear();
    FFieldDefs = Defs;
    for (size_t i = 0; i < Defs->size(); ++i)
        FFields.push_back(std::make_unique<TField>(this, int(i), (*Defs)[i].Name, (*Defs)[i].Type));
}

void TCustomADODataSet::OpenForwardOnly(TADOConnection& Connection, const QString& Text)
{
    // A query of its own: the connection's prepared statement of the text stays free for others.
    const TParsedStatement parsed = ParseStatement(Text);
    auto q = std::make_unique<QSqlQuery>(Connection.Database());
    q->setForwardOnly(true);
    bool ok;
    if (parsed.Names.isEmpty()) {
        ok = q->exec(parsed.Text);
    } else {
        // Parameters are bound even when prepare failed; the failure is raised after the && below.
        ok = q->prepare(parsed.Text);
        const bool sqlite = IsSQLite(*q);
        int index = 0;
        for (const QString& name : parsed.Names) {
            const TParameter* p = ParameterAt(&FParameters, index, name);
            q->bindValue(index++, BindValue(p ? p->Value() : QVariant(), sqlite));
        }
        ok = ok && q->exec();
    }
    if (!ok)
        RaiseStatementError(Connection, q->lastError());
    if (!q->isSelect())
        throw EADOError(QStringLiteral("CommandText does not return a result set"));
    AdoptFields(DescribeFields(*q, nullptr));
    const int n = FieldCount();
    FRows.Clear(n);
    FStream = std::make_unique<TQtRowStream>(std::move(q));
    FStreamMoved = false;
    FState = dsBrowse;
    FCurrent = 0;
    FBof = true;
    // Eof comes from the first fetch; on an empty result the appended row is removed, so the row
    // count is 0.
    FEof = !FStream->Next(FRows.AppendRow(), n);
    if (FEof)
        FRows.Clear(n);
    InitFieldDefs();
}

void TCustomADODataSet::Close()
{
    FStream.reset();
    FState = dsInactive;
    // Fields are kept as spares for AdoptFields. After the swap FFields holds the older spares,
    // which are discarded.
    if (!FFields.empty())
        FSpareFields.swap(FFields);
    FFields.clear();
    FRows.Clear(0);
    FBuffer.clear();
    FModified.clear();
    FCurrent = 0;
    FEof = FBof = true;
}

void TCustomADODataSet::SetActive(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

void TCustomADODataSet::CheckActive() const
{
    if (FState == dsInactive)
        throw EADOError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TCustomADODataSet::CheckBrowse(const char* What) const
{
    CheckActive();
    if (FState != dsBrowse)
        throw EADOError(
            QStringLiteral("Cannot %1 while the dataset is being edited").arg(QLatin1StringView(What)));
}

int TCustomADODataSet::RecordCount() const
{
    CheckActive();
    // -1 in stream mode, where the count is unknown.
    return FStream ? -1 : RowCount();
}

namespace {

[[noreturn]] void RaiseForwardOnly()
{
    throw EADOError(QStringLiteral("Rowset does not support fetching backward."));
}

} // namespace

void TCustomADODataSet::First()
{
    CheckActive();
    // A stream that has not moved is still on its first row; after any move it cannot return.
    if (FStream) {
        if (FStreamMoved)
            RaiseForwardOnly();
        return;
    }
    // A pending edit or insert is posted before moving.
    if (FState != dsBrowse)
        Post();
    FCurrent = 0;
    FBof = true;
    FEof = RowCount() == 0;
}

void TCustomADODataSet::Last()
{
    CheckActive();
    if (FStream)
        RaiseForwardOnly();
    if (FState != dsBrowse)
        Post();
    // An empty dataset ends at row 0 with both Bof and Eof set.
    FCurrent = std::max(RowCount() - 1, 0);
    FEof = true;
    FBof = RowCount() == 0;
}

void TCustomADODataSet::Next()
{
    MoveBy(1);
}

void TCustomADODataSet::Prior()
{
    MoveBy(-1);
}

void TCustomADODataSet::MoveBy(int Distance)
{
    CheckActive();
    if (FStream) {
        if (Distance < 0)
            RaiseForwardOnly();
        // Each step fetches into row 0. Distance 0 does nothing, and the end stops the loop early.
        for (; Distance > 0 && !FEof; --Distance) {
            FStreamMoved = true;
            FBof = false;
            if (!FStream->Next(Row(0), FRows.Columns())) {
                FEof = true;
                break;
            }
        }
        return;
    }
    if (FState != dsBrowse)
        Post();
    if (RowCount() == 0) {
        FEof = FBof = true;
        return;
    }
    const int target = FCurrent + Distance;
    // Both flags are cleared, then one is set only when the target was clamped. Example: with 5
    // rows at row 3, MoveBy(4) targets 7 and ends on row 4 with Eof; MoveBy(-10) ends on row 0
    // with Bof.
    FBof = FEof = false;
    if (target >= RowCount()) {
        FCurrent = RowCount() - 1;
        FEof = true;
    } else if (target < 0) {
        FCurrent = 0;
        FBof = true;
    } else {
        FCurrent = target;
    }
}

TField& TCustomADODataSet::Fields(int Index)
{
    if (Index < 0 || Index >= FieldCount())
        throw EADOError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return *FFields[Index];
}

TField* TCustomADODataSet::FindField(const QString& FieldName)
{
    for (auto& f : FFields)
        if (f->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField& TCustomADODataSet::FieldByName(const QString& FieldName)
{
    if (TField* f = FindField(FieldName))
        return *f;
    throw EADOError(QStringLiteral("Field '%1' not found").arg(FieldName));
}

QStringList TCustomADODataSet::FieldNames() const
{
    QStringList names;
    for (const auto& f : FFields)
        names << f->FieldName();
    return names;
}

const QVariant& TCustomADODataSet::FieldValue(int Index) const
{
    static const QVariant null;
    // During edit or insert, reads come from the buffer; at() throws for a bad index.
    if (FState == dsEdit || FState == dsInsert)
        return FBuffer.at(Index);
    if (FState == dsInactive || RowCount() == 0)
        return null;
    // The index is checked only against stored rows.
    if (Index < 0 || Index >= FRows.Columns())
        throw EADOError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FRows.Row(FCurrent)[Index];
}

void TCustomADODataSet::SetFieldValue(int Index, const QVariant& Value)
{
    if (FState != dsEdit && FState != dsInsert)
        throw EADOError(QStringLiteral("Dataset not in edit or insert mode"));
    // Only fields marked here are written by Post.
    FBuffer.at(Index) = Value;
    FModified.at(Index) = true;
}

void TCustomADODataSet::RaiseReadOnly() const
{
    throw EADOError(ReadOnlyText.arg(FConnection->DataSource()));
}

void TCustomADODataSet::ResolveTable()
{
    // The table and its key are looked up once per statement text, not on every reopen.
    const QString text = EffectiveCommandText();
    // Recomputed only when the text or connection changed.
    if (FResolvedFor != text || FResolvedOn != FConnection) {
        FResolvedFor = text;
        FResolvedOn = FConnection;
        FTable.clear();
        FKeyNames.clear();
        // Matches SELECT ... FROM one table, with an optional alias, ending at the text's end,
        // ';', WHERE, ORDER, GROUP or LIMIT. "SELECT * FROM [Orders] o WHERE id=1" gives [Orders].
        // "SELECT * FROM a JOIN b ON ..." does not match, so FTable stays empty and writes are
        // refused.
        static const QRegularExpression single(
            QStringLiteral("^\\s*SELECT\\s.+?\\sFROM\\s+((?:\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`|[\\w.$]+))"
                           "(?:\\s+(?:AS\\s+)?(?!WHERE\\b|ORDER\\b|GROUP\\b|LIMIT\\b)\\w+)?\\s*"
                           "(?:$|;|WHERE\\b|ORDER\\b|GROUP\\b|LIMIT\\b)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const auto m = single.match(text);
        if (m.hasMatch()) {
            FTable = m.captured(1);
            QString bare = FTable;
            // Surrounding quotes or brackets are removed for the key lookup; FTable keeps them for
            // the SQL.
            if (bare.size() > 1 && (bare.front() == u'"' || bare.front() == u'[' || bare.front() == u'`'))
                bare = bare.mid(1, bare.size() - 2);
            // A table without a primary key leaves FKeyNames empty.
            const QSqlIndex pk = FConnection->Database().primaryIndex(bare);
            for (int i = 0; i < pk.count(); ++i)
                FKeyNames << pk.fieldName(i);
        }
    }
    // Key fields are mapped to column indexes on every call. If any key column is missing from the
    // result, none is used.
    FKeyFields.clear();
    for (const QString& name : FKeyNames) {
        TField* f = FindField(name);
        if (!f) {
            FKeyFields.clear();
            break;
        }
        FKeyFields.push_back(f->Index());
    }
}

QString TCustomADODataSet::KeyCondition(const QVariant* Row, std::vector<QVariant>& Binds) const
{
    QSqlDriver* driver = FConnection->Database().driver();
    // Without key fields, every column except float, date, time and blob columns is compared.
    std::vector<int> columns = FKeyFields;
    if (columns.empty())
        for (const auto& f : FFields)
            if (f->DataType() != ftFloat && f->DataType() != ftDateTime && f->DataType() != ftDate
                && f->DataType() != ftTime && f->DataType() != ftBlob)
                columns.push_back(f->Index());
    if (columns.empty())
        throw EADOError(QStringLiteral("Insufficient key column information for updating or refreshing."));
    QStringList parts;
    for (int i : columns) {
        const QString name = driver->escapeIdentifier(FFields[i]->FieldName(), QSqlDriver::FieldName);
        // A NULL compares with IS NULL and binds nothing. Example: key id 7 gives "id = ?"
        // (escaped) and appends 7 to Binds after any SET values, in placeholder order.
        if (!Row[i].isValid() || Row[i].isNull()) {
            parts << name + QStringLiteral(" IS NULL");
        } else {
            parts << name + QStringLiteral(" = ?");
            Binds.push_back(Row[i]);
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

void TCustomADODataSet::Append()
{
    // Refused on a stream and on a read-only connection. A pending edit is posted first, and the
    // new buffer starts all null and unmodified.
    CheckActive();
    if (FStream)
        throw EADOError(
            QStringLiteral("Current Recordset does not support updating. This may be a limitation "
                           "of the provider, or of the selected locktype."));
    if (FState != dsBrowse)
        Post();
    if (FConnection->ReadOnly())
        RaiseReadOnly();
    FBuffer.assign(FFields.size(), QVariant());
    FModified.assign(FFields.size(), false);
    FState = dsInsert;
}

void TCustomADODataSet::Edit()
{
    CheckActive();
    if (FStream)
        throw EADOError(
            QStringLiteral("Current Recordset does not support updating. This may be a limitation "
                           "of the provider, or of the selected locktype."));
    // Already editing or inserting: no change.
    if (FState == dsEdit || FState == dsInsert)
        return;
    // With no rows, editing starts an insert instead.
    if (RowCount() == 0) {
        Append();
        return;
    }
    if (FConnection->ReadOnly())
        RaiseReadOnly();
    // The buffer copies the current row.
    FBuffer.assign(Row(FCurrent), Row(FCurrent) + FRows.Columns());
    FModified.assign(FFields.size(), false);
    FState = dsEdit;
}

// The buffer is dropped without touching the database.
void TCustomADODataSet::Cancel()
{
    CheckActive();
    FBuffer.clear();
    FModified.clear();
    FState = dsBrowse;
}

void TCustomADODataSet::Post()
{
    CheckActive();
    if (FState == dsInsert)
        PostInsert();
    else if (FState == dsEdit)
        PostEdit();
    else
        throw EADOError(QStringLiteral("Dataset not in edit or insert mode"));
}

void TCustomADODataSet::PostInsert()
{
    ResolveTable();
    if (FTable.isEmpty())
        throw EADOError(QStringLiteral("Cannot insert: the statement does not read a single table"));
    QSqlDriver* driver = FConnection->Database().driver();
    QStringList names;
    QStringList marks;
    std::vector<QVariant> binds;
    // Only modified fields are written, so the rest get the table's defaults; with none, DEFAULT
    // VALUES is used.
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FModified[i]) {
            names << driver->escapeIdentifier(FFields[i]->FieldName(), QSqlDriver::FieldName);
            marks << QStringLiteral("?");
            binds.push_back(FBuffer[i]);
        }
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(FTable)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(FTable, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    RunBound(*FConnection, sql, binds);
    // The row in memory is the buffer as edited; nothing is read back from the database.
    std::move(FBuffer.begin(), FBuffer.end(), FRows.AppendRow());
    FBuffer.clear();
    FModified.clear();
    FState = dsBrowse;
    FCurrent = RowCount() - 1;
    FEof = FBof = false;
}

void TCustomADODataSet::PostEdit()
{
    ResolveTable();
    if (FTable.isEmpty())
        throw EADOError(QStringLiteral("Cannot update: the statement does not read a single table"));
    QSqlDriver* driver = FConnection->Database().driver();
    QStringList sets;
    std::vector<QVariant> binds;
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FModified[i]) {
            sets << driver->escapeIdentifier(FFields[i]->FieldName(), QSqlDriver::FieldName)
                    + QStringLiteral(" = ?");
            binds.push_back(FBuffer[i]);
        }
    // With nothing modified, no statement runs.
    if (!sets.isEmpty()) {
        // The WHERE clause uses the stored row, the values as read, and its binds follow the SET
        // values.
        const QString where = KeyCondition(Row(FCurrent), binds);
        const QString sql
            = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(FTable, sets.join(QStringLiteral(", ")), where);
        RunSingleRowStatement(sql, binds);
        // The row in memory changes only after the statement succeeded.
        std::copy(FBuffer.begin(), FBuffer.end(), Row(FCurrent));
    }
    FBuffer.clear();
    FModified.clear();
    FState = dsBrowse;
}

void TCustomADODataSet::RunSingleRowStatement(const QString& Sql, const std::vector<QVariant>& Binds)
{
    // Without a primary key the row is found by its values: more than one match must not be changed.
    const bool guard = FKeyFields.empty() && !FConnection->InTransaction();
    // The guard transaction is used only without a key and outside a caller's transaction.
    if (guard)
        FConnection->BeginTrans();
    try {
        const int affected = RunBound(*FConnection, Sql, Binds);
        // Zero rows means the row was changed or removed since it was read.
        if (affected == 0)
            throw EADOError(QStringLiteral("Row cannot be located for updating. Some values may have been "
                                           "changed since it was last read."));
        // With a key, more than one row is accepted.
        if (affected > 1 && FKeyFields.empty())
            throw EADOError(
                QStringLiteral("Insufficient key column information for updating or refreshing."));
        if (guard)
            FConnection->CommitTrans();
    } catch (...) {
        // Inside a caller's transaction, rolling back is left to the caller.
        if (guard)
            FConnection->RollbackTrans();
        throw;
    }
}

void TCustomADODataSet::Delete()
{
    // Unlike Append and Edit, Delete refuses a pending edit rather than posting it.
    CheckBrowse("delete");
    if (FStream)
        throw EADOError(
            QStringLiteral("Current Recordset does not support updating. This may be a limitation "
                           "of the provider, or of the selected locktype."));
    if (RowCount() == 0)
        throw EADOError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (FConnection->ReadOnly())
        RaiseReadOnly();
    ResolveTable();
    if (FTable.isEmpty())
        throw EADOError(QStringLiteral("Cannot delete: the statement does not read a single table"));
    std::vector<QVariant> binds;
    const QString sql
        = QStringLiteral("DELETE FROM %1 WHERE %2").arg(FTable, KeyCondition(Row(FCurrent), binds));
    RunSingleRowStatement(sql, binds);
    FRows.EraseRow(FCurrent);
    // Deleting the last row moves the cursor to the new last row.
    if (FCurrent >= RowCount())
        FCurrent = std::max(RowCount() - 1, 0);
    FEof = RowCount() == 0;
    FBof = RowCount() == 0;
}

int TCustomADODataSet::ExecuteStatement(const QString& Text)
{
    TADOConnection& connection = ActiveConnection();
    TParameters& params = Parameters();
    // -1 stays when the driver reports no count.
    int affected = -1;
    RunStatement(
        connection, Text, &params, FParamCheck, [&](QSqlQuery& q, auto*) { affected = q.numRowsAffected(); });
    return affected;
}

// ---------------------------------------------------------------------------------------------------------
// Query and command

QString TADOQuery::EffectiveCommandText() const
{
    // Non-empty SQL lines, joined by newlines, take the place of CommandText.
    return FSQL.isEmpty() ? TCustomADODataSet::EffectiveCommandText() : FSQL.join(u'\n');
}

int TADOQuery::ExecSQL()
{
    // An open result is closed before the statement runs.
    if (Active())
        Close();
    FRowsAffected = ExecuteStatement(EffectiveCommandText());
    return FRowsAffected;
}

TADOCommand::TADOCommand() = default;

TADOCommand::~TADOCommand() = default;

void TADOCommand::SetConnection(TADOConnection* Value)
{
    FConnection = Value;
    FOwnConnection.reset();
}

QString TADOCommand::ConnectionString() const
{
    return FConnection ? FConnection->ConnectionString() : QString();
}

void TADOCommand::SetConnectionString(const QString& Value)
{
    if (!FOwnConnection)
        FOwnConnection = std::make_unique<TADOConnection>();
    FOwnConnection->SetConnectionString(Value);
    FConnection = FOwnConnection.get();
}

void TADOCommand::SetCommandText(const QString& Value)
{
    FCommandText = Value;
    // Parsed at once, unlike the dataset, which parses when its parameters are read.
    if (FParamCheck)
        FParameters.ParseSQL(Value);
}

TADOConnection& TADOCommand::ActiveConnection()
{
    if (!FConnection)
        throw EADOError(QStringLiteral("Missing Connection or ConnectionString"));
    // The command's timeout reaches the connection only when this call opens it.
    if (!FConnection->Connected()) {
        FConnection->SetCommandTimeout(FCommandTimeout);
        FConnection->Open();
    }
    return *FConnection;
}

int TADOCommand::Execute()
{
    TADOConnection& connection = ActiveConnection();
    QString text = FCommandText;
    if (FCommandType == cmdTable || FCommandType == cmdTableDirect)
        text = QStringLiteral("SELECT * FROM ") + text;
    int affected = -1;
    // Table commands and unchecked texts skip the direct SQLite path.
    if (FParamCheck && FCommandType != cmdTable && FCommandType != cmdTableDirect
        && ExecuteSQLiteCommand(connection, text, FParameters, affected))
        return affected;
    RunStatement(connection, text, &FParameters, FParamCheck,
        [&](QSqlQuery& q, auto*) { affected = q.numRowsAffected(); });
    return affected;
}
