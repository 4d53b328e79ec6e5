/*
 * Pins down TqzConfigTools, which keeps configuration parts (path name, value, attributes, Binary
 * and Active flags and an upper-cased key in SORTL) in the ConfigList vector and turns them into
 * XML and back. Writers fill the list through AddConfigParam and AddAttribute, then call
 * BuiltConfigString or SaveConfig. Readers call ParseConfigString or LoadConfig and query by name,
 * so most tests parse one instance's output with a second. ChangeProtection must be set alike on
 * both sides. The fixture redirects the registry, where the protection text lives, to a temporary
 * folder per test.
 */
#include "infrastructure/documents/qzConfigTools.h"

#include "foundation/qzRegistry.h"
#include "foundation/qzStrings.h"
#include "infrastructure/cipher/qzCipher.h"
#include "platform/rtl/DateUtils.h"
#include "platform/xml/XMLDoc.h"
#include "qzTestGrowth.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>

namespace {

// The registry moved into a temporary folder for the life of the object.
class TTempRegistry {
public:
    // FDir is declared before FOld, so the temporary folder exists before the constructor body
    // runs. The previous value is saved, and the variable is pointed at a registry subfolder
    // inside it, so registry writes made during the test land there.
    TTempRegistry()
        : FOld(qgetenv("TEVRA_REGISTRY_ROOT"))
    {
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.filePath(QStringLiteral("registry"))));
    }
    // qgetenv gives a null array when the variable was absent, so that case is unset rather than
    // set to empty; FDir is destroyed after this body and takes the folder with it.
    ~TTempRegistry()
    {
        if (FOld.isNull())
            qunsetenv("TEVRA_REGISTRY_ROOT");
        else
            qputenv("TEVRA_REGISTRY_ROOT", FOld);
    }
    // Not copyable: each object restores the variable once and owns one folder.
    TTempRegistry(const TTempRegistry&) = delete;
    TTempRegistry& operator=(const TTempRegistry&) = delete;

private:
    QTemporaryDir FDir;
    QByteArray FOld;
};

// The first element of a document found by its name, anywhere below the document element.
IXMLNode FindElement(const IXMLNode& Parent, const QString& Name)
{
    for (const IXMLNode child : Parent.ChildNodes()) {
        if (child.NodeType() != ntElement)
            continue;
        if (child.NodeName() == Name)
            return child;
        if (IXMLNode found = FindElement(child, Name))
            return found;
    }
    return IXMLNode();
}

// Parses written bytes into a fresh document, so that tests can inspect element names, texts and
// attributes directly instead of going through a reader.
IXMLDocument Load(const QByteArray& Xml)
{
    IXMLDocument doc = NewXMLDocument();
    doc.LoadFromBytes(Xml);
    return doc;
}

// Each TEST_F gets its own TTempRegistry, so a setting written by one test, such as
// ConfigProtectionText, does not reach the next.
class QzConfigTools : public ::testing::Test {
protected:
    TTempRegistry Registry;
};

} // namespace

// Each row gives a value, whether it is stored as binary, and the type and value a reader returns
// from an uncompressed document written with Type attributes. Integers of every width come back as
// varInt64; single, double and currency come back as varDouble; binary comes back as varString
// holding the raw bytes.
TEST_F(QzConfigTools, EveryValueTypeRoundTripsCompressedAndNotProtectedAndNot)
{
    // The explicit length of 13 keeps the leading NUL and the high bytes; without it the array
    // would end at the first byte.
    const QByteArray bytes("\x00\x01\xff\x80 binary\r\n", 13);
    const TDateTime stamp = EncodeDateTime(2024, 2, 29, 13, 45, 7, 0);
    struct Case {
        const char* name;
        Variant value;
        bool binary;
        TVarType typeBack; // uncompressed, Enhanced
        Variant valueBack;
    };
    const std::vector<Case> cases = {
        { "text", Variant(QStringLiteral("Grüße <&> \"x\"")), false, varUString,
            Variant(QStringLiteral("Grüße <&> \"x\"")) },
        { "empty text", Variant(QString()), false, varUString, Variant(QString()) },
        { "text with CR LF", Variant(QStringLiteral("a\r\nb")), false, varUString,
            Variant(QStringLiteral("a\r\nb")) },
        { "smallint", Variant(std::int16_t(-7)), false, varInt64, Variant(Int64(-7)) },
        { "integer", Variant(25), false, varInt64, Variant(Int64(25)) },
        { "byte", Variant(std::uint8_t(200)), false, varInt64, Variant(Int64(200)) },
        { "int64", Variant(Int64(-9007199254740993LL)), false, varInt64,
            Variant(Int64(-9007199254740993LL)) },
        { "single", Variant(1.5f), false, varDouble, Variant(1.5) },
        { "double", Variant(-1234.0625), false, varDouble, Variant(-1234.0625) },
        { "whole double", Variant(2.0), false, varDouble, Variant(2.0) },
        { "currency", Variant(Currency::FromDouble(12.34)), false, varDouble, Variant(12.34) },
        { "date and time", Variant::FromDate(stamp), false, varDate, Variant::FromDate(stamp) },
        { "date", Variant::FromDate(EncodeDate(1999, 12, 31)), false, varDate,
            Variant::FromDate(EncodeDate(1999, 12, 31)) },
        { "true", Variant(true), false, varBoolean, Variant(true) },
        { "false", Variant(false), false, varBoolean, Variant(false) },
        { "binary", Variant(bytes), true, varString, Variant(bytes) },
    };
    // All four combinations of compression and protection; the reader always gets the same
    // ChangeProtection as the writer, because a protected document is checked while it is read.
    for (const bool compress : { false, true }) {
        for (const bool protect : { false, true }) {
            TqzConfigTools writer;
            writer.ChangeProtection = protect;
            for (const Case& c : cases)
                ASSERT_GE(writer.AddConfigParam(QString::fromUtf8(c.name), c.value, c.binary), 0);
            const QByteArray xml
                = writer.BuiltConfigString(QStringLiteral("qzConfig"), compress, true, false);

            TqzConfigTools reader;
            reader.ChangeProtection = protect;
            ASSERT_TRUE(reader.ParseConfigString(xml)) << reader.Message.toStdString();
            EXPECT_EQ(reader.RootNodeName, u"qzConfig");
            ASSERT_EQ(reader.GetListSize(), int(cases.size()));
            for (const Case& c : cases) {
                SCOPED_TRACE(
                    std::string(c.name) + (compress ? " compressed" : "") + (protect ? " protected" : ""));
                const Variant back = reader.GetConfigParam(QString::fromUtf8(c.name));
                const int id = reader.GetConfigParamListId(QString::fromUtf8(c.name));
                // Binary survives every combination, including the plain form, so the document
                // itself carries it; the plain expected output still writes Type BINARY for such a
                // part.
                EXPECT_EQ(reader.ConfigList[size_t(id)].Binary, c.binary);
                if (c.binary) {
                    EXPECT_EQ(back.VarType(), varString);
                    EXPECT_EQ(back.RawBytes(), bytes);
                } else if (compress) {
                    // A compressed document gives texts: its "Type" is not applied.
                    EXPECT_EQ(back.VarType(), varUString);
                    // The reader hands back the text that TqzTypes::VarToStrExt makes of the
                    // original value, unconverted; a single's 1.5, for example, is compared as
                    // that function formats it.
                    EXPECT_EQ(back.ToString(), TqzTypes::VarToStrExt(c.value));
                } else {
                    // Uncompressed and enhanced, the Type attribute is applied, so the type comes
                    // from the row's typeBack, not from the value that was added.
                    EXPECT_EQ(back.VarType(), c.typeBack);
                    EXPECT_TRUE(back == c.valueBack) << back.ToString().toStdString();
                }
            }
        }
    }
}

// Without the enhanced form no Type attribute is written. Values appear in invariant text: a dot
// as the decimal separator, ISO date and time, and lower-case true. The reader, lacking a Type,
// returns each value as varUString.
TEST_F(QzConfigTools, PlainValuesAreWrittenInTheInvariantTextFormAndReadBackAsText)
{
    TqzConfigTools writer;
    writer.AddConfigParam(QStringLiteral("d"), Variant(-1234.5));
    writer.AddConfigParam(QStringLiteral("t"), Variant::FromDate(EncodeDateTime(2024, 2, 29, 13, 45, 7, 0)));
    writer.AddConfigParam(QStringLiteral("b"), Variant(true));
    writer.AddConfigParam(QStringLiteral("i"), Variant(1000000));
    const QByteArray xml = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, false, false);
    const IXMLNode root = Load(xml).DocumentElement();
    EXPECT_EQ(root.ChildNodes().FindNode(QStringLiteral("d")).Text(), u"-1234.5");
    EXPECT_EQ(root.ChildNodes().FindNode(QStringLiteral("t")).Text(), u"2024-02-29 13:45:07");
    EXPECT_EQ(root.ChildNodes().FindNode(QStringLiteral("b")).Text(), u"true");
    EXPECT_EQ(root.ChildNodes().FindNode(QStringLiteral("i")).Text(), u"1000000");
    EXPECT_FALSE(root.ChildNodes().FindNode(QStringLiteral("d")).HasAttribute(QStringLiteral("Type")));

    TqzConfigTools reader;
    ASSERT_TRUE(reader.ParseConfigString(xml));
    EXPECT_EQ(reader.GetConfigParam(QStringLiteral("d")).VarType(), varUString);
    EXPECT_EQ(reader.GetConfigParam(QStringLiteral("b")).ToString(), u"true");
}

// The declaration is UTF-8 in both cases. The root carries FormatVersion 2.0, plus Compressed and
// Encoding set to none or Base64 to match; with protection it also carries a 32-character Hash.
TEST_F(QzConfigTools, DocumentElementCarriesTheFormatAttributes)
{
    TqzConfigTools tools;
    tools.ChangeProtection = true;
    tools.AddConfigParam(QStringLiteral("a"), Variant(1));
    struct Case {
        bool compress;
        const char* compressed;
        const char* encoding;
    };
    // One tools object builds both documents, so building neither empties nor alters its list.
    for (const Case& c : { Case { false, "false", "none" }, Case { true, "true", "Base64" } }) {
        const QByteArray xml = tools.BuiltConfigString(QStringLiteral("qzNodes"), c.compress, true, false);
        EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << xml.constData();
        const IXMLNode root = Load(xml).DocumentElement();
        EXPECT_EQ(root.NodeName(), u"qzNodes");
        EXPECT_EQ(root.Attributes(QStringLiteral("FormatVersion")).toString(), u"2.0");
        EXPECT_EQ(
            root.Attributes(QStringLiteral("Compressed")).toString(), QString::fromLatin1(c.compressed));
        EXPECT_EQ(root.Attributes(QStringLiteral("Encoding")).toString(), QString::fromLatin1(c.encoding));
        EXPECT_EQ(root.Attributes(QStringLiteral("Hash")).toString().size(), 32);
    }
}

// A slash in a name makes a group element: both Mail parts share one Mail element. The reader
// rebuilds each path with a slash and gives INT values back as 64-bit integers.
TEST_F(QzConfigTools, PathsBecomeNestedElementsAndIntegersReadBackAs64Bit)
{
    TqzConfigTools writer;
    writer.AddConfigParam(QStringLiteral("Mail/Server"), Variant(QStringLiteral("smtp")));
    writer.AddConfigParam(QStringLiteral("Mail/Port"), Variant(25));
    const QByteArray xml = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false);
    const IXMLNode root = Load(xml).DocumentElement();
    ASSERT_EQ(root.ChildNodes().Count(), 1);
    const IXMLNode mail = root.ChildNodes().FindNode(QStringLiteral("Mail"));
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail.ChildNodes().Count(), 2);
    EXPECT_EQ(mail.ChildNodes().FindNode(QStringLiteral("Server")).Text(), u"smtp");
    EXPECT_EQ(
        mail.ChildNodes().FindNode(QStringLiteral("Port")).Attributes(QStringLiteral("Type")).toString(),
        u"INT");

    TqzConfigTools reader;
    ASSERT_TRUE(reader.ParseConfigString(xml));
    ASSERT_EQ(reader.GetListSize(), 2);
    // Parts read back keep their order of writing, at indices 0 and 1.
    EXPECT_EQ(reader.ConfigList[0].Param, u"Mail/Server");
    EXPECT_EQ(reader.ConfigList[1].Param, u"Mail/Port");
    EXPECT_EQ(reader.ConfigList[1].Value.VarType(), varInt64);
    EXPECT_EQ(reader.ConfigList[1].Value.ToInt64(), 25);
}

