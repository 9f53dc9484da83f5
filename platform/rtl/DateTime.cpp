/*
 * Implements TDateTime, a double whose whole part counts days from 30 December 1899 and whose
 * fraction is the time of day, limited to years 1 to 9999. Split turns a value into calendar
 * fields through a count of days since 1970, and decoding and formatting both use it; encoding
 * runs the same day arithmetic backwards. FormatDateTime walks a pattern and expands the settings'
 * formats recursively, to a bounded depth. Parsing reads a date in the order of the short date
 * format, then an optional time with an AM/PM marker.
 */
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

#include <QDateTime>
#include <cmath>
#include <cstdint>

namespace kiv {

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
constexpr int64_t kMinDay = -693593; // 1 January 1
constexpr int64_t kMaxDay = 2958465; // 31 December 9999
// Day 0 (30 December 1899) counted from 1 January 1970.
constexpr int64_t kUnixOffset = -25569;

// Days since 1 January 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are shifted to start in March so that the leap day falls at the end of a year. Era
    // counts 400-year cycles of 146097 days, rounded toward minus infinity for negative years.
    // Example: 1 January 1970 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 +
    // 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    // Reverses DaysFromCivil with the same March-based 400-year cycles. The doe/1460, doe/36524
    // and doe/146096 terms remove the leap days before the division by 365.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

struct TParts {
    int64_t day = 0; // serial day
    int64_t msec = 0; // time of day
    int year = 0, month = 0, dayOfMonth = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 0; // 1 = Sunday
};

TParts Split(TDateTime value)
{
    if (std::isnan(value) || value < double(kMinDay) || value >= double(kMaxDay + 1))
        throw EConvertError(QStringLiteral("Invalid date-time value: %1").arg(value));
    TParts p;
    p.day = int64_t(std::trunc(value));
    // For a negative value the time is the absolute size of the fraction, so -1.25 is day -1 at
    // 06:00. ComposeDateTime builds values the same way.
    p.msec = int64_t(std::nearbyint(std::fabs(value - double(p.day)) * double(kMSecsPerDay)));
    // Rounding to the millisecond can reach a full day (a fraction such as 0.9999999999). That
    // carries into the next day, and the check below rejects a carry past the last allowed day.
    if (p.msec >= kMSecsPerDay) {
        p.msec -= kMSecsPerDay;
        p.day += 1;
    }
    if (p.day > kMaxDay)
        throw EConvertError(QStringLiteral("Invalid date-time value: %1").arg(value));
    // Adding kUnixOffset gives the day count since 1970 that CivilFromDays takes. For the weekday,
    // day 0 gives (0 + 13) % 7 + 1 = 7, Saturday, and day -1 gives (-1 + 13) % 7 + 1 = 6, Friday;
    // the added 7 keeps the negative remainders of C++ from going below zero.
    CivilFromDays(p.day + kUnixOffset, p.year, p.month, p.dayOfMonth);
    // Day 0 was a Saturday.
    p.dayOfWeek = int(((p.day % 7) + 7 + 6) % 7) + 1;
    p.hour = int(p.msec / 3600000);
    p.minute = int(p.msec / 60000 % 60);
    p.second = int(p.msec / 1000 % 60);
    p.millisecond = int(p.msec % 1000);
    return p;
}

} // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // Example: 1 January 1970 is day 0 counted from 1970, so its serial value is 25569.
    value = double(DaysFromCivil(year, month, day) - kUnixOffset);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return v;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    // Example: 12:00:00.000 is 43200000 ms, which is 0.5 of a day.
    value = double(((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec) / double(kMSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime v;
    if (!TryEncodeTime(hour, minute, second, msec, v))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return v;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    // The time is added away from zero so that a negative date carries its time as the absolute
    // fraction Split reads: date -1 and time 0.25 give -1.25.
    return date < 0 ? date - std::fabs(time) : date + std::fabs(time);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    const TParts p = Split(value);
    year = p.year;
    month = p.month;
    day = p.dayOfMonth;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    const TParts p = Split(value);
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    msec = p.millisecond;
}

int DayOfWeek(TDateTime value) { return Split(value).dayOfWeek; }

TDateTime DateTimeFromQDateTime(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // EncodeDate raises EConvertError for years outside 1 to 9999.
    return ComposeDateTime(EncodeDate(d.year(), d.month(), d.day()),
                           EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
}

TDateTime Now() { return DateTimeFromQDateTime(QDateTime::currentDateTime()); }

// Truncation toward zero drops the fraction. Because the time is an absolute fraction, this keeps
// the right day for negative values too.
TDateTime Date() { return std::trunc(Now()); }

// ---- Formatting

namespace {

QString Pad(int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

bool MatchAt(const QString& s, qsizetype i, QLatin1String what)
{
    // The match ignores case. Near the end of the text Mid yields a shorter view, which cannot
    // match.
    return QStringView(s).mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Whether the format holds a 12-hour marker outside quotes.
bool HasAmPm(const QString& format)
{
    // Quoted text is skipped, so a marker inside quotes does not switch the hours to the 12-hour
    // clock.
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (MatchAt(format, i, QLatin1String("am/pm")) || MatchAt(format, i, QLatin1String("a/p")) ||
                   MatchAt(format, i, QLatin1String("ampm"))) {
            return true;
        }
    }
    return false;
}

void AppendFormat(QString& out, const QString& format, const TParts& p, const TFormatSettings& fs, int depth)
{
    // Settings formats may name each other; three levels are enough for
    // every sensible setting and stop a loop.
    if (depth > 3)
        return;
    // Twelve applies to every h in the format, wherever the marker appears.
    const bool twelve = HasAmPm(format);
    bool afterHour = false;
    const qsizetype n = format.size();
    qsizetype i = 0;
    // Run consumes a run of one letter in either case and returns its length, so "dD" counts as
    // two.
    auto run = [&](char16_t lower) {
        qsizetype k = 0;
        while (i + k < n && format.at(i + k).toLower().unicode() == lower)
            ++k;
        i += k;
        return int(k);
    };
    while (i < n) {
        const QChar c = format.at(i);
        const char16_t lc = c.toLower().unicode();
        bool hour = false;
        switch (lc) {
        case '"':
        case '\'': {
            // A quote that is never closed copies the rest of the format as it stands.
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? n : close;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        case 'c':
            ++i;
            AppendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
            // The time is appended only when it is not midnight.
            if (p.msec != 0) {
                out += QLatin1Char(' ');
                AppendFormat(out, fs.LongTimeFormat, p, fs, depth + 1);
            }
            break;
        case 'd':
            // One d gives the day number and two pad it. Three and four give the day's name, five
            // the short date format, and six or more the long date format.
            switch (run('d')) {
            case 1: out += QString::number(p.dayOfMonth); break;
            case 2: out += Pad(p.dayOfMonth, 2); break;
            case 3: out += fs.ShortDayNames[size_t(p.dayOfWeek - 1)]; break;
            case 4: out += fs.LongDayNames[size_t(p.dayOfWeek - 1)]; break;
            case 5: AppendFormat(out, fs.ShortDateFormat, p, fs, depth + 1); break;
            default: AppendFormat(out, fs.LongDateFormat, p, fs, depth + 1); break;
            }
            break;
        case 'm': {
            const int k = run('m');
            // One or two m mean minutes when they follow an hour token directly. Separators and
            // other literal characters skip the reset at the end of the loop (they continue), so
            // "hh:mm" gives minutes while "hh dd mm" gives the month.
            if (k <= 2 && afterHour)
                out += k == 1 ? QString::number(p.minute) : Pad(p.minute, 2);
            else if (k == 1)
                out += QString::number(p.month);
            else if (k == 2)
                out += Pad(p.month, 2);
            else if (k == 3)
                out += fs.ShortMonthNames[size_t(p.month - 1)];
            else
                out += fs.LongMonthNames[size_t(p.month - 1)];
            break;
        }
        case 'y':
            // One or two y give the last two digits of the year; more give all four.
            out += run('y') <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4);
            break;
        case 'h': {
            int h = p.hour;
            if (twelve) {
                // Example: hour 0 shows as 12 and hour 15 as 3.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += run('h') == 1 ? QString::number(h) : Pad(h, 2);
            hour = true;
            break;
        }
        case 'n': out += run('n') == 1 ? QString::number(p.minute) : Pad(p.minute, 2); break;
        case 's': out += run('s') == 1 ? QString::number(p.second) : Pad(p.second, 2); break;
        case 'z': out += run('z') == 1 ? QString::number(p.millisecond) : Pad(p.millisecond, 3); break;
        case 't':
            AppendFormat(out, run('t') == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, depth + 1);
            break;
        case 'a':
            if (MatchAt(format, i, QLatin1String("am/pm"))) {
                // The format's own letters are copied, so for an afternoon hour "AM/PM" prints
                // "PM" and "am/pm" prints "pm".
                out += p.hour < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
                i += 5;
            } else if (MatchAt(format, i, QLatin1String("a/p"))) {
                out += p.hour < 12 ? format.at(i) : format.at(i + 2);
                i += 3;
            } else if (MatchAt(format, i, QLatin1String("ampm"))) {
                out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            } else {
                // An a that starts no marker is literal and, through continue, leaves AfterHour as
                // it was.
                out += c;
                ++i;
                continue;
            }
            break;
        case '/':
            out += fs.DateSeparator;
            ++i;
            continue;
        case ':':
            out += fs.TimeSeparator;
            ++i;
            continue;
        default:
            out += c;
            ++i;
            continue;
        }
        // Every token that breaks out of the switch clears AfterHour unless it was an hour.
        afterHour = hour;
    }
}

} // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs)
{
    const TParts p = Split(value);
    QString out;
    // An empty format is treated as "c": the short date, then the long time when the time is not
    // midnight.
    AppendFormat(out, format.isEmpty() ? QStringLiteral("c") : format, p, fs, 0);
    return out;
}

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings());
}

QString DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("ddddd"), value, fs); }
QString DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }
QString TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("tt"), value, fs); }
QString TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings()); }
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("c"), value, fs); }
QString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }

