// Printing a page file while a run records it.
#pragma once

#include "output/KivFile.h"

#include <exception>

namespace kiv {

class TPrinter;

// Prints the pages of a page file as a run records them, each once it is
// complete, on a printer of its own: the run keeps the process-wide printer
// with its selection and settings, and the printer's drawing overlaps the
// rest of the run. Give PageRecorded to the page's OnPageRecorded (or a
// job's); after the run, Finish says whether the document was printed.
class TKivFollowingPrint {
public:
    // Printer: the printer to print on, with its device context installed
    // (InstallPrinterDC); it must outlive this object.
    explicit TKivFollowingPrint(TPrinter& printer);
    // An unfinished document is dropped.
    ~TKivFollowingPrint();
    TKivFollowingPrint(const TKivFollowingPrint&) = delete;
    TKivFollowingPrint& operator=(const TKivFollowingPrint&) = delete;

    // The print job: copies, the PDF's author and subject, status handlers.
    TKivPrinter& Job() { return FJob; }
    // Prints what is complete; once the recording has ended, the rest, and
    // ends the document. Never raises: a failure is kept for Finish and
    // nothing more is printed.
    void PageRecorded(TKivKivFile& file) noexcept;
    // True: every page was printed and the document ended. False: the
    // recording never ended (the run was discarded or failed); the document
    // is dropped. Raises the print's failure as EPrinter.
    bool Finish();

private:
    TPrinter& FPrinter;
    TKivPrinter FJob;
    bool FBegun = false;
    bool FAtEnd = false;  // the job cannot follow: printed once recorded
    bool FDone = false;
    std::exception_ptr FFailure;
};

} // namespace kiv
