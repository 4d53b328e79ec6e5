/*
 * Tests that the translation manager's batch save, export and load leave exactly what reference
 * walks of the XML document leave. ReferenceSave applies one translation's items to a document one
 * at a time, and ReferenceLoad reads entries in document order. Each test copies a generated store
 * into a temporary folder, then applies the same Edit to two managers. One manager saves through
 * the manager. The other's translations are replayed through ReferenceSave in the manager's
 * iteration order, and the file bytes and in-memory keys are compared. Further tests cover how a
 * failing language affects the save, how export works, and an inotify watch that checks the store
 * and export file are not opened again.
 */
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"
#include "translation/qzTranslationXML.h"

#include "bench/support/qzStoreGenerator.h"
#include "foundation/qzStrings.h"
#include "infrastructure/documents/qzIXMLDocumentTools.h"
#include "platform/xml/XMLDoc.h"
#include "qzTestTools.h"
#include "qzTestTranslationItems.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <vector>

namespace {

// The save of one translation step by step, item after item, through the path walk of the
// translation tools: what the manager's save of several translations must leave.
void ReferenceSave(const IXMLDocument& Doc, TqzTranslation& T, bool Overwrite)
{
    for (const QString& key : T.Items.Keys()) {
        // The item is looked up again and copied before use, because the deleted branch removes an
        // entry from Items while the loop runs; a key whose entry is gone is skipped.
        const TqzTranslationItem* found = T.Items.Find(key);
        if (!found)
            continue;
        const TqzTranslationItem item = *found;
        bool newNode = false;
        // GetXMLNode sets newNode when it had to create the language element, so a new entry still
        // gets its text when Overwrite is false.
        const IXMLNode language = TqzTranslationTools::GetXMLNode(Doc, T, item, newNode);
        // Deletion prunes upward: for EN removed from <F1><C><X><EN/></X></C></F1>, X goes if now
        // empty and named as the upper-cased trimmed control, then for components C goes if empty,
        // then F1.
        if (item.Status == qzTIS_Deleted) {
            const IXMLNode entry = language.ParentNode();
            entry.ChildNodes().Remove(language);
            if (!entry.HasChildNodes() && entry.NodeName() == UpperCaseW(Trim(item.Control))) {
                const IXMLNode parent = entry.ParentNode();
                parent.ChildNodes().Remove(entry);
                if (item.ItemType == qzLIT_Component && !parent.HasChildNodes()) {
                    const IXMLNode form = parent.ParentNode();
                    form.ChildNodes().Remove(parent);
                    if (!form.HasChildNodes())
                        form.ParentNode().ChildNodes().Remove(form);
                }
            }
            // Dropping the deleted item from memory is what the tests compare through KeysOf
            // against the manager's own translations.
            T.Items.Remove(TqzTranslationTools::GetItemKey(item.Form, item.ClassName, item.Control));
        } else if (Overwrite || newNode) {
            // An empty description writes nothing, so an attribute already in the file stays as it
            // was.
            if (!item.Description.isEmpty())
                language.SetAttribute(QStringLiteral("Description"), Trim(item.Description));
            language.SetText(Trim(item.Text));
        }
    }
    // The application's Languages list is updated only while items remain, and the code is added
    // once: "EN,DE" with PL becomes "EN,DE,PL", and with DE it stays as it was.
    if (T.Items.Count() > 0) {
        const IXMLNode app = TqzIXMLDocumentTools::GetNode(
            Doc, { QStringLiteral("qzTranslation"), QStringLiteral("Applications"), T.Application() });
        TStringList languages;
        TqzStrings::SplitStringW(
            TqzIXMLDocumentTools::GetAttribute(app, QStringLiteral("Languages"), QString()),
            QStringLiteral(","), &languages);
        if (languages.IndexOf(T.LanguageCodeISO2()) < 0)
            languages.Add(T.LanguageCodeISO2());
        app.SetAttribute(QStringLiteral("Languages"), languages.CommaText());
    }
}

// A load as a walk of the document, element by element: what the store's load must leave in
// Items, down to the order in which Items holds its entries (new elements of a save follow it).
void ReferenceLoad(const IXMLDocument& Doc, TqzTranslation& T, const QString& Form)
{
    const IXMLNode app = TqzIXMLDocumentTools::GetNode(
        Doc, { QStringLiteral("qzTranslation"), QStringLiteral("Applications"), T.Application() });
    const IXMLNodeList kinds = app.ChildNodes();
    const auto read = [&](TqzTranslationItemType Type, const QString& FormName, const QString& Cls,
                          const IXMLNode& Entry) {
        // A missing language element still yields an item, with empty text and description.
        const IXMLNode language = Entry.ChildNodes().FindNode(T.LanguageCodeISO2());
        QString text = language ? language.Text() : QString();
        // CRLF in the file becomes LF in memory, so "z\r\nz" loads as "z\nz".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        T.IntakeItem(Type, FormName, Cls, Entry.NodeName(), text,
            language ? TqzIXMLDocumentTools::GetAttribute(language, QStringLiteral("Description"), QString())
                     : QString());
    };
    const IXMLNode components = kinds.FindNode(QStringLiteral("Components"));
    // This pass only sizes the reservation; it counts comments and other non-element children too,
    // so it can be larger than the number of items read.
    int count = 0;
    if (components) {
        for (IXMLNode form : components.ChildNodes())
            if (Form.isEmpty() || UpperCaseW(form.NodeName()) == Form)
                for (IXMLNode cls : form.ChildNodes())
                    count += cls.ChildNodes().Count();
        for (const char* kind : { "Items", "Messages" })
            if (IXMLNode k = kinds.FindNode(QString::fromLatin1(kind)))
                count += k.ChildNodes().Count();
    }
    T.Items.Reserve(T.Items.Count() + count);
    if (components)
        for (IXMLNode form : components.ChildNodes()) {
            // Form is compared with the upper-cased element name, so with "F1" both <F1> and <f1>
            // match; the break below stops after the first match, so only <F1> is read.
            if (form.NodeType() != ntElement || (!Form.isEmpty() && UpperCaseW(form.NodeName()) != Form))
                continue;
            // Comments and text between elements are skipped at each level.
            for (IXMLNode cls : form.ChildNodes())
                if (cls.NodeType() == ntElement)
                    for (IXMLNode control : cls.ChildNodes())
                        if (control.NodeType() == ntElement)
                            read(qzLIT_Component, form.NodeName(), cls.NodeName(), control);
            if (!Form.isEmpty())
                break;
        }
    // Items and then Messages follow all components, read with empty form and class names.
    for (const auto& [kind, type] :
        { std::pair { "Items", qzLIT_Item }, std::pair { "Messages", qzLIT_Message } })
        if (IXMLNode k = kinds.FindNode(QString::fromLatin1(kind)))
            for (IXMLNode entry : k.ChildNodes())
                if (entry.NodeType() == ntElement)
                    read(type, QString(), QString(), entry);
}

