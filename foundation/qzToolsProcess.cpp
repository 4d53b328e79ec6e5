#include "qzToolsProcess.h"

#include "foundation/qzStringsCore.h"
#include "platform/os/Process.h"

namespace {

QString FilePart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString AsciiUpper(const QString& s)
{
    QString result = s;
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

using UpperFn = QString (*)(const QString&);

// Wanted is the upper-cased file-name part of the name asked for.
bool ImageMatches(const QString& image, const QString& wanted, UpperFn upper)
{
    if (wanted.isEmpty())
        return false;
    const QString part = upper(FilePart(image));
    if (part == wanted || upper(image) == wanted)
        return true;
    // Programs here carry no ".exe": "tool.exe" names the program "tool" too.
    return wanted.endsWith(QLatin1String(".EXE")) && part == wanted.chopped(4);
}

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

} // namespace

bool TqzToolsProcess::ExecAndWait(const QString& Filename, const QString& Params, unsigned short WindowState,
    Cardinal& ExitCode, const QString& WorkDirectory)
{
    (void)WindowState;
    ExitCode = 0;
    const THandle process = OsStartProcess(Filename, OsSplitCommandLine(Params), WorkDirectory);
    if (process < 0)
        return false;
    int code = 0;
    TOsWaitResult state;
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
    return Start(
        Filename, OsSplitCommandLine(Params), WorkDirectory, OsNiceOfPriorityClass(Priority), &ProcessHandle);
}

bool TqzToolsProcess::ExecProcess(const QString& CmdLine, unsigned short WindowState)
{
    (void)WindowState;
    QStringList arguments = OsSplitCommandLine(CmdLine, true);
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
    const QString wanted = AsciiUpper(FilePart(ExeFileName));
    const std::int64_t self = OsCurrentProcessId();
    bool result = false;
    for (const TOsProcessEntry& entry : OsProcessList())
        if (entry.Pid != self && ImageMatches(entry.ImageName, wanted, AsciiUpper))
            result = OsKillProcessIfNamed(entry.Pid, entry.ImageName);
    return result;
}

bool TqzToolsProcess::KillProcess(THandle ProcessHandle)
{
    if (ProcessHandle == 0)
        return false;
    return OsKillProcessHandle(ProcessHandle);
}
