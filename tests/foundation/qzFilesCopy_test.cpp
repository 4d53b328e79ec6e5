/*
 * Checks how TqzFiles names, copies, moves, deletes and mirrors files, on real trees in temporary
 * folders. Tree flattens a folder into one sorted "path=content" string and Mode reads permission
 * bits, so each expectation fits one comparison. Single-file tests drive CopyFile32,
 * StreamCopyFile and ForceMoveFile32 through the TqzEXISTS_MODE values, checking the target and an
 * "a-2" sibling. Mask overloads walk trees and return counts, and SyncCopyFile32 is tested as a
 * mirror: it skips by time, deletes orphans, honours exclusions and raises with file names. A
 * fixed clock makes time-stamped names predictable.
 */
#include "foundation/qzFiles.h"
#include "foundation/qzStrings.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "qzTestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every file below a folder as "relative/path=content", sorted.
QString Tree(const QString& root)
{
    QStringList out;
    // A std::function lets the lambda call itself. Only real folders are entered and are listed as
    // "name/" before their children; a link is listed as a file and shows what reading through it
    // gives.
    std::function<void(const QString&)> walk = [&](const QString& rel) {
        const QDir dir(root + u'/' + rel);
        for (const QFileInfo& info :
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            const QString name = rel + info.fileName();
            if (info.isDir() && !info.isSymLink()) {
                out << name + u'/';
                walk(name + u'/');
            } else {
                out << name + u'=' + QString::fromUtf8(qztest::ReadBytes(info.filePath()));
            }
        }
    };
    walk(QString());
    // Joins the entries with spaces, for example "a.log=a sub/ sub/c.LOG=c".
    return out.join(u' ');
}

// Returns the permission and special bits; if stat fails the zeroed struct yields 0.
unsigned Mode(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(qzFilesCopy, FreeAndUniqueNames)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    qztest::WriteBytes(dir + QStringLiteral("x.txt"));
    qztest::WriteBytes(dir + QStringLiteral("y.txt"));
    qztest::WriteBytes(dir + QStringLiteral("y-2.txt"));
    qztest::WriteBytes(dir + QStringLiteral("dot.d/noext"));
    // maxRetry bounds the numbered names tried; once it is reached, a time stamp from the clock is
    // used instead.
    struct Case {
        const char* name;
        const char* destination;
        Cardinal maxRetry;
        bool alwaysAddId;
        bool leadingZero;
        const char* expected;
    };
    // x.txt exists, so the first number tried is 2 (x-2). y.txt and y-2.txt are taken, so y-3.
    // Forcing an id on a free name gives -1, padded to six digits with leading zeros. The dot in
    // "dot.d" is not taken as an extension. With only 2 retries, y-3 is never reached and the
    // stamp is appended.
    const Case cases[] = {
        { "missing stays", "t.txt", 99999999, false, false, "t.txt" },
        { "next free", "x.txt", 99999999, false, false, "x-2.txt" },
        { "skips taken", "y.txt", 99999999, false, false, "y-3.txt" },
        { "always an id", "t.txt", 99999999, true, false, "t-1.txt" },
        { "leading zeros", "t.txt", 99999999, true, true, "t-000001.txt" },
        { "dot in folder only", "dot.d/noext", 99999999, false, false, "dot.d/noext-2" },
        { "time stamp after the retries", "y.txt", 2, false, false, "y-20260310103000123.txt" },
    };
    // Both instants are equal, so every reading of the clock gives the same stamp while use is in
    // scope, and the last row's name is fixed.
    TFixedClock clock(
        EncodeDateTime(2026, 3, 10, 10, 30, 0, 123), EncodeDateTime(2026, 3, 10, 10, 30, 0, 123), 1);
    TClockOverride use(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzFiles::GetFreeFileName(dir + QLatin1String(c.destination), c.maxRetry,
                      QStringLiteral("-"), c.alwaysAddId, c.leadingZero),
            dir + QLatin1String(c.expected));
    }

    QTemporaryDir temp;
    // The file is created, not just named: 12 characters, a '~' among the first 8, and ".xml". The
    // folder holds only that file, a second call returns another name, and a missing folder raises
    // EOSError.
    const QString unique = TqzFiles::CreateUniqueFilename(temp.path(), QStringLiteral("xml"));
    const QString name = QFileInfo(unique).fileName();
    EXPECT_TRUE(QFileInfo::exists(unique));
    EXPECT_EQ(name.size(), 12) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".xml")));
    EXPECT_TRUE(name.left(8).contains(u'~'));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ name }));
    EXPECT_NE(TqzFiles::CreateUniqueFilename(temp.path(), QStringLiteral("xml")), unique);
    EXPECT_THROW(
        TqzFiles::CreateUniqueFilename(dir + QStringLiteral("missing"), QStringLiteral("x")), EOSError);

    TStringList files;
    for (const char* f : { "/in/Invoice  12.PDF", "/in/note.txt", "/in/scan of a long name.tif" })
        files.Add(QLatin1String(f));
    qztest::WriteBytes(dir + QStringLiteral("Invoice 12.pdf"));
    // Only the PDF source matches, the name comes out as "Invoice 12", and since "Invoice 12.pdf"
    // already exists, "-2" is appended.
    EXPECT_EQ(TqzFiles::DetermineNewFilename(dir + QStringLiteral("out.pdf"), files, QStringLiteral(".pdf"),
                  QStringLiteral("PDF"), 8, 40),
        dir + QStringLiteral("Invoice 12-2.pdf"));
    // Two sources match "pdf, tif" and a limit of 17 shortens each part with "..." before joining
    // them with ", ".
    EXPECT_EQ(TqzFiles::DetermineNewFilename(dir + QStringLiteral("out.pdf"), files,
                  QStringLiteral("pdf, tif"), QStringLiteral(".pdf"), 8, 17),
        dir + QStringLiteral("Invoice ..., scan....pdf"));
    // No source matches "doc", so the name falls back to "Document".
    EXPECT_EQ(TqzFiles::DetermineNewFilename(dir + QStringLiteral("out.pdf"), files, QStringLiteral("doc"),
                  QStringLiteral("pdf"), 8, 40),
        dir + QStringLiteral("Document.pdf"));
    // "*" matches all three sources; their names, without extensions, are joined with ", ".
    EXPECT_EQ(TqzFiles::DetermineNewFilename(dir + QStringLiteral("out.pdf"), files, QStringLiteral("*"),
                  QStringLiteral("pdf"), 30, 200),
        dir + QStringLiteral("Invoice  12, note, scan of a long name.pdf"));
}

