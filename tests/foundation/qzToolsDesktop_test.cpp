/*
 * Runs the desktop helpers of TqzTools against Qt widgets and a mount table of its own. The tests
 * cover dropping queued key presses, saving the screen as a JPEG at a given quality, bringing the
 * application forward and closing it by window title, and naming drive types and volume labels.
 * The drive test swaps the mount table through SetOsMountTable and restores the previous one at
 * its end.
 */
#include "foundation/qzToolsEvo2.h"
#include "platform/os/Drives.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class KeyCounter final : public QWidget {
public:
    int Keys = 0;

protected:
    // Counts each key press delivered, so a dropped press leaves Keys unchanged.
    void keyPressEvent(QKeyEvent*) override { ++Keys; }
};

} // namespace

TEST(qzToolsDesktop, ClearKeyboardBufferDropsWaitingKeys)
{
    KeyCounter widget;
    for (int i = 0; i < 3; ++i)
        QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    bool other = false;
    // A queued call that is no key event; it must still run after the clear.
    QMetaObject::invokeMethod(
        &widget, [&] { other = true; }, Qt::QueuedConnection);
    // The count of dropped presses is returned: 3 here, and 0 once nothing waits.
    EXPECT_EQ(TqzTools::ClearKeyboardBuffer(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.Keys, 0);
    EXPECT_TRUE(other);
    EXPECT_EQ(TqzTools::ClearKeyboardBuffer(), 0);
    // Keys arriving later reach the window again.
    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.Keys, 1);
}

TEST(qzToolsDesktop, ScreenShotIsAJpegOfTheScreenWithTheQuality)
{
    QWidget widget;
    widget.setWindowTitle(QStringLiteral("qz screenshot window"));
    widget.setStyleSheet(QStringLiteral("background: rgb(255, 0, 0)"));
    // A red 120x80 window at the top left; pixel (60, 40) of the shot lies at its centre.
    widget.setGeometry(0, 0, 120, 80);
    widget.show();
    widget.activateWindow();
    QCoreApplication::processEvents();

    QTemporaryDir dir;
    const QString low = dir.filePath(QStringLiteral("low.jpg"));
    const QString high = dir.filePath(QStringLiteral("high.jpg"));
    ASSERT_TRUE(TqzTools::TakeScreenShot(low, false, 10));
    ASSERT_TRUE(TqzTools::TakeScreenShot(high, false, 95));
    QFile f(high);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts with the JPEG start-of-image marker.
    EXPECT_TRUE(f.read(3) == QByteArray("\xFF\xD8\xFF"));
    // Quality 10 must give a smaller file than quality 95.
    EXPECT_LT(QFile(low).size(), QFile(high).size());
    const QImage image(high);
    ASSERT_FALSE(image.isNull());
    // The shot covers the whole primary screen, not just the window.
    EXPECT_EQ(image.size(), QGuiApplication::primaryScreen()->size());
    const QColor pixel = image.pixelColor(60, 40);
    EXPECT_GT(pixel.red(), 200);
    EXPECT_LT(pixel.green(), 60);

    EXPECT_FALSE(TqzTools::TakeScreenShot(dir.filePath(QStringLiteral("no/folder/x.jpg")), false, 80));
}

TEST(qzToolsDesktop, OwnWindowsOnly)
{
    QWidget widget;
    widget.setWindowTitle(QStringLiteral("qz own window"));
    widget.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(TqzTools::PushApplicationToFront());
    EXPECT_FALSE(TqzTools::RemoteCloseApplication(QStringLiteral("Another program")));
    // Only the title of one of this application's windows is matched.
    EXPECT_TRUE(TqzTools::RemoteCloseApplication(QStringLiteral("qz own window")));
    // The quit is queued for the event loop; taken back so the tests run on.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

TEST(qzToolsDesktop, DriveTypesAndLabels)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("mounts"));
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("rootfs / ext4 rw 0 0\nLABEL=Stick /media/stick vfat rw 0 0\nhost:/x /net nfs rw 0 0\n"
            "none /ram ramfs rw 0 0\nodd /odd fuse.unknown rw 0 0\n");
    f.close();
    // The previous table is returned and put back at the end.
    const QString old = SetOsMountTable(table);
    struct Case {
        QByteArray drive;
        QByteArray type;
    };
    // Drive letters count in either case and with or without the colon and backslash, so "c" works
    // like "C:\". A path under the nfs mount at /net gives "Network", and an empty name or one
    // starting with a digit gives "Unknown".
    const Case cases[] = { { "C:\\", "Fixed" }, { "c", "Fixed" }, { "D:\\", "Fixed" }, { "E:", "Network" },
        { "F:\\", "Unknown" }, { "G:\\", "RAM Disk" }, { "Q:\\", "Unknown" }, { "", "Unknown" },
        { "/net/a", "Network" }, { "1:\\", "Unknown" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive.constData());
        EXPECT_EQ(TqzTools::GetDriveTypeStr(c.drive), c.type);
    }
    // "d" gives the label of the LABEL=Stick entry; a drive whose mount has no label, or no drive
    // at all, gives an empty string.
    EXPECT_EQ(TqzTools::GetVolumeLabel(u'd'), QStringLiteral("Stick"));
    EXPECT_EQ(TqzTools::GetVolumeLabel(u'C'), QString());
    EXPECT_EQ(TqzTools::GetVolumeLabel(u'X'), QString());
    SetOsMountTable(old);
}
