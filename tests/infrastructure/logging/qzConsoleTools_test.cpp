/*
 * Tests the line format, the level filter, line parsing and the whole Log path of the console
 * tools. Most tests fix the clock with TFixedClock and TClockOverride, so the dates and times in
 * lines are known, then log through NewTools. They compare the day file under LogFolder, the
 * captured console, IntLog and IntErrorLog, and the counters. Log builds one line, writes it to
 * console and file according to LogLevel and AsService, keeps it in the lists, counts it, changes
 * files by day and size, and sends syslog datagrams and SNMP traps, which the UDP receivers catch.
 */
#include "infrastructure/logging/qzConsoleTools.h"

#include "qzConsoleToolsFixture.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "qzUdpReceiver.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using qztest::TConsoleToolsTest;

namespace {

// Noon on a fixed day, where the fixed clock starts in most tests.
const TDateTime kNoon = EncodeDateTime(2017, 9, 10, 12, 0, 0, 0);

TEST(ConsoleToolsLine, FormatsOfLines)
{
    struct Case {
        const char* name;
        QString typ;
        QString msg;
        QString address;
        bool shorten;
        QString expected;
    };
    // 7 ms shows the zero padding of the three-digit millisecond field.
    const TDateTime at = EncodeDateTime(2017, 9, 10, 12, 0, 0, 7);
    // Layout: date as dd.mm.yy, time with a dash before the milliseconds, the address padded with
    // blanks to 15, the type padded with dots to 10, then ": " and the message. CR LF and LF each
    // become one blank, and a lone CR stays. Shortening keeps 12 characters of a longer address
    // plus "...", so "fe80::1:2:3:4:5:6" (17) gives "fe80::1:2:3:...".
    const std::vector<Case> cases = {
        { "the example", "info", "started", "10.0.0.1", false,
            "10.09.17 12:00:00-007 10.0.0.1        info......: started" },
        { "line breaks become blanks", "warning", "a\r\nb\nc\rd", "h", false,
            "10.09.17 12:00:00-007 h               warning...: a b c\rd" },
        { "a type of 12 is cut to 10 without dots", "verylongtype", "m", "", false,
            "10.09.17 12:00:00-007                 verylongty: m" },
        { "a long address stays whole in the file", "info", "m", "fe80::1:2:3:4:5:6", false,
            "10.09.17 12:00:00-007 fe80::1:2:3:4:5:6 info......: m" },
        { "and is shortened for the console", "info", "m", "fe80::1:2:3:4:5:6", true,
            "10.09.17 12:00:00-007 fe80::1:2:3:... info......: m" },
        { "an address of 15 is never shortened", "info", "m", "123.123.123.123", true,
            "10.09.17 12:00:00-007 123.123.123.123 info......: m" },
        { "padding counts characters", QString::fromUtf8("ünï"), QString::fromUtf8("größe €"),
            QString::fromUtf8("hôst"), false,
            QString::fromUtf8("10.09.17 12:00:00-007 hôst            ünï.......: größe €") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzConsoleTools::CreateLogTextW(c.typ, c.msg, at, c.address, c.shorten), c.expected);
        // The 8-bit line is the same line in UTF-8.
        EXPECT_EQ(
            TqzConsoleTools::CreateLogText(c.typ, c.msg, at, c.address, c.shorten), c.expected.toUtf8());
    }
    // The kind overload writes the kind's type text.
    EXPECT_EQ(TqzConsoleTools::CreateLogTextW(qzLog_Critical, "x", at, "a", false),
        "10.09.17 12:00:00-007 a               critical..: x");
}

TEST(ConsoleToolsLine, LevelFilterAndSeverity)
{
    // The lowest level at which each kind passes (6: never below 5, as trace).
    struct Case {
        TqzLogInfoType kind;
        int lowest;
        int severity;
    };
    // Severities use syslog numbering: 2 critical, 3 error, 4 warning, 5 notice, 6 informational,
    // 7 debug.
    const std::vector<Case> cases = {
        { qzLog_Info, 3, 6 },
        { qzLog_Error, 1, 3 },
        { qzLog_Warning, 2, 4 },
        { qzLog_Success, 3, 6 },
        { qzLog_Debug, 4, 7 },
        { qzLog_Trace, 5, 6 },
        { qzLog_Process, 3, 6 },
        { qzLog_Startup, 3, 6 },
        { qzLog_Shutdown, 3, 6 },
        { qzLog_Critical, 1, 2 },
        { qzLog_Note, 2, 5 },
        { qzLog_User, 3, 6 },
        { qzLog_Verify, 3, 6 },
        { qzLog_Create, 3, 6 },
        { qzLog_Modify, 3, 6 },
        { qzLog_Delete, 3, 6 },
        { qzLog_Input, 3, 6 },
        { qzLog_Blob, 4, 6 },
        { qzLog_Meta, 4, 6 },
        { qzLog_Subject, 4, 6 },
        { qzLog_Register, 3, 6 },
        { qzLog_Import, 3, 6 },
        { qzLog_Export, 3, 6 },
        { qzLog_Unknown, 4, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TqzConsoleTools::GetLogTypeText(c.kind).toStdString());
        // Levels from -1 to 7: 0 and below pass nothing, and 6 and 7 pass whatever 5 passes.
        for (int level = -1; level <= 7; ++level)
            EXPECT_EQ(TqzConsoleTools::IsLogTypeEnabled(level, c.kind), level >= c.lowest)
                << "level " << level;
        EXPECT_EQ(TqzConsoleTools::GetSysLogSeverity(c.kind), c.severity);
        // Every type text reads back as its kind.
        EXPECT_EQ(TqzConsoleTools::GetLogTypeFromText(TqzConsoleTools::GetLogTypeText(c.kind)), c.kind);
    }
    // Matching ignores case and outer blanks; an unknown or empty text gives qzLog_Unknown.
    EXPECT_EQ(TqzConsoleTools::GetLogTypeFromText(" ERROR "), qzLog_Error);
    EXPECT_EQ(TqzConsoleTools::GetLogTypeFromText("status"), qzLog_Unknown);
    EXPECT_EQ(TqzConsoleTools::GetLogTypeFromText(""), qzLog_Unknown);
}

TEST(ConsoleToolsLine, ParsesItsOwnLinesBack)
{
    // 987 ms checks that the millisecond field reads back; the tolerance is half a millisecond, in
    // days.
    const TDateTime at = EncodeDateTime(2017, 9, 10, 23, 59, 58, 987);
    struct Case {
        const char* name;
        QString typ;
        QString msg;
        QString address;
        TqzLogInfoType kind;
    };
    // The cases check that colons in the text stay in Text, that an address over 15 comes back
    // whole, and that a leading U+FEFF is kept in text and address.
    const std::vector<Case> cases = {
        { "plain", "info", "started", "10.0.0.1", qzLog_Info },
        { "colons in the text", "error", "disk: full: now", "", qzLog_Error },
        { "long address", "warning", "w", "2001:db8::1:2:3:4:5", qzLog_Warning },
        { "unknown type", "status", "node/a/b", "localhost", qzLog_Unknown },
        { "non-ASCII text", "note", QString::fromUtf8("Größe: 3 €"), "h", qzLog_Note },
        { "text and address beginning with U+FEFF", "info", QStringLiteral("\uFEFFx"),
            QStringLiteral("\uFEFFh"), qzLog_Info },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool wide : { false, true }) {
            const TqzLogRecord r = wide ? TqzConsoleTools::ParseLogLineW(
                                       TqzConsoleTools::CreateLogTextW(c.typ, c.msg, at, c.address, false))
                                        : TqzConsoleTools::ParseLogLine(TqzConsoleTools::CreateLogText(
                                            c.typ, c.msg, at, c.address, false));
            EXPECT_NEAR(r.TimeStamp, at, 0.5 / 86400000.0);
            EXPECT_EQ(r.Address, c.address);
            EXPECT_EQ(r.LogInfoType, c.kind);
            EXPECT_EQ(r.LogType, c.typ);
            EXPECT_EQ(r.Text, c.msg);
        }
    }
    // A line read as 8-bit text and widened byte by byte gets its UTF-8 text back.
    const QByteArray raw = TqzConsoleTools::CreateLogText("info", QString::fromUtf8("ä"), at, "h", false);
    // Latin-1 widening turns each UTF-8 byte into one character, and the parser still recovers "ä"
    // from them.
    EXPECT_EQ(TqzConsoleTools::ParseLogLineW(QString::fromLatin1(raw)).Text, QString::fromUtf8("ä"));

