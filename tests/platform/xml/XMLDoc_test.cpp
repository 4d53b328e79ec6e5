/*
 * Tests the XML document layer: handles to documents, nodes and node lists, the name rule shared
 * by writer and reader, loading with encoding detection and UTF-8 checking, and saving with
 * indentation. Many tests compare the layer against a plain reference: a linear walk of the
 * children for name lookups, the Plain check for the block-wise UTF-8 and name scanners, and
 * pugixml's printer for the saved bytes. Errors are expected as EXMLDocError, and LoadFault checks
 * that every failed load leaves the document empty. Saving is checked to replace the target by
 * rename, so a failed save leaves the old file and no temporary file.
 */
#include "platform/xml/XMLDoc.h"
#include "platform/xml/XMLInput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected content.
QByteArray ReadFile(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE here only returns from this helper; the calling test continues.
void WriteFile(const QString& Name, const QByteArray& Data)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

} // namespace

TEST(XMLDoc, NodeListByMissingNameAppendsElementAndFindsFirstOfName)
{
    IXMLDocument doc = NewXMLDocument();
    doc.LoadFromXML(QStringLiteral("<root><A>1</A><B/><A>2</A></root>"));
    IXMLNodeList list = doc.DocumentElement().ChildNodes();

    // Indexing a list by name gives the first element of that name, here the A holding 1.
    EXPECT_EQ(list[QStringLiteral("A")].Text(), QStringLiteral("1"));
    EXPECT_EQ(list.Count(), 3);
    // FindNode only looks; it never adds an element, unlike indexing by name.
    EXPECT_FALSE(list.FindNode(QStringLiteral("Missing")));

    // Indexing by a missing name appends an empty element of that name at the end of the list.
    IXMLNode added = list[QStringLiteral("Missing")];
    ASSERT_TRUE(added);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Last(), added);
    EXPECT_FALSE(added.HasChildNodes());
    // A second lookup finds the added element instead of adding another, so Count stays 4.
    EXPECT_EQ(list[QStringLiteral("Missing")], added);
    EXPECT_EQ(list.Count(), 4);
    // Names are compared exactly.
    EXPECT_FALSE(list.FindNode(QStringLiteral("a")));
}

TEST(XMLDoc, InvalidNamesRaiseAndNothingIsAdded)
{
    struct Case {
        const char* name;
        QString tag;
        bool valid;
    };
    // Valid names may hold dots, dashes, digits after the first character and non-ASCII letters;
    // empty names, blanks, a leading digit, markup characters, a slash and a NUL are refused.
    const Case cases[] = {
        { "plain", QStringLiteral("MSG_SAVED"), true },
        { "dot dash digits", QStringLiteral("a.b-1"), true },
        { "non-ascii letters", QStringLiteral("ÄÖÜ日本"), true },
        { "empty", QString(), false },
        { "blank inside", QStringLiteral("MY ITEM"), false },
        { "leading digit", QStringLiteral("1ST"), false },
        { "angle bracket", QStringLiteral("a<b"), false },
        { "quote", QStringLiteral("a\"b"), false },
        { "slash", QStringLiteral("a/b"), false },
        { "zero inside", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IXMLDocument doc = NewXMLDocument();
        IXMLNode root = doc.AddChild(QStringLiteral("root"));
        const QByteArray utf8 = c.tag.toUtf8();
        // A view over the UTF-8 bytes with its length, so an embedded zero stays part of the name
        // for the UTF-8 entries.
        const std::string_view tag(utf8.constData(), std::size_t(utf8.size()));
        EXPECT_EQ(IsValidXMLName(c.tag), c.valid);
        if (c.valid) {
            EXPECT_EQ(root.AddChild(c.tag).NodeName(), c.tag);
            const IXMLNode second = root.AddChildUtf8(tag);
            EXPECT_EQ(second.NodeName(), c.tag);
            bool added = true;
            // FindOrAddChildUtf8 returns root's first child of that name and reports added false;
            // below on second, which has no such child, it adds one and reports true.
            EXPECT_EQ(root.FindOrAddChildUtf8(tag, added), root.ChildNodes()[0]);
            EXPECT_FALSE(added);
            EXPECT_EQ(root.ChildNodes().Count(), 2);
            const IXMLNode third = second.FindOrAddChildUtf8(tag, added);
            EXPECT_TRUE(added);
            EXPECT_EQ(third.ParentNode(), second);
            EXPECT_EQ(second.ChildNodes().FindNode(c.tag), third);
            // A handle walking down finds and adds as FindOrAddChildUtf8 does.
            IXMLNode walker = root;
            // DescendUtf8 moves the handle itself: the first call finds root's first child, the
            // second adds a child below that one.
            walker.DescendUtf8(tag, added);
            EXPECT_FALSE(added);
            EXPECT_EQ(walker, root.ChildNodes()[0]);
            walker.DescendUtf8(tag, added);
            EXPECT_TRUE(added);
            EXPECT_EQ(walker.ParentNode(), root.ChildNodes()[0]);
        } else {
            // Each entry that takes a name refuses an invalid one with EXMLDocError, indexing a
            // list by name included.
            EXPECT_THROW(root.AddChild(c.tag), EXMLDocError);
            EXPECT_THROW(root.ChildNodes()[c.tag], EXMLDocError);
            EXPECT_THROW(root.SetAttribute(c.tag, QStringLiteral("x")), EXMLDocError);
            // The entries in UTF-8 fail alike.
            QString message;
            try {
                root.AddChild(c.tag);
            } catch (const EXMLDocError& e) {
                message = e.Message();
            }
            try {
                root.AddChildUtf8(tag);
                ADD_FAILURE() << "no failure";
            } catch (const EXMLDocError& e) {
                // The UTF-8 entry raises the same message as the QString entry for the same name.
                EXPECT_EQ(e.Message(), message);
            }
            bool added = false;
            EXPECT_THROW(root.FindOrAddChildUtf8(tag, added), EXMLDocError);
            IXMLNode walker = root;
            EXPECT_THROW(walker.DescendUtf8(tag, added), EXMLDocError);
            // A failed descent leaves the handle on the node it was on.
            EXPECT_EQ(walker, root);
            // SetAttributeUtf8 takes a C string, which would end at the zero, so the NUL case
            // cannot be passed to it.
            if (!c.tag.contains(QChar(0))) {
                EXPECT_THROW(root.SetAttributeUtf8(utf8.constData(), "x"), EXMLDocError);
            }
            // None of the failed calls left a child or an attribute behind.
            EXPECT_FALSE(root.HasChildNodes());
            EXPECT_EQ(root.AttributeCount(), 0);
        }
    }
}

TEST(XMLDoc, AssignedHandleHoldsItsNewDocument)
{
    const IXMLDocument doc = NewXMLDocument();
    IXMLNode node = doc.AddChild(QStringLiteral("first"));
    // first keeps its own handle to the first document's node.
    const IXMLNode first = node;
    {
        const IXMLDocument other = NewXMLDocument();
        // node takes a node of a document whose only other handle ends at the closing brace.
        node = other.AddChild(QStringLiteral("other"));
    }
    // The other document lives on in the handle; the first one in its own handles.
    EXPECT_EQ(node.NodeName(), QStringLiteral("other"));
    node.SetText(QStringLiteral("kept"));
    EXPECT_EQ(node.Text(), QStringLiteral("kept"));
    // Moving the handle carries its hold on the document along, so moved still reaches it.
    IXMLNode moved = std::move(node);
    EXPECT_TRUE(moved.OwnerDocument().XML().contains(QStringLiteral("<other>kept</other>")));
    // Assigning first switches the handle to the first document, whose root it is.
    moved = first;
    EXPECT_EQ(moved.NodeName(), QStringLiteral("first"));
    EXPECT_EQ(moved.OwnerDocument().DocumentElement(), first);
}

TEST(XMLDoc, TextElementIsOneTextOrCDataChild)
{
    IXMLDocument doc = NewXMLDocument();
    // Six children: plain text, CDATA, empty, text followed by an element, an element only, and
    // two texts split by a comment.
    doc.LoadFromXML(QStringLiteral(
        "<r><t>x</t><c><![CDATA[a<b]]></c><e/><m>x<i/></m><n><i/></n><two>a<!--c-->b</two></r>"));
    struct Case {
        const char* name;
        bool text;
        const char* value;
    };
    // A text element has a single text or CDATA child and nothing else; Text still gathers the
    // direct text of the others, x for m and ab across the comment for two.
    const Case cases[] = { { "t", true, "x" }, { "c", true, "a<b" }, { "e", false, "" }, { "m", false, "x" },
        { "n", false, "" }, { "two", false, "ab" } };
    IXMLNodeList list = doc.DocumentElement().ChildNodes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IXMLNode node = list.FindNode(QString::fromLatin1(c.name));
        EXPECT_EQ(node.IsTextElement(), c.text);
        EXPECT_EQ(node.Text().toStdString(), c.value);
        // A buffer handed to TextUtf8; the view must agree with the node on every case.
        std::string scratch;
        EXPECT_EQ(node.View().IsTextElement(), c.text);
        EXPECT_EQ(node.View().TextUtf8(scratch), c.value);
    }
    // An empty element's NodeValue is null, not an empty string.
    EXPECT_TRUE(list.FindNode(QStringLiteral("e")).NodeValue().isNull());
    // r's first child is t, and t's first child is its text node, which is not a text element
    // itself.
    EXPECT_FALSE(doc.DocumentElement().View().FirstChild().FirstChild().IsTextElement());
}

