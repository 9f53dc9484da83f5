// The debug window: the switch from the environment, lines plain and timed,
// and the double-click that saves them through the file dialog.
#include "output/KivDeb.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "support/ReportTestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace kiv;

// Leaves the switch off, the time reset and no debug window behind.
struct TDebugState {
    // The window is dropped before the switch is turned off and the time is reset, so no lines
    // from an earlier test remain. Resetting the time makes this test's first timed line report
    // zero elapsed.
    TDebugState()
    {
        DropWindow();
        DisableKivDebug();
        ResetTime();
    }
    // Only the window and the switch are cleared here; the time is reset again by the next test's
    // constructor.
    ~TDebugState()
    {
        DropWindow();
        DisableKivDebug();
    }
    static void DropWindow()
    {
        if (TStatList* s = KivDebugStatList())
            s->Free();
    }
};

// Returns an empty list when there is no debug list or list box, so tests can compare results
// without checking for null first.
QStringList Lines()
{
    TStatList* s = KivDebugStatList();
    return s && s->MyList ? s->MyList->Items() : QStringList();
}

// A scroll area gets its mouse events on its viewport, so the double-click is sent there. The
// point (5, 5) lies just inside the top-left corner. ASSERT_TRUE returns early from this void
// helper when the widget is not a scroll area.
void DoubleClick(TListBox* list)
{
    auto area = qobject_cast<QAbstractScrollArea*>(list->Widget());
    ASSERT_TRUE(area);
    QWidget* target = area->viewport();
    const QPointF at(5, 5);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(Debug, SwitchComesFromTheEnvironmentInAnyLetterCase)
{
    TDebugState state;
    // The previous value is saved so it can be put back at the end, leaving the environment as
    // later tests expect.
    const QByteArray saved = qgetenv("KIVDEBUG");
    const bool wasSet = qEnvironmentVariableIsSet("KIVDEBUG");
    // Only the exact word "yes" turns the switch on, in any letter case. A trailing space, "1" and
    // an empty value all leave it off.
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"yes", true}, {"YES", true}, {"yEs", true}, {"", false}, {"no", false}, {"yes ", false}, {"1", false}};
    for (const auto& c : cases) {
        qputenv("KIVDEBUG", c.value);
        ReadKivDebugSwitch();
        EXPECT_EQ(IsDebugEnabled(), c.on) << c.value;
    }
    // An unset variable is a different case from an empty value, so it is checked on its own.
    qunsetenv("KIVDEBUG");
    ReadKivDebugSwitch();
    EXPECT_FALSE(IsDebugEnabled());
    if (wasSet)
        qputenv("KIVDEBUG", saved);
}

TEST(Debug, ToggleReturnsTheNewState)
{
    TDebugState state;
    // TDebugState leaves the switch off, so the first toggle returns true and the second returns
    // false.
    EXPECT_TRUE(ToggleKivDebug());
    EXPECT_FALSE(ToggleKivDebug());
    EnableKivDebug();
    EXPECT_TRUE(IsDebugEnabled());
}

TEST(Debug, SwitchedOffNothingIsCollected)
{
    TDebugState state;
    DebugStatus(QStringLiteral("quiet"));
    DebugTime(QStringLiteral("quiet"));
    EXPECT_EQ(KivDebugStatList(), nullptr);

    EnableKivDebug();
    DebugStatus(QStringLiteral("one"));
    // A line written while the switch is on stays after the switch is turned off. Lines written
    // later are not added.
    DisableKivDebug();
    DebugStatus(QStringLiteral("two"));
    EXPECT_EQ(Lines(), QStringList({"one"}));
}

TEST(Debug, LinesGoToTheDebugWindowPlainAndTimed)
{
    TDebugState state;
    EnableKivDebug();
    DebugStatus(QStringLiteral("first"));
    TStatList* list = KivDebugStatList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->MyForm);
    EXPECT_EQ(list->MyForm->Name(), QStringLiteral("KivDebugForm"));
    EXPECT_EQ(list->MyList->Name(), QStringLiteral("KivDebugList"));
    EXPECT_EQ(list->MyList->Parent(), list->MyForm);
    EXPECT_EQ(list->Owner(), &Application());
    ASSERT_TRUE(list->MyForm->Widget());
    EXPECT_TRUE(list->MyForm->Widget()->isVisible());

    // The first timed line after a reset reports no time passed.
    DebugTime(QStringLiteral("step"));
    const QStringList lines = Lines();
    // Three lines: "first", the elapsed line and the timed "step". "next" adds two more, making
    // five, and "again" makes six.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("   Elapsed: 00:00:00:000"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d   step$")).match(lines[2]).hasMatch())
        << lines[2].toStdString();
    DebugTime(QStringLiteral("next"));
    EXPECT_TRUE(Lines()[3].startsWith(QStringLiteral("   Elapsed: 00:")));

    // Closed by the user, the window comes back with the next line.
    list->MyForm->Widget()->close();
    EXPECT_FALSE(list->MyForm->Visible());
    DebugStatus(QStringLiteral("again"));
    EXPECT_TRUE(list->MyForm->Visible());
    EXPECT_TRUE(list->MyForm->Widget()->isVisible());
    EXPECT_EQ(Lines().size(), 6);

    // Freed by someone else, the window is made anew.
    list->MyForm->Free();
    // Freeing the form clears the list's MyForm. The new window holds only "fresh", so the earlier
    // lines went with the old form.
    EXPECT_EQ(list->MyForm, nullptr);
    DebugStatus(QStringLiteral("fresh"));
    EXPECT_EQ(Lines(), QStringList({"fresh"}));
}

TEST(Debug, DoubleClickSavesTheLinesToTheChosenFile)
{
    TDebugState state;
    kivtest::TShownErrors errors;
    QTemporaryDir dir;
    EnableKivDebug();
    DebugStatus(QStringLiteral("alpha"));
    DebugStatus(QStringLiteral("beta gamma"));
    TListBox* list = KivDebugStatList()->MyList;

    QString answer = dir.filePath(QStringLiteral("trace.txt"));
    int asked = 0;
    // Every call is counted. An empty answer cancels the dialog; any other answer is returned as
    // the chosen file name.
    TScopedDialogAnswerer answerer([&](TDialogRequest& r) {
        ++asked;
        EXPECT_EQ(r.Kind, TDialogKind::dkSaveFile);
        if (answer.isEmpty())
            return IDCANCEL;
        r.FileName = answer;
        return IDOK;
    });
    DoubleClick(list);
    EXPECT_EQ(asked, 1);
    QFile file(answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every line, including the last one, ends with a newline.
    EXPECT_EQ(file.readAll(), QByteArray("alpha\nbeta gamma\n"));
    file.close();

    // Cancelled: nothing is written.
    const QString kept = answer;
    // With no answer the dialog is cancelled, so "delta" must not reach the file.
    answer.clear();
    DebugStatus(QStringLiteral("delta"));
    DoubleClick(list);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("alpha\nbeta gamma\n"));

    // A file that cannot be made: the error goes to the application's handler.
    answer = dir.filePath(QStringLiteral("missing/trace.txt"));
    DoubleClick(list);
    EXPECT_EQ(errors.Messages.size(), 1);
    // The emptiness check keeps front() from being called on an empty list when the count check
    // above has already failed.
    EXPECT_TRUE(errors.Messages.isEmpty() || !errors.Messages.front().isEmpty());
    EXPECT_EQ(kept, dir.filePath(QStringLiteral("trace.txt")));
}

} // namespace
