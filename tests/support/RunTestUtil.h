#pragma once
// Helpers of the report-run tests: a small report built in code over an
// in-memory data set (five main bands on a 4 x 3 inch page at 100 pixels per
// inch), a test label that prints one variable's text, and a reader that
// plays each recorded page and gives back its texts and rectangles.
#include "output/KivFile.h"
#include "platform/data/MemDataSet.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }
QT_END_NAMESPACE

namespace kivtest {

using namespace kiv;

// Prints its variable's text (or its caption) at the top-left of its
// rectangle; Hook runs first on every print (tests raise from it).
class TTestLabel : public TZeqLabel {
    KIV_PERSISTENT(TTestLabel)
public:
    explicit TTestLabel(TComponent* owner) : TZeqLabel(owner) {}
    TZeqVar* Variable() const { return FVariable; }
    void SetVariable(TZeqVar* value);
    QString GetDataNow() override;
    void PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) override;
    std::function<void(TTestLabel*)> Hook;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TZeqVar* FVariable = nullptr;
};

// A label of a stretching band that needs Need pixels on every slice and
// ends after Slices slices (never with Slices < 0); each slice prints its
// number. A slice goes where there is room for it or on an empty page.
class TSliceLabel : public TZeqLabel {
    KIV_PERSISTENT(TSliceLabel)
public:
    explicit TSliceLabel(TComponent* owner) : TZeqLabel(owner) {}
    int Need = 20;
    int Slices = 1;
    int Printed = 0;
    void StartPrint() override;
    int SpendHeight(TZeqPage* page, int space) override;
    int PrintHeight(TZeqPage* page, int space, int taking) override;
};

// The host form: its handler table serves the events of a form file.
class TRunHost : public TForm {
    KIV_PERSISTENT(TRunHost)
public:
    explicit TRunHost(TComponent* owner);
};

void RegisterRunTestClasses();

// One recorded item of a page.
struct TPageItem {
    // "Text", "Fill", "Move", "Line", "Rich" (rich text: its rectangle, its
    // characters, and in X and Y the first and the end character position)
    QString Kind;
    int X = 0, Y = 0;
    uint32_t Align = 0;  // the text alignment flags in force for a text
    QString Text;
    TRect Rect{};
};

struct TReadPage {
    std::vector<TPageItem> Items;
    int Orientation = 0;  // of the page's printer setup
    // The texts in drawing order.
    QStringList Texts() const;
    // "y:text" for every text, in drawing order.
    QStringList Lines() const;
    std::vector<TRect> Fills() const;
};

// The pages of a page file, played one by one onto a recording device
// context (the recording backend) and read back call by call.
std::vector<TReadPage> ReadPages(TKivKivFile& file);
std::vector<TReadPage> ReadPages(const QString& fileName);
// The texts of every page, one list per page.
std::vector<QStringList> TextsOf(const std::vector<TReadPage>& pages);

// A report on a page of 4 x 3 inches with half-inch margins at 100 pixels
// per inch: the printable area is 300 x 200 pixels from (50, 50). Five main
// bands of 20 pixels (the report header invisible), each with its level and
// a label with the band's short name ("RH", "PH", "D", "PF", "RF"); the
// detail label shows the field "Name" of the data set. Everything is owned
// by the host form.
struct TReportFixture {
    explicit TReportFixture(const QString& csv = QString());
    ~TReportFixture();
    TReportFixture(const TReportFixture&) = delete;
    TReportFixture& operator=(const TReportFixture&) = delete;

    TRunHost* Form = nullptr;
    TZeqReport* Report = nullptr;
    TZeqGrouppage* Page = nullptr;
    TZeqBand* Head = nullptr;
    TZeqBand* PageHead = nullptr;
    TZeqBand* Detail = nullptr;
    TZeqBand* PageFoot = nullptr;
    TZeqBand* Foot = nullptr;
    TMemDataSet* Data = nullptr;
    TDataSource* Source = nullptr;
    QTemporaryDir Dir;

    // A band of kind T on the page with its own level (a header level when asked).
    template <typename T> T* AddBand(const QString& name, int height = 20, bool headerLevel = false)
    {
        auto band = new T(Form);
        band->SetName(name);
        band->SetParent(Page);
        band->SetHeight(height);
        band->SetUpdateLevel(AddLevel(name + QStringLiteral("Level"), headerLevel));
        return band;
    }
    TZeqLevel* AddLevel(const QString& name, bool header);
    TTestLabel* AddLabel(TZeqBand* band, const QString& caption, TZeqVar* variable = nullptr, int left = 0, int top = 0);
    // A database variable of the master data's field, at Level (the detail's when null).
    TZeqDBVar* AddField(const QString& name, const QString& field, TZeqLevel* level = nullptr);
    // A group on Variable with a header and a footer band; each shows its
    // caption followed by the variable's value ("GH:x", "GF:x").
    TZeqGroup* AddGroup(const QString& name, TZeqVar* variable, int level);
    TZeqExprVar* AddExpr(const QString& name, TZeqLevel* level, std::function<QString()> value);
    // A total of Variable, updated at the detail's level.
    TZeqTotalvar* AddTotal(const QString& name, TZeqVar* variable);
    // A label of Band printing Total's figure of Type, Format its pattern
    // (none when empty).
    TZeqTotalvarLabel* AddTotalLabel(TZeqBand* band, TZeqTotalvar* total, TZeqTotalType type, const TRect& bounds,
                                     const QString& format = QString());

    // The page file of a run to the destination file.
    QString FileName() const { return Dir.filePath(QStringLiteral("run.kiv")); }
    // Runs the report into FileName and reads the pages back.
    std::vector<TReadPage> Run();
    std::vector<QStringList> RunTexts() { return TextsOf(Run()); }
};

// Collects what reaches the application's exception handler while alive.
struct TShownErrorList {
    TShownErrorList();
    ~TShownErrorList();
    QStringList Messages;
};

// A run's every error (raised, shown, and the report's exception text) and
// the texts of the pages it wrote.
struct TRunOutcome {
    QStringList Errors;
    QStringList Texts;
};
TRunOutcome RunCollecting(TReportFixture& f);

// Tells whether a component is still there: cleared by its free notification.
class TWatch : public TComponent {
public:
    explicit TWatch(TComponent* target);
    ~TWatch() override;
    bool Alive() const { return FTarget != nullptr; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TComponent* FTarget;
};

// "Name" of a list of rows: CSV with the columns Id, Region, Name.
QString Rows(int count, int perRegion = 1000);

} // namespace kivtest
