/*
 * Defines the published class tables, constructors and custom-data handling for the test
 * components, and registers them by name. Each class table is built once as a function-local
 * static from a builder chained to its base class's table. Every constructor increments LiveItems
 * and every destructor decrements it, so a test can check that all instances are gone. TTestItem
 * keeps its Buddy reference valid through free notification and writes its three custom properties
 * only when they hold something. RegisterTestClasses has to run before any of these classes is
 * looked up by name.
 */
#include "TestComponents.h"

namespace kivtest {

// Shared by all four test classes. The test fixture resets it in SetUp and expects it back at zero
// in TearDown.
int LiveItems = 0;

namespace {
// Names for the Shade enum and the Traits set, listed in the same order as the header's
// enumerators.
const TEnumInfo ShadeNames{QStringLiteral("TShade"),
                           {QStringLiteral("shLight"), QStringLiteral("shMedium"), QStringLiteral("shDark")}};
const TEnumInfo TraitNames{QStringLiteral("TTrait"),
                           {QStringLiteral("trRound"), QStringLiteral("trTall"), QStringLiteral("trWide")}};
} // namespace

const TClassInfo& TTestItem::StaticClassInfo()
{
    // The trailing values 0 and true match the member initialisers. Font and Pen are registered
    // with a getter only, and Buddy is a reference typed by this class's own table.
    static const TClassInfo info =
        TClassBuilder<TTestItem>(QStringLiteral("TTestItem"), &TComponent::StaticClassInfo())
            .Creatable()
            .Integer(QStringLiteral("Count"), &TTestItem::Count, &TTestItem::SetCount, 0)
            .Integer(QStringLiteral("Big"), &TTestItem::Big, &TTestItem::SetBig, 0)
            .String(QStringLiteral("Text"), &TTestItem::Text, &TTestItem::SetText)
            .Enum(QStringLiteral("Shade"), ShadeNames, &TTestItem::Shade, &TTestItem::SetShade, 0)
            .Set(QStringLiteral("Traits"), TraitNames, &TTestItem::Traits, &TTestItem::SetTraits)
            .Float(QStringLiteral("Ratio"), &TTestItem::Ratio, &TTestItem::SetRatio)
            .Bool(QStringLiteral("Enabled"), &TTestItem::Enabled, &TTestItem::SetEnabled, true)
            .Object(QStringLiteral("Font"), &TFont::StaticClassInfo, &TTestItem::Font)
            .Object(QStringLiteral("Pen"), &TPen::StaticClassInfo, &TTestItem::Pen)
            .Reference(QStringLiteral("Buddy"), &TTestItem::StaticClassInfo, &TTestItem::Buddy, &TTestItem::SetBuddy)
            .Integer(QStringLiteral("Limit"), &TTestItem::Limit, &TTestItem::SetLimit, 0)
            .Event(QStringLiteral("OnChange"), [](TTestItem& i) -> TEventBase& { return i.OnChange; })
            .Event(QStringLiteral("OnAsk"), [](TTestItem& i) -> TEventBase& { return i.OnAsk; });
    return info;
}

TTestItem::TTestItem(TComponent* owner) : TComponent(owner)
{
    ++LiveItems;
    // Every new item starts from the same font name and height.
    FFont.SetName(QStringLiteral("Arial"));
    FFont.SetHeight(-13);
}

TTestItem::~TTestItem() { --LiveItems; }

void TTestItem::SetBuddy(TTestItem* v)
{
    // An unchanged buddy returns early, so its notification link is not removed and added again.
    if (v == FBuddy)
        return;
    // The link to the old buddy is dropped first, so freeing a former buddy no longer reaches this
    // item.
    if (FBuddy)
        RemoveFreeNotification(FBuddy);
    FBuddy = v;
    // Registering with the new buddy makes its removal arrive in Notification, which clears
    // FBuddy.
    if (FBuddy)
        FreeNotification(FBuddy);
}

void TTestItem::SetLimit(int v)
{
    // The throw comes before the assignment, so a refused value leaves the old limit in place.
    if (v > 1000)
        throw EInvalidOperation(QStringLiteral("Limit too high"));
    FLimit = v;
}

void TTestItem::Notification(TComponent* c, TOperation op)
{
    TComponent::Notification(c, op);
    // Clearing the field when the buddy goes means Buddy never returns a freed item, even across
    // owners.
    if (op == TOperation::opRemove && c == FBuddy)
        FBuddy = nullptr;
}

void TTestItem::DefineProperties(TFiler& filer)
{
    TComponent::DefineProperties(filer);
    // The last argument tells the filer whether there is anything to write: the list is written
    // only when it is non-empty.
    filer.DefineProperty(
        QStringLiteral("Lines"),
        [this](TReader& r) {
            // Clearing first makes reading replace the list rather than append to it.
            Lines.clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                Lines << r.ReadString();
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (const QString& s : Lines)
                w.WriteString(s);
            w.WriteListEnd();
        },
        !Lines.isEmpty());
    filer.DefineBinaryProperty(
        QStringLiteral("Data"),
        [this](TStream& s) {
            // The binary property takes the whole stream. The buffer is sized to the stream and
            // then filled in one read.
            Data.resize(qsizetype(s.Size()));
            s.ReadBuffer(Data.data(), Data.size());
        },
        [this](TStream& s) { s.WriteBuffer(Data.constData(), Data.size()); }, !Data.isEmpty());
    // Level is written only when it is not 0, so a stored 0 and an absent Level both read back as
    // 0.
    filer.DefineProperty(
        QStringLiteral("Level"), [this](TReader& r) { Level = r.ReadInteger(); },
        [this](TWriter& w) { w.WriteInteger(Level); }, Level != 0);
}

void TTestItem::Loaded()
{
    // Sampled before calling the base Loaded, so the flag records the loading state on entry.
    WasLoadingInLoaded = HasState(csLoading);
    TComponent::Loaded();
    ++LoadedCalls;
    // Sampled after the base Loaded, to see whether the Buddy reference was already resolved by
    // then.
    BuddyKnownAtLoaded = FBuddy != nullptr;
}

const TClassInfo& TTestPanel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TTestPanel>(QStringLiteral("TTestPanel"), &TWinControl::StaticClassInfo()).Creatable();
    return info;
}

