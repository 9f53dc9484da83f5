/*
 * Implements identifier checks, persistent assignment and the component ownership tree. Each
 * component lists what it owns in FComponents and points to its owner through FOwner;
 * InsertComponent and RemoveComponent update both sides and notify the owner and every sibling.
 * Free runs BeforeDestruction, which marks the subtree as destroying, tells the components linked
 * through FreeNotification, frees owned components last to first and leaves the owner, then
 * deletes. While any component is kept, a Free that meets a kept component in its parent chain or
 * owned subtree is deferred to a process-wide list. Unkeep retries that list.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>

namespace kiv {

// An identifier is ASCII letters, digits and underscores and starts with a letter or underscore.
// With allowDots, each dot must be followed by a letter or underscore: a.b passes, while a..b, a.
// and .a fail.
bool IsValidIdent(const QString& ident, bool allowDots)
{
    auto alpha = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    };
    auto alnum = [&](QChar c) { return alpha(c) || (c.unicode() >= '0' && c.unicode() <= '9'); };
    if (ident.isEmpty() || !alpha(ident.at(0)))
        return false;
    for (qsizetype i = 1; i < ident.size(); ++i) {
        const QChar c = ident.at(i);
        if (allowDots && c == QLatin1Char('.')) {
            if (i + 1 >= ident.size() || !alpha(ident.at(i + 1)))
                return false;
            continue;
        }
        if (!alnum(c))
            return false;
    }
    return true;
}

void TPersistent::Assign(const TPersistent& source)
{
    // The base class accepts no source, so every class that does not override Assign raises with
    // both class names.
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(source.ClassName(), ClassName()));
}

void TPersistent::DefineProperties(TFiler&) {}

QStringList THandlerTable::Names() const
{
    QStringList names;
    for (const auto& e : FEntries)
        names << e.second.Name;
    return names;
}

QString THandlerTable::Spelling(const QString& name) const
{
    // Looks up the upper-cased name and returns the spelling kept with it, or an empty string when
    // nothing matches.
    auto it = FEntries.find(name.toUpper());
    return it == FEntries.end() ? QString() : it->second.Name;
}

TComponent::TComponent(TComponent* owner)
{
    // The component joins its owner during construction, so the owner and its other components get
    // opInsert at once.
    if (owner)
        owner->InsertComponent(this);
}

namespace {
// Components whose Free waits for a keep to be released, in the order asked.
std::vector<TComponent*>& PendingFrees()
{
    static std::vector<TComponent*> list;
    return list;
}
std::function<void()>& PendingFreeScheduler()
{
    static std::function<void()> scheduler;
    return scheduler;
}
// The sum of keep counts over all live components; FreeBlocked skips its tree walks while it is
// zero.
int gKeptComponents = 0;

void ForgetPending(TComponent* c)
{
    auto& list = PendingFrees();
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}
} // namespace

// Once a scheduler is set, Unkeep calls it instead of running ProcessPendingFrees itself.
void SetPendingFreeScheduler(std::function<void()> scheduler) { PendingFreeScheduler() = std::move(scheduler); }

void ProcessPendingFrees()
{
    // Freeing one may free others of the list (its owned ones): look again
    // from the start after every free.
    for (;;) {
        TComponent* next = nullptr;
        // The first entry that is no longer blocked is freed; blocked entries stay, in request
        // order.
        for (TComponent* c : PendingFrees())
            if (!c->FreeBlocked()) {
                next = c;
                break;
            }
        if (!next)
            return;
        ForgetPending(next);
        next->FFreeWaiting = false;
        next->Free();
    }
}

void TComponent::Keep()
{
    ++FKeepCount;
    ++gKeptComponents;
}

void TComponent::Unkeep()
{
    // An Unkeep without a matching Keep is ignored, so the counts never go negative.
    if (FKeepCount <= 0)
        return;
    --FKeepCount;
    --gKeptComponents;
    // Any release may unblock a deferred Free. Without a scheduler, the deferred frees run right
    // here, inside Unkeep.
    if (!PendingFrees().empty()) {
        if (PendingFreeScheduler())
            PendingFreeScheduler()();
        else
            ProcessPendingFrees();
    }
}

bool TComponent::FreePending() const
{
    // True when this component, any owner up its chain, or any parent component of these waits for
    // a deferred Free.
    for (const TComponent* c = this; c; c = c->FOwner)
        for (const TComponent* p = c; p; p = p->GetParentComponent())
            if (p->FFreeWaiting)
                return true;
    return false;
}

bool TComponent::HoldsKept(std::vector<const TComponent*>& seen) const
{
    // Walks the owned components depth first; seen keeps a component reached twice from being
    // walked again.
    for (const TComponent* c : FComponents) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
            continue;
        seen.push_back(c);
        if (c->FKeepCount > 0 || c->HoldsKept(seen))
            return true;
    }
    return false;
}

bool TComponent::FreeBlocked() const
{
    if (gKeptComponents <= 0)
        return false;
    // Free is blocked by a kept component in the parent chain, or anywhere in the owned subtree.
    for (const TComponent* p = this; p; p = p->GetParentComponent())
        if (p->FKeepCount > 0)
            return true;
    std::vector<const TComponent*> seen{this};
    return HoldsKept(seen);
}

TComponent::~TComponent()
{
    // A deferred component that is deleted directly leaves the pending list, and its keeps come
    // off the global total.
    if (FFreeWaiting)
        ForgetPending(this);
    if (FKeepCount > 0)
        gKeptComponents -= FKeepCount;
    // Free() tears down first; a plain delete still unlinks what it can.
    if (!FTornDown) {
        try {
            BeforeDestruction();
        } catch (...) {
        }
    }
}

void TComponent::Free()
{
    // A second Free while the teardown runs (a parent freeing a child that is
    // already going) is ignored: the first one deletes.
    if (FFreeing)
        return;
    // A blocked Free is queued once; repeated calls while it waits add no duplicate.
    if (FreeBlocked()) {
        if (!FFreeWaiting) {
            FFreeWaiting = true;
            PendingFrees().push_back(this);
        }
        return;
    }
    if (FFreeWaiting) {
        FFreeWaiting = false;
        ForgetPending(this);
    }
    // Set before the teardown, so a re-entrant Free from a parent or a notification returns at
    // once.
    FFreeing = true;
    if (!FTornDown) {
        try {
            BeforeDestruction();
        } catch (...) {
            // A failed teardown leaves the component alive and lets Free be called again.
            // FTornDown is already set, so the retry deletes without tearing down again.
            FFreeing = false;
            throw;
        }
    }
    // The destructor skips BeforeDestruction here because FTornDown is now set.
    delete this;
}

void TComponent::BeforeDestruction()
{
    if (FTornDown)
        return;
    FTornDown = true;
    // The whole owned subtree is marked csDestroying before anything is freed or notified.
    Destroying();
    // Tell those who asked, then forget every link both ways.
    while (!FFreeNotifies.empty()) {
        // Both sides of the link are dropped before c hears opRemove.
        TComponent* c = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        c->RemoveNotification(this);
        c->Notification(this, TOperation::opRemove);
    }
    // Owned components are freed after the notifications and before this component leaves its
    // owner.
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::Destroying()
{
    // Recursion stops at components already marked, so overlapping calls do not walk a subtree
    // twice.
    FComponentState |= csDestroying;
    for (TComponent* c : FComponents)
        if (!c->HasState(csDestroying))
            c->Destroying();
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        // Each child is taken from the back and unlinked before its Free, so the loop ends even
        // when a child's Free is deferred; that child then has no owner.
        TComponent* c = FComponents.back();
        Remove(c);
        c->Free();
    }
}

void TComponent::SetName(const QString& newName)
{
    if (FName == newName)
        return;
    // An empty name is allowed; any other name must be an identifier without dots.
    if (!newName.isEmpty() && !IsValidIdent(newName))
        throw EComponentError(QStringLiteral("''%1'' is not a valid component name").arg(newName));
    // Without an owner, the component's own ValidateRename is asked with no component, and the
    // base version lets that pass.
    if (FOwner)
        FOwner->ValidateRename(this, FName, newName);
    else
        ValidateRename(nullptr, FName, newName);
    FName = newName;
}

void TComponent::ValidateRename(TComponent* component, const QString& curName, const QString& newName)
{
    // A change of case only, or an empty name, skips the clash check: renaming Button1 to BUTTON1
    // passes.
    if (component && newName.compare(curName, Qt::CaseInsensitive) != 0 && !newName.isEmpty()) {
        TComponent* other = FindComponent(newName);
        if (other && other != component)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(newName));
    }
}

// The match ignores case and returns the first one in insertion order; an empty name matches
// nothing.
TComponent* TComponent::FindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (c->FName.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

int TComponent::ComponentIndex() const
{
    if (!FOwner)
        return -1;
    const auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    // The position in the owner's list, or -1 when the component has no owner.
    return it == list.end() ? -1 : int(it - list.begin());
}

void TComponent::SetDesigning(bool value, bool setChildren)
{
    SetComponentStateFlag(csDesigning, value);
    if (setChildren)
        for (TComponent* c : FComponents)
            c->SetDesigning(value, true);
}

void TComponent::SetComponentStateFlag(TComponentStateFlag flag, bool on)
{
    if (on)
        FComponentState |= flag;
    else
        FComponentState &= ~unsigned(flag);
}

void TComponent::InsertComponent(TComponent* component)
{
    // A component already owned here is left alone. Otherwise its name is checked first, so a
    // clash raises before the component leaves its old owner.
    if (!component || component->FOwner == this)
        return;
    ValidateRename(component, QString(), component->FName);
    if (component->FOwner)
        component->FOwner->RemoveComponent(component);
    Insert(component);
    // What a designer places in a designed component is designed too.
    if (HasState(csDesigning))
        component->SetDesigning(true);
    // The owner hears opInsert first, then each other component. The loop runs over a copy, so a
    // handler that changes the list does not disturb it.
    Notification(component, TOperation::opInsert);
    for (TComponent* c : std::vector<TComponent*>(FComponents))
        if (c != component)
            c->Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (!component || component->FOwner != this)
        return;
    // Notifications go out while the component is still listed; only then is it unlinked.
    Notification(component, TOperation::opRemove);
    for (TComponent* c : std::vector<TComponent*>(FComponents))
        if (c != component)
            c->Notification(component, TOperation::opRemove);
    Remove(component);
}

void TComponent::Insert(TComponent* component)
{
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::Remove(TComponent* component)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), component);
    if (it != FComponents.end())
        FComponents.erase(it);
    // FOwner is cleared even when the component was not in the list.
    component->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* component)
{
    // The link goes both ways: each side lists the other once, so the destruction of either tells
    // the other.
    if (!component || component == this)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this) ==
        component->FFreeNotifies.end())
        component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    RemoveNotification(component);
    // The link is dropped from both sides; a null component does nothing.
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component)
{
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component);
    if (it != FFreeNotifies.end())
        FFreeNotifies.erase(it);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // Lists children only when asked with itself as root, and skips owned components that have a
    // parent component.
    if (root != this)
        return;
    for (TComponent* c : std::vector<TComponent*>(FComponents))
        if (!c->HasParent() || !c->GetParentComponent())
            proc(c);
}

void TComponent::Loaded()
{
    // Only clears csLoading at this level.
    SetComponentStateFlag(csLoading, false);
}

} // namespace kiv
