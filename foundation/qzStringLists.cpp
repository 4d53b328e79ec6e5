/*
 * Implements the static string-list tools on top of a few shared helpers. ElementOf maps an
 * element name to names, values or whole lines, PartOf reads that part of a line, and PutPart
 * writes it back. Replace and DeleteMatching do the work for the replace and delete entry points,
 * which forward to them unchanged; the Wide and plain variants behave alike. Matching is delegated
 * to TqzStrings: equality for whole words, containment otherwise. The remaining methods look up
 * objects and values and join lines.
 */
#include "foundation/qzStringLists.h"

#include "foundation/qzStrings.h"

#include <vector>

namespace {

enum class Element { Names, Value, Line };

Element ElementOf(const QString& name)
{
    // The names must match exactly and in upper case; 'names' or 'Value' select the whole line.
    if (name == u"NAMES")
        return Element::Names;
    if (name == u"VALUE")
        return Element::Value;
    return Element::Line;
}

// The chosen part of a line; a line without "=" has no name and no value.
QString PartOf(const TStrings& list, int index, Element element)
{
    switch (element) {
    case Element::Names:
        return list.Names(index);
    case Element::Value:
        return list.ValueFromIndex(index);
    default:
        return list[index];
    }
}

bool HasPair(const TStrings& list, int index)
{
    // Tests for the list's own separator rather than a fixed '='.
    return list[index].contains(list.NameValueSeparator());
}

bool Matches(const QString& part, const QString& flag, bool ignoreCase, bool wholeWord)
{
    // With wholeWord the part must equal the flag, untrimmed; otherwise the flag found anywhere
    // inside counts, e.g. 'ab' matches 'cabd'.
    return wholeWord ? TqzStrings::EqualsW(part, flag, false, ignoreCase)
                     : TqzStrings::Contains(part, flag, ignoreCase);
}

// Writes the chosen part back; the value is set directly so that an empty one keeps its line.
void PutPart(TStrings& list, int index, Element element, const QString& part)
{
    const QString sep(list.NameValueSeparator());
    switch (element) {
    case Element::Names:
        list.SetStrings(index, part + sep + list.ValueFromIndex(index));
        break;
    case Element::Value:
        list.SetStrings(index, list.Names(index) + sep + part);
        break;
    default:
        list.SetStrings(index, part);
    }
}

TStrings& Replace(TStrings& list, const QString& search, const QString& replace, bool ignoreCase,
    bool wholeWord, const QString& elementName)
{
    const Element element = ElementOf(elementName);
    // Count is re-read on each pass, but nothing here deletes, so indices stay valid.
    for (int i = 0; i < list.Count(); ++i) {
        // Names and values only exist on lines with "=": rewriting other lines would lose their text.
        if (element != Element::Line && !HasPair(list, i))
            continue;
        const QString part = PartOf(list, i, element);
        QString changed;
        // Whole-word mode replaces the entire part only when it equals search: with search 'a' and
        // replace 'b', a value 'a' becomes 'b' while 'aa' stays. Otherwise ReplaceW replaces
        // occurrences inside the part.
        if (wholeWord) {
            if (!TqzStrings::EqualsW(part, search, false, ignoreCase))
                continue;
            changed = replace;
        } else {
            changed = TqzStrings::ReplaceW(part, search, replace, ignoreCase);
        }
        // Lines whose part is unchanged are not written back.
        if (changed != part)
            PutPart(list, i, element, changed);
    }
    return list;
}

TStrings& DeleteMatching(TStrings& list, const std::vector<QString>& flags, bool keepMatching,
    bool ignoreCase, bool wholeWord, const QString& elementName)
{
    const Element element = ElementOf(elementName);
    // Runs from the last line down, so each Delete leaves the indices still to be visited in
    // place. Unlike Replace, lines without a separator are tested too, using whatever PartOf
    // returns for them.
    for (int i = list.Count() - 1; i >= 0; --i) {
        const QString part = PartOf(list, i, element);
        bool match = false;
        for (const QString& flag : flags)
            if (Matches(part, flag, ignoreCase, wholeWord)) {
                match = true;
                break;
            }
        // keepMatching false deletes matching lines and true deletes the others. An empty flag
        // list matches nothing, so with keepMatching every line is deleted.
        if (match != keepMatching)
            list.Delete(i);
    }
    return list;
}

} // namespace

