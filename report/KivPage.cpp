/*
 * Links a report page's data-source guide, a hidden control, to a data source and an update level.
 * Only a group page may parent a guide, and the guide moves itself between the pages' guide lists
 * as its parent changes. It holds free notifications on its data source and level, so the removal
 * of either clears the reference. Level and CreateVariables changes ask the page to rebuild its
 * variables, except while the page is being destroyed. The data link redraws the page in design
 * mode when the data set's active state changes.
 */
#include "report/KivPage.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqVar.h"

namespace kiv {

// ---- TKivDataLink

void TKivDataLink::ActiveChanged()
{
    // The base handler runs first; DSG is null once the guide's teardown begins, which stops the
    // redraw.
    TDataLink::ActiveChanged();
    if (!DSG || !DSG->HasState(csDesigning))
        return;
    IZeqPage* page = DSG->Page();
    if (page && !page->PageControl()->HasState(csDestroying))
        page->Redraw();
}

// ---- TZeqDSGuide

const TClassInfo& TZeqDSGuide::StaticClassInfo()
{
    // CreateVariables has no stream default: it is always written.
    static const TClassInfo info =
        TClassBuilder<TZeqDSGuide>(QStringLiteral("TZeqDSGuide"), &TControl::StaticClassInfo())
            .Bool(QStringLiteral("CreateVariables"), &TZeqDSGuide::CreateVariables, &TZeqDSGuide::SetCreateVariables)
            .Reference(QStringLiteral("UpdateLevel"), &TZeqLevel::StaticClassInfo, &TZeqDSGuide::UpdateLevel,
                       &TZeqDSGuide::SetUpdateLevel)
            .Reference(QStringLiteral("DataSource"), &TDataSource::StaticClassInfo, &TZeqDSGuide::DataSource,
                       &TZeqDSGuide::SetDataSource);
    return info;
}

const TClassInfo& TZeqDataSourceGuide::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqDataSourceGuide>(QStringLiteral("TZeqDataSourceGuide"), &TZeqDSGuide::StaticClassInfo())
            .Creatable();
    return info;
}

// Registered at static initialization; only the subclass is marked Creatable.
static const TClassRegistration registerDataSourceGuide(TZeqDataSourceGuide::StaticClassInfo());

TZeqDSGuide::TZeqDSGuide(TComponent* owner) : TControl(owner), FDataLink(std::make_unique<TKivDataLink>(this))
{
    SetVisible(false);
}

TZeqDSGuide::~TZeqDSGuide()
{
    // The link's back pointer is cleared first, so an ActiveChanged during teardown does not reach
    // a half-destroyed guide.
    FDataLink->DSG = nullptr;
    // Reached without Free: leave the page's registry.
    if (!TornDown())
        if (IZeqPage* page = Page())
            page->RemoveDataSourceGuide(this);
}

void TZeqDSGuide::BeforeDestruction()
{
    // SetDataSource(nullptr) below can fire ActiveChanged; with DSG cleared it skips the redraw.
    FDataLink->DSG = nullptr;
    if (FDataLink->DataSource())
        RemoveFreeNotification(FDataLink->DataSource());
    FDataLink->SetDataSource(nullptr);
    TControl::BeforeDestruction();
}

IZeqPage* TZeqDSGuide::Page() const { return ZeqPageOf(this); }

bool TZeqDSGuide::PageDestroying() const
{
    IZeqPage* page = Page();
    return page && page->PageControl()->HasState(csDestroying);
}

void TZeqDSGuide::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    IZeqPage* newPage = dynamic_cast<IZeqPage*>(parent);
    // Any non-null parent other than a group page aborts before anything changes; a null parent
    // only leaves the old page.
    if (parent && !(newPage && newPage->IsGroupPage()))
        Abort();
    // The old page is read before SetParent changes what Page() returns.
    IZeqPage* oldPage = Page();
    TControl::SetParent(parent);
    if (oldPage)
        oldPage->RemoveDataSourceGuide(this);
    if (newPage)
        newPage->InsertDataSourceGuide(this);
}

void TZeqDSGuide::SetUpdateLevel(TZeqLevel* value)
{
    if (value == FUpdateLevel)
        return;
    ChangeLevel(value, nullptr);
}

void TZeqDSGuide::ChangeLevel(TZeqLevel* value, TComponent* going)
{
    IZeqPage* page = Page();
    const bool destroying = PageDestroying();
    // Null stands for the detail band's level (when the page has a detail
    // band and it is not the level that is going).
    if (!value && page && !destroying) {
        // Example: when the detail level is freed, Notification calls ChangeLevel(null, that
        // level); DetailLevel may still return it, so the guide ends with no level instead of the
        // dying one.
        value = page->DetailLevel();
        if (value == going)
            value = nullptr;
    }
    // The component being removed keeps its link, as it is going away anyway.
    if (FUpdateLevel && FUpdateLevel != going)
        RemoveFreeNotification(FUpdateLevel);
    FUpdateLevel = value;
    if (FUpdateLevel)
        FreeNotification(FUpdateLevel);
    if (page && !destroying) {
        page->PostUpdateVarlist();
        page->VarChanged();
    }
}

void TZeqDSGuide::SetCreateVariables(bool value)
{
    if (value == FCreateVariables)
        return;
    FCreateVariables = value;
    IZeqPage* page = Page();
    if (page && !PageDestroying())
        page->VarChanged();
}

TDataSource* TZeqDSGuide::GetDataSource() const { return FDataLink->DataSource(); }

void TZeqDSGuide::SetDataSource(TDataSource* value)
{
    TDataSource* old = FDataLink->DataSource();
    if (value == old)
        return;
    // The free notification follows the data source, so the guide hears of its removal.
    if (old)
        RemoveFreeNotification(old);
    if (value)
        FreeNotification(value);
    FDataLink->SetDataSource(value);
}

void TZeqDSGuide::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation != TOperation::opRemove || !component)
        return;
    // Through ChangeLevel the level falls back to the page's detail level, if it has one.
    if (component == FUpdateLevel)
        ChangeLevel(nullptr, component);
    // A freed data source is only dropped from the link, with no RemoveFreeNotification on it.
    if (component == FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}

} // namespace kiv
