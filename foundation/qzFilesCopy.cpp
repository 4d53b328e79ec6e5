/*
 * Copies, moves and deletes files one at a time or over a folder tree, and finds free file names.
 * Single-file work goes through CopyWhole, MoveWhole and TReplacingFile; the unique-name variants
 * use ToFreeName, which repeats the free-name search when another process takes a name first. Tree
 * operations turn a mask path into a TTree with WalkOf and hand every matching file to an action
 * through EachFileInto; copies are collected in a TCopyBatch whose Finish gives the count.
 * SyncCopyFile32 then walks the mirror deepest-first to remove what the source no longer holds.
 * GetFreeFileName and TqzFreeFileNames::Next share SearchFreeName; Next keeps the last number per
 * file in FNext.
 */
#include "qzFilesCopy.h"

#include "foundation/qzFiles.h"
#include "foundation/qzFilesNative.h"
#include "foundation/qzMD5.h"
#include "foundation/qzStrings.h"
#include "platform/os/System.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qzFilesNative;

namespace {

// Highest number the counted search tries before SearchFreeName falls back to time-stamped names.
constexpr Cardinal FreeNameRetries = 99999999;
// How often a unique-name copy or move takes the next free name when another process took the last.
constexpr int TakenNameRetries = 100;

QString FreeName(const QString& Destination)
{
    // Uses separator "-", no number while Destination is free, and no zero padding: with "a.txt"
    // taken this gives "a-2.txt", then "a-3.txt".
    return TqzFiles::GetFreeFileName(Destination, FreeNameRetries, QStringLiteral("-"), false, false);
}

bool SameNameIgnoringCase(const QString& A, const QString& B)
{
    // Compares only the file-name parts, ignoring case, so folders do not matter.
    return UpperCaseW(NamePart(A)) == UpperCaseW(NamePart(B));
}

// Equal digests; a file that cannot be read is not the same.
bool SameContent(const QString& A, const QString& B)
{
    try {
        return TqzMD5::GetMD5FromFile(A) == TqzMD5::GetMD5FromFile(B);
    } catch (const std::exception&) {
        return false;
    }
}

// Copies or moves to Destination, or to the next free name beside it; the name used, "" on failure.
QString ToFreeName(const QString& Source, const QString& Destination, bool Move)
{
    // CopyWhole and MoveWhole are called without overwriting, so a name taken between the search
    // and the write fails with EEXIST and the search runs again.
    for (int attempt = 0; attempt < TakenNameRetries; ++attempt) {
        const QString target = FreeName(Destination);
        const bool done = Move ? MoveWhole(Source, target, false) : CopyWhole(Source, target, false, true);
        if (done)
            return target;
        // Any other error ends at once with "", because a new name would not help.
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

// The normal and archive files of a listing: no folders, no hidden or read-only files unless asked.
bool IsNormalFile(const TEntry& e, bool TakeHiddenAndReadOnly)
{
    // Folders are never taken; with TakeHiddenAndReadOnly every other entry is.
    if (e.IsDir())
        return false;
    if (TakeHiddenAndReadOnly)
        return true;
    return !(e.Attributes & (faHidden | faReadOnly));
}

bool MakeWritable(const QString& Path)
{
    struct stat st { };
    const QByteArray p = Encode(Path);
    if (::lstat(p.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    // Links are refused so a target's mode is never changed through them. The mask 07777 keeps the
    // permission and special bits and adds only owner write, and an already writable file is left
    // untouched.
    return (st.st_mode & S_IWUSR) || ::chmod(p.constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// Folders holds Root alone, or Root and every folder below it with parents before children.
struct TTree {
    QString Root; // folder of the mask, ending with "/" (or empty for the current folder)
    QString Mask;
    QStringList Folders;
};

TTree WalkOf(const QString& MaskPath, bool SubFolders)
{
    TTree tree;
    tree.Root = FolderPart(MaskPath);
    tree.Mask = NamePart(MaskPath);
    if (!SubFolders) {
        tree.Folders << tree.Root;
        return tree;
    }
    TStringList list;
    TqzFiles::GetPathList(tree.Root, list, true, true);
    for (int i = 0; i < list.Count(); ++i)
        tree.Folders << list[i];
    return tree;
}

// Recreates each of Folders of Tree below Target and hands every normal file matching the mask in it
// to Act with the path it gets there; answers how many files Act reported done. A folder's files are
// those it holds when the walk reaches it, the copies of Batch made before included.
template <typename Act>
int EachFileInto(const TTree& Tree, const QStringList& Folders, const QString& Target,
    bool IgnoreFileAttributes, TCopyBatch* Batch, Act act)
{
    int count = 0;
    for (const QString& folder : Folders) {
        // A folder keeps its place below Root: Root "/src/", folder "/src/a/" and Target "/dst/"
        // give "/dst/a/".
        const QString targetFolder = Target + folder.mid(Tree.Root.size());
        if (Batch) {
            Batch->BeforeReading(targetFolder);
            Batch->BeforeListing(folder);
        }
        // The target folder is created even when no file in it matches.
        TqzFiles::CreatePath(targetFolder, true);
        QList<TEntry> entries = MatchingEntries(folder + Tree.Mask);
        // A link's entry shows the file it leads to, as the copies before it leave that file.
        if (Batch && std::any_of(entries.cbegin(), entries.cend(), [&](const TEntry& e) {
                return e.IsLink && Batch->BeforeReading(e.Path);
            }))
            entries = MatchingEntries(folder + Tree.Mask);
        // Only files for which act answers true are counted, so an act that hands work elsewhere
        // leaves the count at 0.
        for (const TEntry& e : entries)
            if (IsNormalFile(e, IgnoreFileAttributes) && act(e, targetFolder + e.Name))
                ++count;
    }
    return count;
}

[[noreturn]] void RaiseStreamError(const char* what, const QString& Name, int Code)
{
    // Builds a text such as: Cannot open file "x". followed by the system's message for Code.
    throw EInOutError(QString::fromLatin1(what) + QStringLiteral(" file \"") + Name + QStringLiteral("\". ")
        + OsErrorMessage(Code));
}

// File times compared as the date-times they are read as, so a mirror on a file system with coarser
// times than nanoseconds still counts as unchanged.
bool SameMilliseconds(std::int64_t A, std::int64_t B)
{
    // Rounds nanoseconds to the nearest millisecond: 1499999 and 1000000 both become 1, so those
    // times count as the same.
    return (A + 500000) / 1000000 == (B + 500000) / 1000000;
}

// The search of GetFreeFileName from the number N on; N ends at the number of the name given.
QString SearchFreeName(const QString& Destination, Cardinal MaxRetry, const QString& Separator,
    bool AlwaysAddId, bool WithLeadingZero, Cardinal& N)
{
    // The extension is taken from the name part only, so "/v.1/data" has none and any number is
    // appended at the very end.
    const QString name = NamePart(Destination);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const QString base = Destination.left(Destination.size() - ext.size());
    for (;; ++N) {
        QString candidate = Destination;
        // N 1 means the name as given, unless AlwaysAddId. WithLeadingZero pads the number to six
        // digits, as in "a-000002.txt".
        if (N > 1 || AlwaysAddId)
            candidate = base + Separator
                + (WithLeadingZero ? QStringLiteral("%1").arg(N, 6, 10, QLatin1Char('0'))
                                   : QString::number(N))
                + ext;
        if (!Exists(candidate))
            return candidate;
        // Counting stops once N reaches MaxRetry; if N starts above MaxRetry, only that one
        // candidate is tried.
        if (N >= MaxRetry)
            break;
    }
    QString candidate;
    // The fallback stamps the current time to the millisecond and retries 1 ms apart, up to 10000
    // times; the last candidate is returned even if it still exists.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        candidate = base + Separator + FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), Now()) + ext;
        if (!Exists(candidate))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return candidate;
}

} // namespace

QString TqzFilesCopy::GetFreeFileName(const QString& Destination, Cardinal MaxRetry, const QString& Separator,
    bool AlwaysAddId, bool WithLeadingZero)
{
    // Counting starts at 1 so a free Destination comes back unchanged.
    Cardinal n = 1;
    return SearchFreeName(Destination, MaxRetry, Separator, AlwaysAddId, WithLeadingZero, n);
}

QString TqzFreeFileNames::Next(const QString& Folder, const QString& Name)
{
    // A leading "/" is dropped so Name always stays below Folder; an empty name gives "".
    QString part = WithoutDotParts(Name);
    if (part.startsWith(u'/'))
        part.remove(0, 1);
    if (part.isEmpty())
        return QString();
    QString file = WithoutDotParts(Folder);
    if (!file.isEmpty() && !file.endsWith(u'/'))
        file += u'/';
    const qsizetype folderLength = file.size();
    file += part;
    // Keyed by the file the name stands for, so that its spellings go on from one number. The search
    // changes the last part only, which is the name's.
    Cardinal& n = FNext[file];
    // The search resumes at the last number handed out for this file. A name handed out but not
    // yet created is found free again and returned once more; once it exists, the search moves
    // past it.
    n = std::max<Cardinal>(n, 1);
    // Only the part after Folder is returned: with Folder "out" and Name "r.txt", and "out/r.txt"
    // taken, the result is "r-2.txt".
    return SearchFreeName(file, FreeNameRetries, QStringLiteral("-"), false, false, n).mid(folderLength);
}

QString TqzFilesCopy::CreateUniqueFilename(const QString& TempDirectory, const QString& Ext)
{
    const QString folder = TqzFiles::CheckPathExt(TempDirectory);
    std::mt19937 random { std::random_device {}() };
    // A random start spreads concurrent callers over the range; numbers run from 1 to 0xFFFF and
    // wrap around.
    const unsigned start = random() % 0xFFFF;
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        const unsigned number = (start + i) % 0xFFFF + 1;
        const QString stem = QStringLiteral("~") + QString::number(number, 16).toUpper();
        // rightJustified pads on the left, so number 0x1A gives "~1A" and then "00000~1A." plus
        // Ext; Ext is given without its dot.
        const QString path = folder + stem.rightJustified(8, u'0') + u'.' + Ext;
        // O_EXCL creates and reserves the name in one step, and the empty file stays for the
        // caller.
        const int fd = ::open(Encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Any error other than a taken name, such as a missing folder, raises at once; when every
        // name is taken, EEXIST is raised.
        if (errno != EEXIST)
            throw EOSError(OsErrorMessage(errno));
    }
    throw EOSError(OsErrorMessage(EEXIST));
}

QString TqzFilesCopy::DetermineNewFilename(const QString& Destination, const TStrings& FileList,
    const QString& ValidExtensions, const QString& NewExtension, int MaxFilenameLength, int MaxFinalLength)
{
    const QString newExt = TqzFiles::CheckFileExtension(NewExtension, true);
    // "pdf, .Doc" becomes "PDF,DOC,". Each file's extension is tested as "EXT," against this text,
    // and "*" keeps every file.
    QString valid = UpperCaseW(ValidExtensions) + u',';
    valid.remove(u' ');
    valid.remove(u'.');
    QStringList kept;
    for (int i = 0, n = FileList.Count(); i < n; ++i) {
        const QString file = FileList.Get(i);
        const QString ext = UpperCaseW(TqzFiles::GetFileExtention(file)).remove(u'.') + u',';
        if (valid == QLatin1String("*,") || valid.contains(ext))
            kept << file;
    }
    const QString folder = FolderPart(Destination);
    // With no matching file the name is "Document" plus the new extension, in Destination's
    // folder.
    if (kept.isEmpty())
        return FreeName(folder + QStringLiteral("Document") + newExt);
    QString name;
    if (kept.size() == 1) {
        name = TqzFiles::ExtractPureFileName(kept.first());
        while (name.contains(QStringLiteral("  ")))
            name.replace(QStringLiteral("  "), QStringLiteral(" "));
    } else {
        QStringList parts;
        for (const QString& file : kept) {
            QString part = TqzFiles::ExtractPureFileName(file);
            // Example with MaxFilenameLength 3: "Report" and "Memo" give "Rep..., Mem...".
            if (part.size() > MaxFilenameLength)
                part = part.left(std::max(MaxFilenameLength, 0)) + QStringLiteral("...");
            parts << part;
        }
        name = parts.join(QStringLiteral(", "));
    }
    if (name.size() > MaxFinalLength)
        name = name.left(std::max(MaxFinalLength, 0)) + QStringLiteral("...");
    // A cut right after a "." leaves four dots, which are reduced to three.
    name.replace(QStringLiteral("...."), QStringLiteral("..."));
    // FreeName turns the result into a name not yet present in the folder.
    return FreeName(folder + name + newExt);
}

bool TqzFilesCopy::CopyFile32(const QString& Source, const QString& Destination)
{
    return CopyWhole(Source, Destination, false, true);
}

bool TqzFilesCopy::CopyFile32(const QString& Source, const QString& Destination, Cardinal CopyFlags)
{
    // Overwriting is allowed unless COPY_FILE_FAIL_IF_EXISTS is set in CopyFlags.
    return CopyWhole(Source, Destination, !(CopyFlags & COPY_FILE_FAIL_IF_EXISTS), true);
}

bool TqzFilesCopy::CopyFile32(const QString& Source, const QString& Destination, TqzEXISTS_MODE ExistMode)
{
    switch (ExistMode) {
    case OVERWRITE:
        return CopyWhole(Source, Destination, true, true);
    case UNIQE_FILENAME:
        return CopyFileWithUniqueFileName(Source, Destination);
    // Only the content is compared here, not the names; equal content means the copy is counted as
    // done.
    case IF_NOT_SAME_USE_UNIQUE_FILE_NAME:
        if (Exists(Destination) && SameContent(Source, Destination))
            return true;
        return CopyFileWithUniqueFileName(Source, Destination);
    case IF_SAME_DO_NOTHING:
        if (Exists(Destination) && SameContent(Source, Destination))
            return true;
        // A different file of that name stays; the copy goes to a free name beside it, as the move does.
        return CopyFileWithUniqueFileName(Source, Destination);
    }
    return false;
}

int TqzFilesCopy::CopyFile32(const QString& Source, const QString& Destination, bool SubFolders)
{
    const TTree tree = WalkOf(Source, SubFolders);
    // A mask without a folder works in the current folder.
    if (!IsDirectory(tree.Root.isEmpty() ? QStringLiteral(".") : tree.Root))
        return 0;
    // The copies are flushed to the disk in batches; each counts once it is in place.
    TCopyBatch copies(true, true);
    EachFileInto(tree, tree.Folders, FolderPart(Destination), false, &copies,
        [&](const TEntry& e, const QString& target) {
            copies.Add(e.Path, target);
            return false;
        });
    // The act always answers false, so EachFileInto's count is dropped and Finish gives the number
    // of copies in place.
    return copies.Finish();
}

bool TqzFilesCopy::StreamCopyFile(const QString& Source, const QString& Destination, TqzEXISTS_MODE ExistMode)
{
    if (!IsRegularFile(Source))
        return false;
    if (ExistMode == OVERWRITE && SameFile(Source, Destination))
        return true; // deleting the target would delete the source
    const bool sameName = SameNameIgnoringCase(Source, Destination);
    // Same means all three hold: the destination exists, the names are equal ignoring case, and
    // the digests are equal.
    const bool same = Exists(Destination) && sameName && SameContent(Source, Destination);
    QString target = Destination;
    switch (ExistMode) {
    case IF_SAME_DO_NOTHING:
        if (same)
            return true;
        break;
    case OVERWRITE:
        // Only an identical file is deleted first; a different one is replaced when TReplacingFile
        // commits below.
        if (same && ::unlink(Encode(Destination).constData()) != 0)
            return false;
        break;
    case UNIQE_FILENAME:
        if (same)
            target = FreeName(Destination);
        break;
    case IF_NOT_SAME_USE_UNIQUE_FILE_NAME:
        // Any destination with the same name, equal or not, goes to a free name; FreeName returns
        // Destination itself when nothing is there.
        if (sameName)
            target = FreeName(Destination);
        break;
    }
    const int in = ::open(Encode(Source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        RaiseStreamError("Cannot open", Source, errno);
    TReplacingFile out(target);
    if (!out.IsOpen()) {
        // errno is saved before close, which can change it.
        const int code = errno;
        ::close(in);
        RaiseStreamError("Cannot create", target, code);
    }
    struct stat st { };
    const bool copied = ::fstat(in, &st) == 0 && CopyData(in, out.Fd(), st.st_size);
    const int code = errno;
    ::close(in);
    if (!copied || !out.Commit())
        RaiseStreamError("Cannot write", target, copied ? errno : code);
    return true;
}

namespace {

QString KeepingPathTarget(const QString& Source, const QString& DestinationStartPath)
{
    // The part of Source from its first "/" on is appended: "/backup/" and "/home/a.txt" give
    // "/backup//home/a.txt". A Source without "/" is appended whole.
    const qsizetype first = Source.indexOf(u'/');
    QString target = DestinationStartPath + Source.mid(first < 0 ? 0 : first);
    QString collapsed = target.left(1);
    // Doubled "/" are collapsed, so the example becomes "/backup/home/a.txt"; a "//" at the very
    // start is kept because collapsed then holds one character.
    for (qsizetype i = 1; i < target.size(); ++i)
        if (!(target[i] == u'/' && collapsed.endsWith(u'/') && collapsed.size() > 1))
            collapsed += target[i];
    return collapsed;
}

} // namespace

bool TqzFilesCopy::StreamCopyFileKeepingPath(const QString& Source, const QString& DestinationStartPath,
    bool ErrorWhenPathToLong, TqzEXISTS_MODE ExistMode)
{
    const QString target = KeepingPathTarget(Source, DestinationStartPath);
    // The limit counts the characters of the whole target path.
    if (target.size() >= 255 && ErrorWhenPathToLong)
        throw Exception(QStringLiteral("destination path to long"));
    // The target's folders are created before the copy, as the copy does not create them.
    TqzFiles::CreatePath(target, true);
    return StreamCopyFile(Source, target, ExistMode);
}

bool TqzFilesCopy::CopyFileKeepingPath32(const QString& Source, const QString& DestinationStartPath,
    bool ErrorWhenPathToLong, TqzEXISTS_MODE ExistMode)
{
    const QString target = KeepingPathTarget(Source, DestinationStartPath);
    if (target.size() >= 255 && ErrorWhenPathToLong)
        throw Exception(QStringLiteral("destination path to long"));
    TqzFiles::CreatePath(target, true);
    return CopyFile32(Source, target, ExistMode);
}

bool TqzFilesCopy::CopyFileWithUniqueFileName(const QString& SourceFilepath, const QString& DestinationPath)
{
    return !ToFreeName(SourceFilepath, DestinationPath, false).isEmpty();
}

int TqzFilesCopy::SyncCopyFile32(const QString& Source, const QString& Destination, bool SubFolders,
    bool OverWrite, bool RaiseExceptions, TStrings* ExclusionPaths)
{
    const TTree tree = WalkOf(Source, SubFolders);
    // An empty Root, which comes from a mask without a folder, is refused here, while the other
    // tree functions fall back to the current folder.
    if (tree.Root.isEmpty() || !IsDirectory(tree.Root)) {
        // Without a source every file of the mirror would look deleted.
        if (RaiseExceptions)
            throw Exception(QStringLiteral("source path ") + tree.Root + QStringLiteral(" not found"));
        return 0;
    }
    QStringList folders = tree.Folders;
    if (ExclusionPaths) {
        // The caller's list is upper-cased in place and stays that way after the call.
        for (int i = 0; i < ExclusionPaths->Count(); ++i)
            ExclusionPaths->Put(i, UpperCaseW(ExclusionPaths->Get(i)));
        // Only a folder whose whole path equals an entry is left out; its sub-folders are separate
        // list items and are still copied unless listed too.
        folders.removeIf([&](const QString& f) { return ExclusionPaths->IndexOf(UpperCaseW(f)) >= 0; });
    }
    const QString mirror = TqzFiles::CheckPathExt(Destination);
    // A failure raises only with RaiseExceptions; otherwise the file is skipped and nothing is
    // reported.
    auto failed = [&](const QString& source, const QString& target) {
        if (RaiseExceptions)
            throw Exception(QStringLiteral("copy file ") + source + QStringLiteral(" to ") + target
                + QStringLiteral(" failed (") + OsErrorMessage(errno) + u')');
    };
    TCopyBatch copies(true, true, failed);
    EachFileInto(tree, folders, mirror, false, &copies, [&](const TEntry& e, const QString& target) {
        TEntry old;
        if (!OverWrite) {
            copies.BeforeReading(target);
            // Without OverWrite, a target file whose write time equals the source's to the
            // millisecond is taken as unchanged and skipped.
            if (FirstMatch(target, old) && !old.IsDir() && SameMilliseconds(old.WriteNs, e.WriteNs))
                return false;
        }
        if (!copies.Add(e.Path, target)) {
            // The copies before this one are in place before it raises.
            const int code = errno;
            if (RaiseExceptions)
                copies.Flush();
            // errno is restored so failed reports the error of the Add, not one left by Flush.
            errno = code;
            failed(e.Path, target);
        }
        return false;
    });
    const int count = copies.Finish();
    // The mirror is walked with the same mask and depth as the source, and this list is then taken
    // backwards so the deepest folders come first.
    const QStringList mirrorFolders = WalkOf(mirror + tree.Mask, SubFolders).Folders;
    for (qsizetype i = mirrorFolders.size() - 1; i >= 0; --i) {
        const QString folder = mirrorFolders[i];
        const QString sourceFolder = tree.Root + folder.mid(mirror.size());
        // Files and links matching the mask that have no entry of the same name in the source
        // folder are unlinked.
        for (const TEntry& e : MatchingEntries(folder + tree.Mask))
            if ((e.IsLink || !e.IsDir()) && !Exists(sourceFolder + e.Name))
                ::unlink(Encode(e.Path).constData());
        // DeletePath without Recursive removes the mirror folder only once it is empty.
        if (!IsDirectory(sourceFolder))
            TqzFiles::DeletePath(folder, false);
    }
    return count;
}

bool TqzFilesCopy::MoveFile32(const QString& Source, const QString& Destination)
{
    return MoveWhole(Source, Destination, false);
}

int TqzFilesCopy::MoveFile32(const QString& Source, const QString& Destination, bool SubFolders,
    bool IgnoreFileAttributes, bool DeleteSourcePaths)
{
    const TTree tree = WalkOf(Source, SubFolders);
    if (!IsDirectory(tree.Root.isEmpty() ? QStringLiteral(".") : tree.Root))
        return 0;
    // A rename takes the mode along; a copy across file systems does too.
    const int count = EachFileInto(tree, tree.Folders, FolderPart(Destination), IgnoreFileAttributes, nullptr,
        [](const TEntry& e, const QString& target) { return MoveWhole(e.Path, target, false); });
    if (DeleteSourcePaths)
        for (qsizetype i = tree.Folders.size() - 1; i >= 0; --i) {
            MakeWritable(tree.Folders[i]);
            ::rmdir(Encode(tree.Folders[i]).constData());
        }
    return count;
}

bool TqzFilesCopy::ForceMoveFile32(const QString& Source, const QString& Destination)
{
    if (SameFile(Source, Destination))
        return true;
    // Write permission is added first; the move then goes to a free name if Destination is taken.
    MakeWritable(Source);
    return !ToFreeName(Source, Destination, true).isEmpty();
}

QString TqzFilesCopy::ForceMoveFile32(
    const QString& Source, const QString& Destination, TqzEXISTS_MODE ExistMode)
{
    TEntry source;
    // A missing source, or a name with wildcards, gives "" without touching anything.
    if (!FirstMatch(Source, source) || HasWildcards(NamePart(Source)))
        return QString();
    // The write time is read before the move so it can be set on the target afterwards.
    const std::int64_t written = source.WriteNs;
    QString target;
    switch (ExistMode) {
    case IF_SAME_DO_NOTHING:
        if (Exists(Destination) && SameContent(Source, Destination))
            return QString();
        target = ToFreeName(Source, Destination, true);
        break;
    case OVERWRITE:
        if (SameFile(Source, Destination))
            return Destination;
        target = MoveWhole(Source, Destination, false) ? Destination : QString();
        break;
    case IF_NOT_SAME_USE_UNIQUE_FILE_NAME:
        if (SameFile(Source, Destination))
            return Destination; // deleting the source would delete the destination
        if (Exists(Destination) && SameContent(Source, Destination)) {
            // With equal content the source is deleted and the existing destination is kept as the
            // result.
            TqzFiles::ForceDeleteFile(Source);
            return Destination;
        }
        target = ToFreeName(Source, Destination, true);
        break;
    case UNIQE_FILENAME:
        target = ToFreeName(Source, Destination, true);
        break;
    }
    // Restores the source's write time on whatever name the file ended up with.
    if (!target.isEmpty())
        SetTimes(target, nullptr, &written);
    return target;
}

bool TqzFilesCopy::MoveFileWithUniqueFileName(const QString& SourceFilepath, const QString& DestinationPath)
{
    return !ToFreeName(SourceFilepath, DestinationPath, true).isEmpty();
}

QString TqzFilesCopy::MoveAndGetFileWithUniqueFileName(
    const QString& SourceFilepath, const QString& DestinationPath)
{
    return ToFreeName(SourceFilepath, DestinationPath, true);
}

int TqzFilesCopy::DeleteFile32(
    const QString& Source, Cardinal AgeInMin, bool Subfolder, bool RetainExecutables)
{
    const TTree tree = WalkOf(Source, Subfolder);
    if (!IsDirectory(tree.Root.isEmpty() ? QStringLiteral(".") : tree.Root))
        return 0;
    static const QStringList executables
        = { QStringLiteral(".dll"), QStringLiteral(".exe"), QStringLiteral(".com"), QStringLiteral(".sys") };
    int count = 0;
    for (const QString& folder : tree.Folders)
        for (const TEntry& e : MatchingEntries(folder + tree.Mask)) {
            if (!IsNormalFile(e, false))
                continue;
            // The difference is in days, and times 1440 gives minutes: with AgeInMin 60, a file
            // written 30 minutes ago gives 30 and is kept. AgeInMin 0 turns the age test off.
            if (AgeInMin != 0 && std::llround((Now() - NsToLocal(e.WriteNs)) * 1440.0) < Int64(AgeInMin))
                continue;
            const QString name = LowerCaseW(e.Name);
            const qsizetype dot = name.lastIndexOf(u'.');
            // Extensions are compared in lower case, so "SETUP.EXE" is kept as well.
            if (RetainExecutables && dot >= 0 && executables.contains(name.mid(dot)))
                continue;
            if (ForceDeleteFile(e.Path))
                ++count;
        }
    return count;
}

bool TqzFilesCopy::ForceDeleteFile(const QString& Filename)
{
    if (Filename.isEmpty())
        return false;
    const QByteArray path = Encode(Filename);
    // Up to ten tries, 100 ms apart, adding write permission before each unlink.
    for (int round = 0; round < 10; ++round) {
        struct stat st { };
        if (::lstat(path.constData(), &st) != 0)
            return errno == ENOENT;
        if (S_ISDIR(st.st_mode))
            return false;
        MakeWritable(Filename);
        if (::unlink(path.constData()) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    struct stat st { };
    // After the last try, only a file that really no longer exists counts as deleted.
    return ::lstat(path.constData(), &st) != 0 && errno == ENOENT;
}

bool TqzFilesCopy::MoveFileToRecycleBin(const QString& SFileName)
{
    if (SFileName.isEmpty() || !Exists(SFileName))
        return false;
    // The file goes to the desktop trash through Qt; a missing file gives False before Qt is
    // asked.
    return QFile::moveToTrash(SFileName);
}