TEST(qzFilesCopy, SingleCopiesByMode)
{
    // The source gets mode 0640 and an old write time, so the plain copy in row t1 can be checked
    // for keeping both.
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    const QString src = dir + QStringLiteral("src/a.txt");
    qztest::WriteBytes(src, "source");
    ::chmod(QFile::encodeName(src).constData(), 0640);
    const TDateTime old = EncodeDateTime(2020, 1, 2, 3, 4, 6, 0);
    ASSERT_TRUE(TqzFiles::SetFileLastWriteDate(src, old));

    struct Case {
        const char* name;
        QByteArray before; // "<missing>" for none
        // copy wraps a call on the row's target path; extra is the content expected in a-2.txt
        // beside it.
        std::function<bool(const QString& target)> copy;
        bool result;
        QByteArray after;
        const char* extra; // a second file expected beside, "" for none
    };
    // Without flags CopyFile32 refuses an existing target, while flags 0 overwrite it. The unique
    // and "not same" modes put a different file beside as a-2.txt, and equal content means nothing
    // is done. StreamCopyFile with UNIQE_FILENAME differs: an equal target still gets a copy
    // beside, and a different one is overwritten.
    const Case cases[] = {
        { "plain copy", "<missing>", [&](const QString& t) { return TqzFiles::CopyFile32(src, t); }, true,
            "source", "" },
        { "plain copy refuses an existing target", "other",
            [&](const QString& t) { return TqzFiles::CopyFile32(src, t); }, false, "other", "" },
        { "flag fails if exists", "other",
            [&](const QString& t) { return TqzFiles::CopyFile32(src, t, COPY_FILE_FAIL_IF_EXISTS); }, false,
            "other", "" },
        { "flags 0 overwrite", "other", [&](const QString& t) { return TqzFiles::CopyFile32(src, t, 0u); },
            true, "source", "" },
        { "OVERWRITE", "other", [&](const QString& t) { return TqzFiles::CopyFile32(src, t, OVERWRITE); },
            true, "source", "" },
        { "UNIQE_FILENAME", "other",
            [&](const QString& t) { return TqzFiles::CopyFile32(src, t, UNIQE_FILENAME); }, true, "other",
            "source" },
        { "not same: unique", "other",
            [&](const QString& t) { return TqzFiles::CopyFile32(src, t, IF_NOT_SAME_USE_UNIQUE_FILE_NAME); },
            true, "other", "source" },
        { "same: nothing", "source",
            [&](const QString& t) { return TqzFiles::CopyFile32(src, t, IF_NOT_SAME_USE_UNIQUE_FILE_NAME); },
            true, "source", "" },
        { "if same do nothing: same", "source",
            [&](const QString& t) { return TqzFiles::CopyFile32(src, t, IF_SAME_DO_NOTHING); }, true,
            "source", "" },
        { "if same do nothing: missing", "<missing>",
            [&](const QString& t) { return TqzFiles::CopyFile32(src, t, IF_SAME_DO_NOTHING); }, true,
            "source", "" },
        { "if same do nothing: different goes beside", "other",
            [&](const QString& t) { return TqzFiles::CopyFile32(src, t, IF_SAME_DO_NOTHING); }, true, "other",
            "source" },
        { "stream: same name same content", "source",
            [&](const QString& t) { return TqzFiles::StreamCopyFile(src, t, IF_SAME_DO_NOTHING); }, true,
            "source", "" },
        { "stream: overwrite", "other",
            [&](const QString& t) { return TqzFiles::StreamCopyFile(src, t, OVERWRITE); }, true, "source",
            "" },
        { "stream: unique, same", "source",
            [&](const QString& t) { return TqzFiles::StreamCopyFile(src, t, UNIQE_FILENAME); }, true,
            "source", "source" },
        { "stream: unique, different overwritten", "other",
            [&](const QString& t) { return TqzFiles::StreamCopyFile(src, t, UNIQE_FILENAME); }, true,
            "source", "" },
        { "stream: same name goes beside", "other",
            [&](const QString& t) {
                return TqzFiles::StreamCopyFile(src, t, IF_NOT_SAME_USE_UNIQUE_FILE_NAME);
            },
            true, "other", "source" },
    };
    // Each row gets its own folder t1, t2, …, so one row's a-2.txt cannot affect the next.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir + QStringLiteral("t") + QString::number(++i) + u'/';
        QDir().mkpath(folder);
        const QString target = folder + QStringLiteral("a.txt");
        if (c.before != "<missing>")
            qztest::WriteBytes(target, c.before);
        EXPECT_EQ(c.copy(target), c.result);
        EXPECT_EQ(qztest::ReadBytes(target), c.after);
        // Relies on ReadBytes giving "<missing>" for an absent file, so a row with no extra proves
        // no sibling was made.
        EXPECT_EQ(qztest::ReadBytes(folder + QStringLiteral("a-2.txt")),
            *c.extra ? QByteArray(c.extra) : QByteArray("<missing>"));
    }
    // Every mode copies to a target that does not exist.
    for (TqzEXISTS_MODE mode :
        { IF_SAME_DO_NOTHING, OVERWRITE, UNIQE_FILENAME, IF_NOT_SAME_USE_UNIQUE_FILE_NAME }) {
        const QString target = dir + QStringLiteral("stream%1.txt").arg(int(mode));
        EXPECT_TRUE(TqzFiles::StreamCopyFile(src, target, mode));
        EXPECT_EQ(qztest::ReadBytes(target), "source");
    }
    // A whole copy keeps mode and last-write time.
    EXPECT_EQ(Mode(dir + QStringLiteral("t1/a.txt")), 0640u);
    EXPECT_NEAR(TqzFiles::GetFileDateTime(dir + QStringLiteral("t1/a.txt")), old, 1e-9);

    // Onto itself, however spelled, OVERWRITE keeps the only copy.
    const QString other = dir + QStringLiteral("src/./a.txt");
    EXPECT_TRUE(TqzFiles::CopyFile32(src, other, OVERWRITE));
    EXPECT_TRUE(TqzFiles::CopyFile32(src, src, 0u));
    EXPECT_TRUE(TqzFiles::StreamCopyFile(src, src, OVERWRITE));
    EXPECT_EQ(TqzFiles::ForceMoveFile32(src, other, OVERWRITE), other);
    EXPECT_TRUE(TqzFiles::ForceMoveFile32(src, other));
    EXPECT_EQ(TqzFiles::ForceMoveFile32(src, src, IF_NOT_SAME_USE_UNIQUE_FILE_NAME), src);
    EXPECT_EQ(qztest::ReadBytes(src), "source");
    // Default flags fail even onto itself, because the target exists.
    EXPECT_FALSE(TqzFiles::CopyFile32(src, src));

    // Failures: a missing source, a missing target folder.
    EXPECT_FALSE(TqzFiles::CopyFile32(dir + QStringLiteral("none"), dir + QStringLiteral("t")));
    EXPECT_FALSE(TqzFiles::CopyFile32(src, dir + QStringLiteral("no/folder/a.txt"), 0u));
    EXPECT_FALSE(
        TqzFiles::StreamCopyFile(dir + QStringLiteral("none"), dir + QStringLiteral("t"), OVERWRITE));
    EXPECT_THROW(
        TqzFiles::StreamCopyFile(src, dir + QStringLiteral("no/folder/a.txt"), OVERWRITE), EInOutError);

    // Keeping the source's folders under a new root.
    EXPECT_TRUE(TqzFiles::CopyFileKeepingPath32(src, dir + QStringLiteral("backup/"), true, OVERWRITE));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("backup") + src), "source");
    EXPECT_TRUE(TqzFiles::StreamCopyFileKeepingPath(src, dir + QStringLiteral("stream//"), true, OVERWRITE));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("stream") + src), "source");
    // A folder name of 250 characters pushes the destination over the allowed length, and the call
    // throws with the message below.
    const QString deep = dir + QString(250, u'd') + u'/';
    try {
        TqzFiles::CopyFileKeepingPath32(src, deep, true, OVERWRITE);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("destination path to long"));
    }
}

