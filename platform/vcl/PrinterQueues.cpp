/*
 * Reads what a CUPS queue offers into a TPrinterCapabilities and builds the fixed capabilities of
 * the PDF-file printer. ReadQueueCapabilities starts from Qt's page sizes for the queue and uses
 * the queue's own description figures where they exist. It gives each size the first unused
 * standard paper code of that size, then asks the scheduler through TDestInfo for copies, trays,
 * resolutions, qualities and colour modes. Last, it measures each paper's unprintable margins with
 * a QPrinter. The sizes vector runs parallel to caps.Papers, index for index, with an invalid
 * QPageSize for the custom entry. All lengths stored are in tenths of a millimetre.
 */
#include "platform/vcl/PrinterQueues.h"

#include "platform/rtl/KivMath.h"

#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unistd.h>

namespace kiv {

namespace {

// Converts a Qt length to whole tenths of a millimetre. For example, 12 points gives 12 × 25.4 /
// 72 = 4.233 mm, which rounds to 42.
int32_t ToTenths(double value, QPageLayout::Unit unit)
{
    double mm = value;
    switch (unit) {
    case QPageLayout::Millimeter: mm = value; break;
    case QPageLayout::Point: mm = value * 25.4 / 72.0; break;
    case QPageLayout::Inch: mm = value * 25.4; break;
    case QPageLayout::Pica: mm = value * 25.4 / 6.0; break;
    case QPageLayout::Didot: mm = value * 0.375; break;
    case QPageLayout::Cicero: mm = value * 4.5; break;
    }
    return Round(mm * 10.0);
}

TPrinterPaper PaperFromPageSize(const QPageSize& ps, uint16_t code)
{
    TPrinterPaper p;
    p.Key = ps.key();
    p.Name = ps.name();
    p.Code = code;
    // from points: Qt's millimetres of a paper it knows are whole ones
    const QSizeF points = ps.size(QPageSize::Point);
    // Letter's 612 x 792 points give 2159 x 2794 tenths through × 254 / 72.
    p.Width = Round(points.width() * 254.0 / 72.0);
    p.Length = Round(points.height() * 254.0 / 72.0);
    return p;
}

// A standard paper at the table's figures.
TPrinterPaper PaperFromStandard(const TStandardPaper& standard, const QPageSize& ps)
{
    TPrinterPaper p = PaperFromPageSize(ps, uint16_t(standard.Code));
    // The table's figures replace those from the page size: inches × 254 and millimetres × 10, so
    // 8.5 in gives 2159 and 210 mm gives 2100.
    const double tenths = standard.Inches ? 254.0 : 10.0;
    p.Width = Round(standard.Width * tenths);
    p.Length = Round(standard.Length * tenths);
    return p;
}

// The user-defined paper: code DMPAPER_USER with width and length left at their defaults; a custom
// sheet's size comes from the device mode.
TPrinterPaper CustomPaper()
{
    TPrinterPaper p;
    p.Key = QStringLiteral("Custom");
    p.Name = QStringLiteral("Custom");
    p.Code = uint16_t(DMPAPER_USER);
    return p;
}

// Codes of the well-known media-source keywords.
int StandardBinCode(const QString& key)
{
    // Keys compare without regard to case, and several keywords share one code: "top", "upper" and
    // "main" all give DMBIN_UPPER. Any other keyword gives 0.
    static const struct { const char* key; int code; } table[] = {
        {"top", DMBIN_UPPER},           {"upper", DMBIN_UPPER},       {"main", DMBIN_UPPER},
        {"bottom", DMBIN_LOWER},        {"lower", DMBIN_LOWER},       {"middle", DMBIN_MIDDLE},
        {"manual", DMBIN_MANUAL},       {"envelope", DMBIN_ENVELOPE}, {"manual-envelope", DMBIN_ENVMANUAL},
        {"auto", DMBIN_AUTO},           {"tractor", DMBIN_TRACTOR},   {"large-capacity", DMBIN_LARGECAPACITY},
        {"cassette", DMBIN_CASSETTE},
    };
    for (const auto& e : table)
        if (key.compare(QLatin1String(e.key), Qt::CaseInsensitive) == 0)
            return e.code;
    return 0;
}

// Owns a named destination and its detailed information from the scheduler, freed once in the
// destructor (copying is deleted). For an unknown queue, Dest and Info stay null, so each query
// gives null or the raw value.
struct TDestInfo {
    cups_dest_t* Dest = nullptr;
    cups_dinfo_t* Info = nullptr;
    explicit TDestInfo(const QString& name)
    {
        const QByteArray n = name.toLocal8Bit();
        Dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, n.constData(), nullptr);
        if (Dest)
            Info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, Dest);
    }
    ~TDestInfo()
    {
        if (Info)
            cupsFreeDestInfo(Info);
        if (Dest)
            cupsFreeDests(1, Dest);
    }
    TDestInfo(const TDestInfo&) = delete;
    TDestInfo& operator=(const TDestInfo&) = delete;
    ipp_attribute_t* Supported(const char* option) const
    {
        return Info ? cupsFindDestSupported(CUPS_HTTP_DEFAULT, Dest, Info, option) : nullptr;
    }
    ipp_attribute_t* Default(const char* option) const
    {
        return Info ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, Dest, Info, option) : nullptr;
    }
    QString Localize(const char* option, const char* value) const
    {
        const char* text = Info ? cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, Dest, Info, option, value) : nullptr;
        // Falls back to the raw keyword when there is no information or the localized text is
        // empty.
        return QString::fromUtf8(text && *text ? text : value);
    }
    QString Option(const char* name) const
    {
        const char* v = Dest ? cupsGetOption(name, Dest->num_options, Dest->options) : nullptr;
        return v ? QString::fromUtf8(v) : QString();
    }
};

