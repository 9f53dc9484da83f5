// Undo, redo and the refused deletions of the designer, on a real X server
// with the keys and the mouse a person uses: every kind of edit undone gives
// back the bytes opened, redone the bytes edited; bands, groups and pages
// refuse Delete and Cut with their messages and the save stays as it was;
// a band's level refuses naming its band, what others use is deleted only
// when the person confirms; the open tool windows stay open through undo
// and redo, showing the form restored.
#include "designer/KivDrop.h"
#include "designer/PageMan.h"
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "designer/ZeqVOpt.h"
#include "platform/design/DesignerWindow.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqConst.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace kiv;

QString ExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DesignerUndo : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (PaletteEntries().empty())
            Register();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("sales.kfm"));
        ASSERT_TRUE(QFile::copy(ExampleForm(), file));
        previous = SetDialogAnswerer([this](TDialogRequest& r) {
            asked << r.Text;
            return answer ? answer : r.DefaultAnswer();
        });
        root = new TForm(nullptr);
        window = std::make_unique<TDesignerWindow>(root);
        window->Load(file);
        window->Start();
        ASSERT_TRUE(kivtest::ShowOnScreen(root->Widget())) << "the form's window is not shown";
        ASSERT_TRUE(kivtest::ShowOnScreen(window.get(), QPoint(1000, 20))) << "the designer's window is not shown";
    }
    void TearDown() override
    {
        window.reset();
        root->Free();
        Application().ProcessMessages();
        SetDialogAnswerer(previous);
    }

    TFormDesigner& Designer() { return window->Designer(); }
    QWidget* Form() { return root->Widget(); }
    TControl* Find(const QString& name) { return dynamic_cast<TControl*>(root->FindComponent(name)); }

    // A click on a control of the form where a person sees it.
    void ClickOn(TControl* control, QPoint offset = QPoint(4, 4))
    {
        ASSERT_NE(control, nullptr);
        const QPoint p = Designer().WindowRect(control).topLeft() + offset;
        QWidget* w = Form()->childAt(p);
        if (!w)
            w = Form();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(Form(), p));
        EXPECT_TRUE(kivtest::Handled());
    }
    // A key on the form's window (the focus widget of the form).
    void Key(int key, Qt::KeyboardModifiers mods = {})
    {
        QWidget* target = QApplication::focusWidget() && Form()->isAncestorOf(QApplication::focusWidget())
                              ? QApplication::focusWidget()
                              : Form();
        QTest::keyClick(target, Qt::Key(key), mods);
        EXPECT_TRUE(kivtest::Handled());
    }
    QByteArray Saved()
    {
        EXPECT_TRUE(window->Save());
        return ReadAll(file);
    }

    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kundo-XXXXXX"))};
    QString file;
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QStringList asked;
    int answer = 0;  // the answer to questions (0: the default one)
    TDialogAnswerer previous;
};

