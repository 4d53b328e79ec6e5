/*
 * Tests TqzTools helpers for system facts and files: ids, user and computer names, program paths
 * and environment, the executable platform read from a file header, and language codes for an
 * injected user locale. It also covers XML-safe text, data link files, editing connection strings
 * and version information. Fake executables come from PEFile in VersionBlockBuilder and from
 * ELFFile below, written into temporary directories. Several tests change global state (USER, the
 * user locale, the data link editor) and set it back before they finish.
 */
#include "VersionBlockBuilder.h"
#include "foundation/qzToolsEvo2.h"
#include "platform/os/System.h"
#include "platform/vcl/DataLinkDialog.h"
#include "qzTestTools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace VersionBlockBuilder;

// Version block whose CompanyName is padded with blanks, so FileInformationFromVersionBlocks can
// check that GetFileInfo trims it.
QByteArray LagerBlock()
{
    return VersionBlock({ StringEntry(QStringLiteral("CompanyName"), QStringLiteral(" Müller GmbH ")),
        StringEntry(QStringLiteral("FileVersion"), QStringLiteral("2.3.4.5")),
        StringEntry(QStringLiteral("ProductName"), QStringLiteral("Lager")) });
}

// Builds a 64-byte header that is zero apart from the ELF magic at offset 0 and the class byte at
// offset 4, which in the ELF format is 1 for 32-bit and 2 for 64-bit.
QByteArray ELFFile(char elfClass)
{
    QByteArray b(64, '\0');
    b.replace(0, 4, QByteArray("\x7F" "ELF"));
    b[4] = elfClass;
    return b;
}

} // namespace

TEST(qzToolsSystem, IdsAreHexadecimalAndUnique)
{
    const TIdType a = TqzTools::CreateId();
    // CreateId gives 32 upper-case hex digits with no separators; for CreateGuidStr only the
    // length of 38 is checked.
    EXPECT_EQ(a.size(), 32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(a).hasMatch());
    EXPECT_NE(a, TqzTools::CreateId());
    EXPECT_EQ(TqzTools::CreateGuidStr().size(), 38);
}

TEST(qzToolsSystem, NamesComeFromTheSystemAndFormatsAreChecked)
{
    // The user's name is the effective user's, whatever USER says.
    const QByteArray saved = qgetenv("USER");
    qputenv("USER", "mallory");
    // Compares with the password database entry for the effective user id, which setting USER does
    // not change.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(TqzTools::GetUserName(), QString::fromLocal8Bit(user->pw_name));
    qputenv("USER", saved);

    EXPECT_FALSE(TqzTools::GetComputerName().isEmpty());
    // The computer name comes back in upper case.
    EXPECT_EQ(TqzTools::GetComputerName(), TqzTools::GetComputerName().toUpper());
    // Format 2 joins computer and user name with a backslash, format 0 is the bare user name, and
    // user format 6 and computer format 8 give empty strings. Formats 4, 5, 12 and 40 throw.
    EXPECT_EQ(TqzTools::GetUserNameEx(2), TqzTools::GetComputerName() + u'\\' + TqzTools::GetUserName());
    EXPECT_EQ(TqzTools::GetUserNameEx(0), TqzTools::GetUserName());
    EXPECT_EQ(TqzTools::GetUserNameEx(6), QString());
    EXPECT_EQ(TqzTools::GetComputerNameEx(8), QString());
    for (Cardinal format : { 4u, 5u, 12u, 40u }) {
        try {
            TqzTools::GetUserNameEx(format);
            ADD_FAILURE() << format;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("invalid format type"));
        }
    }
    try {
        // Computer name format 9 throws with a different message from the one the user name
        // formats use.
        TqzTools::GetComputerNameEx(9);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("unknown format descriptor"));
    }
}

TEST(qzToolsSystem, ProgramFileAndEnvironment)
{
    // GetModulePath ends with a slash, so a file name can be appended to it directly.
    EXPECT_TRUE(QFileInfo(TqzTools::GetModuleFileName()).isExecutable());
    EXPECT_TRUE(TqzTools::GetModulePath().endsWith('/'));
    // A value that contains = comes back whole, and an unset variable gives an empty string.
    qputenv("QZ_TOOLS_PROBE", "a=b");
    EXPECT_EQ(TqzTools::GetEnvironmentString(QStringLiteral("QZ_TOOLS_PROBE")), QStringLiteral("a=b"));
    EXPECT_EQ(TqzTools::GetEnvironmentString(QStringLiteral("QZ_TOOLS_NOT_SET")), QString());
    // Folder 0x28 resolves to a path that ends in a slash.
    EXPECT_TRUE(TqzTools::GetSpecialFolderPath(0x28).endsWith(u'/'));
    EXPECT_EQ(TqzTools::GetSpecialFolderPath(0x24), QString()); // no Windows folder
    // There is no native System32 folder here, so the result is empty.
    EXPECT_EQ(TqzTools::GetNativeWindowsSystem32Folder(), QString());
}

