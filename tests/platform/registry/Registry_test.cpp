/*
 * Tests TRegistry, which keeps each root key as a text file in the registry editor's export form
 * inside the folder named by TEVRA_REGISTRY_ROOT. The fixture points that variable at a fresh
 * temporary folder for every test and restores it afterwards. Its helpers read a root's file, or
 * plant one, directly. Most tests write through one TRegistry, then check the file text or a
 * second TRegistry that parses the file again. Other tests cover imports, damaged files,
 * unwritable folders, the merged classes root and two processes writing at once.
 */
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test gets its own registry folder.
class RegistryTest : public ::testing::Test {
protected:
    // Saves the previous value of TEVRA_REGISTRY_ROOT and points it at the fresh temporary folder,
    // so every TRegistry made in the test reads and writes files only there. The assertion stops
    // the test before any registry call if the folder could not be created.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FOld = qgetenv("TEVRA_REGISTRY_ROOT");
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.path()));
    }
    // Puts back the saved value, so the next test or the rest of the program sees the folder that
    // was set before this test.
    void TearDown() override { qputenv("TEVRA_REGISTRY_ROOT", FOld); }

    // Path of a root key's file: the root name with ".reg" appended, inside the test folder. For
    // example, "HKEY_CURRENT_USER" gives "<folder>/HKEY_CURRENT_USER.reg".
    QString FilePath(const char* Root) const { return FDir.path() + u'/' + QLatin1String(Root) + ".reg"; }
    // Gives an empty array when the file cannot be opened, so a missing file and an empty file
    // compare alike.
    QByteArray FileBytes(const char* Root) const
    {
        QFile f(FilePath(Root));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the root's file with raw bytes. A failed assertion here returns from this helper
    // only, not from the calling test.
    void PutFile(const char* Root, const QByteArray& Bytes) const
    {
        QFile f(FilePath(Root));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }

    // Removed together with its contents when the fixture is destroyed, so no test sees another's
    // files.
    QTemporaryDir FDir;
    // Holds the variable's earlier value between SetUp and TearDown.
    QByteArray FOld;
};

// Encodes text as UTF-16 little-endian with the byte order mark first, low byte before high byte
// for each code unit. For example, "A" gives FF FE 41 00.
QByteArray Utf16Le(const QString& Text)
{
    QByteArray out("\xff\xfe");
    for (QChar c : Text) {
        out += char(c.unicode() & 0xff);
        out += char(c.unicode() >> 8);
    }
    return out;
}

} // namespace

