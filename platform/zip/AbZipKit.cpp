#include "platform/zip/AbZipKit.h"
#include "platform/rtl/Utf.h"

#include <QDir>
#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zlib.h>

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
// bytes, a comment of up to 65 535 bytes and the zip64 locator before the record.
constexpr Int64 TailSize = 65535 + 22 + 20;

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
            if (!ReadAt(FFd, FData.data(), want, At)) {
                FData.clear();
                return nullptr;
            }
            FAt = At;
        }
        return FData.constData() + (At - FAt);
    }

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
};

bool IsEntryAt(TWindowReader& Reader, Int64 At)
{
    const char* h = Reader.At(At, 4);
    return h && Le(h, 4) == 0x02014b50;
}

// The directory the end record at Record of the file's last bytes Tail (from TailAt) names, as libzip
// reads the record; none where libzip would take the record for no end. A directory of entries must
// begin with an entry. Zip64 records are read through Reader, the first entries through Entries, so
// that records naming one place read it once.
std::optional<TDirectory> DirectoryAt(
    TWindowReader& Reader, TWindowReader& Entries, const QByteArray& Tail, Int64 TailAt, qsizetype Record)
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
    if (d.Size == 0 ? d.Entries != 0 : d.Size < 46 || !IsEntryAt(Entries, d.Offset))
        return std::nullopt;
    return d;
}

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

// The fields of an entry's header that libzip reads, and compares between an entry's central header
// and its local one.
struct THeader {
    quint16 Needed = 0;
    quint16 Flags = 0;
    quint16 Method = 0;
    quint16 Time = 0;
    quint16 Date = 0;
    quint32 Crc = 0;
    quint64 Packed = 0;
    quint64 Size = 0;
    // Where the entry's local header lies (central headers only).
    quint64 Local = 0;
    // The name as libzip reads it: a zero byte as a space, or the Unicode path it takes in its place;
    // and whether that name was stored with a zero byte.
    QByteArray Name;
    bool HadZero = false;
};

// Whether libzip reads the header Fixed (a central one of 46 bytes, else a local one of 30) and
// Variable following it (name, extra fields and, in a central one, comment); its fields.
bool ReadsHeader(bool Central, const char* Fixed, const char* Variable, THeader& Out)
{
    // A local header has no "version made by": its fields stand two bytes earlier.
    const char* f = Central ? Fixed : Fixed - 2;
    const qsizetype nameLength = qsizetype(Le(f + 28, 2));
    const qsizetype extraLength = qsizetype(Le(f + 30, 2));
    const qsizetype commentLength = Central ? qsizetype(Le(f + 32, 2)) : 0;
    Out.Needed = quint16(Le(f + 6, 2));
    Out.Flags = quint16(Le(f + 8, 2));
    Out.Method = quint16(Le(f + 10, 2));
    Out.Time = quint16(Le(f + 12, 2));
    Out.Date = quint16(Le(f + 14, 2));
    Out.Crc = quint32(Le(f + 16, 4));
    if ((Out.Flags & 0x800)
        && (!IsLibzipUtf8(Variable, nameLength, true)
            || !IsLibzipUtf8(Variable + nameLength + extraLength, commentLength, false)))
        return false;
    std::vector<TField> fields;
    if (!ParseExtra(Variable + nameLength, extraLength, fields))
        return false;
    quint64 packed = Le(f + 20, 4);
    quint64 size = Le(f + 24, 4);
    quint64 local = Central ? Le(f + 42, 4) : 0;
    quint64 disk = Central ? Le(f + 34, 2) : 0;
    if (size == 0xFFFFFFFF || packed == 0xFFFFFFFF || local == 0xFFFFFFFF) {
        const TField* zip64 = FirstField(fields, 0x0001);
        if (!zip64)
            return false;
        TFieldReader r { *zip64 };
        if (size == 0xFFFFFFFF)
            size = r.Get(8);
        else if (!Central)
            r.Get(8); // a local field holds both sizes
        if (packed == 0xFFFFFFFF)
            packed = r.Get(8);
        if (Central && local == 0xFFFFFFFF)
            local = r.Get(8);
        if (Central && disk == 0xFFFF)
            disk = r.Get(4);
        // Values beyond those needed are taken where they repeat them.
        if (!r.AtEnd()) {
            const char* z = zip64->Data;
            const qsizetype n = zip64->Length;
            if ((n != 24 && n != 28) || (n == 28 && disk != Le(z + 24, 4)) || size != Le(z, 8)
                || packed != Le(z + 8, 8) || local != Le(z + 16, 8))
                return false;
        }
    }
    if (local > quint64(std::numeric_limits<Int64>::max()))
        return false;
    // WinZip's encryption needs its field as libzip knows it, which names the real method.
    if (Out.Method == 99) {
        const TField* aes = FirstField(fields, 0x9901);
        if (!aes || aes->Length != 7 || (Le(aes->Data, 2) != 1 && Le(aes->Data, 2) != 2)
            || std::memcmp(aes->Data + 2, "AE", 2) != 0 || quint8(aes->Data[4]) < 1
            || quint8(aes->Data[4]) > 3)
            return false;
        Out.Method = quint16(Le(aes->Data + 5, 2));
    }
    Out.Packed = packed;
    Out.Size = size;
    Out.Local = local;
    Out.Name = QByteArray(Variable, nameLength);
    Out.HadZero = Out.Name.contains('\0');
    Out.Name.replace('\0', ' ');
    // A Unicode path field summing the name as read, and holding UTF-8, is taken in its place.
    const TField* unicode = FirstField(fields, 0x7075);
    if (unicode && unicode->Length >= 5 && unicode->Data[0] == 1
        && Le(unicode->Data + 1, 4)
            == crc32(0, reinterpret_cast<const Bytef*>(Out.Name.constData()), uInt(Out.Name.size()))
        && IsLibzipUtf8(unicode->Data + 5, unicode->Length - 5, false)) {
        Out.Name = QByteArray(unicode->Data + 5, unicode->Length - 5);
        Out.HadZero = false;
    }
    return true;
}

