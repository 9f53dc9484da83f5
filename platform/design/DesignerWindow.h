#pragma once
// The designer's own window: a File menu (Save, Save As, Quit, asking before
// unsaved changes are dropped), the component palette (the registered classes
// with their pictures, by palette page) above the object inspector. Choosing
// a class and clicking in the designed form creates one there. The designed
// form shows in a window of its own.
#include "platform/design/FormDesigner.h"
#include "platform/design/Inspector.h"

#include <QImage>
#include <QMainWindow>
#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QToolBar;
class QToolButton;
QT_END_NAMESPACE

namespace kiv {

// The palette picture of a class: the registered one, else a plain one with
// the class's capitals. 24 by 24.
QImage PalettePicture(const TClassInfo& cls);

class TDesignerWindow : public QMainWindow {
public:
    // Designs Root (a new form, read by Load).
    explicit TDesignerWindow(TForm* root);
    ~TDesignerWindow() override;

    TFormDesigner& Designer() { return FDesigner; }
    TObjectInspector& Inspector() { return *FInspector; }
    // The palette button of a class (null: not on the palette).
    QToolButton* PaletteButton(const QString& className) const;

    // Reads the form file; the form is saved back to it.
    void Load(const QString& fileName);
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
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildPalette();

    TFormDesigner FDesigner;
    TObjectInspector* FInspector = nullptr;
    QLabel* FSelection = nullptr;
    QToolBar* FPalette = nullptr;
    QString FFileName;
};

} // namespace kiv
