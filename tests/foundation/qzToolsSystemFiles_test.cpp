/*
 * Tests the TqzTools helpers that read and rewrite system text files, fill the clipboard, write
 * desktop entries and registry keys, generate passwords, append log lines, parse config strings
 * and load resources. SystemFilesTest writes its own services and hosts files into a temporary
 * directory. It points the library at them with SetOsServicesFile and SetOsHostsFile and restores
 * the previous paths in TearDown, so no real system file is read or changed. Several tests also
 * check that refused input leaves a file byte for byte unchanged and that no temporary file is
 * left beside it.
 */
#include "foundation/qzToolsEvo2.h"
#include "platform/os/SystemFiles.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Clipbrd.h"
#include "qzTestTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>

namespace {

// Services fixture that mixes tab and blank separators and adds a comment, an empty line, a line
// whose second field is no port, a port wrapped in percent signs and a name with no port field.
// ReadsServicePorts relies on each of these lines.
const QByteArray kServices = "# Network services\n"
                             "\n"
                             "tcpmux\t\t1/tcp\t\t\t\t# TCP port service multiplexer\n"
                             "http\t\t80/tcp\t\twww\t\t# WorldWideWeb HTTP\n"
                             "strange line without a port\n"
                             "pct  %8080%/tcp\n"
                             "noport\n"
                             "https\t\t443/tcp\n";

// Hosts fixture with a commented-out entry, a line with two names and a trailing comment, an IPv6
// line, and a last line without a final newline.
const QByteArray kHosts = "127.0.0.1\tlocalhost\n"
                          "# 10.0.0.9 db\n"
                          "10.0.0.5 db-backup\n"
                          "10.0.0.6\tDB db.example   # main database\n"
                          "::1     ip6-localhost ip6-loopback\n"
                          "unknown line";

class SystemFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Services = Dir.filePath(QStringLiteral("services"));
        Hosts = Dir.filePath(QStringLiteral("hosts"));
        qztest::WriteBytes(Services, kServices);
        qztest::WriteBytes(Hosts, kHosts);
        // Each setter returns the path it replaces, which TearDown puts back.
        OldServices = SetOsServicesFile(Services);
        OldHosts = SetOsHostsFile(Hosts);
    }
    void TearDown() override
    {
        SetOsServicesFile(OldServices);
        SetOsHostsFile(OldHosts);
    }
    QTemporaryDir Dir;
    QString Services, Hosts, OldServices, OldHosts;
};

} // namespace

TEST_F(SystemFilesTest, ReadsServicePorts)
{
    struct Case {
        const char* name;
        int port;
    };
    // Lookups ignore case. An alias such as www, a name whose line has no valid port ("strange")
    // and an unknown name all give -1. A name with no port field and the empty name give 0, and
    // pct still reads 8080 despite the percent signs.
    const Case cases[] = { { "http", 80 }, { "HTTP", 80 }, { "tcpmux", 1 }, { "https", 443 }, { "pct", 8080 },
        { "noport", 0 }, { "strange", -1 }, { "www", -1 }, { "gopher", -1 }, { "", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzTools::GetServicesPort(QString::fromLatin1(c.name)), c.port);
    }
    SetOsServicesFile(Dir.filePath(QStringLiteral("missing")));
    // A missing services file throws EFOpenError instead of returning -1.
    EXPECT_THROW(TqzTools::GetServicesPort(QStringLiteral("http")), EFOpenError);
}

TEST_F(SystemFilesTest, ServiceSettingsReplaceTheirLineOrAppendOne)
{
    ASSERT_TRUE(TqzTools::SetServiceSettings(
        QStringLiteral("http"), QStringLiteral("8080"), QStringLiteral("tcp"), QStringLiteral("web")));
    QByteArray expected = kServices;
    expected.replace("http\t\t80/tcp\t\twww\t\t# WorldWideWeb HTTP",
        "http              8080/tcp                        #web");
    EXPECT_EQ(qztest::ReadBytes(Services), expected);
    EXPECT_EQ(TqzTools::GetServicesPort(QStringLiteral("http")), 8080);

    ASSERT_TRUE(TqzTools::SetServiceSettings(
        QStringLiteral("qzsvc"), QStringLiteral("4711"), QStringLiteral("udp"), QString()));
    expected += "qzsvc             4711/udp                        #\n";
    EXPECT_EQ(qztest::ReadBytes(Services), expected);

    // A line break would smuggle a second entry in: refused, the file untouched.
    EXPECT_FALSE(TqzTools::SetServiceSettings(
        QStringLiteral("evil"), QStringLiteral("1"), QStringLiteral("tcp\nssh 2/tcp"), QString()));
    // A carriage return in the name is refused in the same way.
    EXPECT_FALSE(TqzTools::SetServiceSettings(
        QStringLiteral("evil\r"), QStringLiteral("1"), QStringLiteral("tcp"), QString()));
    EXPECT_EQ(qztest::ReadBytes(Services), expected);
    // The directory still holds only the services and hosts files, so neither the writes nor the
    // refusals left a temporary file behind.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left

    SetOsServicesFile(Dir.filePath(QStringLiteral("missing")));
    // A missing services file makes SetServiceSettings return false, whereas GetServicesPort
    // throws.
    EXPECT_FALSE(
        TqzTools::SetServiceSettings(QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("tcp"), {}));
}

