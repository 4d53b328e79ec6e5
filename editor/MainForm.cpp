/*
 * Builds the editor's main window in code and holds the editor's shared working state in globals.
 * The constructor makes the components in a fixed order: image lists, then the tool bars, tree,
 * lists, edit panel and status bar, then the menus that attach to them, then the pictures, and
 * finally the event wiring before DoCreate. FormCreate, run through OnCreate, resets the globals,
 * builds a fresh WorkList and translation manager, and shows the placeholder. On destruction,
 * FormDestroy frees both of those, and the tree is emptied while the window is still whole.
 */
#include "editor/MainForm.h"

#include "controls/qzStatusbar.h"

#include <QIcon>
#include <algorithm>
#include <type_traits>
#include <QWidget>

// The base window caption; FormCreate sets it as is, and CaptionFor appends " - " and a name to
// it.
const QString MainCaption = QStringLiteral("TEVRA TRANSLATION MANAGER");

// The current selection context, shared through globals and cleared by FormCreate; CurLang and
// RunLang are not touched here.
QString CurApp;
QString CurPath;
QString CurKey;
QString CurLang;
// Reference language, "EN" by default and reset to "EN" by FormCreate.
QString RefLang = QStringLiteral("EN");
// Owned by the form: FormCreate deletes any old list and makes a new one, and FormDestroy deletes
// it and sets it back to null.
TStringList* WorkList = nullptr;
// -1 means no position in WorkList; FormCreate resets it to -1.
int WorkIdx = -1;
QString RunLang;

// Cleared by the destructor only when it points to the form being destroyed, so a newer form's
// pointer is kept.
TMainForm* MainForm = nullptr;

namespace {

// Resource names added to XP256 in this order, so a picture's list index follows its place here.
const char* const XP256Pictures[] = {
    "xp256_00_application", "xp256_01_form", "xp256_02_class", "xp256_03_entry",
    "xp256_04_spare", "xp256_05_spare", "xp256_06_group",
};

// Number of translation_NN pictures loaded into TranslationImages, from translation_00 to
// translation_19.
constexpr int TranslationPictureCount = 20;

// Maps a picture name to its Qt resource path; for example, "accept_48" gives
// ":/images/accept_48.png".
QString ImagePath(const QString& Name)
{
    return QStringLiteral(":/images/") + Name + QStringLiteral(".png");
}

// Creates a component owned by the form and names it. A parent is set only when the type is a
// control and a parent is given, so image lists, dialogs and menus never get one. Most callers
// pass null here and set the parent themselves after the bounds and alignment.
template <typename T>
T* Make(TMainForm* Form, TWinControl* Parent, const char* Name)
{
    auto* c = new T(Form);
    c->SetName(QLatin1String(Name));
    if constexpr (std::is_base_of_v<TControl, T>) {
        if (Parent)
            c->SetParent(Parent);
    }
    return c;
}

// Creates a tool button and sets its place, picture index and hint before giving it the bar as
// parent.
TAdvToolBarButton* MakeToolButton(TMainForm* Form, TAdvToolBar* Bar, const char* Name, int Left, int Image,
    const QString& Hint)
{
    auto* b = Make<TAdvToolBarButton>(Form, nullptr, Name);
    b->SetLeft(Left);
    b->SetImageIndex(Image);
    b->SetHint(Hint);
    b->SetParent(Bar);
    return b;
}

} // namespace

// The building steps are ordered: components must exist before CreateMenus attaches menus to
// MenuToolBar and the views, and before LoadImages fills their pictures.
TMainForm::TMainForm(TComponent* AOwner)
    : TForm(AOwner)
{
    SetName(QStringLiteral("MainForm"));
    SetClientWidth(1043);
    SetClientHeight(634);
    SetColor(0xEFEFEF);
    Font().SetName(QStringLiteral("Segoe UI"));
    Font().SetSize(8);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    Widget()->setWindowIcon(QIcon(ImagePath(QStringLiteral("application"))));

    CreateComponents();
    CreateMenus();
    LoadImages();

    // The handlers are set before DoCreate, which runs them through OnCreate; without this,
    // FormCreate would not run and WorkList and Manager would stay unset.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); };
    DoCreate();
}

