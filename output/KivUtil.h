#pragma once
// Helpers of the output engine: the chunked list of the page tables,
// placeable-metafile headers, string and number helpers, device metrics,
// scaling, paper sizes, the drawing functions of the canvas and the page
// player, and the question asked when a running report is stopped. The
// drawing functions draw in the context's current mapping mode.
#include "output/KivTypes.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Colors.h"
#include "platform/rtl/Exceptions.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

class TStream;
class TKivPrinterSetup;
class TGraphic;
class TMetafile;
class TComponent;

// The engine's version text.
QString KivVersion();

// A list of item pointers kept in chunks of 1000, so that a long list grows
// without moving its items. The list does not own its items.
template <typename T> class TKivList {
public:
    static constexpr int ChunkSize = 1000;

    TKivList() = default;
    TKivList(const TKivList&) = delete;
    TKivList& operator=(const TKivList&) = delete;

    // Number of items in the list.
    int Count() const { return FCount; }

    // Appends Item; returns its index.
    int Add(T* item)
    {
        if (FCount == INT32_MAX)
            throw EListError(QStringLiteral("List capacity exceeded"));
        if (int64_t(FLists.size()) * ChunkSize <= FCount) {
            FLists.push_back(std::make_unique<std::vector<T*>>());
            FLists.back()->reserve(ChunkSize);
        }
        FLists.back()->push_back(item);
        return FCount++;
    }

    // Raises EListError for an index outside the list.
    T* Items(int spot) const
    {
        if (spot < 0 || spot >= FCount)
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(spot));
        return (*FLists[size_t(spot / ChunkSize)])[size_t(spot % ChunkSize)];
    }

    // Forgets every item (the items themselves are not freed).
    void Clear()
    {
        FLists.clear();
        FCount = 0;
    }

private:
    std::vector<std::unique_ptr<std::vector<T*>>> FLists;
    int FCount = 0;
};

// ---- Placeable metafiles

// Reads 22 bytes from the start of the stream: True when all came and they
// begin with the placeable-metafile key. The stream is left after the bytes read.
bool KivIsPlaceableMetaFile(TStream& stream);
// Sets the key, clears the handle and the reserved field and computes the
// checksum; the bounding box and units per inch are the caller's.
void KivFillPlaceHead(TKivPlaceMetaHeader& header);

// ---- Strings and numbers

// Makes the string's storage its own and returns its terminated characters.
const char16_t* KivStrToPChar(QString& s);
// Creates a new empty file with a unique name starting with Prefix in the
// system's temporary directory ($TMPDIR or /tmp), readable and writable by
// its owner only, and returns its full name. Raises EFCreateError.
QString KivGetTempFile(const QString& prefix);
// True when the first N bytes of A and B are equal (True for N of 0 or less).
bool KivIsPCharEqual(const void* a, const void* b, int n);
// True when S is empty or holds only blanks.
bool KivEmpty(const QString& s);
// S without its trailing blanks.
QString KivRightTrim(const QString& s);
// Decimal text of N with a leading "-" for negative numbers.
QString KivIntToStr(int32_t n);
// Inches to millimetres.
double KivInchToMM(double x);
// Millimetres to inches.
double KivMMtoInch(double x);

// ---- Device metrics, in device pixels

TPoint KivGetResolution(HDC dc);      // LOGPIXELSX, LOGPIXELSY
TPoint KivGetPhysicalSize(HDC dc);    // the whole sheet
TPoint KivGetPhysicalOffset(HDC dc);  // unprintable margin at the left and top
TPoint KivGetPrintableSize(HDC dc);   // HORZRES, VERTRES
// The printable area: the physical offset as top-left corner, the printable
// size as width and height.
TRect KivGetPrintableArea(HDC dc);
// True for displays, cameras and metafiles (the TECHNOLOGY value is odd).
bool KivIsScreen(HDC dc);
// Copies the logical description of a font, pen or brush (at most Size bytes) into Buffer; returns
// the bytes copied, the bytes needed when Buffer is null, 0 for any other or a freed object.
int KivGetObject(HGDIOBJ handle, int size, void* buffer);
// True when the component is being loaded as part of an inherited form.
bool KivIsAncestor(const TComponent* component);

// ---- Scaling

