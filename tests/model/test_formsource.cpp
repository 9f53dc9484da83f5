// A form read with its text and written back: what did not change keeps its
// text byte for byte, a change rewrites only its own lines.
#include "TestComponents.h"
#include "platform/vcl/FormSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiv;
using namespace kivtest;

namespace {

// Frees components through Free instead of delete, as in the other form tests.
struct FormDeleter {
    void operator()(TComponent* c) const { c->Free(); }
};
template <typename T> using Owned = std::unique_ptr<T, FormDeleter>;

// Laid out as no writer would: a string in pieces, a blank line, odd
// indentation, a default written out, CR LF line ends in one block.
const char* const Text =
    "object Form1: TTestForm\n"
    "  Left = 10\n"
    "\n"
    "    Top = 20\n"
    "  object Item1: TTestItem\n"
    "    Text = 'first part ' +\n"
    "      'second part'\n"
    "    Count = 0\n"
    "    Shade = shDark\n"
    "    Lines = (\n"
    "      'a'\n"
    "      'b')\n"
    "  end\r\n"
    "  object Panel1: TTestPanel\r\n"
    "    Width = 200\r\n"
    "    object Label1: TTestLabel\n"
    "      Caption = 'Total'\n"
    "    end\n"
    "  end\n"
    "end\n"
    "\n";

// Splitting on '\n' leaves any '\r' at the end of its line, and a trailing newline adds a final
// empty element.
QStringList Lines(const QString& s) { return s.split(QLatin1Char('\n')); }

// Each test starts with Text read through a TFormSource into a fresh form. SetUp is public so that
// a loop can call it again to start over.
class FormSource : public ::testing::Test {
public:
    void SetUp() override
    {
        RegisterTestClasses();
        // Replacing the form frees any earlier one through Free. The form is declared after the
        // source, so it is destroyed first.
        form.reset(new TTestForm(nullptr));
        source = std::make_unique<TFormSource>();
        source->Read(QString::fromLatin1(Text), form.get());
    }
    // static_cast relies on Item1 existing and being a TTestItem, as it is in Text.
    TTestItem* Item() { return static_cast<TTestItem*>(form->FindComponent(QStringLiteral("Item1"))); }
    TControl* Label() { return static_cast<TControl*>(form->FindComponent(QStringLiteral("Label1"))); }

    std::unique_ptr<TFormSource> source;
    Owned<TTestForm> form;
};

TEST_F(FormSource, UntouchedFormGivesItsTextBack)
{
    // With no change, the text comes back unchanged, including the CR LF lines and the trailing
    // blank line.
    EXPECT_EQ(source->Text(), QString::fromLatin1(Text));
    // The plain writer would not (the pieces, the blank line, the default).
    EXPECT_NE(WriteFormText(form.get()), QString::fromLatin1(Text));
}

TEST_F(FormSource, OneChangedPropertyChangesOneLine)
{
    struct Case {
        const char* name;
        std::function<void(FormSource&)> edit;
        const char* before;  // the line that goes (empty: none)
        const char* after;   // the line that comes (empty: none)
    } cases[] = {
        {"changed value", [](FormSource& t) { t.Item()->SetShade(TShade::shLight); }, "    Shade = shDark", ""},
        {"new value", [](FormSource& t) { t.Item()->SetRatio(0.5); }, "", "    Ratio = 0.5"},
        {"caption", [](FormSource& t) { t.Label()->SetCaption(QStringLiteral("Sum")); }, "      Caption = 'Total'",
         "      Caption = 'Sum'"},
        {"bounds", [](FormSource& t) { t.Label()->SetLeft(8); }, "", "      Left = 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case from a new form and source, so an earlier case's edit does not show in
        // the next one.
        SetUp();
        c.edit(*this);
        const QStringList was = Lines(QString::fromLatin1(Text));
        const QStringList now = Lines(source->Text());
        QStringList gone, came;
        for (const QString& l : was)
            if (!now.contains(l))
                gone << l;
        for (const QString& l : now)
            if (!was.contains(l))
                came << l;
        EXPECT_EQ(gone, *c.before ? QStringList{QString::fromLatin1(c.before)} : QStringList{});
        EXPECT_EQ(came, *c.after ? QStringList{QString::fromLatin1(c.after)} : QStringList{});
        // Guards against a line that was added or dropped but also exists elsewhere, which the
        // contains checks would miss. For "new value", came holds 1 line and gone holds 0, so the
        // text grows by exactly one line.
        EXPECT_EQ(now.size() - was.size(), came.size() - gone.size());
    }
}

TEST_F(FormSource, ChangedStringInPiecesIsRewrittenWhole)
{
    // Both lines of the split string go, and one line takes their place, directly followed by the
    // untouched Count line.
    Item()->SetText(QStringLiteral("one"));
    const QString text = source->Text();
    EXPECT_TRUE(text.contains(QStringLiteral("    Text = 'one'\n    Count = 0\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("second part")));
}

TEST_F(FormSource, NewAndFreedComponentsAddAndDropTheirBlocksOnly)
{
    // Freeing Label1 must drop exactly its three lines, leaving Panel1's lines in place.
    Label()->Free();
    auto* item2 = new TTestItem(form.get());
    item2->SetName(QStringLiteral("Item2"));
    item2->SetCount(5);
    const QString text = source->Text();
    QString expected = QString::fromLatin1(Text);
    expected.remove(QStringLiteral("    object Label1: TTestLabel\n      Caption = 'Total'\n    end\n"));
    // The new component's block is the one the writer makes for it.
    const QString written = WriteFormText(form.get());
    const qsizetype at = written.indexOf(QStringLiteral("  object Item2: TTestItem\n"));
    ASSERT_GE(at, 0);
    // The block runs from the Item2 header up to and including "\n  end\n". The +7 covers those
    // seven characters after the found position.
    const QString block = written.mid(at, written.indexOf(QStringLiteral("\n  end\n"), at) + 7 - at);
    ASSERT_TRUE(block.contains(QStringLiteral("    Count = 5\n"))) << block.toStdString();
    EXPECT_TRUE(text.contains(block)) << text.toStdString();
    QString without = text;
    without.remove(block);
    // Once the new block is removed, the text is the original minus Label1's block, so nothing
    // else moved or changed.
    EXPECT_EQ(without, expected);
}

TEST_F(FormSource, ChangesMadeBeforeTheBaselineCountAsUntouched)
{
    // A designer lays the form out before the person edits it.
    Label()->SetBounds(4, 4, 50, 20);
    // Marks the current state as unchanged, so the earlier bounds change does not alter the text.
    source->TakeBaseline();
    EXPECT_EQ(source->Text(), QString::fromLatin1(Text));
    Label()->SetWidth(60);
    EXPECT_TRUE(source->Text().contains(QStringLiteral("      Width = 60\n")));
}

TEST_F(FormSource, SavedFileKeepsItsByteOrderMarkAndIsReplacedWhole)
{
    // The directory is placed under KIV_TEST_TMP when that variable is set, and under the system
    // temporary path otherwise.
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("fsrc-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("f.kfm"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes start with the UTF-8 byte order mark.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + QByteArray(Text);
    f.write(bytes);
    f.close();
    Owned<TTestForm> other(new TTestForm(nullptr));
    TFormSource loaded;
    loaded.Load(file, other.get());
    loaded.Save(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Saving an unchanged form must reproduce every byte, including the byte order mark.
    EXPECT_EQ(f.readAll(), bytes);
}

} // namespace
