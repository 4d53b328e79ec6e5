#pragma once

// JPEG images: compressed data and the decoded picture, coded through libjpeg.

#include "platform/vcl/Graphics.h"

#include <QByteArray>
#include <QImage>
#include <QString>

enum TJPEGPixelFormat { jf24Bit, jf8Bit };
enum TJPEGPerformance { jpBestQuality, jpBestSpeed };

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    // The decoded picture as a 32-bit image.
    QImage ToImage() const override;
    // The decoded picture as it is kept: 32-bit, or 8-bit indexed with libjpeg's quantised
    // palette of at most 256 colours when PixelFormat is jf8Bit.
    QImage DIB() const;

    // 1..100, used when a picture is compressed.
    int CompressionQuality() const { return FCompressionQuality; }
    void SetCompressionQuality(int Value);
    // jf8Bit decodes into 256 colours; changing it decodes the data again.
    TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TJPEGPixelFormat Value);
    TJPEGPerformance Performance() const { return FPerformance; }
    void SetPerformance(TJPEGPerformance Value) { FPerformance = Value; }

    // Takes the bitmap's picture; the JPEG data is made from it when needed.
    void Assign(const TBitmap& Source);
    void Assign(const TJPEGImage& Source);
    // Makes the compressed data from the picture (JPEGNeeded) and the picture from the data
    // (DIBNeeded).
    void JPEGNeeded();
    void DIBNeeded();
    void Compress() { JPEGNeeded(); }
    const QByteArray& Data() const { return FData; }

    // Raise EInvalidGraphic when the data is not a JPEG image or a file cannot be read or written.
    void LoadFromData(const QByteArray& Data);
    void LoadFromFile(const QString& FileName);
    QByteArray SaveToData();
    void SaveToFile(const QString& FileName);

private:
    void Decode();

    QByteArray FData;
    QImage FImage;
    int FCompressionQuality = 90;
    TJPEGPixelFormat FPixelFormat = jf24Bit;
    TJPEGPerformance FPerformance = jpBestQuality;
};
