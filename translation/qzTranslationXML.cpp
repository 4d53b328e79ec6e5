#include "translation/qzTranslationXML.h"

#include "foundation/qzInternedStrings.h"
#include "foundation/qzStrings.h"
#include "foundation/qzTextBlocks.h"
#include "infrastructure/documents/qzIXMLDocumentTools.h"
#include "platform/rtl/FileState.h"
#include "platform/rtl/FileWatch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threading.h"
#include "platform/rtl/Utf.h"
#include "platform/xml/XMLDoc.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include <QFile>
#include <QFileDevice>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>

#include <cstdint>
#include <deque>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const QString RootName = QStringLiteral("qzTranslation");
const QString ApplicationsName = QStringLiteral("Applications");
const QString ComponentsName = QStringLiteral("Components");
const QString ItemsName = QStringLiteral("Items");
const QString MessagesName = QStringLiteral("Messages");
const QString LanguagesAttr = QStringLiteral("Languages");
constexpr char DescriptionAttrUtf8[] = "Description";

// A fresh document for one operation; an existing file is loaded into it.
IXMLDocument OpenStore(const QString& FileName)
{
    IXMLDocument doc = NewXMLDocument();
    doc.SetActive(false);
    doc.ClearXML();
    if (QFile::exists(FileName))
        doc.LoadFromFile(FileName);
    doc.SetActive(true);
    doc.SetVersion(QStringLiteral("1.0"));
    doc.SetEncoding(QStringLiteral("UTF-8"));
    return doc;
}

// A file's content may change within one tick of the file system's clock without its times
// showing it; a state taken that soon after the last change is also checked by content.
constexpr std::int64_t RacyWindowNs = 2'000'000'000;

std::size_t HashContent(const QString& FileName, bool& Ok)
{
    Ok = false;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    std::size_t hash = 0;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        hash = hash * 1099511628211ull ^ qHash(QByteArrayView(chunk.constData(), n), 0);
    }
    Ok = true;
    return hash;
}

// One state of a file as the file system reports it, with what tells a change that the state
// may hide: a watch on the file set before it was read or written, or else, while the state is
// that close to the last change, a hash of the content.
struct FileIdentity {
    FileIdentity() = default;
    explicit FileIdentity(const TFileState& Now)
        : State(Now)
    {
    }
    TFileState State;
    bool Racy = false;
    std::size_t Hash = 0;
    std::shared_ptr<TFileWatch> Watch;
    bool Exists() const { return State.Exists; }
};

bool IsRacy(const TFileState& State)
{
    return FileClockNowNs() - std::max(State.ChangedNs, State.ModifiedNs) <= RacyWindowNs;
}

FileIdentity Identify(const QString& FileName)
{
    FileIdentity identity { GetFileState(FileName) };
    if (identity.Exists() && IsRacy(identity.State)) {
        bool ok = false;
        identity.Racy = true;
        identity.Hash = HashContent(FileName, ok);
        if (!ok)
            return {};
    }
    return identity;
}

// The identity of a file about to be read: watched from now on, so that the state and what is
// read afterwards can only be newer than the watch.
FileIdentity WatchAndIdentify(const QString& FileName)
{
    auto watch = std::make_shared<TFileWatch>();
    if (!watch->Watch(FileName))
        return Identify(FileName);
    FileIdentity identity { GetFileState(FileName) };
    identity.Watch = std::move(watch);
    return identity;
}

struct TApplicationEntries;
// The gathered applications of one document; dropped with the document or when it changes.
using TLoadIndex = QHash<QString, std::shared_ptr<const TApplicationEntries>>;

// The documents of the two files used last (a store and the file it is exported into), each
// kept while its file is unchanged, so that loading several languages of one store, or saving
// them, parses the file once. Whoever uses a document takes it out, so it is never shared; reads
// put it back unchanged, a save puts back what it wrote. Checking for a change costs one look at
// the file's state and at the watch on it; without a watch, a state taken right after a change
// also compares the content.
class TStoreCache {
public:
    // The kept document when it is that of the file as it is now; Identity is the file's.
    IXMLDocument Take(const QString& FileName, FileIdentity& Identity, TLoadIndex& Index)
    {
        std::lock_guard<std::mutex> guard(FLock);
        IXMLDocument doc;
        const TFileState now = GetFileState(FileName);
        const auto it = std::find_if(
            FEntries.begin(), FEntries.end(), [&](const TEntry& E) { return E.FileName == FileName; });
        if (it != FEntries.end()) {
            TEntry entry = std::move(*it);
            FEntries.erase(it);
            if (now.Exists && now == entry.Identity.State) {
                if (entry.Identity.Watch) {
                    if (entry.Identity.Watch->Device() == now.Device
                        && entry.Identity.Watch->Inode() == now.Inode && !entry.Identity.Watch->Changed())
                        doc = entry.Doc;
                } else if (!entry.Identity.Racy)
                    doc = entry.Doc;
                else {
                    bool ok = false;
                    const std::size_t hash = HashContent(FileName, ok);
                    if (ok && hash == entry.Identity.Hash) {
                        doc = entry.Doc;
                        // Seen unchanged after the window: later changes show in the state.
                        entry.Identity.Racy = IsRacy(entry.Identity.State);
                    }
                }
            }
            if (doc) {
                Identity = std::move(entry.Identity);
                Index = std::move(entry.Index);
            }
        }
        if (!doc)
            Identity = now.Exists ? WatchAndIdentify(FileName) : FileIdentity { now };
        return doc;
    }

