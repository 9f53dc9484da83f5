#pragma once
// The question asked when dropped labels would run past the printable width:
// wrap, shrink, delete the excess, or ignore.
#include "designer/KivDrop.h"

namespace kiv {

// Shows the question modally and gives the choice (fcCancel when it was cancelled or closed).
TKivFastChoice KivFastAsk();

} // namespace kiv