TEST(XMLDoc, NodeViewsListAttributesInDocumentOrder)
{
    IXMLDocument doc = NewXMLDocument();
    // Attributes in neither alphabetical nor length order, with an escaped value, an empty value
    // and a non-ASCII name and value.
    doc.LoadFromXML(QStringLiteral("<r><a z=\"1\" Name=\"n&amp;m\" b=\"\" \u00E4=\"\u00FC\"/><none/></r>"));
    const TXMLNodeView first = doc.DocumentElement().View().FirstChild();
    std::vector<std::pair<std::string, std::string>> attributes;
    for (TXMLAttributeView a = first.FirstAttribute(); a; a = a.Next())
        attributes.emplace_back(a.NameUtf8(), a.ValueUtf8());
    // Views give names and values in UTF-8 with entities resolved, in document order.
    const std::vector<std::pair<std::string, std::string>> expected
        = { { "z", "1" }, { "Name", "n&m" }, { "b", "" }, { "\xC3\xA4", "\xC3\xBC" } };
    EXPECT_EQ(attributes, expected);
    // The element none has no attributes, so FirstAttribute returns a null view.
    EXPECT_FALSE(first.NextSibling().FirstAttribute());
}

TEST(XMLDoc, SavesDeclarationBooleansAndUnicodeAndReadsThemBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.xml"));
    IXMLDocument doc = NewXMLDocument();
    IXMLNode root = doc.AddChild(QStringLiteral("qzConfig"));
    // Booleans are written as true and false, which the byte checks below look for.
    root.SetAttribute(QStringLiteral("Compressed"), true);
    root.SetAttribute(QStringLiteral("Hidden"), false);
    root.SetAttribute(QStringLiteral("Ratio"), 0.5);
    // A value with CR LF, a tab, quotes and markup characters must read back unchanged, so the
    // writer has to escape all of them.
    root.SetAttribute(QStringLiteral("Note"), QStringLiteral("line1\r\nline2\t\"q\" <&>"));
    root.AddChild(QStringLiteral("Flag")).SetNodeValue(true);
    root.AddChild(QStringLiteral("Text")).SetText(QStringLiteral("Grüße\r\n日本 & <x>"));
    root.AddChild(QStringLiteral("Blank")).SetText(QStringLiteral(" "));
    doc.SaveToFile(file);

    const QByteArray bytes = ReadFile(file);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("Compressed=\"true\""));
    EXPECT_TRUE(bytes.contains("Hidden=\"false\""));
    EXPECT_TRUE(bytes.contains("<Flag>true</Flag>"));

    IXMLDocument back = LoadXMLDocument(file);
    EXPECT_EQ(back.Version(), QStringLiteral("1.0"));
    EXPECT_EQ(back.Encoding(), QStringLiteral("UTF-8"));
    IXMLNode r = back.DocumentElement();
    // Attributes read back in the order they were set.
    EXPECT_EQ(r.AttributeNames(), QStringList({ "Compressed", "Hidden", "Ratio", "Note" }));
    EXPECT_EQ(r.Attributes(QStringLiteral("Ratio")).toString(), QStringLiteral("0.5"));
    EXPECT_EQ(r.Attributes(QStringLiteral("Note")).toString(), QStringLiteral("line1\r\nline2\t\"q\" <&>"));
    EXPECT_TRUE(r.Attributes(QStringLiteral("Absent")).isNull());
    // The parser delivers line breaks inside text as LF.
    EXPECT_EQ(r.ChildNodes()[QStringLiteral("Text")].Text(), QStringLiteral("Grüße\n日本 & <x>"));
    EXPECT_EQ(r.ChildNodes()[QStringLiteral("Blank")].Text(), QStringLiteral(" "));
    EXPECT_EQ(r.ChildNodes().Count(), 3);
}

TEST(XMLDoc, SaveReplacesTargetByRenameAndFailureLeavesItAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("store.xml"));
    const QString link = dir.filePath(QStringLiteral("old-link.xml"));
    WriteFile(file, "<old/>");
    // A hard link gives the old content a second name, through which the test tells a rename from
    // writing in place.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);

    IXMLDocument doc = NewXMLDocument();
    doc.AddChild(QStringLiteral("new"));
    doc.SaveToFile(file);
    // Written in place, the second name of the old file would show the new content too.
    EXPECT_EQ(ReadFile(link), QByteArray("<old/>"));
    EXPECT_TRUE(ReadFile(file).contains("<new"));
    // Only store.xml and the link remain: the temporary file of the save is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left behind";

    // A target in a directory that does not exist makes the save raise.
    EXPECT_THROW(doc.SaveToFile(dir.filePath(QStringLiteral("missing/store.xml"))), EXMLDocError);
}

TEST(XMLDoc, LoadErrorsRaiseWithPositionAndLeaveAnEmptyDocument)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.xml"));
    WriteFile(file, "<?xml version=\"1.0\"?>\n<a>\n  <b></a>");
    IXMLDocument doc = NewXMLDocument();
    // The document has content before the load, so the empty document afterwards shows the failed
    // load cleared it.
    doc.AddChild(QStringLiteral("x"));
    try {
        doc.LoadFromFile(file);
        ADD_FAILURE() << "no exception";
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 3"))) << e.what();
        EXPECT_TRUE(e.Message().contains(file)) << e.what();
    }
    EXPECT_TRUE(doc.IsEmptyDoc());
    // A file that does not exist raises as well.
    EXPECT_THROW(doc.LoadFromFile(dir.filePath(QStringLiteral("none.xml"))), EXMLDocError);
}

TEST(XMLDoc, ReadsDeclaredLatin1AndWritesUtf8)
{
    IXMLDocument doc = NewXMLDocument();
    // The text bytes are Latin-1 as declared; the literal is split so that the e after them is not
    // taken into the hex escape.
    doc.LoadFromBytes(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Gr\xFC\xDF"
                                 "e</a>"));
    EXPECT_EQ(doc.DocumentElement().Text(), QStringLiteral("Grüße"));
    // The saved bytes declare UTF-8 and hold the text as UTF-8, whatever encoding was read.
    const QByteArray out = doc.SaveToBytes();
    EXPECT_TRUE(out.contains("encoding=\"UTF-8\""));
    EXPECT_TRUE(out.contains("Grüße"));
}

TEST(XMLDoc, OnlyOneDocumentElement)
{
    IXMLDocument doc = NewXMLDocument();
    // Indexing the document's own child list by a missing name creates the document element.
    IXMLNode root = doc.ChildNodes()[QStringLiteral("qzTranslation")];
    EXPECT_EQ(doc.DocumentElement(), root);
    EXPECT_EQ(doc.ChildNodes()[QStringLiteral("qzTranslation")], root);
    // A document holds only one element at the top, so a second AddChild on the document raises.
    EXPECT_THROW(doc.AddChild(QStringLiteral("other")), EXMLDocError);
    EXPECT_EQ(doc.DocumentElement().NodeName(), QStringLiteral("qzTranslation"));
}

