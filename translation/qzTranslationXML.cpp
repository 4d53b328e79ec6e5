#include "translation/qzTranslationXML.h"

#include "foundation/qzStrings.h"
#include "infrastructure/documents/qzIXMLDocumentTools.h"
#include "platform/rtl/FileState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include <QFile>
#include <QHash>

#include <algorithm>

#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace {

const QString RootName = QStringLiteral("qzTranslation");
const QString ApplicationsName = QStringLiteral("Applications");
const QString ComponentsName = QStringLiteral("Components");
const QString ItemsName = QStringLiteral("Items");
const QString MessagesName = QStringLiteral("Messages");
const QString LanguagesAttr = QStringLiteral("Languages");
const QString DescriptionAttr = QStringLiteral("Description");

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

// One state of a file as the file system reports it; while it may still hide a change, with a
// hash of the content beside it.
struct FileIdentity {
    TFileState State;
    bool Racy = false;
    std::size_t Hash = 0;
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

// The document of the file used last, kept while the file is unchanged, so that loading several
// languages of one store, or saving them one after the other, parses the file once. Whoever
// uses the document takes it out, so it is never shared; reads put it back unchanged, a save
// puts back what it wrote. Checking for a change costs one look at the file's state; only a
// state taken right after a change also compares the content.
class TStoreCache {
public:
    // The kept document when it is that of the file as it is now; Identity is the file's.
    IXMLDocument Take(const QString& FileName, FileIdentity& Identity)
    {
        std::lock_guard<std::mutex> guard(FLock);
        IXMLDocument doc;
        Identity = { GetFileState(FileName) };
        if (FDoc && FFileName == FileName && Identity.Exists() && Identity.State == FIdentity.State) {
            if (!FIdentity.Racy) {
                doc = FDoc;
                Identity = FIdentity;
            } else {
                bool ok = false;
                const std::size_t hash = HashContent(FileName, ok);
                if (ok && hash == FIdentity.Hash) {
                    doc = FDoc;
                    Identity = FIdentity;
                    // Seen unchanged after the window: later changes show in the state.
                    Identity.Racy = IsRacy(Identity.State);
                }
            }
        }
        if (!doc && Identity.Exists() && IsRacy(Identity.State))
            Identity = Identify(FileName);
        FDoc = IXMLDocument();
        return doc;
    }

    void Put(const QString& FileName, const FileIdentity& Identity, const IXMLDocument& Doc)
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (!Identity.Exists())
            return;
        FFileName = FileName;
        FIdentity = Identity;
        FDoc = Doc;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(FLock);
        FDoc = IXMLDocument();
    }

private:
    std::mutex FLock;
    QString FFileName;
    FileIdentity FIdentity;
    IXMLDocument FDoc;
};

TStoreCache& Cache()
{
    static TStoreCache cache;
    return cache;
}

// Reads go through the cached document and must leave it as the file has it.
class TReadDocument {
public:
    // The file is identified before it is parsed, so a change in between only costs a miss.
    explicit TReadDocument(const QString& FileName)
        : FFileName(FileName)
    {
        Doc = Cache().Take(FileName, FIdentity);
        if (!Doc)
            Doc = OpenStore(FileName);
    }
    ~TReadDocument() { Cache().Put(FFileName, FIdentity, Doc); }
    TReadDocument(const TReadDocument&) = delete;
    TReadDocument& operator=(const TReadDocument&) = delete;

