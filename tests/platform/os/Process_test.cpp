/*
 * Tests the process layer. It covers splitting command lines by the Windows rules, mapping
 * priority classes to nice values, refusing processes that cannot start, and the life of a child:
 * wait, kill, reap and listing. A handle from OsStartProcess can be polled as a descriptor that
 * becomes readable when the child ends. The child stays a zombie until OsWaitProcess or the
 * background reaper collects it, and every handle still goes to OsCloseProcessHandle. StateOf
 * reads the kernel's state letter so the tests can watch zombies appear and vanish.
 */
#include "platform/os/Process.h"

#include "qzTestWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns 0 once the /proc entry is gone, for example after the child was reaped. The search uses
// the last ')' because the command name in parentheses may itself contain ')' or blanks. For "123
// (a) b) Z 1", close is the ')' after b, and close + 2 is 'Z'. The bounds check returns 0 for a
// truncated line.
char StateOf(std::int64_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
}

} // namespace

TEST(Process, SplitsCommandLinesByTheWindowsRules)
{
    struct Case {
        const char* name;
        QString line;
        QStringList expected;
    };
    // An even run of 2n backslashes before a quote gives n backslashes, and the quote opens or
    // closes a group. An odd run gives n backslashes and a literal quote. Backslashes not followed
    // by a quote are kept as they stand. A doubled quote inside a group gives one quote.
    const Case cases[] = {
        { "blanks and tabs", QStringLiteral(" a \t b  c "), { "a", "b", "c" } },
        { "quoted blanks", QStringLiteral(R"("a b" c)"), { "a b", "c" } },
        { "quotes inside a word", QStringLiteral(R"(a"b c"d)"), { "ab cd" } },
        { "backslashes kept", QStringLiteral(R"(C:\dir\file \\server\share)"),
            { R"(C:\dir\file)", R"(\\server\share)" } },
        { "escaped quote", QStringLiteral(R"(a\"b)"), { R"(a"b)" } },
        { "even backslashes before quote", QStringLiteral(R"("a\\" b)"), { R"(a\)", "b" } },
        { "odd backslashes before quote", QStringLiteral(R"(a\\\"b)"), { R"(a\"b)" } },
        { "doubled quote in group", QStringLiteral(R"("a""b")"), { R"(a"b)" } },
        { "empty group", QStringLiteral(R"("" x)"), { "", "x" } },
        { "trailing backslash", QStringLiteral(R"("C:\dir\\")"), { R"(C:\dir\)" } },
        { "empty line", QString(), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OsSplitCommandLine(c.line), c.expected);
    }
    // The program name keeps its backslashes even before a quote.
    EXPECT_EQ(OsSplitCommandLine(QStringLiteral(R"("C:\Program Files\" x\"y)"), true),
        QStringList({ R"(C:\Program Files\)", R"(x"y)" }));
    // An unquoted program name ends at the blank, keeping its trailing backslash.
    EXPECT_EQ(OsSplitCommandLine(QStringLiteral(R"(prog\ "a b")"), true), QStringList({ R"(prog\)", "a b" }));
}

TEST(Process, MapsPriorityClassesToNiceValues)
{
    EXPECT_EQ(OsNiceOfPriorityClass(IDLE_PRIORITY_CLASS), 19);
    // Flags other than the priority class are ignored, so CREATE_NEW_CONSOLE still gives 10. A
    // value that is no known class falls to 0.
    EXPECT_EQ(OsNiceOfPriorityClass(BELOW_NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE), 10);
    EXPECT_EQ(OsNiceOfPriorityClass(NORMAL_PRIORITY_CLASS), 0);
    EXPECT_EQ(OsNiceOfPriorityClass(HIGH_PRIORITY_CLASS), -10);
    EXPECT_EQ(OsNiceOfPriorityClass(0x12345), 0);
}

TEST(Process, MissingProgramsAndFoldersDoNotStart)
{
    // -1 is returned for an absolute path that does not exist, for a bare name not found anywhere,
    // and for a missing working folder.
    EXPECT_EQ(OsStartProcess(QStringLiteral("/nonexistent/program"), {}, QString()), -1);
    EXPECT_EQ(OsStartProcess(QStringLiteral("qz-no-such-program-anywhere"), {}, QString()), -1);
    EXPECT_EQ(OsStartProcess(QStringLiteral("true"), {}, QStringLiteral("/nonexistent/folder")), -1);
    // A file that is not executable.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
    f.close();
    // The file exists but has no execute permission, so it fails like a missing one.
    EXPECT_EQ(OsStartProcess(f.fileName(), {}, QString()), -1);
}

TEST(Process, ZombieIsNotAliveAndOldHandleKillsNothing)
{
    std::int64_t pid = 0;
    const THandle h = OsStartProcess(QStringLiteral("true"), {}, QString(), 0, &pid);
    ASSERT_GE(h, 0);
    EXPECT_EQ(OsProcessIdOfHandle(h), pid);
    pollfd p { static_cast<int>(h), POLLIN, 0 };
    // The handle becomes readable when the child ends, so this wait does not reap it.
    ASSERT_EQ(poll(&p, 1, qztest::LongWaitMs), 1);
    // Ended but not yet reaped: a zombie.
    EXPECT_EQ(StateOf(pid), 'Z');
    // A zombie counts as not alive and is left out of the process list.
    EXPECT_FALSE(OsProcessAlive(pid));
    for (const TOsProcessEntry& e : OsProcessList())
        EXPECT_NE(e.Pid, pid);
    // Killing an ended child returns false and does not reap it: its state is still 'Z'
    // afterwards.
    EXPECT_FALSE(OsKillProcessHandle(h)) << "an ended child is not killed";
    EXPECT_EQ(StateOf(pid), 'Z');
    int code = -1;
    // A timeout of 0 on an ended child reaps it and delivers its exit code. A kill after that
    // still returns false.
    EXPECT_EQ(OsWaitProcess(h, 0, code), TOsWaitResult::Ended);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(OsKillProcessHandle(h));
    OsCloseProcessHandle(h);
}

TEST(Process, ReportsExitCodesAndSignals)
{
    const THandle h = OsStartProcess(QStringLiteral("/bin/sh"), { "-c", "exit 7" }, QString());
    ASSERT_GE(h, 0);
    int code = -1;
    // A timeout of -1 waits until the child ends.
    EXPECT_EQ(OsWaitProcess(h, -1, code), TOsWaitResult::Ended);
    EXPECT_EQ(code, 7);
    OsCloseProcessHandle(h);

    const THandle s = OsStartProcess(QStringLiteral("sleep"), { "30" }, QString());
    ASSERT_GE(s, 0);
    // A timeout of 0 on a running child returns Running at once.
    EXPECT_EQ(OsWaitProcess(s, 0, code), TOsWaitResult::Running);
    EXPECT_TRUE(OsKillProcessHandle(s));
    EXPECT_EQ(OsWaitProcess(s, -1, code), TOsWaitResult::Ended);
    // A child ended by a signal reports 128 plus the signal number: 128 + 9 = 137 for the kill.
    EXPECT_EQ(code, 128 + 9);
    OsCloseProcessHandle(s);
}

TEST(Process, BackgroundReaperLeavesNoZombie)
{
    std::int64_t pid = 0;
    const THandle h = OsStartProcess(QStringLiteral("true"), {}, QString(), 0, &pid);
    ASSERT_GE(h, 0);
    // The background reaper collects the child without OsWaitProcess. StateOf turns 0 once the
    // /proc entry disappears, yet the handle still has to be closed.
    OsReapInBackground(h);
    EXPECT_TRUE(qztest::WaitUntil([&] { return StateOf(pid) == 0; }));
    OsCloseProcessHandle(h);
}

TEST(Process, ListsProcessesByTheirFullProgramFile)
{
    // A name longer than the kernel's 15-character command name.
    QTemporaryDir dir;
    // The kernel cuts command names at 15 characters, so finding the process by this name needs
    // the full program file.
    const QString program = dir.filePath(
        QStringLiteral("qz-very-long-process-name-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    std::int64_t pid = 0;
    const THandle h = OsStartProcess(program, { "30" }, QString(), 0, &pid);
    ASSERT_GE(h, 0);
    bool found = false;
    for (const TOsProcessEntry& e : OsProcessList())
        found = found || (e.Pid == pid && e.ImageName == program);
    EXPECT_TRUE(found);
    EXPECT_EQ(OsProcessImageName(pid), program);
    // The kill happens only when the image name matches the one given, so a wrong name leaves the
    // process alive.
    EXPECT_FALSE(OsKillProcessIfNamed(pid, QStringLiteral("/bin/other")));
    EXPECT_TRUE(OsProcessAlive(pid));
    EXPECT_TRUE(OsKillProcessIfNamed(pid, program));
    int code = 0;
    EXPECT_EQ(OsWaitProcess(h, -1, code), TOsWaitResult::Ended);
    OsCloseProcessHandle(h);
    // The calling process is not killed, even with its own matching image name.
    EXPECT_FALSE(OsKillProcessIfNamed(OsCurrentProcessId(), OsProcessImageName(OsCurrentProcessId())));
    EXPECT_TRUE(OsProcessAlive(OsCurrentProcessId()));
    // A thread's id names no process.
    std::atomic<std::int64_t> threadId { 0 };
    std::atomic<bool> done { false };
    std::thread t([&] {
        threadId = gettid();
        while (!done)
            QThread::msleep(5);
    });
    EXPECT_TRUE(qztest::WaitUntil([&] { return threadId != 0; }));
    // /proc also has an entry for a thread id, yet OsProcessAlive reports it as no process.
    EXPECT_FALSE(OsProcessAlive(threadId));
    EXPECT_TRUE(QFile::exists(QStringLiteral("/proc/%1/status").arg(threadId.load())));
    done = true;
    t.join();
}
