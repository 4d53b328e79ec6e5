#include "platform/zip/AbZipChoice.h"
#include "platform/zip/AbZipEntries.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

using TDirectory = TAbZipDirectory;
using TReader = TAbZipWindowReader;
const auto Le = AbZipLe;

constexpr quint32 Zip64EndSignature = 0x06064b50;
constexpr quint32 LocatorSignature = 0x07064b50;
constexpr qsizetype Zip64EndSize = 56;
constexpr qsizetype LocatorSize = 20;
// The end record lies in the file's last bytes: its own and a comment of up to 65 535 bytes. The zip64
// locator, where there is one, stands right before it.
constexpr Int64 SearchedSize = AbZipEndSize + 65535;

bool IsEntryAt(TReader& Reader, Int64 At)
{
    const char* h = Reader.At(At, 4);
    return h && Le(h, 4) == AbZipCentralSignature;
}

// The directory the end record at Record of the file's last bytes Tail (from TailAt) names; none where
// the record names no directory of this file. A directory of entries must begin with an entry. Zip64 records
// are read through Reader, the first entries through Entries, so that records naming one place read it once.
std::optional<TDirectory> DirectoryAt(
    TReader& Reader, TReader& Entries, const QByteArray& Tail, Int64 TailAt, qsizetype Record)
{
    const char* e = Tail.constData() + Record;
    const Int64 recordAt = TailAt + Record;
    TDirectory d;
    if (Record >= LocatorSize && Le(e - LocatorSize, 4) == LocatorSignature) {
        // A zip64 locator right before the record: the zip64 record it names, which lies before the
        // locator, names the directory. Records, locator and directory all lie on the one disk.
        const char* locator = e - LocatorSize;
        const quint64 at = Le(locator + 8, 8);
        if (at > quint64(recordAt - LocatorSize) || quint64(recordAt - LocatorSize) - at < Zip64EndSize)
            return std::nullopt;
        const char* z = Reader.At(Int64(at), Zip64EndSize);
        if (!z || Le(z, 4) != Zip64EndSignature)
            return std::nullopt;
        const quint64 count = Le(z + 24, 8);
        const quint64 size = Le(z + 40, 8);
        const quint64 offset = Le(z + 48, 8);
        // The directory ends before the zip64 record, and holds at least its entries' fixed parts.
        if (Le(locator + 4, 4) != 0 || Le(z + 16, 4) != 0 || Le(z + 20, 4) != 0 || count != Le(z + 32, 8)
            || offset > at || size > at - offset || count > size / AbZipCentralSize)
            return std::nullopt;
        d = TDirectory { Int64(offset), Int64(size), count, true };
    } else {
        if (Le(e + 4, 4) != 0 || Le(e + 8, 2) != Le(e + 10, 2))
            return std::nullopt;
        d = TDirectory { Int64(Le(e + 16, 4)), Int64(Le(e + 12, 4)), Le(e + 10, 2), false };
    }
    if (d.Offset + d.Size > recordAt || qsizetype(Le(e + 20, 2)) > Tail.size() - Record - AbZipEndSize)
        return std::nullopt;
    if (d.Size == 0 ? d.Entries != 0 : d.Size < AbZipCentralSize || !IsEntryAt(Entries, d.Offset))
        return std::nullopt;
    return d;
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
bool Agree(const TAbZipHeader& Central, const TAbZipHeader& Local)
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
    const std::optional<TAbZipHeader>& At(quint64 Offset, Int64& Read)
    {
        const auto [place, added] = FRead.try_emplace(Offset);
        Read = 0;
        if (added)
            place->second = this->Read(Offset, Read);
        return place->second;
    }

private:
    std::optional<TAbZipHeader> Read(quint64 Offset, Int64& Read)
    {
        Read = AbZipLocalSize;
        const char* h = Offset > quint64(std::numeric_limits<Int64>::max())
            ? nullptr
            : FReader.At(Int64(Offset), AbZipLocalSize);
        if (!h || Le(h, 4) != AbZipLocalSignature)
            return std::nullopt;
        char header[AbZipLocalSize];
        std::memcpy(header, h, sizeof header);
        const qsizetype variable = qsizetype(Le(h + 26, 2) + Le(h + 28, 2));
        Read += variable;
        const char* v = FReader.At(Int64(Offset) + AbZipLocalSize, variable);
        TAbZipHeader local;
        if (!v || !AbZipReadsHeader(false, header, v, local))
            return std::nullopt;
        return local;
    }
    TReader FReader;
    std::unordered_map<quint64, std::optional<TAbZipHeader>> FRead;
};

