#include "platform/design/FormDesigner.h"
#include "platform/design/CopyPaste.h"
#include "platform/design/FormReferences.h"
#include "platform/rtl/Colors.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormText.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgets.h"
#include "platform/vcl/WindowPlace.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QUndoCommand>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace kiv {

namespace {

constexpr int HandleSize = 6;
const QString ResizeStep = QStringLiteral("Size the form");
constexpr int DragThreshold = 3;

bool IsContainer(const TControl* c) { return dynamic_cast<const TWinControl*>(c) != nullptr; }

// The windowed control whose widget is W, searched in Parent's controls and
// down their controls (parts that the form does not own included).
TCustomControl* ControlInTree(TWinControl* parent, const QWidget* w)
{
    for (TControl* c : parent->ControlList()) {
        auto* cc = dynamic_cast<TCustomControl*>(c);
        if (!cc)
            continue;
        if (cc->WidgetAllocated() && cc->Widget() == w)
            return cc;
        if (TCustomControl* inner = ControlInTree(cc, w))
            return inner;
    }
    return nullptr;
}

// The control a Qt drag came from: the nearest control whose widget holds
// the drag's source widget.
TControl* DragSourceControl(const QObject* source)
{
    for (auto* w = qobject_cast<const QWidget*>(source); w; w = w->parentWidget())
        if (const QVariant v = w->property("kivHandle"); v.isValid())
            if (TControl* c = Application().FindControl(HWND(v.value<qulonglong>())))
                return c;
    return nullptr;
}

} // namespace

