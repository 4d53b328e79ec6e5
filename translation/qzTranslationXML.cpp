#include "translation/qzTranslationXML.h"

#include "foundation/qzStrings.h"
#include "infrastructure/qzIXMLDocumentTools.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include <QFile>

namespace {

const QString RootName = QStringLiteral("qzTranslation");
const QString ApplicationsName = QStringLiteral("Applications");
const QString ComponentsName = QStringLiteral("Components");
const QString ItemsName = QStringLiteral("Items");
const QString MessagesName = QStringLiteral("Messages");
const QString LanguagesAttr = QStringLiteral("Languages");
const QString DescriptionAttr = QStringLiteral("Description");

// A fresh document for one operation; an existing file is loaded into it.
IXMLDocument OpenStore(const QString& FileName)
{
    IXMLDocument doc = NewXMLDocument();
    doc.SetActive(false);
    doc.ClearXML();
    if (QFile::exists(FileName))
        doc.LoadFromFile(FileName);
    doc.SetActive(true);
    doc.SetVersion(QStringLiteral("1.0"));
    doc.SetEncoding(QStringLiteral("UTF-8"));
    return doc;
}

// Comments and other non-element children are no entries.
bool IsElement(const IXMLNode& Node)
{
    return Node.NodeType() == ntElement;
}

// Hands the text and note of one language element of an entry to the intake.
void ReadEntry(TqzTranslation& Translation, TqzTranslationItemType ItemType, const QString& Form,
    const QString& ClassName, const IXMLNode& Entry)
{
    const IXMLNode language = Entry.ChildNodes()[Translation.LanguageCodeISO2()];
    Translation.IntakeItem(ItemType, Form, ClassName, Entry.NodeName(), language.Text(),
        TqzIXMLDocumentTools::GetAttribute(language, DescriptionAttr, QString()));
}

void ReadEntries(TqzTranslation& Translation, const IXMLDocument& Doc, const QString& KindName,
    TqzTranslationItemType ItemType)
{
    const IXMLNode kind = TqzIXMLDocumentTools::GetNode(
        Doc, { RootName, ApplicationsName, Translation.Application(), KindName });
    for (const IXMLNode entry : kind.ChildNodes())
        if (IsElement(entry))
            ReadEntry(Translation, ItemType, QString(), QString(), entry);
}

int CountChildren(const IXMLNode& Node)
{
    return Node ? Node.ChildNodes().Count() : 0;
}

// About how many entries a load will read, so that Items is sized once.
int CountEntries(const IXMLNode& Components, const QString& Form)
{
    int count = 0;
    for (const IXMLNode form : Components.ChildNodes())
        if (Form.isEmpty() || UpperCaseW(form.NodeName()) == Form)
            for (const IXMLNode cls : form.ChildNodes())
                count += CountChildren(cls);
    const IXMLNodeList kinds = Components.ParentNode().ChildNodes();
    return count + CountChildren(kinds.FindNode(ItemsName)) + CountChildren(kinds.FindNode(MessagesName));
}

void RemoveNode(const IXMLNode& Node)
{
    Node.ParentNode().ChildNodes().Remove(Node);
}

// Removes the language element of a deleted entry and then the elements it leaves empty, up to
// the form element.
void PruneEntry(const IXMLNode& Language, const TqzTranslationItem& Item)
{
    const IXMLNode entry = Language.ParentNode();
    RemoveNode(Language);
    // Compared with the element name the entry was reached by, so that an entry whose name was
    // not yet upper-cased is pruned too and does not come back empty at the next load.
    if (entry.HasChildNodes() || entry.NodeName() != UpperCaseW(Trim(Item.Control)))
        return;
    const IXMLNode parent = entry.ParentNode();
    RemoveNode(entry);
    if (Item.ItemType != qzLIT_Component || parent.HasChildNodes())
        return;
    const IXMLNode form = parent.ParentNode();
    RemoveNode(parent);
    if (!form.HasChildNodes())
        RemoveNode(form);
}

// Appends the language to the application's "Languages" attribute unless it is listed.
void RecordLanguage(const IXMLDocument& Doc, const TqzTranslation& Translation)
{
    const IXMLNode application
        = TqzIXMLDocumentTools::GetNode(Doc, { RootName, ApplicationsName, Translation.Application() });
    TStringList languages;
    TqzStrings::SplitStringW(TqzIXMLDocumentTools::GetAttribute(application, LanguagesAttr, QString()),
        QStringLiteral(","), &languages);
    if (languages.IndexOf(Translation.LanguageCodeISO2()) < 0)
        languages.Add(Translation.LanguageCodeISO2());
    application.SetAttribute(LanguagesAttr, languages.CommaText());
}

} // namespace