TEST(XMLDoc, NameIndexStaysRightThroughAddsRemovesAndInserts)
{
    // Large enough that lookups go through the per-element name index.
    IXMLDocument doc = NewXMLDocument();
    IXMLNode root = doc.AddChild(QStringLiteral("root"));
    IXMLNodeList list = root.ChildNodes();
    // 200 children named N0 to N99, each name twice; child i holds the text i, so the second N5
    // holds 105.
    for (int i = 0; i < 200; ++i)
        root.AddChild(QStringLiteral("N%1").arg(i % 100)).SetText(QString::number(i));
    EXPECT_EQ(list.FindNode(QStringLiteral("N99")).Text(), QStringLiteral("99"));

    // Removing the first of two equal names exposes the second.
    EXPECT_EQ(list.Remove(list.FindNode(QStringLiteral("N5"))), 5);
    // With the first N5 removed, whose index 5 Remove returned, the lookup finds the second one.
    EXPECT_EQ(list.FindNode(QStringLiteral("N5")).Text(), QStringLiteral("105"));
    // Delete by name removes the remaining N5.
    list.Delete(QStringLiteral("N5"));
    EXPECT_FALSE(list.FindNode(QStringLiteral("N5")));

    // An element inserted in front of an existing name becomes the first of that name.
    IXMLNode early = root.AddChild(QStringLiteral("N7"), 0);
    // The N7 added at index 0 comes before the two existing ones, so the lookup must find it.
    EXPECT_EQ(list.FindNode(QStringLiteral("N7")), early);
    EXPECT_EQ(list.IndexOf(QStringLiteral("N7")), 0);

    IXMLNode fresh = root.AddChild(QStringLiteral("Fresh"));
    EXPECT_EQ(list.FindNode(QStringLiteral("Fresh")), fresh);

    // Walking by index and by iterator agree with Count.
    int walked = 0;
    for (IXMLNode n : list) {
        EXPECT_EQ(list.Nodes(walked), n);
        ++walked;
    }
    EXPECT_EQ(walked, list.Count());
    // 200 added, both N5 removed, then the new N7 and Fresh added.
    EXPECT_EQ(walked, 200 - 2 + 2);
    // Nodes at index Count is out of range and raises.
    EXPECT_THROW(list.Nodes(walked), EXMLDocError);
}

TEST(XMLDoc, RemovedNodesStayUsableAndClearedDocumentsInvalidateHandles)
{
    IXMLDocument doc = NewXMLDocument();
    doc.LoadFromXML(QStringLiteral("<r><a x=\"1\"><b>t</b></a><c/></r>"));
    IXMLNode r = doc.DocumentElement();
    IXMLNode a = r.ChildNodes()[QStringLiteral("a")];
    // Removing detaches the node but keeps its subtree readable through the handle.
    r.ChildNodes().Remove(a);
    EXPECT_FALSE(a.ParentNode());
    EXPECT_EQ(a.ChildNodes()[QStringLiteral("b")].Text(), QStringLiteral("t"));
    EXPECT_EQ(r.ChildNodes().Count(), 1);
    EXPECT_FALSE(doc.XML().contains(QStringLiteral("<a")));

    // A removed node can be put back.
    r.ChildNodes().Add(a);
    // Add puts the detached node back at the end of the list.
    EXPECT_EQ(r.ChildNodes().Last(), a);
    EXPECT_EQ(a.ParentNode(), r);

    // Deactivating clears the document, so handles into it raise on use.
    doc.SetActive(false);
    EXPECT_THROW(a.NodeName(), EXMLDocError);
    // A default-constructed node has no document and raises too.
    EXPECT_THROW(IXMLNode().NodeName(), EXMLDocError);
}

namespace {

// The message of the EXMLDocError that loading Data raises, empty when it loads.
QString LoadFault(const QByteArray& Data, bool FromFile)
{
    // A fresh document per call; after a fault it must be empty, which is checked for every
    // caller.
    IXMLDocument doc = NewXMLDocument();
    try {
        if (FromFile) {
            // The directory and its file are removed at the end of this block, after the load has
            // read them.
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("in.xml"));
            WriteFile(file, Data);
            doc.LoadFromFile(file);
        } else {
            doc.LoadFromBytes(Data);
        }
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(doc.IsEmptyDoc());
        return e.Message();
    }
    return QString();
}

// Prepends a byte-order mark; utf16() gives the units in host byte order, which are little-endian
// on a little-endian host.
QByteArray Utf16Le(const QString& Text)
{
    QByteArray out("\xFF\xFE", 2);
    // Two bytes per UTF-16 unit; a character outside the BMP is a surrogate pair and takes four.
    out.append(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
    return out;
}

} // namespace

TEST(XMLDoc, InputNotWellFormedInItsEncodingIsAParseErrorWithItsLine)
{
    struct Case {
        const char* name;
        QByteArray data;
        int line; // 0: loads
    };
    // Each case gives the line the message must name; the faults are bytes that are not
    // well-formed UTF-8, or not in the declared encoding, placed at the start, in runs of other
    // scripts, at the very end or past a 300000-byte text.
    const Case cases[] = {
        { "latin-1 byte without declaration", "<a>\n<EN>k\xe4se</EN></a>", 2 },
        { "latin-1 byte declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<a>k\xe4se</a>", 3 },
        { "truncated sequence at the end", "<a/>\n<!-- \xc3", 2 },
        { "overlong form", "<a>\xc0\xaf</a>", 1 },
        { "encoded surrogate", "<a>\xed\xa0\x80</a>", 1 },
        { "beyond U+10FFFF", "<a>\xf4\x90\x80\x80</a>", 1 },
        { "lone continuation byte in a name", "<a\x80/>", 1 },
        { "byte above 0x7F declared US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<a>\xe4</a>",
            2 },
        { "unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><a/>", 1 },
        { "UTF-16 declared without a byte-order mark", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 1 },
        { "bad byte inside a run of CJK", "<a>\n\xe4\xb8\xad\xe6\x96\x87\xe4\x41</a>", 2 },
        { "four-byte form cut short inside a run", "<a>\xd0\x96\xf0\x9f\x98 </a>", 1 },
        { "run of sequences ending the text", "<a/><!-- \xd7\xa9\xd7\x9c\xe4\xb8", 1 },
        { "valid UTF-8", "<a>k\xc3\xa4se \xf0\x9f\x98\x80</a>", 0 },
        { "valid runs of several scripts", "<a>\xd0\x96\xd7\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xd8\xa7 x</a>",
            0 },
        { "valid UTF-8 after a byte-order mark", "\xef\xbb\xbf<a>k\xc3\xa4se</a>", 0 },
        // U+FEFF inside the document is a character: a name may begin with it, a version may not.
        { "name of U+FEFF and a digit",
            "<\xef\xbb\xbf"
            "1/>",
            0 },
        { "version behind U+FEFF",
            "<?xml version=\"\xef\xbb\xbf"
            "1.0\"?><a/>",
            1 },
        // In large files too the fault of the encoding comes first.
        { "latin-1 byte after a large text", "<a>" + QByteArray(300000, 'x') + "\n\n<b>k\xe4se</b></a>", 3 },
        { "latin-1 byte before a tag that is not closed", "<a>" + QByteArray(300000, 'x') + "\n\xe4<b></a>",
            2 },
        { "large valid text", "<a>" + QByteArray(300000, 'x') + "\n\xc3\xa4</a>", 0 },
    };
    for (const auto& c : cases) {
        // Loading from bytes and loading from a file must report the same line.
        for (const bool fromFile : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? " (file)" : " (bytes)"));
            const QString fault = LoadFault(c.data, fromFile);
            if (c.line == 0) {
                EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
            } else {
                EXPECT_TRUE(fault.contains(QStringLiteral("line %1,").arg(c.line))) << fault.toStdString();
            }
        }
    }
}

