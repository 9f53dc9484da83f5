// The design overlay of a report: its controls, their places around the
// page, the hook that gives every designed report one, and what each button
// sends to the band manager, the fast label window and the run.
#include "DesignedReport.h"

#include "output/KivFile.h"
#include "output/KivUtil.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "report/ZeqCtrl.h"
#include "support/ReportTestSupport.h"

#include <QWidget>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using namespace doverlay;
using kivtest::Owned;

// Checks every overlay control against one table: caption, hint, bounds, glyph width and font, and
// that each is parented to the report while having no owner.
TEST(Overlay, DesignedReportGetsItsButtonsRulersAndVersionLabel)
{
    TDesignedReport d;
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o);
    ASSERT_TRUE(d.Page);
    // The two run buttons are the only table entries whose size depends on screen resolution; the
    // version label's width also depends on it.
    const int ppi = Screen().PixelsPerInch();
    const struct {
        TZeqNoScaleBtn* button;
        const char* caption;
        const char* hint;
        int left, top, width, height;
        int glyph;  // glyph size, 0 for none
    } cases[] = {
        {o->MinMaxButton(), "Min", "Minimize/Maximize Report", 0, 0, 35, 35, 0},
        {o->SelectButton(), "", "Select GroupPage", 35, 0, 35, 35, 24},
        {o->PageManButton(), "Band", "Band Manager", 70, 0, 35, 35, 0},
        {o->DataButton(), "Data", "Data Control", 105, 0, 35, 35, 0},
        {o->AutoLabelButton(), "Fast", "Fast Label Placement", 140, 0, 35, 35, 0},
        {o->RunButton(), "Run", "Run Report", 175, 0, 35, 35, 0},
        {o->Rep1Button(), "Overview", "Run Overview Report", 291, 0, ppi / 2 + 2, 17, 0},
        {o->Rep2Button(), "Diagnostic", "Run Diagnostic Report", 291, 17, ppi / 2 + 2, 17, 0},
        {o->LeftAlignButton(), "", "Align left Edges", 225, 0, 17, 17, 14},
        {o->CenterAlignButton(), "", "Align horizontal centers", 242, 0, 17, 17, 14},
        {o->RightAlignButton(), "", "Align right edges", 259, 0, 17, 17, 14},
        {o->PageCenterButton(), "", "Horizontal page center", 242, 17, 17, 17, 14},
    };
    // The six main buttons sit side by side at lefts 0, 35, ..., 175. The align buttons start at
    // 225 on a 17-pixel grid, with page center under center align. The run pair is stacked at 291,
    // with tops 0 and 17.
    for (const auto& c : cases) {
        // The null check comes before SCOPED_TRACE so that a missing button fails with its hint
        // instead of being dereferenced.
        ASSERT_TRUE(c.button) << c.hint;
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(c.button->Caption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(c.button->Hint(), QString::fromLatin1(c.hint));
        EXPECT_TRUE(c.button->ShowHint());
        // TRect takes left, top, right and bottom, so right and bottom are built from width and
        // height. For example, the Band button is 70,0 to 105,35.
        EXPECT_EQ(c.button->BoundsRect(), (TRect{c.left, c.top, c.left + c.width, c.top + c.height}));
        EXPECT_EQ(c.button->Glyph().Width(), c.glyph);
        EXPECT_EQ(c.button->Font().Name(), QStringLiteral("Arial"));
        EXPECT_EQ(c.button->Font().Size(), 7);
        // No owner, so the form does not own these controls; the freeing test below shows they go
        // away with the report they are parented to.
        EXPECT_EQ(c.button->Owner(), nullptr);
        EXPECT_EQ(c.button->Parent(), d.Report);
    }
    // At the common 96 ppi the width is 96 / 2 + 2 = 50, which pins an exact number for that case.
    EXPECT_EQ(o->Rep1Button()->Width(), ppi == 96 ? 50 : ppi / 2 + 2);
    // The four align buttons are told apart by Tag, numbered 0 to 3 in the order left, center,
    // right, page center.
    EXPECT_EQ(o->LeftAlignButton()->Tag(), 0);
    EXPECT_EQ(o->CenterAlignButton()->Tag(), 1);
    EXPECT_EQ(o->RightAlignButton()->Tag(), 2);
    EXPECT_EQ(o->PageCenterButton()->Tag(), 3);

    TLabel* version = o->VersionLabel();
    ASSERT_TRUE(version);
    // The caption is fixed text followed by KivVersion(), so it follows the library's version.
    EXPECT_EQ(version->Caption(), QStringLiteral("Kiv Reporter Pro Version ") + KivVersion());
    EXPECT_EQ(version->Font().Color(), clRed);
    EXPECT_EQ(version->Font().Name(), QStringLiteral("Arial"));
    // The label is three inches wide at screen resolution, which is 288 pixels at 96 ppi.
    EXPECT_EQ(version->Width(), 3 * ppi);
    EXPECT_EQ(version->Height(), 19);
    EXPECT_EQ(version->Owner(), nullptr);
    EXPECT_TRUE(version->Visible());
    ASSERT_TRUE(o->TopRuler());
    EXPECT_FALSE(o->TopRuler()->Vertical());
    ASSERT_TRUE(o->LeftRuler());
    // The left ruler, like the buttons, is parented to the report.
    EXPECT_EQ(o->LeftRuler()->Parent(), d.Report);

    // None of it belongs to the designed form: the form file does not hold it.
    const QString text = WriteFormText(d.Form);
    // The page is streamed with the form, but no overlay class may appear in the text.
    EXPECT_TRUE(text.contains(QStringLiteral("TZeqGrouppage")));
    for (const char* cls : {"TZeqNoScaleBtn", "TZeqRuler", "TLabel"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(cls))) << cls;
}

