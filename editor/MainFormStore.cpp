/*
 * Opens a translation store and builds the navigation tree. OpenTranslation resets the window,
 * points Manager at the connection string and, for each application, adds menu entries and a tree
 * of CONTROLS (forms, classes, components), ITEMS and MESSAGES built from its EN entries. Each
 * tree node owns a TNodeObjectEnhancer holding its application, kind and key, which
 * TransTreeViewDeletion frees. SelectApplication loads the chosen application's translations and
 * rebuilds the reference-language and start-translation menus. Tree clicks set CurPath and CurKey
 * and either load a leaf's records or hide the editor. Connection strings are masked before they
 * are shown or stored.
 */
#include "editor/MainForm.h"

#include "controls/qzGUI.h"
#include "controls/qzGraphics.h"
#include "controls/qzStatusbar.h"
#include "platform/ado/ConnectionString.h"
#include "platform/vcl/Clipbrd.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationDB.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"
#include "translation/qzTranslationXML.h"

#include <QHash>
#include <utility>
#include <vector>

namespace {

constexpr TColor StatusBarColor = 0xBA6D3F;
constexpr TColor ProgressBarColor = 0x1B77EE;
constexpr TColor TreeColor = 0xEFEFEF;
constexpr TColor TreeSelectedColor = 0x24A8FF;

TNodeObjectEnhancer* NodeData(TTreeNode* Node)
{
    // Gives null both for a null node and for a node whose data has already been freed.
    return Node ? static_cast<TNodeObjectEnhancer*>(Node->Data()) : nullptr;
}

bool IsLeaf(TqzTranslationItemType Kind)
{
    // These kinds stand for one entry; the other kinds are grouping nodes.
    return Kind == qzLIT_Component || Kind == qzLIT_Item || Kind == qzLIT_Message;
}

// A generated sub-entry of one of the store's menus.
TMenuItem* AddGeneratedItem(
    TMainForm* Form, TMenuItem* Parent, const QString& Caption, const TNotifyEvent& OnClick)
{
    // The form owns the entry, and manual auto-hotkeys keep the caption exactly as given.
    auto* item = new TMenuItem(Form);
    item->SetCaption(Caption);
    item->SetImageIndex(-1);
    item->SetAutoHotkeys(maManual);
    item->OnClick = OnClick;
    Parent->Add(item);
    return item;
}

// The manager's lists swallow failures, so a store that cannot be read would open as an empty
// one; reading the application list once more through the store itself lets its error show.
void RaiseUnreadableStore(const QString& ConnectionString)
{
    // The probe's list is discarded; only an exception from the store matters. Other connection
    // types raise nothing here and open empty.
    TStringList probe;
    switch (TqzTranslationTools::GetConnectionType(ConnectionString)) {
    case qzTCT_XML:
        TqzTranslationXMLStore::GetApplications(ConnectionString, probe);
        break;
    case qzTCT_MDB:
    case qzTCT_Database:
        TqzTranslationDBStore::GetApplications(ConnectionString, probe);
        break;
    default:
        break;
    }
}

// A file or the configuration tree: the connection string names no secret.
bool NamesNoSecret(const QString& ConnectionString)
{
    // File and T4 strings are taken as they are; for other types, the string counts as free of
    // secrets only when ConnectionSecrets finds none.
    switch (TqzTranslationTools::GetConnectionType(ConnectionString)) {
    case qzTCT_XML:
    case qzTCT_MDB:
    case qzTCT_T4:
        return true;
    default:
        return ConnectionSecrets(ConnectionString).empty();
    }
}

} // namespace

QString TMainForm::StoredConnectionString(const QString& ConnectionString)
{
    // For the registry, secrets are replaced with empty text rather than masked.
    return NamesNoSecret(ConnectionString) ? ConnectionString
                                           : HideConnectionSecrets(ConnectionString, QString());
}

