/*
 * Exercises TAbZipKit from both sides: archives are written with Open(path, true), AddFromBuffer
 * or AddFolder and Save, then read back with Open(path, false), Count, EntryName, EntrySize and
 * the two extracts. Several tests patch the saved bytes at fixed header offsets between the write
 * and the read, so that the archive's end, an entry's declared size or its sum disagrees with what
 * it holds. The external zip and unzip tools check that what the kit writes is a standard archive
 * and that what they write is readable. Size limits are set on the kit's fields before Open, and
 * each failure is expected as EAbZipError with no file left behind.
 */
#include "platform/zip/AbZipKit.h"
#include "qzTestTools.h"
#include "qzTestWait.h"
#include "qzTestZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the parent folder first, so callers can write into nested folders that do not exist yet;
// a failed open ends only this helper, not the calling test.
void Write(const QString& path, const QByteArray& data)
{
    // Every call here passes an absolute path, so the part before the last slash is the parent
    // folder.
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Returns the tool's exit code, or -1 when it did not exit normally, so a tool killed by a signal
// never counts as success; an empty cwd runs it in the current folder.
int RunTool(const QString& program, const QStringList& args, const QString& cwd = QString())
{
    QProcess p;
    p.setWorkingDirectory(cwd.isEmpty() ? QDir::currentPath() : cwd);
    p.start(program, args);
    p.waitForFinished(qztest::LongWaitMs);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// Each name is checked twice: for a plain target it must match allowed, and when unpacking below a
// folder it must match belowFolder.
TEST(AbZipKit, EntryNamesThatLeaveTheTargetAreRefused)
{
    struct Case {
        const char* name;
        bool allowed;
        bool belowFolder; // allowed for unpacking below a folder
    };
    // Names that reduce to the current folder, such as "." or ".//.", pass for a plain target but
    // not below a folder; backslashes, drive letters and leading slashes count as separators or
    // roots, and the empty name is refused.
    const Case cases[] = {
        { "a.txt", true, true },
        { "dir/a.txt", true, true },
        { "dir/", true, true },
        { "a..b.txt", true, true },
        { "..a", true, true },
        { "dir\\a.txt", true, true },
        { "./", true, true },
        { "./a", true, true },
        { "a/.", true, true },
        { ".", true, false },
        { ".//.", true, false },
        { "./.", true, false },
        { ".\\.", true, false },
        { "../x", false, false },
        { "..\\x", false, false },
        { "a/../../x", false, false },
        { "a\\..\\x", false, false },
        { "..", false, false },
        { "/etc/x", false, false },
        { "\\x", false, false },
        { "C:\\x", false, false },
        { "c:x", false, false },
        { "", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool forFolder : { false, true }) {
            if (forFolder ? c.belowFolder : c.allowed)
                EXPECT_NO_THROW(TAbZipKit::CheckEntryName(QString::fromUtf8(c.name), forFolder));
            else
                EXPECT_THROW(TAbZipKit::CheckEntryName(QString::fromUtf8(c.name), forFolder), EAbZipError);
        }
    }
}

// An entry of zero bytes must survive the whole trip and still come out as a real, empty file.
TEST(AbZipKit, AnEmptyEntryFromABufferIsStoredAndTakenOut)
{
    QTemporaryDir tmp;
    const QString zip = tmp.filePath(QStringLiteral("empty.zip"));
    {
        // The kit lives in its own scope, so it is gone before the archive is opened again for
        // reading.
        TAbZipKit kit;
        kit.Open(zip, true);
        kit.AddFromBuffer(QStringLiteral("empty.txt"), QByteArray());
        kit.Save();
    }
    TAbZipKit kit;
    kit.Open(zip, false);
    ASSERT_EQ(kit.Count(), 1);
    EXPECT_EQ(kit.EntrySize(0), 0);
    kit.ExtractToFile(0, tmp.filePath(QStringLiteral("out.txt")));
    EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("out.txt"))).isFile());
    EXPECT_EQ(QFileInfo(tmp.filePath(QStringLiteral("out.txt"))).size(), 0);
}

