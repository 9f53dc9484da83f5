/*
 * Supplies the design-time services that designers and property editors share: reading scopes
 * keyed to the event-loop level, a map from designed roots to their designers, registered palette
 * pictures, and the property editors. A property editor reads a value from the first selected
 * component and writes it to every selected component through that component's own class's
 * property info. Each write calls the designer's Modified. A process-wide registry holds palette
 * entries and editor factories, plus hooks run when forms are prepared, kept, placed or deleted.
 * GetComponentEditor and GetPropertyEditor pick a registration by class distance or by rank.
 */
#include "platform/design/DesignIntf.h"
#include "platform/vcl/Dialogs.h"
#include "platform/rtl/StringLists.h"
#include "platform/vcl/Graphics.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHash>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>
#include <algorithm>

namespace kiv {

// ---- Reading scopes

namespace {

// The event-loop level of the innermost open scope (-1: none).
int ReadingLevel = -1;

// Scopes compare this depth, so a nested event loop opened while a scope is open (such as a modal
// dialog's exec) does not see that scope as active.
int LoopLevel() { return QThread::currentThread()->loopLevel(); }

} // namespace

// Each scope saves the level of the scope around it and restores it when destroyed, so scopes nest
// like a stack and must end in the reverse order of their start.
TDesignReading::TDesignReading() : FOuterLevel(ReadingLevel) { ReadingLevel = LoopLevel(); }
TDesignReading::~TDesignReading() { ReadingLevel = FOuterLevel; }
// True only inside the loop level where the innermost scope opened. For example, a scope opened at
// level 0 is not active inside a dialog running at level 1.
bool TDesignReading::Active() { return ReadingLevel >= 0 && ReadingLevel == LoopLevel(); }

// ---- Designers of roots

static QHash<const TComponent*, IDesigner*>& Designers()
{
    // A function-local static is built on first use, so registrations made while other statics are
    // being initialized still find the map.
    static QHash<const TComponent*, IDesigner*> map;
    return map;
}

// A null designer removes the root's entry. Otherwise insert replaces any designer the root
// already had.
void SetDesignerOf(const TComponent* root, IDesigner* designer)
{
    if (designer)
        Designers().insert(root, designer);
    else
        Designers().remove(root);
}

// The walk starts with the component itself, so a root finds its own designer. A null component,
// or a chain of owners with no designer, gives null.
IDesigner* FindDesigner(const TComponent* component)
{
    // The nearest owner with a designer: the form, or the form holding a frame.
    for (const TComponent* c = component; c; c = c->Owner())
        if (IDesigner* d = Designers().value(c, nullptr))
            return d;
    return nullptr;
}

// ---- Palette pictures

static QHash<QString, std::function<QImage()>>& PalettePictures()
{
    // Keys are upper-cased class names, so registration and lookup ignore case.
    static QHash<QString, std::function<QImage()>> map;
    return map;
}

void RegisterPalettePicture(const QString& className, std::function<QImage()> picture)
{
    PalettePictures().insert(className.toUpper(), std::move(picture));
}

QImage RegisteredPalettePicture(const QString& className)
{
    const auto it = PalettePictures().constFind(className.toUpper());
    // A name registered with an empty function counts as unregistered and gives a null QImage, as
    // an unknown name does.
    return it != PalettePictures().cend() && *it ? (*it)() : QImage();
}

// ---- Property editors

namespace {

// True when B takes the values of A: the same kind of the same type.
bool SameKind(const TPropInfo& a, const TPropInfo& b)
{
    // Kinds must match first. Enum and set types also match when they are distinct objects with
    // the same names in the same order, or when both pointers are null. Class types must be equal;
    // a descendant does not match.
    if (a.Kind != b.Kind)
        return false;
    switch (a.Kind) {
    case TTypeKind::tkEnum:
    case TTypeKind::tkSet:
        return a.Enum == b.Enum || (a.Enum && b.Enum && a.Enum->Names == b.Enum->Names);
    case TTypeKind::tkComponent:
    case TTypeKind::tkClass:
        return a.ClassType() == b.ClassType();
    default:
        return true;
    }
}

// Property as Component's own class has it; null when it has none such.
// First: the class Property was taken from.
const TPropInfo* OwnPropInfo(const TPersistent& component, const TPropInfo& property, const TClassInfo* first)
{
    // Components of the first component's class use the given property without lookup. Others look
    // the name up in their own class, so a class without class info, or with a differently typed
    // property, gives null.
    const TClassInfo* cls = component.ClassInfo();
    if (cls == first)
        return &property;
    const TPropInfo* own = cls ? cls->FindProperty(property.Name) : nullptr;
    return own && SameKind(property, *own) ? own : nullptr;
}

} // namespace

// FProps ends up parallel to FComponents: FProps[i] is the property info of FComponents[i]. FProp
// stays the given property and is used for reading, which always looks at the first component.
TPropertyEditor::TPropertyEditor(IDesigner* designer, std::vector<TPersistent*> components, const TPropInfo& property)
    : FDesigner(designer), FComponents(std::move(components)), FProp(&property)
{
    if (FComponents.empty())
        throw EPropertyError(QStringLiteral("No component to edit"));
    // A component of another class is set through its own class's setter.
    const TClassInfo* first = FComponents.front()->ClassInfo();
    for (TPersistent* c : FComponents) {
        const TPropInfo* own = OwnPropInfo(*c, property, first);
        if (!own)
            throw EPropertyError(
                QStringLiteral("%1 has no property %2 like the other components selected").arg(c->ClassName(), property.Name));
        FProps.push_back(own);
    }
}

// Every component's info is checked before any value is set, so a selection with one read-only
// member throws with no component changed.
void TPropertyEditor::RequireSetters(bool (*has)(const TPropInfo&)) const
{
    for (const TPropInfo* p : FProps)
        if (!has(*p))
            throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(p->Name));
}

