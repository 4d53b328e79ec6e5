/*
 * Table-driven tests of the translation tools' static helpers. They cover telling connection
 * strings apart by kind, building connection strings, mapping two- and three-letter language
 * codes, stripping numeric suffixes from control names, mapping words to item kinds, and building
 * entry keys and paths and splitting paths back. Each test runs one helper over a table of inputs,
 * and SCOPED_TRACE names the failing row.
 */
#include "translation/qzTranslationTools.h"

#include "platform/rtl/SysUtils.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using T = TqzTranslationTools;

TEST(qzTranslationTools, ConnectionTypes)
{
    struct Case {
        const char* text;
        TqzTranslationConnectionType expected;
    };
    // Files are told apart by extension without regard to case: TVD and MDB give MDB, TVDX and XML
    // give XML, and this holds only for absolute Windows, UNC or Unix paths. Provider= and file
    // name= prefixes mark databases, and T4 matches in any case but not with a leading space.
    const Case cases[] = {
        { "c:\\data\\texts.TVD", qzTCT_MDB },
        { "C:\\data\\texts.mdb", qzTCT_MDB },
        { "\\\\server\\share\\texts.tvdx", qzTCT_XML },
        { "d:\\x\\qzlanguage.XML", qzTCT_XML },
        { "C:\\data\\texts.txt", qzTCT_Unknown },
        { "C:\\data.d\\texts", qzTCT_Unknown }, // the dot belongs to a folder
        { "texts.xml", qzTCT_Unknown },
        { "/home/user/qzlanguage.xml", qzTCT_XML },
        { "/srv/texts.tvd", qzTCT_MDB },
        { "/srv/texts", qzTCT_Unknown },
        { "Provider=SQLite;Data Source=/tmp/x.db", qzTCT_Database },
        { "file name=/etc/qzsyscfg.udl", qzTCT_Database },
        { "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\x.mdb", qzTCT_Database },
        { "t4", qzTCT_T4 },
        { " T4", qzTCT_Unknown },
        { "", qzTCT_Unknown },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(T::GetConnectionType(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(qzTranslationTools, ConnectionStringOfEachKind)
{
    // An MDB path is wrapped into an OLE DB connection string whose provider depends on the build.
    const QString mdb = T::GetConnectionString("C:\\Data\\Texts.Tvd");
    EXPECT_TRUE(mdb.startsWith("Provider=Microsoft.ACE.OLEDB.12.0;Data Source="))
        << mdb.toStdString(); // 64-bit build
    EXPECT_TRUE(mdb.endsWith("C:\\Data\\Texts.Tvd;Persist Security Info=False"));
    // XML paths and database strings come back unchanged, while T4 and unknown kinds throw.
    EXPECT_EQ(T::GetConnectionString("/x/a.xml"), "/x/a.xml");
    EXPECT_EQ(T::GetConnectionString("Provider=PostgreSQL;x"), "Provider=PostgreSQL;x");
    for (const char* s : { "T4", "texts.xml" }) {
        try {
            T::GetConnectionString(s);
            ADD_FAILURE() << s;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "unknwon connection type");
        }
    }
    // The default store is qzlanguage.xml beside the executable, and it is recognised as XML.
    EXPECT_EQ(T::GetDefaultConnectionString(), QCoreApplication::applicationDirPath() + "/qzlanguage.xml");
    EXPECT_EQ(T::GetConnectionType(T::GetDefaultConnectionString()), qzTCT_XML);
}

TEST(qzTranslationTools, LanguageCodes)
{
    struct Case {
        const char* code;
        const char* iso2;
        const char* iso3;
    };
    // Codes are upper-cased and looked up in a table; where the table gives no counterpart, the
    // other code is empty. Empty input and input longer than three letters fall back to EN and
    // ENG.
    const Case cases[] = {
        { "de", "DE", "DEU" },
        { "DEU", "DE", "DEU" },
        { "EN", "EN", "" },
        { "ENG", "", "ENG" },
        { "", "EN", "ENG" },
        { "GBR", "GB", "GBR" },
        { "an", "AN", "ANT" }, // kept from the 2007 table
        { "SS", "SS", "SSD" },
        { "cw", "CW", "" }, // not in the table
        { "abcd", "EN", "ENG" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(T::GetLanguageISO2Code(c.code), c.iso2);
        EXPECT_EQ(T::GetLanguageISO3Code(c.code), c.iso3);
    }
}

TEST(qzTranslationTools, RootControlNames)
{
    // A last underscore followed only by digits, or by nothing, is cut off before upper-casing;
    // any other character in the suffix keeps the whole name, so Edit_1a gives EDIT_1A and _7
    // gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        { "Edit_12", "EDIT" },
        { "Edit_", "EDIT" },
        { "Edit_1a", "EDIT_1A" },
        { "_7", "" },
        { "a_b_3", "A_B" },
        { "Edit", "EDIT" },
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(T::GetRootControlName(in), out);
    }
}

TEST(qzTranslationTools, ItemKindsAndWords)
{
    struct Case {
        const char* text;
        TqzTranslationItemType type;
    };
    // Whole words match without regard to case, singular or plural, and so do the single letters C
    // and M; control alone is not a component word, and a leading space defeats any match.
    const Case cases[] = {
        { "c", qzLIT_Component },
        { "Components", qzLIT_Component },
        { "CONTROLS", qzLIT_Component },
        { "control", qzLIT_Unknown },
        { "items", qzLIT_Item },
        { "M", qzLIT_Message },
        { "message", qzLIT_Message },
        { " M", qzLIT_Unknown },
        { "", qzLIT_Unknown },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(T::GetItemType(c.text), c.type);
    }
    // Short forms are single letters, and node kinds give an empty string.
    EXPECT_EQ(T::GetItemTypeStr(qzLIT_Component), "C");
    EXPECT_EQ(T::GetItemTypeStr(qzLIT_Message), "M");
    EXPECT_EQ(T::GetItemTypeStr(qzLIT_FormNode), "");
    // The flag picks the plural word.
    EXPECT_EQ(T::GetItemTypeLongStr(qzLIT_Item, true), "Items");
    EXPECT_EQ(T::GetItemTypeLongStr(qzLIT_Component, false), "Component");
    EXPECT_EQ(T::GetItemTypeLongStr(qzLIT_FormNode, true), "");
    EXPECT_EQ(T::GetItemTypeLongStr(qzLIT_Unknown, false), "");
}

TEST(qzTranslationTools, ItemKeys)
{
    struct Case {
        const char* form;
        const char* cls;
        const char* control;
        const char* key;
    };
    // Each part is trimmed, inner whitespace becomes underscores, the result is upper-cased and
    // parts are joined by dots. A blank form or class is skipped, but a control after other parts
    // always gets its dot, so F, C and an empty control give F.C. while a lone blank control gives
    // an empty key.
    const Case cases[] = {
        { "Main Form", "TButton", "btnOK", "MAIN_FORM.TBUTTON.BTNOK" },
        { "", "", "msgSaved", "MSGSAVED" },
        { "F", "C", "", "F.C." },
        { "", "", "  ", "" },
        { " a b ", "", "c", "A_B.C" },
        { "\tf\n", " ", "x y", "F.X_Y" },
        { "stra\xC3\x9F"
          "e",
            "", "k",
            "STRA\xC3\x9F"
            "E.K" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = T::GetItemKey(
            QString::fromUtf8(c.form), QString::fromUtf8(c.cls), QString::fromUtf8(c.control));
        EXPECT_EQ(key, QString::fromUtf8(c.key));
        TqzTranslationItem item = T::GetNewTranslationItem();
        item.Form = QString::fromUtf8(c.form);
        item.ClassName = QString::fromUtf8(c.cls);
        item.Control = QString::fromUtf8(c.control);
        // The key built from an item must equal the key built from its three names.
        EXPECT_EQ(T::GetItemKey(item), key);
    }
    // PrepareItemName applies the same trimming, underscores and upper-casing to one part.
    EXPECT_EQ(T::PrepareItemName("  new item\t"), "NEW_ITEM");
}

TEST(qzTranslationTools, PathsAndSplitPath)
{
    TqzTranslationItem item = T::GetNewTranslationItem();
    EXPECT_EQ(item.ItemType, qzLIT_Unknown);
    EXPECT_EQ(item.Status, qzTIS_Unknown);
    EXPECT_TRUE(item.Text.isEmpty() && item.Form.isEmpty());

    item.Control = "X";
    // An unknown kind has no kind segment, which leaves two slashes before the control.
    EXPECT_EQ(T::GetItemPath(item), "//X");
    item.ItemType = qzLIT_Message;
    item.Control = "MSGSAVED";
    EXPECT_EQ(T::GetItemPath(item), "/Messages/MSGSAVED");
    item = { qzLIT_Component, "MAINFORM", "TBUTTON", "BTNOK", "", "", qzTIS_Active };
    EXPECT_EQ(T::GetItemPath(item), "/Components/MAINFORM/TBUTTON/BTNOK");

    struct Case {
        const char* path;
        bool result;
        TqzTranslationItemType type;
        const char* form;
        const char* cls;
        const char* control;
    };
    // Fewer than two segments fail, and a leading slash is optional. A component path needs
    // exactly form, class and control, or all names come back empty while the result stays true;
    // items and messages take their first segment as the control.
    const Case cases[] = {
        { "/Components/MAINFORM/TBUTTON/BTNOK", true, qzLIT_Component, "MAINFORM", "TBUTTON", "BTNOK" },
        { "/Components/F/C", true, qzLIT_Component, "", "", "" },
        { "/Components/F/C/X/", true, qzLIT_Component, "", "", "" },
        { "Items/X/Y", true, qzLIT_Item, "", "", "X" },
        { "/Messages/", true, qzLIT_Message, "", "", "" },
        { "/Items", false, qzLIT_Unknown, "", "", "" },
        { "", false, qzLIT_Unknown, "", "", "" },
        { "/Other/X", true, qzLIT_Unknown, "", "", "" },
        { "//X", true, qzLIT_Unknown, "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The outputs start filled, so every row shows that SplitPath resets all four, even when
        // it returns false.
        TqzTranslationItemType type = qzLIT_MessageNode;
        QString form = "f", cls = "c", control = "x";
        EXPECT_EQ(T::SplitPath(c.path, type, form, cls, control), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(cls, c.cls);
        EXPECT_EQ(control, c.control);
    }
}