// ElementSafeName makes a valid element path. A leading digit or a leading xml in any case gets an
// underscore prefix, inner blanks and colons become underscores, and slashes and blanks at the
// ends are dropped. A Name attribute written beside a renamed element lets the reader restore the
// name as StripName gives it.
TEST_F(QzConfigTools, NamesGetTheirElementSafeFormAndReadBackAsGiven)
{
    struct Case {
        const char* name;
        const char* element; // the path of element names
    };
    const Case cases[] = {
        { "1st value", "_1st_value" },
        { "xmlData", "_xmlData" },
        { "XMLfoo", "_XMLfoo" },
        { "a:b", "a_b" },
        { "a/ 2b", "a/_2b" },
        { "/ lead ", "lead" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(TqzConfigTools::ElementSafeName(name), QString::fromUtf8(c.element));
        TqzConfigTools writer;
        writer.AddConfigParam(name, Variant(QStringLiteral("v")));
        const QByteArray xml = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false);
        IXMLNode node = Load(xml).DocumentElement();
        // The path is walked one segment at a time from the root, so each segment must be a child
        // of the one before.
        for (const QString& element : QString::fromUtf8(c.element).split(u'/')) {
            node = node.ChildNodes().FindNode(element);
            ASSERT_TRUE(node) << xml.constData();
        }
        TqzConfigTools reader;
        ASSERT_TRUE(reader.ParseConfigString(xml));
        ASSERT_EQ(reader.GetListSize(), 1);
        // The stored Param is StripName(name), not the raw text, yet a look-up with the raw name
        // still finds it, because keys come from the form ElementSafeName gives.
        EXPECT_EQ(reader.ConfigList[0].Param, TqzConfigTools::StripName(name));
        EXPECT_EQ(reader.GetConfigParam(name).ToString(), u"v");
    }
    // Pieces are trimmed of blanks and slashes, and empty ones are skipped; the flag picks whether
    // the joined path starts with a slash, false giving /a/b and true a/b.
    EXPECT_EQ(
        TqzConfigTools::GetPathString({ QStringLiteral(" a "), QString(), QStringLiteral("/b") }, false),
        u"/a/b");
    EXPECT_EQ(TqzConfigTools::GetPathString({ QStringLiteral(" a "), QStringLiteral("b") }, true), u"a/b");
}

// Covers names that ElementSafeName cannot repair and that make BuiltConfigString throw: a name
// with <, which also leaves a text in Message; lone surrogates in part names and in
// DefaultNodeName; an attribute name with a blank; and a root name starting with a digit.
TEST_F(QzConfigTools, NameThatIsStillNoXmlNameFailsTheWriterWithoutOutput)
{
    TqzConfigTools writer;
    writer.AddConfigParam(QStringLiteral("a<b"), Variant(1));
    EXPECT_THROW(writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false), Exception);
    EXPECT_FALSE(writer.Message.isEmpty());

    // Half of a surrogate pair has no UTF-8 form: such a name is refused rather than written as "?",
    // which no reader takes.
    for (const QString& name : { QString(QChar(0xD800)) + QStringLiteral("x"),
             QStringLiteral("g/x") + QChar(0xDC00), QStringLiteral("\u00e9/") + QChar(0xD800) }) {
        TqzConfigTools unwritable;
        unwritable.AddConfigParam(name, Variant(1));
        // For each surrogate case BuiltConfigString must throw and leave a Message starting with
        // Invalid element name, whether the surrogate sits in the first segment, the last one, or
        // after a non-ASCII group.
        EXPECT_THROW(unwritable.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false), Exception);
        EXPECT_TRUE(unwritable.Message.startsWith(QStringLiteral("Invalid element name")))
            << unwritable.Message.toStdString();
    }
    TqzConfigTools byAttribute;
    // With names by attribute, DefaultNodeName is the element every part is written as, so an
    // unwritable one fails the same way as a bad part name.
    byAttribute.DefaultNodeName = QStringLiteral("F") + QChar(0xD800);
    byAttribute.AddConfigParam(QStringLiteral("a"), Variant(1));
    EXPECT_THROW(byAttribute.BuiltConfigString(QStringLiteral("qzConfig"), false, true, true), Exception);

    TqzConfigTools attributes;
    const int id = attributes.AddConfigParam(QStringLiteral("ok"), Variant(1));
    // AddAttribute refuses only Type, Name and bad indices, so the blank in this attribute name is
    // first caught when the document is written.
    ASSERT_TRUE(attributes.AddAttribute(id, QStringLiteral("bad name"), Variant(1)));
    EXPECT_THROW(attributes.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false), Exception);
    // The root name is not made valid the way part names are: one starting with a digit throws.
    EXPECT_THROW(attributes.BuiltConfigString(QStringLiteral("1root"), false, true, false), Exception);
}

// With names by attribute, each part becomes a Field element whose Name attribute holds its name,
// and it reads back like a named element. A path cannot be written this way: the writer throws,
// and the exception's text is also kept in Message.
TEST_F(QzConfigTools, NodeNamesByAttributeWriteFieldElementsAndRefusePaths)
{
    TqzConfigTools writer;
    writer.AddConfigParam(QStringLiteral("a"), Variant(1));
    writer.AddConfigParam(QStringLiteral("b"), Variant(2));
    const QByteArray xml = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, true);
    const IXMLNode root = Load(xml).DocumentElement();
    ASSERT_EQ(root.ChildNodes().Count(), 2);
    EXPECT_EQ(root.ChildNodes()[0].NodeName(), u"Field");
    EXPECT_EQ(root.ChildNodes()[0].Attributes(QStringLiteral("Name")).toString(), u"a");
    EXPECT_EQ(root.ChildNodes()[1].Attributes(QStringLiteral("Name")).toString(), u"b");
    TqzConfigTools reader;
    ASSERT_TRUE(reader.ParseConfigString(xml));
    EXPECT_EQ(reader.GetConfigParam(QStringLiteral("b")).ToInt64(), 2);

    writer.AddConfigParam(QStringLiteral("x/y"), Variant(3));
    try {
        writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, true);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"node paths and nodenamebyattribute is not supported");
        EXPECT_EQ(writer.Message, e.Message());
    }
}

// The same body is read under several FormatVersion values. At 1.2 the element name is the part
// name and no attribute is kept. At 1.3 one attribute is kept. From 1.5 the Name attribute
// replaces the element name. From 1.6, and for unknown or missing versions, group Name attributes
// join into a path.
TEST_F(QzConfigTools, OlderFormatVersionsNameTheirParts)
{
    const QByteArray body = "<Grp Name=\"Group\"><Leaf Name=\"The Leaf\" Extra=\"e\">1</Leaf></Grp>";
    struct Case {
        const char* version; // null: no FormatVersion
        const char* name;
        bool attributes;
    };
    const Case cases[] = {
        { "1.2", "Leaf", false },
        { "1.3", "Leaf", true },
        { "1.5", "The Leaf", true },
        { "1.6", "Group/The Leaf", true },
        { "2.1", "Group/The Leaf", true },
        { "9.9", "Group/The Leaf", true },
        { nullptr, "Group/The Leaf", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "none");
        // The FormatVersion attribute is left out entirely for the null row, rather than written
        // empty.
        const QByteArray xml = "<cfg"
            + (c.version ? " FormatVersion=\"" + QByteArray(c.version) + "\"" : QByteArray()) + ">" + body
            + "</cfg>";
        TqzConfigTools reader;
        ASSERT_TRUE(reader.ParseConfigString(xml)) << reader.Message.toStdString();
        ASSERT_EQ(reader.GetListSize(), 1);
        EXPECT_EQ(reader.ConfigList[0].Param, QString::fromUtf8(c.name));
        EXPECT_EQ(reader.ConfigList[0].Value.ToString(), u"1");
        EXPECT_EQ(reader.ConfigList[0].Attributes.size(), c.attributes ? 1u : 0u);
    }
    // Attributes besides "Name" and "Type" are kept beside either, both, none or an empty one.
    const char* const leaves[][2] = {
        { "<Leaf>1</Leaf>", "" },
        { "<Leaf Type=\"STRING\" Name=\"\">1</Leaf>", "" },
        { "<Leaf X=\"x\">1</Leaf>", "X" },
        { "<Leaf Type=\"STRING\" X=\"x\">1</Leaf>", "X" },
        { "<Leaf Name=\"\" X=\"x\" Type=\"STRING\" Y=\"\">1</Leaf>", "XY" },
    };
    // Name and Type are consumed wherever they stand in the element, even when empty; the
    // remaining attributes are kept in document order, empty ones included, as X then Y shows.
    for (const auto& [leaf, kept] : leaves) {
        SCOPED_TRACE(leaf);
        TqzConfigTools reader;
        ASSERT_TRUE(reader.ParseConfigString("<cfg FormatVersion=\"2.0\">" + QByteArray(leaf) + "</cfg>"));
        ASSERT_EQ(reader.GetListSize(), 1);
        QString names;
        for (const TqzAttribute& attribute : reader.ConfigList[0].Attributes)
            names += attribute.Name;
        EXPECT_EQ(names, QString::fromLatin1(kept));
    }
    // Only listed versions map to enum values: 1.8 and 2.1 do, while 1.9 and the empty string both
    // give qzFV_Unknown.
    EXPECT_EQ(TqzConfigTools::GetConfigFormatVersion(QStringLiteral("1.8")), qzFV_18);
    EXPECT_EQ(TqzConfigTools::GetConfigFormatVersion(QStringLiteral("2.1")), qzFV_21);
    EXPECT_EQ(TqzConfigTools::GetConfigFormatVersion(QStringLiteral("1.9")), qzFV_Unknown);
    EXPECT_EQ(TqzConfigTools::GetConfigFormatVersion(QString()), qzFV_Unknown);
}

// With ChangeProtection on, reading fails with the mismatch message when the Hash is removed, a
// value or an attribute is edited, or the hash is lower-cased. This shows the hash covers
// attributes and is compared case-sensitively. Parts already read stay in the list, and the
// overload with a root out-parameter and true throws instead.
TEST_F(QzConfigTools, ChangeProtectionRejectsMissingAndEditedHashes)
{
    TqzConfigTools writer;
    writer.ChangeProtection = true;
    writer.AddConfigParam(QStringLiteral("Mail/Port"), Variant(25));
    const int id = writer.AddConfigParam(QStringLiteral("Name"), Variant(QStringLiteral("value")));
    writer.AddAttribute(id, QStringLiteral("Note"), Variant(QStringLiteral("n")));
    const QByteArray xml = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false);

    struct Case {
        const char* name;
        QByteArray document;
    };
    QByteArray noHash = xml;
    // The Hash attribute to cut out is recomputed from the writer's list with
    // GetChangeProtectionHash; the ASSERT that follows proves the document holds exactly that
    // value.
    noHash.replace(
        QByteArray(" Hash=\"") + TqzConfigTools::GetChangeProtectionHash(writer.ConfigList) + "\"", "");
    ASSERT_NE(noHash, xml);
    QByteArray edited = xml;
    edited.replace(">25<", ">26<");
    QByteArray editedAttribute = xml;
    editedAttribute.replace("Note=\"n\"", "Note=\"m\"");
    QByteArray lowerHash = xml;
    const QByteArray hash = TqzConfigTools::GetChangeProtectionHash(writer.ConfigList);
    lowerHash.replace(hash, hash.toLower());
    const Case cases[] = {
        { "no hash", noHash },
        { "value edited by hand", edited },
        { "attribute edited by hand", editedAttribute },
        { "hash in lower case", lowerHash },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.document, xml);
        TqzConfigTools reader;
        reader.ChangeProtection = true;
        EXPECT_FALSE(reader.ParseConfigString(c.document));
        EXPECT_EQ(reader.Message, u"change protection hash mismatch");
        // The parts read stay in the list.
        EXPECT_EQ(reader.GetListSize(), 2);
        QString root;
        EXPECT_THROW(reader.ParseConfigString(c.document, root, true), Exception);
    }
    // Without protection the edited document is accepted, and the untouched one passes a protected
    // reader with an empty Message.
    TqzConfigTools unprotected;
    EXPECT_TRUE(unprotected.ParseConfigString(edited));
    TqzConfigTools reader;
    reader.ChangeProtection = true;
    EXPECT_TRUE(reader.ParseConfigString(xml));
    EXPECT_TRUE(reader.Message.isEmpty());
}

