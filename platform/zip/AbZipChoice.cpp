#include "platform/zip/AbZipChoice.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <zlib.h>

QString AbZipErrorText(int Code, int System)
{
    zip_error_t error;
    zip_error_init_with_code(&error, Code);
    if (System >= 0)
        zip_error_set(&error, Code, System);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

bool AbZipReadAt(int Fd, char* Data, Int64 Size, Int64 Offset)
{
    return AbZipWhole(Size,
        [&](Int64 Done, Int64 Left) { return ::pread(Fd, Data + Done, size_t(Left), off_t(Offset + Done)); });
}

quint64 AbZipLe(const char* P, int Bytes)
{
    quint64 v = 0;
    for (int i = Bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(P[i]);
    return v;
}

TAbZipWindowReader::TAbZipWindowReader(int Fd, Int64 FileSize, qsizetype First)
    : FFd(Fd)
    , FFileSize(FileSize)
    , FFirst(First)
{
}

void TAbZipWindowReader::Hold(const QByteArray& Bytes, Int64 At)
{
    FHeld = Bytes;
    FHeldAt = At;
}

const char* TAbZipWindowReader::At(Int64 At, qsizetype N)
{
    constexpr qsizetype most = 64 * 1024;
    if (At < 0 || N > FFileSize - At)
        return nullptr;
    if (At >= FHeldAt && At + N <= FHeldAt + FHeld.size())
        return FHeld.constData() + (At - FHeldAt);
    if (At < FAt || At + N > FAt + FData.size()) {
        const bool goesOn = !FData.isEmpty() && At >= FAt && At <= FAt + FData.size();
        FWindow = goesOn ? std::max(FFirst, std::min(most, 2 * FWindow)) : FFirst;
        const Int64 want = std::min<Int64>(FFileSize - At, std::max<Int64>(N, FWindow));
        FData.resize(qsizetype(want));
        if (!AbZipReadAt(FFd, FData.data(), want, At)) {
            FData.clear();
            return nullptr;
        }
        FAt = At;
    }
    return FData.constData() + (At - FAt);
}

namespace {

using TDirectory = TAbZipDirectory;
using TReader = TAbZipWindowReader;
const auto Le = AbZipLe;

constexpr quint32 Zip64EndSignature = 0x06064b50;
constexpr quint32 LocatorSignature = 0x07064b50;
constexpr quint32 CentralSignature = 0x02014b50;
constexpr quint32 LocalSignature = 0x04034b50;
constexpr qsizetype CentralSize = 46;
constexpr qsizetype LocalSize = 30;
constexpr qsizetype Zip64EndSize = 56;
constexpr qsizetype LocatorSize = 20;

bool IsEntryAt(TReader& Reader, Int64 At)
{
    const char* h = Reader.At(At, 4);
    return h && Le(h, 4) == CentralSignature;
}

// The directory the end record at Record of the file's last bytes Tail (from TailAt) names, as libzip
// reads the record; none where libzip would take the record for no end. A directory of entries must
// begin with an entry. Zip64 records are read through Reader, the first entries through Entries, so
// that records naming one place read it once.
std::optional<TDirectory> DirectoryAt(
    TReader& Reader, TReader& Entries, const QByteArray& Tail, Int64 TailAt, qsizetype Record)
{
    const char* e = Tail.constData() + Record;
    const Int64 recordAt = TailAt + Record;
    TDirectory d;
    if (Record >= LocatorSize && Le(e - LocatorSize, 4) == LocatorSignature) {
        // A zip64 locator right before the record: libzip reads the zip64 record it names instead,
        // which lies before the locator.
        const char* locator = e - LocatorSize;
        quint64 disks = Le(locator + 4, 2);
        quint64 disk = Le(locator + 6, 2);
        const quint64 at = Le(locator + 8, 8);
        if (at > quint64(recordAt - LocatorSize) || quint64(recordAt - LocatorSize) - at < Zip64EndSize)
            return std::nullopt;
        const char* z = Reader.At(Int64(at), Zip64EndSize);
        if (!z || Le(z, 4) != Zip64EndSignature)
            return std::nullopt;
        if (disks == 0xFFFF)
            disks = Le(z + 16, 4);
        if (disk == 0xFFFF)
            disk = Le(z + 20, 4);
        const quint64 count = Le(z + 24, 8);
        const quint64 size = Le(z + 40, 8);
        const quint64 offset = Le(z + 48, 8);
        // The directory ends before the zip64 record, and holds at least its entries' fixed parts.
        if (disks != 0 || disk != 0 || count != Le(z + 32, 8) || offset > at || size > at - offset
            || count > size / CentralSize)
            return std::nullopt;
        d = TDirectory { Int64(offset), Int64(size), count, true };
    } else {
        if (Le(e + 4, 4) != 0 || Le(e + 8, 2) != Le(e + 10, 2))
            return std::nullopt;
        d = TDirectory { Int64(Le(e + 16, 4)), Int64(Le(e + 12, 4)), Le(e + 10, 2), false };
    }
    if (d.Offset + d.Size > recordAt || qsizetype(Le(e + 20, 2)) > Tail.size() - Record - AbZipEndSize)
        return std::nullopt;
    if (d.Size == 0 ? d.Entries != 0 : d.Size < CentralSize || !IsEntryAt(Entries, d.Offset))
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
    TAbZipName Name;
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
    QByteArray& name = Out.Name.Name;
    name = QByteArray(Variable, nameLength);
    Out.Name.HadZero = name.contains('\0');
    name.replace('\0', ' ');
    // A Unicode path field summing the name as read, and holding UTF-8, is taken in its place.
    const TField* unicode = FirstField(fields, 0x7075);
    if (unicode && unicode->Length >= 5 && unicode->Data[0] == 1
        && Le(unicode->Data + 1, 4)
            == crc32(0, reinterpret_cast<const Bytef*>(name.constData()), uInt(name.size()))
        && IsLibzipUtf8(unicode->Data + 5, unicode->Length - 5, false)) {
        name = QByteArray(unicode->Data + 5, unicode->Length - 5);
        Out.Name.HadZero = false;
    }
    return true;
}

// What a walk of a directory finds: whether its entries fill its size exactly as libzip reads them,
// and their headers.
struct TWalk {
    bool Whole = false;
    // The walk stopped where it took more than its budget.
    bool Stopped = false;
    std::vector<THeader> Headers;
};

// Reads the Size bytes at Offset entry after entry as libzip reads a directory, until they are used up
// or an entry fails; Over is given the bytes of each entry read and tells whether the reads have taken
// more than their budget.
template <typename TOver> TWalk Walk(TReader& Reader, Int64 Offset, Int64 Size, TOver Over)
{
    TWalk w;
    quint64 left = quint64(Size);
    Int64 at = Offset;
    while (left > 0) {
        const char* h = left < CentralSize ? nullptr : Reader.At(at, CentralSize);
        if (!h || Le(h, 4) != CentralSignature)
            return w;
        const quint64 variable = Le(h + 28, 2) + Le(h + 30, 2) + Le(h + 32, 2);
        if (variable > left - CentralSize)
            return w;
        // The next read may move the window.
        char header[CentralSize];
        std::memcpy(header, h, sizeof header);
        const char* v = Reader.At(at + CentralSize, qsizetype(variable));
        THeader entry;
        if (!v || !ReadsHeader(true, header, v, entry))
            return w;
        w.Headers.push_back(std::move(entry));
        left -= CentralSize + variable;
        at += Int64(CentralSize + variable);
        if (Over(Int64(CentralSize + variable))) {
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
// sums and sizes of a local header marked for a data descriptor may all be 0. Times and dates stored
// alike agree without being turned into times.
bool Agree(const THeader& Central, const THeader& Local)
{
    if (Central.Needed < Local.Needed || Central.Method != Local.Method
        || Central.Name.Name != Local.Name.Name)
        return false;
    if ((Central.Time != Local.Time || Central.Date != Local.Date)
        && DosTime(Central.Time, Central.Date) != DosTime(Local.Time, Local.Date))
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
        Read = LocalSize;
        const char* h = Offset > quint64(std::numeric_limits<Int64>::max())
            ? nullptr
            : FReader.At(Int64(Offset), LocalSize);
        if (!h || Le(h, 4) != LocalSignature)
            return std::nullopt;
        char header[LocalSize];
        std::memcpy(header, h, sizeof header);
        const qsizetype variable = qsizetype(Le(h + 26, 2) + Le(h + 28, 2));
        Read += variable;
        const char* v = FReader.At(Int64(Offset) + LocalSize, variable);
        THeader local;
        if (!v || !ReadsHeader(false, header, v, local))
            return std::nullopt;
        return local;
    }
    TReader FReader;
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
        highest = std::max(highest, entry.Local + entry.Packed + quint64(entry.Name.Name.size()) + LocalSize);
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

} // namespace

TAbZipEnd AbZipEndOf(int Fd, Int64 FileSize, Int64 Slack)
{
    TAbZipEnd end;
    const Int64 tailAt = std::max<Int64>(0, FileSize - AbZipTailSize);
    QByteArray tail(qsizetype(FileSize - tailAt), Qt::Uninitialized);
    errno = 0;
    if (!AbZipReadAt(Fd, tail.data(), tail.size(), tailAt)) {
        end.Refusal = AbZipErrorText(ZIP_ER_READ, errno ? errno : EIO);
        return end;
    }
    // Records may name places all over the file: each is read alone.
    TReader reader(Fd, FileSize, Zip64EndSize);
    TReader entries(Fd, FileSize, Zip64EndSize);
    struct TRecord {
        qsizetype At;
        std::optional<TDirectory> Directory;
    };
    std::vector<TRecord> records;
    const char* data = tail.constData();
    // libzip leaves room for the locator before the first record when the file is long enough.
    for (qsizetype at = tail.size() >= AbZipTailSize ? LocatorSize : 0; at + AbZipEndSize <= tail.size();
         ++at) {
        const void* found = std::memchr(data + at, 'P', std::size_t(tail.size() - AbZipEndSize - at + 1));
        if (!found)
            break;
        at = static_cast<const char*>(found) - data;
        if (Le(data + at, 4) == AbZipEndSignature)
            records.push_back({ at, DirectoryAt(reader, entries, tail, tailAt, at) });
    }
    const auto show = [&](const TRecord& R) {
        end.Directory = R.Directory;
        end.Comment = tail.mid(R.At + AbZipEndSize, qsizetype(Le(data + R.At + 20, 2)));
        return end;
    };
    const auto namesEntries = [](const TRecord& R) { return R.Directory && R.Directory->Size > 0; };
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
        end.Refusal = AbZipErrorText(ZIP_ER_NOZIP);
        return end;
    }
    if (directories.size() == 1)
        return show(*named.front());

    const Int64 budget = FileSize + Slack;
    TReader walker(Fd, FileSize, 512);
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
        TWalk w = Walk(walker, d.Offset, d.Size, over);
        if (w.Stopped)
            return costly();
        if (!w.Whole)
            continue;
        const auto counting = std::find_if(named.begin(), named.end(), [&](const TRecord* Other) {
            const TDirectory& o = *Other->Directory;
            return o.Offset == d.Offset && o.Size == d.Size && Counts(o, w.Headers.size());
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

std::optional<std::vector<TAbZipName>> AbZipDirectoryNames(
    TAbZipWindowReader& Reader, Int64 Offset, Int64 Size)
{
    TWalk walk = Walk(Reader, Offset, Size, [](Int64) { return false; });
    if (!walk.Whole)
        return std::nullopt;
    std::vector<TAbZipName> names;
    names.reserve(walk.Headers.size());
    for (THeader& h : walk.Headers)
        names.push_back(std::move(h.Name));
    return names;
}
