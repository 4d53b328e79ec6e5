/*
 * Reads and changes the version resource of PE programs, and tells 64-bit from 32-bit ELF and PE
 * files. Reader gives bounds-checked little-endian reads that clear a shared ok flag instead of
 * throwing. ReadNode and ForEachChild walk the nested length/key/value/children nodes of a version
 * block, and ParseVersionBlock fills a TVersionResource from them. LocatePEVersionBlock follows
 * the headers, section table and resource directory to the block's bytes, and ChangeVersionBlock
 * patches those bytes in place without changing any size. The running program answers from a
 * resource built from QZ_VERSION.
 */
#include "ExecutableFile.h"

#include "System.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#ifndef QZ_VERSION
#define QZ_VERSION "1.0.0.0"
#endif

namespace {

// Bounds-checked little-endian reads over a byte buffer.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : FData(data)
    {
    }
    bool Has(qint64 offset, qint64 length) const
    {
        // Compares length with the bytes remaining after offset rather than adding offset and
        // length, so large values cannot overflow.
        return offset >= 0 && length >= 0 && offset <= FData.size() && length <= FData.size() - offset;
    }
    std::uint16_t U16(qint64 offset, bool& ok) const
    {
        // ok is only ever cleared, never set, so a caller can chain many reads and test the flag
        // once at the end.
        if (!Has(offset, 2)) {
            ok = false;
            return 0;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(FData.constData() + offset);
        return std::uint16_t(p[0] | (p[1] << 8));
    }
    std::uint32_t U32(qint64 offset, bool& ok) const
    {
        // Both halves share ok; an out-of-range half reads as 0 and clears the flag.
        return std::uint32_t(U16(offset, ok)) | (std::uint32_t(U16(offset + 2, ok)) << 16);
    }
    const QByteArray& Data() const { return FData; }

private:
    const QByteArray& FData;
};

QByteArray ReadExactly(QFile& file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        throw EInOutError(QStringLiteral("Stream read error"));
    QByteArray data = file.read(length);
    // A short read counts as an error, so a 40-byte file fails the 64-byte header read.
    if (data.size() != length)
        throw EInOutError(QStringLiteral("Stream read error"));
    return data;
}

qint64 Align4(qint64 offset)
{
    // Rounds up to a multiple of 4, so 13 becomes 16 and 16 stays 16.
    return (offset + 3) & ~qint64(3);
}

// One node of a version block: its key, value and children, all within [start, start + length).
struct Node {
    qint64 start = 0;
    qint64 length = 0;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    QString key;
    qint64 valueStart = 0;
    qint64 childrenStart = 0;
};

bool ReadNode(const Reader& r, qint64 start, qint64 limit, Node& node)
{
    bool ok = true;
    node.start = start;
    node.length = r.U16(start, ok);
    node.valueLength = r.U16(start + 2, ok);
    node.type = r.U16(start + 4, ok);
    // The six-byte header holds length, value length and type. A node must cover its own header
    // and end within its limit.
    if (!ok || node.length < 6 || start + node.length > limit)
        return false;
    qint64 p = start + 6;
    node.key.clear();
    for (;;) {
        // The key is a NUL-terminated UTF-16 string that must end inside the node.
        if (p + 2 > start + node.length)
            return false;
        const std::uint16_t c = r.U16(p, ok);
        p += 2;
        if (c == 0)
            break;
        node.key.append(QChar(c));
    }
    node.valueStart = Align4(p);
    // Type 1 marks text, whose value length counts UTF-16 characters and is doubled into bytes;
    // any other type gives bytes directly. Type 1 with length 6, for example, spans 12 bytes.
    const qint64 valueBytes = node.type == 1 ? qint64(node.valueLength) * 2 : node.valueLength;
    node.childrenStart = Align4(node.valueStart + valueBytes);
    return node.valueStart + valueBytes <= start + node.length;
}

template <typename Visit> bool ForEachChild(const Reader& r, const Node& parent, Visit visit)
{
    const qint64 end = parent.start + parent.length;
    // Children follow at 4-byte boundaries until fewer than six header bytes remain. One bad
    // child, or a false returned by visit, stops the walk with false.
    for (qint64 p = parent.childrenStart; p + 6 <= end;) {
        Node child;
        if (!ReadNode(r, p, end, child))
            return false;
        if (!visit(child))
            return false;
        p = Align4(p + child.length);
    }
    return true;
}

QString TextValue(const Reader& r, const Node& node)
{
    QString text;
    bool ok = true;
    for (qint64 i = 0; i < node.valueLength; ++i) {
        const std::uint16_t c = r.U16(node.valueStart + 2 * i, ok);
        // Stops at the first NUL or after valueLength characters, whichever comes first, so
        // trailing padding is dropped.
        if (!ok || c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

} // namespace

bool ExecutableIs64Bit(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    const QByteArray head = ReadExactly(file, 0, 64);
    const Reader h(head);
    bool ok = true;
    // An ELF file is judged by its class byte alone; anything else must be a PE file.
    if (head.startsWith("\x7F" "ELF")) {
        // ELFCLASS64 in the identification bytes.
        return head[4] == 2;
    }
    // The 32-bit value at offset 60 gives where the PE header starts. A zero offset, or a wrong
    // first word at offset 0, throws.
    const std::uint32_t peOffset = h.U32(60, ok);
    if (h.U16(0, ok) != 0x5A4D || peOffset == 0)
        throw Exception(QStringLiteral("Invalid executable"));
    const QByteArray pe = ReadExactly(file, peOffset, 248);
    const Reader p(pe);
    if (p.U32(0, ok) != 0x4550)
        throw Exception(QStringLiteral("Invalid executable"));
    // The 16-bit field at offset 4 after the signature decides the result: only 0x014C counts as
    // 32-bit, and every other value counts as 64-bit.
    return p.U16(4, ok) != 0x014C;
}

bool ParseVersionBlock(const QByteArray& Block, TVersionResource& Resource)
{
    const Reader r(Block);
    Node root;
    if (!ReadNode(r, 0, Block.size(), root) || root.key != QLatin1String("VS_VERSION_INFO"))
        return false;
    // Resource is reset only after the root node checks out, so a block that is not a version
    // block leaves it untouched.
    Resource = TVersionResource {};
    bool ok = true;
    // The fixed part is read only when the value has at least 52 bytes and starts with its
    // signature. Otherwise the versions stay zero, but the strings are still read.
    if (root.valueLength >= 52 && r.U32(root.valueStart, ok) == 0xFEEF04BD) {
        Resource.FileVersionMS = r.U32(root.valueStart + 8, ok);
        Resource.FileVersionLS = r.U32(root.valueStart + 12, ok);
        Resource.ProductVersionMS = r.U32(root.valueStart + 16, ok);
        Resource.ProductVersionLS = r.U32(root.valueStart + 20, ok);
    }
    return ok && ForEachChild(r, root, [&](const Node& section) {
        if (section.key == QLatin1String("StringFileInfo"))
            return ForEachChild(r, section, [&](const Node& table) {
                // Table keys are upper-cased so that they match the upper-case keys built in
                // VersionResourceString.
                auto& strings = Resource.StringTables[table.key.toUpper()];
                return ForEachChild(r, table, [&](const Node& entry) {
                    strings[entry.key] = TextValue(r, entry);
                    return true;
                });
            });
        if (section.key == QLatin1String("VarFileInfo"))
            return ForEachChild(r, section, [&](const Node& var) {
                if (var.key != QLatin1String("Translation"))
                    return true;
                bool fine = true;
                // Each translation is a pair of 16-bit numbers, four bytes per pair; a trailing
                // partial pair is ignored.
                for (qint64 i = 0; i + 4 <= var.valueLength; i += 4)
                    Resource.Translations.emplace_back(
                        r.U16(var.valueStart + i, fine), r.U16(var.valueStart + i + 2, fine));
                return fine;
            });
        return true;
    });
}

namespace {

// Where the version block (type 16, first name, first language) lies in the bytes of a PE file.
bool LocatePEVersionBlock(const QByteArray& data, qint64& blockOffset, qint64& blockLength)
{
    const Reader r(data);
    bool ok = true;
    if (r.U16(0, ok) != 0x5A4D)
        return false;
    const qint64 pe = r.U32(60, ok);
    if (!ok || r.U32(pe, ok) != 0x4550)
        return false;
    const qint64 coff = pe + 4;
    const std::uint16_t sections = r.U16(coff + 2, ok);
    const std::uint16_t optionalSize = r.U16(coff + 16, ok);
    const qint64 optional = coff + 20;
    const std::uint16_t magic = r.U16(optional, ok);
    qint64 directories;
    // The optional-header magic picks one of two offsets for the data directories; any other magic
    // is rejected.
    if (magic == 0x10B)
        directories = optional + 96;
    else if (magic == 0x20B)
        directories = optional + 112;
    else
        return false;
    // The directory count sits just before the directories. The resource entry is the third at 8
    // bytes each, so at least three entries must exist and end inside the optional header.
    const std::uint32_t count = r.U32(directories - 4, ok);
    if (!ok || count < 3 || directories + 24 > optional + optionalSize)
        return false;
    const std::uint32_t resourceRva = r.U32(directories + 16, ok);
    if (!ok || resourceRva == 0)
        return false;
    const qint64 table = optional + optionalSize;
    // Maps an address to a file offset through the section whose range holds it. For example,
    // 0x3010 in a section at 0x3000 with raw data at 0x1200 gives 0x1210; the result is -1 when no
    // section holds the address.
    auto rvaToOffset = [&](std::uint32_t rva) -> qint64 {
        for (int i = 0; i < sections; ++i) {
            const qint64 s = table + 40 * qint64(i);
            const std::uint32_t virtualSize = r.U32(s + 8, ok);
            const std::uint32_t address = r.U32(s + 12, ok);
            const std::uint32_t rawSize = r.U32(s + 16, ok);
            const std::uint32_t rawPointer = r.U32(s + 20, ok);
            if (!ok)
                return -1;
            const std::uint32_t size = std::max(virtualSize, rawSize);
            if (rva >= address && rva - address < size)
                return qint64(rawPointer) + (rva - address);
        }
        return -1;
    };
    const qint64 base = rvaToOffset(resourceRva);
    if (base < 0)
        return false;
    // Three levels: type (RT_VERSION = 16), name (first), language (first).
    auto findEntry = [&](qint64 directory, int id) -> std::uint32_t {
        // A directory header is 16 bytes ending in the counts of named and id entries, and each
        // 8-byte entry holds a name or id followed by a target. An id of -1 takes the first entry;
        // otherwise named entries, whose high bit is set, never match.
        const std::uint16_t named = r.U16(directory + 12, ok);
        const std::uint16_t ids = r.U16(directory + 14, ok);
        for (int i = 0; i < named + ids && ok; ++i) {
            const qint64 entry = directory + 16 + 8 * qint64(i);
            const std::uint32_t name = r.U32(entry, ok);
            if (id < 0 || (!(name & 0x80000000u) && name == std::uint32_t(id)))
                return r.U32(entry + 4, ok);
        }
        return 0;
    };
    std::uint32_t next = findEntry(base, 16);
    // At the type and name levels the target must have its high bit set, marking a subdirectory at
    // that offset from the resource base. The language level must end in a data entry without that
    // bit.
    for (int level = 0; level < 2; ++level) {
        if (!ok || !(next & 0x80000000u))
            return false;
        next = findEntry(base + (next & 0x7FFFFFFFu), -1);
    }
    if (!ok || next == 0 || (next & 0x80000000u))
        return false;
    const qint64 dataEntry = base + next;
    const std::uint32_t blockRva = r.U32(dataEntry, ok);
    const std::uint32_t blockSize = r.U32(dataEntry + 4, ok);
    // The data entry gives the block's address and size, and the address goes through the section
    // table again.
    blockOffset = ok ? rvaToOffset(blockRva) : -1;
    blockLength = blockSize;
    return blockOffset >= 0 && r.Has(blockOffset, blockSize);
}

// Program files with a version block are small enough to read whole; a cap keeps damaged or
// foreign files from taking the memory.
bool ReadWholeFile(const QString& FileName, QByteArray& Data)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 512LL * 1024 * 1024)
        return false;
    Data = file.readAll();
    return true;
}

void Write16(QByteArray& b, qint64 at, std::uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void Write32(QByteArray& b, qint64 at, std::uint32_t v)
{
    Write16(b, at, std::uint16_t(v & 0xFFFF));
    Write16(b, at + 2, std::uint16_t(v >> 16));
}

} // namespace

QString VersionResourceString(const TVersionResource& Resource, const QString& Name)
{
    if (Resource.Translations.empty())
        return QString();
    // Only the first translation is looked up; language 0x0409 with code page 0x04B0, for example,
    // gives the table key 040904B0.
    const auto [language, codePage] = Resource.Translations.front();
    const QString table = QStringLiteral("%1%2")
                              .arg(language, 4, 16, QChar(u'0'))
                              .arg(codePage, 4, 16, QChar(u'0'))
                              .toUpper();
    const auto strings = Resource.StringTables.find(table);
    if (strings == Resource.StringTables.end())
        return QString();
    const auto it = strings->second.find(Name);
    return it == strings->second.end() ? QString() : it->second.trimmed();
}

bool ReadPEVersionResource(const QString& FileName, TVersionResource& Resource)
{
    QByteArray data;
    qint64 offset = 0;
    qint64 length = 0;
    if (!ReadWholeFile(FileName, data) || !LocatePEVersionBlock(data, offset, length))
        return false;
    return ParseVersionBlock(data.mid(offset, length), Resource);
}

bool ChangeVersionBlock(QByteArray& Block, const TVersionBlockChange& Change)
{
    TVersionResource current;
    if (!ParseVersionBlock(Block, current))
        return false;
    // The block is parsed first to confirm it and learn its translations, then read again for node
    // positions.
    const Reader r(Block);
    Node root;
    if (!ReadNode(r, 0, Block.size(), root))
        return false;
    bool ok = true;
    const bool hasFixed = root.valueLength >= 52 && r.U32(root.valueStart, ok) == 0xFEEF04BD;
    // Version numbers can only be set where a fixed part exists; otherwise nothing is written.
    if ((Change.SetFileVersion || Change.SetProductVersion) && !hasFixed)
        return false;
    QByteArray out = Block;
    if (Change.SetFileVersion) {
        Write32(out, root.valueStart + 8, Change.FileVersionMS);
        Write32(out, root.valueStart + 12, Change.FileVersionLS);
    }
    if (Change.SetProductVersion) {
        Write32(out, root.valueStart + 16, Change.ProductVersionMS);
        Write32(out, root.valueStart + 20, Change.ProductVersionLS);
    }
    if (!Change.Strings.empty()) {
        QStringList tables;
        for (const auto& [language, codePage] : current.Translations)
            tables << QStringLiteral("%1%2")
                          .arg(language, 4, 16, QChar(u'0'))
                          .arg(codePage, 4, 16, QChar(u'0'))
                          .toUpper();
        // Each value is written into the slot of the old one: it may shrink, never grow, so every
        // other node of the block keeps its place.
        const bool walked = ForEachChild(r, root, [&](const Node& section) {
            if (section.key != QLatin1String("StringFileInfo"))
                return true;
            return ForEachChild(r, section, [&](const Node& table) {
                if (!tables.contains(table.key.toUpper()))
                    return true;
                return ForEachChild(r, table, [&](const Node& entry) {
                    for (const auto& [name, value] : Change.Strings) {
                        if (entry.key != name || entry.type != 1)
                            continue;
                        const qint64 slot = TextValue(r, entry).size();
                        for (qint64 i = 0; i < entry.valueLength; ++i)
                            Write16(out, entry.valueStart + 2 * i, 0);
                        for (qint64 i = 0; i < std::min<qint64>(slot, value.size()); ++i)
                            Write16(out, entry.valueStart + 2 * i, value[i].unicode());
                    }
                    return true;
                });
            });
        });
        if (!walked)
            return false;
    }
    Block = out;
    return true;
}

bool ChangePEVersionResource(const QString& FileName, const TVersionBlockChange& Change)
{
    QByteArray data;
    qint64 offset = 0;
    qint64 length = 0;
    if (!ReadWholeFile(FileName, data) || !LocatePEVersionBlock(data, offset, length))
        return false;
    QByteArray block = data.mid(offset, length);
    if (!ChangeVersionBlock(block, Change))
        return false;
    // The block keeps its length, so the replacement leaves every other byte of the file where it
    // was.
    data.replace(offset, length, block);
    // Written beside the file and renamed over it: a failed write leaves the file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

const TVersionResource& OwnVersionResource()
{
    static const TVersionResource resource = [] {
        TVersionResource v;
        const QString version = QStringLiteral(QZ_VERSION);
        const QStringList parts = version.split(u'.');
        auto part = [&](int i) { return i < parts.size() ? parts[i].toUInt() : 0u; };
        v.FileVersionMS = v.ProductVersionMS = (part(0) << 16) | part(1);
        v.FileVersionLS = v.ProductVersionLS = (part(2) << 16) | part(3);
        v.Translations.emplace_back(0x0409, 0x04B0);
        v.StringTables[QStringLiteral("040904B0")] = {
            { QStringLiteral("CompanyName"), QStringLiteral("tevra") },
            { QStringLiteral("FileDescription"), QStringLiteral("TEVRA Translation Manager") },
            { QStringLiteral("FileVersion"), version },
            { QStringLiteral("InternalName"), QStringLiteral("TranslationManager") },
            { QStringLiteral("LegalCopyright"), QStringLiteral("tevra") },
            { QStringLiteral("OriginalFilename"), QStringLiteral("TranslationManager") },
            { QStringLiteral("ProductName"), QStringLiteral("TEVRA Translation Manager") },
            { QStringLiteral("ProductVersion"), version },
        };
        return v;
    }();
    return resource;
}

bool ReadVersionResource(const QString& FileName, TVersionResource& Resource)
{
    const QString canonical = QFileInfo(FileName).canonicalFilePath();
    // The running program, matched by canonical path, answers from the built-in resource. A path
    // that cannot be resolved goes to the file reader.
    if (!canonical.isEmpty() && canonical == OsModuleFileName()) {
        Resource = OwnVersionResource();
        return true;
    }
    return ReadPEVersionResource(FileName, Resource);
}
