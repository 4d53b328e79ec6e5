#pragma once

#include <QChar>
#include <QList>
#include <QString>

// Drives as Windows numbers them, made from the mount table. "C" is the root file system; "D"
// onwards are the other mounted file systems in the order of their mount points' paths ("A" and
// "B" stay free, as for floppy drives). Kernel and runtime file systems (/proc, /sys, /dev, /run and
// the pseudo file system types) and mounts of single files get no letter.

struct TOsDrive {
    QChar Letter;
    QString MountPoint;
    QString Device;
    QString FileSystem;
};

// "/proc/self/mounts" unless replaced (tests); returns the previous path, "" restores the default.
QString SetOsMountTable(const QString& Path);
// "/dev/disk/by-label" unless replaced, as above: links named by label to their devices.
QString SetOsDiskLabelFolder(const QString& Path);

QList<TOsDrive> OsDrives();
// The drive of a letter (any case); false when there is none.
bool OsDriveOfLetter(QChar Letter, TOsDrive& Drive);
// The drive holding an absolute path (the mount point nearest to it); false when there is none.
bool OsDriveOfPath(const QString& Path, TOsDrive& Drive);
// Windows drive type: 2 removable, 3 fixed, 4 network, 5 CD-ROM, 6 RAM disk, 0 unknown.
int OsDriveType(const TOsDrive& Drive);
// The label of the drive's device, "" when it has none.
QString OsVolumeLabel(const TOsDrive& Drive);
