/*
 * Exercises the configuration manager's Export and Import on each backend of the fixture. Covered
 * are round trips of every value type through each export format, where plain exports and packages
 * land, the overwrite rules and the release check, and zip archives: their order, their unpack
 * names, refused names and oversized entries. Damaged or foreign files, deletion backups, package
 * details, context help, older documents, change tracking after a failure and deep nesting follow.
 * Helpers fold Export's and Import's long argument lists into option structs and point TMPDIR into
 * a test folder so the "t4import-*" unpack folders can be inspected. Most tests export a subtree,
 * delete it, import the file and compare values or the fixture's row count.
 */
#include "infrastructure/config/qzConfigManager.h"

#include "foundation/qzMD5.h"
#include "foundation/qzVersionTools.h"
#include "infrastructure/cipher/qzCipher.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"
#include "platform/zip/AbZipKit.h"
#include "qzConfigManagerFixture.h"
#include "qzTestGrowth.h"
#include "qzTestTools.h"
#include "qzTestZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

using cfgtest::QzConfigManagerTest;

namespace {

struct TExportOptions {
    bool AsPackage = false;
    QString Name = QStringLiteral("Mail");
    QString Version = QStringLiteral("1.2.3.4");
    // An empty release imports without any release check, as the last case of
    // ImportChecksTheRequiredRelease shows.
    QString Release;
    TqzExportFormatVersion Format = qzEFV_V1_5;
    TCharEncodeType Encoding = qzCE_UTF8;
    QString InfoText;
};

// Maps the option fields onto their positions in Export; every other argument is held fixed, so
// two exports in these tests differ only in the fields of TExportOptions.
bool ExportTo(TqzConfigManager& M, const QString& Key, const QString& FileName, const TExportOptions& O = {})
{
    return M.Export(Key, FileName, true, O.AsPackage, O.Name, O.Version, O.InfoText, true, O.Encoding, {},
        nullptr, qzPDT_PlainText, false, QByteArray(), true, O.Release, O.Format);
}

TExportOptions Package(const QString& Name = QStringLiteral("Mail"), const QString& Release = QString())
{
    TExportOptions o;
    o.AsPackage = true;
    o.Name = Name;
    o.Release = Release;
    return o;
}

// Defaults overwrite existing values, store no package data and keep no user content.
struct TImportOptions {
    bool Overwrite = true;
    bool UploadPackageData = false;
    // Off, the callback gets each value as node path plus value name, such as "/t/A"; on, it gets
    // each node path once, such as "/tevra/Mail".
    bool OnlyNodeCallback = false;
    // Together with Overwrite, a value that was set with a user name and a change date keeps its
    // stored content, while other values are replaced.
    bool KeepUserContent = false;
    // Lets a package that needs a higher release than the product import anyway.
    bool IgnoreReleaseWarning = false;
};

// Wraps Import and hands out its info text only when a pointer is given; with RaiseExceptions set,
// Import throws and no result is returned.
bool ImportFrom(TqzConfigManager& M, const QString& RootKey, const QString& FileName,
    const TImportOptions& O = {}, QString* InfoText = nullptr, const TProgressCallBackProc& CallBack = {})
{
    // The info text that Import fills comes from the document's content part, as
    // ImportReadsHandMadeAndOlderDocuments shows ("content info", not "doc info").
    QString info;
    const bool done = M.Import(RootKey, FileName, info, CallBack, O.Overwrite, O.UploadPackageData,
        O.OnlyNodeCallback, O.KeepUserContent, O.IgnoreReleaseWarning);
    if (InfoText)
        *InfoText = info;
    return done;
}

// "<missing>" as the default lets an assertion tell a value that is absent from one that is stored
// empty.
QString Text(TqzConfigManager& M, const QString& Key, const QString& Name)
{
    return M.GetConfigValue(Key, Name, Variant(QStringLiteral("<missing>"))).ToString();
}

// A zip archive of the given entries, each a name and the bytes of a file.
void WriteZip(const QString& FileName, const std::vector<std::pair<QString, QByteArray>>& Entries)
{
    // Entries go in the given order and under their names exactly as given, including names such
    // as "../x.xml" that the refusal tests need.
    TAbZipKit zip;
    zip.Open(FileName, true);
    for (const auto& [name, data] : Entries)
        zip.AddFromBuffer(name, data);
    zip.Save();
}

// Files left below Folder.
QStringList FilesBelow(const QString& Folder)
{
    // Paths are full paths and include hidden files at any depth; folders are not listed, so a
    // tree of empty folders yields an empty list.
    QStringList files;
    for (QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    return files;
}

// The folders that imports unpacked archives into, below Folder.
QStringList UnpackFolders(const QString& Folder)
{
    // Only the direct children of Folder are matched, and names come back without the folder, so a
    // test can compare the result with an empty list.
    return QDir(Folder).entryList({ QStringLiteral("t4import-*") }, QDir::AllEntries | QDir::Hidden);
}

// The files an import left unpacked after a failure, relative to its folder, and that folder removed.
QStringList TakeUnpacked(const QString& Temp)
{
    // Exactly one unpack folder must be present; otherwise a non-fatal failure is recorded and an
    // empty list is returned, so the caller's comparison fails as well.
    const QStringList folders = UnpackFolders(Temp);
    if (folders.size() != 1) {
        ADD_FAILURE() << "unpack folders: " << folders.join(u' ').toStdString();
        return {};
    }
    // The trailing slash makes mid() drop the folder and its separator, leaving names such as
    // "d/x-2.xml".
    const QString folder = Temp + u'/' + folders[0] + u'/';
    QStringList files;
    // Each file becomes "relative name=content", for example "x-2.xml=<e1/>", so one string shows
    // both the name chosen and which entry produced it.
    for (const QString& file : FilesBelow(folder))
        files << file.mid(folder.size()) + u'=' + QString::fromUtf8(qztest::ReadBytes(file));
    // Sorted so the comparison does not depend on the order of the directory walk.
    files.sort();
    // Removing the folder leaves the next case with only its own unpack folder to find.
    QDir(folder).removeRecursively();
    return files;
}

// The temporary folder moved into a folder of the test, so that unpacked files can be looked for.
class TTempFolder {
public:
    // FDir is declared first and so is created under the old TMPDIR; only afterwards does TMPDIR
    // point into it, so the folders an import makes appear below Path().
    TTempFolder()
        : FOld(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(FDir.path()));
    }
    // A null FOld means TMPDIR was not set, so it is unset again rather than left as an empty
    // value.
    ~TTempFolder()
    {
        if (FOld.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FOld);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
};

} // namespace

// Each value kind, including texts with each kind of line break, padding, empty and binary values
// and non-ASCII names, must come back with the same name, data type, variant type and text through
// every export format and encoding.
TEST_P(QzConfigManagerTest, ImportGivesBackEveryValueTypeExactly)
{
    auto m = Db->Manager();
    // The explicit length of 21 keeps the zero byte and the two bytes after it: "hello hello hello
    // " is 18 characters, plus three bytes.
    const QByteArray blob = QByteArray("hello hello hello \0\x01\xff", 21);
    struct TValue {
        const char* Name;
        Variant Value;
        const char* DataType;
    };
    const std::vector<TValue> values = {
        { "text crlf", Variant(QStringLiteral("Grüße <&>\r\nzwei")), "" },
        { "text lf", Variant(QStringLiteral("one\ntwo")), "" },
        { "text cr", Variant(QStringLiteral("one\rtwo")), "" },
        { "text mixed", Variant(QStringLiteral("a\r\nb\nc\r")), "" },
        { "spaces", Variant(QStringLiteral("  padded\t")), "" },
        { "empty", Variant(QString()), "UCS2STR" },
        { "int", Variant(25), "" },
        { "int64", Variant(Int64(1) << 40), "" },
        { "negative", Variant(-7), "" },
        { "double", Variant(2.5), "" },
        { "tenth", Variant(0.1), "" },
        { "date", Variant::FromDate(46000.25), "" },
        { "true", Variant(true), "" },
        { "false", Variant(false), "" },
        { "blob", Variant(QString::fromLatin1(TqzBase64::StrToBase64(blob, false))), "BINARY" },
        { "empty blob", Variant(QString()), "BINARY" },
        { "Grüße & <x>", Variant(QStringLiteral("ä € 😀")), "" },
    };
    for (const TValue& v : values) {
        const QString name = QString::fromUtf8(v.Name);
        // An empty DataType string selects the overload that picks the type itself; the others
        // name the stored type, which the comparison below must see again.
        ASSERT_TRUE(*v.DataType ? m->SetConfigValue(QStringLiteral("/src"), name, v.Value, v.DataType)
                                : m->SetConfigValue(QStringLiteral("/src"), name, v.Value));
    }
    // This value also carries a user and a change time; only formats above 1.2 must carry them
    // back.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/src"), QStringLiteral("owned"),
        Variant(QStringLiteral("mine")), "UCS2STR", QStringLiteral("anna"), 46000.5, true));
    // The node name containing "%2F" stays one node with "deep" below it: the listing holds four
    // nodes, src/, src/a%2Fb/, src/a%2Fb/deep/ and src/empty Größe/.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/src/a%2Fb/deep"), QStringLiteral("leaf"), 7));
    // The second argument makes the node exist without any value, so the export must also carry an
    // empty node.
    ASSERT_TRUE(m->NodeExists(QStringLiteral("/src/empty Größe"), true));

    struct TCase {
        const char* Name;
        TqzExportFormatVersion Format;
        TCharEncodeType Encoding;
    };
    // Each format is read in UTF-8, and 1.5 and 1.2 also in UTF-16.
    const TCase cases[] = {
        { "1.5", qzEFV_V1_5, qzCE_UTF8 },
        { "1.5 UTF-16", qzEFV_V1_5, qzCE_UTF16 },
        { "1.3", qzEFV_V1_3, qzCE_UTF8 },
        { "1.2", qzEFV_V1_2, qzCE_UTF8 },
        { "1.2 UTF-16", qzEFV_V1_2, qzCE_UTF16 },
    };
    QTemporaryDir dir;
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One file name serves every case; each export replaces the previous file.
        const QString file = dir.filePath(QStringLiteral("plain.xml"));
        TExportOptions o;
        o.Format = c.Format;
        o.Encoding = c.Encoding;
        ASSERT_TRUE(ExportTo(*m, QStringLiteral("/src"), file, o)) << m->Message().toStdString();
        // The listing reads names of every version as they were stored.
        const Tt4PackageInformation details = m->GetPackageDetails(file, true);
        // Node names in the listing have no leading slash and end with a slash; the root comes
        // first and the empty node last, at index 3.
        ASSERT_EQ(details.NodeList.size(), 4U);
        EXPECT_EQ(details.NodeList[0].NodeName, QStringLiteral("src/"));
        EXPECT_EQ(details.NodeList[3].NodeName, QStringLiteral("src/empty Größe/"));
        const TWideStringArray& names = details.NodeList[0].Properties;
        EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("Grüße & <x>")), names.end());

        // Each case imports into its own target, /dst1 to /dst5, so a value missing from one
        // format cannot be covered by an earlier import.
        const QString target = QStringLiteral("/dst%1").arg(++n);
        ASSERT_TRUE(ImportFrom(*m, target, file)) << m->Message().toStdString();
        // A successful import leaves the message empty.
        EXPECT_TRUE(m->Message().isEmpty());

        // The empty string stands for the subtree root itself.
        for (const char* node : { "", "/a%2Fb", "/a%2Fb/deep", "/empty Größe" }) {
            SCOPED_TRACE(node);
            TProperties source;
            TProperties copy;
            ASSERT_TRUE(m->GetNodeProperties(QStringLiteral("/src") + QString::fromUtf8(node), source));
            ASSERT_TRUE(m->NodeExists(target + QString::fromUtf8(node)));
            ASSERT_TRUE(m->GetNodeProperties(target + QString::fromUtf8(node), copy));
            // Equal sizes together with a lookup of every source name mean no value was dropped or
            // added.
            ASSERT_EQ(copy.size(), source.size());
            for (const TProperty& s : source) {
                SCOPED_TRACE(s.Name.toStdString());
                // Returns the index of the name in copy, or a negative number when it is absent.
                const int at = TqzConfigManager::GetPropertyIdByName(s.Name, copy);
                ASSERT_GE(at, 0);
                const TProperty& d = copy[at];
                EXPECT_EQ(d.Name, s.Name);
                EXPECT_EQ(d.DataType, s.DataType);
                // The variant type is compared as well as the text, so an integer coming back as a
                // string or a boolean coming back as a number is caught.
                EXPECT_EQ(d.Value.VarType(), s.Value.VarType());
                EXPECT_EQ(TqzTypes::VarToStrExt(d.Value), TqzTypes::VarToStrExt(s.Value));
                // Version 1.2 carries no change information.
                if (s.Name == u"owned" && c.Format != qzEFV_V1_2) {
                    EXPECT_EQ(d.User, QStringLiteral("anna"));
                    EXPECT_DOUBLE_EQ(d.Changed, 46000.5);
                }
            }
        }
    }
}

