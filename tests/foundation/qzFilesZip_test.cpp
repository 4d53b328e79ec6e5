#include "foundation/qzFiles.h"
#include "platform/zip/AbZipKit.h"
#include "qzTestGrowth.h"
#include "qzTestTools.h"
#include "qzTestWait.h"
#include "qzTestZip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QStringList ZipEntries(const QString& archive)
{
    TAbZipKit kit;
    kit.Open(archive, false);
    QStringList names;
    for (int i = 0; i < kit.Count(); ++i)
        names << kit.EntryName(i);
    return names;
}

// A new archive of "good.txt" followed by one entry Name.
void WriteGoodAnd(const QString& Zip, const QString& Name, const QByteArray& Data)
{
    QFile::remove(Zip);
    TAbZipKit kit;
    kit.Open(Zip, true);
    kit.AddFromBuffer(QStringLiteral("good.txt"), "good");
    kit.AddFromBuffer(Name, Data);
    kit.Save();
}

// Makes a folder the current one while it lives, and the one before current again at its end.
class TInFolder {
public:
    explicit TInFolder(const QString& Folder)
        : FOld(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_GE(FOld, 0);
        EXPECT_EQ(::chdir(QFile::encodeName(Folder).constData()), 0);
    }
    ~TInFolder()
    {
        if (FOld < 0)
            return;
        EXPECT_EQ(::fchdir(FOld), 0);
        ::close(FOld);
    }
    TInFolder(const TInFolder&) = delete;
    TInFolder& operator=(const TInFolder&) = delete;

private:
    int FOld;
};

// Calls Visit with the name below Folder, by its bytes, the path and the status (of a link itself) of
// everything below Folder, a folder before what it holds.
template <typename TVisit>
void VisitBelow(const QByteArray& Folder, const std::string& Prefix, const TVisit& Visit)
{
    DIR* dir = ::opendir(Folder.constData());
    if (!dir)
        return;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        const QByteArray path = Folder + '/' + d->d_name;
        struct stat st { };
        ::lstat(path.constData(), &st);
        Visit(Prefix + name, path, st);
        if (S_ISDIR(st.st_mode))
            VisitBelow(path, Prefix + name + '/', Visit);
    }
    ::closedir(dir);
}

// Everything below Folder by the bytes of its names, sorted: folders end in "/", files are followed by
// "=" and their bytes.
std::vector<std::string> TreeBelow(const QByteArray& Folder)
{
    std::vector<std::string> tree;
    VisitBelow(
        Folder, std::string(), [&](const std::string& Name, const QByteArray& Path, const struct stat& St) {
            if (S_ISDIR(St.st_mode)) {
                tree.push_back(Name + '/');
                return;
            }
            QFile file(QString::fromLocal8Bit(Path));
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
            tree.push_back(Name + '=' + bytes.toStdString());
        });
    std::sort(tree.begin(), tree.end());
    return tree;
}

// Each file below Folder with the MD5 of its bytes.
std::vector<std::string> SumsBelow(const QString& Folder)
{
    std::vector<std::string> tree = TreeBelow(QFile::encodeName(Folder));
    for (std::string& file : tree) {
        const std::size_t is = file.find('=');
        if (is != std::string::npos)
            file = file.substr(0, is + 1)
                + QCryptographicHash::hash(
                    QByteArray::fromStdString(file.substr(is + 1)), QCryptographicHash::Md5)
                      .toHex()
                      .toStdString();
    }
    return tree;
}

std::string Md5(const QByteArray& Bytes)
{
    return QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex().toStdString();
}

} // namespace

TEST(qzFilesZip, AddAndTakeOut)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    const QString zip = dir + QStringLiteral("out/a.zip");
    QDir().mkpath(dir + QStringLiteral("out"));
    qztest::WriteBytes(dir + QStringLiteral("in/report.txt"), "report");
    qztest::WriteBytes(dir + QStringLiteral("other/report.txt"), "second report");
    qztest::WriteBytes(dir + QStringLiteral("in/data.bin"), QByteArray(100000, 'd'));

    EXPECT_TRUE(TqzFiles::AddFileToZip(dir + QStringLiteral("missing/note.txt"), zip, "from data"));
    EXPECT_TRUE(TqzFiles::AddFileToZip(dir + QStringLiteral("in/report.txt"), zip, QByteArray()));
    try {
        TqzFiles::AddFileToZip(dir + QStringLiteral("missing/x.txt"), zip, QByteArray());
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("file ") + dir + QStringLiteral("missing/x.txt not found!"));
    }
    TStringList files;
    files.Add(dir + QStringLiteral("other/report.txt"));
    files.Add(dir + QStringLiteral("in/data.bin"));
    EXPECT_TRUE(TqzFiles::AddFilesToZip(files, zip));
    EXPECT_EQ(ZipEntries(zip), QStringList({ "note.txt", "report.txt", "report-2.txt", "data.bin" }));
    files.Add(dir + QStringLiteral("in/gone.txt"));
    EXPECT_THROW(TqzFiles::AddFilesToZip(files, zip), EAbZipError);
    EXPECT_EQ(ZipEntries(zip).size(), 4) << "a failed add saves nothing";

    EXPECT_TRUE(TqzFiles::GetFileFromZip(dir + QStringLiteral("first.txt"), zip));
    EXPECT_EQ(qztest::ReadBytes(dir + QStringLiteral("first.txt")), "from data");

    // Into a folder that holds one of the names already: that entry goes beside it.
    const QString target = dir + QStringLiteral("target");
    qztest::WriteBytes(target + QStringLiteral("/report.txt"), "was here");
    std::unique_ptr<TStrings> content;
    EXPECT_TRUE(TqzFiles::GetFilesFromZip(zip, target, content));
    ASSERT_TRUE(content);
    EXPECT_EQ(qztest::ToList(*content),
        QStringList({ target + "/note.txt", target + "/report-2.txt", target + "/report-2-2.txt",
            target + "/data.bin" }));
    EXPECT_EQ(qztest::ReadBytes(target + QStringLiteral("/report.txt")), "was here");
    EXPECT_EQ(qztest::ReadBytes(target + QStringLiteral("/report-2.txt")), "report");
    EXPECT_EQ(qztest::ReadBytes(target + QStringLiteral("/data.bin")), QByteArray(100000, 'd'));

    EXPECT_THROW(TqzFiles::GetFilesFromZip(dir + QStringLiteral("none.zip"), target, content), EAbZipError);
    EXPECT_THROW(
        TqzFiles::GetFileFromZip(dir + QStringLiteral("x"), dir + QStringLiteral("none.zip")), EAbZipError);
}

TEST(qzFilesZip, EntriesOfOneNameBothComeOut)
{
    QTemporaryDir tmp;
    const QString zip = tmp.path() + QStringLiteral("/dup.zip");
    // libzip keeps one entry per name; an archive with two is made by renaming one in place (names of
    // one length keep every offset).
    {
        TAbZipKit kit;
        kit.Open(zip, true);
        kit.AddFromBuffer(QStringLiteral("x.txt"), "first");
        kit.AddFromBuffer(QStringLiteral("y.txt"), "second");
        kit.Save();
    }
    qztest::WriteBytes(zip, qztest::ReadBytes(zip).replace("y.txt", "x.txt"));
    ASSERT_EQ(ZipEntries(zip), QStringList({ "x.txt", "x.txt" }));
    TStringList content;
    EXPECT_TRUE(TqzFiles::GetFilesFromZip(zip, tmp.path() + QStringLiteral("/out/"), content));
    EXPECT_EQ(
        qztest::ToList(content), QStringList({ tmp.path() + "/out/x.txt", tmp.path() + "/out/x-2.txt" }));
    EXPECT_EQ(qztest::ReadBytes(tmp.path() + QStringLiteral("/out/x.txt")), "first");
    EXPECT_EQ(qztest::ReadBytes(tmp.path() + QStringLiteral("/out/x-2.txt")), "second");
}

TEST(qzFilesZip, EntriesOfOneNameTakeTheNextFreeNames)
{
    struct Case {
        const char* name;
        std::vector<const char*> existing; // a trailing "/" makes a folder
        std::vector<const char*> entries;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        { "taken by an earlier entry", {}, { "x.txt", "x-2.txt", "x.txt" },
            { "x.txt", "x-2.txt", "x-3.txt" } },
        { "own name taken by an earlier entry", {}, { "x.txt", "x.txt", "x-2.txt" },
            { "x.txt", "x-2.txt", "x-2-2.txt" } },
        { "taken on disk", { "x.txt", "x-3.txt" }, { "x.txt", "x.txt", "x.txt" },
            { "x-2.txt", "x-4.txt", "x-5.txt" } },
        { "a folder takes a name", { "x.txt", "x-2.txt/" }, { "x.txt", "x.txt" }, { "x-3.txt", "x-4.txt" } },
        { "interleaved", {}, { "x-2.txt", "x.txt", "x.txt", "x-3.txt", "x.txt" },
            { "x-2.txt", "x.txt", "x-3.txt", "x-3-2.txt", "x-4.txt" } },
        { "without extension", {}, { "ab", "ab", "ab-2", "ab" }, { "ab", "ab-2", "ab-2-2", "ab-3" } },
        { "last dot only", {}, { "a.b.c", "a.b.c" }, { "a.b.c", "a.b-2.c" } },
        { "folders apart", {}, { "d/x.txt", "x.txt", "d/x.txt", "x.txt" },
            { "d/x.txt", "x.txt", "d/x-2.txt", "x-2.txt" } },
        { "a folder of an earlier entry takes a name", {}, { "x-2.txt/y.txt", "x.txt", "x.txt" },
            { "x-2.txt/y.txt", "x.txt", "x-3.txt" } },
        { "one file in other spellings", {}, { "a.txt", "./a.txt", "d/a.txt", "d//a.txt", "d/./a.txt" },
            { "a.txt", "a-2.txt", "d/a.txt", "d/a-2.txt", "d/a-3.txt" } },
        { "other spellings taken on disk", { "a.txt", "d/a-2.txt" }, { ".//a.txt", "d/././a.txt", "d/a.txt" },
            { "a-2.txt", "d/a.txt", "d/a-3.txt" } },
    };
    QTemporaryDir tmp;
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = tmp.path() + QStringLiteral("/out%1/").arg(++i);
        QDir().mkpath(out);
        for (const char* e : c.existing)
            if (QByteArray(e).endsWith('/'))
                QDir().mkpath(out + QLatin1String(e));
            else
                qztest::WriteBytes(out + QLatin1String(e), "was here");
        std::vector<std::pair<QString, QByteArray>> entries;
        for (const char* e : c.entries)
            entries.push_back({ QLatin1String(e), QByteArray::number(int(entries.size())) });
        const QString zip = tmp.path() + QStringLiteral("/case%1.zip").arg(i);
        qztest::WriteZipWithNames(zip, entries);
        TStringList content;
        ASSERT_TRUE(TqzFiles::GetFilesFromZip(zip, out, content));
        QStringList expected;
        for (const char* e : c.expected)
            expected << out + QLatin1String(e);
        EXPECT_EQ(qztest::ToList(content), expected);
        for (int k = 0; k < expected.size(); ++k)
            EXPECT_EQ(qztest::ReadBytes(expected[k]), QByteArray::number(k));
    }
}

