// Orders by region from the sample database (kivsample orders.db):
//   first-report orders.db orders.kiv orders.pdf
#include "OrdersReport.h"

#include <kivreporter/platform/data/SQLiteDataSet.h>

#include <QApplication>
#include <cstdio>

// Returns 2 when the argument count is wrong; otherwise it returns RunOrdersReport's result, which
// is 0 or 1.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no windows: no display needed
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: first-report DATABASE OUT.kiv OUT.pdf\n");
        return 2;
    }
    auto form = new kiv::TForm(nullptr);
    auto orders = new kiv::TSQLiteDataSet(form);
    orders->SetName("Orders");  // as errors name it
    orders->SetDatabaseName(QString::fromLocal8Bit(argv[1]));
    // ORDER BY r.name keeps each region's rows together, as the group break on Region needs; o.id
    // then orders the rows within a region.
    orders->SetSQL(QStringLiteral(
        "SELECT r.name AS Region, o.id AS OrderNo, o.order_date AS OrderDate, c.name AS Customer, "
        "o.amount AS Amount FROM orders o JOIN customers c ON c.id = o.customer_id "
        "JOIN regions r ON r.id = c.region_id ORDER BY r.name, o.id"));
    auto source = new kiv::TDataSource(form);
    source->SetDataSet(orders);
    // The report is built on form and run at once.
    const int status = RunOrdersReport(BuildOrdersReport(form, source), QString::fromLocal8Bit(argv[2]),
                                       QString::fromLocal8Bit(argv[3]));
    // Freeing the form also frees the data set, the source and the report it owns.
    form->Free();
    return status;
}
