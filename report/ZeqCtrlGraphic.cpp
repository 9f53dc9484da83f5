// Graphic and special labels: line, shape, image, vertical divider, bar code, custom.
#include "report/ZeqCtrl.h"

#include "output/KivCtrl.h"
#include "output/KivImg.h"
#include "output/KivOut.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/KivMath.h"
#include "report/ZeqData.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <algorithm>
#include <cstring>

namespace kiv {

// ---- Graphic and special labels

const TEnumInfo& ZeqLineTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqLineType"),
                                {QStringLiteral("ltHorizontal"), QStringLiteral("ltVertical"),
                                 QStringLiteral("ltDiagonalLeft"), QStringLiteral("ltDiagonalRight")}};
    return info;
}

const TEnumInfo& ZeqShapeTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqShapeType"),
                                {QStringLiteral("zstCircle"), QStringLiteral("zstEllipse"),
                                 QStringLiteral("zstRectangle"), QStringLiteral("zstRoundRect"),
                                 QStringLiteral("zstRoundSquare"), QStringLiteral("zstSquare")}};
    return info;
}

const TEnumInfo& ZeqBarCodeTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqBarCodeType"), {QStringLiteral("bct3of9"), QStringLiteral("bct2of5")}};
    return info;
}

const TEnumInfo& ZeqDirectionInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqDirection"),
                                {QStringLiteral("bdVertical"), QStringLiteral("bdHorizontal")}};
    return info;
}

// ---- TZeqLine

const TClassInfo& TZeqLine::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqLine>(QStringLiteral("TZeqLine"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Object(QStringLiteral("Pen"), &TPen::StaticClassInfo, [](TZeqLine& l) -> TPen& { return l.Pen(); })
            .Enum(QStringLiteral("AlignVertical"), ZeqVerticalAlignInfo(), &TZeqLine::AlignVertical,
                  &TZeqLine::SetVerticalAlign, laBottom)
            .Enum(QStringLiteral("AlignHorizontal"), ZeqHorizontalAlignInfo(), &TZeqLine::AlignHorizontal,
                  &TZeqLine::SetHorizontalAlign, laLeft)
            .Enum(QStringLiteral("LineType"), ZeqLineTypeInfo(), &TZeqLine::LineType, &TZeqLine::SetLineType,
                  ltHorizontal)
            .Bool(QStringLiteral("Transparent"), &TZeqLine::Transparent, &TZeqLine::SetTransparent, true);
    return info;
}

TZeqLine::TZeqLine(TComponent* owner) : TZeqLabel(owner) {}

// Horizontal and vertical lines are drawn as filled strips as thick as the pen. The diagonals use
// the pen itself. Example: rect 10,20,110,40, pen width 2, laBottom gives y = 38 and strip(10, 38,
// 101, 2), which fills {10,38,111,40}. The strip's length adds 1 to Right minus Left. The centred
// cases use the label's own Height() or Width(), not the rect's.
void TZeqLine::PrintLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    InitPrint(canvas, rect);
    canvas.SetPen(*FPen);
    canvas.SetBrush(*FBrush);
    const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    const int pw = FPen->Width();
    // Straight lines are strips filled solid in the pen's colour.
    auto strip = [&](int x, int y, int w, int h) {
        // FBrushSet is reused as scratch on every call. It copies FBrush, then forces the pen
        // colour and solid style, so the strip always matches the pen and not the label's fill.
        FBrushSet->Assign(*FBrush);
        FBrushSet->SetColor(FPen->Color());
        FBrushSet->SetStyle(TBrushStyle::bsSolid);
        canvas.SetBrush(*FBrushSet);
        // A pen of width 0 gives a strip of zero thickness, so no straight line is drawn. An empty
        // rect gives nothing either.
        if (w > 0 && h > 0)
            canvas.FillRect(TRect{x, y, x + w, y + h});
    };
    switch (FLineType) {
    case ltHorizontal: {
        // laTop puts the strip at the top edge and laBottom puts it flush with the bottom edge (b
        // - pw). Any other value centres it on half the label height.
        const int y = FVerticalAlign == laTop      ? t
                      : FVerticalAlign == laBottom ? b - pw
                                                   : t + Height() / 2;
        strip(l, y, r - l + 1, pw);
        break;
    }
    case ltVertical: {
        // laLeft draws at the left edge and laCenter at half the label width. Anything else draws
        // flush right (r - pw).
        const int x = FHorizontalAlign == laLeft ? l : FHorizontalAlign == laCenter ? l + Width() / 2 : r - pw;
        strip(x, t, pw, b - t + 1);
        break;
    }
    // Top-left to bottom-right, drawn with the pen set by SetPen above.
    case ltDiagonalLeft:
        canvas.MoveTo(l, t);
        canvas.LineTo(r, b);
        break;
    case ltDiagonalRight:
        canvas.MoveTo(r, t);
        canvas.LineTo(l, b);
        break;
    }
    // The border is drawn last, so it lies over the line where they meet.
    PrintBorder(canvas, rect);
}

