/*
 * Exercises the tree view, list view, menu, popup shortcut and clipboard wrappers against the Qt
 * objects beneath them. Each test builds its controls under a stack TForm that owns them, drives
 * them through the wrapper calls, and then checks both the wrapper's own state and the Qt side:
 * tree and list items, viewport grabs, QActions, the menu bar. The painting tests show the form
 * before grabbing the viewport, so the custom-draw handlers have run.
 */
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include "GuiInput.h"
#include <QTreeWidget>
#include <gtest/gtest.h>

TEST(TreeView, NodesDataAndDeletionOrder)
{
    TForm form(nullptr);
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    std::vector<QString> deleted;
    tree->OnDeletion = [&](TObject*, TTreeNode* n) { deleted.push_back(n->Text()); };
    int data = 7;
    TTreeNode* app = tree->Items()->AddChild(nullptr, QStringLiteral("APP"));
    TTreeNode* form1 = tree->Items()->AddChildObject(app, QStringLiteral("FORM1"), &data);
    TTreeNode* leaf = tree->Items()->AddChild(form1, QStringLiteral("LEAF"));
    // Add with an existing node appends a sibling of it, so FORM2 goes under APP after FORM1, and
    // the tree holds four nodes.
    TTreeNode* form2 = tree->Items()->Add(form1, QStringLiteral("FORM2"));
    EXPECT_EQ(tree->Items()->Count(), 4);
    EXPECT_EQ(form2->Parent(), app);
    EXPECT_EQ(form1->Data(), &data);
    EXPECT_EQ(leaf->Level(), 2);
    // Items are indexed depth first: APP 0, FORM1 1, LEAF 2, FORM2 3.
    EXPECT_EQ(tree->Items()->Item(3), form2);
    EXPECT_EQ(form1->getNextSibling(), form2);
    // GetNext walks depth first, so after LEAF, the last child of FORM1, it climbs to FORM1's next
    // sibling.
    EXPECT_EQ(leaf->GetNext(), form2);
    EXPECT_FALSE(leaf->HasChildren());

    // Expand(true) also expands the descendants, which is why FORM1 reports expanded.
    app->Expand(true);
    EXPECT_TRUE(form1->Expanded());
    tree->FullCollapse();
    EXPECT_FALSE(app->Expanded());

    std::vector<TTreeNode*> changes;
    // The handler is attached only after the tree is built, so the one recorded change is the
    // selection below.
    tree->OnChange = [&](TObject*, TTreeNode* n) { changes.push_back(n); };
    tree->SetSelected(leaf);
    EXPECT_EQ(tree->Selected(), leaf);
    EXPECT_TRUE(leaf->Selected());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], leaf);

    // Deleting a node deletes its children first, each one announced.
    form1->Delete();
    const std::vector<QString> expected = { QStringLiteral("LEAF"), QStringLiteral("FORM1") };
    EXPECT_EQ(deleted, expected);
    // LEAF was selected, and the selection no longer points at the deleted node.
    EXPECT_EQ(tree->Selected() == leaf, false);
    tree->Items()->Clear();
    EXPECT_EQ(tree->Items()->Count(), 0);
    // Clear announces the two remaining nodes, APP and FORM2, on top of the earlier two.
    EXPECT_EQ(deleted.size(), 4u);
}

TEST(TreeView, ImagesAndCustomDrawColours)
{
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    auto* images = new TImageList(&form);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images->Add(red);
    auto* tree = new TTreeView(&form);
    tree->SetAlign(alClient);
    tree->SetParent(&form);
    tree->SetImages(images);
    TTreeNode* n = tree->Items()->AddChild(nullptr, QStringLiteral("row"));
    n->SetImageIndex(0);
    // Item() is the underlying tree item; its column 0 icon comes from image list index 0.
    EXPECT_FALSE(n->Item()->icon(0).isNull());
    int draws = 0;
    tree->OnCustomDrawItem = [&](TTreeView* sender, TTreeNode* node, TCustomDrawState, bool&) {
        EXPECT_EQ(node, n);
        ++draws;
        // A brush colour set in the handler becomes the row's background when the row is painted.
        sender->Canvas().Brush().SetColor(clGreen);
    };
    form.Show();
    QImage shot = tree->Tree()->viewport()->grab().toImage();
    EXPECT_GT(draws, 0);
    QRect r = tree->Tree()->visualItemRect(n->Item());
    // clGreen reads back as 0x008000; sampling near the right edge of the item rectangle lands
    // past the text.
    EXPECT_EQ(shot.pixelColor(r.right() - 2, r.center().y()), QColor(0x00, 0x80, 0x00));
    delete images;
    // Freeing the image list leaves the tree without one.
    EXPECT_EQ(tree->Images(), nullptr);
}

