/*
 * Decodes UTF-8 and UTF-16 bytes with a leading U+FEFF kept as a character, and reads a file's
 * byte-order mark so that only the mark is dropped.
 */
#include "platform/rtl/Utf.h"

#include <QStringDecoder>

QString Utf8ToUnicodeKeepingFirst(QByteArrayView Bytes)
{
    return DecoderBehindMark(QStringDecoder::Utf8).decode(Bytes);
}

qsizetype ByteOrderMark(QByteArrayView Bytes, QStringDecoder::Encoding& Encoding)
{
    Encoding = QStringDecoder::Utf8;
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return 3;
    if (!Bytes.startsWith("\xFF\xFE") && !Bytes.startsWith("\xFE\xFF"))
        return 0;
    // Only FF FE or FE FF get here; a first byte of FF means little-endian.
    Encoding = Bytes[0] == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
    return 2;
}

QStringDecoder DecoderBehindMark(QStringDecoder::Encoding Encoding)
{
    return QStringDecoder(
        Encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

QString FileTextToUnicode(QByteArrayView Bytes)
{
    QStringDecoder::Encoding encoding;
    const qsizetype mark = ByteOrderMark(Bytes, encoding);
    return DecoderBehindMark(encoding).decode(Bytes.sliced(mark));
}
