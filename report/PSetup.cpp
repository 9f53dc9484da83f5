/*
 * Holds a report's page setup (paper, margins, copies, quality, destination and preview settings)
 * in inches, millimetres or centimetres. It keeps these in step with a TKivPrinterSetup whose
 * values are printer codes and lengths in inches. WriteToKPS pushes each setting that is not a
 * UseCurrent value into that object, and ReadFromKPS pulls the printer's values back. LoadSettings
 * and CopySettings pair these with the object's SetData and GetData. Setters that change a value
 * tell the designer's page through PageRefresh. The tables and code functions at the top map the
 * enumerations to stream names and to printer codes and back.
 */
#include "report/PSetup.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqVar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kiv {

namespace {

// Builds stream names for an enumeration. Each name takes the position it has in the list.
TEnumInfo Names(const char* type, std::initializer_list<const char*> names)
{
    TEnumInfo info;
    info.TypeName = QString::fromLatin1(type);
    for (const char* n : names)
        info.Names.push_back(QString::fromLatin1(n));
    return info;
}

// Each enumeration table is built once, on first use, and then shared.
const TEnumInfo& OrientationInfo()
{
    static const TEnumInfo info = Names("TZeqPaperOrientation", {"poPortrait", "poLandscape", "poUseCurrent"});
    return info;
}

const TEnumInfo& DuplexInfo()
{
    static const TEnumInfo info =
        Names("TZeqPaperDuplex", {"pdSimplex", "pdDuplexLongEdge", "pdDuplexShortEdge", "pdUseCurrent"});
    return info;
}

const TEnumInfo& PrintQualityInfo()
{
    static const TEnumInfo info =
        Names("TZeqPrintQuality", {"pqHigh", "pqMedium", "pqLow", "pqDraft", "pqCustom", "pqUseCurrent"});
    return info;
}

const TEnumInfo& TrueTypeOptionInfo()
{
    static const TEnumInfo info =
        Names("TZeqTrueTypeOption", {"ttBitmap", "ttDownLoad", "ttSubDev", "ttDownLoadOutline", "ttUseCurrent"});
    return info;
}

const TEnumInfo& DestinationInfo()
{
    static const TEnumInfo info = Names("TZeqDestination", {"destPrinter", "destScreen", "destFile"});
    return info;
}

const TEnumInfo& ModalPreviewInfo()
{
    static const TEnumInfo info = Names("TZeqModalPreview", {"mpModal", "mpNonModal", "mpDefault"});
    return info;
}

const TEnumInfo& PreviewOwnerInfo()
{
    static const TEnumInfo info = Names("TZeqPreviewOwner", {"poFormOwned", "poAppOwned", "poDefault"});
    return info;
}

const TEnumInfo& FormStyleInfo()
{
    static const TEnumInfo info = Names("TZeqFormStyle", {"pfsNormal", "pfsMDIChild", "pfsStayOnTop", "pfsDefault"});
    return info;
}

const TEnumInfo& WindowStateInfo()
{
    static const TEnumInfo info = Names("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
    return info;
}

// The paper table: portrait width and height, in inches or millimetres.
struct TPaper {
    // Width and Height are portrait sizes in the unit Millimetres picks: millimetres when true,
    // inches otherwise.
    TZeqPaperSize Size;
    double Width;
    double Height;
    bool Millimetres;
};

// Only sizes listed here have known dimensions. For any other size, ZeqPaperDimensions returns
// false and callers keep their own lengths.
constexpr TPaper PaperTable[] = {
    {psLetter, 8.5, 11, false},      {psLetterSmall, 8.5, 11, false}, {psNote, 8.5, 11, false},
    {psExecutive, 7.25, 10.5, false}, {psLegal, 8.5, 14, false},       {psA4, 210, 297, true},
    {psA4Small, 210, 297, true},     {psTabloid, 11, 17, false},      {ps11x17, 11, 17, false},
    {psLedger, 17, 11, false},       {psStatement, 5.5, 8.5, false},  {psA3, 297, 420, true},
    {psA5, 148, 210, true},          {psB4, 250, 354, true},          {psB5, 182, 257, true},
    {psFolio, 8.5, 13, false},       {psQuarto, 215, 275, true},      {ps10x14, 10, 14, false},
    {psEnv_9, 3.875, 8.875, false},  {psEnv_10, 4.125, 9.5, false},   {psEnv_11, 4.5, 10.375, false},
    {psEnv_12, 4.75, 11, false},     {psEnv_14, 5, 11.5, false},      {psCSheet, 17, 22, false},
    {psDSheet, 22, 34, false},       {psESheet, 34, 44, false},
};

// Finds a size by a linear search and returns the first entry with that size, or null.
const TPaper* FindPaper(TZeqPaperSize size)
{
    for (const TPaper& p : PaperTable)
        if (p.Size == size)
            return &p;
    return nullptr;
}

// Codes of the sources, in the order of TZeqPaperSource up to ppsUseCurrent.
constexpr int32_t SourceCodes[] = {1, 2, 7, 4, 5, 6, 14, 3, 9, 11, 8, 10, 7};

} // namespace

// The names follow TZeqPaperSize in order. ZeqPaperSizeCode's ordinal ranges and the count checked
// below depend on that order.
const TEnumInfo& ZeqPaperSizeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqPaperSize"), {
QStringLiteral("psLetter"),
QStringLiteral("psExecutive"),
QStringLiteral("psLegal"),
QStringLiteral("psA4"),
QStringLiteral("psCustom"),
QStringLiteral("psLetterSmall"),
QStringLiteral("psTabloid"),
QStringLiteral("psLedger"),
QStringLiteral("psStatement"),
QStringLiteral("psA3"),
QStringLiteral("psA4Small"),
QStringLiteral("psA5"),
QStringLiteral("psB4"),
QStringLiteral("psB5"),
QStringLiteral("psFolio"),
QStringLiteral("psQuarto"),
QStringLiteral("ps10x14"),
QStringLiteral("ps11x17"),
QStringLiteral("psNote"),
QStringLiteral("psEnv_9"),
QStringLiteral("psEnv_10"),
QStringLiteral("psEnv_11"),
QStringLiteral("psEnv_12"),
QStringLiteral("psEnv_14"),
QStringLiteral("psCSheet"),
QStringLiteral("psDSheet"),
QStringLiteral("psESheet"),
QStringLiteral("psUseCurrent"),
QStringLiteral("psENV_DL"),
QStringLiteral("psENV_C5"),
QStringLiteral("psENV_C3"),
QStringLiteral("psENV_C4"),
QStringLiteral("psENV_C6"),
QStringLiteral("psENV_C65"),
QStringLiteral("psENV_B4"),
QStringLiteral("psENV_B5"),
QStringLiteral("psENV_B6"),
QStringLiteral("psENV_ITALY"),
QStringLiteral("psENV_MONARCH"),
QStringLiteral("psENV_PERSONAL"),
QStringLiteral("psFANFOLD_US"),
QStringLiteral("psFANFOLD_STD_GERMAN"),
QStringLiteral("psFANFOLD_LGL_GERMAN"),
QStringLiteral("psISO_B4"),
QStringLiteral("psJAPANESE_POSTCARD"),
QStringLiteral("ps9X11"),
QStringLiteral("ps10X11"),
QStringLiteral("ps15X11"),
QStringLiteral("psENV_INVITE"),
QStringLiteral("psLETTER_EXTRA"),
QStringLiteral("psLEGAL_EXTRA"),
QStringLiteral("psTABLOID_EXTRA"),
QStringLiteral("psA4_EXTRA"),
QStringLiteral("psLETTER_TRANSVERSE"),
QStringLiteral("psA4_TRANSVERSE"),
QStringLiteral("psLETTER_EXTRA_TRANSVERSE"),
QStringLiteral("psA_PLUS"),
QStringLiteral("psB_PLUS"),
QStringLiteral("psLETTER_PLUS"),
QStringLiteral("psA4_PLUS"),
QStringLiteral("psA5_TRANSVERSE"),
QStringLiteral("psB5_TRANSVERSE"),
QStringLiteral("psA3_EXTRA"),
QStringLiteral("psA5_EXTRA"),
QStringLiteral("psB5_EXTRA"),
QStringLiteral("psA2"),
QStringLiteral("psA3_TRANSVERSE"),
QStringLiteral("psA3_EXTRA_TRANSVERSE"),
QStringLiteral("psDBL_JAPANESE_POSTCARD"),
QStringLiteral("psA6"),
QStringLiteral("psLETTER_ROTATED"),
QStringLiteral("psA3_ROTATED"),
QStringLiteral("psA4_ROTATED"),
QStringLiteral("psA5_ROTATED"),
QStringLiteral("psB4_JIS_ROTATED"),
QStringLiteral("psB5_JIS_ROTATED"),
QStringLiteral("psJAPANESE_POSTCARD_ROTATED"),
QStringLiteral("psDBL_JAPANESE_POSTCARD_ROTATED"),
QStringLiteral("psA6_ROTATED"),
QStringLiteral("psB6_JIS"),
QStringLiteral("psB6_JIS_ROTATED"),
QStringLiteral("ps12X11"),
QStringLiteral("psP16K"),
QStringLiteral("psP32K"),
QStringLiteral("psP32KBIG"),
QStringLiteral("psPENV_1"),
QStringLiteral("psPENV_2"),
QStringLiteral("psPENV_3"),
QStringLiteral("psPENV_4"),
QStringLiteral("psPENV_5"),
QStringLiteral("psPENV_6"),
QStringLiteral("psPENV_7"),
QStringLiteral("psPENV_8"),
QStringLiteral("psPENV_9"),
QStringLiteral("psPENV_10"),
QStringLiteral("psPENV_1_ROTATED"),
QStringLiteral("psPENV_2_ROTATED"),
QStringLiteral("psPENV_3_ROTATED"),
QStringLiteral("psPENV_4_ROTATED"),
QStringLiteral("psPENV_5_ROTATED"),
QStringLiteral("psPENV_6_ROTATED"),
QStringLiteral("psPENV_7_ROTATED"),
QStringLiteral("psPENV_8_ROTATED"),
QStringLiteral("psPENV_9_ROTATED"),
QStringLiteral("psPENV_10_ROTATED")}};
    return info;
}