// ---- Parsing

namespace {

class TScanner {
public:
    // The scanner keeps a reference to the text, so the string must outlive it.
    TScanner(const QString& s) : FText(s) {}
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText.at(FPos).isSpace())
            ++FPos;
    }
    bool AtEnd() const { return FPos >= FText.size(); }
    qsizetype Pos() const { return FPos; }
    void SetPos(qsizetype pos) { FPos = pos; }
    // Up to Max digits; the count read is returned through Digits.
    bool Number(int& value, int& digits, int max = 9)
    {
        value = 0;
        digits = 0;
        while (FPos < FText.size() && digits < max && FText.at(FPos).unicode() >= '0' &&
               FText.at(FPos).unicode() <= '9') {
            value = value * 10 + (FText.at(FPos).unicode() - '0');
            ++digits;
            ++FPos;
        }
        // Fails when a digit still follows after Max digits were read, so a fourth millisecond
        // digit rejects the time rather than being left over. QChar::isDigit also catches
        // non-ASCII digits here.
        return digits > 0 && !(FPos < FText.size() && FText.at(FPos).isDigit());
    }
    bool Char(QChar c)
    {
        if (FPos < FText.size() && FText.at(FPos) == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool Word(const QString& w)
    {
        // An empty word never matches, so an empty AM string falls through to the fixed "AM".
        if (!w.isEmpty() && QStringView(FText).mid(FPos, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
            FPos += w.size();
            return true;
        }
        return false;
    }

private:
    const QString& FText;
    qsizetype FPos = 0;
};

int ExpandYear(int year, int digits, const TFormatSettings& fs)
{
    // Years written with three or more digits are taken as they are.
    if (digits > 2)
        return year;
    const int current = QDate::currentDate().year();
    if (fs.TwoDigitYearCenturyWindow <= 0)
        return current / 100 * 100 + year;
    // Example: with a current year of 2030 and a window of 50, Pivot is 1980. "85" gives 1985, and
    // "75" gives 1975, which is below the pivot, so it becomes 2075. A window of zero or less puts
    // the year in the current century.
    const int pivot = current - fs.TwoDigitYearCenturyWindow;
    int y = pivot / 100 * 100 + year;
    if (y < pivot)
        y += 100;
    return y;
}

bool ScanDate(TScanner& sc, TDateTime& value, const TFormatSettings& fs)
{
    int n[3], len[3], count = 0;
    if (!sc.Number(n[0], len[0]))
        return false;
    count = 1;
    // At most three numbers are read. A separator after the third is left to the time scan, which
    // then fails.
    while (count < 3 && sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n[count], len[count]))
            return false;
        ++count;
    }
    if (count < 2)
        return false;
    // The order of day, month and year in the short date format.
    QString order;
    // The first d, m and y of the short date format give the order. A format that lacks one of
    // them falls back to month, day, year.
    for (QChar c : fs.ShortDateFormat) {
        const QChar l = c.toLower();
        if ((l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) && !order.contains(l))
            order += l;
    }
    if (order.size() != 3)
        order = QStringLiteral("mdy");
    // With two numbers the year is dropped from the order and the current year is used: for
    // "dd/mm/yyyy", "5/3" is 5 March.
    if (count == 2)
        order.remove(QLatin1Char('y'));
    int year = QDate::currentDate().year(), month = 0, day = 0;
    for (int k = 0; k < count; ++k) {
        switch (order.at(k).unicode()) {
        case 'd': day = n[k]; break;
        case 'm': month = n[k]; break;
        default: year = ExpandYear(n[k], len[k], fs); break;
        }
    }
    // TryEncodeDate rejects combinations that name no day, such as month 13 or 31 April.
    return TryEncodeDate(year, month, day, value);
}

