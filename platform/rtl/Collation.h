#pragma once

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

// Linguistic comparison under the user's locale (LC_ALL, LC_COLLATE, then LANG; the C locale
// compares by the root collation). Results are -1, 0 or 1. Without case the comparison still tells
// accents apart. 8-bit text is Windows-1252.
int LocaleCompareStr(const QString& S1, const QString& S2);
int LocaleCompareText(const QString& S1, const QString& S2);
int AnsiLocaleCompareStr(const QByteArray& S1, const QByteArray& S2);
int AnsiLocaleCompareText(const QByteArray& S1, const QByteArray& S2);

// One 8-bit text made ready once for many comparisons under the current locale: Compare(Entry) is
// AnsiLocaleCompareStr(Entry, Text) when CaseSensitive, else AnsiLocaleCompareText(Entry, Text).
// Text must outlive the probe.
class TAnsiCollationProbe {
public:
    TAnsiCollationProbe(const QByteArray& Text, bool CaseSensitive);
    int Compare(const QByteArray& Entry) const;

private:
    const icu::Collator* FCollator;
    const QByteArray& FText;
    QVarLengthArray<char16_t, 256> FWide;
    bool FAscii;
};

// Keys of 8-bit text whose byte order (CompareCollationKeys) is the order AnsiLocaleCompareStr
// (CaseSensitive) or AnsiLocaleCompareText gives the texts, equal keys for texts that compare equal.
// Keys made under one locale only compare with each other.
QByteArray AnsiCollationKey(const QByteArray& S, bool CaseSensitive);
int CompareCollationKeys(const QByteArray& Key1, const QByteArray& Key2);

// The locale the comparisons use; tests may replace it. An empty name returns to the user's locale.
QString CollationLocaleName();
void SetCollationLocale(const QString& LocaleName);
