#include "foundation/qzAnsiStringList.h"
#include "platform/rtl/Collation.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> Items(const TAnsiStrings& List)
{
    return List.ToList();
}

} // namespace

TEST(qzAnsiStringList, TextJoinsWithCrLfAndSplitsEveryBreak)
{
    TAnsiStringList list { "a", "b" };
    EXPECT_EQ(list.Text(), QByteArray("a\r\nb\r\n"));
    list.SetText("x\ry\n\r\nz");
    EXPECT_EQ(Items(list), (QList<QByteArray> { "x", "y", "", "z" }));
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    list.SetText(static_cast<const char*>("p\r\nq"));
    EXPECT_EQ(Items(list), (QList<QByteArray> { "p", "q" }));
    const auto copy = list.GetText();
    EXPECT_STREQ(copy.get(), "p\r\nq\r\n");
}

TEST(qzAnsiStringList, DelimitedAndCommaText)
{
    TAnsiStringList list { "a b", "c", "" };
    EXPECT_EQ(list.DelimitedText(), QByteArray("\"a b\",c,"));
    list.SetCommaText("a b,c,");
    EXPECT_EQ(Items(list), (QList<QByteArray> { "a", "b", "c", "" }));
    TAnsiStringList single { "" };
    EXPECT_EQ(single.CommaText(), QByteArray("\"\""));

    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    list.SetDelimitedText("'x;y' z;;");
    EXPECT_EQ(Items(list), (QList<QByteArray> { "x;y", "z", "", "" }));
    EXPECT_EQ(list.CommaText(), QByteArray("x;y,z,,"));
    EXPECT_EQ(list.DelimitedText(), QByteArray("'x;y';z;;"));
    EXPECT_EQ(list.Delimiter(), ';'); // the comma text leaves the list's own settings
}

TEST(qzAnsiStringList, SortedDuplicatesModesCompareByTheLocale)
{
    SetCollationLocale(QStringLiteral("de_DE"));
    struct Case {
        const char* name;
        TDuplicates mode;
        bool caseSensitive;
        QList<QByteArray> expected;
        int index;
        bool raises;
    };
    const Case cases[] = {
        { "ignore", dupIgnore, false, { "apfel", "\xC4rger", "birne" }, 0, false },
        { "ignore, case sensitive", dupIgnore, true, { "apfel", "Apfel", "\xC4rger", "birne" }, 1, false },
        { "accept: before the first equal entry", dupAccept, false, { "APFEL", "apfel", "\xC4rger", "birne" },
            0, false },
        { "error", dupError, false, { "apfel", "\xC4rger", "birne" }, -1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAnsiStringList list;
        list.SetCaseSensitive(c.caseSensitive);
        list.SetSorted(true);
        list.SetDuplicates(c.mode);
        list.Add("birne");
        list.Add("\xC4rger"); // Ä between a and b, not after z as in byte order
        list.Add("apfel");
        int index = -1;
        try {
            index = list.Add(c.caseSensitive ? "Apfel" : "APFEL");
            EXPECT_FALSE(c.raises);
        } catch (const EStringListError& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(e.Message(), QStringLiteral("In der Stringliste sind Duplikate nicht erlaubt"));
        }
        EXPECT_EQ(Items(list), c.expected);
        if (!c.raises) {
            EXPECT_EQ(index, c.index);
        }
    }
    SetCollationLocale(QString());
}

TEST(qzAnsiStringList, ErrorsCarryTheGermanTexts)
{
    TAnsiStringList list { "a" };
    TAnsiStringList sorted { "a" };
    sorted.SetSorted(true);
    struct Case {
        const char* name;
        std::function<void()> call;
        QString message;
    };
    const Case cases[] = {
        { "get", [&] { (void)list.Get(1); }, QStringLiteral("Listenindex überschreitet das Maximum (1)") },
        { "exchange", [&] { list.Exchange(0, -1); },
            QStringLiteral("Listenindex überschreitet das Maximum (-1)") },
        { "insert past count", [&] { list.Insert(2, "x"); },
            QStringLiteral("Listenindex überschreitet das Maximum (2)") },
        { "insert sorted", [&] { sorted.Insert(0, "x"); },
            QStringLiteral("Operation für sortierte Listen nicht zulässig") },
        { "put sorted", [&] { sorted.SetStrings(0, "x"); },
            QStringLiteral("Operation für sortierte Listen nicht zulässig") },
        { "move sorted", [&] { sorted.Move(0, 1); },
            QStringLiteral("Operation für sortierte Listen nicht zulässig") },
        { "adapter", [&] { list.SetStringsAdapter(reinterpret_cast<IStringsAdapter*>(&list)); },
            QStringLiteral("String list adapters are not supported") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_EQ(sorted.Count(), 1); // the refused move lost nothing
}

TEST(qzAnsiStringList, NamesValuesAndConversion)
{
    TAnsiStringList list { "key=1", "other=a=b" };
    EXPECT_EQ(list.Values("Key"), QByteArray("1"));
    EXPECT_EQ(list.ValueFromIndex(1), QByteArray("a=b"));
    EXPECT_EQ(list.ValueFromIndex(-1), QByteArray());
    list.SetValueFromIndex(-1, "v");
    EXPECT_EQ(list.Get(2), QByteArray("=v"));
    list.SetValues("other", "");
    EXPECT_EQ(list.IndexOfName("other"), -1);

    TStrings* destination = new TStringList { "x", "y", "z" };
    std::unique_ptr<TStrings> owner(destination);
    TAnsiStringList two { "\xC4pfel", "b" };
    EXPECT_EQ(two.toTStrings(*destination), 5);
    EXPECT_EQ(destination->Get(3), QString::fromUtf8("Äpfel"));
    EXPECT_TRUE(two.Equals(TAnsiStringList { "\xC4pfel", "b" }));
    EXPECT_FALSE(two.Equals(TAnsiStringList { "\xE4pfel", "b" })); // byte for byte
}

TEST(qzAnsiStringList, FilesAndStreamsHoldTheRawBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    TAnsiStringList list { "\xC4", "b" };
    list.SaveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xC4\r\nb\r\n"));
    file.close();

    TAnsiStringList back;
    back.LoadFromFile(path);
    EXPECT_TRUE(back.Equals(list));

    QBuffer buffer;
    buffer.setData("skip\nx\ny");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5); // from the stream's position on
    back.LoadFromStream(buffer);
    EXPECT_EQ(Items(back), (QList<QByteArray> { "x", "y" }));

    EXPECT_THROW(back.LoadFromFile(dir.filePath("missing.txt")), EFOpenError);
    EXPECT_THROW(back.SaveToFile(dir.filePath("no/such/folder.txt")), EFCreateError);
}

TEST(qzAnsiStringList, AssignCopiesSettingsAndEntries)
{
    TAnsiStringList source { "a", "b" };
    source.SetDelimiter(';');
    source.SetNameValueSeparator(':');
    int object = 0;
    source.SetObjects(1, &object);
    TAnsiStringList target { "old" };
    int changes = 0;
    target.SetOnChange([&](TAnsiStringList::Base&) { ++changes; });
    target.Assign(source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Items(target), Items(source));
    EXPECT_EQ(target.Objects(1), &object);
    EXPECT_EQ(target.Delimiter(), ';');
    EXPECT_EQ(target.NameValueSeparator(), ':');
}
