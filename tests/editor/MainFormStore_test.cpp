/*
 * Opens a store through the editor fixture and checks what the main form builds from it. That
 * covers the sorted tree with each node's picture and data, the caption, the status bar fields,
 * the menus, the context menu per node kind and how the tree paints its rows. Store-wide menus
 * list the applications, while the reference-language and start-translation menus follow the
 * current application and are rebuilt when it changes. Open-menu, second-store, broken-store and
 * empty-store tests show what opening replaces, and what stays after a parse failure.
 */
#include "EditorFixture.h"

#include "controls/qzGraphics.h"
#include "platform/vcl/Clipbrd.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

using namespace EditorFixture;

// Before any store opens, all five status fields are hidden. SB_STORE is drawn darker, and
// SB_PROGRESS is bold with its own progress colour.
TEST_F(EditorTest, StatusFieldsAreHiddenUntilAStoreOpens)
{
    ASSERT_EQ(Form->MainStatusBar->Items()->Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(Field(i)->Visible()) << i;
    EXPECT_EQ(Form->MainStatusBar->Color(), 0xBA6D3F);
    EXPECT_TRUE(Field(SB_STORE)->Darker());
    EXPECT_TRUE(Field(SB_PROGRESS)->Bold());
    EXPECT_EQ(Field(SB_PROGRESS)->ProgressColor(), 0x1B77EE);
}

// Each case sets SB_STORE anew. Picture index -1 turns the picture off, and an empty text hides
// the whole field even when a picture is given. The image index is compared only for cases that
// pass one.
TEST_F(EditorTest, SetStatusbarTextShowsPictureAndHidesEmptyText)
{
    struct Case {
        const char* Name;
        QString Text;
        int Image;
        bool Visible;
        bool ShowImage;
    };
    const Case cases[] = {
        { "text and picture", QStringLiteral("store"), TI_OPEN, true, true },
        { "text without picture", QStringLiteral("BETA"), -1, true, false },
        { "empty text with picture", QString(), TI_OPEN, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Form->SetStatusbarText(SB_STORE, c.Text, c.Image);
        EXPECT_EQ(Field(SB_STORE)->Text(), c.Text);
        EXPECT_EQ(Field(SB_STORE)->Visible(), c.Visible);
        EXPECT_EQ(Field(SB_STORE)->ShowImage(), c.ShowImage);
        if (c.Image >= 0) {
            EXPECT_EQ(Field(SB_STORE)->ImageIndex(), c.Image);
        }
    }
}

// Children are in alphabetical order at every level, not in store order: ALPHA comes before BETA
// although the store lists BETA first.
TEST_F(EditorTest, OpeningBuildsTheSortedTreeOfEveryApplication)
{
    Open();
    TTreeView* tree = Form->TransTreeView;
    EXPECT_EQ(ChildTexts(tree, nullptr), QStringList({ "ALPHA", "BETA" }));
    TTreeNode* beta = NodeAt(tree, QStringLiteral("BETA"));
    EXPECT_EQ(ChildTexts(tree, beta), QStringList({ "CONTROLS", "ITEMS", "MESSAGES" }));
    EXPECT_EQ(ChildTexts(tree, NodeAt(tree, QStringLiteral("BETA/CONTROLS"))),
        QStringList({ "ABOUTFORM", "MAINFORM" }));
    EXPECT_EQ(ChildTexts(tree, NodeAt(tree, QStringLiteral("BETA/CONTROLS/MAINFORM"))),
        QStringList({ "TBUTTON", "TLABEL" }));
    EXPECT_EQ(ChildTexts(tree, NodeAt(tree, QStringLiteral("BETA/CONTROLS/MAINFORM/TBUTTON"))),
        QStringList({ "CANCELBUTTON", "OKBUTTON" }));
    EXPECT_EQ(ChildTexts(tree, NodeAt(tree, QStringLiteral("BETA/ITEMS"))), QStringList({ "APPLE", "ZEBRA" }));
    EXPECT_EQ(ChildTexts(tree, NodeAt(tree, QStringLiteral("BETA/MESSAGES"))), QStringList({ "SAVED" }));
    // An application without components or messages still has its three groups.
    EXPECT_EQ(ChildTexts(tree, NodeAt(tree, QStringLiteral("ALPHA"))),
        QStringList({ "CONTROLS", "ITEMS", "MESSAGES" }));
    EXPECT_TRUE(ChildTexts(tree, NodeAt(tree, QStringLiteral("ALPHA/CONTROLS"))).isEmpty());
    EXPECT_EQ(ChildTexts(tree, NodeAt(tree, QStringLiteral("ALPHA/ITEMS"))), QStringList({ "ONE" }));

    struct Case {
        const char* Path;
        int Picture;
        TqzTranslationItemType Kind;
        QString Key;
    };
    // ImageIndex and SelectedIndex must match, so a node keeps its picture when selected.
    // Component keys come from GetItemKey with form, class and name; item keys use an empty form
    // and class.
    const Case cases[] = {
        { "BETA", XP_APPLICATION, qzLIT_Unknown, QString() },
        { "BETA/CONTROLS", XP_GROUP, qzLIT_ControlNode, QString() },
        { "BETA/CONTROLS/MAINFORM", XP_FORM, qzLIT_FormNode, QString() },
        { "BETA/CONTROLS/MAINFORM/TBUTTON", XP_CLASS, qzLIT_ClassNode, QString() },
        { "BETA/CONTROLS/MAINFORM/TBUTTON/OKBUTTON", XP_ENTRY, qzLIT_Component,
            TqzTranslationTools::GetItemKey(QStringLiteral("MAINFORM"), QStringLiteral("TBUTTON"),
                QStringLiteral("OKBUTTON")) },
        { "BETA/ITEMS", XP_GROUP, qzLIT_ItemNode, QString() },
        { "BETA/ITEMS/APPLE", XP_ENTRY, qzLIT_Item,
            TqzTranslationTools::GetItemKey(QString(), QString(), QStringLiteral("APPLE")) },
        { "BETA/MESSAGES", XP_GROUP, qzLIT_MessageNode, QString() },
        { "BETA/MESSAGES/SAVED", XP_ENTRY, qzLIT_Message, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        TTreeNode* node = NodeAt(tree, QLatin1String(c.Path));
        ASSERT_NE(node, nullptr);
        ASSERT_NE(Data(node), nullptr);
        EXPECT_EQ(node->ImageIndex(), c.Picture);
        EXPECT_EQ(node->SelectedIndex(), c.Picture);
        EXPECT_EQ(Data(node)->ItemType, c.Kind);
        EXPECT_EQ(Data(node)->Application, QString::fromLatin1(c.Path).section(QLatin1Char('/'), 0, 0));
        if (!c.Key.isEmpty()) {
            EXPECT_EQ(Data(node)->Key, c.Key);
        }
        // This relies on every group, form and class kind sorting at or after qzLIT_ControlNode in
        // the enum. It checks that neither application nodes nor structural nodes carry a key; for
        // message entries the key is only checked to be non-empty, below.
        if (c.Kind == qzLIT_Unknown || c.Kind >= qzLIT_ControlNode) {
            EXPECT_TRUE(Data(node)->Key.isEmpty());
        }
    }
    EXPECT_FALSE(Data(NodeAt(tree, QStringLiteral("BETA/MESSAGES/SAVED")))->Key.isEmpty());
    // Application nodes are opened one level.
    EXPECT_TRUE(beta->Expanded());
    EXPECT_FALSE(NodeAt(tree, QStringLiteral("BETA/CONTROLS"))->Expanded());
}

TEST_F(EditorTest, OpenMenuOpensTheChosenFileOnly)
{
    QString filter;
    bool choose = false;
    // The hook stands in for the file dialog. It records the filter, sets the file name and
    // returns choose, so the first click acts as a cancelled dialog and the second as a confirmed
    // one.
    TFileDialogHook old = TOpenDialog::SetExecuteHook([&](TOpenDialog& dialog) {
        filter = dialog.Filter;
        dialog.FileName = StorePath;
        return choose;
    });
    Form->OpenMenuItem->Click();
    // A cancelled dialog leaves the tree empty and the caption without a file name.
    EXPECT_EQ(Form->TransTreeView->Items()->Count(), 0);
    EXPECT_EQ(Form->Caption(), QStringLiteral("TEVRA TRANSLATION MANAGER"));
    choose = true;
    Form->OpenMenuItem->Click();
    // The previous hook is put back once both clicks are done, so later tests see the dialog as
    // before.
    TOpenDialog::SetExecuteHook(old);
    EXPECT_EQ(filter, QStringLiteral("tevra language xml|*.xml|tevra language database|*.tvd"));
    EXPECT_EQ(ChildTexts(Form->TransTreeView, nullptr), QStringList({ "ALPHA", "BETA" }));
}

// The caption carries only the file name of StorePath, while SB_STORE shows the whole path with
// the open picture. The kind and key fields stay hidden until an entry is chosen.
TEST_F(EditorTest, OpeningSetsCaptionStatusAndTheFirstListedApplication)
{
    Open();
    EXPECT_EQ(Form->Caption(), QStringLiteral("TEVRA TRANSLATION MANAGER - store.xml"));
    EXPECT_TRUE(Field(SB_STORE)->Visible());
    EXPECT_EQ(Field(SB_STORE)->Text(), StorePath);
    EXPECT_TRUE(Field(SB_STORE)->ShowImage());
    EXPECT_EQ(Field(SB_STORE)->ImageIndex(), TI_OPEN);
    // The store lists BETA first: it is current although the sorted tree shows ALPHA first.
    EXPECT_EQ(CurApp, QStringLiteral("BETA"));
    EXPECT_EQ(Field(SB_APPLICATION)->Text(), QStringLiteral("BETA"));
    EXPECT_TRUE(Field(SB_APPLICATION)->Visible());
    EXPECT_FALSE(Field(SB_KIND)->Visible());
    EXPECT_FALSE(Field(SB_KEY)->Visible());
    EXPECT_EQ(Form->Manager->Translations.Count(), 3);
    EXPECT_TRUE(Dialogs.Messages.empty());
}

// NewTranslation and Export list the applications in store order, BETA then ALPHA. Reference
// language lists BETA's languages in store order and checks only the current RefLang, EN, while
// Start translation lists the same languages sorted. Clicking an ALPHA node makes ALPHA current
// and rebuilds both language menus from its languages, EN and ES.
TEST_F(EditorTest, MenusFollowTheStoreAndTheCurrentApplication)
{
    Open();
    EXPECT_EQ(Captions(Form->NewTranslationMenuItem), QStringList({ "BETA", "ALPHA" }));
    EXPECT_EQ(Captions(Form->ExportMenuItem), QStringList({ "BETA", "ALPHA" }));
    EXPECT_EQ(Captions(Form->ReferenceLanguageMenuItem), QStringList({ "EN", "DE", "FR" }));
    EXPECT_EQ(Captions(Form->StartTranslateMenuItem), QStringList({ "DE", "EN", "FR" }));
    for (int i = 0; i < Form->ReferenceLanguageMenuItem->Count(); ++i) {
        TMenuItem* item = Form->ReferenceLanguageMenuItem->Items(i);
        EXPECT_EQ(item->Checked(), item->Caption() == QStringLiteral("EN")) << qPrintable(item->Caption());
        EXPECT_EQ(item->ImageIndex(), -1);
        EXPECT_EQ(item->AutoHotkeys(), maManual);
    }

    ClickNode(QStringLiteral("ALPHA/ITEMS/ONE"));
    EXPECT_EQ(CurApp, QStringLiteral("ALPHA"));
    EXPECT_EQ(Captions(Form->ReferenceLanguageMenuItem), QStringList({ "EN", "ES" }));
    EXPECT_EQ(Captions(Form->StartTranslateMenuItem), QStringList({ "EN", "ES" }));
    // The store's menus stay as they were.
    EXPECT_EQ(Captions(Form->NewTranslationMenuItem), QStringList({ "BETA", "ALPHA" }));

    // Another node of the same application leaves the rebuilt menus alone.
    TMenuItem* es = Form->ReferenceLanguageMenuItem->Items(1);
    es->Click();
    EXPECT_EQ(RefLang, QStringLiteral("ES"));
    ClickNode(QStringLiteral("ALPHA/ITEMS"));
    EXPECT_EQ(Form->ReferenceLanguageMenuItem->Items(1), es);
    EXPECT_TRUE(es->Checked());
}

// DE is chosen as reference language first, so the later EN shows that opening another store
// resets RefLang along with the tree, the menus, the current application and the key. The manager
// then holds a single translation, GAMMA's only language.
TEST_F(EditorTest, OpeningASecondStoreDropsTheFirst)
{
    Open();
    ClickNode(QStringLiteral("BETA/ITEMS/APPLE"));
    Form->ReferenceLanguageMenuItem->Items(1)->Click();
    ASSERT_EQ(RefLang, QStringLiteral("DE"));

    const QString other = Dir.filePath(QStringLiteral("other.xml"));
    WriteFile(other,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qzTranslation><Applications>"
        "<GAMMA Languages=\"EN\"><Messages><HELLO><EN>Hello</EN></HELLO></Messages></GAMMA>"
        "</Applications></qzTranslation>");
    Form->OpenTranslation(other);
    EXPECT_EQ(ChildTexts(Form->TransTreeView, nullptr), QStringList({ "GAMMA" }));
    EXPECT_EQ(Captions(Form->NewTranslationMenuItem), QStringList({ "GAMMA" }));
    EXPECT_EQ(Captions(Form->ExportMenuItem), QStringList({ "GAMMA" }));
    EXPECT_EQ(Captions(Form->ReferenceLanguageMenuItem), QStringList({ "EN" }));
    EXPECT_EQ(RefLang, QStringLiteral("EN"));
    EXPECT_EQ(CurApp, QStringLiteral("GAMMA"));
    EXPECT_TRUE(CurKey.isEmpty());
    EXPECT_EQ(Form->Manager->Translations.Count(), 1);
    EXPECT_TRUE(Form->PlaceholderPanel->Visible());
    EXPECT_FALSE(Form->TranslationPanel->Visible());
}

// Moving from an entry to a group node gives these results. CurPath follows the node with a
// leading slash and CurKey is cleared. The placeholder replaces the language list, the edit panel
// and its splitter, and quick save is disabled. Only SB_STORE stays visible in the status bar.
TEST_F(EditorTest, ClickingAGroupShowsThePlaceholderAndEmptiesTheEntryFields)
{
    Open();
    ClickNode(QStringLiteral("BETA/CONTROLS/MAINFORM/TBUTTON/OKBUTTON"));
    EXPECT_TRUE(Field(SB_KEY)->Visible());
    EXPECT_FALSE(Form->PlaceholderPanel->Visible());

    ClickNode(QStringLiteral("BETA/CONTROLS/MAINFORM"));
    EXPECT_EQ(CurPath, QStringLiteral("/BETA/CONTROLS/MAINFORM"));
    EXPECT_TRUE(CurKey.isEmpty());
    EXPECT_TRUE(Form->PlaceholderPanel->Visible());
    EXPECT_FALSE(Form->TransListView->Visible());
    EXPECT_FALSE(Form->TranslationPanel->Visible());
    EXPECT_FALSE(Form->TranslationSplitter->Visible());
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
    for (int i : { SB_APPLICATION, SB_KIND, SB_KEY })
        EXPECT_FALSE(Field(i)->Visible()) << i;
    EXPECT_TRUE(Field(SB_STORE)->Visible());
}

// Down moves from APPLE to its next sibling ZEBRA and updates CurPath, the info label and the key
// field, just as a click would.
TEST_F(EditorTest, ArrowKeysOnTheTreeMoveTheShownEntry)
{
    Open();
    ClickNode(QStringLiteral("BETA/ITEMS/APPLE"));
    QWidget* tree = Form->TransTreeView->Tree();
    tree->setFocus();
    GuiInput::KeyClick(tree, Qt::Key_Down);
    EXPECT_EQ(Form->TransTreeView->Selected(), NodeAt(Form->TransTreeView, QStringLiteral("BETA/ITEMS/ZEBRA")));
    EXPECT_EQ(CurPath, QStringLiteral("/BETA/ITEMS/ZEBRA"));
    EXPECT_EQ(Form->TranslationInfoLabel->Caption(), CurKey);
    EXPECT_EQ(Field(SB_KEY)->Text(), CurKey);
}

TEST_F(EditorTest, ContextMenuShowsTheEntriesOfTheNodeKind)
{
    Open();
    // FullExpand gives every path in the table a shown row.
    Form->TransTreeView->FullExpand();
    TMenuItem* newForm = Form->NewFormMenuItem;
    TMenuItem* newClass = Form->NewClassMenuItem;
    TMenuItem* newComponent = Form->NewComponentMenuItem;
    TMenuItem* newItem = Form->NewItemMenuItem;
    TMenuItem* newMessage = Form->NewMessageMenuItem;
    TMenuItem* del = Form->DeleteMenuItem;
    struct Case {
        const char* Path;
        std::vector<TMenuItem*> Shown;
    };
    const Case cases[] = {
        { "BETA", {} },
        { "BETA/CONTROLS", { newForm } },
        { "BETA/CONTROLS/MAINFORM", { newClass } },
        { "BETA/CONTROLS/MAINFORM/TBUTTON", { newComponent } },
        { "BETA/CONTROLS/MAINFORM/TBUTTON/OKBUTTON", { del } },
        { "BETA/ITEMS", { newItem } },
        { "BETA/ITEMS/APPLE", { del } },
        { "BETA/MESSAGES", { newMessage } },
        { "ALPHA/ITEMS/ONE", { del } },
    };
    // Each right click selects its node and makes its path current. An application node shows no
    // kind-specific entry. A group, form or class node shows the New entry for the level beneath
    // it, and an entry shows Delete. Copy Key, Expand all and Collapse all always show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        ContextMenuAt(QLatin1String(c.Path));
        EXPECT_EQ(Form->TransTreeView->Selected(), NodeAt(Form->TransTreeView, QLatin1String(c.Path)));
        EXPECT_EQ(CurPath, QLatin1Char('/') + QLatin1String(c.Path));
        for (TMenuItem* item : { newForm, newClass, newComponent, newItem, newMessage, del }) {
            const bool shown = std::find(c.Shown.begin(), c.Shown.end(), item) != c.Shown.end();
            EXPECT_EQ(item->Visible(), shown) << qPrintable(item->Caption());
        }
        for (TMenuItem* item : { Form->CopyKeyMenuItem, Form->ExapndAllMenuItem, Form->CollapseAllMenuItem })
            EXPECT_TRUE(item->Visible()) << qPrintable(item->Caption());
    }
    // The application of the clicked node became current.
    EXPECT_EQ(CurApp, QStringLiteral("ALPHA"));

    SCOPED_TRACE("empty space");
    Form->TransTreeView->FullCollapse();
    // With no node under the click every kind-specific entry hides, while Copy Key still shows.
    ContextMenuAt(QString());
    for (TMenuItem* item : { newForm, newClass, newComponent, newItem, newMessage, del })
        EXPECT_FALSE(item->Visible()) << qPrintable(item->Caption());
    EXPECT_TRUE(Form->CopyKeyMenuItem->Visible());
}

// Copy Key copies the node's tree path with a leading slash, which is not the entry key. Putting
// "before" on the clipboard first shows that a copy really took place.
TEST_F(EditorTest, CopyKeyPutsTheTreePathOnTheClipboard)
{
    Open();
    ClickNode(QStringLiteral("BETA/CONTROLS/MAINFORM/TBUTTON/OKBUTTON"));
    Clipboard()->SetAsText(QStringLiteral("before"));
    Form->CopyKeyMenuItem->Click();
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("/BETA/CONTROLS/MAINFORM/TBUTTON/OKBUTTON"));
    EXPECT_NE(Clipboard()->AsText(), CurKey);
}

TEST_F(EditorTest, ExpandAndCollapseAllReachEveryNode)
{
    Open();
    Form->ExapndAllMenuItem->Click();
    // GetNext walks the whole tree in order, including children of collapsed nodes, so both loops
    // reach every node. Only nodes with children are required to expand.
    for (TTreeNode* n = Form->TransTreeView->Items()->GetFirstNode(); n; n = n->GetNext())
        if (n->HasChildren()) {
            EXPECT_TRUE(n->Expanded()) << qPrintable(Form->GetTreeString(n));
        }
    Form->CollapseAllMenuItem->Click();
    for (TTreeNode* n = Form->TransTreeView->Items()->GetFirstNode(); n; n = n->GetNext())
        EXPECT_FALSE(n->Expanded()) << qPrintable(Form->GetTreeString(n));
}

// Each level lightens the row by 5 per channel: 239 at the application, then 244, 249 and 254, and
// at level 4 the sum 254 + 5 is held at 255. The brush is set to clRed first, so a handler that
// left the brush alone would fail.
TEST_F(EditorTest, TreeRowsLightenWithTheirLevel)
{
    Open();
    Form->TransTreeView->FullExpand();
    struct Case {
        const char* Path;
        TColor Background;
    };
    const Case cases[] = {
        { "BETA", 0xEFEFEF },
        { "BETA/CONTROLS", 0xF4F4F4 },
        { "BETA/CONTROLS/MAINFORM", 0xF9F9F9 },
        { "BETA/CONTROLS/MAINFORM/TBUTTON", 0xFEFEFE },
        { "BETA/CONTROLS/MAINFORM/TBUTTON/OKBUTTON", 0xFFFFFF },
    };
    TTreeView* tree = Form->TransTreeView;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        tree->Canvas().Brush().SetColor(clRed);
        bool defaultDraw = false;
        Form->TransTreeViewCustomDrawItem(tree, NodeAt(tree, QLatin1String(c.Path)), {}, defaultDraw);
        EXPECT_TRUE(defaultDraw);
        EXPECT_EQ(tree->Canvas().Brush().Color(), c.Background);
    }
    // Selected, focused and checked states each switch to the 0x24A8FF brush and a white font,
    // whatever the node's level.
    for (TCustomDrawStateValue state : { cdsSelected, cdsFocused, cdsChecked }) {
        bool defaultDraw = false;
        Form->TransTreeViewCustomDrawItem(tree, NodeAt(tree, QStringLiteral("BETA/ITEMS")), { state }, defaultDraw);
        EXPECT_EQ(tree->Canvas().Brush().Color(), 0x24A8FF);
        EXPECT_EQ(tree->Canvas().Font().Color(), clWhite);
    }
}

