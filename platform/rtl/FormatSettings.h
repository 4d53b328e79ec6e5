#pragma once

#include <QChar>
#include <QString>

#include <array>
#include <memory>

// The platform's format-settings record. Date and time formats use the platform's letters:
// d dd ddd dddd, m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz,
// AMPM, am/pm, a/p; "/" stands for DateSeparator and ":" for TimeSeparator.
struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar ListSeparator = u',';
    QString CurrencyString = QStringLiteral("\u00A4");
    int CurrencyDecimals = 2;
    QString ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, dd mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // Sunday first
    std::array<QString, 7> LongDayNames;
    // A two-digit year is placed in the hundred years that begin this many years before now.
    int TwoDigitYearCenturyWindow = 50;

    // Fixed settings that never depend on the user or the process locale.
    static TFormatSettings Invariant();
    // Settings of a named locale ("de-DE", "de_DE.UTF-8", "en") read from ICU; a name ICU cannot
    // make sense of gives the invariant settings.
    static TFormatSettings FromLocale(const QString& LocaleName);
    // The user's locale: LC_ALL, then LC_TIME, then LANG; the C locale reads as "en-US-POSIX".
    static QString UserLocaleName();
};

// The user's settings, read once from ICU; tests may replace them.
TFormatSettings UserFormatSettings();
// The same without a copy: one object until the settings are replaced or reset.
std::shared_ptr<const TFormatSettings> SharedUserFormatSettings();
void SetUserFormatSettings(const TFormatSettings& Settings);
void ResetUserFormatSettings();
