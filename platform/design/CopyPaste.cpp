/*
 * Builds the clipboard text for copied controls and reads such text back into a form. CopiedText
 * writes each control's form tree. It then follows, breadth-first over every component written,
 * the references to components of the root whose class is carried, and appends their trees.
 * PasteText parses the blocks and holds back carried blocks that others refer to. It brings back
 * those still needed for which the form has no matching component, reads the kept blocks into the
 * container, and sorts what was made into pasted and came-along components.
 */
#include "platform/design/CopyPaste.h"
#include "platform/design/DesignIntf.h"
#include "platform/design/FormReferences.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FormText.h"

#include <QSet>
#include <algorithm>

namespace kiv {

namespace {

// Gathers the components of an object and of all its children, depth first, each parent before its
// children.
void Collect(const formtext::TWrittenObject& object, std::vector<TComponent*>& into)
{
    if (object.Component)
        into.push_back(object.Component);
    for (const formtext::TWrittenObject& child : object.Children)
        Collect(child, into);
}

bool Contains(const std::vector<TComponent*>& list, const TComponent* c)
{
    return std::find(list.begin(), list.end(), c) != list.end();
}

// Gives the upper-cased text of every reference property in the nodes flagged in from, so name
// lookups ignore case.
QSet<QString> Referred(std::vector<formtext::TObjectNode>& nodes, const std::vector<bool>& from)
{
    QSet<QString> names;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (from[i])
            formtext::ForEachReference(nodes[i], [&](formtext::TPropNode& p) { names.insert(p.Value.Text.toUpper()); });
    return names;
}

} // namespace

QString CopiedText(TComponent* root, const std::vector<TControl*>& controls)
{
    QString text;
    std::vector<TComponent*> written;
    std::vector<TComponent*> scan;
    // Written lists each component already in the text, so one reached by several references or by
    // a cycle is added once. Scan holds those whose references are still to be followed.
    const auto add = [&](TComponent* c) {
        const formtext::TWrittenObject object = formtext::WriteFormTree(root, c);
        text += formtext::WrittenText(object);
        std::vector<TComponent*> inside;
        Collect(object, inside);
        for (TComponent* i : inside)
            if (!Contains(written, i)) {
                written.push_back(i);
                scan.push_back(i);
            }
    };
    for (TControl* c : controls)
        add(c);
    // What the text refers to and travels with it, and what that refers to.
    while (!scan.empty()) {
        // Taken from the front, so components are followed in the order they were written.
        TComponent* c = scan.front();
        scan.erase(scan.begin());
        for (TComponent* target : ReferencedBy(*c))
            if (target->Owner() == root && !Contains(written, target) && IsCarriedClass(*target->ClassInfo()))
                add(target);
    }
    return text;
}

TPasted PasteText(const QString& text, TComponent* root, TWinControl* container,
                  const std::function<QString(const QString&)>& newName)
{
    std::vector<formtext::TObjectNode> nodes = formtext::ParseFormObjects(text);
    std::vector<const TClassInfo*> classes;
    for (const formtext::TObjectNode& n : nodes)
        classes.push_back(FindClass(n.ClassName));
    const auto carried = [&](size_t i) { return classes[i] && IsCarriedClass(*classes[i]); };
    // The form's own component of the block's name and class.
    const auto own = [&](size_t i) {
        TComponent* c = nodes[i].Name.isEmpty() ? nullptr : root->FindComponent(nodes[i].Name);
        return c && classes[i] && c->ClassInfo()->InheritsFrom(*classes[i]);
    };
    // Every block is read but those that travel with the others: those are
    // read when a block read refers to them and the form lacks them.
    std::vector<bool> read(nodes.size(), true);
    // With every block counted, a carried block is held back as soon as any block names it in a
    // reference property.
    const QSet<QString> referredByAny = Referred(nodes, read);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (carried(i) && referredByAny.contains(nodes[i].Name.toUpper()))
            read[i] = false;
    // Repeats until no block is added, since a block brought back may itself refer to another
    // held-back block. A block comes back only when the form has no own component of that name and
    // class; otherwise the references find the form's component.
    for (bool more = true; more;) {
        more = false;
        const QSet<QString> needed = Referred(nodes, read);
        for (size_t i = 0; i < nodes.size(); ++i)
            if (!read[i] && needed.contains(nodes[i].Name.toUpper()) && !own(i)) {
                read[i] = true;
                more = true;
            }
    }
    std::vector<formtext::TObjectNode> kept;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (read[i])
            kept.push_back(std::move(nodes[i]));

    TPasted pasted;
    formtext::TPasteRead how;
    how.NewName = newName;
    // Blocks of carried classes are placed where CarriedPlace puts them; other classes get no
    // parent from here.
    how.ParentOf = [root, container](const formtext::TObjectNode& n) -> TComponent* {
        const TClassInfo* cls = FindClass(n.ClassName);
        return cls && IsCarriedClass(*cls) ? CarriedPlace(*cls, container, root) : nullptr;
    };
    // Each reference target that finds nothing is listed once, compared without case.
    how.Missing = [&pasted](const QString& target) {
        if (!pasted.LeftOut.contains(target, Qt::CaseInsensitive))
            pasted.LeftOut << target;
    };
    const std::vector<TComponent*> made = formtext::ReadComponentNodes(std::move(kept), root, container, how);
    // What came along with the others is not what the person pasted.
    std::vector<TComponent*> refs;
    // Collects what each made component refers to and, for windowed controls, what every control
    // inside it refers to, skipping a component's reference to itself.
    std::function<void(TComponent*)> refer = [&](TComponent* c) {
        for (TComponent* t : ReferencedBy(*c))
            if (t != c)
                refs.push_back(t);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            for (TControl* inner : w->ControlList())
                refer(inner);
    };
    for (TComponent* c : made)
        refer(c);
    // A carried component goes to Along only when some made component refers to it; otherwise,
    // like every other component, it goes to Made.
    for (TComponent* c : made)
        (IsCarriedClass(*c->ClassInfo()) && Contains(refs, c) ? pasted.Along : pasted.Made).push_back(c);
    return pasted;
}

} // namespace kiv