// Lines write nothing to RTF. The call only marks the label as done through FEndPrint.
void TZeqLine::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

// Tab output neither draws nor changes FEndPrint.
void TZeqLine::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqShape

const TClassInfo& TZeqShape::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqShape>(QStringLiteral("TZeqShape"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Object(QStringLiteral("Brush"), &TBrush::StaticClassInfo, [](TZeqShape& l) -> TBrush& { return l.Brush(); })
            .Object(QStringLiteral("Pen"), &TPen::StaticClassInfo, [](TZeqShape& l) -> TPen& { return l.Pen(); })
            .Enum(QStringLiteral("ShapeType"), ZeqShapeTypeInfo(), &TZeqShape::ShapeType, &TZeqShape::SetShapeType,
                  zstRectangle);
    return info;
}

TZeqShape::TZeqShape(TComponent* owner) : TZeqLabel(owner) {}

// The shape is inset by half the pen width so a thick outline stays inside the label. Example: pen
// 3, label 100x60 gives dx = dy = 1, w = 98, h = 58 and m = 58. A circle then moves right by
// (98-58)/2 = 20, so dx = 21, and it is drawn 58x58.
void TZeqShape::PrintLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    InitPrint(canvas, rect);
    canvas.SetBrush(*FBrush);
    canvas.SetPen(*FPen);
    const int pw = FPen->Width();
    int dx = pw / 2, dy = pw / 2;
    int w = Width() - pw + 1, h = Height() - pw + 1;
    const int m = std::min(w, h);
    // Circle, round square and square are forced equal-sided at the smaller extent and centred
    // along the longer side.
    if (FShapeType == zstCircle || FShapeType == zstRoundSquare || FShapeType == zstSquare) {
        dx += (w - m) / 2;
        dy += (h - m) / 2;
        w = h = m;
    }
    const int x = rect.Left + dx, y = rect.Top + dy;
    switch (FShapeType) {
    case zstCircle:
    case zstEllipse: canvas.Ellipse(x, y, x + w, y + h); break;
    case zstRoundRect:
    // The corner ellipse is a quarter of the smaller extent, both ways. In the example above that
    // is 58/4 = 14.
    case zstRoundSquare: canvas.RoundRect(x, y, x + w, y + h, m / 4, m / 4); break;
    case zstRectangle:
        // A plain rectangle ignores the pen inset and fills the whole rect. In the design view
        // (FPainting) its right and bottom edges are pulled in by 1.
        if (FPainting)
            canvas.Rectangle(rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1);
        else
            canvas.Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
        break;
    // The side uses w for both extents, which equals h after the squaring above.
    case zstSquare: canvas.Rectangle(x, y, x + w, y + w); break;
    }
}

void TZeqShape::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqShape::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqImageLabel

const TClassInfo& TZeqImageLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqImageLabel>(QStringLiteral("TZeqImageLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Object(QStringLiteral("Picture"), &TPicture::StaticClassInfo,
                    [](TZeqImageLabel& l) -> TPicture& { return l.Picture(); })
            .Bool(QStringLiteral("Center"), &TZeqImageLabel::Center, &TZeqImageLabel::SetCenter, false)
            .Bool(QStringLiteral("KeepAspect"), &TZeqImageLabel::KeepAspect, &TZeqImageLabel::SetAspect, false)
            .Bool(QStringLiteral("KeepBorderAspect"), &TZeqImageLabel::KeepBorderAspect,
                  &TZeqImageLabel::SetBorderAspect, false)
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqImageLabel::Variable,
                       &TZeqImageLabel::SetVariable)
            .Bool(QStringLiteral("Stretch"), &TZeqImageLabel::Stretch,
                  [](TZeqImageLabel& l, bool v) { l.SetStretch(v); }, false)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqImageLabel::BorderType,
                  [](TZeqImageLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone);
    return info;
}

