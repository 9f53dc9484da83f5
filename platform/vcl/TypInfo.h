#pragma once
// Published properties: one table per class (name, kind, getter, setter,
// default, stored), name tables for enumerations and sets, and the class
// registry that maps class names to factories. Form files, property editors
// and any listing of properties read these tables.
#include "platform/vcl/Classes.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kiv {

// The type of a published property, which decides how form files write it.
enum class TTypeKind {
    tkInteger,    // integers of any width (range kept in the property)
    tkFloat,      // double
    tkString,     // QString
    tkBool,       // False / True
    tkEnum,       // an enumeration, written by name
    tkSet,        // a set of enumeration values (bit i = value i), written as [a, b]
    tkClass,      // an owned sub-object whose properties are written with a dotted prefix
    tkComponent,  // a reference to another component, written by name
    tkMethod,     // an event, written by handler name
};

// Names of an enumeration's values, value i named Names[i].
struct TEnumInfo {
    // The enumeration's type name.
    QString TypeName;
    // The values' names, in value order.
    std::vector<QString> Names;
    // Index of a name (case-insensitive), -1 when it is none of them.
    int IndexOf(const QString& name) const;
    // Name of value Value; empty outside the names.
    QString NameOf(int64_t value) const;
};

// Identifiers an integer property accepts and writes for some values (colours).
struct TIdentMap {
    // Each value with its identifier.
    std::vector<std::pair<int64_t, QString>> Entries;
    // The identifier written for Value; null when it has none.
    const QString* IdentOf(int64_t value) const;
    // The value of an identifier (case-insensitive); none when it is not in the map.
    std::optional<int64_t> ValueOf(const QString& ident) const;
};

// A property's default value: none (always written), an ordinal, a number or a text.
using TPropDefault = std::variant<std::monostate, int64_t, double, QString>;

// A published property of a class: its name, type and accessors.
struct TPropInfo {
    // The name form files write; looked up without regard to case.
    QString Name;
    // The type, which decides the accessors that are set.
    TTypeKind Kind = TTypeKind::tkInteger;
    const TEnumInfo* Enum = nullptr;       // tkEnum, tkSet
    const TIdentMap* Idents = nullptr;     // tkInteger, optional
    // tkClass: the sub-object's class; tkComponent: the class a target must be
    // of. A function, so that a class can refer to itself.
    const TClassInfo& (*ClassTypeOf)() = nullptr;
    // The class ClassTypeOf names; null for a property of another kind.
    const TClassInfo* ClassType() const { return ClassTypeOf ? &ClassTypeOf() : nullptr; }
    // Lowest value an ordinal property takes (that of the getter's type).
    int64_t MinValue = std::numeric_limits<int64_t>::min();
    // Highest value an ordinal property takes.
    int64_t MaxValue = std::numeric_limits<int64_t>::max();
    // Written only when the value differs from the default; monostate: always
    // written. References and events are written when set.
    TPropDefault Default;
    std::function<bool(const TPersistent&)> Stored;  // null: stored

    std::function<int64_t(const TPersistent&)> GetOrd;   // integer, bool, enum, set
    // Sets an integer, bool, enum or set property.
    std::function<void(TPersistent&, int64_t)> SetOrd;
    // Reads a tkFloat property.
    std::function<double(const TPersistent&)> GetFloat;
    // Sets a tkFloat property.
    std::function<void(TPersistent&, double)> SetFloat;
    // Reads a tkString property.
    std::function<QString(const TPersistent&)> GetString;
    // Sets a tkString property.
    std::function<void(TPersistent&, const QString&)> SetString;
    std::function<TPersistent*(TPersistent&)> GetObject;  // tkClass
    // Reads a tkComponent property: the component referred to, null for none.
    std::function<TComponent*(const TPersistent&)> GetRef;
    // Sets a tkComponent property; null clears it.
    std::function<void(TPersistent&, TComponent*)> SetRef;
    // The event a tkMethod property stands for.
    std::function<TEventBase*(TPersistent&)> GetEvent;

    // True when the property of Obj is written to form files at all (no Stored predicate, or one that says so).
    bool IsStored(const TPersistent& obj) const { return !Stored || Stored(obj); }
    // True when the value is the default one (and so not written).
    bool IsDefault(const TPersistent& obj) const;
};

// A class as form files know it: its name, parent and properties.
class TClassInfo {
public:
    // Makes a component of the class owned by Owner.
    using Factory = std::function<TComponent*(TComponent* owner)>;
    // A table named Name whose base class's table is Parent (null for the root); TClassBuilder fills it.
    TClassInfo(QString name, const TClassInfo* parent) : FName(std::move(name)), FParent(parent) {}

