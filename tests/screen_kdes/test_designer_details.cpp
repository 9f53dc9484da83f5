// Smaller points of the designer met with the mouse on a real X server: the
// palette's pages, the component list opening below itself, a label dropped
// on a caption strip, the overlay's red version label, and the recent files.
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "report/ZeqRep.h"
#include "support/DesignerAtScreen.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;

using kivtest::WaitFor;

class DesignerDetails : public ::testing::Test {
protected:
    // The settings path is set before StartDesigner, so QSettings objects made afterwards,
    // including any the designer makes as it starts, read and write inside the temporary directory
    // and never touch the user's own recent files.
    void SetUp() override
    {
        if (!input.Ready())
            GTEST_SKIP() << "the X server's test extension is not available";
        ASSERT_TRUE(dir.isValid());
        // The recent files of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        // The path the recent-files test expects to survive on the list beside a deleted one.
        file = dir.filePath(QStringLiteral("sales.kfm"));
        window = kivtest::StartDesigner(root, dir);
        ASSERT_NE(window, nullptr);
        form = root->Widget();
        ASSERT_NE(form, nullptr);
        // Both the form and the designer window must be shown before the server's pointer is aimed
        // at them, or its clicks could land elsewhere.
        ASSERT_TRUE(input.WaitShown({form, window.get()})) << "the windows are not shown";
    }
    void TearDown() override
    {
        kivtest::CloseDesigner(window, root);
        kivtest::FlushEvents();
    }
    // Maps an offset from a rect's top-left on the form to screen coordinates: a rect at (40,20)
    // with offset (10,5) gives form point (50,25), then its global position.
    QPoint OnForm(const QRect& r, QPoint offset) { return form->mapToGlobal(r.topLeft() + offset); }

    TServerInput input;
    // KIV_TEST_TMP, when set, replaces the system temp directory as the base; QTemporaryDir fills
    // in the XXXXXX so each run gets a new directory.
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("details-XXXXXX"))};
    QString file;
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QWidget* form = nullptr;
};

TEST_F(DesignerDetails, DataAccessIsAPalettePageOfItsOwn)
{
    auto* pages = window->findChild<QTabWidget*>(QStringLiteral("palette"));
    ASSERT_NE(pages, nullptr) << "the palette has no pages";
    QStringList names;
    for (int i = 0; i < pages->count(); ++i)
        names << pages->tabText(i);
    // The comparison is ordered and exact: exactly these two pages, KivReporter first.
    EXPECT_EQ(names, (QStringList{"KivReporter", "Data Access"}));
    // A click on the page's tab shows its classes, and no report control.
    QTabBar* tabs = pages->tabBar();
    input.ClickOn(tabs, tabs->tabRect(int(names.indexOf(QStringLiteral("Data Access")))).center());
    ASSERT_TRUE(WaitFor([&] { return pages->tabText(pages->currentIndex()) == QStringLiteral("Data Access"); }));
    QStringList shown;
    // Only visible buttons whose default action is checkable are counted, so the class buttons of
    // the current page are kept and those on the hidden page drop out.
    for (QToolButton* b : window->findChildren<QToolButton*>())
        if (b->isVisible() && b->defaultAction() && b->defaultAction()->isCheckable())
            shown << b->defaultAction()->objectName();
    // Sorted, so the order of the buttons on the page does not matter.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"TDataSource", "TMemDataSet", "TQtSqlDataSet", "TSQLiteDataSet"}));
}

