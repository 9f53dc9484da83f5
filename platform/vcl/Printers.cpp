/*
 * Keeps the list of printers, each printer's capabilities and device mode, and runs a print job
 * from BeginDoc to EndDoc. TPrinter owns TPrinterEntry objects: CUPS queues, whose capabilities
 * are read on first use, and file printers writing PDF, the built-in one with fixed capabilities.
 * An entry's Page turns a device mode into a sheet, which the document applies to its device and
 * MetricsOf turns into device pixels. A document paints with a QPainter, either on a QPdfWriter
 * into an atomic file (optionally on a work thread) or on a QPrinter writing PDF into an unlinked
 * spool file that EndDoc sends to CUPS. Calls go BeginDoc, then EndPage and StartPage (or NewPage)
 * between pages, then EndDoc or Abort; ResetDC between pages changes the sheet of the next page.
 */
#include "platform/vcl/Printers.h"
#include "platform/vcl/Papers.h"
#include "platform/vcl/PrinterQueues.h"

#include "platform/gdi/GdiFontsGlyphs.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/WorkThread.h"
#include "platform/vcl/PdfBuffers.h"
#include "platform/vcl/PdfInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kiv {

// ---------------------------------------------------------------------------
// Device mode

QString TDeviceMode::FormName() const
{
    // The name is UTF-16 in a fixed array; the length stops at the first zero, or at CCHFORMNAME
    // when there is none.
    int n = 0;
    while (n < CCHFORMNAME && dmFormName[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar*>(dmFormName), n);
}

void TDeviceMode::SetFormName(const QString& name)
{
    // At most CCHFORMNAME - 1 characters are kept and the rest zero-filled, so the field always
    // ends in a zero; PaperByName allows for names cut this way.
    const int n = std::min<int>(int(name.size()), CCHFORMNAME - 1);
    std::fill(std::begin(dmFormName), std::end(dmFormName), char16_t(0));
    for (int i = 0; i < n; ++i)
        dmFormName[i] = char16_t(name.at(i).unicode());
}

// ---------------------------------------------------------------------------
// Capabilities

const TPrinterPaper* TPrinterCapabilities::PaperByKey(const QString& key) const
{
    // Linear search: the first paper with the key, or nullptr.
    for (const auto& p : Papers)
        if (p.Key == key)
            return &p;
    return nullptr;
}

const TPrinterPaper* TPrinterCapabilities::PaperByCode(int code) const
{
    for (const auto& p : Papers)
        if (p.Code == code)
            return &p;
    return nullptr;
}

// Names match without regard to case, and an empty name never matches. A name of exactly
// CCHFORMNAME - 1 characters, as SetFormName leaves a longer one, also matches a paper whose name
// begins with it.
const TPrinterPaper* TPrinterCapabilities::PaperByName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const auto& p : Papers)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    // A name that fills the form-name field may be a longer name cut short.
    if (name.size() == CCHFORMNAME - 1)
        for (const auto& p : Papers)
            if (p.Name.left(CCHFORMNAME - 1).compare(name, Qt::CaseInsensitive) == 0)
                return &p;
    return nullptr;
}

const TPrinterBin* TPrinterCapabilities::BinByCode(int code) const
{
    for (const auto& b : Bins)
        if (b.Code == code)
            return &b;
    return nullptr;
}

const TPrinterBin* TPrinterCapabilities::BinByKey(const QString& key) const
{
    for (const auto& b : Bins)
        if (b.Key == key)
            return &b;
    return nullptr;
}

namespace {

// The fields every default mode claims. Paper width and length are not among them, so a default
// mode never asks for a custom size.
constexpr uint32_t kDefaultFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE |
                                    DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION |
                                    DM_COLLATE | DM_FORMNAME;
QSizeF TenthsToMm(int32_t width, int32_t length) { return QSizeF(width / 10.0, length / 10.0); }

// Saturates to the 16-bit range: 40000 gives 32767.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// Characters other than ASCII letters, digits, '-' and '.' become '_', so "KivReporter PDF" gives
// "KivReporter_PDF.pdf". The file goes in the working directory when that is a writable directory,
// else in the temporary directory.
QString DefaultOutputFile(const QString& printerName)
{
    QString base;
    for (QChar c : printerName)
        base += (c.isLetterOrNumber() || c == u'-' || c == u'.') && c.unicode() < 128 ? c : QChar(u'_');
    base += QStringLiteral(".pdf");
    const QFileInfo cwd(QDir::currentPath());
    const QString dir = cwd.isDir() && cwd.isWritable() ? QDir::currentPath() : QDir::tempPath();
    return QDir(dir).filePath(base);
}

// ---- pages ----

struct TPageChoice {
    QPageSize Size;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QString MediaKey;
    // Unprintable margins of the oriented sheet, tenths of a millimetre.
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    // Said when the sheet is not the one asked for.
    QString Notice;
};

// Paper: the default paper unless it is the custom one, else A4 by code, else the first paper
// unless it is custom, else A4's figures with no paper behind them. Tray: the default, else the
// first, else DMBIN_AUTO. Empty capabilities give A4 at 300 dpi, monochrome and simplex.
TDeviceMode DefaultsFor(const TPrinterCapabilities& caps)
{
    TDeviceMode m;
    m.dmFields = kDefaultFields;
    m.dmOrientation = DMORIENT_PORTRAIT;
    const TPrinterPaper* paper = caps.PaperByKey(caps.DefaultPaperKey);
    if (!paper || paper->Code == DMPAPER_USER)
        paper = caps.PaperByCode(DMPAPER_A4);
    if (!paper && !caps.Papers.empty() && caps.Papers.front().Code != DMPAPER_USER)
        paper = &caps.Papers.front();
    if (paper) {
        m.dmPaperSize = int16_t(paper->Code);
        m.dmPaperWidth = Clamp16(paper->Width);
        m.dmPaperLength = Clamp16(paper->Length);
        m.SetFormName(paper->Name);
    } else {
        m.dmPaperSize = DMPAPER_A4;
        m.dmPaperWidth = 2100;
        m.dmPaperLength = 2970;
        m.SetFormName(QStringLiteral("A4"));
    }
    m.dmScale = 100;
    m.dmCopies = 1;
    const TPrinterBin* bin = caps.BinByKey(caps.DefaultBinKey);
    if (!bin && !caps.Bins.empty())
        bin = &caps.Bins.front();
    m.dmDefaultSource = bin ? int16_t(bin->Code) : DMBIN_AUTO;
    const TPrinterResolution res = caps.DefaultResolution.X > 0 ? caps.DefaultResolution : TPrinterResolution{300, 300};
    m.dmPrintQuality = Clamp16(res.X);
    m.dmYResolution = Clamp16(res.Y);
    m.dmColor = caps.Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    m.dmDuplex = caps.Duplex ? caps.DefaultDuplex : DMDUP_SIMPLEX;
    m.dmTTOption = DMTT_DOWNLOAD;
    m.dmCollate = DMCOLLATE_FALSE;
    return m;
}

// The asked Y resolution, else the asked quality, counts only when positive and either nothing is
// listed or a listed resolution has it on either side. Otherwise the default's Y is used, else
// 300. For example, 1200 on a printer listing 300 and 600 gives the default.
int ChooseResolution(const TPrinterCapabilities& caps, const TDeviceMode& m)
{
    int x = (m.dmFields & DM_PRINTQUALITY) && m.dmPrintQuality > 0 ? m.dmPrintQuality : 0;
    int y = (m.dmFields & DM_YRESOLUTION) && m.dmYResolution > 0 ? m.dmYResolution : 0;
    const int wanted = y > 0 ? y : x;
    if (wanted > 0) {
        if (caps.Resolutions.empty())
            return wanted;
        for (const auto& r : caps.Resolutions)
            if (r.Y == wanted || r.X == wanted)
                return wanted;
    }
    if (caps.DefaultResolution.Y > 0)
        return caps.DefaultResolution.Y;
    return 300;
}

} // namespace

