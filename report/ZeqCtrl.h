#pragma once
// Printable controls: the label base class with the band-to-label print
// protocol, and the border painter that labels, bands and the page share.
// The kinds of label (text, memo, total, check, graphic ...) derive from
// TZeqLabel and override the protocol's virtual operations.
#include "output/KivTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Controls.h"

#include "report/ZeqCalc.h"
#include "report/ZeqCast.h"
#include "report/ZeqRtf.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace kiv {

class TKivMemo;
class TStringList;
class TZeqFormat;
class TZeqFloatFormat;
class TZeqVar;
class TZeqTotalvar;
class TZeqLevel;
class TZeqDBVar;
class TPicture;
class TGraphic;
class TKivBitmap;
class TMemoryStream;

class TKivCanvas;
class TZeqBand;
class TZeqPage;
class TZeqRtfFile;
class TZeqLabel;
struct TEnumInfo;

// The lines around a label: none, a frame, a line below, or a thin grey
// frame.
enum TZeqBorderType : uint8_t { btNone, btSingle, btUnderLine, btSmall };
// Whether a label's text is cut at its edges: as the page's ClipLabels,
// always, or never.
enum TZeqClipTypes : uint8_t { ctDefault, ctClip, ctNoClip };
// Where a label's text stands in its height: top, middle, bottom, or centred
// on the height of one line (laCenterVert).
enum TZeqVerticalAlign : uint8_t { laTop, laMiddle, laBottom, laCenterVert };
// Where a label's text stands in its width: left, centre or right.
enum TZeqHorizontalAlign : uint8_t { laLeft, laCenter, laRight };
// A check label's mark: a cross or a tick.
enum TZeqCheckStyle : uint8_t { csCross, csCheck };
// The angle of a label's text in degrees, 0 to 360.
using TZeqRotateFont = uint16_t;
// The height of a memo's lines in percent of the font's line height, 25 to
// 300.
using TZeqWrapHeightPercent = uint16_t;
// The names of the clip types (ctDefault, ctClip, ctNoClip) by which form
// files write a label's ClipType.
const TEnumInfo& ZeqClipTypesInfo();
// The names of the vertical alignments (laTop, laMiddle, laBottom,
// laCenterVert) by which form files write them.
const TEnumInfo& ZeqVerticalAlignInfo();
// The names of the horizontal alignments (laLeft, laCenter, laRight) by which
// form files write them.
const TEnumInfo& ZeqHorizontalAlignInfo();
// The names of the check styles (csCross, csCheck) by which form files write
// them.
const TEnumInfo& ZeqCheckStyleInfo();
// The names of a total's figures (ttSum, ttCount, ttMax, ttMin, ttAverage,
// ttValue) by which form files write them.
const TEnumInfo& ZeqTotalTypeInfo();
// The names of the border types (btNone, btSingle, btUnderLine, btSmall) by
// which form files write them.
const TEnumInfo& ZeqBorderTypeInfo();
// The names of the grey shades (spNone to spLight) by which form files write
// a Shade.
const TEnumInfo& KivShadePercentInfo();

// Asked before a label prints: the handler sets the flag (preset false) to
// true for the label to print.
using TZeqLabelPrintWhenEvent = TEvent<TZeqLabel*, bool&>;
// Fired with the label just before and just after it prints.
using TZeqLabelPrintEvent = TEvent<TZeqLabel*>;

// Draws a border of the type around Rect with one-pixel strips of the
// canvas brush; Outline adds the dotted frame of the design view for the
// types that show nothing there.
void ZeqDrawBorder(TKivCanvas& canvas, const TRect& rect, TZeqBorderType borderType, bool outline);

// The base of every label a band prints.
class TZeqLabel : public TGraphicControl {
    KIV_PERSISTENT(TZeqLabel)
public:
    // A label owned by Owner; it prints when a band becomes its parent.
    explicit TZeqLabel(TComponent* owner);
    ~TZeqLabel() override;

