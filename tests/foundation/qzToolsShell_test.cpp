/*
 * Tests TqzTools::ShellExecute and ShowMessage without a real desktop or dialog. RecordingOpener
 * installs a shell script as the opener through SetShellOpener, so whatever ShellExecute hands to
 * the opener ends up in a file that the test reads back. ShellExecute is checked for blank
 * commands, for refusing non-web URLs when the third argument is true, for trimming and cutting
 * URLs, and for opening existing documents by path. ShowMessage is checked through a message
 * dialog hook that records the text, dialog type and buttons it receives.
 */
#include "foundation/qzToolsEvo2.h"
#include "platform/os/Shell.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "qzTestWait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The desktop's opener replaced by a script that records its arguments.
struct RecordingOpener {
    QTemporaryDir Dir;
    // Members are initialised in declaration order, so Dir already exists when its path is used to
    // build Out.
    QString Out = Dir.filePath(QStringLiteral("args.txt"));
    QString Previous;
    RecordingOpener()
    {
        const QString script = Dir.filePath(QStringLiteral("opener.sh"));
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes one argument per line to a .tmp file and then renames it onto Out, so
        // Out appears only once it is complete and Opened() never reads a half-written file.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                    .arg(Out)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Previous = SetShellOpener(script);
    }
    // Puts back the opener that SetShellOpener returned, so tests that follow see the previous
    // opener.
    ~RecordingOpener() { SetShellOpener(Previous); }
    QString Opened() const
    {
        // Polls until the script has renamed its output into place; if Out still does not exist
        // after the wait, the open below fails and "<nothing>" is returned.
        qztest::WaitUntil([&] { return QFile::exists(Out); });
        QFile f(Out);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<nothing>");
        return QString::fromUtf8(f.readAll()).trimmed();
    }
};

} // namespace

TEST(qzToolsShell, EmptyCommandsRunNothing)
{
    RecordingOpener opener;
    for (const char* cmd : { "", "   ", "\t \r\n" }) {
        SCOPED_TRACE(cmd);
        EXPECT_FALSE(TqzTools::ShellExecute(QString::fromLatin1(cmd), 1, false));
        EXPECT_FALSE(TqzTools::ShellExecute(QString::fromLatin1(cmd), 1, true));
    }
    // Gives any opener that was launched time to write, so the absence check below means
    // something.
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(opener.Out));
}

TEST(qzToolsShell, UrlsMustBeWebAddresses)
{
    const char* invalid[] = {
        "www.example.com",
        "ftp://example.com/file",
        // Only the part before the first blank counts, so the web address after it does not help.
        "file:///etc/passwd http://example.com",
        "javascript:alert('http://x')",
    };
    for (const char* cmd : invalid) {
        SCOPED_TRACE(cmd);
        try {
            TqzTools::ShellExecute(QString::fromLatin1(cmd), 1, true);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("invalid url"));
        }
    }
}

TEST(qzToolsShell, UrlIsCutAtTheFirstBlankAndSchemeCaseIsIgnored)
{
    RecordingOpener opener;
    ASSERT_TRUE(
        TqzTools::ShellExecute(QStringLiteral("  HTTPS://Example.com/a?b=1 and more words "), 1, true));
    EXPECT_EQ(opener.Opened(), QStringLiteral("HTTPS://Example.com/a?b=1"));
}

TEST(qzToolsShell, DocumentsOpenByPath)
{
    RecordingOpener opener;
    const QString doc = opener.Dir.filePath(QStringLiteral("report.txt"));
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A path to a missing file makes ShellExecute return false rather than throw when the third
    // argument is false.
    EXPECT_FALSE(TqzTools::ShellExecute(opener.Dir.filePath(QStringLiteral("absent.txt")), 1, false));
    // Blanks around the path are trimmed before it reaches the opener, so the opener receives
    // exactly doc.
    ASSERT_TRUE(TqzTools::ShellExecute(QStringLiteral(" ") + doc + QStringLiteral(" "), 1, false));
    EXPECT_EQ(opener.Opened(), doc);
}

TEST(qzToolsShell, ShowMessageShowsTheStandardBoxWithOneButton)
{
    QString text;
    TMsgDlgButtons buttons;
    TMsgDlgType type = mtError;
    TMessageDlgHook previous
        = SetMessageDlgHook([&](const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
              text = Msg;
              type = DlgType;
              buttons = Buttons;
              // The hook answers mrOk as if OK had been pressed, and the test expects ShowMessage
              // to report that as true.
              return static_cast<int>(mrOk);
          });
    EXPECT_TRUE(TqzTools::ShowMessage(QStringLiteral("Saved.")));
    EXPECT_EQ(text, QStringLiteral("Saved."));
    // A non-string argument is turned into its text, so 42 arrives at the hook as "42".
    EXPECT_TRUE(TqzTools::ShowMessage(42));
    // The hook is restored before the remaining checks, so it is in place only while ShowMessage
    // runs.
    SetMessageDlgHook(previous);
    EXPECT_EQ(text, QStringLiteral("42"));
    EXPECT_EQ(type, mtCustom);
    EXPECT_EQ(buttons, TMsgDlgButtons { mbOK });
}