TEST_F(DesignerDetails, TheComponentListOpensBelowItselfAndTheSameSpotChoosesTheSameComponent)
{
    QComboBox* list = window->ComponentList();
    QStringList chosen;
    // Two rounds with the pointer at the same spot below the control must pick the same entry.
    for (int round = 0; round < 2; ++round) {
        input.ClickOn(list);
        QWidget* popup = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; })) << "no list";
        ASSERT_TRUE(input.WaitSettled(popup)) << "the list is not shown";
        const QPoint below = input.At(list, QPoint(0, list->height()));
        // Place reports where the server put the popup; two pixels of slack are allowed for a
        // frame at the control's foot.
        EXPECT_GE(input.Place(popup->winId()).top(), below.y() - 2) << "the list opens over the control";
        // Thirty pixels under the control's foot, halfway across, lands inside an open list that
        // opens below.
        input.Click(input.At(list, QPoint(list->width() / 2, list->height() + 30)));
        ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
        // Checked before currentText is read, so the choice comes from this click.
        ASSERT_TRUE(input.Handled());
        chosen << list->currentText();
    }
    EXPECT_EQ(chosen[0], chosen[1]);
}

TEST_F(DesignerDetails, ALabelDroppedOnACaptionStripLandsWhollyInABand)
{
    auto* header = dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("PageHeader")));
    ASSERT_NE(header, nullptr);
    TControl* title = header->Controls(0);
    const QRect band = window->Designer().WindowRect(header);
    const QRect before = window->Designer().WindowRect(title);
    // Pressed on the title, dragged down onto the caption strip under the band.
    input.DragOn(form, before.topLeft() + QPoint(10, 5), QPoint(before.left() + 10, band.bottom() + 8));
    // The drop must move the title into a band, not onto the caption strip itself.
    auto* parent = dynamic_cast<TWinControl*>(title->Parent());
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent->ClassInfo()->Name().contains(QStringLiteral("Band"))) << parent->ClassInfo()->Name().toStdString();
    // Both edges are checked: the label's top and bottom must stay inside its new parent.
    EXPECT_GE(title->Top(), 0);
    EXPECT_LE(title->Top() + title->Height(), parent->Height())
        << "top " << title->Top() << " height " << title->Height() << " in a band of " << parent->Height();
}

TEST_F(DesignerDetails, TheOverlaysVersionLabelIsRed)
{
    TZeqReport* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
    ASSERT_NE(report, nullptr);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    TLabel* label = design->VersionLabel();
    ASSERT_NE(label, nullptr);
    QWidget* w = label->Widget();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    const QImage shot = kivtest::GrabFromScreen(w);
    kivtest::SaveScreenshot(shot, QStringLiteral("details-version"));
    // A pixel counts as red only with strong red and weak green and blue.
    const int red = kivtest::CountPixels(shot, shot.rect(), [](QRgb p) {
        return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
    });
    EXPECT_GT(red, 20) << "no red text";
    // Fewer dark pixels than red ones, so the text is red rather than black.
    EXPECT_LT(kivtest::CountDark(shot, shot.rect()), red) << "black text";
}

TEST_F(DesignerDetails, OpenRecentOffersNoDeletedFile)
{
    const QString gone = dir.filePath(QStringLiteral("gone.kfm"));
    ASSERT_TRUE(QFile::copy(kivtest::SalesExampleForm(), gone));
    // The deleted path is stored first and the kept one second, so a list that skipped the check
    // would show both.
    QSettings(QStringLiteral("kivreporter"), QStringLiteral("kivdesign"))
        .setValue(QStringLiteral("recent"), QStringList{QFileInfo(gone).absoluteFilePath(), QFileInfo(file).absoluteFilePath()});
    // Removed only after being stored, so the saved list names a file that no longer exists.
    ASSERT_TRUE(QFile::remove(gone));
    auto* recent = window->findChild<QMenu*>(QStringLiteral("recent"));
    ASSERT_NE(recent, nullptr);
    // Emitting aboutToShow runs whatever fills the menu on showing without popping it up on the
    // screen.
    emit recent->aboutToShow();
    QStringList offered;
    for (QAction* a : recent->actions())
        offered << a->text();
    EXPECT_EQ(offered, QStringList{QFileInfo(file).absoluteFilePath()});
    // The saved list itself must also drop the deleted path, not just the menu.
    EXPECT_EQ(TDesignerWindow::RecentFiles(), QStringList{QFileInfo(file).absoluteFilePath()});
}

} // namespace
