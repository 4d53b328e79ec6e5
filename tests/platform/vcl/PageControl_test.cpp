/*
 * Tests a page control's page and tab bookkeeping, the display area it leaves for its pages, its
 * tab images and the events a mouse click on a tab raises. Each test builds a Pages fixture: a 400
 * by 300 form holding a 300 by 200 page control with 20-pixel tabs, plus Count sheets captioned
 * "Tab 0", "Tab 1" and so on. The sheets are attached in order, so sheet i starts as page i and
 * tab i. The tests then hide, move, detach and reparent sheets and check how page indices, tab
 * indices and the active page follow.
 */
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

#include "GuiInput.h"

#include <gtest/gtest.h>

namespace {

struct Pages {
    // The form has no owner; the control and every sheet below are created with it as their owner.
    TForm Form { nullptr };
    TPageControl* Control;
    std::vector<TTabSheet*> Sheets;
    explicit Pages(int Count)
    {
        Form.SetBounds(0, 0, 400, 300);
        // The owner given to the constructor and the parent set next are separate ties; the
        // control is placed on the form only through SetParent.
        Control = new TPageControl(&Form);
        Control->SetParent(&Form);
        Control->SetBounds(5, 5, 300, 200);
        // PagesTabsAndSelection checks this value as the height of each TabRect.
        Control->SetTabHeight(20);
        for (int i = 0; i < Count; ++i) {
            auto* s = new TTabSheet(&Form);
            s->SetCaption(QStringLiteral("Tab %1").arg(i));
            // Attaching appends the sheet as the last page, so sheet i gets page index i; the
            // tests expect the first sheet attached to be the active page.
            s->SetPageControl(Control);
            Sheets.push_back(s);
        }
    }
};

} // namespace

TEST(PageControl, PagesTabsAndSelection)
{
    Pages p(4);
    EXPECT_EQ(p.Control->ClassName(), QStringLiteral("TPageControl"));
    // InheritsFrom is given an ancestor's class name as a string rather than a type.
    EXPECT_TRUE(p.Control->InheritsFrom(QStringLiteral("TCustomTabControl")));
    EXPECT_EQ(p.Control->PageCount(), 4);
    EXPECT_EQ(p.Control->ActivePage(), p.Sheets[0]);
    EXPECT_EQ(p.Sheets[2]->PageIndex(), 2);

    // Hidden tabs leave the tab window; the later ones move up.
    p.Sheets[1]->SetTabVisible(false);
    // Page indices still count all four sheets, but TabIndex counts only visible tabs: the hidden
    // sheet reports -1 and sheet 2 moves up to tab 1.
    EXPECT_EQ(p.Control->TabCount(), 3);
    EXPECT_EQ(p.Sheets[1]->TabIndex(), -1);
    EXPECT_EQ(p.Sheets[2]->TabIndex(), 1);
    const TRect t0 = p.Control->TabRect(0);
    const TRect t1 = p.Control->TabRect(1);
    // Tabs start 2 pixels below the control's top and are exactly TabHeight high; neighbouring
    // tabs share an edge, so tab 1 starts where tab 0 ends.
    EXPECT_EQ(t0.Top, 2);
    EXPECT_EQ(t0.Height(), 20);
    EXPECT_EQ(t1.Left, t0.Right);
    // A point one pixel inside tab 1's top-left corner maps back to tab index 1.
    EXPECT_EQ(p.Control->IndexOfTabAt(t1.Left + 1, t1.Top + 1), 1);
    // With three visible tabs, index 3 is out of range and gives an empty rectangle rather than an
    // error.
    EXPECT_TRUE(p.Control->TabRect(3).IsEmpty());

    p.Control->SetActivePage(p.Sheets[3]);
    // Sheet 3 is page 3 but, with sheet 1 hidden, only tab 2, so TabIndex and ActivePageIndex
    // differ here.
    EXPECT_EQ(p.Control->TabIndex(), 2);
    EXPECT_EQ(p.Control->ActivePageIndex(), 3);
    // Hiding the active tab selects the first visible one; removing a page renumbers.
    p.Sheets[3]->SetTabVisible(false);
    EXPECT_EQ(p.Control->ActivePage(), p.Sheets[0]);
    // Detaching sheet 0 removes the active page; the new active page is sheet 2, the only sheet
    // left whose tab is visible, and it moves down from page 2 to page 1.
    p.Sheets[0]->SetPageControl(nullptr);
    EXPECT_EQ(p.Control->ActivePage(), p.Sheets[2]);
    EXPECT_EQ(p.Sheets[2]->PageIndex(), 1);
    // Moving sheet 2 to index 0 reorders the pages, so Pages(0) now returns it.
    p.Sheets[2]->SetPageIndex(0);
    EXPECT_EQ(p.Control->Pages(0), p.Sheets[2]);
    // Parenting a sheet to the control makes it a page.
    p.Sheets[0]->SetParent(p.Control);
    EXPECT_EQ(p.Sheets[0]->PageControl(), p.Control);
    // A sheet that becomes a page by parenting is appended as the last page.
    EXPECT_EQ(p.Sheets[0]->PageIndex(), p.Control->PageCount() - 1);
    // Reparenting to the form detaches the sheet again, and it reports page index -1 like any
    // sheet without a control.
    p.Sheets[0]->SetParent(&p.Form);
    EXPECT_EQ(p.Sheets[0]->PageControl(), nullptr);
    EXPECT_EQ(p.Sheets[0]->PageIndex(), -1);
    // Index 9 is past PageCount, and Pages raises EListError instead of returning null.
    EXPECT_THROW(p.Control->Pages(9), EListError);
}

