#include "platform/zip/AbZipSource.h"
#include "platform/rtl/FileState.h"

#include <QByteArrayList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

void Put(QByteArray& Out, quint64 Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i, Value >>= 8)
        Out += char(Value & 0xFF);
}

// An end record naming the directory, its values where they fit and the mark of a zip64 record's
// where they do not.
QByteArray EndRecord(const TAbZipDirectory& D)
{
    QByteArray out;
    Put(out, AbZipEndSignature, 4);
    Put(out, 0, 4);
    Put(out, std::min<quint64>(D.Entries, 0xFFFF), 2);
    Put(out, std::min<quint64>(D.Entries, 0xFFFF), 2);
    Put(out, std::min<quint64>(quint64(D.Size), 0xFFFFFFFF), 4);
    Put(out, std::min<quint64>(quint64(D.Offset), 0xFFFFFFFF), 4);
    Put(out, 0, 2);
    return out;
}

QByteArray Zip64Record(const TAbZipDirectory& D)
{
    QByteArray out;
    Put(out, 0x06064b50, 4);
    Put(out, 44, 8);
    Put(out, 45, 2);
    Put(out, 45, 2);
    Put(out, 0, 8);
    Put(out, D.Entries, 8);
    Put(out, D.Entries, 8);
    Put(out, quint64(D.Size), 8);
    Put(out, quint64(D.Offset), 8);
    return out;
}

QByteArray Locator(Int64 At)
{
    QByteArray out;
    Put(out, 0x07064b50, 4);
    Put(out, 0, 4);
    Put(out, quint64(At), 8);
    Put(out, 1, 4);
    return out;
}

// Where End holds the end signature with a record's length after it other than at its last record;
// -1 where nowhere.
qsizetype OtherSignature(const QByteArray& End)
{
    for (qsizetype p = 0; p + AbZipEndSize < End.size(); ++p) {
        if (AbZipLe(End.constData() + p, 4) == AbZipEndSignature)
            return p;
    }
    return -1;
}