TEST(Overlay, OnlyReportsMadeWhileTheHookIsInstalledGetOne)
{
    // false builds the report without a page, as the no-page test below asserts; the overlay is
    // made all the same.
    TDesignedReport d(false);
    EXPECT_TRUE(d.Overlay());

    // Uninstalling while the overlay's own hook is set clears it, so reports made afterwards get
    // no design object.
    ZeqRepDsUninstall();
    EXPECT_EQ(ZeqDesignCreate, nullptr);
    auto bare = new TZeqReport(d.Form);
    EXPECT_EQ(bare->RepDesign(), nullptr);
    // A report without a design object must still take resizing and minimising without touching
    // one.
    bare->SetBounds(0, 0, 300, 100);  // the hook calls are skipped
    bare->SetMinimized(true);

    // Taking it out leaves someone else's hook alone.
    static int others = 0;
    ZeqDesignCreate = [](TZeqReport*) { ++others; };
    // Uninstall only clears the overlay's own hook; a foreign one stays in place.
    ZeqRepDsUninstall();
    EXPECT_NE(ZeqDesignCreate, nullptr);

    // Installing replaces the foreign hook, so the next report gets an overlay and others stays 0.
    ZeqRepDsInstall();
    auto again = new TZeqReport(d.Form);
    EXPECT_TRUE(dynamic_cast<TZeqReportDesign*>(again->RepDesign()));
    EXPECT_EQ(others, 0);

    // Not under design: no overlay.
    auto* plain = new TForm(nullptr);
    // Even with the hook installed, a report whose form is not under design gets no overlay.
    auto* runtime = new TZeqReport(plain);
    EXPECT_EQ(runtime->RepDesign(), nullptr);
    // Freeing plain also frees runtime, which was created with plain as its owner.
    plain->Free();
}