TEST_F(RegistryTest, WritesEveryTypeInTheRegistryEditorFormAndReadsItBack)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("Software\\tevra\\Test", true));
    // An empty value name is the key's default value, written as @= in the file.
    reg.WriteString("", "default");
    reg.WriteString("Quoted", "say \"hi\" in C:\\dir");
    reg.WriteString("Lines", "one\r\ntwo");
    reg.WriteInteger("Width", 300);
    reg.WriteInteger("Negative", -1);
    reg.WriteInt64("Big", 0x123456789abcdefLL);
    reg.WriteBinaryData("Bytes", QByteArray("\x00\x41", 2));
    reg.WriteExpandString("Path", "%HOME%\\x");
    reg.WriteMultiString("List", { "A", "B" });
    // Forty bytes make the hex list too long for one line, so the wrapped form below is exercised.
    reg.WriteBinaryData("Long", QByteArray(40, '\x7f'));

    // The file is read as UTF-8 text with LF line ends, which the expected snippets assume.
    const QString text = QString::fromUtf8(FileBytes("HKEY_CURRENT_USER"));
    // Each snippet is matched on its own as a substring. The parent key Software gets its own
    // empty section header. Quotes and backslashes in a plain string are escaped. A string holding
    // CR LF is stored as hex(1) UTF-16 code units ending in a NUL pair. 300 is 0x12c, padded to
    // eight hex digits; -1 is ffffffff. The 64-bit value is written low byte first. The 40-byte
    // list breaks after 22 bytes with a backslash and goes on indented by two blanks.
    const char* expected[] = {
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n",
        "[HKEY_CURRENT_USER\\Software\\tevra\\Test]\n@=\"default\"\n",
        "\"Quoted\"=\"say \\\"hi\\\" in C:\\\\dir\"\n",
        "\"Lines\"=hex(1):6f,00,6e,00,65,00,0d,00,0a,00,74,00,77,00,6f,00,00,00\n",
        "\"Width\"=dword:0000012c\n",
        "\"Negative\"=dword:ffffffff\n",
        "\"Big\"=hex(b):ef,cd,ab,89,67,45,23,01\n",
        "\"Bytes\"=hex:00,41\n",
        "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,5c,00,78,00,00,00\n",
        "\"List\"=hex(7):41,00,00,00,42,00,00,00,00,00\n",
        "\"Long\"=hex:7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,\\\n  7f,",
    };
    for (const char* line : expected)
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n--- in ---\n" << text.toStdString();

    // A second object parses the file afresh, so the values checked below come from the written
    // text rather than the writer's memory.
    TRegistry again(KEY_READ);
    ASSERT_TRUE(again.OpenKeyReadOnly("Software\\tevra\\Test"));
    EXPECT_EQ(again.ReadString(""), "default");
    EXPECT_EQ(again.ReadString("Quoted"), "say \"hi\" in C:\\dir");
    EXPECT_EQ(again.ReadString("Lines"), "one\r\ntwo");
    EXPECT_EQ(again.ReadInteger("Width"), 300);
    EXPECT_EQ(again.ReadInteger("Negative"), -1);
    EXPECT_EQ(again.ReadInt64("Big"), 0x123456789abcdefLL);
    EXPECT_EQ(again.ReadBinaryData("Bytes"), QByteArray("\x00\x41", 2));
    EXPECT_EQ(again.ReadString("Path"), "%HOME%\\x");
    // ReadString returns the stored %HOME% unchanged; only ReadExpandString replaces it from the
    // environment.
    EXPECT_EQ(again.ReadExpandString("Path"), qEnvironmentVariable("HOME") + "\\x");
    EXPECT_EQ(again.ReadMultiString("List"), QStringList({ "A", "B" }));
    EXPECT_EQ(again.ReadBinaryData("Long"), QByteArray(40, '\x7f'));
    EXPECT_EQ(again.GetDataType("Width"), rdInteger);
    EXPECT_EQ(again.GetDataType("Path"), rdExpandString);
    // A multi-string value and a missing value both report rdUnknown, but only the missing one
    // gives size -1 below.
    EXPECT_EQ(again.GetDataType("List"), rdUnknown);
    EXPECT_EQ(again.GetDataType("Missing"), rdUnknown);
    EXPECT_EQ(again.GetDataSize("Bytes"), 2);
    EXPECT_EQ(again.GetDataSize("Missing"), -1);
    // Names come back in the order they were written, with the default value's empty name first.
    EXPECT_EQ(again.GetValueNames(),
        QStringList({ "", "Quoted", "Lines", "Width", "Negative", "Big", "Bytes", "Path", "List", "Long" }));
}

TEST_F(RegistryTest, TypedReadsRaiseOnTheWrongTypeAndMissingIntegers)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T", true));
    reg.WriteString("Text", "5");
    reg.WriteInteger("Number", 5);
    // Integer reads throw both on a string value and on a missing name. ReadString of a missing
    // name gives an empty string instead of throwing.
    EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Number"), ERegistryException);
    EXPECT_THROW(reg.ReadBinaryData("Text"), ERegistryException);
    EXPECT_EQ(reg.ReadString("Missing"), "");
    // The stored integer 5 reads as true.
    EXPECT_TRUE(reg.ReadBool("Number"));
    EXPECT_FALSE(reg.ValueExists("Missing"));
    EXPECT_FALSE(reg.DeleteValue("Missing"));
    // Value names match without regard to case, so "text" deletes the value written as "Text".
    EXPECT_TRUE(reg.DeleteValue("text"));
    EXPECT_FALSE(reg.ValueExists("Text"));
}