TEST(qzToolsSystem, ExecutablePlatformFromTheFileHeader)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray data;
        TqzCPUPlatform expected;
    };
    // Each PE machine value maps to the platform listed in its row, including 0xAA64 to x64, and
    // ELF classes 2 and 1 give x64 and x86. Plain text, empty data and an MZ stub whose header
    // offset is zero all give Unknown.
    const Case cases[] = {
        { "pe32.exe", PEFile(0x014C, false), qzCPU_x86 },
        { "pe32plus.exe", PEFile(0x8664, true), qzCPU_x64 },
        { "arm64.exe", PEFile(0xAA64, true), qzCPU_x64 },
        { "elf64", ELFFile(2), qzCPU_x64 },
        { "elf32", ELFFile(1), qzCPU_x86 },
        { "text.txt", QByteArray("just some text that is long enough to be read as a header, isn't it?"),
            qzCPU_Unknown },
        { "empty", QByteArray(), qzCPU_Unknown },
        { "zero-offset.exe", QByteArray("MZ") + QByteArray(62, '\0'), qzCPU_Unknown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            TqzTools::GetExecutableCPUPlatform(qztest::WriteBytesIn(dir, QLatin1String(c.name), c.data)),
            c.expected);
    }
    // A missing file gives Unknown instead of throwing, while IsExecutablex64 throws for a file
    // without a valid header.
    EXPECT_EQ(TqzTools::GetExecutableCPUPlatform(dir.filePath(QStringLiteral("missing.exe"))), qzCPU_Unknown);
    try {
        TqzTools::IsExecutablex64(dir.filePath(QStringLiteral("text.txt")));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid executable"));
    }
    // This test program is a 64-bit program on a 64-bit system.
    if (sizeof(void*) == 8) {
        EXPECT_EQ(TqzTools::GetExecutableCPUPlatform(TqzTools::GetModuleFileName()), qzCPU_x64);
        // For a 64-bit build, GetOSPlatformFromApplicationEnvironment reports qzOSP_Win64.
        EXPECT_EQ(TqzTools::GetOSPlatformFromApplicationEnvironment(), qzOSP_Win64);
    }
}

