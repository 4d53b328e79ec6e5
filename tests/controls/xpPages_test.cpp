#include "controls/xpPages.h"

#include "XPTestSupport.h"

#include <gtest/gtest.h>

namespace xpPagesTests {

using namespace XPTest;

constexpr TColor kBG = 0xE6E6E6;

struct PagesForm : ShownForm {
    TxpPageControl* Pages;
    std::vector<TxpTabSheet*> Sheets;
    explicit PagesForm(int Count = 3)
    {
        Pages = new TxpPageControl(Form.get());
        Pages->SetParent(Form.get());
        Pages->SetBounds(10, 10, 300, 200);
        // As the form styler prepares it.
        Pages->SetBackgroundColor(kBG);
        Pages->SetTabHeight(22);
        for (int i = 0; i < Count; ++i) {
            auto* s = new TxpTabSheet(Form.get());
            s->SetPageControl(Pages);
            s->SetCaption(QStringLiteral("Page %1").arg(i));
            Sheets.push_back(s);
        }
    }
    QImage Image() { return Pages->PaintToImage().copy(); }
};

TImageList* MakeList(TComponent* Owner, std::initializer_list<QColor> Colours)
{
    auto* list = new TImageList(Owner);
    list->SetWidth(8);
    list->SetHeight(8);
    for (const QColor& c : Colours) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(c);
        list->Add(img);
    }
    return list;
}

TEST(xpPages, ClassNamesAndStart)
{
    TxpPageControl pc(nullptr);
    TxpTabSheet sheet(nullptr);
    EXPECT_EQ(pc.ClassName(), QStringLiteral("TxpPageControl"));
    EXPECT_TRUE(pc.InheritsFrom(QStringLiteral("TPageControl")));
    EXPECT_EQ(sheet.ClassName(), QStringLiteral("TxpTabSheet"));
    EXPECT_TRUE(sheet.InheritsFrom(QStringLiteral("TTabSheet")));
    EXPECT_EQ(pc.Style(), pcsTEVRA);
    EXPECT_EQ(pc.TabPosition(), tpTop);
    EXPECT_EQ(pc.TabTextAlignment(), taCenter);
    EXPECT_EQ(pc.BackgroundColor(), clBtnFace);
    EXPECT_TRUE(pc.ShowHint());
    EXPECT_EQ(sheet.Color(), clWhite);
    EXPECT_EQ(sheet.TabColor(), clNone);
    EXPECT_EQ(sheet.GradientEndColor(), 0xC0C0C0);
    EXPECT_EQ(sheet.BGStyle(), bgsNone);
    // Without a page control the image index is not taken; below -1 it becomes -1.
    sheet.SetImageIndex(3);
    EXPECT_EQ(sheet.ImageIndex(), -1);
    PagesForm f;
    f.Sheets[1]->SetImageIndex(2);
    f.Sheets[1]->SetImageIndex(-5);
    EXPECT_EQ(f.Sheets[1]->ImageIndex(), -1);
}

TEST(xpPages, PagesCoverTheTabWindowBorder)
{
    PagesForm f;
    // The platform's display area enlarged by 3 on every side and one more at the top.
    TRect platform = f.Pages->ClientRect();
    f.Pages->TPageControl::AdjustRect(false, platform);
    const TRect display = f.Pages->DisplayRect();
    EXPECT_EQ(display, Rect(platform.Left - 3, platform.Top - 4, platform.Right + 3, platform.Bottom + 3));
    EXPECT_EQ(f.Sheets[0]->BoundsRect(), display);
    // The larger rectangle is the platform's own answer.
    TRect larger = display;
    f.Pages->TPageControl::AdjustRect(true, larger);
    TRect own = display;
    static_cast<TPageControl*>(f.Pages)->AdjustRect(true, own);
    EXPECT_EQ(own, larger);
}

