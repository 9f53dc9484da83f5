#include "report/ZeqRep.h"

#include "output/KivFile.h"
#include "output/KivPSet.h"
#include "output/KivUtil.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "report/KivPage.h"
#include "report/KivRtfC.h"
#include "report/ZeqConst.h"
#include "report/ZeqDest.h"
#include "report/ZeqRtf.h"
#include "report/ZeqStat.h"
#include "report/ZeqUtil.h"

#include <algorithm>

namespace kiv {

TZeqOverrideEvent CustomPreview = nullptr;
TZeqOverridePromptEvent CustomPrompt = nullptr;
TZeqOverrideEvent CustomStatus = nullptr;
TZeqDesignCreate ZeqDesignCreate = nullptr;

TZeqRtfFile* ZeqNewRtfFile(const QString& fileName, TZeqPageSetup& pageSetup)
{
    auto rtf = std::make_unique<TZeqRtfFile>(fileName);
    rtf->SetPageSetup(pageSetup);
    return rtf.release();
}

void ZeqFreeRtfFile(TZeqRtfFile* rtf) noexcept
{
    if (!rtf)
        return;
    rtf->Cancel();
    delete rtf;
}

namespace {

// Messages of our own beside the shared ones.
constexpr unsigned ZM_AUTORUN = WM_USER + 14;

template <typename T, typename U> void AddToList(std::vector<T*>& list, U* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <typename T, typename U> void RemoveFromList(std::vector<T*>& list, const U* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

template <typename T, typename U> bool InList(const std::vector<T*>& list, const U* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Calls an event through a copy, so a handler may clear or replace it.
template <typename E, typename... A> void Fire(const E& event, A&&... args)
{
    if (!event)
        return;
    E copy = event;
    copy(std::forward<A>(args)...);
}

// Inside a catch block: the exception goes to the application's handler.
void ShowCurrent(TPersistent* sender = nullptr) { Application().HandleException(std::current_exception(), sender); }

// Calls a handler of Sender's event; what it raises goes to the
// application's handler and the run goes on.
template <typename E, typename S> void FireShown(const E& event, S* sender)
{
    try {
        Fire(event, sender);
    } catch (...) {
        ShowCurrent(sender);
    }
}

// The text of an exception, empty for the silent abort.
QString ErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return QString();
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

// Sets state flags for a scope and puts back what was there before.
class TStateScope {
public:
    TStateScope(TZeqGroupPageState& state, unsigned flag) : FState(state), FFlag(flag), FHad(state & flag)
    {
        FState |= FFlag;
    }
    ~TStateScope()
    {
        if (!FHad)
            FState &= ~FFlag;
    }
    TStateScope(const TStateScope&) = delete;
    TStateScope& operator=(const TStateScope&) = delete;

private:
    TZeqGroupPageState& FState;
    unsigned FFlag;
    bool FHad;
};

// Runs each step even when an earlier one failed; the first failure is
// raised once all have run.
class TSteps {
public:
    template <typename F> void Run(F&& step)
    {
        try {
            step();
        } catch (...) {
            if (!FError)
                FError = std::current_exception();
        }
    }
    void Finish()
    {
        if (FError)
            std::rethrow_exception(FError);
    }

private:
    std::exception_ptr FError;
};

bool IsAttached(const TZeqBand* band)
{
    return dynamic_cast<const TZeqSubBand*>(band) || dynamic_cast<const TZeqSubDataBand*>(band) ||
           dynamic_cast<const TZeqDataHeadBand*>(band);
}

bool IsDataFoot(const TZeqBand* band) { return dynamic_cast<const TZeqDataFootBand*>(band) != nullptr; }
bool IsDataHead(const TZeqBand* band) { return dynamic_cast<const TZeqDataHeadBand*>(band) && !IsDataFoot(band); }

// The bands of List in order of their Order (ties: the latest in the list
// first when LatestOnTie, else the earliest); each gets its position as Order.
std::vector<TZeqBand*> ByOrder(std::vector<TZeqBand*> list, bool latestOnTie)
{
    std::vector<TZeqBand*> result;
    while (!list.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < list.size(); ++i) {
            const int o = list[i]->Order(), b = list[best]->Order();
            if (o < b || (latestOnTie && o == b))
                best = i;
        }
        list[best]->SetOrderDirect(int(result.size()));
        result.push_back(list[best]);
        list.erase(list.begin() + long(best));
    }
    return result;
}

const TEnumInfo& AlignInfo()
{
    static const TEnumInfo info{QStringLiteral("TAlign"),
                                {QStringLiteral("alNone"), QStringLiteral("alTop"), QStringLiteral("alBottom"),
                                 QStringLiteral("alLeft"), QStringLiteral("alRight"), QStringLiteral("alClient")}};
    return info;
}

// A font read with one resolution keeps its pixel height at the report's.
void KeepFontPixels(TControl& control, int ppi)
{
    TFont& font = control.Font();
    if (control.ParentFont() || ppi <= 0 || font.PixelsPerInch() == ppi)
        return;
    const int height = font.Height();
    font.SetPixelsPerInch(ppi);
    font.SetHeight(height);
}

} // namespace

const TEnumInfo& ZeqOutputTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqOutputType"), {QStringLiteral("otNormal"), QStringLiteral("otRichText")}};
    return info;
}

const TEnumInfo& ZeqDataRangeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqDataRange"),
                                {QStringLiteral("drAllRecords"), QStringLiteral("drSingleRecord")}};
    return info;
}

// ===========================================================================
// TZeqReport

const TClassInfo& TZeqReport::StaticClassInfo()
{
    // No property of the report has a stored default: all are written.
    static const TClassInfo info =
        TClassBuilder<TZeqReport>(QStringLiteral("TZeqReport"), &TScrollBox::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("Minimized"), &TZeqReport::Minimized, &TZeqReport::SetMinimized)
            .Bool(QStringLiteral("Prompt"), &TZeqReport::Prompt, &TZeqReport::SetPrompt)
            .Bool(QStringLiteral("AutoRun"), &TZeqReport::AutoRun, &TZeqReport::SetAutoRun)
            .Event(QStringLiteral("OnPromptPrint"), [](TZeqReport& r) -> TEventBase& { return r.OnPromptPrint; })
            .Event(QStringLiteral("OnBeforePrint"), [](TZeqReport& r) -> TEventBase& { return r.OnBeforePrint; })
            .Event(QStringLiteral("OnAfterPrint"), [](TZeqReport& r) -> TEventBase& { return r.OnAfterPrint; })
            .Bool(QStringLiteral("SuppressStatus"), &TZeqReport::SuppressStatus, &TZeqReport::SetSuppressStatus);
    return info;
}

static const TClassRegistration registerReport(TZeqReport::StaticClassInfo());

TZeqReport::TZeqReport(TComponent* owner) : TScrollBox(owner), FPixelsPerInch(Screen().PixelsPerInch())
{
    TScrollBox::SetBounds(0, 0, 400, 200);
    SetVisible(false);
    const bool designing = HasState(csDesigning) || (owner && owner->HasState(csDesigning));
    if (designing && ZeqDesignCreate)
        ZeqDesignCreate(this);
}

TZeqReport::~TZeqReport() = default;

void TZeqReport::BeforeDestruction()
{
    FKivDestroying = true;
    FRepDesign.reset();
    TScrollBox::BeforeDestruction();
}

bool TZeqReport::GetAllowDelete() const
{
    return !Designing() || FKivDestroying || HasState(csDestroying) || !Parent();
}

void TZeqReport::ValidateDelete()
{
    if (GetAllowDelete())
        return;
    if (MessageBox(LoadStr(SZeqDeleteReport), LoadStr(SZeqDeleteCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
        Abort();
}

void TZeqReport::SetExceptionText(const QString& value)
{
    if (FExceptionText.isEmpty())
        FExceptionText = value;
}

void TZeqReport::InsertPage(TZeqPage* page)
{
    AddToList(FPages, page);
    page->SetReport(this);
    FreeNotification(page);
    FPage = page;
}

void TZeqReport::RemovePage(TZeqPage* page)
{
    RemoveFromList(FPages, page);
    if (page && page->Report() == this)
        page->SetReport(nullptr);
    FPage = nullptr;
}

void TZeqReport::Notification(TComponent* component, TOperation operation)
{
    TScrollBox::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == FStatusWin)
        FStatusWin = nullptr;
    if (auto page = dynamic_cast<TZeqPage*>(component); page && InList(FPages, page))
        RemovePage(page);
    else if (component == FPage)
        FPage = nullptr;
}

void TZeqReport::ToolAddPage(TPersistent*)
{
    auto page = new TZeqGrouppage(Owner());
    try {
        page->SetParent(this);
        ZeqAutoSetComponentName(page, QStringLiteral("ReportPage"), false);
        page->SetCaption(QStringLiteral(" "));
        page->SetOrder(int(FPages.size()));
    } catch (...) {
        page->Free();
        throw;
    }
}

void TZeqReport::PositionButtons()
{
    if (FKivDestroying)
        return;
    if (FPage)
        FPage->SetBounds(FPage->Left(), FPage->Top(), FPage->Width(), FPage->Height());
    if (Designing() && FRepDesign)
        FRepDesign->RepositionButtons();
}

void TZeqReport::Redraw() {}

void TZeqReport::SetBounds(int left, int top, int width, int height)
{
    if (StreamBusy()) {
        TScrollBox::SetBounds(left, top, width, height);
        return;
    }
    if (FMinimized) {
        TScrollBox::SetBounds(left, top, 82, 44);
        FMLeft = left;
        FMTop = top;
    } else {
        TScrollBox::SetBounds(left, top, width, height);
        FSLeft = left;
        FSTop = top;
        FSWidth = width;
        FSHeight = height;
    }
    PositionButtons();
}

void TZeqReport::SetMinimized(bool value)
{
    if (value == FMinimized && !StreamBusy())
        return;
    FMinimized = value;
    if (StreamBusy())
        return;
    if (FRepDesign)
        FRepDesign->SetMinMax();
    if (value) {
        FSLeft = Left();
        FSTop = Top();
        FSWidth = Width();
        FSHeight = Height();
        FSAlign = Align();
        SetAlign(TAlign::alNone);
        TScrollBox::SetBounds(FMLeft, FMTop, 82, 44);
        PositionButtons();
    } else {
        TScrollBox::SetBounds(FSLeft, FSTop, FSWidth, FSHeight);
        SetAlign(FSAlign);
    }
    if (FPage)
        FPage->DesignerModified();
    PositionButtons();
}

void TZeqReport::SetPixelsPerInch(int value)
{
    if (value == FPixelsPerInch)
        return;
    FPixelsPerInch = value;
    if (FPage)
        FPage->Redraw();
    Redraw();
}

void TZeqReport::SetParent(TWinControl* parent)
{
    TScrollBox::SetParent(parent);
    if (Designing() && parent)
        PostMessage(Handle(), ZM_CREATEPAGE);
}

void TZeqReport::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CM_VISIBLECHANGED:
        TScrollBox::WndProc(message);
        if (TControl::Visible())
            TControl::SetVisible(false);
        return;
    case ZM_CREATEPAGE:
        if (Designing() && !FPage && !HasState(csDestroying))
            ToolAddPage();
        return;
    case ZM_AUTORUN:
        if (!Designing() && !HasState(csDestroying))
            Run();
        return;
    default: TScrollBox::WndProc(message);
    }
}

void TZeqReport::DefineProperties(TFiler& filer)
{
    TScrollBox::DefineProperties(filer);
    struct Entry {
        const char* Name;
        int TZeqReport::*Field;
    };
    static const Entry ints[] = {{"PixelsPerInch", &TZeqReport::FPixelsPerInch},
                                 {"STop", &TZeqReport::FSTop},
                                 {"SLeft", &TZeqReport::FSLeft},
                                 {"SWidth", &TZeqReport::FSWidth},
                                 {"SHeight", &TZeqReport::FSHeight},
                                 {"MTop", &TZeqReport::FMTop},
                                 {"MLeft", &TZeqReport::FMLeft}};
    for (const Entry& e : ints) {
        int TZeqReport::*field = e.Field;
        filer.DefineProperty(
            QString::fromLatin1(e.Name), [this, field](TReader& r) { this->*field = r.ReadInteger(); },
            [this, field](TWriter& w) { w.WriteInteger(this->*field); }, true);
    }
    filer.DefineProperty(
        QStringLiteral("SAlign"),
        [this](TReader& r) {
            const int index = AlignInfo().IndexOf(r.ReadIdent());
            if (index >= 0)
                FSAlign = TAlign(index);
        },
        [this](TWriter& w) {
            const int index = int(FSAlign);
            w.WriteIdent(index >= 0 && index < int(AlignInfo().Names.size()) ? AlignInfo().Names[size_t(index)]
                                                                              : QString());
        },
        true);
    filer.DefineProperty(
        QStringLiteral("Version"),
        [this](TReader& r) {
            if (r.ReadIdent().compare(QStringLiteral("vKiv1_0"), Qt::CaseInsensitive) == 0)
                FVersion = vKIV1_0;
        },
        [](TWriter& w) { w.WriteIdent(QStringLiteral("vKiv1_0")); }, true);
}

void TZeqReport::Loaded()
{
    TScrollBox::Loaded();
    if (Designing()) {
        SetPixelsPerInch(Screen().PixelsPerInch());
        if (FRepDesign)
            FRepDesign->SetMinMax();
        Redraw();
        return;
    }
    KeepFontPixels(*this, FPixelsPerInch);
    // The run waits until the whole host form is read (its pages, bands and
    // variables finish loading after the report).
    if (FAutoRun)
        PostMessage(Handle(), ZM_AUTORUN);
}

// ---- The run driver

void TZeqReport::Run()
{
    if (FPrinting || FreePending())
        return;
    FExceptionText.clear();
    if (InitReport())
        while (FPrinting)
            ProcessReport();
    if (!FExceptionText.isEmpty())
        throw Exception(FExceptionText);
}

void TZeqReport::AbortReport()
{
    if (FPrinting && !FPages.empty())
        FPages.front()->SetAbortPrinting(true);
}

void TZeqReport::UpdateStatus(int)
{
    if (!FSuppressStatus)
        Application().ProcessMessages();
}

void TZeqReport::StartRun()
{
    // The report and its page stay alive until the run has ended: a host
    // window closed from inside the message pump goes afterwards.
    if (!FKept) {
        Keep();
        FKept = true;
    }
}

void TZeqReport::EndRun()
{
    TZeqGrouppage* page = FGroupPage;
    FGroupPage = nullptr;
    FPrinting = false;
    FInStep = false;
    if (page)
        page->Unkeep();
    if (FKept) {
        FKept = false;
        Unkeep();
    }
}