    // The older layout with the address in angle brackets and a four-digit year.
    const TqzLogRecord old
        = TqzConsoleTools::ParseLogLine("10.09.2017 08:15:30-250 <10.1.2.3> error.....: it failed");
    // The older layout yields the same fields, with the brackets removed from the address.
    EXPECT_NEAR(old.TimeStamp, EncodeDateTime(2017, 9, 10, 8, 15, 30, 250), 0.5 / 86400000.0);
    EXPECT_EQ(old.Address, "10.1.2.3");
    EXPECT_EQ(old.LogInfoType, qzLog_Error);
    EXPECT_EQ(old.Text, "it failed");
}

TEST_F(TConsoleToolsTest, CreateSetsTheDefaults)
{
    TFixedClock clock(kNoon, kNoon, 1000);
    TClockOverride use(clock);
    TqzConsoleTools tools;
    EXPECT_EQ(tools.LogTimeStampLen, 21);
    EXPECT_EQ(tools.Version, "4.0.2");
    EXPECT_EQ(tools.LogLevel, 4);
    EXPECT_EQ(tools.MaxIntLog, 500);
    EXPECT_EQ(tools.SysLogFacility, sfLocalUseZero);
    EXPECT_EQ(tools.SysLogPort, 514);
    EXPECT_EQ(tools.SysLogTimeOut, 2000u);
    EXPECT_EQ(tools.DocLogRetention, 30);
    EXPECT_TRUE(tools.LogFile.startsWith(Path("log/")));
    // The default log file lies in the log folder under the redirected system folder and is named
    // after MutexName.
    EXPECT_EQ(QFileInfo(tools.LogFile).fileName(), tools.MutexName);
    // The day part of the start time: midnight of kNoon's date.
    EXPECT_EQ(tools.LogFileDate, std::floor(kNoon));
    EXPECT_EQ(tools.StartDate, kNoon);
    EXPECT_EQ(tools.GetServiceUpTime(), 1u);
    clock.Advance(90500);
    EXPECT_EQ(tools.GetServiceUpTime(), 90u);
}

