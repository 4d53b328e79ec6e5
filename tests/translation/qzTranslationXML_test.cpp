/*
 * Tests for the XML language store, where each entry sits under
 * qzTranslation/Applications/<application>/Components, Items or Messages with one child element
 * per language. The XMLStore fixture gives each test a temporary folder and a file path in it. It
 * also has helpers to write a body behind a UTF-8 declaration, read the file back, walk a
 * slash-separated element path, and build message and component items. Most tests run a table of
 * cases under SCOPED_TRACE. Several clear TqzTranslationXMLStore's cache between steps, so that a
 * save working from what a load gathered can be compared with a save that reads the file afresh.
 */
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"
#include "translation/qzTranslationXML.h"

#include "infrastructure/documents/qzIXMLDocumentTools.h"
#include "platform/xml/XMLDoc.h"
#include "qzTestTools.h"
#include "qzTestTranslationItems.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A temporary folder with one language file in it.
class XMLStore : public ::testing::Test {
protected:
    // Dir is declared before File, and members are initialised in declaration order, so the folder
    // exists when File's path is built from it.
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("qzlanguage.xml"));

    void Write(const char* Body)
    {
        // Body must not carry its own declaration, because one is always put in front of it here.
        qztest::WriteBytes(File, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + Body);
    }

    IXMLDocument Reload() const { return LoadXMLDocument(File); }

    // Starts at the document element and takes the first child named by each segment in turn, so
    // "Applications/APP" reaches qzTranslation/Applications/APP. If any segment is missing, a null
    // node comes back and the test can assert on it.
    IXMLNode Node(const IXMLDocument& Doc, const QString& Path) const
    {
        IXMLNode node = Doc.DocumentElement();
        for (const QString& name : Path.split(QLatin1Char('/'))) {
            node = node.ChildNodes().FindNode(name);
            if (!node)
                return {};
        }
        return node;
    }

    // Only the message fields are set; Form and ClassName keep their defaults, so the entry's key
    // rests on Control alone.
    static TqzTranslationItem Message(
        const QString& Name, const QString& Text, const QString& Note = QString())
    {
        TqzTranslationItem item;
        item.ItemType = qzLIT_Message;
        item.Control = Name;
        item.Text = Text;
        item.Description = Note;
        return item;
    }

    // The text is derived from the control name, so Control "OK" gets the text "OK text".
    static TqzTranslationItem Component(const QString& Form, const QString& Cls, const QString& Control)
    {
        TqzTranslationItem item;
        item.ItemType = qzLIT_Component;
        item.Form = Form;
        item.ClassName = Cls;
        item.Control = Control;
        item.Text = Control + QStringLiteral(" text");
        return item;
    }
};

// Two forms with three controls, one item and one message: five entries in all, which is the count
// expected after a reload. Every entry has EN, only BTNOK and MSG_SAVED have DE, and a comment
// node sits before the message so that readers must pass over non-elements.
const char* const TwoFormsBody
    = "<qzTranslation><Applications><APP Languages=\"EN,DE\">"
      "<Components>"
      "<FORM1><TBUTTON><BTNOK><EN>OK</EN><DE>Gut</DE></BTNOK></TBUTTON>"
      "<TLABEL><LBL><EN>Label</EN></LBL></TLABEL></FORM1>"
      "<FORM2><TBUTTON><BTNX><EN>X</EN></BTNX></TBUTTON></FORM2>"
      "</Components>"
      "<Items><ITEM1><EN>Item one</EN></ITEM1></Items>"
      "<Messages><!-- notes --><MSG_SAVED><EN Description=\"shown after save\">Saved</EN>"
      "<DE>Gespeichert</DE></MSG_SAVED></Messages>"
      "</APP></Applications></qzTranslation>";

} // namespace

// The control " msgA " is stored as element MSGA, and the language "de" as element DE, under the
// application element APP. The first call builds the whole chain and reports it as new; a second
// call must return the same node and leave the XML as it was. A form name containing a blank, or
// an item of unknown kind, raises EXMLDocError.
TEST(qzTranslationTools, GetXMLNodeBuildsTheLanguageElementOnce)
{
    IXMLDocument doc = NewXMLDocument();
    TqzTranslation translation(QStringLiteral("/tmp/unused.xml"));
    translation.SetApplication(QStringLiteral("app"));
    translation.SetLanguageCodeISO2(QStringLiteral("de"));
    TqzTranslationItem item;
    item.ItemType = qzLIT_Message;
    item.Control = QStringLiteral(" msgA ");

    bool newNode = false;
    IXMLNode de = TqzTranslationTools::GetXMLNode(doc, translation, item, newNode);
    EXPECT_TRUE(newNode);
    EXPECT_EQ(de.NodeName(), QStringLiteral("DE"));
    QStringList chain;
    // Climbs through the element parents only; the walk stops at the document node, which is not
    // an element, so the chain starts at the root element.
    for (IXMLNode n = de; n && n.NodeType() == ntElement; n = n.ParentNode())
        chain.prepend(n.NodeName());
    EXPECT_EQ(
        chain.join(QLatin1Char('/')), QStringLiteral("qzTranslation/Applications/APP/Messages/MSGA/DE"));

    const QString before = doc.XML();
    EXPECT_EQ(TqzTranslationTools::GetXMLNode(doc, translation, item, newNode), de);
    EXPECT_FALSE(newNode);
    EXPECT_EQ(doc.XML(), before);

    item.ItemType = qzLIT_Component;
    item.Form = QStringLiteral("main form");
    EXPECT_THROW(TqzTranslationTools::GetXMLNode(doc, translation, item, newNode), EXMLDocError);
    item.ItemType = qzLIT_Unknown;
    EXPECT_THROW(TqzTranslationTools::GetXMLNode(doc, translation, item, newNode), EXMLDocError);
}

