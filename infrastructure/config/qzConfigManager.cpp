// Construction, connection, settings, watchdog and the failure rule of the configuration manager.

#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "foundation/qzRegistry.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/rtl/Clock.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

#include <array>
#include <chrono>
#include <cmath>

namespace {


// Any exception from the registry read or from the conversion gives Default.
int RegistryInt(const QString& Name, int Default)
{
    try {
        return int(TqzRegistry::GetValue(HKEY_LOCAL_MACHINE, TevraSystemKey, Name, Default, false).ToInt64());
    } catch (...) {
        return Default;
    }
}

} // namespace

// The type name of the value's variant type, cut to its first eight characters.
QString qzcfg::TypeWordOf(const Variant& Value)
{
    return TqzTypes::GetVarTypeStr(Value.VarType()).left(8);
}

QString qzcfg::FieldText(const QVariant& Value)
{
    // Invalid and null values both give the null text.
    if (!Value.isValid() || Value.isNull())
        return QString();
    switch (Value.typeId()) {
    case QMetaType::QString:
        return Own(Value.toString());
    case QMetaType::QDateTime:
        return Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return Value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = Value.toDouble();
        // Whole doubles below 1e15 in size print with no fraction: 3.0 gives "3" and 2.5 gives
        // "2.5", while 1e15 goes through the 15-digit 'g' form and gives "1e+15".
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::Bool:
        // Written as "True"/"False", not as the lower-case text that QVariant::toString gives.
        return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        // Each byte becomes one character, read as Latin-1.
        return QString::fromLatin1(Value.toByteArray());
    default:
        return Value.toString();
    }
}

