#pragma once
// The dialog service: every question to a person (message boxes, file,
// print and printer-setup dialogs) goes through here. An answerer installed
// by the application or a test answers it; without one, a run with a display
// shows the dialog and a run without one gets the dialog's default answer at
// once.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kiv {

class TComponent;

// Message-box buttons, icons and default button.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_TYPEMASK = 0x0F, MB_ICONMASK = 0xF0, MB_DEFMASK = 0xF00;

// Answers: the button pressed, or for the other dialogs IDOK / IDCANCEL.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// dkForm: a dialog form of the system's own (go-to page, print
// destination, ...); the answerer finds it in Form, works its controls as a
// person would and answers with the form's modal result.
enum class TDialogKind { dkMessage, dkOpenFile, dkSaveFile, dkPrint, dkPrinterSetup, dkForm };
// Which pages a print dialog chose: all of them, the selection, or the range from and to.
enum class TPrintRange { prAllPages, prSelection, prPageNums };

// One question and, for the answerer to fill in, its answer's values.
struct TDialogRequest {
    // Which dialog is asked for.
    TDialogKind Kind = TDialogKind::dkMessage;
    // Title of the dialog's window; empty leaves the dialog's own.
    QString Caption;
    // Message boxes.
    QString Text;
    unsigned Flags = MB_OK;
    // File dialogs: FileName is the proposal and, when answered with IDOK, the choice.
    QString FileName;
    QString Filter;      // "Page files (*.kiv);;All files (*)"
    QString DefaultExt;  // without the dot
    // The folder the dialog starts in, FileName taken inside it.
    QString InitialDir;
    // The file type chosen (1-based, in and out).
    int FilterIndex = 1;
    // Save dialog: called when the person picks another file type, with its
    // index and the name shown; answers the name to show instead.
    std::function<QString(int filterIndex, const QString& fileName)> OnTypeChange;
    // Print dialog.
    int MinPage = 1, MaxPage = 1;
    int FromPage = 1, ToPage = 1;
    // Copies asked for, in and out.
    int Copies = 1;
    // Whether the copies are collated, in and out.
    bool Collate = false;
    // Which pages to print, in and out; prPageNums prints FromPage to ToPage.
    TPrintRange PrintRange = TPrintRange::prAllPages;
    // Printer setup: the printers to choose from and, in and out, the chosen
    // printer, its paper (by name, from Papers, the chosen printer's papers)
    // and orientation (1 portrait, 2 landscape). PapersOf answers another
    // printer's papers. PrinterSetupDialog fills them from the printer
    // object and applies the answer to it.
    QStringList Printers;
    QString PrinterName;
    QStringList Papers;
    QString PaperName;
    int Orientation = 1;
    std::function<QStringList(const QString& printer)> PapersOf;
    // Dialog forms: the form, and how it is shown to a person (its modal
    // loop, returning its modal result).
    TComponent* Form = nullptr;
    std::function<int()> Exec;

    // The buttons of a message box, in order.
    std::vector<int> Buttons() const;
    // The answer a person gets by pressing Enter: the default button of a
    // message box; IDOK for the other dialogs, IDCANCEL for a file dialog with
    // no name proposed and for a dialog form, which a run without a display
    // does not act on.
    int DefaultAnswer() const;
};

// Answers a dialog in place of a person: fills the request's answer values and returns the ID of the button pressed.
using TDialogAnswerer = std::function<int(TDialogRequest&)>;

// Replaces the answerer (an empty one restores the built-in behaviour); returns the previous one.
TDialogAnswerer SetDialogAnswerer(TDialogAnswerer answerer);
// True when dialogs can be shown to a person (a widget application on a real display).
bool DialogsHaveDisplay();

// Asks the question; the answer is an ID value.
int AskDialog(TDialogRequest& request);

// Message box: Text, Caption, MB_ flags; returns the ID of the button.
int MessageBox(const QString& text, const QString& caption, unsigned flags);
// A message box with an OK button, captioned with the application's name.
void ShowMessage(const QString& text);
// File dialogs: true with FileName set to the chosen file.
bool OpenFileDialog(QString& fileName, const QString& filter, const QString& caption = QString());
// The same for a file to write; DefaultExt is added to a chosen name
// without an extension.
bool SaveFileDialog(QString& fileName, const QString& filter, const QString& defaultExt,
                    const QString& caption = QString());
// Print and printer-setup dialogs work on the printer object's current
// printer and device mode; true when the person chose to go on. The setup
// dialog chooses the printer, its paper and orientation.
bool PrintDialog(TDialogRequest& request);
// Shows the setup dialog filled from the printer object and, when the person
// confirms, selects the chosen printer and sets its paper and orientation.
bool PrinterSetupDialog();

// Installs an answerer for the life of the object (tests).
class TScopedDialogAnswerer {
public:
    // Installs Answerer; the destructor puts the previous one back.
    explicit TScopedDialogAnswerer(TDialogAnswerer answerer) : FPrevious(SetDialogAnswerer(std::move(answerer))) {}
    ~TScopedDialogAnswerer() { SetDialogAnswerer(std::move(FPrevious)); }
    TScopedDialogAnswerer(const TScopedDialogAnswerer&) = delete;
    TScopedDialogAnswerer& operator=(const TScopedDialogAnswerer&) = delete;

private:
    TDialogAnswerer FPrevious;
};

} // namespace kiv