// A plain export goes under the root key given to Import, a package goes back to the node it was
// exported from, and an empty root key returns a plain export to its origin.
TEST_P(QzConfigManagerTest, PlainExportsGoUnderTheRootKeyAndPackagesReturnHome)
{
    auto m = Db->Manager();
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/a/sub"), QStringLiteral("V"), Variant(QStringLiteral("x"))));
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.xml"));
    const QString package = dir.filePath(QStringLiteral("package.xml"));
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/a"), plain));
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/a"), package, Package()));
    // The assertion also accepts a false result, as long as the node is gone afterwards.
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/a")) || !m->NodeExists(QStringLiteral("/a")))
        << m->Message().toStdString();

    // The plain file's /a becomes /b, so /a/sub turns into /b/sub and /a is not made again.
    ASSERT_TRUE(ImportFrom(*m, QStringLiteral("/b"), plain)) << m->Message().toStdString();
    EXPECT_EQ(Text(*m, QStringLiteral("/b/sub"), QStringLiteral("V")), QStringLiteral("x"));
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/a")));

    // The package ignores the root key /c and writes back to /a.
    ASSERT_TRUE(ImportFrom(*m, QStringLiteral("/c"), package)) << m->Message().toStdString();
    EXPECT_EQ(Text(*m, QStringLiteral("/a/sub"), QStringLiteral("V")), QStringLiteral("x"));
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/c")));

    // Without a root key a plain export returns to its own place too.
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/a")) || !m->NodeExists(QStringLiteral("/a")));
    ASSERT_TRUE(ImportFrom(*m, QString(), plain));
    EXPECT_EQ(Text(*m, QStringLiteral("/a/sub"), QStringLiteral("V")), QStringLiteral("x"));

    // A missing file gives false and writes nothing.
    const int rows = Db->Count();
    EXPECT_FALSE(ImportFrom(*m, QString(), dir.filePath(QStringLiteral("none.xml"))));
    EXPECT_EQ(Db->Count(), rows);
}