TEST(XMLDoc, DeclaredEncodingsAreDecodedAsSuch)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString text;
    };
    // ISO-8859-1 and Windows-1252 are given the same bytes; the expected texts differ only for
    // byte 0x80, U+0080 in one and the euro sign in the other.
    const Case cases[] = {
        { "ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><EN>k\xe4se \x80</EN>",
            QStringLiteral("käse \u0080") },
        { "Windows-1252", "<?xml version='1.0' encoding='windows-1252'?><EN>k\xe4se \x80</EN>",
            QStringLiteral("käse €") },
        { "ISO-8859-15 through its name", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><EN>\xa4</EN>",
            QStringLiteral("€") },
        { "UTF-16 with a byte-order mark",
            Utf16Le(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><EN>käse 😀</EN>")),
            QStringLiteral("käse 😀") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IXMLDocument doc = NewXMLDocument();
        doc.LoadFromBytes(c.data);
        EXPECT_EQ(doc.DocumentElement().Text(), c.text);
        // What is saved is UTF-8 and reads back the same.
        IXMLDocument back = NewXMLDocument();
        // The saved UTF-8 must decode to the same text, so no character is lost on the way
        // through.
        back.LoadFromBytes(doc.SaveToBytes());
        EXPECT_EQ(back.DocumentElement().Text(), c.text);
    }
}

TEST(XMLDoc, ReaderAppliesTheWritersNameRule)
{
    struct Case {
        const char* name;
        QString xml;
        bool valid;
    };
    // Names the writer would refuse must be refused on reading too, at the right line, also after
    // a value, comment, CDATA, processing instruction, DOCTYPE or large text that could hide where
    // a name starts.
    const Case cases[] = {
        { "section sign in an element", QStringLiteral("<a>\n<MSG\u00a71>x</MSG\u00a71></a>"), false },
        { "section sign in an attribute", QStringLiteral("<a\n\nb\u00a7=\"1\"/>"), false },
        { "combining mark first", QStringLiteral("<a>\n<\u0301x/></a>"), false },
        { "middle dot first", QStringLiteral("<a>\n<\u00b7x/></a>"), false },
        { "no-break space", QStringLiteral("<a>\n<x\u00a0y/></a>"), false },
        { "letters of every script", QStringLiteral("<a><Käse/><日本/><Ελλάδα/><Москва/><x\u00b7y/></a>"),
            true },
        { "combining mark inside", QStringLiteral("<a><x\u0301/></a>"), true },
        { "after a value holding \">\"", QStringLiteral("<a t=\">\u00e4\"\n b\u00a7=\"1\"/>"), false },
        { "after a comment and CDATA holding tags",
            QStringLiteral("<a><!-- <\u00e4> --><![CDATA[<\u00e4>]]>\n<b\u00a7/></a>"), false },
        { "processing instruction target", QStringLiteral("<a>\n<?pi\u00a7 x?></a>"), false },
        { "after a document type declaration", QStringLiteral("<!DOCTYPE a>\n<a b\u00a7=\"1\"/>"), false },
        { "after a large text", QStringLiteral("<a>%1\u00e4\n<b\u00a7/></a>").arg(QString(300000, u'x')),
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.xml.toUtf8();
        for (const bool fromFile : { false, true }) {
            const QString fault = LoadFault(bytes, fromFile);
            EXPECT_EQ(fault.isEmpty(), c.valid) << fault.toStdString();
            if (!c.valid) {
                EXPECT_TRUE(
                    fault.contains(QStringLiteral("line ")) && !fault.contains(QStringLiteral("line 1,")))
                    << fault.toStdString();
            }
        }
        IXMLDocument doc = NewXMLDocument();
        if (c.valid) {
            doc.LoadFromXML(c.xml);
            // What loads can be built by the writer too, and saves and loads again.
            IXMLDocument copy = NewXMLDocument();
            IXMLNode root = copy.AddChild(QStringLiteral("a"));
            // The copy adds each child by name through AddChild, which applies the writer's rule;
            // equal XML shows the writer accepts every name the reader took.
            for (const IXMLNode child : doc.DocumentElement().ChildNodes())
                root.AddChild(child.NodeName());
            EXPECT_EQ(copy.XML(), doc.XML());
            IXMLDocument back = NewXMLDocument();
            // Loading the saved bytes again must not raise.
            back.LoadFromBytes(doc.SaveToBytes());
        } else {
            EXPECT_THROW(doc.LoadFromXML(c.xml), EXMLDocError);
        }
    }
}

TEST(XMLDoc, ChangedTextsAndAttributesAreWrittenAsOnAFreshElement)
{
    // Texts of different lengths and UTF-8 widths, a lone surrogate, CR LF and an embedded NUL,
    // tried in every before and after pair.
    const QString texts[] = { QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("b"),
        QStringLiteral("\u00e4"), QStringLiteral("\u00f6b"), QStringLiteral("\u4e2d"),
        QStringLiteral("\u4e01"), QStringLiteral("\U0001F600"), QStringLiteral("\U0001F601"),
        QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("x\r\ny"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b") };
    for (const QString& before : texts)
        for (const QString& after : texts) {
            SCOPED_TRACE((before + QStringLiteral(" -> ") + after).toStdString());
            IXMLDocument changed = NewXMLDocument();
            const IXMLNode node = changed.AddChild(QStringLiteral("a"));
            node.SetText(before);
            node.SetAttributeText("t", before);
            node.SetText(after);
            node.SetAttributeText("t", after);
            IXMLDocument fresh = NewXMLDocument();
            const IXMLNode other = fresh.AddChild(QStringLiteral("a"));
            other.SetAttribute(QStringLiteral("t"), after);
            other.SetText(after);
            // Overwriting a text and an attribute must leave no trace of the old value: the XML
            // equals that of an element given the new value once.
            EXPECT_EQ(changed.XML(), fresh.XML());
            // The same through the entries in UTF-8, which end a text at a zero as a C string does.
            if (after.contains(QChar(0)))
                continue;
            IXMLDocument bytes = NewXMLDocument();
            // AddChildUtf8 on the document's node makes the root a, as AddChild on the document
            // does.
            const IXMLNode third = bytes.Node().AddChildUtf8("a");
            third.SetTextUtf8(before.toUtf8().constData());
            third.SetAttributeUtf8("t", before.toUtf8().constData());
            third.SetTextUtf8(after.toUtf8().constData());
            third.SetAttributeUtf8("t", after.toUtf8().constData());
            EXPECT_EQ(bytes.XML(), fresh.XML());
        }
}

TEST(XMLDoc, OtherScriptsOutsideNamesAreRead)
{
    // Non-ASCII and markup characters appear only in a processing instruction, an attribute value,
    // a comment and CDATA, none in a name, so the input loads.
    const QString xml = QStringLiteral("<?pi \u00f6?><a><b t='\u00e4>\u00fc'><!-- <\u00f6> "
                                       "--><![CDATA[<\u00e4>]]><?pi \u00f6?>\u00fc</b></a>");
    for (const bool fromFile : { false, true }) {
        SCOPED_TRACE(fromFile ? "file" : "bytes");
        EXPECT_TRUE(LoadFault(xml.toUtf8(), fromFile).isEmpty());
    }
    IXMLDocument doc = NewXMLDocument();
    doc.LoadFromXML(xml);
    const IXMLNode b = doc.DocumentElement().ChildNodes().First();
    EXPECT_EQ(b.Attributes(QStringLiteral("t")).toString(), QStringLiteral("\u00e4>\u00fc"));
    // Text joins the CDATA content with the text after it, skipping the comment and the processing
    // instruction.
    EXPECT_EQ(b.Text(), QStringLiteral("<\u00e4>\u00fc"));
}

TEST(XMLDoc, DeclarationIsCheckedOnReadingAndWriting)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool valid;
    };
    // The version must be 1. followed by digits written literally, the encoding a name without
    // blanks or references, and only known pseudo-attributes may appear; a target that merely
    // begins with xml is an ordinary processing instruction.
    const Case cases[] = {
        { "entity in the version", "<?xml version=\"1&quot;0\"?><a/>", false },
        { "character reference in the version", "<?xml version=\"1&#46;0\"?><a/>", false },
        { "version 2.0", "<?xml version=\"2.0\"?><a/>", false },
        { "version without digits", "<?xml version=\"1.\"?><a/>", false },
        { "no version", "<?xml encoding=\"UTF-8\"?><a/>", false },
        { "encoding with a blank", "<?xml version=\"1.0\" encoding=\"UTF 8\"?><a/>", false },
        { "encoding with an entity", "<?xml version=\"1.0\" encoding=\"UTF-8&amp;\"?><a/>", false },
        { "unknown pseudo-attribute", "<?xml version=\"1.0\" foo=\"bar\"?><a/>", false },
        { "unterminated", "<?xml version=\"1.0\"", false },
        { "version 1.1, single quotes", "<?xml version='1.1' encoding='utf-8' standalone='yes' ?><a/>",
            true },
        { "processing instruction named like it", "<?xml-stylesheet href=\"a\"?><a/>", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fault = LoadFault(c.data, false);
        EXPECT_EQ(fault.isEmpty(), c.valid) << fault.toStdString();
        IXMLDocument doc = NewXMLDocument();
        // LoadFromXML must refuse exactly the cases LoadFromBytes refuses.
        EXPECT_EQ(!c.valid, [&] {
            try {
                doc.LoadFromXML(QString::fromUtf8(c.data));
                return false;
            } catch (const EXMLDocError&) {
                return true;
            }
        }());
    }

    // Versions with a quote, a reference, a major number other than 1, or text that would close
    // the declaration and add markup are refused on writing.
    for (const QString& version : { QStringLiteral("1\"0"), QStringLiteral("1&quot;0"), QStringLiteral("2.0"),
             QStringLiteral("1.0?><x/><?y") }) {
        SCOPED_TRACE(version.toStdString());
        IXMLDocument doc = NewXMLDocument(version);
        doc.AddChild(QStringLiteral("a"));
        EXPECT_THROW(doc.SaveToBytes(), EXMLDocError);
        EXPECT_THROW(doc.XML(), EXMLDocError);
        QTemporaryDir dir;
        EXPECT_THROW(doc.SaveToFile(dir.filePath(QStringLiteral("x.xml"))), EXMLDocError);
        // A refused save creates no file at the target.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.xml"))));
    }
    IXMLDocument doc = NewXMLDocument(QStringLiteral("1.1"));
    doc.AddChild(QStringLiteral("a"));
    // A valid version 1.1 is written as given.
    EXPECT_TRUE(doc.SaveToBytes().startsWith("<?xml version=\"1.1\" encoding=\"UTF-8\"?>"));
}

TEST(XMLDoc, SaveOntoAFullDiskNamesTheCause)
{
    // A small file system of its own is filled; that needs the right to mount one.
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // Mounting needs privileges, so the test is skipped where the call fails.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // Declared after dir, this is destroyed first, so the file system is detached before the
    // directory is removed, even when an assertion ends the test early.
    struct Unmount {
        QByteArray Path;
        ~Unmount() { ::umount2(Path.constData(), MNT_DETACH); }
    } unmount { mountPoint };

    const QString file = dir.filePath(QStringLiteral("store.xml"));
    WriteFile(file, "<old/>");
    IXMLDocument doc = NewXMLDocument();
    IXMLNode root = doc.AddChild(QStringLiteral("qzTranslation"));
    // 5000 elements of text come to far more than the 64 KiB file system holds.
    for (int i = 0; i < 5000; ++i)
        root.AddChild(QStringLiteral("MSG%1").arg(i)).SetText(QStringLiteral("some text to fill the disk"));
    try {
        doc.SaveToFile(file);
        ADD_FAILURE() << "no exception";
    } catch (const EXMLDocError& e) {
        // The message carries the system's text for running out of space.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No space left on device"))) << e.what();
    }
    // The failed save leaves the old file as it was and removes its temporary file.
    EXPECT_EQ(ReadFile(file), QByteArray("<old/>"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

// Every look-up by name, after every kind of change, gives what a walk of the children gives:
// the first element of that name in document order, names compared exactly.
TEST(XMLDoc, FindingByNameAgreesWithAWalkThroughRandomChanges)
{
    IXMLDocument doc = NewXMLDocument();
    // Starts with repeated names, a name differing only in case, a nested a and a comment between
    // elements.
    doc.LoadFromXML(QStringLiteral("<r><a/><b><a/><A/></b><!-- c --><a><b/></a></r>"));
    const QStringList names { "a", "A", "b", "c", "d" };
    // Elements removed later stay in this vector and are still picked as parents through their
    // handles.
    std::vector<IXMLNode> elements { doc.DocumentElement() };
    for (IXMLNode n : doc.DocumentElement().ChildNodes())
        if (n.NodeType() == ntElement)
            elements.push_back(n);
    // The reference: a linear walk that returns the first element child of that name, or a null
    // node.
    const auto walk = [](const IXMLNode& Parent, const QString& Name) {
        for (IXMLNode n : Parent.ChildNodes())
            if (n.NodeType() == ntElement && n.NodeName() == Name)
                return n;
        return IXMLNode();
    };
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run makes the same 700 changes.
    const auto next = [&seed](std::uint32_t Range) {
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits are dropped because they repeat with a short period in such a generator.
        return (seed >> 8) % Range;
    };
    for (int step = 0; step < 700; ++step) {
        SCOPED_TRACE(step);
        IXMLNode parent = elements[next(std::uint32_t(elements.size()))];
        const QString name = names[int(next(std::uint32_t(names.size())))];
        const IXMLNodeList list = parent.ChildNodes();
        // Five choices: append, insert at a random place, delete a random child, move an element,
        // or, one time in eight of the last choice, set the parent's text.
        switch (next(5)) {
        case 0:
            elements.push_back(parent.AddChild(name));
            break;
        case 1:
            elements.push_back(parent.AddChild(name, int(next(std::uint32_t(list.Count() + 1)))));
            break;
        case 2:
            if (list.Count() > 0)
                list.Delete(int(next(std::uint32_t(list.Count()))));
            break;
        case 3: {
            // Moves an element (and what it holds) under another parent, unless that is below it.
            IXMLNode moved = elements[next(std::uint32_t(elements.size()))];
            try {
                // A move that is refused raises EXMLDocError, which is accepted; lookups must
                // still agree afterwards.
                list.Insert(int(next(std::uint32_t(list.Count() + 1))), moved);
            } catch (const EXMLDocError&) {
            }
            break;
        }
        default:
            if (next(8) == 0)
                parent.SetText(QStringLiteral("t"));
            break;
        }
        // After every step, every element's lookup of every name must match the walk, so a stale
        // index anywhere fails at once.
        for (const IXMLNode& e : elements)
            for (const QString& n : names)
                ASSERT_EQ(e.ChildNodes().FindNode(n), walk(e, n)) << n.toStdString();
    }
}

TEST(XMLInput, NamesAreAsciiWhereverTheirBytesFallInLongRuns)
{
    struct Case {
        const char* name;
        const char* text;
        bool ascii;
    };
    // Non-ASCII bytes in texts, values, comments and CDATA do not count; one inside an element or
    // attribute name does, also past sixteen bytes or right after a long value. A tag or value cut
    // off at the end gives false.
    const Case cases[] = {
        { "characters in text, values, comments and CDATA",
            "<root a=\"0123456789abcdef\xc3\xa4\">0123456789abcdef\xc3\xa4<!-- \xc3\xa4 -->"
            "<![CDATA[\xc3\xa4]]><e b='0123456789abcdef\xc3\xa4'/></root>",
            true },
        { "a character in an element name past sixteen bytes",
            "<root><element0123456789abcdef\xc3\xa4/></root>", false },
        { "a character in an attribute name past sixteen bytes",
            "<root><e attribute0123456789abcdef\xc3\xa4=\"x\"/></root>", false },
        { "a character in a name right after a long value",
            "<root><e a=\"0123456789abcdef0123456789abcdef\" \xc3\xa4=\"x\"/></root>", false },
        { "a name of one character, its end tag passed over", "<\xc3\xa4></\xc3\xa4>", false },
        { "a start tag without its end", "<root a=\"x\" 0123456789abcdef0123456789", false },
        { "a value without its end", "<root a=\"0123456789abcdef0123456789abcdef", false },
        { "a long tag of plain bytes", "<root a0123456789abcdef0123456789abcdef=\"x\" />", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XMLNamesAreAscii(c.text, std::strlen(c.text)), c.ascii);
    }
}

TEST(XMLInput, Utf8FaultsAreFoundAtTheSameByteWhereverBlocksEnd)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int fault; // offset in bytes, -1: well-formed
    };
    // The fault is the offset of the first byte of the first sequence that is not well-formed,
    // counted from the start of the case's bytes.
    const Case cases[] = {
        { "two bytes", "\xc2\x80\xdf\xbf\xc3\xa4", -1 },
        { "three bytes", "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", -1 },
        { "four bytes", "\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", -1 },
        { "overlong two bytes", "\xc0\xaf", 0 },
        { "overlong two bytes C1", "\xc1\xbf", 0 },
        { "overlong three bytes", "\xc3\xa4\xe0\x9f\xbf", 2 },
        { "overlong four bytes", "\xf0\x8f\xbf\xbf", 0 },
        { "surrogate", "\xed\xa0\x80", 0 },
        { "last surrogate", "\xe2\x82\xac\xed\xbf\xbf", 3 },
        { "above U+10FFFF", "\xf4\x90\x80\x80", 0 },
        { "lead F5", "\xf5\x80\x80\x80", 0 },
        { "five bytes", "\xf8\x88\x80\x80\x80", 0 },
        { "byte FF", "\xff", 0 },
        { "stray continuation", "\x80", 0 },
        { "continuation after two bytes", "\xc3\xa4\xbf", 2 },
        { "continuation after three bytes", "\xe2\x82\xac\xac", 3 },
        { "continuation after four bytes", "\xf0\x9f\x98\x80\x80", 4 },
        { "two bytes cut short", "\xc3", 0 },
        { "three bytes cut short", "\xe2\x82", 0 },
        { "four bytes cut short", "\xc3\xa4\xf0\x9f\x98", 2 },
        { "lead before a lead", "\xc3\xc3\xa4", 0 },
        { "three bytes broken by ASCII", "\xe2\x82<", 0 },
        { "four bytes broken by ASCII", "\xf0\x9f\x98<", 0 },
    };
    // Endings of none, one, 17 and 70 bytes put the end of the text at different places within a
    // block.
    const QByteArray endings[] = { QByteArray(), " ", QByteArray(17, 'x'), QByteArray(70, 'x') };
    const TXMLCheckWay ways[] = { TXMLCheckWay::Widest, TXMLCheckWay::Sixteen, TXMLCheckWay::Plain };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int pad = 0; pad < 80; ++pad) {
            // Before the case ASCII, or two-byte sequences, so that it falls on every place of a block.
            const QByteArray befores[] = { QByteArray(pad, 'x'),
                QByteArray("\xc3\xa4").repeated(pad / 2) + QByteArray(pad % 2, 'x') };
            for (const QByteArray& before : befores)
                for (const QByteArray& ending : endings) {
                    const QByteArray text = before + c.bytes + ending;
                    SCOPED_TRACE(text.size());
                    // The fault must be reported at the same place whatever comes before it: the
                    // length of before plus the case's offset.
                    const int expected = c.fault < 0 ? -1 : int(before.size()) + c.fault;
                    for (const TXMLCheckWay way : ways) {
                        bool ascii = true;
                        EXPECT_EQ(
                            XMLInvalidUtf8(text.constData(), size_t(text.size()), ascii, way), expected);
                        // Every case holds a byte above 0x7F, so ascii comes back false.
                        EXPECT_FALSE(ascii);
                    }
                }
        }
        // After a byte-order mark, through the decoder.
        const TXMLInput in
            = DecodeXMLInput("\xef\xbb\xbf<a>" + c.bytes + "</a>" + QByteArray(40, ' '), false);
        // The decoder sees a 3-byte mark and <a> before the case, so the fault offset is 6 plus
        // the case's own.
        EXPECT_EQ(in.Fault.isEmpty(), c.fault < 0);
        if (c.fault >= 0) {
            EXPECT_EQ(in.FaultOffset, 6 + c.fault);
        }
    }
    // ASCII-only texts with lengths on both sides of 16 and 64 are well-formed and set ascii to
    // true.
    for (const int size : { 0, 15, 16, 63, 64, 65, 200 }) {
        const QByteArray text(size, 'x');
        for (const TXMLCheckWay way : ways) {
            bool ascii = false;
            EXPECT_EQ(XMLInvalidUtf8(text.constData(), size_t(size), ascii, way), -1);
            EXPECT_TRUE(ascii) << size;
        }
    }
}

TEST(XMLInput, Utf8CheckAgreesWithTheByteWiseCheckOnMutatedTexts)
{
    // Well-formed text of every length of sequence, then a few bytes changed or the end cut.
    const char* const pieces[] = { "a", "<b c=\"d\">", "\xc3\xa4", "\xd7\xa9", "\xe2\x82\xac", "\xe4\xb8\xad",
        "\xed\x9f\xbf", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\n" };
    // Bytes on the edges of the ASCII, continuation and lead ranges, chosen half of the time
    // instead of a random byte.
    const unsigned char likely[] = { 0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
        0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF };
    std::mt19937 random(20261214);
    int faults = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        const int pieceCount = int(random() % 120);
        for (int p = 0; p < pieceCount; ++p)
            text += pieces[random() % std::size(pieces)];
        const int changes = int(random() % 4);
        for (int k = 0; k < changes && !text.isEmpty(); ++k) {
            const qsizetype at = qsizetype(random() % size_t(text.size()));
            text[at] = char(random() % 2 ? likely[random() % std::size(likely)] : random() % 256);
        }
        if (random() % 4 == 0 && !text.isEmpty())
            text.chop(qsizetype(random() % 4) + 1);
        bool ascii = false;
        // The Plain way is the reference; the other two must give the same offset and the same
        // ascii answer.
        const std::ptrdiff_t fault
            = XMLInvalidUtf8(text.constData(), size_t(text.size()), ascii, TXMLCheckWay::Plain);
        for (const TXMLCheckWay way : { TXMLCheckWay::Widest, TXMLCheckWay::Sixteen }) {
            // The flag starts as the opposite of the reference's, so a way that never sets it
            // fails.
            bool asciiOfWay = !ascii;
            ASSERT_EQ(XMLInvalidUtf8(text.constData(), size_t(text.size()), asciiOfWay, way), fault)
                << text.toHex().toStdString();
            ASSERT_EQ(asciiOfWay, ascii) << text.toHex().toStdString();
        }
        faults += fault >= 0;
    }
    // Both outcomes were met often.
    EXPECT_GT(faults, 5000);
    EXPECT_LT(faults, 15000);
}

TEST(XMLInput, NamesCheckAgreesWithTheTagByTagLookOnMutatedMarkup)
{
    // Markup of every kind whose texts, values and comments hold what could end them early, then
    // a few bytes changed to ones that matter to the look.
    const char* const insides[] = { "x", "\xc3\xa4", "\xe6\x97\xa5\xe6\x9c\xac", ">", "'", "\"", "<", "&amp;",
        "\n", "yyyyyyyyyyyyyyyyyyyyyyyy", "-", "]", "?" };
    const char likely[] = { '<', '>', '"', '\'', '!', '?', '/', '-', ']', ' ', '\xc3', 'x' };
    std::mt19937 random(1214);
    // Builds up to five random pieces, leaving out any piece that holds a character from Except,
    // so the piece cannot end the construct it is placed in.
    const auto inside = [&](const char* Except) {
        QByteArray piece;
        for (int k = int(random() % 6); k > 0; --k) {
            const char* p = insides[random() % std::size(insides)];
            if (!std::strpbrk(p, Except))
                piece += p;
        }
        return piece;
    };
    int ascii = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        for (int parts = int(random() % 14); parts > 0; --parts) {
            // Eight kinds of part: a start tag with both quote styles, text, an end tag, a
            // comment, CDATA, a processing instruction, an empty element with an ASCII or a
            // non-ASCII name, or a run of blanks.
            switch (random() % 8) {
            case 0:
                text += "<e a=\"" + inside("\"<") + "\" b='" + inside("'<") + "'>";
                break;
            case 1:
                text += inside("<");
                break;
            case 2:
                text += "</e>";
                break;
            case 3:
                text += "<!--" + inside("-") + "-->";
                break;
            case 4:
                text += "<![CDATA[" + inside("]") + "]]>";
                break;
            case 5:
                text += "<?pi " + inside("?") + "?>";
                break;
            case 6:
                text += random() % 2 ? "<f/>" : "<g\xc3\xa4 h=\"1\"/>";
                break;
            default:
                text += QByteArray(int(random() % 70), ' ');
                break;
            }
        }
        // Up to two bytes are replaced by characters that start or end constructs, so broken
        // markup is compared as well.
        for (int changes = int(random() % 3); changes > 0 && !text.isEmpty(); --changes)
            text[qsizetype(random() % size_t(text.size()))] = likely[random() % std::size(likely)];
        const bool plain = XMLNamesAreAscii(text.constData(), size_t(text.size()), TXMLCheckWay::Plain);
        for (const TXMLCheckWay way : { TXMLCheckWay::Widest, TXMLCheckWay::Sixteen })
            ASSERT_EQ(XMLNamesAreAscii(text.constData(), size_t(text.size()), way), plain)
                << text.toStdString();
        ascii += plain;
    }
    // Both answers must occur often, or agreement would prove little.
    EXPECT_GT(ascii, 3000);
    EXPECT_LT(ascii, 17000);
}

TEST(XMLDoc, ParserRefusesEveryAsciiByteTheWritersNameRuleRefuses)
{
    // Names of ASCII alone are left to the parser, so it must refuse what the writer refuses.
    for (int c = 1; c < 0x80; ++c) {
        for (const bool first : { true, false }) {
            // Each ASCII byte is tried first and in the middle of a name, as an element name and
            // as an attribute name.
            const QByteArray name = first ? QByteArray(1, char(c)) + "a" : "a" + QByteArray(1, char(c)) + "b";
            SCOPED_TRACE(name.toHex().toStdString());
            const bool valid = IsValidXMLName(QString::fromLatin1(name));
            // Blanks are the separators of markup.
            const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            for (const QByteArray& xml : { "<r><" + name + "/></r>", "<r " + name + "=\"1\"/>" }) {
                // A blank before an attribute's name only parts it from the element's.
                if (first && blank && xml.startsWith("<r "))
                    continue;
                IXMLDocument doc = NewXMLDocument();
                if (valid) {
                    EXPECT_NO_THROW(doc.LoadFromBytes(xml));
                } else {
                    EXPECT_THROW(doc.LoadFromBytes(xml), EXMLDocError);
                }
            }
        }
    }
}

// A large document is printed by several threads; the file holds the bytes the printer makes of
// the whole, with frames whose attributes need escapes and levels of mixed content among them.
TEST(XMLDoc, LargeDocumentsAreWrittenAsTheWholeIsPrinted)
{
    // A comment before the root, an attribute value with escaped quotes, markup and references to
    // a line feed and a tab, mixed content every seventh element, a comment every eleventh and a
    // mixed element between parts 20 and 21.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n"
                       "<Root Note=\"a &quot;b&quot; &lt;c&gt; &amp; &#10;d&#9;\">\n<Single Tab=\"&#9;\">\n";
    for (int part = 0; part < 40; ++part) {
        text += "<Part" + std::to_string(part) + " Languages=\"EN,DE\" Q='x\"y'>";
        for (int e = 0; e < 2000; ++e) {
            const std::string n = std::to_string(e);
            text += "<E" + n + "><EN Description=\"n &amp; " + n + "\">Grüße " + n
                + " &lt;x&gt;\r\nline</EN><DE/>" + (e % 7 == 0 ? "mixed <b>text</b> here" : "")
                + (e % 11 == 0 ? "<!-- note -->" : "") + "</E" + n + ">";
        }
        text += "</Part" + std::to_string(part) + ">\n";
        if (part == 20)
            text += "<Other><A>1</A>tail</Other>";
    }
    text += "</Single>\n</Root>\n";
    // The test relies on the text being over 6 MiB (6 << 20 bytes).
    ASSERT_GT(text.size(), std::size_t(6) << 20);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("large.xml"));
    const QString saved = dir.filePath(QStringLiteral("saved.xml"));
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.data(), qint64(text.size()));
    out.close();

    IXMLDocument doc = LoadXMLDocument(source);
    doc.SaveToFile(saved);

    pugi::xml_document whole;
    // The reference parse keeps single-blank texts, comments, processing instructions, the
    // declaration and a doctype.
    ASSERT_TRUE(whole.load_buffer(text.data(), text.size(),
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments | pugi::parse_pi
            | pugi::parse_declaration | pugi::parse_doctype,
        pugi::encoding_utf8));
    struct Writer : pugi::xml_writer {
        std::string Data;
        void write(const void* Data_, size_t Size) override
        {
            Data.append(static_cast<const char*>(Data_), Size);
        }
    } expected;
    // The reference writes its own UTF-8 declaration and skips the parsed one.
    expected.Data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Each top-level node is printed with two blanks per level of indentation.
    for (pugi::xml_node c = whole.first_child(); c; c = c.next_sibling())
        if (c.type() != pugi::node_declaration)
            c.print(expected, "  ", pugi::format_indent, pugi::encoding_utf8);
    const QByteArray bytes = ReadFile(saved);
    // Lengths are compared first, so memcmp runs only on equal sizes.
    ASSERT_EQ(std::size_t(bytes.size()), expected.Data.size());
    EXPECT_TRUE(std::memcmp(bytes.constData(), expected.Data.data(), expected.Data.size()) == 0);
}

