#pragma once
// The help window of the data control centre: one fixed text in a memo.
#include "designer/ZeqVOpt.h"

namespace kiv {

// Lines of text in a fixed-pitch font.
class TDCMemo : public TCustomControl {
    KIV_PERSISTENT(TDCMemo)
public:
    explicit TDCMemo(TComponent* owner);
    QStringList Lines;

protected:
    void Paint() override;
};

class TZeqVarHelp : public TForm {
    KIV_PERSISTENT(TZeqVarHelp)
public:
    explicit TZeqVarHelp(TComponent* owner);

    TCustomPanel* Panel1;
    TDCButton* ExitButton;
    TDCMemo* Memo1;
};

// The help text, line by line.
QStringList ZeqVarHelpText();

} // namespace kiv
