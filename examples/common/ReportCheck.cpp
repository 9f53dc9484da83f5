/*
 * Finds the problems of a report's data before it runs. TReportData walks the owner tree above the
 * report and gathers the data sets of its pages, database variables and sub-data bands, each once,
 * along with the variables and total labels. ReportDataProblems checks that each set has a source
 * and can list its fields. It then checks each variable's field against that list, and each sum or
 * average total against its field type. Any message that repeats is kept only where it first
 * appeared.
 */
#include "common/ReportCheck.h"

#include "platform/data/MemDataSet.h"
#include "platform/data/QtSqlDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <vector>

namespace kiv::examples {

namespace {

// Visits every component below Root, each before its children; Root itself is skipped.
void Walk(TComponent* root, const std::function<void(TComponent*)>& visit)
{
    for (int i = 0; i < root->ComponentCount(); ++i) {
        visit(root->Components(i));
        Walk(root->Components(i), visit);
    }
}

// A missing source gives null, which Take ignores.
TDataSet* DataSetOf(TDataSource* source) { return source ? source->DataSet() : nullptr; }

bool OfReport(IZeqPage* page, TZeqReport* report)
{
    // A page that is not a TZeqPage counts as belonging to no report.
    auto p = dynamic_cast<TZeqPage*>(page);
    return p && p->Report() == report;
}

// Why Set can read nothing, before anything is opened; empty when it has its source.
QString MissingSource(TDataSet* set)
{
    const QString database = QStringLiteral("Data set %1 has no database").arg(set->Name());
    if (auto lite = dynamic_cast<TSQLiteDataSet*>(set))
        return lite->DatabaseName().trimmed().isEmpty() ? database : QString();
    if (auto qt = dynamic_cast<TQtSqlDataSet*>(set)) {
        // A named connection counts as a source. Without one, only the SQLite driver (an empty
        // driver name counts as SQLite) needs a database name, and any other driver passes here.
        if (!qt->ConnectionName().isEmpty())
            return QString();
        const bool sqlite = qt->DriverName().isEmpty() || qt->DriverName() == QLatin1String("QSQLITE");
        return sqlite && qt->DatabaseName().trimmed().isEmpty() ? database : QString();
    }
    // Any of a file name, stored rows or field definitions counts as data; only a set with none of
    // them is reported.
    if (auto mem = dynamic_cast<TMemDataSet*>(set))
        return mem->FileName().trimmed().isEmpty() && mem->StoredRecordCount() == 0 && mem->FieldDefs().Count() == 0
                   ? QStringLiteral("Data set %1 has no CSV file").arg(set->Name())
                   : QString();
    return QString();
}

} // namespace

namespace {

// What the report reads: its data sets, its database variables and the
// total labels of its pages.
struct TReportData {
    std::vector<TDataSet*> Sets;
    std::vector<TZeqDBVar*> Vars;
    std::vector<TZeqTotalvarLabel*> Totals;

    // Sets comes out as page data sets first, then in walk order. Take drops repeats from Sets,
    // while Vars and Totals take every match.
    explicit TReportData(TZeqReport* report)
    {
        TComponent* root = report;
        while (root->Owner())
            root = root->Owner();
        for (TZeqPage* page : report->Pages())
            Take(DataSetOf(page->DataSource()));
        // The else-if chain tests a component against one kind at a time: a database variable is
        // never also taken as a band or a label.
        Walk(root, [&](TComponent* c) {
            if (auto v = dynamic_cast<TZeqDBVar*>(c); v && OfReport(v->Page(), report)) {
                Take(DataSetOf(v->DataSource()));
                Vars.push_back(v);
            } else if (auto band = dynamic_cast<TZeqSubDataBand*>(c); band && band->Report() == report) {
                Take(DataSetOf(band->DataSource()));
            } else if (auto label = dynamic_cast<TZeqTotalvarLabel*>(c);
                       label && label->TotalVariable() && OfReport(label->TotalVariable()->Page(), report)) {
                Totals.push_back(label);
            }
        });
    }
    void Take(TDataSet* set)
    {
        if (set && std::find(Sets.begin(), Sets.end(), set) == Sets.end())
            Sets.push_back(set);
    }
};

} // namespace

// Builds the full TReportData and keeps only its sets.
std::vector<TDataSet*> ReportDataSets(TZeqReport* report) { return TReportData(report).Sets; }

QStringList ReportDataProblems(TZeqReport* report)
{
    QStringList problems;
    // Duplicates are dropped, so two variables missing the same field of the same set give one
    // line.
    auto add = [&problems](const QString& text) {
        if (!problems.contains(text))
            problems << text;
    };
    const TReportData data(report);
    const std::vector<TDataSet*>& sets = data.Sets;
    const std::vector<TZeqDBVar*>& vars = data.Vars;
    const std::vector<TZeqTotalvarLabel*>& totals = data.Totals;
    // the fields each data set gives, for those that can tell
    QHash<TDataSet*, QStringList> fields;
    // Only sets that have a source and list their fields enter the fields table. Later checks skip
    // any set not in it, so a broken set is reported once rather than once per variable.
    for (TDataSet* set : sets) {
        if (const QString missing = MissingSource(set); !missing.isEmpty()) {
            add(missing);
            continue;
        }
        QStringList names;
        try {
            set->GetFieldNames(names);
        } catch (const Exception& e) {
            add(QStringLiteral("Data set %1: %2").arg(set->Name(), e.Message()));
            continue;
        }
        fields.insert(set, names);
    }
    for (TZeqDBVar* v : vars) {
        TDataSet* set = DataSetOf(v->DataSource());
        // Variables with no field name, or whose set could not list its fields, are not checked.
        if (!fields.contains(set) || v->DataField().isEmpty())
            continue;
        if (!fields[set].contains(v->DataField(), Qt::CaseInsensitive))
            add(ZeqMissingFieldProblem(v->Name(), v->DataField(), set->Name()));
    }
    // a sum or average of a text column would print 0.00
    for (TZeqTotalvarLabel* label : totals) {
        // Only sums and averages are checked; other total types skip this loop.
        if (label->TotalType() != ttSum && label->TotalType() != ttAverage)
            continue;
        // The check needs the total's variable to be a database variable with a data set that
        // listed its fields.
        auto v = dynamic_cast<TZeqDBVar*>(label->TotalVariable()->Variable());
        TDataSet* set = v ? DataSetOf(v->DataSource()) : nullptr;
        if (!set || !fields.contains(set))
            continue;
        // Field definitions are read only when empty. A failure here skips this total silently,
        // because the set already passed GetFieldNames.
        try {
            if (set->FieldDefs().Count() == 0)
                set->FieldDefs().Update();
        } catch (const Exception&) {
            continue;
        }
        // A field not found in the definitions (i < 0) gives no text-total problem.
        const int i = set->FieldDefs().IndexOf(v->DataField());
        if (i >= 0 && IsStringFieldType(set->FieldDefs()[i].DataType))
            add(ZeqTextTotalProblem(label->TotalVariable()->Name(), v->Name(), set->FieldDefs()[i].Name, set->Name()));
    }
    return problems;
}

} // namespace kiv::examples
