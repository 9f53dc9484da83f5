/*
 * Routes each dialog request to whoever answers it. An installed answerer comes first; without
 * one, a run with no display gets the request's default answer, and otherwise the request's kind
 * picks a Qt dialog. The Show* helpers build that dialog from the request, run it modally, and
 * write the person's choices back into the request's in-and-out fields before returning an ID. The
 * print and setup paths read the printer object's current printer and device mode into the Qt side
 * and write the choices back once confirmed. The public wrappers fill a request, ask it and copy
 * the answer out.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/rtl/KivMath.h"
#include "platform/vcl/Printers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace kiv {

namespace {

TDialogAnswerer& Answerer()
{
    // A function-local static, so the answerer exists on first use whatever order statics are set
    // up in; empty means no answerer is installed.
    static TDialogAnswerer answerer;
    return answerer;
}

// Null when no window is active, and the dialog is then top-level.
QWidget* ParentWindow() { return QApplication::activeWindow(); }

int ShowMessageBox(TDialogRequest& r)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the icon bits count: MB_YESNO | MB_ICONQUESTION is 0x24, which masks to 0x20 and gives
    // the question icon.
    switch (r.Flags & MB_ICONMASK) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, r.Caption, r.Text, QMessageBox::NoButton, ParentWindow());
    const int answerDefault = r.DefaultAnswer();
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int id : r.Buttons()) {
        // An ID outside the known ones shows as an Ok button but still answers with its own ID.
        QMessageBox::StandardButton sb = QMessageBox::Ok;
        switch (id) {
        case IDOK: sb = QMessageBox::Ok; break;
        case IDCANCEL: sb = QMessageBox::Cancel; break;
        case IDABORT: sb = QMessageBox::Abort; break;
        case IDRETRY: sb = QMessageBox::Retry; break;
        case IDIGNORE: sb = QMessageBox::Ignore; break;
        case IDYES: sb = QMessageBox::Yes; break;
        case IDNO: sb = QMessageBox::No; break;
        default: break;
        }
        QPushButton* b = box.addButton(sb);
        buttons.emplace_back(b, id);
        if (id == answerDefault)
            box.setDefaultButton(b);
    }
    box.exec();
    // The clicked button is matched back to the ID it was added with.
    for (const auto& [button, id] : buttons)
        if (box.clickedButton() == button)
            return id;
    // Closed without a button: Cancel when there is one, else the default.
    for (const auto& [button, id] : buttons)
        if (id == IDCANCEL)
            return id;
    return answerDefault;
}

int ShowFileDialog(TDialogRequest& r)
{
    // The start path is the folder alone, the name alone, or the name inside the folder: folder
    // /tmp and name a.kiv give /tmp/a.kiv.
    const QString start = r.FileName.isEmpty() ? r.InitialDir
                          : r.InitialDir.isEmpty() ? r.FileName
                                                   : QFileInfo(r.InitialDir, r.FileName).filePath();
    const bool open = r.Kind == TDialogKind::dkOpenFile;
    QFileDialog dialog(ParentWindow(), r.Caption, start, r.Filter);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Opening needs an existing file; saving takes any name.
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = dialog.nameFilters();
    // FilterIndex is 1-based; an index out of range leaves Qt's own first filter selected.
    if (r.FilterIndex >= 1 && r.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(r.FilterIndex - 1));
    if (!open && r.OnTypeChange) {
        // On a change of file type, the handler gets the new filter's 1-based index and the bare
        // name now chosen, and the name it answers replaces the selection. The request and the
        // dialog are held by reference and live until exec returns.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
            const QStringList chosen = dialog.selectedFiles();
            const QString name = chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName();
            dialog.selectFile(r.OnTypeChange(int(filters.indexOf(filter)) + 1, name));
        });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    QString chosen = dialog.selectedFiles().first();
    // A save name without a suffix gets the dot and DefaultExt: "report" with "kiv" becomes
    // "report.kiv", while "report.txt" stays as it is.
    if (!open && !r.DefaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += u'.' + r.DefaultExt;
    r.FileName = chosen;
    // indexOf gives -1 for a filter it does not find, so the stored index is then 0.
    r.FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return IDOK;
}

// A Qt printer standing for the printer object's current printer and settings.
void ConfigureQPrinter(QPrinter& qp)
{
    TPrinter& p = Printer();
    const int index = p.PrinterIndex();
    const QString name = p.Printers().value(index);
    // A queue is addressed by its name; any other kind writes a PDF to the file the printer object
    // keeps for it.
    if (p.Kind(index) == TPrinterKind::pkQueue) {
        qp.setPrinterName(name);
    } else {
        qp.setOutputFormat(QPrinter::PdfFormat);
        qp.setOutputFileName(p.OutputFileName(name));
    }
    QString device, driver, port;
    TDeviceMode* mode = nullptr;
    p.GetPrinter(device, driver, port, mode);
    const TPrinterCapabilities caps = p.DeviceCapabilities(device);
    // The form name is tried before the paper code. Paper sizes are in tenths of a millimetre, so
    // 2100 by 2970 becomes a 210 by 297 mm page.
    const TPrinterPaper* paper = (mode->dmFields & DM_FORMNAME) ? caps.PaperByName(mode->FormName()) : nullptr;
    if (!paper && (mode->dmFields & DM_PAPERSIZE))
        paper = caps.PaperByCode(mode->dmPaperSize);
    if (paper && paper->Width > 0 && paper->Length > 0)
        qp.setPageSize(QPageSize(QSizeF(paper->Width / 10.0, paper->Length / 10.0), QPageSize::Millimeter,
                                 paper->Name));
    // Every orientation other than landscape is taken as portrait.
    qp.setPageOrientation(mode->dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                    : QPageLayout::Portrait);
}

// Paper and orientation chosen in a Qt dialog, into the current device mode.
void TakePageLayout(const QPrinter& qp)
{
    QString device, driver, port;
    TDeviceMode* mode = nullptr;
    Printer().GetPrinter(device, driver, port, mode);
    const TPrinterCapabilities caps = Printer().DeviceCapabilities(device);
    const QPageLayout layout = qp.pageLayout();
    mode->dmFields |= DM_ORIENTATION;
    mode->dmOrientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const QPageSize ps = layout.pageSize();
    // Qt's page key is tried before its name to find the printer's paper.
    const TPrinterPaper* paper = caps.PaperByKey(ps.key());
    if (!paper)
        paper = caps.PaperByName(ps.name());
    const QSizeF mm = ps.size(QPageSize::Millimeter);
    mode->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
    // A known paper that is not custom is stored by code and name, and the explicit size flags are
    // cleared. Any other paper goes in as a custom form, sized in tenths of a millimetre and
    // clamped to 1..32767 to fit int16_t: 215.9 mm stores 2159.
    if (paper && paper->Code != DMPAPER_USER) {
        mode->dmPaperSize = int16_t(paper->Code);
        mode->SetFormName(paper->Name);
        mode->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    } else {
        mode->dmPaperSize = DMPAPER_USER;
        mode->SetFormName(QStringLiteral("Custom"));
        mode->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        mode->dmPaperWidth = int16_t(std::clamp(Round(mm.width() * 10), 1, 32767));
        mode->dmPaperLength = int16_t(std::clamp(Round(mm.height() * 10), 1, 32767));
    }
}

int ShowPrintDialog(TDialogRequest& r)
{
    QPrinter qp;
    ConfigureQPrinter(qp);
    // At least one copy is asked for, and the request's range type is mapped onto Qt's.
    qp.setCopyCount(std::max(1, r.Copies));
    qp.setCollateCopies(r.Collate);
    qp.setFromTo(r.FromPage, r.ToPage);
    qp.setPrintRange(r.PrintRange == TPrintRange::prPageNums  ? QPrinter::PageRange
                     : r.PrintRange == TPrintRange::prSelection ? QPrinter::Selection
                                                                 : QPrinter::AllPages);
    QPrintDialog dialog(&qp, ParentWindow());
    if (!r.Caption.isEmpty())
        dialog.setWindowTitle(r.Caption);
    // MinPage and MaxPage bound the pages the person can enter.
    dialog.setMinMax(r.MinPage, r.MaxPage);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintToFile);
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;

    TPrinter& p = Printer();
    const QStringList names = p.Printers();
    // PDF output selects the printer object's PDF entry and keeps the chosen file. A queue is
    // selected only if the printer object lists it; otherwise the index stays.
    if (qp.outputFormat() == QPrinter::PdfFormat) {
        p.SetPrinterIndex(int(names.indexOf(TPrinter::PdfPrinterName())));
        if (!qp.outputFileName().isEmpty())
            p.SetOutputFileName(TPrinter::PdfPrinterName(), qp.outputFileName());
    } else if (names.contains(qp.printerName())) {
        p.SetPrinterIndex(int(names.indexOf(qp.printerName())));
    }
    // Paper and orientation go into the device mode of the current printer, which the lines above
    // may have just changed.
    TakePageLayout(qp);
    r.Copies = qp.copyCount();
    r.Collate = qp.collateCopies();
    switch (qp.printRange()) {
    case QPrinter::PageRange:
        r.PrintRange = TPrintRange::prPageNums;
        // From and To are copied back only for a page range.
        r.FromPage = qp.fromPage();
        r.ToPage = qp.toPage();
        break;
    case QPrinter::Selection: r.PrintRange = TPrintRange::prSelection; break;
    default: r.PrintRange = TPrintRange::prAllPages; break;
    }
    return IDOK;
}

// The setup dialog of our own: printer, paper and orientation.
int ShowSetupDialog(TDialogRequest& r)
{
    QDialog dialog(ParentWindow());
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    dialog.setWindowTitle(r.Caption.isEmpty() ? QStringLiteral("Printer Setup") : r.Caption);
    auto* printers = new QComboBox(&dialog);
    printers->setObjectName(QStringLiteral("Printers"));
    printers->addItems(r.Printers);
    // A printer name not in the list falls back to the first entry.
    printers->setCurrentIndex(std::max(0, int(r.Printers.indexOf(r.PrinterName))));
    auto* papers = new QComboBox(&dialog);
    papers->setObjectName(QStringLiteral("Papers"));
    auto fillPapers = [&](const QStringList& names, const QString& choice) {
        papers->clear();
        papers->addItems(names);
        // The paper the person had stays chosen when the new list holds it; otherwise the first
        // paper is chosen.
        papers->setCurrentIndex(std::max(0, int(names.indexOf(choice))));
    };
    fillPapers(r.Papers, r.PaperName);
    // The papers follow the printer once its choice holds still: reading a
    // queue's papers can take a while, and keys typed into the printer box
    // to find a printer by name must not be split by it into new searches.
    QTimer follow;
    follow.setSingleShot(true);
    // Each text change restarts the single-shot timer, so the papers are read only for the printer
    // that stays chosen for one keyboard input interval.
    follow.setInterval(QApplication::keyboardInputInterval());
    const auto followPrinter = [&] {
        follow.stop();
        // Without PapersOf the paper list is left empty.
        fillPapers(r.PapersOf ? r.PapersOf(printers->currentText()) : QStringList(), papers->currentText());
    };
    QObject::connect(&follow, &QTimer::timeout, &dialog, followPrinter);
    QObject::connect(printers, &QComboBox::currentTextChanged, &follow, qOverload<>(&QTimer::start));
    auto* orientation = new QGroupBox(QStringLiteral("Orientation"), &dialog);
    auto* portrait = new QRadioButton(QStringLiteral("Portrait"), orientation);
    portrait->setObjectName(QStringLiteral("Portrait"));
    auto* landscape = new QRadioButton(QStringLiteral("Landscape"), orientation);
    landscape->setObjectName(QStringLiteral("Landscape"));
    (r.Orientation == 2 ? landscape : portrait)->setChecked(true);
    auto* row = new QHBoxLayout(orientation);
    row->addWidget(portrait);
    row->addWidget(landscape);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Printer:"), printers);
    form->addRow(QStringLiteral("Paper:"), papers);
    form->addRow(orientation);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    // When OK comes before the timer fires, the papers are brought up to date now, so the paper
    // read below belongs to the chosen printer.
    if (follow.isActive())
        followPrinter();
    r.PrinterName = printers->currentText();
    r.PaperName = papers->currentText();
    // 1 stands for portrait and 2 for landscape, as in the request.
    r.Orientation = landscape->isChecked() ? 2 : 1;
    return IDOK;
}

// The names of a printer's papers, in the printer's order.
QStringList PaperNames(const QString& printer)
{
    QStringList names;
    // Custom papers are left out, so the setup dialog offers only fixed sizes.
    for (const TPrinterPaper& paper : Printer().DeviceCapabilities(printer).Papers)
        if (paper.Code != DMPAPER_USER)
            names << paper.Name;
    return names;
}

} // namespace

std::vector<int> TDialogRequest::Buttons() const
{
    // File, print, setup and form dialogs answer as OK and Cancel.
    if (Kind != TDialogKind::dkMessage)
        return {IDOK, IDCANCEL};
    switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    // MB_OK and unknown types give a single OK button.
    default: return {IDOK};
    }
}

int TDialogRequest::DefaultAnswer() const
{
    switch (Kind) {
    case TDialogKind::dkMessage: {
        const std::vector<int> buttons = Buttons();
        // Bits 8 to 11 give the 0-based default button: MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103,
        // which gives index 1 and so IDNO. An index past the buttons falls back to the first.
        const size_t index = (Flags & MB_DEFMASK) >> 8;
        return index < buttons.size() ? buttons[index] : buttons.front();
    }
    case TDialogKind::dkOpenFile:
    case TDialogKind::dkSaveFile: return FileName.isEmpty() ? IDCANCEL : IDOK;
    case TDialogKind::dkForm: return IDCANCEL;
    default: return IDOK;
    }
}

TDialogAnswerer SetDialogAnswerer(TDialogAnswerer answerer)
{
    // The old answerer is moved out before the new one goes in, so the caller can put it back
    // later.
    TDialogAnswerer previous = std::move(Answerer());
    Answerer() = std::move(answerer);
    return previous;
}

bool DialogsHaveDisplay()
{
    // Without a widget application (core or GUI only), these dialogs cannot be shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    // These platform plugins count as having no display.
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal") &&
           platform != QLatin1String("minimalegl") && platform != QLatin1String("vnc");
}

int AskDialog(TDialogRequest& request)
{
    // An installed answerer takes every request, even when a display is there.
    if (const TDialogAnswerer& answerer = Answerer())
        return answerer(request);
    if (!DialogsHaveDisplay())
        return request.DefaultAnswer();
    switch (request.Kind) {
    case TDialogKind::dkMessage: return ShowMessageBox(request);
    case TDialogKind::dkOpenFile:
    case TDialogKind::dkSaveFile: return ShowFileDialog(request);
    case TDialogKind::dkPrint: return ShowPrintDialog(request);
    case TDialogKind::dkPrinterSetup: return ShowSetupDialog(request);
    // A dialog form without Exec gets its default answer, IDCANCEL.
    case TDialogKind::dkForm: return request.Exec ? request.Exec() : request.DefaultAnswer();
    }
    // Reached only for a Kind outside the cases above.
    return request.DefaultAnswer();
}

int MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    TDialogRequest r;
    r.Kind = TDialogKind::dkMessage;
    r.Text = text;
    r.Caption = caption;
    r.Flags = flags;
    return AskDialog(r);
}

void ShowMessage(const QString& text)
{
    // The application's name serves as the caption.
    MessageBox(text, QCoreApplication::applicationName(), MB_OK);
}

bool OpenFileDialog(QString& fileName, const QString& filter, const QString& caption)
{
    TDialogRequest r;
    r.Kind = TDialogKind::dkOpenFile;
    r.FileName = fileName;
    r.Filter = filter;
    r.Caption = caption;
    // Only IDOK copies the choice back; otherwise fileName is left as it was.
    if (AskDialog(r) != IDOK)
        return false;
    fileName = r.FileName;
    return true;
}

bool SaveFileDialog(QString& fileName, const QString& filter, const QString& defaultExt, const QString& caption)
{
    TDialogRequest r;
    r.Kind = TDialogKind::dkSaveFile;
    r.FileName = fileName;
    r.Filter = filter;
    r.DefaultExt = defaultExt;
    r.Caption = caption;
    if (AskDialog(r) != IDOK)
        return false;
    fileName = r.FileName;
    return true;
}

bool PrintDialog(TDialogRequest& request)
{
    // Kind is set to the print dialog, and the caller's request carries the print answers out.
    request.Kind = TDialogKind::dkPrint;
    return AskDialog(request) == IDOK;
}

bool PrinterSetupDialog()
{
    TPrinter& p = Printer();
    TDialogRequest r;
    r.Kind = TDialogKind::dkPrinterSetup;
    r.Printers = p.Printers();
    // A printer index outside the list gives an empty name.
    r.PrinterName = r.Printers.value(p.PrinterIndex());
    {
        QString device, driver, port;
        TDeviceMode* mode = nullptr;
        p.GetPrinter(device, driver, port, mode);
        r.Papers = PaperNames(device);
        // Without a device mode, paper and orientation keep the request's defaults.
        if (mode) {
            const TPrinterCapabilities caps = p.DeviceCapabilities(device);
            // The lookup is the same as in ConfigureQPrinter: the form name first, then the paper
            // code.
            const TPrinterPaper* paper = (mode->dmFields & DM_FORMNAME) ? caps.PaperByName(mode->FormName()) : nullptr;
            if (!paper && (mode->dmFields & DM_PAPERSIZE))
                paper = caps.PaperByCode(mode->dmPaperSize);
            r.PaperName = paper ? paper->Name : QString();
            r.Orientation = mode->dmOrientation == DMORIENT_LANDSCAPE ? 2 : 1;
        }
    }
    r.PapersOf = [](const QString& printer) { return PaperNames(printer); };
    if (AskDialog(r) != IDOK)
        return false;

    // the answer, onto the printer object
    const int index = int(r.Printers.indexOf(r.PrinterName));
    if (index >= 0 && index != p.PrinterIndex())
        p.SetPrinterIndex(index);
    QString device, driver, port;
    TDeviceMode* mode = nullptr;
    p.GetPrinter(device, driver, port, mode);
    // Without a device mode, only the printer choice is applied.
    if (!mode)
        return true;
    const TPrinterCapabilities caps = p.DeviceCapabilities(device);
    // A paper name that is not found, or a custom paper, leaves the paper as it was; orientation
    // is still written below.
    if (const TPrinterPaper* paper = caps.PaperByName(r.PaperName); paper && paper->Code != DMPAPER_USER) {
        mode->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
        mode->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
        mode->dmPaperSize = int16_t(paper->Code);
        mode->SetFormName(paper->Name);
    }
    mode->dmFields |= DM_ORIENTATION;
    mode->dmOrientation = r.Orientation == 2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    return true;
}

} // namespace kiv
