/*
 * Implements the reserve-space setting and the report group. TZeqReserveSpace turns a band
 * reference, a count and extra pixels into one reserve height. TZeqGroup is a hidden, zero-size
 * control that only a group page accepts as parent, and it joins and leaves the page's group list
 * as its parent changes; at design time AddBands makes its header and footer bands with their
 * levels, and DeleteBands frees them. During a run CheckBroken compares its variable's current and
 * last values as text, then PrintHead and PrintFoot print the bands. Its band and variable
 * references are cleared when those components are removed.
 */
#include "report/ZeqRep.h"
#include "report/ZeqRepShared.h"

#include "output/KivView.h"
#include "output/KivFile.h"
#include "output/KivPSet.h"
#include "output/KivUtil.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "report/KivPage.h"
#include "report/KivRtfC.h"
#include "report/ZeqConst.h"
#include "report/ZeqDest.h"
#include "report/ZeqRtf.h"
#include "report/ZeqStat.h"
#include "report/ZeqUtil.h"

#include <algorithm>

namespace kiv {

using namespace zeqrep;

// ===========================================================================
// TZeqReserveSpace

const TClassInfo& TZeqReserveSpace::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqReserveSpace>(QStringLiteral("TZeqReserveSpace"), &TPersistent::StaticClassInfo())
            .Reference(QStringLiteral("Band"), &TZeqBand::StaticClassInfo, &TZeqReserveSpace::Band,
                       &TZeqReserveSpace::SetBand)
            .Integer(QStringLiteral("BandCount"), &TZeqReserveSpace::BandCount, &TZeqReserveSpace::SetBandCount, 1)
            .Integer(QStringLiteral("Space"), &TZeqReserveSpace::Space, &TZeqReserveSpace::SetSpace, 0);
    return info;
}

void TZeqReserveSpace::Assign(const TPersistent& source)
{
    auto s = dynamic_cast<const TZeqReserveSpace*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    SetBand(s->FBand);
    FBandCount = s->FBandCount;
    FSpace = s->FSpace;
}

// Registers the owner for a free notification on the new band so the reference can be cleared;
// without an owner nothing is registered.
void TZeqReserveSpace::SetBand(TZeqBand* value)
{
    if (value == FBand)
        return;
    FBand = value;
    if (value && FOwner)
        FOwner->FreeNotification(value);
}

// Band height times BandCount plus Space: height 20, count 3 and space 5 give 65; with no band the
// result is 5.
int TZeqReserveSpace::GetReserve() const { return FBand ? FBand->Height() * FBandCount + FSpace : FSpace; }
// ===========================================================================
// TZeqGroup

const TClassInfo& TZeqGroup::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqGroup>(QStringLiteral("TZeqGroup"), &TControl::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnCheckBroken"), [](TZeqGroup& g) -> TEventBase& { return g.OnCheckBroken; })
            .Reference(QStringLiteral("Header"), &TZeqBand::StaticClassInfo, &TZeqGroup::Header, &TZeqGroup::SetHeader)
            .Reference(QStringLiteral("Footer"), &TZeqBand::StaticClassInfo, &TZeqGroup::Footer, &TZeqGroup::SetFooter)
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqGroup::Variable,
                       &TZeqGroup::SetVariable);
    return info;
}

static const TClassRegistration registerGroup(TZeqGroup::StaticClassInfo());

// Hidden and zero-sized; the SetBounds override keeps it at 0,0,0,0 whatever is asked.
TZeqGroup::TZeqGroup(TComponent* owner) : TControl(owner)
{
    TControl::SetBounds(0, 0, 0, 0);
    SetVisible(false);
}

TZeqGroup::~TZeqGroup()
{
    if (!TornDown())
        if (auto page = dynamic_cast<TZeqPage*>(Parent()))
            page->RemoveGroup(this);
}

// A group allowed to be deleted takes its bands and levels along.
void TZeqGroup::BeforeDestruction()
{
    if (FAllowDelete)
        DeleteBands();
    TControl::BeforeDestruction();
}

bool TZeqGroup::GetAllowDelete() const { return DeletionAllowed(*this, FAllowDelete); }

void TZeqGroup::ValidateDelete()
{
    if (!GetAllowDelete())
        throw Exception(LoadStr(SZeqNoGroupDelete));
}

void TZeqGroup::SafeDelete() { FreeAllowed(*this, FAllowDelete); }

// Anything but a group page aborts before the parent changes. The base class re-parents first,
// then the old page drops the group and the new one inserts it; a null parent only leaves.
void TZeqGroup::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    auto page = dynamic_cast<TZeqPage*>(parent);
    if (parent && !(page && page->IsGroupPage()))
        Abort();
    auto old = dynamic_cast<TZeqPage*>(Parent());
    TControl::SetParent(parent);
    if (old)
        old->RemoveGroup(this);
    if (page)
        page->InsertGroup(this);
}

