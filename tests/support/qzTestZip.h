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

} // namespace qztest