TEST(qzFilesCopy, MovesAndForcedMoves)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    const TDateTime old = EncodeDateTime(2021, 5, 6, 7, 8, 10, 0);
    // Recreates s.txt with the given content and the fixed old time, and returns its path.
    auto source = [&](const QByteArray& content) {
        qztest::WriteBytes(dir + QStringLiteral("s.txt"), content);
        TqzFiles::SetFileLastWriteDate(dir + QStringLiteral("s.txt"), old);
        return dir + QStringLiteral("s.txt");
    };
    const QString d = dir + QStringLiteral("d.txt");

    EXPECT_TRUE(TqzFiles::MoveFile32(source("one"), d));
    EXPECT_EQ(qztest::ReadBytes(d), "one");
    // MoveFile32 refuses an existing target, and d keeps "one".
    EXPECT_FALSE(TqzFiles::MoveFile32(source("two"), d));
    EXPECT_EQ(qztest::ReadBytes(d), "one");

    // The return value is the path used, or empty when nothing moved. Equal content with
    // IF_SAME_DO_NOTHING leaves s.txt in place. IF_NOT_SAME_USE_UNIQUE_FILE_NAME with equal
    // content consumes s.txt and returns d. Different content goes to d-2 with its time kept.
    EXPECT_EQ(TqzFiles::ForceMoveFile32(source("one"), d, IF_SAME_DO_NOTHING), QString());
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("s.txt")));
    EXPECT_EQ(TqzFiles::ForceMoveFile32(source("one"), d, IF_NOT_SAME_USE_UNIQUE_FILE_NAME), d);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("s.txt")));
    EXPECT_EQ(TqzFiles::ForceMoveFile32(source("two"), d, IF_NOT_SAME_USE_UNIQUE_FILE_NAME),
        dir + QStringLiteral("d-2.txt"));
    EXPECT_NEAR(TqzFiles::GetFileDateTime(dir + QStringLiteral("d-2.txt")), old, 1e-9);
    // OVERWRITE onto this existing d returns empty and leaves s.txt, which the next call then
    // moves to d-3.
    EXPECT_EQ(TqzFiles::ForceMoveFile32(source("three"), d, OVERWRITE), QString());
    EXPECT_EQ(TqzFiles::ForceMoveFile32(dir + QStringLiteral("s.txt"), d, UNIQE_FILENAME),
        dir + QStringLiteral("d-3.txt"));
    EXPECT_EQ(
        TqzFiles::ForceMoveFile32(source("four"), d, IF_SAME_DO_NOTHING), dir + QStringLiteral("d-4.txt"));

    const QString ro = source("read-only");
    ::chmod(QFile::encodeName(ro).constData(), 0444);
    // The read-only bit does not block the move; the default mode puts it beside as d-5.
    EXPECT_TRUE(TqzFiles::ForceMoveFile32(ro, d));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("d-5.txt")), "read-only");

    // Each move continues the numbering (d-6, then d-7); a missing source returns an empty path.
    EXPECT_TRUE(TqzFiles::MoveFileWithUniqueFileName(source("five"), d));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("d-6.txt")), "five");
    EXPECT_EQ(TqzFiles::MoveAndGetFileWithUniqueFileName(source("six"), d), dir + QStringLiteral("d-7.txt"));
    EXPECT_EQ(TqzFiles::MoveAndGetFileWithUniqueFileName(dir + QStringLiteral("gone"), d), QString());

    // Across file systems the file is copied with its time and the source removed.
    QTemporaryDir shm(QStringLiteral("/dev/shm/qzfiles-XXXXXX"));
    struct stat a {
    }, b {};
    // Runs only when the shared-memory folder lies on another device than the temporary folder, so
    // a rename cannot work and the move must copy. Otherwise the block is skipped.
    if (shm.isValid() && ::stat("/dev/shm", &a) == 0 && ::stat(QFile::encodeName(dir).constData(), &b) == 0
        && a.st_dev != b.st_dev) {
        const QString far = shm.path() + QStringLiteral("/far.txt");
        EXPECT_TRUE(TqzFiles::MoveFile32(source("far"), far));
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("s.txt")));
        EXPECT_EQ(qztest::ReadBytes(far), "far");
        EXPECT_NEAR(TqzFiles::GetFileDateTime(far), old, 1e-9);
        // An existing target is refused across devices too, and the source is kept.
        EXPECT_FALSE(TqzFiles::MoveFile32(source("again"), far));
        EXPECT_EQ(qztest::ReadBytes(far), "far");
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("s.txt")));
    }
}

