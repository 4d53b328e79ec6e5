/*
 * Starts, waits for and ends processes through the platform process layer, asks after and drives
 * local services, and reaches a few desktop and drive facilities. Process names are compared by
 * their upper-cased file-name part through FilePart and ImageMatches, with each caller choosing
 * the upper-casing function. Start either hands each started child to the caller or closes its
 * handle, and passes it to OsReapInBackground first in both cases. StartService and StopService
 * send their request and then poll GetServiceStatus with the shared ServicePolls and
 * ServicePauseMs values, which SetServicePolling changes for every later poll.
 */
#include "qzToolsProcess.h"

#include "foundation/qzStringsCore.h"
#include "platform/os/Desktop.h"
#include "platform/os/Drives.h"
#include "platform/os/Process.h"
#include "platform/os/Services.h"
#include "platform/os/System.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/Utf.h"
#include "platform/vcl/JpegFile.h"

#include <QThread>
#include <atomic>
#include <cctype>

namespace {

// Atomic because SetServicePolling may store new values while another thread polls. With the
// defaults a wait makes 120 polls with 119 pauses of 500 ms between them, about 59.5 s in all,
// since no pause follows the last poll.
std::atomic<int> ServicePolls { 120 };
std::atomic<int> ServicePauseMs { 500 };

// Both slash kinds count as separators; with neither present, both searches give -1 and mid(0)
// returns the whole path. Example: "C:\bin/tool.exe" gives "tool.exe".
QString FilePart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

using UpperFn = QString (*)(const QString&);

// Wanted is the upper-cased file-name part of the name asked for.
bool ImageMatches(const QString& image, const QString& wanted, UpperFn upper)
{
    // Without this check, an empty wanted name would match an image whose file-name part is empty.
    if (wanted.isEmpty())
        return false;
    const QString part = upper(FilePart(image));
    // Example: image "/usr/bin/tool" and wanted "TOOL.EXE": the part "TOOL" differs, but wanted
    // ends in ".EXE" and chopped(4) gives "TOOL", so it matches.
    if (part == wanted || upper(image) == wanted)
        return true;
    // Programs here carry no ".exe": "tool.exe" names the program "tool" too.
    return wanted.endsWith(QLatin1String(".EXE")) && part == wanted.chopped(4);
}

// A negative handle means the start failed. The child goes to OsReapInBackground before its handle
// is handed out or closed, so it is collected whether or not the caller keeps the handle; a null
// handle pointer closes the handle at once.
bool Start(const QString& program, const QStringList& arguments, const QString& workDirectory, int nice,
    THandle* handle)
{
    const THandle process = OsStartProcess(program, arguments, workDirectory, nice);
    if (process < 0)
        return false;
    OsReapInBackground(process);
    if (handle)
        *handle = process;
    else
        OsCloseProcessHandle(process);
    return true;
}

// The empty text, "." and this machine's names mean the local machine; any other machine is out of
// reach (asking one would go out over the network).
bool IsLocalMachine(const QString& machine)
{
    // Leading backslashes are stripped, so "\\host" compares as "host" and "\\." as ".".
    QString name = machine.trimmed();
    while (name.startsWith(u'\\'))
        name.remove(0, 1);
    if (name.isEmpty() || name == u'.')
        return true;
    // Compared without case against the loopback names and both host names the platform reports.
    const QString upper = UpperCaseW(name);
    for (const QString& local : { QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
             QStringLiteral("::1"), OsHostName(), OsFullyQualifiedHostName() })
        if (!local.isEmpty() && UpperCaseW(local) == upper)
            return true;
    return false;
}

// Polls the service until it reaches Target or is unknown; True when it reached Target.
bool PollServiceState(const QString& service, Cardinal target)
{
    // Starts at 0 so that a poll count of zero or less reports False. A state of 0, an unknown
    // service, ends the loop at once and also gives False.
    Cardinal state = 0;
    const int polls = ServicePolls.load();
    for (int poll = 0; poll < polls; ++poll) {
        state = TqzToolsProcess::GetServiceStatus(QString(), service);
        if (state == 0 || state == target)
            break;
        if (poll + 1 < polls)
            QThread::msleep(static_cast<unsigned long>(ServicePauseMs.load()));
    }
    return state == target;
}

} // namespace

