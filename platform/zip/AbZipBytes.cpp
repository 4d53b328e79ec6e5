/*
 * Helpers for reading zip archives through a file descriptor: libzip error text, positional reads,
 * counting the bytes a sparse file really stores, little-endian decoding, and a reader that serves
 * byte ranges from a held buffer or from a window read with pread.
 */
#include "platform/zip/AbZipBytes.h"

#include <zip.h>

#include <algorithm>
#include <unistd.h>

QString AbZipErrorText(int Code, int System)
{
    zip_error_t error;
    zip_error_init_with_code(&error, Code);
    // A negative System leaves only the libzip code in the text.
    if (System >= 0)
        zip_error_set(&error, Code, System);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

bool AbZipReadAt(int Fd, char* Data, Int64 Size, Int64 Offset)
{
    return AbZipWhole(Size,
        [&](Int64 Done, Int64 Left) { return ::pread(Fd, Data + Done, size_t(Left), off_t(Offset + Done)); });
}

Int64 AbZipBytesHeld(int Fd, Int64 FileSize)
{
    // Each step passes one piece of data and the hole after it: the steps are as many as the pieces
    // the file holds.
    Int64 held = 0;
    for (Int64 at = 0; at < FileSize;) {
        const off_t data = ::lseek(Fd, off_t(at), SEEK_DATA);
        if (data < 0)
            return errno == ENXIO ? held : FileSize;
        if (data >= FileSize)
            break;
        const off_t hole = ::lseek(Fd, data, SEEK_HOLE);
        if (hole <= data)
            return FileSize;
        held += std::min<Int64>(hole, FileSize) - data;
        at = hole;
    }
    return held;
}

quint64 AbZipLe(const char* P, int Bytes)
{
    quint64 v = 0;
    // Builds from the last byte down, so bytes 34 12 with Bytes 2 give 0x1234.
    for (int i = Bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(P[i]);
    return v;
}

TAbZipWindowReader::TAbZipWindowReader(int Fd, Int64 FileSize, qsizetype First)
    : FFd(Fd)
    , FFileSize(FileSize)
    , FFirst(First)
{
}

void TAbZipWindowReader::Hold(const QByteArray& Bytes, Int64 At)
{
    FHeld = Bytes;
    FHeldAt = At;
}

const char* TAbZipWindowReader::At(Int64 At, qsizetype N)
{
    constexpr qsizetype most = 64 * 1024;
    if (At < 0 || N > FFileSize - At)
        return nullptr;
    // The held buffer is checked first and never replaced by reads.
    if (At >= FHeldAt && At + N <= FHeldAt + FHeld.size())
        return FHeld.constData() + (At - FHeldAt);
    if (At < FAt || At + N > FAt + FData.size()) {
        const bool goesOn = !FData.isEmpty() && At >= FAt && At <= FAt + FData.size();
        // Reads that continue the window double it (4096, 8192, …) up to 64 KiB, never below
        // FFirst; a jump restarts at FFirst.
        FWindow = goesOn ? std::max(FFirst, std::min(most, 2 * FWindow)) : FFirst;
        // At least N bytes, never past the end of the file.
        const Int64 want = std::min<Int64>(FFileSize - At, std::max<Int64>(N, FWindow));
        FData.resize(qsizetype(want));
        if (!AbZipReadAt(FFd, FData.data(), want, At)) {
            FData.clear();
            return nullptr;
        }
        FAt = At;
    }
    return FData.constData() + (At - FAt);
}
