// The form designer without a development environment: selection, names of
// reachable components, property and component editors from the registry.
#include "platform/data/MemDataSet.h"
#include "platform/design/DesignHost.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Forms.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

// Exercises the headless design host: each test builds an owned form holding a TMemDataSet named
// Data and a TDataSource named Source, wraps it in a TDesignHost, and checks what the host
// answers. The tests expect the host to mark the form and its components as designing and to list
// and resolve names of reachable components, with names on an added form prefixed by that form's
// name. Freed components are expected to leave the selection, and freed forms to leave the names.
// Property editors come from GetPropertyEditor for one or more components and a property, are read
// and written as text, and refuse bad text with EPropertyError. One test fills the global design
// registry and clears it again, so the others see only the default editors.
struct Freer {
    // The unique_ptr deleter calls Free instead of delete, so a form held this way is released
    // through the component's own Free when the pointer is reset or goes out of scope.
    void operator()(TComponent* c) const { c->Free(); }
};
using OwnedForm = std::unique_ptr<TForm, Freer>;

// Builds an ownerless root form that owns a data set named Data and a data source named Source;
// the tests below find both by these names, so renaming either breaks every lookup.
OwnedForm MakeForm(const QString& name)
{
    // The form goes into the owning pointer at once, so it is freed through Freer even if a later
    // step throws.
    OwnedForm f(new TForm(nullptr));
    f->SetName(name);
    // Owned by the form, so FindComponent on the form reaches it; the raw pointer is not kept.
    auto* ds = new TMemDataSet(f.get());
    ds->SetName(QStringLiteral("Data"));
    auto* src = new TDataSource(f.get());
    src->SetName(QStringLiteral("Source"));
    return f;
}

// Gathers the names the designer reports for components of class cls, in the order its callback
// yields them; the expectations below list a TMemDataSet under TDataSet, so descendants of cls are
// included.
QStringList Names(const IDesigner& d, const TClassInfo& cls)
{
    QStringList names;
    d.GetComponentNames(cls, [&](const QString& n) { names << n; });
    return names;
}

} // namespace

// Constructing the host puts the form and what it owns into the designing state and makes the host
// their designer; the inner block lets the test check what remains once the host is destroyed.
TEST(DesignHost, PutsTheFormUnderDesignAndAnswersForIt)
{
    auto form = MakeForm(QStringLiteral("Main"));
    auto other = MakeForm(QStringLiteral("Other"));
    // A static cast is enough because MakeForm always creates Source as a TDataSource.
    auto* source = static_cast<TDataSource*>(form->FindComponent(QStringLiteral("Source")));
    {
        TDesignHost host(form.get());
        EXPECT_TRUE(form->HasState(csDesigning));
        EXPECT_TRUE(source->HasState(csDesigning));
        EXPECT_EQ(FindDesigner(source), &host);
        // After the second form is added, its data set is reported as Other.Data while Main's
        // stays plain Data, and the expected list fixes that order.
        host.AddForm(other.get());
        EXPECT_EQ(Names(host, TDataSet::StaticClassInfo()), (QStringList{"Data", "Other.Data"}));
        EXPECT_EQ(host.GetComponent(QStringLiteral("Other.Data")), other->FindComponent(QStringLiteral("Data")));
        EXPECT_EQ(host.GetComponentName(other->FindComponent(QStringLiteral("Data"))), QStringLiteral("Other.Data"));
        EXPECT_TRUE(host.IsComponentLinkable(other->FindComponent(QStringLiteral("Data"))));

        // A freed component leaves the selection; a freed form leaves the names.
        auto* data = form->FindComponent(QStringLiteral("Data"));
        // Data is selected and then freed, so the next check shows the host drops it from the
        // selection by itself while Source stays.
        host.SetSelections({data, source});
        data->Free();
        EXPECT_EQ(host.GetSelections(), (std::vector<TPersistent*>{source}));
        // Resetting the pointer frees the Other form; with Main's Data already freed above, no
        // data set name is left to report.
        other.reset();
        EXPECT_EQ(Names(host, TDataSet::StaticClassInfo()), QStringList());
        // Selecting null makes the host select the root form itself.
        host.SelectComponent(nullptr);
        EXPECT_EQ(host.GetSelections(), (std::vector<TPersistent*>{form.get()}));
    }
    // Checked after the host's block has ended: destroying the host is expected to clear the
    // designer link of a component that outlives it.
    EXPECT_EQ(FindDesigner(source), nullptr);
}