TEST_F(RegistryTest, CaseAndSlashVariantsReachTheSameKeyAndKeepTheFirstCase)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Tevra\\Settings", true));
        reg.WriteInteger("TreePanWidth", 1);
    }
    struct Case {
        const char* Key;
        const char* Value;
    };
    const Case cases[] = {
        { "Software\\Tevra\\Settings", "TreePanWidth" },
        { "\\SOFTWARE\\tevra\\settings\\", "treepanwidth" },
        { "software\\\\TEVRA\\\\Settings", "TREEPANWIDTH" },
        { "\\\\Software\\Tevra\\\\\\Settings\\\\", "TreePanWidth" },
    };
    // Each case reads the number the previous case wrote, then writes the next. The reads see 1,
    // 2, 3, 4 and the last write leaves 5, which only holds if every spelling reached the same
    // entry.
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        TRegistry reg;
        EXPECT_TRUE(reg.KeyExists(c.Key));
        ASSERT_TRUE(reg.OpenKey(c.Key, false));
        // CurrentPath is the requested path in the caller's case with empty pieces dropped. For
        // example, "\\SOFTWARE\\tevra\\settings\\" gives "SOFTWARE\\tevra\\settings".
        EXPECT_EQ(reg.CurrentPath(), QString(c.Key).split('\\', Qt::SkipEmptyParts).join('\\'));
        EXPECT_EQ(reg.ReadInteger(c.Value), n);
        reg.WriteInteger(c.Value, ++n);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("software", false));
    // The stored name keeps the case of the first write, "Tevra", whatever spelling later calls
    // used.
    EXPECT_EQ(reg.GetKeyNames(), QStringList({ "Tevra" }));
    const QString text = QString::fromUtf8(FileBytes("HKEY_CURRENT_USER"));
    EXPECT_TRUE(
        text.contains("[HKEY_CURRENT_USER\\Software\\Tevra\\Settings]\n\"TreePanWidth\"=dword:00000005\n"))
        << text.toStdString();
    // A single section header shows that no case variant created a second key.
    EXPECT_EQ(text.count("Settings]"), 1);
}

TEST_F(RegistryTest, KeysOpenRelativeToTheOpenKeyUnlessRooted)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("A", true));
    ASSERT_TRUE(reg.OpenKey("B", true));
    EXPECT_EQ(reg.CurrentPath(), "A\\B");
    EXPECT_TRUE(reg.KeyExists("\\A\\B"));
    // With A\B open, "A" is looked up below it, as A\B\A, which does not exist. A leading
    // backslash starts at the root instead.
    EXPECT_FALSE(reg.KeyExists("A"));
    ASSERT_TRUE(reg.OpenKey("\\C", true));
    EXPECT_EQ(reg.CurrentPath(), "C");
    reg.CloseKey();
    // After CloseKey, relative paths start at the root again.
    EXPECT_TRUE(reg.KeyExists("A\\B"));
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
    // A failed open leaves no key open at all, not the previous one.
    EXPECT_FALSE(reg.HasCurrentKey());
}

TEST_F(RegistryTest, ReadOnlyKeysAndKeysNotOpenRefuseWrites)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\T", true));
        reg.WriteString("X", "1");
    }
    // Snapshot used at the end to show that the refused calls did not touch the file.
    const QByteArray before = FileBytes("HKEY_CURRENT_USER");
    TRegistry reg;
    // No key is open yet, so the write has no target and throws.
    EXPECT_THROW(reg.WriteString("X", "2"), ERegistryException);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\T"));
    // Read-only opening drops KEY_SET_VALUE from the access mask. Writes then throw with
    // ERROR_ACCESS_DENIED, and deletes return false.
    EXPECT_EQ(reg.Access() & KEY_SET_VALUE, 0u);
    EXPECT_THROW(reg.WriteString("X", "2"), ERegistryException);
    EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(reg.DeleteValue("X"));
    EXPECT_EQ(FileBytes("HKEY_CURRENT_USER"), before);
}

