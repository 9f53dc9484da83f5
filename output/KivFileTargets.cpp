#include "output/KivFile.h"
#include "output/KivFileFields.h"
#include "output/KivOut.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"

#include <algorithm>

namespace kiv {

using namespace kivfile;

// ======================================================================
// TKivFiler

TKivFiler::TKivFiler() = default;

TKivFiler::~TKivFiler() { delete FKivFile; }

void TKivFiler::SetKivFile(TKivFile* value)
{
    if (FKivFile && value && value != FKivFile)
        delete FKivFile;
    FKivFile = value;
}

void TKivFiler::LoadFromStream(TStream& stream)
{
    const int64_t start = stream.Position();
    uint8_t head[TKivFileHeader::RecordSize] = {};
    const int32_t got = stream.Read(head, TKivFileHeader::RecordSize);
    if (got < 7 || int32_t(LEGet32(head + 3)) != KivFileKey)
        throw Exception(QString::fromLatin1(NotKivFile));
    auto file = std::make_unique<TKivKivFile>();
    TKivKivFile* loading = file.get();
    SetKivFile(file.release());
    try {
        // the file starts where its signature was read
        stream.SetPosition(start);
        loading->LoadFromStream(stream);
    } catch (...) {
        FKivFile = nullptr;
        delete loading;
        throw;
    }
}

void TKivFiler::LoadFromFile(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TKivFiler::SaveToFile(const QString& fileName)
{
    if (FKivFile)
        FKivFile->SaveToFile(fileName);
}

void TKivFiler::SaveToStream(TStream& stream)
{
    if (FKivFile)
        FKivFile->SaveToStream(stream);
}

void TKivFiler::Send(TKivFile& af)
{
    if (FKivFile)
        FKivFile->Send(af);
}

void TKivFiler::SendPage(TKivFile& af, int page)
{
    if (FKivFile)
        FKivFile->SendPage(af, page);
}

void TKivFiler::SendPages(TKivFile& af, int startPage, int endPage)
{
    if (FKivFile)
        FKivFile->SendPages(af, startPage, endPage);
}

// ======================================================================
// Targets

namespace {

// Page clamped to the source's complete pages (at least 1).
int ClampPage(TKivFile& source, int page)
{
    const auto* file = dynamic_cast<TKivKivFile*>(&source);
    const int last = file && file->Running() ? source.PageCount() - 1 : source.PageCount();
    return std::max(1, std::min(page, last));
}

// A file target's LoadFromFile: the file is opened and closed, nothing is read.
void OpenAndClose(TKivFile& target, const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead);
    target.LoadFromStream(file);
}

} // namespace

void TKivDeviceContext::LoadPage(TKivFile& kivFile, int page) { kivFile.PlayPage(FDC, ClampPage(kivFile, page)); }

void TKivDeviceContext::LoadFromFile(const QString& fileName) { OpenAndClose(*this, fileName); }

bool DuplexNewJob = false;

TKivPrinter::TKivPrinter() = default;

void TKivPrinter::LoadFromFile(const QString& fileName) { OpenAndClose(*this, fileName); }

void TKivPrinter::LoadPage(TKivFile& kivFile, int page)
{
    const int clamped = ClampPage(kivFile, page);
    LoadPages(kivFile, clamped, clamped);
}

void TKivPrinter::Status() { OnStatus(this); }

// The print loop's state: the job, the setup of the page being printed and
// where the loop stands, so that it can print a page file in steps while
// the file is recorded.
class TKivPrinter::TLoop {
public:
    TLoop(TKivPrinter& owner, TKivKivFile& source, int startPage, int endPage)
        : P(owner), Source(source), StartPage(startPage), EndPage(endPage), Ignore(owner.FIgnorePrinterSettings),
          HorzScale(source.HorzScale()), VertScale(source.VertScale())
    {
    }