// One element of an IPP resolution attribute, in dots per inch. Per-centimetre values are scaled
// by 2.54, so 118 dpcm gives 299.72, which rounds to 300.
TPrinterResolution ResolutionOf(ipp_attribute_t* attr, int element)
{
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int x = ippGetResolution(attr, element, &y, &units);
    if (units == IPP_RES_PER_CM) {
        x = Round(x * 2.54);
        y = Round(y * 2.54);
    }
    return {x, y};
}

// Sets each paper's margins to the minimum margins Qt reports for its size, converted to tenths.
// If Qt does not take the queue name (it reads back different), every margin stays 0.
void ReadPrintableMargins(const QString& queue, TPrinterCapabilities& caps, const std::vector<QPageSize>& sizes)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    if (printer.printerName() != queue)
        return;
    for (size_t i = 0; i < caps.Papers.size() && i < sizes.size(); ++i) {
        TPrinterPaper& p = caps.Papers[i];
        QPageSize ps = sizes[i];
        if (!ps.isValid()) {
            // The user-defined size: ask for a sheet of A4's size.
            ps = QPageSize(QSizeF(210, 297), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        }
        // Portrait each time, so the margins are those of the unturned sheet; Page in Printers.cpp
        // turns them for landscape.
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageSize(ps);
        const QPageLayout layout = printer.pageLayout();
        const QMarginsF m = layout.minimumMargins();
        p.MarginLeft = ToTenths(m.left(), layout.units());
        p.MarginTop = ToTenths(m.top(), layout.units());
        p.MarginRight = ToTenths(m.right(), layout.units());
        p.MarginBottom = ToTenths(m.bottom(), layout.units());
    }
}