// ---------------------------------------------------------------------------
// Printer entries

class TPrinterEntry {
public:
    TPrinterEntry(QString name, TPrinterKind kind) : Name(std::move(name)), Kind(kind) {}

    QString Name;
    TPrinterKind Kind;
    bool BuiltIn = false;
    bool Ppd = false;  // a queue with a description of its own (read with the capabilities)
    // OutputFile is used by file printers and Port by queues.
    QString OutputFile;
    QString Port;

    // Read once and on first use. Only queues are read, which also fills FSizes and Ppd; other
    // kinds keep what SetCapabilities gave.
    const TPrinterCapabilities& Capabilities()
    {
        if (!FCapsRead) {
            if (Kind == TPrinterKind::pkQueue)
                FCaps = ReadQueueCapabilities(Name, FSizes, Ppd);
            FCapsRead = true;
        }
        return FCaps;
    }
    // Marks the capabilities Valid whatever was passed. Empty sizes make Page build each size from
    // the paper's tenths.
    void SetCapabilities(const TPrinterCapabilities& caps, std::vector<QPageSize> sizes)
    {
        FCaps = caps;
        FCaps.Valid = true;
        FSizes = std::move(sizes);
        FCapsRead = true;
    }
    // Made from the defaults on first use and returned by reference, so SetPrinter can overwrite
    // it in place.
    TDeviceMode& Mode()
    {
        if (!FModeMade) {
            FMode = DefaultsFor(Capabilities());
            FModeMade = true;
        }
        return FMode;
    }
    void ResetMode()
    {
        FMode = DefaultsFor(Capabilities());
        FModeMade = true;
    }

