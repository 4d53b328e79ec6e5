// Import of package and backup documents, their headers and node lists, and the context help.

#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "foundation/qzDateTime.h"
#include "foundation/qzFiles.h"
#include "foundation/qzMD5.h"
#include "foundation/qzStrings.h"
#include "foundation/qzTypes.h"
#include "foundation/qzVersionTools.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/xml/XMLDoc.h"
#include "platform/zip/AbZipKit.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

// RegisterPackage appends the visible form of the package name, then a slash and the version
// string, to this path, so each name and version pair gets its own node of header values.
const QString DetailsPath = QStringLiteral("/tevra/Classes/Packages/Details");
// Holds one value per package, named by the package name and holding its version string; a later
// import of the same name replaces it.
const QString SummaryPath = QStringLiteral("/tevra/Classes/Packages/Summary");
// ImportNodes copies every non-empty Description value here, under a value name made of the node's
// visible key followed by a slash.
const QString CustomerHelpPath = QStringLiteral("/tevra/Classes/Help/Context/Customer");
const QString CrLf = QStringLiteral("\r\n");

// Empty text gives 0. ReadHeader and ReadProperty store this value when a document has no date
// attribute.
TDateTime ReadDate(const QString& Text)
{
    if (Text.isEmpty())
        return 0;
    return TqzDateTime::StrToDateTimeExt(
        Text, QStringList { QStringLiteral("yyyy-mm-dd") }, QStringList { QStringLiteral("hh:nn:ss") }, 0);
}

// XML readers turn CR LF into LF; a text without a CR LF pair gets its line breaks back.
QString RestoreLineBreaks(const QString& Text)
{
    // Only a text that has an LF and no CR LF pair is changed. For example, 'a\nb' becomes
    // 'a\r\nb', while 'a\r\nb\nc' stays as it is, because one pair shows the breaks survived.
    if (!Text.contains(u'\n') || Text.contains(CrLf))
        return Text;
    QString result = Text;
    result.replace(u'\n', CrLf);
    return result;
}

// Version 1.2 keeps UTF-8 bytes as characters of the ANSI code page. A text that is not of that form
// (a document written as UTF-16) is kept as it is rather than lost.
QString FromAnsiUtf8(const QString& Text)
{
    // The round trip through the ANSI code page tests whether every character maps to an ANSI
    // byte. If any character does not, the text is returned unchanged.
    const QByteArray bytes = UnicodeToAnsi(Text);
    if (AnsiToUnicode(bytes) != Text)
        return Text;
    QString decoded = Utf8ToUnicode(bytes);
    // A replacement character that appears only after decoding marks bytes that were not valid
    // UTF-8, so the undecoded text is kept. One already present in Text does not count.
    if (decoded.contains(QChar::ReplacementCharacter) && !Text.contains(QChar::ReplacementCharacter))
        return Text;
    return decoded;
}

bool IsTextType(const QString& DataType)
{
    // varUnknown is the fallback for a type name that is not recognised. Such a type counts as not
    // text, so ReadProperty leaves its line breaks alone.
    const TVarType type = TqzTypes::GetVarTypeFromStr(DataType, varUnknown);
    return type == varOleStr || type == varUStrArg || type == varString || type == varUString;
}

// Element names of the documents compare trimmed and upper-cased.
bool IsElement(const IXMLNode& Node, const QString& UpperName)
{
    // Text, comment and other non-element nodes never match, whatever their name.
    return Node.NodeType() == ntElement && UpperCaseW(Trim(Node.NodeName())) == UpperName;
}

bool IsTrue(const QString& Text)
{
    // Blanks and letter case are ignored, so ' true ' and 'True' match. Any other text, the empty
    // one included, gives false.
    return UpperCaseW(Trim(Text)) == u"TRUE";
}

// The package hash: it covers the header only, not the content.
QString PackageHash(const QString& Name, const QString& Version, const QString& Id, const QString& Date)
{
    // Must hash the same concatenation and the same UTF-8 encoding as Export: name, version, id
    // and date, in that order. If either side changes, every existing package fails the check in
    // ReadHeader.
    return QString::fromLatin1(TqzMD5::GetMD5FromString((Name + Version + Id + Date).toUtf8()));
}

