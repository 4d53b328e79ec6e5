/*
 * Exercises the path and file-name helpers of TqzFiles. It covers trimming and normalising path
 * texts, matching names against wildcards, turning free text into one file-name component,
 * shortening long paths and replacing placeholders. The create, list and delete tests work inside
 * QTemporaryDir folders, which are removed when each test ends. The list and delete tests also
 * link to a second temporary folder, to check that nothing reached through that link is listed or
 * deleted.
 */
#include "foundation/qzFiles.h"
#include "qzTestTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Opening for writing creates an empty file or truncates an existing one. ASSERT_TRUE in a void
// helper only returns from the helper, so the calling test carries on after a failed open.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(qzFiles, PathTextsAndNames)
{
    // CheckPathExt trims blanks and tabs at both ends and appends one slash. A path that already
    // ends in a slash is kept, and a text of blanks gives an empty string rather than "/".
    EXPECT_EQ(TqzFiles::CheckPathExt(QStringLiteral("  /x \t")), QStringLiteral("/x/"));
    EXPECT_EQ(TqzFiles::CheckPathExt(QStringLiteral("/x/")), QStringLiteral("/x/"));
    EXPECT_EQ(TqzFiles::CheckPathExt(QStringLiteral("   ")), QString());
    // Only one of the two trailing slashes is removed: "/x//" becomes "/x/".
    EXPECT_EQ(TqzFiles::ErasePathExt(QStringLiteral("/x//")), QStringLiteral("/x/"));
    // With the second argument true the extension is trimmed, lower-cased and given a leading dot.
    // With false, ".Txt" keeps its case, and an empty text stays empty.
    EXPECT_EQ(TqzFiles::CheckFileExtension(QStringLiteral(" TXT "), true), QStringLiteral(".txt"));
    EXPECT_EQ(TqzFiles::CheckFileExtension(QStringLiteral(".Txt"), false), QStringLiteral(".Txt"));
    EXPECT_EQ(TqzFiles::CheckFileExtension(QString(), false), QString());

    // Only the folder part and the last extension are dropped. A dot in a folder name is ignored,
    // and "a.b.txt" keeps "a.b".
    EXPECT_EQ(TqzFiles::ExtractPureFileName(QStringLiteral("/dir.x/file")), QStringLiteral("file"));
    EXPECT_EQ(TqzFiles::ExtractPureFileName(QStringLiteral("/d/a.b.txt")), QStringLiteral("a.b"));
    // GetFileExtention works on the text alone. It returns everything from the last dot, even when
    // that dot sits in a folder name (".x/file"). It returns the whole path when there is no dot.
    EXPECT_EQ(TqzFiles::GetFileExtention(QStringLiteral("/d/a.b.txt")), QStringLiteral(".txt"));
    EXPECT_EQ(TqzFiles::GetFileExtention(QStringLiteral("/dir.x/file")), QStringLiteral(".x/file"));
    EXPECT_EQ(TqzFiles::GetFileExtention(QStringLiteral("/d/file")), QStringLiteral("/d/file"));

    // Only the file-name parts are compared, without case, after the pattern is trimmed; the
    // folder "/b/" against "/a/" does not matter. "rep?.txt" fails against "report.txt" because
    // "?" stands for one character while "ort" has three.
    EXPECT_TRUE(TqzFiles::EqualsFileName(QStringLiteral("/a/Report.TXT"), QStringLiteral(" /b/rep*.t?t ")));
    EXPECT_FALSE(TqzFiles::EqualsFileName(QStringLiteral("/a/report.txt"), QStringLiteral("/a/rep?.txt")));
}

