/*
 * Formats, filters and sends out the running program's log entries, keeps per-day error counters,
 * and reads log lines back. Log is the central path: under LogLock it maps the type text to a
 * kind, raises access-violation errors to critical and counts errors, warnings and criticals. It
 * then prints a console form, adds the full form to the internal lists and the daily log file
 * (WriteLogFile), and forwards entries to SendSysLog and SendTrap. CheckErrWarnReset clears the
 * daily counters at a change of date and runs before each count is read or raised. ParseLogLine
 * splits a written line back into its fields, and ParseLogFile filters parsed lines by level.
 */
#include "qzConsoleTools.h"

#include "foundation/qzDateTime.h"
#include "foundation/qzStringsCore.h"
#include "foundation/qzToolsEvo2.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/os/Console.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Addresses shorter than this are padded with spaces. Longer ones stay whole unless
// ShortenIPV6Address cuts them to this width.
constexpr int AddressWidth = 15;
constexpr int TypeWidth = 10;
// Console lines over 149 characters are cut to 146 and given "...", so a cut line is exactly 149
// characters long.
constexpr int ConsoleMaxLine = 149;
constexpr int ConsoleCutLine = 146;
constexpr qint64 LogFileMaxSize = 104857600; // 100 MiB
// The folder is recreated and the file size checked only on every 1000th entry, so most entries
// cost no stat call.
constexpr Cardinal SizeCheckInterval = 1000;

// A kind's text is the entry at the kind's numeric value. GetLogTypeFromText returns the matching
// position as the kind, so position and kind value map both ways.
const std::array<const char*, 24> LogTypeTexts = { "info", "error", "warning", "success", "debug", "trace",
    "process", "startup", "shutdown", "critical", "note", "user", "verify", "create", "modify", "delete",
    "input", "blob", "meta", "subject", "register", "import", "export", "unknown" };

// Writes the last two decimal digits and advances Out: 2024 gives "24", 7 gives "07".
void PutTwo(QChar*& Out, int Value)
{
    *Out++ = QChar(u'0' + Value / 10 % 10);
    *Out++ = QChar(u'0' + Value % 10);
}

// "dd.mm.yy hh:nn:ss-zzz", written without the general formatter: it runs for every entry.
void AppendLogStamp(QString& Out, TDateTime Value)
{
    // The stamp is always 21 characters: 8 for the date, a space, 8 for the time, a dash and 3 for
    // the milliseconds.
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(Value, year, month, day, hour, minute, second, msec);
    QChar buffer[21];
    QChar* p = buffer;
    PutTwo(p, day);
    *p++ = u'.';
    PutTwo(p, month);
    *p++ = u'.';
    PutTwo(p, year % 100);
    *p++ = u' ';
    PutTwo(p, hour);
    *p++ = u':';
    PutTwo(p, minute);
    *p++ = u':';
    PutTwo(p, second);
    *p++ = u'-';
    *p++ = QChar(u'0' + msec / 100 % 10);
    PutTwo(p, msec % 100);
    Out.append(buffer, 21);
}

// Builds "yyyymmdd" for log file names, with the year padded to four digits; 5 March 2024 gives
// "20240305".
QString DayStamp(TDateTime Value)
{
    int year, month, day;
    DecodeDate(Value, year, month, day);
    QString out;
    out.reserve(8);
    out += QString::number(year).rightJustified(4, u'0');
    QChar buffer[4];
    QChar* p = buffer;
    PutTwo(p, month);
    PutTwo(p, day);
    out.append(buffer, 4);
    return out;
}

// The whole-day part of the current time, so that two moments of the same day compare equal.
TDateTime Today()
{
    return std::floor(Now());
}

// Keeps the trailing "/". A name without any "/" gives an empty folder, which MakeFolder then
// skips.
QString FolderOf(const QString& FileName)
{
    const int slash = FileName.lastIndexOf(u'/');
    return slash < 0 ? QString() : FileName.left(slash + 1);
}

void MakeFolder(const QString& Folder)
{
    if (!Folder.isEmpty())
        QDir().mkpath(Folder);
}

