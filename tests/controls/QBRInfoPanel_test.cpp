/*
 * Tests the info panel control and the helpers beside it: default values, how a shown panel paints
 * its frame, picture, gradient and texts, how predefined panel types fill in title, subject and
 * picture, how a program file's version description is read, plus gradient drawing and JPEG
 * decoding of damaged data. PanelFixture puts one panel on a shown form and grabs the painted
 * widget as an RGB32 image. Ramp predicts the gradient colours read back from that image.
 * ModuleFileName replaces the global ModuleFileNameFunc for one scope, so that
 * GetModuleFileDescription reads whatever path the test chooses.
 */
#include "VersionBlockBuilder.h"
#include "controls/QBRInfoPanel.h"

#include "platform/vcl/Forms.h"

#include "XPTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

namespace {

using XPTest::At;
using TPanelKind = TQBRInfoPanel::TqzTypes;

TColor Ramp(TColor A, TColor B, int I, int N)
{
    TColor result = 0;
    for (int k = 0; k < 3; ++k) {
        const int a = (A >> (8 * k)) & 0xFF;
        // d is negative on a channel that falls from A to B: a = 255, d = -255 at I = 128 of N =
        // 256 gives -127.5, which becomes -128, so the channel is 127.
        const int d = ((B >> (8 * k)) & 0xFF) - a;
        result |= (a + static_cast<int>(std::nearbyint(double(I) * d / N))) << (8 * k);
    }
    return result;
}

// A shown form holding one panel; Render paints it through the widget's own paint event.
struct PanelFixture {
    // A client width of 320 is what the frame test asserts as the panel's width, since the panel's
    // default align is alTop.
    TForm Form { nullptr };
    TQBRInfoPanel* Panel;
    PanelFixture()
    {
        Form.SetClientWidth(320);
        Form.SetClientHeight(120);
        Panel = new TQBRInfoPanel(&Form);
        Panel->SetParent(&Form);
        // The form is shown before any Render, so grab paints a widget that already has its
        // layout.
        Form.Show();
    }
    // The conversion to RGB32 lets pixels be compared as plain RGB values through At.
    QImage Render() { return Panel->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

struct ModuleFileName {
    explicit ModuleFileName(TModuleFileNameFunc F) { ModuleFileNameFunc = F; }
    ~ModuleFileName() { ModuleFileNameFunc = Saved; }
    // Members are initialised before the constructor body runs, so Saved holds the previous
    // function before F replaces it, and the destructor puts it back.
    TModuleFileNameFunc Saved = ModuleFileNameFunc;
};

using namespace VersionBlockBuilder;

// A version block holding a description and a comment.
QByteArray PanelBlock(const QString& description)
{
    // The comment is stored with surrounding spaces; the hash-mark test expects it read back as "a
    // note", trimmed.
    return VersionBlock({ StringEntry(QStringLiteral("FileDescription"), description),
        StringEntry(QStringLiteral("Comment"), QStringLiteral(" a note ")) });
}

QByteArray ResourceData(const QString& Name)
{
    QFile f(QStringLiteral(":/JPEG/") + Name);
    // An empty array where the resource is missing, which DamagedJpegDataNeverEndsTheProcess
    // rejects with ASSERT_FALSE before decoding.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(QBRInfoPanel, ConstructorValues)
{
    TQBRInfoPanel panel(nullptr);
    EXPECT_EQ(panel.Title(), "Title");
    EXPECT_EQ(panel.Subject(), "Subject");
    EXPECT_EQ(panel.Height(), 64);
    EXPECT_EQ(panel.Align(), alTop);
    EXPECT_EQ(panel.PanelType(), TPanelKind::Custom);
    EXPECT_EQ(panel.StartColor(), 0xFFFFFF);
    EXPECT_EQ(panel.EndeColor(), 0xEFEFEF);
    EXPECT_EQ(panel.Font().Name(), "Tahoma");
    EXPECT_EQ(panel.Font().Size(), 8);
    EXPECT_EQ(panel.Font().Color(), clBlack);
    // Each predefined type except Plugin_Custom has its own 48 by 48 picture.
    for (TPanelKind t : { TPanelKind::UserExit, TPanelKind::Exportservice, TPanelKind::Conversion,
             TPanelKind::Plugin, TPanelKind::Recognition }) {
        const TBitmap* picture = panel.PredefinedPicture(t);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Width(), 48);
        EXPECT_EQ(picture->Height(), 48);
    }
    // Plugin_Custom hands back the very same picture object as Plugin.
    EXPECT_EQ(
        panel.PredefinedPicture(TPanelKind::Plugin_Custom), panel.PredefinedPicture(TPanelKind::Plugin));
}

TEST(QBRInfoPanel, FrameGradientPictureAndTextPlacement)
{
    PanelFixture f;
    constexpr TColor start = 0x0000FF;
    constexpr TColor ende = 0xFF0000;
    constexpr TColor green = 0x00FF00;
    f.Panel->SetStartColor(start);
    f.Panel->SetEndeColor(ende);
    QImage picture(48, 48, QImage::Format_RGB32);
    picture.fill(qRgb(0, 255, 0));
    f.Panel->SetPicture(picture);
    const QImage img = f.Render();
    const int w = f.Panel->Width();
    ASSERT_EQ(w, 320);
    ASSERT_EQ(img.height(), 64);

    // The frame in the start colour on the picture's outermost pixels.
    for (int i = 8; i <= 55; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(img, i, 8), start);
        EXPECT_EQ(At(img, i, 55), start);
        EXPECT_EQ(At(img, 8, i), start);
        EXPECT_EQ(At(img, 55, i), start);
    }
    // The picture inside, white around it up to the gradient.
    EXPECT_EQ(At(img, 9, 9), green);
    EXPECT_EQ(At(img, 54, 54), green);
    EXPECT_EQ(At(img, 30, 30), green);
    EXPECT_EQ(At(img, 56, 30), clWhite);
    EXPECT_EQ(At(img, 7, 31), clWhite);
    EXPECT_EQ(At(img, 63, 40), clWhite);

    // The gradient from x = 64 to the right edge, away from the text and the focus frame.
    const int n = w - 64;
    for (int x : { 64, 65, 100, 192, w - 2 }) {
        SCOPED_TRACE(x);
        // Row 58 lies below the subject text, which ends before 48, and above the focus frame on
        // the client's edge.
        EXPECT_EQ(At(img, x, 58), Ramp(start, ende, x - 64, n));
    }
    // The focus frame inverts every other pixel of the client's edge.
    EXPECT_EQ(At(img, 0, 0), clBlack);
    EXPECT_EQ(At(img, 1, 0), clWhite);
    EXPECT_EQ(At(img, 0, 2), clBlack);

    // Title in black from (72, 16), subject in grey from (72, 32).
    auto hasColour = [&](TColor c, int top, int bottom) {
        // The scan starts at column 72, so finding the colour at all means the text lies at or to
        // the right of the text start.
        for (int y = top; y < bottom; ++y)
            for (int x = 72; x < w - 1; ++x)
                if (At(img, x, y) == c)
                    return x >= 72;
        return false;
    };
    EXPECT_TRUE(hasColour(clBlack, 16, 31));
    EXPECT_TRUE(hasColour(clGray, 32, 48));
    EXPECT_FALSE(hasColour(clGray, 16, 31));
    // No grey pixel in columns 60 to 71 confirms the subject does not begin left of 72.
    for (int y = 0; y < 64; ++y)
        for (int x = 60; x < 72; ++x)
            ASSERT_NE(At(img, x, y), clGray) << x << "," << y;
}

TEST(QBRInfoPanel, PredefinedTypesTakeTitleSubjectAndPicture)
{
    PanelFixture f;
    f.Panel->SetPanelType(TPanelKind::Exportservice);
    EXPECT_EQ(f.Panel->Title(), "Configure exportservice");
    EXPECT_EQ(f.Panel->Subject(), GetModuleFileDescription());
    QImage img = f.Render();
    const QImage exportPicture = f.Panel->PredefinedPicture(TPanelKind::Exportservice)->ToImage();
    // Picture pixels show up offset by (8, 8) in the rendered image.
    EXPECT_EQ(img.pixel(8 + 10, 8 + 24), exportPicture.pixel(10, 24));

    // Plugin_Custom keeps the texts and shows the plugin picture.
    f.Panel->SetPanelType(TPanelKind::Plugin_Custom);
    EXPECT_EQ(f.Panel->Title(), "Configure exportservice");
    img = f.Render();
    const QImage plugin = f.Panel->PredefinedPicture(TPanelKind::Plugin)->ToImage();
    for (int p : { 10, 24, 30 })
        EXPECT_EQ(img.pixel(8 + p, 8 + p), plugin.pixel(p, p)) << p;
    // The two pictures differ at this pixel, so the matches above really tell which picture was
    // drawn.
    EXPECT_NE(plugin.pixel(24, 24), exportPicture.pixel(24, 24));

    struct Case {
        TPanelKind Type;
        const char* Title;
    };
    for (const Case& c : { Case { TPanelKind::UserExit, "Configure userexit" },
             Case { TPanelKind::Conversion, "Configure conversion engine" },
             Case { TPanelKind::Plugin, "Configure plugin engine" },
             Case { TPanelKind::Recognition, "Configure recognition engine" } }) {
        SCOPED_TRACE(c.Title);
        f.Panel->SetPanelType(c.Type);
        EXPECT_EQ(f.Panel->Title(), c.Title);
    }
}

TEST(QBRInfoPanel, ModuleWithoutVersionInformationShowsUnknown)
{
    // The path does not exist, so the description falls back to "Unknown".
    ModuleFileName name([] { return QStringLiteral("/nonexistent/program"); });
    EXPECT_EQ(GetModuleFileDescription(), "Unknown");
    TFileInfo info;
    EXPECT_FALSE(ReadFileInfo(QStringLiteral("/nonexistent/program"), info));
    // A failed read still fills the fields with "Unknown".
    EXPECT_EQ(info.CompanyName, "Unknown");
    EXPECT_EQ(info.Comment, "Unknown");

    PanelFixture f;
    f.Panel->SetPanelType(TPanelKind::Exportservice);
    f.Render();
    EXPECT_EQ(f.Panel->Subject(), "Unknown");
}

TEST(QBRInfoPanel, OwnProgramHasCompiledInDescription)
{
    TFileInfo info;
    // The test executable itself is expected to carry a version description.
    ASSERT_TRUE(ReadFileInfo(QCoreApplication::applicationFilePath(), info));
    EXPECT_FALSE(info.FileDescription.isEmpty());
    EXPECT_NE(info.FileDescription, "Unknown");
    EXPECT_EQ(GetModuleFileDescription(), info.FileDescription);
}

TEST(qzVCLTools, GradientRamps)
{
    TBitmap bmp(120, 20);
    TCanvas& c = bmp.Canvas();
    auto clear = [&] {
        c.Brush().SetColor(0x123456);
        c.FillRect(Rect(0, 0, 120, 20));
    };

    // One stop: nothing.
    clear();
    // With a single stop there is no ramp to draw, and the background stays.
    DrawGradRow(c, Rect(0, 0, 100, 20), { 0x000000 }, goLeft2Right, false);
    EXPECT_EQ(c.Pixels(0, 5), 0x123456);
    EXPECT_EQ(c.Pixels(50, 5), 0x123456);

    // Three stops over 100 pixels: two ramps of 50, the second starting at its own stop.
    clear();
    // Each of the two ramps spans 50 pixels, so at pixel 25 the blue byte is half of 0xC8, which
    // is 0x64. Pixel 100 is drawn too: the right edge is inclusive.
    DrawGradRow(c, Rect(0, 0, 100, 20), { 0x000000, 0x0000C8, 0x000000 }, goLeft2Right, false);
    EXPECT_EQ(c.Pixels(0, 5), 0x000000);
    EXPECT_EQ(c.Pixels(25, 5), 0x000064);
    EXPECT_EQ(c.Pixels(50, 5), 0x0000C8);
    EXPECT_EQ(c.Pixels(75, 5), 0x000064);
    EXPECT_EQ(c.Pixels(100, 5), 0x000000);
    EXPECT_EQ(c.Pixels(101, 5), 0x123456);

    // Flip reverses the stops.
    clear();
    DrawGradRow(c, Rect(0, 0, 100, 20), { 0x000000, 0x0000C8 }, goLeft2Right, true);
    EXPECT_EQ(c.Pixels(0, 5), 0x0000C8);
    EXPECT_EQ(c.Pixels(100, 5), 0x000000);

    // Equal colours still draw, in one colour; the last line lies on the right edge.
    clear();
    // The right edge (x = 30) is painted but the bottom row (y = 10) is not.
    PaintGradient(c, Rect(10, 0, 30, 10), 0x00AA00, 0x00AA00, goLeft2Right, false);
    for (int x = 10; x <= 30; ++x)
        EXPECT_EQ(c.Pixels(x, 3), 0x00AA00) << x;
    EXPECT_EQ(c.Pixels(31, 3), 0x123456);
    EXPECT_EQ(c.Pixels(20, 10), 0x123456);

    // Top to bottom: horizontal lines, halves rounded to even (255 * 1 / 2 = 127.5 -> 128).
    clear();
    PaintGradient(c, Rect(0, 0, 50, 2), 0x000000, 0x0000FF, goTop2Bottom, false);
    EXPECT_EQ(c.Pixels(20, 0), 0x000000);
    EXPECT_EQ(c.Pixels(20, 1), 0x000080);
    EXPECT_EQ(c.Pixels(20, 2), 0x0000FF);

    // Radial: centre at the start colour, the circle's edge at the end colour, corners untouched.
    clear();
    // Only the circle is painted, so the corner (0, 0) keeps the background.
    PaintGradient(c, Rect(0, 0, 20, 20), 0x000000, 0x00FF00, goRadInner2Outer, false);
    EXPECT_EQ(c.Pixels(10, 10), 0x000000);
    EXPECT_EQ(c.Pixels(20, 10), 0x00FF00);
    EXPECT_EQ(c.Pixels(0, 0), 0x123456);
    // Radial rows are not drawn by DrawGradRow.
    clear();
    DrawGradRow(c, Rect(0, 0, 20, 20), { 0x000000, 0x00FF00 }, goRadInner2Outer, false);
    EXPECT_EQ(c.Pixels(10, 10), 0x123456);
}

TEST(qzVCLTools, DamagedJpegDataNeverEndsTheProcess)
{
    const QByteArray good = ResourceData(QStringLiteral("USEREXIT"));
    ASSERT_FALSE(good.isEmpty());
    const QImage decoded = DecodeJpeg(good);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(48, 48));