// Reads the header of Doc into Info; gives the failure text, or the empty text.
QString ReadHeader(const IXMLDocument& Doc, Tt4PackageInformation& Info)
{
    // Info is reset first, so after a failure it holds only what was read before that point.
    // Callers that get 'Unknown XML filetype!' reset it again.
    Info = Tt4PackageInformation {};
    const IXMLNode root = Doc ? Doc.DocumentElement() : IXMLNode();
    // The root name compares exactly and case-sensitively, unlike content elements, which
    // IsElement compares trimmed and upper-cased.
    if (!root || root.NodeName() != u"t4Document")
        return QStringLiteral("Unknown XML filetype!");
    const auto attr = [&root](const char* Name) { return root.AttributeText(Name); };
    Info.FormatVersion = TqzConfigManager::GetExportFormatVersion(attr("FormatVersion"));
    Info.IsPackage = UpperCaseW(attr("Type")) == u"PACKAGE";
    Info.Name = attr("PackageName");
    Info.Id = attr("PackageId").left(32);
    Info.Hash = attr("Hash").left(32);
    Info.Date = ReadDate(attr("PackageDate"));
    // MarkDown is used when the root has no Info element, and also when Info has no Contains
    // attribute.
    Info.DescriptionType = qzPDT_MarkDown;
    // Only the first Info element among the root's direct children is read; any later one is
    // ignored.
    for (IXMLNode n = root.ChildNodes().First(); n; n = n.NextSibling()) {
        if (n.NodeType() == ntElement && n.NodeName() == u"Info") {
            Info.Description = n.Text();
            Info.DescriptionType = TqzConfigManager::GetPackageDescriptionType(
                n.HasAttribute(QStringLiteral("Contains")) ? n.AttributeText("Contains")
                                                           : QStringLiteral("MarkDown"));
            break;
        }
    }
    Info.Version = TqzVersionTools::GetVersionFromStr(attr("PackageVersion"));
    Info.ReleaseRequired = TqzVersionTools::GetVersionFromStr(attr("ReleaseRequired"));
    // The hash is checked only for packages that carry one; a package with an empty Hash passes
    // unchecked. The date is re-formatted from its parsed value, so it matches only when
    // DocumentDateFormat reproduces the text that Export hashed.
    if (Info.IsPackage && !Info.Hash.isEmpty()
        && PackageHash(Info.Name, attr("PackageVersion"), attr("PackageId"),
               FormatDateTime(qzcfg::DocumentDateFormat, Info.Date))
            != Info.Hash)
        return QStringLiteral("Package hash mismatch (") + Info.Hash + QStringLiteral(")!");
    // Runs only on success; after a hash mismatch, Description keeps the text exactly as read.
    Info.Description = RestoreLineBreaks(Info.Description);
    return QString();
}

// The failure of a package that needs a newer release than the running one, or the empty text.
QString ReleaseFault(const Tt4PackageInformation& Info)
{
    const TqzVersion product = TqzTevra::GetProductTqzVersion();
    // Only a running product older than ReleaseRequired fails. An equal or newer release gives the
    // empty text.
    if (TqzVersionTools::CompareVersions(product, Info.ReleaseRequired) != qzVC_Older)
        return QString();
    return QStringLiteral("importing this package requires release ")
        + TqzVersionTools::GetVersionStr(Info.ReleaseRequired) + QStringLiteral(" or higher!");
}

