#include "platform/vcl/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
    if (Format == CF_TEXT || Format == CF_UNICODETEXT)
        return d->hasText();
    return false;
}

void TClipboard::Clear()
{
    QGuiApplication::clipboard()->clear();
}

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}
