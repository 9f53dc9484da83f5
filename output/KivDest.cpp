/*
 * A print-destination dialog: a TForm that drives a top-most QDialog (FWindow) with fields for
 * copies, collation and page range, and a printer-setup button. FormShow fills in the texts and
 * resets the range. RangeClick turns the page edits on or off, and PrintClick writes copies and
 * collation to KivPrinterSetup, sets StartPage and EndPage, and closes the dialog with IDOK.
 * ExecModal runs the dialog and returns the modal result. Every button handler runs through
 * KivCallGuarded. Notification clears Viewer, Preview and KivPrinterSetup when those components
 * are freed.
 */
#include "output/KivDest.h"

#include "output/KivPrev.h"
#include "output/KivSetup.h"
#include "output/KivUtil.h"
#include "output/KivView.h"
#include "platform/rtl/StringTable.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TypInfo.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kiv {

namespace {
// String-table ids that FormShow passes to LoadStr for the dialog's texts.
constexpr int SCollate = 56420, SReportDestination = 56421, SRange = 56422, SAll = 56426, SPages = 56427,
              SFrom = 56428, STo = 56429, SPrint = 56430, SCancel = 56431, SPrinterSetup = 56432, SCopies = 56433,
              SCurrentPage = 56440;

// Clears and sets the stay-on-top flag of a window without moving or
// activating it; true when it was set before.
bool SetStayOnTop(QWidget* window, bool on)
{
    // With no window there is nothing to change; false is returned, so a later restore with that
    // value does nothing either.
    if (!window)
        return false;
    const bool was = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Leaves a window that is already in the wanted state alone, so it is not shown again.
    if (was == on)
        return was;
    const bool visible = window->isVisible();
    // Changing window flags hides a visible Qt widget, so it is shown again; the attribute keeps
    // that show from taking the focus.
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    return was;
}
} // namespace

const TClassInfo& TKivPrintDestination::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TKivPrintDestination>(QStringLiteral("TKivPrintDestination"), &TForm::StaticClassInfo());
    return info;
}

TKivPrintDestination::TKivPrintDestination(TComponent* owner) : TForm(owner)
{
    // The dialog has no Qt parent; BeforeDestruction deletes it and sets it to null, so the
    // destructor's delete then does nothing.
    FWindow = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    lbCopies = new QLabel(FWindow);
    Copies = new QLineEdit(FWindow);
    CollatedCopies = new QCheckBox(FWindow);
    rangegroup = new QGroupBox(FWindow);
    rangeAll = new QRadioButton(rangegroup);
    // "All" starts checked, with both range edits disabled until "Pages" is chosen.
    rangeAll->setChecked(true);
    rangeCurrent = new QRadioButton(rangegroup);
    rangePages = new QRadioButton(rangegroup);
    lbFrom = new QLabel(rangegroup);
    StartRange = new QLineEdit(rangegroup);
    StartRange->setEnabled(false);
    lbTo = new QLabel(rangegroup);
    EndRange = new QLineEdit(rangegroup);
    EndRange->setEnabled(false);
    btnPrint = new QPushButton(FWindow);
    btnPrint->setDefault(true);
    btnCancel = new QPushButton(FWindow);
    printersetup = new QPushButton(FWindow);
    lbPrinter = new QLabel(FWindow);
    PrinterName = new QLabel(FWindow);
    PrinterName->setObjectName(QStringLiteral("PrinterName"));

    auto* range = new QGridLayout(rangegroup);
    range->addWidget(rangeAll, 0, 0, 1, 4);
    range->addWidget(rangeCurrent, 1, 0, 1, 4);
    range->addWidget(rangePages, 2, 0, 1, 4);
    range->addWidget(lbFrom, 3, 0);
    range->addWidget(StartRange, 3, 1);
    range->addWidget(lbTo, 3, 2);
    range->addWidget(EndRange, 3, 3);
    auto* grid = new QGridLayout(FWindow);
    grid->addWidget(lbPrinter, 0, 0);
    grid->addWidget(PrinterName, 0, 1, 1, 2);
    grid->addWidget(lbCopies, 1, 0);
    grid->addWidget(Copies, 1, 1);
    grid->addWidget(CollatedCopies, 1, 2);
    grid->addWidget(rangegroup, 2, 0, 1, 3);
    grid->addWidget(btnPrint, 3, 0);
    grid->addWidget(btnCancel, 3, 1);
    grid->addWidget(printersetup, 3, 2);

    // Wraps a member-function pointer in a slot that calls it on this form through KivCallGuarded.
    auto guarded = [this](auto f) { return [this, f] { KivCallGuarded(this, [this, f] { (this->*f)(); }); }; };
    for (QRadioButton* b : {rangeAll, rangeCurrent, rangePages})
        QObject::connect(b, &QRadioButton::clicked, FWindow, guarded(&TKivPrintDestination::RangeClick));
    QObject::connect(btnPrint, &QPushButton::clicked, FWindow, guarded(&TKivPrintDestination::PrintClick));
    QObject::connect(printersetup, &QPushButton::clicked, FWindow,
                     guarded(&TKivPrintDestination::PrinterSetupClick));
    QObject::connect(btnCancel, &QPushButton::clicked, FWindow,
                     [this] { KivCallGuarded(this, [this] { SetModalResult(IDCANCEL); }); });
}

TKivPrintDestination::~TKivPrintDestination() { delete FWindow; }

void TKivPrintDestination::BeforeDestruction()
{
    delete FWindow;
    FWindow = nullptr;
    TForm::BeforeDestruction();
}

