#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

// A list of pictures of one size, addressed by index.
class TCustomImageList : public TComponent {
    QZ_CLASS(TCustomImageList, TComponent)
public:
    explicit TCustomImageList(TComponent* AOwner);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changing the size empties the list, as on the platform.
    void SetWidth(int Value);
    void SetHeight(int Value);
    int Count() const { return static_cast<int>(FImages.size()); }

    // Adds a picture scaled to the list's size; returns its index.
    int Add(const QImage& Image);
    // Adds a picture from a file or a Qt resource path (":/..."); -1 when it cannot be read.
    int AddFromFile(const QString& FileName);
    // Cuts a strip of pictures of the list's width into single pictures; returns the first index.
    int AddStrip(const QImage& Strip);
    void Replace(int Index, const QImage& Image);
    void Delete(int Index);
    void Clear();

    // The picture at Index; an empty image for an index out of range.
    QImage Image(int Index) const;
    QPixmap Pixmap(int Index) const;
    QIcon Icon(int Index) const;
    // Draws the picture at (X, Y) with its transparency; a disabled picture is drawn grey.
    void Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled = true) const;
    // Copies the picture into Bitmap; false for an index out of range.
    bool GetBitmap(int Index, TBitmap& Bitmap) const;

    // Change links: each registered call runs when pictures are added, replaced or removed.
    void RegisterChanges(const void* Link, std::function<void()> OnChange);
    void UnRegisterChanges(const void* Link);

private:
    void Change();
    std::vector<std::pair<const void*, std::function<void()>>> FChangeLinks;
    QImage Fit(const QImage& Image) const;
    int FWidth = 16;
    int FHeight = 16;
    std::vector<QImage> FImages;
};

class TImageList : public TCustomImageList {
    QZ_CLASS(TImageList, TCustomImageList)
public:
    explicit TImageList(TComponent* AOwner);
};
