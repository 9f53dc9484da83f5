#pragma once
// The editing surface of a designed form: it takes the mouse and the keys of
// the form's window. A click selects the control under it (Shift or Ctrl adds
// or takes it away), dragging moves the selection in steps of the grid, the handles of a single
// selected control resize it, dragging on a container's free area selects by
// a rubber band, the arrow keys move (Shift: resize) by the grid (Ctrl: by
// one pixel), Delete deletes, Ctrl+X/C/V cut, copy and paste form text
// through the clipboard, and a class chosen on the palette is created where
// the next click falls. Variables and bands dragged from another window
// (Qt drag and drop) reach the control under the mouse as CM_DRAG.
//
// Every change the host is told of (Modified) becomes one step of the undo
// stack once control is back in the event loop: a step holds the form's text
// before and after, and undoing reads the text before back into the form, so
// undoing to the opened state saves the bytes opened.
#include "platform/design/DesignHost.h"
#include "platform/vcl/FormSource.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>
#include <QUndoStack>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QWidget;
class QMouseEvent;
class QKeyEvent;
class QDropEvent;
QT_END_NAMESPACE

namespace kiv {

class TControl;
class TWinControl;
class TCustomControl;
class TForm;

// Edits a form under design with the mouse and the keys.
class TFormDesigner : public QObject {
public:
    // Puts Root under design (a TDesignHost of its own).
    explicit TFormDesigner(TForm* root);
    ~TFormDesigner() override;

    // The designed form.
    TForm* Root() const { return FRoot; }
    // The host of the designed form: its selection, names and modified count.
    TDesignHost& Host() { return *FHost; }

    // Reads the form file into Root, keeping its text; once started, in
    // place of the form it holds (the undo stack starts again).
    void Load(const QString& fileName);
    // Makes Root a new form holding the registered new-form components.
    void New();
    // Shows the form's window and starts taking its input; what the form
    // writes then is the state the file stands for.
    void Start();
    // The window manager framed the form's window after Start went on: the
    // window takes the size the form is laid out for again (sizes reported
    // before are no edit).
    void FramedLate();
    // Writes the form: the text read, with what changed since.
    void Save(const QString& fileName);
    // The form's text as Save would write it now.
    QString FormText() const { return FSource.Text(); }

    // The steps of the changes made; clean at the state opened or saved.
    QUndoStack& UndoStack() { return FUndo; }
    // Makes the changes told so far one step now (a save or an undo does
    // this first).
    void Commit();
    // True when the form differs from the state opened or saved last.
    bool IsModified() const { return !FUndo.isClean(); }
    // Names the step the next change makes ("Move", "Delete").
    void SetStepName(const QString& name);
    // Called when a step is made, undone or redone, or the form replaced.
    std::function<void()> OnChanged;
    // Called on every change the host is told of, at once.
    std::function<void()> OnModified;
    // Undoes the last step (the changes told so far become one first);
    // nothing while a modal window is open.
    void Undo();
    // Redoes the step last undone; nothing while a modal window is open.
    // Changes told since the undo become a step first, and no redo is left then.
    void Redo();

    // The class the next click on the form creates (null: selecting).
    const TClassInfo* CreateClass() const { return FCreateClass; }
    void SetCreateClass(const TClassInfo* cls) { FCreateClass = cls; }
    // Called once a chosen class was created or let go of by Escape (the
    // palette lets go of it too).
    std::function<void()> OnCreated;

    // The step in pixels of the form's window that dragging snaps to and the
    // arrow keys move and resize by; values below 1 are taken as 1.
    int Grid() const { return FGrid; }
    void SetGrid(int value) { FGrid = value < 1 ? 1 : value; }

    // The selected controls that the person can move (owned by the form).
    std::vector<TControl*> SelectedControls() const;
    // Moves the selected controls by Dx, Dy pixels (one inside a band or
    // panel stays where it can be seen and caught); one "Move" step.
    void MoveSelection(int dx, int dy);
    // Widens and heightens the selected controls by Dw, Dh pixels (at least
    // 1 pixel each way is left); one "Size" step.
    void ResizeSelection(int dw, int dh);
    // Deletes the selected components once MayDeleteSelection agrees; raises
    // its refusal. The selection's container is selected then.
    void DeleteSelection();
    // Puts the form text of the selected controls (and what they hold) on the
    // clipboard, with what they refer to that travels along (variables and
    // data); nothing without a selected control.
    void CopySelection();
    // Copies, then deletes the selection as DeleteSelection does: one "Cut"
    // step; nothing is copied when the deletion is refused or declined.
    void CutSelection();
    // Selects every control of the container the selection lies in.
    void SelectAll();
    // Raises the refusal of the first selected control that may not be
    // deleted (a band outside the band manager), before anything changes.
    void ValidateDeleteSelection() const;
    // Validates, then asks the person when other components refer to what
    // goes: true when the selection may be deleted.
    bool MayDeleteSelection() const;
    // Components from the clipboard's form text, into the selected
    // container (or the parent of the selected control); what they refer to
    // and this form lacks comes along from the clipboard, or is left empty
    // with one notice naming it.
    void Paste();

