#pragma once
// What a printer offers: the papers, trays, resolutions, qualities, copies
// and unprintable margins of a CUPS queue as its scheduler and description
// give them, and those of the built-in PDF-file printer.
#include "platform/vcl/Papers.h"
#include "platform/vcl/Printers.h"

#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <vector>

namespace kiv {

// The largest length a device-mode field holds, in tenths of a millimetre.
constexpr int32_t kMaxTenths = 32767;

// A standard paper's size in points, as the table gives it.
QSizeF StandardPoints(const TStandardPaper& p);
// Papers count as one size when each side is within a point.
bool SameSize(const QSizeF& a, const QSizeF& b);
// "36 x 48 in", "250 x 354 mm"
QString StandardSizeText(const TStandardPaper& p);
// A standard paper as a page size: Qt's own paper of that code when its
// size in points is the standard one, else the exact size.
QPageSize StandardPageSize(const TStandardPaper& p);

// The capabilities of a queue (not Valid when there is no such queue), with
// the page size of each paper in Sizes (invalid for the user-defined size).
// Ppd: the queue has a description of its own, whose paper keywords the
// job names as PageSize too.
TPrinterCapabilities ReadQueueCapabilities(const QString& queue, std::vector<QPageSize>& sizes, bool& ppd);
// Every standard paper at its standard size, and a custom size, for the
// built-in PDF-file printer.
TPrinterCapabilities PdfCapabilities(std::vector<QPageSize>& sizes);

} // namespace kiv
