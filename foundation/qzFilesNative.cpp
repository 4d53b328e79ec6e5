/*
 * Works with files by path on a POSIX system: splits and normalises paths, lists entries matching
 * a wildcard mask, tests and stamps files, converts between nanoseconds since the Unix epoch and
 * local TDateTime, and copies or moves whole files. Every copy is written into a hidden temporary
 * file beside its destination by TReplacingFile and renamed into place only after a sync, so the
 * destination is either the old file or the complete new one. TCopyBatch defers those renames: it
 * keeps one descriptor per file system, syncs each file system once in Flush, and only then
 * renames all pending copies in the order they were added. Callers that list or read a pending
 * destination must first call BeforeListing or BeforeReading, and Finish must run before a batch
 * is destroyed or its pending copies are discarded.
 */
#include "qzFilesNative.h"

#include "foundation/qzStrings.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileAttributes.h"
#include "platform/rtl/Utf.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qzFilesNative {

namespace {

// Day number of the Unix epoch on the TDateTime scale, where one unit is one day.
constexpr double UnixEpochDays = 25569.0;
constexpr double NsPerDay = 86400.0 * 1e9;

// For example {2 s, 500 ns} gives 2000000500.
std::int64_t Ns(const timespec& t)
{
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Division truncates toward zero, so a negative value leaves a negative remainder that is moved
// into range: -1 ns gives tv_sec -1 and tv_nsec 999999999.
timespec ToTimespec(std::int64_t ns)
{
    timespec t {};
    t.tv_sec = time_t(ns / 1000000000);
    t.tv_nsec = long(ns % 1000000000);
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1000000000;
        --t.tv_sec;
    }
    return t;
}

// Resolves a chain of symbolic links so that a replaced file stays behind its link.
QByteArray ResolveLinks(QByteArray path)
{
    // At most 40 hops, so a cycle of links ends instead of looping. A name that is not a link, or
    // is missing, makes readlink fail and is returned as the final name.
    for (int hops = 0; hops < 40; ++hops) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer - 1);
        if (n < 0)
            return path;
        QByteArray target(buffer, n);
        // A relative target is taken from the link's own folder: "dir/link" pointing at "x"
        // becomes "dir/x".
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            target.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = target;
    }
    return path;
}

// Eight characters from 36 letters and digits, drawn from a generator seeded once per thread, so
// threads never share its state.
QByteArray RandomSuffix()
{
    static thread_local std::mt19937_64 random { std::random_device {}() };
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(8, 'x');
    for (char& c : s)
        c = letters[random() % (sizeof letters - 1)];
    return s;
}

// Returns 0 or -1 with errno set, like rename, but never replaces an existing destination.
int RenameNoReplace(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the file system or kernel lacks RENAME_NOREPLACE; any other error,
    // such as EEXIST, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the flag: a hard link never replaces, then the old name goes.
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}

} // namespace

QByteArray Encode(const QString& Path)
{
    return QFile::encodeName(Path);
}

QString Decode(const char* Name)
{
    return Utf8ToUnicode(Name);
}

// Keeps the trailing slash so that folder and name can be joined by plain concatenation: "a/b/c"
// gives "a/b/", a name without a slash gives an empty string.
QString FolderPart(const QString& Path)
{
    const qsizetype p = Path.lastIndexOf(u'/');
    return p < 0 ? QString() : Path.left(p + 1);
}

