#pragma once

#include <QImage>
#include <QString>

// Encodes Image as a baseline JPEG (24-bit colour) with the quality 1..100 (values outside are
// clamped) and writes it to FileName. False when encoding or writing fails.
bool SaveJpegFile(const QImage& Image, const QString& FileName, int Quality);