TEST(TreeView, RowSelectPaintsTheChosenColoursAcrossTheWholeRow)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 300);
    auto* tree = new TTreeView(&form);
    tree->SetAlign(alClient);
    tree->SetParent(&form);
    // Colours are given as 0xBBGGRR, so 0x24A8FF below reads back as QColor(255, 168, 36): red FF,
    // green A8, blue 24.
    tree->SetColor(0xEFEFEF);
    tree->SetRowSelect(true);
    tree->SetShowLines(false);
    tree->SetIndent(19);
    tree->SetHideSelection(false);
    TTreeNode* root = tree->Items()->AddChild(nullptr, QStringLiteral("root"));
    TTreeNode* first = tree->Items()->AddChild(root, QStringLiteral("first"));
    TTreeNode* second = tree->Items()->AddChild(root, QStringLiteral("second"));
    // Expand(false) opens only the root, which is enough to show its two children.
    root->Expand(false);
    tree->OnCustomDrawItem = [](TTreeView* sender, TTreeNode* node, TCustomDrawState state, bool&) {
        if (state.Contains(cdsSelected) || state.Contains(cdsFocused)) {
            sender->Canvas().Font().SetColor(clWhite);
            sender->Canvas().Brush().SetColor(0x24A8FF);
        } else if (node->Level() > 0) {
            sender->Canvas().Brush().SetColor(0xF4F4F4);
        }
    };
    form.Show();
    tree->SetSelected(second);
    const QImage shot = tree->Tree()->viewport()->grab().toImage();
    const int width = tree->Tree()->viewport()->width();
    const QRect sel = tree->Tree()->visualItemRect(second->Item());
    const QRect other = tree->Tree()->visualItemRect(first->Item());
    // With an indent of 19, the second-level row starts to the right of x = 19, so x = 1 lies in
    // the indentation.
    ASSERT_GT(sel.left(), 19); // a second-level row is indented
    struct Case {
        const char* name;
        QPoint at;
        QColor colour;
    };
    // With row select on, the row colour has to reach the indentation and the viewport's right
    // edge; the empty area below the rows keeps the tree's own 0xEFEFEF.
    const Case cases[] = {
        { "selected row, indentation", { 1, sel.center().y() }, QColor(255, 168, 36) },
        { "selected row, before the item", { sel.left() - 2, sel.top() + 1 }, QColor(255, 168, 36) },
        { "selected row, right end", { width - 2, sel.bottom() - 1 }, QColor(255, 168, 36) },
        { "plain row, indentation", { 1, other.center().y() }, QColor(0xF4, 0xF4, 0xF4) },
        { "plain row, right end", { width - 2, other.center().y() }, QColor(0xF4, 0xF4, 0xF4) },
        { "below the rows", { width / 2, sel.bottom() + 40 }, QColor(0xEF, 0xEF, 0xEF) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shot.pixelColor(c.at), c.colour);
    }
    // The selected row's text is white: smoothed glyphs blend towards it, and only white lifts the
    // blue channel far above the background's.
    int whitish = 0;
    // The selected background's blue is 36, so any pixel above 180 must come from the white text.
    for (int x = sel.left(); x < sel.right(); ++x)
        for (int y = sel.top(); y <= sel.bottom(); ++y)
            if (shot.pixelColor(x, y).blue() > 180)
                ++whitish;
    EXPECT_GT(whitish, 10);
}

TEST(ListView, ReportRowsSelectionEventsAndSorting)
{
    TForm form(nullptr);
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetViewStyle(vsReport);
    TListColumn* c1 = list->Columns()->Add();
    c1->SetCaption(QStringLiteral("Language"));
    c1->SetWidth(75);
    TListColumn* c2 = list->Columns()->Add();
    c2->SetCaption(QStringLiteral("Translation"));
    c2->SetAutoSize(true);
    // Rows are added between BeginUpdate and EndUpdate as one batch.
    list->Items()->BeginUpdate();
    for (const char* code : { "FR", "DE", "EN" }) {
        TListItem* i = list->Items()->Add();
        i->SetCaption(QLatin1String(code));
        i->SubItems().Add(QStringLiteral("text ") + QLatin1String(code));
        i->SubItems().Add(QStringLiteral("description"));
    }
    list->Items()->EndUpdate();
    // AlphaSort orders by caption: DE, EN, FR.
    list->AlphaSort();
    ASSERT_EQ(list->Items()->Count(), 3);
    EXPECT_EQ(list->Items()->Item(0)->Caption(), QStringLiteral("DE"));
    EXPECT_EQ(list->Items()->Item(2)->Caption(), QStringLiteral("FR"));
    // The second sub-item is kept with the row but shown in no column.
    EXPECT_EQ(list->Items()->Item(1)->Item()->text(1), QStringLiteral("text EN"));
    EXPECT_EQ(list->Items()->Item(1)->SubItems()[1], QStringLiteral("description"));
    EXPECT_EQ(list->Tree()->columnCount(), 2);
    // Auto-sizing the second column leaves the first at its fixed width.
    EXPECT_EQ(list->Columns()->Items(0)->Width(), 75);

    std::vector<std::pair<QString, bool>> events;
    list->OnSelectItem = [&](TObject*, TListItem* i, bool sel) { events.emplace_back(i->Caption(), sel); };
    list->Items()->Item(0)->SetSelected(true);
    list->Items()->Item(2)->SetSelected(true);
    // Single selection: choosing FR first deselects DE, so three events arrive in that order.
    const std::vector<std::pair<QString, bool>> expected
        = { { QStringLiteral("DE"), true }, { QStringLiteral("DE"), false }, { QStringLiteral("FR"), true } };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(list->Selected()->Caption(), QStringLiteral("FR"));
    EXPECT_EQ(list->ItemIndex(), 2);

    // FR is removed and nothing stays selected.
    list->DeleteSelected();
    EXPECT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->Selected(), nullptr);
    list->Clear();
    EXPECT_EQ(list->Items()->Count(), 0);
}

