#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QMessageBox>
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
    QTimer::singleShot(0, [&] {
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