// Walks the node elements of one "Content" in document order, each before its child nodes, without
// recursion and over one path buffer. Enter(element, key, parent token) is called for "Content" and
// every "NODE" below it and gives the token of its entry; Child(element, token) gets every other
// element child of such a node in document order. Budget counts the characters of the keys handed
// out: a document whose keys together pass the limit is refused before they take the memory.
template <typename TEnter, typename TChild>
void WalkContentNodes(
    const IXMLNode& Content, const QString& RootKey, qsizetype& Budget, TEnter&& Enter, TChild&& Child)
{
    // There is one entry per element whose children are still being visited. Next is the child to
    // look at next. PathSize is the length of that element's key, used to cut the shared path back
    // before a sibling's name is appended. Token is the value Enter returned for it.
    struct TLevel {
        IXMLNode Next;
        qsizetype PathSize;
        std::size_t Token;
    };
    QString path = RootKey;
    std::vector<TLevel> levels;
    const auto enter = [&](const IXMLNode& Element, std::size_t Parent) {
        // The budget is charged with the whole key at each entry, not just the new name. For
        // example, three nested keys of 10, 20 and 30 characters add 60. Callers share one budget
        // across all Content elements of a document.
        Budget += path.size();
        if (Budget > TqzConfigManager::MaxDocumentPathChars)
            throw Exception(QStringLiteral("the node paths of the document pass %1 characters")
                                .arg(TqzConfigManager::MaxDocumentPathChars));
        const std::size_t token = Enter(Element, path, Parent);
        levels.push_back(TLevel { Element.ChildNodes().First(), path.size(), token });
    };
    // size_t(-1) is the parent token of the Content element itself; ListNodes treats this value as
    // the root.
    enter(Content, std::size_t(-1));
    while (!levels.empty()) {
        TLevel& level = levels.back();
        const IXMLNode n = level.Next;
        // A level with no children left is popped, so the walk resumes at the parent's next
        // sibling.
        if (!n) {
            levels.pop_back();
            continue;
        }
        // Next advances before the child is handled. That way, when a NODE child pushes its own
        // level, its parent is already set to resume at the following sibling.
        level.Next = n.NextSibling();
        if (n.NodeType() != ntElement)
            continue;
        if (IsElement(n, QStringLiteral("NODE"))) {
            // Node names are read as they are written, in every version.
            path.truncate(level.PathSize);
            const QString name = n.AttributeText("Name");
            // A NODE without a Name adds nothing to the path, so its values and children share the
            // parent's key. This matches Export, which writes an unnamed node's values into its
            // parent's element.
            if (!name.isEmpty())
                path += name + u'/';
            enter(n, level.Token);
        } else {
            // Other elements, such as Property or Info, go to Child with the token of the nearest
            // NODE or Content above them.
            Child(n, level.Token);
        }
    }
}

// Reads the values of one "Content" element's nodes.
struct TContentReader {
    // Selects how ReadProperty decodes names and texts. A version outside 1.2 to 1.5 makes the
    // read throw at the first property.
    TqzExportFormatVersion Version;
    // Set on contents whose texts keep their CRs as character references.
    bool ExactLineBreaks;
    // Receives the text of any INFO element inside a node. Import passes the same string to every
    // reader, so the last INFO read across all contents wins.
    QString& InfoText;

    TProperty ReadProperty(const IXMLNode& Element) const
    {
        TProperty p;
        QString text = Element.Text();
        switch (Version) {
        case qzEFV_V1_3:
        case qzEFV_V1_4:
        case qzEFV_V1_5: {
            p.Name = Element.AttributeText("Name");
            // The type is trimmed, upper-cased and cut to at most 8 characters, so ' binary ' is
            // read as BINARY.
            p.DataType = UpperCaseW(Trim(Element.AttributeText("DataType"))).left(8);
            p.User = Element.AttributeText("User");
            p.Changed = ReadDate(Element.AttributeText("Date"));
            // Binary values are kept as base64 text. A compressed value is decoded, decompressed
            // and re-encoded, giving back the base64 text Export started from; an uncompressed
            // value is kept as written.
            if (p.DataType == u"BINARY") {
                if (IsTrue(Element.AttributeText("Compressed")))
                    text = QString::fromLatin1(TqzBase64::StrToBase64(
                        TqzStrings::DecompressString(TqzBase64::Base64ToStr(text.toLatin1())), false));
                p.Value = Variant(text);
                return p;
            }
            // Only text types get their line breaks back, and only in contents not marked Exact,
            // whose CRs already survived.
            if (!ExactLineBreaks && IsTextType(p.DataType))
                text = RestoreLineBreaks(text);
            break;
        }
        case qzEFV_V1_2:
            p.Name = FromAnsiUtf8(Element.AttributeText("Name"));
            // Unlike versions 1.3 to 1.5, the type keeps its letter case and no User or Date is
            // read. This matches Export's 1.2 form, which writes neither.
            p.DataType = Trim(Element.AttributeText("DataType")).left(8);
            text = FromAnsiUtf8(text);
            if (!ExactLineBreaks)
                text = RestoreLineBreaks(text);
            break;
        default:
            throw Exception(QStringLiteral("unknown t4 import format version"));
        }
        // Every non-binary value is converted from its text according to its data type.
        p.Value = TqzTypes::StrToVarExt(text, p.DataType);
        return p;
    }

