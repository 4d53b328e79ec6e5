#include "qzDateTime.h"

#include "foundation/qzLanguageTable.h"

#include "foundation/qzConversion.h"
#include "foundation/qzStringsCore.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"

#include <QVarLengthArray>

#include <unicode/uloc.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------
// Reading with lists of formats

// Does a separator occur in the text being read? The time-stamp reader answers it from positions it
// computed once, so that reading a long text costs no more than one pass.
using OccursFn = std::function<bool(QChar)>;

QStringView TrimmedView(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QChar SeparatorOf(const QString& format, const char16_t* letters, QChar fallback)
{
    for (const QChar c : format.toLower()) {
        bool letter = false;
        for (const char16_t* l = letters; *l; ++l)
            letter = letter || c == QChar(*l);
        if (!letter)
            return c;
    }
    return fallback;
}

QChar DateSeparatorOf(const QString& format)
{
    return SeparatorOf(format, u"dmy", u'.');
}

// The user's settings with the readers' two-digit year window, made again only when the user's
// settings are replaced.
std::shared_ptr<const TFormatSettings> SharedReaderSettings()
{
    thread_local std::shared_ptr<const TFormatSettings> user;
    thread_local std::shared_ptr<const TFormatSettings> reader;
    std::shared_ptr<const TFormatSettings> current = SharedUserFormatSettings();
    if (current != user) {
        TFormatSettings fs = *current;
        fs.TwoDigitYearCenturyWindow = 70;
        reader = std::make_shared<const TFormatSettings>(std::move(fs));
        user = std::move(current);
    }
    return reader;
}

TFormatSettings ReaderSettings()
{
    return *SharedReaderSettings();
}

// Formats with their separators worked out once.
struct FormatList {
    QStringList formats;
    std::vector<QChar> separators;
};

FormatList DateFormatList(const QStringList& formats)
{
    FormatList list { formats, {} };
    for (const QString& f : formats)
        list.separators.push_back(DateSeparatorOf(f));
    return list;
}

FormatList TimeFormatList(const QStringList& formats)
{
    FormatList list { formats, {} };
    for (const QString& f : formats)
        list.separators.push_back(SeparatorOf(f, u"hns", u':'));
    return list;
}

// Sets the separators and formats of one pair of a date and a time format.
void SetFormatPair(
    TFormatSettings& Settings, const FormatList& dates, const FormatList& times, qsizetype d, qsizetype t)
{
    Settings.DateSeparator = dates.separators[std::size_t(d)];
    Settings.TimeSeparator = times.separators[std::size_t(t)];
    Settings.ShortDateFormat = dates.formats[d];
    Settings.LongTimeFormat = times.formats[t];
}

// Pairs, when given, holds the settings of every pair of formats made beforehand, date-major.
TDateTime DateTimeExt(QStringView str, const FormatList& dates, const FormatList& times, TDateTime fallback,
    const OccursFn& occurs, const TFormatSettings& base, const std::vector<TFormatSettings>* pairs = nullptr)
{
    std::optional<TFormatSettings> fs;
    for (qsizetype d = 0; d < dates.formats.size(); ++d) {
        for (qsizetype t = 0; t < times.formats.size(); ++t) {
            if (!occurs(dates.separators[std::size_t(d)]) && !occurs(times.separators[std::size_t(t)]))
                continue;
            const TFormatSettings* settings = nullptr;
            if (pairs) {
                settings = &(*pairs)[std::size_t(d * times.formats.size() + t)];
            } else {
                if (!fs)
                    fs = base;
                SetFormatPair(*fs, dates, times, d, t);
                settings = &*fs;
            }
            TDateTime value = 0;
            if (TryStrToDateTime(str, value, *settings))
                return value;
        }
    }
    return fallback;
}

QStringList ToStringList(const QList<QByteArray>& list)
{
    QStringList out;
    for (const QByteArray& b : list)
        out << AnsiToUnicode(b);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Time-stamp texts

// The platform's 32-bit integer reader on a part: leading blanks, a sign, decimal digits.
std::optional<std::int32_t> ReadDecimalPart(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    if (i >= s.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > std::int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return std::nullopt;
    return std::int32_t(value);
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Hexadecimal digits up to the terminator 'h' (or the end of s when stopAtH is false); eight significant
// digits at most, taken as a 32-bit two's complement pattern. Stops at the first bad character.
std::optional<std::int32_t> ReadHexPart(
    QStringView s, qsizetype from, bool stopAtH, qsizetype* after = nullptr)
{
    std::uint64_t value = 0;
    qsizetype i = from;
    bool any = false;
    for (; i < s.size(); ++i) {
        if (stopAtH && s[i] == u'h')
            break;
        const int d = HexValue(s[i]);
        if (d < 0)
            return std::nullopt;
        value = (value << 4) | std::uint64_t(d);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        any = true;
    }
    if (stopAtH && i >= s.size())
        return std::nullopt; // no closing "h": the part is empty
    if (!any)
        return std::nullopt;
    if (after)
        *after = i;
    return std::int32_t(std::uint32_t(value));
}

struct StampParse {
    bool ok = false;
    TTimeStamp stamp;
    qsizetype remaining = 0; // start of the text left after the removals, when not ok
};

// Reads one of the two forms from text[begin, end); text holds no leading blanks at begin.
StampParse ParseStampForms(QStringView text, qsizetype begin, bool hasHash)
{
    StampParse r;
    if (hasHash) {
        const qsizetype first = text.indexOf(u'#', begin);
        const qsizetype dayStart = first + 1;
        const qsizetype next = text.indexOf(u'#', dayStart);
        const qsizetype msStart = next >= 0 ? next + 1 : dayStart;
        const QStringView dayPart = next >= 0 ? text.mid(dayStart, next - dayStart) : QStringView();
        r.remaining = msStart;
        const auto ms = ReadDecimalPart(text.mid(msStart));
        if (!ms)
            return r;
        const auto day = ReadDecimalPart(dayPart);
        if (!day)
            return r;
        r.ok = true;
        r.stamp = { *ms, *day };
        return r;
    }
    const qsizetype h = text.indexOf(u'h', begin);
    if (h < 0) {
        // No day part: nothing is removed.
        r.remaining = begin;
        return r;
    }
    r.remaining = h + 1;
    const auto ms = ReadHexPart(text, h + 1, true);
    if (!ms)
        return r;
    const auto day = ReadHexPart(text.mid(begin, h - begin), 0, false);
    if (!day)
        return r;
    r.ok = true;
    r.stamp = { *ms, *day };
    return r;
}

// The formats of a plain date-time text in the variant-as-text format: the reader settings, the
// format lists for the user's short date and long time formats and the settings of each pair of a
// date and a time format, made again only when the user's settings are replaced.
struct PlainFormatLists {
    std::shared_ptr<const TFormatSettings> settings;
    FormatList dates;
    FormatList times;
    std::vector<TFormatSettings> pairs;
};

std::shared_ptr<const PlainFormatLists> CurrentPlainFormatLists()
{
    thread_local std::shared_ptr<const PlainFormatLists> cached;
    std::shared_ptr<const TFormatSettings> settings = SharedReaderSettings();
    if (!cached || cached->settings != settings) {
        auto lists = std::make_shared<PlainFormatLists>();
        lists->dates = DateFormatList(
            { QStringLiteral("yyyy-mm-dd"), settings->ShortDateFormat, QStringLiteral("dd.mm.yyyy") });
        lists->times = TimeFormatList({ QStringLiteral("hh:nn:ss"), settings->LongTimeFormat });
        for (qsizetype d = 0; d < lists->dates.formats.size(); ++d)
            for (qsizetype t = 0; t < lists->times.formats.size(); ++t) {
                lists->pairs.push_back(*settings);
                SetFormatPair(lists->pairs.back(), lists->dates, lists->times, d, t);
            }
        lists->settings = std::move(settings);
        cached = std::move(lists);
    }
    return cached;
}

// The formats of one reading.
struct PlainFormats {
    std::shared_ptr<const PlainFormatLists> lists = CurrentPlainFormatLists();
    const TFormatSettings& settings = *lists->settings;
    const FormatList& dateFormats = lists->dates;
    const FormatList& timeFormats = lists->times;
};

TDateTime PlainDateTime(QStringView text, const OccursFn& occurs, const PlainFormats& formats)
{
    return DateTimeExt(TrimmedView(text), formats.dateFormats, formats.timeFormats, 0, occurs,
        formats.settings, &formats.lists->pairs);
}

// The reading of a time-stamp text and of the date variant, which fall back on each other: a stamp
// that is no stamp is read as a date variant from the rest of its text, and a date variant text that
// holds "#" or "h" is read as a stamp. Each fallback removes a part of the text, so the chain is walked
// as a loop over the levels, never by recursion, and the text is never copied.
class StampChain {
public:
    explicit StampChain(const QString& text)
        : FText(TrimmedEnd(text))
        , FLastHash(FText.lastIndexOf(u'#'))
        , FLastH(FText.lastIndexOf(u'h'))
    {
    }

    enum class Entry { DateVariant, StampText, TimeStamp };

    // A date variant (or null), the result of the entry level.
    struct Outcome {
        bool stampOk = false; // for Entry::TimeStamp
        TTimeStamp stamp;
        std::optional<TDateTime> date; // nullopt: null variant / raised
        bool raised = false; // for Entry::StampText
        TDateTime dateTime = 0;
    };

    Outcome Run(Entry entry)
    {
        // Walk down: each level is a stamp parse that failed at FLevels[i] and was handed on.
        std::vector<qsizetype> dateLevels; // starts of texts read as date variants (R levels)
        qsizetype start = 0;
        bool viaDateVariant = entry == Entry::DateVariant;
        std::optional<TDateTime> value; // R value at the bottom
        bool bottomIsStamp = false;
        TTimeStamp bottomStamp;
        for (;;) {
            if (viaDateVariant) {
                // R(text[start..]): a stamp text only when it holds "#" or "h".
                if (!(FLastHash >= start || FLastH >= start)) {
                    value = PlainDateTime(View(start), Occurs(start), FFormats);
                    break;
                }
                dateLevels.push_back(start);
            }
            // TS(trimmed text[start..])
            start = SkipBlanks(start);
            const StampParse p = ParseStampForms(FText, start, FLastHash >= start);
            if (p.ok) {
                bottomIsStamp = true;
                bottomStamp = p.stamp;
                break;
            }
            start = p.remaining;
            viaDateVariant = true;
        }

        // Unwind from the bottom. The state is either a stamp (TS result) or a date variant (R result).
        bool haveStamp = bottomIsStamp;
        bool stampOk = true;
        TTimeStamp stamp = bottomStamp;
        std::optional<TDateTime> date = value;
        const bool entryIsDateVariant = entry == Entry::DateVariant;
        for (std::size_t level = dateLevels.size(); level-- > 0;) {
            if (!haveStamp) {
                // TS of the level below read its rest as this date variant.
                if (date) {
                    stamp = DateTimeToTimeStamp(*date);
                    stampOk = true;
                } else {
                    stamp = {};
                    stampOk = false;
                }
            }
            // R at this level: TSDT of the stamp, then a plain reading when it gives 0.
            try {
                const TDateTime d = TimeStampToDateTime(stamp);
                date = d != 0 ? d
                              : PlainDateTime(View(dateLevels[level]), Occurs(dateLevels[level]), FFormats);
            } catch (const EConvertError&) {
                date.reset();
            }
            haveStamp = false;
        }

        Outcome out;
        if (entryIsDateVariant) {
            out.date = date;
            return out;
        }
        // The entry was a stamp reading (TS): it sits above all date levels.
        if (!haveStamp) {
            if (date) {
                stamp = DateTimeToTimeStamp(*date);
                stampOk = true;
            } else {
                stamp = {};
                stampOk = false;
            }
        }
        out.stampOk = stampOk;
        out.stamp = stamp;
        if (entry == Entry::StampText) {
            try {
                out.dateTime = TimeStampToDateTime(stamp);
            } catch (const EConvertError&) {
                out.raised = true;
            }
        }
        return out;
    }

private:
    static QString TrimmedEnd(const QString& s)
    {
        qsizetype e = s.size();
        while (e > 0 && s[e - 1].unicode() <= 0x20)
            --e;
        return s.left(e);
    }

    QStringView View(qsizetype start) const { return QStringView(FText).mid(start); }

    qsizetype SkipBlanks(qsizetype i) const
    {
        while (i < FText.size() && FText[i].unicode() <= 0x20)
            ++i;
        return i;
    }

    OccursFn Occurs(qsizetype start) const
    {
        return [this, start](QChar c) { return LastOf(c) >= start; };
    }

    // The last position of a character in the text. The few separators of the formats are asked for
    // at every level of a long chain, so each is looked for once.
    qsizetype LastOf(QChar c) const
    {
        for (const auto& [character, last] : FLastOf)
            if (character == c.unicode())
                return last;
        const qsizetype last = FText.lastIndexOf(c);
        FLastOf.append({ c.unicode(), last });
        return last;
    }

    QString FText;
    qsizetype FLastHash;
    qsizetype FLastH;
    mutable QVarLengthArray<std::pair<char16_t, qsizetype>, 8> FLastOf;
    PlainFormats FFormats;
};

// The Windows identifier of the first language-table row that names the code in any column.
std::optional<unsigned> LanguageIdentifier(const QString& code)
{
    const QByteArray c = code.toLatin1();
    for (const TqzLanguageRow& row : qzLanguageTable()) {
        if (!*row.Identifier)
            continue;
        for (const char* column : { row.Iso639_1, row.Iso639_2B, row.Iso639_2T, row.Abbreviation })
            if (*column && c == column)
                return unsigned(std::strtoul(row.Identifier, nullptr, 16));
    }
    return std::nullopt;
}

QString ReplaceSlashes(const TFormatSettings& fs)
{
    QString f = fs.ShortDateFormat;
    return f.replace(u'/', fs.DateSeparator);
}

QByteArray Two(int v)
{
    return QByteArray::number(v).rightJustified(2, '0');
}

} // namespace

TDateTime TqzDateTime::StrToDate(const QString& Str, TDate Default)
{
    TDateTime value = 0;
    return TryStrToDate(Str, value, UserFormatSettings()) ? value : Default;
}

TDateTime TqzDateTime::StrToDateExt(const QString& Str, const QStringList& Formats, TDate Default)
{
    const QString str = TrimmedView(Str).toString();
    TFormatSettings fs = ReaderSettings();
    for (const QString& format : Formats) {
        fs.DateSeparator = DateSeparatorOf(format);
        fs.ShortDateFormat = format;
        if (str.size() == format.size() - 2)
            fs.ShortDateFormat.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        if (!str.contains(fs.DateSeparator))
            continue;
        TDateTime value = 0;
        if (TryStrToDate(str, value, fs))
            return value;
    }
    return Default;
}

TDateTime TqzDateTime::StrToDateExt(const QString& Str, const QList<QByteArray>& Formats, TDate Default)
{
    return StrToDateExt(Str, ToStringList(Formats), Default);
}

TTime TqzDateTime::StrToTimeExt(const QString& Str, const QStringList& Formats, TTime Default)
{
    const QString str = TrimmedView(Str).toString();
    TFormatSettings fs = ReaderSettings();
    for (const QString& format : Formats) {
        fs.TimeSeparator = SeparatorOf(format, u"hnsz", u':');
        fs.ShortTimeFormat = format;
        fs.LongTimeFormat = format;
        if (!str.contains(fs.TimeSeparator))
            continue;
        TDateTime value = 0;
        if (TryStrToTime(str, value, fs))
            return value;
    }
    return Default;
}

TDateTime TqzDateTime::StrToDateTimeExt(
    const QString& Str, const QStringList& DateFormats, const QStringList& TimeFormats, TDateTime Default)
{
    const QStringView str = TrimmedView(Str);
    return DateTimeExt(
        str, DateFormatList(DateFormats), TimeFormatList(TimeFormats), Default,
        [str](QChar c) { return str.contains(c); }, ReaderSettings());
}

TDateTime TqzDateTime::StrToDateTimeExt(const QString& Str, const QList<QByteArray>& DateFormats,
    const QList<QByteArray>& TimeFormats, TDateTime Default)
{
    return StrToDateTimeExt(Str, ToStringList(DateFormats), ToStringList(TimeFormats), Default);
}

TDateTime TqzDateTime::StrToDateTime_YYYYMMDDHHNNSS(const QString& Str)
{
    auto part = [&Str](int from, int length) {
        const QString text = Str.mid(from, length);
        const Int64 value = TqzConversion::StrToInt(text, INT_MIN);
        if (text.isEmpty() || value == INT_MIN || value < INT_MIN || value > INT_MAX)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return int(value);
    };
    const int year = part(0, 4);
    const int month = part(4, 2);
    const int day = part(6, 2);
    const int hour = part(8, 2);
    const int minute = part(10, 2);
    const int second = part(12, 2);
    return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

QByteArray TqzDateTime::TimeStampToStr(const TTimeStamp& Stamp, bool CompMode)
{
    if (CompMode)
        return '#' + QByteArray::number(Stamp.Date) + '#' + QByteArray::number(Stamp.Time);
    auto hex8 = [](std::int32_t v) {
        return QByteArray::number(std::uint32_t(v), 16).toUpper().rightJustified(8, '0');
    };
    return hex8(Stamp.Date) + 'h' + hex8(Stamp.Time) + 'h';
}

bool TqzDateTime::StrToTimeStamp(const QString& StampStr, TTimeStamp& TimeStamp)
{
    StampChain chain(TrimmedView(StampStr).toString());
    const StampChain::Outcome out = chain.Run(StampChain::Entry::TimeStamp);
    TimeStamp = out.stampOk ? out.stamp : TTimeStamp {};
    return out.stampOk;
}

QByteArray TqzDateTime::DateTimeToTimeStampStr(TDateTime MyDateTime, bool CompMode)
{
    return TimeStampToStr(DateTimeToTimeStamp(MyDateTime), CompMode);
}

TDateTime TqzDateTime::TimeStampStrToDateTime(const QString& StampStr)
{
    StampChain chain(TrimmedView(StampStr).toString());
    const StampChain::Outcome out = chain.Run(StampChain::Entry::StampText);
    if (out.raised)
        return TimeStampToDateTime(out.stamp); // raises the conversion error
    return out.dateTime;
}

Variant TqzDateTime::StrToDateVariant(const QString& Value)
{
    try {
        StampChain chain(Value);
        const StampChain::Outcome out = chain.Run(StampChain::Entry::DateVariant);
        return out.date ? Variant::FromDate(*out.date) : Variant::Null();
    } catch (const Exception&) {
        return Variant::Null();
    }
}

QString TqzDateTime::CreateTimeStampStr()
{
    return FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), Now());
}

QString TqzDateTime::CreateGMTTimeStampStr()
{
    return FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), GMTNow());
}

