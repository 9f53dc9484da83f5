// An application that embeds the report designer: designs FORM.kfm in the
// designer's window, or with OUT.kfm reads it under design, saves it there
// and quits.   designer FORM.kfm [OUT.kfm]
#include <kivreporter/designer/ZeqReg.h>
#include <kivreporter/platform/design/DesignerWindow.h>
#include <kivreporter/platform/rtl/Exceptions.h>
#include <kivreporter/platform/vcl/Forms.h>

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fputs("usage: designer FORM.kfm [OUT.kfm]\n", stderr);
        return 2;
    }
    kiv::Register();                         // the report classes and their editors
    auto* root = new kiv::TForm(nullptr);    // the form under design
    int code = 0;
    {
        kiv::TDesignerWindow window(root);
        try {
            window.Load(QString::fromLocal8Bit(argv[1]));
            if (argc == 3) {
                window.Designer().Save(QString::fromLocal8Bit(argv[2]));
            } else {
                window.Start();
                QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
                app.exec();
            }
        } catch (const kiv::Exception& e) {
            std::fprintf(stderr, "designer: %s\n", qPrintable(e.Message()));
            code = 1;
        }
    }
    root->Free();
    kiv::Application().ProcessMessages();
    return code;
}
