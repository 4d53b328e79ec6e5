#include "infrastructure/documents/qzConfigTools.h"

#include "foundation/qzConversion.h"
#include "foundation/qzFiles.h"
#include "foundation/qzMD5.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "foundation/qzTypes.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/cipher/qzCipherKeys.h"
#include "platform/rtl/Utf.h"
#include "platform/xml/XMLDoc.h"

#include <QHash>
#include <QVarLengthArray>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Nine numbers; installations that exchange protected documents must hold the same text.
const QString DefaultProtectionText = QStringLiteral("4817") + QStringLiteral("2093") + QStringLiteral("7731")
    + QStringLiteral("165") + QStringLiteral("90412") + QStringLiteral("3388") + QStringLiteral("6029")
    + QStringLiteral("517") + QStringLiteral("80464");

// The fixed text of the change-protection hash: the registry value "ConfigProtectionText", else the
// built-in default.
QString ProtectionText()
{
    return TqzCipherKeys::ReadSetting(QStringLiteral("ConfigProtectionText"), DefaultProtectionText);
}

bool IsTextType(TVarType Type)
{
    return Type == varOleStr || Type == varString || Type == varUString;
}

bool IsDefaultType(TVarType Type)
{
    return (Type >= varSmallint && Type <= varDate) || Type == varBoolean
        || (Type >= varByte && Type <= varInt64);
}

QString XMLText(const QString& Text)
{
    return TqzTools::PrepareXMLStringW(Text, false);
}

// The prefix rules of one name: "_" before a leading digit, another before a leading "XML".
QString PrefixRules(QString Name)
{
    if (!Name.isEmpty() && TqzStrings::IsNumeric(QString(Name.at(0))))
        Name.prepend(u'_');
    if (Name.left(3).compare(QLatin1String("XML"), Qt::CaseInsensitive) == 0)
        Name.prepend(u'_');
    return Name;
}

// Whether a name of ASCII characters takes a "_" before it: one that starts with a digit or with
// "XML" in any case. Only the first three characters are looked at.
bool TakesNamePrefix(QStringView Name)
{
    if (Name.isEmpty())
        return false;
    const char16_t first = Name[0].unicode();
    return (first >= u'0' && first <= u'9')
        || (Name.size() >= 3 && (first | 0x20) == u'x' && (Name[1].unicode() | 0x20) == u'm'
            && (Name[2].unicode() | 0x20) == u'l');
}

// A text without the blanks and control characters at its ends, as Trim gives it.
QStringView TrimmedView(QStringView S)
{
    qsizetype from = 0, to = S.size();
    while (from < to && S[from].unicode() <= 32)
        ++from;
    while (to > from && S[to - 1].unicode() <= 32)
        --to;
    return S.sliced(from, to - from);
}

// A name as StripName strips it, without a copy.
QStringView StrippedView(QStringView Param)
{
    const QStringView trimmed = TrimmedView(Param);
    return trimmed.startsWith(u'/') ? TrimmedView(trimmed.sliced(1)) : trimmed;
}

QStringList PathNames(const QString& Param)
{
    return TqzConfigTools::StripName(Param).split(u'/', Qt::SkipEmptyParts);
}

// A value as the XML layer takes it: Booleans as "true"/"false", the rest in the general text form.
QVariant PlainValue(const Variant& Value)
{
    const Variant& v = Value.Deref();
    if (v.VarType() == varBoolean)
        return QVariant(v.ToBool());
    return QVariant(v.ToString());
}

// The active parts in the order a reader meets them in the document the writer builds: parts of one
// path share their groups, so a list whose paths interleave is read back grouped.
std::vector<const TqzConfigPart*> DocumentOrder(const TqzConfigList& CfgList, bool NodeNameByAttrib)
{
    struct TElement {
        QHash<QString, int> ByName; // the first child of each element name
        std::vector<int> Children;
        std::vector<size_t> Parts;
    };
    std::vector<TElement> elements(1);
    const auto addChild = [&](int Parent, const QString& Name) {
        const int child = int(elements.size());
        elements.emplace_back();
        elements[size_t(Parent)].Children.push_back(child);
        // The first of a name stays, as the writer finds the first element of a name.
        if (!elements[size_t(Parent)].ByName.contains(Name))
            elements[size_t(Parent)].ByName.insert(Name, child);
        return child;
    };
    bool grouped = false;
    for (size_t i = 0; i < CfgList.size(); ++i) {
        const TqzConfigPart& part = CfgList[i];
        if (!part.Active)
            continue;
        const QStringList names = PathNames(part.Param);
        int element = 0;
        if (names.size() > 1) {
            grouped = true;
            for (const QString& name : names) {
                const QString safe = TqzConfigTools::ElementSafeName(name);
                const auto found = elements[size_t(element)].ByName.constFind(safe);
                element = found != elements[size_t(element)].ByName.constEnd() ? found.value()
                                                                               : addChild(element, safe);
            }
        } else {
            element
                = addChild(0, NodeNameByAttrib ? QString() : TqzConfigTools::ElementSafeName(names.value(0)));
        }
        elements[size_t(element)].Parts.push_back(i);
    }
    std::vector<const TqzConfigPart*> ordered;
    ordered.reserve(CfgList.size());
    if (!grouped) {
        for (const TqzConfigPart& part : CfgList)
            if (part.Active)
                ordered.push_back(&part);
        return ordered;
    }
    std::vector<int> stack { 0 };
    while (!stack.empty()) {
        const TElement& e = elements[size_t(stack.back())];
        stack.pop_back();
        for (const size_t i : e.Parts)
            ordered.push_back(&CfgList[i]);
        for (auto it = e.Children.rbegin(); it != e.Children.rend(); ++it)
            stack.push_back(*it);
    }
    return ordered;
}

// The element names of one part's path in UTF-8, as PathNames and ElementSafeName make them: each
// name's element-safe form and the name as given, both ended by a NUL.
struct TConfigPathUtf8 {
    struct TName {
        std::size_t Safe = 0, SafeSize = 0, Given = 0; // offsets in Text
        bool Differs = false;
    };
    std::string Text;
    std::vector<TName> Names;

    std::string_view Safe(std::size_t I) const
    {
        return std::string_view(Text.data() + Names[I].Safe, Names[I].SafeSize);
    }
    const char* Given(std::size_t I) const { return Text.data() + Names[I].Given; }

    void Add(QByteArrayView Safe, QByteArrayView Given, bool Differs)
    {
        TName name;
        name.Safe = Text.size();
        name.SafeSize = std::size_t(Safe.size());
        Text.append(Safe.data(), name.SafeSize);
        Text.push_back(0);
        name.Given = Text.size();
        Text.append(Given.data(), std::size_t(Given.size()));
        Text.push_back(0);
        name.Differs = Differs;
        Names.push_back(name);
    }

