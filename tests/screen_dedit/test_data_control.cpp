// The data control centre on the region totals form, worked by the server's
// pointer: the guide's check box lets its variables be chosen by hand,
// Undefine takes a field's variable away (asking first when a label shows
// it), Define makes it again, and Optimize drops the automatic variables no
// one uses; each command is one step to undo, and the form saved after each
// runs in kivform with sqlite3's totals.
#include "support/DesignerAtScreen.h"

#include "designer/PageMan.h"
#include "designer/ZeqRepDs.h"
#include "designer/ZeqVOpt.h"
#include "report/ZeqCtrl.h"
#include "report/KivPage.h"
#include "report/ZeqRep.h"

#include <QFile>
#include <QPushButton>

namespace {

using namespace kiv;
using namespace kivtest;

class DataControl : public DesignerAtScreen {
protected:
    void SetUp() override
    {
        DesignerAtScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        file = CopyRegionTotals();
        Open(file);
        auto* report = Find<TZeqReport>(QStringLiteral("RegionReport"));
        ASSERT_NE(report, nullptr);
        auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
        ASSERT_NE(design, nullptr);
        // Opened by the overlay's Data button.
        ClickOn(design->DataButton(), QPoint(17, 17));
        auto* page = Find<TZeqPage>(QStringLiteral("RegionPage"));
        ASSERT_TRUE(WaitFor([&] {
            auto* manager = dynamic_cast<TZeqPageManager*>(page->PageManager());
            centre = manager ? dynamic_cast<TZeqDSVariableOptions*>(manager->DataControl()) : nullptr;
            return centre && centre->Visible() && centre->Widget()->windowHandle() &&
                   centre->Widget()->windowHandle()->isExposed();
        })) << "no data control centre";
        ASSERT_TRUE(WaitFor([&] { return centre->clist->Items().size() == 4; }))
            << centre->clist->Items().join(u',').toStdString();
    }
    // The middle of a list's row on the screen.
    QPoint Row(TDrawListBox* list, const QString& item)
    {
        const int i = int(list->Items().indexOf(item));
        EXPECT_GE(i, 0) << item.toStdString();
        const TRect r = list->ItemRect(i);
        return list->Widget()->mapToGlobal(QPoint(r.Left + 20, (r.Top + r.Bottom) / 2));
    }
    TZeqvarlabel* OrderNoLabel()
    {
        auto* detail = Find<TWinControl>(QStringLiteral("DetailBand"));
        return detail ? dynamic_cast<TZeqvarlabel*>(detail->Controls(0)) : nullptr;
    }
    // Saves by Ctrl+S and runs the form: its totals are sqlite3's; the saved text.
    QString SavedAndRun()
    {
        SaveByKeys();
        EXPECT_EQ(PrintedRegionTotals(RunPrinted(file)), SqliteRegionTotals());
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString file;
    TZeqDSVariableOptions* centre = nullptr;
};

TEST_F(DataControl, UndefineDefineAndOptimizeEachAskWhereNeededAndAreOneStep)
{
    auto* guide = Find<TZeqDSGuide>(QStringLiteral("TZeqDataSourceGuide1"));
    ASSERT_NE(guide, nullptr);
    ASSERT_EQ(OrderNoLabel()->Variable(), Find(QStringLiteral("ordersOrderNoVar")));
    // The guide's check box: its variables are chosen by hand from now on.
    ASSERT_FALSE(centre->DsgList.empty());
    const TRect box = centre->DsgList.front().CheckRect;
    Click(centre->DataSourceList->Widget()->mapToGlobal(QPoint((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2)));
    ASSERT_TRUE(WaitFor([&] { return !guide->CreateVariables(); })) << "the check box did not take the click";

    // Undefine of a field a label shows asks first; No keeps the variable.
    Click(Row(centre->clist, QStringLiteral("OrderNo")));
    answers = {IDNO};
    int asks = asked.size();
    ASSERT_TRUE(ChooseInMenu(Row(centre->clist, QStringLiteral("OrderNo")), {QStringLiteral("Un&Define")}));
    ASSERT_TRUE(WaitFor([&] { return asked.size() > asks; })) << "undefined without a question";
    EXPECT_TRUE(asked.last().contains(QLatin1String("ordersOrderNoVar"))) << asked.last().toStdString();
    EXPECT_NE(Find(QStringLiteral("ordersOrderNoVar")), nullptr);

    // Yes takes it away: the label lets go, the field is offered to define.
    Click(Row(centre->clist, QStringLiteral("OrderNo")));
    answers = {IDYES};
    Designer().Commit();
    int steps = Designer().UndoStack().index();
    ASSERT_TRUE(ChooseInMenu(Row(centre->clist, QStringLiteral("OrderNo")), {QStringLiteral("Un&Define")}));
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("ordersOrderNoVar")) == nullptr; }));
    EXPECT_EQ(OrderNoLabel()->Variable(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return centre->flist->Items() == QStringList{QStringLiteral("OrderNo")}; }));
    Designer().Commit();
    EXPECT_EQ(Designer().UndoStack().index(), steps + 1);

    // Define makes the field's variable again.
    Click(Row(centre->flist, QStringLiteral("OrderNo")));
    ASSERT_TRUE(ChooseInMenu(Row(centre->flist, QStringLiteral("OrderNo")), {QStringLiteral("&Define")}));
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("ordersOrderNoVar")) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return centre->flist->Items().isEmpty(); }));

    // Optimize, confirmed: the unused variable (the one just made) goes,
    // the used ones stay, and the guide with them.
    answers = {IDYES};
    asks = asked.size();
    Designer().Commit();
    steps = Designer().UndoStack().index();
    Click(centre->Button3->Widget()->mapToGlobal(centre->Button3->Widget()->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return asked.size() > asks; }));
    EXPECT_TRUE(asked.last().startsWith(QLatin1String("Confirm Optimize?"))) << asked.last().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("ordersOrderNoVar")) == nullptr; }));
    for (const char* used : {"ordersRegionVar", "ordersCustomerVar", "ordersAmountVar", "TZeqDataSourceGuide1"})
        EXPECT_NE(Find(QString::fromLatin1(used)), nullptr) << used;
    Designer().Commit();
    EXPECT_EQ(Designer().UndoStack().index(), steps + 1);
    QString saved = SavedAndRun();
    EXPECT_FALSE(saved.contains(QLatin1String("ordersOrderNoVar"))) << "the optimized variable was saved";
    EXPECT_TRUE(saved.contains(QLatin1String("object ordersAmountVar:")));
    // Undone by one Ctrl+Z in the form's window, the variable is back.
    Key(XKeyZ, true);
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("ordersOrderNoVar")) != nullptr; }));
    saved = SavedAndRun();
    EXPECT_TRUE(saved.contains(QLatin1String("object ordersOrderNoVar:"))) << "the variable undone back was not saved";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
