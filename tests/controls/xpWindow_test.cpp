/*
 * Tests for the form skin (TxpWindow), its title bar (TxpCaption), window snapping (TStickWindow),
 * size limits and client background. They check the registry rules that decide whether skinning is
 * allowed, the window region and mask, the non-client margins, hit zones, setter limits and the
 * pixels each look paints. They also drive mouse and keyboard input through the title buttons,
 * system menu, moving and sizing, and check teardown in either order. RegistryGuard points the
 * registry at a temporary folder for each test. Skinned builds a shown, activated form with the
 * skin switched on, so every pixel and input test starts from the same state.
 */
#include "controls/xpWindow.h"

#include "platform/registry/Registry.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SystemMetrics.h"

#include "XPTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace xpWindowTests {

using XPTest::At;

// Every test reads and writes a registry of its own.
struct RegistryGuard {
    // The folder lives as long as the guard and is removed with it, so registry values written by
    // one test never reach another.
    QTemporaryDir Dir;
    // Read in the member initialiser, which runs before the constructor body replaces the
    // variable, so the destructor can put the caller's root back.
    QByteArray Old = qgetenv("TEVRA_REGISTRY_ROOT");
    RegistryGuard() { qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(Dir.path())); }
    ~RegistryGuard()
    {
        // A previous value that was empty is treated like no value, so the variable is removed
        // rather than restored as empty.
        if (Old.isEmpty())
            qunsetenv("TEVRA_REGISTRY_ROOT");
        else
            qputenv("TEVRA_REGISTRY_ROOT", Old);
    }
    // Writes ThemeActive under the skin's own system key of the chosen root (machine or user); the
    // key is opened with create set because the fresh registry has no keys yet. The function is
    // void because ASSERT_TRUE returns from the enclosing function on failure.
    static void WriteBool(HKEY Root, bool Value)
    {
        TRegistry reg;
        reg.SetRootKey(Root);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\tevra\\system"), true));
        reg.WriteBool(QStringLiteral("ThemeActive"), Value);
    }
    // Writes the visual-style flag as a string under the current user, so words other than "1",
    // such as "Y" or "yes", can be tried.
    static void WriteTheme(const QString& Value)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(
            QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"), true));
        reg.WriteString(QStringLiteral("ThemeActive"), Value);
    }
};

