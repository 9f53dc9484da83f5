// A text label's fixed lines in the inspector: a row of their own, shown on
// one line and edited line by line in the dialog.
#include "DesignedReport.h"

#include "platform/design/Inspector.h"
#include "platform/rtl/StringLists.h"
#include "report/ZeqCtrl.h"

#include <QTableWidgetItem>

using namespace dcoretest;

namespace {

// Answers the lines dialog with Text (Ok) or cancels it; keeps what it proposed.
struct TLinesAnswer {
    // Proposed gets the text of every request. Anything other than a form dialog answered Ok is
    // cancelled; otherwise the typed text replaces what was proposed.
    TLinesAnswer(int answer, QString text)
        : Scope([=, this](TDialogRequest& r) {
              Proposed << r.Text;
              if (r.Kind != TDialogKind::dkForm || answer != IDOK)
                  return IDCANCEL;
              r.Text = text;
              return IDOK;
          })
    {
    }
    QStringList Proposed;
    TScopedDialogAnswerer Scope;
};

} // namespace

// An empty middle line survives the split into lines. A variable label behaves like a text label.
// Cancel keeps both lines, and typing the same two lines again counts no change.
TEST(MemoLines, InspectorShowsTheLinesAndTheirDialogEditsThem)
{
    struct Case {
        bool VarLabel;
        int Answer;
        QString Typed;
        QStringList Result;
        int Modified;
    };
    const Case cases[] = {
        {false, IDOK, QStringLiteral("one\n\nthree"), {"one", "", "three"}, 1},
        {true, IDOK, QStringLiteral("one"), {"one"}, 1},
        {false, IDCANCEL, QStringLiteral("one"), {"first", "second"}, 0},
        {false, IDOK, QStringLiteral("first\nsecond"), {"first", "second"}, 0},  // unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        TDesigned d;
        // Both label kinds are handled through their common TZeqTVLabel base, so the rest of the
        // loop is the same for each.
        TZeqTVLabel* label = c.VarLabel ? static_cast<TZeqTVLabel*>(d.Make<TZeqvarlabel>(QStringLiteral("Notes"), d.Page->Detail()))
                                        : d.Make<TZeqTextLabel>(QStringLiteral("Notes"), d.Page->Detail());
        label->Lines().Add(QStringLiteral("first"));
        label->Lines().Add(QStringLiteral("second"));
        TObjectInspector inspector(*d.Host);
        d.Host->SelectComponent(label);
        inspector.Refill();
        // RowOf gives a negative row when the property is not listed, hence the assertion before
        // the row is used.
        const int row = inspector.RowOf(QStringLiteral("Lines"));
        ASSERT_GE(row, 0);
        EXPECT_TRUE(inspector.HasDialog(row));
        EXPECT_EQ(inspector.item(row, 1)->text(), QStringLiteral("first second"));
        // Reset after adding lines and selecting the label, so the count covers only the dialog's
        // edit.
        d.Host->ResetModified();
        auto editor = GetPropertyEditor(d.Host.get(), {label}, *label->ClassInfo()->FindProperty(QStringLiteral("Lines")));
        TLinesAnswer answer(c.Answer, c.Typed);
        editor->Edit();
        EXPECT_EQ(answer.Proposed, QStringList{"first\nsecond"});
        EXPECT_EQ(label->Lines().Items(), c.Result);
        EXPECT_EQ(d.Host->ModifiedCount(), c.Modified);
    }
}
