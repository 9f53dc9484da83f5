// The band manager on the sales form, worked by the server's pointer: sub
// bands added from its menu, moved up and down, dragged onto another band
// and deleted (asking first when labels would go), each a step that one
// Ctrl+Z takes back; saved, the form prints as the band manager showed it.
#include "support/DesignerAtScreen.h"

#include "designer/PageMan.h"
#include "designer/ZeqRepDs.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"

#include <QFile>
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
        file = CopyForm(SalesForm(), QStringLiteral("sales.kfm"));
        Open(file);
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
    // A label from the palette on Band, showing Text.
    void PlaceLabel(TZeqBand* band, const QString& text)
    {
        auto* button = window->PaletteButton(QStringLiteral("TZeqvarlabel"));
        ASSERT_NE(button, nullptr);
        Click(button->mapToGlobal(button->rect().center()));
        ClickOn(band, QPoint(300, 4));
        ASSERT_TRUE(WaitFor([&] { return static_cast<TWinControl*>(band)->ControlCount() == 1; })) << "no label placed";
        // Typed into the inspector's Caption row (the placed label is chosen).
        TObjectInspector& inspector = window->Inspector();
        Click(InspectorCell(QStringLiteral("Caption")));
        input.Type(text);
        Key(XKeyReturn, false, window.get());
        auto* label = dynamic_cast<TZeqLabel*>(static_cast<TWinControl*>(band)->Controls(0));
        ASSERT_TRUE(WaitFor([&] { return label && label->Caption() == text; }))
            << "the caption typed did not reach the label: " << inspector.item(inspector.RowOf(QStringLiteral("Caption")), 1)->text().toStdString();
    }
    QString file;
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

TEST_F(BandManager, BandsDraggedMovedAndDeletedPrintAsTheBandManagerShowedThem)
{
    for (int i = 0; i < 4; ++i) {
        Menu(page->Detail(), {QStringLiteral("Add Sub Band"), QStringLiteral("Below")});
        ASSERT_TRUE(WaitFor([&] { return Below().size() == size_t(i + 1); })) << "no sub band added";
    }
    const std::vector<TZeqBand*> made = Below();
    TZeqBand *alpha = made[0], *bravo = made[1], *charlie = made[2], *delta = made[3];
    const QString bravoName = bravo->Name();
    PlaceLabel(alpha, QStringLiteral("subalpha"));
    PlaceLabel(charlie, QStringLiteral("subcharlie"));
    PlaceLabel(delta, QStringLiteral("subdelta"));

    // The last one moved up, the empty one deleted (no question: it holds
    // nothing), the first dragged onto the page footer.
    Menu(delta, {QStringLiteral("Move Up")});
    ASSERT_TRUE(WaitFor([&] { return Below() == (std::vector<TZeqBand*>{alpha, bravo, delta, charlie}); }))
        << "Move Up did nothing";
    const int asks = asked.size();
    Menu(bravo, {QStringLiteral("Delete")});
    ASSERT_TRUE(WaitFor([&] { return Below().size() == 3; })) << "Delete did nothing";
    EXPECT_EQ(asked.size(), asks) << asked.last().toStdString();
    TZeqBand* footer = page->PageFoot();
    ASSERT_NE(footer, nullptr);
    Click(Row(alpha));
    ASSERT_TRUE(WaitFor([&] { return manager->SelectedBand() == alpha; }));
    const QPoint from = Aim(Row(alpha));
    input.Drag(from, from + (Row(footer) - Row(alpha)));
    ASSERT_TRUE(WaitFor([&] { return static_cast<TZeqSubBand*>(alpha)->Band() == footer; }))
        << "the dragged band did not go to the page footer";
    EXPECT_EQ(Below(), (std::vector<TZeqBand*>{delta, charlie}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Saved, the form holds it so; run, every order is followed by the
    // moved band's text and then the other's, and the footer's band prints
    // once a page.
    SaveByKeys();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(saved.contains(QStringLiteral("object %1:").arg(bravoName))) << "the deleted band was saved";
    const QString text = RunPrinted(file);
    ASSERT_FALSE(text.isEmpty());
    const int orders = int(text.count(QStringLiteral("subdelta")));
    EXPECT_GT(orders, 100);
    EXPECT_EQ(text.count(QStringLiteral("subcharlie")), orders);
    QStringList sequence;
    for (const QString& line : text.split(u'\n'))
        for (const char* word : {"subdelta", "subcharlie"})
            if (line.contains(QLatin1String(word)))
                sequence << QString::fromLatin1(word);
    for (int i = 0; i + 1 < sequence.size(); i += 2)
        ASSERT_EQ(sequence.mid(i, 2), (QStringList{QStringLiteral("subdelta"), QStringLiteral("subcharlie")})) << "at " << i;
    const int pages = int(text.count(u'\f')) + (text.endsWith(u'\f') ? 0 : 1);
    EXPECT_EQ(text.count(QStringLiteral("subalpha")), pages);
    // The sales form prints its amounts with thousands separators.
    EXPECT_EQ(PrintedRegionTotals(text).replaceInStrings(QStringLiteral(","), QString()), SqliteRegionTotals());
}

} // namespace