// A shown form skinned in one of the looks.
struct Skinned {
    // Declared first, so the registry root is redirected before the form exists and is restored
    // only after the form and its skin are destroyed.
    RegistryGuard Registry;
    // The skin is created with this form as its owner; the struct keeps only a raw pointer and
    // never deletes it.
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
    TxpWindow* Skin = nullptr;
    // Bounds are set before showing so the title bar has its final width. The window is activated
    // and events are processed so the active look is painted before any test reads pixels.
    explicit Skinned(TxpWindowStyle Style = xwsXPBlue, int W = 400, int H = 300)
    {
        Form->SetBounds(100, 80, W, H);
        Form->SetCaption(QStringLiteral("Skin"));
        Skin = new TxpWindow(Form.get());
        Skin->SetActive(true);
        Skin->SetStyle(Style);
        Form->Show();
        Form->Widget()->activateWindow();
        QApplication::processEvents();
    }
    // The form's widget: the target of synthetic mouse events and screen grabs.
    QWidget* W() const { return Form->Widget(); }
    QImage Shot() const
    {
        // Pending repaints are handled first, so the grab shows the state left by the last call.
        QApplication::processEvents();
        return W()->grab().toImage();
    }
    // The middle of a title button, in the window's coordinates.
    QPoint Button(int Number) const
    {
        // Rebuilds the title rectangle the way the caption measures it: caption height plus the
        // border when the border is shown. With XP blue that is 28 + 4, giving a rectangle of 400
        // by 32 on the default form.
        const TxpCaption& c = Skin->xpCaption();
        const TRect tr = Rect(0, 0, Form->Width(), c.Height() + (c.ShowBorder() ? c.BorderSize() : 0));
        // ButtonRect is not const, hence the cast. Number 0 is close, 1 maximise, 2 minimise, and
        // 3 onward are the custom buttons.
        const TRect r = const_cast<TxpCaption&>(c).ButtonRect(tr, Number);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // The move comes first so the caption's hot tracking sees the button before the press, as a
    // real pointer would.
    void Click(QPoint P)
    {
        XPTest::Mouse(W(), QEvent::MouseMove, P, Qt::NoButton);
        XPTest::Mouse(W(), QEvent::MouseButtonPress, P);
        XPTest::Mouse(W(), QEvent::MouseButtonRelease, P);
        QApplication::processEvents();
    }
};

// Upper-case forms such as "YES" and "True" are accepted. A single "Y", an empty string and " yes"
// with a leading space are refused, so neither prefixes nor padded words count.
TEST(xpWindow, YesWords)
{
    for (const char* w : { "ja", "YES", "ok", "1", "x", "True", "wahr", "richtig", "korrekt", "right", "yap",
             "oui", "correct", "jau", "yo", "jo", "yep", "yepp", "yapp", "yup" })
        EXPECT_TRUE(IsYesWord(QString::fromLatin1(w))) << w;
    for (const char* w : { "Y", "", "no", " yes", "0", "false" })
        EXPECT_FALSE(IsYesWord(QString::fromLatin1(w))) << w;
}

// Each case sets the machine flag, the user flag and the visual-style string, then checks the
// override code and whether skinning is allowed. The user value wins over the machine value:
// machine true with user false gives 2 (forbid), machine false with user true gives 1 (allow). A
// recognised visual-style word without an override forbids the skin, while "Y" is no such word and
// leaves it allowed.
TEST(xpWindow, SkinTestReadsOverrideAndVisualStyle)
{
    struct Case {
        const char* Name;
        // Machine and User use -1 for no value written, 0 for false and 1 for true.
        int Machine; // -1 unset, 0 false, 1 true
        int User;
        const char* Theme; // nullptr: no value
        int Override;
        bool Allowed;
    };
    const Case cases[] = {
        { "nothing set", -1, -1, nullptr, 0, true },
        { "visual styles on (no version of the table)", -1, -1, "1", 0, false },
        { "visual styles with a word that is no yes", -1, -1, "Y", 0, true },
        { "visual styles on, override allows", -1, 1, "yes", 1, true },
        { "machine allows, user forbids", 1, 0, nullptr, 2, false },
        { "machine forbids, user allows", 0, 1, "1", 1, true },
        { "machine forbids alone", 0, -1, nullptr, 2, false },
        { "machine allows with visual styles", 1, -1, "TRUE", 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new guard per case gives each case an empty registry, so values from the case before
        // do not carry over.
        RegistryGuard reg;
        if (c.Machine >= 0)
            RegistryGuard::WriteBool(HKEY_LOCAL_MACHINE, c.Machine == 1);
        if (c.User >= 0)
            RegistryGuard::WriteBool(HKEY_CURRENT_USER, c.User == 1);
        if (c.Theme)
            RegistryGuard::WriteTheme(QString::fromLatin1(c.Theme));
        EXPECT_EQ(ReadThemeOverride(), c.Override);
        EXPECT_EQ(SkinAllowed(), c.Allowed);

        TForm form(nullptr);
        TxpWindow skin(&form);
        // The caption refuses activation when skinning is not allowed, while the skin's own Active
        // flag is set either way.
        skin.xpCaption().SetActive(true);
        EXPECT_EQ(skin.xpCaption().Active(), c.Allowed);
        skin.SetActive(true);
        EXPECT_TRUE(skin.Active()) << "the component itself is not refused";
        // SetActiveCall rises only when activation goes through to the form, so it is 1 for
        // allowed cases and 0 for refused ones.
        EXPECT_EQ(skin.SetActiveCall, c.Allowed ? 1 : 0);
    }
}

// A panel owner yields no form. Activation, a new look and new colours then change no window, yet
// the component's Active flag still follows the setter. No owner at all behaves the same way,
// while an owner that is not even a control makes the constructor throw EInvalidCast.
TEST(xpWindow, OwnerOutsideAFormLeavesTheSkinInert)
{
    RegistryGuard reg;
    TPanel panel(nullptr);
    TxpWindow skin(&panel);
    EXPECT_EQ(skin.Form(), nullptr);
    skin.SetActive(true);
    skin.SetStyle(xwsICQ);
    skin.ApplyStyleColors(xwsMSN);
    EXPECT_TRUE(skin.Active());
    TxpWindow none(nullptr);
    none.SetActive(true);
    EXPECT_EQ(none.Form(), nullptr);
    TComponent plain(nullptr);
    EXPECT_THROW(TxpWindow bad(&plain), EInvalidCast);
}

// The window is 100 by 80. Radius 14 cuts a quarter of a 15 by 15 ellipse from each rounded
// corner: (0,0) and (1,1) fall outside it, (2,2) inside, and the edge pixels at 7 along each side
// stay in. The bottom corners are cut only when they are listed, and (100,40) lies past the last
// column so it is never in.
TEST(xpWindow, RegionsCutTheRoundedCorners)
{
    RegistryGuard reg;
    TForm form(nullptr);
    form.SetBounds(0, 0, 100, 80);
    TxpWindow skin(&form);
    struct Case {
        const char* Name;
        TRoundedCorners Corners;
        int Radius;
        int X, Y;
        bool In;
    };
    const Case cases[] = {
        { "square: corner pixel", {}, 14, 0, 0, true },
        { "square: last pixel", {}, 14, 99, 79, true },
        { "top left: corner out", { rcTopLeft, rcTopRight }, 14, 0, 0, false },
        { "top left: (1,1) outside the quarter ellipse", { rcTopLeft, rcTopRight }, 14, 1, 1, false },
        { "top left: (2,2) inside the quarter ellipse", { rcTopLeft, rcTopRight }, 14, 2, 2, true },
        { "top left: top row at the ellipse's top", { rcTopLeft, rcTopRight }, 14, 7, 0, true },
        { "top left: left column at the ellipse's side", { rcTopLeft, rcTopRight }, 14, 0, 7, true },
        { "top right: corner out", { rcTopLeft, rcTopRight }, 14, 99, 0, false },
        { "top right: (98,1) outside", { rcTopLeft, rcTopRight }, 14, 98, 1, false },
        { "top right: (97,2) inside", { rcTopLeft, rcTopRight }, 14, 97, 2, true },
        { "top only: bottom corner stays", { rcTopLeft, rcTopRight }, 14, 0, 79, true },
        { "all four: bottom left out", { rcTopLeft, rcTopRight, rcBottomLeft, rcBottomRight }, 30, 0, 79,
            false },
        { "all four: bottom right out", { rcTopLeft, rcTopRight, rcBottomLeft, rcBottomRight }, 30, 99, 79,
            false },
        { "all four: middle of the bottom row in", { rcTopLeft, rcTopRight, rcBottomLeft, rcBottomRight }, 30,
            50, 79, true },
        { "all four: outside the window", { rcTopLeft, rcTopRight, rcBottomLeft, rcBottomRight }, 30, 100, 40,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The region reads the radius from the caption, so it is set anew before each case.
        skin.xpCaption().SetRoundedCornerRadius(c.Radius);
        const TRegion r = skin.CreateWindowRegion(c.Corners);
        EXPECT_EQ(r.Contains(c.X, c.Y), c.In);
    }
    // Without rounded corners the region is the whole window.
    EXPECT_EQ(skin.CreateWindowRegion({}), CreateRectRgn(0, 0, 100, 80));
    // The top-left quarter ellipse of 15 by 15: every pixel of the corner square is in exactly
    // when it lies in the ellipse or in the strips.
    skin.xpCaption().SetRoundedCornerRadius(14);
    // Radius 14 uses an ellipse box of 15 by 15 pixels, so the corner is compared pixel by pixel
    // with the library's own elliptic region over the 7 by 7 square where the cut happens.
    const TRegion r = skin.CreateWindowRegion({ rcTopLeft, rcTopRight });
    const TRegion e = CreateEllipticRgn(0, 0, 15, 15);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(r.Contains(x, y), e.Contains(x, y)) << x << "," << y;
}

// Margins are stored as left, top, right and bottom thickness. XP blue has a 4-pixel border and a
// 28-pixel caption, so its top is 32. MSN with a 2-pixel border has a top of 30. ICQ has 28 at the
// top and 15 more at the bottom for its rounded lower corners. Hiding the caption leaves only the
// border; hiding the border leaves only the caption.
TEST(xpWindow, ActiveCaptionMakesMarginsAndMask)
{
    struct Case {
        const char* Name;
        TxpWindowStyle Style;
        bool Visible, ShowBorder;
        TRect Margins;
        bool CornerMasked;
    };
    const Case cases[] = {
        { "blue", xwsXPBlue, true, true, Rect(4, 32, 4, 4), true },
        { "msn", xwsMSN, true, true, Rect(2, 30, 2, 2), false },
        { "icq: rounded bottom", xwsICQ, true, true, Rect(4, 28, 4, 4 + 15), true },
        { "blue without caption", xwsXPBlue, false, true, Rect(4, 4, 4, 4), true },
        { "blue without border", xwsXPBlue, true, false, Rect(0, 28, 0, 0), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Skinned s(c.Style);
        s.Skin->xpCaption().SetVisible(c.Visible);
        s.Skin->xpCaption().SetShowBorder(c.ShowBorder);
        QApplication::processEvents();
        EXPECT_EQ(s.Form->NonClientMargins(), c.Margins);
        EXPECT_EQ(s.Form->ClientWidth(), 400 - c.Margins.Left - c.Margins.Right);
        EXPECT_EQ(s.Form->ClientHeight(), 300 - c.Margins.Top - c.Margins.Bottom);
        EXPECT_TRUE(s.W()->windowFlags() & Qt::FramelessWindowHint);
        // A corner counts as masked when the mask exists and leaves out (0,0); MSN's square
        // corners leave that pixel in.
        EXPECT_EQ(!s.W()->mask().isEmpty() && !s.W()->mask().contains(QPoint(0, 0)), c.CornerMasked);
        // A client-aligned control fills the client area inside the margins.
        TPanel panel(s.Form.get());
        panel.SetParent(s.Form.get());
        panel.SetAlign(alClient);
        // The panel's origin in window coordinates must equal the left and top margins, which
        // shows client-aligned layout starts inside the skinned frame.
        const QPoint origin = panel.Widget()->mapTo(s.W(), QPoint(0, 0));
        EXPECT_EQ(origin, QPoint(c.Margins.Left, c.Margins.Top));
        EXPECT_EQ(panel.Width(), s.Form->ClientWidth());
    }
    // Switched off, the window gets its own frame back and no mask.
    Skinned s;
    // Both the skin and the caption are switched off, since the caption keeps its own Active flag.
    s.Skin->SetActive(false);
    s.Skin->xpCaption().SetActive(false);
    QApplication::processEvents();
    EXPECT_EQ(s.Form->NonClientMargins(), TRect());
    EXPECT_FALSE(s.W()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(s.W()->mask().isEmpty());
}

// The work area is 1000 by 700 and the window 200 by 100 unless the case says otherwise. Gaps of
// 15 and 20 pixels reach an edge, while 21 and 50 do not. Going past the right, top or bottom edge
// pulls the window back whatever the distance: x 900 gives a right edge of 1100, which is pulled
// to 1000, so x becomes 800. A window wider than the area aligns its right edge, giving x -200. A
// window taller than the area aligns its top so the caption stays visible.
TEST(xpWindow, SnappingToTheWorkArea)
{
    const TRect work = Rect(0, 0, 1000, 700);
    struct Case {
        const char* Name;
        int X, Y, CX, CY;
        int WantX, WantY;
    };
    const Case cases[] = {
        { "15 from the left edge jumps to it", 15, 300, 200, 100, 0, 300 },
        { "21 from the left edge stays", 21, 300, 200, 100, 21, 300 },
        { "beyond the left edge within reach", -20, 300, 200, 100, 0, 300 },
        { "far beyond the left edge stays", -50, 300, 200, 100, -50, 300 },
        { "near the right edge", 785, 300, 200, 100, 800, 300 },
        { "beyond the right edge is pulled back", 900, 300, 200, 100, 800, 300 },
        { "near the top", 300, 20, 200, 100, 300, 0 },
        { "above the top", 300, -200, 200, 100, 300, 0 },
        { "near the bottom", 300, 585, 200, 100, 300, 600 },
        { "below the bottom", 300, 650, 200, 100, 300, 600 },
        { "wider than the work area: right wins", 10, 300, 1200, 100, -200, 300 },
        { "taller than the work area keeps its caption on screen", 300, 50, 200, 900, 300, 0 },
        { "free in the middle", 300, 300, 200, 100, 300, 300 },
    };
    TStickWindow stick;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int x = c.X, y = c.Y;
        stick.Snap(work, x, y, c.CX, c.CY);
        EXPECT_EQ(x, c.WantX);
        EXPECT_EQ(y, c.WantY);
    }
    // With only the top edge listed for docking, the bottom overshoot (650 + 100 = 750) and the
    // 10-pixel left gap are both left alone.
    stick.SetDockBorders({ dbTop });
    int x = 10, y = 650;
    stick.Snap(work, x, y, 200, 100);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 650);
}

// HitZone takes screen coordinates with the window rectangle. Points inside the 4-pixel frame give
// the edge and corner codes, points on the icon and buttons give their codes, and everything else,
// a point outside the window included, gives caption or client.
TEST(xpWindow, HitTestZones)
{
    RegistryGuard reg;
    TForm form(nullptr);
    TxpWindow skin(&form);
    skin.SetStyle(xwsXPBlue); // height 28, border 4, buttons 18, radius 14 on top
    TxpCaption& c = skin.xpCaption();
    c.SetCustomButtonCount(1);
    const TRect wr = Rect(100, 100, 500, 400);
    // Slots: close 372..390, maximise 352..370, minimise 332..350, custom 312..330; rows 7..25.
    struct Case {
        const char* Name;
        int X, Y, Code;
    };
    const Case cases[] = {
        { "caption", 250, 115, HTCAPTION },
        { "icon", 110, 112, HTSYSMENU },
        { "close", 100 + 380, 115, HTCLOSE },
        { "maximise", 100 + 360, 115, HTMAXBUTTON },
        { "minimise", 100 + 340, 115, HTMINBUTTON },
        { "custom", 100 + 320, 115, HTOBJECT },
        { "gap between buttons", 100 + 371, 115, HTCAPTION },
        { "top left", 101, 101, HTTOPLEFT },
        { "top right", 499, 101, HTTOPRIGHT },
        { "bottom left", 101, 399, HTBOTTOMLEFT },
        { "bottom right", 499, 399, HTBOTTOMRIGHT },
        { "left", 101, 250, HTLEFT },
        { "right", 498, 250, HTRIGHT },
        { "top", 250, 102, HTTOP },
        { "bottom", 250, 398, HTBOTTOM },
        { "client", 250, 250, HTCLIENT },
        { "outside", 50, 50, HTCLIENT },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(c.HitZone(wr, k.X, k.Y), k.Code);
    }
    // Without the system menu there are no system buttons: the custom one takes slot 0.
    form.SetBorderIcons({});
    EXPECT_EQ(c.HitZone(wr, 100 + 380, 115), HTOBJECT);
    EXPECT_EQ(c.HitZone(wr, 100 + 360, 115), HTCAPTION);
}

TEST(xpWindow, SetterRules)
{
    RegistryGuard reg;
    TForm form(nullptr);
    TxpWindow skin(&form);
    TxpCaption& c = skin.xpCaption();
    // Too-small values are clamped: button size to at least 10, custom button count to at least 0,
    // corner radius to at least 1.
    c.SetButtonSize(5);
    c.SetCustomButtonCount(-2);
    c.SetRoundedCornerRadius(0);
    EXPECT_EQ(c.ButtonSize(), 10);
    EXPECT_EQ(c.CustomButtonCount(), 0);
    EXPECT_EQ(c.RoundedCornerRadius(), 1);
    // The look asked for stays although every setter resets it; a setter afterwards resets it.
    skin.SetStyle(xwsXPOlive);
    EXPECT_EQ(skin.Style(), xwsXPOlive);
    // XP olive also sets the caption font.
    EXPECT_EQ(c.Font().Name(), QStringLiteral("Calibri"));
    c.SetBorderSize(2);
    EXPECT_EQ(skin.Style(), xwsCustom);
    // MSN drops the rounded corners but keeps the radius for the next look.
    skin.SetStyle(xwsICQ);
    // ICQ sets the radius to 30; MSN then clears the corner set and keeps that radius.
    EXPECT_EQ(c.RoundedCornerRadius(), 30);
    skin.SetStyle(xwsMSN);
    EXPECT_TRUE(c.RoundedCorners().Empty());
    EXPECT_EQ(c.RoundedCornerRadius(), 30);
    // Size limits: any limit clears UseSystemSettings and keeps the others.
    TWindowSizeInfo& s = skin.SizeInfo();
    // By default the size limits come from the system metrics.
    EXPECT_TRUE(s.UseSystemSettings());
    EXPECT_EQ(s.MinTrackWidth(), GetSystemMetrics(SM_CXMINTRACK));
    const int maxTrack = s.MaxTrackWidth();
    s.SetMinTrackHeight(77);
    EXPECT_FALSE(s.UseSystemSettings());
    EXPECT_EQ(s.MaxTrackWidth(), maxTrack);
    EXPECT_EQ(s.MinTrackHeight(), 77);
    // Colours of the looks.
    skin.ApplyStyleColors(xwsICQ);
    EXPECT_EQ(form.Color(), TColor(0xE7DDD8));
    EXPECT_EQ(form.Font().Color(), TColor(0x644632));
    skin.ApplyStyleColors(xwsCustom);
    EXPECT_EQ(form.Color(), clBtnFace);
    EXPECT_EQ(form.Font().Color(), clWindowText);
}

// The five looks, shared by the pixel, icon and screenshot tests.
struct LookCase {
    const char* Name;
    TxpWindowStyle Style;
};
const LookCase Looks[] = {
    { "XPBlue", xwsXPBlue },
    { "XPSilver", xwsXPSilver },
    { "XPOlive", xwsXPOlive },
    { "MSN", xwsMSN },
    { "ICQ", xwsICQ },
};

// Each look is drawn active and inactive. The title bar is compared with a reference gradient
// drawn with the same colours, direction and 60 steps over the same rectangle. Columns 60 and 150
// lie between the icon and the buttons, and the rows run from just under the border to the last
// title row.
TEST(xpWindow, CaptionBarPixelsOfEachLook)
{
    for (const LookCase& look : Looks) {
        for (bool active : { true, false }) {
            SCOPED_TRACE(std::string(look.Name) + (active ? " active" : " inactive"));
            Skinned s(look.Style);
            if (!active) {
                // Sending WindowDeactivate switches the caption to its inactive colours without
                // needing a second window.
                QEvent e(QEvent::WindowDeactivate);
                QApplication::sendEvent(s.W(), &e);
            }
            const QImage shot = s.Shot();
            TxpCaption& c = s.Skin->xpCaption();
            const int b = c.BorderSize();
            const int w = s.Form->Width();
            const int h = s.Form->Height();
            // The title rectangle includes the top border, matching how the caption measures it in
            // the Button helper.
            const TRect tr = Rect(0, 0, w, c.Height() + b);
            TBitmap ref(tr.Width(), tr.Height());
            GradientFill(ref.Canvas(), tr, active ? c.ActiveStartColor() : c.InActiveStartColor(),
                active ? c.ActiveEndColor() : c.InActiveEndColor(), c.FillDirection(), 60);
            for (int x : { 60, 150 })
                for (int y : { b + 1, tr.Height() / 2, tr.Height() - 1 })
                    EXPECT_EQ(At(shot, x, y), ref.Canvas().Pixels(x, y)) << x << "," << y;
            // The caption text: the font's colour, or the inactive start colour darkened by 90.
            const TColor text = active ? c.Font().Color() : ShadeColor(c.InActiveStartColor(), 90);
            EXPECT_FALSE(XPTest::BoxOf(shot, text, Rect(120, 0, 300, tr.Height())).IsEmpty());
            const QPoint close = s.Button(0);
            // ICQ draws its close button from a picture and its frame with the border colour
            // darkened by 50. The other looks draw a black cross and fill the border band in the
            // plain border colour: the first and last of its b columns on the left, a column on
            // the right, and the last row at the bottom.
            if (look.Style == xwsICQ) {
                EXPECT_EQ(At(shot, close.x(), close.y()), TColor(0xFEFEFE)) << "the close picture's cross";
                const TColor border = active ? c.BorderColor() : c.BorderInActiveColor();
                EXPECT_EQ(At(shot, 0, h / 2), ShadeColor(border, 50));
            } else {
                EXPECT_EQ(At(shot, close.x(), close.y()), clBlack) << "the close cross";
                const TColor border = active ? c.BorderColor() : c.BorderInActiveColor();
                for (auto [x, y] : { std::pair { 0, h / 2 }, { b - 1, h / 2 }, { w - b, h / 2 },
                         { w / 2, h - 1 }, { w / 2, h - b } })
                    EXPECT_EQ(At(shot, x, y), border) << x << "," << y;
                // Inside the border the form's own background is untouched.
                EXPECT_NE(At(shot, b + 1, h - b - 2), border);
            }
        }
    }
}

TEST(xpWindow, TitleButtonsThroughTheMouse)
{
    // The maximised window must fill the work area exactly; restoring must give back the bounds
    // set by Skinned.
    const TRect work = GetWorkArea();
    {
        SCOPED_TRACE("maximise and restore");
        Skinned s;
        s.Click(s.Button(1));
        EXPECT_EQ(s.Form->WindowState(), wsMaximized);
        EXPECT_EQ(s.Form->BoundsRect(), work);
        s.Click(s.Button(1));
        EXPECT_EQ(s.Form->WindowState(), wsNormal);
        EXPECT_EQ(s.Form->BoundsRect(), Bounds(100, 80, 400, 300));
    }
    {
        SCOPED_TRACE("minimise");
        Skinned s;
        s.Click(s.Button(2));
        EXPECT_EQ(s.Form->WindowState(), wsMinimized);
    }
    {
        SCOPED_TRACE("double click on the caption");
        Skinned s;
        // Press, release, double click and release is the sequence a real double click produces;
        // each double click toggles zooming.
        const QPoint p(150, 15);
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, p);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, p);
        XPTest::Mouse(s.W(), QEvent::MouseButtonDblClick, p);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, p);
        EXPECT_TRUE(s.Form->Zoomed());
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, p);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, p);
        XPTest::Mouse(s.W(), QEvent::MouseButtonDblClick, p);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, p);
        EXPECT_FALSE(s.Form->Zoomed());
        EXPECT_EQ(s.Form->BoundsRect(), Bounds(100, 80, 400, 300));
    }
    {
        SCOPED_TRACE("close, and presses that end elsewhere");
        Skinned s;
        int closes = 0;
        // The handler counts the request and vetoes it with caNone, so the same form stays for the
        // later clicks.
        s.Form->OnClose = [&](TObject*, TCloseAction& Action) {
            ++closes;
            Action = caNone;
        };
        const QPoint close = s.Button(0);
        // Pressed on the close button, released over the caption.
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, close);
        // A press on close marks it as down; moving off clears that mark, so the release over the
        // caption does nothing.
        EXPECT_EQ(s.Skin->xpCaption().DownedButton(), 0);
        XPTest::Mouse(s.W(), QEvent::MouseMove, QPoint(150, 15));
        EXPECT_EQ(s.Skin->xpCaption().DownedButton(), TxpCaption::NoButton);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, QPoint(150, 15));
        // Pressed in the client area or on the caption, released over the close button.
        for (QPoint from : { QPoint(200, 200), QPoint(150, 15) }) {
            XPTest::Mouse(s.W(), QEvent::MouseButtonPress, from);
            XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, close);
        }
        // Pressed on the close button, released in the client area; then pressed in the client
        // area and released over the close button.
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, close);
        XPTest::Mouse(s.W(), QEvent::MouseMove, QPoint(200, 200));
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, QPoint(200, 200));
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, QPoint(200, 200));
        XPTest::Mouse(s.W(), QEvent::MouseMove, close);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, close);
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(s.Form->BoundsRect(), Bounds(100, 80, 400, 300));
        // Only a full press and release on the button closes, so the handler runs exactly once.
        s.Click(close);
        EXPECT_EQ(closes, 1);
    }
    {
        SCOPED_TRACE("custom button");
        Skinned s;
        // With two custom buttons, numbers 3 and 4 hold custom indexes 1 and 2, which is why
        // clicking 4 then 3 reports 2 then 1.
        s.Skin->xpCaption().SetCustomButtonCount(2);
        // Without a handler a click only clears the pressed state.
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, s.Button(4));
        EXPECT_EQ(s.Skin->xpCaption().DownedButton(), 4);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, s.Button(4));
        EXPECT_EQ(s.Skin->xpCaption().DownedButton(), TxpCaption::NoButton);
        std::vector<int> clicked;
        TObject* sender = nullptr;
        s.Skin->OnCustomButtonClick = [&](TObject* Sender, int Index) {
            sender = Sender;
            clicked.push_back(Index);
        };
        s.Click(s.Button(4));
        s.Click(s.Button(3));
        EXPECT_EQ(clicked, (std::vector<int> { 2, 1 }));
        // The sender is the caption, not the skin component.
        EXPECT_EQ(sender, &s.Skin->xpCaption());
    }
}

