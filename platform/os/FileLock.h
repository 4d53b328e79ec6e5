#pragma once

#include <QString>

// Locks on whole files held through open-file-description locks (fcntl F_OFD_*): a lock belongs to
// one open file, conflicts with every other open of the file (in this process or another), and is
// released when the file is closed or its process ends, also by a crash or a kill. A lock file left
// behind by a dead process is therefore never locked.
class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock();
    TFileLock(TFileLock&& Other) noexcept;
    TFileLock& operator=(TFileLock&& Other) noexcept;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Opens Path (created when missing, its folder not) and locks it without waiting. False when
    // another open holds a conflicting lock; raises EOSError when a system call fails. With
    // RemoveOnUnlock the holder deletes the file on Unlock; a lock taken on a file that was deleted
    // meanwhile is given up and taken again on the new file, so that two holders never meet.
    bool TryLock(const QString& Path, bool Exclusive, bool RemoveOnUnlock = false);
    // As TryLock, waiting up to TimeoutMs milliseconds (-1: without limit).
    bool Lock(const QString& Path, bool Exclusive, int TimeoutMs, bool RemoveOnUnlock = false);
    void Unlock();
    bool Locked() const { return FHandle >= 0; }
    const QString& Path() const { return FPath; }

    // Whether another open of Path holds a lock that would refuse an exclusive lock. False for a
    // missing file; raises EOSError when a system call fails.
    static bool IsLocked(const QString& Path);

private:
    int FHandle = -1;
    QString FPath;
    bool FRemoveOnUnlock = false;
};

// Locks the whole open file Handle as TFileLock does (a write lock when Exclusive, else a read lock)
// without waiting; false with errno set when another open holds a conflicting lock or the call fails.
bool OsLockOpenFile(int Handle, bool Exclusive);

// Named mutexes of this machine: lock files "<Folder>/<name>.lock" held with TFileLock. A mutex
// exists exactly while some process holds its lock file. "%", "/" and NUL in a name are written
// "%25", "%2F" and "%00", so a name is always one file in Folder. Every function raises EOSError when
// a system call fails.
QString OsMutexFileName(const QString& Folder, const QString& Name);
// Whether any process (this one included) holds the mutex.
bool OsMutexExists(const QString& Folder, const QString& Name);
// Takes the mutex for this process (the folder is created when missing); False when it exists.
bool OsMutexCreate(const QString& Folder, const QString& Name);
// Gives up this process's hold; False when this process does not hold it.
bool OsMutexRelease(const QString& Folder, const QString& Name);
// Waits until no other process holds the mutex or TimeoutMs milliseconds passed (-1: without limit);
// True when it is free. A mutex this process holds counts as free: its holder never waits for it.
bool OsMutexWaitFree(const QString& Folder, const QString& Name, int TimeoutMs);
