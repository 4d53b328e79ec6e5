/*
 * Provides colour arithmetic, colour and rectangle texts, gradients, and image helpers built on
 * Qt's icon provider and image reader and on the VCL-style bitmap, icon and JPEG classes. The
 * unnamed-namespace helpers feed the public members: Shift serves the darker and lighter shades,
 * HexDigit and ReadHexPair parse hexadecimal text, and Channel and GradColor give each line of the
 * two gradients its colour. The icon functions build on GetIconFromFile, which may create and then
 * delete a blank temporary file, and JPGToBMPInTemp builds on JPGToBMP. Every member is static,
 * and nothing is kept between calls.
 */
#include "controls/qzGraphics.h"

#include "foundation/qzFiles.h"
#include "foundation/qzToolsEvo2.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

TColor Shift(TColor AColor, int Delta)
{
    // ColorToRGB first resolves a system colour to its RGB value. For example, (250, 10, 100) with
    // Delta 20 gives (255, 30, 120).
    const TColor c = ColorToRGB(AColor);
    auto ch = [Delta](int v) { return std::clamp(v + Delta, 0, 255); };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

int HexDigit(QChar C)
{
    // Any character other than 0-9, A-F or a-f gives -1.
    const ushort u = C.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

int ReadHexPair(const QString& Text, int Index)
{
    // For example, "FF8000" at index 2 reads "80", which is 128. A text shorter than Index + 2
    // gives a short part and raises. A leading "#" is not skipped, so it raises too.
    const QString part = Text.mid(Index, 2);
    if (part.size() == 2) {
        const int hi = HexDigit(part[0]);
        const int lo = HexDigit(part[1]);
        if (hi >= 0 && lo >= 0)
            return hi * 16 + lo;
    }
    throw EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(part));
}

// The desktop's icon sizes of small and large icons.
constexpr int SmallIconSize = 16;
constexpr int LargeIconSize = 32;

int Channel(TColor C, int Index)
{
    // Index 0 is red, 1 is green and any other value is blue.
    return Index == 0 ? GetRValue(C) : Index == 1 ? GetGValue(C) : GetBValue(C);
}

TColor GradColor(TColor From, TColor To, int I, int N)
{
    int c[3];
    for (int k = 0; k < 3; ++k) {
        // Each channel adds ceil(I * (To - From) / N). For example, 0 to 255 over N 4 gives 0, 64,
        // 128 and 192 for I 0 to 3, so the last line stops one step short of To.
        const double step = double(Channel(To, k) - Channel(From, k)) / N;
        c[k] = Channel(From, k) + static_cast<int>(std::ceil(I * step));
    }
    return RGB(c[0], c[1], c[2]);
}

} // namespace

TColor TqzGraphics::DarkerColor(TColor AColor, std::uint8_t n)
{
    // n is widened to int before it is negated, so 200 darkens by 200 rather than wrapping.
    return Shift(AColor, -n);
}

TColor TqzGraphics::LighterColor(TColor AColor, std::uint8_t n)
{
    return Shift(AColor, n);
}

std::uint8_t TqzGraphics::GetLightness(TColor AColor)
{
    const TColor c = ColorToRGB(AColor);
    const int mx = std::max({ GetRValue(c), GetGValue(c), GetBValue(c) });
    const int mn = std::min({ GetRValue(c), GetGValue(c), GetBValue(c) });
    // For example, white gives (510 * 240 + 255) / 510 = 240.5, which rounds half to even to 240.
    // Black gives 0.5, which rounds to 0.
    return static_cast<std::uint8_t>(RoundHalfEven(((mx + mn) * 240.0 + 255.0) / 510.0));
}

std::uint8_t TqzGraphics::GetSaturation(TColor AColor)
{
    const TColor c = ColorToRGB(AColor);
    const double mx = std::max({ GetRValue(c), GetGValue(c), GetBValue(c) });
    const double mn = std::min({ GetRValue(c), GetGValue(c), GetBValue(c) });
    // Equal extremes cover every grey, including black and white, whose zero mx + mn or zero 510 -
    // mx - mn would be divisors below.
    if (mx == mn)
        return 0;
    const double l = ((mx + mn) * 240.0 + 255.0) / 510.0;
    double s;
    // For example, pure red has l = 120.5, so it takes the second branch and gives (61200 + 127.5)
    // / 255 = 240.5, which rounds to 240.
    if (l <= 120.0)
        s = ((mx - mn) * 240.0 + (mx + mn) / 2.0) / (mx + mn);
    else
        s = ((mx - mn) * 240.0 + (510.0 - mx - mn) / 2.0) / (510.0 - mx - mn);
    return static_cast<std::uint8_t>(RoundHalfEven(s));
}

