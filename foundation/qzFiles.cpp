/*
 * Handles path text, folder walks, folder creation and removal, file-name shaping and a free-space
 * query, built on Qt's QDir, QFileInfo and QStorageInfo. All folder walks list through
 * SubFolderNames, which never returns symbolic links. GetPathList goes depth-first and skips paths
 * already in the list, while GetSubDirs adds all of a folder's children before descending and
 * leaves out paths that contain an ignore entry. Most folder functions cut Path to its folder part
 * first, so a trailing file name is ignored and a text without "/" counts as no folder. Lists
 * passed in are appended to and never cleared.
 */
#include "qzFiles.h"

#include "foundation/qzDateTime.h"
#include "foundation/qzFilesNative.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "platform/os/System.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace {

using qzFilesNative::FolderPart;
using qzFilesNative::NamePart;

// The sub-folders of Folder in the order the file system returns them; symbolic links are left
// out so that a walk never leaves the tree.
QStringList SubFolderNames(const QString& Folder)
{
    // An empty folder gives no names, rather than letting QDir("") list the current folder.
    if (Folder.isEmpty())
        return {};
    // Hidden and system entries are included so the walk sees every real folder; Unsorted keeps
    // the file system's order.
    return QDir(Folder).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Unsorted);
}

// Exact, case-sensitive match, so two paths that differ only in case are both kept.
bool HoldsExactly(const TStrings& List, const QString& Text)
{
    for (int i = 0, n = List.Count(); i < n; ++i)
        if (List.Get(i) == Text)
            return true;
    return false;
}

// Depth-first: each new folder is added and, with Recursive, its whole subtree follows before the
// next sibling. For example, "/r/" holding "a" (with "x") and "b" gives "/r/a/", "/r/a/x/",
// "/r/b/". A path already in the list is skipped together with its subtree, so entries the caller
// put there beforehand stop the descent.
void AddPaths(const QString& Folder, TStrings& PathList, bool Recursive)
{
    for (const QString& name : SubFolderNames(Folder)) {
        // Folder must end with "/" for this join to be valid, and the result again ends with "/"
        // so the recursion keeps that rule.
        const QString path = Folder + name + u'/';
        if (HoldsExactly(PathList, path))
            continue;
        PathList.Add(path);
        if (Recursive)
            AddPaths(path, PathList, Recursive);
    }
}

// Case-insensitive substring test: the entry "tmp" excludes "/data/tmp/" and also
// "/data/tmpfiles/". Empty entries are skipped.
bool ContainsIgnored(const QString& Path, const TStrings* IgnorePathes)
{
    if (!IgnorePathes)
        return false;
    const QString upper = UpperCaseW(Path);
    for (int i = 0, n = IgnorePathes->Count(); i < n; ++i) {
        const QString entry = UpperCaseW(IgnorePathes->Get(i));
        if (!entry.isEmpty() && upper.contains(entry))
            return true;
    }
    return false;
}

// Works level by level: all direct children of SearchPath are added before any is entered, so
// "/r/b/" comes before "/r/a/x/". An ignored SearchPath adds nothing, not even the root, and an
// ignored child is neither added nor entered.
void SubDirs(const QString& SearchPath, TStrings& ResultList, const TStrings* IgnorePathes, bool Recursive,
    bool AddRoot)
{
    if (ContainsIgnored(SearchPath, IgnorePathes))
        return;
    if (AddRoot)
        ResultList.Add(SearchPath);
    QStringList added;
    for (const QString& name : SubFolderNames(SearchPath)) {
        const QString path = SearchPath + name + u'/';
        if (ContainsIgnored(path, IgnorePathes))
            continue;
        ResultList.Add(path);
        added << path;
    }
    // The recursive calls pass AddRoot false because each child is already in ResultList.
    if (Recursive)
        for (const QString& path : added)
            SubDirs(path, ResultList, IgnorePathes, Recursive, false);
}

// Allows ASCII letters and digits plus a fixed set of umlauts, "ß" and punctuation; every other
// character, "/" and ":" among them, is not allowed.
bool AllowedInFileName(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    static const QString allowed = QStringLiteral("äöüÄÖÜß.,;~-_+^(){}[]!§$%&#@€ ");
    return allowed.contains(c);
}

} // namespace

