#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"
#include "translation/qzTranslationXML.h"

#include "bench/support/qzStoreGenerator.h"
#include "foundation/qzStrings.h"
#include "infrastructure/documents/qzIXMLDocumentTools.h"
#include "platform/xml/XMLDoc.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray ReadFile(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The save of one translation step by step, item after item, through the path walk of the
// translation tools: what the manager's save of several translations must leave.
void ReferenceSave(const IXMLDocument& Doc, TqzTranslation& T, bool Overwrite)
{
    for (const QString& key : T.Items.Keys()) {
        const TqzTranslationItem* found = T.Items.Find(key);
        if (!found)
            continue;
        const TqzTranslationItem item = *found;
        bool newNode = false;
        const IXMLNode language = TqzTranslationTools::GetXMLNode(Doc, T, item, newNode);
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
            T.Items.Remove(TqzTranslationTools::GetItemKey(item.Form, item.ClassName, item.Control));
        } else if (Overwrite || newNode) {
            if (!item.Description.isEmpty())
                language.SetAttribute(QStringLiteral("Description"), Trim(item.Description));
            language.SetText(Trim(item.Text));
        }
    }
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

TqzTranslationItem Entry(TqzTranslationItemType Type, const QString& Form, const QString& Cls,
    const QString& Control, const QString& Text, const QString& Note = QString())
{
    TqzTranslationItem item;
    item.ItemType = Type;
    item.Form = Form;
    item.ClassName = Cls;
    item.Control = Control;
    item.Text = Text;
    item.Description = Note;
    return item;
}

void Put(TqzTranslation& T, const TqzTranslationItem& Item)
{
    T.Items.AddOrSetValue(TqzTranslationTools::GetItemKey(Item), Item);
}

// Edits of every kind: changed texts and notes, deleted entries (one the file never held), new
// entries in new and existing elements, names still in lower case, a new language.
void Edit(TqzTranslationManager& M)
{
    M.AddTranslation(QStringLiteral("pl"));
    for (auto& [code, t] : M.Translations) {
        Put(*t,
            Entry(qzLIT_Message, QString(), QString(), QStringLiteral("msg_new"),
                QStringLiteral(" new ") + code));
        Put(*t,
            Entry(qzLIT_Component, QStringLiteral("newform"), QStringLiteral("TButton"),
                QStringLiteral("btn"), QStringLiteral("b"), QStringLiteral(" note ")));
        if (TqzTranslationItem* item = t->Items.Find(TqzStoreGenerator::ItemKey(3)))
            item->Text = QStringLiteral("  changed\r\nline  ");
        if (TqzTranslationItem* item = t->Items.Find(TqzStoreGenerator::ItemKey(4)))
            item->Description = QStringLiteral("new note");
        t->DeleteItem(TqzStoreGenerator::ItemKey(code == QStringLiteral("DE") ? 5 : 6));
        t->DeleteItem(TqzStoreGenerator::ItemKey(8));
        TqzTranslationItem never
            = Entry(qzLIT_Item, QString(), QString(), QStringLiteral("NEVER"), QString());
        never.Status = qzTIS_Deleted;
        Put(*t, never);
    }
}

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

    void SetUp() override { TqzStoreGenerator::WriteXMLStore(Source, { 2, 3, 40 }); }

    // A manager on its own copy of the source store with the first application loaded.
    std::unique_ptr<TqzTranslationManager> Loaded(const QString& Name)
    {
        const QString file = Dir.filePath(Name);
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(Source, file));
        auto m = std::make_unique<TqzTranslationManager>();
        m->ConnectionString = file;
        m->Application = TqzStoreGenerator::Application(0);
        EXPECT_TRUE(m->LoadTranslations());
        return m;
    }

    static std::vector<TqzTranslation*> InOrder(TqzTranslationManager& M)
    {
        std::vector<TqzTranslation*> list;
        for (auto& [code, t] : M.Translations)
            list.push_back(t);
        return list;
    }
};

} // namespace

TEST_F(ManagerSave, SavingAllLanguagesLeavesTheFileAsSavesOneByOne)
{
    for (const bool overwrite : { true, false }) {
        SCOPED_TRACE(overwrite);
        auto batch = Loaded(QStringLiteral("batch.xml"));
        auto single = Loaded(QStringLiteral("single.xml"));
        Edit(*batch);
        Edit(*single);
        ASSERT_TRUE(batch->SaveTranslations(overwrite));

        const IXMLDocument reference = LoadXMLDocument(single->ConnectionString);
        for (TqzTranslation* t : InOrder(*single))
            ReferenceSave(reference, *t, overwrite);
        EXPECT_EQ(ReadFile(batch->ConnectionString), reference.SaveToBytes());
        for (auto& [code, t] : batch->Translations)
            EXPECT_EQ(KeysOf(*t), KeysOf(*single->Translations.Items(code))) << code.toStdString();

        // What was saved loads back.
        TqzTranslationManager again;
        again.ConnectionString = batch->ConnectionString;
        again.Application = batch->Application;
        ASSERT_TRUE(again.LoadTranslations());
        EXPECT_EQ(again.Translations.Count(), 4);
    }
}