TEST_F(RegistryTest, NamesThatWouldBreakTheFileAreRefused)
{
    TRegistry reg;
    // A line break in a key name would split its section header, so opening fails with
    // ERROR_INVALID_PARAMETER. A line break in a value name throws instead.
    EXPECT_FALSE(reg.OpenKey("Software\\Bad\nKey", true));
    EXPECT_EQ(reg.LastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(reg.OpenKey("Software\\Good", true));
    EXPECT_THROW(reg.WriteString("line\nbreak", "x"), ERegistryException);
    // Brackets, a quote, a backslash and @ in a value name must be escaped on writing, since a
    // separate object reads back exactly this name.
    reg.WriteString("]\"\\@", "[x]");
    TRegistry again;
    ASSERT_TRUE(again.OpenKey("Software\\Good", false));
    EXPECT_EQ(again.GetValueNames(), QStringList({ "]\"\\@" }));
    EXPECT_EQ(again.ReadString("]\"\\@"), "[x]");
}

TEST_F(RegistryTest, ImportsARegistryEditorExport)
{
    // UTF-16 LE with BOM and CR LF, as the registry editor writes it, with comments, wrapped hex
    // lists, an abbreviated root, a foreign root and both deletion forms.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n"
                                        "\r\n"
                                        "; exported\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\tevra\\TranslationManager]\r\n"
                                        "\"WinSizeStr\"=\"10;20;800;600;0;0\"\r\n"
                                        "\"TreePanWidth\"=dword:000001F4\r\n"
                                        "\"Gone\"=\"x\"\r\n"
                                        "\"Gone\"=-\r\n"
                                        "\"Multi\"=hex(7):41,00,00,00,\\\r\n"
                                        "  42,00,00,00,00,00\r\n"
                                        "@=\"d\u00e9faut\"\r\n"
                                        "\r\n"
                                        "[HKCU\\Software\\tevra\\Old]\r\n"
                                        "\"X\"=\"1\"\r\n"
                                        "\r\n"
                                        "[-HKEY_CURRENT_USER\\Software\\tevra\\Old]\r\n"
                                        "\r\n"
                                        "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                                        "\"Kept\"=dword:00000001\r\n");
    // The file is in place before any TRegistry exists, so the first open has to parse it.
    PutFile("HKEY_CURRENT_USER", Utf16Le(text));

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\tevra\\TranslationManager", false));
    EXPECT_EQ(reg.ReadString("WinSizeStr"), "10;20;800;600;0;0");
    // dword:000001F4 is 500, so upper-case hex digits are accepted.
    EXPECT_EQ(reg.ReadInteger("TreePanWidth"), 500);
    // The later "Gone"=- line deletes the value defined on the line before it.
    EXPECT_FALSE(reg.ValueExists("Gone"));
    EXPECT_EQ(reg.ReadMultiString("Multi"), QStringList({ "A", "B" }));
    EXPECT_EQ(reg.ReadString(""),
        QString::fromUtf8("d\xc3\xa9"
                          "faut"));
    // The abbreviated HKCU section names this root, and the later [-...] header removes that key
    // together with its value.
    EXPECT_FALSE(reg.KeyExists("\\Software\\tevra\\Old"));
    // The foreign root is not part of this root key, yet survives a rewrite.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Other"));

    // Any write rewrites the whole file in the program's own form, with LF line ends, as the
    // header check below shows.
    reg.WriteInteger("TreePanWidth", 1);
    const QString rewritten = QString::fromUtf8(FileBytes("HKEY_CURRENT_USER"));
    EXPECT_TRUE(rewritten.startsWith("Windows Registry Editor Version 5.00\n"));
    // The HKEY_LOCAL_MACHINE section, invisible through this root, is carried over unchanged by
    // the rewrite.
    EXPECT_TRUE(rewritten.contains("[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"Kept\"=dword:00000001\n"));
    TRegistry again;
    ASSERT_TRUE(again.OpenKey("Software\\tevra\\TranslationManager", false));
    EXPECT_EQ(again.ReadInteger("TreePanWidth"), 1);
    EXPECT_EQ(again.ReadString(""),
        QString::fromUtf8("d\xc3\xa9"
                          "faut"));
}

TEST_F(RegistryTest, AFileThatCannotBeParsedReadsAsEmptyAndIsNeverOverwritten)
{
    // Each text has a fault that stops parsing: no header, a dword with non-hex digits, an
    // unterminated string, a value before any section, an unknown root name, and a byte that is
    // not valid UTF-8.
    const QByteArray cases[] = {
        "not a registry file\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"X\"=dword:xyz\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"X\"=\"unterminated\n",
        "Windows Registry Editor Version 5.00\n\n\"X\"=\"value before any key\"\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_NOWHERE\\A]\n",
        QByteArray("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A\xff]\n"),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        PutFile("HKEY_CURRENT_USER", bytes);
        TRegistry reg;
        // A file that fails to parse reads as an empty tree, while every call that would write
        // fails. OpenKey with create sets ERROR_INVALID_DATA, CreateKey throws, and DeleteKey
        // returns false.
        EXPECT_FALSE(reg.KeyExists("A"));
        EXPECT_FALSE(reg.OpenKey("A", true));
        EXPECT_EQ(reg.LastError(), ERROR_INVALID_DATA);
        EXPECT_THROW(reg.CreateKey("B"), ERegistryException);
        // Opening the root read-only still succeeds, so readers carry on and simply find no keys.
        ASSERT_TRUE(reg.OpenKeyReadOnly(""));
        EXPECT_TRUE(reg.GetKeyNames().isEmpty());
        EXPECT_FALSE(reg.DeleteKey("A"));
        // Byte-for-byte unchanged, so a damaged file is never replaced by an empty one.
        EXPECT_EQ(FileBytes("HKEY_CURRENT_USER"), bytes);
    }
    // Hidden files are listed too, so a dot-named temporary left by a refused write would change
    // the count.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary files left";
}