    // ---- The print protocol, driven by the band.
    // Re-arms the label for a band print: EndPrint := not PrintOk.
    virtual void StartPrint();
    // Prints the label in one piece at the page's print position (a band
    // that does not stretch); Space is the band's height.
    virtual void Print(TZeqPage* page, int space);
    // The bottom (from the band's top) the label needs on this page; 0 when
    // it will not print.
    virtual int SpendHeight(TZeqPage* page, int space);
    // Prints what fits of a stretching band's slice and returns the bottom
    // it used; Taking is the height the band takes on this page.
    virtual int PrintHeight(TZeqPage* page, int space, int taking);
    // How far a stretching print has come (lines printed); a slice that
    // moves it made progress, whatever height it took.
    virtual int PrintProgress() const { return 0; }
    // Rich-text output, one band row at a time: PrintTab defines the
    // label's tab stops for the row, PrintRtf writes a tab and the text on
    // the label's own row (RtfRow) and ends it. A label with RtfPrint off
    // writes nothing and ends.
    virtual void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow);
    // Defines the label's tab stop (in twips, of its alignment's kind) when
    // the band writes the label's row; nothing for a label that does not
    // print or has RtfPrint off.
    virtual void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow);
    // After StartPrint: raises Rows[r] to the height in pixels the label
    // takes in band row r, for each row it writes; the heights add up to
    // the height it prints with on a page. The base: its bottom less the
    // bottom of the line above it, on its row.
    virtual void RtfRowHeights(std::vector<int>& rows);
    // Pixels a page adds where the label's rows are split between two
    // pages (none for the base: it prints in one piece).
    virtual int RtfSplitPixels() { return 0; }
    // During a stretching print: the band row the label's part still to
    // come starts on; -1 for a label printed in one piece.
    virtual int RtfResumeRow() { return -1; }
    // Draws the label into Rect (printing and the design view).
    virtual void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space);
    // The text the label prints now; the base gives GetDisplayText.
    virtual QString GetDataNow();
    // The text shown when nothing else is known: the caption.
    virtual QString GetDisplayText();

    // True when the label prints now: IsVisible, not EndPrint, and the print-when handler's answer.
    // The handler's flag is preset false; a handler that raises counts as false.
    bool PrintOk() { return GetPrintOk(); }
    virtual bool GetPrintOk();
    // Fires OnBeforePrint just before the label prints.
    // A handler's exception goes to the application's exception handler.
    void BeforePrint();
    // Fires OnAfterPrint once the label is printed; a handler's exception
    // goes to the application's exception handler.
    void AfterPrint();

    // True: the label prints no more (PrintOk is false).
    bool EndPrint() const { return FEndPrint; }
    void SetEndPrint(bool value) { FEndPrint = value; }
    // Whether the label prints at all.
    bool IsVisible() const { return FIsVisible; }
    void SetIsVisible(bool value) { FIsVisible = value; }
    // True: a stretching band prints the label over as many slices and pages as its text needs.
    // False: it keeps its designed height. Setting WrapText turns it on.
    bool Stretch() const { return FStretch; }
    virtual void SetStretch(bool value);
    // The band row (from 0) on which rich-text output writes the label.
    int32_t Row() const { return FRow; }
    void SetRow(int32_t value) { FRow = value; }
    // The band row the label writes on in rich-text output: Row, or the
    // row of its line in the band when that is later (TZeqBand::PlaceRtfRows).
    int32_t RtfRow() const { return FRtfRow < 0 ? FRow : FRtfRow; }
    // Row: the label's band row; LineTop: the bottom of the band line above
    // the label's when the row is its line's, else 0.
    void SetRtfPlace(int32_t row, int lineTop)
    {
        FRtfRow = row;
        FRtfLineTop = lineTop;
    }
    // The kind writes text into rich-text output (lines, shapes, pictures,
    // bar codes and rich text write nothing).
    virtual bool RtfText() const { return true; }
    // False: rich-text output leaves the label out (it still prints on pages).
    bool RtfPrint() const { return FRtfPrint; }
    void SetRtfPrint(bool value) { FRtfPrint = value; }
    // The lines drawn around the label.
    TZeqBorderType BorderType() const { return FBorderType; }
    virtual void SetBorderType(TZeqBorderType value);
    // True until the first slice of a stretching print is done.
    // The label then still starts at its Top and takes at least its designed height.
    bool FirstTime() const { return FFirstTime; }
    void SetFirstTime(bool value) { FFirstTime = value; }
    // Whether the text is cut at the label's edges: ctDefault follows the page's ClipLabels.
    TZeqClipTypes ClipType() const { return FClipType; }
    void SetClipType(TZeqClipTypes value) { FClipType = value; }
    // Where the text stands in the label's height.
    TZeqVerticalAlign AlignVertical() const { return FVerticalAlign; }
    // Sets the vertical alignment and repaints.
    void SetVerticalAlign(TZeqVerticalAlign value) { Change(FVerticalAlign, value); }
    // Where the text stands in the label's width: laLeft, laCenter, laRight.
    TZeqHorizontalAlign AlignHorizontal() const { return FHorizontalAlign; }
    // Sets the horizontal alignment and repaints.
    void SetHorizontalAlign(TZeqHorizontalAlign value) { Change(FHorizontalAlign, value); }
    // True: text longer than the width breaks into lines.
    bool WrapText() const { return FWrapText; }
    virtual void SetWrapText(bool value);
    // The angle of the text in degrees (0 to 360).
    TZeqRotateFont RotateFont() const { return FRotateFont; }
    virtual void SetRotateFont(TZeqRotateFont value) { Change(FRotateFont, TZeqRotateFont(value % 361)); }
    // The grey shade of the label's background.
    TKivShadePercent Shade() const { return FShade; }
    virtual void SetShade(TKivShadePercent value);
    // The space between the border and the text.
    int32_t BorderMargin() const { return FBorderMargin; }
    // Sizes the label again with AutoSize, else repaints.
    void SetBorderMargin(int32_t value);
    // Without an opaque background the label paints no fill at all.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value) { Change(FTransparent, value); }
    // True: in the design view the label takes the size of its caption in its font, plus the border margins.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    // The fill of shapes (the background takes the label's Color); a change repaints the label.
    TBrush& Brush() { return *FBrush; }
    // The pen lines and shapes draw with, and the colour and width of a check mark; a change repaints the label.
    TPen& Pen() { return *FPen; }
    const TPen& Pen() const { return *FPen; }
    // True while the design view paints the label through PrintLabel, not when a page prints it.
    // The dotted outline then shows.
    bool Painting() const { return FPainting; }
    // True while the label is on a designed form.
    bool Designing() const { return HasState(csDesigning); }

    // The text is clipped: ctClip, or ctDefault on a page with ClipLabels.
    bool ClipRect() const;
    // Text-alignment flags of the canvas for the two alignments.
    uint16_t AlignFlags() const;
    // Anchor point of the label in its band.
    int XPos() const;
    // The vertical anchor in the band: the top, middle or bottom of the label
    // by its alignment.
    int YPos() const;
    // RTF tab anchor (pixels in the band) and the kind of its tab stop.
    int GetTabPos() const;
    // The kind of the rich-text tab stop: left, centred or right, as the
    // horizontal alignment.
    TZeqTabAlignment GetTabKind() const;
    // A position in the band in pixels as a tab stop in twips (at least 1,
    // so that a tab at the row's start still moves to it).
    int32_t TabTwips(int x) const;
    // The text spot in a rectangle whose corner is (x, y).
    int GetXSpot(int x) const;
    // The vertical text spot in a rectangle whose top is Y: the border margin
    // below the top, the middle, the margin above the bottom, or the centre
    // of one line for laCenterVert.
    int GetYSpot(int y) const;
    // Paints the background (nothing when transparent).
    void InitPrint(TKivCanvas& canvas, const TRect& rect);
    // Draws the label's border type around Rect, with the dotted outline in
    // the design view.
    void PrintBorder(TKivCanvas& canvas, const TRect& rect);
    // The base text: background, font, alignment, angle, text, border.
    void PrintText(TKivCanvas& canvas, const TRect& rect, const QString& text);
    // Writes a tab in the label's font without underline, then Text in the
    // label's font.
    void WriteRtfText(TZeqRtfFile& rtf, const QString& text);

    // The band the label is on (its parent), or null.
    TZeqBand* Band() const;
    // The page that holds the label's band.
    TZeqPage* Page() const { return getpage(); }
    // The page found from the parent: the band's page, or a page that is the
    // parent itself; null when the label is on neither.
    TZeqPage* getpage() const;
    // The report's pixels per inch (the screen's without one).
    int PixelsPerInch() const { return GetPPI(); }
    // The resolution of the band's or the page's report in pixels per inch;
    // the screen's when the label is on neither.
    int GetPPI() const;

    // Only a band is taken (a silent abort for anything else); the label
    // joins the band's and the page's label lists.
    void SetParent(TWinControl* parent) override;
    // CM_DESIGNHITTEST: the design overlay's rulers follow the mouse (in
    // page coordinates). A new caption or font repaints the label.
    void WndProc(TMessage& message) override;
    // Something the label shows changed: it is painted again.
    virtual void LabelChanged(TPersistent* sender = nullptr);
    // Design time with AutoSize: the label takes the size of its caption.
    void AdjustBounds();
    // A label placed from a designer's palette is at least as wide as the
    // text it shows.
    void FitNewLabel();

    TZeqLabelPrintWhenEvent LabelPrintWhen;
    TZeqLabelPrintEvent OnBeforePrint;
    TZeqLabelPrintEvent OnAfterPrint;

