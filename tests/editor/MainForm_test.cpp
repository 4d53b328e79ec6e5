/*
 * Builds TMainForm without a store and checks what its constructor, layout and destructor set up.
 * That covers the shared CurApp, CurPath, CurKey, RefLang, WorkIdx and WorkList values, the
 * frame's sizes and colours, the menus, the picture lists and the owned components. NoDialogs
 * replaces the message box hook for its own lifetime, recording every question and answering mrNo,
 * so a test can assert that nothing was asked. CoversCentreOf asks Qt which widget lies at an
 * area's centre and walks up its parents. Each test makes its own form and frees it at the end of
 * scope.
 */
#include "controls/qzStatusbar.h"
#include "editor/MainForm.h"
#include "editor/NewItemForm.h"

#include "GuiInput.h"

#include <QAction>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Any message box during a test is a failure: the main window asks nothing on its own.
struct NoDialogs {
    NoDialogs()
    {
        // The hook records each message and answers mrNo. The previous hook is kept in Old and put
        // back by the destructor, so the replacement lasts only as long as this object.
        Old = SetMessageDlgHook([this](const QString& msg, TMsgDlgType, TMsgDlgButtons) {
            Asked.push_back(msg);
            return mrNo;
        });
    }
    ~NoDialogs() { SetMessageDlgHook(Old); }
    TMessageDlgHook Old;
    std::vector<QString> Asked;
};

// childAt gives the deepest child widget at Area's centre, or null, which yields false. The walk
// up its parents returns true when Top, or a widget inside it, is what lies there, meaning Top is
// on top at that point.
bool CoversCentreOf(TControl* Top, TControl* Area)
{
    QWidget* w = Area->Widget()->childAt(Area->Widget()->rect().center());
    for (; w; w = w->parentWidget())
        if (w == Top->Widget())
            return true;
    return false;
}

} // namespace