QString TqzFiles::CheckPathExt(const QString& Path)
{
    // Example: "  /tmp " becomes "/tmp/", while an all-blank text stays "" rather than becoming
    // "/".
    const QString p = Trim(Path);
    if (p.isEmpty() || p.endsWith(u'/'))
        return p;
    return p + u'/';
}

QString TqzFiles::ErasePathExt(const QString& Path)
{
    const QString p = Trim(Path);
    // Only one "/" is cut, so "/a//" becomes "/a/".
    return p.endsWith(u'/') ? p.chopped(1) : p;
}

QString TqzFiles::CheckFileExtension(const QString& Extension, bool ToLowercase)
{
    QString e = Trim(Extension);
    // With ToLowercase, "txt" and ".TXT" both give ".txt"; an empty text stays empty and gets no
    // dot.
    if (!e.isEmpty() && !e.startsWith(u'.'))
        e.prepend(u'.');
    return ToLowercase ? LowerCaseW(e) : e;
}

QString TqzFiles::GetTempPath()
{
    const QString temp = QDir::tempPath();
    // Both an empty result and a path that is not a folder raise, so a caller only ever gets an
    // existing folder.
    if (temp.isEmpty() || !QFileInfo(temp).isDir())
        throw EOSError(OsErrorMessage(ENOENT));
    return CheckPathExt(temp);
}

QString TqzFiles::GetWinPath()
{
    throw EOSError(OsErrorMessage(ENOENT));
}

QString TqzFiles::GetSpecialFolder(int Folder)
{
    return OsSpecialFolder(Folder);
}