TEST_F(DesignerUndo, EditsOfEveryKindUndoneGiveTheOpenedBytesAndRedoneTheEditedOnes)
{
    const QByteArray opened = ReadAll(file);
    QUndoStack& stack = Designer().UndoStack();
    EXPECT_FALSE(stack.canUndo());

    // Moved with the keys, sized with Shift, moved with the mouse.
    TControl* title = dynamic_cast<TWinControl*>(Find(QStringLiteral("PageHeader")))->Controls(0);
    ClickOn(title);
    Key(Qt::Key_Right);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    {
        const QPoint at = Designer().WindowRect(title).topLeft() + QPoint(6, 6);
        QWidget* w = Form()->childAt(at);
        const QPoint local = w->mapFrom(Form(), at);
        QTest::mousePress(w, Qt::LeftButton, {}, local);
        for (int i = 1; i <= 5; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(local + QPoint(8 * i, 0)), QPointF(w->mapToGlobal(local + QPoint(8 * i, 0))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, local + QPoint(40, 0));
        EXPECT_TRUE(kivtest::Handled());
    }
    // A property and a name through the inspector.
    TObjectInspector& inspector = window->Inspector();
    inspector.Refill();
    ASSERT_TRUE(inspector.SetRowValue(inspector.RowOf(QStringLiteral("Height")), QStringLiteral("30")));
    EXPECT_TRUE(kivtest::Handled());
    ASSERT_TRUE(inspector.SetRowValue(inspector.RowOf(QStringLiteral("Name")), QStringLiteral("TitleLabel")));
    EXPECT_TRUE(kivtest::Handled());
    // Copied and pasted; a label from the palette; one deleted.
    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    window->PaletteButton(QStringLiteral("TZeqvarlabel"))->click();
    ClickOn(Find(QStringLiteral("Detail")), QPoint(300, 2));
    Key(Qt::Key_Delete);
    ClickOn(Find(QStringLiteral("Detail")), QPoint(500, 2));
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    // A band's Visible box on its caption strip.
    auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
    ASSERT_NE(report, nullptr);
    auto* footer = dynamic_cast<TZeqBand*>(Find(QStringLiteral("PageFooter")));
    ASSERT_NE(footer, nullptr);
    footer->SetVisible(false);
    footer->Page()->DesignerModified();
    EXPECT_TRUE(kivtest::Handled());
    // A variable dropped from the fast label window.
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    design->AutoLabelClick(nullptr);
    EXPECT_TRUE(kivtest::Handled());
    auto* fast = dynamic_cast<TKivDropLabels*>(design->DropForm());
    ASSERT_NE(fast, nullptr);
    auto* header = dynamic_cast<TZeqBand*>(Find(QStringLiteral("PageHeader")));
    TDragRecord drag{TDragMessage::dmDragDrop, fast->KivVariableList, 200, 4};
    fast->KivVariableList->SetItemIndex(fast->KivVariableList->Items().indexOf(QStringLiteral("ProductVar")));
    header->Perform(CM_DRAG, 0, LPARAM(&drag));
    EXPECT_TRUE(kivtest::Handled());
    fast->Close();
    EXPECT_TRUE(kivtest::Handled());

    const int steps = stack.count();
    EXPECT_GE(steps, 10) << "each edit one step";
    const QByteArray edited = Saved();
    ASSERT_NE(edited, opened);

    // Ctrl+Z on the form's window, as often as there are steps.
    for (int i = 0; i < steps; ++i)
        Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_FALSE(stack.canUndo());
    EXPECT_EQ(Saved(), opened);

    // Redone from the Edit menu, or with Ctrl+Y.
    QAction* redo = window->findChild<QAction*>(QStringLiteral("redo"));
    ASSERT_NE(redo, nullptr);
    for (int i = 0; i < steps; ++i) {
        if (i % 2)
            redo->trigger();
        else
            Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(kivtest::Handled());
    }
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_FALSE(stack.canRedo());
    EXPECT_EQ(Saved(), edited);
    // The form is whole again: its labels draw and a click selects.
    ClickOn(Find(QStringLiteral("Detail")), QPoint(2, 2));
    ASSERT_EQ(Designer().Host().GetSelections().size(), 1u);
    EXPECT_EQ(Designer().Host().GetSelections().front(), Find(QStringLiteral("Detail")));
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(Form()), QStringLiteral("kivdesign-redone"));
}

TEST_F(DesignerUndo, BandsGroupsAndPagesRefuseDeleteAndCutAndTheSaveStays)
{
    const QByteArray opened = ReadAll(file);
    struct TCase {
        const char* Name;
        int Message;
    };
    const TCase cases[] = {{"ReportHeader", SZeqNoBandDelete}, {"PageHeader", SZeqNoBandDelete},
                           {"Detail", SZeqNoBandDelete},       {"PageFooter", SZeqNoBandDelete},
                           {"ReportFooter", SZeqNoBandDelete}, {"RegionHeader", SZeqNoBandDelete},
                           {"RegionGroup", SZeqNoGroupDelete}, {"SalesPage", SZeqNoPageDelete}};
    for (const TCase& c : cases) {
        TComponent* target = root->FindComponent(QString::fromLatin1(c.Name));
        ASSERT_NE(target, nullptr) << c.Name;
        for (const bool cut : {false, true}) {
            asked.clear();
            Designer().Host().SelectComponent(target);
            Form()->setFocus();
            Key(cut ? Qt::Key_X : Qt::Key_Delete, cut ? Qt::ControlModifier : Qt::NoModifier);
            EXPECT_EQ(asked, QStringList{LoadStr(c.Message)}) << c.Name << (cut ? " cut" : " deleted");
            EXPECT_EQ(root->FindComponent(QString::fromLatin1(c.Name)), target) << c.Name;
        }
    }
    EXPECT_FALSE(Designer().UndoStack().canUndo());
    EXPECT_EQ(Saved(), opened);
}