// Three combinations of Overwrite and KeepUserContent on one file whose values are all "new": a
// value only the file has is always added and a value only the tree has is always kept.
TEST_P(QzConfigManagerTest, ImportWriteRulesKeepWhatTheyMust)
{
    auto m = Db->Manager();
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/w"), QStringLiteral("plain"), Variant(QStringLiteral("new"))));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/w"), QStringLiteral("user"), Variant(QStringLiteral("new"))));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/w"), QStringLiteral("added"), Variant(QStringLiteral("new"))));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("w.xml"));
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/w"), file));

    struct TCase {
        const char* Name;
        bool Overwrite;
        bool KeepUserContent;
        const char* Plain;
        const char* User;
    };
    // Without Overwrite both existing values stay "old"; with KeepUserContent only the value set
    // with a user stays "old"; plain overwriting replaces both.
    const TCase cases[] = {
        { "keep existing", false, false, "old", "old" },
        { "keep the user's own", true, true, "new", "old" },
        { "overwrite", true, false, "new", "new" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from a freshly built /w, so no case sees what an earlier import wrote.
        ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/w")) || !m->NodeExists(QStringLiteral("/w")));
        ASSERT_TRUE(
            m->SetConfigValue(QStringLiteral("/w"), QStringLiteral("plain"), Variant(QStringLiteral("old"))));
        // Set with a user name and a change date, which is what KeepUserContent protects.
        ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/w"), QStringLiteral("user"),
            Variant(QStringLiteral("old")), "UCS2STR", QStringLiteral("bob"), 46000, true));
        // Not in the file; the import must leave it in place in every case.
        ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/w"), QStringLiteral("only here"), 1));
        TImportOptions o;
        o.Overwrite = c.Overwrite;
        o.KeepUserContent = c.KeepUserContent;
        // An empty root key sends the plain export back to /w.
        ASSERT_TRUE(ImportFrom(*m, QString(), file, o)) << m->Message().toStdString();
        EXPECT_EQ(Text(*m, QStringLiteral("/w"), QStringLiteral("plain")), QString::fromUtf8(c.Plain));
        EXPECT_EQ(Text(*m, QStringLiteral("/w"), QStringLiteral("user")), QString::fromUtf8(c.User));
        EXPECT_EQ(Text(*m, QStringLiteral("/w"), QStringLiteral("added")), QStringLiteral("new"));
        EXPECT_EQ(Text(*m, QStringLiteral("/w"), QStringLiteral("only here")), QStringLiteral("1"));
    }
}

TEST_P(QzConfigManagerTest, ImportChecksTheRequiredRelease)
{
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/r"), QStringLiteral("V"), 1));
    QTemporaryDir dir;
    const TqzVersion product = TqzVersionTools::GetVersionFromStr(QStringLiteral(QZ_VERSION));
    // One above the product's major number, for example major 5 gives "6.0".
    const QString higher = QStringLiteral("%1.0").arg(product.Major + 1);
    struct TCase {
        QString Release;
        bool Ignore;
        bool Passes;
    };
    const TCase cases[] = {
        { higher, false, false },
        { higher, true, true },
        { QStringLiteral(QZ_VERSION), false, true },
        { QStringLiteral("0.0.0.0"), false, true },
        { QString(), false, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Release.toStdString() + (c.Ignore ? " ignored" : ""));
        const QString file = dir.filePath(QStringLiteral("r.xml"));
        ASSERT_TRUE(ExportTo(*m, QStringLiteral("/r"), file, Package(QStringLiteral("Rel"), c.Release)));
        ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/r")) || !m->NodeExists(QStringLiteral("/r")));
        // Counted before the import so a refusal can be shown to write nothing.
        const int rows = Db->Count();
        TImportOptions o;
        o.IgnoreReleaseWarning = c.Ignore;
        EXPECT_EQ(ImportFrom(*m, QString(), file, o), c.Passes);
        if (c.Passes) {
            EXPECT_EQ(Text(*m, QStringLiteral("/r"), QStringLiteral("V")), QStringLiteral("1"));
        } else {
            // The message shows the required release as parsed and formatted again, not the raw
            // "6.0" text stored in the package.
            EXPECT_EQ(m->Message(),
                QStringLiteral("importing this package requires release ")
                    + TqzVersionTools::GetVersionStr(TqzVersionTools::GetVersionFromStr(higher))
                    + QStringLiteral(" or higher!"));
            EXPECT_EQ(Db->Count(), rows);
            // With RaiseExceptions the same refusal arrives as an Exception.
            m->RaiseExceptions = true;
            EXPECT_THROW(ImportFrom(*m, QString(), file, o), Exception);
            m->RaiseExceptions = false;
            // The refused import left /r deleted, and the next case exports /r again, so its value
            // is put back here.
            ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/r"), QStringLiteral("V"), 1));
        }
    }
}