// The queue's own paper sizes by media name, in points. Qt gives its own
// figures for the names it knows, which are not always what the queue
// prints (Super B 12 x 19.17 in where the queue has 13 x 19).
std::map<QString, QSizeF> QueuePaperSizes(const QString& queue)
{
    std::map<QString, QSizeF> sizes;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // A queue without a description file gives an empty map, which ReadQueueCapabilities takes to
    // mean Ppd is false.
    const char* got = cupsGetPPD2(CUPS_HTTP_DEFAULT, queue.toLocal8Bit().constData());
    if (!got)
        return sizes;
    const QByteArray file(got);  // a temporary copy (or link) of the queue's description
    if (ppd_file_t* ppd = ppdOpenFile(file.constData())) {
        // The description's sizes are in points. Entries with a side of zero or less are skipped,
        // and a later entry of the same name replaces an earlier one.
        for (int i = 0; i < ppd->num_sizes; ++i)
            if (ppd->sizes[i].width > 0 && ppd->sizes[i].length > 0)
                sizes[QString::fromUtf8(ppd->sizes[i].name)] = QSizeF(ppd->sizes[i].width, ppd->sizes[i].length);
        ppdClose(ppd);
    }
#pragma GCC diagnostic pop
    ::unlink(file.constData());
    return sizes;
}

} // namespace

QSizeF StandardPoints(const TStandardPaper& p)
{
    // Inches × 72 and millimetres × 72 / 25.4: 210 x 297 mm is about 595.3 x 841.9 points.
    const double perUnit = p.Inches ? 72.0 : 72.0 / 25.4;
    return {p.Width * perUnit, p.Length * perUnit};
}

bool SameSize(const QSizeF& a, const QSizeF& b)
{
    // Compares width with width and height with height only, so a portrait sheet and a landscape
    // sheet of one paper do not match.
    return std::abs(a.width() - b.width()) <= 1.0 && std::abs(a.height() - b.height()) <= 1.0;
}

QString StandardSizeText(const TStandardPaper& p)
{
    return QStringLiteral("%1 x %2 %3").arg(p.Width).arg(p.Length).arg(p.Inches ? QStringLiteral("in") : QStringLiteral("mm"));
}

QPageSize StandardPageSize(const TStandardPaper& p)
{
    const QSizeF points = StandardPoints(p);
    const QPageSize known(QPageSize::id(p.Code));
    // Qt's paper is kept only when both sides are within half a point of the table's; otherwise an
    // exact page size named by its size text is returned.
    if (known.id() != QPageSize::Custom && std::abs(known.sizePoints().width() - points.width()) < 0.5 &&
        std::abs(known.sizePoints().height() - points.height()) < 0.5)
        return known;
    return QPageSize(points, QPageSize::Point, StandardSizeText(p), QPageSize::ExactMatch);
}