// The same raw string is passed as text and as description, so both must come out alike. Lone LF
// becomes CR LF, CR LF and a lone CR stay as they are, the ends are trimmed, and text made only of
// blanks ends up empty.
TEST_F(XMLStore, IntakeTrimsNamesAndTextsAndMakesLineBreaksCrLf)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // For example, " \tText\r\n" loses the tab, the blanks and the trailing break and becomes
    // "Text", while "x\n\ny" becomes "x\r\n\r\ny".
    const Case cases[] = {
        { "surrounding blanks and breaks", QStringLiteral(" \tText\r\n"), QStringLiteral("Text") },
        { "inner LF", QStringLiteral("a\nb"), QStringLiteral("a\r\nb") },
        { "CR LF stays", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb") },
        { "lone CR stays", QStringLiteral("a\rb"), QStringLiteral("a\rb") },
        { "leading LF inside", QStringLiteral("x\n\ny"), QStringLiteral("x\r\n\r\ny") },
        { "only blanks", QStringLiteral(" \r\n "), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzTranslation t(File);
        t.IntakeItem(qzLIT_Component, QStringLiteral(" main form "), QStringLiteral("tButton"),
            QStringLiteral(" btnOk"), c.text, c.text);
        ASSERT_EQ(t.Items.Count(), 1);
        // Names are trimmed and upper-cased. The blank inside the form name stays in Form ("MAIN
        // FORM") but becomes an underscore in the key ("MAIN_FORM.TBUTTON.BTNOK").
        const TqzTranslationItem& item = t.Items.Items(QStringLiteral("MAIN_FORM.TBUTTON.BTNOK"));
        EXPECT_EQ(item.Form, QStringLiteral("MAIN FORM"));
        EXPECT_EQ(item.ClassName, QStringLiteral("TBUTTON"));
        EXPECT_EQ(item.Control, QStringLiteral("BTNOK"));
        EXPECT_EQ(item.Text, c.expected);
        EXPECT_EQ(item.Description, c.expected);
        EXPECT_EQ(item.Status, qzTIS_Active);
    }
}

// Loading and saving three times in a row must give the same texts each time, so the conversion
// settles after the first pass and a save writes nothing that the next load would change again.
TEST_F(XMLStore, TextsComeBackTrimmedWithCrLfAndStayStableAcrossSaves)
{
    Write("<qzTranslation><Applications><APP Languages=\"EN\"><Messages>"
          "<A><EN> lead\ninner\r\n</EN></A><B><EN>one\r\ntwo</EN></B>"
          "</Messages></APP></Applications></qzTranslation>");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TqzTranslation t(File);
        ASSERT_TRUE(t.Load(QStringLiteral("app"), QStringLiteral("EN")));
        // The lower-case key "a" finds the element A, so GetMetaTag matches names without regard
        // to case. " lead\ninner\r\n" is trimmed at both ends and its inner LF becomes CR LF.
        EXPECT_EQ(t.GetMetaTag(QStringLiteral("a"), QString()), QStringLiteral("lead\r\ninner"));
        EXPECT_EQ(t.GetMetaTag(QStringLiteral("b"), QString()), QStringLiteral("one\r\ntwo"));
        ASSERT_TRUE(t.Save(true));
    }
}

// Each case is one language element under its own message. Character references and CDATA are used
// to put exact control characters into both the text and the Description attribute, so the two
// paths can be compared.
TEST_F(XMLStore, LoadConvertsTextsAndNotesAsTheIntakeDoes)
{
    struct Case {
        const char* name;
        const char* element; // the content of the language element, notes as its attribute
        QString text;
        QString note;
    };
    // Texts and notes are treated differently. In a text a lone CR becomes CR LF (x&#13;y reads as
    // "x\r\ny"), but in a note it stays ("x\ry"). Both turn a lone LF into CR LF. Only the ends
    // are trimmed, so a tab inside survives, and a leading U+FEFF is not treated as blank.
    const Case cases[] = {
        { "scripts and a character beyond the BMP",
            "<EN>\xc3\xa4 \xd0\x96 \xe4\xb8\xad \xf0\x9f\x98\x80</EN>", QStringLiteral("ä Ж 中 😀"),
            QString() },
        { "blanks and breaks around, long ASCII inside",
            "<EN Description=\" &#9; a note &#10;\">\n\t  a longer ASCII text \r\n</EN>",
            QStringLiteral("a longer ASCII text"), QStringLiteral("a note") },
        { "lone CR: a break in the text, kept in the note", "<EN Description=\"x&#13;y\">x&#13;y</EN>",
            QStringLiteral("x\r\ny"), QStringLiteral("x\ry") },
        { "CR before CR LF", "<EN Description=\"x&#13;&#13;&#10;y\">x&#13;&#13;&#10;y</EN>",
            QStringLiteral("x\r\n\r\ny"), QStringLiteral("x\r\r\ny") },
        { "LF and CR LF", "<EN Description=\"a&#10;b&#13;&#10;c\">a\nb&#13;&#10;c</EN>",
            QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a\r\nb\r\nc") },
        { "text and CDATA around a comment", "<EN>a<!-- x --><![CDATA[ <b> ]]>\xc3\xa4</EN>",
            QStringLiteral("a <b> ä"), QString() },
        { "empty and blank", "<EN Description=\" \"></EN>", QString(), QString() },
        { "text and note beginning with U+FEFF", "<EN Description=\"&#xFEFF;n\">\xef\xbb\xbft</EN>",
            QStringLiteral("\uFEFFt"), QStringLiteral("\uFEFFn") },
        { "encoded surrogate reads as the conversion reads it", "<EN>x&#xD800;y</EN>",
            QString::fromUtf8("x\xed\xa0\x80y"), QString() },
        { "long ASCII with a break, a tab and a character at the edges of sixteen bytes",
            "<EN Description=\"0123456789abcde&#13;f0123456789abcdef\">0123456789abcdef\nghijklmnopqrstu"
            "\xc3\xa4vwxyz\t123456789ABCDEF0123456789abcdef</EN>",
            QString::fromUtf8(
                "0123456789abcdef\r\nghijklmnopqrstu\xc3\xa4vwxyz\t123456789ABCDEF0123456789abcdef"),
            QStringLiteral("0123456789abcde\rf0123456789abcdef") },
    };
    // The elements are named M0, M1, and so on, so case i is found under key "M" followed by its
    // index.
    QByteArray body = "<qzTranslation><Applications><APP Languages=\"EN\"><Messages>";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        body += "<M" + QByteArray::number(qulonglong(i)) + ">" + cases[i].element + "</M"
            + QByteArray::number(qulonglong(i)) + ">";
    body += "</Messages></APP></Applications></qzTranslation>";
    Write(body.constData());
    TqzTranslation t(File);
    // The application is given in upper case here, while other tests use "app"; both forms must
    // reach the same element.
    ASSERT_TRUE(t.Load(QStringLiteral("APP"), QStringLiteral("EN")));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const TqzTranslationItem* item = t.Items.Find(QStringLiteral("M%1").arg(i));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Text, cases[i].text);
        EXPECT_EQ(item->Description, cases[i].note);
    }
}