    void Assign(const QString& Param)
    {
        Text.clear();
        Names.clear();
        const QStringView path = StrippedView(Param);
        for (const QChar c : path)
            if (c.unicode() >= 0x80) {
                for (const QString& name : PathNames(Param)) {
                    const QString safe = TqzConfigTools::ElementSafeName(name);
                    Add(safe.toUtf8(), name.toUtf8(), safe != name);
                }
                return;
            }
        // Each name gives its safe form of at most one character more, its own and two zeros.
        Text.resize(std::size_t(path.size()) * 5 + 8);
        char* const start = Text.data();
        char* out = start;
        for (qsizetype from = 0; from < path.size();) {
            qsizetype to = from;
            while (to < path.size() && path[to] != u'/')
                ++to;
            const QStringView given = path.sliced(from, to - from);
            from = to + 1;
            if (given.isEmpty())
                continue;
            TName entry;
            entry.Safe = std::size_t(out - start);
            // Blanks and ":" become "_"; a leading digit or "XML" gets a "_" before it.
            const QStringView name = TrimmedView(given);
            entry.Differs = name.size() != given.size();
            if (TakesNamePrefix(name)) {
                *out++ = '_';
                entry.Differs = true;
            }
            for (const QChar c : name) {
                const bool replaced = c == u' ' || c == u':';
                entry.Differs = entry.Differs || replaced;
                *out++ = replaced ? '_' : char(c.unicode());
            }
            entry.SafeSize = std::size_t(out - start) - entry.Safe;
            *out++ = 0;
            // A name that does not differ is its safe form.
            entry.Given = entry.Safe;
            if (entry.Differs) {
                entry.Given = std::size_t(out - start);
                for (const QChar c : given)
                    *out++ = char(c.unicode());
                *out++ = 0;
            }
            Names.push_back(entry);
        }
        Text.resize(std::size_t(out - start));
    }
};

