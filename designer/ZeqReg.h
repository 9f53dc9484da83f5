#pragma once
// The designer's registration: the report components on the palette page
// "KivReporter", the structural classes made known to the form designer and
// to form files, the component editor of the report page (it makes the band
// manager) and the property editors that offer the references between report
// objects as names restricted to the page being edited.
#include "platform/design/DesignIntf.h"

namespace kiv {

class TZeqPage;
class TDataSet;

// Registers everything, in the designer's fixed order, after connecting the
// designer's windows. Called once when the designer is loaded.
void Register();
// Readies a form read under design for its window: the overlays stand
// around their reports' pages.
void ZeqPrepareDesignedForm(TComponent* root);
// Connects the band manager to the data control centre and the overview and
// diagnostic reports, and those to the band manager's helpers.
void ZeqConnectDesigner();
// The editors of the data components' file names (the open-file dialog)
// and queries (a dialog of several lines). Register calls it.
void RegisterDataEditors();
// A designed data set's query or file changed: the pages with a guide over
// it rebuild their variable lists now (the automatic variables follow its
// fields).
void ZeqDataSetChanged(TDataSet* dataSet);
// What copied labels take along to another form (their variables, totals,
// data sources and data sets) and what a guide deleted in the designer
// takes along (its automatic variables). Register calls it.
void RegisterCopyAndDelete();

// The page of the component a property editor edits: a group's or label's
// page, a variable's parent; with Levels also a band's page and a guide's
// parent. Raises "variable property editor can not find page" for anything
// else, or when the component is on no page.
TZeqPage* ZeqEditorPage(TPersistent* component, bool levels);

// The report page's component editor: the first editor of a page makes its
// band manager (hidden); Edit shows it, except right after this editor made it.
class TZeqGrouppageEditor : public TComponentEditor {
public:
    // Made for a report page without a band manager, it makes one (owned by
    // the application, hidden) for the page and Designer, and is its first
    // editor.
    TZeqGrouppageEditor(TComponent* component, IDesigner* designer);
    void Edit() override;
    // One command: "Page Manager".
    int GetVerbCount() override { return 1; }
    // "Page Manager" for 0; empty for any other index.
    QString GetVerb(int index) override;
    // Command 0 runs Edit; any other does nothing.
    void ExecuteVerb(int index) override;
    // True for the editor that made the page's band manager, until its first
    // Edit (which leaves the window hidden).
    bool First() const { return FFirst; }

private:
    bool FFirst = false;
};

// The Variable of labels, groups and total variables: the page's variables
// other than total variables.
class TZeqVarProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const std::function<void(const QString&)>& proc) override;
    void SetValue(const QString& text) override;
    // Refills the page's lists of reachable data sources.
    void SetDataLists();
    // Adds the data source of that name (as the form designer names it) to
    // the page's lists; a name of no data source is passed over.
    void AddDataLists(const QString& name);
};

// The TotalVariable of a total label: the page's total variables.
class TZeqTotalVarProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const std::function<void(const QString&)>& proc) override;
    void SetValue(const QString& text) override;
};

// Update levels of variables and guides: the named levels of the page.
class TZeqLevelProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const std::function<void(const QString&)>& proc) override;
    void SetValue(const QString& text) override;

protected:
    // True when Level may be offered and chosen: every level here.
    virtual bool Eligible(const TPersistent* level) const;
};

// The Level of a total label: as above, without header levels.
class TZeqTotalLevelProperty : public TZeqLevelProperty {
public:
    using TZeqLevelProperty::TZeqLevelProperty;

protected:
    // True for a level that is not a header level.
    bool Eligible(const TPersistent* level) const override;
};

// The legacy data-set reference: offers nothing, only clearing is taken.
class TZeqDataSetProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const std::function<void(const QString&)>& proc) override;
    void SetValue(const QString& text) override;
};

// The Band of a band's reserve space: named bands of the same page.
class TZeqReserveBandProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const std::function<void(const QString&)>& proc) override;
    void SetValue(const QString& text) override;

private:
    TZeqPage* ReservePage() const;
};

// Structural references: expandable, never changed in the inspector.
class TZeqReadOnlySubProperty : public TClassProperty {
public:
    using TClassProperty::TClassProperty;
    TPropertyAttributes GetAttributes() override { return paSubProperties | paReadOnly; }
};

// A guide's data source: expandable, changed by the data control centre only.
class TZeqDataSourceDSGProperty : public TClassProperty {
public:
    using TClassProperty::TClassProperty;
    TPropertyAttributes GetAttributes() override { return paSubProperties | paReadOnly; }
};

} // namespace kiv
