#pragma once

#include "foundation/qzTypes.h"
#include "platform/net/SnmpTrap.h"
#include "platform/net/SysLog.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One parsed log line.
struct TqzLogRecord {
    TDateTime TimeStamp = 0;
    QString Address;
    TqzLogInfoType LogInfoType = qzLog_Unknown;
    QString LogType;
    QString Text;
};

// The logging service of console and service programs. Each entry goes, under one lock, to the
// console, two in-memory lists of recent lines, a daily log file with size rotation, a syslog server
// and an SNMP trap receiver. The instance also writes the document log tables, reads start
// parameters and drives the console and the program's named mutexes.
//
// Log line: "dd.mm.yy hh:nn:ss-zzz <address padded to 15> <type padded with '.' to 10>: <message>".
// Log files: LogFile + "-yyyymmdd" [+ "-n"] + ".txt"; a file of 100 MiB or more is followed by the
// next number, checked on every 1000th entry.
class TqzConsoleTools {
public:
    TqzConsoleTools();
    virtual ~TqzConsoleTools();
    TqzConsoleTools(const TqzConsoleTools&) = delete;
    TqzConsoleTools& operator=(const TqzConsoleTools&) = delete;

    // Serialises Log and ClearIntLog, and guards every field they change.
    std::recursive_mutex LogLock;
    std::uint8_t LogTimeStampLen;
    // Where console lines go (standard output).
    int StdOutputHandle;
    QString ConnectionString;
    std::unique_ptr<TSysLogClient> SysLogClient;
    std::unique_ptr<TSnmpTrapSender> SNMPClient;
    QString Version = QStringLiteral("4.0.2");
    // Counters of the run and of the day; other threads read and reset them without LogLock.
    std::atomic<Cardinal> isysErrors { 0 };
    std::atomic<Cardinal> isysWarnings { 0 };
    std::atomic<Cardinal> isysCriticals { 0 };
    std::atomic<Cardinal> isysErrorsToday { 0 };
    std::atomic<Cardinal> isysWarningsToday { 0 };
    std::atomic<Cardinal> isysCriticalsToday { 0 };
    QString Message;
    int LogLevel = 4;
    Cardinal LogCount = 0;
    Cardinal DocLogCount = 0;
    QString LogFile;
    bool LogToFile = true;
    QString ActiveLogFile;
    int LogFileNumber = 0;
    TDateTime LogFileDate = 0;
    TStringList IntLog;
    TStringList IntErrorLog;
    int MaxIntLog = 500;
    bool AsService = false;
    int InstanceId = 0;
    QByteArray InstanceToken;
    QString ServerName;
    QString ServerTechName;
    QString MutexName;
    TDateTime StartDate = 0;
    std::atomic<TDateTime> CheckDate { 0 };
    QString DefaultStartParamIni;
    bool WriteDocLogDatabase = true;
    bool WriteDocMetaDatabase = false;
    TStringList DocLogMetaFields;
    int DocLogRetention = 30;
    int DocLogLevel = 4;
    bool SysLogActive = false;
    QString SysLogServer = QStringLiteral("localhost");
    int SysLogPort = 514;
    TSysLogFacility SysLogFacility = sfLocalUseZero;
    int SysLogLevel = 2;
    Cardinal SysLogTimeOut = 2000;
    bool SNMPActive = false;
    QString SNMPServer;
    int SNMPPort = 0;
    // Settings of the traps: the community and the enterprise object identifier, whose ".0" to ".5"
    // name the six variables.
    QByteArray SNMPCommunity = QByteArrayLiteral("public");
    QString SNMPEnterprise = DefaultSNMPEnterprise;
    static inline const QString DefaultSNMPEnterprise = QStringLiteral("1.3.6.1.4.1.56789.1");

    // Log lines. The 8-bit line is UTF-8.
    static QByteArray CreateLogText(const QString& Typ, const QString& Msg, TDateTime TimeStamp,
        const QString& Address, bool ShortenIPV6Address);
    static QByteArray CreateLogText(TqzLogInfoType Typ, const QString& Msg, TDateTime TimeStamp,
        const QString& Address, bool ShortenIPV6Address);
    static QString CreateLogTextW(const QString& Typ, const QString& Msg, TDateTime TimeStamp,
        const QString& Address, bool ShortenIPV6Address);
    static QString CreateLogTextW(TqzLogInfoType Typ, const QString& Msg, TDateTime TimeStamp,
        const QString& Address, bool ShortenIPV6Address);
    static QString GetLogTypeText(TqzLogInfoType Typ);
    static TqzLogInfoType GetLogTypeFromText(const QString& Typ);
    // The level filter: whether entries of kind Typ pass at level Level.
    static bool IsLogTypeEnabled(int Level, TqzLogInfoType Typ);
    static int GetSysLogSeverity(TqzLogInfoType Typ);

