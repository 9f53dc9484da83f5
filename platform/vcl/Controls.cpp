/*
 * Implements the control tree: controls hold bounds, caption, colour and font, and windowed
 * controls keep an ordered list of child controls. SetParent moves a control between parents'
 * lists, then makes it take the new parent's font and colour when ParentFont or ParentColor is on.
 * Changes travel as messages through Perform to WndProc, and a windowed control forwards font and
 * colour changes to its children, whose inherited values then change in turn. BeforeDestruction
 * frees a windowed control's children, releases the handle and unlinks from the parent; the
 * destructors cover controls deleted without Free.
 */
#include "platform/vcl/Controls.h"
#include "platform/design/DesignIntf.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

#include <algorithm>

namespace kiv {

namespace {
// Names are made on first use: class tables are built while other files'
// static objects are, before this file's would be.
const TEnumInfo& AlignNames()
{
    // The names are listed in the order of the Align values, and the Align property below passes 0
    // as its default.
    static const TEnumInfo info{QStringLiteral("TAlign"),
                                {QStringLiteral("alNone"), QStringLiteral("alTop"), QStringLiteral("alBottom"),
                                 QStringLiteral("alLeft"), QStringLiteral("alRight"), QStringLiteral("alClient")}};
    return info;
}
} // namespace

// Color and Font carry Stored predicates that depend on ParentColor and ParentFont being off.
// Color's default is clBtnFace, with ColorIdents as its named values.
const TClassInfo& TControl::StaticClassInfo()
{
    // Bounds have no default: they are always written.
    static const TClassInfo info =
        TClassBuilder<TControl>(QStringLiteral("TControl"), &TComponent::StaticClassInfo())
            .Integer(QStringLiteral("Left"), &TControl::Left, &TControl::SetLeft)
            .Integer(QStringLiteral("Top"), &TControl::Top, &TControl::SetTop)
            .Integer(QStringLiteral("Width"), &TControl::Width, &TControl::SetWidth)
            .Integer(QStringLiteral("Height"), &TControl::Height, &TControl::SetHeight)
            .Enum(QStringLiteral("Align"), AlignNames(), &TControl::Align, &TControl::SetAlign, 0)
            .String(QStringLiteral("Caption"), &TControl::Caption, &TControl::SetCaption)
            .Integer(QStringLiteral("Color"), &TControl::Color, &TControl::SetColor, clBtnFace, &ColorIdents())
            .Stored([](const TControl& c) { return !c.ParentColor(); })
            .Object(QStringLiteral("Font"), &TFont::StaticClassInfo, [](TControl& c) -> TFont& { return c.Font(); })
            .Stored([](const TControl& c) { return !c.ParentFont(); })
            .Bool(QStringLiteral("ParentColor"), &TControl::ParentColor, &TControl::SetParentColor, false)
            .Bool(QStringLiteral("ParentFont"), &TControl::ParentFont, &TControl::SetParentFont, true)
            .Bool(QStringLiteral("Visible"), &TControl::Visible, &TControl::SetVisible, true);
    return info;
}

const TClassInfo& TWinControl::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TWinControl>(QStringLiteral("TWinControl"), &TControl::StaticClassInfo()).Creatable();
    return info;
}

// Registers TWinControl's table when this file's statics are initialised. Building it calls
// TControl's and TComponent's StaticClassInfo, which build their own tables on first use.
static const TClassRegistration registerWinControl(TWinControl::StaticClassInfo());


// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>())
{
    // The font's OnChange runs FontChanged, which turns ParentFont off unless the change comes
    // from taking the parent's font.
    FFont->OnChange = [this](void*) { FontChanged(); };
}

// After Free, BeforeDestruction has already cleared both the handle and the parent, so this only
// acts for a control deleted directly.
TControl::~TControl()
{
    if (FHandle)
        Application().ReleaseHandle(FHandle);
    if (FParent)
        FParent->RemoveControl(this);
}