TEST(qzFiles, ConvertToFileNameKeepsOnlySafeNames)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // Each slash or colon becomes "_" and a run of them gives one ("a//b" gives "a_b"). Blank runs
    // fold into one blank, tabs and newlines become blanks, and non-ASCII letters and symbols
    // stay. A text made only of rejected characters, here including "ǅ", becomes a single "_".
    // "../../etc" stays one name because its slashes are replaced.
    const Case cases[] = {
        { u"a/b:c", u"a_b_c" },
        { u"a//b", u"a_b" },
        { u" Müller & Söhne  (1) ", u"Müller & Söhne (1)" },
        { u"x\ty\nz", u"x y z" },
        { u"rechnung€§.pdf", u"rechnung€§.pdf" },
        { u"ǅ*?<>|\"", u"_" },
        // A name made of dots would name the folder itself or its parent.
        { u"..", u"_" },
        { u".", u"_" },
        { u"../../etc", u".._.._etc" },
        { u"", u"" },
    };
    for (const Case& c : cases) {
        // Puts the input text into any failure message so a failing row can be told apart.
        SCOPED_TRACE(QString::fromUtf16(c.in).toStdString());
        EXPECT_EQ(TqzFiles::ConvertToFileName(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
    }
}

TEST(qzFiles, ShortPathKeepsLeadingFoldersAndFileName)
{
    // The path has 41 characters. At 200 it fits unchanged. At 35, keeping three folders would
    // still need 38 characters, so the first two folders plus "..." and the name remain (29
    // characters). At 10, the file name is kept whole even though ".../qzlanguage.xml" is 18
    // characters.
    const QString path = QStringLiteral("/home/anna/projects/editor/qzlanguage.xml");
    EXPECT_EQ(TqzFiles::ShortPath(path, 200), path);
    EXPECT_EQ(TqzFiles::ShortPath(path, 35), QStringLiteral("/home/anna/.../qzlanguage.xml"));
    EXPECT_EQ(TqzFiles::ShortPath(path, 10), QStringLiteral(".../qzlanguage.xml"));
}

TEST(qzFiles, BuildPathStrReplacesPlaceHolders)
{
    // "%user" and "%HOST" are replaced but "%User" is left as it is, so mixed-case forms are not
    // matched. With the second argument true a slash is added at the end.
    EXPECT_EQ(TqzFiles::BuildPathStr(QStringLiteral("/d/%user.%HOST/%User"), true, QStringLiteral("anna"),
                  QStringLiteral("PC1")),
        QStringLiteral("/d/anna.PC1/%User/"));
    // Both "%id" placeholders get the same 32-character value within one call: 32 + 1 + 32 gives
    // 65, and left(32) equals mid(33).
    const QString id = TqzFiles::BuildPathStr(QStringLiteral("%id-%id"), false, QStringLiteral("a"), QStringLiteral("b"));
    ASSERT_EQ(id.size(), 65);
    EXPECT_EQ(id.left(32), id.mid(33));
    // Only the length of the "%timestamp" replacement is checked, since its value changes with the
    // clock.
    EXPECT_EQ(TqzFiles::BuildPathStr(QStringLiteral("%timestamp"), false, QString(), QString()).size(), 17);
}

TEST(qzFiles, SystemFoldersWithoutCounterpartFailAsSpecified)
{
    EXPECT_TRUE(TqzFiles::GetTempPath().endsWith(u'/'));
    // GetWinPath has no folder to return here and throws EOSError. GetShortDOSPath throws an
    // Exception whose message names the path.
    EXPECT_THROW(TqzFiles::GetWinPath(), EOSError);
    try {
        TqzFiles::GetShortDOSPath(QStringLiteral("/tmp/long name.txt"));
        // FAIL() records a failure if GetShortDOSPath returns instead of throwing.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("unable to determine short path name from /tmp/long name.txt"));
    }
    // A volume that does not exist gives -1 rather than an exception.
    EXPECT_GT(TqzFiles::GetFreeDiscSpace(QDir::tempPath()), 0);
    EXPECT_EQ(TqzFiles::GetFreeDiscSpace(QStringLiteral("/no/such/volume/here")), -1);
}

TEST(qzFiles, CreateAndDeletePaths)
{
    QTemporaryDir tmp;
    // The trailing slash lets each test path be appended as a relative name.
    const QString root = tmp.path() + u'/';
    // The last component without "/" is a file name and is not created.
    EXPECT_TRUE(TqzFiles::CreatePath(root + QStringLiteral("a/b/file.txt"), false));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("a/b")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("a/b/file.txt")));
    // Once the folders exist, the call with false returns false. With true, the existing path
    // counts as success.
    EXPECT_FALSE(TqzFiles::CreatePath(root + QStringLiteral("a/b/file.txt"), false));
    EXPECT_TRUE(TqzFiles::CreatePath(root + QStringLiteral("a/b/file.txt"), true));
    // Only the folder part is checked. "a/b/x" is true because "x" is taken as a file name and
    // "a/b" exists, while "a/c/" is false.
    EXPECT_TRUE(TqzFiles::PathExists(root + QStringLiteral("a/b/x")));
    EXPECT_FALSE(TqzFiles::PathExists(root + QStringLiteral("a/c/")));

    // A file keeps its folder and the folders above it; the empty ones go.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("a/e/f")));
    Touch(root + QStringLiteral("a/b/keep.txt"));
    // A false result means something was left behind. Here keep.txt holds "a/b" and "a", while the
    // empty "a/e/f" and "a/e" are removed.
    EXPECT_FALSE(TqzFiles::DeletePath(root + QStringLiteral("a/"), true));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("a/b/keep.txt")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("a/e")));

    EXPECT_FALSE(TqzFiles::DirectoryIsEmpty(root + QStringLiteral("a/b")));
    EXPECT_FALSE(TqzFiles::DeleteDirectoryIsEmpty(root + QStringLiteral("a/b")));
    // The first remove clears any earlier "a/b/.hidden"; after that, a hidden dot file still makes
    // the folder count as not empty.
    QFile::remove(root + QStringLiteral("a/b/.hidden"));
    QFile::remove(root + QStringLiteral("a/b/keep.txt"));
    Touch(root + QStringLiteral("a/b/.hidden"));
    EXPECT_FALSE(TqzFiles::DirectoryIsEmpty(root + QStringLiteral("a/b")));
    QFile::remove(root + QStringLiteral("a/b/.hidden"));
    // With the folder truly empty, it is removed. DirectoryIsEmpty on the now missing folder gives
    // false, not true.
    EXPECT_TRUE(TqzFiles::DeleteDirectoryIsEmpty(root + QStringLiteral("a/b")));
    EXPECT_FALSE(TqzFiles::DirectoryIsEmpty(root + QStringLiteral("a/b")));
}

