/*
 * Holds an icon as one ARGB32 QImage and moves it in and out of the icon file format through Qt's
 * image reader and writer. Assign, AssignQIcon, LoadFromData and LoadFromFile all end in SetImage,
 * which converts the format and calls Changed. Saving goes the other way through SaveToData.
 */
#include "platform/vcl/Icon.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>

void TIcon::Assign(const TIcon& Source)
{
    // Assigning an icon to itself does nothing and does not call Changed.
    if (&Source != this)
        SetImage(Source.FImage);
}

void TIcon::SetImage(const QImage& Value)
{
    // A null picture stays null, so HandleAllocated turns false.
    FImage = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_ARGB32);
    Changed();
}

void TIcon::AssignQIcon(const QIcon& Value, int Size)
{
    SetImage(Value.isNull() ? QImage() : Value.pixmap(Size, Size).toImage());
}

void TIcon::LoadFromData(const QByteArray& Data)
{
    QBuffer buffer;
    buffer.setData(Data);
    buffer.open(QIODevice::ReadOnly);
    // The reader is asked for the icon format, and the picture it reads is the one loaded.
    QImageReader reader(&buffer, "ICO");
    const QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
    SetImage(image);
}

void TIcon::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInvalidGraphic(QStringLiteral("Cannot open icon file ") + FileName);
    LoadFromData(file.readAll());
}

QByteArray TIcon::SaveToData() const
{
    QByteArray data;
    // An empty icon returns empty data without running the writer, so SaveToFile then writes an
    // empty file.
    if (FImage.isNull())
        return data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!FImage.save(&buffer, "ICO"))
        throw EInvalidGraphic(QStringLiteral("Cannot write icon"));
    return data;
}

void TIcon::SaveToFile(const QString& FileName) const
{
    const QByteArray data = SaveToData();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EInvalidGraphic(QStringLiteral("Cannot write icon file ") + FileName);
}
