#include "controls/xpBitBtn.h"
#include "controls/xpButton.h"

#include "platform/vcl/StdCtrls.h"

#include "XPTestSupport.h"

#include <gtest/gtest.h>

namespace xpButtonTests {

using namespace XPTest;

constexpr int W = 75;
constexpr int H = 25;
constexpr TColor kText = 0x800000;

struct ButtonForm : ShownForm {
    TxpButton* Button;
    int Clicks = 0;
    ButtonForm()
    {
        Button = new TxpButton(Form.get());
        Button->SetParent(Form.get());
        Button->SetBounds(10, 10, W, H);
        Button->OnClick = [this](TObject*) { ++Clicks; };
    }
    QWidget* Wd() { return Button->Widget(); }
};

TEST(xpButton, AnswersItsClassNamesAndStartsAsPlaced)
{
    TxpButton b(nullptr);
    TxpBitBtn bb(nullptr);
    EXPECT_EQ(b.ClassName(), QStringLiteral("TxpButton"));
    EXPECT_EQ(bb.ClassName(), QStringLiteral("TxpBitBtn"));
    EXPECT_TRUE(bb.InheritsFrom(QStringLiteral("TCustomControl")));
    EXPECT_FALSE(bb.InheritsFrom(QStringLiteral("TxpButton")));
    EXPECT_EQ(b.Caption(), QStringLiteral("XP Button"));
    EXPECT_EQ(bb.Caption(), QStringLiteral("XP BitBtn"));
    EXPECT_EQ(b.Width(), 75);
    EXPECT_EQ(b.Height(), 25);
    EXPECT_TRUE(b.Font().Style().Contains(fsBold));
    EXPECT_EQ(b.Font().Color(), kText);
    EXPECT_FALSE(b.TabStop());
    EXPECT_TRUE(b.Enabled());
    EXPECT_TRUE(b.Gradient());
    EXPECT_EQ(bb.ImageIndex(), -1);
    // What the translator writes is what it reads back, "&" included.
    b.SetCaption(QStringLiteral("&Speichern"));
    EXPECT_EQ(b.Caption(), QStringLiteral("&Speichern"));
}

TEST(xpButton, EveryLookAtTheDocumentedPixels)
{
    struct Probe {
        int x, y;
        TColor colour;
    };
    struct Case {
        const char* name;
        std::function<void(ButtonForm&)> setUp;
        std::vector<Probe> probes;
    };
    const TColor face = ColorToRGB(clBtnFace);
    const TColor dark = ColorToRGB(cl3DDkShadow);
    const std::vector<Probe> frame = {
        { 0, H / 2, 0xD3D3D6 }, // outer round rectangle
        { 1, H / 2, 0x743C00 }, // blue frame
        { W - 2, H / 2, 0x743C00 },
        { 2, H / 2, 0xF6D4BC }, // inner frame
        { W / 2, 2, 0xFFE7CE }, // top light line
        { W / 2, H - 3, 0xEE8269 }, // bottom line
        { W / 2, H - 1, clWhite },
        { W - 1, H / 2, clWhite },
    };
    auto with = [&](std::vector<Probe> extra) {
        std::vector<Probe> v = frame;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    // Face: 8 bands (25 div 3) over rows 4..20, 17 rows: bands of 2, first $FDFDFD.
    const Case cases[] = {
        { "normal", [](ButtonForm&) {},
            with({ { 3, H / 2, clWhite }, { W - 4, H / 2, clWhite }, { 5, 4, 0xFDFDFD },
                { 5, 20, 0xDFCCCD } }) },
        { "default looks like normal", [](ButtonForm& f) { f.Button->SetDefault(true); },
            with({ { 3, H / 2, clWhite }, { 5, 4, 0xFDFDFD } }) },
        { "hot", [](ButtonForm& f) { Enter(f.Wd()); },
            with({ { 3, H / 2, 0x30B3F8 }, { W / 2, 3, 0x30B3F8 }, { W - 4, H / 2, 0x30B3F8 } }) },
        // Pressed but not hot keeps the face top to bottom.
        { "pressed", [](ButtonForm& f) { Mouse(f.Wd(), QEvent::MouseButtonPress, QPoint(5, 5)); },
            with({ { 3, H / 2, clWhite }, { 5, 4, 0xFDFDFD } }) },
        // Pressed and hot: 12 bands bottom to top, the top rows the end colour.
        { "pressed and hot",
            [](ButtonForm& f) {
                Enter(f.Wd());
                Mouse(f.Wd(), QEvent::MouseButtonPress, QPoint(5, 5));
            },
            with({ { 5, 4, 0xDFCCCD }, { 5, 20, 0xFDFDFD }, { 3, H / 2, 0x30B3F8 } }) },
        { "flat", [](ButtonForm& f) { f.Button->SetGradient(false); },
            { { 0, 0, face }, { W / 2, H - 1, dark }, { W - 1, H / 2, dark }, { 1, H / 2, clWhite },
                { W / 2, 1, clWhite }, { 5, 5, face } } },
        { "flat pressed",
            [](ButtonForm& f) {
                f.Button->SetGradient(false);
                Mouse(f.Wd(), QEvent::MouseButtonPress, QPoint(5, 5));
            },
            { { W / 2, H - 1, clWhite }, { W - 1, H / 2, clWhite }, { 1, H / 2, dark },
                { W / 2, 1, dark } } },
        { "flat hot",
            [](ButtonForm& f) {
                f.Button->SetGradient(false);
                Enter(f.Wd());
            },
            { { 3, H / 2, 0xC0C0C0 }, { W / 2, 3, 0xC0C0C0 } } },
        { "disabled", [](ButtonForm& f) { f.Button->SetEnabled(false); },
            { { 0, 0, face }, { W - 1, 0, face }, { W - 1, H - 1, face }, { 0, H - 1, face },
                { 0, H / 2, 0xD3D3D6 }, { 1, H / 2, 0xBFC3C4 }, { W - 2, H / 2, 0xBFC3C4 },
                { 4, H / 2, 0xEDF1F1 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonForm f;
        f.Show();
        c.setUp(f);
        const QImage img = f.Button->PaintToImage();
        for (const auto& p : c.probes)
            EXPECT_EQ(At(img, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST(xpButton, CaptionShadowPressedOffsetAndFocusRectangle)
{
    ButtonForm f;
    f.Button->SetCaption(QStringLiteral("OK"));
    f.Show();
    const TRect inner = Rect(4, 4, W - 4, H - 4);
    const TSize ext = TextExtent(f.Button->Font(), QStringLiteral("OK"));
    const QImage normal = f.Button->PaintToImage().copy();
    const TRect text = BoxOf(normal, kText, inner);
    ASSERT_FALSE(text.IsEmpty());
    // Centred: the ink lies inside the text cell at ((W - TW) div 2, (H - TH) div 2).
    EXPECT_GE(text.Left, (W - ext.cx) / 2);
    EXPECT_LE(text.Right, (W - ext.cx) / 2 + ext.cx + 1);
    EXPECT_GE(text.Top, (H - ext.cy) / 2);
    // The shadow is one pixel right and down.
    const TRect shadow = BoxOf(normal, 0xC0C0C0, inner);
    EXPECT_EQ(shadow.Right, text.Right + 1);
    EXPECT_EQ(shadow.Bottom, text.Bottom + 1);

    Mouse(f.Wd(), QEvent::MouseButtonPress, QPoint(5, 5));
    const QImage pressed = f.Button->PaintToImage().copy();
    const TRect moved = BoxOf(pressed, kText, inner);
    EXPECT_EQ(moved.Left, text.Left + 1);
    EXPECT_EQ(moved.Top, text.Top + 1);

    // Focused (the press took the focus): every other pixel of the inner frame inverted.
    ASSERT_TRUE(f.Button->HasFocus());
    const QImage focused = f.Button->PaintToImage().copy();
    EXPECT_EQ(At(focused, 4, 4), 0xFFFFFF - 0xFDFDFD);
    EXPECT_EQ(At(focused, 5, 4), 0xFDFDFD);
    EXPECT_EQ(At(focused, W - 5, 4), 0xFFFFFF - 0xFDFDFD);

    // The flat look fills the text cell in the face colour, which covers the shadow.
    ButtonForm g;
    g.Button->SetCaption(QStringLiteral("OK"));
    g.Button->SetGradient(false);
    g.Show();
    const QImage flat = g.Button->PaintToImage();
    EXPECT_TRUE(BoxOf(flat, 0xC0C0C0, inner).IsEmpty());
    EXPECT_FALSE(BoxOf(flat, kText, inner).IsEmpty());
    // Disabled: grey text, no shadow, no pressed offset.
    g.Button->SetEnabled(false);
    const QImage off = g.Button->PaintToImage();
    EXPECT_TRUE(BoxOf(off, kText, inner).IsEmpty());
    EXPECT_FALSE(BoxOf(off, 0x92A1A1, inner).IsEmpty());
    EXPECT_TRUE(BoxOf(off, 0xC0C0C0, inner).IsEmpty());
}

TEST(xpButton, AcceleratorIsUnderlinedAtTheBottomOfTheText)
{
    struct Case {
        const char* name;
        QString caption;
        QString text; // drawn
        int k; // characters before the underlined one; -1 for no line
    };
    const Case cases[] = {
        { "first letter", QStringLiteral("&Save"), QStringLiteral("Save"), 0 },
        { "only the first & goes", QStringLiteral("A&&B"), QStringLiteral("A&B"), 1 },
        { "ending in &", QStringLiteral("Save&"), QStringLiteral("Save"), -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonForm f;
        f.Button->SetCaption(c.caption);
        f.Show();
        const QImage img = f.Button->PaintToImage();
        const TSize ext = TextExtent(f.Button->Font(), c.text);
        const int y = (H - ext.cy) / 2 + ext.cy;
        const int x0 = (W - ext.cx) / 2;
        std::vector<int> line;
        for (int x = 4; x < W - 4; ++x)
            if (At(img, x, y) == kText)
                line.push_back(x);
        if (c.k < 0) {
            EXPECT_TRUE(line.empty());
            continue;
        }
        const int x1 = x0 + TextExtent(f.Button->Font(), c.text.left(c.k)).cx;
        const int x2 = x0 + TextExtent(f.Button->Font(), c.text.left(c.k + 1)).cx;
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.front(), x1);
        EXPECT_EQ(line.back(), x2 - 1);
        EXPECT_EQ(static_cast<int>(line.size()), x2 - x1);
    }
}

TEST(xpButton, MouseSequences)
{
    ButtonForm f;
    f.Show();
    const QPoint in(10, 10);
    GuiInput::MouseClick(f.Wd(), Qt::LeftButton, in);
    EXPECT_EQ(f.Clicks, 1);
    EXPECT_FALSE(f.Button->Pressed());

    // A double click clicks twice: the first press and release, then the double click.
    f.Clicks = 0;
    GuiInput::MouseDoubleClick(f.Wd(), in);
    EXPECT_EQ(f.Clicks, 2);
    EXPECT_FALSE(f.Button->Pressed());

    // Press and drag out: the hot look ends at once, while the button is held (the toolkit
    // keeps its leave until the release); the face is drawn pressed, without the hot frame.
    f.Clicks = 0;
    Enter(f.Wd());
    Mouse(f.Wd(), QEvent::MouseButtonPress, in);
    const QPoint hotFrame(3, H / 2);
    EXPECT_EQ(At(f.Button->PaintToImage(), hotFrame.x(), hotFrame.y()), 0x30B3F8);
    Mouse(f.Wd(), QEvent::MouseMove, QPoint(W + 30, 5));
    EXPECT_TRUE(f.Button->Pressed());
    EXPECT_FALSE(f.Button->Hot());
    EXPECT_NE(At(f.Button->PaintToImage(), hotFrame.x(), hotFrame.y()), 0x30B3F8);
    // Back over it while held: hot again; out once more, then released outside.
    Mouse(f.Wd(), QEvent::MouseMove, in);
    EXPECT_TRUE(f.Button->Hot());
    Mouse(f.Wd(), QEvent::MouseMove, QPoint(-5, 5));
    EXPECT_FALSE(f.Button->Hot());
    Mouse(f.Wd(), QEvent::MouseButtonRelease, QPoint(W + 30, 5));
    Leave(f.Wd());
    EXPECT_TRUE(f.Button->Pressed());
    EXPECT_FALSE(f.Button->Hot());
    EXPECT_EQ(f.Clicks, 0);
    // The next release over it clicks.
    Mouse(f.Wd(), QEvent::MouseButtonRelease, in);
    EXPECT_FALSE(f.Button->Pressed());
    EXPECT_EQ(f.Clicks, 1);

    // The right button does nothing; the middle one raises the generic events.
    f.Clicks = 0;
    int downs = 0;
    f.Button->TControl::OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    GuiInput::MouseClick(f.Wd(), Qt::RightButton, in);
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(f.Clicks, 0);
    GuiInput::MouseClick(f.Wd(), Qt::MiddleButton, in);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(f.Clicks, 0);

    // Disabled: the mouse is ignored; the window itself stays enabled.
    f.Button->SetEnabled(false);
    EXPECT_TRUE(f.Wd()->isEnabled());
    Enter(f.Wd());
    GuiInput::MouseClick(f.Wd(), Qt::LeftButton, in);
    GuiInput::MouseDoubleClick(f.Wd(), in);
    EXPECT_EQ(f.Clicks, 0);
    EXPECT_FALSE(f.Button->Hot());
}

TEST(xpButton, KeysPressOnDownAndClickOnRelease)
{
    ButtonForm f;
    f.Show();
    f.Button->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f.Button->HasFocus());
    for (int key : { Qt::Key_Space, Qt::Key_Return }) {
        f.Clicks = 0;
        GuiInput::KeyPress(f.Wd(), key);
        EXPECT_TRUE(f.Button->Pressed());
        EXPECT_EQ(f.Clicks, 0);
        GuiInput::KeyRelease(f.Wd(), key);
        EXPECT_FALSE(f.Button->Pressed());
        EXPECT_EQ(f.Clicks, 1);
    }
    // Disabled while focused: Space still marks it pressed until released, which clicks nothing.
    f.Clicks = 0;
    f.Button->SetEnabled(false);
    GuiInput::KeyPress(f.Wd(), Qt::Key_Space);
    EXPECT_TRUE(f.Button->Pressed());
    GuiInput::KeyRelease(f.Wd(), Qt::Key_Space);
    EXPECT_FALSE(f.Button->Pressed());
    EXPECT_EQ(f.Clicks, 0);
}

TEST(xpButton, DialogKeysAndAccelerators)
{
    ButtonForm f;
    f.Button->SetCaption(QStringLiteral("&Save"));
    f.Button->SetDefault(true);
    auto* second = new TxpButton(f.Form.get());
    second->SetParent(f.Form.get());
    second->SetBounds(100, 10, W, H);
    second->SetDefault(true);
    int secondClicks = 0;
    second->OnClick = [&](TObject*) { ++secondClicks; };
    auto* cancel = new TxpBitBtn(f.Form.get());
    cancel->SetParent(f.Form.get());
    cancel->SetBounds(200, 10, W, H);
    cancel->SetCancel(true);
    cancel->SetCaption(QStringLiteral("&Cancel"));
    int cancelClicks = 0;
    cancel->OnClick = [&](TObject*) { ++cancelClicks; };
    auto* edit = new TEdit(f.Form.get());
    edit->SetParent(f.Form.get());
    edit->SetBounds(10, 60, 100, 22);
    auto* other = new TxpButton(f.Form.get());
    other->SetParent(f.Form.get());
    other->SetBounds(10, 100, W, H);
    f.Show();
    edit->SetFocus();
    QApplication::processEvents();

    // Both default buttons answer Return; Escape clicks the cancel button.
    GuiInput::KeyClick(edit->Widget(), Qt::Key_Return);
    EXPECT_EQ(f.Clicks, 1);
    EXPECT_EQ(secondClicks, 1);
    EXPECT_EQ(cancelClicks, 0);
    GuiInput::KeyClick(edit->Widget(), Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 1);
    EXPECT_EQ(f.Clicks, 1);

    // The edit takes plain characters; Alt with the character is the accelerator.
    GuiInput::KeyClick(edit->Widget(), Qt::Key_S);
    EXPECT_EQ(f.Clicks, 1);
    GuiInput::KeyClick(edit->Widget(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(f.Clicks, 2);
    // A button does not take characters: with the focus on one, s and C are accelerators.
    other->SetFocus();
    QApplication::processEvents();
    GuiInput::KeyClick(other->Widget(), Qt::Key_S);
    EXPECT_EQ(f.Clicks, 3);
    GuiInput::KeyClick(other->Widget(), Qt::Key_C, Qt::ShiftModifier);
    EXPECT_EQ(cancelClicks, 2);

    // A focused default button clicks once for its own Return.
    f.Button->SetFocus();
    QApplication::processEvents();
    f.Clicks = secondClicks = 0;
    GuiInput::KeyClick(f.Wd(), Qt::Key_Return);
    EXPECT_EQ(f.Clicks, 1);
    EXPECT_EQ(secondClicks, 1);

    // Disabled buttons ignore dialog keys and accelerators.
    edit->SetFocus();
    QApplication::processEvents();
    f.Clicks = secondClicks = cancelClicks = 0;
    f.Button->SetEnabled(false);
    cancel->SetEnabled(false);
    GuiInput::KeyClick(edit->Widget(), Qt::Key_Return);
    GuiInput::KeyClick(edit->Widget(), Qt::Key_Escape);
    GuiInput::KeyClick(edit->Widget(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(f.Clicks, 0);
    EXPECT_EQ(secondClicks, 1);
    EXPECT_EQ(cancelClicks, 0);
}

TEST(xpButton, ModalResultClosesTheOwningModalForm)
{
    ShownForm f;
    auto* ok = new TxpButton(f.Form.get());
    ok->SetParent(f.Form.get());
    ok->SetBounds(10, 10, W, H);
    ok->SetModalResult(mrOk);
    // A button owned by a frame sets nothing on the form it sits on.
    auto* frame = new TFrame(f.Form.get());
    frame->SetParent(f.Form.get());
    frame->SetBounds(100, 100, 200, 100);
    auto* inFrame = new TxpButton(frame);
    inFrame->SetParent(frame);
    inFrame->SetBounds(5, 5, W, H);
    inFrame->SetModalResult(mrCancel);
    TModalResult result = -1;
    QMetaObject::invokeMethod(
        QApplication::instance(),
        [&] {
            GuiInput::MouseClick(inFrame->Widget(), Qt::LeftButton, QPoint(10, 10));
            EXPECT_EQ(f.Form->ModalResult(), mrNone);
            GuiInput::MouseClick(ok->Widget(), Qt::LeftButton, QPoint(10, 10));
        },
        Qt::QueuedConnection);
    result = f.Form->ShowModal();
    EXPECT_EQ(result, mrOk);
    EXPECT_FALSE(f.Form->Widget()->isVisible());
}

TEST(xpBitBtn, PictureBesideTheCaption)
{
    ShownForm f;
    auto* b = new TxpBitBtn(f.Form.get());
    b->SetParent(f.Form.get());
    b->SetBounds(10, 10, 90, H);
    b->SetCaption(QStringLiteral("Go"));
    f.Show();
    const TSize ext = TextExtent(b->Font(), QStringLiteral("Go"));
    const int w = 90;

    // Neither glyph nor list: the text sits 3 pixels right of centre.
    const TRect none = BoxOf(b->PaintToImage(), kText, Rect(4, 4, w - 4, H - 4));
    EXPECT_GE(none.Left, (w - ext.cx) / 2 + 3);
    EXPECT_LE(none.Left, (w - ext.cx) / 2 + 5);

    // An 8 by 6 glyph: red with a yellow key colour at its top left (grey 85 and 170).
    TBitmap glyph(8, 6);
    glyph.Canvas().FillRectColor(Rect(0, 0, 8, 6), clRed);
    glyph.Canvas().FillRectColor(Rect(0, 0, 2, 2), clYellow);
    b->SetGlyph(glyph);
    const QImage img = b->PaintToImage().copy();
    const int px = (w - ext.cx - 8 - 6) / 2;
    const int py = (H - 6) / 2;
    EXPECT_EQ(BoxOf(img, clRed, Rect(0, 0, w, H)), Rect(px, py, px + 8, py + 6));
    EXPECT_TRUE(BoxOf(img, clYellow, Rect(0, 0, w, H)).IsEmpty());
    const TRect text = BoxOf(img, kText, Rect(4, 4, w - 4, H - 4));
    EXPECT_GE(text.Left, (w - ext.cx - 8) / 2 + 8 + 3);

    // Disabled: the grey copy in place of the picture, the text in grey.
    b->SetEnabled(false);
    const QImage off = b->PaintToImage().copy();
    EXPECT_TRUE(BoxOf(off, clRed, Rect(0, 0, w, H)).IsEmpty());
    EXPECT_EQ(BoxOf(off, RGB(85, 85, 85), Rect(0, 0, w, H)), Rect(px, py, px + 8, py + 6));
    EXPECT_TRUE(BoxOf(off, RGB(170, 170, 170), Rect(0, 0, w, H)).IsEmpty());
    EXPECT_FALSE(BoxOf(off, 0x92A1A1, Rect(4, 4, w - 4, H - 4)).IsEmpty());
    b->SetEnabled(true);

    // An image list with no image chosen: no picture, the text placed as if there were one.
    TImageList list(nullptr);
    list.SetWidth(10);
    list.SetHeight(10);
    QImage blue(10, 10, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    list.Add(blue);
    b->SetImageList(&list);
    EXPECT_TRUE(b->Glyph().Empty());
    const QImage withList = b->PaintToImage().copy();
    EXPECT_TRUE(BoxOf(withList, clBlue, Rect(0, 0, w, H)).IsEmpty());
    EXPECT_GE(BoxOf(withList, kText, Rect(4, 4, w - 4, H - 4)).Left, (w - ext.cx - 10) / 2 + 10 + 3);
    b->SetImageIndex(0);
    const int lx = (w - ext.cx - 10 - 6) / 2;
    EXPECT_EQ(BoxOf(b->PaintToImage(), clBlue, Rect(0, 0, w, H)),
        Rect(lx, (H - 10) / 2, lx + 10, (H - 10) / 2 + 10));

    // Setting a glyph drops the list.
    b->SetGlyph(glyph);
    EXPECT_EQ(b->ImageList(), nullptr);
    EXPECT_EQ(b->ImageIndex(), -1);
    b->SetImageList(&list);
    b->SetImageList(nullptr);
}

TEST(xpButton, ScreenShowsWhatTheButtonPaints)
{
    ButtonForm f;
    f.Button->SetCaption(QStringLiteral("&Save"));
    f.Show();
    Enter(f.Wd());
    QApplication::processEvents();
    const QImage grabbed = f.Wd()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(grabbed, f.Button->PaintToImage().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(At(grabbed, 3, H / 2), 0x30B3F8);
}

} // namespace xpButtonTests
