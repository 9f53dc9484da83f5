#pragma once
// What the clipboard carries for controls copied in the designer, and how a
// paste reads it into a form, also another form than the one copied from:
// the controls' form text, followed by the text of the components they refer
// to whose classes travel with them (variables, totals, data sources and
// data sets, as registered). A paste uses the form's own component of such a
// name and class where it has one, makes the component where it lacks it,
// and leaves a reference that finds nothing unset, naming it.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kiv {

class TComponent;
class TControl;
class TWinControl;

// The text of Controls (of Root's form) and of what they refer to that
// travels with them.
QString CopiedText(TComponent* root, const std::vector<TControl*>& controls);

// What a paste made: the components copied, those made because the
// copied ones refer to them, and the names of the components referred to
// that were left out (the references to them unset).
struct TPasted {
    std::vector<TComponent*> Made;
    std::vector<TComponent*> Along;
    QStringList LeftOut;
};

// Reads clipboard Text into Root's form: the controls into Container, the
// components that travel with them where their classes place them. NewName
// names a block whose name is taken. Raises (nothing made) when the text is
// no form text or a block cannot be read.
TPasted PasteText(const QString& text, TComponent* root, TWinControl* container,
                  const std::function<QString(const QString&)>& newName);

} // namespace kiv