TEST_F(SystemFilesTest, HostsMatchWholeHostNames)
{
    struct Case {
        const char* host;
        bool found;
        const char* address;
    };
    const Case cases[] = {
        { "db", true, "10.0.0.6" },
        { "DB.EXAMPLE", true, "10.0.0.6" },
        { "db-backup", true, "10.0.0.5" },
        { "localhost", true, "127.0.0.1" },
        { "ip6-loopback", true, "::1" },
        { "back", false, "" },
        { "main", false, "" },
        { "line", true, "unknown" },
        { "", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // A miss leaves the output argument unchanged, and the check after the call relies on
        // that.
        QString address = QStringLiteral("untouched");
        EXPECT_EQ(TqzTools::GetHostSettings(QString::fromLatin1(c.host), address), c.found);
        EXPECT_EQ(address, c.found ? QString::fromLatin1(c.address) : QStringLiteral("untouched"));
    }
    SetOsHostsFile(Dir.filePath(QStringLiteral("missing")));
    QString address;
    EXPECT_THROW(TqzTools::GetHostSettings(QStringLiteral("db"), address), EFOpenError);
}

TEST_F(SystemFilesTest, HostEntriesAreAppendedSafely)
{
    ASSERT_TRUE(TqzTools::SetHostSettings(QStringLiteral("10.1.1.1"), QStringLiteral("app")));
    // kHosts has no final newline, so the new entry starts with one; the address and name are
    // separated by two blanks and the line ends with a newline.
    EXPECT_EQ(qztest::ReadBytes(Hosts), kHosts + "\n10.1.1.1  app\n");
    QString address;
    EXPECT_TRUE(TqzTools::GetHostSettings(QStringLiteral("app"), address));
    EXPECT_EQ(address, QStringLiteral("10.1.1.1"));
    // A line break in the name and a NUL in the address are both refused, and the file stays
    // exactly as after the first append.
    EXPECT_FALSE(TqzTools::SetHostSettings(QStringLiteral("10.1.1.2"), QStringLiteral("x\n6.6.6.6 bank")));
    EXPECT_FALSE(TqzTools::SetHostSettings(QStringLiteral("10.1.1.2") + QChar(0), QStringLiteral("x")));
    EXPECT_EQ(qztest::ReadBytes(Hosts), kHosts + "\n10.1.1.1  app\n");
}

TEST_F(SystemFilesTest, BindMountedHostsFileIsRewrittenInPlace)
{
    // A container's hosts file is a file mounted over another: it cannot be renamed over.
    const QString source = Dir.filePath(QStringLiteral("hosts.source"));
    qztest::WriteBytes(source, kHosts);
    // mount fails without the rights needed for a bind mount, and the test is then skipped instead
    // of failing.
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(Hosts).constData(), nullptr, MS_BIND,
            nullptr)
        != 0)
        GTEST_SKIP() << "no bind mounts here";
    struct Unmount {
        QByteArray Path;
        // MNT_DETACH detaches the bind mount when this guard goes out of scope, which includes an
        // early return from a failed ASSERT.
        ~Unmount() { ::umount2(Path.constData(), MNT_DETACH); }
    } unmount { QFile::encodeName(Hosts) };
    // Both paths now refer to the same file, so writing the source changes what Hosts shows.
    qztest::WriteBytes(source, "127.0.0.1 localhost\n");
    ASSERT_TRUE(TqzTools::SetHostSettings(QStringLiteral("10.2.2.2"), QStringLiteral("mounted")));
    // The new line shows up in the source file, which proves the mounted file was written in place
    // and not replaced through a rename.
    EXPECT_EQ(qztest::ReadBytes(source), "127.0.0.1 localhost\n10.2.2.2  mounted\n");
    QString address;
    EXPECT_TRUE(TqzTools::GetHostSettings(QStringLiteral("mounted"), address));
    EXPECT_EQ(address, QStringLiteral("10.2.2.2"));
    // Three files: services, hosts and hosts.source, so no temporary file is left behind.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 3); // no temporary file left
}