protected:
    // The design view: the label drawn by PrintLabel on its own area.
    void Paint() override;
    // Outside the design view an own font read at another resolution keeps
    // its height in pixels at the report's.
    void Loaded() override;
    // Stores a changed value and repaints.
    template <typename T, typename V> void Change(T& field, V value)
    {
        if (field == T(value))
            return;
        field = T(value);
        LabelChanged();
    }

    TZeqClipTypes FClipType = ctDefault;
    TParentCast<TZeqPage> FPageCast;
    TParentCast<TZeqBand> FBandCast;
    TZeqVerticalAlign FVerticalAlign = laBottom;
    TZeqHorizontalAlign FHorizontalAlign = laLeft;
    bool FEndPrint = false;
    bool FFirstTime = true;
    bool FWrapText = false;
    bool FStretch = false;
    TZeqBorderType FBorderType = btNone;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TBrush> FBrushSet;
    std::unique_ptr<TPen> FPen;
    int32_t FRow = 0;
    int32_t FRtfRow = -1;
    int FRtfLineTop = 0;
    bool FRtfPrint = true;
    TZeqRotateFont FRotateFont = 0;
    TKivShadePercent FShade = spNone;
    bool FPainting = false;
    int32_t FBorderMargin = 2;
    bool FIsVisible = true;
    bool FAutoSize = false;
    bool FTransparent = true;
};

