/*
 * Exercises TqzTranslation through its public members with gtest: the property setters and how
 * they normalise, the dispatch of Load, Save and Export on the connection type, the marking done
 * by DeleteItem, tag formatting with its fallback texts, path-based item lists, and a
 * save-then-load round trip through a file. Items are added with qztest::PutItem. Tests that write
 * files work inside a QTemporaryDir.
 */
#include "qzTestTranslationItems.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Form object for the Load overload that takes one; it offers only Name(), and the last test
// expects its 'Form2' to limit loading to the FORM2 items.
struct FakeForm {
    QString Name() const { return QStringLiteral("Form2"); }
};

} // namespace

TEST(qzTranslation, PropertiesFollowTheirSetters)
{
    TqzTranslation t;
    EXPECT_EQ(t.ConnectionString(), TqzTranslationTools::GetDefaultConnectionString());
    EXPECT_EQ(t.ConnectionType(), qzTCT_XML);
    // SetApplication upper-cases but does not trim, so the leading blank survives.
    t.SetApplication(QStringLiteral(" my app"));
    EXPECT_EQ(t.Application(), QStringLiteral(" MY APP"));
    t.SetLanguageCodeISO2(QStringLiteral("de"));
    EXPECT_EQ(t.LanguageCodeISO2(), QStringLiteral("DE"));
    EXPECT_EQ(t.LanguageCodeISO3(), QStringLiteral("DEU"));
    // SetLanguageCodeISO3 runs the same conversion as SetLanguageCodeISO2, so a three-letter code
    // leaves the ISO2 code empty here while ISO3 keeps 'ENG'.
    t.SetLanguageCodeISO3(QStringLiteral("ENG"));
    EXPECT_EQ(t.LanguageCodeISO2(), QString());
    EXPECT_EQ(t.LanguageCodeISO3(), QStringLiteral("ENG"));
    // The type follows the string on every set: 'T4' selects the T4 store.
    t.SetConnectionString(QStringLiteral("T4"));
    EXPECT_EQ(t.ConnectionType(), qzTCT_T4);
}

TEST(qzTranslation, UnknownStoresRaiseOnLoadAndAnswerFalseOnSave)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Any file written under the relative name would land in the temporary directory, where the
    // later existence check looks; the old directory is set back at the end.
    QDir::setCurrent(dir.path());
    TqzTranslation t(QStringLiteral("texts.xml"));
    EXPECT_EQ(t.ConnectionType(), qzTCT_Unknown);
    // Load throws for an unknown type, while Save below answers false, writes nothing and leaves
    // the item in memory.
    try {
        t.Load(QStringLiteral("APP"), QStringLiteral("EN"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("unknown connection type"));
    }
    qztest::PutItem(
        t, qztest::TranslationItem(qzLIT_Message, {}, {}, QStringLiteral("M"), QStringLiteral("x")));
    EXPECT_FALSE(t.Save(true));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("texts.xml"))));
    EXPECT_EQ(t.Items.Count(), 1);
    QDir::setCurrent(previous);
}

TEST(qzTranslation, ExportRestoresTheOwnStoreAlsoWhenItFails)
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.xml"));
    const QString target = dir.filePath(QStringLiteral("target.xml"));
    TqzTranslation t(own);
    t.SetApplication(QStringLiteral("APP"));
    t.SetLanguageCodeISO2(QStringLiteral("EN"));
    qztest::PutItem(
        t, qztest::TranslationItem(qzLIT_Message, {}, {}, QStringLiteral("M"), QStringLiteral("x")));

    // Export saves to the target store and then returns to its own: the own file is not written
    // and the old connection string is back.
    EXPECT_TRUE(t.Export(target));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_EQ(t.ConnectionString(), own);

    // A target in a directory that does not exist makes the save throw, and Export still restores
    // string and type before the exception leaves.
    EXPECT_THROW(t.Export(dir.filePath(QStringLiteral("missing/target.xml"))), Exception);
    EXPECT_EQ(t.ConnectionString(), own);
    EXPECT_EQ(t.ConnectionType(), qzTCT_XML);

    // A relative name gives an unknown store, so Save answers false instead of throwing, and the
    // own string again comes back.
    EXPECT_FALSE(t.Export(QStringLiteral("relative.xml")));
    EXPECT_EQ(t.ConnectionString(), own);
}

