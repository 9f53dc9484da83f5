#pragma once
// The component model: persistent objects and components with an owner, a
// name unique among the owner's components, two-step destruction, free
// notification, the loading protocol and method-pointer events that keep the
// name of their handler.
#include "platform/rtl/Exceptions.h"

#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace kiv {

class TClassInfo;
class TFiler;
class TComponent;

// A component or class used against its rules: an invalid or duplicate name, a class registered twice or
// not found.
class EComponentError : public Exception { using Exception::Exception; };

// A name is an identifier: a letter or underscore, then letters, digits or
// underscores (ASCII only). With AllowDots, dotted identifiers pass too.
bool IsValidIdent(const QString& ident, bool allowDots = false);

// Gives a class its entry in the published-property tables: put it first in
// the class body; StaticClassInfo is defined in the class's source file. The
// access after it is private, as at the start of a class body.
#define KIV_PERSISTENT(Class)                                                        \
public:                                                                              \
    static const ::kiv::TClassInfo& StaticClassInfo();                               \
    const ::kiv::TClassInfo* ClassInfo() const override { return &StaticClassInfo(); } \
    QString ClassName() const override { return QStringLiteral(#Class); }          \
                                                                                     \
private:

// An object whose published properties form files read and write.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    // Copies Source into this object; raises EConvertError for a source of a kind it cannot take.
    virtual void Assign(const TPersistent& source);
    // The class's name as form files and error messages write it.
    virtual QString ClassName() const { return QStringLiteral("TPersistent"); }
    // The published-property table of the object's class.
    virtual const TClassInfo* ClassInfo() const;
    // The published-property table of this class; it has no properties.
    static const TClassInfo& StaticClassInfo();
    // Declares data stored beside the published properties (form files).
    virtual void DefineProperties(TFiler& filer);
};

// ---- Events

class THandlerTable;

// What every published event has, whatever its arguments: the handler's name
// (kept so that a form file can store it) and binding from a handler table.
class TEventBase {
public:
    virtual ~TEventBase() = default;
    // The name of the handler the event is bound to, as a form file stores it; empty for a bare callable.
    const QString& HandlerName() const { return FHandlerName; }
    // True when a handler is set.
    virtual bool Assigned() const = 0;
    // Removes the handler and its name.
    virtual void Clear() = 0;
    // Binds the handler of that name; false when the table has none of this
    // event's signature under the name.
    virtual bool Bind(const THandlerTable& table, const QString& name) = 0;
    // Keeps only the name (a designed form, where handlers are not bound).
    void SetHandlerName(const QString& name) { FHandlerName = name; }
    // A new event of the same type holding the same handler and name.
    virtual std::unique_ptr<TEventBase> Clone() const = 0;
    // Takes handler and name from an event of the same type.
    virtual void CopyFrom(const TEventBase& other) = 0;

protected:
    QString FHandlerName;
};

template <typename... Args>
// A method-pointer event: a callable and the name of its handler. Calling
// an event without a handler does nothing.
class TEvent : public TEventBase {
public:
    // The callable an event holds.
    using Handler = std::function<void(Args...)>;
    TEvent() = default;
    // Copies the handler and its name.
    TEvent(const TEvent&) = default;
    // Takes the handler and its name.
    TEvent& operator=(const TEvent&) = default;
    // Assigning a bare callable leaves the event without a handler name.
    template <typename F, typename = std::enable_if_t<std::is_constructible_v<Handler, F> &&
                                                      !std::is_same_v<std::decay_t<F>, TEvent>>>
    TEvent& operator=(F&& f)
    {
        FHandler = Handler(std::forward<F>(f));
        FHandlerName.clear();
        return *this;
    }
    // Removes the handler and its name.
    TEvent& operator=(std::nullptr_t)
    {
        Clear();
        return *this;
    }
    // Sets the handler together with the name a form file stores for it.
    void Set(const QString& name, Handler handler)
    {
        FHandler = std::move(handler);
        FHandlerName = name;
    }
    // True when a handler is set.
    bool Assigned() const override { return bool(FHandler); }
    // True when a handler is set.
    explicit operator bool() const { return bool(FHandler); }
    // Removes the handler and its name.
    void Clear() override
    {
        FHandler = nullptr;
        FHandlerName.clear();
    }
    bool Bind(const THandlerTable& table, const QString& name) override;
    // A new event holding the same handler and name.
    std::unique_ptr<TEventBase> Clone() const override { return std::make_unique<TEvent>(*this); }
    void CopyFrom(const TEventBase& other) override
    {
        if (auto o = dynamic_cast<const TEvent*>(&other))
            *this = *o;
    }
    // Calls the handler with Args; does nothing without one.
    void operator()(Args... args) const
    {
        if (FHandler)
            FHandler(std::forward<Args>(args)...);
    }
    // The handler as a callable; empty when none is set.
    const Handler& Function() const { return FHandler; }

private:
    Handler FHandler;
};

// The handlers a form offers to the events of its components, by name
// (case-insensitive). Each entry keeps its signature; binding checks it.
class THandlerTable {
public:
    template <typename... Args>
    // Adds or replaces the handler of that name; events whose arguments are Args can bind to it.
    void Add(const QString& name, std::type_identity_t<std::function<void(Args...)>> handler)
    {
        FEntries.insert_or_assign(name.toUpper(),
                                  Entry{name, std::type_index(typeid(std::function<void(Args...)>)),
                                        std::any(std::move(handler))});
    }
    // A member function of Object as handler.
    template <typename T, typename... Args>
    void Add(const QString& name, T* object, void (T::*method)(Args...))
    {
        Add<Args...>(name, std::function<void(Args...)>(
                               [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); }));
    }
    // True when a handler of that name (any case) is in the table.
    bool Contains(const QString& name) const { return FEntries.count(name.toUpper()) != 0; }
    // The handlers' names as added, in the order of their upper-case spelling.
    QStringList Names() const;
    template <typename... Args>
    // The handler of that name whose arguments are Args; null when there is none or its arguments differ.
    const std::function<void(Args...)>* Find(const QString& name) const
    {
        auto it = FEntries.find(name.toUpper());
        if (it == FEntries.end())
            return nullptr;
        return std::any_cast<std::function<void(Args...)>>(&it->second.Handler);
    }
    // The name as it was added (the table is searched without regard to case).
    QString Spelling(const QString& name) const;

private:
    struct Entry {
        QString Name;
        std::type_index Type;
        std::any Handler;
    };
    std::map<QString, Entry> FEntries;
};

