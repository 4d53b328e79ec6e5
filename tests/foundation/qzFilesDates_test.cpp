/*
 * Checks TqzFiles' helpers for file times, sizes, size text, age-filtered file lists and file
 * types against real files in temporary folders. Tests that depend on the current time build a
 * FixedLocalNow first, so "now" and every file age are known values. Each test creates its files,
 * calls the helpers and compares the results with exact expectations. The missing-file,
 * empty-input and wildcard cases are checked next to the ordinary ones.
 */
#include "foundation/qzFiles.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "qzTestTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sorts a copy of the list so comparisons do not depend on the order in which a helper filled it.
QStringList SortedList(const TStrings& l)
{
    QStringList out = qztest::ToList(l);
    out.sort();
    return out;
}

// A clock standing at a local time with no offset to UTC, so file times read back as set.
struct FixedLocalNow {
    // Clock is declared before Override, so it is built first and Override installs a live clock.
    // Members are destroyed in reverse order, so the override goes away before the clock does. The
    // same value is passed as both times; Advance later takes milliseconds.
    explicit FixedLocalNow(TDateTime now)
        : Clock(now, now, 1000)
        , Override(Clock)
    {
    }
    TFixedClock Clock;
    TClockOverride Override;
};

} // namespace

TEST(qzFilesDates, TimesAreSetAndReadAsLocalDateTimes)
{
    // The fixed clock makes TouchFile's time and the file ages below exact values.
    FixedLocalNow now(EncodeDateTime(2026, 3, 10, 10, 30, 0, 0));
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/a.txt");
    qztest::WriteBytes(file);

    const TDateTime when = EncodeDateTime(2025, 7, 1, 12, 0, 3, 250);
    EXPECT_TRUE(TqzFiles::SetFileLastWriteDate(file, when));
    EXPECT_NEAR(TqzFiles::GetFileDateTime(file), when, 1e-9);
    // The mask "?.TXT" still finds a.txt, so GetFileChangeDate resolves a wildcard and ignores
    // case.
    EXPECT_NEAR(TqzFiles::GetFileChangeDate(tmp.path() + QStringLiteral("/?.TXT")), when, 1e-9);
    // The two-second file date of the platform: 12:00:03.250 becomes 12:00:02.
    EXPECT_TRUE(TqzFiles::SetFileDate(file, when));
    EXPECT_NEAR(TqzFiles::GetFileDateTime(file), EncodeDateTime(2025, 7, 1, 12, 0, 2, 0), 1e-9);
    EXPECT_TRUE(TqzFiles::SetFileLastAccessDate(file, when));
    // Birth times belong to the file system.
    EXPECT_FALSE(TqzFiles::SetFileCreationDate(file, when));
    // Only a plausible positive date is checked, since the birth time is whatever the file system
    // recorded.
    EXPECT_GT(TqzFiles::GetFileCreationDate(file), 40000.0);
    EXPECT_GT(TqzFiles::GetCreationTimeOfFile(tmp.path()), 40000.0);

    EXPECT_TRUE(TqzFiles::TouchFile(file));
    // TouchFile stamps the clock's current time, not the real wall time.
    EXPECT_NEAR(TqzFiles::GetFileDateTime(file), now.Clock.Now(), 1e-9);
    EXPECT_EQ(TqzFiles::GetFileAgeInMinutes(file), 0);
    now.Clock.Advance(89 * 1000); // 1.48 minutes round to 1
    EXPECT_EQ(TqzFiles::GetFileAgeInMinutes(file), 1);

    const QString copy = tmp.path() + QStringLiteral("/b.txt");
    qztest::WriteBytes(copy);
    // The write date is reset after the touch, so the copy can only show `when` if the dates were
    // copied.
    EXPECT_TRUE(TqzFiles::SetFileLastWriteDate(file, when));
    EXPECT_TRUE(TqzFiles::CopyFileAllDateAttribute(file, copy));
    EXPECT_NEAR(TqzFiles::GetFileDateTime(copy), when, 1e-9);

    const QString missing = tmp.path() + QStringLiteral("/missing");
    // A missing file gives 0 or false from these helpers instead of an exception.
    EXPECT_EQ(TqzFiles::GetFileAgeInMinutes(missing), 0);
    EXPECT_EQ(TqzFiles::GetFileDateTime(missing), 0);
    EXPECT_EQ(TqzFiles::GetCreationTimeOfFile(missing), 0);
    EXPECT_FALSE(TqzFiles::SetFileLastWriteDate(missing, when));
    EXPECT_FALSE(TqzFiles::SetFileDate(missing, when));
    EXPECT_FALSE(TqzFiles::TouchFile(missing));
    // Unlike the helpers above, these two getters throw on a missing file, and the loop checks the
    // message.
    for (auto get : { &TqzFiles::GetFileCreationDate, &TqzFiles::GetFileChangeDate }) {
        try {
            get(missing);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("FileTime Convert Error"));
        }
    }
}

