#pragma once

#include "platform/rtl/Classes.h"
#include "platform/vcl/AdvControls.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTypes.h"

#include <QString>
#include <memory>

class TqzStatusbar;

// The window's caption while no store is open, and the application's title.
extern const QString MainCaption;

// Window-wide state of the one main window, shared by all its handlers.
extern QString CurApp;
extern QString CurPath;
extern QString CurKey;
extern QString CurLang;
extern QString RefLang;
// Item keys of the running translation run: sorted, case-insensitive, duplicates ignored.
extern TStringList* WorkList;
// Position in WorkList of the entry on show during a run; -1 when no run is active.
extern int WorkIdx;
extern QString RunLang;

// Picture indices of XP256.
constexpr int XP_APPLICATION = 0;
constexpr int XP_FORM = 1;
constexpr int XP_CLASS = 2;
constexpr int XP_ENTRY = 3;
constexpr int XP_GROUP = 6;
// Picture indices of TranslationImages.
constexpr int TI_STOP = 3;
constexpr int TI_SAVE = 4;
constexpr int TI_DELETE = 5;
constexpr int TI_OPEN = 10;
constexpr int TI_PREVIOUS = 11;
constexpr int TI_NEXT = 12;
constexpr int TI_NEW = 13;
constexpr int TI_COPY = 14;
constexpr int TI_TEN_BACK = 15;
constexpr int TI_TEN_FORWARD = 16;
constexpr int TI_SEARCH = 17;
constexpr int TI_WARNING = 18;
constexpr int TI_PLACEHOLDER_WARNING = 19;

// The data of every tree node: the application it belongs to, its kind and, for a leaf, the item key.
class TNodeObjectEnhancer : public TObject {
    QZ_CLASS(TNodeObjectEnhancer, TObject)
public:
    QString Application;
    TqzTranslationItemType ItemType = qzLIT_Unknown;
    QString Key;
};

// Fields of MainStatusBar.
constexpr int SB_STORE = 0;
constexpr int SB_PROGRESS = 1;
constexpr int SB_APPLICATION = 2;
constexpr int SB_KIND = 3;
constexpr int SB_KEY = 4;

class TMainForm : public TForm {
    QZ_CLASS(TMainForm, TForm)
public:
    explicit TMainForm(TComponent* AOwner);
    ~TMainForm() override;

    // The caption while a store is open: the title, " - " and the part of the connection string
    // after its last "\", ":" or "/" (the whole string when it has none).
    static QString CaptionFor(const QString& ConnectionString);
    // A database connection string with its secrets masked, for the window; other stores unchanged.
    static QString ShownConnectionString(const QString& ConnectionString);
    // A database connection string without its secrets, as the registry keeps it; other stores unchanged.
    static QString StoredConnectionString(const QString& ConnectionString);

    // Components, in the order of the form resource.
    TAdvDockPanel* MainDockPanel = nullptr;
    TAdvToolBar* MenuToolBar = nullptr;
    TAdvToolBar* MainToolBar = nullptr;
    TAdvToolBarButton* SaveToolBarButton = nullptr;
    TComboBox* SearchComboBox = nullptr;
    TAdvToolBarButton* SearchToolBarButton = nullptr;
    TAdvToolBar* NavigateToolBar = nullptr;
    TAdvToolBarButton* StopToolBarButton = nullptr;
    TAdvToolBarButton* AdvToolBarButton1 = nullptr;
    TAdvToolBarButton* PrevToolBarButton = nullptr;
    TAdvToolBarButton* NextToolBarButton = nullptr;
    TAdvToolBarButton* AdvToolBarButton2 = nullptr;
    TPanel* TreeViewPanel = nullptr;
    TTreeView* TransTreeView = nullptr;
    TListView* WarningListView = nullptr;
    TPanel* CloseCheckViewPanel = nullptr;
    TSplitter* MainSplitter = nullptr;
    TPanel* RightPanel = nullptr;
    TPanel* TranslationMainPanel = nullptr;
    TListView* TransListView = nullptr;
    TSplitter* TranslationSplitter = nullptr;
    TPanel* TranslationPanel = nullptr;
    TImage* TranslationImage = nullptr;
    TLabel* TranslationLabel = nullptr;
    TLabel* TranslationInfoLabel = nullptr;
    TImage* AcceptImage = nullptr;
    TMemo* TranslationEdit = nullptr;
    TMemo* TranslationDescriptionMemo = nullptr;
    TMemo* ReferenceTranslationDescriptionMemo = nullptr;
    TPanel* PlaceholderPanel = nullptr;
    TImage* PlaceHolderImage = nullptr;
    TqzStatusbar* MainStatusBar = nullptr;
    TImageList* XP256 = nullptr;
    TImageList* TranslationImages = nullptr;
    TOpenDialog* FileOpenDialog = nullptr;