// A save right after a load finds the elements among what the load gathered; it must write what
// a save of the file read afresh writes, whatever the names and their repeats.
TEST_F(XMLStore, SavesAfterALoadWriteWhatSavesOfAFileReadAfreshWrite)
{
    // The file holds names that differ only in case (btnOk and BTNOK), a repeated control, a name
    // with a dot, a language given twice, repeated classes and forms, an entry with only DE, and a
    // lower-case item name. A save must handle each of these the same way whether or not it works
    // from the load's gathered elements.
    Write("<qzTranslation><Applications><APP Languages=\"EN,DE\"><Components>"
          "<FORM1><TBUTTON><btnOk><EN>lower</EN></btnOk><BTNOK><EN>upper</EN><DE>oben</DE></BTNOK>"
          "<BTNOK><EN>second</EN></BTNOK><A.B><EN>dots</EN><EN>twice</EN></A.B></TBUTTON>"
          "<TBUTTON><BTNX><EN>second class</EN></BTNX></TBUTTON><!-- note --></FORM1>"
          "<FORM1><TLABEL><LBL><EN>second form</EN></LBL></TLABEL></FORM1>"
          "<FORM2><TEDIT><ED1><DE>nur</DE></ED1><ED2><EN>two</EN><DE>zwei</DE></ED2></TEDIT></FORM2>"
          "</Components><Items><ITEM1><EN>i1</EN></ITEM1><item2><EN>i2</EN></item2></Items>"
          "<Messages><MSG1><EN Description=\"n\">m1</EN><DE>m1 de</DE></MSG1></Messages>"
          "</APP></Applications></qzTranslation>");
    // Kept so that each run of the lambda starts again from exactly these bytes.
    const QByteArray original = qztest::ReadBytes(File);
    struct Case {
        const char* name;
        bool overwrite;
        bool deleting;
    };
    const Case cases[] = {
        { "overwriting", true, false },
        { "keeping stored texts", false, false },
        { "deleting an entry on the way", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call restores the original file and clears the cache, so both calls start from the
        // same state. With afresh, the cache is also cleared before every save, which forces the
        // save to read the file anew instead of using what the load gathered.
        const auto save = [&](bool afresh) {
            qztest::WriteBytes(File, original);
            TqzTranslationXMLStore::ClearCache();
            TqzTranslationManager manager;
            manager.ConnectionString = File;
            manager.Application = QStringLiteral("APP");
            manager.LoadTranslations();
            // FR appears nowhere in the file, so the saves must also create language elements and
            // add FR to the application's language list.
            manager.AddTranslation(QStringLiteral("FR"));
            // Two rounds: the second save finds what the first one added.
            for (int round = 0; round < 2; ++round) {
                for (auto& [code, translation] : manager.Translations) {
                    for (auto& [key, item] : translation->Items)
                        item.Text += QStringLiteral(" ") + code + QStringLiteral(" \u00e4");
                    qztest::PutItem(*translation,
                        Message(QStringLiteral("NEW_%1_").arg(round) + code, QStringLiteral("new")));
                    // Only EN deletes: round 0 removes a component entry and round 1 a message, so
                    // pruning happens after additions in the same file.
                    if (c.deleting && code == QStringLiteral("EN"))
                        translation->DeleteItem(
                            round == 0 ? QStringLiteral("FORM2.TEDIT.ED2") : QStringLiteral("MSG1"));
                }
                if (afresh)
                    TqzTranslationXMLStore::ClearCache();
                manager.SaveTranslations(c.overwrite);
            }
            // A load after the saves reads what they added.
            TqzTranslation reread(File);
            reread.Load(QStringLiteral("APP"), QStringLiteral("FR"));
            EXPECT_TRUE(reread.Items.ContainsKey(QStringLiteral("NEW_1_FR")));
            return qztest::ReadBytes(File);
        };
        // The gathered save must differ from the original and must match the afresh save byte for
        // byte.
        const QByteArray gathered = save(false);
        EXPECT_NE(gathered, original);
        EXPECT_EQ(gathered, save(true));
    }
}

// A save skips the texts it wrote itself the save before, but not once another save rewrote them.
TEST_F(XMLStore, SavingAgainRestoresTextsAnotherSaveRewrote)
{
    Write("<qzTranslation><Applications><APP Languages=\"EN,DE\"><Components><FORM1><TBUTTON>"
          "<BTNOK><EN Description=\"n\">ok</EN><DE>gut\nzwei</DE></BTNOK><BTNX><DE>x</DE></BTNX>"
          "</TBUTTON></FORM1></Components></APP></Applications></qzTranslation>");
    const QByteArray original = qztest::ReadBytes(File);
    // The manager saves, another translation object saves a DE text for the same control under
    // lower-case names, and then the manager saves again with overwrite on. That last save must
    // write its own texts back over the other object's change.
    const auto save = [&](bool afresh) {
        qztest::WriteBytes(File, original);
        TqzTranslationXMLStore::ClearCache();
        TqzTranslationManager manager;
        manager.ConnectionString = File;
        manager.Application = QStringLiteral("APP");
        manager.LoadTranslations();
        manager.SaveTranslations(true);
        TqzTranslation other(File);
        other.SetApplication(QStringLiteral("APP"));
        other.SetLanguageCodeISO2(QStringLiteral("DE"));
        // Names the gathered entries do not hold as they are: the save walks to the element.
        TqzTranslationItem item
            = Component(QStringLiteral("form1"), QStringLiteral("tbutton"), QStringLiteral("btnok"));
        item.Text = QStringLiteral("from elsewhere");
        item.Description = QStringLiteral("a note from elsewhere");
        qztest::PutItem(other, item);
        if (afresh)
            TqzTranslationXMLStore::ClearCache();
        other.Save(true);
        if (afresh)
            TqzTranslationXMLStore::ClearCache();
        manager.SaveTranslations(true);
        return qztest::ReadBytes(File);
    };
    const QByteArray result = save(false);
    // The original "gut\nzwei" was loaded as "gut\r\nzwei"; finding it in the result shows the
    // manager's last save restored the DE text that the other save had replaced.
    EXPECT_TRUE(result.contains("gut\r\nzwei")) << result.constData();
    EXPECT_EQ(result, save(true));
}

// The form filter limits only components: items and messages load whatever it says. A filter that
// names no form leaves just ITEM1 and MSG_SAVED.
TEST_F(XMLStore, LoadReadsFormFilterItemsMessagesAndMissingLanguages)
{
    Write(TwoFormsBody);
    struct Case {
        const char* name;
        QString language;
        QString form;
        QStringList keys;
    };
    // The filter " form1 " is trimmed and compared without regard to case. Loading DE still yields
    // all five keys, because entries without a DE element are loaded with empty text.
    const Case cases[] = {
        { "all forms", QStringLiteral("EN"), QString(),
            { "FORM1.TBUTTON.BTNOK", "FORM1.TLABEL.LBL", "FORM2.TBUTTON.BTNX", "ITEM1", "MSG_SAVED" } },
        { "form filter in lower case", QStringLiteral("EN"), QStringLiteral(" form1 "),
            { "FORM1.TBUTTON.BTNOK", "FORM1.TLABEL.LBL", "ITEM1", "MSG_SAVED" } },
        { "filter naming no form", QStringLiteral("EN"), QStringLiteral("NOFORM"), { "ITEM1", "MSG_SAVED" } },
        { "language most entries lack", QStringLiteral("de"), QString(),
            { "FORM1.TBUTTON.BTNOK", "FORM1.TLABEL.LBL", "FORM2.TBUTTON.BTNX", "ITEM1", "MSG_SAVED" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzTranslation t(File);
        ASSERT_TRUE(t.Load(QStringLiteral("app"), c.language, c.form));
        QStringList keys;
        for (const auto& [key, item] : t.Items)
            keys << key;
        keys.sort();
        EXPECT_EQ(keys, c.keys);
    }

    TqzTranslation de(File);
    de.Load(QStringLiteral("APP"), QStringLiteral("DE"));
    // BTNOK has a DE element and gives "Gut"; LBL has none and gives an empty text. The entry's
    // kind comes from the section it sits in: Items gives qzLIT_Item and Messages gives
    // qzLIT_Message.
    EXPECT_EQ(de.Items.Items(QStringLiteral("FORM1.TBUTTON.BTNOK")).Text, QStringLiteral("Gut"));
    EXPECT_EQ(de.Items.Items(QStringLiteral("FORM1.TLABEL.LBL")).Text, QString());
    EXPECT_EQ(de.Items.Items(QStringLiteral("ITEM1")).ItemType, qzLIT_Item);
    TqzTranslation en(File);
    en.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(en.Items.Items(QStringLiteral("MSG_SAVED")).Description, QStringLiteral("shown after save"));
    EXPECT_EQ(en.Items.Items(QStringLiteral("MSG_SAVED")).ItemType, qzLIT_Message);
    // The expected three-letter codes differ for the two loads: empty for EN, and "DEU" for DE.
    EXPECT_EQ(en.LanguageCodeISO3(), QString());
    EXPECT_EQ(de.LanguageCodeISO3(), QStringLiteral("DEU"));
}

// A second load replaces the items instead of merging them. The count stays five, and the edited
// text returns to the file's value.
TEST_F(XMLStore, LoadingTwiceReplacesAndLoadsLeaveTheFileAlone)
{
    Write(TwoFormsBody);
    const QByteArray before = qztest::ReadBytes(File);
    TqzTranslation t(File);
    t.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    t.Items.Items(QStringLiteral("ITEM1")).Text = QStringLiteral("changed");
    t.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(t.Items.Count(), 5);
    EXPECT_EQ(t.Items.Items(QStringLiteral("ITEM1")).Text, QStringLiteral("Item one"));

    TqzTranslation other(File);
    // An application the file lacks still loads successfully with no items, and none of these
    // loads write to the file.
    EXPECT_TRUE(other.Load(QStringLiteral("OTHERAPP"), QStringLiteral("EN")));
    EXPECT_EQ(other.Items.Count(), 0);
    EXPECT_EQ(qztest::ReadBytes(File), before);

    TqzTranslation missing(Dir.filePath(QStringLiteral("none.xml")));
    // A missing file loads as empty and is not created.
    EXPECT_TRUE(missing.Load(QStringLiteral("APP"), QStringLiteral("EN")));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("none.xml"))));
}

