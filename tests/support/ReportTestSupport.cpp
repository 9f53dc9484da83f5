/*
 * Provides the test report page and the fixtures of the variable, level and guide tests. TTestPage
 * keeps Vars, TotalVars, LevelList and Guides in insertion order without duplicates, watches its
 * three level references so that they clear when those levels are freed, and runs each level
 * operation over the variables whose update level is that level. TTestHost binds a "GetTotal"
 * handler, and RegisterVarTestClasses registers the test classes once per process. TPageFixture
 * builds a page with three levels under one host form that owns them all, and TShownErrors
 * captures the application's exception messages.
 */
#include "support/ReportTestSupport.h"

#include <algorithm>

namespace kivtest {

namespace {
// Removes every copy of item, comparing by address only, and leaves the list as it was when the
// item is absent.
template <typename T> void Erase(std::vector<T*>& list, const void* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
// Keeps each list a set: a second insert of the same pointer does nothing, so one removal always
// takes it out.
template <typename T> void AddOnce(std::vector<T*>& list, T* item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}
} // namespace

const TClassInfo& TTestPage::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TTestPage>(QStringLiteral("TTestPage"), &TWinControl::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("GroupPage"), &TTestPage::GroupPage, &TTestPage::SetGroupPage, true)
            .Reference(QStringLiteral("Head"), &TZeqLevel::StaticClassInfo, &TTestPage::Head, &TTestPage::SetHead)
            .Reference(QStringLiteral("PageHead"), &TZeqLevel::StaticClassInfo, &TTestPage::PageHead,
                       &TTestPage::SetPageHead)
            .Reference(QStringLiteral("Detail"), &TZeqLevel::StaticClassInfo, &TTestPage::Detail,
                       &TTestPage::SetDetail)
            .Object(QStringLiteral("PageSetup"), &TZeqPageSetup::StaticClassInfo,
                    [](TTestPage& p) -> TZeqPageSetup& { return p.PageSetup(); });
    return info;
}

TTestPage::TTestPage(TComponent* owner) : TWinControl(owner), FPageSetup(std::make_unique<TZeqPageSetup>())
{
    // The page setup is owned here through unique_ptr rather than by a component owner, and it is
    // told its page before anything can reach it.
    FPageSetup->SetPage(this);
}

TTestPage::~TTestPage() = default;

void TTestPage::InsertVar(TZeqVar* v)
{
    AddOnce(Vars, v);
    // TotalVars holds only variables that pass this cast. That is why the later static_casts to
    // TZeqTotalvar are valid.
    if (dynamic_cast<TZeqTotalvar*>(v))
        AddOnce(TotalVars, v);
}

void TTestPage::RemoveVar(TZeqVar* v)
{
    // Erasing from both lists covers total variables too, and erasing an absent pointer is
    // harmless.
    Erase(Vars, v);
    Erase(TotalVars, v);
}

void TTestPage::InsertLevel(TZeqLevel* l) { AddOnce(LevelList, l); }
void TTestPage::RemoveLevel(TZeqLevel* l) { Erase(LevelList, l); }
void TTestPage::InsertDataSourceGuide(TZeqDSGuide* g) { AddOnce(Guides, g); }
void TTestPage::RemoveDataSourceGuide(TZeqDSGuide* g) { Erase(Guides, g); }

void TTestPage::SetRef(TZeqLevel*& field, TZeqLevel* value)
{
    // Returning when nothing changed avoids asking for a second free notification on the same
    // level.
    if (field == value)
        return;
    field = value;
    // The free notification makes the level report opRemove to Notification, which clears the
    // field before it can dangle.
    if (field)
        FreeNotification(field);
}

void TTestPage::Notification(TComponent* component, TOperation operation)
{
    // The base class gets the notification first. Each check after it runs on its own, so a level
    // held in two or three of the fields clears all of them.
    TWinControl::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == FDetail)
        FDetail = nullptr;
    if (component == FHead)
        FHead = nullptr;
    if (component == FPageHead)
        FPageHead = nullptr;
}

// Filters by UpdateLevel and keeps the order of Vars, so every level operation visits its
// variables in registration order.
std::vector<TZeqVar*> TTestPage::VarsOf(TZeqLevel* level) const
{
    std::vector<TZeqVar*> result;
    for (TZeqVar* v : Vars)
        if (v->UpdateLevel() == level)
            result.push_back(v);
    return result;
}

void TTestPage::UpdateDataLevel(TZeqLevel* level)
{
    // Each of the three passes covers all the level's variables before the next begins, so every
    // variable has saved its last value and been marked for update before any of them updates.
    // ResetDataLevel below follows the same pattern but ends in ResetData.
    const auto vars = VarsOf(level);
    for (TZeqVar* v : vars)
        v->UpdateLast();
    for (TZeqVar* v : vars)
        v->SetUpdateMode(umNeedUpdate);
    for (TZeqVar* v : vars)
        v->UpdateData();
}