    void Put(const QString& FileName, const FileIdentity& Identity, const IXMLDocument& Doc, TLoadIndex Index)
    {
        std::lock_guard<std::mutex> guard(FLock);
        const auto it = std::find_if(
            FEntries.begin(), FEntries.end(), [&](const TEntry& E) { return E.FileName == FileName; });
        if (it != FEntries.end())
            FEntries.erase(it);
        if (!Identity.Exists())
            return;
        FEntries.insert(FEntries.begin(), TEntry { FileName, Identity, Doc, std::move(Index) });
        if (FEntries.size() > Capacity)
            FEntries.pop_back();
    }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(FLock);
        FEntries.clear();
    }

private:
    static constexpr std::size_t Capacity = 2;

    struct TEntry {
        QString FileName;
        FileIdentity Identity;
        IXMLDocument Doc;
        TLoadIndex Index;
    };

    std::mutex FLock;
    std::vector<TEntry> FEntries;
};

TStoreCache& Cache()
{
    static TStoreCache cache;
    return cache;
}

// Writes the document and tells the file's identity afterwards: the written file is watched
// from before it took the file's name, so the store knows its own write without reading it.
FileIdentity WriteStore(const IXMLDocument& Doc, const QString& FileName)
{
    auto watch = std::make_shared<TFileWatch>();
    bool watched = false;
    Doc.SaveToFile(FileName, [&](QFileDevice& File) { watched = watch->Watch(File.handle()); });
    if (!watched)
        return Identify(FileName);
    watch->Settle();
    FileIdentity identity { GetFileState(FileName) };
    identity.Watch = std::move(watch);
    // Replaced by another file right after the rename: not ours to keep.
    if (identity.State.Device != identity.Watch->Device() || identity.State.Inode != identity.Watch->Inode())
        return {};
    return identity;
}

// Reads go through the cached document and must leave it as the file has it.
class TReadDocument {
public:
    // The file is identified before it is parsed, so a change in between only costs a miss.
    explicit TReadDocument(const QString& FileName)
        : FFileName(FileName)
    {
        Doc = Cache().Take(FileName, FIdentity, FIndex);
        if (!Doc)
            Doc = OpenStore(FileName);
    }
    ~TReadDocument() { Cache().Put(FFileName, FIdentity, Doc, std::move(FIndex)); }
    TReadDocument(const TReadDocument&) = delete;
    TReadDocument& operator=(const TReadDocument&) = delete;

    // The entries of an application, gathered at the first load of it from this document; on
    // several threads when Parallel says that the load is large.
    const TApplicationEntries& Entries(const QString& Application, bool Parallel);

    IXMLDocument Doc;

private:
    QString FFileName;
    FileIdentity FIdentity;
    TLoadIndex FIndex;
};

// The element at the end of a path of names, or nil; unlike GetNode it adds nothing, which
// reads cannot tell apart from adding elements to a document that is never saved. Names no
// element may carry raise as they would on adding.
IXMLNode FindPath(const IXMLDocument& Doc, std::initializer_list<QString> Path)
{
    IXMLNode node = Doc.Node();
    for (const QString& name : Path) {
        if (!IsValidXMLName(name))
            throw EXMLDocError(QStringLiteral("Invalid element name \"%1\"").arg(name));
        node = node.ChildNodes().FindNode(name);
        if (!node)
            return {};
    }
    return node;
}

// Comments and other non-element children are no entries.
bool IsElement(const IXMLNode& Node)
{
    return Node.NodeType() == ntElement;
}

// One entry element as a load meets it: kind and names as the intake files them, its key, and
// the first element of each language name below it, by the language's column.
struct TEntry {
    TqzTranslationItem Names;
    QString Key;
    std::size_t KeyHash = 0;
    // The form element among the forms below, for components.
    int Form = -1;
    // Views, valid while the document they were gathered from is kept unchanged with them: the
    // entry's element and its languages' by column.
    TXMLNodeView Element;
    std::vector<TXMLNodeView> Languages;
    // Whether a save's walk by the entry's names reaches this very element: each name on its path
    // is one the walk leaves as it is, and the first of its name among its siblings.
    bool Reachable = false;
    // What saves wrote into the language elements by column: a later save skips a text and note
    // it wrote itself (the same string data) while the memo's generation is its application's.
    struct TWritten {
        QString Text;
        QString Note;
        // Whether Note is what the element's note holds.
        bool NoteKnown = false;
        std::uint64_t Generation = 0;
    };
    mutable std::vector<TWritten> Written;
};

struct TFormEntry {
    bool Element = false;
    QString UpperName;
    // The entries below its classes, for sizing Items.
    int Count = 0;
};

// What the loads of an application need of the document, gathered once and shared by the loads
// of all its languages while the document is unchanged: the entry elements in the order a load
// reads them, components first, then items, then messages.
struct TApplicationEntries {
    TApplicationEntries() = default;
    // Its name look-up refers into itself.
    TApplicationEntries(const TApplicationEntries&) = delete;
    TApplicationEntries& operator=(const TApplicationEntries&) = delete;

    bool Present = false;
    bool HasComponents = false;
    std::vector<TFormEntry> Forms;
    std::vector<TEntry> Entries;
    // No two entries have the same item key.
    bool UniqueKeys = false;
    int KindCount = 0;
    // The column of each element name met below the entries, compared exactly in UTF-8.
    std::unordered_map<std::string_view, int> ColumnsUtf8;
    // Stable strings for the names above: a deque does not move its elements.
    std::deque<std::string> ColumnNames;

    // Set once a save has added to the document: the entries still show the elements they name,
    // but no longer all there are, so loads gather again.
    mutable bool SavesOnly = false;

