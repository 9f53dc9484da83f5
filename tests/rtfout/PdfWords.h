/*
 * Words pulls each word element out of the bbox output, with its four coordinates and its text
 * unescaped. Lines sorts those words and groups them into lines whose bottoms lie near the bottom
 * of each line's first word. Join gives a line's text with single spaces between its words.
 */
#pragma once
// The words of a PDF as `pdftotext -bbox` gives them, with their boxes in
// points, and the lines they make.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kivtest {

struct TWord {
    double X0, Y0, X1, Y1;
    QString Text;
};

inline std::vector<TWord> Words(const QByteArray& bbox)
{
    std::vector<TWord> words;
    static const QRegularExpression re(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (const auto& m : re.globalMatch(QString::fromUtf8(bbox))) {
        QString text = m.captured(5);
        // &amp; is replaced last, so an escaped entity such as &amp;lt; ends as the literal &lt;
        // rather than as <.
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), text});
    }
    return words;
}

// Words of one baseline, left to right; lines top to bottom.
inline std::vector<std::vector<TWord>> Lines(std::vector<TWord> words)
{
    std::sort(words.begin(), words.end(), [](const TWord& a, const TWord& b) {
        // Bottoms more than 2 points apart are ordered by height, and closer ones by left edge:
        // with Y1 of 100 and 101.5, the word with the smaller X0 comes first.
        return std::abs(a.Y1 - b.Y1) > 2 ? a.Y1 < b.Y1 : a.X0 < b.X0;
    });
    std::vector<std::vector<TWord>> lines;
    for (const TWord& w : words) {
        // A word starts a new line when its bottom is more than 2 points from the bottom of the
        // current line's first word, not its previous word.
        if (lines.empty() || std::abs(lines.back().front().Y1 - w.Y1) > 2)
            lines.emplace_back();
        lines.back().push_back(w);
    }
    return lines;
}

inline QString Join(const std::vector<TWord>& line)
{
    QStringList parts;
    for (const TWord& w : line)
        parts << w.Text;
    return parts.join(QLatin1Char(' '));
}

} // namespace kivtest
