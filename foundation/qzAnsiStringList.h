#pragma once

// String lists of 8-bit (Windows-1252) text: the platform's list over bytes, comparing under the
// user's locale, joining lines with CR LF, reading and writing raw bytes, and never owning the
// objects it holds.

#include "platform/rtl/Classes.h"

#include <QByteArray>

class IStringsAdapter;
class TFiler;

using TAnsiStrings = TStringsT<QByteArray>;

class TAnsiStringList : public TStringListT<QByteArray> {
public:
    using Base = TStringListT<QByteArray>;
    using TAnsiStringListSortCompare = Base::TStringListSortCompare;
    using Base::SetText;

    TAnsiStringList() = default;
    TAnsiStringList(std::initializer_list<QByteArray> Items);

    // Locale comparison, without case unless CaseSensitive is set.
    int CompareStrings(const QByteArray& S1, const QByteArray& S2) const override;

    // Text from a zero-terminated 8-bit text.
    void SetText(const char* Text);

    // Appends every entry, read as Windows-1252, to Destination; returns its count afterwards.
    int toTStrings(TStrings& Destination) const;

    // The platform's string adapters and form-resource streaming have no counterpart here: a list can
    // be given no adapter, and defining its stream properties raises.
    IStringsAdapter* StringsAdapter() const { return nullptr; }
    void SetStringsAdapter(IStringsAdapter* Value);
    void DefineProperties(TFiler* Filer);

protected:
    QString ErrorText(TStringListErrorKind Kind) const override;
    // Sorting compares the collation keys of the entries under the current locale and case, unless a
    // descendant compares otherwise.
    bool HasCompareKeys() const override { return ComparesAs<TAnsiStringList>(); }
    QByteArray CompareKey(const QByteArray& Value) const override;
    int CompareKeys(const QByteArray& Key1, const QByteArray& Key2) const override;
    // Find makes the text sought ready for the locale comparison once, not once per entry (a
    // descendant's comparison is called per entry).
    bool FindSorted(const QByteArray& Value, int& Index) const override;
};