TEST(AbZipKit, FolderTreeRoundTripIsAStandardZip)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src/");
    Write(src + QStringLiteral("a.txt"), "alpha");
    Write(src + QStringLiteral("sub/b.bin"), QByteArray(200000, '\x07'));
    Write(src + QStringLiteral("sub/deeper/Ü.txt"), "umlaut");
    QDir().mkpath(src + QStringLiteral("empty"));
    // A link to a folder outside the tree, which must not be followed or stored.
    ASSERT_EQ(::symlink("/etc", QFile::encodeName(src + QStringLiteral("link")).constData()), 0);

    const QString archive = tmp.path() + QStringLiteral("/tree.zip");
    {
        TAbZipKit kit;
        kit.Open(archive, true);
        // Only the three regular files count; the empty folder still comes out below, and the link
        // does not.
        EXPECT_EQ(kit.AddFolder(src, QString()), 3);
        // A second entry named a.txt is stored under a new name, and the name used is returned.
        EXPECT_EQ(kit.AddFromBuffer(QStringLiteral("a.txt"), "second"), QStringLiteral("a-2.txt"));
        kit.Save();
    }
    // unzip -t tests every entry, so exit code 0 means another tool reads the archive whole.
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), { QStringLiteral("-tq"), archive }), 0);
    const QString out = tmp.path() + QStringLiteral("/unzipped");
    QDir().mkpath(out);
    EXPECT_EQ(
        RunTool(QStringLiteral("unzip"), { QStringLiteral("-q"), archive, QStringLiteral("-d"), out }), 0);
    QFile b(out + QStringLiteral("/sub/b.bin"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray(200000, '\x07'));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/sub/deeper/Ü.txt")));
    EXPECT_TRUE(QDir(out + QStringLiteral("/empty")).exists());
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/link")));

    TAbZipKit kit;
    kit.Open(archive, false);
    QStringList names;
    for (int i = 0; i < kit.Count(); ++i)
        names << kit.EntryName(i);
    // The name holding a non-ASCII letter must be listed as UTF-8 text, not as mangled bytes.
    EXPECT_TRUE(names.contains(QStringLiteral("sub/deeper/Ü.txt"))) << names.join(u',').toStdString();
    EXPECT_EQ(kit.ExtractToBuffer(int(names.indexOf(QStringLiteral("a-2.txt")))), "second");
}

