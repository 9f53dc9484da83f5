#pragma once
// A form under design (a headless form designer) with a report dropped on
// it: its page and main bands are made through the posted messages.
#include "designer/ZeqRepDs.h"
#include "platform/design/DesignHost.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"

#include <QStringList>
#include <memory>

namespace doverlay {

using namespace kiv;

struct TDesignedReport {
    explicit TDesignedReport(bool withPage = true)
    {
        ZeqRepDsInstall();
        Form = new TForm(nullptr);
        Form->SetName(QStringLiteral("Designed"));
        Host = std::make_unique<TDesignHost>(Form);
        Report = new TZeqReport(Form);
        Report->SetName(QStringLiteral("Report"));
        if (withPage) {
            Report->SetParent(Form);
            Application().ProcessMessages();  // the page
            Application().ProcessMessages();  // its bands
            Page = Report->Page();
        }
    }
    ~TDesignedReport()
    {
        Form->Free();
        Host.reset();
        Application().ProcessMessages();
    }
    TZeqReportDesign* Overlay() const { return dynamic_cast<TZeqReportDesign*>(Report->RepDesign()); }

    TForm* Form = nullptr;
    std::unique_ptr<TDesignHost> Host;
    TZeqReport* Report = nullptr;
    TZeqPage* Page = nullptr;
};

// A band manager window that logs the messages it gets.
class TManagerWindow : public TForm {
public:
    explicit TManagerWindow(TComponent* owner) : TForm(owner) {}
    QStringList Log;
    void WndProc(TMessage& message) override
    {
        if (message.Msg >= WM_USER && message.Msg <= WM_USER + 20)
            Log << QStringLiteral("+%1").arg(message.Msg - WM_USER);
        else if (message.Msg == WM_LBUTTONDOWN)
            Log << QStringLiteral("down");
        else if (message.Msg == WM_LBUTTONUP)
            Log << QStringLiteral("up");
        else if (message.Msg == WM_KEYDOWN)
            Log << QStringLiteral("key %1").arg(message.WParam);
        TForm::WndProc(message);
    }
};

} // namespace doverlay
