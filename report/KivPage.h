#pragma once
// Data-source guides: invisible controls on a group page that stand for one
// data source of the host form, say at which update level the variables made
// for that source are updated and whether the designer makes such variables
// for every field.
#include "platform/data/DB.h"
#include "platform/vcl/Controls.h"

#include <memory>

namespace kiv {

class IZeqPage;
class TZeqLevel;
class TZeqDSGuide;

// The guide's link to its data source: a change of the data set's open state
// repaints the page on the design surface.
class TKivDataLink : public TDataLink {
public:
    explicit TKivDataLink(TZeqDSGuide* dsg) : DSG(dsg) {}
    TZeqDSGuide* DSG;

protected:
    void ActiveChanged() override;
};

// A data-source guide: a group page's settings for one data source.
class TZeqDSGuide : public TControl {
    KIV_PERSISTENT(TZeqDSGuide)
public:
    explicit TZeqDSGuide(TComponent* owner);
    ~TZeqDSGuide() override;

    bool CreateVariables() const { return FCreateVariables; }
    virtual void SetCreateVariables(bool value);
    // Null stands for the detail band's level: setting null takes that level.
    TZeqLevel* UpdateLevel() const { return FUpdateLevel; }
    virtual void SetUpdateLevel(TZeqLevel* value);
    TDataSource* DataSource() const { return GetDataSource(); }
    virtual void SetDataSource(TDataSource* value);
    virtual TDataSource* GetDataSource() const;
    IZeqPage* Page() const;

    // Only a group page is taken (a silent abort for anything else); null
    // leaves the page.
    void SetParent(TWinControl* parent) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    bool PageDestroying() const;
    // Stores the level (null: the detail band's, never Going) and tells the page.
    void ChangeLevel(TZeqLevel* value, TComponent* going);
    bool FCreateVariables = true;
    TZeqLevel* FUpdateLevel = nullptr;
    std::unique_ptr<TKivDataLink> FDataLink;
};

// The guide the page places.
class TZeqDataSourceGuide : public TZeqDSGuide {
    KIV_PERSISTENT(TZeqDataSourceGuide)
public:
    explicit TZeqDataSourceGuide(TComponent* owner) : TZeqDSGuide(owner) {}
};

} // namespace kiv