// Fourteen names. The SourceCodes table above covers the first thirteen, up to ppsUseCurrent, but
// not psOverride.
const TEnumInfo& ZeqPaperSourceInfo()
{
    static const TEnumInfo info =
        Names("TZeqPaperSource", {"psUpper", "psLower", "psAuto", "psManual", "psEnvelope", "psEnvelopeManual",
                                  "psCassette", "psMiddle", "psSmallFmt", "psLargeCapacity", "psTractor",
                                  "psLargeFmt", "ppsUseCurrent", "psOverride"});
    return info;
}

const TEnumInfo& ZeqUnitsInfo()
{
    static const TEnumInfo info = Names("TZeqUnits", {"unitInches", "unitMiliMeters", "unitCentiMeters"});
    return info;
}

const TEnumInfo& KivZoomInfo()
{
    static const TEnumInfo info =
        Names("TKivZoom", {"kz200", "kz150", "kz100", "kz75", "kz50", "kz25", "kz10", "kzWidth", "kzHeight", "kzPage"});
    return info;
}

// The last size must close the count, so the loop in ZeqPaperSizeOfCode reaches every size.
static_assert(psPENV_10_ROTATED + 1 == ZeqPaperSizeCount, "105 paper sizes");

// The first ten sizes take codes from the switch, and the rest take their ordinal plus a range
// offset that skips unused codes. psENV_DL, at ordinal 28 just after psUseCurrent, gives 27.
// psUseCurrent falls through to 1, the same code as psLetter.
int32_t ZeqPaperSizeCode(TZeqPaperSize size)
{
    const int o = int(size);
    switch (size) {
    case psLetter: return 1;
    case psExecutive: return 7;
    case psLegal: return 5;
    case psA4: return 9;
    case psCustom: return 256;
    case psLetterSmall: return 2;
    case psTabloid: return 3;
    case psLedger: return 4;
    case psStatement: return 6;
    case psA3: return 8;
    default: break;
    }
    if (o >= psA4Small && o <= psESheet)
        return o;  // 10 .. 26
    if (o >= psENV_DL && o <= psENV_INVITE)
        return o - 1;  // 27 .. 47
    if (o >= psLETTER_EXTRA && o <= psA6)
        return o + 1;  // 50 .. 70
    if (o >= psLETTER_ROTATED && o <= psA6_ROTATED)
        return o + 5;  // 75 .. 83
    if (o >= psB6_JIS && o <= ps12X11)
        return o + 9;  // 88 .. 90
    if (o >= psP16K && o <= psPENV_10)
        return o + 11;  // 93 .. 105
    if (o >= psPENV_1_ROTATED && o <= psPENV_10_ROTATED)
        return o + 14;  // 109 .. 118
    return 1;
}

