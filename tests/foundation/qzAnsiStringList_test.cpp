/*
 * Tests a list of byte strings against its text, delimited and name-value forms, its German error
 * texts, its file and stream formats, and above all its locale-aware sorting. The list's own Sort
 * and Find, which compare through sort keys made per entry, are checked against CustomSort and a
 * binary search written here that go only through CompareStrings. Entries come from a seeded
 * generator, so every run sees the same mixed texts, and each entry carries its input position as
 * object so the order of equal texts can be compared. Tests that set a collation locale clear it
 * again at their end.
 */
#include "foundation/qzAnsiStringList.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Collation.h"
#include "qzTestLists.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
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
    // Every entry, the last included, is followed by CR LF.
    EXPECT_EQ(list.Text(), QByteArray("a\r\nb\r\n"));
    // CR, LF and CR LF each end an entry: "\n" ends y and the following "\r\n" ends an empty
    // entry, giving four entries.
    list.SetText("x\ry\n\r\nz");
    EXPECT_EQ(Items(list), (QList<QByteArray> { "x", "y", "", "z" }));
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    // The cast picks the overload taking a plain C string, which must split the same way.
    list.SetText(static_cast<const char*>("p\r\nq"));
    EXPECT_EQ(Items(list), (QList<QByteArray> { "p", "q" }));
    // GetText hands back an owned copy whose C string holds the same text, trailing CR LF
    // included.
    const auto copy = list.GetText();
    EXPECT_STREQ(copy.get(), "p\r\nq\r\n");
}

TEST(qzAnsiStringList, DelimitedAndCommaText)
{
    TAnsiStringList list { "a b", "c", "" };
    // The entry with a space is quoted, and the empty last entry leaves nothing after the final
    // comma.
    EXPECT_EQ(list.DelimitedText(), QByteArray("\"a b\",c,"));
    // Reading comma text also splits at a space outside quotes, so "a b" becomes two entries; the
    // trailing comma adds an empty fourth.
    list.SetCommaText("a b,c,");
    EXPECT_EQ(Items(list), (QList<QByteArray> { "a", "b", "c", "" }));
    TAnsiStringList single { "" };
    // One empty entry is written as two quote signs, so it differs from the empty text.
    EXPECT_EQ(single.CommaText(), QByteArray("\"\""));

    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // With ';' and a single quote, the quoted part keeps its ';', the space after it still splits,
    // and the two final delimiters add two empty entries.
    list.SetDelimitedText("'x;y' z;;");
    EXPECT_EQ(Items(list), (QList<QByteArray> { "x;y", "z", "", "" }));
    // CommaText uses ',' and leaves "x;y" unquoted, while DelimitedText with ';' quotes it.
    EXPECT_EQ(list.CommaText(), QByteArray("x;y,z,,"));
    EXPECT_EQ(list.DelimitedText(), QByteArray("'x;y';z;;"));
    EXPECT_EQ(list.Delimiter(), ';'); // reading the comma text leaves the list's own settings

    // Setting it makes "," and the double quote the list's own, and they stay.
    list.SetCommaText("p,q");
    EXPECT_EQ(list.Delimiter(), ',');
    EXPECT_EQ(list.QuoteChar(), '"');
    list.Add("r s");
    EXPECT_EQ(list.DelimitedText(), QByteArray("p,q,\"r s\""));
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
    // Each case adds the same three entries, then one equal to "apfel" without case. Expected
    // index: 0 when ignored (the existing entry), 1 when the case-sensitive "Apfel" sorts after
    // "apfel", 0 for dupAccept, which inserts before the first equal entry; dupError throws and
    // leaves the three entries as they were.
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
        // Sorted is set before any Add, so every Add takes the sorted insertion.
        list.SetSorted(true);
        list.SetDuplicates(c.mode);
        list.Add("birne");
        list.Add("\xC4rger"); // Ä between a and b, not after z as in byte order
        list.Add("apfel");
        // Stays -1 when Add throws, which is why index is only checked for cases that do not
        // raise.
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
    // Index errors name the index passed: 1 is past the one entry, -1 is below zero, 2 is past the
    // end for Insert. The sorted list refuses every positioned write: Insert, SetStrings and Move.
    // The adapter cast only supplies a non-null pointer for the call to refuse.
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
        // A call that returns instead of throwing is marked by ADD_FAILURE below.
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
    // Names match without case here, so "Key" finds "key=1".
    EXPECT_EQ(list.Values("Key"), QByteArray("1"));
    // Only the first '=' separates, so the value keeps "a=b".
    EXPECT_EQ(list.ValueFromIndex(1), QByteArray("a=b"));
    EXPECT_EQ(list.ValueFromIndex(-1), QByteArray());
    list.Add("plain"); // no separator: the text after length(name) + 1 characters
    EXPECT_EQ(list.ValueFromIndex(2), QByteArray("lain"));
    list.Delete(2);
    // Index -1 appends a new entry made of the separator and the value, here at index 2.
    list.SetValueFromIndex(-1, "v");
    EXPECT_EQ(list.Get(2), QByteArray("=v"));
    // An empty value removes the named entry instead of leaving "other=".
    list.SetValues("other", "");
    EXPECT_EQ(list.IndexOfName("other"), -1);

    TStrings* destination = new TStringList { "x", "y", "z" };
    std::unique_ptr<TStrings> owner(destination);
    TAnsiStringList two { "\xC4pfel", "b" };
    // The destination already holds three entries, so the first copied entry lands at index 3 and
    // the expected 5 is three plus the two copied; the byte \xC4 arrives decoded as Ä.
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
    // Saved as the raw byte \xC4 with no conversion, each entry followed by CR LF.
    list.SaveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xC4\r\nb\r\n"));
    file.close();

    TAnsiStringList back;
    // Loading back must give entries equal byte for byte.
    back.LoadFromFile(path);
    EXPECT_TRUE(back.Equals(list));

    QBuffer buffer;
    // A lone LF also ends an entry when reading a stream.
    buffer.setData("skip\nx\ny");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5); // from the stream's position on
    back.LoadFromStream(buffer);
    EXPECT_EQ(Items(back), (QList<QByteArray> { "x", "y" }));

    // A missing file and a file in a missing folder raise different exception types.
    EXPECT_THROW(back.LoadFromFile(dir.filePath("missing.txt")), EFOpenError);
    EXPECT_THROW(back.SaveToFile(dir.filePath("no/such/folder.txt")), EFCreateError);
}

