// Component lifetime, notifications, controls, events, the class registry
// and the application's message queue and exception handler.
#include "TestComponents.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

using namespace kiv;
using namespace kivtest;

namespace {

// Records what it is told about other components.
class TListener : public TComponent {
public:
    using TComponent::TComponent;
    // Every notification in order of arrival, with its component and operation.
    std::vector<std::pair<TComponent*, TOperation>> Heard;

protected:
    void Notification(TComponent* c, TOperation op) override
    {
        TComponent::Notification(c, op);
        Heard.emplace_back(c, op);
    }
};

// A windowed control that records the user messages it handles.
class TMsgPanel : public TWinControl {
public:
    // The log is not owned and must outlive the panel.
    explicit TMsgPanel(TComponent* owner, std::vector<unsigned>* log) : TWinControl(owner), FLog(log) {}
    void WndProc(TMessage& m) override
    {
        // Only the user range below CM_BASE is handled here; anything else goes to the base
        // WndProc. The message is logged before it is acted on, so one that throws or aborts still
        // appears in the log.
        if (m.Msg >= WM_USER && m.Msg < CM_BASE) {
            FLog->push_back(m.Msg);
            // WM_USER + 1 throws an ordinary exception, WM_USER + 2 aborts silently and WM_USER +
            // 3 posts WM_USER + 4.
            if (m.Msg == WM_USER + 1)
                throw EInvalidOperation(QStringLiteral("boom"));
            if (m.Msg == WM_USER + 2)
                Abort();
            if (m.Msg == WM_USER + 3)  // posts a follow-up while handled
                PostMessage(Handle(), WM_USER + 4, 0, 0);
            // The result is the sum of the parameters, so a send with 3 and 4 returns 7.
            m.Result = LRESULT(m.WParam + m.LParam);
            return;
        }
        TWinControl::WndProc(m);
    }

private:
    std::vector<unsigned>* FLog;
};

// Counts the visibility and font change messages a control sees.
class TWatchLabel : public TControl {
public:
    using TControl::TControl;
    int VisibleMessages = 0;
    int FontMessages = 0;
    // Counts the messages and always passes them on, so the control still behaves normally.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == CM_VISIBLECHANGED)
            ++VisibleMessages;
        if (m.Msg == CM_FONTCHANGED)
            ++FontMessages;
        TControl::WndProc(m);
    }
};

class ComponentModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestClasses();
        LiveItems = 0;
    }
    void TearDown() override
    {
        // Clears any exception handler a test set, and flushes messages left in the queue so they
        // cannot reach later tests, before checking that no test instance is left.
        Application().OnException = nullptr;
        Application().ProcessMessages();
        EXPECT_EQ(LiveItems, 0);
    }
};

} // namespace

TEST_F(ComponentModel, FreeingTheOwnerFreesOwnedComponentsWhileTheyAreWhole)
{
    auto* form = new TComponent(nullptr);
    auto* listener = new TListener(form);
    auto* item = new TTestItem(form);
    // Only TTestItems are counted, so the listener is not among the 2.
    new TTestItem(item);  // owned by an owned component
    EXPECT_EQ(LiveItems, 2);
    form->Free();
    EXPECT_EQ(LiveItems, 0);
    (void)listener;
}

TEST_F(ComponentModel, OwnerComponentsHearOfInsertAndRemove)
{
    auto* form = new TComponent(nullptr);
    auto* listener = new TListener(form);
    auto* item = new TTestItem(form);
    auto* other = new TComponent(nullptr);
    // The listener heard the insert when the item was created in form and hears the removal now.
    // It hears nothing of the insert into other, or of the later Free.
    other->InsertComponent(item);  // moves it: removed from form
    ASSERT_EQ(listener->Heard.size(), 2u);
    EXPECT_EQ(listener->Heard[0], std::make_pair(static_cast<TComponent*>(item), TOperation::opInsert));
    EXPECT_EQ(listener->Heard[1], std::make_pair(static_cast<TComponent*>(item), TOperation::opRemove));
    item->Free();
    EXPECT_EQ(listener->Heard.size(), 2u);
    other->Free();
    form->Free();
}

TEST_F(ComponentModel, FreeNotificationClearsReferencesAcrossOwnersBothWays)
{
    auto* form1 = new TComponent(nullptr);
    auto* form2 = new TComponent(nullptr);
    auto* a = new TTestItem(form1);
    auto* b = new TTestItem(form2);
    // The two items have different owners, so only the free-notification links set up by SetBuddy
    // connect them.
    a->SetBuddy(b);
    b->SetBuddy(a);
    b->Free();
    EXPECT_EQ(a->Buddy(), nullptr);
    // The link went both ways: freeing A now touches nothing freed.
    a->Free();
    form1->Free();
    form2->Free();
}