    // The sheet a device mode asks for on this printer.
    TPageChoice Page(const TDeviceMode& m)
    {
        const TPrinterCapabilities& caps = Capabilities();
        const TPrinterPaper* paper = nullptr;
        if (m.dmFields & DM_FORMNAME)
            paper = caps.PaperByName(m.FormName());
        if (!paper && (m.dmFields & DM_PAPERSIZE))
            paper = caps.PaperByCode(m.dmPaperSize);
        bool custom = paper && paper->Code == DMPAPER_USER;
        if (!paper && (m.dmFields & DM_PAPERSIZE) && m.dmPaperSize == DMPAPER_USER)
            custom = caps.PaperByCode(DMPAPER_USER) != nullptr;
        const bool haveSize = (m.dmFields & DM_PAPERWIDTH) && (m.dmFields & DM_PAPERLENGTH) &&
                              m.dmPaperWidth > 0 && m.dmPaperLength > 0;
        // A custom request without both sides positive is dropped and falls to the default paper.
        if (custom && !haveSize) {
            custom = false;
            paper = nullptr;
        }
        TPageChoice page;
        // A page of its own size on a printer without custom sizes: the
        // printer's paper of that size, else the nearest larger paper, as for
        // a standard paper it lacks.
        if (!paper && !custom && haveSize && (m.dmFields & DM_PAPERSIZE) && m.dmPaperSize == DMPAPER_USER) {
            // Tenths to points: 2159 x 2794 gives 612 x 792.
            const QSizeF wanted(m.dmPaperWidth * 72.0 / 254.0, m.dmPaperLength * 72.0 / 254.0);
            paper = PaperOfSize(wanted);
            if (!paper) {
                paper = NearestLarger(wanted);
                const QString size = QStringLiteral("%1 x %2 mm").arg(m.dmPaperWidth / 10.0).arg(m.dmPaperLength / 10.0);
                page.Notice = paper ? QStringLiteral("Printer \"%1\" has no paper of %2 (a size of the page's own) and no "
                                                     "custom size: printed on %3, the nearest larger")
                                          .arg(Name, size, paper->Name)
                                    : QStringLiteral("Printer \"%1\" has no paper of %2 (a size of the page's own) or "
                                                     "larger and no custom size: printed on its default paper")
                                          .arg(Name, size);
            }
        }
        // A standard paper the printer does not list by its code: the
        // printer's paper of its size, else a custom size of it, else the
        // nearest larger paper.
        const TStandardPaper* standard = nullptr;
        // Only a code other than DMPAPER_USER is looked up in the standard table.
        if (!paper && !custom && (m.dmFields & DM_PAPERSIZE) && m.dmPaperSize != DMPAPER_USER)
            standard = StandardPaper(m.dmPaperSize);
        bool standardCustom = false;
        if (standard) {
            const QSizeF wanted = StandardPoints(*standard);
            paper = PaperOfSize(wanted);
            if (!paper) {
                standardCustom = CustomFits(caps, wanted);
                if (!standardCustom) {
                    paper = NearestLarger(wanted);
                    page.Notice = paper ? QStringLiteral("Printer \"%1\" has no paper of %2 (paper %3) and no custom "
                                                         "size: printed on %4, the nearest larger")
                                              .arg(Name, StandardSizeText(*standard))
                                              .arg(standard->Code)
                                              .arg(paper->Name)
                                        : QStringLiteral("Printer \"%1\" has no paper of %2 (paper %3) or larger and "
                                                         "no custom size: printed on its default paper")
                                              .arg(Name, StandardSizeText(*standard))
                                              .arg(standard->Code);
                }
            }
        }
        // Also catches a custom paper reached through the form name when custom was dropped. This
        // may still leave no paper, which the A4 branch below handles.
        if (!custom && !standardCustom && (!paper || paper->Code == DMPAPER_USER)) {
            paper = caps.PaperByKey(caps.DefaultPaperKey);
            if (!paper || paper->Code == DMPAPER_USER)
                paper = caps.PaperByCode(DMPAPER_A4);
        }

        // A4's tenths, kept only when a branch below does not set them.
        int32_t w = 2100, l = 2970;
        const TPrinterPaper* marginsOf = paper;
        if (standardCustom) {
            // Tenths from the table: 13 x 19 in gives 3302 x 4826.
            const double perMm = standard->Inches ? 25.4 : 1.0;
            w = Round(standard->Width * perMm * 10);
            l = Round(standard->Length * perMm * 10);
            page.Size = QPageSize(QSizeF(standard->Width, standard->Length),
                                  standard->Inches ? QPageSize::Inch : QPageSize::Millimeter, StandardSizeText(*standard),
                                  QPageSize::ExactMatch);
            // For example "Custom.13x19in".
            page.MediaKey = QStringLiteral("Custom.%1x%2%3")
                                .arg(standard->Width)
                                .arg(standard->Length)
                                .arg(standard->Inches ? QStringLiteral("in") : QStringLiteral("mm"));
            // A custom sheet takes the margins measured for the custom entry.
            marginsOf = caps.PaperByCode(DMPAPER_USER);
        } else if (custom) {
            // Clamped to the printer's limits; a minimum below 1 counts as 1 and a maximum of 0 as
            // kMaxTenths. For example, 50 tenths with MinCustomWidth 762 gives 762.
            w = std::clamp<int32_t>(m.dmPaperWidth, std::max(1, caps.MinCustomWidth),
                                    caps.MaxCustomWidth > 0 ? caps.MaxCustomWidth : kMaxTenths);
            l = std::clamp<int32_t>(m.dmPaperLength, std::max(1, caps.MinCustomLength),
                                    caps.MaxCustomLength > 0 ? caps.MaxCustomLength : kMaxTenths);
            page.Size = QPageSize(TenthsToMm(w, l), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
            // 2100 x 2970 tenths give "Custom.210x297mm".
            page.MediaKey = QStringLiteral("Custom.%1x%2mm").arg(w / 10.0).arg(l / 10.0);
            marginsOf = caps.PaperByCode(DMPAPER_USER);
        } else if (paper) {
            // The paper's place in Papers pairs it with FSizes; a missing or invalid size becomes
            // an exact size from the tenths, named after the paper.
            const size_t i = size_t(paper - caps.Papers.data());
            w = paper->Width;
            l = paper->Length;
            page.Size = i < FSizes.size() && FSizes[i].isValid()
                            ? FSizes[i]
                            : QPageSize(TenthsToMm(w, l), QPageSize::Millimeter, paper->Name, QPageSize::ExactMatch);
            page.MediaKey = paper->Key;
        } else {
            page.Size = QPageSize(QPageSize::A4);
            page.MediaKey = page.Size.key();
        }
        int32_t ml = 0, mt = 0, mr = 0, mb = 0;
        if (marginsOf) {
            ml = marginsOf->MarginLeft;
            mt = marginsOf->MarginTop;
            mr = marginsOf->MarginRight;
            mb = marginsOf->MarginBottom;
        }
        // Margins L 30, T 50, R 30, B 120 become L 50, T 30, R 120, B 30.
        if ((m.dmFields & DM_ORIENTATION) && m.dmOrientation == DMORIENT_LANDSCAPE) {
            // The sheet turned a quarter to the left: its top edge is now at the left.
            page.Orientation = QPageLayout::Landscape;
            page.Left = mt;
            page.Top = mr;
            page.Right = mb;
            page.Bottom = ml;
        } else {
            page.Left = ml;
            page.Top = mt;
            page.Right = mr;
            page.Bottom = mb;
        }
        return page;
    }

private:
    // The paper's size in points: the device's own, else its tenths of a millimetre.
    QSizeF PaperPoints(const TPrinterPaper& paper) const
    {
        // The paper must be an element of FCaps.Papers for this index to pair it with FSizes.
        const size_t i = size_t(&paper - FCaps.Papers.data());
        if (i < FSizes.size() && FSizes[i].isValid())
            return FSizes[i].size(QPageSize::Point);
        // 2100 tenths × 72 / 254 is about 595.3 points.
        return QSizeF(paper.Width, paper.Length) * (72.0 / 254.0);
    }
    const TPrinterPaper* PaperOfSize(const QSizeF& points) const
    {
        for (const TPrinterPaper& p : FCaps.Papers)
            if (p.Code != DMPAPER_USER && SameSize(PaperPoints(p), points))
                return &p;
        return nullptr;
    }
    // The smallest paper that holds the size, in the same direction.
    const TPrinterPaper* NearestLarger(const QSizeF& points) const
    {
        const TPrinterPaper* best = nullptr;
        double bestArea = 0;
        for (const TPrinterPaper& p : FCaps.Papers) {
            const QSizeF s = PaperPoints(p);
            // The custom entry never counts, and a side may be up to a point short. Sides are not
            // swapped, so a landscape request does not match a portrait paper. Among equal areas
            // the first wins.
            if (p.Code == DMPAPER_USER || s.width() < points.width() - 1.0 || s.height() < points.height() - 1.0)
                continue;
            const double area = s.width() * s.height();
            if (!best || area < bestArea) {
                best = &p;
                bestArea = area;
            }
        }
        return best;
    }
    static bool CustomFits(const TPrinterCapabilities& caps, const QSizeF& points)
    {
        // A printer without a custom entry never fits.
        if (!caps.PaperByCode(DMPAPER_USER))
            return false;
        const double w = points.width() * 254.0 / 72.0, l = points.height() * 254.0 / 72.0;
        const int32_t maxW = caps.MaxCustomWidth > 0 ? caps.MaxCustomWidth : kMaxTenths;
        const int32_t maxL = caps.MaxCustomLength > 0 ? caps.MaxCustomLength : kMaxTenths;
        // Checked in tenths with half a tenth of slack on each limit.
        return w >= caps.MinCustomWidth - 0.5 && l >= caps.MinCustomLength - 0.5 && w <= maxW + 0.5 && l <= maxL + 0.5;
    }

    bool FCapsRead = false;
    TPrinterCapabilities FCaps;
    std::vector<QPageSize> FSizes;  // the device's own page size per paper
    bool FModeMade = false;
    TDeviceMode FMode;
};

namespace {

TPrinterMetrics MetricsOf(const TPageChoice& page, int dpi)
{
    TPrinterMetrics m;
    m.DpiX = m.DpiY = dpi;
    // The whole sheet in pixels at the resolution, oriented, with no margins.
    const QRect full = QPageLayout(page.Size, page.Orientation, QMarginsF()).fullRectPixels(dpi);
    m.PhysicalWidth = full.width();
    m.PhysicalHeight = full.height();
    // Tenths to pixels: 50 tenths at 600 dpi gives 118.
    auto px = [dpi](int32_t tenths) { return Round(tenths * double(dpi) / 254.0); };
    m.OffsetX = px(page.Left);
    m.OffsetY = px(page.Top);
    // Never below 0 when the margins exceed the sheet.
    m.PrintableWidth = std::max(0, m.PhysicalWidth - m.OffsetX - px(page.Right));
    m.PrintableHeight = std::max(0, m.PhysicalHeight - m.OffsetY - px(page.Bottom));
    return m;
}

// Options of a CUPS job for the settings of a device mode.
QList<QPair<QString, QString>> QueueOptions(const TPrinterCapabilities& caps, const TDeviceMode& m,
                                            const TPageChoice& first, bool ppd)
{
    QList<QPair<QString, QString>> o;
    // Always the first page's media; FinishDocument replaces it for each later run of pages.
    o.append({QStringLiteral("media"), first.MediaKey});
    // the description's own keyword: the scheduler's reading of "media" may
    // put a paper of a like name or size in its place
    if (ppd)
        o.append({QStringLiteral("PageSize"), first.MediaKey});
    // A tray is sent only when its code is one of the printer's.
    if (m.dmFields & DM_DEFAULTSOURCE)
        if (const TPrinterBin* bin = caps.BinByCode(m.dmDefaultSource))
            o.append({QStringLiteral("media-source"), bin->Key});
    // One-sided is always sent. Two-sided is sent only when the printer offers duplex, and other
    // values send nothing.
    if (m.dmFields & DM_DUPLEX) {
        if (m.dmDuplex == DMDUP_SIMPLEX)
            o.append({QStringLiteral("sides"), QStringLiteral("one-sided")});
        else if (caps.Duplex && m.dmDuplex == DMDUP_VERTICAL)
            o.append({QStringLiteral("sides"), QStringLiteral("two-sided-long-edge")});
        else if (caps.Duplex && m.dmDuplex == DMDUP_HORIZONTAL)
            o.append({QStringLiteral("sides"), QStringLiteral("two-sided-short-edge")});
    }
    int copies = 1;
    if ((m.dmFields & DM_COPIES) && m.dmCopies > 1) {
        // Capped at MaxCopies when that is known; collation is sent only for more than one copy.
        copies = caps.MaxCopies > 0 ? std::min<int>(m.dmCopies, caps.MaxCopies) : m.dmCopies;
        o.append({QStringLiteral("copies"), QString::number(copies)});
    }
    if (copies > 1 && (m.dmFields & DM_COLLATE))
        o.append({QStringLiteral("multiple-document-handling"),
                  m.dmCollate == DMCOLLATE_TRUE ? QStringLiteral("separate-documents-collated-copies")
                                                : QStringLiteral("separate-documents-uncollated-copies")});
    if (m.dmFields & DM_COLOR) {
        // Monochrome is always sent, colour only when the printer does colour.
        if (m.dmColor == DMCOLOR_MONOCHROME)
            o.append({QStringLiteral("print-color-mode"), QStringLiteral("monochrome")});
        else if (m.dmColor == DMCOLOR_COLOR && caps.Color)
            o.append({QStringLiteral("print-color-mode"), QStringLiteral("color")});
    }
    // A positive quality is dots per inch, and Y defaults to X. It is sent only when that exact
    // pair is listed: 600 alone gives "600dpi", and 600 by 1200 gives "600x1200dpi".
    if ((m.dmFields & DM_PRINTQUALITY) && m.dmPrintQuality > 0) {
        const int x = m.dmPrintQuality;
        const int y = (m.dmFields & DM_YRESOLUTION) && m.dmYResolution > 0 ? m.dmYResolution : x;
        const bool listed = std::any_of(caps.Resolutions.begin(), caps.Resolutions.end(),
                                        [&](const TPrinterResolution& r) { return r.X == x && r.Y == y; });
        if (listed)
            o.append({QStringLiteral("printer-resolution"),
                      x == y ? QStringLiteral("%1dpi").arg(x) : QStringLiteral("%1x%2dpi").arg(x).arg(y)});
    } else if ((m.dmFields & DM_PRINTQUALITY) && m.dmPrintQuality < 0 && m.dmPrintQuality >= DMRES_HIGH) {
        // draft and low: draft; medium: normal; high: high.
        const int quality = m.dmPrintQuality == DMRES_HIGH ? 5 : m.dmPrintQuality == DMRES_MEDIUM ? 4 : 3;
        // Sent only when the printer lists that quality.
        if (std::find(caps.PrintQualities.begin(), caps.PrintQualities.end(), quality) != caps.PrintQualities.end())
            o.append({QStringLiteral("print-quality"), QString::number(quality)});
    }
    return o;
}

} // namespace

// ---------------------------------------------------------------------------
// The document

class TPrinter::TDocument {
public:
    TPrinterEntry* Entry = nullptr;
    // Chosen at BeginDoc and used for every page of the document.
    int Dpi = 300;
    QList<QPair<QString, QString>> Options;
    std::unique_ptr<TAtomicFile> File;
    std::unique_ptr<TPdfTap> Tap;  // between the writer and the file
    std::unique_ptr<QPdfWriter> Writer;
    // The spool file, unlinked as soon as it is open; Qt and CUPS reach it
    // through /proc/self/fd, so that nothing is left after a kill.
    int SpoolFd = -1;
    QString SpoolName;
    std::unique_ptr<QPrinter> Queue;
    std::unique_ptr<QPainter> Painter;
    // The thread a file document is drawn on: the painter and the device are
    // used there only, beside the thread that reads and lays out the pages.
    std::shared_ptr<TWorkThread> Thread;
    // Current is the sheet being drawn. ResetDC puts the next sheet in Next and sets Pending, and
    // StartPage takes it over. PageOpen is true from a page's start until EndPage.
    TPageChoice Current;
    TPageChoice Next;
    bool Pending = false;
    bool PageOpen = false;
    // Runs of pages on one paper: the first page of each and its media.
    std::vector<std::pair<int, QString>> Runs;
    // What was told of the pages' paper, each once a document.
    QSet<QString> Told;