TEST_F(TConsoleToolsTest, EntriesReachConsoleListsAndFileByLevel)
{
    TFixedClock clock(kNoon, kNoon, 1000);
    TClockOverride use(clock);
    auto tools = NewTools();
    const QString file = LogFolder() + "prog-20170910.txt";

    // The type is lower-cased in the line, and the line returned is the one written.
    const QString line = tools->Log("DEBUG", "shown", "10.0.0.1");
    EXPECT_EQ(line, "10.09.17 12:00:00-000 10.0.0.1        debug.....: shown");
    // Trace needs level 5, so at the default 4 it reaches no file, console or list, yet LogCount
    // still counts it, which gives 3 below.
    tools->Log(qzLog_Trace, "hidden");
    // A time given by the caller replaces the clock's time in the line.
    tools->Log("error", "failed", "", EncodeDateTime(2017, 9, 10, 11, 0, 0, 0));

    EXPECT_EQ(
        FileLines(file), QStringList({ line, "10.09.17 11:00:00-000                 error.....: failed" }));
    // When not running as a service, console and file get the same lines.
    EXPECT_EQ(ConsoleLines(), FileLines(file));
    EXPECT_EQ(tools->IntLog.Count(), 2);
    EXPECT_EQ(tools->IntErrorLog.Count(), 1);
    EXPECT_EQ(tools->LogCount, 3u);
    EXPECT_EQ(tools->ActiveLogFile, file);

    // Level 1 lets errors through only; a service writes nothing to the console.
    tools->LogLevel = 1;
    tools->AsService = true;
    tools->Log("info", "quiet");
    tools->Log("critical", "loud");
    // At level 1 only the critical line reaches the file; as a service the console keeps its two
    // earlier lines.
    EXPECT_EQ(FileLines(file).size(), 3);
    EXPECT_TRUE(FileLines(file).back().endsWith("critical..: loud"));
    EXPECT_EQ(ConsoleLines().size(), 2);

    // The callbacks log from "localhost"; the status type counts as unknown and needs level 4.
    tools->LogLevel = 4;
    tools->WStringStatusCallbackProc("/tevra/Classes/Statuses/");
    tools->WStringLogCallbackProc("Warning", "from a callback");
    EXPECT_EQ(FileLines(file).mid(3),
        QStringList({ "10.09.17 12:00:00-000 localhost       status....: /tevra/Classes/Statuses/",
            "10.09.17 12:00:00-000 localhost       warning...: from a callback" }));
    // The callback's "Warning" counts as a warning.
    EXPECT_EQ(tools->SysWarnings(), 1u);
}