TEST(qzFilesCopy, TreeCopyMoveAndDelete)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    qztest::WriteBytes(dir + QStringLiteral("src/a.log"), "a");
    qztest::WriteBytes(dir + QStringLiteral("src/b.txt"), "b");
    qztest::WriteBytes(dir + QStringLiteral("src/.h.log"), "h");
    qztest::WriteBytes(dir + QStringLiteral("src/sub/c.LOG"), "c");
    qztest::WriteBytes(dir + QStringLiteral("src/sub/deep/d.log"), "d");
    qztest::WriteBytes(dir + QStringLiteral("src/ro.log"), "r");
    ::chmod(QFile::encodeName(dir + QStringLiteral("src/ro.log")).constData(), 0444);

    // Non-recursive "*.log" copies only a.log: the hidden .h.log and the read-only ro.log are not
    // copied, so the count is 1.
    EXPECT_EQ(
        TqzFiles::CopyFile32(dir + QStringLiteral("src/*.log"), dir + QStringLiteral("flat/"), false), 1);
    EXPECT_EQ(Tree(dir + QStringLiteral("flat")), QStringLiteral("a.log=a"));
    // Recursive, the mask matches case-insensitively and rebuilds the folders: a.log, sub/c.LOG
    // and sub/deep/d.log make 3. A missing source folder gives 0.
    EXPECT_EQ(
        TqzFiles::CopyFile32(dir + QStringLiteral("src/*.log"), dir + QStringLiteral("copy/"), true), 3);
    EXPECT_EQ(Tree(dir + QStringLiteral("copy")),
        QStringLiteral("a.log=a sub/ sub/c.LOG=c sub/deep/ sub/deep/d.log=d"));
    EXPECT_EQ(
        TqzFiles::CopyFile32(dir + QStringLiteral("none/*.log"), dir + QStringLiteral("copy/"), true), 0);

    // The moved tree leaves the copy folder empty, and the folder itself is removed.
    EXPECT_EQ(TqzFiles::MoveFile32(
                  dir + QStringLiteral("copy/*.log"), dir + QStringLiteral("moved/"), true, false, true),
        3);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("copy")));
    // With the second flag set, the hidden and read-only files move too: all 6 files in src, with
    // 0444 kept and src removed.
    EXPECT_EQ(
        TqzFiles::MoveFile32(dir + QStringLiteral("src/*"), dir + QStringLiteral("all/"), true, true, true),
        6);
    EXPECT_EQ(Tree(dir + QStringLiteral("all")),
        QStringLiteral(".h.log=h a.log=a b.txt=b ro.log=r sub/ sub/c.LOG=c sub/deep/ sub/deep/d.log=d"));
    EXPECT_EQ(Mode(dir + QStringLiteral("all/ro.log")), 0444u);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("src")));

    // Deleting by mask: executables kept, old enough files only, read-only ones too.
    qztest::WriteBytes(dir + QStringLiteral("del/a.exe"));
    qztest::WriteBytes(dir + QStringLiteral("del/b.tmp"));
    qztest::WriteBytes(dir + QStringLiteral("del/sub/c.tmp"));
    // Non-recursive "*" deletes only b.tmp: a.exe is kept and sub is not entered.
    EXPECT_EQ(TqzFiles::DeleteFile32(dir + QStringLiteral("del/*"), 0, false, true), 1);
    EXPECT_EQ(Tree(dir + QStringLiteral("del")), QStringLiteral("a.exe=x sub/ sub/c.tmp=x"));
    // All files are new, so none passes the age threshold of 60. Setting c.tmp two hours back (2.0
    // / 24, with Now() in days) makes it the only one deleted.
    EXPECT_EQ(TqzFiles::DeleteFile32(dir + QStringLiteral("del/*.tmp"), 60, true, false), 0);
    TqzFiles::SetFileLastWriteDate(dir + QStringLiteral("del/sub/c.tmp"), Now() - 2.0 / 24);
    EXPECT_EQ(TqzFiles::DeleteFile32(dir + QStringLiteral("del/*.tmp"), 60, true, false), 1);

    const QString ro = dir + QStringLiteral("ro.txt");
    qztest::WriteBytes(ro);
    ::chmod(QFile::encodeName(ro).constData(), 0444);
    // ForceDeleteFile removes a read-only file and reports a missing file as gone. It removes a
    // link without touching its target and refuses a folder.
    EXPECT_TRUE(TqzFiles::ForceDeleteFile(ro));
    EXPECT_FALSE(QFile::exists(ro));
    EXPECT_TRUE(TqzFiles::ForceDeleteFile(ro)) << "a missing file is gone";
    qztest::WriteBytes(dir + QStringLiteral("target.txt"), "kept");
    ASSERT_EQ(::symlink("target.txt", QFile::encodeName(dir + QStringLiteral("link.txt")).constData()), 0);
    EXPECT_TRUE(TqzFiles::ForceDeleteFile(dir + QStringLiteral("link.txt")));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("target.txt")), "kept");
    EXPECT_FALSE(TqzFiles::ForceDeleteFile(dir + QStringLiteral("del")));
}

