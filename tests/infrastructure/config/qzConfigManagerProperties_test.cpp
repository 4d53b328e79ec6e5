/*
 * Tests the config manager's property lists, its in-memory list helpers and its XML node export
 * and import, once against each database backend given by the test parameter. Each test takes a
 * manager from the fixture's database Db and writes rows with SetConfigValue. It then reads them
 * back through the listing, recursive, sub-property or XML calls and checks names, order, value
 * types and paths. The helpers below turn property lists into string lists so that order and
 * content can be compared in one expectation.
 */
#include "infrastructure/config/qzConfigManager.h"

#include "infrastructure/documents/qzConfigTools.h"
#include "platform/rtl/DateUtils.h"
#include "platform/xml/XMLDoc.h"
#include "qzConfigManagerFixture.h"

using cfgtest::TBackend;

namespace {

// Gives the parameterized suite its own name while reusing the fixture's per-backend database Db
// and its manager factory.
class QzConfigProperties : public cfgtest::QzConfigManagerTest { };

// Keeps list order, so a comparison against a QStringList checks both which names came back and in
// what order.
QStringList Names(const TProperties& Properties)
{
    QStringList names;
    for (const TProperty& p : Properties)
        names << p.Name;
    return names;
}

// Same as Names but for SubName, which only the sub-property calls fill.
QStringList SubNames(const TProperties& Properties)
{
    QStringList names;
    for (const TProperty& p : Properties)
        names << p.SubName;
    return names;
}

// Writes one value per name under Key, with the name plus "-value" as its value (for example "b"
// stores "b-value"). A failed write aborts only this helper and prints the manager's Message.
void Set(TqzConfigManager& M, const QString& Key, const QStringList& Names)
{
    for (const QString& name : Names)
        ASSERT_TRUE(M.SetConfigValue(Key, name, Variant(name + QStringLiteral("-value"))))
            << M.Message().toStdString();
}

} // namespace

