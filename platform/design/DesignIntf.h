#pragma once
// What a form designer offers the components it edits: the designer of one
// designed form (selection, names of reachable components, handler names,
// revert, modified), component and property editors, and the registry a
// design-time library fills when it is loaded.
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class TControl;
struct TMessage;

// The form designer of one designed form.
class IDesigner {
public:
    virtual ~IDesigner() = default;

    // The designed form: owner of every component it designs.
    virtual TComponent* GetRoot() const = 0;
    // The form changed (saving is due).
    virtual void Modified() = 0;

    // The selection: SelectComponent replaces it with one object (null
    // selects the root).
    virtual void SelectComponent(TPersistent* instance) = 0;
    // Replaces the selection with List (the inspector shows the properties
    // they all have); GetSelections gives it back in the order selected.
    virtual void SetSelections(const std::vector<TPersistent*>& list) = 0;
    virtual std::vector<TPersistent*> GetSelections() const = 0;

    // Names of every component of class Cls (or a descendant) the designed
    // form may refer to: its own, and those of other open forms as
    // "Form.Name".
    virtual void GetComponentNames(const TClassInfo& cls, const std::function<void(const QString&)>& proc) const = 0;
    // The component of such a name; null when there is none.
    virtual TComponent* GetComponent(const QString& name) const = 0;
    // The name a reference to Component is written with from this form.
    virtual QString GetComponentName(TComponent* component) const = 0;
    // True when the designed form may refer to Component (its own, or one of
    // a form that is not the designed one's ancestor).
    virtual bool IsComponentLinkable(TComponent* component) const = 0;
    // True when Component was introduced by the form's ancestor.
    virtual bool IsAncestor(TComponent* component) const = 0;

    // The handler name of an event as the designer names methods.
    virtual QString GetMethodName(const TEventBase& event) const { return event.HandlerName(); }
    // Sets a published property of Instance back to its ancestor's value.
    virtual void Revert(TPersistent* instance, const TPropInfo& property) = 0;

    // A message reaching a designed control through its handle, offered to
    // the designer before the control: true when the designer took it.
    virtual bool IsDesignMsg(TControl* sender, TMessage& message)
    {
        (void)sender;
        (void)message;
        return false;
    }
};

// Work done only to bring lists up to date (a page's automatic variables
// made while a value list is filled) is no change of the form: while a
// reading scope is open, designers drop the Modified calls they are told,
// except from a modal window opened meanwhile (a person's changes there count).
class TDesignReading {
public:
    TDesignReading();
    ~TDesignReading();
    TDesignReading(const TDesignReading&) = delete;
    TDesignReading& operator=(const TDesignReading&) = delete;
    // True while a scope is open at the current event-loop level: false in
    // a modal window opened inside the scope.
    static bool Active();

private:
    int FOuterLevel;
};

// The designer of the form that owns Component (or the form that owns the
// frame it lies in); null outside a designer.
IDesigner* FindDesigner(const TComponent* component);
// A host attaches (or, with null, detaches) the designer of a root.
void SetDesignerOf(const TComponent* root, IDesigner* designer);

// ---- Component editors

// What a designer does with one component beside its properties: a double
// click and the commands of its context menu. The plain one does nothing.
class TComponentEditor {
public:
    // Designer: the designer of Component's form, kept for the editor's use.
    TComponentEditor(TComponent* component, IDesigner* designer) : FComponent(component), FDesigner(designer) {}
    virtual ~TComponentEditor() = default;

    // The component edited.
    TComponent* Component() const { return FComponent; }
    // The designer of its form; may be null (an editor made outside one).
    IDesigner* Designer() const { return FDesigner; }

    // A double click on the component.
    virtual void Edit() {}
    // The number of commands the component offers (0 for the plain editor).
    virtual int GetVerbCount() { return 0; }
    // The caption of command Index (from 0); empty outside the range.
    virtual QString GetVerb(int) { return QString(); }
    // Runs command Index; an index outside the range does nothing.
    virtual void ExecuteVerb(int) {}

private:
    TComponent* FComponent;
    IDesigner* FDesigner;
};

// ---- Property editors

