/*
 * Gives the report button its streamed description and its click behaviour. The three enum tables
 * and StaticClassInfo tell form files how to read and write the button's report reference and its
 * choices, and a static registration makes the class known at start-up. A click calls RunReport,
 * which copies the button's non-default choices onto the page setup, the report and the page.
 * RunReport then passes the page setup to OnBeforeRun and calls the report's Run. The base click
 * fires OnClick last. Notification clears the report pointer when that report is removed.
 */
#include "report/ZeqBtn.h"

#include "platform/vcl/TypInfo.h"
#include "report/ZeqRep.h"

namespace kiv {

// The names stand in the order of TZeqBtnDest's values, so a written name maps to the value at the
// same place. The other two tables follow the same rule.
const TEnumInfo& ZeqBtnDestInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqBtnDest"),
                                {QStringLiteral("bdPrinter"), QStringLiteral("bdScreen"), QStringLiteral("bdDefault")}};
    return info;
}

const TEnumInfo& ZeqBtnPromptInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqBtnPrompt"),
                                {QStringLiteral("bpPrompt"), QStringLiteral("bpNoPrompt"), QStringLiteral("bpDefault")}};
    return info;
}

const TEnumInfo& ZeqBtnDataRangeInfo()
{
    static const TEnumInfo info{
        QStringLiteral("TZeqBtnDataRange"),
        {QStringLiteral("brAllRecords"), QStringLiteral("brSingleRecord"), QStringLiteral("brDefault")}};
    return info;
}

const TClassInfo& TZeqReportButton::StaticClassInfo()
{
    // No default: every property is written.
    static const TClassInfo info =
        TClassBuilder<TZeqReportButton>(QStringLiteral("TZeqReportButton"), &TBitBtn::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Report"), &TZeqReport::StaticClassInfo, &TZeqReportButton::Report,
                       &TZeqReportButton::SetReport)
            .Enum(QStringLiteral("Destination"), ZeqBtnDestInfo(), &TZeqReportButton::Destination,
                  &TZeqReportButton::SetDestination)
            .Enum(QStringLiteral("Prompt"), ZeqBtnPromptInfo(), &TZeqReportButton::Prompt,
                  &TZeqReportButton::SetPrompt)
            .Event(QStringLiteral("OnBeforeRun"), [](TZeqReportButton& b) -> TEventBase& { return b.OnBeforeRun; })
            .Enum(QStringLiteral("DataRange"), ZeqBtnDataRangeInfo(), &TZeqReportButton::DataRange,
                  &TZeqReportButton::SetDataRange);
    return info;
}

// This object is built during static initialization, so the class is registered before any form
// file naming TZeqReportButton is read.
static const TClassRegistration registerReportButton(TZeqReportButton::StaticClassInfo());

TZeqReportButton::TZeqReportButton(TComponent* owner) : TBitBtn(owner) {}

void TZeqReportButton::Notification(TComponent* component, TOperation operation)
{
    TBitBtn::Notification(component, operation);
    // Without this, the button would keep a dangling pointer to a deleted report, and a later
    // Click would run it.
    if (operation == TOperation::opRemove && component == FReport)
        FReport = nullptr;
}

void TZeqReportButton::SetParent(TWinControl* parent)
{
    // EAbort is the silent exception, so placing the button on a report surface is refused without
    // a message.
    if (dynamic_cast<TZeqPage*>(parent) || dynamic_cast<TZeqBand*>(parent) || dynamic_cast<TZeqReport*>(parent))
        throw EAbort();
    TBitBtn::SetParent(parent);
}

void TZeqReportButton::Click()
{
    // The button may be freed from inside the run's message pumping.
    TKeepAlive keepSelf(this);
    if (FReport)
        RunReport();
    // The base click comes after the report, so OnClick fires last. An exception from the run
    // skips it.
    TBitBtn::Click();
}

void TZeqReportButton::RunReport()
{
    TZeqReport* report = FReport;
    // Report and page stay whole through the run, whatever its message
    // pumping lets happen meanwhile.
    TKeepAlive keepReport(report);
    TZeqPage* page = report->Page();
    TKeepAlive keepPage(page);
    // A report without a page gives no setup, and then Destination and OnBeforeRun are both
    // skipped.
    TZeqPageSetup* setup = page ? &page->PageSetup() : nullptr;

    // The button's choices stay with the report after the run.
    if (setup && FDestination != bdDefault)
        setup->SetDestination(FDestination == bdPrinter ? destPrinter : destScreen);
    if (FPrompt != bpDefault)
        report->SetPrompt(FPrompt == bpPrompt);
    if (page && FDataRange != brDefault)
        page->SetDataRange(FDataRange == brAllRecords ? drAllRecords : drSingleRecord);

    // The handler is called only when there is a page setup. An exception from it returns before
    // Run, so the run is cancelled with no message.
    if (OnBeforeRun && setup) {
        try {
            auto handler = OnBeforeRun;
            handler(setup);
        } catch (...) {
            return;
        }
    }
    report->Run();
}

} // namespace kiv
