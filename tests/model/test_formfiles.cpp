// Form files: writing, reading back, references, events, custom data and the
// refusal of malformed forms without leftovers.
#include "TestComponents.h"
#include "platform/rtl/Streams.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiv;
using namespace kivtest;

namespace {

// Releases the component through its Free method instead of plain delete.
struct FormDeleter {
    void operator()(TComponent* c) const { c->Free(); }
};
// Locals held this way are freed when the test body returns, which is before TearDown checks
// LiveItems.
template <typename T> using Owned = std::unique_ptr<T, FormDeleter>;

// The LiveItems count must be back at zero when each test ends, so anything a test or a failed
// read created must be gone by then.
class FormFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before every test so that the class names written in the form texts can be created
        // when the texts are read.
        RegisterTestClasses();
        // Reset so that a count left over from an earlier test does not carry into this one.
        LiveItems = 0;
    }
    void TearDown() override { EXPECT_EQ(LiveItems, 0); }
};

// A tree with every kind of property set away from its default.
Owned<TTestForm> BuildForm()
{
    // The root has no owner, so the Owned wrapper is its only holder and every component below
    // names the form as its owner.
    Owned<TTestForm> form(new TTestForm(nullptr));
    form->SetName(QStringLiteral("Form1"));
    form->SetCaption(QStringLiteral("Orders"));
    // The arguments are left, top, width and height, so the copy reports BoundsRect Rect(10, 20,
    // 650, 500): 10 + 640 = 650 and 20 + 480 = 500.
    form->SetBounds(10, 20, 640, 480);

    // Items are owned by the form but get no parent, unlike the panels and labels below.
    auto* item1 = new TTestItem(form.get());
    item1->SetName(QStringLiteral("Item1"));
    auto* item2 = new TTestItem(form.get());
    item2->SetName(QStringLiteral("Item2"));
    item1->SetCount(-3);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so reading back the same
    // value shows the integer is never passed through floating point.
    item1->SetBig(9007199254740993LL);
    // A quote, a CR LF pair and a non-ASCII character, so the writer must double the quote and
    // write the control characters outside the quotes.
    item1->SetText(QStringLiteral("It's") + QChar(13) + QChar(10) + QStringLiteral("ok ") + QChar(0xE9));
    item1->SetShade(TShade::shDark);
    item1->SetTraits(trRound | trWide);
    // 0.1 has no exact binary form, and the round-trip test compares the value read back with ==.
    item1->SetRatio(0.1);
    item1->SetEnabled(false);
    item1->Font().SetName(QStringLiteral("Courier New"));
    item1->Font().SetStyle(fsBold | fsItalic);
    item1->Font().SetColor(clRed);
    item1->Pen().SetWidth(3);
    item1->Pen().SetColor(RGB(1, 2, 3));
    // Item1 refers forward to Item2, which comes later in the text, and Item2 refers back to
    // Item1. Reading must therefore resolve references only after every component exists.
    item1->SetBuddy(item2);
    item2->SetBuddy(item1);
    // The lambda is only what this form runs. The copy gets the handler that the new form provides
    // under the name ItemChange.
    item1->OnChange.Set(QStringLiteral("ItemChange"), [](TPersistent*) {});
    item1->OnAsk.Set(QStringLiteral("ItemAsk"), [](TPersistent*, bool&) {});
    // The last entry is an empty string, and the middle one contains a quote.
    item1->Lines = QStringList{QStringLiteral("first"), QStringLiteral("it's"), QString()};
    item1->Data = QByteArray::fromHex("00ff10");
    // Level is set as a plain field, not through a setter. Item2 leaves it at 0, which the
    // round-trip test checks.
    item1->Level = 7;
    item1->SetTag(42);

    auto* panel1 = new TTestPanel(form.get());
    panel1->SetName(QStringLiteral("Panel1"));
    // Owner and parent are separate. The form owns every component, while the parent chain Form1 >
    // Panel1 > Panel2 > Label2 gives the nesting in the text.
    panel1->SetParent(form.get());
    panel1->SetBounds(0, 0, 200, 100);
    // Only Panel1's font is set. Label1 below shows this Arial after reading.
    panel1->Font().SetName(QStringLiteral("Arial"));
    auto* label1 = new TTestLabel(form.get());
    label1->SetName(QStringLiteral("Label1"));
    label1->SetParent(panel1);
    label1->SetCaption(QStringLiteral("Total:"));
    label1->SetVisible(false);
    label1->OnClick.Set(QStringLiteral("LabelClick"), [](TPersistent*) {});
    auto* panel2 = new TTestPanel(form.get());
    panel2->SetName(QStringLiteral("Panel2"));
    panel2->SetParent(panel1);
    panel2->SetColor(clWhite);
    auto* label2 = new TTestLabel(form.get());
    label2->SetName(QStringLiteral("Label2"));
    label2->SetParent(panel2);
    label2->SetAlign(TAlign::alClient);
    return form;
}

} // namespace

