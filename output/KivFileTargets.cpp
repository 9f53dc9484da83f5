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

void TKivPrinter::LoadPages(TKivFile& kivFile, int startPage, int endPage)
{
    auto* source = dynamic_cast<TKivKivFile*>(&kivFile);
    if (!source)
        throw EKivFileError(QStringLiteral("Only KIV files can be printed"));
    FAbortPrinting = false;
    FStopPrinting = false;
    FExceptionText.clear();
    int lastDuplex = 0;  // none yet

    const int pages = source->PageCount();
    if (source->Running() && endPage >= pages)
        endPage = pages - 1;
    else if (!source->Running() && endPage > pages)
        endPage = pages;
    if (startPage < 1)
        startPage = 1;
    if (startPage > endPage)
        return;

    const bool ignore = FIgnorePrinterSettings;
    // The loop works on a copy: printing leaves the document's setup as it is.
    TKivPrinterSetup setup;
    setup.Assign(source->KivPrinterSetup());
    TKivPrinterSetup previous;
    TKivOutput job;
    QString description = source->Description();
    if (description.isEmpty())
        description = source->KivFileHeader.DescriptionText();
    job.SetDescription(description);
    job.SetPdfAuthor(FPdfAuthor);
    job.SetPdfSubject(FPdfSubject);
    job.SetDestination(kdPrinter);
    const int32_t horzScale = source->HorzScale();
    const int32_t vertScale = source->VertScale();
    bool begun = false;

    try {
        source->GetPagePrinterInfo(setup, startPage);
        int copies = 0;
        bool collate = false;
        if (!ignore) {
            copies = setup.Copies();
            setup.SetCopies(1);
            collate = setup.CollatedCopies();
            setup.SetData();
            setup.GetData();
        } else {
            setup.GetData();
            copies = setup.Copies();
            collate = setup.CollatedCopies();
            if (copies > 1) {
                setup.SetCopies(1);
                setup.SetData();
            }
        }
        if (FCopies > 0)
            copies = FCopies;

        job.SetKivPrinterSetup(setup);
        previous.Assign(setup);
        FPageNumber = startPage;
        Status();
        job.BeginDoc();
        begun = true;
        bool jobFirstPage = true;  // the current job's first page is open and not yet printed

        // A new print job with the current setup, one copy: the printer's
        // own settings when they are to be used.
        auto restartJob = [&] {
            job.EndDoc();
            job.SetKivPrinterSetup(setup);
            if (ignore)
                job.KivPrinterSetup().ClearSettings();
            job.KivPrinterSetup().SetCopies(1);
            job.BeginDoc();
            jobFirstPage = true;
        };

        source->SetHorzScale(100);
        source->SetVertScale(100);
        source->SetSetOrigin(true);
        int j = startPage;
        int i = 0;
        while (j <= endPage) {
            FPageNumber = j;
            Status();
            if (!FAbortPrinting && !FStopPrinting) {
                // with the printer's settings the stored duplex of a page plays no part
                if (DuplexNewJob && lastDuplex != 0 && !ignore) {
                    source->GetPagePrinterInfo(setup, j);
                    if (setup.Duplex() != lastDuplex)
                        restartJob();
                }
                if (j > startPage || i > 0) {
                    if (!ignore && (i == 0 || collate)) {
                        setup.SetCopies(copies);
                        source->GetPagePrinterInfo(setup, j);
                        bool changed = true;
                        if (j > startPage) {
                            source->GetPagePrinterInfo(previous, j - 1);
                            previous.SetCopies(1);
                            changed = !previous.IsRunningEqual(setup);
                        }
                        if (changed) {
                            if (!collate && FCopies <= 0)
                                copies = setup.Copies();  // a page may carry its own number of copies
                            setup.SetCopies(1);
                            setup.SetData();
                        }
                    }
                    setup.GetData();
                    if (!jobFirstPage)
                        job.StartPage();
                }
                jobFirstPage = false;
                source->SetOrgX(-Round(setup.LeftPrintArea() * source->PixelsPerInchX()));
                source->SetOrgY(-Round(setup.TopPrintArea() * source->PixelsPerInchY()));
                source->PlayPage(job.Handle(), j);
                job.EndPage();
            }
            Application().ProcessMessages();
            if (copies <= 1) {
                ++j;
            } else if (collate) {
                ++j;
                if (j > endPage) {
                    ++i;
                    if (i < copies) {
                        j = startPage;
                        // each collated copy starts on a fresh sheet of a duplex printer
                        if (setup.Duplex() != DMDUP_SIMPLEX && !FAbortPrinting && !FStopPrinting)
                            restartJob();
                    }
                }
            } else {
                ++i;
                if (i >= copies) {
                    i = 0;
                    ++j;
                }
            }
            lastDuplex = setup.Duplex();
        }
        source->SetSetOrigin(false);
        source->SetHorzScale(horzScale);
        source->SetVertScale(vertScale);
        if (FAbortPrinting)
            job.Abort();
        else
            job.EndDoc();
        Status();
    } catch (...) {
        // the printer document is dropped, so the next job can print
        source->SetSetOrigin(false);
        source->SetHorzScale(horzScale);
        source->SetVertScale(vertScale);
        if (begun) {
            try {
                job.Abort();
            } catch (...) {
            }
        }
        if (!job.ExceptionText().isEmpty())
            FExceptionText = job.ExceptionText();
        throw;
    }
    if (!job.ExceptionText().isEmpty())
        FExceptionText = job.ExceptionText();
}

} // namespace kiv