TEST(qzAnsiStringList, AssignCopiesSettingsAndEntries)
{
    TAnsiStringList source { "a", "b" };
    source.SetDelimiter(';');
    source.SetNameValueSeparator(':');
    int object = 0;
    // A pointer to a local int, compared by address after Assign.
    source.SetObjects(1, &object);
    TAnsiStringList target { "old" };
    int changes = 0;
    // Assign must raise OnChange once for the whole copy, not once per entry.
    target.SetOnChange([&](TAnsiStringList::Base&) { ++changes; });
    // The target's own entry "old" is replaced, not kept.
    target.Assign(source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Items(target), Items(source));
    EXPECT_EQ(target.Objects(1), &object);
    EXPECT_EQ(target.Delimiter(), ';');
    EXPECT_EQ(target.NameValueSeparator(), ':');
}

namespace {

// Words in several code pages, read as the list reads every byte (Windows-1252): accents and case
// variants, texts that compare equal without case, bytes no code page defines, and UTF-8 bytes.
QList<QByteArray> MixedEntries(int Count)
{
    // Includes pairs equal without case, the empty text, a space and digits that order differently
    // as text than as numbers.
    const QStringList words = { QStringLiteral("Äpfel"), QStringLiteral("apfel"), QStringLiteral("APFEL"),
        QStringLiteral("Straße"), QStringLiteral("strasse"), QStringLiteral("Œuvre"), QStringLiteral("œuvre"),
        QStringLiteral("Ärger"), QStringLiteral("zebra"), QStringLiteral("Zebra"), QStringLiteral("résumé"),
        QStringLiteral("resume"), QStringLiteral("Ångström"), QStringLiteral("a-b"), QStringLiteral("ab"),
        QString(), QStringLiteral(" "), QStringLiteral("10"), QStringLiteral("9") };
    QList<QByteArray> result;
    // Fixed seed: equal Count gives equal entries, and a smaller Count gives a prefix of a larger
    // one, so MixedEntries(300) repeats the first 300 of MixedEntries(3000).
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Returns the new state shifted right by 8 bits.
        return seed >> 8;
    };
    for (int i = 0; i < Count; ++i) {
        const QString& word = words[int(next() % std::uint32_t(words.size()))];
        // Five ways to make bytes: the ANSI code page, the OEM code page, UTF-8, ANSI plus one
        // extra byte, or random bytes unrelated to the word.
        switch (next() % 5) {
        case 0:
            result << UnicodeToAnsi(word);
            break;
        case 1:
            result << UnicodeToOem(word);
            break;
        case 2:
            result << word.toUtf8();
            break;
        case 3:
            // 0x80 + next() % 0x80 keeps the added byte in 0x80 to 0xFF.
            result << UnicodeToAnsi(word) + QByteArray(1, char(0x80 + next() % 0x80));
            break;
        default: {
            QByteArray bytes;
            // n runs from 0 to 3, so this case also gives empty texts; 1 + next() % 255 keeps out
            // the zero byte.
            for (std::uint32_t n = next() % 4; n > 0; --n)
                bytes += char(1 + next() % 255);
            result << bytes;
        }
        }
    }
    return result;
}

