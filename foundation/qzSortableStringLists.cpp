/*
 * Extends a hashed string list so that each key carries an object the list may own. Put and Clear
 * release removed objects through FreeObject, which frees them only while FOwnObjects is set;
 * Remove applies the same rule itself. Look-ups go through IndexOf, so they always see the first
 * entry of a key. GetFirstAboutDistance scans entries in list order, preparing both sides the same
 * way before scoring them. SortW builds one key per entry, or for DATE converts on each
 * comparison, and passes a three-way comparator to the base list's custom sort.
 */
#include "qzSortableStringLists.h"

#include "foundation/qzMath.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Only a to z change.
QString UpperAscii(QString S)
{
    // Works on a copy taken by value. Non-ASCII letters keep their case, so 'ä' stays lowercase
    // while 'a' becomes 'A'.
    for (QChar& c : S)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return S;
}

// Folds any compare result to -1, 0 or 1, so the ascending and descending comparators only ever
// return those three values.
int Sign(int Value)
{
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

int CompareOrdinal(const QString& A, const QString& B)
{
    // Compares UTF-16 code units with no locale, so 'B' (0x42) sorts before 'a' (0x61).
    return Sign(QStringView(A).compare(QStringView(B), Qt::CaseSensitive));
}

// A key of the NUMBER order as read once before the sort.
struct TSortNumber {
    double Value = 0;
    // False when the text is not a number or the number is not finite; such keys compare equal to
    // every other key.
    bool Read = false;
};

} // namespace

TqzObjectHashList::~TqzObjectHashList()
{
    Clear();
}

void TqzObjectHashList::FreeObject(TObject* Obj) const
{
    // Null objects are skipped, and so is everything while the list does not own its objects.
    if (Obj && FOwnObjects)
        Obj->Free();
}

void TqzObjectHashList::Put(const QString& Key, TObject* Value, bool DestroyInstance)
{
    // Without DestroyInstance no look-up happens, so duplicates pile up and Get keeps returning
    // the first one.
    if (DestroyInstance) {
        const int index = IndexOf(Key);
        if (index >= 0) {
            TObject* old = static_cast<TObject*>(GetObject(index));
            // The entry is deleted before its object is freed, so the list never holds a freed
            // pointer.
            Delete(index);
            // The object stored again under its key must outlive the replacement.
            if (old != Value)
                FreeObject(old);
        }
    }
    AddObject(Key, Value);
}

TObject* TqzObjectHashList::Get(const QString& Key) const
{
    const int index = IndexOf(Key);
    return index >= 0 ? static_cast<TObject*>(GetObject(index)) : nullptr;
}

TObject* TqzObjectHashList::Remove(const QString& Key)
{
    const int index = IndexOf(Key);
    if (index < 0)
        return nullptr;
    TObject* obj = static_cast<TObject*>(GetObject(index));
    Delete(index);
    // When the list owns the object, a found key also yields nullptr, because the object no longer
    // exists.
    if (obj && FOwnObjects) {
        obj->Free();
        return nullptr;
    }
    return obj;
}

bool TqzObjectHashList::Contains(const QString& Key) const
{
    return IndexOf(Key) >= 0;
}

bool TqzObjectHashList::IsValueNotNil(const QString& Key) const
{
    const int index = IndexOf(Key);
    // Tells a key stored with a nil object (Contains true, this false) from one holding an object.
    return index >= 0 && GetObject(index) != nullptr;
}

int TqzObjectHashList::Clear()
{
    const int count = Count();
    if (count == 0)
        return 0;
    BeginUpdate();
    // Walking from the last index means each Delete leaves the indices still to be visited
    // unchanged; BeginUpdate and EndUpdate bracket the whole pass.
    for (int i = count - 1; i >= 0; --i) {
        TObject* obj = static_cast<TObject*>(GetObject(i));
        Delete(i);
        FreeObject(obj);
    }
    THashedStringList::Clear();
    EndUpdate();
    // Returns the count taken before deleting; an empty list returns 0 without entering update
    // mode.
    return count;
}

