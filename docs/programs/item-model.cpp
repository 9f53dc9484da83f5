// Orders by region from an item model of the application's own, here a
// QStandardItemModel filled in code:
//   item-model orders.kiv orders.pdf
#include "OrdersReport.h"

#include <kivreporter/platform/data/ModelDataSet.h>

#include <QApplication>
#include <QDate>
#include <QStandardItemModel>
#include <cstdio>

namespace {

// [model]
// One row of the model: each value in the edit role, with its own type.
void AddOrder(QStandardItemModel& model, const QString& region, int orderNo, QDate date, const QString& customer,
              double amount)
{
    QList<QStandardItem*> row;
    for (const QVariant& value : {QVariant(region), QVariant(orderNo), QVariant(date), QVariant(customer),
                                  QVariant(amount)}) {
        auto item = new QStandardItem;
        item->setData(value, Qt::EditRole);
        row << item;
    }
    model.appendRow(row);
}
// [model]

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no windows: no display needed
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: item-model OUT.kiv OUT.pdf\n");
        return 2;
    }
    // [data]
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({"Region", "OrderNo", "OrderDate", "Customer", "Amount"});
    AddOrder(model, "West", 1, QDate(2026, 1, 5), "Lind & Sons", 120.50);
    AddOrder(model, "East", 2, QDate(2026, 1, 6), "Berg Ltd", 99.95);
    AddOrder(model, "West", 3, QDate(2026, 1, 9), "Nyman", 310.00);
    AddOrder(model, "North", 4, QDate(2026, 1, 12), "Aho Oy", 45.25);
    AddOrder(model, "East", 5, QDate(2026, 1, 14), "Berg Ltd", 1200.00);
    AddOrder(model, "North", 6, QDate(2026, 2, 2), "Sandvik", 80.10);
    // the report walks the rows in the model's order: sorted by the group's
    // column (a stable sort keeps the order numbers' order in each region)
    model.sort(0);

    auto form = new kiv::TForm(nullptr);
    auto orders = new kiv::TModelDataSet(form);
    orders->SetName("Orders");  // as errors name it
    orders->SetModel(&model);  // every column a field, named by its header
    auto source = new kiv::TDataSource(form);
    source->SetDataSet(orders);
    // [data]
    const int status = RunOrdersReport(BuildOrdersReport(form, source), QString::fromLocal8Bit(argv[1]),
                                       QString::fromLocal8Bit(argv[2]));
    form->Free();
    return status;
}