// A label that prints a variable's value through a display format, its
// caption or its lines; as a memo it lays the text out and prints it a range
// of lines at a time, so that it goes on over bands and pages.
class TZeqTVLabel : public TZeqLabel {
    KIV_PERSISTENT(TZeqTVLabel)
public:
    // A label of text: its Lines, or its variable's value.
    explicit TZeqTVLabel(TComponent* owner);
    ~TZeqTVLabel() override;

    // The variable whose value the label prints; null prints the caption or the lines. A deleted variable is dropped.
    TZeqVar* Variable() const { return FVariable; }
    void SetVariable(TZeqVar* value);
    // How the variable's value is written (DisplayFormat, SuppressNulls).
    TZeqFormat& DataFormat() { return *FDataFormat; }
    // The fixed text the label shows without a variable.
    TStringList& Lines() { return *FLines; }
    void SetLines(const TStringList& value);
    // The lines as one text, each ended by CR LF (the published Lines).
    QString LinesText() const;
    void SetLinesText(const QString& value);
    // The layout of the memo's text into lines at the label's width; made again by UpdateMemo.
    TKivMemo& KivMemo() { return *FKivMemo; }
    // The first memo line the next slice prints (0 at the start of each
    // print).
    int32_t DataRow() const { return FDataRow; }
    // The height of a memo line in percent of the font's line height, held between 25 and 300.
    TZeqWrapHeightPercent WrapHeightPercent() const { return FWrapHeightPercent; }
    void SetWrapHeightPercent(TZeqWrapHeightPercent value);
    // True: the memo's lines are justified to both edges of the label.
    bool JustifyMemo() const { return FJustifyMemo; }
    void SetJustifyMemo(bool value) { Change(FJustifyMemo, value); }
    // True: a value equal to the one printed just before it is left blank; the first value of a pass always prints.
    bool SuppressRepeats() const { return FSuppressRepeats; }
    void SetSuppressRepeats(bool value) { FSuppressRepeats = value; }
    // True: empty lines of the memo are dropped.
    bool SuppressBlankLines() const { return FSuppressBlankLines; }
    void SetSuppressBlankLines(bool value) { FSuppressBlankLines = value; }
    // True: empty lines at the memo's start and end are dropped, and a continued slice starts past empty lines.
    bool SuppressWhiteSpace() const { return FSuppressWhiteSpace; }
    void SetSuppressWhiteSpace(bool value) { FSuppressWhiteSpace = value; }
    // True: a database variable prints its field's display text, not its value through DataFormat.
    bool UseDisplayText() const { return FUseDisplayText; }
    void SetUseDisplayText(bool value) { FUseDisplayText = value; }