bool TqzTranslationXMLStore::Load(TqzTranslation& Translation, const QString& Form)
{
    const IXMLDocument doc = OpenStore(Translation.ConnectionString());
    const IXMLNode components = TqzIXMLDocumentTools::GetNode(
        doc, { RootName, ApplicationsName, Translation.Application(), ComponentsName });
    Translation.Items.Reserve(Translation.Items.Count() + CountEntries(components, Form));
    for (const IXMLNode form : components.ChildNodes()) {
        if (!IsElement(form) || (!Form.isEmpty() && UpperCaseW(form.NodeName()) != Form))
            continue;
        const QString formName = form.NodeName();
        for (const IXMLNode cls : form.ChildNodes()) {
            if (!IsElement(cls))
                continue;
            const QString className = cls.NodeName();
            for (const IXMLNode control : cls.ChildNodes())
                if (IsElement(control))
                    ReadEntry(Translation, qzLIT_Component, formName, className, control);
        }
        if (!Form.isEmpty())
            break;
    }
    ReadEntries(Translation, doc, ItemsName, qzLIT_Item);
    ReadEntries(Translation, doc, MessagesName, qzLIT_Message);
    return true;
}

bool TqzTranslationXMLStore::Save(TqzTranslation& Translation, bool Overwrite)
{
    IXMLDocument doc = OpenStore(Translation.ConnectionString());
    for (const QString& key : Translation.Items.Keys()) {
        const TqzTranslationItem* found = Translation.Items.Find(key);
        if (!found)
            continue;
        const TqzTranslationItem item = *found;
        bool newNode = false;
        const IXMLNode language = TqzTranslationTools::GetXMLNode(doc, Translation, item, newNode);
        if (item.Status == qzTIS_Deleted) {
            PruneEntry(language, item);
            Translation.Items.Remove(
                TqzTranslationTools::GetItemKey(item.Form, item.ClassName, item.Control));
        } else if (Overwrite || newNode) {
            if (!item.Description.isEmpty())
                language.SetAttribute(DescriptionAttr, Trim(item.Description));
            language.SetText(Trim(item.Text));
        }
    }
    if (Translation.Items.Count() > 0)
        RecordLanguage(doc, Translation);
    doc.SaveToFile(Translation.ConnectionString());
    return true;
}

void TqzTranslationXMLStore::GetApplications(const QString& FileName, TStrings& List)
{
    if (!QFile::exists(FileName))
        return;
    const IXMLDocument doc = OpenStore(FileName);
    for (const IXMLNode application :
        TqzIXMLDocumentTools::GetNode(doc, { RootName, ApplicationsName }).ChildNodes())
        if (IsElement(application))
            List.Add(application.NodeName());
}

void TqzTranslationXMLStore::GetLanguages(const QString& FileName, const QString& Application, TStrings& List)
{
    if (!QFile::exists(FileName))
        return;
    const IXMLDocument doc = OpenStore(FileName);
    const IXMLNode application
        = TqzIXMLDocumentTools::GetNode(doc, { RootName, ApplicationsName, Application });
    TqzStrings::SplitStringW(TqzIXMLDocumentTools::GetAttribute(application, LanguagesAttr, QString()),
        QStringLiteral(","), &List);
}

void TqzTranslationXMLStore::GetForms(const QString& FileName, const QString& Application, TStrings& List)
{
    if (!QFile::exists(FileName))
        return;
    const IXMLDocument doc = OpenStore(FileName);
    const IXMLNode components
        = TqzIXMLDocumentTools::GetNode(doc, { RootName, ApplicationsName, Application, ComponentsName });
    for (const IXMLNode form : components.ChildNodes())
        if (IsElement(form))
            List.Add(form.NodeName());
}

void TqzTranslationXMLStore::GetFormClasses(
    const QString& FileName, const QString& Application, const QString& Form, TStrings& List)
{
    if (!QFile::exists(FileName))
        return;
    const IXMLDocument doc = OpenStore(FileName);
    const IXMLNode form = TqzIXMLDocumentTools::GetNode(
        doc, { RootName, ApplicationsName, Application, ComponentsName, Form });
    for (const IXMLNode cls : form.ChildNodes())
        if (IsElement(cls))
            List.Add(cls.NodeName());
}
