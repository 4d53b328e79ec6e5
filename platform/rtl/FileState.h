#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

#include <sys/stat.h>

// What the file system tells of a file without reading it: which file it is, its size and the
// times of its last content and status changes (nanoseconds since the epoch).
struct TFileState {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    bool operator==(const TFileState&) const = default;
};

TFileState GetFileState(const QString& FileName);

// The wall clock in the file system's terms, for comparing with the times above.
std::int64_t FileClockNowNs();

// Opens FileName for reading when it names a regular file, and only then. The open does not wait, so
// a FIFO or a device cannot hold the caller, and the status of what was opened turns anything else
// away; a name holding a NUL, which would open the file named by its part before the NUL, opens
// nothing. Answers the descriptor (close-on-exec, reads wait as usual; the caller closes it) with its
// status in State, or -1 with errno: EINVAL for an empty name or one holding a NUL, EISDIR for a
// folder, ENODEV for another file that is not regular.
int OpenRegularFile(const QString& FileName, struct stat& State);

// As OpenRegularFile, the regular file that Relative ("/" between its parts) names below the folder
// Root (a descriptor), without leaving it: each part is looked at in the folder opened from the one
// before it, and nothing is opened again by a longer name. Links are followed by the walk itself, at
// most 40 of them, wherever they lead; the file is opened only when the folders walked to it lead
// down from Root, told by their identities, however the links spelled the way. A ".." part of
// Relative itself, a NUL or a part longer than NAME_MAX opens nothing, and a name followed by "/" or
// "/." must be a folder's. Answers as OpenRegularFile, with errno EXDEV for a file outside Root or a
// folder that moved while it was walked, ELOOP for too many links and EACCES for a ".." part.
int OpenRegularFileBelow(int Root, QByteArrayView Relative, struct stat& State);

// The target of the link Name (whose status is Link) in the folder Folder, read as the system follows
// links where it protects them, whatever the machine's own setting: a link in a sticky folder that
// others may write is followed only by its owner or where it belongs to the folder's owner, so that
// nobody is led by a link another user planted in a shared folder. False with errno: EACCES for a link
// not followed, ENOENT for an empty one, ENAMETOOLONG for one longer than a path.
bool ReadFollowedLink(int Folder, const char* Name, const struct stat& Link, QByteArray& Target);

// A file descriptor closed with the object; -1 holds none.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int Fd = -1)
        : FFd(Fd)
    {
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    TFileDescriptor(TFileDescriptor&& Other) noexcept
        : FFd(Other.Release())
    {
    }
    TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept
    {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    ~TFileDescriptor() { Reset(-1); }
    int Get() const { return FFd; }
    // Closes the descriptor held and holds Fd.
    void Reset(int Fd);
    // Hands the descriptor over to the caller, holding none.
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};