void TPropertyEditor::Modified()
{
    if (FDesigner)
        FDesigner->Modified();
}

TComponent* TPropertyEditor::GetRefValue() const
{
    // Reads only the first component. A property without a reference getter reads as null.
    return FProp->GetRef ? FProp->GetRef(*FComponents.front()) : nullptr;
}

void TPropertyEditor::SetRefValue(TComponent* value)
{
    // Each component is set through its own class's setter, from FProps.
    RequireSetters([](const TPropInfo& p) { return bool(p.SetRef); });
    for (size_t i = 0; i < FComponents.size(); ++i)
        FProps[i]->SetRef(*FComponents[i], value);
    Modified();
}

int64_t TPropertyEditor::GetOrdValue() const
{
    return FProp->GetOrd ? FProp->GetOrd(*FComponents.front()) : 0;
}

void TPropertyEditor::SetOrdValue(int64_t value)
{
    // Every component gets the same value, whatever it held before.
    SetOrdValues([value](int64_t) { return value; });
}

// Value receives each component's current ordinal (0 when it has no getter) and returns that
// component's new one, so components can get different results, as set elements need.
void TPropertyEditor::SetOrdValues(const std::function<int64_t(int64_t)>& value)
{
    RequireSetters([](const TPropInfo& p) { return bool(p.SetOrd); });
    std::vector<int64_t> values;
    for (size_t i = 0; i < FComponents.size(); ++i)
        values.push_back(value(FProps[i]->GetOrd ? FProps[i]->GetOrd(*FComponents[i]) : 0));
    // Every component's range first: none is set when one refuses.
    for (size_t i = 0; i < FComponents.size(); ++i) {
        const TPropInfo& p = *FProps[i];
        // Checked against each component's own MinValue and MaxValue. For example, with a range of
        // 0 to 100, a value of 150 throws before any component is set.
        if (values[i] < p.MinValue || values[i] > p.MaxValue)
            throw EPropertyError(QStringLiteral("%1 is out of range for %2: value must be between %3 and %4")
                                     .arg(values[i])
                                     .arg(p.Name)
                                     .arg(p.MinValue)
                                     .arg(p.MaxValue));
    }
    for (size_t i = 0; i < FComponents.size(); ++i)
        FProps[i]->SetOrd(*FComponents[i], values[i]);
    Modified();
}

TPropertyAttributes TPropertyEditor::GetAttributes()
{
    // The attributes depend only on the kind of the first component's property. An integer offers
    // a value list only when it has identifier names.
    switch (FProp->Kind) {
    case TTypeKind::tkBool:
    case TTypeKind::tkEnum:
    case TTypeKind::tkMethod:
        return paMultiSelect | paValueList | paRevertable;
    case TTypeKind::tkInteger:
        return FProp->Idents ? paMultiSelect | paValueList | paRevertable : paMultiSelect | paRevertable;
    case TTypeKind::tkSet:
        return paMultiSelect | paSubProperties | paRevertable;
    default:
        return paMultiSelect | paRevertable;
    }
}

