#pragma once
// Ids of the system's texts in the string table (platform/rtl/StringTable.h).
// Read a text with LoadStr(id); the texts themselves are in ZeqConst.cpp.

namespace kiv {

// Messages of the report engine. %s in 56413 to 56415 is the variable's name.
constexpr int SZeqNoDataSource = 56400;
constexpr int SZeqNoGroupDelete = 56401;
constexpr int SZeqNoBandDelete = 56402;
constexpr int SZeqDeleteReport = 56403;
constexpr int SZeqDeleteCaption = 56404;
constexpr int SZeqPrinterBusy = 56405;
constexpr int SZeqCouldNotRun = 56406;
constexpr int SZeqMax = 56407;
constexpr int SZeqMin = 56408;
constexpr int SZeqNoPageDelete = 56410;
constexpr int SZeqCircularVar = 56413;
constexpr int SZeqBadDatatype = 56414;
constexpr int SZeqTotalvarAccess = 56415;

// Destination prompt, print dialog and status windows.
constexpr int SZeqCollate = 56420;
constexpr int SZeqReportDestination = 56421;
constexpr int SZeqRange = 56422;
constexpr int SZeqDestination = 56423;
constexpr int SZeqPrinter = 56424;
constexpr int SZeqScreen = 56425;
constexpr int SZeqAll = 56426;
constexpr int SZeqPages = 56427;
constexpr int SZeqFrom = 56428;
constexpr int SZeqTo = 56429;
constexpr int SZeqPrint = 56430;
constexpr int SZeqCancel = 56431;
constexpr int SZeqPrinterSetup = 56432;
constexpr int SZeqCopies = 56433;
constexpr int SZeqCurrentPage = 56440;
constexpr int SZeqPrintingWait = 56441;
constexpr int SZeqGeneratingWait = 56442;
constexpr int SZeqPageLabel = 56443;
constexpr int SZeqAbort = 56444;
constexpr int SZeqPrintStatus = 56445;

// The question asked when a run is stopped: three lines and a caption.
constexpr int SZeqAbortYes = 56450;
constexpr int SZeqAbortNo = 56451;
constexpr int SZeqAbortCancel = 56452;
constexpr int SZeqAbortCaption = 56453;

// The go-to-page dialog.
constexpr int SZeqPageMovement = 56460;
constexpr int SZeqGotoPage = 56461;
constexpr int SZeqGo = 56462;
constexpr int SZeqGotoCancel = 56463;

// The viewer window: caption, menus and hints.
constexpr int SZeqKivViewer = 56470;
constexpr int SZeqMenuFile = 56471;
constexpr int SZeqMenuOptions = 56472;
constexpr int SZeqMenuNavigate = 56473;
constexpr int SZeqMenuOpen = 56474;
constexpr int SZeqMenuClose = 56475;
constexpr int SZeqMenuSave = 56476;
constexpr int SZeqMenuPrinterSetup = 56477;
constexpr int SZeqMenuPrint = 56478;
constexpr int SZeqMenuExit = 56479;
constexpr int SZeqMenuSynchronize = 56480;
constexpr int SZeqMenuToolbar = 56481;
constexpr int SZeqMenuTwoPages = 56482;
constexpr int SZeqNextPage = 56483;
constexpr int SZeqPreviousPage = 56484;
constexpr int SZeqFirstPage = 56485;
constexpr int SZeqLastPage = 56486;
constexpr int SZeqJumpToPage = 56487;
constexpr int SZeqCloseCaption = 56488;
constexpr int SZeqCloseHint = 56489;
constexpr int SZeqSendPrinterHint = 56490;
constexpr int SZeqAbortReport = 56491;
constexpr int SZeqZoomHint = 56492;
constexpr int SZeqPageNumHint = 56493;

} // namespace kiv