bool TqzFiles::PathExists(const QString& Path)
{
    // Only the text up to the last "/" is tested: "/a/b/file.txt" checks "/a/b/", and "file.txt"
    // alone has no folder part and gives False.
    const QString folder = FolderPart(Path);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

bool TqzFiles::CreatePath(const QString& Path, bool CheckExistence)
{
    const QString folder = FolderPart(Path);
    if (folder.isEmpty())
        return false;
    if (CheckExistence && PathExists(folder))
        return true;
    bool last = false;
    // Each prefix ending in "/" is made in turn, so "/a/b/" tries "/", "/a/" and "/a/b/". Failures
    // on prefixes that already exist are ignored, and only the last mkdir decides the result.
    for (qsizetype p = folder.indexOf(u'/'); p >= 0; p = folder.indexOf(u'/', p + 1)) {
        const QString prefix = folder.left(p + 1);
        last = QDir().mkdir(prefix);
    }
    return last;
}

bool TqzFiles::DeletePath(const QString& Path, bool Recursive)
{
    const QString folder = FolderPart(Path);
    if (folder.isEmpty())
        return false;
    if (!Recursive)
        return QDir().rmdir(folder);
    // GetPathList lists parents before children, so walking it backwards removes the deepest
    // folders first. rmdir leaves a folder that still holds files, and that counts as a failure.
    TStringList list;
    GetPathList(folder, list, true, true);
    bool all = true;
    for (int i = list.Count() - 1; i >= 0; --i)
        if (!QDir().rmdir(list[i]))
            all = false;
    return all;
}

bool TqzFiles::DirectoryIsEmpty(const QString& Path)
{
    const QFileInfo info(Path);
    if (!info.isDir())
        return false;
    return QDir(Path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool TqzFiles::DeleteDirectoryIsEmpty(const QString& Path)
{
    // The emptiness test comes first, so rmdir is tried only on an existing folder with no
    // entries, hidden ones included.
    return DirectoryIsEmpty(Path) && QDir().rmdir(Path);
}

bool TqzFiles::GetPathList(const QString& Root, TStrings& PathList, bool AddRoot, bool Recursive)
{
    const QString folder = FolderPart(Root);
    // The root is added without the duplicate check that AddPaths makes.
    if (AddRoot)
        PathList.Add(folder);
    AddPaths(folder, PathList, Recursive);
    return true;
}

bool TqzFiles::GetFlatPathList(const QString& Root, TStrings& PathList)
{
    // Adds bare names such as "a", not paths. Unlike GetPathList, Root is used whole rather than
    // cut to its folder part.
    for (const QString& name : SubFolderNames(CheckPathExt(Root)))
        PathList.Add(name);
    return true;
}

bool TqzFiles::GetSubDirs(const QString& SSearchPath, TStrings& ResultList, const TStrings* IgnorePathes,
    bool Recusive, bool AddRoot)
{
    SubDirs(SSearchPath, ResultList, IgnorePathes, Recusive, AddRoot);
    // The count includes entries the caller put in ResultList before the call, so True does not
    // prove that anything was found.
    return ResultList.Count() > 0;
}

QString TqzFiles::ExtractPureFileName(const QString& Path)
{
    const QString name = NamePart(Path);
    // Example: "/x/b.tar.gz" gives "b.tar", ".bashrc" gives "", and "README" stays whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString TqzFiles::GetFileExtention(const QString& FilePath)
{
    const qsizetype dot = FilePath.lastIndexOf(u'.');
    // Example: "a/report.pdf" gives ".pdf".
    return dot < 0 ? FilePath : FilePath.mid(dot);
}

bool TqzFiles::EqualsFileName(const QString& PathWithoutMask, const QString& PathPossibleWithMask)
{
    // Only the name part of each side is compared, so the folders in front of them do not matter.
    return TqzStrings::EqualsExW(NamePart(Trim(PathWithoutMask)), NamePart(Trim(PathPossibleWithMask)),
        true, true, QStringLiteral("*"), QStringLiteral("?"));
}

QString TqzFiles::ConvertToFileName(const QString& Str)
{
    // Example: "x::y" first becomes "x__y", then the run shrinks to give "x_y".
    QString s = TqzStrings::DeleteControlCharsW(Str);
    for (QChar& c : s)
        if (!AllowedInFileName(c))
            c = u'_';
    // One replace pass turns "___" into "__", so the loop repeats until no pair is left.
    while (s.contains(QStringLiteral("__")))
        s.replace(QStringLiteral("__"), QStringLiteral("_"));
    while (s.contains(QStringLiteral("  ")))
        s.replace(QStringLiteral("  "), QStringLiteral(" "));
    // Trimming comes after the collapse so blanks left at either edge are removed.
    s = Trim(s);
    // "." and ".." name folders, not files: a name made of dots alone would walk the tree.
    if (!s.isEmpty() && s.count(u'.') == s.size())
        s = QStringLiteral("_");
    return s;
}

QString TqzFiles::BuildPathStr(
    const QString& InPath, bool CheckPathSuffix, const QString& UserName, const QString& HostName)
{
    // Placeholders are replaced before the trailing-"/" rule is applied.
    const QString path = TqzStrings::CheckDefaultPlaceHolders(InPath, UserName, HostName);
    return CheckPathSuffix ? CheckPathExt(path) : path;
}

QString TqzFiles::ShortPath(const QString& Path, int Maxlen)
{
    // A path that already fits is returned unchanged.
    if (Path.size() <= Maxlen)
        return Path;
    static const QString dots = QStringLiteral(".../");
    const qsizetype slash = Path.lastIndexOf(u'/');
    const QString file = Path.mid(slash + 1);
    // Example: "/home/user/docs/file.txt" with Maxlen 20 leaves 20 - 4 - 8 = 8 characters for
    // leading folders. "/" and "home/" fit, "user/" would reach 11, so the result is
    // "/home/.../file.txt", which is 18 characters.
    const qsizetype budget = Maxlen - dots.size() - file.size();
    QString prefix;
    // Components are taken from the left, each with its "/", while they stay under the budget. A
    // path without "/" skips the loop and gives ".../" plus the whole text, which can exceed
    // Maxlen.
    for (qsizetype from = 0; slash >= 0 && from <= slash;) {
        const qsizetype next = Path.indexOf(u'/', from);
        const QString component = Path.mid(from, next - from + 1);
        if (budget <= prefix.size() + component.size())
            break;
        prefix += component;
        from = next + 1;
    }
    return prefix + dots + file;
}

QString TqzFiles::GetShortDOSPath(const QString& SLongName)
{
    throw Exception(QStringLiteral("unable to determine short path name from ") + SLongName);
}

Int64 TqzFiles::GetFreeDiscSpace(const QString& Path)
{
    const QString path = Trim(Path);
    // A missing path, or one Qt cannot map to a mounted volume, gives -1 instead of raising.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return -1;
    const QStorageInfo storage(path);
    if (!storage.isValid())
        return -1;
    // bytesAvailable is the space the current user may use, which can be less than the volume's
    // total free space.
    return storage.bytesAvailable();
}