TEST_F(FormFiles, WritesTheSyntaxOfADocumentedExample)
{
    Owned<TTestForm> form(new TTestForm(nullptr));
    form->SetName(QStringLiteral("Form1"));
    auto* item = new TTestItem(form.get());
    item->SetName(QStringLiteral("Item1"));
    item->SetText(QStringLiteral("a'b") + QChar(10));
    item->SetShade(TShade::shMedium);
    item->SetTraits(trTall | trWide);
    item->SetRatio(2);
    item->SetBuddy(item);
    item->Lines = QStringList{QStringLiteral("x")};
    item->Data = QByteArray::fromHex("0aff");
    item->Pen().SetColor(clRed);
    // The form's bounds are written even when they are zero, and the item's font height and name
    // appear although the test never set them, while untouched properties such as Count are left
    // out. The quote is doubled and the line feed becomes #10. Lists and binary data open on the
    // property line and continue four spaces deeper.
    const QString expected = QStringLiteral(
        "object Form1: TTestForm\n"
        "  Left = 0\n"
        "  Top = 0\n"
        "  Width = 0\n"
        "  Height = 0\n"
        "  object Item1: TTestItem\n"
        "    Text = 'a''b'#10\n"
        "    Shade = shMedium\n"
        "    Traits = [trTall, trWide]\n"
        "    Ratio = 2.0\n"
        "    Font.Height = -13\n"
        "    Font.Name = 'Arial'\n"
        "    Pen.Color = clRed\n"
        "    Buddy = Item1\n"
        "    Lines = (\n"
        "        'x')\n"
        "    Data = {\n"
        "        0AFF}\n"
        "  end\n"
        "end\n");
    EXPECT_EQ(WriteFormText(form.get()), expected);
}

