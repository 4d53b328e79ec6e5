/*
 * Paints status bars through PaintTo onto a 200 by 20 bitmap and checks the layout by pixel
 * colour. It covers defaults, one-column separators, automatic widths from text and picture,
 * darker and gradient fields, progress fills, picture and text placement, bold and literal text,
 * and maximized fields. BarFixture owns an unparented bar and the bitmap: Add appends items, Paint
 * draws the whole bar, and ColumnsOf and Count sample the pixels. The last test puts a bar on a
 * shown form to see how changes to items, the collection and the image list reach callbacks and
 * painting.
 */
#include "controls/qzStatusbar.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// ColumnsOf samples row H / 2 = 10 of this 200 by 20 bitmap.
constexpr int W = 200;
constexpr int H = 20;
// The bar's default colour, which every pixel outside drawn field content keeps.
constexpr TColor kBar = 0xD8D8D8;
constexpr TColor kSeparator = 0xB0B0B0; // darken($D8D8D8, 40)

// A bar painted onto a bitmap the way its Paint does it.
struct BarFixture {
    TqzStatusbar Bar { nullptr };
    TBitmap Bmp { W, H };
    // Fields are laid out left to right in the order they were added.
    TqzStatusbarItem* Add(int Width)
    {
        TqzStatusbarItem* item = Bar.Items()->Add();
        item->SetWidth(Width);
        return item;
    }
    // Every call repaints the whole bitmap, so each test paints after its last change.
    TCanvas& Paint()
    {
        Bar.PaintTo(Bmp.Canvas(), W, H);
        return Bmp.Canvas();
    }
    TColor At(int X, int Y) { return Bmp.Canvas().Pixels(X, Y); }
    // Columns whose middle pixel has the colour.
    std::vector<int> ColumnsOf(TColor C)
    {
        std::vector<int> xs;
        for (int x = 0; x < W; ++x)
            if (At(x, H / 2) == C)
                xs.push_back(x);
        return xs;
    }
    // Pixels of colour C within columns [X1, X2).
    int Count(TColor C, int X1 = 0, int X2 = W)
    {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = X1; x < X2; ++x)
                n += At(x, y) == C;
        return n;
    }
};

// Red appears nowhere else in a painted bar, so counting red pixels measures the picture alone.
std::unique_ptr<TImageList> RedPictures()
{
    auto list = std::make_unique<TImageList>(nullptr);
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    list->Add(red);
    return list;
}

} // namespace