TEST_F(XMLStore, LanguageWithoutElementNameRaisesOnlyWhereAnEntryMustBeRead)
{
    // "QQQ" has no two-letter form and "1A" is no element name: neither matters until an entry's
    // language element has to be found.
    struct Case {
        // A nullptr body means the file is removed and not rewritten for that case.
        const char* name;
        const char* body; // nullptr: no file
        bool raises;
    };
    const Case cases[] = {
        { "missing file", nullptr, false },
        { "file without the application",
            "<qzTranslation><Applications><OTHER/></Applications></qzTranslation>", false },
        { "application without entries",
            "<qzTranslation><Applications><APP "
            "Languages=\"EN\"><Items/></APP></Applications></qzTranslation>",
            false },
        { "application with an entry",
            "<qzTranslation><Applications><APP><Items><I><EN>x</EN></I></Items></APP></Applications>"
            "</qzTranslation>",
            true },
    };
    // Every case is run with both invalid language codes, so each one is shown to fail only when
    // an entry's language element must be looked up.
    for (const char* code : { "QQQ", "1A" })
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(code) + ": " + c.name);
            QFile::remove(File);
            if (c.body)
                Write(c.body);
            TqzTranslation t(File);
            if (c.raises) {
                EXPECT_THROW(t.Load(QStringLiteral("APP"), QString::fromLatin1(code)), EXMLDocError);
            } else {
                EXPECT_TRUE(t.Load(QStringLiteral("APP"), QString::fromLatin1(code)));
                EXPECT_EQ(t.Items.Count(), 0);
            }
            // Loading never creates the file: it exists only in the cases that wrote a body.
            EXPECT_EQ(QFile::exists(File), c.body != nullptr);
        }
    // The application name is still checked on the way down.
    TqzTranslation bad(File);
    // By now the file holds the last case's body, so the load walks to the application element and
    // rejects the name with a blank.
    EXPECT_THROW(bad.Load(QStringLiteral("TWO WORDS"), QStringLiteral("EN")), EXMLDocError);
}

