/*
 * Designer host of one form. It marks the root as designing, registers itself as the root's
 * designer, keeps the selection, and keeps a list of other forms whose components can be linked
 * and are named as Form.Name. A private watcher component gets free notifications for the root,
 * the added forms and the selected components. Forget drops the freed component from the selection
 * and the forms, and detaches from the root when the root itself goes. Modified counts changes
 * except while a design read is active.
 */
#include "platform/design/DesignHost.h"
#include "platform/vcl/Controls.h"

#include <algorithm>

namespace kiv {

// Told when a selected component or an added form goes.
class TDesignHost::TWatcher : public TComponent {
public:
    // The watcher has no owner and is freed by the host's destructor.
    TWatcher(TDesignHost* host) : TComponent(nullptr), FHost(host) {}
    void Watch(TComponent* c) { FreeNotification(c); }

protected:
    // Only removals matter: each is passed to Forget, whichever list the component was in.
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove)
            FHost->Forget(component);
    }

private:
    TDesignHost* FHost;
};

// Throws when root is null. The root is watched so that freeing it clears FRoot before the
// destructor would use it.
TDesignHost::TDesignHost(TComponent* root) : FRoot(root), FWatcher(new TWatcher(this))
{
    if (!root)
        throw EPropertyError(QStringLiteral("No form to design"));
    FWatcher->Watch(root);
    root->SetDesigning(true, true);
    SetDesignerOf(root, this);
}

// FRoot is null here when the root was freed first, so the designer is detached only from a root
// that still exists.
TDesignHost::~TDesignHost()
{
    if (FRoot)
        SetDesignerOf(FRoot, nullptr);
    FWatcher->Free();
}

void TDesignHost::Forget(TComponent* component)
{
    FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), static_cast<TPersistent*>(component)),
                     FSelection.end());
    FForms.erase(std::remove(FForms.begin(), FForms.end(), component), FForms.end());
    if (component == FRoot) {
        SetDesignerOf(FRoot, nullptr);
        FRoot = nullptr;
    }
}

void TDesignHost::AddForm(TComponent* form)
{
    // A null form, the root itself or a form already listed is ignored, so each form is watched
    // once.
    if (form && form != FRoot && std::find(FForms.begin(), FForms.end(), form) == FForms.end()) {
        FForms.push_back(form);
        FWatcher->Watch(form);
    }
}

void TDesignHost::Modified()
{
    // Changes made while a design read is active are neither counted nor reported.
    if (TDesignReading::Active())
        return;
    ++FModifiedCount;
    if (OnModified)
        OnModified();
}

void TDesignHost::SelectComponent(TPersistent* instance)
{
    // A null instance selects the root form; when the root is gone as well, the selection becomes
    // empty.
    SetSelections({instance ? instance : FRoot});
}

void TDesignHost::SetSelections(const std::vector<TPersistent*>& list)
{
    // Nulls and duplicates are skipped, keeping the order given. The change handler runs even when
    // the list ends up the same.
    FSelection.clear();
    for (TPersistent* p : list) {
        if (!p || std::find(FSelection.begin(), FSelection.end(), p) != FSelection.end())
            continue;
        FSelection.push_back(p);
        if (auto* c = dynamic_cast<TComponent*>(p))
            FWatcher->Watch(c);
    }
    if (OnSelectionChanged)
        OnSelectionChanged();
}

std::vector<TPersistent*> TDesignHost::GetSelections() const
{
    return FSelection;
}

void TDesignHost::GetComponentNames(const TClassInfo& cls, const std::function<void(const QString&)>& proc) const
{
    // Components of the root are offered by bare name, and those of other forms as Form.Name. Each
    // is offered only when it is named and of cls or a descendant.
    auto offer = [&](TComponent* form, bool own) {
        for (TComponent* c : form->ComponentList())
            if (!c->Name().isEmpty() && c->ClassInfo()->InheritsFrom(cls))
                proc(own ? c->Name() : form->Name() + QLatin1Char('.') + c->Name());
    };
    if (FRoot)
        offer(FRoot, true);
    for (TComponent* f : FForms)
        offer(f, false);
}

TComponent* TDesignHost::GetComponent(const QString& name) const
{
    // A name with a dot is looked up in the added form named by the prefix, compared without case:
    // "Main.Table1" finds Table1 in form Main. A name without a dot is looked up in the root only.
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return FRoot ? FRoot->FindComponent(name) : nullptr;
    const QString form = name.left(dot);
    for (TComponent* f : FForms)
        if (f->Name().compare(form, Qt::CaseInsensitive) == 0)
            return f->FindComponent(name.mid(dot + 1));
    return nullptr;
}

QString TDesignHost::GetComponentName(TComponent* component) const
{
    if (!component)
        return QString();
    // Components of the root, the root itself and unowned components are named bare. Any other
    // gets its owner's name as a prefix, the form GetComponent accepts.
    if (component->Owner() == FRoot || component == FRoot || !component->Owner())
        return component->Name();
    return component->Owner()->Name() + QLatin1Char('.') + component->Name();
}

bool TDesignHost::IsComponentLinkable(TComponent* component) const
{
    if (!component)
        return false;
    TComponent* owner = component->Owner();
    // Linkable only when owned by the root or by an added form.
    return owner == FRoot || std::find(FForms.begin(), FForms.end(), owner) != FForms.end();
}

bool TDesignHost::IsAncestor(TComponent* component) const
{
    return component && component->HasState(csAncestor);
}

// Without form inheritance the ancestor's value is the property's default.
void TDesignHost::Revert(TPersistent* instance, const TPropInfo& p)
{
    if (!instance)
        return;
    // Each kind is reset only when it has a setter and its default holds the matching variant
    // alternative. References become null, events are cleared, and class properties are left as
    // they are.
    switch (p.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkBool:
    case TTypeKind::tkEnum:
    case TTypeKind::tkSet:
        if (p.SetOrd && std::holds_alternative<int64_t>(p.Default))
            p.SetOrd(*instance, std::get<int64_t>(p.Default));
        break;
    case TTypeKind::tkFloat:
        if (p.SetFloat && std::holds_alternative<double>(p.Default))
            p.SetFloat(*instance, std::get<double>(p.Default));
        break;
    case TTypeKind::tkString:
        if (p.SetString && std::holds_alternative<QString>(p.Default))
            p.SetString(*instance, std::get<QString>(p.Default));
        break;
    case TTypeKind::tkComponent:
        if (p.SetRef)
            p.SetRef(*instance, nullptr);
        break;
    case TTypeKind::tkMethod:
        if (p.GetEvent)
            if (TEventBase* e = p.GetEvent(*instance))
                e->Clear();
        break;
    case TTypeKind::tkClass:
        break;
    }
}

bool TDesignHost::IsDesignMsg(TControl* sender, TMessage& message)
{
    // Only a left double-click on a control other than the root is handled. It opens the control's
    // component editor when one exists, and returns true even when none does.
    if (message.Msg != WM_LBUTTONDBLCLK || !sender || sender == FRoot)
        return false;
    if (std::unique_ptr<TComponentEditor> editor = GetComponentEditor(sender, this))
        editor->Edit();
    return true;
}

} // namespace kiv