// Lists the choices offered for the property, passing each one to Proc in turn.
void TPropertyEditor::GetValues(const std::function<void(const QString&)>& proc)
{
    const TPropInfo& p = *FProp;
    switch (p.Kind) {
    case TTypeKind::tkBool:
        proc(QStringLiteral("False"));
        proc(QStringLiteral("True"));
        return;
    case TTypeKind::tkEnum:
        for (const QString& name : p.Enum->Names)
            proc(name);
        return;
    case TTypeKind::tkInteger:
        // Entries pair each value with its name, and only the name (second) is offered.
        if (p.Idents)
            for (const auto& e : p.Idents->Entries)
                proc(e.second);
        return;
    case TTypeKind::tkMethod: {
        // The handler names the form already uses for events.
        QStringList names;
        // Collects the names of handlers already set on any event property of O. Names are
        // deduplicated ignoring case, keeping the first spelling met.
        std::function<void(TPersistent*, int)> collect = [&](TPersistent* o, int depth) {
            if (!o || !o->ClassInfo() || depth > 2)
                return;
            for (const TPropInfo* q : o->ClassInfo()->Properties())
                if (q->Kind == TTypeKind::tkMethod && q->GetEvent)
                    if (TEventBase* e = q->GetEvent(*o); e && !e->HandlerName().isEmpty() &&
                                                         !names.contains(e->HandlerName(), Qt::CaseInsensitive))
                        names << e->HandlerName();
        };
        // Without a designer or root, a method property offers no names.
        if (TComponent* root = FDesigner ? FDesigner->GetRoot() : nullptr) {
            collect(root, 0);
            for (TComponent* c : root->ComponentList())
                collect(c, 0);
        }
        // Sorted ignoring case, so the list does not depend on the order of components on the
        // form.
        names.sort(Qt::CaseInsensitive);
        for (const QString& n : names)
            proc(n);
        return;
    }
    default:
        return;
    }
}