TEST(xpPages, TopTabsFlatInTheirColours)
{
    PagesForm f(4);
    f.Sheets[2]->SetTabColor(clAqua);
    // A hidden tab: the following ones use the visible index for rectangle and state.
    f.Sheets[1]->SetTabVisible(false);
    f.Pages->SetActivePage(f.Sheets[3]);
    f.Show();
    const QImage img = f.Image();
    ASSERT_EQ(f.Pages->TabIndex(), 2);
    const TRect t0 = f.Pages->TabRect(0);
    const TRect t1 = f.Pages->TabRect(1);
    const TRect t2 = f.Pages->TabRect(2);
    EXPECT_TRUE(f.Pages->TabRect(3).IsEmpty());
    // Each filled over (L-1, T-3, R-3, B), cut at the top of the window: probe its corners.
    struct Case {
        const char* name;
        TRect r;
        TColor colour;
    };
    const Case cases[] = {
        { "inactive: background darkened by 15", t0, 0xD7D7D7 },
        { "inactive with its own tab colour (page 2)", t1, clAqua },
        { "active (page 3)", t2, 0xBA6D3F },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(At(img, c.r.Left - 1, std::max(0, c.r.Top - 3)), c.colour);
        EXPECT_EQ(At(img, c.r.Right - 4, c.r.Bottom - 1), c.colour);
        EXPECT_NE(At(img, c.r.Right - 3, c.r.Bottom - 1), c.colour);
    }
    // The strip right of the tabs is the background.
    EXPECT_EQ(At(img, 295, t0.Top + 2), kBG);
    // Captions: white on the active tab, the font colour on the others.
    const TColor ink = ColorToRGB(f.Sheets[0]->Font().Color());
    EXPECT_FALSE(BoxOf(img, clWhite, t2).IsEmpty());
    EXPECT_TRUE(BoxOf(img, ink, t2).IsEmpty());
    EXPECT_FALSE(BoxOf(img, ink, t0).IsEmpty());
}

TEST(xpPages, BottomTabsRoundedWithShadows)
{
    PagesForm f(2);
    f.Sheets[0]->SetColor(0xC0FFC0);
    f.Sheets[1]->SetColor(0xC0FFC0);
    f.Pages->SetBorderColor(clNavy);
    f.Pages->SetTabPosition(tpBottom);
    f.Show();
    const QImage img = f.Image();
    const TRect a = f.Pages->TabRect(0); // active
    const TRect b = f.Pages->TabRect(1);
    // The tabs sit below the pages.
    EXPECT_EQ(a.Bottom, f.Pages->Height() - 2);
    EXPECT_LE(f.Sheets[0]->BoundsRect().Bottom, a.Top);
    const TColor c = 0xC0FFC0;
    const TColor c5 = ShadeColor(c, 5);
    // Active: (L-2, T, R+1, B), outlined in the border colour, merged with its page at the top.
    EXPECT_EQ(At(img, a.Left - 2, a.Top + 3), clNavy);
    EXPECT_EQ(At(img, a.Left - 1, a.Top + 3), c);
    EXPECT_EQ(At(img, a.Left + 2, a.Top), c);
    // Inactive: (L, T+1, R-1, B-1) in the colour darkened by 5, with its shadow lines.
    const TRect r = Rect(b.Left, b.Top + 1, b.Right - 1, b.Bottom - 1);
    EXPECT_EQ(At(img, r.Left, r.Top + 3), clNavy);
    EXPECT_EQ(At(img, r.Left + 1, r.Top + 1), c5);
    EXPECT_EQ(At(img, r.Right - 2, r.Top + 8), ShadeColor(c5, 20));
    EXPECT_EQ(At(img, r.Right - 3, r.Top + 8), ShadeColor(c5, 10));
    EXPECT_EQ(At(img, r.Left + 8, r.Bottom - 2), ShadeColor(c5, 20));
    EXPECT_EQ(At(img, r.Left + 8, r.Bottom - 3), ShadeColor(c5, 10));
    EXPECT_EQ(At(img, r.Left + 1, r.Top), clNavy);
    // Captions of bottom tabs keep their font colour, the active one too.
    const TColor ink = ColorToRGB(f.Sheets[0]->Font().Color());
    EXPECT_FALSE(BoxOf(img, ink, a).IsEmpty());
}