    void Read(const IXMLNode& Content, const QString& TargetKey, qsizetype& Budget,
        std::vector<TImportConfig>& Nodes) const
    {
        WalkContentNodes(
            Content, TargetKey, Budget,
            [&](const IXMLNode&, const QString& Key, std::size_t) {
                // Every entered element, the Content included, becomes one TImportConfig, and its
                // index serves as the token. Indexes are used rather than pointers because
                // push_back may move the vector's storage.
                Nodes.push_back(TImportConfig { Key, {} });
                return Nodes.size() - 1;
            },
            [&](const IXMLNode& Element, std::size_t At) {
                const QString name = UpperCaseW(Trim(Element.NodeName()));
                if (name == u"PROPERTY")
                    Nodes[At].ValList.push_back(ReadProperty(Element));
                else if (name == u"INFO")
                    InfoText = Element.Text();
            });
    }
};

// Lists the nodes of one "Content" element for the package details.
void ListNodes(const IXMLNode& Content, const QString& Key, bool IncludeProperties, bool V12,
    qsizetype& Budget, TqzPackageNodes& Nodes)
{
    // Nodes may already hold entries from earlier Content elements. The tokens are indexes into
    // the whole list, so parent lookups stay within it.
    WalkContentNodes(
        Content, Key, Budget,
        [&](const IXMLNode& Element, const QString& NodeKey, std::size_t Parent) {
            TqzPackageNode node;
            node.NodeName = NodeKey;
            // Only the Content element receives the parent token size_t(-1), so it alone is marked
            // as root.
            node.RootNode = Parent == std::size_t(-1);
            // A node counts as complete unless it carries a Complete attribute other than 'true'.
            // Export writes Complete=false whenever ValidProperties filtered its values.
            node.Complete = !Element.HasAttribute(QStringLiteral("Complete"))
                || IsTrue(Element.AttributeText("Complete"));
            // The parent is marked when a NODE child is entered, so HasSubNodes reflects nested
            // NODE elements, not values.
            if (!node.RootNode)
                Nodes[Parent].HasSubNodes = true;
            Nodes.push_back(std::move(node));
            return Nodes.size() - 1;
        },
        [&](const IXMLNode& Element, std::size_t At) {
            if (!IncludeProperties || !IsElement(Element, QStringLiteral("PROPERTY")))
                return;
            // Only version 1.2 writes its value names as UTF-8 bytes.
            const QString name = Element.AttributeText("Name");
            Nodes[At].Properties.push_back(V12 ? FromAnsiUtf8(name) : name);
        });
}

// One document of an import, checked before anything is written.
struct TImportFile {
    QString FileName;
    // Set for files extracted from a zip. Only these are deleted after being imported, and only
    // these decide whether the temporary folder is kept.
    bool Unpacked = false;
    IXMLDocument Doc;
    Tt4PackageInformation Header;
};

// Restores the manager's change tracking and user name when an import ends.
struct TChangeStateGuard {
    TqzConfigManager& Manager;
    bool TrackChanges;
    QString Username;
    // Runs whenever Import returns or throws after the guard is built. Change tracking is
    // therefore forced on, and the user name empty, only while the import runs.
    ~TChangeStateGuard()
    {
        Manager.TrackChanges = TrackChanges;
        Manager.SetUsername(Username);
    }
};

} // namespace