// What a walk of a directory finds: whether its entries fill its size exactly as libzip reads them,
// how many they are and, when kept, their headers.
struct TWalk {
    bool Whole = false;
    // The walk stopped where it took more than its budget.
    bool Stopped = false;
    quint64 Entries = 0;
    std::vector<THeader> Headers;
};

// Reads the Size bytes at Offset entry after entry as libzip reads a directory, until they are used up
// or an entry fails; Over is given the bytes of each entry read and tells whether the reads have taken
// more than their budget.
template <typename TOver> TWalk Walk(TWindowReader& Reader, Int64 Offset, Int64 Size, bool Keep, TOver Over)
{
    TWalk w;
    quint64 left = quint64(Size);
    Int64 at = Offset;
    while (left > 0) {
        const char* h = left < 46 ? nullptr : Reader.At(at, 46);
        if (!h || Le(h, 4) != 0x02014b50)
            return w;
        const quint64 variable = Le(h + 28, 2) + Le(h + 30, 2) + Le(h + 32, 2);
        if (variable > left - 46)
            return w;
        // The next read may move the window.
        char header[46];
        std::memcpy(header, h, sizeof header);
        const char* v = Reader.At(at + 46, qsizetype(variable));
        THeader entry;
        if (!v || !ReadsHeader(true, header, v, entry))
            return w;
        if (Keep)
            w.Headers.push_back(std::move(entry));
        ++w.Entries;
        left -= 46 + variable;
        at += Int64(46 + variable);
        if (Over(Int64(46 + variable))) {
            w.Stopped = true;
            return w;
        }
    }
    w.Whole = true;
    return w;
}

// Whether a directory read whole with Entries entries is the one Record counts: a plain record's count
// may have wrapped past 65 536, where libzip reads on.
bool Counts(const TDirectory& Record, quint64 Entries)
{
    return Record.Zip64 ? Entries == Record.Entries
                        : Entries >= Record.Entries && (Entries - Record.Entries) % 0x10000 == 0;
}

// A DOS time and date as libzip turns them into a time, in local time.
time_t DosTime(quint16 Time, quint16 Date)
{
    std::tm tm {};
    tm.tm_isdst = -1;
    tm.tm_year = ((Date >> 9) & 127) + 1980 - 1900;
    tm.tm_mon = ((Date >> 5) & 15) - 1;
    tm.tm_mday = Date & 31;
    tm.tm_hour = (Time >> 11) & 31;
    tm.tm_min = (Time >> 5) & 63;
    tm.tm_sec = (Time << 1) & 62;
    return std::mktime(&tm);
}

