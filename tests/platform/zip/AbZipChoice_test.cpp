#include "platform/zip/AbZipChoice.h"
#include "qzTestZip.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// The choice of the directory libzip is shown, read straight from the archive's bytes: the directory
// chosen and the comment of the record naming it, or the refusal.
TEST(AbZipChoice, TheDirectoryChosenIsTheArchivesOwn)
{
    using qztest::TRawZip;
    TRawZip z;
    const QByteArray a = z.Add({ "a.txt", false, "a" });
    // Longer than the bytes libzip searches, so that a bound reckoned from where they begin shows.
    const QByteArray b = z.Add({ "b.txt", false, QByteArray(70000, 'b') });
    const QByteArray entries = z.Bytes;
    const quint64 at = quint64(entries.size());
    const QByteArray directory = a + b;
    const quint64 size = quint64(directory.size());
    const TAbZipDirectory own { qint64(at), qint64(size), 2, false };
    // An archive of both entries whose end record's comment is Comment.
    const auto archive = [&](const QByteArray& Comment) {
        return entries + directory + TRawZip::End(2, size, at, quint64(Comment.size())) + Comment;
    };
    QByteArray inner;
    {
        TRawZip i;
        i.Finish({ i.Add({ "inner.txt", false, "in" }) }, "inner comment");
        inner = i.Bytes;
    }
    QByteArray broken = directory;
    broken[a.size() + 1] = 'X';
    const quint64 zip64At = at + size;
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<TAbZipDirectory> directory;
        QByteArray comment;
        QString refused;
    };
    const Case cases[] = {
        { "one record", archive({}), own, {}, {} },
        { "an archive as the comment", archive(inner), own, inner, {} },
        { "the end record twice", archive(TRawZip::End(2, size, at, 0)), own, TRawZip::End(2, size, at, 0),
            {} },
        { "a record naming a broken copy of the directory",
            archive(broken + TRawZip::End(2, size, zip64At + 22, 0)), own,
            broken + TRawZip::End(2, size, zip64At + 22, 0), {} },
        { "a zip64 record naming the directory",
            entries + directory + TRawZip::Zip64End(2, size, at) + TRawZip::Zip64Locator(zip64At)
                + TRawZip::End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0),
            TAbZipDirectory { qint64(at), qint64(size), 2, true }, {}, {} },
        // The directory would end past the zip64 record naming it.
        { "a zip64 record naming a directory that runs past it",
            entries + directory + TRawZip::Zip64End(2, size + 1, at) + TRawZip::Zip64Locator(zip64At)
                + TRawZip::End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0),
            std::nullopt, {}, QStringLiteral("Not a zip archive") },
        { "a record naming an empty directory alone", TRawZip::End(0, 0, 0, 0), TAbZipDirectory {}, {}, {} },
        { "no record", "no archive at all, not even 22 bytes long", std::nullopt, {},
            QStringLiteral("Not a zip archive") },
        // Both read whole and agree with their local headers: neither is the archive's.
        { "a record naming the first entry alone", archive(TRawZip::End(1, quint64(a.size()), at, 0)),
            std::nullopt, {}, QStringLiteral("more than one end record names a central directory") },
    };
    QTemporaryDir tmp;
    const QString zip = tmp.filePath(QStringLiteral("a.zip"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRawZip { c.bytes }.Write(zip);
        const int fd = ::open(QFile::encodeName(zip).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const TAbZipEnd end = AbZipEndOf(fd, c.bytes.size(), 128 << 10);
        ::close(fd);
        EXPECT_EQ(end.Refusal, c.refused);
        EXPECT_EQ(end.Directory, c.directory);
        EXPECT_EQ(end.Comment, c.comment);
    }
}
