// The band manager on the sales form, worked by the server's pointer: sub
// bands added from its menu, moved up and down, dragged onto another band
// and deleted (asking first when labels would go), each a step that one
// Ctrl+Z takes back.
#include "support/DesignerAtScreen.h"

#include "designer/PageMan.h"
#include "designer/ZeqRepDs.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"

#include <QToolButton>
#include <algorithm>

namespace {

using namespace kiv;
using namespace kivtest;

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

class BandManager : public DesignerAtScreen {
protected:
    void SetUp() override
    {
        DesignerAtScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Open(CopyForm(SalesForm(), QStringLiteral("sales.kfm")));
        page = Find<TZeqGrouppage>(QStringLiteral("SalesPage"));
        auto* report = Find<TZeqReport>(QStringLiteral("SalesReport"));
        ASSERT_TRUE(page && report);
        auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
        ASSERT_NE(design, nullptr);
        ClickOn(design->PageManButton(), QPoint(17, 17));
        ASSERT_TRUE(WaitFor([&] {
            manager = dynamic_cast<TZeqPageManager*>(page->PageManager());
            return manager && manager->Visible() && manager->Widget()->windowHandle() &&
                   manager->Widget()->windowHandle()->isExposed();
        })) << "no band manager";
    }
    // The middle of Band's row in the band list, on the screen.
    QPoint Row(TZeqBand* band)
    {
        const int i = manager->BandList->IndexOfObject(band);
        EXPECT_GE(i, 0);
        const TRect r = manager->BandList->ItemRect(i);
        return manager->BandList->Widget()->mapToGlobal(QPoint(r.Left + 40, (r.Top + r.Bottom) / 2));
    }
    // Chooses Path in the band list's menu on Band's row.
    void Menu(TZeqBand* band, const QStringList& path)
    {
        Click(Row(band));
        ASSERT_TRUE(WaitFor([&] { return manager->SelectedBand() == band; }));
        ASSERT_TRUE(ChooseInMenu(Row(band), path)) << path.join(u'/').toStdString();
    }
    // The sub bands below the detail band, in print order.
    std::vector<TZeqBand*> Below()
    {
        std::vector<TZeqBand*> list;
        for (TZeqBand* b : page->SubBands())
            if (auto* s = dynamic_cast<TZeqSubBand*>(b); s && s->Band() == page->Detail() && !s->Above())
                list.push_back(s);
        std::sort(list.begin(), list.end(), [](TZeqBand* a, TZeqBand* b) { return a->Top() < b->Top(); });
        return list;
    }
    TZeqGrouppage* page = nullptr;
    TZeqPageManager* manager = nullptr;
};

TEST_F(BandManager, SubBandsAddedMovedAndDeletedFromItsMenuEachOneStep)
{
    Menu(page->Detail(), {QStringLiteral("Add Sub Band"), QStringLiteral("Below")});
    ASSERT_TRUE(WaitFor([&] { return Below().size() == 1; })) << "no sub band added";
    Menu(page->Detail(), {QStringLiteral("Add Sub Band"), QStringLiteral("Below")});
    ASSERT_TRUE(WaitFor([&] { return Below().size() == 2; }));
    const std::vector<TZeqBand*> made = Below();
    TZeqBand* first = made[0];
    TZeqBand* second = made[1];
    // A label on the second, placed from the palette.
    auto* button = window->PaletteButton(QStringLiteral("TZeqvarlabel"));
    ASSERT_NE(button, nullptr);
    Click(button->mapToGlobal(button->rect().center()));
    ClickOn(second, QPoint(300, 4));
    ASSERT_TRUE(WaitFor([&] { return static_cast<TWinControl*>(second)->ControlCount() == 1; }));

    // Move Up puts the second above the first, on the page and in the list.
    Designer().Commit();
    int steps = Designer().UndoStack().index();
    Menu(second, {QStringLiteral("Move Up")});
    ASSERT_TRUE(WaitFor([&] { return Below() == (std::vector<TZeqBand*>{second, first}); })) << "Move Up did nothing";
    EXPECT_LT(manager->BandList->IndexOfObject(second), manager->BandList->IndexOfObject(first));
    Designer().Commit();
    EXPECT_EQ(Designer().UndoStack().index(), steps + 1);
    Menu(second, {QStringLiteral("Move Down")});
    ASSERT_TRUE(WaitFor([&] { return Below() == (std::vector<TZeqBand*>{first, second}); })) << "Move Down did nothing";

    // Delete of the band with a label asks; No keeps it, Yes deletes it.
    answers = {IDNO};
    int asks = asked.size();
    Menu(second, {QStringLiteral("Delete")});
    ASSERT_TRUE(WaitFor([&] { return asked.size() > asks; })) << "deleted without a question";
    EXPECT_EQ(Below().size(), 2u);
    answers = {IDYES};
    Designer().Commit();
    steps = Designer().UndoStack().index();
    Menu(second, {QStringLiteral("Delete")});
    ASSERT_TRUE(WaitFor([&] { return Below().size() == 1; })) << "Delete did nothing";
    Designer().Commit();
    EXPECT_EQ(Designer().UndoStack().index(), steps + 1);
    // One Ctrl+Z brings the band back with its label.
    Key(XKeyZ, true);
    ASSERT_TRUE(WaitFor([&] {
        page = Find<TZeqGrouppage>(QStringLiteral("SalesPage"));
        const std::vector<TZeqBand*> now = page ? Below() : std::vector<TZeqBand*>{};
        return now.size() == 2 && static_cast<TWinControl*>(now[1])->ControlCount() == 1;
    }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