    // A new component of Cls in Container at (X, Y) of it: named, selected.
    TComponent* CreateComponent(const TClassInfo& cls, TWinControl* container, int x, int y);

    // Where a control is in the form's window (empty when not shown).
    QRect WindowRect(TControl* control) const;
    // The designed control under a point of the form's window, and the
    // point in its coordinates; null over the overlay's own parts.
    TControl* ControlAt(QPoint windowPoint, QPoint* local = nullptr) const;
    // The errors of the editing (refused parents, unreadable clipboard):
    // shown through the dialog service by default.
    std::function<void(const QString&)> OnError;
    // What a person is told after an edit that went through with less than
    // asked for (a paste that left references empty): a message by default.
    std::function<void(const QString&)> OnNotice;

    // Redraws the selection handles now.
    void UpdateHandles();
    // Redraws the selection handles once control is back in the event loop;
    // calls made meanwhile make one redraw.
    void HandlesLater();

protected:
    // Takes the mouse, keys and drops of the form's window and its controls
    // while started, and moves the handles with controls others move; errors
    // of an edit go to OnError.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class THandles;
    class TStep;
    friend class TStep;
    enum class TDrag { None, Pending, Move, Size, Rubber };

    QWidget* FormWidget() const;
    bool InForm(QObject* watched) const;
    bool MousePress(QWidget* w, QMouseEvent* e);
    bool MouseMove(QWidget* w, QMouseEvent* e);
    bool MouseRelease(QWidget* w, QMouseEvent* e);
    bool KeyPress(QKeyEvent* e);
    // Selects the next (Step 1) or previous (-1) control of the selected one's parent.
    void SelectSibling(int step);
    bool DragEvent(QWidget* w, QEvent* e);
    int HandleAt(QPoint windowPoint) const;
    int Snap(int v) const;
    void Error(const QString& text);
    void Modified();
    QString UniqueName(const QString& base) const;
    // Frees the form's components and reads Read's form in their place,
    // laid out for design; Select names the components then selected. With
    // Keep, what the registered keepers keep (open tool windows) goes over
    // to the form read.
    void Replace(const std::function<void()>& read, const QStringList& select, bool keep = false);
    void Restore(const QString& text, const QStringList& select);
    // Frees the selected components (asked before).
    void FreeSelection();
    void HostModified();
    void CommitLater(int tries);
    QStringList SelectionNames() const;
    void StartOver();
    void FitWindow();
    // Moves a dragged control into the container under Point (a label
    // dropped on another band) and keeps it inside its container; where no
    // container under Point takes it, into the nearest one that does.
    void Land(TControl* control, QPoint windowPoint);
    // Puts Control into Target where it stands on the screen; false when
    // Target does not take it (it stays where it was).
    bool MoveInto(TControl* control, TWinControl* target, QPoint windowPoint);
    void FormResized(QSize old, QSize now);

    TForm* FRoot;
    std::unique_ptr<TDesignHost> FHost;
    TFormSource FSource;
    const TClassInfo* FCreateClass = nullptr;
    int FGrid = 4;
    QPointer<QWidget> FHandles;  // a THandles
    bool FStarted = false;
    bool FHandlesLater = false;

    QUndoStack FUndo;
    QString FCurrent;             // the text the top of the stack stands for
    QStringList FCurrentSelection;
    QString FStepName;
    bool FCommitLater = false;
    bool FReplacing = false;
    // The window's size the form is laid out for, and the wait for the
    // window system's resizes to stop.
    QSize FLaidOutSize;
    QTimer FResizeSettle;
    // The sizes the window had, or was reported at, before it took the
    // form's size (none once the window system reports the form's size),
    // and how often the form's size was asked for again since.
    QList<QSize> FEarlySizes;
    int FAskedAgain = 0;

    // The mouse drag under way.
    TDrag FDrag = TDrag::None;
    QPoint FDragStart;              // window point where it began
    TControl* FDragControl = nullptr;
    TWinControl* FRubberParent = nullptr;
    QRect FRubber;
    int FHandle = -1;
    struct TStartBounds {
        TControl* Control;
        QRect Bounds;
    };
    std::vector<TStartBounds> FStartBounds;
    bool FToggle = false;
};

} // namespace kiv
