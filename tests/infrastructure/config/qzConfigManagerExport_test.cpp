/*
 * Tests XML export of configuration subtrees and its use as the backup written before deletions.
 * Children and PropertyNamed walk the reloaded document's direct elements, and Export wraps the
 * long TqzConfigManager::Export call with a fixed package name, version, UTF-8 encoding, markdown
 * info and format 1.5, so tests vary only key, file, package mode, overwrite, callback and info.
 * Each test writes a tree with SetConfigValue, exports it, reloads the file with LoadXMLDocument
 * and compares elements and attributes, and sometimes the raw bytes for header and escaping. Tests
 * needing filters, older formats, UTF-16 or script locking call Export with every argument.
 */
#include "infrastructure/config/qzConfigManager.h"

#include "foundation/qzDateTime.h"
#include "foundation/qzMD5.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "foundation/qzTypes.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/cipher/qzScriptTools.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"
#include "qzConfigManagerFixture.h"
#include "qzTestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <vector>

using cfgtest::QzConfigManagerTest;

namespace {

// The direct child elements of Parent named Name.
std::vector<IXMLNode> Children(const IXMLNode& Parent, const QString& Name)
{
    // Only direct element children are collected; text and comment nodes are skipped, and deeper
    // elements are not visited.
    std::vector<IXMLNode> result;
    for (IXMLNode n = Parent.ChildNodes().First(); n; n = n.NextSibling())
        if (n.NodeType() == ntElement && n.NodeName() == Name)
            result.push_back(n);
    return result;
}

// Returns the first Property child with that Name attribute, or a null IXMLNode, which the tests
// treat as false when a property must be absent.
IXMLNode PropertyNamed(const IXMLNode& Parent, const QString& Name)
{
    for (const IXMLNode& p : Children(Parent, QStringLiteral("Property")))
        if (p.Attributes(QStringLiteral("Name")).toString() == Name)
            return p;
    return IXMLNode();
}

bool Export(TqzConfigManager& M, const QString& Key, const QString& FileName, bool AsPackage,
    bool Overwrite = false, const TProgressCallBackProc& CallBack = {}, const QString& Info = QString())
{
    // The package name "Pack & <1>" holds characters that need escaping, so the header checks also
    // cover attribute escaping; release "4.1.0" and format qzEFV_V1_5 appear in the header as
    // ReleaseRequired and FormatVersion.
    return M.Export(Key, FileName, true, AsPackage, QStringLiteral("Pack & <1>"), QStringLiteral("2.0"), Info,
        Overwrite, qzCE_UTF8, CallBack, nullptr, qzPDT_MarkDown, false, QByteArray(), false,
        QStringLiteral("4.1.0"), qzEFV_V1_5);
}

} // namespace