void TControl::BeforeDestruction()
{
    if (FHandle) {
        Application().ReleaseHandle(FHandle);
        FHandle = 0;
    }
    if (FParent) {
        // If SetParent raises before the control leaves the parent's list, the exception is
        // dropped and the control is unlinked directly below, so teardown never leaves it in the
        // parent's list.
        try {
            SetParent(nullptr);
        } catch (...) {
        }
        if (FParent)
            FParent->RemoveControl(this);
    }
    TComponent::BeforeDestruction();
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent)
        return;
    if (parent) {
        // ContainsControl walks up from the new parent, so a windowed control cannot be put into
        // itself or into any control below it. Example: panel Q lies in panel P; P->SetParent(Q)
        // raises because Q's chain reaches P.
        if (auto self = dynamic_cast<const TWinControl*>(this); self && self->ContainsControl(parent))
            throw EInvalidOperation(QStringLiteral("A control cannot have itself as its parent"));
        // A control that is being destroyed may still move into a destroying parent, but a live
        // one may not.
        if (parent->HasState(csDestroying) && !HasState(csDestroying))
            throw EInvalidOperation(QStringLiteral("The parent control is being destroyed"));
    }
    if (FParent)
        FParent->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
    // Inherited font and colour are taken only when there is a new parent; with a null parent
    // FParent is already cleared here.
    if (FParent) {
        if (FParentFont)
            Perform(CM_PARENTFONTCHANGED);
        if (FParentColor)
            Perform(CM_PARENTCOLORCHANGED);
    }
    ParentChanged();
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* parent)
{
    // A nested control read from a form file goes into its parent here. A parent that is not a
    // windowed control raises a read error naming both classes.
    if (!parent) {
        SetParent(nullptr);
        return;
    }
    auto win = dynamic_cast<TWinControl*>(parent);
    if (!win)
        throw EReadError(QStringLiteral("%1 cannot hold the control %2").arg(parent->ClassName(), Name()));
    SetParent(win);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // When all four values already match, nothing is stored and BoundsChanged is not called.
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
        return;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    BoundsChanged();
}

void TControl::SetVisible(bool value)
{
    if (value == FVisible)
        return;
    FVisible = value;
    VisibleChanged();
    Perform(CM_VISIBLECHANGED, WPARAM(value));
}

bool TControl::Showing() const
{
    // A control is showing only when it and every parent up the chain are Visible; without a
    // parent, its own flag decides.
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible)
            return false;
    return true;
}

void TControl::SetCaption(const QString& value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    Perform(CM_TEXTCHANGED);
}

void TControl::SetColor(TColor value)
{
    // Setting a colour by hand, even the same colour, turns ParentColor off. Only the copy made
    // while taking the parent's colour, marked by FTakingParentColor, leaves it on.
    if (value == FColor) {
        if (!FTakingParentColor)
            FParentColor = false;
        return;
    }
    FColor = value;
    if (!FTakingParentColor)
        FParentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool value)
{
    if (value == FParentColor)
        return;
    FParentColor = value;
    // Turning the flag on takes the parent's colour at once; turning it off keeps the current
    // colour.
    if (value && FParent)
        Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool value)
{
    if (value == FParentFont)
        return;
    FParentFont = value;
    if (value && FParent)
        Perform(CM_PARENTFONTCHANGED);
}

void TControl::FontChanged()
{
    if (!FTakingParentFont)
        FParentFont = false;
    Perform(CM_FONTCHANGED);
}