bool TZeqReport::InitReport()
{
    if (FPrinting || FreePending())
        return false;
    bool result = true;
    FPrinting = true;
    StartRun();
    try {
        TZeqGrouppage* page = FPages.empty() ? nullptr : dynamic_cast<TZeqGrouppage*>(FPages.front());
        if (!page) {
            EndReport();
            return false;
        }
        FGroupPage = page;
        page->Keep();
        FPrintTo.reset();
        FPass = 0;
        FSaveSetup = std::make_unique<TZeqPageSetup>();
        FSaveSetup->Assign(page->PageSetup());
        FPassCount = page->TwoPass() ? 2 : 1;
        TZeqPageSetup& setup = page->PageSetup();
        if (Designing()) {
            if (!Printer().Printing())
                setup.LoadSettings();
            FSavePrompt = FPrompt;
            FPrompt = !FDesignPreview;
            if (FDesignPreview)
                setup.SetDestination(destScreen);
        }
        if (Printer().Printing())
            throw Exception(LoadStr(SZeqPrinterBusy));
        if (page->OutputType() == otNormal) {
            try {
                FPrintTo = std::make_unique<TKivOutput>();
                FPrintTo->SetPixelsPerInchX(FPixelsPerInch);
                FPrintTo->SetPixelsPerInchY(FPixelsPerInch);
            } catch (...) {
                throw Exception(LoadStr(SZeqCouldNotRun));
            }
        }
        KivResetPrinter();
        setup.LoadSettings();
        if (FPrompt)
            result = PromptPrint(page);
        if (setup.Size() == psCustom) {
            const double height = setup.Height(), width = setup.Width();
            setup.CopySettings();
            setup.SetSize(psCustom);
            setup.SetHeight(height);
            setup.SetWidth(width);
        } else {
            setup.CopySettings();
        }
        if (FPrintTo) {
            setup.GetKivPrinterSetup(FPrintTo->KivPrinterSetup());
            FPrintTo->KivPrinterSetup().SetData();
        }
        if (page->OutputType() == otRichText)
            FPassCount = 1;
        if (!result)
            EndReport();
    } catch (...) {
        try {
            EndReport();
        } catch (...) {
        }
        throw;
    }
    return result;
}

void TZeqReport::ProcessReport()
{
    if (!FPrinting || FInStep || !FGroupPage)
        return;
    FInStep = true;
    TZeqGrouppage* page = FGroupPage;
    try {
        if (page->Printing()) {
            // A host window that is going: generation stops, what was made is kept.
            if (FreePending() || page->FreePending())
                page->SetAbortPrinting(true);
            page->Process();
            FInStep = false;
            return;
        }
        if (FPass > 0) {
            page->EndReport();
            if (FCancelPrintJob && FPrintTo) {
                // A discarded report leaves no page file behind.
                if (TKivKivFile* file = FPrintTo->KivFile())
                    file->SetCreateFile(false);
                FPrintTo->Abort();
                page->DiscardKivFile();
            } else {
                page->EndDoc();
            }
            page->PageEnd();
            if (FCancelPrintJob)
                FPass = FPassCount;
            AfterPrint();
        }
        if (FPass < FPassCount && FPrinting)
            Process();
        else
            EndReport();
    } catch (...) {
        // A run that fails part-way still ends: setup restored, data closed,
        // output freed, Printing false; then the caller gets the error.
        FInStep = false;
        try {
            EndReport();
        } catch (...) {
        }
        throw;
    }
    FInStep = false;
}

void TZeqReport::Process()
{
    TZeqGrouppage* page = FGroupPage;
    if (!page)
        return;
    ++FPass;
    BeforePrint();
    const TZeqPageSetup& setup = page->PageSetup();
    const TZeqDestination dest = setup.Destination();
    const bool statusWindow =
        page->OutputType() == otRichText || dest == destPrinter || dest == destFile ||
        (dest == destScreen && setup.PreviewSettings().ModalPreview() == mpModal) || (page->TwoPass() && FPass == 1);
    if (!FSuppressStatus && statusWindow) {
        if (CustomStatus)
            CustomStatus(page);
        else
            ShowStatusWindow(page);
    }
    page->SetPrintTo(FPrintTo.get());
    page->PageStart();
    FCancelPrintJob = false;
    if (page->OutputType() == otNormal && FPrintTo)
        FPrintTo->SetDestination(page->TwoPass() && FPass == 1 ? kdNoWhere : kdKivFile);
    if (page->InitReport()) {
        page->BeginDoc();
        page->StartReport();
    } else {
        page->PageEnd();
        AfterPrint();
        EndReport();
    }
}

// The status window follows the page beside the application's own
// OnUpdateStatus; it is reached through its handle, so a freed window is
// never called.
void TZeqReport::ShowStatusWindow(TZeqGrouppage* page)
{
    CloseStatusWindow();
    auto window = new TFormPrintStatus(&Application());
    SetReference(FStatusWin, static_cast<TForm*>(window));
    window->SetReport(this);
    const HWND handle = window->Handle();
    page->StatusWindowUpdate = [handle](TZeqPage* p, TZeqStatus stat) {
        if (auto w = dynamic_cast<TFormPrintStatus*>(Application().FindControl(handle)))
            w->UpdateStatus(p, stat);
    };
    window->Show();
    Application().ProcessMessages();
}

// A status window still open when the run ends (the pass never reached its
// end notification) closes with the run.
void TZeqReport::CloseStatusWindow()
{
    if (auto window = dynamic_cast<TFormPrintStatus*>(FStatusWin))
        window->Finish(FGroupPage);
    SetReference(FStatusWin, static_cast<TForm*>(nullptr));
}

void TZeqReport::EndReport()
{
    TZeqGrouppage* page = FGroupPage;
    TSteps steps;
    steps.Run([&] { CloseStatusWindow(); });
    steps.Run([&] {
        if (FSaveSetup) {
            std::unique_ptr<TZeqPageSetup> saved = std::move(FSaveSetup);
            if (page)
                page->PageSetup().Assign(*saved);
        }
    });
    if (Designing())
        FPrompt = FSavePrompt;
    if (page) {
        steps.Run([&] { page->UnInitReport(); });
        page->SetPrintTo(nullptr);
    }
    steps.Run([&] { FPrintTo.reset(); });
    EndRun();
    steps.Finish();
}

bool TZeqReport::PromptPrint(TZeqPage* page)
{
    if (OnPromptPrint) {
        bool result = false;
        try {
            Fire(OnPromptPrint, page, result);
        } catch (...) {
            return false;
        }
        return result;
    }
    if (CustomPrompt) {
        bool result = false;
        try {
            CustomPrompt(page, result);
        } catch (...) {
            return false;
        }
        return result;
    }
    auto prompt = new TZeqReportDestination(&Application());
    TModalResult result = mrCancel;
    try {
        prompt->PageSetup = &page->PageSetup();
        result = prompt->ShowModal();
    } catch (...) {
        prompt->Free();
        throw;
    }
    prompt->Free();
    return result == mrOk;
}

void TZeqReport::BeforePrint()
{
    FireShown(OnBeforePrint, this);
}

void TZeqReport::AfterPrint()
{
    FireShown(OnAfterPrint, this);
}

// ===========================================================================
// TZeqPage: structure

const TClassInfo& TZeqPage::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqPage>(QStringLiteral("TZeqPage"), &TScrollBox::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("TwoPass"), &TZeqPage::TwoPass, &TZeqPage::SetTwoPass, false)
            .Bool(QStringLiteral("ClipLabels"), &TZeqPage::ClipLabels, &TZeqPage::SetClipLabels)
            .Object(QStringLiteral("PageSetup"), &TZeqPageSetup::StaticClassInfo,
                    [](TZeqPage& p) -> TZeqPageSetup& { return p.PageSetup(); })
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqPage::BorderType, &TZeqPage::SetBorderType)
            .Enum(QStringLiteral("OutputType"), ZeqOutputTypeInfo(), &TZeqPage::OutputType, &TZeqPage::SetOutputType,
                  int64_t(otNormal))
            .Event(QStringLiteral("OnPreview"), [](TZeqPage& p) -> TEventBase& { return p.OnPreview; })
            .Event(QStringLiteral("OnUpdateStatus"), [](TZeqPage& p) -> TEventBase& { return p.OnUpdateStatus; })
            .String(QStringLiteral("KivFileName"), &TZeqPage::KivFileName, &TZeqPage::SetKivFileName)
            .String(QStringLiteral("Description"), &TZeqPage::Description, &TZeqPage::SetDescription)
            .Bool(QStringLiteral("CloseDataSet"), &TZeqPage::CloseDataSet, &TZeqPage::SetCloseDataSet)
            .Enum(QStringLiteral("DataRange"), ZeqDataRangeInfo(), &TZeqPage::DataRange, &TZeqPage::SetDataRange)
            .Event(QStringLiteral("OnDataStart"), [](TZeqPage& p) -> TEventBase& { return p.OnDataStart; })
            .Event(QStringLiteral("OnDataSkip"), [](TZeqPage& p) -> TEventBase& { return p.OnDataSkip; })
            .Event(QStringLiteral("OnDataFinish"), [](TZeqPage& p) -> TEventBase& { return p.OnDataFinish; })
            .Event(QStringLiteral("OnDataFilter"), [](TZeqPage& p) -> TEventBase& { return p.OnDataFilter; })
            .Bool(QStringLiteral("OmitLastPgFt"), &TZeqPage::OmitLastPgFt, &TZeqPage::SetOmitLastPgFt)
            .Reference(QStringLiteral("Head"), &TZeqBand::StaticClassInfo, &TZeqPage::Head, &TZeqPage::SetHead)
            .Reference(QStringLiteral("Detail"), &TZeqBand::StaticClassInfo, &TZeqPage::Detail, &TZeqPage::SetDetail)
            .Reference(QStringLiteral("Foot"), &TZeqBand::StaticClassInfo, &TZeqPage::Foot, &TZeqPage::SetFoot)
            .Reference(QStringLiteral("PageHead"), &TZeqBand::StaticClassInfo, &TZeqPage::PageHead,
                       &TZeqPage::SetPageHead)
            .Reference(QStringLiteral("PageFoot"), &TZeqBand::StaticClassInfo, &TZeqPage::PageFoot,
                       &TZeqPage::SetPageFoot)
            .String(QStringLiteral("RtfFile"), &TZeqPage::RtfFile, &TZeqPage::SetRtfFile)
            .Reference(QStringLiteral("DataSource"), &TDataSource::StaticClassInfo, &TZeqPage::DataSource,
                       &TZeqPage::SetDataSource)
            .Bool(QStringLiteral("CloseDataSources"), &TZeqPage::CloseDataSources, &TZeqPage::SetCloseDataSources,
                  true)
            .Bool(QStringLiteral("NoDataQuit"), &TZeqPage::NoDataQuit, &TZeqPage::SetNoDataQuit, false)
            .Event(QStringLiteral("OnNoData"), [](TZeqPage& p) -> TEventBase& { return p.OnNoData; })
            .Bool(QStringLiteral("NoRecordCount"), &TZeqPage::NoRecordCount, &TZeqPage::SetNoRecordCount, false)
            .Event(QStringLiteral("OnNewPage"), [](TZeqPage& p) -> TEventBase& { return p.OnNewPage; })
            .Event(QStringLiteral("OnBeforeNewPage"), [](TZeqPage& p) -> TEventBase& { return p.OnBeforeNewPage; })
            .Event(QStringLiteral("OnAfterDataSkip"), [](TZeqPage& p) -> TEventBase& { return p.OnAfterDataSkip; })
            .Bool(QStringLiteral("GroupPageBreaks"), &TZeqPage::GroupPageBreaks, &TZeqPage::SetGroupPageBreaks,
                  false);
    return info;
}

const TClassInfo& TZeqGrouppage::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqGrouppage>(QStringLiteral("TZeqGrouppage"), &TZeqPage::StaticClassInfo()).Creatable();
    return info;
}

static const TClassRegistration registerPage(TZeqPage::StaticClassInfo());
static const TClassRegistration registerGrouppage(TZeqGrouppage::StaticClassInfo());

TZeqPage::TZeqPage(TComponent* owner)
    : TScrollBox(owner), FPageSetup(std::make_unique<TZeqPageSetup>()),
      FStartDateTime(QDate::currentDate()), FDataLink(std::make_unique<TDataLink>()),
      FPen(std::make_unique<TPen>()), FDataSourceManager(std::make_unique<TKivDataSourceManager>())
{
    SetColor(clWhite);
    TScrollBox::SetBounds(0, 0, 9 * Screen().PixelsPerInch(), 400);
    FPageSetup->SetPage(this);
}