// Plain mouse moves update the hot button: 1 over maximise, 0 over close, -1 over an empty part of
// the caption.
TEST(xpWindow, HotTrackingFollowsTheMouse)
{
    Skinned s;
    TxpCaption& c = s.Skin->xpCaption();
    XPTest::Mouse(s.W(), QEvent::MouseMove, s.Button(1), Qt::NoButton);
    EXPECT_EQ(c.LastActiveButton(), 1);
    XPTest::Mouse(s.W(), QEvent::MouseMove, s.Button(0), Qt::NoButton);
    EXPECT_EQ(c.LastActiveButton(), 0);
    XPTest::Mouse(s.W(), QEvent::MouseMove, QPoint(150, 15), Qt::NoButton);
    EXPECT_EQ(c.LastActiveButton(), -1);
}

TEST(xpWindow, ButtonLooksAreDrawnStraightOnTheWindow)
{
    {
        // Pixel (7,2) of the close slot is sampled and compared with the same pixel of each ICQ
        // picture: up at rest, highlighted on hover, down on press, and up again when the pressed
        // mouse moves away.
        SCOPED_TRACE("the ICQ close button's hot and pressed pictures");
        Skinned s(xwsICQ);
        const TRect slot = [&] {
            TxpCaption& c = s.Skin->xpCaption();
            return c.ButtonRect(Rect(0, 0, s.Form->Width(), c.Height() + c.BorderSize()), 0);
        }();
        // A pixel of the face beside the cross.
        const int x = slot.Left + 7, y = slot.Top + 2;
        auto face
            = [](const char* Name) { return IcqBitmap(QString::fromLatin1(Name)).Canvas().Pixels(7, 2); };
        EXPECT_EQ(At(s.Shot(), x, y), face("ICQCLOSEUPBTN"));
        XPTest::Mouse(s.W(), QEvent::MouseMove, s.Button(0), Qt::NoButton);
        EXPECT_EQ(At(s.Shot(), x, y), face("ICQCLOSEHLBTN"));
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, s.Button(0));
        EXPECT_EQ(At(s.Shot(), x, y), face("ICQCLOSEDOWNBTN"));
        XPTest::Mouse(s.W(), QEvent::MouseMove, QPoint(150, 12));
        EXPECT_EQ(At(s.Shot(), x, y), face("ICQCLOSEUPBTN"));
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, QPoint(150, 12));
        // The three pictures differ at that pixel, so the checks above really tell them apart.
        EXPECT_NE(face("ICQCLOSEUPBTN"), face("ICQCLOSEHLBTN"));
        EXPECT_NE(face("ICQCLOSEUPBTN"), face("ICQCLOSEDOWNBTN"));
    }
    {
        // The handler paints red for the pressed state and green otherwise.
        SCOPED_TRACE("a custom button keeps its pressed look until the title bar is painted");
        Skinned s;
        s.Skin->xpCaption().SetCustomButtonCount(1);
        std::vector<std::pair<int, TTitleButtonState>> drawn;
        s.Skin->OnCustomButtonDraw
            = [&](TObject*, TCanvas& C, const TRect& R, int Index, TTitleButtonState State) {
                  drawn.emplace_back(Index, State);
                  C.FillRectColor(R, State == tbsDowned ? clRed : clGreen);
              };
        // PaintFrame repaints the whole title bar, so the handler has drawn the custom button in
        // its normal state before the first read.
        s.Form->PaintFrame();
        const QPoint p = s.Button(3);
        EXPECT_EQ(At(s.Shot(), p.x(), p.y()), clGreen);
        drawn.clear();
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, p);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, p);
        // The hit test before the press draws the hot look, the press the pressed one; the release
        // without a handler draws nothing.
        EXPECT_EQ(
            drawn, (std::vector<std::pair<int, TTitleButtonState>> { { 1, tbsActive }, { 1, tbsDowned } }));
        // The release without a click handler repaints nothing, so the red pressed look stays
        // until the next full frame paint turns it green again.
        EXPECT_EQ(At(s.Shot(), p.x(), p.y()), clRed);
        s.Form->PaintFrame();
        EXPECT_EQ(At(s.Shot(), p.x(), p.y()), clGreen);
    }
}

