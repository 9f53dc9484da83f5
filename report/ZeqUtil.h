#pragma once
// Naming of the components the engine and the designer create, a few string
// tests, and conversion between the measurement units of page setups.
#include <QString>
#include <cstdint>

namespace kiv {

class TComponent;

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
// S without its trailing blanks.
QString ZeqRightTrim(const QString& s);

// Conversions between inches, millimetres and centimetres.
class TZeqUnitMaster {
public:
    virtual ~TZeqUnitMaster() = default;
    // From the given unit to inches, millimetres, centimetres.
    virtual double ToIn(double value, TZeqUnits from);
    virtual double ToMM(double value, TZeqUnits from);
    virtual double ToCM(double value, TZeqUnits from);
    // From inches, millimetres, centimetres to the given unit.
    virtual double InTo(double value, TZeqUnits uto);
    virtual double MMTo(double value, TZeqUnits uto);
    virtual double CMTo(double value, TZeqUnits uto);
    double UnitToUnit(double value, TZeqUnits from, TZeqUnits uto);
};

} // namespace kiv