TMainForm::~TMainForm()
{
    // Runs FormDestroy through OnDestroy, which frees Manager and WorkList before the tree nodes
    // are cleared below.
    DoDestroy();
    // Tree nodes go while the window is whole, so that their deletion handler sees it intact.
    TransTreeView->Items()->Clear();
    if (MainForm == this)
        MainForm = nullptr;
}

// Creates and places every visual and non-visual component and attaches their handlers;
// CreateMenus depends on it having run first.
void TMainForm::CreateComponents()
{
    XP256 = Make<TImageList>(this, nullptr, "XP256");
    TranslationImages = Make<TImageList>(this, nullptr, "TranslationImages");
    // The lists are filled first: buttons and menus take their pictures when they are made.
    for (const char* name : XP256Pictures)
        XP256->AddFromFile(ImagePath(QLatin1String(name)));
    // Names are zero-padded to two digits, so i = 3 loads ":/images/translation_03.png".
    for (int i = 0; i < TranslationPictureCount; ++i)
        TranslationImages->AddFromFile(ImagePath(QStringLiteral("translation_%1").arg(i, 2, 10, QLatin1Char('0'))));

    // Tool bars docked at the top.
    MainDockPanel = Make<TAdvDockPanel>(this, this, "MainDockPanel");
    // The dock panel's height of 31 matches the top of the panels below it. With a client height
    // of 634 and a status bar of 30 starting at 604, the middle area runs from 31 with a height of
    // 573 (31 + 573 = 604).
    MainDockPanel->SetHeight(31);
    MenuToolBar = Make<TAdvToolBar>(this, MainDockPanel, "MenuToolBar");
    MenuToolBar->SetCaption(QStringLiteral("Menu"));
    MenuToolBar->SetLeft(0);
    MainToolBar = Make<TAdvToolBar>(this, MainDockPanel, "MainToolBar");
    MainToolBar->SetCaption(QStringLiteral("Main"));
    // The three bars start at 0, 300 and 600; the navigation bar is hidden later by FormCreate.
    MainToolBar->SetLeft(300);
    MainToolBar->SetImages(TranslationImages);
    SaveToolBarButton = MakeToolButton(this, MainToolBar, "SaveToolBarButton", 0, TI_SAVE,
        QStringLiteral("Quicksave > F2"));
    SaveToolBarButton->SetEnabled(false);
    SearchComboBox = Make<TComboBox>(this, nullptr, "SearchComboBox");
    // Sits after the save button at 0. The search button at 230 follows it: 30 + 194 leaves a
    // 6-pixel gap.
    SearchComboBox->SetBounds(30, 0, 194, 21);
    SearchComboBox->SetParent(MainToolBar);
    SearchToolBarButton = MakeToolButton(this, MainToolBar, "SearchToolBarButton", 230, TI_SEARCH, QString());
    NavigateToolBar = Make<TAdvToolBar>(this, MainDockPanel, "NavigateToolBar");
    NavigateToolBar->SetCaption(QStringLiteral("Navigate"));
    NavigateToolBar->SetLeft(600);
    NavigateToolBar->SetImages(TranslationImages);
    StopToolBarButton = MakeToolButton(this, NavigateToolBar, "StopToolBarButton", 0, TI_STOP, QString());
    AdvToolBarButton1 = MakeToolButton(this, NavigateToolBar, "AdvToolBarButton1", 30, TI_TEN_BACK, QString());
    PrevToolBarButton = MakeToolButton(this, NavigateToolBar, "PrevToolBarButton", 60, TI_PREVIOUS, QString());
    NextToolBarButton = MakeToolButton(this, NavigateToolBar, "NextToolBarButton", 90, TI_NEXT, QString());
    AdvToolBarButton2 = MakeToolButton(this, NavigateToolBar, "AdvToolBarButton2", 120, TI_TEN_FORWARD, QString());

    // The entry tree on the left, with the warning list and its close bar over it.
    TreeViewPanel = Make<TPanel>(this, nullptr, "TreeViewPanel");
    // Widths add up to the client width: a tree panel of 329, a splitter of 3 at 329, and the
    // right panel at 332 with 711 (332 + 711 = 1043).
    TreeViewPanel->SetBounds(0, 31, 329, 573);
    TreeViewPanel->SetBevelOuter(bvNone);
    TreeViewPanel->SetAlign(alLeft);
    TreeViewPanel->SetParent(this);
    TransTreeView = Make<TTreeView>(this, nullptr, "TransTreeView");
    TransTreeView->SetAlign(alClient);
    TransTreeView->SetReadOnly(true);
    TransTreeView->SetColor(0xEFEFEF);
    TransTreeView->SetRowSelect(true);
    TransTreeView->SetRightClickSelect(true);
    TransTreeView->SetShowLines(false);
    TransTreeView->SetIndent(19);
    TransTreeView->SetHideSelection(false);
    TransTreeView->SetImages(XP256);
    TransTreeView->SetParent(TreeViewPanel);
    WarningListView = Make<TListView>(this, nullptr, "WarningListView");
    WarningListView->SetAlign(alClient);
    WarningListView->SetViewStyle(vsReport);
    WarningListView->SetReadOnly(true);
    WarningListView->SetRowSelect(true);
    WarningListView->SetSmallImages(TranslationImages);
    // A column marked Auto fills the remaining width, and its Width value is not used.
    struct Column {
        const char* Caption;
        int Width;
        bool Auto;
    };
    // Language and Item get fixed widths; Note stretches over the rest of the list.
    for (const Column& c : { Column { "Language", 75, false }, Column { "Item", 150, false }, Column { "Note", 0, true } }) {
        TListColumn* col = WarningListView->Columns()->Add();
        col->SetCaption(QLatin1String(c.Caption));
        if (c.Auto)
            col->SetAutoSize(true);
        else
            col->SetWidth(c.Width);
    }
    WarningListView->SetParent(TreeViewPanel);
    CloseCheckViewPanel = Make<TPanel>(this, nullptr, "CloseCheckViewPanel");
    CloseCheckViewPanel->SetHeight(35);
    CloseCheckViewPanel->SetAlign(alBottom);
    CloseCheckViewPanel->SetCaption(QStringLiteral("Close"));
    CloseCheckViewPanel->SetCursor(crHandPoint);
    // Starts hidden, as does the warning list, which FormCreate hides.
    CloseCheckViewPanel->SetVisible(false);
    CloseCheckViewPanel->SetParent(TreeViewPanel);

    MainSplitter = Make<TSplitter>(this, nullptr, "MainSplitter");
    MainSplitter->SetBounds(329, 31, 3, 573);
    MainSplitter->SetAlign(alLeft);
    MainSplitter->SetColor(0xD8D8D8);
    MainSplitter->SetParent(this);

    // The right side: the language list over the edit panel, or the placeholder.
    RightPanel = Make<TPanel>(this, nullptr, "RightPanel");
    RightPanel->SetBounds(332, 31, 711, 573);
    RightPanel->SetBevelOuter(bvNone);
    RightPanel->SetAlign(alClient);
    RightPanel->SetParent(this);
    TranslationMainPanel = Make<TPanel>(this, nullptr, "TranslationMainPanel");
    TranslationMainPanel->SetBevelOuter(bvNone);
    TranslationMainPanel->SetAlign(alClient);
    TranslationMainPanel->SetParent(RightPanel);
    TransListView = Make<TListView>(this, nullptr, "TransListView");
    TransListView->SetViewStyle(vsReport);
    TransListView->SetReadOnly(true);
    TransListView->SetRowSelect(true);
    TransListView->SetHideSelection(false);
    // Keeps the language list at a height of at least 100 within the translation main panel.
    TransListView->Constraints().MinHeight = 100;
    TransListView->SetSmallImages(XP256);
    TListColumn* language = TransListView->Columns()->Add();
    language->SetCaption(QStringLiteral("Language"));
    language->SetWidth(75);
    TListColumn* translation = TransListView->Columns()->Add();
    translation->SetCaption(QStringLiteral("Translation"));
    translation->SetAutoSize(true);
    TransListView->SetAlign(alClient);
    TransListView->SetParent(TranslationMainPanel);

    TranslationPanel = Make<TPanel>(this, nullptr, "TranslationPanel");
    // Top 289 = 573 - 284, so the edit panel sits at the bottom of the right side. The splitter at
    // 286 with a height of 3 sits just above it, and both start hidden.
    TranslationPanel->SetBounds(0, 289, 711, 284);
    TranslationPanel->SetBevelOuter(bvNone);
    TranslationPanel->SetAlign(alBottom);
    TranslationPanel->SetVisible(false);
    TranslationPanel->SetParent(TranslationMainPanel);
    TranslationSplitter = Make<TSplitter>(this, nullptr, "TranslationSplitter");
    TranslationSplitter->SetBounds(0, 286, 711, 3);
    TranslationSplitter->SetAlign(alBottom);
    TranslationSplitter->SetCursor(crVSplit);
    TranslationSplitter->SetVisible(false);
    TranslationSplitter->SetParent(TranslationMainPanel);

    TranslationImage = Make<TImage>(this, nullptr, "TranslationImage");
    TranslationImage->SetBounds(8, 8, 48, 48);
    TranslationImage->SetParent(TranslationPanel);
    TranslationLabel = Make<TLabel>(this, nullptr, "TranslationLabel");
    TranslationLabel->SetLeft(64);
    TranslationLabel->SetTop(10);
    TranslationLabel->SetParent(TranslationPanel);
    TranslationLabel->Font().SetStyle({ fsBold });
    TranslationLabel->SetCaption(QStringLiteral("Translation"));
    TranslationInfoLabel = Make<TLabel>(this, nullptr, "TranslationInfoLabel");
    TranslationInfoLabel->SetLeft(64);
    TranslationInfoLabel->SetTop(30);
    TranslationInfoLabel->SetParent(TranslationPanel);
    AcceptImage = Make<TImage>(this, nullptr, "AcceptImage");
    // The left edge is 711 - 56 = 655, 8 pixels from the panel's right edge. The right anchor
    // keeps that gap when the panel widens.
    AcceptImage->SetBounds(711 - 56, 8, 48, 48);
    AcceptImage->SetHint(QStringLiteral("Press enter in translation field"));
    AcceptImage->SetShowHint(true);
    AcceptImage->SetCursor(crHandPoint);
    AcceptImage->SetParent(TranslationPanel);
    AcceptImage->SetAnchors({ akTop, akRight });
    TranslationEdit = Make<TMemo>(this, nullptr, "TranslationEdit");
    // The width is 695 = 711 - 2 × 8. The fields are stacked with 6-pixel gaps: the edit spans 64
    // to 164, the description starts at 170, and the reference text starts at 226.
    TranslationEdit->SetBounds(8, 64, 695, 100);
    // Return does not insert a line break, which matches the accept image's hint about pressing
    // Enter in the field.
    TranslationEdit->SetWantReturns(false);
    TranslationEdit->SetScrollBars(ssVertical);
    TranslationEdit->SetParent(TranslationPanel);
    TranslationEdit->Font().SetSize(11);
    TranslationEdit->SetAnchors({ akLeft, akTop, akRight });
    TranslationDescriptionMemo = Make<TMemo>(this, nullptr, "TranslationDescriptionMemo");
    TranslationDescriptionMemo->SetBounds(8, 170, 695, 50);
    TranslationDescriptionMemo->SetWantReturns(false);
    TranslationDescriptionMemo->SetParent(TranslationPanel);
    TranslationDescriptionMemo->SetAnchors({ akLeft, akTop, akRight });
    ReferenceTranslationDescriptionMemo = Make<TMemo>(this, nullptr, "ReferenceTranslationDescriptionMemo");
    ReferenceTranslationDescriptionMemo->SetBounds(8, 226, 695, 50);
    ReferenceTranslationDescriptionMemo->SetReadOnly(true);
    ReferenceTranslationDescriptionMemo->SetColor(0xEFEFEF);
    ReferenceTranslationDescriptionMemo->SetParent(TranslationPanel);
    ReferenceTranslationDescriptionMemo->Font().SetColor(clGray);
    // This is the only field also anchored to the bottom, so it takes any extra height of the
    // panel; the reference text is read-only and grey.
    ReferenceTranslationDescriptionMemo->SetAnchors({ akLeft, akTop, akRight, akBottom });

    PlaceholderPanel = Make<TPanel>(this, nullptr, "PlaceholderPanel");
    // Covers the whole right panel. FormCreate then aligns it to the client area and brings it to
    // the front, so it hides the translation panels until something replaces it.
    PlaceholderPanel->SetBounds(0, 0, 711, 573);
    PlaceholderPanel->SetBevelOuter(bvNone);
    PlaceholderPanel->SetColor(clWhite);
    PlaceholderPanel->SetParent(RightPanel);
    PlaceHolderImage = Make<TImage>(this, nullptr, "PlaceHolderImage");
    PlaceHolderImage->SetAlign(alClient);
    PlaceHolderImage->SetCenter(true);
    PlaceHolderImage->SetParent(PlaceholderPanel);

    MainStatusBar = Make<TqzStatusbar>(this, nullptr, "MainStatusBar");
    // Top 604 and height 30 fill the last rows of the 634-pixel client area.
    MainStatusBar->SetBounds(0, 604, 1043, 30);
    MainStatusBar->SetAlign(alBottom);
    MainStatusBar->SetImages(TranslationImages);
    MainStatusBar->SetParent(this);

    FileOpenDialog = Make<TOpenDialog>(this, nullptr, "FileOpenDialog");
    // Two filter entries, each a description followed by its pattern, separated by "|".
    FileOpenDialog->Filter = QStringLiteral("tevra language xml|*.xml|tevra language database|*.tvd");

    // Handlers of the components.
    SaveToolBarButton->OnClick = [this](TObject* s) { SaveToolBarButtonClick(s); };
    SearchToolBarButton->OnClick = [this](TObject* s) { SearchToolBarButtonClick(s); };
    SearchComboBox->OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { SearchComboBoxKeyUp(s, k, sh); };
    StopToolBarButton->OnClick = [this](TObject* s) { StopToolBarButtonClick(s); };
    AdvToolBarButton1->OnClick = [this](TObject* s) { AdvToolBarButton1Click(s); };
    PrevToolBarButton->OnClick = [this](TObject* s) { PrevToolBarButtonClick(s); };
    NextToolBarButton->OnClick = [this](TObject* s) { NextToolBarButtonClick(s); };
    AdvToolBarButton2->OnClick = [this](TObject* s) { AdvToolBarButton2Click(s); };
    TransTreeView->OnClick = [this](TObject* s) { TransTreeViewClick(s); };
    TransTreeView->OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { TransTreeViewKeyUp(s, k, sh); };
    TransTreeView->OnContextPopup = [this](TObject* s, TPoint p, bool& h) { TransTreeViewContextPopup(s, p, h); };
    TransTreeView->OnDeletion = [this](TObject* s, TTreeNode* n) { TransTreeViewDeletion(s, n); };
    TransTreeView->OnCustomDrawItem = [this](TTreeView* s, TTreeNode* n, TCustomDrawState st, bool& d) {
        TransTreeViewCustomDrawItem(s, n, st, d);
    };
    WarningListView->OnDblClick = [this](TObject* s) { WarningListViewDblClick(s); };
    CloseCheckViewPanel->OnClick = [this](TObject* s) { CloseCheckViewPanelClick(s); };
    TransListView->OnSelectItem = [this](TObject* s, TListItem* i, bool sel) { TransListViewSelectItem(s, i, sel); };
    TransListView->OnDblClick = [this](TObject* s) { TransListViewDblClick(s); };
    TransListView->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        TransListViewMouseDown(s, b, sh, x, y);
    };
    TransListView->OnCustomDrawItem = [this](TListView* s, TListItem* i, TCustomDrawState st, bool& d) {
        TransListViewCustomDrawItem(s, i, st, d);
    };
    AcceptImage->OnClick = [this](TObject* s) { AcceptImageClick(s); };
    TranslationEdit->OnChange = [this](TObject* s) { TranslationEditChange(s); };
    TranslationEdit->OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { TranslationEditKeyUp(s, k, sh); };
    // The description memo shares the translation edit's key handler.
    TranslationDescriptionMemo->OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) {
        TranslationEditKeyUp(s, k, sh);
    };
}