TEST_F(RegistryTest, AnUnwritableFolderFailsLikeADeniedAccess)
{
    // A plain file where the folder should be: no one, root included, can write below it.
    PutFile("blocker", "");
    // The new root lies below a regular file, so no folder can ever be created there.
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FilePath("blocker") + "/registry"));
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKey("Software\\tevra\\System", true));
    EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED);
    // OpenKey without create still asks for write access, which the folder cannot give.
    // OpenKeyReadOnly succeeds and shows an empty tree.
    EXPECT_FALSE(reg.OpenKey("", false)) << "full access is refused";
    EXPECT_TRUE(reg.OpenKeyReadOnly("")) << "reading still works";
    EXPECT_FALSE(reg.KeyExists("Software"));
}

TEST_F(RegistryTest, DeleteAndMoveWorkOnWholeSubtrees)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Old\\Sub", true));
    reg.WriteString("S", "sub");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Old", false));
    reg.WriteInteger("I", 7);
    reg.CloseKey();

    // With true as the third argument the source is removed, so the whole subtree, values and
    // subkeys, ends up only under the new name.
    reg.MoveKey("Software\\Old", "Software\\New", true);
    EXPECT_FALSE(reg.KeyExists("Software\\Old"));
    ASSERT_TRUE(reg.OpenKey("Software\\New", false));
    EXPECT_EQ(reg.ReadInteger("I"), 7);
    EXPECT_EQ(reg.GetKeyNames(), QStringList({ "Sub" }));
    ASSERT_TRUE(reg.OpenKey("Sub", false));
    EXPECT_EQ(reg.ReadString("S"), "sub");
    reg.CloseKey();

    // Moving a key below itself throws and leaves the tree as it was. Moving a key that does not
    // exist does nothing and throws nothing.
    EXPECT_THROW(reg.MoveKey("Software\\New", "Software\\New\\Sub\\Deeper", true), ERegistryException);
    EXPECT_TRUE(reg.KeyExists("Software\\New\\Sub"));
    EXPECT_NO_THROW(reg.MoveKey("Software\\Missing", "Software\\Other", true));
    EXPECT_FALSE(reg.KeyExists("Software\\Other"));

    // A move that only changes case renames the key: "NEW" is then the only subkey listed.
    reg.MoveKey("software\\new", "Software\\NEW", true);
    ASSERT_TRUE(reg.OpenKey("Software", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList({ "NEW" }));
    reg.CloseKey();

    EXPECT_TRUE(reg.DeleteKey("Software\\New"));
    EXPECT_FALSE(reg.KeyExists("Software\\New\\Sub"));
    // A second delete of the same key returns false, and so does deleting the root itself.
    EXPECT_FALSE(reg.DeleteKey("Software\\New"));
    EXPECT_FALSE(reg.DeleteKey(""));
}

TEST_F(RegistryTest, ClassesRootMergesTheUsersClassesOverTheMachines)
{
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    // The machine defines .txt with two values and .doc with one; the user defines only the
    // default value of .txt.
    ASSERT_TRUE(machine.OpenKey("Software\\Classes\\.txt", true));
    machine.WriteString("", "txtfile");
    machine.WriteString("Content Type", "text/plain");
    ASSERT_TRUE(machine.OpenKey("\\Software\\Classes\\.doc", true));
    machine.WriteString("", "docfile");
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("Software\\Classes\\.txt", true));
    user.WriteString("", "mytxt");

    TRegistry view;
    view.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(view.OpenKey("", false));
    // The view lists the subkeys of both sides together, each name once.
    EXPECT_EQ(view.GetKeyNames(), QStringList({ ".doc", ".txt" }));
    ASSERT_TRUE(view.OpenKey(".TXT", false));
    // For .TXT the user's default value wins over the machine's. "Content Type", which only the
    // machine has, is still read through.
    EXPECT_EQ(view.ReadString(""), "mytxt");
    EXPECT_EQ(view.ReadString("Content Type"), "text/plain");

    // A key the user has is written there; any other goes to the machine.
    view.WriteString("Perceived", "text");
    EXPECT_TRUE(user.ValueExists("Perceived"));
    ASSERT_TRUE(view.OpenKey("\\.doc", false));
    view.WriteString("Perceived", "document");
    ASSERT_TRUE(machine.OpenKey("\\Software\\Classes\\.doc", false));
    EXPECT_EQ(machine.ReadString("Perceived"), "document");

    view.CloseKey();
    // Deleting through the view removes the key on both sides, as the machine check below
    // confirms.
    EXPECT_TRUE(view.DeleteKey(".txt"));
    EXPECT_FALSE(view.KeyExists(".txt"));
    EXPECT_FALSE(machine.KeyExists("\\Software\\Classes\\.txt"));
}