QString TqzGraphics::TColorToHex(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    // Each channel is padded to two lowercase hexadecimal digits and then upper-cased, so (255,
    // 128, 0) gives "FF8000".
    return QStringLiteral("%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

TColor TqzGraphics::HexToTColor(const QString& sColor)
{
    // Only the first six characters are read, and anything after them is ignored.
    const int r = ReadHexPair(sColor, 0);
    const int g = ReadHexPair(sColor, 2);
    const int b = ReadHexPair(sColor, 4);
    return RGB(r, g, b);
}

void TqzGraphics::GradHorizontal(TCanvas& Canvas, const TRect& Rect, TColor FromColor, TColor ToColor)
{
    // A zero or negative width draws nothing, which also keeps GradColor from dividing by zero.
    const int n = Rect.Width();
    if (n <= 0)
        return;
    const TColor from = ColorToRGB(FromColor);
    const TColor to = ColorToRGB(ToColor);
    for (int x = Rect.Left; x < Rect.Right; ++x) {
        Canvas.Pen().SetColor(GradColor(from, to, x - Rect.Left, n));
        Canvas.MoveTo(x, Rect.Top);
        Canvas.LineTo(x, Rect.Bottom);
    }
}

void TqzGraphics::GradVertical(TCanvas& Canvas, const TRect& Rect, TColor FromColor, TColor ToColor)
{
    const int n = Rect.Height();
    if (n <= 0)
        return;
    const TColor from = ColorToRGB(FromColor);
    const TColor to = ColorToRGB(ToColor);
    for (int y = Rect.Top; y < Rect.Bottom; ++y) {
        Canvas.Pen().SetColor(GradColor(from, to, y - Rect.Top, n));
        Canvas.MoveTo(Rect.Left, y);
        Canvas.LineTo(Rect.Right, y);
    }
}

void TqzGraphics::PaintGradient(TCanvas& GradCanvas, const TRect& GradRect, TColor CStart, TColor CEnd,
    TGradientOrientation Orientation, bool Flip)
{
    ::PaintGradient(GradCanvas, GradRect, CStart, CEnd, Orientation, Flip);
}

void TqzGraphics::DrawGradRow(TCanvas& GradCanvas, const TRect& GradRect, const TGradRow& Colors,
    TGradientOrientation Orientation, bool Flip)
{
    ::DrawGradRow(GradCanvas, GradRect, Colors, Orientation, Flip);
}

QString TqzGraphics::Rect2Str(const TRect& Rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(Rect.Left).arg(Rect.Top).arg(Rect.Right).arg(Rect.Bottom);
}

bool TqzGraphics::Str2Rect(const QByteArray& Size, TRect& Rect)
{
    // The appended comma lets the last part be read like the others. For example, "1,2,x" sets
    // Left 1, Top 2 and Right -1 with the result False, and Bottom becomes 0 because no comma is
    // left. Parts after the fourth are ignored.
    QByteArray rest = Size + ',';
    int* fields[] = { &Rect.Left, &Rect.Top, &Rect.Right, &Rect.Bottom };
    bool result = true;
    for (int* field : fields) {
        const int comma = rest.indexOf(',');
        if (comma < 0) {
            *field = 0;
            continue;
        }
        bool ok = false;
        const int value = rest.left(comma).toInt(&ok, 10);
        rest = rest.mid(comma + 1);
        if (ok) {
            *field = value;
        } else {
            *field = -1;
            result = false;
        }
    }
    return result;
}

TAdvRect TqzGraphics::RectToAdvRect(const TRect& Rect)
{
    // For example, (0, 0, 10, 5) gives Width 11 and Height 6.
    return { Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, Rect.Right - Rect.Left + 1,
        Rect.Bottom - Rect.Top + 1 };
}

TAdvRect TqzGraphics::FloatRectToAdvRect(const TRelRect& Rect)
{
    TAdvRect r;
    // Each value is rounded half to even before Right and Bottom are derived. For example, Left
    // 1.5 becomes 2 and Width 10.5 becomes 10, so Right is 11.
    r.Left = static_cast<std::int32_t>(RoundHalfEven(Rect.Left));
    r.Top = static_cast<std::int32_t>(RoundHalfEven(Rect.Top));
    r.Width = static_cast<std::int32_t>(RoundHalfEven(Rect.Width));
    r.Height = static_cast<std::int32_t>(RoundHalfEven(Rect.Height));
    r.Right = r.Left + r.Width - 1;
    r.Bottom = r.Top + r.Height - 1;
    return r;
}

int TqzGraphics::TwipsOrPixel(int coordinate, int resolution, bool twips)
{
    // Without a resolution there is nothing to convert by.
    if (!twips || resolution == 0)
        return coordinate;
    // For example, 48 pixels at 96 dots per inch give 48 / 96 * 1440 = 720 twips.
    return static_cast<int>(RoundHalfEven(double(coordinate) / resolution * 1440.0));
}

bool TqzGraphics::GetIconFromFile(const QString& FileName, TIcon& Icon, int SizeFlag)
{
    try {
        // Any SizeFlag other than 1 picks the large size.
        const int size = SizeFlag == 1 ? SmallIconSize : LargeIconSize;
        QString name = FileName;
        QString dummy;
        // For a name that does not exist, a blank file with the same extension is made in the
        // temporary folder, so the provider returns the icon for that file type. The id from
        // CreateId becomes part of its name.
        if (!QFileInfo::exists(FileName)) {
            const QString ext = QFileInfo(FileName).suffix();
            dummy = TqzFiles::GetTempPath() + QStringLiteral("qzDummy-") + TqzTools::CreateId()
                + QStringLiteral("~~~") + (ext.isEmpty() ? QString() : QStringLiteral(".") + ext);
            TqzFiles::CreateBlankFile(dummy);
            name = dummy;
        }
        QFileIconProvider provider;
        const QIcon icon = provider.icon(QFileInfo(name));
        // The temporary file is removed as soon as the icon has been read, before either return
        // below.
        if (!dummy.isEmpty())
            QFile::remove(dummy);
        if (icon.isNull())
            return false;
        Icon.AssignQIcon(icon, size);
        // The result reports whether assigning the icon produced an icon handle.
        return Icon.HandleAllocated();
    } catch (const std::exception&) {
        return false;
    }
}

bool TqzGraphics::GetIconFromExecutable(const QString& FileName, TIcon& Icon, int Index)
{
    QImageReader reader(FileName);
    // Only files in the icon format are read. Index 0 reads the first image without a jump.
    if (Index < 0 || !reader.canRead() || reader.format() != "ico")
        return false;
    if (Index > 0 && !reader.jumpToImage(Index))
        return false;
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    Icon.SetImage(image);
    return true;
}

QByteArray TqzGraphics::GetIconDataFromFile(const QString& FileName, int Width, int /*Height*/)
{
    TIcon icon;
    // Widths up to 16 request the small icon and larger widths the large one. Height is not used.
    if (!GetIconFromFile(FileName, icon, Width < 17 ? 1 : 0))
        return QByteArray();
    try {
        return icon.SaveToData();
    } catch (const std::exception&) {
        return QByteArray();
    }
}

bool TqzGraphics::GetJpegIconFromFile(const QString& FileName, const QString& Destination, bool Frame,
    TColor FrameColor, TColor BGColor, int Width, int Height, bool Centered)
{
    TIcon icon;
    if (!GetIconFromFile(FileName, icon, Width < 17 ? 1 : 0))
        return false;
    TBitmap bitmap(Width, Height);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Pen().SetColor(FrameColor);
    canvas.Brush().SetColor(BGColor);
    // With Frame, the pen outlines the picture and the brush fills its inside. Without it, the
    // brush fills the whole picture.
    if (Frame)
        canvas.Rectangle(0, 0, Width - 1, Height - 1);
    else
        canvas.FillRect(Rect(0, 0, Width, Height));
    if (Centered) {
        // For example, a 64 by 64 picture with a 32-pixel icon draws the icon at (16, 16). An icon
        // at least as wide as the picture is drawn at the top left.
        if (Width > icon.Width())
            canvas.Draw((Width - icon.Width()) / 2, (Height - icon.Height()) / 2, icon);
        else
            canvas.Draw(0, 0, icon);
    } else {
        // The icon is first drawn onto a bitmap of its own size so that StretchDraw can scale it
        // to the picture.
        TBitmap own(icon.Width(), icon.Height());
        own.Canvas().Draw(0, 0, icon);
        canvas.StretchDraw(Rect(0, 0, Width - 1, Height - 1), own);
    }
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(Destination);
    return true;
}

std::unique_ptr<TIcon> TqzGraphics::StringToIcon(const QByteArray& IconData)
{
    if (IconData.isEmpty())
        return nullptr;
    auto icon = std::make_unique<TIcon>();
    try {
        icon->LoadFromData(IconData);
    } catch (const std::exception&) {
    }
    return icon;
}

std::unique_ptr<TJPEGImage> TqzGraphics::StringToJpegImage(const QByteArray& ImageData)
{
    if (ImageData.isEmpty())
        return nullptr;
    auto image = std::make_unique<TJPEGImage>();
    try {
        image->LoadFromData(ImageData);
    } catch (const std::exception&) {
    }
    return image;
}

bool TqzGraphics::JPGToBMP(const QString& sourcePath, const QString& destinationPath, bool convertTo8Bit)
{
    try {
        TJPEGImage jpeg;
        // Quality and, with convertTo8Bit, the pixel format are set on the JPEG before loading.
        // The bitmap's own format is then set to 8 or 24 bits before saving.
        jpeg.SetCompressionQuality(100);
        if (convertTo8Bit)
            jpeg.SetPixelFormat(jf8Bit);
        jpeg.LoadFromFile(sourcePath);
        TBitmap bitmap;
        bitmap.LoadFromImage(jpeg.DIB());
        bitmap.SetPixelFormat(convertTo8Bit ? pf8bit : pf24bit);
        bitmap.SaveToFile(destinationPath);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString TqzGraphics::JPGToBMPInTemp(const QString& sourcePath, bool convertTo8Bit)
{
    QString name;
    try {
        // A failure while building the name returns empty before any conversion is tried.
        name = TqzFiles::GetTempPath() + QStringLiteral("qztocr") + TqzTools::CreateId()
            + QStringLiteral("~~~.bmp");
    } catch (const std::exception&) {
        return QString();
    }
    if (JPGToBMP(sourcePath, name, convertTo8Bit))
        return name;
    // A failed conversion leaves no file and no name that would point at one.
    QFile::remove(name);
    return QString();
}

bool TqzGraphics::AntialiasBitmap(TBitmap& Bitmap, const TRect& Rect, int Percent)
{
    // A negative percentage would divide by zero at -50 and overshoot below it.
    if (Percent < 0)
        return false;
    // The pixel format is changed to 24 bits even when the clipped area then turns out to be empty
    // and the function returns False.
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.Canvas().Brush().SetStyle(bsClear);
    TRect r;
    if (!IntersectRect(r, Rect, ::Rect(0, 0, Bitmap.Width(), Bitmap.Height())))
        return false;
    QImage& image = const_cast<QImage&>(Bitmap.Image());
    // Percent 0 leaves neighbours unchanged, and larger values pull them closer. ch moves from the
    // centre colour p towards the neighbour by 50 / (Percent + 50) of the gap. For example, p 200,
    // neighbour 100 and Percent 50 give 200 - 100 * 50 / 100 = 150, and Percent 150 gives 175.
    const int divisor = Percent + 50;
    auto blend = [&](QRgb p, QRgb* n) {
        // Neighbours with the same RGB are skipped, and alpha is ignored in the comparison.
        if ((*n & 0xFFFFFF) == (p & 0xFFFFFF))
            return;
        auto ch = [&](int pc, int nc) { return pc + (nc - pc) * 50 / divisor; };
        *n = qRgb(ch(qRed(p), qRed(*n)), ch(qGreen(p), qGreen(*n)), ch(qBlue(p), qBlue(*n)));
    };
    // Each pixel pulls its left, right, upper and lower neighbours within the clipped area towards
    // its own colour.
    for (int y = r.Top; y < r.Bottom; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.Left; x < r.Right; ++x) {
            // Blending writes into the image in place, so a pixel already changed as a neighbour
            // is read in its new colour when its own turn comes.
            const QRgb p = row[x];
            if (x > r.Left)
                blend(p, &row[x - 1]);
            if (x < r.Right - 1)
                blend(p, &row[x + 1]);
            if (y > r.Top)
                blend(p, reinterpret_cast<QRgb*>(image.scanLine(y - 1)) + x);
            if (y < r.Bottom - 1)
                blend(p, reinterpret_cast<QRgb*>(image.scanLine(y + 1)) + x);
        }
    }
    return true;
}

bool TqzGraphics::DropShadow(const void* /*Handle*/)
{
    return false;
}