TEST(Overlay, ADroppedReportsPageTakesItsPlaceAndTheRulersTheirsWithoutAResize)
{
    TDesignedReport d;  // dropped at 400 by 200, nothing resized since
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o && d.Page);
    TZeqPage* p = d.Page;
    // The page sits right of the 35-pixel button column and 55 pixels down, which is 35 of buttons
    // plus 20 of ruler. It is 55 narrower and 75 shorter than the report: 35,55 to 380,180 for a
    // 400 by 200 report.
    EXPECT_EQ(p->BoundsRect(), (TRect{35, 55, 35 + 400 - 55, 55 + 200 - 75}));
    // The top ruler is 20 pixels high, directly above the page, and shifted 2 pixels in because
    // the page is framed.
    EXPECT_EQ(o->TopRuler()->BoundsRect(), (TRect{p->Left() + 2, p->Top() - 20, p->Left() + 2 + p->Width(), p->Top()}));
    // The left ruler ends exactly at the page's left edge.
    EXPECT_EQ(o->LeftRuler()->Left(), p->Left() - o->LeftRuler()->Width());
    // The left ruler holds one sub-ruler per band of the page.
    EXPECT_EQ(o->LeftRuler()->Rulers().size(), p->Bands().size());
    // Once the bands are made, the designer hears of the new page once.
    EXPECT_EQ(d.Host->ModifiedCount(), 1);
}

TEST(Overlay, RulersAndLabelFollowThePageAndTheReportsSize)
{
    TDesignedReport d;
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o && d.Page);
    // Resize, change units, then call PositionButtons once; the checks below show that call
    // carries the new size and units to the rulers and the label.
    d.Report->SetBounds(0, 0, 900, 500);
    d.Page->PageSetup().SetUnits(unitMiliMeters);
    d.Report->PositionButtons();
    TZeqPage* p = d.Page;

    // Framed page: the ruler starts two pixels in, right above the page.
    EXPECT_EQ(o->TopRuler()->BoundsRect(), (TRect{p->Left() + 2, p->Top() - 20, p->Left() + 2 + p->Width(), p->Top()}));
    EXPECT_EQ(o->TopRuler()->Units(), unitMiliMeters);
    EXPECT_EQ(o->TopRuler()->StartPixels(), 0);
    EXPECT_EQ(o->LeftRuler()->Left(), p->Left() - o->LeftRuler()->Width());
    EXPECT_EQ(o->LeftRuler()->Top(), p->Top());
    ASSERT_FALSE(o->LeftRuler()->Rulers().empty());
    EXPECT_EQ(o->LeftRuler()->Rulers().front()->Units(), unitMiliMeters);
    // The label is pinned 19 pixels above the report's bottom (500 - 19 = 481) and level with the
    // page's left edge at 35.
    EXPECT_EQ(o->VersionLabel()->Top(), 500 - 19);
    EXPECT_EQ(o->VersionLabel()->Left(), 35);

    // Without a frame, the next PositionButtons drops the 2-pixel inset, and the ruler's units
    // follow the page setup again.
    d.Page->SetBorderStyle(TBorderStyle::bsNone);
    d.Page->PageSetup().SetUnits(unitCentiMeters);
    d.Report->PositionButtons();
    EXPECT_EQ(o->TopRuler()->Left(), p->Left());
    EXPECT_EQ(o->TopRuler()->Units(), unitCentiMeters);

    // Minimised: the label hides and the button offers to restore.
    d.Report->SetMinimized(true);
    EXPECT_FALSE(o->VersionLabel()->Visible());
    EXPECT_EQ(o->MinMaxButton()->Caption(), QStringLiteral("Max"));
    // While minimised, the Min/Max button keeps its corner place.
    EXPECT_EQ(o->MinMaxButton()->BoundsRect(), (TRect{0, 0, 35, 35}));
    // A click restores the report, shows the label again at the bottom and resets the caption.
    o->MinMaxButton()->Click();
    EXPECT_FALSE(d.Report->Minimized());
    EXPECT_TRUE(o->VersionLabel()->Visible());
    EXPECT_EQ(o->VersionLabel()->Top(), d.Report->Height() - 19);
    EXPECT_EQ(o->MinMaxButton()->Caption(), QStringLiteral("Min"));

    // The resolution reaches both rulers; the hairlines follow the mouse.
    d.Report->SetPixelsPerInch(120);
    // RedrawRuler passes the report's resolution to the top ruler and to each band ruler.
    o->RedrawRuler();
    EXPECT_EQ(o->TopRuler()->PixelsPerInch(), 120);
    EXPECT_EQ(o->LeftRuler()->Rulers().front()->PixelsPerInch(), 120);
    // The point is in band coordinates. The top ruler takes x as given, 33, while the left ruler
    // adds the band's Top to y.
    d.Page->Detail()->Perform(CM_DESIGNHITTEST, 0, MakePointParam(33, 4));
    EXPECT_EQ(o->TopRuler()->CrossHairPosition(), 33);
    EXPECT_EQ(o->LeftRuler()->CrossHairPosition(), d.Page->Detail()->Top() + 4);
}