    void Tell(const QString& notice, const std::function<void(const QString&)>& hook)
    {
        // Each notice goes once per document, to the hook when there is one, else to Qt's warning
        // output.
        if (notice.isEmpty() || Told.contains(notice))
            return;
        Told.insert(notice);
        if (hook)
            hook(notice);
        else
            qWarning("%s", qUtf8Printable(notice));
    }

    // The writer for a file printer, the QPrinter for a queue, or null.
    QPagedPaintDevice* Device() const
    {
        if (Writer)
            return Writer.get();
        return Queue.get();
    }
    void Apply(const TPageChoice& page)
    {
        if (Writer) {
            // Zero margins in the layout, so the page is the whole sheet.
            Writer->setPageLayout(QPageLayout(page.Size, page.Orientation, QMarginsF()));
        } else if (Queue) {
            Queue->setPageSize(page.Size);
            Queue->setPageOrientation(page.Orientation);
        }
    }
    // Runs Work where the painter is used.
    void OnDevice(const std::function<void()>& work)
    {
        if (Thread)
            Thread->Call(work);
        else
            work();
    }
    // The painter is ended where it paints before the painter, writer and QPrinter are released.
    // An error while ending is swallowed because this is a destructor. The atomic file is
    // cancelled and the spool descriptor closed last.
    ~TDocument()
    {
        // An unfinished document is dropped: the painter ends on the device,
        // and neither file nor job is kept.
        if (Thread)
            Thread->Drop();
        try {
            OnDevice([this] {
                if (Painter && Painter->isActive())
                    Painter->end();
            });
        } catch (...) {
        }
        Thread.reset();
        Painter.reset();
        Writer.reset();
        Queue.reset();
        if (File)
            File->Cancel();
        if (SpoolFd >= 0)
            ::close(SpoolFd);
    }
};

// ---------------------------------------------------------------------------
// The printer object

TPrinter::TPrinter() = default;
TPrinter::~TPrinter() = default;

QString TPrinter::PdfPrinterName() { return QStringLiteral("KivReporter PDF"); }

namespace {

// The CUPS default destination (lpoptions, LPDEST and PRINTER included),
// asked for by name alone: one request, no listing of the queues.
QString CupsDefaultName()
{
    // A null name asks for the default destination; an instance is added after a '/'.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    QString name = QString::fromUtf8(dest->name);
    if (dest->instance)
        name += u'/' + QString::fromUtf8(dest->instance);
    cupsFreeDests(1, dest);
    return name;
}

} // namespace

// Must run on the main thread. The short list is the CUPS default queue, unless it bears the PDF
// printer's name, and the built-in PDF printer; any entries present before are kept after them.
void TPrinter::EnsureEntries()
{
    KivRequireMainThread("TPrinter::Printers");
    if (FEntriesMade)
        return;
    // Until the list is asked for, the printers are the CUPS default (if
    // any) and the file printers: a run that prints on the PDF-file printer
    // or does not print at all never lists the queues.
    std::vector<std::unique_ptr<TPrinterEntry>> entries;
    FDefaultName = CupsDefaultName();
    if (!FDefaultName.isEmpty() && FDefaultName != PdfPrinterName()) {
        auto e = std::make_unique<TPrinterEntry>(FDefaultName, TPrinterKind::pkQueue);
        e->Port = QStringLiteral("ipp://localhost/printers/") + FDefaultName;
        entries.push_back(std::move(e));
    }
    entries.push_back(MakeBuiltInPdfPrinter());
    for (auto& e : FEntries)
        entries.push_back(std::move(e));
    FEntries = std::move(entries);
    FEntriesMade = true;
}

void TPrinter::EnsureList()
{
    // The full queue list is read only once.
    EnsureEntries();
    if (!FListRead)
        Refresh();
}

std::unique_ptr<TPrinterEntry> TPrinter::MakeBuiltInPdfPrinter()
{
    auto e = std::make_unique<TPrinterEntry>(PdfPrinterName(), TPrinterKind::pkFile);
    std::vector<QPageSize> sizes;
    const TPrinterCapabilities caps = PdfCapabilities(sizes);
    e->SetCapabilities(caps, std::move(sizes));
    e->BuiltIn = true;
    e->OutputFile = DefaultOutputFile(e->Name);
    return e;
}

// Rebuilds the queues in the order Qt lists them, reusing existing entries so their capabilities
// and modes stay. New queues get a local port, file printers follow, and queues no longer listed
// are dropped. Refused while printing.
void TPrinter::Refresh()
{
    EnsureEntries();
    if (Printing())
        throw EPrinter(QStringLiteral("Printing in progress"));
    const QString current = FIndex >= 0 && FIndex < int(FEntries.size()) ? FEntries[size_t(FIndex)]->Name : QString();
    std::vector<std::unique_ptr<TPrinterEntry>> entries;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) {
        auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const auto& e) {
            return e && e->Kind == TPrinterKind::pkQueue && e->Name == name;
        });
        if (it != FEntries.end()) {
            entries.push_back(std::move(*it));
        } else {
            auto e = std::make_unique<TPrinterEntry>(name, TPrinterKind::pkQueue);
            e->Port = QStringLiteral("ipp://localhost/printers/") + name;
            entries.push_back(std::move(e));
        }
    }
    for (auto& e : FEntries)
        if (e && e->Kind == TPrinterKind::pkFile)
            entries.push_back(std::move(e));
    FEntries = std::move(entries);
    FDefaultName = CupsDefaultName();
    FListRead = true;
    // -1 lets CurrentIndex pick the default, unless the printer selected before is found again by
    // name.
    FIndex = -1;
    if (!current.isEmpty())
        for (size_t i = 0; i < FEntries.size(); ++i)
            if (FEntries[i]->Name == current)
                FIndex = int(i);
}