bool TqzConfigManager::Import(const QString& RootKey, const QString& FileName, QString& InfoText,
    const TProgressCallBackProc& CallBack, bool Overwrite, bool UploadPackageData, bool OnlyNodeCallback,
    bool KeepUserContent, bool IgnoreReleaseWarning)
{
    // Returns false before any state is changed or any message is set.
    if (FileName.isEmpty() || !QFileInfo::exists(FileName))
        return false;
    // An empty RootKey sends each content to the RootNode written in the document.
    const QString rootKey = RootKey.isEmpty() ? QString() : PrepareKey(RootKey);
    InfoText.clear();
    const TChangeStateGuard restore { *this, TrackChanges.load(), Username() };
    TrackChanges = true;
    // The session user is cleared so that ImportNodes can hand each value the User and Changed
    // read from the document.
    SetUsername(QString());

    // Unpacked entries live in a folder of this import only; what is not handled yet stays there
    // after a failure.
    std::unique_ptr<QTemporaryDir> unpackDir;
    std::vector<TImportFile> files;
    // Passed to Guarded and also called on success. Auto-removal stays on only if every file was
    // handled; any file still present keeps the whole folder.
    const auto keepUnhandled = [&] {
        if (!unpackDir)
            return;
        bool left = false;
        for (const TImportFile& f : files)
            left = left || QFileInfo::exists(f.FileName);
        unpackDir->setAutoRemove(!left);
    };

    return Guarded(
        false,
        [&] {
            // The suffix decides: 'PKG.ZIP' is unpacked, and any other file is read as a single
            // XML document.
            if (LowerCaseW(QFileInfo(FileName).suffix()) == u"zip") {
                TAbZipKit zip;
                zip.Open(FileName, false);
                // Entries that would leave the folder, or name the folder itself, stop the import
                // before anything is unpacked.
                zip.CheckEntryNames(true);
                unpackDir = std::make_unique<QTemporaryDir>(
                    TqzFiles::GetTempPath() + QStringLiteral("t4import-XXXXXX"));
                if (!unpackDir->isValid())
                    throw Exception(
                        QStringLiteral("cannot create a temporary folder: ") + unpackDir->errorString());
                const QString folder = unpackDir->path() + u'/';
                TqzFreeFileNames freeNames;
                for (int i = 0, n = zip.Count(); i < n; ++i) {
                    // Folder entries are skipped; the folders each file needs are created from its
                    // own path.
                    if (zip.IsDirectoryEntry(i))
                        continue;
                    const QString target = folder + freeNames.Next(folder, zip.EntryName(i));
                    QDir().mkpath(QFileInfo(target).absolutePath());
                    zip.ExtractToFile(i, target);
                    files.push_back(TImportFile { target, true, {}, {} });
                }
                zip.Discard();
            } else {
                files.push_back(TImportFile { FileName, false, {}, {} });
            }

            // Every document is read and its header checked before the first value is written.
            for (TImportFile& f : files) {
                f.Doc = LoadXMLDocument(f.FileName);
                if (const QString fault = ReadHeader(f.Doc, f.Header); !fault.isEmpty())
                    throw Exception(fault);
                f.Header.FileName = f.FileName;
                // IgnoreReleaseWarning waives only the release check; a header that fails to read
                // always stops the import.
                if (!IgnoreReleaseWarning)
                    if (const QString fault = ReleaseFault(f.Header); !fault.isEmpty())
                        throw Exception(fault);
            }

            for (TImportFile& f : files) {
                const IXMLNode root = f.Doc.DocumentElement();
                QString lastTarget;
                // The path budget is per document and shared by all its Content elements.
                qsizetype budget = 0;
                for (IXMLNode content = root.ChildNodes().First(); content; content = content.NextSibling()) {
                    if (content.NodeType() != ntElement || content.NodeName() != u"Content")
                        continue;
                    // A named package, or a call with an empty RootKey, uses each Content's own
                    // RootNode. Only an unnamed document is redirected to RootKey, and then all
                    // its contents go there.
                    const QString target = rootKey.isEmpty() || !f.Header.Name.isEmpty()
                        ? PrepareKey(content.AttributeText("RootNode"))
                        : rootKey;
                    // RegisterPackage stores this as the package's RootNode. A package with
                    // several contents records only the last one, and a package with none records
                    // an empty key.
                    lastTarget = target;
                    std::vector<TImportConfig> nodes;
                    const TContentReader reader { f.Header.FormatVersion,
                        content.AttributeText("LineBreaks") == u"Exact", InfoText };
                    reader.Read(content, target, budget, nodes);
                    // Each content is written as soon as it is read, so a failure in a later
                    // content leaves the earlier ones imported.
                    ImportNodes(nodes, CallBack, Overwrite, OnlyNodeCallback, KeepUserContent);
                }
                if (f.Header.IsPackage)
                    RegisterPackage(f.Header, lastTarget, UploadPackageData);
                // The document is released before its unpacked file goes.
                f.Doc = IXMLDocument();
                // Deleting the file marks it as handled for keepUnhandled.
                if (f.Unpacked)
                    TqzFiles::ForceDeleteFile(f.FileName);
            }
            keepUnhandled();
            SetMessage(QString());
            return true;
        },
        keepUnhandled);
}

