#pragma once

#include <QString>

#include <cstdint>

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