// Searches every size except psUseCurrent, so code 1 gives psLetter. A code no size produces, such
// as 48, gives psUseCurrent.
TZeqPaperSize ZeqPaperSizeOfCode(int32_t code)
{
    for (int o = 0; o < ZeqPaperSizeCount; ++o)
        if (o != psUseCurrent && ZeqPaperSizeCode(TZeqPaperSize(o)) == code)
            return TZeqPaperSize(o);
    return psUseCurrent;
}

// psOverride sends its own bin number when that number is positive. Every other source takes its
// entry in SourceCodes, and ppsUseCurrent has an entry there too.
int32_t ZeqPaperSourceCode(TZeqPaperSource source, int32_t sourceNum)
{
    if (source == psOverride)
        return sourceNum > 0 ? sourceNum : 7;
    if (int(source) <= int(ppsUseCurrent))
        return SourceCodes[source];
    return 7;
}

// Code 0 or below means the current source. The search skips ppsUseCurrent's entry and returns the
// first match, so a repeated code maps to the earlier source. An unknown code, such as 15, gives
// psOverride and stores 15 in SourceNum. SourceNum is left alone in every other case.
TZeqPaperSource ZeqPaperSourceOfCode(int32_t code, int32_t& sourceNum)
{
    if (code <= 0)
        return ppsUseCurrent;
    for (int s = 0; s < int(ppsUseCurrent); ++s)
        if (SourceCodes[s] == code)
            return TZeqPaperSource(s);
    sourceNum = code;
    return psOverride;
}

