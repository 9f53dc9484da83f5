/*
 * Builds a tool window that lists a report page's variables and turns a drop of the selected rows
 * onto a band into new label controls in the page's form. FillComboBoxes and
 * VariableSelectionChange fill the list by category, and KivVariableListClick keeps SelectedList
 * in click order. DropLabels creates captions and value labels, lays them out, asks what to do
 * when a row passes the page width, then adds dividers, grows the bands and selects the result.
 * TMyField reads a data set's field to choose type, format and width. The lists of the last drop
 * let the undo button delete it.
 */
#include "designer/KivDrop.h"
#include "designer/KivFAsk.h"

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/WindowPlace.h"
#include "report/KivPage.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqUtil.h"
#include "report/ZeqVar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kiv {

// Optional hooks. When they are empty, DropLabels falls back to FindDesigner and CheckWidth falls
// back to KivFastAsk. Setting them gives another designer, or answers the width question without
// the dialog.
std::function<IDesigner*(TZeqPage*)> KivDropPageDesigner;
std::function<TKivFastChoice()> KivDropFastAsk;

namespace {

bool IsStringField(TFieldType t)
{
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar;
}
bool IsIntField(TFieldType t) { return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc; }
bool IsFloatField(TFieldType t) { return t == ftFloat || t == ftCurrency; }
bool IsMemoField(TFieldType t) { return t == ftMemo || t == ftFmtMemo || t == ftWideMemo; }

// The database variable a control's figures come from: the variable itself,
// or the one a total adds up.
TZeqDBVar* DBVarOf(TZeqVar* v)
{
    // A database variable comes back as it is. A total gives its underlying variable only when
    // that is a database variable. Anything else gives null, and CreateVarLabel then uses the
    // variable's own data type.
    if (auto db = dynamic_cast<TZeqDBVar*>(v))
        return db;
    if (auto total = dynamic_cast<TZeqTotalvar*>(v))
        return dynamic_cast<TZeqDBVar*>(total->Variable());
    return nullptr;
}

TDataSet* DataSetOf(TZeqDBVar* db)
{
    // A missing variable or missing data source gives null. TMyField then has no data set and
    // reads nothing.
    TDataSource* source = db ? db->DataSource() : nullptr;
    return source ? source->DataSet() : nullptr;
}

// The widest control a drop makes (the largest 16-bit coordinate).
constexpr int64_t MaxLabelWidth = 32767;

int Right(const TControl* c) { return c->Left() + c->Width(); }
int Bottom(const TControl* c) { return c->Top() + c->Height(); }

template <typename T> bool Contains(const std::vector<T*>& list, const void* item)
{
    // Compares addresses only; the item is never dereferenced.
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// ---- TMyField

TMyField::TMyField(const QString& name, TDataSet* dataSet) : FieldName(name), DataSet(dataSet) { MakeField(); }

TMyField::~TMyField()
{
    // Only a field that MakeField created is freed. A field the data set already held stays with
    // the data set.
    if (DeleteField && Field)
        Field->Free();
}

// Refreshes the data set's field definitions and finds the one named FieldName. It then reuses a
// field of that name or creates one. If the refresh or the search throws, FieldDef stays null:
// GetDataType then says unknown and FormatFieldLabel does nothing.
void TMyField::MakeField()
{
    if (!DataSet)
        return;
    try {
        DataSet->FieldDefs().Update();
        FDef = DataSet->FieldDefs().Find(FieldName);
        // FieldDef points at the FDef member, so it lives exactly as long as this object.
        FieldDef = &FDef;
    } catch (const Exception&) {
        FieldDef = nullptr;
    }
    if (!FieldDef)
        return;
    for (TField* f : DataSet->Fields().List())
        if (f->FieldName() == FieldName) {
            Field = f;
            return;
        }
    try {
        Field = FDef.CreateField(DataSet);
        // DeleteField is set only after creation succeeds, so the destructor never frees a field
        // this object did not make.
        DeleteField = true;
    } catch (const Exception&) {
        // A data set that takes no new field: formatting from the definition.
        Field = nullptr;
    }
}

TZeqDataTypes TMyField::GetDataType() const { return FieldDef ? GetKivDataType(FieldDef->DataType) : dtypeUnknown; }

// Only plain value labels are formatted; check, image and total labels are left as made. With a
// live field, format and alignment come from the field's own properties. With only a definition,
// numeric types are right-aligned and dates and times get the format strings below.
void TMyField::FormatFieldLabel(TZeqLabel* control) const
{
    auto label = dynamic_cast<TZeqvarlabel*>(control);
    if (!label)
        return;
    TZeqFormat& format = label->DataFormat();
    if (Field) {
        const TFieldType t = Field->DataType();
        if (IsStringField(t)) {
            format.SetDisplayFormat(Field->EditMask());
        } else if (IsIntField(t)) {
            format.SetDisplayFormat(Field->DisplayFormat());
        } else if (IsFloatField(t)) {
            format.SetDisplayFormat(Field->DisplayFormat());
            // The field's precision becomes the format's width.
            format.SetWidth(Field->Precision());
            if (Field->Currency()) {
                format.SetFloatFormat(ffCurrency);
                format.SetUseCurrencyDecimals(true);
            } else {
                format.SetFloatFormat(ffNumber);
                format.SetDigits(2);
            }
        } else if (t == ftDateTime || t == ftDate || t == ftTime) {
            format.SetDisplayFormat(Field->DisplayFormat());
        } else if (IsMemoField(t)) {
            label->SetWrapText(true);
            label->SetStretch(true);
        }
        // Any alignment other than right or centre, including the default, gives a left-aligned
        // label.
        switch (Field->Alignment()) {
        case TAlignment::taRightJustify: label->SetHorizontalAlign(laRight); break;
        case TAlignment::taCenter: label->SetHorizontalAlign(laCenter); break;
        default: label->SetHorizontalAlign(laLeft); break;
        }
        return;
    }
    // This branch is reached only when no field could be found or created.
    if (!FieldDef)
        return;
    switch (FieldDef->DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord: label->SetHorizontalAlign(laRight); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftSingle:
        label->SetHorizontalAlign(laRight);
        if (FieldDef->DataType == ftCurrency) {
            format.SetFloatFormat(ffCurrency);
            format.SetUseCurrencyDecimals(true);
        } else {
            format.SetFloatFormat(ffNumber);
            format.SetDigits(2);
        }
        break;
    case ftDate: format.SetDisplayFormat(QStringLiteral("dddd")); break;
    case ftTime: format.SetDisplayFormat(QStringLiteral("tttt")); break;
    case ftDateTime: format.SetDisplayFormat(QStringLiteral("ddddtttt")); break;
    case ftMemo:
        label->SetWrapText(true);
        label->SetStretch(true);
        break;
    default: break;
    }
}

// ---- TKivDropLabels

const TClassInfo& TKivDropLabels::StaticClassInfo()
{
    // Built once, on the first call, as a function-local static. TWindowForm's class info is
    // registered as the parent.
    static const TClassInfo info =
        TClassBuilder<TKivDropLabels>(QStringLiteral("TKivDropLabels"), &TWindowForm::StaticClassInfo());
    return info;
}

namespace {

template <typename T> T* Part(TComponent* owner, TWinControl* parent, const QString& name, int left, int top,
                              int width, int height)
{
    // The part is owned by owner and shown inside parent; its bounds are relative to parent.
    auto part = new T(owner);
    part->SetName(name);
    part->SetBounds(left, top, width, height);
    part->SetParent(parent);
    return part;
}

// The pictures of the tool buttons, drawn in black on a clear ground.
enum class TToolPicture { Row, RowDivided, Column, CaptionAbove, CaptionLeft, Undo, More, Fewer, Close };

QImage ToolPicture(TToolPicture kind)
{
    // More and Fewer sit in the half-height 25x14 buttons and get 10x10 pictures. Every other
    // picture is 16x16.
    const bool small = kind == TToolPicture::More || kind == TToolPicture::Fewer;
    QImage image(small ? 10 : 16, small ? 10 : 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers width + 1 pixels, so box subtracts 1. For example,
    // box(1, 6, 4, 4) covers pixels 1 to 4 across.
    auto box = [&](int x, int y, int w, int h) { p.drawRect(x, y, w - 1, h - 1); };
    switch (kind) {
    case TToolPicture::Row:
        for (int i = 0; i < 3; ++i)
            box(1 + i * 5, 6, 4, 4);
        break;
    case TToolPicture::RowDivided:
        for (int i = 0; i < 3; ++i)
            box(1 + i * 5, 6, 3, 4);
        p.drawLine(5, 3, 5, 12);
        p.drawLine(10, 3, 10, 12);
        break;
    case TToolPicture::Column:
        for (int i = 0; i < 3; ++i)
            box(5, 1 + i * 5, 6, 4);
        break;
    case TToolPicture::CaptionAbove:
        p.drawLine(3, 3, 12, 3);
        p.drawLine(3, 4, 12, 4);
        box(2, 8, 12, 6);
        break;
    case TToolPicture::CaptionLeft:
        p.drawLine(1, 7, 5, 7);
        p.drawLine(1, 8, 5, 8);
        box(7, 4, 8, 8);
        break;
    case TToolPicture::Undo:
        // Qt's arc angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of
        // the ellipse.
        p.drawArc(3, 4, 10, 9, 0, 180 * 16);
        p.drawLine(3, 8, 1, 5);
        p.drawLine(3, 8, 6, 6);
        p.drawLine(13, 8, 13, 12);
        break;
    case TToolPicture::More:
        p.drawLine(1, 5, 8, 5);
        p.drawLine(5, 1, 5, 8);
        break;
    case TToolPicture::Fewer:
        p.drawLine(1, 5, 8, 5);
        break;
    case TToolPicture::Close:
        p.drawLine(4, 4, 11, 11);
        p.drawLine(11, 4, 4, 11);
        break;
    }
    return image;
}

TToolButton* Button(TComponent* owner, TWinControl* parent, const QString& name, int group, int left, int top,
                     int width, int height, const QString& hint, TToolPicture picture)
{
    auto b = Part<TToolButton>(owner, parent, name, left, top, width, height);
    // Group 1 holds the three layout buttons and group 2 holds the two caption buttons. DropLabels
    // reads which of them is down. The undo, column and close buttons use group 0.
    b->SetGroupIndex(group);
    b->SetHint(hint);
    TBitmap glyph;
    glyph.SetImage(ToolPicture(picture));
    b->SetGlyph(glyph);
    return b;
}

} // namespace

// Builds every part in code. On top is a tool panel holding the layout buttons and the variable
// category box, the caption buttons and the text band box, the undo and column buttons, and a
// close button. Below it is the multi-column variable list that serves as the drag source. The
// window starts with horizontal layout and captions above.
TKivDropLabels::TKivDropLabels(TComponent* owner) : TWindowForm(owner)
{
    SetName(QStringLiteral("KivDropLabels"));
    SetCaption(QStringLiteral("FAST Label Utility"));
    Font().SetName(QStringLiteral("MS Sans Serif"));
    Font().SetHeight(-11);
    SetBounds(178, 317, 465, 250);

    ToolPanel = Part<TPanel>(this, this, QStringLiteral("ToolPanel"), 0, 0, 465, 35);
    ToolPanel->SetAlign(TAlign::alTop);
    Panel2 = Part<TPanel>(this, ToolPanel, QStringLiteral("Panel2"), 3, 3, 197, 29);
    sbHoriz = Button(this, Panel2, QStringLiteral("sbHoriz"), 1, 3, 4, 21, 21, QStringLiteral("Horizontal Layout"), TToolPicture::Row);
    sbHorizdiv = Button(this, Panel2, QStringLiteral("sbHorizdiv"), 1, 25, 4, 21, 21,
                        QStringLiteral("Horizontal Layout with dividers"), TToolPicture::RowDivided);
    sbVert = Button(this, Panel2, QStringLiteral("sbVert"), 1, 47, 4, 21, 21, QStringLiteral("Vertical Layout"), TToolPicture::Column);
    sbHoriz->SetDown(true);
    VariableSelection = Part<TComboBox>(this, Panel2, QStringLiteral("VariableSelection"), 70, 4, 125, 21);
    VariableSelection->SetHint(QStringLiteral("Select Variables here"));
    VariableSelection->OnChange = [this](TPersistent* s) { VariableSelectionChange(s); };

    Panel1 = Part<TPanel>(this, ToolPanel, QStringLiteral("Panel1"), 201, 3, 175, 29);
    sbTop = Button(this, Panel1, QStringLiteral("sbTop"), 2, 3, 4, 21, 21, QStringLiteral("Text Label above VarLabel"), TToolPicture::CaptionAbove);
    sbLeft = Button(this, Panel1, QStringLiteral("sbLeft"), 2, 25, 4, 21, 21,
                    QStringLiteral("Text Label To Left of VarLabel"), TToolPicture::CaptionLeft);
    sbTop->SetDown(true);
    TextBand = Part<TComboBox>(this, Panel1, QStringLiteral("TextBand"), 48, 4, 125, 21);
    TextBand->SetHint(QStringLiteral("Text Field Destination"));

    UndoPanel = Part<TPanel>(this, ToolPanel, QStringLiteral("UndoPanel"), 377, 3, 70, 29);
    SpeedButton1 = Button(this, UndoPanel, QStringLiteral("SpeedButton1"), 0, 3, 4, 33, 21,
                          QStringLiteral("Undo last label drop"), TToolPicture::Undo);
    SpeedButton1->OnClick = [this](TPersistent* s) { SpeedButton1Click(s); };
    SpeedButton2 = Button(this, UndoPanel, QStringLiteral("SpeedButton2"), 0, 38, 0, 25, 14,
                          QStringLiteral("Increase the number of columns"), TToolPicture::More);
    SpeedButton2->OnClick = [this](TPersistent* s) { SpeedButton2Click(s); };
    SpeedButton3 = Button(this, UndoPanel, QStringLiteral("SpeedButton3"), 0, 38, 14, 25, 14,
                          QStringLiteral("Decrease the number of columns"), TToolPicture::Fewer);
    SpeedButton3->OnClick = [this](TPersistent* s) { SpeedButton3Click(s); };

    // A button of its own to close the window (with or without a window
    // manager's frame).
    ClosePanel = Part<TPanel>(this, ToolPanel, QStringLiteral("ClosePanel"), 448, 3, 29, 29);
    CloseButton = Button(this, ClosePanel, QStringLiteral("CloseButton"), 0, 3, 4, 21, 21, QStringLiteral("Close"),
                         TToolPicture::Close);
    CloseButton->OnClick = [this](TPersistent*) { Close(); };

    KivVariableList = Part<TDrawListBox>(this, this, QStringLiteral("KivVariableList"), 0, 35, 465, 215);
    KivVariableList->SetAlign(TAlign::alClient);
    KivVariableList->SetColor(clWindow);
    KivVariableList->SetColumns(3);
    KivVariableList->SetItemHeight(13);
    KivVariableList->SetMultiSelect(true);
    // Drags start from the list on their own. KivDropAccepts recognises such a drop by comparing
    // its source with SList.
    KivVariableList->SetDragAutomatic(true);
    KivVariableList->OnClick = [this](TPersistent* s) { KivVariableListClick(s); };
    SList = KivVariableList;

    // Client width from the last panel; centred across the screen at the top.
    const int width = ClosePanel->Left() + ClosePanel->Width() + 3;
    SetBounds((Screen().Width() - width) / 2, 0, width, Height());
    DoCreate();
}

TKivDropLabels::~TKivDropLabels() = default;

void TKivDropLabels::SetPage(TZeqPage* value) { SetReference(FPage, value); }

int TKivDropLabels::PixelsPerInch() const { return Screen().PixelsPerInch(); }

void TKivDropLabels::Notification(TComponent* component, TOperation operation)
{
    TWindowForm::Notification(component, operation);
    // A removed component is cleared from every reference and from the four drop lists, so undo no
    // longer reaches it.
    if (operation == TOperation::opRemove)
        Forget(component);
}

void TKivDropLabels::Forget(TComponent* component)
{
    // Losing the page also empties the list and the selection, because their rows point at the
    // page's variables.
    if (component == FPage) {
        FPage = nullptr;
        KivVariableList->Clear();
        SelectedList.Clear();
    }
    if (component == TextLabelBand)
        TextLabelBand = nullptr;
    if (component == VarLabelBand)
        VarLabelBand = nullptr;
    for (auto* list : {&TextLabelList, &VarLabelList, &TextDivList, &VarDivList})
        list->erase(std::remove(list->begin(), list->end(), component), list->end());
}

// Asks to be told when a dropped label is freed elsewhere, so Notification can take it out of the
// lists.
void TKivDropLabels::Track(TZeqLabel* label) { FreeNotification(label); }

// ---- Lists

void TKivDropLabels::FillComboBoxes()
{
    // The category is kept across a refill. If the old index lies past the new count (for example,
    // a data source has gone), it falls back to 0, All.
    const int oldVar = VariableSelection->ItemIndex();
    VariableSelection->ClearItems();
    for (const char* s : {"All", "Expression", "Total", "System", "Manual DB"})
        VariableSelection->AddItem(QString::fromLatin1(s));
    if (FPage) {
        const auto& full = FPage->FullDSList();
        const QStringList& names = FPage->FullDSNames();
        // Each data source guide adds the name standing at the same index in FullDSNames as its
        // source stands in FullDSList. A guide whose source is not listed, or has no name at that
        // index, adds nothing. Items from 5 on are these names.
        for (TZeqDSGuide* guide : FPage->DataSourceList()) {
            const auto it = std::find(full.begin(), full.end(), guide->DataSource());
            const qsizetype i = it - full.begin();
            if (it != full.end() && i < names.size())
                VariableSelection->AddItem(names.at(i));
        }
    }
    VariableSelection->SetItemIndex(oldVar >= 0 && oldVar < VariableSelection->Count() ? oldVar : 0);
    // Refills the variable list and clears the selection, even when the category index did not
    // change.
    VariableSelectionChange(this);

    const int oldText = TextBand->ItemIndex();
    TextBand->ClearItems();
    // Item 0 means no captions; GetTextBand returns null for it.
    TextBand->AddItem(QStringLiteral("No Text Label"));
    if (FPage)
        for (TZeqBand* band : FPage->Bands())
            TextBand->AddItem(band->Name());
    TextBand->SetItemIndex(oldText >= 0 && oldText < TextBand->Count() ? oldText : 0);
}

void TKivDropLabels::VariableSelectionChange(TPersistent*)
{
    KivVariableList->Clear();
    SelectedList.Clear();
    if (FPage) {
        // The indexes follow the five fixed items: 0 all, 1 expressions, 2 totals, 3 date-time and
        // page variables, 4 database variables not made automatically, 5 and up one data source
        // found by its name. Rows for one data source show the data field rather than the variable
        // name.
        const int category = VariableSelection->ItemIndex();
        auto add = [this](TZeqVar* v, const QString& text) { KivVariableList->AddObject(text, v); };
        switch (category) {
        case 0:
            for (TZeqVar* v : FPage->VarList())
                add(v, v->Name());
            break;
        case 1:
            for (TZeqVar* v : FPage->VarList())
                if (v->Id() == vidExprVar)
                    add(v, v->Name());
            break;
        case 2:
            for (TZeqVar* v : FPage->TotalVars())
                add(v, v->Name());
            break;
        case 3:
            for (TZeqVar* v : FPage->VarList())
                if (v->Id() == vidDateTimeVar || v->Id() == vidPageVar)
                    add(v, v->Name());
            break;
        case 4:
            for (TZeqVar* v : FPage->VarList())
                if (dynamic_cast<TZeqDBVar*>(v) && v->Id() != vidAutoDataVar && !v->AutoVar())
                    add(v, v->Name());
            break;
        default:
            if (category >= 5) {
                const qsizetype i = FPage->FullDSNames().indexOf(VariableSelection->Text());
                const auto& full = FPage->FullDSList();
                TDataSource* source = i >= 0 && size_t(i) < full.size() ? full[size_t(i)] : nullptr;
                if (source)
                    for (TZeqVar* v : FPage->VarList())
                        if (auto db = dynamic_cast<TZeqDBVar*>(v); db && v->Id() == vidAutoDataVar &&
                                                                   db->DataSource() == source)
                            add(v, db->DataField());
            }
            break;
        }
    }
    // The list fills the window below the tool panel; the height its rows
    // need is a minimum the window grows to.
    const int need = KivVariableList->Count() * 13 / KivVariableList->Columns() + 13;
    const int top = ToolPanel->Top() + ToolPanel->Height();
    if (top + need > Height())
        SetBounds(Left(), Top(), Width(), top + need);
    KivVariableList->SetBounds(0, top, Width(), Height() - top);
}

void TKivDropLabels::KivVariableListClick(TPersistent*)
{
    const int rows = KivVariableList->Count();
    // With nothing selected the order is reset, so the next selection starts a fresh order.
    if (KivVariableList->SelCount() == 0) {
        SelectedList.Clear();
        return;
    }
    auto indexOf = [this](int row) {
        for (int i = 0; i < SelectedList.Count(); ++i)
            if (SelectedList.Strings(i) == QString::number(row))
                return i;
        return -1;
    };
    // SelectedList holds row numbers as text, in the order rows became selected. New selections
    // are appended and deselected rows are removed. DropLabels creates labels in this order.
    for (int row = 0; row < rows; ++row) {
        const int at = indexOf(row);
        if (KivVariableList->Selected(row) && at < 0)
            SelectedList.Add(QString::number(row));
        else if (!KivVariableList->Selected(row) && at >= 0)
            SelectedList.Delete(at);
    }
    // Walks backwards so Delete does not shift entries still to be checked. Numbers that are not
    // numbers or lie outside the row count are dropped.
    for (int i = SelectedList.Count() - 1; i >= 0; --i) {
        bool ok = false;
        const int row = SelectedList.Strings(i).toInt(&ok);
        if (!ok || row < 0 || row >= rows)
            SelectedList.Delete(i);
    }
}

void TKivDropLabels::SpeedButton2Click(TPersistent*)
{
    // The column count stays between 2 and 10; it starts at 3.
    if (KivVariableList->Columns() < 10)
        KivVariableList->SetColumns(KivVariableList->Columns() + 1);
}

void TKivDropLabels::SpeedButton3Click(TPersistent*)
{
    if (KivVariableList->Columns() > 2)
        KivVariableList->SetColumns(KivVariableList->Columns() - 1);
}

TZeqBand* TKivDropLabels::GetTextBand() const
{
    // The band is looked up by the box's text, not its index. A band renamed or removed since
    // FillComboBoxes therefore gives null, and no captions are made.
    if (!FPage || TextBand->ItemIndex() <= 0)
        return nullptr;
    const QString name = TextBand->Text();
    for (TZeqBand* band : FPage->Bands())
        if (band->Name() == name)
            return band;
    return nullptr;
}

// ---- Undo

void TKivDropLabels::SpeedButton1Click(TPersistent*)
{
    // Deletes every control of the last drop that is still among the page's labels, then leaves
    // the lists empty, so a second click does nothing. The designer is told of a change only when
    // something was deleted.
    if (!FPage)
        return;
    bool changed = false;
    for (auto* list : {&VarLabelList, &TextLabelList, &VarDivList, &TextDivList}) {
        // Each list is copied and cleared before its labels are freed, so anything that edits the
        // lists during a free cannot change the vector being walked.
        const std::vector<TZeqLabel*> items = *list;
        list->clear();
        for (TZeqLabel* label : items)
            if (Contains(FPage->Labels(), label)) {
                DeleteDropped(label);
                changed = true;
            }
    }
    if (changed) {
        IDesigner* designer = PageDesigner ? PageDesigner : FindDesigner(FPage);
        if (designer)
            designer->Modified();
    }
}

void TKivDropLabels::DeleteDropped(TZeqLabel* label)
{
    // Stops tracking the label before freeing it, and takes it out of its band first.
    RemoveFreeNotification(label);
    label->SetParent(nullptr);
    label->Free();
}

// Frees the entries from index k on and erases them. Example: 5 labels with k = 3 free entries 3
// and 4, and 3 stay. With k = 0 the whole list goes.
void TKivDropLabels::DeleteRest(std::vector<TZeqLabel*>& list, size_t k)
{
    for (size_t i = k; i < list.size(); ++i) {
        TZeqLabel* label = list[i];
        list[i] = nullptr;
        if (label)
            DeleteDropped(label);
    }
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

// ---- The drop

void TKivDropLabels::DropLabels(TZeqBand* band, int x, int y)
{
    // Nothing happens without a page, a band or a selected row.
    if (!FPage || !band || SelectedList.Count() == 0)
        return;
    // Controls belong to the page's form: a band of another form takes none.
    if (band->Owner() != FPage->Owner())
        return;
    // Rows whose variable is still on the page, in selection order.
    FSelectedVars.clear();
    // Rows that no longer parse or lie past the list are skipped. So are variables no longer in
    // the page's VarList, so a stale list makes no label for a deleted variable.
    for (int i = 0; i < SelectedList.Count(); ++i) {
        bool ok = false;
        const int row = SelectedList.Strings(i).toInt(&ok);
        if (!ok || row < 0 || row >= KivVariableList->Count())
            continue;
        auto v = dynamic_cast<TZeqVar*>(KivVariableList->Objects(row));
        if (v && Contains(FPage->VarList(), v))
            FSelectedVars.push_back(v);
    }
    if (FSelectedVars.empty())
        return;

    // The designer is found anew for each drop: the hook first, then FindDesigner.
    PageDesigner = KivDropPageDesigner ? KivDropPageDesigner(FPage) : nullptr;
    if (!PageDesigner)
        PageDesigner = FindDesigner(FPage);
    SetReference(VarLabelBand, band);
    SetReference(TextLabelBand, GetTextBand());
    // Either horizontal button gives a row layout; only sbHorizdiv adds dividers. With sbVert down
    // the labels go in a column.
    DropHorz = sbHoriz->Down() || sbHorizdiv->Down();
    TextAbove = sbTop->Down();
    Dividers = sbHorizdiv->Down();
    xDrop = x;
    yDrop = y;

    // Order: create, lay out (which may wrap, shrink or delete), add dividers only when the row
    // was not wrapped, then select and report the change.
    CreateLabels();
    if (!ArrangeLabels())
        CreateDividers();
    SelectComponents();
    if (PageDesigner)
        PageDesigner->Modified();
}

template <typename T> T* TKivDropLabels::NewComponent(TZeqBand* band)
{
    // The new component belongs to the page's form. If naming or parenting throws, it is freed and
    // the exception passes on, so no half-made control is left in the form.
    auto c = new T(FPage->Owner());
    try {
        ZeqAutoSetComponentName(c, c->ClassName().mid(1), false);
        c->SetParent(band);
    } catch (...) {
        c->Free();
        throw;
    }
    Track(c);
    return c;
}

void TKivDropLabels::CreateLabels()
{
    // The last drop is forgotten, not undone.
    for (auto* list : {&TextLabelList, &VarLabelList, &TextDivList, &VarDivList}) {
        for (TZeqLabel* label : *list)
            RemoveFreeNotification(label);
        list->clear();
    }
    for (TZeqVar* v : FSelectedVars) {
        // Captions are made only when a text band is chosen. The layout code treats captions as
        // present only when both lists have the same length.
        if (TextLabelBand) {
            auto caption = NewComponent<TZeqvarlabel>(TextLabelBand);
            TextLabelList.push_back(caption);
            FormatTextLabel(caption, v);
        }
        VarLabelList.push_back(CreateVarLabel(v, VarLabelBand));
    }
}

// For a database variable, or a total over one, the type comes from the field definition through
// TMyField, and format and width come from the field. Otherwise they come from the variable's own
// data type. The reader lives only for this call, so a field it created is freed on return.
TZeqLabel* TKivDropLabels::CreateVarLabel(TZeqVar* v, TZeqBand* band)
{
    if (TZeqDBVar* db = DBVarOf(v)) {
        TMyField reader(db->DataField(), DataSetOf(db));
        TZeqLabel* control = CreateLabel(v, reader.GetDataType());
        ZeqAutoSetComponentName(control, control->ClassName().mid(1), false);
        control->SetParent(band);
        Track(control);
        reader.FormatFieldLabel(control);
        FormatLabelHW(control, v, &reader);
        return control;
    }
    const TZeqDataTypes type = v->GetDataType();
    TZeqLabel* control = CreateLabel(v, type);
    ZeqAutoSetComponentName(control, control->ClassName().mid(1), false);
    control->SetParent(band);
    Track(control);
    FormatVarLabel(control, v, type);
    FormatLabelHW(control, v, nullptr);
    return control;
}

// A total variable always gives a total label, whatever its type. A boolean gives a check label
// with a single border, and blob and graphic give an image label. Everything else gives a plain
// value label.
TZeqLabel* TKivDropLabels::CreateLabel(TZeqVar* v, TZeqDataTypes type)
{
    TComponent* owner = FPage->Owner();
    if (auto total = dynamic_cast<TZeqTotalvar*>(v)) {
        auto label = new TZeqTotalvarLabel(owner);
        label->SetTotalVariable(total);
        return label;
    }
    if (type == dtypeBoolean) {
        auto label = new TZeqCheckLabel(owner);
        label->SetVariable(v);
        label->SetBorderType(btSingle);
        return label;
    }
    if (type == dtypeBlob || type == dtypeGraphic) {
        auto label = new TZeqImageLabel(owner);
        label->SetVariable(v);
        return label;
    }
    auto label = new TZeqvarlabel(owner);
    label->SetVariable(v);
    return label;
}

void TKivDropLabels::FormatVarLabel(TZeqLabel* control, TZeqVar* v, TZeqDataTypes type)
{
    // Totals get a two-decimal number format. Labels of any other kind than a value label are left
    // as made.
    if (auto total = dynamic_cast<TZeqTotalvarLabel*>(control)) {
        total->DataFormat().SetFloatFormat(ffNumber);
        total->DataFormat().SetDigits(2);
        return;
    }
    auto label = dynamic_cast<TZeqvarlabel*>(control);
    if (!label)
        return;
    switch (type) {
    case dtypeFloat:
        label->DataFormat().SetFloatFormat(ffNumber);
        label->DataFormat().SetDigits(2);
        label->SetHorizontalAlign(laRight);
        break;
    case dtypeInteger:
        label->DataFormat().SetFloatFormat(ffNumber);
        label->SetHorizontalAlign(laRight);
        break;
    case dtypeDateTime: label->DataFormat().SetDisplayFormat(QStringLiteral("ddddd")); break;
    case dtypeMemo:
        label->SetWrapText(true);
        label->SetStretch(true);
        break;
    default: break;
    }
}

// Measures text in font on an information device context at ppi in both directions. Empty text, or
// a context that cannot be made, gives 0.
int TKivDropLabels::TextWidth(const TFont& font, int ppi, const QString& text) const
{
    if (text.isEmpty())
        return 0;
    HDC dc = CreateInfoDC(ppi, ppi);
    if (!dc)
        return 0;
    int width = 0;
    {
        TCanvas canvas;
        canvas.Font().Assign(font);
        canvas.SetHandle(dc);
        width = canvas.TextExtent(text).cx;
        // The handle is taken off the canvas before the canvas ends and before the context is
        // deleted.
        canvas.SetHandle(nullptr);
    }
    DeleteDC(dc);
    return width;
}

void TKivDropLabels::FormatTextLabel(TZeqLabel* caption, TZeqVar* v)
{
    // The caption text is the field's display label if there is one, else the data field name,
    // else the variable name.
    QString text;
    if (auto db = dynamic_cast<TZeqDBVar*>(v)) {
        TMyField reader(db->DataField(), DataSetOf(db));
        if (reader.Field)
            text = reader.Field->DisplayLabel();
        if (text.isEmpty())
            text = db->DataField();
    }
    TZeqBand* band = caption->Band();
    if (band)
        caption->SetFont(band->Font());
    if (text.isEmpty())
        text = v->Name();
    caption->SetCaption(text);
    // Example: a band font height of -11 gives a caption 17 high. The width is the text's width
    // plus 15.
    const int height = band ? std::abs(band->Font().Height()) + 6 : caption->Height();
    const int width = TextWidth(caption->Font(), caption->PixelsPerInch(), text) + 15;
    caption->SetBounds(caption->Left(), caption->Top(), width, height);
}

// Sizes the control by its kind, in this order. A wrapping label is two inches wide (192 at 96
// ppi); an image label is one inch square; a check label is 12 by 12. A field-backed label is the
// field's display width times the width of X. A string, number or boolean value label is widened
// to its current value's text. Anything else is one inch wide. The wrap test comes first, so a
// memo field gets two inches rather than its display width.
void TKivDropLabels::FormatLabelHW(TZeqLabel* control, TZeqVar* v, const TMyField* reader)
{
    TZeqBand* band = control->Band();
    const int height = band ? std::abs(band->Font().Height()) + 6 : control->Height();
    int width = control->Width();
    int h = height;
    const int ppi = PixelsPerInch();
    auto varLabel = dynamic_cast<TZeqvarlabel*>(control);
    if (varLabel && varLabel->WrapText()) {
        width = 2 * ppi;
    } else if (dynamic_cast<TZeqImageLabel*>(control)) {
        width = h = ppi;
    } else if (dynamic_cast<TZeqCheckLabel*>(control)) {
        width = h = 12;
    } else if (reader && reader->Field) {
        // A field's display width comes from outside: the product is held
        // to the largest coordinate a page can carry.
        const int64_t w = int64_t(std::max(reader->Field->DisplayWidth(), 0)) *
                          TextWidth(control->Font(), control->PixelsPerInch(), QStringLiteral("X"));
        // Example: a display width of 10 with X 7 pixels wide gives 70. A negative display width
        // counts as 0, and the product never passes 32767.
        width = int(std::min<int64_t>(w, MaxLabelWidth));
    } else if (varLabel) {
        const TZeqDataTypes type = v ? v->GetDataType() : dtypeUnknown;
        if (type == dtypeString || type == dtypeFloat || type == dtypeInteger || type == dtypeBoolean) {
            QString text;
            try {
                text = varLabel->GetDataNow();
            } catch (const Exception&) {
                // A variable that cannot give its value yet keeps the width.
            }
            // Only widens: a value narrower than the label keeps the label's width.
            width = std::max(width, TextWidth(Font(), ppi, text));
        }
    } else {
        width = ppi;
    }
    control->SetBounds(control->Left(), control->Top(), width, h);
}

// ---- Layout

int TKivDropLabels::PageWidth() const { return FPage ? FPage->getpagewidth() : 0; }

// Places labels from the drop point. In a row, each label follows the previous with a gap of 10.
// In a column, each goes 5 below the last value label. Captions in another band take the value
// label's position in their own band. Captions in the same band go either above the value with a
// gap of 2, or to its left, right-aligned. When wrap is set, a label that would pass the page
// width starts a new row 5 below the lowest bottom so far; the first label of a row never wraps.
void TKivDropLabels::Arrange(bool wrap)
{
    const bool captions = TextLabelBand != nullptr && TextLabelList.size() == VarLabelList.size();
    const bool sameBand = captions && TextLabelBand == VarLabelBand;
    const int pageWidth = PageWidth();
    int x = xDrop, y = yDrop;
    int rowBottom = y;
    for (size_t i = 0; i < VarLabelList.size(); ++i) {
        TZeqLabel* c = VarLabelList[i];
        TZeqLabel* t = captions ? TextLabelList[i] : nullptr;
        auto place = [](TZeqLabel* l, int left, int top) { l->SetBounds(left, top, l->Width(), l->Height()); };
        if (DropHorz) {
            if (wrap && x > xDrop) {
                // With left captions in the same band, the test counts caption, value and the gap
                // of 2. Example: page 600, x 440, widths 100 and 80: 440 + 182 passes 600, so the
                // label wraps.
                const int tested = sameBand && !TextAbove ? c->Width() + t->Width() + 2 : c->Width();
                if (x + tested > pageWidth) {
                    x = xDrop;
                    y = rowBottom + 5;
                }
            }
            if (!captions) {
                place(c, x, y);
                x += c->Width() + 10;
                rowBottom = std::max(rowBottom, Bottom(c));
            } else if (!sameBand) {
                place(c, x, y);
                place(t, x, y);
                x += std::max(c->Width(), t->Width()) + 10;
                rowBottom = std::max(rowBottom, Bottom(c));
            } else if (TextAbove) {
                place(t, x, y);
                place(c, x, y + t->Height() + 2);
                x += std::max(c->Width(), t->Width()) + 10;
                rowBottom = std::max(rowBottom, y + t->Height() + c->Height() + 2);
            } else {
                t->SetHorizontalAlign(laRight);
                place(t, x, y);
                c->SetHorizontalAlign(laLeft);
                place(c, t->Left() + t->Width() + 2, y);
                x = Right(c) + 10;
                rowBottom = std::max(rowBottom, Bottom(c));
            }
        } else {
            if (!captions) {
                place(c, x, y);
            } else if (!sameBand) {
                place(c, x, y);
                place(t, x, y);
            } else if (TextAbove) {
                place(t, x, y);
                place(c, x, Bottom(t) + 2);
            } else {
                c->SetHorizontalAlign(laLeft);
                place(c, x, y);
                t->SetHorizontalAlign(laRight);
                // In a column, left captions end 3 pixels left of the drop point.
                place(t, x - t->Width() - 3, y);
            }
            y = Bottom(c) + 5;
        }
    }
}

// Returns true only when the user chose to wrap; DropLabels then adds no dividers. Bands grow to
// fit whatever choice was made.
bool TKivDropLabels::ArrangeLabels()
{
    Arrange(false);
    const bool wrapped = DropHorz ? CheckWidth() : false;
    AdjustBandHeight();
    return wrapped;
}

bool TKivDropLabels::CheckWidth()
{
    // Asks only when there are at least two labels and the last one's right edge passes the page
    // width.
    if (VarLabelList.size() < 2 || Right(VarLabelList.back()) <= PageWidth())
        return false;
    const TKivFastChoice choice = KivDropFastAsk ? KivDropFastAsk() : KivFastAsk();
    switch (choice) {
    case fcWrap: Arrange(true); return true;
    case fcShrink: ShrinkLabels(); return false;
    // Keeps the labels up to the last one whose right edge fits, and frees the rest along with
    // their captions. Example: rights of 200, 420 and 640 on a 600 page give k = 2, so the third
    // label goes. If none fits, k = 0 and all go.
    case fcDelete: {
        size_t k = 0;
        for (size_t i = VarLabelList.size(); i-- > 0;)
            if (Right(VarLabelList[i]) <= PageWidth()) {
                k = i + 1;
                break;
            }
        DeleteRest(VarLabelList, k);
        DeleteRest(TextLabelList, k);
        return false;
    }
    case fcIgnore: return false;
    // Cancel, or any unknown answer, frees every label and caption of this drop.
    case fcCancel:
    default:
        DeleteRest(VarLabelList, 0);
        DeleteRest(TextLabelList, 0);
        return false;
    }
}

// Scales each label except check labels by f = 1 - overrun / sum of their widths. Example: a sum
// of 800 and a last right edge of 900 on a 600 page give f = 0.625, so a label 200 wide becomes
// 125. Below 0.25, f becomes 0 and every label takes the minimum. Lefts are laid out again from
// xDrop with a gap of 10, and tops are unchanged.
void TKivDropLabels::ShrinkLabels()
{
    if (VarLabelList.empty())
        return;
    int sum = 0;
    for (TZeqLabel* c : VarLabelList)
        if (!dynamic_cast<TZeqCheckLabel*>(c))
            sum += c->Width();
    // Only check boxes: nothing can shrink.
    if (sum <= 0)
        return;
    const int over = Right(VarLabelList.back()) - PageWidth();
    float f = 1.0f - float(over) / float(sum);
    if (f < 0.25f)
        f = 0;
    else if (f > 1)
        f = 1;
    const bool captions = TextLabelBand != nullptr && TextLabelList.size() == VarLabelList.size();
    const bool leftCaptions = captions && TextLabelBand == VarLabelBand && !TextAbove;
    // The minimum is half an inch (48 at 96 ppi). A label raised to it carries the difference,
    // which is taken off the next label's target.
    const int minimum = PixelsPerInch() / 2;
    int x = xDrop, carry = 0;
    for (size_t i = 0; i < VarLabelList.size(); ++i) {
        TZeqLabel* c = VarLabelList[i];
        if (captions) {
            TZeqLabel* t = TextLabelList[i];
            t->SetBounds(x, t->Top(), t->Width(), t->Height());
            // Left captions in the same band push their value label right by the caption's width
            // plus 2.
            if (leftCaptions)
                x += t->Width() + 2;
        }
        int width = c->Width();
        if (!dynamic_cast<TZeqCheckLabel*>(c)) {
            const int target = int(std::trunc(float(width) * f)) - carry;
            if (target < minimum) {
                width = minimum;
                carry = minimum - target;
            } else {
                width = target;
                carry = 0;
            }
        }
        c->SetBounds(x, c->Top(), width, c->Height());
        x += width + 10;
    }
}

void TKivDropLabels::AdjustBandHeight()
{
    // A band only grows, to the lowest bottom of its labels. A band with no labels from this drop
    // is left alone.
    auto grow = [](TZeqBand* band, const std::vector<TZeqLabel*>& list) {
        if (!band || list.empty())
            return;
        int bottom = 0;
        for (TZeqLabel* l : list)
            bottom = std::max(bottom, Bottom(l));
        if (bottom > band->Height())
            band->SetBounds(band->Left(), band->Top(), band->Width(), bottom);
    };
    grow(TextLabelBand, TextLabelList);
    grow(VarLabelBand, VarLabelList);
}

// Adds one divider per gap, 4 to the left of each value label after the first. In a shared band it
// goes left of the caption instead. With a separate caption band, a second divider goes there.
void TKivDropLabels::CreateDividers()
{
    if (!DropHorz || !Dividers || !VarLabelBand)
        return;
    const bool captions = TextLabelBand != nullptr && TextLabelList.size() == VarLabelList.size();
    for (size_t i = 1; i < VarLabelList.size(); ++i) {
        TZeqLabel* c = VarLabelList[i];
        auto divider = NewComponent<TZeqVerticalDivider>(VarLabelBand);
        VarDivList.push_back(divider);
        divider->SetBounds(c->Left() - 4, 0, 0, 0);
        if (!captions)
            continue;
        if (TextLabelBand == VarLabelBand) {
            divider->SetBounds(TextLabelList[i]->Left() - 4, 0, 0, 0);
        } else {
            auto second = NewComponent<TZeqVerticalDivider>(TextLabelBand);
            TextDivList.push_back(second);
            second->SetBounds(c->Left() - 4, 0, 0, 0);
        }
    }
}

void TKivDropLabels::SelectComponents()
{
    if (!PageDesigner)
        return;
    std::vector<TPersistent*> selection(VarLabelList.begin(), VarLabelList.end());
    selection.insert(selection.end(), VarDivList.begin(), VarDivList.end());
    // Captions and their dividers join the selection only when they share the value labels' band.
    if (TextLabelBand && TextLabelBand == VarLabelBand) {
        selection.insert(selection.end(), TextLabelList.begin(), TextLabelList.end());
        selection.insert(selection.end(), TextDivList.begin(), TextDivList.end());
    }
    PageDesigner->SetSelections(selection);
}

// ---- For the design overlay

TKivDropLabels* KivShowDropLabels(TKivDropLabels*& window, TZeqPage* page)
{
    // The window is made once and kept in the caller's pointer. Each call sets the page and
    // refills both boxes. It is placed beside the page only when hidden, so a window already shown
    // keeps its place.
    if (!window)
        window = new TKivDropLabels(&Application());
    window->SetPage(page);
    window->FillComboBoxes();
    if (!window->Visible())
        PlaceBeside(window, page);
    window->Show();
    return window;
}

bool KivDropAccepts(const TKivDropLabels* window, const TPersistent* source)
{
    // Accepts only drags that start in this window's variable list.
    return window && source && source == window->SList;
}

bool KivDropOnBand(TKivDropLabels* window, TPersistent* source, TZeqBand* band, int x, int y)
{
    if (!KivDropAccepts(window, source) || !band)
        return false;
    // Returns true for any accepted drop, even when DropLabels makes nothing, for example because
    // the selected variables have gone from the page.
    window->DropLabels(band, x, y);
    return true;
}

TForm* KivDropLabelsCreate(TZeqPage* page)
{
    // The window is not filled here: the list stays empty until KivDropLabelsFillComboBoxes is
    // called.
    auto window = new TKivDropLabels(&Application());
    window->SetPage(page);
    return window;
}

void KivDropLabelsFillComboBoxes(TForm* window)
{
    // A form of any other class is ignored here, and gives null in KivDropLabelsSList.
    if (auto w = dynamic_cast<TKivDropLabels*>(window))
        w->FillComboBoxes();
}

TPersistent* KivDropLabelsSList(TForm* window)
{
    auto w = dynamic_cast<TKivDropLabels*>(window);
    return w ? w->SList : nullptr;
}

void KivDropLabelsDrop(TForm* window, TZeqBand* band, int x, int y)
{
    if (auto w = dynamic_cast<TKivDropLabels*>(window))
        w->DropLabels(band, x, y);
}

} // namespace kiv
