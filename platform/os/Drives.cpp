/*
 * Builds Windows-style drive letters from the Linux mount table. Each line is split into device,
 * mount point and type and unescaped. Pseudo and system mounts are filtered out, duplicates are
 * removed by mount point, the root is sorted first and lettering starts at C. The table and
 * label-folder paths are mutex-guarded globals that tests may replace. Every query re-reads the
 * mount table, so letters follow the current mounts. Drive types come from file system type names
 * plus the kernel's removable flag in sysfs, and labels come from the by-label links.
 */
#include "platform/os/Drives.h"
#include "platform/rtl/Utf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace {

QMutex PathsLock;
QString MountTable;
QString LabelFolder;

QString MountTablePath()
{
    QMutexLocker lock(&PathsLock);
    return MountTable.isEmpty() ? QStringLiteral("/proc/self/mounts") : MountTable;
}

QString LabelFolderPath()
{
    QMutexLocker lock(&PathsLock);
    return LabelFolder.isEmpty() ? QStringLiteral("/dev/disk/by-label") : LabelFolder;
}

// The mount table writes blanks, tabs, newlines and backslashes as "\" and three octal digits.
QString Unescape(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The backslash and all three digits must lie inside the field, so "My\040Disk" becomes
        // "My Disk"; a backslash not followed by valid octal is kept as it is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return Utf8ToUnicode(out);
}

// udev writes unsafe bytes of a label as "\x" and two hexadecimal digits.
QString LabelOfLinkName(const QByteArray& name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // For example, "USB\x20Stick" gives "USB Stick"; i then skips the x and both digits.
        if (name.at(i) == '\\' && i + 3 < name.size() && name.at(i + 1) == 'x') {
            bool ok = false;
            const int code = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += name.at(i);
    }
    return Utf8ToUnicode(out);
}

bool IsPseudo(const QString& type)
{
    static const QStringList pseudo
        = { "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "pstore", "debugfs",
              "tracefs", "mqueue", "hugetlbfs", "configfs", "fusectl", "bpf", "binfmt_misc", "autofs",
              "efivarfs", "nsfs", "rpc_pipefs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal" };
    return pseudo.contains(type);
}

bool UnderSystemFolder(const QString& mountPoint)
{
    for (const char* folder : { "/proc", "/sys", "/dev", "/run" }) {
        const QString f = QString::fromLatin1(folder);
        if (mountPoint == f || mountPoint.startsWith(f + u'/'))
            return true;
    }
    return false;
}

// Whether the block device is removable, from the kernel's view of it.
bool IsRemovableDevice(const QString& device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // Resolves links to the real device node so that its name matches an entry under
    // /sys/class/block.
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return false;
    QString block = QStringLiteral("/sys/class/block/") + name;
    // A partition's removable flag lives on its parent disk, which is reached by resolving the
    // sysfs link and going up one folder; sda1, for example, reads the flag of sda.
    if (QFile::exists(block + QStringLiteral("/partition")))
        block = QFileInfo(block).canonicalFilePath() + QStringLiteral("/..");
    QFile removable(block + QStringLiteral("/removable"));
    return removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1";
}

} // namespace

QString SetOsMountTable(const QString& Path)
{
    QMutexLocker lock(&PathsLock);
    // Reports the path that was in effect, which is the default when none was set, so a caller can
    // pass it back to restore the earlier state.
    const QString old = MountTable.isEmpty() ? QStringLiteral("/proc/self/mounts") : MountTable;
    MountTable = Path;
    return old;
}

QString SetOsDiskLabelFolder(const QString& Path)
{
    QMutexLocker lock(&PathsLock);
    const QString old = LabelFolder.isEmpty() ? QStringLiteral("/dev/disk/by-label") : LabelFolder;
    LabelFolder = Path;
    return old;
}