QString TPropertyEditor::GetValue()
{
    // The shown value is always that of the first selected component.
    const TPersistent& o = *FComponents.front();
    const TPropInfo& p = *FProp;
    switch (p.Kind) {
    case TTypeKind::tkInteger: {
        // An integer with identifier names shows the name of a matching value, and otherwise the
        // decimal number.
        const int64_t v = p.GetOrd(o);
        if (p.Idents)
            if (const QString* ident = p.Idents->IdentOf(v))
                return *ident;
        return QString::number(v);
    }
    case TTypeKind::tkBool: return p.GetOrd(o) ? QStringLiteral("True") : QStringLiteral("False");
    case TTypeKind::tkEnum: return p.Enum->NameOf(p.GetOrd(o));
    case TTypeKind::tkSet: {
        QStringList names;
        const int64_t v = p.GetOrd(o);
        // Bit i stands for name i, up to 64 names. For example, a value of 5 over names A, B, C
        // gives "[A,C]".
        for (size_t i = 0; i < p.Enum->Names.size() && i < 64; ++i)
            if (v & (int64_t(1) << i))
                names << p.Enum->Names[i];
        return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // 15 significant digits, so most doubles written back read the same.
    case TTypeKind::tkFloat: return QString::number(p.GetFloat(o), 'g', 15);
    case TTypeKind::tkString: return p.GetString(o);
    case TTypeKind::tkComponent: {
        TComponent* c = p.GetRef(o);
        // The designer's name for a component may differ from its own Name. Without a designer,
        // the plain Name is shown.
        return c ? (FDesigner ? FDesigner->GetComponentName(c) : c->Name()) : QString();
    }
    case TTypeKind::tkMethod: {
        TEventBase* e = p.GetEvent(const_cast<TPersistent&>(o));
        return e ? (FDesigner ? FDesigner->GetMethodName(*e) : e->HandlerName()) : QString();
    }
    case TTypeKind::tkClass: {
        TPersistent* sub = p.GetObject(const_cast<TPersistent&>(o));
        return sub ? QStringLiteral("(%1)").arg(sub->ClassName()) : QString();
    }
    }
    return QString();
}

void TPropertyEditor::SetValue(const QString& text)
{
    const TPropInfo& p = *FProp;
    // Parsing uses the trimmed text, but string properties are stored with the text exactly as
    // given.
    const QString t = text.trimmed();
    // A refusal says which value and why.
    auto names = [](const std::vector<QString>& list) {
        QStringList l(list.begin(), list.end());
        return l.join(QLatin1String(", "));
    };
    switch (p.Kind) {
    case TTypeKind::tkInteger: {
        // Identifier names are tried before numbers, so a name wins over any digits it might hold.
        if (p.Idents)
            if (auto v = p.Idents->ValueOf(t)) {
                SetOrdValue(*v);
                return;
            }
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (!ok)
            throw EPropertyError(QStringLiteral("'%1' is not a valid integer value").arg(t));
        SetOrdValue(v);
        return;
    }
    case TTypeKind::tkBool:
        // Accepts True or False in any case, stored as 1 or 0.
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            SetOrdValue(1);
        else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            SetOrdValue(0);
        else
            throw EPropertyError(QStringLiteral("'%1' is not a valid value of %2: True or False expected").arg(t, p.Name));
        return;
    case TTypeKind::tkEnum: {
        // The stored ordinal is the name's index in the enum's list of names.
        const int i = p.Enum->IndexOf(t);
        if (i < 0)
            throw EPropertyError(QStringLiteral("'%1' is not a value of %2 (%3)").arg(t, p.Enum->TypeName, names(p.Enum->Names)));
        SetOrdValue(i);
        return;
    }
    case TTypeKind::tkSet: {
        // [a, b] or a, b
        QString list = t;
        // Brackets are removed only when both are present. Empty parts are skipped, so "[]" and ""
        // both give an empty set. For example, "[A, C]" over A, B, C gives 1|4 = 5.
        if (list.startsWith(QLatin1Char('[')) && list.endsWith(QLatin1Char(']')))
            list = list.mid(1, list.size() - 2);
        int64_t mask = 0;
        for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int i = p.Enum->IndexOf(part.trimmed());
            if (i < 0 || i >= 64)
                throw EPropertyError(QStringLiteral("'%1' is not a value of %2 (%3)")
                                         .arg(part.trimmed(), p.Enum->TypeName, names(p.Enum->Names)));
            mask |= int64_t(1) << i;
        }
        SetOrdValue(mask);
        return;
    }
    case TTypeKind::tkFloat: {
        bool ok = false;
        const double v = t.toDouble(&ok);
        // NaN and infinity are refused even when Qt parses them.
        if (!ok || !std::isfinite(v))
            throw EPropertyError(QStringLiteral("'%1' is not a valid floating point value").arg(t));
        // Parsed before the setters are checked, so bad text reports the text first.
        RequireSetters([](const TPropInfo& q) { return bool(q.SetFloat); });
        for (size_t i = 0; i < FComponents.size(); ++i)
            FProps[i]->SetFloat(*FComponents[i], v);
        Modified();
        return;
    }
    case TTypeKind::tkString:
        RequireSetters([](const TPropInfo& q) { return bool(q.SetString); });
        for (size_t i = 0; i < FComponents.size(); ++i)
            FProps[i]->SetString(*FComponents[i], text);
        Modified();
        return;
    case TTypeKind::tkComponent: {
        // Empty text clears the reference on every selected component.
        if (t.isEmpty()) {
            SetRefValue(nullptr);
            return;
        }
        TComponent* c = FDesigner ? FDesigner->GetComponent(t) : nullptr;
        const TClassInfo* cls = p.ClassType();
        if (!c)
            throw EPropertyError(QStringLiteral("'%1': the form has no component of that name").arg(t));
        // A descendant of the property's class is accepted, unlike SameKind, which needs the exact
        // class.
        if (cls && !c->ClassInfo()->InheritsFrom(*cls))
            throw EPropertyError(QStringLiteral("'%1' is a %2, not a %3").arg(t, c->ClassName(), cls->Name()));
        SetRefValue(c);
        return;
    }
    case TTypeKind::tkMethod: {
        // A handler name; the designed form keeps only the name.
        if (!t.isEmpty() && !IsValidIdent(t))
            throw EPropertyError(QStringLiteral("'%1' is not a valid handler name: letters, digits and _ , not "
                                                "beginning with a digit")
                                     .arg(t));
        // Empty text is allowed and clears the handler name. Each event is cleared before its new
        // name is set, and components without an event getter are skipped.
        for (size_t i = 0; i < FComponents.size(); ++i)
            if (TEventBase* e = FProps[i]->GetEvent ? FProps[i]->GetEvent(*FComponents[i]) : nullptr) {
                e->Clear();
                e->SetHandlerName(t);
            }
        Modified();
        return;
    }
    case TTypeKind::tkClass:
        throw EPropertyError(QStringLiteral("Property %1 cannot be set as text").arg(p.Name));
    }
}