// Run by ConcurrentProcessesLoseNoWrites in two child processes of this test program.
TEST(RegistryChild, WritesItsShareWhenAsked)
{
    // The child is recognised by the variable the parent sets. Its value, "a" or "b", is also the
    // prefix of the child's value names.
    const QString prefix = qEnvironmentVariable("QZ_REGISTRY_CHILD");
    if (prefix.isEmpty())
        GTEST_SKIP() << "runs only as a child of ConcurrentProcessesLoseNoWrites";
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Load", true));
    // Five hundred separate writes give the two children many chances to overlap.
    for (int i = 0; i < 500; ++i)
        reg.WriteInteger(prefix + QString::number(i), i);
}

TEST_F(RegistryTest, ConcurrentProcessesLoseNoWrites)
{
    QProcess children[2];
    const QString prefixes[2] = { "a", "b" };
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QZ_REGISTRY_CHILD", prefixes[i]);
        env.insert("TEVRA_REGISTRY_ROOT", FDir.path());
        children[i].setProcessEnvironment(env);
        children[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both children run this same test program, filtered to the child test, against the
        // parent's temporary folder.
        children[i].start(QCoreApplication::applicationFilePath(),
            { "--gtest_filter=RegistryChild.WritesItsShareWhenAsked", "--gtest_brief=1" });
    }
    for (QProcess& child : children) {
        // Waits up to 600000 ms, ten minutes, for each child.
        ASSERT_TRUE(child.waitForFinished(600000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Load"));
    const QStringList names = reg.GetValueNames();
    // A thousand names means neither process replaced the file with a copy that lacked the other's
    // values.
    EXPECT_EQ(names.size(), 1000);
    // i takes the values 0 and 499, the first and last value each child wrote.
    for (int i = 0; i < 500; i += 499) {
        EXPECT_EQ(reg.ReadInteger("a" + QString::number(i)), i);
        EXPECT_EQ(reg.ReadInteger("b" + QString::number(i)), i);
    }
}

TEST_F(RegistryTest, AWriterRemovesTheTemporaryFilesAKilledWriterLeftBehind)
{
    // The stale names are a dot, the root's file name and a six-character suffix of letters and
    // digits. The kept names differ by root, by lacking the dot, by an eight-character suffix or
    // by punctuation in it.
    const char* const stale[] = { ".HKEY_CURRENT_USER.reg.AbC123", ".HKEY_CURRENT_USER.reg.zzzzzz" };
    // Another root's file, a backup and a name of another form are not a writer's temporaries.
    const char* const kept[] = { ".HKEY_LOCAL_MACHINE.reg.aaaaaa", "HKEY_CURRENT_USER.reg.bak",
        ".HKEY_CURRENT_USER.reg.toolong1", ".HKEY_CURRENT_USER.reg.a-b_c." };
    const auto path = [&](const char* name) { return FDir.path() + u'/' + QLatin1String(name); };
    for (const char* name : { stale[0], stale[1], kept[0], kept[1], kept[2], kept[3] }) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a file");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\tevra", true));
    // This write must delete the two stale temporaries of its own root and leave the four other
    // files in place.
    reg.WriteString("Name", "value");
    for (const char* name : stale)
        EXPECT_FALSE(QFile::exists(path(name))) << name;
    for (const char* name : kept)
        EXPECT_TRUE(QFile::exists(path(name))) << name;
    EXPECT_EQ(reg.ReadString("Name"), "value");
}
