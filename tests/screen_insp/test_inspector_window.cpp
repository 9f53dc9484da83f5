// The object inspector of the designer's window on a real X server: value
// lists open, stay open through refreshes and take a choice of the mouse at
// once; set elements can be told apart; dialog properties have their button;
// components of two classes selected show and take only what both have;
// a set element set on several components keeps each one's other elements.
#include "designer/ZeqReg.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace {

using namespace kiv;

QString ExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

class InspectorScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (PaletteEntries().empty())
            Register();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("sales.kfm"));
        ASSERT_TRUE(QFile::copy(ExampleForm(), file));
        root = new TForm(nullptr);
        window = std::make_unique<TDesignerWindow>(root);
        window->Inspector().OnError = [this](const QString& text) { errors << text; };
        window->Load(file);
        // The example's data set opens on the test database; a second total.
        orders = dynamic_cast<TSQLiteDataSet*>(root->FindComponent(QStringLiteral("Orders")));
        ASSERT_NE(orders, nullptr);
        orders->SetDatabaseName(QStringLiteral(KIV_FIXTURES "/data/orders.db"));
        orders->SetSQL(QStringLiteral("SELECT id, customer, amount FROM orders"));
        auto* page = dynamic_cast<TZeqPage*>(root->FindComponent(QStringLiteral("SalesPage")));
        ASSERT_NE(page, nullptr);
        count = new TZeqTotalvar(root);
        count->SetName(QStringLiteral("OrdersCount"));
        count->SetParent(page);
        ZeqPrepareDesignedForm(root);
        window->Start();
        ASSERT_NE(root->Widget(), nullptr);
        ASSERT_TRUE(kivtest::ShowOnScreen(root->Widget())) << "the form's window is not shown";
        ASSERT_TRUE(kivtest::ShowOnScreen(window.get(), QPoint(1000, 20))) << "the designer's window is not shown";
        previous = SetDialogAnswerer([this](TDialogRequest& r) {
            asked << int(r.Kind);
            if (r.Kind == TDialogKind::dkOpenFile)
                r.FileName = QStringLiteral("/data/chosen.db");
            else if (r.Kind == TDialogKind::dkForm)
                r.Text = QStringLiteral("SELECT id\nFROM orders");
            return r.Kind == TDialogKind::dkMessage ? IDCANCEL : IDOK;
        });
    }
    void TearDown() override
    {
        // A list left open would take the next test's mouse.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        SetDialogAnswerer(previous);
        window.reset();
        root->Free();
        Application().ProcessMessages();
    }

    TObjectInspector& Inspector() { return window->Inspector(); }
    int Modified() { return window->Designer().Host().ModifiedCount(); }

    // Shows Component's properties, unchanged so far.
    void Select(TPersistent* component)
    {
        window->Designer().Host().SelectComponent(component);
        EXPECT_TRUE(kivtest::Handled());
        window->Designer().Host().ResetModified();
    }
    // The label of a band that shows Variable (total labels their total).
    template <typename T> T* LabelShowing(const QString& variable)
    {
        for (TComponent* c : root->ComponentList())
            if (auto* l = dynamic_cast<T*>(c)) {
                TZeqVar* v = nullptr;
                if constexpr (std::is_same_v<T, TZeqTotalvarLabel>)
                    v = l->TotalVariable();
                else
                    v = l->Variable();
                if (v && v->Name() == variable)
                    return l;
            }
        return nullptr;
    }
    // Clicks on the value cell of Property until its editor opens; false
    // when the inspector has no such row.
    bool OpenEditor(const QString& property)
    {
        TObjectInspector& inspector = Inspector();
        const int row = inspector.RowOf(property);
        EXPECT_GE(row, 0) << property.toStdString();
        if (row < 0)
            return false;
        inspector.scrollToItem(inspector.item(row, 1));
        EXPECT_TRUE(kivtest::Handled());
        const QPoint cell = inspector.visualItemRect(inspector.item(row, 1)).center();
        QTest::mouseClick(inspector.viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(inspector.viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseRelease(inspector.viewport(), Qt::LeftButton, {}, cell);
        EXPECT_TRUE(kivtest::Handled());
        return true;
    }
    // Types Text over the value of Property and ends with Enter.
    void TypeValue(const QString& property, const QString& text)
    {
        ASSERT_TRUE(OpenEditor(property));
        auto* edit = Inspector().viewport()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr) << property.toStdString();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(kivtest::Handled());
    }
    // A click on the drop-down's arrow after OpenEditor: the list shows.
    // Null when no drop-down opened.
    QComboBox* OpenDropDown(const QString& property)
    {
        if (!OpenEditor(property))
            return nullptr;
        TObjectInspector& inspector = Inspector();
        // The open one: an earlier edit's box may wait to be deleted.
        QComboBox* box = nullptr;
        for (QComboBox* b : inspector.viewport()->findChildren<QComboBox*>())
            if (!box || b->isVisible())
                box = b;
        if (!box || !box->isVisible()) {
            ADD_FAILURE() << "no drop-down: editor " << (inspector.viewport()->findChild<QWidget*>() != nullptr) << " box " << (box != nullptr);
            return nullptr;
        }
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 8, box->height() / 2));
        EXPECT_TRUE(kivtest::Handled());
        return box;
    }
    // Clicks the entry Text of the open list.
    void Choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(view->isVisible());
        ListShown(view);
        view->scrollTo(view->model()->index(i, 0));
        EXPECT_TRUE(kivtest::Handled());
        const QPoint at = view->visualRect(view->model()->index(i, 0)).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(kivtest::Handled());
    }
    // A person's next input to an open list comes once the server shows it
    // settled, and a click later than a double click would.
    void ListShown(QAbstractItemView* view)
    {
        ASSERT_TRUE(kivtest::Shared().WaitSettled(view)) << "the list is not shown";
        ASSERT_TRUE(clicks.WaitPastDoubleClick());
    }
    // A click at P of the form's window, on what a person sees there.
    void ClickAt(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        QWidget* form = root->Widget();
        QWidget* w = form->childAt(p);
        if (!w)
            w = form;
        QTest::mouseClick(w, Qt::LeftButton, mods, w->mapFrom(form, p));
        EXPECT_TRUE(kivtest::Handled());
    }
    // A click on Control, Shift held when asked.
    void ClickOn(TControl* control, Qt::KeyboardModifiers mods = {})
    {
        ASSERT_NE(control, nullptr);
        ClickAt(window->Designer().WindowRect(control).topLeft() + QPoint(4, 4), mods);
    }
    QStringList Items(QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kinsp-XXXXXX"))};
    QString file;
    TForm* root = nullptr;
    TSQLiteDataSet* orders = nullptr;
    TZeqTotalvar* count = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QStringList errors;
    QList<int> asked;
    TDialogAnswerer previous;
    kivtest::TClickClock clicks;
};