TZeqPage::~TZeqPage()
{
    if (FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}

void TZeqPage::BeforeDestruction()
{
    if (FAllowDelete)
        DeleteAllGroups();
    if (FPageManager) {
        TForm* manager = FPageManager;
        FPageManager = nullptr;
        manager->Free();
    }
    if (FDataLink->DataSource()) {
        RemoveFreeNotification(FDataLink->DataSource());
        FDataLink->SetDataSource(nullptr);
    }
    TScrollBox::BeforeDestruction();
}

bool TZeqPage::IsGroupPage() const { return dynamic_cast<const TZeqGrouppage*>(this) != nullptr; }

bool TZeqPage::GetAllowDelete() const
{
    return !Designing() || FAllowDelete || HasState(csDestroying) || !Parent() ||
           (Owner() && Owner()->HasState(csDestroying));
}

void TZeqPage::ValidateDelete()
{
    if (!GetAllowDelete())
        throw Exception(LoadStr(SZeqNoPageDelete));
}

void TZeqPage::SafeDelete()
{
    FAllowDelete = true;
    try {
        Free();
    } catch (...) {
        FAllowDelete = false;
    }
}

void TZeqPage::DeleteAllGroups()
{
    for (TZeqGroup* g : std::vector<TZeqGroup*>(FGroups))
        g->SafeDelete();
}

// ---- Registries

void TZeqPage::InsertVar(TZeqVar* variable)
{
    AddToList(FVars, variable);
    if (dynamic_cast<TZeqTotalvar*>(variable))
        AddToList(FTotalVars, variable);
}

void TZeqPage::RemoveVar(TZeqVar* variable)
{
    // Maybe called from the variable's destructor: by pointer only.
    RemoveFromList(FVars, variable);
    RemoveFromList(FTotalVars, variable);
}

void TZeqPage::InsertLevel(TZeqLevel* level) { AddToList(FLevels, level); }
void TZeqPage::RemoveLevel(TZeqLevel* level) { RemoveFromList(FLevels, level); }
void TZeqPage::InsertDataSourceGuide(TZeqDSGuide* guide) { AddToList(FDataSourceList, guide); }
void TZeqPage::RemoveDataSourceGuide(TZeqDSGuide* guide) { RemoveFromList(FDataSourceList, guide); }
void TZeqPage::InsertLabel(TZeqLabel* label) { AddToList(FLabels, label); }
void TZeqPage::RemoveLabel(TZeqLabel* label) { RemoveFromList(FLabels, label); }

void TZeqPage::InsertBand(TZeqBand* band)
{
    if (FPageState & psInsertBand)
        return;
    FPageState |= psInsertBand;
    AddToList(FBands, band);
    FPageState &= ~unsigned(psInsertBand);
}

void TZeqPage::RemoveBand(TZeqBand* band) { RemoveFromList(FBands, band); }

void TZeqPage::InsertSubBand(TZeqBand* band)
{
    AddToList(FSubBands, band);
    band->SetCaption(QStringLiteral(" "));
}
void TZeqPage::RemoveSubBand(TZeqBand* band) { RemoveFromList(FSubBands, band); }

void TZeqPage::InsertOverLayBand(TZeqBand* band)
{
    AddToList(FOverLayBands, band);
    band->SetCaption(QStringLiteral(" "));
}
void TZeqPage::RemoveOverLayBand(TZeqBand* band) { RemoveFromList(FOverLayBands, band); }

void TZeqPage::InsertSubDataBand(TZeqBand* band)
{
    AddToList(FSubDataBands, band);
    band->SetCaption(QStringLiteral(" "));
}
void TZeqPage::RemoveSubDataBand(TZeqBand* band) { RemoveFromList(FSubDataBands, band); }

void TZeqPage::InsertDataHFBand(TZeqBand* band)
{
    AddToList(FDataHFBands, band);
    band->SetCaption(QStringLiteral(" "));
}
void TZeqPage::RemoveDataHFBand(TZeqBand* band) { RemoveFromList(FDataHFBands, band); }

void TZeqPage::InsertGroup(TZeqGroup* group) { AddToList(FGroups, group); }
void TZeqPage::RemoveGroup(TZeqGroup* group) { RemoveFromList(FGroups, group); }

void TZeqPage::ForgetBand(TZeqBand* band)
{
    RemoveFromList(FBands, band);
    RemoveFromList(FSubBands, band);
    RemoveFromList(FSubDataBands, band);
    RemoveFromList(FDataHFBands, band);
    RemoveFromList(FOverLayBands, band);
    RemoveFromList(FOverLayList, band);
    for (TZeqBand** main : {&FHead, &FDetail, &FFoot, &FPageHead, &FPageFoot})
        if (*main == band)
            *main = nullptr;
}

void TZeqPage::SetMainBand(TZeqBand*& field, TZeqBand* value)
{
    if (field == value)
        return;
    field = value;
    if (value)
        FreeNotification(value);
}

void TZeqPage::Notification(TComponent* component, TOperation operation)
{
    TScrollBox::Notification(component, operation);
    const bool designing = Designing();
    if (auto ds = dynamic_cast<TDataSource*>(component)) {
        UpdatePageManager();
        if (operation == TOperation::opRemove && ds == DataSource())
            SetDataSource(nullptr);
    }
    if (designing && dynamic_cast<TField*>(component))
        PostUpdateVarlist();
    if (operation != TOperation::opRemove)
        return;
    if (auto label = dynamic_cast<TZeqLabel*>(component)) {
        RemoveLabel(label);
        UpdatePageManager();
    } else if (auto variable = dynamic_cast<TZeqVar*>(component)) {
        RemoveVar(variable);
        UpdatePageManager();
    } else if (auto level = dynamic_cast<TZeqLevel*>(component)) {
        RemoveLevel(level);
        UpdatePageManager();
    } else if (auto band = dynamic_cast<TZeqBand*>(component)) {
        RemoveBand(band);
        ForgetBand(band);
    } else if (auto guide = dynamic_cast<TZeqDSGuide*>(component)) {
        RemoveDataSourceGuide(guide);
        UpdatePageManager();
    } else if (auto group = dynamic_cast<TZeqGroup*>(component)) {
        RemoveGroup(group);
        UpdatePageManager();
    }
    if (component == FPageManager)
        FPageManager = nullptr;
}

void TZeqPage::SetPageManager(TForm* value)
{
    FPageManager = value;
    if (value)
        FreeNotification(value);
}

TDataSource* TZeqPage::DataSource() const { return FDataLink->DataSource(); }

void TZeqPage::SetDataSource(TDataSource* value)
{
    if (value == DataSource())
        return;
    if (DataSource())
        RemoveFreeNotification(DataSource());
    FDataLink->SetDataSource(value);
    if (value)
        FreeNotification(value);
}

TDataSet* TZeqPage::GetDataSet() const { return FDataLink->DataSet(); }

TZeqLevel* TZeqPage::DetailLevel() const { return FDetail ? FDetail->UpdateLevel() : nullptr; }
TZeqLevel* TZeqPage::HeadLevel() const { return FHead ? FHead->UpdateLevel() : nullptr; }
TZeqLevel* TZeqPage::PageHeadLevel() const { return FPageHead ? FPageHead->UpdateLevel() : nullptr; }

void TZeqPage::SetParent(TWinControl* parent)
{
    if (parent != Parent()) {
        auto report = dynamic_cast<TZeqReport*>(parent);
        if (parent && !report)
            Abort();
        // The page of a run stays where it is until the run has ended.
        if (FInRun && !HasState(csDestroying))
            Abort();
        if (FReport)
            FReport->RemovePage(this);
        if (report)
            report->InsertPage(this);
        TScrollBox::SetParent(parent);
    }
    if (parent && !HasState(csDestroying))
        PostMessage(Handle(), ZM_ADDBANDS);
}

void TZeqPage::SetBounds(int left, int top, int width, int height)
{
    if (StreamBusy())
        return;
    if (Parent())
        TScrollBox::SetBounds(35, 55, Parent()->Width() - 55, Parent()->Height() - 75);
    else
        TScrollBox::SetBounds(35, 55, width, height);
}

void TZeqPage::SetOrder(int pos)
{
    FOrder = pos;
    SetPageName(QStringLiteral("Page: ") + QString::number(pos));
}

int TZeqPage::getppi() const
{
    if (Parent() && FReport)
        return FReport->PixelsPerInch();
    return Screen().PixelsPerInch();
}

int TZeqPage::getpagewidth() const
{
    const double inches = FPageSetup->UM().ToIn(FPageSetup->GetPrintWidth(), FPageSetup->Units());
    return Round(inches * getppi());
}

int TZeqPage::getpageheight() const
{
    const double inches = FPageSetup->UM().ToIn(FPageSetup->GetPrintHeight(), FPageSetup->Units());
    return Round(inches * getppi());
}

int TZeqPage::LeftMarginPixels() const
{
    return Round(FPageSetup->UM().ToIn(FPageSetup->LeftMargin(), FPageSetup->Units()) * getppi());
}

int TZeqPage::TopMarginPixels() const
{
    return Round(FPageSetup->UM().ToIn(FPageSetup->TopMargin(), FPageSetup->Units()) * getppi());
}

TZeqDataSourceGuide* TZeqPage::GetDataSourceGuide(const QString& fullDSName) const
{
    if (fullDSName.isEmpty())
        return nullptr;
    const QString name = fullDSName.toUpper();
    for (qsizetype i = 0; i < FFullDSNames.size(); ++i) {
        if (FFullDSNames[i].toUpper() != name)
            continue;
        if (size_t(i) >= FFullDSList.size())
            return nullptr;
        TDataSource* ds = FFullDSList[size_t(i)];
        for (TZeqDSGuide* g : FDataSourceList)
            if (g->DataSource() == ds)
                return dynamic_cast<TZeqDataSourceGuide*>(g);
        return nullptr;
    }
    return nullptr;
}

bool TZeqPage::VarUsed(TZeqVar* variable) const
{
    if (!variable)
        return false;
    for (TZeqLabel* l : FLabels) {
        TZeqVar* shown = nullptr;
        if (auto v = dynamic_cast<TZeqvarlabel*>(l))
            shown = v->Variable();
        else if (auto c = dynamic_cast<TZeqCheckLabel*>(l))
            shown = c->Variable();
        else if (auto b = dynamic_cast<TZeqBarCodeLabel*>(l))
            shown = b->Variable();
        else if (auto i = dynamic_cast<TZeqImageLabel*>(l))
            shown = i->Variable();
        else if (auto t = dynamic_cast<TZeqTotalvarLabel*>(l))
            shown = t->TotalVariable();
        else if (auto r = dynamic_cast<TZeqRichTextLabel*>(l))
            shown = r->Variable();
        if (shown == variable)
            return true;
    }
    for (TZeqVar* v : FTotalVars)
        if (static_cast<TZeqTotalvar*>(v)->Variable() == variable)
            return true;
    for (TZeqGroup* g : FGroups)
        if (g->Variable() == variable)
            return true;
    return false;
}

std::vector<TZeqVar*> TZeqPage::VarsOf(TZeqLevel* level) const
{
    std::vector<TZeqVar*> result;
    if (!level)
        return result;
    for (TZeqVar* v : FVars)
        if (v->UpdateLevel() == level)
            result.push_back(v);
    return result;
}

void TZeqPage::UpdateVars(TZeqLevel* level)
{
    for (TZeqVar* v : VarsOf(level))
        v->UpdateLast();
}

void TZeqPage::VarMarkUpdate(TZeqLevel* level, TZeqUpdateMode mode)
{
    for (TZeqVar* v : VarsOf(level))
        v->SetUpdateMode(mode);
}

void TZeqPage::UpdateData()
{
    for (TZeqVar* v : std::vector<TZeqVar*>(FVars))
        v->UpdateData();
}

// ---- Design surface

void TZeqPage::Redraw() {}

void TZeqPage::SetupChanged()
{
    if (FReport)
        FReport->PositionButtons();
    ArrangeBands();
    Redraw();
    if (FReport && FReport->RepDesign())
        FReport->RepDesign()->RulerInvalid();
    for (TZeqBand* band : std::vector<TZeqBand*>(FBands))
        band->Invalidate();
}

void TZeqPage::DesignerModified() {}

void TZeqPage::VarChanged()
{
    if (!HasState(csDestroying) && FPageManager)
        SendMessage(FPageManager->Handle(), PM_VARCHANGED);
}

void TZeqPage::UpdatePageManager()
{
    if (Designing() && !HasState(csLoading) && !HasState(csDestroying) && FPageManager)
        PostMessage(FPageManager->Handle(), PM_UPDATEFORM);
}

void TZeqPage::PostUpdateVarlist()
{
    if (Designing() && !HasState(csLoading))
        PostMessage(Handle(), ZM_UPDATEVARLIST);
}

void TZeqPage::UpdateDataLists()
{
    if (FInUpdateDataLists)
        return;
    FInUpdateDataLists = true;
    try {
        if (FLetUpdateDataList) {
            FFullDSList.clear();
            FFullDSNames.clear();
            if (FReport && FReport->RepDesign())
                FReport->RepDesign()->CreatePageManager();
            if (FPageManager)
                SendMessage(FPageManager->Handle(), PM_SETDATALISTS);
        }
    } catch (...) {
        FInUpdateDataLists = false;
        throw;
    }
    FInUpdateDataLists = false;
}

void TZeqPage::UpdateVarList()
{
    if ((FPageState & psUpdateVarList) || FInUpdateDataLists)
        return;
    FPageState |= psUpdateVarList;
    try {
        TComponent* owner = Owner();
        auto hasId = [this](TZeqVarId id) {
            return std::any_of(FVars.begin(), FVars.end(), [id](TZeqVar* v) { return v->Id() == id; });
        };
        if (!hasId(vidDateTimeVar)) {
            auto v = new TZeqDateTimeVar(owner);
            ZeqAutoSetComponentName(v, QStringLiteral("svarDateTime"), false);
            v->SetParent(this);
            v->SetAutoVar(true);
        }
        if (!hasId(vidPageVar)) {
            auto v = new TZeqPageVar(owner);
            ZeqAutoSetComponentName(v, QStringLiteral("svarPage"), false);
            v->SetParent(this);
            v->SetAutoVar(true);
            v->SetUpdateLevel(PageHeadLevel());
        }
        UpdateDataLists();
        for (TZeqDSGuide* g : std::vector<TZeqDSGuide*>(FDataSourceList))
            if (!g->DataSource() && !KivIsAncestor(g)) {
                g->SetParent(nullptr);
                g->Free();
            }
        for (size_t i = 0; i < FFullDSList.size(); ++i) {
            TDataSource* ds = FFullDSList[i];
            const bool guided = std::any_of(FDataSourceList.begin(), FDataSourceList.end(),
                                            [ds](TZeqDSGuide* g) { return g->DataSource() == ds; });
            const QString name = qsizetype(i) < FFullDSNames.size() ? FFullDSNames[qsizetype(i)] : QString();
            if (!guided && !FNoDsgList.contains(name))
                AddDataSource(ds);
        }
        for (TZeqVar* v : std::vector<TZeqVar*>(FVars)) {
            auto db = dynamic_cast<TZeqDBVar*>(v);
            if (db && db->Id() == vidAutoDataVar && (!db->DataSource() || !db->DataSource()->DataSet()) &&
                !KivIsAncestor(db)) {
                db->SetParent(nullptr);
                db->Free();
            }
        }
        if (FPageManager)
            SendMessage(FPageManager->Handle(), PM_DATAUPDATEVARS);
    } catch (...) {
        FPageState &= ~unsigned(psUpdateVarList);
        throw;
    }
    FPageState &= ~unsigned(psUpdateVarList);
}

void TZeqPage::AddDataSource(TDataSource* dataSource)
{
    if (!Designing() || HasState(csLoading))
        return;
    auto guide = new TZeqDataSourceGuide(Owner());
    try {
        guide->SetParent(this);
        ZeqAutoSetComponentName(guide, guide->ClassName(), true);
        guide->SetDataSource(dataSource);
        guide->SetUpdateLevel(DetailLevel());
    } catch (...) {
        guide->Free();
        throw;
    }
    UpdatePageManager();
}

void TZeqPage::AddMainBands()
{
    struct Spec {
        TZeqBand*& Field;
        const char* BandName;
        const char* Name;
        int Height;
        bool Header;
    };
    TZeqBand* made[5] = {};
    const Spec specs[] = {{made[0], "Report Header", "ReportHeaderBand", 5, true},
                          {made[1], "Page Header", "PageHeaderBand", 20, true},
                          {made[2], "Detail", "DetailBand", 20, false},
                          {made[3], "Page Footer", "PageFooterBand", 20, false},
                          {made[4], "Report Footer", "ReportFooterBand", 20, false}};
    int top = 20, previousHeight = 0;
    bool first = true;
    for (const Spec& s : specs) {
        auto band = new TZeqBand(Owner());
        s.Field = band;
        band->SetParent(this);
        if (!first)
            top = top + previousHeight + 15;
        first = false;
        band->SetBounds(band->Left(), top, getpagewidth() - 3, s.Height);
        previousHeight = s.Height;
        band->SetCaption(QStringLiteral(" "));
        band->SetBandName(QString::fromLatin1(s.BandName));
        ZeqAutoSetComponentName(band, QString::fromLatin1(s.Name), false);
        auto level = new TZeqLevel(band->Owner());
        level->SetParent(this);
        ZeqAutoSetComponentName(level, band->Name() + QStringLiteral("level"), false);
        level->SetIsHeader(s.Header);
        band->SetUpdateLevel(level);
    }
    made[0]->SetVisible(false);
    SetHead(made[0]);
    SetPageHead(made[1]);
    SetDetail(made[2]);
    SetPageFoot(made[3]);
    SetFoot(made[4]);
}

void TZeqPage::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case ZM_UPDATEVARLIST:
        if (Designing() && !HasState(csLoading) && !HasState(csDestroying))
            UpdateVarList();
        return;
    case ZM_ADDBANDS:
        if (Designing() && !StreamBusy() && FBands.empty() && !HasState(csDestroying)) {
            Application().ProcessMessages();
            if (FBands.empty() && !HasState(csDestroying))
                AddMainBands();
        }
        return;
    case WM_SIZE:
    case WM_HSCROLL:
        TScrollBox::WndProc(message);
        ArrangeBands();
        return;
    default: TScrollBox::WndProc(message);
    }
}

