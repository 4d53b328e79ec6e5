/*
 * Paints linear and radial colour gradients on a canvas, reads the running program's version
 * strings, and decodes JPEG data into a QImage through libjpeg. Gradients blend each colour
 * channel from the start colour by a rounded share of the channel difference. DrawGradRow cuts a
 * rectangle into equal segments and hands each pair of neighbouring stops to PaintGradient.
 * libjpeg errors travel by longjmp back into DecodeInto, which cleans up and reports failure.
 * DecodeJpeg then copies the decoded packed RGB rows into a 32-bit image.
 */
#include "controls/qzVCLTools.h"

#include "foundation/qzToolsSystem.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

QString RunningModuleFileName()
{
    return QCoreApplication::applicationFilePath();
}

int ShiftedChannel(TColor C, int Shift)
{
    return (C >> Shift) & 0xFF;
}

// Adds Num/Den of each channel difference in D to A's channel and repacks the three bytes; with
// Num between 0 and Den the result stays between the two end colours. Example: channel 16,
// difference 100, Num 1, Den 4 gives 16 + 25 = 41.
TColor Mix(TColor A, const int D[3], double Num, double Den)
{
    TColor result = 0;
    for (int k = 0; k < 3; ++k) {
        // Halves go to the even neighbour (the default rounding mode).
        const int v = ShiftedChannel(A, 8 * k) + static_cast<int>(std::nearbyint(Num * D[k] / Den));
        result |= (v & 0xFF) << (8 * k);
    }
    return result;
}

// ---- libjpeg

struct JpegError {
    // Must stay the first member: libjpeg holds a pointer to it, and JpegErrorExit casts that
    // pointer back to the whole JpegError to reach Jump.
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};

void JpegErrorExit(j_common_ptr Info)
{
    // The library's default ends the process; go back to the decoder instead.
    std::longjmp(reinterpret_cast<JpegError*>(Info->err)->Jump, 1);
}

// Swallows the library's warnings instead of printing them.
void JpegOutputMessage(j_common_ptr) { }

// Only plain data lives here: the decoder jumps back into DecodeInto on errors.
struct JpegJob {
    jpeg_decompress_struct Info;
    JpegError Error;
    unsigned char* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
};

bool DecodeInto(JpegJob* Job, const unsigned char* Data, unsigned long Size)
{
    Job->Info.err = jpeg_std_error(&Job->Error.Mgr);
    Job->Error.Mgr.error_exit = JpegErrorExit;
    Job->Error.Mgr.output_message = JpegOutputMessage;
    // Nonzero only when JpegErrorExit jumps back from inside a libjpeg call; the descriptor is
    // destroyed and any pixel buffer freed, so the caller just sees False.
    if (setjmp(Job->Error.Jump)) {
        jpeg_destroy_decompress(&Job->Info);
        std::free(Job->Pixels);
        Job->Pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&Job->Info);
    jpeg_mem_src(&Job->Info, Data, Size);
    jpeg_read_header(&Job->Info, TRUE);
    Job->Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Job->Info);
    const unsigned long width = Job->Info.output_width;
    const unsigned long height = Job->Info.output_height;
    // A damaged header must not ask for gigabytes.
    if (Job->Info.output_components != 3 || width == 0 || height == 0 || width * height > (1ul << 26)) {
        jpeg_destroy_decompress(&Job->Info);
        return false;
    }
    Job->Pixels = static_cast<unsigned char*>(std::malloc(width * height * 3));
    if (Job->Pixels == nullptr) {
        jpeg_destroy_decompress(&Job->Info);
        return false;
    }
    Job->Width = static_cast<int>(width);
    Job->Height = static_cast<int>(height);
    while (Job->Info.output_scanline < Job->Info.output_height) {
        // output_scanline counts the rows delivered so far, so each call fills the next row at
        // offset row × width × 3.
        JSAMPROW row = Job->Pixels + static_cast<size_t>(Job->Info.output_scanline) * width * 3;
        jpeg_read_scanlines(&Job->Info, &row, 1);
    }
    jpeg_finish_decompress(&Job->Info);
    jpeg_destroy_decompress(&Job->Info);
    return true;
}

} // namespace

TModuleFileNameFunc ModuleFileNameFunc = RunningModuleFileName;

bool ReadFileInfo(const QString& FileName, TFileInfo& Info)
{
    return ReadVersionStrings(FileName, Info, QStringLiteral("Comment"), false);
}

QString GetModuleFileDescription()
{
    TFileInfo info;
    if (ReadFileInfo(ModuleFileNameFunc(), info))
        return info.FileDescription;
    return QStringLiteral("Unknown");
}