// Registers a page editor that makes a logging band manager window, as the
// real page editor makes the band manager; the registry is cleared afterwards.
struct TManagerEditor {
    // Counts Edit calls in this test; the constructor resets it.
    static inline int Edits = 0;
    // Makes a hidden window owned by the Application and hands it to the page as its band manager.
    class TEditor : public TComponentEditor {
    public:
        using TComponentEditor::TComponentEditor;
        void Edit() override
        {
            ++Edits;
            auto page = dynamic_cast<TZeqPage*>(Component());
            auto window = new TManagerWindow(&Application());
            window->SetVisible(false);
            page->SetPageManager(window);
        }
    };
    TManagerEditor()
    {
        Edits = 0;
        // Registered for TZeqGrouppage, which is the class the overlay's page is streamed as.
        RegisterComponentEditor(TZeqGrouppage::StaticClassInfo(), ComponentEditorOf<TEditor>());
    }
    // Clearing the registry keeps this editor out of later tests.
    ~TManagerEditor() { ClearDesignRegistry(); }
};

// Null when the page has no band manager or one of another class.
TManagerWindow* ManagerOf(TZeqPage* page) { return dynamic_cast<TManagerWindow*>(page->PageManager()); }

TEST(Overlay, BandButtonMakesTheBandManagerOnceThroughTheDoubleClickAndShowsIt)
{
    TManagerEditor editor;
    TDesignedReport d;
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o && d.Page);

    // Made hidden, and hidden again by the overlay.
    o->CreatePageManager();
    ASSERT_TRUE(ManagerOf(d.Page));
    EXPECT_FALSE(ManagerOf(d.Page)->Visible());
    EXPECT_EQ(TManagerEditor::Edits, 1);

    // The first Band click shows the manager and refreshes its variable list.
    o->PageManButton()->Click();
    TManagerWindow* manager = ManagerOf(d.Page);
    EXPECT_TRUE(manager->Visible());
    EXPECT_EQ(manager->Log.back(), QStringLiteral("+9"));  // the variable list was refreshed
    manager->Hide();
    manager->Log.clear();
    // A second click reuses the window: no new edit, the same pointer, and shown again with a
    // fresh refresh.
    o->PageManButton()->Click();
    EXPECT_EQ(TManagerEditor::Edits, 1);
    EXPECT_EQ(ManagerOf(d.Page), manager);
    EXPECT_TRUE(manager->Visible());
    ASSERT_FALSE(manager->Log.isEmpty());
    EXPECT_EQ(manager->Log.back(), QStringLiteral("+9"));
    // The manager is owned by the Application, not the report, so the test frees it.
    manager->Free();
}

