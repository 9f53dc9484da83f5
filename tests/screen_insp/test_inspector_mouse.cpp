// The object inspector's drop-downs driven by the X server's own input under
// a window manager, as a person uses them: a click on the value opens its
// editor, a click on the arrow the list, a click on a listed value sets it.
// Every kind of listed value: yes or no, an enumeration, a set element and a
// reference to another component. The value set is saved by Ctrl+S, holds
// when the form is opened again, and the saved form runs in kivform with the
// region totals sqlite3 adds.
#include "platform/design/DesignerWindow.h"
#include "report/ZeqRep.h"
#include "support/DesignerAtScreen.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTableWidgetItem>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using namespace kivtest;

// Component: a name, or a class whose control in the band Band is meant;
// Value: null for the first listed value that is not the one shown.
struct TChoice {
    const char* Component;
    const char* Band;
    const char* Property;
    const char* Value;
};

void PrintTo(const TChoice& c, std::ostream* os)
{
    *os << c.Component << (c.Band ? " in " : "") << (c.Band ? c.Band : "") << "." << c.Property << " = "
        << (c.Value ? c.Value : "another value");
}

class InspectorMouse : public DesignerAtScreen, public ::testing::WithParamInterface<TChoice> {
protected:
    void TearDown() override
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        DesignerAtScreen::TearDown();
    }
    TComponent* Chosen(const TChoice& choice) const
    {
        const QString name = QString::fromLatin1(choice.Component);
        if (!choice.Band)
            return root->FindComponent(name);
        auto* band = Find<TWinControl>(QString::fromLatin1(choice.Band));
        if (!band)
            return nullptr;
        for (int i = 0; i < band->ControlCount(); ++i)
            if (band->Controls(i)->ClassName() == name)
                return band->Controls(i);
        return nullptr;
    }
    // Component chosen, its rows in the inspector; the row of Property.
    int RowOf(TComponent* component, const QString& property)
    {
        Designer().Host().SelectComponent(component);
        TObjectInspector& inspector = window->Inspector();
        const QString caption = component->Name().isEmpty()
                                    ? component->ClassName()
                                    : QStringLiteral("%1: %2").arg(component->Name(), component->ClassName());
        EXPECT_TRUE(WaitFor([&] { return inspector.Caption() == caption; })) << inspector.Caption().toStdString();
        return inspector.RowOf(property);
    }
    // (a row being rebuilt has no cell for a moment)
    QString Shown(int row)
    {
        const QTableWidgetItem* cell = window->Inspector().item(row, 1);
        return cell ? cell->text() : QString();
    }
    // A click of the server's pointer, later than a double click would be.
    void ClickAt(QPoint screen)
    {
        EXPECT_TRUE(clicks.WaitPastDoubleClick());
        Click(screen);
    }

    TClickClock clicks;
};

TEST_P(InspectorMouse, AClickOnAListedValueSetsItAndTheSavedFormHoldsItAndRuns)
{
    const TChoice choice = GetParam();
    const QString file = CopyRegionTotals();
    Open(file);
    TComponent* component = Chosen(choice);
    ASSERT_NE(component, nullptr);
    const QString property = QString::fromLatin1(choice.Property);
    TObjectInspector& inspector = window->Inspector();
    const int row = RowOf(component, property);
    ASSERT_GE(row, 0) << "no row";
    QString value = choice.Value ? QString::fromLatin1(choice.Value) : QString();
    for (const QString& v : inspector.ValuesOf(row))
        if (!choice.Value && value.isEmpty() && v != Shown(row))
            value = v;
    ASSERT_NE(Shown(row), value) << "the value is set already";
    ASSERT_TRUE(inspector.ValuesOf(row).contains(value)) << inspector.ValuesOf(row).join(u',').toStdString();
    Designer().Host().ResetModified();

    // The value cell, clicked until its drop-down is there.
    const QPoint cell = InspectorCell(property);
    QComboBox* box = nullptr;
    for (int i = 0; i < 3 && !box; ++i) {
        ClickAt(cell);
        WaitFor([&] { return (box = qobject_cast<QComboBox*>(RowEditor("QComboBox"))) != nullptr; }, 1500);
    }
    ASSERT_NE(box, nullptr) << "no drop-down";
    // Its arrow opens the list.
    ClickAt(box->mapToGlobal(QPoint(box->width() - 8, box->height() / 2)));
    ASSERT_TRUE(WaitFor([&] { return box->view()->isVisible() && box->view()->window()->windowHandle() &&
                                     box->view()->window()->windowHandle()->isExposed(); }))
        << "the list did not open";
    // A click on the value, where the list shows it now.
    QPointer<QAbstractItemView> view = box->view();
    const QModelIndex index = view->model()->index(box->findText(value), 0);
    view->scrollTo(index);
    WaitFor([&] { return view->viewport()->rect().contains(view->visualRect(index).center()); });
    ClickAt(view->viewport()->mapToGlobal(view->visualRect(index).center()));
    EXPECT_TRUE(WaitFor([&] { return Shown(row) == value; }, 3000)) << "shows " << Shown(row).toStdString();
    EXPECT_EQ(Designer().Host().ModifiedCount(), 1);
    EXPECT_TRUE(WaitFor([&] { return !view || !view->isVisible(); })) << "the list stayed open";
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Saved, closed and opened again, the component has the value.
    SaveByKeys();
    CloseDesigner(window, root);
    Open(file);
    component = Chosen(choice);
    ASSERT_NE(component, nullptr) << "gone from the saved form";
    const int again = RowOf(component, property);
    ASSERT_GE(again, 0);
    EXPECT_EQ(Shown(again), value) << "in the form opened again";
    EXPECT_FALSE(window->isWindowModified());

    // The saved form runs, its region totals sqlite3's.
    const QString text = RunPrinted(file);
    const QStringList expected = SqliteRegionTotals();
    ASSERT_EQ(expected.size(), 6);
    EXPECT_EQ(PrintedRegionTotals(text), expected) << text.left(3000).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// The region footer's total label takes the values that change how its sum
// looks; the grand total's label those that hide or unbind it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InspectorMouse,
    ::testing::Values(TChoice{"TZeqTotalvarLabel", "RegionFooterBand", "Transparent", nullptr},
                      TChoice{"TZeqTotalvarLabel", "ReportFooterBand", "Visible", "False"},
                      TChoice{"TZeqTotalvarLabel", "RegionFooterBand", "AlignHorizontal", "laCenter"},
                      TChoice{"RegionReport", nullptr, "Align", nullptr},
                      TChoice{"TZeqTotalvarLabel", "RegionFooterBand", "Font.Style.fsBold", nullptr},
                      TChoice{"TZeqTotalvarLabel", "ReportFooterBand", "TotalVariable", ""}),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.Property).remove(u'.');
        return QStringLiteral("%1%2").arg(name).arg(info.index).toStdString();
    });

} // namespace