    // Interns the names of the entries, once: worth it where the items of many languages will
    // hold them, as copies of interned names are made and freed without counting references.
    // Entries of one run share their form and class names, which are interned once for all.
    void InternNames() const
    {
        if (NamesInterned)
            return;
        QString from[2];
        QString to[2];
        for (TEntry& entry : const_cast<std::vector<TEntry>&>(Entries)) {
            QString* names[2] = { &entry.Names.Form, &entry.Names.ClassName };
            for (int n = 0; n < 2; ++n) {
                if (names[n]->constData() != from[n].constData()) {
                    from[n] = *names[n];
                    to[n] = TqzInternedStrings::Intern(from[n]);
                }
                *names[n] = to[n];
            }
            entry.Names.Control = TqzInternedStrings::Intern(entry.Names.Control);
            entry.Key = TqzInternedStrings::Intern(entry.Key);
        }
        NamesInterned = true;
    }
    mutable bool NamesInterned = false;
    // The generation of the memos of written texts that still hold; a write the memos do not see
    // starts a new one.
    mutable std::uint64_t WrittenGeneration = 1;

    // The reachable entry of an item key, made at the first save that asks.
    const TEntry* ReachableEntry(const QString& Key) const
    {
        if (!ByKeyMade) {
            for (std::size_t i = 0; i < Entries.size(); ++i)
                if (Entries[i].Reachable && !ByKey.contains(Entries[i].Key))
                    ByKey.insert(Entries[i].Key, int(i));
            ByKeyMade = true;
        }
        const auto it = ByKey.constFind(Key);
        return it == ByKey.constEnd() ? nullptr : &Entries[std::size_t(*it)];
    }
    mutable QHash<QString, int> ByKey;
    mutable bool ByKeyMade = false;

    // About how many entries a load with the form filter reads, so that Items is sized once.
    int Count(const QString& Form) const
    {
        if (!HasComponents)
            return 0;
        int count = KindCount;
        for (const TFormEntry& form : Forms)
            if (Form.isEmpty() || form.UpperName == Form)
                count += form.Count;
        return count;
    }
};

// The columns of language element names for one thread of a gather. Entries mostly list their
// languages in the same order, so the column the element at that place had in the entry before
// is tried first; other names are looked up, or given a column, under the application's lock.
class TColumnFinder {
public:
    TColumnFinder(TApplicationEntries& Application, std::mutex& Lock)
        : FApplication(Application)
        , FLock(Lock)
    {
    }

    std::size_t Columns() const { return FLast.size(); }

    int ColumnOf(const char* Name, std::size_t Place)
    {
        if (Place < FLast.size() && std::strcmp(FLast[Place].second, Name) == 0)
            return FLast[Place].first;
        const std::lock_guard<std::mutex> guard(FLock);
        int column = 0;
        const auto found = FApplication.ColumnsUtf8.find(std::string_view(Name));
        if (found != FApplication.ColumnsUtf8.end())
            column = found->second;
        else {
            column = int(FApplication.ColumnNames.size());
            FApplication.ColumnNames.emplace_back(Name);
            FApplication.ColumnsUtf8.emplace(FApplication.ColumnNames.back(), column);
        }
        // The deque's strings stay where they are, so their characters may be read unlocked.
        const std::pair<int, const char*> seen { column,
            FApplication.ColumnNames[std::size_t(column)].c_str() };
        if (Place < FLast.size())
            FLast[Place] = seen;
        else
            FLast.push_back(seen);
        return column;
    }

private:
    TApplicationEntries& FApplication;
    std::mutex& FLock;
    std::vector<std::pair<int, const char*>> FLast;
};

// The first element of each language name below an entry, by column.
void FindLanguages(TEntry& Entry, TColumnFinder& Columns)
{
    Entry.Languages.reserve(Columns.Columns());
    std::size_t place = 0;
    for (TXMLNodeView child = Entry.Element.FirstChild(); child; child = child.NextSibling()) {
        const char* name = child.ElementNameUtf8();
        if (!name)
            continue;
        const std::size_t at = std::size_t(Columns.ColumnOf(name, place++));
        if (Entry.Languages.size() <= at)
            Entry.Languages.resize(at + 1);
        if (!Entry.Languages[at])
            Entry.Languages[at] = child;
    }
}