TEST_F(DesignerUndo, ALabelDraggedOntoAnotherBandMovesIntoIt)
{
    auto* header = dynamic_cast<TWinControl*>(Find(QStringLiteral("PageHeader")));
    auto* detail = dynamic_cast<TWinControl*>(Find(QStringLiteral("Detail")));
    ASSERT_TRUE(header && detail);
    TControl* title = header->Controls(0);
    ClickOn(title);
    const QRect from = Designer().WindowRect(title);
    const QPoint target = Designer().WindowRect(detail).topLeft() + QPoint(from.left() + 10, 6);
    QWidget* w = Form()->childAt(from.topLeft() + QPoint(6, 6));
    const QPoint start = w->mapFrom(Form(), from.topLeft() + QPoint(6, 6));
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 8; ++i) {
        const QPoint p = start + (target - (from.topLeft() + QPoint(6, 6))) * i / 8;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, start + (target - (from.topLeft() + QPoint(6, 6))));
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_EQ(title->Parent(), detail);
    EXPECT_GE(title->Left(), 0);
    EXPECT_GE(title->Top(), 0);
    EXPECT_LT(title->Top(), detail->Height());

    // Dragged above its band's top, where no band takes it, it stays inside.
    TControl* amount = detail->Controls(detail->ControlCount() - 1);
    ClickOn(amount);
    for (int i = 0; i < 40; ++i)
        Key(Qt::Key_Up);
    EXPECT_EQ(amount->Parent(), detail);
    EXPECT_EQ(amount->Top(), 0);
}

} // namespace

namespace {

TEST_F(DesignerUndo, FileNewMakesAReportWithItsPageAndMainBandsAndEmptiesTheStack)
{
    ClickOn(dynamic_cast<TWinControl*>(Find(QStringLiteral("PageHeader")))->Controls(0));
    Key(Qt::Key_Right);  // one step; New asks first (the default answer saves it)
    Designer().Commit();
    ASSERT_TRUE(Designer().UndoStack().canUndo());
    int reports = 0;
    TZeqReport* report = nullptr;
    ASSERT_TRUE(window->NewForm());
    EXPECT_TRUE(kivtest::Handled());
    for (TComponent* c : root->ComponentList())
        if (auto* r = dynamic_cast<TZeqReport*>(c)) {
            report = r;
            ++reports;
        }
    ASSERT_EQ(reports, 1);
    ASSERT_NE(report->Page(), nullptr);
    // Large enough to show its page's paper (8.5 or 8.27 inches wide).
    EXPECT_GE(report->Page()->Width(), 790) << report->Width();
    int bands = 0;
    for (TComponent* c : root->ComponentList())
        bands += dynamic_cast<TZeqBand*>(c) != nullptr;
    EXPECT_GE(bands, 5) << "the main bands";
    EXPECT_FALSE(Designer().UndoStack().canUndo());
    EXPECT_FALSE(Designer().IsModified());
    EXPECT_TRUE(window->FileName().isEmpty());
    // The overlay shows at once: its buttons stand on the window.
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    EXPECT_FALSE(Designer().WindowRect(design->AutoLabelButton()).isEmpty());
    // The window shows the page's width.
    EXPECT_GE(Form()->width(), report->Width()) << Form()->width();
    EXPECT_TRUE(kivtest::Handled());
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(Form()), QStringLiteral("kivdesign-new"));
}

} // namespace

namespace {

TEST_F(DesignerUndo, TheReportFollowsThePersonsResizeOfTheWindowInOneStep)
{
    kivtest::TServerInput input;
    if (!input.Ready())
        GTEST_SKIP() << "the X server's test extension is not available";
    auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(input.Handled());
    // Laying the form out and showing it is no step.
    ASSERT_FALSE(Designer().UndoStack().canUndo());
    const QByteArray opened = ReadAll(file);
    const int width = report->Width(), height = report->Height();
    ASSERT_GE(report->Left() + width, Form()->width() - 2) << "the report reaches the window's edge";
    // Wider in three moves of the frame, as a drag gives them.
    for (int grow : {40, 80, 120}) {
        const QSize to(Form()->width() + 40, Form()->height() + (grow == 120 ? 60 : 0));
        input.ResizeWindow(Form()->winId(), to.width(), to.height());
        ASSERT_TRUE(kivtest::WaitFor([&] { return Form()->size() == to; }, 15000)) << "the window is not resized";
    }
    // the report follows once the window has kept its size a moment
    EXPECT_TRUE(kivtest::WaitFor([&] { return report->Width() == width + 120 && report->Height() == height + 60; }, 15000));
    EXPECT_EQ(report->Width(), width + 120);
    EXPECT_EQ(report->Height(), height + 60);
    ASSERT_TRUE(input.Handled());
    EXPECT_EQ(Designer().UndoStack().count(), 1);
    Designer().Undo();
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_EQ(Saved(), opened);
}

} // namespace