// The label owns its stored picture and the byte stream last decoded. Both exist from
// construction, so later code never tests them for null.
TZeqImageLabel::TZeqImageLabel(TComponent* owner)
    : TZeqLabel(owner), FPicture(std::make_unique<TPicture>()), FImageStream(std::make_unique<TMemoryStream>())
{
}

TZeqImageLabel::~TZeqImageLabel() = default;

void TZeqImageLabel::SetVariable(TZeqVar* value)
{
    // SetReference keeps FVariable pointing at a component that is notified on removal.
    // LabelChanged refreshes the label for the new source.
    SetReference(FVariable, value);
    LabelChanged();
}

void TZeqImageLabel::SetPicture(const TPicture& value)
{
    // The picture is copied with Assign, not kept by reference.
    FPicture->Assign(value);
    LabelChanged();
}

void TZeqImageLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    // Drops the pointer when the referenced variable is removed, so no later call reaches a freed
    // variable.
    if (operation == TOperation::opRemove && component == FVariable)
        FVariable = nullptr;
}

QString TZeqImageLabel::GetDisplayText()
{
    // Shown in place of the image, telling the designer which variable feeds it.
    return FVariable ? FVariable->Name() : QStringLiteral("Fill in variable.");
}

// Gathers the image bytes and decodes them only when they differ from last time. The bytes come
// from a graphic or blob variable, or else from the stored Picture. They become either a
// TKivBitmap (FKivBitmap) or a general graphic (FData). On any failure FImageError holds the
// reason and neither form is set, so HasImage is false. PrintLabel, StartPrint and SpendHeight all
// call this before they use the image.
void TZeqImageLabel::UpdateImage()
{
    // the value's bytes first: the same bytes as last time are not decoded again
    auto bytes = std::make_unique<TMemoryStream>();
    QString error;
    // An immediately invoked lambda, so each early return ends only the gathering. The stream then
    // holds what was copied so far, and error holds any message.
    [&](TMemoryStream& out) {
        TZeqDataTypes type = dtypeString;
        if (FVariable) {
            if (!FVariable->Initialized())
                FVariable->Initialize();
            // In the design view an inactive variable yields no bytes, so no image is shown.
            if (Designing() && !FVariable->GetActive())
                return;
            type = FVariable->GetDataType();
        }
        // A variable of any other type falls through to the stored Picture, the same as having no
        // variable at all.
        if (FVariable && (type == dtypeGraphic || type == dtypeBlob)) {
            TZeqData* data = FVariable->GetData();
            if (TStream* source = data ? data->GetAsStream() : nullptr) {
                source->SetPosition(0);
                KivIsBlob(source);  // steps over a graphic-field header
                const int64_t rest = source->Size() - source->Position();
                // A picture over MaxPictureBytes is not copied. The bytes stay empty and only the
                // error is kept.
                if (rest > MaxPictureBytes) {
                    error = QStringLiteral("the picture has %1 bytes, more than a picture may have").arg(rest);
                    return;
                }
                // In blocks of 1 MiB.
                std::vector<uint8_t> block(std::size_t(std::min<int64_t>(rest, 1 << 20)));
                for (int64_t left = rest; left > 0;) {
                    const int32_t n = source->Read(block.data(), int32_t(std::min<int64_t>(left, int64_t(block.size()))));
                    // A short or failed read ends the copy. The stream keeps the bytes read so
                    // far.
                    if (n <= 0)
                        break;
                    out.WriteBuffer(block.data(), n);
                    left -= n;
                }
            }
        } else if (!FPicture->Empty()) {
            FPicture->SaveToStream(out);
        }
    }(*bytes);
    // This is a cache hit only when the error text, the size and every byte match the last call.
    // Two empty results also match. The decoded forms are kept, and the stream is only rewound for
    // the next reader.
    if (error == FImageError && bytes->Size() == FImageStream->Size() &&
        (bytes->Size() == 0 || std::memcmp(bytes->Memory(), FImageStream->Memory(), size_t(bytes->Size())) == 0)) {
        FImageStream->SetPosition(0);
        return;
    }
    // New bytes: both decoded forms are dropped before decoding again, so a stale image can never
    // outlive its bytes.
    FImageStream = std::move(bytes);
    FData.reset();
    FKivBitmap.reset();
    FImageError = error;
    FImageStream->SetPosition(0);
    // With an error or no bytes, HasImage stays false and PrintLabel shows only the border,
    // reporting the error when printing.
    if (!FImageError.isEmpty() || FImageStream->Size() == 0)
        return;
    if (KivIsBitmap(FImageStream.get())) {
        auto bitmap = std::make_unique<TKivBitmap>();
        bitmap->LoadFromStream(FImageStream.get());
        // The drawing calls read the bitmap again from this stream, so it must start at 0.
        FImageStream->SetPosition(0);
        if (bitmap->BitmapType() != kbtNone) {
            // The product is taken in 64 bits: 50000 x 50000 = 2.5e9 would overflow an int. The
            // height is taken by absolute value, because a DIB's height is negative when its rows
            // run top-down.
            if (int64_t(bitmap->Width()) * std::abs(bitmap->Height()) > MaxImagePixels) {
                FImageError = QStringLiteral("the picture has %1 x %2 pixels, more than a report may hold in memory")
                                  .arg(bitmap->Width())
                                  .arg(std::abs(bitmap->Height()));
                return;
            }
            FKivBitmap = std::move(bitmap);
            return;
        }
        // A bitmap the stored form cannot take may still decode as a picture.
    }
    // Formats other than a bitmap, or a bitmap TKivBitmap reported as kbtNone, go to the general
    // decoder.
    FData = KivGetGraphic(FImageStream.get());
    FImageStream->SetPosition(0);
    // A null or empty result counts as undecodable. The message gives the byte count only.
    if (!FData || FData->Empty()) {
        FData.reset();
        FImageError = QStringLiteral("%1 bytes that are no picture of a known format").arg(FImageStream->Size());
    }
}