TEST(qzFilesZip, EntriesOfOneNameUnpackInTimeLinearInTheirNumber)
{
    QTemporaryDir tmp;
    const qztest::TWarmHeap warm;
    // The CPU time of unpacking Count entries all named "x.txt" into a new folder.
    int round = 0;
    auto spent = [&](int Count) {
        const QString zip = tmp.path() + QStringLiteral("/same%1.zip").arg(Count);
        if (!QFile::exists(zip))
            qztest::WriteZipWithNames(
                zip, std::vector<std::pair<QString, QByteArray>>(Count, { QStringLiteral("x.txt"), "x" }));
        const QString out = tmp.path() + QStringLiteral("/out%1/").arg(++round);
        const qint64 ns = qztest::LeastThreadCpuNs(1, [&] {
            TStringList content;
            EXPECT_TRUE(TqzFiles::GetFilesFromZip(zip, out, content));
            EXPECT_EQ(content.Count(), Count);
            EXPECT_EQ(content[Count - 1], out + QStringLiteral("x-%1.txt").arg(Count));
        });
        QDir(out).removeRecursively();
        return ns;
    };
    // The least of three turns of each size counts. Thirty-two times the entries take about thirty-two times
    // as long (up to 60 with every core busy); the search from the first number for each entry took over
    // seven hundred times.
    const auto [small, large] = qztest::LeastInTurns(
        3, [&] { return spent(125); }, [&] { return spent(4000); });
    EXPECT_LT(large, 200 * small) << "125 entries: " << small << " ns, 4000 entries: " << large << " ns";
}

TEST(qzFilesZip, UnsafeNamesRefusedBeforeAnythingIsUnpacked)
{
    QTemporaryDir tmp;
    for (const char* evil : { "../x", "..\\x", "/etc/x", "C:\\x", "sub/../../x" }) {
        SCOPED_TRACE(evil);
        const QString zip = tmp.path() + QStringLiteral("/evil.zip");
        WriteGoodAnd(zip, QString::fromUtf8(evil), "evil");
        const QString target = tmp.path() + QStringLiteral("/t/in/");
        TStringList content;
        EXPECT_THROW(TqzFiles::GetFilesFromZip(zip, target, content), EAbZipError);
        EXPECT_THROW(TqzFiles::GetFileFromZip(target + QStringLiteral("one.txt"), zip), EAbZipError);
        EXPECT_EQ(content.Count(), 0);
        EXPECT_TRUE(QDir(target).isEmpty());
        EXPECT_FALSE(QFile::exists(tmp.path() + QStringLiteral("/t/x")));
        EXPECT_FALSE(QFile::exists(tmp.path() + QStringLiteral("/x")));
    }

    // A folder below the target that links elsewhere receives nothing.
    QTemporaryDir outside;
    const QString target = tmp.path() + QStringLiteral("/linked/");
    QDir().mkpath(target);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(target + QStringLiteral("sub")).constData()),
        0);
    const QString zip = tmp.path() + QStringLiteral("/sub.zip");
    {
        TAbZipKit kit;
        kit.Open(zip, true);
        kit.AddFromBuffer(QStringLiteral("sub/deep/x.txt"), "x");
        kit.Save();
    }
    TStringList content;
    EXPECT_THROW(TqzFiles::GetFilesFromZip(zip, target, content), EAbZipError);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST(qzFilesZip, NothingIsMadeThroughALinkBelowTheTargetHoweverTheTargetIsSpelled)
{
    QTemporaryDir tmp;
    QTemporaryDir outside;
    const QString base = tmp.path() + u'/';
    QDir().mkpath(base + QStringLiteral("out"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(base + QStringLiteral("out/l")).constData()),
        0);
    const QString zip = base + QStringLiteral("link.zip");
    qztest::WriteZipWithNames(zip, { { QStringLiteral("l/made/by/zip/a.txt"), "a" } });
    for (const char* spelling :
        { "out/", "out", "./out/", "././././out/", "out/./", "out/.", ".//out//", "out/././" }) {
        SCOPED_TRACE(spelling);
        TStringList content;
        EXPECT_THROW(TqzFiles::GetFilesFromZip(zip, base + QLatin1String(spelling), content), EAbZipError);
        EXPECT_EQ(content.Count(), 0);
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
    }
}

TEST(qzFilesZip, AFileEntryNamingTheTargetItselfIsRefusedBeforeAnythingIsUnpacked)
{
    QTemporaryDir tmp;
    for (const char* entry : { ".", ".//.", "./.", ".\\." }) {
        SCOPED_TRACE(entry);
        const QString zip = tmp.path() + QStringLiteral("/self.zip");
        WriteGoodAnd(zip, QLatin1String(entry), "self");
        ASSERT_EQ(ZipEntries(zip), QStringList({ QStringLiteral("good.txt"), QLatin1String(entry) }));
        const QString target = tmp.path() + QStringLiteral("/t/in/");
        TStringList content;
        EXPECT_THROW(TqzFiles::GetFilesFromZip(zip, target, content), EAbZipError);
        EXPECT_EQ(content.Count(), 0);
        EXPECT_TRUE(QDir(target).isEmpty());
        EXPECT_EQ(QDir(tmp.path() + QStringLiteral("/t")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("in") });
    }
    // A folder entry for the target itself makes nothing.
    const QString zip = tmp.path() + QStringLiteral("/folder.zip");
    qztest::WriteZipWithNames(zip, { { QStringLiteral("./"), "" }, { QStringLiteral("a.txt"), "a" } });
    TStringList content;
    ASSERT_TRUE(TqzFiles::GetFilesFromZip(zip, tmp.path() + QStringLiteral("/f/"), content));
    EXPECT_EQ(qztest::ToList(content), QStringList { tmp.path() + QStringLiteral("/f/a.txt") });
}

TEST(qzFilesZip, NamesListedBeginWithTheTargetAsTheCallerSpelledIt)
{
    struct Case {
        const char* target; // below the test's folder
        const char* listedTarget;
    };
    const Case cases[] = {
        { "plain/", "plain/" },
        { "twice//slashed/", "twice//slashed/" },
        { "./dotted/./", "./dotted/./" },
        { "no/slash", "no/slash/" },
        { "ends/with/.", "ends/with/./" },
        { "  spaced/  ", "  spaced/" },
    };
    QTemporaryDir tmp;
    const QString base = tmp.path() + u'/';
    const QString zip = base + QStringLiteral("names.zip");
    qztest::WriteZipWithNames(zip,
        { { QStringLiteral("a.txt"), "0" }, { QStringLiteral("./a.txt"), "1" },
            { QStringLiteral("d//b.txt"), "2" }, { QStringLiteral("d/./b.txt"), "3" } });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TStringList content;
        ASSERT_TRUE(TqzFiles::GetFilesFromZip(zip, base + QLatin1String(c.target), content));
        const QString listed = base + QLatin1String(c.listedTarget);
        const QStringList expected { listed + QStringLiteral("a.txt"), listed + QStringLiteral("a-2.txt"),
            listed + QStringLiteral("d/b.txt"), listed + QStringLiteral("d/b-2.txt") };
        EXPECT_EQ(qztest::ToList(content), expected);
        for (qsizetype k = 0; k < expected.size(); ++k)
            EXPECT_EQ(qztest::ReadBytes(expected[k]), QByteArray::number(k));
    }
}

TEST(qzFilesZip, TheCurrentFolderIsATargetLikeAnyOther)
{
    struct Case {
        const char* target;
        const char* listedTarget;
    };
    const Case cases[] = {
        { ".", "./" },
        { "./", "./" },
        { ".//", ".//" },
        { "./.", "././" },
        { " ./ ", "./" },
        { "././/.", "././/./" },
    };
    QTemporaryDir tmp;
    const QString zip = tmp.path() + QStringLiteral("/here.zip");
    // Folder entries naming the target make nothing.
    qztest::WriteZipWithNames(zip,
        { { QStringLiteral("a.txt"), "0" }, { QStringLiteral("./"), "" }, { QStringLiteral("d/x.txt"), "1" },
            { QStringLiteral(".//"), "" }, { QStringLiteral(".\\"), "" }, { QStringLiteral("./b.txt"), "2" },
            { QStringLiteral("d/"), "" } });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        QTemporaryDir here;
        const TInFolder in(here.path());
        TStringList content;
        EXPECT_TRUE(TqzFiles::GetFilesFromZip(zip, QLatin1String(c.target), content));
        const QString listed = QLatin1String(c.listedTarget);
        EXPECT_EQ(qztest::ToList(content),
            QStringList({ listed + QStringLiteral("a.txt"), listed + QStringLiteral("d/x.txt"),
                listed + QStringLiteral("b.txt") }));
        EXPECT_EQ(TreeBelow(QFile::encodeName(here.path())),
            std::vector<std::string>({ "a.txt=0", "b.txt=2", "d/", "d/x.txt=1" }));
    }
}

TEST(qzFilesZip, NamesThatWouldUnpackUnderAnotherNameAreRefusedBeforeAnythingIsUnpacked)
{
    struct Case {
        const char* what;
        QByteArray name;
        bool utf8;
    };
    const Case refused[] = {
        { "a zero byte", QByteArray("a\0b.txt", 7), false },
        { "a zero byte, marked UTF-8", QByteArray("a\0b.txt", 7), true },
        { "a zero byte in a folder's name", QByteArray("d\0/x.txt", 8), false },
        { "an overlong dot", "\xC0\xAE.txt", false },
        { "an overlong dot, marked UTF-8", "\xC0\xAE.txt", true },
        { "a surrogate", "\xED\xA0\x80.txt", false },
    };
    QTemporaryDir tmp;
    const QString zip = tmp.path() + QStringLiteral("/raw.zip");
    int round = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        qztest::WriteZipWithRawNames(zip, { { "good.txt", false, "good" }, { c.name, c.utf8, "bad" } });
        const QString target = tmp.path() + QStringLiteral("/t%1/in/").arg(++round);
        TStringList content;
        EXPECT_THROW(TqzFiles::GetFilesFromZip(zip, target, content), EAbZipError);
        EXPECT_EQ(content.Count(), 0);
        EXPECT_EQ(TreeBelow(QFile::encodeName(target)), std::vector<std::string>());
    }

    // Names that come out as the archive holds them: a name not marked UTF-8 that is not UTF-8 is read
    // as code page 437, a space is a space.
    // U+FFFD itself is UTF-8.
    qztest::WriteZipWithRawNames(zip,
        { { "caf\xE9.txt", false, "0" }, { "caf\xC3\xA9.txt", false, "1" }, { "caf\xC3\xA9.txt", true, "2" },
            { "a b.txt", false, "3" }, { "a b.txt", true, "4" }, { "x\xEF\xBF\xBD.txt", false, "5" },
            { "x\xEF\xBF\xBD.txt", true, "6" } });
    const QString target = tmp.path() + QStringLiteral("/kept/");
    TStringList content;
    ASSERT_TRUE(TqzFiles::GetFilesFromZip(zip, target, content));
    EXPECT_EQ(TreeBelow(QFile::encodeName(target)),
        std::vector<std::string>({ "a b-2.txt=4", "a b.txt=3", "caf\xC3\xA9-2.txt=2", "caf\xC3\xA9.txt=1",
            "caf\xCE\x98.txt=0", "x\xEF\xBF\xBD-2.txt=6", "x\xEF\xBF\xBD.txt=5" }));

    // A name marked UTF-8 that is not: libzip takes the whole archive for inconsistent.
    qztest::WriteZipWithRawNames(zip, { { "good.txt", false, "good" }, { "caf\xE9.txt", true, "bad" } });
    try {
        TqzFiles::GetFilesFromZip(zip, tmp.path() + QStringLiteral("/marked/"), content);
        ADD_FAILURE() << "no exception";
    } catch (const EAbZipError& e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("zip archive ") + zip + QStringLiteral(": Zip archive inconsistent"));
    }
    EXPECT_EQ(
        TreeBelow(QFile::encodeName(tmp.path() + QStringLiteral("/marked/"))), std::vector<std::string>());

    // The message names the entry.
    qztest::WriteZipWithRawNames(zip, { { QByteArray("a\0b.txt", 7), false, "x" } });
    try {
        TqzFiles::GetFilesFromZip(zip, tmp.path() + QStringLiteral("/message/"), content);
        ADD_FAILURE() << "no exception";
    } catch (const EAbZipError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("zip entry name not allowed: a b.txt"));
    }
}