TEST_F(ComponentModel, SiblingsAreMarkedDestroyingBeforeTheFirstGoes)
{
    // Freed last to first: when the first teardown runs, the sibling that is
    // still alive already knows that the form is going.
    auto* form = new TComponent(nullptr);
    auto* sibling = new TTestItem(form);
    bool flagged = false;
    // Created after the sibling, the probe is freed first because owned components go last to
    // first. At that point it checks that both it and the sibling are already flagged.
    struct TProbe : TComponent {
        TComponent* Other;
        bool* Flag;
        TProbe(TComponent* o, TComponent* other, bool* f) : TComponent(o), Other(other), Flag(f) {}
        void BeforeDestruction() override
        {
            *Flag = HasState(csDestroying) && Other->HasState(csDestroying);
            TComponent::BeforeDestruction();
        }
    };
    new TProbe(form, sibling, &flagged);
    form->Free();
    EXPECT_TRUE(flagged);
}

TEST_F(ComponentModel, DesigningStateReachesOwnedComponents)
{
    auto* form = new TComponent(nullptr);
    auto* item = new TTestItem(form);
    // The designing state is passed down both when set and when cleared.
    form->SetDesigning(true);
    EXPECT_TRUE(item->HasState(csDesigning));
    form->SetDesigning(false);
    EXPECT_FALSE(item->HasState(csDesigning));
    form->Free();
}

TEST_F(ComponentModel, ControlsLiveInTheirParentAndGoWithIt)
{
    auto* form = new TForm(nullptr);
    auto* otherOwner = new TComponent(nullptr);
    // Both panels are owned by form but chained as form, panel, inner. The label is owned
    // elsewhere and parented to inner.
    auto* panel = new TTestPanel(form);
    auto* inner = new TTestPanel(form);
    auto* label = new TTestLabel(otherOwner);
    panel->SetParent(form);
    inner->SetParent(panel);
    label->SetParent(inner);
    // ControlCount counts direct children only (panel holds inner), while ContainsControl also
    // finds the label one level deeper.
    EXPECT_EQ(panel->ControlCount(), 1);
    EXPECT_TRUE(panel->ContainsControl(label));
    EXPECT_FALSE(inner->ContainsControl(panel));
    // A control cannot hold its own ancestor.
    EXPECT_THROW(panel->SetParent(inner), EInvalidOperation);
    EXPECT_EQ(panel->Parent(), form);

    // A freed child leaves its parent's list.
    auto* extra = new TTestLabel(form);
    extra->SetParent(panel);
    EXPECT_EQ(panel->ControlCount(), 2);
    extra->Free();
    EXPECT_EQ(panel->ControlCount(), 1);

    // Freeing a parent frees its children, whoever owns them.
    panel->Free();
    EXPECT_EQ(otherOwner->ComponentCount(), 0);
    EXPECT_EQ(form->ComponentCount(), 0);
    EXPECT_EQ(form->ControlCount(), 0);
    otherOwner->Free();
    form->Free();
}

TEST_F(ComponentModel, BoundsVisibilityAndParentFont)
{
    auto* form = new TForm(nullptr);
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    auto* label = new TWatchLabel(form);
    label->SetParent(panel);
    // SetBounds takes left, top, width and height, so the right edge is 5 + 70 = 75 and the bottom
    // is 6 + 80 = 86. SetWidth keeps the left edge, giving 5 + 10 = 15.
    label->SetBounds(5, 6, 70, 80);
    EXPECT_EQ(label->BoundsRect(), Rect(5, 6, 75, 86));
    label->SetWidth(10);
    EXPECT_EQ(label->BoundsRect(), Rect(5, 6, 15, 86));

    // Showing needs every parent visible; a form starts hidden.
    EXPECT_TRUE(label->Visible());
    EXPECT_FALSE(label->Showing());
    form->Show();
    EXPECT_TRUE(label->Showing());
    label->Hide();
    // A second Hide on a hidden control sends no further visibility message.
    label->Hide();
    EXPECT_EQ(label->VisibleMessages, 1);

    // A parent's font reaches children that use it, down the tree.
    panel->Font().SetName(QStringLiteral("Courier New"));
    EXPECT_FALSE(panel->ParentFont());
    EXPECT_EQ(label->Font().Name(), "Courier New");
    EXPECT_TRUE(label->ParentFont());
    label->Font().SetSize(20);
    EXPECT_FALSE(label->ParentFont());
    panel->Font().SetName(QStringLiteral("Arial"));
    EXPECT_EQ(label->Font().Name(), "Courier New");
    label->SetParentFont(true);
    EXPECT_EQ(label->Font().Name(), "Arial");
    EXPECT_EQ(label->Font().Size(), panel->Font().Size());
    form->Free();
}