TEST(AbZipKit, AFolderHoldingANameThatIsNotUtf8IsRefused)
{
    // Two files whose names decode alike: each would be stored with the other's bytes or not at all.
    QTemporaryDir tmp;
    const QByteArray src = QFile::encodeName(tmp.path()) + "/src/";
    ASSERT_EQ(::mkdir(src.constData(), 0777), 0);
    // The first name holds a byte that is not valid UTF-8; the second holds the UTF-8 bytes of
    // U+FFFD, so both decode to the same text.
    for (const QByteArray& name : { QByteArray("caf\xE9.txt"), QByteArray("caf\xEF\xBF\xBD.txt") }) {
        const int fd = ::open((src + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(fd, 0);
        // Each file holds its own name's bytes, so a swap between the two would show in the
        // content.
        ASSERT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
        ::close(fd);
    }
    TAbZipKit kit;
    kit.Open(tmp.path() + QStringLiteral("/tree.zip"), true);
    // The whole folder is refused rather than one file being skipped or stored under the other's
    // name.
    EXPECT_THROW(kit.AddFolder(QString::fromUtf8(src), QString()), EAbZipError);
}

TEST(AbZipKit, AFolderHoldingANameWithUFFFDIsStoredAsItIs)
{
    // U+FFFD itself is UTF-8: only a check that took it for a name that is not would refuse it.
    QTemporaryDir tmp;
    const QByteArray src = QFile::encodeName(tmp.path()) + "/src/";
    ASSERT_EQ(::mkdir(src.constData(), 0777), 0);
    Write(QString::fromUtf8(src + "caf\xEF\xBF\xBD.txt"), "caf\xEF\xBF\xBD.txt");
    TAbZipKit kit;
    kit.Open(tmp.path() + QStringLiteral("/tree.zip"), true);
    EXPECT_EQ(kit.AddFolder(QString::fromUtf8(src), QString()), 1);
    kit.Save();
    // The same kit is reopened for reading after Save, without making a new one.
    kit.Open(tmp.path() + QStringLiteral("/tree.zip"), false);
    ASSERT_EQ(kit.Count(), 1);
    EXPECT_EQ(kit.EntryName(0), QString::fromUtf8("caf\xEF\xBF\xBD.txt"));
    EXPECT_EQ(kit.ExtractToBuffer(0), QByteArray("caf\xEF\xBF\xBD.txt"));
}

TEST(AbZipKit, AnArchiveWhoseEndNamesSeveralDirectoriesIsOpenedNeitherToReadNorToAddTo)
{
    QTemporaryDir tmp;
    const QString zip = tmp.path() + QStringLiteral("/ends.zip");
    {
        TAbZipKit kit;
        kit.Open(zip, true);
        kit.AddFromBuffer(QStringLiteral("a.txt"), "a");
        kit.Save();
    }
    // A copy of the directory after it, and an end record naming the copy in the comment of the
    // record naming the directory: libzip would take either.
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Size sits 10 bytes and offset 6 bytes before the end of a 22-byte end record that has no
    // comment, which chop(22) also takes for granted.
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + bytes.size() - 10);
    const quint32 offset = qFromLittleEndian<quint32>(bytes.constData() + bytes.size() - 6);
    bytes.chop(22);
    // The kit's directory ends right where its end record began, so the copy lands at offset +
    // size.
    bytes += bytes.mid(offset, size);
    // The first record's comment length is 22, exactly the size of the second record, so that
    // record is its comment and names the copy at offset + size.
    bytes += qztest::TRawZip::End(1, size, offset, 22) + qztest::TRawZip::End(1, size, offset + size, 0);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    // Opening to add must refuse as well as opening to read, since either would go on to use one
    // of the two directories.
    for (const bool create : { false, true }) {
        SCOPED_TRACE(create);
        TAbZipKit kit;
        try {
            kit.Open(zip, create);
            ADD_FAILURE() << "opened";
        } catch (const EAbZipError& e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("zip archive ") + zip
                    + QStringLiteral(": more than one end record names a central directory"));
        }
    }
    QFile after(zip);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The bytes are unchanged, so a refused Open in create mode never rewrote the archive.
    EXPECT_EQ(after.readAll(), bytes);
}

TEST(AbZipKit, ArchivesOfTheZipCommandAndBrokenOnesAreRead)
{
    QTemporaryDir tmp;
    Write(tmp.path() + QStringLiteral("/x.txt"), "from zip");
    ASSERT_EQ(RunTool(QStringLiteral("zip"),
                  { QStringLiteral("-q"), QStringLiteral("z.zip"), QStringLiteral("x.txt") }, tmp.path()),
        0);
    TAbZipKit kit;
    kit.Open(tmp.path() + QStringLiteral("/z.zip"), false);
    ASSERT_EQ(kit.Count(), 1);
    const QString target = tmp.path() + QStringLiteral("/out.txt");
    kit.ExtractToFile(0, target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "from zip");

    // The bytes start with a local header signature but hold no end record.
    Write(tmp.path() + QStringLiteral("/broken.zip"), "PK\x03\x04 not really a zip");
    EXPECT_THROW(kit.Open(tmp.path() + QStringLiteral("/broken.zip"), false), EAbZipError);
    EXPECT_THROW(kit.Open(tmp.path() + QStringLiteral("/missing.zip"), false), EAbZipError);
    // The folder does not exist, so Open, AddFromBuffer or Save may be the call that throws; any
    // of them passes.
    EXPECT_THROW(kit.Open(tmp.path() + QStringLiteral("/no/folder.zip"), true);
                 kit.AddFromBuffer(QStringLiteral("a"), "a"); kit.Save(), EAbZipError);
}

namespace {

// Bytes that deflate packs only a little, so that their entries pass the ratio limit.
QByteArray Varied(qsizetype size)
{
    // The seed is fixed, so every run builds the same bytes.
    QByteArray data(size, '\0');
    quint32 x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32 as intended.
        x = x * 1103515245u + 12345u;
        // The higher bits are used because the low bits of such a generator repeat after a short
        // cycle; 16 letters leave about four bits of randomness per byte.
        data[i] = char('a' + (x >> 16) % 16);
    }
    return data;
}