TEST(xpPages, OwnerDrawCallsTheEventPerVisibleTab)
{
    PagesForm f(3);
    f.Sheets[1]->SetTabVisible(false);
    f.Pages->SetOwnerDraw(true);
    f.Show();
    // Without an event the tabs are drawn as without owner drawing.
    const TRect t0 = f.Pages->TabRect(0);
    EXPECT_EQ(At(f.Image(), t0.Left - 1, 0), 0xBA6D3F);
    std::vector<std::pair<int, TRect>> calls;
    f.Pages->OnDrawItem
        = [&](TWinControl* Control, int Index, TControlCanvas& C, const TRect& R, TOwnerDrawState S) {
              EXPECT_EQ(Control, f.Pages);
              EXPECT_EQ(C.Control(), f.Pages);
              EXPECT_TRUE(S.Empty());
              calls.emplace_back(Index, R);
              C.FillRectColor(R, clRed);
          };
    const QImage img = f.Image();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(0, f.Pages->TabRect(0)));
    EXPECT_EQ(calls[1], std::make_pair(2, f.Pages->TabRect(1)));
    EXPECT_EQ(At(img, t0.Left, t0.Top), clRed);
}

TEST(xpPages, ImageListRenumbersMapsAndDrawsGlyphs)
{
    PagesForm f(3);
    TImageList* list = MakeList(f.Form.get(), { Qt::red, Qt::green, Qt::blue });
    f.Sheets[0]->SetImageIndex(2);
    f.Pages->SetImageList(list);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Sheets[i]->ImageIndex(), i);
        EXPECT_EQ(f.Pages->TabImage(i), i);
    }
    // The glyph map changes the tab items; a change of the list maps again.
    f.Pages->OnGlyphMap = [](TWinControl*, int PageIndex, int& Glyph) { Glyph = 2 - PageIndex; };
    QImage extra(8, 8, QImage::Format_RGB32);
    extra.fill(Qt::yellow);
    list->Add(extra);
    EXPECT_EQ(f.Pages->TabImage(0), 2);
    EXPECT_EQ(f.Pages->TabImage(2), 0);
    EXPECT_EQ(f.Sheets[0]->ImageIndex(), 0);

    // The page's own ImageIndex is drawn at (L + 4, (T + B - 8) div 2 + 1) of the tab area.
    f.Sheets[1]->SetImageIndex(1);
    f.Show();
    const QImage img = f.Image();
    const TRect t1 = f.Pages->TabRect(1);
    const TRect area = Rect(t1.Left - 1, t1.Top - 2, t1.Right - 1, t1.Bottom);
    const int gy = (area.Top + area.Bottom - 8) / 2 + 1;
    EXPECT_EQ(BoxOf(img, clLime, Rect(0, 0, 300, 40)), Rect(area.Left + 4, gy, area.Left + 12, gy + 8));

    // Recreating the window (a new tab position) keeps what the user set on the sheets.
    f.Sheets[2]->SetImageIndex(3);
    f.Pages->SetTabPosition(tpBottom);
    EXPECT_EQ(f.Sheets[2]->ImageIndex(), 3);
    EXPECT_EQ(f.Sheets[1]->ImageIndex(), 1);
    EXPECT_EQ(f.Pages->Images(), list);

    // Assigning the list again renumbers; removing it sets -1 everywhere.
    f.Pages->SetImageList(list);
    EXPECT_EQ(f.Sheets[2]->ImageIndex(), 2);
    f.Pages->SetImageList(nullptr);
    for (auto* s : f.Sheets)
        EXPECT_EQ(s->ImageIndex(), -1);
    EXPECT_EQ(f.Pages->Images(), nullptr);
    // A list freed while in use is dropped.
    f.Pages->SetImageList(list);
    delete list;
    EXPECT_EQ(f.Pages->ImageList(), nullptr);
}

TEST(xpPages, TabTextAlignment)
{
    struct Case {
        const char* name;
        TAlignment alignment;
    };
    std::vector<int> lefts;
    for (const Case& c :
        { Case { "left", taLeftJustify }, Case { "centre", taCenter }, Case { "right", taRightJustify } }) {
        SCOPED_TRACE(c.name);
        PagesForm f(2);
        f.Pages->SetTabWidth(120);
        f.Pages->SetTabTextAlignment(c.alignment);
        f.Show();
        const TRect t1 = f.Pages->TabRect(1);
        lefts.push_back(BoxOf(f.Image(), ColorToRGB(f.Sheets[1]->Font().Color()), t1).Left);
    }
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]);
}

