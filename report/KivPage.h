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
    // A link serving the guide DSG; the guide clears DSG when it goes.
    explicit TKivDataLink(TZeqDSGuide* dsg) : DSG(dsg) {}
    // The guide served; null once the guide goes.
    TZeqDSGuide* DSG;

protected:
    // Called when the data set opens or closes: in the designer, redraws the
    // guide's page unless the page is being destroyed.
    void ActiveChanged() override;
};

// A data-source guide: a group page's settings for one data source.
class TZeqDSGuide : public TControl {
    KIV_PERSISTENT(TZeqDSGuide)
public:
    // An invisible guide with no data source, updated at the detail level,
    // that makes variables for every field.
    explicit TZeqDSGuide(TComponent* owner);
    ~TZeqDSGuide() override;

    // The designer makes a variable for every field of the data source (true
    // by default, always written to the form file); a change tells the page.
    bool CreateVariables() const { return FCreateVariables; }
    virtual void SetCreateVariables(bool value);
    // Null stands for the detail band's level: setting null takes that level.
    TZeqLevel* UpdateLevel() const { return FUpdateLevel; }
    virtual void SetUpdateLevel(TZeqLevel* value);
    // The host form's data source the guide stands for, or null; the guide
    // lets go of it when the data source is freed.
    TDataSource* DataSource() const { return GetDataSource(); }
    virtual void SetDataSource(TDataSource* value);
    virtual TDataSource* GetDataSource() const;
    // The page the guide sits on, or null when its parent is none or no page.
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
    // A guide as the designer places it on a group page.
    explicit TZeqDataSourceGuide(TComponent* owner) : TZeqDSGuide(owner) {}
};

} // namespace kiv
