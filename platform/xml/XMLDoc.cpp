#include "platform/xml/XMLDoc.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/Threading.h"
#include "platform/rtl/Utf.h"
#include "platform/xml/XMLInput.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <pugixml.hpp>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace {

using NodePtr = pugi::xml_node_struct*;

constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments
    | pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;

// The first child element of each name among the children of an element, found by one probe:
// one table over (parent, name) for the whole document, to which the children of an element are
// added at the first look-up among them and which is kept right as elements are added and
// removed. Names compare exactly, byte for byte.
class TNameIndex {
public:
    bool Indexed(NodePtr Parent) const
    {
        // Look-ups come in runs below a few parents: those met last are remembered aside.
        NodePtr& recent = FRecent[RecentSlot(Parent)];
        if (Parent == recent)
            return true;
        if (FIndexed.count(Parent) == 0)
            return false;
        recent = Parent;
        return true;
    }

    void Clear()
    {
        FSlots.clear();
        FUsed = 0;
        FIndexed.clear();
        FRecent.fill(nullptr);
    }

    void IndexChildren(pugi::xml_node Parent, pugi::xml_node Trash)
    {
        FIndexed.insert(Parent.internal_object());
        for (pugi::xml_node c = Parent.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && c != Trash)
                Add(Parent.internal_object(), c.internal_object(), false);
    }

    NodePtr Find(NodePtr Parent, std::string_view Name) const
    {
        if (FSlots.empty())
            return nullptr;
        const std::uint32_t hash = Hash(Parent, Name);
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = FSlots[i];
            if (!slot.First)
                return nullptr;
            if (slot.Hash == hash && Holds(slot, Parent, Name))
                return slot.First;
        }
    }

    // The first child element of Name below Parent, else the one Make appends there, which is then
    // indexed in the slot the look-up ended at.
    template <typename TMake> NodePtr FindOrAdd(NodePtr Parent, std::string_view Name, TMake&& Make)
    {
        if ((FUsed + 1) * 4 > FSlots.size() * 3)
            Grow();
        const std::uint32_t hash = Hash(Parent, Name);
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& slot = FSlots[i];
            if (!slot.First) {
                const NodePtr child = Make();
                FSlots[i] = { child, hash, 1 };
                ++FUsed;
                return child;
            }
            if (slot.Hash == hash && Holds(slot, Parent, Name))
                return slot.First;
        }
    }

    // A child element now in the list of Parent; Before tells that it may stand before the first
    // element of its name rather than after all of them.
    void Add(NodePtr Parent, NodePtr Child, bool Before)
    {
        if ((FUsed + 1) * 4 > FSlots.size() * 3)
            Grow();
        const std::string_view name = pugi::xml_node(Child).name();
        const std::uint32_t hash = Hash(Parent, name);
        std::size_t i = hash & Mask();
        for (;; i = (i + 1) & Mask()) {
            Slot& slot = FSlots[i];
            if (!slot.First)
                break;
            if (slot.Hash == hash && Holds(slot, Parent, name)) {
                ++slot.Count;
                if (Before && Precedes(Child, slot.First))
                    slot.First = Child;
                return;
            }
        }
        FSlots[i] = { Child, hash, 1 };
        ++FUsed;
    }

    // A child element about to leave the list of Parent.
    void Remove(NodePtr Parent, NodePtr Child)
    {
        if (FSlots.empty())
            return;
        const pugi::xml_node child(Child);
        const std::string_view name = child.name();
        const std::uint32_t hash = Hash(Parent, name);
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& slot = FSlots[i];
            if (!slot.First)
                return;
            if (slot.Hash != hash || !Holds(slot, Parent, name))
                continue;
            if (--slot.Count > 0) {
                if (slot.First == Child) {
                    pugi::xml_node next = child.next_sibling();
                    while (next && (next.type() != pugi::node_element || name != next.name()))
                        next = next.next_sibling();
                    slot.First = next.internal_object();
                }
                return;
            }
            Erase(i);
            return;
        }
    }

private:
    // The first element of a name among the children of its parent, and how many carry it;
    // small, so that the table stays close to the processor's caches.
    struct Slot {
        NodePtr First = nullptr;
        std::uint32_t Hash = 0;
        std::uint32_t Count = 0;
    };

    static bool Holds(const Slot& Entry, NodePtr Parent, std::string_view Name)
    {
        const pugi::xml_node first(Entry.First);
        return first.parent().internal_object() == Parent && SameName(Name, first.name());
    }

    std::size_t Mask() const { return FSlots.size() - 1; }

    static std::size_t RecentSlot(NodePtr Node)
    {
        const auto bits = reinterpret_cast<std::uintptr_t>(Node);
        return ((bits >> 4) ^ (bits >> 12)) & 255;
    }

    static std::uint32_t Hash(NodePtr Parent, std::string_view Name)
    {
        std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(Parent)) ^ Name.size();
        // Eight bytes a step.
        std::size_t i = 0;
        for (; i + 8 <= Name.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, Name.data() + i, 8);
            h = (h ^ word) * 0x100000001B3ull;
            h ^= h >> 29;
        }
        // The last bytes are read in two loads that may overlap, which together hold each of them.
        if (const std::size_t rest = Name.size() - i; rest >= 4) {
            std::uint32_t first, last;
            std::memcpy(&first, Name.data() + i, 4);
            std::memcpy(&last, Name.data() + Name.size() - 4, 4);
            h = (h ^ (first | std::uint64_t(last) << 32)) * 0x100000001B3ull;
        } else if (rest > 0) {
            const auto byte = [&](std::size_t At) { return std::uint64_t(std::uint8_t(Name[At])); };
            h = (h ^ (byte(i) | byte(i + rest / 2) << 8 | byte(Name.size() - 1) << 16)) * 0x100000001B3ull;
        }
        // Every bit of the pointer and the name reaches the low bits that pick the slot.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return std::uint32_t(h);
    }

    // Name against a node's name without measuring the latter first.
    static bool SameName(std::string_view Name, const char* Other)
    {
        return std::strncmp(Name.data(), Other, Name.size()) == 0 && Other[Name.size()] == 0;
    }

    static bool Precedes(NodePtr A, NodePtr B)
    {
        for (pugi::xml_node c(A); c; c = c.next_sibling())
            if (c.internal_object() == B)
                return true;
        return false;
    }

    void Grow()
    {
        std::vector<Slot> old = std::move(FSlots);
        FSlots.assign(old.empty() ? 64 : old.size() * 2, Slot());
        for (const Slot& slot : old)
            if (slot.First) {
                std::size_t i = slot.Hash & Mask();
                while (FSlots[i].First)
                    i = (i + 1) & Mask();
                FSlots[i] = slot;
            }
    }

    // Removal from linear probing without markers: later slots of the run move up.
    void Erase(std::size_t Hole)
    {
        FSlots[Hole] = Slot();
        --FUsed;
        for (std::size_t i = (Hole + 1) & Mask(); FSlots[i].First; i = (i + 1) & Mask()) {
            const std::size_t home = FSlots[i].Hash & Mask();
            // The slot stays when its home lies cyclically in (Hole, i].
            const bool stays = Hole < i ? (home > Hole && home <= i) : (home > Hole || home <= i);
            if (!stays) {
                FSlots[Hole] = FSlots[i];
                FSlots[i] = Slot();
                Hole = i;
            }
        }
    }

    std::vector<Slot> FSlots;
    std::size_t FUsed = 0;
    std::unordered_set<NodePtr> FIndexed;
    // Parents known to be indexed, each in the place its address picks.
    mutable std::array<NodePtr, 256> FRecent {};
};

std::string Utf8(const QString& S)
{
    return S.toStdString();
}

// Names and texts of the document: a leading U+FEFF is a character there.
QString FromUtf8(const char* S)
{
    return Utf8ToUnicode(S);
}

QString FromUtf8(std::string_view S)
{
    return Utf8ToUnicode(S);
}

// A name ended by a zero; short ones, the usual ones, without a string on the heap.
class TZeroEndedName {
public:
    explicit TZeroEndedName(std::string_view Name)
    {
        if (Name.size() < sizeof FShort) {
            std::memcpy(FShort, Name.data(), Name.size());
            FShort[Name.size()] = 0;
        } else {
            FLong.assign(Name);
        }
        FText = Name.size() < sizeof FShort ? FShort : FLong.c_str();
    }
    TZeroEndedName(const TZeroEndedName&) = delete;
    TZeroEndedName& operator=(const TZeroEndedName&) = delete;
    const char* Text() const { return FText; }

private:
    char FShort[64];
    std::string FLong;
    const char* FText;
};

