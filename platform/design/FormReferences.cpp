/*
 * Finds which components of a form refer, through published component properties, to components
 * that are about to be deleted, and asks before the deletion goes ahead. ReferencesTo first widens
 * the deleted set with DeletedAlong. It then runs Scan over the root and over each component in
 * its ComponentList that is not itself going, and keeps a line for each reference whose target
 * goes. ConfirmDeleteReferenced turns those lines into a Yes/No message box. ReferencedBy uses the
 * same Scan to collect the distinct targets of one object.
 */
#include "platform/design/FormReferences.h"
#include "platform/design/DesignIntf.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"

#include <algorithm>
#include <functional>

namespace kiv {

namespace {

// True when C is one of Deleted or lies under one of them, along its chain of owners or, for a
// control, along its chain of parents. C is the first link of both chains, so a deleted component
// matches itself.
bool GoesWith(const TComponent* c, const std::vector<TComponent*>& deleted)
{
    const auto* control = dynamic_cast<const TControl*>(c);
    for (const TComponent* d : deleted) {
        for (const TComponent* o = c; o; o = o->Owner())
            if (o == d)
                return true;
        for (const TControl* p = control; p; p = p->Parent())
            if (p == d)
                return true;
    }
    return false;
}

// Gives a readable label: the name if there is one, otherwise the class name, plus the parent's
// name when the parent is named, as in "a TButton on Panel1".
QString Called(const TComponent* c)
{
    if (!c->Name().isEmpty())
        return c->Name();
    const auto* control = dynamic_cast<const TControl*>(c);
    const TWinControl* parent = control ? control->Parent() : nullptr;
    return parent && !parent->Name().isEmpty()
               ? QStringLiteral("a %1 on %2").arg(c->ClassInfo()->Name(), parent->Name())
               : QStringLiteral("a %1").arg(c->ClassInfo()->Name());
}

// The component references of Object's published properties and of its
// sub-objects' (Path: the dotted way there), each handed to Found.
void Scan(TPersistent& object, const QString& path, int depth,
          const std::function<void(const QString& path, const TPropInfo&, TComponent*)>& found)
{
    const TClassInfo* info = object.ClassInfo();
    if (!info)
        return;
    for (const TPropInfo* p : info->Properties()) {
        if (p->Kind == TTypeKind::tkComponent && p->GetRef) {
            TComponent* target = p->GetRef(object);
            // A component whose property points back at itself is not reported.
            if (target && target != &object)
                found(path, *p, target);
        } else if (p->Kind == TTypeKind::tkClass && p->GetObject && depth < 4) {
            TPersistent* sub = p->GetObject(object);
            // Owned sub-objects only; a component is scanned as itself.
            if (sub && !dynamic_cast<TComponent*>(sub))
                Scan(*sub, path + p->Name + QLatin1Char('.'), depth + 1, found);
        }
    }
}

} // namespace

QStringList ReferencesTo(const TComponent* root, const std::vector<TComponent*>& deleted)
{
    QStringList lines;
    if (!root || deleted.empty())
        return lines;
    // The going set is Deleted followed by whatever DeletedAlong adds for each member, with
    // duplicates dropped by a linear search.
    std::vector<TComponent*> going = deleted;
    for (TComponent* d : deleted)
        for (TComponent* a : DeletedAlong(d))
            if (std::find(going.begin(), going.end(), a) == going.end())
                going.push_back(a);
    const auto goes = [&](const TComponent* c) { return GoesWith(c, going); };
    // The root counts as a user as well as each component it lists. The const_cast is needed only
    // because Scan takes a non-const object.
    std::vector<TComponent*> users{const_cast<TComponent*>(root)};
    for (TComponent* c : root->ComponentList())
        users.push_back(c);
    for (TComponent* user : users) {
        // A user that is going away itself is not reported.
        if (goes(user))
            continue;
        Scan(*user, QString(), 0, [&](const QString& path, const TPropInfo& p, TComponent* target) {
            // A reference reached through a sub-object property X's property Y reads "User: X.Y =
            // Target".
            if (goes(target))
                lines << QStringLiteral("%1: %2%3 = %4").arg(Called(user), path, p.Name, Called(target));
        });
    }
    return lines;
}

bool ConfirmDeleteReferenced(const TComponent* root, const std::vector<TComponent*>& deleted)
{
    const QStringList lines = ReferencesTo(root, deleted);
    if (lines.isEmpty())
        return true;
    // At most twelve lines are listed: with 15 references, 12 are shown, followed by "... and 3
    // more".
    constexpr int Shown = 12;
    QString text = deleted.size() == 1 && !deleted.front()->Name().isEmpty()
                       ? QStringLiteral("%1 is used by other components:\n").arg(deleted.front()->Name())
                       : QStringLiteral("What is deleted is used by other components:\n");
    text += lines.mid(0, Shown).join(QLatin1Char('\n'));
    if (lines.size() > Shown)
        text += QStringLiteral("\n... and %1 more").arg(lines.size() - Shown);
    text += QStringLiteral("\n\nDelete anyway? Their references are cleared.");
    // MB_DEFBUTTON2 makes No the default answer, so only an explicit Yes returns true.
    return MessageBox(text, QStringLiteral("Confirm Delete?"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::vector<TComponent*> ReferencedBy(TPersistent& object)
{
    std::vector<TComponent*> list;
    // Duplicates are dropped by a linear search, so each target keeps the position of its first
    // reference.
    Scan(object, QString(), 0, [&](const QString&, const TPropInfo&, TComponent* target) {
        if (std::find(list.begin(), list.end(), target) == list.end())
            list.push_back(target);
    });
    return list;
}

} // namespace kiv