    // Writes one entry; returns its line (address not shortened) whatever failed. A TimeStamp of 0
    // is now. Origin is not used.
    QString Log(const QString& Typ, const QString& Msg, const QString& Address = QString(),
        TDateTime TimeStamp = 0, TqzLogOriginType Origin = qzLOT_System);
    QString Log(TqzLogInfoType Typ, const QString& Msg, const QString& Address = QString(),
        TDateTime TimeStamp = 0, TqzLogOriginType Origin = qzLOT_System);
    bool ClearIntLog();

    Cardinal SysErrors();
    Cardinal SysWarnings();
    Cardinal SysCriticals();
    Cardinal SysErrorsToday();
    Cardinal SysWarningsToday();
    Cardinal SysCriticalsToday();
    // Resets the day counters when the date changed since the last check; True when it did.
    bool CheckErrWarnReset();
    Cardinal GetServiceUpTime();

    static TqzLogRecord ParseLogLine(const QByteArray& Line);
    static TqzLogRecord ParseLogLineW(const QString& Line);
    // Adds the texts of the file's lines up to LogLevel to LogList; False when the file is missing.
    // Raises EInOutError when it exists but cannot be read.
    static bool ParseLogFile(const QString& LogFile, TStrings& LogList, int MaxRecords, int LogLevel);
    static TqzLogInfoType SelectLogType(
        bool Selection, TqzLogInfoType LogTypeTrue, TqzLogInfoType LogTypeFalse);

    // Callbacks in the shape of the package export's progress and of simple loggers.
    void WStringStatusCallbackProc(const QString& CurNode);
    void WStringLogCallbackProc(const QString& Typ, const QString& Msg);

    // Document log: one row in "qz_log" per event and the meta fields in "qz_meta".
    bool DocLog(const QByteArray& LogTypeStr, const QString& Msg, const TIdType& DocId,
        const TIdType& StackId, const QString& Address, const QString& User, const QString& Application,
        const TqzMetaData& MetaData, TqzLogInfoType LogType);
    bool DocLog(TqzLogInfoType LogType, const QString& Msg, const TIdType& DocId, const TIdType& StackId,
        const QString& Address, const QString& User, const QString& Application, const TqzMetaData& MetaData);

    // Start parameters: prefix, name, separator, value ("--port=8080").
    Variant GetStartParameter(const QString& Name, const Variant& Default,
        const QByteArray& ParamPrefix = "--", const QByteArray& ParamValueSeparator = "=");
    // Values is cleared and receives every value of the name.
    bool GetStartParameters(const QString& Name, TStrings& Values, const QByteArray& Prefix = "--");
    static bool GetStartParams(const QString& Name, TStrings& Values, const QByteArray& Prefix = "--");
    static Variant GetStartParam(
        const QString& Name, const Variant& Default, const QByteArray& Prefix = "--");
    static bool GetHelpStartParamState();
    static QString BuildParamString(const QStringList& Params, const QByteArray& Prefix);
    static QString ParamStrW(int Index);

    // Console.
    bool RegisterConsoleSettings();
    bool SetConsoleTitle();
    static bool KeyPressed();
    static bool WaitForKeypressed(int WaitSeconds);
    static bool ClsConsole();

    // Named mutexes of the machine, held as lock files in the installation's lock folder.
    bool IsMutexActive(const QString& MutexName);
    bool WaitForMutex(const QString& MutexName, Cardinal Wait);
    bool RegisterMutex(const QString& MutexName);
    bool CloseMutex(const QString& MutexName);
    // The folder of the lock files: the installation's "sys/lock/".
    static QString MutexFolder();

private:
    void LoadDocLogSettings();
    void WriteLogFile(const QString& Line, TDateTime TimeStamp);
    void ReportFailure(const QString& Text);
    void SendSysLog(TqzLogInfoType Kind, const QString& Msg);
    void SendTrap(TqzLogInfoType Kind, const QString& Msg);
};
