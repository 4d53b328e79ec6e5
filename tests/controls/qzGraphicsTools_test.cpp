/*
 * Tests the TqzGraphics helpers: parsing and formatting rectangle strings, edge-inclusive
 * rectangles, twips conversion, gradient fills, anti-aliasing, and the conversion of JPEG pictures
 * and icons to bitmaps and files. Bitmap files are checked at byte level against the Windows file
 * and info headers by ExpectBitmapHeaders. WriteJpeg provides a small two-colour JPEG that the
 * conversion tests start from. Tests that produce temporary files redirect TMPDIR into their own
 * folder with TTempFolder, so files that are created or left behind can be listed and checked.
 */
#include "controls/qzGraphics.h"

#include "platform/vcl/JpegFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Points the temporary folder at a folder of the test, so that files left behind can be seen.
class TTempFolder {
public:
    // Saves the old value before changing it. qgetenv gives a null array when TMPDIR was unset, so
    // the destructor can tell unset apart from set to an empty value.
    TTempFolder()
        : FSaved(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(FDir.path()));
    }
    // The destructor body runs before FDir is destroyed, so TMPDIR is restored while the folder
    // still exists.
    ~TTempFolder()
    {
        if (FSaved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FSaved);
    }
    QString Path() const { return FDir.path(); }
    // Hidden files are included, so a leftover temporary file beginning with a dot would still be
    // seen.
    QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }

private:
    QTemporaryDir FDir;
    QByteArray FSaved;
};

// An unreadable or missing file gives an empty array, which then fails the size assertion in
// ExpectBitmapHeaders.
QByteArray ReadAll(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads a little-endian value at a byte offset. ExpectBitmapHeaders asserts at least 54 bytes
// before its reads, the last of which ends at byte 50.
quint32 U32(const QByteArray& Data, int Offset)
{
    return qFromLittleEndian<quint32>(Data.constData() + Offset);
}
quint16 U16(const QByteArray& Data, int Offset)
{
    return qFromLittleEndian<quint16>(Data.constData() + Offset);
}

// Checks the Windows file and info headers of a bitmap file of the given size and depth.
void ExpectBitmapHeaders(const QByteArray& Data, int Width, int Height, int Bits)
{
    // Rows are padded to whole 32-bit words. A 5-pixel row at 24 bits is 120 bits, which rounds up
    // to 16 bytes. A 16-pixel row at 8 bits is exactly 16 bytes, and its 256-entry palette moves
    // the pixel data from offset 54 to 1078.
    const int paletteBytes = Bits == 8 ? 256 * 4 : 0;
    const int stride = ((Width * Bits + 31) / 32) * 4;
    ASSERT_GE(Data.size(), 54);
    EXPECT_EQ(Data.left(2), QByteArray("BM"));
    EXPECT_EQ(U32(Data, 2), static_cast<quint32>(Data.size()));
    EXPECT_EQ(U32(Data, 6), 0u);
    EXPECT_EQ(U32(Data, 10), static_cast<quint32>(14 + 40 + paletteBytes));
    EXPECT_EQ(U32(Data, 14), 40u);
    EXPECT_EQ(static_cast<qint32>(U32(Data, 18)), Width);
    // Positive: the rows are stored bottom-up.
    EXPECT_EQ(static_cast<qint32>(U32(Data, 22)), Height);
    EXPECT_EQ(U16(Data, 26), 1);
    EXPECT_EQ(U16(Data, 28), Bits);
    EXPECT_EQ(U32(Data, 30), 0u);
    EXPECT_EQ(U32(Data, 34), static_cast<quint32>(stride * Height));
    EXPECT_EQ(U32(Data, 46), Bits == 8 ? 256u : 0u);
    EXPECT_EQ(Data.size(), 14 + 40 + paletteBytes + stride * Height);
}

// A small JPEG file: the left half red, the right half blue.
QString WriteJpeg(const QString& Folder, int Width = 16, int Height = 8)
{
    // Quality 100 keeps the two halves close to pure red and pure blue, which the colour checks in
    // the tests depend on.
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, x < Width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const QString name = Folder + QStringLiteral("/picture.jpg");
    EXPECT_TRUE(SaveJpegFile(image, name, 100));
    return name;
}

} // namespace

