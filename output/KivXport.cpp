/*
 * Keeps the process-wide list of export filters and gives the filter base class its registration
 * and published properties. The list is created on the first registration and deleted when the
 * last filter leaves it, so a null ExportFiltersList means no filter is registered. A filter joins
 * the list from its constructor through SetActive(true), and leaves it through SetActive(false) or
 * its destructor. Every drawing and generation operation of the base raises EAbstractError, so a
 * descendant must override each one it can be called with.
 */
#include "output/KivXport.h"

#include "platform/vcl/TypInfo.h"

#include <algorithm>

namespace kiv {

// Null until the first RegisterKivFilter, so every reader must test it before use.
std::vector<TKivExportFilter*>* ExportFiltersList = nullptr;

void RegisterKivFilter(TKivExportFilter* filter)
{
    // A null filter is ignored, so the list never holds null.
    if (!filter)
        return;
    if (!ExportFiltersList)
        ExportFiltersList = new std::vector<TKivExportFilter*>();
    // Registering a filter twice leaves one entry at its first position.
    if (std::find(ExportFiltersList->begin(), ExportFiltersList->end(), filter) == ExportFiltersList->end())
        ExportFiltersList->push_back(filter);
}

void UnRegisterKivFilter(TKivExportFilter* filter) noexcept
{
    if (!ExportFiltersList)
        return;
    // Removing a filter that is not in the list changes nothing.
    std::erase(*ExportFiltersList, filter);
    // Freeing the empty list restores the null state; a later registration makes a new list.
    if (ExportFiltersList->empty()) {
        delete ExportFiltersList;
        ExportFiltersList = nullptr;
    }
}

const TClassInfo& TKivExportFilter::StaticClassInfo()
{
    // Built once, on the first call; it publishes Active (default true), DisplayName and
    // FileExtension through their accessors, and not IsGraphicExport.
    static const TClassInfo info =
        TClassBuilder<TKivExportFilter>(QStringLiteral("TKivExportFilter"), &TComponent::StaticClassInfo())
            .Bool(QStringLiteral("Active"), &TKivExportFilter::Active, &TKivExportFilter::SetActive, true)
            .String(QStringLiteral("DisplayName"), &TKivExportFilter::DisplayName, &TKivExportFilter::SetDisplayName)
            .String(QStringLiteral("FileExtension"), &TKivExportFilter::FileExtension,
                    &TKivExportFilter::SetFileExtension);
    return info;
}

// Registration happens in the base constructor, so the filter is in the list before a descendant's
// constructor body runs.
TKivExportFilter::TKivExportFilter(TComponent* owner) : TComponent(owner) { SetActive(true); }

// Unregisters whether or not the filter is active; an inactive one is simply not found in the
// list.
TKivExportFilter::~TKivExportFilter() { UnRegisterKivFilter(this); }

void TKivExportFilter::SetActive(bool value)
{
    // Runs even when Value equals FActive: registering an active filter finds it and leaves it
    // where it is.
    if (value)
        RegisterKivFilter(this);
    else
        UnRegisterKivFilter(this);
    // Set after the list changed, so a registration that throws leaves the old value in place.
    FActive = value;
}

// ---- Abstract operations

void TKivExportFilter::GenerateToFile(TStream&, const QString&, int) { throw EAbstractError(); }
// Like GenerateToFile above, each base operation ignores its arguments and raises EAbstractError,
// so a playback record whose operation a descendant leaves out fails with that error.
void TKivExportFilter::GenerateToStream(TStream&, TStream&, int) { throw EAbstractError(); }
void TKivExportFilter::BeginDoc() { throw EAbstractError(); }
void TKivExportFilter::EndDoc() { throw EAbstractError(); }
void TKivExportFilter::BeginPage() { throw EAbstractError(); }
void TKivExportFilter::EndPage() { throw EAbstractError(); }
void TKivExportFilter::SetFont(TFont&) { throw EAbstractError(); }
void TKivExportFilter::SetLogFont(TFont&, const TKivLogFont&) { throw EAbstractError(); }
void TKivExportFilter::SetPen(TPen&) { throw EAbstractError(); }
void TKivExportFilter::SetBrush(TBrush&) { throw EAbstractError(); }
void TKivExportFilter::SetTextAlign(uint16_t) { throw EAbstractError(); }
void TKivExportFilter::Textout(int32_t, int32_t, const QString&) { throw EAbstractError(); }
void TKivExportFilter::MoveTo(int32_t, int32_t) { throw EAbstractError(); }
void TKivExportFilter::LineTo(int32_t, int32_t) { throw EAbstractError(); }
void TKivExportFilter::PTextout(int32_t, int32_t, const char16_t*, int32_t) { throw EAbstractError(); }
void TKivExportFilter::ExtTextout(int32_t, int32_t, uint16_t, const TRect&, const char16_t*, uint16_t)
{
    throw EAbstractError();
}
void TKivExportFilter::TextRect(const TRect&, int32_t, int32_t, const QString&) { throw EAbstractError(); }
void TKivExportFilter::FillRect(const TRect&) { throw EAbstractError(); }
void TKivExportFilter::Rectangle(int32_t, int32_t, int32_t, int32_t) { throw EAbstractError(); }
void TKivExportFilter::RoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { throw EAbstractError(); }
void TKivExportFilter::Ellipse(int32_t, int32_t, int32_t, int32_t) { throw EAbstractError(); }
void TKivExportFilter::Draw(int32_t, int32_t, TGraphic&) { throw EAbstractError(); }
void TKivExportFilter::StretchDraw(const TRect&, TGraphic&) { throw EAbstractError(); }
void TKivExportFilter::DrawBitmap(int32_t, int32_t, TStream&) { throw EAbstractError(); }
void TKivExportFilter::StretchDrawBitmap(const TRect&, TStream&) { throw EAbstractError(); }
void TKivExportFilter::ShadeRect(const TRect&, TKivShadePercent) { throw EAbstractError(); }
void TKivExportFilter::SetBkColor(int32_t) { throw EAbstractError(); }
void TKivExportFilter::TextJustify(const TRect&, int32_t, int32_t, const QString&, bool, const TRect&)
{
    throw EAbstractError();
}
void TKivExportFilter::RtfDraw(const TRect&, TStream&, int32_t, int32_t, bool) { throw EAbstractError(); }
void TKivExportFilter::DrawCheckBox(const TRect&, TKivCheckStyle, TColor, int32_t) { throw EAbstractError(); }
void TKivExportFilter::DrawShapeType(TKivDrawType, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     int32_t)
{
    throw EAbstractError();
}
void TKivExportFilter::PolyDrawType(TKivPolyType, const TPoint*, int32_t) { throw EAbstractError(); }
void TKivExportFilter::Print3of9Barcode(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool,
                                        const QString&)
{
    throw EAbstractError();
}
void TKivExportFilter::Print2of5Barcode(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool,
                                        const QString&)
{
    throw EAbstractError();
}

} // namespace kiv