// Four saves in the order EN, DE, DE, en, each with one message. The language list starts as "en";
// EN and en match it without regard to case, and DE is appended only once, which gives "en,DE".
TEST_F(XMLStore, SaveAppendsLanguageOnceAndWritesNotesAndTexts)
{
    Write("<qzTranslation><Applications><APP Languages=\"en\"/></Applications></qzTranslation>");
    for (const char* code : { "EN", "DE", "DE", "en" }) {
        TqzTranslation t(File);
        t.SetApplication(QStringLiteral("app"));
        t.SetLanguageCodeISO2(QString::fromLatin1(code));
        // Text and note carry blanks at both ends, and the save is expected to store them trimmed.
        qztest::PutItem(t,
            Message(QStringLiteral("MSG"), QStringLiteral("  text %1  ").arg(QLatin1String(code)),
                QStringLiteral(" note ")));
        ASSERT_TRUE(t.Save(true));
    }
    IXMLDocument doc = Reload();
    EXPECT_EQ(
        Node(doc, QStringLiteral("Applications/APP")).Attributes(QStringLiteral("Languages")).toString(),
        QStringLiteral("en,DE"));
    // The last save is for "en", so the DE element still holds what the second DE save wrote,
    // trimmed to "text DE".
    IXMLNode de = Node(doc, QStringLiteral("Applications/APP/Messages/MSG/DE"));
    EXPECT_EQ(de.Text(), QStringLiteral("text DE"));
    EXPECT_EQ(de.Attributes(QStringLiteral("Description")).toString(), QStringLiteral("note"));

    // A translation without items leaves "Languages" alone but still writes the file.
    TqzTranslation empty(File);
    empty.SetApplication(QStringLiteral("NEWAPP"));
    empty.SetLanguageCodeISO2(QStringLiteral("FR"));
    ASSERT_TRUE(empty.Save(true));
    EXPECT_FALSE(Node(Reload(), QStringLiteral("Applications/NEWAPP")));
}

// With overwrite off, a text already stored for an entry is kept even though the loaded item was
// changed, while an entry the file lacks is written.
TEST_F(XMLStore, OverwriteFalseKeepsStoredTextsAndClearedNotesComeBack)
{
    Write("<qzTranslation><Applications><APP Languages=\"EN\"><Messages>"
          "<OLD><EN Description=\"old note\">old text</EN></OLD>"
          "</Messages></APP></Applications></qzTranslation>");
    TqzTranslation t(File);
    t.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    t.Items.Items(QStringLiteral("OLD")).Text = QStringLiteral("new text");
    qztest::PutItem(t, Message(QStringLiteral("NEW"), QStringLiteral("fresh")));
    ASSERT_TRUE(t.Save(false));
    TqzTranslation back(File);
    back.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(back.GetMetaTag(QStringLiteral("OLD"), QString()), QStringLiteral("old text"));
    EXPECT_EQ(back.GetMetaTag(QStringLiteral("NEW"), QString()), QStringLiteral("fresh"));

    // Clearing a note and saving with overwrite on does not remove the stored Description; an
    // empty note is not written over an existing one.
    back.Items.Items(QStringLiteral("OLD")).Description.clear();
    ASSERT_TRUE(back.Save(true));
    TqzTranslation again(File);
    again.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(again.Items.Items(QStringLiteral("OLD")).Description, QStringLiteral("old note"));
}

