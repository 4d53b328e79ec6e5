#include "platform/rtl/Classes.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/FileState.h"
#include "platform/rtl/Utf.h"

#include <QStringDecoder>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

template class TStringsT<QString>;
template class TStringListT<QString>;
template class TStringsT<QByteArray>;
template class TStringListT<QByteArray>;

namespace {

[[noreturn]] void OpenError(const QString& FileName, const QString& Reason)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Reason));
}

} // namespace

QByteArray ReadStringListFile(const QString& FileName)
{
    // Only a regular file is read, and a pipe is not waited for.
    struct stat st { };
    const int fd = OpenRegularFile(FileName, st);
    if (fd < 0)
        OpenError(FileName,
            errno == EINVAL       ? QStringLiteral("Invalid file name")
                : errno == ENODEV ? QStringLiteral("Not a regular file")
                                  : qt_error_string(errno));
    const TFileDescriptor file(fd);
    QByteArray bytes;
    // The size is a first guess; the file is read to its end, however long it turns out to be.
    bytes.resize(qsizetype(st.st_size > 0 ? st.st_size : 0) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(QStringLiteral("Stream read error: %1").arg(qt_error_string(errno)));
        if (n == 0)
            break;
        filled += n;
    }
    bytes.truncate(filled);
    return bytes;
}

QString DecodeStringListText(const QByteArray& Bytes)
{
    QStringDecoder::Encoding encoding;
    const qsizetype mark = ByteOrderMark(Bytes, encoding);
    QStringDecoder decoder = DecoderBehindMark(encoding);
    QString text = decoder.decode(QByteArrayView(Bytes).sliced(mark));
    // Without a mark, text that is no UTF-8 is Windows-1252.
    if (mark == 0 && decoder.hasError())
        return AnsiToUnicode(Bytes);
    return text;
}