void TqzConfigManager::ImportNodes(const std::vector<TImportConfig>& Nodes,
    const TProgressCallBackProc& CallBack, bool Overwrite, bool OnlyNodeCallback, bool KeepUserContent)
{
    for (const TImportConfig& node : Nodes) {
        const QString visible = Convert2VisKey(node.KeyName);
        // With OnlyNodeCallback, the callback fires once per node. Otherwise it fires once per
        // value actually written, with the value name appended.
        if (CallBack && OnlyNodeCallback)
            CallBack(visible);
        // The node's path is walked once (creating it); its values are written by its id, each
        // committed as it is written.
        const TIdType nodeId = GetParentTreeId(node.KeyName, true);
        for (const TProperty& p : node.ValList) {
            // Without Overwrite, an existing value is kept, and a node with an empty id counts as
            // having no values. With Overwrite, KeepUserContent spares the values that
            // ValueChangedByUserAt reports.
            if (!Overwrite) {
                if (!nodeId.isEmpty() && ValueExistsAt(nodeId, p.Name))
                    continue;
            } else if (KeepUserContent && ValueChangedByUserAt(nodeId, p.Name)) {
                continue;
            }
            if (CallBack && !OnlyNodeCallback)
                CallBack(visible + u'/' + p.Name);
            const TChangeInfo change { p.User, p.Changed, true };
            WriteValueAt(nodeId, p.Name, p.Value, p.DataType, &change);
            // Description values also go to the customer context help. A failure to write there
            // aborts the import with the manager's message.
            if (p.Name == u"Description") {
                const QString text = p.Value.ToString();
                if (!text.isEmpty() && !SetConfigValue(CustomerHelpPath, visible + u'/', Variant(text)))
                    throw Exception(Message());
            }
        }
    }
}

// Stores the header under DetailsPath plus the visible name, a slash and the version string. A
// blank name gives DetailsPath, a slash and the version.
void TqzConfigManager::RegisterPackage(
    const Tt4PackageInformation& Header, const QString& RootKey, bool UploadPackageData)
{
    const QString version = TqzVersionTools::GetVersionStr(Header.Version);
    QString key = DetailsPath;
    if (!Trim(Header.Name).isEmpty())
        key += Convert2VisKey(Header.Name);
    key += u'/' + version;
    const auto write = [this](const QString& Key, const QString& Name, const Variant& Value) {
        if (!SetConfigValue(Key, Name, Value))
            throw Exception(Message());
    };
    write(key, QStringLiteral("PackageName"), Variant(Header.Name));
    write(key, QStringLiteral("PackageVersion"), Variant(version));
    write(key, QStringLiteral("PackageId"), Variant(QString(Header.Id)));
    write(key, QStringLiteral("RootNode"), Variant(Convert2VisKey(RootKey)));
    write(key, QStringLiteral("ImportDate"), Variant::FromDate(Now()));
    // The whole document file is stored as a base64 BINARY value, so the file must still exist.
    // Import calls this method before deleting an unpacked file.
    if (UploadPackageData) {
        QByteArray bytes;
        if (!TqzFiles::LoadFileToString(Header.FileName, bytes))
            throw Exception(QStringLiteral("streaming file ") + Header.FileName + QStringLiteral(" failed!"));
        if (!SetConfigValue(key, QStringLiteral("PackageData"),
                Variant(QString::fromLatin1(TqzBase64::StrToBase64(bytes, false))), "BINARY"))
            throw Exception(Message());
    }
    // The summary is written last, so it changes only after every detail value has been stored.
    write(SummaryPath, Header.Name, Variant(version));
}

// After a hash mismatch, the partly read header is still returned, along with the failure message.
// Only an unknown document gives an empty header.
Tt4PackageInformation TqzConfigManager::GetPackageInformation(const IXMLDocument& XMLDocument)
{
    Tt4PackageInformation info;
    const QString fault = ReadHeader(XMLDocument, info);
    if (fault.isEmpty()) {
        SetMessage(QString());
        return info;
    }
    if (fault == u"Unknown XML filetype!")
        info = Tt4PackageInformation {};
    Fail(fault, false);
    return info;
}