// The same list sorted by the plain comparison of its texts.
void PlainSort(TAnsiStringList& List)
{
    // Compares each pair through CompareStrings without sort keys, giving the order the keys must
    // match.
    List.CustomSort([](TAnsiStringList::Base& l, int a, int b) { return l.CompareStrings(l.Get(a), l.Get(b)); });
}

// The stated binary search over the texts.
bool PlainFind(const TAnsiStringList& List, const QByteArray& Value, int& Index)
{
    // A lower-bound search: on a match with dupAccept it keeps looking left, so Index ends at the
    // first equal entry; otherwise lo = mid passes hi and ends the loop at the match. For
    // "a","b","b","c" and "b", both modes give 1.
    int lo = 0;
    int hi = List.Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        const int c = List.CompareStrings(List.Get(mid), Value);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (List.Duplicates() != dupAccept)
                    lo = mid;
            }
        }
    }
    // With no match, lo is the first position whose entry compares greater, where an Add would
    // insert.
    Index = lo;
    return found;
}

// Entries with their objects, so that the order of equal texts shows.
QList<QByteArray> WithObjects(const TAnsiStringList& List)
{
    QList<QByteArray> result;
    // Objects from Fill are each entry's 1-based input position, so equal texts show which came
    // first.
    for (int i = 0; i < List.Count(); ++i)
        result << List.Get(i) + '#' + QByteArray::number(quintptr(List.Objects(i)));
    return result;
}

void Fill(TAnsiStringList& List, const QList<QByteArray>& Entries)
{
    // Objects 1 to n are distinct and never null.
    for (qsizetype i = 0; i < Entries.size(); ++i)
        List.AddObject(Entries[i], reinterpret_cast<void*>(quintptr(i + 1)));
}

} // namespace

