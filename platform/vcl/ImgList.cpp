/*
 * Keeps a list of premultiplied ARGB pictures, each scaled to the list's Width by Height, and runs
 * the registered change links after every add, replace, delete or clear. Pictures go in through
 * Add, which scales them with Fit, and come out by index as a QImage, QPixmap, QIcon, drawn
 * picture or TBitmap. An index out of range gives an empty result on the way out, but raises
 * EListError in Replace and Delete.
 */
#include "platform/vcl/ImgList.h"

#include "platform/rtl/SysUtils.h"

TCustomImageList::TCustomImageList(TComponent* AOwner)
    : TComponent(AOwner)
{
}

void TCustomImageList::SetWidth(int Value)
{
    // Sizes of zero or less and the current size are ignored; a new size clears the list, which
    // also runs the change links.
    if (Value == FWidth || Value <= 0)
        return;
    FWidth = Value;
    Clear();
}

void TCustomImageList::SetHeight(int Value)
{
    if (Value == FHeight || Value <= 0)
        return;
    FHeight = Value;
    Clear();
}

QImage TCustomImageList::Fit(const QImage& Image) const
{
    QImage img = Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (img.width() != FWidth || img.height() != FHeight)
        img = img.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

int TCustomImageList::Add(const QImage& Image)
{
    // A null picture is stored as an empty slot so it still takes an index.
    FImages.push_back(Image.isNull() ? QImage() : Fit(Image));
    Change();
    return Count() - 1;
}

int TCustomImageList::AddFromFile(const QString& FileName)
{
    QImage img(FileName);
    if (img.isNull())
        return -1;
    return Add(img);
}

int TCustomImageList::AddStrip(const QImage& Strip)
{
    if (Strip.isNull() || Strip.width() < FWidth)
        return -1;
    int first = Count();
    // Only whole FWidth-wide pieces are cut, and each keeps the strip's height until Add scales
    // it. For example, a 40-pixel strip at width 16 gives pieces at x 0 and 16, and the last 8
    // pixels are dropped.
    for (int x = 0; x + FWidth <= Strip.width(); x += FWidth)
        Add(Strip.copy(x, 0, FWidth, Strip.height()));
    return first;
}

void TCustomImageList::Replace(int Index, const QImage& Image)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("Invalid image list index (%1)").arg(Index));
    FImages[static_cast<size_t>(Index)] = Fit(Image);
    Change();
}

void TCustomImageList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("Invalid image list index (%1)").arg(Index));
    FImages.erase(FImages.begin() + Index);
    Change();
}

void TCustomImageList::Clear()
{
    FImages.clear();
    Change();
}

void TCustomImageList::RegisterChanges(const void* Link, std::function<void()> OnChange)
{
    // Registering the same link again replaces its call.
    UnRegisterChanges(Link);
    FChangeLinks.emplace_back(Link, std::move(OnChange));
}

void TCustomImageList::UnRegisterChanges(const void* Link)
{
    std::erase_if(FChangeLinks, [Link](const auto& l) { return l.first == Link; });
}

void TCustomImageList::Change()
{
    // A copy: a link may unregister itself while it runs.
    const auto links = FChangeLinks;
    for (const auto& l : links)
        if (l.second)
            l.second();
}

QImage TCustomImageList::Image(int Index) const
{
    if (Index < 0 || Index >= Count())
        return QImage();
    return FImages[static_cast<size_t>(Index)];
}

QPixmap TCustomImageList::Pixmap(int Index) const
{
    QImage img = Image(Index);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QIcon TCustomImageList::Icon(int Index) const
{
    QPixmap p = Pixmap(Index);
    return p.isNull() ? QIcon() : QIcon(p);
}

void TCustomImageList::Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled) const
{
    QImage img = Image(Index);
    if (img.isNull())
        return;
    if (!Enabled) {
        // The conversion removes premultiplication, so qGray works on the true colours while each
        // pixel's alpha is kept.
        QImage grey = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                int g = qGray(line[x]);
                line[x] = qRgba(g, g, g, qAlpha(line[x]));
            }
        }
        img = grey;
    }
    Canvas.DrawImage(X, Y, img);
}

bool TCustomImageList::GetBitmap(int Index, TBitmap& Bitmap) const
{
    QImage img = Image(Index);
    if (img.isNull())
        return false;
    Bitmap.LoadFromImage(img);
    return true;
}

TImageList::TImageList(TComponent* AOwner)
    : TCustomImageList(AOwner)
{
}
