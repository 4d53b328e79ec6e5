#include "platform/zip/AbZipKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

void Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

int RunTool(const QString& program, const QStringList& args, const QString& cwd = QString())
{
    QProcess p;
    p.setWorkingDirectory(cwd.isEmpty() ? QDir::currentPath() : cwd);
    p.start(program, args);
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(AbZipKit, EntryNamesThatLeaveTheTargetAreRefused)
{
    struct Case {
        const char* name;
        bool allowed;
    };
    const Case cases[] = {
        { "a.txt", true },
        { "dir/a.txt", true },
        { "dir/", true },
        { "a..b.txt", true },
        { "..a", true },
        { "dir\\a.txt", true },
        { "../x", false },
        { "..\\x", false },
        { "a/../../x", false },
        { "a\\..\\x", false },
        { "..", false },
        { "/etc/x", false },
        { "\\x", false },
        { "C:\\x", false },
        { "c:x", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.allowed)
            EXPECT_NO_THROW(TAbZipKit::CheckEntryName(QString::fromUtf8(c.name)));
        else
            EXPECT_THROW(TAbZipKit::CheckEntryName(QString::fromUtf8(c.name)), EAbZipError);
    }
}

TEST(AbZipKit, FolderTreeRoundTripIsAStandardZip)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src/");
    Write(src + QStringLiteral("a.txt"), "alpha");
    Write(src + QStringLiteral("sub/b.bin"), QByteArray(200000, '\x07'));
    Write(src + QStringLiteral("sub/deeper/Ü.txt"), "umlaut");
    QDir().mkpath(src + QStringLiteral("empty"));
    ASSERT_EQ(::symlink("/etc", QFile::encodeName(src + QStringLiteral("link")).constData()), 0);

    const QString archive = tmp.path() + QStringLiteral("/tree.zip");
    {
        TAbZipKit kit;
        kit.Open(archive, true);
        EXPECT_EQ(kit.AddFolder(src, QString()), 3);
        EXPECT_EQ(kit.AddFromBuffer(QStringLiteral("a.txt"), "second"), QStringLiteral("a-2.txt"));
        kit.Save();
    }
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
    EXPECT_TRUE(names.contains(QStringLiteral("sub/deeper/Ü.txt"))) << names.join(u',').toStdString();
    EXPECT_EQ(kit.ExtractToBuffer(int(names.indexOf(QStringLiteral("a-2.txt")))), "second");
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

    Write(tmp.path() + QStringLiteral("/broken.zip"), "PK\x03\x04 not really a zip");
    EXPECT_THROW(kit.Open(tmp.path() + QStringLiteral("/broken.zip"), false), EAbZipError);
    EXPECT_THROW(kit.Open(tmp.path() + QStringLiteral("/missing.zip"), false), EAbZipError);
    EXPECT_THROW(kit.Open(tmp.path() + QStringLiteral("/no/folder.zip"), true);
                 kit.AddFromBuffer(QStringLiteral("a"), "a"); kit.Save(), EAbZipError);
}
