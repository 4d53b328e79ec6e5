/*
 * Reads, writes, appends, merges, compares and wipes whole files through POSIX calls on paths
 * converted by Encode. Loading first takes a shared open-file-description lock, so a file held by
 * a conflicting lock is refused rather than read while it changes. Writing without append goes
 * through TReplacingFile, whose Commit puts the new content in place. Comparison rests on TqzMD5
 * digests of whole files. Wiping overwrites a file block by block, renames it and unlinks it;
 * SecureDeleteFiles applies this to mask matches folder by folder, descending only through real
 * folders that SubFolders lists.
 */
#include "qzFilesContent.h"

#include "foundation/qzFiles.h"
#include "foundation/qzFilesNative.h"
#include "foundation/qzMD5.h"
#include "foundation/qzStrings.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qzFilesNative;

namespace {

// Bytes overwritten per pread/pwrite round in WipeFile; the last block of a file may be shorter.
constexpr int WipeBlockSize = 65536;

// A shared lock for the time of a read: a file held by a lock of the file tools is not read.
bool LockForReading(int fd)
{
    // Zeroed start and length cover the whole file. F_OFD_SETLK does not wait, so a conflicting
    // write lock makes it fail at once; the lock ends when fd is closed.
    struct flock lock { };
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Data is cleared first and set only after a complete read, so any failure leaves it empty. The
// byte count is the smaller of the fstat size and Limit: a 10-byte file with Limit 4 yields its
// first 4 bytes.
bool Load(const QString& FileName, QByteArray& Data, qint64 Limit)
{
    Data.clear();
    if (FileName.isEmpty())
        return false;
    const int fd = ::open(Encode(FileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    // A directory can be opened read-only, so it is refused here explicitly.
    bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && LockForReading(fd);
    if (ok) {
        const qint64 expected = std::min<qint64>(st.st_size, Limit);
        QByteArray buffer;
        buffer.resize(qsizetype(expected));
        qint64 got = 0;
        while (ok && got < expected) {
            const ssize_t n = ::read(fd, buffer.data() + got, size_t(expected - got));
            // A read interrupted by a signal is retried instead of counting as a failure; a read
            // of 0 bytes (the file shrank) fails.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = false; // "stream read exception - data size mismatch"
            else
                got += n;
        }
        if (ok)
            Data = buffer;
    }
    ::close(fd);
    return ok;
}

// The byte value of a wipe pass: zeros and ones in turn, then 0xF6, then one random capital letter.
char PassValue(int pass, std::mt19937& random)
{
    // With the default 7 passes the sequence is 00, FF, 00, FF, 00, FF, F6: odd passes up to 6
    // write zeros and even ones write 0xFF.
    if (pass <= 6)
        return pass % 2 ? char(0x00) : char(0xFF);
    if (pass == 7)
        return char(0xF6);
    // Each pass from 8 on draws its own letter, which fills the whole block for that pass.
    return char('A' + random() % 26);
}

QStringList SubFolders(const QString& Folder)
{
    QStringList result;
    DIR* dir = ::opendir(Encode(Folder).constData());
    if (!dir)
        return result;
    // d_type is not used. fstatat with AT_SYMLINK_NOFOLLOW sees a link to a folder as a link, so
    // such a link is neither listed nor entered.
    while (const dirent* d = ::readdir(dir)) {
        if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, ".."))
            continue;
        struct stat st { };
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            result << Folder + Decode(d->d_name) + u'/';
    }
    ::closedir(dir);
    return result;
}

} // namespace

bool TqzFilesContent::SaveStringToFile(
    const QString& FileName, QByteArray& Data, bool Append, bool MD5Check, const QByteArray& MD5)
{
    if (FileName.isEmpty())
        return false;
    // Appending needs an existing regular file; in every other case the whole-file replacement
    // below writes, and creates, the file.
    if (Append && IsRegularFile(FileName)) {
        const int fd = ::open(Encode(FileName).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = WriteAll(fd, Data.constData(), Data.size());
        // The close result is checked too, because write errors can surface only there.
        if (::close(fd) != 0 || !written)
            return false;
    } else {
        TReplacingFile file(FileName);
        if (!file.IsOpen() || !WriteAll(file.Fd(), Data.constData(), Data.size()) || !file.Commit())
            return false;
    }
    if (!MD5Check)
        return true;
    try {
        // The digest is taken from the file on disk, so after an append it covers the whole file,
        // not only Data.
        return TqzMD5::GetMD5FromFile(FileName) == MD5; // otherwise "MD5 check failed"
    } catch (const std::exception&) {
        return false;
    }
}

bool TqzFilesContent::LoadFileToString(const QString& FileName, QByteArray& Data)
{
    return Load(FileName, Data, std::numeric_limits<qint64>::max());
}

bool TqzFilesContent::LoadFileToString(const QString& FileName, QByteArray& Data, int MaxSize)
{
    // A negative MaxSize is taken as 0: a readable file then gives True with empty Data.
    return Load(FileName, Data, std::max(MaxSize, 0));
}

bool TqzFilesContent::MergeFiles(const QString& FirstFileName, const QString& SecondFileName)
{
    if (!IsRegularFile(FirstFileName) || !IsRegularFile(SecondFileName))
        return false;
    const int in = ::open(Encode(FirstFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(Encode(SecondFileName).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    struct stat st { };
    // The size is taken first, so a file merged onto itself doubles once.
    bool ok = out >= 0 && ::fstat(in, &st) == 0;
    if (ok) {
        std::vector<char> buffer(1 << 20);
        // Copies exactly the size taken at the start, in reads of up to 1 MiB. A read that returns
        // 0 early, as when the file shrank, ends with False after part of the data was appended.
        for (Int64 left = st.st_size; ok && left > 0;) {
            const ssize_t n = ::read(in, buffer.data(), size_t(std::min<Int64>(left, Int64(buffer.size()))));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0 && WriteAll(out, buffer.data(), n);
            left -= n;
        }
    }
    // The output's close result counts because delayed write errors can appear there; the input's
    // close result does not matter.
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    return ok;
}

bool TqzFilesContent::CreateBlankFile(const QString& Filename)
{
    if (Filename.isEmpty())
        return false;
    // O_EXCL makes the existence test and the creation one step, so a file created meanwhile by
    // another process is never truncated.
    const int fd = ::open(Encode(Filename).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

bool TqzFilesContent::CompareFile(const QString& FileOne, const QString& FileTwo)
{
    return TqzMD5::GetMD5FromFile(FileOne) == TqzMD5::GetMD5FromFile(FileTwo);
}

bool TqzFilesContent::CompareFile(const QString& FileOne, const QString& FileTwo, bool CheckFileExistsOne,
    bool CheckFileExistsTwo, bool /*CompareFileName*/)
{
    if (CheckFileExistsOne && !IsRegularFile(FileOne))
        throw Exception(QStringLiteral("File 1 not exists"));
    if (CheckFileExistsTwo && !IsRegularFile(FileTwo))
        throw Exception(QStringLiteral("File 2 not exists"));
    // This name test runs whatever CompareFileName says; names that differ only in case count as
    // equal.
    if (UpperCaseW(NamePart(FileOne)) != UpperCaseW(NamePart(FileTwo)))
        return false;
    return CompareFile(FileOne, FileTwo);
}

bool TqzFilesContent::WipeFile(const QString& SzFilename, int RewrittenTimes, int RenameTimes)
{
    if (SzFilename.isEmpty())
        return false;
    QByteArray current = Encode(SzFilename);
    struct stat st { };
    // lstat sees a link as itself, so for a link only the link is removed.
    if (::lstat(current.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return ::unlink(current.constData()) == 0;
    // O_NOFOLLOW makes the open fail if the path has become a link since the lstat.
    const int fd = ::open(current.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Example: RewrittenTimes 0 or -3 gives 7 passes, while 3 gives 00, FF, 00.
    const int passes = RewrittenTimes < 1 ? 7 : RewrittenTimes;
    std::mt19937 random { std::random_device {}() };
    std::vector<char> block(WipeBlockSize);
    for (off_t offset = 0;; offset += WipeBlockSize) {
        // Each block is read first only to learn its length, so the file is never enlarged. A
        // 100000-byte file is handled as blocks of 65536 and 34464 bytes, and an empty file gets
        // no writes.
        const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
        if (n <= 0)
            break;
        for (int pass = 1; pass <= passes; ++pass) {
            std::fill(block.begin(), block.begin() + n, PassValue(pass, random));
            // A failed write ends this block's passes, but the next block is still processed.
            if (::pwrite(fd, block.data(), size_t(n), offset) != n)
                break;
        }
        // The block's last pattern reaches the disk before the next block is taken.
        ::fdatasync(fd);
        // A short block means the end of the file, which spares one more pread.
        if (n < WipeBlockSize)
            break;
    }
    // New names stay in the file's own folder, whatever the current folder is.
    const qsizetype slash = current.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : current.left(slash + 1);
    for (int i = 0; i < RenameTimes; ++i) {
        const QByteArray next = folder + TqzStrings::CreateGuidStr();
        // A failed rename keeps the previous name, so later renames and the final unlink use the
        // name the file really has.
        if (::rename(current.constData(), next.constData()) == 0)
            current = next;
    }
    ::ftruncate(fd, 0);
    ::close(fd);
    // The truncation just before uses the open descriptor, which follows the file through the
    // renames; the unlink then needs the last name that rename kept.
    return ::unlink(current.constData()) == 0;
}

void TqzFilesContent::SecureDeleteFiles(
    const QString& APath, const QString& AFindMask, bool AWithSub, int RewrittenTimes, int RenameTimes)
{
    // A missing "/" is added so the mask and the sub-folder names join correctly.
    const QString path = APath.endsWith(u'/') ? APath : APath + u'/';
    for (const TEntry& e : MatchingEntries(path + AFindMask))
        if (e.IsLink || !e.IsDir())
            WipeFile(e.Path, RewrittenTimes, RenameTimes);
    // Sub-folders are listed without the mask, so every real folder below is searched, whatever
    // its name.
    if (AWithSub)
        for (const QString& sub : SubFolders(path))
            SecureDeleteFiles(sub, AFindMask, AWithSub, RewrittenTimes, RenameTimes);
}