// Edits of every kind: changed texts and notes, deleted entries (one the file never held), new
// entries in new and existing elements, names still in lower case, a new language.
void Edit(TqzTranslationManager& M)
{
    // The new language is included in the loop below, so it receives the same new entries and
    // deletions as the languages loaded from the file.
    M.AddTranslation(QStringLiteral("pl"));
    for (auto& [code, t] : M.Translations) {
        // Leading and trailing spaces check that the save trims text.
        qztest::PutItem(*t,
            qztest::TranslationItem(qzLIT_Message, QString(), QString(), QStringLiteral("msg_new"),
                QStringLiteral(" new ") + code));
        // Lower-case form, class and control names for a form the store does not hold.
        qztest::PutItem(*t,
            qztest::TranslationItem(qzLIT_Component, QStringLiteral("newform"), QStringLiteral("TButton"),
                QStringLiteral("btn"), QStringLiteral("b"), QStringLiteral(" note ")));
        if (TqzTranslationItem* item = t->Items.Find(TqzStoreGenerator::ItemKey(3)))
            item->Text = QStringLiteral("  changed\r\nline  ");
        if (TqzTranslationItem* item = t->Items.Find(TqzStoreGenerator::ItemKey(4)))
            item->Description = QStringLiteral("new note");
        // DE deletes a different entry than the other languages, so the saves differ per language.
        t->DeleteItem(TqzStoreGenerator::ItemKey(code == QStringLiteral("DE") ? 5 : 6));
        t->DeleteItem(TqzStoreGenerator::ItemKey(8));
        // A deleted item the file never held goes through the deleted branch of the save with
        // nothing to find in the document.
        TqzTranslationItem never
            = qztest::TranslationItem(qzLIT_Item, QString(), QString(), QStringLiteral("NEVER"), QString());
        never.Status = qzTIS_Deleted;
        qztest::PutItem(*t, never);
    }
}

