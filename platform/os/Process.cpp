/*
 * Starts programs, waits for them and kills them through pidfds, and reads process facts from
 * /proc. OsStartProcess finds the program, forks, and returns a pidfd as the THandle; a
 * close-on-exec pipe carries a chdir or exec failure back to the parent. OsWaitProcess,
 * OsKillProcessHandle and OsReapInBackground work on that handle, and the caller closes it with
 * OsCloseProcessHandle; OsReapInBackground works on a duplicate, so the caller still closes its
 * own. OsProcessList, OsProcessAlive and OsProcessImageName read /proc/<pid>, and
 * OsKillProcessIfNamed checks the name before it signals through a pidfd.
 */
#include "platform/os/Process.h"
#include "platform/rtl/Utf.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef P_PIDFD
// Defined only when the system headers lack it.
#define P_PIDFD 3
#endif

// The parent's environment, passed unchanged to each started program.
extern char** environ;

namespace {

// Returns a descriptor referring to pid, or -1 with errno set.
int PidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// With no siginfo and flags 0 this acts as kill on the process the pidfd refers to.
int PidfdSendSignal(int pidfd, int sig)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// One read of at most 4096 bytes: longer content is cut, and any failure gives an empty array.
QByteArray ReadSmallFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// 'Z' for a zombie, 'X' for a dead one, 0 when there is no such process (a thread's id included).
char ProcessState(std::int64_t pid)
{
    // Tgid equals the id only for a process's main thread: for thread 1235 of process 1234 it
    // reads 1234, so leader stays false.
    const QByteArray status = ReadSmallFile("/proc/" + QByteArray::number(pid) + "/status");
    char state = 0;
    bool leader = false;
    for (const QByteArray& line : status.split('\n')) {
        // The state is the first character after the label: "State:\tS (sleeping)" gives 'S'.
        if (line.startsWith("State:") && !line.mid(6).trimmed().isEmpty())
            state = line.mid(6).trimmed().at(0);
        else if (line.startsWith("Tgid:"))
            leader = line.mid(5).trimmed().toLongLong() == pid;
    }
    return leader ? state : 0;
}

// The program file of a process; "" when it cannot be read (a zombie, a kernel thread, another
// user's process).
QString ExeOf(std::int64_t pid)
{
    char link[48];
    std::snprintf(link, sizeof link, "/proc/%lld/exe", static_cast<long long>(pid));
    char buffer[4096];
    const ssize_t n = readlink(link, buffer, sizeof buffer);
    // A result that fills the whole buffer may be cut short, so it is refused.
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer))
        return QString();
    QString name = Utf8ToUnicode(QByteArrayView(buffer, n));
    // The kernel appends " (deleted)" to the link of a program file removed while it runs; these
    // ten characters are cut to leave the path.
    if (name.endsWith(QLatin1String(" (deleted)")))
        name.chop(10);
    return name;
}

QString ImageNameOf(std::int64_t pid)
{
    const QString exe = ExeOf(pid);
    if (!exe.isEmpty())
        return exe;
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    // Another user's process or a kernel thread: the first word of its command line, else the
    // kernel's (shortened) name.
    const QByteArray cmdline = ReadSmallFile(dir + "/cmdline");
    // cmdline holds words separated by NUL; constData stops at the first NUL, so only the program
    // word is kept.
    if (!cmdline.isEmpty())
        return Utf8ToUnicode(cmdline.constData());
    // comm ends in a newline, which trimmed removes.
    return Utf8ToUnicode(ReadSmallFile(dir + "/comm")).trimmed();
}

// Blocks until the process behind fd ends, reaps it, then closes fd; run on a detached thread.
void ReapBlocking(int fd)
{
    siginfo_t info {};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info, WEXITED) < 0
        && errno == EINTR) { }
    close(fd);
}

} // namespace

