/*
 * Tests several parts of the component layer: property lists of published objects, the replaceable
 * window procedure, the idle event of TApplicationEvents and JPEG decoding to an 8-bit palette.
 * Property tests list an object's properties through GetPropList on a TPublishedObject wrapper and
 * read values back through each TPropInfo, covering both the order of names and how class-typed
 * properties yield nested wrapped objects. The window-procedure test swaps in a lambda that calls
 * the kept procedure and then overrides the result. The idle test runs a real event loop first and
 * then calls DoIdle directly while one handler frees another component.
 */
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/JpegFile.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/PublishedProperties.h"
#include "platform/vcl/StdCtrls.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Collects the Name of each TPropInfo in list order, so the tests can compare positions within the
// list.
QStringList Names(const TPropList& List)
{
    QStringList names;
    for (const TPropInfo* info : List)
        names << info->Name;
    return names;
}

} // namespace

TEST(PublishedProperties, AncestorsComeFirstAndFontsArePublished)
{
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetName(QStringLiteral("Label1"));
    label->Font().SetName(QStringLiteral("Arial"));
    const QStringList names = Names(GetPropList(TPublishedObject(label)));
    ASSERT_GE(names.size(), 3);
    // The test takes Name first and Font before Caption as the sign that ancestors' properties
    // come before those of descendants.
    EXPECT_EQ(names.first(), QStringLiteral("Name"));
    EXPECT_LT(names.indexOf(QStringLiteral("Font")), names.indexOf(QStringLiteral("Caption")));
    // ActivePage belongs to the page control and must not appear in a label's list.
    EXPECT_FALSE(names.contains(QStringLiteral("ActivePage")));

    const TPropList props = GetPropList(TPublishedObject(label));
    const auto font
        = std::find_if(props.begin(), props.end(), [](const TPropInfo* I) { return I->Name == "Font"; });
    ASSERT_NE(font, props.end());
    // Font is class-typed (tkClass), so its value is read through GetObject rather than as a plain
    // value.
    EXPECT_EQ((*font)->Kind, tkClass);
    const TPublishedObject value = (*font)->GetObject(TPublishedObject(label));
    // The wrapper points at the label's own font, not at a separate font object.
    EXPECT_EQ(value.Font(), &label->Font());
    EXPECT_EQ(value.ClassName(), QStringLiteral("TFont"));
    const TPropList fontProps = GetPropList(value);
    const auto name = std::find_if(
        fontProps.begin(), fontProps.end(), [](const TPropInfo* I) { return I->Name == "Name"; });
    ASSERT_NE(name, fontProps.end());
    // The nested font's Name property reads back the family set on the label's font above.
    EXPECT_EQ(GetPropValue(value, **name).ToString(), QStringLiteral("Arial"));
    // An empty wrapper lists no properties.
    EXPECT_TRUE(GetPropList(TPublishedObject()).empty());
}

TEST(PublishedProperties, PagesAndTheirControlNameEachOther)
{
    TForm form(nullptr);
    auto* pages = new TPageControl(&form);
    pages->SetParent(&form);
    auto* sheet = new TTabSheet(&form);
    sheet->SetPageControl(pages);
    pages->SetActivePage(sheet);
    // Finds the named property on Instance and returns its object value, or an empty wrapper when
    // no property of that name is listed.
    auto objectOf = [](TObject* Instance, const char* Property) {
        for (const TPropInfo* info : GetPropList(TPublishedObject(Instance)))
            if (info->Name == QLatin1String(Property))
                return info->GetObject(TPublishedObject(Instance));
        return TPublishedObject();
    };
    // The control and its sheet reference each other through class-typed properties, ActivePage
    // one way and PageControl the other.
    EXPECT_EQ(objectOf(pages, "ActivePage").Object(), sheet);
    EXPECT_EQ(objectOf(sheet, "PageControl").Object(), pages);
}

TEST(WindowProc, MessagesGoThroughTheReplaceableProcedure)
{
    TForm form(nullptr);
    // The default procedure answers 0.
    EXPECT_EQ(form.Perform(WM_UPDATEUISTATE, 1, 2), 0);
    // The previous procedure is kept so that the replacement can still pass messages on to it.
    TWndMethod kept = form.WindowProc;
    std::vector<unsigned> seen;
    form.WindowProc = [&](TMessage& M) {
        seen.push_back(M.Msg);
        // The kept procedure runs first and Result is set after it, so Perform returns the
        // replacement's answer, 3 + 4 = 7, not the default 0.
        kept(M);
        M.Result = static_cast<std::intptr_t>(M.WParam + M.LParam);
    };
    EXPECT_EQ(form.Perform(WM_UPDATEUISTATE, 3, 4), 7);
    // The message went through the replacement exactly once.
    EXPECT_EQ(seen, std::vector<unsigned> { WM_UPDATEUISTATE });
}

TEST(TApplicationEvents, IdleRunsWhenTheEventLoopWaits)
{
    TApplicationEvents events(nullptr);
    int idle = 0;
    events.OnIdle = [&idle](TObject*, bool&) { ++idle; };
    QEventLoop loop;
    // The loop quits after 20 ms; while it waits with nothing to do, OnIdle must fire at least
    // once.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(idle, 1);
    // A component freed by another's handler is not called any more.
    auto second = std::make_unique<TApplicationEvents>(nullptr);
    int secondIdle = 0;
    second->OnIdle = [&secondIdle](TObject*, bool&) { ++secondIdle; };
    // The first component's handler now destroys the second one during the same idle pass.
    events.OnIdle = [&second](TObject*, bool&) { second.reset(); };
    // DoIdle runs the idle handlers without an event loop; the freed component's handler must not
    // run.
    TApplicationEvents::DoIdle();
    EXPECT_EQ(secondIdle, 0);
}

TEST(TJPEGImage, EightBitModeDecodesToAQuantisedPalette)
{
    QImage picture(24, 16, QImage::Format_RGB32);
    // A gradient: red grows 10 per column, green 15 per row and blue stays 128, so the
    // bottom-right pixel (23,15) is (230, 225, 128).
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 10, y * 15, 128));
    // Quality 95 keeps the decoded colours close enough for the checks below.
    const QByteArray data = EncodeJpeg(picture, 95);
    ASSERT_FALSE(data.isEmpty());

    TJPEGImage jpeg;
    jpeg.LoadFromData(data);
    // Without a pixel format set, the picture is decoded as 32-bit RGB.
    EXPECT_EQ(jpeg.DIB().format(), QImage::Format_RGB32);
    // After jf8Bit the DIB becomes an indexed image whose palette has between 2 and 256 colours.
    jpeg.SetPixelFormat(jf8Bit);
    const QImage eight = jpeg.DIB();
    ASSERT_EQ(eight.format(), QImage::Format_Indexed8);
    EXPECT_GT(eight.colorCount(), 1);
    EXPECT_LE(eight.colorCount(), 256);
    EXPECT_EQ(eight.size(), QSize(24, 16));
    // Close to the picture, as far as JPEG and 256 colours go.
    const QRgb corner = eight.pixel(23, 15);
    // A tolerance of 24 per channel allows for both the JPEG loss and the palette quantisation.
    EXPECT_NEAR(qRed(corner), 230, 24);
    EXPECT_NEAR(qGreen(corner), 225, 24);

    TJPEGImage broken;
    // Data that is not a picture raises EInvalidGraphic and leaves the image empty.
    EXPECT_THROW(broken.LoadFromData("not a picture"), EInvalidGraphic);
    EXPECT_TRUE(broken.Empty());
}
