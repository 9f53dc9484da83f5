// The viewer's errors as a person meets them on the X server: a page of a
// file cut short, and a file that is no page file opened, each bring a
// message box up; the viewer stays on the page it showed, numbered right.
// An empty go-to-page entry brings none.
#include "output/KivView.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "support/PreviewTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

constexpr unsigned long XK_Next = 0xFF56, XK_Return = 0xFF0D;

struct TBoxSeen {
    QString Text;
    int TextEdges = 0;  // strokes of text in the first box's screenshot
    int Boxes = 0;
};

// Watches from the event loop (inside modal loops too) for message boxes:
// takes the first one's screenshot and text, and closes each with a click
// on its OK button at the server.
class TBoxCloser {
public:
    TBoxCloser(TServerInput& input, TBoxSeen& seen) : FInput(input), FSeen(seen)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
        FTimer.start(100);
    }

private:
    void Look()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box == FLast)
                continue;
            FLast = box;
            // placed by the window manager, active and painted
            if (!FInput.WaitSettled(box) || !FInput.WaitActive(box) || !FInput.Handled())
                ADD_FAILURE() << "the message box is not shown";
            if (++FSeen.Boxes == 1) {
                const QImage shot = GrabFromScreen(box);
                SaveScreenshot(shot, QStringLiteral("viewer-error"));
                FSeen.Text = box->text();
                for (int y = 1; y < shot.height(); ++y)
                    for (int x = 1; x < shot.width(); ++x)
                        if (std::abs(qGray(shot.pixel(x, y)) - qGray(shot.pixel(x - 1, y))) > 100)
                            ++FSeen.TextEdges;
            }
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (ok)
                FInput.ClickOn(ok);
            else
                box->done(0);
            return;
        }
    }

    TServerInput& FInput;
    TBoxSeen& FSeen;
    QTimer FTimer;
    QPointer<QMessageBox> FLast;
};

class ViewerErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        const QString whole = FDir.filePath(QStringLiteral("markers.kiv"));
        MarkerPages(3)->SaveToFile(whole);
        // page 3 lacks its last records
        FFile = FDir.filePath(QStringLiteral("cut.kiv"));
        QFile::copy(whole, FFile);
        QFile cut(FFile);
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        ASSERT_TRUE(cut.resize(cut.size() - 10));
        cut.close();
        FViewer = new TKivViewer(nullptr);
        FViewer->LeftPreview->LoadFromFile(FFile);
        FViewer->UpdatePage();
        FViewer->Show();
        ASSERT_TRUE(ShowOnScreen(FViewer->Window())) << "the viewer's window is not shown";
        FPageOne = RedMarker();
        ASSERT_FALSE(FPageOne.isEmpty()) << "page 1 is not shown";
    }
    void TearDown() override
    {
        FViewer->Free();
        Application().ProcessMessages();
    }
    // The red marker as the preview shows it: where it lies tells the page.
    QRect RedMarker()
    {
        EXPECT_TRUE(FInput.Handled());
        const QImage shot = GrabFromScreen(FViewer->LeftPreview->Widget());
        QRect red;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (CountColor(shot, QRect(x, y, 1, 1), kRed) == 1)
                    red |= QRect(x, y, 1, 1);
        return red;
    }
    // The message boxes the input brought have come and been closed, and
    // what followed them has been handled.
    bool BoxesDone(const TBoxSeen& seen)
    {
        const auto open = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                    return true;
            return false;
        };
        return WaitFor([&] { return seen.Boxes > 0 && !open(); }, 30000) && FInput.Handled();
    }
    // Page 1 still shown, and numbered so.
    void ExpectPageOneShown()
    {
        EXPECT_EQ(FViewer->LeftPreview->Page(), 1);
        EXPECT_EQ(FViewer->PageNum->text(), QStringLiteral("Page: 1/3"));
        EXPECT_EQ(RedMarker(), FPageOne);
    }

    QTemporaryDir FDir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("viewerr-XXXXXX"))};
    QString FFile;
    TKivViewer* FViewer = nullptr;
    TServerInput FInput;
    QRect FPageOne;
};

