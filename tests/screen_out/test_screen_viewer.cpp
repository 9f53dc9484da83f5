// The viewer as a person meets it on the X server: one window, the print
// dialog with its printer setup (printer list, paper, orientation), and a
// print to the PDF-file printer that asks where the file goes and says
// where it went.
#include "output/KivDest.h"
#include "output/KivPStat.h"
#include "output/KivView.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "support/PreviewTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Visible top-level windows, tool tips and pop-ups left out.
QList<QWidget*> TopLevelWindows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            windows << w;
    return windows;
}

// Strokes of text in Rect: neighbours along a row that differ strongly in
// lightness, whatever the colours of ink and ground.
int GlyphEdges(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    int edges = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left() + 1; x <= r.right(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x - 1, y))) > 100)
                ++edges;
    return edges;
}

template <typename T> std::function<QWidget*()> TopLevel(const QString& objectName = QString())
{
    return [objectName]() -> QWidget* {
        for (QWidget* w : TopLevelWindows())
            if (auto* t = qobject_cast<T*>(w); t && (objectName.isEmpty() || t->objectName() == objectName))
                return t;
        return nullptr;
    };
}

class ViewerOnScreen : public PdfPrinterFixture {
protected:
    void SetUp() override
    {
        PdfPrinterFixture::SetUp();
        viewer = new TKivViewer(nullptr);
        auto file = MarkerPages(3);
        TMemoryStream bytes;
        file->SaveToStream(bytes);
        bytes.SetPosition(0);
        viewer->LeftPreview->LoadFromStream(bytes);
        viewer->LeftPreview->SetDescription(QStringLiteral("Quarterly Sales"));
        viewer->UpdatePage();
    }
    void TearDown() override
    {
        viewer->Free();
        Application().ProcessMessages();
        PdfPrinterFixture::TearDown();
    }
    TKivViewer* viewer = nullptr;
};

TEST_F(ViewerOnScreen, ShowsOneWindow)
{
    viewer->Show();
    ASSERT_TRUE(ShowOnScreen(viewer->Window())) << "the viewer's window is not shown";
    const QList<QWidget*> windows = TopLevelWindows();
    EXPECT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.value(0), viewer->Window());
    const QImage shot = GrabFromScreen(viewer->Window());
    SaveScreenshot(shot, QStringLiteral("viewer"));
    // the page is shown: white paper and page 1's red marker
    EXPECT_GT(CountColor(shot, shot.rect(), Qt::white), 10000);
    EXPECT_GT(CountColor(shot, shot.rect(), kRed), 100);
}

// While pages print, one small window tells the page and offers Abort;
// no empty window comes with it.
TEST_F(ViewerOnScreen, PrintStatusIsOneWindow)
{
    viewer->Show();
    ASSERT_TRUE(ShowOnScreen(viewer->Window())) << "the viewer's window is not shown";
    auto* status = new TKivPreviewStatus(viewer);
    status->Show();
    ASSERT_TRUE(Handled());
    QStringList titles;
    for (QWidget* w : TopLevelWindows())
        titles << w->windowTitle();
    EXPECT_EQ(titles.count(QStringLiteral("Print Status")), 1) << titles.join(u',').toStdString();
    EXPECT_EQ(TopLevelWindows().size(), 2);
    status->Free();
    ASSERT_TRUE(Handled());
    EXPECT_EQ(TopLevelWindows().size(), 1);
}

