#include "platform/zip/AbZipKit.h"
#include "platform/rtl/Utf.h"

#include <QDir>
#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// The text of libzip's fault Code; a fault of the system names errno's, or System when it is given.
QString ZipErrorText(int Code, int System = -1)
{
    zip_error_t error;
    zip_error_init_with_code(&error, Code);
    if (System >= 0)
        zip_error_set(&error, Code, System);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Whether Step moved all Size bytes: it is called with the bytes done so far and those left, and gives
// what it moved, as read and write do.
template <typename TStep> bool Whole(Int64 Size, TStep Step)
{
    for (Int64 done = 0; done < Size;) {
        const ssize_t n = Step(done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool ReadAt(int fd, char* data, Int64 size, Int64 offset)
{
    return Whole(size,
        [&](Int64 Done, Int64 Left) { return ::pread(fd, data + Done, size_t(Left), off_t(offset + Done)); });
}

quint64 Le(const char* p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(p[i]);
    return v;
}

// libzip looks for the end of the central directory in the file's last bytes: the end record's 22
// bytes, a comment of up to 64 KiB and the zip64 locator before the record.
constexpr Int64 TailSize = 65536 + 22 + 20;

using TDirectory = TAbZipDirectory;

// Reads the file through a window of its own, so that a directory is read in large pieces however
// small its entries are. A read that goes on where the window ends doubles the next window, from
// First up to Most bytes, so that a walk that stops early reads little more than it walked; bytes
// held (the file's last bytes, read once) serve every read within them.
class TWindowReader {
public:
    TWindowReader(int Fd, Int64 FileSize, qsizetype First = 64 * 1024, qsizetype Most = 64 * 1024)
        : FFd(Fd)
        , FFileSize(FileSize)
        , FFirst(First)
        , FMost(std::max(First, Most))
    {
    }
    void Hold(const QByteArray& Bytes, Int64 At)
    {
        FHeld = Bytes;
        FHeldAt = At;
    }
    // The N bytes at At, or null when the file has fewer.
    const char* At(Int64 At, qsizetype N)
    {
        if (At < 0 || N > FFileSize - At)
            return nullptr;
        if (At >= FHeldAt && At + N <= FHeldAt + FHeld.size())
            return FHeld.constData() + (At - FHeldAt);
        if (At < FAt || At + N > FAt + FData.size()) {
            const bool goesOn = !FData.isEmpty() && At >= FAt && At <= FAt + FData.size();
            FWindow = goesOn ? std::min(FMost, 2 * FWindow) : FFirst;
            const Int64 want = std::min<Int64>(FFileSize - At, std::max<Int64>(N, FWindow));
            FData.resize(qsizetype(want));
            FRead += want;
            if (!ReadAt(FFd, FData.data(), want, At)) {
                FData.clear();
                return nullptr;
            }
            FAt = At;
        }
        return FData.constData() + (At - FAt);
    }
    // The bytes read from the file so far.
    Int64 Read() const { return FRead; }

private:
    int FFd;
    Int64 FFileSize;
    qsizetype FFirst;
    qsizetype FMost;
    qsizetype FWindow = 0;
    Int64 FAt = 0;
    QByteArray FData;
    Int64 FHeldAt = 0;
    QByteArray FHeld;
    Int64 FRead = 0;
};

bool IsEntryAt(TWindowReader& Reader, Int64 At)
{
    const char* h = Reader.At(At, 4);
    return h && Le(h, 4) == 0x02014b50;
}

// The directory the end record at Record of the file's last bytes Tail (from TailAt) names, as libzip
// reads the record; none where libzip would take the record for no end. A directory of entries must
// begin with an entry.
std::optional<TDirectory> DirectoryAt(
    TWindowReader& Reader, const QByteArray& Tail, Int64 TailAt, qsizetype Record)
{
    const char* e = Tail.constData() + Record;
    const Int64 recordAt = TailAt + Record;
    TDirectory d;
    if (Record >= 20 && Le(e - 20, 4) == 0x07064b50) {
        // A zip64 locator right before the record: libzip reads the zip64 record it names instead.
        const char* locator = e - 20;
        quint64 disks = Le(locator + 4, 2);
        quint64 disk = Le(locator + 6, 2);
        const quint64 at = Le(locator + 8, 8);
        if (at > quint64(std::numeric_limits<Int64>::max()) || at + 56 > quint64(recordAt - 20))
            return std::nullopt;
        const char* z = Reader.At(Int64(at), 56);
        if (!z || Le(z, 4) != 0x06064b50)
            return std::nullopt;
        if (disks == 0xFFFF)
            disks = Le(z + 16, 4);
        if (disk == 0xFFFF)
            disk = Le(z + 20, 4);
        const quint64 offset = Le(z + 48, 8);
        const quint64 size = Le(z + 40, 8);
        if (disks != 0 || disk != 0 || Le(z + 24, 8) != Le(z + 32, 8)
            || offset > quint64(std::numeric_limits<Int64>::max()) || offset + size < offset
            || offset + size > quint64(TailAt) + at || Le(z + 24, 8) > size / 46)
            return std::nullopt;
        d = TDirectory { Int64(offset), Int64(size), Le(z + 24, 8), true };
    } else {
        if (Le(e + 4, 4) != 0 || Le(e + 8, 2) != Le(e + 10, 2))
            return std::nullopt;
        d = TDirectory { Int64(Le(e + 16, 4)), Int64(Le(e + 12, 4)), Le(e + 10, 2), false };
    }
    if (d.Offset + d.Size > recordAt || qsizetype(Le(e + 20, 2)) > Tail.size() - Record - 22)
        return std::nullopt;
    if (d.Size == 0 ? d.Entries != 0 : d.Size < 46 || !IsEntryAt(Reader, d.Offset))
        return std::nullopt;
    return d;
}

// An entry's name as the archive holds it, and the texts of its Unicode path fields, one of which
// libzip may take in its place.
struct TStoredName {
    QByteArray Name;
    std::vector<QByteArray> Unicode;
};

// libzip's test of a text flagged as UTF-8: lead bytes with their continuations, and no control
// character but tab, CR and LF. It reads a zero byte of a name as a space.
bool IsLibzipUtf8(const char* Text, qsizetype Length, bool Name)
{
    for (qsizetype i = 0; i < Length; ++i) {
        const quint8 c = quint8(Text[i]);
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t' || (Name && c == 0))
            continue;
        const int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (more == 0 || i + more >= Length)
            return false;
        for (int j = 1; j <= more; ++j) {
            if ((quint8(Text[i + j]) & 0xC0) != 0x80)
                return false;
        }
        i += more;
    }
    return true;
}

// One of an entry's extra fields.
struct TField {
    quint16 Id;
    const char* Data;
    qsizetype Length;
};
// Adds an entry's extra fields to Fields as libzip parses them; false where libzip refuses them (a
// field that runs past their end, or after the last field more than three bytes or other than zeros).
bool ParseExtra(const char* Data, qsizetype Length, std::vector<TField>& Fields)
{
    qsizetype x = 0;
    for (; Length - x >= 4; x += 4 + qsizetype(Le(Data + x + 2, 2))) {
        const qsizetype fieldLength = qsizetype(Le(Data + x + 2, 2));
        if (fieldLength > Length - x - 4)
            return false;
        Fields.push_back({ quint16(Le(Data + x, 2)), Data + x + 4, fieldLength });
    }
    for (; x < Length; ++x) {
        if (Data[x] != 0)
            return false;
    }
    return true;
}
// The first field Id, as libzip looks one up; null when there is none.
const TField* FirstField(const std::vector<TField>& Fields, quint16 Id)
{
    for (const TField& f : Fields) {
        if (f.Id == Id)
            return &f;
    }
    return nullptr;
}

// Reads little-endian values from a field, as libzip's buffers do: a read past the end gives 0 and
// marks the reader.
struct TFieldReader {
    const TField& Field;
    qsizetype At = 0;
    bool Ok = true;
    quint64 Get(int Bytes)
    {
        if (!Ok || Bytes > Field.Length - At) {
            Ok = false;
            return 0;
        }
        At += Bytes;
        return Le(Field.Data + At - Bytes, Bytes);
    }
    bool AtEnd() const { return Ok && At == Field.Length; }
};

// Whether libzip reads the central entry Header, Variable following it (name, extra fields and
// comment); its extra fields, and where its local header is.
bool ReadsEntry(const char* Header, const char* Variable, std::vector<TField>& Fields, quint64& Local)
{
    const qsizetype nameLength = qsizetype(Le(Header + 28, 2));
    const qsizetype extraLength = qsizetype(Le(Header + 30, 2));
    const qsizetype commentLength = qsizetype(Le(Header + 32, 2));
    const quint64 flags = Le(Header + 8, 2);
    if ((flags & 0x800)
        && (!IsLibzipUtf8(Variable, nameLength, true)
            || !IsLibzipUtf8(Variable + nameLength + extraLength, commentLength, false)))
        return false;
    if (!ParseExtra(Variable + nameLength, extraLength, Fields))
        return false;
    quint64 packed = Le(Header + 20, 4);
    quint64 size = Le(Header + 24, 4);
    Local = Le(Header + 42, 4);
    quint64 disk = Le(Header + 34, 2);
    if (size == 0xFFFFFFFF || packed == 0xFFFFFFFF || Local == 0xFFFFFFFF) {
        const TField* zip64 = FirstField(Fields, 0x0001);
        if (!zip64)
            return false;
        TFieldReader r { *zip64 };
        if (size == 0xFFFFFFFF)
            size = r.Get(8);
        if (packed == 0xFFFFFFFF)
            packed = r.Get(8);
        if (Local == 0xFFFFFFFF)
            Local = r.Get(8);
        if (disk == 0xFFFF)
            disk = r.Get(4);
        // Values beyond those needed are taken where they repeat them.
        if (!r.AtEnd()) {
            const char* z = zip64->Data;
            const qsizetype n = zip64->Length;
            if ((n != 24 && n != 28) || (n == 28 && disk != Le(z + 24, 4)) || size != Le(z, 8)
                || packed != Le(z + 8, 8) || Local != Le(z + 16, 8))
                return false;
        }
    }
    if (Local > quint64(std::numeric_limits<Int64>::max()))
        return false;
    // WinZip's encryption needs its field as libzip knows it.
    if (Le(Header + 10, 2) == 99) {
        const TField* aes = FirstField(Fields, 0x9901);
        if (!aes || aes->Length != 7 || (Le(aes->Data, 2) != 1 && Le(aes->Data, 2) != 2)
            || std::memcmp(aes->Data + 2, "AE", 2) != 0 || quint8(aes->Data[4]) < 1
            || quint8(aes->Data[4]) > 3)
            return false;
    }
    return true;
}

// What libzip makes of one directory: whether it takes it, the entries it reads, and what reading
// it takes.
struct TWalk {
    bool Taken = false;
    // The walk stopped where it took more than it was given.
    bool Stopped = false;
    quint64 Entries = 0;
    // The bytes read for it, or walked where they were at hand.
    Int64 Cost = 0;
    std::vector<TStoredName> Names;
    std::vector<quint64> Locals;
};

// What a walk keeps of each entry.
enum TKeep { KeepNames = 1, KeepLocals = 2 };

// Walks the directory entry after entry as libzip reads it, within Budget. A directory within the
// file's last bytes (from TailAt) is read from them, its entries bounded by its size; one before
// them entry after entry from the file, where an entry that passes the directory's size makes libzip
// read on until an entry fails.
TWalk Walk(TWindowReader& Reader, const TDirectory& Directory, Int64 TailAt, Int64 Budget, int Keep)
{
    TWalk w;
    const bool inTail = Directory.Offset >= TailAt;
    const Int64 readBefore = Reader.Read();
    Int64 walked = 0;
    const auto cost = [&] { return std::max(walked, Reader.Read() - readBefore); };
    const auto done = [&](bool Taken) {
        w.Cost = cost();
        w.Taken = Taken;
        return std::move(w);
    };
    quint64 left = quint64(Directory.Size);
    quint64 entries = Directory.Entries;
    Int64 at = Directory.Offset;
    quint64 i = 0;
    while (left > 0) {
        if (i == entries) {
            // More entries than the record counts: libzip reads on where a count may have wrapped.
            if (Directory.Zip64 || left < 46)
                break;
            entries += 0x10000;
        }
        const char* h = inTail && left < 46 ? nullptr : Reader.At(at, 46);
        if (!h || Le(h, 4) != 0x02014b50)
            return done(false);
        const qsizetype variable = qsizetype(Le(h + 28, 2) + Le(h + 30, 2) + Le(h + 32, 2));
        if (inTail && quint64(variable) > left - 46)
            return done(false);
        const qsizetype nameLength = qsizetype(Le(h + 28, 2));
        // The next read may move the window.
        char header[46];
        std::memcpy(header, h, sizeof header);
        const char* v = Reader.At(at + 46, variable);
        quint64 local = 0;
        std::vector<TField> fields;
        if (!v || !ReadsEntry(header, v, fields, local))
            return done(false);
        if (Keep & KeepNames) {
            TStoredName stored;
            stored.Name = QByteArray(v, nameLength);
            for (const TField& f : fields) {
                if (f.Id == 0x7075 && f.Length >= 5)
                    stored.Unicode.emplace_back(f.Data + 5, f.Length - 5);
            }
            w.Names.push_back(std::move(stored));
        }
        if (Keep & KeepLocals)
            w.Locals.push_back(local);
        ++i;
        left -= quint64(46 + variable);
        at += 46 + variable;
        walked += 46 + variable;
        if (cost() > Budget) {
            w.Stopped = true;
            return done(false);
        }
    }
    if (i != entries || left > 0)
        return done(false);
    w.Entries = i;
    return done(true);
}

// What the end of an archive names, read before libzip opens it: the one directory of entries libzip
// may read, or why the archive is not opened.
struct TEnds {
    std::optional<TDirectory> Directory;
    QString Refusal;
};

// libzip tries every end record in the file's last bytes: it reads the whole directory each names,
// and where it takes more than one, it compares each with the one it took before by reading the
// local header of every entry. Where more than one record names a directory, the kit walks each
// directory as libzip would, within a budget of the archive's size: it refuses an archive whose
// records name two directories that libzip would take, and one whose records would make libzip read
// more than its budget. A record naming an empty directory costs nothing.
TEnds EndsOf(int Fd, Int64 FileSize)
{
    TEnds ends;
    const Int64 tailAt = std::max<Int64>(0, FileSize - TailSize);
    QByteArray tail(qsizetype(FileSize - tailAt), Qt::Uninitialized);
    if (!ReadAt(Fd, tail.data(), tail.size(), tailAt))
        return ends;
    // Records may name places all over the file: each is read alone.
    TWindowReader reader(Fd, FileSize, 56);
    const char* data = tail.constData();
    // The directories named, each with the number of records naming it, in the order libzip meets them.
    struct TNamed {
        TDirectory Directory;
        int Records = 0;
    };
    std::vector<TNamed> named;
    std::map<std::tuple<Int64, Int64, quint64, bool>, std::size_t> seen;
    // libzip leaves room for the locator before the first record when the file is long enough.
    for (qsizetype at = tail.size() >= TailSize ? 20 : 0; at + 22 <= tail.size(); ++at) {
        const void* found = std::memchr(data + at, 'P', std::size_t(tail.size() - 22 - at + 1));
        if (!found)
            break;
        at = static_cast<const char*>(found) - data;
        if (Le(data + at, 4) != 0x06054b50)
            continue;
        const std::optional<TDirectory> d = DirectoryAt(reader, tail, tailAt, at);
        if (!d || d->Size == 0)
            continue;
        const auto [place, added]
            = seen.try_emplace({ d->Offset, d->Size, d->Entries, d->Zip64 }, named.size());
        if (added)
            named.push_back({ *d, 0 });
        ++named[place->second].Records;
    }
    if (named.empty())
        return ends;
    if (named.size() == 1 && named[0].Records == 1) {
        ends.Directory = named[0].Directory;
        return ends;
    }
    const Int64 budget = FileSize + AbZipEndReadSlack;
    const QString costly
        = QStringLiteral("its end records name directories that would take more than %1 bytes to read")
              .arg(budget);
    TWindowReader walker(Fd, FileSize, 512);
    walker.Hold(tail, tailAt);
    Int64 spent = 0;
    std::optional<TWalk> taken;
    int takenRecords = 0;
    for (const TNamed& n : named) {
        TWalk w = Walk(walker, n.Directory, tailAt, (budget - spent) / n.Records, KeepLocals);
        spent += w.Cost * n.Records;
        if (w.Stopped || spent > budget) {
            ends.Refusal = costly;
            return ends;
        }
        if (!w.Taken)
            continue;
        // Records that name the same place, size and entries name one directory.
        if (taken
            && (ends.Directory->Offset != n.Directory.Offset || ends.Directory->Size != n.Directory.Size
                || taken->Entries != w.Entries)) {
            ends.Refusal = QStringLiteral("more than one end record names a central directory");
            return ends;
        }
        if (!taken) {
            ends.Directory = n.Directory;
            taken = std::move(w);
        }
        takenRecords += n.Records;
    }
    if (taken && takenRecords > 1) {
        // Each record compares the directory with every entry's local header.
        TWindowReader headers(Fd, FileSize, 56);
        Int64 each = 0;
        for (const quint64 local : taken->Locals) {
            const char* l = headers.At(Int64(local), 30);
            each += 30 + (l ? Int64(Le(l + 26, 2) + Le(l + 28, 2)) : 0);
            if (each > (budget - spent) / takenRecords) {
                ends.Refusal = costly;
                ends.Directory.reset();
                return ends;
            }
        }
    }
    return ends;
}

bool WriteAll(int fd, const char* data, zip_int64_t size)
{
    return Whole(size, [&](Int64 Done, Int64 Left) { return ::write(fd, data + Done, size_t(Left)); });
}

} // namespace

TAbZipKit::TAbZipKit() = default;

TAbZipKit::~TAbZipKit()
{
    Discard();
}

void TAbZipKit::Raise(const QString& What) const
{
    throw EAbZipError(QStringLiteral("zip archive ") + FFileName + QStringLiteral(": ") + What);
}

void TAbZipKit::Open(const QString& FileName, bool Create)
{
    Discard();
    FFileName = FileName;
    FSizesChecked = false;
    FUnpacked = 0;
    FDirectory.reset();
    const QByteArray path = QFile::encodeName(FileName);
    // An archive is read through a descriptor of the kit's own, which sees its end and its names as
    // stored. It opens without waiting, since a FIFO in the archive's place would wait for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int openError = errno;
    struct stat st { };
    const bool stated = fd >= 0 && ::fstat(fd, &st) == 0;
    const int statError = errno;
    const bool regular = stated && S_ISREG(st.st_mode);
    if (regular) {
        const TEnds ends = EndsOf(fd, Int64(st.st_size));
        if (!ends.Refusal.isEmpty()) {
            ::close(fd);
            Raise(ends.Refusal);
        }
        FDirectory = ends.Directory;
    }
    int code = 0;
    if (!Create) {
        // libzip opens it from the descriptor, once: the name is not looked up again.
        const int copy = regular ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        const int copyError = errno;
        FZip = copy >= 0 ? zip_fdopen(copy, 0, &code) : nullptr;
        if (FZip) {
            FFd = fd;
            return;
        }
        if (copy >= 0)
            ::close(copy);
        if (fd >= 0)
            ::close(fd);
        FDirectory.reset();
        if (copy >= 0)
            Raise(ZipErrorText(code));
        // The faults libzip tells of a name, from what the descriptor showed.
        if (regular)
            Raise(ZipErrorText(ZIP_ER_OPEN, copyError));
        if (fd >= 0)
            Raise(ZipErrorText(stated ? ZIP_ER_OPNOTSUPP : ZIP_ER_READ, statError));
        struct stat named { };
        if (openError == ENOENT)
            Raise(ZipErrorText(ZIP_ER_NOENT));
        if (::stat(path.constData(), &named) != 0)
            Raise(ZipErrorText(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_READ, errno));
        Raise(ZipErrorText(S_ISREG(named.st_mode) ? ZIP_ER_OPEN : ZIP_ER_OPNOTSUPP, openError));
    }
    if (fd >= 0)
        ::close(fd);
    FZip = zip_open(path.constData(), ZIP_CREATE, &code);
    if (!FZip)
        Raise(ZipErrorText(code));
}

void TAbZipKit::Save()
{
    if (!FZip)
        return;
    if (zip_close(FZip) != 0) {
        const QString text = QString::fromLocal8Bit(zip_strerror(FZip));
        Discard();
        Raise(text);
    }
    FZip = nullptr;
    CloseFd();
}

void TAbZipKit::Discard()
{
    if (FZip)
        zip_discard(FZip);
    FZip = nullptr;
    CloseFd();
}

void TAbZipKit::CloseFd()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

std::vector<bool> TAbZipKit::NamesWithZeroBytes() const
{
    const int count = Count();
    // libzip reads a zero byte as a space: only a name with a space may have had one. (A Unicode path
    // holding a control character is not taken in place of the name.)
    std::vector<bool> spaced(std::size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const char* name = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        spaced[std::size_t(i)] = name && std::strchr(name, ' ');
    }
    if (std::find(spaced.begin(), spaced.end(), true) == spaced.end())
        return spaced;
    // Where the names as stored cannot be read, every name with a space counts as one that had a zero.
    struct stat st { };
    if (FFd < 0 || !FDirectory || ::fstat(FFd, &st) != 0)
        return spaced;
    // The one directory of entries the archive's end names is the one libzip read.
    TWindowReader reader(FFd, Int64(st.st_size));
    const TWalk walk = Walk(reader, *FDirectory, std::max<Int64>(0, Int64(st.st_size) - TailSize),
        std::numeric_limits<Int64>::max(), KeepNames);
    const std::vector<TStoredName>& names = walk.Names;
    if (!walk.Taken || names.size() != std::size_t(count))
        return spaced;
    std::vector<bool> zero(std::size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const char* read = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const TStoredName& n = names[std::size_t(i)];
        if (!read)
            return spaced;
        // The name as stored, or a Unicode path libzip took in its place; either that gives the name
        // libzip read counts.
        bool same = QByteArray(n.Name).replace('\0', ' ') == read;
        bool hadZero = same && n.Name.contains('\0');
        for (const QByteArray& unicode : n.Unicode) {
            if (QByteArray(unicode.constData()) == read) {
                same = true;
                hadZero = hadZero || unicode.contains('\0');
            }
        }
        if (!same)
            return spaced;
        zero[std::size_t(i)] = hadZero;
    }
    return zero;
}

int TAbZipKit::Count() const
{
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
    return name.endsWith(u'/') || name.endsWith(u'\\');
}

Int64 TAbZipKit::EntrySize(int Index) const
{
    CheckIndex(Index);
    zip_stat_t st;
    if (zip_stat_index(FZip, zip_uint64_t(Index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        Raise(QString::fromLocal8Bit(zip_strerror(FZip)));
    return Int64(st.size);
}

QString TAbZipKit::FreeEntryName(const QString& Name) const
{
    auto taken = [this](const QString& n) { return zip_name_locate(FZip, n.toUtf8().constData(), 0) >= 0; };
    if (!taken(Name))
        return Name;
    const qsizetype slash = Name.lastIndexOf(u'/');
    const qsizetype dot = Name.lastIndexOf(u'.');
    const qsizetype cut = dot > slash ? dot : Name.size();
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
        zip_source_free(Source);
        Raise(QString::fromLocal8Bit(zip_strerror(FZip)));
    }
    zip_set_file_compression(FZip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(CompressionLevel));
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
    zip_source_t* source = zip_source_buffer(FZip, copy, zip_uint64_t(Data.size()), copy ? 1 : 0);
    if (!source) {
        std::free(copy);
        Raise(QString::fromLocal8Bit(zip_strerror(FZip)));
    }
    return Add(Name, source);
}

QString TAbZipKit::AddFile(const QString& FileName, const QString& Name)
{
    if (!FZip)
        Raise(QStringLiteral("not open"));
    const QByteArray path = QFile::encodeName(FileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st { };
    const bool readable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const int code = fd < 0 ? errno : EISDIR;
    if (fd >= 0)
        ::close(fd);
    if (!readable)
        Raise(FileName + QStringLiteral(" cannot be read (") + QString::fromLocal8Bit(std::strerror(code))
            + u')');
    zip_source_t* source = zip_source_file(FZip, path.constData(), 0, -1);
    if (!source)
        Raise(QString::fromLocal8Bit(zip_strerror(FZip)));
    const QString name = Add(Name, source);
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
    files.sort();
    folders.sort();
    int count = 0;
    for (const QString& name : files) {
        AddFile(folder + name, Prefix + name);
        ++count;
    }
    for (const QString& name : folders) {
        const QString entry = Prefix + name + u'/';
        if (zip_dir_add(FZip, entry.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
            Raise(QString::fromLocal8Bit(zip_strerror(FZip)));
        count += AddFolder(folder + name, entry);
    }
    return count;
}

void TAbZipKit::CheckSizesOnce() const
{
    if (!FSizesChecked)
        CheckEntrySizes();
    FSizesChecked = true;
}

QString TAbZipKit::CountUnpacked(int Index, Int64 Declared, Int64& Got, Int64 N) const
{
    Got += N;
    if (Got > Declared)
        return EntryName(Index)
            + QStringLiteral(": unpacks to more than its declared size of %1 bytes").arg(Declared);
    if (N > MaxTotalSize - FUnpacked)
        return EntryName(Index)
            + QStringLiteral(": the archive unpacks to more than %1 bytes").arg(MaxTotalSize);
    FUnpacked += N;
    return QString();
}

QByteArray TAbZipKit::ExtractToBuffer(int Index) const
{
    CheckIndex(Index);
    CheckSizesOnce();
    const Int64 size = EntrySize(Index);
    zip_file_t* file = zip_fopen_index(FZip, zip_uint64_t(Index), 0);
    if (!file)
        Raise(QString::fromLocal8Bit(zip_strerror(FZip)));
    QByteArray data;
    // One byte more than declared is asked for, so that an entry giving more is seen.
    data.resize(qsizetype(size) + 1);
    const zip_int64_t n = zip_fread(file, data.data(), zip_uint64_t(size) + 1);
    Int64 got = 0;
    const QString error = n < size
        ? EntryName(Index) + QStringLiteral(": ") + QString::fromLocal8Bit(zip_file_strerror(file))
        : CountUnpacked(Index, size, got, n);
    zip_fclose(file);
    if (!error.isEmpty())
        Raise(error);
    data.resize(qsizetype(size));
    return data;
}

void TAbZipKit::ExtractToFile(int Index, const QString& FileName) const
{
    CheckIndex(Index);
    CheckSizesOnce();
    zip_stat_t st;
    if (zip_stat_index(FZip, zip_uint64_t(Index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        Raise(QString::fromLocal8Bit(zip_strerror(FZip)));
    const Int64 declared = Int64(st.size);
    const QByteArray target = QFile::encodeName(FileName);
    const qsizetype slash = target.lastIndexOf('/');
    static thread_local std::mt19937 random { std::random_device {}() };
    int fd = -1;
    QByteArray temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target.left(slash + 1) + ".unzip~" + QByteArray::number(quint32(random()), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        Raise(FileName + QStringLiteral(" cannot be created (") + QString::fromLocal8Bit(std::strerror(errno))
            + u')');
    zip_file_t* file = zip_fopen_index(FZip, zip_uint64_t(Index), 0);
    QString error;
    if (!file) {
        error = QString::fromLocal8Bit(zip_strerror(FZip));
    } else {
        // No larger than the entry needs: archives of many small entries unpack without clearing a
        // megabyte for each.
        std::vector<char> buffer(std::size_t(std::min<Int64>(Int64(1) << 20, declared + 1)));
        Int64 got = 0;
        for (;;) {
            // At most one byte more than declared is asked for, so that an entry giving more stops
            // at once.
            const zip_uint64_t want = zip_uint64_t(std::min<Int64>(Int64(buffer.size()), declared - got + 1));
            const zip_int64_t n = zip_fread(file, buffer.data(), want);
            if (n < 0) {
                error = EntryName(Index) + QStringLiteral(": ")
                    + QString::fromLocal8Bit(zip_file_strerror(file));
                break;
            }
            if (n == 0)
                break;
            error = CountUnpacked(Index, declared, got, n);
            if (!error.isEmpty())
                break;
            if (!WriteAll(fd, buffer.data(), n)) {
                error = FileName + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
        }
        zip_fclose(file);
    }
    if (error.isEmpty() && (st.valid & ZIP_STAT_MTIME)) {
        const timespec times[2] = { { 0, UTIME_OMIT }, { st.mtime, 0 } };
        ::futimens(fd, times);
    }
    if (::close(fd) != 0 && error.isEmpty())
        error = FileName + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    if (error.isEmpty() && ::rename(temp.constData(), target.constData()) != 0)
        error = FileName + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    if (!error.isEmpty()) {
        ::unlink(temp.constData());
        Raise(error);
    }
}

void TAbZipKit::CheckEntryName(const QString& Name, bool ForFolder)
{
    const bool drive = Name.size() >= 2 && Name[1] == u':' && Name[0].isLetter();
    const bool file = !Name.endsWith(u'/') && !Name.endsWith(u'\\');
    bool parent = false;
    bool below = false;
    for (const QString& part : QString(Name).replace(u'\\', u'/').split(u'/')) {
        parent = parent || part == QLatin1String("..");
        below = below || (!part.isEmpty() && part != QLatin1String("."));
    }
    if (Name.isEmpty() || Name.startsWith(u'/') || Name.startsWith(u'\\') || drive || parent
        || (ForFolder && file && !below))
        throw EAbZipError(QStringLiteral("zip entry name not allowed: ") + Name);
}

void TAbZipKit::CheckEntryNames(bool ForFolder) const
{
    // Names that unpack below a folder reach the file system as the bytes they are: a name whose bytes
    // its text does not give back (not UTF-8, or a zero byte libzip read as a space) would unpack
    // under the name of another entry.
    const std::vector<bool> zero = ForFolder ? NamesWithZeroBytes() : std::vector<bool>();
    for (int i = 0, n = Count(); i < n; ++i) {
        const QString name = EntryName(i);
        CheckEntryName(name, ForFolder);
        if (!ForFolder)
            continue;
        const char* bytes = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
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
            Raise(QString::fromLocal8Bit(zip_strerror(FZip)));
        if (st.size > zip_uint64_t(std::max<Int64>(MaxTotalSize - total, 0)))
            Raise(QStringLiteral("the entries unpack to more than %1 bytes").arg(MaxTotalSize));
        if (MaxRatio > 0 && Int64(st.size) > AbZipRatioFreeSize
            && st.size / zip_uint64_t(MaxRatio) > st.comp_size)
            Raise(EntryName(i)
                + QStringLiteral(": unpacks to more than %1 times its packed size").arg(MaxRatio));
        total += Int64(st.size);
    }
}