// The selection's handles and the rubber band, drawn over the form's window.
class TFormDesigner::THandles : public QWidget {
public:
    THandles(QWidget* parent, TFormDesigner& designer) : QWidget(parent), FDesigner(designer)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // The handle rectangles of a control's window rectangle: corners and
    // middles, clockwise from the top left.
    static std::vector<QRect> Rects(const QRect& r)
    {
        const int h = HandleSize, x0 = r.left() - h / 2, x1 = r.center().x() - h / 2, x2 = r.right() - h / 2 + 1;
        const int y0 = r.top() - h / 2, y1 = r.center().y() - h / 2, y2 = r.bottom() - h / 2 + 1;
        return {QRect(x0, y0, h, h), QRect(x1, y0, h, h), QRect(x2, y0, h, h), QRect(x2, y1, h, h),
                QRect(x2, y2, h, h), QRect(x1, y2, h, h), QRect(x0, y2, h, h), QRect(x0, y1, h, h)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const std::vector<TControl*> selected = FDesigner.SelectedControls();
        for (TControl* c : selected) {
            const QRect r = FDesigner.WindowRect(c);
            if (r.isEmpty())
                continue;
            if (selected.size() == 1) {
                for (const QRect& h : Rects(r))
                    p.fillRect(h, Qt::black);
            } else {
                // Several: grey corners only.
                const std::vector<QRect> h = Rects(r);
                for (int i : {0, 2, 4, 6})
                    p.fillRect(h[size_t(i)], Qt::gray);
            }
        }
        if (FDesigner.FDrag == TDrag::Rubber && !FDesigner.FRubber.isEmpty()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(FDesigner.FRubber.adjusted(0, 0, -1, -1));
        }
    }

private:
    TFormDesigner& FDesigner;
};

// One change of the form: its text before and after, and the names of the
// components selected then.
class TFormDesigner::TStep : public QUndoCommand {
public:
    TStep(TFormDesigner& designer, QString before, QStringList selectedBefore, QString after, QStringList selectedAfter,
          const QString& name, bool merges)
        : QUndoCommand(name), FDesigner(designer), FBefore(std::move(before)), FAfter(std::move(after)),
          FSelectedBefore(std::move(selectedBefore)), FSelectedAfter(std::move(selectedAfter)), FMerges(merges)
    {
    }
    // The steps of one resize of the form's window make one.
    int id() const override { return FMerges ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* step = static_cast<const TStep*>(other);
        FAfter = step->FAfter;
        FSelectedAfter = step->FSelectedAfter;
        return true;
    }
    void undo() override { FDesigner.Restore(FBefore, FSelectedBefore); }
    void redo() override
    {
        // Pushed after the change was made: the first redo has nothing to do.
        if (FDone)
            FDesigner.Restore(FAfter, FSelectedAfter);
        FDone = true;
    }

private:
    TFormDesigner& FDesigner;
    QString FBefore, FAfter;
    QStringList FSelectedBefore, FSelectedAfter;
    bool FMerges;
    bool FDone = false;
};

TFormDesigner::TFormDesigner(TForm* root) : FRoot(root), FHost(std::make_unique<TDesignHost>(root))
{
    OnError = [](const QString& text) { MessageBox(text, QStringLiteral("Designer"), MB_OK | MB_ICONERROR); };
    OnNotice = [](const QString& text) { MessageBox(text, QStringLiteral("Paste"), MB_OK | MB_ICONINFORMATION); };
    // A form that is never read writes as a new one.
    FSource.Reset(root);
    FHost->OnModified = [this] { HostModified(); };
    FResizeSettle.setSingleShot(true);
    FResizeSettle.setInterval(250);
    connect(&FResizeSettle, &QTimer::timeout, this, [this] {
        QWidget* w = FormWidget();
        if (!w || FReplacing)
            return;
        if (w->size() == FLaidOutSize) {
            // The window system has the form's size.
            FEarlySizes.clear();
            return;
        }
        // Sizes the window had before it took the form's size (the one it
        // was first shown at, its least size), and every size reported
        // before the window manager shows the window in its frame, are
        // late news however late they come, not a person's resize: the
        // form's size is asked for again, and a window manager that
        // insists on its own has its way without the form changing.
        const bool shown = w->windowHandle() && w->windowHandle()->isExposed();
        if (!shown || FEarlySizes.contains(w->size())) {
            if (FAskedAgain++ < 3) {
                w->resize(FLaidOutSize);
            } else {
                FLaidOutSize = w->size();
                FEarlySizes.clear();
            }
            return;
        }
        // A person's: the window system's news of the sizes before are
        // past.
        FEarlySizes.clear();
        const QSize old = FLaidOutSize;
        FLaidOutSize = w->size();
        FormResized(old, FLaidOutSize);
    });
    connect(&FUndo, &QUndoStack::indexChanged, this, [this] {
        if (OnChanged)
            OnChanged();
    });
    connect(&FUndo, &QUndoStack::cleanChanged, this, [this] {
        if (OnChanged)
            OnChanged();
    });
}

TFormDesigner::~TFormDesigner()
{
    FHost->OnModified = nullptr;
    FUndo.disconnect(this);
    FUndo.clear();
    if (FStarted)
        qApp->removeEventFilter(this);
    delete FHandles.data();
}

void TFormDesigner::Load(const QString& fileName)
{
    if (!FStarted) {
        FSource.Load(fileName, FRoot);
        Application().ProcessMessages();
        return;
    }
    Replace([&] { FSource.Load(fileName, FRoot); }, {});
    StartOver();
}

void TFormDesigner::New()
{
    const auto make = [this] {
        FSource.Reset(FRoot);
        FRoot->SetName(QStringLiteral("ReportForm"));
        for (const TClassInfo* cls : NewFormClasses())
            CreateComponent(*cls, FRoot, 0, 0);
        FHost->SelectComponent(nullptr);
    };
    if (!FStarted) {
        make();
        Application().ProcessMessages();
        return;
    }
    Replace(make, {});
    StartOver();
}

void TFormDesigner::FitWindow()
{
    // As large as the controls on it (a stored size of 0 shows nothing),
    // and free to be made smaller or larger.
    int width = FRoot->Width(), height = FRoot->Height();
    for (TControl* c : FRoot->ControlList()) {
        width = std::max(width, c->Left() + c->Width());
        height = std::max(height, c->Top() + c->Height());
    }
    const QSize size(std::clamp(width, 160, 4000), std::clamp(height, 120, 4000));
    // That is the form's own size, saved with it; a window shown already
    // stays where it is.
    QWidget* w = FormWidget();
    if (FRoot->Width() != size.width() || FRoot->Height() != size.height()) {
        const QPoint at = w ? w->pos() : QPoint();
        FRoot->SetBounds(FRoot->Left(), FRoot->Top(), size.width(), size.height());
        if (w)
            w->move(at);
    }
    if (!w)
        return;
    w->setMinimumSize(160, 120);
    // The size the form is laid out for, whether or not the window had it
    // already.
    const QSize before = w->size();
    FLaidOutSize = size;
    FEarlySizes.removeAll(FLaidOutSize);
    for (const QSize early : {before, w->minimumSize()})
        if (early != FLaidOutSize && !FEarlySizes.contains(early))
            FEarlySizes << early;
    FAskedAgain = 0;
    w->resize(FLaidOutSize);
}

void TFormDesigner::StartOver()
{
    // Another form: the window takes its size.
    FitWindow();
    FStepName.clear();
    FUndo.clear();
    FUndo.setClean();
    if (OnChanged)
        OnChanged();
}

void TFormDesigner::Start()
{
    PrepareDesignedForm(FRoot);
    // The window is made at the form's size.
    FitWindow();
    FRoot->Show();
    Application().ProcessMessages();
    // Shown at its own size (a window of no size is not shown at all), and
    // asked for it again (below) once a window manager has framed and
    // shown the window, however late: asked for before, it may be lost to
    // the size the window was first shown at.
    FitWindow();
    WaitForFrame(FormWidget());
    if (QWidget* w = FormWidget()) {
        // The window beyond the form's stored size shows the form's colour.
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, ToQColor(ColorToRGB(FRoot->Color())));
        w->setPalette(palette);
        w->setAutoFillBackground(true);
        w->setAcceptDrops(true);
        FHandles = new THandles(w, *this);
        FHandles->setGeometry(w->rect());
        FHandles->show();
        w->installEventFilter(this);
        w->setFocusPolicy(Qt::StrongFocus);
    }
    qApp->installEventFilter(this);
    FStarted = true;
    // The layout made for design is no change of the person's.
    FSource.TakeBaseline();
    FHost->ResetModified();
    FCurrent = FSource.Text();
    FCurrentSelection = SelectionNames();
    FCommitLater = false;
    StartOver();
    UpdateHandles();
}

void TFormDesigner::FramedLate()
{
    QWidget* w = FormWidget();
    if (!w || w->size() == FLaidOutSize)
        return;
    if (!FEarlySizes.contains(w->size()))
        FEarlySizes << w->size();
    FAskedAgain = 0;
    w->resize(FLaidOutSize);
}

void TFormDesigner::Save(const QString& fileName)
{
    Commit();
    FSource.Save(fileName);
    FHost->ResetModified();
    FUndo.setClean();
}

// ---- Steps

void TFormDesigner::HostModified()
{
    if (FReplacing)
        return;
    if (OnModified)
        OnModified();
    if (!FStarted || FCommitLater)
        return;
    FCommitLater = true;
    CommitLater(0);
}