TEST(Overlay, ButtonsPostTheirMessagesToTheBandManager)
{
    TManagerEditor editor;
    TDesignedReport d;
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o && d.Page);
    const struct {
        const char* name;
        std::function<void()> press;
        QStringList expected;
    } cases[] = {
        {"select, left", [o] { o->SelectButton()->MouseUp(TMouseButton::mbLeft, 0, 3, 3); },
         {"+5", "down", "up", "key 122"}},
        {"select, right", [o] { o->SelectButton()->MouseUp(TMouseButton::mbRight, 0, 3, 3); },
         {"+5", "down", "up", "key 122"}},
        {"data", [o] { o->DataButton()->Click(); }, {"+8"}},
        {"overview", [o] { o->Rep1Button()->Click(); }, {"+11"}},
        {"diagnostic", [o] { o->Rep2Button()->Click(); }, {"+12"}},
    };
    // The first case finds no manager yet; its press makes one, and the later cases reuse it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deliver anything left from the previous case before the log is cleared, so each case
        // sees only its own messages.
        Application().ProcessMessages();
        if (TManagerWindow* m = ManagerOf(d.Page))
            m->Log.clear();
        c.press();
        TManagerWindow* manager = ManagerOf(d.Page);
        ASSERT_TRUE(manager);
        EXPECT_TRUE(manager->Log.isEmpty());  // posted, not sent
        // The posted messages arrive only when the queue is processed.
        Application().ProcessMessages();
        EXPECT_EQ(manager->Log, c.expected);
        // Unlike the Band button, these presses leave the manager hidden.
        EXPECT_FALSE(manager->Visible());
    }
    // All five presses share the one manager made by the first.
    EXPECT_EQ(TManagerEditor::Edits, 1);
    ManagerOf(d.Page)->Free();
}

TEST(Overlay, WithoutABandManagerOrAPageTheButtonsDoNothing)
{
    // No page editor ran: no band manager, nothing posted or shown.
    {
        TDesignedReport d;
        TZeqReportDesign* o = d.Overlay();
        ASSERT_TRUE(o && d.Page);
        // Recording the queue length makes any post show up as a rise.
        const int pending = Application().PendingMessages();
        o->SelectButton()->MouseUp(TMouseButton::mbLeft, 0, 1, 1);
        o->DataButton()->Click();
        o->Rep1Button()->Click();
        o->Rep2Button()->Click();
        o->PageManButton()->Click();
        EXPECT_EQ(d.Page->PageManager(), nullptr);
        EXPECT_EQ(Application().PendingMessages(), pending);
    }
    // No page at all: only Min/Max works.
    TManagerEditor editor;
    TDesignedReport d(false);
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o);
    ASSERT_EQ(d.Report->Page(), nullptr);
    // With no page, every page-bound button must return quietly.
    for (TZeqNoScaleBtn* b : {o->PageManButton(), o->DataButton(), o->AutoLabelButton(), o->Rep1Button(),
                              o->LeftAlignButton(), o->PageCenterButton()})
        b->Click();
    o->SelectButton()->MouseUp(TMouseButton::mbLeft, 0, 1, 1);
    o->CreatePageManager();
    o->RedrawRuler();
    // No page means the editor is never reached.
    EXPECT_EQ(TManagerEditor::Edits, 0);
    // Only Min/Max still acts.
    o->MinMaxButton()->Click();
    EXPECT_TRUE(d.Report->Minimized());
}

// The fast label window stands in for the real one through the hooks.
struct TFastHooks {
    // Counters for window creation and list refills, reset by the constructor.
    static inline int Made = 0, Fills = 0;
    static inline QStringList Drops;
    // The child form of the last window made; the overlay accepts it as a drag source.
    static inline TPersistent* List = nullptr;
    TFastHooks()
    {
        Made = Fills = 0;
        Drops.clear();
        DropLabelsCreate = [](TZeqPage*) -> TForm* {
            ++Made;
            auto window = new TForm(&Application());
            window->SetVisible(false);
            List = new TForm(window);  // stands for its variable list
            return window;
        };
        DropLabelsFillComboBoxes = [](TForm*) { ++Fills; };
        DropLabelsSList = [](TForm*) { return List; };
        // Logs the band's name and the drop point.
        DropLabelsDrop = [](TForm*, TZeqBand* band, int x, int y) {
            Drops << QStringLiteral("%1 %2 %3").arg(band->Name()).arg(x).arg(y);
        };
    }
    // Clearing the hooks keeps later tests on the no-window path.
    ~TFastHooks()
    {
        DropLabelsCreate = nullptr;
        DropLabelsFillComboBoxes = nullptr;
        DropLabelsSList = nullptr;
        DropLabelsDrop = nullptr;
    }
};