TEST(xpPages, SheetBackgrounds)
{
    PagesForm f(1);
    TxpTabSheet* s = f.Sheets[0];
    f.Show();
    const int h = s->Height();
    const int w = s->Width();
    ASSERT_GT(h, 60);
    // Plain colour.
    s->SetColor(0x336699);
    EXPECT_EQ(At(s->PaintToImage(), w / 2, h / 2), 0x336699);
    // Gradient in 60 colours from start to end.
    s->SetGradientStartColor(clBlack);
    s->SetGradientEndColor(RGB(0, 0, 236));
    s->SetBGStyle(bgsGradient);
    const QImage g = s->PaintToImage().copy();
    const int band = h / 60;
    EXPECT_EQ(At(g, 5, 0), clBlack);
    EXPECT_EQ(At(g, 5, band), RGB(0, 0, MulDiv(1, 236, 59)));
    EXPECT_EQ(At(g, 5, h - 1), RGB(0, 0, 236));
    s->SetGradientFillDir(fdLeftToRight);
    EXPECT_EQ(At(s->PaintToImage(), 0, h / 2), clBlack);
    // Tiled and stretched pictures.
    TBitmap tile(2, 2);
    tile.Canvas().FillRectColor(Rect(0, 0, 2, 2), clRed);
    tile.Canvas().SetPixels(0, 0, clYellow);
    s->SetBGImage(tile);
    s->SetBGStyle(bgsTileImage);
    const QImage t = s->PaintToImage().copy();
    EXPECT_EQ(At(t, 0, 0), clYellow);
    EXPECT_EQ(At(t, 2, 4), clYellow);
    EXPECT_EQ(At(t, 3, 4), clRed);
    s->SetBGStyle(bgsStrechImage);
    const QImage st = s->PaintToImage().copy();
    EXPECT_EQ(At(st, w / 2 - 1, h / 2 - 1), clYellow);
    EXPECT_EQ(At(st, w / 2 + 1, h / 2 + 1), clRed);
    // An empty picture ends a picture style.
    s->SetBGImage(TBitmap());
    EXPECT_EQ(s->BGStyle(), bgsNone);
    EXPECT_EQ(At(s->PaintToImage(), 5, 5), 0x336699);
}

TEST(xpPages, TabChangeByMouseCanBeVetoed)
{
    PagesForm f(3);
    f.Show();
    bool allow = false;
    int changing = 0;
    int changed = 0;
    f.Pages->OnChanging = [&](TObject* Sender, bool& Allow) {
        EXPECT_EQ(Sender, f.Pages);
        ++changing;
        Allow = allow;
    };
    f.Pages->OnChange = [&](TObject*) { ++changed; };
    const TRect t2 = f.Pages->TabRect(2);
    const QPoint on2((t2.Left + t2.Right) / 2, (t2.Top + t2.Bottom) / 2);
    GuiInput::MouseClick(f.Pages->Widget(), Qt::LeftButton, on2);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(f.Pages->ActivePage(), f.Sheets[0]);
    EXPECT_TRUE(f.Sheets[0]->Visible());
    allow = true;
    GuiInput::MouseClick(f.Pages->Widget(), Qt::LeftButton, on2);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(f.Pages->ActivePage(), f.Sheets[2]);
    EXPECT_TRUE(f.Sheets[2]->Visible());
    EXPECT_FALSE(f.Sheets[0]->Visible());
    EXPECT_EQ(f.Pages->TabIndex(), 2);
    // A click on the active tab or beside the tabs asks nothing.
    GuiInput::MouseClick(f.Pages->Widget(), Qt::LeftButton, on2);
    GuiInput::MouseClick(f.Pages->Widget(), Qt::LeftButton, QPoint(295, 5));
    EXPECT_EQ(changing, 2);
}

TEST(xpPages, ScreenShowsWhatTheControlsPaint)
{
    // The widgets' own grabs against the painted buffers, for every XP control on one form.
    PagesForm f(2);
    f.Sheets[0]->SetBGStyle(bgsGradient);
    f.Show();
    QApplication::processEvents();
    const QImage grabbed = f.Pages->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage painted = f.Pages->PaintToImage().convertToFormat(QImage::Format_RGB32);
    // The strip above the page.
    const TRect strip = Rect(0, 0, f.Pages->Width(), f.Pages->DisplayRect().Top);
    for (int y = strip.Top; y < strip.Bottom; ++y)
        for (int x = strip.Left; x < strip.Right; ++x)
            ASSERT_EQ(grabbed.pixel(x, y), painted.pixel(x, y)) << x << "," << y;
    const QImage page = f.Sheets[0]->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(page, f.Sheets[0]->PaintToImage().convertToFormat(QImage::Format_RGB32));
}

} // namespace xpPagesTests