    // The first page's setup and the job's copies.
    void Prepare()
    {
        Setup.Assign(Source.KivPrinterSetup());
        Source.GetPagePrinterInfo(Setup, StartPage);
        if (!Ignore) {
            Copies = Setup.Copies();
            Setup.SetCopies(1);
            Collate = Setup.CollatedCopies();
            Setup.SetData();
            Setup.GetData();
        } else {
            Setup.GetData();
            Copies = Setup.Copies();
            Collate = Setup.CollatedCopies();
            if (Copies > 1) {
                Setup.SetCopies(1);
                Setup.SetData();
            }
        }
        if (P.FCopies > 0)
            Copies = P.FCopies;
    }

    // Opens the document on that setup.
    void Begin()
    {
        QString description = Source.Description();
        if (description.isEmpty())
            description = Source.KivFileHeader.DescriptionText();
        Job.SetDescription(description);
        Job.SetPdfAuthor(P.FPdfAuthor);
        Job.SetPdfSubject(P.FPdfSubject);
        Job.SetDestination(kdPrinter);
        Job.SetKivPrinterSetup(Setup);
        Previous.Assign(Setup);
        P.FPageNumber = StartPage;
        P.Status();
        Job.BeginDoc();
        Begun = true;
        JobFirstPage = true;
        J = StartPage;
    }

    // Collated copies go round the pages again: the last page must be known.
    bool GoesRound() const { return Collate && Copies > 1; }

    // Prints up to page Last (the whole job when Last is the job's end page).
    void PrintTo(int last)
    {
        Source.SetHorzScale(100);
        Source.SetVertScale(100);
        Source.SetSetOrigin(true);
        try {
            while (J <= last)
                Step();
        } catch (...) {
            RestoreSource();
            throw;
        }
        RestoreSource();
    }

    // Ends the document (or aborts it when printing was aborted).
    void End()
    {
        if (P.FAbortPrinting)
            Job.Abort();
        else
            Job.EndDoc();
        Begun = false;
        P.Status();
        TakeException();
    }

    // After a failure: the printer document is dropped, so the next job can print.
    void Drop() noexcept
    {
        if (Begun) {
            Begun = false;
            try {
                Job.Abort();
            } catch (...) {
            }
        }
        TakeException();
    }

private:
    void RestoreSource()
    {
        Source.SetSetOrigin(false);
        Source.SetHorzScale(HorzScale);
        Source.SetVertScale(VertScale);
    }

    void TakeException() noexcept
    {
        if (!Job.ExceptionText().isEmpty())
            P.FExceptionText = Job.ExceptionText();
    }

    // A new print job with the current setup, one copy: the printer's own
    // settings when they are to be used.
    void RestartJob()
    {
        Job.EndDoc();
        Job.SetKivPrinterSetup(Setup);
        if (Ignore)
            Job.KivPrinterSetup().ClearSettings();
        Job.KivPrinterSetup().SetCopies(1);
        Job.BeginDoc();
        JobFirstPage = true;
    }

    void Step()
    {
        const int j = J;
        P.FPageNumber = j;
        P.Status();
        if (!P.FAbortPrinting && !P.FStopPrinting) {
            // with the printer's settings the stored duplex of a page plays no part
            if (DuplexNewJob && LastDuplex != 0 && !Ignore) {
                Source.GetPagePrinterInfo(Setup, j);
                if (Setup.Duplex() != LastDuplex)
                    RestartJob();
            }
            if (j > StartPage || I > 0) {
                if (!Ignore && (I == 0 || Collate)) {
                    Setup.SetCopies(Copies);
                    Source.GetPagePrinterInfo(Setup, j);
                    bool changed = true;
                    if (j > StartPage) {
                        Source.GetPagePrinterInfo(Previous, j - 1);
                        Previous.SetCopies(1);
                        changed = !Previous.IsRunningEqual(Setup);
                    }
                    if (changed) {
                        if (!Collate && P.FCopies <= 0)
                            Copies = Setup.Copies();  // a page may carry its own number of copies
                        Setup.SetCopies(1);
                        Setup.SetData();
                    }
                }
                Setup.GetData();
                if (!JobFirstPage)
                    Job.StartPage();
            }
            JobFirstPage = false;
            Source.SetOrgX(-Round(Setup.LeftPrintArea() * Source.PixelsPerInchX()));
            Source.SetOrgY(-Round(Setup.TopPrintArea() * Source.PixelsPerInchY()));
            Source.PlayPage(Job.Handle(), j);
            Job.EndPage();
        }
        Application().ProcessMessages();
        if (Copies <= 1) {
            ++J;
        } else if (Collate) {
            ++J;
            if (J > EndPage) {
                ++I;
                if (I < Copies) {
                    J = StartPage;
                    // each collated copy starts on a fresh sheet of a duplex printer
                    if (Setup.Duplex() != DMDUP_SIMPLEX && !P.FAbortPrinting && !P.FStopPrinting)
                        RestartJob();
                }
            }
        } else {
            ++I;
            if (I >= Copies) {
                I = 0;
                ++J;
            }
        }
        LastDuplex = Setup.Duplex();
    }

