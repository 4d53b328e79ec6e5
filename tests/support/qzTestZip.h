#pragma once

// Zip archives for tests whose entries may share a name, which libzip itself never writes.

#include "platform/zip/AbZipKit.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qztest {

// The bytes the calling thread has read from files and sockets so far, as the kernel counts them.
inline qint64 ThreadBytesRead()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Writes an archive of the given entries in order, names repeated as given (each at least two
// characters): the entries are packed under unique stand-ins of the same length, "#" and a number,
// which are then renamed in place in the archive's bytes.
inline void WriteZipWithNames(
    const QString& FileName, const std::vector<std::pair<QString, QByteArray>>& Entries)
{
    std::vector<QByteArray> standIns;
    {
        TAbZipKit kit;
        kit.Open(FileName, true);
        for (std::size_t i = 0; i < Entries.size(); ++i) {
            const QByteArray name = Entries[i].first.toUtf8();
            const QByteArray number = QByteArray::number(qulonglong(i), 36);
            ASSERT_GT(name.size(), number.size()) << name.constData();
            standIns.push_back('#' + number.rightJustified(name.size() - 1, '0'));
            kit.AddFromBuffer(QString::fromLatin1(standIns.back()), Entries[i].second);
        }
        kit.Save();
    }
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Longer stand-ins first, so that none is renamed as part of another.
    std::vector<std::size_t> order(Entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return standIns[a].size() > standIns[b].size(); });
    for (const std::size_t i : order)
        bytes.replace(standIns[i], Entries[i].first.toUtf8());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    TAbZipKit check;
    check.Open(FileName, false);
    ASSERT_EQ(check.Count(), int(Entries.size()));
    for (int i = 0; i < check.Count(); ++i)
        ASSERT_EQ(check.EntryName(i), Entries[std::size_t(i)].first);
}

// One entry of an archive written byte by byte: its name as stored, whether it is marked as UTF-8, its
// bytes, and the extra field of its central header.
struct TRawEntry {
    QByteArray Name;
    bool Utf8 = false;
    QByteArray Data;
    QByteArray Extra = {};
};

// The pieces of an archive written byte by byte, stored (not deflated), for archives that libzip's
// writer would mend or refuse: entries, directories and end records are put together as a test needs.
class TRawZip {
public:
    // The archive's bytes so far.
    QByteArray Bytes;

    // Appends the entry's local header and bytes, and returns its central header.
    QByteArray Add(const TRawEntry& Entry)
    {
        const quint64 local = quint64(Bytes.size());
        Le(Bytes, 0x04034b50, 4);
        Shared(Bytes, Entry, 0);
        Bytes += Entry.Name;
        Bytes += Entry.Data;
        return Central(Entry, local);
    }
    // A central header of the entry whose local header lies at Offset.
    static QByteArray Central(const TRawEntry& Entry, quint64 Offset)
    {
        QByteArray out;
        Le(out, 0x02014b50, 4);
        Le(out, 0x031E, 2);
        Shared(out, Entry, Entry.Extra.size());
        Le(out, 0, 2); // comment
        Le(out, 0, 2); // disk
        Le(out, 0, 2); // internal attributes
        Le(out, quint64(0100644) << 16, 4);
        Le(out, Offset, 4);
        out += Entry.Name;
        out += Entry.Extra;
        return out;
    }
    // An end record; Disk is the number of this disk, Here the entries on it (those counted when -1).
    static QByteArray End(quint64 Entries, quint64 Size, quint64 Offset, quint64 CommentLength,
        quint32 Disk = 0, qint64 Here = -1)
    {
        QByteArray out;
        Le(out, 0x06054b50, 4);
        Le(out, Disk, 2);
        Le(out, 0, 2);
        Le(out, Here < 0 ? Entries : quint64(Here), 2);
        Le(out, Entries, 2);
        Le(out, Size, 4);
        Le(out, Offset, 4);
        Le(out, CommentLength, 2);
        return out;
    }
    // A zip64 end record, and the locator naming one at At.
    static QByteArray Zip64End(quint64 Entries, quint64 Size, quint64 Offset)
    {
        QByteArray out;
        Le(out, 0x06064b50, 4);
        Le(out, 44, 8);
        Le(out, 45, 2);
        Le(out, 45, 2);
        Le(out, 0, 4);
        Le(out, 0, 4);
        Le(out, Entries, 8);
        Le(out, Entries, 8);
        Le(out, Size, 8);
        Le(out, Offset, 8);
        return out;
    }
    static QByteArray Zip64Locator(quint64 At)
    {
        QByteArray out;
        Le(out, 0x07064b50, 4);
        Le(out, 0, 4);
        Le(out, At, 8);
        Le(out, 1, 4);
        return out;
    }
    // A Unicode path field giving Text in place of the name Name.
    static QByteArray UnicodePath(const QByteArray& Name, const QByteArray& Text)
    {
        QByteArray out;
        Le(out, 0x7075, 2);
        Le(out, quint64(5 + Text.size()), 2);
        out += char(1);
        Le(out, Crc(Name), 4);
        out += Text;
        return out;
    }
    // Appends the directory of the given central headers and an end record naming it, with Comment.
    void Finish(const QByteArrayList& Directory, const QByteArray& Comment = {})
    {
        const quint64 at = quint64(Bytes.size());
        const QByteArray directory = Directory.join();
        Bytes += directory;
        Bytes += End(quint64(Directory.size()), quint64(directory.size()), at, quint64(Comment.size()));
        Bytes += Comment;
    }
    void Write(const QString& FileName) const
    {
        QFile file(FileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(Bytes), Bytes.size());
    }