// A component-reference property lists the names it can link to, accepts one, counts the change on
// the host, refuses a component of the wrong class or an unknown name, and clears on empty text;
// plain form properties then run through a case table.
TEST(DesignHost, PlainPropertyEditorsReadAndWriteText)
{
    auto form = MakeForm(QStringLiteral("Main"));
    TDesignHost host(form.get());
    auto* source = static_cast<TDataSource*>(form->FindComponent(QStringLiteral("Source")));
    const TPropInfo* ref = source->ClassInfo()->FindProperty(QStringLiteral("DataSet"));
    ASSERT_TRUE(ref);
    auto ed = GetPropertyEditor(&host, {source}, *ref);
    // The attributes are bit flags, so the test masks for paValueList instead of comparing the
    // whole value.
    EXPECT_TRUE(ed->GetAttributes() & paValueList);
    QStringList offered;
    ed->GetValues([&](const QString& n) { offered << n; });
    // Only Data is offered, because Source is not a data set and the editor leaves it out.
    EXPECT_EQ(offered, QStringList{"Data"});
    ed->SetValue(QStringLiteral("Data"));
    EXPECT_EQ(ed->GetValue(), QStringLiteral("Data"));
    // One accepted SetValue counts as exactly one modification on the host.
    EXPECT_EQ(host.ModifiedCount(), 1);
    EXPECT_THROW(ed->SetValue(QStringLiteral("Source")), EPropertyError);  // not a data set
    EXPECT_THROW(ed->SetValue(QStringLiteral("Nothing")), EPropertyError);
    // Empty text is not refused; it clears the reference to null.
    ed->SetValue(QString());
    EXPECT_EQ(source->DataSet(), nullptr);

    struct Case {
        const char* Property;
        const char* Text;
        const char* Shown;  // null: refused
    };
    // Each row writes Text and expects Shown back, while a null Shown means the write must throw
    // and leave the value as it was; per the table, false reads back as False, a plain number for
    // Color reads back as clRed, and Caption keeps its surrounding spaces.
    const Case cases[] = {
        {"Left", "12", "12"},        {"Left", "x", nullptr},           {"Visible", "false", "False"},
        {"Visible", "maybe", nullptr}, {"Color", "clRed", "clRed"}, {"Color", "255", "clRed"},
        {"Caption", " Hello ", " Hello "},
    };
    for (const Case& c : cases) {
        const TPropInfo* p = form->ClassInfo()->FindProperty(QLatin1String(c.Property));
        ASSERT_TRUE(p) << c.Property;
        auto e = GetPropertyEditor(&host, {form.get()}, *p);
        if (c.Shown) {
            e->SetValue(QLatin1String(c.Text));
            EXPECT_EQ(e->GetValue(), QLatin1String(c.Shown)) << c.Property << " " << c.Text;
        } else {
            // The value is read before the refused write, so the check after it proves a refusal
            // changes nothing.
            const QString before = e->GetValue();
            EXPECT_THROW(e->SetValue(QLatin1String(c.Text)), EPropertyError) << c.Property;
            EXPECT_EQ(e->GetValue(), before);
        }
    }
    // Font is an object property: its editor shows the class name in parentheses and offers
    // sub-properties instead of a text value.
    const TPropInfo* font = form->ClassInfo()->FindProperty(QStringLiteral("Font"));
    ASSERT_TRUE(font);
    auto fe = GetPropertyEditor(&host, {form.get()}, *font);
    EXPECT_EQ(fe->GetValue(), QStringLiteral("(TFont)"));
    EXPECT_TRUE(fe->GetAttributes() & paSubProperties);
}

