/*
 * Builds, runs and reads back small reports for the report-run tests. TReportFixture assembles a
 * report in code over an in-memory data set under one host form, with labels, fields, groups,
 * expressions and totals added through its helpers. Run writes the page file into a temporary
 * folder, and ReadPages plays each page onto a recording device context and turns the recorded
 * drawing calls into TPageItem entries, joining text drawn at the current position. RunCollecting
 * wraps a run and gathers raised, shown and reported errors with the texts. TTestLabel,
 * TSliceLabel and TRunHost must be registered through RegisterRunTestClasses before a form file
 * can create them.
 */
#include "support/RunTestUtil.h"

#include "output/KivOut.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqVar.h"


namespace kivtest {

// ---- TTestLabel

const TClassInfo& TTestLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TTestLabel>(QStringLiteral("TTestLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TTestLabel::Variable,
                       &TTestLabel::SetVariable);
    return info;
}

// The free notification lets Notification clear FVariable when the variable is freed, so
// GetDataNow never reads a freed object.
void TTestLabel::SetVariable(TZeqVar* value)
{
    FVariable = value;
    if (value)
        FreeNotification(value);
}

void TTestLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FVariable)
        FVariable = nullptr;
}

QString TTestLabel::GetDataNow()
{
    // Case by case: with no variable it gives the caption, with an empty caption the bare value,
    // and otherwise both joined. For example, caption "GH" with value "R1" gives "GH:R1".
    if (!FVariable)
        return Caption();
    const QString value = FVariable->AsString();
    return Caption().isEmpty() ? value : Caption() + QLatin1Char(':') + value;
}

void TTestLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    // The hook runs before anything is drawn, so an exception thrown from it leaves this label's
    // text off the page.
    if (Hook)
        Hook(this);
    canvas.Textout(rect.Left, rect.Top, GetDataNow());
}

// ---- TSliceLabel

const TClassInfo& TSliceLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TSliceLabel>(QStringLiteral("TSliceLabel"), &TZeqLabel::StaticClassInfo()).Creatable();
    return info;
}

void TSliceLabel::StartPrint()
{
    TZeqLabel::StartPrint();
    // Resetting here numbers the slices from 1 again on every run.
    Printed = 0;
}

// A slice fits when there is room for it or nothing is on the page yet.
static bool Fits(TZeqPage* page, int space, int need)
{
    // A space of -1 always fits, as does a slice that is too tall when the page's last position
    // equals its current one. For example, a space of 15 with a need of 20 fits only on an empty
    // page.
    return space == -1 || space >= need || page->LastPagePos() == page->YPos();
}

// Measuring only: it gives the same height PrintHeight would and does not count a slice.
int TSliceLabel::SpendHeight(TZeqPage* page, int space) { return PrintOk() && Fits(page, space, Need) ? Need : 0; }

int TSliceLabel::PrintHeight(TZeqPage* page, int space, int)
{
    if (!PrintOk() || !Fits(page, space, Need))
        return 0;
    // The slice is counted even when nothing is drawn below, so the numbering and the end
    // condition do not depend on the canvas.
    ++Printed;
    // The caption is followed by the slice number, so caption "S" draws "S1", "S2" and so on. No
    // text is drawn without a canvas or while the page's print flag is off.
    if (TKivCanvas* canvas = page->Canvas(); canvas && page->GetPrintOk())
        canvas->Textout(page->XPos() + Left(), page->YPos() + Top(), Caption() + QString::number(Printed));
    // With Slices 3, the third printed slice sets FEndPrint. A negative Slices never ends the
    // label.
    if (Slices >= 0 && Printed >= Slices)
        FEndPrint = true;
    return Need;
}

// ---- TRunHost

const TClassInfo& TRunHost::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TRunHost>(QStringLiteral("TRunHost"), &TForm::StaticClassInfo()).Creatable();
    return info;
}

TRunHost::TRunHost(TComponent* owner) : TForm(owner) {}

void RegisterRunTestClasses()
{
    // The static flag gives one registration per process however many fixtures call it.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterClass(TTestLabel::StaticClassInfo());
    RegisterClass(TSliceLabel::StaticClassInfo());
    RegisterClass(TRunHost::StaticClassInfo());
}

// ---- Reading pages

QStringList TReadPage::Texts() const
{
    // Only "Text" items are kept, so rich text, fills and lines are left out.
    QStringList out;
    for (const TPageItem& i : Items)
        if (i.Kind == QLatin1String("Text"))
            out << i.Text;
    return out;
}

