#include "foundation/qzToolsEvo2.h"
#include "platform/os/Process.h"
#include "qzTestWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <poll.h>

namespace {

// A script that writes each argument, one a line, and its folder to the file it is told.
QString WriteArgsScript(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("args.sh"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nout=\"$1\"; shift\npwd > \"$out\"\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done "
            ">> \"$out\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    lines.removeLast();
    return lines;
}

// A copy of sleep under a name no other process has.
QString UniqueSleep(const QTemporaryDir& dir, const char* tag)
{
    const QString path = dir.filePath(
        QStringLiteral("qzsleep-%1-%2").arg(QLatin1String(tag)).arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
    return path;
}

bool WaitGone(const QString& name)
{
    return qztest::WaitUntil([&] { return !TqzTools::ProcessExists(name); });
}

} // namespace

TEST(qzToolsProcess, ExecAndWaitReportsExitCodesAndMissingPrograms)
{
    struct Case {
        const char* name;
        QString file;
        QString params;
        bool started;
        Cardinal exitCode;
    };
    const Case cases[] = {
        { "exit 0", QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 0\""), true, 0 },
        { "exit 3", QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 3\""), true, 3 },
        { "found in PATH", QStringLiteral("false"), QString(), true, 1 },
        { "missing program", QStringLiteral("/no/such/program"), QStringLiteral("x"), false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cardinal code = 99;
        EXPECT_EQ(TqzTools::ExecAndWait(c.file, c.params, 0, code, QString()), c.started);
        EXPECT_EQ(code, c.exitCode);
    }
}

TEST(qzToolsProcess, ArgumentsReachTheChildUnchanged)
{
    QTemporaryDir dir;
    const QString script = WriteArgsScript(dir);
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const QString params = out
        + QStringLiteral(R"( plain "with blank" say\"hi\" C:\dir\ "trail\\" $HOME;rm `x` * "" 'single')");
    Cardinal code = 1;
    ASSERT_TRUE(TqzTools::ExecAndWait(script, params, 0, code, dir.path()));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadLines(out),
        QStringList({ dir.path(), "[plain]", "[with blank]", R"([say"hi"])", R"([C:\dir\])", R"([trail\])",
            "[$HOME;rm]", "[`x`]", "[*]", "[]", "['single']" }));

    // The whole command line form: the first token is the program.
    const QString out2 = dir.filePath(QStringLiteral("out2.txt"));
    ASSERT_TRUE(TqzTools::ExecProcess(QStringLiteral("\"%1\" %2 \"a b\" c").arg(script, out2), 0));
    qztest::WaitUntil([&] { return ReadLines(out2).size() >= 3; });
    EXPECT_EQ(ReadLines(out2).mid(1), QStringList({ "[a b]", "[c]" }));
    EXPECT_FALSE(TqzTools::ExecProcess(QString(), 0));
}

TEST(qzToolsProcess, ExecAndWaitHandlesEventsWhileWaiting)
{
    bool fired = false;
    // Dropped with the test if the wait never lets it run.
    const QObject scope;
    QTimer::singleShot(10, &scope, [&] { fired = true; });
    EXPECT_TRUE(TqzTools::ExecAndWait(QStringLiteral("sleep"), QStringLiteral("0.3"), 0, QString()));
    EXPECT_TRUE(fired);
}

TEST(qzToolsProcess, UniquelyNamedChildIsFoundAndKilledWhileTheCallerSurvives)
{
    QTemporaryDir dir;
    const QString program = UniqueSleep(dir, "kill");
    const QString name = program.mid(program.lastIndexOf(u'/') + 1);
    EXPECT_FALSE(TqzTools::KillProcess(name));
    THandle handle = 0;
    ASSERT_TRUE(
        TqzTools::ExecProcess(program, QStringLiteral("30"), IDLE_PRIORITY_CLASS, 0, handle, QString()));
    const std::int64_t pid = OsProcessIdOfHandle(handle);
    ASSERT_GT(pid, 0);

    // Only the file-name part counts, in any case, with or without ".exe".
    EXPECT_TRUE(TqzTools::ProcessExists(name));
    EXPECT_TRUE(
        TqzTools::ProcessExists(QStringLiteral("C:\\any\\path\\") + name.toUpper() + QStringLiteral(".exe")));
    EXPECT_TRUE(TqzTools::ProcessExists(static_cast<Cardinal>(pid)));
    EXPECT_TRUE(TqzTools::ProcessExists(static_cast<Cardinal>(pid), name));
    EXPECT_FALSE(TqzTools::ProcessExists(static_cast<Cardinal>(pid), QStringLiteral("sleep")));
    EXPECT_FALSE(TqzTools::ProcessExists(0u));
    EXPECT_FALSE(TqzTools::ProcessExists(0u, name));

    // The idle class runs at nice 19.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray fields = stat.readAll();
    EXPECT_EQ(fields.mid(fields.lastIndexOf(')') + 2).split(' ').at(16), "19");

    EXPECT_TRUE(TqzTools::KillProcess(name));
    EXPECT_TRUE(WaitGone(name));
    // The list drops a process while it is still exiting; the handle turns readable once it has ended.
    // It is left unreaped, as a caller that never waits leaves it.
    pollfd ended { static_cast<int>(handle), POLLIN, 0 };
    EXPECT_EQ(poll(&ended, 1, qztest::LongWaitMs), 1);
    // The handle names the ended process only: nothing else is hit through it.
    EXPECT_FALSE(TqzTools::KillProcess(handle));
    EXPECT_FALSE(TqzTools::KillProcess(THandle(0)));
    TqzTools::CloseProcessHandle(handle);
}

TEST(qzToolsProcess, FindsTheCallerByItsProgramFile)
{
    // Never killed by name here: other test runs of the same program share the machine.
    EXPECT_TRUE(TqzTools::ProcessExists(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(TqzTools::ProcessExists(
        static_cast<Cardinal>(QCoreApplication::applicationPid()), QCoreApplication::applicationFilePath()));
}

TEST(qzToolsProcess, KillByHandleEndsTheChild)
{
    QTemporaryDir dir;
    const QString program = UniqueSleep(dir, "handle");
    THandle handle = 0;
    ASSERT_TRUE(
        TqzTools::ExecProcess(program, QStringLiteral("30"), NORMAL_PRIORITY_CLASS, 0, handle, QString()));
    EXPECT_TRUE(TqzTools::KillProcess(handle));
    EXPECT_TRUE(WaitGone(program));
    TqzTools::CloseProcessHandle(handle);
}