TEST_F(TConsoleToolsTest, ConsoleLinesAreCutAndAddressesShortened)
{
    TFixedClock clock(kNoon, kNoon, 1000);
    TClockOverride use(clock);
    auto tools = NewTools();
    // 21 + 1 + 15 + 1 + 10 + 2 = 50 characters before the message.
    tools->Log("info", QString(99, u'x'));
    tools->Log("info", QString(100, u'y'));
    tools->Log("info", "m", "abcdefghijklmnopqrst");
    const QStringList shown = ConsoleLines();
    ASSERT_EQ(shown.size(), 3);
    // 50 + 99 = 149 characters fit and are shown whole.
    EXPECT_EQ(shown[0].size(), 149);
    // 50 + 100 = 150 is too long: the console keeps 146 characters and adds "...", while IntLog
    // keeps the full line.
    EXPECT_EQ(shown[1], shown[1].left(146) + "...");
    EXPECT_EQ(shown[1].left(146), tools->IntLog[1].left(146));
    // The 20-character address is cut to 12 plus "..." on the console only.
    EXPECT_EQ(shown[2], "10.09.17 12:00:00-000 abcdefghijkl... info......: m");
    EXPECT_EQ(tools->IntLog[2], "10.09.17 12:00:00-000 abcdefghijklmnopqrst info......: m");
}

TEST_F(TConsoleToolsTest, CountsAndAccessViolationsAreCritical)
{
    TFixedClock clock(kNoon, kNoon, 1000);
    TClockOverride use(clock);
    auto tools = NewTools();
    // The English and German access violation texts are raised to critical: they count as
    // criticals, not errors, and their lines carry the critical type.
    tools->Log("error", "Access violation at address 0040A1B2");
    tools->Log("error", "Zugriffsverletzung bei Adresse 0");
    tools->Log("error", "plain");
    tools->Log("warning", "w");
    // Type matching ignores case, so both warnings count.
    tools->Log("Warning", "w2");
    EXPECT_EQ(tools->SysCriticals(), 2u);
    EXPECT_EQ(tools->SysErrors(), 1u);
    EXPECT_EQ(tools->SysWarnings(), 2u);
    EXPECT_EQ(tools->SysCriticalsToday(), 2u);
    EXPECT_TRUE(tools->IntLog[0].contains("critical..: Access violation"));
    EXPECT_EQ(tools->IntErrorLog.Count(), 3);

    // A new day resets the day counters only; any change of date counts, backwards too.
    clock.Advance(24 * 3600 * 1000);
    // Right after midnight a day counter already reads 0, while the totals stay.
    EXPECT_EQ(tools->SysErrorsToday(), 0u);
    EXPECT_EQ(tools->SysErrors(), 1u);
    // Gives false, since the read above has already taken up the change of day.
    EXPECT_FALSE(tools->CheckErrWarnReset());
    tools->Log("error", "again");
    EXPECT_EQ(tools->SysErrorsToday(), 1u);
    // Going back two days is also a change of date, so the check resets and gives true.
    clock.SetNow(kNoon - 2);
    EXPECT_TRUE(tools->CheckErrWarnReset());
    EXPECT_EQ(tools->SysErrorsToday(), 0u);
}