void TZeqPage::DefineProperties(TFiler& filer)
{
    TScrollBox::DefineProperties(filer);
    filer.DefineProperty(
        QStringLiteral("Order"), [this](TReader& r) { SetOrder(r.ReadInteger()); },
        [this](TWriter& w) { w.WriteInteger(FOrder); }, true);
    // An older stored form: read and dropped, never written.
    filer.DefineProperty(
        QStringLiteral("DataSet"), [](TReader& r) { r.ReadIdent(); }, nullptr, false);
    filer.DefineProperty(
        QStringLiteral("NoDsgList"),
        [this](TReader& r) {
            FNoDsgList.clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                FNoDsgList << r.ReadString();
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (const QString& s : FNoDsgList)
                w.WriteString(s);
            w.WriteListEnd();
        },
        !FNoDsgList.isEmpty());
}

void TZeqPage::Loaded()
{
    TScrollBox::Loaded();
    if (!Designing()) {
        KeepFontPixels(*this, getppi());
        return;
    }
    SetBounds(Left(), Top(), Width(), Height());
    OrderBands();
    ArrangeBands();
    if (FReport && FReport->RepDesign())
        FReport->RepDesign()->RulerUpdate();
}

// ---- Band order

void TZeqPage::OrderBands()
{
    if (StreamBusy() || FBands.empty() || (FPageState & psInsertBand))
        return;
    if (!FHead || !FPageHead || !FDetail || !FPageFoot || !FFoot)
        return;
    // Groups, outermost first, numbered 0, 1, 2 ...
    std::vector<TZeqGroup*> old = FGroups;
    FGroups.clear();
    while (!old.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < old.size(); ++i)
            if (old[i]->Level() < old[best]->Level())
                best = i;
        old[best]->SetLevel(int(FGroups.size()));
        FGroups.push_back(old[best]);
        old.erase(old.begin() + long(best));
    }
    std::vector<TZeqBand*> bands;
    AddSubBand(FHead, bands);
    AddSubBand(FPageHead, bands);
    for (TZeqGroup* g : FGroups)
        if (g->Header())
            AddSubBand(g->Header(), bands);
    AddSubBand(FDetail, bands);
    for (auto it = FGroups.rbegin(); it != FGroups.rend(); ++it)
        if ((*it)->Footer())
            AddSubBand((*it)->Footer(), bands);
    AddSubBand(FPageFoot, bands);
    AddSubBand(FFoot, bands);
    std::vector<TZeqBand*> firsts, lasts;
    for (TZeqBand* b : FOverLayBands)
        (static_cast<TZeqOverlayBand*>(b)->First() ? firsts : lasts).push_back(b);
    for (TZeqBand* b : ByOrder(firsts, true))
        AddBand(b, bands);
    for (TZeqBand* b : ByOrder(lasts, true))
        AddBand(b, bands);
    FBands = bands;
}

void TZeqPage::AddSubBand(TZeqBand* band, std::vector<TZeqBand*>& bands)
{
    // A band already placed (a cycle of attachments) is not placed again.
    if (!band || InList(bands, band))
        return;
    const bool subData = dynamic_cast<TZeqSubDataBand*>(band) != nullptr;
    if (subData)
        for (TZeqBand* b : std::vector<TZeqBand*>(FDataHFBands))
            if (IsDataHead(b) && b->Band() == band)
                AddSubBand(b, bands);
    std::vector<TZeqBand*> above, below;
    for (TZeqBand* b : FSubBands)
        if (b->Band() == band)
            (static_cast<TZeqSubBand*>(b)->Above() ? above : below).push_back(b);
    for (TZeqBand* b : ByOrder(above, true))
        AddBand(b, bands);
    AddBand(band, bands);
    for (TZeqBand* b : ByOrder(below, true))
        AddBand(b, bands);
    if (subData)
        for (TZeqBand* b : std::vector<TZeqBand*>(FDataHFBands))
            if (IsDataFoot(b) && b->Band() == band)
                AddSubBand(b, bands);
}

void TZeqPage::AddBand(TZeqBand* band, std::vector<TZeqBand*>& bands)
{
    if (InList(bands, band))
        return;
    if (InList(FBands, band))
        bands.push_back(band);
    std::vector<TZeqBand*> subData;
    for (TZeqBand* b : FSubDataBands)
        if (b->Band() == band)
            subData.push_back(b);
    for (TZeqBand* b : ByOrder(subData, false))
        AddSubBand(b, bands);
}

// ===========================================================================
// TZeqPage: the run

void TZeqPage::ResetRunState()
{
    FPrintDataList.clear();
    FPrintList.clear();
    FUpdateBandLevelList.clear();
    FGroupPageState = 0;
    FInProcess = false;
    FPrinting = false;
}

void TZeqPage::UpdateDataLevel(TZeqLevel* level)
{
    if (!level)
        return;
    UpdateVars(level);
    VarMarkUpdate(level, umNeedUpdate);
    for (TZeqVar* v : VarsOf(level))
        v->UpdateData();
}

void TZeqPage::ResetDataLevel(TZeqLevel* level)
{
    if (!level)
        return;
    UpdateVars(level);
    VarMarkUpdate(level, umNeedUpdate);
    for (TZeqVar* v : VarsOf(level))
        v->ResetData();
}

void TZeqPage::ReverseUpdateDataLevel(TZeqLevel* level)
{
    for (TZeqVar* v : VarsOf(level))
        v->ReverseUpdate();
}

void TZeqPage::ResetTotalLevel(TZeqLevel* level)
{
    if (!level)
        return;
    for (TZeqVar* v : std::vector<TZeqVar*>(FTotalVars))
        static_cast<TZeqTotalvar*>(v)->ResetLevel(level->Level());
}

void TZeqPage::TotalStep(TZeqLevel* level)
{
    if (!level)
        return;
    ResetTotalLevel(level);
    for (TZeqVar* v : std::vector<TZeqVar*>(FTotalVars))
        static_cast<TZeqTotalvar*>(v)->UpdateAtlevel(level->Level());
}

void TZeqPage::AddUpdateBand(TZeqBand* band)
{
    TZeqLevel* level = band ? band->UpdateLevel() : nullptr;
    if (!level)
        return;
    FUpdateBandLevelList.push_back(level);
    UpdateDataLevel(level);
}

void TZeqPage::TakePending(TZeqLevel* level)
{
    if (level)
        RemoveFromList(FUpdateBandLevelList, level);
}

void TZeqPage::MakeList()
{
    FPageList.clear();
    FListOwners.clear();
    FMainList.clear();
    FOverLayList.clear();
    std::vector<TZeqBand*> mains;
    auto add = [&mains](TZeqBand* b) {
        if (b)
            mains.push_back(b);
    };
    add(FHead);
    add(FPageHead);
    for (TZeqGroup* g : FGroups)
        add(g->Header());
    add(FDetail);
    for (TZeqGroup* g : FGroups)
        add(g->Footer());
    add(FPageFoot);
    add(FFoot);
    for (TZeqBand* b : mains)
        MakeBandList(b);
    for (TZeqBand* b : FBands)
        if (dynamic_cast<TZeqOverlayBand*>(b))
            FOverLayList.push_back(b);
    for (TZeqBand* b : FOverLayList)
        MakeBandList(b);
    FMainList = mains;
    FHasPageList = true;
}

void TZeqPage::MakeBandList(TZeqBand* band)
{
    // A band with a list of its own already (a cycle) is not listed again.
    if (!band || HasOwnList(band))
        return;
    std::vector<TZeqBand*> list;
    for (TZeqBand* b : FBands)
        if (b == band || (IsAttached(b) && b->Band() == band))
            list.push_back(b);
    if (!InList(list, band))
        list.insert(list.begin(), band);
    band->SetListPos(int(FPageList.size()));
    FPageList.push_back(list);
    FListOwners.push_back(band);
    for (TZeqBand* b : list)
        if (b != band)
            MakeBandList(b);
}

bool TZeqPage::HasOwnList(const TZeqBand* band) const
{
    const int pos = band->ListPos();
    return pos >= 0 && size_t(pos) < FListOwners.size() && FListOwners[size_t(pos)] == band;
}

const std::vector<TZeqBand*>& TZeqPage::ListOf(TZeqBand* band)
{
    if (HasOwnList(band))
        return FPageList[size_t(band->ListPos())];
    // A band the lists do not know prints alone.
    band->SetListPos(int(FPageList.size()));
    FPageList.push_back({band});
    FListOwners.push_back(band);
    return FPageList.back();
}

int TZeqPage::GetBandListHeight(TZeqBand* band)
{
    if (!band)
        return 0;
    int h = 0;
    for (TZeqBand* b : std::vector<TZeqBand*>(ListOf(band)))
        h += b == band ? b->PHeight() : GetBandListHeight(b);
    return h;
}

bool TZeqPage::InitReport()
{
    bool result = true;
    ResetRunState();
    FInRun = true;
    if (FOutputType == otRichText) {
        const QString name = ZeqEmpty(FRtfFile) ? QStringLiteral("KivRtf.rtf") : FRtfFile;
        FRtf = ZeqNewRtfFile(name, *FPageSetup);
        FContinuous = true;
    } else {
        FContinuous = false;
    }
    for (TZeqBand* b : FBands)
        b->SetContinued(false);
    FAtGroupLevel = -1;
    FLastPagePos = 0;
    FFirstNewPage = true;
    FAbortPrinting = false;
    OrderBands();
    FPageSetup->SetUnits(unitInches);
    if (!FHasPageList)
        MakeList();
    FPFHeight = 0;
    if (FPageFoot)
        for (TZeqBand* b : std::vector<TZeqBand*>(ListOf(FPageFoot)))
            if (b->Visible())
                FPFHeight += b->Height();
    Position(0, 0);
    for (size_t i = 0; i < FLevels.size(); ++i)
        FLevels[i]->SetLevel(int(i));
    auto late = [](TZeqVar* v) { return dynamic_cast<TZeqDBVar*>(v) || dynamic_cast<TZeqTotalvar*>(v); };
    for (TZeqVar* v : std::vector<TZeqVar*>(FVars))
        if (!late(v)) {
            if (!FDataIsFinished)
                v->SetRunning(true);
            v->Initialize();
        }
    DataStart();
    for (TZeqVar* v : std::vector<TZeqVar*>(FVars))
        if (late(v)) {
            if (!FDataIsFinished)
                v->SetRunning(true);
            v->Initialize();
        }
    if (FDataIsFinished) {
        if (FNoDataQuit) {
            result = false;
            FPrinting = false;
        }
        if (OnNoData) {
            try {
                Fire(OnNoData, this);
            } catch (...) {
                ShowCurrent(this);
                result = false;
                FPrinting = false;
            }
        }
    }
    return result;
}

void TZeqPage::StartReport()
{
    FFirstBorder = true;
    FPrintedHead = false;
    UpdateStatus(zsGenerating);
    if (!FDataIsFinished)
        UpdateDataLevel(DetailLevel());
    {
        TStateScope scope(FGroupPageState, gpsPrintHead);
        PrintBandList(FHead, false);
    }
    if (FPrintedHead) {
        // The report header keeps a page of its own.
        if (GetPrintOk())
            ++FPagesPrinted;
        ++FPgNum;
        GetPrintOk();
        if (!FAbortPrinting)
            ++FPageNumber;
        Position(0, 0);
        if (!FAbortPrinting && FOutputType == otNormal && FPrintTo && GetPrintOk())
            FPrintTo->NewPage();
        UpdateStatus(zsGenerating);
    }
    if (FAbortPrinting)
        return;
    FFirstNewPage = true;
    PrintOverLays(true);
    PrintBorder();
    {
        TStateScope scope(FGroupPageState, gpsPrintPageHead);
        PrintBandList(FPageHead, false);
    }
    FLastPagePos = FyPos;
    PrintGroupHeads(0);
    ReverseUpdateDataLevel(DetailLevel());
    FGroupPageState |= gpsPrintDetail;
    FFirstTime = true;
    FPrinting = true;
    FInProcess = false;
}

void TZeqPage::Process()
{
    if (FInProcess)
        return;
    FInProcess = true;
    try {
        if (FFirstTime) {
            FFirstTime = false;
        } else {
            TZeqLevel* detail = DetailLevel();
            UpdateDataLevel(detail);
            int broken = -1;
            for (size_t i = 0; i < FGroups.size(); ++i)
                if (FGroups[i]->CheckBroken()) {
                    broken = int(i);
                    break;
                }
            ReverseUpdateDataLevel(detail);
            if (broken >= 0) {
                PrintGroupFeet(broken);
                AddUpdateBand(FDetail);
                PrintGroupHeads(broken);
                TakePending(detail);
                ReverseUpdateDataLevel(detail);
            }
        }
        if (!FDataIsFinished) {
            if (!FPrintTo)
                UpdateStatus(zsGenerating);
            PrintBandList(FDetail, false);
            if (!FAbortPrinting)
                DataSkip();
        }
        FPrinting = !(FDataIsFinished || FAbortPrinting);
        FInProcess = false;
    } catch (...) {
        // The pass ends; the error is shown and becomes the run's error, so
        // a truncated report is never taken for a complete one.
        FInProcess = false;
        FPrinting = false;
        const std::exception_ptr error = std::current_exception();
        const QString text = ErrorText(error);
        Application().HandleException(error, this);
        if (!text.isEmpty() && FReport)
            FReport->SetExceptionText(text);
    }
}

void TZeqPage::PrintGroupFeet(int level)
{
    TStateScope scope(FGroupPageState, gpsPrintGroupFoot);
    for (int i = int(FGroups.size()) - 1; i >= level && i >= 0; --i) {
        if (size_t(i) >= FGroups.size())
            continue;
        PrintBandList(FGroups[size_t(i)]->Footer(), false);
        FAtGroupLevel = i - 1;
    }
}

void TZeqPage::PrintGroupHeads(int level)
{
    TStateScope scope(FGroupPageState, gpsPrintGroupHead);
    for (int i = std::max(level, 0); i < int(FGroups.size()); ++i) {
        FAtGroupLevel = i;
        TZeqBand* header = FGroups[size_t(i)]->Header();
        // Only the header of the group that broke may start a new page.
        const bool hold = !FGroupPageBreaks && i > level && header;
        if (hold)
            BandListSaveNewPage(header, true);
        try {
            PrintBandList(header, false);
        } catch (...) {
            if (hold)
                BandListSaveNewPage(header, false);
            throw;
        }
        if (hold)
            BandListSaveNewPage(header, false);
    }
}

void TZeqPage::BandListSaveNewPage(TZeqBand* band, bool save)
{
    for (TZeqBand* b : std::vector<TZeqBand*>(ListOf(band))) {
        if (b == band) {
            if (save) {
                b->SetSaveNewPage(b->NewPage());
                b->SetNewPage(false);
            } else {
                b->SetNewPage(b->SaveNewPage());
            }
        } else {
            BandListSaveNewPage(b, save);
        }
    }
}

void TZeqPage::EndReport()
{
    FGroupPageState &= ~unsigned(gpsPrintDetail);
    if (FAbortPrinting)
        return;
    PrintGroupFeet(0);
    {
        TStateScope scope(FGroupPageState, gpsPrintFoot);
        PrintBandList(FFoot, false);
    }
    if (!FOmitLastPgFt)
        PrintPageFoot();
    PrintOverLays(false);
}