TEST(qzToolsSystemFiles, HtmlClipboardTextCarriesTheHeaderAndOffsets)
{
    // 19 bytes of UTF-8: "ä" takes two.
    const QString html = QStringLiteral("<b>h\u00E4llo</b>world!");
    ASSERT_EQ(html.toUtf8().size(), 19);
    const QByteArray text = TqzTools::HtmlClipboardText(html);
    // The header is 81 bytes long, so the fragment starts at offset 81. EndFragment is 102 = 81 +
    // 19 + 2 because it counts the CR LF after the HTML. Offsets are zero-padded to six digits,
    // and StartHTML and EndHTML stay -1.
    const QByteArray header
        = "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:000102\r\n";
    ASSERT_EQ(header.size(), 81);
    EXPECT_EQ(text.left(81), header);
    EXPECT_EQ(text.mid(81, 19), html.toUtf8());
    // After the 19 HTML bytes come CR, LF and a closing NUL, giving 81 + 19 + 3 = 103 bytes.
    EXPECT_EQ(text.mid(100), QByteArray("\r\n\0", 3));
    EXPECT_EQ(text.size(), 103);

    // The copy puts three formats on the clipboard: the plain text, the raw UTF-8 HTML as
    // text/html, and the headed text under the HTML Format mime type.
    ASSERT_TRUE(TqzTools::CopyHTMLToClipBoard(QStringLiteral("plain"), html));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("plain"));
    EXPECT_EQ(Clipboard()->AsFormat(QStringLiteral("text/html")), html.toUtf8());
    EXPECT_EQ(
        Clipboard()->AsFormat(QStringLiteral("application/x-qt-windows-mime;value=\"HTML Format\"")), text);

    // The largest text that fits, and one byte more.
    EXPECT_EQ(TqzTools::HtmlClipboardText(QString(999999 - 83, u'x')).mid(61, 18), "EndFragment:999999");
    EXPECT_TRUE(TqzTools::HtmlClipboardText(QString(999999 - 82, u'x')).isEmpty());
    // HTML that is too long makes the copy fail and leaves the clipboard as it was.
    EXPECT_FALSE(TqzTools::CopyHTMLToClipBoard(QStringLiteral("p"), QString(1000000, u'x')));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("plain"));
}

TEST(qzToolsSystemFiles, DesktopEntryIsCreatedReplacedAndRemoved)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("my app/run"));
    const QString other = dir.filePath(QStringLiteral("ab.desktop"));
    qztest::WriteBytes(other, "keep");
    // As a pattern, a* would also match ab.desktop. The checks below show that only a*.desktop is
    // written beside the link and that ab.desktop keeps its content.
    const QString link = dir.filePath(QStringLiteral("a*.lnk"));
    ASSERT_TRUE(TqzTools::CreateLinkFile(program, QStringLiteral(R"(--x "two words" 100% C:\dir\ say\"hi\")"),
        QStringLiteral("My App"), link, QStringLiteral("/icons/app.png"), 3));
    const QString entry = dir.filePath(QStringLiteral("a*.desktop"));
    const QString text = QString::fromUtf8(qztest::ReadBytes(entry));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=My App\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=/icons/app.png\n")));
    // Path is the program's directory, written unquoted even though it contains a blank.
    EXPECT_TRUE(text.contains(QStringLiteral("\nPath=") + dir.filePath(QStringLiteral("my app")) + u'\n'));
    // Quoted where needed, "%" doubled, and the backslashes of the quoting escaped once more.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + program
        + QStringLiteral(R"(" --x "two words" 100%% "C:\\\\dir\\\\" "say\\"hi\\"")") + u'\n'))
        << text.toStdString();
    EXPECT_EQ(qztest::ReadBytes(other), "keep");

    // A second call for the same link replaces the entry; an empty icon with index -1 is accepted.
    ASSERT_TRUE(TqzTools::CreateLinkFile(program, QString(), QStringLiteral("Second"), link, QString(), -1));
    EXPECT_TRUE(QString::fromUtf8(qztest::ReadBytes(entry)).contains(QStringLiteral("\nName=Second\n")));
    EXPECT_EQ(qztest::ReadBytes(other), "keep");
    // A line break in the name is refused and the earlier entry stays as it was.
    EXPECT_FALSE(
        TqzTools::CreateLinkFile(program, QString(), QStringLiteral("x\nExec=evil"), link, QString(), -1));
    EXPECT_TRUE(QString::fromUtf8(qztest::ReadBytes(entry)).contains(QStringLiteral("\nName=Second\n")));
    EXPECT_TRUE(QFile::remove(entry));
    // After the entry is removed only ab.desktop is left, so the two successful calls wrote no
    // other file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "ab.desktop" }));
    EXPECT_FALSE(TqzTools::InstallINF(QStringLiteral("/tmp/x.inf"), 0));
}

