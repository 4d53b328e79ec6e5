#pragma once

// The choice of the one directory of entries that libzip is shown of an archive. Private to the zip
// kit.

#include "platform/zip/AbZipBytes.h"

#include <QByteArray>
#include <QString>

#include <optional>

inline constexpr quint32 AbZipEndSignature = 0x06054b50;
inline constexpr qsizetype AbZipEndSize = 22;

// A central directory an end record names: where it lies, its size and the entries it counts, and
// whether a zip64 record names it.
struct TAbZipDirectory {
    Int64 Offset = 0;
    Int64 Size = 0;
    quint64 Entries = 0;
    bool Zip64 = false;
    bool operator==(const TAbZipDirectory&) const = default;
};

// The end of an archive as the kit reads it: the directory libzip is to be shown, the end record naming
// it and that record's comment, or why the archive is not opened.
struct TAbZipEnd {
    std::optional<TAbZipDirectory> Directory;
    Int64 RecordAt = -1;
    QByteArray Comment;
    // Bytes other than zeros, and other than end records naming the same directory, follow the record
    // and its comment.
    bool Followed = false;
    QString Refusal;
};

// Picks the one end record of the file's FileSize bytes whose directory libzip is to read. Where its
// records name one directory of entries, that one; where they name several, each is read once: the one
// read whole, or of those the one whose entries' local headers agree with it; an archive that leaves
// more than one, or none that agrees, is refused, and so is one whose directories cannot be read within
// the bytes the file holds (its size less its holes) and Slack bytes; where none reads whole, the last,
// for libzip's own fault. Where no record names entries, one naming an empty directory; an archive
// without one is none.
TAbZipEnd AbZipEndOf(int Fd, Int64 FileSize, Int64 Slack);
