/*
 * Keeps a global trace switch and a debug window that is made when first needed. A static object
 * reads KIVDEBUG during static initialisation. While the switch is on, DebugStatus creates the
 * single TStatList, owned by the Application, and appends lines through it; DebugTime adds
 * elapsed-time lines. TStatList holds its form and list box through free notifications and makes
 * them again if they are freed. It clears the global pointer when it goes, so the next line makes
 * a new window.
 */
#include "output/KivDeb.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

#include <QWidget>

namespace kiv {

namespace {

// Shared state: the switch, the time of the last DebugTime call (0 when none), and the one status
// list.
bool gDebugOn = false;
TDateTime gLastTime = 0;
TStatList* gStatList = nullptr;

// Constructing this namespace-scope object runs ReadKivDebugSwitch during static initialisation.
struct TDebugInit {
    TDebugInit() { ReadKivDebugSwitch(); }
} debugInit;

} // namespace

void ReadKivDebugSwitch()
{
    // The value is compared after upper-casing, so "yes" and "Yes" turn the switch on, while "1",
    // "true" or an unset variable leave it off.
    gDebugOn = qEnvironmentVariable("KIVDEBUG").toUpper() == QLatin1String("YES");
    ResetTime();
}

TStatList* KivDebugStatList() { return gStatList; }

void ResetTime() { gLastTime = 0; }
void EnableKivDebug() { gDebugOn = true; }
void DisableKivDebug() { gDebugOn = false; }
bool IsDebugEnabled() { return gDebugOn; }

bool ToggleKivDebug()
{
    gDebugOn = !gDebugOn;
    return gDebugOn;
}

void DebugStatus(const QString& s)
{
    if (!gDebugOn)
        return;
    // Made on the first line written while the switch is on and owned by the Application; its
    // destructor and BeforeDestruction reset this pointer.
    if (!gStatList)
        gStatList = new TStatList(&Application());
    gStatList->ShowStatus(s);
}

void DebugTime(const QString& s)
{
    const TDateTime now = Now();
    // On the first call, or after ResetTime, the start is taken as now, so the elapsed line shows
    // zero.
    if (gLastTime == 0)
        gLastTime = now;
    const QString format = QStringLiteral("hh:nn:ss:zzz");
    DebugStatus(QStringLiteral("   Elapsed: ") + FormatDateTime(format, now - gLastTime));
    DebugStatus(FormatDateTime(format, now) + QStringLiteral("   ") + s);
    gLastTime = now;
}

// ---- TStatList

const TClassInfo& TStatList::StaticClassInfo()
{
    static const TClassInfo info(QStringLiteral("TStatList"), &TComponent::StaticClassInfo());
    return info;
}

TStatList::TStatList(TComponent* owner) : TComponent(owner) { CreateForm(); }

TStatList::~TStatList()
{
    if (gStatList == this)
        gStatList = nullptr;
}

void TStatList::CreateForm()
{
    // The form has no owner: BeforeDestruction frees it. If setting it up throws, it is freed here
    // and MyForm and MyList keep their earlier values.
    auto form = new TForm(nullptr);
    try {
        form->SetName(QStringLiteral("KivDebugForm"));
        form->SetCaption(QStringLiteral("KivDebugForm"));
        form->SetBounds(0, 0, 400, 300);
        auto list = new TListBox(form);
        list->SetName(QStringLiteral("KivDebugList"));
        list->SetParent(form);
        list->SetAlign(TAlign::alClient);
        list->SetBounds(0, 0, form->Width(), form->Height());
        // The list box is the sender, so SaveToLog can read its lines; any other sender is ignored
        // there.
        list->OnDblClick = [this](TPersistent* sender) { SaveToLog(sender); };
        // Notification can then clear MyForm and MyList when either is freed, and ShowStatus makes
        // them again.
        FreeNotification(form);
        FreeNotification(list);
        MyForm = form;
        MyList = list;
    } catch (...) {
        form->Free();
        throw;
    }
    MyForm->Show();
}

void TStatList::ShowStatus(const QString& text)
{
    // Either pointer being null means the window or its list is gone, so both are made anew.
    if (!MyForm || !MyList)
        CreateForm();
    MyForm->Show();
    MyList->AddItem(text);
    MyForm->Repaint();
}

void TStatList::SaveToLog(TPersistent* sender)
{
    auto list = dynamic_cast<TListBox*>(sender);
    if (!list)
        return;
    QString fileName;
    if (!SaveFileDialog(fileName, QStringLiteral("Text files (*.txt);;All files (*)"), QStringLiteral("txt")))
        return;
    QByteArray bytes;
    // Each line is written as UTF-8 and ended with a newline, the last one included.
    for (const QString& line : list->Items()) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    KivWriteFileAtomic(fileName, bytes);
}

void TStatList::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == MyList)
        MyList = nullptr;
    // The list box is a child of the form, so the form's removal also clears MyList.
    if (component == MyForm) {
        MyForm = nullptr;
        MyList = nullptr;
    }
}

void TStatList::BeforeDestruction()
{
    if (gStatList == this)
        gStatList = nullptr;
    // The pointers are cleared before Free, so the removal notifications that follow match neither
    // of them.
    TForm* form = MyForm;
    MyForm = nullptr;
    MyList = nullptr;
    if (form)
        form->Free();  // the list box goes with it
    TComponent::BeforeDestruction();
}

} // namespace kiv
