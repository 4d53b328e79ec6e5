/*
 * Tests TFileWatch, which records a file by name or by open handle and then reports through
 * Changed whether its content, permissions or existence changed. Renames and plain reads are not
 * changes. Each case builds a fresh file and a fresh watch.
 */
#include "platform/rtl/FileWatch.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// WriteOnly truncates, so the file ends up holding exactly Data. A failed ASSERT returns only from
// this helper.
void WriteFile(const QString& Name, const QByteArray& Data)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

} // namespace

TEST(FileWatch, ChangesOfContentLinksAndAttributesShowMovesDoNot)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("watched.txt"));
    struct Case {
        const char* name;
        std::function<void()> change;
        bool changed;
    };
    const Case cases[] = {
        { "nothing", [] {}, false },
        { "reading",
            [&] {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                f.readAll();
            },
            false },
        { "rewritten in place with the same size", [&] { WriteFile(file, "same"); }, true },
        { "permissions", [&] { QFile::setPermissions(file, QFileDevice::ReadOwner); }, true },
        { "moved away", [&] { QFile::rename(file, file + QStringLiteral(".moved")); }, false },
        { "deleted", [&] { QFile::remove(file); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new file holding "data", with any leftover moved copy removed.
        QFile::remove(file + QStringLiteral(".moved"));
        QFile::remove(file);
        WriteFile(file, "data");
        TFileWatch watch;
        ASSERT_TRUE(watch.Watch(file));
        // A new watch must report no change.
        EXPECT_FALSE(watch.Changed());
        c.change();
        EXPECT_EQ(watch.Changed(), c.changed);
        // Once seen, a change stays seen.
        EXPECT_EQ(watch.Changed(), c.changed);
    }

    // Watched through an open handle before it replaces the file: linking and renaming it into
    // place is no change, a write after that is.
    QFile::remove(file);
    const QString temp = dir.filePath(QStringLiteral("temp.txt"));
    WriteFile(temp, "new");
    QFile handle(temp);
    ASSERT_TRUE(handle.open(QIODevice::ReadOnly));
    TFileWatch watch;
    // The watch follows the opened file, so renaming it over the watched name does not count as a
    // change.
    ASSERT_TRUE(watch.Watch(handle.handle()));
    ASSERT_TRUE(QFile::rename(temp, file));
    // Settle is called before Changed is asked.
    watch.Settle();
    EXPECT_FALSE(watch.Changed());
    // Writing the same content still counts as a change.
    WriteFile(file, "new");
    EXPECT_TRUE(watch.Changed());

    // A file that is not there cannot be watched.
    TFileWatch missing;
    EXPECT_FALSE(missing.Watch(dir.filePath(QStringLiteral("none.txt"))));
    // A failed Watch makes Changed report true.
    EXPECT_TRUE(missing.Changed());
}