void TZeqPage::UnInitReport()
{
    auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (...) {
            ShowCurrent(this);
        }
    };
    DataFinish();
    for (TZeqVar* v : std::vector<TZeqVar*>(FVars))
        guarded([v] { v->SetRunning(false); });
    FPageList.clear();
    FListOwners.clear();
    FMainList.clear();
    FOverLayList.clear();
    FHasPageList = false;
    if (FRtf) {
        ZeqFreeRtfFile(FRtf);
        FRtf = nullptr;
    }
    FDataSourceManager->EndRun(FCloseDataSources);
    // A pass that did not reach its EndDoc: the document is dropped; a page
    // file a preview handler took stays its own.
    if (FDocOpen) {
        FDocOpen = false;
        if (FKivFileTaken && FPrintTo)
            FPrintTo->SetKivFile(nullptr);
    }
    FKivFileTaken = false;
    FCanvas = nullptr;
    if (FStatusHandlersSaved) {
        OnUpdateStatus = FSavedOnUpdateStatus;
        OnUpdate = FSavedOnUpdate;
        FStatusHandlersSaved = false;
    }
    StatusWindowUpdate = nullptr;
    ResetRunState();
    FInRun = false;
}

// ---- Master data

namespace {
int GetRecordCountSafe(TDataSet* ds)
{
    if (!ds->Active())
        for (const TClassInfo* c = ds->ClassInfo(); c; c = c->Parent())
            if (c->Name().toUpper() == QStringLiteral("TQUERY"))
                return 0;
    return ds->RecordCount();
}
} // namespace

void TZeqPage::DataStart()
{
    FSkipped = 0;
    FRecords = 0;
    FDataIsFinished = false;
    try {
        TDataSet* ds = GetDataSet();
        if (FDataRange == drAllRecords && !ds && !OnDataStart) {
            FDataIsFinished = true;
            throw Exception(LoadStr(SZeqNoDataSource));
        }
        if (OnDataStart) {
            Fire(OnDataStart, this);
        } else if (ds) {
            if (!FDataSourceManager->ActivateDataSource(DataSource()) && FReport) {
                // A master that cannot open makes the run a failure, not an empty report.
                if (const TKivDataSource* entry = FDataSourceManager->Find(DataSource()); entry && !entry->ErrorText.isEmpty())
                    FReport->SetExceptionText(entry->ErrorText);
            }
            if (FDataRange == drAllRecords) {
                if (!FNoRecordCount)
                    FRecords = GetRecordCountSafe(ds);
                ds->First();
                FDataIsFinished = ds->Eof();
            } else {
                // One record: the current one, when there is one.
                FDataIsFinished = !ds->Active() || ds->IsEmpty() || (ds->Eof() && ds->Bof());
            }
        } else {
            // One record of no data set: there is none.
            FDataIsFinished = true;
        }
        if (FDataRange == drSingleRecord && !FDataIsFinished) {
            FSkipped = 1;
            FRecords = 1;
            if (DoOnDataFilter())
                AfterDataSkip();
            else
                FDataIsFinished = true;
        }
        if (FDataRange == drAllRecords && !FDataIsFinished) {
            if (DoOnDataFilter())
                AfterDataSkip();
            else
                DataSkip();
        }
    } catch (...) {
        FDataIsFinished = true;
        ShowCurrent(this);
    }
}

bool TZeqPage::DoOnDataFilter()
{
    if (!OnDataFilter)
        return true;
    bool result = false;
    Fire(OnDataFilter, this, result);
    return result;
}

void TZeqPage::DoSkip()
{
    if (OnDataSkip) {
        Fire(OnDataSkip, this);
    } else if (TDataSet* ds = GetDataSet()) {
        ds->Next();
        FDataIsFinished = ds->Eof();
    } else {
        FDataIsFinished = true;
    }
    ++FSkipped;
}

void TZeqPage::DataSkip()
{
    if (FDataRange == drSingleRecord) {
        FDataIsFinished = true;
    } else {
        try {
            DoSkip();
            while (!FDataIsFinished && !DoOnDataFilter())
                DoSkip();
            if (!FDataIsFinished)
                AfterDataSkip();
        } catch (...) {
            // A skip that fails would print the same record again and
            // again: the data ends here.
            FDataIsFinished = true;
            ShowCurrent(this);
        }
    }
    Application().ProcessMessages();
    if (FRecords > 0) {
        FPercentDone = float(double(FSkipped) / double(FRecords) * 100.0);
        if (FPercentDone == 100.0f)
            FPercentDone = 99.0f;
    }
}

void TZeqPage::AfterDataSkip()
{
    try {
        if (OnAfterDataSkip)
            Fire(OnAfterDataSkip, dynamic_cast<TZeqGrouppage*>(this));
    } catch (...) {
        ShowCurrent(this);
    }
}

void TZeqPage::DataFinish()
{
    FSkipped = FRecords;
    try {
        if (OnDataFinish)
            Fire(OnDataFinish, this);
        else if (TDataSet* ds = GetDataSet(); ds && FCloseDataSet)
            ds->Close();
    } catch (...) {
        ShowCurrent(this);
    }
}

// ---- Band lists and bands

void TZeqPage::PrintBandList(TZeqBand* band, bool pageFootBand)
{
    if (!band)
        return;
    const std::vector<TZeqBand*> list = ListOf(band);
    FPrintList.push_back(band);
    struct Pop {
        std::vector<TZeqBand*>& Stack;
        ~Pop() { Stack.pop_back(); }
    } pop{FPrintList};
    if (auto sd = dynamic_cast<TZeqSubDataBand*>(band)) {
        TZeqBand* head = nullptr;
        TZeqBand* foot = nullptr;
        for (TZeqBand* b : list) {
            if (IsDataFoot(b))
                foot = b;
            else if (IsDataHead(b))
                head = b;
        }
        TZeqLevel* level = sd->UpdateLevel();
        sd->DataStart();
        FPrintDataList.push_back(sd);
        if (sd->DataIsFinished()) {
            ResetDataLevel(level);
            TotalStep(level);
        } else {
            if (head) {
                UpdateDataLevel(level);
                PrintBandList(head, pageFootBand);
                ReverseUpdateDataLevel(level);
            }
            do {
                AddUpdateBand(sd);
                for (TZeqBand* m : list) {
                    if (m == sd) {
                        if (sd->NewPage() && !FFirstNewPage)
                            NewPage();
                        else
                            CheckBandHeight(sd);
                        PrintBand(sd, false);
                    } else if (m != head && m != foot) {
                        PrintBandList(m, false);
                    }
                }
                TotalStep(level);
                if (!FAbortPrinting)
                    sd->DataSkip();
            } while (!sd->DataIsFinished() && !FAbortPrinting);
            if (foot)
                PrintBandList(foot, pageFootBand);
        }
        sd->DataFinish();
        auto it = std::find(FPrintDataList.rbegin(), FPrintDataList.rend(), sd);
        if (it != FPrintDataList.rend())
            FPrintDataList.erase(std::next(it).base());
        return;
    }
    const bool attached = dynamic_cast<TZeqSubBand*>(band) != nullptr;
    if (!attached)
        AddUpdateBand(band);
    for (TZeqBand* m : list) {
        if (m == band) {
            if (!pageFootBand) {
                if (band->NewPage() && !FFirstNewPage)
                    NewPage();
                else
                    CheckBandHeight(band);
            }
            PrintBand(band, pageFootBand);
        } else {
            PrintBandList(m, pageFootBand);
        }
    }
    if (!attached)
        TotalStep(band->UpdateLevel());
}

void TZeqPage::CheckBandHeight(TZeqBand* band)
{
    if (dynamic_cast<TZeqOverlayBand*>(band))
        return;
    const int h = band->PHeight();
    if (h > 0)
        CheckHeight(h);
}

void TZeqPage::PrintBand(TZeqBand* band, bool pageFootBand)
{
    TZeqLevel* level = band->UpdateLevel();
    const bool overlay = dynamic_cast<TZeqOverlayBand*>(band) != nullptr;
    const bool rich = FOutputType == otRichText;
    if (band->PrintOk()) {
        if (FGroupPageState & gpsPrintHead)
            FPrintedHead = true;
        if (FFirstBorder)
            PrintBorder();
        if (band != FPageHead && !rich)
            FFirstNewPage = false;
        const int reserved = band->ReserveSpace().Reserve() + band->Height();
        if (!band->Stretch() || pageFootBand) {
            if (!overlay && !pageFootBand)
                CheckHeight(reserved);
            TakePending(level);
            if (rich) {
                band->PrintRtf(this, FRtf);
                if (band != FPageHead)
                    FFirstNewPage = false;
            } else {
                band->Print(this);
            }
            if (!FContinuous)
                FyPos += band->Height();
        } else {
            band->StartPrint();
            if (!overlay && !FContinuous) {
                const int space = band->KeepTogether()
                                      ? getpageheight()
                                      : getpageheight() + TopMarginPixels() - (FyPos + GetPageFootHeight()) - 1;
                const int need = band->SpendHeight(this, space);
                CheckHeight(need > reserved ? need : reserved);
            }
            TakePending(level);
            PrintSlices(band, false);
            band->FinishedPrint();
        }
    }
    TakePending(level);
}

void TZeqPage::PrintSlices(TZeqBand* band, bool repeat)
{
    const bool rich = FOutputType == otRichText;
    int stuck = 0;
    do {
        CheckHeight(0);
        if (rich) {
            band->PrintRtf(this, FRtf);
            if (!repeat && band != FPageHead)
                FFirstNewPage = false;
            continue;
        }
        const bool fresh = FyPos <= FLastPagePos;
        const int footer = repeat ? FPFHeight : GetPageFootHeight();
        const int room = FContinuous ? -1 : getpageheight() + TopMarginPixels() - FyPos - footer;
        const int h = band->PrintHeight(this, room);
        if (!FContinuous)
            FyPos += h;
        if (band->EndPrint() || FContinuous)
            continue;
        // Every slice must make progress: a slice that took nothing is
        // tried once more on a fresh page, and a band that cannot fit on a
        // fresh page twice running is cut rather than run over endless pages.
        if (fresh && (h <= 0 || h > room)) {
            if (++stuck >= 2) {
                try {
                    throw Exception(QStringLiteral("The band %1 does not fit on a page; the rest of it is not printed")
                                        .arg(band->Name()));
                } catch (...) {
                    ShowCurrent(this);
                }
                band->SetEndPrint(true);
            }
        } else {
            stuck = 0;
            if (h <= 0)
                NewPage();
        }
        if (FAbortPrinting && !band->EndPrint())
            band->SetEndPrint(true);
    } while (!band->EndPrint());
}

// ---- Page breaks, footers, overlays, border and repeats

int TZeqPage::GetPageFootHeight() const { return (FGroupPageState & gpsPrintHead) ? 0 : FPFHeight; }

void TZeqPage::CheckHeight(int nH)
{
    if (FContinuous)
        return;
    const int bottom = getpageheight() + TopMarginPixels();
    if (FyPos + nH + GetPageFootHeight() >= bottom)
        NewPage();
}

void TZeqPage::NewPage()
{
    if (FyPos <= FLastPagePos || (FGroupPageState & gpsPrintOverLays))
        return;
    if (OnBeforeNewPage) {
        bool doNewPage = true;
        const int noted = FyPos;
        try {
            Fire(OnBeforeNewPage, this, doNewPage);
        } catch (...) {
            ShowCurrent(this);
            doNewPage = true;
        }
        // A handler vetoes the break only by making room.
        if (!doNewPage && FyPos < noted)
            return;
    }
    for (auto it = FUpdateBandLevelList.rbegin(); it != FUpdateBandLevelList.rend(); ++it)
        ReverseUpdateDataLevel(*it);
    PrintPageFoot();
    PrintOverLays(false);
    if (GetPrintOk())
        ++FPagesPrinted;
    ++FPgNum;
    GetPrintOk();
    if (!FAbortPrinting)
        ++FPageNumber;
    Position(0, 0);
    for (TZeqLevel* level : std::vector<TZeqLevel*>(FUpdateBandLevelList))
        UpdateDataLevel(level);
    if (GetPrintOk()) {
        if (FPagesPrinted > 0 && FOutputType == otNormal && FPrintTo)
            StartPageOutput();
        PrintOverLays(true);
        PrintBorder();
    }
    UpdateStatus(zsGenerating);
    if (!(FGroupPageState & gpsPrintPageHead)) {
        if (!(FGroupPageState & gpsPrintHead)) {
            TStateScope scope(FGroupPageState, gpsPrintPageHead);
            PrintBandList(FPageHead, false);
        }
        PrintNewPageRepeats();
    }
    FLastPagePos = FyPos;
}

void TZeqPage::StartPageOutput()
{
    try {
        FPrintTo->EndPage();
        FPrintTo->KivPrinterSetup().ClearSettings();
        if (OnNewPage) {
            Fire(OnNewPage, dynamic_cast<TZeqGrouppage*>(this), FPrintTo, FPageNumber);
            FPageSetup->LoadSettings();
            FPageSetup->GetKivPrinterSetup(FPrintTo->KivPrinterSetup());
            FPrintTo->KivPrinterSetup().SetData();
        }
    } catch (...) {
        // The page still opens; the failure is shown.
        ShowCurrent(this);
    }
    FPrintTo->StartPage();
    FPrintTo->SetLoadPercent(FPercentDone);
}

void TZeqPage::PrintPageFoot()
{
    if ((FGroupPageState & (gpsPrintHead | gpsPrintPageFoot)) || !FPageFoot)
        return;
    TStateScope scope(FGroupPageState, gpsPrintPageFoot);
    TZeqLevel* level = FPageFoot->UpdateLevel();
    if (level)
        for (TZeqVar* v : std::vector<TZeqVar*>(FTotalVars))
            static_cast<TZeqTotalvar*>(v)->ResetMarkedLevel(level->Level());
    UpdateDataLevel(level);
    int s = 0;
    for (TZeqBand* b : std::vector<TZeqBand*>(ListOf(FPageFoot))) {
        Position(0, getpageheight() + s - FPFHeight);
        if (FOutputType == otRichText)
            b->PrintRtf(this, FRtf);
        else
            b->Print(this);
        if (b->Visible())
            s += b->Height();
    }
    TotalStep(level);
}

void TZeqPage::PrintOverLays(bool first)
{
    if (FGroupPageState & gpsPrintHead)
        return;
    TStateScope scope(FGroupPageState, gpsPrintOverLays);
    for (TZeqBand* b : std::vector<TZeqBand*>(FOverLayList)) {
        auto overlay = dynamic_cast<TZeqOverlayBand*>(b);
        if (!overlay)
            continue;
        if (overlay->UseMargins()) {
            Position(overlay->LeftOffset(), overlay->TopOffset());
        } else {
            FxPos = overlay->LeftOffset();
            FyPos = overlay->TopOffset();
        }
        if (overlay->First() == first)
            PrintBandList(overlay, false);
        Position(0, 0);
    }
}

void TZeqPage::PrintBorder()
{
    FFirstBorder = false;
    if (FBorderType != btSingle || FOutputType != otNormal || !FCanvas || !GetPrintOk())
        return;
    const int left = LeftMarginPixels(), top = TopMarginPixels();
    const TRect r{left, top, left + getpagewidth() - 1, top + getpageheight()};
    ZeqDrawBorder(*FCanvas, r, btSingle, false);
}