// Exactly one of the two forms is set after a successful UpdateImage.
bool TZeqImageLabel::HasImage() const { return FKivBitmap || FData; }

// Each call creates and deletes an information DC for the bitmap. StretchTarget, which asks for
// both width and height, makes two.
int TZeqImageLabel::ImageWidth() const
{
    if (FKivBitmap) {
        // In the label's pixels: measured at the report's resolution.
        const int ppi = GetPPI();
        HDC dc = CreateInfoDC(ppi, ppi);
        const int w = FKivBitmap->GetWidth(dc);
        DeleteDC(dc);
        return w;
    }
    // 0 with no image, which StretchTarget treats as having no extent.
    return FData ? FData->Width() : 0;
}

int TZeqImageLabel::ImageHeight() const
{
    if (FKivBitmap) {
        const int ppi = GetPPI();
        HDC dc = CreateInfoDC(ppi, ppi);
        const int h = FKivBitmap->GetHeight(dc);
        DeleteDC(dc);
        return h;
    }
    return FData ? FData->Height() : 0;
}

// With KeepAspect, the rect is shrunk along one axis to the image's proportions. Example: image
// 200x100 into 0,0,300,300. The ratios are 2000 and 1000, so padY = 300 - 300*100/200 = 150 and
// Bottom becomes 150. With Center, Top becomes 75 and Bottom 225. Without KeepAspect the whole
// rect is used.
TRect TZeqImageLabel::StretchTarget(const TRect& rect) const
{
    TRect target = rect;
    if (!FKeepAspect)
        return target;
    const int64_t w = ImageWidth(), h = ImageHeight();
    const int64_t W = int64_t(rect.Right) - rect.Left, H = int64_t(rect.Bottom) - rect.Top;
    // Nothing to keep for an image or a target without an extent.
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return target;
    int64_t padX = 0, padY = 0;
    // The width-to-height ratios are compared in thousandths with integers. An image relatively
    // wider than the target fills the width and is trimmed in height. Otherwise it fills the
    // height.
    if (w * 1000 / h > W * 1000 / H) {
        padY = H - W * h / w;
        target.Bottom = int32_t(target.Bottom - padY);
    } else {
        padX = W - H * w / h;
        target.Right = int32_t(target.Right - padX);
    }
    if (FCenter) {
        target.Left = int32_t(target.Left + padX / 2);
        target.Right = int32_t(target.Right + padX / 2);
        target.Top = int32_t(target.Top + padY / 2);
        target.Bottom = int32_t(target.Bottom + padY / 2);
    }
    return target;
}