TSetElementProperty::TSetElementProperty(IDesigner* designer, std::vector<TPersistent*> components,
                                         const TPropInfo& property, int element)
    : TPropertyEditor(designer, std::move(components), property), FElement(element)
{
}

// The element's name comes from the enum's list; an element index outside that list makes at()
// throw std::out_of_range.
QString TSetElementProperty::GetName() const { return PropInfo().Enum->Names.at(size_t(FElement)); }

QString TSetElementProperty::GetValue()
{
    // Reads the element's bit from the first component's set.
    return (GetOrdValue() >> FElement) & 1 ? QStringLiteral("True") : QStringLiteral("False");
}

void TSetElementProperty::SetValue(const QString& text)
{
    const QString t = text.trimmed();
    bool on;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        on = true;
    else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        on = false;
    else
        throw EPropertyError(QStringLiteral("'%1' is not a valid value of %2: True or False expected").arg(t, GetName()));
    // For example, with the element at 1 and a component's set at 5, True gives 7. With the
    // element at 0, False turns 5 into 4.
    const int64_t bit = int64_t(1) << FElement;
    // In each component's own set: its other elements stay.
    SetOrdValues([&](int64_t own) { return on ? own | bit : own & ~bit; });
}

void TSetElementProperty::GetValues(const std::function<void(const QString&)>& proc)
{
    proc(QStringLiteral("False"));
    proc(QStringLiteral("True"));
}

void TFontNameProperty::GetValues(const std::function<void(const QString&)>& proc)
{
    // Offers the font families known to Qt's font database, whatever font the component holds.
    for (const QString& family : QFontDatabase::families())
        proc(family);
}

QString TComponentProperty::GetValue()
{
    // Goes through GetRefValue, so a property without a reference getter shows empty.
    TComponent* c = GetRefValue();
    return c ? (Designer() ? Designer()->GetComponentName(c) : c->Name()) : QString();
}

void TComponentProperty::SetValue(const QString& text)
{
    TPropertyEditor::SetValue(text);
}

void TComponentProperty::GetValues(const std::function<void(const QString&)>& proc)
{
    // Lists nothing without a designer or without a class type for the property.
    if (Designer() && PropInfo().ClassType())
        Designer()->GetComponentNames(*PropInfo().ClassType(), proc);
}

QString TClassProperty::GetValue()
{
    return TPropertyEditor::GetValue();
}

namespace {

// "Orders.SQL": what a dialog edits.
QString EditedName(const TPropertyEditor& editor)
{
    // Components that are not TComponent, and unnamed ones, give the property name alone.
    auto* c = dynamic_cast<TComponent*>(editor.GetComponent(0));
    return c && !c->Name().isEmpty() ? c->Name() + QLatin1Char('.') + editor.GetName() : editor.GetName();
}

} // namespace

void TFileNameProperty::Edit()
{
    const QString old = GetValue();
    QString name = old;
    // Sets the value only when the dialog is accepted and the name changed, so a cancel or an
    // unchanged name causes no Modified.
    if (OpenFileDialog(name, FFilter, EditedName(*this)) && name != old)
        SetValue(name);
}