// The icon is filled with QColor(0x12, 0x34, 0x56); a TColor holds blue in the high byte, so the
// same colour is searched as 0x563412. It must cover exactly 16 by 16 pixels at the border plus
// the look's icon margins, and disappear once the app icon is hidden.
TEST(xpWindow, IconAtItsMargins)
{
    for (const LookCase& look : Looks) {
        SCOPED_TRACE(look.Name);
        Skinned s(look.Style);
        QPixmap icon(16, 16);
        icon.fill(QColor(0x12, 0x34, 0x56));
        s.W()->setWindowIcon(QIcon(icon));
        s.Form->PaintFrame();
        const TxpCaption& c = s.Skin->xpCaption();
        const int x = c.BorderSize() + c.IconMarginLeft(), y = c.BorderSize() + c.IconMarginTop();
        const QImage shot = s.Shot();
        EXPECT_EQ(XPTest::BoxOf(shot, 0x563412, Rect(0, 0, 60, 40)), Bounds(x, y, 16, 16));
        s.Skin->xpCaption().SetDisplayAppIcon(false);
        EXPECT_TRUE(XPTest::BoxOf(s.Shot(), 0x563412, Rect(0, 0, 60, 40)).IsEmpty());
    }
}

// The system menu exists only while it is open: a click on the icon or Alt+Space creates it, and
// closing it makes SystemMenu() return null again.
TEST(xpWindow, SystemMenuOnTheIconAndAltSpace)
{
    Skinned s;
    EXPECT_EQ(s.Form->SystemMenu(), nullptr);
    XPTest::Mouse(s.W(), QEvent::MouseButtonPress, QPoint(10, 10));
    XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, QPoint(10, 10));
    ASSERT_NE(s.Form->SystemMenu(), nullptr);
    // It opens under the icon.
    const TxpCaption& c = s.Skin->xpCaption();
    // The menu appears 2 pixels in from the border, measured from the window's screen position
    // (100,80).
    EXPECT_EQ(s.Form->SystemMenu()->pos(), QPoint(100 + 2 + c.BorderSize(), 80 + 2 + c.BorderSize()));
    s.Form->SystemMenu()->close();
    EXPECT_EQ(s.Form->SystemMenu(), nullptr);
    GuiInput::KeyPress(s.W(), Qt::Key_Space, Qt::AltModifier);
    ASSERT_NE(s.Form->SystemMenu(), nullptr);
    // Its entries act: Maximize.
    for (QAction* a : s.Form->SystemMenu()->actions())
        if (a->text() == QStringLiteral("Ma&ximize"))
            a->trigger();
    // Triggering the menu's Maximize entry zooms the form like the title button does.
    EXPECT_TRUE(s.Form->Zoomed());
    s.Form->SystemMenu()->close();
}

