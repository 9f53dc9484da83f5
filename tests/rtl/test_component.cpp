/*
 * Checks two rules of component ownership. Names must be unique within an owner regardless of
 * letter case, and malformed names are refused. Free notifications reach a watcher owned by a
 * different owner, so it can drop a pointer to a freed component.
 */
#include "platform/vcl/Classes.h"
#include <gtest/gtest.h>

using namespace kiv;

namespace {
class Watcher : public TComponent {
public:
    using TComponent::TComponent;
    TComponent* Target = nullptr;
protected:
    // Runs when a registered component goes away; it clears Target only when that exact component
    // is removed, then lets the base class do its own handling.
    void Notification(TComponent* c, TOperation op) override
    {
        if (op == TOperation::opRemove && c == Target)
            Target = nullptr;
        TComponent::Notification(c, op);
    }
};
} // namespace

TEST(Component, NamesAreUniqueInTheOwnerAndValid)
{
    auto* form = new TComponent(nullptr);
    auto* a = new TComponent(form);
    auto* b = new TComponent(form);
    a->SetName("Band");
    EXPECT_THROW(b->SetName("band"), EComponentError);
    EXPECT_THROW(b->SetName("1st"), EComponentError);
    EXPECT_EQ(b->Name(), "");
    b->SetName("Band1");
    EXPECT_EQ(form->FindComponent("BAND1"), b);
    form->Free();
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners)
{
    auto* form1 = new TComponent(nullptr);
    auto* form2 = new TComponent(nullptr);
    auto* target = new TComponent(form1);
    auto* watcher = new Watcher(form2);
    watcher->Target = target;
    watcher->FreeNotification(target);
    target->Free();
    EXPECT_EQ(watcher->Target, nullptr);
    EXPECT_EQ(form1->ComponentCount(), 0);
    form1->Free();
    form2->Free();
}
