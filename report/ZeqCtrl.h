#pragma once
// Printable controls: the label base class with the band-to-label print
// protocol, and the border painter that labels, bands and the page share.
// The kinds of label (text, memo, total, check, graphic ...) derive from
// TZeqLabel and override the protocol's virtual operations.
#include "output/KivTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Controls.h"

#include <QString>

namespace kiv {

class TKivCanvas;
class TZeqBand;
class TZeqPage;
class TZeqRtfFile;
class TZeqLabel;
struct TEnumInfo;

enum TZeqBorderType : uint8_t { btNone, btSingle, btUnderLine, btSmall };
const TEnumInfo& ZeqBorderTypeInfo();
const TEnumInfo& KivShadePercentInfo();

using TZeqLabelPrintWhenEvent = TEvent<TZeqLabel*, bool&>;
using TZeqLabelPrintEvent = TEvent<TZeqLabel*>;

// Draws a border of the type around Rect with one-pixel strips of the
// canvas brush; Outline adds the dotted frame of the design view for the
// types that show nothing there.
void ZeqDrawBorder(TKivCanvas& canvas, const TRect& rect, TZeqBorderType borderType, bool outline);

class TZeqLabel : public TGraphicControl {
    KIV_PERSISTENT(TZeqLabel)
public:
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
    // Rich-text output: the base writes nothing and ends.
    virtual void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow);
    virtual void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow);
    // Draws the label into Rect (printing and the design view).
    virtual void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space);
    // The text the label prints now; the base gives GetDisplayText.
    virtual QString GetDataNow();
    // The text shown when nothing else is known: the caption.
    virtual QString GetDisplayText();

    // IsVisible, not EndPrint, and the print-when handler's answer (preset
    // false; a handler that raises counts as false).
    bool PrintOk() { return GetPrintOk(); }
    virtual bool GetPrintOk();
    // Fire OnBeforePrint / OnAfterPrint; a handler's exception goes to the
    // application's exception handler.
    void BeforePrint();
    void AfterPrint();

    bool EndPrint() const { return FEndPrint; }
    void SetEndPrint(bool value) { FEndPrint = value; }
    bool IsVisible() const { return FIsVisible; }
    void SetIsVisible(bool value) { FIsVisible = value; }
    bool Stretch() const { return FStretch; }
    virtual void SetStretch(bool value);
    int32_t Row() const { return FRow; }
    void SetRow(int32_t value) { FRow = value; }
    bool RtfPrint() const { return FRtfPrint; }
    void SetRtfPrint(bool value) { FRtfPrint = value; }
    TZeqBorderType BorderType() const { return FBorderType; }
    virtual void SetBorderType(TZeqBorderType value);

    // The band the label is on (its parent), or null.
    TZeqBand* Band() const;
    // The page that holds the label's band.
    TZeqPage* Page() const { return getpage(); }
    TZeqPage* getpage() const;
    // The report's pixels per inch (the screen's without one).
    int PixelsPerInch() const { return GetPPI(); }
    int GetPPI() const;

    // Only a band is taken (a silent abort for anything else); the label
    // joins the band's and the page's label lists.
    void SetParent(TWinControl* parent) override;

    TZeqLabelPrintWhenEvent LabelPrintWhen;
    TZeqLabelPrintEvent OnBeforePrint;
    TZeqLabelPrintEvent OnAfterPrint;

protected:
    bool FEndPrint = false;
    bool FIsVisible = true;
    bool FStretch = false;
    int32_t FRow = 0;
    bool FRtfPrint = true;
    TZeqBorderType FBorderType = btNone;
};

} // namespace kiv