void TKivPrintDestination::Notification(TComponent* component, TOperation operation)
{
    TForm::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == Viewer)
        Viewer = nullptr;
    if (component == Preview) {
        // KivPrinterSetup is dropped together with Preview.
        Preview = nullptr;
        KivPrinterSetup = nullptr;
    }
}

void TKivPrintDestination::FormShow()
{
    SetCaption(LoadStr(SReportDestination));
    FWindow->setWindowTitle(Caption());
    lbCopies->setText(LoadStr(SCopies));
    CollatedCopies->setText(LoadStr(SCollate));
    rangegroup->setTitle(LoadStr(SRange));
    rangeAll->setText(LoadStr(SAll));
    rangeCurrent->setText(LoadStr(SCurrentPage));
    rangePages->setText(LoadStr(SPages));
    lbFrom->setText(LoadStr(SFrom));
    lbTo->setText(LoadStr(STo));
    btnPrint->setText(LoadStr(SPrint));
    btnCancel->setText(LoadStr(SCancel));
    printersetup->setText(LoadStr(SPrinterSetup));
    lbPrinter->setText(QStringLiteral("Printer:"));
    ShowPrinter();
    StartRange->clear();
    EndRange->clear();
    // Copies and collation are loaded only when a printer setup is attached; otherwise the fields
    // keep their earlier contents.
    if (KivPrinterSetup) {
        Copies->setText(QString::number(KivPrinterSetup->Copies()));
        CollatedCopies->setChecked(KivPrinterSetup->CollatedCopies());
    }
    // Resets the range, so a range from an earlier showing does not carry over.
    StartPage = 0;
    EndPage = 0;
}

void TKivPrintDestination::RangeClick()
{
    if (rangePages->isChecked()) {
        StartRange->setEnabled(true);
        EndRange->setEnabled(true);
        // With a preview, the range starts at its full extent: for 12 pages, 1 to 12.
        if (Preview) {
            StartRange->setText(QStringLiteral("1"));
            EndRange->setText(QString::number(Preview->PageCount()));
        } else {
            StartRange->clear();
            EndRange->clear();
        }
    } else {
        StartRange->clear();
        EndRange->clear();
        StartRange->setEnabled(false);
        EndRange->setEnabled(false);
    }
}

void TKivPrintDestination::PrinterSetupClick()
{
    // The setup dialog must come to the front of a stay-on-top viewer; it
    // is this dialog's child, so it stands above it. This dialog keeps its
    // flags: hiding it would end its modal loop.
    QWidget* viewerWindow = nullptr;
    // Only a TKivViewer offers a window; any other Viewer leaves viewerWindow null and nothing is
    // changed.
    if (auto* viewer = dynamic_cast<TKivViewer*>(Viewer))
        viewerWindow = viewer->Window();
    const bool viewerOnTop = SetStayOnTop(viewerWindow, false);
    // Its destructor puts the viewer's stay-on-top flag back on every exit, including an exception
    // from the setup dialog.
    struct TRestore {
        QWidget* ViewerWindow;
        bool ViewerOnTop;
        ~TRestore() { SetStayOnTop(ViewerWindow, ViewerOnTop); }
    } restore{viewerWindow, viewerOnTop};
    if (FWindow)
        FWindow->activateWindow();
    // The setup is read back only when the setup dialog returns true; the printer name is shown
    // again either way.
    if (PrinterSetupDialog() && KivPrinterSetup)
        KivPrinterSetup->GetData();
    ShowPrinter();
}

void TKivPrintDestination::ShowPrinter()
{
    TPrinter& p = Printer();
    // value() gives an empty name when the index is outside the list, for example -1.
    PrinterName->setText(p.Printers().value(p.PrinterIndex()));
}

void TKivPrintDestination::PrintClick()
{
    if (KivPrinterSetup) {
        // GetData runs first, so the setup holds the printer's current state before copies and
        // collation are changed and written back with SetData.
        KivPrinterSetup->GetData();
        KivPrinterSetup->SetCollatedCopies(CollatedCopies->isChecked());
        KivPrinterSetup->SetCopies(StrToInt(KivRightTrim(Copies->text())));
        KivPrinterSetup->SetData();
    }
    if (rangeAll->isChecked()) {
        StartPage = 0;
        EndPage = 0;
    } else if (rangeCurrent->isChecked()) {
        // The current page comes from Preview; without one it is 0, the same as All.
        StartPage = EndPage = Preview ? Preview->Page() : 0;
    } else {
        // Empty edits are set to "0", so StrToInt gets a number and the dialog shows what was
        // used.
        if (KivEmpty(StartRange->text()))
            StartRange->setText(QStringLiteral("0"));
        if (KivEmpty(EndRange->text()))
            EndRange->setText(QStringLiteral("0"));
        const int32_t first = StrToInt(KivRightTrim(StartRange->text()));
        const int32_t last = StrToInt(KivRightTrim(EndRange->text()));
        StartPage = first;
        EndPage = last;
    }
    SetModalResult(IDOK);
}

void TKivPrintDestination::SetModalResult(int value)
{
    TForm::SetModalResult(value);
    // A result of 0 does not close anything; a non-zero one ends the exec loop of a visible dialog
    // with that value.
    if (value != 0 && FWindow && FWindow->isVisible())
        FWindow->done(value);
}

int TKivPrintDestination::ExecModal()
{
    const int result = FWindow->exec();
    // When no handler set a modal result, exec's result decides: Accepted gives IDOK and anything
    // else, such as closing the window, gives IDCANCEL.
    return ModalResult() != 0 ? ModalResult() : (result == QDialog::Accepted ? IDOK : IDCANCEL);
}

} // namespace kiv