// Each later StartService and StopService call uses these values. With Polls of zero or less both
// report False at once, although the start or stop request has already been sent.
void SetServicePolling(int Polls, int PauseMs)
{
    ServicePolls = Polls;
    ServicePauseMs = PauseMs;
}

bool TqzToolsProcess::ExecAndWait(const QString& Filename, const QString& Params, unsigned short WindowState,
    Cardinal& ExitCode, const QString& WorkDirectory)
{
    (void)WindowState;
    // Reset first, so a failed start or a wait that does not end normally reports 0.
    ExitCode = 0;
    const THandle process = OsStartProcess(Filename, OsSplitCommandLine(Params), WorkDirectory);
    if (process < 0)
        return false;
    int code = 0;
    TOsWaitResult state;
    // Handles pending application events between 50 ms waits until the process is no longer
    // running. Only an Ended result stores the exit code; any other result passes the process to
    // background reaping. True means the start succeeded, whatever the exit code.
    do {
        OsProcessPendingEvents();
        state = OsWaitProcess(process, 50, code);
    } while (state == TOsWaitResult::Running);
    if (state == TOsWaitResult::Ended)
        ExitCode = static_cast<Cardinal>(code);
    else
        OsReapInBackground(process);
    OsCloseProcessHandle(process);
    return true;
}

bool TqzToolsProcess::ExecAndWait(
    const QString& Filename, const QString& Params, unsigned short WindowState, const QString& WorkDirectory)
{
    Cardinal exitCode = 0;
    return ExecAndWait(Filename, Params, WindowState, exitCode, WorkDirectory);
}

// Fire and forget: Start closes the handle at once and the child is reaped when it ends.
bool TqzToolsProcess::ExecProcess(
    const QString& Filename, const QString& Params, unsigned short WindowState, const QString& WorkDirectory)
{
    (void)WindowState;
    return Start(Filename, OsSplitCommandLine(Params), WorkDirectory, 0, nullptr);
}

bool TqzToolsProcess::ExecProcess(const QString& Filename, const QString& Params, Cardinal Priority,
    unsigned short WindowState, THandle& ProcessHandle, const QString& WorkDirectory)
{
    (void)WindowState;
    // OsNiceOfPriorityClass maps the priority class to a nice value; ProcessHandle is written only
    // when the start succeeds.
    return Start(
        Filename, OsSplitCommandLine(Params), WorkDirectory, OsNiceOfPriorityClass(Priority), &ProcessHandle);
}

bool TqzToolsProcess::ExecProcess(const QString& CmdLine, unsigned short WindowState)
{
    (void)WindowState;
    QStringList arguments = OsSplitCommandLine(CmdLine, true);
    // A command line with no tokens has no program to start.
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return Start(program, arguments, QString(), 0, nullptr);
}

void TqzToolsProcess::CloseProcessHandle(THandle ProcessHandle)
{
    OsCloseProcessHandle(ProcessHandle);
}

bool TqzToolsProcess::ProcessExists(const QString& ExeFileName)
{
    const QString wanted = UpperCaseW(FilePart(ExeFileName));
    for (const TOsProcessEntry& entry : OsProcessList())
        if (ImageMatches(entry.ImageName, wanted, UpperCaseW))
            return true;
    return false;
}

bool TqzToolsProcess::ProcessExists(Cardinal PID)
{
    return PID != 0 && OsProcessAlive(PID);
}

bool TqzToolsProcess::ProcessExists(Cardinal PID, const QString& ExeFileName)
{
    if (PID == 0)
        return false;
    const QString image = OsProcessImageName(PID);
    return !image.isEmpty() && ImageMatches(image, UpperCaseW(FilePart(ExeFileName)), UpperCaseW);
}

bool TqzToolsProcess::KillProcess(const QString& ExeFileName)
{
    const QString wanted = AsciiUpperCase(FilePart(ExeFileName));
    // The caller's own process is skipped. The result is the answer of the last kill attempted,
    // not whether any attempt succeeded; no match leaves it False.
    const std::int64_t self = OsCurrentProcessId();
    bool result = false;
    for (const TOsProcessEntry& entry : OsProcessList())
        if (entry.Pid != self && ImageMatches(entry.ImageName, wanted, AsciiUpperCase))
            result = OsKillProcessIfNamed(entry.Pid, entry.ImageName);
    return result;
}

