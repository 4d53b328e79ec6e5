#include "platform/zip/AbZipEntries.h"

#include <cstring>
#include <limits>
#include <zlib.h>

namespace {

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
    for (; Length - x >= 4; x += 4 + qsizetype(AbZipLe(Data + x + 2, 2))) {
        const qsizetype fieldLength = qsizetype(AbZipLe(Data + x + 2, 2));
        if (fieldLength > Length - x - 4)
            return false;
        Fields.push_back({ quint16(AbZipLe(Data + x, 2)), Data + x + 4, fieldLength });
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
        return AbZipLe(Field.Data + At - Bytes, Bytes);
    }
    bool AtEnd() const { return Ok && At == Field.Length; }
};

} // namespace

bool AbZipReadsHeader(bool Central, const char* Fixed, const char* Variable, TAbZipHeader& Out)
{
    // A local header has no "version made by": its fields stand two bytes earlier.
    const char* f = Central ? Fixed : Fixed - 2;
    const qsizetype nameLength = qsizetype(AbZipLe(f + 28, 2));
    const qsizetype extraLength = qsizetype(AbZipLe(f + 30, 2));
    const qsizetype commentLength = Central ? qsizetype(AbZipLe(f + 32, 2)) : 0;
    Out.Needed = quint16(AbZipLe(f + 6, 2));
    Out.Flags = quint16(AbZipLe(f + 8, 2));
    Out.Method = quint16(AbZipLe(f + 10, 2));
    Out.Time = quint16(AbZipLe(f + 12, 2));
    Out.Date = quint16(AbZipLe(f + 14, 2));
    Out.Crc = quint32(AbZipLe(f + 16, 4));
    if ((Out.Flags & 0x800)
        && (!IsLibzipUtf8(Variable, nameLength, true)
            || !IsLibzipUtf8(Variable + nameLength + extraLength, commentLength, false)))
        return false;
    std::vector<TField> fields;
    if (!ParseExtra(Variable + nameLength, extraLength, fields))
        return false;
    quint64 packed = AbZipLe(f + 20, 4);
    quint64 size = AbZipLe(f + 24, 4);
    quint64 local = Central ? AbZipLe(f + 42, 4) : 0;
    quint64 disk = Central ? AbZipLe(f + 34, 2) : 0;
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
            if ((n != 24 && n != 28) || (n == 28 && disk != AbZipLe(z + 24, 4)) || size != AbZipLe(z, 8)
                || packed != AbZipLe(z + 8, 8) || local != AbZipLe(z + 16, 8))
                return false;
        }
    }
    if (local > quint64(std::numeric_limits<Int64>::max()))
        return false;
    // WinZip's encryption needs its field as libzip knows it, which names the real method.
    if (Out.Method == 99) {
        const TField* aes = FirstField(fields, 0x9901);
        if (!aes || aes->Length != 7 || (AbZipLe(aes->Data, 2) != 1 && AbZipLe(aes->Data, 2) != 2)
            || std::memcmp(aes->Data + 2, "AE", 2) != 0 || quint8(aes->Data[4]) < 1
            || quint8(aes->Data[4]) > 3)
            return false;
        Out.Method = quint16(AbZipLe(aes->Data + 5, 2));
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
        && AbZipLe(unicode->Data + 1, 4)
            == crc32(0, reinterpret_cast<const Bytef*>(name.constData()), uInt(name.size()))
        && IsLibzipUtf8(unicode->Data + 5, unicode->Length - 5, false)) {
        name = QByteArray(unicode->Data + 5, unicode->Length - 5);
        Out.Name.HadZero = false;
    }
    return true;
}

TAbZipWalk AbZipWalk(TAbZipWindowReader& Reader, Int64 Offset, Int64 Size, const TAbZipVisit& Visit)
{
    TAbZipWalk w;
    quint64 left = quint64(Size);
    Int64 at = Offset;
    while (left > 0) {
        if (left < quint64(AbZipCentralSize))
            return w;
        const char* h = Reader.At(at, AbZipCentralSize);
        if (!h || AbZipLe(h, 4) != AbZipCentralSignature) {
            w.NoEntry = true;
            return w;
        }
        const quint64 variable = AbZipLe(h + 28, 2) + AbZipLe(h + 30, 2) + AbZipLe(h + 32, 2);
        if (variable > left - AbZipCentralSize)
            return w;
        // The next read may move the window.
        char header[AbZipCentralSize];
        std::memcpy(header, h, sizeof header);
        const char* v = Reader.At(at + AbZipCentralSize, qsizetype(variable));
        TAbZipHeader entry;
        if (!v || !AbZipReadsHeader(true, header, v, entry)) {
            w.NoEntry = true;
            return w;
        }
        ++w.Entries;
        left -= AbZipCentralSize + variable;
        at += Int64(AbZipCentralSize + variable);
        if (Visit(entry, Int64(AbZipCentralSize + variable))) {
            w.Stopped = true;
            return w;
        }
    }
    w.Whole = true;
    return w;
}

std::optional<std::vector<TAbZipName>> AbZipDirectoryNames(
    TAbZipWindowReader& Reader, Int64 Offset, Int64 Size)
{
    std::vector<TAbZipName> names;
    const TAbZipWalk walk = AbZipWalk(Reader, Offset, Size, [&](TAbZipHeader& Entry, Int64) {
        names.push_back(std::move(Entry.Name));
        return false;
    });
    if (!walk.Whole)
        return std::nullopt;
    return names;
}