// The characters up to Sep (exclusive), removed from Rest together with Sep; the whole rest when
// there is no Sep.
QByteArray TakeUpTo(QByteArray& Rest, char Sep)
{
    const int at = Rest.indexOf(Sep);
    if (at < 0) {
        QByteArray all = Rest;
        Rest.clear();
        return all;
    }
    QByteArray part = Rest.left(at);
    Rest.remove(0, at + 1);
    return part;
}

// Reads Count decimal digits starting at From. Returns -1 when the text is too short or holds a
// non-digit; "14:07:09-045" with From 9 and Count 3 gives 45.
int TwoDigits(const QByteArray& Text, int From, int Count)
{
    if (Text.size() < From + Count)
        return -1;
    int value = 0;
    for (int i = From; i < From + Count; ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The level at which ParseLogFile lists a parsed record: errors and criticals 1, warnings 2, debug
// 4, trace 5, every other kind 3.
int RecordLevel(TqzLogInfoType Kind)
{
    switch (Kind) {
    case qzLog_Error:
    case qzLog_Critical:
        return 1;
    case qzLog_Warning:
        return 2;
    case qzLog_Debug:
        return 4;
    case qzLog_Trace:
        return 5;
    default:
        return 3;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation

TqzConsoleTools::TqzConsoleTools()
    : StdOutputHandle(STDOUT_FILENO)
    , SysLogClient(std::make_unique<TSysLogClient>())
    , SNMPClient(std::make_unique<TSnmpTrapSender>())
{
    // The stamp length is measured from a real stamp, so it is 21.
    QString stamp;
    AppendLogStamp(stamp, Now());
    LogTimeStampLen = std::uint8_t(stamp.size());
    // The connection string is only stored here; a failure to read it leaves it empty instead of
    // stopping construction.
    try {
        ConnectionString = TqzTevra::GetConnectionString(false);
    } catch (...) {
        ConnectionString.clear();
    }
    // Base name of the log files: the log folder plus the program file name without its extension.
    // WriteLogFile adds "-yyyymmdd", an optional "-n" and ".txt".
    const QString programFile = QFileInfo(TqzTools::GetModuleFileName()).completeBaseName();
    LogFile = TqzTevra::GetLogPath() + programFile;
    ActiveLogFile = LogFile;
    LogFileDate = Today();
    ServerName = TqzTevra::GetProgramName();
    ServerTechName = TqzTevra::GetProgramTechName();
    MutexName = programFile;
    StartDate = Now();
    // Starting at today means the first day check on the same day clears nothing.
    CheckDate = Today();
}

TqzConsoleTools::~TqzConsoleTools() = default;

// ---------------------------------------------------------------------------------------------------------
// Lines and kinds

QString TqzConsoleTools::CreateLogTextW(const QString& Typ, const QString& Msg, TDateTime TimeStamp,
    const QString& Address, bool ShortenIPV6Address)
{
    // Line breaks become spaces so that each entry stays on one line. "\r\n" is replaced first, so
    // it yields one space rather than two.
    QString msg = Msg;
    if (msg.contains(u'\n')) {
        msg.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        msg.replace(u'\n', u' ');
    }
    // The type is cut to 10 characters and padded with dots: "info" becomes "info......" and is
    // followed by ": ".
    const QString typ = Typ.size() > TypeWidth ? Typ.left(TypeWidth) : Typ;
    // A cut address is its first 12 characters plus "...", 15 in all, so the column keeps its
    // width.
    const QString address = ShortenIPV6Address && Address.size() > AddressWidth
        ? Address.left(12) + QStringLiteral("...")
        : Address;
    QString line;
    line.reserve(21 + 2 + std::max<qsizetype>(address.size(), AddressWidth)
        + std::max<qsizetype>(typ.size(), TypeWidth) + 2 + msg.size());
    AppendLogStamp(line, TimeStamp);
    line += u' ';
    line += address;
    if (address.size() < AddressWidth)
        line.append(QString(AddressWidth - address.size(), u' '));
    line += u' ';
    line += typ;
    if (typ.size() < TypeWidth)
        line.append(QString(TypeWidth - typ.size(), u'.'));
    line += QStringLiteral(": ");
    line += msg;
    return line;
}

QString TqzConsoleTools::CreateLogTextW(TqzLogInfoType Typ, const QString& Msg, TDateTime TimeStamp,
    const QString& Address, bool ShortenIPV6Address)
{
    return CreateLogTextW(GetLogTypeText(Typ), Msg, TimeStamp, Address, ShortenIPV6Address);
}

QByteArray TqzConsoleTools::CreateLogText(const QString& Typ, const QString& Msg, TDateTime TimeStamp,
    const QString& Address, bool ShortenIPV6Address)
{
    return CreateLogTextW(Typ, Msg, TimeStamp, Address, ShortenIPV6Address).toUtf8();
}

QByteArray TqzConsoleTools::CreateLogText(TqzLogInfoType Typ, const QString& Msg, TDateTime TimeStamp,
    const QString& Address, bool ShortenIPV6Address)
{
    return CreateLogText(GetLogTypeText(Typ), Msg, TimeStamp, Address, ShortenIPV6Address);
}

QString TqzConsoleTools::GetLogTypeText(TqzLogInfoType Typ)
{
    // Values outside the table give "unknown".
    const int index = int(Typ);
    if (index < 0 || index >= int(LogTypeTexts.size()))
        return QStringLiteral("unknown");
    return QString::fromLatin1(LogTypeTexts[size_t(index)]);
}

TqzLogInfoType TqzConsoleTools::GetLogTypeFromText(const QString& Typ)
{
    // Matching ignores case and surrounding spaces. An unknown text such as "status" gives
    // qzLog_Unknown, while Log still writes the text itself.
    const QString text = LowerCaseW(Typ.trimmed());
    for (size_t i = 0; i < LogTypeTexts.size(); ++i)
        if (text == QLatin1StringView(LogTypeTexts[i]))
            return TqzLogInfoType(i);
    return qzLog_Unknown;
}

// Level 5 and above passes every kind, and trace only there. Level 2, for example, passes errors,
// criticals, warnings and notes.
bool TqzConsoleTools::IsLogTypeEnabled(int Level, TqzLogInfoType Typ)
{
    if (Level >= 5)
        return true;
    switch (Typ) {
    case qzLog_Error:
    case qzLog_Critical:
        return Level >= 1;
    case qzLog_Warning:
    case qzLog_Note:
        return Level >= 2;
    case qzLog_Debug:
    case qzLog_Blob:
    case qzLog_Meta:
    case qzLog_Subject:
    case qzLog_Unknown:
        return Level >= 4;
    case qzLog_Trace:
        return false;
    default:
        return Level >= 3;
    }
}

// Numbers on the syslog severity scale: critical 2, error 3, warning 4, notice 5, informational 6,
// debug 7.
int TqzConsoleTools::GetSysLogSeverity(TqzLogInfoType Typ)
{
    switch (Typ) {
    case qzLog_Critical:
        return 2;
    case qzLog_Error:
        return 3;
    case qzLog_Warning:
        return 4;
    case qzLog_Note:
        return 5;
    case qzLog_Debug:
        return 7;
    default:
        return 6;
    }
}

TqzLogInfoType TqzConsoleTools::SelectLogType(
    bool Selection, TqzLogInfoType LogTypeTrue, TqzLogInfoType LogTypeFalse)
{
    return Selection ? LogTypeTrue : LogTypeFalse;
}

// ---------------------------------------------------------------------------------------------------------
// Logging

QString TqzConsoleTools::Log(TqzLogInfoType Typ, const QString& Msg, const QString& Address,
    TDateTime TimeStamp, TqzLogOriginType Origin)
{
    return Log(GetLogTypeText(Typ), Msg, Address, TimeStamp, Origin);
}

// The origin is not used. The lock is held for the whole entry, including the file write and the
// network sends, so entries from several threads never overlap.
QString TqzConsoleTools::Log(
    const QString& Typ, const QString& Msg, const QString& Address, TDateTime TimeStamp, TqzLogOriginType)
{
    std::lock_guard lock(LogLock);
    ++LogCount;
    // Cleared so that Message holds only a failure reported while this entry is handled.
    Message.clear();

    QString typ = LowerCaseW(Typ);
    TqzLogInfoType kind = GetLogTypeFromText(typ);
    if (TimeStamp == 0)
        TimeStamp = Now();
    // Runs before counting, so the first entry of a new day counts into freshly cleared daily
    // counters.
    CheckErrWarnReset();

    // An error whose text speaks of an access violation in English, German or Italian is raised to
    // critical, both as kind and as written type.
    if (kind == qzLog_Error) {
        const QString upper = UpperCaseW(Msg);
        if (upper.contains(QLatin1StringView("ACCESS VIOLATION"))
            || upper.contains(QLatin1StringView("ZUGRIFFSVERLETZUNG"))
            || upper.contains(QLatin1StringView("VIOLAZIONE DI ACCESSO"))) {
            kind = qzLog_Critical;
            typ = QStringLiteral("critical");
        }
    }

    // Counting happens whatever the log level, so the counters also include entries that are never
    // shown.
    switch (kind) {
    case qzLog_Error:
        ++isysErrors;
        ++isysErrorsToday;
        break;
    case qzLog_Warning:
        ++isysWarnings;
        ++isysWarningsToday;
        break;
    case qzLog_Critical:
        ++isysCriticals;
        ++isysCriticalsToday;
        break;
    default:
        break;
    }

    const bool enabled = IsLogTypeEnabled(LogLevel, kind);
    // Only a program not running as a service prints to the console. The console uses the
    // shortened address and the width cut.
    if (!AsService && enabled) {
        QString shown = CreateLogTextW(typ, Msg, TimeStamp, Address, true);
        if (shown.size() > ConsoleMaxLine) {
            shown.truncate(ConsoleCutLine);
            shown += QStringLiteral("...");
        }
        shown += QStringLiteral("\r\n");
        OsConsoleWrite(StdOutputHandle, shown.toUtf8());
    }

    // The full form is built and returned even when the level keeps it out of every list and file.
    const QString result = CreateLogTextW(typ, Msg, TimeStamp, Address, false);

    if (enabled) {
        IntLog.Add(result);
        if (kind == qzLog_Error || kind == qzLog_Critical)
            IntErrorLog.Add(result);
        // The oldest entries are dropped beyond MaxIntLog. The Count() check ends the loop once a
        // list is empty.
        while (IntLog.Count() > MaxIntLog && IntLog.Count() > 0)
            IntLog.Delete(0);
        while (IntErrorLog.Count() > MaxIntLog && IntErrorLog.Count() > 0)
            IntErrorLog.Delete(0);
        if (LogToFile)
            WriteLogFile(result, TimeStamp);
    }

    // Syslog has its own level, and trace entries are never sent there.
    if (SysLogActive && kind != qzLog_Trace && IsLogTypeEnabled(SysLogLevel, kind))
        SendSysLog(kind, Msg);
    // SNMP traps go out for errors, criticals and warnings only, whatever the level.
    if (SNMPActive && (kind == qzLog_Error || kind == qzLog_Critical || kind == qzLog_Warning))
        SendTrap(kind, Msg);
    return result;
}

// Counts an error and prints it directly instead of calling Log. Callers such as WriteLogFile,
// SendSysLog and SendTrap already run under Log's lock.
void TqzConsoleTools::ReportFailure(const QString& Text)
{
    ++isysErrors;
    ++isysErrorsToday;
    Message = Text;
    if (!AsService)
        OsConsoleWrite(
            StdOutputHandle, (QStringLiteral("EXCEPTION: ") + Message + QStringLiteral("\r\n")).toUtf8());
}

void TqzConsoleTools::WriteLogFile(const QString& Line, TDateTime TimeStamp)
{
    const TDateTime today = Today();
    const QString folder = FolderOf(LogFile);
    // The folder is ensured on the first entry, on every 1000th and on a change of date.
    if (LogCount == 1 || LogCount % SizeCheckInterval == 0 || today != LogFileDate)
        MakeFolder(folder);
    // A new day restarts the numbering, so the first file of a day has no "-n" part.
    if (today != LogFileDate) {
        LogFileDate = today;
        LogFileNumber = 0;
    }
    // The name's date comes from the entry's time stamp, while the rollover follows the current
    // day.
    ActiveLogFile = LogFile + u'-' + DayStamp(TimeStamp);
    if (LogFileNumber > 0)
        ActiveLogFile += u'-' + QString::number(LogFileNumber);
    ActiveLogFile += QStringLiteral(".txt");
    const QByteArray name = QFile::encodeName(ActiveLogFile);

    // Example: if the 1000th entry finds the file at 100 MiB, the number becomes 1 and the
    // following entries go to "...-20240305-1.txt".
    if (LogCount % SizeCheckInterval == 0) {
        struct stat info { };
        if (::stat(name.constData(), &info) == 0 && info.st_size >= LogFileMaxSize) {
            // The next entry starts the next file; this one still goes to the full one.
            ++LogFileNumber;
            LogFileDate = today;
        }
    }

    int handle = -1;
    int closeError = 0;
    try {
        // The file is first opened without creating it. A file that exists but does not open is
        // reported instead of being created anew.
        handle = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (handle < 0) {
            const int appendError = errno;
            MakeFolder(folder);
            if (QFileInfo(ActiveLogFile).isFile())
                throw Exception(QStringLiteral("could not append file for write operation (")
                    + QString::number(appendError) + u')');
            handle = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (handle < 0)
                throw Exception(QStringLiteral("rewrite file exception (") + QString::number(errno) + u')');
        }
        // One write per line, so that lines of several writers never interleave.
        QByteArray bytes = Line.toUtf8();
        bytes.append("\r\n", 2);
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        // write may take fewer bytes than given. The loop continues from where it stopped and
        // retries after an interrupted call.
        while (left > 0) {
            const ssize_t n = ::write(handle, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw EInOutError(QStringLiteral("I/O error ") + QString::number(errno));
            }
            data += n;
            left -= n;
        }
    } catch (const Exception& e) {
        ReportFailure(QStringLiteral("writing logfile exception (") + e.Message() + u')');
    }
    // The file is closed in every case; a file that never opened cannot be closed either.
    if (handle < 0)
        closeError = EBADF;
    else if (::close(handle) != 0 && errno != EINTR)
        closeError = errno;
    if (closeError != 0)
        ReportFailure(QStringLiteral("closefile exception (ioresult ") + QString::number(closeError) + u')');
}

// The connection is kept between messages. Server, port and timeout are applied only when
// connecting, so changed settings take effect after a reconnect.
void TqzConsoleTools::SendSysLog(TqzLogInfoType Kind, const QString& Msg)
{
    try {
        if (!SysLogClient->Connected()) {
            SysLogClient->SetHost(SysLogServer);
            SysLogClient->SetPort(SysLogPort);
            SysLogClient->SetReceiveTimeout(SysLogTimeOut);
            SysLogClient->Connect();
        }
        SysLogClient->SendMessage(
            Msg, SysLogFacility, GetSysLogSeverity(Kind), UpperCaseW(ServerTechName), -1);
    } catch (const Exception& e) {
        // Connected anew for the next message, which then also takes changed settings.
        SysLogClient->Disconnect();
        ReportFailure(QStringLiteral("could not contact syslog server (") + e.Message() + u')');
    }
}

void TqzConsoleTools::SendTrap(TqzLogInfoType Kind, const QString& Msg)
{
    try {
        // Uptime in seconds: the day difference times seconds per day, rounded half to even.
        const double seconds = (Now() - StartDate) * SecsPerDay;
        const Int64 upTime = RoundHalfEven(seconds);
        QString enterprise = SNMPEnterprise;
        // A trailing dot is dropped so that the variable names read "x.0" rather than "x..0".
        if (enterprise.endsWith(u'.'))
            enterprise.chop(1);
        const std::vector<TSnmpTrapVariable> variables = {
            { enterprise + QStringLiteral(".0"), ServerName.toUtf8() },
            { enterprise + QStringLiteral(".1"), ServerTechName.toUtf8() },
            { enterprise + QStringLiteral(".2"),
                FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), StartDate).toUtf8() },
            { enterprise + QStringLiteral(".3"), QByteArray::number(upTime) },
            { enterprise + QStringLiteral(".4"), GetLogTypeText(Kind).toUtf8() },
            { enterprise + QStringLiteral(".5"), Msg.toUtf8() },
        };
        SNMPClient->SetHost(SNMPServer);
        SNMPClient->SetPort(SNMPPort);
        SNMPClient->SetCommunity(SNMPCommunity);
        // Generic trap 6 is the enterprise-specific kind, here with specific code 1. The time is
        // in hundredths of a second, with seconds clamped to 42949672 so that the product fits in
        // 32 bits.
        SNMPClient->SendTrap(
            enterprise, 6, 1, Cardinal(std::clamp<Int64>(upTime, 0, 0xFFFFFFFFLL / 100) * 100), variables);
    } catch (const Exception& e) {
        ReportFailure(QStringLiteral("could not contact snmp server (") + e.Message() + u')');
    }
}

bool TqzConsoleTools::ClearIntLog()
{
    try {
        std::lock_guard lock(LogLock);
        IntLog.Clear();
        IntErrorLog.Clear();
        return true;
    } catch (...) {
        return false;
    }
}

void TqzConsoleTools::WStringStatusCallbackProc(const QString& CurNode)
{
    // "status" is not a known kind text, so these entries count as qzLog_Unknown and show only
    // from level 4.
    Log(QStringLiteral("status"), CurNode, QStringLiteral("localhost"));
}

void TqzConsoleTools::WStringLogCallbackProc(const QString& Typ, const QString& Msg)
{
    // The type passes through the system code page, as an 8-bit type text would.
    Log(AnsiToUnicode(UnicodeToAnsi(Typ)), Msg, QStringLiteral("localhost"));
}

// ---------------------------------------------------------------------------------------------------------
// Counters

bool TqzConsoleTools::CheckErrWarnReset()
{
    const TDateTime today = Today();
    TDateTime checked = CheckDate.load();
    if (checked == today)
        return false;
    // Only the thread that moves the date resets; any change of date counts, backwards too.
    if (!CheckDate.compare_exchange_strong(checked, today))
        return false;
    // Only the daily counters are cleared; the totals keep growing for the life of the object.
    isysErrorsToday = 0;
    isysWarningsToday = 0;
    isysCriticalsToday = 0;
    return true;
}

Cardinal TqzConsoleTools::SysErrors()
{
    CheckErrWarnReset();
    return isysErrors;
}

Cardinal TqzConsoleTools::SysWarnings()
{
    CheckErrWarnReset();
    return isysWarnings;
}

Cardinal TqzConsoleTools::SysCriticals()
{
    CheckErrWarnReset();
    return isysCriticals;
}

// Each getter runs the day check first, so the daily counts read zero after midnight even when
// nothing has been logged since.
Cardinal TqzConsoleTools::SysErrorsToday()
{
    CheckErrWarnReset();
    return isysErrorsToday;
}

Cardinal TqzConsoleTools::SysWarningsToday()
{
    CheckErrWarnReset();
    return isysWarningsToday;
}

Cardinal TqzConsoleTools::SysCriticalsToday()
{
    CheckErrWarnReset();
    return isysCriticalsToday;
}

Cardinal TqzConsoleTools::GetServiceUpTime()
{
    // The absolute difference keeps a clock set back from giving a negative value. The 1e-6 lifts
    // a value lying just below a whole second, and the result lies between 1 and 4294967295.
    const double seconds = std::floor(std::fabs(Now() - StartDate) * SecsPerDay + 1e-6);
    return seconds <= 1 ? 1 : Cardinal(std::min(seconds, 4294967295.0));
}

// ---------------------------------------------------------------------------------------------------------
// Reading log lines

TqzLogRecord TqzConsoleTools::ParseLogLine(const QByteArray& Line)
{
    TqzLogRecord record;
    QByteArray rest = Line;
    QByteArray date;
    QByteArray time;
    QByteArray address;
    QByteArray type;
    const int bracket = Line.indexOf('<'); // 0-based: position 30 is index 29
    QString dateFormat;
    // Only a "<" before index 29 marks the bracketed layout with a four-digit year; a later one
    // belongs to the address or text of the plain layout.
    if (bracket < 0 || bracket >= 29) {
        date = TakeUpTo(rest, ' ');
        time = TakeUpTo(rest, ' ');
        address = TakeUpTo(rest, ' ');
        // The type runs up to ":" and still holds the column padding: the spaces are trimmed
        // below, and the dots are removed next.
        type = TakeUpTo(rest, ':');
        // Drops the space that follows the colon.
        rest.remove(0, 1);
        dateFormat = QStringLiteral("dd.mm.yy");
    } else {
        date = TakeUpTo(rest, ' ');
        time = TakeUpTo(rest, ' ');
        TakeUpTo(rest, '<');
        address = TakeUpTo(rest, '>');
        rest.remove(0, 1);
        type = TakeUpTo(rest, '.');
        TakeUpTo(rest, ':');
        rest.remove(0, 1);
        dateFormat = QStringLiteral("dd.mm.yyyy");
    }
    // Removes the padding dots, so "info......" gives "info". Any dot inside the type text itself
    // goes too.
    type.replace(".", "");
    const QString typeText = Utf8ToUnicode(type).trimmed();

    TDateTime stamp = TqzDateTime::StrToDateExt(QString::fromLatin1(date), QStringList { dateFormat }, 0);
    // Fields sit at fixed offsets of "hh:nn:ss-zzz". "14:07:09-045" adds 14/24 + 7/1440 + 9/86400
    // + 45/86400000 of a day.
    const int hours = TwoDigits(time, 0, 2);
    const int minutes = TwoDigits(time, 3, 2);
    const int seconds = TwoDigits(time, 6, 2);
    const int msecs = TwoDigits(time, 9, 3);
    stamp += hours / 24.0 + minutes / 1440.0 + seconds / 86400.0 + msecs / 86400000.0;

    record.TimeStamp = stamp;
    record.Address = Utf8ToUnicode(address);
    record.LogInfoType = GetLogTypeFromText(typeText);
    record.LogType = LowerCaseW(typeText);
    record.Text = Utf8ToUnicode(rest).trimmed();
    return record;
}

TqzLogRecord TqzConsoleTools::ParseLogLineW(const QString& Line)
{
    // A line read as 8-bit text and widened byte by byte holds UTF-8 in its characters: narrowing it
    // through the code page gives the bytes back. A line that is true UTF-16 text (it does not narrow
    // without loss, or the bytes are no UTF-8) is read as its own UTF-8 form, so its text survives.
    const QByteArray narrow = UnicodeToAnsi(Line);
    if (AnsiToUnicode(narrow) == Line) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(narrow);
        if (!decoder.hasError() && !decoded.isNull())
            return ParseLogLine(narrow);
    }
    return ParseLogLine(Line.toUtf8());
}

// Returns false only when there is no such file; a file that will not open raises an I/O error.
// Lines are read from the start, and MaxRecords of 0 or less means no limit.
bool TqzConsoleTools::ParseLogFile(const QString& LogFile, TStrings& LogList, int MaxRecords, int LogLevel)
{
    if (!QFileInfo(LogFile).isFile())
        return false;
    QFile file(LogFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("I/O error: ") + file.errorString());
    int added = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.isEmpty() && file.error() != QFileDevice::NoError)
            throw EInOutError(QStringLiteral("I/O error: ") + file.errorString());
        // Line ends are stripped whether the file uses "\r\n" or "\n".
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const TqzLogRecord record = ParseLogLine(line);
        // With LogLevel 2, for example, errors, criticals and warnings are listed, but notes are
        // not, since their record level is 3.
        if (RecordLevel(record.LogInfoType) <= LogLevel) {
            LogList.Add(record.Text);
            ++added;
            if (MaxRecords > 0 && added >= MaxRecords)
                break;
        }
    }
    return true;
}