    QByteArray badMarkers = good;
    // Overwrites bytes 20 to 199 with 0xFF, stopping at the data's end.
    for (int i = 20; i < 200 && i < badMarkers.size(); ++i)
        badMarkers[i] = char(0xFF);
    QByteArray badHeader = good;
    badHeader[3] = char(0x00);
    badHeader[4] = char(0x00);
    badHeader[5] = char(0x01);
    struct Case {
        const char* Name;
        QByteArray Data;
        bool MayDecode;
    };
    // Where MayDecode is false the result must be null; where it is true a null image is allowed,
    // but any image that does come back must keep the full 48 by 48 size.
    const Case cases[] = {
        { "empty", QByteArray(), false },
        { "text", QByteArray("not a picture at all"), false },
        { "start marker only", QByteArray("\xFF\xD8", 2), false },
        { "header only", good.left(30), false },
        { "cut short", good.left(good.size() / 2), true },
        { "markers overwritten", badMarkers, true },
        { "segment length damaged", badHeader, true },
        { "png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage image = DecodeJpeg(c.Data);
        if (!c.MayDecode) {
            EXPECT_TRUE(image.isNull());
        } else if (!image.isNull()) {
            EXPECT_EQ(image.size(), QSize(48, 48));
        }
    }
}

TEST(QBRInfoPanel, DescriptionOfAProgramFileAndTheHashMarkRule)
{
    QTemporaryDir dir;
    // The lambda handed to ModuleFileName captures nothing, so path has to be static to be visible
    // inside it.
    static QString path;
    path = dir.filePath(QStringLiteral("program.exe"));
    struct Case {
        const char* Description;
        const char* Subject;
    };
    const Case cases[] = {
        { " Order service ", "Order service" },
        { "  ##### build 17", "#####" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Description);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each case writes a fresh program file whose version block holds this description and the
        // spaced comment.
        f.write(PEFile(0x14C, false, PanelBlock(QString::fromUtf8(c.Description))));
        f.close();
        TFileInfo info;
        ASSERT_TRUE(ReadFileInfo(path, info));
        EXPECT_EQ(info.Comment, "a note");
        // The block has no company entry, so the field is empty, unlike the "Unknown" a failed
        // read leaves.
        EXPECT_TRUE(info.CompanyName.isEmpty());

        // Created inside the loop, so the module path is restored at the end of each case.
        ModuleFileName name([] { return path; });
        PanelFixture p;
        p.Panel->SetPanelType(TPanelKind::Exportservice);
        p.Render();
        EXPECT_EQ(p.Panel->Subject(), QString::fromUtf8(c.Subject));
    }
}