namespace {

// A random document whose branches reach up to MaxDepth levels: mixed content, comments, processing
// instructions, CDATA, empty elements, blank texts and attributes that need escaping, on every level.
class TRandomDocument {
public:
    TRandomDocument(unsigned Seed, unsigned MaxDepth)
        : FRandom(Seed)
        , FMaxDepth(MaxDepth)
    {
    }

    // Builds the document as one string: one to three chains of random depth, each closing the
    // open elements back to a random level before opening new ones.
    std::string Make()
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n<?pi top?>\n";
        // Elements are closed from a stack, so that deep documents need no recursion here either.
        std::vector<std::string> open;
        std::vector<unsigned> chainDepths;
        const unsigned chains = 1 + FRandom() % 3;
        for (unsigned i = 0; i < chains; ++i)
            chainDepths.push_back(FRandom() % (FMaxDepth + 1));
        xml += "<root" + Attributes() + ">";
        open.push_back("root");
        for (const unsigned chain : chainDepths) {
            // Closes elements while the stack holds more than a newly drawn 1 + FRandom() % size;
            // the bound is at least 1, so the root is never closed here.
            while (open.size() > 1 + FRandom() % open.size()) {
                xml += "</" + open.back() + ">";
                open.pop_back();
            }
            // Opens elements until the stack reaches this chain's depth, with random leaves before
            // each.
            while (open.size() < chain) {
                xml += Leaves();
                const std::string name = Name();
                xml += "<" + name + Attributes() + ">";
                open.push_back(name);
            }
            xml += Leaves();
        }
        // Closes the rest, root last, with leaves before each end tag.
        while (!open.empty()) {
            xml += Leaves() + "</" + open.back() + ">";
            open.pop_back();
        }
        return xml + "\n<!-- after -->\n";
    }

private:
    // Four names a to d, so siblings and ancestors often share names.
    std::string Name() { return std::string(1, char('a' + FRandom() % 4)); }