// Whether an entry's local header agrees with its central one, compared as libzip compares them: the
// sums and sizes of a local header marked for a data descriptor may all be 0.
bool Agree(const THeader& Central, const THeader& Local)
{
    if (Central.Needed < Local.Needed || Central.Method != Local.Method || Central.Name != Local.Name
        || ((Central.Time != Local.Time || Central.Date != Local.Date)
            && DosTime(Central.Time, Central.Date) != DosTime(Local.Time, Local.Date)))
        return false;
    if (Central.Crc == Local.Crc && Central.Packed == Local.Packed && Central.Size == Local.Size)
        return true;
    return (Local.Flags & 0x8) && Local.Crc == 0 && Local.Packed == 0 && Local.Size == 0;
}

// The local headers of entries, each read once however many directories name it.
class TLocalHeaders {
public:
    TLocalHeaders(int Fd, Int64 FileSize)
        : FReader(Fd, FileSize, 512)
    {
    }
    // The header at Offset, and the bytes read for it (none when it was read before).
    const std::optional<THeader>& At(quint64 Offset, Int64& Read)
    {
        const auto [place, added] = FRead.try_emplace(Offset);
        Read = 0;
        if (added)
            place->second = this->Read(Offset, Read);
        return place->second;
    }

private:
    std::optional<THeader> Read(quint64 Offset, Int64& Read)
    {
        Read = 30;
        const char* h
            = Offset > quint64(std::numeric_limits<Int64>::max()) ? nullptr : FReader.At(Int64(Offset), 30);
        if (!h || Le(h, 4) != 0x04034b50)
            return std::nullopt;
        char header[30];
        std::memcpy(header, h, sizeof header);
        const qsizetype variable = qsizetype(Le(h + 26, 2) + Le(h + 28, 2));
        Read += variable;
        const char* v = FReader.At(Int64(Offset) + 30, variable);
        THeader local;
        if (!v || !ReadsHeader(false, header, v, local))
            return std::nullopt;
        return local;
    }
    TWindowReader FReader;
    std::unordered_map<quint64, std::optional<THeader>> FRead;
};

// Whether every entry of the directory at Offset lies before it and has a local header that agrees
// with its central one, as libzip checks a directory against the archive; Stopped when Over tells
// that the reads took more than their budget.
template <typename TOver>
bool EntriesAgree(const TWalk& Walked, Int64 Offset, TLocalHeaders& Locals, TOver Over, bool& Stopped)
{
    if (Walked.Headers.empty())
        return true;
    quint64 lowest = Walked.Headers[0].Local;
    quint64 highest = lowest;
    for (const THeader& entry : Walked.Headers) {
        lowest = std::min(lowest, entry.Local);
        highest = std::max(highest, entry.Local + entry.Packed + quint64(entry.Name.size()) + 30);
        if (lowest > quint64(Offset) || highest > quint64(Offset))
            return false;
        Int64 read = 0;
        const std::optional<THeader>& local = Locals.At(entry.Local, read);
        if (Over(read)) {
            Stopped = true;
            return false;
        }
        if (!local || !Agree(entry, *local))
            return false;
    }
    return true;
}

// The end libzip is shown of an archive: the one end record it finds (with the zip64 locator that
// stood before it), the archive's comment, the directory of entries the record names, or why the
// archive is not opened.
struct TEnd {
    QByteArray Record;
    QByteArray Comment;
    std::optional<TDirectory> Directory;
    QString Refusal;
};