// With FirstIsProgram the first word only honours quotes as delimiters and keeps backslashes
// literal. In the other words, 2n backslashes before a quote give n backslashes and the quote
// toggles quoting, 2n+1 give n and a literal quote, and backslashes elsewhere stay as they are:
// three backslashes then a quote between a and b give a, one backslash, a quote, b.
QStringList OsSplitCommandLine(const QString& CmdLine, bool FirstIsProgram)
{
    QStringList result;
    const qsizetype n = CmdLine.size();
    qsizetype i = 0;
    while (i < n && IsBlank(CmdLine.at(i)))
        ++i;
    if (FirstIsProgram && i < n) {
        QString program;
        if (CmdLine.at(i) == u'"') {
            ++i;
            while (i < n && CmdLine.at(i) != u'"')
                program += CmdLine.at(i++);
            // An unclosed quote makes the program word run to the end of the line.
            if (i < n)
                ++i;
        } else {
            while (i < n && !IsBlank(CmdLine.at(i)))
                program += CmdLine.at(i++);
        }
        result << program;
    }
    for (;;) {
        while (i < n && IsBlank(CmdLine.at(i)))
            ++i;
        if (i >= n)
            break;
        QString arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(CmdLine.at(i)))) {
            const QChar c = CmdLine.at(i);
            if (c == u'\\') {
                qsizetype slashes = 0;
                while (i < n && CmdLine.at(i) == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && CmdLine.at(i) == u'"') {
                    arg += QString(slashes / 2, u'\\');
                    if (slashes % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg += QString(slashes, u'\\');
                }
            } else if (c == u'"') {
                // Inside quotes a doubled quote gives one literal quote and quoting goes on:
                // "a""b" gives a"b.
                if (quoted && i + 1 < n && CmdLine.at(i + 1) == u'"') {
                    arg += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        // A pair of quotes with nothing between still gives an empty argument.
        result << arg;
    }
    return result;
}

int OsNiceOfPriorityClass(Cardinal PriorityClass)
{
    struct Row {
        Cardinal PriorityClass;
        int Nice;
    };
    static constexpr Row table[] = {
        { IDLE_PRIORITY_CLASS, 19 },
        { BELOW_NORMAL_PRIORITY_CLASS, 10 },
        { NORMAL_PRIORITY_CLASS, 0 },
        { ABOVE_NORMAL_PRIORITY_CLASS, -5 },
        { HIGH_PRIORITY_CLASS, -10 },
        { REALTIME_PRIORITY_CLASS, -20 },
    };
    // CREATE_NEW_CONSOLE is masked off so a class combined with it still matches; an unknown class
    // gives 0, the normal nice value.
    const Cardinal wanted = PriorityClass & ~CREATE_NEW_CONSOLE;
    for (const Row& row : table)
        if (row.PriorityClass == wanted)
            return row.Nice;
    return 0;
}

QString OsFindProgram(const QString& Program)
{
    if (Program.isEmpty())
        return QString();
    // A candidate must be a regular file, or a link to one, that the caller may execute; a
    // directory is passed over.
    auto runnable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && access(QFile::encodeName(path).constData(), X_OK) == 0;
    };
    // A name with a slash is not searched: "bin/tool" is resolved against the current folder.
    if (Program.contains(u'/'))
        return runnable(Program) ? QFileInfo(Program).absoluteFilePath() : QString();
    QString path = qEnvironmentVariable("PATH");
    // An unset or empty PATH falls back to a fixed list.
    if (path.isEmpty())
        path = QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    // Empty PATH entries are skipped rather than meaning the current folder.
    for (const QString& folder : path.split(u':', Qt::SkipEmptyParts)) {
        const QString candidate = folder + u'/' + Program;
        if (runnable(candidate))
            return candidate;
    }
    return QString();
}

THandle OsStartProcess(const QString& Program, const QStringList& Arguments, const QString& WorkDirectory,
    int Nice, std::int64_t* Pid)
{
    // Both checks run in the parent, so these failures report ENOENT without a fork.
    const QString path = OsFindProgram(Program);
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    if (!WorkDirectory.isEmpty() && !QFileInfo(WorkDirectory).isDir()) {
        errno = ENOENT;
        return -1;
    }
    // Everything the child needs is prepared before the fork: after it only system calls run.
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(WorkDirectory);
    std::vector<QByteArray> argStore;
    // argv[0] is the name as given, not the resolved path.
    argStore.push_back(QFile::encodeName(Program));
    for (const QString& a : Arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // /dev/null becomes the child's standard input; it and both pipe ends are close-on-exec, so
    // the program inherits neither.
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int report[2];
    if (devNull < 0 || pipe2(report, O_CLOEXEC) != 0) {
        const int e = errno;
        if (devNull >= 0)
            close(devNull);
        errno = e;
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        int failure = 0;
        sigset_t none;
        sigemptyset(&none);
        // Blocked signals and SIGPIPE's disposition survive exec, so both are reset to the
        // defaults for the program.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        dup2(devNull, 0);
        // Only standard input, output and error reach the program.
        syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
        if (!folder.isEmpty() && chdir(folder.constData()) != 0)
            failure = errno;
        // Priority classes are absolute; the normal class keeps the caller's value.
        if (failure == 0 && Nice != 0)
            setpriority(PRIO_PROCESS, 0, Nice);
        if (failure == 0) {
            execve(file.constData(), argv.data(), environ);
            failure = errno;
        }
        (void)!write(report[1], &failure, sizeof failure);
        _exit(127);
    }
    // Saved before the closes below can change errno.
    const int forkError = errno;
    close(devNull);
    // With the parent's write end closed, the read below sees end-of-file as soon as a successful
    // exec closes the child's copy.
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        errno = forkError;
        return -1;
    }
    int childError = 0;
    ssize_t got;
    // Blocks until either the child's error code arrives (exec failed) or end-of-file (exec
    // succeeded).
    while ((got = read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) { }
    close(report[0]);
    // The child is ours and not yet reaped, so its id cannot have been reused here.
    const int pidfd = PidfdOpen(child);
    // A full report means the child failed and exits: it is reaped here and its errno handed back.
    if (got == static_cast<ssize_t>(sizeof childError)) {
        siginfo_t info {};
        while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED) < 0 && errno == EINTR) { }
        if (pidfd >= 0)
            close(pidfd);
        errno = childError;
        return -1;
    }
    if (pidfd < 0) {
        // Without a handle the child cannot be watched safely: it runs on and is reaped by id.
        const int e = errno;
        std::thread([child] {
            siginfo_t info {};
            while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED) < 0 && errno == EINTR) { }
        }).detach();
        errno = e;
        return -1;
    }
    // The pid is given only on success; the returned pidfd belongs to the caller.
    if (Pid)
        *Pid = child;
    return pidfd;
}