// Two packages in one archive are imported in archive order, and each is registered under its own
// name.
TEST_P(QzConfigManagerTest, ZipOfTwoPackagesImportsBothInOrder)
{
    // Made first so the import's unpack folder lands where UnpackFolders can look for it.
    TTempFolder temp;
    auto m = Db->Manager();
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.xml"));
    const QString second = dir.filePath(QStringLiteral("second.xml"));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/z/one"), QStringLiteral("V"), Variant(QStringLiteral("first"))));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/z/one"), QStringLiteral("Only1"), 1));
    // The first package carries V "first" and Only1; the second carries V "second" and no Only1.
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/z"), first, Package(QStringLiteral("One"))));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/z/one"), QStringLiteral("V"), Variant(QStringLiteral("second"))));
    ASSERT_TRUE(m->DeleteConfigValue(QStringLiteral("/z/one"), QStringLiteral("Only1")));
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/z"), second, Package(QStringLiteral("Two"))));
    const QString zip = dir.filePath(QStringLiteral("both.ZIP"));
    // Both entries carry one name, so the second unpacks under a free name.
    WriteZip(zip,
        { { QStringLiteral("sub/p.xml"), qztest::ReadBytes(first) },
            { QStringLiteral("p.xml"), qztest::ReadBytes(second) } });
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/z")) || !m->NodeExists(QStringLiteral("/z")));

    // The second package's V overwrites the first, while Only1 survives because an import never
    // deletes values the file lacks.
    ASSERT_TRUE(ImportFrom(*m, QString(), zip)) << m->Message().toStdString();
    EXPECT_EQ(Text(*m, QStringLiteral("/z/one"), QStringLiteral("V")), QStringLiteral("second"));
    EXPECT_EQ(Text(*m, QStringLiteral("/z/one"), QStringLiteral("Only1")), QStringLiteral("1"));
    // Each package gets Details/<name>/<version> with its name and root node, and Summary maps the
    // name to the version.
    for (const char* name : { "One", "Two" }) {
        const QString details
            = QStringLiteral("/tevra/Classes/Packages/Details/%1/1.2.3.4").arg(QString::fromLatin1(name));
        EXPECT_EQ(Text(*m, details, QStringLiteral("PackageName")), QString::fromLatin1(name));
        EXPECT_EQ(Text(*m, details, QStringLiteral("RootNode")), QStringLiteral("/z"));
        EXPECT_EQ(Text(*m, QStringLiteral("/tevra/Classes/Packages/Summary"), QString::fromLatin1(name)),
            QStringLiteral("1.2.3.4"));
    }
    // The unpacked copies and their folder are gone.
    EXPECT_EQ(UnpackFolders(temp.Path()), QStringList());
}

