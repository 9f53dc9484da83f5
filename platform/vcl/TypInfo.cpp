/*
 * Implements the lookups over property tables and the class registry that maps names to tables.
 * Enumeration names and identifier maps are searched linearly, and names are compared without
 * regard to case. A TClassInfo answers through its parent chain: InheritsFrom and FindProperty
 * climb from the class to the root, and Properties builds the parent's list first and then lays
 * its own properties over it. The registry is a map keyed by the upper-cased class name, filled by
 * static TClassRegistration objects and read by FindClass and GetClass. The root tables of
 * TPersistent and TComponent are defined here too.
 */
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/ClassList.h"
#include "platform/rtl/Colors.h"

#include <map>

namespace kiv {

int TEnumInfo::IndexOf(const QString& name) const
{
    // The first matching name wins.
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString TEnumInfo::NameOf(int64_t value) const
{
    // Values below zero or past the names give an empty string: with 3 names, 3 gives empty.
    if (value < 0 || value >= int64_t(Names.size()))
        return QString();
    return Names[size_t(value)];
}

const QString* TIdentMap::IdentOf(int64_t value) const
{
    // If a value appears twice, only its first identifier is ever returned.
    for (const auto& e : Entries)
        if (e.first == value)
            return &e.second;
    return nullptr;
}

std::optional<int64_t> TIdentMap::ValueOf(const QString& ident) const
{
    for (const auto& e : Entries)
        if (e.second.compare(ident, Qt::CaseInsensitive) == 0)
            return e.first;
    return std::nullopt;
}

bool TPropInfo::IsDefault(const TPersistent& obj) const
{
    switch (Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkBool:
    case TTypeKind::tkEnum:
    case TTypeKind::tkSet:
        // A Default of another alternative, such as monostate, never matches, so the property is
        // always written. Sets are compared as one whole bit mask.
        return std::holds_alternative<int64_t>(Default) && GetOrd(obj) == std::get<int64_t>(Default);
    case TTypeKind::tkFloat:
        return std::holds_alternative<double>(Default) && GetFloat(obj) == std::get<double>(Default);
    case TTypeKind::tkString:
        return std::holds_alternative<QString>(Default) && GetString(obj) == std::get<QString>(Default);
    case TTypeKind::tkComponent:
        return GetRef(obj) == nullptr;
    case TTypeKind::tkMethod:
        // GetEvent takes a non-const object, hence the const_cast; an event counts as default when
        // it has no handler name.
        return GetEvent(const_cast<TPersistent&>(obj))->HandlerName().isEmpty();
    case TTypeKind::tkClass:
        // An owned sub-object is never treated as default.
        return false;
    }
    return false;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const
{
    // The chain starts at this table, so a class inherits from itself.
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (c == &other)
            return true;
    return false;
}

std::vector<const TPropInfo*> TClassInfo::Properties() const
{
    std::vector<const TPropInfo*> result;
    // The recursion builds the list from the root down, so base properties come first.
    if (FParent)
        result = FParent->Properties();
    for (const TPropInfo& p : FProps) {
        bool replaced = false;
        // A redeclared name takes the base entry's position instead of being appended. For
        // example, base [Tag, Hint] with Hint redeclared stays two entries, the second now
        // pointing to the derived property.
        for (auto& q : result)
            if (q->Name.compare(p.Name, Qt::CaseInsensitive) == 0) {
                q = &p;
                replaced = true;
            }
        if (!replaced)
            result.push_back(&p);
    }
    return result;
}

const TPropInfo* TClassInfo::FindProperty(const QString& name) const
{
    // The class's own properties are searched before each base's, so a redeclaration hides the
    // base's entry.
    for (const TClassInfo* c = this; c; c = c->FParent)
        for (const TPropInfo& p : c->FProps)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &p;
    return nullptr;
}

// ---- registry

namespace {
std::map<QString, const TClassInfo*>& Registry()
{
    // A function-local static is built on first use, so registrations made by static objects in
    // other files find the map ready whatever the initialisation order.
    static std::map<QString, const TClassInfo*> registry;
    return registry;
}
} // namespace

void RegisterClass(const TClassInfo& info)
{
    auto& reg = Registry();
    // Upper-casing the key makes "tcombobox" and "TComboBox" the same entry.
    const QString key = info.Name().toUpper();
    auto it = reg.find(key);
    if (it != reg.end()) {
        // Registering the same table again is a no-op.
        if (it->second == &info)
            return;
        throw EComponentError(QStringLiteral("A class named %1 is already registered").arg(info.Name()));
    }
    reg.emplace(key, &info);
}

void UnRegisterClass(const TClassInfo& info)
{
    auto& reg = Registry();
    auto it = reg.find(info.Name().toUpper());
    // Another table registered under the same name is left in place.
    if (it != reg.end() && it->second == &info)
        reg.erase(it);
}

const TClassInfo* FindClass(const QString& name)
{
    auto& reg = Registry();
    auto it = reg.find(name.toUpper());
    return it == reg.end() ? nullptr : it->second;
}

std::vector<const TClassInfo*> RegisteredClasses()
{
    std::vector<const TClassInfo*> classes;
    // std::map iterates in key order, so the classes come out sorted by upper-cased name.
    for (const auto& [key, info] : Registry())
        classes.push_back(info);
    return classes;
}

const TClassInfo& GetClass(const QString& name)
{
    const TClassInfo* c = FindClass(name);
    if (!c)
        throw EComponentError(QStringLiteral("Class %1 not found").arg(name));
    return *c;
}

const TPropInfo* GetPropInfo(const TPersistent& obj, const QString& name)
{
    // The table searched is the one Obj's ClassInfo returns, with its bases.
    return obj.ClassInfo()->FindProperty(name);
}

const TIdentMap& ColorIdents()
{
    // Built on first call; should two constants share a value, IdentOf returns the name listed
    // earlier.
    static const TIdentMap map{{
        {clBlack, QStringLiteral("clBlack")},
        {clMaroon, QStringLiteral("clMaroon")},
        {clGreen, QStringLiteral("clGreen")},
        {clOlive, QStringLiteral("clOlive")},
        {clNavy, QStringLiteral("clNavy")},
        {clPurple, QStringLiteral("clPurple")},
        {clTeal, QStringLiteral("clTeal")},
        {clGray, QStringLiteral("clGray")},
        {clSilver, QStringLiteral("clSilver")},
        {clRed, QStringLiteral("clRed")},
        {clLime, QStringLiteral("clLime")},
        {clYellow, QStringLiteral("clYellow")},
        {clBlue, QStringLiteral("clBlue")},
        {clFuchsia, QStringLiteral("clFuchsia")},
        {clAqua, QStringLiteral("clAqua")},
        {clWhite, QStringLiteral("clWhite")},
        {clNone, QStringLiteral("clNone")},
        {clDefault, QStringLiteral("clDefault")},
        {clWindow, QStringLiteral("clWindow")},
        {clWindowText, QStringLiteral("clWindowText")},
        {clBtnFace, QStringLiteral("clBtnFace")},
        {clBtnShadow, QStringLiteral("clBtnShadow")},
        {clBtnHighlight, QStringLiteral("clBtnHighlight")},
        {clBtnText, QStringLiteral("clBtnText")},
        {clHighlight, QStringLiteral("clHighlight")},
        {clHighlightText, QStringLiteral("clHighlightText")},
        {clGrayText, QStringLiteral("clGrayText")},
        {clAppWorkSpace, QStringLiteral("clAppWorkSpace")},
        {clInfoBk, QStringLiteral("clInfoBk")},
        {clInfoText, QStringLiteral("clInfoText")},
    }};
    return map;
}

// ---- tables of the base classes

const TClassInfo* TPersistent::ClassInfo() const { return &StaticClassInfo(); }

const TClassInfo& TPersistent::StaticClassInfo()
{
    // The root table has no parent, properties or factory.
    static const TClassInfo info(QStringLiteral("TPersistent"), nullptr);
    return info;
}

const TClassInfo& TComponent::StaticClassInfo()
{
    // With a default of 0, Tag is written only when it is nonzero.
    static const TClassInfo info = TClassBuilder<TComponent>(QStringLiteral("TComponent"), &TPersistent::StaticClassInfo())
                                       .Creatable()
                                       .Integer(QStringLiteral("Tag"), &TComponent::Tag, &TComponent::SetTag, 0);
    return info;
}

static const TClassRegistration registerComponent(TComponent::StaticClassInfo());

} // namespace kiv