constexpr bool IsNameStartChar(char32_t C)
{
    return C == ':' || (C >= 'A' && C <= 'Z') || C == '_' || (C >= 'a' && C <= 'z')
        || (C >= 0xC0 && C <= 0xD6) || (C >= 0xD8 && C <= 0xF6) || (C >= 0xF8 && C <= 0x2FF)
        || (C >= 0x370 && C <= 0x37D) || (C >= 0x37F && C <= 0x1FFF) || (C >= 0x200C && C <= 0x200D)
        || (C >= 0x2070 && C <= 0x218F) || (C >= 0x2C00 && C <= 0x2FEF) || (C >= 0x3001 && C <= 0xD7FF)
        || (C >= 0xF900 && C <= 0xFDCF) || (C >= 0xFDF0 && C <= 0xFFFD) || (C >= 0x10000 && C <= 0xEFFFF);
}

constexpr bool IsNameChar(char32_t C)
{
    return IsNameStartChar(C) || C == '-' || C == '.' || (C >= '0' && C <= '9') || C == 0xB7
        || (C >= 0x300 && C <= 0x36F) || (C >= 0x203F && C <= 0x2040);
}

// Empty text when the name is valid, else why it is not.
QString NameFault(const QString& Name)
{
    if (Name.isEmpty())
        return QStringLiteral("the name is empty");
    const QList<uint> chars = Name.toUcs4();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (i == 0 && !IsNameStartChar(c) && IsNameChar(c))
            return QStringLiteral("it may not begin with the '%1' character").arg(QString::fromUcs4(&c, 1));
        if (!IsNameChar(c))
            return QStringLiteral("it may not contain the '%1' character").arg(QString::fromUcs4(&c, 1));
    }
    return {};
}

// Whether a name given in UTF-8 is a valid name of ASCII characters only; false also for valid
// names of other characters, which NameFault tells.
bool IsAsciiXMLName(std::string_view Name)
{
    // Per byte: 1 when it may start a name, 2 when it may stand further on.
    static constexpr auto kinds = [] {
        std::array<std::uint8_t, 256> k {};
        for (char32_t c = 0; c < 128; ++c)
            k[c] = std::uint8_t((IsNameStartChar(c) ? 1 : 0) | (IsNameChar(c) ? 2 : 0));
        return k;
    }();
    if (Name.empty() || !(kinds[std::uint8_t(Name[0])] & 1))
        return false;
    for (const char c : Name.substr(1))
        if (!(kinds[std::uint8_t(c)] & 2))
            return false;
    return true;
}

void CheckName(const QString& Name, const char* What)
{
    const QString fault = NameFault(Name);
    if (!fault.isEmpty())
        throw EXMLDocError(
            QStringLiteral("Invalid %1 name \"%2\": %3").arg(QLatin1String(What), Name, fault));
}

// Why a parsed name breaks the rule the writer applies, empty when it does not. The parser checks
// ASCII names itself but lets any other character into a name.
QString ParsedNameFault(const char* Name, const char* What)
{
    const char* p = Name;
    while (*p && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (!*p)
        return {};
    const QString name = FromUtf8(Name);
    const QString fault = NameFault(name);
    return fault.isEmpty()
        ? QString()
        : QStringLiteral("invalid %1 name \"%2\": %3").arg(QLatin1String(What), name, fault);
}

// The first element, attribute or processing instruction below Root whose name the writer would
// refuse, and where its name lies.
QString FirstNameFault(pugi::xml_node Root, const char*& Where)
{
    pugi::xml_node n = Root.first_child();
    while (n) {
        if (n.type() == pugi::node_element || n.type() == pugi::node_pi) {
            QString fault
                = ParsedNameFault(n.name(), n.type() == pugi::node_pi ? "processing instruction" : "element");
            Where = n.name();
            for (pugi::xml_attribute a = n.first_attribute(); fault.isEmpty() && a; a = a.next_attribute()) {
                fault = ParsedNameFault(a.name(), "attribute");
                Where = a.name();
            }
            if (!fault.isEmpty())
                return fault;
        }
        // On in document order without recursion, so that deep documents cannot exhaust the stack.
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            continue;
        }
        while (n && n != Root && !n.next_sibling())
            n = n.parent();
        n = n && n != Root ? n.next_sibling() : pugi::xml_node();
    }
    return {};
}

QString VariantToText(const QVariant& Value)
{
    switch (Value.typeId()) {
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return Format(QStringLiteral("%g"), { Value.toDouble() });
    case QMetaType::QDateTime:
        return Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
        return Value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return Value.isNull() ? QString() : Value.toString();
    }
}