// Where the N bytes from At of the file are all zeros; holes are passed without being read.
bool ZerosIn(int Fd, Int64 At, Int64 End)
{
    char buffer[64 * 1024];
    while (At < End) {
        const off_t data = ::lseek(Fd, off_t(At), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            return true;
        if (data > At)
            At = std::min<Int64>(data, End);
        const Int64 n = std::min<Int64>(End - At, sizeof buffer);
        if (n <= 0)
            return true;
        if (!AbZipReadAt(Fd, buffer, n, At))
            return false;
        if (std::any_of(buffer, buffer + n, [](char C) { return C != 0; }))
            return false;
        At += n;
    }
    return true;
}

// As many links as the system follows in one path.
constexpr int MostLinks = 40;

// Splits Path into its folder and its last name ("." where it ends in "/").
void Split(const QByteArray& Path, QByteArray& Folder, QByteArray& Name)
{
    const qsizetype slash = Path.lastIndexOf('/');
    Folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : Path.left(slash);
    Name = Path.mid(slash + 1);
    if (Name.isEmpty())
        Name = ".";
}

// Follows the link Name in Folder as the system does where it protects links (ReadFollowedLink); its
// target, or false with errno. Links counts the links followed in the whole path.
bool FollowLink(int Folder, const char* Name, const struct stat& Link, int& Links, QByteArray& Target)
{
    if (++Links > MostLinks) {
        errno = ELOOP;
        return false;
    }
    return ReadFollowedLink(Folder, Name, Link, Target);
}

// Opens the folder Path names from the folder Base, name by name, each from the descriptor of the one
// before, following links as FollowLink does; -1 with errno.
int OpenFolder(int Base, const QByteArray& Path, int& Links)
{
    TFileDescriptor folder(::openat(Path.startsWith('/') ? AT_FDCWD : Base, Path.startsWith('/') ? "/" : ".",
        O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return -1;
    // The names still to pass, the next last.
    QByteArrayList names = Path.split('/');
    std::reverse(names.begin(), names.end());
    while (!names.isEmpty()) {
        const QByteArray name = names.takeLast();
        if (name.isEmpty() || name == ".")
            continue;
        struct stat st { };
        if (name != ".." && ::fstatat(folder.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return -1;
        if (name != ".." && S_ISLNK(st.st_mode)) {
            QByteArray target;
            if (!FollowLink(folder.Get(), name.constData(), st, Links, target))
                return -1;
            if (target.startsWith('/'))
                folder.Reset(::openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (folder.Get() < 0)
                return -1;
            QByteArrayList more = target.split('/');
            std::reverse(more.begin(), more.end());
            names += more;
            continue;
        }
        // A name that became a link since it was looked at is no folder here.
        const int next
            = ::openat(folder.Get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return -1;
        folder.Reset(next);
    }
    return folder.Release();
}

// Opens the folder holding the file Path names, following the links its names are as OpenFolder
// does: that folder, and the name in it of what is no link; -1 with errno where it fails, and
// LastLinks the links followed at the last name.
int OpenFolderOf(const QByteArray& Path, QByteArray& Name, int& LastLinks)
{
    int links = 0;
    LastLinks = 0;
    QByteArray folderName;
    Split(Path, folderName, Name);
    TFileDescriptor folder(OpenFolder(AT_FDCWD, folderName, links));
    for (;;) {
        if (folder.Get() < 0)
            return -1;
        struct stat st { };
        if (::fstatat(folder.Get(), Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return folder.Release();
        ++LastLinks;
        QByteArray target;
        if (!FollowLink(folder.Get(), Name.constData(), st, links, target))
            return -1;
        Split(target, folderName, Name);
        folder.Reset(OpenFolder(folder.Get(), folderName, links));
    }
}

} // namespace

bool TAbZipTemporary::Create(int Folder, mode_t Mode)
{
    Remove();
    static thread_local std::mt19937 random { std::random_device {}() };
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = ".zi";
        for (int i = 0; i < 12; ++i)
            name += letters[random() % (sizeof letters - 1)];
        const int fd
            = ::openat(Folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, Mode);
        if (fd >= 0) {
            FFolder = Folder;
            FName = name;
            FFd = fd;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool TAbZipTemporary::Close()
{
    if (FFd < 0 || ::close(std::exchange(FFd, -1)) == 0)
        return true;
    const int error = errno;
    Remove();
    errno = error;
    return false;
}

bool TAbZipTemporary::PutInPlace(int Folder, const char* Name, bool Replace)
{
    bool put = Close();
    if (put && Replace) {
        put = ::renameat(FFolder, FName.constData(), Folder, Name) == 0;
    } else if (put) {
        put = ::renameat2(FFolder, FName.constData(), Folder, Name, RENAME_NOREPLACE) == 0;
        // A file system that cannot rename so links the file, which fails as well where the name is
        // taken.
        if (!put && errno == EINVAL) {
            put = ::linkat(FFolder, FName.constData(), Folder, Name, 0) == 0;
            if (put)
                ::unlinkat(FFolder, FName.constData(), 0);
        }
    }
    if (put) {
        FName.clear();
        return true;
    }
    const int error = errno;
    Remove();
    errno = error;
    return false;
}

void TAbZipTemporary::Remove()
{
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));
    if (!FName.isEmpty())
        ::unlinkat(FFolder, FName.constData(), 0);
    FName.clear();
}

TAbZipSource::TAbZipSource()
{
    zip_error_init(&FError);
}

TAbZipSource::~TAbZipSource()
{
    FOut.Remove();
    if (FFd >= 0)
        ::close(FFd);
    if (FFolder >= 0)
        ::close(FFolder);
    zip_error_fini(&FError);
}

QString TAbZipSource::Open(const QByteArray& Path, bool Create, Int64 Slack)
{
    FWritable = Create;
    FSlack = Slack;
    // The archive is opened in the folder held, where a new one is written and renamed; through a link,
    // in the folder of the file it names.
    int links = 0;
    FFolder = OpenFolderOf(Path, FName, links);
    if (FFolder < 0)
        return AbZipErrorText(errno == ENOENT ? ZIP_ER_NOENT : links > 0 ? ZIP_ER_READ : ZIP_ER_OPEN, errno);
    // It is read through a descriptor of the kit's own, which opens without waiting, since a FIFO in
    // the archive's place would wait for a writer.
    const int fd = ::openat(FFolder, FName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    const int openError = errno;
    struct stat st { };
    const bool stated = fd >= 0 && ::fstat(fd, &st) == 0;
    const int statError = errno;
    if (stated && S_ISREG(st.st_mode)) {
        FFd = fd;
        FFileSize = Int64(st.st_size);
        FOwner = st.st_uid;
        FGroup = st.st_gid;
        FMode = st.st_mode;
        FModified = st.st_mtim.tv_sec;
        // An empty file holds no end record: it is no archive, and is not taken for a new one.
        const TAbZipEnd end = AbZipEndOf(fd, FFileSize, FSlack);
        if (!end.Refusal.isEmpty())
            return end.Refusal;
        FDirectory = *end.Directory;
        FRecordAt = end.RecordAt;
        FComment = end.Comment;
        FFollowed = end.Followed;
        FShownEntries = FDirectory.Entries;
        // libzip makes room for every entry a zip64 record counts before it reads one, as many as 46
        // bytes of the directory hold: where the directory lies over a hole, it is walked, and shown a
        // count that ends where the entries do, so that it meets the same fault there.
        if (FDirectory.Zip64
            && ::lseek(FFd, off_t(FDirectory.Offset), SEEK_HOLE) < FDirectory.Offset + FDirectory.Size) {
            // A walk that stops early reads little more than it walked.
            TAbZipWindowReader reader(FFd, FFileSize, 512);
            const TAbZipWalk walk = AbZipWalk(
                reader, FDirectory.Offset, FDirectory.Size, [](TAbZipHeader&, Int64) { return false; });
            if (walk.NoEntry)
                FShownEntries = std::min(FShownEntries, walk.Entries + 1);
        }
        MakeEnd();
        return QString();
    }
    if (Create && fd < 0 && openError == ENOENT)
        return QString();
    // The faults libzip tells of a name, from what the descriptor showed.
    if (fd >= 0) {
        ::close(fd);
        return AbZipErrorText(stated ? ZIP_ER_OPNOTSUPP : ZIP_ER_READ, statError);
    }
    if (openError == ENOENT)
        return AbZipErrorText(ZIP_ER_NOENT);
    struct stat named { };
    if (::fstatat(FFolder, FName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return AbZipErrorText(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_READ, errno);
    return AbZipErrorText(S_ISREG(named.st_mode) ? ZIP_ER_OPEN : ZIP_ER_OPNOTSUPP, openError);
}

zip_source_t* TAbZipSource::Create(zip_error_t* Error)
{
    return zip_source_function_create(Callback, this, Error);
}

void TAbZipSource::MakeEnd()
{
    TAbZipDirectory shown = FDirectory;
    shown.Entries = FShownEntries;
    FPad = 0;
    FRecord.clear();
    FEnd = EndRecord(shown);
    if (!shown.Zip64)
        return;
    // The zip64 record lies before the zeros, out of the bytes libzip searches for the end record. Where
    // the locator's offset of it would read as another end record, the record moves so that the byte
    // that begins it changes.
    FRecord = Zip64Record(shown);
    for (;;) {
        const QByteArray end = Locator(FFileSize + FPad) + EndRecord(shown);
        const qsizetype other = OtherSignature(end);
        if (other < 8 || other >= 16 || FPad > (std::numeric_limits<Int64>::max() >> 2) - FFileSize) {
            FEnd = end;
            return;
        }
        FPad += Int64(1) << (8 * (other - 8));
    }
}

Int64 TAbZipSource::ShownSize() const
{
    return FFd < 0 ? 0 : FFileSize + FPad + FRecord.size() + AbZipTailSize + FEnd.size();
}

zip_int64_t TAbZipSource::Callback(void* State, void* Data, zip_uint64_t Length, zip_source_cmd_t Command)
{
    return static_cast<TAbZipSource*>(State)->Run(Data, Length, Command);
}

zip_int64_t TAbZipSource::Fail(int Code, int System)
{
    zip_error_set(&FError, Code, System);
    return -1;
}

zip_int64_t TAbZipSource::Fail(const QString& Message)
{
    FMessage = Message;
    return Fail(ZIP_ER_INTERNAL);
}

zip_int64_t TAbZipSource::Run(void* Data, zip_uint64_t Length, zip_source_cmd_t Command)
{
    switch (Command) {
    case ZIP_SOURCE_OPEN:
        FPosition = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return Read(static_cast<char*>(Data), Length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(
            zip_uint64_t(FPosition), zip_uint64_t(ShownSize()), Data, Length, &FError);
        if (at < 0)
            return -1;
        FPosition = at;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return FPosition;
    case ZIP_SOURCE_STAT: {
        // libzip takes a missing archive for a new one.
        if (FFd < 0)
            return Fail(ZIP_ER_READ, ENOENT);
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, Data, Length, &FError);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = zip_uint64_t(ShownSize());
        st->mtime = FModified;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&FError, Data, Length);
    case ZIP_SOURCE_SUPPORTS:
        return FWritable ? ZIP_SOURCE_SUPPORTS_WRITABLE : ZIP_SOURCE_SUPPORTS_SEEKABLE;
    case ZIP_SOURCE_BEGIN_WRITE:
        return BeginWrite();
    case ZIP_SOURCE_WRITE:
        return Write(static_cast<const char*>(Data), Length);
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t at = zip_source_seek_compute_offset(
            zip_uint64_t(FOutPosition), zip_uint64_t(FOutSize), Data, Length, &FError);
        if (at < 0)
            return -1;
        FOutPosition = at;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return FOutPosition;
    case ZIP_SOURCE_COMMIT_WRITE:
        return Commit();
    case ZIP_SOURCE_ROLLBACK_WRITE:
        FOut.Remove();
        return 0;
    case ZIP_SOURCE_REMOVE:
        if (::unlinkat(FFolder, FName.constData(), 0) != 0)
            return Fail(ZIP_ER_REMOVE, errno);
        return 0;
    default:
        return Fail(ZIP_ER_OPNOTSUPP);
    }
}

bool TAbZipSource::HoldDirectory(Int64 Bytes)
{
    // libzip reads the directory entry by entry: it is read on in pieces of 64 KiB at least.
    const qsizetype held = FDirectoryBytes.size();
    if (Bytes <= held)
        return true;
    const Int64 want = std::min(FDirectory.Size, std::max<Int64>(Bytes, held + 64 * 1024));
    FDirectoryBytes.resize(qsizetype(want));
    if (AbZipReadAt(FFd, FDirectoryBytes.data() + held, want - held, FDirectory.Offset + held))
        return true;
    FDirectoryBytes.resize(held);
    return false;
}

bool TAbZipSource::ReadFile(char* Out, Int64 Size, Int64 At)
{
    // Small reads (libzip reads entries piece by piece) are served from a window of the file.
    constexpr qsizetype window = 64 * 1024;
    if (Size >= window)
        return AbZipReadAt(FFd, Out, Size, At);
    if (!FWindow)
        FWindow.emplace(FFd, FFileSize, window);
    const char* bytes = FWindow->At(At, qsizetype(Size));
    if (bytes)
        std::memcpy(Out, bytes, size_t(Size));
    return bytes != nullptr;
}

zip_int64_t TAbZipSource::Read(char* Out, zip_uint64_t Length)
{
    const Int64 n = std::max<Int64>(0,
        std::min<Int64>(
            Int64(std::min<zip_uint64_t>(Length, zip_uint64_t(std::numeric_limits<Int64>::max()))),
            ShownSize() - FPosition));
    const Int64 directoryAt = FDirectory.Offset;
    const Int64 directoryEnd = directoryAt + FDirectory.Size;
    const Int64 recordAt = FFileSize + FPad;
    const Int64 zerosAt = recordAt + FRecord.size();
    const Int64 endAt = zerosAt + AbZipTailSize;
    for (Int64 done = 0; done < n;) {
        const Int64 at = FPosition + done;
        Int64 piece = 0;
        errno = 0;
        if (at >= directoryAt && at < directoryEnd) {
            piece = std::min(n - done, directoryEnd - at);
            if (!HoldDirectory(at + piece - directoryAt))
                return Fail(ZIP_ER_READ, errno ? errno : EIO);
            std::memcpy(Out + done, FDirectoryBytes.constData() + (at - directoryAt), size_t(piece));
        } else if (at < FFileSize) {
            piece = std::min(n - done, (at < directoryAt ? directoryAt : FFileSize) - at);
            if (!ReadFile(Out + done, piece, at))
                return Fail(ZIP_ER_READ, errno ? errno : EIO);
        } else if (at >= recordAt && at < zerosAt) {
            piece = std::min(n - done, zerosAt - at);
            std::memcpy(Out + done, FRecord.constData() + (at - recordAt), size_t(piece));
        } else if (at < endAt) {
            piece = std::min(n - done, (at < recordAt ? recordAt : endAt) - at);
            std::memset(Out + done, 0, size_t(piece));
        } else {
            piece = n - done;
            std::memcpy(Out + done, FEnd.constData() + (at - endAt), size_t(piece));
        }
        done += piece;
    }
    FPosition += n;
    return n;
}

std::optional<std::vector<TAbZipName>> TAbZipSource::Names()
{
    if (FFd < 0)
        return std::nullopt;
    TAbZipWindowReader reader(FFd, FFileSize);
    reader.Hold(FDirectoryBytes, FDirectory.Offset);
    return AbZipDirectoryNames(reader, FDirectory.Offset, FDirectory.Size);
}

QString TAbZipSource::Dropped()
{
    // libzip writes the entries of the directory chosen and nothing else: other bytes beside an end
    // record that names no entries, or beyond the end record and its comment, may be another archive,
    // which other readers list.
    if (FDirectory.Size == 0
        && !(ZerosIn(FFd, 0, FRecordAt)
            && ZerosIn(FFd, FRecordAt + AbZipEndSize + FComment.size(), FFileSize)))
        return QStringLiteral(
            "its end record names no entries while it holds other bytes; an add would drop them");
    if (FFollowed)
        return QStringLiteral("bytes other than zeros follow its end record; an add would drop them");
    return QString();
}

bool TAbZipSource::TakeOwnerAndMode()
{
    // The owner and group are kept where the caller may set them (root both, others a group they are
    // in), the set-id bits only with the owner or group they belong to. The mode comes last: a change
    // of owner, and a write by another than root, take the set-id bits away.
    const int out = FOut.Fd();
    const bool owner = ::fchown(out, FOwner, FGroup) == 0;
    const bool group = owner || ::fchown(out, uid_t(-1), FGroup) == 0;
    mode_t mode = FMode & 07777;
    if (!owner)
        mode &= ~mode_t(S_ISUID);
    if (!group)
        mode &= ~mode_t(S_ISGID);
    return ::fchmod(out, mode) == 0;
}

zip_int64_t TAbZipSource::BeginWrite()
{
    FMessage.clear();
    if (FFd >= 0) {
        // Only who may write the archive replaces it: the folder's permission alone would let others.
        if (::faccessat(FFolder, FName.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            return Fail(QString::fromLocal8Bit(std::strerror(errno)));
        const QString dropped = Dropped();
        if (!dropped.isEmpty())
            return Fail(dropped);
    }
    // The copy of an archive is open to its writer alone until it is written and takes the archive's
    // owner, group and mode.
    if (!FOut.Create(FFolder, FFd >= 0 ? 0600 : 0666))
        return Fail(ZIP_ER_TMPOPEN, errno);
    FOutPosition = 0;
    FOutSize = 0;
    return 0;
}

zip_int64_t TAbZipSource::Write(const char* Data, zip_uint64_t Length)
{
    errno = 0;
    if (!AbZipWhole(Int64(Length), [&](Int64 Done, Int64 Left) {
            return ::pwrite(FOut.Fd(), Data + Done, size_t(Left), off_t(FOutPosition + Done));
        }))
        return Fail(ZIP_ER_WRITE, errno ? errno : ENOSPC);
    FOutPosition += Int64(Length);
    FOutSize = std::max(FOutSize, FOutPosition);
    return zip_int64_t(Length);
}

zip_int64_t TAbZipSource::Commit()
{
    const int out = FOut.Fd();
    // libzip wrote no comment: the end record is the last thing written. The comment goes after it
    // where it leaves the archive opening to the directory just written.
    if (!FComment.isEmpty()) {
        const TAbZipEnd written = AbZipEndOf(out, FOutSize, FSlack);
        char record[AbZipEndSize];
        if (!written.Refusal.isEmpty() || FOutSize < AbZipEndSize
            || !AbZipReadAt(out, record, AbZipEndSize, FOutSize - AbZipEndSize)
            || AbZipLe(record, 4) != AbZipEndSignature || AbZipLe(record + 20, 2) != 0)
            return Fail(ZIP_ER_INTERNAL);
        const char length[2] = { char(FComment.size() & 0xFF), char(FComment.size() >> 8) };
        FOutPosition = FOutSize - 2;
        if (Write(length, 2) < 0 || Write(FComment.constData(), zip_uint64_t(FComment.size())) < 0)
            return -1;
        const TAbZipEnd kept = AbZipEndOf(out, FOutSize, FSlack);
        if (!kept.Refusal.isEmpty() || kept.Directory != written.Directory)
            return Fail(QStringLiteral("its comment would not leave the directory written as the archive's")
                + (kept.Refusal.isEmpty() ? QString() : QStringLiteral(" (") + kept.Refusal + u')'));
    }
    if (FFd >= 0 && !TakeOwnerAndMode())
        return Fail(ZIP_ER_TMPOPEN, errno);
    if (!FOut.Close())
        return Fail(ZIP_ER_WRITE, errno);
    // A new archive takes the place of none: a file that appeared there meanwhile stays.
    if (!FOut.PutInPlace(FFolder, FName.constData(), FFd >= 0))
        return Fail(ZIP_ER_RENAME, errno);
    return 0;
}