template <typename... Args>
bool TEvent<Args...>::Bind(const THandlerTable& table, const QString& name)
{
    const Handler* h = table.template Find<Args...>(name);
    if (!h)
        return false;
    FHandler = *h;
    FHandlerName = table.Spelling(name);
    return true;
}

// The usual event: the sender only.
using TNotifyMethod = TEvent<TPersistent*>;

// ---- Components

// The flags of a component's state.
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
// A set of TComponentStateFlag bits.
using TComponentState = unsigned;

// What Notification tells of a component: put into the owner's list, or removed from it or freed.
enum class TOperation { opInsert, opRemove };

// A named object owned by another, freed with its owner.
class TComponent : public TPersistent {
    KIV_PERSISTENT(TComponent)
public:
    // A component owned by Owner (freed with it), or by nobody.
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    // Runs the teardown while the object is whole (owned components freed,
    // the owner and free-notification links told), then deletes it. While a
    // component is kept (Keep), freeing it, a component inside it (down its
    // parent chain) or one whose teardown would free it is put off: the
    // freeing is remembered and done from the message queue once the last
    // keep is released.
    void Free();
    // A deletion by a designer is asked here first: raises when the component
    // refuses to go now. Never asked by Free, never raised from a destructor.
    virtual void ValidateDelete() {}

    // Keeps the component alive while it is in use (a report run on the
    // stack); every Keep needs one Unkeep.
    void Keep();
    // Releases one Keep (more releases than keeps are ignored); frees put off meanwhile are then scheduled.
    void Unkeep();
    // The keeps not yet released.
    int KeepCount() const { return FKeepCount; }
    // True when a Free of this component, or of a component it lies in (its
    // owners and parents), waits for a keep to be released.
    bool FreePending() const;
    // True when the teardown of this component would free a kept one; Seen
    // holds the components already asked. Windowed controls add their children.
    virtual bool HoldsKept(std::vector<const TComponent*>& seen) const;

