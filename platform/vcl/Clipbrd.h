#pragma once

#include <QString>

constexpr int CF_TEXT = 1;
constexpr int CF_UNICODETEXT = 13;

// The desktop's clipboard.
class TClipboard {
public:
    QString AsText() const;
    void SetAsText(const QString& Value);
    bool HasFormat(int Format) const;
    void Clear();
};

TClipboard* Clipboard();
