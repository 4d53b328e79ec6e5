// Construction, connection, settings, watchdog and the failure rule of the configuration manager.

#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "foundation/qzRegistry.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/rtl/Clock.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <deque>

namespace {

const QString SystemKey = QStringLiteral("SOFTWARE\\tevra\\System\\");

int RegistryInt(const QString& Name, int Default)
{
    try {
        return int(TqzRegistry::GetValue(HKEY_LOCAL_MACHINE, SystemKey, Name, Default, false).ToInt64());
    } catch (...) {
        return Default;
    }
}

} // namespace

QString qzcfg::CurrentExceptionText()
{
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

Variant qzcfg::Own(const Variant& V)
{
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
// The manager's own thread: it owns the connection and runs every statement sequence.

class TqzConfigManager::TWorker {
public:
    TWorker()
        : FThread([this] { Loop(); })
    {
    }
    ~TWorker()
    {
        {
            std::lock_guard guard(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

    bool OnThread() const { return std::this_thread::get_id() == FId.load(); }

    void Run(const std::function<void()>& Body)
    {
        if (OnThread()) {
            Body();
            return;
        }
        TTask task { &Body, nullptr, false };
        std::unique_lock guard(FLock);
        FQueue.push_back(&task);
        FWake.notify_all();
        FDone.wait(guard, [&] { return task.Done; });
        guard.unlock();
        if (task.Error)
            std::rethrow_exception(task.Error);
    }

private:
    struct TTask {
        const std::function<void()>* Body;
        std::exception_ptr Error;
        bool Done;
    };

    void Loop()
    {
        FId.store(std::this_thread::get_id());
        std::unique_lock guard(FLock);
        for (;;) {
            FWake.wait(guard, [&] { return FStop || !FQueue.empty(); });
            if (FQueue.empty())
                return;
            TTask* task = FQueue.front();
            FQueue.pop_front();
            guard.unlock();
            try {
                (*task->Body)();
            } catch (...) {
                task->Error = std::current_exception();
            }
            guard.lock();
            task->Done = true;
            FDone.notify_all();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::deque<TTask*> FQueue;
    bool FStop = false;
    std::atomic<std::thread::id> FId {};
    std::thread FThread; // last: starts after the members above exist
};

void TqzConfigManager::OnWorker(const std::function<void()>& Body)
{
    FWorker->Run(Body);
}

// ---------------------------------------------------------------------------------------------------------
// Watchdog

THelperThread::THelperThread() = default;

THelperThread::~THelperThread()
{
    Terminate();
    WaitFor();
}

void THelperThread::Start()
{
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
}

void THelperThread::Terminate()
{
    {
        std::lock_guard guard(FWakeLock);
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
        for (int i = 0; i < 10 && !FTerminated.load(); ++i) {
            std::unique_lock guard(FWakeLock);
            FWake.wait_for(guard, std::chrono::milliseconds(100), [&] { return FTerminated.load(); });
        }
        if (FTerminated.load())
            break;
        if (++TimerTicks >= AdoCheckInterval.load() && !FTerminated.load()) {
            TimerTicks = 0;
            if (CheckCallBackProc) {
                try {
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
    FWorker = std::make_unique<TWorker>();
    OnWorker([&] { Construct(UserConStr); });
}

TqzConfigManager::~TqzConfigManager()
{
    try {
        if (FHelperThread) {
            FHelperThread->Terminate();
            FHelperThread->WaitFor();
        }
        OnWorker([&] { Destruct(); });
    } catch (...) {
        SetMessage(qzcfg::CurrentExceptionText());
    }
    FWorker.reset();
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
            for (;;) {
                FADOConnection->Open();
                if (FADOConnection->Connected())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5000));
                if (Cardinal(GetTickCount() - start) / 1000 > Cardinal(std::max(connectTimeout, 0)))
                    break;
            }
        } catch (...) {
            SetMessage(QStringLiteral("ado connection exception (") + qzcfg::CurrentExceptionText() + u')');
        }

        try {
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

        FTableStructureType = GetTableStructureType();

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
            FConfigCache.assign(size_t(FCacheSize), TConfigCacheRecord());
        }
        InitCache();

        auto watchdog = std::make_unique<THelperThread>();
        watchdog->TimerTicks = 0;
        watchdog->AdoCheckInterval
            = Cardinal(std::max(RegistryInt(QStringLiteral("DbConCheckInterval"), 1800), 1));
        watchdog->CheckCallBackProc = [this] { WStringCheckCallBackProc(); };
        watchdog->Start();
        FHelperThread = std::move(watchdog);
    } catch (...) {
        SetMessage(qzcfg::CurrentExceptionText());
    }
}

void TqzConfigManager::Destruct()
{
    {
        std::lock_guard db(DatabaseLock);
    }
    {
        std::lock_guard cache(CacheLock);
    }
    std::lock_guard db(DatabaseLock);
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
    return OnWorkerResult<bool>([&] {
        std::lock_guard db(DatabaseLock);
        try {
            const QString status = ReadConnectionProperty(QStringLiteral("Connection Status"));
            if (status != u"1") {
                SetMessage(QStringLiteral("database connection to ") + ProviderName()
                    + QStringLiteral(" is offline (state = ") + status + u')');
                return false;
            }
            SetMessage(QStringLiteral("database connection is online"));
            return true;
        } catch (...) {
            SetMessage(QStringLiteral("error during database connection check (")
                + qzcfg::CurrentExceptionText() + u')');
            return false;
        }
    });
}

bool TqzConfigManager::CheckADOConnection()
{
    return OnWorkerResult<bool>([&] {
        std::lock_guard db(DatabaseLock);
        bool result = true;
        try {
            const int count = ++FADOConCheckCount;
            const QString connectionString
                = FADOConnection ? FADOConnection->ConnectionString() : FConnectionString;
            const QString status = ReadConnectionProperty(QStringLiteral("Connection Status"));
            // Every fifth check rebuilds a healthy connection too.
            if (status != u"1" || count % 5 == 0) {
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
                FADOConnection
                    = NewConnection(connectionString, RegistryInt(QStringLiteral("DbConTimeout"), 120),
                        RegistryInt(QStringLiteral("DbConCmdTimeout"), 180));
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
            SetMessage(QStringLiteral("error during database connection check (")
                + qzcfg::CurrentExceptionText() + u')');
            result = false;
        }
        return result;
    });
}

void TqzConfigManager::WStringCheckCallBackProc()
{
    CheckADOConnection();
}

void TqzConfigManager::RaiseException(const QString& MyMessage)
{
    if (RaiseExceptions)
        throw Exception(MyMessage);
}

void TqzConfigManager::FailCurrent()
{
    Fail(qzcfg::CurrentExceptionText(), true);
}

void TqzConfigManager::Fail(const QString& Text, bool Check)
{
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
    return OnWorkerResult<TTableStructureType>([&] {
        std::lock_guard db(DatabaseLock);
        try {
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
    });
}

bool TqzConfigManager::ExtendRecord(TqzADODataSet& ADODataSet)
{
    if (FTableStructureType == TST_V2 && TrackChanges) {
        ADODataSet.FieldByName(QStringLiteral("CHANGEUSER")).SetAsString(Username());
        ADODataSet.FieldByName(QStringLiteral("CHANGEDATE")).SetAsDateTime(Now());
    }
    return true;
}

bool TqzConfigManager::ExtendRecord(
    TqzADODataSet& ADODataSet, const QString& Username, TDateTime Date, bool ForceTrackChanges)
{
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
    if (!FADODataSet)
        throw Exception(QStringLiteral("the configuration manager has no dataset"));
    return *FADODataSet;
}

TADOConnection& TqzConfigManager::Connection()
{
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
    dataSet.Close();
    dataSet.SetCommandText(Sql);
    dataSet.SetPrepared(true);
    for (const auto& [name, value] : Params)
        dataSet.Parameters().ParamByName(name).SetValue(qzcfg::Own(value));
    dataSet.Open();
}

int TqzConfigManager::Execute(const QString& Sql, TParams Params)
{
    if (!FADOCommand)
        throw Exception(QStringLiteral("the configuration manager has no command"));
    FADOCommand->SetCommandText(Sql);
    FADOCommand->SetPrepared(true);
    for (const auto& [name, value] : Params)
        FADOCommand->Parameters().ParamByName(name).SetValue(qzcfg::Own(value));
    return FADOCommand->Execute();
}

void TqzConfigManager::Extend(TqzADODataSet& ADODataSet, const TChangeInfo* Change)
{
    if (Change)
        ExtendRecord(ADODataSet, Change->User, Change->Date, Change->Force);
    else
        ExtendRecord(ADODataSet);
}

void TqzConfigManager::AppendRow(const TIdType& Id, const TIdType& ParentId, const QString& Name,
    const QString& DataType, const QVariant& Value, const TChangeInfo* Change)
{
    TqzADODataSet& dataSet = DataSet();
    dataSet.Append();
    dataSet.FieldByName(QStringLiteral("ID")).SetAsString(qzcfg::Own(Id));
    dataSet.FieldByName(QStringLiteral("PARENTID")).SetAsString(qzcfg::Own(ParentId));
    dataSet.FieldByName(QStringLiteral("KEYNAME")).SetAsString(qzcfg::Own(Name));
    dataSet.FieldByName(QStringLiteral("DATATYPE")).SetAsString(qzcfg::Own(DataType));
    dataSet.FieldByName(QStringLiteral("KEYVALUE")).SetValue(qzcfg::Own(Value));
    Extend(dataSet, Change);
    dataSet.Post();
}
