/*
 * Checks the content-level operations of TqzFiles against real files in temporary folders. The
 * operations are saving a buffer (replace, append, MD5 check), loading with a size cap, merging,
 * making blank files, comparing, and wiping single files or whole trees. Each test makes its own
 * QTemporaryDir, so no test sees another's files, and table rows run under SCOPED_TRACE with a
 * file of their own. The save tests also prove that a replacement is written to a hidden file
 * beside the target, that links, mode and owner survive, and that a writer killed mid-save leaves
 * the old content whole.
 */
#include "foundation/qzFiles.h"
#include "foundation/qzMD5.h"
#include "qzTestTools.h"
#include "qzTestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lists every entry of a folder sorted by name, hidden and system ones included and "." and ".."
// left out, so a stray dot-file left by a save or wipe shows up in the result.
QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(qzFilesContent, SaveStringToFileCases)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    // One save scenario: before is the prior content or the sentinel, result is the expected
    // return value, and after is the content on disk afterwards, which is checked even when the
    // call returns false.
    struct Case {
        const char* name;
        QByteArray before; // "<missing>" for no file
        QByteArray data;
        bool append;
        bool md5Check;
        QByteArray md5;
        bool result;
        QByteArray after;
    };
    // The hash is of the whole two-byte content, so the append row passes only if the check covers
    // the old "a" plus the appended "b", not the appended bytes alone.
    const QByteArray md5ab = TqzMD5::GetMD5FromString("ab");
    // The last two rows return false yet still find "ab" on disk: the hash is checked after
    // writing and a mismatch does not restore the old content. The lower-case row shows the
    // comparison is case-sensitive against the form GetMD5FromString returns.
    const Case cases[] = {
        { "append to missing creates", "<missing>", "ab", true, false, {}, true, "ab" },
        { "empty data creates empty file", "<missing>", "", false, false, {}, true, "" },
        { "replace", "old content", "ab", false, false, {}, true, "ab" },
        { "append", "a", "b", true, false, {}, true, "ab" },
        { "md5 of whole file after append", "a", "b", true, true, md5ab, true, "ab" },
        { "wrong md5 keeps written file", "x", "ab", false, true, "00000000000000000000000000000000", false,
            "ab" },
        { "md5 in lower case is wrong", "x", "ab", false, true, md5ab.toLower(), false, "ab" },
    };
    // Numbers the files 1.txt to 7.txt, so each row works on a file of its own and sees no earlier
    // row's result.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir + QString::number(++i) + QStringLiteral(".txt");
        if (c.before != "<missing>")
            qztest::WriteBytes(file, c.before);
        QByteArray data = c.data;
        EXPECT_EQ(TqzFiles::SaveStringToFile(file, data, c.append, c.md5Check, c.md5), c.result);
        EXPECT_EQ(qztest::ReadBytes(file), c.after);
    }
    // Saving into a folder that does not exist fails both when replacing and when appending.
    QByteArray data("x");
    EXPECT_FALSE(TqzFiles::SaveStringToFile(dir + QStringLiteral("missing/x.txt"), data, false, false, {}));
    EXPECT_FALSE(TqzFiles::SaveStringToFile(dir + QStringLiteral("missing/x.txt"), data, true, false, {}));
    // No temporary file is left beside the saved ones.
    for (const QString& name : Names(dir))
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

// Saving through a symbolic link must write the link's target, leave the link itself in place, and
// keep the target's permission bits, owner and group. Changing the owner to an arbitrary uid and
// gid needs the privilege to do so, and the ASSERTs stop the test without it.
TEST(qzFilesContent, ReplacingKeepsModeAndSymbolicLink)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + QStringLiteral("/target.cfg");
    const QString link = tmp.path() + QStringLiteral("/link.cfg");
    qztest::WriteBytes(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 1234, 5678), 0);
    // The link target is relative, so it resolves against the link's own folder.
    ASSERT_EQ(::symlink("target.cfg", QFile::encodeName(link).constData()), 0);

    QByteArray data("new");
    ASSERT_TRUE(TqzFiles::SaveStringToFile(link, data, false, false, {}));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(qztest::ReadBytes(target), "new");
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
}

