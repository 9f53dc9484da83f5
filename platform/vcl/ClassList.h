#pragma once
// The classes registered for creation by name, for whatever lists them
// (the form file reference).
#include "platform/vcl/TypInfo.h"

#include <vector>

namespace kiv {

// Every registered class, by name.
std::vector<const TClassInfo*> RegisteredClasses();

} // namespace kiv
