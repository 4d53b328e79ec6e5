#include "platform/rtl/FileState.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

std::int64_t Nanoseconds(const timespec& Time)
{
    return std::int64_t(Time.tv_sec) * 1000000000 + Time.tv_nsec;
}

int OpenAt(int Folder, const char* Name, int Flags)
{
    int fd;
    while ((fd = ::openat(Folder, Name, Flags)) < 0 && errno == EINTR) { }
    return fd;
}

// Keeps Fd, opened without waiting, when it is a regular file and lets its reads wait as usual;
// closes it otherwise.
int KeepRegularFile(int Fd, struct stat& State)
{
    int error = 0;
    if (::fstat(Fd, &State) != 0)
        error = errno;
    else if (!S_ISREG(State.st_mode))
        error = S_ISDIR(State.st_mode) ? EISDIR : ENODEV;
    else if (::fcntl(Fd, F_SETFL, 0) != 0)
        error = errno;
    if (error == 0)
        return Fd;
    ::close(Fd);
    errno = error;
    return -1;
}

int Fail(int Error)
{
    errno = Error;
    return -1;
}

struct TFileId {
    dev_t Device;
    ino_t Inode;
    bool operator==(const TFileId&) const = default;
};

TFileId IdOf(const struct stat& State)
{
    return { State.st_dev, State.st_ino };
}

// The folder that a walk below a root stands in, and the folders it came down through.
class TFolderWalk {
public:
    TFolderWalk(int Root, TFileId RootId)
        : FFolder(Root)
        , FRootId(RootId)
        , FChain { RootId }
    {
    }
    int Folder() const { return FFolder; }
    bool Inside() const { return FRootLevel != None; }

    // Goes into the folder Name of the current one, or to the top folder for "/".
    bool Enter(const char* Name)
    {
        const int fd = OpenAt(FFolder, Name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st { };
        if (fd < 0 || !Take(fd, st))
            return false;
        if (Name[0] == '/') {
            FChain.clear();
            FRootLevel = None;
        }
        FChain.push_back(IdOf(st));
        if (FRootLevel == None && FChain.back() == FRootId)
            FRootLevel = FChain.size() - 1;
        return true;
    }

    // Goes to the folder above, which must be the one the walk came down from.
    bool Leave()
    {
        const int fd = OpenAt(FFolder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st { };
        if (fd < 0 || !Take(fd, st))
            return false;
        const TFileId id = IdOf(st);
        if (FChain.size() >= 2) {
            if (id != FChain[FChain.size() - 2]) {
                // Moved while walked: what lies above it now was never checked.
                errno = EXDEV;
                return false;
            }
            FChain.pop_back();
        } else {
            // Above where the walk started (the root's own folders, or the top folder, its own "..").
            FChain.assign(1, id);
            FRootLevel = None;
        }
        if (FRootLevel != None && FRootLevel >= FChain.size())
            FRootLevel = None;
        if (FRootLevel == None && id == FRootId)
            FRootLevel = FChain.size() - 1;
        return true;
    }

private:
    static constexpr std::size_t None = std::size_t(-1);

    // Holds Fd as the current folder when it is one, with its status.
    bool Take(int Fd, struct stat& State)
    {
        const int error = ::fstat(Fd, &State) != 0 ? errno : S_ISDIR(State.st_mode) ? 0 : ENOTDIR;
        if (error != 0) {
            ::close(Fd);
            errno = error;
            return false;
        }
        FHeld.Reset(Fd);
        FFolder = Fd;
        return true;
    }

    int FFolder;
    TFileDescriptor FHeld; // the current folder unless it is the root
    TFileId FRootId;
    std::vector<TFileId> FChain; // the current folder last
    std::size_t FRootLevel = 0; // the root's place in FChain, None while the walk is outside it
};

} // namespace

TFileState GetFileState(const QString& FileName)
{
    struct stat st { };
    if (FileName.isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &st) != 0)
        return {};
    return { true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
        Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim) };
}

std::int64_t FileClockNowNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

int OpenRegularFile(const QString& FileName, struct stat& State)
{
    if (FileName.isEmpty() || FileName.contains(QChar(0))) {
        errno = EINVAL;
        return -1;
    }
    const int fd = OpenAt(
        AT_FDCWD, QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    return fd < 0 ? -1 : KeepRegularFile(fd, State);
}

bool ReadFollowedLink(int Folder, const char* Name, const struct stat& Link, QByteArray& Target)
{
    struct stat folder { };
    if (::fstat(Folder, &folder) != 0)
        return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && Link.st_uid != ::geteuid()
        && Link.st_uid != folder.st_uid) {
        errno = EACCES;
        return false;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(Folder, Name, target, sizeof target);
    if (n <= 0 || std::size_t(n) == sizeof target) {
        if (n >= 0)
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    Target = QByteArray(target, qsizetype(n));
    return true;
}

int OpenRegularFileBelow(int Root, QByteArrayView Relative, struct stat& State)
{
    if (!Relative.isEmpty() && std::memchr(Relative.data(), 0, std::size_t(Relative.size())) != nullptr)
        return Fail(EINVAL);
    struct stat st { };
    if (::fstat(Root, &st) != 0)
        return -1;
    TFolderWalk walk(Root, IdOf(st));
    // The text still to walk: Relative, and over it the targets of the links met, each from At on. A
    // text is dropped once walked, so the part taken last is the file when no text is left.
    struct TText {
        QByteArray Parts;
        qsizetype At;
        bool Link;
    };
    std::vector<TText> texts;
    texts.push_back({ QByteArray::fromRawData(Relative.data(), Relative.size()), 0, false });
    int links = 0;
    char name[NAME_MAX + 1];
    for (;;) {
        if (texts.empty()) // the walk ended in a folder
            return Fail(EISDIR);
        TText& text = texts.back();
        while (text.At < text.Parts.size() && text.Parts[text.At] == '/')
            ++text.At;
        if (text.At == text.Parts.size()) {
            texts.pop_back();
            continue;
        }
        qsizetype end = text.Parts.indexOf('/', text.At);
        if (end < 0)
            end = text.Parts.size();
        const std::size_t length = std::size_t(end - text.At);
        if (length > NAME_MAX)
            return Fail(ENAMETOOLONG);
        std::memcpy(name, text.Parts.constData() + text.At, length);
        name[length] = 0;
        const bool linked = text.Link;
        text.At = end;
        if (end == text.Parts.size())
            texts.pop_back();
        const bool last = texts.empty();
        if (std::strcmp(name, ".") == 0)
            continue;
        if (std::strcmp(name, "..") == 0) {
            if (!linked)
                return Fail(EACCES);
            if (!walk.Leave())
                return -1;
            continue;
        }
        if (::fstatat(walk.Folder(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return -1;
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40)
                return Fail(ELOOP);
            QByteArray target;
            if (!ReadFollowedLink(walk.Folder(), name, st, target))
                return -1;
            if (target.startsWith('/') && !walk.Enter("/"))
                return -1;
            texts.push_back({ target, 0, true });
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode))
                return Fail(ENOTDIR);
            if (!walk.Enter(name))
                return -1;
            continue;
        }
        // Neither a file outside the root nor a special file is opened; one swapped in after the look
        // is turned away by the open (no link followed, no wait) and the status of what it opened.
        if (!walk.Inside())
            return Fail(EXDEV);
        if (!S_ISREG(st.st_mode))
            return Fail(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
        const int fd = OpenAt(walk.Folder(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        return fd < 0 ? -1 : KeepRegularFile(fd, State);
    }
}

void TFileDescriptor::Reset(int Fd)
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = Fd;
}