bool ScanTime(TScanner& sc, TDateTime& value, const TFormatSettings& fs)
{
    int h = 0, m = 0, s = 0, ms = 0, len = 0;
    if (!sc.Number(h, len))
        return false;
    const bool separated = sc.Char(fs.TimeSeparator);
    if (separated) {
        if (!sc.Number(m, len))
            return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(s, len))
                return false;
            // Either the settings' decimal separator or a period introduces milliseconds. Fewer
            // than three digits are scaled, so ".5" means 500 ms.
            if (sc.Char(fs.DecimalSeparator) || sc.Char(QLatin1Char('.'))) {
                if (!sc.Number(ms, len, 3))
                    return false;
                for (int k = len; k < 3; ++k)
                    ms *= 10;
            }
        }
    }
    // When no marker follows, the position is restored so the blanks are left for the caller's end
    // check.
    const qsizetype before = sc.Pos();
    sc.SkipBlanks();
    int marker = 0; // 1 am, 2 pm
    // AM is tried before A so that the whole word is consumed.
    if (sc.Word(fs.TimeAMString) || sc.Word(QStringLiteral("AM")) || sc.Word(QStringLiteral("A")))
        marker = 1;
    else if (sc.Word(fs.TimePMString) || sc.Word(QStringLiteral("PM")) || sc.Word(QStringLiteral("P")))
        marker = 2;
    else
        sc.SetPos(before);
    // A lone number is no time.
    if (!separated && marker == 0)
        return false;
    if (marker != 0) {
        if (h < 1 || h > 12)
            return false;
        // Example: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        h = h % 12 + (marker == 2 ? 12 : 0);
    }
    return TryEncodeTime(h, m, s, ms, value);
}

