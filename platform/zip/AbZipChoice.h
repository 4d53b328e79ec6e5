#pragma once

// The choice of the one directory of entries that libzip is shown of an archive, and the reading of
// directories and headers it rests on. Private to the zip kit.

#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <optional>
#include <vector>

// libzip looks for the end of the central directory in the file's last bytes: the end record's 22
// bytes, a comment of up to 65 535 bytes and the zip64 locator before the record.
inline constexpr Int64 AbZipTailSize = 65535 + 22 + 20;
inline constexpr quint32 AbZipEndSignature = 0x06054b50;
inline constexpr qsizetype AbZipEndSize = 22;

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

// A central directory an end record names: where it lies, its size and the entries it counts, and
// whether a zip64 record names it.
struct TAbZipDirectory {
    Int64 Offset = 0;
    Int64 Size = 0;
    quint64 Entries = 0;
    bool Zip64 = false;
    bool operator==(const TAbZipDirectory&) const = default;
};

// The end of an archive as the kit reads it: the directory libzip is to be shown, the archive's comment
// (that of the record naming it), or why the archive is not opened.
struct TAbZipEnd {
    std::optional<TAbZipDirectory> Directory;
    QByteArray Comment;
    QString Refusal;
};

// Picks the one end record of the file's FileSize bytes whose directory libzip is to read. Where its
// records name one directory of entries, that one; where they name several, each is read once: the one
// read whole, or of those the one whose entries' local headers agree with it; an archive that leaves
// more than one, or none that agrees, is refused, and so is one whose directories cannot be read within
// the archive's size and Slack bytes; where none reads whole, the last, for libzip's own fault. Where no
// record names entries, one naming an empty directory; an archive without one is none.
TAbZipEnd AbZipEndOf(int Fd, Int64 FileSize, Int64 Slack);

// A name of a directory's entry as libzip reads it (a zero byte as a space, or the Unicode path it
// takes in its place), and whether that name was stored with a zero byte.
struct TAbZipName {
    QByteArray Name;
    bool HadZero = false;
};

// The names of the Size bytes of directory at Offset read through Reader, as libzip reads them; none
// where they do not read whole.
std::optional<std::vector<TAbZipName>> AbZipDirectoryNames(
    TAbZipWindowReader& Reader, Int64 Offset, Int64 Size);