namespace {

// A person's pointer and keys at the X server: the component list, the Edit
// menu and the Delete key.
class DesignerDelete : public DesignerUndo {
protected:
    bool WaitFor(const std::function<bool()>& done, int ms = 15000) { return kivtest::WaitFor(done, ms); }
    // Chooses "NAME: CLASS" in the component list with the pointer.
    void Choose(const QString& name)
    {
        QComboBox* box = window->ComponentList();
        int i = -1;
        for (int k = 0; k < box->count(); ++k)
            if (box->itemText(k).startsWith(name + QStringLiteral(": ")))
                i = k;
        ASSERT_GE(i, 0) << name.toStdString() << " not in the component list";
        input.ClickOn(box, QPoint(box->width() - 8, box->height() / 2));
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(WaitFor([&] { return view->isVisible(); })) << "no drop-down list";
        ASSERT_TRUE(input.WaitSettled(view) && input.Handled()) << "the drop-down list is not shown";
        const QModelIndex index = view->model()->index(i, box->modelColumn(), view->rootIndex());
        view->scrollTo(index);
        ASSERT_TRUE(input.Handled());
        input.ClickOn(view->viewport(), view->visualRect(index).center());
        ASSERT_TRUE(WaitFor([&] { return !view->isVisible(); }));
        ASSERT_TRUE(input.Handled());
        ASSERT_EQ(Designer().Host().GetSelections(), std::vector<TPersistent*>{root->FindComponent(name)});
    }
    // Edit > Delete with the pointer on the menu bar and the menu.
    void EditDelete()
    {
        QMenuBar* bar = window->menuBar();
        QAction* edit = nullptr;
        for (QAction* a : bar->actions())
            if (a->text().remove(u'&') == QStringLiteral("Edit"))
                edit = a;
        ASSERT_NE(edit, nullptr);
        input.ClickOn(bar, bar->actionGeometry(edit).center());
        QMenu* menu = edit->menu();
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); })) << "no Edit menu";
        ASSERT_TRUE(input.WaitSettled(menu) && input.Handled()) << "the Edit menu is not shown";
        for (QAction* a : menu->actions())
            if (a->text().remove(u'&') == QStringLiteral("Delete"))
                input.ClickOn(menu, menu->actionGeometry(a).center());
        WaitFor([&] { return !menu->isVisible(); });
        ASSERT_TRUE(input.Handled());
    }
    // A right click at At (on the screen) and Text chosen in the menu it opens.
    void ChooseInPopup(QPoint at, const QString& text)
    {
        bool chosen = false;
        QTimer poll;
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            poll.stop();
            if (!input.WaitSettled(menu) || !input.Handled())
                ADD_FAILURE() << "the menu is not shown";
            for (QAction* a : menu->actions())
                if (a->text().remove(u'&') == text) {
                    chosen = true;
                    input.ClickOn(menu, menu->actionGeometry(a).center());
                    return;
                }
            kivtest::KeyHere(input, 0xff1b);  // Escape
        });
        poll.start();
        input.Click(at, 3);
        WaitFor([&] { return chosen; });
        EXPECT_TRUE(input.Handled());
        EXPECT_TRUE(chosen) << "no menu entry " << text.toStdString();
    }
    void SetUp() override
    {
        DesignerUndo::SetUp();
        if (!input.Ready())
            GTEST_SKIP() << "the X server's test extension is not available";
    }

    kivtest::TServerInput input;
};

