#pragma once
// The designer's own window: the component palette (the registered classes
// with their pictures, by palette page) above the object inspector. Choosing
// a class and clicking in the designed form creates one there. The designed
// form shows in a window of its own.
#include "platform/design/FormDesigner.h"
#include "platform/design/Inspector.h"

#include <QImage>
#include <QMainWindow>
#include <functional>

QT_BEGIN_NAMESPACE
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

private:
    void BuildPalette();

    TFormDesigner FDesigner;
    TObjectInspector* FInspector = nullptr;
    QToolBar* FPalette = nullptr;
    QString FFileName;
};

} // namespace kiv
