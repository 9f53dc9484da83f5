#pragma once
// The object inspector: the selected component's name, then one row per
// published property that every selected component has (sub-objects'
// properties and set elements below them, dotted),
// edited as text through the property editors; a property with a value list
// (enumerations, Booleans, colours, fonts, component references, event
// handler names) is edited with a drop-down of its values, and choosing one
// sets it at once; a property with a dialog has a "..." button in its value
// cell. A refused value is reported with the property, the value and the
// reason. Sub-properties show indented under their property by the last part
// of their name. A refill waits while a value is being edited.
#include "platform/design/DesignHost.h"

#include <QTableWidget>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

// The object inspector: the selected component's properties and events.
class TObjectInspector : public QTableWidget {
public:
    // Inspects the selection of Host, which must outlive it; the rows stay
    // empty until the first Refill.
    explicit TObjectInspector(TDesignHost& host, QWidget* parent = nullptr);
    ~TObjectInspector() override;

    // Fills the rows from the selection now; while a value is being edited,
    // only the other rows' values are brought up to date and the refill
    // follows the edit.
    void Refill();
    // Refills once control is back in the event loop; calls made meanwhile
    // make one refill.
    void Later();

    // The row of a property by its dotted name (-1: none).
    int RowOf(const QString& name) const;
    // The value list a row's drop-down offers (empty: no drop-down).
    QStringList ValuesOf(int row) const;
    // Sets a row's value as if typed; false when it was refused.
    bool SetRowValue(int row, const QString& text);
    // True when the row's property is edited in a dialog (its "..." button).
    bool HasDialog(int row) const;
    // Where a row's "..." button is, in the viewport (empty: none).
    QRect DialogButtonRect(int row) const;

    // What the rows show: "Name: Class", "3 components" or empty.
    const QString& Caption() const { return FCaption; }
    // Called with Caption when a refill changes it.
    std::function<void(const QString&)> OnCaption;

    // Refusals: a message box through the dialog service by default.
    std::function<void(const QString&)> OnError;

protected:
    // Closes a value's editor, then makes the refill that waited for it.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class TDelegate;
    class TWatcher;
    struct TRow {
        QString Name;
        std::unique_ptr<TPropertyEditor> Editor;
    };
    void AddRows(const std::vector<TPersistent*>& objects, const QString& prefix, int depth);
    void AddRow(const QString& name, std::unique_ptr<TPropertyEditor> editor, int depth);
    void Edited(QTableWidgetItem* item);
    // Runs the dialog of a row's property; the cell shows the value then.
    void RunDialog(int row);
    // Shows the properties' values again, but in row Skip.
    void ShowValues(int skip);
    QString Refusal(const std::exception& e) const;
    // A shown component was freed: its rows go at once.
    void Gone(TComponent* component);

    TDesignHost& FHost;
    std::vector<TRow> FRows;
    std::vector<TPersistent*> FObjects;  // the components the rows show
    TWatcher* FWatcher = nullptr;
    bool FFilling = false;
    bool FLater = false;
    bool FRefillDue = false;
    bool FRefused = false;
    QString FCaption;
};

} // namespace kiv
