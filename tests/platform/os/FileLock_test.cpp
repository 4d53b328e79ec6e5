/*
 * Tests TFileLock and the named mutexes built on its lock files. Each TFileLock holds its own open
 * of the file, so two objects in one process conflict just as two processes would. A lock taken
 * with the third argument of TryLock set is expected to leave no file behind once its holder ends.
 * The OsMutex functions turn a name into one lock file inside a folder and report held, free and
 * released states through it.
 */
#include "platform/os/FileLock.h"

#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(FileLock, OpensOfOneProcessConflictLikeOtherProcesses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.lock");
    struct Case {
        const char* name;
        bool firstExclusive;
        bool secondExclusive;
        bool secondGets;
    };
    // Only two shared opens can coexist; any exclusive open on either side fails the second one.
    const Case cases[] = {
        { "two readers share", false, false, true },
        { "a writer excludes a reader", true, false, false },
        { "a reader excludes a writer", false, true, false },
        { "a writer excludes a writer", true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFileLock first;
        TFileLock second;
        // The first lock must succeed in every round, because the previous round unlocked both
        // objects and checked that the path was free.
        ASSERT_TRUE(first.TryLock(path, c.firstExclusive));
        EXPECT_EQ(second.TryLock(path, c.secondExclusive), c.secondGets);
        EXPECT_EQ(second.Locked(), c.secondGets);
        // IsLocked stays true while any object holds the file, whichever of them got it.
        EXPECT_TRUE(TFileLock::IsLocked(path));
        first.Unlock();
        second.Unlock();
        EXPECT_FALSE(TFileLock::IsLocked(path));
    }
}

TEST(FileLock, WaitsAndRemovesItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.lock");
    EXPECT_FALSE(TFileLock::IsLocked(path));
    {
        TFileLock holder;
        // The holder ends at the close of this block, and after that the file is expected to be
        // gone.
        ASSERT_TRUE(holder.TryLock(path, true, true));
        TFileLock waiter;
        // A wait bounded at 50 gives up and returns false while the holder keeps the file.
        EXPECT_FALSE(waiter.Lock(path, true, 50));
        // Moving keeps the lock.
        TFileLock moved = std::move(holder);
        // The moved-from object no longer holds the lock, so only the moved-to one releases it
        // when it ends.
        EXPECT_FALSE(holder.Locked());
        EXPECT_TRUE(moved.Locked());
        EXPECT_TRUE(TFileLock::IsLocked(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    // A folder that does not exist raises EOSError rather than returning false.
    EXPECT_THROW(TFileLock().TryLock(dir.filePath("missing/c.lock"), true), EOSError);
}

TEST(FileLock, MutexNamesStayOneFileInTheirFolder)
{
    struct Case {
        QString name;
        QString file;
    };
    // "/" becomes %2F, "%" becomes %25 and NUL becomes %00, so "../../etc/passwd" stays one file
    // in /f. A literal "%2F" in a name cannot collide with an escaped slash. Backslashes are kept
    // as they are.
    const Case cases[] = {
        { "svc-1", "/f/svc-1.lock" },
        { "../../etc/passwd", "/f/..%2F..%2Fetc%2Fpasswd.lock" },
        { QString("a") + QChar(0) + "b%2F", "/f/a%00b%252F.lock" },
        { "Global\\name", "/f/Global\\name.lock" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsMutexFileName("/f", c.name), c.file);
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(OsMutexFileName("/f/", "x"), "/f/x.lock");
}

TEST(FileLock, AMutexExistsWhileHeld)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("locks");
    EXPECT_FALSE(OsMutexExists(folder, "m"));
    // Waiting with 0 on a mutex nobody holds returns true at once.
    EXPECT_TRUE(OsMutexWaitFree(folder, "m", 0));
    EXPECT_TRUE(OsMutexCreate(folder, "m"));
    EXPECT_TRUE(OsMutexExists(folder, "m"));
    // A second create of a held name fails, even from the same holder.
    EXPECT_FALSE(OsMutexCreate(folder, "m"));
    // Another open of the lock file, as another process would make, finds it taken.
    TFileLock other;
    EXPECT_FALSE(other.TryLock(OsMutexFileName(folder, "m"), true));
    EXPECT_TRUE(OsMutexWaitFree(folder, "m", 0)); // its holder never waits
    EXPECT_TRUE(OsMutexRelease(folder, "m"));
    // Releasing twice fails the second time, and the release also removes the lock file.
    EXPECT_FALSE(OsMutexRelease(folder, "m"));
    EXPECT_FALSE(OsMutexExists(folder, "m"));
    EXPECT_FALSE(QFileInfo::exists(OsMutexFileName(folder, "m")));
    // A lock file nobody holds, as a killed holder leaves it, is no mutex.
    QFile stale(OsMutexFileName(folder, "n"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // The existence check goes by whether the file is locked, not by whether it exists. This lets
    // Create take over a leftover file.
    EXPECT_FALSE(OsMutexExists(folder, "n"));
    EXPECT_TRUE(OsMutexCreate(folder, "n"));
    EXPECT_TRUE(OsMutexRelease(folder, "n"));
}

} // namespace
