/*
 * Converts between QImage and JPEG bytes through libjpeg, in memory or to a file. libjpeg reports
 * fatal errors by calling error_exit, which here longjmps back to a setjmp point in the caller,
 * which then destroys the codec state and reports failure through an empty result instead of
 * ending the process. Encoding always writes 24-bit RGB. Decoding gives RGB32 or, with Quantize,
 * an 8-bit image built from libjpeg's own palette. The decoder state sits in a heap DecodeJob
 * outside the function that calls setjmp.
 */
#include "platform/vcl/JpegFile.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>

namespace {

// Base must stay the first member: libjpeg hands OnError a pointer to Base, and it is cast back to
// the whole ErrorManager to reach Jump.
struct ErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

void OnError(j_common_ptr info)
{
    // Returns to the matching setjmp with the value 1, so the caller's error branch runs; libjpeg
    // must not continue after error_exit.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->Jump, 1);
}

// Warnings of damaged data are not printed; a damaged picture fails through OnError.
void OnMessage(j_common_ptr) { }

} // namespace

QByteArray EncodeJpeg(const QImage& Image, int Quality)
{
    if (Image.isNull())
        return QByteArray();
    // RGB888 gives exactly 3 bytes per pixel in R, G, B order, matching input_components = 3 and
    // JCS_RGB below, so scanlines can be handed to libjpeg directly.
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info {};
    ErrorManager error {};
    info.err = jpeg_std_error(&error.Base);
    error.Base.error_exit = OnError;
    // jpeg_mem_dest allocates and grows this buffer itself; it is released with std::free on both
    // the success and the error path.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nonzero only when OnError jumped back; a partly filled buffer is freed and an empty array
    // signals the failure.
    if (setjmp(error.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // The final TRUE limits quantisation tables to baseline values.
    jpeg_set_quality(&info, std::clamp(Quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row per call; next_scanline advances inside jpeg_write_scanlines.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied into the QByteArray before the libjpeg buffer is freed.
    QByteArray data(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return data;
}

bool SaveJpegFile(const QImage& Image, const QString& FileName, int Quality)
{
    const QByteArray data = EncodeJpeg(Image, Quality);
    // A null image or a failed encoding writes no file at all.
    if (data.isEmpty())
        return false;
    QFile file(FileName);
    // Truncate discards any longer old contents; flush pushes buffered bytes so a write error
    // shows up in the result.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size()
        && file.flush();
}

namespace {

// The decoder state lives outside the function that calls setjmp, so that nothing it holds is
// lost when libjpeg jumps back on an error.
struct DecodeJob {
    jpeg_decompress_struct Info {};
    ErrorManager Error {};
    QImage Image;
};

// Returns true only after every scanline is read into job.Image. Each failure path destroys the
// decompressor first.
bool Decode(DecodeJob& job, const QByteArray& Data, bool Quantize)
{
    job.Info.err = jpeg_std_error(&job.Error.Base);
    job.Error.Base.error_exit = OnError;
    job.Error.Base.output_message = OnMessage;
    if (setjmp(job.Error.Jump)) {
        jpeg_destroy_decompress(&job.Info);
        return false;
    }
    jpeg_create_decompress(&job.Info);
    // The source points straight into Data without copying, so Data must outlive the decoding.
    jpeg_mem_src(&job.Info, reinterpret_cast<const unsigned char*>(Data.constData()),
        static_cast<unsigned long>(Data.size()));
    jpeg_read_header(&job.Info, TRUE);
    // Asking for RGB makes greyscale and YCbCr files give 3 components, which the check below
    // requires for the unquantised path.
    job.Info.out_color_space = JCS_RGB;
    if (Quantize) {
        job.Info.quantize_colors = TRUE;
        job.Info.desired_number_of_colors = 256;
        // Two-pass quantisation chooses a palette from the image itself, and Floyd-Steinberg
        // dithering spreads the error across pixels.
        job.Info.two_pass_quantize = TRUE;
        job.Info.dither_mode = JDITHER_FS;
    }
    jpeg_start_decompress(&job.Info);
    const int width = static_cast<int>(job.Info.output_width);
    const int height = static_cast<int>(job.Info.output_height);
    // Zero dimensions or any other component count are refused rather than written into a
    // 3-byte-per-pixel image.
    if (width <= 0 || height <= 0 || (!Quantize && job.Info.output_components != 3)) {
        jpeg_destroy_decompress(&job.Info);
        return false;
    }
    if (Quantize) {
        job.Image = QImage(width, height, QImage::Format_Indexed8);
        QList<QRgb> table;
        // colormap holds one row per channel, so entry i is colormap[0][i], colormap[1][i],
        // colormap[2][i]; actual_number_of_colors may be below 256.
        for (int i = 0; i < job.Info.actual_number_of_colors; ++i)
            table.append(qRgb(job.Info.colormap[0][i], job.Info.colormap[1][i], job.Info.colormap[2][i]));
        job.Image.setColorTable(table);
    } else {
        job.Image = QImage(width, height, QImage::Format_RGB888);
    }
    // QImage gives a null image when it cannot allocate the pixels, as with very large header
    // dimensions.
    if (job.Image.isNull()) {
        jpeg_destroy_decompress(&job.Info);
        return false;
    }
    while (job.Info.output_scanline < job.Info.output_height) {
        // libjpeg writes each decoded row straight into the image's scanline: 3 bytes per pixel
        // for RGB888, one palette index per pixel for Indexed8.
        JSAMPROW row = job.Image.scanLine(static_cast<int>(job.Info.output_scanline));
        jpeg_read_scanlines(&job.Info, &row, 1);
    }
    jpeg_finish_decompress(&job.Info);
    jpeg_destroy_decompress(&job.Info);
    return true;
}

} // namespace

QImage DecodeJpegData(const QByteArray& Data, bool Quantize)
{
    if (Data.isEmpty())
        return QImage();
    // Allocating the job on the heap keeps its state outside Decode's stack frame, which the
    // longjmp unwinds.
    auto job = std::make_unique<DecodeJob>();
    if (!Decode(*job, Data, Quantize))
        return QImage();
    // The quantised image is returned as is so its palette survives; the RGB one becomes RGB32.
    return Quantize ? job->Image : job->Image.convertToFormat(QImage::Format_RGB32);
}