TEST(xpWindow, MovingAndSizingByTheMouse)
{
    const TRect work = GetWorkArea();
    Skinned s;
    // Snapping is switched on so the drag can end on the work area's edge.
    s.Skin->StickWindow().SetActive(true);
    // Dragged by the caption to 10 pixels from the work area's left edge: it snaps to it.
    const QPoint grip(150, 15);
    XPTest::Mouse(s.W(), QEvent::MouseButtonPress, grip);
    // The form sits at x 100, so a move by work.Left + 10 - 100 takes its left edge to 10 pixels
    // from the work area's edge, where it snaps. Moving 30 down turns top 80 into 110.
    const QPoint target = grip + QPoint(work.Left + 10 - 100, 30);
    // Only the global position carries the drag offset; the local one stays at the press point.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip), QPointF(s.W()->mapToGlobal(grip) + (target - grip)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.W(), &move);
    XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, QPoint(150, 15));
    EXPECT_EQ(s.Form->Left(), work.Left);
    EXPECT_EQ(s.Form->Top(), 110);
    EXPECT_EQ(s.Form->Width(), 400);

    // Sized by the right edge, within the size limits.
    s.Skin->SizeInfo().Active = true;
    s.Skin->SizeInfo().SetMinTrackWidth(300);
    auto drag = [&](QPoint From, QPoint By) {
        XPTest::Mouse(s.W(), QEvent::MouseButtonPress, From);
        QMouseEvent m(QEvent::MouseMove, QPointF(From), QPointF(s.W()->mapToGlobal(From) + By), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s.W(), &m);
        XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, From);
    };
    s.Skin->StickWindow().SetActive(false);
    drag(QPoint(398, 150), QPoint(50, 0));
    EXPECT_EQ(s.Form->Width(), 450);
    // Shrinking 450 by 300 would give 150, so the minimum width of 300 applies.
    drag(QPoint(448, 150), QPoint(-300, 0));
    EXPECT_EQ(s.Form->Width(), 300);
    // The bottom-left corner moves the left and the bottom edges.
    const TRect before = s.Form->BoundsRect();
    // Grabbing the bottom-left pixel and moving by (-20, 30) moves the left edge 20 to the left
    // and the bottom edge 30 down, while the top and right stay put.
    drag(QPoint(1, s.Form->Height() - 1), QPoint(-20, 30));
    EXPECT_EQ(s.Form->BoundsRect(), Rect(before.Left - 20, before.Top, before.Right, before.Bottom + 30));
}

