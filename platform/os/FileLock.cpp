/*
 * Implements whole-file locks and the named mutexes built on them. TFileLock opens a lock file,
 * takes an open-file-description lock through OsLockOpenFile, then checks by device and inode that
 * the name still leads to the file it locked; Lock repeats TryLock every PollStep until a
 * deadline. The OsMutex functions turn a name into a file with OsMutexFileName and keep each lock
 * this process holds in a process-wide map guarded by heldLock. Erasing a map entry destroys its
 * TFileLock, which unlocks and deletes the file.
 */
#include "FileLock.h"

#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Code is an errno value, turned into text with strerror and appended after the action and the
// quoted path.
[[noreturn]] void RaiseOs(const QString& What, const QString& Path, int Code)
{
    throw EOSError(What + QStringLiteral(" \"") + Path + QStringLiteral("\": ")
        + QString::fromLocal8Bit(std::strerror(Code)));
}

// Start 0 from SEEK_SET with length 0 reaches to the end of the file however far it grows, so the
// lock always covers the whole file.
struct flock WholeFile(short Type)
{
    struct flock lock { };
    lock.l_type = Type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0; // open-file-description locks require 0
    return lock;
}

// True only when the open Handle and the name Path lead to one file, compared by device and inode;
// false when either stat fails, as when Path was removed.
bool SameFile(int Handle, const QByteArray& Path)
{
    struct stat opened { };
    struct stat named { };
    if (::fstat(Handle, &opened) != 0 || ::stat(Path.constData(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Interval between attempts in Lock and OsMutexWaitFree.
constexpr auto PollStep = std::chrono::milliseconds(10);

// The mutexes this process holds, by their file names.
std::mutex heldLock;
// A function-local static, built on first use; every access holds heldLock.
std::map<QString, TFileLock>& Held()
{
    static std::map<QString, TFileLock> held;
    return held;
}

} // namespace

// Releases the lock, and deletes the file when it was taken with RemoveOnUnlock.
TFileLock::~TFileLock()
{
    Unlock();
}

// The source is left with handle -1, so its destructor's Unlock does nothing and the lock keeps
// one owner.
TFileLock::TFileLock(TFileLock&& Other) noexcept
    : FHandle(std::exchange(Other.FHandle, -1))
    , FPath(std::move(Other.FPath))
    , FRemoveOnUnlock(Other.FRemoveOnUnlock)
{
}

// The lock held before is given up first; overwriting FHandle would otherwise leave that file open
// and locked.
TFileLock& TFileLock::operator=(TFileLock&& Other) noexcept
{
    if (this != &Other) {
        Unlock();
        FHandle = std::exchange(Other.FHandle, -1);
        FPath = std::move(Other.FPath);
        FRemoveOnUnlock = Other.FRemoveOnUnlock;
    }
    return *this;
}

bool TFileLock::TryLock(const QString& Path, bool Exclusive, bool RemoveOnUnlock)
{
    // Any earlier lock is dropped first, so a refused or raising TryLock leaves the object
    // unlocked.
    Unlock();
    const QByteArray name = QFile::encodeName(Path);
    for (;;) {
        // A read-write open can create the file; a shared lock falls back to read-only when
        // writing is refused, since a read lock needs no write access.
        int handle = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (handle < 0 && !Exclusive && (errno == EACCES || errno == EROFS))
            handle = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (handle < 0)
            RaiseOs(QStringLiteral("cannot open lock file"), Path, errno);
        if (!OsLockOpenFile(handle, Exclusive)) {
            const int error = errno;
            ::close(handle);
            // EAGAIN or EACCES mean a conflicting lock is held: a plain refusal, not an error.
            if (error == EAGAIN || error == EACCES)
                return false;
            RaiseOs(QStringLiteral("cannot lock file"), Path, error);
        }
        // A holder that removes its file may have done so between our open and our lock: then the
        // lock is on a file nobody else will find, and the name must be opened anew.
        if (!SameFile(handle, name)) {
            ::close(handle);
            continue;
        }
        FHandle = handle;
        FPath = Path;
        // Only an exclusive holder deletes the file, so a shared holder never removes a file other
        // holders still lock.
        FRemoveOnUnlock = RemoveOnUnlock && Exclusive;
        return true;
    }
}

bool TFileLock::Lock(const QString& Path, bool Exclusive, int TimeoutMs, bool RemoveOnUnlock)
{
    // TimeoutMs 0 makes exactly one attempt; with -1 the deadline is never checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        if (TryLock(Path, Exclusive, RemoveOnUnlock))
            return true;
        if (TimeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollStep);
    }
}

void TFileLock::Unlock()
{
    // Does nothing when no lock is held, so repeated calls and the destructor after a move have no
    // effect.
    if (FHandle < 0)
        return;
    // Removed while still locked, so that no other process locks the old file in between.
    if (FRemoveOnUnlock)
        ::unlink(QFile::encodeName(FPath).constData());
    ::close(FHandle);
    FHandle = -1;
    FPath.clear();
    FRemoveOnUnlock = false;
}

// The probe opens read-only and takes no lock of its own; F_OFD_GETLK asks whether a write lock
// could be placed.
bool TFileLock::IsLocked(const QString& Path)
{
    const QByteArray name = QFile::encodeName(Path);
    const int handle = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        if (errno == ENOENT)
            return false;
        RaiseOs(QStringLiteral("cannot open lock file"), Path, errno);
    }
    // On a conflict the kernel overwrites this description with the conflicting lock; otherwise it
    // sets l_type to F_UNLCK.
    struct flock lock = WholeFile(F_WRLCK);
    const int rc = ::fcntl(handle, F_OFD_GETLK, &lock);
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(handle);
    if (rc != 0)
        RaiseOs(QStringLiteral("cannot test lock of file"), Path, error);
    return lock.l_type != F_UNLCK;
}

bool OsLockOpenFile(int Handle, bool Exclusive)
{
    // Retried only when a signal interrupts the call; F_OFD_SETLK itself never waits.
    struct flock lock = WholeFile(Exclusive ? F_WRLCK : F_RDLCK);
    int rc;
    do
        rc = ::fcntl(Handle, F_OFD_SETLK, &lock);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Escaping keeps distinct names apart: "a/b" gives "a%2Fb.lock", while a literal "a%2Fb" gives
// "a%252Fb.lock".
QString OsMutexFileName(const QString& Folder, const QString& Name)
{
    QString file;
    file.reserve(Name.size() + 8);
    for (QChar c : Name) {
        if (c == u'%')
            file += QStringLiteral("%25");
        else if (c == u'/')
            file += QStringLiteral("%2F");
        else if (c == QChar(0))
            file += QStringLiteral("%00");
        else
            file += c;
    }
    QString folder = Folder;
    // "/run/x" and "/run/x/" both give "/run/x/<name>.lock".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + file + QStringLiteral(".lock");
}

// A mutex this process holds is answered from the map without touching the file; otherwise the
// file's lock is tested.
bool OsMutexExists(const QString& Folder, const QString& Name)
{
    const QString file = OsMutexFileName(Folder, Name);
    {
        std::lock_guard lock(heldLock);
        if (Held().count(file))
            return true;
    }
    return TFileLock::IsLocked(file);
}

bool OsMutexCreate(const QString& Folder, const QString& Name)
{
    const QString file = OsMutexFileName(Folder, Name);
    // heldLock stays held through the check, folder creation, TryLock and insert, so no other
    // thread can come in between.
    std::lock_guard lock(heldLock);
    if (Held().count(file))
        return false;
    if (!QDir().mkpath(Folder))
        RaiseOs(QStringLiteral("cannot create folder"), Folder, errno ? errno : EACCES);
    TFileLock fileLock;
    // Exclusive and deleted on unlock; False means another holder has the file locked.
    if (!fileLock.TryLock(file, true, true))
        return false;
    // The lock stays held until OsMutexRelease erases the entry or the process ends.
    Held().emplace(file, std::move(fileLock));
    return true;
}

bool OsMutexRelease(const QString& Folder, const QString& Name)
{
    const QString file = OsMutexFileName(Folder, Name);
    std::lock_guard lock(heldLock);
    // Erasing destroys the TFileLock, whose Unlock deletes the file and then closes it.
    return Held().erase(file) > 0;
}

bool OsMutexWaitFree(const QString& Folder, const QString& Name, int TimeoutMs)
{
    const QString file = OsMutexFileName(Folder, Name);
    {
        // The holder itself never waits for its own mutex.
        std::lock_guard lock(heldLock);
        if (Held().count(file))
            return true;
    }
    // As in Lock: TimeoutMs 0 tests once, -1 never gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        // Also false once the file is gone, since a holder that unlocks deletes it.
        if (!TFileLock::IsLocked(file))
            return true;
        if (TimeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollStep);
    }
}
