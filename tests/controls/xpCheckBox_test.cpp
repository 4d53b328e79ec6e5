#include "controls/xpCheckBox.h"

#include "controls/xpButton.h"

#include "XPTestSupport.h"

#include <gtest/gtest.h>

namespace xpCheckBoxTests {

using namespace XPTest;

constexpr int W = 97;
constexpr int H = 17;
constexpr TColor kParent = 0xE0D0C0;

struct BoxForm : ShownForm {
    TxpCheckBox* Box;
    int Clicks = 0;
    BoxForm()
    {
        Form->SetColor(kParent);
        Box = new TxpCheckBox(Form.get());
        Box->SetParent(Form.get());
        Box->SetBounds(10, 10, W, H);
        Box->OnClick = [this](TObject*) { ++Clicks; };
    }
    QWidget* Wd() { return Box->Widget(); }
    // Showing the form gives the box the focus, as the first control that takes it.
    void ShowUnfocused()
    {
        Show();
        Wd()->clearFocus();
        QApplication::processEvents();
    }
};

TEST(xpCheckBox, StartsAsPlaced)
{
    TxpCheckBox b(nullptr);
    EXPECT_EQ(b.ClassName(), QStringLiteral("TxpCheckBox"));
    EXPECT_EQ(b.Caption(), QStringLiteral("XP Checkbox"));
    EXPECT_EQ(b.Width(), 97);
    EXPECT_EQ(b.Height(), 17);
    EXPECT_TRUE(b.TabStop());
    EXPECT_TRUE(b.ParentColor());
    EXPECT_TRUE(b.ShadowText());
    EXPECT_EQ(b.CheckColor(), 0x00A000);
    EXPECT_EQ(b.Alignment(), cbaRight);
    EXPECT_FALSE(b.Checked());
}

TEST(xpCheckBox, EveryLookAtTheDocumentedPixels)
{
    struct Probe {
        int x, y;
        TColor colour;
    };
    struct Case {
        const char* name;
        std::function<void(BoxForm&)> setUp;
        std::vector<Probe> probes;
    };
    // Box (1, 1, 15, 15): 14 rows in 10 bands of 1 row, the last 4 rows the end colour.
    const TColor idle1 = RGB(
        0xDC + MulDiv(1, 0xFF - 0xDC, 9), 0xDC + MulDiv(1, 0xFF - 0xDC, 9), 0xD7 + MulDiv(1, 0xFF - 0xD7, 9));
    const TColor hot8 = RGB(
        0xFF + MulDiv(7, 0xF8 - 0xFF, 9), 0xF0 + MulDiv(7, 0xB3 - 0xF0, 9), 0xCF + MulDiv(7, 0x30 - 0xCF, 9));
    const Case cases[] = {
        { "idle", [](BoxForm&) {},
            { { 0, 0, kParent }, { 1, 8, 0x80511C }, { 14, 8, 0x80511C }, { 7, 1, 0x80511C },
                { 7, 14, 0x80511C }, { 7, 2, idle1 }, { 7, 12, clWhite }, { 16, 8, kParent } } },
        // An orange ring round the background colour.
        { "hot", [](BoxForm& f) { Enter(f.Wd()); },
            // The fill without outline is one pixel narrower on the right, as the platform draws it.
            { { 2, 8, hot8 }, { 3, 8, kParent }, { 11, 8, kParent }, { 12, 8, hot8 }, { 13, 8, hot8 },
                { 1, 8, 0x80511C } } },
        { "pressed", [](BoxForm& f) { Mouse(f.Wd(), QEvent::MouseButtonPress, QPoint(5, 5)); },
            { { 7, 2,
                  RGB(0xB0 + MulDiv(1, 0xEF - 0xB0, 9), 0xB0 + MulDiv(1, 0xEF - 0xB0, 9),
                      0xA7 + MulDiv(1, 0xDF - 0xA7, 9)) },
                { 7, 12, 0xDFEFF1 } } },
        { "checked", [](BoxForm& f) { f.Box->SetChecked(true); },
            { { 5, 8, 0x00A000 }, { 8, 8, 0x00A000 }, { 6, 10, 0x00A000 }, { 2, 12, clWhite } } },
        { "own tick colour",
            [](BoxForm& f) {
                f.Box->SetChecked(true);
                f.Box->SetCheckColor(clRed);
            },
            { { 5, 8, clRed } } },
        { "disabled and checked",
            [](BoxForm& f) {
                f.Box->SetChecked(true);
                f.Box->SetEnabled(false);
            },
            { { 1, 8, 0x808080 }, { 7, 2, clWhite }, { 2, 12, clWhite }, { 5, 8, 0xC0C0C0 } } },
        // The box at the right edge.
        { "caption left", [](BoxForm& f) { f.Box->SetAlignment(cbaLeft); },
            { { W - 15, 8, 0x80511C }, { W - 2, 8, 0x80511C }, { W - 8, 12, clWhite },
                { W - 1, 8, kParent } } },
        { "own colour", [](BoxForm& f) { f.Box->SetColor(clYellow); },
            { { 0, 0, clYellow }, { 16, 8, clYellow } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxForm f;
        f.ShowUnfocused();
        c.setUp(f);
        const QImage img = f.Box->PaintToImage();
        for (const auto& p : c.probes)
            EXPECT_EQ(At(img, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST(xpCheckBox, ParentColorFollowsTheParentUntilAColourIsSet)
{
    BoxForm f;
    f.Show();
    EXPECT_EQ(At(f.Box->PaintToImage(), 0, 0), kParent);
    f.Box->SetColor(clBtnFace);
    // Equal to the value it has: nothing changes, ParentColor stays.
    EXPECT_TRUE(f.Box->ParentColor());
    f.Box->SetColor(clAqua);
    EXPECT_FALSE(f.Box->ParentColor());
    EXPECT_EQ(At(f.Box->PaintToImage(), 0, 0), clAqua);
    f.Box->SetParentColor(true);
    EXPECT_EQ(At(f.Box->PaintToImage(), 0, 0), kParent);
}

TEST(xpCheckBox, CaptionShadowUnderlinesAndFocus)
{
    for (TCheckBoxAlignment a : { cbaRight, cbaLeft }) {
        SCOPED_TRACE(a == cbaRight ? "box left" : "box right");
        BoxForm f;
        f.Box->SetCaption(QStringLiteral("&Accept"));
        f.Box->SetAlignment(a);
        f.ShowUnfocused();
        ASSERT_FALSE(f.Box->HasFocus());
        const TSize ext = TextExtent(f.Box->Font(), QStringLiteral("Accept"));
        const int x0 = a == cbaRight ? 20 : 2;
        const int y = (H - ext.cy) / 2 + ext.cy;
        const QImage img = f.Box->PaintToImage().copy();
        const TColor ink = ColorToRGB(f.Box->Font().Color());
        // The accelerator line lies directly under the A.
        const int x2 = x0 + TextExtent(f.Box->Font(), QStringLiteral("A")).cx;
        if (y < H) {
            for (int x = x0; x < x2; ++x)
                EXPECT_EQ(At(img, x, y), ink) << x;
            EXPECT_NE(At(img, x2, y), ink);
        }
        // Shadow one pixel right of and below the text.
        const TRect textArea = a == cbaRight ? Rect(20, 0, W, H - 1) : Rect(0, 0, W - 20, H - 1);
        const TRect text = BoxOf(img, ink, textArea);
        const TRect shadow = BoxOf(img, 0xC0C0C0, textArea);
        ASSERT_FALSE(text.IsEmpty());
        EXPECT_EQ(shadow.Right, text.Right + 1);
        f.Box->SetShadowText(false);
        EXPECT_TRUE(BoxOf(f.Box->PaintToImage(), 0xC0C0C0, textArea).IsEmpty());

        // The focus rectangle: every other pixel of its frame inverted.
        f.Box->SetFocus();
        QApplication::processEvents();
        ASSERT_TRUE(f.Box->HasFocus());
        const QImage focused = f.Box->PaintToImage().copy();
        const TRect fr = a == cbaRight ? Rect(17, 1, ext.cx + 25, H - 1) : Rect(1, 1, ext.cx + 8, H - 1);
        const int fx = fr.Left + ((fr.Left + fr.Top) & 1);
        EXPECT_EQ(At(focused, fx, fr.Top), 0xFFFFFF - ColorToRGB(At(img, fx, fr.Top))) << fx;
    }

    // While hot with UnderLineOnActive the whole caption is underlined; the setter itself does
    // not repaint.
    BoxForm g;
    g.Box->SetCaption(QStringLiteral("Accept"));
    g.ShowUnfocused();
    Enter(g.Wd());
    const TColor ink = ColorToRGB(g.Box->Font().Color());
    auto inkInRow = [&](const QImage& img) {
        int n = 0;
        const TSize ext = TextExtent(g.Box->Font(), QStringLiteral("Accept"));
        for (int y = 2; y < H; ++y) {
            int run = 0;
            for (int x = 20; x < 20 + ext.cx; ++x)
                run += At(img, x, y) == ink;
            n = std::max(n, run);
        }
        return n;
    };
    const int plain = inkInRow(g.Box->PaintToImage());
    g.Box->SetUnderLineOnActive(true);
    const int underlined = inkInRow(g.Box->PaintToImage());
    EXPECT_TRUE(g.Box->Hot());
    EXPECT_GT(underlined, plain);
    Leave(g.Wd());
    EXPECT_EQ(inkInRow(g.Box->PaintToImage()), plain);
}

TEST(xpCheckBox, ClicksDoubleClicksKeysAndAccelerators)
{
    BoxForm f;
    f.Box->SetCaption(QStringLiteral("&Accept"));
    auto* ok = new TxpButton(f.Form.get());
    ok->SetParent(f.Form.get());
    ok->SetBounds(10, 50, 75, 25);
    ok->SetDefault(true);
    int okClicks = 0;
    ok->OnClick = [&](TObject*) { ++okClicks; };
    f.Show();
    const QPoint in(5, 8);

    GuiInput::MouseClick(f.Wd(), Qt::LeftButton, in);
    EXPECT_TRUE(f.Box->Checked());
    EXPECT_EQ(f.Clicks, 1);
    EXPECT_TRUE(f.Box->HasFocus());
    // A double click toggles twice and ends as it started.
    GuiInput::MouseDoubleClick(f.Wd(), in);
    EXPECT_TRUE(f.Box->Checked());
    EXPECT_EQ(f.Clicks, 3);
    // Dragged out while held: no longer hot at once, still pressed; hot again when it comes back.
    Enter(f.Wd());
    Mouse(f.Wd(), QEvent::MouseButtonPress, in);
    EXPECT_TRUE(f.Box->Hot());
    Mouse(f.Wd(), QEvent::MouseMove, QPoint(W + 20, 8));
    EXPECT_FALSE(f.Box->Hot());
    EXPECT_TRUE(f.Box->Pressed());
    Mouse(f.Wd(), QEvent::MouseMove, in);
    EXPECT_TRUE(f.Box->Hot());
    Mouse(f.Wd(), QEvent::MouseMove, QPoint(5, H + 3));
    EXPECT_FALSE(f.Box->Hot());
    // A release outside does not toggle.
    Mouse(f.Wd(), QEvent::MouseButtonRelease, QPoint(W + 20, 8));
    EXPECT_TRUE(f.Box->Pressed());
    EXPECT_EQ(f.Clicks, 3);
    Mouse(f.Wd(), QEvent::MouseButtonRelease, in);
    EXPECT_FALSE(f.Box->Checked());

    // Space acts on release; Return does not toggle, it goes to the default button.
    f.Clicks = 0;
    GuiInput::KeyPress(f.Wd(), Qt::Key_Space);
    EXPECT_TRUE(f.Box->Pressed());
    EXPECT_FALSE(f.Box->Checked());
    GuiInput::KeyRelease(f.Wd(), Qt::Key_Space);
    EXPECT_FALSE(f.Box->Pressed());
    EXPECT_TRUE(f.Box->Checked());
    GuiInput::KeyClick(f.Wd(), Qt::Key_Return);
    EXPECT_TRUE(f.Box->Checked());
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(f.Clicks, 1);

    // The accelerator toggles and takes the focus.
    ok->SetFocus();
    QApplication::processEvents();
    GuiInput::KeyClick(ok->Widget(), Qt::Key_A);
    EXPECT_FALSE(f.Box->Checked());
    EXPECT_TRUE(f.Box->HasFocus());
    EXPECT_EQ(f.Clicks, 2);

    // Setting Checked raises no event.
    f.Box->SetChecked(true);
    EXPECT_EQ(f.Clicks, 2);

    // Disabled while Space is held: the release clears the pressed state without toggling.
    GuiInput::KeyPress(f.Wd(), Qt::Key_Space);
    f.Box->SetEnabled(false);
    GuiInput::KeyRelease(f.Wd(), Qt::Key_Space);
    EXPECT_FALSE(f.Box->Pressed());
    EXPECT_TRUE(f.Box->Checked());
    // Disabled: mouse, keys and accelerator are ignored; leaving still clears hot.
    Enter(f.Wd());
    EXPECT_FALSE(f.Box->Hot());
    f.Box->SetEnabled(true);
    Enter(f.Wd());
    f.Box->SetEnabled(false);
    Leave(f.Wd());
    EXPECT_FALSE(f.Box->Hot());
    GuiInput::MouseClick(f.Wd(), Qt::LeftButton, in);
    GuiInput::MouseDoubleClick(f.Wd(), in);
    GuiInput::KeyClick(f.Wd(), Qt::Key_Space);
    GuiInput::KeyClick(ok->Widget(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(f.Box->Checked());
    EXPECT_EQ(f.Clicks, 2);
}

} // namespace xpCheckBoxTests