// Runs the same export twice, once as a package and once as a plain backup, and checks every value
// type plus a nested node with an encoded name.
TEST_P(QzConfigManagerTest, ExportWritesEveryValueTypeAsPackageAndAsBackup)
{
    auto m = Db->Manager();
    const TDateTime stamp = 46000.5;
    // The length 21 is passed because the bytes hold a NUL; the char-pointer constructor alone
    // would stop at it ("hello hello hello " is 18, plus three bytes).
    const QByteArray blob = QByteArray("hello hello hello \0\x01\xff", 21);
    // BINARY values are stored as Base64 text, so the raw bytes are encoded before writing.
    const QString blob64 = QString::fromLatin1(TqzBase64::StrToBase64(blob, false));
    struct TValue {
        const char* Name;
        Variant Value;
        const char* DataType;
    };
    const std::vector<TValue> values = {
        { "text", Variant(QStringLiteral("Grüße <&>\r\nzwei")), "" },
        { "int", Variant(25), "" },
        { "double", Variant(2.5), "" },
        { "date", Variant::FromDate(stamp), "" },
        { "bool", Variant(true), "" },
        { "blob", Variant(blob64), "BINARY" },
        { "empty blob", Variant(QString()), "BINARY" },
    };
    for (const TValue& v : values) {
        const QString name = QString::fromUtf8(v.Name);
        // An empty DataType calls the overload without a type, which takes the type from the
        // Variant.
        ASSERT_TRUE(*v.DataType ? m->SetConfigValue(QStringLiteral("/exp"), name, v.Value, v.DataType)
                                : m->SetConfigValue(QStringLiteral("/exp"), name, v.Value));
    }
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/exp/a%2Fb/deep"), QStringLiteral("leaf"), 7));

    QTemporaryDir dir;
    for (const bool asPackage : { true, false }) {
        SCOPED_TRACE(asPackage ? "package" : "backup");
        // The file is named .txt inside a folder "out" that does not exist yet; the export still
        // produces out/pkg.xml.
        const QString file = dir.filePath(QStringLiteral("out/pkg.txt"));
        QStringList visited;
        // Overwrite is true, so the backup pass replaces the package file from the first pass
        // instead of adding to it.
        ASSERT_TRUE(Export(
            *m, QStringLiteral("/exp"), file, asPackage, true,
            [&](const QString& CurNode) { visited << CurNode; }, QStringLiteral("# notes")))
            << m->Message().toStdString();
        EXPECT_TRUE(m->Message().isEmpty());
        // The callback gets each node path, parent before child, with the encoded part kept.
        EXPECT_EQ(visited,
            QStringList(
                { QStringLiteral("/exp"), QStringLiteral("/exp/a%2Fb"), QStringLiteral("/exp/a%2Fb/deep") }));
        // The extension becomes ".xml".
        const QString xml = dir.filePath(QStringLiteral("out/pkg.xml"));
        ASSERT_TRUE(QFile::exists(xml));
        const QByteArray bytes = qztest::ReadBytes(xml);

        const IXMLDocument doc = LoadXMLDocument(xml);
        const IXMLNode root = doc.DocumentElement();
        ASSERT_EQ(root.NodeName(), QStringLiteral("t4Document"));
        QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (asPackage) {
            const QString id = root.Attributes(QStringLiteral("PackageId")).toString();
            const QString date = root.Attributes(QStringLiteral("PackageDate")).toString();
            // PackageId must be 32 upper-case hex digits and PackageDate a date and time to the
            // second.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch())
                << id.toStdString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                            .match(date)
                            .hasMatch())
                << date.toStdString();
            // The Hash attribute is the MD5 of package name, version, id and date joined and
            // encoded as UTF-8.
            const QByteArray hash
                = TqzMD5::GetMD5FromString((QStringLiteral("Pack & <1>2.0") + id + date).toUtf8());
            // The header is compared byte for byte, so attribute order matters; in the attribute
            // "<" is escaped but ">" is not.
            header
                += "\n<t4Document FormatVersion=\"1.5\" Type=\"Package\" PackageName=\"Pack &amp; &lt;1>\" "
                   "PackageVersion=\"2.0\" PackageDate=\""
                + date.toLatin1() + "\" PackageId=\"" + id.toLatin1() + "\" Hash=\"" + hash
                + "\" ReleaseRequired=\"4.1.0\">";
        } else {
            header += "\n<t4Document FormatVersion=\"1.5\" Type=\"Default\">";
        }
        EXPECT_TRUE(bytes.startsWith(header)) << bytes.left(400).toStdString();

        const auto infos = Children(root, QStringLiteral("Info"));
        ASSERT_EQ(infos.size(), 1U);
        EXPECT_EQ(infos[0].Attributes(QStringLiteral("Contains")).toString(), QStringLiteral("MarkDown"));
        EXPECT_EQ(infos[0].Text(), QStringLiteral("# notes"));

        const auto contents = Children(root, QStringLiteral("Content"));
        ASSERT_EQ(contents.size(), 1U);
        const IXMLNode content = contents[0];
        EXPECT_EQ(content.Attributes(QStringLiteral("RootNode")).toString(), QStringLiteral("/exp"));
        // A full export writes no Complete attribute; the filtered export in the next test writes
        // Complete="false".
        EXPECT_FALSE(content.HasAttribute(QStringLiteral("Complete")));
        for (const TValue& v : values) {
            const QString name = QString::fromUtf8(v.Name);
            SCOPED_TRACE(v.Name);
            const IXMLNode p = PropertyNamed(content, name);
            ASSERT_TRUE(p);
            // No User attribute, because these values were written without change information.
            EXPECT_FALSE(p.HasAttribute(QStringLiteral("User")));
            if (name == u"text") {
                EXPECT_EQ(p.Text(), QStringLiteral("Grüße <&>\r\nzwei"));
            } else if (QByteArray(v.DataType) != "BINARY") {
                // Non-binary values are written as the VarToStrExt text of the stored value,
                // uncompressed.
                EXPECT_EQ(
                    p.Text(), TqzTypes::VarToStrExt(m->GetConfigValue(QStringLiteral("/exp"), name, 0)));
                EXPECT_FALSE(p.HasAttribute(QStringLiteral("Compressed")));
            } else if (v.Value.ToString().isEmpty()) {
                // An empty blob keeps its BINARY type but gets empty text and no Compressed flag.
                EXPECT_EQ(p.Text(), QString());
                EXPECT_FALSE(p.HasAttribute(QStringLiteral("Compressed")));
                EXPECT_EQ(p.Attributes(QStringLiteral("DataType")).toString(), QStringLiteral("BINARY"));
            } else {
                // A non-empty blob is written as Base64 of the compressed raw bytes on one line;
                // decoding and decompressing must give the original bytes, not the stored Base64.
                EXPECT_EQ(p.Attributes(QStringLiteral("Compressed")).toString(), QStringLiteral("true"));
                EXPECT_EQ(p.Attributes(QStringLiteral("DataType")).toString(), QStringLiteral("BINARY"));
                EXPECT_FALSE(p.Text().contains(u'\n'));
                EXPECT_EQ(TqzStrings::DecompressString(TqzBase64::Base64ToStr(p.Text().toLatin1())), blob);
            }
        }
        // The CR is a character reference, which an XML reader keeps (a plain CR LF becomes LF).
        EXPECT_TRUE(bytes.contains(QStringLiteral("Grüße &lt;&amp;&gt;&#13;\nzwei").toUtf8()));
        // No raw CR is left anywhere in the file.
        EXPECT_FALSE(bytes.contains('\r'));
        // LineBreaks="Exact" marks that line breaks in texts are kept as they are.
        EXPECT_EQ(content.Attributes(QStringLiteral("LineBreaks")).toString(), QStringLiteral("Exact"));
        const auto nodes = Children(content, QStringLiteral("Node"));
        // The child node's name stays encoded as a%2Fb in the Name attribute.
        ASSERT_EQ(nodes.size(), 1U);
        EXPECT_EQ(nodes[0].Attributes(QStringLiteral("Name")).toString(), QStringLiteral("a%2Fb"));
        const auto deep = Children(nodes[0], QStringLiteral("Node"));
        ASSERT_EQ(deep.size(), 1U);
        EXPECT_EQ(
            PropertyNamed(deep[0], QStringLiteral("leaf")).Text(), TqzTypes::VarToStrExt(Variant(Int64(7))));
    }
}