TEST_F(TConsoleToolsTest, ListsKeepTheNewestLines)
{
    auto tools = NewTools();
    // With a cap of 3 the oldest lines go: IntLog keeps entries 3 to 5, and IntErrorLog holds the
    // odd-numbered errors 1, 3 and 5.
    tools->MaxIntLog = 3;
    for (int i = 1; i <= 5; ++i)
        tools->Log(i % 2 ? "error" : "info", QString::number(i));
    ASSERT_EQ(tools->IntLog.Count(), 3);
    EXPECT_TRUE(tools->IntLog[0].endsWith(": 3"));
    EXPECT_TRUE(tools->IntLog[2].endsWith(": 5"));
    ASSERT_EQ(tools->IntErrorLog.Count(), 3);
    EXPECT_TRUE(tools->IntErrorLog[0].endsWith(": 1"));
    // Clearing empties both lists.
    EXPECT_TRUE(tools->ClearIntLog());
    EXPECT_EQ(tools->IntLog.Count(), 0);
    EXPECT_EQ(tools->IntErrorLog.Count(), 0);
}

TEST_F(TConsoleToolsTest, TheFirstEntryAfterMidnightStartsTheNewDay)
{
    // Half a second before midnight, so one second later falls on the next day.
    TFixedClock clock(EncodeDateTime(2017, 9, 10, 23, 59, 59, 500), 0, 1000);
    TClockOverride use(clock);
    auto tools = NewTools();
    tools->Log("error", "late");
    tools->LogFileNumber = 2; // as after two rotations
    tools->Log("info", "still today");
    // The number is added to the name as "-2", and the date stays.
    EXPECT_EQ(tools->ActiveLogFile, LogFolder() + "prog-20170910-2.txt");
    EXPECT_EQ(tools->SysErrorsToday(), 1u);

    clock.Advance(1000);
    // The first entry of the new day moves to an unnumbered file for that day, resets
    // LogFileNumber and the day's error counter, and keeps the total.
    tools->Log("info", "early");
    EXPECT_EQ(tools->ActiveLogFile, LogFolder() + "prog-20170911.txt");
    EXPECT_EQ(tools->LogFileNumber, 0);
    EXPECT_EQ(tools->LogFileDate, EncodeDate(2017, 9, 11));
    EXPECT_EQ(tools->isysErrorsToday.load(), 0u);
    EXPECT_EQ(tools->isysErrors.load(), 1u);
    EXPECT_EQ(FileLines(LogFolder() + "prog-20170911.txt").size(), 1);
    EXPECT_EQ(FileLines(LogFolder() + "prog-20170910.txt").size(), 1);
}