// Why a write to File failed: the file device reports a full disk as an unknown error, so the
// system's own reason is taken then.
QString WriteError(const QIODevice& File)
{
    const QString reason = File.errorString();
    if (errno != 0 && (reason.isEmpty() || reason == QStringLiteral("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(errno));
    return reason;
}

class StringWriter : public pugi::xml_writer {
public:
    std::string Data;
    void write(const void* data, size_t size) override { Data.append(static_cast<const char*>(data), size); }
};

class BytesWriter : public pugi::xml_writer {
public:
    QByteArray Data;
    void write(const void* data, size_t size) override
    {
        // Room grows by halves of what is held, so that a long text is not moved for every part.
        const qsizetype needed = Data.size() + qsizetype(size);
        if (needed > Data.capacity())
            Data.reserve(std::max(needed, Data.capacity() + Data.capacity() / 2));
        Data.append(static_cast<const char*>(data), qsizetype(size));
    }
};

// Streams into a file; a failed write is remembered and ends the save. What is written is handed
// to the disk as the save goes on, so that the flush before the file replaces the old one waits
// for little more than the last part.
class FileWriter : public pugi::xml_writer {
public:
    explicit FileWriter(QFileDevice& File)
        : FFile(File)
    {
    }
    bool Failed = false;
    // Why the first failed write failed, taken before the file device forgets it.
    QString Error;
    void write(const void* data, size_t size) override
    {
        errno = 0;
        if (!Failed && FFile.write(static_cast<const char*>(data), qint64(size)) != qint64(size)) {
            Failed = true;
            Error = WriteError(FFile);
            return;
        }
        FWritten += qint64(size);
        if (!Failed && FWritten - FStarted >= WritebackChunk && FFile.flush()) {
            // Only starts the writing; the flush at the end still waits for all of it.
            ::sync_file_range(FFile.handle(), FStarted, FWritten - FStarted, SYNC_FILE_RANGE_WRITE);
            FStarted = FWritten;
        }
    }

private:
    static constexpr qint64 WritebackChunk = 512 * 1024;
    QFileDevice& FFile;
    qint64 FWritten = 0;
    qint64 FStarted = 0;
};

// Whether the UTF-8 text S is what V converts to (up to a NUL in V, as a C string of it ends
// there), compared without converting; false also for what only the conversion can tell.
bool SameText(const char* S, const QString& V)
{
    const auto* s = reinterpret_cast<const unsigned char*>(S);
    const auto* const end = s + std::strlen(S);
    const auto* v = reinterpret_cast<const char16_t*>(V.constData());
    const qsizetype n = V.size();
    qsizetype i = 0;
    while (i < n) {
        // ASCII four units at a time while the text has that many bytes left.
        if (std::endian::native == std::endian::little && i + 4 <= n && end - s >= 4) {
            std::uint64_t units = 0;
            std::memcpy(&units, v + i, 8);
            const bool ascii = (units & 0xFF80FF80FF80FF80ULL) == 0 && (units & 0x000000000000FFFFULL) != 0
                && (units & 0x00000000FFFF0000ULL) != 0 && (units & 0x0000FFFF00000000ULL) != 0
                && (units & 0xFFFF000000000000ULL) != 0;
            if (ascii) {
                const std::uint32_t packed = std::uint32_t((units & 0xFF) | ((units >> 8) & 0xFF00)
                    | ((units >> 16) & 0xFF0000) | ((units >> 24) & 0xFF000000));
                std::uint32_t bytes = 0;
                std::memcpy(&bytes, s, 4);
                if (packed != bytes)
                    return false;
                i += 4;
                s += 4;
                continue;
            }
        }
        const char32_t c = v[i];
        if (c == 0)
            break;
        if (c < 0x80) {
            if (*s++ != c)
                return false;
            ++i;
            continue;
        }
        // A run of other characters, as words of most scripts are, stays in this loop.
        do {
            const char32_t u = v[i];
            if (u < 0x800) {
                if (s[0] != (0xC0 | (u >> 6)) || s[1] != (0x80 | (u & 0x3F)))
                    return false;
                s += 2;
            } else if (u < 0xD800 || u > 0xDFFF) {
                if (s[0] != (0xE0 | (u >> 12)) || s[1] != (0x80 | ((u >> 6) & 0x3F))
                    || s[2] != (0x80 | (u & 0x3F)))
                    return false;
                s += 3;
            } else {
                if (u > 0xDBFF || i + 1 >= n || v[i + 1] < 0xDC00 || v[i + 1] > 0xDFFF)
                    return false;
                const char32_t point = 0x10000 + ((u - 0xD800) << 10) + (v[i + 1] - 0xDC00);
                if (s[0] != (0xF0 | (point >> 18)) || s[1] != (0x80 | ((point >> 12) & 0x3F))
                    || s[2] != (0x80 | ((point >> 6) & 0x3F)) || s[3] != (0x80 | (point & 0x3F)))
                    return false;
                s += 4;
                ++i;
            }
            ++i;
        } while (i < n && v[i] >= 0x80);
    }
    return *s == 0;
}

bool IsTextKind(pugi::xml_node_type Type)
{
    return Type == pugi::node_pcdata || Type == pugi::node_cdata;
}

// 1-based line and column of a byte offset, for parse errors.
QString Position(const QByteArray& Data, std::ptrdiff_t Offset)
{
    int line = 1;
    std::ptrdiff_t lineStart = 0;
    for (std::ptrdiff_t i = 0; i < Offset && i < Data.size(); ++i)
        if (Data[qsizetype(i)] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return QStringLiteral("line %1, column %2").arg(line).arg(Offset - lineStart + 1);
}

// Thrown by TIndentWatch at the first line that starts with more blanks than the indentation limit
// gives.
struct TIndentPastLimit { };

// Passes the printer's text on and watches the blanks at the start of each line, so that a document
// nested past the indentation limit is found as it is printed, before the printer's indentation
// grows with the square of its depth. Lines of a text may start with blanks too; those are found
// as well, and printed again as they were.
class TIndentWatch : public pugi::xml_writer {
public:
    explicit TIndentWatch(pugi::xml_writer& Target)
        : FTarget(Target)
    {
    }

    // The bytes passed on; a watch that threw has passed on what came before the line it found.
    std::size_t Passed() const { return FPassed; }

    // Passes on text that another watch has looked at already.
    void PassWatched(const std::string& Text)
    {
        if (Text.empty())
            return;
        FTarget.write(Text.data(), Text.size());
        FPassed += Text.size();
        const void* lineEnd = memrchr(Text.data(), '\n', Text.size());
        const char* p = lineEnd != nullptr ? static_cast<const char*>(lineEnd) + 1 : Text.data();
        FLead = lineEnd != nullptr ? 0 : FLead;
        if (FLead != Inside)
            Blanks(p, Text.data() + Text.size());
    }

    void write(const void* Data, size_t Size) override
    {
        const char* data = static_cast<const char*>(Data);
        const char* end = data + Size;
        const char* p = FLead == Inside ? data : Blanks(data, end);
        while (p < end) {
            const void* lineEnd = std::memchr(p, '\n', std::size_t(end - p));
            if (lineEnd == nullptr)
                break;
            FLead = 0;
            p = Blanks(static_cast<const char*>(lineEnd) + 1, end);
        }
        FTarget.write(Data, Size);
        FPassed += Size;
    }

private:
    static constexpr std::size_t MaxBlanks = 2 * std::size_t(XMLMaxIndentLevels);
    static constexpr std::size_t Inside = std::size_t(-1);

    // Counts the blanks that start a line; the text starts one.
    const char* Blanks(const char* P, const char* End)
    {
        while (P < End && *P == ' ') {
            if (++FLead > MaxBlanks)
                throw TIndentPastLimit();
            ++P;
        }
        if (P < End)
            FLead = Inside;
        return P;
    }

    pugi::xml_writer& FTarget;
    std::size_t FLead = 0;
    std::size_t FPassed = 0;
};

// Passes on what comes after its first Skip bytes.
class TSkipWriter : public pugi::xml_writer {
public:
    TSkipWriter(pugi::xml_writer& Target, std::size_t Skip)
        : FTarget(Target)
        , FSkip(Skip)
    {
    }

    void write(const void* Data, size_t Size) override
    {
        const std::size_t skipped = std::min(FSkip, Size);
        FSkip -= skipped;
        if (skipped < Size)
            FTarget.write(static_cast<const char*>(Data) + skipped, Size - skipped);
    }

private:
    pugi::xml_writer& FTarget;
    std::size_t FSkip;
};

// The elements below Root that hold a node deeper than the indentation goes, Root counting as depth
// 0; empty when the printer's own indentation never passes the limit. One walk, without recursion.
std::unordered_set<NodePtr> ElementsPastIndentLimit(pugi::xml_node Root)
{
    std::unordered_set<NodePtr> marked;
    pugi::xml_node node = Root;
    unsigned depth = 0;
    for (;;) {
        if (depth > XMLMaxIndentLevels) {
            // Each element is marked once, so the walks up stop where an earlier one went.
            for (pugi::xml_node p = node.parent(); p; p = p.parent())
                if (!marked.insert(p.internal_object()).second || p == Root)
                    break;
        }
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        for (;;) {
            if (node == Root)
                return marked;
            if (pugi::xml_node next = node.next_sibling()) {
                node = next;
                break;
            }
            node = node.parent();
            --depth;
        }
    }
}

// Prints a subtree as pugixml's indenting printer does, except that no line is indented deeper than
// XMLMaxIndentLevels: the elements with nodes past the limit are laid out here by the printer's own
// rules (what follows a text or CDATA node, a sibling or the end tag, goes on its line), every other
// node is printed by pugixml itself.
class TCappedPrinter {
public:
    TCappedPrinter(pugi::xml_writer& Writer, const std::unordered_set<NodePtr>& Deep)
        : FWriter(Writer)
        , FDeep(Deep)
        , FSink(*this)
    {
    }

    void Print(pugi::xml_node Root)
    {
        enum : unsigned { Newline = 1, Indent = 2 };
        unsigned layout = Indent;
        unsigned depth = 0;
        pugi::xml_node node = Root;
        for (;;) {
            const pugi::xml_node_type type = node.type();
            bool descend = false;
            if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                Simple(node);
                layout = 0;
            } else {
                if (layout & Newline)
                    FBuffer.push_back('\n');
                if (layout & Indent)
                    PutIndent(depth);
                layout = Newline | Indent;
                if (type != pugi::node_element)
                    Simple(node);
                else if (FDeep.count(node.internal_object()) == 0)
                    Whole(node, depth);
                else {
                    StartTag(node);
                    descend = true;
                }
            }
            if (descend) {
                node = node.first_child();
                ++depth;
                continue;
            }
            for (;;) {
                if (node == Root) {
                    if (layout & Newline)
                        FBuffer.push_back('\n');
                    Flush(0);
                    return;
                }
                if (pugi::xml_node next = node.next_sibling()) {
                    node = next;
                    break;
                }
                node = node.parent();
                --depth;
                if (layout & Newline)
                    FBuffer.push_back('\n');
                if (layout & Indent)
                    PutIndent(depth);
                FBuffer += "</";
                FBuffer += Name(node);
                FBuffer.push_back('>');
                layout = Newline | Indent;
            }
            if (FBuffer.size() >= FlushBytes)
                Flush(0);
        }
    }

private:
    static constexpr std::size_t FlushBytes = std::size_t(1) << 20;

    // Takes what pugixml prints, less its first Skip bytes.
    struct TSink : pugi::xml_writer {
        explicit TSink(TCappedPrinter& Printer)
            : FPrinter(Printer)
        {
        }
        std::size_t Skip = 0;
        void write(const void* Data, size_t Size) override
        {
            const char* data = static_cast<const char*>(Data);
            const std::size_t skipped = std::min(Skip, Size);
            Skip -= skipped;
            FPrinter.FBuffer.append(data + skipped, Size - skipped);
            // The last bytes stay, as the caller may take them back.
            if (FPrinter.FBuffer.size() >= FlushBytes)
                FPrinter.Flush(8);
        }
        TCappedPrinter& FPrinter;
    };

    static const char* Name(pugi::xml_node Node) { return *Node.name() != 0 ? Node.name() : ":anonymous"; }

    void PutIndent(unsigned Depth)
    {
        FBuffer.append(2 * std::size_t(std::min(Depth, XMLMaxIndentLevels)), ' ');
    }

    // A node other than an element, as the printer writes it.
    void Simple(pugi::xml_node Node)
    {
        FSink.Skip = 0;
        Node.print(FSink, "", pugi::format_raw, pugi::encoding_utf8);
    }

    // An element whose nodes all lie within the limit: printed whole at its depth, without the
    // indentation before it and the line break after it, which the caller lays out.
    void Whole(pugi::xml_node Element, unsigned Depth)
    {
        const unsigned depth = std::min(Depth, XMLMaxIndentLevels);
        FSink.Skip = 2 * std::size_t(depth);
        Element.print(FSink, "  ", pugi::format_indent, pugi::encoding_utf8, depth);
        if (!FBuffer.empty() && FBuffer.back() == '\n')
            FBuffer.pop_back();
    }

    // The start tag of an element with children: its name and attributes printed by pugixml from a
    // copy without children, whose closing "/>" becomes ">".
    void StartTag(pugi::xml_node Element)
    {
        if (!FCopy)
            FCopy = FScratch.append_child(pugi::node_element);
        FCopy.set_name(Element.name());
        FCopy.remove_attributes();
        for (pugi::xml_attribute a = Element.first_attribute(); a; a = a.next_attribute())
            FCopy.append_copy(a);
        FSink.Skip = 0;
        FCopy.print(FSink, "", pugi::format_raw, pugi::encoding_utf8);
        FBuffer.resize(FBuffer.size() - 2);
        FBuffer.push_back('>');
    }

    void Flush(std::size_t Keep)
    {
        if (FBuffer.size() <= Keep)
            return;
        const std::size_t size = FBuffer.size() - Keep;
        FWriter.write(FBuffer.data(), size);
        FBuffer.erase(0, size);
    }

    pugi::xml_writer& FWriter;
    const std::unordered_set<NodePtr>& FDeep;
    TSink FSink;
    std::string FBuffer;
    pugi::xml_document FScratch;
    pugi::xml_node FCopy;
};

} // namespace

class TXMLDocumentImpl {
public:
    pugi::xml_document Doc;
    // The size of the text the document was read from. A large one is printed by several threads;
    // below a few megabytes the print streams to the disk as it goes, which pays more.
    std::size_t LoadedBytes = 0;
    static constexpr std::size_t ParallelPrintBytes = std::size_t(6) << 20;
    static constexpr unsigned SplitDepth = 8;
    // Removed nodes are moved here rather than destroyed, so handles to them stay usable.
    pugi::xml_node Trash;
    std::uint64_t Epoch = 1;
    std::uint64_t Generation = 0;
    QString Version = QStringLiteral("1.0");
    QString Encoding = QStringLiteral("UTF-8");
    QString FileName;
    bool Active = true;
    TNameIndex Names;

    // The last position reached in one child list, so that walking a list by index is linear.
    struct Cursor {
        NodePtr Parent = nullptr;
        std::uint64_t Generation = 0;
        int Index = -1;
        NodePtr Node = nullptr;
        int Count = -1;
    } Cur;

    void Reset()
    {
        Doc.reset();
        LoadedBytes = 0;
        Trash = pugi::xml_node();
        Names.Clear();
        Cur = Cursor();
        ++Epoch;
        ++Generation;
    }

    pugi::xml_node First(pugi::xml_node Parent) const
    {
        pugi::xml_node c = Parent.first_child();
        return c && c == Trash ? c.next_sibling() : c;
    }

    pugi::xml_node Next(pugi::xml_node Node) const
    {
        pugi::xml_node c = Node.next_sibling();
        return c && c == Trash ? c.next_sibling() : c;
    }

    pugi::xml_node Previous(pugi::xml_node Node) const
    {
        pugi::xml_node c = Node.previous_sibling();
        return c && c == Trash ? c.previous_sibling() : c;
    }

    pugi::xml_node DocumentElement() const
    {
        for (pugi::xml_node c = First(Doc); c; c = Next(c))
            if (c.type() == pugi::node_element)
                return c;
        return {};
    }

    pugi::xml_node FindElement(pugi::xml_node Parent, std::string_view Name)
    {
        if (!Names.Indexed(Parent.internal_object()))
            Names.IndexChildren(Parent, Trash);
        return pugi::xml_node(Names.Find(Parent.internal_object(), Name));
    }

    // The first child element of that name, else a new one appended, found and indexed in one probe.
    pugi::xml_node FindOrAppendElement(pugi::xml_node Parent, std::string_view Name, bool& Appended)
    {
        if (!Names.Indexed(Parent.internal_object()))
            Names.IndexChildren(Parent, Trash);
        Appended = false;
        const NodePtr found = Names.FindOrAdd(Parent.internal_object(), Name, [&] {
            pugi::xml_node child = Parent.append_child(TZeroEndedName(Name).Text());
            ++Generation;
            Appended = true;
            return child.internal_object();
        });
        return pugi::xml_node(found);
    }

    void Appended(pugi::xml_node Parent, pugi::xml_node Child)
    {
        ++Generation;
        if (Child.type() == pugi::node_element && Names.Indexed(Parent.internal_object()))
            Names.Add(Parent.internal_object(), Child.internal_object(), false);
    }

    void Inserted(pugi::xml_node Parent, pugi::xml_node Child)
    {
        ++Generation;
        if (Child.type() == pugi::node_element && Names.Indexed(Parent.internal_object()))
            Names.Add(Parent.internal_object(), Child.internal_object(), true);
    }

    // Moves a child to the trash, keeping the name index right.
    void Detach(pugi::xml_node Child)
    {
        ++Generation;
        if (Child.type() == pugi::node_element && Names.Indexed(Child.parent().internal_object()))
            Names.Remove(Child.parent().internal_object(), Child.internal_object());
        if (!Trash)
            Trash = Doc.append_child(pugi::node_element);
        Trash.append_move(Child);
    }

    void DetachChildren(pugi::xml_node Parent)
    {
        while (pugi::xml_node c = First(Parent))
            Detach(c);
    }

    pugi::xml_node Child(pugi::xml_node Parent, int Index)
    {
        if (Index < 0)
            return {};
        const NodePtr p = Parent.internal_object();
        if (Cur.Parent != p || Cur.Generation != Generation)
            Cur = Cursor { p, Generation, -1, nullptr, -1 };
        pugi::xml_node c;
        int i = 0;
        if (Cur.Index >= 0 && Index >= Cur.Index) {
            c = pugi::xml_node(Cur.Node);
            i = Cur.Index;
        } else
            c = First(Parent);
        for (; c && i < Index; ++i)
            c = Next(c);
        if (c) {
            Cur.Index = Index;
            Cur.Node = c.internal_object();
        }
        return c;
    }

    int Count(pugi::xml_node Parent)
    {
        const NodePtr p = Parent.internal_object();
        if (Cur.Parent != p || Cur.Generation != Generation)
            Cur = Cursor { p, Generation, -1, nullptr, -1 };
        if (Cur.Count < 0) {
            int n = 0;
            for (pugi::xml_node c = First(Parent); c; c = Next(c))
                ++n;
            Cur.Count = n;
        }
        return Cur.Count;
    }

    void Serialize(pugi::xml_writer& Writer, pugi::xml_node Node, bool WithDeclaration) const
    {
        if (Node.type() == pugi::node_document) {
            if (WithDeclaration) {
                const QString version = Version.isEmpty() ? QStringLiteral("1.0") : Version;
                // A declaration cannot hold references, so a version outside its grammar is refused.
                if (const QString fault = XMLVersionFault(version); !fault.isEmpty())
                    throw EXMLDocError(QStringLiteral("Cannot write the XML declaration: %1").arg(fault));
                // The layer always writes UTF-8, so that is what the declaration says.
                const std::string declaration
                    = "<?xml version=\"" + Utf8(version) + "\" encoding=\"UTF-8\"?>\n";
                Writer.write(declaration.data(), declaration.size());
            }
            for (pugi::xml_node c = First(Node); c; c = Next(c))
                Print(Writer, c, pugi::format_indent, LoadedBytes >= ParallelPrintBytes);
        } else {
            Print(Writer, Node, pugi::format_indent | pugi::format_no_declaration, false);
        }
    }

    // A node as the printer lays it out, except that no line is indented deeper than the limit.
    static void Print(pugi::xml_writer& Writer, pugi::xml_node Node, unsigned Flags, bool Shared)
    {
        TIndentWatch watch(Writer);
        try {
            if (Shared)
                PrintShared(watch, Node, 0);
            else
                Node.print(watch, "  ", Flags, pugi::encoding_utf8);
            return;
        } catch (const TIndentPastLimit&) {
        }
        // Up to the first line indented past the limit the printer's text is what is due, so the
        // node is printed again from there.
        TSkipWriter rest(Writer, watch.Passed());
        const std::unordered_set<NodePtr> deep = ElementsPastIndentLimit(Node);
        if (deep.empty())
            Node.print(rest, "  ", Flags, pugi::encoding_utf8);
        else
            TCappedPrinter(rest, deep).Print(Node);
    }

    // A large document is printed by several threads: the children of the first element below
    // Node with more than one, each into a text of its own, written in their order between the
    // frame of their parent. The bytes are those the printer makes of the whole.
    static void PrintShared(TIndentWatch& Writer, pugi::xml_node Node, unsigned Depth)
    {
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node c = Node.first_child(); c; c = c.next_sibling()) {
            // Other children change how the printer lays out their siblings.
            if (c.type() != pugi::node_element) {
                children.clear();
                break;
            }
            children.push_back(c);
        }
        // Only the upper levels are looked at, so that a deep chain of single children cannot
        // exhaust the stack.
        if (Node.type() != pugi::node_element || children.empty() || Depth >= SplitDepth) {
            Node.print(Writer, "  ", pugi::format_indent, pugi::encoding_utf8, Depth);
            return;
        }
        // The frame is the parent printed around one empty marker element of its own.
        pugi::xml_document frameDoc;
        pugi::xml_node frame = frameDoc.append_child(Node.name());
        for (pugi::xml_attribute a = Node.first_attribute(); a; a = a.next_attribute())
            frame.append_attribute(a.name()).set_value(a.value());
        frame.append_child("m");
        StringWriter framed;
        frame.print(framed, "  ", pugi::format_indent, pugi::encoding_utf8, Depth);
        const std::string marker = std::string(2 * (Depth + 1), ' ') + "<m />\n";
        const std::size_t at = framed.Data.find(marker);
        if (at == std::string::npos) {
            Node.print(Writer, "  ", pugi::format_indent, pugi::encoding_utf8, Depth);
            return;
        }
        Writer.write(framed.Data.data(), at);
        if (children.size() == 1)
            PrintShared(Writer, children[0], Depth + 1);
        else {
            std::vector<StringWriter> parts(children.size());
            // A part nested past the indentation limit stops its own print and fails the whole.
            std::atomic<bool> tooDeep = false;
            TParallel::For(children.size(), children.size(), [&](std::size_t I) {
                TIndentWatch watch(parts[I]);
                try {
                    children[I].print(watch, "  ", pugi::format_indent, pugi::encoding_utf8, Depth + 1);
                } catch (const TIndentPastLimit&) {
                    tooDeep = true;
                }
            });
            if (tooDeep)
                throw TIndentPastLimit();
            for (StringWriter& part : parts) {
                Writer.PassWatched(part.Data);
                std::string().swap(part.Data);
            }
        }
        const std::size_t after = at + marker.size();
        Writer.write(framed.Data.data() + after, framed.Data.size() - after);
    }

    std::string Serialize(pugi::xml_node Node, bool WithDeclaration) const
    {
        StringWriter writer;
        Serialize(writer, Node, WithDeclaration);
        return writer.Data;
    }

    [[noreturn]] void Fail(
        const QString& Source, const QString& Reason, const QByteArray& Text, std::ptrdiff_t Offset)
    {
        Reset();
        throw EXMLDocError(
            QStringLiteral("Cannot parse XML%1: %2%3")
                .arg(Source.isEmpty() ? QString() : QStringLiteral(" file \"%1\"").arg(Source), Reason,
                    Offset < 0 ? QString() : QStringLiteral(" at ") + Position(Text, Offset)));
    }

    // Parses a copy of Data, decoded first; Decoded is true for text that was Unicode already.
    void Parse(const QByteArray& Data, bool Decoded, const QString& Source)
    {
        const TXMLInput input = DecodeXMLInput(Data, Decoded);
        if (!input.Fault.isEmpty())
            Fail(Source, input.Fault, input.FaultText, input.FaultOffset);
        const QByteArray& text = input.Utf8;
        void* buffer = pugi::get_memory_allocation_function()(size_t(std::max<qsizetype>(text.size(), 1)));
        if (!buffer)
            throw EXMLDocError(QStringLiteral("Not enough memory to read XML"));
        std::memcpy(buffer, text.constData(), size_t(text.size()));
        ParseOwned(
            static_cast<char*>(buffer), size_t(text.size()), input.Ascii, Source, [&] { return text; });
    }

    // Parses UTF-8 text in a buffer from pugixml's allocator in place; the document takes it over.
    // Text gives the text again as it was before parsing, to place an error.
    void ParseOwned(
        char* Buffer, size_t Size, bool Ascii, const QString& Source, const std::function<QByteArray()>& Text)
    {
        Reset();
        Active = true;
        // Names are checked in the tree only when markup holds other bytes than ASCII; the parse
        // changes the buffer, so that is looked at first. The look costs a fraction of a walk
        // through every node of the tree.
        const bool asciiNames = Ascii || XMLNamesAreAscii(Buffer, Size);
        LoadedBytes = Size;
        const pugi::xml_parse_result result
            = Doc.load_buffer_inplace_own(Buffer, Size, ParseOptions, pugi::encoding_utf8);
        if (!result)
            Fail(Source, QLatin1String(result.description()), Text(), result.offset);
        if (!asciiNames) {
            const char* where = nullptr;
            const QString fault = FirstNameFault(Doc, where);
            if (!fault.isEmpty())
                Fail(Source, fault, Text(), where >= Buffer && where < Buffer + Size ? where - Buffer : -1);
        }
        for (pugi::xml_node c = Doc.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (c.type() == pugi::node_declaration) {
                // Checked again for a declaration further in than the start, which the decoder passes.
                const QString version = FromUtf8(c.attribute("version").value());
                QString fault = XMLVersionFault(version);
                if (const pugi::xml_attribute e = c.attribute("encoding"); fault.isEmpty() && e)
                    fault = XMLEncodingFault(FromUtf8(e.value()));
                if (!fault.isEmpty())
                    Fail(Source, fault, QByteArray(), -1);
                Version = version;
                if (const pugi::xml_attribute e = c.attribute("encoding"))
                    Encoding = FromUtf8(e.value());
                Doc.remove_child(c);
            }
            c = next;
        }
        ++Generation;
    }
};

// ---- IXMLNode ----

IXMLNode::IXMLNode(std::shared_ptr<TXMLDocumentImpl> Doc, pugi::xml_node_struct* Node)
    : FDoc(std::move(Doc))
    , FNode(Node)
{
    if (FDoc)
        FEpoch = FDoc->Epoch;
}

IXMLNode& IXMLNode::operator=(const IXMLNode& Other)
{
    if (FDoc != Other.FDoc)
        FDoc = Other.FDoc;
    FNode = Other.FNode;
    FEpoch = Other.FEpoch;
    return *this;
}

IXMLNode& IXMLNode::operator=(IXMLNode&& Other) noexcept
{
    if (FDoc != Other.FDoc)
        FDoc = std::move(Other.FDoc);
    FNode = Other.FNode;
    FEpoch = Other.FEpoch;
    return *this;
}

TXMLDocumentImpl& IXMLNode::Doc() const
{
    if (!FNode)
        throw EXMLDocError(QStringLiteral("Access to a nil XML node"));
    if (FEpoch != FDoc->Epoch)
        throw EXMLDocError(QStringLiteral("The XML node no longer belongs to a loaded document"));
    return *FDoc;
}

namespace {
pugi::xml_node N(pugi::xml_node_struct* P)
{
    return pugi::xml_node(P);
}
} // namespace

const char* IXMLNode::ElementNameUtf8() const
{
    Doc();
    const pugi::xml_node n = N(FNode);
    return n.type() == pugi::node_element ? n.name() : nullptr;
}

QString IXMLNode::NodeName() const
{
    Doc();
    const pugi::xml_node n = N(FNode);
    switch (n.type()) {
    case pugi::node_element:
    case pugi::node_pi:
        return FromUtf8(n.name());
    case pugi::node_pcdata:
        return QStringLiteral("#text");
    case pugi::node_cdata:
        return QStringLiteral("#cdata-section");
    case pugi::node_comment:
        return QStringLiteral("#comment");
    case pugi::node_document:
        return QStringLiteral("#document");
    case pugi::node_declaration:
        return QStringLiteral("xml");
    default:
        return FromUtf8(n.name());
    }
}

TNodeType IXMLNode::NodeType() const
{
    Doc();
    switch (N(FNode).type()) {
    case pugi::node_element:
        return ntElement;
    case pugi::node_pcdata:
        return ntText;
    case pugi::node_cdata:
        return ntCData;
    case pugi::node_comment:
        return ntComment;
    case pugi::node_pi:
    case pugi::node_declaration:
        return ntProcessingInstr;
    case pugi::node_document:
        return ntDocument;
    case pugi::node_doctype:
        return ntDocType;
    default:
        return ntReserved;
    }
}

QString IXMLNode::Text() const
{
    TXMLDocumentImpl& doc = Doc();
    const pugi::xml_node n = N(FNode);
    if (n.type() != pugi::node_element && n.type() != pugi::node_document)
        return FromUtf8(n.value());
    const pugi::xml_node first = doc.First(n);
    if (first && IsTextKind(first.type()) && !doc.Next(first))
        return FromUtf8(first.value());
    std::string text;
    for (pugi::xml_node c = first; c; c = doc.Next(c))
        if (IsTextKind(c.type()))
            text += c.value();
    return FromUtf8(text);
}

namespace {

// The only child text of an element, or nil when it has other children or none.
pugi::xml_node SingleText(const TXMLDocumentImpl& Doc, pugi::xml_node Node)
{
    const pugi::xml_node first = Node.type() == pugi::node_element ? Doc.First(Node) : pugi::xml_node();
    return first && IsTextKind(first.type()) && !Doc.Next(first) ? first : pugi::xml_node();
}

// Sets the text of a node to Value, Empty when it has no bytes.
void SetNodeText(
    TXMLDocumentImpl& Doc, const IXMLNode& Self, pugi::xml_node Node, const char* Value, bool Empty)
{
    if (Node.type() != pugi::node_element) {
        if (Node.type() == pugi::node_document || !Node.set_value(Value))
            throw EXMLDocError(QStringLiteral("Cannot set the text of node \"%1\"").arg(Self.NodeName()));
        return;
    }
    if (pugi::xml_node single = SingleText(Doc, Node); single && !Empty) {
        if (std::strcmp(single.value(), Value) != 0)
            single.set_value(Value);
        return;
    }
    Doc.DetachChildren(Node);
    if (!Empty) {
        pugi::xml_node text = Node.append_child(pugi::node_pcdata);
        text.set_value(Value);
        Doc.Appended(Node, text);
    }
}

} // namespace

void IXMLNode::SetText(const QString& Value) const
{
    TXMLDocumentImpl& doc = Doc();
    const pugi::xml_node n = N(FNode);
    // The same text stays where it is, found so without converting it.
    if (const pugi::xml_node single = SingleText(doc, n);
        single && !Value.isEmpty() && SameText(single.value(), Value))
        return;
    const QByteArray value = Value.toUtf8();
    SetNodeText(doc, *this, n, value.constData(), value.isEmpty());
}

void IXMLNode::SetTextUtf8(const char* Value) const
{
    SetNodeText(Doc(), *this, N(FNode), Value, *Value == 0);
}

QVariant IXMLNode::NodeValue() const
{
    TXMLDocumentImpl& doc = Doc();
    const pugi::xml_node n = N(FNode);
    if (n.type() == pugi::node_element) {
        for (pugi::xml_node c = doc.First(n); c; c = doc.Next(c))
            if (IsTextKind(c.type()))
                return Text();
        return QVariant();
    }
    if (n.type() == pugi::node_document)
        return QVariant();
    return FromUtf8(n.value());
}

void IXMLNode::SetNodeValue(const QVariant& Value) const
{
    SetText(VariantToText(Value));
}

bool IXMLNode::IsTextElement() const
{
    return View().IsTextElement();
}

bool IXMLNode::HasChildNodes() const
{
    return bool(Doc().First(N(FNode)));
}

IXMLNodeList IXMLNode::ChildNodes() const
{
    Doc();
    return IXMLNodeList(*this);
}

IXMLNode IXMLNode::AddChild(const QString& TagName, int Index) const
{
    TXMLDocumentImpl& doc = Doc();
    pugi::xml_node n = N(FNode);
    CheckName(TagName, "element");
    if (n.type() == pugi::node_document) {
        if (doc.DocumentElement())
            throw EXMLDocError(
                QStringLiteral("Only one top level element is allowed in an XML document (adding \"%1\")")
                    .arg(TagName));
        pugi::xml_node child = n.append_child(Utf8(TagName).c_str());
        doc.Appended(n, child);
        return IXMLNode(FDoc, child.internal_object());
    }
    if (n.type() != pugi::node_element)
        throw EXMLDocError(
            QStringLiteral("Cannot add element \"%1\" to node \"%2\"").arg(TagName, NodeName()));
    pugi::xml_node before = Index >= 0 ? doc.Child(n, Index) : pugi::xml_node();
    if (before) {
        pugi::xml_node child = n.insert_child_before(Utf8(TagName).c_str(), before);
        doc.Inserted(n, child);
        return IXMLNode(FDoc, child.internal_object());
    }
    pugi::xml_node child = n.append_child(Utf8(TagName).c_str());
    doc.Appended(n, child);
    return IXMLNode(FDoc, child.internal_object());
}

IXMLNode IXMLNode::AddChildUtf8(std::string_view TagName) const
{
    TXMLDocumentImpl& doc = Doc();
    pugi::xml_node n = N(FNode);
    // Other names, other nodes and failures as AddChild has them.
    if (n.type() != pugi::node_element || !IsAsciiXMLName(TagName))
        return AddChild(FromUtf8(TagName));
    pugi::xml_node child = n.append_child(TZeroEndedName(TagName).Text());
    doc.Appended(n, child);
    return IXMLNode(FDoc, child.internal_object());
}

IXMLNode IXMLNode::FindOrAddChildUtf8(std::string_view Name, bool& Added) const
{
    IXMLNode child = *this;
    child.DescendUtf8(Name, Added);
    return child;
}

void IXMLNode::DescendUtf8(std::string_view Name, bool& Added)
{
    TXMLDocumentImpl& doc = Doc();
    const pugi::xml_node n = N(FNode);
    Added = true;
    if (IsAsciiXMLName(Name) && n.type() == pugi::node_element) {
        FNode = doc.FindOrAppendElement(n, Name, Added).internal_object();
        return;
    }
    // Other nodes and failures as AddChild has them; an element of an invalid name is never found.
    // Other names are taken as AddChild takes them, with what is no UTF-8 replaced.
    const QString name = FromUtf8(Name);
    if (n.type() != pugi::node_element || !IsValidXMLName(name)) {
        *this = AddChild(name);
        return;
    }
    const QByteArray utf8 = name.toUtf8();
    FNode = doc.FindOrAppendElement(n, std::string_view(utf8.constData(), std::size_t(utf8.size())), Added)
                .internal_object();
}

IXMLNode IXMLNode::ParentNode() const
{
    TXMLDocumentImpl& doc = Doc();
    const pugi::xml_node p = N(FNode).parent();
    if (!p || p == doc.Trash)
        return {};
    return IXMLNode(FDoc, p.internal_object());
}

IXMLNode IXMLNode::NextSibling() const
{
    TXMLDocumentImpl& doc = Doc();
    if (N(FNode).parent() == doc.Trash)
        return {};
    const pugi::xml_node s = doc.Next(N(FNode));
    return s ? IXMLNode(FDoc, s.internal_object()) : IXMLNode();
}

IXMLNode IXMLNode::PreviousSibling() const
{
    TXMLDocumentImpl& doc = Doc();
    if (N(FNode).parent() == doc.Trash)
        return {};
    const pugi::xml_node s = doc.Previous(N(FNode));
    return s ? IXMLNode(FDoc, s.internal_object()) : IXMLNode();
}

IXMLDocument IXMLNode::OwnerDocument() const
{
    Doc();
    return IXMLDocument(FDoc);
}

bool IXMLNode::HasAttribute(const QString& Name) const
{
    Doc();
    return bool(N(FNode).attribute(Utf8(Name).c_str()));
}

QVariant IXMLNode::Attributes(const QString& Name) const
{
    Doc();
    const pugi::xml_attribute a = N(FNode).attribute(Utf8(Name).c_str());
    return a ? QVariant(FromUtf8(a.value())) : QVariant();
}

QString IXMLNode::AttributeText(const char* Name) const
{
    Doc();
    const pugi::xml_attribute a = N(FNode).attribute(Name);
    return a ? FromUtf8(a.value()) : QString();
}

void IXMLNode::SetAttribute(const QString& Name, const QVariant& Value) const
{
    Doc();
    pugi::xml_node n = N(FNode);
    if (Value.isNull()) {
        RemoveAttribute(Name);
        return;
    }
    if (n.type() != pugi::node_element)
        throw EXMLDocError(
            QStringLiteral("Cannot set attribute \"%1\" on node \"%2\"").arg(Name, NodeName()));
    const std::string name = Utf8(Name);
    pugi::xml_attribute a = n.attribute(name.c_str());
    if (!a) {
        CheckName(Name, "attribute");
        a = n.append_attribute(name.c_str());
    }
    const QByteArray value = VariantToText(Value).toUtf8();
    if (std::strcmp(a.value(), value.constData()) != 0)
        a.set_value(value.constData());
}

namespace {

// The attribute of an element by a name given in UTF-8, appended when it has none.
pugi::xml_attribute ElementAttribute(const IXMLNode& Self, pugi::xml_node Node, const char* Name)
{
    if (Node.type() != pugi::node_element)
        throw EXMLDocError(QStringLiteral("Cannot set attribute \"%1\" on node \"%2\"")
                               .arg(FromUtf8(Name), Self.NodeName()));
    pugi::xml_attribute a = Node.attribute(Name);
    if (!a) {
        if (!IsAsciiXMLName(Name))
            CheckName(FromUtf8(Name), "attribute");
        a = Node.append_attribute(Name);
    }
    return a;
}

} // namespace

void IXMLNode::SetAttributeText(const char* Name, const QString& Value) const
{
    Doc();
    pugi::xml_attribute a = ElementAttribute(*this, N(FNode), Name);
    if (!SameText(a.value(), Value)) {
        const QByteArray value = Value.toUtf8();
        if (std::strcmp(a.value(), value.constData()) != 0)
            a.set_value(value.constData());
    }
}

void IXMLNode::SetAttributeUtf8(const char* Name, const char* Value) const
{
    Doc();
    pugi::xml_attribute a = ElementAttribute(*this, N(FNode), Name);
    if (std::strcmp(a.value(), Value) != 0)
        a.set_value(Value);
}

void IXMLNode::RemoveAttribute(const QString& Name) const
{
    Doc();
    N(FNode).remove_attribute(Utf8(Name).c_str());
}

QStringList IXMLNode::AttributeNames() const
{
    Doc();
    QStringList names;
    for (const pugi::xml_attribute& a : N(FNode).attributes())
        names << FromUtf8(a.name());
    return names;
}

int IXMLNode::AttributeCount() const
{
    Doc();
    int count = 0;
    for (pugi::xml_attribute a = N(FNode).first_attribute(); a; a = a.next_attribute())
        ++count;
    return count;
}

QString IXMLNode::XML() const
{
    const std::string text = Doc().Serialize(N(FNode), false);
    QString result = FromUtf8(text);
    while (result.endsWith(QLatin1Char('\n')))
        result.chop(1);
    return result;
}

TXMLNodeView IXMLNode::View() const
{
    return TXMLNodeView(&Doc(), FNode);
}

// ---- TXMLNodeView ----

TXMLNodeView TXMLNodeView::FirstChild() const
{
    return TXMLNodeView(FDoc, FDoc->First(N(FNode)).internal_object());
}

TXMLNodeView TXMLNodeView::NextSibling() const
{
    return TXMLNodeView(FDoc, FDoc->Next(N(FNode)).internal_object());
}

const char* TXMLNodeView::ElementNameUtf8() const
{
    const pugi::xml_node n = N(FNode);
    return n.type() == pugi::node_element ? n.name() : nullptr;
}

const char* TXMLNodeView::AttributeUtf8(const char* Name) const
{
    const pugi::xml_attribute a = N(FNode).attribute(Name);
    return a ? a.value() : nullptr;
}

TXMLAttributeView TXMLNodeView::FirstAttribute() const
{
    return TXMLAttributeView(N(FNode).first_attribute().internal_object());
}

bool TXMLNodeView::IsTextElement() const
{
    return bool(SingleText(*FDoc, N(FNode)));
}

std::string_view TXMLNodeView::TextUtf8(std::string& Scratch) const
{
    const pugi::xml_node n = N(FNode);
    if (n.type() != pugi::node_element && n.type() != pugi::node_document)
        return n.value();
    const pugi::xml_node first = FDoc->First(n);
    if (!first)
        return {};
    if (IsTextKind(first.type()) && !FDoc->Next(first))
        return first.value();
    Scratch.clear();
    for (pugi::xml_node c = first; c; c = FDoc->Next(c))
        if (IsTextKind(c.type()))
            Scratch += c.value();
    return Scratch;
}

// ---- TXMLAttributeView ----

TXMLAttributeView TXMLAttributeView::Next() const
{
    return TXMLAttributeView(pugi::xml_attribute(FAttribute).next_attribute().internal_object());
}

const char* TXMLAttributeView::NameUtf8() const
{
    return pugi::xml_attribute(FAttribute).name();
}

const char* TXMLAttributeView::ValueUtf8() const
{
    return pugi::xml_attribute(FAttribute).value();
}

// ---- IXMLNodeList ----

IXMLNode IXMLNodeList::Iterator::operator*() const
{
    return IXMLNode(FDoc, FNode);
}

IXMLNodeList::Iterator& IXMLNodeList::Iterator::operator++()
{
    FNode = FDoc->Next(pugi::xml_node(FNode)).internal_object();
    return *this;
}

IXMLNodeList::Iterator IXMLNodeList::begin() const
{
    TXMLDocumentImpl& doc = FOwner.Doc();
    return Iterator(FOwner.FDoc, doc.First(N(FOwner.FNode)).internal_object());
}

int IXMLNodeList::Count() const
{
    return FOwner.Doc().Count(N(FOwner.FNode));
}

IXMLNode IXMLNodeList::Nodes(int Index) const
{
    const pugi::xml_node c = FOwner.Doc().Child(N(FOwner.FNode), Index);
    if (!c)
        throw EXMLDocError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return IXMLNode(FOwner.FDoc, c.internal_object());
}

IXMLNode IXMLNodeList::Nodes(const QString& Name) const
{
    IXMLNode node = FindNode(Name);
    return node ? node : FOwner.AddChild(Name);
}

IXMLNode IXMLNodeList::FindNode(const QString& Name) const
{
    TXMLDocumentImpl& doc = FOwner.Doc();
    // Short ASCII names, the usual ones, are looked up without a conversion on the heap.
    char ascii[64];
    const qsizetype size = Name.size();
    bool plain = size < qsizetype(sizeof ascii);
    for (qsizetype i = 0; plain && i < size; ++i) {
        const char16_t c = Name[i].unicode();
        plain = c != 0 && c < 0x80;
        ascii[i] = char(c);
    }
    const pugi::xml_node c = plain
        ? doc.FindElement(N(FOwner.FNode), std::string_view(ascii, std::size_t(size)))
        : doc.FindElement(N(FOwner.FNode), Utf8(Name));
    return c ? IXMLNode(FOwner.FDoc, c.internal_object()) : IXMLNode();
}

int IXMLNodeList::IndexOf(const QString& Name) const
{
    TXMLDocumentImpl& doc = FOwner.Doc();
    const std::string name = Utf8(Name);
    int i = 0;
    for (pugi::xml_node c = doc.First(N(FOwner.FNode)); c; c = doc.Next(c), ++i)
        if (c.type() == pugi::node_element && name == c.name())
            return i;
    return -1;
}

int IXMLNodeList::IndexOf(const IXMLNode& Node) const
{
    TXMLDocumentImpl& doc = FOwner.Doc();
    int i = 0;
    for (pugi::xml_node c = doc.First(N(FOwner.FNode)); c; c = doc.Next(c), ++i)
        if (c.internal_object() == Node.FNode)
            return i;
    return -1;
}

IXMLNode IXMLNodeList::First() const
{
    const pugi::xml_node c = FOwner.Doc().First(N(FOwner.FNode));
    return c ? IXMLNode(FOwner.FDoc, c.internal_object()) : IXMLNode();
}

IXMLNode IXMLNodeList::Last() const
{
    TXMLDocumentImpl& doc = FOwner.Doc();
    pugi::xml_node c = N(FOwner.FNode).last_child();
    if (c && c == doc.Trash)
        c = c.previous_sibling();
    return c ? IXMLNode(FOwner.FDoc, c.internal_object()) : IXMLNode();
}

int IXMLNodeList::Add(const IXMLNode& Node) const
{
    Insert(-1, Node);
    return IndexOf(Node);
}

void IXMLNodeList::Insert(int Index, const IXMLNode& Node) const
{
    TXMLDocumentImpl& doc = FOwner.Doc();
    Node.Doc();
    if (Node.FDoc != FOwner.FDoc)
        throw EXMLDocError(
            QStringLiteral("The node \"%1\" belongs to another document").arg(Node.NodeName()));
    pugi::xml_node parent = N(FOwner.FNode);
    pugi::xml_node child = N(Node.FNode);
    if (parent.type() == pugi::node_document && child.type() == pugi::node_element && doc.DocumentElement()
        && doc.DocumentElement() != child)
        throw EXMLDocError(QStringLiteral("Only one top level element is allowed in an XML document"));
    for (pugi::xml_node p = parent; p; p = p.parent())
        if (p == child)
            throw EXMLDocError(QStringLiteral("A node cannot be added below itself"));
    if (child.parent())
        doc.Detach(child);
    pugi::xml_node before = Index >= 0 ? doc.Child(parent, Index) : pugi::xml_node();
    if (before) {
        parent.insert_move_before(child, before);
        doc.Inserted(parent, child);
    } else {
        parent.append_move(child);
        doc.Appended(parent, child);
    }
}

int IXMLNodeList::Delete(int Index) const
{
    TXMLDocumentImpl& doc = FOwner.Doc();
    const pugi::xml_node c = doc.Child(N(FOwner.FNode), Index);
    if (!c)
        return -1;
    doc.Detach(c);
    return Index;
}

int IXMLNodeList::Delete(const QString& Name) const
{
    const IXMLNode node = FindNode(Name);
    return node ? Remove(node) : -1;
}

int IXMLNodeList::Remove(const IXMLNode& Node) const
{
    TXMLDocumentImpl& doc = FOwner.Doc();
    if (!Node || Node.FDoc != FOwner.FDoc || N(Node.FNode).parent().internal_object() != FOwner.FNode)
        return -1;
    const int index = IndexOf(Node);
    doc.Detach(N(Node.FNode));
    return index;
}

void IXMLNodeList::Clear() const
{
    FOwner.Doc().DetachChildren(N(FOwner.FNode));
}

// ---- IXMLDocument ----

TXMLDocumentImpl& IXMLDocument::Impl() const
{
    if (!FImpl)
        throw EXMLDocError(QStringLiteral("Access to a nil XML document"));
    return *FImpl;
}

IXMLDocument NewXMLDocument(const QString& Version)
{
    IXMLDocument doc(std::make_shared<TXMLDocumentImpl>());
    doc.SetVersion(Version);
    return doc;
}

IXMLDocument LoadXMLDocument(const QString& FileName)
{
    IXMLDocument doc = NewXMLDocument();
    doc.LoadFromFile(FileName);
    return doc;
}

bool IsValidXMLName(const QString& Name)
{
    return NameFault(Name).isEmpty();
}

bool IXMLDocument::Active() const
{
    return Impl().Active;
}

void IXMLDocument::SetActive(bool Value) const
{
    TXMLDocumentImpl& impl = Impl();
    if (!Value && impl.Active)
        impl.Reset();
    impl.Active = Value;
}

void IXMLDocument::ClearXML() const
{
    Impl().Reset();
}

QString IXMLDocument::Version() const
{
    return Impl().Version;
}

void IXMLDocument::SetVersion(const QString& Value) const
{
    Impl().Version = Value;
}

QString IXMLDocument::Encoding() const
{
    return Impl().Encoding;
}

void IXMLDocument::SetEncoding(const QString& Value) const
{
    Impl().Encoding = Value;
}

QString IXMLDocument::FileName() const
{
    return Impl().FileName;
}

void IXMLDocument::LoadFromFile(const QString& FileName) const
{
    TXMLDocumentImpl& impl = Impl();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        impl.Reset();
        throw EXMLDocError(
            QStringLiteral("Cannot open XML file \"%1\": %2").arg(FileName, file.errorString()));
    }
    // Read straight into a buffer the parser takes over, so a large file is not copied twice.
    const qint64 size = file.size();
    void* buffer = pugi::get_memory_allocation_function()(size_t(std::max<qint64>(size, 1)));
    if (!buffer)
        throw EXMLDocError(QStringLiteral("Not enough memory to read XML file \"%1\"").arg(FileName));
    if (file.read(static_cast<char*>(buffer), size) != size) {
        pugi::get_memory_deallocation_function()(buffer);
        impl.Reset();
        throw EXMLDocError(
            QStringLiteral("Cannot read XML file \"%1\": %2").arg(FileName, file.errorString()));
    }
    impl.FileName = FileName;
    // The bytes are checked before the parse, which changes them: checking a copy beside the parse
    // costs more in fresh memory for the copy than the check itself.
    const TXMLInput input
        = DecodeXMLInput(QByteArray::fromRawData(static_cast<const char*>(buffer), qsizetype(size)), false);
    const auto again = [&] {
        QFile file(FileName);
        return file.open(QIODevice::ReadOnly) ? DecodeXMLInput(file.readAll(), false).Utf8 : QByteArray();
    };
    if (!input.Unchanged || !input.Fault.isEmpty()) {
        if (input.Fault.isEmpty()) {
            // Another encoding was decoded into UTF-8: the decoded text is parsed instead.
            void* decoded
                = pugi::get_memory_allocation_function()(size_t(std::max<qsizetype>(input.Utf8.size(), 1)));
            if (decoded)
                std::memcpy(decoded, input.Utf8.constData(), size_t(input.Utf8.size()));
            pugi::get_memory_deallocation_function()(buffer);
            buffer = decoded;
            if (!buffer)
                throw EXMLDocError(QStringLiteral("Not enough memory to read XML file \"%1\"").arg(FileName));
        } else {
            const QByteArray faultText(input.FaultText.constData(), input.FaultText.size());
            pugi::get_memory_deallocation_function()(buffer);
            impl.Fail(FileName, input.Fault, faultText, input.FaultOffset);
        }
    }
    // The parser changes the buffer, so an error is placed in the file read again.
    impl.ParseOwned(static_cast<char*>(buffer), size_t(input.Unchanged ? size : input.Utf8.size()),
        input.Ascii, FileName, again);
}