TEST(xpWindow, MovesAndResizesByTheProgramSnapToo)
{
    const TRect work = GetWorkArea();
    Skinned s;
    s.Form->SetBounds(work.Left + 15, work.Top + 110, 300, 200);
    // Snapping is still off, so a 15-pixel gap is kept.
    EXPECT_EQ(s.Form->Left(), work.Left + 15); // not sticky yet
    s.Skin->StickWindow().SetActive(true);
    s.Form->SetLeft(work.Left + 10);
    EXPECT_EQ(s.Form->Left(), work.Left);
    s.Form->SetTop(work.Top + 5);
    EXPECT_EQ(s.Form->Top(), work.Top);
    // A wider window whose right edge comes within reach moves onto the edge.
    s.Form->SetBounds(work.Left + 100, work.Top + 110, 300, 200);
    // The left edge is at 100 and the width work.Width() - 110, so the right edge ends 10 pixels
    // short of the work area's right edge. The window moves right by 10 to close the gap and keeps
    // its width.
    s.Form->SetWidth(work.Width() - 110);
    EXPECT_EQ(s.Form->Left(), work.Left + 110);
    EXPECT_EQ(s.Form->Width(), work.Width() - 110);
    // One placed beyond the bottom edge is pulled back.
    s.Form->SetBounds(work.Left + 100, work.Bottom - 100, 300, 200);
    // The window overshoots the bottom by 100 and is pulled up so its bottom edge meets the work
    // area.
    EXPECT_EQ(s.Form->Top(), work.Bottom - 200);
}