Tt4PackageInformation TqzConfigManager::GetPackageInformation(const QString& FileName)
{
    Tt4PackageInformation info;
    // A missing file gives an empty header and sets no message.
    if (!QFileInfo::exists(FileName))
        return info;
    IXMLDocument doc;
    try {
        doc = LoadXMLDocument(FileName);
    } catch (...) {
        // After a load failure, the header stays empty, FileName included, and the exception text
        // becomes the message.
        Fail(CurrentExceptionMessage(), false);
        return info;
    }
    info = GetPackageInformation(doc);
    // FileName is set even when the header failed, because the partial header is returned.
    info.FileName = FileName;
    return info;
}

// Works like GetPackageInformation, but also lists the nodes of every Content, each keyed from
// that Content's own RootNode.
Tt4PackageInformation TqzConfigManager::GetPackageDetails(const QString& FileName, bool IncludeProperties)
{
    Tt4PackageInformation info;
    if (!QFileInfo::exists(FileName))
        return info;
    try {
        const IXMLDocument doc = LoadXMLDocument(FileName);
        // A document that is not one of ours, or a damaged header, is reported rather than listed.
        if (const QString fault = ReadHeader(doc, info); !fault.isEmpty()) {
            if (fault == u"Unknown XML filetype!")
                info = Tt4PackageInformation {};
            info.FileName = FileName;
            Fail(fault, false);
            return info;
        }
        info.FileName = FileName;
        const bool v12 = info.FormatVersion == qzEFV_V1_2;
        qsizetype budget = 0;
        for (IXMLNode content = doc.DocumentElement().ChildNodes().First(); content;
             content = content.NextSibling())
            if (content.NodeType() == ntElement && content.NodeName() == u"Content")
                ListNodes(content, PrepareKey(content.AttributeText("RootNode")), IncludeProperties, v12,
                    budget, info.NodeList);
        SetMessage(QString());
    } catch (...) {
        // Any exception, including one from the path budget, drops the whole node list but keeps
        // the header fields already read.
        info.NodeList.clear();
        Fail(CurrentExceptionMessage(), false);
    }
    return info;
}

bool TqzConfigManager::GetPackageDetails(const QString& FileName, bool& IsPackage, QString& InfoText,
    QString& InfoTextType, QString& PackageName, QString& PackageVersion, QString& PackageId,
    TqzPackageNodes& NodeList)
{
    const Tt4PackageInformation info = GetPackageDetails(FileName, true);
    IsPackage = info.IsPackage;
    InfoText = info.Description;
    InfoTextType = GetPackageDescriptionTypeStr(info.DescriptionType);
    PackageName = info.Name;
    PackageVersion = TqzVersionTools::GetVersionStr(info.Version);
    PackageId = info.Id;
    NodeList = info.NodeList;
    // Always returns true; failures show only in Message and in empty or default fields.
    return true;
}

bool TqzConfigManager::Check4ContextHelp(const QString& Key, QString& HelpBuffer, TContextHelpArea& CHArea)
{
    CHArea = CH_None;
    try {
        LoadClassKeyIds(false);
        // A missing help node id throws, so the catch clears the buffer and records the message.
        const auto read = [&](const TIdType& NodeId) {
            if (NodeId.isEmpty())
                throw Exception(QStringLiteral("the context help node is missing"));
            // The empty default makes an absent value read as empty text.
            const Variant value = GetConfigValue(NodeId, Key, Variant(QString()), false);
            return value.ToString();
        };
        // The system help takes precedence; the customer node is read only when the system value
        // for Key is empty.
        HelpBuffer = read(KId_ClassesContextHelpSys());
        if (!HelpBuffer.isEmpty()) {
            CHArea = CH_System;
        } else {
            HelpBuffer = read(KId_ClassesContextHelpCus());
            if (!HelpBuffer.isEmpty())
                CHArea = CH_Customer;
        }
        return !HelpBuffer.isEmpty();
    } catch (...) {
        SetMessage(CurrentExceptionMessage());
        HelpBuffer.clear();
        CHArea = CH_None;
        return false;
    }
}
