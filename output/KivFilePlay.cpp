/*
 * Plays one recorded page of a KIV file onto a device context or onto a text export filter, and
 * keeps a registry of handlers for record types the built-in switch does not handle. PlayPage
 * finds the page's start in the page list and opens a read window with StartPlay. It then reads
 * record types until the page-end record and passes each one to PlayRecord. Afterwards it puts
 * stock GDI objects back, frees the entries' objects and returns the stream to where it stood.
 * PlayRecord scales every coordinate from the file's resolution to the device's resolution times
 * the zoom through TPlayScale. FLastFont, FLastPen and FLastBrush carry the selected entry indexes
 * from record to record; -1 means none, and several records then draw nothing. A record type with
 * no switch case and no registered handler raises EKivUnknownRecord, which PlayPage reports after
 * cleanup instead of rethrowing.
 */
#include "output/KivFile.h"
#include "output/KivFontSize.h"
#include "output/KivCtrl.h"
#include "output/KivImg.h"
#include "output/KivRtfP.h"
#include "output/KivOut.h"
#include "output/KivXport.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Graphic.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Screen.h"
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

namespace kiv {

// ======================================================================
// Custom records

namespace {

// The registry is a function-local static, so it is built on first use and owns its entries; the
// entries stay at fixed addresses even when the vector grows.
std::vector<std::unique_ptr<TKivRecType>>& RecordTypes()
{
    static std::vector<std::unique_ptr<TKivRecType>> registry;
    return registry;
}

// A linear search that returns the first entry with that type, so an entry registered later for
// the same type is never found.
const TKivRecType* FindRecordType(int recType)
{
    for (const auto& entry : RecordTypes())
        if (entry->RecordType == recType)
            return entry.get();
    return nullptr;
}

} // namespace

// Appends and never replaces. A type that PlayRecord's switch already handles never reaches its
// handler, because only the default case consults the registry.
void KivAddRecordType(int16_t recType, TKivRecordPrintEvent handler)
{
    auto entry = std::make_unique<TKivRecType>();
    entry->RecordType = recType;
    entry->RecordPrintEvent = std::move(handler);
    RecordTypes().push_back(std::move(entry));
}

// With page > 0 (during playback) the message names the page and says the rest is skipped; with
// page 0 it does not. An empty file name drops the quoted name, e.g. type 77, page 3, no file
// gives "Unknown record type 77 on page 3 of the KIV file: ...".
EKivUnknownRecord::EKivUnknownRecord(int recType, int page, const QString& file)
    : EReadError(page > 0 ? QStringLiteral("Unknown record type %1 on page %2 of the KIV file%3: the rest of the page "
                                           "is not played")
                                .arg(recType)
                                .arg(page)
                                .arg(file.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(file))
                          : QStringLiteral("Unknown record type %1 in the KIV file%2")
                                .arg(recType)
                                .arg(file.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(file))),
      FRecordType(recType)
{
}

// ======================================================================
// Playback

namespace {

// Record values to device units: a point at the file's resolution lands at
// the device's resolution times the zoom, with MulDiv's rounding. Results
// keep 32 bits.
struct TPlayScale {
    // Device pixels per inch, already multiplied by the zoom percentage.
    int32_t DevX = 0;
    int32_t DevY = 0;
    // The file's own resolution. It defaults to 1, so MulDiv never divides by zero before the
    // fields are set.
    int32_t PpiX = 1;
    int32_t PpiY = 1;