Variant qzcfg::Own(const Variant& V)
{
    // Only the three string types are rebuilt; a varString gets a new byte array made from the raw
    // bytes' data and size, and every other type is returned as it is.
    switch (V.VarType()) {
    case varUString:
        return Variant(Own(V.RawText()));
    case varOleStr:
        return Variant::FromOleStr(Own(V.RawText()));
    case varString:
        return Variant(QByteArray(V.RawBytes().constData(), V.RawBytes().size()));
    default:
        return V;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Watchdog

THelperThread::THelperThread() = default;

THelperThread::~THelperThread()
{
    // Stops and joins the thread, so it never outlives the object whose Execute it runs.
    Terminate();
    WaitFor();
}

void THelperThread::Start()
{
    // A second call while the thread is joinable does nothing.
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
}

void THelperThread::Terminate()
{
    {
        std::lock_guard guard(FWakeLock);
        // The flag is set under the same lock the waits use, so a waiter between its predicate
        // check and its sleep cannot miss the notify that follows.
        FTerminated.store(true);
    }
    FWake.notify_all();
}

void THelperThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void THelperThread::Execute()
{
    // A lower priority than the threads it serves.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
    while (!FTerminated.load()) {
        // Ten 100 ms waits make one round of about a second, and each wait ends early on
        // Terminate; so TimerTicks counts roughly seconds, and the default interval of 1800 runs a
        // check about every 30 minutes.
        for (int i = 0; i < 10 && !FTerminated.load(); ++i) {
            std::unique_lock guard(FWakeLock);
            FWake.wait_for(guard, std::chrono::milliseconds(100), [&] { return FTerminated.load(); });
        }
        if (FTerminated.load())
            break;
        // Only rounds are counted, so time spent inside the callback does not count toward the
        // next interval.
        if (++TimerTicks >= AdoCheckInterval.load() && !FTerminated.load()) {
            TimerTicks = 0;
            if (CheckCallBackProc) {
                try {
                    // Exceptions from the callback are swallowed so that the watchdog keeps
                    // running.
                    CheckCallBackProc();
                } catch (...) {
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Construction and destruction

TqzConfigManager::TqzConfigManager(bool t4Init, const QString& UserConStr, const QString& TableName)
    : Ft4Mode(t4Init)
    , FCfgTabName(TableName)
{
    // Construct catches every exception, so a failed setup shows only in Message and the object is
    // still built.
    Construct(UserConStr);
}

TqzConfigManager::~TqzConfigManager()
{
    try {
        // The watchdog is stopped and joined before Destruct, so its connection check cannot run
        // while the connection is being torn down.
        if (FHelperThread) {
            FHelperThread->Terminate();
            FHelperThread->WaitFor();
        }
        Destruct();
    } catch (...) {
        SetMessage(CurrentExceptionMessage());
    }
    FHelperThread.reset();
}

void TqzConfigManager::Construct(const QString& UserConStr)
{
    try {
        SetMessage(QString());
        RaiseExceptions = false;
        CacheEnabled = true;
        BackupChanges = true;
        FConfigKeys.clear();
        FConfigCache.clear();
        FLastDbChangeTicks = GetTickCount();
        FTableStructureType = TST_V1;
        TrackChanges = false;
        try {
            // If the extended user name cannot be had, the plain user name is used instead.
            SetUsername(TqzTools::GetUserNameEx(8));
        } catch (...) {
            SetUsername(TqzTools::GetUserName());
        }
        FADOConCheckCount = 0;

        FMaxDbRetry = RegistryInt(QStringLiteral("DbConReadRetries"), 2);
        const int connectTimeout = RegistryInt(QStringLiteral("DbConTimeout"), 120);
        FConnectionString
            = qzcfg::Own(!UserConStr.isEmpty() ? UserConStr : TqzTevra::GetConnectionString(true));
        FDatabaseType = TqzTevra::GetDatabaseTypeOfConnection(FConnectionString, true, qzDBT_MSSQL);

        FADOConnection = NewConnection(
            FConnectionString, connectTimeout, RegistryInt(QStringLiteral("DbConCmdTimeout"), 180));
        try {
            const Cardinal start = GetTickCount();
            // Tries to open every 5 seconds until connected or until more than connectTimeout
            // seconds have passed: with 120 that means attempts at 0, 5 … 120 s, 25 in all.
            // Unsigned subtraction keeps the elapsed time right across a tick-counter wrap. An
            // Open that raises leaves the loop at once.
            for (;;) {
                FADOConnection->Open();
                if (FADOConnection->Connected())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5000));
                if (Cardinal(GetTickCount() - start) / 1000 > Cardinal(std::max(connectTimeout, 0)))
                    break;
            }
        } catch (...) {
            // Only recorded; construction goes on without a working connection.
            SetMessage(QStringLiteral("ado connection exception (") + CurrentExceptionMessage() + u')');
        }

        try {
            // Built in a local and moved in only once fully set up; if setup fails the member
            // stays null, and DataSet() or Execute raise their own error later.
            auto dataSet = std::make_unique<TqzADODataSet>();
            dataSet->SetConnection(FADOConnection.get());
            dataSet->SetCursorLocation(clUseClient);
            dataSet->SetCommandType(cmdText);
            dataSet->SetParamCheck(true);
            dataSet->SetCommandTimeout(RegistryInt(QStringLiteral("DbConCmdTimeout"), 120));
            FADODataSet = std::move(dataSet);
        } catch (...) {
        }
        try {
            auto command = std::make_unique<TADOCommand>();
            command->SetConnection(FADOConnection.get());
            command->SetCommandType(cmdText);
            command->SetParamCheck(true);
            FADOCommand = std::move(command);
        } catch (...) {
        }

        // Needs the dataset built above, because the probe runs through Select.
        FTableStructureType = GetTableStructureType();

        // In this mode the cache settings come from the configuration table itself, so these reads
        // run before the cache is sized below; the size is clamped to the range 0 to 100000.
        if (Ft4Mode) {
            LoadClassKeyIds(false);
            const QString common = QStringLiteral("/tevra/Software/Basics/Common");
            int size = int(GetConfigValue(common, QStringLiteral("ConfigCacheSize"), 1000, true).ToInt64());
            FCacheSize = std::clamp(size, 0, 100000);
            FCacheLeaseTime = Cardinal(
                GetConfigValue(common, QStringLiteral("ConfigCacheLeaseTime"), 600000, true).ToInt64());
            FCacheCheckTime = Cardinal(
                GetConfigValue(common, QStringLiteral("ConfigCacheCheckTime"), 5000, true).ToInt64());
        } else {
            FCacheSize = 1000;
            FCacheLeaseTime = 600000;
            FCacheCheckTime = 5000;
        }

        {
            std::lock_guard cache(CacheLock);
            // The cache is a fixed vector of FCacheSize empty records, replaced as a whole under
            // CacheLock.
            FConfigCache.assign(size_t(FCacheSize), TConfigCacheRecord());
        }
        InitCache();

        auto watchdog = std::make_unique<THelperThread>();
        watchdog->TimerTicks = 0;
        // At least 1, so a zero or negative setting gives a check on every round of about a
        // second.
        watchdog->AdoCheckInterval
            = Cardinal(std::max(RegistryInt(QStringLiteral("DbConCheckInterval"), 1800), 1));
        // The callback captures this; it is safe only because the destructor joins the thread
        // before anything is torn down.
        watchdog->CheckCallBackProc = [this] { WStringCheckCallBackProc(); };
        watchdog->Start();
        FHelperThread = std::move(watchdog);
    } catch (...) {
        SetMessage(CurrentExceptionMessage());
    }
}

void TqzConfigManager::Destruct()
{
    {
        // Taking and releasing each lock in turn waits for any thread that holds it to finish its
        // current work.
        std::lock_guard db(DatabaseLock);
    }
    {
        std::lock_guard cache(CacheLock);
    }
    // DropStatements takes DatabaseLock again while it is held here, as do Session and Select
    // callers elsewhere, so this lock must be recursive.
    std::lock_guard db(DatabaseLock);
    // The sessions' queries were prepared on the connection, so they are dropped before the
    // connection closes.
    DropStatements();
    if (FADODataSet)
        FADODataSet->Close();
    FADODataSet.reset();
    FADOCommand.reset();
    if (FADOConnection)
        FADOConnection->Close();
    FADOConnection.reset();
    SetMessage(QString());
}

std::unique_ptr<TADOConnection> TqzConfigManager::NewConnection(
    const QString& Text, int ConnectTimeout, int CommandTimeout) const
{
    // Builds the connection but does not open it; each caller opens it itself.
    auto connection = std::make_unique<TADOConnection>();
    connection->SetConnectionString(Text);
    connection->SetLoginPrompt(false);
    connection->SetKeepConnection(true);
    connection->SetIsolationLevel(ilReadCommitted);
    connection->SetCursorLocation(clUseClient);
    connection->SetConnectionTimeout(ConnectTimeout);
    connection->SetCommandTimeout(CommandTimeout);
    return connection;
}

// ---------------------------------------------------------------------------------------------------------
// Guarded state

QString TqzConfigManager::Message() const
{
    // Guarded by a lock of its own, so any thread, the watchdog included, can read or set the
    // message without the database lock.
    std::lock_guard guard(FMessageLock);
    return qzcfg::Own(FMessage);
}

void TqzConfigManager::SetMessage(const QString& Value)
{
    std::lock_guard guard(FMessageLock);
    FMessage = qzcfg::Own(Value);
}

QString TqzConfigManager::Username() const
{
    std::lock_guard guard(FStateLock);
    return qzcfg::Own(FUsername);
}

void TqzConfigManager::SetUsername(const QString& Value)
{
    std::lock_guard guard(FStateLock);
    FUsername = qzcfg::Own(Value);
}

// ---------------------------------------------------------------------------------------------------------
// Connection check and the failure rule

QString TqzConfigManager::ReadConnectionProperty(const QString& Name)
{
    // Names match case-insensitively. The result is "-1" when there is no connection or its
    // properties cannot be read, the empty text when no property matches, and the last match when
    // several do.
    const QString name = UpperCaseW(Name);
    std::vector<TADOProperty> properties;
    try {
        if (!FADOConnection)
            return QStringLiteral("-1");
        properties = FADOConnection->Properties();
    } catch (...) {
        return QStringLiteral("-1");
    }
    QString result;
    for (const TADOProperty& p : properties) {
        try {
            if (UpperCaseW(p.Name) == name)
                result = p.Value.toString();
        } catch (...) {
        }
    }
    return result;
}

QString TqzConfigManager::ProviderName() const
{
    return FADOConnection ? FADOConnection->Provider() : QString();
}

bool TqzConfigManager::IsConnected()
{
    std::lock_guard db(DatabaseLock);
    try {
        const QString status = ReadConnectionProperty(QStringLiteral("Connection Status"));
        // Only "1" counts as online; "-1" and the empty text are reported as offline in the
        // message.
        if (status != u"1") {
            SetMessage(QStringLiteral("database connection to ") + ProviderName()
                + QStringLiteral(" is offline (state = ") + status + u')');
            return false;
        }
        SetMessage(QStringLiteral("database connection is online"));
        return true;
    } catch (...) {
        SetMessage(QStringLiteral("error during database connection check (") + CurrentExceptionMessage()
            + u')');
        return false;
    }
}

bool TqzConfigManager::CheckADOConnection()
{
    std::lock_guard db(DatabaseLock);
    bool result = true;
    try {
        // Every check counts, rebuilt or not; with the watchdog's default interval, every fifth
        // check falls about every two and a half hours.
        const int count = ++FADOConCheckCount;
        // Taken before the connection is destroyed, with the string from construction as the
        // fallback when there is no connection.
        const QString connectionString
            = FADOConnection ? FADOConnection->ConnectionString() : FConnectionString;
        QString status = ReadConnectionProperty(QStringLiteral("Connection Status"));
        // The check covers the sessions of every thread: one that has ended, or a database file
        // replaced under them, counts as a broken connection.
        if (status == u"1" && !SessionsAlive())
            status = QStringLiteral("2");
        // Every fifth check rebuilds a healthy connection too.
        if (status != u"1" || count % 5 == 0) {
            // Every thread's session goes with the connection; each opens anew on its next statement.
            DropStatements();
            // Detached first, so the dataset and command never point at the connection that is
            // about to be destroyed.
            if (FADODataSet)
                FADODataSet->SetConnection(nullptr);
            if (FADOCommand)
                FADOCommand->SetConnection(nullptr);
            try {
                if (FADOConnection)
                    FADOConnection->Close();
            } catch (...) {
            }
            FADOConnection.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            FADOConnection = NewConnection(connectionString, RegistryInt(QStringLiteral("DbConTimeout"), 120),
                RegistryInt(QStringLiteral("DbConCmdTimeout"), 180));
            // A single attempt, unlike the retry loop in Construct; if Open raises, the catch
            // below reports it, and the dataset and command stay detached until a later check
            // rebuilds the connection.
            FADOConnection->Open();
            if (FADOConnection->Connected()) {
                if (FADODataSet)
                    FADODataSet->SetConnection(FADOConnection.get());
                if (FADOCommand)
                    FADOCommand->SetConnection(FADOConnection.get());
                SetMessage(QStringLiteral("database connection to ") + ProviderName()
                    + QStringLiteral(" successful restored"));
            } else {
                SetMessage(QStringLiteral("database connection to ") + ProviderName()
                    + QStringLiteral(" is still offline - possible network or database problem"));
                result = false;
            }
        }
    } catch (...) {
        SetMessage(QStringLiteral("error during database connection check (") + CurrentExceptionMessage()
            + u')');
        result = false;
    }
    return result;
}

void TqzConfigManager::WStringCheckCallBackProc()
{
    // The result is dropped; the outcome shows only in Message.
    CheckADOConnection();
}

void TqzConfigManager::RaiseException(const QString& MyMessage)
{
    // With RaiseExceptions off, failures are only recorded in Message.
    if (RaiseExceptions)
        throw Exception(MyMessage);
}

void TqzConfigManager::FailCurrent()
{
    Fail(CurrentExceptionMessage(), true);
}

void TqzConfigManager::Fail(const QString& Text, bool Check)
{
    // Text is set first; a failed check overwrites it with its own report, and that report is what
    // gets raised.
    SetMessage(Text);
    // A check that found the connection usable keeps the failure's own text rather than its report.
    if (Check && CheckADOConnection())
        SetMessage(Text);
    RaiseException(Message());
}

// ---------------------------------------------------------------------------------------------------------
// Table layout and change columns

TTableStructureType TqzConfigManager::GetTableStructureType()
{
    std::lock_guard db(DatabaseLock);
    try {
        // Selects the V2 change columns; if the statement fails, those columns are taken to be
        // missing and the table counts as V1. The rows found are never read. Any other failure,
        // such as no dataset or no connection, also gives V1.
        Select(QStringLiteral(
                   "SELECT ID,PARENTID,KEYNAME,DIMENSION,DATATYPE,KEYVALUE,CHANGEUSER,CHANGEDATE FROM ")
                + FCfgTabName + QStringLiteral(" WHERE ID = :FAKEID"),
            { { QStringLiteral("FAKEID"), QStringLiteral("NIL") } });
        FADODataSet->Close();
        return TST_V2;
    } catch (...) {
        try {
            if (FADODataSet)
                FADODataSet->Close();
        } catch (...) {
        }
        return TST_V1;
    }
}

bool TqzConfigManager::ExtendRecord(TqzADODataSet& ADODataSet)
{
    // The change columns exist only in V2 tables and are written only while TrackChanges is on;
    // the result is true in every case.
    if (FTableStructureType == TST_V2 && TrackChanges) {
        ADODataSet.FieldByName(QStringLiteral("CHANGEUSER")).SetAsString(Username());
        ADODataSet.FieldByName(QStringLiteral("CHANGEDATE")).SetAsDateTime(Now());
    }
    return true;
}

bool TqzConfigManager::ExtendRecord(
    TqzADODataSet& ADODataSet, const QString& Username, TDateTime Date, bool ForceTrackChanges)
{
    // ForceTrackChanges writes the columns even with tracking off, but nothing is written without
    // a user name.
    if (FTableStructureType == TST_V2 && (TrackChanges || ForceTrackChanges) && !Username.isEmpty()) {
        ADODataSet.FieldByName(QStringLiteral("CHANGEUSER")).SetAsString(qzcfg::Own(Username));
        ADODataSet.FieldByName(QStringLiteral("CHANGEDATE")).SetAsDateTime(Date);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Statements

TqzADODataSet& TqzConfigManager::DataSet()
{
    // Raises instead of handing out a null dataset.
    if (!FADODataSet)
        throw Exception(QStringLiteral("the configuration manager has no dataset"));
    return *FADODataSet;
}

// One database session per calling thread: what it was opened on, so that the connection check can
// tell whether it is still usable, and the lookups prepared on it.
struct TqzConfigManager::TThreadSession {
    QThread* Thread = nullptr;
    QString Name; // the Qt connection of the session
    // Zero means no process id was read, and SessionsAlive then skips this session.
    qint64 BackendPid = 0; // PostgreSQL: the server process serving it
    dev_t Device = 0; // SQLite: the database file it opened
    // A zero inode means no file identity was recorded, and SessionsAlive then skips this session.
    ino_t Inode = 0;
    // One prepared query per statement kind, indexed by TStatement and created on first use.
    std::array<std::unique_ptr<QSqlQuery>, stCount> Queries;
};

namespace {

bool FileIdentity(const QString& Path, dev_t& Device, ino_t& Inode)
{
    struct stat info { };
    // Device and inode identify the file itself, so a different file placed at the same path gives
    // a different pair; on failure the outputs are left unchanged.
    if (::stat(QFile::encodeName(Path).constData(), &info) != 0)
        return false;
    Device = info.st_dev;
    Inode = info.st_ino;
    return true;
}

} // namespace

void TqzConfigManager::DropStatements()
{
    std::lock_guard db(DatabaseLock);
    // Destroying the entries frees their prepared queries; each thread's next call to Session
    // creates a new entry.
    FSessions.clear();
}

TqzConfigManager::TThreadSession& TqzConfigManager::Session()
{
    std::lock_guard db(DatabaseLock);
    // Connection() opens a closed connection, so reading the session can itself reconnect.
    TADOConnection& connection = Connection();
    QSqlDatabase database = connection.Database();
    QThread* thread = QThread::currentThread();
    TThreadSession* entry = nullptr;
    for (const auto& e : FSessions)
        if (e->Thread == thread) {
            entry = e.get();
            break;
        }
    if (!entry) {
        // Entries are held by unique_ptr, so the returned reference stays valid as the vector
        // grows, until DropStatements clears it.
        FSessions.push_back(std::make_unique<TThreadSession>());
        entry = FSessions.back().get();
        entry->Thread = thread;
    }
    const QString name = database.connectionName();
    // A different Qt connection name means the underlying connection was replaced, so the prepared
    // queries and the recorded identity are reset and read anew. Drivers other than PostgreSQL and
    // SQLite record nothing, and SessionsAlive cannot test them.
    if (entry->Name != name) {
        entry->Queries = {};
        entry->Name = qzcfg::Own(name);
        entry->BackendPid = 0;
        entry->Device = 0;
        entry->Inode = 0;
        const QString driver = connection.DriverName();
        if (driver == u"QPSQL") {
            QSqlQuery q(database);
            if (q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next())
                entry->BackendPid = q.value(0).toLongLong();
        } else if (driver == u"QSQLITE") {
            FileIdentity(connection.DataSource(), entry->Device, entry->Inode);
        }
    }
    return *entry;
}

// Whether the sessions of other threads are still usable, as far as the checking thread can tell
// without using them: their server processes still run, and the database file is the one they opened.
bool TqzConfigManager::SessionsAlive()
{
    std::lock_guard db(DatabaseLock);
    // With no sessions, or no open connection, there is nothing to test and the result is true.
    if (FSessions.empty() || !FADOConnection || !FADOConnection->Connected())
        return true;
    // Registers the calling thread's own session first, so that its process is known and left out
    // of the PostgreSQL count.
    TThreadSession& own = Session();
    const QString driver = FADOConnection->DriverName();
    if (driver == u"QSQLITE") {
        dev_t device = 0;
        ino_t inode = 0;
        const bool exists = FileIdentity(FADOConnection->DataSource(), device, inode);
        // A session with a recorded file is broken when the path is gone or now names a different
        // file.
        for (const auto& e : FSessions)
            if (e->Inode != 0 && (!exists || e->Device != device || e->Inode != inode))
                return false;
        return true;
    }
    if (driver == u"QPSQL") {
        QSet<qint64> pids;
        for (const auto& e : FSessions)
            if (e->BackendPid != 0 && e.get() != &own)
                pids.insert(e->BackendPid);
        if (pids.isEmpty())
            return true;
        QStringList list;
        for (const qint64 pid : pids)
            list << QString::number(pid);
        QSqlQuery q(FADOConnection->Database());
        // Each distinct process of the other sessions must still appear among the server's
        // activity: for the ids {101, 102} with only 101 still running, the count is 1, not 2, and
        // the result is false. A failed query also counts as broken.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid IN (") + list.join(u',')
                + u')')
            || !q.next())
            return false;
        return q.value(0).toLongLong() == pids.size();
    }
    return true;
}

QSqlQuery& TqzConfigManager::Query(TStatement Kind, std::initializer_list<QVariant> Binds)
{
    TThreadSession& session = Session();
    // Prepared lazily, once per thread and statement kind, as forward-only; later calls only
    // rebind and execute.
    std::unique_ptr<QSqlQuery>& q = session.Queries[size_t(Kind)];
    if (!q) {
        // The last two kinds share their WHERE text and differ only in the columns they select.
        static const char* const texts[stCount] = {
            " WHERE KEYNAME = ? AND (PARENTID = ? OR PARENTID IS NULL) AND DATATYPE = ?",
            " WHERE KEYNAME = ? AND PARENTID = ? AND DATATYPE = ?",
            " WHERE KEYNAME = ? AND PARENTID = ? AND (DATATYPE IS NULL OR DATATYPE <> ?)",
            " WHERE PARENTID = ? AND DATATYPE = ? ORDER BY KEYNAME",
            " WHERE PARENTID = ? AND NOT(DATATYPE = ?) AND KEYNAME IS NOT NULL ORDER BY KEYNAME",
            " WHERE PARENTID = ? AND NOT(DATATYPE = ?) AND KEYNAME IS NOT NULL ORDER BY KEYNAME",
        };
        static const char* const columns[stCount] = { "ID", "ID", "KEYVALUE,DATATYPE", "ID,KEYNAME",
            "ID,DATATYPE,KEYNAME,KEYVALUE", "ID,DATATYPE,KEYNAME,KEYVALUE,DIMENSION,CHANGEUSER,CHANGEDATE" };
        auto query = std::make_unique<QSqlQuery>(Connection().Database());
        query->setForwardOnly(true);
        if (!query->prepare(QStringLiteral("SELECT ") + QLatin1String(columns[Kind])
                + QStringLiteral(" FROM ") + FCfgTabName + QLatin1String(texts[Kind])))
            Connection().RaiseError(QStringLiteral("Statement failed"), query->lastError());
        q = std::move(query);
    }
    int index = 0;
    // Values bind by position, in the order of the ? marks of the chosen text.
    for (const QVariant& value : Binds) {
        // An empty id is the empty text, never NULL: top-level rows are written with it.
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            q->bindValue(index++, qzcfg::EmptyText());
        else
            q->bindValue(index++, qzcfg::Own(value));
    }
    if (!q->exec()) {
        const QSqlError error = q->lastError();
        // The query is finished before raising, so it is released and ready for its next
        // execution.
        q->finish();
        Connection().RaiseError(QStringLiteral("Statement failed"), error);
    }
    // The reference stays valid until the session is dropped or its connection name changes; the
    // caller reads it forward-only.
    return *q;
}

TADOConnection& TqzConfigManager::Connection()
{
    // Goes through the dataset, so with no dataset this raises as DataSet() does; a closed
    // connection is opened on demand.
    TADOConnection* connection = DataSet().Connection();
    if (!connection)
        throw EADOError(QStringLiteral("Missing Connection or ConnectionString"));
    if (!connection->Connected())
        connection->Open();
    return *connection;
}

void TqzConfigManager::Select(const QString& Sql, TParams Params)
{
    TqzADODataSet& dataSet = DataSet();
    // Registers the calling thread's session with the current connection before the statement
    // runs.
    Session();
    // The single dataset is shared by every thread; GetTableStructureType uses Select, and
    // AppendRow uses Execute, with DatabaseLock held.
    dataSet.Close();
    dataSet.SetCommandText(qzcfg::Own(Sql));
    dataSet.SetPrepared(true);
    for (const auto& [name, value] : Params)
        dataSet.Parameters().ParamByName(name).SetValue(qzcfg::Own(value));
    dataSet.Open();
}

int TqzConfigManager::Execute(const QString& Sql, TParams Params)
{
    if (!FADOCommand)
        throw Exception(QStringLiteral("the configuration manager has no command"));
    Session();
    FADOCommand->SetCommandText(qzcfg::Own(Sql));
    FADOCommand->SetPrepared(true);
    for (const auto& [name, value] : Params)
        FADOCommand->Parameters().ParamByName(name).SetValue(qzcfg::Own(value));
    return FADOCommand->Execute();
}

void TqzConfigManager::Extend(TqzADODataSet& ADODataSet, const TChangeInfo* Change)
{
    QString user;
    TDateTime date = 0;
    // Does nothing when ChangeColumnsOf finds no change columns to write.
    if (!ChangeColumnsOf(Change, user, date))
        return;
    ADODataSet.FieldByName(QStringLiteral("CHANGEUSER")).SetAsString(qzcfg::Own(user));
    ADODataSet.FieldByName(QStringLiteral("CHANGEDATE")).SetAsDateTime(date);
}

bool TqzConfigManager::ChangeColumnsOf(const TChangeInfo* Change, QString& User, TDateTime& Date)
{
    // Gives false for a V1 table. With no Change, it gives the current user and now, and only
    // while tracking. With a Change, it gives that Change's user and date when tracking or Force
    // is set, and never when the user is empty.
    if (FTableStructureType != TST_V2)
        return false;
    if (!Change) {
        if (!TrackChanges)
            return false;
        User = Username();
        Date = Now();
        return true;
    }
    if (!(TrackChanges || Change->Force) || Change->User.isEmpty())
        return false;
    User = Change->User;
    Date = Change->Date;
    return true;
}

// A statement of its own, binding the columns and values that an append to the dataset binds, so that
// no dataset is opened for a new row.
void TqzConfigManager::AppendRow(const TIdType& Id, const TIdType& ParentId, const QString& Name,
    const QString& DataType, const QVariant& Value, const TChangeInfo* Change)
{
    std::lock_guard db(DatabaseLock);
    QString user;
    TDateTime date = 0;
    // When there are change columns to write the insert binds seven columns, otherwise five; the
    // date is converted to a QDateTime for binding.
    if (ChangeColumnsOf(Change, user, date))
        Execute(QStringLiteral("INSERT INTO ") + FCfgTabName
                + QStringLiteral(" (ID,PARENTID,KEYNAME,DATATYPE,KEYVALUE,CHANGEUSER,CHANGEDATE) VALUES "
                                 "(:ID,:PARENTID,:KEYNAME,:DATATYPE,:KEYVALUE,:CHANGEUSER,:CHANGEDATE)"),
            { { QStringLiteral("ID"), Id }, { QStringLiteral("PARENTID"), ParentId },
                { QStringLiteral("KEYNAME"), Name }, { QStringLiteral("DATATYPE"), DataType },
                { QStringLiteral("KEYVALUE"), Value }, { QStringLiteral("CHANGEUSER"), user },
                { QStringLiteral("CHANGEDATE"), DateTimeToQDateTime(date) } });
    else
        Execute(QStringLiteral("INSERT INTO ") + FCfgTabName
                + QStringLiteral(" (ID,PARENTID,KEYNAME,DATATYPE,KEYVALUE) VALUES "
                                 "(:ID,:PARENTID,:KEYNAME,:DATATYPE,:KEYVALUE)"),
            { { QStringLiteral("ID"), Id }, { QStringLiteral("PARENTID"), ParentId },
                { QStringLiteral("KEYNAME"), Name }, { QStringLiteral("DATATYPE"), DataType },
                { QStringLiteral("KEYVALUE"), Value } });
}