// Picks the one end record of the archive whose directory libzip is to read. Where its records name
// one directory of entries, that one; where they name several, each is read once: the one read whole,
// or of those the one whose entries' local headers agree with it; an archive that leaves more than one,
// or none that agrees, is refused, and so is one whose directories cannot be read within the archive's
// size and AbZipEndReadSlack; where none reads whole, libzip is shown the last for its own fault. A
// record naming no entries names no directory to choose: where no record names entries, libzip is shown
// one naming an empty directory, and an archive without one is none.
TEnd EndOf(int Fd, Int64 FileSize)
{
    TEnd end;
    const Int64 tailAt = std::max<Int64>(0, FileSize - TailSize);
    QByteArray tail(qsizetype(FileSize - tailAt), Qt::Uninitialized);
    errno = 0;
    if (!ReadAt(Fd, tail.data(), tail.size(), tailAt)) {
        end.Refusal = ZipErrorText(ZIP_ER_READ, errno ? errno : EIO);
        return end;
    }
    // Records may name places all over the file: each is read alone.
    TWindowReader reader(Fd, FileSize, 56);
    TWindowReader entries(Fd, FileSize, 56);
    struct TRecord {
        qsizetype At;
        std::optional<TDirectory> Directory;
    };
    std::vector<TRecord> records;
    const char* data = tail.constData();
    // libzip leaves room for the locator before the first record when the file is long enough.
    for (qsizetype at = tail.size() >= TailSize ? 20 : 0; at + 22 <= tail.size(); ++at) {
        const void* found = std::memchr(data + at, 'P', std::size_t(tail.size() - 22 - at + 1));
        if (!found)
            break;
        at = static_cast<const char*>(found) - data;
        if (Le(data + at, 4) == 0x06054b50)
            records.push_back({ at, DirectoryAt(reader, entries, tail, tailAt, at) });
    }
    const auto namesEntries = [](const TRecord& R) { return R.Directory && R.Directory->Size > 0; };
    const auto show = [&](const TRecord& R) {
        const bool locator = R.At >= 20 && Le(data + R.At - 20, 4) == 0x07064b50;
        end.Record = tail.mid(R.At - (locator ? 20 : 0), locator ? 42 : 22);
        end.Record[end.Record.size() - 2] = 0;
        end.Record[end.Record.size() - 1] = 0;
        end.Comment = tail.mid(R.At + 22, qsizetype(Le(data + R.At + 20, 2)));
        if (namesEntries(R))
            end.Directory = R.Directory;
        return end;
    };
    std::vector<const TRecord*> named;
    std::set<std::tuple<Int64, Int64, quint64, bool>> directories;
    for (const TRecord& r : records) {
        if (!namesEntries(r))
            continue;
        named.push_back(&r);
        directories.insert(
            { r.Directory->Offset, r.Directory->Size, r.Directory->Entries, r.Directory->Zip64 });
    }
    if (named.empty()) {
        const auto empty = std::find_if(
            records.begin(), records.end(), [](const TRecord& R) { return R.Directory.has_value(); });
        if (empty != records.end())
            return show(*empty);
        end.Refusal = ZipErrorText(ZIP_ER_NOZIP);
        return end;
    }
    if (directories.size() == 1)
        return show(*named.front());

    const Int64 budget = FileSize + AbZipEndReadSlack;
    TWindowReader walker(Fd, FileSize, 512);
    walker.Hold(tail, tailAt);
    TLocalHeaders locals(Fd, FileSize);
    // The bytes of the entries and local headers read count against the budget.
    Int64 spent = 0;
    const auto over = [&](Int64 Bytes) {
        spent += Bytes;
        return spent > budget;
    };
    const auto costly = [&] {
        end.Refusal
            = QStringLiteral("its end records name directories that would take more than %1 bytes to read")
                  .arg(budget);
        return end;
    };
    // Each place and size is walked once, whatever the records count there; a directory read whole is
    // the one named by the records that count its entries.
    struct TWhole {
        const TRecord* Record;
        TWalk Walk;
    };
    std::vector<TWhole> wholes;
    std::set<std::pair<Int64, Int64>> walked;
    for (const TRecord* r : named) {
        const TDirectory& d = *r->Directory;
        if (!walked.insert({ d.Offset, d.Size }).second)
            continue;
        TWalk w = Walk(walker, d.Offset, d.Size, true, over);
        if (w.Stopped)
            return costly();
        if (!w.Whole)
            continue;
        const auto counting = std::find_if(named.begin(), named.end(), [&](const TRecord* Other) {
            const TDirectory& o = *Other->Directory;
            return o.Offset == d.Offset && o.Size == d.Size && Counts(o, w.Entries);
        });
        if (counting != named.end())
            wholes.push_back({ *counting, std::move(w) });
    }
    if (wholes.empty())
        return show(*named.back());
    if (wholes.size() == 1)
        return show(*wholes.front().Record);
    const TRecord* agreeing = nullptr;
    for (const TWhole& w : wholes) {
        bool stopped = false;
        const bool agree = EntriesAgree(w.Walk, w.Record->Directory->Offset, locals, over, stopped);
        if (stopped)
            return costly();
        if (agree && agreeing) {
            end.Refusal = QStringLiteral("more than one end record names a central directory");
            return end;
        }
        if (agree)
            agreeing = w.Record;
    }
    if (!agreeing) {
        end.Refusal = QStringLiteral("more than one end record names a central directory");
        return end;
    }
    return show(*agreeing);
}