TEST_P(QzConfigProperties, PrefixSelectsNamesLiterallyAndWithCase)
{
    auto m = Db->Manager();
    const QString key = QStringLiteral("/p/node");
    Set(*m, key, { QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c") });
    Set(*m, key,
        { QStringLiteral("a_b"), QStringLiteral("axb"), QStringLiteral("a%c"), QStringLiteral("aXc"),
            QStringLiteral("Bb"), QStringLiteral("b\\x") });
    // Adds a child node named b_child. It shares the "b" prefix, but the expectations below show
    // that node rows never appear among the properties.
    ASSERT_TRUE(m->SetConfigValue(key + QStringLiteral("/b_child"), QStringLiteral("z"), 1));

    struct Case {
        const char* prefix;
        QStringList names;
    };
    // Prefixes are compared literally and with case. "a_" does not match "axb" and "a%" does not
    // match "aXc", as SQL LIKE wildcards would. "b" does not pick up "Bb", and the backslash in
    // "b\\" is taken as a plain character.
    const Case cases[] = {
        { "b", { QStringLiteral("b"), QStringLiteral("b\\x") } },
        { "B", { QStringLiteral("Bb") } },
        { "a_", { QStringLiteral("a_b") } },
        { "a%", { QStringLiteral("a%c") } },
        { "b\\", { QStringLiteral("b\\x") } },
        { "ax", { QStringLiteral("axb") } },
        { "q", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        TProperties props;
        // The last argument is the name prefix; an unmatched prefix such as "q" gives an empty
        // list, not a failure.
        ASSERT_TRUE(m->GetNodeProperties(key, props, true, false, false, QString::fromUtf8(c.prefix)));
        EXPECT_EQ(Names(props), c.names);
    }
    TProperties all;
    ASSERT_TRUE(m->GetNodeProperties(key, all));
    // Node rows are never values; the order is the database's KEYNAME order.
    EXPECT_EQ(all.size(), 9u);
    EXPECT_FALSE(Names(all).contains(QStringLiteral("b_child")));
    TProperties three;
    ASSERT_TRUE(m->GetNodeProperties(key, three));
    // Keeping only one-letter names shows A before b and c, and this order must hold on both
    // backends.
    three.erase(
        std::remove_if(three.begin(), three.end(), [](const TProperty& p) { return p.Name.size() != 1; }),
        three.end());
    EXPECT_EQ(Names(three), QStringList({ QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c") }));
}

TEST_P(QzConfigProperties, EntriesCarryTheRowAndItsValueAsAsked)
{
    auto m = Db->Manager();
    // The key has no leading slash and has a trailing one; the Path read back below is "/p/node",
    // so keys are normalized before they are stored.
    const QString key = QStringLiteral("p/node/");
    const TDateTime when = EncodeDateTime(2023, 5, 6, 7, 8, 9, 0);
    ASSERT_TRUE(m->SetConfigValue(
        key, QStringLiteral(" 42 "), Variant(7), QStringLiteral("INT"), QStringLiteral("alice"), when, true));
    // Stored with the BINARY type word, so the listing cases below can include or leave out this
    // row.
    ASSERT_TRUE(m->SetConfigValue(key, QStringLiteral("blob"), Variant(QStringLiteral("QUJD")), "BINARY"));

    TProperties props;
    ASSERT_TRUE(m->GetNodeProperties(key, props));
    ASSERT_EQ(props.size(), 2u);
    const TProperty& p = props[0];
    EXPECT_EQ(p.Name, u"42");
    EXPECT_EQ(p.SORTL, u"42");
    EXPECT_EQ(p.SORTLN, 42u);
    EXPECT_EQ(p.Id.size(), 32);
    EXPECT_EQ(p.DataType, u"INT");
    // Written as a plain int with type INT, the value comes back as Int64.
    EXPECT_TRUE(p.Value == Variant(Int64(7)));
    EXPECT_EQ(p.Path, u"/p/node");
    EXPECT_EQ(p.User, u"alice");
    // TDateTime counts days, so 1.0 / 86400 allows one second of difference.
    EXPECT_NEAR(p.Changed, when, 1.0 / 86400);
    EXPECT_TRUE(p.SubName.isEmpty());

    struct Case {
        const char* name;
        bool withValues, raw, withBinaries;
        QStringList names;
        TVarType firstType;
    };
    // Leaving out binaries drops the blob row. Asking for no values lists both rows with empty
    // values. Raw returns the stored text, so the INT row reads as a string.
    const Case cases[] = {
        { "values without binaries", true, false, false, { QStringLiteral("42") }, varInt64 },
        { "no values lists binaries unassigned", false, false, false,
            { QStringLiteral("42"), QStringLiteral("blob") }, varEmpty },
        { "raw", true, true, true, { QStringLiteral("42"), QStringLiteral("blob") }, varUString },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProperties list;
        ASSERT_TRUE(m->GetNodeProperties(
            key, list, c.withValues, c.raw, false, QString(), QByteArray(), false, c.withBinaries));
        EXPECT_EQ(Names(list), c.names);
        EXPECT_EQ(list[0].Value.VarType(), c.firstType);
    }

    // A missing node is an empty list unless it is to be created.
    TProperties none { TProperty() };
    EXPECT_TRUE(m->GetNodeProperties(QStringLiteral("/p/missing"), none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/p/missing")));
    // The fifth argument set to true creates the missing node, which NodeExists then reports.
    EXPECT_TRUE(m->GetNodeProperties(QStringLiteral("/p/missing"), none, true, false, true));
    EXPECT_TRUE(m->NodeExists(QStringLiteral("/p/missing")));
}

TEST_P(QzConfigProperties, OlderTableLayoutGivesNoChangeColumns)
{
    // The false argument builds the database with the older layout, which the TST_V1 check
    // confirms. That layout has no user, change time or dimension columns, so those fields stay
    // empty or zero.
    cfgtest::TConfigDb old(GetParam(), false);
    auto m = old.Manager();
    ASSERT_EQ(m->TableStructureType(), TST_V1);
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/o"), QStringLiteral("a"), Variant(1.5)));
    TProperties props;
    ASSERT_TRUE(m->GetNodeProperties(QStringLiteral("/o"), props));
    ASSERT_EQ(props.size(), 1u);
    EXPECT_TRUE(props[0].Value == Variant(1.5));
    EXPECT_EQ(props[0].DataType, u"DOUBLE");
    EXPECT_TRUE(props[0].User.isEmpty());
    EXPECT_EQ(props[0].Changed, 0);
    EXPECT_TRUE(props[0].Dimension.isEmpty());
}

TEST_P(QzConfigProperties, ExtendingAListReplacesNamesUnlessDuplicatesAreAllowed)
{
    auto m = Db->Manager();
    Set(*m, QStringLiteral("/x/one"), { QStringLiteral("a"), QStringLiteral("b") });
    TProperties props;
    TProperty kept;
    kept.Name = QStringLiteral("b");
    kept.Value = Variant(QStringLiteral("old"));
    TProperty other;
    other.Name = QStringLiteral("B");
    // Preloaded list: "B" differs from the stored "b" only by case, and "b" carries a stale value.
    props = { other, kept };
    ASSERT_TRUE(m->GetNodeProperties(
        QStringLiteral("/x/one"), props, true, false, false, QString(), QByteArray(), true, true, false));
    // With duplicates not allowed, "B" is kept as a distinct name and "b" keeps its place but
    // takes the stored "b-value". "a" is new and is appended.
    EXPECT_EQ(Names(props), QStringList({ QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("a") }));
    EXPECT_EQ(props[1].Value.ToString(), u"b-value");
    ASSERT_TRUE(m->GetNodeProperties(
        QStringLiteral("/x/one"), props, true, false, false, QString(), QByteArray(), true, true, true));
    // With duplicates allowed, both stored rows are appended again: the three entries plus two
    // makes five.
    EXPECT_EQ(props.size(), 5u);
}

TEST_P(QzConfigProperties, RecursivePropertiesKeepOneEntryPerName)
{
    auto m = Db->Manager();
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/r/a"), QStringLiteral("Color"), Variant(QStringLiteral("red"))));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/r/a"), QStringLiteral("Size"), 3));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/r/b"), QStringLiteral("Color"), Variant(QStringLiteral("blue"))));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/r"), QStringLiteral("Top"), 1));

    TProperties props;
    ASSERT_TRUE(m->GetRecursiveNodeProperties(QStringLiteral("/r"), props, true, false));
    // Color exists under both /r/a and /r/b but appears once, carrying the value and path of /r/b.
    EXPECT_EQ(Names(props),
        QStringList({ QStringLiteral("Top"), QStringLiteral("Color"), QStringLiteral("Size") }));
    EXPECT_EQ(props[1].Value.ToString(), u"blue");
    EXPECT_EQ(props[1].Path, u"/r/b");
    EXPECT_EQ(props[0].Path, u"/r");

    TProperties relative;
    // With the relative flag, paths are given below the requested node: "" for the node itself and
    // "/b" for its child. The key "r/" is normalized like any other.
    ASSERT_TRUE(m->GetRecursiveNodeProperties(QStringLiteral("r/"), relative, true, true));
    EXPECT_EQ(relative[1].Path, u"/b");
    EXPECT_EQ(relative[0].Path, u"");

    // Saved below another key by their relative paths, they rebuild the subtree.
    QStringList visited;
    // Each property is written at /copy plus its relative path. The callback receives that node
    // path plus the property name, in list order.
    ASSERT_TRUE(m->SaveNodeProperties(
        QStringLiteral("/copy"), relative, true, true, [&](const QString& CurNode) { visited << CurNode; }));
    EXPECT_EQ(visited,
        QStringList({ QStringLiteral("/copy/Top"), QStringLiteral("/copy/b/Color"),
            QStringLiteral("/copy/a/Size") }));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/copy/b"), QStringLiteral("Color"), 0).ToString(), u"blue");
    // The integer written as 3 comes back through the copy as Int64.
    EXPECT_TRUE(m->GetConfigValue(QStringLiteral("/copy/a"), QStringLiteral("Size"), 0) == Variant(Int64(3)));
}

TEST_P(QzConfigProperties, SubPropertiesTakeSeparatedAndNumberedNames)
{
    auto m = Db->Manager();
    const QString key = QStringLiteral("/s");
    Set(*m, key,
        { QStringLiteral("Item 2"), QStringLiteral("Item_10"), QStringLiteral("Item3"),
            QStringLiteral("Itemx"), QStringLiteral("Item"), QStringLiteral("Other") });
    TProperties props;
    // Only names made of the prefix followed by a separator or digits qualify: "Item 2", "Item_10"
    // and "Item3". "Itemx", bare "Item" and "Other" are left out, and SubName holds the remainder.
    ASSERT_TRUE(m->GetNodeSubProperties(key, props, QStringLiteral("Item"), true, false));
    QStringList subs = SubNames(props);
    // Without the last flag no order is checked, so the test sorts as text, where "10" comes
    // before "2".
    subs.sort();
    EXPECT_EQ(subs, QStringList({ QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("3") }));
    // With the last flag set, entries are ordered numerically (2, 3, 10). SORTL holds the
    // upper-cased name and SORTLN the number.
    ASSERT_TRUE(m->GetNodeSubProperties(key, props, QStringLiteral("Item"), true, true));
    EXPECT_EQ(
        SubNames(props), QStringList({ QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("10") }));
    EXPECT_EQ(props[2].SORTLN, 10u);
    EXPECT_EQ(props[2].SORTL, u"ITEM_10");
    EXPECT_EQ(props[0].Value.ToString(), u"Item 2-value");

    // An empty prefix without filtering returns all six names.
    ASSERT_TRUE(m->GetNodeSubProperties(key, props, QString(), false, false));
    EXPECT_EQ(props.size(), 6u);
}

TEST_P(QzConfigProperties, ListsInMemoryIgnoreCase)
{
    auto m = Db->Manager();
    m->SetUsername(QStringLiteral("bob"));
    TProperties props;
    for (const char* name : { "A", "B", "Color", "D" })
        EXPECT_FALSE(m->SetPropertyValueByName(QString::fromUtf8(name), Variant(1), props));
    EXPECT_EQ(props[2].User, u"bob");
    EXPECT_EQ(props[2].DataType, u"INT");
    // Entries created in memory by SetPropertyValueByName take the manager's user name and a type
    // word from the value, but get no Id.
    EXPECT_TRUE(props[2].Id.isEmpty());
    EXPECT_TRUE(
        m->SetPropertyValueByName(QStringLiteral("color"), QStringLiteral("sub"), Variant(2.5), props));
    EXPECT_EQ(props[2].Name, u"color");
    EXPECT_EQ(props[2].SubName, u"sub");
    EXPECT_EQ(props[2].DataType, u"DOUBLE");
    EXPECT_EQ(TqzConfigManager::GetPropertyIdByName(QStringLiteral("COLOR"), props), 2);
    EXPECT_EQ(m->GetPropertyValueByName(QStringLiteral("Color"), 0, props).ToDouble(), 2.5);

    // Deleting "b" removes "B"; a second delete finds nothing and returns false.
    EXPECT_TRUE(TqzConfigManager::DeletePropertyValueByName(QStringLiteral("b"), props));
    EXPECT_EQ(
        Names(props), QStringList({ QStringLiteral("A"), QStringLiteral("color"), QStringLiteral("D") }));
    EXPECT_FALSE(TqzConfigManager::DeletePropertyValueByName(QStringLiteral("b"), props));

    // A missing name yields the default and leaves the list alone unless the last argument is
    // true.
    EXPECT_EQ(m->GetPropertyValueByName(QStringLiteral("12"), Variant(true), props).ToBool(), true);
    EXPECT_EQ(props.size(), 3u);
    EXPECT_EQ(m->GetPropertyValueByName(QStringLiteral("12"), Variant(true), props, true).ToBool(), true);
    // With the last argument true, the default is appended as a full entry: type BOOLEAN, numeric
    // sort 12, a 32-character Id and the current user.
    ASSERT_EQ(props.size(), 4u);
    EXPECT_EQ(props[3].DataType, u"BOOLEAN");
    EXPECT_EQ(props[3].SORTLN, 12u);
    EXPECT_EQ(props[3].Id.size(), 32);
    EXPECT_EQ(props[3].User, u"bob");

    TProperties defaults;
    m->SetPropertyValueByName(QStringLiteral("D"), Variant(QStringLiteral("default d")), defaults);
    m->SetPropertyValueByName(QStringLiteral("E"), Variant(QStringLiteral("default e")), defaults);
    // The lookup tries props first, then defaults, then the given default value: "d" comes from
    // props (1), "e" from defaults, and "f" from neither (9).
    EXPECT_EQ(TqzConfigManager::GetPropertyValueByName(QStringLiteral("d"), 0, props, defaults).ToInt64(), 1);
    EXPECT_EQ(TqzConfigManager::GetPropertyValueByName(QStringLiteral("e"), 0, props, defaults).ToString(),
        u"default e");
    EXPECT_EQ(TqzConfigManager::GetPropertyValueByName(QStringLiteral("f"), 9, props, defaults).ToInt64(), 9);
}

TEST_P(QzConfigProperties, NodeDocumentsRoundTripEveryValueType)
{
    auto m = Db->Manager();
    const QString from = QStringLiteral("/doc/from");
    const QString to = QStringLiteral("/doc/to");
    const TDateTime stamp = EncodeDateTime(2024, 2, 29, 13, 45, 7, 0);
    struct Case {
        const char* name;
        Variant value;
        const char* typeWord; // as written to the row; empty for the value's own
        TVarType typeBack;
        Variant valueBack;
        const char* rowTypeBack;
    };
    // Every integer width comes back as Int64 and single as double. BINARY comes back as UCS4STR
    // text. "1st value" is a name that cannot be an XML element name as written, yet it still
    // round-trips.
    const std::vector<Case> cases = {
        { "text", Variant(QStringLiteral("Grüße <&>\r\nzwei")), "", varUString,
            Variant(QStringLiteral("Grüße <&>\r\nzwei")), "UCS4STR" },
        { "int", Variant(25), "", varInt64, Variant(Int64(25)), "INT64" },
        { "smallint", Variant(std::int16_t(-3)), "", varInt64, Variant(Int64(-3)), "INT64" },
        { "int64", Variant(Int64(1) << 40), "", varInt64, Variant(Int64(1) << 40), "INT64" },
        { "single", Variant(0.25f), "", varDouble, Variant(0.25), "DOUBLE" },
        { "double", Variant(2.0), "", varDouble, Variant(2.0), "DOUBLE" },
        { "date", Variant::FromDate(stamp), "", varDate, Variant::FromDate(stamp), "DATE" },
        { "bool", Variant(true), "", varBoolean, Variant(true), "BOOLEAN" },
        { "blob", Variant(QStringLiteral("QUJD")), "BINARY", varUString, Variant(QStringLiteral("QUJD")),
            "UCS4STR" },
        { "1st value", Variant(QStringLiteral("x")), "", varUString, Variant(QStringLiteral("x")),
            "UCS4STR" },
    };
    for (const Case& c : cases) {
        const QString word = QString::fromUtf8(c.typeWord);
        ASSERT_TRUE(word.isEmpty() ? m->SetConfigValue(from, QString::fromUtf8(c.name), c.value)
                                   : m->SetConfigValue(from, QString::fromUtf8(c.name), c.value, word));
    }
    const QByteArray xml = m->GetNodeXML(from);
    ASSERT_FALSE(xml.isEmpty()) << m->Message().toStdString();
    IXMLDocument doc = NewXMLDocument();
    doc.LoadFromBytes(xml);
    EXPECT_EQ(doc.DocumentElement().NodeName(), u"qzConfig");
    // Binary rows are written as texts.
    EXPECT_EQ(doc.DocumentElement()
                  .ChildNodes()
                  .FindNode(QStringLiteral("blob"))
                  .Attributes(QStringLiteral("Type"))
                  .toString(),
        u"UCS4STR");

    ASSERT_TRUE(m->SaveNodeXML(to, xml)) << m->Message().toStdString();
    TProperties props;
    ASSERT_TRUE(m->GetNodeProperties(to, props));
    ASSERT_EQ(props.size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns the index of the matching entry or a negative number, which the next assertion
        // rejects before indexing.
        const int id = TqzConfigManager::GetPropertyIdByName(QString::fromUtf8(c.name), props);
        ASSERT_GE(id, 0);
        const TProperty& p = props[size_t(id)];
        EXPECT_EQ(p.Value.VarType(), c.typeBack);
        EXPECT_TRUE(p.Value == c.valueBack) << p.Value.ToString().toStdString();
        EXPECT_EQ(p.DataType, QString::fromUtf8(c.rowTypeBack));
    }

    // A protected, compressed document of the same values reads back through the document tools.
    TqzConfigTools tools;
    ASSERT_TRUE(tools.ParseConfigString(xml));
    // Both the builder and the reader set ChangeProtection so the protected document can be
    // written and parsed again.
    tools.ChangeProtection = true;
    for (const bool compress : { false, true }) {
        const QByteArray protectedXml
            = tools.BuiltConfigString(QStringLiteral("qzConfig"), compress, true, false);
        TqzConfigTools reader;
        reader.ChangeProtection = true;
        ASSERT_TRUE(reader.ParseConfigString(protectedXml)) << reader.Message.toStdString();
        const QString node = to + (compress ? QStringLiteral("/compressed") : QStringLiteral("/plain"));
        ASSERT_TRUE(m->SaveNodeXML(node, protectedXml));
        TProperties back;
        ASSERT_TRUE(m->GetNodeProperties(node, back));
        ASSERT_EQ(back.size(), cases.size());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (compress ? " compressed" : ""));
            const Variant v
                = back[size_t(TqzConfigManager::GetPropertyIdByName(QString::fromUtf8(c.name), back))].Value;
            // Compressed values come back only as text, while uncompressed ones must equal the
            // expected values exactly.
            if (compress)
                EXPECT_EQ(v.VarType(), varUString);
            else
                EXPECT_TRUE(v == c.valueBack);
        }
    }

    // Malformed XML fails and leaves a message explaining why.
    EXPECT_FALSE(m->SaveNodeXML(to, "<broken"));
    EXPECT_FALSE(m->Message().isEmpty());
    // 100 000 levels with a part on each: the read fails by its limit on paths, before any write.
    QByteArray deep = "<qzConfig>";
    for (int i = 0; i < 100000; ++i)
        deep += "<g><p>1</p>";
    for (int i = 0; i < 100000; ++i)
        deep += "</g>";
    EXPECT_FALSE(m->SaveNodeXML(QStringLiteral("/doc/deep"), deep + "</qzConfig>"));
    EXPECT_TRUE(m->Message().contains(QStringLiteral("exceed"))) << m->Message().toStdString();
    // The failed read leaves no node behind, which shows that nothing was written.
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/doc/deep")));
    // Even a missing node exports a non-empty document.
    EXPECT_TRUE(m->GetNodeXML(QStringLiteral("/doc/none")).size() > 0);
}