TOsWaitResult OsWaitProcess(THandle Process, int TimeoutMs, int& ExitCode)
{
    if (Process < 0)
        return TOsWaitResult::Failed;
    // A pidfd becomes readable when its process ends, so TimeoutMs -1 waits without limit and 0
    // only checks.
    pollfd p { static_cast<int>(Process), POLLIN, 0 };
    int ready;
    while ((ready = poll(&p, 1, TimeoutMs)) < 0 && errno == EINTR) { }
    if (ready < 0)
        return TOsWaitResult::Failed;
    if (ready == 0)
        return TOsWaitResult::Running;
    siginfo_t info {};
    int rc;
    while ((rc = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(Process), &info, WEXITED)) < 0
        && errno == EINTR) { }
    if (rc < 0)
        return TOsWaitResult::Failed;
    // A normal exit gives its status; a death by signal gives 128 plus the signal number, so
    // SIGKILL (9) gives 137.
    ExitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return TOsWaitResult::Ended;
}

void OsReapInBackground(THandle Process)
{
    if (Process < 0)
        return;
    // Duplicated to descriptor 3 or above; the thread reaps and closes the copy, so the caller
    // still closes its own handle.
    const int own = fcntl(static_cast<int>(Process), F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return;
    std::thread(ReapBlocking, own).detach();
}

void OsCloseProcessHandle(THandle Process)
{
    if (Process >= 0)
        close(static_cast<int>(Process));
}

std::int64_t OsProcessIdOfHandle(THandle Process)
{
    if (Process < 0)
        return -1;
    // The fdinfo of a pidfd has a "Pid:" line with the id of its process; -1 when none is found.
    const QByteArray info
        = ReadSmallFile("/proc/self/fdinfo/" + QByteArray::number(static_cast<qint64>(Process)));
    for (const QByteArray& line : info.split('\n'))
        if (line.startsWith("Pid:"))
            return line.mid(4).trimmed().toLongLong();
    return -1;
}

bool OsKillProcessHandle(THandle Process)
{
    if (Process < 0)
        return false;
    // A child that has ended but is not reaped yet still takes signals: it is gone all the same.
    siginfo_t info {};
    // WNOWAIT looks without reaping and WNOHANG without blocking; a nonzero si_pid means the child
    // has ended, and then no signal is sent.
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(Process), &info, WEXITED | WNOHANG | WNOWAIT)
            == 0
        && info.si_pid != 0)
        return false;
    return PidfdSendSignal(static_cast<int>(Process), SIGKILL) == 0;
}

