/*
 * Maps clipboard calls straight onto the application's QClipboard; each call reads or writes the
 * desktop clipboard at once and nothing is cached. HasFormat recognises only text, and any other
 * data is exchanged as a MIME type with its bytes.
 */
#include "platform/vcl/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

QString TClipboard::AsText() const
{
    return QGuiApplication::clipboard()->text();
}

void TClipboard::SetAsText(const QString& Value)
{
    QGuiApplication::clipboard()->setText(Value);
}

bool TClipboard::HasFormat(int Format) const
{
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (!d)
        return false;
    // CF_TEXT and CF_UNICODETEXT both mean Qt's text; every other format number is reported as
    // absent.
    if (Format == CF_TEXT || Format == CF_UNICODETEXT)
        return d->hasText();
    return false;
}

void TClipboard::Clear()
{
    QGuiApplication::clipboard()->clear();
}

void TClipboard::SetAsTextAndFormats(
    const QString& Text, const QList<std::pair<QString, QByteArray>>& Formats)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(Text);
    for (const auto& [mimeType, bytes] : Formats)
        data->setData(mimeType, bytes);
    // The clipboard takes ownership of the MIME data, so the pointer is released rather than
    // deleted here.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

QByteArray TClipboard::AsFormat(const QString& MimeType) const
{
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    return d ? d->data(MimeType) : QByteArray();
}

TClipboard* Clipboard()
{
    // A single shared instance, created on first use.
    static TClipboard clipboard;
    return &clipboard;
}