TEST(Overlay, FastButtonOpensOneFastLabelWindowWhoseListAloneDropsOnBands)
{
    TFastHooks hooks;
    TDesignedReport d;
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o && d.Page);
    TZeqBand* detail = d.Page->Detail();
    Owned<TForm> stranger(new TForm(nullptr));

    // Before the window exists nothing can be dropped.
    TDragRecord drag{TDragMessage::dmDragMove, stranger.get(), 6, 8};
    // CM_DRAG answers 0 to refuse a drag and 1 to accept it.
    EXPECT_EQ(detail->Perform(CM_DRAG, 0, LPARAM(&drag)), 0);

    o->AutoLabelButton()->Click();
    o->AutoLabelButton()->Click();
    // Two clicks make one window but refill its lists on both.
    EXPECT_EQ(TFastHooks::Made, 1);
    EXPECT_EQ(TFastHooks::Fills, 2);
    ASSERT_TRUE(o->DropForm());
    EXPECT_TRUE(o->DropForm()->Visible());

    // With the window open, a foreign source is still refused; only the window's list is accepted,
    // as the next check shows.
    EXPECT_EQ(detail->Perform(CM_DRAG, 0, LPARAM(&drag)), 0);
    drag.Source = TFastHooks::List;
    EXPECT_EQ(detail->Perform(CM_DRAG, 0, LPARAM(&drag)), 1);
    drag.Kind = TDragMessage::dmDragDrop;
    // A drop from the list is logged, while one from the stranger is ignored. That leaves the
    // single entry of the detail band's name plus 6 8.
    detail->Perform(CM_DRAG, 0, LPARAM(&drag));
    drag.Source = stranger.get();
    detail->Perform(CM_DRAG, 0, LPARAM(&drag));
    EXPECT_EQ(TFastHooks::Drops, QStringList({detail->Name() + QStringLiteral(" 6 8")}));

    // The window freed elsewhere is forgotten; the next click makes another.
    o->DropForm()->Free();
    EXPECT_EQ(o->DropForm(), nullptr);
    // Once the window is gone, its old list is no longer accepted.
    EXPECT_FALSE(o->ZeqDropOK(TFastHooks::List));
    o->AutoLabelButton()->Click();
    EXPECT_EQ(TFastHooks::Made, 2);

    // The overlay frees its window with the report.
    struct TWatch : TComponent {
        // Set when a component this watcher is notified about is freed.
        bool Gone = false;
        TWatch() : TComponent(nullptr) {}
        void Notification(TComponent* c, TOperation op) override
        {
            TComponent::Notification(c, op);
            if (op == TOperation::opRemove)
                Gone = true;
        }
    };
    Owned<TWatch> watch(new TWatch);
    // Ask to be told when the drop window is freed.
    watch->FreeNotification(o->DropForm());
    d.Report->Free();
    EXPECT_TRUE(watch->Gone);
}

TEST(Overlay, RunButtonRunsOnScreenWithLeftPromptsWithRightAndIgnoresMiddle)
{
    TDesignedReport d;
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o && d.Page);
    // Static so that the capture-free handlers below can reach them.
    static int prompts = 0, previews = 0;
    prompts = previews = 0;
    d.Report->OnPromptPrint = [](TZeqPage*, bool& result) {
        ++prompts;
        // Declining the prompt means a right click ends at the prompt, without a preview.
        result = false;
    };
    // the preview handler owns the page file it is given
    static std::vector<std::unique_ptr<TKivKivFile>> previewed;
    struct TPreviewHook {
        // The previous preview hook is kept and put back by the destructor.
        TZeqOverrideEvent Old = CustomPreview;
        TPreviewHook()
        {
            CustomPreview = [](TZeqPage* page) {
                ++previews;
                // The handler takes the page's file, so this vector owns it.
                previewed.emplace_back(page->TakeKivFile());
            };
        }
        ~TPreviewHook() { CustomPreview = Old; }
    } preview;

    // A middle click must neither prompt nor preview.
    o->RunButton()->MouseUp(TMouseButton::mbMiddle, 0, 1, 1);
    EXPECT_EQ(prompts + previews, 0);
    EXPECT_FALSE(d.Report->DesignPreview());

    o->RunButton()->MouseUp(TMouseButton::mbRight, 0, 1, 1);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(previews, 0);
    EXPECT_FALSE(d.Report->DesignPreview());

    // A left click runs on screen without prompting: the design preview flag is set and the
    // preview hook runs once.
    o->RunButton()->MouseUp(TMouseButton::mbLeft, 0, 1, 1);
    EXPECT_TRUE(d.Report->DesignPreview());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(previews, 1);
    // Free the taken files before the static vector outlives the test.
    previewed.clear();
}