TEST_P(QzConfigProperties, NodesDocumentListsNodesByKeyOrName)
{
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/n/a/x"), QStringLiteral("v"), 1));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/n/b"), QStringLiteral("v"), 1));
    struct Case {
        const char* name;
        bool recursive, relative, justNames;
        QStringList values;
    };
    // By key, entries are full keys without a leading slash and with a trailing one. With names or
    // relative keys they are given below /n, and recursion adds the grandchild a/x.
    const Case cases[] = {
        { "children by key", false, false, false, { QStringLiteral("n/a/"), QStringLiteral("n/b/") } },
        { "children by name", false, true, true, { QStringLiteral("a"), QStringLiteral("b") } },
        { "subtree by relative key", true, true, false,
            { QStringLiteral("a"), QStringLiteral("a/x"), QStringLiteral("b") } },
        { "subtree by key", true, false, false,
            { QStringLiteral("n/a/"), QStringLiteral("n/a/x/"), QStringLiteral("n/b/") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray xml = m->GetNodesXML(QStringLiteral("/n"), c.recursive, c.relative, c.justNames);
        TqzConfigTools reader;
        ASSERT_TRUE(reader.ParseConfigString(xml));
        // The node listing uses the root qzNodes, and each entry is a part whose Param is "Node".
        EXPECT_EQ(reader.RootNodeName, u"qzNodes");
        QStringList values;
        for (const TqzConfigPart& part : reader.ConfigList) {
            EXPECT_EQ(part.Param, u"Node");
            values << part.Value.ToString();
        }
        EXPECT_EQ(values, c.values);
    }
}

TEST_P(QzConfigProperties, SavingReportsAValueThatCannotBeWritten)
{
    // Set before the manager is created so it applies to this manager's connection.
    cfgtest::TTestRegistry::SetMachine(QStringLiteral("DbConReadRetries"), 1);
    auto m = Db->Manager();
    TProperties props;
    m->SetPropertyValueByName(QStringLiteral("a"), Variant(1), props);
    m->SetPropertyValueByName(QStringLiteral("b"), Variant(2), props);
    QStringList visited;
    // Dropping the table makes every later write and read fail.
    Db->Exec(QStringLiteral("DROP TABLE ") + Db->Table);
    EXPECT_FALSE(m->SaveNodeProperties(
        QStringLiteral("/w"), props, false, false, [&](const QString& CurNode) { visited << CurNode; }));
    EXPECT_FALSE(m->Message().isEmpty());
    // The callback runs for "a" before its write fails, and saving stops there, so "b" is never
    // reached.
    EXPECT_EQ(visited, QStringList({ QStringLiteral("/w/a") }));
    EXPECT_FALSE(m->SaveNodeXML(QStringLiteral("/w"), "<qzConfig><a>1</a></qzConfig>"));
    // Unlike the missing node above, a failing read gives an empty document.
    EXPECT_TRUE(m->GetNodeXML(QStringLiteral("/w")).isEmpty());
}

// Every test runs once per backend, and BackendName labels each instance.
INSTANTIATE_TEST_SUITE_P(Backends, QzConfigProperties,
    ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL), cfgtest::BackendName);
