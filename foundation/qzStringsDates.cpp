/*
 * Finds date texts in free text with per-country regular expressions and reduces them to calendar
 * dates. FindDates lowercases the content, runs each pattern from PatternsOf and hands every match
 * to a callback. WithoutNames swaps whole-word month names for numbers from the MonthNames table.
 * The clean-ups read each text with ReadFound into day, month and year and filter it by
 * TFUTURE_TYPE against Now(). The list forms store "yyyy-mm-dd" texts in a sorted list without
 * duplicates, from which GetNewestDate and GetOldestDate take the last and first entry.
 */
#include "foundation/qzStringsDates.h"

#include "foundation/qzDateTime.h"
#include "foundation/qzStringsCore.h"
#include "foundation/qzStringsFormat.h"
#include "platform/regex/RegExpr.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <optional>

namespace {

// The pieces of the date patterns.
const QString kA = QStringLiteral(R"(([0-9]{1,2}[./\-]{1,1}[0-9]{1,2}[./\-]{1,1}(1|2)[0-9]{3,3}))");
// Every piece from kB on begins with "|", so joining pieces builds one alternation; kA and kH lack
// it and must come first.
const QString kB = QStringLiteral(R"(|([0-9]{1,2}[./\-]{1,1}[0-9]{1,2}[./\-]{1,1}[0-9]{2,2}))");
const QString kC = QStringLiteral(
    R"(|([0-9]{1,2}[./\- ]{0,2}(januar|febuar|märz|april|mai|juni|juli|august|september|oktober|november|dezember)[./\- ]{0,2}(1|2)[0-9]{3,3}))");
const QString kD = QStringLiteral(
    R"(|([0-9]{1,2}[./\- ]{0,2}(jan|fév|mar|avr|mai|jui|jul|aoû|sep|oct|nov|déc)[./\- ]{0,2}(1|2)[0-9]{3,3}))");
const QString kE = QStringLiteral(
    R"(|([0-9]{1,2}[./\-]{1,1}(janvier|février|mars|avril|mai|juin|juillet|août|septembre|octobre|novembre|décembre)[./\- ]{1,1}(1|2)[0-9]{3,3}))");
const QString kF = QStringLiteral(
    R"(|([0-9]{1,2}[./\-]{1,1}(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[./\- ]{1,2}(1|2)[0-9]{3,3}))");
const QString kG = QStringLiteral(
    R"(|([0-9]{1,2}[./\-]{1,1}(january|febuary|marche|april|may|juni|juli|august|september|october|november|december)[./\- ]{1,1}(1|2)[0-9]{3,3}))");
const QString kH = QStringLiteral(R"(((1|2)[0-9]{3,3}[./\-]{1,1}[0-9]{1,2}[./\-]{1,1}[0-9]{1,2}))");
const QString kI = QStringLiteral(
    R"(|([0-9]{1,2}[./\-]{1,1}(gennaio|febbraio|marzo|aprile|maggio|giugno|luglio|agosto|settembre|ottobre|novembre|dicembre)[./\- ]{1,1}(1|2)[0-9]{3,3}))");
const QString kJ = QStringLiteral(
    R"(|([0-9]{1,2}[./\-]{1,1}(ene|feb|mar|abr|may|jun|jul|ago|sep|oct|nov|dic)[./\- ]{1,2}(1|2)[0-9]{3,3}))");
const QString kK = QStringLiteral(
    R"(|([0-9]{1,2}[./\-]{1,1}(enero|febrero|marzo|abril|mayo|junio|julio|agosto|septiembre|octubre|noviembre|diciembre)[./\- ]{1,1}(1|2)[0-9]{3,3}))");

QStringList PatternsOf(const QString& countryId)
{
    // Trimmed and lowercased, so " DE " selects the German set.
    const QString code = LowerCaseW(Trim(countryId));
    if (code == u"de")
        return { kA + kB + kC + kD };
    if (code == u"fr")
        return { kA + kB + kE + kF };
    if (code == u"en")
        return { kA + kB + kG + kF };
    if (code == u"us")
        return { kH + kB + kG + kF };
    if (code == u"it")
        return { kA + kB + kI + kJ };
    if (code == u"es")
        return { kA + kB + kK + kJ };
    // For any other code, five separate patterns run; kE, kI and kK lose their leading "|" through
    // mid(1) to start a pattern, and one date text may be found by several of them.
    return { kA + kB + kC + kD, kA + kB + kG + kF, kE.mid(1) + kF, kI.mid(1) + kJ, kK.mid(1) + kJ };
}

struct MonthName {
    QString name;
    QString number;
};

// The 120 month names with their numbers, longest first and, between equal lengths, in list order.
const std::vector<MonthName>& MonthNames()
{
    // Built once on first use, by the initialization of a static local; later calls share the
    // table.
    static const std::vector<MonthName> names = [] {
        struct List {
            const char16_t* names;
            // points marks lists whose numbers get a trailing ".": "januar" maps to "01.",
            // "janvier" to "01".
            bool points;
        };
        const List lists[] = {
            { u"januar,febuar,märz,april,mai,juni,juli,august,september,oktober,november,dezember", true },
            { u"jan.,feb.,mär.,apr.,mai.,jun.,jul.,aug.,sep.,okt.,nov.,dez.", true },
            { u"january, febuary, marche, april, may, juni, juli, august, september, october, november, "
              u"december",
                true },
            { u"jan.,feb.,mar.,apr.,may.,jun.,jul.,aug.,sep.,oct.,nov.,dec.", true },
            { u"janvier,février,mars,avril,mai,juin,juillet,août,septembre,octobre,novembre,décembre",
                false },
            { u"jan.,fév.,mar.,avr.,mai.,jui.,jul.,aoû.,sep.,oct.,nov.,déc.", false },
            { u"enero,febrero,marzo,abril,mayo,junio,julio,agosto,septiembre,octubre,noviembre,diciembre",
                false },
            { u"ene.,feb.,mar.,abr.,may.,jun.,jul.,ago.,sep.,oct.,nov.,dic.", false },
            { u"gennaio,febbraio,marzo,aprile,maggio,giugno,luglio,agosto,settembre,ottobre,novembre,"
              u"dicembre",
                false },
            { u"gen.,feb.,mar.,apr.,mag.,giu.,lug.,ago.,set.,ott.,nov.,dic.", false },
        };
        std::vector<MonthName> all;
        for (const List& list : lists) {
            TStringList entries;
            entries.SetCommaText(QString::fromUtf16(list.names));
            for (int i = 0; i < entries.Count(); ++i) {
                // i + 1 padded to two digits: the fourth entry gets "04".
                QString number = TqzStringsFormat::FillIntNullW(i + 1, 2);
                if (list.points)
                    number += u'.';
                all.push_back({ entries[i], number });
            }
        }
        // Sorting by descending length lets WithoutNames try "januar" before "jan.". Being stable,
        // it keeps the earlier list first among equal lengths, so "mai" gets "05." from the German
        // list, not "05" from the French one.
        std::stable_sort(all.begin(), all.end(),
            [](const MonthName& a, const MonthName& b) { return a.name.size() > b.name.size(); });
        return all;
    }();
    return names;
}

bool IsLetterAt(const QString& text, qsizetype i)
{
    return i >= 0 && i < text.size() && text.at(i).isLetter();
}

// Month names become their numbers where they stand as whole words; then every blank goes.
QString WithoutNames(const QString& found)
{
    QString result;
    const qsizetype n = found.size();
    qsizetype i = 0;
    while (i < n) {
        bool replaced = false;
        // A name may start only where the character before is no letter, and the match below also
        // needs no letter after it, so "mai" inside "maison" stays.
        if (found.at(i).isLetter() && !IsLetterAt(found, i - 1)) {
            const QChar first = found.at(i);
            for (const MonthName& month : MonthNames()) {
                const qsizetype len = month.name.size();
                // Comparing the first character skips most entries before the substring test; the
                // comparison is case-sensitive and relies on FindDates having lowercased the text.
                if (month.name.at(0) == first && QStringView(found).mid(i, len) == month.name
                    && !IsLetterAt(found, i + len)) {
                    result += month.number;
                    i += len;
                    replaced = true;
                    break;
                }
            }
        }
        // A character not replaced is copied alone, and i moves on by one.
        if (!replaced)
            result += found.at(i++);
    }
    // Example: "3. märz 2021" gives "3. 03. 2021" after "märz" becomes "03.", and "3.03.2021" once
    // the blanks go.
    result.remove(u' ');
    return result;
}

template <typename Add> void FindDates(const QString& Content, const QString& CountryId, Add add)
{
    const QString text = LowerCaseW(Content);
    for (const QString& pattern : PatternsOf(CountryId)) {
        TRegExpr re(pattern);
        // Exec finds the first match and ExecNext each following one; every whole match (group 0)
        // goes to add.
        if (!re.Exec(text))
            continue;
        do
            add(re.Match(0));
        while (re.ExecNext());
    }
}

struct FoundDate {
    QString day, month, year;
    TDateTime date = 0;
    QString Ymd() const { return year + u'-' + month + u'-' + day; }
};

bool IsDigits(const QString& text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A found text read into its parts and its date. Nothing for a text that does not split into three
// parts; EConvertError for a two-character year that is no number.
std::optional<FoundDate> ReadFound(const QString& text)
{
    QString separator;
    // The first of these separators present is taken in this order: in "01.02/2020" the "." is
    // used, giving two parts and no date.
    for (const char16_t* candidate : { u".", u"/", u"\\", u"-" })
        if (text.contains(QString::fromUtf16(candidate))) {
            separator = QString::fromUtf16(candidate);
            break;
        }
    if (separator.isEmpty())
        return std::nullopt;
    TStringList parts;
    TqzStringsCore::SplitStringW(text, separator, &parts);
    if (parts.Count() != 3)
        return std::nullopt;
    FoundDate found;
    found.day = TqzStringsFormat::FillStrNullW(parts[0], 2);
    found.month = TqzStringsFormat::FillStrNullW(parts[1], 2);
    found.year = parts[2];
    // Two-digit years pivot at 71: "05" becomes "2005", "70" "2070" and "71" "1971".
    if (found.year.size() == 2) {
        if (!IsDigits(found.year))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(found.year));
        found.year = (found.year.toInt() < 71 ? QStringLiteral("20") : QStringLiteral("19")) + found.year;
    }
    // Day and month were padded to two digits, so "1.2.2020" is read as "01-02-2020" in
    // dd-mm-yyyy.
    found.date = TqzDateTime::StrToDateExt(
        found.day + u'-' + found.month + u'-' + found.year, QStringList { QStringLiteral("dd-mm-yyyy") }, 0);
    return found;
}

// The filter of the string-list clean-ups: "not in future" means strictly before now.
bool PassesStrict(TFUTURE_TYPE futureType, TDateTime date, TDateTime now)
{
    switch (futureType) {
    case NOT_IN_FUTURE:
        // A date equal to now fails here, while GetCleanDates keeps it.
        return date < now;
    case IN_FUTURE:
        return date > now;
    default:
        return true;
    }
}

// A "yyyy-mm-dd" text as a date; nothing when it is none.
std::optional<TDateTime> ReadYmd(const QString& ymd)
{
    TStringList parts;
    TqzStringsCore::SplitStringW(Trim(ymd), QStringLiteral("-"), &parts);
    if (parts.Count() != 3)
        return std::nullopt;
    // The yyyy-mm-dd parts are reversed for StrToDateExt: "2020-02-01" becomes "01-02-2020".
    const QString text = parts[2] + u'-' + parts[1] + u'-' + parts[0];
    const TDateTime date = TqzDateTime::StrToDateExt(text, QStringList { QStringLiteral("dd-mm-yyyy") }, 0);
    // A result of 0 counts as a failed read.
    if (date == 0)
        return std::nullopt;
    return date;
}

TDateTime YmdOrZero(const QString& ymd)
{
    return ReadYmd(ymd).value_or(0);
}

void MakeSortedSet(TStringList& list)
{
    // Duplicates are ignored and the list is kept sorted; it is not cleared, so entries already in
    // it stay.
    list.SetDuplicates(dupIgnore);
    list.SetSorted(true);
}

} // namespace

