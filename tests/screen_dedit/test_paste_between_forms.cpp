// Labels bound to totals and variables copied in one form and pasted into
// another, by the server's pointer and keys: what they refer to comes along
// where the other form lacks it, the paste is one step to undo, and the form
// saved prints the totals sqlite3 adds up.
#include "support/DesignerAtScreen.h"

#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>

namespace {

using namespace kiv;
using namespace kivtest;

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PasteBetweenForms : public DesignerAtScreen {
protected:
    // Selects the controls of Band that a rubber band from its free right
    // end to its top left touches.
    void SelectAllOn(TWinControl* band)
    {
        ASSERT_NE(band, nullptr);
        int right = 0;
        for (TControl* c : LabelsOf(band))
            right = std::max(right, c->Left() + c->Width());
        Drag(OnScreen(band, QPoint(std::min(band->Width() - 10, right + 30), band->Height() - 2)), OnScreen(band, QPoint(1, 1)));
    }
    std::vector<TControl*> LabelsOf(TWinControl* band) const
    {
        std::vector<TControl*> list;
        for (int i = 0; i < band->ControlCount(); ++i)
            list.push_back(band->Controls(i));
        return list;
    }
};

TEST_F(PasteBetweenForms, ATotalLabelPastedIntoAFormWithoutItsTotalBringsItAlongAndPrintsSqlitesSums)
{
    const QString source = CopyRegionTotals();
    const QString target = CopyForm(SalesForm(), QStringLiteral("sales.kfm"));
    Open(source);

    // The region footer's caption and total, copied with Ctrl+C.
    auto* footer = Find<TWinControl>(QStringLiteral("RegionFooterBand"));
    SelectAllOn(footer);
    ASSERT_EQ(Designer().SelectedControls().size(), 2u);
    QGuiApplication::clipboard()->clear();
    Key(XKeyC, true);
    ASSERT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->text().contains(QLatin1String("TotalOfAmount")); }));

    // The sales form, opened with Ctrl+O: its region footer emptied by Delete,
    // then the labels pasted onto it with Ctrl+V.
    nextFile = target;
    Key(XKeyO, true, window.get());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("SalesReport")) != nullptr; })) << asked.join(u'\n').toStdString();
    ASSERT_EQ(Find(QStringLiteral("TotalOfAmount")), nullptr);
    auto* salesFooter = Find<TWinControl>(QStringLiteral("RegionFooter"));
    SelectAllOn(salesFooter);
    ASSERT_EQ(Designer().SelectedControls().size(), 2u);
    Key(XKeyDelete);
    ASSERT_TRUE(WaitFor([&] { return salesFooter->ControlCount() == 0; }));
    ClickOn(salesFooter, QPoint(100, 4));
    ASSERT_EQ(Designer().SelectedControls(), std::vector<TControl*>{salesFooter});
    const int steps = Designer().UndoStack().count();
    Key(XKeyV, true);
    ASSERT_TRUE(WaitFor([&] { return salesFooter->ControlCount() == 2; }))
        << errors.join(u'\n').toStdString() << asked.join(u'\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();

    // The pasted total label adds up the amounts as it did in its own form.
    TZeqTotalvarLabel* total = nullptr;
    for (TControl* c : LabelsOf(salesFooter))
        if (auto* t = dynamic_cast<TZeqTotalvarLabel*>(c))
            total = t;
    ASSERT_NE(total, nullptr);
    ASSERT_NE(total->TotalVariable(), nullptr);
    EXPECT_EQ(total->TotalVariable()->Name(), QStringLiteral("TotalOfAmount"));
    auto* amount = dynamic_cast<TZeqDBVar*>(total->TotalVariable()->Variable());
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->DataField(), QStringLiteral("Amount"));
    EXPECT_EQ(amount->DataSource(), Find(QStringLiteral("OrdersSource")));
    EXPECT_EQ(total->TotalVariable()->UpdateLevel(), Find(QStringLiteral("DetailLevel")));
    // What the form had already is its own: no second data set or source.
    EXPECT_EQ(Find(QStringLiteral("Orders1")), nullptr);
    EXPECT_EQ(Find(QStringLiteral("OrdersSource1")), nullptr);

    // One paste, one step: undone, the form is as before the paste.
    Designer().Commit();
    EXPECT_EQ(Designer().UndoStack().count(), steps + 1);
    Key(XKeyZ, true);
    ASSERT_TRUE(WaitFor([&] {
        auto* f = Find<TWinControl>(QStringLiteral("RegionFooter"));
        return f && f->ControlCount() == 0 && !Find(QStringLiteral("TotalOfAmount"));
    }));
    Key(XKeyZ, true, window.get());  // the delete undone too: the opened form
    ASSERT_TRUE(WaitFor([&] { return !window->isWindowModified(); }));
    Key(XKeyY, true);
    Key(XKeyY, true);
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("TotalOfAmount")) != nullptr; }));

    // Saved, reloaded and run by kivform: every region's total is sqlite3's.
    SaveByKeys();
    EXPECT_NE(ReadAll(target), ReadAll(SalesForm()));
    ASSERT_TRUE(window->Load(target));
    ASSERT_NE(Find(QStringLiteral("TotalOfAmount")), nullptr);
    const QString text = RunPrinted(target);
    const QStringList expected = SqliteRegionTotals();
    ASSERT_EQ(expected.size(), 6);
    EXPECT_EQ(PrintedRegionTotals(text), expected) << text.left(3000).toStdString();
}

} // namespace
