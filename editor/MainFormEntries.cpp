/*
 * Creates and deletes entries of the current application in the tree and in the "EN" translation,
 * and adds new languages. Each New handler first uses SelectedOfKind to check that the selected
 * node is of the right kind, then asks for a name. Forms and classes become tree nodes only.
 * Components, items and messages go through NewItem, which refuses empty names, duplicate names
 * and, for XML stores, unstorable names, and then through AddNewEntry, which stores the item in EN
 * and adds its node. Deleting removes the key through the manager and then removes the node.
 */
#include "editor/MainForm.h"

#include "editor/NewItemForm.h"
#include "foundation/qzStrings.h"
#include "platform/xml/XMLDoc.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include <QTreeWidgetItem>

namespace {

TNodeObjectEnhancer* DataOf(TTreeNode* Node)
{
    // The node's data as a TNodeObjectEnhancer; none when Node is missing.
    return Node ? static_cast<TNodeObjectEnhancer*>(Node->Data()) : nullptr;
}

// The selected node when it is of the given kind, else none.
TTreeNode* SelectedOfKind(TTreeView* Tree, std::initializer_list<TqzTranslationItemType> Kinds)
{
    // No selection, or a node without data, yields none.
    TTreeNode* node = Tree->Selected();
    const TNodeObjectEnhancer* data = DataOf(node);
    if (!data)
        return nullptr;
    for (TqzTranslationItemType kind : Kinds)
        if (data->ItemType == kind)
            return node;
    return nullptr;
}

// Sorts the parent's children (that level only), opens the parent and selects the new node
// without loading its records.
void ShowNewNode(TTreeView* Tree, TTreeNode* Parent, TTreeNode* Node)
{
    Parent->Item()->sortChildren(0, Qt::AscendingOrder);
    Parent->Expand(false);
    Node->MakeVisible();
    Tree->SetSelected(Node);
}

// An XML store keeps form, class and entry names as element names; a name no element can carry
// would fail every later save, so it is refused before anything is added.
bool FitsStore(const QString& ConnectionString, std::initializer_list<QString> Names)
{
    // Only XML stores are checked; for any other kind of store every name passes.
    if (TqzTranslationTools::GetConnectionType(ConnectionString) != qzTCT_XML)
        return true;
    for (const QString& name : Names) {
        // Names are checked as trimmed upper case; empty ones, such as the form and class of items
        // and messages, are skipped.
        const QString element = UpperCaseW(Trim(name));
        if (element.isEmpty() || IsValidXMLName(element))
            continue;
        // The first unstorable name is reported and ends the check.
        MessageDlg(QStringLiteral("The name \"%1\" cannot be stored in an XML language file: a name there "
                                  "must begin with a letter or \"_\" and may hold only letters, digits, "
                                  "\".\", \"-\" and \"_\".")
                       .arg(element),
            mtError, { mbOK }, 0);
        return false;
    }
    return true;
}

} // namespace

QString WithoutAmpersands(const QString& Caption)
{
    // Every "&" is removed, doubled ones included: "&&Save" gives "Save".
    QString result = Caption;
    result.remove(QLatin1Char('&'));
    return result;
}

bool TMainForm::NewItem(
    TqzTranslationItemType ItemType, const QString& Form, const QString& ClassName, TqzTranslationItem& Item)
{
    const QString kind = TqzTranslationTools::GetItemTypeLongStr(ItemType, false);
    QString name;
    NewItemDialog(QStringLiteral("New ") + kind, kind, QStringLiteral("Create a new ") + kind, 0, name,
        ecUpperCase, nullptr);
    // The dialog's result is not checked; an empty name after PrepareItemName ends the method
    // instead.
    name = TqzTranslationTools::PrepareItemName(name);
    TqzTranslation* en = nullptr;
    // Without a loaded EN translation nothing is created, since new entries are stored in EN.
    if (name.isEmpty() || !Manager->Translations.TryGetValue(DefaultLanguage, en) || !en)
        return false;
    if (!FitsStore(Manager->ConnectionString, { Form, ClassName, name }))
        return false;
    // A name whose key EN already holds is refused without a message.
    if (en->Items.ContainsKey(TqzTranslationTools::GetItemKey(Form, ClassName, name)))
        return false;
    Item = TqzTranslationTools::GetNewTranslationItem();
    Item.ItemType = ItemType;
    Item.Form = Form;
    Item.ClassName = ClassName;
    Item.Control = name;
    Item.Status = qzTIS_Unknown;
    SaveToolBarButton->SetEnabled(true);
    return true;
}

void TMainForm::NewFormMenuItemClick(TObject*)
{
    // Forms go only under a control group node and exist only in the tree. Their name is checked
    // against the store when a component below them goes through NewItem.
    TTreeNode* group = SelectedOfKind(TransTreeView, { qzLIT_ControlNode });
    if (!group)
        return;
    QString name;
    if (!NewItemDialog(QStringLiteral("New form"), QStringLiteral("Form"),
            QStringLiteral("Create a new form"), 0, name, ecUpperCase, nullptr))
        return;
    TTreeNode* node = AddTreeNode(group, CurApp, name, XP_FORM);
    DataOf(node)->ItemType = qzLIT_FormNode;
    ShowNewNode(TransTreeView, group, node);
}