TEST(qzFilesCopy, SyncMirrorsTree)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    const QString src = dir + QStringLiteral("src/");
    const QString mirror = dir + QStringLiteral("mirror");
    qztest::WriteBytes(src + QStringLiteral("same.txt"), "same");
    qztest::WriteBytes(src + QStringLiteral("changed.txt"), "new");
    qztest::WriteBytes(src + QStringLiteral("sub/keep.txt"), "keep");
    qztest::WriteBytes(src + QStringLiteral("skip/x.txt"), "x");
    qztest::WriteBytes(
        mirror + QStringLiteral("/skip/old.txt"), "old"); // kept: its folder is excluded from copying
    // The first mirror copies all 4 .txt files recursively.
    EXPECT_EQ(TqzFiles::SyncCopyFile32(src + QStringLiteral("*.txt"), mirror, true, false, true, nullptr), 4);

    // Unchanged file (same time) is skipped even if its content differs; a changed time copies.
    qztest::WriteBytes(mirror + QStringLiteral("/same.txt"), "tampered");
    TqzFiles::SetFileLastWriteDate(
        mirror + QStringLiteral("/same.txt"), TqzFiles::GetFileDateTime(src + QStringLiteral("same.txt")));
    TqzFiles::SetFileLastWriteDate(
        src + QStringLiteral("changed.txt"), EncodeDateTime(2030, 1, 1, 0, 0, 0, 0));
    qztest::WriteBytes(mirror + QStringLiteral("/orphan.txt"), "orphan");
    qztest::WriteBytes(mirror + QStringLiteral("/gone/file.txt"), "gone");
    qztest::WriteBytes(mirror + QStringLiteral("/other.dat"), "not in the mask");
    QFile::remove(src + QStringLiteral("skip/x.txt"));
    TStringList exclusions;
    exclusions.Add(src + QStringLiteral("skip/"));
    EXPECT_EQ(
        TqzFiles::SyncCopyFile32(src + QStringLiteral("*.txt"), mirror, true, false, true, &exclusions), 1);
    // The exclusion list is changed in place: its entries are upper-cased.
    EXPECT_EQ(exclusions[0], UpperCaseW(src + QStringLiteral("skip/")));
    EXPECT_EQ(Tree(mirror),
        QStringLiteral(
            "changed.txt=new other.dat=not in the mask same.txt=tampered skip/ sub/ sub/keep.txt=keep"));
    // With the fourth argument true the equal-time skip no longer applies: 3 files are copied and
    // same.txt gets the source content back.
    EXPECT_EQ(TqzFiles::SyncCopyFile32(src + QStringLiteral("*.txt"), mirror, true, true, false, nullptr), 3);
    EXPECT_EQ(qztest::ReadBytes(mirror + QStringLiteral("/same.txt")), "same");

    // A source that is not there deletes nothing.
    const QString before = Tree(mirror);
    // A missing source returns 0 when the last flag is clear and raises when it is set; the mirror
    // is untouched either way.
    EXPECT_EQ(
        TqzFiles::SyncCopyFile32(dir + QStringLiteral("nosource/*.txt"), mirror, true, false, false, nullptr),
        0);
    EXPECT_THROW(
        TqzFiles::SyncCopyFile32(dir + QStringLiteral("nosource/*.txt"), mirror, true, false, true, nullptr),
        Exception);
    EXPECT_EQ(Tree(mirror), before);

    // A copy that fails raises with the file names when asked to.
    qztest::WriteBytes(dir + QStringLiteral("blocker"), "file, not a folder");
    // A plain file stands where the mirror's root folder should be, so the first copy fails. The
    // message names the source file and ends with the reason in parentheses.
    try {
        TqzFiles::SyncCopyFile32(
            src + QStringLiteral("*.txt"), dir + QStringLiteral("blocker"), false, true, true, nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("copy file ") + src)) << e.what();
        EXPECT_TRUE(e.Message().endsWith(u')'));
    }
}