void TFormDesigner::CommitLater(int tries)
{
    // The work a change posts for later (a new report making its page and
    // bands) belongs to its step: the step waits until the queue is empty.
    QMetaObject::invokeMethod(
        this,
        [this, tries] {
            if (!FCommitLater)
                return;
            if (Application().PendingMessages() > 0 && tries < 20)
                CommitLater(tries + 1);
            else
                Commit();
        },
        Qt::QueuedConnection);
}

void TFormDesigner::SetStepName(const QString& name)
{
    if (FStepName.isEmpty())
        FStepName = name;
}

void TFormDesigner::Commit()
{
    FCommitLater = false;
    if (!FStarted || FReplacing || !FRoot)
        return;
    const QString now = FSource.Text();
    const QStringList selected = SelectionNames();
    const QString name = FStepName.isEmpty() ? QStringLiteral("Change") : FStepName;
    FStepName.clear();
    if (now == FCurrent) {
        FCurrentSelection = selected;
        return;
    }
    const QString before = FCurrent;
    const QStringList selectedBefore = FCurrentSelection;
    FCurrent = now;
    FCurrentSelection = selected;
    FUndo.push(new TStep(*this, before, selectedBefore, now, selected, name, name == ResizeStep));
}

void TFormDesigner::Undo()
{
    // Never under a modal window: it may belong to a component undoing frees.
    if (QApplication::activeModalWidget())
        return;
    Commit();
    if (FUndo.canUndo())
        FUndo.undo();
}

void TFormDesigner::Redo()
{
    if (QApplication::activeModalWidget())
        return;
    Commit();
    if (FUndo.canRedo())
        FUndo.redo();
}

QStringList TFormDesigner::SelectionNames() const
{
    QStringList names;
    for (TPersistent* p : FHost->GetSelections())
        if (auto* c = dynamic_cast<TComponent*>(p); c && c != FRoot && c->Owner() == FRoot && !c->Name().isEmpty())
            names << c->Name();
    return names;
}

void TFormDesigner::Restore(const QString& text, const QStringList& select)
{
    Replace([&] { FSource.Read(text, FRoot); }, select, true);
    FCurrent = FSource.Text();
    FCurrentSelection = SelectionNames();
}

void TFormDesigner::Replace(const std::function<void()>& read, const QStringList& select, bool keep)
{
    // Changes told but not yet a step are part of the form that stays when
    // the new one cannot be read.
    Commit();
    const QString previous = FStarted ? FCurrent : QString();
    FReplacing = true;
    FCommitLater = false;
    FDrag = TDrag::None;
    FDragControl = nullptr;
    FRubberParent = nullptr;
    FStartBounds.clear();
    QWidget* form = FormWidget();
    const QPoint at = form ? form->pos() : QPoint();
    const QSize size = form ? form->size() : QSize();
    const auto clear = [this] {
        FHost->SelectComponent(nullptr);
        while (FRoot->ComponentCount() > 0) {
            const int count = FRoot->ComponentCount();
            FRoot->Components(count - 1)->Free();
            if (FRoot->ComponentCount() >= count) {
                Application().ProcessMessages();
                if (FRoot->ComponentCount() >= count)
                    throw EInvalidOperation(QStringLiteral("A component of the form is in use and cannot be replaced"));
            }
        }
        // What the form's own lines may have set goes back to its defaults.
        for (const TPropInfo* p : FRoot->ClassInfo()->Properties())
            if (p->Name != QLatin1String("Name") && p->Name != QLatin1String("Visible") && p->Kind != TTypeKind::tkClass)
                FHost->Revert(FRoot, *p);
    };
    std::function<void(TComponent*)> handBack;
    std::exception_ptr failed;
    try {
        if (keep)
            handBack = KeepDesignedForm(FRoot);
        clear();
        read();
    } catch (...) {
        failed = std::current_exception();
        // The form as it was, when it can be had again.
        try {
            clear();
            if (!previous.isEmpty())
                FSource.Read(previous, FRoot);
        } catch (...) {
        }
    }
    // The work the form's components posted (a new report making its page
    // and bands) is done before the form is laid out.
    Application().ProcessMessages();
    for (int i = 0; i < 20 && Application().PendingMessages() > 0; ++i)
        Application().ProcessMessages();
    PrepareDesignedForm(FRoot);
    if (form) {
        FRoot->Show();
        form->move(at);
        form->resize(size);
    }
    Application().ProcessMessages();
    if (handBack) {
        try {
            handBack(FRoot);
        } catch (...) {
            Application().HandleException(std::current_exception());
        }
        Application().ProcessMessages();
    }
    FSource.TakeBaseline();
    FReplacing = false;
    std::vector<TPersistent*> selection;
    for (const QString& name : select)
        if (TComponent* c = FRoot->FindComponent(name))
            selection.push_back(c);
    if (selection.empty())
        FHost->SelectComponent(nullptr);
    else
        FHost->SetSelections(selection);
    UpdateHandles();
    if (failed)
        std::rethrow_exception(failed);
}

QWidget* TFormDesigner::FormWidget() const { return FRoot->WidgetAllocated() ? FRoot->Widget() : nullptr; }

bool TFormDesigner::InForm(QObject* watched) const
{
    auto* w = qobject_cast<QWidget*>(watched);
    QWidget* form = FormWidget();
    return w && form && w != FHandles && (w == form || form->isAncestorOf(w));
}

std::vector<TControl*> TFormDesigner::SelectedControls() const
{
    std::vector<TControl*> out;
    for (TPersistent* p : FHost->GetSelections())
        if (auto* c = dynamic_cast<TControl*>(p); c && c != FRoot && c->Owner() == FRoot)
            out.push_back(c);
    return out;
}

