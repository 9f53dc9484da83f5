/*
 * Reads a written document back as bytes and walks its RTF one byte at a time, collecting the
 * visible text into paragraphs. Group braces and raw line ends are dropped. Escaped symbols and
 * the hex and Unicode escapes become characters. Control words other than tab, line, par and u are
 * skipped along with their parameter and one trailing space.
 */
#pragma once
// Reading back the documents the RTF writer makes: the visible text of each
// paragraph (tabs as '\t', line breaks as '\n'), the font table skipped.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace kivtest {

inline QByteArray ReadAll(const QString& fileName)
{
    QFile f(fileName);
    // A file that cannot be opened reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The paragraphs of a document; text after the last paragraph end is the last one.
inline QStringList RtfParagraphs(const QByteArray& doc)
{
    QStringList out;
    QString cur;
    qsizetype i = 0;
    const qsizetype n = doc.size();
    // Only the first font table is found; without one, indexOf gives -1, which i never equals.
    const qsizetype table = doc.indexOf("{\\fonttbl");
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < n) {
        const char c = doc[i];
        if (i == table) {
            int depth = 0;
            // The table is skipped by brace depth, stepping over the character after each
            // backslash so that escaped braces are not counted.
            do {
                if (doc[i] == '\\')
                    ++i;
                else if (doc[i] == '{')
                    ++depth;
                else if (doc[i] == '}')
                    --depth;
                ++i;
            } while (i < n && depth > 0);
            continue;
        }
        if (c == '{' || c == '}' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            // Any other byte is taken as Latin-1, one character each.
            cur += QChar(uint8_t(c));
            ++i;
            continue;
        }
        const char d = i + 1 < n ? doc[i + 1] : '\0';
        if (d == '\\' || d == '{' || d == '}') {
            cur += QChar(d);
            i += 2;
            continue;
        }
        if (d == '\'') {
            // The two hex digits give one byte: \'e9 gives 233.
            cur += QChar(uint8_t(doc.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 4;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && isAlpha(doc[j]))
            ++j;
        const QByteArray word = doc.mid(i + 1, j - i - 1);
        const qsizetype p = j;
        if (j < n && doc[j] == '-')
            ++j;
        while (j < n && isDigit(doc[j]))
            ++j;
        // The parameter, with its optional minus sign, follows the letters; if there is none, it
        // reads as 0.
        const int param = doc.mid(p, j - p).toInt();
        if (j < n && doc[j] == ' ')
            ++j;
        if (word == "tab") {
            cur += QLatin1Char('\t');
        } else if (word == "line") {
            cur += QLatin1Char('\n');
        } else if (word == "par") {
            out << cur;
            cur.clear();
        } else if (word == "u") {
            // The parameter is read as signed 16 bits: -10 becomes 65526.
            cur += QChar(char16_t(int16_t(param)));
            // the fallback: one character, or one \'hh
            j += j < n && doc[j] == '\\' && j + 1 < n && doc[j + 1] == '\'' ? 4 : 1;
        }
        i = j;
    }
    // Text after the last par becomes the last paragraph; an empty remainder adds none.
    if (!cur.isEmpty())
        out << cur;
    return out;
}

} // namespace kivtest