TEST_F(ViewerOnScreen, PrintsToThePdfFilePrinterWhereTheSaveDialogSays)
{
    const QString target = QFileInfo(Pdf).absolutePath() + QStringLiteral("/chosen-by-person.pdf");
    QFile::remove(target);
    // start from a CUPS queue when there is one, so that the person changes the printer
    const QStringList printers = Printer().Printers();
    if (printers.contains(kQueue))
        Select(kQueue);
    viewer->Show();
    ASSERT_TRUE(ShowOnScreen(viewer->Window())) << "the viewer's window is not shown";

    bool setupSeen = false, cancelledSetupKeptDialog = false, saveSeen = false, toldWhere = false;
    QString proposed, told;
    QStringList listed;

    // 1. the print dialog: open the printer setup and cancel it
    WhenShown(TopLevel<QDialog>(), [&](QWidget* w) {
        auto* print = static_cast<QDialog*>(w);
        SaveScreenshot(GrabFromScreen(print), QStringLiteral("print-dialog"));
        auto* setupButton = print->findChild<QPushButton*>();
        for (QPushButton* b : print->findChildren<QPushButton*>())
            if (b->text().contains(QStringLiteral("Setup"), Qt::CaseInsensitive))
                setupButton = b;
        WhenShown(TopLevel<QDialog>(QStringLiteral("PrinterSetupDialog")), [&, print, setupButton](QWidget* s) {
            setupSeen = true;
            auto* list = s->findChild<QComboBox*>(QStringLiteral("Printers"));
            for (int i = 0; list && i < list->count(); ++i)
                listed << list->itemText(i);
            list->showPopup();
            // the open list over the dialog: a person reads every printer, the
            // chosen one light on the highlight, the others dark on white
            QAbstractItemView* view = list->view();
            auto rowEdges = [&](const QImage& shot) {
                std::vector<int> edges;
                for (int i = 0; i < list->count(); ++i) {
                    const QRect item = view->visualRect(list->model()->index(i, 0));
                    edges.push_back(GlyphEdges(shot, QRect(view->viewport()->mapTo(view->window(), item.topLeft()),
                                                           item.size())));
                }
                return edges;
            };
            QImage withList;
            std::vector<int> edges;
            WaitFor(  // until the server has painted it
                [&] {
                    withList = GrabFromScreen(view->window());
                    edges = rowEdges(withList);
                    return std::all_of(edges.begin(), edges.end(), [](int e) { return e > 40; });
                },
                15000);
            SaveScreenshot(withList, QStringLiteral("printer-list"));
            ASSERT_EQ(int(edges.size()), list->count());
            for (int i = 0; i < list->count(); ++i)
                EXPECT_GT(edges[size_t(i)], 40) << list->itemText(i).toStdString();
            list->hidePopup();
            QTest::mouseClick(s->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            // 2. the print dialog is still open once the setup has gone; set up
            // the PDF-file printer, landscape
            // (its modal loop has ended: the dialog is no more)
            auto setupGone = [print]() -> QWidget* {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QStringLiteral("PrinterSetupDialog"))
                        return nullptr;
                return print;
            };
            WhenShown(setupGone, [&, print, setupButton, setupGone](QWidget*) {
                cancelledSetupKeptDialog = print->isVisible();
                WhenShown(TopLevel<QDialog>(QStringLiteral("PrinterSetupDialog")), [&, print](QWidget* s2) {
                    auto* list2 = s2->findChild<QComboBox*>(QStringLiteral("Printers"));
                    list2->setCurrentIndex(list2->findText(TPrinter::PdfPrinterName()));
                    QTest::mouseClick(s2->findChild<QRadioButton*>(QStringLiteral("Landscape")), Qt::LeftButton);
                    SaveScreenshot(GrabFromScreen(s2), QStringLiteral("printer-setup"));
                    QTest::mouseClick(s2->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                                      Qt::LeftButton);
                    // 3. print: the save dialog asks where the file goes
                    WhenShown(setupGone, [&, print](QWidget*) {
                        auto* name = print->findChild<QLabel*>(QStringLiteral("PrinterName"));
                        EXPECT_EQ(name ? name->text() : QString(), TPrinter::PdfPrinterName());
                        WhenShown(TopLevel<QFileDialog>(), [&](QWidget* f) {
                            saveSeen = true;
                            auto* dialog = static_cast<QFileDialog*>(f);
                            const QStringList selected = dialog->selectedFiles();
                            proposed = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
                            SaveScreenshot(GrabFromScreen(dialog), QStringLiteral("save-dialog"));
                            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                            ASSERT_NE(edit, nullptr);
                            edit->setText(target);
                            QTest::keyClick(edit, Qt::Key_Return);
                            // 4. the viewer says where the file went
                            WhenShown(TopLevel<QMessageBox>(), [&](QWidget* m) {
                                auto* box = static_cast<QMessageBox*>(m);
                                told = box->text();
                                toldWhere = true;
                                SaveScreenshot(GrabFromScreen(box), QStringLiteral("printed-to"));
                                QTest::keyClick(box, Qt::Key_Return);
                            });
                        });
                        // the Print button by its caption: the setup button, which had the
                        // focus, is the default button now
                        QPushButton* printButton = nullptr;
                        for (QPushButton* b : print->findChildren<QPushButton*>())
                            if (b->text() == QStringLiteral("&Print"))
                                printButton = b;
                        ASSERT_NE(printButton, nullptr);
                        QTest::mouseClick(printButton, Qt::LeftButton);
                    });
                });
                QTest::mouseClick(setupButton, Qt::LeftButton);
            });
        });
        QTest::mouseClick(setupButton, Qt::LeftButton);
    });
    QTest::mouseClick(viewer->sendprinter, Qt::LeftButton);

    WaitFor([&] { return toldWhere; }, 60000);
    EXPECT_TRUE(setupSeen);
    EXPECT_TRUE(listed.contains(TPrinter::PdfPrinterName()));
    if (printers.contains(kQueue)) {
        EXPECT_TRUE(listed.contains(kQueue));
    }
    EXPECT_EQ(listed, printers);
    EXPECT_TRUE(cancelledSetupKeptDialog);
    EXPECT_TRUE(saveSeen);
    EXPECT_EQ(proposed, QStringLiteral("Quarterly Sales.pdf"));
    EXPECT_TRUE(toldWhere);
    EXPECT_TRUE(told.contains(target)) << told.toStdString();
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(PdfPageNumbers(target), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(TopLevelWindows().size(), 1);
}

} // namespace
