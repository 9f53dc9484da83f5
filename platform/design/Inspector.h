#pragma once
// The object inspector: the selected component's name, then one row per
// published property of the selected components (sub-objects' properties and set elements below them, dotted),
// edited as text through the property editors; a property with a value list
// (enumerations, Booleans, colours, fonts, component references, event
// handler names) is edited with a drop-down of its values. A refused value
// is reported with the property, the value and the reason.
#include "platform/design/DesignHost.h"

#include <QTableWidget>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class TObjectInspector : public QTableWidget {
public:
    explicit TObjectInspector(TDesignHost& host, QWidget* parent = nullptr);
    ~TObjectInspector() override;

    // Fills the rows from the selection now, or once control is back in the
    // event loop (never inside an edit).
    void Refill();
    void Later();

    // The row of a property by its dotted name (-1: none).
    int RowOf(const QString& name) const;
    // The value list a row's drop-down offers (empty: no drop-down).
    QStringList ValuesOf(int row) const;
    // Sets a row's value as if typed; false when it was refused.
    bool SetRowValue(int row, const QString& text);

    // What the rows show: "Name: Class", "3 components" or empty.
    const QString& Caption() const { return FCaption; }
    std::function<void(const QString&)> OnCaption;

    // Refusals: a message box through the dialog service by default.
    std::function<void(const QString&)> OnError;

private:
    class TDelegate;
    struct TRow {
        QString Name;
        std::unique_ptr<TPropertyEditor> Editor;
    };
    void AddRows(const std::vector<TPersistent*>& objects, const QString& prefix, int depth);
    void AddRow(const QString& name, std::unique_ptr<TPropertyEditor> editor);
    void Edited(QTableWidgetItem* item);

    TDesignHost& FHost;
    std::vector<TRow> FRows;
    bool FFilling = false;
    bool FLater = false;
    bool FRefused = false;
    QString FCaption;
};

} // namespace kiv