// lastIndexOf returns -1 without a slash, so the whole path is returned.
QString NamePart(const QString& Path)
{
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

// Drops empty and "." parts but keeps ".." untouched: "/a/./b//c/" becomes "/a/b/c", and "./x"
// becomes "x".
QString WithoutDotParts(const QString& Path)
{
    QString result;
    result.reserve(Path.size());
    if (Path.startsWith(u'/'))
        result += u'/';
    // Running up to Path.size() inclusive handles the part after the last slash, including an
    // empty one.
    for (qsizetype from = 0; from <= Path.size();) {
        qsizetype to = Path.indexOf(u'/', from);
        if (to < 0)
            to = Path.size();
        const QStringView part = QStringView(Path).mid(from, to - from);
        from = to + 1;
        if (part.isEmpty() || part == u".")
            continue;
        if (!result.isEmpty() && !result.endsWith(u'/'))
            result += u'/';
        result += part;
    }
    return result;
}

bool HasWildcards(const QString& Mask)
{
    return Mask.contains(u'*') || Mask.contains(u'?');
}

// "*" and "*.*" match every name, even one without a dot; other masks go to EqualsExW with "*" and
// "?" as its wildcards.
bool MatchMask(const QString& Name, const QString& Mask)
{
    if (Mask == QLatin1String("*") || Mask == QLatin1String("*.*"))
        return true;
    return TqzStrings::EqualsExW(Name, Mask, false, true, QStringLiteral("*"), QStringLiteral("?"));
}

// Mode comes from the link's target when it resolves, so a link to a folder counts as a folder.
bool TEntry::IsDir() const
{
    return S_ISDIR(Mode);
}

namespace {

// e.Name must be set before the call, since the attributes are derived from it. A link is first
// recorded as a link, then described by its target; a dangling link keeps its own stat. Folders
// report size 0.
bool FillEntry(int dirFd, const char* name, TEntry& e)
{
    struct stat st { };
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    e.IsLink = S_ISLNK(st.st_mode);
    if (e.IsLink) {
        struct stat target { };
        if (::fstatat(dirFd, name, &target, 0) == 0)
            st = target;
    }
    e.Mode = st.st_mode;
    e.Size = S_ISDIR(st.st_mode) ? 0 : Int64(st.st_size);
    e.WriteNs = Ns(st.st_mtim);
    e.Attributes = FileAttributesOf(st.st_mode, e.Name);
    return true;
}

} // namespace

// Only the last part of the mask may hold wildcards; the folder part is used literally. A mask
// ending in "/" has an empty name part and yields nothing.
QList<TEntry> MatchingEntries(const QString& Mask)
{
    QList<TEntry> result;
    const QString folder = FolderPart(Mask);
    const QString mask = NamePart(Mask);
    if (mask.isEmpty())
        return result;
    // Without wildcards the mask names one entry and is checked with a single stat, without
    // listing its folder.
    if (!HasWildcards(mask)) {
        TEntry e;
        e.Name = mask;
        e.Path = Mask;
        if (mask != QLatin1String(".") && mask != QLatin1String("..")
            && FillEntry(AT_FDCWD, Encode(Mask).constData(), e))
            result.append(e);
        return result;
    }
    // An empty folder part lists the current working folder.
    DIR* dir = ::opendir(folder.isEmpty() ? "." : Encode(folder).constData());
    if (!dir)
        return result;
    // Entries come in readdir order, which is not sorted; "." and ".." never match.
    while (const dirent* d = ::readdir(dir)) {
        if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, ".."))
            continue;
        TEntry e;
        e.Name = Decode(d->d_name);
        if (!MatchMask(e.Name, mask))
            continue;
        e.Path = folder + e.Name;
        // An entry that vanishes between readdir and stat is left out.
        if (FillEntry(::dirfd(dir), d->d_name, e))
            result.append(e);
    }
    ::closedir(dir);
    return result;
}

// Lists every match and keeps only the first, so it costs a full folder scan and depends on
// readdir order.
bool FirstMatch(const QString& Mask, TEntry& Entry)
{
    const QList<TEntry> all = MatchingEntries(Mask);
    if (all.isEmpty())
        return false;
    Entry = all.first();
    return true;
}

// lstat is used, so a dangling link still exists.
bool Exists(const QString& Path)
{
    struct stat st { };
    return !Path.isEmpty() && ::lstat(Encode(Path).constData(), &st) == 0;
}