void* TqzStringLists::GetObjectByNameFromStringList(const QString& Key, const TStrings& StringList)
{
    // Looks up by name, the text before the separator, not by the whole line; the first such line
    // wins.
    const int i = StringList.IndexOfName(Key);
    return i >= 0 ? StringList.Objects(i) : nullptr;
}

int TqzStringLists::FindValueInStringList(
    const QString& SearchString, const TStrings& StringList, bool TrimBefore, bool IgnoreCase, bool Inverse)
{
    const int n = StringList.Count();
    for (int k = 0; k < n; ++k) {
        // With Inverse, k still counts up while i counts down: for 3 lines, i goes 2, 1, 0.
        const int i = Inverse ? n - 1 - k : k;
        if (TqzStrings::EqualsW(SearchString, StringList.ValueFromIndex(i), TrimBefore, IgnoreCase))
            return i;
    }
    return -1;
}

TStrings& TqzStringLists::ReplaceInWideStringList(TStrings& StringList, const QString& SearchFlag,
    const QString& ReplaceFlag, bool IgnoreCase, bool WholeWord, const QString& StringListElement)
{
    return Replace(StringList, SearchFlag, ReplaceFlag, IgnoreCase, WholeWord, StringListElement);
}

TStrings& TqzStringLists::ReplaceInStringList(TStrings& StringList, const QString& SearchFlag,
    const QString& ReplaceFlag, bool IgnoreCase, bool WholeWord, const QString& StringListElement)
{
    return Replace(StringList, SearchFlag, ReplaceFlag, IgnoreCase, WholeWord, StringListElement);
}

TStrings& TqzStringLists::DeleteWhenEqualsInWideStringList(TStrings& StringList, const QString& SearchFlag,
    bool IgnoreCase, bool WholeWord, const QString& StringListElement)
{
    return DeleteMatching(StringList, { SearchFlag }, false, IgnoreCase, WholeWord, StringListElement);
}

TStrings& TqzStringLists::DeleteWhenEqualsInStringList(TStrings& StringList, const QString& SearchFlag,
    bool IgnoreCase, bool WholeWord, const QString& StringListElement)
{
    return DeleteMatching(StringList, { SearchFlag }, false, IgnoreCase, WholeWord, StringListElement);
}

TStrings& TqzStringLists::DeleteWhenNotEqualsInStringList(TStrings& StringList,
    const QString& SearchFlagCommaSeparated, bool IgnoreCase, bool WholeWord,
    const QString& StringListElement)
{
    TStringList flags;
    // The platform's comma-text parsing does the splitting, quotes included; each resulting string
    // becomes one flag.
    flags.SetCommaText(SearchFlagCommaSeparated);
    return DeleteMatching(StringList, flags.ToVector(), true, IgnoreCase, WholeWord, StringListElement);
}

QString TqzStringLists::AddValues(const TStrings& List, int BeginIndex, int EndIndex, bool WithCRLF)
{
    QString result;
    // Indices are clamped: BeginIndex -5 starts at 0 and an EndIndex past the end stops at the
    // last line. A begin after the end yields an empty string.
    const int from = std::max(BeginIndex, 0);
    const int to = std::min(EndIndex, List.Count() - 1);
    for (int i = from; i <= to; ++i) {
        result += List[i];
        // The last line gets CR LF too: lines 'a' and 'b' give 'a\r\nb\r\n'.
        if (WithCRLF)
            result += QStringLiteral("\r\n");
    }
    return result;
}

QString TqzStringLists::GetCompleteContentWithoutCRLFAtEnd(const TStrings& StringList)
{
    QString result;
    // Lines are joined with no separator at all, so 'a' and 'b' give 'ab'.
    for (const QString& line : StringList)
        result += line;
    return result;
}
