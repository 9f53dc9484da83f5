/*
 * The design-time overlay of a report, and the hook that makes it. The constructor places buttons,
 * a version label and two rulers on the report. Each of these has no owner and is watched by a
 * TWatch, so when someone else frees one, Forget clears its field, and FreeControls frees whatever
 * is left. The report calls the hook operations to keep the rulers and buttons in line with its
 * page. Most button handlers first make sure the page has a band manager (CreatePageManager) and
 * then post it a message. The fast label window is reached only through the DropLabels function
 * pointers, and a static object installs CreateDesign as ZeqDesignCreate for as long as the
 * library is loaded.
 */
#include "designer/ZeqRepDs.h"

#include "designer/KivAlign.h"
#include "output/KivUtil.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WindowPlace.h"
#include "report/ZeqConst.h"

#include <QImage>
#include <QPainter>
#include <cstring>

namespace kiv {

// The fast label window's operations, set from outside; any of them may be empty, and every call
// below checks for that before calling.
std::function<TForm*(TZeqPage*)> DropLabelsCreate;
std::function<void(TForm*)> DropLabelsFillComboBoxes;
std::function<TPersistent*(TForm*)> DropLabelsSList;
std::function<void(TForm*, TZeqBand*, int, int)> DropLabelsDrop;

namespace {

// The designer's own button pictures, drawn on first use.
QImage GlyphImage(const char* name)
{
    // The glasses picture is 24 pixels square; every alignment picture is 14.
    const bool glasses = std::strcmp(name, "ZEQGLASSES") == 0;
    const int size = glasses ? 24 : 14;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    if (glasses) {
        p.drawEllipse(2, 8, 8, 7);
        p.drawEllipse(14, 8, 8, 7);
        p.drawLine(10, 11, 14, 11);
        p.drawLine(2, 10, 0, 6);
        p.drawLine(21, 10, 23, 6);
        return image;
    }
    // Three bars of different widths against a guide line.
    const int widths[] = {8, 5, 10};
    // Three bars 4 pixels apart. For right alignment a bar of width 8 starts at 11 - 8 = 3, so
    // every bar ends at the guide line x = 11. For centring, width 5 starts at 7 - 2 = 5 and spans
    // 5..9 around x = 7.
    for (int i = 0; i < 3; ++i) {
        const int w = widths[i];
        const int y = 2 + i * 4;
        int x = 3;
        if (std::strcmp(name, "ZEQRIGHTALIGN") == 0)
            x = 11 - w;
        else if (std::strcmp(name, "ZEQCENTERALIGN") == 0 || std::strcmp(name, "ZEQPAGECENTER") == 0)
            x = 7 - w / 2;
        p.fillRect(x, y, w, 3, QColor(0, 0, 128));
    }
    if (std::strcmp(name, "ZEQLEFTALIGN") == 0)
        p.drawLine(2, 0, 2, 13);
    else if (std::strcmp(name, "ZEQRIGHTALIGN") == 0)
        p.drawLine(11, 0, 11, 13);
    else if (std::strcmp(name, "ZEQCENTERALIGN") == 0)
        p.drawLine(7, 0, 7, 13);
    else {
        // Page centre, and any other name, gets both edges plus the centre line.
        p.drawLine(0, 0, 0, 13);
        p.drawLine(13, 0, 13, 13);
        p.drawLine(7, 0, 7, 13);
    }
    return image;
}

void LoadGlyph(TZeqNoScaleBtn& button, const char* name)
{
    TBitmap bitmap;
    bitmap.SetImage(GlyphImage(name));
    button.SetGlyph(bitmap);
}

// Takes a control off its parent and frees it; nothing escapes.
template <typename T> void Drop(T*& control) noexcept
{
    // The field is cleared before the control is freed, so a removal notice raised during Free
    // finds no field still pointing at it.
    T* c = control;
    control = nullptr;
    if (!c)
        return;
    // Both steps swallow exceptions because Drop is noexcept and runs from the destructor.
    try {
        c->SetParent(nullptr);
    } catch (...) {
    }
    try {
        c->Free();
    } catch (...) {
    }
}

} // namespace

// Told when one of the overlay's controls or its fast label window is freed
// by someone else, so that no field is left pointing at it.
class TZeqReportDesign::TWatch : public TComponent {
public:
    // The watcher has no owner; the overlay frees it itself, after setting FOwner to null.
    explicit TWatch(TZeqReportDesign* owner) : TComponent(nullptr), FOwner(owner) {}
    void Watch(TComponent* c)
    {
        if (c)
            FreeNotification(c);
    }

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // Only removals matter: the freed component may be one of the overlay's fields.
        if (operation == TOperation::opRemove && FOwner)
            FOwner->Forget(component);
    }

private:
    friend class TZeqReportDesign;
    TZeqReportDesign* FOwner;
};