TEST_F(DesignerDelete, AComponentOthersUseIsRefusedOrDeletedOnlyWhenThePersonConfirms)
{
    const QByteArray opened = ReadAll(file);
    struct TCase {
        const char* Name;
        // Refused naming its band, or asked listing a user.
        const char* Expected;
        bool Refused;
    };
    const TCase cases[] = {
        {"DetailLevel", "update level of band Detail", true},
        {"RegionHeaderLevel", "update level of band RegionHeader", true},
        {"AmountTotal", "a TZeqTotalvarLabel on RegionFooter: TotalVariable = AmountTotal", false},
        {"OrdersSource", "SalesPage: DataSource = OrdersSource", false},
        {"Orders", "OrdersSource: DataSet = Orders", false},
        {"AmountVar", "AmountTotal: Variable = AmountVar", false},
    };
    for (const TCase& c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        TComponent* target = root->FindComponent(name);
        ASSERT_NE(target, nullptr) << c.Name;
        asked.clear();
        Choose(name);
        EditDelete();
        ASSERT_EQ(asked.size(), 1) << c.Name << " deleted without a word";
        EXPECT_TRUE(asked.front().contains(QString::fromLatin1(c.Expected))) << asked.front().toStdString();
        if (!c.Refused) {
            EXPECT_TRUE(asked.front().contains(QStringLiteral("Delete anyway?"))) << asked.front().toStdString();
        }
        // Refused, or No (the default answer): it stays.
        EXPECT_EQ(root->FindComponent(name), target) << c.Name;
    }
    EXPECT_FALSE(Designer().UndoStack().canUndo());
    EXPECT_EQ(Saved(), opened);

    // Yes deletes (the total labels lose their variable) and Ctrl+Z brings
    // it back.
    answer = IDYES;
    Choose(QStringLiteral("AmountTotal"));
    EditDelete();
    EXPECT_EQ(root->FindComponent(QStringLiteral("AmountTotal")), nullptr);
    ASSERT_TRUE(Designer().UndoStack().canUndo());
    Form()->activateWindow();
    Form()->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_NE(root->FindComponent(QStringLiteral("AmountTotal")), nullptr);
    EXPECT_EQ(Saved(), opened);
}

TEST_F(DesignerDelete, TheDataControlCentreAsksBeforeDeletingAVariableALabelUses)
{
    auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
    ASSERT_NE(report, nullptr);
    ClickOn(dynamic_cast<TZeqReportDesign*>(report->RepDesign())->DataButton(), QPoint(12, 12));
    EXPECT_TRUE(kivtest::Handled());
    auto* manager = dynamic_cast<TZeqPageManager*>(report->Page()->PageManager());
    auto* centre = manager ? dynamic_cast<TZeqDSVariableOptions*>(manager->DataControl()) : nullptr;
    ASSERT_TRUE(centre && centre->Visible());
    TDrawListBox* list = centre->TotalVarList;
    for (const int reply : {0, IDYES}) {
        answer = reply;
        asked.clear();
        const int row = list->Items().indexOf(QStringLiteral("AmountTotal"));
        ASSERT_GE(row, 0);
        const TRect r = list->ItemRect(row);
        const QPoint at = input.At(list->Widget(), QPoint(r.Left + 20, (r.Top + r.Bottom) / 2));
        input.Click(at);
        EXPECT_TRUE(kivtest::Handled());
        ChooseInPopup(at, QStringLiteral("Delete"));
        ASSERT_EQ(asked.size(), 1) << "deleted without a word";
        EXPECT_TRUE(asked.front().startsWith(QStringLiteral("AmountTotal is used by"))) << asked.front().toStdString();
        EXPECT_EQ(root->FindComponent(QStringLiteral("AmountTotal")) != nullptr, reply != IDYES);
        EXPECT_EQ(list->Items().contains(QStringLiteral("AmountTotal")), reply != IDYES);
    }
}

TEST_F(DesignerDelete, TheDeleteKeyDeletesTheComponentListsChoiceWithThePointerOverTheForm)
{
    answer = IDYES;
    Choose(QStringLiteral("AmountTotal"));
    // The pointer goes over the form; the key is pressed there.
    input.MoveTo(input.At(Form()));
    EXPECT_TRUE(kivtest::Handled());
    ASSERT_TRUE(kivtest::KeyHere(input, 0xffff));  // Delete
    EXPECT_TRUE(kivtest::Handled());
    ASSERT_EQ(asked.size(), 1) << "Delete did nothing and said nothing";
    EXPECT_TRUE(asked.front().startsWith(QStringLiteral("AmountTotal is used by"))) << asked.front().toStdString();
    EXPECT_EQ(root->FindComponent(QStringLiteral("AmountTotal")), nullptr);
    EXPECT_TRUE(Designer().UndoStack().canUndo());
}

} // namespace

