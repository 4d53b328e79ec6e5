#include "platform/rtl/FileWatch.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t WatchMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Files that other machines or a user-space driver change without telling this kernel.
bool IsRemote(const struct statfs& Info)
{
    switch (static_cast<unsigned long>(Info.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
    case 0x0BD00BD0: // Lustre
    case 0x47504653: // GPFS
        return true;
    default:
        return false;
    }
}

} // namespace

TFileWatch::TFileWatch()
    : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

TFileWatch::~TFileWatch()
{
    if (FFd >= 0)
        close(FFd);
}

bool TFileWatch::Watch(int Handle)
{
    return Add(QByteArray("/proc/self/fd/") + QByteArray::number(Handle), Handle);
}

bool TFileWatch::Watch(const QString& FileName)
{
    return Add(QFile::encodeName(FileName), -1);
}

bool TFileWatch::Add(const QByteArray& Path, int Handle)
{
    Clear();
    if (FFd < 0)
        return false;
    // Events still queued belong to the file watched before.
    Drain(false);
    FWd = inotify_add_watch(FFd, Path.constData(), WatchMask);
    if (FWd < 0)
        return false;
    // Taken after the watch: a file replaced in between shows as a change of the one watched.
    struct stat info { };
    struct statfs volume { };
    if ((Handle >= 0 ? fstat(Handle, &info) : stat(Path.constData(), &info)) != 0
        || (Handle >= 0 ? fstatfs(Handle, &volume) : statfs(Path.constData(), &volume)) != 0
        || IsRemote(volume)) {
        Clear();
        return false;
    }
    FDevice = std::uint64_t(info.st_dev);
    FInode = std::uint64_t(info.st_ino);
    FChanged = false;
    return true;
}

void TFileWatch::Settle()
{
    Drain(true);
}

bool TFileWatch::Changed()
{
    Drain(false);
    return FChanged;
}

void TFileWatch::Clear()
{
    if (FFd >= 0 && FWd >= 0)
        inotify_rm_watch(FFd, FWd);
    FWd = -1;
    FDevice = 0;
    FInode = 0;
    FChanged = true;
}

void TFileWatch::Drain(bool Settling)
{
    if (FFd < 0)
        return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(FFd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            at += ssize_t(sizeof event) + ssize_t(event.len);
            if (event.mask & IN_Q_OVERFLOW)
                FChanged = true;
            if (FWd < 0 || event.wd != FWd)
                continue;
            // A move leaves the content alone; where the file went shows in its state.
            if (event.mask & IN_IGNORED)
                FChanged = true, FWd = -1;
            else if (event.mask & (IN_MODIFY | IN_DELETE_SELF))
                FChanged = true;
            else if ((event.mask & IN_ATTRIB) && !Settling)
                FChanged = true;
        }
    }
}