// The bottom edge the label uses: an unstretched image ends at its natural height, while a
// stretched one, or no image, ends at the label's height.
int TZeqImageLabel::ImageBottom() const
{
    if (!FStretch && HasImage())
        return Top() + ImageHeight();
    return Top() + Height();
}

// Refreshes the image first. Stretched images are drawn into StretchTarget. Unstretched ones are
// drawn at natural size, centred on the label when Center is set. In the design view the border
// always follows the label rect. In print it follows the drawn image, or the stretch target with
// KeepBorderAspect, and otherwise the full rect.
void TZeqImageLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    UpdateImage();
    InitPrint(canvas, rect);
    if (!HasImage()) {
        PrintBorder(canvas, rect);
        // The design view stays silent. Printing reports the failure through the application's
        // exception handler with the label's name, once on each print call, and then goes on.
        if (!FImageError.isEmpty() && !FPainting)
            Application().HandleException(
                std::make_exception_ptr(EInvalidGraphic(QStringLiteral("%1: the picture cannot be printed: %2")
                                                            .arg(Name(), FImageError))),
                this);
        return;
    }
    TRect border = rect;
    if (FStretch) {
        const TRect target = StretchTarget(rect);
        if (FKivBitmap)
            canvas.StretchDrawBitmap(target, FImageStream.get());
        else
            canvas.StretchDraw(target, FData.get());
        if (FKeepBorderAspect)
            border = target;
    } else {
        const int w = ImageWidth(), h = ImageHeight();
        int x = rect.Left, y = rect.Top;
        if (FCenter) {
            // The offsets turn negative when the image is larger than the label, so the image
            // spills evenly past both sides.
            x += (Width() - w) / 2;
            y += (Height() - h) / 2;
        }
        if (FKivBitmap)
            canvas.DrawBitmap(x, y, FImageStream.get());
        else
            canvas.Draw(x, y, FData.get());
        // The 1 added on the right and bottom makes the border enclose the image's last column and
        // row.
        border = TRect{x, y, x + w + 1, y + h + 1};
    }
    PrintBorder(canvas, FPainting ? rect : border);
}

void TZeqImageLabel::StartPrint()
{
    // A label that should not print is done at once. Otherwise the image is decoded up front.
    FEndPrint = !PrintOk();
    if (!FEndPrint)
        UpdateImage();
}

int TZeqImageLabel::SpendHeight(TZeqPage*, int)
{
    // UpdateImage runs even when the label will not print. A label that does not print claims no
    // height.
    UpdateImage();
    if (!PrintOk())
        return 0;
    return ImageBottom();
}

// Images are printed whole in a single call and never split over pages. FEndPrint is set after
// every call, whether anything was printed or not.
int TZeqImageLabel::PrintHeight(TZeqPage* page, int space, int)
{
    int result = 0;
    if (PrintOk()) {
        Print(page, space);
        result = ImageBottom();
    }
    FEndPrint = true;
    return result;
}

void TZeqImageLabel::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqImageLabel::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqVerticalDivider

const TClassInfo& TZeqVerticalDivider::StaticClassInfo()
{
    // DividerColor is stored as an integer and read or written through the colour identifiers.
    static const TClassInfo info =
        TClassBuilder<TZeqVerticalDivider>(QStringLiteral("TZeqVerticalDivider"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("ParentColor"), &TZeqVerticalDivider::ParentColor,
                  &TZeqVerticalDivider::SetParentColor, true)
            .Integer(QStringLiteral("DividerWidth"), &TZeqVerticalDivider::DividerWidth,
                     &TZeqVerticalDivider::SetDividerWidth, 1)
            .Integer(QStringLiteral("DividerColor"), &TZeqVerticalDivider::DividerColor,
                     &TZeqVerticalDivider::SetDividerColor, clBlack, &ColorIdents());
    return info;
}

TZeqVerticalDivider::TZeqVerticalDivider(TComponent* owner) : TZeqLabel(owner)
{
    // Sets ParentColor and then lays itself out through the overridden SetBounds.
    SetParentColor(true);
    SetBounds(Left(), Top(), Width(), Height());
}

// Every requested position except left is ignored. The divider sits at top 1 with width
// DividerWidth + 1 and the parent's height less 1, never negative: a parent 50 high gives 49.
// Without a parent it takes 2 x 1000.
void TZeqVerticalDivider::SetBounds(int left, int, int, int)
{
    if (TWinControl* parent = Parent())
        TZeqLabel::SetBounds(left, 1, FDividerWidth + 1, std::max(0, parent->Height() - 1));
    else
        TZeqLabel::SetBounds(left, 1, 2, 1000);
}

void TZeqVerticalDivider::SetParent(TWinControl* parent)
{
    // The parent is set before the layout, so SetBounds reads the new parent's height.
    TZeqLabel::SetParent(parent);
    // Placed again for the new band's height.
    SetBounds(Left(), Top(), Width(), Height());
}

void TZeqVerticalDivider::SetDividerWidth(int32_t value)
{
    // An unchanged value returns early. Otherwise the width becomes value + 1, matching SetBounds.
    if (value == FDividerWidth)
        return;
    FDividerWidth = value;
    SetWidth(value + 1);
}

// Reports its current height; the divider adds nothing of its own to what the band needs.
int TZeqVerticalDivider::SpendHeight(TZeqPage*, int) { return Height(); }

// The base print is given taking as its space, so the divider runs the height the band takes on
// this page. FEndPrint is cleared before and set after, leaving the divider done after each call.
// Returning 0 means it adds no height to the band.
int TZeqVerticalDivider::PrintHeight(TZeqPage* page, int, int taking)
{
    FEndPrint = false;
    // As tall as the band is on this page.
    TZeqLabel::PrintHeight(page, taking, taking);
    FEndPrint = true;
    return 0;
}

// The divider starts 1 above the rect and runs space units down. Example: Left 40, Top 10, width
// 2, space 100 fills {40,9,42,109}. A width of 0 draws a hairline from 9 to 110 instead.
void TZeqVerticalDivider::PrintLabel(TKivCanvas& canvas, const TRect& rect, int space)
{
    FEndPrint = false;
    // Nothing of the band on this page: nothing to stand over.
    if (space > 0 && PrintOk()) {
        // Print fires the print events around this already; the design
        // view's paint does not.
        if (FPainting)
            BeforePrint();
        if (FDividerWidth > 0) {
            FBrushSet->SetColor(FDividerColor);
            FBrushSet->SetStyle(TBrushStyle::bsSolid);
            canvas.SetBrush(*FBrushSet);
            canvas.FillRect(TRect{rect.Left, rect.Top - 1, rect.Left + FDividerWidth, rect.Top - 1 + space});
        } else {
            // A copy of the canvas pen keeps its colour but forces solid style and width 0.
            TPen pen;
            pen.Assign(canvas.Pen());
            pen.SetStyle(TPenStyle::psSolid);
            pen.SetWidth(0);
            canvas.SetPen(pen);
            canvas.MoveTo(rect.Left, rect.Top - 1);
            canvas.LineTo(rect.Left, rect.Top + space);
        }
        if (FPainting)
            AfterPrint();
    }
    FEndPrint = true;
}

void TZeqVerticalDivider::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqVerticalDivider::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqBarCodeLabel

const TClassInfo& TZeqBarCodeLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqBarCodeLabel>(QStringLiteral("TZeqBarCodeLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqBarCodeLabel::Variable,
                       &TZeqBarCodeLabel::SetVariable)
            .Bool(QStringLiteral("ParentColor"), &TZeqBarCodeLabel::ParentColor, &TZeqBarCodeLabel::SetParentColor,
                  true)
            .Bool(QStringLiteral("Transparent"), &TZeqBarCodeLabel::Transparent, &TZeqBarCodeLabel::SetTransparent,
                  true)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqBarCodeLabel::BorderType,
                  [](TZeqBarCodeLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
            .Enum(QStringLiteral("Direction"), ZeqDirectionInfo(), &TZeqBarCodeLabel::Direction,
                  &TZeqBarCodeLabel::SetDirection, bdHorizontal)
            .Integer(QStringLiteral("NarrowWidth"), &TZeqBarCodeLabel::NarrowWidth, &TZeqBarCodeLabel::SetNarrowWidth,
                     1)
            .Integer(QStringLiteral("WideWidth"), &TZeqBarCodeLabel::WideWidth, &TZeqBarCodeLabel::SetWideWidth, 3)
            .Object(QStringLiteral("BarCodeBrush"), &TBrush::StaticClassInfo,
                    [](TZeqBarCodeLabel& l) -> TBrush& { return l.BarCodeBrush(); })
            .Enum(QStringLiteral("AlignVertical"), ZeqVerticalAlignInfo(), &TZeqBarCodeLabel::AlignVertical,
                  &TZeqBarCodeLabel::SetVerticalAlign, laBottom)
            .Enum(QStringLiteral("AlignHorizontal"), ZeqHorizontalAlignInfo(), &TZeqBarCodeLabel::AlignHorizontal,
                  &TZeqBarCodeLabel::SetHorizontalAlign, laLeft)
            .Integer(QStringLiteral("BorderMargin"), &TZeqBarCodeLabel::BorderMargin,
                     &TZeqBarCodeLabel::SetBorderMargin, 2)
            .Enum(QStringLiteral("BarCodeType"), ZeqBarCodeTypeInfo(), &TZeqBarCodeLabel::BarCodeType,
                  &TZeqBarCodeLabel::SetBarCodeType, bct3of9)
            .Bool(QStringLiteral("WidthInInches_1000"), &TZeqBarCodeLabel::WidthInInches_1000,
                  &TZeqBarCodeLabel::SetWidthInInches_1000, false);
    return info;
}

// The bars default to solid black. OnChange calls LabelChanged, so editing the brush in place
// refreshes the label just as SetBarCodeBrush does.
TZeqBarCodeLabel::TZeqBarCodeLabel(TComponent* owner) : TZeqLabel(owner), FBarCodeBrush(std::make_unique<TBrush>())
{
    SetParentColor(true);
    FBarCodeBrush->SetStyle(TBrushStyle::bsSolid);
    FBarCodeBrush->SetColor(clBlack);
    FBarCodeBrush->OnChange = [this](void*) { LabelChanged(); };
}

TZeqBarCodeLabel::~TZeqBarCodeLabel() = default;

void TZeqBarCodeLabel::SetVariable(TZeqVar* value)
{
    SetReference(FVariable, value);
    LabelChanged();
}

void TZeqBarCodeLabel::SetBarCodeBrush(const TBrush& value)
{
    FBarCodeBrush->Assign(value);
    LabelChanged();
}

void TZeqBarCodeLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FVariable)
        FVariable = nullptr;
}