// How the inspector offers a property: a drop-down of values, rows of
// sub-properties, a dialog (its "..." button), editing with several
// components selected, at once on every change, a sorted list, no typing,
// and a revert to the ancestor's value.
enum TPropertyAttribute : unsigned {
    paValueList = 1u << 0,
    paSubProperties = 1u << 1,
    paDialog = 1u << 2,
    paMultiSelect = 1u << 3,
    paAutoUpdate = 1u << 4,
    paSortList = 1u << 5,
    paReadOnly = 1u << 6,
    paRevertable = 1u << 7,
};
// A set of TPropertyAttribute values.
using TPropertyAttributes = unsigned;

// The error of a value a property editor refuses.
class EPropertyError : public Exception {
public:
    // An error whose message says it all.
    using Exception::Exception;
    // Detail: why the value was refused, where the message does not say.
    EPropertyError(const QString& message, const QString& detail) : Exception(message), FDetail(detail) {}
    // Why the value was refused, beside the message; empty when the message
    // says it (the inspector shows it in brackets after the message).
    const QString& Detail() const { return FDetail; }

private:
    QString FDetail;
};

// Edits one published property of the selected components as text.
class TPropertyEditor {
public:
    // Edits Property of every one of Components, each through its own
    // class's property of that name and kind; Designer (null: none) is told
    // of each change. Raises EPropertyError when Components is empty or one
    // of them has no such property.
    TPropertyEditor(IDesigner* designer, std::vector<TPersistent*> components, const TPropInfo& property);
    virtual ~TPropertyEditor() = default;

    // The designer told of changes and asked for component names; may be null.
    IDesigner* Designer() const { return FDesigner; }
    // The number of components edited together (at least 1).
    int PropCount() const { return int(FComponents.size()); }
    // Component Index (from 0) of those edited; raises std::out_of_range
    // outside 0 to PropCount() - 1.
    TPersistent* GetComponent(int index) const { return FComponents.at(size_t(index)); }
    // The published property edited (that of the first component).
    const TPropInfo& PropInfo() const { return *FProp; }
    // The property as component Index's class has it; raises
    // std::out_of_range outside 0 to PropCount() - 1.
    const TPropInfo& PropInfoOf(int index) const { return *FProps.at(size_t(index)); }
    // The property's name: the caption of its row in the inspector.
    QString GetName() const { return FProp->Name; }

    // Enumerations, Booleans, named integers (colours) and events offer a
    // value list; sets expand into their elements.
    virtual TPropertyAttributes GetAttributes();
    // Text of the first component's value.
    virtual QString GetValue();
    // Sets every selected component's value from Text.
    virtual void SetValue(const QString& text);
    // The names a drop-down offers (paValueList).
    virtual void GetValues(const std::function<void(const QString&)>& proc);
    // The dialog of a paDialog property.
    virtual void Edit() {}

    // Component reference of the first component, and of all on Set.
    TComponent* GetRefValue() const;
    void SetRefValue(TComponent* value);
    // The ordinal value (integer, Boolean, enumeration index, set mask) of
    // the first component, 0 without a getter; Set gives it to every
    // component and raises EPropertyError when the property is read-only or
    // the value lies outside its range.
    int64_t GetOrdValue() const;
    void SetOrdValue(int64_t value);

protected:
    // Called after a value was stored: the designer is told of the change.
    void Modified();
    // Sets each component's ordinal value to Value of its own, with the
    // checks of SetOrdValue, then tells the designer once.
    void SetOrdValues(const std::function<int64_t(int64_t own)>& value);

private:
    // Refuses a property read-only for one of the components (Has: it has
    // the setter needed) before any is set.
    void RequireSetters(bool (*has)(const TPropInfo&)) const;

    IDesigner* FDesigner;
    std::vector<TPersistent*> FComponents;
    const TPropInfo* FProp;
    std::vector<const TPropInfo*> FProps;  // one per component
};

// One element of a set property, edited as True or False.
class TSetElementProperty : public TPropertyEditor {
public:
    // Element: the index of the element in the set's enumeration.
    TSetElementProperty(IDesigner* designer, std::vector<TPersistent*> components, const TPropInfo& property,
                        int element);
    TPropertyAttributes GetAttributes() override { return paMultiSelect | paValueList; }
    // The element's name in the set's enumeration: the caption of its sub-row.
    QString GetName() const;
    QString GetValue() override;
    void SetValue(const QString& text) override;
    void GetValues(const std::function<void(const QString&)>& proc) override;

private:
    int FElement;
};

