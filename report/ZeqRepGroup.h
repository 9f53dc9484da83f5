#pragma once
// The groups of a page.
#include "report/ZeqRepTypes.h"

namespace kiv {

// Prints a header band before and a footer band after every run of records
// in which its variable keeps its value.
class TZeqGroup : public TControl {
    KIV_PERSISTENT(TZeqGroup)
public:
    // A group owned by Owner; it joins a page when the page becomes its parent.
    explicit TZeqGroup(TComponent* owner);
    ~TZeqGroup() override;

    // The break test: the variable's current and last values differ as text;
    // OnCheckBroken may decide otherwise.
    bool CheckBroken();
    // The same as CheckBroken.
    bool IsBroken() { return CheckBroken(); }
    // The result of the last break test; an OnCheckBroken handler sets it to
    // decide.
    bool Broken() const { return FBroken; }
    void SetBroken(bool value) { FBroken = value; }

    // The variable whose change of value breaks the group.
    TZeqVar* Variable() const { return FVariable; }
    void SetVariable(TZeqVar* value);
    // The band printed before the group's rows.
    TZeqBand* Header() const { return FHeader; }
    void SetHeader(TZeqBand* value);
    // The band printed after the group's rows (its totals).
    TZeqBand* Footer() const { return FFooter; }
    void SetFooter(TZeqBand* value);
    // PrintHead prints the header band only when set (true by default); the
    // run prints the group's bands through the page and does not read it.
    bool ShowHead() const { return FShowHead; }
    void SetShowHead(bool value) { FShowHead = value; }
    // PrintFoot prints the footer band only when set (true by default); the
    // run prints the group's bands through the page and does not read it.
    bool ShowFoot() const { return FShowFoot; }
    void SetShowFoot(bool value) { FShowFoot = value; }
    // The group's place among the page's groups, the lowest the outermost;
    // OrderBands numbers them 0, 1, 2 from the outermost. Sets GroupName.
    int Level() const { return FLevel; }
    virtual void SetLevel(int pos);
    // The name the band manager shows.
    const QString& GroupName() const { return FGroupName; }
    virtual void SetGroupName(const QString& name) { FGroupName = name; }
    // The page it belongs to (its parent).
    TWinControl* Page() const { return getpage(); }
    // The same as Page.
    TWinControl* getpage() const { return Parent(); }

    // Design time: the header and footer bands with their levels.
    void AddBands(TWinControl* bandParent);
    // Frees the group's header and footer bands with their levels.
    void DeleteBands();
    // Prints the header band at the page's print position when ShowHead is set,
    // and clears Broken.
    void PrintHead(TZeqPage* page);
    // Prints the footer band at the page's print position when ShowFoot is set.
    void PrintFoot(TZeqPage* page);

    // Asked before a designer deletes the group: at design time only with
    // AllowDelete (56401). SafeDelete permits it for one call, deletes the
    // group's bands and levels and frees the group.
    void ValidateDelete() override;
    // Deletes the group's bands and levels and frees the group, its deletion
    // allowed for this one call.
    void SafeDelete();
    // True when the group may go: not designed, AllowDelete set, being
    // destroyed (or its form), without a parent, or inherited from an ancestor
    // form.
    bool OkDelete() const { return GetAllowDelete(); }
    // The same as OkDelete.
    bool GetAllowDelete() const;
    // The designer may delete the group; its bands and levels then go with it.
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool value) { FAllowDelete = value; }

    // Called after the built-in break test on every record; the handler decides
    // by setting Broken. What it raises is shown.
    TNotifyMethod OnCheckBroken;

    // Only a group page is taken (a silent abort for anything else).
    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    void SetName(const QString& newName) override;
    void DefineProperties(TFiler& filer) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    void SetRef(TZeqBand*& field, TZeqBand* value);
    TZeqVar* FVariable = nullptr;
    TZeqBand* FHeader = nullptr;
    TZeqBand* FFooter = nullptr;
    bool FShowHead = true;
    bool FShowFoot = true;
    bool FBroken = false;
    int FLevel = 0;
    QString FGroupName;
    bool FAllowDelete = false;
};

} // namespace kiv