// The save runs in a forked child so the parent can kill it with SIGKILL in the middle of writing,
// as an abrupt crash would.
TEST(qzFilesContent, KilledSaveLeavesOldFileWhole)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/store.xml");
    qztest::WriteBytes(file, "old content");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 160 * 1024 * 1024 = 167772160 bytes, so the write lasts long enough for the parent to
        // see the temporary file grow.
        QByteArray big(160 * 1024 * 1024, 'x');
        // _exit ends the child without running atexit handlers or gtest teardown, which belong to
        // the parent.
        TqzFiles::SaveStringToFile(file, big, false, false, {});
        ::_exit(0);
    }
    // Wait until the temporary file beside the target is growing, then kill the writer.
    bool growing = false;
    // The poll is bounded by qztest::LongWait, so the test ends even if no temporary file ever
    // appears.
    const auto until = std::chrono::steady_clock::now() + qztest::LongWait;
    while (!growing && std::chrono::steady_clock::now() < until) {
        // A non-empty entry whose name starts with a dot is taken as the save's temporary file;
        // the target store.xml never matches.
        for (const QFileInfo& info : QDir(tmp.path()).entryInfoList(QDir::Files | QDir::Hidden))
            if (info.fileName().startsWith(u'.') && info.size() > 0)
                growing = true;
        // Waits 500 microseconds between scans.
        if (!growing)
            ::usleep(500);
    }
    ::kill(child, SIGKILL);
    // waitpid reaps the child; WIFSIGNALED then shows it died from the signal rather than
    // finishing the save, which gives the content check its meaning.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(growing);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The partial data never reached the target, so it still holds the old bytes.
    EXPECT_EQ(qztest::ReadBytes(file), "old content");
}

TEST(qzFilesContent, LoadMergeBlankAndCompare)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    qztest::WriteBytes(dir + QStringLiteral("four"), "1234");
    qztest::WriteBytes(dir + QStringLiteral("hundred"), QByteArray(100, 'h'));
    struct Case {
        const char* file;
        int maxSize; // -1 whole
        bool result;
        int size;
    };
    // A cap of 10 cuts "hundred" to 10 bytes, a cap of 0 still succeeds with nothing read, and -1
    // selects the overload without a cap. A missing file and an empty name both fail.
    const Case cases[] = {
        { "four", 10, true, 4 },
        { "hundred", 10, true, 10 },
        { "hundred", -1, true, 100 },
        { "hundred", 0, true, 0 },
        { "missing", -1, false, 0 },
        { "", -1, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The buffer starts as the 5 bytes "stale", so the size 4 for "four" proves a load
        // replaces the buffer rather than appending to it.
        QByteArray data("stale");
        // An empty file entry maps to an empty QString rather than to the folder path.
        const QString name = *c.file ? dir + QLatin1String(c.file) : QString();
        const bool ok = c.maxSize < 0 ? TqzFiles::LoadFileToString(name, data)
                                      : TqzFiles::LoadFileToString(name, data, c.maxSize);
        EXPECT_EQ(ok, c.result);
        if (ok) {
            EXPECT_EQ(data.size(), c.size);
        }
    }
    QByteArray folderData;
    // A folder path is rejected by the whole-file load.
    EXPECT_FALSE(TqzFiles::LoadFileToString(dir, folderData)) << "a folder is not read";

    qztest::WriteBytes(dir + QStringLiteral("a"), "first");
    qztest::WriteBytes(dir + QStringLiteral("b"), "second");
    // MergeFiles appends the first file to the second: "second" + "first" gives "secondfirst", and
    // the first file stays unchanged.
    EXPECT_TRUE(TqzFiles::MergeFiles(dir + QStringLiteral("a"), dir + QStringLiteral("b")));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("b")), "secondfirst");
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("a")), "first");
    // A missing source or a missing destination makes the merge fail, and the missing destination
    // is not created.
    EXPECT_FALSE(TqzFiles::MergeFiles(dir + QStringLiteral("nope"), dir + QStringLiteral("b")));
    EXPECT_FALSE(TqzFiles::MergeFiles(dir + QStringLiteral("a"), dir + QStringLiteral("nope")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("nope")));
    // Merging a file into itself doubles it, "first" becoming "firstfirst".
    EXPECT_TRUE(TqzFiles::MergeFiles(dir + QStringLiteral("a"), dir + QStringLiteral("a")));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("a")), "firstfirst");

    EXPECT_TRUE(TqzFiles::CreateBlankFile(dir + QStringLiteral("blank")));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("blank")), "");
    // CreateBlankFile refuses an existing file and leaves its content; it also fails when the
    // folder is missing.
    EXPECT_FALSE(TqzFiles::CreateBlankFile(dir + QStringLiteral("b")));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("b")), "secondfirst");
    EXPECT_FALSE(TqzFiles::CreateBlankFile(dir + QStringLiteral("missing/blank")));

    QDir().mkpath(dir + QStringLiteral("x"));
    QDir().mkpath(dir + QStringLiteral("y"));
    // Same.txt and same.TXT have equal content and names that differ only in case; other.txt has
    // the same content under another name.
    qztest::WriteBytes(dir + QStringLiteral("x/Same.txt"), "same");
    qztest::WriteBytes(dir + QStringLiteral("y/same.TXT"), "same");
    qztest::WriteBytes(dir + QStringLiteral("y/other.txt"), "same");
    qztest::WriteBytes(dir + QStringLiteral("y/diff.txt"), "diff");
    // With the default arguments only content counts: other.txt equals Same.txt, diff.txt does
    // not, and a missing second file throws.
    EXPECT_TRUE(
        TqzFiles::CompareFile(dir + QStringLiteral("x/Same.txt"), dir + QStringLiteral("y/other.txt")));
    EXPECT_FALSE(
        TqzFiles::CompareFile(dir + QStringLiteral("x/Same.txt"), dir + QStringLiteral("y/diff.txt")));
    EXPECT_THROW(
        TqzFiles::CompareFile(dir + QStringLiteral("x/Same.txt"), dir + QStringLiteral("y/gone")), Exception);
    // With these three flags the names matter too, compared without regard to case: same.TXT still
    // matches, while other.txt no longer does despite equal content.
    EXPECT_TRUE(TqzFiles::CompareFile(
        dir + QStringLiteral("x/Same.txt"), dir + QStringLiteral("y/same.TXT"), true, true, false));
    EXPECT_FALSE(TqzFiles::CompareFile(
        dir + QStringLiteral("x/Same.txt"), dir + QStringLiteral("y/other.txt"), true, true, false));
    // With the last flag set, a missing file is reported by a message that names which argument
    // was absent.
    try {
        TqzFiles::CompareFile(
            dir + QStringLiteral("gone"), dir + QStringLiteral("y/other.txt"), true, true, true);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File 1 not exists"));
    }
    try {
        TqzFiles::CompareFile(
            dir + QStringLiteral("x/Same.txt"), dir + QStringLiteral("gone"), true, true, true);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File 2 not exists"));
    }
}

