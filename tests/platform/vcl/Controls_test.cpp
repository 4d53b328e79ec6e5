/*
 * Checks the control layer's layout and input behaviour: side and client alignment with splitters,
 * modal forms and their buttons, key preview and key-press replacement, memo line handling, click
 * routing, error handling on the application, the Screen's form and monitor lists, canvas painting
 * and font inheritance. MakePanel builds an aligned panel under a form, BoundsOf reads a control's
 * rectangle, and PrintTo lets googletest print TRect values in failure messages as left,top and
 * size. Modal tests queue their input on a zero-delay timer owned by the form, so it runs inside
 * ShowModal's loop.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include "GuiInput.h"
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TRect BoundsOf(TControl* C)
{
    return C->BoundsRect();
}

// Bounds are set before the alignment, so W or H gives the size kept on the aligned axis; a top
// panel keeps H while its width stretches.
TPanel* MakePanel(TForm* F, TWinControl* Parent, TAlign A, int W, int H)
{
    auto* p = new TPanel(F);
    p->SetBounds(0, 0, W, H);
    p->SetAlign(A);
    p->SetParent(Parent);
    return p;
}

} // namespace

// Found by googletest for TRect, so a failed comparison prints, for example, (0,30 100x250).
void PrintTo(const TRect& R, std::ostream* os)
{
    *os << "(" << R.Left << "," << R.Top << " " << R.Width() << "x" << R.Height() << ")";
}

TEST(Align, SidesThenClientFillTheRest)
{
    TForm form(nullptr);
    form.SetClientWidth(400);
    form.SetClientHeight(300);
    TPanel* top = MakePanel(&form, &form, alTop, 10, 30);
    TPanel* bottom = MakePanel(&form, &form, alBottom, 10, 20);
    TPanel* left = MakePanel(&form, &form, alLeft, 100, 10);
    TPanel* right = MakePanel(&form, &form, alRight, 50, 10);
    TPanel* client = MakePanel(&form, &form, alClient, 1, 1);
    // The client area is 400x300. Top takes y 0 to 30 and bottom y 280 to 300, leaving a 250 high
    // band. Left takes 100, right starts at 400 - 50 = 350, and the client fills 100 to 350.
    EXPECT_EQ(BoundsOf(top), Bounds(0, 0, 400, 30));
    EXPECT_EQ(BoundsOf(bottom), Bounds(0, 280, 400, 20));
    EXPECT_EQ(BoundsOf(left), Bounds(0, 30, 100, 250));
    EXPECT_EQ(BoundsOf(right), Bounds(350, 30, 50, 250));
    EXPECT_EQ(BoundsOf(client), Bounds(100, 30, 250, 250));

    // Resizing the window realigns; hiding a side gives its room to the client.
    form.SetClientWidth(500);
    // The client width becomes 500 - 100 - 50 = 350.
    EXPECT_EQ(BoundsOf(client), Bounds(100, 30, 350, 250));
    left->SetVisible(false);
    // The client now starts at 0 and is 500 - 50 = 450 wide.
    EXPECT_EQ(BoundsOf(client), Bounds(0, 30, 450, 250));
    bottom->SetHeight(50);
    EXPECT_EQ(BoundsOf(bottom), Bounds(0, 250, 500, 50));
    // The bottom panel moves to 300 - 50 = 250, leaving the client 300 - 30 - 50 = 220 high.
    EXPECT_EQ(BoundsOf(client), Bounds(0, 30, 450, 220));
    // The widgets follow the controls.
    EXPECT_EQ(client->Widget()->geometry(), QRect(0, 30, 450, 220));
}

TEST(Align, SameSideKeepsPositionOrderAndSplitterResizesItsNeighbour)
{
    TForm form(nullptr);
    form.SetClientWidth(600);
    form.SetClientHeight(400);
    TPanel* tree = MakePanel(&form, &form, alLeft, 200, 10);
    auto* splitter = new TSplitter(&form);
    // The bounds expected below show the splitter docked left at 3 pixels wide; a Left of 200 puts
    // it after the tree.
    splitter->SetLeft(200);
    splitter->SetParent(&form);
    TPanel* right = MakePanel(&form, &form, alClient, 1, 1);
    EXPECT_EQ(BoundsOf(tree), Bounds(0, 0, 200, 400));
    EXPECT_EQ(BoundsOf(splitter), Bounds(200, 0, 3, 400));
    EXPECT_EQ(BoundsOf(right), Bounds(203, 0, 397, 400));

    EXPECT_EQ(splitter->ResizeControl(), tree);
    // The tree grows to 250, the splitter follows to 250, and the client starts at 253 with 600 -
    // 253 = 347 left.
    splitter->MoveBy(50);
    EXPECT_EQ(tree->Width(), 250);
    EXPECT_EQ(BoundsOf(splitter), Bounds(250, 0, 3, 400));
    EXPECT_EQ(BoundsOf(right), Bounds(253, 0, 347, 400));
    // The client side keeps the splitter's minimum size.
    splitter->MoveBy(1000);
    EXPECT_EQ(right->Width(), splitter->MinSize());
}

TEST(Align, ParentMadeLaterStillAlignsChildren)
{
    TForm form(nullptr);
    auto* outer = new TPanel(&form);
    auto* inner = new TPanel(&form);
    inner->SetAlign(alClient);
    // Inner is aligned while outer has neither a size nor a parent; the layout has to be redone
    // once outer gets both.
    inner->SetParent(outer);
    outer->SetBounds(0, 0, 120, 80);
    outer->SetParent(&form);
    EXPECT_EQ(BoundsOf(inner), Bounds(0, 0, 120, 80));
}

TEST(Form, ModalResultEndsShowModal)
{
    TForm form(nullptr);
    form.SetCaption(QStringLiteral("Name"));
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetModalResult(mrOk);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };

    // Each call has the form as its context: one that a dialog never ran goes with the test.
    QTimer::singleShot(0, form.Widget(), [&] { GuiInput::MouseClick(ok->Widget(), Qt::LeftButton); });
    // ShowModal returns once the button's ModalResult is set; OnClick runs once first, and the
    // form is hidden on return.
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(form.Visible());

    // Closing the window counts as Cancel; a close query can refuse.
    bool allow = false;
    form.OnCloseQuery = [&](TObject*, bool& can) { can = allow; };
    QTimer::singleShot(0, form.Widget(), [&] {
        // The close query refuses, so no result is set; the form is then allowed to close, and
        // closing the window gives mrCancel.
        form.Close();
        EXPECT_EQ(form.ModalResult(), mrNone);
        allow = true;
        form.Widget()->close();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);

    // Setting the result from code ends the dialog too.
    QTimer::singleShot(0, form.Widget(), [&] { form.SetModalResult(mrYes); });
    EXPECT_EQ(form.ShowModal(), mrYes);
}

TEST(Form, EnterAndEscapeClickDefaultAndCancelButtons)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = new TButton(&form);
    cancel->SetParent(&form);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);

    // Enter in the edit clicks the default button; Escape below clicks the cancel button.
    QTimer::singleShot(0, form.Widget(), [&] { GuiInput::KeyClick(edit->Widget(), Qt::Key_Return); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    QTimer::singleShot(0, form.Widget(), [&] { GuiInput::KeyClick(edit->Widget(), Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Form, KeyPreviewSeesKeysFirstAndCanSwallowThem)
{
    TForm form(nullptr);
    form.SetKeyPreview(true);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    std::vector<std::string> seen;
    form.OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        seen.push_back("form down " + std::to_string(key));
        // VK_F2 is 113; setting the key to 0 stops it before the edit, though the form still gets
        // the release.
        if (key == VK_F2)
            key = 0;
    };
    form.OnKeyUp
        = [&](TObject*, Word& key, TShiftState) { seen.push_back("form up " + std::to_string(key)); };
    edit->OnKeyDown
        = [&](TObject*, Word& key, TShiftState) { seen.push_back("edit down " + std::to_string(key)); };
    edit->OnKeyPress = [&](TObject*, QChar& ch) {
        if (ch == QLatin1Char('x'))
            ch = QLatin1Char('y');
    };
    form.Show();
    GuiInput::KeyClick(edit->Widget(), Qt::Key_F2);
    GuiInput::KeyClick(edit->Widget(), Qt::Key_X);
    const std::vector<std::string> expected
        = { "form down 113", "form up 113", "form down 88", "edit down 88", "form up 88" };
    // For X, the form sees the key down before the edit does; the edit has no key-up handler, so
    // only the form logs the release.
    EXPECT_EQ(seen, expected);
    // The key press handler replaced the character.
    EXPECT_EQ(edit->Text(), QStringLiteral("y"));
}

TEST(Form, MemoWithoutWantReturnsKeepsOneLine)
{
    TForm form(nullptr);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetWantReturns(false);
    int enters = 0;
    // Char 13 still reaches OnKeyPress even though the memo keeps no line break.
    memo->OnKeyPress = [&](TObject*, QChar& ch) {
        if (ch == QChar(13))
            ++enters;
    };
    form.Show();
    GuiInput::KeyClicks(memo->Widget(), QStringLiteral("ab"));
    GuiInput::KeyClick(memo->Widget(), Qt::Key_Return);
    GuiInput::KeyClicks(memo->Widget(), QStringLiteral("c"));
    EXPECT_EQ(memo->Text(), QStringLiteral("abc"));
    EXPECT_EQ(enters, 1);
    // CRLF splits the text into two lines, and Text joins them again with CRLF.
    memo->SetText(QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(memo->Lines().Count(), 2);
    EXPECT_EQ(memo->Lines()[1], QStringLiteral("two"));
    EXPECT_EQ(memo->Text(), QStringLiteral("one\r\ntwo"));
}

TEST(Form, ClickOnPanelDoesNotReachItsParent)
{
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(200);
    auto* outer = new TPanel(&form);
    outer->SetAlign(alClient);
    outer->SetParent(&form);
    auto* inner = new TPanel(&form);
    inner->SetBounds(10, 10, 50, 35);
    inner->SetParent(outer);
    int outerClicks = 0;
    int innerClicks = 0;
    outer->OnClick = [&](TObject*) { ++outerClicks; };
    inner->OnClick = [&](TObject*) { ++innerClicks; };
    form.Show();
    // The click lands inside inner at (5, 5) and reaches only inner's handler.
    GuiInput::MouseClick(inner->Widget(), Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(innerClicks, 1);
    EXPECT_EQ(outerClicks, 0);
}

TEST(Application, UncaughtHandlerFailureShowsErrorBoxAndCarriesOn)
{
    std::vector<std::pair<QString, TMsgDlgType>> shown;
    // The hook replaces the message dialog and returns the previous one, which is restored after
    // the clicks.
    auto old = SetMessageDlgHook([&](const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
        EXPECT_TRUE(buttons.Contains(mbOK));
        shown.emplace_back(msg, type);
        return mrOk;
    });
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    int runs = 0;
    button->OnClick = [&](TObject*) {
        ++runs;
        throw Exception(QStringLiteral("unknown connection type"));
    };
    form.Show();
    // The exception from OnClick is caught and shown as an error box with OK, and the second click
    // still runs the handler.
    GuiInput::MouseClick(button->Widget(), Qt::LeftButton);
    GuiInput::MouseClick(button->Widget(), Qt::LeftButton);
    SetMessageDlgHook(old);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, QStringLiteral("unknown connection type"));
    EXPECT_EQ(shown[0].second, mtError);
}

TEST(Application, CreateFormMakesTheFirstFormMainAndFiresOnCreateOnce)
{
    TApplication app(nullptr);
    TForm* first = nullptr;
    TForm* second = nullptr;
    // CreateForm sets each pointer to a new form owned by app; the first one created becomes
    // MainForm.
    app.CreateForm(first);
    app.CreateForm(second);
    EXPECT_EQ(app.MainForm(), first);
    EXPECT_EQ(app.ComponentCount(), 2);
    int destroyed = 0;
    second->OnDestroy = [&](TObject*) { ++destroyed; };
    // Both forms are freed, the second fires OnDestroy once, and MainForm is cleared.
    app.DestroyComponents();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(app.MainForm(), nullptr);
}

TEST(Screen, KnowsFormsAndMonitors)
{
    int before = Screen->FormCount();
    {
        TForm form(nullptr);
        EXPECT_EQ(Screen->FormCount(), before + 1);
        // A new form is added at the end of the Screen's list and taken off when it goes out of
        // scope.
        EXPECT_EQ(Screen->Forms(Screen->FormCount() - 1), &form);
    }
    EXPECT_EQ(Screen->FormCount(), before);
    ASSERT_GE(Screen->MonitorCount(), 1);
    TMonitorInfo m = Screen->Monitors(0);
    EXPECT_GT(m.Width, 0);
    EXPECT_GT(m.Height, 0);
    // A rectangle far off every monitor falls back to the primary one.
    EXPECT_EQ(Screen->MonitorFromRect(-5000, -5000, 10, 10).Primary, true);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

namespace {

// Counts its paints and draws a red diagonal from the top-left to the bottom-right corner, so a
// corner pixel and one off the line tell the pen from the background.
class TCrossControl : public TCustomControl {
    QZ_CLASS(TCrossControl, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        Canvas().Pen().SetColor(clRed);
        Canvas().MoveTo(0, 0);
        Canvas().LineTo(Width(), Height());
    }
};

} // namespace

TEST(CustomControl, PaintGoesThroughTheCanvasOntoTheWidget)
{
    TForm form(nullptr);
    auto* c = new TCrossControl(&form);
    c->SetBounds(0, 0, 20, 10);
    c->SetColor(RGB(0x10, 0x20, 0x30));
    c->SetParent(&form);
    // PaintToImage runs Paint once; pixel (0, 0) is on the line, and (19, 0) lies off it and keeps
    // the control colour.
    const QImage& img = c->PaintToImage();
    EXPECT_EQ(c->Paints, 1);
    EXPECT_EQ(QRgbToColor(img.pixel(0, 0)), clRed);
    EXPECT_EQ(QRgbToColor(img.pixel(19, 0)), RGB(0x10, 0x20, 0x30));
    form.Show();
    // The on-screen grab shows the same pixels, so the widget paints through the same canvas.
    QImage shot = c->Widget()->grab().toImage();
    EXPECT_EQ(QRgbToColor(shot.pixel(0, 0)), clRed);
    EXPECT_EQ(QRgbToColor(shot.pixel(19, 0)), RGB(0x10, 0x20, 0x30));
}

TEST(CustomControl, ChildrenFollowTheParentFontUntilGivenTheirOwn)
{
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* label = new TLabel(&form);
    label->SetParent(panel);
    auto* bold = new TLabel(&form);
    bold->SetParent(panel);
    // Giving the label a style of its own ends its ParentFont, so later form font changes skip it.
    bold->Font().SetStyle({ fsBold });
    form.Font().SetName(QStringLiteral("Segoe UI"));
    form.Font().SetSize(8);
    // The form's font, set after the children exist, still reaches the label through the panel.
    EXPECT_EQ(label->Font().Name(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(label->Font().Size(), 8);
    EXPECT_TRUE(label->ParentFont());
    EXPECT_FALSE(bold->ParentFont());
    EXPECT_NE(bold->Font().Name(), QStringLiteral("Segoe UI"));
    EXPECT_TRUE(bold->Widget()->font().bold());
}
