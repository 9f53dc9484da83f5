// The editors of the data components' file names and queries: typed, or
// answered in the dialog the dialog service asks.
#include "DesignedReport.h"

#include "platform/data/SQLiteDataSet.h"

using namespace dcoretest;

namespace {

// A designed report with an Orders SQLite data set owned by the form. Make sets no parent for it
// because the parent is null. It starts with "old.db" and a two-line query, so the editors have
// values to propose.
struct TDataEditors : TDesigned {
    TDataEditors()
    {
        Data = Make<TSQLiteDataSet>(QStringLiteral("Orders"), nullptr);
        Data->SetDatabaseName(QStringLiteral("old.db"));
        Data->SetSQL(QStringLiteral("select *\nfrom orders"));
        // Setting up the data set counts as changes to the designer, so the count is reset here.
        // Each test's ModifiedCount then measures only what the editor did.
        Host->ResetModified();
    }
    // Finds the property by name in the data set's class info and asks the host for its editor,
    // with the data set as the only selected component.
    std::unique_ptr<TPropertyEditor> EditorOf(const QString& property)
    {
        const TPropInfo* p = Data->ClassInfo()->FindProperty(property);
        EXPECT_TRUE(p) << property.toStdString();
        return GetPropertyEditor(Host.get(), {Data}, *p);
    }
    TSQLiteDataSet* Data;
};

// Answers a question of Kind: Ok with Value (as the file name or the text), or Cancel.
struct TAnswer {
    // Records the kind, caption and proposed value of every request: the text for a form dialog,
    // the file name for any other kind. A request of a different kind is cancelled. On Ok, the
    // value goes back into the same field that was proposed; for example, dkOpenFile with
    // "/data/sales.db" overwrites r.FileName.
    TAnswer(TDialogKind kind, int answer, QString value)
        : Scope([=, this](TDialogRequest& r) {
              Kinds << int(r.Kind);
              Captions << r.Caption;
              Proposed << (r.Kind == TDialogKind::dkForm ? r.Text : r.FileName);
              if (r.Kind != kind)
                  return IDCANCEL;
              if (answer == IDOK)
                  (kind == TDialogKind::dkForm ? r.Text : r.FileName) = value;
              return answer;
          })
    {
    }
    QList<int> Kinds;
    QStringList Captions, Proposed;
    // Members are initialised in declaration order, so the lists exist before the callback that
    // appends to them is installed. They are destroyed in reverse order, so the answerer goes away
    // first.
    TScopedDialogAnswerer Scope;
};

} // namespace

// Ok with a new file sets it and counts one change. Cancel keeps "old.db". Choosing the file
// already set counts nothing, so the editor records a change only when the value differs.
TEST(DataEditors, DatabaseNameIsChosenInTheOpenFileDialogOrTyped)
{
    struct TCase {
        int answer;
        const char* chosen;
        const char* result;
        int modified;
    };
    const TCase cases[] = {
        {IDOK, "/data/sales.db", "/data/sales.db", 1},
        {IDCANCEL, "/data/sales.db", "old.db", 0},
        {IDOK, "old.db", "old.db", 0},  // the same file again changes nothing
    };
    for (const TCase& c : cases) {
        // A fresh fixture for each case keeps each modified count starting from zero.
        TDataEditors d;
        auto ed = d.EditorOf(QStringLiteral("DatabaseName"));
        ASSERT_TRUE(dynamic_cast<TFileNameProperty*>(ed.get()));
        EXPECT_TRUE(ed->GetAttributes() & paDialog);
        TAnswer answer(TDialogKind::dkOpenFile, c.answer, QString::fromLatin1(c.chosen));
        ed->Edit();
        // Asserted first, so the checks that follow compare against exactly one open-file request.
        ASSERT_EQ(answer.Kinds, QList<int>{int(TDialogKind::dkOpenFile)});
        EXPECT_EQ(answer.Proposed, QStringList{"old.db"});
        // The caption joins the component's name and the property's name with a dot.
        EXPECT_EQ(answer.Captions, QStringList{"Orders.DatabaseName"});
        EXPECT_EQ(d.Data->DatabaseName(), QString::fromLatin1(c.result)) << c.chosen;
        EXPECT_EQ(d.Host->ModifiedCount(), c.modified) << c.chosen;
    }
    // Typing a value goes through SetValue without any dialog and still counts as one change.
    TDataEditors d;
    auto ed = d.EditorOf(QStringLiteral("DatabaseName"));
    ed->SetValue(QStringLiteral("typed.db"));
    EXPECT_EQ(d.Data->DatabaseName(), QStringLiteral("typed.db"));
    EXPECT_EQ(d.Host->ModifiedCount(), 1);
}

TEST(DataEditors, QueryIsEditedLineByLineInADialog)
{
    const QString query = QStringLiteral("select region, amount\nfrom orders\norder by region");
    {
        TDataEditors d;
        auto ed = d.EditorOf(QStringLiteral("SQL"));
        ASSERT_TRUE(dynamic_cast<TTextProperty*>(ed.get()));
        EXPECT_TRUE(ed->GetAttributes() & paDialog);
        // The cell shows the lines on one line.
        EXPECT_EQ(ed->GetValue(), QStringLiteral("select * from orders"));
        TAnswer answer(TDialogKind::dkForm, IDOK, query);
        ed->Edit();
        // The dialog is offered the stored text with its line breaks, while the cell above shows
        // the same lines joined by spaces.
        EXPECT_EQ(answer.Proposed, QStringList{"select *\nfrom orders"});
        EXPECT_EQ(answer.Captions, QStringList{"Orders.SQL"});
        EXPECT_EQ(d.Data->SQL(), query);
        EXPECT_EQ(d.Host->ModifiedCount(), 1);
    }
    {
        TDataEditors d;
        auto ed = d.EditorOf(QStringLiteral("SQL"));
        TAnswer answer(TDialogKind::dkForm, IDCANCEL, query);
        ed->Edit();
        EXPECT_EQ(d.Data->SQL(), QStringLiteral("select *\nfrom orders"));
        EXPECT_EQ(d.Host->ModifiedCount(), 0);
    }
    // Without anybody to answer, the dialog is cancelled.
    {
        // No TAnswer is in scope here, so no answerer is installed.
        TDataEditors d;
        auto ed = d.EditorOf(QStringLiteral("SQL"));
        ed->Edit();
        EXPECT_EQ(d.Data->SQL(), QStringLiteral("select *\nfrom orders"));
        EXPECT_EQ(d.Host->ModifiedCount(), 0);
    }
}