// The shared values are set to stale contents before construction, so the checks below show the
// constructor resets them: CurApp is emptied, RefLang becomes EN and WorkIdx -1.
TEST(MainForm, StateBeforeAStoreIsOpened)
{
    NoDialogs dialogs;
    CurApp = QStringLiteral("left over");
    WorkIdx = 5;
    RefLang = QStringLiteral("DE");
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();

    EXPECT_EQ(form->Name(), QStringLiteral("MainForm"));
    EXPECT_EQ(form->ClassName(), QStringLiteral("TMainForm"));
    EXPECT_EQ(form->Caption(), QStringLiteral("TEVRA TRANSLATION MANAGER"));
    EXPECT_EQ(form->ClientWidth(), 1043);
    EXPECT_EQ(form->ClientHeight(), 634);
    EXPECT_EQ(form->Color(), 0xEFEFEF);
    EXPECT_EQ(form->Font().Name(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(form->Font().Size(), 8);
    EXPECT_TRUE(form->KeyPreview());

    EXPECT_TRUE(CurApp.isEmpty());
    EXPECT_TRUE(CurPath.isEmpty());
    EXPECT_TRUE(CurKey.isEmpty());
    EXPECT_EQ(RefLang, QStringLiteral("EN"));
    EXPECT_EQ(WorkIdx, -1);
    ASSERT_NE(WorkList, nullptr);
    EXPECT_TRUE(WorkList->Sorted());
    EXPECT_EQ(WorkList->Duplicates(), dupIgnore);
    // WorkList is sorted and drops duplicates without regard to case. "b.KEY" and "B.key" count as
    // one entry, leaving 2, and "A.KEY" sorts first.
    WorkList->Add(QStringLiteral("b.KEY"));
    WorkList->Add(QStringLiteral("A.KEY"));
    WorkList->Add(QStringLiteral("B.key"));
    EXPECT_EQ(WorkList->Count(), 2);
    EXPECT_EQ(WorkList->Strings(0), QStringLiteral("A.KEY"));
    ASSERT_NE(form->Manager, nullptr);
    EXPECT_TRUE(form->Manager->Application.isEmpty());

    // Empty tree and list; the placeholder fills the right side and lies over the list.
    EXPECT_EQ(form->TransTreeView->Items()->Count(), 0);
    EXPECT_EQ(form->TransListView->Items()->Count(), 0);
    EXPECT_TRUE(form->PlaceholderPanel->Showing());
    EXPECT_EQ(form->PlaceholderPanel->Align(), alClient);
    // The alClient placeholder fills RightPanel's client rectangle and is the widget on top at its
    // centre, so it hides the language list behind it.
    EXPECT_EQ(form->PlaceholderPanel->BoundsRect(), form->RightPanel->ClientRect());
    EXPECT_TRUE(CoversCentreOf(form->PlaceholderPanel, form->RightPanel));
    EXPECT_FALSE(form->PlaceHolderImage->Picture().Empty());

    // Hidden parts; the quick-save button waits for a change.
    EXPECT_FALSE(form->TranslationPanel->Visible());
    EXPECT_FALSE(form->TranslationSplitter->Visible());
    EXPECT_FALSE(form->NavigateToolBar->Visible());
    EXPECT_FALSE(form->WarningListView->Visible());
    EXPECT_FALSE(form->CloseCheckViewPanel->Visible());
    EXPECT_TRUE(form->TransTreeView->Showing());
    EXPECT_FALSE(form->SaveToolBarButton->Enabled());
    EXPECT_EQ(form->SaveToolBarButton->Hint(), QStringLiteral("Quicksave > F2"));
    EXPECT_TRUE(dialogs.Asked.empty());
}

TEST(MainForm, FrameLayout)
{
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    // The dock is 31 high at the top and the status bar 30 high at y 604 = 634 - 30. That leaves
    // 634 - 31 - 30 = 573 of height for the tree panel, the 3-wide splitter at x 300 and the right
    // panel, which runs from 303 to the 1043 client width and so is 740 wide.
    EXPECT_EQ(form->MainDockPanel->BoundsRect(), Bounds(0, 0, 1043, 31));
    EXPECT_EQ(form->MainStatusBar->BoundsRect(), Bounds(0, 604, 1043, 30));
    // The tree panel's width after the first show is the stored one, 300 when none is stored.
    EXPECT_EQ(form->TreeViewPanel->BoundsRect(), Bounds(0, 31, 300, 573));
    EXPECT_EQ(form->MainSplitter->BoundsRect(), Bounds(300, 31, 3, 573));
    EXPECT_EQ(form->RightPanel->BoundsRect(), Bounds(303, 31, 740, 573));
    EXPECT_EQ(form->MainSplitter->Color(), 0xD8D8D8);
    EXPECT_EQ(form->SearchComboBox->Width(), 194);
    EXPECT_EQ(form->SearchComboBox->Parent(), form->MainToolBar);
    EXPECT_EQ(form->CloseCheckViewPanel->Height(), 35);
    EXPECT_EQ(form->CloseCheckViewPanel->Caption(), QStringLiteral("Close"));
    EXPECT_EQ(form->TransTreeView->Indent(), 19);
    EXPECT_EQ(form->TransTreeView->PopupMenu(), form->TreePopupMenu);
    EXPECT_EQ(form->TransListView->PopupMenu(), form->TranslationPopupMenu);
    EXPECT_EQ(form->TransListView->Constraints().MinHeight, 100);
    EXPECT_EQ(form->AcceptImage->Hint(), QStringLiteral("Press enter in translation field"));
    EXPECT_EQ(form->TranslationLabel->Caption(), QStringLiteral("Translation"));
    EXPECT_TRUE(form->TranslationLabel->Font().Style().Contains(fsBold));
    EXPECT_EQ(form->TranslationEdit->Font().Size(), 11);
    EXPECT_FALSE(form->TranslationEdit->WantReturns());
    EXPECT_TRUE(form->ReferenceTranslationDescriptionMemo->ReadOnly());
    EXPECT_EQ(form->ReferenceTranslationDescriptionMemo->Color(), 0xEFEFEF);
    EXPECT_EQ(form->FileOpenDialog->Filter, QStringLiteral("tevra language xml|*.xml|tevra language database|*.tvd"));

    struct Column {
        TListView* List;
        int Index;
        const char* Caption;
        int Width;
    };
    for (const Column& c : { Column { form->TransListView, 0, "Language", 75 }, Column { form->TransListView, 1, "Translation", -1 },
             Column { form->WarningListView, 0, "Language", 75 }, Column { form->WarningListView, 1, "Item", 150 },
             Column { form->WarningListView, 2, "Note", -1 } }) {
        SCOPED_TRACE(c.Caption);
        TListColumn* col = c.List->Columns()->Items(c.Index);
        EXPECT_EQ(col->Caption(), QLatin1String(c.Caption));
        // A width of -1 in the table means the column is auto-sized instead of having a fixed
        // width.
        if (c.Width < 0)
            EXPECT_TRUE(col->AutoSize());
        else
            EXPECT_EQ(col->Width(), c.Width);
    }

    // Growing the window gives the room to the right side; the tree keeps its width.
    form->SetClientWidth(1200);
    EXPECT_EQ(form->TreeViewPanel->Width(), 300);
    EXPECT_EQ(form->RightPanel->Width(), 1200 - 303);
    EXPECT_EQ(form->PlaceholderPanel->Width(), 1200 - 303);
}

TEST(MainForm, MenusAndPicturesAsListed)
{
    auto form = std::make_unique<TMainForm>(nullptr);
    struct Entry {
        TMenuItem* Item;
        const char* Caption;
        const char* Parent;
    };
    const Entry entries[] = {
        { form->OpenMenuItem, "Open", "File" },
        { form->SaveMenuItem, "Save", "File" },
        { form->NewTranslationMenuItem, "New translation", "File" },
        { form->StartTranslateMenuItem, "Start translation", "File" },
        { form->ExportMenuItem, "Export", "File" },
        { form->ReferenceLanguageMenuItem, "Reference language", "Options" },
        { form->TranslateAllItemsMenuItem, "Translate all items", "Options" },
        { form->CheckConsistencyMenuItem, "Check consistency", "Extras" },
        { form->HelpMenuItem, "Help", "?" },
    };
    // Each item must have the listed caption and parent caption, belong to MainMenu and be found
    // again through FindComponent by its own Name.
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.Caption);
        EXPECT_EQ(e.Item->Caption(), QLatin1String(e.Caption));
        EXPECT_EQ(e.Item->Parent()->Caption(), QLatin1String(e.Parent));
        EXPECT_EQ(e.Item->GetParentMenu(), form->MainMenu);
        EXPECT_EQ(form->FindComponent(e.Item->Name()), e.Item);
    }
    // The four top-level menus are File, Options, Extras and "?", and the menu toolbar shows
    // MainMenu.
    EXPECT_EQ(form->MainMenu->Items()->Count(), 4);
    EXPECT_EQ(form->MenuToolBar->Menu(), form->MainMenu);

    // The option toggles itself.
    EXPECT_FALSE(form->TranslateAllItemsMenuItem->Checked());
    form->TranslateAllItemsMenuItem->Click();
    EXPECT_TRUE(form->TranslateAllItemsMenuItem->Checked());

    // The lambda joins the captions of a menu's direct children with "|"; "-" marks a separator
    // line.
    auto captions = [](TMenuItem* root) {
        QStringList l;
        for (int i = 0; i < root->Count(); ++i)
            l << root->Items(i)->Caption();
        return l.join(QLatin1Char('|'));
    };
    EXPECT_EQ(captions(form->TranslationPopupMenu->Items()), QStringLiteral("New|Edit|-|Delete"));
    EXPECT_EQ(form->New1->ShortCut(), ShortCut('N', { ssCtrl }));
    EXPECT_EQ(form->Edit1->ShortCut(), ShortCut(VK_F2, {}));
    EXPECT_EQ(form->Delete2->ShortCut(), ShortCut(VK_DELETE, {}));
    EXPECT_EQ(captions(form->TreePopupMenu->Items()),
        QStringLiteral("New Form|New Class|New Component|New Item|New Message|-|Copy Key|-|Expand all|Collapse all|-|Delete"));

    // Pictures at the fixed indices exist in both lists.
    for (int i : { XP_APPLICATION, XP_FORM, XP_CLASS, XP_ENTRY, XP_GROUP })
        EXPECT_FALSE(form->XP256->Image(i).isNull()) << i;
    for (int i : { TI_STOP, TI_SAVE, TI_DELETE, TI_OPEN, TI_PREVIOUS, TI_NEXT, TI_NEW, TI_COPY, TI_TEN_BACK,
             TI_TEN_FORWARD, TI_SEARCH, TI_WARNING, TI_PLACEHOLDER_WARNING })
        EXPECT_FALSE(form->TranslationImages->Image(i).isNull()) << i;
    EXPECT_EQ(form->SaveToolBarButton->ImageIndex(), TI_SAVE);
    EXPECT_EQ(form->StopToolBarButton->ImageIndex(), TI_STOP);
    EXPECT_EQ(form->AdvToolBarButton1->ImageIndex(), TI_TEN_BACK);
    EXPECT_EQ(form->AdvToolBarButton2->ImageIndex(), TI_TEN_FORWARD);
    EXPECT_EQ(form->TransTreeView->Images(), form->XP256);
}