TEST(DesignHost, PlainEditorsOfferValueListsAndSayWhichValueAndWhy)
{
    auto form = MakeForm(QStringLiteral("Main"));
    TDesignHost host(form.get());
    // Collects the values an editor offers, in the order its callback yields them.
    const auto values = [](TPropertyEditor& e) {
        QStringList l;
        e.GetValues([&](const QString& v) { l << v; });
        return l;
    };
    auto visible = GetPropertyEditor(&host, {form.get()}, *form->ClassInfo()->FindProperty(QStringLiteral("Visible")));
    EXPECT_TRUE(visible->GetAttributes() & paValueList);
    EXPECT_EQ(values(*visible), (QStringList{"False", "True"}));
    auto color = GetPropertyEditor(&host, {form.get()}, *form->ClassInfo()->FindProperty(QStringLiteral("Color")));
    EXPECT_TRUE(color->GetAttributes() & paValueList);
    EXPECT_TRUE(values(*color).contains(QStringLiteral("clWindow")));

    // The font's style is a set: as text, and element by element.
    TPersistent* font = &form->Font();
    // Style is looked up on the font's own class, because it belongs to the TFont sub-object and
    // not to the form.
    const TPropInfo* style = font->ClassInfo()->FindProperty(QStringLiteral("Style"));
    ASSERT_TRUE(style);
    auto set = GetPropertyEditor(&host, {font}, *style);
    EXPECT_TRUE(set->GetAttributes() & paSubProperties);
    // Set text is a bracketed, comma-separated list of element names; afterwards the style holds
    // exactly the two named elements.
    set->SetValue(QStringLiteral("[fsBold, fsItalic]"));
    EXPECT_EQ(form->Font().Style(), fsBold | fsItalic);
    // The element index is taken from the property's enumeration, so the test does not depend on
    // where fsBold sits in it.
    const int bold = style->Enum->IndexOf(QStringLiteral("fsBold"));
    // An element editor reads and writes one member of the set as True or False; writing False to
    // fsBold turns fsBold|fsItalic into fsItalic alone.
    TSetElementProperty element(&host, {font}, *style, bold);
    EXPECT_EQ(element.GetName(), QStringLiteral("fsBold"));
    EXPECT_EQ(element.GetValue(), QStringLiteral("True"));
    element.SetValue(QStringLiteral("False"));
    EXPECT_EQ(form->Font().Style(), unsigned(fsItalic));

    // Font names come from the system's families.
    auto name = GetPropertyEditor(&host, {font}, *font->ClassInfo()->FindProperty(QStringLiteral("Name")));
    EXPECT_TRUE(name->GetAttributes() & paValueList);
    EXPECT_FALSE(values(*name).isEmpty());

    // A refusal names the value and what would do.
    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EPropertyError& e) {
            return e.Message();
        }
        return QString();
    };
    const QString bad = message([&] { set->SetValue(QStringLiteral("[fsBold, fsWavy]")); });
    // The set editor's refusal must name both the unknown element and a valid one, fsUnderline
    // here.
    EXPECT_TRUE(bad.contains(QStringLiteral("fsWavy")) && bad.contains(QStringLiteral("fsUnderline"))) << bad.toStdString();
    const QString no = message([&] { visible->SetValue(QStringLiteral("maybe")); });
    EXPECT_TRUE(no.contains(QStringLiteral("maybe")) && no.contains(QStringLiteral("True or False"))) << no.toStdString();
}

namespace {

// These test editors differ only in the text GetValue returns, so each result shows which
// registration the registry picked: any for the general one, named for the particular one.
class TMarkProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override { return QStringLiteral("any"); }
};
class TNamedMarkProperty : public TMarkProperty {
public:
    using TMarkProperty::TMarkProperty;
    QString GetValue() override { return QStringLiteral("named"); }
};
// Reports one verb, so an editor from the registry can be told apart from the default, which
// reports zero.
class TVerbEditor : public TComponentEditor {
public:
    using TComponentEditor::TComponentEditor;
    int GetVerbCount() override { return 1; }
};

} // namespace