    TAdvMainMenu* MainMenu = nullptr;
    TMenuItem* FileMenuItem = nullptr;
    TMenuItem* OpenMenuItem = nullptr;
    TMenuItem* SaveMenuItem = nullptr;
    TMenuItem* NewTranslationMenuItem = nullptr;
    TMenuItem* StartTranslateMenuItem = nullptr;
    TMenuItem* ExportMenuItem = nullptr;
    TMenuItem* OptionsMenuItem = nullptr;
    TMenuItem* ReferenceLanguageMenuItem = nullptr;
    TMenuItem* TranslateAllItemsMenuItem = nullptr;
    TMenuItem* ExtrasMenuItem = nullptr;
    TMenuItem* CheckConsistencyMenuItem = nullptr;
    TMenuItem* HelpMainMenuItem = nullptr;
    TMenuItem* HelpMenuItem = nullptr;

    TAdvPopupMenu* TranslationPopupMenu = nullptr;
    TMenuItem* New1 = nullptr;
    TMenuItem* Edit1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* Delete2 = nullptr;

    TAdvPopupMenu* TreePopupMenu = nullptr;
    TMenuItem* NewFormMenuItem = nullptr;
    TMenuItem* NewClassMenuItem = nullptr;
    TMenuItem* NewComponentMenuItem = nullptr;
    TMenuItem* NewItemMenuItem = nullptr;
    TMenuItem* NewMessageMenuItem = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* CopyKeyMenuItem = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* ExapndAllMenuItem = nullptr;
    TMenuItem* CollapseAllMenuItem = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* DeleteMenuItem = nullptr;

    // The window's translation manager, from FormCreate to FormDestroy.
    std::unique_ptr<TqzTranslationManager> Manager;

    // ---- window
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyUp(TObject* Sender, Word& Key, TShiftState Shift);