TEST(qzFilesDates, SizesAreWholeAboveFourGigabytes)
{
    QTemporaryDir tmp;
    const QString sparse = tmp.path() + QStringLiteral("/sparse.bin");
    const int fd = ::open(QFile::encodeName(sparse).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate makes a sparse 5 GiB file without writing any data. 5 * 1024^3 = 5368709120 does
    // not fit in 32 bits.
    ASSERT_EQ(::ftruncate(fd, 5LL * 1024 * 1024 * 1024), 0);
    ::close(fd);
    EXPECT_EQ(TqzFiles::GetFileSize(sparse), 5368709120LL);
    EXPECT_EQ(TqzFiles::GetFileSizeEx(sparse), 5368709120LL);
    EXPECT_EQ(TqzFiles::GetSizeOfFile(tmp.path() + QStringLiteral("/*.bin")), 5368709120LL);

    // For a missing file, GetFileSize gives 0 but GetFileSizeEx gives -1, so only the Ex form can
    // tell a missing file from an empty one.
    EXPECT_EQ(TqzFiles::GetFileSize(tmp.path() + QStringLiteral("/none")), 0);
    EXPECT_EQ(TqzFiles::GetFileSizeEx(tmp.path() + QStringLiteral("/none")), -1);
    EXPECT_EQ(TqzFiles::GetSizeOfFile(QString()), 0);
    EXPECT_EQ(TqzFiles::GetSizeOfFile(tmp.path() + QStringLiteral("/none")), 0);
}

TEST(qzFilesDates, SizesAsText)
{
    struct Case {
        Int64 bytes;
        const char* kb;
        const char* mb;
        const char* gb;
        const char* text;
    };
    // Worked row for 5000000000: / 1024 = 4882812.50 KB; / 1048576 = 4768.37 MB; / 1024^3 = 4.66
    // GB. The text form takes 4 GB = 4294967296, leaving 705032704, which is 672 MB; the remaining
    // 389632 is 380 KB, leaving 512 bytes.
    const Case cases[] = {
        { 0, "0.00", "0.00", "0.00", "0Byte" },
        { 1536, "1.50", "0.00", "0.00", "1KB 512Byte" },
        { 1048576, "1024.00", "1.00", "0.00", "1MB 0KB 0Byte" },
        { 1073741824LL + 5 * 1024 + 3, "1048581.00", "1024.00", "1.00", "1GB 0MB 5KB 3Bytes" },
        { 5000000000LL, "4882812.50", "4768.37", "4.66", "4GB 672MB 380KB 512Bytes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(TqzFiles::ByteToKb(c.bytes).toStdString(), c.kb);
        EXPECT_EQ(TqzFiles::ByteToMb(c.bytes).toStdString(), c.mb);
        EXPECT_EQ(TqzFiles::ByteToGb(c.bytes).toStdString(), c.gb);
        EXPECT_EQ(TqzFiles::ByteToStr(c.bytes).toStdString(), c.text);
    }
}

TEST(qzFilesDates, FileListsByAgeDateAndAttributes)
{
    const TDateTime now = EncodeDateTime(2026, 3, 10, 10, 30, 0, 0);
    FixedLocalNow clock(now);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    struct File {
        const char* name;
        int minutesOld;
    };
    const File files[] = { { "fresh.log", 5 }, { "morning.log", 600 }, { "midnight.log", 630 },
        { "yesterday.log", 2000 }, { ".hidden.log", 700 }, { "other.txt", 5000 } };
    for (const File& f : files) {
        qztest::WriteBytes(dir + QLatin1String(f.name));
        // The age is subtracted in days, which is the unit of TDateTime: 630 minutes is 630 / 1440
        // = 0.4375 of a day.
        ASSERT_TRUE(TqzFiles::SetFileLastWriteDate(dir + QLatin1String(f.name), now - f.minutesOld / 1440.0));
    }
    // folder.log matches the mask but never appears in any expected list, so folders are left out.
    QDir().mkpath(dir + QStringLiteral("folder.log"));
    qztest::WriteBytes(dir + QStringLiteral("readonly.log"));
    ::chmod(QFile::encodeName(dir + QStringLiteral("readonly.log")).constData(), 0444);
    // readonly.log is one day, or 1440 minutes, old.
    TqzFiles::SetFileLastWriteDate(dir + QStringLiteral("readonly.log"), now - 1);

    const QString mask = dir + QStringLiteral("*.log");
    TStringList list;
    // No expected list holds "stale entry", so each call replaces the list's contents.
    list.Add(QStringLiteral("stale entry"));
    struct Case {
        const char* name;
        std::function<Cardinal()> run;
        QStringList expected;
    };
    // midnight.log, aged exactly 630, counts as older than 630, and morning.log, aged 600, counts
    // as younger than 600; the between cases include both their bounds as well.
    const Case cases[] = {
        { "older than 630 minutes",
            [&] { return TqzFiles::GetFileListByFileAgeInMinutes(mask, 630, list, faOlder, faArchive); },
            { ".hidden.log", "midnight.log", "readonly.log", "yesterday.log" } },
        { "one calendar day at 10:30 is 630 minutes",
            [&] { return TqzFiles::GetFileListByFileAgeInDays(mask, 1, list, faOlder, faArchive); },
            { ".hidden.log", "midnight.log", "readonly.log", "yesterday.log" } },
        { "younger",
            [&] { return TqzFiles::GetFileListByFileAgeInMinutes(mask, 600, list, faYounger, faAnyFile); },
            { "fresh.log", "morning.log" } },
        { "every age",
            [&] { return TqzFiles::GetFileListByFileAgeInMinutes(mask, 0, list, faOlder, faArchive); },
            { ".hidden.log", "fresh.log", "midnight.log", "morning.log", "readonly.log", "yesterday.log" } },
        { "hidden only",
            [&] { return TqzFiles::GetFileListByFileAgeInMinutes(mask, 0, list, faOlder, faHidden); },
            { ".hidden.log" } },
        { "read-only only",
            [&] { return TqzFiles::GetFileListByFileAgeInMinutes(mask, 0, list, faOlder, faReadOnly); },
            { "readonly.log" } },
        { "between minutes",
            [&] { return TqzFiles::GetFileListByFileAgeBetweenInMinutes(mask, 600, 700, list); },
            { ".hidden.log", "midnight.log", "morning.log" } },
        { "between days", [&] { return TqzFiles::GetFileListBetweenFileAgeInDays(mask, 1, 2, list); },
            { ".hidden.log", "midnight.log", "readonly.log", "yesterday.log" } },
        { "between dates",
            [&] {
                return TqzFiles::GetFileListByFileAgeBetweenDate(
                    mask, now - 630 / 1440.0, now - 5 / 1440.0, list);
            },
            { "fresh.log", "midnight.log", "morning.log" } },
        { "missing folder",
            [&] {
                return TqzFiles::GetFileListByFileAgeInMinutes(
                    dir + QStringLiteral("none/*.log"), 0, list, faOlder, faAnyFile);
            },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned count must match the number of names in the list.
        const Cardinal n = c.run();
        QStringList expected;
        for (const QString& name : c.expected)
            expected << dir + name;
        expected.sort();
        EXPECT_EQ(SortedList(list).join(u','), expected.join(u','));
        EXPECT_EQ(n, Cardinal(expected.size()));
    }
}

TEST(qzFilesDates, FileTypesAgainstAllowedLists)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    qztest::WriteBytes(dir + QStringLiteral("a.pdf"));
    qztest::WriteBytes(dir + QStringLiteral("b.tif"));

    TStringList paths, types;
    paths.Add(QStringLiteral("/x/a.pdf"));
    paths.Add(QStringLiteral("/x.d/noext"));
    // "/x.d/noext" gives ".d/noext": when the file name has no dot, a dot in a folder name is
    // used.
    EXPECT_EQ(TqzFiles::GetFileTypesFromPathList(paths, types), 2);
    EXPECT_EQ(types[0], QStringLiteral(".pdf"));
    EXPECT_EQ(types[1], QStringLiteral(".d/noext"));

    TStringList masks;
    EXPECT_FALSE(TqzFiles::FileTypeExists(masks));
    masks.Add(dir + QStringLiteral("*.pdf"));
    masks.Add(dir + QStringLiteral("*.TIF"));
    // *.TIF matches b.tif, so matching ignores case.
    EXPECT_TRUE(TqzFiles::FileTypeExists(masks));
    masks.Add(dir + QStringLiteral("*.doc"));
    // One mask that finds nothing makes the result false, so every mask must find a file.
    EXPECT_FALSE(TqzFiles::FileTypeExists(masks));
    TStringList names;
    names.Add(QStringLiteral("*.doc"));
    EXPECT_FALSE(TqzFiles::FileTypeExists(dir, names));
    names.Add(QStringLiteral("b.*"));
    // The folder-and-names form is true as soon as any one name matches.
    EXPECT_TRUE(TqzFiles::FileTypeExists(dir, names));

    TStringList allowed;
    for (const char* t : { "pdf", "TIF", "jpg" })
        allowed.Add(QLatin1String(t));
    TStringList included;
    EXPECT_TRUE(TqzFiles::GetValidFileTypesInList(QStringLiteral("/x/scan.tif"), allowed, included, false));
    // The matched type is added with the spelling from the allowed list ("TIF"), not the path's
    // ("tif").
    EXPECT_EQ(SortedList(included), QStringList({ "TIF" }));
    included.Clear();
    // A wildcard extension is accepted only when the last argument is true, and then all three
    // allowed types are added.
    EXPECT_FALSE(TqzFiles::GetValidFileTypesInList(QStringLiteral("/x/scan.*"), allowed, included, false));
    EXPECT_TRUE(TqzFiles::GetValidFileTypesInList(QStringLiteral("/x/scan.*"), allowed, included, true));
    EXPECT_EQ(included.Count(), 3);

    TStringList result;
    EXPECT_TRUE(TqzFiles::GetFilePathesWithTypesInList(QStringLiteral("/x/scan.*"), allowed, result, false));
    // The wildcard extension is replaced by each allowed type in turn.
    EXPECT_EQ(SortedList(result), QStringList({ "/x/scan.TIF", "/x/scan.jpg", "/x/scan.pdf" }));
    result.Clear();
    EXPECT_TRUE(
        TqzFiles::GetFilePathesWithTypesInList(QStringLiteral("/x/scan.PDF"), allowed, result, false));
    // The exact replacement leaves a case-only change alone, so the path keeps its own spelling.
    EXPECT_EQ(SortedList(result), QStringList({ "/x/scan.PDF" }));
    result.Clear();
    EXPECT_FALSE(
        TqzFiles::GetFilePathesWithTypesInList(QStringLiteral("/x/scan.doc"), allowed, result, false));
}
