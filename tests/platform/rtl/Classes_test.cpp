/*
 * Tests TStringList and its 8-bit counterpart TAnsiStringListBase. The tests cover how comma and
 * delimited text are split and quoted, how Text breaks and joins lines, name=value access, sorting
 * with its duplicate modes and case rules, index errors, attached objects, change events, capacity
 * growth and loading files by byte order mark. Each test builds its lists locally, and
 * table-driven cases run under SCOPED_TRACE so a failure names its case. A descendant from
 * qzTestLists.h checks that an overridden comparison drives Sort, Find and Add.
 */
#include "platform/rtl/Classes.h"
#include "qzTestLists.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Classes, CommaTextReadsQuotesBlanksAndDoubledQuotes)
{
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    // Unquoted blanks separate items just like commas, while a quoted piece keeps its blanks and
    // commas. A delimiter at the end yields a final empty item, and an unclosed quote runs to the
    // end of the text.
    const Case cases[] = {
        { "plain", "a,b,c", { "a", "b", "c" } },
        { "blanks separate", "a b,c", { "a", "b", "c" } },
        { "blanks around", "  a ,  b  ", { "a", "b" } },
        { "quoted keeps blanks and commas", "\"a b\",\"c,d\"", { "a b", "c,d" } },
        { "doubled quote", "\"say \"\"hi\"\"\",x", { "say \"hi\"", "x" } },
        { "empty pieces", "a,,b", { "a", "", "b" } },
        { "trailing delimiter", "a,b,", { "a", "b", "" } },
        { "unclosed quote takes the rest", "\"a,b", { "a,b" } },
        { "empty text", "", {} },
        { "two quotes", "\"\"", { "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        // The old entry must vanish, since SetCommaText replaces the contents rather than
        // appending.
        list.Add("old");
        list.SetCommaText(c.text);
        EXPECT_EQ(list.ToList(), c.expected);
    }
}

TEST(Classes, CommaTextWritesQuotesWhereNeededAndRoundTrips)
{
    struct Case {
        const char* name;
        QStringList items;
        QString expected;
    };
    // An item is quoted when it holds a blank, comma, quote or tab, or when it is a lone empty
    // string. Without the quotes, "" would read back as no items at all.
    const Case cases[] = {
        { "plain", { "a", "b" }, "a,b" },
        { "blank", { "a b", "c" }, "\"a b\",c" },
        { "comma", { "c,d" }, "\"c,d\"" },
        { "quote doubled", { "say \"hi\"" }, "\"say \"\"hi\"\"\"" },
        { "tab", { "a\tb" }, "\"a\tb\"" },
        { "empty middle", { "a", "", "b" }, "a,,b" },
        { "single empty", { "" }, "\"\"" },
        { "none", {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        for (const QString& s : c.items)
            list.Add(s);
        EXPECT_EQ(list.CommaText(), c.expected);
        TStringList back;
        back.SetCommaText(list.CommaText());
        // Parsing the written text must give back exactly the items, so writing and reading are
        // inverse.
        EXPECT_EQ(back.ToList(), c.items);
    }
}

TEST(Classes, DelimitedTextHonoursDelimiterQuoteAndStrictness)
{
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // Non-strict mode still splits at blanks, so "a b" becomes two items. The quote character '
    // keeps "c;d" whole.
    list.SetDelimitedText("a b;'c;d';e");
    EXPECT_EQ(list.ToList(), (QStringList { "a", "b", "c;d", "e" }));

    list.SetStrictDelimiter(true);
    // Strict mode splits only at the delimiter and keeps leading and trailing blanks inside items.
    list.SetDelimitedText(" a b ;c");
    EXPECT_EQ(list.ToList(), (QStringList { " a b ", "c" }));
    EXPECT_EQ(list.DelimitedText(), " a b ;c");

    list.Clear();
    list.Add("x;y");
    list.Add("it's");
    // "x;y" is quoted for its delimiter, and "it's" is quoted with its quote character doubled.
    EXPECT_EQ(list.DelimitedText(), "'x;y';'it''s'");
    // Comma text is independent of the list's own delimiter settings.
    EXPECT_EQ(list.CommaText(), "x;y,it's");
}

TEST(Classes, TextJoinsWithCrLfAndReadsEveryLineBreak)
{
    TStringList list;
    // CR LF, LF and a lone CR each end a line, while Text ends every line, the last included, with
    // CR LF.
    list.SetText("a\r\nb\nc\rd");
    EXPECT_EQ(list.ToList(), (QStringList { "a", "b", "c", "d" }));
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");

    // A break at the very end adds no empty line, but an empty line between two breaks is kept.
    list.SetText("a\r\n\r\nb\r\n");
    EXPECT_EQ(list.ToList(), (QStringList { "a", "", "b" }));
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Text(), "");
}

TEST(Classes, NamesAndValues)
{
    TStringList list;
    // A name runs up to the first separator, so "Key=Value=x" has the value "Value=x". A line
    // without a separator has an empty name and an empty value.
    list.SetText("Key=Value=x\nplain\nEmpty=\nkey2=v2");
    EXPECT_EQ(list.Names(0), "Key");
    EXPECT_EQ(list.ValueFromIndex(0), "Value=x");
    EXPECT_EQ(list.Names(1), "");
    EXPECT_EQ(list.ValueFromIndex(1), "");
    EXPECT_EQ(list.Values("KEY"), "Value=x"); // names compare without case by default
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("empty"), 2);
    EXPECT_EQ(list.IndexOfName("plain"), -1);

    list.SetValues("key2", "changed");
    EXPECT_EQ(list.Strings(3), "key2=changed");
    // A name not yet present is appended, at index 4 after the four lines read above.
    list.SetValues("new", "n");
    EXPECT_EQ(list.Strings(4), "new=n");
    list.SetValues("Key", ""); // an empty value removes the entry
    EXPECT_EQ(list.IndexOfName("Key"), -1);
    // Four lines, plus the new one, minus the removed "Key", leaves four.
    EXPECT_EQ(list.Count(), 4);

    // Names and values then split at the new separator.
    list.SetNameValueSeparator(':');
    list.Add("a:b");
    EXPECT_EQ(list.Values("A"), "b");
}

TEST(Classes, SortedListAndDuplicateModes)
{
    struct Case {
        const char* name;
        TDuplicates mode;
        QStringList expected;
        bool raises;
    };
    const Case cases[] = {
        { "ignore", dupIgnore, { "a", "B", "c" }, false },
        { "accept", dupAccept, { "a", "b", "B", "c" }, false },
        { "error", dupError, { "a", "B", "c" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.mode);
        // Without case, c, B and a sort to a, B, c, and "b" then equals "B". dupIgnore drops it
        // silently, dupAccept inserts it before the equal entry, and dupError throws and keeps the
        // list.
        list.Add("c");
        list.Add("B");
        list.Add("a");
        bool raised = false;
        try {
            list.Add("b");
        } catch (const EStringListError& e) {
            raised = true;
            EXPECT_EQ(e.Message(), "String list does not allow duplicates");
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(list.ToList(), c.expected);
        int index = -1;
        EXPECT_TRUE(list.Find("B", index));
        EXPECT_EQ(index, 1);
        // A failed Find leaves index at the insertion point, after "a" and every "b" form: 3 when
        // both forms are present, else 2.
        EXPECT_FALSE(list.Find("bb", index));
        EXPECT_EQ(index, c.mode == dupAccept ? 3 : 2);
    }
}

TEST(Classes, CaseSensitivityDecidesEqualityAndOrder)
{
    TStringList list;
    list.Add("b");
    list.Add("B");
    list.Add("a");
    // Without case sensitivity, "A" matches "a" at index 2.
    EXPECT_EQ(list.IndexOf("A"), 2);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("A"), -1);
    EXPECT_EQ(list.IndexOf("B"), 1);
    list.SetSorted(true);
    // Case-sensitive order puts upper-case letters before lower-case ones.
    EXPECT_EQ(list.ToList(), (QStringList { "B", "a", "b" }));
    list.SetCaseSensitive(false); // re-sorts without case; equal entries may change places
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list[1].toUpper(), "B");
    EXPECT_EQ(list[2].toUpper(), "B");
    // Case folding keeps non-ASCII letters together.
    TStringList umlauts;
    umlauts.Add(QString::fromUtf8("Ärger"));
    // Case folding covers non-ASCII letters too, so the two spellings of Ärger match.
    EXPECT_EQ(umlauts.IndexOf(QString::fromUtf8("äRGER")), 0);
}

TEST(Classes, SortedListRefusesPositionalChanges)
{
    TStringList list;
    list.SetSorted(true);
    list.Add("x");
    // A sorted list decides positions itself, so placing or replacing at a given index throws.
    EXPECT_THROW(list.Insert(0, "a"), EStringListError);
    EXPECT_THROW(list.SetStrings(0, "a"), EStringListError);
}

TEST(Classes, IndexErrorsRaiseWithTheIndex)
{
    TStringList list;
    list.Add("a");
    struct Case {
        const char* name;
        std::function<void()> call;
        QString message;
    };
    const Case cases[] = {
        { "get", [&] { (void)list[1]; }, "List index out of bounds (1)" },
        { "negative", [&] { (void)list.Strings(-1); }, "List index out of bounds (-1)" },
        { "delete", [&] { list.Delete(5); }, "List index out of bounds (5)" },
        { "insert past end", [&] { list.Insert(2, "x"); }, "List index out of bounds (2)" },
        { "object", [&] { list.SetObjects(3, nullptr); }, "List index out of bounds (3)" },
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
    // Insert accepts Count itself (1 here) as the append position, while 2 above was out of
    // bounds.
    list.Insert(1, "end"); // inserting at Count appends
    EXPECT_EQ(list.Strings(1), "end");
}

TEST(Classes, ObjectsTravelWithTheirStringsAndAreNotOwned)
{
    int one = 1, two = 2, three = 3;
    {
        TStringList list;
        list.AddObject("c", &three);
        list.AddObject("a", &one);
        list.AddObject("b", &two);
        // Sorting moves each object with its string, so "a" at index 0 still carries &one.
        list.Sort();
        EXPECT_EQ(list.Objects(0), &one);
        EXPECT_EQ(list.Objects(2), &three);
        EXPECT_EQ(list.IndexOfObject(&two), 1);

        TStringList copy;
        // AddStrings copies the object pointers along with the strings.
        copy.AddStrings(list);
        copy.Delete(0);
        EXPECT_EQ(copy.Objects(0), &two);
        list.Clear(); // frees nothing: the objects live on the stack
    }
    EXPECT_EQ(one + two + three, 6);
}

TEST(Classes, CustomSortAssignAndMove)
{
    TStringList list { "ccc", "a", "bb" };
    // The comparison returns the length difference, negative, zero or positive, so shorter strings
    // come first.
    list.CustomSort([](TStringList& l, int i, int j) { return int(l[i].size() - l[j].size()); });
    EXPECT_EQ(list.ToList(), (QStringList { "a", "bb", "ccc" }));
    // Move takes the item out at 0 and puts it at 2: a, bb, ccc becomes bb, ccc, a.
    list.Move(0, 2);
    EXPECT_EQ(list.ToList(), (QStringList { "bb", "ccc", "a" }));
    list.Exchange(0, 2);
    EXPECT_EQ(list.ToList(), (QStringList { "a", "ccc", "bb" }));

    TStringList other;
    other.SetDelimiter(';');
    other.Add("x");
    // Assign copies settings such as the delimiter together with the strings.
    list.Assign(other);
    EXPECT_EQ(list.ToList(), (QStringList { "x" }));
    EXPECT_EQ(list.Delimiter(), QChar(';'));
    EXPECT_TRUE(list.Equals(other));
}

TEST(Classes, AnsiListSharesTheRules)
{
    TAnsiStringListBase list;
    list.SetCommaText("\"a b\",c,,\"d\"\"e\"");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0], QByteArray("a b"));
    EXPECT_EQ(list[3], QByteArray("d\"e"));
    EXPECT_EQ(list.CommaText(), QByteArray("\"a b\",c,,\"d\"\"e\""));
    list.SetText("k=v\r\n\xC4pfel=1\n");
    EXPECT_EQ(list.Text(), QByteArray("k=v\r\n\xC4pfel=1\r\n"));
    // Upper case and lower case in the 8-bit list's Windows-1252 text also match.
    EXPECT_EQ(list.Values("\xE4PFEL"), QByteArray("1")); // Windows-1252 letters fold too
    list.SetSorted(true);
    list.SetDuplicates(dupError);
    // "K=V" equals "k=v" without case, so dupError throws.
    EXPECT_THROW(list.Add("K=V"), EStringListError);
}

TEST(Classes, ValuesOfASortedListKeepTheOrder)
{
    TStringList list;
    list.SetSorted(true);
    // On a sorted list, SetValues inserts a new name at its sorted place, changes an existing name
    // in place, and removes it when the value is empty.
    list.SetValues("b", "2");
    list.SetValues("a", "1");
    list.SetValues("c", "3");
    list.SetValues("b", "changed");
    EXPECT_EQ(list.ToList(), (QStringList { "a=1", "b=changed", "c=3" }));
    list.SetValueFromIndex(0, "x");
    EXPECT_EQ(list.Values("a"), "x");
    list.SetValues("c", "");
    EXPECT_EQ(list.ToList(), (QStringList { "a=x", "b=changed" }));
}

TEST(Classes, EventsFireOutsideUpdateBracketsOnly)
{
    TStringList list;
    QStringList log;
    list.SetOnChanging([&](TStringList& sender) { log << "changing" + QString::number(sender.Count()); });
    list.SetOnChange([&](TStringList& sender) { log << "change" + QString::number(sender.Count()); });
    list.Add("a");
    // OnChanging sees the count before the change and OnChange the count after it.
    EXPECT_EQ(log, (QStringList { "changing0", "change1" }));
    log.clear();
    list.BeginUpdate();
    list.Add("b");
    list.BeginUpdate();
    list.Exchange(0, 1);
    list.EndUpdate();
    list.Delete(0);
    list.EndUpdate(); // the outermost bracket fires each event once
    // Both the nested and the outer bracket together give a single pair of events. The count is 1
    // before the bracket (one item) and 1 after it (Add, Exchange, Delete).
    EXPECT_EQ(log, (QStringList { "changing1", "change1" }));
    log.clear();
    list.SetText("x\ny");
    // SetText is one change: one pair of events, even though it replaces both lines.
    EXPECT_EQ(log, (QStringList { "changing1", "change2" }));
    log.clear();
    list.Clear();
    list.Clear(); // an empty list does not change
    // Only the first Clear fires, since the second finds the list already empty.
    EXPECT_EQ(log, (QStringList { "changing2", "change0" }));
}

TEST(Classes, CapacityGrowsInStepsAndRefusesToDropEntries)
{
    TStringList list;
    std::vector<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.Add(QString::number(i));
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // The steps show growth by 4 up to 8, by 16 up to 76, then by a quarter: 76 + 19 = 95 and 95 +
    // 23 = 118.
    EXPECT_EQ(capacities, (std::vector<int> { 4, 8, 12, 28, 44, 60, 76, 95, 118 }));
    try {
        // A capacity below the count of 100 throws with the requested capacity as the index and
        // keeps all entries.
        list.SetCapacity(10);
        ADD_FAILURE() << "no exception";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (10)");
    }
    EXPECT_EQ(list.Count(), 100);
    list.Clear();
    // Clear also frees the storage, so capacity returns to 0.
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(Classes, MoveOnASortedListRefusesBeforeDeleting)
{
    TStringList list { "b", "a" };
    list.SetSorted(true);
    // The refused move throws before removing anything, so both entries remain.
    EXPECT_THROW(list.Move(0, 1), EStringListError);
    EXPECT_EQ(list.ToList(), (QStringList { "a", "b" }));
    // Moving an item onto its own index is accepted even on a sorted list.
    list.Move(1, 1);
}

TEST(Classes, FindGivesTheFirstEqualEntryOnlyWithDupAccept)
{
    // Five equal keys: with dupAccept the search runs on to the first of them, otherwise it stops at
    // the first one it meets.
    for (TDuplicates mode : { dupAccept, dupIgnore }) {
        SCOPED_TRACE(int(mode));
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(dupAccept);
        for (const char* s : { "a", "k", "k", "k", "k", "k", "z" })
            list.Add(s);
        list.SetDuplicates(mode);
        int index = -1;
        EXPECT_TRUE(list.Find("K", index));
        // The binary search first meets index 3, the middle of seven. Only dupAccept walks back to
        // the first "k" at 1.
        EXPECT_EQ(index, mode == dupAccept ? 1 : 3);
        EXPECT_FALSE(list.Find("m", index));
        // "m" would go before "z", so the insertion point is 6.
        EXPECT_EQ(index, 6);
    }
    TStringList empty;
    int index = -1;
    EXPECT_FALSE(empty.Find("x", index));
    // In an empty list, the insertion point is 0.
    EXPECT_EQ(index, 0);
}

TEST(Classes, QuickSortStaysInsideTheListWithAnInconsistentComparison)
{
    // A comparison that answers at random is not an ordering at all; the sort must still end with
    // the same entries.
    TStringList list;
    for (int i = 0; i < 500; ++i)
        list.Add(QString::number(i % 37));
    const QStringList before = list.ToList();
    // A fixed seed makes the random answers, and so the run, repeat exactly.
    unsigned seed = 12345;
    list.CustomSort([&](TStringList&, int, int) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % 3) - 1;
    });
    QStringList after = list.ToList();
    QStringList sortedBefore = before;
    std::sort(after.begin(), after.end());
    std::sort(sortedBefore.begin(), sortedBefore.end());
    // The entries compared as sorted sets must match: nothing lost, duplicated or read from
    // outside the list.
    EXPECT_EQ(after, sortedBefore);
}