// Whether every entry of the directory at Offset lies before it and has a local header that agrees
// with its central one, as libzip checks a directory against the archive; Stopped when Over tells
// that the reads took more than their budget.
template <typename TOver>
bool EntriesAgree(
    const std::vector<TAbZipHeader>& Headers, Int64 Offset, TLocalHeaders& Locals, TOver Over, bool& Stopped)
{
    if (Headers.empty())
        return true;
    quint64 lowest = Headers[0].Local;
    quint64 highest = lowest;
    for (const TAbZipHeader& entry : Headers) {
        lowest = std::min(lowest, entry.Local);
        highest = std::max(
            highest, entry.Local + entry.Packed + quint64(entry.Name.Name.size()) + AbZipLocalSize);
        if (lowest > quint64(Offset) || highest > quint64(Offset))
            return false;
        Int64 read = 0;
        const std::optional<TAbZipHeader>& local = Locals.At(entry.Local, read);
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
    // The last bytes, with room for a locator before the first record searched.
    const Int64 tailAt = std::max<Int64>(0, FileSize - SearchedSize - LocatorSize);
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
    for (qsizetype at = qsizetype(std::max<Int64>(0, tail.size() - SearchedSize));
         at + AbZipEndSize <= tail.size(); ++at) {
        const void* found = std::memchr(data + at, 'P', std::size_t(tail.size() - AbZipEndSize - at + 1));
        if (!found)
            break;
        at = static_cast<const char*>(found) - data;
        if (Le(data + at, 4) == AbZipEndSignature)
            records.push_back({ at, DirectoryAt(reader, entries, tail, tailAt, at) });
    }
    const auto show = [&](const TRecord& R) {
        end.Directory = R.Directory;
        end.RecordAt = tailAt + R.At;
        end.Comment = tail.mid(R.At + AbZipEndSize, qsizetype(Le(data + R.At + 20, 2)));
        // What follows: zeros (padding) and records naming the same directory again say nothing more.
        auto next = records.begin();
        for (qsizetype at = R.At + AbZipEndSize + end.Comment.size(); at < tail.size() && !end.Followed;) {
            next = std::find_if(next, records.end(), [&](const TRecord& O) { return O.At >= at; });
            if (next != records.end() && next->At == at && next->Directory == R.Directory) {
                at += AbZipEndSize + qsizetype(Le(data + at + 20, 2));
                continue;
            }
            end.Followed = data[at] != 0;
            ++at;
        }
        return end;
    };
    const auto refuse = [&](const QString& Why) {
        end.Refusal = Why;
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
        return refuse(AbZipErrorText(ZIP_ER_NOZIP));
    }
    if (directories.size() == 1)
        return show(*named.front());

    // What is read counts against the bytes the file holds, not its size: the holes of a sparse file
    // cost nothing to make.
    const Int64 budget = AbZipBytesHeld(Fd, FileSize) + Slack;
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
        return refuse(
            QStringLiteral("its end records name directories that would take more than %1 bytes to read")
                .arg(budget));
    };
    const auto several
        = [&] { return refuse(QStringLiteral("more than one end record names a central directory")); };
    // Each place and size is walked once, whatever the records count there; a directory read whole is
    // the one named by the records that count its entries.
    struct TWhole {
        const TRecord* Record;
        std::vector<TAbZipHeader> Headers;
    };
    std::vector<TWhole> wholes;
    std::set<std::pair<Int64, Int64>> walked;
    for (const TRecord* r : named) {
        const TDirectory& d = *r->Directory;
        if (!walked.insert({ d.Offset, d.Size }).second)
            continue;
        std::vector<TAbZipHeader> headers;
        const TAbZipWalk w = AbZipWalk(walker, d.Offset, d.Size, [&](TAbZipHeader& Entry, Int64 Bytes) {
            headers.push_back(std::move(Entry));
            return over(Bytes);
        });
        if (w.Stopped)
            return costly();
        if (!w.Whole)
            continue;
        const auto counting = std::find_if(named.begin(), named.end(), [&](const TRecord* Other) {
            const TDirectory& o = *Other->Directory;
            return o.Offset == d.Offset && o.Size == d.Size && Counts(o, w.Entries);
        });
        if (counting != named.end())
            wholes.push_back({ *counting, std::move(headers) });
    }
    if (wholes.empty())
        return show(*named.back());
    if (wholes.size() == 1)
        return show(*wholes.front().Record);
    const TRecord* agreeing = nullptr;
    for (const TWhole& w : wholes) {
        bool stopped = false;
        const bool agree = EntriesAgree(w.Headers, w.Record->Directory->Offset, locals, over, stopped);
        if (stopped)
            return costly();
        if (agree && agreeing)
            return several();
        if (agree)
            agreeing = w.Record;
    }
    if (!agreeing)
        return several();
    return show(*agreeing);
}