    // Example: a file at 96 ppi played on a 600 dpi device at 100 percent gives DevX 600, so x =
    // 48 becomes MulDiv(48, 600, 96) = 300.
    int32_t X(int32_t v) const { return MulDiv(v, DevX, PpiX); }
    int32_t Y(int32_t v) const { return MulDiv(v, DevY, PpiY); }
    // A rectangle keeps its scaled width and height wherever it lies.
    TRect R(const TRect& r) const
    {
        TRect o;
        o.Left = X(r.Left);
        o.Top = Y(r.Top);
        // The width is scaled on its own and added to the scaled left edge, so two rectangles of
        // equal size stay equal after rounding wherever they lie.
        o.Right = Sum(o.Left, X(r.Right - r.Left));
        o.Bottom = Sum(o.Top, Y(r.Bottom - r.Top));
        return o;
    }
    static int32_t Sum(int32_t a, int32_t b)
    {
        // Added in 64 bits so that an overflow is detected and thrown as EMathError instead of
        // wrapping around.
        const int64_t sum = int64_t(a) + b;
        if (sum < INT32_MIN || sum > INT32_MAX)
            throw EMathError(QStringLiteral("Coordinate out of range"));
        return int32_t(sum);
    }
};

} // namespace

QString TKivKivFile::PageText(int page) const
{
    // Used to prefix error messages, e.g. "page 4" or "report.kiv, page 4".
    return FSourceName.isEmpty() ? QStringLiteral("page %1").arg(page)
                                 : QStringLiteral("%1, page %2").arg(FSourceName).arg(page);
}

void TKivKivFile::PlayPage(HDC dc, int page)
{
    const int count = FPages.Count();
    // With no pages or no stream there is nothing to play, and it returns without error.
    if (count == 0 || !FStream)
        return;
    // While recording, the last page-list entry is the page still being written, so only pages 1
    // to count-1 play. Example: count 3 plays pages 1 and 2 and ignores 3.
    if (FRunning && (count < 2 || page < 1 || page >= count))
        return;
    // Pages are numbered from 1, so page 1 reads entry 0.
    const int32_t start = FPages.Items(page - 1)->Pos;
    // The zoom and the resolution are checked before any state changes, so these errors leave the
    // stream position and the selections untouched.
    if (FHorzScale < 1 || FVertScale < 1)
        throw EKivFileError(QStringLiteral("Invalid zoom %1 percent: pages are played at a zoom of 1 percent or more")
                                .arg(FHorzScale < 1 ? FHorzScale : FVertScale));
    if (PixelsPerInchX() < 1 || PixelsPerInchY() < 1)
        throw EKivFileError(QStringLiteral("Invalid resolution %1 x %2 in the KIV file")
                                .arg(PixelsPerInchX())
                                .arg(PixelsPerInchY()));

    TKivStream& s = *FStream;
    // The position that finish restores, so recording carries on from the same place after a page
    // has been played.
    const int64_t keep = s.Position();
    // No object is selected at the start of a page; fills, text, barcodes and RTF need a select
    // record first.
    FLastFont = FLastPen = FLastBrush = -1;
    // Each page starts from the file's printer setup, and krPrinterSetup records within the page
    // modify this copy.
    FPagePrinterSetup->Assign(*FKivPrinterSetup);
    // Non-zero while a page plays; EKivUnknownRecord uses it to name the page.
    FPlayingPage = page;
    // Ends the page: the stock objects go back into the device context, the
    // entries' objects are freed (the next page makes them for its device),
    // and recording goes on where it was.
    auto finish = [&]() noexcept {
        FPlayingPage = 0;
        FPlay.Active = false;
        if (dc) {
            ::kiv::SelectObject(dc, GetStockObject(SYSTEM_FONT));
            ::kiv::SelectObject(dc, GetStockObject(NULL_BRUSH));
            ::kiv::SelectObject(dc, GetStockObject(BLACK_PEN));
        }
        for (const auto& entry : FObjects)
            entry->DeleteObject();
        // A failing seek is swallowed so that finish, being noexcept, never throws while another
        // exception is propagating.
        try {
            s.SetPosition(keep);
        } catch (const Exception&) {
        }
    };

    // An unknown record is held here and handed to the application's handler after cleanup. The
    // rest of that page is skipped, but the caller goes on as if playback succeeded.
    std::exception_ptr unknown;
    try {
        // the page's bytes are read once: up to the next page's start, or
        // the stream's end for the last; a record running past them reads on
        const int64_t next = page < count ? FPages.Items(page)->Pos : s.Size();
        // When the next start is not past this one, a 64 KiB window is assumed instead.
        StartPlay(start, next > start ? next : start + 64 * 1024);
        bool ended = false;
        // The loop stops at the page-end record or when the window is used up; only the first case
        // counts as a complete page.
        while (Left() > 0) {
            const uint16_t type = ReadType();
            if (type == krPageEnd) {
                ended = true;
                break;
            }
            PlayRecord(type, dc);
        }
        // a complete file whose page stops short of its end was cut
        if (!ended && !FRunning)
            throw EKivFileCorrupt(QStringLiteral("the page ends before its page-end record"));
    } catch (const EKivUnknownRecord&) {
        unknown = std::current_exception();
    } catch (const EKivFileCorrupt& e) {
        // Cleanup runs before the new exception is built, so the stream is back in place. The
        // message gains the page, e.g. "report.kiv, page 2: the page ends before its page-end
        // record".
        finish();
        throw EKivFileCorrupt(QStringLiteral("%1: %2").arg(PageText(page), e.Detail()));
    } catch (const EListError& e) {
        // a record naming an entry the file does not hold: still the list's
        // index error, now naming the file and the page
        finish();
        throw EListError(
            QStringLiteral("%1: a record names an entry the file does not hold (%2)").arg(PageText(page), e.Message()));
    } catch (...) {
        // Any other exception passes through unchanged after the same cleanup.
        finish();
        throw;
    }
    finish();
    if (unknown)
        Application().HandleException(unknown);
}

// Reads the operands of one record whose type has already been read, and draws it. The scale is
// rebuilt for each record from the DC's resolution and the zoom. Example: a 600 dpi DC at 150
// percent gives DevX 900, so a point at 96 in a 96 ppi file lands at 900.
void TKivKivFile::PlayRecord(int recType, HDC dc)
{
    TPlayScale sc;
    const TPoint resolution = KivGetResolution(dc);
    sc.DevX = resolution.x;
    sc.DevY = resolution.y;
    if (FHorzScale != 100)
        sc.DevX = MulDiv(sc.DevX, FHorzScale, 100);
    if (FVertScale != 100)
        sc.DevY = MulDiv(sc.DevY, FVertScale, 100);
    sc.PpiX = PixelsPerInchX();
    sc.PpiY = PixelsPerInchY();
    // PlayRecord checks again because TPlayScale divides by these values.
    if (sc.PpiX < 1 || sc.PpiY < 1)
        throw EKivFileError(QStringLiteral("Invalid resolution %1 x %2 in the KIV file").arg(sc.PpiX).arg(sc.PpiY));
    // Drawing goes to the filter only for a non-graphic export; a graphic export, like ordinary
    // playback, draws on dc.
    TKivExportFilter* filter = FExporting && FExportFilter && !FExportFilter->IsGraphicExport() ? FExportFilter
                                                                                              : nullptr;
    // These helpers read and scale in one step. Operands are read in stream order, and the
    // comma-separated declarators below run left to right, which keeps the x and y order.
    auto readX = [&] { return sc.X(ReadSmallInt()); };
    auto readY = [&] { return sc.Y(ReadSmallInt()); };
    auto readRect = [&] { return sc.R(ReadRect()); };
    // This text is length-prefixed, unlike the strings that ReadString reads.
    auto readText = [&] {
        const int32_t bytes = ReadLongInt();
        return ReadPChar(bytes);
    };
    auto utf16 = [](const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); };
    // Shapes are drawn with the selected pen's width scaled like a coordinate.
    auto withScaledPen = [&](auto draw) {
        if (FLastPen == -1) {
            draw();
            return;
        }
        const TKivKivFileObject* entry = Objects(FLastPen);
        LOGPEN lp{};
        if (!entry->SelectPen || GetObjectW(entry->SelectPen, sizeof lp, &lp) == 0) {
            draw();
            return;
        }
        lp.lopnWidth.x = sc.X(lp.lopnWidth.x);
        HPEN pen = CreatePenIndirect(&lp);
        ::kiv::SelectObject(dc, pen);
        draw();
        ::kiv::SelectObject(dc, entry->SelectPen);
        DeleteObject(pen);
    };

