/*
 * Names components, tests and trims blank text, converts lengths between inches, millimetres and
 * centimetres, and draws the design view's rulers. ZeqAutoSetComponentName makes a stem with
 * ZeqMakeValidIDent, then tries the stem and numbered variants through TrySetName until the
 * component takes one. TZeqUnitMaster converts through fixed factors, and UnitToUnit picks the
 * converter from the source unit. TZeqRulerContainer reads the first page of its parent report,
 * keeps one vertical TZeqRuler per band in FRulers (pruned in Notification), and passes the
 * hairline to the ruler under the position. A file-level counter numbers the runs.
 */
#include "report/ZeqUtil.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqRep.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// Only ASCII letters and the underscore are accepted, so any other letter becomes "_".
bool IsFirstIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

bool IsIdentChar(QChar c) { return IsFirstIdentChar(c) || (c.unicode() >= '0' && c.unicode() <= '9'); }

} // namespace

QString ZeqStripFirst(const QString& s)
{
    // "> 4" keeps a bare "TZeq" whole: "TZeqBand" gives "Band", "TLabel" gives "Label", and "T"
    // stays "T".
    if (s.size() > 4 && s.startsWith(QLatin1String("TZEQ"), Qt::CaseInsensitive))
        return s.mid(4);
    if (s.size() > 1 && (s.at(0) == QLatin1Char('T') || s.at(0) == QLatin1Char('t')))
        return s.mid(1);
    return s;
}

QString ZeqMakeValidIDent(const QString& s, bool stripFirst)
{
    QString r = stripFirst ? ZeqStripFirst(s) : s;
    // Each bad character is replaced in place, so "3d-Box" becomes "_d_Box".
    for (qsizetype i = 0; i < r.size(); ++i)
        if (!(i == 0 ? IsFirstIdentChar(r.at(i)) : IsIdentChar(r.at(i))))
            r[i] = QLatin1Char('_');
    return r;
}

namespace {

// Sets the name; on refusal returns false with the reason.
bool TrySetName(TComponent* component, const QString& name, QString& reason)
{
    // Blank or invalid names are refused before SetName is even tried.
    if (ZeqEmpty(name) || !IsValidIdent(name, false)) {
        reason = QStringLiteral("not a valid identifier");
        return false;
    }
    // Every exception is turned into the reason text, so callers see only false.
    try {
        component->SetName(name);
    } catch (const Exception& e) {
        reason = e.Message();
        return false;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
        return false;
    } catch (...) {
        reason = QStringLiteral("unknown error");
        return false;
    }
    return true;
}

} // namespace

bool ZeqSetComponentName(TComponent* component, const QString& name)
{
    QString reason;
    // A null component gives false without any attempt.
    return component && TrySetName(component, name, reason);
}

bool ZeqAutoSetComponentName(TComponent* component, const QString& base, bool stripFirst)
{
    const QString stem = ZeqMakeValidIDent(base, stripFirst);
    if (!component || ZeqEmpty(stem) || !IsValidIdent(stem, false))
        return false;
    // n = 0 tries the bare stem; then "Label" is followed by "Label1", "Label2" and so on.
    for (int64_t n = 0;; ++n) {
        const QString name = n == 0 ? stem : stem + QString::number(n);
        QString reason;
        if (TrySetName(component, name, reason))
            return true;
        // Only a name held by another component is worth a new number; the
        // owner holds finitely many, so the search ends.
        TComponent* owner = component->Owner();
        TComponent* holder = owner ? owner->FindComponent(name) : nullptr;
        // The loop goes on only when another component holds the name; any other refusal raises
        // with the reason.
        if (!holder || holder == component)
            throw Exception(QStringLiteral("Cannot name the %1 component \"%2\": %3")
                                .arg(component->ClassName(), name, reason));
    }
}

// Only character 32 counts as blank, so a tab makes the text non-empty.
bool ZeqEmpty(const QString& s)
{
    for (QChar c : s)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

QString ZeqRightTrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// Uses 25.4 mm and 2.54 cm per inch, so 50.8 mm gives 2 in; a unit outside the enum gives 0.
double TZeqUnitMaster::ToIn(double value, TZeqUnits from)
{
    switch (from) {
    case unitInches: return value;
    case unitMiliMeters: return value / 25.4;
    case unitCentiMeters: return value / 2.54;
    }
    return 0;
}

double TZeqUnitMaster::ToMM(double value, TZeqUnits from)
{
    switch (from) {
    case unitInches: return value * 25.4;
    case unitMiliMeters: return value;
    case unitCentiMeters: return value * 10;
    }
    return 0;
}

double TZeqUnitMaster::ToCM(double value, TZeqUnits from)
{
    switch (from) {
    case unitInches: return value * 2.54;
    case unitMiliMeters: return value / 10;
    case unitCentiMeters: return value;
    }
    return 0;
}

double TZeqUnitMaster::InTo(double value, TZeqUnits uto)
{
    switch (uto) {
    case unitInches: return value;
    case unitMiliMeters: return value * 25.4;
    case unitCentiMeters: return value * 2.54;
    }
    return 0;
}

double TZeqUnitMaster::MMTo(double value, TZeqUnits uto)
{
    switch (uto) {
    case unitInches: return value / 25.4;
    case unitMiliMeters: return value;
    case unitCentiMeters: return value / 10;
    }
    return 0;
}

double TZeqUnitMaster::CMTo(double value, TZeqUnits uto)
{
    switch (uto) {
    case unitInches: return value / 2.54;
    case unitMiliMeters: return value * 10;
    case unitCentiMeters: return value;
    }
    return 0;
}

// For example, 1 cm to millimetres goes through CMTo and gives 10.
double TZeqUnitMaster::UnitToUnit(double value, TZeqUnits from, TZeqUnits uto)
{
    switch (from) {
    case unitInches: return InTo(value, uto);
    case unitMiliMeters: return MMTo(value, uto);
    case unitCentiMeters: return CMTo(value, uto);
    }
    return 0;
}

// ---- Rulers

const TClassInfo& TZeqRuler::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqRuler>(QStringLiteral("TZeqRuler"), &TCustomPanel::StaticClassInfo()).Creatable();
    return info;
}