TEST(qzToolsSystem, ShortLanguageFromInjectedLocales)
{
    struct Case {
        const char* locale;
        const char* defaultLanguage;
        const char* expected;
    };
    // OsSetUserLocale injects each locale in turn. The result is a two-letter upper-case code, and
    // the default comes back upper-cased (en as EN) only when the language is not found.
    const Case cases[] = {
        { "de_DE", "xx", "DE" },
        { "de_CH", "xx", "DE" },
        { "en_US", "xx", "EN" },
        { "en_GB", "xx", "EN" },
        { "ms_MY", "xx", "MS" }, // the Malay rows give Malay's code
        { "ms_BN", "xx", "MS" },
        { "pt_BR", "xx", "PT" },
        { "zh_TW", "xx", "ZH" },
        { "fr_CA", "xx", "FR" },
        { "ar_DZ", "xx", "AN" }, // the table's first row with the identifier wins
        { "yo_NG", "en", "YO" }, // found by its three-letter code alone
        { "qaa_ZZ", "en", "EN" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        OsSetUserLocale(QLatin1String(c.locale));
        EXPECT_EQ(TqzTools::GetShortWindowsLanguage(QLatin1String(c.defaultLanguage)), QLatin1String(c.expected));
    }
    OsSetUserLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(TqzTools::GetWindowsLanguage(LOCALE_SABBREVLANGNAME), QStringLiteral("DEU"));
    EXPECT_EQ(TqzTools::GetWindowsLanguage(LOCALE_ILANGUAGE), QStringLiteral("0407"));
    EXPECT_EQ(TqzTools::GetWindowsLanguage(LOCALE_SENGLANGUAGE), QStringLiteral("German"));
    OsSetUserLocale(QString());
}

TEST(qzToolsSystem, XmlSafeText)
{
    const QString controls = QStringLiteral("a\tb\rc\nd") + QChar(0x0001) + QChar(0xFFFE) + u'e';
    // Tab, CR and LF are kept, and U+0001 and U+FFFE each become one blank. With false, nothing is
    // escaped.
    EXPECT_EQ(TqzTools::PrepareXMLStringW(controls, false), QStringLiteral("a\tb\rc\nd  e"));
    // With true, the five XML special characters are replaced by their entities.
    EXPECT_EQ(TqzTools::PrepareXMLStringW(QStringLiteral("a<b&c"), true), QStringLiteral("a&lt;b&amp;c"));
    EXPECT_EQ(TqzTools::PrepareXMLStringW(QStringLiteral("\"'>"), true), QStringLiteral("&quot;&apos;&gt;"));
    // A character outside the basic plane is two surrogate units: two blanks.
    EXPECT_EQ(TqzTools::PrepareXMLStringW(QString::fromUcs4(U"x\U0001F600"), false), QStringLiteral("x  "));
}

TEST(qzToolsSystem, DataLinkFilesAreWrittenAndReadExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qzsyscfg.udl"));
    const QString conStr = QStringLiteral("Provider=SQLite;Data Source=/var/lib/tevra/qz.db");
    ASSERT_TRUE(TqzTools::CreateUDLFile(path, conStr));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n")
        + conStr + QStringLiteral("\r\n");
    // The expected bytes are a UTF-16 little-endian byte order mark, followed by each character's
    // low byte and then its high byte, with CR LF line ends.
    QByteArray expected("\xFF\xFE", 2);
    for (QChar c : text)
        expected.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    EXPECT_EQ(bytes, expected);
    // Reading the file back returns exactly the string after the comment line.
    EXPECT_EQ(TqzTools::GetConnectionstringFromUdlFile(path), conStr);

    // Without a Provider key only the key name is left; a missing file reads the same way.
    const QString other
        = qztest::WriteBytesIn(dir, QStringLiteral("other.udl"), "[oledb]\r\nData Source=x\r\n");
    EXPECT_EQ(TqzTools::GetConnectionstringFromUdlFile(other), QStringLiteral("Provider="));
    EXPECT_EQ(TqzTools::GetConnectionstringFromUdlFile(dir.filePath(QStringLiteral("none.udl"))),
        QStringLiteral("Provider="));

    // A file that holds a password is its owner's alone.
    const QString secret = dir.filePath(QStringLiteral("secret.udl"));
    TqzTools::CreateUDLFile(secret, QStringLiteral("Provider=PostgreSQL;User ID=a;Password=s3cret"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(secret).constData(), &st), 0);
    // The mode is masked with 0777 so that the file type bits do not enter the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(qzToolsSystem, EditingAConnectionStringGoesThroughTheEditor)
{
    const QString input = QStringLiteral("Provider=SQLite;Data Source=a.db");
    // An editor that returns false leaves the input unchanged.
    SetDataLinkEditor([](QString&) { return false; });
    EXPECT_EQ(TqzTools::EditConnectionString(input), input);
    SetDataLinkEditor([](QString& s) {
        s = QStringLiteral("Provider=PostgreSQL;Data Source=db;Password=x");
        return true;
    });
    // When the editor returns true, the text it wrote is the result.
    EXPECT_EQ(TqzTools::EditConnectionString(input), QStringLiteral("Provider=PostgreSQL;Data Source=db;Password=x"));
    // The temporary data link file is gone again.
    const QStringList left = QDir(QDir::tempPath()).entryList({ QStringLiteral("qzconstr-*~~~.udl") });
    EXPECT_TRUE(left.isEmpty()) << left.join(u',').toStdString();
    // An empty editor is set back, so later tests do not reach this lambda.
    SetDataLinkEditor({});
}

TEST(qzToolsSystem, FileInformationFromVersionBlocks)
{
    QTemporaryDir dir;
    TqzFileInfo info;
    // A file without version data returns false and fills CompanyName and Comment with Unknown.
    EXPECT_FALSE(TqzTools::GetFileInfo(qztest::WriteBytesIn(dir, QStringLiteral("plain.txt"), "text"), info));
    EXPECT_EQ(info.CompanyName, QStringLiteral("Unknown"));
    EXPECT_EQ(info.Comment, QStringLiteral("Unknown"));
    // A PE header without a version block is refused as well.
    EXPECT_FALSE(TqzTools::GetFileInfo(
        qztest::WriteBytesIn(dir, QStringLiteral("bare.exe"), PEFile(0x14C, false)), info));

    TqzFileInfo pe;
    ASSERT_TRUE(TqzTools::GetFileInfo(
        qztest::WriteBytesIn(dir, QStringLiteral("lager.exe"), PEFile(0x8664, true, LagerBlock())), pe));
    // The blanks around the company name are trimmed, and LegalTrademarks, which the block lacks,
    // stays empty.
    EXPECT_EQ(pe.CompanyName, QStringLiteral("Müller GmbH"));
    EXPECT_EQ(pe.FileVersion, QStringLiteral("2.3.4.5"));
    EXPECT_EQ(pe.ProductName, QStringLiteral("Lager"));
    EXPECT_EQ(pe.LegalTrademarks, QString());

    // A damaged block is refused, not read past its end.
    QByteArray damaged = PEFile(0x14C, false, LagerBlock());
    damaged.truncate(damaged.size() - 40);
    EXPECT_FALSE(
        TqzTools::GetFileInfo(qztest::WriteBytesIn(dir, QStringLiteral("damaged.exe"), damaged), info));

    TqzFileInfo own;
    // The test program itself carries a version block with a product name and a non-empty file
    // version.
    ASSERT_TRUE(TqzTools::GetFileInfo(TqzTools::GetModuleFileName(), own));
    EXPECT_EQ(own.ProductName, QStringLiteral("TEVRA Translation Manager"));
    EXPECT_FALSE(own.FileVersion.isEmpty());
}