// An element name the walk of a save looks up as it is (see PathName), in UTF-8.
bool IsPlainXMLNameUtf8(const char* S)
{
    if (!*S)
        return false;
    for (const char* p = S; *p; ++p) {
        const char c = *p;
        const bool start = (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        if (!start && !(p > S && ((c >= '0' && c <= '9') || c == '-' || c == '.')))
            return false;
    }
    return true;
}

// The names met among the element children of one element, for telling the first of a name.
class TFirstNames {
public:
    // Whether Name is plain and met here for the first time.
    bool PlainFirst(const char* Name) { return FSeen.insert(Name).second && IsPlainXMLNameUtf8(Name); }

private:
    std::unordered_set<std::string_view> FSeen;
};

// The entry elements among the children of one element: the controls of a class, or the items or
// messages of an application.
struct TEntryRun {
    TqzTranslationItemType ItemType = qzLIT_Unknown;
    int Form = -1;
    QString FormName;
    QString ClassName;
    TXMLNodeView Parent;
    // Whether a save's walk by names reaches the parent.
    bool Reachable = true;
};

TEntry MakeEntry(const TEntryRun& Run, const TXMLNodeView& Node, bool Reachable)
{
    TEntry entry;
    entry.Reachable = Reachable;
    entry.Names.ItemType = Run.ItemType;
    entry.Names.Form = Run.FormName;
    entry.Names.ClassName = Run.ClassName;
    entry.Names.Control = Utf8ToUnicode(Node.ElementNameUtf8());
    entry.Key = TqzTranslation::IntakeNames(entry.Names);
    entry.KeyHash = TqzTranslation::TItems::HashOf(entry.Key);
    entry.Form = Run.Form;
    entry.Element = Node;
    return entry;
}

// The entries of the runs in their order, with their languages: one walk of an entry's children
// serves the loads of all languages. The runs may be shared out among threads.
void AddEntries(TApplicationEntries& Application, const std::vector<TEntryRun>& Runs, bool Parallel)
{
    std::vector<std::vector<TEntry>> found(Runs.size());
    std::mutex lock;
    TParallel::For(Runs.size(), Parallel ? TParallel::Threads(Runs.size(), 1) : 1, [&](std::size_t R) {
        const TEntryRun& run = Runs[R];
        TColumnFinder columns(Application, lock);
        TFirstNames controls;
        for (TXMLNodeView control = run.Parent.FirstChild(); control; control = control.NextSibling())
            if (const char* name = control.ElementNameUtf8()) {
                found[R].push_back(MakeEntry(run, control, controls.PlainFirst(name) && run.Reachable));
                FindLanguages(found[R].back(), columns);
            }
    });
    std::size_t count = 0;
    for (const std::vector<TEntry>& entries : found)
        count += entries.size();
    Application.Entries.reserve(count);
    for (std::vector<TEntry>& entries : found)
        std::move(entries.begin(), entries.end(), std::back_inserter(Application.Entries));
}

bool UniqueKeys(const std::vector<TEntry>& Entries)
{
    std::vector<std::pair<std::size_t, const QString*>> keys;
    keys.reserve(Entries.size());
    for (const TEntry& entry : Entries)
        keys.emplace_back(entry.KeyHash, &entry.Key);
    std::sort(keys.begin(), keys.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (std::size_t i = 1; i < keys.size(); ++i)
        for (std::size_t j = i; j-- > 0 && keys[j].first == keys[i].first;)
            if (*keys[j].second == *keys[i].second)
                return false;
    return true;
}

std::shared_ptr<const TApplicationEntries> GatherEntries(
    const IXMLDocument& Doc, const QString& Name, bool Parallel)
{
    auto application = std::make_shared<TApplicationEntries>();
    const IXMLNode element = FindPath(Doc, { RootName, ApplicationsName, Name });
    if (!element)
        return application;
    application->Present = true;
    std::vector<TEntryRun> runs;
    const IXMLNode components = FindPath(Doc, { RootName, ApplicationsName, Name, ComponentsName });
    if (components) {
        application->HasComponents = true;
        TFirstNames forms;
        for (const IXMLNode form : components.ChildNodes()) {
            TFormEntry formEntry;
            formEntry.Element = IsElement(form);
            formEntry.UpperName = UpperCaseW(form.NodeName());
            const TXMLNodeView formView = form.View();
            const int formIndex = int(application->Forms.size());
            application->Forms.push_back(formEntry);
            if (!formEntry.Element)
                continue;
            const QString formName = form.NodeName();
            const bool formReachable = forms.PlainFirst(formView.ElementNameUtf8());
            TFirstNames classes;
            for (TXMLNodeView cls = formView.FirstChild(); cls; cls = cls.NextSibling())
                if (const char* classUtf8 = cls.ElementNameUtf8())
                    runs.push_back({ qzLIT_Component, formIndex, formName, Utf8ToUnicode(classUtf8), cls,
                        classes.PlainFirst(classUtf8) && formReachable });
        }
    }
    for (const auto& [kindName, itemType] :
        { std::pair { ItemsName, qzLIT_Item }, { MessagesName, qzLIT_Message } })
        if (const IXMLNode kind = FindPath(Doc, { RootName, ApplicationsName, Name, kindName }))
            runs.push_back({ itemType, -1, QString(), QString(), kind.View(), true });
    AddEntries(*application, runs, Parallel);
    for (const TEntry& entry : application->Entries)
        if (entry.Form >= 0)
            ++application->Forms[std::size_t(entry.Form)].Count;
        else
            ++application->KindCount;
    application->UniqueKeys = UniqueKeys(application->Entries);
    return application;
}

const TApplicationEntries& TReadDocument::Entries(const QString& Application, bool Parallel)
{
    auto it = FIndex.find(Application);
    if (it == FIndex.end() || (*it)->SavesOnly)
        it = FIndex.insert(Application, GatherEntries(Doc, Application, Parallel));
    return **it;
}

void RemoveNode(const IXMLNode& Node)
{
    Node.ParentNode().ChildNodes().Remove(Node);
}

// Removes the language element of a deleted entry and then the elements it leaves empty, up to
// the form element.
void PruneEntry(const IXMLNode& Language, const TqzTranslationItem& Item)
{
    const IXMLNode entry = Language.ParentNode();
    RemoveNode(Language);
    // Compared with the element name the entry was reached by, so that an entry whose name was
    // not yet upper-cased is pruned too and does not come back empty at the next load.
    if (entry.HasChildNodes() || entry.NodeName() != UpperCaseW(Trim(Item.Control)))
        return;
    const IXMLNode parent = entry.ParentNode();
    RemoveNode(entry);
    if (Item.ItemType != qzLIT_Component || parent.HasChildNodes())
        return;
    const IXMLNode form = parent.ParentNode();
    RemoveNode(parent);
    if (!form.HasChildNodes())
        RemoveNode(form);
}

// Appends the language to the application's "Languages" attribute unless it is listed.
void RecordLanguage(const IXMLNode& Application, const TqzTranslation& Translation)
{
    TStringList languages;
    TqzStrings::SplitStringW(TqzIXMLDocumentTools::GetAttribute(Application, LanguagesAttr, QString()),
        QStringLiteral(","), &languages);
    if (languages.IndexOf(Translation.LanguageCodeISO2()) < 0)
        languages.Add(Translation.LanguageCodeISO2());
    Application.SetAttribute(LanguagesAttr, languages.CommaText());
}

// Whether every element on the entry's path may carry its name.
bool HasElementPath(const TqzTranslation& Translation, const TqzTranslationItem& Item)
{
    QStringList names { Translation.Application(), Item.Control, Translation.LanguageCodeISO2() };
    if (Item.ItemType == qzLIT_Component)
        names << Item.Form << Item.ClassName;
    return std::all_of(names.cbegin(), names.cend(),
        [](const QString& name) { return IsValidXMLName(UpperCaseW(Trim(name))); });
}

// A deleted entry that no element can carry holds nothing in the file to remove: it leaves Items
// with the save instead of failing it.
bool PassedOver(const TqzTranslation& Translation, const QString& Key, const TqzTranslationItem& Item,
    QSet<QString>& Removed, std::vector<QString>& RemovedKeys)
{
    if (Item.Status != qzTIS_Deleted || HasElementPath(Translation, Item))
        return false;
    if (!Removed.contains(Key)) {
        Removed.insert(Key);
        RemovedKeys.push_back(Key);
    }
    return true;
}

// An ASCII name that trimming and upper-casing leave as it is and that XML allows.
bool IsPlainXMLName(const QString& S)
{
    if (S.isEmpty())
        return false;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const char16_t c = S[i].unicode();
        const bool start = (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
        if (!start && !(i > 0 && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.')))
            return false;
    }
    return true;
}

// An element name of an item's path as the path walk of the translation tools forms it.
QString PathName(const QString& S)
{
    return IsPlainXMLName(S) ? S : UpperCaseW(Trim(S));
}

// The element names below the kind element that lead to an item's language element.
struct ItemPath {
    QString Names[4];
    int Count = 0;
};

ItemPath PathOf(const TqzTranslationItem& Item, const QString& Language)
{
    ItemPath path;
    if (Item.ItemType == qzLIT_Component) {
        path.Names[path.Count++] = PathName(Item.Form);
        path.Names[path.Count++] = PathName(Item.ClassName);
    }
    path.Names[path.Count++] = PathName(Item.Control);
    path.Names[path.Count++] = Language;
    return path;
}

// Finds the elements of one translation's items, adding what is missing, as the path walk of
// the translation tools does from the document node; the elements down to the kind elements
// are looked up once.
class TItemWalker {
public:
    TItemWalker(const IXMLDocument& Doc, const TqzTranslation& Translation)
        : FDoc(Doc)
        , FTranslation(Translation)
        , FApplicationName(UpperCaseW(Trim(Translation.Application())))
        , FLanguage(UpperCaseW(Trim(Translation.LanguageCodeISO2())))
    {
        const IXMLNode root = Doc.DocumentElement();
        FPlainPath = IsValidXMLName(FApplicationName) && IsValidXMLName(FLanguage)
            && (!root || root.NodeName() == RootName);
    }

    IXMLNode Application(bool& NewNode)
    {
        if (!FApplication) {
            IXMLNode node = FDoc.Node();
            for (const QString& name : { RootName, ApplicationsName, FApplicationName })
                node = Step(node, name, NewNode);
            FApplication = node;
        }
        return FApplication;
    }

    IXMLNode LanguageNode(const TqzTranslationItem& Item, bool& NewNode)
    {
        NewNode = false;
        const int kind = int(Item.ItemType) - int(qzLIT_Component);
        // Other kinds have no element: the walk of the translation tools says so.
        if (kind < 0 || kind > 2)
            return TqzTranslationTools::GetXMLNode(FDoc, FTranslation, Item, NewNode);
        IXMLNode node = Application(NewNode);
        if (!FKinds[kind])
            FKinds[kind] = Step(node, TqzTranslationTools::GetItemTypeLongStr(Item.ItemType, true), NewNode);
        node = FKinds[kind];
        if (Item.ItemType == qzLIT_Component) {
            // The class elements met so far, so that most components need two look-ups.
            const QString form = PathName(Item.Form);
            const QString cls = PathName(Item.ClassName);
            TClasses& classes = FForms[form];
            if (!classes.Form)
                classes.Form = Step(node, form, NewNode);
            IXMLNode& found = classes.Classes[cls];
            if (!found)
                found = Step(classes.Form, cls, NewNode);
            node = found;
        }
        node = Step(node, PathName(Item.Control), NewNode);
        return Step(node, FLanguage, NewNode);
    }

    // Elements above a control may have gone with a deleted entry.
    void Forget() { FForms.clear(); }

    // Whether walking to the item's language element would fail, without changing anything;
    // Failure is then the walk's error.
    bool WouldFail(const TqzTranslationItem& Item, std::exception_ptr& Failure) const
    {
        const bool knownKind = Item.ItemType == qzLIT_Component || Item.ItemType == qzLIT_Item
            || Item.ItemType == qzLIT_Message;
        if (knownKind && FPlainPath && ValidName(Item.Control)
            && (Item.ItemType != qzLIT_Component || (ValidName(Item.Form) && ValidName(Item.ClassName))))
            return false;
        // Slow and exact: elements that exist are found whatever their names; the first missing
        // element is added on a scratch document in the same place.
        const ItemPath path = PathOf(Item, FLanguage);
        QStringList names { RootName, ApplicationsName, FApplicationName,
            TqzTranslationTools::GetItemTypeLongStr(Item.ItemType, true) };
        for (int i = 0; i < path.Count; ++i)
            names << path.Names[i];
        IXMLNode node = FDoc.Node();
        for (const QString& name : names) {
            if (node) {
                if (IXMLNode child = node.ChildNodes().FindNode(name)) {
                    node = child;
                    continue;
                }
            }
            try {
                IXMLDocument scratch = NewXMLDocument();
                if (node && node.NodeType() == ntDocument && FDoc.DocumentElement())
                    scratch.AddChild(FDoc.DocumentElement().NodeName());
                (node && node.NodeType() == ntDocument ? scratch.Node() : scratch.AddChild(RootName))
                    .AddChild(name);
            } catch (...) {
                Failure = std::current_exception();
                return true;
            }
            node = IXMLNode();
        }
        return false;
    }

private:
    static IXMLNode Step(const IXMLNode& Node, const QString& Name, bool& NewNode)
    {
        if (IXMLNode child = Node.ChildNodes().FindNode(Name))
            return child;
        NewNode = true;
        return Node.AddChild(Name);
    }

    static bool ValidName(const QString& S)
    {
        return IsPlainXMLName(S) || IsValidXMLName(UpperCaseW(Trim(S)));
    }

    IXMLDocument FDoc;
    const TqzTranslation& FTranslation;
    QString FApplicationName;
    QString FLanguage;
    // Whether every element down to the kind elements can be found or added.
    bool FPlainPath = false;
    IXMLNode FApplication;
    IXMLNode FKinds[3];
    struct TClasses {
        IXMLNode Form;
        QHash<QString, IXMLNode> Classes;
    };
    QHash<QString, TClasses> FForms;
};

// One translation's save applied to the document: the keys of the deleted items it removes
// from Items are collected in Removed, in the order of the save.
// Entries gathered by a load of the document being saved, while they still show it: until the
// save removes an element.
struct TGathered {
    const TLoadIndex* Index = nullptr;
    bool Valid = false;
};

// The language element of the item as the walk would find it, taken from the gathered entries;
// nil when they cannot tell.
const TEntry* GatheredEntry(const TApplicationEntries& Application, std::size_t Column, const QString& Key,
    const TqzTranslationItem& Item)
{
    const TEntry* entry = Application.ReachableEntry(Key);
    if (!entry || Column >= entry->Languages.size() || !entry->Languages[Column]
        || entry->Names.ItemType != Item.ItemType || entry->Names.Control != Item.Control
        || entry->Names.Form != Item.Form || entry->Names.ClassName != Item.ClassName)
        return nullptr;
    return entry;
}

// The same string data: what was written from it is what would be written.
bool SameData(const QString& A, const QString& B)
{
    return A.constData() == B.constData() && A.size() == B.size();
}

// Writes the text and note of an item into its gathered language element, skipping what the save
// before wrote from the same strings.
void WriteGathered(const IXMLDocument& Doc, const TApplicationEntries& Application, const TEntry& Entry,
    std::size_t Column, const TqzTranslationItem& Item)
{
    if (Entry.Written.size() < Entry.Languages.size())
        Entry.Written.resize(Entry.Languages.size());
    TEntry::TWritten& written = Entry.Written[Column];
    const bool current = written.Generation == Application.WrittenGeneration;
    const QString text = Trim(Item.Text);
    const QString note = Item.Description.isEmpty() ? QString() : Trim(Item.Description);
    const bool noteDone
        = Item.Description.isEmpty() || (current && written.NoteKnown && SameData(note, written.Note));
    const bool textDone = current && SameData(text, written.Text);
    if (noteDone && textDone)
        return;
    const IXMLNode language = Doc.NodeOf(Entry.Languages[Column]);
    if (!noteDone)
        language.SetAttributeText(DescriptionAttrUtf8, note);
    if (!textDone)
        language.SetText(text);
    // Without a note the element keeps whatever note it had.
    if (!Item.Description.isEmpty()) {
        written.Note = note;
        written.NoteKnown = true;
    } else if (!current)
        written.NoteKnown = false;
    written.Text = text;
    written.Generation = Application.WrittenGeneration;
}

void ApplyTranslation(const IXMLDocument& Doc, const TqzTranslation& Translation, bool Overwrite,
    std::vector<QString>& Removed, TGathered& Gathered)
{
    TItemWalker walker(Doc, Translation);
    // Elements that exist are found among the entries a load gathered, without walking to them,
    // when the walk would look the application and language up by their names as they are.
    const TApplicationEntries* gathered = nullptr;
    std::size_t column = std::size_t(-1);
    const IXMLNode root = Doc.DocumentElement();
    if (Gathered.Valid && root && root.NodeName() == RootName
        && UpperCaseW(Trim(Translation.Application())) == Translation.Application()) {
        const auto it = Gathered.Index->constFind(Translation.Application());
        if (it != Gathered.Index->constEnd() && (*it)->Present) {
            const QByteArray language = UpperCaseW(Trim(Translation.LanguageCodeISO2())).toUtf8();
            const auto found = (*it)->ColumnsUtf8.find(
                std::string_view(language.constData(), std::size_t(language.size())));
            if (found != (*it)->ColumnsUtf8.end()) {
                gathered = it->get();
                column = std::size_t(found->second);
            }
        }
    }
    QSet<QString> removed;
    for (const auto& [key, item] : Translation.Items) {
        // An item whose key went with a deleted item filed under another key is no longer there.
        if (!removed.isEmpty() && removed.contains(key))
            continue;
        if (PassedOver(Translation, key, item, removed, Removed))
            continue;
        if (gathered && Gathered.Valid && item.Status != qzTIS_Deleted) {
            if (const TEntry* entry = GatheredEntry(*gathered, column, key, item)) {
                if (Overwrite)
                    WriteGathered(Doc, *gathered, *entry, column, item);
                continue;
            }
        }
        bool newNode = false;
        const IXMLNode language = walker.LanguageNode(item, newNode);
        // A write the memos of written texts do not see.
        if (!newNode && (Overwrite || item.Status == qzTIS_Deleted) && Gathered.Index)
            for (const auto& entries : std::as_const(*Gathered.Index))
                ++entries->WrittenGeneration;
        if (item.Status == qzTIS_Deleted) {
            // Removed elements leave the gathered entries behind.
            Gathered.Valid = false;
            PruneEntry(language, item);
            walker.Forget();
            const QString gone = TqzTranslationTools::GetItemKey(item.Form, item.ClassName, item.Control);
            if (Translation.Items.ContainsKey(gone) && !removed.contains(gone)) {
                removed.insert(gone);
                Removed.push_back(gone);
            }
        } else if (Overwrite || newNode) {
            if (!item.Description.isEmpty())
                language.SetAttributeText(DescriptionAttrUtf8, Trim(item.Description));
            language.SetText(Trim(item.Text));
        }
    }
    if (Translation.Items.Count() - int(Removed.size()) > 0) {
        bool newNode = false;
        RecordLanguage(walker.Application(newNode), Translation);
    }
}

// The first item of a translation (in the order of its save) whose elements cannot be walked
// to, or nil when every item can be saved; the keys of the deleted items before it go to Removed.
std::exception_ptr CheckTranslation(
    const IXMLDocument& Doc, const TqzTranslation& Translation, std::vector<QString>& Removed)
{
    const TItemWalker walker(Doc, Translation);
    QSet<QString> removed;
    for (const auto& [key, item] : Translation.Items) {
        if (!removed.isEmpty() && removed.contains(key))
            continue;
        if (PassedOver(Translation, key, item, removed, Removed))
            continue;
        std::exception_ptr failure;
        if (walker.WouldFail(item, failure))
            return failure;
        if (item.Status == qzTIS_Deleted) {
            const QString gone = TqzTranslationTools::GetItemKey(item.Form, item.ClassName, item.Control);
            if (Translation.Items.ContainsKey(gone) && !removed.contains(gone)) {
                removed.insert(gone);
                Removed.push_back(gone);
            }
        }
    }
    Removed.clear();
    return {};
}

void RemoveItems(TqzTranslation& Translation, const std::vector<QString>& Keys)
{
    for (const QString& key : Keys)
        Translation.Items.Remove(key);
}

} // namespace

bool TqzTranslationXMLStore::Load(TqzTranslation& Translation, const QString& Form)
{
    TqzTranslation* const translations[] = { &Translation };
    int failed = -1;
    LoadAll(translations, Form, failed);
    return true;
}

void TqzTranslationXMLStore::LoadAll(
    std::span<TqzTranslation* const> Translations, const QString& Form, int& Failed)
{
    Failed = -1;
    if (Translations.empty())
        return;
    TReadDocument store(Translations[0]->ConnectionString());
    // Threads pay where the items of many languages are made; a load of one or two languages is
    // done on this thread, whose memory stays at hand for the next.
    const bool large = Translations.size() > 2;
    const TApplicationEntries& application = store.Entries(Translations[0]->Application(), large);

    if (!application.Present)
        return;
    // With a form filter only the first form element of that name is read.
    int form = -1;
    if (!Form.isEmpty())
        for (std::size_t i = 0; i < application.Forms.size() && form < 0; ++i)
            if (application.Forms[i].Element && application.Forms[i].UpperName == Form)
                form = int(i);
    const auto read
        = [&](const TEntry& Entry) { return Entry.Form < 0 || Form.isEmpty() || Entry.Form == form; };
    // A language whose name no element may carry fails at its first entry that misses it; the
    // translations before it are loaded in the pass, that one after it, as far as Load reads it.
    const auto column = [&](const QString& Language) {
        const QByteArray name = Language.toUtf8();
        const auto it
            = application.ColumnsUtf8.find(std::string_view(name.constData(), std::size_t(name.size())));
        return it == application.ColumnsUtf8.end() ? std::size_t(-1) : std::size_t(it->second);
    };
    const auto missing = [](const TEntry& Entry, std::size_t Column) {
        return Column >= Entry.Languages.size() || !Entry.Languages[Column];
    };
    std::size_t count = Translations.size();
    std::vector<std::size_t> columns;
    columns.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
        const QString& language = Translations[t]->LanguageCodeISO2();
        columns.push_back(column(language));
        if (!IsValidXMLName(language)
            && std::any_of(application.Entries.begin(), application.Entries.end(),
                [&](const TEntry& E) { return read(E) && missing(E, columns.back()); })) {
            count = t;
            break;
        }
    }
    if (large && count > 2)
        application.InternNames();
    const int reserve = application.Count(Form);
    // Items that hold nothing yet take distinct keys without looking for them.
    std::vector<char> fresh(Translations.size());
    for (std::size_t t = 0; t < Translations.size(); ++t) {
        fresh[t] = application.UniqueKeys && Translations[t]->Items.Count() == 0;
        Translations[t]->Items.Reserve(Translations[t]->Items.Count() + reserve);
    }
    // One pass over the entries fills every translation: the language elements of an entry lie
    // together in the document.
    // A missing language element reads as empty text and note; an absent note reads as the
    // empty text, as an empty one does.
    const auto intake = [&](std::size_t T, const TEntry& Entry, std::size_t Column, std::string& Scratch,
                            TqzTextBlocks& Texts) {
        TqzTranslation& translation = *Translations[T];
        if (missing(Entry, Column)) {
            translation.IntakeItemUtf8(Entry.Names, Entry.Key, Entry.KeyHash, {}, {}, fresh[T]);
            return;
        }
        const TXMLNodeView& element = Entry.Languages[Column];
        const char* note = element.AttributeUtf8(DescriptionAttrUtf8);
        translation.IntakeItemUtf8(Entry.Names, Entry.Key, Entry.KeyHash, element.TextUtf8(Scratch),
            note ? std::string_view(note) : std::string_view(), fresh[T], &Texts);
    };
    // Large loads share the translations out among threads, a run of neighbouring languages each.
    const std::size_t groups
        = large ? std::min(count, TParallel::Threads(count * application.Entries.size(), 2048)) : 1;
    TParallel::For(groups, groups, [&](std::size_t Group) {
        const std::size_t first = Group * count / groups;
        const std::size_t last = (Group + 1) * count / groups;
        std::string scratch;
        // Each translation's texts in blocks of their own, freed with it.
        const auto texts = std::make_unique<TqzTextBlocks[]>(last - first);
        for (const TEntry& entry : application.Entries) {
            if (!read(entry))
                continue;
            for (std::size_t t = first; t < last; ++t)
                intake(t, entry, columns[t], scratch, texts[t - first]);
        }
    });
    std::string scratch;
    TqzTextBlocks texts;
    if (count == Translations.size())
        return;
    Failed = int(count);
    for (const TEntry& entry : application.Entries) {
        if (!read(entry))
            continue;
        if (missing(entry, columns[count]))
            throw EXMLDocError(
                QStringLiteral("Invalid element name \"%1\"").arg(Translations[count]->LanguageCodeISO2()));
        intake(count, entry, columns[count], scratch, texts);
    }
}

bool TqzTranslationXMLStore::Save(TqzTranslation& Translation, bool Overwrite)
{
    TqzTranslation* const translations[] = { &Translation };
    int failed = -1;
    SaveAll(translations, Translation.ConnectionString(), Overwrite, failed);
    return true;
}

void TqzTranslationXMLStore::SaveAll(
    std::span<TqzTranslation* const> Translations, const QString& FileName, bool Overwrite, int& Failed)
{
    Failed = -1;
    if (Translations.empty())
        return;
    FileIdentity identity;
    // The document changes: what loads gathered of it goes.
    TLoadIndex gathered;
    IXMLDocument doc = Cache().Take(FileName, identity, gathered);
    if (!doc) {
        try {
            doc = OpenStore(FileName);
        } catch (...) {
            Failed = 0;
            throw;
        }
    }
    // Each translation is checked before it touches the document, so that a failing one leaves
    // the document as the translations before it made it.
    std::vector<std::vector<QString>> removed(Translations.size());
    TGathered usable { &gathered, !gathered.isEmpty() };
    std::exception_ptr failure;
    std::size_t applied = 0;
    for (; applied < Translations.size(); ++applied) {
        TqzTranslation& translation = *Translations[applied];
        failure = CheckTranslation(doc, translation, removed[applied]);
        if (failure)
            break;
        ApplyTranslation(doc, translation, Overwrite, removed[applied], usable);
    }
    FileIdentity written;
    if (applied > 0) {
        // A new file holds at least the frame, so that it can be read again.
        if (!doc.DocumentElement())
            TqzIXMLDocumentTools::GetNode(doc, { RootName, ApplicationsName });
        try {
            written = WriteStore(doc, FileName);
        } catch (...) {
            // Not written: the document no longer matches the file, and the first save failed.
            RemoveItems(*Translations[0], removed[0]);
            Failed = 0;
            throw;
        }
    }
    // What loads gathered stays for the next save while the saves removed nothing.
    if (applied > 0 && usable.Valid)
        for (const auto& entries : std::as_const(gathered))
            entries->SavesOnly = true;
    Cache().Put(FileName, applied > 0 ? written : identity, doc,
        applied == 0 || usable.Valid ? std::move(gathered) : TLoadIndex());
    for (std::size_t i = 0; i < Translations.size() && i <= applied; ++i)
        RemoveItems(*Translations[i], removed[i]);
    if (failure) {
        Failed = int(applied);
        std::rethrow_exception(failure);
    }
}

void TqzTranslationXMLStore::GetApplications(const QString& FileName, TStrings& List)
{
    if (!QFile::exists(FileName))
        return;
    const TReadDocument store(FileName);
    if (const IXMLNode applications = FindPath(store.Doc, { RootName, ApplicationsName }))
        for (const IXMLNode application : applications.ChildNodes())
            if (IsElement(application))
                List.Add(application.NodeName());
}

void TqzTranslationXMLStore::GetLanguages(const QString& FileName, const QString& Application, TStrings& List)
{
    if (!QFile::exists(FileName))
        return;
    const TReadDocument store(FileName);
    if (const IXMLNode application = FindPath(store.Doc, { RootName, ApplicationsName, Application }))
        TqzStrings::SplitStringW(TqzIXMLDocumentTools::GetAttribute(application, LanguagesAttr, QString()),
            QStringLiteral(","), &List);
}

void TqzTranslationXMLStore::GetForms(const QString& FileName, const QString& Application, TStrings& List)
{
    if (!QFile::exists(FileName))
        return;
    const TReadDocument store(FileName);
    if (const IXMLNode components
        = FindPath(store.Doc, { RootName, ApplicationsName, Application, ComponentsName }))
        for (const IXMLNode form : components.ChildNodes())
            if (IsElement(form))
                List.Add(form.NodeName());
}

void TqzTranslationXMLStore::GetFormClasses(
    const QString& FileName, const QString& Application, const QString& Form, TStrings& List)
{
    if (!QFile::exists(FileName))
        return;
    const TReadDocument store(FileName);
    if (const IXMLNode form
        = FindPath(store.Doc, { RootName, ApplicationsName, Application, ComponentsName, Form }))
        for (const IXMLNode cls : form.ChildNodes())
            if (IsElement(cls))
                List.Add(cls.NodeName());
}

void TqzTranslationXMLStore::ClearCache()
{
    Cache().Clear();
}