// The watcher is made before any control, so each control is watched from the moment it exists.
TZeqReportDesign::TZeqReportDesign(TZeqReport* report) : FRep(report), FWatch(new TWatch(this))
{
    const int ppi = Screen().PixelsPerInch();
    try {
        // The main row is 35 pixels per button at lefts 0, 35, 70, 105, 140, 175;
        // RepositionButtons restores exactly these slots.
        FMinMaxButton = MakeButton(QStringLiteral("Min"), nullptr, QStringLiteral("Minimize/Maximize Report"), 0,
                                   0, 35, 35);
        FMinMaxButton->OnClick = [this](TPersistent* s) { MinMaxClick(s); };
        FSelectButton = MakeButton(QString(), "ZEQGLASSES", QStringLiteral("Select GroupPage"), 35, 0, 35, 35);
        FSelectButton->SetMargin(5);
        FSelectButton->OnMouseUp = [this](TPersistent* s, TMouseButton b, TShiftState sh, int x, int y) {
            SelectButtonMouseUp(s, b, sh, x, y);
        };
        FPageManButton = MakeButton(QStringLiteral("Band"), nullptr, QStringLiteral("Band Manager"), 70, 0, 35, 35);
        FPageManButton->OnClick = [this](TPersistent* s) { PageManClick(s); };
        FDataButton = MakeButton(QStringLiteral("Data"), nullptr, QStringLiteral("Data Control"), 105, 0, 35, 35);
        FDataButton->OnClick = [this](TPersistent* s) { DataClick(s); };
        FAutoLabelButton =
            MakeButton(QStringLiteral("Fast"), nullptr, QStringLiteral("Fast Label Placement"), 140, 0, 35, 35);
        FAutoLabelButton->OnClick = [this](TPersistent* s) { AutoLabelClick(s); };
        FRunButton = MakeButton(QStringLiteral("Run"), nullptr, QStringLiteral("Run Report"), 175, 0, 35, 35);
        FRunButton->OnMouseUp = [this](TPersistent* s, TMouseButton b, TShiftState sh, int x, int y) {
            RunButtonMouseUp(s, b, sh, x, y);
        };
        // Overview and Diagnostic sit on top of each other at tops 0 and 17, each 17 high. Their
        // width is half an inch plus 2 pixels, so 50 at 96 pixels per inch.
        FRep1Button = MakeButton(QStringLiteral("Overview"), nullptr, QStringLiteral("Run Overview Report"), 291, 0,
                                 ppi / 2 + 2, 17);
        FRep1Button->OnClick = [this](TPersistent* s) { ReportClick(s); };
        FRep2Button = MakeButton(QStringLiteral("Diagnostic"), nullptr, QStringLiteral("Run Diagnostic Report"), 291,
                                 17, ppi / 2 + 2, 17);
        FRep2Button->OnClick = [this](TPersistent* s) { ReportClick(s); };
        struct Align {
            TZeqNoScaleBtn* TZeqReportDesign::*Field;
            const char* Glyph;
            const char* Hint;
            int Left, Top;
        };
        static const Align aligns[] = {
            {&TZeqReportDesign::FLeftAlignButton, "ZEQLEFTALIGN", "Align left Edges", 225, 0},
            {&TZeqReportDesign::FCenterAlignButton, "ZEQCENTERALIGN", "Align horizontal centers", 242, 0},
            {&TZeqReportDesign::FRightAlignButton, "ZEQRIGHTALIGN", "Align right edges", 259, 0},
            {&TZeqReportDesign::FPageCenterButton, "ZEQPAGECENTER", "Horizontal page center", 242, 17},
        };
        // Tags 0..3 follow the table: left, centre, right, page centre. AlignClick passes the tag
        // to KivAlignLabel as the kind of alignment.
        int tag = 0;
        for (const Align& a : aligns) {
            TZeqNoScaleBtn* b = MakeButton(QString(), a.Glyph, QString::fromLatin1(a.Hint), a.Left, a.Top, 17, 17);
            // Stores the new button in the field the table names.
            this->*(a.Field) = b;
            b->SetTag(tag++);
            b->OnClick = [this](TPersistent* s) { AlignClick(s); };
        }

        FVersionLabel = new TLabel(nullptr);
        FWatch->Watch(FVersionLabel);
        FVersionLabel->SetParent(FRep);
        FVersionLabel->Font().SetName(QStringLiteral("Arial"));
        FVersionLabel->Font().SetHeight(-13);
        FVersionLabel->Font().SetColor(clRed);
        FVersionLabel->SetCaption(QStringLiteral("Kiv Reporter Pro Version ") + KivVersion());
        FVersionLabel->SetColor(clBtnFace);
        FVersionLabel->SetLeft(35);
        // The top uses the label's height before SetHeight(19); RepositionButtons later places it
        // flush with the bottom, without the 4-pixel gap.
        FVersionLabel->SetTop(FRep->Height() - FVersionLabel->Height() - 4);
        FVersionLabel->SetHeight(19);
        // Three inches in screen pixels, e.g. 288 at 96 pixels per inch.
        FVersionLabel->SetWidth(3 * ppi);

        FTopRuler = new TZeqRuler(nullptr);
        FWatch->Watch(FTopRuler);
        FTopRuler->SetParent(FRep);
        FTopRuler->SetVertical(false);
        FTopRuler->SetBounds(35, 50, 400, 20);

        FLeftRuler = new TZeqRulerContainer(nullptr);
        FWatch->Watch(FLeftRuler);
        FLeftRuler->SetParent(FRep);
        FLeftRuler->SetBounds(15, 70, 20, 100);
    } catch (...) {
        // A failure part-way frees the controls made so far. The watcher is detached before it is
        // freed, and the exception goes on to the caller.
        FreeControls();
        FWatch->FOwner = nullptr;
        FWatch->Free();
        throw;
    }
}

