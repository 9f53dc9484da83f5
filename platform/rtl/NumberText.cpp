/*
 * Turns numbers into decimal digit strings (TDecimal) and writes them in the general, exponent,
 * fixed, number and currency forms, and in a pattern language of up to three ';' sections. Doubles
 * and scaled integers become a TDecimal first. RoundDigits and RoundDecimals then round on those
 * digits. DecimalToText picks a built-in form. FormatDecimalPattern picks a section by sign, gets
 * it parsed from a per-thread cache, rounds it with Prepare and writes it with Render. Separators
 * and currency placement come from the settings passed in.
 */
#include "platform/rtl/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace kiv {

namespace {

// Keeps the no-trailing-zeros rule; when every digit was '0' the exponent is reset too, so every
// zero has the same form.
void StripTrailingZeros(TDecimal& d)
{
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Exponent = 0;
}

// The digits before the decimal point, without leading zeros ("" below 1).
std::string IntegerDigits(const TDecimal& d)
{
    if (d.IsZero() || d.Exponent <= 0)
        return {};
    // Takes the digits that lie before the point and pads with zeros up to Exponent. For example,
    // digits '12' with Exponent 4 give '1200', and digits '12345' with Exponent 2 give '12'.
    std::string s = d.Digits.substr(0, size_t(std::min<int>(d.Exponent, int(d.Digits.size()))));
    s.resize(size_t(d.Exponent), '0');
    return s;
}

// Count digits after the decimal point, padded with zeros.
std::string FractionDigits(const TDecimal& d, int count)
{
    std::string s(size_t(std::max(count, 0)), '0');
    for (int i = 0; i < count; ++i) {
        // Digit i after the point sits at index Exponent + i. For example, 0.05 (digits '5',
        // Exponent -1) with count 3 reads positions -1, 0 and 1 and gives '050'.
        const int pos = d.Exponent + i;
        if (pos >= 0 && pos < int(d.Digits.size()))
            s[size_t(i)] = d.Digits[size_t(pos)];
    }
    return s;
}

QString Latin(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

QString GroupThousands(const std::string& digits, QChar separator)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        out += QLatin1Char(digits[size_t(i)]);
        // rest counts the digits still to come, and a separator follows each digit that leaves a
        // multiple of three: '1234567' gives '1,234,567'.
        const int rest = n - 1 - i;
        if (rest > 0 && rest % 3 == 0)
            out += separator;
    }
    return out;
}

QString ExponentText(int exponent, bool alwaysSign, int minDigits)
{
    QString out;
    if (exponent < 0)
        out += QLatin1Char('-');
    else if (alwaysSign)
        out += QLatin1Char('+');
    QString digits = QString::number(std::abs(exponent));
    // Exponent -5 with minDigits 3 gives '-005'; 5 with alwaysSign and minDigits 0 gives '+5'.
    if (digits.size() < minDigits)
        digits = QString(minDigits - digits.size(), QLatin1Char('0')) + digits;
    return out + digits;
}

// Digits of a rounded decimal in plain fixed form: integer part (at least
// "0"), then Decimals digits after the separator.
QString FixedText(const TDecimal& d, int decimals, bool thousands, const TFormatSettings& fs)
{
    std::string ip = IntegerDigits(d);
    if (ip.empty())
        ip = "0";
    QString out = thousands ? GroupThousands(ip, fs.ThousandSeparator) : Latin(ip);
    if (decimals > 0)
        out += fs.DecimalSeparator + Latin(FractionDigits(d, decimals));
    return out;
}

QString GeneralText(TDecimal d, int precision, int expDigits, const TFormatSettings& fs)
{
    RoundDigits(d, precision);
    if (d.IsZero())
        return QStringLiteral("0");
    QString out = d.Negative ? QStringLiteral("-") : QString();
    // The exponent form is used when the integer part needs more digits than precision, or when
    // the value is below 0.0001. For example, 0.0001 has Exponent -3 and stays fixed, while
    // 0.00001 has Exponent -4 and switches.
    if (d.Exponent > precision || d.Exponent < -3) {
        out += QLatin1Char(d.Digits[0]);
        if (d.Digits.size() > 1)
            out += fs.DecimalSeparator + Latin(d.Digits.substr(1));
        // Exponent - 1 because the digits mean 0.D1D2..., while the written mantissa has one digit
        // before the point.
        out += QLatin1Char('E') + ExponentText(d.Exponent - 1, false, expDigits);
        return out;
    }
    // Shows every remaining digit after the point: digits '125' with Exponent 1 give one decimal,
    // '12.5'.
    const int decimals = std::max(0, int(d.Digits.size()) - d.Exponent);
    return out + FixedText(d, decimals, false, fs);
}