// A font's face name: the families the system has.
class TFontNameProperty : public TPropertyEditor {
public:
    // Made as the plain editor is.
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override { return paMultiSelect | paValueList | paSortList | paRevertable; }
    void GetValues(const std::function<void(const QString&)>& proc) override;
};

// A reference to a component: a list of the reachable names of its class.
class TComponentProperty : public TPropertyEditor {
public:
    // Made as the plain editor is.
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override { return paMultiSelect | paValueList | paSortList | paRevertable; }
    QString GetValue() override;
    void SetValue(const QString& text) override;
    void GetValues(const std::function<void(const QString&)>& proc) override;
};

// An owned sub-object: its properties expand below it.
class TClassProperty : public TPropertyEditor {
public:
    // Made as the plain editor is.
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override { return paMultiSelect | paSubProperties | paReadOnly; }
    // "(TClassName)" of the sub-object.
    QString GetValue() override;
};

// A file name, typed or chosen in the open-file dialog.
class TFileNameProperty : public TPropertyEditor {
public:
    // Made as the plain editor is.
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override { return paMultiSelect | paDialog | paRevertable; }
    void Edit() override;
    // The dialog's file types ("Databases (*.db);;All files (*)").
    void SetFilter(const QString& filter) { FFilter = filter; }

private:
    QString FFilter = QStringLiteral("All files (*)");
};

// A text of several lines (a query): the cell shows it on one line, the
// dialog edits its lines.
class TTextProperty : public TPropertyEditor {
public:
    // Made as the plain editor is.
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override { return paMultiSelect | paDialog | paRevertable; }
    QString GetValue() override;
    void Edit() override;
};

// Lines kept as one text with every line ended by a line break: the cell
// shows them on one line, the dialog one line of text per line.
class TLinesProperty : public TTextProperty {
public:
    using TTextProperty::TTextProperty;
    QString GetValue() override;
    void Edit() override;
};

// Asks for a text of several lines (a dkForm question of the dialog
// service: Text is the text, in and out; a person gets a plain-text edit
// with OK and Cancel). True with Text set on OK.
bool EditTextDialog(QString& text, const QString& caption);

// ---- Registry

// Makes the component editor of a component for a designer.
using TComponentEditorFactory = std::function<std::unique_ptr<TComponentEditor>(TComponent*, IDesigner*)>;
// Makes a property editor of a property of the selected components.
using TPropertyEditorFactory =
    std::function<std::unique_ptr<TPropertyEditor>(IDesigner*, std::vector<TPersistent*>, const TPropInfo&)>;

// The factory that makes component editor E (for RegisterComponentEditor).
template <typename E> TComponentEditorFactory ComponentEditorOf()
{
    return [](TComponent* c, IDesigner* d) -> std::unique_ptr<TComponentEditor> { return std::make_unique<E>(c, d); };
}
// The factory that makes property editor E (for RegisterPropertyEditor).
template <typename E> TPropertyEditorFactory PropertyEditorOf()
{
    return [](IDesigner* d, std::vector<TPersistent*> list, const TPropInfo& p) -> std::unique_ptr<TPropertyEditor> {
        return std::make_unique<E>(d, std::move(list), p);
    };
}

// Puts classes on a palette page (and registers them for form files).
void RegisterComponents(const QString& page, const std::vector<const TClassInfo*>& classes);
// Classes a designer creates but does not show on the palette.
void RegisterNoIcon(const std::vector<const TClassInfo*>& classes);
// Registers classes for form files only: they can be read, not placed.
void RegisterClasses(const std::vector<const TClassInfo*>& classes);
// The palette picture of a class (24 by 24), by class name in any case.
void RegisterPalettePicture(const QString& className, std::function<QImage()> picture);
// Null when none was registered.
QImage RegisteredPalettePicture(const QString& className);
// The component editor of ComponentClass and its descendants; the one of
// the nearest class wins, and of one class the last registered.
void RegisterComponentEditor(const TClassInfo& componentClass, TComponentEditorFactory factory);
// An editor for the properties of kind Kind (tkString, ...) named
// PropertyName of ComponentClass and its descendants.
void RegisterPropertyEditor(TTypeKind kind, const TClassInfo& componentClass, const QString& propertyName,
                            TPropertyEditorFactory factory);
