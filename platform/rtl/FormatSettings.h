#pragma once
// The settings every number and date routine formats and parses with. The
// process holds one current object; it starts with fixed English values so
// that output is the same on every machine, and the application may replace
// it (for instance with FromLocale(QLocale::system())).
#include <QString>
#include <array>

class QLocale;

namespace kiv {

// How numbers, currency, dates and times are written and read.
struct TFormatSettings {
    // Positive currency layout: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 0;
    // Negative currency layout, 0 to 15:
    // 0 ($1)  1 -$1  2 $-1  3 $1-  4 (1$)  5 -1$  6 1-$  7 1$-
    // 8 -1 $  9 -$ 1  10 1 $-  11 $ 1-  12 $ -1  13 1- $  14 ($ 1)  15 (1 $)
    int NegCurrFormat = 0;
    // Decimals of money in the currency form where a format asks for the settings'.
    int CurrencyDecimals = 2;
    // The currency symbol the currency layouts place.
    QString CurrencyString = QStringLiteral("$");
    // Put between groups of three digits by the number and currency forms.
    QChar ThousandSeparator = QLatin1Char(',');
    // Written before the decimals; numbers are read back with it alone.
    QChar DecimalSeparator = QLatin1Char('.');
    // Stands for "/" in date formats and separates the numbers of a date read.
    QChar DateSeparator = QLatin1Char('/');
    // Stands for ":" in time formats and separates the numbers of a time read.
    QChar TimeSeparator = QLatin1Char(':');
    // The date of DateToStr ("ddddd", "c"); its order of day, month and year is
    // the order dates are read in.
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    // The date of "dddddd".
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    // The time of "t".
    QString ShortTimeFormat = QStringLiteral("h:mm AMPM");
    // The time of "tt" and of "c".
    QString LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    // Written by "ampm" before noon.
    QString TimeAMString = QStringLiteral("AM");
    // Written by "ampm" from noon.
    QString TimePMString = QStringLiteral("PM");
    // Index 0 is January.
    std::array<QString, 12> ShortMonthNames;
    // Full month names; index 0 is January.
    std::array<QString, 12> LongMonthNames;
    // Index 0 is Sunday.
    std::array<QString, 7> ShortDayNames;
    // Full day names; index 0 is Sunday.
    std::array<QString, 7> LongDayNames;
    // A two-digit year falls within this many years before the current year
    // and the years after it; 0 puts it in the current century.
    int TwoDigitYearCenturyWindow = 50;

    TFormatSettings();

    // The fixed English settings above.
    static TFormatSettings English() { return TFormatSettings(); }
    // Settings taken from a locale; what the locale does not express keeps
    // the English value.
    static TFormatSettings FromLocale(const QLocale& locale);
};

// The current settings, used by every routine called without explicit ones.
TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

} // namespace kiv
