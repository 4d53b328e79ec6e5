/*
 * Checks TqzVersionTools and the version helpers in TqzTools: parsing and validating dotted
 * version strings, comparing them, and reading and patching the version resource of Windows
 * program files. The program files are built in memory with VersionBlockBuilder and written into a
 * temporary directory before the functions under test read them. Patches are verified
 * independently with ReadPEVersionResource and GetFileInfo, and the running test executable is
 * queried for the QZ_VERSION compiled into it.
 */
#include "VersionBlockBuilder.h"
#include "foundation/qzToolsEvo2.h"
#include "foundation/qzVersionTools.h"
#include "platform/os/ExecutableFile.h"
#include "qzTestTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace VersionBlockBuilder;

// A Windows program file of version 2.3.4.5 with one string table.
QByteArray ProgramFile()
{
    return PEFile(0x014C, false,
        VersionBlock({ StringEntry(QStringLiteral("CompanyName"), QStringLiteral("Lagerhaus")),
                         StringEntry(QStringLiteral("ProductVersion"), QStringLiteral("2.3")),
                         StringEntry(QStringLiteral("ProductName"), QStringLiteral("Lager")) },
            true));
}

// V is shorthand for a four-part TqzVersion literal.
TqzVersion V(Cardinal a, Cardinal b, Cardinal c, Cardinal d)
{
    return TqzVersion { a, b, c, d };
}

} // namespace

TEST(qzVersionTools, VersionTexts)
{
    struct Case {
        const char* text;
        TqzVersion version;
        bool valid;
    };
    const Case cases[] = {
        { "", V(0, 0, 0, 0), true },
        { "5.1", V(5, 1, 0, 0), true },
        { "x.2", V(0, 2, 0, 0), false },
        { "1.2.3.4.5", V(1, 2, 3, 4), true },
        { "1..2", V(1, 0, 2, 0), true },
        { "1.a", V(1, 0, 0, 0), false },
        { "-1", V(0, 0, 0, 0), false },
        { "4294967295.0.0.1", V(4294967295u, 0, 0, 1), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzVersionTools::GetVersionFromStr(QString::fromLatin1(c.text)), c.version);
        EXPECT_EQ(TqzVersionTools::IsValidVersionString(QString::fromLatin1(c.text)), c.valid);
    }
    EXPECT_EQ(TqzVersionTools::GetVersionStr(V(1, 20, 0, 300)), QStringLiteral("1.20.0.300"));
    EXPECT_EQ(TqzVersionTools::InitVersion(), V(0, 0, 0, 0));
    // All zeros and all-99999 are rejected as versions, while 99999.0.0.0 is accepted.
    EXPECT_FALSE(TqzVersionTools::IsValidVersion(V(0, 0, 0, 0)));
    EXPECT_FALSE(TqzVersionTools::IsValidVersion(V(99999, 99999, 99999, 99999)));
    EXPECT_TRUE(TqzVersionTools::IsValidVersion(V(99999, 0, 0, 0)));
}

// Parts compare numerically, so 10 is newer than 9. A zero version or an empty string on either
// side gives qzVC_Unknown.
TEST(qzVersionTools, Comparisons)
{
    struct Case {
        const char* a;
        const char* b;
        TqzVersionComparison result;
    };
    const Case cases[] = {
        { "1.0.0.10", "1.0.0.9", qzVC_Newer },
        { "1.0.0.9", "1.0.0.10", qzVC_Older },
        { "2", "1.99.99.99", qzVC_Newer },
        { "0.0.0.0", "1.0", qzVC_Unknown },
        { "1.0", "", qzVC_Unknown },
        { "1.2.3.4", "1.2.3.4", qzVC_Identical },
        { "4294967295.0.0.0", "1.0.0.0", qzVC_Newer },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(
            TqzVersionTools::CompareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.result);
    }

    // TqzTools::CompareVersions returns 0 for equal versions, even with ", " between the parts, 1
    // when the first is newer and 2 when it is older. A missing trailing part ranks below an
    // explicit 0.
    struct Free {
        const char* a;
        const char* b;
        int result;
    };
    const Free free[] = {
        { "1.2", "1, 2", 0 },
        { "1.10", "1.9", 1 },
        { "1.2", "1.2.0", 2 },
        { "2.0", "10.0", 2 },
    };
    for (const Free& c : free) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(TqzTools::CompareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.result);
    }
}