// Converts the table's portrait sizes into Units. When the size is not in the table it returns
// false and leaves Width and Height as they were.
bool ZeqPaperDimensions(TZeqPaperSize size, TZeqUnits units, double& width, double& height)
{
    const TPaper* p = FindPaper(size);
    if (!p)
        return false;
    TZeqUnitMaster um;
    width = p->Millimetres ? um.MMTo(p->Width, units) : um.InTo(p->Width, units);
    height = p->Millimetres ? um.MMTo(p->Height, units) : um.InTo(p->Height, units);
    return true;
}

namespace {

// In each pair of code functions, UseCurrent values and unknown codes fall to a default. Codes
// other than 2 read as portrait, and poUseCurrent writes as 1.
int32_t OrientationCode(TZeqPaperOrientation o) { return o == poLandscape ? 2 : 1; }
TZeqPaperOrientation OrientationOfCode(int32_t code) { return code == 2 ? poLandscape : poPortrait; }

int32_t DuplexCode(TZeqPaperDuplex d)
{
    return d == pdDuplexLongEdge ? 2 : d == pdDuplexShortEdge ? 3 : 1;
}

TZeqPaperDuplex DuplexOfCode(int32_t code)
{
    return code == 2 ? pdDuplexLongEdge : code == 3 ? pdDuplexShortEdge : pdSimplex;
}

// pqHigh and pqUseCurrent both give -4. Any code of 0 or above reads back as pqCustom.
int32_t QualityCode(TZeqPrintQuality q)
{
    switch (q) {
    case pqMedium: return -3;
    case pqLow: return -2;
    case pqDraft: return -1;
    case pqCustom: return 0;
    default: return -4;
    }
}

TZeqPrintQuality QualityOfCode(int32_t code)
{
    switch (code) {
    case -4: return pqHigh;
    case -3: return pqMedium;
    case -2: return pqLow;
    case -1: return pqDraft;
    default: return pqCustom;
    }
}

// Codes other than 1, 3 and 4 read back as ttDownLoad.
int32_t TrueTypeCode(TZeqTrueTypeOption t)
{
    return t == ttBitmap ? 1 : t == ttSubDev ? 3 : t == ttDownLoadOutline ? 4 : 2;
}

TZeqTrueTypeOption TrueTypeOfCode(int32_t code)
{
    return code == 1 ? ttBitmap : code == 3 ? ttSubDev : code == 4 ? ttDownLoadOutline : ttDownLoad;
}

} // namespace

// ---- TZeqPreviewSettings

const TClassInfo& TZeqPreviewSettings::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqPreviewSettings>(QStringLiteral("TZeqPreviewSettings"), &TPersistent::StaticClassInfo())
            .Enum(QStringLiteral("ModalPreview"), ModalPreviewInfo(), &TZeqPreviewSettings::ModalPreview,
                  &TZeqPreviewSettings::SetModalPreview, mpDefault)
            .Enum(QStringLiteral("PreviewOwner"), PreviewOwnerInfo(), &TZeqPreviewSettings::PreviewOwner,
                  &TZeqPreviewSettings::SetPreviewOwner, poDefault)
            .Enum(QStringLiteral("FormStyle"), FormStyleInfo(), &TZeqPreviewSettings::FormStyle,
                  &TZeqPreviewSettings::SetFormStyle, pfsDefault)
            .Enum(QStringLiteral("WindowState"), WindowStateInfo(), &TZeqPreviewSettings::WindowState,
                  &TZeqPreviewSettings::SetWindowState, wsMaximized)
            .Enum(QStringLiteral("Zoom"), KivZoomInfo(), &TZeqPreviewSettings::Zoom, &TZeqPreviewSettings::SetZoom,
                  kz100);
    return info;
}

// Copies ModalPreview, PreviewOwner, FormStyle and WindowState from another preview settings
// object. Any other source goes to the base Assign.
void TZeqPreviewSettings::Assign(const TPersistent& source)
{
    auto s = dynamic_cast<const TZeqPreviewSettings*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    FModalPreview = s->FModalPreview;
    FPreviewOwner = s->FPreviewOwner;
    FFormStyle = s->FFormStyle;
    FWindowState = s->FWindowState;
}

// ---- TZeqPageSetup

