#include "qzSortableStringLists.h"

#include "foundation/qzMath.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

namespace {

// Only a to z change.
QString UpperAscii(QString S)
{
    for (QChar& c : S)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return S;
}

int Sign(int Value)
{
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

int CompareOrdinal(const QString& A, const QString& B)
{
    return Sign(QStringView(A).compare(QStringView(B), Qt::CaseSensitive));
}

} // namespace

TqzObjectHashList::~TqzObjectHashList()
{
    Clear();
}

void TqzObjectHashList::FreeObject(TObject* Obj) const
{
    if (Obj && FOwnObjects)
        Obj->Free();
}

void TqzObjectHashList::Put(const QString& Key, TObject* Value, bool DestroyInstance)
{
    if (DestroyInstance) {
        const int index = IndexOf(Key);
        if (index >= 0) {
            TObject* old = static_cast<TObject*>(GetObject(index));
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
    return index >= 0 && GetObject(index) != nullptr;
}

int TqzObjectHashList::Clear()
{
    const int count = Count();
    if (count == 0)
        return 0;
    BeginUpdate();
    for (int i = count - 1; i >= 0; --i) {
        TObject* obj = static_cast<TObject*>(GetObject(i));
        Delete(i);
        FreeObject(obj);
    }
    THashedStringList::Clear();
    EndUpdate();
    return count;
}

TObject* TqzObjectHashList::GetFirstAboutDistance(
    const QString& Key, bool TrimBefore, bool IgnoreCase, double& MaxDistance, double& RealDistance) const
{
    auto prepare = [&](QString s) {
        if (TrimBefore)
            s = Trim(s);
        if (IgnoreCase)
            s = UpperAscii(s);
        return s;
    };
    const QString key = prepare(Key);
    for (int i = 0, n = Count(); i < n; ++i) {
        RealDistance = TqzMath::GetDamerauLevenshteinAccuracy(key, prepare(Get(i)));
        if (RealDistance >= MaxDistance)
            return static_cast<TObject*>(GetObject(i));
    }
    return nullptr;
}

bool TqzObjectHashList::SortW(TSORT_TYPE SortType)
{
    const TFormatSettings settings = UserFormatSettings();
    TStringListSortCompare compare;
    switch (SortType) {
    case NUMBER:
        // Keys that do not read as numbers equal every key: not an ordering, but the sort stays
        // inside the list.
        compare = [decimal = settings.DecimalSeparator](TStringList& list, int i, int j) {
            double a = 0;
            double b = 0;
            if (!TryTextToFloat(list.Get(i), a, decimal) || !TryTextToFloat(list.Get(j), b, decimal)
                || !std::isfinite(a) || !std::isfinite(b))
                return 0;
            return a < b ? -1 : (a > b ? 1 : 0);
        };
        break;
    case ALPHA_NUM:
        compare = [](TStringList& list, int i, int j) { return CompareOrdinal(list.Get(i), list.Get(j)); };
        break;
    case ALPHA_NUM_TRIM:
        compare = [](TStringList& list, int i, int j) {
            return CompareOrdinal(Trim(list.Get(i)), Trim(list.Get(j)));
        };
        break;
    case ALPHA_NUM_UPPER:
        compare = [](TStringList& list, int i, int j) {
            return CompareOrdinal(UpperAscii(list.Get(i)), UpperAscii(list.Get(j)));
        };
        break;
    case ALPHA_NUM_DESC:
        compare = [](TStringList& list, int i, int j) { return -CompareOrdinal(list.Get(i), list.Get(j)); };
        break;
    case ALPHA_NUM_TRIM_UPPER_DESC:
        compare = [](TStringList& list, int i, int j) {
            return -CompareOrdinal(UpperAscii(Trim(list.Get(i))), UpperAscii(Trim(list.Get(j))));
        };
        break;
    case DATE:
        compare = [&settings](TStringList& list, int i, int j) {
            const TDateTime a = StrToDateTime(list.Get(i), settings);
            const TDateTime b = StrToDateTime(list.Get(j), settings);
            return a < b ? -1 : (a > b ? 1 : 0);
        };
        break;
    default:
        return false;
    }
    CustomSort(compare);
    return true;
}