void TZeqPage::PrintNewPageRepeats()
{
    if (FGroupPageState & gpsPrintRepeats)
        return;
    TStateScope scope(FGroupPageState, gpsPrintRepeats);
    for (TZeqBand* b : FBands)
        b->SetContinued(true);
    struct Done {
        TZeqPage* Page;
        ~Done()
        {
            for (TZeqBand* b : Page->FBands)
                b->SetContinued(false);
        }
    } done{this};
    const int groups = int(FGroups.size());
    const bool atGroup = FAtGroupLevel >= 0 && FAtGroupLevel < groups;
    if (FGroupPageState & gpsPrintHead)
        PrintRepeats(FHead);
    if (atGroup)
        for (int i = 0; i <= FAtGroupLevel; ++i)
            PrintRepeats(FGroups[size_t(i)]->Header());
    if (FGroupPageState & gpsPrintDetail)
        PrintRepeats(FDetail);
    if (atGroup && (FGroupPageState & gpsPrintGroupFoot))
        for (int i = FAtGroupLevel; i >= 0; --i)
            PrintRepeats(FGroups[size_t(i)]->Footer());
    if (FGroupPageState & gpsPrintFoot)
        PrintRepeats(FFoot);
}

void TZeqPage::PrintRepeats(TZeqBand* band)
{
    if (!band)
        return;
    if (dynamic_cast<TZeqSubDataBand*>(band) && !InList(FPrintDataList, band))
        return;
    const auto found = std::find(FPrintList.begin(), FPrintList.end(), band);
    const int pos = found == FPrintList.end() ? -1 : int(found - FPrintList.begin());
    TZeqBand* innermost = FPrintList.empty() ? nullptr : FPrintList.back();
    const std::vector<TZeqBand*> list = ListOf(band);
    if (pos < 0) {
        // Not on the stack (printed earlier): repeated as a whole.
        if (band->NewPageRepeat()) {
            RepeatPrintBandList(band);
            return;
        }
    } else if (band != innermost && band->NewPageRepeat()) {
        // Encloses the break unless a member before it is deeper on the stack.
        bool deeperBefore = false;
        for (TZeqBand* m : list) {
            if (m == band)
                break;
            const auto f = std::find(FPrintList.begin(), FPrintList.end(), m);
            if (f != FPrintList.end() && int(f - FPrintList.begin()) > pos)
                deeperBefore = true;
        }
        if (!deeperBefore) {
            RepeatPrintBandList(band);
            return;
        }
    }
    for (TZeqBand* m : list) {
        if (m != band) {
            if (m->NewPageRepeat())
                RepeatPrintBandList(m);
            else
                PrintRepeats(m);
        }
        if (m == innermost)
            break;
    }
}

void TZeqPage::RepeatPrintBandList(TZeqBand* band)
{
    if (!band)
        return;
    const std::vector<TZeqBand*> list = ListOf(band);
    auto sd = dynamic_cast<TZeqSubDataBand*>(band);
    if (!sd) {
        if (!FPrintList.empty() && band == FPrintList.back())
            return;
        const bool own = !dynamic_cast<TZeqSubBand*>(band) && band->NewPageRepeat() && band != FDetail;
        if (own)
            AddUpdateBand(band);
        for (TZeqBand* m : list) {
            if (m == band) {
                if (band->NewPageRepeat())
                    RepeatPrintBand(band);
            } else {
                RepeatPrintBandList(m);
            }
        }
        if (own)
            TotalStep(band->UpdateLevel());
        return;
    }
    TZeqBand* head = nullptr;
    TZeqBand* foot = nullptr;
    for (TZeqBand* b : list) {
        if (IsDataFoot(b))
            foot = b;
        else if (IsDataHead(b))
            head = b;
    }
    if (!sd->NewPageRepeat()) {
        for (TZeqBand* m : list)
            if (m != sd)
                RepeatPrintBandList(m);
        return;
    }
    TZeqLevel* level = sd->UpdateLevel();
    sd->DataStart();
    if (sd->DataIsFinished()) {
        ResetDataLevel(level);
        TotalStep(level);
        return;
    }
    if (head) {
        AddUpdateBand(sd);
        RepeatPrintBandList(head);
        TakePending(level);
        ReverseUpdateDataLevel(level);
    }
    do {
        AddUpdateBand(sd);
        for (TZeqBand* m : list) {
            if (m == sd) {
                CheckBandHeight(sd);
                RepeatPrintBand(sd);
            } else if (m != head && m != foot) {
                RepeatPrintBandList(m);
            }
        }
        TotalStep(level);
        sd->DataSkip();
    } while (!sd->DataIsFinished());
    if (foot)
        RepeatPrintBandList(foot);
}

void TZeqPage::RepeatPrintBand(TZeqBand* band)
{
    if (!band->PrintOk())
        return;
    if (band->Stretch()) {
        band->StartPrint();
        PrintSlices(band, true);
        band->FinishedPrint();
        return;
    }
    CheckBandHeight(band);
    if (FOutputType == otRichText)
        band->PrintRtf(this, FRtf);
    else
        band->Print(this);
    if (!FContinuous)
        FyPos += band->Height();
}

// ---- Output hand-off and status

void TZeqPage::PageStart()
{
    SaveUnits = FPageSetup->Units();
    FPageSetup->SetUnits(unitInches);
}

void TZeqPage::PageEnd()
{
    UpdateStatus(zsEnd);
    FPageSetup->SetUnits(SaveUnits);
    if (FStatusHandlersSaved) {
        OnUpdateStatus = FSavedOnUpdateStatus;
        OnUpdate = FSavedOnUpdate;
        FStatusHandlersSaved = false;
    }
}

void TZeqPage::Position(int x, int y)
{
    FxPos = x + LeftMarginPixels();
    FyPos = y + TopMarginPixels();
}

bool TZeqPage::GetPrintOk()
{
    if (FPgNum < FPageSetup->RangeStart())
        return false;
    if (FPageSetup->RangeEnd() != 0 && FPgNum > FPageSetup->RangeEnd()) {
        FAbortPrinting = true;
        return false;
    }
    return true;
}

void TZeqPage::MoveTo(int x, int y)
{
    if (FCanvas && GetPrintOk())
        FCanvas->MoveTo(x + FxPos, y + FyPos);
}

void TZeqPage::LineTo(int x, int y)
{
    if (FCanvas && GetPrintOk())
        FCanvas->LineTo(x + FxPos, y + FyPos);
}

void TZeqPage::FillRect(const TRect& rect)
{
    if (FCanvas && GetPrintOk())
        FCanvas->FillRect(TRect{rect.Left + FxPos, rect.Top + FyPos, rect.Right + FxPos, rect.Bottom + FyPos});
}

TKivKivFile* TZeqPage::TakeKivFile()
{
    if (!FPrintTo || !FPrintTo->KivFile())
        return nullptr;
    FKivFileTaken = true;
    return FPrintTo->KivFile();
}

void TZeqPage::UpdateStatus(TZeqStatus stat)
{
    if (FReport)
        FReport->UpdateStatus(FPageNumber);
    if (StatusWindowUpdate) {
        try {
            auto h = StatusWindowUpdate;
            h(this, stat);
        } catch (...) {
            ShowCurrent(this);
        }
    }
    if (OnUpdateStatus) {
        TZeqStatus s = stat;
        if ((s == zsPrinting || s == zsNoWhere) && FPrintTo && FPrintTo->Destination() == kdNoWhere)
            s = zsNoWhere;
        try {
            Fire(OnUpdateStatus, this, s);
        } catch (...) {
            ShowCurrent(this);
        }
    }
    if (OnUpdate) {
        try {
            Fire(OnUpdate, this);
        } catch (...) {
            ShowCurrent(this);
        }
    }
}

void TZeqPage::AbortGeneration(TPersistent*)
{
    FAbortPrinting = true;
    // The status handlers are let go for the rest of the pass and put back
    // when it ends.
    if (!FStatusHandlersSaved && (OnUpdateStatus || OnUpdate)) {
        FSavedOnUpdateStatus = OnUpdateStatus;
        FSavedOnUpdate = OnUpdate;
        FStatusHandlersSaved = true;
    }
    OnUpdateStatus.Clear();
    OnUpdate.Clear();
    StatusWindowUpdate = nullptr;
    if (FPageSetup->Destination() == destScreen && FPrintTo && FDocOpen &&
        FPrintTo->Destination() != kdNoWhere) {
        FPrintTo->EndDoc();
        TKivKivFile* file = FPrintTo->KivFile();
        FPrintTo->SetKivFile(nullptr);
        if (!FKivFileTaken)
            delete file;
        FPrintTo->SetDestination(kdNoWhere);
    }
}

void TZeqPage::BeginDoc()
{
    FPercentDone = 0;
    FPgNum = 1;
    FPageNumber = 1;
    FPagesPrinted = 0;
    FKivFileTaken = false;
    FDocOpen = true;
    if (FOutputType == otNormal && FPrintTo) {
        FCanvas = &FPrintTo->KivCanvas();
        FPrintTo->SetCreateFile(FPageSetup->Destination() == destFile);
        FPrintTo->SetFileName(FKivFileName);
        FPrintTo->SetDescription(FDescription);
        FPrintTo->BeginDoc();
        if (FPrintTo->Destination() == kdKivFile)
            Preview();
        else if (FPrintTo->Destination() == kdNoWhere)
            FPageCount = 0;
    }
    UpdateStatus(zsBegin);
}

void TZeqPage::Preview()
{
    if (FPageSetup->Destination() != destScreen)
        return;
    if (OnPreview) {
        Fire(OnPreview, this);
        return;
    }
    if (CustomPreview) {
        CustomPreview(this);
        return;
    }
    // The viewer window is not part of this build: the pages are recorded
    // and dropped at the end of the pass.
}

void TZeqPage::DiscardKivFile()
{
    FDocOpen = false;
    FCanvas = nullptr;
    if (FPrintTo) {
        TKivKivFile* file = FPrintTo->KivFile();
        FPrintTo->SetKivFile(nullptr);
        if (!FKivFileTaken)
            delete file;
    }
    FKivFileTaken = false;
}

void TZeqPage::EndDoc()
{
    if (!FDocOpen)
        return;
    FDocOpen = false;
    FPageCount = FPageNumber;
    FPercentDone = 100;
    if (FOutputType == otRichText || !FPrintTo) {
        FCanvas = nullptr;
        // The document replaces its file now, unless the job was cancelled.
        if (FRtf && !(FReport && FReport->CancelPrintJob()))
            FRtf->Finish();
        return;
    }
    try {
        FPrintTo->EndPage();
        FPrintTo->EndDoc();
    } catch (...) {
        FCanvas = nullptr;
        if (FKivFileTaken)
            FPrintTo->SetKivFile(nullptr);
        FKivFileTaken = false;
        throw;
    }
    const bool recorded = FPrintTo->Destination() != kdNoWhere;
    // The output forgets its page file: a preview handler that took it owns
    // it, every other one is freed here.
    std::unique_ptr<TKivKivFile> file(FPrintTo->KivFile());
    FPrintTo->SetKivFile(nullptr);
    if (FKivFileTaken)
        file.release();
    FKivFileTaken = false;
    FCanvas = nullptr;
    if (FPageSetup->Destination() == destPrinter && recorded && file)
        PrintKivFile(*file);
}

void TZeqPage::PrintKivFile(TKivKivFile& file)
{
    FAbortPrinting = false;
    FPageNumber = 1;
    FPercentDone = 0;
    TKivPrinter printer;
    printer.OnStatus = [this](TPersistent* sender) { PrintingStatus(sender); };
    FKivPrinter = &printer;
    try {
        file.SendPages(printer, 1, file.PageCount());
    } catch (...) {
        FKivPrinter = nullptr;
        throw;
    }
    FKivPrinter = nullptr;
    if (!printer.ExceptionText().isEmpty() && FReport)
        FReport->SetExceptionText(printer.ExceptionText());
}

void TZeqPage::PrintingStatus(TPersistent* sender)
{
    auto printer = dynamic_cast<TKivPrinter*>(sender);
    if (!printer)
        return;
    if (FAbortPrinting)
        printer->SetStopPrinting(true);
    if (FReport && FReport->CancelPrintJob())
        printer->SetAbortPrinting(true);
    FPageNumber = printer->PageNumber();
    FPercentDone = FPageCount > 0 ? float(double(FPageNumber) / double(FPageCount) * 100.0) : 0.0f;
    UpdateStatus(zsPrinting);
}

// ===========================================================================
// TZeqReserveSpace

const TClassInfo& TZeqReserveSpace::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqReserveSpace>(QStringLiteral("TZeqReserveSpace"), &TPersistent::StaticClassInfo())
            .Reference(QStringLiteral("Band"), &TZeqBand::StaticClassInfo, &TZeqReserveSpace::Band,
                       &TZeqReserveSpace::SetBand)
            .Integer(QStringLiteral("BandCount"), &TZeqReserveSpace::BandCount, &TZeqReserveSpace::SetBandCount, 1)
            .Integer(QStringLiteral("Space"), &TZeqReserveSpace::Space, &TZeqReserveSpace::SetSpace, 0);
    return info;
}

void TZeqReserveSpace::Assign(const TPersistent& source)
{
    auto s = dynamic_cast<const TZeqReserveSpace*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    SetBand(s->FBand);
    FBandCount = s->FBandCount;
    FSpace = s->FSpace;
}

void TZeqReserveSpace::SetBand(TZeqBand* value)
{
    if (value == FBand)
        return;
    FBand = value;
    if (value && FOwner)
        FOwner->FreeNotification(value);
}

int TZeqReserveSpace::GetReserve() const { return FBand ? FBand->Height() * FBandCount + FSpace : FSpace; }

// ===========================================================================
// TZeqBand

const TClassInfo& TZeqBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqBand>(QStringLiteral("TZeqBand"), &TCustomPanel::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("ParentColor"), &TZeqBand::ParentColor, &TZeqBand::SetParentColor, true)
            .String(QStringLiteral("BandName"), &TZeqBand::BandName, &TZeqBand::SetBandName)
            .Event(QStringLiteral("OnPrintWhen"), [](TZeqBand& b) -> TEventBase& { return b.OnPrintWhen; })
            .Reference(QStringLiteral("Updatelevel"), &TZeqLevel::StaticClassInfo, &TZeqBand::UpdateLevel,
                       &TZeqBand::SetUpdateLevel)
            .Bool(QStringLiteral("Visible"), &TZeqBand::Visible, &TZeqBand::SetVisible, true)
            .Bool(QStringLiteral("Stretch"), &TZeqBand::Stretch, &TZeqBand::SetStretch, false)
            .Bool(QStringLiteral("NewPage"), &TZeqBand::NewPage, &TZeqBand::SetNewPage, false)
            .Bool(QStringLiteral("NewPageRepeat"), &TZeqBand::NewPageRepeat, &TZeqBand::SetNewPageRepeat, false)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqBand::BorderType, &TZeqBand::SetBorderType,
                  int64_t(btNone))
            .Object(QStringLiteral("ReserveSpace"), &TZeqReserveSpace::StaticClassInfo,
                    [](TZeqBand& b) -> TZeqReserveSpace& { return b.ReserveSpace(); })
            .Bool(QStringLiteral("KeepTogether"), &TZeqBand::KeepTogether, &TZeqBand::SetKeepTogether, false)
            .Event(QStringLiteral("OnBeforePrint"), [](TZeqBand& b) -> TEventBase& { return b.OnBeforePrint; })
            .Event(QStringLiteral("OnAfterPrint"), [](TZeqBand& b) -> TEventBase& { return b.OnAfterPrint; })
            .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &TZeqBand::Shade, &TZeqBand::SetShade,
                  int64_t(spNone));
    return info;
}