QString TZeqBarCodeLabel::GetDisplayText()
{
    return FVariable ? FVariable->Name() : QStringLiteral("Fill in variable.");
}

bool TZeqBarCodeLabel::VariableActive()
{
    // A missing variable counts as inactive. Otherwise the variable is initialised on first use
    // before its active state is read.
    if (!FVariable)
        return false;
    if (!FVariable->Initialized())
        FVariable->Initialize();
    return FVariable->GetActive();
}

QString TZeqBarCodeLabel::BarData()
{
    // Only ASCII a-z are upper-cased, and every other character is kept: "ab-12é" becomes
    // "AB-12é". With no variable the data is empty.
    QString data = FVariable ? FVariable->GetAsString() : QString();
    for (QChar& c : data)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return data;
}

void TZeqBarCodeLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int space)
{
    // Without an active variable the label prints as the base label does, with no bars.
    if (!VariableActive()) {
        TZeqLabel::PrintLabel(canvas, rect, space);
        return;
    }
    InitPrint(canvas, rect);
    const bool vertical = FDirection == bdVertical;
    std::unique_ptr<TKivBarCode> painter;
    // Any type other than bct2of5 uses the 3 of 9 painter. The painter only measures the code; the
    // canvas draws it below.
    if (FBarCodeType == bct2of5)
        painter = std::make_unique<TKiv2of5BarCode>();
    else
        painter = std::make_unique<TKiv3of9BarCode>();
    painter->NarrowWidth = FNarrowWidth;
    painter->WideWidth = FWideWidth;
    painter->Vertical = vertical;
    painter->WidthInInches_1000 = FWidthInInches_1000;
    const QString data = BarData();
    // Measured at the report's resolution, where the label's pixels are.
    const int ppi = GetPPI();
    HDC measure = CreateInfoDC(ppi, ppi);
    // The code's length along the direction it runs.
    const int length = painter->BarCodeLength(measure, data);
    DeleteDC(measure);
    int x = FBorderMargin, y = FBorderMargin, width = 0, height = 0;
    // Vertical codes use only the vertical alignment and span the label's width less both margins.
    // Horizontal codes use only the horizontal alignment and span its height. Example: width 200,
    // length 120, margin 2 gives x = 78 for laRight and x = 40 for laCenter, and centring ignores
    // the margin. The extent along the code is left at 0.
    if (vertical) {
        if (FVerticalAlign == laTop)
            y = FBorderMargin;
        else if (FVerticalAlign == laBottom)
            y = Height() - length - FBorderMargin;
        else
            y = (Height() - length) / 2;
        width = Width() - 2 * FBorderMargin;
    } else {
        if (FHorizontalAlign == laCenter)
            x = (Width() - length) / 2;
        else if (FHorizontalAlign == laRight)
            x = Width() - length - FBorderMargin;
        height = Height() - 2 * FBorderMargin;
    }
    // The bars are drawn with FBarCodeBrush, not the label's own brush.
    canvas.SetBrush(*FBarCodeBrush);
    if (FBarCodeType == bct2of5)
        canvas.Print2of5Barcode(rect.Left + x, rect.Top + y, width, height, FNarrowWidth, FWideWidth,
                                FWidthInInches_1000, vertical, data);
    else
        canvas.Print3of9Barcode(rect.Left + x, rect.Top + y, width, height, FNarrowWidth, FWideWidth,
                                FWidthInInches_1000, vertical, data);
    PrintBorder(canvas, rect);
}