// Entry names that collide, whether by repetition, by an earlier entry taking the next free name,
// by a folder, or by another spelling of one path, are unpacked under "-2", "-3" and further
// suffixes before the extension.
TEST_P(QzConfigManagerTest, ZipEntriesOfOneNameUnpackUnderTheNextFreeNames)
{
    TTempFolder temp;
    auto m = Db->Manager();
    QTemporaryDir dir;
    struct TCase {
        const char* Name;
        std::vector<const char*> Entries;
        std::vector<const char*> Unpacked; // in the order of the entries
    };
    // Tracing the second case: "x.xml" is taken, the next "x.xml" gets "x-2.xml", so the entry
    // named "x-2.xml" finds its own name taken and becomes "x-2-2.xml".
    const TCase cases[] = {
        { "taken by an earlier entry", { "x.xml", "x-2.xml", "x.xml" }, { "x.xml", "x-2.xml", "x-3.xml" } },
        { "own name taken by an earlier entry", { "x.xml", "x.xml", "x-2.xml" },
            { "x.xml", "x-2.xml", "x-2-2.xml" } },
        { "interleaved", { "x-2.xml", "x.xml", "x.xml", "x-3.xml", "x.xml" },
            { "x-2.xml", "x.xml", "x-3.xml", "x-3-2.xml", "x-4.xml" } },
        { "a folder takes a name", { "x-2.xml/y.xml", "x.xml", "x.xml" },
            { "x-2.xml/y.xml", "x.xml", "x-3.xml" } },
        { "without extension", { "ab", "ab", "ab-2", "ab" }, { "ab", "ab-2", "ab-2-2", "ab-3" } },
        { "folders apart", { "d/x.xml", "x.xml", "d/x.xml" }, { "d/x.xml", "x.xml", "d/x-2.xml" } },
        { "one file in other spellings", { "a.xml", "./a.xml", "d/a.xml", "d//a.xml", "d/./a.xml" },
            { "a.xml", "a-2.xml", "d/a.xml", "d/a-2.xml", "d/a-3.xml" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Documents of no known type: every entry is unpacked, then the first stops the import.
        std::vector<std::pair<QString, QByteArray>> entries;
        QStringList expected;
        for (const char* e : c.Entries) {
            // Each entry's content is "<eN/>" with N its index, so the expected list pairs every
            // unpacked name with the entry that produced it.
            const QByteArray data = "<e" + QByteArray::number(int(entries.size())) + "/>";
            // entries.size() is read before the push, so it is the index of the current entry in
            // Unpacked.
            expected << QLatin1String(c.Unpacked[entries.size()]) + u'=' + QString::fromLatin1(data);
            entries.push_back({ QLatin1String(e), data });
        }
        expected.sort();
        const QString zip = dir.filePath(QStringLiteral("same.zip"));
        // Removed first so each case writes a new archive rather than meeting the previous case's
        // file.
        QFile::remove(zip);
        qztest::WriteZipWithNames(zip, entries);
        EXPECT_FALSE(ImportFrom(*m, QString(), zip));
        // The contents are not configuration documents, so the import stops with this message only
        // after every entry has been unpacked.
        EXPECT_EQ(m->Message(), QStringLiteral("Unknown XML filetype!"));
        EXPECT_EQ(TakeUnpacked(temp.Path()), expected);
    }
}

// Unpacking many entries of one name must take time growing about linearly with their number, not
// with its square.
TEST_P(QzConfigManagerTest, ZipEntriesOfOneNameUnpackInTimeLinearInTheirNumber)
{
    TTempFolder temp;
    auto m = Db->Manager();
    QTemporaryDir dir;
    const qztest::TWarmHeap warm;
    // The CPU time of an import of Count entries all named "p.xml", stopped after the unpacking,
    // before the database is written.
    auto spent = [&](int Count) {
        // Each archive size is written once and reused by every later turn.
        const QString zip = dir.filePath(QStringLiteral("same%1.zip").arg(Count));
        if (!QFile::exists(zip))
            qztest::WriteZipWithNames(
                zip, std::vector<std::pair<QString, QByteArray>>(Count, { QStringLiteral("p.xml"), "<e/>" }));
        return qztest::LeastThreadCpuNs(1, [&] {
            EXPECT_FALSE(ImportFrom(*m, QString(), zip));
            const QStringList unpacked = TakeUnpacked(temp.Path());
            // Every entry is unpacked and the last gets the highest suffix: 125 entries give
            // p.xml, p-2.xml, and so on up to p-125.xml.
            EXPECT_EQ(unpacked.size(), Count);
            EXPECT_TRUE(unpacked.contains(QStringLiteral("p-%1.xml=<e/>").arg(Count)));
        });
    };
    // The least of three turns of each size counts. Thirty-two times the entries take about thirty-two times
    // as long (up to 45 with every core busy); a search from the first number for each entry took over eight
    // hundred times.
    const auto [small, large] = qztest::LeastInTurns(
        3, [&] { return spent(125); }, [&] { return spent(4000); });
    // The bound of 200 lies between the linear growth of 32 to 45 and the growth of over 800 named
    // above, so it tells the two kinds of search apart.
    EXPECT_LT(large, 200 * small) << "125 entries: " << small << " ns, 4000 entries: " << large << " ns";
}

// A name that leaves the unpack folder, names the folder itself, or would unpack under a different
// name fails the whole archive before any entry, even the valid package before it, is unpacked or
// written.
TEST_P(QzConfigManagerTest, ZipEntryLeavingItsFolderIsRefusedBeforeAnythingIsWritten)
{
    TTempFolder temp;
    auto m = Db->Manager();
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/g"), QStringLiteral("V"), 1));
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/g"), good, Package(QStringLiteral("Good"))));
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/g")) || !m->NodeExists(QStringLiteral("/g")));
    const int rows = Db->Count();

    // "." and ".//." name the unpack folder itself, which has no name below it.
    for (const char* bad : { "../x.xml", "/abs.xml", "C:x.xml", "a/../../x.xml", ".", ".//." }) {
        SCOPED_TRACE(bad);
        const QString zip = dir.filePath(QStringLiteral("bad.zip"));
        QFile::remove(zip);
        // The bad name is the second entry, after a valid package, so an unchanged row count shows
        // that names are checked for all entries before anything is imported.
        WriteZip(zip,
            { { QStringLiteral("good.xml"), qztest::ReadBytes(good) },
                { QString::fromLatin1(bad), qztest::ReadBytes(good) } });
        EXPECT_FALSE(ImportFrom(*m, QString(), zip));
        // The message names the refused entry so the user can find it in the archive.
        EXPECT_TRUE(m->Message().contains(QString::fromLatin1(bad))) << m->Message().toStdString();
        EXPECT_EQ(Db->Count(), rows);
        // No unpack folder is left, and nothing named x.xml appeared in the folder holding the
        // archive.
        EXPECT_EQ(UnpackFolders(temp.Path()), QStringList());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.xml"))));
    }

    // Names that would unpack under another name: a zero byte (read as a space) and bytes that are
    // not UTF-8 in a name read as UTF-8.
    for (const QByteArray& bad : { QByteArray("x\0.xml", 6), QByteArray("\xC0\xAE.xml") }) {
        SCOPED_TRACE(bad.toHex().toStdString());
        const QString zip = dir.filePath(QStringLiteral("raw.zip"));
        qztest::WriteZipWithRawNames(
            zip, { { "good.xml", false, qztest::ReadBytes(good) }, { bad, false, qztest::ReadBytes(good) } });
        EXPECT_FALSE(ImportFrom(*m, QString(), zip));
        // Only the prefix is checked, since how these bytes are shown in the message may vary.
        EXPECT_TRUE(m->Message().startsWith(QStringLiteral("zip entry name not allowed: ")))
            << m->Message().toStdString();
        EXPECT_EQ(Db->Count(), rows);
        EXPECT_EQ(UnpackFolders(temp.Path()), QStringList());
    }

    // A zero byte in the directory libzip reads, whatever other directory the archive's end names.
    const qztest::TRawEntry zero { QByteArray("x\0y.xml", 7), false, qztest::ReadBytes(good) };
    const struct {
        const char* what;
        QByteArray bytes;
    } ends[] = {
        { "a second end record of another disk", qztest::ZipWithASecondEnd(zero, "x y.xml", { 1 }) },
        { "a zip64 locator", qztest::ZipWithAZip64Locator(zero, "x y.xml") },
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        const QString zip = dir.filePath(QStringLiteral("ends.zip"));
        qztest::TRawZip { e.bytes }.Write(zip);
        EXPECT_FALSE(ImportFrom(*m, QString(), zip));
        // Both archive layouts give the same refusal, so the check sees the same name however the
        // archive's end is laid out.
        EXPECT_EQ(m->Message(), QStringLiteral("zip entry name not allowed: x y.xml"));
        EXPECT_EQ(Db->Count(), rows);
        EXPECT_EQ(UnpackFolders(temp.Path()), QStringList());
    }
}

// An entry that would unpack far larger than its packed size fails the archive before any entry is
// unpacked or imported.
TEST_P(QzConfigManagerTest, ZipBombIsRefusedBeforeAnythingIsUnpacked)
{
    // Made before the redirection so the archive and good.xml lie outside the temporary folder;
    // otherwise FilesBelow(temp.Path()) would list them.
    QTemporaryDir dir;
    TTempFolder temp;
    auto m = Db->Manager();
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/g"), QStringLiteral("V"), 1));
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/g"), good, Package(QStringLiteral("Good"))));
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/g")) || !m->NodeExists(QStringLiteral("/g")));
    const int rows = Db->Count();

    // 32 MiB of blanks packed about a thousand to one, after a harmless package.
    const QString zip = dir.filePath(QStringLiteral("bomb.zip"));
    WriteZip(zip,
        { { QStringLiteral("good.xml"), qztest::ReadBytes(good) },
            { QStringLiteral("bomb.xml"), QByteArray(32 << 20, ' ') } });
    // Under 100,000 packed bytes means more than three hundred to one, so the refusal is due to
    // the ratio, not to a large file.
    ASSERT_LT(QFileInfo(zip).size(), 100000);
    EXPECT_FALSE(ImportFrom(*m, QString(), zip));
    EXPECT_TRUE(m->Message().contains(QStringLiteral("bomb.xml"))) << m->Message().toStdString();
    EXPECT_EQ(Db->Count(), rows);
    // Even the valid package before the large entry is not imported.
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/g")));
    EXPECT_EQ(FilesBelow(temp.Path()), QStringList());
    EXPECT_EQ(UnpackFolders(temp.Path()), QStringList());
}

// A package whose version was changed after export, a document of an unknown root element, and an
// archive holding an unchanged package followed by a changed one are all refused, whether errors
// are returned or raised.
TEST_P(QzConfigManagerTest, DamagedHeadersAndForeignFilesAreRefused)
{
    TTempFolder temp;
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/h"), QStringLiteral("V"), 1));
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/h"), good, Package(QStringLiteral("Head"))));
    const QByteArray original = qztest::ReadBytes(good);
    // Makes sure the replace below really changes the file; otherwise the tampered file would
    // equal the original.
    ASSERT_TRUE(original.contains("PackageVersion=\"1.2.3.4\""));
    QByteArray tampered = original;
    tampered.replace("PackageVersion=\"1.2.3.4\"", "PackageVersion=\"9.9.9.9\"");
    const QString tamperedFile = dir.filePath(QStringLiteral("tampered.xml"));
    qztest::WriteBytes(tamperedFile, tampered);
    const QString foreign = dir.filePath(QStringLiteral("foreign.xml"));
    // Its root element is not one the import knows, so it must be refused by type, not by hash.
    qztest::WriteBytes(foreign,
        "<qzConfig FormatVersion=\"1.5\"><Content RootNode=\"/h\"><Property Name=\"V\" "
        "DataType=\"INT\">5</Property></Content></qzConfig>");
    const QString zip = dir.filePath(QStringLiteral("mixed.zip"));
    // The first entry is the unchanged package, so an unchanged row count shows that the archive
    // fails as a whole.
    WriteZip(zip, { { QStringLiteral("a.xml"), original }, { QStringLiteral("b.xml"), tampered } });
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/h")) || !m->NodeExists(QStringLiteral("/h")));
    const int rows = Db->Count();
    // The tampered file still carries this stored value, so the mismatch message quotes it.
    const QString hash = LoadXMLDocument(good).DocumentElement().AttributeText("Hash");

    struct TCase {
        const char* Name;
        QString File;
        QString Message;
    };
    const TCase cases[] = {
        { "tampered", tamperedFile, QStringLiteral("Package hash mismatch (") + hash + QStringLiteral(")!") },
        { "foreign", foreign, QStringLiteral("Unknown XML filetype!") },
        { "zip", zip, QStringLiteral("Package hash mismatch (") + hash + QStringLiteral(")!") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each file is tried once returning false and once raising; the message and the untouched
        // table must be the same both ways.
        for (const bool raise : { false, true }) {
            m->RaiseExceptions = raise;
            if (raise)
                EXPECT_THROW(ImportFrom(*m, QString(), c.File), Exception);
            else
                EXPECT_FALSE(ImportFrom(*m, QString(), c.File));
            m->RaiseExceptions = false;
            EXPECT_EQ(m->Message(), c.Message);
            EXPECT_EQ(Db->Count(), rows);
            EXPECT_FALSE(m->NodeExists(QStringLiteral("/h")));
        }
    }
    // The unpacked files of the failed archive were not handled and stay in the import's own folder.
    const QStringList left = UnpackFolders(temp.Path());
    // The archive case ran twice, once per raise setting, and each run left its own folder holding
    // both entries: two folders of two files.
    ASSERT_EQ(left.size(), 2);
    for (const QString& folder : left)
        EXPECT_EQ(FilesBelow(temp.Path() + u'/' + folder).size(), 2);

    // The header readers report the same without raising.
    EXPECT_EQ(m->GetPackageInformation(tamperedFile).Version,
        TqzVersionTools::GetVersionFromStr(QStringLiteral("9.9.9.9")));
    EXPECT_EQ(m->Message(), cases[0].Message);
    const Tt4PackageInformation none = m->GetPackageInformation(foreign);
    EXPECT_EQ(m->Message(), QStringLiteral("Unknown XML filetype!"));
    // A foreign file yields empty information rather than failing, with the reason left in
    // Message.
    EXPECT_TRUE(none.Name.isEmpty());
    EXPECT_FALSE(none.IsPackage);
    EXPECT_TRUE(m->GetPackageDetails(foreign, true).NodeList.empty());
    EXPECT_EQ(m->Message(), QStringLiteral("Unknown XML filetype!"));
    m->RaiseExceptions = true;
    // With RaiseExceptions the same reader throws instead.
    EXPECT_THROW(m->GetPackageInformation(foreign), Exception);
    m->RaiseExceptions = false;
}

// Deleting a tree with a backup writer installed leaves one backup file that imports the deleted
// values back, line breaks included, without registering a package.
TEST_P(QzConfigManagerTest, BackupOfADeletionIsRestoredByTheImport)
{
    TqzConfigManager::SetBackupWriter(TqzConfigManager::DefaultBackupWriter());
    QTemporaryDir sys;
    // Backups are written below the folder named by this machine value, which is where the test
    // looks for them.
    cfgtest::TTestRegistry::SetMachine(QStringLiteral("Path"), Variant(sys.path()));
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(
        QStringLiteral("/del/b"), QStringLiteral("Text"), Variant(QStringLiteral("line\r\nnext"))));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/del/b/c"), QStringLiteral("N"), 2));
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/del/b"))) << m->Message().toStdString();
    ASSERT_FALSE(m->NodeExists(QStringLiteral("/del/b")));
    // One deletion gives exactly one file whose name contains "t4backup_".
    const QStringList backups = FilesBelow(sys.path()).filter(QStringLiteral("t4backup_"));
    ASSERT_EQ(backups.size(), 1);

    ASSERT_TRUE(ImportFrom(*m, QString(), backups[0])) << m->Message().toStdString();
    EXPECT_EQ(Text(*m, QStringLiteral("/del/b"), QStringLiteral("Text")), QStringLiteral("line\r\nnext"));
    // The value set as int 2 comes back as a 64-bit integer 2.
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/del/b/c"), QStringLiteral("N"), 0), Variant(Int64(2)));
    // A backup is no package: nothing is registered.
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/tevra/Classes/Packages/Details")));
}

// Package details are read from the file alone, and importing a package with data upload registers
// it; context help then comes from the node's Description unless the system help has a text for
// that node.
TEST_P(QzConfigManagerTest, PackageDetailsAndContextHelpOfAnImportedPackage)
{
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/tevra/Mail"), QStringLiteral("Description"),
        Variant(QStringLiteral("Mail settings"))));
    ASSERT_TRUE(m->SetConfigValue(
        QStringLiteral("/tevra/Mail"), QStringLiteral("Host"), Variant(QStringLiteral("smtp"))));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/tevra/Mail/Ports"), QStringLiteral("Grüße"), 25));
    ASSERT_TRUE(m->SetConfigValue(
        QStringLiteral("/tevra/Mail/Ports"), QStringLiteral("Description"), Variant(QString())));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mail.xml"));
    TExportOptions o = Package(QStringLiteral("Mail/Base"), QStringLiteral("0.0.0.0"));
    // The single LF comes back as CR LF in the details' Description.
    o.InfoText = QStringLiteral("first\nsecond");
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/tevra/Mail"), file, o));
    ASSERT_TRUE(
        m->DeleteConfigTree(QStringLiteral("/tevra/Mail")) || !m->NodeExists(QStringLiteral("/tevra/Mail")));

    // The details read the file without touching the tree.
    const int rows = Db->Count();
    const Tt4PackageInformation info = m->GetPackageDetails(file, true);
    EXPECT_TRUE(m->Message().isEmpty()) << m->Message().toStdString();
    EXPECT_EQ(Db->Count(), rows);
    EXPECT_EQ(info.FileName, file);
    EXPECT_TRUE(info.IsPackage);
    EXPECT_EQ(info.Name, QStringLiteral("Mail/Base"));
    EXPECT_EQ(TqzVersionTools::GetVersionStr(info.Version), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(info.FormatVersion, qzEFV_V1_5);
    // The id is 32 characters long; its content is not checked.
    EXPECT_EQ(info.Id.size(), 32);
    EXPECT_EQ(info.Description, QStringLiteral("first\r\nsecond"));
    EXPECT_EQ(info.DescriptionType, qzPDT_PlainText);
    // Only checks that some date was stored, not which one.
    EXPECT_GT(info.Date, 40000);
    ASSERT_EQ(info.NodeList.size(), 2U);
    EXPECT_EQ(info.NodeList[0].NodeName, QStringLiteral("tevra/Mail/"));
    EXPECT_TRUE(info.NodeList[0].RootNode);
    EXPECT_TRUE(info.NodeList[0].HasSubNodes);
    EXPECT_TRUE(info.NodeList[0].Complete);
    // Names are listed independently of the order they were set: Ports got Grüße before
    // Description but lists Description first.
    EXPECT_EQ(info.NodeList[0].Properties,
        (TWideStringArray { QStringLiteral("Description"), QStringLiteral("Host") }));
    EXPECT_EQ(info.NodeList[1].NodeName, QStringLiteral("tevra/Mail/Ports/"));
    EXPECT_FALSE(info.NodeList[1].RootNode);
    EXPECT_FALSE(info.NodeList[1].HasSubNodes);
    EXPECT_EQ(info.NodeList[1].Properties,
        (TWideStringArray { QStringLiteral("Description"), QStringLiteral("Grüße") }));

    // The overload that reports the same header as separate strings gives the description type by
    // name and the same id.
    bool isPackage = false;
    QString infoText, infoType, name, version, id;
    TqzPackageNodes nodes;
    EXPECT_TRUE(m->GetPackageDetails(file, isPackage, infoText, infoType, name, version, id, nodes));
    EXPECT_TRUE(isPackage);
    EXPECT_EQ(infoType, QStringLiteral("PlainText"));
    EXPECT_EQ(version, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(id, info.Id);
    EXPECT_EQ(nodes.size(), 2U);

    QStringList visited;
    TImportOptions io;
    io.UploadPackageData = true;
    io.OnlyNodeCallback = true;
    // The root key /elsewhere is ignored for a package, and OnlyNodeCallback reports each node
    // once.
    ASSERT_TRUE(ImportFrom(*m, QStringLiteral("/elsewhere"), file, io, nullptr, [&](const QString& CurNode) {
        visited << CurNode;
    })) << m->Message().toStdString();
    EXPECT_EQ(visited, QStringList({ QStringLiteral("/tevra/Mail"), QStringLiteral("/tevra/Mail/Ports") }));
    // The slash in "Mail/Base" makes the registration two nested nodes.
    const QString details = QStringLiteral("/tevra/Classes/Packages/Details/Mail/Base/1.2.3.4");
    EXPECT_EQ(Text(*m, details, QStringLiteral("PackageId")), info.Id);
    EXPECT_EQ(Text(*m, details, QStringLiteral("RootNode")), QStringLiteral("/tevra/Mail"));
    EXPECT_EQ(m->GetConfigValue(details, QStringLiteral("ImportDate"), 0).VarType(), varDate);
    // With UploadPackageData the whole file is kept in Base64, byte for byte.
    EXPECT_EQ(TqzBase64::Base64ToStr(Text(*m, details, QStringLiteral("PackageData")).toLatin1()),
        qztest::ReadBytes(file));

    QString help;
    TContextHelpArea area = CH_System;
    // The node's own Description is returned, marked as the customer's text.
    EXPECT_TRUE(m->Check4ContextHelp(QStringLiteral("/tevra/Mail/"), help, area));
    EXPECT_EQ(help, QStringLiteral("Mail settings"));
    EXPECT_EQ(area, CH_Customer);
    // An empty description gives no help text.
    EXPECT_FALSE(m->Check4ContextHelp(QStringLiteral("/tevra/Mail/Ports/"), help, area));
    EXPECT_EQ(area, CH_None);
    EXPECT_TRUE(help.isEmpty());
    // The system's text wins.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/tevra/Classes/Help/Context/System"),
        QStringLiteral("/tevra/Mail/"), Variant(QStringLiteral("System text"))));
    EXPECT_TRUE(m->Check4ContextHelp(QStringLiteral("/tevra/Mail/"), help, area));
    EXPECT_EQ(help, QStringLiteral("System text"));
    EXPECT_EQ(area, CH_System);
}