    // WrapText; a variable label also when its variable is of memo or blob type.
    virtual bool IsMemo();
    // Lays the memo's text out again.
    virtual void UpdateMemo();
    // Prints the next lines of the memo and returns the height used.
    int PrintMemo(TKivCanvas& canvas, const TRect& rect, int space);
    // The bottom the memo needs within Space, without drawing.
    int SpendMemo(TZeqPage* page, int space);

    void StartPrint() override;
    void Print(TZeqPage* page, int space) override;
    int SpendHeight(TZeqPage* page, int space) override;
    int PrintHeight(TZeqPage* page, int space, int taking) override;
    int PrintProgress() const override { return FDataRow; }
    // A memo writes one line per band row from its own row on, each tab
    // part of the line on a tab stop of its own.
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Defines the tab stops of the row: for a memo one per tab part of its
    // line on that row, from the label's own row on.
    void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // A memo: its first row down to the first line's foot, a line height
    // for each further line.
    void RtfRowHeights(std::vector<int>& rows) override;
    // A stretching memo continued on a new page starts a pixel down and
    // takes its border margins again.
    int RtfSplitPixels() override { return IsMemo() && FStretch ? 2 * FBorderMargin + 1 : 0; }
    // A memo's next line is written on the row of that line.
    int RtfResumeRow() override { return IsMemo() && FRtfPrint && !FEndPrint ? RtfRow() + FDataRow : -1; }
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    QString GetDataNow() override;
    QString GetDisplayText() override;

    // AutoSize and the lines of older forms are read.
    void DefineProperties(TFiler& filer) override;

protected:
    // The design view starts a fresh value: first memo line, first piece.
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    // The text of a variable: its display text for a database variable with
    // UseDisplayText, else its value through the format.
    QString VariableText();
    // The variable is bound and active (initialized first when needed).
    bool VariableActive();

    TZeqVar* FVariable = nullptr;
    int32_t FDataRow = 0;
    TZeqWrapHeightPercent FWrapHeightPercent = 100;
    std::unique_ptr<TKivMemo> FKivMemo;
    bool FJustifyMemo = false;
    std::unique_ptr<TZeqFormat> FDataFormat;
    bool FSuppressRepeats = false;
    std::unique_ptr<TStringList> FLines;
    bool FSuppressBlankLines = false;
    bool FSuppressWhiteSpace = false;
    bool FUseDisplayText = false;

private:
    // A continuation on a page with nothing on it takes at least one line.
    bool FForceLine = false;
    // The value printed last in this run, for SuppressRepeats.
    bool FHasPrinted = false;
    std::array<int, 3> FRepeatKey{};
    int PrintMemoOn(TKivCanvas* canvas, const TRect& rect, int space);
};

// A label bound to a variable.
class TZeqvarlabel : public TZeqTVLabel {
    KIV_PERSISTENT(TZeqvarlabel)
public:
    // A label showing fixed text (Caption) or a variable.
    explicit TZeqvarlabel(TComponent* owner) : TZeqTVLabel(owner) {}
    bool IsMemo() override;
};

// A label of fixed text.
class TZeqTextLabel : public TZeqTVLabel {
    KIV_PERSISTENT(TZeqTextLabel)
public:
    // A label of fixed text: its caption, else its first line.
    explicit TZeqTextLabel(TComponent* owner) : TZeqTVLabel(owner) {}
    // Written to a form text, the label asks its band (ZM_LABELREWRITE,
    // posted) to make it a variable label on the clipboard.
    void DefineProperties(TFiler& filer) override;
};

// Draws a cross or a tick when its variable is true.
class TZeqCheckLabel : public TZeqLabel {
    KIV_PERSISTENT(TZeqCheckLabel)
public:
    // A check box of 12 by 12 pixels, checked without a variable, in its
    // parent's colour.
    explicit TZeqCheckLabel(TComponent* owner);
    // The variable whose value decides the check mark; without one the mark always shows.
    // A deleted variable is dropped.
    TZeqVar* Variable() const { return FVariable; }
    void SetVariable(TZeqVar* value);
    // Whether a true value is drawn as a cross or as a tick.
    TZeqCheckStyle CheckStyle() const { return FCheckStyle; }
    void SetCheckStyle(TZeqCheckStyle value) { Change(FCheckStyle, value); }
    // The value the label shows: true without a variable.
    bool Checked();
    // Writes "Y" or "N" on its row, with its own tab stop.
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Defines nothing: PrintRtf defines its own tab stop as it writes.
    void PrintTab(TZeqPage*, TZeqRtfFile*, int) override {}
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    QString GetDisplayText() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TZeqVar* FVariable = nullptr;
    TZeqCheckStyle FCheckStyle = csCross;
};

