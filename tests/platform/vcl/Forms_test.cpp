#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include "GuiInput.h"
#include "qzTestWait.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

TEST(Application, TitleCaptionsMessageBoxesButNeverWindowTitles)
{
    const QString oldTitle = Application->Title();
    const QString oldName = QCoreApplication::applicationName();
    Application->SetTitle(QStringLiteral("TEVRA TRANSLATION MANAGER"));
    EXPECT_EQ(Application->Title(), QStringLiteral("TEVRA TRANSLATION MANAGER"));

    // Qt appends a display name to window titles only once one is set; while unset it follows the
    // application name, which shows that nobody set it.
    QCoreApplication::setApplicationName(QStringLiteral("probe-name"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe-name"));
    QCoreApplication::setApplicationName(oldName);

    TForm form(nullptr);
    form.SetCaption(QStringLiteral("TEVRA TRANSLATION MANAGER - store.xml"));
    EXPECT_EQ(form.Widget()->windowTitle(), QStringLiteral("TEVRA TRANSLATION MANAGER - store.xml"));

    // The plain message box carries the application's title.
    QString caption;
    // With the form as its context, a call that ShowMessage never ran goes with the test.
    QTimer::singleShot(0, form.Widget(), [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                caption = box->windowTitle();
                box->accept();
            }
    });
    ShowMessage(QStringLiteral("Hello"));
    EXPECT_EQ(caption, QStringLiteral("TEVRA TRANSLATION MANAGER"));
    Application->SetTitle(oldTitle);
}

// The title the window system shows, read from the window's property under a virtual X display:
// this test starts itself again on that display, where the second run shows the form and reads it.
TEST(Application, DesktopWindowTitleIsTheCaptionAlone)
{
    const QString caption = QStringLiteral("TEVRA TRANSLATION MANAGER - store.xml");
    if (qEnvironmentVariableIsSet("QZ_TITLE_PROBE")) {
        Application->SetTitle(QStringLiteral("TEVRA TRANSLATION MANAGER"));
        TForm form(nullptr);
        form.SetCaption(caption);
        form.Show();
        QCoreApplication::processEvents();
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(form.Widget()->winId()),
                QStringLiteral("_NET_WM_NAME") });
        ASSERT_TRUE(xprop.waitForFinished(qztest::LongWaitMs));
        EXPECT_EQ(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed(),
            QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(caption));
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "Xvfb and xprop are needed";
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("640x480x24") });
    ASSERT_TRUE(xvfb.waitForStarted(qztest::LongWaitMs));
    QByteArray display;
    while (!display.contains('\n') && xvfb.waitForReadyRead(qztest::LongWaitMs))
        display += xvfb.readAllStandardOutput();
    display = display.trimmed();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display));
    env.insert(QStringLiteral("QZ_TITLE_PROBE"), QStringLiteral("1"));
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=Application.DesktopWindowTitleIsTheCaptionAlone") });
    const bool finished = probe.waitForFinished(qztest::LongWaitMs);
    const QString output = QString::fromUtf8(probe.readAll());
    xvfb.terminate();
    xvfb.waitForFinished(qztest::LongWaitMs);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(Forms, TheKeyThatClosesAModalFormDoesNotActInTheWindowBelow)
{
    TForm main(nullptr);
    auto* below = new TEdit(&main);
    below->SetParent(&main);
    int releases = 0;
    below->OnKeyUp = [&](TObject*, Word& Key, TShiftState) {
        if (Key == VK_RETURN)
            ++releases;
    };
    main.Show();

    TForm dialog(nullptr);
    auto* name = new TEdit(&dialog);
    name->SetParent(&dialog);
    auto* ok = new TButton(&dialog);
    ok->SetParent(&dialog);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    QTimer::singleShot(0, dialog.Widget(), [&] { GuiInput::KeyPress(name->Widget(), Qt::Key_Return); });
    EXPECT_EQ(dialog.ShowModal(), mrOk);

    // The release of the Enter that confirmed the dialog comes to the window below it.
    GuiInput::KeyRelease(below->Widget(), Qt::Key_Return);
    EXPECT_EQ(releases, 0);
    // Keys pressed there afterwards reach it as always.
    GuiInput::KeyClick(below->Widget(), Qt::Key_Return);
    GuiInput::KeyRelease(below->Widget(), Qt::Key_Return);
    EXPECT_EQ(releases, 2);
}