void TZeqBarCodeLabel::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqBarCodeLabel::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqCustomLabel

const TClassInfo& TZeqCustomLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqCustomLabel>(QStringLiteral("TZeqCustomLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnDraw"), [](TZeqCustomLabel& l) -> TEventBase& { return l.OnDraw; })
            .Bool(QStringLiteral("Transparent"), &TZeqCustomLabel::Transparent, &TZeqCustomLabel::SetTransparent,
                  true)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqCustomLabel::BorderType,
                  [](TZeqCustomLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
            .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &TZeqCustomLabel::Shade,
                  [](TZeqCustomLabel& l, TKivShadePercent v) { l.SetShade(v); }, spNone);
    return info;
}

// Draw order: background from InitPrint, then the OnDraw handler, then the border on top.
void TZeqCustomLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int space)
{
    InitPrint(canvas, rect);
    DrawLabel(canvas, rect, space);
    PrintBorder(canvas, rect);
}

void TZeqCustomLabel::DrawLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    if (OnDraw) {
        // The handler is called through a local copy, so reassigning OnDraw during the call does
        // not change the call in progress.
        TZeqOnDrawEvent handler = OnDraw;
        handler(this, &canvas, rect);
    }
}

void TZeqCustomLabel::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqCustomLabel::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}


// Each class is registered during static initialisation. Its class info comes from a
// function-local static, which C++ builds on first use, so it is ready when these registrations
// are constructed.
static const TClassRegistration registerLine(TZeqLine::StaticClassInfo());
static const TClassRegistration registerShape(TZeqShape::StaticClassInfo());
static const TClassRegistration registerImageLabel(TZeqImageLabel::StaticClassInfo());
static const TClassRegistration registerVerticalDivider(TZeqVerticalDivider::StaticClassInfo());
static const TClassRegistration registerBarCodeLabel(TZeqBarCodeLabel::StaticClassInfo());
static const TClassRegistration registerCustomLabel(TZeqCustomLabel::StaticClassInfo());

} // namespace kiv