TObject* TqzObjectHashList::GetFirstAboutDistance(
    const QString& Key, bool TrimBefore, bool IgnoreCase, double& MaxDistance, double& RealDistance) const
{
    // Key and each entry get the same preparation, so trimming and case folding apply to both
    // sides alike.
    auto prepare = [&](QString s) {
        if (TrimBefore)
            s = Trim(s);
        if (IgnoreCase)
            s = UpperAscii(s);
        return s;
    };
    const QString key = prepare(Key);
    // The first match in list order wins, not the best: with MaxDistance 80, entries scoring 85
    // and then 95 return the first. RealDistance is written for each entry, and an empty list
    // leaves it unchanged.
    for (int i = 0, n = Count(); i < n; ++i) {
        RealDistance = TqzMath::GetDamerauLevenshteinAccuracy(key, prepare(Get(i)));
        if (RealDistance >= MaxDistance)
            return static_cast<TObject*>(GetObject(i));
    }
    return nullptr;
}

bool TqzObjectHashList::SortW(TSORT_TYPE SortType)
{
    // Supplies the decimal separator for NUMBER and the date formats for DATE; it is read once per
    // sort.
    const TFormatSettings settings = UserFormatSettings();
    // The text orders and NUMBER compare values made once per entry; DATE converts at each comparison,
    // so that a key that is no date raises where the plain sort would, leaving its partial order.
    auto texts = [this](const std::function<QString(const QString&)>& Prepare) {
        // keys[k] is computed from entry k, in list order.
        std::vector<QString> keys;
        keys.reserve(std::size_t(Count()));
        for (int i = 0, n = Count(); i < n; ++i)
            keys.push_back(Prepare(Get(i)));
        return keys;
    };
    auto same = [](const QString& S) { return S; };
    auto trimmed = [](const QString& S) { return Trim(S); };
    auto upper = [](const QString& S) { return UpperAscii(S); };
    auto trimmedUpper = [](const QString& S) { return UpperAscii(Trim(S)); };
    auto ascending = [](const QString& A, const QString& B) { return CompareOrdinal(A, B); };
    auto descending = [](const QString& A, const QString& B) { return -CompareOrdinal(A, B); };
    switch (SortType) {
    case NUMBER: {
        // A key that does not read as a number equals every key: not an ordering, but the sort stays
        // inside the list. Each key is read once.
        std::vector<TSortNumber> numbers;
        numbers.reserve(std::size_t(Count()));
        for (int i = 0, n = Count(); i < n; ++i) {
            TSortNumber number;
            // Parsed with the user's decimal separator; a non-finite result counts as unread.
            number.Read = TryTextToFloat(Get(i), number.Value, settings.DecimalSeparator)
                && std::isfinite(number.Value);
            numbers.push_back(number);
        }
        // Example: for keys '10', 'x', '2', 'x' equals both others while '2' < '10', so the final
        // order depends on where the sort meets 'x'.
        CustomSortByKeys(std::move(numbers), [](const TSortNumber& A, const TSortNumber& B) {
            if (!A.Read || !B.Read)
                return 0;
            return A.Value < B.Value ? -1 : (A.Value > B.Value ? 1 : 0);
        });
        break;
    }
    case ALPHA_NUM:
        CustomSortByKeys(texts(same), ascending);
        break;
    case ALPHA_NUM_TRIM:
        CustomSortByKeys(texts(trimmed), ascending);
        break;
    case ALPHA_NUM_UPPER:
        CustomSortByKeys(texts(upper), ascending);
        break;
    case ALPHA_NUM_DESC:
        CustomSortByKeys(texts(same), descending);
        break;
    case ALPHA_NUM_TRIM_UPPER_DESC:
        CustomSortByKeys(texts(trimmedUpper), descending);
        break;
    case DATE:
        CustomSort([&settings](TStringList& list, int i, int j) {
            const TDateTime a = StrToDateTime(list.Get(i), settings);
            const TDateTime b = StrToDateTime(list.Get(j), settings);
            return a < b ? -1 : (a > b ? 1 : 0);
        });
        break;
    // Any value outside the seven orders leaves the list untouched and returns false.
    default:
        return false;
    }
    return true;
}
