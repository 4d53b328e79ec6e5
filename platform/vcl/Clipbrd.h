#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

constexpr int CF_TEXT = 1;
constexpr int CF_UNICODETEXT = 13;

// The desktop's clipboard.
class TClipboard {
public:
    QString AsText() const;
    void SetAsText(const QString& Value);
    bool HasFormat(int Format) const;
    void Clear();
    // Text and further formats (MIME type, bytes) in one step, so the clipboard is emptied once.
    void SetAsTextAndFormats(const QString& Text, const QList<std::pair<QString, QByteArray>>& Formats);
    // The bytes stored under a MIME type; empty when there are none.
    QByteArray AsFormat(const QString& MimeType) const;
};

TClipboard* Clipboard();
