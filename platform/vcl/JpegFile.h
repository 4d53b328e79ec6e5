#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Encodes Image as a baseline JPEG (24-bit colour) with the quality 1..100 (values outside are
// clamped) and writes it to FileName. False when encoding or writing fails.
bool SaveJpegFile(const QImage& Image, const QString& FileName, int Quality);
// The same into memory; empty when encoding fails.
QByteArray EncodeJpeg(const QImage& Image, int Quality);
// Decodes JPEG data through libjpeg: an RGB32 image, or with Quantize an 8-bit indexed image whose
// colour table is libjpeg's quantised palette of at most 256 colours. A null image when the data
// is damaged or not a JPEG; never ends the process, whatever the data.
QImage DecodeJpegData(const QByteArray& Data, bool Quantize);