void TTestPage::ResetDataLevel(TZeqLevel* level)
{
    const auto vars = VarsOf(level);
    for (TZeqVar* v : vars)
        v->UpdateLast();
    for (TZeqVar* v : vars)
        v->SetUpdateMode(umNeedUpdate);
    for (TZeqVar* v : vars)
        v->ResetData();
}

void TTestPage::ReverseUpdateDataLevel(TZeqLevel* level)
{
    for (TZeqVar* v : VarsOf(level))
        v->ReverseUpdate();
}

void TTestPage::ResetTotalLevel(TZeqLevel* level)
{
    // The level number passed is the one that StartRun assigned to the level.
    for (TZeqVar* v : TotalVars)
        static_cast<TZeqTotalvar*>(v)->ResetLevel(level->Level());
}

void TTestPage::TotalStep(TZeqLevel* level)
{
    // Marks are reset for the whole level before any total updates at that level.
    ResetTotalLevel(level);
    for (TZeqVar* v : TotalVars)
        static_cast<TZeqTotalvar*>(v)->UpdateAtlevel(level->Level());
}

void TTestPage::StartRun()
{
    // Levels are numbered by their position in LevelList: the first inserted is 0.
    for (size_t i = 0; i < LevelList.size(); ++i)
        LevelList[i]->SetLevel(int(i));
    auto late = [](TZeqVar* v) { return dynamic_cast<TZeqDBVar*>(v) || dynamic_cast<TZeqTotalvar*>(v); };
    // The loop runs over a copy of Vars, so an Initialize that inserts or removes a variable
    // cannot invalidate the iteration.
    for (TZeqVar* v : std::vector<TZeqVar*>(Vars))
        if (!late(v)) {
            v->SetRunning(true);
            v->Initialize();
        }
    for (TZeqVar* v : std::vector<TZeqVar*>(Vars))
        if (late(v)) {
            v->SetRunning(true);
            v->Initialize();
        }
}

void TTestPage::EndRun(bool closeDataSources)
{
    // The variables are stopped before the manager ends the run. The loop iterates over a copy for
    // the same reason as in StartRun.
    for (TZeqVar* v : std::vector<TZeqVar*>(Vars))
        v->SetRunning(false);
    Manager.EndRun(closeDataSources);
}

// ---- TTestHost

const TClassInfo& TTestHost::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TTestHost>(QStringLiteral("TTestHost"), &TForm::StaticClassInfo()).Creatable();
    return info;
}

TTestHost::TTestHost(TComponent* owner) : TForm(owner)
{
    // Registers GetTotal under the name "GetTotal", so an event bound by that name on this form
    // reaches it.
    Handlers().Add(QStringLiteral("GetTotal"), this, &TTestHost::GetTotal);
}

void TTestHost::GetTotal(TZeqVar* v)
{
    ++Calls;
    // A fixed value and a call count let a test check both that the handler ran and what it
    // produced.
    v->SetAsInteger(42);
}

void RegisterVarTestClasses()
{
    // The static flag makes repeated calls, for example from every fixture, register each class
    // only once.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterClass(TTestPage::StaticClassInfo());
    RegisterClass(TTestHost::StaticClassInfo());
    RegisterClass(TMemDataSet::StaticClassInfo());
    RegisterClass(TDataSource::StaticClassInfo());
}

// ---- TPageFixture

TPageFixture::TPageFixture()
{
    RegisterVarTestClasses();
    Form = new TTestHost(nullptr);
    Form->SetName(QStringLiteral("Host"));
    // Form owns the page and every level, so freeing Form in the destructor frees all of them.
    Page = new TTestPage(Form);
    Page->SetName(QStringLiteral("Page1"));
    Page->SetParent(Form);
    // The head and page-head levels are header levels, and the detail level is not.
    HeadLevel = AddLevel(QStringLiteral("HeadLevel"), true);
    PageHeadLevel = AddLevel(QStringLiteral("PageHeadLevel"), true);
    DetailLevel = AddLevel(QStringLiteral("DetailLevel"), false);
    Page->SetHead(HeadLevel);
    Page->SetPageHead(PageHeadLevel);
    Page->SetDetail(DetailLevel);
}

TPageFixture::~TPageFixture() { Form->Free(); }

TZeqLevel* TPageFixture::AddLevel(const QString& name, bool header)
{
    auto l = new TZeqLevel(Form);
    l->SetName(name);
    l->SetIsHeader(header);
    l->SetParent(Page);
    // Once SetParent has inserted the level, LevelCount() - 1 is its index in LevelList, the same
    // number StartRun gives it: HeadLevel 0, PageHeadLevel 1, DetailLevel 2.
    l->SetLevel(Page->LevelCount() - 1);  // as a run numbers them
    return l;
}

// ---- TShownErrors

TShownErrors::TShownErrors()
{
    Application().OnException = [this](TPersistent*, const Exception& e) { Messages << e.Message(); };
}

TShownErrors::~TShownErrors() { Application().OnException = nullptr; }

} // namespace kivtest