TEST_F(EditorTest, TreeShowsItsBackgroundAndTheSelectedRowAcrossItsWidth)
{
    Open();
    TTreeView* tree = Form->TransTreeView;
    // Collapsing everything and then calling MakeVisible on the leaf opens only the path to
    // OKBUTTON. The rows therefore end above the viewport's bottom, which the ASSERT below
    // requires before the area under them is sampled.
    tree->FullCollapse();
    TTreeNode* leaf = NodeAt(tree, QStringLiteral("BETA/CONTROLS/MAINFORM/TBUTTON/OKBUTTON"));
    TTreeNode* top = NodeAt(tree, QStringLiteral("BETA"));
    ASSERT_TRUE(leaf && top);
    leaf->MakeVisible();
    tree->SetSelected(leaf);
    QWidget* viewport = tree->Tree()->viewport();
    const QImage shot = viewport->grab().toImage();
    const QRect sel = tree->Tree()->visualItemRect(leaf->Item());
    const QRect topRow = tree->Tree()->visualItemRect(top->Item());
    QRect last;
    // last becomes the union of every shown row's rectangle, so its bottom is the lower edge of
    // the last row.
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
        if (n->IsVisible())
            last = last.united(tree->Tree()->visualItemRect(n->Item()));
    ASSERT_LT(last.bottom() + 10, viewport->height());
    const QColor selected(255, 168, 36); // $24A8FF
    const QColor own(0xEF, 0xEF, 0xEF);
    struct Case {
        const char* name;
        QPoint at;
        QColor colour;
    };
    // The selection colour must reach from x 1 through the indentation to the right edge, so it
    // spans the whole width. The top-level row and the empty area below the rows show 0xEFEFEF.
    const Case cases[] = {
        { "selected row, left edge", { 1, sel.center().y() }, selected },
        { "selected row, in the indentation", { sel.left() - 3, sel.top() + 1 }, selected },
        { "selected row, right edge", { viewport->width() - 2, sel.center().y() }, selected },
        { "top-level row", { viewport->width() - 2, topRow.center().y() }, own },
        { "below the rows", { viewport->width() / 2, last.bottom() + 5 }, own },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shot.pixelColor(c.at), c.colour);
    }
    // The selection colour has a blue of 36, so pixels bluer than 180 inside the selected row can
    // only come from its text.
    int whitish = 0;
    for (int x = sel.left(); x < sel.right(); ++x)
        for (int y = sel.top(); y <= sel.bottom(); ++y)
            if (shot.pixelColor(x, y).blue() > 180)
                ++whitish;
    EXPECT_GT(whitish, 10); // white text
}

