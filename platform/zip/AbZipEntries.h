#pragma once

// The entries of a central directory and their local headers, read as libzip reads them. Private to
// the zip kit.

#include "platform/zip/AbZipBytes.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

inline constexpr quint32 AbZipCentralSignature = 0x02014b50;
inline constexpr quint32 AbZipLocalSignature = 0x04034b50;
inline constexpr qsizetype AbZipCentralSize = 46;
inline constexpr qsizetype AbZipLocalSize = 30;

// A name of a directory's entry as libzip reads it (a zero byte as a space, or the Unicode path it
// takes in its place), and whether that name was stored with a zero byte.
struct TAbZipName {
    QByteArray Name;
    bool HadZero = false;
};

// The fields of an entry's header that libzip reads, and compares between an entry's central header
// and its local one.
struct TAbZipHeader {
    quint16 Needed = 0;
    quint16 Flags = 0;
    quint16 Method = 0;
    quint16 Time = 0;
    quint16 Date = 0;
    quint32 Crc = 0;
    quint64 Packed = 0;
    quint64 Size = 0;
    // Where the entry's local header lies (central headers only).
    quint64 Local = 0;
    TAbZipName Name;
};

// Whether libzip reads the header Fixed (a central one of 46 bytes, else a local one of 30) and
// Variable following it (name, extra fields and, in a central one, comment); its fields.
bool AbZipReadsHeader(bool Central, const char* Fixed, const char* Variable, TAbZipHeader& Out);

// What a walk of a directory found.
struct TAbZipWalk {
    // Its entries fill its size exactly as libzip reads them.
    bool Whole = false;
    // The walk was stopped by its visitor.
    bool Stopped = false;
    // The walk ended at bytes libzip reads as no entry, whatever the directory's count: no header, or
    // one it refuses (not where the size ran out).
    bool NoEntry = false;
    // The entries read.
    quint64 Entries = 0;
};

// Is given each entry read, with the bytes it took; true stops the walk.
using TAbZipVisit = std::function<bool(TAbZipHeader& Entry, Int64 Bytes)>;

// Reads the Size bytes at Offset entry after entry as libzip reads a directory, until they are used up
// or an entry fails, giving each entry to Visit.
TAbZipWalk AbZipWalk(TAbZipWindowReader& Reader, Int64 Offset, Int64 Size, const TAbZipVisit& Visit);

// The names of the Size bytes of directory at Offset read through Reader, as libzip reads them; none
// where they do not read whole.
std::optional<std::vector<TAbZipName>> AbZipDirectoryNames(
    TAbZipWindowReader& Reader, Int64 Offset, Int64 Size);