// Documents written by hand or by older writers: an unsupported version, one holding only nodes,
// and one with line breaks that lost their CR, with mixed letter case in element names and data
// types.
TEST_P(QzConfigManagerTest, ImportReadsHandMadeAndOlderDocuments)
{
    auto m = Db->Manager();
    QTemporaryDir dir;
    struct TCase {
        const char* Name;
        QByteArray Xml;
        bool Done;
        QString Message;
    };
    // Both of the first two documents claim version 1.1, but only the one holding a Property
    // fails, so a document of nodes alone imports.
    const TCase cases[] = {
        { "unknown version",
            "<t4Document FormatVersion=\"1.1\" Type=\"Default\"><Content RootNode=\"/old/v11\">"
            "<Property Name=\"V\" DataType=\"INT\">1</Property></Content></t4Document>",
            false, QStringLiteral("unknown t4 import format version") },
        { "nodes only",
            "<t4Document FormatVersion=\"1.1\" Type=\"Default\"><Content RootNode=\"/old/bare\">"
            "<Node Name=\"child\"/></Content></t4Document>",
            true, QString() },
        // Written before CR was kept: CR LF reached the reader as LF and is put back, in text types only.
        { "unmarked line breaks",
            "<t4Document FormatVersion=\"1.5\" Type=\"Default\"><Info>doc info</Info>"
            "<Content RootNode=\"/old/crlf\"><Property Name=\"T\" DataType=\"ucs2str\">a\r\nb</Property>"
            "<Property Name=\"B\" DataType=\"BINARY\">QUJD</Property>"
            "<PROPERTY Name=\"S\" DataType=\"STRING\">x\ny</PROPERTY><info>content "
            "info</info></Content></t4Document>",
            true, QString() },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QStringLiteral("old.xml"));
        qztest::WriteBytes(file, c.Xml);
        QString info;
        EXPECT_EQ(ImportFrom(*m, QString(), file, {}, &info), c.Done);
        EXPECT_EQ(m->Message(), c.Message);
        // The cases are told apart by name because each checks different nodes.
        if (QByteArray(c.Name) == "unknown version") {
            EXPECT_FALSE(m->ConfigValueExists(QStringLiteral("/old/v11"), QStringLiteral("V")));
        } else if (QByteArray(c.Name) == "nodes only") {
            EXPECT_TRUE(m->NodeExists(QStringLiteral("/old/bare/child")));
        } else {
            // The info text comes from the Info inside Content, not from the document's own Info.
            EXPECT_EQ(info, QStringLiteral("content info"));
            EXPECT_EQ(Text(*m, QStringLiteral("/old/crlf"), QStringLiteral("T")), QStringLiteral("a\r\nb"));
            EXPECT_EQ(Text(*m, QStringLiteral("/old/crlf"), QStringLiteral("S")), QStringLiteral("x\r\ny"));
            // Binary values keep their text untouched; only text types get CR back.
            EXPECT_EQ(Text(*m, QStringLiteral("/old/crlf"), QStringLiteral("B")), QStringLiteral("QUJD"));
        }
    }
}

