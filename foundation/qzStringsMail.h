#pragma once

#include <QByteArray>
#include <QString>

// Mail-body encodings turned into plain text: quoted-printable escapes and HTML documents.
class TqzStringsMail {
public:
    TqzStringsMail() = delete;

    // The control escapes =00..=1F removed; =20, =2C, =2E, =3D, =7E and =7F..=FF decoded (code after
    // code, each over the whole text); every other escape kept; soft line breaks removed.
    static QByteArray ReplaceQuotedPrintableSimple(const QByteArray& Content);
    // Soft line breaks removed, then every "=" with two hexadecimal digits decoded from left to right.
    static QByteArray ReplaceQuotedPrintable(const QByteArray& Content);
    // The visible text of an HTML document. Nothing the document refers to is loaded.
    static QString HtmlToText(const QString& _html);
};