TEST(Classes, DelimitedTextTreatsNulAsABlank)
{
    TAnsiStringListBase list;
    // An unquoted NUL splits like a blank, so "a\0b" gives two items.
    list.SetCommaText(QByteArray("a\0b,c", 5));
    EXPECT_EQ(list.ToList(), (QList<QByteArray> { "a", "b", "c" }));
    list.Clear();
    list.Add(QByteArray("x\0y", 3));
    // An item holding NUL is quoted on writing, so it reads back whole.
    EXPECT_EQ(list.CommaText(), QByteArray("\"x\0y\"", 5));
}

using TLengthOrderedWideList = qztest::TLengthOrdered<TStringList>;

TEST(Classes, ADescendantsComparisonDecidesSortFindAndAdd)
{
    TLengthOrderedWideList list;
    list.SetCommaText("zzz,a,yy,bbbb");
    list.Sort();
    // The descendant's comparison orders by length, so equal-length strings count as equal.
    EXPECT_EQ(list.ToList(), QStringList({ "a", "yy", "zzz", "bbbb" }));
    list.SetSorted(true);
    int index = -1;
    EXPECT_TRUE(list.Find("zz", index));
    // "zz" has the length of "yy", so Find reports index 1.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.IndexOf("qq"), 1);
    // Add returns the index of the equal entry "yy" and, as the list below shows, adds nothing.
    EXPECT_EQ(list.Add("cc"), 1);
    list.SetCaseSensitive(true);
    // Switching the case setting sorts again with the same comparison, leaving the order
    // unchanged.
    EXPECT_EQ(list.ToList(), QStringList({ "a", "yy", "zzz", "bbbb" }));
}

