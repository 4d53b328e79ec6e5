#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/HashedStringList.h"
#include "platform/rtl/Types.h"

#include <QString>

#include <vector>

enum TFUTURE_TYPE { NOT_IN_FUTURE, IN_FUTURE, OLD_AND_FUTURE };

using TDateTimes = std::vector<TDateTime>;

// Dates found in free text by the date patterns of a country, month names turned into numbers, and
// the found texts reduced to calendar dates filtered against the present.
class TqzStringsDates {
public:
    TqzStringsDates() = delete;

    // Appends every date text of Content found by the patterns of CountryId ("de", "fr", "en", "us",
    // "it", "es"; any other runs all of them); with GetWithOutNames, month names become numbers and
    // blanks go. The hashed form appends "found text=converted text".
    static TStrings& GetAllDatesW(
        const QString& Content, const QString& CountryId, bool GetWithOutNames, TStrings& AllDatesList);
    static THashedStringList& GetAllDatesW(const QString& Content, const QString& CountryId,
        bool GetWithOutNames, THashedStringList& AllDatesList);

    // The dates of the list's texts that pass the filter, in list order. A text that does not split
    // into three parts is skipped; one that splits but is no date counts as date 0. A two-character
    // year that is no number ends the reading here and in the two list clean-ups below: the dates
    // gathered up to that text are the result.
    static TDateTimes GetCleanDates(TFUTURE_TYPE FutureType, const TStrings& AllDatesList);
    // The passing dates as "yyyy-mm-dd" texts; the result list is made sorted without duplicates.
    static TStringList& GetCleanDateWideStringList(
        TFUTURE_TYPE FutureType, const TStrings& AllDatesList, TStringList& ResultWideStringList);
    // For name=value entries: name=yyyy-mm-dd for each passing value, sorted without duplicates.
    static THashedStringList& GetCleanDateHashedStringList(TFUTURE_TYPE FutureType,
        const THashedStringList& AllDatesList, THashedStringList& ResultWideStringList);

    // The latest and the earliest passing date; 0 when none.
    static TDateTime GetNewestDate(TFUTURE_TYPE FutureType, const TStrings& AllDatesList);
    static TDateTime GetOldestDate(TFUTURE_TYPE FutureType, const TStrings& AllDatesList);
    // The latest date of a name=value list; with IsCleanlist its values are "yyyy-mm-dd" texts already.
    static TDateTime GetNewestDate(
        TFUTURE_TYPE FutureType, bool IsCleanlist, const THashedStringList& AllDatesList);
};