TEST(qzFiles, FolderListsNeverFollowSymbolicLinks)
{
    // A second temporary folder puts the link target outside the tree that is listed and deleted.
    QTemporaryDir tmp, outside;
    const QString root = tmp.path() + u'/';
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("X/Y")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("Z")));
    ASSERT_TRUE(QDir().mkpath(outside.path() + QStringLiteral("/inner")));
    Touch(outside.path() + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("Z/link")));

    TStringList list;
    // The list is filled in advance with "Z/" to show that entries already present are not added
    // again.
    list.Add(root + QStringLiteral("Z/"));
    // Only the folder part of the first argument is used. The result holds "Z/", root, "X/" and
    // "X/Y/"; nothing under the link target is listed.
    EXPECT_TRUE(TqzFiles::GetPathList(root + QStringLiteral("ignored-file-name"), list, true, true));
    QStringList got = qztest::ToList(list);
    // Depth-first with the parent first; an entry already listed is not added again.
    EXPECT_EQ(got.size(), 4);
    EXPECT_EQ(got.indexOf(root + QStringLiteral("X/")) + 1, got.indexOf(root + QStringLiteral("X/Y/")));
    EXPECT_TRUE(got.contains(root));
    EXPECT_EQ(got.count(root + QStringLiteral("Z/")), 1);

    TStringList flat;
    // Gives only the names of direct subfolders, without path or slash. Their order is not fixed,
    // hence the sort.
    TqzFiles::GetFlatPathList(tmp.path(), flat);
    QStringList names = qztest::ToList(flat);
    names.sort();
    EXPECT_EQ(names, (QStringList { QStringLiteral("X"), QStringLiteral("Z") }));

    TStringList sub, ignore;
    // The ignore entry "/y/" keeps "X/Y/" out of the result although its case differs.
    ignore.Add(QStringLiteral("/y/"));
    EXPECT_TRUE(TqzFiles::GetSubDirs(root, sub, &ignore, true, false));
    got = qztest::ToList(sub);
    got.sort();
    EXPECT_EQ(got, (QStringList { root + QStringLiteral("X/"), root + QStringLiteral("Z/") }));
    TStringList none;
    // A folder with no subfolders gives false.
    EXPECT_FALSE(TqzFiles::GetSubDirs(root + QStringLiteral("X/Y/"), none, nullptr, true, false));

    // Deleting the tree stops at the link and leaves what it points to alone.
    EXPECT_FALSE(TqzFiles::DeletePath(root, true));
    // The link target's folder and file survive while the real subtree "X" is gone.
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/inner")));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/precious.txt")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("X")));
}
