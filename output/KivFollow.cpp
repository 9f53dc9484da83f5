/*
 * Drives one TKivPrinter job that prints a page file while it is still being recorded, each step
 * under a TPrinterScope on the object's own printer. PageRecorded begins the job at the first
 * complete page and then follows the file. A caught failure stops further printing and is rethrown
 * by Finish.
 */
#include "output/KivFollow.h"

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Printers.h"

#include <utility>

namespace kiv {

TKivFollowingPrint::TKivFollowingPrint(TPrinter& printer) : FPrinter(printer) {}

TKivFollowingPrint::~TKivFollowingPrint()
{
    TPrinterScope scope(FPrinter);
    FJob.AbortFollowing();
}

void TKivFollowingPrint::PageRecorded(TKivKivFile& file) noexcept
{
    if (FDone || FFailure)
        return;
    TPrinterScope scope(FPrinter);
    try {
        if (!FBegun) {
            if (TKivPrinter::CompletePages(file) < 1)
                return;
            FBegun = true;
            // When BeginFollowing refuses, nothing is printed until the recording stops; then
            // every page loads in one pass.
            FAtEnd = !FJob.BeginFollowing(file);
        }
        if (FAtEnd) {
            if (!file.Running()) {
                FJob.LoadPages(file, 1, file.PageCount());
                FDone = !FJob.AbortPrinting();
            }
        } else {
            FJob.Follow(file);
            FDone = !FJob.Following() && !FJob.AbortPrinting();
        }
        if (!FJob.ExceptionText().isEmpty())
            throw EPrinter(FJob.ExceptionText());
    } catch (...) {
        FFailure = std::current_exception();
        FJob.AbortFollowing();
        FDone = false;
    }
}

bool TKivFollowingPrint::Finish()
{
    TPrinterScope scope(FPrinter);
    FJob.AbortFollowing();
    if (FFailure)
        std::rethrow_exception(std::exchange(FFailure, nullptr));
    return FDone;
}

} // namespace kiv