    std::string Attributes()
    {
        static const char* const values[] = { "", "plain", "a&b", "<x>", "say \"hi\"", "it's", "tab\there",
            "line\nbreak", "cr\rx", "tab&#9;ref",
            "Gr\xc3\xbc\xc3\x9f"
            "e" };
        std::string result;
        const unsigned count = FRandom() % 3;
        for (unsigned i = 0; i < count; ++i) {
            const char* value = values[FRandom() % std::size(values)];
            std::string escaped;
            // Escapes quotes, less-than signs and ampersands, but leaves an ampersand before #, so
            // tab&#9;ref stays a character reference.
            for (const char* c = value; *c; ++c)
                escaped += *c == '"'           ? std::string("&quot;")
                    : *c == '<'                ? std::string("&lt;")
                    : *c == '&' && c[1] != '#' ? std::string("&amp;")
                                               : std::string(1, *c);
            result += " n" + std::to_string(i) + "=\"" + escaped + "\"";
        }
        return result;
    }

    std::string Leaves()
    {
        // The CDATA leaf splits ]]> across two sections, the only way to put it in CDATA.
        static const char* const leaves[] = { "", "", "", "text", "  \n  ", "<e/>", "<e k=\"v\"></e>",
            "<t>value &amp; more</t>", "<!-- note - x -->", "<?pi some ?>", "<![CDATA[a]]]]><![CDATA[>b]]>",
            "<m>mixed<i>in</i>tail</m>", "<w> </w>", "x &gt; y", "<d><e/><f>1</f></d>" };
        std::string result;
        const unsigned count = FRandom() % 3;
        for (unsigned i = 0; i < count; ++i)
            result += leaves[FRandom() % std::size(leaves)];
        return result;
    }

