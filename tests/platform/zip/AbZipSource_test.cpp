#include "platform/zip/AbZipSource.h"
#include "qzTestTools.h"
#include "qzTestZip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The N bytes at At of what libzip is shown.
QByteArray ShownBytes(zip_source_t* Source, qint64 At, qint64 N)
{
    QByteArray out(N, '\0');
    EXPECT_EQ(zip_source_seek(Source, At, SEEK_SET), 0);
    EXPECT_EQ(zip_source_read(Source, out.data(), zip_uint64_t(N)), N);
    return out;
}

} // namespace

// libzip is shown an end written from the directory chosen: its search of the last bytes finds the end
// signature at one place, that of the end record, whatever the values spell; a zip64 record lies before
// those bytes.
TEST(AbZipSource, TheBytesLibzipSearchesHoldTheEndSignatureOnceWhateverTheValuesSpell)
{
    using qztest::TRawZip;
    constexpr qint64 signature = 0x06054B50;
    struct Case {
        const char* what;
        qint64 size; // of the archive, its directory and end at its end
        bool zip64;
    };
    const Case cases[] = {
        { "a plain archive", 0, false },
        { "a zip64 archive", 0, true },
        // The kit's zip64 record lies where the archive ends: the locator's offset spells the signature.
        { "a zip64 archive ending at the signature", signature, true },
        { "a zip64 archive ending at the signature shifted by a byte", signature << 8, true },
    };
    QTemporaryDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = tmp.filePath(QStringLiteral("a.zip"));
        TRawZip z;
        const QByteArray central = z.Add({ "real.txt", false, "real" });
        const QByteArray head = z.Bytes;
        const qint64 tail = central.size() + (c.zip64 ? 56 + 20 : 0) + 22;
        const qint64 size = c.size ? c.size : head.size() + tail;
        const qint64 directoryAt = size - tail;
        QByteArray end = central;
        if (c.zip64)
            end += TRawZip::Zip64End(1, quint64(central.size()), quint64(directoryAt))
                + TRawZip::Zip64Locator(quint64(directoryAt + central.size()))
                + TRawZip::End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
        else
            end += TRawZip::End(1, quint64(central.size()), quint64(directoryAt), 0);
        qztest::TIslandZip file;
        file.Put(0, head);
        file.Put(size - end.size(), end);
        ASSERT_EQ(file.Write(zip), QString());

        TAbZipSource source;
        ASSERT_EQ(source.Open(QFile::encodeName(zip), false, 0), QString());
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* shown = source.Create(&error);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(zip_source_open(shown), 0);
        zip_stat_t st;
        ASSERT_EQ(zip_source_stat(shown, &st), 0);
        const qint64 shownSize = qint64(st.size);
        const QByteArray searched = ShownBytes(shown, shownSize - 65577, 65577);
        std::vector<qsizetype> found;
        for (qsizetype at = searched.indexOf("PK\5\6"); at >= 0; at = searched.indexOf("PK\5\6", at + 1))
            found.push_back(at);
        EXPECT_EQ(found, std::vector<qsizetype> { searched.size() - 22 });
        // The directory the end names, through the kit's zip64 record where there is one.
        const char* record = searched.constData() + searched.size() - 22;
        QByteArray named = QByteArray(record + 10, 10);
        if (c.zip64) {
            const char* locator = record - 20;
            ASSERT_EQ(QByteArray(locator, 4), QByteArray("PK\6\7"));
            const qint64 recordAt = qint64(qFromLittleEndian<quint64>(locator + 8));
            EXPECT_GE(recordAt, size);
            EXPECT_LE(recordAt + 56, shownSize - 65577);
            const QByteArray zip64 = ShownBytes(shown, recordAt, 56);
            EXPECT_EQ(zip64.left(4), QByteArray("PK\6\6"));
            EXPECT_EQ(
                zip64.mid(24), TRawZip::Zip64End(1, quint64(central.size()), quint64(directoryAt)).mid(24));
        } else {
            EXPECT_EQ(named, TRawZip::End(1, quint64(central.size()), quint64(directoryAt), 0).mid(10, 10));
        }
        zip_source_close(shown);
        zip_source_free(shown);
        zip_error_fini(&error);

        TAbZipKit kit;
        kit.Open(zip, false);
        ASSERT_EQ(kit.Count(), 1);
        EXPECT_EQ(kit.ExtractToBuffer(0), "real");
    }
}

// The copy an add writes is never open to more people than the archive: every open of a file beside the
// archive while it is added to, watched as the open is made, finds a mode the archive's allows, whatever
// the umask; the archive ends with its own mode.
TEST(AbZipSource, AnAddsCopyIsNeverOpenToMoreThanTheArchive)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString zip = folder + QStringLiteral("/a.zip");
    const QString added = tmp.filePath(QStringLiteral("added.txt"));
    qztest::WriteBytes(added, "added");
    const mode_t mask = ::umask(0);
    for (const mode_t mode : { 0600, 0640, 0604 }) {
        SCOPED_TRACE(mode);
        QFile::remove(zip);
        qztest::WriteZipWithRawNames(zip, { { "a.txt", false, "a" } });
        ASSERT_EQ(::chmod(QFile::encodeName(zip).constData(), mode), 0);
        // Each open in the folder waits for its answer, from here on and while the group lives: the mode
        // it finds is the file's as it is opened.
        const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (watch < 0) {
            ::umask(mask);
            GTEST_SKIP() << "opens cannot be watched here (fanotify needs CAP_SYS_ADMIN)";
        }
        ASSERT_EQ(::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                      QFile::encodeName(folder).constData()),
            0);
        auto adding = std::async(std::launch::async, [&] {
            try {
                TAbZipKit kit;
                kit.Open(zip, true);
                kit.AddFile(added, QStringLiteral("added.txt"));
                kit.Save();
                return QString();
            } catch (const EAbZipError& e) {
                return e.Message();
            }
        });
        std::vector<mode_t> modes;
        while (adding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            pollfd poll { watch, POLLIN, 0 };
            if (::poll(&poll, 1, 50) <= 0)
                continue;
            alignas(fanotify_event_metadata) char events[4096];
            const ssize_t n = ::read(watch, events, sizeof events);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
            for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                struct stat st { };
                if (event->fd >= 0 && ::fstat(event->fd, &st) == 0)
                    modes.push_back(st.st_mode & 07777);
                const fanotify_response allow { event->fd, FAN_ALLOW };
                EXPECT_EQ(::write(watch, &allow, sizeof allow), ssize_t(sizeof allow));
                if (event->fd >= 0)
                    ::close(event->fd);
            }
        }
        ::close(watch);
        EXPECT_EQ(adding.get(), QString());
        // The archive, and its copy.
        EXPECT_GE(modes.size(), 2u);
        for (const mode_t seen : modes)
            EXPECT_EQ(seen & ~mode, 0u) << std::oct << seen;
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(zip).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    ::umask(mask);
}
