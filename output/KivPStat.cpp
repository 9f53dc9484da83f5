/*
 * Shows a small dialog window while the viewer prints, with a wait text, the page number being
 * printed and an Abort button. The form builds its own top-level Qt window and lays the labels and
 * the button out in a grid. UpdateStatus reads the page number from the printer of the linked
 * preview pane. The Abort button asks a question and sets the printer's stop flags. Notification
 * clears the pane link when the pane goes, so both methods then do nothing.
 */
#include "output/KivPStat.h"

#include "output/KivPrev.h"
#include "output/KivUtil.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace kiv {

TKivPreviewStatus* KivPreviewStatus = nullptr;

namespace {
// String-table identifiers passed to LoadStr for the wait text, the page label, the Abort caption
// and the window caption.
constexpr int SPrintingWait = 56441, SPageLabel = 56443, SAbort = 56444, SPrintStatus = 56445;
}

const TClassInfo& TKivPreviewStatus::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TKivPreviewStatus>(QStringLiteral("TKivPreviewStatus"), &TForm::StaticClassInfo());
    return info;
}

TKivPreviewStatus::TKivPreviewStatus(TComponent* owner) : TForm(owner)
{
    // A parentless dialog widget that the form owns: BeforeDestruction deletes it and nulls the
    // pointer, so the destructor's delete then has nothing left to free.
    FWindow = new QWidget(nullptr, Qt::Dialog);
    Label1 = new QLabel(LoadStr(SPrintingWait), FWindow);
    lbPage = new QLabel(LoadStr(SPageLabel), FWindow);
    pagenumber = new QLabel(QStringLiteral("1"), FWindow);
    pagenumber->setFrameShape(QFrame::Panel);
    pagenumber->setAlignment(Qt::AlignCenter);
    AbortButton = new QPushButton(LoadStr(SAbort), FWindow);
    AbortButton->setDefault(true);
    auto* grid = new QGridLayout(FWindow);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(lbPage, 1, 0);
    grid->addWidget(pagenumber, 1, 1);
    grid->addWidget(AbortButton, 2, 0, 1, 2);
    SetCaption(LoadStr(SPrintStatus));
    FWindow->setWindowTitle(Caption());
    // With FWindow as the context object, Qt drops this connection when the window is deleted, so
    // a click can never reach a destroyed form.
    QObject::connect(AbortButton, &QPushButton::clicked, FWindow,
                     [this] { KivCallGuarded(this, [this] { AbortButtonClick(); }); });
}

TKivPreviewStatus::~TKivPreviewStatus() { delete FWindow; }

void TKivPreviewStatus::BeforeDestruction()
{
    delete FWindow;
    FWindow = nullptr;
    TForm::BeforeDestruction();
}

void TKivPreviewStatus::Notification(TComponent* component, TOperation operation)
{
    TForm::Notification(component, operation);
    // Clearing the link here is what lets UpdateStatus and AbortButtonClick test Preview for null
    // instead of touching a freed pane.
    if (operation == TOperation::opRemove && component == Preview)
        Preview = nullptr;
}

void TKivPreviewStatus::Show()
{
    SetVisible(true);
    // adjustSize runs first so width and height reflect the laid-out grid. For example, an area
    // centred on (960,520) and a 300 by 120 window put the top-left corner at (810,460).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        FWindow->adjustSize();
        const QRect area = screen->availableGeometry();
        FWindow->move(area.center() - QPoint(FWindow->width() / 2, FWindow->height() / 2));
    }
    FWindow->show();
}

void TKivPreviewStatus::UpdateStatus(TPersistent*)
{
    if (Preview && Preview->KivPrinter())
        pagenumber->setText(QString::number(Preview->KivPrinter()->PageNumber()));
}

void TKivPreviewStatus::AbortButtonClick()
{
    const int answer = KivAskAbort();
    // The pane is checked only after the question returns, because it may be removed while the
    // question is open; in that case the answer is dropped.
    if (!Preview || !Preview->KivPrinter())
        return;
    TKivPrinter* printer = Preview->KivPrinter();
    // Yes sets both flags, No sets only the stop flag, and any other answer leaves both flags as
    // they are.
    if (answer == IDYES) {
        printer->SetStopPrinting(true);
        printer->SetAbortPrinting(true);
    } else if (answer == IDNO) {
        printer->SetStopPrinting(true);
    }
}

} // namespace kiv
