#pragma once
// Small component classes that use every kind of published property, custom
// data and parenting, for the component-model and form-file tests.
#include "platform/vcl/Controls.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TypInfo.h"

#include <QByteArray>
#include <QStringList>

namespace kivtest {

using namespace kiv;

enum class TShade : uint8_t { shLight, shMedium, shDark };
enum TTrait : unsigned { trRound = 1, trTall = 2, trWide = 4 };

// Live instances of the test classes, to see that nothing is left behind.
extern int LiveItems;

// A non-visual component with one property of every kind and custom data.
class TTestItem : public TComponent {
    KIV_PERSISTENT(TTestItem)
public:
    explicit TTestItem(TComponent* owner);
    ~TTestItem() override;

    int Count() const { return FCount; }
    void SetCount(int v) { FCount = v; }
    int64_t Big() const { return FBig; }
    void SetBig(int64_t v) { FBig = v; }
    const QString& Text() const { return FText; }
    void SetText(const QString& v) { FText = v; }
    TShade Shade() const { return FShade; }
    void SetShade(TShade v) { FShade = v; }
    unsigned Traits() const { return FTraits; }
    void SetTraits(unsigned v) { FTraits = v; }
    double Ratio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    TFont& Font() { return FFont; }
    TPen& Pen() { return FPen; }
    TTestItem* Buddy() const { return FBuddy; }
    void SetBuddy(TTestItem* v);
    // Refuses a count above 1000 with an exception (a setter that raises).
    int Limit() const { return FLimit; }
    void SetLimit(int v);

    QStringList Lines;     // custom data: a list of strings
    QByteArray Data;       // custom data: binary
    int Level = 0;         // custom data: an integer written only when not 0

    TNotifyMethod OnChange;
    TEvent<TPersistent*, bool&> OnAsk;

    int LoadedCalls = 0;
    bool BuddyKnownAtLoaded = false;
    bool WasLoadingInLoaded = false;

    void DefineProperties(TFiler& filer) override;
    void Loaded() override;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    int FCount = 0;
    int64_t FBig = 0;
    QString FText;
    TShade FShade = TShade::shLight;
    unsigned FTraits = 0;
    double FRatio = 0;
    bool FEnabled = true;
    TFont FFont;
    TPen FPen;
    TTestItem* FBuddy = nullptr;
    int FLimit = 0;
};

// A windowed control that holds others.
class TTestPanel : public TWinControl {
    KIV_PERSISTENT(TTestPanel)
public:
    explicit TTestPanel(TComponent* owner);
    ~TTestPanel() override;
};

// A plain control; it refuses any parent that is not a panel (silent abort).
class TTestLabel : public TControl {
    KIV_PERSISTENT(TTestLabel)
public:
    explicit TTestLabel(TComponent* owner);
    ~TTestLabel() override;
    void SetParent(TWinControl* parent) override;
    TNotifyMethod OnClick;
    int Messages = 0;
};

// A form whose handlers the events of a read form bind to.
class TTestForm : public TForm {
    KIV_PERSISTENT(TTestForm)
public:
    explicit TTestForm(TComponent* owner);
    int Changes = 0;
    int Clicks = 0;
    int Asks = 0;
    void ItemChange(TPersistent*) { ++Changes; }
    void LabelClick(TPersistent*) { ++Clicks; }
    void ItemAsk(TPersistent*, bool& result)
    {
        ++Asks;
        result = true;
    }
};

// Registers the classes above (once).
void RegisterTestClasses();

} // namespace kivtest
