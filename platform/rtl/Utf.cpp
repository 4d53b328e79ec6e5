#include "platform/rtl/Utf.h"

#include <QStringDecoder>

QString Utf8ToUnicodeKeepingFirst(QByteArrayView Bytes)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(Bytes);
}