TEST_F(QzConfigTools, BooleanWrittenPlainFailsItsOwnProtectionCheck)
{
    // The element holds "true", which reads back as that text, while the hash covered "True".
    for (const bool enhanced : { false, true }) {
        SCOPED_TRACE(enhanced ? "enhanced" : "plain");
        TqzConfigTools writer;
        writer.ChangeProtection = true;
        writer.AddConfigParam(QStringLiteral("Flag"), Variant(true));
        const QByteArray xml = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, enhanced, false);
        TqzConfigTools reader;
        reader.ChangeProtection = true;
        // The hash is taken over True, while plain writing puts lower-case true in the element, so
        // only the enhanced document passes: its BOOLEAN Type lets the reader rebuild the hashed
        // value.
        EXPECT_EQ(reader.ParseConfigString(xml), enhanced);
        if (!enhanced) {
            EXPECT_EQ(reader.Message, u"change protection hash mismatch");
        }
    }
}

// The hash depends on ConfigProtectionText under the cipher key in HKEY_LOCAL_MACHINE, read at
// each build and each parse. After the setting changes, the old document fails and a newly built
// one differs from it and passes. The fixture's registry folder keeps the setting from outliving
// the test.
TEST_F(QzConfigTools, ProtectionTextIsASetting)
{
    TqzConfigTools writer;
    writer.ChangeProtection = true;
    writer.AddConfigParam(QStringLiteral("a"), Variant(QStringLiteral("x")));
    const QByteArray xml = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false);
    ASSERT_TRUE(TqzRegistry::SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\tevra\\System\\Cipher\\"),
        QStringLiteral("ConfigProtectionText"), Variant(QStringLiteral("another text")), false));
    TqzConfigTools reader;
    reader.ChangeProtection = true;
    EXPECT_FALSE(reader.ParseConfigString(xml));
    EXPECT_EQ(reader.Message, u"change protection hash mismatch");
    const QByteArray again = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false);
    EXPECT_NE(again, xml);
    EXPECT_TRUE(reader.ParseConfigString(again));
}