TPrinterCapabilities ReadQueueCapabilities(const QString& queue, std::vector<QPageSize>& sizes, bool& ppd)
{
    TPrinterCapabilities caps;
    sizes.clear();
    const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
    // An unknown queue gives capabilities that are not Valid and no sizes.
    if (info.isNull())
        return caps;
    caps.Valid = true;

    // Papers: the queue's page sizes, each with the first standard code of
    // its size not given yet; codes of other sizes are the printer's own,
    // from DMPAPER_USER + 1 upwards.
    int nextCode = DMPAPER_USER + 1;
    // Codes already handed out. A second queue paper of the same size takes the next standard code
    // of that size if there is one, else a private code.
    std::set<int> given;
    const std::map<QString, QSizeF> own = QueuePaperSizes(queue);
    ppd = !own.empty();
    // Qt's own listed size for each paper, not the queue's, because the margins are looked up by
    // it; it stays parallel to Papers.
    std::vector<QPageSize> asked;  // Qt's own, for the margins it knows
    for (const QPageSize& listed : info.supportedPageSizes()) {
        QPageSize ps = listed;
        // Where the description has a size under this key, its points replace Qt's figures, while
        // the name stays Qt's.
        if (const auto it = own.find(listed.key()); it != own.end())
            ps = QPageSize(it->second, QPageSize::Point, listed.name(), QPageSize::ExactMatch);
        const TStandardPaper* standard = nullptr;
        const QSizeF points = ps.size(QPageSize::Point);
        for (const TStandardPaper& p : StandardPapers())
            if (p.Code != DMPAPER_USER && !given.count(p.Code) && SameSize(StandardPoints(p), points)) {
                standard = &p;
                break;
            }
        const int code = standard ? standard->Code : nextCode++;
        given.insert(code);
        // the paper of a code is the code's size, as on the PDF-file printer
        if (standard)
            ps = StandardPageSize(*standard);
        TPrinterPaper paper = standard ? PaperFromStandard(*standard, ps) : PaperFromPageSize(ps, uint16_t(code));
        // Key and name stay the queue's, whatever code and size the paper took.
        paper.Key = listed.key();
        paper.Name = listed.name();
        caps.Papers.push_back(paper);
        sizes.push_back(ps);
        asked.push_back(listed);
    }
    // The custom entry goes last with an invalid size. Its maximum is capped at 3276.7 mm and
    // kMaxTenths, so a queue allowing 5000 mm gives 32767.
    if (info.supportsCustomPageSizes()) {
        caps.Papers.push_back(CustomPaper());
        sizes.push_back(QPageSize());
        asked.push_back(QPageSize());
        const QSizeF lo = info.minimumPhysicalPageSize().size(QPageSize::Millimeter);
        const QSizeF hi = info.maximumPhysicalPageSize().size(QPageSize::Millimeter);
        caps.MinCustomWidth = Round(lo.width() * 10);
        caps.MinCustomLength = Round(lo.height() * 10);
        caps.MaxCustomWidth = std::min(kMaxTenths, Round(std::min(hi.width(), 3276.7) * 10));
        caps.MaxCustomLength = std::min(kMaxTenths, Round(std::min(hi.height(), 3276.7) * 10));
    }
    caps.DefaultPaperKey = info.defaultPageSize().key();

    const auto duplexModes = info.supportedDuplexModes();
    // Duplex counts as offered when any two-sided mode is supported.
    caps.Duplex = duplexModes.contains(QPrinter::DuplexLongSide) || duplexModes.contains(QPrinter::DuplexShortSide) ||
                  duplexModes.contains(QPrinter::DuplexAuto);
    // The default duplex maps long side to DMDUP_VERTICAL and short side to DMDUP_HORIZONTAL;
    // anything else is simplex.
    switch (info.defaultDuplexMode()) {
    case QPrinter::DuplexLongSide: caps.DefaultDuplex = DMDUP_VERTICAL; break;
    case QPrinter::DuplexShortSide: caps.DefaultDuplex = DMDUP_HORIZONTAL; break;
    default: caps.DefaultDuplex = DMDUP_SIMPLEX; break;
    }
    caps.Color = info.supportedColorModes().contains(QPrinter::Color);

    // Trays, copies, resolutions and print qualities from the scheduler.
    const TDestInfo dest(queue);
    // Takes the upper bound of a range or a single integer; any other value tag leaves MaxCopies
    // unset.
    if (ipp_attribute_t* copies = dest.Supported(CUPS_COPIES)) {
        int upper = 0;
        if (ippGetValueTag(copies) == IPP_TAG_RANGE) {
            ippGetRange(copies, 0, &upper);
            caps.MaxCopies = upper;
        } else if (ippGetValueTag(copies) == IPP_TAG_INTEGER) {
            caps.MaxCopies = ippGetInteger(copies, 0);
        }
    }
    if (ipp_attribute_t* sources = dest.Supported(CUPS_MEDIA_SOURCE)) {
        const int n = ippGetCount(sources);
        // A standard code goes to the first tray that asks for it. Later trays with a taken or
        // unknown keyword get private codes from DMBIN_USER + 1 in list order, so "top" then
        // "main" give DMBIN_UPPER and DMBIN_USER + 1.
        std::vector<bool> used(DMBIN_USER + 1, false);
        int nextBin = DMBIN_USER + 1;
        for (int i = 0; i < n; ++i) {
            const char* key = ippGetString(sources, i, nullptr);
            // Empty keywords get no tray.
            if (!key || !*key)
                continue;
            TPrinterBin bin;
            bin.Key = QString::fromUtf8(key);
            bin.Name = dest.Localize(CUPS_MEDIA_SOURCE, key);
            int code = StandardBinCode(bin.Key);
            if (code == 0 || used[size_t(code)])
                code = nextBin++;
            else
                used[size_t(code)] = true;
            bin.Code = uint16_t(code);
            caps.Bins.push_back(bin);
        }
        if (ipp_attribute_t* def = dest.Default(CUPS_MEDIA_SOURCE))
            if (const char* key = ippGetString(def, 0, nullptr))
                caps.DefaultBinKey = QString::fromUtf8(key);
    }
    if (ipp_attribute_t* res = dest.Supported("printer-resolution")) {
        const int n = ippGetCount(res);
        for (int i = 0; i < n; ++i)
            caps.Resolutions.push_back(ResolutionOf(res, i));
        if (ipp_attribute_t* def = dest.Default("printer-resolution"))
            caps.DefaultResolution = ResolutionOf(def, 0);
    }
    // Without scheduler resolutions, Qt's single numbers are used as square resolutions. The
    // default is the scheduler's, else the first listed.
    if (caps.Resolutions.empty())
        for (int dpi : info.supportedResolutions())
            caps.Resolutions.push_back({dpi, dpi});
    if (caps.DefaultResolution.X <= 0 && !caps.Resolutions.empty())
        caps.DefaultResolution = caps.Resolutions.front();
    if (ipp_attribute_t* q = dest.Supported(CUPS_PRINT_QUALITY)) {
        const int n = ippGetCount(q);
        for (int i = 0; i < n; ++i)
            caps.PrintQualities.push_back(ippGetInteger(q, i));
    }
    // Any mode other than "monochrome" marks the printer as colour; this only adds to Qt's answer
    // and never clears it.
    if (ipp_attribute_t* modes = dest.Supported(CUPS_PRINT_COLOR_MODE)) {
        bool color = false;
        for (int i = 0; i < ippGetCount(modes); ++i) {
            const char* m = ippGetString(modes, i, nullptr);
            if (m && std::strcmp(m, "monochrome") != 0)
                color = true;
        }
        caps.Color = caps.Color || color;
    }

    // Runs after the custom entry is in Papers, so that entry gets the margins of an A4-sized
    // custom sheet.
    ReadPrintableMargins(queue, caps, asked);
    return caps;
}