TEST(qzFilesZip, TheNamesCheckedAreThoseOfTheDirectoryLibzipReads)
{
    using qztest::TRawEntry;
    using qztest::TRawZip;
    const TRawEntry zero { QByteArray("x\0y.txt", 7), false, "DATA-0" };
    const TRawEntry space { "x y.txt", false, "DATA-0" };
    using Second = qztest::TSecondEnd;
    auto secondEnd = [&](const Second& S) { return qztest::ZipWithASecondEnd(zero, space.Name, S); };
    auto zip64 = [&] { return qztest::ZipWithAZip64Locator(zero, space.Name); };
    auto archive = [](const std::vector<TRawEntry>& Entries, const QByteArray& Comment = {}) {
        TRawZip z;
        QByteArrayList directory;
        for (const TRawEntry& e : Entries)
            directory << z.Add(e);
        z.Finish(directory, Comment);
        return z.Bytes;
    };
    const QByteArray inner = archive({ { "inner.txt", false, "in" } });
    const QByteArray emptyEnd = TRawZip::End(0, 0, 0, 0);
    QByteArray emptyEnds;
    for (int i = 0; i < 6; ++i)
        emptyEnds += emptyEnd;
    // The same end record three times over: the comment repeats the record and itself.
    auto repeated = [&] {
        TRawZip z;
        const QByteArray central = z.Add({ "a.txt", false, "a" });
        const quint64 at = quint64(z.Bytes.size());
        z.Bytes += central;
        const QByteArray end = TRawZip::End(1, quint64(central.size()), at, 0);
        z.Bytes += TRawZip::End(1, quint64(central.size()), at, 44) + end + end;
        return z.Bytes;
    };
    const QByteArray sum = "cafe.txt";

    struct Case {
        const char* what;
        QByteArray bytes; // the archive; a FIFO in its place when null
        std::vector<std::string> tree; // what comes out, when it is not refused
        QString refused; // the end of the message, when it is
    };
    const QString zeroRefused = QStringLiteral("zip entry name not allowed: x y.txt");
    const QString severalRefused = QStringLiteral(": more than one end record names a central directory");
    const Case cases[] = {
        { "a second end record of another disk", secondEnd({ 1 }), {}, zeroRefused },
        { "a second end record counting other entries on its disk", secondEnd({ 0, 2 }), {}, zeroRefused },
        { "a second end record whose comment passes the file's end", secondEnd({ 0, -1, true, 5 }), {},
            zeroRefused },
        { "a second end record naming a directory whose local headers do not match",
            secondEnd({ 0, -1, false }), {}, zeroRefused },
        { "a second end record whose comment length is 0", secondEnd({}), {}, severalRefused },
        { "a zip64 locator before the end record", zip64(), {}, zeroRefused },
        { "the same end record three times", repeated(), { "a.txt=a" }, {} },
        { "an ordinary name with a space", archive({ space }), { "x y.txt=DATA-0" }, {} },
        { "empty end records in the comment", archive({ space }, emptyEnds), { "x y.txt=DATA-0" }, {} },
        { "empty end records in the comment, a zero byte", archive({ zero }, emptyEnds), {}, zeroRefused },
        { "a stored zip as the last entry", archive({ { "a.txt", false, "a" }, { "in.zip", false, inner } }),
            { "a.txt=a", "in.zip=" + inner.toStdString() }, {} },
        { "a stored empty zip as the last entry",
            archive({ { "a.txt", false, "a" }, { "in.zip", false, emptyEnd } }),
            { "a.txt=a", "in.zip=" + emptyEnd.toStdString() }, {} },
        { "a Unicode path", archive({ { sum, false, "u", TRawZip::UnicodePath(sum, "caf\xC3\xA9.txt") } }),
            { "caf\xC3\xA9.txt=u" }, {} },
        { "a Unicode path whose sum is another name's",
            archive({ { sum, false, "u", TRawZip::UnicodePath("other", "caf\xC3\xA9.txt") } }),
            { "cafe.txt=u" }, {} },
        // libzip takes no Unicode path holding a control character, and sums a name as it reads it.
        { "a Unicode path holding a zero byte",
            archive(
                { { "a b.txt", false, "u", TRawZip::UnicodePath("a b.txt", QByteArray("a\0b.txt", 7)) } }),
            { "a b.txt=u" }, {} },
        { "a Unicode path in place of a name holding a zero byte",
            archive(
                { { QByteArray("x\0y.txt", 7), false, "u", TRawZip::UnicodePath("x y.txt", "x z.txt") } }),
            { "x z.txt=u" }, {} },
        { "a Unicode path holding U+FFFD",
            archive({ { sum, false, "u", TRawZip::UnicodePath(sum, "x\xEF\xBF\xBD.txt") } }),
            { "x\xEF\xBF\xBD.txt=u" }, {} },
        { "a FIFO", QByteArray(), {}, QStringLiteral(": Operation not supported") },
    };
    QTemporaryDir tmp;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = tmp.path() + QStringLiteral("/a%1.zip").arg(++round);
        const QByteArray zipBytes = QFile::encodeName(zip);
        if (c.bytes.isNull())
            ASSERT_EQ(::mkfifo(zipBytes.constData(), 0600), 0);
        else
            TRawZip { c.bytes }.Write(zip);
        const QString target = tmp.path() + QStringLiteral("/t%1/").arg(round);
        // Nothing waits on what lies in the archive's place: should the unpacking wait, a writer comes
        // to the FIFO after a long while, so that the test ends.
        auto unpacking = std::async(std::launch::async, [&] {
            TStringList content;
            try {
                TqzFiles::GetFilesFromZip(zip, target, content);
                return QString();
            } catch (const EAbZipError& e) {
                return e.Message();
            }
        });
        if (unpacking.wait_for(qztest::LongWait) != std::future_status::ready) {
            ADD_FAILURE() << "the unpacking waits";
            const int writer = ::open(zipBytes.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        const QString message = unpacking.get();
        if (c.refused.isEmpty())
            EXPECT_EQ(message, QString());
        else
            EXPECT_TRUE(message.endsWith(c.refused)) << message.toStdString();
        EXPECT_EQ(TreeBelow(QFile::encodeName(target)), c.tree);
    }
}

// Archives that real tools write with more than one end record at their end, each of which libzip reads
// as one directory (tests/foundation/archives/README.md says how they were made): they unpack as libzip
// reads them, whatever the other records name, and take more entries.
TEST(qzFilesZip, ArchivesOfRealToolsHoldingOtherArchivesUnpackAsLibzipReadsThem)
{
    const std::string middle = std::string(43, 'm') + ".zip";
    struct Case {
        const char* file;
        std::vector<std::string> tree; // the names libzip gives, with the MD5 of their bytes
        const char* inner; // an archive within, unpacked in turn down to its last
    };
    const Case cases[] = {
        { "three-deep.zip", { middle + "=03be603d2e1c76431af24c5f243420e5" }, "l1.zip" },
        { "jar-bundle.zip",
            { "j111.jar=d88d8659512c0956f3e270d1ffc477fb", "j61.jar=39359b761253cb6c209cdc05faf69f27" },
            nullptr },
        { "comment.zip", { "a.txt=9f089b639127e2f5a79c4eda189678d6" }, nullptr },
    };
    // Each call's fault fails the case, and the next case is tried.
    const auto unpack = [](const QString& Zip, const QString& Target) {
        TStringList content;
        try {
            EXPECT_TRUE(TqzFiles::GetFilesFromZip(Zip, Target, content));
        } catch (const EAbZipError& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    };
    QTemporaryDir tmp;
    const QString addedFile = qztest::WriteBytesIn(tmp, QStringLiteral("added.txt"), "added");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QString::fromLatin1(c.file);
        const QString zip = tmp.path() + u'/' + name;
        ASSERT_TRUE(QFile::copy(
            qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/tests/foundation/archives/") + name,
            zip));
        const QString target = tmp.path() + QStringLiteral("/out-") + name;
        unpack(zip, target);
        EXPECT_EQ(SumsBelow(target), c.tree);
        if (c.inner && SumsBelow(target) == c.tree) {
            // Each archive within unpacks in turn, down to the file at the bottom.
            const QString second = tmp.path() + QStringLiteral("/second");
            const QString third = tmp.path() + QStringLiteral("/third");
            unpack(target + u'/' + QString::fromStdString(middle), second);
            unpack(second + u'/' + QString::fromLatin1(c.inner), third);
            EXPECT_EQ(TreeBelow(QFile::encodeName(third)),
                std::vector<std::string> { "deep file.txt=deep content\n" });
        }
        // Another entry is added after those libzip read.
        TStringList added;
        added.Add(addedFile);
        try {
            EXPECT_TRUE(TqzFiles::AddFilesToZip(added, zip));
        } catch (const EAbZipError& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        std::vector<std::string> more = c.tree;
        more.push_back(
            "added.txt=" + QCryptographicHash::hash("added", QCryptographicHash::Md5).toHex().toStdString());
        std::sort(more.begin(), more.end());
        const QString again = target + QStringLiteral("-again");
        unpack(zip, again);
        EXPECT_EQ(SumsBelow(again), more);
    }
}

namespace {

// An archive of Head, a hole of Hole bytes (left sparse) and Tail.
struct TSparseZip {
    TSparseZip(QByteArray Bytes = {})
        : Head(std::move(Bytes))
    {
    }
    TSparseZip(QByteArray Head, qint64 Hole, QByteArray Tail)
        : Head(std::move(Head))
        , Hole(Hole)
        , Tail(std::move(Tail))
    {
    }
    QByteArray Head;
    qint64 Hole = 0;
    QByteArray Tail;
    qint64 Size() const { return Head.size() + Hole + Tail.size(); }
    void Write(const QString& FileName) const
    {
        qztest::TIslandZip file;
        file.Put(0, Head);
        file.Put(Size() - Tail.size(), Tail);
        ASSERT_EQ(file.Write(FileName), QString());
    }
};

// Stored entries named by Name(i), each holding Data, in a raw archive; their central headers.
template <typename TName>
QByteArrayList AddEntries(qztest::TRawZip& Zip, int Count, TName Name, const QByteArray& Data)
{
    QByteArrayList directory;
    for (int i = 0; i < Count; ++i)
        directory << Zip.Add({ Name(i), false, Data });
    return directory;
}

QByteArray Numbered(const char* Prefix, int I, int Width)
{
    return Prefix + QByteArray::number(I).rightJustified(Width, '0');
}

// How far the resident set of a child process grows while it runs Work, in bytes; -1 where no child can
// be made. The child starts with this process's memory, so the growth is Work's alone.
qint64 ResidentGrowth(const std::function<void()>& Work)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        rusage before {};
        rusage after {};
        ::getrusage(RUSAGE_SELF, &before);
        Work();
        ::getrusage(RUSAGE_SELF, &after);
        const qint64 growth = qint64(after.ru_maxrss - before.ru_maxrss) * 1024;
        ::_exit(::write(pipe[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
    }
    ::close(pipe[1]);
    qint64 growth = -1;
    if (child > 0) {
        if (::read(pipe[0], &growth, sizeof growth) != sizeof growth) {
            ADD_FAILURE() << "the child ended without its measure";
            growth = 0;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(pipe[0]);
    return growth;
}

} // namespace

// Archives whose ends hold several end records: libzip is shown the one directory of entries the kit
// chose for the archive's own, and no other record; the choice reads each directory once at most and
// stays within the archive's size and a slack.
TEST(qzFilesZip, ArchivesWhoseEndsHoldSeveralRecordsOpenOneDirectoryInWorkLinearInTheirBytes)
{
    using qztest::TRawEntry;
    using qztest::TRawZip;
    struct Case {
        std::string what;
        TSparseZip bytes;
        // The same archive with one end record, of the same size, whose opening the cost is measured
        // against; none for archives of real tools.
        std::optional<TSparseZip> plain;
        // What unpacks, file names with the MD5 of their bytes; else the entries the kit opens (-1: none),
        // else the end of the message it is refused with.
        std::vector<std::string> tree;
        int entries = -1;
        QString refused;
        // An entry added keeps every entry.
        bool add = false;
        // The memory of an open is measured against the twin's, each in a child process of its own (a
        // fork is not cheap).
        bool memory = false;
    };
    const std::string x = Md5("x");
    const auto named = [&](int Count, const char* Prefix, int Width, const std::string& Sum) {
        std::vector<std::string> tree;
        for (int i = 0; i < Count; ++i)
            tree.push_back(Numbered(Prefix, i, Width).toStdString() + '=' + Sum);
        std::sort(tree.begin(), tree.end());
        return tree;
    };
    // The archive, and its plain twin in which the records after the first hold no end record.
    const auto withRecords = [](const QByteArray& Archive, const QByteArray& Records) {
        return std::pair { TSparseZip { Archive + Records },
            TSparseZip { Archive + QByteArray(Records.size(), '-') } };
    };
    std::vector<Case> cases;
    {
        // 2 900 records naming an empty directory, in the comment of a directory of 1 000 entries whose
        // sizes make libzip's comparison of local headers give 0: libzip compared the directory with
        // every local header again for each record.
        TRawZip z;
        QByteArrayList directory;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray name = Numbered("e", i, 4);
            const quint64 local = quint64(z.Bytes.size());
            // A local header with a data descriptor's zero sums and sizes, and a central one whose packed
            // size reaches round to the first local header.
            TRawZip::Le(z.Bytes, 0x04034b50, 4);
            for (const quint64 field : { 20, 8, 0, 0, 0x21 })
                TRawZip::Le(z.Bytes, field, 2);
            TRawZip::Le(z.Bytes, 0, 12);
            TRawZip::Le(z.Bytes, quint64(name.size()), 2);
            TRawZip::Le(z.Bytes, 0, 2);
            z.Bytes += name + "x";
            QByteArray zip64;
            TRawZip::Le(zip64, 1, 2);
            TRawZip::Le(zip64, 8, 2);
            TRawZip::Le(zip64, 0 - (local + quint64(name.size()) + 30), 8);
            QByteArray central = TRawZip::Central({ name, false, "x", zip64 }, local);
            central.replace(20, 4, "\xFF\xFF\xFF\xFF", 4);
            directory << central;
        }
        const quint64 at = quint64(z.Bytes.size());
        const QByteArray joined = directory.join();
        QByteArray records;
        for (int i = 0; i < 2900; ++i)
            records += TRawZip::End(0, 0, 0, 0);
        auto [bytes, plain] = withRecords(
            z.Bytes + joined + TRawZip::End(1000, quint64(joined.size()), at, quint64(records.size())),
            records);
        cases.push_back({ "2 900 records naming an empty directory", bytes, plain, {}, 1000, {}, false });
    }
    {
        // 2 900 records naming the directory of 1 000 entries, which lies before the last 64 KiB, with
        // sizes of 1 to 45 bytes: libzip read on to the directory's end for each.
        TRawZip z;
        const QByteArrayList directory = AddEntries(
            z, 1000, [](int I) { return Numbered("e", I, 4); }, "x");
        const quint64 at = quint64(z.Bytes.size());
        const QByteArray joined = directory.join();
        QByteArray records;
        for (quint64 i = 0; i < 2900; ++i)
            records += TRawZip::End(1000, 1 + i % 45, at, 0);
        auto [bytes, plain] = withRecords(
            z.Bytes + joined + TRawZip::End(1000, quint64(joined.size()), at, quint64(records.size())),
            records);
        cases.push_back({ "2 900 records naming 1 to 45 bytes of a directory", bytes, plain,
            named(1000, "e", 4, x), -1, {}, false });
    }
    {
        // 1 500 zip64 locators and end records sharing one zip64 record, which counts an entry in every
        // 46 bytes of a sparse file of 20 MiB, beginning with an entry or not: libzip made room for that
        // many entries for each. The twin keeps the records, its zip64 record broken, so that both read
        // as many: libzip is now shown a count that ends where the entries do, and what is left of an
        // open is the reading of the records.
        for (const bool central : { true, false }) {
            TRawZip z;
            const QByteArray entry
                = central ? TRawZip::Central({ "e", false, "x" }, 0) : (z.Add({ "e", false, "x" }), z.Bytes);
            constexpr qint64 hole = qint64(20) << 20;
            const quint64 zip64At = quint64(entry.size() + hole);
            const QByteArray zip64 = TRawZip::Zip64End(zip64At / 46, zip64At, 0);
            QByteArray pairs;
            for (int i = 0; i < 1500; ++i)
                pairs += TRawZip::Zip64Locator(zip64At) + TRawZip::End(0, 0, 0, 0);
            QByteArray broken = zip64;
            broken[3] = 7;
            const TSparseZip twin { entry, hole, broken + pairs };
            cases.push_back({ central ? "1 500 zip64 records counting entries in a hole"
                                      : "1 500 zip64 records counting entries in a hole, none at its start",
                { entry, hole, zip64 + pairs }, twin, {}, -1, QStringLiteral(": Not a zip archive"), false });
        }
    }
    {
        // A zip64 record counting an entry in every 46 bytes of a directory that fills a file of 1 GiB,
        // whose first entry alone is there, the rest a hole: libzip made room for every entry counted.
        // The twin's zip64 record counts the one entry there is.
        constexpr qint64 size = qint64(1) << 30;
        TRawZip z;
        const QByteArray central = z.Add({ "e", false, "x" });
        const quint64 directoryAt = quint64(z.Bytes.size());
        const QByteArray head = z.Bytes + central;
        const quint64 zip64At = quint64(size - 56 - 20 - 22);
        const QByteArray zip64
            = TRawZip::Zip64End((zip64At - directoryAt) / 46, zip64At - directoryAt, directoryAt);
        const QByteArray end
            = TRawZip::Zip64Locator(zip64At) + TRawZip::End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
        const QByteArray counted = TRawZip::Zip64End(1, quint64(central.size()), directoryAt);
        const qint64 hole = qint64(zip64At) - head.size();
        cases.push_back({ "a zip64 record counting entries through a hole of 1 GiB",
            { head, hole, zip64 + end }, TSparseZip { head, hole, counted + end }, {}, -1,
            QStringLiteral(": Not a zip archive"), false, true });
    }
    {
        // 2 900 records counting no entry of a directory of one: libzip made room for 65 536 more entries
        // for each.
        TRawZip z;
        const QByteArray central = z.Add({ "e", false, "x" });
        const quint64 at = quint64(z.Bytes.size());
        z.Bytes += central;
        QByteArray records;
        for (int i = 0; i < 2900; ++i)
            records += TRawZip::End(0, quint64(central.size()), at, 0);
        auto [bytes, plain] = withRecords(z.Bytes + records.left(22), records.mid(22));
        cases.push_back({ "2 900 records counting no entry", bytes, plain, {}, -1,
            QStringLiteral(": Zip archive inconsistent"), false });
    }
    // Archives of real tools (tests/foundation/archives/README.md).
    const auto fixture = [](const char* Name) {
        QFile file(qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/tests/foundation/archives/")
            + QLatin1String(Name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
        return TSparseZip { file.readAll() };
    };
    cases.push_back(
        { "bsdtar's archive holding an empty one last", fixture("bsdtar-empty-last.zip"), std::nullopt,
            { "a.txt=" + Md5("first file\n"), "b.txt=" + Md5("second file\n"),
                "empty.zip=" + Md5(TRawZip::End(0, 0, 0, 0)) },
            -1, {}, true });
    cases.push_back({ "an empty archive as the comment", fixture("comment-empty.zip"), std::nullopt,
        { "a.txt=" + Md5("first file\n"), "b.txt=" + Md5("second file\n") }, -1, {}, true });
    cases.push_back({ "two jars whose directories line up", fixture("jar-bundle-aligned.zip"), std::nullopt,
        { "j1.jar=a13e3a0318c54768abd1f2833bf2887a", "j2.jar=1ba08fb1395b4f1f0c566e5fdce81b20" }, -1, {},
        true });
    {
        // An ordinary archive of 3 000 entries whose end record stands twice.
        TRawZip z;
        const QByteArrayList directory = AddEntries(
            z, 3000, [](int I) { return Numbered("e", I, 4); }, "x");
        const quint64 at = quint64(z.Bytes.size());
        const QByteArray joined = directory.join();
        const QByteArray end = TRawZip::End(3000, quint64(joined.size()), at, 0);
        auto [bytes, plain] = withRecords(z.Bytes + joined + end, end);
        cases.push_back({ "an end record twice", bytes, plain, named(3000, "e", 4, x), -1, {}, true });
    }
    {
        // The end record's comment holds four more, each naming the whole file before it as a directory
        // that holds no entry.
        constexpr qint64 hole = qint64(64) << 20;
        TRawZip z;
        const QByteArray central = z.Add({ "a b.txt", false, "x" });
        const quint64 at = quint64(z.Bytes.size() + hole);
        QByteArray comment;
        for (quint64 i = 0, record = at + quint64(central.size()) + 22; i < 4; ++i, record += 22)
            comment += TRawZip::End(1, record, 0, 0);
        const QByteArray end
            = central + TRawZip::End(1, quint64(central.size()), at, quint64(comment.size()));
        cases.push_back({ "a hole and four end records naming it", { z.Bytes, hole, end + comment },
            TSparseZip { z.Bytes, hole, end + QByteArray(comment.size(), '-') }, { "a b.txt=" + x }, -1, {},
            false });
    }
    {
        // 320 entries, their end record 1 000 times.
        TRawZip z;
        const QByteArrayList directory = AddEntries(
            z, 320, [](int I) { return Numbered("e", I, 3); }, "x");
        const quint64 at = quint64(z.Bytes.size());
        const QByteArray joined = directory.join();
        const QByteArray end = TRawZip::End(320, quint64(joined.size()), at, 0);
        auto [bytes, plain] = withRecords(z.Bytes + joined + end, end.repeated(999));
        cases.push_back({ "an end record 1 000 times", bytes, plain, named(320, "e", 3, x), -1, {}, false });
    }
    {
        // 2 900 end records, each counting other entries of one directory of 20 000 whose last is broken.
        TRawZip z;
        QByteArray directory = AddEntries(
            z, 20000, [](int) { return QByteArray("e"); }, "x")
                                   .join();
        directory[directory.size() - 47] = 'X';
        const quint64 at = quint64(z.Bytes.size());
        QByteArray records;
        for (quint64 i = 0; i < 2900; ++i)
            records += TRawZip::End(20000 + i, quint64(directory.size()), at, 0);
        auto [bytes, plain] = withRecords(z.Bytes + directory + records.left(22), records.mid(22));
        cases.push_back({ "2 900 end records naming a long broken directory", bytes, plain, {}, -1,
            QStringLiteral(": Not a zip archive"), false });
    }
    {
        // One end record for each of 2 900 entries, naming the directory from that entry on and counting
        // one entry more than there are.
        TRawZip z;
        const QByteArrayList directory = AddEntries(
            z, 2900, [](int) { return QByteArray("e"); }, "x");
        const quint64 at = quint64(z.Bytes.size());
        const QByteArray joined = directory.join();
        QByteArray records;
        for (quint64 i = 0, from = at; i < 2900; from += quint64(directory[qsizetype(i)].size()), ++i)
            records += TRawZip::End(2900 - i + 1, at + quint64(joined.size()) - from, from, 0);
        auto [bytes, plain] = withRecords(z.Bytes + joined + records.left(22), records.mid(22));
        cases.push_back({ "the directory from one entry after another, an entry too many", bytes, plain, {},
            -1, QStringLiteral(" bytes to read"), false });
    }
    {
        // 20 000 entries whose directory lies after a hole that makes the file 1 GiB, and 2 499 records
        // more, each naming the directory from the entry eight after the last record's on: each of these
        // parts reads whole.
        constexpr qint64 size = qint64(1) << 30;
        constexpr int count = 20000;
        constexpr int step = 8;
        TRawZip z;
        const QByteArrayList directory = AddEntries(
            z, count, [](int I) { return Numbered("e", I, 5); }, "x");
        const QByteArray joined = directory.join();
        const quint64 at = quint64(size - joined.size() - 22 * (count / step));
        QByteArray parts;
        for (qsizetype i = 0, from = 0; i < count; from += directory[i].size(), ++i) {
            if (i > 0 && i % step == 0)
                parts
                    += TRawZip::End(quint64(count - i), quint64(joined.size() - from), at + quint64(from), 0);
        }
        const QByteArray end
            = joined + TRawZip::End(count, quint64(joined.size()), at, quint64(parts.size()));
        const qint64 hole = qint64(at) - z.Bytes.size();
        cases.push_back({ "a directory after a hole of 1 GiB, and records naming parts of it from one entry "
                          "after another",
            { z.Bytes, hole, end + parts }, TSparseZip { z.Bytes, hole, end + QByteArray(parts.size(), '-') },
            {}, -1, QStringLiteral(" bytes to read"), false, true });
    }
    {
        // A directory of 60 000 entries whose last is broken.
        QByteArray directory;
        for (int i = 0; i < 60000; ++i)
            directory += TRawZip::Central({ "e", false, "x" }, 0);
        directory[directory.size() - 47] = 'X';
        const TSparseZip bytes { directory + TRawZip::End(60000, quint64(directory.size()), 0, 0) };
        cases.push_back(
            { "a broken directory", bytes, bytes, {}, -1, QStringLiteral(": Not a zip archive"), false });
    }
    {
        // 70 000 entries, more than a plain end record counts: it counts 4 464, and libzip reads on where
        // the count wrapped. Where the first name holds a zero byte, a copy of the directory named by a
        // zip64 record, whose first name holds a space there, agrees with the local headers as well:
        // neither is the archive's.
        constexpr int count = 70000;
        for (const QByteArray& first : { QByteArray("x y.txt"), QByteArray("x\0y.txt", 7) }) {
            TRawZip z;
            const QByteArrayList directory = AddEntries(
                z, count, [&](int I) { return I == 0 ? first : Numbered("e", I, 6); }, "12345678");
            const quint64 at = quint64(z.Bytes.size());
            const QByteArray joined = directory.join();
            const QByteArray counted = TRawZip::End(count % 0x10000, quint64(joined.size()), at, 0);
            if (!first.contains('\0')) {
                cases.push_back({ "70 000 entries counted 4 464", TSparseZip { z.Bytes + joined + counted },
                    std::nullopt, {}, count, {}, false });
                continue;
            }
            QByteArray copy = joined;
            copy[46 + 1] = ' ';
            const quint64 copyAt = at + quint64(joined.size());
            const quint64 zip64At = copyAt + quint64(copy.size());
            cases.push_back(
                { "70 000 entries counted 4 464, the first with a zero byte, and a zip64 copy without",
                    TSparseZip { z.Bytes + joined + copy
                        + TRawZip::Zip64End(count, quint64(copy.size()), copyAt)
                        + TRawZip::Zip64Locator(zip64At) + TRawZip::End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
                        + counted },
                    std::nullopt, {}, -1,
                    QStringLiteral(": more than one end record names a central directory"), false });
        }
    }

    // The bytes the thread reads count the reading, and its CPU time against the plain twin's the rest.
    // Where the kernel counts no bytes read by thread, both measures are left out, not the outcomes.
    const bool measured = qztest::ThreadBytesRead() >= 0;
    if (!measured)
        std::cout
            << "[ SKIPPED  ] the measures of reading and time: the kernel counts no bytes read by thread "
               "(/proc/thread-self/io)\n";
    // Where no child process can be made, the measure of memory is left out.
    bool forks = true;
    QTemporaryDir tmp;
    const QString addedFile = qztest::WriteBytesIn(tmp, QStringLiteral("added.txt"), "added");
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = tmp.path() + QStringLiteral("/a%1.zip").arg(++round);
        const QString plainZip = tmp.path() + QStringLiteral("/p%1.zip").arg(round);
        c.bytes.Write(zip);
        if (c.plain) {
            ASSERT_EQ(c.plain->Size(), c.bytes.Size());
            c.plain->Write(plainZip);
        }
        // Opening, and checking the names as unpacking does.
        QString message;
        int entries = -1;
        const auto open = [&](const QString& Zip) {
            message.clear();
            entries = -1;
            try {
                TAbZipKit kit;
                kit.Open(Zip, false);
                kit.CheckEntryNames(true);
                entries = kit.Count();
            } catch (const EAbZipError& e) {
                message = e.Message();
            }
        };
        // Before this process opens the archive, whose memory left free would serve the child.
        if (c.memory && forks) {
            const qint64 growth = ResidentGrowth([&] { open(zip); });
            const qint64 plainGrowth = ResidentGrowth([&] { open(plainZip); });
            forks = growth >= 0 && plainGrowth >= 0;
            if (!forks)
                std::cout << "[ SKIPPED  ] the measure of memory: no child process can be made\n";
            else
                EXPECT_LT(growth, 4 * plainGrowth + (qint64(48) << 20))
                    << growth << " bytes against " << plainGrowth << " bytes for the plain archive";
        }
        const qint64 before = qztest::ThreadBytesRead();
        const qint64 once = qztest::LeastThreadCpuNs(1, [&] { open(zip); });
        const qint64 read = qztest::ThreadBytesRead() - before;
        // A hole is never read: the bound counts the bytes written.
        const qint64 written = c.bytes.Head.size() + c.bytes.Tail.size();
        if (measured) {
            EXPECT_LT(read, 3 * written / 2 + (qint64(512) << 10)) << "archive bytes written: " << written;
        }
        if (measured && c.plain) {
            // An open that takes well under a millisecond is measured over as many opens as take some
            // milliseconds, the same number for the archive and its twin; they are counted by one open
            // after the first, which costs more.
            constexpr qint64 measureNs = 5000000;
            const qint64 warm = once < measureNs ? qztest::LeastThreadCpuNs(1, [&] { open(zip); }) : once;
            const int opens = int(std::clamp<qint64>(measureNs / warm, 1, 2000));
            const auto many = [&](const QString& Zip) {
                return qztest::LeastThreadCpuNs(1, [&] {
                    for (int i = 0; i < opens; ++i)
                        open(Zip);
                });
            };
            const auto [ns, plainNs] = qztest::LeastInTurns(
                3, [&] { return many(zip); }, [&] { return many(plainZip); });
            EXPECT_LT(ns, 8 * plainNs)
                << ns << " ns against " << plainNs << " ns for the plain archive, " << opens << " opens each";
            open(zip);
        }
        if (!c.refused.isEmpty()) {
            EXPECT_TRUE(message.endsWith(c.refused)) << message.toStdString();
            continue;
        }
        EXPECT_EQ(message, QString());
        if (c.tree.empty()) {
            EXPECT_EQ(entries, c.entries);
            continue;
        }
        const auto unpacks = [&](const std::vector<std::string>& Tree, const QString& Target) {
            TStringList content;
            try {
                EXPECT_TRUE(TqzFiles::GetFilesFromZip(zip, Target, content));
            } catch (const EAbZipError& e) {
                ADD_FAILURE() << e.Message().toStdString();
            }
            EXPECT_EQ(SumsBelow(Target), Tree);
        };
        unpacks(c.tree, tmp.path() + QStringLiteral("/t%1").arg(round));
        if (!c.add)
            continue;
        // An entry added after those read keeps every one of them.
        TStringList added;
        added.Add(addedFile);
        try {
            EXPECT_TRUE(TqzFiles::AddFilesToZip(added, zip));
        } catch (const EAbZipError& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        std::vector<std::string> more = c.tree;
        more.push_back("added.txt=" + Md5("added"));
        std::sort(more.begin(), more.end());
        unpacks(more, tmp.path() + QStringLiteral("/added%1").arg(round));
    }
}

namespace {

// The signature of an end record as a little-endian value.
constexpr quint64 EndSignature = 0x06054B50;

// A zip64 archive of the stored entries a.txt and b.txt at the file's start, whose directory lies at
// DirectoryAt and its zip64 record right after it (both after a hole).
qztest::TIslandZip Zip64With(qint64 DirectoryAt)
{
    using qztest::TRawZip;
    TRawZip z;
    const QByteArray directory = z.Add({ "a.txt", false, "alpha" }) + z.Add({ "b.txt", false, "beta" });
    qztest::TIslandZip out;
    out.Put(0, z.Bytes);
    const quint64 recordAt = quint64(DirectoryAt + directory.size());
    out.Put(DirectoryAt,
        directory + TRawZip::Zip64End(2, quint64(directory.size()), quint64(DirectoryAt))
            + TRawZip::Zip64Locator(recordAt) + TRawZip::End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0));
    return out;
}

// An archive whose zip64 record lies at the end signature's value, so that its locator's offset reads
// as an end record; that record names, as libzip reads it, a directory of 1 542 hidden entries (its
// count from the locator's disk count, its size the real end record's signature, its offset the real
// end record's disk fields) that runs past the file's end. The archive's own directory holds real.txt.
qztest::TIslandZip ZipWithAHiddenDirectory()
{
    using qztest::TRawZip;
    constexpr int hidden = 0x0606;
    TRawZip z;
    const QByteArray real = z.Add({ "real.txt", false, "real" });
    QByteArrayList centrals;
    for (int i = 0; i < hidden; ++i)
        centrals << z.Add({ Numbered("h", i, 4), false, "h" });
    qztest::TIslandZip out;
    out.Put(0, z.Bytes);
    // The hidden directory fills the record's size exactly: each entry's comment is zeros, the first
    // one's 4 bytes longer.
    const qint64 hiddenAt = z.Bytes.size();
    constexpr qint64 each = qint64(EndSignature - 4) / hidden;
    static_assert(hidden * each + 4 == qint64(EndSignature));
    qint64 at = hiddenAt;
    for (int i = 0; i < hidden; ++i) {
        QByteArray central = centrals[i];
        const qint64 comment = each - central.size() + (i == 0 ? 4 : 0);
        central[32] = char(comment & 0xFF);
        central[33] = char(comment >> 8);
        out.Put(at, central);
        at += central.size() + comment;
    }
    const qint64 recordAt = EndSignature;
    QByteArray locator = TRawZip::Zip64Locator(quint64(recordAt));
    locator.replace(16, 4, "\x06\x06\x06\x06", 4);
    out.Put(recordAt - real.size(),
        real + TRawZip::Zip64End(1, quint64(real.size()), quint64(recordAt - real.size())) + locator
            + TRawZip::End(1, 0xFFFFFFFF, 0xFFFFFFFF, 0, quint32(hiddenAt), 1));
    return out;
}

} // namespace

// libzip is shown the directory the kit chose and no other record: values of an archive that spell the
// end signature do not make libzip read another directory, and a directory libzip cannot read is
// refused with what is wrong with it.
TEST(qzFilesZip, LibzipReadsTheDirectoryTheKitChoseWhateverTheArchivesValuesSpell)
{
    using qztest::TRawZip;
    struct Case {
        const char* what;
        std::function<qztest::TIslandZip()> bytes;
        // What unpacks, else the end of the message it is refused with.
        std::vector<std::string> tree;
        QString refused;
    };
    const std::vector<std::string> ab { "a.txt=alpha", "b.txt=beta" };
    const Case cases[] = {
        { "a hidden directory named by the locator's offset", ZipWithAHiddenDirectory, { "real.txt=real" },
            {} },
        { "a zip64 archive whose directory lies at the end signature",
            [] { return Zip64With(qint64(EndSignature)); }, ab, {} },
        { "a zip64 archive whose zip64 record lies at the end signature",
            [] { return Zip64With(qint64(EndSignature) - 2 * 51); }, ab, {} },
        { "a zip64 archive whose zip64 record lies at the end signature shifted by a byte",
            [] { return Zip64With(qint64(EndSignature << 8) - 2 * 51); }, ab, {} },
        { "an entry of 0xFFFFFFFF sizes without a zip64 field",
            [] {
                TRawZip z;
                QByteArray central = z.Add({ "a.txt", false, "alpha" });
                central.replace(20, 8, QByteArray(8, '\xFF'));
                z.Finish({ central });
                qztest::TIslandZip out;
                out.Put(0, z.Bytes);
                return out;
            },
            {}, QStringLiteral(": Zip archive inconsistent") },
    };
    QTemporaryDir tmp;
    const QString addedFile = qztest::WriteBytesIn(tmp, QStringLiteral("added.txt"), "added");
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = tmp.path() + QStringLiteral("/a%1.zip").arg(++round);
        const qztest::TIslandZip bytes = c.bytes();
        const QString refusedBySystem = bytes.Write(zip);
        if (!refusedBySystem.isEmpty()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": a file of " << bytes.Size
                      << " bytes is refused here (" << refusedBySystem.toStdString() << ")\n";
            QFile::remove(zip);
            continue;
        }
        QString message;
        const auto run = [&](const std::function<void()>& Call) {
            message.clear();
            try {
                Call();
            } catch (const EAbZipError& e) {
                message = e.Message();
            } catch (const Exception& e) {
                message = QStringLiteral("not an EAbZipError: ") + e.Message();
            }
        };
        const QString target = tmp.path() + QStringLiteral("/t%1").arg(round);
        TStringList content;
        run([&] { TqzFiles::GetFilesFromZip(zip, target, content); });
        if (!c.refused.isEmpty()) {
            EXPECT_TRUE(message.endsWith(c.refused)) << message.toStdString();
            EXPECT_EQ(TreeBelow(QFile::encodeName(target)), std::vector<std::string>());
            QFile::remove(zip);
            continue;
        }
        EXPECT_EQ(message, QString());
        EXPECT_EQ(TreeBelow(QFile::encodeName(target)), c.tree);
        // An add writes the entries read, and the one added.
        TStringList added;
        added.Add(addedFile);
        run([&] { TqzFiles::AddFilesToZip(added, zip); });
        EXPECT_EQ(message, QString());
        std::vector<std::string> more = c.tree;
        more.push_back("added.txt=added");
        std::sort(more.begin(), more.end());
        TStringList again;
        run([&] { TqzFiles::GetFilesFromZip(zip, target + QStringLiteral("-added"), again); });
        EXPECT_EQ(message, QString());
        EXPECT_EQ(TreeBelow(QFile::encodeName(target + QStringLiteral("-added"))), more);
        QFile::remove(zip);
    }
}

namespace {

// What `zipinfo -v` tells of an archive: its comment, and for each entry its lines but those that say
// where the entry lies, and the zip64 field, which the writer adds where the sizes need it.
struct TZipInfo {
    QStringList Comment;
    std::map<QString, QStringList> Entries;
};

TZipInfo ZipInfo(const QString& Zip)
{
    QProcess zipinfo;
    zipinfo.start(QStringLiteral("zipinfo"), { QStringLiteral("-v"), Zip });
    EXPECT_TRUE(zipinfo.waitForFinished(qztest::LongWaitMs));
    TZipInfo info;
    // Within an entry's lines, and its name once read.
    bool inEntry = false;
    QString name;
    bool comment = false;
    bool zip64Field = false;
    const char* const placements[]
        = { "offset of local header", "(0000", "extended local header", "length of extra field" };
    for (const QString& line : QString::fromUtf8(zipinfo.readAllStandardOutput()).split(u'\n')) {
        const QString text = line.trimmed();
        if (text.contains(QLatin1String("zipfile comment begins"))
            || text.contains(QLatin1String("zipfile comment ends"))) {
            comment = !comment;
            continue;
        }
        if (comment) {
            info.Comment << line;
            continue;
        }
        if (text.startsWith(QLatin1String("Central directory entry #"))) {
            inEntry = true;
            name.clear();
            continue;
        }
        if (!inEntry || text.isEmpty() || text.count(u'-') == text.size())
            continue;
        if (text.startsWith(QLatin1String("There are an extra")))
            continue;
        if (name.isEmpty()) {
            name = text;
            info.Entries[text];
            continue;
        }
        // A zip64 field's heading and its one line of bytes.
        if (zip64Field) {
            zip64Field = false;
            continue;
        }
        if (text.contains(QLatin1String("ID 0x0001 "))) {
            zip64Field = true;
            continue;
        }
        const auto placement = [&](const char* Start) { return text.startsWith(QLatin1String(Start)); };
        if (!std::any_of(std::begin(placements), std::end(placements), placement))
            info.Entries[name] << text;
    }
    return info;
}

} // namespace

// An entry added to archives of real tools keeps every entry as it was (name, bytes, time, attributes,
// extra fields, comment) and the archive's comment (tests/foundation/archives/README.md).
TEST(qzFilesZip, AnAddedEntryKeepsTheEntriesAndCommentOfArchivesOfRealTools)
{
    QTemporaryDir tmp;
    const QString addedFile = qztest::WriteBytesIn(tmp, QStringLiteral("added.txt"), "added");
    // Each fixture is checked whatever becomes of the one before.
    const auto check = [&](const char* Name) {
        const QString folder = tmp.path() + u'/' + QLatin1String(Name) + QStringLiteral(".d");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString zip = folder + u'/' + QLatin1String(Name);
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("QZ_SOURCE_DIR")
                + QStringLiteral("/tests/foundation/archives/") + QLatin1String(Name),
            zip));
        const TZipInfo before = ZipInfo(zip);
        ASSERT_GE(before.Entries.size(), 2u);
        TStringList added;
        added.Add(addedFile);
        ASSERT_TRUE(TqzFiles::AddFilesToZip(added, zip));
        TZipInfo after = ZipInfo(zip);
        EXPECT_EQ(after.Comment, before.Comment);
        EXPECT_EQ(after.Entries.erase(QStringLiteral("added.txt")), 1u);
        EXPECT_EQ(after.Entries, before.Entries);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList({ QLatin1String(Name) }));
    };
    for (const char* name : { "keep-infozip.zip", "keep-zip64.zip", "keep-jar.jar", "keep-bsdtar.zip",
             "keep-7zip.zip", "keep-python.zip" }) {
        SCOPED_TRACE(name);
        try {
            check(name);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}

namespace {

// What lies below a folder, by the bytes of its names: each file, folder and link with its type, mode,
// owner and link target; apart, the MD5 of each file's bytes.
struct TFolderState {
    std::map<std::string, std::string> Kinds;
    std::map<std::string, std::string> Sums;
};

TFolderState StateOf(const QString& Folder)
{
    TFolderState state;
    VisitBelow(QFile::encodeName(Folder), std::string(),
        [&](const std::string& Name, const QByteArray& Path, const struct stat& St) {
            std::string kind = QByteArray::number(St.st_mode & 07777, 8).toStdString() + ' '
                + std::to_string(St.st_uid) + ':' + std::to_string(St.st_gid);
            if (S_ISLNK(St.st_mode)) {
                char target[4096];
                const ssize_t n = ::readlink(Path.constData(), target, sizeof target);
                kind = "link to " + std::string(target, std::size_t(std::max<ssize_t>(n, 0)));
            } else if (S_ISDIR(St.st_mode)) {
                kind = "folder " + kind;
            } else {
                kind = "file " + kind;
                state.Sums[Name] = Md5(qztest::ReadBytes(QString::fromLocal8Bit(Path)));
            }
            state.Kinds[Name] = kind;
        });
    return state;
}

// Whether a message is the one expected.
using TMessageTest = std::function<bool(const QString&)>;
TMessageTest EndsWith(const char* Text)
{
    return [=](const QString& Message) { return Message.endsWith(QLatin1String(Text)); };
}
TMessageTest Contains(const char* Text)
{
    return [=](const QString& Message) { return Message.contains(QLatin1String(Text)); };
}
TMessageTest Is(const char* Text)
{
    return [=](const QString& Message) { return Message == QLatin1String(Text); };
}

// What RunAsAnotherUser gives where the child cannot become another user.
constexpr const char* NoOtherUser = "the child could not become another user";

// Runs Call, as the user nobody in a child process where this process is root, a member of Groups
// besides nobody's own; the message of the EAbZipError it raised, "no error" when it raised none, or what
// kept it from running.
QString RunAsAnotherUser(const std::function<void()>& Call, const std::vector<gid_t>& Groups = {})
{
    const auto outcome = [&] {
        try {
            Call();
            return QStringLiteral("no error");
        } catch (const EAbZipError& e) {
            return e.Message();
        } catch (const Exception& e) {
            return QStringLiteral("not an EAbZipError: ") + e.Message();
        }
    };
    if (::geteuid() != 0)
        return outcome();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const QByteArray message
            = ::setgroups(Groups.size(), Groups.data()) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
            ? outcome().toUtf8()
            : QByteArray(NoOtherUser);
        const bool written
            = ::write(pipe[1], message.constData(), std::size_t(message.size())) == message.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    QByteArray message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            message.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the child failed");
    return QString::fromUtf8(message);
}

} // namespace

// An add writes the archive a name resolves to as zip would, or is refused and leaves it as it was:
// the archive keeps its mode, owner and links, nothing is left beside it, and what the add writes
// opens to the directory written.
TEST(qzFilesZip, AnAddReplacesAnArchiveOnlyAsZipWould)
{
    using qztest::TRawZip;
    QTemporaryDir tmp;
    // Other users reach the added file and the cases' folders.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString in = tmp.path() + QStringLiteral("/in");
    const QString addedFile = in + QStringLiteral("/added.txt");
    qztest::WriteBytes(addedFile, "added");
    // A fixed time, so that two adds of the file write the same bytes.
    const timespec times[2] = { { 1600000000, 0 }, { 1600000000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(addedFile).constData(), times, 0), 0);
    const auto add = [&](const QString& Zip) {
        TStringList files;
        files.Add(addedFile);
        TqzFiles::AddFilesToZip(files, Zip);
    };
    const QString sources
        = qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/tests/foundation/archives/");
    const bool root = ::geteuid() == 0;

    const auto archive = [](const QString& Zip) {
        QDir().mkpath(QFileInfo(Zip).path());
        qztest::WriteZipWithRawNames(Zip, { { "a.txt", false, "alpha" } });
    };
    const auto ofMode = [&](mode_t Mode) {
        return [=](const QString& Folder) {
            archive(Folder + QStringLiteral("/a.zip"));
            ::chmod(QFile::encodeName(Folder + QStringLiteral("/a.zip")).constData(), Mode);
        };
    };
    const auto link = [](const QString& Target, const QString& Link) {
        QDir().mkpath(QFileInfo(Link).path());
        EXPECT_EQ(::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(Link).constData()), 0);
    };
    const auto named = [](int Length) { return QString(Length - 4, u'n') + QStringLiteral(".zip"); };
    // A folder "open" that all may write and that is sticky, as /tmp is, and a private folder holding the
    // caller's archive; in the open folder, "l" links to Target below the case's folder. The link is
    // Owner's, and with OwnersFolder the open folder is Owner's too.
    const auto openFolder = [&](const QString& Target, uid_t Owner = ::geteuid(), bool OwnersFolder = false) {
        return [=](const QString& F) {
            archive(F + QStringLiteral("/private/a.zip"));
            ASSERT_EQ(::chmod(QFile::encodeName(F + QStringLiteral("/private")).constData(), 0700), 0);
            const QByteArray open = QFile::encodeName(F + QStringLiteral("/open"));
            ASSERT_EQ(::mkdir(open.constData(), 0700), 0);
            ASSERT_EQ(::chmod(open.constData(), 01777), 0);
            link(F + u'/' + Target, F + QStringLiteral("/open/l"));
            if (Owner != ::geteuid()) {
                ASSERT_EQ(::lchown((open + "/l").constData(), Owner, Owner), 0);
            }
            if (OwnersFolder) {
                ASSERT_EQ(::chown(open.constData(), Owner, Owner), 0);
            }
        };
    };
    // Reading Given below the folder fails, through either reader, with a message Refused accepts, and
    // unpacks nothing.
    const auto readingRefused = [](const QString& Given, const TMessageTest& Refused) {
        return [=](const QString& F) {
            const QString out = F + QStringLiteral("-out");
            const std::function<void()> reads[] = {
                [&] {
                    TStringList content;
                    TqzFiles::GetFilesFromZip(F + u'/' + Given, out, content);
                },
                [&] {
                    TAbZipKit kit;
                    kit.Open(F + u'/' + Given, false);
                },
            };
            for (const auto& read : reads) {
                QString message;
                try {
                    read();
                } catch (const EAbZipError& e) {
                    message = e.Message();
                }
                EXPECT_TRUE(!message.isEmpty() && Refused(message)) << message.toStdString();
            }
            EXPECT_EQ(TreeBelow(QFile::encodeName(out)), std::vector<std::string>());
        };
    };
    // The archive, owned by Owner and Group and of mode Mode, in a folder all may write.
    const auto owned = [&](uid_t Owner, gid_t Group, mode_t Mode) {
        return [=](const QString& F) {
            ASSERT_EQ(::chmod(QFile::encodeName(F).constData(), 0777), 0);
            archive(F + QStringLiteral("/a.zip"));
            const QByteArray zip = QFile::encodeName(F + QStringLiteral("/a.zip"));
            ASSERT_EQ(::chown(zip.constData(), Owner, Group), 0);
            ASSERT_EQ(::chmod(zip.constData(), Mode), 0);
        };
    };
    // The bytes of an archive of one stored entry.
    const auto zipOf = [](const char* Name, const QByteArray& Data) {
        TRawZip z;
        const QByteArray central = z.Add({ Name, false, Data });
        z.Finish({ central });
        return z.Bytes;
    };
    const auto bytes = [](const QByteArray& Bytes) {
        return [=](const QString& F) { qztest::WriteBytes(F + QStringLiteral("/a.zip"), Bytes); };
    };
    // Reading is as it was: the archive still opens.
    const auto opens = [](const QString& F) { ZipEntries(F + QStringLiteral("/a.zip")); };
    // An entry and its directory, followed by an end record that names no entries.
    const QByteArray uncounted = [] {
        TRawZip z;
        const QByteArray central = z.Add({ "a.txt", false, "alpha" });
        z.Bytes += central;
        z.Bytes += TRawZip::End(0, 0, quint64(z.Bytes.size()), 0);
        return z.Bytes;
    }();
    // Refusals of an add that would drop bytes the chosen directory does not name.
    const TMessageTest bytesFollow
        = EndsWith("bytes other than zeros follow its end record; an add would drop them");
    const TMessageTest namesNoEntries
        = EndsWith("its end record names no entries while it holds other bytes; an add would drop them");
    // An archive whose comment holds a zip64 end record, its locator and an end record naming the
    // directory the add writes, or that directory from its second entry on; found by the same add on a
    // copy whose comment is as long.
    int scratch = 0;
    const auto commentNamingTheWrittenDirectory = [&](bool FromSecondEntry) {
        return [&, FromSecondEntry](const QString& Folder) {
            TRawZip z;
            const QByteArray central = z.Add({ "a.txt", false, "alpha" });
            TRawZip copy = z;
            constexpr int commentLength = 56 + 20 + 22;
            copy.Finish({ central }, QByteArray(commentLength, 'c'));
            const QString copyZip = tmp.path() + QStringLiteral("/copy%1.zip").arg(++scratch);
            copy.Write(copyZip);
            add(copyZip);
            const QByteArray written = qztest::ReadBytes(copyZip);
            const qsizetype endAt = written.size() - commentLength - 22;
            ASSERT_EQ(written.mid(endAt, 4), QByteArray("PK\x05\x06"));
            const auto le = [&](qsizetype At, int Bytes) {
                quint64 v = 0;
                for (int i = Bytes - 1; i >= 0; --i)
                    v = v << 8 | quint8(written[At + i]);
                return v;
            };
            quint64 entries = le(endAt + 10, 2);
            quint64 size = le(endAt + 12, 4);
            quint64 offset = le(endAt + 16, 4);
            const quint64 recordAt = offset + size + 22;
            if (FromSecondEntry) {
                const quint64 first = 46 + le(qsizetype(offset) + 28, 2) + le(qsizetype(offset) + 30, 2)
                    + le(qsizetype(offset) + 32, 2);
                entries -= 1;
                size -= first;
                offset += first;
            }
            const QByteArray comment = TRawZip::Zip64End(entries, size, offset)
                + TRawZip::Zip64Locator(recordAt) + TRawZip::End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
            ASSERT_EQ(comment.size(), commentLength);
            z.Finish({ central }, comment);
            z.Write(Folder + QStringLiteral("/a.zip"));
            ASSERT_EQ(ZipEntries(Folder + QStringLiteral("/a.zip")), QStringList { QStringLiteral("a.txt") });
        };
    };

    struct Case {
        const char* what;
        // Makes the case's files in its folder.
        std::function<void(const QString& Folder)> make;
        // The name the add is given and the file it writes, in the folder.
        QString given = QStringLiteral("a.zip");
        QString written = QStringLiteral("a.zip");
        // The entries the file written holds, when the add is not refused.
        QStringList entries = { QStringLiteral("a.txt"), QStringLiteral("added.txt") };
        // The message of a refusal; none where the add is not refused.
        TMessageTest refused = {};
        // The add runs as a user who may not write the archive.
        bool byAnother = false;
        int adds = 1;
        // What is checked beyond.
        std::function<void(const QString& Folder)> more = {};
        // The file written after the add, as StateOf tells it, where it is not as before.
        std::string kind = {};
        // The other user's groups besides its own.
        std::vector<gid_t> groups = {};
        // The umask of the add, where not the process's.
        std::optional<mode_t> mask = {};
        // The case needs root, and is skipped elsewhere.
        bool asRoot = false;
    };
    // An archive whose comment is Length bytes, which the add keeps.
    const auto commented = [&](const char* What, int Length) {
        QByteArray comment(Length, '\0');
        for (int i = 0; i < Length; ++i)
            comment[i] = char('a' + i % 26);
        return Case { What,
            [=](const QString& F) {
                qztest::WriteZipWithRawNames(
                    F + QStringLiteral("/a.zip"), { { "a.txt", false, "alpha" } }, comment);
            },
            QStringLiteral("a.zip"), QStringLiteral("a.zip"),
            { QStringLiteral("a.txt"), QStringLiteral("added.txt") }, {}, false, 1,
            [=](const QString& F) {
                QByteArray end;
                TRawZip::Le(end, quint64(Length), 2);
                const QByteArray tail = qztest::ReadBytes(F + QStringLiteral("/a.zip")).right(Length + 22);
                EXPECT_TRUE(tail.startsWith("PK\x05\x06"));
                EXPECT_TRUE(tail.mid(20) == end + comment);
            } };
    };
    // A new archive, made under the umask Mask.
    const auto madeUnder = [](const char* What, mode_t Mask) {
        return Case { .what = What,
            .make = [](const QString&) {},
            .entries = { QStringLiteral("added.txt") },
            .kind = "file " + QByteArray::number(0666 & ~Mask, 8).toStdString() + ' '
                + std::to_string(::geteuid()) + ':' + std::to_string(::getegid()),
            .mask = Mask };
    };
    const QString outer = QStringLiteral("stored-archive-last.zip");
    const Case cases[] = {
        { "an archive of mode 0600", ofMode(0600) },
        { "an archive of mode 0640", ofMode(0640) },
        { "an archive of mode 0604", ofMode(0604) },
        { "a name of 248 bytes", [&](const QString& F) { archive(F + u'/' + named(248)); }, named(248),
            named(248),
            { "a.txt", "added.txt", "added-2.txt", "added-3.txt", "added-4.txt", "added-5.txt", "added-6.txt",
                "added-7.txt", "added-8.txt" },
            {}, false, 8 },
        { "a name of 255 bytes", [&](const QString& F) { archive(F + u'/' + named(255)); }, named(255),
            named(255) },
        { "a 0-byte file", [&](const QString& F) { qztest::WriteBytes(F + QStringLiteral("/a.zip"), ""); },
            QStringLiteral("a.zip"), QStringLiteral("a.zip"), {}, EndsWith(": Not a zip archive"), false, 1,
            readingRefused(QStringLiteral("a.zip"), EndsWith(": Not a zip archive")) },
        { "no file", [](const QString&) {}, QStringLiteral("a.zip"), QStringLiteral("a.zip"),
            { QStringLiteral("added.txt") } },
        { "a name with a zero byte beside one with a space",
            [](const QString& F) {
                qztest::WriteZipWithRawNames(F + QStringLiteral("/a.zip"),
                    { { QByteArray("a\0b.txt", 7), false, "zero" }, { "a b.txt", false, "space" } });
            },
            QStringLiteral("a.zip"), QStringLiteral("a.zip"), {}, Is("zip entry name not allowed: a b.txt") },
        { "a link",
            [&](const QString& F) {
                archive(F + QStringLiteral("/real/a.zip"));
                link(F + QStringLiteral("/real/a.zip"), F + QStringLiteral("/links/l.zip"));
            },
            QStringLiteral("links/l.zip"), QStringLiteral("real/a.zip") },
        { "a link to a link",
            [&](const QString& F) {
                archive(F + QStringLiteral("/real/a.zip"));
                link(F + QStringLiteral("/real/a.zip"), F + QStringLiteral("/links/l2.zip"));
                link(F + QStringLiteral("/links/l2.zip"), F + QStringLiteral("/links/l1.zip"));
            },
            QStringLiteral("links/l1.zip"), QStringLiteral("real/a.zip") },
        { "a relative link into another folder",
            [&](const QString& F) {
                archive(F + QStringLiteral("/real/a.zip"));
                link(QStringLiteral("../real/a.zip"), F + QStringLiteral("/links/l.zip"));
            },
            QStringLiteral("links/l.zip"), QStringLiteral("real/a.zip") },
        { root ? "root's archive, in a folder open to all, by another user" : "an archive of mode 0444",
            [&](const QString& F) {
                ::chmod(QFile::encodeName(F).constData(), 0777);
                ofMode(root ? 0644 : 0444)(F);
            },
            QStringLiteral("a.zip"), QStringLiteral("a.zip"), {}, Contains("Permission denied"), true },
        { "Info-ZIP's archive whose last entry is a stored archive",
            [&](const QString& F) { QFile::copy(sources + outer, F + QStringLiteral("/a.zip")); },
            QStringLiteral("a.zip"), QStringLiteral("a.zip"),
            { QStringLiteral("a.txt"), QStringLiteral("inner.zip"), QStringLiteral("added.txt") }, {}, false,
            1,
            [&](const QString& F) {
                EXPECT_EQ(ZipInfo(F + QStringLiteral("/a.zip")).Comment, QStringList { "outer comment" });
                TStringList content;
                try {
                    TqzFiles::GetFilesFromZip(
                        F + QStringLiteral("/a.zip"), F + QStringLiteral("-out"), content);
                } catch (const EAbZipError& e) {
                    ADD_FAILURE() << e.Message().toStdString();
                }
                EXPECT_EQ(Md5(qztest::ReadBytes(F + QStringLiteral("-out/inner.zip"))),
                    "ae9df06be2e6723b65755ef17724a2c4");
            } },
        // The archive written would open to another directory than the one written: the add fails.
        { "a comment naming the directory the add writes from its second entry",
            commentNamingTheWrittenDirectory(true), QStringLiteral("a.zip"), QStringLiteral("a.zip"), {},
            EndsWith("") /* any EAbZipError */ },
        // The archive written opens to the directory written.
        { "a comment naming the directory the add writes", commentNamingTheWrittenDirectory(false) },
        { "an archive of two hard links",
            [&](const QString& F) {
                archive(F + QStringLiteral("/a.zip"));
                EXPECT_EQ(::link(QFile::encodeName(F + QStringLiteral("/a.zip")).constData(),
                              QFile::encodeName(F + QStringLiteral("/other.zip")).constData()),
                    0);
            } },
        // A link in a folder open to all is followed only where the caller or the folder's owner made it.
        { .what = "another user's link in a folder open to all, to the caller's archive",
            .make = openFolder(QStringLiteral("private/a.zip"), 65534),
            .given = QStringLiteral("open/l"),
            .refused = Contains("Permission denied"),
            .more = readingRefused(QStringLiteral("open/l"), Contains("Permission denied")),
            .asRoot = true },
        { .what = "another user's link in a folder open to all, to no file yet",
            .make = openFolder(QStringLiteral("private/new.zip"), 65534),
            .given = QStringLiteral("open/l"),
            .refused = Contains("Permission denied"),
            .asRoot = true },
        { .what = "another user's link in a folder open to all, as a folder of the name",
            .make = openFolder(QStringLiteral("private"), 65534),
            .given = QStringLiteral("open/l/a.zip"),
            .refused = Contains("Permission denied"),
            .asRoot = true },
        { .what = "the caller's link in a folder open to all",
            .make = openFolder(QStringLiteral("private/a.zip")),
            .given = QStringLiteral("open/l"),
            .written = QStringLiteral("private/a.zip") },
        { .what = "the link of the owner of a folder open to all",
            .make = openFolder(QStringLiteral("private/a.zip"), 65534, true),
            .given = QStringLiteral("open/l"),
            .written = QStringLiteral("private/a.zip"),
            .asRoot = true },
        { "a link to itself",
            [&](const QString& F) { link(QStringLiteral("a.zip"), F + QStringLiteral("/a.zip")); },
            QStringLiteral("a.zip"), QStringLiteral("a.zip"), {},
            Contains("Too many levels of symbolic links") },
        // Root keeps the archive's owner, group and mode; a member of its group keeps the group.
        { .what = "another user's archive of mode 0640, by root",
            .make = owned(65534, 65534, 0640),
            .asRoot = true },
        { .what = "another user's archive of mode 06755, by root",
            .make = owned(65534, 65534, 06755),
            .asRoot = true },
        { .what = "an archive of mode 0664, by a member of its group",
            .make = owned(1234, 4242, 0664),
            .byAnother = true,
            .kind = "file 664 65534:4242",
            .groups = { 4242 },
            .asRoot = true },
        { .what = "an archive of mode 06775, by a member of its group",
            .make = owned(1234, 4242, 06775),
            .byAnother = true,
            .kind = "file 2775 65534:4242",
            .groups = { 4242 },
            .asRoot = true },
        // An add would drop the bytes the archive's directory does not name: it is refused.
        { .what = "two archives end to end",
            .make = bytes(zipOf("a.txt", "alpha") + zipOf("b.txt", "beta")),
            .refused = bytesFollow,
            .more = opens },
        { .what = "an empty archive before a real one",
            .make = bytes(TRawZip::End(0, 0, 0, 0) + zipOf("a.txt", "alpha")),
            .refused = namesNoEntries,
            .more = opens },
        { .what = "an end record counting no entries of a directory of one",
            .make = bytes(uncounted),
            .refused = namesNoEntries,
            .more = opens },
        { "an archive padded with zeros to 10 240 bytes",
            bytes(zipOf("a.txt", "alpha").leftJustified(10240, '\0')) },
        commented("a comment of 255 bytes", 255),
        commented("a comment of 256 bytes", 256),
        commented("a comment of 65 515 bytes", 65515),
        commented("a comment of 65 516 bytes", 65516),
        commented("a comment of 65 535 bytes", 65535),
        madeUnder("a new archive under umask 022", 022),
        madeUnder("a new archive under umask 077", 077),
        madeUnder("a new archive under umask 0", 0),
    };
    // Each case is checked whatever becomes of the one before.
    const auto check = [&](const Case& c, const QString& folder) {
        if (c.asRoot && !root) {
            std::cout << "[ SKIPPED  ] " << c.what << ": needs root\n";
            return;
        }
        ASSERT_TRUE(QDir().mkpath(folder));
        c.make(folder);
        const TFolderState before = StateOf(folder);
        const QString given = folder + u'/' + c.given;
        QString message;
        const std::optional<mode_t> mask = c.mask ? std::optional(::umask(*c.mask)) : std::nullopt;
        for (int i = 0; i < c.adds && message.isEmpty(); ++i) {
            if (c.byAnother) {
                message = RunAsAnotherUser(
                    [&] {
                        // A folder the other user cannot reach would refuse the add for another reason.
                        if (::access(QFile::encodeName(given).constData(), R_OK) != 0
                            || ::access(QFile::encodeName(addedFile).constData(), R_OK) != 0)
                            throw Exception(QStringLiteral("the other user cannot read the files"));
                        add(given);
                    },
                    c.groups);
                if (message == QLatin1String("no error"))
                    message.clear();
                if (message == QLatin1String(NoOtherUser)) {
                    std::cout << "[ SKIPPED  ] " << c.what << ": " << NoOtherUser << "\n";
                    return;
                }
            } else {
                try {
                    add(given);
                } catch (const EAbZipError& e) {
                    message = e.Message();
                } catch (const Exception& e) {
                    message = QStringLiteral("not an EAbZipError: ") + e.Message();
                }
            }
            if (message.startsWith(QLatin1String("not an EAbZipError")))
                ADD_FAILURE() << message.toStdString();
        }
        if (mask)
            ::umask(*mask);
        TFolderState after = StateOf(folder);
        if (c.refused) {
            EXPECT_FALSE(message.isEmpty()) << "the add was not refused";
            EXPECT_TRUE(message.isEmpty() || c.refused(message)) << message.toStdString();
            EXPECT_EQ(after.Kinds, before.Kinds);
            EXPECT_EQ(after.Sums, before.Sums);
        } else {
            EXPECT_EQ(message, QString());
            const std::string written = c.written.toStdString();
            EXPECT_TRUE(after.Sums.count(written)) << "nothing written at " << written;
            TFolderState kept = before;
            if (!c.kind.empty())
                kept.Kinds[written] = c.kind;
            else if (!before.Kinds.count(written))
                after.Kinds.erase(written);
            EXPECT_EQ(after.Kinds, kept.Kinds);
            EXPECT_NE(
                after.Sums[written], before.Sums.count(written) ? before.Sums.at(written) : std::string());
            after.Sums.erase(written);
            kept.Sums.erase(written);
            EXPECT_EQ(after.Sums, kept.Sums);
            QStringList entries;
            try {
                entries = ZipEntries(folder + u'/' + c.written);
            } catch (const EAbZipError& e) {
                ADD_FAILURE() << e.Message().toStdString();
            }
            EXPECT_EQ(entries, c.entries);
        }
        if (c.more)
            c.more(folder);
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            check(c, tmp.path() + QStringLiteral("/case%1").arg(++round));
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}

namespace {

// Limits the size of the files the process writes while it lives, with the signal of a write past
// the limit ignored; both as they were at its end.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &FOld), 0);
        FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = Bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~TFileSizeLimit()
    {
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &FOld), 0);
        std::signal(SIGXFSZ, FOldSignal);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld {};
    void (*FOldSignal)(int) = nullptr;
};

} // namespace

// An add that fails leaves the archive as it was, and no temporary file beside it.
TEST(qzFilesZip, AFailedAddLeavesTheArchiveAsItWasAndNoTemporaryFile)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/in");
    const QString zip = folder + QStringLiteral("/a.zip");
    QByteArray large(1 << 20, '\0');
    quint32 seed = 7;
    for (char& c : large)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    const QString largeFile = qztest::WriteBytesIn(tmp, QStringLiteral("large.bin"), large);
    const QString gone = tmp.path() + QStringLiteral("/gone.txt");
    // Another user reaches the folder and the small file.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString smallFile = qztest::WriteBytesIn(tmp, QStringLiteral("small.txt"), "small");
    // What the folder holds when the add begins, or once changed before the save.
    TFolderState before;
    const auto settled = [&] { before = StateOf(folder); };
    struct Case {
        const char* what;
        std::function<void()> add;
        // The message of the failure, where it matters.
        TMessageTest message = {};
    };
    const Case cases[] = {
        { "no room for the archive",
            [&] {
                const TFileSizeLimit limit(rlim_t(64) << 10);
                TStringList files;
                files.Add(largeFile);
                TqzFiles::AddFilesToZip(files, zip);
            } },
        { "a file gone before the save",
            [&] {
                qztest::WriteBytes(gone, "gone");
                TAbZipKit kit;
                kit.Open(zip, true);
                kit.AddFile(gone, QStringLiteral("gone.txt"));
                QFile::remove(gone);
                kit.Save();
            } },
        { "an archive that appears before the save",
            [&] {
                const QByteArray other = qztest::ReadBytes(zip);
                QFile::remove(zip);
                TAbZipKit kit;
                kit.Open(zip, true);
                kit.AddFromBuffer(QStringLiteral("b.txt"), "b");
                qztest::WriteBytes(zip, other);
                settled();
                kit.Save();
            },
            Contains("File exists") },
        { "the rename fails",
            [&] {
                TAbZipKit kit;
                kit.Open(zip, true);
                kit.AddFromBuffer(QStringLiteral("b.txt"), "b");
                QFile::remove(zip);
                qztest::WriteBytes(zip + QStringLiteral("/inside.txt"), "inside");
                settled();
                kit.Save();
            } },
        { "no temporary file can be made",
            [&] {
                // An archive the adding user may write, in a folder it may not.
                ASSERT_EQ(::chmod(QFile::encodeName(zip).constData(), 0666), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
                settled();
                const QString message = RunAsAnotherUser([&] {
                    TStringList files;
                    files.Add(smallFile);
                    TqzFiles::AddFilesToZip(files, zip);
                });
                if (message != QLatin1String("no error"))
                    throw Exception(message);
            },
            [](const QString& Message) {
                return Message.contains(QLatin1String("Permission denied"))
                    && !Message.contains(QLatin1String("File exists"));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        qztest::WriteZipWithRawNames(zip, { { "a.txt", false, "a" } }, "the comment");
        settled();
        std::optional<QString> message;
        try {
            c.add();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message) << "the add did not fail";
        if (message && c.message) {
            EXPECT_TRUE(c.message(*message)) << message->toStdString();
        }
        const TFolderState after = StateOf(folder);
        EXPECT_EQ(after.Kinds, before.Kinds);
        EXPECT_EQ(after.Sums, before.Sums);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
}

TEST(qzFilesZip, FolderTreeRoundTrip)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src/");
    qztest::WriteBytes(src + QStringLiteral("a.txt"), "alpha");
    qztest::WriteBytes(src + QStringLiteral("sub/b.bin"), QByteArray(300000, '\x01'));
    qztest::WriteBytes(src + QStringLiteral("sub/deeper/c.txt"), "gamma");
    const QString zip = tmp.path() + QStringLiteral("/tree.zip");
    {
        TAbZipKit kit;
        kit.Open(zip, true);
        EXPECT_EQ(kit.AddFolder(src, QStringLiteral("root/")), 3);
        kit.Save();
    }
    QProcess test;
    test.start(QStringLiteral("unzip"), { QStringLiteral("-tq"), zip });
    ASSERT_TRUE(test.waitForFinished(qztest::LongWaitMs));
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();

    TStringList content;
    ASSERT_TRUE(TqzFiles::GetFilesFromZip(zip, tmp.path() + QStringLiteral("/out"), content));
    const QString out = tmp.path() + QStringLiteral("/out/root/");
    EXPECT_EQ(
        qztest::ToList(content), QStringList({ out + "a.txt", out + "sub/b.bin", out + "sub/deeper/c.txt" }));
    for (const char* name : { "a.txt", "sub/b.bin", "sub/deeper/c.txt" })
        EXPECT_EQ(qztest::ReadBytes(out + QLatin1String(name)), qztest::ReadBytes(src + QLatin1String(name)))
            << name;
}
