#pragma once
// The help window of the data control centre: one fixed text in a memo
// that scrolls; Exit (Enter or Esc) closes it.
#include "designer/ZeqVOpt.h"
#include "platform/vcl/Memo.h"

namespace kiv {

// The help window of the data control centre.
class TZeqVarHelp : public TWindowForm {
    KIV_PERSISTENT(TZeqVarHelp)
public:
    // Builds the window, hidden and centred, with the help text in its memo.
    explicit TZeqVarHelp(TComponent* owner);

    TPanel* Panel1;
    TButton* ExitButton;
    TMemo* Memo1;
};

// The help text, line by line.
QStringList ZeqVarHelpText();

} // namespace kiv