QString TMainForm::ShownConnectionString(const QString& ConnectionString)
{
    // For display, each secret is replaced with "***".
    return NamesNoSecret(ConnectionString) ? ConnectionString
                                           : HideConnectionSecrets(ConnectionString, QStringLiteral("***"));
}

void TMainForm::CreateStatusFields()
{
    MainStatusBar->SetColor(StatusBarColor);
    MainStatusBar->SetGradient(false);
    MainStatusBar->Font().SetColor(clWhite);
    TqzStatusBarItems* items = MainStatusBar->Items();
    items->Clear();
    // One field is added per index from SB_STORE to SB_KEY; all stay hidden until SetStatusbarText
    // gives them text.
    for (int i = SB_STORE; i <= SB_KEY; ++i) {
        TqzStatusbarItem* item = items->Add();
        item->SetVisible(false);
        item->SetAutoWidth(true);
        item->SetColor(clWhite);
        item->SetShowImage(false);
    }
    items->Items(SB_STORE)->SetDarker(true);
    items->Items(SB_PROGRESS)->SetBold(true);
    items->Items(SB_PROGRESS)->SetShowProgress(true);
    items->Items(SB_PROGRESS)->SetProgressColor(ProgressBarColor);
}

void TMainForm::SetStatusbarText(int Panel, const QString& Text, const int ImageIndex)
{
    TqzStatusbarItem* item = MainStatusBar->Items()->Items(Panel);
    // A negative index hides the field's image.
    if (ImageIndex >= 0) {
        item->SetImageIndex(ImageIndex);
        item->SetShowImage(true);
    } else {
        item->SetShowImage(false);
    }
    item->SetText(Text);
    // Empty text hides the field.
    item->SetVisible(!Text.isEmpty());
    MainStatusBar->Repaint();
}

void TMainForm::OpenMenuItemClick(TObject*)
{
    if (FileOpenDialog->Execute())
        OpenTranslation(FileOpenDialog->FileName);
}

TTreeNode* TMainForm::AddTreeNode(
    TTreeNode* Parent, const QString& Application, const QString& Text, int ImageIndex)
{
    // The data is owned by unique_ptr until the tree holds it, so a throwing AddChildObject does
    // not leak it. After that, the node owns it until TransTreeViewDeletion.
    auto data = std::make_unique<TNodeObjectEnhancer>();
    data->Application = Application;
    TTreeNode* node = TransTreeView->Items()->AddChildObject(Parent, Text, data.get());
    data.release();
    node->SetImageIndex(ImageIndex);
    node->SetSelectedIndex(ImageIndex);
    return node;
}

TTreeNode* TMainForm::AddItemTreeNode(TTreeNode* Parent, const QString& Application, const QString& Text,
    const TqzTranslationItem& Item, int ImageIndex)
{
    TTreeNode* node = AddTreeNode(Parent, Application, Text, ImageIndex);
    NodeData(node)->ItemType = Item.ItemType;
    NodeData(node)->Key = TqzTranslationTools::GetItemKey(Item);
    return node;
}

QString TMainForm::GetTreeString(TTreeNode* Node)
{
    QString result;
    // The path is built from the root downward: a component Btn under Form1 gives
    // "/App/CONTROLS/Form1/Btn".
    for (; Node; Node = Node->Parent())
        result = QLatin1Char('/') + Node->Text() + result;
    return result;
}