// In an uncompressed text a lone line feed becomes CR LF on reading, but only when the text holds
// no CR LF pair yet. With a pair present, as in the second row, the other lone line feed is kept.
// The &#13; reference keeps a carriage return that XML line-end handling would fold away.
TEST_F(QzConfigTools, LineFeedsOfUncompressedTextsBecomeCarriageReturnLineFeeds)
{
    struct Case {
        const char* name;
        QByteArray element;
        QString value;
    };
    const Case cases[] = {
        { "line feed", "<v>a\nb</v>", QStringLiteral("a\r\nb") },
        { "pair present", "<v>a&#13;\nb\nc</v>", QStringLiteral("a\r\nb\nc") },
        { "none", "<v>ab</v>", QStringLiteral("ab") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzConfigTools reader;
        ASSERT_TRUE(reader.ParseConfigString("<cfg FormatVersion=\"2.0\">" + c.element + "</cfg>"));
        EXPECT_EQ(reader.GetConfigParam(QStringLiteral("v")).ToString(), c.value);
    }
}

// An empty or blank document reads as success with an empty list. Malformed XML, bad Base64 in a
// compressed document and invalid UTF-8 return false and leave a Message. In every row the earlier
// part is cleared, and the throwing overload turns each failure into an exception.
TEST_F(QzConfigTools, ReadingFailuresKeepTheMessage)
{
    struct Case {
        const char* name;
        QByteArray document;
        bool result;
    };
    const Case cases[] = {
        { "empty", "", true },
        { "blank", "  \r\n ", true },
        { "not well-formed", "<cfg><a>1</cfg>", false },
        { "bad base64 content", "<cfg Compressed=\"true\"><a>!!!!</a></cfg>", false },
        { "bad utf-8", "<cfg><a>\xff</a></cfg>", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzConfigTools reader;
        reader.AddConfigParam(QStringLiteral("old"), Variant(1));
        EXPECT_EQ(reader.ParseConfigString(c.document), c.result);
        EXPECT_EQ(reader.GetListSize(), 0);
        EXPECT_EQ(reader.Message.isEmpty(), c.result);
        if (!c.result) {
            QString root;
            EXPECT_THROW(reader.ParseConfigString(c.document, root, true), Exception);
        }
    }
}

// The default of GetConfigParam is used for a missing name. For an empty or unassigned value it is
// used only when it is a number or a Boolean. A text default leaves the stored empty text or
// unassigned value as it is. Without any default, a missing name gives an empty text.
TEST_F(QzConfigTools, DefaultsApplyToEmptyValuesOfNumericDefaultsOnly)
{
    TqzConfigTools tools;
    tools.AddConfigParam(QStringLiteral("empty"), Variant(QString()));
    tools.AddConfigParam(QStringLiteral("unassigned"), Variant());
    tools.AddConfigParam(QStringLiteral("set"), Variant(QStringLiteral("7")));
    struct Case {
        const char* name;
        Variant def;
        Variant expected;
    };
    const Case cases[] = {
        { "empty", Variant(0), Variant(0) },
        { "empty", Variant(true), Variant(true) },
        { "empty", Variant(QStringLiteral("x")), Variant(QString()) },
        { "unassigned", Variant(1.5), Variant(1.5) },
        { "unassigned", Variant(QStringLiteral("x")), Variant() },
        { "set", Variant(0), Variant(QStringLiteral("7")) },
        { "missing", Variant(QStringLiteral("x")), Variant(QStringLiteral("x")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.def.ToString().toStdString());
        EXPECT_TRUE(tools.GetConfigParam(QString::fromUtf8(c.name), c.def) == c.expected);
    }
    EXPECT_TRUE(tools.GetConfigParam(QStringLiteral("missing")) == Variant(QString()));
    // The overload that takes the path as a list of pieces applies the same rule, and a set value
    // wins over the numeric default.
    EXPECT_EQ(tools.GetConfigParam({ QStringLiteral("set") }, Variant(0)).ToString(), u"7");
}

// With multiple parameters allowed, names sharing a key, such as A and a, both stay, and look-ups
// find the first. A fourth argument of true replaces the first match in place and returns its
// index. The list grows in blocks of 100 entries, so it holds 100 after two parts.
TEST_F(QzConfigTools, MultipleParamsReplaceDeleteAndReuseEntries)
{
    TqzConfigTools tools;
    const int first = tools.AddConfigParam(QStringLiteral("A"), Variant(1));
    tools.AddAttribute(first, QStringLiteral("Note"), Variant(QStringLiteral("n")));
    tools.AddConfigParam(QStringLiteral("a"), Variant(2));
    EXPECT_EQ(tools.GetListSize(), 2);
    EXPECT_EQ(tools.GetConfigParam(QStringLiteral("A")).ToInt64(), 1);
    EXPECT_EQ(tools.AddConfigParam(QStringLiteral("A"), Variant(3), false, true), first);
    EXPECT_EQ(tools.GetConfigParam(QStringLiteral("A")).ToInt64(), 3);
    EXPECT_EQ(tools.ConfigList.size(), 100u);

    // One deletion removes every part with the key, both A and a; GetListSize counts only active
    // parts, so it drops to 0 and a second deletion finds nothing.
    EXPECT_TRUE(tools.DeleteConfigParam(QStringLiteral("a")));
    EXPECT_EQ(tools.GetListSize(), 0);
    EXPECT_FALSE(tools.DeleteConfigParam(QStringLiteral("a")));
    EXPECT_EQ(tools.GetEmptyConfigParam(), 0);
    // A reused entry starts clean: the attribute of the deleted part at that index is gone.
    EXPECT_EQ(tools.AddConfigParam(QStringLiteral("B"), Variant(4)), first);
    EXPECT_TRUE(tools.ConfigList[size_t(first)].Attributes.empty());

    TqzConfigTools single;
    single.AllowMultiParams = false;
    single.AddConfigParam(QStringLiteral("A"), Variant(1));
    single.AddConfigParam(QStringLiteral("A"), Variant(2));
    // Without multiple parameters, a second add of the same name overwrites the first part instead
    // of adding one.
    EXPECT_EQ(single.GetListSize(), 1);
    EXPECT_EQ(single.GetConfigParam(QStringLiteral("A")).ToInt64(), 2);
    // A name that is empty once blanks and slashes are trimmed is refused with -1.
    EXPECT_EQ(single.AddConfigParam(QStringLiteral(" / "), Variant(1)), -1);

    TqzConfigList list;
    // The static overload works on a bare list: it appends a duplicate at the next index and
    // refuses an empty name the same way.
    EXPECT_EQ(TqzConfigTools::AddConfigParam(list, QStringLiteral("x"), Variant(1)), 0);
    EXPECT_EQ(TqzConfigTools::AddConfigParam(list, QStringLiteral("x"), Variant(2)), 1);
    EXPECT_EQ(TqzConfigTools::AddConfigParam(list, QStringLiteral("/"), Variant(2)), -1);
}

// AddAttribute refuses Type and Name in any case, and an index out of range. For a repeated name
// it returns true but keeps the first value. With the stored value empty, GetAttribute gives the
// default when its last argument is false and the empty text when it is true. AllowNameAttribute
// lets Name through.
TEST_F(QzConfigTools, AttributesRefuseTypeAndNameAndKeepTheFirstValue)
{
    TqzConfigTools tools;
    const int id = tools.AddConfigParam(QStringLiteral("p"), Variant(1));
    EXPECT_FALSE(tools.AddAttribute(id, QStringLiteral("type"), Variant(1)));
    EXPECT_FALSE(tools.AddAttribute(id, QStringLiteral("NAME"), Variant(1)));
    EXPECT_FALSE(tools.AddAttribute(id + 1000, QStringLiteral("x"), Variant(1)));
    EXPECT_TRUE(tools.AddAttribute(id, QStringLiteral("x"), Variant(QString())));
    EXPECT_TRUE(tools.AddAttribute(id, QStringLiteral("x"), Variant(QStringLiteral("second"))));
    EXPECT_EQ(tools.ConfigList[size_t(id)].Attributes.size(), 1u);
    EXPECT_EQ(
        tools.GetAttribute(id, QStringLiteral("x"), Variant(QStringLiteral("d")), false).ToString(), u"d");
    EXPECT_EQ(tools.GetAttribute(QStringLiteral("p"), QStringLiteral("x"), Variant(QStringLiteral("d")), true)
                  .ToString(),
        u"");
    tools.AllowNameAttribute = true;
    EXPECT_TRUE(tools.AddAttribute(id, QStringLiteral("Name"), Variant(1)));
}

// GetConfigList matches the prefix as plain text, not by path segment, so MailBox/Inbox matches
// Mail too. Without the full-path flag each Param loses the prefix and one more character, and
// SORTL is rebuilt from the shortened name. An empty prefix returns every part.
TEST_F(QzConfigTools, PathPrefixIsAPlainTextPrefix)
{
    TqzConfigTools tools;
    tools.AddConfigParam(QStringLiteral("Mail/Server"), Variant(QStringLiteral("smtp")));
    tools.AddConfigParam(QStringLiteral("MailBox/Inbox"), Variant(QStringLiteral("in")));
    tools.AddConfigParam(QStringLiteral("Mail/Auth/User"), Variant(QStringLiteral("u")));
    tools.AddConfigParam(QStringLiteral("Other"), Variant(1));

    TqzConfigList list;
    ASSERT_TRUE(tools.GetConfigList(QStringLiteral("Mail"), list, false));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Param, u"Server");
    EXPECT_EQ(list[1].Param, u"ox/Inbox"); // "MailBox/Inbox" after "Mail" and one more character
    EXPECT_EQ(list[1].SORTL, u"OX/INBOX");
    EXPECT_EQ(list[2].Param, u"Auth/User");
    // With the full-path flag true the names keep their prefix; the same list object is refilled,
    // not appended to.
    ASSERT_TRUE(tools.GetConfigList({ QStringLiteral("Mail") }, list, true));
    EXPECT_EQ(list[0].Param, u"Mail/Server");
    ASSERT_TRUE(tools.GetConfigList(QString(), list));
    EXPECT_EQ(list.size(), 4u);

    TStringList names;
    names.Add(QStringLiteral("auth"));
    // GetNodeElements adds the names one level below the prefix to the list. Auth is not added
    // because auth, present already, matches it in any case, and MailBox's remainder ox appears as
    // the text prefix dictates.
    ASSERT_TRUE(tools.GetNodeElements(QStringLiteral("Mail"), names));
    EXPECT_EQ(names.CommaText(), u"auth,ox,Server");
    // The overload without a list returns an owned list; with no path it gives the top-level
    // names, where MailBox stands as a name of its own.
    const auto top = tools.GetNodeElements(QStringList());
    EXPECT_EQ(top->CommaText(), u"Mail,MailBox,Other");
}

// AddBlobConfigParam reads a file's bytes into a binary part and fails on a missing file or a
// blank name. SaveConfig and LoadConfig write and read the document on disk, keeping the root
// name. LoadConfig returns false for a missing file.
TEST_F(QzConfigTools, FilesRoundTripAndBlobsReadBytes)
{
    QTemporaryDir dir;
    const QString blob = dir.filePath(QStringLiteral("blob.bin"));
    QFile f(blob);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x00\x10zz", 4));
    f.close();

    TqzConfigTools writer;
    EXPECT_FALSE(writer.AddBlobConfigParam(QStringLiteral("b"), dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(writer.AddBlobConfigParam(QStringLiteral(" "), blob));
    ASSERT_TRUE(writer.AddBlobConfigParam(QStringLiteral("b"), blob));
    writer.AddConfigParam(QStringLiteral("t"), Variant(QStringLiteral("x")));
    const QString file = dir.filePath(QStringLiteral("cfg.xml"));
    ASSERT_TRUE(writer.SaveConfig(file, QStringLiteral("myDoc"), true, true));

    TqzConfigTools reader;
    ASSERT_TRUE(reader.LoadConfig(file));
    EXPECT_EQ(reader.RootNodeName, u"myDoc");
    EXPECT_EQ(reader.GetConfigParam(QStringLiteral("b")).RawBytes(), QByteArray("\x00\x10zz", 4));
    EXPECT_TRUE(reader.ConfigList[0].Binary);
    EXPECT_FALSE(reader.LoadConfig(dir.filePath(QStringLiteral("missing.xml"))));
}

TEST_F(QzConfigTools, ProtectedDocumentOfInterleavedPathsPassesItsOwnCheck)
{
    // The document groups the parts by path, so the reader meets them in another order than the list.
    TqzConfigTools writer;
    writer.ChangeProtection = true;
    writer.AddConfigParam(QStringLiteral("A/x"), Variant(1));
    writer.AddConfigParam(QStringLiteral("B/y"), Variant(2));
    writer.AddConfigParam(QStringLiteral("A/z"), Variant(3));
    writer.AddConfigParam(QStringLiteral("top"), Variant(4));
    // A part of the name of a group stands beside it; later parts of the path go to the group.
    writer.AddConfigParam(QStringLiteral("A"), Variant(5));
    writer.AddConfigParam(QStringLiteral("A/w"), Variant(6));
    for (const bool compress : { false, true }) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        const QByteArray xml = writer.BuiltConfigString(QStringLiteral("qzConfig"), compress, true, false);
        TqzConfigTools reader;
        reader.ChangeProtection = true;
        ASSERT_TRUE(reader.ParseConfigString(xml)) << reader.Message.toStdString();
        QStringList order;
        for (const TqzConfigPart& part : reader.ConfigList)
            order << part.Param;
        // A group's parts are written together where the group first appears, so A/x, A/z and A/w
        // come first. The top-level A, added before A/w, comes after top. Protection passes in
        // both forms although this order differs from the list's.
        EXPECT_EQ(order.join(u','), u"A/x,A/z,A/w,B/y,top,A");
    }
}

// A nested document is read with its paths intact: a 100 000-deep one keeps its one path, a
// shallower one is written back as deep, and one whose paths together exceed MaxPathCharacters is
// refused. Builders emit nested g groups, with a p part on each level when asked, and one leaf at
// the bottom.
TEST_F(QzConfigTools, DeeplyNestedDocumentsAreReadOrRefusedWithoutRecursion)
{
    constexpr int depth = 100000;
    const auto nested = [](int Depth, bool PartOnEveryLevel) {
        QByteArray xml = "<qzConfig FormatVersion=\"2.0\">";
        for (int i = 0; i < Depth; ++i)
            xml += PartOnEveryLevel ? "<g><p>1</p>" : "<g>";
        xml += "<leaf>x</leaf>";
        for (int i = 0; i < Depth; ++i)
            xml += "</g>";
        return xml + "</qzConfig>";
    };

    // One part below 100 000 groups keeps its whole path.
    TqzConfigTools reader;
    ASSERT_TRUE(reader.ParseConfigString(nested(depth, false))) << reader.Message.toStdString();
    ASSERT_EQ(reader.GetListSize(), 1);
    const QString path = reader.ConfigList[0].Param;
    // The path is g/ once per group and then leaf: 2 × 100 000 + 4 = 200 004 characters.
    EXPECT_EQ(path.size(), 2 * depth + 4);
    EXPECT_TRUE(path.startsWith(u"g/g/") && path.endsWith(u"g/leaf"));
    EXPECT_EQ(reader.ConfigList[0].SORTL, path.toUpper());
    EXPECT_EQ(reader.GetConfigParam(path).ToString(), u"x");

    // A deep path is written back as deep as it was read.
    TqzConfigTools shallower;
    // A 2000-deep document is read, written and read again, and the single path comes back
    // unchanged.
    ASSERT_TRUE(shallower.ParseConfigString(nested(2000, false)));
    TqzConfigTools again;
    ASSERT_TRUE(
        again.ParseConfigString(shallower.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false)));
    ASSERT_EQ(again.GetListSize(), 1);
    EXPECT_EQ(again.ConfigList[0].Param, shallower.ConfigList[0].Param);

    // A part on every level makes paths of 10^10 characters together: the read fails by the limit
    // and keeps the parts read before, each with its whole path.
    TqzConfigTools refused;
    QString root;
    // With a part on every level, paths grow by two characters per level, so their total grows
    // with the square of the depth; reading stops with a message naming MaxPathCharacters.
    EXPECT_FALSE(refused.ParseConfigString(nested(depth, true)));
    EXPECT_EQ(refused.Message,
        QStringLiteral("the names of the document's parts exceed %1 characters")
            .arg(TqzConfigTools::MaxPathCharacters));
    const int kept = refused.GetListSize();
    ASSERT_GT(kept, 1000);
    EXPECT_EQ(refused.ConfigList.size(), size_t(kept));
    // The k-th kept part sits below k groups, so the last kept part's path has as many slashes as
    // there are parts kept.
    EXPECT_EQ(refused.ConfigList[size_t(kept - 1)].Param.count(u'/'), kept);
    qsizetype total = 0;
    for (const TqzConfigPart& part : std::as_const(refused.ConfigList))
        total += part.Param.size();
    // The kept paths together stay within the limit, so reading stops before a part that would
    // cross it, not after.
    EXPECT_LE(total, TqzConfigTools::MaxPathCharacters);
    // The throwing overload with a root out-parameter raises for the same document instead of
    // returning false.
    EXPECT_THROW(refused.ParseConfigString(nested(depth, true), root, true), Exception);
}

TEST_F(QzConfigTools, DeepDocumentsAreWrittenInSizeAndTimeLinearInTheirDepth)
{
    // Values below Depth groups in all, read from a document or added by their paths: one below a chain of
    // Depth groups or, with Branches, one at the end of each of Branches chains below a trunk of Trunk
    // groups.
    const auto filled = [](bool Read, int Depth, int Branches = 1, int Trunk = 0) {
        // Levels below the trunk are split among the branches: at 16000 levels, with a trunk of
        // 256 and 16 branches, each branch holds (16000 - 256) / 16 = 984 groups, so a leaf sits
        // 1240 deep.
        const int each = (Depth - Trunk) / Branches;
        auto tools = std::make_unique<TqzConfigTools>();
        if (Read) {
            // The read form opens Trunk groups, then per branch a b<n> group (or g when there is
            // one branch) with each - 1 more groups and the leaf, closing all in reverse.
            QByteArray xml = "<qzConfig FormatVersion=\"2.0\">" + QByteArray("<g>").repeated(Trunk);
            for (int branch = 0; branch < Branches; ++branch) {
                const QByteArray first = Branches > 1 ? "b" + QByteArray::number(branch) : "g";
                xml += "<" + first + ">" + QByteArray("<g>").repeated(each - 1) + "<leaf>x</leaf>"
                    + QByteArray("</g>").repeated(each - 1) + "</" + first + ">";
            }
            xml += QByteArray("</g>").repeated(Trunk) + "</qzConfig>";
            EXPECT_TRUE(tools->ParseConfigString(xml)) << tools->Message.toStdString();
        } else {
            for (int branch = 0; branch < Branches; ++branch) {
                // The added form builds the same path as pieces: Trunk times g, the branch name,
                // each - 1 times g, then leaf; with one branch and no trunk that is Depth groups,
                // hence Depth slashes.
                QStringList path(Trunk, QStringLiteral("g"));
                path << (Branches > 1 ? QStringLiteral("b%1").arg(branch) : QStringLiteral("g"));
                path << QStringList(each - 1, QStringLiteral("g")) << QStringLiteral("leaf");
                EXPECT_GE(tools->AddConfigParam(path, Variant(QStringLiteral("x"))), 0);
            }
        }
        return tools;
    };
    // Three measures, each of the least CPU time of writes taken in turn; the third, of paths, at the end.
    // Growth: linear writing takes 30 to 41 times as long at 64 times the depth (the indentation stops
    // growing at a depth between them). Depth: a document as large with as many groups, 13 times shallower
    // (16 branches below a trunk of 256 groups), pays the same for every byte and every block the allocator
    // hands out, so that what grows with the depth alone shows: linear writing takes 1.0 to 1.2 times as long
    // as the shallow one, also with every core busy; a term that hashes the path before each level takes 1.8
    // to 2.7 times when it costs a 46th of the write at 250 levels, 4.6 to 6.8 times at an eighth. The
    // sanitizers' allocator maps every block over 128 KiB afresh, and faulting it in costs several times the
    // write's own work and varies by a quarter under load, alike for both documents: there the depth measure
    // catches only a term that costs most of the write, and the paths measure at the end catches one on each
    // level of a part's path.
    const int smallDepth = qztest::Sanitized ? 1000 : 250;
    const int largeDepth = qztest::Sanitized ? 8000 : 16000;
    const int turns = qztest::Sanitized ? 4 : 24;
    const int growthLimit = qztest::Sanitized ? 40 : 80;
    const double depthLimit = qztest::Sanitized ? 1.75 : 1.5;
    // Each write is timed with qztest::LeastThreadCpuNs, and its output stays in Xml for the size
    // and round-trip checks below.
    auto write = [](TqzConfigTools& Tools, QByteArray& Xml) {
        return qztest::LeastThreadCpuNs(
            1, [&] { Xml = Tools.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false); });
    };
    // Load that spares one document in every turn and not the other makes one take high, while a cost that
    // grows with the depth makes every take high: a first measure over Limit times the second is taken once
    // more, both in Turns turns, and the take of the lesser ratio is kept.
    const auto lesser = [](std::pair<qint64, qint64> Taken, double Limit, int Turns, const auto& First,
                            const auto& Second) {
        // Only a first take at or above Limit times the second is measured again. The new pair
        // wins when its ratio is lower, compared by cross-multiplying without division. For
        // example, 300 against 100 ns at limit 1.5 is re-measured, and a new 220 against 180 wins,
        // since 220 × 100 < 300 × 180.
        if (double(Taken.first) >= Limit * double(Taken.second)) {
            const auto again = qztest::LeastInTurns(Turns, First, Second);
            if (double(again.first) * double(Taken.second) < double(Taken.first) * double(again.second))
                return again;
        }
        return Taken;
    };
    for (const bool read : { true, false }) {
        SCOPED_TRACE(read ? "read" : "added by its path");
        const qztest::TWarmHeap warm;
        const auto small = filled(read, smallDepth);
        const auto large = filled(read, largeDepth);
        const auto shallow = filled(read, largeDepth, 16, 256);
        QByteArray smallXml;
        QByteArray largeXml;
        QByteArray shallowXml;
        const auto writeLarge = [&] { return write(*large, largeXml); };
        const auto writeShallow = [&] { return write(*shallow, shallowXml); };
        const auto [smallNs, largeNs, shallowNs] = qztest::LeastOfEachInTurns(
            turns, [&] { return write(*small, smallXml); }, writeLarge, writeShallow);
        // largeDepth / smallDepth is 64 in the plain build (16000 / 250) and 8 under sanitizers;
        // the deep document must stay under three times that multiple of the small one's size.
        EXPECT_LT(largeXml.size(), 3 * (largeDepth / smallDepth) * smallXml.size());
        EXPECT_LT(largeNs, growthLimit * smallNs)
            << smallNs << " ns at " << smallDepth << " levels, " << largeNs << " ns at " << largeDepth;
        // The shallow document has as many groups, so its size must be within 1 % of the deep
        // one's, and the time ratio then isolates cost that grows with depth.
        EXPECT_NEAR(double(shallowXml.size()) / double(largeXml.size()), 1.0, 0.01);
        const auto [deepNs, asLargeNs]
            = lesser({ largeNs, shallowNs }, depthLimit, turns, writeLarge, writeShallow);
        EXPECT_LT(double(deepNs), depthLimit * double(asLargeNs))
            << deepNs << " ns at " << largeDepth << " levels, " << asLargeNs << " ns as large at "
            << 256 + (largeDepth - 256) / 16;
        struct Written {
            int depth;
            const TqzConfigTools& tools;
            const QByteArray& xml;
        };
        for (const Written& w :
            { Written { smallDepth, *small, smallXml }, Written { largeDepth, *large, largeXml } }) {
            TqzConfigTools again;
            EXPECT_TRUE(again.ParseConfigString(w.xml));
            EXPECT_EQ(again.GetListSize(), 1);
            if (again.GetListSize() == 1) {
                EXPECT_EQ(again.ConfigList[0].Param, std::as_const(w.tools.ConfigList)[0].Param);
                EXPECT_EQ(again.ConfigList[0].Param.count(u'/'), w.depth);
                EXPECT_EQ(again.ConfigList[0].Value.ToString(), u"x");
            }
        }
    }

    // Paths: every part's path is walked level by level, so many values at the end of the deepest chain make
    // that walk most of the write, and a cost on each level that grows with the path before it shows above
    // the bytes written, also where the sanitizers' allocator makes them dear. Such a cost is paid on the
    // path's text (hashing or copying it, which Qt does unchecked while the sanitizers check the walk's own
    // work), so the groups have names of 16 characters. The shallow document holds the same chain, whose last
    // group holds one value, and 16 times as many values a 16th of the way down: as many levels walked and
    // nearly the same text. Measured on one machine of 8 cores, idle and with two busy loops on each core:
    // linear writing takes 0.98 to 1.33 times as long for the deep one in the sanitizers' build, 0.80 to 1.25
    // in the plain one, where a take under heavier load went up to 1.72; hashing the path's text up to each
    // level, once a level, takes 2.1 to 7.3 times in the sanitizers' build and 7.5 to 8.4 times in the plain
    // one.
    const int parts = qztest::Sanitized ? 64 : 16;
    // Every group name is 16 characters plus a slash, so a trunk of Level - 1 groups is 17 ×
    // (Level - 1) characters; at Level 1000 that is 16 983.
    const QString group = QString(16, u'g') + u'/';
    const auto chainWith = [largeDepth, &group](int Level, int Count) {
        auto tools = std::make_unique<TqzConfigTools>();
        const QString chain = group.repeated(largeDepth - 1);
        // The chain's end value is added first, at the full depth, so it stays entry 0; the Count
        // values follow at Level.
        EXPECT_GE(tools->AddConfigParam(chain + QStringLiteral("end"), Variant(QStringLiteral("x"))), 0);
        const QString trunk = chain.left(group.size() * (Level - 1));
        for (int k = 0; k < Count; ++k)
            EXPECT_GE(
                tools->AddConfigParam(trunk + QStringLiteral("p%1").arg(k), Variant(QStringLiteral("x"))), 0);
        return tools;
    };
    const qztest::TWarmHeap warm;
    const auto deep = chainWith(largeDepth, parts);
    // The deep tools hold parts values at the chain's bottom; the shallow ones hold 16 times as
    // many a 16th of the way down, plus the same end value.
    const auto shallow = chainWith(largeDepth / 16, 16 * parts);
    QByteArray deepXml;
    QByteArray shallowXml;
    // Eight turns, and eight more over the limit: with every core busy, four once left the deep document
    // without a quiet one.
    const auto writeDeep = [&] { return write(*deep, deepXml); };
    const auto writeShallow = [&] { return write(*shallow, shallowXml); };
    const double pathsLimit = 1.6;
    const auto [deepNs, shallowNs]
        = lesser(qztest::LeastInTurns(8, writeDeep, writeShallow), pathsLimit, 8, writeDeep, writeShallow);
    // Sizes may differ by up to 8 %, since the shallow document's extra values sit on shorter
    // paths with less indentation.
    EXPECT_NEAR(double(shallowXml.size()) / double(deepXml.size()), 1.0, 0.08);
    EXPECT_LT(double(deepNs), pathsLimit * double(shallowNs))
        << deepNs << " ns with " << parts << " values below " << largeDepth << " levels, " << shallowNs
        << " ns with " << 16 * parts << " below " << largeDepth / 16;
    TqzConfigTools again;
    ASSERT_TRUE(again.ParseConfigString(deepXml)) << again.Message.toStdString();
    // parts + 1 counts the chain's end value and the parts values, which must read back in list
    // order.
    ASSERT_EQ(again.GetListSize(), parts + 1);
    for (int k = 0; k <= parts; ++k)
        EXPECT_EQ(
            again.ConfigList[std::size_t(k)].Param, std::as_const(deep->ConfigList)[std::size_t(k)].Param);
}

// Entries are added in blocks: the 101st part grows the list from 100 to 200 entries. Deleted
// entries are refilled lowest index first, then the first entry never used. Look-ups ignore case
// and return the earliest active match.
TEST_F(QzConfigTools, NewPartsTakeTheFirstFreeEntryAndLookupsTheFirstActiveMatch)
{
    TqzConfigTools tools;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(tools.AddConfigParam(QStringLiteral("p%1").arg(i), Variant(i)), i);
    EXPECT_EQ(tools.ConfigList.size(), 100u);
    EXPECT_EQ(tools.AddConfigParam(QStringLiteral("p100"), Variant(100)), 100);
    EXPECT_EQ(tools.ConfigList.size(), 200u);

    // Freed entries are taken lowest first, then the free end of the list.
    EXPECT_TRUE(tools.DeleteConfigParam(QStringLiteral("p50")));
    EXPECT_TRUE(tools.DeleteConfigParam(QStringLiteral("p7")));
    EXPECT_EQ(tools.GetConfigParamListId(QStringLiteral("p50")), -1);
    // Entries 7 and 50 were freed, so the next three parts take 7, 50 and then 101, the first
    // entry after p100; DUP takes 102 as a part of its own.
    EXPECT_EQ(tools.AddConfigParam(QStringLiteral("dup"), Variant(1)), 7);
    EXPECT_EQ(tools.AddConfigParam(QStringLiteral("dup"), Variant(2)), 50);
    EXPECT_EQ(tools.AddConfigParam(QStringLiteral("dup"), Variant(3)), 101);
    EXPECT_EQ(tools.AddConfigParam(QStringLiteral("DUP"), Variant(4)), 102);
    EXPECT_EQ(tools.GetConfigParam(QStringLiteral("Dup")).ToInt64(), 1);

    // Without multiple parameters one deletion removes the first match only.
    tools.AllowMultiParams = false;
    EXPECT_TRUE(tools.DeleteConfigParam(QStringLiteral("dup")));
    // Only the part at 7 was removed; the next match, at 50, is found, and without multiple
    // parameters the following add replaces it in place.
    EXPECT_EQ(tools.GetConfigParamListId(QStringLiteral("dup")), 50);
    EXPECT_EQ(tools.AddConfigParam(QStringLiteral("dup"), Variant(5)), 50);
    EXPECT_EQ(tools.GetConfigParam(QStringLiteral("dup")).ToInt64(), 5);
    tools.AllowMultiParams = true;
    EXPECT_TRUE(tools.DeleteConfigParam(QStringLiteral("dup")));
    EXPECT_FALSE(tools.ConfigParamExists(QStringLiteral("dup")));
    // Deleting with multiple parameters removes the parts at 50, 101 and 102 together; 101 p parts
    // minus p7 and p50 leave 99.
    EXPECT_EQ(tools.GetListSize(), 99);
}

// Each row edits ConfigList directly, behind the tools' back, then checks GetConfigParamListId for
// k and the entry AddConfigParam picks. Look-ups must reflect the edit, not anything built before
// it.
TEST_F(QzConfigTools, LookupsSeeDirectChangesOfTheList)
{
    const auto part = [](const QString& Name, int Value) {
        TqzConfigPart p;
        p.Active = true;
        p.Param = Name;
        p.SORTL = TqzConfigTools::GetKey(Name);
        p.Value = Variant(Value);
        return p;
    };
    struct Case {
        const char* name;
        std::function<void(TqzConfigList&)> change;
        int found; // GetConfigParamListId("k") afterwards
        int added; // the entry AddConfigParam takes afterwards
    };
    // Before each change: "a" at 0, "k" at 1 and 3, "b" at 2, free entries from 4 on.
    const Case cases[] = {
        { "entry deactivated", [](TqzConfigList& l) { l[1].Active = false; }, 3, 1 },
        { "key renamed", [](TqzConfigList& l) { l[1].SORTL = QStringLiteral("X"); }, 3, 4 },
        { "earlier entry takes the key", [&](TqzConfigList& l) { l[0] = part(QStringLiteral("k"), 9); }, 0,
            4 },
        { "free entry filled", [&](TqzConfigList& l) { l.at(4) = part(QStringLiteral("z"), 9); }, 1, 5 },
        { "part appended",
            [&](TqzConfigList& l) {
                // Cutting the list down to its four parts makes the pushed k land at 4, after the
                // k at 1, so the look-up still finds 1 and the next free entry is 5.
                l.resize(4);
                l.push_back(part(QStringLiteral("k"), 9));
            },
            1, 5 },
        { "whole list replaced",
            [&](TqzConfigList& l) {
                TqzConfigList other;
                other.push_back(part(QStringLiteral("b"), 0));
                other.push_back(part(QStringLiteral("k"), 0));
                // The replacement has no free entries, so the new part is appended at 2.
                l = other;
            },
            1, 2 },
        { "changed while iterating",
            [](TqzConfigList& l) {
                for (TqzConfigPart& p : l)
                    p.Active = p.Active && p.SORTL != u"A";
            },
            1, 0 },
        { "first entry erased", [](TqzConfigList& l) { l.erase(l.begin()); }, 0, 3 },
        { "list emptied", [](TqzConfigList& l) { l.clear(); }, -1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzConfigTools tools;
        tools.AddConfigParam(QStringLiteral("a"), Variant(0));
        tools.AddConfigParam(QStringLiteral("k"), Variant(1));
        tools.AddConfigParam(QStringLiteral("b"), Variant(2));
        tools.AddConfigParam(QStringLiteral("k"), Variant(3));
        ASSERT_EQ(tools.GetConfigParamListId(QStringLiteral("k")), 1);
        c.change(tools.ConfigList);
        EXPECT_EQ(tools.GetConfigParamListId(QStringLiteral("k")), c.found);
        EXPECT_EQ(tools.AddConfigParam(QStringLiteral("new"), Variant(4)), c.added);
        EXPECT_EQ(tools.GetConfigParamListId(QStringLiteral("new")), c.added);
    }
}

namespace {

// Renames part 1 to "c" through a reference taken before a look-up.
void RenameSecondPartAfterALookUp(TqzConfigTools& T)
{
    // The reference is taken before the look-up and written after it, the pattern the reference
    // test repeats.
    TqzConfigPart& b = T.ConfigList[1];
    ASSERT_TRUE(T.ConfigParamExists(QStringLiteral("a")));
    b.Param = QStringLiteral("c");
    b.SORTL = TqzConfigTools::GetKey(QStringLiteral("c"));
}

} // namespace

// Writes through references or iterators taken before a look-up must be seen by later look-ups.
// This holds even when the storage then moves through growth, reserve or a move away and back. The
// written document's element order shows the parts in index order, with d in the first free entry.
TEST_F(QzConfigTools, LookupsSeeWritesThroughReferencesKeptAcrossLookups)
{
    struct Case {
        const char* name;
        const char* parts; // the names of the first parts, from entry 0 on
        // Each change goes through a reference or an iterator taken before a look-up and written after
        // it.
        std::function<void(TqzConfigTools&)> change;
        const char* lookedUp;
        int found; // GetConfigParamListId(lookedUp) afterwards
        int added; // the entry AddConfigParam takes afterwards
        const char* order; // the parts' names in the written document
    };
    const Case cases[] = {
        { "part renamed through a reference", "a b",
            [](TqzConfigTools& t) {
                TqzConfigPart& b = t.ConfigList[1];
                ASSERT_TRUE(t.ConfigParamExists(QStringLiteral("b")));
                b.Param = QStringLiteral("c");
                b.SORTL = TqzConfigTools::GetKey(QStringLiteral("c"));
            },
            "c", 1, 2, "a c d" },
        { "part deactivated in a loop that looks names up", "a b c",
            [](TqzConfigTools& t) {
                // Each part is looked up while the loop holds a reference to it, and a is
                // deactivated through that reference, so d later reuses entry 0 and is written
                // first.
                for (TqzConfigPart& part : t.ConfigList)
                    if (t.ConfigParamExists(part.Param) && part.Param == u"a")
                        part.Active = false;
            },
            "a", -1, 0, "d b c" },
        { "part activated through an iterator", "a b c",
            [](TqzConfigTools& t) {
                // Entry 5 lies in the free tail of the 100-entry block; activating it by hand
                // leaves 3 and 4 free, so d takes 3 and the document lists a b c d e.
                const auto fifth = t.ConfigList.begin() + 5;
                ASSERT_FALSE(t.ConfigParamExists(QStringLiteral("e")));
                fifth->Active = true;
                fifth->Param = QStringLiteral("e");
                fifth->SORTL = TqzConfigTools::GetKey(QStringLiteral("e"));
                fifth->Value = Variant(5);
            },
            "e", 5, 3, "a b c d e" },
        { "key taken by an earlier part through a reference", "a b c",
            [](TqzConfigTools& t) {
                TqzConfigPart& a = t.ConfigList.front();
                // a at 0 takes c's key, so the earliest match for c becomes 0, while its element
                // is still written as a from its Param.
                ASSERT_EQ(t.GetConfigParamListId(QStringLiteral("c")), 2);
                a.SORTL = TqzConfigTools::GetKey(QStringLiteral("c"));
            },
            "c", 0, 3, "a b c d" },
        // Written through a reference, then the storage moves before the next look-up.
        { "part renamed through a reference, then the list grown", "a b",
            [](TqzConfigTools& t) {
                RenameSecondPartAfterALookUp(t);
                t.InitList(1000);
            },
            "c", 1, 2, "a c d" },
        { "part renamed through a reference, then one pushed past the capacity", "a b",
            [](TqzConfigTools& t) {
                RenameSecondPartAfterALookUp(t);
                const TqzConfigPart* storage = &std::as_const(t.ConfigList)[0];
                // Pushes empty parts until the first element's address changes, so the buffer
                // surely moved after the rename.
                while (&std::as_const(t.ConfigList)[0] == storage)
                    t.ConfigList.push_back(TqzConfigPart());
            },
            "c", 1, 2, "a c d" },
        { "part renamed through a reference, then room reserved", "a b",
            [](TqzConfigTools& t) {
                RenameSecondPartAfterALookUp(t);
                t.ConfigList.reserve(t.ConfigList.capacity() + 1);
            },
            "c", 1, 2, "a c d" },
        { "part deactivated through a reference, then room reserved", "a b c",
            [](TqzConfigTools& t) {
                TqzConfigPart& a = t.ConfigList[0];
                ASSERT_TRUE(t.ConfigParamExists(QStringLiteral("b")));
                a.Active = false;
                t.ConfigList.reserve(t.ConfigList.capacity() + 1);
            },
            "a", -1, 0, "d b c" },
        { "part renamed through a reference, then the list moved away and back", "a b",
            [](TqzConfigTools& t) {
                RenameSecondPartAfterALookUp(t);
                TqzConfigList away(std::move(t.ConfigList));
                t.ConfigList = std::move(away);
            },
            "c", 1, 2, "a c d" },
        { "part renamed through a reference, room reserved, then the list moved away and back", "a b",
            [](TqzConfigTools& t) {
                RenameSecondPartAfterALookUp(t);
                t.ConfigList.reserve(t.ConfigList.capacity() + 1);
                TqzConfigList away;
                away = std::move(t.ConfigList);
                t.ConfigList = std::move(away);
            },
            "c", 1, 2, "a c d" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzConfigTools tools;
        int value = 0;
        for (const QString& part : QString::fromLatin1(c.parts).split(u' '))
            tools.AddConfigParam(part, Variant(value++));
        // The change runs before any of the checks, so every look-up below meets the edited list.
        c.change(tools);
        const QString lookedUp = QString::fromLatin1(c.lookedUp);
        EXPECT_EQ(tools.GetConfigParamListId(lookedUp), c.found);
        EXPECT_EQ(tools.ConfigParamExists(lookedUp), c.found >= 0);
        if (c.found >= 0) {
            EXPECT_EQ(tools.GetConfigParam(lookedUp, Variant(-1)).ToInt64(),
                std::as_const(tools.ConfigList)[size_t(c.found)].Value.ToInt64());
        }
        // d goes to the first inactive entry as the change left it.
        EXPECT_EQ(tools.AddConfigParam(QStringLiteral("d"), Variant(3)), c.added);
        QStringList order;
        const IXMLDocument doc
            = Load(tools.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false));
        for (const IXMLNode child : doc.DocumentElement().ChildNodes())
            order << child.NodeName();
        EXPECT_EQ(order.join(u' '), QString::fromLatin1(c.order));
    }
}

TEST_F(QzConfigTools, LookupsAndNewEntriesAgreeWithAScanThroughRandomChanges)
{
    // Few names, so that parts share keys; changes through the tools and directly through the list.
    const QStringList names
        = { QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b/c"), QStringLiteral(" /b/ c"),
              QStringLiteral("1st"), QStringLiteral("x y"), QStringLiteral("x:y"), QStringLiteral("Grüße") };
    // Looked up after every step; or now and then, with room reserved between, so that writes through
    // kept references meet a move of the storage before the next look-up.
    for (const bool everyStep : { true, false }) {
        SCOPED_TRACE(everyStep ? "looked up after every step" : "looked up now and then");
        TqzConfigTools tools;
        const TqzConfigList& list = tools.ConfigList;
        // The reference answer: the first active entry whose SORTL equals the name's key, or -1.
        const auto scan = [&](const QString& Name) {
            const QString key = TqzConfigTools::GetKey(Name);
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].Active && list[i].SORTL == key)
                    return int(i);
            return -1;
        };
        // The entry an add must take: the first inactive one or, with none, the list's end.
        const auto firstFree = [&] {
            for (size_t i = 0; i < list.size(); ++i)
                if (!list[i].Active)
                    return int(i);
            return int(list.size());
        };
        // References and iterators are kept across look-ups and written later, while the list's storage
        // stays where it is.
        std::vector<TqzConfigPart*> kept;
        const TqzConfigPart* storage = nullptr;
        // Kept references end where the storage moves, even when it moves back to the address it left
        // (a copy moved in, then room reserved), so it is looked at after every change of it; and where
        // their entry is gone.
        const auto keepWhileInStorage = [&] {
            const TqzConfigPart* now = list.empty() ? nullptr : &list[0];
            if (now != storage) {
                kept.clear();
                storage = now;
            }
            // An erase or a shrink leaves pointers beyond the new size; they are dropped even when
            // the storage stayed.
            std::erase_if(kept, [&](const TqzConfigPart* P) { return P >= storage + list.size(); });
        };
        // Three kinds of hidden edits through a kept pointer: flip Active, assign a new key, or
        // change the key's first character in place between A and B.
        const auto writeThrough = [&](TqzConfigPart& Part, const QString& Name, unsigned How) {
            switch (How % 3) {
            case 0:
                Part.Active = !Part.Active;
                break;
            case 1:
                Part.SORTL = TqzConfigTools::GetKey(Name);
                break;
            default:
                // In place, without a new string.
                if (!Part.SORTL.isEmpty())
                    Part.SORTL[0] = Part.SORTL[0] == u'A' ? u'B' : u'A';
                break;
            }
        };
        // Two generators with fixed seeds keep the run repeatable; the second only decides when to
        // reserve and look up, so both modes draw the same edits from the first.
        std::mt19937 random(46);
        std::mt19937 sometimes(47);
        for (int step = 0; step < 6000; ++step) {
            const QString& name = names[qsizetype(random() % names.size())];
            const size_t at = list.empty() ? 0 : random() % list.size();
            // Three draws in 11 add, then delete, flip and rekey, rekey through at, push a part,
            // keep a pointer, write through one (two in 11), or erase, replace with a moved copy
            // or resize.
            switch (random() % 11) {
            case 0:
            case 1:
            case 2: {
                const int expected = firstFree();
                // Every add must land on the first inactive entry, whatever was edited directly
                // before.
                ASSERT_EQ(tools.AddConfigParam(name, Variant(step)), expected) << step;
                break;
            }
            case 3:
                tools.DeleteConfigParam(name);
                break;
            case 4:
                if (!list.empty()) {
                    TqzConfigPart& part = tools.ConfigList[at];
                    part.Active = !part.Active;
                    part.SORTL = TqzConfigTools::GetKey(name);
                }
                break;
            case 5:
                if (!list.empty())
                    tools.ConfigList.at(at).SORTL = TqzConfigTools::GetKey(name);
                break;
            case 6: {
                TqzConfigPart part;
                part.Active = random() % 2 == 0;
                part.SORTL = TqzConfigTools::GetKey(name);
                tools.ConfigList.push_back(part);
                break;
            }
            case 7:
                if (!list.empty()) {
                    switch (random() % 8) {
                    case 0:
                        kept.push_back(&*(tools.ConfigList.begin() + std::ptrdiff_t(at)));
                        break;
                    case 1:
                        kept.push_back(&tools.ConfigList.front());
                        break;
                    case 2:
                        kept.push_back(&tools.ConfigList.back());
                        break;
                    default:
                        kept.push_back(&tools.ConfigList[at]);
                        break;
                    }
                }
                break;
            case 8:
            case 9:
                if (!kept.empty())
                    writeThrough(*kept[random() % kept.size()], name, unsigned(random()));
                break;
            default:
                if (random() % 4 == 0 && !list.empty()) {
                    tools.ConfigList.erase(list.begin() + std::ptrdiff_t(at));
                } else if (random() % 3 == 0) {
                    // A copy moved in: new storage.
                    TqzConfigList copy(list);
                    tools.ConfigList = std::move(copy);
                } else {
                    // Resizing to at + 1 shrinks the list or leaves it at its size, dropping the
                    // entries past at.
                    tools.ConfigList.resize(at + 1);
                }
                break;
            }
            keepWhileInStorage();
            if (!everyStep && sometimes() % 4 == 0) {
                // Asking for one more than the capacity forces new storage, so pointers kept from
                // before are dropped by the call that follows.
                tools.ConfigList.reserve(list.capacity() + 1);
                keepWhileInStorage();
            }
            if (!everyStep && sometimes() % 3 != 0)
                continue;
            // Every name of the pool is checked, including those with no active part, where both
            // sides must give -1.
            for (const QString& n : names)
                ASSERT_EQ(tools.GetConfigParamListId(n), scan(n)) << step << " " << n.toStdString();
        }
    }
}

