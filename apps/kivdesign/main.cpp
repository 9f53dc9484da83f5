// A small form designer: opens a form file under design (reports show their
// design overlay), selects a component by a click, lists its published
// properties through the property editors and edits them, and saves the form
// (Ctrl+S). With --save-as OUT it writes the form read and quits, without a window.
#include "designer/ZeqReg.h"
#include "platform/design/DesignHost.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgets.h"
#include "report/ZeqRep.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHeaderView>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTableWidget>
#include <cstdio>
#include <memory>

using namespace kiv;

namespace {

void Err(const QString& line) { std::fprintf(stderr, "kivdesign: %s\n", line.toUtf8().constData()); }

// The designed control under Point (in Parent's client coordinates): the
// last child that holds it, searched into windowed children. Null when it
// is a control the designer did not make (an overlay's).
TControl* ControlAt(TWinControl* parent, QPoint point)
{
    const std::vector<TControl*>& list = parent->ControlList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() && !c->HasState(csDesigning))
            continue;
        const TRect r = c->BoundsRect();
        if (point.x() < r.Left || point.x() >= r.Right || point.y() < r.Top || point.y() >= r.Bottom)
            continue;
        if (auto w = dynamic_cast<TWinControl*>(c))
            if (TControl* inner = ControlAt(w, point - QPoint(r.Left, r.Top)))
                return inner;
        return c;
    }
    return nullptr;
}

// The property list of the selected component: one row per published
// property (sub-objects' properties below them, dotted), value column editable.
class TPropertyList : public QTableWidget {
public:
    explicit TPropertyList(TDesignHost& host) : FHost(host)
    {
        setColumnCount(2);
        setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
        horizontalHeader()->setStretchLastSection(true);
        verticalHeader()->hide();
        setWindowTitle(QStringLiteral("Properties"));
        resize(320, 480);
        connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { Edited(item); });
    }

    // Refills once control is back in the event loop (never inside an edit).
    void Later()
    {
        QMetaObject::invokeMethod(this, [this] { Refill(); }, Qt::QueuedConnection);
    }

    void Refill()
    {
        FFilling = true;
        FEditors.clear();
        setRowCount(0);
        const std::vector<TPersistent*> selection = FHost.GetSelections();
        TPersistent* selected = selection.empty() ? FHost.GetRoot() : selection.front();
        if (selected) {
            auto* component = dynamic_cast<TComponent*>(selected);
            setWindowTitle(QStringLiteral("Properties: %1").arg(component ? component->Name() : QString()));
            AddRows(selected, QString(), 0);
        }
        FFilling = false;
    }

private:
    void AddRows(TPersistent* object, const QString& prefix, int depth)
    {
        const TClassInfo* info = object->ClassInfo();
        if (!info)
            return;
        for (const TPropInfo* prop : info->Properties()) {
            std::unique_ptr<TPropertyEditor> editor;
            QString value;
            try {
                editor = GetPropertyEditor(&FHost, {object}, *prop);
                value = editor->GetValue();
            } catch (const std::exception&) {
                continue;
            }
            const TPropertyAttributes attrs = editor->GetAttributes();
            const int row = rowCount();
            insertRow(row);
            auto* name = new QTableWidgetItem(prefix + editor->GetName());
            name->setFlags(Qt::ItemIsEnabled);
            auto* cell = new QTableWidgetItem(value);
            if (attrs & paReadOnly)
                cell->setFlags(Qt::ItemIsEnabled);
            setItem(row, 0, name);
            setItem(row, 1, cell);
            FEditors.push_back(std::move(editor));
            if ((attrs & paSubProperties) && depth < 2 && prop->GetObject)
                if (TPersistent* sub = prop->GetObject(*object))
                    AddRows(sub, prefix + prop->Name + QLatin1Char('.'), depth + 1);
        }
    }

    void Edited(QTableWidgetItem* item)
    {
        if (FFilling || item->column() != 1 || item->row() >= int(FEditors.size()))
            return;
        TPropertyEditor& editor = *FEditors[size_t(item->row())];
        try {
            editor.SetValue(item->text());
        } catch (const EPropertyError& e) {
            MessageBox(e.Message(), QStringLiteral("Property"), MB_OK | MB_ICONERROR);
        } catch (const Exception& e) {
            MessageBox(e.Message(), QStringLiteral("Property"), MB_OK | MB_ICONERROR);
        } catch (const std::exception& e) {
            MessageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Property"), MB_OK | MB_ICONERROR);
        }
        // The list shows what the property holds now (also after a refusal).
        Later();
    }

    TDesignHost& FHost;
    std::vector<std::unique_ptr<TPropertyEditor>> FEditors;
    bool FFilling = false;
};