QString TTextProperty::GetValue()
{
    QString text = TPropertyEditor::GetValue();
    // Line breaks are turned into spaces for one-line display. "\r\n" is replaced first, so it
    // becomes one space rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

void TTextProperty::Edit()
{
    // Edits the raw string of the first component, not the flattened display text.
    const QString old = PropInfo().GetString(*GetComponent(0));
    QString text = old;
    if (EditTextDialog(text, EditedName(*this)) && text != old)
        SetValue(text);
}

// The lines of Text, without the break that ends the last one.
static QStringList LinesOf(const QString& text)
{
    TStringList lines;
    lines.SetText(text);
    return lines.Items();
}

// Shows the lines joined by spaces. The line-break style of the stored text is not kept.
QString TLinesProperty::GetValue() { return LinesOf(PropInfo().GetString(*GetComponent(0))).join(u' '); }

void TLinesProperty::Edit()
{
    // Edited as lines joined by '\n', so unchanged lines compare equal and do not call SetValue.
    const QString old = LinesOf(PropInfo().GetString(*GetComponent(0))).join(u'\n');
    QString text = old;
    if (EditTextDialog(text, EditedName(*this)) && text != old)
        SetValue(text);
}

// Shows Text in a caption-titled dialog through AskDialog. Text is changed, and true returned,
// only when AskDialog returns IDOK.
bool EditTextDialog(QString& text, const QString& caption)
{
    TDialogRequest request;
    request.Kind = TDialogKind::dkForm;
    request.Caption = caption;
    request.Text = text;
    // Exec captures the request by reference and writes its Text only on OK. The widgets are
    // parented to the stack dialog, so Qt frees them when it goes.
    request.Exec = [&request] {
        QDialog dialog;
        dialog.setWindowTitle(request.Caption);
        auto* layout = new QVBoxLayout(&dialog);
        auto* edit = new QPlainTextEdit(&dialog);
        edit->setObjectName(QStringLiteral("text"));
        edit->setPlainText(request.Text);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(edit);
        layout->addWidget(buttons);
        dialog.resize(480, 320);
        if (dialog.exec() != QDialog::Accepted)
            return IDCANCEL;
        request.Text = edit->toPlainText();
        return IDOK;
    };
    if (AskDialog(request) != IDOK)
        return false;
    text = request.Text;
    return true;
}

// ---- Registry

namespace {

// A component editor factory, with the class it was registered for.
struct TComponentEditorEntry {
    const TClassInfo* Class;
    TComponentEditorFactory Factory;
};

struct TPropertyEditorEntry {
    const TClassInfo* PropertyType;  // null: an editor of properties of kind Kind
    // Null in a type registration means any component class.
    const TClassInfo* ComponentClass;
    // Empty means any property name. Names compare ignoring case.
    QString PropertyName;
    TPropertyEditorFactory Factory;
    // Compared only when PropertyType is null. Type registrations leave the default, which is
    // ignored.
    TTypeKind Kind = TTypeKind::tkClass;
};

// One instance per process, filled by the Register functions and emptied only by
// ClearDesignRegistry.
struct TRegistry {
    std::vector<TPaletteEntry> Palette;
    std::vector<const TClassInfo*> NoIcon;
    std::vector<TComponentEditorEntry> ComponentEditors;
    std::vector<TPropertyEditorEntry> PropertyEditors;
    std::vector<std::function<void(TComponent*)>> Preparers;
    std::vector<std::function<void(TComponent*)>> Placed;
    std::vector<TFormKeeper> Keepers;
    std::vector<const TClassInfo*> NewForm;
    std::vector<std::pair<const TClassInfo*, std::function<TComponent*(TComponent*)>>> Carried;
    std::vector<std::pair<const TClassInfo*, TDeleteRule>> DeleteRules;
};

TRegistry& Registry()
{
    static TRegistry r;
    return r;
}

// Steps from Cls up to Base; -1 when Cls does not descend from it.
int Distance(const TClassInfo* cls, const TClassInfo* base)
{
    // For example, with C derived from B and B from A, Distance(C, A) is 2 and Distance(C, C) is
    // 0. A null Cls gives -1.
    int n = 0;
    for (const TClassInfo* c = cls; c; c = c->Parent(), ++n)
        if (c == base)
            return n;
    return -1;
}

} // namespace

void RegisterClasses(const std::vector<const TClassInfo*>& classes)
{
    // Registers the classes only, without putting them on the palette.
    for (const TClassInfo* c : classes)
        RegisterClass(*c);
}

void RegisterComponents(const QString& page, const std::vector<const TClassInfo*>& classes)
{
    for (const TClassInfo* c : classes) {
        RegisterClass(*c);
        auto& pal = Registry().Palette;
        // A class appears on the palette once. Registering it again moves it to the new page.
        const auto it = std::find_if(pal.begin(), pal.end(), [&](const TPaletteEntry& e) { return e.Class == c; });
        if (it != pal.end())
            it->Page = page;
        else
            pal.push_back({page, c});
    }
}

void RegisterNoIcon(const std::vector<const TClassInfo*>& classes)
{
    // Duplicates are skipped, so the list holds each class once.
    for (const TClassInfo* c : classes)
        if (!IsNoIcon(*c))
            Registry().NoIcon.push_back(c);
}

bool IsNoIcon(const TClassInfo& cls)
{
    const auto& list = Registry().NoIcon;
    return std::find(list.begin(), list.end(), &cls) != list.end();
}

const std::vector<TPaletteEntry>& PaletteEntries()
{
    return Registry().Palette;
}

void RegisterComponentEditor(const TClassInfo& componentClass, TComponentEditorFactory factory)
{
    // Appended without deduplication. Later registrations win ties in GetComponentEditor.
    Registry().ComponentEditors.push_back({&componentClass, std::move(factory)});
}

void RegisterPropertyEditor(TTypeKind kind, const TClassInfo& componentClass, const QString& propertyName,
                            TPropertyEditorFactory factory)
{
    // A kind registration: the property type stays null, so any property of this kind can match.
    Registry().PropertyEditors.push_back({nullptr, &componentClass, propertyName, std::move(factory), kind});
}

void RegisterPropertyEditor(const TClassInfo& propertyType, const TClassInfo* componentClass,
                            const QString& propertyName, TPropertyEditorFactory factory)
{
    // A type registration: it matches properties whose class type descends from this type.
    Registry().PropertyEditors.push_back({&propertyType, componentClass, propertyName, std::move(factory)});
}

void RegisterFormPreparer(std::function<void(TComponent*)> prepare)
{
    Registry().Preparers.push_back(std::move(prepare));
}

void PrepareDesignedForm(TComponent* root)
{
    if (!root)
        return;
    // A preparer may register another; the list is copied.
    const auto preparers = Registry().Preparers;
    for (const auto& prepare : preparers)
        prepare(root);
}

void RegisterFormKeeper(TFormKeeper keeper)
{
    Registry().Keepers.push_back(std::move(keeper));
}

std::function<void(TComponent*)> KeepDesignedForm(TComponent* root)
{
    std::vector<std::function<void(TComponent*)>> handBack;
    if (root)
        for (const TFormKeeper& keeper : std::vector<TFormKeeper>(Registry().Keepers))
            if (auto back = keeper(root))
                handBack.push_back(std::move(back));
    // The returned function hands the read form to every collected function in keeper order. A
    // null root gives a function that does nothing.
    return [handBack](TComponent* read) {
        for (const auto& back : handBack)
            back(read);
    };
}

void RegisterPlacedHandler(std::function<void(TComponent*)> placed)
{
    Registry().Placed.push_back(std::move(placed));
}

void ComponentPlaced(TComponent* component)
{
    // Copied, so a handler may register another without disturbing this loop.
    const auto handlers = Registry().Placed;
    for (const auto& placed : handlers)
        placed(component);
}

void RegisterNewFormClass(const TClassInfo& cls)
{
    auto& list = Registry().NewForm;
    // Each class is listed once, in the order first registered.
    if (std::find(list.begin(), list.end(), &cls) == list.end())
        list.push_back(&cls);
}

const std::vector<const TClassInfo*>& NewFormClasses() { return Registry().NewForm; }

void RegisterCarriedClass(const TClassInfo& cls, std::function<TComponent*(TComponent*)> place)
{
    Registry().Carried.emplace_back(&cls, std::move(place));
}

bool IsCarriedClass(const TClassInfo& cls)
{
    // A class counts as carried when it inherits from any registered class.
    for (const auto& [c, place] : Registry().Carried)
        if (cls.InheritsFrom(*c))
            return true;
    return false;
}

TComponent* CarriedPlace(const TClassInfo& cls, TComponent* container, TComponent* root)
{
    // The first matching registration whose place function gives a component decides. With none,
    // the root is used.
    for (const auto& [c, place] : Registry().Carried)
        if (cls.InheritsFrom(*c) && place)
            if (TComponent* at = place(container))
                return at;
    return root;
}

void RegisterDeleteRule(const TClassInfo& cls, TDeleteRule rule)
{
    Registry().DeleteRules.emplace_back(&cls, std::move(rule));
}

std::vector<TComponent*> DeletedAlong(TComponent* component)
{
    std::vector<TComponent*> along;
    // A worklist: each component found is itself checked against the rules, so the result is the
    // transitive closure of the Along rules.
    std::vector<TComponent*> next{component};
    while (!next.empty()) {
        TComponent* c = next.back();
        next.pop_back();
        for (const auto& [cls, rule] : Registry().DeleteRules) {
            if (!c->ClassInfo()->InheritsFrom(*cls) || !rule.Along)
                continue;
            for (TComponent* a : rule.Along(c))
                if (a && a != component && std::find(along.begin(), along.end(), a) == along.end()) {
                    along.push_back(a);
                    next.push_back(a);
                }
        }
    }
    return along;
}

void DeleteGoing(TComponent* component)
{
    // Copied, so a Going callback may register rules without disturbing this loop.
    const auto rules = Registry().DeleteRules;
    for (const auto& [cls, rule] : rules)
        if (component->ClassInfo()->InheritsFrom(*cls) && rule.Going)
            rule.Going(component);
}

void ClearDesignRegistry()
{
    // The root-to-designer map is not cleared here.
    Registry() = TRegistry();
    PalettePictures().clear();
}

std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component, IDesigner* designer)
{
    const TComponentEditorEntry* best = nullptr;
    int bestDistance = -1;
    for (const auto& e : Registry().ComponentEditors) {
        const int d = Distance(component->ClassInfo(), e.Class);
        // The nearest registered ancestor wins. Because of <=, a tie at the same distance goes to
        // the later registration.
        if (d >= 0 && (!best || d <= bestDistance)) {
            best = &e;
            bestDistance = d;
        }
    }
    if (best)
        return best->Factory(component, designer);
    // With no registration, the base editor is used.
    return std::make_unique<TComponentEditor>(component, designer);
}