TEST(qzTranslation, DeleteMarksOnlyPresentKeysAndLookupsStillAnswer)
{
    TqzTranslation t(QStringLiteral("/tmp/unused.xml"));
    qztest::PutItem(t,
        qztest::TranslationItem(qzLIT_Component, QStringLiteral("MAINFORM"), QStringLiteral("TBUTTON"),
            QStringLiteral("BTNOK"), QStringLiteral("OK")));
    qztest::PutItem(t,
        qztest::TranslationItem(qzLIT_Message, {}, {}, QStringLiteral("MSG_SAVED"), QStringLiteral("Saved")));

    // Keys are matched as given: the lower-case key finds nothing, so MSG_SAVED keeps its status,
    // and the absent key is ignored; neither call removes an item.
    t.DeleteItem(QStringLiteral("msg_saved"));
    t.DeleteItem(QStringLiteral("NOPE"));
    EXPECT_EQ(t.Items.Count(), 2);
    EXPECT_EQ(t.Items.Items(QStringLiteral("MSG_SAVED")).Status, qzTIS_Unknown);

    // The item overload derives the key with GetItemKey, which trims and upper-cases the names, so
    // this reaches MAINFORM.TBUTTON.BTNOK.
    t.DeleteItem(qztest::TranslationItem(qzLIT_Component, QStringLiteral(" mainform"),
        QStringLiteral("tbutton"), QStringLiteral("btnOK"), {}));
    EXPECT_EQ(t.Items.Items(QStringLiteral("MAINFORM.TBUTTON.BTNOK")).Status, qzTIS_Deleted);
    // A deleted item is only marked: lookups still return its text, while an unknown component
    // gives the default.
    EXPECT_EQ(t.GetComponentText(QStringLiteral("MainForm"), QStringLiteral("TButton"),
                  QStringLiteral("btnOK"), QStringLiteral("dflt")),
        QStringLiteral("OK"));
    EXPECT_EQ(t.GetComponentText(QStringLiteral("MainForm"), QStringLiteral("TButton"),
                  QStringLiteral("other"), QStringLiteral("dflt")),
        QStringLiteral("dflt"));
    // Meta tags have no form or class; the key derived from ' msg saved ' is expected to match
    // MSG_SAVED.
    EXPECT_EQ(t.GetMetaTag(QStringLiteral(" msg saved "), QStringLiteral("dflt")), QStringLiteral("Saved"));
}

TEST(qzTranslation, FormattedTagsAndTheirFallbackTexts)
{
    TqzTranslation t(QStringLiteral("/tmp/unused.xml"));
    qztest::PutItem(t,
        qztest::TranslationItem(qzLIT_Message, {}, {}, QStringLiteral("COUNT"), QStringLiteral("%d of %s")));
    qztest::PutItem(t,
        qztest::TranslationItem(
            qzLIT_Message, {}, {}, QStringLiteral("PLAIN"), QStringLiteral("100%% done")));
    struct Case {
        const char* name;
        QString tag;
        TVarRecs args;
        QString expected;
    };
    // The fallback for a missing tag also goes through Format, so a '%' in the tag name either
    // consumes an argument or breaks the fallback; format errors come back as text naming the
    // format.
    const Case cases[] = {
        { "formatted", QStringLiteral("count"), { 3, "five" }, QStringLiteral("3 of five") },
        { "no placeholders", QStringLiteral("PLAIN"), {}, QStringLiteral("100% done") },
        { "missing tag", QStringLiteral("nothing"), {}, QStringLiteral("METATAG nothing NOT FOUND!") },
        { "fallback is formatted too", QStringLiteral("x%s"), { "Y" },
            QStringLiteral("METATAG xY NOT FOUND!") },
        { "wrong argument", QStringLiteral("count"), { "three", "five" },
            QStringLiteral(
                "METATAG count CONVERSION EXCEPTION (Format '%d of %s' invalid or incompatible with "
                "argument)!") },
        { "missing argument", QStringLiteral("count"), { 3 },
            QStringLiteral("METATAG count CONVERSION EXCEPTION (No argument for format '%d of %s')!") },
        { "fallback with stray placeholder", QStringLiteral("50%"), {},
            QStringLiteral("METATAG 50% CONVERSION EXCEPTION (Format 'METATAG 50% NOT FOUND!' invalid or "
                           "incompatible with argument)!") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.GetFormattedTag(c.tag, c.args).toStdString(), c.expected.toStdString());
    }

    // The component variant formats its default text too, so 'n=%d' with 7 gives 'n=7'.
    EXPECT_EQ(t.GetFormattedComponentText({}, {}, QStringLiteral("count"), {}, { 1, "2" }),
        QStringLiteral("1 of 2"));
    EXPECT_EQ(t.GetFormattedComponentText({}, {}, QStringLiteral("none"), QStringLiteral("n=%d"), { 7 }),
        QStringLiteral("n=7"));
    // Unlike GetFormattedTag, the component variant lets Format's error through.
    EXPECT_THROW(
        t.GetFormattedComponentText({}, {}, QStringLiteral("count"), {}, { "x", "y" }), EConvertError);
}

