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

using TDateTime = double;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// A date and a time of day in one value (the sign rule above).
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
// Milliseconds are rounded to the nearest; a time that rounds to midnight
// belongs to the next day.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 is Sunday, 7 Saturday.
int DayOfWeek(TDateTime value);

TDateTime Now();
TDateTime Date();
TDateTime DateTimeFromQDateTime(const QDateTime& dt);

// Specifiers (letters in either case): c, d dd ddd dddd ddddd dddddd,
// m mm (minutes right after an hour specifier) mmm mmmm, yy yyyy, h hh, n nn,
// s ss, z zzz, t tt, am/pm, a/p, ampm, / and :, and "text" or 'text'.
// Anything else stands for itself.
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs);
QString DateToStr(TDateTime value);
QString DateToStr(TDateTime value, const TFormatSettings& fs);
QString TimeToStr(TDateTime value);
QString TimeToStr(TDateTime value, const TFormatSettings& fs);
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs);

// Dates as two or three numbers separated by the date separator, in the
// order of the short date format (two numbers: month and day of the current
// year); times as h[:n[:s[.zzz]]] with an optional AM/PM marker. Bad text
// raises EConvertError.
TDateTime StrToDate(const QString& s);
TDateTime StrToDate(const QString& s, const TFormatSettings& fs);
TDateTime StrToTime(const QString& s);
TDateTime StrToTime(const QString& s, const TFormatSettings& fs);
// A date, a time, or a date followed by a time.
TDateTime StrToDateTime(const QString& s);
TDateTime StrToDateTime(const QString& s, const TFormatSettings& fs);
bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& fs);

} // namespace kiv
