#pragma once

// Reading and writing an archive's bytes, shared by the choice of its directory, the source libzip
// reads through and the kit. Private to the zip kit.

#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>

#include <cerrno>

// The text of libzip's fault Code; a fault of the system names errno's, or System when it is given.
QString AbZipErrorText(int Code, int System = -1);

// Whether Step moved all Size bytes: it is called with the bytes done so far and those left, and gives
// what it moved, as read and write do.
template <typename TStep> bool AbZipWhole(Int64 Size, TStep Step)
{
    for (Int64 done = 0; done < Size;) {
        const auto n = Step(done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Whether all Size bytes at Offset of the file were read.
bool AbZipReadAt(int Fd, char* Data, Int64 Size, Int64 Offset);

// The bytes of the file's FileSize that it holds on disk: its size less its holes. A file system that
// tells of no holes holds them all.
Int64 AbZipBytesHeld(int Fd, Int64 FileSize);

// The little-endian value of Bytes bytes at P.
quint64 AbZipLe(const char* P, int Bytes);

// Reads the file through a window of its own, so that a directory is read in large pieces however
// small its entries are. A read that goes on where the window ends doubles the next window, from
// First up to 64 KiB, so that a walk that stops early reads little more than it walked; bytes held
// (the file's last bytes, read once) serve every read within them.
class TAbZipWindowReader {
public:
    TAbZipWindowReader(int Fd, Int64 FileSize, qsizetype First = 64 * 1024);
    void Hold(const QByteArray& Bytes, Int64 At);
    // The N bytes at At, or null when the file has fewer or they cannot be read.
    const char* At(Int64 At, qsizetype N);

private:
    int FFd;
    Int64 FFileSize;
    qsizetype FFirst;
    qsizetype FWindow = 0;
    Int64 FAt = 0;
    QByteArray FData;
    Int64 FHeldAt = 0;
    QByteArray FHeld;
};