TEST_F(TConsoleToolsTest, AFullFileRotatesOnTheThousandthEntry)
{
    TFixedClock clock(kNoon, kNoon, 1000);
    TClockOverride use(clock);
    auto tools = NewTools();
    tools->Log("info", "first");
    const QString full = LogFolder() + "prog-20170910.txt";
    {
        // Sparse: 100 MiB that take no room on disk.
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(104857600));
    }
    // Set so that the next two entries are the 999th and the 1000th.
    tools->LogCount = 998;
    tools->Log("info", "999th");
    tools->Log("info", "1000th");
    // The size is checked on the 1000th entry: the file, now over 100 MiB, moves the number to 1,
    // but that entry itself still went to the old file.
    EXPECT_EQ(tools->LogFileNumber, 1);
    tools->Log("info", "1001st");
    EXPECT_EQ(tools->ActiveLogFile, LogFolder() + "prog-20170910-1.txt");
    EXPECT_EQ(FileLines(LogFolder() + "prog-20170910-1.txt").size(), 1);
    EXPECT_TRUE(FileLines(LogFolder() + "prog-20170910-1.txt").front().endsWith(": 1001st"));
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    f.seek(104857600);
    // The 999th and 1000th lines follow the sparse region, in order, with CR LF.
    EXPECT_EQ(f.readAll(), (tools->IntLog[1] + "\r\n" + tools->IntLog[2] + "\r\n").toUtf8());

    // The new file is small and is not rotated.
    tools->LogCount = 1999;
    tools->Log("info", "2000th");
    EXPECT_EQ(tools->LogFileNumber, 1);
}

TEST_F(TConsoleToolsTest, FileFailuresAreCountedAndShown)
{
    auto tools = NewTools();
    // The log folder is a file: neither the folder nor the log file can be made.
    QFile blocker(Path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    tools->LogFile = Path("blocked/prog");
    const QString line = tools->Log("info", "lost");
    EXPECT_TRUE(line.endsWith("info......: lost"));
    // Both failures, writing and closing, count as system errors and are shown on the console
    // after the line itself; Message keeps the last one.
    EXPECT_EQ(tools->SysErrors(), 2u);
    EXPECT_EQ(tools->Message, "closefile exception (ioresult 9)");
    const QStringList shown = ConsoleLines();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[1], "EXCEPTION: writing logfile exception (rewrite file exception (20))");
    EXPECT_EQ(shown[2], "EXCEPTION: closefile exception (ioresult 9)");

    // The next entry starts with an empty message again.
    tools->LogFile = Path("log/prog");
    tools->Log("info", "kept");
    EXPECT_EQ(tools->Message, "");
}

TEST_F(TConsoleToolsTest, ParseLogFileFiltersByLevel)
{
    auto tools = NewTools();
    // Level 5, so all seven types reach the file.
    tools->LogLevel = 5;
    for (const char* typ : { "info", "error", "warning", "debug", "trace", "critical", "success" })
        tools->Log(typ, QString::fromLatin1(typ) + " text");
    // The list is added to, not cleared first, as "kept" shows.
    TStringList list;
    list.Add("kept");
    EXPECT_TRUE(TqzConsoleTools::ParseLogFile(tools->ActiveLogFile, list, 0, 2));
    EXPECT_EQ(list.CommaText(), "kept,\"error text\",\"warning text\",\"critical text\"");
    list.Clear();
    EXPECT_TRUE(TqzConsoleTools::ParseLogFile(tools->ActiveLogFile, list, 2, 5));
    EXPECT_EQ(list.CommaText(), "\"info text\",\"error text\"");
    list.Clear();
    EXPECT_TRUE(TqzConsoleTools::ParseLogFile(tools->ActiveLogFile, list, 0, 3));
    EXPECT_EQ(list.Count(), 5);
    EXPECT_FALSE(TqzConsoleTools::ParseLogFile(Path("none.txt"), list, 0, 5));
    EXPECT_FALSE(TqzConsoleTools::ParseLogFile(Path("log"), list, 0, 5)); // a folder is no file
}

