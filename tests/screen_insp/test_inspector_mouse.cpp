// The object inspector's drop-downs driven by the X server's own input under
// a window manager, as a person uses them: a click on the value opens its
// editor, a click on the arrow the list, a click on a listed value sets it.
// Every kind of listed value: yes or no, an enumeration, a set element and a
// reference to another component.
#include "designer/ZeqReg.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "support/DesignerAtScreen.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;
using kivtest::WaitFor;

// Component: a name, or a class's first component; Value: null for the
// first listed value that is not the one shown.
struct TChoice {
    const char* Component;
    const char* Property;
    const char* Value;
};

void PrintTo(const TChoice& c, std::ostream* os)
{
    *os << c.Component << "." << c.Property << " = " << (c.Value ? c.Value : "another value");
}

class InspectorMouse : public ::testing::TestWithParam<TChoice> {
protected:
    void SetUp() override
    {
        if (!input.Ready())
            GTEST_SKIP() << "the X server's test extension is not available";
        window = kivtest::StartDesigner(root, dir, true, [this](TDesignerWindow& w) {
            w.Inspector().OnError = [this](const QString& text) { errors << text; };
        });
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Ready(window.get()); }, 10000)) << "the inspector's window is not shown";
    }
    void TearDown() override
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        kivtest::CloseDesigner(window, root);
    }
    // Shown by the server, framed and active: the keys and clicks go there.
    static bool Ready(QWidget* w)
    {
        return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() && w->isActiveWindow();
    }
    // A click of the server's pointer, later than a double click would be.
    void ClickOn(QWidget* w, QPoint at)
    {
        EXPECT_TRUE(clicks.WaitPastDoubleClick());
        input.Click(w->mapToGlobal(at));
        EXPECT_TRUE(input.Handled());
    }

    TServerInput input;
    kivtest::TClickClock clicks;
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kinspm-XXXXXX"))};
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QStringList errors;
};

TEST_P(InspectorMouse, AClickOnAListedValueSetsIt)
{
    const TChoice choice = GetParam();
    TComponent* component = root->FindComponent(QString::fromLatin1(choice.Component));
    for (TComponent* c : root->ComponentList())
        if (!component && c->ClassInfo() && c->ClassInfo()->Name() == QLatin1String(choice.Component))
            component = c;
    ASSERT_NE(component, nullptr);
    window->Designer().Host().SelectComponent(component);
    TObjectInspector& inspector = window->Inspector();
    const QString property = QString::fromLatin1(choice.Property);
    // The rows of this component, not of the one selected before.
    const QString caption = component->Name().isEmpty()
                                ? component->ClassName()
                                : QStringLiteral("%1: %2").arg(component->Name(), component->ClassName());
    ASSERT_TRUE(WaitFor([&] { return inspector.Caption() == caption; })) << inspector.Caption().toStdString();
    const int row = inspector.RowOf(property);
    ASSERT_GE(row, 0) << "no row";
    const auto shown = [&] { return inspector.item(row, 1)->text(); };
    QString value = choice.Value ? QString::fromLatin1(choice.Value) : QString();
    for (const QString& v : inspector.ValuesOf(row))
        if (!choice.Value && value.isEmpty() && v != shown())
            value = v;
    ASSERT_NE(shown(), value) << "the value is set already";
    ASSERT_TRUE(inspector.ValuesOf(row).contains(value)) << inspector.ValuesOf(row).join(u',').toStdString();
    window->Designer().Host().ResetModified();
    inspector.scrollToItem(inspector.item(row, 1));

    // The value cell, clicked until its drop-down is there.
    QComboBox* box = nullptr;
    const auto editor = [&] {
        for (QComboBox* b : inspector.viewport()->findChildren<QComboBox*>())
            if (b->isVisible())
                return b;
        return static_cast<QComboBox*>(nullptr);
    };
    for (int i = 0; i < 3 && !box; ++i) {
        ClickOn(inspector.viewport(), inspector.visualItemRect(inspector.item(row, 1)).center());
        WaitFor([&] { return (box = editor()) != nullptr; }, 1500);
    }
    ASSERT_NE(box, nullptr) << "no drop-down";
    // Its arrow opens the list.
    ClickOn(box, QPoint(box->width() - 8, box->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return box->view()->isVisible() && box->view()->window()->windowHandle() &&
                                     box->view()->window()->windowHandle()->isExposed(); }))
        << "the list did not open";
    // A click on the value, where the list shows it now.
    QPointer<QAbstractItemView> view = box->view();
    const QModelIndex index = view->model()->index(box->findText(value), 0);
    view->scrollTo(index);
    WaitFor([&] { return view->viewport()->rect().contains(view->visualRect(index).center()); });
    ClickOn(view->viewport(), view->visualRect(index).center());
    EXPECT_TRUE(WaitFor([&] { return shown() == value; }, 3000)) << "shows " << shown().toStdString();
    EXPECT_EQ(window->Designer().Host().ModifiedCount(), 1);
    EXPECT_TRUE(WaitFor([&] { return !view || !view->isVisible(); })) << "the list stayed open";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, InspectorMouse,
                         ::testing::Values(TChoice{"TZeqTotalvarLabel", "Transparent", nullptr},
                                           TChoice{"TZeqTotalvarLabel", "Visible", "False"},
                                           TChoice{"TZeqTotalvarLabel", "AlignHorizontal", "laCenter"},
                                           TChoice{"SalesReport", "Align", nullptr},
                                           TChoice{"TZeqTotalvarLabel", "Font.Style.fsBold", "False"},
                                           TChoice{"TZeqTotalvarLabel", "TotalVariable", ""}),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param.Property).remove(u'.');
                             return QStringLiteral("%1%2").arg(name).arg(info.index).toStdString();
                         });

} // namespace
