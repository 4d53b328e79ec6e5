#pragma once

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

// A file descriptor closed with the object; -1 holds none.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int Fd = -1)
        : FFd(Fd)
    {
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor() { Reset(-1); }
    // Closes the descriptor held and holds Fd.
    void Reset(int Fd);

private:
    int FFd;
};