bool WriteAll(int fd, const char* data, zip_int64_t size)
{
    return Whole(size, [&](Int64 Done, Int64 Left) { return ::write(fd, data + Done, size_t(Left)); });
}

} // namespace

// What libzip reads and writes an archive through. It reads the archive's bytes from the kit's own
// descriptor, the directory the kit chose from a copy that the names are then checked on, then TailSize
// zero bytes and the one end record the kit chose, so that libzip's search of the last bytes finds that
// record alone. Writes go to a temporary file beside the archive, which the commit renames over it with
// the archive's comment after the end record libzip wrote.
struct TAbZipSource {
    TAbZipSource() { zip_error_init(&Error); }
    ~TAbZipSource()
    {
        Rollback();
        if (Fd >= 0)
            ::close(Fd);
        if (Folder >= 0)
            ::close(Folder);
        zip_error_fini(&Error);
    }
    TAbZipSource(const TAbZipSource&) = delete;
    TAbZipSource& operator=(const TAbZipSource&) = delete;

    static zip_int64_t Callback(void* State, void* Data, zip_uint64_t Length, zip_source_cmd_t Command)
    {
        return static_cast<TAbZipSource*>(State)->Run(Data, Length, Command);
    }
    Int64 ShownSize() const { return FileSize == 0 ? 0 : FileSize + TailSize + End.size(); }