// MM_ANISOTROPIC; unless the sizes are equal and both zooms 100, window
// extent (WX, WY) and viewport extent (VX, VY) times the zoom in percent.
void KivScale(HDC dc, int wx, int wy, int vx, int vy, int zoomX, int zoomY);
// Viewport origin at (X, Y) given at PPIX x PPIY dots per inch.
void KivSetOrigin(HDC dc, int ppiX, int ppiY, int x, int y);
// A rectangle given at PPIX x PPIY dots per inch (right and bottom inclusive)
// on the context at a zoom in percent.
TRect KivScaleRect(HDC dc, int ppiX, int ppiY, const TRect& rect, int zoomX, int zoomY);

// ---- Drawing

// Draws the graphic at its natural size with its top-left corner at (X, Y);
// nothing for a missing or empty graphic. The context's state is kept.
void KivDrawBitMap(HDC dc, int x, int y, const TGraphic* graphic);
// Draws the graphic stretched into Rect (right and bottom edges left out).
void KivStretchDrawBitMap(HDC dc, const TRect& rect, const TGraphic* graphic);
// Draws nothing.
void KivDrawMetaFile(HDC dc, const TRect& rect, const TMetafile* metafile);
// Fills Rect with the shade's 8 x 8 pattern: 0 bits in the text colour, 1
// bits in the background colour; spNone draws nothing, values above spLight
// draw spMedium. Leaves the background mode transparent.
void KivShadeRect(HDC dc, const TRect& rect, TKivShadePercent shade);
// A cross or a check mark inside Rect (right and bottom inclusive), drawn
// with a solid pen of the colour and thickness; other styles draw nothing.
void KivDrawCheckBox(HDC dc, const TRect& rect, TKivCheckStyle style, TColor color, int thickness);
// Arc, Chord or Pie.
void KivDrawShapeType(HDC dc, TKivDrawType kind, int left, int top, int right, int bottom, int x1, int y1, int x2,
                      int y2);
// Polygon or Polyline.
void KivPolyDrawType(HDC dc, TKivPolyType kind, const TPoint* points, int count);
// Draws Text from (X, Y) so that it fills Width pixels, the spare width going
// into the inner blanks; right- and centre-aligned text is walked from its end.
void KivSetTextJustify(HDC dc, int x, int y, const QString& text, int width);
// Draws one line of a memo inside Rect, bounded by FullRect: a line with inner
// blanks that does not end its paragraph is justified from X to Rect.Right,
// any other line is placed by the context's horizontal alignment at X. The
// context's alignment is the same afterwards.
void KivTextJustify(HDC dc, TRect rect, int x, int y, const QString& text, bool endParagraph,
                    const TRect& fullRect);

// ---- Paper sizes

// Width and length of a paper code (DMPAPER) in the unit of Units: 0 inches,
// 1 millimetres, any other the unit in which the code's size is defined.
// Horizontal takes the width, Vertical the length, the other way round for
// Orientation 2 (landscape). Code 256 (user-defined) and unknown codes give
// 0 x 0; the result is False for an unknown code.
bool KivPaperSizeUnit(int orientation, int paperSize, double& horizontal, double& vertical, int units);
// KivPaperSizeUnit in inches.
bool KivPaperSizeInch(int orientation, int paperSize, double& horizontal, double& vertical);
// KivPaperSizeUnit in millimetres.
bool KivPaperSizeMM(int orientation, int paperSize, double& horizontal, double& vertical);
// The sheet of a page setup in inches, as the page lies: a standard paper by
// its code, a paper of the user's size by its width and length. False when
// the setup gives no size.
bool KivSheetSizeInch(const TKivPrinterSetup& setup, double& width, double& height);
// Index 0 to 25 of the form name (paper code - 1) in any letter case, or -1.
int KivGetForm(const QString& name);

// ---- Abort question

// Asks whether to stop the running report: Yes discards it, No keeps the
// pages so far, Cancel goes on. Returns IDYES, IDNO or IDCANCEL.
int KivAskAbort();

// ---- Page-file entry points

// Prints a stored page file without dialogs on the current printer: every
// page, with the settings stored with each page. Raises the loader's error
// for a file that cannot be loaded and the printer's error when the document
// cannot be ended.
void KivFilePrint(const QString& fileName);
// The same for pages StartPage to EndPage (clamped to the file) and, when
// Copies is above 0, that many copies in place of the stored ones.
void KivFilePrint(const QString& fileName, int startPage, int endPage, int copies);
// Shows a stored page file in a viewer window, maximised and modal; the
// viewer is freed when it closes. Raises the loader's error for a file that
// cannot be loaded.
void KivFileView(const QString& fileName);

} // namespace kiv
