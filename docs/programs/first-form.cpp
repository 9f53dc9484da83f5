// The report of first-report.md read from a form file (examples/firstform/
// orders.kfm): the program offers the handler the form names and gives the
// data set its database.
//   first-form orders.kfm orders.db orders.kiv orders.pdf
#include "OrdersReport.h"

#include <kivreporter/platform/data/SQLiteDataSet.h>
#include <kivreporter/platform/rtl/Exceptions.h>
#include <kivreporter/platform/vcl/FormFiles.h>
#include <kivreporter/report/ZeqVar.h>

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

// [handlers]
// The handlers the form's events name: OnGetData = PageOfGetData.
struct THandlers {
    kiv::TZeqPage* Page = nullptr;
    void PageOfGetData(kiv::TZeqVar* var)
    {
        var->SetAsString(QStringLiteral("Page %1 of %2").arg(Page->PageNumber()).arg(Page->PageCount()));
    }
};
// [handlers]

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no windows: no display needed
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: first-form FORM.kfm DATABASE OUT.kiv OUT.pdf\n");
        return 2;
    }
    THandlers handlers;
    auto form = new kiv::TForm(nullptr);
    int status = 1;
    try {
        // [load]
        form->Handlers().Add("PageOfGetData", &handlers, &THandlers::PageOfGetData);
        kiv::LoadFormFile(QString::fromLocal8Bit(argv[1]), form);  // binds OnGetData = PageOfGetData
        auto page = dynamic_cast<kiv::TZeqGrouppage*>(form->FindComponent("OrdersPage"));
        auto orders = dynamic_cast<kiv::TSQLiteDataSet*>(form->FindComponent("Orders"));
        if (!page || !orders)
            throw kiv::Exception("The form has no group page OrdersPage or no SQLite data set Orders");
        handlers.Page = page;
        // a name on the command line is the current folder's (a name stored
        // in the form would be read from the form's folder)
        orders->SetDatabaseName(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
        // [load]
        status = RunOrdersReport(page, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    } catch (const kiv::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    }
    form->Free();
    return status;
}
