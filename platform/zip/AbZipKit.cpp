/*
 * Opens an archive through a TAbZipSource, which chooses the directory libzip is shown, and wraps
 * libzip's reading, adding and writing of entries, raising EAbZipError with the archive's name on
 * faults. Open discards any archive held before and resets the per-archive state; Save writes the
 * changes, or refuses when an entry read from disk had a zero byte in its name and something was
 * added. Extraction first checks every entry's declared size and ratio once per open, then counts
 * the bytes really unpacked, per entry against its declared size and in FUnpacked against
 * MaxTotalSize across all extractions.
 */
#include "platform/zip/AbZipKit.h"
#include "platform/rtl/Utf.h"
#include "platform/zip/AbZipSource.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Interrupted writes are retried through AbZipWhole; a write giving 0 or failing otherwise ends
// with false.
bool WriteAll(int fd, const char* data, zip_int64_t size)
{
    return AbZipWhole(size, [&](Int64 Done, Int64 Left) { return ::write(fd, data + Done, size_t(Left)); });
}

// libzip's text of Error; a zip64 field it misses is its "No such file", said here as what it is.
QString ErrorText(zip_error_t* Error)
{
    // libzip gives ZIP_ER_NOENT where a needed zip64 field is missing, so it is reported as an
    // inconsistent archive.
    if (zip_error_code_zip(Error) == ZIP_ER_NOENT)
        return AbZipErrorText(ZIP_ER_INCONS);
    return QString::fromLocal8Bit(zip_error_strerror(Error));
}

} // namespace

TAbZipKit::TAbZipKit() = default;

TAbZipKit::~TAbZipKit()
{
    // An archive never saved is dropped with its changes unwritten.
    Discard();
}

void TAbZipKit::Raise(const QString& What) const
{
    throw EAbZipError(QStringLiteral("zip archive ") + FFileName + QStringLiteral(": ") + What);
}

void TAbZipKit::Open(const QString& FileName, bool Create)
{
    // Reopening drops the previous archive without writing it.
    Discard();
    FFileName = FileName;
    FSizesChecked = false;
    FUnpacked = 0;
    FChanged = false;
    auto source = std::make_unique<TAbZipSource>();
    // The source gives an empty text on success, else why it refuses the file.
    const QString refusal = source->Open(QFile::encodeName(FileName), Create, AbZipEndReadSlack);
    if (!refusal.isEmpty())
        Raise(refusal);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* shown = source->Create(&error);
    FZip = shown ? zip_open_from_source(shown, Create ? ZIP_CREATE : ZIP_RDONLY, &error) : nullptr;
    if (!FZip) {
        // libzip did not take the source when opening failed, so it is freed here.
        if (shown)
            zip_source_free(shown);
        const QString text = ErrorText(&error);
        zip_error_fini(&error);
        Raise(text);
    }
    zip_error_fini(&error);
    // The source is kept only once libzip has opened the archive; Discard and Save drop it after
    // FZip.
    FSource = std::move(source);
}

void TAbZipKit::Save()
{
    if (!FZip)
        return;
    // libzip writes every entry read back with the name it read, a zero byte as a space.
    if (FChanged && FSource && FSource->Exists()) {
        // ZIP_FL_UNCHANGED counts the entries as read from disk, leaving out those added since.
        const int count = int(zip_get_num_entries(FZip, ZIP_FL_UNCHANGED));
        const std::vector<bool> zero = NamesWithZeroBytes(count);
        const auto first = std::find(zero.begin(), zero.end(), true);
        if (first != zero.end()) {
            const QString name = EntryName(int(first - zero.begin()));
            // The name is taken before Discard, which it needs FZip for; the throw then leaves
            // nothing open.
            Discard();
            throw EAbZipError(QStringLiteral("zip entry name not allowed: ") + name);
        }
    }
    if (zip_close(FZip) != 0) {
        // The source's own message, where it has one, is preferred to libzip's.
        const QString text = FSource->Message().isEmpty() ? ZipError() : FSource->Message();
        Discard();
        Raise(text);
    }
    // A successful zip_close has freed the archive, so it is only forgotten.
    FZip = nullptr;
    FSource.reset();
}