TStrings& TqzStringsDates::GetAllDatesW(
    const QString& Content, const QString& CountryId, bool GetWithOutNames, TStrings& AllDatesList)
{
    // Entries are appended, and the list is not cleared first.
    FindDates(Content, CountryId,
        [&](const QString& found) { AllDatesList.Add(GetWithOutNames ? WithoutNames(found) : found); });
    return AllDatesList;
}

THashedStringList& TqzStringsDates::GetAllDatesW(
    const QString& Content, const QString& CountryId, bool GetWithOutNames, THashedStringList& AllDatesList)
{
    FindDates(Content, CountryId, [&](const QString& found) {
        // The name holds the raw match and the value the converted text, so the hashed clean-up
        // can still tell which found text gave each date.
        AllDatesList.Add(found + u'=' + (GetWithOutNames ? WithoutNames(found) : found));
    });
    return AllDatesList;
}

TDateTimes TqzStringsDates::GetCleanDates(TFUTURE_TYPE FutureType, const TStrings& AllDatesList)
{
    const TDateTime now = Now();
    TDateTimes dates;
    // A text that does not split into three parts is skipped; the first that cannot be read ends the
    // reading with the dates gathered so far.
    try {
        for (int i = 0; i < AllDatesList.Count(); ++i) {
            const auto found = ReadFound(AllDatesList[i]);
            if (!found)
                continue;
            // Unlike PassesStrict, NOT_IN_FUTURE here keeps a date equal to now.
            const bool passes = FutureType == NOT_IN_FUTURE ? found->date <= now
                : FutureType == IN_FUTURE                   ? found->date > now
                                                            : true;
            if (passes)
                dates.push_back(found->date);
        }
    } catch (const EConvertError&) {
    }
    return dates;
}