// Truncated XML fails to parse. The message is the prefix, the path, "!", CR, LF, "(", the
// parser's text and ")". Those fixed characters add up to 5, so a message longer than prefix +
// path + 5 has a non-empty reason inside the parentheses.
TEST_F(EditorTest, StoreThatCannotBeParsedShowsTheErrorBox)
{
    const QString broken = Dir.filePath(QStringLiteral("broken.xml"));
    WriteFile(broken, "<qzTranslation><Applications><BETA Languages=\"EN\">");
    Form->OpenTranslation(broken);
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Types[0], mtError);
    const QString msg = Dialogs.Messages[0];
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Error opening tevra language file ") + broken + QStringLiteral("!\r\n(")))
        << qPrintable(msg);
    EXPECT_TRUE(msg.endsWith(QLatin1Char(')')));
    EXPECT_GT(msg.size(), QStringLiteral("Error opening tevra language file ").size() + broken.size() + 5);
    // The tree stays empty; the status and the caption already name the store.
    EXPECT_EQ(Form->TransTreeView->Items()->Count(), 0);
    EXPECT_EQ(Field(SB_STORE)->Text(), broken);
    EXPECT_EQ(Form->Caption(), QStringLiteral("TEVRA TRANSLATION MANAGER - broken.xml"));
    // The screen cursor is back to crDefault after the failed open.
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// An Applications element with no children opens with no message, no tree nodes and no current
// application.
TEST_F(EditorTest, EmptyStoreOpensWithoutAnError)
{
    const QString empty = Dir.filePath(QStringLiteral("empty.xml"));
    WriteFile(empty, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qzTranslation><Applications/></qzTranslation>");
    Form->OpenTranslation(empty);
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_EQ(Form->TransTreeView->Items()->Count(), 0);
    EXPECT_TRUE(CurApp.isEmpty());
}