TEST(MainForm, EveryComponentOfTheTableIsOwnedByTheForm)
{
    auto form = std::make_unique<TMainForm>(nullptr);
    const char* names[] = { "MainDockPanel", "MenuToolBar", "MainToolBar", "SaveToolBarButton", "SearchComboBox",
        "SearchToolBarButton", "NavigateToolBar", "StopToolBarButton", "AdvToolBarButton1", "PrevToolBarButton",
        "NextToolBarButton", "AdvToolBarButton2", "TreeViewPanel", "TransTreeView", "WarningListView",
        "CloseCheckViewPanel", "MainSplitter", "RightPanel", "TranslationMainPanel", "TransListView",
        "TranslationSplitter", "TranslationPanel", "TranslationImage", "TranslationLabel", "TranslationInfoLabel",
        "AcceptImage", "TranslationEdit", "TranslationDescriptionMemo", "ReferenceTranslationDescriptionMemo",
        "PlaceholderPanel", "PlaceHolderImage", "MainStatusBar", "XP256", "TranslationImages", "FileOpenDialog",
        "MainMenu", "TranslationPopupMenu", "TreePopupMenu" };
    // Each listed component is found by name and owned by the form, so freeing the form frees them
    // along with it.
    for (const char* n : names) {
        TComponent* c = form->FindComponent(QLatin1String(n));
        ASSERT_NE(c, nullptr) << n;
        EXPECT_EQ(c->Owner(), form.get()) << n;
    }
    // Panels stop drawing their parent's background and are double-buffered.
    EXPECT_FALSE(form->TreeViewPanel->ParentBackground());
    EXPECT_TRUE(form->PlaceholderPanel->DoubleBuffered());
    EXPECT_TRUE(form->TransListView->DoubleBuffered());
    EXPECT_TRUE(form->DoubleBuffered());
}