// Sorting makes the comparison ignore the order in which Items holds its keys.
QStringList KeysOf(const TqzTranslation& T)
{
    QStringList keys;
    for (const auto& [key, item] : T.Items)
        keys << key;
    keys.sort();
    return keys;
}

class ManagerSave : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Source = Dir.filePath(QStringLiteral("source.xml"));

    // Each test gets a fresh generated store in its own temporary folder.
    void SetUp() override { TqzStoreGenerator::WriteXMLStore(Source, { 2, 3, 40 }); }

    // A manager on its own copy of the source store with the first application loaded.
    std::unique_ptr<TqzTranslationManager> Loaded(const QString& Name)
    {
        const QString file = Dir.filePath(Name);
        // QFile::copy does not overwrite an existing file, and the same name is reused across
        // rounds of a test.
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(Source, file));
        auto m = std::make_unique<TqzTranslationManager>();
        m->ConnectionString = file;
        m->Application = TqzStoreGenerator::Application(0);
        EXPECT_TRUE(m->LoadTranslations());
        return m;
    }

    // The container's iteration order is taken as the order in which the manager saves its
    // translations.
    static std::vector<TqzTranslation*> InOrder(TqzTranslationManager& M)
    {
        std::vector<TqzTranslation*> list;
        for (auto& [code, t] : M.Translations)
            list.push_back(t);
        return list;
    }
};

} // namespace

