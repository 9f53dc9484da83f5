#pragma once
// The rich-text label: prints the rich text (RTF, or plain text) a report
// variable holds. It measures how much of the text fits the room of a band
// with a TKivRtfDraw of its own, draws exactly that range through the
// canvas, and goes on with the rest on the next page when it stretches, as
// memo labels do. It writes nothing into rich-text output.
#include "report/ZeqCtrl.h"

#include <memory>

namespace kiv {

class TKivRtfDraw;
class TZeqVar;

// A label that prints rich text, from a variable or its own.
class TZeqRichTextLabel : public TZeqLabel {
    KIV_PERSISTENT(TZeqRichTextLabel)
public:
    // A label with the parent's colour, no variable and a fresh measuring
    // object; it keeps 20 pixels free below its text.
    explicit TZeqRichTextLabel(TComponent* owner);
    ~TZeqRichTextLabel() override;

    // The variable whose text the label prints, or null (the label then shows
    // "Fill in variable."); let go when the variable is freed.
    TZeqVar* Variable() const { return FVariable; }
    // Stores the reference and shows it in the caption.
    void SetVariable(TZeqVar* value);
    // Pixels kept free below the text inside the label.
    int32_t BottomMargin() const { return FBottomMargin; }
    void SetBottomMargin(int32_t value) { FBottomMargin = value; }
    // The label's font is the format of text that sets none of its own.
    bool SetDefaultFont() const { return FSetDefaultFont; }
    // Sets whether the label's font is the format of unformatted text.
    void SetSetDefaultFont(bool value) { FSetDefaultFont = value; }
    // The measuring object; its Position is the first character not yet printed.
    TKivRtfDraw& RtfDraw() { return *FRtfDraw; }

    void StartPrint() override;
    void Print(TZeqPage* page, int space) override;
    int SpendHeight(TZeqPage* page, int space) override;
    int PrintHeight(TZeqPage* page, int space, int taking) override;
    void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    // Does nothing: the label sets no tab stops in rich-text output.
    void PrintTab(TZeqPage* page, TZeqRtfFile* rtf, int printRow) override;
    bool RtfText() const override { return false; }
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    QString GetDataNow() override;
    QString GetDisplayText() override;

    // Prints the next piece of the text into Rect with Space pixels of room
    // and returns the height it takes.
    int PrintMemo(TKivCanvas& canvas, const TRect& rect, int space);

protected:
    // The design view: a fresh measuring object, the text from the start.
    void Paint() override;
    void DefineProperties(TFiler& filer) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    // A new measuring object with the label's font.
    void RenewRtfDraw();
    // The variable is bound and active (initialized first when needed).
    bool VariableActive();
    void LoadText();
    int PrintMemoOn(TKivCanvas* canvas, const TRect& rect, int space);

    TZeqVar* FVariable = nullptr;
    std::unique_ptr<TKivRtfDraw> FRtfDraw;
    int32_t FBottomMargin = 20;
    bool FSetDefaultFont = false;
    // This piece takes at least one line (the first piece, or a page with
    // nothing on it yet).
    bool FForceLine = false;
};

} // namespace kiv