QStringList TPrinter::Printers()
{
    EnsureList();
    QStringList names;
    for (const auto& e : FEntries)
        names << e->Name;
    return names;
}

QString TPrinter::DefaultPrinterName()
{
    EnsureEntries();
    // Looking the default up may read the full list when it is not in the short one; without it,
    // the PDF printer is the default.
    if (!FDefaultName.isEmpty() && FindEntry(FDefaultName))
        return FDefaultName;
    return PdfPrinterName();
}

TPrinterEntry* TPrinter::FindEntry(const QString& name)
{
    EnsureEntries();
    // The short list is searched first. A name not found there makes the full list be read and
    // searched once more, so an unknown name lists the queues.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& e : FEntries)
            if (e->Name == name)
                return e.get();
        if (FListRead)
            break;
        EnsureList();
    }
    return nullptr;
}

int TPrinter::CurrentIndex()
{
    EnsureEntries();
    // An index out of range selects the default printer, else the first entry.
    if (FIndex < 0 || FIndex >= int(FEntries.size())) {
        const QString def = DefaultPrinterName();
        FIndex = 0;
        for (size_t i = 0; i < FEntries.size(); ++i)
            if (FEntries[i]->Name == def)
                FIndex = int(i);
    }
    return FIndex;
}

int TPrinter::PrinterIndex()
{
    // an index means a place in the whole list
    EnsureList();
    return CurrentIndex();
}

QString TPrinter::PrinterName() { return CurrentEntry().Name; }