// stat follows links, so a link to a folder is a folder here and in IsRegularFile.
bool IsDirectory(const QString& Path)
{
    struct stat st { };
    return !Path.isEmpty() && ::stat(Encode(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QString& Path)
{
    struct stat st { };
    return !Path.isEmpty() && ::stat(Encode(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compares device and inode after following links, so two hard links to one file are the same
// file.
bool SameFile(const QString& A, const QString& B)
{
    struct stat a { };
    struct stat b { };
    return !A.isEmpty() && !B.isEmpty() && ::stat(Encode(A).constData(), &a) == 0
        && ::stat(Encode(B).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// local = utc - bias/1440: with a bias of -60 minutes the local time is one hour ahead. The bias
// in effect now is applied whatever date Ns lies on.
TDateTime NsToLocal(std::int64_t Ns)
{
    return UnixEpochDays + double(Ns) / NsPerDay - CurrentUtcBiasMinutes() / 1440.0;
}

std::int64_t LocalToNs(TDateTime Local)
{
    // Rounds to whole milliseconds before scaling to nanoseconds, so any finer part is lost in the
    // round trip.
    const double utcDays = Local + CurrentUtcBiasMinutes() / 1440.0 - UnixEpochDays;
    return std::int64_t(std::llround(utcDays * 86400000.0)) * 1000000;
}

// Goes through the local clock, so the result has millisecond resolution.
std::int64_t NowNs()
{
    return LocalToNs(Now());
}

bool CreationNs(const QString& Path, std::int64_t& Result)
{
    struct statx stx { };
    if (Path.isEmpty()
        || ::statx(AT_FDCWD, Encode(Path).constData(), 0, STATX_BTIME | STATX_CTIME, &stx) != 0)
        return false;
    // Birth time when the file system reports it, else the status-change time.
    const statx_timestamp& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
    Result = std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    return true;
}

// A null pointer leaves that time unchanged through UTIME_OMIT. Links are followed, so the target
// is stamped.
bool SetTimes(const QString& Path, const std::int64_t* AccessNs, const std::int64_t* WriteNs)
{
    timespec times[2];
    times[0] = AccessNs ? ToTimespec(*AccessNs) : timespec { 0, UTIME_OMIT };
    times[1] = WriteNs ? ToTimespec(*WriteNs) : timespec { 0, UTIME_OMIT };
    return !Path.isEmpty() && ::utimensat(AT_FDCWD, Encode(Path).constData(), times, 0) == 0;
}

// Writes in chunks of at most 16 MiB, resuming after partial writes and EINTR. A write of zero
// bytes sets EIO so the caller still sees an errno.
bool WriteAll(int Fd, const char* Data, qint64 Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(std::min<qint64>(Size, 1 << 24)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        Data += n;
        Size -= n;
    }
    return true;
}

// Size is the length expected from fstat; a source that grows while copying is cut at that length.
// Null offsets use and advance both file positions, so when the in-kernel copy gives up part way,
// the plain read/write loop resumes where it stopped.
bool CopyData(int From, int To, Int64 Size)
{
    bool plain = false;
    while (Size > 0 && !plain) {
        const ssize_t n
            = ::copy_file_range(From, nullptr, To, nullptr, size_t(std::min<Int64>(Size, 1 << 30)), 0);
        if (n > 0) {
            Size -= n;
            continue;
        }
        if (n == 0)
            return true; // the source got shorter while copying
        if (errno == EINTR)
            continue;
        // These errors mean this pair of files cannot use copy_file_range, for example across file
        // systems; they switch to plain copying instead of failing.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF)
            return false;
        plain = true;
    }
    if (!plain)
        return true;
    std::vector<char> buffer(1 << 20);
    while (Size > 0) {
        const ssize_t n = ::read(From, buffer.data(), size_t(std::min<Int64>(Size, Int64(buffer.size()))));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(To, buffer.data(), n))
            return false;
        Size -= n;
    }
    return true;
}

// Without an explicit Final, links in Target are resolved, so the link stays and its target is
// replaced. The temporary file lives in the destination's folder because rename cannot cross file
// systems.
TReplacingFile::TReplacingFile(const QString& Target, const QByteArray& Final)
{
    if (Target.isEmpty()) {
        errno = ENOENT;
        return;
    }
    FFinal = Final.isEmpty() ? ResolveLinks(Encode(Target)) : Final;
    const qsizetype slash = FFinal.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : FFinal.left(slash + 1);
    const QByteArray name = FFinal.mid(slash + 1);
    // O_EXCL refuses an existing name; up to 100 random names are tried on EEXIST, and any other
    // error stops at once. On failure FFd stays negative and errno is the open's.
    for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
        FTemp = folder + '.' + name + ".~" + RandomSuffix();
        // 0666 lets the umask decide the mode of a new file, as for any other new file.
        FFd = ::open(FTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd < 0 && errno != EEXIST)
            break;
    }
    if (FFd < 0) {
        FTemp.clear();
        return;
    }
    struct stat old { };
    // An existing regular destination passes its mode and, where allowed, its owner and group on
    // to the replacement.
    if (::stat(FFinal.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(FFd, old.st_mode & 07777);
        if (::fchown(FFd, old.st_uid, old.st_gid) != 0) {
            // Only the owner or root may give a file away; the file then belongs to the writer.
        }
    }
}

// A temporary file never renamed is removed, so dropping an object before Commit leaves the
// destination as it was.
TReplacingFile::~TReplacingFile()
{
    if (FFd >= 0)
        ::close(FFd);
    if (!FTemp.isEmpty())
        ::unlink(FTemp.constData());
}

// fsync before rename, so the new name never points at data not yet on disk.
bool TReplacingFile::Commit(bool NoReplace)
{
    if (FFd < 0) {
        errno = EBADF;
        return false;
    }
    const bool flushed = ::fsync(FFd) == 0;
    const int saved = errno;
    const bool closed = Close();
    if (!flushed || !closed) {
        // An fsync error wins over a later close error, since Close may overwrite errno.
        errno = flushed ? errno : saved;
        return false;
    }
    return Rename(NoReplace);
}

bool TReplacingFile::Close()
{
    if (FFd < 0) {
        errno = EBADF;
        return false;
    }
    const bool closed = ::close(FFd) == 0;
    // Cleared even when close fails, so the descriptor is never closed twice and Rename sees the
    // file as closed.
    FFd = -1;
    return closed;
}

bool TReplacingFile::Rename(bool NoReplace)
{
    // The file must be closed and its temporary name still present; a second Rename after success
    // fails with EBADF.
    if (FFd >= 0 || FTemp.isEmpty()) {
        errno = EBADF;
        return false;
    }
    const int rc = NoReplace ? RenameNoReplace(FTemp.constData(), FFinal.constData())
                             : ::rename(FTemp.constData(), FFinal.constData());
    if (rc != 0)
        return false;
    // After the rename the temporary name is the destination, so it must not be unlinked by the
    // destructor.
    FTemp.clear();
    return true;
}

namespace {

// Failed sets errno; Nothing means no copy is needed; Written leaves Out holding the open, written
// temporary file; Waits means a pending batch must be flushed first.
enum class TWritten { Failed, Nothing, Written, Waits };

// The first half of a whole-file copy: Out receives the bytes, mode and (with KeepTimes) times of
// Source. Nothing is needed when Overwrite copies a file onto itself. Final is Destination with its
// links resolved. With Replaced (the files that copies still waiting replace), a Source that is one
// of them, or that is missing and may be made by one, writes nothing and Waits. Old receives the file
// Destination is now, when there is one.
TWritten WriteCopy(const QString& Source, const QString& Destination, const QByteArray& Final, bool Overwrite,
    bool KeepTimes, std::unique_ptr<TReplacingFile>& Out, const TFileIds* Replaced = nullptr,
    TFileId* Old = nullptr)
{
    if (Source.isEmpty() || Destination.isEmpty()) {
        errno = ENOENT;
        return TWritten::Failed;
    }
    // A missing source waits only when a batch is checking, as a pending copy may create it.
    const int in = ::open(Encode(Source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Replaced && errno == ENOENT ? TWritten::Waits : TWritten::Failed;
    struct stat st { };
    // If fstat fails, st stays zeroed, so only a real folder sets EISDIR.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            errno = EISDIR;
        ::close(in);
        return TWritten::Failed;
    }
    // The source will be replaced by a pending copy; waiting makes this copy read the new content.
    if (Replaced && Replaced->count({ st.st_dev, st.st_ino }) != 0) {
        ::close(in);
        return TWritten::Waits;
    }
    struct stat target { };
    const bool exists = ::stat(Final.constData(), &target) == 0;
    if (Overwrite && exists && target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
        ::close(in);
        return TWritten::Nothing;
    }
    // Checks Destination with lstat, so even a dangling link there counts as existing.
    if (!Overwrite && Exists(Destination)) {
        ::close(in);
        errno = EEXIST;
        return TWritten::Failed;
    }
    // The rename would fail on a folder; failing before the write tells it at once.
    if (exists && S_ISDIR(target.st_mode)) {
        ::close(in);
        errno = EISDIR;
        return TWritten::Failed;
    }
    if (exists && Old)
        *Old = { target.st_dev, target.st_ino };
    Out = std::make_unique<TReplacingFile>(Destination, Final);
    bool ok = Out->IsOpen() && CopyData(in, Out->Fd(), Int64(st.st_size))
        && ::fchmod(Out->Fd(), st.st_mode & 07777) == 0;
    if (ok && KeepTimes) {
        // Source access and write times go to the temporary file before it is renamed.
        const timespec times[2] = { st.st_atim, st.st_mtim };
        ok = ::futimens(Out->Fd(), times) == 0;
    }
    // close may change errno, so the error of the copy is kept around it.
    const int saved = errno;
    ::close(in);
    errno = saved;
    if (!ok) {
        // Destroying Out removes the partly written temporary file.
        Out.reset();
        errno = saved;
        return TWritten::Failed;
    }
    return TWritten::Written;
}

// Copies a batch gathers before it flushes them.
constexpr std::size_t CopyBatchSize = 4096;

} // namespace

// With Overwrite false the rename also refuses to replace, so a file that appears after the
// existence check is kept.
bool CopyWhole(const QString& Source, const QString& Destination, bool Overwrite, bool KeepTimes)
{
    std::unique_ptr<TReplacingFile> out;
    switch (WriteCopy(Source, Destination, ResolveLinks(Encode(Destination)), Overwrite, KeepTimes, out)) {
    case TWritten::Failed:
    case TWritten::Waits:
        return false;
    case TWritten::Nothing:
        return true;
    case TWritten::Written:
        break;
    }
    return out->Commit(!Overwrite);
}

// One copy written and closed but not yet renamed, with the names FOnFailure reports.
struct TCopyBatch::TPending {
    QString Source;
    QString Destination;
    std::unique_ptr<TReplacingFile> Out;
};

TCopyBatch::TCopyBatch(bool Overwrite, bool KeepTimes, TFailure OnFailure)
    : FOverwrite(Overwrite)
    , FKeepTimes(KeepTimes)
    , FOnFailure(std::move(OnFailure))
{
}

// Only the sync descriptors are closed; copies still pending are destroyed with FPending and their
// temporary files removed, so Finish must run first.
TCopyBatch::~TCopyBatch()
{
    for (const auto& [device, fd] : FSyncFds)
        ::close(fd);
}

// Device and inode together identify a file; the inode is weighted by 31.
std::size_t TFileIdHash::operator()(const TFileId& Id) const
{
    return std::size_t(Id.Inode) * 31 + std::size_t(Id.Device);
}

std::size_t TCopyBatch::TEntryKeyHash::operator()(const TEntryKey& Key) const
{
    // The name's hash is seeded with the folder's hash.
    return qHash(Key.Name, TFileIdHash()(Key.Folder));
}

// A target is keyed by its folder's device and inode plus its name, so two spellings of one folder
// give one key. Folder ids are cached per folder string until Flush clears them.
bool TCopyBatch::KeyOf(const QByteArray& Final, TEntryKey& Key)
{
    const qsizetype slash = Final.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : Final.left(slash + 1);
    const auto known = FFolderIds.constFind(folder);
    if (known != FFolderIds.cend()) {
        Key.Folder = *known;
    } else {
        struct stat st { };
        // A missing folder, or one that is not a folder, leaves the target unknown.
        if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        Key.Folder = { st.st_dev, st.st_ino };
        FFolderIds.insert(folder, Key.Folder);
    }
    Key.Name = Final.mid(slash + 1);
    return true;
}

// Returns true when pending copies target this folder and were flushed so that a listing sees
// them.
bool TCopyBatch::BeforeListing(const QString& Folder)
{
    if (FPending.empty())
        return false;
    struct stat st { };
    const QByteArray folder = Encode(Folder);
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) != 0
        || FTargetFolders.count({ st.st_dev, st.st_ino }) == 0)
        return false;
    Flush();
    return true;
}

bool TCopyBatch::BeforeReading(const QString& Path)
{
    if (FPending.empty())
        return false;
    QByteArray path = Encode(Path);
    // Trailing slashes are dropped but a lone "/" is kept.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    TEntryKey key;
    // Links are resolved as in Add, so reading through a link to a pending target also flushes.
    if (!KeyOf(ResolveLinks(path), key) || FTargets.count(key) == 0)
        return false;
    Flush();
    return true;
}

// Returns false on failure without calling FOnFailure; FOnFailure reports only copies that fail in
// Flush.
bool TCopyBatch::Add(const QString& Source, const QString& Destination)
{
    const QByteArray final = ResolveLinks(Encode(Destination));
    TEntryKey target;
    bool known = KeyOf(final, target);
    // A copy onto or from a file that a waiting copy replaces comes after it.
    if (known && FTargets.count(target) != 0)
        Flush();
    auto pending = std::make_unique<TPending>();
    TFileId old;
    TWritten written = WriteCopy(Source, Destination, final, FOverwrite, FKeepTimes, pending->Out,
        FPending.empty() ? nullptr : &FReplaced, &old);
    // After the flush the sources are final, so the copy is retried without the wait check.
    if (written == TWritten::Waits) {
        Flush();
        written = WriteCopy(Source, Destination, final, FOverwrite, FKeepTimes, pending->Out, nullptr, &old);
    }
    switch (written) {
    case TWritten::Failed:
    case TWritten::Waits:
        return false;
    case TWritten::Nothing:
        // A copy onto itself counts as done at once.
        ++FDone;
        return true;
    case TWritten::Written:
        break;
    }
    // The first file written on a file system stays open: its sync reports the errors of every
    // write there since it was opened.
    struct stat st { };
    if (::fstat(pending->Out->Fd(), &st) != 0) {
        pending->Out.reset();
        return false;
    }
    const bool synced = std::any_of(
        FSyncFds.begin(), FSyncFds.end(), [&](const auto& device) { return device.first == st.st_dev; });
    if (!synced) {
        // A duplicate keeps the file system open for syncfs after the temporary file itself is
        // closed.
        const int fd = ::fcntl(pending->Out->Fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            pending->Out.reset();
            return false;
        }
        FSyncFds.emplace_back(st.st_dev, fd);
    }
    // Pending copies are kept closed, so a large batch does not hold one descriptor per file.
    if (!pending->Out->Close()) {
        pending->Out.reset();
        return false;
    }
    // Retried after the write for a target whose key could not be found before it.
    if (!known)
        known = KeyOf(final, target);
    if (known) {
        FTargetFolders.insert(target.Folder);
        FTargets.insert(std::move(target));
    }
    if (old.Inode != 0)
        FReplaced.insert(old);
    pending->Source = Source;
    pending->Destination = Destination;
    FPending.push_back(std::move(pending));
    // A copy whose target cannot be told from others is put in place at once.
    if (!known || FPending.size() >= CopyBatchSize)
        Flush();
    return true;
}

// The count includes copies onto themselves that needed no write.
int TCopyBatch::Finish()
{
    Flush();
    return FDone;
}

void TCopyBatch::Flush()
{
    bool synced = true;
    int error = 0;
    for (const auto& [device, fd] : FSyncFds) {
        // The first syncfs error is kept; every descriptor is still closed.
        if (::syncfs(fd) != 0 && synced) {
            synced = false;
            error = errno;
        }
        ::close(fd);
    }
    FSyncFds.clear();
    // All lookup state is cleared before renaming, so callbacks that add new copies start an empty
    // batch.
    FTargets.clear();
    FTargetFolders.clear();
    FReplaced.clear();
    FFolderIds.clear();
    std::vector<std::unique_ptr<TPending>> pending;
    pending.swap(FPending);
    for (auto& p : pending) {
        // If any file system failed to sync, no copy is renamed and each one is reported with that
        // error.
        if (synced && p->Out->Rename(!FOverwrite)) {
            ++FDone;
            continue;
        }
        const int saved = synced ? errno : error;
        // Destroying Out removes the temporary file, leaving the destination as it was.
        p->Out.reset();
        errno = saved;
        if (FOnFailure)
            FOnFailure(p->Source, p->Destination);
    }
}

bool MoveWhole(const QString& Source, const QString& Destination, bool Replace)
{
    if (Source.isEmpty() || Destination.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // Two names of one file: the move is done without touching either, so both names remain.
    if (Replace && SameFile(Source, Destination))
        return true;
    const QByteArray from = Encode(Source);
    const QByteArray to = Encode(Destination);
    const int rc = Replace ? ::rename(from.constData(), to.constData())
                           : RenameNoReplace(from.constData(), to.constData());
    if (rc == 0)
        return true;
    // Only a move across file systems is retried by copying.
    if (errno != EXDEV)
        return false;
    // Another file system: copy with mode and times, then remove the source; a source that cannot be
    // removed takes its copy back so that the file exists once.
    struct stat st { };
    // lstat refuses links and special files, which cannot be moved across file systems this way.
    if (::lstat(from.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EXDEV;
        return false;
    }
    if (!CopyWhole(Source, Destination, Replace, true))
        return false;
    // If the source cannot be removed, the copy is removed and the unlink's errno is returned.
    if (::unlink(from.constData()) != 0) {
        const int saved = errno;
        ::unlink(to.constData());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace qzFilesNative