const TClassInfo& TZeqSubBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqSubBand>(QStringLiteral("TZeqSubBand"), &TZeqBand::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Band"), &TZeqBand::StaticClassInfo, &TZeqSubBand::Band, &TZeqSubBand::SetBand)
            .Integer(QStringLiteral("Order"), &TZeqSubBand::Order, &TZeqSubBand::SetOrder, 0)
            .Bool(QStringLiteral("Above"), &TZeqSubBand::Above, &TZeqSubBand::SetAbove);
    return info;
}

const TClassInfo& TZeqOverlayBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqOverlayBand>(QStringLiteral("TZeqOverlayBand"), &TZeqBand::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("First"), &TZeqOverlayBand::First, &TZeqOverlayBand::SetFirst, true)
            .Integer(QStringLiteral("Order"), &TZeqOverlayBand::Order, &TZeqOverlayBand::SetOrder, 0)
            .Integer(QStringLiteral("TopOffset"), &TZeqOverlayBand::TopOffset, &TZeqOverlayBand::SetTopOffset, 0)
            .Integer(QStringLiteral("LeftOffset"), &TZeqOverlayBand::LeftOffset, &TZeqOverlayBand::SetLeftOffset, 0)
            .Bool(QStringLiteral("UseMargins"), &TZeqOverlayBand::UseMargins, &TZeqOverlayBand::SetUseMargins, true);
    return info;
}

const TClassInfo& TZeqSubDataBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqSubDataBand>(QStringLiteral("TZeqSubDataBand"), &TZeqBand::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Band"), &TZeqBand::StaticClassInfo, &TZeqSubDataBand::Band,
                       &TZeqSubDataBand::SetBand)
            .Integer(QStringLiteral("Order"), &TZeqSubDataBand::Order, &TZeqSubDataBand::SetOrder, 0)
            .Bool(QStringLiteral("CloseDataSet"), &TZeqSubDataBand::CloseDataSet, &TZeqSubDataBand::SetCloseDataSet)
            .Enum(QStringLiteral("DataRange"), ZeqDataRangeInfo(), &TZeqSubDataBand::DataRange,
                  &TZeqSubDataBand::SetDataRange)
            .Reference(QStringLiteral("DataSource"), &TDataSource::StaticClassInfo, &TZeqSubDataBand::DataSource,
                       &TZeqSubDataBand::SetDataSource)
            .Event(QStringLiteral("OnDataStart"), [](TZeqSubDataBand& b) -> TEventBase& { return b.OnDataStart; })
            .Event(QStringLiteral("OnDataSkip"), [](TZeqSubDataBand& b) -> TEventBase& { return b.OnDataSkip; })
            .Event(QStringLiteral("OnDataFinish"), [](TZeqSubDataBand& b) -> TEventBase& { return b.OnDataFinish; })
            .Event(QStringLiteral("OnAfterDataSkip"),
                   [](TZeqSubDataBand& b) -> TEventBase& { return b.OnAfterDataSkip; })
            .Event(QStringLiteral("OnDataFilter"), [](TZeqSubDataBand& b) -> TEventBase& { return b.OnDataFilter; });
    return info;
}

const TClassInfo& TZeqDataHeadBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqDataHeadBand>(QStringLiteral("TZeqDataHeadBand"), &TZeqBand::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Band"), &TZeqBand::StaticClassInfo, &TZeqDataHeadBand::Band,
                       &TZeqDataHeadBand::SetBand);
    return info;
}

const TClassInfo& TZeqDataFootBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqDataFootBand>(QStringLiteral("TZeqDataFootBand"), &TZeqDataHeadBand::StaticClassInfo())
            .Creatable();
    return info;
}

static const TClassRegistration registerBand(TZeqBand::StaticClassInfo());
static const TClassRegistration registerSubBand(TZeqSubBand::StaticClassInfo());
static const TClassRegistration registerOverlayBand(TZeqOverlayBand::StaticClassInfo());
static const TClassRegistration registerSubDataBand(TZeqSubDataBand::StaticClassInfo());
static const TClassRegistration registerDataHeadBand(TZeqDataHeadBand::StaticClassInfo());
static const TClassRegistration registerDataFootBand(TZeqDataFootBand::StaticClassInfo());

TZeqBand::TZeqBand(TComponent* owner)
    : TCustomPanel(owner), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()),
      FReserveSpace(std::make_unique<TZeqReserveSpace>(this))
{
    SetParentColor(true);
    if (HasState(csDesigning) || (owner && owner->HasState(csDesigning)))
        SetCaption(QStringLiteral(" "));
}

TZeqBand::~TZeqBand()
{
    // Reached without Free: leave the page's lists (by pointer only).
    if (!TornDown() && FPage)
        FPage->ForgetBand(this);
}

namespace {

// A band or group may go outside the band manager unless it is designed,
// has a parent, is not being destroyed with its form and is not inherited.
template <typename TItem> bool DeletionAllowed(const TItem& item, bool allowDelete)
{
    return !item.HasState(csDesigning) || allowDelete || item.HasState(csDestroying) || !item.Parent() ||
           (item.Owner() && item.Owner()->HasState(csDestroying)) || KivIsAncestor(&item);
}

// Frees Item with its deletion allowed for that one call.
template <typename TItem> void FreeAllowed(TItem& item, bool& allowDelete)
{
    allowDelete = true;
    try {
        item.Free();
    } catch (...) {
        allowDelete = false;
    }
}

} // namespace

bool TZeqBand::GetAllowDelete() const { return DeletionAllowed(*this, FAllowDelete); }

void TZeqBand::ValidateDelete()
{
    if (!GetAllowDelete())
        throw Exception(LoadStr(SZeqNoBandDelete));
}

void TZeqBand::SafeDelete() { FreeAllowed(*this, FAllowDelete); }

TZeqBand* TZeqBand::GetMainBand() const { return const_cast<TZeqBand*>(this); }

TZeqReport* TZeqBand::GetReport() const { return FPage ? FPage->Report() : nullptr; }

int TZeqBand::getppi() const { return FPage ? FPage->getppi() : Screen().PixelsPerInch(); }

void TZeqBand::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    auto page = dynamic_cast<TZeqPage*>(parent);
    if (parent && (!page || !AcceptsPage(page)))
        Abort();
    TCustomPanel::SetParent(parent);
    RemoveFromPage();
    if (page) {
        FPage = page;
        JoinPage(page);
        page->InsertBand(this);
    }
}

void TZeqBand::RemoveFromPage()
{
    if (!FPage)
        return;
    TZeqPage* old = FPage;
    FPage = nullptr;
    LeavePage(old);
    old->RemoveBand(this);
}

void TZeqBand::SetName(const QString& newName)
{
    TCustomPanel::SetName(newName);
    if (FPage)
        FPage->UpdatePageManager();
}

void TZeqBand::Loaded()
{
    TCustomPanel::Loaded();
    if (!Designing())
        KeepFontPixels(*this, getppi());
}

void TZeqBand::Notification(TComponent* component, TOperation operation)
{
    TCustomPanel::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (auto label = dynamic_cast<TZeqLabel*>(component))
        RemoveLabel(label);
    if (component == FReserveSpace->FBand)
        FReserveSpace->FBand = nullptr;
    if (component == FUpdateLevel)
        FUpdateLevel = nullptr;
    if (component == FBand)
        FBand = nullptr;
}

namespace {
// The form text with the line "object NAME: TZeqTextLabel" of exactly that
// label made a variable label's; empty when no line changed.
QString RewriteTextLabel(const QString& text, const QString& name)
{
    if (name.isEmpty())
        return QString();
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString want = QStringLiteral("object %1: TZeqTextLabel").arg(name);
    bool changed = false;
    for (QString& line : lines) {
        QString body = line;
        const bool cr = body.endsWith(QLatin1Char('\r'));
        if (cr)
            body.chop(1);
        const QString trimmed = body.trimmed();
        if (trimmed.compare(want, Qt::CaseInsensitive) != 0)
            continue;
        const QString indent = body.left(body.indexOf(trimmed));
        line = indent + QStringLiteral("object %1: TZeqvarlabel").arg(name) + (cr ? QStringLiteral("\r") : QString());
        changed = true;
    }
    return changed ? lines.join(QLatin1Char('\n')) : QString();
}
} // namespace

void TZeqBand::DesignMouse(int x, int y)
{
    if (TZeqReport* report = GetReport(); report && report->RepDesign())
        report->RepDesign()->RulerXY(x, Top() + y);
}

bool TZeqBand::DragOver(TPersistent* source, int x, int y)
{
    TZeqReport* report = GetReport();
    if (!Designing() || !report || !report->RepDesign())
        return false;
    if (!report->RepDesign()->ZeqDropOK(source))
        return false;
    DesignMouse(x, y);
    return true;
}

void TZeqBand::DragDrop(TPersistent* source, int x, int y)
{
    TZeqReport* report = GetReport();
    if (Designing() && report && report->RepDesign())
        report->RepDesign()->ZeqDroplabels(source, this, x, y);
}

void TZeqBand::WndProc(TMessage& message)
{
    if (message.Msg == CM_DESIGNHITTEST) {
        TCustomPanel::WndProc(message);
        DesignMouse(PointParamX(message.LParam), PointParamY(message.LParam));
        return;
    }
    if (message.Msg == CM_DRAG) {
        auto drag = reinterpret_cast<const TDragRecord*>(message.LParam);
        if (!drag)
            return;
        if (drag->Kind == TDragMessage::dmDragDrop)
            DragDrop(drag->Source, drag->X, drag->Y);
        else
            message.Result = DragOver(drag->Source, drag->X, drag->Y) ? 1 : 0;
        return;
    }
    if (message.Msg != ZM_LABELREWRITE) {
        TCustomPanel::WndProc(message);
        return;
    }
    // The label by its handle: a label freed meanwhile finds nothing.
    auto label = dynamic_cast<TZeqLabel*>(Application().FindControl(HWND(message.LParam)));
    if (!label)
        return;
    const QString text = RewriteTextLabel(ClipboardText(), label->Name());
    if (!text.isEmpty())
        SetClipboardText(text);
}

void TZeqBand::InsertLabel(TZeqLabel* label)
{
    AddToList(FLabels, label);
    if (FPage)
        FPage->InsertLabel(label);
}

void TZeqBand::RemoveLabel(TZeqLabel* label)
{
    RemoveFromList(FLabels, label);
    if (FPage)
        FPage->RemoveLabel(label);
}

void TZeqBand::SetVisible(bool value) { FVisible = value; }
void TZeqBand::SetStretch(bool value) { FStretch = value; }
void TZeqBand::SetNewPage(bool value) { FNewPage = value; }
void TZeqBand::SetNewPageRepeat(bool value) { FNewPageRepeat = value; }
void TZeqBand::SetBorderType(TZeqBorderType value) { FBorderType = value; }
void TZeqBand::SetShade(TKivShadePercent value) { FShade = value; }

void TZeqBand::SetBandName(const QString& value)
{
    if (value == FBandName)
        return;
    FBandName = value;
    if (FPage)
        FPage->UpdatePageManager();
}

void TZeqBand::SetUpdateLevel(TZeqLevel* value)
{
    if (value == FUpdateLevel)
        return;
    FUpdateLevel = value;
    if (value)
        FreeNotification(value);
}

void TZeqBand::SetOrder(int value)
{
    if (value == FOrder)
        return;
    FOrder = value;
    if (Designing() && !StreamBusy() && FPage) {
        FPage->OrderBands();
        FPage->ArrangeBands();
    }
}

void TZeqBand::SetBand(TZeqBand* value)
{
    if (value == FBand)
        return;
    // Refused: the band itself, or a band that (through its own bands) hangs on this one.
    std::vector<const TZeqBand*> seen;
    for (const TZeqBand* b = value; b && !InList(seen, b); b = b->FBand) {
        if (b == this)
            Abort();
        seen.push_back(b);
    }
    FBand = value;
    if (value)
        FreeNotification(value);
}

bool TZeqBand::GetPrintOk()
{
    if (!FVisible || (FContinued && !FNewPageRepeat))
        return false;
    if (!OnPrintWhen)
        return true;
    bool result = false;
    try {
        Fire(OnPrintWhen, this, result);
    } catch (...) {
        return false;
    }
    return result;
}

int TZeqBand::GetPrintHeight() { return PrintOk() ? Height() : 0; }

void TZeqBand::BeforePrint()
{
    FireShown(OnBeforePrint, this);
}

void TZeqBand::AfterPrint()
{
    FireShown(OnAfterPrint, this);
}

void TZeqBand::PushDest()
{
    TKivOutput* output = FPage ? FPage->PrintTo() : nullptr;
    if (!output)
        return;
    FSaveOutputDest = output->Destination();
    if (!FPage->GetPrintOk())
        output->SetDestination(kdNoWhere);
}

void TZeqBand::PopDest()
{
    if (TKivOutput* output = FPage ? FPage->PrintTo() : nullptr)
        output->SetDestination(FSaveOutputDest);
}

namespace {
// Background, border: the band's own drawing over a rectangle of the page.
void DrawBandBack(TZeqBand& band, TZeqPage& page, TKivCanvas& canvas, int width, int height)
{
    const TRect r{page.XPos(), page.YPos(), page.XPos() + width, page.YPos() + height};
    if (band.Shade() != spNone) {
        canvas.SetFont(band.Font());
        TBrush white;
        white.SetColor(clWhite);
        white.SetStyle(TBrushStyle::bsSolid);
        canvas.SetBrush(white);
        canvas.ShadeRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, band.Shade());
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
    }
    band.Pen().SetWidth(1);
    band.Pen().SetColor(clBlack);
    canvas.SetPen(band.Pen());
    band.Brush().SetColor(band.Color());
    canvas.SetBrush(band.Brush());
    if (ColorToRGB(band.Color()) != ColorToRGB(clWhite))
        page.FillRect(TRect{0, 1, width, 1 + height});
    ZeqDrawBorder(canvas, r, band.BorderType(), false);
}
} // namespace

void TZeqBand::Print(TZeqPage* page)
{
    if (!PrintOk() || !page)
        return;
    BeforePrint();
    FBandState |= bsPrinting;
    if (page->GetPrintOk()) {
        if (TKivCanvas* canvas = page->Canvas()) {
            const int width = page->getpagewidth() + page->LeftMarginPixels() - page->XPos() - 1;
            DrawBandBack(*this, *page, *canvas, width, Height());
        }
        for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
            label->Print(page, Height());
    }
    FBandState &= ~unsigned(bsPrinting);
    AfterPrint();
}

void TZeqBand::StartPrint()
{
    if (!PrintOk()) {
        FEndPrint = true;
        return;
    }
    BeforePrint();
    FBandState |= bsPrinting;
    // A label that ended in the last print starts again.
    for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
        if (label->Parent() == this) {
            label->SetEndPrint(false);
            label->StartPrint();
        }
    FEndPrint = false;
    FFirstPass = true;
}