TEST(qzGraphicsTools, Str2RectReadsFourPartsAndMarksUnreadableOnes)
{
    struct Case {
        const char* text;
        TRect rect;
        bool result;
    };
    // Every field of r is overwritten, since it starts at 9. A missing part becomes 0 and does not
    // fail the call, as with the fourth part of "1,2,3". A part that is empty or cannot be read
    // becomes -1 and makes the call return false. An empty string is one empty part followed by
    // three missing ones.
    const Case cases[] = {
        { "1,2,3", { 1, 2, 3, 0 }, true },
        { "1,x,3,4", { 1, -1, 3, 4 }, false },
        { "1,,3,4", { 1, -1, 3, 4 }, false },
        { "5,6,7,8,9", { 5, 6, 7, 8 }, true },
        { "-1,-2,30,40", { -1, -2, 30, 40 }, true },
        { "", { -1, 0, 0, 0 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TRect r { 9, 9, 9, 9 };
        EXPECT_EQ(TqzGraphics::Str2Rect(QByteArray(c.text), r), c.result);
        EXPECT_EQ(r, c.rect);
    }
    TRect back;
    EXPECT_EQ(TqzGraphics::Rect2Str(Rect(1, -2, 30, 40)), QStringLiteral("1,-2,30,40"));
    EXPECT_TRUE(TqzGraphics::Str2Rect(TqzGraphics::Rect2Str(Rect(1, -2, 30, 40)).toLatin1(), back));
    EXPECT_EQ(back, Rect(1, -2, 30, 40));
}

TEST(qzGraphicsTools, AdvancedRectanglesCountBothEdges)
{
    // Width and height count both edge pixels: 19 - 10 + 1 = 10. For the float case, the width
    // 10.5 rounds to 10 and the height 4.4 to 4, giving right = 2 + 10 - 1 = 11 and bottom = 4 + 4
    // - 1 = 7.
    EXPECT_EQ(TqzGraphics::RectToAdvRect(Rect(10, 10, 19, 19)), (TAdvRect { 10, 10, 19, 19, 10, 10 }));
    // Halves round to even: 2.5 -> 2, 3.5 -> 4.
    EXPECT_EQ(TqzGraphics::FloatRectToAdvRect(TRelRect { 2.5, 3.5, 0, 0, 10.5, 4.4 }),
        (TAdvRect { 2, 4, 11, 7, 10, 4 }));
}

TEST(qzGraphicsTools, TwipsOrPixel)
{
    struct Case {
        const char* name;
        int coordinate, resolution;
        bool twips;
        int result;
    };
    // Twips are coordinate * 1440 / resolution: 96 at 96 dpi is 1440 and 1 pixel is 15. At 2880
    // dpi, 1 pixel gives 0.5, which rounds to 0, and 3 pixels give 1.5, which rounds to 2. A
    // resolution of 0 returns the coordinate unchanged.
    const Case cases[] = {
        { "one inch", 96, 96, true, 1440 },
        { "one pixel", 1, 96, true, 15 },
        { "pixels stay", 10, 96, false, 10 },
        { "half rounds down to even", 1, 2880, true, 0 },
        { "half rounds up to even", 3, 2880, true, 2 },
        { "no resolution", 25, 0, true, 25 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzGraphics::TwipsOrPixel(c.coordinate, c.resolution, c.twips), c.result);
    }
}

TEST(qzGraphicsTools, GradientsStepEachChannelByTheCeiling)
{
    // 0 -> 255 over four steps of 63.75: 0, 64, 128, 192; 255 -> 0: 255, 192, 128, 64.
    TBitmap bitmap(4, 4);
    // The fill goes from green to red, so red rises as green falls. It covers only rows 0 and 1,
    // and row 2 keeps the bitmap's white.
    TqzGraphics::GradHorizontal(bitmap.Canvas(), Rect(0, 0, 4, 2), RGB(0, 255, 0), RGB(255, 0, 0));
    const int up[] = { 0, 64, 128, 192 };
    const int down[] = { 255, 192, 128, 64 };
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(bitmap.Canvas().Pixels(x, 0), RGB(up[x], down[x], 0));
        EXPECT_EQ(bitmap.Canvas().Pixels(x, 1), RGB(up[x], down[x], 0));
        EXPECT_EQ(bitmap.Canvas().Pixels(x, 2), clWhite);
    }
    TBitmap vertical(3, 4);
    // The vertical fill covers only columns 0 and 1 and goes from black to blue, so column 2 stays
    // white.
    TqzGraphics::GradVertical(vertical.Canvas(), Rect(0, 0, 2, 4), clBlack, RGB(0, 0, 255));
    for (int y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(vertical.Canvas().Pixels(0, y), RGB(0, 0, up[y]));
        EXPECT_EQ(vertical.Canvas().Pixels(1, y), RGB(0, 0, up[y]));
        EXPECT_EQ(vertical.Canvas().Pixels(2, y), clWhite);
    }
}

TEST(qzGraphicsTools, AntialiasBlendsNeighboursInPlace)
{
    TBitmap bitmap(3, 1);
    bitmap.Canvas().SetPixels(0, 0, clBlack);
    bitmap.Canvas().SetPixels(1, 0, clWhite);
    bitmap.Canvas().SetPixels(2, 0, clBlack);
    // Percent 50: each differing neighbour moves halfway (toward zero) to the pixel; the second
    // pixel is already blended when its turn comes.
    EXPECT_TRUE(TqzGraphics::AntialiasBitmap(bitmap, Rect(0, 0, 3, 1), 50));
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), RGB(64, 64, 64));
    EXPECT_EQ(bitmap.Canvas().Pixels(1, 0), RGB(95, 95, 95));
    EXPECT_EQ(bitmap.Canvas().Pixels(2, 0), RGB(64, 64, 64));
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);

    // Clipped to the bitmap; a negative percentage changes nothing.
    TBitmap other(2, 2);
    other.Canvas().SetPixels(0, 0, clBlack);
    EXPECT_TRUE(TqzGraphics::AntialiasBitmap(other, Rect(-5, -5, 50, 50), 50));
    // The whole 2x2 bitmap is processed although the rectangle reaches far outside it. The black
    // corner spreads into its white neighbours with the in-place order seen above.
    const int expected[2][2] = { { 96, 143 }, { 143, 159 } };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(other.Canvas().Pixels(x, y), RGB(expected[y][x], expected[y][x], expected[y][x]));
    TBitmap untouched(2, 1);
    untouched.Canvas().SetPixels(0, 0, clBlack);
    // With a negative percentage the call returns false and the pixel next to the black one keeps
    // its white.
    EXPECT_FALSE(TqzGraphics::AntialiasBitmap(untouched, Rect(0, 0, 2, 1), -50));
    EXPECT_EQ(untouched.Canvas().Pixels(1, 0), clWhite);
}