    TKivPrinter& P;
    TKivKivFile& Source;
    const int StartPage;
    const int EndPage;
    const bool Ignore;
    const int32_t HorzScale, VertScale;
    // The loop works on a copy: printing leaves the document's setup as it is.
    TKivPrinterSetup Setup;
    TKivPrinterSetup Previous;
    TKivOutput Job;
    bool Begun = false;
    bool JobFirstPage = true;  // the current job's first page is open and not yet printed
    int Copies = 0;
    bool Collate = false;
    int J = 0;
    int I = 0;
    int LastDuplex = 0;  // none yet
};

TKivPrinter::~TKivPrinter() = default;

void TKivPrinter::LoadPages(TKivFile& kivFile, int startPage, int endPage)
{
    auto* source = dynamic_cast<TKivKivFile*>(&kivFile);
    if (!source)
        throw EKivFileError(QStringLiteral("Only KIV files can be printed"));
    FAbortPrinting = false;
    FStopPrinting = false;
    FExceptionText.clear();

    endPage = std::min(endPage, CompletePages(*source));
    if (startPage < 1)
        startPage = 1;
    if (startPage > endPage)
        return;

    TLoop loop(*this, *source, startPage, endPage);
    try {
        loop.Prepare();
        loop.Begin();
        loop.PrintTo(endPage);
        loop.End();
    } catch (...) {
        loop.Drop();
        throw;
    }
}

// ---- printing a page file while it is recorded

bool TKivPrinter::Following() const { return FLoop != nullptr; }

bool TKivPrinter::BeginFollowing(TKivKivFile& source)
{
    FAbortPrinting = false;
    FStopPrinting = false;
    FExceptionText.clear();
    FLoop.reset();
    if (CompletePages(source) < 1)
        throw EKivFileError(QStringLiteral("The page file has no complete page to print"));
    auto loop = std::make_unique<TLoop>(*this, source, 1, INT32_MAX);
    try {
        loop->Prepare();
        // collated copies need every page: LoadPages prints them at the end
        if (loop->GoesRound())
            return false;
        loop->Begin();
    } catch (...) {
        loop->Drop();
        throw;
    }
    FLoop = std::move(loop);
    return true;
}

void TKivPrinter::Follow(TKivKivFile& source)
{
    if (!FLoop)
        return;
    try {
        FLoop->PrintTo(CompletePages(source));
        if (!source.Running()) {
            std::unique_ptr<TLoop> loop = std::move(FLoop);
            loop->End();
        }
    } catch (...) {
        AbortFollowing();
        throw;
    }
}

void TKivPrinter::AbortFollowing() noexcept
{
    if (std::unique_ptr<TLoop> loop = std::move(FLoop))
        loop->Drop();
}

int TKivPrinter::CompletePages(const TKivKivFile& source)
{
    return source.Running() ? source.PageCount() - 1 : source.PageCount();
}

} // namespace kiv
