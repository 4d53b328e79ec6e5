#pragma once

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/Classes.h"

#include <QHash>
#include <QString>

// Optimised builds that see a plain TStringList beside this class guess calls of its overrides on it
// and warn of bounds they never reach.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
// A UTF-16 string list whose IndexOf and IndexOfName look up hash tables of the entries and of
// their names. The tables are built on the first look-up after a change and give the first
// matching index, as the linear search would. A descendant with a comparison of its own is searched
// through it.
class THashedStringList : public TStringList {
public:
    THashedStringList() = default;
    THashedStringList(const THashedStringList& Other)
        : TStringList(Other)
    {
    }
    THashedStringList& operator=(const THashedStringList& Other)
    {
        TStringList::operator=(Other);
        InvalidateHashes();
        return *this;
    }

    int IndexOf(const QString& Value) const override
    {
        if (!ComparesAs<TStringList>())
            return TStringList::IndexOf(Value);
        if (FHashCaseSensitive != CaseSensitive()) {
            FValueHashValid = false;
            FNameHashValid = false;
            FHashCaseSensitive = CaseSensitive();
        }
        if (!FValueHashValid) {
            FValueHash.clear();
            for (int i = Count() - 1; i >= 0; --i)
                FValueHash.insert(HashKey(Get(i)), i);
            FValueHashValid = true;
        }
        return FValueHash.value(HashKey(Value), -1);
    }

    int IndexOfName(const QString& Name) const override
    {
        if (!ComparesAs<TStringList>())
            return TStringList::IndexOfName(Name);
        if (FHashCaseSensitive != CaseSensitive() || FNameHashSeparator != NameValueSeparator()) {
            FValueHashValid = false;
            FNameHashValid = false;
            FHashCaseSensitive = CaseSensitive();
        }
        if (!FNameHashValid) {
            FNameHash.clear();
            const QChar separator = NameValueSeparator();
            for (int i = Count() - 1; i >= 0; --i) {
                const QString item = Get(i);
                const qsizetype p = item.indexOf(separator);
                if (p >= 0)
                    FNameHash.insert(HashKey(item.left(p)), i);
            }
            FNameHashValid = true;
            FNameHashSeparator = separator;
        }
        return FNameHash.value(HashKey(Name), -1);
    }

    // Appending to an unsorted list without event handlers extends the tables instead of dropping
    // them, so that a list filled one entry at a time with look-ups in between stays linear.
    int AddObject(const QString& Value, void* Obj) override
    {
        const bool extend = !Sorted() && !OnChange() && !OnChanging();
        if (!extend)
            return TStringList::AddObject(Value, Obj);
        const bool valueValid = FValueHashValid && FHashCaseSensitive == CaseSensitive();
        const bool nameValid = FNameHashValid && FHashCaseSensitive == CaseSensitive()
            && FNameHashSeparator == NameValueSeparator();
        FAppending = true;
        int index = -1;
        try {
            index = TStringList::AddObject(Value, Obj);
        } catch (...) {
            FAppending = false;
            InvalidateHashes();
            throw;
        }
        FAppending = false;
        if (valueValid) {
            const QString key = HashKey(Value);
            if (!FValueHash.contains(key)) // an earlier equal entry stays the one found
                FValueHash.insert(key, index);
            FValueHashValid = true;
        }
        if (nameValid) {
            const qsizetype p = Value.indexOf(FNameHashSeparator);
            if (p >= 0) {
                const QString key = HashKey(Value.left(p));
                if (!FNameHash.contains(key))
                    FNameHash.insert(key, index);
            }
            FNameHashValid = true;
        }
        return index;
    }

protected:
    // Both ends of a change drop the tables: a change that raises half-way never reaches the second.
    void NotifyChanging() override
    {
        if (!FAppending)
            InvalidateHashes();
        TStringList::NotifyChanging();
    }
    void NotifyChange() override
    {
        if (!FAppending)
            InvalidateHashes();
        TStringList::NotifyChange();
    }

private:
    // Keys are compared as the list compares: exactly, or by the upper-cased units.
    QString HashKey(const QString& S) const { return CaseSensitive() ? S : WideUpperCase(S); }

    void InvalidateHashes()
    {
        FValueHashValid = false;
        FNameHashValid = false;
    }

    mutable QHash<QString, int> FValueHash;
    mutable QHash<QString, int> FNameHash;
    mutable bool FValueHashValid = false;
    mutable bool FNameHashValid = false;
    mutable QChar FNameHashSeparator;
    mutable bool FHashCaseSensitive = false;
    bool FAppending = false;
};
#pragma GCC diagnostic pop
