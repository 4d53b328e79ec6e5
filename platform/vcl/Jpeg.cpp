/*
 * TJPEGImage holds a picture in two forms: compressed JPEG bytes in FData and a decoded QImage in
 * FImage. Either form, or both, may be present. Loading fills FData and decodes it at once.
 * Assigning a bitmap keeps only FImage, and JPEGNeeded encodes it with FCompressionQuality the
 * first time the bytes are asked for, so SaveToData and SaveToFile work whichever form came in.
 * Decoding and encoding go through DecodeJpegData and EncodeJpeg.
 */
#include "platform/vcl/Jpeg.h"

#include "platform/vcl/JpegFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

int TJPEGImage::Width() const
{
    return FImage.width();
}

int TJPEGImage::Height() const
{
    return FImage.height();
}

bool TJPEGImage::Empty() const
{
    // Empty only when neither form is present; a picture not yet compressed still counts as an
    // image.
    return FImage.isNull() && FData.isEmpty();
}

QImage TJPEGImage::ToImage() const
{
    return FImage.isNull() ? QImage() : FImage.convertToFormat(QImage::Format_ARGB32);
}

QImage TJPEGImage::DIB() const
{
    return FImage;
}

void TJPEGImage::SetCompressionQuality(int Value)
{
    // Out-of-range values are clamped, so 0 becomes 1 and 150 becomes 100.
    FCompressionQuality = std::clamp(Value, 1, 100);
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    FPixelFormat = Value;
    // With compressed data the picture is decoded again in the new format; without it, only a
    // switch to jf8Bit converts the picture it holds, and a switch back to jf24Bit keeps the 8-bit
    // picture.
    if (!FData.isEmpty())
        Decode();
    else if (!FImage.isNull() && Value == jf8Bit)
        FImage = FImage.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    Changed();
}

void TJPEGImage::Assign(const TBitmap& Source)
{
    FImage = Source.Image().convertToFormat(QImage::Format_RGB32);
    // Dropping the old bytes makes the next JPEGNeeded encode this bitmap instead of returning
    // stale data.
    FData.clear();
    Changed();
}

void TJPEGImage::Assign(const TJPEGImage& Source)
{
    if (&Source == this)
        return;
    FData = Source.FData;
    FImage = Source.FImage;
    FCompressionQuality = Source.FCompressionQuality;
    FPixelFormat = Source.FPixelFormat;
    FPerformance = Source.FPerformance;
    Changed();
}

void TJPEGImage::JPEGNeeded()
{
    // Existing data is kept as is, and nothing is done when there is no picture to encode.
    if (!FData.isEmpty() || FImage.isNull())
        return;
    FData = EncodeJpeg(FImage, FCompressionQuality);
    if (FData.isEmpty())
        throw EInvalidGraphic(QStringLiteral("JPEG image cannot be compressed"));
}

void TJPEGImage::DIBNeeded()
{
    if (FImage.isNull() && !FData.isEmpty())
        Decode();
}

void TJPEGImage::Decode()
{
    QImage image = DecodeJpegData(FData, FPixelFormat == jf8Bit);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("JPEG image is not valid"));
    FImage = image;
}

void TJPEGImage::LoadFromData(const QByteArray& Data)
{
    // Decode assigns FImage only on success, so restoring FData on failure leaves both forms as
    // they were before the call.
    const QByteArray old = FData;
    FData = Data;
    try {
        Decode();
    } catch (...) {
        FData = old;
        throw;
    }
    Changed();
}

void TJPEGImage::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInvalidGraphic(QStringLiteral("Cannot open JPEG file ") + FileName);
    LoadFromData(file.readAll());
}

QByteArray TJPEGImage::SaveToData()
{
    JPEGNeeded();
    return FData;
}

void TJPEGImage::SaveToFile(const QString& FileName)
{
    const QByteArray data = SaveToData();
    QSaveFile file(FileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EInvalidGraphic(QStringLiteral("Cannot write JPEG file ") + FileName);
}