namespace {

TEST_F(DesignerUndo, UndoAndRedoKeepTheOpenToolWindowsOpenShowingTheRestoredForm)
{
    auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
    ASSERT_NE(report, nullptr);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    // Band, Data and Fast clicked on the overlay.
    for (TControl* button : {static_cast<TControl*>(design->PageManButton()), static_cast<TControl*>(design->DataButton()),
                             static_cast<TControl*>(design->AutoLabelButton())}) {
        ClickOn(button, QPoint(12, 12));
        EXPECT_TRUE(kivtest::Handled());
    }
    const auto manager = [&] { return dynamic_cast<TZeqPageManager*>(report->Page()->PageManager()); };
    const auto centre = [&] {
        return manager() ? dynamic_cast<TZeqDSVariableOptions*>(manager()->DataControl()) : nullptr;
    };
    const auto fast = [&] { return dynamic_cast<TKivDropLabels*>(design->DropForm()); };
    const auto shown = [](TForm* f) { return f && f->WidgetAllocated() && f->Widget()->isVisible(); };
    ASSERT_TRUE(shown(manager()) && shown(centre()) && shown(fast()));
    // What the band manager and the centre show: rows of bands and groups,
    // manual DB variables.
    const auto state = [&] {
        return std::vector<int>{manager()->BandList->Count(), manager()->grouplist->Count(), int(centre()->DBList.size())};
    };
    const std::vector<int> opened = state();
    // A group added in the band manager, a DB variable in the centre.
    manager()->GroupAddClick();
    EXPECT_TRUE(kivtest::Handled());
    Designer().Commit();
    centre()->Add1Click();
    EXPECT_TRUE(kivtest::Handled());
    Designer().Commit();
    ASSERT_EQ(Designer().UndoStack().count(), 2);
    EXPECT_TRUE(kivtest::Handled());
    const std::vector<int> edited = state();
    ASSERT_EQ(edited[0], opened[0] + 2);
    ASSERT_EQ(edited[1], opened[1] + 1);
    ASSERT_EQ(edited[2], opened[2] + 1);

    // Ctrl+Z twice on the form's window, then Ctrl+Y twice.
    Form()->activateWindow();
    Form()->setFocus();
    for (const auto& [key, expected] : {std::pair{Qt::Key_Z, opened}, std::pair{Qt::Key_Y, edited}}) {
        Key(key, Qt::ControlModifier);
        Key(key, Qt::ControlModifier);
        EXPECT_TRUE(kivtest::Handled());
        report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
        ASSERT_NE(report, nullptr);
        design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
        ASSERT_NE(design, nullptr);
        ASSERT_TRUE(shown(manager())) << "the band manager closed";
        ASSERT_TRUE(shown(centre())) << "the data control centre closed";
        ASSERT_TRUE(shown(fast())) << "the fast label window closed";
        EXPECT_EQ(state(), expected);
        // The fast label window offers the bands of the report as it now
        // stands for captions (after "No Text Label").
        EXPECT_EQ(fast()->TextBand->Count(), int(report->Page()->Bands().size()) + 1);
        EXPECT_EQ(fast()->Page(), report->Page());
        EXPECT_EQ(manager()->Page(), report->Page());
        // On the screen, each raised in turn: the windows draw their lists.
        for (TForm* f : {static_cast<TForm*>(fast()), static_cast<TForm*>(centre()), static_cast<TForm*>(manager())}) {
            f->Widget()->raise();
            QImage seen;  // once the window manager has raised it
            kivtest::WaitFor([&] { return kivtest::CountDark(seen = kivtest::GrabFromScreen(f->Widget()), seen.rect()) > 200; }, 15000);
            kivtest::SaveScreenshot(seen, (key == Qt::Key_Z ? QStringLiteral("undo-") : QStringLiteral("redo-")) +
                                              f->ClassInfo()->Name());
            EXPECT_GT(kivtest::CountDark(seen, seen.rect()), 200) << f->ClassInfo()->Name().toStdString();
        }
        const QImage seen = kivtest::GrabFromScreen(manager()->Widget());
        const QRect list(manager()->BandList->Left(), manager()->BandList->Top(), manager()->BandList->Width(),
                         manager()->BandList->Height());
        // As many rows of text as bands (14 pixels a row).
        const QList<int> rows = kivtest::RowsWith(seen, list, [](QRgb p) { return qGray(p) < 160; });
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ((rows.last() - list.top()) / 14, manager()->BandList->Count() - 1) << rows.last();
        // Its rows are bands of the report as it now stands.
        for (int i = 0; i < manager()->BandList->Count(); ++i) {
            const auto* band = dynamic_cast<TZeqBand*>(manager()->BandList->Objects(i));
            EXPECT_TRUE(band && band->Page() == report->Page()) << i;
        }
    }
}

} // namespace
