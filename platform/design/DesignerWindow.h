#pragma once
// The designer's own window: a File menu (New, Open, recent files, Save,
// Save As, Quit, asking before unsaved changes are dropped), an Edit menu
// (Undo, Redo, Cut, Copy, Paste, Delete, Select All), the component palette
// (the registered classes with their pictures, a tab per palette page) above the
// list of the form's components and the object inspector. Choosing a class
// and clicking in the designed form creates one there. The designed form
// shows in a window of its own.
#include "platform/design/FormDesigner.h"
#include "platform/design/Inspector.h"

#include <QImage>
#include <QMainWindow>
#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
QT_END_NAMESPACE

namespace kiv {

// The palette picture of a class: the registered one, else a plain one with
// the class's capitals. 24 by 24.
QImage PalettePicture(const TClassInfo& cls);

// The designer's main window: form, palette, inspector and menus.
class TDesignerWindow : public QMainWindow {
public:
    // Designs Root (a new form, read by Load).
    explicit TDesignerWindow(TForm* root);
    ~TDesignerWindow() override;

    // The form designer of the designed form: selection, edits, undo and saving.
    TFormDesigner& Designer() { return FDesigner; }
    // The object inspector beside the component list.
    TObjectInspector& Inspector() { return *FInspector; }
    // The palette button of a class (null: not on the palette); its palette
    // page is brought to the front, as a person does before clicking it.
    QToolButton* PaletteButton(const QString& className) const;
    // The palette's pages (a tab each).
    QTabWidget* PalettePages() const { return FPages; }

    // Reads the form file; the form is saved back to it. Once started, the
    // form read replaces the one designed (asking first about unsaved
    // changes: false when the person cancels or the file cannot be read,
    // which is reported).
    bool Load(const QString& fileName);
    // A new form (a report on it), saved to FileName (empty: asked for on
    // the first save). Once started, asks first about unsaved changes.
    bool NewForm(const QString& fileName = QString());
    // Asks for a form file and opens it.
    bool Open();
    // The form file the form is saved to; empty for a new form not yet saved.
    const QString& FileName() const { return FFileName; }
    // The form files opened or saved last, newest first.
    static QStringList RecentFiles();
    // The list of the form's components: choosing one selects it.
    QComboBox* ComponentList() const { return FComponents; }
    // Shows the form's window and this one beside it.
    void Start();
    // Saves to the file read; errors are reported, false then.
    bool Save();
    // Asks for a file name and saves there; the form is saved there from then on.
    bool SaveAs();
    // With unsaved changes, asks whether to save them: false when the
    // person cancels (or the save fails).
    bool MayClose();

protected:
    // Closing the window: asks about unsaved changes (cancelling keeps it
    // open), then closes the form's window and every tool window with it.
    void closeEvent(QCloseEvent* event) override;
    // Closing the form's window closes the designer, asking first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The form's window on the screen and this one beside it.
    void PlaceWindows();
    void BuildMenu();
    void BuildPalette();
    void Titles();
    void Changed();
    void FillComponents();
    void FillRecent();
    void RememberFile();
    // Runs an edit of the selection, reporting its refusal.
    void Edit(const std::function<void()>& edit);

    TFormDesigner FDesigner;
    TObjectInspector* FInspector = nullptr;
    QLabel* FSelection = nullptr;
    QToolBar* FPalette = nullptr;
    QTabWidget* FPages = nullptr;
    QComboBox* FComponents = nullptr;
    QMenu* FRecent = nullptr;
    QAction* FUndoAction = nullptr;
    QAction* FRedoAction = nullptr;
    QString FFileName;
    bool FStarted = false;
    bool FFillingComponents = false;
};

} // namespace kiv
