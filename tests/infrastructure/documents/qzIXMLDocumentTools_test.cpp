/*
 * Checks how TqzIXMLDocumentTools::GetNode walks an element path from the document element down.
 * The path can be given as an initializer list, a slash-separated string or a TStringList. GetNode
 * returns elements that already exist and creates the ones that are missing. The last test shows
 * that GetAttribute treats an attribute that is present but empty differently from one that is
 * absent.
 */
#include "infrastructure/documents/qzIXMLDocumentTools.h"

#include <gtest/gtest.h>

TEST(qzIXMLDocumentTools, GetNodeCreatesPathOnceAndReusesIt)
{
    IXMLDocument doc = NewXMLDocument();
    IXMLNode app = TqzIXMLDocumentTools::GetNode(doc, { "qzTranslation", "Applications", "APP1" });
    ASSERT_TRUE(app);
    EXPECT_EQ(app.NodeName(), QStringLiteral("APP1"));
    EXPECT_EQ(doc.DocumentElement().NodeName(), QStringLiteral("qzTranslation"));
    // Snapshot of the serialized document, so the repeated lookups below can be shown to add
    // nothing.
    const QString before = doc.XML();

    EXPECT_EQ(TqzIXMLDocumentTools::GetNode(doc, { "qzTranslation", "Applications", "APP1" }), app);
    EXPECT_EQ(TqzIXMLDocumentTools::GetNode(doc, QStringLiteral("qzTranslation/Applications/APP1")), app);
    TStringList list;
    list.Add(QStringLiteral("qzTranslation"));
    list.Add(QStringLiteral("Applications"));
    // The two-element list stops at "Applications", so it must return the parent of the APP1
    // element created above.
    EXPECT_EQ(TqzIXMLDocumentTools::GetNode(doc, list), app.ParentNode());
    EXPECT_EQ(doc.XML(), before);
}

TEST(qzIXMLDocumentTools, GetNodeTakesFirstOfRepeatedNameAndAddsMissingOnRead)
{
    IXMLDocument doc = NewXMLDocument();
    doc.LoadFromXML(QStringLiteral("<root><A>first</A><A>second</A></root>"));
    EXPECT_EQ(TqzIXMLDocumentTools::GetNode(doc, { "root", "A" }).Text(), QStringLiteral("first"));

    IXMLNode missing = TqzIXMLDocumentTools::GetNode(doc, { "root", "Missing" });
    // A lookup of an absent element adds it as an empty last child of root, even though the call
    // is only a read.
    EXPECT_EQ(doc.DocumentElement().ChildNodes().Last(), missing);
    EXPECT_FALSE(missing.HasChildNodes());
    // Case counts: "a" is another element than "A".
    TqzIXMLDocumentTools::GetNode(doc, { "root", "a" });
    // Four children: the two loaded "A" elements, "Missing" and the new lowercase "a".
    EXPECT_EQ(doc.DocumentElement().ChildNodes().Count(), 4);
}

TEST(qzIXMLDocumentTools, EmptyPathsGiveNilAndBadNamesRaise)
{
    IXMLDocument doc = NewXMLDocument();
    EXPECT_FALSE(TqzIXMLDocumentTools::GetNode(doc, QString()));
    EXPECT_FALSE(TqzIXMLDocumentTools::GetNode(doc, TStringList()));
    // Empty paths return a null node without creating even a document element.
    EXPECT_TRUE(doc.IsEmptyDoc());

    // A trailing "/" asks for an element with an empty name; the elements before it stay.
    EXPECT_THROW(TqzIXMLDocumentTools::GetNode(doc, QStringLiteral("root/a/")), EXMLDocError);
    EXPECT_TRUE(TqzIXMLDocumentTools::GetNode(doc, { "root" }).ChildNodes().FindNode(QStringLiteral("a")));
    // A name containing a space is not a valid XML element name, so creating it raises instead of
    // returning null.
    EXPECT_THROW(TqzIXMLDocumentTools::GetNode(doc, { "root", "MY ITEM" }), EXMLDocError);
}

TEST(qzIXMLDocumentTools, GetAttributeDistinguishesEmptyFromMissing)
{
    IXMLDocument doc = NewXMLDocument();
    doc.LoadFromXML(QStringLiteral("<r><e Description=\"\"/><d Description=\"note\"/><n/></r>"));
    IXMLNodeList list = doc.DocumentElement().ChildNodes();
    const QString description = QStringLiteral("Description");
    // An attribute that is present but empty returns an empty string, not the default; only the
    // absent attribute on "n" falls back to "dflt".
    EXPECT_EQ(TqzIXMLDocumentTools::GetAttribute(list[QStringLiteral("e")], description, "dflt"), QString());
    EXPECT_EQ(TqzIXMLDocumentTools::GetAttribute(list[QStringLiteral("d")], description, "dflt"), "note");
    EXPECT_EQ(TqzIXMLDocumentTools::GetAttribute(list[QStringLiteral("n")], description, "dflt"), "dflt");
}