TEST(qzToolsSystemFiles, RegistersFileTypesInTheClassesView)
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("TEVRA_REGISTRY_ROOT");
    // TEVRA_REGISTRY_ROOT points the registry storage at the temporary directory, and the old
    // value is set back at the end.
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(dir.path()));
    ASSERT_TRUE(
        TqzTools::RegisterFileType(QStringLiteral("/opt/qz/bin/editor"), QStringLiteral("Language file"),
            QStringLiteral("tvdx"), QStringLiteral("/opt/qz/icon.png"), -1, true));
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\.tvdx")));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("tvdx_file"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\.tvdx\\shellnew")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("FileName")), QStringLiteral("unnamed.tvdx"));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("NullFile")));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\tvdx_file")));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("Language file"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\tvdx_file\\DefaultIcon")));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("/opt/qz/icon.png"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\tvdx_file\\shell\\open\\command")));
    // The open command is the quoted program followed directly by the quoted %1.
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("\"/opt/qz/bin/editor\"\"%1\""));

    ASSERT_TRUE(TqzTools::RegisterFileType(
        QStringLiteral("e"), QStringLiteral("T"), QStringLiteral("abc"), QStringLiteral("/i.ico"), 2, false));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\abc_file\\DefaultIcon")));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("/i.ico,2"));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\.abc\\shellnew")));
    qputenv("TEVRA_REGISTRY_ROOT", old);
}

TEST(qzToolsSystemFiles, PasswordsDrawFromTheirAlphabet)
{
    // A length of zero or below gives an empty result.
    EXPECT_TRUE(TqzTools::GeneratePassword(0, true).isEmpty());
    EXPECT_TRUE(TqzTools::GeneratePassword(-3, false).isEmpty());
    const QByteArray plain = TqzTools::GeneratePassword(2000, false);
    ASSERT_EQ(plain.size(), 2000);
    // Without the special set, every character is an ASCII letter or digit.
    for (const char c : plain)
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
    const QByteArray high = TqzTools::GeneratePassword(4000, true);
    int special = 0;
    for (const char c : high) {
        const bool isSpecial = QByteArray("!%#$+?*").contains(c);
        ASSERT_TRUE(isSpecial || std::isalnum(static_cast<unsigned char>(c))) << c;
        special += isSpecial;
    }
    // A quarter are special characters; far outside this the draw is biased.
    EXPECT_GT(special, 800);
    EXPECT_LT(special, 1200);
    // Two draws of 12 characters are expected to differ, which only fails if both draws come out
    // identical.
    EXPECT_NE(TqzTools::GeneratePassword(12, true), TqzTools::GeneratePassword(12, true));
}

TEST(qzToolsSystemFiles, QuickLogAppendsStampedLines)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("sub.log"));
    const TDateTime at = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
    // A fixed clock gives every line the same stamp, so the whole file can be compared byte for
    // byte.
    TFixedClock clock(at, at, 0);
    TClockOverride useClock(clock);
    EXPECT_TRUE(TqzTools::qdl(Variant(QStringLiteral("first")), log));
    EXPECT_TRUE(TqzTools::qdl(Variant(42), log));
    // Each call appends one line: the stamp as day.month.year hour:minute:second, a dash and the
    // milliseconds padded to three digits (45 becomes 045), then the value's text.
    EXPECT_EQ(qztest::ReadBytes(log), "[05.03.2024 07:08:09-045] first\n[05.03.2024 07:08:09-045] 42\n");
    // A log path inside a folder that does not exist makes qdl return false.
    EXPECT_FALSE(TqzTools::qdl(Variant(1), dir.filePath(QStringLiteral("no/such/folder/x.log"))));
}