// The current folder is moved elsewhere, so any renaming WipeFile does must happen beside the
// file, by its full path. The secret's size of 65536 * 2 + 17 bytes is not a multiple of 65536.
// Wiping a link removes the link only, and the file outside keeps its content.
TEST(qzFilesContent, WipeRenamesInOwnFolderAndNeverFollowsLinks)
{
    QTemporaryDir tmp, elsewhere, outside;
    const QString dir = tmp.path() + u'/';
    qztest::WriteBytes(dir + QStringLiteral("secret.bin"), QByteArray(65536 * 2 + 17, 's'));
    qztest::WriteBytes(outside.path() + QStringLiteral("/keep.txt"), "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path() + QStringLiteral("/keep.txt")).constData(),
                  QFile::encodeName(dir + QStringLiteral("link.txt")).constData()),
        0);

    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    EXPECT_TRUE(TqzFiles::WipeFile(dir + QStringLiteral("secret.bin"), 0, 3));
    EXPECT_TRUE(TqzFiles::WipeFile(dir + QStringLiteral("link.txt"), 0, 3));
    QDir::setCurrent(oldCwd);
    EXPECT_TRUE(Names(elsewhere.path()).isEmpty());
    EXPECT_TRUE(Names(dir).isEmpty()) << Names(dir).join(u',').toStdString();
    EXPECT_EQ(qztest::ReadBytes(outside.path() + QStringLiteral("/keep.txt")), "keep");
    // A missing file cannot be wiped and returns false.
    EXPECT_FALSE(TqzFiles::WipeFile(dir + QStringLiteral("missing"), 0, 0));

    // A tree: matching files wiped at every level, folders kept, a linked folder left alone.
    QDir().mkpath(dir + QStringLiteral("sub/deeper"));
    qztest::WriteBytes(dir + QStringLiteral("a.log"), "a");
    qztest::WriteBytes(dir + QStringLiteral("b.txt"), "b");
    qztest::WriteBytes(dir + QStringLiteral("sub/c.log"), "c");
    qztest::WriteBytes(dir + QStringLiteral("sub/deeper/d.LOG"), "d");
    qztest::WriteBytes(outside.path() + QStringLiteral("/e.log"), "e");
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(dir + QStringLiteral("sub/out")).constData()),
        0);
    // A recursive wipe by mask matches case-insensitively (d.LOG goes too) and keeps every folder.
    // It does not descend through the linked folder sub/out, so e.log outside survives.
    TqzFiles::SecureDeleteFiles(tmp.path(), QStringLiteral("*.log"), true, 1, 1);
    EXPECT_EQ(Names(dir), QStringList({ QStringLiteral("b.txt"), QStringLiteral("sub") }));
    EXPECT_EQ(
        Names(dir + QStringLiteral("sub")), QStringList({ QStringLiteral("deeper"), QStringLiteral("out") }));
    EXPECT_TRUE(Names(dir + QStringLiteral("sub/deeper")).isEmpty());
    EXPECT_EQ(qztest::ReadBytes(outside.path() + QStringLiteral("/e.log")), "e");
}

TEST(qzFilesContent, WalksFindNamesBeginningWithFeff)
{
    // A name is no file: U+FEFF at its start is a character, so the walk reaches the file by it.
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    const QString file = dir + QStringLiteral("\uFEFFa.txt");
    const QString nested = dir + QStringLiteral("\uFEFFsub/b.txt");
    qztest::WriteBytes(file, "a");
    QDir().mkpath(dir + QStringLiteral("\uFEFFsub"));
    qztest::WriteBytes(nested, "b");
    // The recursive "*" walk must enter the folder whose name starts with U+FEFF and remove the
    // file inside it under its exact name.
    TqzFiles::SecureDeleteFiles(dir, QStringLiteral("*"), true, 1, 0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(nested));
}