// The resolution is taken from the screen once, at construction.
TZeqRuler::TZeqRuler(TComponent* owner)
    : TCustomPanel(owner), FPixelsPerInch(Screen().PixelsPerInch()), FUM(std::make_unique<TZeqUnitMaster>())
{
    SetBevelInner(TPanelBevel::bvLowered);
    SetBevelOuter(TPanelBevel::bvRaised);
    SetBevelWidth(1);
    SetParentBackground(false);
}

TZeqRuler::~TZeqRuler() = default;

void TZeqRuler::Paint()
{
    TCustomPanel::Paint();
    TCanvas& c = Canvas();
    // b is pixels per labelled step; at 96 ppi it is 96 for inches and about 37.8 for centimetres.
    // For millimetres 96/25.4 is about 3.78, times 10, so the labels read 0, 10, 20 over about
    // 37.8 px each. k gives 8 sub-ticks per inch and 6 per step in either metric unit.
    double b = FPixelsPerInch / FUM->InTo(1, FUnits);
    int k = 5;
    switch (FUnits) {
    case unitInches: k = 8; break;
    case unitMiliMeters:
        k = 6;
        b = b * 10;
        break;
    case unitCentiMeters: k = 6; break;
    }
    // A zero resolution gives b = 0, and an unknown unit divides by 0; either way the scale is
    // skipped and only the hairline is drawn.
    if (std::isfinite(b) && b > 0) {
        c.Pen().SetWidth(1);
        c.Pen().SetColor(clBlack);
        c.Pen().SetStyle(TPenStyle::psSolid);
        c.Font().SetName(QStringLiteral("Arial"));
        c.Font().SetSize(7);
        const int w = Width(), h = Height();
        const double length = FVertical ? double(h) + FStartPixels : double(w) + std::abs(double(FStartPixels));
        // Steps past the end are off the ruler; the bound keeps a tiny scale finite.
        const double steps = std::clamp(length / b, 0.0, 100000.0);
        const int n = int(Round(steps));
        for (int s = 0; s <= n; ++s) {
            const QString label = QString::number(FUnits == unitMiliMeters ? s * 10 : s);
            // Each label sits 3 px past its step's main tick.
            const int p = int(Round(s * b + 3 + FStartPixels));
            if (FVertical)
                c.TextOut(4, p, label);
            else
                c.TextOut(p, 2, label);
            // i = 0 draws a full-length tick, i = k/2 a half tick, and the rest quarter ticks;
            // with k = 8, i = 4 is the half-inch mark. i = k falls on the next step's start.
            for (int i = 0; i <= k; ++i) {
                const int t = int(Round(s * b + FStartPixels + i * b / k));
                if (FVertical) {
                    c.MoveTo(w, t);
                    c.LineTo(i == 0 ? 0 : i == k / 2 ? w / 2 : w - w / 4, t);
                } else {
                    c.MoveTo(t, h);
                    c.LineTo(t, i == 0 ? 0 : i == k / 2 ? h / 2 : h - h / 4);
                }
            }
        }
    }
    // The hairline is a white one-pixel rectangle, painted only while UpdateHair has marked it
    // drawn.
    if (FShowCrossHair && FHairDrawn) {
        c.Brush().SetStyle(TBrushStyle::bsSolid);
        c.Brush().SetColor(clWhite);
        c.FillRect(HairRect(FCrossHairPosition));
    }
}

TRect TZeqRuler::HairRect(int position) const
{
    if (FVertical)
        return TRect{0, position, Width(), position + 1};
    // Only the horizontal hairline is moved by StartPixels.
    return TRect{position + FStartPixels, 0, position + FStartPixels + 1, Height()};
}