void TZeqGroup::SetBounds(int, int, int, int) { TControl::SetBounds(0, 0, 0, 0); }

// The bands' BandNames follow the name: a group Group1 gives "Group1 Header" and "Group1 Footer".
void TZeqGroup::SetName(const QString& newName)
{
    TControl::SetName(newName);
    if (FHeader)
        FHeader->SetBandName(Name() + QStringLiteral(" Header"));
    if (FFooter)
        FFooter->SetBandName(Name() + QStringLiteral(" Footer"));
    if (auto page = dynamic_cast<TZeqPage*>(Parent()))
        page->UpdatePageManager();
}

// Level 2 gives "Group: 2".
void TZeqGroup::SetLevel(int pos)
{
    FLevel = pos;
    SetGroupName(QStringLiteral("Group: ") + QString::number(pos));
}

// Level is streamed through DefineProperties and read back through SetLevel, so GroupName follows
// on load.
void TZeqGroup::DefineProperties(TFiler& filer)
{
    TControl::DefineProperties(filer);
    filer.DefineProperty(
        QStringLiteral("Level"), [this](TReader& r) { SetLevel(r.ReadInteger()); },
        [this](TWriter& w) { w.WriteInteger(FLevel); }, true);
}

void TZeqGroup::SetRef(TZeqBand*& field, TZeqBand* value)
{
    if (field == value)
        return;
    field = value;
    if (value)
        FreeNotification(value);
}

void TZeqGroup::SetHeader(TZeqBand* value) { SetRef(FHeader, value); }
void TZeqGroup::SetFooter(TZeqBand* value) { SetRef(FFooter, value); }

// Like SetRef, plus a refresh of the page manager.
void TZeqGroup::SetVariable(TZeqVar* value)
{
    if (value == FVariable)
        return;
    FVariable = value;
    if (value)
        FreeNotification(value);
    if (auto page = dynamic_cast<TZeqPage*>(Parent()))
        page->UpdatePageManager();
}

// Clears every reference that points at the removed component.
void TZeqGroup::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == FVariable)
        FVariable = nullptr;
    if (component == FHeader)
        FHeader = nullptr;
    if (component == FFooter)
        FFooter = nullptr;
}

// The flag is reset, then set when the texts differ; missing data counts as empty text, so "A"
// against no data breaks. The handler runs after and may change Broken; anything it raises is
// shown and swallowed, and FBroken is returned as it stands.
bool TZeqGroup::CheckBroken()
{
    FBroken = false;
    if (FVariable) {
        TZeqData* now = FVariable->DataNow();
        TZeqData* last = FVariable->DataLast();
        const QString a = now ? now->AsString() : QString();
        const QString b = last ? last->AsString() : QString();
        FBroken = a != b;
    }
    if (OnCheckBroken) {
        try {
            Fire(OnCheckBroken, this);
        } catch (...) {
            ShowCurrent(this);
        }
    }
    return FBroken;
}

// Each band is 20 high, owned by the group's owner and parented to bandParent, with a level named
// after it; the closing SetName gives the bands their BandNames, such as "Group1 Header".
void TZeqGroup::AddBands(TWinControl* bandParent)
{
    auto make = [&](const QString& suffix, bool header) {
        auto band = new TZeqBand(Owner());
        band->SetParent(bandParent);
        band->SetHeight(20);
        ZeqAutoSetComponentName(band, Name() + suffix, false);
        band->SetCaption(QStringLiteral(" "));
        auto level = new TZeqLevel(band->Owner());
        level->SetParent(bandParent);
        ZeqAutoSetComponentName(level, band->Name() + QStringLiteral("Level"), false);
        level->SetIsHeader(header);
        band->SetUpdateLevel(level);
        return band;
    };
    SetHeader(make(QStringLiteral("Header"), true));
    SetFooter(make(QStringLiteral("Footer"), false));
    SetName(Name());
}

void TZeqGroup::DeleteBands()
{
    // Each field is cleared before its band goes; the band's level is unparented and freed first,
    // then the band is unparented and deleted.
    for (TZeqBand** field : {&FHeader, &FFooter}) {
        TZeqBand* band = *field;
        if (!band)
            continue;
        *field = nullptr;
        if (TZeqLevel* level = band->UpdateLevel()) {
            level->SetParent(nullptr);
            level->Free();
        }
        band->SetParent(nullptr);
        band->SafeDelete();
    }
}

void TZeqGroup::PrintHead(TZeqPage* page)
{
    if (FShowHead && FHeader)
        FHeader->Print(page);
    // Cleared whether or not the header printed.
    FBroken = false;
}

void TZeqGroup::PrintFoot(TZeqPage* page)
{
    if (FShowFoot && FFooter)
        FFooter->Print(page);
}

} // namespace kiv