    IXMLDocument Doc;

private:
    QString FFileName;
    FileIdentity FIdentity;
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

// XML end-of-line handling: a document read from its file holds line breaks as LF only.
QString XMLLineBreaks(const QString& S)
{
    if (!S.contains(QLatin1Char('\r')))
        return S;
    QString result = S;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// Comments and other non-element children are no entries.
bool IsElement(const IXMLNode& Node)
{
    return Node.NodeType() == ntElement;
}

// Hands the text and note of one language element of an entry to the intake; a missing
// language element reads as empty text and note. Only a missing one is one that would have to be
// added, so only then must its name be one an element may carry.
void ReadEntry(TqzTranslation& Translation, TqzTranslationItemType ItemType, const QString& Form,
    const QString& ClassName, const IXMLNode& Entry, const QString& Language)
{
    const IXMLNode language = Entry.ChildNodes().FindNode(Language);
    if (!language && !IsValidXMLName(Language))
        throw EXMLDocError(QStringLiteral("Invalid element name \"%1\"").arg(Language));
    Translation.IntakeItem(ItemType, Form, ClassName, Entry.NodeName(),
        language ? XMLLineBreaks(language.Text()) : QString(),
        language ? TqzIXMLDocumentTools::GetAttribute(language, DescriptionAttr, QString()) : QString());
}

void ReadEntries(TqzTranslation& Translation, const IXMLDocument& Doc, const QString& KindName,
    TqzTranslationItemType ItemType, const QString& Language)
{
    const IXMLNode kind = FindPath(Doc, { RootName, ApplicationsName, Translation.Application(), KindName });
    if (kind)
        for (const IXMLNode entry : kind.ChildNodes())
            if (IsElement(entry))
                ReadEntry(Translation, ItemType, QString(), QString(), entry, Language);
}

int CountChildren(const IXMLNode& Node)
{
    return Node ? Node.ChildNodes().Count() : 0;
}

// About how many entries a load will read, so that Items is sized once.
int CountEntries(const IXMLNode& Components, const QString& Form)
{
    if (!Components)
        return 0;
    int count = 0;
    for (const IXMLNode form : Components.ChildNodes())
        if (Form.isEmpty() || UpperCaseW(form.NodeName()) == Form)
            for (const IXMLNode cls : form.ChildNodes())
                count += CountChildren(cls);
    const IXMLNodeList kinds = Components.ParentNode().ChildNodes();
    return count + CountChildren(kinds.FindNode(ItemsName)) + CountChildren(kinds.FindNode(MessagesName));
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
void RecordLanguage(const IXMLDocument& Doc, const TqzTranslation& Translation)
{
    const IXMLNode application
        = TqzIXMLDocumentTools::GetNode(Doc, { RootName, ApplicationsName, Translation.Application() });
    TStringList languages;
    TqzStrings::SplitStringW(TqzIXMLDocumentTools::GetAttribute(application, LanguagesAttr, QString()),
        QStringLiteral(","), &languages);
    if (languages.IndexOf(Translation.LanguageCodeISO2()) < 0)
        languages.Add(Translation.LanguageCodeISO2());
    application.SetAttribute(LanguagesAttr, languages.CommaText());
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

} // namespace

bool TqzTranslationXMLStore::Load(TqzTranslation& Translation, const QString& Form)
{
    const TReadDocument store(Translation.ConnectionString());
    const IXMLDocument& doc = store.Doc;
    const QString language = Translation.LanguageCodeISO2();
    const IXMLNode application = FindPath(doc, { RootName, ApplicationsName, Translation.Application() });
    if (!application)
        return true;
    const IXMLNode components
        = FindPath(doc, { RootName, ApplicationsName, Translation.Application(), ComponentsName });
    Translation.Items.Reserve(Translation.Items.Count() + CountEntries(components, Form));
    if (components)
        for (const IXMLNode form : components.ChildNodes()) {
            if (!IsElement(form) || (!Form.isEmpty() && UpperCaseW(form.NodeName()) != Form))
                continue;
            const QString formName = form.NodeName();
            for (const IXMLNode cls : form.ChildNodes()) {
                if (!IsElement(cls))
                    continue;
                const QString className = cls.NodeName();
                for (const IXMLNode control : cls.ChildNodes())
                    if (IsElement(control))
                        ReadEntry(Translation, qzLIT_Component, formName, className, control, language);
            }
            if (!Form.isEmpty())
                break;
        }
    ReadEntries(Translation, doc, ItemsName, qzLIT_Item, language);
    ReadEntries(Translation, doc, MessagesName, qzLIT_Message, language);
    return true;
}

bool TqzTranslationXMLStore::Save(TqzTranslation& Translation, bool Overwrite)
{
    // A save that fails leaves its document out of the cache: it no longer matches the file.
    FileIdentity identity;
    IXMLDocument doc = Cache().Take(Translation.ConnectionString(), identity);
    if (!doc)
        doc = OpenStore(Translation.ConnectionString());
    for (const QString& key : Translation.Items.Keys()) {
        const TqzTranslationItem* found = Translation.Items.Find(key);
        if (!found)
            continue;
        const TqzTranslationItem item = *found;
        if (item.Status == qzTIS_Deleted && !HasElementPath(Translation, item)) {
            // No element can carry its name, so the file holds nothing of it to remove.
            Translation.Items.Remove(key);
            continue;
        }
        bool newNode = false;
        const IXMLNode language = TqzTranslationTools::GetXMLNode(doc, Translation, item, newNode);
        if (item.Status == qzTIS_Deleted) {
            PruneEntry(language, item);
            Translation.Items.Remove(
                TqzTranslationTools::GetItemKey(item.Form, item.ClassName, item.Control));
        } else if (Overwrite || newNode) {
            if (!item.Description.isEmpty())
                language.SetAttribute(DescriptionAttr, Trim(item.Description));
            language.SetText(Trim(item.Text));
        }
    }
    if (Translation.Items.Count() > 0)
        RecordLanguage(doc, Translation);
    // A new file holds at least the frame, so that it can be read again.
    if (!doc.DocumentElement())
        TqzIXMLDocumentTools::GetNode(doc, { RootName, ApplicationsName });
    doc.SaveToFile(Translation.ConnectionString());
    Cache().Put(Translation.ConnectionString(), Identify(Translation.ConnectionString()), doc);
    return true;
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