TStringList& TqzStringsDates::GetCleanDateWideStringList(
    TFUTURE_TYPE FutureType, const TStrings& AllDatesList, TStringList& ResultWideStringList)
{
    // Set up before any Add, so every text lands in order and repeats are dropped.
    MakeSortedSet(ResultWideStringList);
    const TDateTime now = Now();
    try {
        for (int i = 0; i < AllDatesList.Count(); ++i) {
            const auto found = ReadFound(AllDatesList[i]);
            if (found && PassesStrict(FutureType, found->date, now))
                ResultWideStringList.Add(found->Ymd());
        }
    } catch (const EConvertError&) {
        // As GetCleanDates: the dates up to the first entry that cannot be read.
    }
    return ResultWideStringList;
}

THashedStringList& TqzStringsDates::GetCleanDateHashedStringList(
    TFUTURE_TYPE FutureType, const THashedStringList& AllDatesList, THashedStringList& ResultWideStringList)
{
    MakeSortedSet(ResultWideStringList);
    const TDateTime now = Now();
    try {
        for (int i = 0; i < AllDatesList.Count(); ++i) {
            const auto found = ReadFound(AllDatesList.ValueFromIndex(i));
            if (found && PassesStrict(FutureType, found->date, now))
                ResultWideStringList.Add(AllDatesList.Names(i) + u'=' + found->Ymd());
        }
    } catch (const EConvertError&) {
        // As GetCleanDates: the dates up to the first entry that cannot be read.
    }
    return ResultWideStringList;
}

