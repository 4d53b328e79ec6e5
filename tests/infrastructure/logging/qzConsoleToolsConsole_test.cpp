/*
 * Tests start parameters, help detection, the console title, console settings and the named mutex
 * against real process state. Each case swaps the command line with TCommandLineScope, the ini
 * fallback reads a file written into the fixture's temporary folder, the title is read back
 * through a pseudo-terminal, and settings come back through the registry the fixture redirects.
 * The mutex tests start this same binary again as a second process, filtered to the child test,
 * which takes the mutex and prints one report line. The parent waits for that line before it
 * contends, so every check after StartHolder runs while the holder is alive.
 */
#include "infrastructure/logging/qzConsoleTools.h"

#include "qzConsoleToolsFixture.h"

#include "foundation/qzToolsEvo2.h"
#include "platform/os/Console.h"
#include "platform/os/FileLock.h"
#include "platform/registry/Registry.h"
#include "qzTestTools.h"
#include "qzTestWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

using qztest::TConsoleToolsTest;

namespace {

TEST_F(TConsoleToolsTest, StartParametersInBothForms)
{
    auto tools = NewTools();
    struct Case {
        const char* name;
        QStringList arguments;
        QString param;
        Variant def;
        QByteArray prefix;
        QByteArray separator;
        Variant expected;
    };
    // Names are given lower-case while the arguments may differ in case. A match returns the text
    // after the first separator as a string, and the default comes back unchanged when nothing
    // matches.
    const std::vector<Case> cases = {
        { "slash form", { "p", "/PORT=8080" }, "port", Variant(80), "/", "=", Variant(QString("8080")) },
        { "name in any case", { "p", "--InstanceId=3" }, "instanceid", Variant(0), "--", "=",
            Variant(QString("3")) },
        { "first match wins", { "p", "--a=1", "--a=2" }, "a", Variant(), "--", "=", Variant(QString("1")) },
        { "value keeps further separators", { "p", "--url=http://x/?a=b" }, "url", Variant(), "--", "=",
            Variant(QString("http://x/?a=b")) },
        { "a long separator leaves its tail", { "p", "--name:=v" }, "name", Variant(), "--",
            ":=", Variant(QString("=v")) },
        { "lower-case prefix never matches", { "p", "-pPORT=1" }, "port", Variant(7), "-p", "=", Variant(7) },
        { "without separator no match", { "p", "--svcmode" }, "svcmode", Variant(false), "--", "=",
            Variant(false) },
        { "the program is no parameter", { "--port=1" }, "port", Variant(2), "--", "=", Variant(2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scope sets the arguments for one iteration only, so each case sees only its own
        // command line; the first argument stands for the program and is never searched.
        qztest::TCommandLineScope line(c.arguments);
        EXPECT_EQ(tools->GetStartParameter(c.param, c.def, c.prefix, c.separator), c.expected);
        // GetStartParam takes no separator, so it is compared only for the cases that use "=".
        if (c.separator == "=") {
            EXPECT_EQ(TqzConsoleTools::GetStartParam(c.param, c.def, c.prefix), c.expected);
        }
    }

    // Only exact names with the given prefix count: "--files" is another name and "/file" has
    // another prefix, so with "--" only "a" and "b" match.
    qztest::TCommandLineScope line({ "p", "--file=a", "--FILE=b", "--files=c", "/file=d" });
    TStringList values;
    values.Add("old");
    // The old entry is dropped and the matches come in argument order; the second call with "/"
    // replaces "a,b" by "d".
    EXPECT_TRUE(tools->GetStartParameters("file", values, "--"));
    EXPECT_EQ(values.CommaText(), "a,b");
    EXPECT_TRUE(TqzConsoleTools::GetStartParams("file", values, "/"));
    EXPECT_EQ(values.CommaText(), "d");
}

TEST_F(TConsoleToolsTest, StartParametersFallBackToTheIniFileByType)
{
    auto tools = NewTools();
    QFile ini(Path("start.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The ini has a section of another name with the same key, blanks inside the section brackets,
    // a key in another case with blanks around "=", a quoted value and a value that is no number.
    ini.write("; defaults\r\n[Other]\r\nport=1\r\n[ Parameters ]\r\nPort = 81\r\nname=\"svc one\"\r\n"
              "debug=1\r\nratio=x\r\n");
    ini.close();
    qztest::TCommandLineScope line({ "p" });
    // Before DefaultStartParamIni is set the file is not consulted, so the default comes back.
    EXPECT_EQ(tools->GetStartParameter("port", Variant(80), "/", "="), Variant(80));
    tools->DefaultStartParamIni = ini.fileName();
    struct Case {
        const char* name;
        Variant def;
        Variant expected;
    };
    // The result takes the type of the default: an integer default gives 81 as an integer, a
    // string default gives "81", and a Boolean default turns "1" into true. "x" cannot become an
    // integer, so the default 5 stays, as the default does for a key the file lacks.
    const std::vector<Case> cases = {
        { "port", Variant(80), Variant(81) },
        { "port", Variant(QString("80")), Variant(QString("81")) },
        { "name", Variant(QString()), Variant(QString("svc one")) },
        { "debug", Variant(false), Variant(true) },
        { "ratio", Variant(5), Variant(5) },
        { "missing", Variant(9), Variant(9) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant v = tools->GetStartParameter(c.name, c.def, "/", "=");
        EXPECT_EQ(v, c.expected);
        // The type is checked on its own, so a value with the right text but the wrong type fails.
        EXPECT_EQ(VarType(v), VarType(c.expected));
    }
    // A parameter given on the command line wins over the ini file, keeps its string type and
    // leaves no message.
    qztest::TCommandLineScope given({ "p", "/port=8080" });
    EXPECT_EQ(tools->GetStartParameter("port", Variant(80), "/", "="), Variant(QString("8080")));
    EXPECT_EQ(tools->Message, "");
}

TEST(ConsoleToolsParams, HelpStateParamStringsAndParamStr)
{
    struct Case {
        QStringList arguments;
        bool help;
    };
    // Help is reported only when the one argument after the program is "?" with "/", "-" or "--";
    // a bare "?" or any further argument gives false.
    const Case cases[] = {
        { { "p", "/?" }, true },
        { { "p", "-?" }, true },
        { { "p", "--?" }, true },
        { { "p", "?" }, false },
        { { "p", "/?", "x" }, false },
        { { "p" }, false },
    };
    for (const Case& c : cases) {
        qztest::TCommandLineScope line(c.arguments);
        EXPECT_EQ(TqzConsoleTools::GetHelpStartParamState(), c.help) << c.arguments.join(' ').toStdString();
    }
    // Each parameter gets the prefix and is quoted, and they are joined by single blanks; an empty
    // list gives an empty string.
    EXPECT_EQ(TqzConsoleTools::BuildParamString({ "a=1", "b=2" }, "/"), "\"/a=1\" \"/b=2\"");
    EXPECT_EQ(TqzConsoleTools::BuildParamString({}, "/"), "");

    qztest::TCommandLineScope line({ "p", "one", "two words" });
    // Index 0 gives the module file name, not the first argument; an argument with a blank comes
    // back whole, and an index past the end gives an empty string.
    EXPECT_EQ(TqzConsoleTools::ParamStrW(0), TqzTools::GetModuleFileName());
    EXPECT_EQ(TqzConsoleTools::ParamStrW(2), "two words");
    EXPECT_EQ(TqzConsoleTools::ParamStrW(3), "");
}

TEST_F(TConsoleToolsTest, ConsoleTitleAndSettings)
{
    auto tools = NewTools();
    // A pseudo-terminal pair stands in for a console: the tools write to the slave side, and the
    // test reads what arrives on the master side.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    tools->StdOutputHandle = slave;
    tools->ServerName = "TEVRA Log Service";
    tools->InstanceId = 3;
    EXPECT_TRUE(tools->SetConsoleTitle());
    char buffer[128] = {};
    pollfd wait { master, POLLIN, 0 };
    // poll bounds the wait, so a title that never comes fails after LongWaitMs instead of blocking
    // the read.
    ASSERT_EQ(::poll(&wait, 1, qztest::LongWaitMs), 1);
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    // The expected bytes are the terminal escape OSC 0 (ESC ] 0 ; title BEL), with the title made
    // of the server name and the instance id in parentheses.
    EXPECT_EQ(QByteArray(buffer, int(n)), QByteArray("\x1b]0;TEVRA Log Service (instance id 3)\a"));
    ::close(slave);
    ::close(master);
    // Output that is no terminal gets no codes.
    tools = NewTools();
    EXPECT_FALSE(tools->SetConsoleTitle());
    EXPECT_EQ(ConsoleLines(), QStringList());

    // The settings key is the module file name with every backslash replaced by an underscore,
    // under "Console\".
    const QString key = "Console\\" + QString(TqzTools::GetModuleFileName()).replace('\\', '_');
    EXPECT_TRUE(tools->RegisterConsoleSettings());
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(key, false));
        EXPECT_EQ(reg.ReadString("FaceName"), "Terminal");
        EXPECT_EQ(reg.ReadInteger("FontFamily"), 48);
        EXPECT_EQ(reg.ReadInteger("FontSize"), 524294);
        EXPECT_EQ(reg.ReadInteger("FontWeight"), 700);
        EXPECT_EQ(reg.ReadInteger("HistoryNoDup"), 0);
        EXPECT_EQ(reg.ReadInteger("ScreenBufferSize"), 65536150);
        EXPECT_EQ(reg.ReadInteger("WindowSize"), 2621590);
        // The weight is changed by hand, so the check below shows that a second call does not
        // overwrite an existing key.
        reg.WriteInteger("FontWeight", 400);
    }
    // An existing key is left as the user set it.
    EXPECT_TRUE(tools->RegisterConsoleSettings());
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.ReadInteger("FontWeight"), 400);
}

// Run by the test below as a second process: holds the mutex named in QZ_MUTEX_CHILD and reports its
// start parameter, then waits to be killed or, with QZ_MUTEX_RELEASE_MS, releases after that time.
TEST(ConsoleToolsMutexChild, HoldsTheMutex)
{
    // Without the variable the test is skipped, so a normal run of the whole binary never blocks
    // in the sleep below.
    const QString name = qEnvironmentVariable("QZ_MUTEX_CHILD");
    if (name.isEmpty())
        GTEST_SKIP() << "runs only as the second process of a mutex test";
    TqzConsoleTools tools;
    const bool registered = tools.RegisterMutex(name);
    // The value comes from the "--instanceid=7" the parent passes, which shows the child reads its
    // own command line.
    const Variant instance = tools.GetStartParameter("instanceid", Variant(0));
    std::printf("registered=%d instance=%s\n", int(registered), qPrintable(instance.ToString()));
    // stdout is a pipe to the parent, which waits for this line, so it is flushed at once.
    std::fflush(stdout);
    // Without a release time the child sleeps 60000 ms, longer than the parent's checks, and is
    // killed; with 300 it sleeps 300 * 1000 = 300000 µs and then calls CloseMutex.
    const int releaseMs = qEnvironmentVariableIntValue("QZ_MUTEX_RELEASE_MS");
    ::usleep(useconds_t((releaseMs > 0 ? releaseMs : 60000) * 1000));
    tools.CloseMutex(name);
}

// Adds a helper that starts the holding child and blocks until it has taken the mutex.
class TMutexTest : public TConsoleToolsTest {
protected:
    // Starts the holding process and waits for its report.
    void StartHolder(QProcess& Process, const QString& Name, int ReleaseMs = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QZ_MUTEX_CHILD", Name);
        if (ReleaseMs > 0)
            env.insert("QZ_MUTEX_RELEASE_MS", QString::number(ReleaseMs));
        Process.setProcessEnvironment(env);
        // The child is this same binary, found through /proc/self/exe and filtered to the holder
        // test.
        Process.start(QFile::symLinkTarget("/proc/self/exe"),
            { "--gtest_filter=ConsoleToolsMutexChild.HoldsTheMutex", "--instanceid=7" });
        ASSERT_TRUE(Process.waitForStarted(qztest::LongWaitMs));
        QByteArray out;
        // A report counts only once its line ends, so a read that stops in mid-line keeps waiting.
        auto reported = [&] {
            const qsizetype at = out.indexOf("registered=");
            return at >= 0 && out.indexOf('\n', at) > at;
        };
        // Reads until the report arrives or LongWaitMs passes with no new output.
        while (!reported() && Process.waitForReadyRead(qztest::LongWaitMs))
            out += Process.readAllStandardOutput();
        // The child must both have taken the mutex and seen instance 7; the output is printed when
        // it has not.
        ASSERT_TRUE(out.contains("registered=1 instance=7")) << out.toStdString();
    }
};

TEST_F(TMutexTest, TwoProcessesContendAndAKilledHolderLeavesNoMutex)
{
    auto tools = NewTools();
    // The name holds a slash and "..", which the checks below show stay inside the mutex folder.
    const QString name = "qzlogservice-1/../x";
    EXPECT_FALSE(tools->IsMutexActive(name));
    QProcess holder;
    StartHolder(holder, name);

    EXPECT_TRUE(tools->IsMutexActive(name));
    // While the child holds the mutex this process cannot take it.
    EXPECT_FALSE(tools->RegisterMutex(name));
    // A wait that runs out gives True as well.
    QElapsedTimer timer;
    timer.start();
    // With the holder alive the 200 ms run out, so the elapsed time must be nearly the whole wait;
    // 190 leaves room for the timer's granularity.
    EXPECT_TRUE(tools->WaitForMutex(name, 200));
    EXPECT_GE(timer.elapsed(), 190);
    EXPECT_TRUE(tools->CloseMutex(name)); // it exists, though this process holds none of it
    EXPECT_TRUE(tools->IsMutexActive(name));

    // A killed holder never calls CloseMutex, so its file stays while its lock ends with the
    // process.
    holder.kill();
    holder.waitForFinished(qztest::LongWaitMs);
    // The file's folder plus a slash must equal MutexFolder, so the "/../" in the name did not
    // lead out of it.
    const QString file = OsMutexFileName(TqzConsoleTools::MutexFolder(), name);
    EXPECT_TRUE(QFileInfo(file).isFile()); // left behind by the killed holder
    EXPECT_EQ(QFileInfo(file).path() + '/', TqzConsoleTools::MutexFolder());
    // Activity follows the lock, not the existence of the file.
    EXPECT_FALSE(tools->IsMutexActive(name));
    EXPECT_TRUE(tools->WaitForMutex(name, qztest::LongWaitMs));
    EXPECT_TRUE(tools->RegisterMutex(name));
    EXPECT_TRUE(tools->IsMutexActive(name));
    // A second registration in the same process gives false; after CloseMutex the name is inactive
    // and a second close gives false.
    EXPECT_FALSE(tools->RegisterMutex(name));
    EXPECT_TRUE(tools->CloseMutex(name));
    EXPECT_FALSE(tools->IsMutexActive(name));
    EXPECT_FALSE(tools->CloseMutex(name));
}

TEST_F(TMutexTest, AWaitEndsWhenTheHolderReleases)
{
    auto tools = NewTools();
    QProcess holder;
    // The holder releases after 300 ms.
    StartHolder(holder, "svc", 300);
    QElapsedTimer timer;
    timer.start();
    // A wait that ran out would take the whole of it.
    EXPECT_TRUE(tools->WaitForMutex("svc", qztest::LongWaitMs));
    // Ending in under half of LongWaitMs shows the wait ended on release rather than on timeout.
    EXPECT_LT(timer.elapsed(), qztest::LongWaitMs / 2);
    EXPECT_FALSE(tools->IsMutexActive("svc"));
    EXPECT_TRUE(tools->RegisterMutex("svc"));
    EXPECT_TRUE(tools->CloseMutex("svc"));
    // Waits for the child to exit, so no process outlives the test.
    holder.waitForFinished(qztest::LongWaitMs);
}

} // namespace