    std::mt19937 FRandom;
    unsigned FMaxDepth;
};

struct TStringWriter : pugi::xml_writer {
    std::string Data;
    void write(const void* Data_, size_t Size) override
    {
        Data.append(static_cast<const char*>(Data_), Size);
    }
};

// What the layer prints, made another way: pugixml's printer with a marker for one level of
// indentation, each run of markers then cut to the limit and made blanks.
std::string CappedReference(pugi::xml_node Node, unsigned Flags)
{
    TStringWriter writer;
    // The marker byte is one level of indentation and occurs nowhere in the generated documents,
    // so it cannot be mistaken for text.
    Node.print(writer, "\x01", Flags, pugi::encoding_utf8);
    std::string result;
    for (std::size_t i = 0; i < writer.Data.size();) {
        if (writer.Data[i] != '\x01') {
            result += writer.Data[i++];
            continue;
        }
        std::size_t run = 0;
        while (i < writer.Data.size() && writer.Data[i] == '\x01') {
            ++run;
            ++i;
        }
        // A run of n markers is n levels; it is capped at XMLMaxIndentLevels and written as two
        // blanks per level.
        result.append(2 * std::min<std::size_t>(run, XMLMaxIndentLevels), ' ');
    }
    return result;
}

} // namespace

TEST(XMLDoc, DeepDocumentsIndentNoDeeperThanTheLimitAndAreOtherwiseLaidOutAsPrinted)
{
    // Depths on both sides of the limit; below it the bytes are the printer's own.
    const unsigned maxDepths[] = { 20, XMLMaxIndentLevels - 1, XMLMaxIndentLevels + 2, 700 };
    for (const unsigned maxDepth : maxDepths)
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(::testing::Message() << "depth " << maxDepth << ", seed " << seed);
            // The seed is mixed with maxDepth so each depth gets different documents.
            const std::string text = TRandomDocument(seed * 7919 + maxDepth, maxDepth).Make();
            IXMLDocument doc = NewXMLDocument();
            doc.LoadFromBytes(QByteArray::fromStdString(text));
            const QByteArray saved = doc.SaveToBytes();

            pugi::xml_document plain;
            ASSERT_TRUE(plain.load_buffer(text.data(), text.size(),
                pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments | pugi::parse_pi
                    | pugi::parse_declaration | pugi::parse_doctype,
                pugi::encoding_utf8));
            std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
            for (pugi::xml_node c = plain.first_child(); c; c = c.next_sibling())
                if (c.type() != pugi::node_declaration)
                    expected += CappedReference(c, pugi::format_indent);
            // The whole output must equal pugixml's print with each indentation capped.
            ASSERT_EQ(saved.toStdString(), expected);

            // One element printed alone, as deep as its document.
            std::string element = CappedReference(plain.document_element(), pugi::format_indent);
            while (!element.empty() && element.back() == '\n')
                element.pop_back();
            // An element printed alone ends without the trailing newline.
            EXPECT_EQ(doc.DocumentElement().XML().toStdString(), element);

            // No line starts with more blanks than the limit gives.
            std::size_t widest = 0;
            for (const QByteArray& line : saved.split('\n')) {
                std::size_t blanks = 0;
                while (blanks < std::size_t(line.size()) && line[qsizetype(blanks)] == ' ')
                    ++blanks;
                widest = std::max(widest, blanks);
            }
            EXPECT_LE(widest, 2 * std::size_t(XMLMaxIndentLevels));

            // A file gets the same bytes.
            if (seed == 1) {
                QTemporaryDir dir;
                const QString file = dir.filePath(QStringLiteral("deep.xml"));
                doc.SaveToFile(file);
                EXPECT_EQ(ReadFile(file).toStdString(), expected);
            }
        }

    // Blanks at the start of a text's line are the text's own, however many.
    {
        // A text line beginning with three times the limit in blanks; the cap applies to
        // indentation only, so the reference prints it with plain two-blank indentation.
        const std::string blanks
            = "<r><a><t>x\n" + std::string(3 * XMLMaxIndentLevels, ' ') + "y</t></a><b/></r>";
        IXMLDocument doc = NewXMLDocument();
        doc.LoadFromBytes(QByteArray::fromStdString(blanks));
        pugi::xml_document plain;
        ASSERT_TRUE(plain.load_buffer(blanks.data(), blanks.size()));
        TStringWriter expected;
        plain.document_element().print(expected, "  ", pugi::format_indent, pugi::encoding_utf8);
        EXPECT_EQ(
            doc.SaveToBytes().toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + expected.Data);
    }

    // A large document, printed by several threads, with a deep branch in one of its parts and a text
    // whose lines start with more blanks than the limit gives in another.
    std::string text = "<root>";
    for (int part = 0; part < 64; ++part) {
        text += "<p" + std::to_string(part) + ">";
        for (int e = 0; e < 2500; ++e)
            text += "<e n=\"" + std::to_string(e) + "\">value of some length " + std::to_string(e) + "</e>";
        // Part 20 adds a text with more leading blanks than the cap gives; part 40 adds a branch
        // 40 levels deeper than the limit.
        if (part == 20)
            text += "<t>a\n" + std::string(3 * XMLMaxIndentLevels, ' ') + "b</t>";
        if (part == 40) {
            for (unsigned level = 0; level < XMLMaxIndentLevels + 40; ++level)
                text += "<d><e/>";
            for (unsigned level = 0; level < XMLMaxIndentLevels + 40; ++level)
                text += "</d>";
        }
        text += "</p" + std::to_string(part) + ">";
    }
    text += "</root>";
    ASSERT_GT(text.size(), std::size_t(6) << 20);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("large.xml"));
    WriteFile(source, QByteArray::fromStdString(text));
    const IXMLDocument large = LoadXMLDocument(source);
    pugi::xml_document plain;
    ASSERT_TRUE(plain.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8));
    EXPECT_EQ(large.SaveToBytes().toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            + CappedReference(plain.document_element(), pugi::format_indent));
}

