/*
 * Holds the report engine's English texts and puts them into the shared string table. Each entry
 * pairs an id from ZeqConst.h with its text, and LoadStr later reads the text back by that id.
 * This table is the only place where ids and texts are linked, so an added id needs a row here.
 * The whole table is registered in one call while the program starts.
 */
#include "report/ZeqConst.h"

#include "platform/rtl/StringTable.h"

#include <iterator>

namespace kiv {

namespace {

// Texts as they stand, blanks included.
const TStringTableEntry ZeqStrings[] = {
    {SZeqNoDataSource, "The DataSource property on the TZeqGroupPage component is not filled in.  You need to set this property to let the report know what database to skip thru.  Right click the glasses button, this selects the TZeqGroupPage component."},
    {SZeqNoGroupDelete, "You are not allowed to delete a group outside of the page manager"},
    {SZeqNoBandDelete, "You are not allowed to delete a band outside of the page manager."},
    {SZeqDeleteReport, "Are you sure you want to delete this report?"},
    {SZeqDeleteCaption, "Delete?"},
    {SZeqPrinterBusy, "The printer is busy, please wait."},
    {SZeqCouldNotRun, "Could not run report, Error: 60655"},
    {SZeqMax, "Max"},
    {SZeqMin, "Min"},
    {SZeqNoPageDelete, "You cannot delete this Group Page"},
    {SZeqCircularVar, "Circular variable reference for variable: %s"},
    {SZeqBadDatatype, "Datatype is bad for variable: %s"},
    {SZeqTotalvarAccess, "Invalid access to totalvar: %s"},
    {SZeqCollate, "Collate"},
    {SZeqReportDestination, "Report Destination"},
    {SZeqRange, "Range"},
    {SZeqDestination, "Destination"},
    {SZeqPrinter, "P&rinter"},
    {SZeqScreen, "Scr&een"},
    {SZeqAll, "All"},
    {SZeqPages, "Pages"},
    {SZeqFrom, "From"},
    {SZeqTo, "To"},
    {SZeqPrint, "&Print"},
    {SZeqCancel, "&Cancel"},
    {SZeqPrinterSetup, "Printer &Setup"},
    {SZeqCopies, "Copies"},
    {SZeqCurrentPage, "Current Page"},
    {SZeqPrintingWait, "Printing, Please Wait..."},
    {SZeqGeneratingWait, "Generating, Please Wait ..."},
    {SZeqPageLabel, "Page:"},
    {SZeqAbort, "Abort"},
    {SZeqPrintStatus, "Print Status"},
    {SZeqAbortYes, "Yes      - Discard Report"},
    {SZeqAbortNo, "No       - Retain partial report"},
    {SZeqAbortCancel, "Cancel - Continue generating report"},
    {SZeqAbortCaption, "Abort Report?"},
    {SZeqPageMovement, "Page Movement"},
    {SZeqGotoPage, "GoTo Page:"},
    {SZeqGo, "&Go"},
    {SZeqGotoCancel, "&Cancel"},
    {SZeqKivViewer, "Kiv Viewer"},
    {SZeqMenuFile, "&File"},
    {SZeqMenuOptions, "&Options"},
    {SZeqMenuNavigate, "&Navigate"},
    {SZeqMenuOpen, "&Open"},
    {SZeqMenuClose, "&Close"},
    {SZeqMenuSave, "&Save"},
    {SZeqMenuPrinterSetup, "Printer Setup"},
    {SZeqMenuPrint, "Print"},
    {SZeqMenuExit, "&Exit"},
    {SZeqMenuSynchronize, "&Synchronize"},
    {SZeqMenuToolbar, "&Toolbar"},
    {SZeqMenuTwoPages, "Two Pa&ge"},
    {SZeqNextPage, "Next Page"},
    {SZeqPreviousPage, "Previous Page"},
    {SZeqFirstPage, "First Page"},
    {SZeqLastPage, "Last Page"},
    {SZeqJumpToPage, "Jump To Page"},
    {SZeqCloseCaption, "&Close"},
    {SZeqCloseHint, "Close the Preview Window"},
    {SZeqSendPrinterHint, "Send To Printer, Right-Click to skip prompt"},
    {SZeqAbortReport, "Abort Report"},
    {SZeqZoomHint, "Double Click Toolbar for Zoom Toggle between Page/100%"},
    {SZeqPageNumHint, "Double Click for Jump to specific page"},
};

// The comma expression runs RegisterStringTable while this constant is initialized. That happens
// during dynamic initialization before main, in an order the language does not fix relative to
// other files' statics. std::size counts the rows, so adding a text needs no count changed
// elsewhere. The flag itself is never read.
[[maybe_unused]] const bool ZeqRegistered = (RegisterStringTable(ZeqStrings, std::size(ZeqStrings)), true);

} // namespace

} // namespace kiv