QRect TFormDesigner::WindowRect(TControl* control) const
{
    QWidget* form = FormWidget();
    if (!form || !control)
        return QRect();
    if (auto* cc = dynamic_cast<TCustomControl*>(control)) {
        if (!cc->WidgetAllocated() || !cc->Widget()->isVisible())
            return QRect();
        QWidget* w = cc->Widget();
        return QRect(w->mapTo(form, QPoint(0, 0)), w->size());
    }
    // A graphic control: at its place on the nearest parent with a widget.
    QPoint offset(control->Left(), control->Top());
    for (TWinControl* p = control->Parent(); p; p = p->Parent()) {
        if (auto* cc = dynamic_cast<TCustomControl*>(p); cc && cc->WidgetAllocated()) {
            if (!cc->Widget()->isVisible())
                return QRect();
            return QRect(cc->Widget()->mapTo(form, offset), QSize(control->Width(), control->Height()));
        }
        offset += QPoint(p->Left(), p->Top());
    }
    return QRect();
}

TControl* TFormDesigner::ControlAt(QPoint windowPoint, QPoint* local) const
{
    QWidget* form = FormWidget();
    if (!form)
        return nullptr;
    QWidget* w = form->childAt(windowPoint);
    if (w == FHandles)
        w = nullptr;
    if (!w)
        w = form;
    // The windowed control under the point, then a graphic control on it.
    TCustomControl* found = nullptr;
    for (QWidget* x = w; x && !found; x = x == form ? nullptr : x->parentWidget())
        found = x == form ? FRoot : ControlInTree(FRoot, x);
    if (!found)
        return nullptr;
    if (found != FRoot && found->Owner() != FRoot)
        return nullptr;  // a part of an overlay or a caption strip: it answers itself
    const QPoint inFound = found->Widget()->mapFrom(form, windowPoint);
    const std::vector<TControl*>& list = found->ControlList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        TControl* c = *it;
        if (IsContainer(c) || c->Width() <= 0 || c->Height() <= 0 || c->Owner() != FRoot)
            continue;
        if (!c->Visible() && !c->HasState(csDesigning))
            continue;
        const QRect r(c->Left(), c->Top(), c->Width(), c->Height());
        if (r.contains(inFound)) {
            if (local)
                *local = inFound - r.topLeft();
            return c;
        }
    }
    if (local)
        *local = inFound;
    return found;
}

int TFormDesigner::HandleAt(QPoint windowPoint) const
{
    const std::vector<TControl*> selected = SelectedControls();
    if (selected.size() != 1)
        return -1;
    const std::vector<QRect> rects = THandles::Rects(WindowRect(selected.front()));
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].adjusted(-1, -1, 1, 1).contains(windowPoint))
            return int(i);
    return -1;
}

int TFormDesigner::Snap(int v) const { return FGrid <= 1 ? v : (v >= 0 ? (v + FGrid / 2) / FGrid : -((-v + FGrid / 2) / FGrid)) * FGrid; }

void TFormDesigner::Error(const QString& text)
{
    if (OnError)
        OnError(text);
}

void TFormDesigner::Modified()
{
    FHost->Modified();
    UpdateHandles();
}

void TFormDesigner::HandlesLater()
{
    if (FHandlesLater)
        return;
    FHandlesLater = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FHandlesLater = false;
            UpdateHandles();
        },
        Qt::QueuedConnection);
}

void TFormDesigner::UpdateHandles()
{
    if (!FHandles)
        return;
    if (QWidget* form = FormWidget())
        FHandles->setGeometry(form->rect());
    FHandles->raise();
    FHandles->update();
}

QString TFormDesigner::UniqueName(const QString& base) const
{
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (!FRoot->FindComponent(name) && FRoot->Name().compare(name, Qt::CaseInsensitive) != 0)
            return name;
    }
}

TComponent* TFormDesigner::CreateComponent(const TClassInfo& cls, TWinControl* container, int x, int y)
{
    if (!cls.Creator())
        throw EPropertyError(QStringLiteral("Class %1 cannot be created").arg(cls.Name()));
    TComponent* c = cls.Creator()(FRoot);
    try {
        c->SetDesigning(true);
        c->SetName(UniqueName(cls.Name().mid(cls.Name().startsWith(QLatin1Char('T')) ? 1 : 0)));
        if (auto* control = dynamic_cast<TControl*>(c)) {
            const int w = control->Width() > 0 ? control->Width() : 65;
            const int h = control->Height() > 0 ? control->Height() : 17;
            control->SetBounds(Snap(x), Snap(y), w, h);
            try {
                control->SetParent(container ? container : FRoot);
            } catch (const EAbort&) {
                throw EPropertyError(QStringLiteral("A %1 cannot be placed on %2")
                                         .arg(cls.Name(), container ? container->Name() : FRoot->Name()));
            }
            // Placed near a container's foot, it moves up into it; a container
            // lower than the control grows to hold it (the form grows with
            // its window).
            TWinControl* parent = control->Parent();
            if (parent && !dynamic_cast<TForm*>(parent) && !IsContainer(control) &&
                control->Top() + control->Height() > parent->Height()) {
                control->SetBounds(control->Left(), std::max(0, parent->Height() - control->Height()), control->Width(),
                                   control->Height());
                if (control->Height() > parent->Height())
                    parent->SetHeight(control->Height());
            }
        }
        ComponentPlaced(c);
    } catch (...) {
        c->Free();
        throw;
    }
    FHost->SelectComponent(c);
    SetStepName(QStringLiteral("Add %1").arg(c->Name()));
    Modified();
    return c;
}

