#include "designer/KivFAsk.h"

namespace kiv {

TKivFastChoice KivFastAsk() { return fcCancel; }

} // namespace kiv
