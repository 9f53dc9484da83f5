// A report under design calls its design overlay and tells the band manager
// of its changes; posted messages whose target is gone are dropped.
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"
#include "support/ReportTestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::Owned;

QStringList gLog;
TPersistent* gDroppable = nullptr;

class TRecordingDesign : public TZeqRptDsgn {
public:
    void RepositionButtons() override { gLog << QStringLiteral("RepositionButtons"); }
    void SetMinMax() override { gLog << QStringLiteral("SetMinMax"); }
    void CreatePageManager() override { gLog << QStringLiteral("CreatePageManager"); }
    void RedrawRuler() override { gLog << QStringLiteral("RedrawRuler"); }
    void RulerXY(int x, int y) override { gLog << QStringLiteral("RulerXY %1 %2").arg(x).arg(y); }
    void RulerUpdate() override { gLog << QStringLiteral("RulerUpdate"); }
    void RulerInvalid() override { gLog << QStringLiteral("RulerInvalid"); }
    bool ZeqDropOK(TPersistent* source) override
    {
        gLog << QStringLiteral("ZeqDropOK");
        return source && source == gDroppable;
    }
    void ZeqDroplabels(TPersistent* source, TPersistent* target, int x, int y) override
    {
        auto band = dynamic_cast<TComponent*>(target);
        gLog << QStringLiteral("ZeqDroplabels %1 %2 %3").arg(band ? band->Name() : QString()).arg(x).arg(y);
    }
};

void MakeRecordingDesign(TZeqReport* report) { report->SetRepDesign(new TRecordingDesign); }

// The band manager window: logs the page-manager messages it gets.
class TManager : public TForm {
public:
    explicit TManager(TComponent* owner) : TForm(owner) {}
    void WndProc(TMessage& message) override
    {
        if (message.Msg >= WM_USER && message.Msg <= WM_USER + 20) {
            gLog << QStringLiteral("manager +%1").arg(message.Msg - WM_USER);
            return;
        }
        TForm::WndProc(message);
    }
};

// Sets the design hook for the life of the object.
struct THook {
    THook() { ZeqDesignCreate = MakeRecordingDesign; }
    ~THook() { ZeqDesignCreate = nullptr; }
};

// A form under design with a report dropped on it, its page and main bands
// made through the posted messages.
struct TDesigned {
    TDesigned()
    {
        gLog.clear();
        Form = new TForm(nullptr);
        Form->SetName(QStringLiteral("Designed"));
        Form->SetDesigning(true);
        Report = new TZeqReport(Form);
        Report->SetName(QStringLiteral("Report"));
        Report->SetParent(Form);
        Application().ProcessMessages();  // the page
        Application().ProcessMessages();  // its bands
        if (!Report->Pages().empty())
            Page = Report->Pages().front();
    }
    ~TDesigned()
    {
        if (Form)
            Form->Free();
        gDroppable = nullptr;
    }
    TForm* Form = nullptr;
    TZeqReport* Report = nullptr;
    TZeqPage* Page = nullptr;
};

int Count(const QString& entry) { return int(gLog.count(entry)); }

TEST(DesignHooks, DroppedReportGetsOverlayPageAndBands)
{
    THook hook;
    TDesigned d;
    ASSERT_TRUE(d.Report->RepDesign());
    ASSERT_TRUE(d.Page);
    EXPECT_EQ(d.Page->Bands().size(), 5u);
    d.Report->SetBounds(0, 0, 400, 200);
    EXPECT_GE(Count(QStringLiteral("RepositionButtons")), 1);

    // A page-setup change in the design view repaints the rulers.
    gLog.clear();
    d.Page->PageSetup().SetCopies(3);
    EXPECT_EQ(Count(QStringLiteral("RulerInvalid")), 1);
    EXPECT_EQ(Count(QStringLiteral("RepositionButtons")), 1);
}

TEST(DesignHooks, BandsAndLabelsReportTheMouseAndDropsToTheOverlay)
{
    THook hook;
    TDesigned d;
    ASSERT_TRUE(d.Page);
    TZeqBand* detail = d.Page->Detail();
    ASSERT_EQ(detail->Top(), 75);
    auto label = new TZeqTextLabel(d.Form);
    label->SetName(QStringLiteral("Title"));
    label->SetParent(detail);
    label->SetBounds(30, 4, 50, 12);
    gLog.clear();

    // Hit tests give page coordinates.
    detail->Perform(CM_DESIGNHITTEST, 0, MakePointParam(5, 7));
    label->Perform(CM_DESIGNHITTEST, 0, MakePointParam(3, 2));
    EXPECT_EQ(gLog, QStringList({"RulerXY 5 82", "RulerXY 33 81"}));

    // Dragging: only what the overlay accepts, and then the rulers follow.
    Owned<TForm> other(new TForm(nullptr)), source(new TForm(nullptr));
    gDroppable = source.get();
    gLog.clear();
    TDragRecord drag{TDragMessage::dmDragMove, other.get(), 6, 8};
    EXPECT_EQ(detail->Perform(CM_DRAG, 0, LPARAM(&drag)), 0);
    EXPECT_EQ(gLog, QStringList({"ZeqDropOK"}));
    gLog.clear();
    drag.Source = source.get();
    EXPECT_EQ(detail->Perform(CM_DRAG, 0, LPARAM(&drag)), 1);
    EXPECT_EQ(gLog, QStringList({"ZeqDropOK", "RulerXY 6 83"}));
    gLog.clear();
    drag.Kind = TDragMessage::dmDragDrop;
    detail->Perform(CM_DRAG, 0, LPARAM(&drag));
    EXPECT_EQ(gLog, QStringList({"ZeqDroplabels DetailBand 6 8"}));
}