// An editor for properties whose type is PropertyType (a component or
// sub-object class, or a descendant), on ComponentClass (null: any) and of
// that name (empty: any). The last registration that fits wins; a
// registration naming a component class or property wins over one that does
// not.
void RegisterPropertyEditor(const TClassInfo& propertyType, const TClassInfo* componentClass,
                            const QString& propertyName, TPropertyEditorFactory factory);
// Lays out a form read for design (reports place their overlays): every
// registered preparer runs, in the order registered, on each form a designer
// reads or makes.
void RegisterFormPreparer(std::function<void(TComponent*)> prepare);
// Runs every preparer on Root (null: nothing); called by the form designer
// after it reads or makes a form.
void PrepareDesignedForm(TComponent* root);
// Keeps what lives beside a form's components while a designer reads the
// form anew in its place (undo and redo): each keeper registered is asked
// before the components go and answers what to do with the form read (a
// report's open tool windows taken over by the report read in its place).
using TFormKeeper = std::function<std::function<void(TComponent* root)>(TComponent* root)>;
// Adds Keeper; keepers are asked in the order registered.
void RegisterFormKeeper(TFormKeeper keeper);
// Asks every keeper about Root; the answer, called with the form read,
// hands back what they kept.
std::function<void(TComponent*)> KeepDesignedForm(TComponent* root);
// Called on each component a designer creates from its palette, once it
// is placed (a label sized to its text).
void RegisterPlacedHandler(std::function<void(TComponent*)> placed);
// Runs every placed handler on Component; called by the form designer.
void ComponentPlaced(TComponent* component);
// The components a new form starts with (a designer's File > New), created
// in this order at the form's top left.
void RegisterNewFormClass(const TClassInfo& cls);
// The classes registered for a new form, each once, in the order registered.
const std::vector<const TClassInfo*>& NewFormClasses();
// Components of Cls (and its descendants) that copied controls refer to
// travel on the clipboard with them; a paste makes them where the form
// lacks them, in the container Place gives for the paste's container (the
// form itself when Place is empty or gives null).
void RegisterCarriedClass(const TClassInfo& cls, std::function<TComponent*(TComponent* container)> place = {});
// True when components of Cls travel with the controls that refer to them.
bool IsCarriedClass(const TClassInfo& cls);
// Where a carried component of Cls pasted into Container goes; Root when
// no place is registered.
TComponent* CarriedPlace(const TClassInfo& cls, TComponent* container, TComponent* root);
// What a designer's deletion of a component of Cls takes along: Along names
// the components that go with it (the person is asked about what refers to
// them too); Going runs just before the component goes, once the person
// agreed.
struct TDeleteRule {
    std::function<std::vector<TComponent*>(TComponent*)> Along;
    std::function<void(TComponent*)> Going;
};
// Registers Rule for the components of class Cls and of its descendants.
void RegisterDeleteRule(const TClassInfo& cls, TDeleteRule rule);
// The components that go along with Component (and along with those), by
// the rules of its classes; never Component itself.
std::vector<TComponent*> DeletedAlong(TComponent* component);
// Runs the Going rules of Component's classes.
void DeleteGoing(TComponent* component);
// Forgets everything registered (a design-time library unloaded, tests).
void ClearDesignRegistry();

// A component class on the designer's palette: page, caption and class.
struct TPaletteEntry {
    // The palette page: its tab's caption.
    QString Page;
    // The class its button places.
    const TClassInfo* Class = nullptr;
};
// The palette's classes in the order first registered; a class registered
// again keeps its place and takes the later page.
const std::vector<TPaletteEntry>& PaletteEntries();
// True when Cls was registered as a class without a palette icon.
bool IsNoIcon(const TClassInfo& cls);

// The editor the registry gives: the registered one of the nearest class, else the plain one.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component, IDesigner* designer);
// The registered property editor, or the plain one of the property's kind
// (TComponentProperty for references, TClassProperty for sub-objects).
std::unique_ptr<TPropertyEditor> GetPropertyEditor(IDesigner* designer, std::vector<TPersistent*> components,
                                                   const TPropInfo& property);

} // namespace kiv