void WriteZip(const QString& FileName, const std::vector<std::pair<QString, QByteArray>>& Entries)
{
    TAbZipKit kit;
    kit.Open(FileName, true);
    for (const auto& [name, data] : Entries)
        kit.AddFromBuffer(name, data);
    kit.Save();
}

QStringList FilesIn(const QString& Folder)
{
    // Hidden files are listed too, so a leftover temporary file starting with a dot would fail the
    // emptiness checks.
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(AbZipKit, DeclaredSizesAreCheckedBeforeAnythingIsUnpacked)
{
    QTemporaryDir tmp;
    const QString archive = tmp.path() + QStringLiteral("/bomb.zip");
    // 20 MiB of blanks pack about a thousand to one.
    WriteZip(archive,
        { { QStringLiteral("small.txt"), "small" }, { QStringLiteral("bomb.xml"), QByteArray(20 << 20, ' ') },
            { QStringLiteral("tight.txt"), QByteArray(1 << 20, ' ') } });
    struct Case {
        const char* name;
        Int64 maxTotal;
        int maxRatio;
        bool allowed;
    };
    // The entries total 5 + 20 MiB + 1 MiB = (21 << 20) + 5 bytes, so a total of one byte under 21
    // MiB refuses and exactly that sum passes; the bomb packs about 1000:1, so a ratio of 2000 or
    // none at all lets it through, while the default ratio does not.
    const Case cases[] = {
        { "defaults", AbZipMaxTotalSize, AbZipMaxRatio, false },
        { "ratio raised", AbZipMaxTotalSize, 2000, true },
        { "no ratio limit", AbZipMaxTotalSize, 0, true },
        { "ratio raised, total too small", (21 << 20) - 1, 2000, false },
        { "ratio raised, total just enough", (21 << 20) + 5, 2000, true },
    };
    const QString out = tmp.path() + QStringLiteral("/out/");
    QDir().mkpath(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAbZipKit kit;
        kit.MaxTotalSize = c.maxTotal;
        kit.MaxRatio = c.maxRatio;
        kit.Open(archive, false);
        if (c.allowed) {
            EXPECT_NO_THROW(kit.CheckEntrySizes());
            continue;
        }
        EXPECT_THROW(kit.CheckEntrySizes(), EAbZipError);
        // Not even the harmless first entry comes out.
        EXPECT_THROW(kit.ExtractToFile(0, out + QStringLiteral("small.txt")), EAbZipError);
        EXPECT_THROW(kit.ExtractToBuffer(0), EAbZipError);
        EXPECT_EQ(FilesIn(out), QStringList());
    }
}

// The first entry, written before the lie, must stay; the liar's own output must not.
TEST(AbZipKit, AnEntryGivingMoreThanItDeclaresStopsAndLeavesNoFile)
{
    QTemporaryDir tmp;
    const QString archive = tmp.path() + QStringLiteral("/liar.zip");
    const QByteArray content = Varied(3 << 20);
    WriteZip(archive, { { QStringLiteral("first.txt"), "first" }, { QStringLiteral("liar.bin"), content } });
    // The uncompressed size of "liar.bin" in its local header and in the central directory becomes
    // 1000.
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The first match is the name in the local header, the second the same name in the central
    // header.
    const qsizetype local = bytes.indexOf("liar.bin");
    const qsizetype central = bytes.indexOf("liar.bin", local + 1);
    // A fixed 30-byte part precedes the name in a local header and a 46-byte part in a central
    // header, so the signatures confirm both matches.
    ASSERT_TRUE(local > 30 && central > local);
    ASSERT_TRUE(bytes.mid(local - 30, 4) == "PK\x03\x04" && bytes.mid(central - 46, 4) == "PK\x01\x02");
    // 1000 in little-endian order is the byte pair 0xE8, 0x03, padded to four bytes.
    const char declared[4] = { char(1000 & 0xff), char(1000 >> 8), 0, 0 };
    // The uncompressed size is at offset 22 of the local header and at offset 24 of the central
    // header.
    bytes.replace(local - 30 + 22, 4, declared, 4);
    bytes.replace(central - 46 + 24, 4, declared, 4);
    f.seek(0);
    f.write(bytes);
    f.close();

    TAbZipKit kit;
    kit.Open(archive, false);
    // EntrySize reports the declared 1000, not the 3 MiB that is really packed.
    EXPECT_EQ(kit.EntrySize(1), 1000);
    const QString out = tmp.path() + QStringLiteral("/out/");
    QDir().mkpath(out);
    kit.ExtractToFile(0, out + QStringLiteral("first.txt"));
    // Unpacking stops once output passes the declared 1000 bytes, long before the 3 MiB end.
    EXPECT_THROW(kit.ExtractToFile(1, out + QStringLiteral("liar.bin")), EAbZipError);
    EXPECT_THROW(kit.ExtractToBuffer(1), EAbZipError);
    // The earlier entry's file stays; the partial one is gone.
    EXPECT_EQ(FilesIn(out), QStringList({ QStringLiteral("first.txt") }));
}

// The cap counts bytes across every extract made by one kit, not per entry.
TEST(AbZipKit, BytesUnpackedFromOneArchiveAreCapped)
{
    QTemporaryDir tmp;
    const QString archive = tmp.path() + QStringLiteral("/two.zip");
    WriteZip(archive, { { QStringLiteral("a.bin"), Varied(300000) } });
    TAbZipKit kit;
    kit.MaxTotalSize = 500000;
    kit.Open(archive, false);
    const QString out = tmp.path() + QStringLiteral("/out/");
    QDir().mkpath(out);
    kit.ExtractToFile(0, out + QStringLiteral("a.bin"));
    // 300000 bytes fit under the 500000 cap.
    EXPECT_EQ(QFileInfo(out + QStringLiteral("a.bin")).size(), 300000);
    // A second copy of the entry would pass what the archive may unpack to.
    EXPECT_THROW(kit.ExtractToFile(0, out + QStringLiteral("b.bin")), EAbZipError);
    // The file of the refused second copy is removed.
    EXPECT_EQ(FilesIn(out), QStringList({ QStringLiteral("a.bin") }));
}

TEST(AbZipKit, NamesBeginningWithFeffAreAddedAndListedAsTheyAre)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src/");
    Write(src + QStringLiteral("\uFEFFf.txt"), "feff");
    Write(src + QStringLiteral("\uFEFFsub/g.txt"), "sub");
    const QString archive = tmp.path() + QStringLiteral("/feff.zip");
    {
        TAbZipKit kit;
        kit.Open(archive, true);
        // Two files count; the folder is also stored, as its own entry ending in a slash.
        EXPECT_EQ(kit.AddFolder(src, QString()), 2);
        kit.Save();
    }
    TAbZipKit kit;
    kit.Open(archive, false);
    QStringList names;
    for (int i = 0; i < kit.Count(); ++i)
        names << kit.EntryName(i);
    EXPECT_EQ(kit.ExtractToBuffer(int(names.indexOf(QStringLiteral("\uFEFFf.txt")))), "feff");
    names.sort();
    // The leading U+FEFF is kept in every name, the folder entry included.
    EXPECT_EQ(names,
        QStringList({ QStringLiteral("\uFEFFf.txt"), QStringLiteral("\uFEFFsub/"),
            QStringLiteral("\uFEFFsub/g.txt") }));
}