TEST_F(TConsoleToolsTest, EightThreadsWriteWholeLines)
{
    // Syslog is on, so each error also sends a datagram while the threads race.
    qztest::TUdpReceiver syslog;
    auto tools = NewTools();
    tools->AsService = true;
    tools->MaxIntLog = 100;
    tools->SysLogActive = true;
    tools->SysLogServer = "127.0.0.1";
    tools->SysLogPort = syslog.Port;
    // Drained while the threads log: a datagram that finds the socket's buffer full is lost.
    std::atomic<bool> logging { true };
    std::vector<QByteArray> datagrams;
    std::thread receiver([&] {
        for (;;) {
            const QByteArray d = syslog.Receive(200);
            if (!d.isEmpty())
                datagrams.push_back(d);
            else if (!logging)
                break;
        }
    });
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                tools->Log(i % 10 == 0 ? "error" : "info",
                    QStringLiteral("thread %1 line %2 %3")
                        .arg(t)
                        .arg(i)
                        .arg(QString(40, QChar(char16_t(u'a' + t)))),
                    QStringLiteral("10.0.0.%1").arg(t));
                if (i % 50 == 0) {
                    (void)tools->SysErrorsToday();
                    (void)tools->CheckErrWarnReset();
                }
            }
        });
    for (auto& t : threads)
        t.join();
    logging = false;
    receiver.join();
    const QStringList lines = FileLines(tools->ActiveLogFile);
    // 8 * 400 = 3200 lines, so none was lost or split.
    ASSERT_EQ(lines.size(), kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    for (const QString& line : lines) {
        const TqzLogRecord r = TqzConsoleTools::ParseLogLineW(line);
        const QStringList words = r.Text.split(u' ');
        ASSERT_EQ(words.size(), 5) << line.toStdString();
        const int t = words[1].toInt();
        // Each thread's counters must come in order: the lines of one thread are never reordered.
        ASSERT_EQ(words[3].toInt(), next[t]++) << line.toStdString();
        EXPECT_EQ(words[4], QString(40, QChar(char16_t(u'a' + t))));
        EXPECT_EQ(r.Address, QStringLiteral("10.0.0.%1").arg(t));
    }
    // Every tenth of 3200 lines is an error, which gives 320.
    EXPECT_EQ(tools->SysErrors(), Cardinal(kThreads * kLines / 10));
    // Errors went to syslog too, one whole datagram each.
    EXPECT_EQ(int(datagrams.size()), kThreads * kLines / 10);
    for (const QByteArray& d : datagrams) {
        const int at = d.indexOf(": thread ");
        // <131> is the local0 facility, 16 * 8 = 128, plus error severity 3.
        ASSERT_TRUE(d.startsWith("<131>") && at > 0) << d.toStdString();
        const char letter = char('a' + d.mid(at + 9, 1).toInt());
        // Each datagram ends in its own thread's letters, so no two lines were mixed.
        ASSERT_TRUE(d.endsWith(" " + QByteArray(40, letter))) << d.toStdString();
    }
    EXPECT_EQ(tools->LogCount, Cardinal(kThreads * kLines));
    // IntLog stops at MaxIntLog, 100.
    EXPECT_EQ(tools->IntLog.Count(), 100);
}