QStringList TReadPage::Lines() const
{
    QStringList out;
    for (const TPageItem& i : Items)
        if (i.Kind == QLatin1String("Text"))
            out << QStringLiteral("%1:%2").arg(i.Y).arg(i.Text);
    return out;
}

std::vector<TRect> TReadPage::Fills() const
{
    std::vector<TRect> out;
    for (const TPageItem& i : Items)
        if (i.Kind == QLatin1String("Fill"))
            out.push_back(i.Rect);
    return out;
}

std::vector<TReadPage> ReadPages(TKivKivFile& file)
{
    std::vector<TReadPage> pages;
    // Pages are numbered from 1 to PageCount().
    for (int p = 1; p <= file.PageCount(); ++p) {
        TReadPage page;
        TKivPrinterSetup setup;
        // Orientation stays 0 when the page has no printer information.
        if (file.GetPagePrinterInfo(setup, p))
            page.Orientation = setup.Orientation();
        // Played onto a recording device of the file's own resolution: one
        // device pixel is one report pixel.
        TDeviceInfo info;
        // The resolution matches the file's, so recorded coordinates can be compared with report
        // pixels directly.
        info.DpiX = file.PixelsPerInchX();
        info.DpiY = file.PixelsPerInchY();
        HDC dc = CreateRecordingDC(info);
        file.PlayPage(dc, p);
        // The text alignment in force, carried across records. Bit 1 is the flag under which text
        // is drawn at the current position.
        uint32_t align = 0;
        // Text drawn at the current position (character by character, as
        // justified lines are) joins into one text from the last move.
        int cpX = 0, cpY = 0;
        // The index in Items of the text being joined, or -1 when none is open.
        int cpItem = -1;
        for (const TGdiRecord& r : *GetDCRecords(dc)) {
            TPageItem item;
            if (r.Call == QLatin1String("SetTextAlign")) {
                align = uint32_t(r.Args.at(0));
                continue;
            }
            if (r.Call == QLatin1String("MoveToEx")) {
                // A move to a different y ends the joined text. A move on the same line keeps
                // joining, but the item keeps the x of its first move. This record falls through
                // and is also stored as a "Move" item.
                if (r.Args.at(1) != cpY)
                    cpItem = -1;
                cpX = r.Args.at(0);
                cpY = r.Args.at(1);
            }
            // With bit 1 set, TextOutW appends to the open item or opens one at the current
            // position. For example, a move to (50, 70) followed by "a" and then "b" gives one
            // item "ab" at (50, 70).
            if ((align & 1u) && r.Call == QLatin1String("TextOutW")) {
                if (cpItem < 0) {
                    item.Kind = QStringLiteral("Text");
                    item.X = cpX;
                    item.Y = cpY;
                    // The bit that caused the joining is removed from the stored alignment.
                    item.Align = align & ~1u;
                    cpItem = int(page.Items.size());
                    page.Items.push_back(item);
                }
                // The index is used rather than a reference because push_back may reallocate
                // Items.
                page.Items[size_t(cpItem)].Text += r.Text;
                continue;
            }
            // Joining also ends when the flag is cleared. Other calls while it is set, such as
            // FillRect, leave the joined text open.
            if (!(align & 1u))
                cpItem = -1;
            if (r.Call == QLatin1String("TextOutW") || r.Call == QLatin1String("ExtTextOutW")) {
                item.Kind = QStringLiteral("Text");
                item.X = r.Args.at(0);
                item.Y = r.Args.at(1);
                item.Text = r.Text;
                item.Align = align;
            } else if (r.Call == QLatin1String("DrawRichText")) {
                item.Kind = QStringLiteral("Rich");
                item.Rect = TRect{r.Args.at(0), r.Args.at(1), r.Args.at(2), r.Args.at(3)};
                item.X = r.Args.at(4);
                item.Y = r.Args.at(5);
                item.Text = r.Text;
            } else if (r.Call == QLatin1String("FillRect")) {
                item.Kind = QStringLiteral("Fill");
                item.Rect = TRect{r.Args.at(0), r.Args.at(1), r.Args.at(2), r.Args.at(3)};
            } else if (r.Call == QLatin1String("MoveToEx") || r.Call == QLatin1String("LineTo")) {
                // Moves and lines keep only their end point.
                item.Kind = r.Call == QLatin1String("LineTo") ? QStringLiteral("Line") : QStringLiteral("Move");
                item.X = r.Args.at(0);
                item.Y = r.Args.at(1);
            } else {
                continue;
            }
            page.Items.push_back(item);
        }
        // The DC is deleted only after all its records have been read.
        DeleteDC(dc);
        pages.push_back(page);
    }
    return pages;
}