TEST(qzFilesCopy, TreeCopiesAreFlushedTogetherAndCountOnceInPlace)
{
    // More files than one flush takes; one target is a folder, so its rename fails in the middle of
    // a batch: the others count, it does not, and no temporary file stays behind.
    QTemporaryDir tmp;
    // 300 files spread by i % 3 over three folders, 100 each; f100 lands in folder 1, since 100 %
    // 3 = 1.
    const QString dir = tmp.path() + u'/';
    for (int i = 0; i < 300; ++i)
        qztest::WriteBytes(dir + QStringLiteral("src/%1/f%2.txt").arg(i % 3).arg(i), QByteArray::number(i));
    // The longer old content checks that a replaced file keeps no tail of its former bytes.
    qztest::WriteBytes(dir + QStringLiteral("copy/0/f0.txt"), "old content that is longer");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("copy/1/f100.txt")));
    // The folder standing at copy/1/f100.txt makes that one copy fail; the other 299 count.
    EXPECT_EQ(
        TqzFiles::CopyFile32(dir + QStringLiteral("src/*.txt"), dir + QStringLiteral("copy/"), true), 299);
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("copy/0/f0.txt")), "0");
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("copy/2/f299.txt")), "299");
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("copy/1/f100.txt")).isDir());
    // The listing includes hidden files, so a leftover temporary file would raise these counts
    // above 100, 99 and 100.
    for (const auto& [folder, files] : { std::pair { "copy/0", 100 }, { "copy/1", 99 }, { "copy/2", 100 } })
        EXPECT_EQ(QDir(dir + QLatin1String(folder)).entryList(QDir::Files | QDir::Hidden).size(), files)
            << folder;

    // The mirror raises on that file and leaves no temporary file either.
    try {
        // The mirror raises on the same file, and folder 1 still holds 99 files afterwards.
        TqzFiles::SyncCopyFile32(
            dir + QStringLiteral("src/*.txt"), dir + QStringLiteral("copy"), true, true, true, nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("copy file ") + dir + QStringLiteral("src/1/f100.txt")))
            << e.what();
    }
    EXPECT_EQ(QDir(dir + QStringLiteral("copy/1")).entryList(QDir::Files | QDir::Hidden).size(), 99);
}