namespace {

// Keeps a control that is not a container inside its container.
void KeepInside(TControl* control)
{
    TWinControl* parent = control->Parent();
    // The form itself grows with its window: only containers on it hold.
    if (!parent || IsContainer(control) || dynamic_cast<TForm*>(parent))
        return;
    // Its top left corner inside, and enough of it to be seen and caught.
    const int left = std::clamp(control->Left(), 0, std::max(0, parent->Width() - std::min(control->Width(), 16)));
    const int top = std::clamp(control->Top(), 0, std::max(0, parent->Height() - std::min(control->Height(), 8)));
    if (left != control->Left() || top != control->Top())
        control->SetBounds(left, top, control->Width(), control->Height());
}

} // namespace

bool TFormDesigner::MoveInto(TControl* control, TWinControl* target, QPoint windowPoint)
{
    if (target == control->Parent())
        return true;
    const QRect from = WindowRect(control);
    const QRect to = WindowRect(target);
    if (to.isEmpty())
        return false;
    // Where it stands now, in the new container.
    const QPoint at = (from.isEmpty() ? windowPoint : from.topLeft()) - to.topLeft();
    TWinControl* old = control->Parent();
    const QRect bounds(control->Left(), control->Top(), control->Width(), control->Height());
    try {
        control->SetParent(target);
        control->SetBounds(Snap(at.x()), Snap(at.y()), control->Width(), control->Height());
        return true;
    } catch (const EAbort&) {
        // A container that does not take it: it stays where it was.
        if (control->Parent() != old)
            control->SetParent(old);
        control->SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
        return false;
    }
}

void TFormDesigner::Land(TControl* control, QPoint windowPoint)
{
    if (!control || IsContainer(control) || !control->Parent())
        return;
    TControl* hit = ControlAt(windowPoint);
    TWinControl* target = hit ? (IsContainer(hit) ? static_cast<TWinControl*>(hit) : hit->Parent()) : nullptr;
    if (target && (target->Owner() == FRoot || target == FRoot) && MoveInto(control, target, windowPoint)) {
        KeepInside(control);
        return;
    }
    // Dropped where nothing takes it (on a caption strip, between or below
    // the bands): into the nearest container that takes it, wholly inside
    // it, so that nothing covers it.
    std::vector<std::pair<qint64, TWinControl*>> near;
    for (TComponent* c : FRoot->ComponentList()) {
        auto* container = dynamic_cast<TWinControl*>(c);
        if (!container || container == target)
            continue;
        const QRect r = WindowRect(container);
        if (r.isEmpty())
            continue;
        const qint64 dx = std::max({r.left() - windowPoint.x(), 0, windowPoint.x() - r.right()});
        const qint64 dy = std::max({r.top() - windowPoint.y(), 0, windowPoint.y() - r.bottom()});
        near.emplace_back(dx * dx + dy * dy, container);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, container] : near)
        if (MoveInto(control, container, windowPoint))
            break;
    TWinControl* parent = control->Parent();
    if (parent && !dynamic_cast<TForm*>(parent)) {
        const int left = std::clamp(control->Left(), 0, std::max(0, parent->Width() - control->Width()));
        const int top = std::clamp(control->Top(), 0, std::max(0, parent->Height() - control->Height()));
        if (left != control->Left() || top != control->Top())
            control->SetBounds(left, top, control->Width(), control->Height());
    }
}

void TFormDesigner::MoveSelection(int dx, int dy)
{
    const std::vector<TControl*> list = SelectedControls();
    for (TControl* c : list) {
        c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
        KeepInside(c);
    }
    if (!list.empty()) {
        SetStepName(QStringLiteral("Move"));
        Modified();
    }
}

void TFormDesigner::ResizeSelection(int dw, int dh)
{
    const std::vector<TControl*> list = SelectedControls();
    for (TControl* c : list) {
        int w = std::max(1, c->Width() + dw), h = std::max(1, c->Height() + dh);
        // Grown no further than its container's edges (as far as it already reaches).
        if (TWinControl* parent = c->Parent(); parent && !IsContainer(c) && !dynamic_cast<TForm*>(parent)) {
            if (dw > 0)
                w = std::max(c->Width(), std::min(w, parent->Width() - c->Left()));
            if (dh > 0)
                h = std::max(c->Height(), std::min(h, parent->Height() - c->Top()));
        }
        c->SetBounds(c->Left(), c->Top(), w, h);
    }
    if (!list.empty()) {
        SetStepName(QStringLiteral("Size"));
        Modified();
    }
}

namespace {

// The selected components of Root that go when the selection is deleted:
// those not inside another selected one.
std::vector<TComponent*> DeletedComponents(const std::vector<TPersistent*>& selection, const TComponent* root)
{
    std::vector<TComponent*> list;
    for (TPersistent* p : selection)
        if (auto* c = dynamic_cast<TComponent*>(p); c && c != root && c->Owner() == root)
            list.push_back(c);
    std::vector<TComponent*> tops;
    for (TComponent* c : list) {
        auto* control = dynamic_cast<TControl*>(c);
        if (std::none_of(list.begin(), list.end(), [&](TComponent* o) {
                auto* w = dynamic_cast<TWinControl*>(o);
                return control && w && w != c && w->ContainsControl(control);
            }))
            tops.push_back(c);
    }
    return tops;
}

} // namespace

void TFormDesigner::ValidateDeleteSelection() const
{
    for (TComponent* c : DeletedComponents(FHost->GetSelections(), FRoot)) {
        if (FHost->IsAncestor(c))
            throw EInvalidOperation(
                QStringLiteral("Selection contains a component introduced in an ancestor form which cannot be deleted"));
        c->ValidateDelete();
    }
}