TEST(MainForm, CaptionRule)
{
    struct Case {
        const char* Connection;
        const char* Caption;
    };
    // The caption is "TEVRA TRANSLATION MANAGER - " followed by the file name when the connection
    // is a path, with either separator, or a "FILE NAME=" entry, and by the whole string
    // otherwise. For example, "FILE NAME=C:\a\b.udl" gives "b.udl", and an empty connection keeps
    // only the trailing " - ".
    const Case cases[] = {
        { "C:\\tevra\\qzlanguage.xml", "TEVRA TRANSLATION MANAGER - qzlanguage.xml" },
        { "/home/u/qzlanguage.xml", "TEVRA TRANSLATION MANAGER - qzlanguage.xml" },
        { "qzlanguage.xml", "TEVRA TRANSLATION MANAGER - qzlanguage.xml" },
        { "Provider=SQLite;Data Source=x", "TEVRA TRANSLATION MANAGER - Provider=SQLite;Data Source=x" },
        { "FILE NAME=C:\\a\\b.udl", "TEVRA TRANSLATION MANAGER - b.udl" },
        { "", "TEVRA TRANSLATION MANAGER - " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMainForm::CaptionFor(QLatin1String(c.Connection)), QLatin1String(c.Caption)) << c.Connection;
}

TEST(MainForm, ClosingAsksNothingAndDestroyFreesTheWorkList)
{
    NoDialogs dialogs;
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    // An edit that was never saved neither stops Close nor raises a question. Destroying the form
    // afterwards sets the shared WorkList back to nullptr.
    form->TranslationEdit->SetText(QStringLiteral("changed but not saved"));
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(dialogs.Asked.empty());
    form.reset();
    EXPECT_EQ(WorkList, nullptr);
}

TEST(MainForm, HandlersOfPartsToComeDoNothing)
{
    NoDialogs dialogs;
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    // With no store open, these menu items, the search button, a tree click and F2 on the tree
    // leave the caption unchanged and ask nothing.
    for (TMenuItem* i : { form->SaveMenuItem, form->NewTranslationMenuItem, form->CheckConsistencyMenuItem,
             form->HelpMenuItem, form->DeleteMenuItem, form->NewFormMenuItem })
        i->Click();
    form->SearchToolBarButton->Click();
    form->TransTreeView->Click();
    GuiInput::KeyClick(form->TransTreeView->Widget(), Qt::Key_F2);
    EXPECT_EQ(form->Caption(), MainCaption);
    EXPECT_TRUE(dialogs.Asked.empty());
}

TEST(NewItemForm, ShellWithItsName)
{
    // Only the dialog's component name and class name are checked.
    TNewItemForm dialog(nullptr);
    EXPECT_EQ(dialog.Name(), QStringLiteral("NewItemForm"));
    EXPECT_EQ(dialog.ClassName(), QStringLiteral("TNewItemForm"));
}
