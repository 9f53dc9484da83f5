#pragma once
// The component model: persistent objects and components with an owner, a
// name unique among the owner's components, and two-step destruction.
#include "platform/rtl/Exceptions.h"

#include <QString>
#include <vector>

namespace kiv {

class EComponentError : public Exception { using Exception::Exception; };

// A name is an identifier: a letter or underscore, then letters, digits or
// underscores (ASCII only). With AllowDots, dotted identifiers pass too.
bool IsValidIdent(const QString& ident, bool allowDots = false);

class TPersistent {
public:
    virtual ~TPersistent() = default;
    // Copies Source into this object; raises EConvertError for a source of a kind it cannot take.
    virtual void Assign(const TPersistent& source);
    virtual QString ClassName() const { return QStringLiteral("TPersistent"); }
};

enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
    csAncestor = 1u << 5,
    csUpdating = 1u << 6,
    csFixups = 1u << 7,
    csFreeNotification = 1u << 8,
    csInline = 1u << 9,
    csDesignInstance = 1u << 10,
};
using TComponentState = unsigned;

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    QString ClassName() const override { return QStringLiteral("TComponent"); }

    // Runs the teardown while the object is whole (owned components freed,
    // the owner and free-notification links told), then deletes it.
    void Free();

    TComponent* Owner() const { return FOwner; }
    const QString& Name() const { return FName; }
    // Raises EComponentError for an invalid name or one another component of the owner has.
    virtual void SetName(const QString& newName);

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(size_t(index)); }
    const std::vector<TComponent*>& ComponentList() const { return FComponents; }
    TComponent* FindComponent(const QString& name) const;
    int ComponentIndex() const;

    TComponentState ComponentState() const { return FComponentState; }
    bool HasState(TComponentStateFlag flag) const { return (FComponentState & flag) != 0; }
    void SetDesigning(bool value, bool setChildren = true);

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Asks Component to tell this one when it is freed (across owners too).
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

protected:
    // Told of every component inserted into or removed from the owner's
    // list, and of freed components this one asked about.
    virtual void Notification(TComponent* component, TOperation operation);
    // Teardown while the object is whole; overrides call the base last.
    virtual void BeforeDestruction();
    virtual void ValidateRename(TComponent* component, const QString& curName, const QString& newName);
    void SetComponentStateFlag(TComponentStateFlag flag, bool on);

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void DestroyComponents();
    void RemoveNotification(TComponent* component);

    TComponent* FOwner = nullptr;
    QString FName;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState = 0;
    bool FTornDown = false;
};

} // namespace kiv