const TClassInfo& TZeqPageSetup::StaticClassInfo()
{
    using P = TZeqPageSetup;
    // Height and Width have no stream default (written when not 0); the
    // margins are published but stored through DefineProperties.
    static const TClassInfo info =
        TClassBuilder<P>(QStringLiteral("TZeqPageSetup"), &TPersistent::StaticClassInfo())
            .Enum(QStringLiteral("Orientation"), OrientationInfo(), &P::Orientation, &P::SetOrientation, poUseCurrent)
            .Enum(QStringLiteral("Size"), ZeqPaperSizeInfo(), &P::Size, &P::SetSize, psUseCurrent)
            .Enum(QStringLiteral("Source"), ZeqPaperSourceInfo(), &P::Source, &P::SetSource, ppsUseCurrent)
            .Integer(QStringLiteral("SourceNum"), &P::SourceNum, &P::SetSourceNum, 0)
            .Enum(QStringLiteral("Duplex"), DuplexInfo(), &P::Duplex, &P::SetDuplex, pdUseCurrent)
            .Integer(QStringLiteral("Copies"), &P::Copies, &P::SetCopies, 1)
            .Float(QStringLiteral("Height"), &P::Height, &P::SetHeight)
            .Float(QStringLiteral("Width"), &P::Width, &P::SetWidth)
            .Enum(QStringLiteral("PrintQuality"), PrintQualityInfo(), &P::PrintQuality, &P::SetPrintQuality,
                  pqUseCurrent)
            .Enum(QStringLiteral("TrueTypeOption"), TrueTypeOptionInfo(), &P::TrueTypeOption, &P::SetTrueTypeOption,
                  ttUseCurrent)
            .Float(QStringLiteral("LeftMargin"), &P::LeftMargin, &P::SetLeftMargin, 0.5)
            .NotStored()
            .Float(QStringLiteral("RightMargin"), &P::RightMargin, &P::SetRightMargin, 0.5)
            .NotStored()
            .Float(QStringLiteral("TopMargin"), &P::TopMargin, &P::SetTopMargin, 0.5)
            .NotStored()
            .Float(QStringLiteral("BottomMargin"), &P::BottomMargin, &P::SetBottomMargin, 0.5)
            .NotStored()
            .Bool(QStringLiteral("Color"), &P::Color, &P::SetColor, true)
            .Enum(QStringLiteral("Units"), ZeqUnitsInfo(), &P::Units, &P::SetUnits, unitInches)
            .Integer(QStringLiteral("RangeStart"), &P::RangeStart, &P::SetRangeStart, 0)
            .Integer(QStringLiteral("RangeEnd"), &P::RangeEnd, &P::SetRangeEnd, 0)
            .Enum(QStringLiteral("Destination"), DestinationInfo(), &P::Destination, &P::SetDestination, destScreen)
            .Bool(QStringLiteral("AdjustMargin"), &P::AdjustMargin, &P::SetAdjustMargin, true)
            .Object(QStringLiteral("PreviewSettings"), &TZeqPreviewSettings::StaticClassInfo,
                    [](P& s) -> TZeqPreviewSettings& { return s.PreviewSettings(); })
            .Bool(QStringLiteral("TextDriverCompatibility"), &P::TextDriverCompatibility,
                  &P::SetTextDriverCompatibility, false)
            .Bool(QStringLiteral("DirectPrinter"), &P::DirectPrinter, &P::SetDirectPrinter, false)
            .Bool(QStringLiteral("CollatedCopies"), &P::CollatedCopies, &P::SetCollatedCopies, true)
            .String(QStringLiteral("FormName"), &P::FormName, &P::SetFormName);
    return info;
}

// The printer setup is filled from the printer with GetData at creation, before any setting is
// read or written.
TZeqPageSetup::TZeqPageSetup()
    : FUM(std::make_unique<TZeqUnitMaster>()), FPreviewSettings(std::make_unique<TZeqPreviewSettings>()),
      FKivPrinterSetup(std::make_unique<TKivPrinterSetup>())
{
    FKivPrinterSetup->GetData();
}

TZeqPageSetup::~TZeqPageSetup() = default;

void TZeqPageSetup::Assign(const TPersistent& source)
{
    auto s = dynamic_cast<const TZeqPageSetup*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning an object to itself changes nothing.
    if (s == this)
        return;
    // The printer setup is copied first, and its ReadFromKPS sets many fields. The field copies
    // below then overwrite those with the source's own values.
    SetKivPrinterSetup(*s->FKivPrinterSetup);
    FOrientation = s->FOrientation;
    FSize = s->FSize;
    FSource = s->FSource;
    FSourceNum = s->FSourceNum;  // the bin number belongs to the source
    FCopies = s->FCopies;
    FDuplex = s->FDuplex;
    FHeight = s->FHeight;
    FWidth = s->FWidth;
    FPrintQuality = s->FPrintQuality;
    FColor = s->FColor;
    FPixelsPerUnit = s->FPixelsPerUnit;
    FLeftMargin = s->FLeftMargin;
    FTopMargin = s->FTopMargin;
    FBottomMargin = s->FBottomMargin;
    FRightMargin = s->FRightMargin;
    FUnits = s->FUnits;
    FRangeStart = s->FRangeStart;
    FRangeEnd = s->FRangeEnd;
    FDestination = s->FDestination;
    FCollatedCopies = s->FCollatedCopies;
    FDirectPrinter = s->FDirectPrinter;
    FFormName = s->FFormName;
    FPreviewSettings->Assign(*s->FPreviewSettings);
    FPage = s->FPage;
}