TEST(qzFilesCopy, FailedMirrorCopyRaisesAfterTheCopiesBeforeIt)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    const QString src = dir + QStringLiteral("src/");
    // Five top-level files sort before the folder sub, so they are copied before the failing file.
    for (int i = 0; i < 5; ++i)
        qztest::WriteBytes(src + QStringLiteral("a%1.txt").arg(i), QByteArray::number(i));
    qztest::WriteBytes(src + QStringLiteral("sub/b.txt"), "b");
    const QString copied = QStringLiteral("a0.txt=0 a1.txt=1 a2.txt=2 a3.txt=3 a4.txt=4 sub=file");

    // A plain file stands where the mirror needs the folder "sub".
    const QString mirror = dir + QStringLiteral("mirror");
    // The file "sub" blocks the folder the mirror needs. The raised message gives both paths and
    // the system reason, and the earlier five copies remain.
    qztest::WriteBytes(mirror + QStringLiteral("/sub"), "file");
    try {
        TqzFiles::SyncCopyFile32(src + QStringLiteral("*.txt"), mirror, true, true, true, nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("copy file ") + src + QStringLiteral("sub/b.txt to ") + mirror
                + QStringLiteral("/sub/b.txt failed (Not a directory)"));
    }
    EXPECT_EQ(Tree(mirror), copied);

    // A folder stands where a file goes: the walk stops there and makes no further folders.
    qztest::WriteBytes(src + QStringLiteral("sub/deeper/c.txt"), "c");
    const QString blocked = dir + QStringLiteral("blocked");
    // Here a folder stands where sub/b.txt must go. The walk stops at that file, and the later
    // folder sub/deeper is never made.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/sub/b.txt")));
    try {
        TqzFiles::SyncCopyFile32(src + QStringLiteral("*.txt"), blocked, true, true, true, nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("copy file ") + src + QStringLiteral("sub/b.txt to ") + blocked
                + QStringLiteral("/sub/b.txt failed (Is a directory)"));
    }
    EXPECT_EQ(Tree(blocked), QStringLiteral("a0.txt=0 a1.txt=1 a2.txt=2 a3.txt=3 a4.txt=4 sub/ sub/b.txt/"));
    QFile::remove(src + QStringLiteral("sub/deeper/c.txt"));
    QDir().rmdir(src + QStringLiteral("sub/deeper"));

    // With raising turned off, the failure is only left out of the count: 5 copies, for either
    // overwrite value, and the blocking file stays.
    for (const bool overWrite : { true, false }) {
        SCOPED_TRACE(overWrite);
        const QString other = dir + QStringLiteral("other%1").arg(int(overWrite));
        qztest::WriteBytes(other + QStringLiteral("/sub"), "file");
        EXPECT_EQ(
            TqzFiles::SyncCopyFile32(src + QStringLiteral("*.txt"), other, true, overWrite, false, nullptr),
            5);
        EXPECT_EQ(Tree(other), copied);
    }
}

