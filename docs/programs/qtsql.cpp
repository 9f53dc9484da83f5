// Orders by region from the sample orders on a database server, over a
// connection of the application's own:
//   PGPASSWORD=... qtsql postgresql://report@db.example:5432/shop orders.kiv orders.pdf
//   qtsql sqlite:///home/me/orders.db orders.kiv orders.pdf
#include "OrdersReport.h"

#include <kivreporter/platform/data/QtSqlDataSet.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>
#include <cstdio>

namespace {

// Opens the connection "sales" to the database at Url.
bool Connect(const QUrl& url)
{
    // [connection]
    const bool sqlite = url.scheme() == QLatin1String("sqlite");
    QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? "QSQLITE" : "QPSQL", "sales");
    db.setHostName(url.host());
    db.setPort(url.port(-1));
    db.setDatabaseName(sqlite ? url.path() : url.path().mid(1));
    db.setUserName(url.userName());
    db.setPassword(qEnvironmentVariable("PGPASSWORD"));  // never from a file of the program
    if (!db.open()) {
        std::fprintf(stderr, "Cannot connect: %s\n", qPrintable(db.lastError().text()));
        return false;
    }
    // [connection]
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no windows: no display needed
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: qtsql URL OUT.kiv OUT.pdf\n");
        return 2;
    }
    if (!Connect(QUrl(QString::fromLocal8Bit(argv[1]))))
        return 1;
    auto form = new kiv::TForm(nullptr);
    // [data]
    auto orders = new kiv::TQtSqlDataSet(form);
    orders->SetName("Orders");  // as errors name it
    orders->SetConnectionName("sales");
    orders->SetSQL("SELECT r.name AS Region, o.id AS OrderNo, o.order_date AS OrderDate, c.name AS Customer, "
                   "o.amount AS Amount FROM orders o JOIN customers c ON c.id = o.customer_id "
                   "JOIN regions r ON r.id = c.region_id ORDER BY r.name, o.id");
    auto source = new kiv::TDataSource(form);
    source->SetDataSet(orders);
    // [data]
    const int status = RunOrdersReport(BuildOrdersReport(form, source), QString::fromLocal8Bit(argv[2]),
                                       QString::fromLocal8Bit(argv[3]));
    form->Free();  // the data set closes before its connection goes
    QSqlDatabase::removeDatabase("sales");
    return status;
}
