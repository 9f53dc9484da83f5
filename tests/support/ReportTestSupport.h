#pragma once
// A stand-in report page for the variable, level, guide and page-setup tests:
// it keeps the registries, names the levels of its detail, report-header and
// page-header bands, owns a data-source manager and a page setup, counts what
// its items tell it, and drives a run's level operations in the engine's order.
#include "platform/data/MemDataSet.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"
#include "report/KivDS.h"
#include "report/KivPage.h"
#include "report/PSetup.h"
#include "report/ZeqVar.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kivtest {

using namespace kiv;

struct Freer {
    void operator()(TComponent* c) const
    {
        if (c)
            c->Free();
    }
};
template <typename T> using Owned = std::unique_ptr<T, Freer>;

class TTestPage : public TWinControl, public IZeqPage {
    KIV_PERSISTENT(TTestPage)
public:
    explicit TTestPage(TComponent* owner);
    ~TTestPage() override;

    // IZeqPage
    TWinControl* PageControl() override { return this; }
    bool IsGroupPage() const override { return FGroupPage; }
    void InsertVar(TZeqVar* v) override;
    void RemoveVar(TZeqVar* v) override;
    void InsertLevel(TZeqLevel* l) override;
    void RemoveLevel(TZeqLevel* l) override;
    void InsertDataSourceGuide(TZeqDSGuide* g) override;
    void RemoveDataSourceGuide(TZeqDSGuide* g) override;
    int LevelCount() const override { return int(LevelList.size()); }
    TZeqLevel* Levels(int index) const override { return LevelList.at(size_t(index)); }
    TZeqLevel* DetailLevel() const override { return FDetail; }
    TZeqLevel* HeadLevel() const override { return FHead; }
    TZeqLevel* PageHeadLevel() const override { return FPageHead; }
    TKivDataSourceManager* DataSourceManager() override { return &Manager; }
    void VarChanged() override { ++VarChanges; }
    void UpdatePageManager() override { ++PageManagerUpdates; }
    void PostUpdateVarlist() override { ++VarListPosts; }
    void Redraw() override { ++Redraws; }
    void SetupChanged() override { ++SetupChanges; }

    bool GroupPage() const { return FGroupPage; }
    void SetGroupPage(bool v) { FGroupPage = v; }
    TZeqLevel* Detail() const { return FDetail; }
    void SetDetail(TZeqLevel* l) { SetRef(FDetail, l); }
    TZeqLevel* Head() const { return FHead; }
    void SetHead(TZeqLevel* l) { SetRef(FHead, l); }
    TZeqLevel* PageHead() const { return FPageHead; }
    void SetPageHead(TZeqLevel* l) { SetRef(FPageHead, l); }
    TZeqPageSetup& PageSetup() { return *FPageSetup; }
    // Marks the page as being destroyed (as its teardown does).
    void MarkDestroying() { Destroying(); }

    // The engine's level operations.
    void UpdateDataLevel(TZeqLevel* level);
    void ResetDataLevel(TZeqLevel* level);
    void ReverseUpdateDataLevel(TZeqLevel* level);
    void ResetTotalLevel(TZeqLevel* level);
    // After a band of the level printed: reset marks, then last := current.
    void TotalStep(TZeqLevel* level);
    // Numbers the levels and starts every variable (plain ones before the
    // data opens, database and total variables after it).
    void StartRun();
    // Stops every variable and lets the manager forget the run.
    void EndRun(bool closeDataSources = true);

    std::vector<TZeqVar*> Vars;
    std::vector<TZeqVar*> TotalVars;
    std::vector<TZeqLevel*> LevelList;
    std::vector<TZeqDSGuide*> Guides;
    TKivDataSourceManager Manager;
    int VarChanges = 0, PageManagerUpdates = 0, VarListPosts = 0, Redraws = 0, SetupChanges = 0;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void SetRef(TZeqLevel*& field, TZeqLevel* value);
    std::vector<TZeqVar*> VarsOf(TZeqLevel* level) const;
    bool FGroupPage = true;
    TZeqLevel* FDetail = nullptr;
    TZeqLevel* FHead = nullptr;
    TZeqLevel* FPageHead = nullptr;
    std::unique_ptr<TZeqPageSetup> FPageSetup;
};

// A host form whose handlers the variables' events bind to.
class TTestHost : public TForm {
    KIV_PERSISTENT(TTestHost)
public:
    explicit TTestHost(TComponent* owner);
    int Calls = 0;
    void GetTotal(TZeqVar* v);
};

void RegisterVarTestClasses();

// A page with three levels: report header (header level), page header
// (header level) and detail; all components owned by Form.
struct TPageFixture {
    TPageFixture();
    ~TPageFixture();
    TTestHost* Form = nullptr;
    TTestPage* Page = nullptr;
    TZeqLevel* HeadLevel = nullptr;
    TZeqLevel* PageHeadLevel = nullptr;
    TZeqLevel* DetailLevel = nullptr;
    TZeqLevel* AddLevel(const QString& name, bool header);
    template <typename T> T* Add(const QString& name, TZeqLevel* level = nullptr)
    {
        auto v = new T(Form);
        v->SetName(name);
        v->SetParent(Page);
        if (level)
            v->SetUpdateLevel(level);
        return v;
    }
};

// Collects what reaches the application's exception handler while alive.
struct TShownErrors {
    TShownErrors();
    ~TShownErrors();
    QStringList Messages;
};

} // namespace kivtest