QString TqzDateTime::DateTimeToISOStr(TDateTime MyDateTime)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), MyDateTime);
}

TDateTime TqzDateTime::LocaleDateTimeToGMT(TDateTime AValue)
{
    return AValue + CurrentUtcBiasMinutes() / 1440.0;
}

TDateTime TqzDateTime::GMTToLocaleDateTime(TDateTime AValue)
{
    return AValue - CurrentUtcBiasMinutes() / 1440.0;
}

TDateTime TqzDateTime::GMTNow()
{
    return LocaleDateTimeToGMT(Now());
}

int TqzDateTime::GetQuarter()
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Now(), y, m, d);
    return (m - 1) / 3 + 1;
}

QByteArray TqzDateTime::SecToTimeExt(int S)
{
    // A negative duration is written as its length with a leading "-".
    const Int64 total = S < 0 ? -Int64(S) : Int64(S);
    const QByteArray sign = S < 0 ? QByteArrayLiteral("-") : QByteArray();
    const Int64 days = total / 86400;
    const QByteArray clock
        = Two(int(total / 3600 % 24)) + ':' + Two(int(total / 60 % 60)) + ':' + Two(int(total % 60));
    if (days == 0)
        return sign + clock;
    if (days == 1)
        return sign + "1 day " + clock;
    return sign + QByteArray::number(days) + " days " + clock;
}