void TMainForm::OpenTranslation(const QString& ConnectionString)
{
    // Both error handlers and the end of the method restore the cursor, so a dialog never appears
    // under the hourglass.
    Screen->SetCursor(crHourGlass);
    std::unique_ptr<TStringList> apps;
    TTreeNodes* nodes = TransTreeView->Items();
    nodes->BeginUpdate();
    try {
        CurApp.clear();
        CurPath.clear();
        CurKey.clear();
        CurLang.clear();
        // The reference language starts at EN again for each newly opened store.
        RefLang = QStringLiteral("EN");
        // Clearing passes every node through TransTreeViewDeletion, which frees its data.
        nodes->Clear();
        NewTranslationMenuItem->Clear();
        ReferenceLanguageMenuItem->Clear();
        ExportMenuItem->Clear();
        // The old store's languages must not be offered for a run in the new one.
        StartTranslateMenuItem->Clear();
        TransListView->Items()->Clear();
        TransListView->SetVisible(false);
        PlaceholderPanel->SetVisible(true);
        SaveToolBarButton->SetEnabled(false);
        TranslationSplitter->SetVisible(false);
        TranslationPanel->SetVisible(false);
        // The application-to-key fields are cleared here; the store field is set next.
        for (int i = SB_APPLICATION; i <= SB_KEY; ++i)
            SetStatusbarText(i, QString(), -1);

        // The window shows a database password only masked.
        SetStatusbarText(SB_STORE, ShownConnectionString(ConnectionString), TI_OPEN);
        SetCaption(CaptionFor(ConnectionString));

        // The connection string must be set before asking for applications.
        Manager->ConnectionString = ConnectionString;
        apps = Manager->GetAvailableApplications();
        // With no applications, the probe may raise the store's error; if it does not, the store
        // opens empty.
        if (apps->Count() == 0)
            RaiseUnreadableStore(ConnectionString);

        for (int a = 0; a < apps->Count(); ++a) {
            const QString app = apps->Strings(a);
            Manager->Application = app;
            // The tree is always built from EN, whatever the reference language is.
            Manager->LoadTranslation(QStringLiteral("EN"));

            AddGeneratedItem(
                this, NewTranslationMenuItem, app, [this](TObject* s) { NewTranslationItemClick(s); });
            AddGeneratedItem(this, ExportMenuItem, app, [this](TObject* s) { ExportItemClick(s); });

            // Without EN, all three groups stay without entries.
            TqzTranslation* en = Manager->Translations.GetValue(QStringLiteral("EN"), nullptr);
            TTreeNode* appNode = AddTreeNode(nullptr, app, app, -1);
            appNode->SetImageIndex(XP_APPLICATION);
            appNode->SetSelectedIndex(XP_APPLICATION);

            // The EN items by kind, components by form and class: one pass over the items
            // instead of one per class.
            QHash<QPair<QString, QString>, std::vector<const TqzTranslationItem*>> components;
            std::vector<const TqzTranslationItem*> items;
            std::vector<const TqzTranslationItem*> messages;
            if (en)
                for (const auto& [key, item] : en->Items) {
                    if (item.ItemType == qzLIT_Component)
                        components[qMakePair(item.Form, item.ClassName)].push_back(&item);
                    else if (item.ItemType == qzLIT_Item)
                        items.push_back(&item);
                    else if (item.ItemType == qzLIT_Message)
                        messages.push_back(&item);
                }

            // Both helpers tag their node's kind, which the context menu and click handler read
            // later.
            auto group = [&](const char* text, TqzTranslationItemType kind) {
                TTreeNode* node = AddTreeNode(appNode, app, QLatin1String(text), -1);
                node->SetImageIndex(XP_GROUP);
                node->SetSelectedIndex(XP_GROUP);
                NodeData(node)->ItemType = kind;
                return node;
            };
            auto child = [&](TTreeNode* parent, const QString& text, int image, TqzTranslationItemType kind) {
                TTreeNode* node = AddTreeNode(parent, app, text, image);
                NodeData(node)->ItemType = kind;
                return node;
            };

            TTreeNode* controls = group("CONTROLS", qzLIT_ControlNode);
            // Components appear only under form/class pairs that the store lists; an EN component
            // whose pair is not listed gets no node.
            const std::unique_ptr<TStringList> forms = Manager->GetAvailableForms(ConnectionString, app);
            for (int f = 0; f < forms->Count(); ++f) {
                const QString form = forms->Strings(f);
                TTreeNode* formNode = child(controls, form, XP_FORM, qzLIT_FormNode);
                const std::unique_ptr<TStringList> classes
                    = Manager->GetAvailableFormClasses(ConnectionString, app, form);
                for (int c = 0; c < classes->Count(); ++c) {
                    const QString cls = classes->Strings(c);
                    TTreeNode* classNode = child(formNode, cls, XP_CLASS, qzLIT_ClassNode);
                    const auto found = components.constFind(qMakePair(form, cls));
                    if (found != components.constEnd())
                        for (const TqzTranslationItem* item : *found)
                            AddItemTreeNode(classNode, app, item->Control, *item, XP_ENTRY);
                }
            }

            TTreeNode* itemsNode = group("ITEMS", qzLIT_ItemNode);
            for (const TqzTranslationItem* item : items)
                AddItemTreeNode(itemsNode, app, item->Control, *item, XP_ENTRY);
            TTreeNode* messagesNode = group("MESSAGES", qzLIT_MessageNode);
            for (const TqzTranslationItem* item : messages)
                AddItemTreeNode(messagesNode, app, item->Control, *item, XP_ENTRY);

            appNode->SetExpanded(true);
        }

        // CurApp was cleared above, so selecting the first application always loads it.
        if (apps->Count() > 0)
            SelectApplication(apps->Strings(0));
    } catch (const Exception& e) {
        Screen->SetCursor(crDefault);
        MessageDlg(QStringLiteral("Error opening tevra language file ")
                + ShownConnectionString(ConnectionString) + QStringLiteral("!\r\n(") + e.Message()
                + QLatin1Char(')'),
            mtError, { mbOK }, 0);
    } catch (const std::exception& e) {
        Screen->SetCursor(crDefault);
        MessageDlg(QStringLiteral("Error opening tevra language file ")
                + ShownConnectionString(ConnectionString) + QStringLiteral("!\r\n(")
                + QString::fromUtf8(e.what()) + QLatin1Char(')'),
            mtError, { mbOK }, 0);
    }
    // The tree is sorted and updates end after both success and failure, so a partly built tree
    // still shows.
    TransTreeView->AlphaSort();
    nodes->EndUpdate();
    Screen->SetCursor(crDefault);
}

