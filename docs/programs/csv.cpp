// Orders by region from a CSV file whose header names the columns Region,
// OrderNo, OrderDate, Customer and Amount, its rows sorted by Region:
//   csv orders.csv orders.kiv orders.pdf
#include "OrdersReport.h"

#include <kivreporter/platform/data/MemDataSet.h>

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no windows: no display needed
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: csv ORDERS.csv OUT.kiv OUT.pdf\n");
        return 2;
    }
    auto form = new kiv::TForm(nullptr);
    // [data]
    // read when the data set opens; the delimiter is the header's most
    // frequent of comma, semicolon and tab
    auto orders = new kiv::TMemDataSet(form);
    orders->SetName("Orders");  // as errors name it
    orders->SetFileName(QString::fromLocal8Bit(argv[1]));
    auto source = new kiv::TDataSource(form);
    source->SetDataSet(orders);
    // [data]
    const int status = RunOrdersReport(BuildOrdersReport(form, source), QString::fromLocal8Bit(argv[2]),
                                       QString::fromLocal8Bit(argv[3]));
    form->Free();
    return status;
}