TZeqReportDesign::~TZeqReportDesign()
{
    FreeControls();
    try {
        // FOwner is cleared first so that no notice during the watcher's own teardown reaches
        // Forget on an object being destroyed.
        FWatch->FOwner = nullptr;
        FWatch->Free();
    } catch (...) {
    }
}

void TZeqReportDesign::FreeControls() noexcept
{
    Drop(FLeftAlignButton);
    Drop(FCenterAlignButton);
    Drop(FRightAlignButton);
    Drop(FPageCenterButton);
    Drop(FVersionLabel);
    Drop(FMinMaxButton);
    Drop(FPageManButton);
    Drop(FAutoLabelButton);
    Drop(FRunButton);
    Drop(FSelectButton);
    Drop(FDataButton);
    Drop(FRep1Button);
    Drop(FRep2Button);
    Drop(FTopRuler);
    Drop(FLeftRuler);
    // The fast label window is only freed; it has no parent here to be taken off.
    if (TForm* form = FDropForm) {
        FDropForm = nullptr;
        try {
            form->Free();
        } catch (...) {
        }
    }
}

// Clears every field equal to the freed component. A component that is not one of the overlay's
// leaves all fields unchanged.
void TZeqReportDesign::Forget(TComponent* component)
{
    TZeqNoScaleBtn** buttons[] = {&FLeftAlignButton, &FCenterAlignButton, &FRightAlignButton, &FPageCenterButton,
                                  &FMinMaxButton,    &FPageManButton,     &FAutoLabelButton,  &FRunButton,
                                  &FSelectButton,    &FDataButton,        &FRep1Button,       &FRep2Button};
    for (TZeqNoScaleBtn** b : buttons)
        if (*b == component)
            *b = nullptr;
    if (component == FTopRuler)
        FTopRuler = nullptr;
    if (component == FLeftRuler)
        FLeftRuler = nullptr;
    if (component == FDropForm)
        FDropForm = nullptr;
    if (component == FVersionLabel)
        FVersionLabel = nullptr;
}