TPrinterKind TPrinter::PrinterKind() { return CurrentEntry().Kind; }

bool TPrinter::HasPrinters()
{
    EnsureEntries();
    return !FEntries.empty();
}

void TPrinter::SetPrinterIndex(int index)
{
    EnsureList();
    if (Printing())
        throw EPrinter(QStringLiteral("Printing in progress"));
    if (index < -1 || index >= int(FEntries.size()))
        throw EPrinter(QStringLiteral("Printer index out of range"));
    // -1 selects the default: the index is cleared and PrinterIndex picks it.
    FIndex = -1;
    if (index >= 0)
        FIndex = index;
    else
        PrinterIndex();
}

void TPrinter::SelectPrinter(const QString& name)
{
    TPrinterEntry* e = FindEntry(name);
    if (!e)
        throw EPrinter(QStringLiteral("Printer selected is not valid"));
    // While printing, only the printer in use may be selected again.
    if (Printing() && e != FEntries[size_t(CurrentIndex())].get())
        throw EPrinter(QStringLiteral("Printing in progress"));
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].get() == e)
            FIndex = int(i);
}

TPrinterEntry& TPrinter::Entry(int index)
{
    EnsureList();
    if (index < 0 || index >= int(FEntries.size()))
        throw EPrinter(QStringLiteral("Printer index out of range"));
    return *FEntries[size_t(index)];
}

TPrinterEntry& TPrinter::CurrentEntry() { return *FEntries[size_t(CurrentIndex())]; }

TPrinterKind TPrinter::Kind(int index) { return Entry(index).Kind; }

void TPrinter::GetPrinter(QString& device, QString& driver, QString& port, TDeviceMode*& mode)
{
    TPrinterEntry& e = CurrentEntry();
    device = e.Name;
    driver = e.Kind == TPrinterKind::pkQueue ? QStringLiteral("CUPS") : QStringLiteral("PDF");
    port = e.Kind == TPrinterKind::pkQueue ? e.Port : e.OutputFile;
    mode = &e.Mode();
}

void TPrinter::SetPrinter(const QString& device, const QString& driver, const QString& port, const TDeviceMode* mode)
{
    // Driver and port are not used.
    TPrinterEntry* found = FindEntry(device);
    if (!found)
        throw EPrinter(QStringLiteral("Printer selected is not valid"));
    if (Printing() && found != &CurrentEntry())
        throw EPrinter(QStringLiteral("Printing in progress"));
    int index = -1;
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].get() == found)
            index = int(i);
    TPrinterEntry& e = *found;
    if (mode) {
        TDeviceMode copy = *mode;
        // Zeroes the last character so FormName reads at most CCHFORMNAME - 1 characters; a null
        // mode resets the printer's mode to its defaults.
        copy.dmFormName[CCHFORMNAME - 1] = 0;
        e.Mode() = copy;
    } else {
        e.ResetMode();
    }
    FIndex = index;
}

TDeviceMode TPrinter::DefaultDeviceMode(const QString& device)
{
    TPrinterEntry* e = FindEntry(device);
    // An unknown device gives the defaults of empty capabilities: A4, 300 dpi.
    return DefaultsFor(e ? e->Capabilities() : TPrinterCapabilities());
}

TPrinterCapabilities TPrinter::DeviceCapabilities(const QString& device)
{
    TPrinterEntry* e = FindEntry(device);
    return e ? e->Capabilities() : TPrinterCapabilities();
}

void TPrinter::AddFilePrinter(const QString& name, const TPrinterCapabilities& caps)
{
    // A blank name or an existing one is refused. FindEntry may read the full list, so a queue's
    // name is caught too.
    if (name.trimmed().isEmpty() || FindEntry(name))
        throw EPrinter(QStringLiteral("A printer named \"%1\" exists already").arg(name));
    auto e = std::make_unique<TPrinterEntry>(name, TPrinterKind::pkFile);
    e->SetCapabilities(caps, {});
    e->OutputFile = DefaultOutputFile(name);
    FEntries.push_back(std::move(e));
}

void TPrinter::RemoveFilePrinter(const QString& name)
{
    EnsureList();
    for (size_t i = 0; i < FEntries.size(); ++i) {
        TPrinterEntry& e = *FEntries[i];
        // Only file printers that are not built in can be removed.
        if (e.Name != name || e.Kind != TPrinterKind::pkFile || e.BuiltIn)
            continue;
        if (Printing() && int(i) == PrinterIndex())
            throw EPrinter(QStringLiteral("Printing in progress"));
        // The selection is kept by name; when the removed printer was selected, the index goes to
        // -1 and the default is chosen later.
        const QString current = FIndex >= 0 ? FEntries[size_t(FIndex)]->Name : QString();
        FEntries.erase(FEntries.begin() + std::ptrdiff_t(i));
        FIndex = -1;
        for (size_t k = 0; k < FEntries.size(); ++k)
            if (FEntries[k]->Name == current)
                FIndex = int(k);
        return;
    }
}

QString TPrinter::OutputFileName(const QString& device)
{
    TPrinterEntry* e = FindEntry(device);
    return e ? e->OutputFile : QString();
}

void TPrinter::SetOutputFileName(const QString& device, const QString& fileName)
{
    TPrinterEntry* e = FindEntry(device);
    if (!e || e->Kind != TPrinterKind::pkFile)
        throw EPrinter(QStringLiteral("Printer selected is not valid"));
    e->OutputFile = fileName;
}

// ---- the document ----

bool TPrinter::Printing() const { return FDocument != nullptr; }

QPagedPaintDevice* TPrinter::PaintDevice() const
{
    // Waits for the drawing thread to finish its queued work before the device is handed out.
    WaitForDrawing();
    return FDocument ? FDocument->Device() : nullptr;
}

QPainter* TPrinter::Painter() const
{
    WaitForDrawing();
    return DrawingPainter();
}

// No wait here, so the device-context provider can get the painter from the drawing path.
QPainter* TPrinter::DrawingPainter() const { return FDocument ? FDocument->Painter.get() : nullptr; }

std::shared_ptr<TWorkThread> TPrinter::DrawingThread() const { return FDocument ? FDocument->Thread : nullptr; }

void TPrinter::WaitForDrawing() const
{
    if (!FDocument || !FDocument->Thread)
        return;
    GdiFlush();
    FDocument->Thread->WaitIdle();
}

bool TPrinter::DrawOnThread()
{
    // Drawing is on a thread unless KIV_PRINT_THREAD is "0".
    return qEnvironmentVariable("KIV_PRINT_THREAD") != QLatin1String("0");
}