TEST_F(ManagerSave, LoadsHoldWhatAWalkOfTheDocumentReadsInTheSameOrder)
{
    // Repeated names, comments and a second form of the same name in upper case.
    const QString file = Dir.filePath(QStringLiteral("odd.xml"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Repeated control elements, a repeated language within one control, comments, an empty
        // item and two forms differing only in case test that load order matches the walk.
        f.write("<qzTranslation><Applications><APP Languages=\"EN,DE\"><Components><!-- c -->"
                "<F1><C><X><EN>x1</EN><DE>dx</DE><EN>x2</EN></X><X><EN>x3</EN></X><Y><DE>y</DE></Y></C>"
                "<D><Z><EN Description=\"n\">z\r\nz</EN></Z></D></F1>"
                "<f1><C><W><EN>w</EN></W></C></f1><F2><C><V><EN>v</EN></V></C></F2></Components>"
                "<Items><I1><EN>i</EN></I1><!-- i --><I2/></Items><Messages><M1><DE>m</DE></M1></Messages>"
                "</APP></Applications></qzTranslation>");
    }
    const IXMLDocument doc = LoadXMLDocument(file);
    // FR appears nowhere and NONE matches no form, covering empty and partial results.
    for (const QString& form :
        { QString(), QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("NONE") })
        for (const QString& language : { QStringLiteral("EN"), QStringLiteral("DE"), QStringLiteral("FR") }) {
            SCOPED_TRACE((form + QLatin1Char('/') + language).toStdString());
            TqzTranslation loaded(file);
            ASSERT_TRUE(loaded.Load(QStringLiteral("APP"), language, form));
            TqzTranslation walked(file);
            walked.SetApplication(QStringLiteral("APP"));
            walked.SetLanguageCodeISO2(language);
            ReferenceLoad(doc, walked, form);
            // Copying into vectors compares keys, items and their order at once.
            std::vector<std::pair<QString, TqzTranslationItem>> a(loaded.Items.begin(), loaded.Items.end());
            std::vector<std::pair<QString, TqzTranslationItem>> b(walked.Items.begin(), walked.Items.end());
            EXPECT_EQ(a, b);
        }
    // The generated store, every language of every application.
    const IXMLDocument source = LoadXMLDocument(Source);
    for (int a = 0; a < 2; ++a)
        for (int l = 0; l < 3; ++l) {
            TqzTranslation loaded(Source);
            ASSERT_TRUE(loaded.Load(TqzStoreGenerator::Application(a), TqzStoreGenerator::Language(l)));
            TqzTranslation walked(Source);
            walked.SetApplication(TqzStoreGenerator::Application(a));
            walked.SetLanguageCodeISO2(TqzStoreGenerator::Language(l));
            ReferenceLoad(source, walked, QString());
            // std::equal checks the same items in the same order.
            EXPECT_TRUE(std::equal(
                loaded.Items.begin(), loaded.Items.end(), walked.Items.begin(), walked.Items.end()));
        }
}

TEST_F(ManagerSave, SavingAllLanguagesLeavesTheFileAsSavesOneByOne)
{
    // Overwrite false leaves existing texts alone and writes only new elements.
    for (const bool overwrite : { true, false }) {
        SCOPED_TRACE(overwrite);
        auto batch = Loaded(QStringLiteral("batch.xml"));
        auto single = Loaded(QStringLiteral("single.xml"));
        Edit(*batch);
        Edit(*single);
        ASSERT_TRUE(batch->SaveTranslations(overwrite));

        // The single manager's file was not saved, so replaying each translation onto it gives the
        // expected result.
        const IXMLDocument reference = LoadXMLDocument(single->ConnectionString);
        for (TqzTranslation* t : InOrder(*single))
            ReferenceSave(reference, *t, overwrite);
        EXPECT_EQ(qztest::ReadBytes(batch->ConnectionString), reference.SaveToBytes());
        for (auto& [code, t] : batch->Translations)
            EXPECT_EQ(KeysOf(*t), KeysOf(*single->Translations.Items(code))) << code.toStdString();

        // What was saved loads back.
        TqzTranslationManager again;
        again.ConnectionString = batch->ConnectionString;
        again.Application = batch->Application;
        ASSERT_TRUE(again.LoadTranslations());
        // Three languages from the store plus the one Edit added.
        EXPECT_EQ(again.Translations.Count(), 4);
    }
}

TEST_F(ManagerSave, AFailingLanguageKeepsWhatTheLanguagesBeforeItSaved)
{
    auto batch = Loaded(QStringLiteral("batch.xml"));
    auto single = Loaded(QStringLiteral("single.xml"));
    const QByteArray untouched = qztest::ReadBytes(batch->ConnectionString);
    Edit(*batch);
    Edit(*single);
    // The second language in the order of the save holds a name no element may carry.
    const QString failing = InOrder(*batch)[1]->LanguageCodeISO2();
    for (TqzTranslationManager* m : { batch.get(), single.get() })
        qztest::PutItem(*m->Translations.Items(failing),
            qztest::TranslationItem(
                qzLIT_Message, QString(), QString(), QStringLiteral("two words"), QStringLiteral("x")));

    try {
        batch->SaveTranslations(true);
        // Reaching this line means the save did not throw.
        FAIL() << "no error";
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Translation %1: Invalid element name").arg(failing)))
            << e.Message().toStdString();
    }
    const IXMLDocument reference = LoadXMLDocument(single->ConnectionString);
    const std::vector<TqzTranslation*> order = InOrder(*single);
    // The first translation's reference save succeeds and forms the expected file; the second must
    // throw on its own, confirming it is the one that fails.
    ReferenceSave(reference, *order[0], true);
    EXPECT_THROW(ReferenceSave(LoadXMLDocument(single->ConnectionString), *order[1], true), EXMLDocError);
    EXPECT_EQ(qztest::ReadBytes(batch->ConnectionString), reference.SaveToBytes());
    // The file did change, so the first language's save was written before the error.
    EXPECT_NE(qztest::ReadBytes(batch->ConnectionString), untouched);
    for (auto& [code, t] : batch->Translations)
        EXPECT_EQ(KeysOf(*t), KeysOf(*single->Translations.Items(code))) << code.toStdString();

    // The first language failing writes nothing.
    auto first = Loaded(QStringLiteral("first.xml"));
    // An item of unknown type makes the very first translation fail.
    qztest::PutItem(*InOrder(*first)[0],
        qztest::TranslationItem(
            qzLIT_Unknown, QString(), QString(), QStringLiteral("X"), QStringLiteral("x")));
    EXPECT_THROW(first->SaveTranslations(true), EXMLDocError);
    EXPECT_EQ(qztest::ReadBytes(first->ConnectionString), untouched);
}

TEST_F(ManagerSave, ExportWritesEveryLanguageOnceAndKeepsConnectionStrings)
{
    auto m = Loaded(QStringLiteral("own.xml"));
    auto single = Loaded(QStringLiteral("single.xml"));
    Edit(*m);
    Edit(*single);
    const QString target = Dir.filePath(QStringLiteral("export.xml"));
    const QByteArray own = qztest::ReadBytes(m->ConnectionString);
    ASSERT_TRUE(m->ExportTranslations(target));
    // Exporting must not switch any translation to the target file.
    for (auto& [code, t] : m->Translations)
        EXPECT_EQ(t->ConnectionString(), m->ConnectionString);
    EXPECT_EQ(qztest::ReadBytes(m->ConnectionString), own);

    // The export starts from an empty document, not from the store's contents.
    const IXMLDocument reference = NewXMLDocument();
    for (TqzTranslation* t : InOrder(*single))
        ReferenceSave(reference, *t, true);
    EXPECT_EQ(qztest::ReadBytes(target), reference.SaveToBytes());

    // Into a store of no kind nothing is written and the result is False.
    EXPECT_FALSE(m->ExportTranslations(QStringLiteral("relative.xml")));
}

TEST_F(ManagerSave, AFileThatCannotBeWrittenFailsTheFirstLanguageOnly)
{
    auto m = Loaded(QStringLiteral("own.xml"));
    for (auto& [code, t] : m->Translations)
        t->DeleteItem(TqzStoreGenerator::ItemKey(2));
    const std::vector<TqzTranslation*> order = InOrder(*m);
    // The folder does not exist, so writing the export file fails.
    const QString target = Dir.filePath(QStringLiteral("missing/folder/export.xml"));
    try {
        m->ExportTranslations(target);
        FAIL() << "no error";
    } catch (const EXMLDocError& e) {
        // The message is prefixed with the language that failed, which is the first in save order.
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Translation %1: ").arg(order[0]->LanguageCodeISO2())))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(target));
    // As the first export alone would leave it: its deleted entry gone from memory, the rest as
    // they were, every translation with its own connection string.
    EXPECT_FALSE(order[0]->Items.ContainsKey(TqzStoreGenerator::ItemKey(2)));
    // Later translations were never processed, so their deleted entry keeps its status.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i]->Items.Items(TqzStoreGenerator::ItemKey(2)).Status, qzTIS_Deleted);
    for (TqzTranslation* t : order)
        EXPECT_EQ(t->ConnectionString(), m->ConnectionString);
}

// Saving, exporting and loading again right away, while the files' times cannot tell one write
// from the next, reads neither the store nor the file it exports into once more.
TEST_F(ManagerSave, OwnWritesAreNotReadBack)
{
    auto m = Loaded(QStringLiteral("own.xml"));
    const QString target = Dir.filePath(QStringLiteral("export.xml"));
    // Non-blocking, so the read loop below ends once the queue is empty.
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(Dir.path()).constData(), IN_OPEN), 0);
    // Three rounds in quick succession, where file times alone may not tell one write from the
    // next.
    for (int round = 0; round < 3; ++round) {
        Edit(*m);
        ASSERT_TRUE(m->SaveTranslations(true));
        ASSERT_TRUE(m->ExportTranslations(target));
        ASSERT_TRUE(m->LoadTranslations());
        // Four languages: the store's three plus the one added by Edit.
        EXPECT_EQ(m->GetAvailableLanguages(target, m->Application)->Count(), 4);
    }
    QStringList opened;
    // The alignment lets the buffer be read as inotify_event records.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Only events for files inside the watched folder carry a name.
            if (event->len > 0)
                opened << QString::fromUtf8(event->name);
            // Each record is a fixed header followed by len bytes of name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    close(fd);
    // Any open of either file after the watch was added, for reading or writing, would put its
    // name in the list.
    EXPECT_FALSE(opened.contains(QStringLiteral("own.xml"))) << opened.join(' ').toStdString();
    EXPECT_FALSE(opened.contains(QStringLiteral("export.xml"))) << opened.join(' ').toStdString();
}