// Hands the fast label window to the caller; the overlay no longer frees it. It stays watched, but
// a later notice matches no field.
TForm* TZeqReportDesign::ReleaseDropForm()
{
    TForm* form = FDropForm;
    FDropForm = nullptr;
    return form;
}

// Adopting the window already held does nothing; any other held window is freed first.
void TZeqReportDesign::AdoptDropForm(TForm* form)
{
    if (form == FDropForm)
        return;
    if (TForm* old = FDropForm) {
        FDropForm = nullptr;
        old->Free();
    }
    FDropForm = form;
    FWatch->Watch(form);
}

// Makes an unowned button on the report. If setup fails, the button is freed before its field is
// set, so Forget's notice finds nothing to clear.
TZeqNoScaleBtn* TZeqReportDesign::MakeButton(const QString& caption, const char* glyph, const QString& hint,
                                             int left, int top, int width, int height)
{
    auto* button = new TZeqNoScaleBtn(nullptr);
    FWatch->Watch(button);
    try {
        button->SetParent(FRep);
        button->Font().SetName(QStringLiteral("Arial"));
        button->Font().SetSize(7);
        button->SetCaption(caption);
        button->SetHint(hint);
        button->SetShowHint(true);
        button->SetBounds(left, top, width, height);
        if (glyph)
            LoadGlyph(*button, glyph);
    } catch (...) {
        button->Free();
        throw;
    }
    return button;
}

// ---- Hook operations

void TZeqReportDesign::RepositionButtons()
{
    if (TZeqPage* page = FRep->Page()) {
        if (FTopRuler) {
            // A single border adds a 2-pixel frame that the top ruler is shifted by.
            const int frame = page->BorderStyle() == TBorderStyle::bsSingle ? 2 : 0;
            // The scale's zero follows the page's horizontal scroll.
            FTopRuler->SetStartPixels(-page->HorzScrollBar().Position());
            FTopRuler->SetUnits(page->Units());
            // The top ruler sits right above the page and is as wide as the page.
            FTopRuler->SetBounds(page->Left() + frame, page->Top() - FTopRuler->Height(), page->Width(),
                                 FTopRuler->Height());
            FTopRuler->Invalidate();
        }
        if (FLeftRuler) {
            FLeftRuler->SetUnits(page->Units());
            FLeftRuler->UpdateRulers();
            // The left ruler sits right beside the page's left edge, at the page's top.
            FLeftRuler->SetBounds(page->Left() - FLeftRuler->Width(), page->Top(), FLeftRuler->Width(),
                                  FLeftRuler->Height());
        }
    }
    if (FVersionLabel) {
        FVersionLabel->SetVisible(!FRep->Minimized());
        // Keeps the version label at the report's bottom edge, hidden while the report is
        // minimised.
        FVersionLabel->SetBounds(35, FRep->Height() - FVersionLabel->Height(), FVersionLabel->Width(),
                                 FVersionLabel->Height());
    }
    // A missing button still uses up its 35-pixel slot, so the others keep their places; Run stays
    // at 175.
    TZeqNoScaleBtn* row[] = {FMinMaxButton, FSelectButton, FPageManButton, FDataButton, FAutoLabelButton, FRunButton};
    int left = 0;
    for (TZeqNoScaleBtn* b : row) {
        if (b)
            b->SetBounds(left, 0, b->Width(), b->Height());
        left += 35;
    }
}