void TPrinter::BeginDoc()
{
    KivRequireMainThread("TPrinter::BeginDoc");
    if (Printing())
        throw EPrinter(QStringLiteral("Printing in progress"));
    TPrinterEntry& e = CurrentEntry();
    const TPrinterCapabilities& caps = e.Capabilities();
    // A copy, so changes to the mode reach the document only through ResetDC.
    const TDeviceMode mode = e.Mode();

    KivKeepPdfPageBuffers();
    auto doc = std::make_unique<TDocument>();
    doc->Entry = &e;
    doc->Current = e.Page(mode);
    doc->Tell(doc->Current.Notice, OnNotice);
    doc->Dpi = ChooseResolution(caps, mode);
    const QString title = FTitle;

    if (e.Kind == TPrinterKind::pkFile) {
        if (e.OutputFile.isEmpty())
            throw EPrinter(QStringLiteral("No output file for printer \"%1\"").arg(e.Name));
        try {
            doc->File = std::make_unique<TAtomicFile>(e.OutputFile);
        } catch (const Exception& error) {
            // File errors are raised as printer errors.
            throw EPrinter(error.Message());
        }
        doc->Tap = std::make_unique<TPdfTap>(doc->File.get());
        doc->Writer = std::make_unique<QPdfWriter>(doc->Tap.get());
        doc->Writer->setResolution(doc->Dpi);
        doc->Writer->setTitle(title);
        doc->Writer->setCreator(QStringLiteral("KivReporter"));
        doc->Apply(doc->Current);
        if (DrawOnThread())
            doc->Thread = std::make_shared<TWorkThread>();
    } else {
        if (!caps.Valid)
            throw EPrinter(QStringLiteral("Printer \"%1\" does not answer").arg(e.Name));
        const QString tempDir = QDir::tempPath();
        QByteArray pattern = QFile::encodeName(QDir(tempDir).filePath(QStringLiteral("kivspool-XXXXXX")));
        // The file is created close-on-exec and unlinked at once, and is reached only through its
        // descriptor's path under /proc/self/fd.
        doc->SpoolFd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (doc->SpoolFd < 0)
            throw EPrinter(QStringLiteral("Cannot create a spool file for printer \"%1\" in \"%2\": %3")
                               .arg(e.Name, tempDir, KivSystemError(errno)));
        ::unlink(pattern.constData());
        doc->SpoolName = QStringLiteral("/proc/self/fd/%1").arg(doc->SpoolFd);
        doc->Queue = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrinter& q = *doc->Queue;
        q.setPrinterName(e.Name);
        // A name Qt does not take reads back different.
        if (q.printerName() != e.Name)
            throw EPrinter(QStringLiteral("Printer selected is not valid"));
        // Qt writes the document into the spool file as plain PDF, each page
        // at the size chosen here (Qt's queue device would put its own
        // figures for a paper's name in place of the queue's); the job is
        // sent at the end.
        q.setOutputFormat(QPrinter::PdfFormat);
        q.setOutputFileName(doc->SpoolName);
        q.setFullPage(true);
        q.setResolution(doc->Dpi);
        q.setDocName(title);
        q.setCreator(QStringLiteral("KivReporter"));
        // Grey only when the mode asks for monochrome.
        q.setColorMode((mode.dmFields & DM_COLOR) && mode.dmColor == DMCOLOR_MONOCHROME ? QPrinter::GrayScale
                                                                                         : QPrinter::Color);
        doc->Apply(doc->Current);
        doc->Options = QueueOptions(caps, mode, doc->Current, e.Ppd);
        doc->Runs.push_back({1, doc->Current.MediaKey});
    }

    doc->Painter = std::make_unique<QPainter>();
    // If the painter cannot begin, the document is destroyed here and neither file nor job is
    // kept.
    if (!doc->Painter->begin(doc->Device()))
        throw EPrinter(QStringLiteral("Cannot begin the document on printer \"%1\"").arg(e.Name));
    // The first page is open at once, so the first StartPage is needed only after an EndPage.
    doc->PageOpen = true;
    FDocument = std::move(doc);
    FAborted = false;
    FPageNumber = 1;
}

void TPrinter::StartPage()
{
    if (!Printing())
        throw EPrinter(QStringLiteral("Printer is not currently printing"));
    TDocument& d = *FDocument;
    // Nothing happens while a page is open, so StartPage without EndPage adds no page.
    if (d.PageOpen)
        return;
    const bool apply = d.Pending;
    if (apply) {
        d.Current = d.Next;
        d.Pending = false;
    }
    GdiFlush();  // text held back belongs to the page that ends
    // The sheet is captured by value, so a later ResetDC does not change a page already posted. On
    // a thread the page is posted and not waited for.
    auto next = [&d, apply, page = d.Current] {
        if (apply)
            d.Apply(page);
        GdiFlush();
        if (!d.Device()->newPage())
            throw EPrinter(QStringLiteral("Cannot begin a new page"));
    };
    if (d.Thread)
        d.Thread->Post(next);
    else
        next();
    d.PageOpen = true;
    ++FPageNumber;
    // A new run starts when the media changes: pages 1 to 3 on A4 and page 4 on Letter give runs
    // {1, A4} and {4, Letter}.
    if (d.Queue && d.Current.MediaKey != d.Runs.back().second)
        d.Runs.push_back({FPageNumber, d.Current.MediaKey});
}

void TPrinter::EndPage()
{
    if (!Printing())
        throw EPrinter(QStringLiteral("Printer is not currently printing"));
    // Only marks the page closed; the device's new page comes at StartPage.
    FDocument->PageOpen = false;
}

void TPrinter::NewPage()
{
    EndPage();
    StartPage();
}

void TPrinter::EndDoc()
{
    if (!Printing())
        throw EPrinter(QStringLiteral("Printer is not currently printing"));
    FinishDocument(false);
}

void TPrinter::Abort()
{
    // Nothing happens when no document is open.
    if (!Printing())
        return;
    FAborted = true;
    FinishDocument(true);
}