// Margins are published but NotStored. Here each margin is written only when it differs from 0.5,
// which keeps the form file as the published default implies.
void TZeqPageSetup::DefineProperties(TFiler& filer)
{
    TPersistent::DefineProperties(filer);
    auto margin = [&filer](const char* name, double& field) {
        filer.DefineProperty(
            QString::fromLatin1(name), [&field](TReader& r) { field = r.ReadFloat(); },
            [&field](TWriter& w) { w.WriteFloat(field); }, field != 0.5);
    };
    margin("LeftMargin", FLeftMargin);
    margin("RightMargin", FRightMargin);
    margin("TopMargin", FTopMargin);
    margin("BottomMargin", FBottomMargin);
    // Older forms stored the resolution figure; it is read and dropped.
    filer.DefineProperty(
        QStringLiteral("PixelsPerUnit"), [](TReader& r) { r.ReadFloat(); }, [](TWriter&) {}, false);
}

bool TZeqPageSetup::PageReading() const { return FPage && FPage->HasState(csReading); }

// Tells the page only while it is being designed and not loading. The owner must be an IZeqPage.
void TZeqPageSetup::PageRefresh()
{
    if (!FPage || !FPage->HasState(csDesigning) || FPage->HasState(csLoading))
        return;
    if (auto page = dynamic_cast<IZeqPage*>(FPage))
        page->SetupChanged();
}

// A custom size keeps its lengths. A size from the table takes its portrait dimensions, swapped
// for landscape. Any other size takes the printer's lengths, swapped only when the asked
// orientation is neither poUseCurrent nor the printer's own.
void TZeqPageSetup::SetOrientation(TZeqPaperOrientation value)
{
    if (value == FOrientation)
        return;
    if (FSize != psCustom) {
        double w = 0, h = 0;
        if (ZeqPaperDimensions(FSize, FUnits, w, h)) {
            // A size of the table keeps its own dimensions.
            if (value == poLandscape)
                std::swap(w, h);
        } else {
            h = FUM->InTo(FKivPrinterSetup->Length(), FUnits);
            w = FUM->InTo(FKivPrinterSetup->Width(), FUnits);
            const TZeqPaperOrientation printer = OrientationOfCode(FKivPrinterSetup->Orientation());
            if (value != poUseCurrent && value != printer)
                std::swap(w, h);
        }
        FHeight = h;
        FWidth = w;
    }
    FOrientation = value;
    PageRefresh();
}

// A table size sets its portrait dimensions, and any other size keeps the lengths it had. With
// landscape the pair is then swapped, so A4 in millimetres gives width 297 and height 210.
void TZeqPageSetup::SetSize(TZeqPaperSize value)
{
    if (value == FSize)
        return;
    FSize = value;
    double w = 0, h = 0;
    if (ZeqPaperDimensions(value, FUnits, w, h)) {
        FWidth = w;
        FHeight = h;
    }
    if (FOrientation == poLandscape)
        std::swap(FWidth, FHeight);
    // Reads nothing from the page while its form is still being read.
    if (FPage && !PageReading())
        PageRefresh();
}

void TZeqPageSetup::SetSource(TZeqPaperSource value)
{
    if (value == FSource)
        return;
    FSource = value;
    PageRefresh();
}

void TZeqPageSetup::SetDuplex(TZeqPaperDuplex value)
{
    if (value == FDuplex)
        return;
    FDuplex = value;
    PageRefresh();
}

void TZeqPageSetup::SetCopies(int64_t value)
{
    // The range is checked before the value is compared, so an out-of-range value throws even when
    // it equals the stored one.
    if (value < 0 || value > ZeqMaxCopies)
        throw EConvertError(QStringLiteral("Copies must be between 0 and %1").arg(ZeqMaxCopies));
    if (value == FCopies)
        return;
    FCopies = TZeqPaperCopies(value);
    PageRefresh();
}

// A sheet side the printer's 16-bit tenths of a millimetre can hold.
static void CheckSide(double inches, double value, const char* name)
{
    // The negated test rejects negative sides and NaN. The bound keeps tenths of a millimetre
    // within 32767. For example, 129 inches gives 32766 and passes, while 129.1 inches gives about
    // 32791 and throws.
    if (!(inches >= 0) || inches * 254 > INT16_MAX + 0.5)
        throw EConvertError(QStringLiteral("%1 %2 is out of range (0 to %3 in)")
                                .arg(QLatin1String(name))
                                .arg(value)
                                .arg(INT16_MAX / 254.0, 0, 'f', 2));
}

void TZeqPageSetup::CheckSize() const
{
    CheckSide(FUM->ToIn(FHeight, FUnits), FHeight, "Height");
    CheckSide(FUM->ToIn(FWidth, FUnits), FWidth, "Width");
}

void TZeqPageSetup::SetHeight(double value)
{
    if (value == FHeight)
        return;
    // While the form is read, the value is stored unchecked, since Units may come later.
    if (!PageReading())  // while a form is read the unit may still come
        CheckSide(FUM->ToIn(value, FUnits), value, "Height");
    FHeight = value;
    PageRefresh();
}