TEST(qzToolsSystemFiles, ConfigStringParameters)
{
    struct Case {
        const char* config;
        const char* parameter;
        const char* result;
    };
    // Names match without regard to case, and the first match wins. Blanks around entries and
    // values are trimmed, but a blank before = keeps "A =1" from matching A. Only the first =
    // splits, so A=x=y gives x=y. An empty name finds plain, the entry without =.
    const Case cases[] = {
        { "A=1;b=2", "B", "2" },
        { "A=1;b=2", "C", "dflt" },
        { "A=1;A=2", "a", "1" },
        { " A=x=y ; B=Keep Case ;", "b", "Keep Case" },
        { " A=x=y ; B=Keep Case ;", "a", "x=y" },
        { "A =1", "A", "dflt" },
        { "plain;A=1", "", "plain" },
        { "", "A", "dflt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        EXPECT_EQ(TqzTools::GetConfigStringParameter(QString::fromLatin1(c.config),
                      QString::fromLatin1(c.parameter), QStringLiteral("dflt")),
            QString::fromLatin1(c.result));
    }
    std::unique_ptr<TStringList> values;
    // Every match is collected in order, regardless of case, so A and a give 1 and 2.
    EXPECT_TRUE(
        TqzTools::GetConfigStringParameters(QStringLiteral("A=1;b=3;a=2"), QStringLiteral("A"), values));
    ASSERT_TRUE(values);
    EXPECT_EQ(values->Count(), 2);
    EXPECT_EQ(values->Strings(0), QStringLiteral("1"));
    EXPECT_EQ(values->Strings(1), QStringLiteral("2"));
    // The list is not cleared: two more values are added after the earlier two, making four, and
    // the last one is y.
    EXPECT_TRUE(TqzTools::GetConfigStringParameters(QStringLiteral("x=9;y"), QString(), values));
    EXPECT_EQ(values->Count(), 4);
    EXPECT_EQ(values->Strings(3), QStringLiteral("y"));
}

TEST(qzToolsSystemFiles, ResourcesComeFromTheProgram)
{
    const QString png = TqzTools::GetResource(QStringLiteral("application.png"), QStringLiteral("images"));
    // A PNG signature is eight bytes long, so anything shorter cannot be the image.
    ASSERT_GE(png.size(), 8);
    // 0x89 'P' 'N' 'G' in the 8-bit code page.
    EXPECT_EQ(png.left(4), QString(QChar(0x2030)) + QStringLiteral("PNG"));
    // An unknown resource name throws EResNotFound.
    EXPECT_THROW(
        TqzTools::GetResource(QStringLiteral("nothing.png"), QStringLiteral("images")), EResNotFound);
}

TEST_F(SystemFilesTest, OnlyTheFileBeginsWithAByteOrderMarkItsLaterLinesKeepU_FEFF)
{
    // Only the byte order mark at the very start of a file is dropped. The one on the second line
    // stays as U+FEFF in front of the text, so smtp is only found with that prefix, and host b's
    // address keeps it.
    qztest::WriteBytes(Services, "\xEF\xBB\xBFhttp 80/tcp\n\xEF\xBB\xBFsmtp 25/tcp\n");
    qztest::WriteBytes(Hosts,
        "\xEF\xBB\xBF"
        "10.0.0.1 a\n\xEF\xBB\xBF"
        "10.0.0.2 b\n");
    EXPECT_EQ(TqzTools::GetServicesPort(QStringLiteral("http")), 80);
    EXPECT_EQ(TqzTools::GetServicesPort(QStringLiteral("smtp")), -1);
    EXPECT_EQ(TqzTools::GetServicesPort(QStringLiteral("\uFEFFsmtp")), 25);
    QString address;
    ASSERT_TRUE(TqzTools::GetHostSettings(QStringLiteral("a"), address));
    EXPECT_EQ(address, u"10.0.0.1");
    ASSERT_TRUE(TqzTools::GetHostSettings(QStringLiteral("b"), address));
    EXPECT_EQ(address, QStringLiteral("\uFEFF10.0.0.2"));
}
