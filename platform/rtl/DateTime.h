#pragma once
// Date-time values: days since 30 December 1899 in a double, the time of day
// in the fraction. For dates before that day the whole part counts back and
// the fraction, taken as positive, is still the time of day (-1.25 is
// 29 December 1899, 06:00). Years run from 1 to 9999; values outside that
// range or NaN raise EConvertError wherever they are taken apart.
#include "platform/rtl/FormatSettings.h"

#include <QString>

class QDateTime;

namespace kiv {

// A date and time of day as days since 30 December 1899 (see above).
using TDateTime = double;

// True for a leap year of the Gregorian calendar (every year counted so).
bool IsLeapYear(int year);
// 28 to 31; 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);

// As EncodeDate, but false for a day that does not exist (Value then stays).
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// The date's day number; raises EConvertError for a day that does not exist
// or a year outside 1 to 9999.
TDateTime EncodeDate(int year, int month, int day);
// As EncodeTime, but false for a part out of range (Value then stays).
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
// The time of day as a fraction of a day; raises EConvertError for an hour
// outside 0 to 23, minutes or seconds outside 0 to 59 or milliseconds outside
// 0 to 999.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// A date and a time of day in one value (the sign rule above).
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// The year, month and day of the value's date.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// Milliseconds are rounded to the nearest; a time that rounds to midnight
// belongs to the next day.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 is Sunday, 7 Saturday.
int DayOfWeek(TDateTime value);

// The local date and time, to the millisecond.
TDateTime Now();
// Today's local date, with no time of day.
TDateTime Date();
// The value of a QDateTime's date and time as it shows them (its own time
// zone); raises EConvertError when it is invalid.
TDateTime DateTimeFromQDateTime(const QDateTime& dt);

// Specifiers (letters in either case): c, d dd ddd dddd ddddd dddddd,
// m mm (minutes right after an hour specifier) mmm mmmm, yy yyyy, h hh, n nn,
// s ss, z zzz, t tt, am/pm, a/p, ampm, / and :, and "text" or 'text'.
// Anything else stands for itself.
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs);
// The date in the short date format (the current settings, or Fs).
QString DateToStr(TDateTime value);
QString DateToStr(TDateTime value, const TFormatSettings& fs);
// The time of day in the long time format (the current settings, or Fs).
QString TimeToStr(TDateTime value);
QString TimeToStr(TDateTime value, const TFormatSettings& fs);
// The date in the short date format, followed by the time in the long time
// format unless it is midnight.
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs);

// Dates as two or three numbers separated by the date separator, in the
// order of the short date format (two numbers: month and day of the current
// year); times as h[:n[:s[.zzz]]] with an optional AM/PM marker. Bad text
// raises EConvertError.
TDateTime StrToDate(const QString& s);
TDateTime StrToDate(const QString& s, const TFormatSettings& fs);
// A time of day as above; bad text raises EConvertError.
TDateTime StrToTime(const QString& s);
TDateTime StrToTime(const QString& s, const TFormatSettings& fs);
// A date, a time, or a date followed by a time.
TDateTime StrToDateTime(const QString& s);
TDateTime StrToDateTime(const QString& s, const TFormatSettings& fs);
// As StrToDate, but false for bad text (Value then stays as it was).
bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& fs);
// As StrToTime, but false for bad text (Value then stays as it was).
bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& fs);
// As StrToDateTime, but false for bad text (Value then stays as it was).
bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& fs);

} // namespace kiv
