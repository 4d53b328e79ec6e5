#include "foundation/qzStringsMail.h"

#include "foundation/qzStringsReplace.h"

#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace {

char PrintableHexDigit(int value)
{
    return "0123456789ABCDEF"[value & 0xF];
}

int PrintableHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray Escape(int code)
{
    const char text[] = { '=', PrintableHexDigit(code >> 4), PrintableHexDigit(code) };
    return QByteArray(text, 3);
}

// A rich-text document that never loads a resource: images, style sheets and the like stay empty,
// so a reference to a local file (even one that never ends) or a URL is never read.
class TTextOnlyDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        (void)type;
        (void)name;
        return QVariant();
    }
};

} // namespace

QByteArray TqzStringsMail::ReplaceQuotedPrintableSimple(const QByteArray& Content)
{
    QByteArray text = Content;
    auto replaceCode = [&text](int code, const QByteArray& with) {
        if (text.contains('='))
            text = TqzStringsReplace::ReplaceA(text, Escape(code), with, true);
    };
    for (int code = 0x00; code <= 0x1F; ++code)
        replaceCode(code, QByteArray());
    for (int code : { 0x20, 0x2C, 0x2E, 0x3D, 0x7E })
        replaceCode(code, QByteArray(1, static_cast<char>(code)));
    for (int code = 0x7F; code <= 0xFF; ++code)
        replaceCode(code, QByteArray(1, static_cast<char>(code)));
    return TqzStringsReplace::ReplaceA(text, QByteArray("=\r\n"), QByteArray(), false);
}

QByteArray TqzStringsMail::ReplaceQuotedPrintable(const QByteArray& Content)
{
    QByteArray text = TqzStringsReplace::FastReplaceA(Content, QByteArray("=\r\n"), QByteArray());
    text = TqzStringsReplace::FastReplaceA(text, QByteArray("=\n"), QByteArray());
    text = TqzStringsReplace::FastReplaceA(text, QByteArray("=\r"), QByteArray());
    QByteArray result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text.at(i);
        // An escape needs two characters behind the "="; a "=" too near the end, or one without
        // two hexadecimal digits, is copied as it stands.
        if (c == '=' && i + 2 < n) {
            const int high = PrintableHexValue(text.at(i + 1));
            const int low = PrintableHexValue(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                result += static_cast<char>((high << 4) | low);
                i += 2;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString TqzStringsMail::HtmlToText(const QString& _html)
{
    TTextOnlyDocument document;
    document.setHtml(_html);
    QString text = document.toPlainText();
    // Images leave an object replacement character behind; the body's text has none.
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QChar::Nbsp, u' ');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}