QString ExponentFormText(TDecimal d, int precision, int expDigits, const TFormatSettings& fs)
{
    RoundDigits(d, precision);
    // Pads the rounded digits back to precision so the mantissa always shows precision digits. For
    // example, 1.5 with precision 4 gives '1.500E+0'. Zero gives '0.000E+0' with exponent 0 and no
    // sign.
    const std::string digits = d.Digits + std::string(size_t(precision) - d.Digits.size(), '0');
    QString out = d.Negative && !d.IsZero() ? QStringLiteral("-") : QString();
    out += QLatin1Char(digits[0]);
    if (precision > 1)
        out += fs.DecimalSeparator + Latin(digits.substr(1));
    const int exponent = d.IsZero() ? 0 : d.Exponent - 1;
    return out + QLatin1Char('E') + ExponentText(exponent, true, expDigits);
}

} // namespace

TDecimal DecimalFromDouble(double value)
{
    TDecimal d;
    // Zero, infinities and NaN all give the empty decimal with Negative false, so -0.0 has no sign
    // either.
    if (value == 0 || !std::isfinite(value))
        return d;
    d.Negative = value < 0;
    char buf[64];
    // Seventeen digits after the point in scientific form are 18 significant digits. The loop
    // below keeps only the digits before 'e', dropping the point.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17);
    // d.ddddddddddddddddde+XX
    const char* p = buf;
    const char* end = res.ptr;
    char digits[32];
    size_t count = 0;
    while (p < end && *p != 'e') {
        if (*p >= '0' && *p <= '9' && count < sizeof digits)
            digits[count++] = *p;
        ++p;
    }
    d.Digits.assign(digits, count);
    int exponent = 0;
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    // to_chars writes d.ddd x 10^e while TDecimal means 0.ddd x 10^Exponent, hence the +1:
    // '1.5...e+02' becomes digits '15', Exponent 3.
    d.Exponent = exponent + 1;
    StripTrailingZeros(d);
    return d;
}

TDecimal DecimalFromScaled(int64_t raw, int scale)
{
    TDecimal d;
    if (raw == 0)
        return d;
    d.Negative = raw < 0;
    // Negating through uint64_t keeps INT64_MIN representable. For example, raw 12345 with scale 4
    // gives digits '12345' and Exponent 1, that is 1.2345.
    const uint64_t magnitude = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    d.Digits = std::to_string(magnitude);
    d.Exponent = int(d.Digits.size()) - scale;
    StripTrailingZeros(d);
    return d;
}