void IXMLDocument::LoadFromXML(const QString& XML) const
{
    Impl().Parse(XML.toUtf8(), true, QString());
}

void IXMLDocument::LoadFromBytes(const QByteArray& Data) const
{
    Impl().Parse(Data, false, QString());
}

void IXMLDocument::SaveToFile(const QString& FileName) const
{
    SaveToFile(FileName, {});
}

void IXMLDocument::SaveToFile(const QString& FileName, const std::function<void(QFileDevice&)>& Written) const
{
    TXMLDocumentImpl& impl = Impl();
    QSaveFile file(FileName);
    bool written = file.open(QIODevice::WriteOnly);
    QString reason;
    if (written) {
        FileWriter writer(file);
        impl.Serialize(writer, impl.Doc, true);
        errno = 0;
        written = !writer.Failed && file.flush();
        if (written && Written)
            Written(file);
        written = written && file.commit();
        reason = writer.Failed ? writer.Error : WriteError(file);
    } else
        reason = file.errorString();
    if (!written)
        throw EXMLDocError(QStringLiteral("Cannot write XML file \"%1\": %2").arg(FileName, reason));
    impl.FileName = FileName;
}

QString IXMLDocument::XML() const
{
    TXMLDocumentImpl& impl = Impl();
    return FromUtf8(impl.Serialize(impl.Doc, true));
}

QByteArray IXMLDocument::SaveToBytes() const
{
    TXMLDocumentImpl& impl = Impl();
    BytesWriter writer;
    impl.Serialize(writer, impl.Doc, true);
    return writer.Data;
}

IXMLNode IXMLDocument::Node() const
{
    return IXMLNode(FImpl, Impl().Doc.internal_object());
}

IXMLNode IXMLDocument::NodeOf(const TXMLNodeView& View) const
{
    if (!View || View.FDoc != &Impl())
        throw EXMLDocError(QStringLiteral("The node belongs to another document"));
    return IXMLNode(FImpl, View.FNode);
}

IXMLNodeList IXMLDocument::ChildNodes() const
{
    return IXMLNodeList(Node());
}

IXMLNode IXMLDocument::DocumentElement() const
{
    const pugi::xml_node e = Impl().DocumentElement();
    return e ? IXMLNode(FImpl, e.internal_object()) : IXMLNode();
}

IXMLNode IXMLDocument::AddChild(const QString& TagName) const
{
    return Node().AddChild(TagName);
}

bool IXMLDocument::IsEmptyDoc() const
{
    return !Impl().First(Impl().Doc);
}
