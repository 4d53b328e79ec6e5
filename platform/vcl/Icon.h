#pragma once

// Icons: one picture with an alpha channel, read and written in the icon file format.

#include "platform/vcl/Graphics.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>

class TIcon : public TGraphic {
public:
    TIcon() = default;
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    QImage ToImage() const override { return FImage; }

    void Assign(const TIcon& Source);
    // Takes the picture (what the platform does when it is handed an icon's handle); none empties
    // the icon.
    void SetImage(const QImage& Value);
    // The icon's picture at Size by Size pixels, taken from a Qt icon.
    void AssignQIcon(const QIcon& Value, int Size);
    bool HandleAllocated() const { return !FImage.isNull(); }

    // Raise EInvalidGraphic when the data is not an icon or a file cannot be read or written.
    void LoadFromData(const QByteArray& Data);
    void LoadFromFile(const QString& FileName);
    // The icon file format (an empty icon gives no data).
    QByteArray SaveToData() const;
    void SaveToFile(const QString& FileName) const;

private:
    QImage FImage;
};
