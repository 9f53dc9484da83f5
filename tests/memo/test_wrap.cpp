// The line breaker: where lines break, measured on a measuring context of the
// test's own.
#include "MemoTestUtil.h"

#include <QRegularExpression>

using namespace kiv;
using namespace memotest;

namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

QStringList L(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out << T(l);
    return out;
}

} // namespace

// With a fixed-pitch font every character has the same advance, so where the
// lines break follows from the width counted in characters.
TEST(MemoWrap, BreaksAsATable)
{
    const TFont mono = MakeFont("Courier New", 10);
    const int ppi = 96;
    Measurer m(mono, ppi);
    const int a = m.Width(T("x"));
    ASSERT_GT(a, 0);
    ASSERT_EQ(m.Width(T("iiiii")), m.Width(T("MMMMM")));  // really fixed pitch
    const int step = ppi / 2;

    struct Case {
        const char* name;
        const char* text;
        int width;  // pixels
        QStringList lines;
    };
    const Case cases[] = {
        {"empty text", "", 10 * a, {}},
        {"fits", "hello", 10 * a, L({"hello"})},
        {"break at a blank", "the quick brown fox", 10 * a, L({"the quick ", "brown fox"})},
        {"exact fit", "abcde fghij", 5 * a, L({"abcde ", "fghij"})},
        {"one pixel short", "abcde fghij", 5 * a - 1, L({"abcd", "e ", "fghi", "j"})},
        {"long word split", "abcdefghijkl", 5 * a, L({"abcde", "fghij", "kl"})},
        {"long word after a word", "ab abcdefghij", 5 * a, L({"ab ", "abcde", "fghij"})},
        {"split word goes on", "abcdefg hi", 5 * a, L({"abcde", "fg hi"})},
        {"trailing blanks hang", "abcde     fg", 5 * a, L({"abcde     ", "fg"})},
        {"trailing blanks at the end", "abc   ", 3 * a, L({"abc   "})},
        {"blanks inside stay", "ab   cd ef", 7 * a, L({"ab   cd ", "ef"})},
        {"leading blanks stay", "  ab", 5 * a, L({"  ab"})},
        {"only blanks", "     ", 2 * a, L({"     "})},
        {"CR", "a\rb", 10 * a, L({"a", "b"})},
        {"LF", "a\nb", 10 * a, L({"a", "b"})},
        {"CRLF", "a\r\nb", 10 * a, L({"a", "b"})},
        {"LF CR is two ends", "a\n\rb", 10 * a, L({"a", "", "b"})},
        {"empty paragraphs", "a\n\n\nb", 10 * a, L({"a", "", "", "b"})},
        {"final line end starts no line", "a\r\n", 10 * a, L({"a"})},
        {"final empty paragraph", "a\r\n\r\n", 10 * a, L({"a", ""})},
        {"line end alone", "\r\n", 10 * a, L({""})},
        {"wrap inside paragraphs", "aaa bbb\nccc ddd", 4 * a, L({"aaa ", "bbb", "ccc ", "ddd"})},
        {"zero width: a character a line", "abc", 0, L({"a", "b", "c"})},
        {"negative width", "ab", -50, L({"a", "b"})},
        // a tab moves to the next half-inch stop; the text after it must fit
        {"tab fits", "a\tb", step + a, L({"a\tb"})},
        {"break after a tab", "a\tb", step + a - 1, L({"a\t", "b"})},
        {"tab at the start", "\tab", step + 2 * a, L({"\tab"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Wrap(mono, ppi, c.width, T(c.text)), c.lines) << c.name;
    }
    // the text ends at its first NUL, as padded 8-bit fields do
    EXPECT_EQ(Wrap(mono, ppi, 10 * a, QString::fromUtf8("ab\0cd\0", 6)), L({"ab"}));
}

TEST(MemoWrap, LinesGiveTheirRangesAndParagraphEnds)
{
    const TFont mono = MakeFont("Courier New", 10);
    Measurer m(mono, 96);
    const int a = m.Width(T("x"));
    Wrap(mono, 96, 4 * a, T("aaa bbb\r\ncc"));
    const std::vector<TKivMemoLine> expected{{0, 4, false}, {4, 3, true}, {9, 2, true}};
    EXPECT_EQ(GMemo().Lines(), expected);
}

TEST(MemoWrap, SurrogatePairsAreNeverSplit)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units
    const QStringList lines = Wrap(MakeFont("Arial", 10), 96, 0, face + face);
    EXPECT_EQ(lines, QStringList({face, face}));
}

// With a proportional font at several resolutions: every line fits its width
// and the next word would not have fitted; the lines cover the text exactly.
TEST(MemoWrap, LinesFitAndTheNextWordWouldNot)
{
    const QString text = T("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                           "incididunt ut labore et dolore magna aliqua.\r\nUt enim ad minim veniam, quis "
                           "nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. "
                           "Pneumonoultramicroscopicsilicovolcanoconiosis is long.\n\nDuis\taute irure dolor.");
    for (const char* face : {"Arial", "Times New Roman"}) {
        const TFont font = MakeFont(face, 11);
        for (int ppi : {72, 96, 300, 600}) {
            Measurer m(font, ppi);
            for (int inches10 : {8, 15, 30, 65}) {
                const int width = ppi * inches10 / 10;
                Wrap(font, ppi, width, text);
                const QString& wrapped = GMemo().Text();
                const auto& lines = GMemo().Lines();
                ASSERT_FALSE(lines.empty());
                int32_t pos = 0;
                for (size_t i = 0; i < lines.size(); ++i) {
                    const TKivMemoLine& l = lines[i];
                    const QString line = wrapped.mid(l.Start, l.Length);
                    SCOPED_TRACE(testing::Message() << face << " " << ppi << " ppi, width " << width << ", line "
                                                    << i << ": " << line.toStdString());
                    // lines follow each other, skipping only line ends
                    while (pos < l.Start && (wrapped[pos] == QLatin1Char('\r') || wrapped[pos] == QLatin1Char('\n')))
                        ++pos;
                    ASSERT_EQ(l.Start, pos);
                    pos = l.Start + l.Length;
                    EXPECT_LE(m.LineWidth(line), width);
                    if (l.ParagraphEnd)
                        continue;
                    ASSERT_LT(i + 1, lines.size());
                    const QString next = wrapped.mid(lines[i + 1].Start, lines[i + 1].Length);
                    if (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char('\t')) {
                        // broken at a blank: the next word did not fit
                        const QString word = next.section(QRegularExpression(QStringLiteral("[ \t]")), 0, 0);
                        EXPECT_GT(m.LineWidth(line + word), width);
                    } else {
                        // a word split by characters: one more character did not fit
                        EXPECT_GT(m.LineWidth(line + next.left(1)), width);
                    }
                }
                EXPECT_EQ(pos, wrapped.size());
            }
        }
    }
}