void TAbZipKit::Discard()
{
    if (FZip)
        zip_discard(FZip);
    FZip = nullptr;
    FSource.reset();
}

QString TAbZipKit::ZipError() const
{
    return ErrorText(zip_get_error(FZip));
}

std::vector<bool> TAbZipKit::NamesWithZeroBytes(int Count) const
{
    // libzip reads a zero byte as a space: only a name with a space may have had one. (A Unicode path
    // holding a control character is not taken in place of the name.)
    std::vector<bool> spaced(std::size_t(Count), false);
    // The names as read from disk: one without a space cannot have held a zero byte.
    for (int i = 0; i < Count; ++i) {
        const char* name = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_RAW | ZIP_FL_UNCHANGED);
        spaced[std::size_t(i)] = name && std::strchr(name, ' ');
    }
    // Where no name has a space, the stored names need not be read.
    if (std::find(spaced.begin(), spaced.end(), true) == spaced.end())
        return spaced;
    // Where the names as stored cannot be read, every name with a space counts as one that had a zero.
    const auto names = FSource ? FSource->Names() : std::nullopt;
    // Without the stored names, or with a different count, every name with a space counts as
    // having had a zero.
    if (!names || names->size() != std::size_t(Count))
        return spaced;
    std::vector<bool> zero(std::size_t(Count), false);
    for (int i = 0; i < Count; ++i) {
        const TAbZipName& stored = (*names)[std::size_t(i)];
        const char* read = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_RAW | ZIP_FL_UNCHANGED);
        // Stored and read names must match byte for byte; for example a stored name read as "a b"
        // with HadZero true had a zero where the space is.
        if (!read || stored.Name != read)
            return spaced;
        zero[std::size_t(i)] = stored.HadZero;
    }
    return zero;
}

int TAbZipKit::Count() const
{
    // Flag 0 counts added entries too; a closed kit has none.
    return FZip ? int(zip_get_num_entries(FZip, 0)) : 0;
}

void TAbZipKit::CheckIndex(int Index) const
{
    if (!FZip || Index < 0 || Index >= Count())
        Raise(QStringLiteral("no entry %1").arg(Index));
}

QString TAbZipKit::EntryName(int Index) const
{
    CheckIndex(Index);
    const char* name = zip_get_name(FZip, zip_uint64_t(Index), ZIP_FL_ENC_GUESS);
    return name ? Utf8ToUnicode(name) : QString();
}

bool TAbZipKit::IsDirectoryEntry(int Index) const
{
    const QString name = EntryName(Index);
    // A name ending in either slash counts as a folder.
    return name.endsWith(u'/') || name.endsWith(u'\\');
}

