#pragma once

#include "controls/qzVCLTools.h"
#include "foundation/qzTypes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/Jpeg.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// Graphics helpers: colour shades, lightness and saturation, hexadecimal colour texts, gradients,
// rectangle texts, twips, icons and JPEG and bitmap images.
class TqzGraphics final {
public:
    TqzGraphics() = delete;

    // The resolved colour with N taken from (or added to) each channel, kept within 0..255.
    static TColor DarkerColor(TColor AColor, std::uint8_t n);
    static TColor LighterColor(TColor AColor, std::uint8_t n);
    // Lightness and saturation on the 0..240 scale.
    static std::uint8_t GetLightness(TColor AColor);
    static std::uint8_t GetSaturation(TColor AColor);
    // "RRGGBB", red first, upper-case.
    static QString TColorToHex(TColor Color);
    // The reverse; raises EConvertError when the first six characters are not hexadecimal digits.
    static TColor HexToTColor(const QString& sColor);

    // One vertical (horizontal) line per column (row) of Rect, each channel stepping evenly from
    // FromColor towards ToColor.
    static void GradHorizontal(TCanvas& Canvas, const TRect& Rect, TColor FromColor, TColor ToColor);
    static void GradVertical(TCanvas& Canvas, const TRect& Rect, TColor FromColor, TColor ToColor);
    static void PaintGradient(TCanvas& GradCanvas, const TRect& GradRect, TColor CStart, TColor CEnd,
        TGradientOrientation Orientation, bool Flip);
    static void DrawGradRow(TCanvas& GradCanvas, const TRect& GradRect, const TGradRow& Colors,
        TGradientOrientation Orientation, bool Flip);

    // "left,top,right,bottom".
    static QString Rect2Str(const TRect& Rect);
    // The reverse: missing parts are 0, unreadable ones -1 and make the result False.
    static bool Str2Rect(const QByteArray& Size, TRect& Rect);
    // Width and Height count both edges.
    static TAdvRect RectToAdvRect(const TRect& Rect);
    static TAdvRect FloatRectToAdvRect(const TRelRect& Rect);
    // The coordinate in twips at the resolution (dots per inch), or unchanged without twips.
    static int TwipsOrPixel(int coordinate, int resolution, bool twips);

    // The desktop's icon for the file (SizeFlag 1 small, 0 large); a file that does not exist
    // gives the icon of its extension. True when there is one.
    static bool GetIconFromFile(const QString& FileName, TIcon& Icon, int SizeFlag);
    // Icon number Index of an icon file; executables here carry no icons.
    static bool GetIconFromExecutable(const QString& FileName, TIcon& Icon, int Index);
    // The file's icon in the icon file format; empty when there is none.
    static QByteArray GetIconDataFromFile(const QString& FileName, int Width, int Height);
    // The file's icon drawn on a Width by Height picture, saved as a JPEG file.
    static bool GetJpegIconFromFile(const QString& FileName, const QString& Destination, bool Frame,
        TColor FrameColor, TColor BGColor, int Width, int Height, bool Centered);
    // None for no data; a picture that cannot be read leaves the object empty.
    static std::unique_ptr<TIcon> StringToIcon(const QByteArray& IconData);
    static std::unique_ptr<TJPEGImage> StringToJpegImage(const QByteArray& ImageData);
    // Converts a JPEG file into a bitmap file (with convertTo8Bit, 8 bits with a 256-colour
    // palette); False on any failure.
    static bool JPGToBMP(const QString& sourcePath, const QString& destinationPath, bool convertTo8Bit);
    // JPGToBMP into a new file of the temporary folder; its name, or empty (and no file) when the
    // conversion fails.
    static QString JPGToBMPInTemp(const QString& sourcePath, bool convertTo8Bit);
    // Softens the edges inside Rect (clipped to the bitmap) by blending each pixel's neighbours
    // towards it; False for a negative Percent or an empty area, which change nothing.
    static bool AntialiasBitmap(TBitmap& Bitmap, const TRect& Rect, int Percent);
    // Window managers draw their own shadows here: always False.
    static bool DropShadow(const void* Handle);
};
