#pragma once

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Dates and times read from text with lists of formats, the system's time-stamp texts, local time and
// GMT, durations and day names.
//
// Time-stamp texts: "#" day "#" milliseconds (decimal), or eight upper-case hexadecimal digits of the
// day, "h", eight of the milliseconds, "h". The day counts from 1 January of year 1 (day 1).
class TqzDateTime final {
public:
    TqzDateTime() = delete;

    // The user's own date settings; Default when the text is no date.
    static TDateTime StrToDate(const QString& Str, TDate Default);
    // The first format (in the given order) that reads the text wins; Default when none does.
    static TDateTime StrToDateExt(const QString& Str, const QStringList& Formats, TDate Default);
    static TDateTime StrToDateExt(const QString& Str, const QList<QByteArray>& Formats, TDate Default);
    static TTime StrToTimeExt(const QString& Str, const QStringList& Formats, TTime Default);
    // Every date format with every time format, date formats in the outer loop.
    static TDateTime StrToDateTimeExt(const QString& Str, const QStringList& DateFormats,
        const QStringList& TimeFormats, TDateTime Default);
    static TDateTime StrToDateTimeExt(const QString& Str, const QList<QByteArray>& DateFormats,
        const QList<QByteArray>& TimeFormats, TDateTime Default);
    // Characters 1-4 year, 5-6 month, 7-8 day, 9-10 hours, 11-12 minutes, 13-14 seconds; raises
    // EConvertError for a part that is no number or an impossible date or time.
    static TDateTime StrToDateTime_YYYYMMDDHHNNSS(const QString& Str);

    // CompMode: the decimal form; otherwise the hexadecimal form.
    static QByteArray TimeStampToStr(const TTimeStamp& Stamp, bool CompMode);
    // Reads either form; failing both, the rest of the text is read as a date-time value. False with a
    // zero stamp only when that reading fails as well.
    static bool StrToTimeStamp(const QString& StampStr, TTimeStamp& TimeStamp);
    static QByteArray DateTimeToTimeStampStr(TDateTime MyDateTime, bool CompMode);
    // Raises EConvertError for a stamp with a day below 1 or negative milliseconds (such as "#0#0").
    static TDateTime TimeStampStrToDateTime(const QString& StampStr);
    // The date reading of the variant-as-text format: a time-stamp text when the text holds "#" or
    // "h", else (or when that gives 0) a plain date-time text; a null variant when reading raises.
    static Variant StrToDateVariant(const QString& Value);

    static QString CreateTimeStampStr(); // now, "yyyymmddhhnnsszzz"
    static QString CreateGMTTimeStampStr();
    static QString DateTimeToISOStr(TDateTime MyDateTime); // "yyyy-mm-dd hh:nn:ss"

    // The current offset of the local time zone, applied to any value whatever its date.
    static TDateTime LocaleDateTimeToGMT(TDateTime AValue);
    static TDateTime GMTToLocaleDateTime(TDateTime AValue);
    static TDateTime GMTNow();

    static int GetQuarter();
    // "hh:nn:ss", "1 day hh:nn:ss" or "<days> days hh:nn:ss".
    static QByteArray SecToTimeExt(int S);
    // "1 day, 2 hours, 1 minute and 5 seconds"; 0 gives the empty text.
    static QByteArray SecToLangTime(Cardinal S);
    // 1 (Sunday) to 7 from a prefix of an English or German day name; 0 when none begins with it.
    static int GetDayNumberFromStr(const QByteArray& DayName);
    static bool StrIsToday(const QByteArray& DayName);

    // A short date format with every "/" replaced by the date separator: of the user's locale, of a
    // settings record, or of a locale given by a two- or three-letter language code (raising
    // "LCID for locale <code> not found!" for an unknown one) or by a locale name ("de-DE").
    static QString ShortDateFormat();
    static QString ShortDateFormat(const TFormatSettings& LocaleFormat);
    static QString ShortDateFormat(const QString& Locale);
};