// One tree exported three ways: filtered with change information, as format 1.2 in UTF-16, and as
// format 1.2 in UTF-8.
TEST_P(QzConfigManagerTest, ExportFilterVersionsAndChangeInfos)
{
    auto m = Db->Manager();
    const QByteArray blob("abcabcabcabc");
    const QString blob64 = QString::fromLatin1(TqzBase64::StrToBase64(blob, false));
    // Color carries a user name and date, which the first export writes back as User and Date
    // attributes.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/f"), QStringLiteral("Color"),
        Variant(QStringLiteral("red")), "UCS2STR", QStringLiteral("anna"), 46000.25, true));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/f"), QStringLiteral("Size"), 3));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/f"), QStringLiteral("When"), Variant::FromDate(46000.5)));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/f"), QStringLiteral("Grüße"), Variant(QStringLiteral("ä"))));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/f"), QStringLiteral("blob"), Variant(blob64), "BINARY"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.xml"));

    // Only the names listed here are exported, which also makes the Content mark itself
    // Complete="false".
    TStringList only;
    only.Add(QStringLiteral("Color"));
    // The key is given without a leading slash, and qzEFV_Unknown still produces FormatVersion
    // 1.5.
    ASSERT_TRUE(m->Export(QStringLiteral("f"), file, false, false, QString(), QString(), QString(), false,
        qzCE_UTF8, {}, &only, qzPDT_PlainText, false, QByteArray(), true, QString(), qzEFV_Unknown));
    IXMLNode content = Children(LoadXMLDocument(file).DocumentElement(), QStringLiteral("Content"))[0];
    EXPECT_EQ(LoadXMLDocument(file).DocumentElement().Attributes(QStringLiteral("FormatVersion")).toString(),
        QStringLiteral("1.5"));
    EXPECT_EQ(content.Attributes(QStringLiteral("Complete")).toString(), QStringLiteral("false"));
    ASSERT_EQ(Children(content, QStringLiteral("Property")).size(), 1U);
    const IXMLNode color = PropertyNamed(content, QStringLiteral("Color"));
    EXPECT_EQ(color.Attributes(QStringLiteral("User")).toString(), QStringLiteral("anna"));
    EXPECT_EQ(color.Attributes(QStringLiteral("Date")).toString(), QStringLiteral("2025-12-09 06:00:00"));

    // Version 1.2 writes the stored Base64 text and no change information.
    ASSERT_TRUE(m->Export(QStringLiteral("f"), file, false, false, QString(), QString(), QString(), false,
        qzCE_UTF16, {}, nullptr, qzPDT_PlainText, false, QByteArray(), true, QString(), qzEFV_V1_2));
    // A UTF-16 file starts with a byte order mark and the declaration, compared as the in-memory
    // bytes of QString::utf16.
    const QString utf16 = QStringLiteral("\xfeff<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    EXPECT_TRUE(qztest::ReadBytes(file).startsWith(
        QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2)));
    const IXMLDocument v12 = LoadXMLDocument(file);
    EXPECT_EQ(
        v12.DocumentElement().Attributes(QStringLiteral("FormatVersion")).toString(), QStringLiteral("1.2"));
    content = Children(v12.DocumentElement(), QStringLiteral("Content"))[0];
    const IXMLNode b = PropertyNamed(content, QStringLiteral("blob"));
    // Format 1.2 writes the stored Base64 as it is, without compression.
    EXPECT_EQ(b.Text(), blob64);
    EXPECT_FALSE(b.HasAttribute(QStringLiteral("Compressed")));
    // Format 1.2 drops the User attribute that 1.5 wrote for Color.
    EXPECT_FALSE(PropertyNamed(content, QStringLiteral("Color")).HasAttribute(QStringLiteral("User")));
    // Dates are time stamps; with UTF-16 the names and texts stay as they are.
    EXPECT_EQ(PropertyNamed(content, QStringLiteral("When")).Text(),
        QString::fromLatin1(TqzDateTime::DateTimeToTimeStampStr(46000.5, false)));
    EXPECT_EQ(PropertyNamed(content, QStringLiteral("Grüße")).Text(),
        TqzTypes::VarToStrExt(Variant(QStringLiteral("ä"))));

    // With UTF-8 they are the UTF-8 bytes taken as characters of the ANSI code page.
    ASSERT_TRUE(m->Export(QStringLiteral("f"), file, false, false, QString(), QString(), QString(), false,
        qzCE_UTF8, {}, nullptr, qzPDT_PlainText, false, QByteArray(), false, QString(), qzEFV_V1_2));
    content = Children(LoadXMLDocument(file).DocumentElement(), QStringLiteral("Content"))[0];
    EXPECT_EQ(PropertyNamed(content, AnsiToUnicode(QStringLiteral("Grüße").toUtf8())).Text(),
        AnsiToUnicode(TqzTypes::VarToStrExt(Variant(QStringLiteral("ä"))).toUtf8()));
    EXPECT_EQ(PropertyNamed(content, QStringLiteral("When")).Text(),
        QString::fromLatin1(TqzDateTime::DateTimeToTimeStampStr(46000.5, false)));
}