QList<TOsProcessEntry> OsProcessList()
{
    QList<TOsProcessEntry> result;
    DIR* proc = opendir("/proc");
    if (!proc)
        return result;
    // /proc lists processes only, never their other threads.
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        // Only entries made wholly of digits are processes; names such as "self" fail the end
        // check.
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0)
            continue;
        // A readable program file means a live process: a zombie has none left. Only the others
        // need their state read.
        QString name = ExeOf(pid);
        if (name.isEmpty()) {
            // One read gives the state and the kernel's name: "pid (name) S ...".
            const QByteArray dir = "/proc/" + QByteArray::number(pid);
            // The name in parentheses may itself hold ')' or spaces, so the last ')' ends it and
            // the state letter stands two characters after it.
            const QByteArray stat = ReadSmallFile(dir + "/stat");
            const qsizetype open = stat.indexOf('(');
            const qsizetype close = stat.lastIndexOf(')');
            // Entries that vanished or read too short are skipped.
            if (open < 0 || close < open || close + 2 >= stat.size())
                continue;
            const char state = stat.at(close + 2);
            if (state == 'Z' || state == 'X')
                continue;
            const QByteArray cmdline = ReadSmallFile(dir + "/cmdline");
            // cmdline is empty for kernel threads, which then go by the name from stat.
            name = cmdline.isEmpty() ? Utf8ToUnicode(stat.mid(open + 1, close - open - 1))
                                     : Utf8ToUnicode(cmdline.constData());
        }
        if (!name.isEmpty())
            result.append({ pid, name });
    }
    closedir(proc);
    return result;
}

QString OsProcessImageName(std::int64_t Pid)
{
    // A zombie, a thread id or a missing process gives "".
    if (!OsProcessAlive(Pid))
        return QString();
    return ImageNameOf(Pid);
}

bool OsProcessAlive(std::int64_t Pid)
{
    if (Pid <= 0)
        return false;
    const char state = ProcessState(Pid);
    return state != 0 && state != 'Z' && state != 'X';
}

bool OsKillProcessIfNamed(std::int64_t Pid, const QString& ImageName)
{
    // The calling process is never killed.
    if (Pid <= 0 || Pid == getpid())
        return false;
    const int fd = PidfdOpen(static_cast<pid_t>(Pid));
    if (fd < 0)
        return false;
    // Checked again through the open handle's id: a process that ended before the open is not hit.
    bool ok = OsProcessImageName(Pid) == ImageName && PidfdSendSignal(fd, SIGKILL) == 0;
    close(fd);
    return ok;
}

std::int64_t OsCurrentProcessId()
{
    return getpid();
}

void OsProcessPendingEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Runs only on the application's thread; elsewhere, or without an application object, it does
    // nothing.
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
