/*
 * Lays a value out in an edit mask for display. SplitFields cuts the edit mask into at most three
 * fields: mask, save flag and blank. FormatMaskText turns the mask field into a list of items.
 * Each item is either an input position carrying the case rule then in force, or a fixed literal.
 * It then walks the items, taking the value's characters in order.
 */
#include "platform/rtl/MaskUtils.h"

#include <vector>

namespace kiv {

namespace {

enum class TCase { None, Upper, Lower };

struct TMaskItem {
    bool input = false;
    QChar literal;
    TCase letterCase = TCase::None;
};

std::vector<QString> SplitFields(const QString& mask)
{
    std::vector<QString> fields(1);
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        // Escapes are kept whole only in the first field, so an escaped ';' stays in the mask;
        // once three fields exist, a further ';' is ordinary text of the blank field.
        if (c == QLatin1Char('\\') && i + 1 < mask.size() && fields.size() == 1) {
            fields.back() += c;
            fields.back() += mask.at(++i);
        } else if (c == QLatin1Char(';') && fields.size() < 3) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

QChar ApplyCase(QChar c, TCase letterCase)
{
    switch (letterCase) {
    case TCase::Upper: return c.toUpper();
    case TCase::Lower: return c.toLower();
    case TCase::None: break;
    }
    return c;
}

} // namespace

QString FormatMaskText(const QString& editMask, const QString& value, const TFormatSettings& fs)
{
    const std::vector<QString> fields = SplitFields(editMask);
    const QString& mask = fields[0];
    if (mask.isEmpty())
        return value;
    // Literals count as part of the value unless the save field starts with '0'; a missing or
    // empty save field keeps them.
    const bool saveLiterals = fields.size() < 2 || fields[1].isEmpty() || fields[1].at(0) != QLatin1Char('0');
    const QChar blank = fields.size() >= 3 && !fields[2].isEmpty() ? fields[2].at(0) : QLatin1Char('_');

    std::vector<TMaskItem> items;
    bool rightAlign = false;
    TCase letterCase = TCase::None;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case '!': rightAlign = true; break;
        case '>': letterCase = TCase::Upper; break;
        case '<':
            // '<>' is taken as one token that switches case rules off, not as '<' followed by '>'.
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
                letterCase = TCase::None;
                ++i;
            } else {
                letterCase = TCase::Lower;
            }
            break;
        case '\\':
            if (i + 1 < mask.size())
                items.push_back({false, mask.at(++i), TCase::None});
            break;
        case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
            items.push_back({true, QChar(), letterCase});
            break;
        case ':': items.push_back({false, fs.TimeSeparator, TCase::None}); break;
        case '/': items.push_back({false, fs.DateSeparator, TCase::None}); break;
        case '_': items.push_back({false, QLatin1Char(' '), TCase::None}); break;
        default: items.push_back({false, c, TCase::None}); break;
        }
    }

    // Input positions are counted for '!' with save '0': a 3-character value in 5 positions gets 2
    // leading blanks.
    qsizetype positions = 0;
    for (const TMaskItem& item : items)
        positions += item.input ? 1 : 0;
    // With "!" a short value fills the last input positions.
    qsizetype skip = !saveLiterals && rightAlign && value.size() < positions ? positions - value.size() : 0;

    QString out;
    qsizetype k = 0;
    for (const TMaskItem& item : items) {
        if (!item.input) {
            out += item.literal;
            // When the value may hold literals, a matching literal is consumed so it is not used
            // for the next input position: mask '00/00' with value '12/34' gives '12/34' rather
            // than '12//3'. The match is against the date separator of the settings, not the '/'
            // of the mask.
            if (saveLiterals && k < value.size() && value.at(k) == item.literal)
                ++k;
        } else if (skip > 0) {
            out += blank;
            --skip;
        } else if (k < value.size()) {
            out += ApplyCase(value.at(k++), item.letterCase);
        } else {
            out += blank;
        }
    }
    return out;
}

QString FormatMaskText(const QString& editMask, const QString& value)
{
    return FormatMaskText(editMask, value, FormatSettings());
}

} // namespace kiv