// Ctrl+Page Down asks for page 3, which cannot be read to its end.
TEST_F(ViewerErrors, APageCutShortGivesAMessageBoxAndKeepsThePageShown)
{
    ASSERT_TRUE(FInput.Ready()) << "no X server test extension";
    TBoxSeen seen;
    TBoxCloser closer(FInput, seen);
    FInput.MoveTo(FInput.At(FViewer->LeftPreview->Widget(), QPoint(40, 40)));
    ASSERT_TRUE(FInput.KeyTo(FViewer->Window(), XK_Next, true)) << "the viewer's window is not active";
    EXPECT_TRUE(BoxesDone(seen));
    ASSERT_EQ(seen.Boxes, 1) << "one message box";
    EXPECT_GT(seen.TextEdges, 50) << "an empty box";
    EXPECT_TRUE(seen.Text.contains(FFile)) << seen.Text.toStdString();
    EXPECT_TRUE(seen.Text.contains(QLatin1String("page 3"))) << seen.Text.toStdString();
    ExpectPageOneShown();
}

// File > Open on a file that is no page file: the box names it, and the file
// shown stays.
TEST_F(ViewerErrors, OpeningAFileThatIsNoPageFileGivesAMessageBox)
{
    ASSERT_TRUE(FInput.Ready()) << "no X server test extension";
    const QString junk = FDir.filePath(QStringLiteral("notes.kiv"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are notes, not pages");
    }
    // the open dialog answered with the file; the message box is the real one
    TScopedDialogAnswerer answer([&](TDialogRequest& r) {
        if (r.Kind == TDialogKind::dkOpenFile) {
            r.FileName = junk;
            return IDOK;
        }
        TDialogAnswerer mine = SetDialogAnswerer(nullptr);
        const int answer = AskDialog(r);
        SetDialogAnswerer(std::move(mine));
        return answer;
    });
    TBoxSeen seen;
    TBoxCloser closer(FInput, seen);
    QTimer::singleShot(0, [&] { KivCallGuarded(FViewer, [&] { FViewer->OpenClick(); }); });
    EXPECT_TRUE(BoxesDone(seen));
    ASSERT_EQ(seen.Boxes, 1) << "one message box";
    EXPECT_GT(seen.TextEdges, 50) << "an empty box";
    EXPECT_TRUE(seen.Text.contains(junk)) << seen.Text.toStdString();
    EXPECT_TRUE(seen.Text.contains(QLatin1String("not an KIV file"))) << seen.Text.toStdString();
    ExpectPageOneShown();
}

// The page number's label double-clicked, the entry typed and Return: an
// empty entry (letters are not taken) leaves the page shown and brings no
// message box; numbers past either end go to that end.
TEST_F(ViewerErrors, GoToPageWithAnEmptyEntryKeepsThePage)
{
    ASSERT_TRUE(FInput.Ready()) << "no X server test extension";
    FViewer->LeftPreview->LoadFromFile(FDir.filePath(QStringLiteral("markers.kiv")));
    struct Case {
        const char* Typed;
        int Page;
    };
    const Case cases[] = {{"", 2}, {"x", 2}, {"3", 3}, {"999", 3}, {"0", 1}};
    TBoxSeen seen;
    TBoxCloser closer(FInput, seen);
    ASSERT_TRUE(FInput.WaitSettled(FViewer->Window())) << FInput.Titles().toStdString();
    const auto goToWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QLatin1String("Page Movement"))
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        FViewer->LeftPreview->SetPage(2);
        FViewer->UpdatePage();
        ASSERT_TRUE(FInput.Handled());
        bool asked = false, answered = false;
        QTimer typist;
        // types into the go-to window only once the window manager has made
        // it the active window
        QObject::connect(&typist, &QTimer::timeout, [&] {
            QWidget* w = goToWindow();
            if (!w)
                return;
            typist.stop();
            asked = true;
            if (!FInput.WaitSettled(w) || !FInput.WaitActive(w))
                return;  // the guard closes it and names it
            FInput.Type(QString::fromLatin1(c.Typed));
            answered = FInput.KeyTo(w, XK_Return);
        });
        typist.start(50);
        TModalGuard guard(30000);
        FInput.DoubleClickOn(FViewer->PageNum);
        // returns once the go-to window it opened is closed again
        QElapsedTimer clock;
        clock.start();
        while ((!asked || goToWindow()) && clock.elapsed() < 45000)
            FInput.Handled();
        EXPECT_TRUE(asked) << "no go-to window";
        EXPECT_TRUE(answered) << "the go-to window never became the active window";
        EXPECT_TRUE(guard.Closed().isEmpty()) << "closed by the test: " << guard.Closed().join(u',').toStdString();
        EXPECT_EQ(seen.Boxes, 0) << seen.Text.toStdString();
        EXPECT_EQ(FViewer->LeftPreview->Page(), c.Page);
        EXPECT_EQ(FViewer->PageNum->text(), QStringLiteral("Page: %1/3").arg(c.Page));
        seen = TBoxSeen();
    }
}

} // namespace