TEST(xpWindow, FreeingTheSkinBeforeItsForm)
{
    Skinned s;
    ASSERT_FALSE(s.W()->mask().isEmpty());
    // Deleting the skin must undo everything it did to the form: the window hook, the mask, the
    // frameless flag and the margins.
    delete s.Skin;
    QApplication::processEvents();
    EXPECT_EQ(s.Form->WindowHook(), nullptr);
    EXPECT_TRUE(s.W()->mask().isEmpty());
    EXPECT_FALSE(s.W()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(s.Form->NonClientMargins(), TRect());
    // The form goes on working.
    XPTest::Mouse(s.W(), QEvent::MouseButtonPress, QPoint(10, 10));
    XPTest::Mouse(s.W(), QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_FALSE(s.Shot().isNull());

    // The other way round: the form goes first while a skin owned by one of its panels is
    // active.
    RegistryGuard reg;
    auto form = std::make_unique<TForm>(nullptr);
    auto* panel = new TPanel(nullptr);
    panel->SetParent(form.get());
    auto* skin = new TxpWindow(panel);
    skin->SetActive(true);
    skin->SetStyle(xwsICQ);
    form->Show();
    QApplication::processEvents();
    // The skin is owned by a panel inside the form; the test checks only that destroying the form
    // first completes.
    form.reset();
}

TEST(xpWindow, ClientBackground)
{
    Skinned s;
    TxpWindowBackground& bg = s.Skin->WinBackground();
    const TRect m = s.Form->NonClientMargins();
    const int cw = s.Form->ClientWidth();
    const int ch = s.Form->ClientHeight();
    // Each call grabs a fresh shot, so every check sees the background as it is after the previous
    // setter.
    auto client = [&](int X, int Y) { return At(s.Shot(), m.Left + X, m.Top + Y); };
    bg.SetActive(true);
    bg.SetStartColor(0x0000C0);
    bg.SetEndColor(0xC00000);
    TBitmap ref(cw, ch);
    // The reference uses the same colours, the vertical-from-centre direction and 60 steps, drawn
    // over the client size.
    GradientFill(ref.Canvas(), Rect(0, 0, cw, ch), 0x0000C0, 0xC00000, fdVerticalFromCenter, 60);
    for (int y : { 0, ch / 4, ch / 2, ch - 1 })
        EXPECT_EQ(client(10, y), ref.Canvas().Pixels(10, y)) << y;
    bg.SetStyle(wbgNone);
    s.Form->SetColor(0x336699);
    EXPECT_EQ(client(10, 10), TColor(0x336699));
    bg.SetStyle(wbgStretched);
    // A stretched style with no picture shows the form's colour.
    EXPECT_EQ(client(10, 10), TColor(0x336699)) << "an empty picture gives the form's colour";
    TBitmap tile(2, 1);
    tile.Canvas().SetPixels(0, 0, 0x00FF00);
    tile.Canvas().SetPixels(1, 0, 0xFF00FF);
    bg.SetImage(tile);
    bg.SetStyle(wbgTiled);
    // The 2 by 1 picture repeats across the client area, so (2,7) shows the same green as (0,5).
    EXPECT_EQ(client(0, 5), TColor(0x00FF00));
    EXPECT_EQ(client(1, 5), TColor(0xFF00FF));
    EXPECT_EQ(client(2, 7), TColor(0x00FF00));
    bg.SetActive(false);
    // Switched off, the background no longer paints the tile.
    EXPECT_NE(client(1, 5), TColor(0xFF00FF));
}

TEST(xpWindow, SecondActivationGrowsTheClientHeight)
{
    RegistryGuard reg;
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    TxpWindow skin(&form);
    skin.SetActive(true);
    const int before = form.ClientHeight();
    skin.Loaded();
    // Loaded activates the skin a second time, and that call grows the client height by the
    // difference between the skin's 28-pixel caption and the system caption height.
    EXPECT_EQ(skin.SetActiveCall, 2);
    EXPECT_EQ(form.ClientHeight(), before + 28 - GetSystemMetrics(SM_CYCAPTION));
}

// Writes one picture per look into the folder named by QZ_SKIN_SHOTS (scripts/skin-screenshots
// runs it under Xvfb); without it there is nothing to do.
TEST(xpWindow, Screenshots)
{
    // Without the variable the test is skipped, so ordinary runs write no files.
    const QString folder = qEnvironmentVariable("QZ_SKIN_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QZ_SKIN_SHOTS names no folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const LookCase& look : Looks) {
        for (bool active : { true, false }) {
            Skinned s(look.Style, 420, 260);
            // The look's colours are applied so the client area matches the title bar in the
            // picture.
            s.Skin->ApplyStyleColors(look.Style);
            s.Form->SetCaption(QStringLiteral("Form skin: %1").arg(QLatin1String(look.Name)));
            s.Skin->xpCaption().SetCustomButtonCount(0);
            s.W()->setWindowIcon(QIcon(QStringLiteral(":/images/application.png")));
            s.Form->PaintFrame();
            auto* label = new TLabel(s.Form.get());
            label->SetParent(s.Form.get());
            label->SetBounds(16, 16, 300, 20);
            label->SetCaption(QStringLiteral("The client area of a skinned form"));
            auto* edit = new TEdit(s.Form.get());
            edit->SetParent(s.Form.get());
            edit->SetBounds(16, 44, 200, 22);
            edit->SetText(QStringLiteral("Text"));
            if (!active) {
                QEvent e(QEvent::WindowDeactivate);
                QApplication::sendEvent(s.W(), &e);
            }
            // Converted to ARGB32 so pixels outside the mask can be made transparent.
            QImage shot = s.Shot().convertToFormat(QImage::Format_ARGB32);
            // The window's shape: pixels outside its mask are transparent.
            const QRegion mask = s.W()->mask();
            // Without a mask (a look with square corners) every pixel is kept.
            if (!mask.isEmpty())
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        if (!mask.contains(QPoint(x, y)))
                            shot.setPixel(x, y, 0);
            // One file per look, with "-inactive" added for the inactive picture.
            const QString name = QStringLiteral("%1/%2%3.png")
                                     .arg(folder, QLatin1String(look.Name),
                                         active ? QString() : QStringLiteral("-inactive"));
            EXPECT_TRUE(shot.save(name)) << name.toStdString();
        }
    }
}

} // namespace xpWindowTests
