// Edit masks, text encodings, string lists and locale settings.
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MaskUtils.h"
#include "platform/rtl/StringLists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace kiv;

namespace {
// Shared English settings; tests that need other separators change a copy (fs) and leave this one
// as it is.
const TFormatSettings en = TFormatSettings::English();

// Truncates each int to a char, so byte values such as 0xEF and 0xFE can be written as numbers.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int x : b)
        out += char(x);
    return out;
}
} // namespace

TEST(FormatMaskText, MaskLanguage)
{
    // Each case is a mask, a raw value and the wanted text. For example, "555123" fills six of the
    // ten digit slots, so the rest show the blank character: "(555) 123-____". ">" upper-cases and
    // "<" lower-cases what follows. "!" right-aligns, so "7" becomes "__7". Digits beyond the
    // mask's slots are dropped ("1234" gives "12"). An empty mask returns the value unchanged.
    struct Case { const char* mask; const char* value; const char* want; } cases[] = {
        {"(000) 000-0000;0;_", "5551234567", "(555) 123-4567"},
        {"(000) 000-0000;1;_", "(555) 123-4567", "(555) 123-4567"},
        {"(000) 000-0000", "5551234567", "(555) 123-4567"},
        {"(000) 000-0000;0;_", "555123", "(555) 123-____"},
        {"(000) 000-0000;0; ", "555", "(555)    -    "},
        {"00;0;_", "1234", "12"},
        {">LL-0000;0;_", "ab1234", "AB-1234"},
        {"<LL>LL;0;_", "ABcd", "abCD"},
        {">L<>L;0", "ab", "Ab"},
        {"!999;0;_", "7", "__7"},
        {"00:00;0;_", "1230", "12:30"},
        {"00/00/0000;0;_", "03052024", "03/05/2024"},
        {"\\A00;0;_", "12", "A12"},
        {"000_000;0;_", "123456", "123 456"},
        {"aaCc#9;0;*", "x", "x*****"},
        {"", "text", "text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMaskText(QString::fromLatin1(c.mask), QString::fromLatin1(c.value), en),
                  QString::fromLatin1(c.want))
            << c.mask;
    // The "/" in a mask prints as the settings' DateSeparator, so "0503" becomes "05.03" here.
    TFormatSettings fs = en;
    fs.DateSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatMaskText(QStringLiteral("00/00;0"), QStringLiteral("0503"), fs), QStringLiteral("05.03"));
}

TEST(Encoding, ReadingHonoursTheByteOrderMark)
{
    // The cases are a UTF-8 mark, a UTF-16 little-endian mark and a UTF-16 big-endian mark.
    // Without a mark, the bytes decode as Windows-1252, where 0x81 stays U+0081. Empty input gives
    // an empty string.
    struct Case { QByteArray bytes; QString want; } cases[] = {
        {Bytes({0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0x41}), QStringLiteral("éA")},
        {Bytes({0xFF, 0xFE, 0xE9, 0x00, 0xAC, 0x20}), QStringLiteral("é€")},
        {Bytes({0xFE, 0xFF, 0x00, 0xE9, 0x20, 0xAC}), QStringLiteral("é€")},
        {Bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), QStringLiteral("A")}, // odd last byte dropped
        {Bytes({0x80, 0xE9, 0x41, 0x81, 0x9F}), QString::fromUtf8("€éA\xC2\x81Ÿ")}, // Windows-1252
        {QByteArray(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeText(c.bytes), c.want) << c.bytes.toHex().constData();
    // With true, the FF FE mark comes first, then two little-endian bytes per character.
    EXPECT_EQ(EncodeUtf16LE(QStringLiteral("Aé"), true), Bytes({0xFF, 0xFE, 0x41, 0x00, 0xE9, 0x00}));
}

TEST(StringList, TextAndStreams)
{
    TStringList list;
    // CRLF, LF and a lone CR all end a line.
    list.SetText(QStringLiteral("a\r\nb\nc\rd"));
    EXPECT_EQ(list.Items(), QStringList({"a", "b", "c", "d"}));
    // A final line break adds no item, but the blank line before it does. Text() ends every item
    // with CRLF, so this text round-trips.
    list.SetText(QStringLiteral("a\r\n\r\n"));
    EXPECT_EQ(list.Items(), QStringList({"a", ""}));
    EXPECT_EQ(list.Text(), QStringLiteral("a\r\n\r\n"));

    TMemoryStream s;
    list.SetText(QStringLiteral("x\ny"));
    // The stream gets a UTF-16LE mark and CRLF after every line, the last one included.
    list.SaveToStream(s);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.Size())),
              EncodeUtf16LE(QStringLiteral("x\r\ny\r\n"), true));
    TMemoryStream eight;
    // Five bytes with no mark; 0xE9 comes back as "é", as in the Windows-1252 decoding above.
    eight.WriteBuffer("x\xE9\r\ny", 5);
    // The write left the position at the end, so it is reset for the load to see the bytes.
    eight.SetPosition(0);
    list.LoadFromStream(eight);
    EXPECT_EQ(list.Items(), QStringList({QStringLiteral("xé"), QStringLiteral("y")}));
    // Only indices 0 to Count-1 are valid; 2 and -1 both throw.
    EXPECT_THROW(list.Strings(2), EListError);
    EXPECT_THROW(list.Strings(-1), EListError);
}

TEST(FormatSettings, DefaultsAreEnglishAndReplaceable)
{
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 0, 0);
    // English currency puts a negative amount in parentheses, and 14:07 prints on the 12-hour
    // clock.
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), QStringLiteral("($1,234.50)"));
    EXPECT_EQ(DateTimeToStr(v), QStringLiteral("3/5/2024 2:07:00 PM"));
    // Keeps the global settings so they are put back, or later tests would print "1,5".
    const TFormatSettings saved = FormatSettings();
    TFormatSettings fs = en;
    fs.DecimalSeparator = QLatin1Char(',');
    SetFormatSettings(fs);
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
    SetFormatSettings(saved);
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1.5"));
}

TEST(FormatSettings, FilledFromALocale)
{
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.ThousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.CurrencyString, QStringLiteral("€"));
    EXPECT_EQ(de.CurrencyDecimals, 2);
    // Month names are indexed from 0, so [2] is March; day names start with Sunday.
    EXPECT_EQ(de.LongMonthNames[2], QStringLiteral("März"));
    EXPECT_EQ(de.LongDayNames[0], QStringLiteral("Sonntag"));
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, de), QStringLiteral("-1.234,50 €"));
    // "ddddd" is the short date with a two-digit year; "tt" is the 24-hour long time.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd tt"), v, de), QStringLiteral("05.03.24 14:07:09"));
    EXPECT_EQ(StrToDate(QStringLiteral("05.03.24"), de), EncodeDate(2024, 3, 5));

    const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, us), QStringLiteral("$1,234.50"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddddd"), v, us), QStringLiteral("Tuesday, March 5, 2024"));
}