void PaintGradient(TCanvas& GradCanvas, const TRect& GradRect, TColor CStart, TColor CEnd,
    TGradientOrientation Orientation, bool Flip)
{
    // ColorToRGB turns system colours into plain RGB before the channels are split; Flip only
    // swaps the ends.
    TColor a = ColorToRGB(CStart);
    TColor b = ColorToRGB(CEnd);
    if (Flip)
        std::swap(a, b);
    const int d[3]
        = { ShiftedChannel(b, 0) - ShiftedChannel(a, 0), ShiftedChannel(b, 8) - ShiftedChannel(a, 8), ShiftedChannel(b, 16) - ShiftedChannel(a, 16) };
    const TColor oldPen = GradCanvas.Pen().Color();
    switch (Orientation) {
    case goLeft2Right:
    case goTop2Bottom: {
        const bool horizontal = Orientation == goLeft2Right;
        const int n = horizontal ? GradRect.Width() : GradRect.Height();
        if (n == 0)
            break;
        // Draws n + 1 lines so both outer edges are painted, i = 0 in the start colour and i = n
        // in the end colour; width 4 with a channel running from 0 to 200 gives 0, 50, 100, 150,
        // 200. The zero check above spares Mix a division by zero.
        for (int i = 0; i <= n; ++i) {
            GradCanvas.Pen().SetColor(Mix(a, d, i, n));
            if (horizontal) {
                GradCanvas.MoveTo(GradRect.Left + i, GradRect.Top);
                GradCanvas.LineTo(GradRect.Left + i, GradRect.Bottom);
            } else {
                GradCanvas.MoveTo(GradRect.Left, GradRect.Top + i);
                GradCanvas.LineTo(GradRect.Right, GradRect.Top + i);
            }
        }
        break;
    }
    case goRadInner2Outer: {
        // The circle is centred r pixels in from the top-left corner, so on a non-square rectangle
        // it sits at the left or top end, and pixels beyond r keep their colour; a pixel at
        // offsets (6, 8) with r = 10 lies at distance 10 and gets the full end colour.
        const int r = std::min(GradRect.Width(), GradRect.Height()) / 2;
        if (r == 0)
            break;
        const int cx = GradRect.Left + r;
        const int cy = GradRect.Top + r;
        for (int x = GradRect.Left; x <= GradRect.Right; ++x)
            for (int y = GradRect.Top; y <= GradRect.Bottom; ++y) {
                const double dist = std::hypot(double(x - cx), double(y - cy));
                if (dist <= r)
                    GradCanvas.SetPixels(x, y, Mix(a, d, dist, r));
            }
        break;
    }
    }
    GradCanvas.Pen().SetColor(oldPen);
}

void DrawGradRow(TCanvas& GradCanvas, const TRect& GradRect, const TGradRow& Colors,
    TGradientOrientation Orientation, bool Flip)
{
    if (Orientation == goRadInner2Outer || Colors.size() < 2)
        return;
    TGradRow stops = Colors;
    if (Flip)
        std::reverse(stops.begin(), stops.end());
    // k + 1 stops give k segments of extent / k pixels, painted unflipped because the stops were
    // already reversed; extent 100 with three stops gives segments 0–50 and 50–100, whose shared
    // line gets the middle stop from both. When extent is below k, step is 0 and nothing is drawn.
    const int k = static_cast<int>(stops.size()) - 1;
    const bool horizontal = Orientation == goLeft2Right;
    const int extent = horizontal ? GradRect.Width() : GradRect.Height();
    const int step = extent / k;
    for (int i = 0; i < k; ++i) {
        TRect part = GradRect;
        if (horizontal) {
            part.Left = GradRect.Left + i * step;
            part.Right = part.Left + step;
        } else {
            part.Top = GradRect.Top + i * step;
            part.Bottom = part.Top + step;
        }
        PaintGradient(GradCanvas, part, stops[i], stops[i + 1], Orientation, false);
    }
}

QImage DecodeJpeg(const QByteArray& Data)
{
    if (Data.isEmpty())
        return QImage();
    JpegJob job;
    std::memset(&job.Info, 0, sizeof(job.Info));
    if (!DecodeInto(&job, reinterpret_cast<const unsigned char*>(Data.constData()),
            static_cast<unsigned long>(Data.size())))
        return QImage();
    QImage image(job.Width, job.Height, QImage::Format_RGB32);
    // Each three-byte RGB pixel from DecodeInto is widened to a 32-bit QRgb; the buffer came from
    // malloc, so it is released with free once copied.
    for (int y = 0; y < job.Height; ++y) {
        const unsigned char* src = job.Pixels + static_cast<size_t>(y) * job.Width * 3;
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < job.Width; ++x)
            dst[x] = qRgb(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
    }
    std::free(job.Pixels);
    return image;
}