void TPrinter::FinishDocument(bool abort)
{
    // the device context goes whatever the application's hook does
    try {
        // The provider's end-of-document handler runs even if the application's hook throws.
        if (OnDocumentEnd)
            OnDocumentEnd();
    } catch (...) {
        if (FHandleDocumentEnd)
            FHandleDocumentEnd();
        throw;
    }
    if (FHandleDocumentEnd)
        FHandleDocumentEnd();
    // The document is taken out first, so Printing is false from here on whatever follows.
    std::unique_ptr<TDocument> doc = std::move(FDocument);
    doc->PageOpen = false;
    if (abort)
        return;  // the document's destructor drops file or spool

    GdiFlush();
    bool painted = false;
    // The painter is ended on the drawing thread, if any, before the thread is released.
    doc->OnDevice([&] {
        GdiFlush();
        painted = doc->Painter->end();
    });
    doc->Thread.reset();
    QString error;
    if (!painted)
        error = QStringLiteral("Cannot finish the document");
    if (doc->File) {
        doc->Writer.reset();
        // A file whose author and subject cannot be added is kept as written,
        // and the reason raised after it is in place.
        QString infoError;
        // Author and subject are added from the tap's head, tail and size only after a clean
        // finish. An error here is reported only after the file has been committed.
        if (error.isEmpty() && (!FAuthor.isEmpty() || !FSubject.isEmpty())) {
            try {
                const QByteArray update = KivPdfInfoUpdate(doc->Tap->Head(), doc->Tap->Tail(), doc->Tap->Size(),
                                                           FAuthor, FSubject);
                doc->File->write(update);
            } catch (const Exception& e) {
                infoError = e.Message();
            }
        }
        if (error.isEmpty()) {
            try {
                doc->File->Commit();
            } catch (const Exception& e) {
                error = e.Message();
            }
        }
        if (error.isEmpty())
            error = infoError;
    } else if (doc->Queue && error.isEmpty()) {
        const QString queue = doc->Entry->Name;
        // The QPrinter is released before CUPS reads the spool file.
        doc->Queue.reset();
        const QByteArray q = queue.toLocal8Bit();
        const QByteArray file = QFile::encodeName(doc->SpoolName);
        const QString baseTitle = FTitle.isEmpty() ? QStringLiteral("Untitled") : FTitle;
        // A queue puts every page of a job on the job's media: pages on
        // other papers go as a job per run of equal paper, named after its pages.
        for (size_t i = 0; i < doc->Runs.size() && error.isEmpty(); ++i) {
            QList<QPair<QString, QString>> options = doc->Options;
            QByteArray title = baseTitle.toUtf8();
            if (doc->Runs.size() > 1) {
                const int first = doc->Runs[i].first;
                // A run ends one page before the next run, and the last run at the last page: runs
                // at 1 and 4 of 6 pages give "1-3" and "4-6".
                const int last = i + 1 < doc->Runs.size() ? doc->Runs[i + 1].first - 1 : FPageNumber;
                for (auto& [name, value] : options)
                    if (name == QLatin1String("media") || name == QLatin1String("PageSize"))
                        value = doc->Runs[i].second;
                const QString pages = QStringLiteral("%1-%2").arg(first).arg(last);
                options.append({QStringLiteral("page-ranges"), pages});
                title = QStringLiteral("%1 (pages %2)").arg(baseTitle, pages).toUtf8();
            }
            // Added after the document's own options; cupsAddOption replaces an option of the same
            // name, so the application's job options win.
            options += FJobOptions;
            cups_option_t* opts = nullptr;
            int n = 0;
            for (const auto& [name, value] : options)
                n = cupsAddOption(name.toUtf8().constData(), value.toUtf8().constData(), n, &opts);
            const int job =
                cupsPrintFile2(CUPS_HTTP_DEFAULT, q.constData(), file.constData(), title.constData(), n, opts);
            cupsFreeOptions(n, opts);
            // Sending stops at the first refused run; FLastJobId holds the last job accepted.
            if (job <= 0)
                error = QStringLiteral("Printer \"%1\" refused the job: %2")
                            .arg(queue, QString::fromUtf8(cupsLastErrorString()));
            else
                FLastJobId = job;
        }
    }
    // The document is destroyed before any error is raised, so the spool file is closed either
    // way.
    doc.reset();
    if (!error.isEmpty())
        throw EPrinter(error);
}

void TPrinter::ResetDC()
{
    // Nothing happens when no document is open.
    if (!Printing())
        return;
    TDocument& d = *FDocument;
    // The sheet is taken from the current mode; it goes to the device at the next StartPage, while
    // Metrics reports it at once.
    d.Next = d.Entry->Page(d.Entry->Mode());
    d.Tell(d.Next.Notice, OnNotice);
    d.Pending = true;
    if (OnDeviceReset)
        OnDeviceReset();
}

TPrinterMetrics TPrinter::Metrics()
{
    if (Printing()) {
        const TDocument& d = *FDocument;
        return MetricsOf(d.Pending ? d.Next : d.Current, d.Dpi);
    }
    TPrinterEntry& e = CurrentEntry();
    const TDeviceMode& m = e.Mode();
    // Without a document, the sheet and resolution come from the current printer's mode, which may
    // read its capabilities.
    return MetricsOf(e.Page(m), ChooseResolution(e.Capabilities(), m));
}

// ---- the scheduler ----

QList<QPair<QString, QString>> TPrinter::QueueJobAttributes(int jobId)
{
    QList<QPair<QString, QString>> result;
    // A job id of zero or less, or no response, gives an empty list.
    if (jobId <= 0)
        return result;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QStringLiteral("ipp://localhost/jobs/%1").arg(jobId).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return result;
    // Only attributes of the job group are kept, each value as text.
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (!name || ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        // First asks for the text's length, then fills a buffer one byte longer for the
        // terminator.
        const size_t len = ippAttributeString(a, nullptr, 0);
        QByteArray text(qsizetype(len + 1), '\0');
        ippAttributeString(a, text.data(), size_t(text.size()));
        text.truncate(qsizetype(len));
        result.append({QString::fromUtf8(name), QString::fromUtf8(text)});
    }
    ippDelete(response);
    return result;
}

bool TPrinter::CancelQueueJob(const QString& queue, int jobId)
{
    const QByteArray q = queue.toLocal8Bit();
    // The last argument asks the scheduler to purge the job.
    return cupsCancelJob2(CUPS_HTTP_DEFAULT, q.constData(), jobId, 1) == IPP_STATUS_OK;
}

// ---------------------------------------------------------------------------

namespace {
TPrinter* ScopedPrinter = nullptr;
}

TPrinter& Printer()
{
    // The printer of the innermost TPrinterScope, else one printer for the process whose
    // device-context provider is installed once, on first use.
    if (ScopedPrinter)
        return *ScopedPrinter;
    static TPrinter printer;
    static const bool withDC = (InstallPrinterDC(printer), true);
    (void)withDC;
    return printer;
}

// Scopes nest: each one restores the printer it found.
TPrinterScope::TPrinterScope(TPrinter& printer) : FPrevious(ScopedPrinter) { ScopedPrinter = &printer; }

TPrinterScope::~TPrinterScope() { ScopedPrinter = FPrevious; }

QString GetProfileString(const QString& section, const QString& key, const QString& defaultValue)
{
    // Only "windows"/"device" is answered, with the default printer's name; anything else, or no
    // printer at all, gives the default value.
    if (section.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0 &&
        key.compare(QLatin1String("device"), Qt::CaseInsensitive) == 0) {
        if (Printer().HasPrinters())
            return Printer().DefaultPrinterName();
    }
    return defaultValue;
}

} // namespace kiv