// Sends the message straight to WndProc, bypassing MainWndProc's designer check and exception
// handler, so exceptions reach the caller. The result is whatever WndProc left in m.Result.
LRESULT TControl::Perform(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CM_PARENTFONTCHANGED:
        if (FParentFont && FParent) {
            // The flag tells FontChanged, run by the font's OnChange during Assign, that the
            // change is inherited, so ParentFont stays on. It is reset on a throw as well.
            FTakingParentFont = true;
            try {
                FFont->Assign(FParent->Font());
            } catch (...) {
                FTakingParentFont = false;
                throw;
            }
            FTakingParentFont = false;
        }
        break;
    case CM_PARENTCOLORCHANGED:
        if (FParentColor && FParent) {
            FTakingParentColor = true;
            try {
                SetColor(FParent->Color());
            } catch (...) {
                FTakingParentColor = false;
                throw;
            }
            FTakingParentColor = false;
        }
        break;
    default:
        break;
    }
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
    // Reached without Free: the children stay, without parent.
    for (TControl* c : FControls)
        c->FParent = nullptr;
}

void TWinControl::BeforeDestruction()
{
    // Child controls go with their parent, whoever owns them.
    while (!FControls.empty()) {
        TControl* c = FControls.back();
        const size_t count = FControls.size();
        // Children are freed from the last one inserted. A child's own teardown removes it from
        // FControls; when its Free is put off by a keep or its teardown is already running, the
        // size stays the same and it is unlinked here so the loop still ends.
        c->Free();
        if (FControls.size() == count)  // its teardown was already under way
            RemoveControl(c);
    }
    TControl::BeforeDestruction();
}

bool TWinControl::HoldsKept(std::vector<const TComponent*>& seen) const
{
    // A parent's teardown frees every child, so a kept child, or one whose teardown would free a
    // kept component, blocks it. Seen stops a component from being asked twice.
    if (TControl::HoldsKept(seen))
        return true;
    for (const TControl* c : FControls) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
            continue;
        seen.push_back(c);
        if (c->KeepCount() > 0 || c->HoldsKept(seen))
            return true;
    }
    return false;
}

bool TWinControl::ContainsControl(const TControl* control) const
{
    // Walks up from Control, so a control counts as containing itself.
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

void TWinControl::InsertControl(TControl* control)
{
    FControls.push_back(control);
    control->FParent = this;
}

void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(FControls.begin(), FControls.end(), control);
    if (it != FControls.end())
        FControls.erase(it);
    // The parent link is cleared only when it points here, so removing a control this one does not
    // hold leaves its real parent alone.
    if (control->FParent == this)
        control->FParent = nullptr;
}

HWND TControl::Handle()
{
    // The handle is allocated on first request. A control being destroyed gets no new handle, and
    // 0 when it has none.
    if (!FHandle && !HasState(csDestroying))
        FHandle = Application().AllocateHandle(this);
    return FHandle;
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    TControl::GetChildren(proc, root);
    // Iterates a copy of the child list, since Proc may change it, and passes on only the children
    // owned by Root.
    for (TControl* c : std::vector<TControl*>(FControls))
        if (c->Owner() == root)
            proc(c);
}

void TWinControl::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CM_FONTCHANGED:
        // Each child gets CM_PARENTFONTCHANGED. A child with ParentFont on takes the font, which
        // raises its own CM_FONTCHANGED and so reaches its children in turn; colour spreads the
        // same way through SetColor.
        for (TControl* c : std::vector<TControl*>(FControls))
            c->Perform(CM_PARENTFONTCHANGED);
        break;
    case CM_COLORCHANGED:
        for (TControl* c : std::vector<TControl*>(FControls))
            c->Perform(CM_PARENTCOLORCHANGED);
        break;
    default:
        break;
    }
    // The base then handles the message too, so a windowed control still takes its own parent's
    // font and colour.
    TControl::WndProc(message);
}

// Entry point for messages from outside. A designed control's message may be consumed by its form
// designer, and any exception goes to the application's handler with this control as sender
// instead of propagating.
void TControl::MainWndProc(TMessage& message)
{
    try {
        // A designed control's input goes to its form designer first.
        if (HasState(csDesigning))
            if (IDesigner* designer = FindDesigner(this); designer && designer->IsDesignMsg(this, message))
                return;
        WndProc(message);
    } catch (...) {
        Application().HandleException(std::current_exception(), this);
    }
}

} // namespace kiv