// Creates a menu item owned by the form and appends it to Parent. Items created without a handler
// get an empty OnClick.
TMenuItem* TMainForm::AddMenuItem(TMenuItem* Parent, const QString& Name, const QString& Caption,
    const TNotifyEvent& OnClick)
{
    auto* item = new TMenuItem(this);
    item->SetName(Name);
    item->SetCaption(Caption);
    item->OnClick = OnClick;
    Parent->Add(item);
    return item;
}

// Builds the main menu and the two popup menus, then attaches them to MenuToolBar, TransListView
// and TransTreeView, which CreateComponents must already have created.
void TMainForm::CreateMenus()
{
    MainMenu = Make<TAdvMainMenu>(this, nullptr, "MainMenu");
    MainMenu->SetImages(TranslationImages);
    TMenuItem* root = MainMenu->Items();
    FileMenuItem = AddMenuItem(root, QStringLiteral("FileMenuItem"), QStringLiteral("File"));
    OpenMenuItem = AddMenuItem(FileMenuItem, QStringLiteral("OpenMenuItem"), QStringLiteral("Open"),
        [this](TObject* s) { OpenMenuItemClick(s); });
    OpenMenuItem->SetImageIndex(TI_OPEN);
    SaveMenuItem = AddMenuItem(FileMenuItem, QStringLiteral("SaveMenuItem"), QStringLiteral("Save"),
        [this](TObject* s) { SaveMenuItemClick(s); });
    SaveMenuItem->SetImageIndex(TI_SAVE);
    NewTranslationMenuItem = AddMenuItem(FileMenuItem, QStringLiteral("NewTranslationMenuItem"),
        QStringLiteral("New translation"), [this](TObject* s) { NewTranslationMenuItemClick(s); });
    // This item, Export, Reference language, Translate all items, New and Edit get no click
    // handler here.
    StartTranslateMenuItem = AddMenuItem(FileMenuItem, QStringLiteral("StartTranslateMenuItem"),
        QStringLiteral("Start translation"));
    ExportMenuItem = AddMenuItem(FileMenuItem, QStringLiteral("ExportMenuItem"), QStringLiteral("Export"));
    OptionsMenuItem = AddMenuItem(root, QStringLiteral("OptionsMenuItem"), QStringLiteral("Options"));
    ReferenceLanguageMenuItem = AddMenuItem(OptionsMenuItem, QStringLiteral("ReferenceLanguageMenuItem"),
        QStringLiteral("Reference language"));
    TranslateAllItemsMenuItem = AddMenuItem(OptionsMenuItem, QStringLiteral("TranslateAllItemsMenuItem"),
        QStringLiteral("Translate all items"));
    // Toggles its own check mark on each click.
    TranslateAllItemsMenuItem->SetAutoCheck(true);
    ExtrasMenuItem = AddMenuItem(root, QStringLiteral("ExtrasMenuItem"), QStringLiteral("Extras"));
    CheckConsistencyMenuItem = AddMenuItem(ExtrasMenuItem, QStringLiteral("CheckConsistencyMenuItem"),
        QStringLiteral("Check consistency"), [this](TObject* s) { CheckConsistencyMenuItemClick(s); });
    HelpMainMenuItem = AddMenuItem(root, QStringLiteral("HelpMainMenuItem"), QStringLiteral("?"));
    HelpMenuItem = AddMenuItem(HelpMainMenuItem, QStringLiteral("HelpMenuItem"), QStringLiteral("Help"),
        [this](TObject* s) { HelpMenuItemClick(s); });
    MenuToolBar->SetMenu(MainMenu);

    TranslationPopupMenu = Make<TAdvPopupMenu>(this, nullptr, "TranslationPopupMenu");
    TMenuItem* list = TranslationPopupMenu->Items();
    New1 = AddMenuItem(list, QStringLiteral("New1"), QStringLiteral("New"));
    New1->SetShortCut(ShortCut('N', { ssCtrl }));
    Edit1 = AddMenuItem(list, QStringLiteral("Edit1"), QStringLiteral("Edit"));
    Edit1->SetShortCut(ShortCut(VK_F2, {}));
    // A caption of "-" makes the item a separator, as do N2, N3 and N4.
    N1 = AddMenuItem(list, QStringLiteral("N1"), QStringLiteral("-"));
    Delete2 = AddMenuItem(list, QStringLiteral("Delete2"), QStringLiteral("Delete"),
        [this](TObject* s) { Delete2Click(s); });
    Delete2->SetShortCut(ShortCut(VK_DELETE, {}));
    TransListView->SetPopupMenu(TranslationPopupMenu);

    TreePopupMenu = Make<TAdvPopupMenu>(this, nullptr, "TreePopupMenu");
    TreePopupMenu->SetImages(TranslationImages);
    TMenuItem* tree = TreePopupMenu->Items();
    NewFormMenuItem = AddMenuItem(tree, QStringLiteral("NewFormMenuItem"), QStringLiteral("New Form"),
        [this](TObject* s) { NewFormMenuItemClick(s); });
    NewClassMenuItem = AddMenuItem(tree, QStringLiteral("NewClassMenuItem"), QStringLiteral("New Class"),
        [this](TObject* s) { NewClassMenuItemClick(s); });
    NewComponentMenuItem = AddMenuItem(tree, QStringLiteral("NewComponentMenuItem"), QStringLiteral("New Component"),
        [this](TObject* s) { NewComponentMenuItemClick(s); });
    NewItemMenuItem = AddMenuItem(tree, QStringLiteral("NewItemMenuItem"), QStringLiteral("New Item"),
        [this](TObject* s) { NewItemMenuItemClick(s); });
    NewMessageMenuItem = AddMenuItem(tree, QStringLiteral("NewMessageMenuItem"), QStringLiteral("New Message"),
        [this](TObject* s) { NewMessageMenuItemClick(s); });
    // All five "New ..." entries share the TI_NEW picture.
    for (TMenuItem* i : { NewFormMenuItem, NewClassMenuItem, NewComponentMenuItem, NewItemMenuItem, NewMessageMenuItem })
        i->SetImageIndex(TI_NEW);
    N2 = AddMenuItem(tree, QStringLiteral("N2"), QStringLiteral("-"));
    CopyKeyMenuItem = AddMenuItem(tree, QStringLiteral("CopyKeyMenuItem"), QStringLiteral("Copy Key"),
        [this](TObject* s) { CopyKeyMenuItemClick(s); });
    CopyKeyMenuItem->SetImageIndex(TI_COPY);
    N3 = AddMenuItem(tree, QStringLiteral("N3"), QStringLiteral("-"));
    ExapndAllMenuItem = AddMenuItem(tree, QStringLiteral("ExapndAllMenuItem"), QStringLiteral("Expand all"),
        [this](TObject* s) { ExapndAllMenuItemClick(s); });
    CollapseAllMenuItem = AddMenuItem(tree, QStringLiteral("CollapseAllMenuItem"), QStringLiteral("Collapse all"),
        [this](TObject* s) { CollapseAllMenuItemClick(s); });
    N4 = AddMenuItem(tree, QStringLiteral("N4"), QStringLiteral("-"));
    DeleteMenuItem = AddMenuItem(tree, QStringLiteral("DeleteMenuItem"), QStringLiteral("Delete"),
        [this](TObject* s) { DeleteMenuItemClick(s); });
    DeleteMenuItem->SetImageIndex(TI_DELETE);
    TransTreeView->SetPopupMenu(TreePopupMenu);
}