TEST_F(ComponentModel, EventsKeepTheirHandlerName)
{
    TEvent<TPersistent*, bool&> ev;
    EXPECT_FALSE(ev.Assigned());
    bool r = false;
    ev(nullptr, r);  // unassigned: nothing happens

    THandlerTable table;
    int calls = 0;
    // Handlers are stored by name together with their parameter types. Bind fails on a different
    // signature or a missing name, and matches names regardless of case. HandlerName keeps the
    // spelling used at registration.
    table.Add<TPersistent*, bool&>(QStringLiteral("Ask"), [&](TPersistent*, bool& res) {
        ++calls;
        res = true;
    });
    table.Add<TPersistent*>(QStringLiteral("Notify"), [&](TPersistent*) { ++calls; });
    EXPECT_FALSE(ev.Bind(table, QStringLiteral("Notify")));  // another signature
    EXPECT_FALSE(ev.Bind(table, QStringLiteral("Missing")));
    ASSERT_TRUE(ev.Bind(table, QStringLiteral("ask")));
    EXPECT_EQ(ev.HandlerName(), "Ask");
    ev(nullptr, r);
    EXPECT_TRUE(r);
    EXPECT_EQ(calls, 1);

    // A callable assigned directly has no handler name, and assigning nullptr unassigns the event.
    ev = [](TPersistent*, bool&) {};
    EXPECT_TRUE(ev.Assigned());
    EXPECT_EQ(ev.HandlerName(), "");
    ev = nullptr;
    EXPECT_FALSE(ev.Assigned());
}

TEST_F(ComponentModel, ClassRegistryFindsByNameAndRefusesAClash)
{
    // The lookup ignores case. FindClass returns nullptr for an unknown name, while GetClass
    // throws.
    EXPECT_EQ(FindClass(QStringLiteral("ttestitem")), &TTestItem::StaticClassInfo());
    EXPECT_EQ(FindClass(QStringLiteral("TNoSuch")), nullptr);
    EXPECT_THROW(GetClass(QStringLiteral("TNoSuch")), EComponentError);
    // A different table under a registered name is refused, while the same table again is
    // accepted.
    static const TClassInfo impostor(QStringLiteral("TTestItem"), &TComponent::StaticClassInfo());
    EXPECT_THROW(RegisterClass(impostor), EComponentError);
    RegisterClass(TTestItem::StaticClassInfo());  // the same table again: fine

    // Properties of a class include its bases', in order.
    const auto props = TTestLabel::StaticClassInfo().Properties();
    ASSERT_GE(props.size(), 3u);
    // Tag comes first, from a base class, and OnClick comes last, from TTestLabel itself.
    EXPECT_EQ(props.front()->Name, "Tag");
    EXPECT_EQ(props.back()->Name, "OnClick");
    // FindProperty also ignores case and finds the inherited Font.
    EXPECT_NE(TTestLabel::StaticClassInfo().FindProperty(QStringLiteral("font")), nullptr);
    EXPECT_TRUE(TTestLabel::StaticClassInfo().InheritsFrom(TControl::StaticClassInfo()));
}

TEST_F(ComponentModel, PostQueuesSendCallsAtOnce)
{
    std::vector<unsigned> log;
    auto* panel = new TMsgPanel(nullptr, &log);
    const HWND h = panel->Handle();
    // The posted message waits for ProcessMessages, while the sent one is handled at once, so the
    // log order is 11, then 10.
    EXPECT_TRUE(PostMessage(h, WM_USER + 10, 1, 2));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(SendMessage(h, WM_USER + 11, 3, 4), 7);
    EXPECT_EQ(log, (std::vector<unsigned>{WM_USER + 11}));
    Application().ProcessMessages();
    EXPECT_EQ(log, (std::vector<unsigned>{WM_USER + 11, WM_USER + 10}));
    panel->Free();
}

