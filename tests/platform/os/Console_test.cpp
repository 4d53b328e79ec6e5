#include "platform/os/Console.h"

#include "qzTestWait.h"

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A pseudo-terminal: what the program writes to Slave arrives at Master, and the other way round.
struct TTerminal {
    TTerminal()
    {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Master >= 0 && ::grantpt(Master) == 0 && ::unlockpt(Master) == 0)
            Slave = ::open(::ptsname(Master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~TTerminal()
    {
        if (Slave >= 0)
            ::close(Slave);
        if (Master >= 0)
            ::close(Master);
    }
    // What arrived at Master: at least Bytes of it (waiting long for them), and what came with them.
    QByteArray Read(qsizetype Bytes) const
    {
        QByteArray out;
        char buffer[256];
        const auto until = std::chrono::steady_clock::now() + qztest::LongWait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd wait { Master, POLLIN, 0 };
            if (::poll(&wait, 1, out.size() < Bytes ? int(std::max<qint64>(left.count(), 0)) : 0) != 1)
                return out;
            const ssize_t n = ::read(Master, buffer, sizeof buffer);
            if (n <= 0)
                return out;
            out.append(buffer, n);
        }
    }
    int Master = -1;
    int Slave = -1;
};

TEST(Console, WritesEscapeCodesToTerminalsOnly)
{
    TTerminal t;
    ASSERT_GE(t.Slave, 0);
    EXPECT_TRUE(OsConsoleIsTerminal(t.Slave));
    EXPECT_TRUE(OsConsoleSetTitle(t.Slave, QString::fromUtf8("Dienst \x1b]0;x\a (instance id 2)")));
    const QByteArray title("\x1b]0;Dienst ]0;x (instance id 2)\a");
    EXPECT_EQ(t.Read(title.size()), title);
    EXPECT_TRUE(OsConsoleClear(t.Slave));
    const QByteArray clear("\x1b[2J\x1b[3J\x1b[H");
    EXPECT_EQ(t.Read(clear.size()), clear);
    // Bright red on blue, then plain.
    EXPECT_TRUE(OsConsoleSetColors(t.Slave, 0x1C));
    EXPECT_EQ(t.Read(8), QByteArray("\x1b[91;44m"));
    EXPECT_TRUE(OsConsoleResetColors(t.Slave));
    EXPECT_EQ(t.Read(4), QByteArray("\x1b[0m"));

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    EXPECT_FALSE(OsConsoleIsTerminal(file.handle()));
    EXPECT_FALSE(OsConsoleClear(file.handle()));
    EXPECT_FALSE(OsConsoleSetTitle(file.handle(), "t"));
    EXPECT_EQ(file.size(), 0);
}

TEST(Console, TakesOnePendingKeyWithoutWaiting)
{
    TTerminal t;
    ASSERT_GE(t.Slave, 0);
    termios before {};
    ASSERT_EQ(::tcgetattr(t.Slave, &before), 0);
    EXPECT_FALSE(OsConsoleKeyPressed(t.Slave));
    // A key typed without Enter reaches the program, once; it passes through the terminal on a thread
    // of the system, which a busy machine may run late.
    ASSERT_EQ(::write(t.Master, "k", 1), 1);
    EXPECT_TRUE(qztest::WaitUntil([&] { return OsConsoleKeyPressed(t.Slave); }));
    EXPECT_FALSE(OsConsoleKeyPressed(t.Slave));
    termios after {};
    ASSERT_EQ(::tcgetattr(t.Slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_FALSE(OsConsoleKeyPressed(-1));
}

TEST(Console, CommandLineComesFromTheSystemUnlessReplaced)
{
    const QStringList own = OsCommandLine();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_EQ(QFileInfo(own.front()).fileName(), "test_platform_os");
    OsSetCommandLine({ "prog", "--a=1", "b c" });
    EXPECT_EQ(OsCommandLine(), QStringList({ "prog", "--a=1", "b c" }));
    OsSetCommandLine({});
    EXPECT_EQ(OsCommandLine(), own);
}

} // namespace