QList<TOsDrive> OsDrives()
{
    QFile table(MountTablePath());
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<TOsDrive> mounts;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // simplified collapses runs of blanks, so the fields split on single spaces. Blanks inside
        // a field survive because they are still octal codes at this point.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        // The fields are device, mount point and type in that order; the letter is filled in only
        // after sorting.
        TOsDrive drive { QChar(), Unescape(fields.at(1)), Unescape(fields.at(0)), Unescape(fields.at(2)) };
        if (!drive.MountPoint.startsWith(u'/') || IsPseudo(drive.FileSystem)
            || UnderSystemFolder(drive.MountPoint))
            continue;
        const QFileInfo info(drive.MountPoint);
        // A mount point that exists but is not a folder is a mount of a single file; a missing
        // mount point is kept.
        if (info.exists() && !info.isDir())
            continue;
        // A later mount on the same point hides the earlier one.
        mounts.erase(std::remove_if(mounts.begin(), mounts.end(),
                         [&](const TOsDrive& d) { return d.MountPoint == drive.MountPoint; }),
            mounts.end());
        mounts.append(drive);
    }
    std::sort(mounts.begin(), mounts.end(), [](const TOsDrive& a, const TOsDrive& b) {
        // The root sorts before everything else, and the rest sort by plain string comparison, so
        // /boot comes before /home, which comes before /mnt/usb.
        if ((a.MountPoint == u'/') != (b.MountPoint == u'/'))
            return a.MountPoint == u'/';
        return a.MountPoint < b.MountPoint;
    });
    QList<TOsDrive> drives;
    // When there are mounts but no root mount, lettering starts at D, so C stays reserved for the
    // root. Mounts left over after Z get no letter and are dropped.
    char16_t letter = mounts.isEmpty() || mounts.front().MountPoint == u'/' ? u'C' : u'D';
    for (TOsDrive& d : mounts) {
        if (letter > u'Z')
            break;
        d.Letter = QChar(letter++);
        drives.append(d);
    }
    return drives;
}

bool OsDriveOfLetter(QChar Letter, TOsDrive& Drive)
{
    const QChar wanted = Letter.toUpper();
    for (const TOsDrive& d : OsDrives())
        if (d.Letter == wanted) {
            Drive = d;
            return true;
        }
    return false;
}

bool OsDriveOfPath(const QString& Path, TOsDrive& Drive)
{
    if (!Path.startsWith(u'/'))
        return false;
    const QString path = QDir::cleanPath(Path);
    bool found = false;
    for (const TOsDrive& d : OsDrives()) {
        const bool holds
            = d.MountPoint == u'/' || path == d.MountPoint || path.startsWith(d.MountPoint + u'/');
        // The longest matching mount point wins, so /mnt/usb/a matches both / and /mnt/usb and
        // gets /mnt/usb.
        if (holds && (!found || d.MountPoint.size() > Drive.MountPoint.size())) {
            Drive = d;
            found = true;
        }
    }
    return found;
}

int OsDriveType(const TOsDrive& Drive)
{
    static const QStringList network = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph",
        "glusterfs", "davfs", "fuse.sshfs", "fuse.rclone", "lustre" };
    static const QStringList optical = { "iso9660", "udf" };
    static const QStringList ram = { "tmpfs", "ramfs" };
    static const QStringList fixed = { "ext2", "ext3", "ext4", "xfs", "btrfs", "zfs", "f2fs", "jfs",
        "reiserfs", "overlay", "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "bcachefs" };
    const QString& type = Drive.FileSystem;
    if (network.contains(type))
        return 4;
    if (optical.contains(type))
        return 5;
    if (ram.contains(type))
        return 6;
    if (fixed.contains(type))
        return IsRemovableDevice(Drive.Device) ? 2 : 3;
    return 0;
}

QString OsVolumeLabel(const TOsDrive& Drive)
{
    // A device written as LABEL=name in the table carries its label itself.
    if (Drive.Device.startsWith(QLatin1String("LABEL=")))
        return Drive.Device.mid(6);
    const QString device = QFileInfo(Drive.Device).canonicalFilePath();
    if (device.isEmpty())
        return QString();
    const QDir labels(LabelFolderPath());
    // System is needed because the links point at device nodes, which are not plain files.
    for (const QFileInfo& link : labels.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (link.canonicalFilePath() == device)
            return LabelOfLinkName(QFile::encodeName(link.fileName()));
    return QString();
}