bool TFormDesigner::MayDeleteSelection() const
{
    const std::vector<TComponent*> tops = DeletedComponents(FHost->GetSelections(), FRoot);
    if (tops.empty())
        return false;
    // Every component is asked first: one refusal keeps them all. Then the
    // person, when others refer to what goes.
    ValidateDeleteSelection();
    return ConfirmDeleteReferenced(FRoot, tops);
}

void TFormDesigner::DeleteSelection()
{
    if (MayDeleteSelection())
        FreeSelection();
}

void TFormDesigner::FreeSelection()
{
    const std::vector<TComponent*> tops = DeletedComponents(FHost->GetSelections(), FRoot);
    if (tops.empty())
        return;
    auto* control = dynamic_cast<TControl*>(tops.front());
    TWinControl* parent = control ? control->Parent() : nullptr;
    SetStepName(QStringLiteral("Delete"));
    FHost->SelectComponent(parent && parent->Owner() == FRoot ? parent : nullptr);
    // What the delete rules take along goes first; a component freed
    // meanwhile (by another's going) is not freed again.
    std::vector<TComponent*> going;
    for (TComponent* c : tops) {
        for (TComponent* a : DeletedAlong(c))
            if (std::find(going.begin(), going.end(), a) == going.end() &&
                std::find(tops.begin(), tops.end(), a) == tops.end())
                going.push_back(a);
        DeleteGoing(c);
    }
    going.insert(going.end(), tops.begin(), tops.end());
    for (TComponent* c : going) {
        const auto& owned = FRoot->ComponentList();
        if (std::find(owned.begin(), owned.end(), c) != owned.end())
            c->Free();
    }
    Application().ProcessMessages();
    Modified();
}

void TFormDesigner::CopySelection()
{
    const std::vector<TControl*> list = SelectedControls();
    if (list.empty())
        return;
    SetClipboardText(CopiedText(FRoot, list));
}

void TFormDesigner::CutSelection()
{
    if (!MayDeleteSelection())
        return;
    CopySelection();
    // Messages posted while writing (a label asking its band to rewrite
    // the clipboard) run before their controls go.
    Application().ProcessMessages();
    SetStepName(QStringLiteral("Cut"));
    FreeSelection();
}

void TFormDesigner::SelectAll()
{
    const std::vector<TControl*> selected = SelectedControls();
    TWinControl* container = FRoot;
    if (selected.size() == 1 && IsContainer(selected.front()))
        container = static_cast<TWinControl*>(selected.front());
    else if (!selected.empty() && selected.front()->Parent())
        container = selected.front()->Parent();
    std::vector<TPersistent*> all;
    for (TControl* c : container->ControlList())
        if (c->Owner() == FRoot && (!IsContainer(c) || container == FRoot))
            all.push_back(c);
    if (!all.empty())
        FHost->SetSelections(all);
    UpdateHandles();
}

void TFormDesigner::Paste()
{
    const QString text = ClipboardText();
    if (text.trimmed().isEmpty())
        return;
    const std::vector<TControl*> selected = SelectedControls();
    TWinControl* container = FRoot;
    if (!selected.empty()) {
        if (auto* w = dynamic_cast<TWinControl*>(selected.front()))
            container = w;
        else if (selected.front()->Parent())
            container = selected.front()->Parent();
    }
    TPasted pasted;
    try {
        pasted = PasteText(text, FRoot, container, [this](const QString& className) {
            return UniqueName(className.mid(className.startsWith(QLatin1Char('T')) ? 1 : 0));
        });
    } catch (const Exception& e) {
        Error(QStringLiteral("The clipboard holds no components that can be pasted here: %1").arg(e.Message()));
        return;
    }
    std::vector<TPersistent*> sel(pasted.Made.begin(), pasted.Made.end());
    FHost->SetSelections(sel);
    SetStepName(QStringLiteral("Paste"));
    Modified();
    if (!pasted.LeftOut.isEmpty() && OnNotice)
        OnNotice(QStringLiteral("This form has no %1: what the pasted components refer to there is left empty.")
                     .arg(pasted.LeftOut.join(QStringLiteral(", "))));
}

void TFormDesigner::FormResized(QSize old, QSize now)
{
    // The containers that reached the window's right or bottom edge keep
    // reaching it (the report grows and shrinks with the window).
    bool changed = false;
    for (TControl* c : FRoot->ControlList()) {
        if (!IsContainer(c) || c->Owner() != FRoot)
            continue;
        int width = c->Width(), height = c->Height();
        if (old.width() > 0 && c->Left() + c->Width() >= old.width() - 2)
            width = std::max(40, now.width() - c->Left());
        if (old.height() > 0 && c->Top() + c->Height() >= old.height() - 2)
            height = std::max(40, now.height() - c->Top());
        if (width != c->Width() || height != c->Height()) {
            c->SetBounds(c->Left(), c->Top(), width, height);
            changed = true;
        }
    }
    if (changed) {
        SetStepName(ResizeStep);
        Modified();
    }
}