// A package export to an existing package file adds a Content and keeps its PackageId unless
// overwrite is set.
TEST_P(QzConfigManagerTest, PackageExportAddsContentOrReplacesTheFile)
{
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/p"), QStringLiteral("V"), 1));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.xml"));
    ASSERT_TRUE(Export(*m, QStringLiteral("/p"), file, true));
    const QString firstId
        = LoadXMLDocument(file).DocumentElement().Attributes(QStringLiteral("PackageId")).toString();
    // Without overwrite the second export adds a second Content under the same PackageId.
    ASSERT_TRUE(Export(*m, QStringLiteral("/p"), file, true));
    IXMLNode root = LoadXMLDocument(file).DocumentElement();
    EXPECT_EQ(Children(root, QStringLiteral("Content")).size(), 2U);
    EXPECT_EQ(root.Attributes(QStringLiteral("PackageId")).toString(), firstId);

    // With overwrite the file is written anew, and a new PackageId is made.
    ASSERT_TRUE(Export(*m, QStringLiteral("/p"), file, true, true));
    root = LoadXMLDocument(file).DocumentElement();
    EXPECT_EQ(Children(root, QStringLiteral("Content")).size(), 1U);
    EXPECT_NE(root.Attributes(QStringLiteral("PackageId")).toString(), firstId);

    // A plain export replaces the file too.
    ASSERT_TRUE(Export(*m, QStringLiteral("/p"), file, false));
    ASSERT_TRUE(Export(*m, QStringLiteral("/p"), file, false));
    EXPECT_EQ(Children(LoadXMLDocument(file).DocumentElement(), QStringLiteral("Content")).size(), 1U);
}

