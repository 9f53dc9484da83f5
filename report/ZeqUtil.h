#pragma once
// Naming of the components the engine and the designer create, a few string
// tests, conversion between the measurement units of page setups, and the
// rulers of the design view.
#include "platform/vcl/ExtCtrls.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

class TComponent;
class TZeqPage;

// The units of a page setup's lengths: inches, millimetres or centimetres.
enum TZeqUnits : uint8_t { unitInches, unitMiliMeters, unitCentiMeters };

// A class name without its "TZeq" prefix, or else without its leading "T".
QString ZeqStripFirst(const QString& s);
// S (stripped when asked) with every character that may not stand at its
// place in an identifier replaced by "_"; the length never changes.
QString ZeqMakeValidIDent(const QString& s, bool stripFirst);
// Gives the component the name; false when the name is blank, no
// identifier, or refused by the component.
bool ZeqSetComponentName(TComponent* component, const QString& name);
// Names the component after Base: Base itself when free, else Base1, Base2
// and so on. False, and no name, when Base makes no identifier. Raises
// Exception when the component refuses a name that no other component
// holds, since no number would then help.
bool ZeqAutoSetComponentName(TComponent* component, const QString& base, bool stripFirst);
// True for empty text and text of blanks (character 32) only.
bool ZeqEmpty(const QString& s);
// A number that changes with every run a report starts (ZeqRunStarted), so
// that what is told once per run can tell runs apart.
int ZeqRunNumber();
// Tells that a report starts a run: ZeqRunNumber changes.
void ZeqRunStarted();
// S without its trailing blanks.
QString ZeqRightTrim(const QString& s);

// Conversions between inches, millimetres and centimetres.
class TZeqUnitMaster {
public:
    virtual ~TZeqUnitMaster() = default;
    // Value in the unit From as inches.
    virtual double ToIn(double value, TZeqUnits from);
    // Value in the unit From as millimetres.
    virtual double ToMM(double value, TZeqUnits from);
    // Value in the unit From as centimetres.
    virtual double ToCM(double value, TZeqUnits from);
    // Value in inches as the unit Uto.
    virtual double InTo(double value, TZeqUnits uto);
    // Value in millimetres as the unit Uto.
    virtual double MMTo(double value, TZeqUnits uto);
    // Value in centimetres as the unit Uto.
    virtual double CMTo(double value, TZeqUnits uto);
    // Value in the unit From converted to the unit Uto.
    double UnitToUnit(double value, TZeqUnits from, TZeqUnits uto);
};

// A scale in inches, millimetres or centimetres along a panel, with a
// one-pixel hairline that follows the mouse. Horizontal rulers run to the
// right with ticks from the bottom edge, vertical ones downwards with ticks
// from the right edge.
class TZeqRuler : public TCustomPanel {
    KIV_PERSISTENT(TZeqRuler)
public:
    // A horizontal ruler in inches at the screen's resolution.
    explicit TZeqRuler(TComponent* owner);
    ~TZeqRuler() override;

    // True: the ruler runs downwards (ticks from its right edge); false: to the right (from its bottom edge).
    bool Vertical() const { return FVertical; }
    void SetVertical(bool value) { FVertical = value; }
    // Screen pixels per inch of the report designed.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int value) { FPixelsPerInch = value; }
    // The unit the scale is marked in.
    TZeqUnits Units() const { return FUnits; }
    void SetUnits(TZeqUnits value) { FUnits = value; }
    // The unit converter of the scale.
    TZeqUnitMaster& Um() { return *FUM; }
    // Where the scale's zero lies from the ruler's start (the page's scroll position).
    int StartPixels() const { return FStartPixels; }
    void SetStartPixels(int value) { FStartPixels = value; }
    // True: UpdateHair draws the hairline; false: it is not shown.
    bool ShowCrossHair() const { return FShowCrossHair; }
    void SetShowCrossHair(bool value) { FShowCrossHair = value; }
    // The hairline's place along the ruler, in pixels.
    int CrossHairPosition() const { return FCrossHairPosition; }
    void SetCrossHairPosition(int value) { FCrossHairPosition = value; }

    // Moves the hairline to Position: the old line is repainted away, the
    // new one drawn in white while ShowCrossHair is set.
    void UpdateHair(int position);

protected:
    void Paint() override;

private:
    TRect HairRect(int position) const;

    bool FVertical = false;
    int FPixelsPerInch;
    TZeqUnits FUnits = unitInches;
    std::unique_ptr<TZeqUnitMaster> FUM;
    int FStartPixels = 0;
    bool FShowCrossHair = true;
    int FCrossHairPosition = 0;
    // The hairline is drawn (set by UpdateHair).
    bool FHairDrawn = false;
};

// The panel left of a report's first page holding one vertical ruler per
// band of the page, each standing beside its band.
class TZeqRulerContainer : public TCustomPanel {
    KIV_PERSISTENT(TZeqRulerContainer)
public:
    // An empty ruler panel in inches at the screen's resolution.
    explicit TZeqRulerContainer(TComponent* owner);
    ~TZeqRulerContainer() override;

    // The report's first page when the parent is a report with a page.
    TZeqPage* GetPage() const;
    // Stands beside the page at its height and brings the rulers to its bands.
    void UpdateRulers();
    // Given to every ruler (and to rulers made later); no repaint.
    void SetPixelsPerInch(int value);
    // Given to every ruler (and to rulers made later): the unit of the
    // scales; no repaint.
    void SetUnits(TZeqUnits value);
    // A setting kept with the container; the rulers' hairlines do not read it.
    bool ShowCrossHair() const { return FShowCrossHair; }
    void SetShowCrossHair(bool value) { FShowCrossHair = value; }
    // The hairline's vertical place in the container in pixels, as UpdateHair set it last.
    int CrossHairPosition() const { return FCrossHairPosition; }
    void SetCrossHairPosition(int value) { FCrossHairPosition = value; }
    // Moves the hairline to the vertical position Position in the container.
    // It leaves the ruler it was in and is drawn in the ruler under Position.
    void UpdateHair(int position);

    // The vertical rulers, one per band of the page.
    const std::vector<TZeqRuler*>& Rulers() const { return FRulers; }
    // The last ruler whose top <= Y <= its bottom, or null.
    TZeqRuler* RulerAt(int y) const;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::vector<TZeqRuler*> FRulers;
    bool FShowCrossHair = true;
    int FCrossHairPosition = 0;
    int FPixelsPerInch;
    TZeqUnits FUnits = unitInches;
};

} // namespace kiv