void RoundDigits(TDecimal& d, int count)
{
    if (d.IsZero() || count >= int(d.Digits.size()))
        return;
    // A negative count means the value lies wholly below the kept position and rounds to zero;
    // count 0 still rounds up from a first digit of 5, so 0.6 kept to 0 decimals becomes 1.
    if (count < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    // Only the first dropped digit decides. A carry through all nines leaves '1' one power higher:
    // 0.996 kept to 2 digits becomes digits '1', Exponent 1, value 1.
    const bool up = d.Digits[size_t(count)] >= '5';
    d.Digits.resize(size_t(count));
    if (up) {
        int i = count - 1;
        while (i >= 0 && d.Digits[size_t(i)] == '9')
            d.Digits[size_t(i--)] = '0';
        if (i < 0) {
            d.Digits = "1";
            d.Exponent += 1;
        } else {
            d.Digits[size_t(i)] += 1;
        }
    }
    StripTrailingZeros(d);
}

QString NonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString ApplyCurrencyLayout(const QString& number, bool negative, const TFormatSettings& fs)
{
    const QString& c = fs.CurrencyString;
    const QString& n = number;
    if (!negative) {
        // Layout numbers follow TFormatSettings; an unknown positive layout falls back to '$1' and
        // an unknown negative one to '($1)'.
        switch (fs.CurrencyFormat) {
        case 1: return n + c;
        case 2: return c + QLatin1Char(' ') + n;
        case 3: return n + QLatin1Char(' ') + c;
        default: return c + n;
        }
    }
    switch (fs.NegCurrFormat) {
    case 1: return QLatin1Char('-') + c + n;
    case 2: return c + QLatin1Char('-') + n;
    case 3: return c + n + QLatin1Char('-');
    case 4: return QLatin1Char('(') + n + c + QLatin1Char(')');
    case 5: return QLatin1Char('-') + n + c;
    case 6: return n + QLatin1Char('-') + c;
    case 7: return n + c + QLatin1Char('-');
    case 8: return QLatin1Char('-') + n + QLatin1Char(' ') + c;
    case 9: return QLatin1Char('-') + c + QLatin1Char(' ') + n;
    case 10: return n + QLatin1Char(' ') + c + QLatin1Char('-');
    case 11: return c + QLatin1Char(' ') + n + QLatin1Char('-');
    case 12: return c + QStringLiteral(" -") + n;
    case 13: return n + QStringLiteral("- ") + c;
    case 14: return QStringLiteral("(") + c + QLatin1Char(' ') + n + QLatin1Char(')');
    case 15: return QLatin1Char('(') + n + QLatin1Char(' ') + c + QLatin1Char(')');
    default: return QLatin1Char('(') + c + n + QLatin1Char(')');
    }
}

QString DecimalToText(TDecimal d, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    precision = std::clamp(precision, 1, 40);
    switch (format) {
    case ffGeneral: return GeneralText(d, precision, std::clamp(digits, 0, 4), fs);
    case ffExponent: return ExponentFormText(d, precision, std::clamp(digits, 0, 4), fs);
    case ffFixed:
    case ffNumber:
    case ffCurrency: break;
    }
    digits = std::clamp(digits, 0, 18);
    TDecimal r = d;
    // Rounds to the fixed decimals but to no more than precision significant digits. For example,
    // 1234.5678 with precision 6 and digits 4 keeps min(6, 8)=6 digits, giving 1234.57, which is
    // written as '1234.5700'.
    RoundDigits(r, std::min(precision, r.Exponent + digits));
    // An integer part longer than precision cannot be shown in fixed form, so the general form of
    // the unrounded value is used instead.
    if (r.Exponent > precision)
        return GeneralText(d, precision, 0, fs);
    // A value that rounds to zero loses its minus sign.
    const bool negative = r.Negative && !r.IsZero();
    const QString number = FixedText(r, digits, format != ffFixed, fs);
    if (format == ffCurrency)
        return ApplyCurrencyLayout(number, negative, fs);
    return negative ? QLatin1Char('-') + number : number;
}

// ---- The pattern language

namespace {

struct TPatternItem {
    enum Kind { IntDigit, FracDigit, Point, Exponent, Literal } kind;
    bool zero = false; // '0' placeholder (else '#')
    QString text;      // literal text, or the exponent letter
};

struct TPattern {
    std::vector<TPatternItem> items;
    int intCount = 0;      // placeholders before the point
    int firstIntZero = -1; // index of the first '0' before the point
    int fracCount = 0;     // placeholders after the point
    int lastFracZero = -1; // index of the last '0' after the point
    bool hasPoint = false;
    bool thousands = false;
    bool scientific = false;
    bool expAlwaysSign = false;
    int expDigits = 0;
};

bool IsQuote(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// Splits on ';' outside quotes into at most three sections. A further ';' stops the scan and the
// rest is dropped. Quotes stay in the text for ParsePattern.
std::vector<QString> SplitSections(const QString& format)
{
    std::vector<QString> sections(1);
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (IsQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            if (sections.size() == 3)
                break;
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

TPattern ParsePattern(const QString& section)
{
    TPattern p;
    bool afterExponent = false;
    auto literal = [&p](const QString& text) {
        if (!p.items.empty() && p.items.back().kind == TPatternItem::Literal)
            p.items.back().text += text;
        else
            p.items.push_back({TPatternItem::Literal, false, text});
    };
    const qsizetype n = section.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = section.at(i);
        if (IsQuote(c)) {
            // A quoted run becomes literal text without its quotes; an unclosed quote runs to the
            // end of the section.
            const qsizetype close = section.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? n : close;
            literal(section.mid(i + 1, stop - i - 1));
            i = stop;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !afterExponent) {
            const bool zero = c == QLatin1Char('0');
            if (!p.hasPoint) {
                if (zero && p.firstIntZero < 0)
                    p.firstIntZero = p.intCount;
                p.items.push_back({TPatternItem::IntDigit, zero, {}});
                ++p.intCount;
            } else {
                if (zero)
                    p.lastFracZero = p.fracCount;
                p.items.push_back({TPatternItem::FracDigit, zero, {}});
                ++p.fracCount;
            }
        } else if (c == QLatin1Char('.') && !afterExponent) {
            if (!p.hasPoint) {
                p.hasPoint = true;
                p.items.push_back({TPatternItem::Point, false, {}});
            }
        } else if (c == QLatin1Char(',') && !afterExponent) {
            // A ',' anywhere before the exponent turns grouping on; its position does not matter
            // and it is never written.
            p.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && !afterExponent && i + 1 < n &&
                   (section.at(i + 1) == QLatin1Char('+') || section.at(i + 1) == QLatin1Char('-'))) {
            // 'E' or 'e' starts an exponent only when a sign follows. The zeros after the sign set
            // the least exponent digits, capped at 4. The loop stops one past them, hence the --i.
            // Any digits or points after it are literals.
            p.scientific = true;
            afterExponent = true;
            p.expAlwaysSign = section.at(i + 1) == QLatin1Char('+');
            i += 2;
            int zeros = 0;
            while (i < n && section.at(i) == QLatin1Char('0')) {
                ++zeros;
                ++i;
            }
            --i;
            p.expDigits = std::min(zeros, 4);
            p.items.push_back({TPatternItem::Exponent, false, QString(c)});
        } else {
            literal(QString(c));
        }
    }
    return p;
}

struct TPrepared {
    TDecimal mantissa; // rounded; for the scientific form scaled to intCount integer digits
    int exponent = 0;
    bool general = false;
};

TPrepared Prepare(const TPattern& p, const TDecimal& value, int integerDigits)
{
    TPrepared r;
    r.mantissa = value;
    // The scientific form rounds to the number of placeholders and shifts the mantissa so exactly
    // intCount digits stand before the point. For example, 12345 with '00.00E+00' rounds to digits
    // '1235', Exponent 5, giving exponent 3 and mantissa 12.35.
    if (p.scientific) {
        if (p.intCount + p.fracCount > 0)
            RoundDigits(r.mantissa, p.intCount + p.fracCount);
        if (!r.mantissa.IsZero()) {
            r.exponent = r.mantissa.Exponent - p.intCount;
            r.mantissa.Exponent = p.intCount;
        }
        return r;
    }
    // Too many integer digits for any pattern; FormatDecimalPattern then writes the general text.
    if (!value.IsZero() && value.Exponent > integerDigits) {
        r.general = true;
        return r;
    }
    RoundDecimals(r.mantissa, p.fracCount);
    return r;
}

QString Render(const TPattern& p, const TPrepared& v, const TFormatSettings& fs)
{
    const std::string intDigits = IntegerDigits(v.mantissa);
    // The integer digits forced by '0' run from the first '0' before the point up to the point:
    // '#0#' forces 2.
    const int minInt = p.firstIntZero < 0 ? 0 : p.intCount - p.firstIntZero;
    std::string padded = intDigits;
    if (int(padded.size()) < minInt)
        padded.insert(0, size_t(minInt - int(padded.size())), '0');
    const int len = int(padded.size());
    const std::string frac = FractionDigits(v.mantissa, p.fracCount);
    int lastSig = 0;
    for (int j = 0; j < p.fracCount; ++j)
        if (frac[size_t(j)] != '0')
            lastSig = j + 1;
    // Decimals run to the last nonzero digit, but at least up to the last '0' placeholder: 1.5
    // with '0.0##' shows '1.5', and 1.25 shows '1.25'.
    const int fracShown = std::max(lastSig, p.lastFracZero + 1);
    const bool group = p.thousands && !p.scientific;

    QString out;
    auto digit = [&](int k) {
        out += QLatin1Char(padded[size_t(k)]);
        const int rest = len - 1 - k;
        if (group && rest > 0 && rest % 3 == 0)
            out += fs.ThousandSeparator;
    };
    int ip = 0;
    int fp = 0;
    for (const TPatternItem& item : p.items) {
        switch (item.kind) {
        case TPatternItem::IntDigit: {
            // The first integer placeholder also writes every digit beyond the placeholder count,
            // so 12345 with '#0' prints all five.
            if (ip == 0)
                for (int k = 0; k < len - p.intCount; ++k)
                    digit(k);
            // Placeholders are right-aligned with the padded digits; one left of them writes
            // nothing.
            const int k = ip - (p.intCount - len);
            if (k >= 0)
                digit(k);
            ++ip;
            break;
        }
        case TPatternItem::Point:
            // With no integer placeholders the integer digits are written at the point: '.00'
            // shows 3.5 as '3.50'.
            if (p.intCount == 0)
                for (int k = 0; k < len; ++k)
                    digit(k);
            // The point is left out when no decimal is shown.
            if (fracShown > 0)
                out += fs.DecimalSeparator;
            break;
        case TPatternItem::FracDigit:
            if (fp < fracShown)
                out += QLatin1Char(frac[size_t(fp)]);
            ++fp;
            break;
        case TPatternItem::Exponent:
            out += item.text + ExponentText(v.exponent, p.expAlwaysSign, p.expDigits);
            break;
        case TPatternItem::Literal: out += item.text; break;
        }
    }
    return out;
}

// A format's sections parsed once: reports format every value of a column
// with the same few formats.
struct TParsedFormat {
    QString format;
    std::vector<QString> sections;
    std::vector<TPattern> patterns;
};

const TParsedFormat& ParsedFormat(const QString& format)
{
    // A per-thread cache of up to 16 parsed formats, most recently used first. A hit is swapped to
    // the front, and a miss evicts the last entry. The returned reference stays valid only until
    // the next call on the same thread.
    thread_local std::vector<TParsedFormat> cache;
    for (size_t i = 0; i < cache.size(); ++i)
        if (cache[i].format == format) {
            if (i > 0)
                std::swap(cache[i], cache[0]);
            return cache[0];
        }
    TParsedFormat parsed{format, SplitSections(format), {}};
    for (const QString& section : parsed.sections)
        parsed.patterns.push_back(section.isEmpty() ? TPattern() : ParsePattern(section));
    if (cache.size() >= 16)
        cache.pop_back();
    cache.insert(cache.begin(), std::move(parsed));
    return cache[0];
}

} // namespace

QString FormatDecimalPattern(const QString& format, const TDecimal& value, const std::function<QString()>& generalText,
                             const TFormatSettings& fs, int integerDigits)
{
    const TParsedFormat& parsed = ParsedFormat(format);
    const std::vector<QString>& sections = parsed.sections;
    auto has = [&sections](size_t i) { return sections.size() > i && !sections[i].isEmpty(); };
    // Section 0 is for positive values and is the fallback; 1 is for negative values, 2 for zero.
    // A missing or empty section 1 or 2 falls back to section 0.
    size_t index = 0;
    if (value.IsZero())
        index = has(2) ? 2 : 0;
    else if (value.Negative)
        index = has(1) ? 1 : 0;
    if (sections[index].isEmpty())
        return generalText();

    const TPattern* pattern = &parsed.patterns[index];
    TPrepared prepared = Prepare(*pattern, value, integerDigits);
    if (prepared.general)
        return generalText();
    // For example, -0.004 with '0.00;(0.00);"zero"' rounds to zero in the negative section and
    // prints 'zero'.
    if (!value.IsZero() && prepared.mantissa.IsZero()) {
        // Rounds to zero: printed as zero, by the zero section when there is one.
        index = has(2) ? 2 : 0;
        if (sections[index].isEmpty())
            return QStringLiteral("0");
        pattern = &parsed.patterns[index];
        prepared = Prepare(*pattern, TDecimal(), integerDigits);
    }
    QString text = Render(*pattern, prepared, fs);
    // Only section 0 gets a minus added, since the negative section writes its own signs: with
    // '0.00;(0.00)', -1.5 prints '(1.50)'.
    if (index == 0 && value.Negative && !prepared.mantissa.IsZero())
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace kiv