TEST(DesignHooks, PageTellsItsBandManager)
{
    THook hook;
    TDesigned d;
    ASSERT_TRUE(d.Page);
    auto manager = new TManager(nullptr);
    d.Page->SetPageManager(manager);
    gLog.clear();

    // The data lists: the overlay makes the manager, which is sent +2.
    d.Page->UpdateDataLists();
    EXPECT_EQ(gLog, QStringList({"CreatePageManager", "manager +2"}));

    // A renamed band: +1 is posted, so it comes when messages are processed.
    gLog.clear();
    d.Page->Detail()->SetName(QStringLiteral("Lines"));
    EXPECT_TRUE(gLog.isEmpty());
    Application().ProcessMessages();
    EXPECT_EQ(Count(QStringLiteral("manager +1")), 1);

    // A variable that changes is sent at once (+10); the variable list ends with +9.
    gLog.clear();
    auto var = new TZeqVar(d.Form);
    var->SetParent(d.Page);
    var->SetUpdateLevel(d.Page->HeadLevel());
    EXPECT_GE(Count(QStringLiteral("manager +10")), 1);
    gLog.clear();
    d.Page->UpdateVarList();
    ASSERT_FALSE(gLog.isEmpty());
    EXPECT_EQ(gLog.back(), QStringLiteral("manager +9"));

    // A manager freed before its posted message is handled: the message is dropped.
    gLog.clear();
    d.Page->Detail()->SetName(QStringLiteral("Rows"));
    manager->Free();
    EXPECT_EQ(d.Page->PageManager(), nullptr);
    Application().ProcessMessages();
    EXPECT_TRUE(gLog.isEmpty());
    d.Page->UpdateDataLists();
    EXPECT_EQ(gLog, QStringList({"CreatePageManager"}));
}

TEST(DesignHooks, LoadedPageUpdatesTheRulersAndKeepsItsBands)
{
    QString text;
    {
        THook hook;
        TDesigned d;
        ASSERT_TRUE(d.Page);
        text = WriteFormText(d.Form);
    }
    Application().ProcessMessages();
    THook hook;
    gLog.clear();
    Owned<TForm> form(new TForm(nullptr));
    form->SetDesigning(true);
    ReadFormText(text, form.get());
    EXPECT_EQ(Count(QStringLiteral("RulerUpdate")), 1);
    EXPECT_GE(Count(QStringLiteral("SetMinMax")), 1);
    Application().ProcessMessages();
    Application().ProcessMessages();
    auto report = dynamic_cast<TZeqReport*>(form->FindComponent(QStringLiteral("Report")));
    ASSERT_TRUE(report);
    ASSERT_EQ(report->Pages().size(), 1u);
    EXPECT_EQ(report->Pages().front()->Bands().size(), 5u);
}

TEST(DesignHooks, CopiedTextLabelIsPastedAsAVariableLabel)
{
    THook hook;
    TDesigned d;
    ASSERT_TRUE(d.Page);
    auto label = new TZeqTextLabel(d.Form);
    label->SetName(QStringLiteral("Title"));
    label->SetParent(d.Page->Detail());
    auto other = new TZeqTextLabel(d.Form);
    other->SetName(QStringLiteral("Other"));
    other->SetParent(d.Page->PageHead());

    // Streaming the label out posts the rewrite to its band.
    Application().ProcessMessages();
    const QString copied = WriteFormText(d.Form);
    SetClipboardText(copied);
    Application().ProcessMessages();
    const QString pasted = ClipboardText();
    EXPECT_TRUE(pasted.contains(QStringLiteral("object Title: TZeqvarlabel")));
    EXPECT_FALSE(pasted.contains(QStringLiteral("object Title: TZeqTextLabel")));
    EXPECT_TRUE(pasted.contains(QStringLiteral("object Other: TZeqvarlabel")));

    // A label freed before the message is handled leaves the clipboard alone.
    const QString again = WriteFormText(d.Form);
    label->Free();
    other->Free();
    SetClipboardText(again);
    Application().ProcessMessages();
    EXPECT_EQ(ClipboardText(), again);
}

TEST(DesignHooks, MessagesToAFreedReportAreDropped)
{
    THook hook;
    gLog.clear();
    Owned<TForm> form(new TForm(nullptr));
    form->SetDesigning(true);
    auto report = new TZeqReport(form.get());
    report->SetParent(form.get());  // posts the page's creation
    report->Free();
    Application().ProcessMessages();
    Application().ProcessMessages();
    EXPECT_EQ(form->ComponentCount(), 0);
}

TEST(DesignHooks, WithoutTheHookADesignedReportHasNoOverlay)
{
    // A loaded designer library installs its hook: this is the state without it.
    ZeqDesignCreate = nullptr;
    gLog.clear();
    TDesigned d;  // no hook set
    EXPECT_EQ(d.Report->RepDesign(), nullptr);
    ASSERT_TRUE(d.Page);
    TZeqBand* detail = d.Page->Detail();
    detail->Perform(CM_DESIGNHITTEST, 0, MakePointParam(1, 1));
    Owned<TForm> source(new TForm(nullptr));
    TDragRecord drag{TDragMessage::dmDragEnter, source.get(), 1, 1};
    EXPECT_EQ(detail->Perform(CM_DRAG, 0, LPARAM(&drag)), 0);
    d.Page->PageSetup().SetCopies(2);
    d.Page->UpdateDataLists();
    EXPECT_TRUE(gLog.isEmpty());
}

} // namespace
