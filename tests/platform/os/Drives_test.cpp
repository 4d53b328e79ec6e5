/*
 * Tests how drive letters, types and labels are derived from a mount table. SetUp writes a table
 * and a folder of label links into a temporary folder and points the library at them; TearDown
 * hands back the paths it replaced. Both tests then query OsDrives, OsDriveOfLetter,
 * OsDriveOfPath, OsDriveType and OsVolumeLabel against that table. Because the setters replace
 * paths that later calls read, TearDown has to run for other tests to see the system's own table
 * again.
 */
#include "platform/os/Drives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty regular file is enough for a device: its path is the source of /srv/data, and
        // the label link points at it.
        Device = Dir.filePath(QStringLiteral("sdz9"));
        QFile(Device).open(QIODevice::WriteOnly);
        QDir(Dir.path()).mkdir(QStringLiteral("labels"));
        // The link name carries the escaped blank; drive G is expected to report the label "My
        // Data".
        QFile::link(Device, Dir.filePath(QStringLiteral("labels/My\\x20Data")));
        // Only six lines are expected to become drives. The overlay, proc, sysfs and cgroup2
        // lines, tmpfs on /dev and /run/lock, and the one-field "weird" line are not. /srv/data is
        // mounted twice, and G is expected to carry the label of the later device. The octal
        // "\040" is expected to come back as a blank in "/mnt/net share".
        const QByteArray table = "overlay / overlay rw,relatime 0 0\n"
                                 "proc /proc proc rw 0 0\n"
                                 "tmpfs /dev tmpfs rw 0 0\n"
                                 "sysfs /sys sysfs ro 0 0\n"
                                 "tmpfs /run/lock tmpfs rw 0 0\n"
                                 "/dev/old /srv/data ext4 rw 0 0\n"
            + QFile::encodeName(Device)
            + " /srv/data ext4 rw 0 0\n"
              "server:/export /mnt/net\\040share nfs4 rw 0 0\n"
              "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
              "tmpfs /tmp tmpfs rw 0 0\n"
              "LABEL=BACKUP /backup xfs rw 0 0\n"
              "cgroup2 /opt/cg cgroup2 rw 0 0\n"
              "weird\n";
        const QString path = Dir.filePath(QStringLiteral("mounts"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(table);
        f.close();
        // The setters return the path they replace, which TearDown passes back.
        OldTable = SetOsMountTable(path);
        OldLabels = SetOsDiskLabelFolder(Dir.filePath(QStringLiteral("labels")));
    }
    void TearDown() override
    {
        SetOsMountTable(OldTable);
        SetOsDiskLabelFolder(OldLabels);
    }
    QTemporaryDir Dir;
    QString Device, OldTable, OldLabels;
};

} // namespace

TEST_F(DrivesTest, LettersFollowTheMountPointsInOrder)
{
    QStringList seen;
    for (const TOsDrive& d : OsDrives())
        seen << QString(d.Letter) + u'=' + d.MountPoint;
    // The root takes C, and the other mount points take D onwards in ascending order of their
    // paths.
    EXPECT_EQ(seen,
        QStringList({ "C=/", "D=/backup", "E=/media/cdrom", "F=/mnt/net share", "G=/srv/data", "H=/tmp" }));

    struct Case {
        char letter;
        int type;
        const char* label;
    };
    // The lowercase 'c' shows that the letter lookup ignores case. By file system: ext4 and xfs
    // give 3, nfs4 gives 4, iso9660 gives 5 and tmpfs gives 6. D's label comes from the LABEL=
    // source and G's from the link folder.
    const Case cases[] = { { 'c', 3, "" }, { 'D', 3, "BACKUP" }, { 'E', 5, "" }, { 'F', 4, "" },
        { 'G', 3, "My Data" }, { 'H', 6, "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        TOsDrive drive;
        ASSERT_TRUE(OsDriveOfLetter(QChar::fromLatin1(c.letter), drive));
        EXPECT_EQ(OsDriveType(drive), c.type);
        EXPECT_EQ(OsVolumeLabel(drive), QString::fromUtf8(c.label));
    }
    TOsDrive drive;
    // Six drives fill C to H, so A and Z find nothing.
    EXPECT_FALSE(OsDriveOfLetter(u'A', drive));
    EXPECT_FALSE(OsDriveOfLetter(u'Z', drive));
    // "/srv/data/x/../y" resolves to /srv/data/y, which lies on G. "/srv/database" only shares a
    // string prefix with /srv/data, so it falls back to the root on C.
    ASSERT_TRUE(OsDriveOfPath(QStringLiteral("/srv/data/x/../y"), drive));
    EXPECT_EQ(drive.Letter, u'G');
    ASSERT_TRUE(OsDriveOfPath(QStringLiteral("/srv/database"), drive));
    EXPECT_EQ(drive.Letter, u'C');
    EXPECT_FALSE(OsDriveOfPath(QStringLiteral("relative"), drive));
}

TEST_F(DrivesTest, MissingTableGivesNoDrives)
{
    // An unreadable table gives an empty list. An empty path then brings back the system's table.
    SetOsMountTable(Dir.filePath(QStringLiteral("none")));
    EXPECT_TRUE(OsDrives().isEmpty());
    SetOsMountTable(QString());
    // The real table always has a root.
    TOsDrive drive;
    EXPECT_TRUE(OsDriveOfLetter(u'C', drive));
    EXPECT_EQ(drive.MountPoint, QStringLiteral("/"));
}