TEST(PageControl, DisplayAreaFollowsTheTabPosition)
{
    Pages p(2);
    // The tab band at the top: 2 pixels of offset plus the 20-pixel tab height, matching
    // TabRect(0) with Top 2 and Height 20.
    const int strip = 22;
    // On the 300 by 200 control the display area is inset 4 pixels on each side and starts 4
    // pixels below the band: left 4, top 22 + 4 = 26, right 296, bottom 196.
    EXPECT_EQ(p.Control->DisplayRect(), Rect(4, strip + 4, 296, 196));
    // The active sheet is sized to fill exactly the display area.
    EXPECT_EQ(p.Sheets[0]->BoundsRect(), p.Control->DisplayRect());
    TRect r = p.Control->DisplayRect();
    // AdjustRect with true turns a display rectangle back into the whole client rectangle, undoing
    // what DisplayRect takes away.
    p.Control->AdjustRect(true, r);
    EXPECT_EQ(r, p.Control->ClientRect());
    p.Control->SetTabPosition(TTabPosition::tpBottom);
    // With the tabs at the bottom the band moves there: top 4, bottom 200 - 22 - 4 = 174.
    EXPECT_EQ(p.Control->DisplayRect(), Rect(4, 4, 296, 200 - strip - 4));
    // The tab's bottom edge sits 2 pixels above the control's bottom (200 - 2), mirroring the
    // 2-pixel offset at the top.
    EXPECT_EQ(p.Control->TabRect(0).Bottom, 198);
    // Sheet 1 is not the active page, yet it is also resized to the new display area.
    EXPECT_EQ(p.Sheets[1]->BoundsRect(), p.Control->DisplayRect());
}

TEST(PageControl, TabImagesAndTheirList)
{
    Pages p(3);
    p.Sheets[1]->SetImageIndex(4);
    // A sheet's ImageIndex shows as the image of its tab.
    EXPECT_EQ(p.Control->TabImage(1), 4);
    p.Control->SetTabImage(0, 2);
    EXPECT_EQ(p.Control->TabImage(0), 2);
    // Setting an image on tab 7 of three is ignored, and reading it back gives -1, the same as a
    // tab without an image.
    p.Control->SetTabImage(7, 2);
    EXPECT_EQ(p.Control->TabImage(7), -1);
    // A new tab window takes the images from the sheets again.
    p.Control->RecreateWnd();
    // The image set directly on tab 0 existed only in the old tab window and is gone; sheet 1's
    // ImageIndex is applied again.
    EXPECT_EQ(p.Control->TabImage(0), -1);
    EXPECT_EQ(p.Control->TabImage(1), 4);
    auto* list = new TImageList(&p.Form);
    p.Control->SetImages(list);
    EXPECT_EQ(p.Control->Images(), list);
    // Deleting the list clears the control's reference to it, so Images does not keep a pointer to
    // a freed list.
    delete list;
    EXPECT_EQ(p.Control->Images(), nullptr);
}

TEST(PageControl, ClickOnATabAsksOnChanging)
{
    Pages p(2);
    p.Form.Show();
    std::vector<QString> events;
    bool allow = false;
    // The handler logs each call and answers with the current value of allow, so the test can
    // refuse one switch and then permit the next.
    p.Control->OnChanging = [&](TObject*, bool& Allow) {
        events.push_back(QStringLiteral("changing"));
        Allow = allow;
    };
    p.Control->OnChange = [&](TObject*) { events.push_back(QStringLiteral("change")); };
    const TRect t1 = p.Control->TabRect(1);
    // The click lands 3 pixels inside tab 1 while allow is false: OnChanging is asked, refuses,
    // and sheet 0 stays active without OnChange.
    GuiInput::MouseClick(p.Control->Widget(), Qt::LeftButton, QPoint(t1.Left + 3, t1.Top + 3));
    EXPECT_EQ(p.Control->ActivePage(), p.Sheets[0]);
    allow = true;
    GuiInput::MouseClick(p.Control->Widget(), Qt::LeftButton, QPoint(t1.Left + 3, t1.Top + 3));
    EXPECT_EQ(p.Control->ActivePage(), p.Sheets[1]);
    // The switch shows the new sheet's widget and hides the old one.
    EXPECT_TRUE(p.Sheets[1]->Widget()->isVisible());
    EXPECT_FALSE(p.Sheets[0]->Widget()->isVisible());
    // Two clicks gave two OnChanging calls but only one OnChange, for the switch that was allowed.
    EXPECT_EQ(events, (std::vector<QString> { "changing", "changing", "change" }));
    // Setting the property asks nothing.
    p.Control->SetActivePageIndex(0);
    EXPECT_EQ(events.size(), 3u);
}