// The test clears the registry at its start and at its end, so its registrations do not reach
// other tests in the same run. The particular registration is for TDataSet references on
// TDataSource under the lower-case name dataset, and it wins for Source's DataSet property even
// though the general TComponent registration comes after it.
TEST(DesignHost, TheRegistryGivesTheMostParticularEditor)
{
    ClearDesignRegistry();
    auto form = MakeForm(QStringLiteral("Main"));
    TDesignHost host(form.get());
    auto* source = form->FindComponent(QStringLiteral("Source"));
    const TPropInfo& ref = *source->ClassInfo()->FindProperty(QStringLiteral("DataSet"));
    RegisterPropertyEditor(TDataSet::StaticClassInfo(), &TDataSource::StaticClassInfo(), QStringLiteral("dataset"),
                           PropertyEditorOf<TNamedMarkProperty>());
    RegisterPropertyEditor(TComponent::StaticClassInfo(), nullptr, QString(), PropertyEditorOf<TMarkProperty>());
    EXPECT_EQ(GetPropertyEditor(&host, {source}, ref)->GetValue(), QStringLiteral("named"));
    // Another class and property: only the general registration fits.
    auto* memo = new TDBMemo(form.get());
    const TPropInfo& memoRef = *memo->ClassInfo()->FindProperty(QStringLiteral("DataSource"));
    EXPECT_EQ(GetPropertyEditor(&host, {memo}, memoRef)->GetValue(), QStringLiteral("any"));

    // With no component editor registered, the host still returns a default editor that reports
    // zero verbs.
    EXPECT_EQ(GetComponentEditor(source, &host)->GetVerbCount(), 0);
    RegisterComponentEditor(TComponent::StaticClassInfo(), ComponentEditorOf<TVerbEditor>());
    EXPECT_EQ(GetComponentEditor(source, &host)->GetVerbCount(), 1);

    // Palette and no-icon entries live in the same registry, so the clear at the end also empties
    // the palette.
    RegisterComponents(QStringLiteral("Data"), {&TMemDataSet::StaticClassInfo()});
    RegisterNoIcon({&TField::StaticClassInfo()});
    ASSERT_EQ(PaletteEntries().size(), 1u);
    EXPECT_EQ(PaletteEntries()[0].Page, QStringLiteral("Data"));
    EXPECT_TRUE(IsNoIcon(TField::StaticClassInfo()));
    ClearDesignRegistry();
    EXPECT_TRUE(PaletteEntries().empty());
}

// For several components, an editor exists only for a property all of them have, and a write goes
// to each component through its own class's property.
TEST(DesignHost, AnEditorOfSeveralComponentsSetsEachThroughItsOwnClassAndRefusesOneWithout)
{
    auto form = MakeForm(QStringLiteral("Main"));
    TDesignHost host(form.get());
    auto* memo = new TDBMemo(form.get());
    memo->SetParent(form.get());
    // The form has no data source: no editor for the two of them.
    const TPropInfo& link = *memo->ClassInfo()->FindProperty(QStringLiteral("DataSource"));
    // TForm has no DataSource property, so no shared editor can be built and the call throws
    // instead of returning one.
    EXPECT_THROW(GetPropertyEditor(&host, {memo, form.get()}, link), EPropertyError);
    // What both have is set on both.
    const TPropInfo& left = *memo->ClassInfo()->FindProperty(QStringLiteral("Left"));
    // The Left property info is taken from the memo's class, yet the write also reaches the form.
    GetPropertyEditor(&host, {memo, form.get()}, left)->SetValue(QStringLiteral("12"));
    EXPECT_EQ(memo->Left(), 12);
    EXPECT_EQ(form->Left(), 12);
}

TEST(DesignHost, ASetElementChangesOnlyThatElementInEachComponentsSet)
{
    auto form = MakeForm(QStringLiteral("Main"));
    TDesignHost host(form.get());
    auto* memo = new TDBMemo(form.get());
    memo->SetParent(form.get());
    form->Font().SetStyle(fsBold);
    memo->Font().SetStyle(fsBold | fsItalic);
    const TPropInfo& style = *form->Font().ClassInfo()->FindProperty(QStringLiteral("Style"));
    struct TCase {
        int element;
        const char* value;
        TFontStyles form, memo;
    };
    // The cases run in order, each on top of the one before: element 0 set False takes the form
    // from fsBold to nothing and the memo to fsItalic, then element 3 set True adds fsStrikeOut to
    // both; other elements are kept.
    const TCase cases[] = {
        {0, "False", 0, fsItalic},
        {3, "True", fsStrikeOut, fsItalic | fsStrikeOut},
    };
    for (const TCase& c : cases) {
        // Reset before each case so that the count covers only this one element write across both
        // fonts.
        host.ResetModified();
        TSetElementProperty(&host, {&form->Font(), &memo->Font()}, style, c.element).SetValue(QLatin1String(c.value));
        EXPECT_EQ(form->Font().Style(), c.form) << c.element;
        EXPECT_EQ(memo->Font().Style(), c.memo) << c.element;
        EXPECT_EQ(host.ModifiedCount(), 1);
    }
}