TEST_F(InspectorScreen, TotalVariableListOpensAndTakesTheMousesChoice)
{
    auto* label = LabelShowing<TZeqTotalvarLabel>(QStringLiteral("AmountTotal"));
    ASSERT_NE(label, nullptr);
    Select(label);
    QPointer<QComboBox> box = OpenDropDown(QStringLiteral("TotalVariable"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->view()->isVisible());
    EXPECT_EQ(Items(box), (QStringList{QString(), "AmountTotal", "OrdersCount"}));
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(window.get()), QStringLiteral("insp-totalvariable"));
    // Opening the list changed nothing.
    EXPECT_EQ(Modified(), 0);
    Choose(box, QStringLiteral("OrdersCount"));
    EXPECT_EQ(label->TotalVariable(), count);
    EXPECT_EQ(Modified(), 1);
    EXPECT_TRUE(!box || !box->isVisible());  // the choice ended the edit
    const int row = Inspector().RowOf(QStringLiteral("TotalVariable"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Inspector().item(row, 1)->text(), QStringLiteral("OrdersCount"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(InspectorScreen, VariableListHoldsTheDataSetsFieldsAndTakesTheMousesChoice)
{
    auto* label = LabelShowing<TZeqvarlabel>(QStringLiteral("AmountVar"));
    ASSERT_NE(label, nullptr);
    Select(label);
    QPointer<QComboBox> box = OpenDropDown(QStringLiteral("Variable"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->view()->isVisible());
    const QStringList items = Items(box);
    // The data set's fields as automatic variables, and no totals.
    for (const char* name : {"ordersidVar", "orderscustomerVar", "ordersamountVar", "AmountVar", "PageOf"})
        EXPECT_TRUE(items.contains(QString::fromLatin1(name))) << name << ": " << items.join(',').toStdString();
    EXPECT_FALSE(items.contains(QStringLiteral("AmountTotal")));
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_EQ(Modified(), 0);
    EXPECT_TRUE(box && box->view()->isVisible());
    Choose(box, QStringLiteral("ordersamountVar"));
    ASSERT_NE(label->Variable(), nullptr);
    EXPECT_EQ(label->Variable()->Name(), QStringLiteral("ordersamountVar"));
    EXPECT_EQ(Modified(), 1);
    const int row = Inspector().RowOf(QStringLiteral("Variable"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Inspector().item(row, 1)->text(), QStringLiteral("ordersamountVar"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(InspectorScreen, RefreshWhileTheListIsOpenLeavesItOpen)
{
    auto* label = LabelShowing<TZeqvarlabel>(QStringLiteral("AmountVar"));
    ASSERT_NE(label, nullptr);
    Select(label);
    QPointer<QComboBox> box = OpenDropDown(QStringLiteral("Variable"));
    ASSERT_TRUE(box);
    // What refreshes the inspector: a refill asked now, one asked for later,
    // the selection set again.
    Inspector().Refill();
    Inspector().Later();
    window->Designer().Host().SelectComponent(label);
    EXPECT_TRUE(kivtest::Handled());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->view()->isVisible());
    // The list still chooses; the rows are made again after the edit.
    Choose(box, QStringLiteral("PageOf"));
    ASSERT_NE(label->Variable(), nullptr);
    EXPECT_EQ(label->Variable()->Name(), QStringLiteral("PageOf"));
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Inspector().item(Inspector().RowOf(QStringLiteral("Variable")), 1)->text(), QStringLiteral("PageOf"));
}

TEST_F(InspectorScreen, KeysChooseInTheListAndOnTheClosedBox)
{
    auto* label = LabelShowing<TZeqvarlabel>(QStringLiteral("AmountVar"));
    ASSERT_NE(label, nullptr);
    Select(label);
    const QString before = Inspector().item(Inspector().RowOf(QStringLiteral("AlignHorizontal")), 1)->text();
    // In the open list: an arrow key, then Enter.
    QPointer<QComboBox> box = OpenDropDown(QStringLiteral("AlignHorizontal"));
    ASSERT_TRUE(box);
    ASSERT_GT(box->count(), 1);
    const int first = box->currentIndex();
    const bool up = first > 0;
    const QString next = box->itemText(up ? first - 1 : first + 1);
    ListShown(box->view());
    QTest::keyClick(box->view(), up ? Qt::Key_Up : Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    EXPECT_TRUE(kivtest::Handled());
    const int row = Inspector().RowOf(QStringLiteral("AlignHorizontal"));
    EXPECT_NE(next, before);
    EXPECT_EQ(Inspector().item(row, 1)->text(), next);
    EXPECT_EQ(Modified(), 1);
    EXPECT_TRUE(!box || !box->isVisible());
    // On the closed box of a fixed choice, an arrow key sets the next value.
    box = OpenDropDown(QStringLiteral("AlignHorizontal"));
    ASSERT_TRUE(box);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    EXPECT_TRUE(kivtest::Handled());
    ASSERT_TRUE(box && box->isVisible() && !box->view()->isVisible());
    const int at = box->currentIndex();
    QTest::keyClick(box, at > 0 ? Qt::Key_Up : Qt::Key_Down);
    // (the box goes once the value is taken)
    const QString chosen = box->currentText();
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_EQ(Inspector().item(row, 1)->text(), chosen);
    EXPECT_NE(chosen, next);
    EXPECT_EQ(Modified(), 2);
}

TEST_F(InspectorScreen, SetElementRowsCanBeToldApart)
{
    auto* label = LabelShowing<TZeqvarlabel>(QStringLiteral("AmountVar"));
    ASSERT_NE(label, nullptr);
    Select(label);
    TObjectInspector& inspector = Inspector();
    const QStringList elements = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
    const QImage shot = [&] {
        const int first = inspector.RowOf(QStringLiteral("Font.Style.fsBold"));
        EXPECT_GE(first, 0);
        inspector.scrollToItem(inspector.item(std::max(first, 0), 0), QAbstractItemView::PositionAtTop);
        EXPECT_TRUE(kivtest::Handled());
        return kivtest::GrabFromScreen(inspector.viewport());
    }();
    kivtest::SaveScreenshot(shot, QStringLiteral("insp-set-elements"));
    std::vector<QImage> cells;
    for (const QString& element : elements) {
        const int row = inspector.RowOf(QStringLiteral("Font.Style.") + element);
        ASSERT_GE(row, 0) << element.toStdString();
        // The row's name shows whole, in the column's width.
        const QString shown = inspector.item(row, 0)->text();
        EXPECT_EQ(shown.trimmed(), element);
        EXPECT_LT(inspector.fontMetrics().horizontalAdvance(shown) + 8, inspector.columnWidth(0));
        const QRect rect = inspector.visualItemRect(inspector.item(row, 0));
        ASSERT_TRUE(shot.rect().contains(rect)) << element.toStdString();
        EXPECT_GT(kivtest::CountDark(shot, rect), 10) << element.toStdString();
        cells.push_back(shot.copy(rect));
    }
    // On the screen, no two of them look alike.
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = i + 1; j < cells.size(); ++j)
            EXPECT_NE(cells[i], cells[j]) << elements[int(i)].toStdString() << " " << elements[int(j)].toStdString();
}

TEST_F(InspectorScreen, DialogPropertiesOpenTheirDialogFromTheButton)
{
    Select(orders);
    TObjectInspector& inspector = Inspector();
    struct TCase {
        const char* property;
        TDialogKind kind;
        const char* result;
    };
    const TCase cases[] = {
        {"DatabaseName", TDialogKind::dkOpenFile, "/data/chosen.db"},
        {"SQL", TDialogKind::dkForm, "SELECT id\nFROM orders"},
    };
    int changes = 0;
    for (const TCase& c : cases) {
        const int row = inspector.RowOf(QString::fromLatin1(c.property));
        ASSERT_GE(row, 0) << c.property;
        inspector.scrollToItem(inspector.item(row, 1));
        EXPECT_TRUE(kivtest::Handled());
        const QRect button = inspector.DialogButtonRect(row);
        ASSERT_FALSE(button.isEmpty()) << c.property;
        const QImage shot = kivtest::GrabFromScreen(inspector.viewport());
        kivtest::SaveScreenshot(shot, QStringLiteral("insp-dialog-%1").arg(QString::fromLatin1(c.property)));
        // A framed button with its dots, not the white of the cell.
        EXPECT_GT(kivtest::CountPixels(shot, button, [](QRgb p) { return qGray(p) < 240; }), 2 * button.height())
            << c.property << ": the button shows";
        asked.clear();
        QTest::mouseClick(inspector.viewport(), Qt::LeftButton, {}, button.center());
        EXPECT_TRUE(kivtest::Handled());
        EXPECT_EQ(asked, QList<int>{int(c.kind)}) << c.property;
        EXPECT_EQ(Modified(), ++changes) << c.property;
    }
    EXPECT_EQ(orders->DatabaseName(), QStringLiteral("/data/chosen.db"));
    EXPECT_EQ(orders->SQL(), QStringLiteral("SELECT id\nFROM orders"));
    const int sql = inspector.RowOf(QStringLiteral("SQL"));
    EXPECT_EQ(inspector.item(sql, 1)->text(), QStringLiteral("SELECT id FROM orders"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(InspectorScreen, AShapeAndALabelSelectedShowAndTakeOnlyWhatBothHave)
{
    // A shape from the palette beside the page header's title label.
    auto header = [this] { return dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("PageHeader"))); };
    ASSERT_NE(header(), nullptr);
    QToolButton* button = window->PaletteButton(QStringLiteral("TZeqShape"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ClickAt(window->Designer().WindowRect(header()).topLeft() + QPoint(600, 4));
    auto shape = [this] { return dynamic_cast<TZeqShape*>(root->FindComponent(QStringLiteral("ZeqShape1"))); };
    auto title = [&] { return dynamic_cast<TZeqvarlabel*>(header()->Controls(0)); };
    ASSERT_NE(shape(), nullptr);
    ASSERT_NE(title(), nullptr);
    const TZeqShapeType shapeType = shape()->ShapeType();
    const int titleLeft = title()->Left(), shapeLeft = shape()->Left();

    // Either one selected first, the other with Shift: the rows are what
    // both have; what one of them lacks is not offered, so never written.
    for (const bool shapeFirst : {true, false}) {
        ClickOn(shapeFirst ? static_cast<TControl*>(shape()) : title());
        ClickOn(shapeFirst ? static_cast<TControl*>(title()) : shape(), Qt::ShiftModifier);
        ASSERT_EQ(window->Designer().Host().GetSelections().size(), 2u);
        EXPECT_EQ(Inspector().Caption(), QStringLiteral("2 components"));
        for (const char* shared : {"Left", "ParentColor", "Font.Name", "RtfPrint"})
            EXPECT_GE(Inspector().RowOf(QLatin1String(shared)), 0) << shared << " shape first " << shapeFirst;
        for (const char* own : {"ShapeType", "Brush.Color", "Pen.Width", "AlignHorizontal", "Variable", "DataFormat"}) {
            const int row = Inspector().RowOf(QLatin1String(own));
            EXPECT_EQ(row, -1) << own << " shape first " << shapeFirst;
            if (row >= 0 && QLatin1String(own) == QLatin1String("ShapeType")) {
                // Offered anyway: what a person choosing it would do to the label.
                QPointer<QComboBox> box = OpenDropDown(QStringLiteral("ShapeType"));
                ASSERT_TRUE(box);
                Choose(box, QStringLiteral("zstCircle"));
            }
        }
    }
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(window.get()), QStringLiteral("insp-shape-and-label"));
    EXPECT_EQ(shape()->ShapeType(), shapeType);

    // A property both have, the label's class publishing it anew: each
    // takes the value chosen through its own class.
    window->Designer().Host().ResetModified();
    const bool parentColor = !title()->ParentColor();
    QPointer<QComboBox> box = OpenDropDown(QStringLiteral("ParentColor"));
    ASSERT_TRUE(box);
    Choose(box, parentColor ? QStringLiteral("True") : QStringLiteral("False"));
    EXPECT_EQ(title()->ParentColor(), parentColor);
    EXPECT_EQ(shape()->ParentColor(), parentColor);
    // One the base class publishes, typed: both move, in one step to undo.
    QUndoStack& stack = window->Designer().UndoStack();
    EXPECT_TRUE(kivtest::Handled());
    const int steps = stack.count();
    TypeValue(QStringLiteral("Left"), QStringLiteral("200"));
    EXPECT_EQ(title()->Left(), 200);
    EXPECT_EQ(shape()->Left(), 200);
    EXPECT_EQ(Modified(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_EQ(stack.count(), steps + 1);
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(kivtest::Handled());
    ASSERT_TRUE(shape() && title());
    EXPECT_EQ(title()->Left(), titleLeft);
    EXPECT_EQ(shape()->Left(), shapeLeft);
    EXPECT_EQ(title()->ParentColor(), parentColor);
    EXPECT_EQ(shape()->ParentColor(), parentColor);
    EXPECT_EQ(shape()->ShapeType(), shapeType);
}

TEST_F(InspectorScreen, ASetElementSetOnTwoLabelsKeepsEachOnesOtherElements)
{
    // Found again after an undo, which makes the components anew.
    auto italic = [this] { return LabelShowing<TZeqvarlabel>(QStringLiteral("ProductVar")); };
    auto plain = [this] { return LabelShowing<TZeqvarlabel>(QStringLiteral("AmountVar")); };
    ASSERT_TRUE(italic() && plain());
    ASSERT_EQ(italic()->Font().Style(), 0u);
    ASSERT_EQ(plain()->Font().Style(), 0u);
    auto setElement = [this](const char* element, const QString& value) {
        ASSERT_TRUE(clicks.WaitPastDoubleClick());
        QPointer<QComboBox> box = OpenDropDown(QStringLiteral("Font.Style.") + QLatin1String(element));
        ASSERT_TRUE(box) << element;
        Choose(box, value);
    };
    // One made italic, the other not; then both selected, the italic one first.
    ClickOn(italic());
    setElement("fsItalic", QStringLiteral("True"));
    ASSERT_EQ(italic()->Font().Style(), TFontStyles(fsItalic));
    ClickOn(plain(), Qt::ShiftModifier);
    ASSERT_EQ(window->Designer().Host().GetSelections().size(), 2u);
    QUndoStack& stack = window->Designer().UndoStack();
    EXPECT_TRUE(kivtest::Handled());
    const int steps = stack.count();

    setElement("fsBold", QStringLiteral("True"));
    EXPECT_EQ(italic()->Font().Style(), TFontStyles(fsBold | fsItalic));
    EXPECT_EQ(plain()->Font().Style(), TFontStyles(fsBold));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_EQ(stack.count(), steps + 1);
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(kivtest::Handled());
    ASSERT_TRUE(italic() && plain());
    EXPECT_EQ(italic()->Font().Style(), TFontStyles(fsItalic));
    EXPECT_EQ(plain()->Font().Style(), 0u);
}

} // namespace