TEST(qzFilesCopy, TreeWalkSeesTheCopiesMadeBeforeIt)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';

    // A copy into a folder the walk reaches later is copied again from there.
    qztest::WriteBytes(dir + QStringLiteral("in/a.txt"), "a");
    QDir().mkpath(dir + QStringLiteral("in/sub"));
    // The walk reaches in/sub after copying a.txt into it, so the copy is copied again into
    // in/sub/sub: 2.
    EXPECT_EQ(
        TqzFiles::CopyFile32(dir + QStringLiteral("in/*.txt"), dir + QStringLiteral("in/sub/"), true), 2);
    EXPECT_EQ(Tree(dir + QStringLiteral("in")),
        QStringLiteral("a.txt=a sub/ sub/a.txt=a sub/sub/ sub/sub/a.txt=a"));

    // A link read later reads the file a copy before it replaced.
    qztest::WriteBytes(dir + QStringLiteral("linked/a.txt"), "new");
    qztest::WriteBytes(dir + QStringLiteral("out/a.txt"), "old");
    QDir().mkpath(dir + QStringLiteral("linked/z"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir + QStringLiteral("out/a.txt")).constData(),
                  QFile::encodeName(dir + QStringLiteral("linked/z/link.txt")).constData()),
        0);
    // linked/a.txt first replaces out/a.txt with "new", so the link read afterwards yields "new"
    // for z/link.txt.
    EXPECT_EQ(
        TqzFiles::CopyFile32(dir + QStringLiteral("linked/*.txt"), dir + QStringLiteral("out/"), true), 2);
    EXPECT_EQ(Tree(dir + QStringLiteral("out")), QStringLiteral("a.txt=new z/ z/link.txt=new"));

    // A link in the source leads to a mirror file that a copy before it replaces: its time is read
    // from the new file, which the mirror has already under the link's name.
    const TDateTime before = EncodeDateTime(2020, 1, 1, 0, 0, 0, 0);
    const TDateTime after = EncodeDateTime(2022, 1, 1, 0, 0, 0, 0);
    qztest::WriteBytes(dir + QStringLiteral("lsrc/a.txt"), "new");
    TqzFiles::SetFileLastWriteDate(dir + QStringLiteral("lsrc/a.txt"), after);
    qztest::WriteBytes(dir + QStringLiteral("lmirror/a.txt"), "old");
    TqzFiles::SetFileLastWriteDate(dir + QStringLiteral("lmirror/a.txt"), before);
    qztest::WriteBytes(dir + QStringLiteral("lmirror/z/link.txt"), "new");
    TqzFiles::SetFileLastWriteDate(dir + QStringLiteral("lmirror/z/link.txt"), after);
    QDir().mkpath(dir + QStringLiteral("lsrc/z"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir + QStringLiteral("lmirror/a.txt")).constData(),
                  QFile::encodeName(dir + QStringLiteral("lsrc/z/link.txt")).constData()),
        0);
    // a.txt is newer and copied. The link then reads the replaced mirror file, whose time equals
    // that of z/link.txt in the mirror, so only 1 copy is made.
    EXPECT_EQ(TqzFiles::SyncCopyFile32(dir + QStringLiteral("lsrc/*.txt"), dir + QStringLiteral("lmirror"),
                  true, false, true, nullptr),
        1);
    EXPECT_EQ(Tree(dir + QStringLiteral("lmirror")), QStringLiteral("a.txt=new z/ z/link.txt=new"));

    // Two folders of the mirror are one through a link: the second file finds the first in place
    // with its own time and is left.
    const QString src = dir + QStringLiteral("two/");
    qztest::WriteBytes(src + QStringLiteral("a/x.txt"), "x");
    qztest::WriteBytes(src + QStringLiteral("b/x.txt"), "x");
    const TDateTime when = EncodeDateTime(2024, 2, 3, 4, 5, 6, 0);
    TqzFiles::SetFileLastWriteDate(src + QStringLiteral("a/x.txt"), when);
    TqzFiles::SetFileLastWriteDate(src + QStringLiteral("b/x.txt"), when);
    const QString mirror = dir + QStringLiteral("mirror/");
    QDir().mkpath(mirror + QStringLiteral("a"));
    // mirror/b is a link to a. After a/x.txt is copied, b/x.txt finds the same file with an equal
    // time, so only 1 copy is counted.
    ASSERT_EQ(::symlink("a", QFile::encodeName(mirror + QStringLiteral("b")).constData()), 0);
    EXPECT_EQ(TqzFiles::SyncCopyFile32(src + QStringLiteral("*.txt"), mirror, true, false, true, nullptr), 1);
    EXPECT_EQ(qztest::ReadBytes(mirror + QStringLiteral("a/x.txt")), "x");
}

TEST(qzFilesCopy, RecycleBinIsTheFreedesktopTrash)
{
    QTemporaryDir tmp;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // Points XDG_DATA_HOME at the temporary folder so the trash is made there; the old value is
    // restored at the end.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/data")));
    QDir().mkpath(tmp.path() + QStringLiteral("/data"));
    const QString file = tmp.path() + QStringLiteral("/work/report.txt");
    qztest::WriteBytes(file, "report");
    EXPECT_TRUE(TqzFiles::MoveFileToRecycleBin(file));
    EXPECT_FALSE(QFile::exists(file));
    // Trash layout: the file goes under Trash/files and a matching .trashinfo record under
    // Trash/info.
    EXPECT_EQ(qztest::ReadBytes(tmp.path() + QStringLiteral("/data/Trash/files/report.txt")), "report");
    EXPECT_TRUE(QFile::exists(tmp.path() + QStringLiteral("/data/Trash/info/report.txt.trashinfo")));
    // The file is already gone, so a second move fails.
    EXPECT_FALSE(TqzFiles::MoveFileToRecycleBin(file));
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}