// One figure of a total variable at a level.
class TZeqTotalvarLabel : public TZeqLabel {
    KIV_PERSISTENT(TZeqTotalvarLabel)
public:
    // A label showing a total variable's figure for its band's level.
    explicit TZeqTotalvarLabel(TComponent* owner);
    ~TZeqTotalvarLabel() override;
    // The total variable it shows.
    TZeqTotalvar* TotalVariable() const { return FTotalVariable; }
    void SetTotalVariable(TZeqTotalvar* value);
    // The level whose total it shows, when not AutoLevel.
    TZeqLevel* Level() const { return FLevel; }
    void SetLevel(TZeqLevel* value);
    // True: the level is its band's update level.
    bool AutoLevel() const { return FAutoLevel; }
    void SetAutoLevel(bool value) { FAutoLevel = value; }
    // Which figure it shows: sum, count, highest, lowest, average or last value.
    TZeqTotalType TotalType() const { return FTotalType; }
    void SetTotalType(TZeqTotalType value) { FTotalType = value; }
    // How the figure is written (DisplayFormat).
    TZeqFloatFormat& DataFormat() { return *FDataFormat; }
    // The level the label reads: its band's update level with AutoLevel
    // (or without a level of its own), else Level.
    TZeqLevel* UsedLevel() const;
    // AutoSize of older forms is read and dropped.
    void DefineProperties(TFiler& filer) override;
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    QString GetDataNow() override;
    QString GetDisplayText() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Where the label prints, for messages: its group and the group's value.
    QString PrintedWhere() const;
    TZeqTotalvar* FTotalVariable = nullptr;
    bool FAutoLevel = true;
    TZeqLevel* FLevel = nullptr;
    TZeqTotalType FTotalType = ttSum;
    std::unique_ptr<TZeqFloatFormat> FDataFormat;
};

// ---- Graphic and special labels. None of them writes anything into
// rich-text output: PrintRtf ends the label, PrintTab does nothing.

enum TZeqLineType : uint8_t { ltHorizontal, ltVertical, ltDiagonalLeft, ltDiagonalRight };
// The figure a shape label draws.
enum TZeqShapeType : uint8_t { zstCircle, zstEllipse, zstRectangle, zstRoundRect, zstRoundSquare, zstSquare };
// The bar code a bar code label draws: Code 39 or interleaved 2 of 5.
enum TZeqBarCodeType : uint8_t { bct3of9, bct2of5 };
// Whether a bar code runs down the label (bdVertical) or across it
// (bdHorizontal).
enum TZeqDirection : uint8_t { bdVertical, bdHorizontal };
// The names of the line types (ltHorizontal, ltVertical, ltDiagonalLeft,
// ltDiagonalRight) by which form files write them.
const TEnumInfo& ZeqLineTypeInfo();
// The names of the shapes (zstCircle to zstSquare) by which form files write
// them.
const TEnumInfo& ZeqShapeTypeInfo();
// The names of the bar codes (bct3of9, bct2of5) by which form files write
// them.
const TEnumInfo& ZeqBarCodeTypeInfo();
// The names of the bar code directions (bdVertical, bdHorizontal) by which
// form files write them.
const TEnumInfo& ZeqDirectionInfo();

// The label, the canvas it draws on and its rectangle there.
using TZeqOnDrawEvent = TEvent<TZeqLabel*, TKivCanvas*, TRect>;

// A horizontal, vertical or diagonal line in the pen's colour and width.
class TZeqLine : public TZeqLabel {
    KIV_PERSISTENT(TZeqLine)
public:
    // A horizontal line at the label's bottom, 65 by 17 pixels.
    explicit TZeqLine(TComponent* owner);
    // Horizontal or vertical (placed by the alignments, as wide as the pen) or a diagonal from either top corner.
    TZeqLineType LineType() const { return FLineType; }
    void SetLineType(TZeqLineType value) { Change(FLineType, value); }
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Defines nothing: a line writes nothing into rich-text output.
    void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    bool RtfText() const override { return false; }

private:
    TZeqLineType FLineType = ltHorizontal;
};