TEST(qzTranslation, ItemListFollowsKindFormAndClassOfThePath)
{
    TqzTranslation t(QStringLiteral("/tmp/unused.xml"));
    qztest::PutItem(t,
        qztest::TranslationItem(
            qzLIT_Component, QStringLiteral("MAINFORM"), QStringLiteral("TFORM1"), QStringLiteral("A"), {}));
    qztest::PutItem(t,
        qztest::TranslationItem(
            qzLIT_Component, QStringLiteral("MAINFORM"), QStringLiteral("TFORM1"), QStringLiteral("B"), {}));
    qztest::PutItem(t,
        qztest::TranslationItem(
            qzLIT_Component, QStringLiteral("MAINFORM"), QStringLiteral("TOTHER"), QStringLiteral("C"), {}));
    qztest::PutItem(t, qztest::TranslationItem(qzLIT_Message, {}, {}, QStringLiteral("M1"), {}));
    t.DeleteItem(QStringLiteral("M1"));

    // The pre-filled entry shows that GetItemList clears the list first.
    TStringList list;
    list.Add(QStringLiteral("old"));
    // Sorted because the order follows the item map's iteration; the deleted M1 is still listed
    // below.
    const auto sorted = [&list] {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            out << list.Strings(i);
        out.sort();
        return out;
    };
    // Only kind, form and class of the path select items; its last part 'X' plays no role.
    t.GetItemList(QStringLiteral("/Components/MAINFORM/TFORM1/X"), list);
    EXPECT_EQ(sorted(), QStringList({ "/Components/MAINFORM/TFORM1/A", "/Components/MAINFORM/TFORM1/B" }));
    t.GetItemList(QStringLiteral("/Messages/ANY"), list);
    EXPECT_EQ(sorted(), QStringList({ "/Messages/M1" }));
    // '/Items' matches no item kind used here, so the list stays empty.
    t.GetItemList(QStringLiteral("/Items"), list);
    EXPECT_TRUE(sorted().isEmpty());
}

TEST(qzTranslation, LoadOverloadsTakeOwnFieldsAndFormObjects)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.xml"));
    {
        TqzTranslation w(file);
        w.SetApplication(QStringLiteral("APP"));
        w.SetLanguageCodeISO2(QStringLiteral("EN"));
        qztest::PutItem(w,
            qztest::TranslationItem(
                qzLIT_Component, QStringLiteral("FORM1"), QStringLiteral("C"), QStringLiteral("X"), "1"));
        qztest::PutItem(w,
            qztest::TranslationItem(
                qzLIT_Component, QStringLiteral("FORM2"), QStringLiteral("C"), QStringLiteral("Y"), "2"));
        ASSERT_TRUE(w.Save(true));
    }
    TqzTranslation t(file);
    const FakeForm form;
    // Application and language in lower case still find the APP/EN data; the form object is
    // expected to restrict the load to FORM2.
    ASSERT_TRUE(t.Load(QStringLiteral("app"), QStringLiteral("en"), &form));
    EXPECT_EQ(t.Items.Count(), 1);
    EXPECT_TRUE(t.Items.ContainsKey(QStringLiteral("FORM2.C.Y")));
    // The parameterless Load reuses the stored application and language and loads every form.
    ASSERT_TRUE(t.Load());
    EXPECT_EQ(t.Items.Count(), 2);
}
