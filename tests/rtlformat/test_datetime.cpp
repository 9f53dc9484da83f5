// Date-time values: the day count, every format specifier, the parsers.
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>
#include <limits>

using namespace kiv;

namespace {
// English settings shared by every test here; the outputs below show month/day/year dates and
// twelve-hour AM/PM times.
const TFormatSettings en = TFormatSettings::English();
} // namespace

TEST(DateTime, DayCount)
{
    // Day 0 is 30 Dec 1899 and whole days count from it, so 1 Jan 2000 is 36526 days later and
    // earlier years are negative.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDate(2024, 3, 5), 45356.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    // The time is a fraction of a day: 18 hours is 18/24 = 0.75.
    EXPECT_EQ(EncodeTime(18, 0, 0, 0), 0.75);
    // DayOfWeek numbers Sunday as 1, so Saturday is 7 and Tuesday 3.
    EXPECT_EQ(DayOfWeek(0), 7);                        // a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);   // a Tuesday
    int y, m, d;
    DecodeDate(EncodeDate(2000, 2, 29), y, m, d);
    // Packs year, month and day into one number so a single comparison checks all three:
    // 2000*10000 + 2*100 + 29.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
    // Refused: 29 February in the non-leap 2023, month 13, years 0 and 10000 outside 1..9999, and
    // 31 April.
    for (auto [yy, mm, dd] : {std::tuple{2023, 2, 29}, {2024, 13, 1}, {0, 1, 1}, {10000, 1, 1}, {2024, 4, 31}})
        EXPECT_THROW(EncodeDate(yy, mm, dd), EConvertError) << yy << "-" << mm << "-" << dd;
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(FormatDateTime, EverySpecifier)
{
    // Tuesday 5 March 2024, 14:07:09.045
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    // Notable cases: three m's mean the month name even right after an hour; upper-case letters
    // act as lower-case; text in quotes is copied, and an unclosed quote copies the rest.
    struct Case { const char* format; const char* want; } cases[] = {
        {"d", "5"}, {"dd", "05"}, {"ddd", "Tue"}, {"dddd", "Tuesday"},
        {"ddddd", "3/5/2024"}, {"dddddd", "Tuesday, March 5, 2024"},
        {"m", "3"}, {"mm", "03"}, {"mmm", "Mar"}, {"mmmm", "March"},
        {"yy", "24"}, {"yyyy", "2024"},
        {"h", "14"}, {"hh", "14"}, {"n", "7"}, {"nn", "07"}, {"s", "9"}, {"ss", "09"}, {"z", "45"}, {"zzz", "045"},
        {"t", "2:07 PM"}, {"tt", "2:07:09 PM"}, {"c", "3/5/2024 2:07:09 PM"},
        // Minutes right after an hour, months elsewhere.
        {"h:mm", "14:07"}, {"hh:mm:ss", "14:07:09"}, {"hh mm", "14 07"}, {"dd mm", "05 03"},
        {"hh:mmm", "14:Mar"}, {"mmmm d, yyyy", "March 5, 2024"},
        // Twelve-hour markers keep the letter case written.
        {"h:mm AM/PM", "2:07 PM"}, {"h:mm am/pm", "2:07 pm"}, {"h a/p", "2 p"}, {"h A/P", "2 P"},
        {"hh:nn ampm", "02:07 PM"},
        // Separators and literals.
        {"yyyy/mm/dd", "2024/03/05"}, {"'Day' d", "Day 5"}, {"\"at\" h", "at 14"}, {"d-m", "5-3"},
        {"D/M/YYYY", "5/3/2024"}, {"'unterminated", "unterminated"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(c.format), v, en), QString::fromLatin1(c.want)) << c.format;
}

TEST(FormatDateTime, EdgesOfTheValue)
{
    const TDateTime day = EncodeDate(2024, 3, 5);
    // With no fraction, c gives the date alone and h AM/PM gives 12 AM; noon, day + 0.5, is 12 PM.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), day, en), QStringLiteral("3/5/2024"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("h AM/PM"), day, en), QStringLiteral("12 AM"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("h AM/PM"), day + 0.5, en), QStringLiteral("12 PM"));
    // A time that rounds to midnight belongs to the next day.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), day + 0.99999999999, en), QStringLiteral("3/6/2024"));
    // Before day 0 the fraction is still the time of day.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy'-'mm'-'dd hh:nn"), -1.25, en), QStringLiteral("1899-12-29 06:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy"), EncodeDate(1, 1, 1), en), QStringLiteral("0001"));

    TFormatSettings fs = en;
    fs.DateSeparator = QLatin1Char('-');
    fs.TimeSeparator = QLatin1Char('.');
    // The slash and colon in a format stand for the settings' separators, here '-' and '.', so
    // 0.75 of a day is written 18.00.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), day + 0.75, fs), QStringLiteral("2024-03-05 18.00"));
    // Settings formats that name each other stop instead of looping.
    fs.ShortDateFormat = QStringLiteral("ddddd c");
    // Only the lack of an error is checked; the text produced for the self-naming format is left
    // open.
    EXPECT_NO_THROW(FormatDateTime(QStringLiteral("c"), day, fs));

    // Refused: NaN, one day past 31 Dec 9999 (2958465 + 1), one day before 1 Jan 0001 (-693593 -
    // 1), and a huge value.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 2958466.0, -693594.0, 1e300})
        EXPECT_THROW(FormatDateTime(QStringLiteral("c"), bad, en), EConvertError) << bad;
}

TEST(StrToDateTime, Accepts)
{
    const TDateTime day = EncodeDate(2024, 3, 5);
    // Time-only text gives day 0. Before day 0 the time moves the value away from zero: 29 Dec
    // 1899 is -1, and 6:00 gives -1.25.
    struct Case { const char* s; TDateTime want; } cases[] = {
        {"3/5/2024", day},
        {" 3/5/2024 ", day},
        {"3/5/2024 14:07:09", day + EncodeTime(14, 7, 9, 0)},
        {"3/5/2024 14:07:09.5", day + EncodeTime(14, 7, 9, 500)},
        {"3/5/2024 2:07 PM", day + EncodeTime(14, 7, 0, 0)},
        {"3/5/2024 2:07pm", day + EncodeTime(14, 7, 0, 0)},
        {"12:00 AM", 0},
        {"12:30 PM", EncodeTime(12, 30, 0, 0)},
        {"14:07", EncodeTime(14, 7, 0, 0)},
        {"1/1/0001", -693593},
        {"12/31/1899 6:00", 1.25},
        {"12/29/1899 6:00", -1.25},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToDateTime(QString::fromLatin1(c.s), en), c.want) << c.s;
    // Day-month-year settings.
    TFormatSettings de = en;
    // The short date format sets the field order, here day before month; fields may carry leading
    // zeros.
    de.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    de.DateSeparator = QLatin1Char('.');
    EXPECT_EQ(StrToDate(QStringLiteral("5.3.2024"), de), day);
    EXPECT_EQ(StrToDate(QStringLiteral("0005.03.2024"), de), day);
    // Round trip through the short date format.
    EXPECT_EQ(StrToDate(FormatDateTime(QStringLiteral("ddddd"), day, en), en), day);
}

TEST(StrToDateTime, RaisesOnBadText)
{
    // Among the refusals are hour 13 with PM and hour 0 with AM, seconds of 60, and a four-digit
    // fraction where one digit is accepted. Also refused are a trailing colon, a lone number and
    // an extra date field.
    for (const char* s : {"", "  ", "abc", "13/5/2024", "2/30/2024", "3/5/2024 25:00", "3/5/2024 10:60",
                          "3/5/2024 10:00:60", "3/5/2024 13:00 PM", "3/5/2024 0:30 AM", "3/5/2024 x", "3//2024",
                          "3/5/2024/7", "1/1/10000", "12", "3/5/2024 12:30:15.1234", "99999999999/1/1", "3/5/2024 12:"})
        EXPECT_THROW(StrToDateTime(QString::fromLatin1(s), en), EConvertError) << s;
    EXPECT_THROW(StrToDate(QStringLiteral("14:07"), en), EConvertError);
    EXPECT_THROW(StrToTime(QStringLiteral("3/5/2024"), en), EConvertError);
}