void TZeqRuler::UpdateHair(int position)
{
    // The old place is repainted only when the position changes; the new line itself is drawn by
    // Paint.
    if (position != FCrossHairPosition) {
        InvalidateRect(HairRect(FCrossHairPosition));
        FCrossHairPosition = position;
    }
    // FHairDrawn follows ShowCrossHair, so a hidden hairline is not painted on the next Paint.
    FHairDrawn = FShowCrossHair;
    if (FShowCrossHair)
        InvalidateRect(HairRect(position));
}

const TClassInfo& TZeqRulerContainer::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqRulerContainer>(QStringLiteral("TZeqRulerContainer"), &TCustomPanel::StaticClassInfo())
            .Creatable();
    return info;
}

TZeqRulerContainer::TZeqRulerContainer(TComponent* owner)
    : TCustomPanel(owner), FPixelsPerInch(Screen().PixelsPerInch())
{
    SetBevelInner(TPanelBevel::bvLowered);
    SetBevelOuter(TPanelBevel::bvRaised);
    SetBevelWidth(1);
    SetParentBackground(false);
}

TZeqRulerContainer::~TZeqRulerContainer() = default;

TZeqPage* TZeqRulerContainer::GetPage() const
{
    // A parent that is not a TZeqReport, or a report with no pages, gives null.
    auto report = dynamic_cast<TZeqReport*>(Parent());
    if (!report || report->Pages().empty())
        return nullptr;
    return report->Pages().front();
}

void TZeqRulerContainer::Notification(TComponent* component, TOperation operation)
{
    TCustomPanel::Notification(component, operation);
    // Any removed component is dropped from FRulers, so a freed ruler is not used again.
    if (operation == TOperation::opRemove)
        FRulers.erase(std::remove(FRulers.begin(), FRulers.end(), component), FRulers.end());
}

void TZeqRulerContainer::UpdateRulers()
{
    TZeqPage* page = GetPage();
    if (!page)
        return;
    const std::vector<TZeqBand*> bands = page->Bands();
    // Keeps its width, sits just left of the page, and takes the page's top and height.
    SetBounds(page->Left() - Width(), page->Top(), Width(), page->Height());
    // A ruler that fails setup is freed and the error rethrown, so FRulers holds only rulers that
    // were fully set.
    while (FRulers.size() < bands.size()) {
        auto ruler = new TZeqRuler(this);
        try {
            ruler->SetParent(this);
            ruler->SetVertical(true);
            ruler->SetPixelsPerInch(FPixelsPerInch);
            ruler->SetUnits(FUnits);
        } catch (...) {
            ruler->Free();
            throw;
        }
        FRulers.push_back(ruler);
    }
    // Surplus rulers are taken from the end, unparented and freed.
    while (FRulers.size() > bands.size()) {
        TZeqRuler* ruler = FRulers.back();
        FRulers.pop_back();
        ruler->SetParent(nullptr);
        ruler->Free();
    }
    // A bordered page shifts every band down by 2 px.
    const int border = page->BorderStyle() != TBorderStyle::bsNone ? 2 : 0;
    for (size_t j = 0; j < bands.size(); ++j) {
        TZeqRuler* ruler = FRulers[j];
        const int top = bands[j]->Top() + border;
        int height = bands[j]->Height();
        // A ruler starting below the container is hidden; one running past the bottom is cut: with
        // height 400, top 350 and band height 80, it gets 49.
        const bool shown = top < Height();
        if (shown && top + height > Height())
            height = Height() - top - 1;
        ruler->SetBounds(0, top, Width(), height);
        ruler->SetVisible(shown);
        ruler->Invalidate();
    }
}

void TZeqRulerContainer::SetPixelsPerInch(int value)
{
    FPixelsPerInch = value;
    for (TZeqRuler* r : FRulers)
        r->SetPixelsPerInch(value);
}

void TZeqRulerContainer::SetUnits(TZeqUnits value)
{
    FUnits = value;
    for (TZeqRuler* r : FRulers)
        r->SetUnits(value);
}

// The bounds are inclusive, so at a shared edge the later ruler wins: with A at 0..100 and B from
// 100, y = 100 gives B.
TZeqRuler* TZeqRulerContainer::RulerAt(int y) const
{
    TZeqRuler* found = nullptr;
    for (TZeqRuler* r : FRulers)
        if (r->Top() <= y && y <= r->Top() + r->Height())
            found = r;
    return found;
}

void TZeqRulerContainer::UpdateHair(int position)
{
    // The old ruler is found from the last position stored, before it is overwritten.
    TZeqRuler* old = RulerAt(FCrossHairPosition);
    TZeqRuler* now = RulerAt(position);
    if (old && old != now) {
        old->SetShowCrossHair(false);
        // -1 moves the old ruler's hairline out of the way and repaints its last place.
        old->UpdateHair(-1);
    }
    if (now) {
        now->SetShowCrossHair(true);
        // The position is turned into the ruler's own coordinates.
        now->UpdateHair(position - now->Top());
    }
    FCrossHairPosition = position;
}

namespace {
// Raised by ZeqRunStarted and read by ZeqRunNumber.
int runNumber = 0;
}

int ZeqRunNumber() { return runNumber; }
void ZeqRunStarted() { ++runNumber; }

} // namespace kiv