bool TFormDesigner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FormWidget() && event->type() == QEvent::Resize) {
        UpdateHandles();
        // A size the program set is the one the form is laid out for. The
        // window system's reports (a person dragging the frame, or late
        // news of the program's own sizes) are weighed once they stop: the
        // form follows only when the window ends at another size.
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        const QWindow* window = static_cast<QWidget*>(watched)->windowHandle();
        if (event->spontaneous() && !(window && window->isExposed()) && size != FLaidOutSize &&
            !FEarlySizes.contains(size))
            FEarlySizes << size;
        if (!event->spontaneous() || !FStarted || FReplacing)
            FLaidOutSize = size;
        else
            FResizeSettle.start();
    }
    if (!InForm(watched))
        return false;
    // Controls placed by others (bands arranged, the page scrolled): the
    // handles follow once the moves are done.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != FormWidget())
            HandlesLater();
        return false;
    default:
        break;
    }
    auto* w = static_cast<QWidget*>(watched);
    try {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return MousePress(w, static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return MouseMove(w, static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return MouseRelease(w, static_cast<QMouseEvent*>(event));
        case QEvent::KeyPress:
            return KeyPress(static_cast<QKeyEvent*>(event));
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::DragLeave:
            return DragEvent(w, event);
        case QEvent::Paint:
        case QEvent::ChildAdded:
            if (FHandles && w == FormWidget())
                FHandles->raise();
            return false;
        default:
            return false;
        }
    } catch (const EAbort&) {
        FDrag = TDrag::None;
    } catch (const Exception& e) {
        FDrag = TDrag::None;
        Error(e.Message());
    } catch (...) {
        FDrag = TDrag::None;
        Application().HandleException(std::current_exception());
    }
    return true;
}

bool TFormDesigner::MousePress(QWidget* w, QMouseEvent* e)
{
    QWidget* form = FormWidget();
    const QPoint p = w->mapTo(form, e->position().toPoint());
    QPoint local;
    TControl* hit = ControlAt(p, &local);
    if (!hit)
        return false;  // the overlay's own parts
    if (e->button() != Qt::LeftButton)
        return true;
    form->setFocus(Qt::MouseFocusReason);
    if (FCreateClass) {
        TWinControl* container = dynamic_cast<TWinControl*>(hit);
        if (!container) {
            container = hit->Parent();
            local += QPoint(hit->Left(), hit->Top());
        }
        const TClassInfo* cls = FCreateClass;
        FCreateClass = nullptr;
        CreateComponent(*cls, container, local.x(), local.y());
        if (OnCreated)
            OnCreated();
        return true;
    }
    FDragStart = p;
    FStartBounds.clear();
    FHandle = HandleAt(p);
    if (FHandle >= 0) {
        FDrag = TDrag::Pending;
        FDragControl = SelectedControls().front();
        FStartBounds.push_back({FDragControl, QRect(FDragControl->Left(), FDragControl->Top(), FDragControl->Width(),
                                                    FDragControl->Height())});
        return true;
    }
    FDragControl = hit;
    FToggle = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    std::vector<TPersistent*> sel = FHost->GetSelections();
    const bool selected = std::find(sel.begin(), sel.end(), hit) != sel.end();
    if (FToggle) {
        if (selected)
            sel.erase(std::remove(sel.begin(), sel.end(), hit), sel.end());
        else
            sel.push_back(hit);
        FHost->SetSelections(sel);
    } else if (!selected) {
        FHost->SelectComponent(hit);
    }
    FDrag = TDrag::Pending;
    for (TControl* c : SelectedControls())
        FStartBounds.push_back({c, QRect(c->Left(), c->Top(), c->Width(), c->Height())});
    FRubberParent = IsContainer(hit) ? static_cast<TWinControl*>(hit) : nullptr;
    UpdateHandles();
    return true;
}

bool TFormDesigner::MouseMove(QWidget* w, QMouseEvent* e)
{
    if (FDrag == TDrag::None) {
        // The control under the pointer hears where it is (a report's
        // rulers follow it).
        QPoint local;
        if (TControl* hit = ControlAt(w->mapTo(FormWidget(), e->position().toPoint()), &local))
            hit->Perform(CM_DESIGNHITTEST, 0, MakePointParam(local.x(), local.y()));
        return false;
    }
    const QPoint p = w->mapTo(FormWidget(), e->position().toPoint());
    const QPoint d = p - FDragStart;
    if (FDrag == TDrag::Pending) {
        if (d.manhattanLength() < DragThreshold)
            return true;
        FDrag = FHandle >= 0 ? TDrag::Size : FRubberParent ? TDrag::Rubber : TDrag::Move;
    }
    if (FDrag == TDrag::Move) {
        // In steps of the grid: a way the mouse did not go stays as it was.
        for (const TStartBounds& s : FStartBounds)
            if (s.Control != FRoot && !IsContainer(s.Control))
                s.Control->SetBounds(s.Bounds.left() + Snap(d.x()), s.Bounds.top() + Snap(d.y()), s.Bounds.width(),
                                     s.Bounds.height());
    } else if (FDrag == TDrag::Size && !FStartBounds.empty()) {
        const QRect b = FStartBounds.front().Bounds;
        int l = b.left(), t = b.top(), r = b.left() + b.width(), bo = b.top() + b.height();
        switch (FHandle) {
        case 0: l = Snap(l + d.x()); t = Snap(t + d.y()); break;
        case 1: t = Snap(t + d.y()); break;
        case 2: r = Snap(r + d.x()); t = Snap(t + d.y()); break;
        case 3: r = Snap(r + d.x()); break;
        case 4: r = Snap(r + d.x()); bo = Snap(bo + d.y()); break;
        case 5: bo = Snap(bo + d.y()); break;
        case 6: l = Snap(l + d.x()); bo = Snap(bo + d.y()); break;
        case 7: l = Snap(l + d.x()); break;
        }
        if (r - l < 1)
            r = l + 1;
        if (bo - t < 1)
            bo = t + 1;
        FStartBounds.front().Control->SetBounds(l, t, r - l, bo - t);
    } else if (FDrag == TDrag::Rubber) {
        FRubber = QRect(FDragStart, p).normalized();
    }
    UpdateHandles();
    return true;
}