TEST(qzAnsiStringList, SortAndFindByKeysGiveThePlainResults)
{
    // The same 3000 entries in every locale and case mode.
    const QList<QByteArray> entries = MixedEntries(3000);
    for (const QString& locale : { QStringLiteral("de_DE"), QStringLiteral("sv_SE"), QStringLiteral("C") }) {
        SetCollationLocale(locale);
        for (const bool caseSensitive : { false, true }) {
            SCOPED_TRACE(locale.toStdString() + (caseSensitive ? " case" : " no case"));
            TAnsiStringList fast;
            TAnsiStringList plain;
            // Both lists get identical entries and settings; only the sort path differs.
            for (TAnsiStringList* list : { &fast, &plain }) {
                list->SetCaseSensitive(caseSensitive);
                Fill(*list, entries);
            }
            fast.Sort();
            PlainSort(plain);
            // ASSERT stops here on a mismatch, rather than checking Find on a wrongly ordered
            // list.
            ASSERT_EQ(WithObjects(fast), WithObjects(plain)); // equal texts in the same order

            // Texts in ASCII compare without widening: the same results as the widened texts.
            for (int i = 0; i + 1 < 600; ++i) {
                const QByteArray& a = entries[i];
                const QByteArray& b = entries[i + 1];
                // Expected: LocaleCompareStr of the widened texts with case, LocaleCompareText
                // without.
                EXPECT_EQ(fast.CompareStrings(a, b),
                    caseSensitive ? LocaleCompareStr(AnsiToUnicode(a), AnsiToUnicode(b))
                                  : LocaleCompareText(AnsiToUnicode(a), AnsiToUnicode(b)));
            }

            // Find is checked in both duplicate modes, which decide where a match among equal
            // entries lands.
            fast.SetSorted(true);
            for (const TDuplicates mode : { dupIgnore, dupAccept }) {
                fast.SetDuplicates(mode);
                // The first 300 probes repeat entries of the list; three single-byte texts are
                // added.
                for (const QByteArray& probe : MixedEntries(300) + QList<QByteArray> { "~", "\xFF", "0" }) {
                    int index = -1;
                    // -1 and -2 differ, so a call that never wrote its index fails the comparison.
                    int expected = -2;
                    const bool found = fast.Find(probe, index);
                    EXPECT_EQ(found, PlainFind(fast, probe, expected)) << probe.toHex().constData();
                    EXPECT_EQ(index, expected) << probe.toHex().constData();
                }
            }
        }
    }
    SetCollationLocale(QString());
}

TEST(qzAnsiStringList, FindOfLongTextsGivesThePlainResults)
{
    // Texts beyond the short-text buffers, with bytes above 0x7F at every offset of an 8-byte run.
    QList<QByteArray> entries;
    // "stra\xDF" "e" is split in two literals so the hex escape ends before the letter e.
    for (const QByteArray& word : QList<QByteArray> { "apfel", "Apfel", "\xC4pfel", "stra\xDF" "e", "strasse" }) {
        for (const int length : { 8, 9, 16, 17, 300 }) {
            // Repeats the word and cuts it to length: "apfel" at length 8 gives "apfelapf".
            QByteArray ascii = word.repeated(length / word.size() + 1).left(length);
            entries << ascii;
            // Each of the last 8 positions gets a byte above 0x7F in turn, 0x80 first and 0xF7
            // last, giving 9 texts per word and length, 225 in all.
            for (int at = 0; at < 8; ++at) {
                QByteArray text = ascii;
                text[(length - 8) + at] = char(0x80 + 0x11 * at);
                entries << text;
            }
        }
    }
    SetCollationLocale(QStringLiteral("de_DE"));
    for (const bool caseSensitive : { false, true }) {
        SCOPED_TRACE(caseSensitive ? "case" : "no case");
        TAnsiStringList list;
        list.SetCaseSensitive(caseSensitive);
        // dupAccept keeps every equal text, so Find must land on the first of each run, as
        // PlainFind does.
        list.SetDuplicates(dupAccept);
        Fill(list, entries);
        PlainSort(list);
        list.SetSorted(true);
        // Adds the empty text and a 400-byte text longer than any entry.
        for (const QByteArray& probe : entries + QList<QByteArray> { QByteArray(), QByteArray(400, 'z') }) {
            int index = -1;
            int expected = -2;
            EXPECT_EQ(list.Find(probe, index), PlainFind(list, probe, expected)) << probe.toHex().constData();
            EXPECT_EQ(index, expected) << probe.toHex().constData();
        }
    }
    SetCollationLocale(QString());
}

TEST(qzAnsiStringList, KeysMadeOnSeveralThreadsSortAsThePlainComparison)
{
    const QList<QByteArray> entries = MixedEntries(40000); // enough for the keys to be made in parallel
    SetCollationLocale(QStringLiteral("de_DE"));
    TAnsiStringList fast;
    TAnsiStringList plain;
    Fill(fast, entries);
    Fill(plain, entries);
    fast.Sort();
    PlainSort(plain);
    EXPECT_EQ(WithObjects(fast), WithObjects(plain));
    SetCollationLocale(QString());
}