TEST(qzGraphicsTools, BitmapFilesCarryTheWindowsHeaders)
{
    QTemporaryDir dir;
    TBitmap bitmap(5, 3);
    bitmap.Canvas().SetPixels(0, 2, RGB(1, 2, 3));
    bitmap.Canvas().SetPixels(0, 0, RGB(7, 8, 9));
    const QString name = dir.path() + QStringLiteral("/b.bmp");
    bitmap.SaveToFile(name);
    const QByteArray data = ReadAll(name);
    ExpectBitmapHeaders(data, 5, 3, 24);
    // The first row stored is the bottom row, blue first; rows of 15 bytes are padded to 16.
    EXPECT_EQ(data.mid(54, 3), QByteArray("\x03\x02\x01", 3));
    EXPECT_EQ(data.at(54 + 15), '\0');
    EXPECT_EQ(data.mid(54 + 2 * 16, 3), QByteArray("\x09\x08\x07", 3));
}

TEST(qzGraphicsTools, JpegBecomesBitmapOf24Or8Bits)
{
    QTemporaryDir dir;
    const QString jpeg = WriteJpeg(dir.path());
    const QString full = dir.path() + QStringLiteral("/full.bmp");
    ASSERT_TRUE(TqzGraphics::JPGToBMP(jpeg, full, false));
    ExpectBitmapHeaders(ReadAll(full), 16, 8, 24);

    const QString small = dir.path() + QStringLiteral("/small.bmp");
    ASSERT_TRUE(TqzGraphics::JPGToBMP(jpeg, small, true));
    const QByteArray data = ReadAll(small);
    ExpectBitmapHeaders(data, 16, 8, 8);
    // The palette is libjpeg's: the colours the pixels use, near red and blue, padded to 256.
    const QImage back(small);
    ASSERT_EQ(back.format(), QImage::Format_Indexed8);
    const QRgb left = back.pixel(0, 0);
    const QRgb right = back.pixel(15, 7);
    EXPECT_GT(qRed(left), 200);
    EXPECT_LT(qBlue(left), 60);
    EXPECT_GT(qBlue(right), 200);
    EXPECT_LT(qRed(right), 60);
}

TEST(qzGraphicsTools, FailedConversionsLeaveNoFile)
{
    TTempFolder temp;
    QFile bad(temp.Path() + QStringLiteral("/bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\xFF\xD8\xFF\xE0 this is no picture at all");
    bad.close();
    const QString missing = temp.Path() + QStringLiteral("/missing.jpg");
    // A file that cannot be decoded and a file that does not exist must both make all three
    // conversions fail.
    for (const QString& source : { bad.fileName(), missing }) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_FALSE(TqzGraphics::JPGToBMP(source, temp.Path() + QStringLiteral("/out.bmp"), false));
        EXPECT_EQ(TqzGraphics::JPGToBMPInTemp(source, true), QString());
        EXPECT_EQ(TqzGraphics::JPGToBMPInTemp(source, false), QString());
    }
    // Only the bad source file is left, so no failed conversion left an output bitmap or a
    // temporary file in the redirected folder.
    EXPECT_EQ(temp.Files(), QStringList { QStringLiteral("bad.jpg") });

    const QString good = WriteJpeg(temp.Path());
    const QString made = TqzGraphics::JPGToBMPInTemp(good, true);
    // TMPDIR points into the test folder, so the temporary bitmap's name must begin there with the
    // qztocr prefix and end with ~~~.bmp.
    EXPECT_TRUE(made.startsWith(temp.Path() + QStringLiteral("/qztocr")));
    EXPECT_TRUE(made.endsWith(QStringLiteral("~~~.bmp")));
    EXPECT_TRUE(QFile::exists(made));
}

