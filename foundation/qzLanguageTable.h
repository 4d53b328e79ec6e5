#pragma once

#include <QString>

#include <span>

// One row of the language table: ISO 639-1, ISO 639-2/B, ISO 639-2/T (empty where it equals the B
// code), the Windows language abbreviation and the Windows language identifier as four upper-case
// hexadecimal digits (both empty for languages without them).
struct TqzLanguageRow {
    const char* Iso639_1;
    const char* Iso639_2B;
    const char* Iso639_2T;
    const char* Abbreviation;
    const char* Identifier;
};

// The 261 rows in their fixed order; searches go from the first row to the last.
std::span<const TqzLanguageRow> qzLanguageTable();

// The ISO 639-1 code of the first row whose identifier equals Identifier, else of the first row
// whose B, T or abbreviation column equals Abbreviation; empty when none matches. Empty columns
// never match; comparisons are exact.
QString qzFindLanguage(const QString& Abbreviation, const QString& Identifier);