// A circle, ellipse, rectangle, rounded rectangle, rounded square or square
// drawn with Pen and filled with Brush.
class TZeqShape : public TZeqLabel {
    KIV_PERSISTENT(TZeqShape)
public:
    // A rectangle of 65 by 17 pixels.
    explicit TZeqShape(TComponent* owner);
    // The figure drawn; a circle, rounded square or square takes the smaller side and is centred in the label.
    TZeqShapeType ShapeType() const { return FShapeType; }
    void SetShapeType(TZeqShapeType value) { Change(FShapeType, value); }
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Defines nothing: a shape writes nothing into rich-text output.
    void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    bool RtfText() const override { return false; }

private:
    TZeqShapeType FShapeType = zstRectangle;
};

// A picture from its own Picture or from a graphic or blob variable, drawn
// at its natural size or stretched into the label. Picture bytes that no
// decoder takes print no picture; the failure goes to the application's
// exception handler.
class TZeqImageLabel : public TZeqLabel {
    KIV_PERSISTENT(TZeqImageLabel)
public:
    // A label with an empty picture and no variable.
    explicit TZeqImageLabel(TComponent* owner);
    ~TZeqImageLabel() override;

    // A graphic or blob variable whose bytes are the image; otherwise Picture prints.
    // A deleted variable is dropped.
    TZeqVar* Variable() const { return FVariable; }
    void SetVariable(TZeqVar* value);
    // The picture printed when there is no image variable; a form file holds it.
    TPicture& Picture() { return *FPicture; }
    const TPicture& Picture() const { return *FPicture; }
    // Holds a copy of the picture.
    void SetPicture(const TPicture& value);
    // True: the image is centred in the label (also the kept-aspect image when stretched).
    bool Center() const { return FCenter; }
    void SetCenter(bool value) { Change(FCenter, value); }
    // True: a stretched image keeps its proportions within the label.
    bool KeepAspect() const { return FKeepAspect; }
    // Sets KeepAspect and repaints.
    void SetAspect(bool value) { Change(FKeepAspect, value); }
    // True: the border is drawn around a stretched image's own area rather
    // than around the label.
    bool KeepBorderAspect() const { return FKeepBorderAspect; }
    // Sets KeepBorderAspect and repaints.
    void SetBorderAspect(bool value) { Change(FKeepBorderAspect, value); }

    // Loads the image to print: the variable's bytes (after a graphic-field
    // header) or the picture's, as a bitmap kept as stored or as a decoded
    // graphic. ImageError tells why bytes gave no image (empty when there
    // were none or they loaded).
    void UpdateImage();
    // True once UpdateImage found bytes that load as a bitmap or a picture.
    bool HasImage() const;
    // Natural size of the loaded image in the label's pixels (0 without one).
    int ImageWidth() const;
    // Natural height of the loaded image in the label's pixels (0 without
    // one).
    int ImageHeight() const;
    // Why the last bytes gave no image (too large, not a picture); empty when
    // there were none or they loaded.
    const QString& ImageError() const { return FImageError; }
    // Where a stretched image goes in Rect (aspect kept and centred as set).
    TRect StretchTarget(const TRect& rect) const;

    void StartPrint() override;
    int SpendHeight(TZeqPage* page, int space) override;
    int PrintHeight(TZeqPage* page, int space, int taking) override;
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Defines nothing: an image writes nothing into rich-text output.
    void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    bool RtfText() const override { return false; }
    QString GetDisplayText() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    int ImageBottom() const;

    TZeqVar* FVariable = nullptr;
    std::unique_ptr<TPicture> FPicture;
    std::unique_ptr<TGraphic> FData;
    bool FCenter = false;
    bool FKeepAspect = false;
    bool FKeepBorderAspect = false;
    std::unique_ptr<TMemoryStream> FImageStream;
    std::unique_ptr<TKivBitmap> FKivBitmap;
    QString FImageError;
};