TEST(qzGraphicsTools, PicturesFromBytes)
{
    // Empty bytes give no object at all. Bytes that cannot be decoded give an object that exists
    // but is empty.
    EXPECT_EQ(TqzGraphics::StringToIcon(QByteArray()), nullptr);
    EXPECT_EQ(TqzGraphics::StringToJpegImage(QByteArray()), nullptr);
    auto brokenIcon = TqzGraphics::StringToIcon("garbage");
    ASSERT_NE(brokenIcon, nullptr);
    EXPECT_TRUE(brokenIcon->Empty());
    auto brokenJpeg = TqzGraphics::StringToJpegImage("garbage");
    ASSERT_NE(brokenJpeg, nullptr);
    EXPECT_TRUE(brokenJpeg->Empty());

    TIcon icon;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    icon.SetImage(picture);
    // Round trip through bytes: the icon saved to data and read back keeps its 16-pixel size and
    // its fill colour.
    auto back = TqzGraphics::StringToIcon(icon.SaveToData());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), 16);
    EXPECT_EQ(QColor(back->ToImage().pixel(3, 3)), QColor(10, 20, 30));

    QTemporaryDir dir;
    auto jpeg = TqzGraphics::StringToJpegImage(ReadAll(WriteJpeg(dir.path(), 12, 6)));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Width(), 12);
    EXPECT_EQ(jpeg->Height(), 6);
}

TEST(qzGraphicsTools, IconsOfFilesAndIconFiles)
{
    TTempFolder temp;
    TIcon small;
    // The last argument chooses the size: 1 gives a 16-pixel icon and 0 a 32-pixel one, even for a
    // file that does not exist.
    ASSERT_TRUE(TqzGraphics::GetIconFromFile(temp.Path() + QStringLiteral("/none.txt"), small, 1));
    EXPECT_EQ(small.Width(), 16);
    TIcon large;
    ASSERT_TRUE(TqzGraphics::GetIconFromFile(temp.Path() + QStringLiteral("/none.txt"), large, 0));
    EXPECT_EQ(large.Width(), 32);
    // The stand-in file of the missing one is gone again.
    EXPECT_TRUE(temp.Files().isEmpty());
    EXPECT_FALSE(TqzGraphics::GetIconDataFromFile(temp.Path() + QStringLiteral("/x.txt"), 16, 16).isEmpty());

    TIcon source;
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 0, 0, 255));
    source.SetImage(picture);
    const QString ico = temp.Path() + QStringLiteral("/a.ico");
    source.SaveToFile(ico);
    TIcon taken;
    // Index 0 takes the one icon in the .ico file. Index 5 does not exist, and a JPEG holds no
    // icons, so both of those return false.
    EXPECT_TRUE(TqzGraphics::GetIconFromExecutable(ico, taken, 0));
    EXPECT_EQ(taken.Width(), 32);
    EXPECT_FALSE(TqzGraphics::GetIconFromExecutable(ico, taken, 5));
    const QString jpeg = WriteJpeg(temp.Path());
    EXPECT_FALSE(TqzGraphics::GetIconFromExecutable(jpeg, taken, 0));

    const QString dest = temp.Path() + QStringLiteral("/icon.jpg");
    // The output has the requested size of 48x40. The test expects the leftmost column to be dark
    // and the red of the icon to reach x = 5 on the middle row.
    ASSERT_TRUE(TqzGraphics::GetJpegIconFromFile(ico, dest, true, clBlack, clWhite, 48, 40, true));
    TJPEGImage made;
    made.LoadFromFile(dest);
    EXPECT_EQ(made.Width(), 48);
    EXPECT_EQ(made.Height(), 40);
    EXPECT_LT(qRed(made.ToImage().pixel(0, 20)), 60);
    EXPECT_GT(qRed(made.ToImage().pixel(5, 20)), 200);

    // A null argument returns false.
    EXPECT_FALSE(TqzGraphics::DropShadow(nullptr));
}