// Lists each table paper except DMPAPER_USER in table order, at its standard size, then the custom
// entry from 1 mm to kMaxTenths. No trays are listed. The default paper is Letter under the US
// measurement system, else A4.
TPrinterCapabilities PdfCapabilities(std::vector<QPageSize>& sizes)
{
    TPrinterCapabilities caps;
    caps.Valid = true;
    sizes.clear();
    for (const TStandardPaper& p : StandardPapers()) {
        if (p.Code == DMPAPER_USER)
            continue;
        const QPageSize ps = StandardPageSize(p);
        caps.Papers.push_back(PaperFromStandard(p, ps));
        sizes.push_back(ps);
    }
    caps.Papers.push_back(CustomPaper());
    sizes.push_back(QPageSize());
    caps.MinCustomWidth = caps.MinCustomLength = 10;
    caps.MaxCustomWidth = caps.MaxCustomLength = kMaxTenths;
    caps.MaxCopies = 9999;
    caps.Duplex = false;
    caps.Color = true;
    caps.Resolutions = {{300, 300}, {600, 600}};
    caps.DefaultResolution = {600, 600};
    caps.DefaultPaperKey = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                               ? QPageSize(QPageSize::Letter).key()
                               : QPageSize(QPageSize::A4).key();
    return caps;
}

} // namespace kiv