    bool Writable = false;
    // The folder holding the archive, and the archive's name in it.
    int Folder = -1;
    QByteArray Name;
    // The archive, or -1 where there is none yet.
    int Fd = -1;
    Int64 FileSize = 0;
    mode_t Mode = 0;
    time_t Modified = 0;
    QByteArray End;
    QByteArray Comment;
    // The directory libzip is shown, where it lies and its size, and its bytes that libzip has read so
    // far, each read from the archive once.
    Int64 DirectoryOffset = 0;
    Int64 DirectorySize = 0;
    QByteArray Directory;

private:
    zip_int64_t Fail(int Code, int System = 0)
    {
        zip_error_set(&Error, Code, System);
        return -1;
    }
    zip_int64_t Run(void* Data, zip_uint64_t Length, zip_source_cmd_t Command)
    {
        switch (Command) {
        case ZIP_SOURCE_OPEN:
            Position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return Read(static_cast<char*>(Data), Length);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t at = zip_source_seek_compute_offset(
                zip_uint64_t(Position), zip_uint64_t(ShownSize()), Data, Length, &Error);
            if (at < 0)
                return -1;
            Position = at;
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return Position;
        case ZIP_SOURCE_STAT: {
            // libzip takes a missing archive for a new one.
            if (Fd < 0)
                return Fail(ZIP_ER_READ, ENOENT);
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, Data, Length, &Error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->size = zip_uint64_t(ShownSize());
            st->mtime = Modified;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&Error, Data, Length);
        case ZIP_SOURCE_SUPPORTS:
            return Writable ? ZIP_SOURCE_SUPPORTS_WRITABLE : ZIP_SOURCE_SUPPORTS_SEEKABLE;
        case ZIP_SOURCE_BEGIN_WRITE:
            return BeginWrite();
        case ZIP_SOURCE_WRITE:
            return Write(static_cast<const char*>(Data), Length);
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t at = zip_source_seek_compute_offset(
                zip_uint64_t(OutPosition), zip_uint64_t(OutSize), Data, Length, &Error);
            if (at < 0)
                return -1;
            OutPosition = at;
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return OutPosition;
        case ZIP_SOURCE_COMMIT_WRITE:
            return Commit();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            Rollback();
            return 0;
        case ZIP_SOURCE_REMOVE:
            if (::unlinkat(Folder, Name.constData(), 0) != 0)
                return Fail(ZIP_ER_REMOVE, errno);
            return 0;
        default:
            return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    // Holds at least the directory's first Bytes bytes, reading on in pieces of 64 KiB at least, since
    // libzip reads it entry by entry.
    bool HoldDirectory(Int64 Bytes)
    {
        const qsizetype held = Directory.size();
        if (Bytes <= held)
            return true;
        const Int64 want = std::min(DirectorySize, std::max<Int64>(Bytes, held + 64 * 1024));
        Directory.resize(qsizetype(want));
        if (ReadAt(Fd, Directory.data() + held, want - held, DirectoryOffset + held))
            return true;
        Directory.resize(held);
        return false;
    }
    // Small reads (libzip reads entries piece by piece) are served from a window of the file.
    bool ReadFile(char* Out, Int64 Size, Int64 At)
    {
        constexpr qsizetype window = 64 * 1024;
        if (Size >= window)
            return ReadAt(Fd, Out, Size, At);
        if (!Window)
            Window.emplace(Fd, FileSize, window);
        const char* bytes = Window->At(At, qsizetype(Size));
        if (bytes)
            std::memcpy(Out, bytes, size_t(Size));
        return bytes != nullptr;
    }
    zip_int64_t Read(char* Out, zip_uint64_t Length)
    {
        const Int64 n = std::min<Int64>(
            Int64(std::min<zip_uint64_t>(Length, zip_uint64_t(std::numeric_limits<Int64>::max()))),
            ShownSize() - Position);
        for (Int64 done = 0; done < n;) {
            const Int64 at = Position + done;
            Int64 piece = 0;
            if (at >= DirectoryOffset && at - DirectoryOffset < DirectorySize) {
                piece = std::min(n - done, DirectoryOffset + DirectorySize - at);
                errno = 0;
                if (!HoldDirectory(at + piece - DirectoryOffset))
                    return Fail(ZIP_ER_READ, errno ? errno : EIO);
                std::memcpy(Out + done, Directory.constData() + (at - DirectoryOffset), size_t(piece));
            } else if (at < FileSize) {
                piece = std::min(n - done, (at < DirectoryOffset ? DirectoryOffset : FileSize) - at);
                errno = 0;
                if (!ReadFile(Out + done, piece, at))
                    return Fail(ZIP_ER_READ, errno ? errno : EIO);
            } else if (at < FileSize + TailSize) {
                piece = std::min(n - done, FileSize + TailSize - at);
                std::memset(Out + done, 0, size_t(piece));
            } else {
                piece = n - done;
                std::memcpy(Out + done, End.constData() + (at - FileSize - TailSize), size_t(piece));
            }
            done += piece;
        }
        Position += std::max<Int64>(n, 0);
        return std::max<Int64>(n, 0);
    }

    zip_int64_t BeginWrite()
    {
        static thread_local std::mt19937 random { std::random_device {}() };
        for (int attempt = 0; attempt < 100 && Out < 0; ++attempt) {
            OutName = Name + '.' + QByteArray::number(quint32(random()), 36);
            Out = ::openat(Folder, OutName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (Out < 0 && errno != EEXIST)
                break;
        }
        if (Out < 0)
            return Fail(ZIP_ER_TMPOPEN, errno);
        // The new archive keeps the old one's permissions.
        if (Fd >= 0)
            ::fchmod(Out, Mode & 07777);
        OutPosition = 0;
        OutSize = 0;
        return 0;
    }
    zip_int64_t Write(const char* Data, zip_uint64_t Length)
    {
        if (!Whole(Int64(Length), [&](Int64 Done, Int64 Left) {
                return ::pwrite(Out, Data + Done, size_t(Left), off_t(OutPosition + Done));
            }))
            return Fail(ZIP_ER_WRITE, errno ? errno : ENOSPC);
        OutPosition += Int64(Length);
        OutSize = std::max(OutSize, OutPosition);
        return zip_int64_t(Length);
    }
    zip_int64_t Commit()
    {
        // libzip wrote no comment: the end record is the last thing written.
        if (!Comment.isEmpty()) {
            char record[22];
            if (OutSize < 22 || !ReadAt(Out, record, 22, OutSize - 22) || Le(record, 4) != 0x06054b50
                || Le(record + 20, 2) != 0)
                return Fail(ZIP_ER_INTERNAL);
            const char length[2] = { char(Comment.size() & 0xFF), char(Comment.size() >> 8) };
            OutPosition = OutSize - 2;
            if (Write(length, 2) < 0 || Write(Comment.constData(), zip_uint64_t(Comment.size())) < 0)
                return -1;
        }
        const int out = Out;
        Out = -1;
        if (::close(out) != 0) {
            const int error = errno;
            ::unlinkat(Folder, OutName.constData(), 0);
            return Fail(ZIP_ER_WRITE, error);
        }
        if (::renameat(Folder, OutName.constData(), Folder, Name.constData()) != 0) {
            const int error = errno;
            ::unlinkat(Folder, OutName.constData(), 0);
            return Fail(ZIP_ER_RENAME, error);
        }
        return 0;
    }
    void Rollback()
    {
        if (Out < 0)
            return;
        ::close(Out);
        Out = -1;
        ::unlinkat(Folder, OutName.constData(), 0);
    }

    zip_error_t Error;
    Int64 Position = 0;
    std::optional<TWindowReader> Window;
    int Out = -1;
    QByteArray OutName;
    Int64 OutPosition = 0;
    Int64 OutSize = 0;
};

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
    auto source = std::make_unique<TAbZipSource>();
    source->Writable = Create;
    // The archive is opened in the folder held, where a new one is written and renamed.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    source->Name = path.mid(slash + 1);
    if (source->Name.isEmpty())
        source->Name = ".";
    source->Folder = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (source->Folder < 0)
        Raise(ZipErrorText(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN, errno));
    // It is read through a descriptor of the kit's own, which opens without waiting, since a FIFO in
    // the archive's place would wait for a writer.
    const int fd = ::openat(source->Folder, source->Name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int openError = errno;
    struct stat st { };
    const bool stated = fd >= 0 && ::fstat(fd, &st) == 0;
    const int statError = errno;
    if (stated && S_ISREG(st.st_mode)) {
        source->Fd = fd;
        source->FileSize = Int64(st.st_size);
        source->Mode = st.st_mode;
        source->Modified = st.st_mtim.tv_sec;
        if (source->FileSize > 0) {
            const TEnd end = EndOf(fd, source->FileSize);
            if (!end.Refusal.isEmpty())
                Raise(end.Refusal);
            source->End = end.Record;
            source->Comment = end.Comment;
            FDirectory = end.Directory;
            if (FDirectory) {
                source->DirectoryOffset = FDirectory->Offset;
                source->DirectorySize = FDirectory->Size;
            }
        }
    } else if (!Create || fd >= 0 || openError != ENOENT) {
        // The faults libzip tells of a name, from what the descriptor showed.
        if (fd >= 0) {
            ::close(fd);
            Raise(ZipErrorText(stated ? ZIP_ER_OPNOTSUPP : ZIP_ER_READ, statError));
        }
        if (openError == ENOENT)
            Raise(ZipErrorText(ZIP_ER_NOENT));
        struct stat named { };
        if (::stat(path.constData(), &named) != 0)
            Raise(ZipErrorText(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_READ, errno));
        Raise(ZipErrorText(S_ISREG(named.st_mode) ? ZIP_ER_OPEN : ZIP_ER_OPNOTSUPP, openError));
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* shown = zip_source_function_create(TAbZipSource::Callback, source.get(), &error);
    FZip = shown ? zip_open_from_source(shown, Create ? ZIP_CREATE : ZIP_RDONLY, &error) : nullptr;
    if (!FZip) {
        if (shown)
            zip_source_free(shown);
        FDirectory.reset();
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        Raise(text);
    }
    zip_error_fini(&error);
    FSource = std::move(source);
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
    FSource.reset();
}

void TAbZipKit::Discard()
{
    if (FZip)
        zip_discard(FZip);
    FZip = nullptr;
    FSource.reset();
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
    if (!FSource || FSource->Fd < 0 || !FDirectory)
        return spaced;
    // The directory libzip was shown is the one it read.
    TWindowReader reader(FSource->Fd, FSource->FileSize);
    reader.Hold(FSource->Directory, FSource->DirectoryOffset);
    const TWalk walk = Walk(reader, FDirectory->Offset, FDirectory->Size, true, [](Int64) { return false; });
    if (!walk.Whole || walk.Headers.size() != std::size_t(count))
        return spaced;
    std::vector<bool> zero(std::size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const THeader& h = walk.Headers[std::size_t(i)];
        const char* read = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!read || h.Name != read)
            return spaced;
        zero[std::size_t(i)] = h.HadZero;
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