TDateTime TqzStringsDates::GetNewestDate(TFUTURE_TYPE FutureType, const TStrings& AllDatesList)
{
    TStringList clean;
    GetCleanDateWideStringList(FutureType, AllDatesList, clean);
    // The list sorts as text; with day and month padded and four-digit years this is date order,
    // so the last entry is the newest.
    return clean.Count() == 0 ? 0 : YmdOrZero(clean[clean.Count() - 1]);
}

TDateTime TqzStringsDates::GetOldestDate(TFUTURE_TYPE FutureType, const TStrings& AllDatesList)
{
    TStringList clean;
    GetCleanDateWideStringList(FutureType, AllDatesList, clean);
    // By the same text order, the first entry is the oldest.
    return clean.Count() == 0 ? 0 : YmdOrZero(clean[0]);
}

TDateTime TqzStringsDates::GetNewestDate(
    TFUTURE_TYPE FutureType, bool IsCleanlist, const THashedStringList& AllDatesList)
{
    // optional keeps "no date yet" apart from a real date, so the first date considered is taken
    // whatever its value.
    std::optional<TDateTime> newest;
    auto consider = [&newest](TDateTime date) {
        if (!newest || date > *newest)
            newest = date;
    };
    // A raw list goes through the hashed clean-up first, which filters and rewrites values to
    // yyyy-mm-dd; the maximum is then searched over all values, not taken from one end.
    if (!IsCleanlist) {
        THashedStringList clean;
        GetCleanDateHashedStringList(FutureType, AllDatesList, clean);
        for (int i = 0; i < clean.Count(); ++i)
            consider(YmdOrZero(clean.ValueFromIndex(i)));
        return newest.value_or(0);
    }
    const TDateTime now = Now();
    for (int i = 0; i < AllDatesList.Count(); ++i) {
        const auto date = ReadYmd(AllDatesList.ValueFromIndex(i));
        // A clean list is filtered here only for NOT_IN_FUTURE, and a date equal to now is kept;
        // IN_FUTURE and OLD_AND_FUTURE take every readable value, and unreadable values are
        // skipped.
        if (!date || (FutureType == NOT_IN_FUTURE && *date > now))
            continue;
        consider(*date);
    }
    return newest.value_or(0);
}