TEST(Classes, WideListLoadsAFileByItsByteOrderMark)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = QString::fromUtf8("für\r\nÆble\nзима\r\n");
    auto utf16 = [&](bool bigEndian) {
        QByteArray bytes;
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8);
            const char lo = char(c.unicode() & 0xFF);
            bytes += bigEndian ? hi : lo;
            bytes += bigEndian ? lo : hi;
        }
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    };
    const QStringList all
        = { QString::fromUtf8("für"), QString::fromUtf8("Æble"), QString::fromUtf8("зима") };
    // A mark decides the encoding; text without one that is valid UTF-8 reads as UTF-8, and
    // otherwise as Windows-1252. Only the first mark is removed, and a second one stays as U+FEFF
    // at the start of the first line.
    const Case cases[] = {
        { "UTF-16 LE", QByteArray("\xFF\xFE") + utf16(false), all },
        { "UTF-16 BE", QByteArray("\xFE\xFF") + utf16(true), all },
        { "UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), all },
        { "UTF-8 without mark", text.toUtf8(), all },
        { "Windows-1252",
            QByteArray("f\xFCr\r\n\xC6"
                       "ble"),
            { QString::fromUtf8("für"), QString::fromUtf8("Æble") } },
        // Only the first bytes are the mark: a U+FEFF behind it is the first line's.
        { "UTF-16 LE, U+FEFF behind the mark", QByteArray("\xFF\xFE\xFF\xFEx\0", 6),
            { QStringLiteral("\uFEFFx") } },
        { "UTF-16 BE, U+FEFF behind the mark", QByteArray("\xFE\xFF\xFE\xFF\0x", 6),
            { QStringLiteral("\uFEFFx") } },
        { "UTF-8, U+FEFF behind the mark", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx"),
            { QStringLiteral("\uFEFFx") } },
        { "only a mark", QByteArray("\xFF\xFE"), {} },
        { "empty", QByteArray(), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        TStringList list { "old" };
        list.LoadFromFile(path);
        // Each load replaces the old entry instead of appending.
        EXPECT_EQ(list.ToList(), c.expected);
    }

    // The 8-bit list keeps the bytes as they are, the mark included.
    TAnsiStringListBase bytes;
    bytes.LoadFromFile(dir.filePath(QStringLiteral("list.txt")));
    // The file now holds the last case's empty content, so the count is 0.
    EXPECT_EQ(bytes.Count(), 0);
    QFile file(dir.filePath(QStringLiteral("marked.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFx\r\n");
    file.close();
    bytes.LoadFromFile(file.fileName());
    EXPECT_EQ(bytes.ToList(), QList<QByteArray>({ "\xEF\xBB\xBFx" }));
}

TEST(Classes, LoadingRefusesWhatIsNoRegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile real(dir.filePath(QStringLiteral("real.txt")));
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write("a\n");
    real.close();
    struct Case {
        const char* name;
        QString path;
    };
    // Each path names no regular file that could be read. The list must throw EFOpenError without
    // blocking on the pipe.
    const Case cases[] = {
        { "missing", dir.filePath(QStringLiteral("missing.txt")) },
        { "folder", dir.path() },
        { "pipe without a writer", fifo }, // would block for ever if opened plainly
        { "NUL in the name", real.fileName() + QChar(0) + QStringLiteral("x") },
        { "empty name", QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList wide { "kept" };
        EXPECT_THROW(wide.LoadFromFile(c.path), EFOpenError);
        // A failed load keeps the previous contents.
        EXPECT_EQ(wide.ToList(), QStringList({ "kept" }));
        TAnsiStringListBase bytes;
        EXPECT_THROW(bytes.LoadFromFile(c.path), EFOpenError);
    }
}
