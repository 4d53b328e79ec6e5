/*
 * Builds TFormatSettings records from ICU locale data and keeps one process-wide copy of the
 * user's settings. FromLocale starts from Invariant, maps the locale name to an ICU locale and
 * checks that it is usable. It then overwrites separators, currency, date and time formats
 * (translated from ICU pattern letters by ConvertIcuPattern) and month, day and AM/PM names, but
 * only where ICU yields a non-empty value. The user copy lives in userSettings under userLock:
 * SharedUserFormatSettings builds it on first use, SetUserFormatSettings replaces it, and
 * ResetUserFormatSettings clears it so the next call rebuilds it.
 */
#include "FormatSettings.h"
#include "platform/rtl/Utf.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

QString FromIcu(const icu::UnicodeString& s)
{
    // Copies the UTF-16 code units one for one, since QChar and ICU's UChar are both 16-bit units.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

struct ConvertedPattern {
    QString Format;
    // Stays null when the pattern has no unquoted non-letter other than space and comma; callers
    // then keep their separator.
    QChar Separator; // the first literal character between fields
};

// An ICU date or time pattern in the platform's letters.
ConvertedPattern ConvertIcuPattern(const QString& pattern, bool fourDigitYear)
{
    // Walks the pattern once, treating quoted text, non-letters and runs of one letter separately;
    // a pattern such as "M/d/yy" with fourDigitYear becomes "m/d/yyyy" with Separator '/'.
    ConvertedPattern out;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // Quoted literal; '' is one quote.
            qsizetype j = i + 1;
            QString literal;
            while (j < n) {
                if (pattern[j] == u'\'') {
                    if (j + 1 < n && pattern[j + 1] == u'\'') {
                        literal += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += pattern[j++];
            }
            // An empty literal means the pattern held two quotes in a row, which stand for one
            // quote character.
            if (i + 1 < n && pattern[i + 1] == u'\'' && literal.isEmpty()) {
                out.Format += u'\'';
                i += 2;
                continue;
            }
            // Literal text is wrapped in double quotes and never sets Separator; an unterminated
            // quote takes the rest of the pattern, and i then passes n, which ends the loop.
            out.Format += u'"' + literal + u'"';
            i = j + 1;
            continue;
        }
        if (!c.isLetter()) {
            // Narrow and non-breaking spaces become blanks so that the readers accept what is written.
            if (c == QChar(0x202F) || c == QChar(0x00A0)) {
                out.Format += u' ';
                ++i;
                continue;
            }
            // Space and comma are skipped so that a long pattern such as "EEEE, MMMM d" does not
            // report ',' as its separator.
            if (out.Separator.isNull() && c != u' ' && c != u',')
                out.Separator = c;
            out.Format += c;
            ++i;
            continue;
        }
        // Counts the run of the same letter, so "MMMM" gives run 4 and maps to "mmmm".
        qsizetype run = 1;
        while (i + run < n && pattern[i + run] == c)
            ++run;
        i += run;
        switch (c.unicode()) {
        case u'y':
        case u'Y':
        case u'u':
            // "yy" comes out only for a run of exactly two with fourDigitYear false; every caller
            // in this file passes true, so years always come out as "yyyy".
            out.Format += (run == 2 && !fourDigitYear) ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case u'M':
        case u'L':
            out.Format += run == 1 ? QStringLiteral("m")
                : run == 2         ? QStringLiteral("mm")
                : run == 3         ? QStringLiteral("mmm")
                                   : QStringLiteral("mmmm");
            break;
        case u'd':
            out.Format += run == 1 ? QStringLiteral("d") : QStringLiteral("dd");
            break;
        case u'E':
        case u'c':
        case u'e':
            out.Format += run <= 3 ? QStringLiteral("ddd") : QStringLiteral("dddd");
            break;
        case u'H':
        case u'k':
        case u'h':
        case u'K':
            // The 12-hour and 24-hour letters all map to h or hh; whether the clock is 12-hour
            // then shows only through an AMPM field.
            out.Format += run == 1 ? QStringLiteral("h") : QStringLiteral("hh");
            break;
        case u'm':
            // ICU's minute letter becomes n because m is the platform's month letter.
            out.Format += run == 1 ? QStringLiteral("n") : QStringLiteral("nn");
            break;
        case u's':
            out.Format += run == 1 ? QStringLiteral("s") : QStringLiteral("ss");
            break;
        case u'S':
            out.Format += run == 1 ? QStringLiteral("z") : QStringLiteral("zzz");
            break;
        case u'a':
        case u'b':
        case u'B':
            out.Format += QStringLiteral("AMPM");
            break;
        default:
            // The dropped letter leaves its neighbouring separators in place; "h:mm:ss a zzzz"
            // becomes "h:nn:ss AMPM " before the trim below.
            break; // eras, zones and the like have no platform letter
        }
    }
    // Removes whitespace left at either end by dropped fields.
    out.Format = out.Format.trimmed();
    return out;
}

QString Pattern(icu::DateFormat* format)
{
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format);
    // An empty result converts to an empty Format, which FromLocale treats as "keep the default".
    if (!simple)
        return QString();
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return FromIcu(pattern);
}