TEST(XMLDoc, LeadingFeffIsACharacterOfTextsValuesAndNames)
{
    // Only the first bytes of a file are its byte-order mark; U+FEFF anywhere else is kept.
    const QString feff(QChar(0xFEFF));
    struct Case {
        const char* name;
        QByteArray data;
    };
    // Three ways to put U+FEFF at the start of an attribute value, an attribute name, an element
    // name and a text: character references, raw bytes, and raw bytes behind a byte-order mark of
    // the input.
    const Case cases[] = {
        { "references",
            "<t v=\"&#xFEFF;val\" \xef\xbb\xbf"
            "a=\"1\"><\xef\xbb\xbf"
            "e>&#xFEFF;Hello</\xef\xbb\xbf"
            "e></t>" },
        { "raw characters",
            "<t v=\"\xef\xbb\xbfval\" \xef\xbb\xbf"
            "a=\"1\"><\xef\xbb\xbf"
            "e>\xef\xbb\xbfHello</\xef\xbb\xbf"
            "e></t>" },
        { "behind the file's own mark",
            "\xef\xbb\xbf<t v=\"\xef\xbb\xbfval\" \xef\xbb\xbf"
            "a=\"1\"><\xef\xbb\xbf"
            "e>\xef\xbb\xbfHello</\xef\xbb\xbf"
            "e></t>" },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IXMLDocument doc = NewXMLDocument();
        doc.LoadFromBytes(c.data);
        const auto check = [&](const IXMLDocument& d) {
            IXMLNode t = d.DocumentElement();
            EXPECT_EQ(t.Attributes(QStringLiteral("v")).toString(), feff + QStringLiteral("val"));
            EXPECT_EQ(t.AttributeText("v"), feff + QStringLiteral("val"));
            EXPECT_EQ(t.AttributeNames(), QStringList({ QStringLiteral("v"), feff + QStringLiteral("a") }));
            EXPECT_TRUE(t.HasAttribute(feff + QStringLiteral("a")));
            EXPECT_FALSE(t.HasAttribute(QStringLiteral("a")));
            IXMLNode e = t.ChildNodes().First();
            ASSERT_TRUE(e);
            EXPECT_EQ(e.NodeName(), feff + QStringLiteral("e"));
            EXPECT_EQ(e.Text(), feff + QStringLiteral("Hello"));
            // Six units: U+FEFF and the five letters of Hello.
            EXPECT_EQ(e.Text().size(), 6);
            EXPECT_EQ(t.ChildNodes().FindNode(feff + QStringLiteral("e")), e);
        };
        check(doc);
        // Written and read again, through a file and through the text of the document.
        const QString file = dir.filePath(QStringLiteral("feff.xml"));
        doc.SaveToFile(file);
        EXPECT_FALSE(ReadFile(file).startsWith("\xef\xbb\xbf"));
        IXMLDocument again = NewXMLDocument();
        again.LoadFromFile(file);
        check(again);
        IXMLDocument fromText = NewXMLDocument();
        fromText.LoadFromXML(doc.XML());
        check(fromText);
    }

    // Written by the program: names, values and texts that begin with U+FEFF keep it in the bytes.
    IXMLDocument doc = NewXMLDocument();
    IXMLNode root = doc.AddChild(feff + QStringLiteral("root"));
    root.SetAttribute(feff + QStringLiteral("a"), feff + QStringLiteral("v"));
    root.AddChild(QStringLiteral("x")).SetText(feff + QStringLiteral("x"));
    // The UTF-8 entries keep a leading U+FEFF in names and texts too.
    root.AddChildUtf8("\xef\xbb\xbfy").SetTextUtf8("\xef\xbb\xbfy");
    const QString file = dir.filePath(QStringLiteral("written.xml"));
    doc.SaveToFile(file);
    const QByteArray bytes = ReadFile(file);
    EXPECT_TRUE(bytes.contains("<\xef\xbb\xbfroot \xef\xbb\xbf"
                               "a=\"\xef\xbb\xbfv\">"))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("<x>\xef\xbb\xbfx</x>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<\xef\xbb\xbfy>\xef\xbb\xbfy</\xef\xbb\xbfy>")) << bytes.constData();
    IXMLDocument read = NewXMLDocument();
    read.LoadFromFile(file);
    EXPECT_EQ(read.DocumentElement().NodeName(), feff + QStringLiteral("root"));
    EXPECT_EQ(
        read.DocumentElement().ChildNodes().FindNode(QStringLiteral("x")).Text(), feff + QStringLiteral("x"));
}
