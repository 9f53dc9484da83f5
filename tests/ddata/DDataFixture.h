#pragma once
// A designed form with a report page, data sets and guides for the data
// control centre's tests; the form designer is a headless design host and
// every message box is answered (and logged) here.
#include "designer/ZeqVOpt.h"
#include "platform/vcl/Menus.h"
#include "platform/data/MemDataSet.h"
#include "platform/design/DesignHost.h"
#include "platform/vcl/Dialogs.h"
#include "report/KivPage.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"
#include "support/RunTestUtil.h"

#include <gtest/gtest.h>
#include <memory>

namespace ddatatest {

using namespace kiv;

// A guide or variable the form's ancestor introduced.
class TAncestorGuide : public TZeqDataSourceGuide {
public:
    explicit TAncestorGuide(TComponent* owner) : TZeqDataSourceGuide(owner) { SetComponentStateFlag(csAncestor, true); }
};
class TAncestorDBVar : public TZeqDBVar {
public:
    explicit TAncestorDBVar(TComponent* owner) : TZeqDBVar(owner) { SetComponentStateFlag(csAncestor, true); }
};
class TAncestorExprVar : public TZeqExprVar {
public:
    explicit TAncestorExprVar(TComponent* owner) : TZeqExprVar(owner) { SetComponentStateFlag(csAncestor, true); }
};

// A data set whose field list cannot be read.
class TBrokenDataSet : public TMemDataSet {
public:
    explicit TBrokenDataSet(TComponent* owner) : TMemDataSet(owner) {}

protected:
    void InternalInitFieldDefs() override { throw Exception(QStringLiteral("no field list")); }
};

struct TDCFixture {
    TDCFixture()
        : Answer([this](TDialogRequest& r) {
              Messages << r.Text;
              Captions << r.Caption;
              return Reply;
          })
    {
        Page()->SetLetUpdateDataList(false);
        Host = std::make_unique<TDesignHost>(F.Form);
        DC = NewDataControlCenter(F.Page, Host.get());
    }
    ~TDCFixture()
    {
        DC->Free();
        Host.reset();
    }

    TZeqGrouppage* Page() { return F.Page; }

    // A data set with the named fields (text columns) and its data source.
    TDataSource* AddSource(const QString& name, const QStringList& fields, TMemDataSet* data = nullptr)
    {
        if (!data)
            data = new TMemDataSet(F.Form);
        data->SetName(name);
        if (!fields.isEmpty())
            SetFields(data, fields);
        auto source = new TDataSource(F.Form);
        source->SetName(name + QStringLiteral("Source"));
        source->SetDataSet(data);
        Page()->FullDSList().push_back(source);
        Page()->FullDSNames() << source->Name();
        return source;
    }
    static void SetFields(TDataSet* data, const QStringList& fields)
    {
        if (auto mem = dynamic_cast<TMemDataSet*>(data))
            mem->LoadFromCSV(fields.join(QLatin1Char(',')) + QLatin1Char('\n'));
    }
    template <typename G = TZeqDataSourceGuide> G* AddGuide(TDataSource* source, bool create = true)
    {
        auto g = new G(F.Form);
        g->SetParent(Page());
        g->SetDataSource(source);
        g->SetUpdateLevel(F.Detail->UpdateLevel());
        g->SetCreateVariables(create);
        return g;
    }
    std::vector<TZeqDBVar*> AutoVars(TZeqDSGuide* g)
    {
        std::vector<TZeqDBVar*> list;
        FillDsgVarList(g, list);
        return list;
    }
    QStringList AutoNames(TZeqDSGuide* g)
    {
        QStringList names;
        for (TZeqDBVar* v : AutoVars(g))
            names << v->Name();
        return names;
    }
    // Selects the grid row of the guide's data source.
    void SelectGuideRow(const QString& sourceName)
    {
        DC->RefreshLists();
        for (size_t i = 0; i < DC->DsgList.size(); ++i)
            if (DC->DsgList[i].DataSourceName == sourceName)
                DC->DataSourceList->SetRow(int(i));
        DC->DataSourceListClick();
    }
    static void Select(TDrawListBox* list, const QStringList& items)
    {
        list->ClearSelection();
        for (int i = 0; i < list->Count(); ++i)
            if (items.contains(list->Items()[i]))
                list->SetSelected(i, true);
    }

    kivtest::TReportFixture F;
    int Reply = IDYES;
    QStringList Messages, Captions;
    TScopedDialogAnswerer Answer;
    std::unique_ptr<TDesignHost> Host;
    TZeqDSVariableOptions* DC = nullptr;
};

} // namespace ddatatest