TEST_F(TConsoleToolsTest, SysLogAndTrapsReachTheirReceivers)
{
    TFixedClock clock(kNoon, kNoon, 1000);
    TClockOverride use(clock);
    qztest::TUdpReceiver syslog;
    qztest::TUdpReceiver traps;
    char hostName[256] = {};
    ::gethostname(hostName, sizeof hostName - 1);
    // The short host name, the part before the first dot, as the syslog header carries it.
    const QByteArray host = QByteArray(hostName).split('.').front();

    auto tools = NewTools();
    tools->ServerName = "TEVRA Log Service";
    tools->ServerTechName = "qzlogservice";
    // Starting 90.4 s before noon gives 90 seconds of up-time, 9000 hundredths in the trap, and a
    // start time of 11:58:29 with the fraction cut off.
    tools->StartDate = kNoon - 90.4 / 86400;
    tools->SysLogActive = true;
    tools->SysLogServer = "127.0.0.1";
    tools->SysLogPort = syslog.Port;
    tools->SNMPActive = true;
    tools->SNMPServer = "127.0.0.1";
    tools->SNMPPort = traps.Port;

    // Level 2: errors and warnings go out, information does not; traps only for the three kinds.
    tools->Log("info", "quiet");
    tools->Log("error", "disk full\r\nsee log");
    // The tag is ServerTechName upper-cased, and the message keeps its line break, unlike the log
    // line.
    EXPECT_EQ(syslog.Receive(), "<131>Sep 10 12:00:00 " + host + " QZLOGSERVICE: disk full\r\nsee log");
    const qztest::TDecodedTrap trap = qztest::DecodeTrap(traps.Receive());
    ASSERT_TRUE(trap.Ok);
    EXPECT_EQ(trap.Version, SNMP_VERSION_1);
    EXPECT_EQ(trap.Community, "public");
    EXPECT_EQ(trap.Enterprise, TqzConsoleTools::DefaultSNMPEnterprise);
    EXPECT_EQ(trap.GenericTrap, 6);
    EXPECT_EQ(trap.SpecificTrap, 1);
    EXPECT_EQ(trap.TimeTicks, 9000u);
    const QString e = TqzConsoleTools::DefaultSNMPEnterprise;
    using Var = std::pair<QString, QByteArray>;
    // Numbered below the enterprise: server name, technical name, start time, up-time in seconds,
    // type and message.
    EXPECT_EQ(trap.Variables,
        (std::vector<Var> { { e + ".0", "TEVRA Log Service" }, { e + ".1", "qzlogservice" },
            { e + ".2", "2017-09-10 11:58:29" }, { e + ".3", "90" }, { e + ".4", "error" },
            { e + ".5", "disk full\r\nsee log" } }));

    // Trace never goes to syslog, whatever the level; debug has severity 7.
    tools->SysLogLevel = 5;
    tools->SNMPCommunity = "private";
    tools->Log("trace", "t");
    tools->Log("debug", "d");
    tools->Log("error", "Access violation at 0");
    // <135> is 128 plus debug severity 7; <130> is 128 plus critical severity 2, since the access
    // violation was raised to critical.
    EXPECT_EQ(syslog.Receive(), "<135>Sep 10 12:00:00 " + host + " QZLOGSERVICE: d");
    EXPECT_EQ(syslog.Receive(), "<130>Sep 10 12:00:00 " + host + " QZLOGSERVICE: Access violation at 0");
    const qztest::TDecodedTrap critical = qztest::DecodeTrap(traps.Receive());
    EXPECT_EQ(critical.Community, "private");
    ASSERT_EQ(critical.Variables.size(), 6u);
    EXPECT_EQ(critical.Variables[4].second, "critical");
    // Short waits show that nothing else came: no trace datagram and no trap for debug.
    EXPECT_EQ(syslog.Receive(100), QByteArray());
    EXPECT_EQ(traps.Receive(100), QByteArray());
    EXPECT_EQ(tools->Message, "");

    // Failures are counted and shown; the line is returned all the same.
    const Cardinal errors = tools->SysErrors();
    tools->SysLogServer = "no-such-host.invalid";
    tools->SysLogClient->Disconnect();
    tools->SNMPServer.clear();
    const QString line = tools->Log("warning", "w");
    EXPECT_TRUE(line.endsWith("warning...: w"));
    EXPECT_EQ(tools->Message, "could not contact snmp server (no trap receiver given)");
    // The syslog failure and the SNMP failure add one system error each, and Message holds the
    // later, SNMP one.
    EXPECT_EQ(tools->SysErrors(), errors + 2);
    const QStringList shown = ConsoleLines();
    ASSERT_GE(shown.size(), 2);
    EXPECT_TRUE(shown[shown.size() - 2].startsWith(
        "EXCEPTION: could not contact syslog server (no-such-host.invalid: "));
    EXPECT_EQ(shown.back(), "EXCEPTION: could not contact snmp server (no trap receiver given)");
}

} // namespace
