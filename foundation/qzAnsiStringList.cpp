/*
 * Specialises the platform's byte-string list for 8-bit text. Comparisons go through the locale's
 * ANSI collation, honouring CaseSensitive. Sorting uses precomputed collation keys, and sorted
 * lookup uses a probe prepared once per search; both apply only while no descendant changes the
 * comparison. Adapters and form streaming are refused by raising.
 */
#include "qzAnsiStringList.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Collation.h"

TAnsiStringList::TAnsiStringList(std::initializer_list<QByteArray> Items)
{
    for (const QByteArray& item : Items)
        Add(item);
}

int TAnsiStringList::CompareStrings(const QByteArray& S1, const QByteArray& S2) const
{
    // Either locale comparison returns a negative value, zero or a positive value, as the sort and
    // search expect.
    return CaseSensitive() ? AnsiLocaleCompareStr(S1, S2) : AnsiLocaleCompareText(S1, S2);
}

QByteArray TAnsiStringList::CompareKey(const QByteArray& Value) const
{
    return AnsiCollationKey(Value, CaseSensitive());
}

int TAnsiStringList::CompareKeys(const QByteArray& Key1, const QByteArray& Key2) const
{
    return CompareCollationKeys(Key1, Key2);
}

bool TAnsiStringList::FindSorted(const QByteArray& Value, int& Index) const
{
    // When a descendant overrides the comparison, the base search calls that comparison for each
    // entry probed.
    if (!ComparesAs<TAnsiStringList>())
        return Base::FindSorted(Value, Index);
    const TAnsiCollationProbe probe(Value, CaseSensitive());
    return BinarySearch([&probe](const QByteArray& Entry) { return probe.Compare(Entry); }, Index);
}

void TAnsiStringList::SetText(const char* Text)
{
    // A null pointer gives an empty text instead of reading through it.
    SetText(Text ? QByteArray(Text) : QByteArray());
}

int TAnsiStringList::toTStrings(TStrings& Destination) const
{
    for (int i = 0, n = Count(); i < n; ++i)
        Destination.Add(AnsiToUnicode(Get(i)));
    return Destination.Count();
}

void TAnsiStringList::SetStringsAdapter(IStringsAdapter* Value)
{
    // Only null is accepted, which matches StringsAdapter always returning null.
    if (Value)
        throw EStringListError(QStringLiteral("String list adapters are not supported"));
}

void TAnsiStringList::DefineProperties(TFiler* Filer)
{
    (void)Filer;
    throw EStringListError(QStringLiteral("Streaming string lists in form resources is not supported"));
}

QString TAnsiStringList::ErrorText(TStringListErrorKind Kind) const
{
    switch (Kind) {
    case slIndexError:
        return QStringLiteral("Listenindex überschreitet das Maximum (%1)");
    case slSortedListError:
        return QStringLiteral("Operation für sortierte Listen nicht zulässig");
    case slDuplicateError:
        return QStringLiteral("In der Stringliste sind Duplikate nicht erlaubt");
    }
    // Reached for a kind the switch does not list; the result is then an empty message.
    return QString();
}