int TZeqBand::SpendHeight(TZeqPage* page, int space)
{
    if (!PrintOk())
        return 0;
    if (!FStretch)
        return space >= Height() ? Height() : 0;
    if (space >= Height() || space == -1 || (page && page->LastPagePos() == page->YPos())) {
        int need = 0;
        for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
            if (label->Parent() == this && !label->EndPrint())
                need = std::max(need, label->SpendHeight(page, space));
        return need;
    }
    return 0;
}

int TZeqBand::PrintHeight(TZeqPage* page, int space)
{
    if (!PrintOk()) {
        FEndPrint = true;
        return 0;
    }
    int result;
    if (space >= Height() || (page && page->LastPagePos() == page->YPos())) {
        int need = 0;
        for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
            if (label->Parent() == this && !label->EndPrint())
                need = std::max(need, label->SpendHeight(page, space));
        if (need > 0 && page && page->GetPrintOk()) {
            if (FFirstPass && need < Height())
                need = Height();
            if (TKivCanvas* canvas = page->Canvas())
                DrawBandBack(*this, *page, *canvas, page->getpagewidth() - 1, need);
        }
        PushDest();
        try {
            for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
                if (label->Parent() == this)
                    need = std::max(need, label->PrintHeight(page, space, need));
        } catch (...) {
            PopDest();
            throw;
        }
        PopDest();
        const bool open = std::any_of(FLabels.begin(), FLabels.end(),
                                      [this](TZeqLabel* l) { return l->Parent() == this && !l->EndPrint(); });
        if (!open)
            FEndPrint = true;
        result = FFirstPass && need < Height() ? Height() : need;
    } else {
        // Too little room on a page that has content: take the rest of it.
        result = std::max(space, 0);
    }
    FFirstPass = false;
    if (FEndPrint)
        AfterPrint();
    return result;
}

void TZeqBand::FinishedPrint() { FBandState &= ~unsigned(bsPrinting); }

void TZeqBand::PrintRtf(TZeqPage* page, TZeqRtfFile* rtf)
{
    if (PrintOk()) {
        std::vector<TZeqLabel*> labels(FLabels);
        for (TZeqLabel* label : labels) {
            label->SetEndPrint(false);
            label->StartPrint();
        }
        // Left to right by tab anchor; labels at the same anchor keep their order.
        std::stable_sort(labels.begin(), labels.end(),
                         [](const TZeqLabel* a, const TZeqLabel* b) { return a->GetTabPos() < b->GetTabPos(); });
        BeforePrint();
        FBandState |= bsPrinting;
        // Without a writer the labels still go through their rows.
        const bool bordered = rtf && FBorderType != btNone;
        if (rtf)
            rtf->SetBorderType(FBorderType == btUnderLine ? rbtBottom : rbtBox);
        if (bordered)
            rtf->StartBorder();
        // Rows until every label has ended; a label that stops printing (its
        // print-when turned false, hidden) has ended, and a label still open
        // after the last row a band can have is ended too.
        auto open = [&] {
            bool any = false;
            for (TZeqLabel* label : labels)
                if (!label->EndPrint()) {
                    if (!label->PrintOk())
                        label->SetEndPrint(true);
                    else
                        any = true;
                }
            return any;
        };
        // Only the band's first row starts a new page.
        const bool pageBreak = FNewPage && !(page && page->FirstNewPage());
        int row = 0;
        do {
            if (rtf) {
                rtf->SetPageBreak(row == 0 && pageBreak);
                rtf->ParagraphDefault();
            }
            for (TZeqLabel* label : labels)
                label->PrintTab(page, rtf, row);
            for (TZeqLabel* label : labels)
                label->PrintRtf(page, rtf, row);
            if (rtf && Height() > 0)
                rtf->NewParagraph();
            ++row;
        } while (row < ZeqMaxRtfRows && open());
        if (rtf)
            rtf->SetPageBreak(false);
        if (bordered)
            rtf->EndBorder();
        for (TZeqLabel* label : labels)
            label->SetEndPrint(true);
        FBandState &= ~unsigned(bsPrinting);
        AfterPrint();
    }
    FEndPrint = true;
}

// ---- The kinds

bool TZeqSubBand::AcceptsPage(TZeqPage* page) const { return page && page->IsGroupPage(); }
bool TZeqOverlayBand::AcceptsPage(TZeqPage* page) const { return page && page->IsGroupPage(); }
bool TZeqSubDataBand::AcceptsPage(TZeqPage* page) const { return page && page->IsGroupPage(); }
bool TZeqDataHeadBand::AcceptsPage(TZeqPage* page) const { return page && page->IsGroupPage(); }

void TZeqSubBand::SetAbove(bool value)
{
    if (value == FAbove)
        return;
    FAbove = value;
    if (Designing() && !StreamBusy() && FPage) {
        FPage->OrderBands();
        FPage->ArrangeBands();
    }
}

void TZeqOverlayBand::SetFirst(bool value)
{
    if (value == FFirst)
        return;
    FFirst = value;
    if (Designing() && !StreamBusy() && FPage) {
        FPage->OrderBands();
        FPage->ArrangeBands();
    }
}

TZeqBand* TZeqBand::AttachedMainBand() const
{
    if (!FBand)
        throw Exception(QStringLiteral("The band %1 is not attached to a band").arg(Name()));
    return FBand->GetMainBand();
}

TZeqBand* TZeqSubBand::GetMainBand() const { return AttachedMainBand(); }
TZeqBand* TZeqSubDataBand::GetMainBand() const { return AttachedMainBand(); }
TZeqBand* TZeqDataHeadBand::GetMainBand() const { return AttachedMainBand(); }

TZeqSubDataBand::TZeqSubDataBand(TComponent* owner) : TZeqBand(owner), FDataLink(std::make_unique<TDataLink>()) {}

void TZeqSubDataBand::SetNewPageRepeat(bool value)
{
    if (value && Designing()) {
        ShowMessage(QStringLiteral("Look in the help on how to set repeat on a subdata band."));
        return;
    }
    TZeqBand::SetNewPageRepeat(value);
}

TZeqSubDataBand::~TZeqSubDataBand()
{
    if (FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}

void TZeqSubDataBand::SetDataSource(TDataSource* value)
{
    if (value == DataSource())
        return;
    if (DataSource())
        RemoveFreeNotification(DataSource());
    FDataLink->SetDataSource(value);
    if (value)
        FreeNotification(value);
}

void TZeqSubDataBand::Notification(TComponent* component, TOperation operation)
{
    TZeqBand::Notification(component, operation);
    if (operation == TOperation::opRemove && component && component == DataSource())
        FDataLink->SetDataSource(nullptr);
}

void TZeqSubDataBand::DefineProperties(TFiler& filer)
{
    TZeqBand::DefineProperties(filer);
    // An older stored form: read and dropped, never written.
    filer.DefineProperty(QStringLiteral("DataSet"), [](TReader& r) { r.ReadIdent(); }, nullptr, false);
}

bool TZeqSubDataBand::Filter()
{
    if (!OnDataFilter)
        return true;
    bool result = false;
    Fire(OnDataFilter, this, result);
    return result;
}

void TZeqSubDataBand::AfterDataSkip()
{
    FireShown(OnAfterDataSkip, this);
}

void TZeqSubDataBand::DataStart()
{
    FDataIsFinished = false;
    try {
        if (OnDataStart) {
            Fire(OnDataStart, this);
            if (!FDataIsFinished) {
                if (Filter())
                    AfterDataSkip();
                else
                    DataSkip();
            }
        } else if (TDataSet* ds = DataSet()) {
            if (FPage)
                FPage->DataSourceManager()->ActivateDataSource(DataSource());
            if (FDataRange == drSingleRecord) {
                if (!ds->Active() || ds->IsEmpty() || ds->Eof()) {
                    FDataIsFinished = true;
                } else {
                    FDataIsFinished = !Filter();
                    if (!FDataIsFinished)
                        AfterDataSkip();
                }
            } else {
                ds->First();
                if (ds->Eof())
                    FDataIsFinished = true;
                else if (Filter())
                    AfterDataSkip();
                else
                    DataSkip();
            }
        } else {
            FDataIsFinished = true;
        }
    } catch (...) {
        FDataIsFinished = true;
        ShowCurrent(this);
    }
}

void TZeqSubDataBand::DataSkip()
{
    try {
        if (OnDataSkip) {
            Fire(OnDataSkip, this);
            while (OnDataFilter && !FDataIsFinished && !Filter())
                Fire(OnDataSkip, this);
            if (!FDataIsFinished)
                AfterDataSkip();
        } else if (TDataSet* ds = DataSet()) {
            if (FDataRange == drSingleRecord) {
                FDataIsFinished = true;
            } else {
                ds->Next();
                while (OnDataFilter && !ds->Eof() && !Filter())
                    ds->Next();
                if (ds->Eof())
                    FDataIsFinished = true;
                else
                    AfterDataSkip();
            }
        } else {
            FDataIsFinished = true;
        }
    } catch (...) {
        // A skip that fails would print the same record again and again.
        FDataIsFinished = true;
        ShowCurrent(this);
    }
    Application().ProcessMessages();
}

void TZeqSubDataBand::DataFinish()
{
    try {
        if (OnDataFinish)
            Fire(OnDataFinish, this);
        else if (TDataSet* ds = DataSet(); ds && FCloseDataSet)
            ds->Close();
    } catch (...) {
        ShowCurrent(this);
    }
}

// ===========================================================================
// TZeqGroup

const TClassInfo& TZeqGroup::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqGroup>(QStringLiteral("TZeqGroup"), &TControl::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnCheckBroken"), [](TZeqGroup& g) -> TEventBase& { return g.OnCheckBroken; })
            .Reference(QStringLiteral("Header"), &TZeqBand::StaticClassInfo, &TZeqGroup::Header, &TZeqGroup::SetHeader)
            .Reference(QStringLiteral("Footer"), &TZeqBand::StaticClassInfo, &TZeqGroup::Footer, &TZeqGroup::SetFooter)
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqGroup::Variable,
                       &TZeqGroup::SetVariable);
    return info;
}

static const TClassRegistration registerGroup(TZeqGroup::StaticClassInfo());

TZeqGroup::TZeqGroup(TComponent* owner) : TControl(owner)
{
    TControl::SetBounds(0, 0, 0, 0);
    SetVisible(false);
}

TZeqGroup::~TZeqGroup()
{
    if (!TornDown())
        if (auto page = dynamic_cast<TZeqPage*>(Parent()))
            page->RemoveGroup(this);
}

void TZeqGroup::BeforeDestruction()
{
    if (FAllowDelete)
        DeleteBands();
    TControl::BeforeDestruction();
}

bool TZeqGroup::GetAllowDelete() const { return DeletionAllowed(*this, FAllowDelete); }

void TZeqGroup::ValidateDelete()
{
    if (!GetAllowDelete())
        throw Exception(LoadStr(SZeqNoGroupDelete));
}

void TZeqGroup::SafeDelete() { FreeAllowed(*this, FAllowDelete); }

void TZeqGroup::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    auto page = dynamic_cast<TZeqPage*>(parent);
    if (parent && !(page && page->IsGroupPage()))
        Abort();
    auto old = dynamic_cast<TZeqPage*>(Parent());
    TControl::SetParent(parent);
    if (old)
        old->RemoveGroup(this);
    if (page)
        page->InsertGroup(this);
}

void TZeqGroup::SetBounds(int, int, int, int) { TControl::SetBounds(0, 0, 0, 0); }

void TZeqGroup::SetName(const QString& newName)
{
    TControl::SetName(newName);
    if (FHeader)
        FHeader->SetBandName(Name() + QStringLiteral(" Header"));
    if (FFooter)
        FFooter->SetBandName(Name() + QStringLiteral(" Footer"));
    if (auto page = dynamic_cast<TZeqPage*>(Parent()))
        page->UpdatePageManager();
}

void TZeqGroup::SetLevel(int pos)
{
    FLevel = pos;
    SetGroupName(QStringLiteral("Group: ") + QString::number(pos));
}

void TZeqGroup::DefineProperties(TFiler& filer)
{
    TControl::DefineProperties(filer);
    filer.DefineProperty(
        QStringLiteral("Level"), [this](TReader& r) { SetLevel(r.ReadInteger()); },
        [this](TWriter& w) { w.WriteInteger(FLevel); }, true);
}

void TZeqGroup::SetRef(TZeqBand*& field, TZeqBand* value)
{
    if (field == value)
        return;
    field = value;
    if (value)
        FreeNotification(value);
}

void TZeqGroup::SetHeader(TZeqBand* value) { SetRef(FHeader, value); }
void TZeqGroup::SetFooter(TZeqBand* value) { SetRef(FFooter, value); }

void TZeqGroup::SetVariable(TZeqVar* value)
{
    if (value == FVariable)
        return;
    FVariable = value;
    if (value)
        FreeNotification(value);
    if (auto page = dynamic_cast<TZeqPage*>(Parent()))
        page->UpdatePageManager();
}

void TZeqGroup::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == FVariable)
        FVariable = nullptr;
    if (component == FHeader)
        FHeader = nullptr;
    if (component == FFooter)
        FFooter = nullptr;
}

bool TZeqGroup::CheckBroken()
{
    FBroken = false;
    if (FVariable) {
        TZeqData* now = FVariable->DataNow();
        TZeqData* last = FVariable->DataLast();
        const QString a = now ? now->AsString() : QString();
        const QString b = last ? last->AsString() : QString();
        FBroken = a != b;
    }
    if (OnCheckBroken) {
        try {
            Fire(OnCheckBroken, this);
        } catch (...) {
            ShowCurrent(this);
        }
    }
    return FBroken;
}

void TZeqGroup::AddBands(TWinControl* bandParent)
{
    auto make = [&](const QString& suffix, bool header) {
        auto band = new TZeqBand(Owner());
        band->SetParent(bandParent);
        band->SetHeight(20);
        ZeqAutoSetComponentName(band, Name() + suffix, false);
        band->SetCaption(QStringLiteral(" "));
        auto level = new TZeqLevel(band->Owner());
        level->SetParent(bandParent);
        ZeqAutoSetComponentName(level, band->Name() + QStringLiteral("Level"), false);
        level->SetIsHeader(header);
        band->SetUpdateLevel(level);
        return band;
    };
    SetHeader(make(QStringLiteral("Header"), true));
    SetFooter(make(QStringLiteral("Footer"), false));
    SetName(Name());
}

void TZeqGroup::DeleteBands()
{
    for (TZeqBand** field : {&FHeader, &FFooter}) {
        TZeqBand* band = *field;
        if (!band)
            continue;
        *field = nullptr;
        if (TZeqLevel* level = band->UpdateLevel()) {
            level->SetParent(nullptr);
            level->Free();
        }
        band->SetParent(nullptr);
        band->SafeDelete();
    }
}

void TZeqGroup::PrintHead(TZeqPage* page)
{
    if (FShowHead && FHeader)
        FHeader->Print(page);
    FBroken = false;
}

void TZeqGroup::PrintFoot(TZeqPage* page)
{
    if (FShowFoot && FFooter)
        FFooter->Print(page);
}

} // namespace kiv