enum class TParse { Date, Time, Both };

bool Parse(const QString& text, TDateTime& value, const TFormatSettings& fs, TParse what)
{
    TScanner sc(text);
    sc.SkipBlanks();
    TDateTime date = 0, time = 0;
    bool haveDate = false;
    if (what != TParse::Time) {
        const qsizetype start = sc.Pos();
        haveDate = ScanDate(sc, date, fs);
        // In Both mode a failed date rewinds, so the same text can be read as a time, as for
        // "10:30".
        if (!haveDate) {
            if (what == TParse::Date)
                return false;
            sc.SetPos(start);
        }
    }
    bool haveTime = false;
    if (what != TParse::Date) {
        sc.SkipBlanks();
        // The time is optional: a date alone yields a value at midnight.
        if (!sc.AtEnd()) {
            if (!ScanTime(sc, time, fs))
                return false;
            haveTime = true;
        }
    }
    sc.SkipBlanks();
    // Trailing text makes the whole parse fail. Empty or blank text fails because neither part was
    // found.
    if (!sc.AtEnd() || (!haveDate && !haveTime))
        return false;
    value = ComposeDateTime(date, time);
    return true;
}

[[noreturn]] void Bad(const QString& s, const char* what)
{
    // Never returns, and the callers rely on this to leave the function.
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(s, QLatin1String(what)));
}

} // namespace

bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& fs)
{
    return Parse(s, value, fs, TParse::Date);
}

bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& fs)
{
    return Parse(s, value, fs, TParse::Time);
}

bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& fs)
{
    return Parse(s, value, fs, TParse::Both);
}

TDateTime StrToDate(const QString& s, const TFormatSettings& fs)
{
    TDateTime v;
    if (!TryStrToDate(s, v, fs))
        Bad(s, "date");
    return v;
}

TDateTime StrToTime(const QString& s, const TFormatSettings& fs)
{
    TDateTime v;
    if (!TryStrToTime(s, v, fs))
        Bad(s, "time");
    return v;
}

TDateTime StrToDateTime(const QString& s, const TFormatSettings& fs)
{
    TDateTime v;
    if (!TryStrToDateTime(s, v, fs))
        Bad(s, "date and time");
    return v;
}

TDateTime StrToDate(const QString& s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToTime(const QString& s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToDateTime(const QString& s) { return StrToDateTime(s, FormatSettings()); }

} // namespace kiv