void TZeqPageSetup::SetWidth(double value)
{
    if (value == FWidth)
        return;
    if (!PageReading())
        CheckSide(FUM->ToIn(value, FUnits), value, "Width");
    FWidth = value;
    PageRefresh();
}

void TZeqPageSetup::SetPixelsPerUnit(double value)
{
    if (value == FPixelsPerUnit)
        return;
    FPixelsPerUnit = value;
    PageRefresh();
}

void TZeqPageSetup::SetPrintQuality(TZeqPrintQuality value)
{
    if (value == FPrintQuality)
        return;
    FPrintQuality = value;
    PageRefresh();
}

void TZeqPageSetup::SetLeftMargin(double value)
{
    if (value == FLeftMargin)
        return;
    FLeftMargin = value;
    PageRefresh();
}

void TZeqPageSetup::SetTopMargin(double value)
{
    if (value == FTopMargin)
        return;
    FTopMargin = value;
    PageRefresh();
}

void TZeqPageSetup::SetBottomMargin(double value)
{
    if (value == FBottomMargin)
        return;
    FBottomMargin = value;
    PageRefresh();
}

void TZeqPageSetup::SetRightMargin(double value)
{
    if (value == FRightMargin)
        return;
    FRightMargin = value;
    PageRefresh();
}

// Color and TrueTypeOption change without telling the page.
void TZeqPageSetup::SetColor(bool value) { FColor = value; }

void TZeqPageSetup::SetTrueTypeOption(TZeqTrueTypeOption value)
{
    if (value != FTrueTypeOption)
        FTrueTypeOption = value;
}

// Converts every length into the new unit, including the margins and the printable area. This is
// skipped while the page is read, because stored lengths already use the stored unit.
void TZeqPageSetup::SetUnits(TZeqUnits value)
{
    if (value == FUnits)
        return;
    const TZeqUnits from = FUnits;
    // While the page is read the lengths come in the stored unit.
    if (!PageReading()) {
        auto conv = [&](double v) { return FUM->UnitToUnit(v, from, value); };
        FWidth = conv(FWidth);
        FHeight = conv(FHeight);
        FLeftMargin = conv(FLeftMargin);
        FTopMargin = conv(FTopMargin);
        FRightMargin = conv(FRightMargin);
        FBottomMargin = conv(FBottomMargin);
        FLeftPrint = conv(FLeftPrint);
        FTopPrint = conv(FTopPrint);
        FRightPrint = conv(FRightPrint);
        FBottomPrint = conv(FBottomPrint);
    }
    // The resolution figure is never stored: it always follows the unit.
    // Pixels per new unit: times the length of one new unit in the old one.
    FPixelsPerUnit *= FUM->UnitToUnit(1.0, value, from);
    FUnits = value;
    PageRefresh();
}

// Undoes the unit scaling: 11.81 pixels per millimetre times 25.4 rounds to 300.
int32_t TZeqPageSetup::GetPixelsPerInch() const
{
    // Pixels per unit times the units in one inch.
    return Round(FPixelsPerUnit * FUM->InTo(1.0, FUnits));
}

// The printable length is the sheet length less both margins, in Units.
double TZeqPageSetup::GetPrintHeight() const { return FHeight - FTopMargin - FBottomMargin; }
double TZeqPageSetup::GetPrintWidth() const { return FWidth - FLeftMargin - FRightMargin; }

bool TZeqPageSetup::GetAnyPrinters() const { return FKivPrinterSetup->HasPrinters(); }

// Copies the given setup unless it is already this object's own, then always reads the values back
// into the fields.
void TZeqPageSetup::SetKivPrinterSetup(const TKivPrinterSetup& ps)
{
    if (&ps != FKivPrinterSetup.get())
        FKivPrinterSetup->Assign(ps);
    ReadFromKPS();
}

void TZeqPageSetup::GetKivPrinterSetup(TKivPrinterSetup& ps) const
{
    if (&ps != FKivPrinterSetup.get())
        ps.Assign(*FKivPrinterSetup);
}

