#pragma once
// A form designer without a development environment: it puts a form under
// design, keeps the selection and the modified count, and answers the
// components' questions. Designer programs and tests use it.
#include "platform/design/DesignIntf.h"

namespace kiv {

// A designer without windows: selection, changes and undo over a form.
class TDesignHost : public IDesigner {
public:
    // Puts Root (and every component it owns) under design.
    explicit TDesignHost(TComponent* root);
    ~TDesignHost() override;
    TDesignHost(const TDesignHost&) = delete;
    TDesignHost& operator=(const TDesignHost&) = delete;

    // Another open form whose components the designed form may refer to.
    void AddForm(TComponent* form);

    // The number of changes told (Modified) since it was made or last reset;
    // those told while a reading scope is open do not count.
    int ModifiedCount() const { return FModifiedCount; }
    // Sets the count of changes back to 0 (the form designer does when it
    // starts and when it saves).
    void ResetModified() { FModifiedCount = 0; }
    // Called on every Modified.
    std::function<void()> OnModified;
    // Called when the selection changes.
    std::function<void()> OnSelectionChanged;

    TComponent* GetRoot() const override { return FRoot; }
    void Modified() override;
    void SelectComponent(TPersistent* instance) override;
    // Replaces the selection with List, without nulls or repeats, and calls
    // OnSelectionChanged; a selected component that is freed leaves it.
    void SetSelections(const std::vector<TPersistent*>& list) override;
    // The selection in the order selected.
    std::vector<TPersistent*> GetSelections() const override;
    void GetComponentNames(const TClassInfo& cls, const std::function<void(const QString&)>& proc) const override;
    TComponent* GetComponent(const QString& name) const override;
    QString GetComponentName(TComponent* component) const override;
    bool IsComponentLinkable(TComponent* component) const override;
    bool IsAncestor(TComponent* component) const override;
    void Revert(TPersistent* instance, const TPropInfo& property) override;
    // A double click on a designed component (not the form) runs its
    // component editor.
    bool IsDesignMsg(TControl* sender, TMessage& message) override;

private:
    class TWatcher;
    void Forget(TComponent* component);

    TComponent* FRoot;
    std::vector<TComponent*> FForms;
    std::vector<TPersistent*> FSelection;
    TWatcher* FWatcher = nullptr;
    int FModifiedCount = 0;
};

} // namespace kiv