void TZeqReportDesign::SetMinMax()
{
    // The caption names the action to come: a minimised report shows the maximise text.
    if (FMinMaxButton)
        FMinMaxButton->SetCaption(LoadStr(FRep->Minimized() ? SZeqMax : SZeqMin));
}

void TZeqReportDesign::CreatePageManager()
{
    TZeqPage* page = FRep->Page();
    // Does nothing without a page or when the page already has a band manager.
    if (!page || page->PageManager())
        return;
    // The page handles the double-click synchronously; whatever band manager results is then
    // hidden.
    SendMessage(page->Handle(), WM_LBUTTONDBLCLK, 0, 0);
    // The page may have gone with the editor's work.
    page = FRep->Page();
    if (page)
        if (TForm* manager = page->PageManager())
            manager->Hide();
}

void TZeqReportDesign::RedrawRuler()
{
    TZeqPage* page = FRep->Page();
    if (!page)
        return;
    if (FTopRuler) {
        FTopRuler->SetPixelsPerInch(FRep->PixelsPerInch());
        FTopRuler->SetUnits(page->Units());
        FTopRuler->Invalidate();
    }
    if (FLeftRuler) {
        FLeftRuler->SetPixelsPerInch(FRep->PixelsPerInch());
        FLeftRuler->SetUnits(page->Units());
        FLeftRuler->Invalidate();
    }
}

void TZeqReportDesign::RulerXY(int x, int y)
{
    if (FTopRuler)
        FTopRuler->UpdateHair(x);
    if (FLeftRuler)
        FLeftRuler->UpdateHair(y);
}

void TZeqReportDesign::RulerUpdate()
{
    if (FLeftRuler)
        FLeftRuler->UpdateRulers();
}

void TZeqReportDesign::RulerInvalid()
{
    if (FTopRuler)
        FTopRuler->Invalidate();
    if (FLeftRuler)
        FLeftRuler->Invalidate();
}

bool TZeqReportDesign::ZeqDropOK(TPersistent* source)
{
    // A drop is accepted only from the fast label window's list, and only while that window
    // exists.
    if (!FDropForm || !source || !DropLabelsSList)
        return false;
    return DropLabelsSList(FDropForm) == source;
}

void TZeqReportDesign::ZeqDroplabels(TPersistent* source, TPersistent* target, int x, int y)
{
    auto* band = dynamic_cast<TZeqBand*>(target);
    // Labels are dropped only onto bands, at the given x and y.
    if (!band || !ZeqDropOK(source) || !DropLabelsDrop)
        return;
    DropLabelsDrop(FDropForm, band, x, y);
}

// ---- Button handlers

void TZeqReportDesign::MinMaxClick(TPersistent*) { FRep->SetMinimized(!FRep->Minimized()); }

void TZeqReportDesign::SelectButtonMouseUp(TPersistent*, TMouseButton, TShiftState, int, int)
{
    if (!FRep->Page())
        return;
    CreatePageManager();
    TZeqPage* page = FRep->Page();
    TForm* manager = page ? page->PageManager() : nullptr;
    if (!manager)
        return;
    // The four messages are queued in this order and handled by the band manager after this
    // handler returns.
    const HWND h = manager->Handle();
    PostMessage(h, PM_SELECTGROUPPAGE);
    PostMessage(h, WM_LBUTTONDOWN);
    PostMessage(h, WM_LBUTTONUP);
    PostMessage(h, WM_KEYDOWN, VK_F11, 0);
}

void TZeqReportDesign::PageManClick(TPersistent*)
{
    if (!FRep->Page())
        return;
    CreatePageManager();
    if (TZeqPage* page = FRep->Page()) {
        page->UpdateVarList();
        if (TForm* manager = page->PageManager())
            manager->Show();
    }
}