// A vertical bar over the whole printed height of its band, on every page
// a stretching band takes. It never makes a band taller.
class TZeqVerticalDivider : public TZeqLabel {
    KIV_PERSISTENT(TZeqVerticalDivider)
public:
    // A black divider one pixel wide, over its band's height.
    explicit TZeqVerticalDivider(TComponent* owner);
    // The width of the bar in pixels; 0 draws a hairline. The label is one pixel wider.
    int32_t DividerWidth() const { return FDividerWidth; }
    void SetDividerWidth(int32_t value);
    // The colour of the bar.
    TColor DividerColor() const { return FDividerColor; }
    void SetDividerColor(TColor value) { Change(FDividerColor, value); }

    // Only the left edge is taken: the divider stands from the band's top
    // to its bottom, DividerWidth + 1 wide.
    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(TWinControl* parent) override;
    int SpendHeight(TZeqPage* page, int space) override;
    int PrintHeight(TZeqPage* page, int space, int taking) override;
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Defines nothing: a divider writes nothing into rich-text output.
    void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    bool RtfText() const override { return false; }

private:
    int32_t FDividerWidth = 1;
    TColor FDividerColor = clBlack;
};

// A variable's text as a Code 39 or interleaved 2 of 5 bar code.
class TZeqBarCodeLabel : public TZeqLabel {
    KIV_PERSISTENT(TZeqBarCodeLabel)
public:
    // A horizontal Code 39 label with bars one and three pixels wide, drawn
    // with a solid black brush.
    explicit TZeqBarCodeLabel(TComponent* owner);
    ~TZeqBarCodeLabel() override;

    // The variable whose text is coded; without one, or while it is inactive, the caption prints.
    // A deleted variable is dropped.
    TZeqVar* Variable() const { return FVariable; }
    void SetVariable(TZeqVar* value);
    // Whether the code runs across the label (bdHorizontal) or down it (bdVertical).
    TZeqDirection Direction() const { return FDirection; }
    void SetDirection(TZeqDirection value) { Change(FDirection, value); }
    // The width of a narrow bar: pixels, or thousandths of an inch with WidthInInches_1000.
    int32_t NarrowWidth() const { return FNarrowWidth; }
    void SetNarrowWidth(int32_t value) { Change(FNarrowWidth, value); }
    // The width of a wide bar: pixels, or thousandths of an inch with WidthInInches_1000.
    int32_t WideWidth() const { return FWideWidth; }
    void SetWideWidth(int32_t value) { Change(FWideWidth, value); }
    // The brush the bars are filled with; the label holds a copy of one set.
    TBrush& BarCodeBrush() { return *FBarCodeBrush; }
    void SetBarCodeBrush(const TBrush& value);
    // The code: Code 39 (bct3of9) or interleaved 2 of 5 (bct2of5).
    TZeqBarCodeType BarCodeType() const { return FBarCodeType; }
    void SetBarCodeType(TZeqBarCodeType value) { Change(FBarCodeType, value); }
    // True: NarrowWidth and WideWidth are thousandths of an inch, converted at the canvas's resolution; false: pixels.
    bool WidthInInches_1000() const { return FWidthInInches_1000; }
    void SetWidthInInches_1000(bool value) { FWidthInInches_1000 = value; }

    // The text coded: the variable's text with the letters a to z in upper case.
    QString BarData();
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Defines nothing: a bar code writes nothing into rich-text output.
    void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    bool RtfText() const override { return false; }
    QString GetDisplayText() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool VariableActive();

    TZeqVar* FVariable = nullptr;
    TZeqDirection FDirection = bdHorizontal;
    int32_t FNarrowWidth = 1;
    int32_t FWideWidth = 3;
    std::unique_ptr<TBrush> FBarCodeBrush;
    TZeqBarCodeType FBarCodeType = bct3of9;
    bool FWidthInInches_1000 = false;
};

// Whatever its OnDraw handler (or a subclass's DrawLabel) draws, between
// the background and the border.
class TZeqCustomLabel : public TZeqLabel {
    KIV_PERSISTENT(TZeqCustomLabel)
public:
    // A label that draws through OnDraw.
    explicit TZeqCustomLabel(TComponent* owner) : TZeqLabel(owner) {}
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    // Draws the label's content into Rect on Canvas, after the background and
    // before the border; the base calls OnDraw when one is set. Subclasses
    // override it.
    virtual void DrawLabel(TKivCanvas& canvas, const TRect& rect, int space);
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Defines nothing: a custom label writes nothing into rich-text output.
    void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    bool RtfText() const override { return false; }

    TZeqOnDrawEvent OnDraw;
};

} // namespace kiv
