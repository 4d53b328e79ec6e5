/*
 * Tests ShellOpen by swapping in a script opener that writes each argument it receives on its own
 * line. FakeOpener installs the script through SetShellOpener and puts the previous opener back
 * when it ends. The opener runs detached, so Arguments waits for the output file before reading
 * it.
 */
#include "platform/os/Shell.h"
#include "qzTestWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Replaces the desktop's opener by a script that writes its arguments, one a line, to a file.
class FakeOpener {
public:
    FakeOpener()
    {
        Script = Dir.filePath(QStringLiteral("opener.sh"));
        Out = Dir.filePath(QStringLiteral("args.txt"));
        QFile f(Script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a .tmp file and then moves it into place. The output file therefore
        // appears only when complete, and Arguments never reads half of it.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                    .arg(Out)
                    .toUtf8());
        f.close();
        // The owner needs execute permission for the opener to run at all.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Previous = SetShellOpener(Script);
    }
    ~FakeOpener() { SetShellOpener(Previous); }
    // The arguments of the one run, waiting for the detached process to finish.
    QStringList Arguments() const
    {
        // If the wait times out, "<not run>" keeps that case apart from an empty argument list.
        qztest::WaitUntil([&] { return QFile::exists(Out); });
        QFile f(Out);
        if (!f.open(QIODevice::ReadOnly))
            return { QStringLiteral("<not run>") };
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // printf ends every argument with a line break, so splitting leaves one empty last item.
        lines.removeLast();
        return lines;
    }
    bool Ran() const { return QFile::exists(Out); }
    QTemporaryDir Dir;
    QString Script, Out, Previous;
};

} // namespace

TEST(Shell, UrlsReachTheOpenerAsOneArgument)
{
    FakeOpener opener;
    // Blanks, ';', '&' and $(...) have to arrive unchanged as one argument, with no shell
    // splitting or expansion.
    const QString url = QStringLiteral("https://example.com/?q=a b;touch x&y=$(id)");
    ASSERT_TRUE(ShellOpen(url));
    EXPECT_EQ(opener.Arguments(), QStringList { url });
}

TEST(Shell, FilesMustExistAndGoAsAbsolutePaths)
{
    FakeOpener opener;
    EXPECT_FALSE(ShellOpen(opener.Dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(ShellOpen(QString()));
    // The pause gives a wrongly started opener time to write its file before Ran is checked.
    QThread::msleep(100);
    EXPECT_FALSE(opener.Ran());

    // A file named like an option is passed by its absolute path.
    QFile f(opener.Dir.filePath(QStringLiteral("--help")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString old = QDir::currentPath();
    // The working folder is restored before any assertion, so a failure cannot leave it changed
    // for later tests.
    QDir::setCurrent(opener.Dir.path());
    const bool opened = ShellOpen(QStringLiteral("--help"));
    QDir::setCurrent(old);
    ASSERT_TRUE(opened);
    // The relative name "--help" has to arrive as an absolute path, so the opener cannot read it
    // as an option.
    EXPECT_EQ(opener.Arguments(), QStringList { QFileInfo(f).absoluteFilePath() });
}

TEST(Shell, MissingOpenerIsAFailure)
{
    const QString previous = SetShellOpener(QStringLiteral("/nonexistent/opener"));
    EXPECT_FALSE(ShellOpen(QStringLiteral("https://example.com")));
    SetShellOpener(previous);
    // Putting the previous opener back restores the default, xdg-open.
    EXPECT_EQ(ShellOpener(), QStringLiteral("xdg-open"));
}