Int64 TAbZipKit::EntrySize(int Index) const
{
    CheckIndex(Index);
    zip_stat_t st;
    // An entry whose size libzip cannot give is a fault, not size 0.
    if (zip_stat_index(FZip, zip_uint64_t(Index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        Raise(ZipError());
    return Int64(st.size);
}

QString TAbZipKit::FreeEntryName(const QString& Name) const
{
    // A name is taken only where libzip finds it exactly as UTF-8.
    auto taken = [this](const QString& n) { return zip_name_locate(FZip, n.toUtf8().constData(), 0) >= 0; };
    if (!taken(Name))
        return Name;
    const qsizetype slash = Name.lastIndexOf(u'/');
    const qsizetype dot = Name.lastIndexOf(u'.');
    // The number goes before the last dot only when that dot is after the last slash: "a/b.txt"
    // becomes "a/b-2.txt", but "d.x/readme" becomes "d.x/readme-2".
    const qsizetype cut = dot > slash ? dot : Name.size();
    // Numbers are tried upward from 2 until a name is free.
    for (int n = 2;; ++n) {
        const QString candidate = Name.left(cut) + u'-' + QString::number(n) + Name.mid(cut);
        if (!taken(candidate))
            return candidate;
    }
}

QString TAbZipKit::Add(const QString& Name, zip_source_t* Source)
{
    const QString name = FreeEntryName(Name);
    const zip_int64_t index = zip_file_add(FZip, name.toUtf8().constData(), Source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip did not take the source when adding failed, so it is freed here.
        zip_source_free(Source);
        Raise(ZipError());
    }
    zip_set_file_compression(FZip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(CompressionLevel));
    // A change makes Save check the stored names for zero bytes.
    FChanged = true;
    return name;
}

QString TAbZipKit::AddFromBuffer(const QString& Name, const QByteArray& Data)
{
    if (!FZip)
        Raise(QStringLiteral("not open"));
    // An empty buffer is given as none: libzip takes no memory of an empty one to free.
    void* copy = nullptr;
    if (!Data.isEmpty()) {
        copy = std::malloc(size_t(Data.size()));
        if (!copy)
            Raise(QStringLiteral("out of memory"));
        std::memcpy(copy, Data.constData(), size_t(Data.size()));
    }
    // With freep 1 libzip owns the copy; an empty buffer passes null and 0.
    zip_source_t* source = zip_source_buffer(FZip, copy, zip_uint64_t(Data.size()), copy ? 1 : 0);
    if (!source) {
        // Freeing null does nothing, so this holds for an empty buffer too.
        std::free(copy);
        Raise(ZipError());
    }
    return Add(Name, source);
}

QString TAbZipKit::AddFile(const QString& FileName, const QString& Name)
{
    if (!FZip)
        Raise(QStringLiteral("not open"));
    const QByteArray path = QFile::encodeName(FileName);
    // The file is opened only to check it is a regular file; libzip opens the path again itself.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st { };
    const bool readable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Where the file opened but fstat failed or it is not regular, EISDIR is reported.
    const int code = fd < 0 ? errno : EISDIR;
    if (fd >= 0)
        ::close(fd);
    if (!readable)
        Raise(FileName + QStringLiteral(" cannot be read (") + QString::fromLocal8Bit(std::strerror(code))
            + u')');
    // Start 0 and length -1 take the whole file.
    zip_source_t* source = zip_source_file(FZip, path.constData(), 0, -1);
    if (!source)
        Raise(ZipError());
    const QString name = Add(Name, source);
    // The entry is found again by the name Add chose, which may carry a number, and given the
    // file's modification time as checked above.
    zip_file_set_mtime(
        FZip, zip_uint64_t(zip_name_locate(FZip, name.toUtf8().constData(), 0)), st.st_mtim.tv_sec, 0);
    return name;
}

int TAbZipKit::AddFolder(const QString& Folder, const QString& Prefix)
{
    if (!FZip)
        Raise(QStringLiteral("not open"));
    const QString folder = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        Raise(Folder + QStringLiteral(" cannot be read (") + QString::fromLocal8Bit(std::strerror(errno))
            + u')');
    QStringList files, folders;
    while (const dirent* d = ::readdir(dir)) {
        if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, ".."))
            continue;
        struct stat st { };
        // Symbolic links are not followed, so they and other kinds of file are neither folders nor
        // regular files and are skipped.
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString name = Utf8ToUnicode(d->d_name);
        // A name that is not UTF-8 would be read again as another file's name, and stored as one.
        if ((S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) && !IsUtf8(d->d_name)) {
            ::closedir(dir);
            Raise(folder + name + QStringLiteral(": a name that is not UTF-8 cannot be stored"));
        }
        if (S_ISDIR(st.st_mode))
            folders << name;
        else if (S_ISREG(st.st_mode))
            files << name;
    }
    ::closedir(dir);
    // Sorted so entries are added in name order, the files of a folder before its subfolders.
    files.sort();
    folders.sort();
    int count = 0;
    for (const QString& name : files) {
        AddFile(folder + name, Prefix + name);
        ++count;
    }
    for (const QString& name : folders) {
        const QString entry = Prefix + name + u'/';
        // Each folder entry is added before its contents; only files are counted, at every depth.
        if (zip_dir_add(FZip, entry.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
            Raise(ZipError());
        FChanged = true;
        count += AddFolder(folder + name, entry);
    }
    return count;
}

void TAbZipKit::CheckSizesOnce() const
{
    // CheckEntrySizes raises on failure, leaving the flag unset, so the next extraction checks
    // again; Open clears it.
    if (!FSizesChecked)
        CheckEntrySizes();
    FSizesChecked = true;
}

QString TAbZipKit::CountUnpacked(int Index, Int64 Declared, Int64& Got, Int64 N) const
{
    // Got counts this entry's bytes, FUnpacked the whole archive's; with Declared 10, reads of 6
    // and then 5 give 11 and fail.
    Got += N;
    if (Got > Declared)
        return EntryName(Index)
            + QStringLiteral(": unpacks to more than its declared size of %1 bytes").arg(Declared);
    // Comparing with what is left of MaxTotalSize keeps FUnpacked plus N from overflowing.
    if (N > MaxTotalSize - FUnpacked)
        return EntryName(Index)
            + QStringLiteral(": the archive unpacks to more than %1 bytes").arg(MaxTotalSize);
    FUnpacked += N;
    return QString();
}

QString TAbZipKit::Unpack(
    int Index, Int64 Declared, const std::function<bool(const char*, Int64)>& Take) const
{
    zip_file_t* file = zip_fopen_index(FZip, zip_uint64_t(Index), 0);
    if (!file)
        return ZipError();
    // No larger than the entry needs: archives of many small entries unpack without clearing a megabyte
    // for each.
    std::vector<char> buffer(std::size_t(std::min<Int64>(Int64(1) << 20, Declared + 1)));
    QString error;
    // libzip tells of a wrong sum or size on the read that meets the entry's end: the entry is read on
    // until then.
    for (Int64 got = 0;;) {
        // At most one byte more than declared is asked for, so that an entry giving more stops at once.
        const zip_uint64_t want = zip_uint64_t(std::min<Int64>(Int64(buffer.size()), Declared - got + 1));
        const zip_int64_t n = zip_fread(file, buffer.data(), want);
        if (n < 0) {
            error = EntryName(Index) + QStringLiteral(": ") + QString::fromLocal8Bit(zip_file_strerror(file));
            break;
        }
        // A read of 0 is the entry's end, with its sum and size found right.
        if (n == 0)
            break;
        error = CountUnpacked(Index, Declared, got, n);
        // Take returning false stops the read with no error here; the caller keeps its own.
        if (!error.isEmpty() || !Take(buffer.data(), n))
            break;
    }
    zip_fclose(file);
    return error;
}

QByteArray TAbZipKit::ExtractToBuffer(int Index) const
{
    CheckIndex(Index);
    CheckSizesOnce();
    const Int64 size = EntrySize(Index);
    QByteArray data;
    // Reserved at the declared size, which CountUnpacked keeps the data within.
    data.reserve(qsizetype(size));
    const QString error = Unpack(Index, size, [&](const char* Bytes, Int64 N) {
        data.append(Bytes, qsizetype(N));
        return true;
    });
    if (!error.isEmpty())
        Raise(error);
    return data;
}

void TAbZipKit::ExtractToFile(int Index, const QString& FileName) const
{
    CheckIndex(Index);
    CheckSizesOnce();
    zip_stat_t st;
    if (zip_stat_index(FZip, zip_uint64_t(Index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        Raise(ZipError());
    const Int64 declared = Int64(st.size);
    const QByteArray target = QFile::encodeName(FileName);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folderName = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    // The temporary file is made in the target's folder, so that putting it in place is a rename
    // within the one directory.
    const int folder = ::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    TAbZipTemporary temp;
    if (folder < 0 || !temp.Create(folder, 0666)) {
        const int error = errno;
        if (folder >= 0)
            ::close(folder);
        Raise(FileName + QStringLiteral(" cannot be created (") + QString::fromLocal8Bit(std::strerror(error))
            + u')');
    }
    const auto failed
        = [&] { return FileName + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)); };
    QString unwritten;
    QString error = Unpack(Index, declared, [&](const char* Bytes, Int64 N) {
        // The first write fault is kept and stops the unpacking; a libzip fault, given first,
        // takes precedence.
        if (!WriteAll(temp.Fd(), Bytes, N))
            unwritten = failed();
        return unwritten.isEmpty();
    });
    if (error.isEmpty())
        error = unwritten;
    if (error.isEmpty() && (st.valid & ZIP_STAT_MTIME)) {
        // UTIME_OMIT leaves the access time; only the modification time is set to the entry's.
        const timespec times[2] = { { 0, UTIME_OMIT }, { st.mtime, 0 } };
        ::futimens(temp.Fd(), times);
    }
    // The file is renamed to the name as given, so that it reaches the same file as before.
    if (error.isEmpty() && !temp.Close())
        error = failed();
    if (error.isEmpty() && !temp.PutInPlace(AT_FDCWD, target.constData(), true))
        error = failed();
    temp.Remove();
    ::close(folder);
    if (!error.isEmpty())
        Raise(error);
}

void TAbZipKit::CheckEntryName(const QString& Name, bool ForFolder)
{
    // A letter followed by a colon, as "C:x", names a drive.
    const bool drive = Name.size() >= 2 && Name[1] == u':' && Name[0].isLetter();
    const bool file = !Name.endsWith(u'/') && !Name.endsWith(u'\\');
    bool parent = false;
    bool below = false;
    // Backslashes count as slashes, so "a\\..\\b" holds a parent part too.
    for (const QString& part : QString(Name).replace(u'\\', u'/').split(u'/')) {
        parent = parent || part == QLatin1String("..");
        below = below || (!part.isEmpty() && part != QLatin1String("."));
    }
    // For a folder, a file name with no part below it, as "." or "./.", is refused; "./" ends with
    // a slash and passes.
    if (Name.isEmpty() || Name.startsWith(u'/') || Name.startsWith(u'\\') || drive || parent
        || (ForFolder && file && !below))
        throw EAbZipError(QStringLiteral("zip entry name not allowed: ") + Name);
}

void TAbZipKit::CheckEntryNames(bool ForFolder) const
{
    // Names that unpack below a folder reach the file system as the bytes they are: a name whose bytes
    // its text does not give back (not UTF-8, or a zero byte libzip read as a space) would unpack
    // under the name of another entry.
    const std::vector<bool> zero = ForFolder ? NamesWithZeroBytes(Count()) : std::vector<bool>();
    for (int i = 0, n = Count(); i < n; ++i) {
        const QString name = EntryName(i);
        CheckEntryName(name, ForFolder);
        if (!ForFolder)
            continue;
        const char* bytes = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // A name libzip cannot give, or that is not UTF-8, is refused like one that had a zero
        // byte.
        if (zero[std::size_t(i)] || !bytes || !IsUtf8(bytes))
            throw EAbZipError(QStringLiteral("zip entry name not allowed: ") + name);
    }
}

void TAbZipKit::CheckEntrySizes() const
{
    Int64 total = 0;
    for (int i = 0, n = Count(); i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(FZip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
            || !(st.valid & ZIP_STAT_COMP_SIZE))
            Raise(ZipError());
        // The bound is kept at 0 or more before it turns unsigned, so a total already at the limit
        // refuses any entry with bytes.
        if (st.size > zip_uint64_t(std::max<Int64>(MaxTotalSize - total, 0)))
            Raise(QStringLiteral("the entries unpack to more than %1 bytes").arg(MaxTotalSize));
        // Only entries above AbZipRatioFreeSize are tested; with MaxRatio 100, 1 000 000 bytes
        // packed to 9 000 give 10 000 > 9 000 and are refused.
        if (MaxRatio > 0 && Int64(st.size) > AbZipRatioFreeSize
            && st.size / zip_uint64_t(MaxRatio) > st.comp_size)
            Raise(EntryName(i)
                + QStringLiteral(": unpacks to more than %1 times its packed size").arg(MaxRatio));
        total += Int64(st.size);
    }
}