// Text as XMLText gives it, in UTF-8: characters XML cannot hold become blanks.
void AppendXMLTextUtf8(std::string& Out, QStringView Text)
{
    const std::size_t at = Out.size();
    Out.resize(at + 3 * std::size_t(Text.size()));
    char* out = Out.data() + at;
    for (const QChar ch : Text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            *out++ = u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D ? char(u) : ' ';
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if ((u >= 0xD800 && u <= 0xDFFF) || u > 0xFFFD) {
            *out++ = ' ';
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    Out.resize(std::size_t(out - Out.data()));
}

// The text of a part's element in UTF-8.
void ConfigValueUtf8(std::string& Out, const TqzConfigPart& Part, TVarType Type, bool Compress, bool Enhanced)
{
    Out.clear();
    if (Compress) {
        // The variant-as-text form, so that the hash, computed over that form, matches what is
        // stored also for values whose general text differs ("2." and "2").
        const QByteArray bytes
            = Part.Binary ? Part.Value.ToAnsiString() : TqzTypes::VarToStrExt(Part.Value).toUtf8();
        Out = TqzBase64::StrToBase64(TqzStrings::CompressString(bytes), true).toStdString();
    } else if (Part.Binary) {
        Out = TqzBase64::StrToBase64(Part.Value.ToAnsiString(), true).toStdString();
    } else if (IsTextType(Type)) {
        AppendXMLTextUtf8(Out, Part.Value.ToString());
    } else if (Enhanced) {
        // Numbers, dates and Booleans as VarToStrExt writes them, in ASCII, which XMLText keeps as it is.
        const TVarType own = Part.Value.VarType();
        char ascii[TqzTypes::VarTextRoom];
        if (own == varSingle || own == varDouble || own == varCurrency) {
            const QByteArray digits = TqzConversion::FloatToStr(Part.Value);
            Out.assign(digits.constData(), std::size_t(digits.size()));
        } else if (const int length = TqzTypes::VarToStrExtAscii(Part.Value, ascii); length >= 0) {
            Out.assign(ascii, std::size_t(length));
        } else {
            AppendXMLTextUtf8(Out, TqzTypes::VarToStrExt(Part.Value));
        }
    } else {
        const QString text = PlainValue(Part.Value).toString();
        Out = text.toStdString();
    }
}

bool IsAsciiConfigText(std::string_view Text)
{
    for (const char c : Text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Appends UTF-8 text; plain ASCII is widened in place without a converted copy.
void AppendConfigUtf8(QString& Out, std::string_view Text)
{
    if (!IsAsciiConfigText(Text)) {
        Out += Utf8ToUnicode(Text);
        return;
    }
    const qsizetype at = Out.size();
    // A new text takes no more memory than its length.
    if (at == 0)
        Out.reserve(qsizetype(Text.size()));
    Out.resize(at + qsizetype(Text.size()));
    QChar* out = Out.data() + at;
    for (const char c : Text)
        *out++ = QChar(char16_t(static_cast<unsigned char>(c)));
}

// The text of a part's element as the 8-bit string of its characters (those past Latin-1 become "?").
QByteArray ConfigLatin1Text(std::string_view Text)
{
    if (IsAsciiConfigText(Text))
        return QByteArray(Text.data(), qsizetype(Text.size()));
    return Utf8ToUnicode(Text).toLatin1();
}

// The elements below a document element in document order, without recursion, so that deep
// documents cannot exhaust the stack. A child with child nodes that is no text element is a group,
// entered with Enter and left with Leave; any other element is a part, handed to Part.
template <typename TEnter, typename TLeave, typename TPart>
void WalkConfigElements(const TXMLNodeView& Root, TEnter&& Enter, TLeave&& Leave, TPart&& Part)
{
    std::vector<TXMLNodeView> groups;
    TXMLNodeView child = Root.FirstChild();
    while (child) {
        if (const char* name = child.ElementNameUtf8()) {
            if (child.FirstChild() && !child.IsTextElement()) {
                groups.push_back(child);
                Enter(child, name);
                child = child.FirstChild();
                continue;
            }
            Part(child, name);
        }
        TXMLNodeView next = child.NextSibling();
        while (!next && !groups.empty()) {
            child = groups.back();
            groups.pop_back();
            Leave();
            next = child.NextSibling();
        }
        child = next;
    }
}

// Reads the part elements of one document into a list. Only a part read completely enters the list.
// Each name counts against the limit on the names of one document, which keeps a deep document whose
// every level holds a part from filling the memory with its paths.
struct TConfigPartReader {
    TqzCfgFormatVersion Version = qzFV_Unknown;
    bool Compressed = false;
    qsizetype PathCharacters = 0;
    // Most parts share a few type words.
    std::string LastType;
    TVarType LastVarType = varOleStr;
    bool LastBinary = false;
    // The text of a value that is converted to another type.
    QString ValueText;
    std::string Scratch;

    // Prefix is the path of the groups around the element.
    void Read(
        TqzConfigList& List, const TXMLNodeView& Element, const char* ElementName, const QString& Prefix)
    {
        // "Name" and "Type" in one pass over the attributes, the first of each name counting.
        const char* named = nullptr;
        const char* type = nullptr;
        bool others = false;
        for (TXMLAttributeView a = Element.FirstAttribute(); a; a = a.Next()) {
            const char* attribute = a.NameUtf8();
            if (std::strcmp(attribute, "Name") == 0) {
                if (named == nullptr)
                    named = a.ValueUtf8();
            } else if (std::strcmp(attribute, "Type") == 0) {
                if (type == nullptr)
                    type = a.ValueUtf8();
            } else {
                others = true;
            }
        }
        const char* leaf = named == nullptr || *named == 0 || Version <= qzFV_13 ? ElementName : named;
        const bool withPath = Version >= qzFV_16;
        const std::string_view leafText(leaf);
        QString name;
        name.reserve((withPath ? Prefix.size() : 0) + qsizetype(leafText.size()));
        if (withPath)
            name += Prefix;
        AppendConfigUtf8(name, leafText);
        PathCharacters += name.size();
        if (PathCharacters > TqzConfigTools::MaxPathCharacters)
            throw Exception(QStringLiteral("the names of the document's parts exceed %1 characters")
                                .arg(TqzConfigTools::MaxPathCharacters));

        TqzConfigPart part;
        part.Active = true;
        part.SORTL = TqzConfigTools::GetKey(name);
        part.Param = std::move(name);
        if (type == nullptr)
            type = "";
        if (LastType != type) {
            LastType = type;
            const QString typeText = Utf8ToUnicode(type);
            // Upper-casing keeps the length.
            LastBinary = typeText.size() == 6 && UpperCaseW(typeText) == u"BINARY";
            LastVarType = TqzTypes::GetVarTypeFromStr(typeText, varOleStr);
        }
        part.Binary = LastBinary;
        const std::string_view text = Element.TextUtf8(Scratch);
        if (Compressed) {
            const QByteArray bytes
                = TqzStrings::DecompressString(TqzBase64::Base64ToStr(ConfigLatin1Text(text)));
            part.Value = part.Binary ? Variant(bytes) : Variant(Utf8ToUnicode(bytes));
        } else if (part.Binary) {
            part.Value = Variant(TqzBase64::Base64ToStr(ConfigLatin1Text(text)));
        } else {
            // A text value keeps its own string; any other is converted from one reused text.
            QString value;
            QString& valueText = IsTextType(LastVarType) ? value : ValueText;
            valueText.resize(0);
            AppendConfigUtf8(valueText, text);
            if (valueText.contains(u'\n') && !valueText.contains(QLatin1String("\r\n")))
                valueText.replace(u'\n', QLatin1String("\r\n"));
            part.Value = TqzTypes::StrToVarExt(valueText, LastVarType);
        }
        if (others && Version >= qzFV_13) {
            for (TXMLAttributeView a = Element.FirstAttribute(); a; a = a.Next()) {
                const char* attribute = a.NameUtf8();
                if (std::strcmp(attribute, "Name") == 0 || std::strcmp(attribute, "Type") == 0)
                    continue;
                // The first attribute of that name gives the value.
                part.Attributes.push_back(
                    { Utf8ToUnicode(attribute), Variant(Utf8ToUnicode(Element.AttributeUtf8(attribute))) });
            }
        }
        // The list was emptied, so each part takes the next entry.
        List.push_back(std::move(part));
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The list and its index

// Free entries and the entries of each key, kept loosely: an entry that a change may have taken out
// of either stays until a look-up finds it so, and a change that may have put one in adds it. Every
// look-up checks what it finds against the list.
//
// The entries of a key are found through the key's hash in a flat table; a slot holds the one entry
// of its hash or a list of several, and the key texts are those of the list's parts. A part whose key
// has the slot's hash but another text (two keys of one hash) stays in the slot.
//
// Entries handed out for writing are open: each look-up compares them with what it saw of them last
// (whether active, and the key's text, held so that any change of it gives the key new storage) and
// indexes those that changed. After an iterator was handed out every entry is open, and look-ups scan.
// Either lasts while the list keeps its storage, where the references live; when it moves, the open
// entries are looked at once more.
class TqzConfigList::TIndex {
public:
    // The whole list is to be indexed again at the next look-up.
    bool All = true;
    // Entries reached for a change since the last look-up.
    std::vector<std::size_t> Log;

    // An entry handed out for writing, in the storage at Storage.
    void Open(std::size_t Id, const TqzConfigPart* Storage, std::size_t Size)
    {
        CheckStorage(Storage);
        if (FAllOpen)
            return;
        if (Id < FIsOpen.size() && FIsOpen[Id])
            return;
        // Past half the list, checking the open entries costs more than a scan.
        if (FOpen.size() > Size / 2 + 64) {
            OpenAll(Storage);
            return;
        }
        if (FIsOpen.size() <= Id)
            FIsOpen.resize(std::max(Id + 1, Size));
        FIsOpen[Id] = true;
        FOpen.push_back({ Id, QString(), false, true });
    }

    void OpenAll(const TqzConfigPart* Storage)
    {
        CheckStorage(Storage);
        FAllOpen = true;
        FOpen.clear();
        FIsOpen.clear();
        // The index is not kept while look-ups scan.
        All = true;
        Log.clear();
    }

    // Brings the index up to the list's state.
    void Refresh(const std::vector<TqzConfigPart>& Parts)
    {
        CheckStorage(Parts.data());
        if (FAllOpen) {
            Log.clear();
            return;
        }
        if (!All) {
            for (const std::size_t i : Log)
                if (i < Parts.size())
                    Indexed(Parts, i);
            Log.clear();
        }
        for (TOpen& open : FOpen) {
            if (open.Id >= Parts.size()) {
                // Gone for now; an entry there later is looked at anew.
                open.Fresh = true;
                continue;
            }
            const TqzConfigPart& part = Parts[open.Id];
            if (!open.Fresh && part.Active == open.Active && part.SORTL.size() == open.Key.size()
                && part.SORTL.constData() == open.Key.constData())
                continue;
            open.Active = part.Active;
            open.Key = part.SORTL;
            open.Fresh = false;
            if (!All)
                Indexed(Parts, open.Id);
        }
        // Entries found out of date pile up only with changes; past the list's length they cost more
        // than a new index.
        if (All || FHoles.size() > Parts.size() + 64 || FIdCount > 2 * Parts.size() + 64
            || FUsed > 2 * Parts.size() + 64)
            Rebuild(Parts);
    }

    int FindActive(const std::vector<TqzConfigPart>& Parts, QStringView Key)
    {
        if (FAllOpen) {
            for (std::size_t i = 0; i < Parts.size(); ++i)
                if (Parts[i].Active && Parts[i].SORTL == Key)
                    return int(i);
            return -1;
        }
        // The keys are indexed at the first look-up by key: a list only filled needs them not.
        if (!FKeysIndexed)
            IndexKeys(Parts);
        const std::uint32_t hash = KeyHash(Key);
        TSlot* slot = FindSlot(hash);
        if (slot == nullptr || slot->Ref == NoIds)
            return -1;
        if (slot->Ref >= 0) {
            const int id = slot->Ref;
            const TqzConfigPart& part = Parts[std::size_t(id)];
            if (part.Active && part.SORTL == Key)
                return id;
            if (!Holds(part, hash)) {
                slot->Ref = NoIds;
                --FIdCount;
            }
            return -1;
        }
        TIds& ids = FMulti[std::size_t(-slot->Ref) - 2];
        // Entries out of date are dropped while they lead the list.
        bool leading = true;
        for (qsizetype i = ids.Head; i < ids.Ids.size(); ++i) {
            const int id = ids.Ids[i];
            const TqzConfigPart& part = Parts[std::size_t(id)];
            if (part.Active && part.SORTL == Key) {
                Trim(ids);
                return id;
            }
            if (leading && !Holds(part, hash)) {
                ids.Head = i + 1;
                --FIdCount;
            } else {
                leading = false;
            }
        }
        Trim(ids);
        return -1;
    }

    int FindInactive(const std::vector<TqzConfigPart>& Parts)
    {
        if (FAllOpen) {
            for (std::size_t i = 0; i < Parts.size(); ++i)
                if (!Parts[i].Active)
                    return int(i);
            return -1;
        }
        // Holes are dropped once they are found taken.
        while (!FHoles.empty()) {
            const int hole = FHoles.front();
            if (!Parts[std::size_t(hole)].Active)
                return hole;
            std::pop_heap(FHoles.begin(), FHoles.end(), std::greater<int>());
            FHoles.pop_back();
        }
        while (FTail < Parts.size() && Parts[FTail].Active)
            ++FTail;
        return FTail < Parts.size() ? int(FTail) : -1;
    }

private:
    // A slot of the table: Ref is the one entry of the hash (from 0 on), NoIds when it has none,
    // Empty for a free slot, else -2 - the index of the hash's list in FMulti.
    struct TSlot {
        std::uint32_t Hash = 0;
        int Ref = Empty;
    };
    static constexpr int Empty = std::numeric_limits<int>::min();
    static constexpr int NoIds = -1;
    // Entries of one hash, ascending from Head; the first ones are dropped by moving Head.
    struct TIds {
        QVarLengthArray<int, 4> Ids;
        qsizetype Head = 0;
    };

    // What a look-up saw of an open entry; Fresh until it has seen it.
    struct TOpen {
        std::size_t Id = 0;
        QString Key;
        bool Active = false;
        bool Fresh = true;
    };

    // References into other storage are gone, and with them the open entries; what was written
    // through them before the storage moved is indexed at the next look-up.
    void CheckStorage(const TqzConfigPart* Storage)
    {
        if (Storage == FStorage)
            return;
        FStorage = Storage;
        if (!All)
            for (const TOpen& open : FOpen)
                Log.push_back(open.Id);
        FAllOpen = false;
        FOpen.clear();
        FIsOpen.clear();
    }

    // Indexes the present state of one entry.
    void Indexed(const std::vector<TqzConfigPart>& Parts, std::size_t Id)
    {
        const TqzConfigPart& part = Parts[Id];
        if (!part.Active) {
            // Free entries from FTail on are found in order anyway.
            if (Id < FTail)
                PushHole(int(Id));
        } else if (FKeysIndexed) {
            AddId(KeyHash(part.SORTL), int(Id));
        }
    }

    static std::uint32_t KeyHash(QStringView Key)
    {
        const std::size_t hash = qHash(Key, QHashSeed::globalSeed());
        return std::uint32_t(hash ^ (hash >> 32));
    }

    // Whether an entry still belongs in the slot of Hash.
    static bool Holds(const TqzConfigPart& Part, std::uint32_t Hash)
    {
        return Part.Active && KeyHash(Part.SORTL) == Hash;
    }

    static void Trim(TIds& Ids)
    {
        if (Ids.Head >= 32 && Ids.Head * 2 >= Ids.Ids.size()) {
            Ids.Ids.remove(0, Ids.Head);
            Ids.Head = 0;
        }
    }

    TSlot* FindSlot(std::uint32_t Hash)
    {
        if (FSlots.empty())
            return nullptr;
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = Hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = FSlots[i];
            if (slot.Ref == Empty)
                return nullptr;
            if (slot.Hash == Hash)
                return &slot;
        }
    }

    // Room for Count hashes at a load of at most three quarters.
    void Reserve(std::size_t Count)
    {
        std::size_t size = 16;
        while (size * 3 < Count * 4)
            size *= 2;
        if (size <= FSlots.size())
            return;
        std::vector<TSlot> old(size);
        old.swap(FSlots);
        const std::size_t mask = size - 1;
        for (const TSlot& slot : old) {
            if (slot.Ref == Empty)
                continue;
            std::size_t i = slot.Hash & mask;
            while (FSlots[i].Ref != Empty)
                i = (i + 1) & mask;
            FSlots[i] = slot;
        }
    }

    void IndexKeys(const std::vector<TqzConfigPart>& Parts)
    {
        // The active entries counted by the last rebuild; the table grows past them as needed.
        Reserve(FActiveAtRebuild);
        for (std::size_t i = 0; i < Parts.size(); ++i)
            if (Parts[i].Active)
                AddId(KeyHash(Parts[i].SORTL), int(i));
        FKeysIndexed = true;
    }

    void AddId(std::uint32_t Hash, int Id)
    {
        if ((FUsed + 1) * 4 > FSlots.size() * 3)
            Reserve(FUsed + 1);
        const std::size_t mask = FSlots.size() - 1;
        std::size_t i = Hash & mask;
        while (FSlots[i].Ref != Empty && FSlots[i].Hash != Hash)
            i = (i + 1) & mask;
        TSlot& slot = FSlots[i];
        if (slot.Ref == Empty) {
            slot = { Hash, Id };
            ++FUsed;
        } else if (slot.Ref == NoIds) {
            slot.Ref = Id;
        } else if (slot.Ref >= 0) {
            if (slot.Ref == Id)
                return;
            TIds ids;
            ids.Ids.append(std::min(slot.Ref, Id));
            ids.Ids.append(std::max(slot.Ref, Id));
            FMulti.push_back(std::move(ids));
            slot.Ref = -2 - int(FMulti.size() - 1);
        } else {
            TIds& ids = FMulti[std::size_t(-slot.Ref) - 2];
            if (ids.Head == ids.Ids.size() || ids.Ids.back() < Id) {
                ids.Ids.append(Id);
            } else {
                const auto at = std::lower_bound(ids.Ids.begin() + ids.Head, ids.Ids.end(), Id);
                if (*at == Id)
                    return;
                ids.Ids.insert(at, Id);
            }
        }
        ++FIdCount;
    }

    void Rebuild(const std::vector<TqzConfigPart>& Parts)
    {
        FSlots.clear();
        FMulti.clear();
        FUsed = 0;
        FIdCount = 0;
        FKeysIndexed = false;
        FHoles.clear();
        FTail = 0;
        for (std::size_t i = Parts.size(); i > 0; --i)
            if (Parts[i - 1].Active) {
                FTail = i;
                break;
            }
        // In ascending order, which is a heap already.
        for (std::size_t i = 0; i < FTail; ++i)
            if (!Parts[i].Active)
                FHoles.push_back(int(i));
        FActiveAtRebuild = FTail - FHoles.size();
        All = false;
        Log.clear();
    }

    void PushHole(int Id)
    {
        FHoles.push_back(Id);
        std::push_heap(FHoles.begin(), FHoles.end(), std::greater<int>());
    }

    std::vector<TSlot> FSlots;
    std::vector<TIds> FMulti;
    // Slots taken in FSlots.
    std::size_t FUsed = 0;
    // Entries held in the slots, those found out of date included.
    std::size_t FIdCount = 0;
    bool FKeysIndexed = false;
    std::size_t FActiveAtRebuild = 0;
    // A heap of the free entries below FTail, smallest first, with some that were taken since.
    std::vector<int> FHoles;
    // Entries from here on are looked at in order when no hole is left.
    std::size_t FTail = 0;
    // The storage the open entries are in.
    const TqzConfigPart* FStorage = nullptr;
    bool FAllOpen = false;
    std::vector<TOpen> FOpen;
    std::vector<bool> FIsOpen;
};

TqzConfigList::TqzConfigList() = default;

TqzConfigList::TqzConfigList(const TqzConfigList& Other)
    : FParts(Other.FParts)
{
}

TqzConfigList::TqzConfigList(TqzConfigList&& Other) noexcept
    : FParts(std::move(Other.FParts))
    , FIndex(std::move(Other.FIndex))
{
    // The index and the open entries go with the storage.
    Other.FParts.clear();
}

TqzConfigList& TqzConfigList::operator=(const TqzConfigList& Other)
{
    if (this != &Other) {
        FParts = Other.FParts;
        ChangedAll();
    }
    return *this;
}

TqzConfigList& TqzConfigList::operator=(TqzConfigList&& Other) noexcept
{
    if (this != &Other) {
        FParts = std::move(Other.FParts);
        FIndex = std::move(Other.FIndex);
        Other.FParts.clear();
    }
    return *this;
}

TqzConfigList::~TqzConfigList() = default;

void TqzConfigList::pop_back()
{
    FParts.pop_back();
    ChangedAll();
}

void TqzConfigList::resize(size_type Count)
{
    // New entries are free ones, which the index finds by itself; a shorter list is indexed again.
    if (Count < FParts.size())
        ChangedAll();
    else if (Count > FParts.capacity() && !FParts.empty())
        // A growing list gets room for one more doubling, so that it moves its parts half as often;
        // the pages of the room are not touched before they are used.
        FParts.reserve(Count * 2);
    FParts.resize(Count);
}

void TqzConfigList::clear()
{
    FParts.clear();
    ChangedAll();
}

TqzConfigList::iterator TqzConfigList::insert(const_iterator Position, const TqzConfigPart& Part)
{
    const iterator result = FParts.insert(Position, Part);
    OpenedAll();
    return result;
}

TqzConfigList::iterator TqzConfigList::erase(const_iterator Position)
{
    const iterator result = FParts.erase(Position);
    OpenedAll();
    return result;
}

TqzConfigList::iterator TqzConfigList::erase(const_iterator First, const_iterator Last)
{
    const iterator result = FParts.erase(First, Last);
    OpenedAll();
    return result;
}

void TqzConfigList::Changed(size_type Index)
{
    if (!FIndex || FIndex->All)
        return;
    std::vector<std::size_t>& log = FIndex->Log;
    if (!log.empty() && log.back() == Index)
        return;
    // Beyond the length of the list, indexing it again costs no more than the log.
    if (log.size() > FParts.size() + 64) {
        ChangedAll();
        return;
    }
    log.push_back(Index);
}

void TqzConfigList::ChangedAll()
{
    if (FIndex) {
        FIndex->All = true;
        FIndex->Log.clear();
    }
}

void TqzConfigList::Opened(size_type Index)
{
    if (!FIndex)
        FIndex = std::make_unique<TIndex>();
    Changed(Index);
    FIndex->Open(Index, FParts.data(), FParts.size());
}

void TqzConfigList::OpenedAll()
{
    if (!FIndex)
        FIndex = std::make_unique<TIndex>();
    FIndex->OpenAll(FParts.data());
}

TqzConfigList::TIndex& TqzConfigList::Index() const
{
    if (!FIndex)
        FIndex = std::make_unique<TIndex>();
    FIndex->Refresh(FParts);
    return *FIndex;
}

int TqzConfigList::FindActive(QStringView Key) const
{
    return Index().FindActive(FParts, Key);
}

int TqzConfigList::FindInactive() const
{
    return Index().FindInactive(FParts);
}

// ---------------------------------------------------------------------------------------------------------

TqzConfigTools::TqzConfigTools() = default;

TqzConfigTools::~TqzConfigTools() = default;

// ---------------------------------------------------------------------------------------------------------
// Names

QString TqzConfigTools::StripName(const QString& Param)
{
    QString result = Trim(Param);
    if (!result.startsWith(u'/'))
        return result;
    result.remove(0, 1);
    return Trim(result);
}

QString TqzConfigTools::ElementSafeName(const QString& Param)
{
    QString safe = StripName(Param);
    safe.replace(u' ', u'_').replace(u':', u'_');
    if (!safe.contains(u'/'))
        return PrefixRules(safe);
    QStringList names = safe.split(u'/', Qt::SkipEmptyParts);
    for (QString& name : names)
        name = PrefixRules(name);
    return names.join(u'/');
}

namespace {

// The key of a name of ASCII characters, the usual one, in one pass: stripped, blanks and ":" made
// "_", the prefix rules applied to each name of the path, upper-cased. Out has room for
// 2 * Param.size() + 2 characters; -1 for a name with other characters.
qsizetype AsciiConfigKey(QStringView Param, char16_t* Out)
{
    // An ASCII character as a key holds it: blanks and ":" become "_", letters upper case.
    static constexpr auto keyChars = [] {
        std::array<char16_t, 128> k {};
        for (char16_t c = 0; c < 128; ++c)
            k[c] = c == u' ' || c == u':' ? u'_' : c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        return k;
    }();
    const QStringView path = StrippedView(Param);
    const QChar* const text = path.data();
    const qsizetype to = path.size();
    qsizetype length = 0;
    for (qsizetype i = 0; i < to;) {
        // The first character of a name, where empty names are skipped and the prefix rules apply.
        char16_t c = text[i].unicode();
        if (c >= 0x80)
            return -1;
        if (c == u'/') {
            ++i;
            continue;
        }
        if (TakesNamePrefix(path.sliced(i, to - i)))
            Out[length++] = u'_';
        Out[length++] = keyChars[c];
        // The rest of the name, up to and with its "/", which the table keeps.
        for (++i; i < to; ++i) {
            c = text[i].unicode();
            if (c >= 0x80)
                return -1;
            Out[length++] = keyChars[c];
            if (c == u'/') {
                ++i;
                break;
            }
        }
    }
    // A path loses the "/" of an empty last name.
    if (length > 0 && Out[length - 1] == u'/')
        --length;
    return length;
}

// The first active part with the key of Param, its key made without a string of its own.
int FindConfigKey(const TqzConfigList& List, const QString& Param)
{
    QVarLengthArray<char16_t, 256> key(2 * Param.size() + 2);
    const qsizetype length = AsciiConfigKey(Param, key.data());
    if (length < 0)
        return List.FindActive(TqzConfigTools::GetKey(Param));
    return List.FindActive(QStringView(key.data(), length));
}

} // namespace

QString TqzConfigTools::GetKey(const QString& Param)
{
    // Made aside first, so that the key takes no more memory than its length.
    QVarLengthArray<char16_t, 256> key(2 * Param.size() + 2);
    const qsizetype length = AsciiConfigKey(Param, key.data());
    if (length < 0)
        return UpperCaseW(ElementSafeName(Param));
    return QString(reinterpret_cast<const QChar*>(key.data()), length);
}

QString TqzConfigTools::GetPathString(const QStringList& Param, bool Prepare)
{
    QString result;
    for (const QString& name : Param)
        if (!name.isEmpty())
            result += u'/' + StripName(name);
    return Prepare ? StripName(result) : result;
}

TqzCfgFormatVersion TqzConfigTools::GetConfigFormatVersion(const QString& FStr)
{
    static const char* const texts[]
        = { "1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "2.0", "2.1" };
    for (int i = 0; i < int(std::size(texts)); ++i)
        if (FStr == QLatin1String(texts[i]))
            return TqzCfgFormatVersion(i);
    return qzFV_Unknown;
}

// ---------------------------------------------------------------------------------------------------------
// List storage

int TqzConfigTools::NewEntry(TqzConfigList& CfgList)
{
    for (;;) {
        const int free = CfgList.FindInactive();
        if (free >= 0)
            return free;
        CfgList.resize(CfgList.empty() ? 100 : CfgList.size() * 2);
    }
}

void TqzConfigTools::Compact(TqzConfigList& CfgList)
{
    for (size_t i = CfgList.size(); i > 0; --i)
        if (std::as_const(CfgList)[i - 1].Active) {
            CfgList.resize(i);
            return;
        }
}

bool TqzConfigTools::ClearConfig()
{
    ConfigList.clear();
    return true;
}

bool TqzConfigTools::InitList(TqzConfigList& CfgList, int ItemCount)
{
    CfgList.resize(size_t(std::max(ItemCount, 0)));
    return true;
}

bool TqzConfigTools::InitList(int ItemCount)
{
    return InitList(ConfigList, ItemCount);
}

// ---------------------------------------------------------------------------------------------------------
// Lookups and changes

int TqzConfigTools::GetConfigParamListId(const QString& Param) const
{
    return FindConfigKey(ConfigList, Param);
}

bool TqzConfigTools::ConfigParamExists(const QString& Param) const
{
    return GetConfigParamListId(Param) >= 0;
}

bool TqzConfigTools::ConfigParamExists(const QStringList& Param) const
{
    return ConfigParamExists(GetPathString(Param, true));
}

int TqzConfigTools::GetEmptyConfigParam() const
{
    for (size_t i = 0; i < ConfigList.size(); ++i)
        if (!ConfigList[i].Active && ConfigList[i].Param.isEmpty())
            return int(i);
    return -1;
}

Variant TqzConfigTools::GetConfigParam(const QString& Param) const
{
    const int id = GetConfigParamListId(Param);
    return id >= 0 ? ConfigList[size_t(id)].Value : Variant(QString());
}

Variant TqzConfigTools::GetConfigParam(const QString& Param, const Variant& Default) const
{
    return GetConfigParam(ConfigList, Param, Default);
}

Variant TqzConfigTools::GetConfigParam(
    const TqzConfigList& CfgList, const QString& Param, const Variant& Default)
{
    const int id = FindConfigKey(CfgList, Param);
    if (id < 0)
        return Default;
    const TqzConfigPart& part = CfgList[size_t(id)];
    if (!IsDefaultType(Default.VarType()))
        return part.Value;
    bool emptyValue = part.Value.IsEmpty();
    if (!emptyValue) {
        try {
            emptyValue = part.Value.ToString().isEmpty();
        } catch (...) {
        }
    }
    return emptyValue ? Default : part.Value;
}

Variant TqzConfigTools::GetConfigParam(const QStringList& Param, const Variant& Default) const
{
    return GetConfigParam(ConfigList, GetPathString(Param, false), Default);
}

Variant TqzConfigTools::GetConfigParam(
    const TqzConfigList& CfgList, const QStringList& Param, const Variant& Default)
{
    return GetConfigParam(CfgList, GetPathString(Param, false), Default);
}

int TqzConfigTools::AddConfigParam(const QString& Param, const Variant& Value, bool Binary, bool Replace)
{
    try {
        QString key = GetKey(Param);
        if (key.isEmpty())
            return -1;
        int id = -1;
        if (!AllowMultiParams || Replace)
            id = GetConfigParamListId(Param);
        if (id < 0)
            id = NewEntry(ConfigList);
        TqzConfigPart& part = ConfigList.Edit(size_t(id));
        part.Active = true;
        part.Param = StripName(Param);
        part.SORTL = std::move(key);
        part.Value = Value;
        part.Binary = Binary;
        return id;
    } catch (...) {
        return -1;
    }
}

int TqzConfigTools::AddConfigParam(const QStringList& Param, const Variant& Value, bool Binary, bool Replace)
{
    return AddConfigParam(GetPathString(Param, false), Value, Binary, Replace);
}

int TqzConfigTools::AddConfigParam(
    TqzConfigList& CfgList, const QString& Param, const Variant& Value, bool Binary)
{
    try {
        const QString name = StripName(Param);
        if (name.isEmpty())
            return -1;
        const int id = NewEntry(CfgList);
        TqzConfigPart& part = CfgList.Edit(size_t(id));
        part.Active = true;
        part.Param = name;
        part.SORTL = GetKey(name);
        part.Value = Value;
        part.Binary = Binary;
        return id;
    } catch (...) {
        return -1;
    }
}

bool TqzConfigTools::AddBlobConfigParam(const QString& Param, const QString& FileName)
{
    if (StripName(Param).isEmpty())
        return false;
    QByteArray data;
    if (!TqzFiles::LoadFileToString(FileName, data))
        return false;
    return AddConfigParam(ConfigList, Param, Variant(data), true) >= 0;
}

bool TqzConfigTools::DeleteConfigParam(const QString& Param)
{
    bool deleted = false;
    const QString key = GetKey(Param);
    for (;;) {
        const int id = ConfigList.FindActive(key);
        if (id < 0)
            break;
        TqzConfigPart& part = ConfigList.Edit(size_t(id));
        part.Active = false;
        part.Param.clear();
        part.SORTL.clear();
        part.Value = Variant();
        part.Binary = false;
        part.Attributes.clear();
        deleted = true;
        if (!AllowMultiParams)
            break;
    }
    return deleted;
}

bool TqzConfigTools::DeleteConfigParam(const QStringList& Param)
{
    return DeleteConfigParam(GetPathString(Param, true));
}

bool TqzConfigTools::AddAttribute(
    TqzConfigList& CfgList, int ConfigId, const QString& Attribute, const Variant& Value) const
{
    const QString upper = UpperCaseW(Attribute);
    if (upper == u"TYPE" || (upper == u"NAME" && !AllowNameAttribute))
        return false;
    if (ConfigId < 0 || size_t(ConfigId) >= CfgList.size())
        return false;
    TqzAttributes& attributes = CfgList.Edit(size_t(ConfigId)).Attributes;
    for (const TqzAttribute& a : attributes)
        if (a.Name == Attribute)
            return true;
    attributes.push_back({ Attribute, Value });
    return true;
}

bool TqzConfigTools::AddAttribute(int ConfigId, const QString& Attribute, const Variant& Value)
{
    return AddAttribute(ConfigList, ConfigId, Attribute, Value);
}

Variant TqzConfigTools::GetAttribute(
    int ConfigId, const QString& Attribute, const Variant& Default, bool AcceptEmptyAttributeValue) const
{
    if (ConfigId < 0 || size_t(ConfigId) >= ConfigList.size())
        return Default;
    for (const TqzAttribute& a : ConfigList[size_t(ConfigId)].Attributes) {
        if (a.Name != Attribute)
            continue;
        if (AcceptEmptyAttributeValue)
            return a.Value;
        QString text;
        try {
            text = a.Value.ToString();
        } catch (...) {
        }
        if (!text.isEmpty())
            return a.Value;
    }
    return Default;
}

Variant TqzConfigTools::GetAttribute(const QString& Param, const QString& Attribute, const Variant& Default,
    bool AcceptEmptyAttributeValue) const
{
    return GetAttribute(GetConfigParamListId(Param), Attribute, Default, AcceptEmptyAttributeValue);
}

int TqzConfigTools::GetListSize() const
{
    int count = 0;
    for (const TqzConfigPart& part : ConfigList)
        if (part.Active)
            ++count;
    return count;
}

void TqzConfigTools::SelectParts(const QString& Path, TqzConfigList& CfgList, bool KeepOrgPath) const
{
    CfgList.clear();
    const QString stripped = StripName(Path);
    const QString key = GetKey(Path);
    for (const TqzConfigPart& part : ConfigList) {
        if (!part.Active || (!stripped.isEmpty() && !part.SORTL.startsWith(key)))
            continue;
        CfgList.push_back(part);
        if (!stripped.isEmpty() && !KeepOrgPath) {
            TqzConfigPart& copy = CfgList.Edit(CfgList.size() - 1);
            copy.Param = copy.Param.mid(stripped.size() + 1);
            copy.SORTL = GetKey(copy.Param);
        }
    }
    Compact(CfgList);
}

bool TqzConfigTools::GetConfigList(const QString& Path, TqzConfigList& CfgList, bool KeepOrgPath) const
{
    SelectParts(Path, CfgList, KeepOrgPath);
    return true;
}

bool TqzConfigTools::GetConfigList(const QStringList& Path, TqzConfigList& CfgList, bool KeepOrgPath) const
{
    return GetConfigList(GetPathString(Path, false), CfgList, KeepOrgPath);
}

bool TqzConfigTools::GetNodeElements(const QString& Path, TStringList& List) const
{
    List.SetSorted(true);
    List.SetDuplicates(dupIgnore);
    TqzConfigList parts;
    SelectParts(Path, parts, false);
    for (const TqzConfigPart& part : parts) {
        if (!part.Active)
            continue;
        const qsizetype slash = part.Param.indexOf(u'/');
        List.Add(slash < 0 ? part.Param : part.Param.left(slash));
    }
    return true;
}

bool TqzConfigTools::GetNodeElements(const QStringList& Path, TStringList& List) const
{
    return GetNodeElements(GetPathString(Path, true), List);
}

std::unique_ptr<TStringList> TqzConfigTools::GetNodeElements(const QStringList& Path) const
{
    auto list = std::make_unique<TStringList>();
    GetNodeElements(Path, *list);
    return list;
}

// ---------------------------------------------------------------------------------------------------------
// Documents

QByteArray TqzConfigTools::GetChangeProtectionHash(const TqzConfigList& CfgList)
{
    std::vector<const TqzConfigPart*> parts;
    parts.reserve(CfgList.size());
    for (const TqzConfigPart& part : CfgList)
        if (part.Active)
            parts.push_back(&part);
    return ProtectionHash(parts);
}

QByteArray TqzConfigTools::ProtectionHash(const std::vector<const TqzConfigPart*>& Parts)
{
    QString text;
    for (const TqzConfigPart* p : Parts) {
        const TqzConfigPart& part = *p;
        text += part.Param;
        text += XMLText(TqzTypes::VarToStrExt(part.Value));
        for (const TqzAttribute& a : part.Attributes) {
            text += a.Name;
            text += a.Value.ToString();
        }
    }
    text += ProtectionText();
    return TqzMD5::GetMD5FromString(text.toUtf8());
}

QByteArray TqzConfigTools::BuiltConfigString(const TqzConfigList& CfgList, const QString& ConfigType,
    bool Compress, bool Enhanced, bool NodeNameByAttrib)
{
    try {
        if (NodeNameByAttrib)
            for (const TqzConfigPart& part : CfgList)
                if (part.Active && part.Param.contains(u'/'))
                    throw Exception(QStringLiteral("node paths and nodenamebyattribute is not supported"));

        const IXMLDocument doc = NewXMLDocument(QStringLiteral("1.0"));
        doc.SetEncoding(QStringLiteral("UTF-8"));
        const IXMLNode root = doc.AddChild(ConfigType);
        root.SetAttribute(QStringLiteral("FormatVersion"), QStringLiteral("2.0"));
        root.SetAttribute(QStringLiteral("Compressed"), Compress);
        root.SetAttribute(
            QStringLiteral("Encoding"), Compress ? QStringLiteral("Base64") : QStringLiteral("none"));
        // The hash covers the parts in the order the document holds them, which is the list's
        // order unless parts of one path are apart in the list.
        if (ChangeProtection)
            root.SetAttribute(QStringLiteral("Hash"),
                QString::fromLatin1(ProtectionHash(DocumentOrder(CfgList, NodeNameByAttrib))));

        // Names, types and texts go to the document in UTF-8.
        const QByteArray defaultName = DefaultNodeName.toUtf8();
        TConfigPathUtf8 path;
        std::string text;
        // The few type words of a document, each made once.
        std::vector<std::pair<TVarType, QByteArray>> typeTexts;
        // One handle walks to each part's element, so that it takes no share of the document per part.
        IXMLNode element = root;
        for (const TqzConfigPart& part : CfgList) {
            if (!part.Active)
                continue;
            path.Assign(part.Param);
            const std::size_t count = path.Names.size();
            if (count > 1) {
                element = root;
                for (std::size_t i = 0; i < count; ++i) {
                    bool added = false;
                    element.DescendUtf8(path.Safe(i), added);
                    if (added && path.Names[i].Differs)
                        element.SetAttributeUtf8("Name", path.Given(i));
                }
            } else {
                if (count == 0)
                    path.Add({}, {}, false);
                element = root.AddChildUtf8(NodeNameByAttrib
                        ? std::string_view(defaultName.constData(), std::size_t(defaultName.size()))
                        : path.Safe(0));
                if (NodeNameByAttrib || path.Names[0].Differs)
                    element.SetAttributeUtf8("Name", path.Given(0));
            }

            const TVarType type = part.Value.Deref().VarType();
            if (part.Binary) {
                element.SetAttributeUtf8("Type", "BINARY");
            } else if (Enhanced) {
                auto word = std::find_if(typeTexts.begin(), typeTexts.end(),
                    [type](const std::pair<TVarType, QByteArray>& T) { return T.first == type; });
                if (word == typeTexts.end())
                    word = typeTexts.insert(word, { type, TqzTypes::GetVarTypeStr(type).toUtf8() });
                element.SetAttributeUtf8("Type", word->second.constData());
            }
            ConfigValueUtf8(text, part, type, Compress, Enhanced);
            element.SetTextUtf8(text.c_str());

            for (const TqzAttribute& a : part.Attributes) {
                if (IsTextType(a.Value.Deref().VarType()))
                    element.SetAttribute(a.Name, XMLText(a.Value.ToString()));
                else
                    element.SetAttribute(a.Name, PlainValue(a.Value));
            }
        }
        QByteArray result = doc.SaveToBytes();
        Message.clear();
        return result;
    } catch (...) {
        Message = CurrentExceptionMessage();
        throw Exception(Message);
    }
}

QByteArray TqzConfigTools::BuiltConfigString(
    const QString& ConfigType, bool Compress, bool Enhanced, bool NodeNameByAttrib)
{
    return BuiltConfigString(ConfigList, ConfigType, Compress, Enhanced, NodeNameByAttrib);
}

bool TqzConfigTools::ParseConfigString(
    TqzConfigList& CfgList, const QByteArray& Config, QString& Root, bool RaiseExceptions)
{
    CfgList.clear();
    // A text of blanks only is an empty document; looked at without a trimmed copy.
    if (std::all_of(
            Config.begin(), Config.end(), [](char C) { return C == ' ' || (C >= '\t' && C <= '\r'); }))
        return true;
    try {
        const IXMLDocument doc = NewXMLDocument();
        doc.LoadFromBytes(Config);
        const IXMLNode root = doc.DocumentElement();
        if (!root)
            throw EXMLDocError(QStringLiteral("the document has no document element"));
        Root = root.NodeName();

        TConfigPartReader reader;
        try {
            reader.Version
                = GetConfigFormatVersion(root.Attributes(QStringLiteral("FormatVersion")).toString());
            reader.Compressed
                = TqzConversion::StrToBool(root.Attributes(QStringLiteral("Compressed")).toString());
        } catch (...) {
            reader.Version = qzFV_Unknown;
            reader.Compressed = false;
        }

        // The parts are counted first, so that the list is allocated once.
        const TXMLNodeView rootView = root.View();
        std::size_t parts = 0;
        WalkConfigElements(
            rootView, [](const TXMLNodeView&, const char*) {}, [] {},
            [&](const TXMLNodeView&, const char*) { ++parts; });
        CfgList.reserve(parts);
        // The names of the open groups are one path, cut back as each group ends.
        QString prefix;
        std::vector<qsizetype> groupStarts;
        WalkConfigElements(
            rootView,
            [&](const TXMLNodeView& Group, const char* Name) {
                groupStarts.push_back(prefix.size());
                const char* named = Group.AttributeUtf8("Name");
                AppendConfigUtf8(prefix, named != nullptr ? named : Name);
                prefix += u'/';
            },
            [&] {
                prefix.truncate(groupStarts.back());
                groupStarts.pop_back();
            },
            [&](const TXMLNodeView& Element, const char* Name) {
                reader.Read(CfgList, Element, Name, prefix);
            });

        if (ChangeProtection) {
            QByteArray hash;
            try {
                hash = root.Attributes(QStringLiteral("Hash")).toString().toLatin1().left(32);
            } catch (...) {
                throw Exception(QStringLiteral("cannot read change protection hash"));
            }
            if (hash.trimmed().isEmpty() || hash != GetChangeProtectionHash(CfgList))
                throw Exception(QStringLiteral("change protection hash mismatch"));
        }
        Compact(CfgList);
        Message.clear();
        return true;
    } catch (...) {
        Compact(CfgList);
        Message = CurrentExceptionMessage();
        if (RaiseExceptions)
            throw Exception(Message);
        return false;
    }
}

bool TqzConfigTools::ParseConfigString(const QByteArray& Config, QString& Root, bool RaiseExceptions)
{
    const bool result = ParseConfigString(ConfigList, Config, Root, RaiseExceptions);
    RootNodeName = Root;
    return result;
}

bool TqzConfigTools::ParseConfigString(const QByteArray& Config)
{
    QString root;
    const bool result = ParseConfigString(ConfigList, Config, root, false);
    RootNodeName = root;
    return result;
}

bool TqzConfigTools::SaveConfig(
    const QString& FileName, const QString& ConfigType, bool Compress, bool Enhanced)
{
    QByteArray data = BuiltConfigString(ConfigType, Compress, Enhanced, false);
    return TqzFiles::SaveStringToFile(FileName, data, false, false, QByteArray());
}

bool TqzConfigTools::LoadConfig(const QString& FileName)
{
    QByteArray data;
    if (!TqzFiles::LoadFileToString(FileName, data))
        return false;
    return ParseConfigString(data, RootNodeName, false);
}
