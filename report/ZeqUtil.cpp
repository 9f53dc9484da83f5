#include "report/ZeqUtil.h"
#include "platform/vcl/Classes.h"

namespace kiv {

namespace {

bool IsFirstIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

bool IsIdentChar(QChar c) { return IsFirstIdentChar(c) || (c.unicode() >= '0' && c.unicode() <= '9'); }

} // namespace

QString ZeqStripFirst(const QString& s)
{
    if (s.size() > 4 && s.startsWith(QLatin1String("TZEQ"), Qt::CaseInsensitive))
        return s.mid(4);
    if (s.size() > 1 && (s.at(0) == QLatin1Char('T') || s.at(0) == QLatin1Char('t')))
        return s.mid(1);
    return s;
}

QString ZeqMakeValidIDent(const QString& s, bool stripFirst)
{
    QString r = stripFirst ? ZeqStripFirst(s) : s;
    for (qsizetype i = 0; i < r.size(); ++i)
        if (!(i == 0 ? IsFirstIdentChar(r.at(i)) : IsIdentChar(r.at(i))))
            r[i] = QLatin1Char('_');
    return r;
}

namespace {

// Sets the name; on refusal returns false with the reason.
bool TrySetName(TComponent* component, const QString& name, QString& reason)
{
    if (ZeqEmpty(name) || !IsValidIdent(name, false)) {
        reason = QStringLiteral("not a valid identifier");
        return false;
    }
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
    return component && TrySetName(component, name, reason);
}

bool ZeqAutoSetComponentName(TComponent* component, const QString& base, bool stripFirst)
{
    const QString stem = ZeqMakeValidIDent(base, stripFirst);
    if (!component || ZeqEmpty(stem) || !IsValidIdent(stem, false))
        return false;
    for (int64_t n = 0;; ++n) {
        const QString name = n == 0 ? stem : stem + QString::number(n);
        QString reason;
        if (TrySetName(component, name, reason))
            return true;
        // Only a name held by another component is worth a new number; the
        // owner holds finitely many, so the search ends.
        TComponent* owner = component->Owner();
        TComponent* holder = owner ? owner->FindComponent(name) : nullptr;
        if (!holder || holder == component)
            throw Exception(QStringLiteral("Cannot name the %1 component \"%2\": %3")
                                .arg(component->ClassName(), name, reason));
    }
}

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

double TZeqUnitMaster::UnitToUnit(double value, TZeqUnits from, TZeqUnits uto)
{
    switch (from) {
    case unitInches: return InTo(value, uto);
    case unitMiliMeters: return MMTo(value, uto);
    case unitCentiMeters: return CMTo(value, uto);
    }
    return 0;
}

} // namespace kiv