void TMainForm::LoadImages()
{
    // Needs the image components from CreateComponents; the pictures come from the same resource
    // folder as the lists.
    TranslationImage->Picture().LoadFromFile(ImagePath(QStringLiteral("translation_48")));
    AcceptImage->Picture().LoadFromFile(ImagePath(QStringLiteral("accept_48")));
    PlaceHolderImage->Picture().LoadFromFile(ImagePath(QStringLiteral("placeholder")));
}

// Builds the window caption from the part of the shown connection string after its last "\", ":"
// or "/". For a shown string "C:\data\lang.xml", the last "\" is at 7 and ":" is at 1, so cut = 7
// and the caption ends with "lang.xml". With no separator, cut stays -1 and the whole string is
// used.
QString TMainForm::CaptionFor(const QString& ConnectionString)
{
    // The part after the last separator; "/" counts as one too, for the paths of this platform.
    const QString shown = ShownConnectionString(ConnectionString);
    int cut = -1;
    for (QChar sep : { QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('/') })
        cut = std::max(cut, static_cast<int>(shown.lastIndexOf(sep)));
    return MainCaption + QStringLiteral(" - ") + shown.mid(cut + 1);
}

void TMainForm::FormCreate(TObject*)
{
    // Every panel among the form's components draws its own background and is double-buffered.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* panel = dynamic_cast<TCustomPanel*>(Components(i))) {
            panel->SetParentBackground(false);
            panel->SetDoubleBuffered(true);
        }
    SetDoubleBuffered(true);
    TransListView->SetDoubleBuffered(true);
    TransTreeView->SetDoubleBuffered(true);
    CurApp.clear();
    CurPath.clear();
    CurKey.clear();
    RefLang = QStringLiteral("EN");
    WorkIdx = -1;
    // Any list left from before is freed first; deleting null does nothing.
    delete WorkList;
    WorkList = new TStringList;
    // The list is sorted, case-insensitive and ignores duplicates, so adding "abc" and then "ABC"
    // keeps a single entry.
    WorkList->SetSorted(true);
    WorkList->SetDuplicates(dupIgnore);
    WorkList->SetCaseSensitive(false);
    // A fresh manager replaces any earlier one; FormDestroy releases it.
    Manager = std::make_unique<TqzTranslationManager>();
    CreateStatusFields();
    SetCaption(MainCaption);
    // The start view is the placeholder over the whole right side, with the navigation bar and the
    // warning list hidden.
    PlaceholderPanel->SetAlign(alClient);
    PlaceholderPanel->BringToFront();
    NavigateToolBar->SetVisible(false);
    WarningListView->SetVisible(false);
}

void TMainForm::FormDestroy(TObject*)
{
    // Releases the manager and the work list; the destructor runs this through DoDestroy before it
    // clears the tree.
    Manager.reset();
    delete WorkList;
    WorkList = nullptr;
}

void TMainForm::Copycurrentkey1Click(TObject*)
{
}

void TMainForm::TransListViewMouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
}

void TMainForm::NewTranslationMenuItemClick(TObject*)
{
}