TEST_F(ManagerSave, AFailingLanguageKeepsWhatTheLanguagesBeforeItSaved)
{
    auto batch = Loaded(QStringLiteral("batch.xml"));
    auto single = Loaded(QStringLiteral("single.xml"));
    const QByteArray untouched = ReadFile(batch->ConnectionString);
    Edit(*batch);
    Edit(*single);
    // The second language in the order of the save holds a name no element may carry.
    const QString failing = InOrder(*batch)[1]->LanguageCodeISO2();
    for (TqzTranslationManager* m : { batch.get(), single.get() })
        Put(*m->Translations.Items(failing),
            Entry(qzLIT_Message, QString(), QString(), QStringLiteral("two words"), QStringLiteral("x")));

    try {
        batch->SaveTranslations(true);
        FAIL() << "no error";
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Translation %1: Invalid element name").arg(failing)))
            << e.Message().toStdString();
    }
    const IXMLDocument reference = LoadXMLDocument(single->ConnectionString);
    const std::vector<TqzTranslation*> order = InOrder(*single);
    ReferenceSave(reference, *order[0], true);
    EXPECT_THROW(ReferenceSave(LoadXMLDocument(single->ConnectionString), *order[1], true), EXMLDocError);
    EXPECT_EQ(ReadFile(batch->ConnectionString), reference.SaveToBytes());
    EXPECT_NE(ReadFile(batch->ConnectionString), untouched);
    for (auto& [code, t] : batch->Translations)
        EXPECT_EQ(KeysOf(*t), KeysOf(*single->Translations.Items(code))) << code.toStdString();

    // The first language failing writes nothing.
    auto first = Loaded(QStringLiteral("first.xml"));
    Put(*InOrder(*first)[0],
        Entry(qzLIT_Unknown, QString(), QString(), QStringLiteral("X"), QStringLiteral("x")));
    EXPECT_THROW(first->SaveTranslations(true), EXMLDocError);
    EXPECT_EQ(ReadFile(first->ConnectionString), untouched);
}

TEST_F(ManagerSave, ExportWritesEveryLanguageOnceAndKeepsConnectionStrings)
{
    auto m = Loaded(QStringLiteral("own.xml"));
    auto single = Loaded(QStringLiteral("single.xml"));
    Edit(*m);
    Edit(*single);
    const QString target = Dir.filePath(QStringLiteral("export.xml"));
    const QByteArray own = ReadFile(m->ConnectionString);
    ASSERT_TRUE(m->ExportTranslations(target));
    for (auto& [code, t] : m->Translations)
        EXPECT_EQ(t->ConnectionString(), m->ConnectionString);
    EXPECT_EQ(ReadFile(m->ConnectionString), own);

    const IXMLDocument reference = NewXMLDocument();
    for (TqzTranslation* t : InOrder(*single))
        ReferenceSave(reference, *t, true);
    EXPECT_EQ(ReadFile(target), reference.SaveToBytes());

    // Into a store of no kind nothing is written and the result is False.
    EXPECT_FALSE(m->ExportTranslations(QStringLiteral("relative.xml")));
}

TEST_F(ManagerSave, AFileThatCannotBeWrittenFailsTheFirstLanguageOnly)
{
    auto m = Loaded(QStringLiteral("own.xml"));
    for (auto& [code, t] : m->Translations)
        t->DeleteItem(TqzStoreGenerator::ItemKey(2));
    const std::vector<TqzTranslation*> order = InOrder(*m);
    const QString target = Dir.filePath(QStringLiteral("missing/folder/export.xml"));
    try {
        m->ExportTranslations(target);
        FAIL() << "no error";
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Translation %1: ").arg(order[0]->LanguageCodeISO2())))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(target));
    // As the first export alone would leave it: its deleted entry gone from memory, the rest as
    // they were, every translation with its own connection string.
    EXPECT_FALSE(order[0]->Items.ContainsKey(TqzStoreGenerator::ItemKey(2)));
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i]->Items.Items(TqzStoreGenerator::ItemKey(2)).Status, qzTIS_Deleted);
    for (TqzTranslation* t : order)
        EXPECT_EQ(t->ConnectionString(), m->ConnectionString);
}