// Clicks in the designed form's window select the component under the mouse.
class TSelector : public QObject {
public:
    TSelector(TForm* root, TDesignHost& host) : FRoot(root), FHost(host) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* rootWidget = FRoot->Widget();
        if (!w || !rootWidget || (w != rootWidget && !rootWidget->isAncestorOf(w)))
            return false;
        const QPoint p = w->mapTo(rootWidget, static_cast<QMouseEvent*>(event)->position().toPoint());
        TControl* hit = ControlAt(FRoot, p);
        if (hit && hit->Owner() != FRoot)
            return false;  // the report overlay's own controls answer themselves
        try {
            FHost.SelectComponent(hit);
        } catch (...) {
            Application().HandleException(std::current_exception());
        }
        return true;
    }

private:
    TForm* FRoot;
    TDesignHost& FHost;
};

void Save(const QString& fileName, TForm* root, TDesignHost& host)
{
    try {
        SaveFormFile(fileName, root);
        host.ResetModified();
    } catch (const Exception& e) {
        MessageBox(e.Message(), QStringLiteral("Save"), MB_OK | MB_ICONERROR);
    }
}

// The smallest window size that shows the form's controls (a stored size of
// 0 shows nothing).
QSize Extent(TForm* root)
{
    int w = root->Width(), h = root->Height();
    for (TControl* c : root->ControlList()) {
        w = std::max(w, c->Left() + c->Width());
        h = std::max(h, c->Top() + c->Height());
    }
    return QSize(std::min(w, 4000), std::min(h, 4000));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kivdesign"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens a form file for design."));
    parser.addHelpOption();
    QCommandLineOption saveAs(QStringLiteral("save-as"), QStringLiteral("Writes the form read to OUT and quits."),
                              QStringLiteral("OUT"));
    parser.addOption(saveAs);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The form file (.kfm)."));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        Err(QStringLiteral("usage: kivdesign FILE.kfm [--save-as OUT.kfm]"));
        return 2;
    }
    const QString fileName = files.front();
    // The design-time library registers its classes and editors, as when a
    // development environment loads it.
    Register();

    // The form is under design before it is read: events keep their handler
    // names and every report gets its overlay.
    auto* root = new TForm(nullptr);
    int code = 0;
    {
        TDesignHost host(root);
        try {
            LoadFormFile(fileName, root);
            Application().ProcessMessages();
        } catch (const Exception& e) {
            Err(QStringLiteral("%1: %2").arg(fileName, e.Message()));
            code = 1;
        }
        if (code == 0 && parser.isSet(saveAs)) {
            try {
                SaveFormFile(parser.value(saveAs), root);
            } catch (const Exception& e) {
                Err(QStringLiteral("%1: %2").arg(parser.value(saveAs), e.Message()));
                code = 1;
            }
        } else if (code == 0) {
            TPropertyList properties(host);
            host.OnSelectionChanged = [&properties] { properties.Later(); };
            host.OnModified = [&properties] { properties.Later(); };
            // The overlays stand around their reports' pages.
            for (int i = 0; i < root->ComponentCount(); ++i)
                if (auto* report = dynamic_cast<TZeqReport*>(root->Components(i)))
                    report->PositionButtons();
            TSelector selector(root, host);
            app.installEventFilter(&selector);
            root->Show();
            if (QWidget* w = root->Widget()) {
                w->setMinimumSize(Extent(root));
                w->setWindowTitle(QStringLiteral("%1 - kivdesign").arg(fileName));
                auto* save = new QShortcut(QKeySequence::Save, w);
                QObject::connect(save, &QShortcut::activated, [&] { Save(fileName, root, host); });
            }
            auto* save2 = new QShortcut(QKeySequence::Save, &properties);
            QObject::connect(save2, &QShortcut::activated, [&] { Save(fileName, root, host); });
            properties.Refill();
            // The list stands right of the form's window, not over it.
            if (QWidget* w = root->Widget())
                properties.move(w->geometry().right() + 12, w->geometry().top());
            properties.show();
            // Closing the form's window ends the program.
            QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
            app.exec();
            app.removeEventFilter(&selector);
            host.OnSelectionChanged = nullptr;
            host.OnModified = nullptr;
        }
    }
    root->Free();
    Application().ProcessMessages();
    return code;
}
