#pragma once
// A switchable trace for application developers: lines, plain or with times,
// appended to a small debug window whose lines a double-click saves to a
// file. The switch is read from KIVDEBUG when the library loads ("YES" in
// any letter case turns it on). The library itself writes no trace lines.
#include "platform/vcl/Classes.h"

#include <QString>

namespace kiv {

class TForm;
class TListBox;

// The debug window: a form "KivDebugForm" with a list box "KivDebugList".
class TStatList : public TComponent {
    KIV_PERSISTENT(TStatList)
public:
    // Makes the debug window and shows it.
    explicit TStatList(TComponent* owner);
    ~TStatList() override;

    // Makes the window and its list box and shows it; ShowStatus calls it again
    // when they are gone.
    void CreateForm();
    // Shows the window (made again when it is gone) and appends the line.
    void ShowStatus(const QString& text);
    // The list box's double-click: asks for a file and saves the lines to it.
    void SaveToLog(TPersistent* sender);

    TForm* MyForm = nullptr;
    TListBox* MyList = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;
};

// Appends a line to the debug window while the switch is on.
void DebugStatus(const QString& s);
// Two lines: the time since the last call ("   Elapsed: hh:nn:ss:zzz") and
// the time now followed by three blanks and S. The time is remembered with
// the switch off too.
void DebugTime(const QString& s);
// The next DebugTime reports an elapsed time of zero.
void ResetTime();
// Turns the switch on: DebugStatus and DebugTime append lines from now on.
void EnableKivDebug();
// Turns the switch off; the window, if any, stays with its lines.
void DisableKivDebug();
// Inverts the switch; returns its new state.
bool ToggleKivDebug();
// True while the switch is on.
bool IsDebugEnabled();

// Sets the switch from KIVDEBUG as the library does when it loads.
void ReadKivDebugSwitch();
// The debug window's status list, null until the first line.
TStatList* KivDebugStatList();

} // namespace kiv