    // The class's name, as form files write it.
    const QString& Name() const { return FName; }
    // The base class's table; null for the root class.
    const TClassInfo* Parent() const { return FParent; }
    // Creates a component of the class owned by Owner; null for a class that
    // cannot be created by name.
    const Factory& Creator() const { return FFactory; }
    // True when Other is this table or one of its base classes' tables.
    bool InheritsFrom(const TClassInfo& other) const;
    // Own properties, in declared order.
    const std::vector<TPropInfo>& OwnProperties() const { return FProps; }
    // All properties, the base class's first; a redeclared name replaces the base's.
    std::vector<const TPropInfo*> Properties() const;
    // The property of that name (case-insensitive), the class's own before its base's; null when none has it.
    const TPropInfo* FindProperty(const QString& name) const;

private:
    template <typename T> friend class TClassBuilder;
    QString FName;
    const TClassInfo* FParent;
    Factory FFactory;
    std::vector<TPropInfo> FProps;
};

template <typename T>
// Builds the property table of class T, one published property per call;
// getters and setters are member functions or callables taking T.
class TClassBuilder {
public:
    // Starts the table of the class Name, derived from Parent's.
    TClassBuilder(const QString& name, const TClassInfo* parent) : FInfo(name, parent) {}

    // The class can be created by name (RegisterClass) with new T(owner).
    TClassBuilder& Creatable()
    {
        FInfo.FFactory = [](TComponent* owner) -> TComponent* { return new T(owner); };
        return *this;
    }

    template <typename G, typename S>
    // An integer property, its range that of the getter's type; Idents names some values (colours).
    TClassBuilder& Integer(const QString& name, G get, S set, std::optional<int64_t> def = std::nullopt,
                           const TIdentMap* idents = nullptr)
    {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        static_assert(std::is_integral_v<R>, "integer property");
        TPropInfo p = Base(name, TTypeKind::tkInteger);
        p.MinValue = int64_t(std::numeric_limits<R>::min());
        if constexpr (std::is_unsigned_v<R> && sizeof(R) >= sizeof(int64_t))
            p.MaxValue = std::numeric_limits<int64_t>::max();
        else
            p.MaxValue = int64_t(std::numeric_limits<R>::max());
        p.Idents = idents;
        if (def)
            p.Default = *def;
        p.GetOrd = [get](const TPersistent& o) { return int64_t(std::invoke(get, Cast(o))); };
        p.SetOrd = [set](TPersistent& o, int64_t v) { std::invoke(set, Mut(o), R(v)); };
        return Add(std::move(p));
    }

    template <typename G, typename S>
    // A property written as False or True.
    TClassBuilder& Bool(const QString& name, G get, S set, std::optional<bool> def = std::nullopt)
    {
        TPropInfo p = Base(name, TTypeKind::tkBool);
        p.MinValue = 0;
        p.MaxValue = 1;
        if (def)
            p.Default = int64_t(*def);
        p.GetOrd = [get](const TPersistent& o) { return int64_t(bool(std::invoke(get, Cast(o)))); };
        p.SetOrd = [set](TPersistent& o, int64_t v) { std::invoke(set, Mut(o), v != 0); };
        return Add(std::move(p));
    }

    template <typename G, typename S>
    // An enumeration written by the names in Info, value i named Info.Names[i].
    TClassBuilder& Enum(const QString& name, const TEnumInfo& info, G get, S set,
                        std::optional<int64_t> def = std::nullopt)
    {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        TPropInfo p = Base(name, TTypeKind::tkEnum);
        p.Enum = &info;
        p.MinValue = 0;
        p.MaxValue = int64_t(info.Names.size()) - 1;
        if (def)
            p.Default = *def;
        p.GetOrd = [get](const TPersistent& o) { return int64_t(std::invoke(get, Cast(o))); };
        p.SetOrd = [set](TPersistent& o, int64_t v) { std::invoke(set, Mut(o), R(v)); };
        return Add(std::move(p));
    }

    // A set held as a bit mask: bit i stands for element i of Info.
    template <typename G, typename S>
    TClassBuilder& Set(const QString& name, const TEnumInfo& info, G get, S set, std::optional<uint64_t> def = 0)
    {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        TPropInfo p = Base(name, TTypeKind::tkSet);
        p.Enum = &info;
        if (def)
            p.Default = int64_t(*def);
        p.GetOrd = [get](const TPersistent& o) { return int64_t(std::invoke(get, Cast(o))); };
        p.SetOrd = [set](TPersistent& o, int64_t v) { std::invoke(set, Mut(o), R(v)); };
        return Add(std::move(p));
    }