bool TqzToolsProcess::KillProcess(THandle ProcessHandle)
{
    // A zero handle is refused without asking the platform.
    if (ProcessHandle == 0)
        return false;
    return OsKillProcessHandle(ProcessHandle);
}

Cardinal TqzToolsProcess::GetServiceStatus(const QString& Machine, const QString& Service)
{
    if (!IsLocalMachine(Machine))
        return 0;
    return static_cast<Cardinal>(OsServiceState(Service));
}

bool TqzToolsProcess::StartService(const QString& Service)
{
    // A state of 0 means the service is unknown, so no request is sent.
    if (GetServiceStatus(QString(), Service) == 0)
        return false;
    OsServiceStart(Service);
    // Waits while the service is not yet running, not only while it is stopped.
    return PollServiceState(Service, 4);
}

bool TqzToolsProcess::StopService(const QString& Service)
{
    if (GetServiceStatus(QString(), Service) == 0)
        return false;
    OsServiceStop(Service);
    // Target 1 is stopped; a pending state keeps the polling going until the service stops,
    // disappears or the polls run out.
    return PollServiceState(Service, 1);
}

bool TqzToolsProcess::SystemShutDown(bool QuickShutDown, bool Reboot, bool PowerOff, bool LogOff)
{
    try {
        TOsShutdownAction action = TOsShutdownAction::Halt;
        // LogOff wins over Reboot, which wins over PowerOff; with none set the action is Halt.
        // Example: Reboot and PowerOff both true give Reboot.
        if (LogOff)
            action = TOsShutdownAction::LogOff;
        else if (Reboot)
            action = TOsShutdownAction::Reboot;
        else if (PowerOff)
            action = TOsShutdownAction::PowerOff;
        // The real answer of the request, not True whatever happened.
        return OsShutdown(action, QuickShutDown);
    } catch (...) {
        // Any exception raised while shutting down is reported as False.
        return false;
    }
}

bool TqzToolsProcess::RemoteCloseApplication(const QString& WindowCaption)
{
    return OsQuitIfWindowTitled(WindowCaption);
}

bool TqzToolsProcess::PushApplicationToFront()
{
    OsRaiseApplicationWindow();
    // Always True; the outcome of the raise request is not checked.
    return true;
}

int TqzToolsProcess::ClearKeyboardBuffer()
{
    return OsClearKeyEvents();
}

QString TqzToolsProcess::GetActiveWindowTitle()
{
    return OsActiveWindowTitle();
}

bool TqzToolsProcess::TakeScreenShot(const QString& JpegFileName, bool ActiveWindow, int JpegQuality)
{
    try {
        // A null image, a failed save or any exception gives False.
        const QImage image = OsGrabScreen(ActiveWindow);
        return !image.isNull() && SaveJpegFile(image, JpegFileName, JpegQuality);
    } catch (...) {
        return false;
    }
}

QByteArray TqzToolsProcess::GetDriveTypeStr(const QByteArray& Drive)
{
    TOsDrive drive;
    bool found = false;
    // A leading slash makes Drive a path, resolved to the drive that holds it. Otherwise one
    // letter, alone or followed by ':' (so "C:\" and "c" both qualify), names a drive. Any other
    // form stays not found and reads Unknown.
    if (Drive.startsWith('/'))
        found = OsDriveOfPath(Utf8ToUnicode(Drive), drive);
    else if (!Drive.isEmpty() && std::isalpha(static_cast<unsigned char>(Drive.at(0)))
        && (Drive.size() == 1 || Drive.at(1) == ':'))
        found = OsDriveOfLetter(QChar::fromLatin1(Drive.at(0)), drive);
    if (!found)
        return "Unknown";
    // Only types 2 to 6 have names; any other value from OsDriveType reads Unknown.
    switch (OsDriveType(drive)) {
    case 2:
        return "Removable";
    case 3:
        return "Fixed";
    case 4:
        return "Network";
    case 5:
        return "CD-ROM";
    case 6:
        return "RAM Disk";
    default:
        return "Unknown";
    }
}

QString TqzToolsProcess::GetVolumeLabel(QChar DriveChar)
{
    TOsDrive drive;
    // A letter that names no drive gives an empty label.
    return OsDriveOfLetter(DriveChar, drive) ? OsVolumeLabel(drive) : QString();
}