TEST(qzStatusbar, StartsAsTheMainWindowUsesIt)
{
    TqzStatusbar bar(nullptr);
    EXPECT_EQ(bar.Color(), 0xD8D8D8);
    EXPECT_FALSE(bar.Gradient());
    EXPECT_EQ(bar.Font().Name(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(bar.Align(), alBottom);
    EXPECT_TRUE(bar.Visible());
    EXPECT_TRUE(bar.InheritsFrom(QStringLiteral("TqzStatusBar")));
    EXPECT_EQ(bar.Items()->Count(), 0);

    // A new item starts visible, with image index 0, colour 0 and progress 0.
    TqzStatusbarItem* item = bar.Items()->Add();
    EXPECT_TRUE(item->Visible());
    EXPECT_EQ(item->ImageIndex(), 0);
    EXPECT_EQ(item->Color(), 0);
    EXPECT_EQ(item->Progress(), 0);
    bar.Items()->Add();
    EXPECT_EQ(bar.Items()->Items(1)->DisplayName(), QStringLiteral("BarItem 1"));
    // Index 2 equals the count of 2, and -1 is below 0. Both raise EListError instead of returning
    // null.
    EXPECT_THROW(bar.Items()->Items(2), EListError);
    EXPECT_THROW(bar.Items()->Items(-1), EListError);
}

TEST(qzStatusbar, EmptyBarShowsOnlyItsColour)
{
    BarFixture f;
    f.Add(30)->SetVisible(false);
    f.Paint();
    // A hidden item paints nothing, not even a separator, so all 4000 pixels keep the bar colour.
    EXPECT_EQ(f.Count(kBar), W * H);
}

TEST(qzStatusbar, FieldsAreSeparatedByOneDarkerColumn)
{
    BarFixture f;
    // A field of width w starting at x covers [x, x + w), draws its separator at x + w, and the
    // next field starts at x + w + 1.
    f.Add(30);
    f.Add(50)->SetVisible(false); // takes no space, draws no separator
    f.Add(40);
    TqzStatusbarItem* autoEmpty = f.Bar.Items()->Add();
    autoEmpty->SetAutoWidth(true);
    autoEmpty->SetWidth(99); // ignored with AutoWidth
    f.Paint();
    // [0,30) sep 30, [31,71) sep 71, [72,87) sep 87: an empty automatic text gives 15 pixels.
    EXPECT_EQ(f.ColumnsOf(kSeparator), (std::vector<int> { 30, 71, 87 }));
    // The separator spans the full height, not just the sampled middle row.
    for (int y = 0; y < H; ++y)
        ASSERT_EQ(f.At(71, y), kSeparator);
    // The pixels on both sides of each separator keep the bar colour, so every separator is
    // exactly one column wide.
    EXPECT_EQ(f.At(29, 5), kBar);
    EXPECT_EQ(f.At(31, 5), kBar);
    EXPECT_EQ(f.At(88, 5), kBar);
}

TEST(qzStatusbar, AutomaticWidthFollowsTextAndPicture)
{
    BarFixture f;
    auto images = RedPictures();
    f.Bar.SetImages(images.get());
    TqzStatusbarItem* item = f.Bar.Items()->Add();
    item->SetAutoWidth(true);
    item->SetText(QStringLiteral("Ready"));
    TqzStatusbarItem* pic = f.Bar.Items()->Add();
    pic->SetAutoWidth(true);
    pic->SetShowImage(true);
    f.Paint();
    // Measuring "Ready" with the bar's own font on a throwaway bitmap ties the expectation to the
    // platform's font metrics rather than to a fixed count.
    TBitmap b(1, 1);
    b.Canvas().SetFont(f.Bar.Font());
    const int textWidth = b.Canvas().TextWidth(QStringLiteral("Ready"));
    // An automatic field is its text width plus 15. The picture field has no text, so it is 0 + 15
    // + 16 + 4 = 35 wide, and its separator sits 1 + 35 columns past the first one.
    const int first = textWidth + 15;
    // The picture adds the list's width and 4.
    EXPECT_EQ(f.ColumnsOf(kSeparator), (std::vector<int> { first, first + 1 + 15 + 16 + 4 }));
}

TEST(qzStatusbar, DarkerFieldsAndGradientRows)
{
    BarFixture flat;
    flat.Add(20)->SetDarker(true);
    flat.Add(20);
    flat.Paint();
    // Without a gradient, a darker field is the bar colour less 20 per channel: 0xD8 - 20 = 0xC4.
    // The second field begins at 21, after the separator at 20.
    EXPECT_EQ(flat.Count(0xC4C4C4, 0, 20), 20 * H); // darken 20
    EXPECT_EQ(flat.Count(kBar, 21, 41), 20 * H);

    struct Case {
        const char* name;
        bool darker;
        int top; // first row's grey level; every case falls by 25 over the height
    };
    // On a gradient bar a darker field starts only 10 below the bar colour, half the flat offset.
    for (const Case& c : { Case { "plain", false, 0xD8 }, Case { "darker", true, 0xD8 - 10 } }) {
        SCOPED_TRACE(c.name);
        BarFixture g;
        g.Bar.SetGradient(true);
        g.Add(10)->SetDarker(c.darker);
        g.Paint();
        for (int i = 0; i < H; ++i) {
            // ceiling(i * -25 / 20): 0, -1, -2, -3, -5, ... ; the last row stays short of the end.
            const int level = c.top + static_cast<int>(std::ceil(i * -25.0 / H));
            EXPECT_EQ(g.At(0, i), RGB(level, level, level)) << "row " << i;
            EXPECT_EQ(g.At(9, i), RGB(level, level, level)) << "row " << i;
        }
        // Row 19 gives ceiling(19 * -25 / 20) = ceiling(-23.75) = -23, so the bottom row ends 23
        // below the top rather than 25.
        EXPECT_EQ(g.At(0, H - 1), RGB(c.top - 23, c.top - 23, c.top - 23));
        // The separator keeps its flat colour on a gradient bar.
        EXPECT_EQ(g.At(10, 5), kSeparator);
    }
}

TEST(qzStatusbar, ProgressFillsItsShareOfTheField)
{
    struct Case {
        const char* name;
        int width, progress, filled;
    };
    // The fill spans width * progress / 100 columns, rounded half to even. 101 * 50 / 100 = 50.5
    // gives 50, and 103 * 50 / 100 = 51.5 gives 52.
    const Case cases[] = {
        { "half of 101 rounds to the even 50", 101, 50, 50 },
        { "half of 103 rounds to the even 52", 103, 50, 52 },
        { "above 100 stays within the field", 101, 150, 101 },
        { "below 0 fills nothing", 101, -20, 0 },
        { "full", 40, 100, 40 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarFixture f;
        TqzStatusbarItem* item = f.Add(c.width);
        item->SetShowProgress(true);
        item->SetProgressColor(clLime);
        item->SetProgress(c.progress);
        // SetProgress clamps its value into 0..100, so 150 fills the whole field and -20 fills
        // none of it.
        EXPECT_GE(item->Progress(), 0);
        EXPECT_LE(item->Progress(), 100);
        f.Paint();
        EXPECT_EQ(f.ColumnsOf(clLime).size(), static_cast<size_t>(c.filled));
        if (c.filled > 0) {
            // The last filled column is lime even in row 0, so the fill covers the field's full
            // height.
            EXPECT_EQ(f.At(c.filled - 1, 0), clLime);
        }
        // The separator stays at the field's width whatever the progress.
        EXPECT_EQ(f.At(c.width, 5), kSeparator);
    }

    // With gradients the progress bar runs from its colour down by 25.
    BarFixture g;
    g.Bar.SetGradient(true);
    TqzStatusbarItem* item = g.Add(20);
    item->SetShowProgress(true);
    item->SetProgressColor(RGB(0, 200, 100));
    item->SetProgress(100);
    g.Paint();
    EXPECT_EQ(g.At(0, 0), RGB(0, 200, 100));
    // Each channel falls by 23 at the bottom row, as on a plain gradient; the zero red channel
    // stays at 0.
    EXPECT_EQ(g.At(0, H - 1), RGB(0, 200 - 23, 100 - 23));
}

TEST(qzStatusbar, PictureSitsAfterTheInsetAndPushesTheText)
{
    BarFixture f;
    auto images = RedPictures();
    f.Bar.SetImages(images.get());
    TqzStatusbarItem* item = f.Add(100);
    item->SetShowImage(true);
    item->SetImageIndex(0);
    item->SetText(QStringLiteral("WWW"));
    item->SetColor(clBlue);
    f.Paint();
    // At (7, (20 - 16) div 2) = (7, 2); 16 x 16.
    EXPECT_EQ(f.Count(clRed), 16 * 16);
    // The picture covers (7, 2) to (22, 17) inclusive, and column 6 still shows the bar, so the
    // left inset is 7 pixels.
    EXPECT_EQ(f.At(7, 2), clRed);
    EXPECT_EQ(f.At(22, 17), clRed);
    EXPECT_EQ(f.At(6, 2), kBar);
    // The text starts after the picture and 4 more pixels, and stays inside the inset.
    int minX = W, maxX = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (f.At(x, y) == clBlue) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // The blue text begins no closer than 16 + 4 pixels after the picture's left edge at 7, and at
    // most 3 pixels further.
    EXPECT_GE(minX, 7 + 16 + 4);
    EXPECT_LT(minX, 7 + 16 + 4 + 4);
    // The rightmost text pixel lies left of 93, so the 7-pixel inset also holds on the right of
    // the 100-wide field.
    EXPECT_LT(maxX, 100 - 7);

    struct Case {
        const char* name;
        int imageIndex;
        bool withList;
    };
    // The picture is missing in three ways here: a negative index, no list, or an index past the
    // list's end. None of them draws red.
    for (const Case& c : { Case { "index -1", -1, true }, Case { "no list", 0, false },
             Case { "index past the list", 5, true } }) {
        SCOPED_TRACE(c.name);
        BarFixture n;
        if (c.withList)
            n.Bar.SetImages(images.get());
        TqzStatusbarItem* it = n.Bar.Items()->Add();
        it->SetAutoWidth(true);
        it->SetShowImage(true);
        it->SetImageIndex(c.imageIndex);
        n.Paint();
        EXPECT_EQ(n.Count(clRed), 0);
        // Past the list's end the space is still reserved, as the width rule does not look at the count.
        const int width = (c.imageIndex >= 0 && c.withList) ? 15 + 16 + 4 : 15;
        EXPECT_EQ(n.ColumnsOf(kSeparator), (std::vector<int> { width }));
    }
}

TEST(qzStatusbar, BoldTextIsHeavierAndInTheItemsColour)
{
    int plainPixels = 0;
    for (bool bold : { false, true }) {
        SCOPED_TRACE(bold);
        BarFixture f;
        TqzStatusbarItem* item = f.Add(150);
        item->SetText(QStringLiteral("Translation"));
        item->SetColor(clMaroon);
        item->SetBold(bold);
        f.Paint();
        const int pixels = f.Count(clMaroon);
        // More than 20 maroon pixels shows that the text was drawn at all.
        EXPECT_GT(pixels, 20);
        // Only background and text: no antialiasing, no other colours.
        EXPECT_EQ(pixels + f.Count(kBar) + f.Count(kSeparator), W * H);
        if (!bold)
            plainPixels = pixels;
        else
            EXPECT_GT(pixels, plainPixels);
    }
}

TEST(qzStatusbar, TextIsShownAsItIs)
{
    BarFixture a, b;
    a.Add(150)->SetText(QStringLiteral("Tom & Jerry"));
    b.Add(150)->SetText(QStringLiteral("Tom  Jerry"));
    a.Paint();
    b.Paint();
    // The default text colour is black, because a new item's Color is 0. The "&" is drawn as a
    // glyph, so the first text has more black pixels than the same text with a space in its place.
    EXPECT_GT(a.Count(clBlack), b.Count(clBlack));
}

TEST(qzStatusbar, MaximizedFieldTakesTheRestAndPushesLaterFieldsOut)
{
    BarFixture f;
    f.Add(30);
    f.Add(10)->SetMaximized(true);
    f.Add(20)->SetDarker(true);
    f.Paint();
    // The maximized field runs from 31 to the bar's right edge and draws no separator. The darker
    // third field gets no room, so no 0xC4C4C4 pixel appears anywhere.
    EXPECT_EQ(f.ColumnsOf(kSeparator), (std::vector<int> { 30 }));
    EXPECT_EQ(f.Count(0xC4C4C4), 0);
    EXPECT_EQ(f.At(W - 1, 5), kBar);
}

TEST(qzStatusbar, ItemAndCollectionChangesNotifyWithoutRepainting)
{
    // A parented bar on a shown form is needed here, because the counts depend on real paint
    // events.
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    TqzStatusbar* bar = new TqzStatusbar(&form);
    bar->SetParent(&form);
    bar->SetHeight(H);
    TqzStatusbarItem* item = bar->Items()->Add();
    item->SetWidth(120);
    item->SetText(QStringLiteral("Old"));
    int paints = 0;
    // In this test the bar's OnChange fires after painting, as the count after Show proves, and
    // also synchronously on SetItems and SetImages.
    bar->OnChange = [&](TObject*) { ++paints; };
    int itemChanges = 0;
    item->OnChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, item);
        ++itemChanges;
    };
    int collectionChanges = 0;
    bar->Items()->OnChange = [&](TObject*) { ++collectionChanges; };
    form.Show();
    QApplication::processEvents();
    const int afterShow = paints;
    EXPECT_GT(afterShow, 0);

    // Item setters raise the item's callback but leave the bar alone.
    item->SetText(QStringLiteral("New"));
    item->SetProgress(40);
    item->SetDarker(true);
    QApplication::processEvents();
    // Each of the three setters raises the item's OnChange once, with the item as Sender.
    EXPECT_EQ(itemChanges, 3);
    // Item setters raise no bar callback and schedule no paint of their own.
    EXPECT_EQ(paints, afterShow);

    // Whoever changed the item repaints: now the darker field shows.
    bar->Repaint();
    QApplication::processEvents();
    EXPECT_GT(paints, afterShow);
    const QImage shot = bar->Widget()->grab().toImage();
    // The first field covers columns 0 to 119, so (60, 18) lies in the darker field, flat 0xC4C4C4
    // because the gradient is off.
    EXPECT_EQ(QRgbToColor(shot.pixel(60, H - 2)), 0xC4C4C4);

    // Assigning the collection copies it, notifies and repaints.
    TqzStatusBarItems other(nullptr);
    other.Add()->SetText(QStringLiteral("A"));
    other.Add()->SetText(QStringLiteral("B"));
    const int beforeAssign = paints;
    bar->SetItems(other);
    EXPECT_EQ(paints, beforeAssign + 1); // the bar's change callback
    QApplication::processEvents();
    EXPECT_GT(paints, beforeAssign + 1); // and a paint
    EXPECT_EQ(bar->Items()->Count(), 2);
    EXPECT_EQ(bar->Items()->Items(1)->Text(), QStringLiteral("B"));
    // Different pointers show that SetItems copied the items rather than sharing them.
    EXPECT_NE(bar->Items()->Items(1), other.Items(1));
    EXPECT_GE(collectionChanges, 1);

    // The indexed write copies one item and raises the collection's callback.
    const int beforeWrite = collectionChanges;
    // The indexed write copies the values of the other item into the existing item 0.
    bar->Items()->SetItems(0, *other.Items(1));
    EXPECT_EQ(bar->Items()->Items(0)->Text(), QStringLiteral("B"));
    EXPECT_EQ(collectionChanges, beforeWrite + 1);

    // Images: stored, notified, repainted; a freed list is forgotten.
    auto images = RedPictures();
    const int beforeImages = paints;
    bar->SetImages(images.get());
    EXPECT_EQ(bar->Images(), images.get());
    EXPECT_EQ(paints, beforeImages + 1);
    // Freeing the list clears the bar's pointer at once, so the bar learns when its list goes
    // away.
    images.reset();
    EXPECT_EQ(bar->Images(), nullptr);
    // Painting with ShowImage set still runs after the list is gone.
    bar->Items()->Items(0)->SetShowImage(true);
    bar->Repaint();
    QApplication::processEvents();
}