std::unique_ptr<TPropertyEditor> GetPropertyEditor(IDesigner* designer, std::vector<TPersistent*> components,
                                                   const TPropInfo& property)
{
    if (components.empty())
        throw EPropertyError(QStringLiteral("No component to edit"));
    const TClassInfo* type = property.ClassType();
    const TPropertyEditorEntry* best = nullptr;
    int bestRank = -1;
    // Type registrations apply only to component and class properties that have a class type.
    const bool typed = type && (property.Kind == TTypeKind::tkComponent || property.Kind == TTypeKind::tkClass);
    {
        for (const auto& e : Registry().PropertyEditors) {
            // A type registration needs the property's class to descend from its type. A kind
            // registration needs an equal kind.
            if (e.PropertyType ? !typed || Distance(type, e.PropertyType) < 0 : e.Kind != property.Kind)
                continue;
            if (!e.PropertyName.isEmpty() && e.PropertyName.compare(property.Name, Qt::CaseInsensitive) != 0)
                continue;
            if (e.ComponentClass) {
                // A component-class registration applies only when every selected component
                // descends from that class.
                const bool all = std::all_of(components.begin(), components.end(), [&](TPersistent* c) {
                    return c->ClassInfo() && Distance(c->ClassInfo(), e.ComponentClass) >= 0;
                });
                if (!all)
                    continue;
            }
            // Named and class-bound registrations are the more particular ones.
            const int rank = (e.ComponentClass ? 1 : 0) + (e.PropertyName.isEmpty() ? 0 : 2);
            if (rank >= bestRank) {
                best = &e;
                bestRank = rank;
            }
        }
    }
    if (best)
        return best->Factory(designer, std::move(components), property);
    // Unregistered string properties called Name get the font family list when the first component
    // is a TFont.
    if (property.Kind == TTypeKind::tkString && property.Name == QLatin1String("Name") &&
        dynamic_cast<const TFont*>(components.front()))
        return std::make_unique<TFontNameProperty>(designer, std::move(components), property);
    if (property.Kind == TTypeKind::tkComponent)
        return std::make_unique<TComponentProperty>(designer, std::move(components), property);
    if (property.Kind == TTypeKind::tkClass)
        return std::make_unique<TClassProperty>(designer, std::move(components), property);
    // Any other unregistered property gets the base editor, which handles every kind.
    return std::make_unique<TPropertyEditor>(designer, std::move(components), property);
}

} // namespace kiv