// GetKey must equal the upper-cased form that ElementSafeName gives, for stray slashes and blanks,
// xml prefixes, leading digits, colons, tabs, non-ASCII letters and empty names.
TEST_F(QzConfigTools, KeysAreTheUpperCasedElementSafeForm)
{
    const char* const names[] = { "plain", " /a/ 2b ", "//a//b/", "xmlData/XmLx/xm", "1st value", "a: b/9/_x",
        "/", " ", "", "a/\t/b", "Grüße/xml", "straße", "ab/ /cd", "\tTab:/:x" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString n = QString::fromUtf8(name);
        EXPECT_EQ(TqzConfigTools::GetKey(n), UpperCaseW(TqzConfigTools::ElementSafeName(n)));
    }
}

// Whole documents byte for byte: element order, indentation, escaping, element-safe names with their
// "Name", types, texts of every kind, Base64, compression and hashes.
TEST_F(QzConfigTools, WrittenDocumentsKeepTheirBytes)
{
    const TDateTime stamp = EncodeDateTime(2024, 2, 29, 13, 45, 7, 0);
    // One part of each value kind the writer tells apart; in the enhanced form each gets its Type
    // name, and the last is marked binary by the third argument.
    const auto everyType = [&](TqzConfigTools& T) {
        T.AddConfigParam(QStringLiteral("smallint"), Variant(std::int16_t(-7)));
        T.AddConfigParam(QStringLiteral("integer"), Variant(25));
        T.AddConfigParam(QStringLiteral("byte"), Variant(std::uint8_t(200)));
        T.AddConfigParam(QStringLiteral("int64"), Variant(Int64(-9007199254740993LL)));
        T.AddConfigParam(QStringLiteral("single"), Variant(1.1f));
        T.AddConfigParam(QStringLiteral("double"), Variant(-1234.0625));
        T.AddConfigParam(QStringLiteral("whole"), Variant(2.0));
        T.AddConfigParam(QStringLiteral("tiny"), Variant(1.5e-300));
        T.AddConfigParam(QStringLiteral("currency"), Variant(Currency::FromDouble(12.34)));
        T.AddConfigParam(QStringLiteral("stamp"), Variant::FromDate(stamp));
        T.AddConfigParam(QStringLiteral("date"), Variant::FromDate(EncodeDate(1999, 12, 31)));
        T.AddConfigParam(QStringLiteral("old"), Variant::FromDate(EncodeDateTime(1601, 1, 1, 0, 0, 0, 0)));
        T.AddConfigParam(QStringLiteral("yes"), Variant(true));
        T.AddConfigParam(QStringLiteral("no"), Variant(false));
        T.AddConfigParam(QStringLiteral("empty"), Variant());
        T.AddConfigParam(QStringLiteral("null"), Variant::Null());
        T.AddConfigParam(QStringLiteral("text"), Variant(QStringLiteral("Grüße <&> \"x\" 'y'")));
        T.AddConfigParam(QStringLiteral("blank"), Variant(QString()));
        T.AddConfigParam(QStringLiteral("lines"), Variant(QStringLiteral(" a\r\nb\tc\n ")));
        T.AddConfigParam(QStringLiteral("ansi"), Variant(QByteArray("bytes")));
        T.AddConfigParam(QStringLiteral("binary"), Variant(QByteArray("\x00\x01\xff\x80 bin", 9)), true);
    };
    // Names that need renaming, at the top level and in a group, where the written element carries
    // the given name in Name.
    const auto names = [](TqzConfigTools& T) {
        T.AddConfigParam(QStringLiteral("1st value"), Variant(1));
        T.AddConfigParam(QStringLiteral("xmlData"), Variant(2));
        T.AddConfigParam(QStringLiteral("a:b"), Variant(3));
        T.AddConfigParam(QStringLiteral("Grüße"), Variant(QStringLiteral("\U0001F600 \x01 ok")));
        T.AddConfigParam(QStringLiteral("my group/ 2b"), Variant(4));
        T.AddConfigParam(QStringLiteral("my group/xml:x"), Variant(5));
        T.AddConfigParam(QStringLiteral("//a//b/"), Variant(6));
    };
    // Non-ASCII letters stay in element names, while a digit at the start of 1é still gets the
    // underscore prefix.
    const auto scripts = [](TqzConfigTools& T) {
        T.AddConfigParam(QStringLiteral("Grüße x/straße:y"), Variant(1));
        T.AddConfigParam(QStringLiteral("b/Grüße x/\u4e2d 1"), Variant(2));
        T.AddConfigParam(QStringLiteral("Grüße x/z"), Variant(QStringLiteral("\u4e2d")));
        T.AddConfigParam(QStringLiteral("1\u00e9"), Variant(3));
    };
    // Interleaved, nested and repeated paths. The deletion runs with multiple parameters off, so
    // it removes only A/x at entry 0. C/w then reuses that entry and its group is written first.
    // Lower-case a stays an element of its own.
    const auto paths = [](TqzConfigTools& T) {
        T.AddConfigParam(QStringLiteral("A/x"), Variant(1));
        T.AddConfigParam(QStringLiteral("B/y"), Variant(2));
        T.AddConfigParam(QStringLiteral("top"), Variant(3));
        T.AddConfigParam(QStringLiteral("A/Sub/deep"), Variant(4));
        T.AddConfigParam(QStringLiteral("a/x"), Variant(5));
        T.AddConfigParam(QStringLiteral("A/z"), Variant(6));
        T.AddConfigParam(QStringLiteral("B/y"), Variant(7));
        T.AddConfigParam(QStringLiteral("A/Sub"), Variant(8));
        T.AddConfigParam(QStringLiteral("top"), Variant(9));
        T.AllowMultiParams = false;
        T.DeleteConfigParam(QStringLiteral("a/x"));
        T.AddConfigParam(QStringLiteral("C/w"), Variant(10));
    };
    // Attribute values of every kind are written in invariant text. With AllowNameAttribute, a
    // Name attribute replaces the renamed name. The part added with true is binary and written as
    // BINARY.
    const auto attributes = [](TqzConfigTools& T) {
        int id = T.AddConfigParam(QStringLiteral("a"), Variant(1));
        T.AddAttribute(id, QStringLiteral("text"), Variant(QStringLiteral("<&\"'\t\x02")));
        T.AddAttribute(id, QStringLiteral("int"), Variant(7));
        T.AddAttribute(id, QStringLiteral("yes"), Variant(true));
        T.AddAttribute(id, QStringLiteral("real"), Variant(0.5));
        T.AddAttribute(id, QStringLiteral("when"), Variant::FromDate(EncodeDate(2020, 5, 6)));
        T.AddAttribute(id, QStringLiteral("none"), Variant(QString()));
        T.AddAttribute(id, QStringLiteral("null"), Variant::Null());
        id = T.AddConfigParam(QStringLiteral("G/b c"), Variant(QStringLiteral("v")));
        T.AllowNameAttribute = true;
        T.AddAttribute(id, QStringLiteral("Name"), Variant(QStringLiteral("given")));
        T.AddAttribute(id, QStringLiteral("n"), Variant(QStringLiteral("1")));
        id = T.AddConfigParam(QStringLiteral("G/d"), Variant(2), true);
        T.AddAttribute(id, QStringLiteral("Name"), Variant(QStringLiteral("other")));
    };
    // A repeated name at the top level becomes two elements. Even the plain form writes Name for a
    // renamed element and keeps the added attribute.
    const auto flat = [](TqzConfigTools& T) {
        T.AddConfigParam(QStringLiteral("a"), Variant(1));
        const int id = T.AddConfigParam(QStringLiteral("1 b"), Variant(QStringLiteral("x")));
        T.AddAttribute(id, QStringLiteral("k"), Variant(QStringLiteral("v")));
        T.AddConfigParam(QStringLiteral("a"), Variant(2.5));
    };
    struct Case {
        const char* name;
        std::function<void(TqzConfigTools&)> fill;
        bool compress, enhanced, byAttribute, protect;
        const char* expected;
    };
    const Case cases[] = {
        { "every type", everyType, false, true, false, false,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\">\n"
            "  <smallint Type=\"SMALLINT\">-7</smallint>\n"
            "  <integer Type=\"INT\">25</integer>\n"
            "  <byte Type=\"BYTE\">200</byte>\n"
            "  <int64 Type=\"INT64\">-9007199254740993</int64>\n"
            "  <single Type=\"SINGLE\">1.1</single>\n"
            "  <double Type=\"DOUBLE\">-1234.0625</double>\n"
            "  <whole Type=\"DOUBLE\">2.</whole>\n"
            "  <tiny Type=\"DOUBLE\">1.5E-300</tiny>\n"
            "  <currency Type=\"CURRENCY\">12.34</currency>\n"
            "  <stamp Type=\"DATE\">2024-02-29 13:45:07</stamp>\n"
            "  <date Type=\"DATE\">1999-12-31</date>\n"
            "  <old Type=\"DATE\">1601-01-01</old>\n"
            "  <yes Type=\"BOOLEAN\">True</yes>\n"
            "  <no Type=\"BOOLEAN\">False</no>\n"
            "  <empty Type=\"EMPTY\" />\n"
            "  <null Type=\"NULL\" />\n"
            "  <text Type=\"UCS4STR\">Grüße &lt;&amp;&gt; \"x\" 'y'</text>\n"
            "  <blank Type=\"UCS4STR\" />\n"
            "  <lines Type=\"UCS4STR\"> a\r\n"
            "b\tc\n"
            " </lines>\n"
            "  <ansi Type=\"STRING\">bytes</ansi>\n"
            "  <binary Type=\"BINARY\">AAH/gCBiaW4A</binary>\n"
            "</qzConfig>\n" },
        { "every type plain", everyType, false, false, false, false,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\">\n"
            "  <smallint>-7</smallint>\n"
            "  <integer>25</integer>\n"
            "  <byte>200</byte>\n"
            "  <int64>-9007199254740993</int64>\n"
            "  <single>1.1</single>\n"
            "  <double>-1234.0625</double>\n"
            "  <whole>2</whole>\n"
            "  <tiny>1.5E-300</tiny>\n"
            "  <currency>12.34</currency>\n"
            "  <stamp>2024-02-29 13:45:07</stamp>\n"
            "  <date>1999-12-31</date>\n"
            "  <old>1601-01-01</old>\n"
            "  <yes>true</yes>\n"
            "  <no>false</no>\n"
            "  <empty />\n"
            "  <null />\n"
            "  <text>Grüße &lt;&amp;&gt; \"x\" 'y'</text>\n"
            "  <blank />\n"
            "  <lines> a\r\n"
            "b\tc\n"
            " </lines>\n"
            "  <ansi>bytes</ansi>\n"
            "  <binary Type=\"BINARY\">AAH/gCBiaW4A</binary>\n"
            "</qzConfig>\n" },
        { "every type compressed", everyType, true, true, false, true,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"true\" Encoding=\"Base64\" "
            "Hash=\"683D3829D78C23575C3942B3EF3A4504\">\n"
            "  <smallint Type=\"SMALLINT\">eNpjYmBg0DUHAACjAGc=</smallint>\n"
            "  <integer Type=\"INT\">eNpjYmBgMDIFAACrAGo=</integer>\n"
            "  <byte Type=\"BYTE\">eNpjZmBgMDIwAAABQgCW</byte>\n"
            "  <int64 Type=\"INT64\">eNoTZGBg0LU0MDA3tLQ0MjUxNzGwtDQGACBvA40=</int64>\n"
            "  <single Type=\"SINGLE\">eNpjZmBgMNQzBAABPACU</single>\n"
            "  <double Type=\"DOUBLE\">eNrjYmBg0DU0MjbRMzAzMgUACyMB/Q==</double>\n"
            "  <whole Type=\"DOUBLE\">eNpjYmBgMNIDAACkAGM=</whole>\n"
            "  <tiny Type=\"DOUBLE\">eNrjYGBgMNQzddU1NjAAAAeqAaI=</tiny>\n"
            "  <currency Type=\"CURRENCY\">eNpjZWBgMDTSMzYBAAMXAP4=</currency>\n"
            "  <stamp Type=\"DATE\">eNoTZmBgMDIwMtE1MNI1slQwNLYyMbUyMAcAJkMDyw==</stamp>\n"
            "  <date Type=\"DATE\">eNrjYmBgMLS0tNQ1NNI1NgQAC8UCCA==</date>\n"
            "  <old Type=\"DATE\">eNrjYmBgMDQzMNQFIwALGwHv</old>\n"
            "  <yes Type=\"BOOLEAN\">eNpjYWBgCCkqTQUABB0BpQ==</yes>\n"
            "  <no Type=\"BOOLEAN\">eNpjZWBgcEvMKU4FAAWnAfE=</no>\n"
            "  <empty Type=\"EMPTY\">eNpjYGBgAAAABAAB</empty>\n"
            "  <null Type=\"NULL\">eNpjYGBgAAAABAAB</null>\n"
            "  <text Type=\"UCS4STR\">eNoTZmBgcC86vOfw/FQFGzU7BaUKJQX1SnUAUDwGlg==</text>\n"
            "  <blank Type=\"UCS4STR\">eNpjYGBgAAAABAAB</blank>\n"
            "  <lines Type=\"UCS4STR\">eNrjZGBgUEjk5UriTOZSAAAIrAGa</lines>\n"
            "  <ansi Type=\"STRING\">eNpjZWBgSKosSS0GAAadAi0=</ansi>\n"
            "  <binary Type=\"BINARY\">eNrjZAACxv8NCkmZeQwADsIC4w==</binary>\n"
            "</qzConfig>\n" },
        { "names", names, false, true, false, true,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\" "
            "Hash=\"3C0E86F0FC6ACF884E65EEC893393870\">\n"
            "  <_1st_value Name=\"1st value\" Type=\"INT\">1</_1st_value>\n"
            "  <_xmlData Name=\"xmlData\" Type=\"INT\">2</_xmlData>\n"
            "  <a_b Name=\"a:b\" Type=\"INT\">3</a_b>\n"
            "  <Grüße Type=\"UCS4STR\">     ok</Grüße>\n"
            "  <my_group Name=\"my group\">\n"
            "    <_2b Name=\" 2b\" Type=\"INT\">4</_2b>\n"
            "    <_xml_x Name=\"xml:x\" Type=\"INT\">5</_xml_x>\n"
            "  </my_group>\n"
            "  <a>\n"
            "    <b Type=\"INT\">6</b>\n"
            "  </a>\n"
            "</qzConfig>\n" },
        { "other scripts", scripts, false, true, false, true,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\" "
            "Hash=\"3E3C61C04DBDE6F8004BDAC06069E2F4\">\n"
            "  <Grüße_x Name=\"Grüße x\">\n"
            "    <straße_y Name=\"straße:y\" Type=\"INT\">1</straße_y>\n"
            "    <z Type=\"UCS4STR\">中</z>\n"
            "  </Grüße_x>\n"
            "  <b>\n"
            "    <Grüße_x Name=\"Grüße x\">\n"
            "      <中_1 Name=\"中 1\" Type=\"INT\">2</中_1>\n"
            "    </Grüße_x>\n"
            "  </b>\n"
            "  <_1é Name=\"1é\" Type=\"INT\">3</_1é>\n"
            "</qzConfig>\n" },
        { "paths", paths, false, true, false, false,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\">\n"
            "  <C>\n"
            "    <w Type=\"INT\">10</w>\n"
            "  </C>\n"
            "  <B>\n"
            "    <y Type=\"INT\">7</y>\n"
            "  </B>\n"
            "  <top Type=\"INT\">3</top>\n"
            "  <A>\n"
            "    <Sub Type=\"INT\">8</Sub>\n"
            "    <z Type=\"INT\">6</z>\n"
            "  </A>\n"
            "  <a>\n"
            "    <x Type=\"INT\">5</x>\n"
            "  </a>\n"
            "  <top Type=\"INT\">9</top>\n"
            "</qzConfig>\n" },
        { "paths compressed", paths, true, false, false, false,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"true\" Encoding=\"Base64\">\n"
            "  <C>\n"
            "    <w>eNpjYmBgMDQAAACkAGQ=</w>\n"
            "  </C>\n"
            "  <B>\n"
            "    <y>eNpjZGBgMAcAAEEAOQ==</y>\n"
            "  </B>\n"
            "  <top>eNpjZGBgMAYAAD0ANQ==</top>\n"
            "  <A>\n"
            "    <Sub>eNpjZGBgsAAAAEIAOg==</Sub>\n"
            "    <z>eNpjZGBgMAMAAEAAOA==</z>\n"
            "  </A>\n"
            "  <a>\n"
            "    <x>eNpjZGBgMAUAAD8ANw==</x>\n"
            "  </a>\n"
            "  <top>eNpjZGBgsAQAAEMAOw==</top>\n"
            "</qzConfig>\n" },
        { "attributes", attributes, false, true, false, true,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\" "
            "Hash=\"E0B38A20F9048652F587863350A2CD7F\">\n"
            "  <a Type=\"INT\" text=\"&lt;&amp;&quot;'&#09; \" int=\"7\" yes=\"true\" real=\"0.5\" "
            "when=\"2020-05-06\" none=\"\" null=\"\">1</a>\n"
            "  <G>\n"
            "    <b_c Name=\"given\" Type=\"UCS4STR\" n=\"1\">v</b_c>\n"
            "    <d Type=\"BINARY\" Name=\"other\">Mg==</d>\n"
            "  </G>\n"
            "</qzConfig>\n" },
        { "names by attribute", flat, false, true, true, true,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\" "
            "Hash=\"6E32A0E06F3AA28E068EDA24480C82C5\">\n"
            "  <Field Name=\"a\" Type=\"INT\">1</Field>\n"
            "  <Field Name=\"1 b\" Type=\"UCS4STR\" k=\"v\">x</Field>\n"
            "  <Field Name=\"a\" Type=\"DOUBLE\">2.5</Field>\n"
            "</qzConfig>\n" },
        { "flat", flat, false, false, false, false,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qzConfig FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\">\n"
            "  <a>1</a>\n"
            "  <_1_b Name=\"1 b\" k=\"v\">x</_1_b>\n"
            "  <a>2.5</a>\n"
            "</qzConfig>\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzConfigTools tools;
        tools.ChangeProtection = c.protect;
        c.fill(tools);
        const QByteArray xml
            = tools.BuiltConfigString(QStringLiteral("qzConfig"), c.compress, c.enhanced, c.byAttribute);
        // Compared as std::string so that a mismatch prints both documents whole.
        EXPECT_EQ(xml.toStdString(), std::string(c.expected));
    }
}

TEST_F(QzConfigTools, LeadingFeffIsACharacterOfNamesAttributesAndValues)
{
    // An attribute named U+FEFF "Type" is an attribute of its own, never the part's type.
    const QString feff(QChar(0xFEFF));
    // U+FEFF, in UTF-8, starts two attribute names, q's Type value and r's element name. None may
    // be taken as the reserved attribute or as a Type: p stays text with two attributes, q stays
    // text, and the character stays in q's value and in r's name.
    const QByteArray xml = "<cfg><p \xef\xbb\xbfType=\"BINARY\" \xef\xbb\xbfName=\"n\">hello</p>"
                           "<q Type=\"\xef\xbb\xbf"
                           "BINARY\">&#xFEFF;hi</q><\xef\xbb\xbfr>1</\xef\xbb\xbfr></cfg>";
    const auto check = [&](TqzConfigTools& T) {
        ASSERT_EQ(T.GetListSize(), 3);
        const TqzConfigPart& p = T.ConfigList[0];
        EXPECT_EQ(p.Param, u"p");
        EXPECT_FALSE(p.Binary);
        EXPECT_EQ(p.Value.ToString(), u"hello");
        ASSERT_EQ(p.Attributes.size(), 2u);
        EXPECT_EQ(p.Attributes[0].Name, feff + QStringLiteral("Type"));
        EXPECT_EQ(p.Attributes[0].Value.ToString(), u"BINARY");
        EXPECT_EQ(p.Attributes[1].Name, feff + QStringLiteral("Name"));
        const TqzConfigPart& q = T.ConfigList[1];
        EXPECT_FALSE(q.Binary);
        EXPECT_EQ(q.Value.ToString(), feff + QStringLiteral("hi"));
        EXPECT_EQ(T.ConfigList[2].Param, feff + QStringLiteral("r"));
    };
    TqzConfigTools reader;
    ASSERT_TRUE(reader.ParseConfigString(xml)) << reader.Message.toStdString();
    check(reader);
    for (const bool compress : { false, true }) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        // Written back without Type attributes, plainly and compressed, the same three parts must
        // read back with the character intact.
        const QByteArray written = reader.BuiltConfigString(QStringLiteral("cfg"), compress, false, false);
        TqzConfigTools again;
        ASSERT_TRUE(again.ParseConfigString(written)) << again.Message.toStdString() << written.constData();
        ASSERT_EQ(again.GetListSize(), 3);
        EXPECT_EQ(again.ConfigList[0].Value.ToString(), u"hello");
        EXPECT_FALSE(again.ConfigList[0].Binary);
        ASSERT_EQ(again.ConfigList[0].Attributes.size(), 2u);
        EXPECT_EQ(again.ConfigList[0].Attributes[0].Name, feff + QStringLiteral("Type"));
        EXPECT_EQ(again.ConfigList[1].Value.ToString(), feff + QStringLiteral("hi"));
        EXPECT_EQ(again.ConfigList[2].Param, feff + QStringLiteral("r"));
    }
}