void TMainForm::SelectApplication(const QString& App)
{
    // The same application is not reloaded; opening a store clears CurApp, which forces a reload.
    if (App == CurApp)
        return;
    CurApp = App;
    Manager->Application = App;
    Manager->LoadTranslations();

    ReferenceLanguageMenuItem->Clear();
    const std::unique_ptr<TStringList> languages = Manager->GetAvailableLanguages();
    for (int i = 0; i < languages->Count(); ++i) {
        const QString code = languages->Strings(i);
        TMenuItem* item = AddGeneratedItem(
            this, ReferenceLanguageMenuItem, code, [this](TObject* s) { ReferenceLanguageItemClick(s); });
        // The check follows the reference language the user keeps across applications.
        item->SetChecked(code == RefLang);
    }
    // The start menu follows the translations just loaded for this application.
    CreateTranslationMenu();
    SetStatusbarText(SB_APPLICATION, App, -1);
}

void TMainForm::SelectApplication(TTreeNode* Node)
{
    if (TNodeObjectEnhancer* data = NodeData(Node))
        SelectApplication(data->Application);
}

void TMainForm::CreateTranslationMenu()
{
    StartTranslateMenuItem->Clear();
    // One entry per loaded language, sorted by caption.
    for (const auto& [code, translation] : Manager->Translations)
        AddGeneratedItem(
            this, StartTranslateMenuItem, code, [this](TObject* s) { StartTranslationItemClick(s); });
    TqzGUI::SortMenuItems(StartTranslateMenuItem, 0);
}