TEST_F(FormFiles, RoundTripGivesTheSameTextAndTheSameValues)
{
    // Built and written inside a lambda, so the original form is freed before the copy is created.
    const QString text1 = [] {
        Owned<TTestForm> form = BuildForm();
        return WriteFormText(form.get());
    }();
    // No owner is given; the class of the created root comes from the text's first line.
    Owned<TComponent> copy(CreateFromFormText(text1, nullptr));
    auto* form = dynamic_cast<TTestForm*>(copy.get());
    ASSERT_NE(form, nullptr);
    // Writing the copy must reproduce the first text exactly, so a second cycle changes nothing.
    EXPECT_EQ(WriteFormText(form), text1);

    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->Caption(), "Orders");
    EXPECT_EQ(form->BoundsRect(), Rect(10, 20, 650, 500));
    auto* item1 = dynamic_cast<TTestItem*>(form->FindComponent("Item1"));
    auto* item2 = dynamic_cast<TTestItem*>(form->FindComponent("Item2"));
    ASSERT_TRUE(item1 && item2);
    EXPECT_EQ(item1->Count(), -3);
    EXPECT_EQ(item1->Big(), 9007199254740993LL);
    EXPECT_EQ(item1->Text(), QStringLiteral("It's") + QChar(13) + QChar(10) + QStringLiteral("ok ") + QChar(0xE9));
    EXPECT_EQ(item1->Shade(), TShade::shDark);
    EXPECT_EQ(item1->Traits(), unsigned(trRound | trWide));
    // Exact equality: the written form of 0.1 must read back to the same double.
    EXPECT_EQ(item1->Ratio(), 0.1);
    EXPECT_FALSE(item1->Enabled());
    EXPECT_TRUE(item2->Enabled());
    EXPECT_EQ(item1->Font().Name(), "Courier New");
    EXPECT_EQ(item1->Font().Style(), unsigned(fsBold | fsItalic));
    EXPECT_EQ(item1->Font().Color(), clRed);
    EXPECT_EQ(item1->Pen().Width(), 3);
    EXPECT_EQ(item1->Pen().Color(), RGB(1, 2, 3));
    EXPECT_EQ(item1->Lines, (QStringList{"first", "it's", ""}));
    EXPECT_EQ(item1->Data, QByteArray::fromHex("00ff10"));
    EXPECT_EQ(item1->Level, 7);
    EXPECT_EQ(item1->Tag(), 42);
    EXPECT_EQ(item2->Level, 0);

    // References point into the new form, also backwards in the text.
    EXPECT_EQ(item1->Buddy(), item2);
    EXPECT_EQ(item2->Buddy(), item1);

    // Events are bound to the new form's handlers.
    EXPECT_EQ(item1->OnChange.HandlerName(), "ItemChange");
    // Calling the event runs the handler that the reader bound in the new form, which counts into
    // Changes. Answer turning true shows that the copy's OnAsk handler ran.
    item1->OnChange(item1);
    bool answer = false;
    item1->OnAsk(item1, answer);
    EXPECT_EQ(form->Changes, 1);
    EXPECT_EQ(form->Asks, 1);
    EXPECT_TRUE(answer);
    // An event that was never set is not written and stays unassigned after reading.
    EXPECT_FALSE(item2->OnChange.Assigned());

    // Parents come from the nesting; owners are the form.
    auto* panel1 = dynamic_cast<TTestPanel*>(form->FindComponent("Panel1"));
    auto* panel2 = dynamic_cast<TTestPanel*>(form->FindComponent("Panel2"));
    auto* label1 = dynamic_cast<TTestLabel*>(form->FindComponent("Label1"));
    auto* label2 = dynamic_cast<TTestLabel*>(form->FindComponent("Label2"));
    ASSERT_TRUE(panel1 && panel2 && label1 && label2);
    EXPECT_EQ(panel1->Parent(), form);
    EXPECT_EQ(label1->Parent(), panel1);
    EXPECT_EQ(panel2->Parent(), panel1);
    EXPECT_EQ(label2->Parent(), panel2);
    EXPECT_EQ(label2->Owner(), form);
    EXPECT_FALSE(label1->Visible());
    EXPECT_EQ(label2->Align(), TAlign::alClient);
    EXPECT_EQ(panel2->Color(), clWhite);
    label1->OnClick(label1);
    EXPECT_EQ(form->Clicks, 1);
    // A child with ParentFont takes its parent's font.
    EXPECT_FALSE(panel1->ParentFont());
    EXPECT_TRUE(label1->ParentFont());
    EXPECT_EQ(label1->Font().Name(), "Arial");
}

TEST_F(FormFiles, LoadedRunsOnceAfterReferencesAreResolved)
{
    // A refers to B, which is declared after it, so the reference can only be filled once B
    // exists.
    const QString text = QStringLiteral(
        "object Form1: TTestForm\n"
        "  object A: TTestItem\n"
        "    Buddy = B\n"
        "  end\n"
        "  object B: TTestItem\n"
        "  end\n"
        "end\n");
    Owned<TComponent> form(CreateFromFormText(text, nullptr));
    auto* a = dynamic_cast<TTestItem*>(form->FindComponent("A"));
    ASSERT_NE(a, nullptr);
    // Loaded runs exactly once. When it runs, Buddy is already resolved and csLoading is still
    // set; afterwards neither csLoading nor csReading remains on the item or the form.
    EXPECT_EQ(a->LoadedCalls, 1);
    EXPECT_TRUE(a->BuddyKnownAtLoaded);
    EXPECT_TRUE(a->WasLoadingInLoaded);
    EXPECT_FALSE(a->HasState(csLoading));
    EXPECT_FALSE(a->HasState(csReading));
    EXPECT_FALSE(form->HasState(csLoading));
}