// An export that fails midway must leave an existing file byte for byte as before.
TEST_P(QzConfigManagerTest, FailedExportLeavesTheOldFileWhole)
{
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/x/y"), QStringLiteral("V"), 1));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.xml"));
    ASSERT_TRUE(Export(*m, QStringLiteral("/x"), file, false));
    const QByteArray old = qztest::ReadBytes(file);
    ASSERT_FALSE(old.isEmpty());

    // The export stops halfway (the caller's callback fails on the child node).
    const auto stop = [](const QString& CurNode) {
        if (CurNode == u"/x/y")
            throw Exception(QStringLiteral("stopped"));
    };
    // The exception from the callback is caught, its text becomes the message, and Export returns
    // false.
    EXPECT_FALSE(Export(*m, QStringLiteral("/x"), file, false, false, stop));
    EXPECT_EQ(m->Message(), QStringLiteral("stopped"));
    EXPECT_EQ(qztest::ReadBytes(file), old);
    m->RaiseExceptions = true;
    // With RaiseExceptions the exception leaves Export, and the file is still the old one.
    EXPECT_THROW(Export(*m, QStringLiteral("/x"), file, true, true, stop), Exception);
    m->RaiseExceptions = false;
    EXPECT_EQ(qztest::ReadBytes(file), old);

    // A package file that cannot be read is kept as it is.
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Truncated XML that cannot be loaded as a package to add to.
        f.write("<t4Document><Content");
    }
    EXPECT_FALSE(Export(*m, QStringLiteral("/x"), broken, true));
    EXPECT_FALSE(m->Message().isEmpty());
    EXPECT_EQ(qztest::ReadBytes(broken), QByteArray("<t4Document><Content"));
    // Only old.xml and broken.xml remain, so failed exports leave no extra files in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2)
        << QDir(dir.path()).entryList().join(u' ').toStdString();
}