    static void Le(QByteArray& Out, quint64 Value, int Count)
    {
        for (int i = 0; i < Count; ++i, Value >>= 8)
            Out += char(Value & 0xFF);
    }
    static quint32 Crc(const QByteArray& Data)
    {
        quint32 c = 0xFFFFFFFF;
        for (const char b : Data) {
            c ^= quint8(b);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    }

private:
    // The fields both headers share: version, flags, method 0, time, date 1980-01-01, sum, sizes, name
    // length, extra field length.
    static void Shared(QByteArray& Out, const TRawEntry& Entry, qsizetype ExtraLength)
    {
        Le(Out, 20, 2);
        Le(Out, Entry.Utf8 ? 0x800 : 0, 2);
        Le(Out, 0, 2);
        Le(Out, 0, 2);
        Le(Out, 0x21, 2);
        Le(Out, Crc(Entry.Data), 4);
        Le(Out, quint64(Entry.Data.size()), 4);
        Le(Out, quint64(Entry.Data.size()), 4);
        Le(Out, quint64(Entry.Name.size()), 2);
        Le(Out, quint64(ExtraLength), 2);
    }
};

// An archive of pieces of bytes at their places in a file of Size bytes, the rest left sparse.
struct TIslandZip {
    std::vector<std::pair<qint64, QByteArray>> Pieces;
    qint64 Size = 0;
    void Put(qint64 At, const QByteArray& Bytes)
    {
        Pieces.push_back({ At, Bytes });
        Size = std::max(Size, At + Bytes.size());
    }
    // The reason the file system refuses the file, else empty.
    QString Write(const QString& FileName) const
    {
        const int fd
            = ::open(QFile::encodeName(FileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        QString why;
        if (::ftruncate(fd, off_t(Size)) != 0)
            why = QString::fromLocal8Bit(std::strerror(errno));
        for (const auto& [at, bytes] : Pieces) {
            if (why.isEmpty()
                && ::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), off_t(at)) != bytes.size())
                why = QString::fromLocal8Bit(std::strerror(errno));
        }
        ::close(fd);
        return why;
    }
};

// Writes an archive of stored entries whose names are the given bytes, and the archive's comment.
inline void WriteZipWithRawNames(
    const QString& FileName, const std::vector<TRawEntry>& Entries, const QByteArray& Comment = {})
{
    TRawZip zip;
    QByteArrayList directory;
    for (const TRawEntry& e : Entries)
        directory << zip.Add(e);
    zip.Finish(directory, Comment);
    zip.Write(FileName);
}

// The end record an archive's comment holds after a directory of its own: the disk it is on, the entries
// it counts on that disk (-1: all), whether its directory's entry names the archive's entry's local
// header (else another place) and its comment's length.
struct TSecondEnd {
    quint32 Disk = 0;
    qint64 Here = -1;
    bool AtTheEntry = true;
    quint64 CommentLength = 0;
};

// An archive of Entry whose comment holds a directory of one entry named Name and a second end record
// naming it.
inline QByteArray ZipWithASecondEnd(const TRawEntry& Entry, const QByteArray& Name, const TSecondEnd& Second)
{
    TRawZip z;
    const QByteArray central = z.Add(Entry);
    TRawEntry renamed = Entry;
    renamed.Name = Name;
    const QByteArray fake = TRawZip::Central(renamed, Second.AtTheEntry ? 0 : 3);
    const quint64 fakeAt = quint64(z.Bytes.size() + central.size() + 22);
    z.Finish({ central },
        fake + TRawZip::End(1, quint64(fake.size()), fakeAt, Second.CommentLength, Second.Disk, Second.Here));
    return z.Bytes;
}

// An archive of Entry whose one end record names a directory of the entry named Name by its own values,
// and a directory of Entry through a zip64 locator before it.
inline QByteArray ZipWithAZip64Locator(const TRawEntry& Entry, const QByteArray& Name)
{
    TRawZip z;
    z.Add(Entry);
    TRawEntry renamed = Entry;
    renamed.Name = Name;
    const QByteArray plain = TRawZip::Central(renamed, 0);
    const QByteArray other = TRawZip::Central(Entry, 0);
    const quint64 plainAt = quint64(z.Bytes.size());
    const quint64 otherAt = plainAt + quint64(plain.size());
    const quint64 recordAt = otherAt + quint64(other.size());
    z.Bytes += plain + other + TRawZip::Zip64End(1, quint64(other.size()), otherAt)
        + TRawZip::Zip64Locator(recordAt) + TRawZip::End(1, quint64(plain.size()), plainAt, 0);
    return z.Bytes;
}

} // namespace qztest