TEST(Overlay, FreeingTheReportFreesTheOverlayAndItsControls)
{
    TDesignedReport d;
    TZeqReportDesign* o = d.Overlay();
    ASSERT_TRUE(o);
    const int children = d.Report->ControlCount();
    EXPECT_GE(children, 16);  // twelve buttons, label, two rulers, the page
    struct TWatch : TComponent {
        int Gone = 0;
        TWatch() : TComponent(nullptr) {}
        void Notification(TComponent* c, TOperation op) override
        {
            TComponent::Notification(c, op);
            if (op == TOperation::opRemove)
                ++Gone;
        }
    };
    Owned<TWatch> watch(new TWatch);
    // Three different kinds of control are watched: a button, the label and a ruler.
    watch->FreeNotification(o->RunButton());
    watch->FreeNotification(o->VersionLabel());
    watch->FreeNotification(o->LeftRuler());
    d.Report->Free();
    // Each of the three is freed exactly once along with the report.
    EXPECT_EQ(watch->Gone, 3);
}

} // namespace

namespace {

TEST(Overlay, TheFormDesignerRunsTheEditorOfADoubleClickedComponent)
{
    // Static so the local editor class, which cannot capture locals, can log to it.
    static QStringList edited;
    edited.clear();
    class TLogEditor : public TComponentEditor {
    public:
        using TComponentEditor::TComponentEditor;
        void Edit() override { edited << Component()->ClassName(); }
    };
    // Registered for TControl, and the result below shows subclasses such as the band and the
    // report match it.
    RegisterComponentEditor(TControl::StaticClassInfo(), ComponentEditorOf<TLogEditor>());
    {
        TDesignedReport d;
        ASSERT_TRUE(d.Page);
        SendMessage(d.Page->Detail()->Handle(), WM_LBUTTONDBLCLK);
        SendMessage(d.Form->Handle(), WM_LBUTTONDBLCLK);  // the form itself: not taken
        SendMessage(d.Overlay()->RunButton()->Handle(), WM_LBUTTONDBLCLK);  // not designed
        // Posted rather than sent, so the queued path is checked as well.
        PostMessage(d.Report->Handle(), WM_LBUTTONDBLCLK);
        Application().ProcessMessages();
        // Only the band and the report are edited, in that order.
        EXPECT_EQ(edited, QStringList({"TZeqBand", "TZeqReport"}));
    }
    // Keeps the TControl editor out of later tests.
    ClearDesignRegistry();
}

} // namespace

namespace {

TEST(Overlay, AShownDesignedFormShowsTheReportsOverlayAndBands)
{
    TDesignedReport d;
    ASSERT_TRUE(d.Overlay() && d.Page);
    ASSERT_FALSE(d.Report->Visible());  // a report never shows at run time
    d.Form->SetBounds(0, 0, 500, 300);
    // The report itself stays hidden, yet showing the form shows the overlay's widgets and the
    // band.
    d.Form->Show();
    QWidget* button = d.Overlay()->RunButton()->Widget();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    // The button's hint becomes its widget's tooltip.
    EXPECT_EQ(button->toolTip(), QStringLiteral("Run Report"));
    QWidget* band = d.Page->Detail()->Widget();
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->isVisible());
    d.Form->Hide();
}

} // namespace