// A failure during an import still restores change tracking and the user name the import changes,
// and keeps what was written before it.
TEST_P(QzConfigManagerTest, ImportRestoresChangeTrackingAfterAFailure)
{
    auto m = Db->Manager();
    // Both are set to values the import itself would not leave behind, so their restoring can be
    // seen.
    m->TrackChanges = false;
    m->SetUsername(QStringLiteral("carl"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.xml"));
    qztest::WriteBytes(file,
        "<t4Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/t\">"
        "<Property Name=\"A\" DataType=\"INT\">1</Property></Content>"
        "<Content RootNode=\"/t2\"><Node Name=\"n\"><Property Name=\"B\" "
        "DataType=\"INT\">2</Property></Node></Content>"
        "</t4Document>");
    QStringList visited;
    const auto callBack = [&](const QString& CurNode) {
        visited << CurNode;
        // Thrown at the second value, which lies in the second Content element.
        if (CurNode == u"/t2/n/B")
            throw Exception(QStringLiteral("stopped"));
    };
    EXPECT_FALSE(ImportFrom(*m, QString(), file, {}, nullptr, callBack));
    EXPECT_EQ(m->Message(), QStringLiteral("stopped"));
    EXPECT_EQ(visited, QStringList({ QStringLiteral("/t/A"), QStringLiteral("/t2/n/B") }));
    // What was written before the failure stays written.
    EXPECT_EQ(Text(*m, QStringLiteral("/t"), QStringLiteral("A")), QStringLiteral("1"));
    // The callback runs before its value is written, so B never reaches the table.
    EXPECT_FALSE(m->ConfigValueExists(QStringLiteral("/t2/n"), QStringLiteral("B")));
    EXPECT_FALSE(m->TrackChanges);
    EXPECT_EQ(m->Username(), QStringLiteral("carl"));
}

// Version 1.2 converts the names and texts of values only: node names are written and read as they are.
TEST_P(QzConfigManagerTest, Version12NodeNamesStayAsTheyAre)
{
    // In format 1.2 node names are written and read unchanged, so a name that looks like encoded
    // bytes stays a node of its own.
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/home/Küche"), QStringLiteral("Größe"), 3));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("v12.xml"));
    TExportOptions o;
    o.Format = qzEFV_V1_2;
    ASSERT_TRUE(ExportTo(*m, QStringLiteral("/home"), file, o)) << m->Message().toStdString();
    const IXMLDocument doc = LoadXMLDocument(file);
    const IXMLNode content = doc.DocumentElement().ChildNodes().First();
    // The first Content child is the node below /home, and its stored name is exactly "Küche".
    EXPECT_EQ(content.ChildNodes().First().AttributeText("Name"), QStringLiteral("Küche"));
    ASSERT_TRUE(ImportFrom(*m, QStringLiteral("/copy"), file)) << m->Message().toStdString();
    EXPECT_EQ(Text(*m, QStringLiteral("/copy/Küche"), QStringLiteral("Größe")), QStringLiteral("3"));

    // A name that reads like UTF-8 bytes is a name of its own.
    qztest::WriteBytes(file,
        "<t4Document FormatVersion=\"1.2\" Type=\"Default\"><Content RootNode=\"/hand\">"
        "<Node Name=\"K\xc3\x83\xc2\xbc"
        "che\"><Property Name=\"V\" DataType=\"INT\">1</Property></Node>"
        "</Content></t4Document>");
    // Built from code points so the expected name matches the bytes written above without any
    // conversion.
    const QString odd = QStringLiteral("K\u00c3\u00bcche");
    const Tt4PackageInformation details = m->GetPackageDetails(file, true);
    ASSERT_EQ(details.NodeList.size(), 2U);
    EXPECT_EQ(details.NodeList[1].NodeName, QStringLiteral("hand/") + odd + u'/');
    ASSERT_TRUE(ImportFrom(*m, QString(), file)) << m->Message().toStdString();
    EXPECT_EQ(Text(*m, QStringLiteral("/hand/") + odd, QStringLiteral("V")), QStringLiteral("1"));
    // No converted form of the name appears.
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/hand/Küche")));
}

// 100 000 nested nodes: without names every key is the content's and the document is read whole; with
// names the keys together pass the limit and the document is refused before anything is written.
TEST_P(QzConfigManagerTest, DeeplyNestedDocumentsAreReadOrRefused)
{
    auto m = Db->Manager();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("deep.xml"));
    // Deep enough to show that reading does not recurse along the document.
    const int depth = 100000;
    // Open is repeated depth times, then one value, then the same number of closing elements.
    const auto write = [&](const QByteArray& Open) {
        QByteArray xml = "<t4Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/deep\">";
        xml += Open.repeated(depth) + "<Property Name=\"V\" DataType=\"INT\">1</Property>";
        xml += QByteArray("</Node>").repeated(depth) + "</Content></t4Document>";
        qztest::WriteBytes(file, xml);
    };

    write("<Node>");
    Tt4PackageInformation details = m->GetPackageDetails(file, true);
    EXPECT_EQ(m->Message(), QString());
    // Unnamed nodes give depth + 1 entries, with the content root "deep/" last, holding V.
    ASSERT_EQ(details.NodeList.size(), size_t(depth) + 1);
    EXPECT_EQ(details.NodeList.back().NodeName, QStringLiteral("deep/"));
    EXPECT_EQ(details.NodeList.back().Properties, TWideStringArray { QStringLiteral("V") });
    EXPECT_TRUE(details.NodeList[depth - 1].HasSubNodes);
    EXPECT_FALSE(details.NodeList.back().HasSubNodes);
    // The whole document is read before the first node is written; the callback stops it there.
    int visited = 0;
    TImportOptions onlyNodes;
    onlyNodes.OnlyNodeCallback = true;
    EXPECT_FALSE(ImportFrom(*m, QString(), file, onlyNodes, nullptr, [&](const QString&) {
        ++visited;
        throw Exception(QStringLiteral("stopped"));
    }));
    EXPECT_EQ(visited, 1);
    EXPECT_EQ(m->Message(), QStringLiteral("stopped"));

    // Named nodes make every level's path two characters longer than the one above, so together
    // the 100,000 paths reach about ten billion characters.
    write("<Node Name=\"n\">");
    const QString refused = QStringLiteral("the node paths of the document pass %1 characters")
                                .arg(TqzConfigManager::MaxDocumentPathChars);
    // The details are refused as well: an empty node list and the limit in the message.
    details = m->GetPackageDetails(file, true);
    EXPECT_EQ(m->Message(), refused);
    EXPECT_TRUE(details.NodeList.empty());
    EXPECT_FALSE(ImportFrom(*m, QString(), file));
    EXPECT_EQ(m->Message(), refused);
    // Nothing of the refused document reaches the tree.
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/deep")));
    m->RaiseExceptions = true;
    // With RaiseExceptions the refusal is thrown here too.
    EXPECT_THROW(m->GetPackageDetails(file, false), Exception);
}