// An entry comes out only as its headers declare it: where its sum or its length disagrees, both
// extracts fail with libzip's own text for it and leave no file.
TEST(AbZipKit, AnEntryDisagreeingWithItsHeadersComesOutOfNeitherExtract)
{
    using qztest::TRawZip;
    // The one entry's field at Field of its local header, and the same field of its central header, set
    // to Value.
    const auto declare = [](QByteArray Zip, int Field, quint32 Value) {
        // The archive starts with the local header, so Field is also the offset from the start of
        // the file.
        const qsizetype central = Zip.indexOf("PK\1\2");
        EXPECT_TRUE(Zip.startsWith("PK\3\4") && central > 0);
        QByteArray le;
        TRawZip::Le(le, Value, 4);
        Zip.replace(Field, 4, le);
        // A central header has an extra two-byte field before the ones a local header shares with
        // it, so the same field sits two bytes later.
        Zip.replace(central + 2 + Field, 4, le);
        return Zip;
    };
    const auto stored = [](const QByteArray& Data) {
        TRawZip z;
        z.Finish({ z.Add({ "x.txt", false, Data }) });
        return z.Bytes;
    };
    QTemporaryDir tmp;
    const QString deflatedZip = tmp.filePath(QStringLiteral("deflated.zip"));
    const QByteArray data = Varied(100000);
    WriteZip(deflatedZip, { { QStringLiteral("x.txt"), data } });
    const QByteArray deflated = qztest::ReadBytes(deflatedZip);
    // The compression method at offset 8 of the local header must be 8, deflate, or the deflated
    // cases would test stored data.
    ASSERT_EQ(deflated.mid(8, 2), QByteArray("\x08\x00", 2)) << "not deflated";
    // Offsets in the local header of the CRC-32, the packed size and the unpacked size.
    constexpr int crcField = 14;
    constexpr int packedField = 18;
    constexpr int sizeField = 22;
    // Flipping the lowest bit makes a sum that can never match the data.
    const quint32 wrongCrc = TRawZip::Crc(data) ^ 1;
    struct Case {
        const char* what;
        QByteArray zip;
        // The end of the message both extracts fail with; none where the entry comes out, empty where
        // any text of libzip's but "No error" will do.
        const char* fault;
    };
    const Case cases[] = {
        { "a good stored entry", stored(data), nullptr },
        { "a good deflated entry", deflated, nullptr },
        { "a stored entry whose sum is wrong", declare(stored(data), crcField, wrongCrc), "CRC error" },
        { "a deflated entry whose sum is wrong", declare(deflated, crcField, wrongCrc), "CRC error" },
        // Its headers declare 1 MiB, of which the archive holds ten bytes.
        { "a stored entry cut short",
            declare(declare(stored(data.left(10)), packedField, 1 << 20), sizeField, 1 << 20), "" },
    };
    // Each case gets its own archive and output folder, so files left by one case cannot hide a
    // fault in another.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = tmp.filePath(QStringLiteral("a%1.zip").arg(++round));
        Write(zip, c.zip);
        const QString out = tmp.filePath(QStringLiteral("out%1").arg(round));
        QDir().mkpath(out);
        TAbZipKit kit;
        kit.Open(zip, false);
        ASSERT_EQ(kit.Count(), 1);
        QString inBuffer;
        QString inFile;
        QByteArray buffer;
        try {
            buffer = kit.ExtractToBuffer(0);
        } catch (const EAbZipError& e) {
            inBuffer = e.Message();
        }
        try {
            kit.ExtractToFile(0, out + QStringLiteral("/x.txt"));
        } catch (const EAbZipError& e) {
            inFile = e.Message();
        }
        // A null fault marks a good entry: both extracts must give the data and leave just the one
        // file.
        if (!c.fault) {
            EXPECT_EQ(inBuffer, QString());
            EXPECT_EQ(inFile, QString());
            EXPECT_EQ(buffer, data);
            EXPECT_EQ(qztest::ReadBytes(out + QStringLiteral("/x.txt")), data);
            EXPECT_EQ(FilesIn(out), QStringList({ QStringLiteral("x.txt") }));
            continue;
        }
        // Both messages name the archive path and then the entry before libzip's text.
        const QString prefix = QStringLiteral("zip archive ") + zip + QStringLiteral(": x.txt: ");
        EXPECT_TRUE(inBuffer.startsWith(prefix) && inBuffer.size() > prefix.size()) << inBuffer.toStdString();
        EXPECT_TRUE(inBuffer.endsWith(QLatin1String(c.fault))) << inBuffer.toStdString();
        // An empty fault matches any ending, so this check ensures libzip reported a real error.
        EXPECT_FALSE(inBuffer.endsWith(QLatin1String("No error"))) << inBuffer.toStdString();
        // Both extracts must fail in the same way.
        EXPECT_EQ(inFile, inBuffer);
        // A failed file extract leaves no file, not even a partial one.
        EXPECT_EQ(FilesIn(out), QStringList());
    }
}