std::vector<TReadPage> ReadPages(const QString& fileName)
{
    TKivKivFile file;
    file.LoadFromFile(fileName);
    return ReadPages(file);
}

std::vector<QStringList> TextsOf(const std::vector<TReadPage>& pages)
{
    std::vector<QStringList> out;
    for (const TReadPage& p : pages)
        out.push_back(p.Texts());
    return out;
}

// ---- TReportFixture

TReportFixture::TReportFixture(const QString& csv)
{
    RegisterRunTestClasses();
    Form = new TRunHost(nullptr);
    Form->SetName(QStringLiteral("Host"));
    Data = new TMemDataSet(Form);
    Data->SetName(QStringLiteral("Data"));
    // An empty csv falls back to Rows(0), which is only the header line, so the data set has no
    // rows.
    Data->LoadFromCSV(csv.isEmpty() ? Rows(0) : csv);
    Source = new TDataSource(Form);
    Source->SetName(QStringLiteral("Source"));
    Source->SetDataSet(Data);
    Report = new TZeqReport(Form);
    Report->SetName(QStringLiteral("Report"));
    Report->SetParent(Form);
    // These settings give the fixed geometry that tests compare coordinates against. Prompting and
    // status output are turned off so a run needs no user input.
    Report->SetPixelsPerInch(100);
    Report->SetPrompt(false);
    Report->SetSuppressStatus(true);
    Page = new TZeqGrouppage(Form);
    Page->SetName(QStringLiteral("Page"));
    Page->SetParent(Report);
    TZeqPageSetup& setup = Page->PageSetup();
    // The page is 4 x 3 in custom units and goes to the page file in the fixture's temporary
    // folder.
    setup.SetSize(psCustom);
    setup.SetWidth(4);
    setup.SetHeight(3);
    setup.SetDestination(destFile);
    Page->SetKivFileName(FileName());
    Page->SetDataSource(Source);
    // Only the report header and page header get header levels. The other three bands use the
    // defaults: height 20 and a non-header level.
    Head = AddBand<TZeqBand>(QStringLiteral("HeadBand"), 20, true);
    PageHead = AddBand<TZeqBand>(QStringLiteral("PageHeadBand"), 20, true);
    Detail = AddBand<TZeqBand>(QStringLiteral("DetailBand"));
    PageFoot = AddBand<TZeqBand>(QStringLiteral("PageFootBand"));
    Foot = AddBand<TZeqBand>(QStringLiteral("FootBand"));
    Page->SetHead(Head);
    Page->SetPageHead(PageHead);
    Page->SetDetail(Detail);
    Page->SetPageFoot(PageFoot);
    Page->SetFoot(Foot);
    // The report header is hidden, so its "RH" label never appears in the output.
    Head->SetVisible(false);
    AddLabel(Head, QStringLiteral("RH"));
    AddLabel(PageHead, QStringLiteral("PH"));
    // This runs after Detail exists because AddField takes the detail band's level. The empty
    // caption makes the label print only the name value.
    AddLabel(Detail, QString(), AddField(QStringLiteral("NameVar"), QStringLiteral("Name")));
    AddLabel(PageFoot, QStringLiteral("PF"));
    AddLabel(Foot, QStringLiteral("RF"));
}

TReportFixture::~TReportFixture()
{
    if (Form)
        Form->Free();
    Application().ProcessMessages();
}

TZeqLevel* TReportFixture::AddLevel(const QString& name, bool header)
{
    auto level = new TZeqLevel(Form);
    level->SetName(name);
    level->SetIsHeader(header);
    level->SetParent(Page);
    return level;
}

TTestLabel* TReportFixture::AddLabel(TZeqBand* band, const QString& caption, TZeqVar* variable, int left, int top)
{
    auto label = new TTestLabel(Form);
    label->SetParent(band);
    label->SetCaption(caption);
    label->SetVariable(variable);
    label->SetBounds(left, top, 100, 10);
    return label;
}

TZeqDBVar* TReportFixture::AddField(const QString& name, const QString& field, TZeqLevel* level)
{
    auto v = new TZeqDBVar(Form);
    v->SetName(name);
    v->SetParent(Page);
    v->SetDataSource(Source);
    v->SetDataField(field);
    // A null level falls back to the detail band's level, so Detail must already exist.
    v->SetUpdateLevel(level ? level : Detail->UpdateLevel());
    return v;
}