TEST(qzAnsiStringList, KeysFollowEntriesCaseAndLocale)
{
    const QList<QByteArray> entries = MixedEntries(500);
    SetCollationLocale(QStringLiteral("de_DE"));
    TAnsiStringList fast;
    TAnsiStringList plain;
    Fill(fast, entries);
    Fill(plain, entries);
    auto expectSame = [&](const char* step) {
        SCOPED_TRACE(step);
        fast.Sort();
        PlainSort(plain);
        EXPECT_EQ(WithObjects(fast), WithObjects(plain));
    };
    expectSame("first sort");
    // Changed entries, then the case and back (the old keys must not come back with it).
    for (int i = 0; i < 500; i += 7) {
        // Every seventh entry changes, and the Insert below shifts the rest, so keys from the
        // first sort no longer fit their entries.
        fast.SetStrings(i, "Z" + fast.Get(i));
        plain.SetStrings(i, "Z" + plain.Get(i));
    }
    fast.Insert(3, "\xC4rger");
    plain.Insert(3, "\xC4rger");
    expectSame("changed entries");
    fast.SetCaseSensitive(true);
    plain.SetCaseSensitive(true);
    expectSame("case sensitive");
    fast.SetCaseSensitive(false);
    // An entry changed after case goes off again must get a new key as well.
    fast.SetStrings(10, "aaa");
    plain.SetCaseSensitive(false);
    plain.SetStrings(10, "aaa");
    expectSame("case insensitive again");
    // Only the locale changes, the entries stay, so Sort must make its keys again under Swedish
    // collation.
    SetCollationLocale(QStringLiteral("sv_SE"));
    expectSame("other locale");

    // A sorted list adds through Find under the locale of the moment.
    TAnsiStringList sorted;
    // The reference list stays unsorted so that Insert at the position PlainFind computes is
    // allowed.
    sorted.SetSorted(true);
    sorted.SetDuplicates(dupAccept);
    TAnsiStringList reference;
    reference.SetDuplicates(dupAccept);
    // Added while Swedish collation is still set.
    for (const QByteArray& s : { QByteArray("\xC4rger"), QByteArray("zebra"), QByteArray("Arg") }) {
        sorted.Add(s);
        int index = 0;
        PlainFind(reference, s, index);
        reference.Insert(index, s);
    }
    SetCollationLocale(QStringLiteral("de_DE")); // Ä sorts beside A here, after z in Swedish
    const QByteArray more[] = { "\xC4rger", "apfel", "zz" };
    for (const QByteArray& s : more) {
        // Find on a list ordered under Swedish collation is now checked under German collation;
        // each text then goes into the reference where its search put it.
        int index = 0;
        int expected = 0;
        EXPECT_EQ(sorted.Find(s, index), PlainFind(reference, s, expected));
        EXPECT_EQ(index, expected);
        sorted.Add(s);
        reference.Insert(expected, s);
    }
    EXPECT_EQ(Items(sorted), Items(reference));
    SetCollationLocale(QString());
}

using TLengthOrderedList = qztest::TLengthOrdered<TAnsiStringList, QByteArray>;

namespace {

// Compares as its parent and counts the sort keys it is asked for.
class TCountingList : public TAnsiStringList {
public:
    // Mutable so the const CompareKey can count; atomic so increments from several threads are not
    // lost.
    mutable std::atomic<int> Keys { 0 };

protected:
    QByteArray CompareKey(const QByteArray& Value) const override
    {
        ++Keys;
        return TAnsiStringList::CompareKey(Value);
    }
};

} // namespace