icu::Locale IcuLocale(const QString& name)
{
    // For example, "de_DE.UTF-8@euro" is cut to "de_DE", and "de-DE" becomes "de_DE" after the
    // dash replacement.
    QString id = name.trimmed();
    // POSIX names carry an encoding and a modifier ICU does not want.
    for (const QChar stop : { QChar(u'.'), QChar(u'@') }) {
        const qsizetype cut = id.indexOf(stop);
        if (cut >= 0)
            id.truncate(cut);
    }
    id.replace(u'-', u'_');
    // The C and POSIX names, and an empty name, all select ICU's en_US_POSIX locale.
    if (id.isEmpty() || id == u"C" || id == u"POSIX")
        id = QStringLiteral("en_US_POSIX");
    return icu::Locale::createCanonical(id.toLatin1().constData());
}

// ICU builds formatters even for a locale it could not make sense of, and some of them crash;
// only a locale that is not bogus and reads as a well-formed language tag is used.
bool IsUsable(const icu::Locale& Locale)
{
    // An empty language is rejected before the tag check.
    if (Locale.isBogus() || *Locale.getLanguage() == 0)
        return false;
    char tag[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    // The strict flag makes an ill-formed locale fail. The warning check also rejects a tag that
    // filled the buffer with no room for its terminator.
    uloc_toLanguageTag(Locale.getName(), tag, sizeof tag, true, &status);
    return U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING;
}

std::mutex userLock;
// Guarded by userLock. It is null until first built and again after ResetUserFormatSettings.
std::shared_ptr<const TFormatSettings> userSettings;

} // namespace

