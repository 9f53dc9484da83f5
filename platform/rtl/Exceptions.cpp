#include "platform/rtl/Exceptions.h"

namespace kiv {

void Abort() { throw EAbort(); }

} // namespace kiv