    // ---- store, tree and menus
    void SetStatusbarText(int Panel, const QString& Text, const int ImageIndex);
    void OpenTranslation(const QString& ConnectionString);
    void SelectApplication(const QString& App);
    void SelectApplication(TTreeNode* Node);
    void CreateTranslationMenu();
    TTreeNode* AddTreeNode(TTreeNode* Parent, const QString& Application, const QString& Text, int ImageIndex);
    TTreeNode* AddItemTreeNode(TTreeNode* Parent, const QString& Application, const QString& Text,
        const TqzTranslationItem& Item, int ImageIndex);
    static QString GetTreeString(TTreeNode* Node);
    void OpenMenuItemClick(TObject* Sender);
    void TransTreeViewClick(TObject* Sender);
    void TransTreeViewKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void TransTreeViewContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);
    void TransTreeViewDeletion(TObject* Sender, TTreeNode* Node);
    void TransTreeViewCustomDrawItem(TTreeView* Sender, TTreeNode* Node, TCustomDrawState State, bool& DefaultDraw);
    void CopyKeyMenuItemClick(TObject* Sender);
    void Copycurrentkey1Click(TObject* Sender);
    void ExapndAllMenuItemClick(TObject* Sender);
    void CollapseAllMenuItemClick(TObject* Sender);

    // ---- language list and edit panel
    void LoadLangRecords(const QString& Application, const QString& Key);
    void LoadLangRecords(TTreeNode* Node);
    void ShowTranslation(const QString& Language, const QString& Translation, const QString& Description,
        const bool ShowSelection);
    void ShowTranslation(const QString& Language, const QString& Key, const bool ShowFallbackRefLangText,
        const bool ShowSelection);
    static QString GenerateNewText(const QString& OrgText, const QString& EditText);
    void TransListViewSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void TransListViewDblClick(TObject* Sender);
    void TransListViewMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void TransListViewCustomDrawItem(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw);
    void Delete2Click(TObject* Sender);
    void ReferenceLanguageItemClick(TObject* Sender);
    void TranslationEditChange(TObject* Sender);
    void TranslationEditKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void AcceptImageClick(TObject* Sender);

    // ---- translation run
    void StartTranslation(const QString& Language);
    // Shows the run's entry at WorkIdx; ShowRunPosition refreshes only its status field and buttons.
    void ShowWorkItem();
    // The item of Key in a loaded language; none when the language is not loaded or lacks it.
    const TqzTranslationItem* FindItem(const QString& Language, const QString& Key) const;
    void ShowRunPosition();
    void StartTranslationItemClick(TObject* Sender);
    void StopToolBarButtonClick(TObject* Sender);
    void AdvToolBarButton1Click(TObject* Sender);
    void PrevToolBarButtonClick(TObject* Sender);
    void NextToolBarButtonClick(TObject* Sender);
    void AdvToolBarButton2Click(TObject* Sender);

    // ---- search and consistency check
    void ShowSearchHit(const QString& Key, const QString& Language);
    // How often SubStr occurs in Text, overlapping occurrences included; 0 for an empty SubStr.
    static int CountOccurrences(const QString& Text, const QString& SubStr);
    void AddWarning(const QString& Language, const QString& Item, const QString& Note, int ImageIndex);
    int WarningCount = 0;
    void SearchToolBarButtonClick(TObject* Sender);
    void SearchComboBoxKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void CheckConsistencyMenuItemClick(TObject* Sender);
    void WarningListViewDblClick(TObject* Sender);
    void CloseCheckViewPanelClick(TObject* Sender);

    // ---- new and deleted entries, new language
    void NewTranslationMenuItemClick(TObject* Sender);
    // Asks for the name of a new entry of the current application; True with Item filled when the
    // name is new in "EN".
    bool NewItem(TqzTranslationItemType ItemType, const QString& Form, const QString& ClassName,
        TqzTranslationItem& Item);
    // Puts a new entry into "EN" and under Parent in the tree.
    void AddNewEntry(TTreeNode* Parent, const TqzTranslationItem& Item);
    void NewTranslationItemClick(TObject* Sender);
    void NewFormMenuItemClick(TObject* Sender);
    void NewClassMenuItemClick(TObject* Sender);
    void NewComponentMenuItemClick(TObject* Sender);
    void NewItemMenuItemClick(TObject* Sender);
    void NewMessageMenuItemClick(TObject* Sender);
    void DeleteMenuItemClick(TObject* Sender);

    // ---- save and export
    // Writes every loaded language back into its store; a failure is shown, never raised.
    void SaveTranslation();
    void SaveMenuItemClick(TObject* Sender);
    void SaveToolBarButtonClick(TObject* Sender);
    void ExportItemClick(TObject* Sender);

    // ---- layout, settings and help
    void HelpMenuItemClick(TObject* Sender);

private:
    void CreateComponents();
    void CreateMenus();
    void LoadImages();
    TMenuItem* AddMenuItem(TMenuItem* Parent, const QString& Name, const QString& Caption,
        const TNotifyEvent& OnClick = nullptr);
    void CreateStatusFields();
};

extern TMainForm* MainForm;

// The language every entry has: the reference of runs, searches and new entries.
inline const QString DefaultLanguage = QStringLiteral("EN");

// A caption without its hotkey marks.
QString WithoutAmpersands(const QString& Caption);