void TMainForm::NewClassMenuItemClick(TObject*)
{
    TTreeNode* form = SelectedOfKind(TransTreeView, { qzLIT_FormNode });
    if (!form)
        return;
    QString name;
    if (!NewItemDialog(QStringLiteral("New class"), QStringLiteral("Class"),
            QStringLiteral("Create a new class"), 0, name, ecUpperCase, nullptr))
        return;
    // Class names get a leading "T": "EDIT" becomes "TEDIT", while "TOOLBAR" already starts with T
    // and stays as it is.
    if (!name.startsWith(QLatin1Char('T')))
        name.prepend(QLatin1Char('T'));
    TTreeNode* node = AddTreeNode(form, CurApp, name, XP_CLASS);
    DataOf(node)->ItemType = qzLIT_ClassNode;
    ShowNewNode(TransTreeView, form, node);
}

void TMainForm::NewComponentMenuItemClick(TObject*)
{
    TTreeNode* classNode = SelectedOfKind(TransTreeView, { qzLIT_ClassNode });
    // The class node's parent is used as the form, so a class node without a parent is skipped.
    if (!classNode || !classNode->Parent())
        return;
    TqzTranslationItem item;
    // The form name, the class name and the entered name together make the new key.
    if (!NewItem(qzLIT_Component, classNode->Parent()->Text(), classNode->Text(), item))
        return;
    AddNewEntry(classNode, item);
}

void TMainForm::NewItemMenuItemClick(TObject*)
{
    TTreeNode* group = SelectedOfKind(TransTreeView, { qzLIT_ItemNode });
    if (!group)
        return;
    TqzTranslationItem item;
    // Items and messages are created with an empty form and class.
    if (NewItem(qzLIT_Item, QString(), QString(), item))
        AddNewEntry(group, item);
}

void TMainForm::NewMessageMenuItemClick(TObject*)
{
    TTreeNode* group = SelectedOfKind(TransTreeView, { qzLIT_MessageNode });
    if (!group)
        return;
    TqzTranslationItem item;
    if (NewItem(qzLIT_Message, QString(), QString(), item))
        AddNewEntry(group, item);
}

void TMainForm::AddNewEntry(TTreeNode* Parent, const TqzTranslationItem& Item)
{
    TqzTranslation* en = nullptr;
    if (!Manager->Translations.TryGetValue(DefaultLanguage, en) || !en)
        return;
    // The entry goes into EN only; LoadLangRecords lists it for other languages with empty text
    // through its EN fallback.
    en->Items.AddOrSetValue(TqzTranslationTools::GetItemKey(Item), Item);
    TTreeNode* node = AddItemTreeNode(Parent, CurApp, Item.Control, Item, XP_ENTRY);
    ShowNewNode(TransTreeView, Parent, node);
}

void TMainForm::DeleteMenuItemClick(TObject*)
{
    // Only leaf entries can be deleted; groups, forms and classes are left alone.
    TTreeNode* leaf = SelectedOfKind(TransTreeView, { qzLIT_Component, qzLIT_Item, qzLIT_Message });
    if (!leaf)
        return;
    // The node's own key and path: the same as CurKey and CurPath after a click on it, and still
    // right for a node that was selected without a click.
    const QString key = DataOf(leaf)->Key;
    if (MessageDlg(QStringLiteral("Delete Item ") + GetTreeString(leaf) + QLatin1Char('?'), mtConfirmation,
            { mbYes, mbNo }, 0)
        != mrYes)
        return;
    // Answering No changes nothing; on Yes the manager drops the key first, then the node is
    // removed from the tree.
    Manager->DeleteItems(key);
    leaf->Delete();
    SaveToolBarButton->SetEnabled(true);
}

void TMainForm::NewTranslationItemClick(TObject* Sender)
{
    auto* entry = dynamic_cast<TMenuItem*>(Sender);
    if (!entry)
        return;
    // The clicked menu item's caption, without its hotkey marks, names the application.
    const QString app = WithoutAmpersands(entry->Caption());
    if (app.isEmpty())
        return;
    SelectApplication(app);
    const std::unique_ptr<TStringList> languages = NewTranslationLanguageList();
    QString choice;
    if (!NewItemDialog(QStringLiteral("New Translation"), QStringLiteral("Language"),
            QStringLiteral("Create a new Translation for ") + app, 0, choice, ecNormal, languages.get()))
        return;
    // Only the first two characters of the chosen entry become the language code.
    Manager->AddTranslation(choice.left(2));
    SaveToolBarButton->SetEnabled(true);
    // The translation menu is rebuilt after the language is added.
    CreateTranslationMenu();
}
