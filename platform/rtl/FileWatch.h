#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Tells whether a file may have changed since it began to be watched, from the system's change
// notifications: writes, truncation, changes of its attributes or links and its deletion. A file
// moved away or replaced under its name is the caller's to see in the file's state.
class TFileWatch {
public:
    TFileWatch();
    ~TFileWatch();
    TFileWatch(const TFileWatch&) = delete;
    TFileWatch& operator=(const TFileWatch&) = delete;

    // Watches the file open as Handle, or named FileName, in place of the file watched before.
    // False when the system cannot watch it, also on a network or user-space file system whose
    // changes this system may not hear of; Changed then answers True.
    bool Watch(int Handle);
    bool Watch(const QString& FileName);
    // Ends the first stretch of the watch, in which the watching process itself still links and
    // renames the file (its own writes are done by then): only a change of content seen so far
    // counts.
    void Settle();
    // Whether the file may have changed since Watch; stays True until the next Watch.
    bool Changed();
    void Clear();
    // Which file is watched, as the file system numbers it.
    std::uint64_t Device() const { return FDevice; }
    std::uint64_t Inode() const { return FInode; }

private:
    bool Add(const QByteArray& Path, int Handle);
    void Drain(bool Settling);

    std::uint64_t FDevice = 0;
    std::uint64_t FInode = 0;

    int FFd = -1;
    int FWd = -1;
    bool FChanged = true;
};