// Pushes each setting that is not a UseCurrent value into the printer setup, converting lengths to
// inches. With no printers installed, psUseCurrent becomes psLetter, and that change is stored in
// FSize too.
void TZeqPageSetup::WriteToKPS()
{
    TKivPrinterSetup& ps = *FKivPrinterSetup;
    const bool anyPrinters = GetAnyPrinters();
    if (!anyPrinters && FSize == psUseCurrent)
        FSize = psLetter;
    if (FOrientation != poUseCurrent)
        ps.SetOrientation(OrientationCode(FOrientation));
    if (FSize != psUseCurrent) {
        ps.SetPaperSize(ZeqPaperSizeCode(FSize));
        const double lengthIn = FUM->ToIn(FHeight, FUnits);
        const double widthIn = FUM->ToIn(FWidth, FUnits);
        // Only a custom size sends its lengths when printers exist. A table size relies on the
        // printer's own size for its code.
        if (FSize == psCustom) {
            ps.SetLength(lengthIn);
            ps.SetWidth(widthIn);
        } else if (!anyPrinters) {
            // Flag both values even when they equal the held ones.
            ps.SetLength(1.0);
            ps.SetWidth(1.0);
            ps.SetLength(lengthIn);
            ps.SetWidth(widthIn);
        }
    }
    // Zero copies leaves the printer's count as it is. Collation and colour are always sent, and
    // the form name only when not empty.
    if (FCopies != 0)
        ps.SetCopies(FCopies);
    if (FSource != ppsUseCurrent)
        ps.SetSource(ZeqPaperSourceCode(FSource, FSourceNum));
    if (FTrueTypeOption != ttUseCurrent)
        ps.SetTTOption(TrueTypeCode(FTrueTypeOption));
    ps.SetCollatedCopies(FCollatedCopies);
    if (!FFormName.isEmpty())
        ps.SetFormName(FFormName);
    if (FPrintQuality != pqUseCurrent)
        ps.SetPrintQuality(QualityCode(FPrintQuality));
    ps.SetColor(FColor ? 2 : 1);
    if (FDuplex != pdUseCurrent)
        ps.SetDuplex(DuplexCode(FDuplex));
}

int32_t TZeqPageSetup::CurrentPrinterDpiX() const
{
    // Any failure while reading the printer's resolution gives 0, which ReadFromKPS ignores.
    try {
        return FKivPrinterSetup->PixelsPerInchX();
    } catch (...) {
        return 0;
    }
}

// Pulls the printer's values back for each setting that is not a UseCurrent value. A paper code
// with no matching size keeps FSize. Sizes other than custom take the printer's lengths, converted
// from inches.
void TZeqPageSetup::ReadFromKPS()
{
    TKivPrinterSetup& ps = *FKivPrinterSetup;
    const bool anyPrinters = GetAnyPrinters();
    if (!anyPrinters && FSize == psUseCurrent)
        FSize = psLetter;
    if (FOrientation != poUseCurrent)
        FOrientation = OrientationOfCode(ps.Orientation());
    if (FSize != psUseCurrent) {
        const TZeqPaperSize size = ZeqPaperSizeOfCode(ps.PaperSize());
        if (size != psUseCurrent)
            FSize = size;
    }
    if (FSize != psCustom) {
        FHeight = FUM->InTo(ps.Length(), FUnits);
        FWidth = FUM->InTo(ps.Width(), FUnits);
    }
    if (FSource != ppsUseCurrent)
        FSource = ZeqPaperSourceOfCode(ps.Source(), FSourceNum);
    if (FDuplex != pdUseCurrent)
        FDuplex = DuplexOfCode(ps.Duplex());
    if (FPrintQuality != pqUseCurrent)
        FPrintQuality = QualityOfCode(ps.PrintQuality());
    // Pixels per unit is the printer's horizontal dots per inch over the units in an inch. For
    // example, 600 dpi in millimetres gives about 23.62.
    if (anyPrinters) {
        // Pixels per unit: the printer's dots per inch over the units in an inch.
        const int32_t dpi = CurrentPrinterDpiX();
        if (dpi > 0)
            FPixelsPerUnit = dpi / FUM->InTo(1.0, FUnits);
    }
    FColor = ps.Color() == 2;
    // The printer's count is clamped into the allowed range, except when copies were 0.
    if (FCopies != 0)
        FCopies = TZeqPaperCopies(std::clamp(ps.Copies(), 0, ZeqMaxCopies));
    if (FTrueTypeOption != ttUseCurrent)
        FTrueTypeOption = TrueTypeOfCode(ps.TTOption());
    FCollatedCopies = ps.CollatedCopies();
    FFormName = ps.FormName();
    FLeftPrint = FUM->InTo(ps.LeftPrintArea(), FUnits);
    FTopPrint = FUM->InTo(ps.TopPrintArea(), FUnits);
    FRightPrint = FUM->InTo(ps.RightPrintArea(), FUnits);
    FBottomPrint = FUM->InTo(ps.BottomPrintArea(), FUnits);
    // With AdjustMargin set, margins smaller than the printer's unprintable edges are raised to
    // them. This goes through the setters, so the page is told.
    if (FAdjustMargin && FSize != psCustom) {
        if (FLeftMargin < FLeftPrint)
            SetLeftMargin(FLeftPrint);
        if (FRightMargin < FRightPrint)
            SetRightMargin(FRightPrint);
        if (FTopMargin < FTopPrint)
            SetTopMargin(FTopPrint);
        if (FBottomMargin < FBottomPrint)
            SetBottomMargin(FBottomPrint);
    }
}

void TZeqPageSetup::LoadSettings()
{
    // The fields must go into the printer setup before SetData applies it.
    WriteToKPS();
    FKivPrinterSetup->SetData();
}

void TZeqPageSetup::CopySettings()
{
    // GetData refreshes the printer setup first, so ReadFromKPS reads the printer's current state.
    FKivPrinterSetup->GetData();
    ReadFromKPS();
}

} // namespace kiv
