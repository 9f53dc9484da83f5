/*
 * Builds the go-to-page dialog as a QDialog held by the form, with a label, a six-digit page field
 * and Go and Cancel buttons laid on a grid. The buttons set the form's modal result, and
 * SetModalResult passes a non-zero result on to the visible window to close it. ExecModal runs the
 * window and prefers the form's result over the window's own. Texts come from the string table at
 * construction and again at each show.
 */
#include "output/KivGoto.h"

#include "output/KivPrev.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace kiv {

TKivGotoPage* KivGotoPage = nullptr;

namespace {
constexpr int SPageMovement = 56460, SGotoPage = 56461, SGo = 56462, SCancel = 56463;
}

const TClassInfo& TKivGotoPage::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TKivGotoPage>(QStringLiteral("TKivGotoPage"), &TForm::StaticClassInfo());
    return info;
}

TKivGotoPage::TKivGotoPage(TComponent* owner) : TForm(owner)
{
    // Created without a parent, so the form, not Qt, frees it; BeforeDestruction deletes it and
    // nulls the pointer, so the destructor's delete then does nothing.
    FWindow = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Label1 = new QLabel(FWindow);
    PageNum = new QLineEdit(FWindow);
    PageNum->setMaxLength(6);
    PageNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), PageNum));
    Button1 = new QPushButton(FWindow);
    Button1->setDefault(true);
    Button2 = new QPushButton(FWindow);
    auto* grid = new QGridLayout(FWindow);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(PageNum, 0, 1);
    grid->addWidget(Button1, 1, 0);
    grid->addWidget(Button2, 1, 1);
    QObject::connect(Button1, &QPushButton::clicked, FWindow,
                     [this] { KivCallGuarded(this, [this] { SetModalResult(IDOK); }); });
    QObject::connect(Button2, &QPushButton::clicked, FWindow,
                     [this] { KivCallGuarded(this, [this] { SetModalResult(IDCANCEL); }); });
    LoadTexts();
}

TKivGotoPage::~TKivGotoPage() { delete FWindow; }

void TKivGotoPage::BeforeDestruction()
{
    delete FWindow;
    FWindow = nullptr;
    TForm::BeforeDestruction();
}

void TKivGotoPage::LoadTexts()
{
    SetCaption(LoadStr(SPageMovement));
    FWindow->setWindowTitle(Caption());
    Label1->setText(LoadStr(SGotoPage));
    Button1->setText(LoadStr(SGo));
    Button2->setText(LoadStr(SCancel));
}

void TKivGotoPage::DoShow()
{
    LoadTexts();
    PageNum->setFocus();
}

void TKivGotoPage::SetModalResult(int value)
{
    TForm::SetModalResult(value);
    if (value != 0 && FWindow && FWindow->isVisible())
        FWindow->done(value);
}

int TKivGotoPage::ExecModal()
{
    const int result = FWindow->exec();
    // A modal result of 0 means no button set one, as when the window is closed another way:
    // Accepted maps to IDOK, anything else to IDCANCEL.
    return ModalResult() != 0 ? ModalResult() : (result == QDialog::Accepted ? IDOK : IDCANCEL);
}

} // namespace kiv