    template <typename G, typename S>
    // A floating-point property, written when it differs from Def.
    TClassBuilder& Float(const QString& name, G get, S set, std::optional<double> def = 0.0)
    {
        TPropInfo p = Base(name, TTypeKind::tkFloat);
        if (def)
            p.Default = *def;
        p.GetFloat = [get](const TPersistent& o) { return double(std::invoke(get, Cast(o))); };
        p.SetFloat = [set](TPersistent& o, double v) { std::invoke(set, Mut(o), v); };
        return Add(std::move(p));
    }

    template <typename G, typename S>
    // A text property, written when it differs from Def.
    TClassBuilder& String(const QString& name, G get, S set, std::optional<QString> def = QString())
    {
        TPropInfo p = Base(name, TTypeKind::tkString);
        if (def)
            p.Default = *def;
        p.GetString = [get](const TPersistent& o) { return QString(std::invoke(get, Cast(o))); };
        p.SetString = [set](TPersistent& o, const QString& v) { std::invoke(set, Mut(o), v); };
        return Add(std::move(p));
    }

    // An owned sub-object; Get returns a pointer or a reference to it. Class
    // is the sub-object's StaticClassInfo (as a function).
    template <typename G>
    TClassBuilder& Object(const QString& name, const TClassInfo& (*cls)(), G get)
    {
        TPropInfo p = Base(name, TTypeKind::tkClass);
        p.ClassTypeOf = cls;
        p.GetObject = [get](TPersistent& o) -> TPersistent* {
            decltype(auto) r = std::invoke(get, static_cast<T&>(o));
            if constexpr (std::is_pointer_v<std::decay_t<decltype(r)>>)
                return r;
            else
                return &r;
        };
        return Add(std::move(p));
    }

    // A reference to a component of class Target (its StaticClassInfo) or a descendant.
    template <typename G, typename S>
    TClassBuilder& Reference(const QString& name, const TClassInfo& (*target)(), G get, S set)
    {
        using R = std::remove_pointer_t<std::decay_t<std::invoke_result_t<G, const T&>>>;
        TPropInfo p = Base(name, TTypeKind::tkComponent);
        p.ClassTypeOf = target;
        p.GetRef = [get](const TPersistent& o) -> TComponent* { return std::invoke(get, Cast(o)); };
        p.SetRef = [set](TPersistent& o, TComponent* c) { std::invoke(set, static_cast<T&>(o), static_cast<R*>(c)); };
        return Add(std::move(p));
    }

    // An event held in a TEvent member (or returned by reference from Get).
    template <typename G>
    TClassBuilder& Event(const QString& name, G get)
    {
        TPropInfo p = Base(name, TTypeKind::tkMethod);
        p.GetEvent = [get](TPersistent& o) -> TEventBase* { return &std::invoke(get, static_cast<T&>(o)); };
        return Add(std::move(p));
    }

    // Attaches a stored predicate to the property added last.
    template <typename P>
    TClassBuilder& Stored(P pred)
    {
        FInfo.FProps.back().Stored = [pred](const TPersistent& o) { return bool(std::invoke(pred, Cast(o))); };
        return *this;
    }
    // Marks the property added last as never written to form files.
    TClassBuilder& NotStored()
    {
        FInfo.FProps.back().Stored = [](const TPersistent&) { return false; };
        return *this;
    }

    // The finished table; the builder is spent after it.
    TClassInfo Build() { return std::move(FInfo); }
    // The finished table, so that a builder chain initialises a TClassInfo.
    operator TClassInfo() { return Build(); }

private:
    static const T& Cast(const TPersistent& o) { return static_cast<const T&>(o); }
    static T& Mut(TPersistent& o) { return static_cast<T&>(o); }
    static TPropInfo Base(const QString& name, TTypeKind kind)
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = kind;
        return p;
    }
    TClassBuilder& Add(TPropInfo p)
    {
        FInfo.FProps.push_back(std::move(p));
        return *this;
    }
    TClassInfo FInfo;
};

// ---- Class registry

// Registers a class for creation by name (form files). A second registration
// of the same table is ignored; another table under a registered name raises
// EComponentError.
void RegisterClass(const TClassInfo& info);
// Removes the class from the registry, if this very table is registered under its name.
void UnRegisterClass(const TClassInfo& info);
// The registered class of that name (case-insensitive), or null.
const TClassInfo* FindClass(const QString& name);
// As FindClass; raises EComponentError "Class X not found" when missing.
const TClassInfo& GetClass(const QString& name);

// Registers a class while a library or program is loaded.
struct TClassRegistration {
    // Registers Info; made as a static object in the class's source file.
    explicit TClassRegistration(const TClassInfo& info) { RegisterClass(info); }
};

// ---- Helpers over the tables

// The property Name of Obj's class or its bases; null when it has none.
const TPropInfo* GetPropInfo(const TPersistent& obj, const QString& name);

// Names of the colour constants (clBlack ... clInfoText), written for a
// colour property that holds one of them.
const TIdentMap& ColorIdents();

} // namespace kiv
