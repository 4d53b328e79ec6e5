#pragma once

// Zip archives for tests whose entries may share a name, which libzip itself never writes.

#include "platform/zip/AbZipKit.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace qztest {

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

// One entry of an archive written byte by byte: its name as stored, whether it is marked as UTF-8,
// and its bytes.
struct TRawEntry {
    QByteArray Name;
    bool Utf8 = false;
    QByteArray Data;
};

// Writes an archive of stored (not deflated) entries whose names are the given bytes, which libzip's
// writer would mend or refuse, and the archive's comment.
inline void WriteZipWithRawNames(
    const QString& FileName, const std::vector<TRawEntry>& Entries, const QByteArray& Comment = {})
{
    auto le = [](QByteArray& out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i, value >>= 8)
            out += char(value & 0xFF);
    };
    auto crc = [](const QByteArray& data) {
        quint32 c = 0xFFFFFFFF;
        for (const char b : data) {
            c ^= quint8(b);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    QByteArray bytes;
    QByteArray directory;
    for (const TRawEntry& e : Entries) {
        const quint64 offset = quint64(bytes.size());
        const quint32 sum = crc(e.Data);
        const int flags = e.Utf8 ? 0x800 : 0;
        // The fields both headers share: version, flags, method 0, time, date 1980-01-01, sum, sizes,
        // name length, no extra field.
        auto shared = [&](QByteArray& out) {
            le(out, 20, 2);
            le(out, quint64(flags), 2);
            le(out, 0, 2);
            le(out, 0, 2);
            le(out, 0x21, 2);
            le(out, sum, 4);
            le(out, quint64(e.Data.size()), 4);
            le(out, quint64(e.Data.size()), 4);
            le(out, quint64(e.Name.size()), 2);
            le(out, 0, 2);
        };
        le(bytes, 0x04034b50, 4);
        shared(bytes);
        bytes += e.Name;
        bytes += e.Data;
        le(directory, 0x02014b50, 4);
        le(directory, 0x031E, 2);
        shared(directory);
        le(directory, 0, 2); // comment
        le(directory, 0, 2); // disk
        le(directory, 0, 2); // internal attributes
        le(directory, quint64(0100644) << 16, 4);
        le(directory, offset, 4);
        directory += e.Name;
    }
    const quint64 at = quint64(bytes.size());
    bytes += directory;
    le(bytes, 0x06054b50, 4);
    le(bytes, 0, 2);
    le(bytes, 0, 2);
    le(bytes, Entries.size(), 2);
    le(bytes, Entries.size(), 2);
    le(bytes, quint64(directory.size()), 4);
    le(bytes, at, 4);
    le(bytes, quint64(Comment.size()), 2);
    bytes += Comment;
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace qztest
