#include "platform/rtl/Utf.h"

#include <QStringDecoder>

QString Utf8ToUnicodeKeepingFirst(QByteArrayView Bytes)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(Bytes);
}

QStringDecoder DecoderBehindMark(QStringDecoder::Encoding Encoding)
{
    return QStringDecoder(
        Encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

QString FileTextToUnicode(QByteArrayView Bytes)
{
    if (Bytes.startsWith("\xFF\xFE"))
        return DecoderBehindMark(QStringDecoder::Utf16LE).decode(Bytes.sliced(2));
    if (Bytes.startsWith("\xFE\xFF"))
        return DecoderBehindMark(QStringDecoder::Utf16BE).decode(Bytes.sliced(2));
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return Utf8ToUnicode(Bytes.sliced(3));
    return QString::fromUtf8(Bytes);
}
