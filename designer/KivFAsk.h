#pragma once
// The question asked when dropped labels would run past the printable width:
// wrap, shrink, delete the excess, or ignore.
#include "designer/KivDrop.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WidgetControls.h"

namespace kiv {

// Asks what to do with dropped labels that run past the printable width.
class TKivFastAskForm : public TWindowForm {
    KIV_PERSISTENT(TKivFastAskForm)
public:
    // Builds the dialog, centred, with Wrap chosen and Canceled set.
    explicit TKivFastAskForm(TComponent* owner);

    // The choice of the radio buttons (fcCancel while Canceled).
    TKivFastChoice Choice() const;

    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TRadioButton* Wrap = nullptr;
    TRadioButton* Shrink = nullptr;
    TRadioButton* Delete = nullptr;
    TRadioButton* Ignore = nullptr;
    TButton* OkBtn = nullptr;
    TButton* CancelBtn = nullptr;
    // True until "Ok" closes the dialog.
    bool Canceled = true;
};

// Shows the question modally and gives the choice (fcCancel when it was
// cancelled or closed).
TKivFastChoice KivFastAsk();

} // namespace kiv