// With the default writer, the backups made before deletions are real exports that can be loaded
// again.
TEST_P(QzConfigManagerTest, DeletionWritesItsBackupThroughTheExport)
{
    // The default writer replaces any writer an earlier test left installed.
    TqzConfigManager::SetBackupWriter(TqzConfigManager::DefaultBackupWriter());
    QTemporaryDir sys;
    cfgtest::TTestRegistry::SetMachine(QStringLiteral("Path"), Variant(sys.path()));
    auto m = Db->Manager();
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/del/b"), QStringLiteral("V"), Variant(QStringLiteral("kept"))));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/del/b/c"), QStringLiteral("W"), 2));
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/del/b"))) << m->Message().toStdString();
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/del/b")));

    QStringList files;
    // The backup is searched in every subfolder of the Path folder, and exactly one is expected.
    for (QDirIterator it(
             sys.path(), { QStringLiteral("t4backup_*.xml") }, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        files << it.next();
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    IXMLNode root = LoadXMLDocument(files[0]).DocumentElement();
    // A backup is a plain export (Type Default) rooted at the deleted key, holding its values and
    // child nodes.
    EXPECT_EQ(root.Attributes(QStringLiteral("Type")).toString(), QStringLiteral("Default"));
    IXMLNode content = Children(root, QStringLiteral("Content"))[0];
    EXPECT_EQ(content.Attributes(QStringLiteral("RootNode")).toString(), QStringLiteral("/del/b"));
    EXPECT_EQ(PropertyNamed(content, QStringLiteral("V")).Text(),
        TqzTypes::VarToStrExt(Variant(QStringLiteral("kept"))));
    EXPECT_TRUE(PropertyNamed(Children(content, QStringLiteral("Node"))[0], QStringLiteral("W")));

    // The values of one node go into the program's folder, without the child nodes.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/del2"), QStringLiteral("X"), 5));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/del2/child"), QStringLiteral("Y"), 6));
    const QString backupDir = QFile::decodeName(TqzTools::GetModulePath()) + QStringLiteral("backup");
    // That folder is shared with other runs, so the files present before are noted to find the one
    // this deletion adds.
    const QStringList before = QDir(backupDir).entryList({ QStringLiteral("t4backup.*.xml") }, QDir::Files);
    ASSERT_TRUE(m->DeleteNodeProperties(QStringLiteral("/del2"))) << m->Message().toStdString();
    QStringList added = QDir(backupDir).entryList({ QStringLiteral("t4backup.*.xml") }, QDir::Files);
    for (const QString& f : before)
        added.removeAll(f);
    ASSERT_EQ(added.size(), 1);
    const QString written = backupDir + u'/' + added[0];
    root = LoadXMLDocument(written).DocumentElement();
    content = Children(root, QStringLiteral("Content"))[0];
    EXPECT_EQ(content.Attributes(QStringLiteral("RootNode")).toString(), QStringLiteral("/del2"));
    EXPECT_TRUE(PropertyNamed(content, QStringLiteral("X")));
    EXPECT_TRUE(Children(content, QStringLiteral("Node")).empty());
    // The file lies outside the temporary folder, so it is removed by hand.
    QFile::remove(written);
}

// Scripts are locked only when protection is asked for and the key lies below /tevra/Scripts; the
// tree in the database keeps its plain script.
TEST_P(QzConfigManagerTest, ExportLocksOpenScriptsOfTheScriptTreeOnly)
{
    auto m = Db->Manager();
    const QString jobs = QStringLiteral("/tevra/Scripts/Jobs");
    const QString other = QStringLiteral("/tevra/Other");
    for (const QString& key : { jobs, other }) {
        ASSERT_TRUE(
            m->SetConfigValue(key, QStringLiteral("Script"), Variant(QStringLiteral("print('hi');"))));
        ASSERT_TRUE(m->SetConfigValue(key, QStringLiteral("ScriptBackup"), Variant(QStringLiteral("old"))));
        ASSERT_TRUE(m->SetConfigValue(key, QStringLiteral("Secured"), Variant(false)));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.xml"));
    struct TCase {
        const char* Name;
        QString Key;
        bool Protect;
        bool Locked;
    };
    for (const TCase& c : { TCase { "script tree", jobs, true, true },
             TCase { "unprotected", jobs, false, false }, TCase { "elsewhere", other, true, false } }) {
        SCOPED_TRACE(c.Name);
        // The last arguments ask for protection with a password; the same file is rewritten for
        // each case.
        ASSERT_TRUE(m->Export(c.Key, file, false, false, QString(), QString(), QString(), false, qzCE_UTF8,
            {}, nullptr, qzPDT_PlainText, c.Protect, QByteArray("secret"), false, QString(), qzEFV_V1_5))
            << m->Message().toStdString();
        const IXMLNode content
            = Children(LoadXMLDocument(file).DocumentElement(), QStringLiteral("Content"))[0];
        const QString script = PropertyNamed(content, QStringLiteral("Script")).Text();
        // Locking drops ScriptBackup and sets Secured to true in the file.
        EXPECT_EQ(bool(PropertyNamed(content, QStringLiteral("ScriptBackup"))), !c.Locked);
        EXPECT_EQ(PropertyNamed(content, QStringLiteral("Secured")).Text(),
            TqzTypes::VarToStrExt(Variant(c.Locked)));
        if (c.Locked) {
            EXPECT_NE(script, QStringLiteral("print('hi');"));
            // The locked text differs from the script but UnlockScript gives the original bytes
            // back.
            EXPECT_EQ(TqzScriptTools::UnlockScript(UnicodeToAnsi(script), true), QByteArray("print('hi');"));
        } else {
            EXPECT_EQ(script, TqzTypes::VarToStrExt(Variant(QStringLiteral("print('hi');"))));
        }
    }
    // The tree itself is not touched.
    EXPECT_EQ(m->GetConfigValue(jobs, QStringLiteral("Script"), 0), Variant(QStringLiteral("print('hi');")));
    EXPECT_TRUE(m->ConfigValueExists(jobs, QStringLiteral("ScriptBackup")));
}

// Rows that loop back (a table without keys): the export stops with the damaged tree instead of
// writing without end, a deletion with backups then deletes nothing, and one without deletes each row.
TEST_P(QzConfigManagerTest, ExportAndDeletionOfALoopingSubtree)
{
    TqzConfigManager::SetBackupWriter(TqzConfigManager::DefaultBackupWriter());
    QTemporaryDir sys;
    cfgtest::TTestRegistry::SetMachine(QStringLiteral("Path"), Variant(sys.path()));
    // Without keys the table takes two rows with the ID A1, which makes the tree loop.
    Db->RecreateWithoutKeys();
    const QString insert = QStringLiteral(
        "INSERT INTO %1 (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('%2', '%3', '%4', '%5', '%6')");
    // r/a/b, and below b the row of a once more: a under b under a.
    for (const auto& row : std::vector<std::array<const char*, 5>> { { "R0", "", "r", "TREE", "" },
             { "A1", "R0", "a", "TREE", "" }, { "V1", "A1", "v", "INT", "1" },
             { "B1", "A1", "b", "TREE", "" }, { "A1", "B1", "a", "TREE", "" } })
        Db->Exec(insert.arg(Db->Table, row[0], row[1], row[2], row[3], row[4]));
    auto m = Db->Manager();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loop.xml"));
    // The export detects A1 again below /r/a/b/a, fails with that path in the message and writes
    // no file.
    EXPECT_FALSE(Export(*m, QStringLiteral("/r"), file, false));
    EXPECT_TRUE(m->Message().startsWith(QStringLiteral("damaged configuration tree: node A1 below /r/a/b/a")))
        << m->Message().toStdString();
    EXPECT_FALSE(QFile::exists(file));

    ASSERT_TRUE(m->BackupChanges);
    // The backup goes through the same export, so it fails and the deletion stops.
    EXPECT_FALSE(m->DeleteConfigTree(QStringLiteral("/r/a")));
    EXPECT_TRUE(m->Message().startsWith(QStringLiteral("backup failed (damaged configuration tree: node A1")))
        << m->Message().toStdString();
    EXPECT_TRUE(m->Message().endsWith(QStringLiteral(")!")));
    const QString rows = QStringLiteral("ID IN ('R0', 'A1', 'V1', 'B1')");
    // Five rows, since A1 is counted twice; nothing was deleted.
    EXPECT_EQ(Db->Count(rows), 5);

    m->BackupChanges = false;
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/r/a"))) << m->Message().toStdString();
    // Without backups every looping row is deleted: both A1 rows, V1 and B1, leaving only R0.
    EXPECT_EQ(Db->Count(rows), 1);
    EXPECT_TRUE(m->NodeExists(QStringLiteral("/r")));
}
