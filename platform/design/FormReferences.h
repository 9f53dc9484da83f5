#pragma once
// The references between the components of a designed form: which of the
// components that stay refer (through a published property) to one that a
// deletion takes away, so that the person is asked before it goes.
#include <QStringList>
#include <vector>

namespace kiv {

class TComponent;

// The references to Deleted (and to what goes with them: the controls
// inside them and the components they own) from the other components of
// Root, one line each: "User: Property = Target" (a component without a
// name is called by its class and its parent).
QStringList ReferencesTo(const TComponent* root, const std::vector<TComponent*>& deleted);

// With such references, asks whether to delete all the same (listing
// them; No is the default answer): true when there are none or the person
// answers Yes.
bool ConfirmDeleteReferenced(const TComponent* root, const std::vector<TComponent*>& deleted);

} // namespace kiv