TFormatSettings TFormatSettings::Invariant()
{
    // Holds the member defaults plus English month and day names, with days starting on Sunday.
    TFormatSettings s;
    static const char16_t* const shortMonths[12]
        = { u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec" };
    static const char16_t* const longMonths[12] = { u"January", u"February", u"March", u"April", u"May",
        u"June", u"July", u"August", u"September", u"October", u"November", u"December" };
    static const char16_t* const shortDays[7] = { u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat" };
    static const char16_t* const longDays[7]
        = { u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday" };
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = QString::fromUtf16(shortMonths[i]);
        s.LongMonthNames[i] = QString::fromUtf16(longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = QString::fromUtf16(shortDays[i]);
        s.LongDayNames[i] = QString::fromUtf16(longDays[i]);
    }
    return s;
}

TFormatSettings TFormatSettings::FromLocale(const QString& LocaleName)
{
    // Starting from Invariant means any value ICU does not supply keeps its invariant default, and
    // an unusable locale returns that record unchanged.
    TFormatSettings s = Invariant();
    const icu::Locale locale = IcuLocale(LocaleName);
    if (!IsUsable(locale))
        return s;
    UErrorCode status = U_ZERO_ERROR;

    const icu::DecimalFormatSymbols numbers(locale, status);
    if (U_SUCCESS(status)) {
        const QString decimal
            = FromIcu(numbers.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        const QString grouping
            = FromIcu(numbers.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
        // Only the first code unit of a multi-unit symbol is kept.
        if (!decimal.isEmpty())
            s.DecimalSeparator = decimal[0];
        if (!grouping.isEmpty())
            s.ThousandSeparator = grouping[0];
        // Chosen so that the list separator never equals a ',' decimal separator.
        s.ListSeparator = s.DecimalSeparator == u',' ? u';' : u',';
        const QString currency = FromIcu(numbers.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
        if (!currency.isEmpty())
            s.CurrencyString = currency;
    }

    // Short dates give ShortDateFormat and DateSeparator, and short times give ShortTimeFormat and
    // TimeSeparator. The separators found in the full-date and medium-time patterns are ignored.
    const std::unique_ptr<icu::DateFormat> shortDate(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    if (shortDate) {
        const ConvertedPattern p = ConvertIcuPattern(Pattern(shortDate.get()), true);
        if (!p.Format.isEmpty())
            s.ShortDateFormat = p.Format;
        if (!p.Separator.isNull())
            s.DateSeparator = p.Separator;
    }
    const std::unique_ptr<icu::DateFormat> longDate(
        icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
    if (longDate) {
        const ConvertedPattern p = ConvertIcuPattern(Pattern(longDate.get()), true);
        if (!p.Format.isEmpty())
            s.LongDateFormat = p.Format;
    }
    const std::unique_ptr<icu::DateFormat> shortTime(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    if (shortTime) {
        const ConvertedPattern p = ConvertIcuPattern(Pattern(shortTime.get()), true);
        if (!p.Format.isEmpty())
            s.ShortTimeFormat = p.Format;
        if (!p.Separator.isNull())
            s.TimeSeparator = p.Separator;
    }
    const std::unique_ptr<icu::DateFormat> longTime(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    if (longTime) {
        const ConvertedPattern p = ConvertIcuPattern(Pattern(longTime.get()), true);
        if (!p.Format.isEmpty())
            s.LongTimeFormat = p.Format;
    }

    // ICU calls do nothing when status already holds a failure, so the result left by
    // DecimalFormatSymbols must be cleared first.
    status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        const icu::UnicodeString* names
            = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
        // Bounded by both the array size and ICU's count, so a shorter ICU list leaves the
        // remaining English names in place.
        for (int i = 0; i < 12 && i < count; ++i)
            s.LongMonthNames[i] = FromIcu(names[i]);
        names = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
        for (int i = 0; i < 12 && i < count; ++i)
            s.ShortMonthNames[i] = FromIcu(names[i]);
        // Weekday arrays are indexed from 1 (Sunday).
        names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
        // Slot 0 of ICU's weekday array is unused, so name i comes from i + 1, and count includes
        // that empty slot.
        for (int i = 0; i < 7 && i + 1 < count; ++i)
            s.LongDayNames[i] = FromIcu(names[i + 1]);
        names
            = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
        for (int i = 0; i < 7 && i + 1 < count; ++i)
            s.ShortDayNames[i] = FromIcu(names[i + 1]);
        names = symbols.getAmPmStrings(count);
        if (count >= 2) {
            s.TimeAMString = FromIcu(names[0]);
            s.TimePMString = FromIcu(names[1]);
        }
    }
    return s;
}

QString TFormatSettings::UserLocaleName()
{
    // The first variable that is set and non-empty wins. The environment is read on every call;
    // only SharedUserFormatSettings caches the result.
    for (const char* variable : { "LC_ALL", "LC_TIME", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return Utf8ToUnicode(value);
    }
    // IcuLocale maps "C" to en_US_POSIX.
    return QStringLiteral("C");
}

std::shared_ptr<const TFormatSettings> SharedUserFormatSettings()
{
    // The lock is held while FromLocale runs, so concurrent first callers build the settings only
    // once.
    const std::lock_guard<std::mutex> guard(userLock);
    if (!userSettings)
        userSettings = std::make_shared<const TFormatSettings>(
            TFormatSettings::FromLocale(TFormatSettings::UserLocaleName()));
    return userSettings;
}

TFormatSettings UserFormatSettings()
{
    // Returns a copy, so later changes to the shared settings do not reach the caller's record.
    return *SharedUserFormatSettings();
}

void SetUserFormatSettings(const TFormatSettings& Settings)
{
    // The copy is made before taking the lock. Callers that still hold the previous shared_ptr
    // keep the old object.
    auto settings = std::make_shared<const TFormatSettings>(Settings);
    const std::lock_guard<std::mutex> guard(userLock);
    userSettings = std::move(settings);
}

void ResetUserFormatSettings()
{
    const std::lock_guard<std::mutex> guard(userLock);
    // The next SharedUserFormatSettings call reads the environment again and rebuilds.
    userSettings.reset();
}
