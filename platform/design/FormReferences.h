#pragma once
// The references between the components of a designed form: which of the
// components that stay refer (through a published property) to one that a
// deletion takes away, so that the person is asked before it goes.
#include <QStringList>
#include <vector>

namespace kiv {

class TComponent;
class TPersistent;

// The references to Deleted (and to what goes with them: the controls
// inside them, the components they own and what their classes' delete
// rules take along) from the other components of
// Root, one line each: "User: Property = Target" (a component without a
// name is called by its class and its parent).
QStringList ReferencesTo(const TComponent* root, const std::vector<TComponent*>& deleted);

// With such references, asks whether to delete all the same (listing
// them; No is the default answer): true when there are none or the person
// answers Yes.
bool ConfirmDeleteReferenced(const TComponent* root, const std::vector<TComponent*>& deleted);

// The components Object's published properties (and its sub-objects')
// refer to, each once, in the order of the properties.
std::vector<TComponent*> ReferencedBy(TPersistent& object);

} // namespace kiv