TEST_F(ComponentModel, MessagesToAFreedTargetAreDropped)
{
    std::vector<unsigned> log;
    auto* panel = new TMsgPanel(nullptr, &log);
    const HWND h = panel->Handle();
    PostMessage(h, WM_USER + 10);
    // The panel is freed with its message still queued. ProcessMessages drops it, leaving the
    // queue empty.
    panel->Free();
    Application().ProcessMessages();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Application().PendingMessages(), 0);
    // The dead handle is refused and never given to another control.
    EXPECT_FALSE(PostMessage(h, WM_USER + 10));
    EXPECT_EQ(SendMessage(h, WM_USER + 10), 0);
    auto* next = new TMsgPanel(nullptr, &log);
    // Handles are not reused, so a stale handle cannot reach a new control.
    EXPECT_NE(next->Handle(), h);
    next->Free();
}

TEST_F(ComponentModel, HandlerExceptionsReachTheApplicationAndAbortIsSilent)
{
    std::vector<QString> shown;
    Application().OnException = [&](TPersistent*, const Exception& e) { shown.push_back(e.Message()); };
    std::vector<unsigned> log;
    auto* panel = new TMsgPanel(nullptr, &log);
    // WM_USER + 1 shows "boom", WM_USER + 2 aborts without showing anything and WM_USER + 10 runs
    // normally. All three are logged.
    PostMessage(panel->Handle(), WM_USER + 1);
    PostMessage(panel->Handle(), WM_USER + 2);
    PostMessage(panel->Handle(), WM_USER + 10);
    EXPECT_NO_THROW(Application().ProcessMessages());
    EXPECT_EQ(log.size(), 3u);  // the failures did not stop the queue
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("boom")}));
    // A sent message's exception also goes to the application handler rather than to the caller.
    EXPECT_NO_THROW(SendMessage(panel->Handle(), WM_USER + 1));
    EXPECT_EQ(shown.size(), 2u);
    panel->Free();

    // Non-system exceptions are shown with their text.
    try {
        throw std::runtime_error("plain");
    } catch (...) {
        Application().HandleException();
    }
    EXPECT_EQ(shown.back(), "plain");
    // A failing handler does not escape either.
    Application().OnException = [](TPersistent*, const Exception&) { throw std::logic_error("x"); };
    try {
        throw Exception(QStringLiteral("y"));
    } catch (...) {
        EXPECT_NO_THROW(Application().HandleException());
    }
}

TEST_F(ComponentModel, MessagesPostedWhileProcessingWaitForTheNextRound)
{
    std::vector<unsigned> log;
    auto* panel = new TMsgPanel(nullptr, &log);
    PostMessage(panel->Handle(), WM_USER + 3);
    // WM_USER + 4, posted while WM_USER + 3 is handled, is left for the second ProcessMessages.
    Application().ProcessMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), WM_USER + 3u);
    Application().ProcessMessages();
    EXPECT_EQ(log.back(), WM_USER + 4u);
    EXPECT_EQ(Application().PendingMessages(), 0);
    panel->Free();
}

TEST_F(ComponentModel, QtEventLoopDeliversPostedMessages)
{
    std::vector<unsigned> log;
    auto* panel = new TMsgPanel(nullptr, &log);
    PostMessage(panel->Handle(), WM_USER + 10);
    // Qt's own event processing also delivers the queue, without ProcessMessages.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<unsigned>{WM_USER + 10}));
    panel->Free();
}

TEST_F(ComponentModel, APlainDeleteStillUnlinksTheControl)
{
    // Free is the way; a plain delete must still leave nothing dangling.
    std::vector<unsigned> log;
    auto* form = new TForm(nullptr);
    auto* panel = new TMsgPanel(form, &log);
    panel->SetParent(form);
    auto* label = new TWatchLabel(form);
    label->SetParent(panel);
    PostMessage(panel->Handle(), WM_USER + 10);
    // The plain delete removes the panel from form's controls, leaves the label alive with no
    // parent, and drops the queued message. Deleting the label afterwards removes it from form's
    // components.
    delete panel;
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_EQ(label->Parent(), nullptr);
    Application().ProcessMessages();
    EXPECT_TRUE(log.empty());
    delete label;
    EXPECT_EQ(form->ComponentCount(), 0);
    form->Free();
}

TEST_F(ComponentModel, AControlIsFoundByItsHandleUntilItIsFreed)
{
    // A message parameter names a control by its handle, never by a pointer.
    auto* label = new TWatchLabel(nullptr);
    // FindControl maps the handle back to the control only while the control is alive, and returns
    // nullptr afterwards.
    const HWND h = label->Handle();
    EXPECT_EQ(Application().FindControl(h), label);
    label->Free();
    EXPECT_EQ(Application().FindControl(h), nullptr);
}
