/*
 * Tests the TqzRegistry functions on top of TRegistry, which here keeps its keys in text files
 * inside a folder named by an environment variable. Each test points that variable at its own
 * temporary folder, creates one key, and restores the old value afterwards. The tests read the
 * HKEY_CURRENT_USER file directly to check the exact lines written. They cover typed reads,
 * verified writes, failures, key maintenance, and class-ID look-up under HKEY_LOCAL_MACHINE.
 */
#include "foundation/qzRegistry.h"

#include "foundation/qzConversion.h"
#include "platform/rtl/DateUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The key SetUp creates before each test.
const QString kKey = QStringLiteral("SOFTWARE\\tevra\\Test");

// Every test gets its own registry folder and one existing key.
class QzRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The old value is kept so TearDown can put it back for tests that run later.
        FOld = qgetenv("TEVRA_REGISTRY_ROOT");
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.path()));
        TRegistry reg;
        ASSERT_TRUE(reg.CreateKey(kKey));
    }
    void TearDown() override { qputenv("TEVRA_REGISTRY_ROOT", FOld); }

    static QString UserFile()
    {
        // An empty string stands for a root file that does not exist or cannot be opened.
        QFile f(TRegistry::RootFileName(HKEY_CURRENT_USER));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QString KeySection()
    {
        const QString text = UserFile();
        // The section runs from its header line to the first blank line; the +1 keeps the final
        // newline, so every value line ends in "\n". If the section is last with no blank line
        // after it, indexOf gives -1, the length turns negative, and mid returns the rest of the
        // text.
        const qsizetype start = text.indexOf(QStringLiteral("[HKEY_CURRENT_USER\\") + kKey + "]\n");
        if (start < 0)
            return {};
        const qsizetype end = text.indexOf(QStringLiteral("\n\n"), start);
        return text.mid(start, end - start + 1);
    }

    QTemporaryDir FDir;
    QByteArray FOld;
};

// The type names are compared first, so 300 as an integer and 300.0 as a double do not count as
// the same.
void ExpectSame(const Variant& Actual, const Variant& Expected)
{
    EXPECT_EQ(VarTypeAsText(Actual.VarType()), VarTypeAsText(Expected.VarType()));
    EXPECT_TRUE(Actual == Expected) << VarToStr(Actual).toStdString() << " vs "
                                    << VarToStr(Expected).toStdString();
}

} // namespace