bool TFormDesigner::MouseRelease(QWidget* w, QMouseEvent* e)
{
    const TDrag drag = FDrag;
    FDrag = TDrag::None;
    if (drag == TDrag::None)
        return false;
    if (drag == TDrag::Move || drag == TDrag::Size) {
        if (drag == TDrag::Move) {
            const QPoint p = w->mapTo(FormWidget(), e->position().toPoint());
            for (const TStartBounds& s : FStartBounds)
                Land(s.Control, p);
        }
        SetStepName(drag == TDrag::Move ? QStringLiteral("Move") : QStringLiteral("Size"));
        Modified();
    } else if (drag == TDrag::Rubber && FRubberParent) {
        // The controls of the container that the band touches.
        std::vector<TPersistent*> sel;
        for (TControl* c : FRubberParent->ControlList())
            if (c->Owner() == FRoot && c->Width() > 0 && c->Height() > 0 && WindowRect(c).intersects(FRubber))
                sel.push_back(c);
        if (!sel.empty())
            FHost->SetSelections(sel);
        FRubber = QRect();
    } else if (drag == TDrag::Pending && !FToggle && FDragControl) {
        // A plain click on a member of a selection selects it alone.
        FHost->SelectComponent(FDragControl);
    }
    FRubberParent = nullptr;
    FDragControl = nullptr;
    UpdateHandles();
    return true;
}

void TFormDesigner::SelectSibling(int step)
{
    // The control after (or before) the selected one in its parent, round.
    const std::vector<TControl*> list = SelectedControls();
    if (list.size() != 1 || !list.front()->Parent())
        return;
    TWinControl* parent = list.front()->Parent();
    std::vector<TControl*> siblings;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (parent->Controls(i)->Owner() == FRoot)
            siblings.push_back(parent->Controls(i));
    const auto at = std::find(siblings.begin(), siblings.end(), list.front());
    if (at == siblings.end() || siblings.size() < 2)
        return;
    const int n = int(siblings.size());
    FHost->SelectComponent(siblings[size_t(((at - siblings.begin()) + step + n) % n)]);
    UpdateHandles();
}

bool TFormDesigner::KeyPress(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int step = ctrl ? 1 : FGrid;
    int dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    case Qt::Key_Delete:
        DeleteSelection();
        return true;
    case Qt::Key_Escape: {
        // A class chosen on the palette is let go of first.
        if (FCreateClass) {
            FCreateClass = nullptr;
            if (OnCreated)
                OnCreated();
            return true;
        }
        // Up to the parent of the selection.
        const std::vector<TControl*> list = SelectedControls();
        if (!list.empty())
            FHost->SelectComponent(list.front()->Parent() && list.front()->Parent()->Owner() == FRoot
                                       ? list.front()->Parent()
                                       : nullptr);
        UpdateHandles();
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        SelectSibling(e->key() == Qt::Key_Tab && !shift ? 1 : -1);
        return true;
    default:
        // Undo and redo replace the form's controls: never inside the
        // event of one of them.
        if (e->matches(QKeySequence::Undo)) {
            QMetaObject::invokeMethod(this, [this] { Undo(); }, Qt::QueuedConnection);
            return true;
        }
        if (e->matches(QKeySequence::Redo) || (ctrl && e->key() == Qt::Key_Y)) {
            QMetaObject::invokeMethod(this, [this] { Redo(); }, Qt::QueuedConnection);
            return true;
        }
        if (e->matches(QKeySequence::SelectAll)) {
            SelectAll();
            return true;
        }
        if (e->matches(QKeySequence::Copy)) {
            CopySelection();
            return true;
        }
        if (e->matches(QKeySequence::Cut)) {
            CutSelection();
            return true;
        }
        if (e->matches(QKeySequence::Paste)) {
            Paste();
            return true;
        }
        return false;
    }
    if (shift)
        ResizeSelection(dx, dy);
    else
        MoveSelection(dx, dy);
    return true;
}

bool TFormDesigner::DragEvent(QWidget* w, QEvent* event)
{
    QWidget* form = FormWidget();
    if (event->type() == QEvent::DragLeave)
        return true;
    auto* e = static_cast<QDropEvent*>(event);
    const QPoint p = w->mapTo(form, e->position().toPoint());
    QPoint local;
    TControl* hit = ControlAt(p, &local);
    TControl* source = DragSourceControl(e->source());
    if (hit && !IsContainer(hit)) {
        local += QPoint(hit->Left(), hit->Top());
        hit = hit->Parent();
    }
    if (!hit || !source) {
        e->ignore();
        return true;
    }
    TDragRecord drag{event->type() == QEvent::Drop ? TDragMessage::dmDragDrop
                     : event->type() == QEvent::DragEnter ? TDragMessage::dmDragEnter
                                                           : TDragMessage::dmDragMove,
                     source, local.x(), local.y()};
    if (drag.Kind == TDragMessage::dmDragDrop) {
        drag.Kind = TDragMessage::dmDragMove;
        if (hit->Perform(CM_DRAG, 0, LPARAM(&drag)) == 0) {
            e->ignore();
            return true;
        }
        drag.Kind = TDragMessage::dmDragDrop;
        hit->Perform(CM_DRAG, 0, LPARAM(&drag));
        e->acceptProposedAction();
        Modified();
        return true;
    }
    if (hit->Perform(CM_DRAG, 0, LPARAM(&drag)) != 0)
        e->acceptProposedAction();
    else
        e->ignore();
    // Enter is taken so that the moves come; each move answers for itself.
    if (event->type() == QEvent::DragEnter)
        e->acceptProposedAction();
    return true;
}

} // namespace kiv