// A text file and a missing path must both fail.
TEST(qzVersionTools, ReadsVersionOfProgramFiles)
{
    QTemporaryDir dir;
    const QString program = qztest::WriteBytesIn(dir, QStringLiteral("lager.exe"), ProgramFile());
    const QString text = qztest::WriteBytesIn(dir, QStringLiteral("notes.txt"), "just text\n");
    std::uint16_t a, b, c, d;
    EXPECT_TRUE(TqzVersionTools::GetInternalFileVersion(program, a, b, c, d));
    EXPECT_EQ((std::vector<int> { a, b, c, d }), (std::vector<int> { 2, 3, 4, 5 }));
    EXPECT_EQ(TqzVersionTools::GetBuild(program), 5);
    EXPECT_EQ(TqzTools::GetFileBuild(program), QStringLiteral("2.3.4.5"));
    EXPECT_EQ(TqzTools::GetProgramVersion(program), QStringLiteral("2.3 (build 2.3.4.5)"));

    for (const QString& bad : { text, dir.filePath(QStringLiteral("missing.exe")) }) {
        SCOPED_TRACE(bad.toStdString());
        // The outputs are preset to 7 so the check below proves that a failed read zeroes them.
        a = b = c = d = 7;
        EXPECT_FALSE(TqzVersionTools::GetInternalFileVersion(bad, a, b, c, d));
        EXPECT_EQ(a + b + c + d, 0);
        EXPECT_EQ(TqzVersionTools::GetInternalFileVersionStr(bad), QByteArray("Unknown"));
        EXPECT_EQ(TqzVersionTools::GetBuild(bad), 0);
        EXPECT_FALSE(TqzVersionTools::ChangeInternalFileVersion(bad, 1, 2, 3, 4));
    }

    // Our own program answers with the version compiled into it.
    const QString own = TqzTools::GetModuleFileName();
    // The running test executable reports QZ_VERSION both as its product text and as its build.
    EXPECT_EQ(TqzTools::GetFileBuild(own), QStringLiteral(QZ_VERSION));
    EXPECT_EQ(TqzTools::GetProgramVersion(), QStringLiteral(QZ_VERSION " (build " QZ_VERSION ")"));
    EXPECT_FALSE(TqzTools::GetProgramProductString().isEmpty());
    EXPECT_FALSE(TqzTools::GetProgramCopyright().isEmpty());
}

// Patches the version resource of a built file without changing the file size.
TEST(qzVersionTools, ChangesVersionResourceInPlace)
{
    QTemporaryDir dir;
    const QString program = qztest::WriteBytesIn(dir, QStringLiteral("lager.exe"), ProgramFile());
    const qint64 size = QFileInfo(program).size();

    EXPECT_TRUE(TqzVersionTools::ChangeInternalFileVersion(program, 7, 8, 9, 65535));
    EXPECT_EQ(TqzTools::GetFileBuild(program), QStringLiteral("7.8.9.65535"));
    TVersionResource r;
    ASSERT_TRUE(ReadPEVersionResource(program, r));
    // The fixed fields pack two parts each, high part first: 7 and 8 give 0x00070008, and 9 and
    // 65535 give 0x0009FFFF.
    EXPECT_EQ(r.ProductVersionMS, 0x00070008u);
    EXPECT_EQ(r.ProductVersionLS, 0x0009FFFFu);

    // A longer value keeps only as many characters as the stored one had; a shorter one fits.
    EXPECT_TRUE(TqzVersionTools::ChangeFileVersionInformation(
        program, QStringLiteral("CompanyName"), QStringLiteral("Kontor und Lager GmbH")));
    EXPECT_TRUE(TqzVersionTools::ChangeFileVersionInformation(
        program, QStringLiteral("ProductName"), QStringLiteral("L")));
    TqzFileInfo info;
    ASSERT_TRUE(TqzTools::GetFileInfo(program, info));
    // A string value is cut to the stored value's length: the nine characters of "Lagerhaus" keep
    // "Kontor un" from the longer text.
    EXPECT_EQ(info.CompanyName, QStringLiteral("Kontor un"));
    EXPECT_EQ(info.ProductName, QStringLiteral("L"));
    EXPECT_EQ(TqzTools::GetFileBuild(program), QStringLiteral("1.1.1.1"));
    EXPECT_EQ(QFileInfo(program).size(), size);

    // A missing attribute adds nothing; the file keeps its size and stays readable.
    EXPECT_TRUE(TqzVersionTools::ChangeFileVersionInformation(
        program, QStringLiteral("LegalTrademarks"), QStringLiteral("x")));
    ASSERT_TRUE(ReadPEVersionResource(program, r));
    // The string table holds no LegalTrademarks entry after the change.
    EXPECT_EQ(r.StringTables[QStringLiteral("040704E4")].count(QStringLiteral("LegalTrademarks")), 0u);

    // A damaged block is refused and the file left as it was.
    QByteArray damaged = ProgramFile();
    // Overwrites a 16-bit value inside the version block of a fresh copy with 0xFFFF.
    Put16(damaged, 0x200 + 0x58, 0xFFFF);
    const QString broken = qztest::WriteBytesIn(dir, QStringLiteral("broken.exe"), damaged);
    EXPECT_FALSE(TqzVersionTools::ChangeInternalFileVersion(broken, 1, 2, 3, 4));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused file must match the damaged bytes exactly.
    EXPECT_EQ(f.readAll(), damaged);

    // The running executable cannot be patched.
    EXPECT_FALSE(TqzVersionTools::ChangeInternalFileVersion(TqzTools::GetModuleFileName(), 1, 2, 3, 4));
}