TEST_F(QzRegistryTest, GetValueCreatesTheDefaultOnlyInAnExistingKey)
{
    struct Case {
        const char* Name;
        Variant Default;
        const char* Line;
    };
    // Each default is written when the value is missing: 300 becomes dword:0000012c (hex 12c), the
    // text is quoted, and true becomes dword:00000001.
    const Case cases[] = {
        { "Width", Variant(300), "\"Width\"=dword:0000012c\n" },
        { "Text", Variant(QStringLiteral("abc")), "\"Text\"=\"abc\"\n" },
        { "Flag", Variant(true), "\"Flag\"=dword:00000001\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectSame(TqzRegistry::GetValue(HKEY_CURRENT_USER, kKey, c.Name, c.Default, true), c.Default);
        EXPECT_TRUE(KeySection().contains(QString::fromUtf8(c.Line))) << KeySection().toStdString();
    }

    // The snapshot shows that a missing key is not created even with CanCreate true, and that an
    // existing key gets no value with CanCreate false.
    const QString before = UserFile();
    ExpectSame(TqzRegistry::GetValue(HKEY_CURRENT_USER, "SOFTWARE\\Missing", "Width", Variant(300), true),
        Variant(300));
    EXPECT_FALSE(TqzRegistry::KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Missing"));
    ExpectSame(TqzRegistry::GetValue(HKEY_CURRENT_USER, kKey, "Other", Variant(1), false), Variant(1));
    EXPECT_EQ(UserFile(), before) << "nothing created without CanCreate or without the key";
}

TEST_F(QzRegistryTest, GetValueReadsByTheStoredTypeAndTheKindOfTheDefault)
{
    struct Case {
        const char* Name;
        std::function<void(TRegistry&)> Store;
        Variant Default;
        Variant Expected;
    };
    // The kind of the default decides how stored text is read: a date default makes the text parse
    // as a date.
    const Variant date0 = Variant::FromDate(0);
    const Variant sept10 = Variant::FromDate(EncodeDate(2017, 9, 10));
    // An empty float text gives 0.0, but unreadable text gives the default. Text that is not a
    // date gives date 0, not the default. A dword is returned as Boolean only for a Boolean
    // default, and as integer even for a text default. Multi-strings become lines ending in CR LF,
    // with empty entries skipped and a missing terminator accepted. A dword of the wrong size
    // gives the default.
    const Case cases[] = {
        { "float text", [](TRegistry& r) { r.WriteString("V", "2.5"); }, Variant(7.0), Variant(2.5) },
        { "float of the written form",
            [](TRegistry& r) {
                r.WriteString("V", QString::fromLatin1(TqzConversion::RealToStr(-0.125, -1)));
            },
            Variant(7.0), Variant(-0.125) },
        { "empty float text", [](TRegistry& r) { r.WriteString("V", ""); }, Variant(7.0), Variant(0.0) },
        { "unreadable float", [](TRegistry& r) { r.WriteString("V", "x"); }, Variant(7.0), Variant(7.0) },
        { "iso date", [](TRegistry& r) { r.WriteString("V", "2017-09-10"); }, date0, sept10 },
        { "dotted date", [](TRegistry& r) { r.WriteString("V", "10.09.2017"); }, date0, sept10 },
        { "no date", [](TRegistry& r) { r.WriteString("V", "word"); }, sept10, date0 },
        { "text with integer default", [](TRegistry& r) { r.WriteString("V", "12"); }, Variant(1),
            Variant(QStringLiteral("12")) },
        { "dword as Boolean", [](TRegistry& r) { r.WriteInteger("V", 5); }, Variant(false), Variant(true) },
        { "dword as integer", [](TRegistry& r) { r.WriteInteger("V", 5); }, Variant(QStringLiteral("x")),
            Variant(5) },
        { "multi-string",
            [](TRegistry& r) {
                r.WriteMultiString("V", { "A", "B" });
            },
            Variant(QString()), Variant(QStringLiteral("A\r\nB\r\n")) },
        { "multi-string without its end",
            [](TRegistry& r) { r.WriteRaw("V", REG_MULTI_SZ, QByteArray("A\0\0\0B\0", 6)); },
            Variant(QString()), Variant(QStringLiteral("A\r\nB\r\n")) },
        { "empty multi-string", [](TRegistry& r) { r.WriteMultiString("V", {}); },
            Variant(QStringLiteral("d")), Variant(QString()) },
        { "binary", [](TRegistry& r) { r.WriteBinaryData("V", QByteArray("\0A", 2)); }, Variant(QString()),
            Variant(QByteArray("\0A", 2)) },
        { "qword", [](TRegistry& r) { r.WriteInt64("V", 1LL << 40); }, Variant(0), Variant(1LL << 40) },
        { "dword of the wrong size", [](TRegistry& r) { r.WriteRaw("V", REG_DWORD, "\1\2"); }, Variant(9),
            Variant(9) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegistry reg;
        // The key is opened without creating it, since SetUp made it; each case overwrites the
        // same value "V".
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        c.Store(reg);
        ExpectSame(TqzRegistry::GetValue(HKEY_CURRENT_USER, kKey, "V", c.Default, false), c.Expected);
    }
}

TEST_F(QzRegistryTest, SetValueStoresByKindAndVerifiesWhatItWrote)
{
    struct Case {
        const char* Name;
        Variant Value;
        QString Line;
        bool Verified;
    };
    // Doubles are stored as RealToStr text and dates as yyyy-mm-dd. False, 16-bit and 32-bit
    // numbers become dwords, quotes in text are escaped with a backslash, and Null becomes an
    // empty string. The last field is what SetValue returns after reading the value back and
    // comparing it.
    const Case cases[] = {
        { "double", Variant(2.5),
            "\"double\"=\"" + QString::fromLatin1(TqzConversion::RealToStr(2.5, -1)) + "\"\n", true },
        { "date", Variant::FromDate(EncodeDate(2017, 9, 10)), "\"date\"=\"2017-09-10\"\n", true },
        // The time of day is not written, so what is read back differs.
        { "datetime", Variant::FromDate(EncodeDate(2017, 9, 10) + 0.5), "\"datetime\"=\"2017-09-10\"\n",
            false },
        { "false", Variant(false), "\"false\"=dword:00000000\n", true },
        { "word", Variant(std::uint16_t(65535)), "\"word\"=dword:0000ffff\n", true },
        { "longword", Variant(0xFFFFFFFFu), "\"longword\"=dword:ffffffff\n", true },
        { "text", Variant(QStringLiteral("a \"b\"")), "\"text\"=\"a \\\"b\\\"\"\n", true },
        { "null", Variant::Null(), "\"null\"=\"\"\n", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TqzRegistry::SetValue(HKEY_CURRENT_USER, kKey, c.Name, c.Value, true), c.Verified);
        EXPECT_TRUE(KeySection().contains(c.Line)) << KeySection().toStdString();
    }
    // A number beyond 32 bits is not cut down silently.
    EXPECT_FALSE(TqzRegistry::SetValue(HKEY_CURRENT_USER, kKey, "big", Variant(1LL << 40), false));
    EXPECT_FALSE(TqzRegistry::ValueExists(HKEY_CURRENT_USER, kKey, "big"));
    // SetValue creates the key; the values it writes read back through GetValue.
    EXPECT_TRUE(TqzRegistry::SetValue(HKEY_CURRENT_USER, "SOFTWARE\\New\\Deep", "d", Variant(0.1), true));
    ExpectSame(TqzRegistry::GetValue(HKEY_CURRENT_USER, "SOFTWARE\\New\\Deep", "d", Variant(0.0), false),
        Variant(0.1));
}

TEST_F(QzRegistryTest, FailuresGiveTheDefaultOrFalse)
{
    // A plain file where the registry folder should be: nothing can be written.
    QFile blocker(FDir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The root now lies under a plain file, so no folder can be created there. Every call must
    // fail quietly: false, or the default.
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(blocker.fileName() + "/registry"));
    EXPECT_FALSE(
        TqzRegistry::SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\tevra\\System", "X", Variant(1), false));
    ExpectSame(TqzRegistry::GetValue(HKEY_LOCAL_MACHINE, "SOFTWARE", "X", Variant(4), true), Variant(4));
    EXPECT_FALSE(TqzRegistry::RenameKey(HKEY_LOCAL_MACHINE, "A", "B"));
    TStringList list;
    EXPECT_FALSE(TqzRegistry::GetSubKeys(HKEY_LOCAL_MACHINE, "A", &list, true));
}

TEST_F(QzRegistryTest, MaintenanceOperations)
{
    // Gives kKey a subkey "Sub" holding "S", and the values "A" and "B".
    ASSERT_TRUE(TqzRegistry::SetValue(HKEY_CURRENT_USER, kKey + "\\Sub", "S", Variant(1), false));
    ASSERT_TRUE(TqzRegistry::SetValue(HKEY_CURRENT_USER, kKey, "A", Variant(1), false));
    ASSERT_TRUE(TqzRegistry::SetValue(HKEY_CURRENT_USER, kKey, "B", Variant(2), false));

    TStringList list;
    // A preloaded entry shows whether a call cleared or filled the list.
    list.Add("untouched");
    // Reading values of a missing key succeeds, leaves the list alone and does not create the key.
    // GetSubKeys with its last argument true does create it.
    EXPECT_TRUE(TqzRegistry::GetAttributes(HKEY_CURRENT_USER, "SOFTWARE\\Missing", &list, false));
    EXPECT_EQ(list.CommaText(), "untouched");
    EXPECT_FALSE(TqzRegistry::KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Missing"));
    EXPECT_TRUE(TqzRegistry::GetSubKeys(HKEY_CURRENT_USER, "SOFTWARE\\Missing", &list, true));
    EXPECT_EQ(list.CommaText(), "untouched");
    EXPECT_TRUE(TqzRegistry::KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Missing"));
    // For an existing key the list is replaced, not appended to.
    EXPECT_TRUE(TqzRegistry::GetAttributes(HKEY_CURRENT_USER, kKey, &list, false));
    EXPECT_EQ(list.CommaText(), "A,B");
    EXPECT_TRUE(TqzRegistry::GetSubKeys(HKEY_CURRENT_USER, kKey, &list, false));
    EXPECT_EQ(list.CommaText(), "Sub");
    // Without a list to fill, GetAttributes returns false.
    EXPECT_FALSE(TqzRegistry::GetAttributes(HKEY_CURRENT_USER, kKey, nullptr, false));

    // A missing key counts as success. A missing value in an existing key does not, and names
    // match without case ("a" removes "A").
    EXPECT_TRUE(TqzRegistry::DeleteValue(HKEY_CURRENT_USER, "SOFTWARE\\Nowhere", "A"));
    EXPECT_FALSE(TqzRegistry::DeleteValue(HKEY_CURRENT_USER, kKey, "Nothing"));
    EXPECT_TRUE(TqzRegistry::DeleteValue(HKEY_CURRENT_USER, kKey, "a"));
    EXPECT_FALSE(TqzRegistry::ValueExists(HKEY_CURRENT_USER, kKey, "A"));

    // A failed rename does not leave the target key behind.
    EXPECT_FALSE(TqzRegistry::RenameKey(HKEY_CURRENT_USER, "SOFTWARE\\Nowhere", "SOFTWARE\\Else"));
    EXPECT_FALSE(TqzRegistry::KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Else"));
    EXPECT_TRUE(TqzRegistry::RenameKey(HKEY_CURRENT_USER, kKey, "SOFTWARE\\Renamed"));
    EXPECT_FALSE(TqzRegistry::KeyExists(HKEY_CURRENT_USER, kKey));
    // The subkey and its value move with the renamed key.
    ExpectSame(TqzRegistry::GetValue(HKEY_CURRENT_USER, "SOFTWARE\\Renamed\\Sub", "S", Variant(0), false),
        Variant(1));

    // Deleting removes subkeys as well. A second delete of the now missing key returns false.
    EXPECT_TRUE(TqzRegistry::DeleteKey(HKEY_CURRENT_USER, "SOFTWARE\\Renamed"));
    EXPECT_FALSE(TqzRegistry::KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Renamed\\Sub"));
    EXPECT_FALSE(TqzRegistry::DeleteKey(HKEY_CURRENT_USER, "SOFTWARE\\Renamed"));
}

TEST_F(QzRegistryTest, ClassIdsAreLookedUpInTheClassesView)
{
    const TGUID id = StringToGUID("{0002DF01-0000-0000-C000-000000000046}");
    // Only a key under Software\Classes\CLSID of HKEY_LOCAL_MACHINE makes the ID available. It is
    // written in lower case here and still found.
    EXPECT_FALSE(TqzRegistry::ClassIDAvailable(id));
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.CreateKey("Software\\Classes\\CLSID\\{0002df01-0000-0000-c000-000000000046}"));
    EXPECT_TRUE(TqzRegistry::ClassIDAvailable(id));
    EXPECT_TRUE(TqzRegistry::ClassIDAvailable(QByteArray("{0002DF01-0000-0000-C000-000000000046}")));
    // The text form needs its braces; without them the same ID is not found.
    EXPECT_FALSE(TqzRegistry::ClassIDAvailable(QByteArray("0002DF01-0000-0000-C000-000000000046")));
}