TZeqGroup* TReportFixture::AddGroup(const QString& name, TZeqVar* variable, int level)
{
    auto group = new TZeqGroup(Form);
    group->SetName(name);
    group->SetParent(Page);
    group->SetVariable(variable);
    group->SetLevel(level);
    // The group header gets a header level and the footer does not, matching the main bands.
    auto header = AddBand<TZeqBand>(name + QStringLiteral("Header"), 20, true);
    auto footer = AddBand<TZeqBand>(name + QStringLiteral("Footer"));
    group->SetHeader(header);
    group->SetFooter(footer);
    AddLabel(header, QStringLiteral("GH"), variable);
    AddLabel(footer, QStringLiteral("GF"), variable);
    return group;
}

TZeqExprVar* TReportFixture::AddExpr(const QString& name, TZeqLevel* level, std::function<QString()> value)
{
    auto v = new TZeqExprVar(Form);
    v->SetName(name);
    v->SetParent(Page);
    v->SetDataType(dtypeString);
    v->SetUpdateLevel(level);
    // The value function is copied into the handler and called each time the variable is asked for
    // data, so a test can change what it returns between records.
    v->OnGetData = [value](TZeqVar* var) { var->SetAsString(value()); };
    return v;
}

TZeqTotalvar* TReportFixture::AddTotal(const QString& name, TZeqVar* variable)
{
    auto total = new TZeqTotalvar(Form);
    total->SetName(name);
    total->SetParent(Page);
    total->SetVariable(variable);
    total->SetUpdateLevel(Detail->UpdateLevel());
    return total;
}

TZeqTotalvarLabel* TReportFixture::AddTotalLabel(TZeqBand* band, TZeqTotalvar* total, TZeqTotalType type,
                                                 const TRect& bounds, const QString& format)
{
    auto label = new TZeqTotalvarLabel(Form);
    label->SetParent(band);
    // The rectangle is converted to the position-and-size form of SetBounds.
    label->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    label->SetTotalVariable(total);
    label->SetTotalType(type);
    if (!format.isEmpty())
        label->DataFormat().SetDisplayFormat(format);
    return label;
}

std::vector<TReadPage> TReportFixture::Run()
{
    // Removing the previous file makes a run that writes nothing return no pages instead of stale
    // ones.
    QFile::remove(FileName());
    Report->Run();
    if (!QFile::exists(FileName()))
        return {};
    return ReadPages(FileName());
}

// ---- Helpers

TShownErrorList::TShownErrorList()
{
    Application().OnException = [this](TPersistent*, const Exception& e) { Messages << e.Message(); };
}

TShownErrorList::~TShownErrorList() { Application().OnException = nullptr; }

TRunOutcome RunCollecting(TReportFixture& f)
{
    TRunOutcome out;
    TShownErrorList shown;
    std::vector<TReadPage> pages;
    // An exception leaves pages empty, so Texts ends up empty and the message is the first error.
    try {
        pages = f.Run();
    } catch (const Exception& e) {
        out.Errors << e.Message();
    }
    // The errors are ordered: first the raised error, then those shown through the application
    // handler, then the report's own exception text.
    out.Errors << shown.Messages;
    if (!f.Report->ExceptionText().isEmpty())
        out.Errors << f.Report->ExceptionText();
    // The texts of all pages are joined into one list in page order.
    for (const TReadPage& p : pages)
        out.Texts << p.Texts();
    return out;
}

// The watch has no owner and asks the target for a free notification, so freeing the target clears
// FTarget and Alive turns false.
TWatch::TWatch(TComponent* target) : TComponent(nullptr), FTarget(target) { FreeNotification(target); }

TWatch::~TWatch()
{
    // A target that is still alive gets the request withdrawn, so it keeps no reference to a watch
    // that is gone.
    if (FTarget)
        RemoveFreeNotification(FTarget);
}

void TWatch::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FTarget)
        FTarget = nullptr;
}

QString Rows(int count, int perRegion)
{
    QString csv = QStringLiteral("Id:Integer,Region:String(10),Name:String(20)\n");
    // Region numbers advance every perRegion rows. Rows(3, 2) gives "1,R1,N1", "2,R1,N2" and
    // "3,R2,N3", since (3 - 1) / 2 + 1 = 2. With the default of 1000, up to 1000 rows share "R1".
    for (int i = 1; i <= count; ++i)
        csv += QStringLiteral("%1,R%2,N%3\n").arg(i).arg((i - 1) / perRegion + 1).arg(i);
    return csv;
}

} // namespace kivtest