TEST_F(XMLStore, DeletingPrunesEmptyElementsUpToTheForm)
{
    struct Case {
        const char* name;
        const char* components;
        QString deleteKey;
        QStringList gone;
        QStringList kept;
    };
    // Deleting removes the language element and then each ancestor left empty, up to the form but
    // never Components itself. With an only entry, all of F goes and Components stays; the empty
    // kept path stands for Components.
    const Case cases[] = {
        { "only language of the only control", "<F><C><X><EN>x</EN></X></C></F>", QStringLiteral("F.C.X"),
            { "F" }, { "" } },
        { "one of two languages", "<F><C><X><EN>x</EN><DE>y</DE></X></C></F>", QStringLiteral("F.C.X"),
            { "F/C/X/EN" }, { "F/C/X/DE" } },
        { "one of two controls", "<F><C><X><EN>x</EN></X><Y><EN>y</EN></Y></C></F>", QStringLiteral("F.C.X"),
            { "F/C/X" }, { "F/C/Y" } },
        { "last control of a class beside another class",
            "<F><C><X><EN>x</EN></X></C><D><Z><EN>z</EN></Z></D></F>", QStringLiteral("F.C.X"), { "F/C" },
            { "F/D/Z" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write((QByteArray("<qzTranslation><Applications><APP Languages=\"EN,DE\"><Components>") + c.components
            + "</Components></APP></Applications></qzTranslation>")
                  .constData());
        TqzTranslation t(File);
        t.Load(QStringLiteral("APP"), QStringLiteral("EN"));
        t.DeleteItem(c.deleteKey);
        // Before the save the entry is only marked qzTIS_Deleted; the save removes it from Items
        // as well as from the file.
        EXPECT_EQ(t.Items.Items(c.deleteKey).Status, qzTIS_Deleted);
        ASSERT_TRUE(t.Save(true));
        EXPECT_FALSE(t.Items.ContainsKey(c.deleteKey));
        IXMLDocument doc = Reload();
        const QString components = QStringLiteral("Applications/APP/Components");
        EXPECT_TRUE(Node(doc, components));
        for (const QString& path : c.gone)
            EXPECT_FALSE(Node(doc, components + QLatin1Char('/') + path)) << path.toStdString();
        for (const QString& path : c.kept)
            EXPECT_TRUE(Node(doc, path.isEmpty() ? components : components + QLatin1Char('/') + path))
                << path.toStdString();
    }
}

// The file does not exist yet. Saving a deleted entry it never held still creates the Messages
// element, but no element for the entry and no Languages attribute, and removes the entry from
// Items.
TEST_F(XMLStore, DeletingAnEntryTheFileNeverHeldLeavesOnlyItsKindElement)
{
    TqzTranslation t(File);
    t.SetApplication(QStringLiteral("APP"));
    t.SetLanguageCodeISO2(QStringLiteral("EN"));
    TqzTranslationItem item = Message(QStringLiteral("GONE"), QStringLiteral("x"));
    item.Status = qzTIS_Deleted;
    qztest::PutItem(t, item);
    ASSERT_TRUE(t.Save(true));
    EXPECT_EQ(t.Items.Count(), 0);
    IXMLDocument doc = Reload();
    IXMLNode messages = Node(doc, QStringLiteral("Applications/APP/Messages"));
    ASSERT_TRUE(messages);
    EXPECT_FALSE(messages.HasChildNodes());
    EXPECT_FALSE(Node(doc, QStringLiteral("Applications/APP")).HasAttribute(QStringLiteral("Languages")));
}

// The entry is stored under the key MSGLOWER although it was named "msgLower", so deleting it by
// the upper-case key must still find and remove the element the first save wrote.
TEST_F(XMLStore, DeletingAnEntryNamedInLowerCaseDoesNotLeaveItBehind)
{
    TqzTranslation t(File);
    t.SetApplication(QStringLiteral("APP"));
    t.SetLanguageCodeISO2(QStringLiteral("EN"));
    qztest::PutItem(t, Message(QStringLiteral("keep"), QStringLiteral("k")));
    qztest::PutItem(t, Message(QStringLiteral("msgLower"), QStringLiteral("x")));
    ASSERT_TRUE(t.Save(true));
    t.DeleteItem(QStringLiteral("MSGLOWER"));
    ASSERT_TRUE(t.Save(true));

    TqzTranslation back(File);
    back.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_FALSE(back.Items.ContainsKey(QStringLiteral("MSGLOWER")));
    EXPECT_TRUE(back.Items.ContainsKey(QStringLiteral("KEEP")));
}

// The file is cut off mid-document. Load and save both raise, and the bytes on disk are exactly
// what was written.
TEST_F(XMLStore, BrokenFilesRaiseOnLoadAndSaveAndStayUntouched)
{
    qztest::WriteBytes(File, "<qzTranslation><Applications>");
    TqzTranslation t(File);
    EXPECT_THROW(t.Load(QStringLiteral("APP"), QStringLiteral("EN")), EXMLDocError);
    t.SetApplication(QStringLiteral("APP"));
    t.SetLanguageCodeISO2(QStringLiteral("EN"));
    qztest::PutItem(t, Message(QStringLiteral("M"), QStringLiteral("x")));
    EXPECT_THROW(t.Save(true), EXMLDocError);
    EXPECT_EQ(qztest::ReadBytes(File), QByteArray("<qzTranslation><Applications>"));

    // A name no element may carry fails the save before anything is written.
    QFile::remove(File);
    // t still holds message M as well; the save fails on the blank in the name before any file is
    // created.
    qztest::PutItem(t, Message(QStringLiteral("TWO WORDS?"), QStringLiteral("x")));
    EXPECT_THROW(t.Save(true), EXMLDocError);
    EXPECT_FALSE(QFile::exists(File));
}

TEST_F(XMLStore, NamesBeginningWithFeffKeepIt)
{
    // The literals are split after \xbf wherever F or B follows, because a C++ hex escape takes
    // every hex digit after it, so \xbfF would read as one escape. T and M are not hex digits, so
    // those places need no split.
    Write("<qzTranslation><Applications><APP Languages=\"EN\"><Components><\xef\xbb\xbf"
          "F><\xef\xbb\xbfTB>"
          "<\xef\xbb\xbf"
          "B><EN>b</EN></\xef\xbb\xbf"
          "B></\xef\xbb\xbfTB></\xef\xbb\xbf"
          "F></Components>"
          "<Messages><\xef\xbb\xbfM><EN>m</EN></\xef\xbb\xbfM></Messages></APP></Applications></"
          "qzTranslation>");
    TqzTranslation t(File);
    ASSERT_TRUE(t.Load(QStringLiteral("APP"), QStringLiteral("EN")));
    // The U+FEFF at the start of each name is kept in keys, in the class and control fields, and
    // in the form list, rather than being stripped as a byte order mark.
    const TqzTranslationItem* message = t.Items.Find(QStringLiteral("\uFEFFM"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Control, QStringLiteral("\uFEFFM"));
    EXPECT_EQ(message->Text, u"m");
    const TqzTranslationItem* component = t.Items.Find(TqzTranslationTools::GetItemKey(
        QStringLiteral("\uFEFFF"), QStringLiteral("\uFEFFTB"), QStringLiteral("\uFEFFB")));
    ASSERT_TRUE(component);
    EXPECT_EQ(component->ClassName, QStringLiteral("\uFEFFTB"));
    EXPECT_EQ(component->Control, QStringLiteral("\uFEFFB"));
    EXPECT_EQ(component->Text, u"b");
    TStringList forms;
    TqzTranslationXMLStore::GetForms(File, QStringLiteral("APP"), forms);
    EXPECT_EQ(forms.Text(), QStringLiteral("\uFEFFF\r\n"));
}

TEST_F(XMLStore, ListsReadApplicationsLanguagesFormsAndClasses)
{
    Write(TwoFormsBody);
    // Each list starts with "kept", which shows that the readers append to the list instead of
    // clearing it.
    const auto collect = [this](auto Reader) {
        TStringList list;
        list.Add(QStringLiteral("kept"));
        Reader(list);
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            out << list.Strings(i);
        return out;
    };
    EXPECT_EQ(collect([&](TStrings& l) { TqzTranslationXMLStore::GetApplications(File, l); }),
        QStringList({ "kept", "APP" }));
    EXPECT_EQ(
        collect([&](TStrings& l) { TqzTranslationXMLStore::GetLanguages(File, QStringLiteral("APP"), l); }),
        QStringList({ "kept", "EN", "DE" }));
    EXPECT_EQ(collect([&](TStrings& l) { TqzTranslationXMLStore::GetForms(File, QStringLiteral("APP"), l); }),
        QStringList({ "kept", "FORM1", "FORM2" }));
    EXPECT_EQ(collect([&](TStrings& l) {
        TqzTranslationXMLStore::GetFormClasses(File, QStringLiteral("APP"), QStringLiteral("FORM1"), l);
    }),
        QStringList({ "kept", "TBUTTON", "TLABEL" }));
    // An unknown application or a missing file adds nothing, and the missing file is not created.
    EXPECT_EQ(
        collect([&](TStrings& l) { TqzTranslationXMLStore::GetForms(File, QStringLiteral("NOAPP"), l); }),
        QStringList({ "kept" }));
    const QString none = Dir.filePath(QStringLiteral("none.xml"));
    EXPECT_EQ(collect([&](TStrings& l) { TqzTranslationXMLStore::GetApplications(none, l); }),
        QStringList({ "kept" }));
    EXPECT_FALSE(QFile::exists(none));
}

// The store caches parsed files. Each load here must still see the file's current bytes, whether
// the rewrite has the same size or comes within the same clock tick.
TEST_F(XMLStore, LoadsSeeEveryChangeOfTheFileAndFailedSavesLeaveNoTrace)
{
    Write("<qzTranslation><Applications><APP Languages=\"EN\"><Messages>"
          "<M><EN>aaaa</EN></M></Messages></APP></Applications></qzTranslation>");
    TqzTranslation first(File);
    first.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(first.GetMetaTag(QStringLiteral("M"), QString()), QStringLiteral("aaaa"));

    // Rewritten in place with the same size right away: the file's bytes decide, not its name.
    Write("<qzTranslation><Applications><APP Languages=\"EN\"><Messages>"
          "<M><EN>bbbb</EN></M></Messages></APP></Applications></qzTranslation>");
    TqzTranslation second(File);
    second.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(second.GetMetaTag(QStringLiteral("M"), QString()), QStringLiteral("bbbb"));

    // Once the file has been still for a while only its state is looked at; a later rewrite of
    // the same size still shows.
    QThread::msleep(2200);
    TqzTranslation settled(File);
    settled.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    Write("<qzTranslation><Applications><APP Languages=\"EN\"><Messages>"
          "<M><EN>cccc</EN></M></Messages></APP></Applications></qzTranslation>");
    settled.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(settled.GetMetaTag(QStringLiteral("M"), QString()), QStringLiteral("cccc"));
    // This puts "bbbb" back, so the file matches what second loaded before its failed save.
    Write("<qzTranslation><Applications><APP Languages=\"EN\"><Messages>"
          "<M><EN>bbbb</EN></M></Messages></APP></Applications></qzTranslation>");

    // A save that fails half-way must not leave its changes behind for the next load.
    second.Items.Items(QStringLiteral("M")).Text = QStringLiteral("changed");
    // The blank in the name makes second's save raise after its change to M has been made in
    // memory.
    TqzTranslationItem bad = Message(QStringLiteral("NOT VALID"), QStringLiteral("x"));
    qztest::PutItem(second, bad);
    EXPECT_THROW(second.Save(true), EXMLDocError);
    TqzTranslation third(File);
    third.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    // A fresh load reads "bbbb", not "changed", so nothing the failed save altered stays in the
    // cache.
    EXPECT_EQ(third.GetMetaTag(QStringLiteral("M"), QString()), QStringLiteral("bbbb"));
}

// A save with no items into a file that does not exist yet writes just the root element and an
// empty Applications element. That file then loads as empty and lists no applications.
TEST_F(XMLStore, SavingNothingIntoANewFileWritesTheRootAndAnEmptyApplications)
{
    TqzTranslation t(File);
    t.SetApplication(QStringLiteral("APP"));
    t.SetLanguageCodeISO2(QStringLiteral("EN"));
    ASSERT_TRUE(t.Save(true));
    const IXMLDocument doc = Reload();
    EXPECT_EQ(doc.DocumentElement().NodeName(), QStringLiteral("qzTranslation"));
    const IXMLNode applications = Node(doc, QStringLiteral("Applications"));
    ASSERT_TRUE(applications);
    EXPECT_FALSE(applications.HasChildNodes());

    TqzTranslation back(File);
    EXPECT_TRUE(back.Load(QStringLiteral("APP"), QStringLiteral("EN")));
    EXPECT_EQ(back.Items.Count(), 0);
    TStringList listed;
    TqzTranslationXMLStore::GetApplications(File, listed);
    EXPECT_EQ(listed.Count(), 0);
}

// Deleted entries whose form, class or control name holds a blank, starts with a digit or contains
// a slash are dropped during the save without raising. An active entry with such a name raises
// instead, as in the broken-file test.
TEST_F(XMLStore, DeletedEntriesWithNamesNoElementCanCarryArePassedOver)
{
    Write(TwoFormsBody);
    TqzTranslation t(File);
    t.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    const int stored = t.Items.Count();
    const TqzTranslationItem bad[] = {
        Component(QStringLiteral("ABOUT BOX"), QStringLiteral("TBUTTON"), QStringLiteral("OK")),
        Component(QStringLiteral("FORM1"), QStringLiteral("TMY CLASS"), QStringLiteral("X")),
        Component(QStringLiteral("FORM1"), QStringLiteral("TBUTTON"), QStringLiteral("1ST")),
        Message(QStringLiteral("1st"), QStringLiteral("x")),
        Message(QStringLiteral("a/b"), QStringLiteral("x")),
    };
    for (TqzTranslationItem item : bad) {
        item.Status = qzTIS_Deleted;
        qztest::PutItem(t, item);
    }
    ASSERT_TRUE(t.Save(true));
    for (const TqzTranslationItem& item : bad)
        EXPECT_FALSE(t.Items.ContainsKey(TqzTranslationTools::GetItemKey(item)));
    // Every invalid entry has left Items, and the stored entries are all still there.
    EXPECT_EQ(t.Items.Count(), stored);

    // The file holds what it held, and no element of the passed-over paths.
    TqzTranslation back(File);
    back.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    std::vector<QString> backKeys = back.Items.Keys(), keys = t.Items.Keys();
    std::sort(backKeys.begin(), backKeys.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(backKeys, keys);
    // No element for the invalid form name was written.
    EXPECT_FALSE(qztest::ReadBytes(File).contains("ABOUT"));
}

TEST_F(XMLStore, AFileNotInItsEncodingRaisesWithItsLineAndIsNeverRewritten)
{
    // Latin-1 bytes without a declaration naming them: the file is not UTF-8.
    const QByteArray latin1 = "<qzTranslation><Applications><APP Languages=\"EN\"><Messages>\n"
                              "<CHEESE><EN>k\xe4se</EN></CHEESE>\n"
                              "</Messages></APP></Applications></qzTranslation>";
    qztest::WriteBytes(File, latin1);
    TqzTranslation t(File);
    try {
        t.Load(QStringLiteral("APP"), QStringLiteral("EN"));
        ADD_FAILURE() << "no exception";
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 2,"))) << e.what();
    }
    t.SetApplication(QStringLiteral("APP"));
    t.SetLanguageCodeISO2(QStringLiteral("EN"));
    qztest::PutItem(t, Message(QStringLiteral("OTHER"), QStringLiteral("x")));
    EXPECT_THROW(t.Save(true), EXMLDocError);
    EXPECT_EQ(qztest::ReadBytes(File), latin1);

    // Declared as ISO-8859-1, the same bytes read as what they are and are saved as UTF-8.
    qztest::WriteBytes(File, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1);
    TqzTranslation declared(File);
    declared.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(declared.Items.Items(QStringLiteral("CHEESE")).Text, QStringLiteral("käse"));
    ASSERT_TRUE(declared.Save(true));
    EXPECT_TRUE(qztest::ReadBytes(File).contains("k\xc3\xa4se"));
    TqzTranslation back(File);
    back.Load(QStringLiteral("APP"), QStringLiteral("EN"));
    EXPECT_EQ(back.Items.Items(QStringLiteral("CHEESE")).Text, QStringLiteral("käse"));
}

// After a save, the file is changed by other means with the same size, either in place or by
// renaming a new file over it. A new load must see the change, and a later save without overwrite
// must keep it.
TEST_F(XMLStore, ChangesRightAfterAnOwnSaveAreSeen)
{
    const char* const before = "<qzTranslation><Applications><APP Languages=\"EN\"><Messages>"
                               "<M><EN>aaaa</EN></M></Messages></APP></Applications></qzTranslation>";
    struct Case {
        const char* name;
        bool replace;
    };
    // The two cases are built in place as an initializer list, without a named table.
    for (const Case& c :
        { Case { "rewritten in place", false }, Case { "replaced by another file", true } }) {
        SCOPED_TRACE(c.name);
        Write(before);
        TqzTranslation t(File);
        t.Load(QStringLiteral("APP"), QStringLiteral("EN"));
        ASSERT_TRUE(t.Save(true));
        // Within the same tick of the file system's clock and with the same size: only the
        // content tells.
        QByteArray saved = qztest::ReadBytes(File);
        // The offset is kept so the last check can confirm that the save left the other writer's
        // text at the same place.
        const qsizetype at = saved.indexOf("aaaa");
        ASSERT_GE(at, 0);
        saved.replace(at, 4, "bbbb");
        if (c.replace) {
            const QString other = Dir.filePath(QStringLiteral("other.xml"));
            qztest::WriteBytes(other, saved);
            ASSERT_TRUE(QFile::remove(File));
            ASSERT_TRUE(QFile::rename(other, File));
        } else {
            QFile f(File);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(at);
            f.write("bbbb");
        }
        TqzTranslation back(File);
        back.Load(QStringLiteral("APP"), QStringLiteral("EN"));
        EXPECT_EQ(back.GetMetaTag(QStringLiteral("M"), QString()), QStringLiteral("bbbb"));
        // And a save on top keeps the other writer's text.
        ASSERT_TRUE(back.Save(false));
        EXPECT_EQ(qztest::ReadBytes(File).indexOf("bbbb"), at);
    }
}