TEST_F(FormFiles, ReaderAcceptsWhatTheWriterDoesNotProduce)
{
    // Any case for keywords, enumeration names and True/False; strings joined
    // with '+'; integers for floats; colours by name or number; Font.Size.
    const QString text = QStringLiteral(
        "OBJECT Form1: TTestForm\n"
        "  object Item1: TTestItem\n"
        "    text = 'ab' +\n"
        "      'cd'#65\n"
        "    Shade = SHDARK\n"
        "    Enabled = false\n"
        "    Ratio = 3\n"
        "    Font.Color = 255\n"
        "    Font.Size = 12\n"
        "    Traits = []\n"
        "  END\n"
        "End");
    // The two quoted pieces joined by + and the character code #65 give "abcdA". The number 255
    // given for Font.Color compares equal to clRed, and the empty set [] is accepted.
    Owned<TComponent> form(CreateFromFormText(text, nullptr));
    auto* item = dynamic_cast<TTestItem*>(form->FindComponent("Item1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Text(), "abcdA");
    EXPECT_EQ(item->Shade(), TShade::shDark);
    EXPECT_FALSE(item->Enabled());
    EXPECT_EQ(item->Ratio(), 3.0);
    EXPECT_EQ(item->Font().Color(), clRed);
    EXPECT_EQ(item->Font().Size(), 12);
}

TEST_F(FormFiles, DesignedFormKeepsHandlerNamesWithoutBinding)
{
    Owned<TTestForm> form(new TTestForm(nullptr));
    // Designing is switched on before reading, and the text is read into this existing form
    // instead of creating a new one.
    form->SetDesigning(true);
    ReadFormText(QStringLiteral("object Form1: TTestForm\n"
                                "  object Item1: TTestItem\n"
                                "    OnChange = SomeHandlerNotYetWritten\n"
                                "  end\n"
                                "end\n"),
                 form.get());
    auto* item = dynamic_cast<TTestItem*>(form->FindComponent("Item1"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->HasState(csDesigning));
    // The handler name is kept without being bound, and it is written back unchanged. Outside
    // design, the same text is refused with "Handler Nowhere not found" in the malformed-form
    // table.
    EXPECT_EQ(item->OnChange.HandlerName(), "SomeHandlerNotYetWritten");
    EXPECT_FALSE(item->OnChange.Assigned());
    EXPECT_TRUE(WriteFormText(form.get()).contains("OnChange = SomeHandlerNotYetWritten"));
}

TEST_F(FormFiles, StreamsAndFilesCarryTheSameText)
{
    Owned<TTestForm> form = BuildForm();
    QTemporaryDir dir;
    const QString file = dir.filePath("form.txt");
    SaveFormFile(file, form.get());
    Owned<TTestForm> copy(new TTestForm(nullptr));
    // Loading the saved file into a fresh form must give text identical to the original's.
    LoadFormFile(file, copy.get());
    EXPECT_EQ(WriteFormText(copy.get()), WriteFormText(form.get()));

    TMemoryStream bad;
    const char bytes[] = "object Form1: TTestForm\n  Caption = '\xff\xfe'\nend\n";
    // sizeof - 1 drops the literal's terminating zero, so the stream holds only the form text.
    bad.WriteBuffer(bytes, sizeof bytes - 1);
    // Rewound so that ReadForm starts at the first byte.
    bad.SetPosition(0);
    Owned<TTestForm> other(new TTestForm(nullptr));
    // The raw bytes in the quoted caption make the read fail with EReadError.
    EXPECT_THROW(ReadForm(bad, other.get()), EReadError);
}

TEST_F(FormFiles, WriterRefusesWhatItCannotWriteBack)
{
    // An unnamed reference target, and a class without its own table.
    Owned<TTestForm> form(new TTestForm(nullptr));
    form->SetName("F");
    auto* a = new TTestItem(form.get());
    a->SetName("A");
    // The reference target has no name, so the writer has nothing to write for Buddy and throws
    // EWriteError.
    auto* unnamed = new TTestItem(form.get());
    a->SetBuddy(unnamed);
    EXPECT_THROW(WriteFormText(form.get()), EWriteError);
    // With the reference cleared, the same form writes without error, which shows the reference
    // alone caused the refusal.
    a->SetBuddy(nullptr);
    EXPECT_NO_THROW(WriteFormText(form.get()));

    struct TNoTable : TComponent {
        using TComponent::TComponent;
        QString ClassName() const override { return "TNoTable"; }
    };
    // The form owns this instance and frees it with itself. Once it is on the form, writing throws
    // again.
    new TNoTable(form.get());
    EXPECT_THROW(WriteFormText(form.get()), EWriteError);
}

// ---- malformed forms

namespace {

struct BadForm {
    const char* Name;
    const char* Text;
    int Line;
    const char* Reason;  // part of the message
    bool ClassOfRoot = false;  // refused only when read into a form of another class
};

const BadForm BadForms[] = {
    {"unknown class", "object Form1: TTestForm\n  object X: TNoSuchClass\n  end\nend\n", 2, "Class TNoSuchClass not found"},
    {"unknown property", "object Form1: TTestForm\n  object X: TTestItem\n    Colour = 3\n  end\nend\n", 3,
     "Unknown property Colour"},
    {"unknown sub-property", "object Form1: TTestForm\n  object X: TTestItem\n    Font.Weight = 3\n  end\nend\n", 3,
     "Unknown property Font.Weight"},
    {"string for integer", "object Form1: TTestForm\n  object X: TTestItem\n    Count = 'abc'\n  end\nend\n", 3,
     "integer expected"},
    {"integer out of range", "object Form1: TTestForm\n  object X: TTestItem\n    Count = 99999999999\n  end\nend\n",
     3, "out of range"},
    {"integer beyond 64 bits", "object Form1: TTestForm\n  object X: TTestItem\n    Big = 99999999999999999999\n  end\nend\n",
     3, "Integer out of range"},
    {"unknown enumeration value", "object Form1: TTestForm\n  object X: TTestItem\n    Shade = shPurple\n  end\nend\n",
     3, "shPurple is not a value of TShade"},
    {"unknown set element", "object Form1: TTestForm\n  object X: TTestItem\n    Traits = [trRound, trOval]\n  end\nend\n",
     3, "trOval is not a value of TTrait"},
    {"not a Boolean", "object Form1: TTestForm\n  object X: TTestItem\n    Enabled = Maybe\n  end\nend\n", 3,
     "True or False expected"},
    {"setter refuses", "object Form1: TTestForm\n  object X: TTestItem\n    Limit = 5000\n  end\nend\n", 3,
     "Limit too high"},
    {"missing end", "object Form1: TTestForm\n  object X: TTestItem\n    Count = 1\n  end\n", 5,
     "'end' expected for object Form1 begun at line 1"},
    {"duplicate name", "object Form1: TTestForm\n  object X: TTestItem\n  end\n  object X: TTestItem\n  end\nend\n", 4,
     "A component named X already exists"},
    {"dangling reference", "object Form1: TTestForm\n  object X: TTestItem\n    Buddy = Nobody\n  end\nend\n", 3,
     "Component Nobody not found"},
    {"reference of the wrong class",
     "object Form1: TTestForm\n  object P: TTestPanel\n  end\n  object X: TTestItem\n    Buddy = P\n  end\nend\n", 5,
     "P is not a TTestItem"},
    {"handler not found", "object Form1: TTestForm\n  object X: TTestItem\n    OnChange = Nowhere\n  end\nend\n", 3,
     "Handler Nowhere not found"},
    {"handler of another signature", "object Form1: TTestForm\n  object X: TTestItem\n    OnChange = ItemAsk\n  end\nend\n",
     3, "does not suit"},
    {"parent refused", "object Form1: TTestForm\n  object L: TTestLabel\n  end\nend\n", 2, "L cannot be placed in"},
    {"truncated string", "object Form1: TTestForm\n  object X: TTestItem\n    Text = 'abc", 3, "Unterminated string"},
    {"truncated binary", "object Form1: TTestForm\n  object X: TTestItem\n    Data = {\n      00FF", 4, "'}' expected"},
    {"truncated list", "object Form1: TTestForm\n  object X: TTestItem\n    Lines = (\n      'a'\n", 5, "')' expected"},
    {"truncated after '='", "object Form1: TTestForm\n  object X: TTestItem\n    Count =", 3, "Value expected"},
    {"odd hex digits", "object Form1: TTestForm\n  object X: TTestItem\n    Data = {ABC}\n  end\nend\n", 3,
     "Odd number of hexadecimal digits"},
    {"custom data of the wrong kind", "object Form1: TTestForm\n  object X: TTestItem\n    Lines = 5\n  end\nend\n", 3,
     "Property Lines: List expected"},
    {"wrong item in custom list",
     "object Form1: TTestForm\n  object X: TTestItem\n    Lines = (\n      'a'\n      5)\n  end\nend\n", 5,
     "String expected"},
    {"custom data left unread", "object Form1: TTestForm\n  object X: TTestItem\n    Level = (1 2)\n  end\nend\n", 3,
     "Integer expected"},
    {"text after the end", "object Form1: TTestForm\nend\nobject Form2: TTestForm\nend\n", 3,
     "Text after the end of the form"},
    {"bad character code", "object Form1: TTestForm\n  Caption = #70000\nend\n", 2, "Invalid character code"},
    {"stray character", "object Form1: TTestForm\n  Caption = 'x'\n  ;\nend\n", 3, "Unexpected character ';'"},
    {"empty file", "", 1, "'object' expected"},
    {"another class at the top", "object Form1: TTestPanel\nend\n", 1, "The form holds a TTestPanel, not a TTestForm",
     true},
};

} // namespace

TEST_F(FormFiles, MalformedFormsAreRefusedWithTheirLineAndLeaveNothing)
{
    for (const BadForm& c : BadForms) {
        SCOPED_TRACE(c.Name);
        // Each case uses a fresh form whose name and caption are set beforehand, so that restoring
        // them can be checked after the failure.
        Owned<TTestForm> form(new TTestForm(nullptr));
        form->SetName("Original");
        form->SetCaption("Before");
        // The form's own properties set before the failure are put back too.
        const QString text = QString::fromUtf8(c.Text).replace(
            QStringLiteral("object Form1: TTestForm\n"),
            QStringLiteral("object Form1: TTestForm\n  Caption = 'After'  Left = 5\n"));
        try {
            ReadFormText(QString::fromUtf8(c.Text), form.get());
            // Reached only if the read did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const EFormError& e) {
            EXPECT_EQ(e.Line(), c.Line) << e.Message().toStdString();
            EXPECT_TRUE(e.Reason().contains(QString::fromUtf8(c.Reason))) << e.Message().toStdString();
        }
        // Both the component list and the control list must be empty: everything the failed read
        // created has been freed.
        EXPECT_EQ(form->ComponentCount(), 0);
        EXPECT_EQ(form->ControlCount(), 0);
        EXPECT_EQ(LiveItems, 0);
        EXPECT_EQ(form->Caption(), "Before");
        EXPECT_FALSE(form->HasState(csLoading));
        EXPECT_FALSE(form->HasState(csReading));

        // Same again with the form's properties changed first (same line numbers
        // as the first line holds both settings).
        if (QString::fromUtf8(c.Text).startsWith("object Form1: TTestForm\n")) {
            EXPECT_THROW(ReadFormText(text, form.get()), EFormError);
            EXPECT_EQ(form->Caption(), "Before");
            EXPECT_EQ(form->Left(), 0);
            EXPECT_EQ(form->ComponentCount(), 0);
        }
        // The root keeps its own name even though the text names it Form1.
        EXPECT_EQ(form->Name(), "Original");

        // Creating the form from the text leaves nothing either.
        if (!c.ClassOfRoot) {
            EXPECT_THROW(delete CreateFromFormText(QString::fromUtf8(c.Text), nullptr), EReadError);
        }
        EXPECT_EQ(LiveItems, 0);
    }
}

TEST_F(FormFiles, RootReferenceRestoredAfterAFailedRead)
{
    // A root property that refers to a component made by the failed read
    // goes back to what it held.
    Owned<TTestForm> holder(new TTestForm(nullptr));
    // Keep lives in a separate form, so it is untouched by the read into root.
    auto* keep = new TTestItem(holder.get());
    keep->SetName("Keep");
    Owned<TTestItem> root(new TTestItem(nullptr));
    root->SetBuddy(keep);
    // Buddy = R points the root at itself, a component named by this read, before Count = 'bad'
    // makes the read fail.
    const QString text = QStringLiteral("object R: TTestItem\n"
                                        "  Buddy = R\n"
                                        "  Count = 'bad'\n"
                                        "end\n");
    EXPECT_THROW(ReadFormText(text, root.get()), EFormError);
    // Buddy goes back to Keep, and the name R given by the text is not kept either.
    EXPECT_EQ(root->Buddy(), keep);
    EXPECT_EQ(root->Name(), "");
}

TEST_F(FormFiles, DeepNestingIsRefusedNotOverflowed)
{
    QString text;
    // 5000 nested object headers without any end. The reader must throw EFormError instead of
    // descending until the stack runs out.
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("object P%1: TTestPanel\n").arg(i);
    EXPECT_THROW(CreateFromFormText(text, nullptr), EFormError);
    QString lists = QStringLiteral("object Form1: TTestForm\n  object X: TTestItem\n    Lines = ");
    // The same check for lists: 5000 opening parentheses after Lines =.
    lists += QString(5000, QLatin1Char('('));
    EXPECT_THROW(CreateFromFormText(lists, nullptr), EFormError);
}