TTestPanel::TTestPanel(TComponent* owner) : TWinControl(owner) { ++LiveItems; }
TTestPanel::~TTestPanel() { --LiveItems; }

const TClassInfo& TTestLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TTestLabel>(QStringLiteral("TTestLabel"), &TControl::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnClick"), [](TTestLabel& l) -> TEventBase& { return l.OnClick; });
    return info;
}

TTestLabel::TTestLabel(TComponent* owner) : TControl(owner) { ++LiveItems; }
TTestLabel::~TTestLabel() { --LiveItems; }

void TTestLabel::SetParent(TWinControl* parent)
{
    // Any non-null parent that is not a TTestPanel is refused with a silent Abort. A null parent
    // passes, so a label can still be detached.
    if (parent && !dynamic_cast<TTestPanel*>(parent))
        Abort();
    TControl::SetParent(parent);
}

const TClassInfo& TTestForm::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TTestForm>(QStringLiteral("TTestForm"), &TForm::StaticClassInfo()).Creatable();
    return info;
}

TTestForm::TTestForm(TComponent* owner) : TForm(owner)
{
    // Named handlers, so that events read from a form can bind to these methods by name.
    Handlers().Add(QStringLiteral("ItemChange"), this, &TTestForm::ItemChange);
    Handlers().Add(QStringLiteral("LabelClick"), this, &TTestForm::LabelClick);
    Handlers().Add(QStringLiteral("ItemAsk"), this, &TTestForm::ItemAsk);
}

void RegisterTestClasses()
{
    // Registering the same table twice is accepted, so the fixture can call this before every
    // test.
    RegisterClass(TTestItem::StaticClassInfo());
    RegisterClass(TTestPanel::StaticClassInfo());
    RegisterClass(TTestLabel::StaticClassInfo());
    RegisterClass(TTestForm::StaticClassInfo());
}

} // namespace kivtest