TEST(Menus, EntriesActionsChecksAndGeneratedSubEntries)
{
    TForm form(nullptr);
    auto* menu = new TMainMenu(&form);
    // Every menu item is owned by the form, which the component count checks below rely on.
    auto* file = new TMenuItem(&form);
    file->SetCaption(QStringLiteral("File"));
    menu->Items()->Add(file);
    auto* open = new TMenuItem(&form);
    open->SetCaption(QStringLiteral("Open"));
    file->Add(open);
    auto* line = new TMenuItem(&form);
    // A caption of "-" turns the entry into a separator action.
    line->SetCaption(QStringLiteral("-"));
    file->Add(line);
    auto* option = new TMenuItem(&form);
    option->SetCaption(QStringLiteral("Translate all items"));
    option->SetAutoCheck(true);
    file->Add(option);
    int opened = 0;
    open->OnClick = [&](TObject*) { ++opened; };

    // Only the top-level File entry appears on the menu bar; the others live in its submenu.
    EXPECT_EQ(menu->MenuBar()->actions().size(), 1);
    open->Action()->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(line->Action()->isSeparator());
    // With AutoCheck, triggering the action flips Checked, and Click flips it back.
    option->Action()->trigger();
    EXPECT_TRUE(option->Checked());
    option->Click();
    EXPECT_FALSE(option->Checked());
    open->SetEnabled(false);
    // A disabled item ignores Click, so OnClick does not run and the count stays 1.
    open->Click();
    EXPECT_EQ(opened, 1);

    // Generated sub-entries are added and freed again.
    for (int i = 0; i < 3; ++i) {
        auto* sub = new TMenuItem(&form);
        sub->SetCaption(QStringLiteral("APP%1").arg(i));
        option->Add(sub);
    }
    EXPECT_EQ(option->Count(), 3);
    EXPECT_EQ(option->SubMenu()->actions().size(), 3);
    // Find matches captions without regard to case: "app1" finds APP1, the second sub-entry.
    EXPECT_EQ(option->Find(QStringLiteral("app1")), option->Items(1));
    int components = form.ComponentCount();
    // Clear frees the three sub-items, so the form's component count drops by 3.
    option->Clear();
    EXPECT_EQ(option->Count(), 0);
    EXPECT_EQ(form.ComponentCount(), components - 3);
    // The separator counts as an entry: Open 0, separator 1, option 2.
    EXPECT_EQ(file->IndexOf(option), 2);
    EXPECT_EQ(option->GetParentMenu(), menu);
}

TEST(Menus, PopupShortcutsWorkOnTheirControl)
{
    TForm form(nullptr);
    auto* popup = new TPopupMenu(&form);
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetPopupMenu(popup);
    auto* del = new TMenuItem(&form);
    del->SetCaption(QStringLiteral("Delete"));
    del->SetShortCut(ShortCut(VK_DELETE, {}));
    popup->Items()->Add(del);
    // The item's action is added to the list's widget, so its shortcut fires while that widget has
    // focus.
    popup->AddShortcutHost(list->Widget());
    EXPECT_EQ(del->Action()->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(list->Widget()->actions().contains(del->Action()));
    // A shortcut is the key code combined with modifier flags, so Ctrl+N equals scCtrl | 'N'.
    EXPECT_EQ(ShortCut('N', { ssCtrl }), scCtrl | 'N');
}

TEST(Clipboard, TextRoundTrip)
{
    // Setting text through the wrapper makes it readable again and reports the text format.
    Clipboard()->SetAsText(QStringLiteral("APP/FORM/KEY"));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("APP/FORM/KEY"));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
}