    // The component that owns this one and frees it.
    TComponent* Owner() const { return FOwner; }
    // The name, unique among the owner's components; form files and errors use it.
    const QString& Name() const { return FName; }
    // Raises EComponentError for an invalid name or one another component of the owner has.
    virtual void SetName(const QString& newName);
    // An integer the application keeps with the component; the library never reads it.
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }

    // The number of components this one owns.
    int ComponentCount() const { return int(FComponents.size()); }
    // The owned component at Index, in the order they were inserted; raises
    // std::out_of_range outside 0 to ComponentCount() - 1.
    TComponent* Components(int index) const { return FComponents.at(size_t(index)); }
    // The owned components, in the order they were inserted.
    const std::vector<TComponent*>& ComponentList() const { return FComponents; }
    // The owned component of that name (case-insensitive); null when none.
    TComponent* FindComponent(const QString& name) const;
    // The position among its owner's components.
    int ComponentIndex() const;

    // The component's state: loading, designing, destroying ...
    TComponentState ComponentState() const { return FComponentState; }
    // True when Flag is set in ComponentState.
    bool HasState(TComponentStateFlag flag) const { return (FComponentState & flag) != 0; }
    // Sets or clears csDesigning on this component and, with SetChildren, on every component it owns, down the tree.
    void SetDesigning(bool value, bool setChildren = true);

    // Makes this the owner of Component (RemoveComponent gives it up).
    void InsertComponent(TComponent* component);
    // Gives up ownership of Component, telling this one and its other components; does nothing when it owns it not.
    void RemoveComponent(TComponent* component);

    // Points Field at Value and asks Value for its free notification, giving
    // up the old target's; the owner's Notification clears Field when its
    // target goes, so the reference cannot dangle.
    template <typename T> void SetReference(T*& field, T* value)
    {
        if (field == value)
            return;
        if (field)
            RemoveFreeNotification(field);
        field = value;
        if (value)
            FreeNotification(value);
    }

    // Asks Component to tell this one when it is freed (across owners too).
    void FreeNotification(TComponent* component);
    // Stops asking Component for its free notification.
    void RemoveFreeNotification(TComponent* component);

    // Form files: a component nested in another in the file is placed in it
    // with SetParentComponent (controls take it as their parent).
    virtual bool HasParent() const { return false; }
    // The component this one is nested in in a form file (a control's parent), set by SetParentComponent; null,
    // and ignored, for a component without a parent.
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* parent);
    // Calls Proc for every component written nested in this one when Root is
    // written: for the root itself, its owned components without a parent.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
    // The handlers that events read from a form file bind to (a form's own
    // table); null when the component offers none.
    virtual THandlerTable* MethodTable() { return nullptr; }

    // Called once the whole form it was read with is read and its references
    // resolved (csLoading is set until then); clears csLoading.
    virtual void Loaded();

protected:
    // Told of every component inserted into or removed from the owner's
    // list, and of freed components this one asked about.
    virtual void Notification(TComponent* component, TOperation operation);
    // Teardown while the object is whole; overrides call the base last.
    virtual void BeforeDestruction();
    // Raises EComponentError when another owned component is named NewName already (compared without regard to case).
    virtual void ValidateRename(TComponent* component, const QString& curName, const QString& newName);
    // Sets or clears one flag of ComponentState.
    void SetComponentStateFlag(TComponentStateFlag flag, bool on);
    // Marks this component and its owned ones as being destroyed.
    void Destroying();
    // True once the teardown has run (through Free). A destructor reached by
    // a plain delete finds it false and unlinks its own part itself.
    bool TornDown() const { return FTornDown; }

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void DestroyComponents();
    void RemoveNotification(TComponent* component);

    TComponent* FOwner = nullptr;
    QString FName;
    int FTag = 0;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState = 0;
    bool FTornDown = false;
    bool FFreeing = false;
    int FKeepCount = 0;
    bool FFreeWaiting = false;
    bool FreeBlocked() const;
    friend void ProcessPendingFrees();
};

// Keeps a component alive for the life of the object.
class TKeepAlive {
public:
    // Keeps Component (none for null) until the object goes.
    explicit TKeepAlive(TComponent* component) : FComponent(component)
    {
        if (FComponent)
            FComponent->Keep();
    }
    ~TKeepAlive()
    {
        if (FComponent)
            FComponent->Unkeep();
    }
    TKeepAlive(const TKeepAlive&) = delete;
    TKeepAlive& operator=(const TKeepAlive&) = delete;

private:
    TComponent* FComponent;
};

// Frees the components whose freeing was put off and is no longer blocked.
// The application object calls it from its message queue.
void ProcessPendingFrees();
// How put-off frees reach the message queue: called when a keep is released
// while frees wait (the application object installs it).
void SetPendingFreeScheduler(std::function<void()> scheduler);

} // namespace kiv
