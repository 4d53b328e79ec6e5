#include "platform/zip/AbZipSource.h"
#include "qzTestTools.h"
#include "qzTestWait.h"
#include "qzTestZip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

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

namespace {

// The descriptors this process holds.
int OpenDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Makes a chain of Links links named Name, Name-2, ... the last naming Target; the first's path.
QString LinkChain(const QString& Folder, const QString& Name, int Links, const QString& Target)
{
    for (int i = Links; i >= 1; --i) {
        const QString link = i == 1 ? Name : Name + QStringLiteral("-%1").arg(i);
        const QString to = i == Links ? Target : Name + QStringLiteral("-%1").arg(i + 1);
        EXPECT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(Folder + u'/' + link).constData()),
            0);
    }
    return Folder + u'/' + Name;
}

} // namespace

// An open leaves no descriptor behind, whether it opens the archive or is refused, and never waits.
TEST(AbZipSource, OpensLeaveNoDescriptorOpenAndNeverWait)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path();
    qztest::WriteZipWithRawNames(folder + QStringLiteral("/a.zip"), { { "a.txt", false, "a" } });
    ASSERT_EQ(::symlink("self.zip", QFile::encodeName(folder + QStringLiteral("/self.zip")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo.zip")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder.zip")));
    struct Case {
        const char* what;
        QString zip;
        // What the refusal's message holds; none where the archive opens, empty where any refusal will do.
        const char* refused;
    };
    const Case cases[] = {
        { "a chain of 40 links", LinkChain(folder, QStringLiteral("l40"), 40, QStringLiteral("a.zip")),
            nullptr },
        { "a chain of 41 links", LinkChain(folder, QStringLiteral("l41"), 41, QStringLiteral("a.zip")),
            "Too many levels of symbolic links" },
        { "a link to itself", folder + QStringLiteral("/self.zip"), "Too many levels of symbolic links" },
        { "a FIFO", folder + QStringLiteral("/fifo.zip"), "" },
        { "a folder", folder + QStringLiteral("/folder.zip"), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = OpenDescriptors();
        // On a thread left to itself where it never ends, with what it reads its own.
        auto done = std::make_shared<std::promise<QStringList>>();
        std::future<QStringList> opened = done->get_future();
        std::thread([done, zip = c.zip] {
            QStringList outcomes;
            for (int i = 0; i < 50; ++i) {
                try {
                    TAbZipKit kit;
                    kit.Open(zip, i % 2 == 1);
                    outcomes << QStringLiteral("%1 entries").arg(kit.Count());
                } catch (const EAbZipError& e) {
                    outcomes << e.Message();
                }
            }
            done->set_value(outcomes);
        }).detach();
        if (opened.wait_for(qztest::LongWait) != std::future_status::ready) {
            // A FIFO's writer lets a waiting open go on.
            ::close(::open(QFile::encodeName(c.zip).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
            ADD_FAILURE() << "an open never ends";
            continue;
        }
        const QStringList outcomes = opened.get();
        EXPECT_EQ(OpenDescriptors(), before);
        ASSERT_EQ(outcomes.size(), 50);
        const QString& outcome = outcomes.front();
        EXPECT_EQ(outcomes.count(outcome), 50) << outcomes.join(u'\n').toStdString();
        if (!c.refused)
            EXPECT_EQ(outcome, QStringLiteral("1 entries"));
        else
            EXPECT_TRUE(outcome.startsWith(QStringLiteral("zip archive ") + c.zip + QStringLiteral(": "))
                && outcome.contains(QLatin1String(c.refused)))
                << outcome.toStdString();
    }
}

namespace {

// The umask, Mask until the end of the scope.
class TUmask {
public:
    explicit TUmask(mode_t Mask)
        : FOld(::umask(Mask))
    {
    }
    ~TUmask() { ::umask(FOld); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;

private:
    mode_t FOld;
};

} // namespace

// Where opens cannot be watched: an add waits while it reads a file it adds, a FIFO in its place, with
// its copy beside the archive. Under umask 0 the copy is open to its owner alone, or already has the
// archive's mode, and it is gone once the add ends.
TEST(AbZipSource, AnAddsCopyIsCreatedForItsOwnerAloneWhateverTheUmask)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString zip = folder + QStringLiteral("/a.zip");
    const QByteArray added = QFile::encodeName(tmp.filePath(QStringLiteral("added.txt")));
    qztest::WriteBytes(QFile::decodeName(added), "added");
    qztest::WriteZipWithRawNames(zip, { { "a.txt", false, "a" } });
    ASSERT_EQ(::chmod(QFile::encodeName(zip).constData(), 0644), 0);
    const TUmask mask(0);
    TAbZipKit kit;
    kit.Open(zip, true);
    kit.AddFile(QFile::decodeName(added), QStringLiteral("added.txt"));
    ASSERT_EQ(::unlink(added.constData()), 0);
    ASSERT_EQ(::mkfifo(added.constData(), 0600), 0);
    auto saving = std::async(std::launch::async, [&] {
        try {
            kit.Save();
        } catch (const EAbZipError&) {
            // The FIFO's bytes are not the file's: either outcome will do.
        }
    });
    const auto copies = [&] {
        return QDir(folder).entryList(
            { QStringLiteral(".zi*") }, QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    const auto waiting = [&](std::chrono::steady_clock::time_point Until) {
        return saving.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < Until;
    };
    std::optional<mode_t> seen;
    for (const auto until = std::chrono::steady_clock::now() + qztest::LongWait; !seen && waiting(until);) {
        for (const QString& copy : copies()) {
            struct stat st { };
            if (::lstat(QFile::encodeName(folder + u'/' + copy).constData(), &st) == 0)
                seen = st.st_mode;
        }
    }
    // Each open of the FIFO meets a writer, which gives it a few bytes and ends them, a copy seen or not.
    for (const auto until = std::chrono::steady_clock::now() + qztest::LongWait; waiting(until);) {
        const int writer = ::open(added.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            EXPECT_EQ(::write(writer, "fifo", 4), 4);
            ::close(writer);
        }
    }
    ASSERT_EQ(saving.wait_for(0s), std::future_status::ready) << "the add never ended";
    ASSERT_TRUE(seen) << "no copy was seen beside the archive";
    EXPECT_TRUE(S_ISREG(*seen)) << std::oct << *seen;
    EXPECT_TRUE((*seen & 07777) == 0600 || (*seen & 07777) == 0644) << std::oct << (*seen & 07777);
    EXPECT_EQ(copies(), QStringList());
}
