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
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <limits>
#include <string>
#include <sys/stat.h>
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

// Everything below Folder by the bytes of its names, sorted: folders end in "/", files are followed by
// "=" and their bytes.
std::vector<std::string> TreeBelow(const QByteArray& Folder, const std::string& Prefix = std::string())
{
    std::vector<std::string> tree;
    DIR* dir = ::opendir(Folder.constData());
    if (!dir)
        return tree;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        const QByteArray path = Folder + '/' + d->d_name;
        struct stat st { };
        ::lstat(path.constData(), &st);
        if (S_ISDIR(st.st_mode)) {
            tree.push_back(Prefix + name + '/');
            for (std::string& below : TreeBelow(path, Prefix + name + '/'))
                tree.push_back(std::move(below));
        } else {
            QFile file(QString::fromLocal8Bit(path));
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
            tree.push_back(Prefix + name + '=' + bytes.toStdString());
        }
    }
    ::closedir(dir);
    std::sort(tree.begin(), tree.end());
    return tree;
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
            secondEnd({ 0, -1, false }), {}, severalRefused },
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
    // Each file below the folder, with the MD5 of its bytes.
    const auto sums = [](const QString& Folder) {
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
    };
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
        EXPECT_EQ(sums(target), c.tree);
        if (c.inner && sums(target) == c.tree) {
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
        EXPECT_EQ(sums(again), more);
    }
}

TEST(qzFilesZip, ArchivesWhoseEndCostsLibzipMoreThanTheirSizeAreAnsweredInReadsLinearInTheirBytes)
{
    using qztest::TRawEntry;
    using qztest::TRawZip;
    QTemporaryDir tmp;
    struct Case {
        const char* what;
        QByteArray head; // the archive's first bytes
        qint64 hole = 0; // then a hole of so many bytes
        QByteArray tail; // then its last bytes, placed as if the hole were filled
        std::vector<std::string> tree;
        QString refused;
    };
    std::vector<Case> cases;
    {
        // The end record's comment holds four more, each naming the whole file before it as a directory
        // that libzip finds no entry at.
        constexpr qint64 hole = qint64(64) << 20;
        TRawZip z;
        const QByteArray central = z.Add({ "a b.txt", false, "x" });
        const quint64 at = quint64(z.Bytes.size() + hole);
        QByteArray comment;
        for (quint64 i = 0, record = at + quint64(central.size()) + 22; i < 4; ++i, record += 22)
            comment += TRawZip::End(1, record, 0, 0);
        QByteArray tail
            = central + TRawZip::End(1, quint64(central.size()), at, quint64(comment.size())) + comment;
        cases.push_back(
            { "a hole and four end records naming it", z.Bytes, hole, tail, { "a b.txt=x" }, {} });
    }
    {
        // 320 entries, their end record 320 times: libzip would read every local header for each.
        TRawZip z;
        QByteArrayList directory;
        for (int i = 0; i < 320; ++i)
            directory << z.Add({ "e" + QByteArray::number(i), false, "x" });
        const quint64 at = quint64(z.Bytes.size());
        const QByteArray joined = directory.join();
        const QByteArray end = TRawZip::End(320, quint64(joined.size()), at, 0);
        QByteArray comment;
        for (int i = 1; i < 320; ++i)
            comment += end;
        z.Bytes += joined + TRawZip::End(320, quint64(joined.size()), at, quint64(comment.size())) + comment;
        cases.push_back({ "an end record 320 times", z.Bytes, 0, {}, {}, QStringLiteral(" bytes to read") });
    }
    {
        // 2 900 end records, each counting other entries of one directory of 20 000 whose last is broken:
        // libzip would read the whole directory for each.
        TRawZip z;
        QByteArray directory;
        for (int i = 0; i < 20000; ++i)
            directory += z.Add({ "e", false, "x" });
        directory[directory.size() - 47] = 'X';
        const quint64 at = quint64(z.Bytes.size());
        z.Bytes += directory;
        for (quint64 i = 0; i < 2900; ++i)
            z.Bytes += TRawZip::End(20000 + i, quint64(directory.size()), at, 0);
        cases.push_back({ "2 900 end records naming a long broken directory", z.Bytes, 0, {}, {},
            QStringLiteral(" bytes to read") });
    }
    {
        // One end record for each of 2 900 entries, naming the directory from that entry on and counting
        // one entry more than there are: each directory is read to its end before it is dropped.
        TRawZip z;
        QByteArrayList directory;
        for (int i = 0; i < 2900; ++i)
            directory << z.Add({ "e", false, "x" });
        const quint64 at = quint64(z.Bytes.size());
        const QByteArray joined = directory.join();
        z.Bytes += joined;
        for (quint64 i = 0, from = at; i < 2900; from += quint64(directory[qsizetype(i)].size()), ++i)
            z.Bytes += TRawZip::End(2900 - i + 1, at + quint64(joined.size()) - from, from, 0);
        cases.push_back({ "the directory from one entry after another, an entry too many", z.Bytes, 0, {}, {},
            QStringLiteral(" bytes to read") });
    }
    {
        // A directory of 60 000 entries whose last is broken: libzip reads it all before it refuses it.
        QByteArray directory;
        for (int i = 0; i < 60000; ++i)
            directory += TRawZip::Central({ "e", false, "x" }, 0);
        directory[directory.size() - 47] = 'X';
        cases.push_back(
            { "a broken directory", directory + TRawZip::End(60000, quint64(directory.size()), 0, 0), 0, {},
                {}, QStringLiteral(": Not a zip archive") });
    }
    // The bytes this thread reads count the work, whatever else the machine does: a kernel that keeps
    // no count of them leaves nothing to measure.
    if (qztest::ThreadBytesRead() < 0)
        GTEST_SKIP() << "the kernel counts no bytes read by thread (/proc/thread-self/io)";
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = tmp.path() + QStringLiteral("/a%1.zip").arg(++round);
        {
            QFile file(zip);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.head), c.head.size());
            ASSERT_TRUE(file.seek(c.head.size() + c.hole));
            ASSERT_EQ(file.write(c.tail), c.tail.size());
        }
        const QString target = tmp.path() + QStringLiteral("/t%1/").arg(round);
        QString message;
        const qint64 before = qztest::ThreadBytesRead();
        try {
            TStringList content;
            TqzFiles::GetFilesFromZip(zip, target, content);
        } catch (const EAbZipError& e) {
            message = e.Message();
        }
        const qint64 read = qztest::ThreadBytesRead() - before;
        if (c.refused.isEmpty())
            EXPECT_EQ(message, QString());
        else
            EXPECT_TRUE(message.endsWith(c.refused)) << message.toStdString();
        EXPECT_EQ(TreeBelow(QFile::encodeName(target)), c.tree);
        // The archive's end is read twice (by the check and by libzip), and its directories once by each
        // at most, or by the check alone up to the archive's size and a little more; the hole never.
        const qint64 bytes = c.head.size() + c.tail.size();
        EXPECT_LT(read, 3 * bytes / 2 + (qint64(512) << 10)) << "archive bytes: " << bytes;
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