void TMainForm::TransTreeViewClick(TObject*)
{
    TTreeNode* node = TransTreeView->Selected();
    if (!node)
        return;
    TNodeObjectEnhancer* data = NodeData(node);
    CurPath = GetTreeString(node);
    // Grouping nodes carry an empty key.
    CurKey = data ? data->Key : QString();
    // Clicking any node makes its application current first, so leaf records load from the right
    // application.
    SelectApplication(node);
    if (data && IsLeaf(data->ItemType)) {
        LoadLangRecords(node);
        return;
    }
    // A grouping node has no entry to edit, so the editor and key fields are hidden.
    TransListView->SetVisible(false);
    PlaceholderPanel->SetVisible(true);
    SaveToolBarButton->SetEnabled(false);
    TranslationSplitter->SetVisible(false);
    TranslationPanel->SetVisible(false);
    for (int i = SB_APPLICATION; i <= SB_KEY; ++i)
        SetStatusbarText(i, QString(), -1);
}

void TMainForm::TransTreeViewKeyUp(TObject* Sender, Word&, TShiftState)
{
    // Any key, including arrow navigation, is treated like a click.
    TransTreeViewClick(Sender);
}

void TMainForm::TransTreeViewContextPopup(TObject* Sender, TPoint MousePos, bool&)
{
    // A right click on empty space gives null, which hides every New entry and Delete while Copy,
    // Expand and Collapse stay.
    TTreeNode* node = TransTreeView->GetNodeAt(MousePos.X, MousePos.Y);
    const TqzTranslationItemType kind = node && NodeData(node) ? NodeData(node)->ItemType : qzLIT_Unknown;
    if (node) {
        SelectApplication(node);
        TransTreeView->SetSelected(node);
        TransTreeViewClick(Sender);
    }
    // The offered New entry matches the child kind of the node; for example, a form node offers
    // New class.
    NewItemMenuItem->SetVisible(node && kind == qzLIT_ItemNode);
    NewMessageMenuItem->SetVisible(node && kind == qzLIT_MessageNode);
    NewFormMenuItem->SetVisible(node && kind == qzLIT_ControlNode);
    NewClassMenuItem->SetVisible(node && kind == qzLIT_FormNode);
    NewComponentMenuItem->SetVisible(node && kind == qzLIT_ClassNode);
    DeleteMenuItem->SetVisible(node && IsLeaf(kind));
    CopyKeyMenuItem->SetVisible(true);
    ExapndAllMenuItem->SetVisible(true);
    CollapseAllMenuItem->SetVisible(true);
}

void TMainForm::TransTreeViewDeletion(TObject*, TTreeNode* Node)
{
    // Clearing the pointer makes NodeData return null for this node afterwards.
    delete NodeData(Node);
    Node->SetData(nullptr);
}

void TMainForm::TransTreeViewCustomDrawItem(
    TTreeView* Sender, TTreeNode* Node, TCustomDrawState State, bool& DefaultDraw)
{
    DefaultDraw = true;
    TCanvas& canvas = Sender->Canvas();
    // Selected, focused and checked nodes are drawn alike.
    if (State.Contains(cdsSelected) || State.Contains(cdsFocused) || State.Contains(cdsChecked)) {
        canvas.Font().SetColor(clWhite);
        canvas.Brush().SetColor(TreeSelectedColor);
    } else if (Node->Level() == 0) {
        canvas.Brush().SetColor(TreeColor);
    } else {
        // Deeper levels are lighter by 5 per level, so level 3 lightens by 15.
        canvas.Brush().SetColor(
            TqzGraphics::LighterColor(TreeColor, static_cast<std::uint8_t>(Node->Level() * 5)));
    }
}

void TMainForm::CopyKeyMenuItemClick(TObject*)
{
    // This copies the path, such as "/App/ITEMS/Name", not CurKey.
    Clipboard()->SetAsText(CurPath);
}

void TMainForm::ExapndAllMenuItemClick(TObject*)
{
    TransTreeView->FullExpand();
}

void TMainForm::CollapseAllMenuItemClick(TObject*)
{
    TransTreeView->FullCollapse();
}