TEST(qzAnsiStringList, ADescendantsComparisonDecidesSortFindAndAdd)
{
    // Orders entries by length, and texts of equal length compare equal.
    TLengthOrderedList list;
    for (const char* s : { "zzz", "a", "yy", "bbbb" })
        list.Add(s);
    list.Sort();
    EXPECT_EQ(Items(list), (QList<QByteArray> { "a", "yy", "zzz", "bbbb" }));

    list.SetSorted(true);
    int index = -1;
    // "zz" matches "yy" by length, at index 1.
    EXPECT_TRUE(list.Find("zz", index));
    EXPECT_EQ(index, 1);
    // No entry has length 5, so the index is 4, the end of the list.
    EXPECT_FALSE(list.Find("ccccc", index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(list.IndexOf("qq"), 1);
    EXPECT_EQ(list.Add("cc"), 1); // an entry of that length is there already
    EXPECT_EQ(list.Add("ccccc"), 4);
    EXPECT_EQ(list.IndexOfName("k"), -1);
    list.SetCaseSensitive(true); // the re-sort keeps the descendant's order
    EXPECT_EQ(Items(list), (QList<QByteArray> { "a", "yy", "zzz", "bbbb", "ccccc" }));

    TLengthOrderedList other;
    other.Add("ccc");
    other.Add("B");
    other.SetSorted(true);
    // SetSorted orders the existing entries by length, putting "B" before "ccc".
    EXPECT_EQ(Items(other), (QList<QByteArray> { "B", "ccc" }));

    // A descendant that keeps the list's comparison keeps its sort keys.
    TCountingList counting;
    counting.SetText("b\nA\nc");
    counting.Sort();
    EXPECT_EQ(Items(counting), (QList<QByteArray> { "A", "b", "c" }));
    // Three entries give three keys: one per entry, not one per comparison.
    EXPECT_EQ(counting.Keys.load(), 3);
}

namespace {

// Compares as its parent, through its own override: the list takes the plain path with it.
class TPlainComparingList : public TAnsiStringList {
public:
    // Calls the parent, so both lists order alike and any difference comes from the path taken.
    int CompareStrings(const QByteArray& S1, const QByteArray& S2) const override
    {
        return TAnsiStringList::CompareStrings(S1, S2);
    }
};

} // namespace

TEST(qzAnsiStringList, ThePlainPathOfADescendantMatchesTheKeys)
{
    SetCollationLocale(QStringLiteral("de_DE"));
    // The counts cover the empty list, one entry, the smallest sorts and a larger list.
    for (const int count : { 0, 1, 2, 3, 17, 600 }) {
        const QList<QByteArray> entries = MixedEntries(count);
        for (const bool caseSensitive : { false, true }) {
            SCOPED_TRACE(std::to_string(count) + (caseSensitive ? " case" : " no case"));
            TAnsiStringList fast;
            TPlainComparingList plain;
            for (TAnsiStringList* list :
                { static_cast<TAnsiStringList*>(&fast), static_cast<TAnsiStringList*>(&plain) }) {
                list->SetCaseSensitive(caseSensitive);
                Fill(*list, entries);
                list->Sort();
            }
            ASSERT_EQ(WithObjects(fast), WithObjects(plain));
            for (const TDuplicates mode : { dupIgnore, dupAccept }) {
                TAnsiStringList fastSorted;
                TPlainComparingList plainSorted;
                for (TAnsiStringList* list : { static_cast<TAnsiStringList*>(&fastSorted),
                         static_cast<TAnsiStringList*>(&plainSorted) }) {
                    list->SetCaseSensitive(caseSensitive);
                    list->SetSorted(true);
                    list->SetDuplicates(mode);
                    Fill(*list, entries); // every Add goes through Find
                    list->SetCaseSensitive(!caseSensitive); // and a re-sort
                }
                ASSERT_EQ(WithObjects(fastSorted), WithObjects(plainSorted));
                // Find, with its index, and IndexOf must agree on both paths.
                for (const QByteArray& probe : MixedEntries(200) + QList<QByteArray> { "~", "\xFF", "0" }) {
                    int fastIndex = -1;
                    int plainIndex = -2;
                    EXPECT_EQ(fastSorted.Find(probe, fastIndex), plainSorted.Find(probe, plainIndex));
                    EXPECT_EQ(fastIndex, plainIndex) << probe.toHex().constData();
                    EXPECT_EQ(fastSorted.IndexOf(probe), plainSorted.IndexOf(probe));
                }
            }
        }
    }
    SetCollationLocale(QString());
}
