#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// UTF-8 and UTF-16 text that is not the start of a file, decoded with a leading U+FEFF kept as the
// character it is there (Qt's own decoders take it for a byte-order mark and drop it). Invalid UTF-8
// becomes U+FFFD as with QString::fromUtf8; a null input gives a null string.

QString Utf8ToUnicodeKeepingFirst(QByteArrayView Bytes);

inline QString Utf8ToUnicode(QByteArrayView Bytes)
{
    if (Bytes.size() >= 3 && Bytes[0] == '\xEF' && Bytes[1] == '\xBB' && Bytes[2] == '\xBF') [[unlikely]]
        return Utf8ToUnicodeKeepingFirst(Bytes);
    return QString::fromUtf8(Bytes);
}

// Whether the bytes are UTF-8 that decodes to text and back to the same bytes: no invalid, overlong or
// surrogate sequence, which would decode to U+FFFD and name something else.
inline bool IsUtf8(QByteArrayView Bytes)
{
    return Utf8ToUnicode(Bytes).toUtf8() == Bytes;
}

// Zero-ended when Size is negative. A leading U+FFFE is kept too, where QString::fromUtf16 swaps the
// bytes of the whole text.
inline QString Utf16ToUnicode(const char16_t* Text, qsizetype Size = -1)
{
    return QString(reinterpret_cast<const QChar*>(Text), Size);
}

// The byte-order mark at the start of a file's bytes (UTF-16 LE or BE, or UTF-8): its length, 0 when
// there is none, with the encoding it names in Encoding, UTF-8 without one.
qsizetype ByteOrderMark(QByteArrayView Bytes, QStringDecoder::Encoding& Encoding);

// The text behind a file's byte-order mark, in the mark's encoding: only the first bytes of a file are
// its mark, so a U+FEFF right behind it is a character. Stateless; the decoder tells of errors.
QStringDecoder DecoderBehindMark(QStringDecoder::Encoding Encoding);

// A whole file's text by its byte-order mark (UTF-16 LE or BE, or UTF-8), which is dropped; UTF-8
// without one.
QString FileTextToUnicode(QByteArrayView Bytes);