void TZeqReportDesign::DataClick(TPersistent*)
{
    if (!FRep->Page())
        return;
    CreatePageManager();
    if (TZeqPage* page = FRep->Page())
        if (TForm* manager = page->PageManager())
            PostMessage(manager->Handle(), PM_DODATACONTROL);
}

void TZeqReportDesign::AutoLabelClick(TPersistent*)
{
    if (!FRep->Page())
        return;
    CreatePageManager();
    TZeqPage* page = FRep->Page();
    if (!page)
        return;
    page->UpdateVarList();
    if (!FDropForm && DropLabelsCreate) {
        FDropForm = DropLabelsCreate(page);
        FWatch->Watch(FDropForm);
    }
    if (!FDropForm)
        return;
    if (DropLabelsFillComboBoxes)
        DropLabelsFillComboBoxes(FDropForm);
    if (FDropForm) {
        if (!FDropForm->Visible())
            PlaceBeside(FDropForm, FRep);
        FDropForm->Show();
    }
}

void TZeqReportDesign::RunButtonMouseUp(TPersistent*, TMouseButton button, TShiftState, int, int)
{
    // The middle button does nothing. The left button runs with design preview on, the right with
    // it off.
    if (button == TMouseButton::mbMiddle)
        return;
    FRep->SetDesignPreview(button == TMouseButton::mbLeft);
    try {
        FRep->Run();
    } catch (const Exception& e) {
        // The run's own error, shown while it went on, is not shown twice;
        // every other goes to the application's exception handler.
        if (!FRep->ExceptionShown() || e.Message() != FRep->ExceptionText())
            throw;
    }
}

void TZeqReportDesign::ReportClick(TPersistent* sender)
{
    if (!FRep->Page())
        return;
    CreatePageManager();
    TZeqPage* page = FRep->Page();
    TForm* manager = page ? page->PageManager() : nullptr;
    if (!manager)
        return;
    // The sender tells which report runs; any other sender posts nothing.
    if (sender && sender == FRep1Button)
        PostMessage(manager->Handle(), PM_RUNOVERREPORT);
    else if (sender && sender == FRep2Button)
        PostMessage(manager->Handle(), PM_RUNDIAGREPORT);
}

void TZeqReportDesign::AlignClick(TPersistent* sender)
{
    // The button's Tag, set to 0..3 in the constructor, chooses the alignment.
    auto* button = dynamic_cast<TComponent*>(sender);
    if (!button || !FRep->Page())
        return;
    KivAlignLabel(FRep->Page(), button->Tag());
}

// ---- The hook

TZeqRptDsgn* ZeqRepDesign(TZeqReport* report)
{
    // A null report gets no overlay. Otherwise the overlay is handed to the report with
    // SetRepDesign and also returned.
    if (!report)
        return nullptr;
    auto* design = new TZeqReportDesign(report);
    report->SetRepDesign(design);
    return design;
}

namespace {

// Called from the report's constructor: a failure leaves the report without
// an overlay instead of failing its construction.
void CreateDesign(TZeqReport* report)
{
    try {
        ZeqRepDesign(report);
    } catch (...) {
        // The exception is shown through the application's handler with the report as sender, and
        // it does not propagate.
        Application().HandleException(std::current_exception(), report);
    }
}

// Installs the hook while the library is loaded.
struct TZeqRepDsUnit {
    TZeqRepDsUnit() { ZeqRepDsInstall(); }
    ~TZeqRepDsUnit() { ZeqRepDsUninstall(); }
};
// Constructed when the library loads and destroyed when it unloads, which installs and removes the
// hook.
const TZeqRepDsUnit unit;

} // namespace

void ZeqRepDsInstall() { ZeqDesignCreate = &CreateDesign; }

void ZeqRepDsUninstall()
{
    // Clears the hook only while it still points at CreateDesign, so a hook installed by someone
    // else is left in place.
    if (ZeqDesignCreate == &CreateDesign)
        ZeqDesignCreate = nullptr;
}

} // namespace kiv
