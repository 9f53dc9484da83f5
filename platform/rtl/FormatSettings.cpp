/*
 * Builds and holds the settings that format and parse numbers, currency, dates and times. The
 * constructor fills English month and day names. FromLocale starts from those defaults and
 * overwrites each field that a QLocale can supply: separators, currency symbol, decimals and
 * layouts, date and time patterns rewritten into this library's specifiers, AM/PM texts and names.
 * FormatSettings returns one shared instance that SetFormatSettings replaces by copying.
 */
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"

#include <QLocale>

namespace kiv {

// Index 0 is January and Sunday, so the day arrays run Sunday first.
TFormatSettings::TFormatSettings()
    : ShortMonthNames{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
                      QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                      QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")},
      LongMonthNames{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                     QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                     QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                     QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")},
      ShortDayNames{QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                    QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")},
      LongDayNames{QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                   QStringLiteral("Saturday")}
{
}

namespace {

// The first character of a locale string, or the fallback when it is empty
// or longer than one character.
QChar SingleChar(const QString& s, QChar fallback)
{
    // A locale string of two or more characters cannot fit a one-character field, so the default
    // stays.
    return s.size() == 1 ? s.at(0) : fallback;
}

// The separator a locale's date or time pattern uses: its first character
// that is neither a letter, a blank nor a quote.
QChar PatternSeparator(const QString& pattern, QChar fallback)
{
    // Text inside single quotes is skipped so that a quoted literal's punctuation is not taken for
    // the separator. For example, "dd.MM.yyyy" gives '.', and "d MMMM yyyy" has only blanks and
    // letters, so it gives the fallback.
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

// Rewrites a date or time pattern of the locale in this library's pattern
// language. The separator character becomes the separator specifier, every
// other literal is quoted.
QString ConvertLocalePattern(const QString& pattern, QChar separator, QChar specifier)
{
    QString out;
    // Literals are wrapped in double quotes unless they contain one; then single quotes are used.
    // Empty text adds nothing.
    auto literal = [&out](const QString& text) {
        if (text.isEmpty())
            return;
        const QChar q = text.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
        out += q + text + q;
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text; '' stands for one quote.
            QString text;
            ++i;
            while (i < n) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += pattern.at(i++);
            }
            // Empty quoted text comes from a lone '' and stands for one quote character.
            literal(text.isEmpty() ? QStringLiteral("'") : text);
            continue;
        }
        // Run counts a repeated letter so that each run is converted as one specifier, with its
        // length clamped. For example, "yyy" gives yyyy, and Qt's minute letter m becomes n, so
        // "HH:mm" gives "hh:nn".
        qsizetype run = 1;
        while (i + run < n && pattern.at(i + run) == c)
            ++run;
        const int k = int(run);
        switch (c.unicode()) {
        case 'd': out += QString(qMin(k, 4), QLatin1Char('d')); break;
        case 'M': out += QString(qMin(k, 4), QLatin1Char('M')); break;
        case 'y': out += k <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        case 'h':
        case 'H': out += QString(qMin(k, 2), QLatin1Char('h')); break;
        case 'm': out += QString(qMin(k, 2), QLatin1Char('n')); break;
        case 's': out += QString(qMin(k, 2), QLatin1Char('s')); break;
        case 'z': out += k >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"); break;
        // A following P or p, as in Qt's "AP" or "ap", is taken into the run so that it is not
        // copied as a letter.
        case 'A':
        case 'a':
            out += QStringLiteral("ampm");
            if (i + run < n && (pattern.at(i + run) == QLatin1Char('P') || pattern.at(i + run) == QLatin1Char('p')))
                ++run;
            break;
        case 't': break; // time zone: not carried
        default:
            // The separator becomes the '/' or ':' specifier, which formatting replaces with the
            // settings' separator. So "dd.MM.yyyy" with '.' gives "dd/MM/yyyy". A '/', ':', '"' or
            // letter that is not the separator is quoted so that it stays literal, while other
            // punctuation and blanks are copied as they are.
            if (c == separator) {
                for (int j = 0; j < k; ++j)
                    out += specifier;
            } else if (c.isLetter() || c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('"')) {
                literal(QString(k, c));
            } else {
                out += QString(k, c);
            }
        }
        i += run;
    }
    // Trimming removes blanks left at the ends, for example when a dropped time-zone letter
    // followed a space.
    return out.trimmed();
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
    TFormatSettings s;
    s.DecimalSeparator = SingleChar(locale.decimalPoint(), s.DecimalSeparator);
    s.ThousandSeparator = SingleChar(locale.groupSeparator(), s.ThousandSeparator);
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (!symbol.isEmpty())
        s.CurrencyString = symbol;

    // Currency decimals and layouts: compare the locale's own currency text
    // with each layout this library knows.
    auto normalise = [&locale](QString text) {
        text.replace(locale.negativeSign(), QStringLiteral("-"));
        text.replace(QChar(0x00A0), QLatin1Char(' '));
        text.replace(QChar(0x202F), QLatin1Char(' '));
        return text;
    };
    const QString sample = normalise(locale.toCurrencyString(1.0, s.CurrencyString));
    // Decimals are the digits after the last decimal separator in the locale's text for 1. For
    // example, "$1.00" gives 2, and text with no separator gives 0.
    const qsizetype point = sample.lastIndexOf(s.DecimalSeparator);
    if (point >= 0) {
        int decimals = 0;
        for (qsizetype i = point + 1; i < sample.size() && sample.at(i).isDigit(); ++i)
            ++decimals;
        s.CurrencyDecimals = decimals;
    } else {
        s.CurrencyDecimals = 0;
    }
    const QString positive = normalise(locale.toCurrencyString(1.0, s.CurrencyString, 0));
    const QString negative = normalise(locale.toCurrencyString(-1.0, s.CurrencyString, 0));
    // Each candidate layout is tried on a copy that already carries the symbol. The first layout
    // whose text for "1" equals the locale's whole-number text is taken; if none matches, the
    // default stays. The negative layouts 0 to 15 are matched the same way.
    for (int f = 0; f <= 3; ++f) {
        TFormatSettings t = s;
        t.CurrencyFormat = f;
        if (ApplyCurrencyLayout(QStringLiteral("1"), false, t) == positive) {
            s.CurrencyFormat = f;
            break;
        }
    }
    for (int f = 0; f <= 15; ++f) {
        TFormatSettings t = s;
        t.NegCurrFormat = f;
        if (ApplyCurrencyLayout(QStringLiteral("1"), true, t) == negative) {
            s.NegCurrFormat = f;
            break;
        }
    }

    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    // The separators come from the short patterns only and are then used to convert both the short
    // and the long patterns.
    s.DateSeparator = PatternSeparator(shortDate, s.DateSeparator);
    s.TimeSeparator = PatternSeparator(shortTime, s.TimeSeparator);
    s.ShortDateFormat = ConvertLocalePattern(shortDate, s.DateSeparator, QLatin1Char('/'));
    s.LongDateFormat = ConvertLocalePattern(longDate, s.DateSeparator, QLatin1Char('/'));
    s.ShortTimeFormat = ConvertLocalePattern(shortTime, s.TimeSeparator, QLatin1Char(':'));
    s.LongTimeFormat = ConvertLocalePattern(longTime, s.TimeSeparator, QLatin1Char(':'));
    // Empty AM or PM texts from the locale leave the defaults in place.
    if (!locale.amText().isEmpty())
        s.TimeAMString = locale.amText();
    if (!locale.pmText().isEmpty())
        s.TimePMString = locale.pmText();
    for (int m = 0; m < 12; ++m) {
        s.ShortMonthNames[size_t(m)] = locale.monthName(m + 1, QLocale::ShortFormat);
        s.LongMonthNames[size_t(m)] = locale.monthName(m + 1, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        // The locale counts Monday as 1 and Sunday as 7.
        const int qtDay = d == 0 ? 7 : d;
        s.ShortDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

TFormatSettings& FormatSettings()
{
    // The instance is created on first use with constructor defaults, not from the system locale.
    // It is returned by reference, so callers can change fields in place.
    static TFormatSettings current;
    return current;
}

void SetFormatSettings(const TFormatSettings& settings)
{
    // This copy replaces every field; references obtained earlier from FormatSettings see the new
    // values.
    FormatSettings() = settings;
}

} // namespace kiv