QByteArray TqzDateTime::SecToLangTime(Cardinal S)
{
    const std::uint64_t parts[4] = { S / 86400u, S / 3600u % 24u, S / 60u % 60u, S % 60u };
    static const char* const words[4] = { "day", "hour", "minute", "second" };
    QList<QByteArray> texts;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] == 0)
            continue;
        QByteArray t = QByteArray::number(qulonglong(parts[i])) + ' ' + words[i];
        if (parts[i] != 1)
            t += 's';
        texts << t;
    }
    if (texts.isEmpty())
        return QByteArray();
    QByteArray out = texts.first();
    for (qsizetype i = 1; i < texts.size(); ++i)
        out += (i == texts.size() - 1 ? QByteArrayLiteral(" and ") : QByteArrayLiteral(", ")) + texts[i];
    return out;
}

int TqzDateTime::GetDayNumberFromStr(const QByteArray& DayName)
{
    static const char16_t* const names[7][2] = { { u"Sunday", u"Sonntag" }, { u"Monday", u"Montag" },
        { u"Tuesday", u"Dienstag" }, { u"Wednesday", u"Mittwoch" }, { u"Thursday", u"Donnerstag" },
        { u"Friday", u"Freitag" }, { u"Saturday", u"Samstag" } };
    if (DayName.isEmpty())
        return 0;
    const QString wanted = UpperCaseW(AnsiToUnicode(DayName));
    for (int day = 0; day < 7; ++day)
        for (const char16_t* name : names[day])
            if (UpperCaseW(QString::fromUtf16(name)).startsWith(wanted))
                return day + 1;
    return 0;
}

bool TqzDateTime::StrIsToday(const QByteArray& DayName)
{
    return GetDayNumberFromStr(DayName) == DayOfWeek(Now());
}

QString TqzDateTime::ShortDateFormat()
{
    return ReplaceSlashes(UserFormatSettings());
}

QString TqzDateTime::ShortDateFormat(const TFormatSettings& LocaleFormat)
{
    return ReplaceSlashes(LocaleFormat);
}

QString TqzDateTime::ShortDateFormat(const QString& Locale)
{
    const qsizetype trimmedLength = Locale.trimmed().size();
    if (trimmedLength == 2 || trimmedLength == 3) {
        const QString code = UpperCaseW(Locale);
        const auto identifier = LanguageIdentifier(code);
        char name[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        if (identifier)
            uloc_getLocaleForLCID(*identifier, name, sizeof name, &status);
        if (!identifier || U_FAILURE(status) || !*name)
            throw Exception(QStringLiteral("LCID for locale %1 not found!").arg(code));
        return ReplaceSlashes(TFormatSettings::FromLocale(QString::fromLatin1(name)));
    }
    return ReplaceSlashes(TFormatSettings::FromLocale(Locale));
}