    switch (recType) {
    case krSelectObject: {
        const int32_t index = ReadSmallInt();
        // An index the file does not hold raises EListError, which PlayPage reports with the page.
        TKivKivFileObject* entry = Objects(index);
        entry->CreateObject(sc.DevY);
        switch (entry->ObjectType) {
        case kotBrush:
            if (filter) {
                filter->SetBrush(*entry->Brush);
            } else {
                ::kiv::SelectObject(dc, entry->SelectBrush);
                ::kiv::SetBkColor(dc, ColorToRGB(entry->Brush->Color()));
                // A solid brush also makes text backgrounds opaque; any other style leaves them
                // transparent.
                SetBkMode(dc, entry->Brush->Style() == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT);
            }
            // The index is remembered on both paths, because later fill, text and barcode records
            // test it.
            FLastBrush = index;
            break;
        case kotFont:
            if (filter) {
                filter->SetLogFont(*entry->Font, entry->LogFont);
            } else {
                ::kiv::SelectObject(dc, entry->SelectFont);
                SetTextColor(dc, ColorToRGB(entry->Font->Color()));
            }
            FLastFont = index;
            break;
        case kotPen:
            if (filter)
                filter->SetPen(*entry->Pen);
            else
                ::kiv::SelectObject(dc, entry->SelectPen);
            FLastPen = index;
            break;
        case kotNone: break;
        }
        break;
    }
    // These markers carry no operands.
    case krPageStart:
    case krPageEnd: break;
    case krSetTextAlign: {
        const uint16_t flags = ReadWord();
        if (filter)
            filter->SetTextAlign(flags);
        else
            ::kiv::SetTextAlign(dc, flags);
        break;
    }
    case krTextout: {
        const int32_t x = readX(), y = readY();
        const QString text = ReadString();
        if (filter)
            filter->Textout(x, y, text);
        else
            TextOutW(dc, x, y, utf16(text), int(text.size()));
        break;
    }
    case krMoveTo:
    case krLineTo: {
        const int32_t x = readX(), y = readY();
        if (recType == krMoveTo) {
            if (filter)
                filter->MoveTo(x, y);
            else
                MoveToEx(dc, x, y, nullptr);
        } else {
            if (filter)
                filter->LineTo(x, y);
            else
                ::kiv::LineTo(dc, x, y);
        }
        break;
    }
    case krPTextout: {
        const int32_t x = readX(), y = readY();
        const QString text = readText();
        if (filter)
            filter->PTextout(x, y, utf16(text), int32_t(text.size()));
        else
            TextOutW(dc, x, y, utf16(text), int(text.size()));
        break;
    }
    case krExtTextout: {
        const int32_t x = readX(), y = readY();
        const uint16_t options = ReadWord();
        const TRect rect = readRect();
        const QString text = readText();
        if (filter)
            filter->ExtTextout(x, y, options, rect, utf16(text), uint16_t(text.size()));
        else
            ExtTextOutW(dc, x, y, options, &rect, utf16(text), int(text.size()), nullptr);
        break;
    }
    case krTextRect: {
        const TRect rect = readRect();
        const int32_t x = readX(), y = readY();
        const QString text = ReadString();
        if (filter) {
            filter->TextRect(rect, x, y, text);
        } else {
            // The text is clipped to the rectangle. Its background is filled only when the
            // selected brush is not clear.
            uint32_t options = ETO_CLIPPED;
            if (FLastBrush != -1 && Objects(FLastBrush)->LogBrush.Style != uint8_t(TBrushStyle::bsClear))
                options |= ETO_OPAQUE;
            ExtTextOutW(dc, x, y, options, &rect, utf16(text), int(text.size()), nullptr);
        }
        break;
    }
    case krFillRect: {
        TRect rect = readRect();
        // Only on a screen: Left 10 and Right 10 become Right 11, so the rule stays visible, while
        // printers keep the exact size.
        if (KivIsScreen(dc)) {
            // a zero-width rule stays visible on a screen
            if (rect.Right <= rect.Left)
                rect.Right = rect.Left + 1;
            if (rect.Bottom <= rect.Top)
                rect.Bottom = rect.Top + 1;
        }
        // The rectangle is always read first, so a skipped fill still leaves the stream at the
        // next record.
        if (FLastBrush != -1) {
            if (filter)
                filter->FillRect(rect);
            else
                ::kiv::FillRect(dc, &rect, Objects(FLastBrush)->SelectBrush);
        }
        break;
    }
    case krRectangle:
    case krEllipse: {
        const int32_t x1 = readX(), y1 = readY(), x2 = readX(), y2 = readY();
        if (filter) {
            if (recType == krRectangle)
                filter->Rectangle(x1, y1, x2, y2);
            else
                filter->Ellipse(x1, y1, x2, y2);
        } else {
            withScaledPen([&] {
                if (recType == krRectangle)
                    ::kiv::Rectangle(dc, x1, y1, x2, y2);
                else
                    ::kiv::Ellipse(dc, x1, y1, x2, y2);
            });
        }
        break;
    }
    case krRoundRect: {
        const int32_t x1 = readX(), y1 = readY(), x2 = readX(), y2 = readY(), x3 = readX(), y3 = readY();
        if (filter)
            filter->RoundRect(x1, y1, x2, y2, x3, y3);
        else
            withScaledPen([&] { ::kiv::RoundRect(dc, x1, y1, x2, y2, x3, y3); });
        break;
    }
    case krDraw:
    case krStretchDraw: {
        TRect rect;
        int32_t x = 0, y = 0;
        if (recType == krDraw) {
            x = readX();
            y = readY();
        } else {
            rect = readRect();
        }
        // The kind word is read only to keep the stream aligned.
        ReadWord();  // the graphic's kind: its bytes tell what it is
        TMemoryStream data;
        ReadStream(data);
        data.SetPosition(0);
        const std::unique_ptr<TGraphic> graphic = KivGetGraphic(&data);
        // An unrecognised graphic is skipped, with its bytes already consumed.
        if (!graphic)
            break;
        if (recType == krDraw)
            rect = Rect(x, y, TPlayScale::Sum(x, sc.X(graphic->Width())), TPlayScale::Sum(y, sc.Y(graphic->Height())));
        if (filter)
            filter->StretchDraw(rect, *graphic);
        else
            KivStretchDrawBitMap(dc, rect, graphic.get());
        break;
    }
    case krShadeRect: {
        const TRect rect = readRect();
        // The shade percentage is kept in the small integer's low byte.
        const auto shade = TKivShadePercent(uint8_t(ReadSmallInt()));
        if (filter)
            filter->ShadeRect(rect, shade);
        else
            KivShadeRect(dc, rect, shade);
        break;
    }
    case krSetBkColor: {
        const int32_t color = ReadLongInt();
        if (filter)
            filter->SetBkColor(color);
        else
            ::kiv::SetBkColor(dc, COLORREF(uint32_t(color)));
        break;
    }
    case krTextJustify: {
        const TRect rect = readRect();
        const int32_t x = readX(), y = readY();
        const QString text = ReadString();
        const bool endParagraph = ReadBoolean();
        const TRect fullRect = readRect();
        // All operands are read before this test, so skipping leaves the stream aligned.
        if (FLastFont != -1) {
            if (filter)
                filter->TextJustify(rect, x, y, text, endParagraph, fullRect);
            else
                KivTextJustify(dc, rect, x, y, text, endParagraph, fullRect);
        }
        break;
    }
    case krDrawBitmap: {
        const int32_t x = readX(), y = readY();
        TMemoryStream data;
        ReadStream(data);
        data.SetPosition(0);
        if (filter) {
            filter->DrawBitmap(x, y, data);
        } else {
            TKivBitmap bitmap;
            bitmap.LoadFromStream(&data);
            // natural size, scaled by the zoom like every other record; a
            // bitmap stating no resolution has the file's
            bitmap.SetPixelsPerInch(PixelsPerInchX());
            bitmap.SetZoom(FHorzScale, FVertScale);
            bitmap.Draw(dc, x, y);
        }
        break;
    }
    case krStretchDrawBitmap: {
        const TRect rect = readRect();
        TMemoryStream data;
        ReadStream(data);
        data.SetPosition(0);
        if (filter) {
            filter->StretchDrawBitmap(rect, data);
        } else {
            TKivBitmap bitmap;
            bitmap.LoadFromStream(&data);
            bitmap.SetPixelsPerInch(PixelsPerInchX());
            bitmap.StretchDraw(dc, rect);
        }
        break;
    }
    case krRtfDraw: {
        // The length is not needed, because every field that follows is read one by one.
        ReadLongInt();  // the payload's length
        const TRect fileRect = ReadRect();
        // The unscaled rectangle is kept for layout and the scaled one is the device target.
        const TRect rect = sc.R(fileRect);
        const bool setDefFont = ReadBoolean();
        const int32_t startPos = ReadLongInt();
        const int32_t endPos = ReadLongInt();
        TMemoryStream data;
        ReadStream(data);
        data.SetPosition(0);
        // The payload has already been consumed, so skipping here leaves the stream aligned.
        if (FLastFont == -1)
            break;
        if (filter) {
            filter->RtfDraw(rect, data, startPos, endPos, setDefFont);
            break;
        }
        TKivKivFileObject* entry = Objects(FLastFont);
        entry->CreateObject(sc.DevY);
        // laid out at the file's resolution, where the range was measured,
        // so that its lines break alike on every device, and scaled
        TKivRtfDraw draw;
        if (entry->Font) {
            TFont font;
            font.Assign(*entry->Font);
            font.SetPixelsPerInch(sc.PpiY);
            // The height is recomputed from the logical font's size at the file's resolution,
            // independent of the device's font height.
            font.SetHeight(KivCentiPointsHeight(KivLogFontCentiPoints(entry->LogFont), sc.PpiY));
            draw.SetFont(font);
        }
        draw.SetSetDefaultFont(setDefFont);
        draw.SetHandle(dc);
        draw.SetRangeStart(startPos);
        draw.SetRangeEnd(endPos);
        draw.SetPixelsPerInchX(sc.PpiX);
        draw.SetPixelsPerInchY(sc.PpiY);
        draw.SetOutRect(fileRect);
        draw.SetTarget(rect);
        draw.LoadFromStream(data);
        draw.Print();
        break;
    }
    case krDrawCheckBox: {
        const TRect rect = readRect();
        const auto style = TKivCheckStyle(uint8_t(ReadSmallInt()));
        const int32_t color = ReadLongInt();
        // The line thickness is scaled along x.
        const int32_t thickness = readX();
        if (filter)
            filter->DrawCheckBox(rect, style, TColor(color), thickness);
        else
            KivDrawCheckBox(dc, rect, style, TColor(color), thickness);
        break;
    }
    case krDrawShapeType: {
        const auto shape = TKivDrawType(uint8_t(ReadSmallInt()));
        int32_t x[4], y[4];
        // These coordinates are 32-bit long integers, unlike the small integers of other records:
        // four x values, then four y values.
        for (int32_t& v : x)
            v = sc.X(ReadLongInt());
        for (int32_t& v : y)
            v = sc.Y(ReadLongInt());
        if (filter)
            filter->DrawShapeType(shape, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
        else
            withScaledPen([&] { KivDrawShapeType(dc, shape, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]); });
        break;
    }
    case krPolyDrawType: {
        const auto kind = TKivPolyType(uint8_t(ReadSmallInt()));
        // The points are read in file units and scaled in place.
        std::vector<TPoint> points = ReadPoints();
        for (TPoint& p : points) {
            p.x = sc.X(p.x);
            p.y = sc.Y(p.y);
        }
        if (filter)
            filter->PolyDrawType(kind, points.data(), int32_t(points.size()));
        else
            withScaledPen([&] { KivPolyDrawType(dc, kind, points.data(), int(points.size())); });
        break;
    }
    case krPrint3of9Barcode:
    case krPrint2of5Barcode: {
        const int32_t left = readX(), top = readY(), width = readX(), height = readY();
        int32_t narrow = ReadSmallInt(), wide = ReadSmallInt();
        const bool inches = ReadBoolean();
        const bool vertical = ReadBoolean();
        const QString data = ReadString();
        // Widths given in file units are scaled along the direction the bars run, so a vertical
        // code uses y. A filter receives inch widths unconverted, as thousandths.
        if (!inches) {
            narrow = vertical ? sc.Y(narrow) : sc.X(narrow);
            wide = vertical ? sc.Y(wide) : sc.X(wide);
        } else if (!filter) {
            // thousandths of an inch become pixels once, at the device's
            // resolution and the zoom
            int n = 0, w = 0;
            KivBarWidthsInches(narrow, wide, vertical ? sc.DevY : sc.DevX, n, w);
            // Clamped to the 16-bit range of the widths that the other branch reads.
            narrow = std::clamp(n, -32768, 32767);
            wide = std::clamp(w, -32768, 32767);
        }
        if (FLastBrush == -1)
            break;
        if (filter) {
            if (recType == krPrint3of9Barcode)
                filter->Print3of9Barcode(left, top, width, height, narrow, wide, inches, vertical, data);
            else
                filter->Print2of5Barcode(left, top, width, height, narrow, wide, inches, vertical, data);
        } else {
            std::unique_ptr<TKivBarCode> painter;
            if (recType == krPrint3of9Barcode)
                painter = std::make_unique<TKiv3of9BarCode>();
            else
                painter = std::make_unique<TKiv2of5BarCode>();
            painter->Width = width;
            painter->Height = height;
            painter->NarrowWidth = narrow;
            painter->WideWidth = wide;
            painter->WidthInInches_1000 = false;  // converted above
            painter->Vertical = vertical;
            painter->PrintDC(dc, Objects(FLastBrush)->SelectBrush, left, top, data);
        }
        break;
    }
    // The printer info goes into a global, not into this file's state.
    case krPrinterInfo: KivFilePrinterInfo = ReadPrinterInfo(); break;
    case krPrinterSetup: {
        TPlayPause pause(*this, true);
        // This changes the page setup that PlayPage reset for this page, for the rest of the page.
        FPagePrinterSetup->ReadFromKivFile(*this);
        break;
    }
    default: {
        const TKivRecType* entry = FindRecordType(recType);
        // With no handler this throws; PlayPage then skips the rest of the page and reports the
        // error.
        if (!entry || !entry->RecordPrintEvent)
            throw EKivUnknownRecord(recType, FPlayingPage, FSourceName);
        // a handler may read the record stream itself
        TPlayPause pause(*this, false);
        // The handler receives the DC and this file, and reads the record's operands itself.
        entry->RecordPrintEvent(dc, *this);
        break;
    }
    }
}

} // namespace kiv
