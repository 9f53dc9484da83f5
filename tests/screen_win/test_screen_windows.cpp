// The designer's own windows on the X server, driven by a person's keys and
// looked at on their pixels: the data control centre with many guides and
// variables, its help window, the fast label window and the band manager.
#include "ddata/DDataFixture.h"
#include "designer/KivDrop.h"
#include "designer/PageMan.h"
#include "designer/ZeqReg.h"
#include "platform/design/DesignIntf.h"
#include "designer/ZeqVHelp.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace kiv;

namespace {

bool Dark(QRgb c) { return qRed(c) < 110 && qGreen(c) < 110 && qBlue(c) < 110; }
bool Ink(QRgb c) { return qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200; }

// The rows of Rect holding ink: first and last (an empty pair for none).
std::pair<int, int> InkRows(const QImage& image, const QRect& rect)
{
    const QList<int> rows = kivtest::RowsWith(image, rect, Ink);
    if (rows.isEmpty())
        return {-1, -1};
    return {rows.front(), rows.back()};
}

// The columns from First to Last (clipped to the image) holding dark ink.
std::vector<int> InkColumns(const QImage& image, int first, int last)
{
    std::vector<int> columns;
    for (int x = std::max(first, 0); x <= std::min(last, image.width() - 1); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (Dark(image.pixel(x, y))) {
                columns.push_back(x);
                break;
            }
    return columns;
}

// The row's rectangle of a draw list in its widget.
QRect RowRect(TDrawListBox* list, int index)
{
    const TRect r = list->ItemRect(index);
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// True when the row lies wholly inside the list's row area.
bool Shown(TDrawListBox* list, int index)
{
    const TRect c = list->ClientRect();
    const TRect r = list->ItemRect(index);
    return r.Top >= 0 && r.Bottom <= c.Bottom && r.Left >= 0 && r.Right <= c.Right;
}

// ---- Data control centre

struct TBigCentre : ddatatest::TDCFixture {
    TBigCentre()
    {
        QStringList fields;
        for (int i = 0; i < 40; ++i)
            fields << QStringLiteral("Field%1").arg(i, 2, 10, QLatin1Char('0'));
        for (int g = 0; g < 13; ++g) {
            TDataSource* source = AddSource(QStringLiteral("Source%1").arg(g, 2, 10, QLatin1Char('0')),
                                            g == 0 ? fields : QStringList{QStringLiteral("A")});
            AddGuide(source, g != 0);
        }
        for (int i = 0; i < 40; ++i) {
            auto v = new TZeqExprVar(F.Form);
            v->SetName(QStringLiteral("ExprVar%1").arg(i, 2, 10, QLatin1Char('0')));
            v->SetParent(Page());
            v->SetId(vidExprVar);
            v->SetDataType(dtypeFloat);
            v->SetUpdateLevel(F.Detail->UpdateLevel());
        }
        DC->UpdateVars();
        DC->RefreshLists();
        DC->Show();
        EXPECT_TRUE(kivtest::ShowOnScreen(DC->Widget())) << "the data control centre is not shown";
    }
};

TEST(ScreenWindows, DataCentreRowsAreReachedByKeysAndScrolling)
{
    TBigCentre t;
    ASSERT_EQ(t.DC->ExprVarList->Count(), 40);
    ASSERT_EQ(int(t.DC->DsgList.size()), 13);
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(t.DC->Widget()), QStringLiteral("win_centre_top"));

    // Every list holding more rows than it shows has a scroll bar.
    for (TDrawListBox* list : {t.DC->ExprVarList}) {
        SCOPED_TRACE(list->Name().toStdString());
        EXPECT_LT(list->PageRows(), list->Count());
        QScrollBar* bar = list->Widget()->findChild<QScrollBar*>();
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isVisible());
        // Down to the last row, one key at a time: it comes into view.
        list->Widget()->setFocus();
        QTest::keyClick(list->Widget(), Qt::Key_Down);
        EXPECT_EQ(list->ItemIndex(), 0);
        for (int i = 1; i < list->Count(); ++i) {
            QTest::keyClick(list->Widget(), Qt::Key_Down);
            ASSERT_EQ(list->ItemIndex(), i);
            ASSERT_TRUE(Shown(list, i)) << i;
        }
        EXPECT_GT(list->TopIndex(), 0);
        QTest::keyClick(list->Widget(), Qt::Key_Home);
        EXPECT_EQ(list->TopIndex(), 0);
        // The scroll bar brings the last row into view.
        bar->setValue(bar->maximum());
        EXPECT_TRUE(Shown(list, list->Count() - 1));
        // Shift+End selects from the caret row to the end.
        QTest::keyClick(list->Widget(), Qt::Key_End, Qt::ShiftModifier);
        EXPECT_EQ(list->SelCount(), list->Count());
    }
    ASSERT_TRUE(kivtest::Handled());
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(t.DC->Widget()), QStringLiteral("win_centre_scrolled"));

    // The guide grid: its last row is reached by End and selected.
    TDrawGrid* grid = t.DC->DataSourceList;
    EXPECT_LT(grid->VisibleRows(), 13);
    grid->Widget()->setFocus();
    QTest::keyClick(grid->Widget(), Qt::Key_End);
    EXPECT_EQ(grid->Row(), 12);
    EXPECT_EQ(t.DC->GetFullDSName(), QStringLiteral("Source12Source"));
    EXPECT_GE(grid->TopRow(), 13 - grid->VisibleRows());
    QTest::keyClick(grid->Widget(), Qt::Key_Home);
    EXPECT_EQ(grid->Row(), 0);
    EXPECT_EQ(grid->TopRow(), 0);
    QTest::keyClick(grid->Widget(), Qt::Key_PageDown);
    EXPECT_GT(grid->Row(), 0);

    // The first guide defines no variables: its 40 fields are available,
    // in two columns, the last reached by End.
    QTest::keyClick(grid->Widget(), Qt::Key_Home);
    TDrawListBox* fields = t.DC->flist;
    ASSERT_EQ(fields->Count(), 40);
    const int rows = fields->RowsPerColumn();
    ASSERT_LT(rows, 40);
    EXPECT_EQ(fields->ItemRect(rows).Top, fields->ItemRect(0).Top);
    EXPECT_GT(fields->ItemRect(rows).Left, fields->ItemRect(0).Left);
    fields->Widget()->setFocus();
    QTest::keyClick(fields->Widget(), Qt::Key_End);
    EXPECT_EQ(fields->ItemIndex(), 39);
    EXPECT_TRUE(Shown(fields, 39));
    ASSERT_TRUE(kivtest::Handled());
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(t.DC->Widget()), QStringLiteral("win_centre_fields"));
}

TEST(ScreenWindows, DataCentreColumnsShareOneFont)
{
    TBigCentre t;
    TDrawListBox* list = t.DC->ExprVarList;
    list->ClearSelection();
    list->SetTopIndex(0);
    ASSERT_TRUE(kivtest::Handled());
    const QImage shot = kivtest::GrabFromScreen(list->Widget());
    kivtest::SaveScreenshot(shot, QStringLiteral("win_centre_expr"));
    // The first letter of each column of the first row: "E" of the name,
    // "D" of the level, "F" of "Fill in OnGetData event.", "F" of "Float".
    const QRect row = RowRect(list, 0);
    std::vector<int> starts;
    for (TControl* header : {static_cast<TControl*>(t.DC->ExprLabel), static_cast<TControl*>(t.DC->ExprLevelLabel),
                             static_cast<TControl*>(t.DC->ExprEventLabel), static_cast<TControl*>(t.DC->ExprTypeLabel)})
        starts.push_back(header->Left());
    ASSERT_EQ(starts.size(), 4u);
    std::vector<std::pair<int, int>> letters;
    for (int start : starts) {
        const auto ink = InkRows(shot, QRect(start + 2, row.top(), 6, row.height()));
        ASSERT_GE(ink.first, 0) << start;
        letters.push_back(ink);
    }
    // Capitals of one font: the same top, the same height, within the row.
    for (size_t i = 1; i < letters.size(); ++i) {
        EXPECT_EQ(letters[i].first, letters[0].first) << i;
        EXPECT_EQ(letters[i].second - letters[i].first, letters[0].second - letters[0].first) << i;
    }
    EXPECT_LE(letters[0].second - letters[0].first + 1, 11);  // an 11-pixel Arial, not the stock font
}

// The captions of each header stand over their columns, left to right, each
// whole, whether or not the list or the grid holds rows.
TEST(ScreenWindows, DataCentreCaptionsStandWholeOverTheirColumns)
{
    for (int c = 0; c < 2; ++c) {
        std::unique_ptr<ddatatest::TDCFixture> centre;
        if (c == 0) {
            centre = std::make_unique<TBigCentre>();  // rows everywhere but in the total list
        } else {
            centre = std::make_unique<ddatatest::TDCFixture>();  // nothing at all
            centre->DC->UpdateVars();
            centre->DC->RefreshLists();
            centre->DC->Show();
            ASSERT_TRUE(kivtest::ShowOnScreen(centre->DC->Widget())) << "the data control centre is not shown";
        }
        TZeqDSVariableOptions* dc = centre->DC;
        SCOPED_TRACE(c == 0 ? "with rows" : "empty");
        const struct {
            TPanel* Header;
            std::vector<TLabel*> Captions;
            TControl* Below;  // the list or grid whose columns they name
        } headers[] = {
            {dc->DataSourceListPanel, {dc->AutoLabel, dc->DataSourceLabel, dc->DSLevelLabel}, dc->DataSourceList},
            {dc->ExprVarPanel, {dc->ExprLabel, dc->ExprLevelLabel, dc->ExprEventLabel, dc->ExprTypeLabel},
             dc->ExprVarList},
            {dc->TotalVarPanel, {dc->TotalLabel, dc->totalLevelLabel, dc->TotalVariableLabel}, dc->TotalVarList},
            {dc->Panel5, {dc->DBLabel, dc->DBSourceLabel, dc->DBFieldLabel, dc->DBLevelLabel}, dc->DBVarList},
        };
        for (const auto& h : headers) {
            SCOPED_TRACE(h.Header->Name().toStdString());
            const QImage shot = kivtest::GrabFromScreen(h.Header->Widget());
            kivtest::SaveScreenshot(shot, QStringLiteral("win_centre_header_%1_%2").arg(c).arg(h.Header->Name()));
            for (size_t i = 0; i < h.Captions.size(); ++i) {
                TLabel* label = h.Captions[i];
                SCOPED_TRACE(label->Caption().toStdString());
                const int advance = QFontMetrics(label->Widget()->font()).horizontalAdvance(label->Caption());
                const int end = label->Left() + advance;
                // over the list's width, clear of the next caption
                EXPECT_LE(end, h.Below->Width());
                if (i + 1 < h.Captions.size()) {
                    EXPECT_LT(end, h.Captions[i + 1]->Left());
                }
                // drawn whole: ink runs to the caption's last letter
                const std::vector<int> ink = InkColumns(shot, label->Left(), end + 8);
                if (ink.empty()) {
                    ADD_FAILURE() << "no ink";
                    continue;
                }
                EXPECT_GE(ink.back(), end - 4);
                EXPECT_LE(ink.front(), label->Left() + 4);
            }
        }
    }
}

TEST(ScreenWindows, DataCentreWaitsApplicationModally)
{
    ddatatest::TDCFixture t;
    QStringList fields;
    for (int i = 0; i < 120; ++i)
        fields << QStringLiteral("F%1").arg(i);
    t.AddGuide(t.AddSource(QStringLiteral("Wide"), fields));
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* modal = nullptr;
    kivtest::WhenShown([&] { return t.DC->Widget(); }, [&](QWidget*) {
        modality = t.DC->Widget()->windowModality();
        modal = QApplication::activeModalWidget();
        kivtest::SaveScreenshot(kivtest::GrabFromScreen(t.DC->Widget()), QStringLiteral("win_centre_modal"));
        t.DC->Button1->Click();
    });
    QTimer::singleShot(30000, t.DC->Widget(), [&] { t.DC->SetModalResult(mrAbort); });
    EXPECT_FALSE(OpenDataControlCenter(t.DC));
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_EQ(modal, t.DC->Widget());
    EXPECT_FALSE(t.DC->Visible());
}

// ---- Help window

TEST(ScreenWindows, HelpWindowScrollsToEveryLineAndClosesOnEnterAndEsc)
{
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(key);
        auto help = new TZeqVarHelp(&Application());
        auto memo = qobject_cast<QPlainTextEdit*>(help->Memo1->Widget());
        ASSERT_TRUE(memo);
        EXPECT_EQ(memo->document()->blockCount(), 53);
        EXPECT_EQ(help->Memo1->Lines().size(), 53);
        bool lastShown = false;
        kivtest::WhenShown([&] { return help->Widget(); }, [&](QWidget*) {
            // The last line is reached by scrolling.
            memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
            kivtest::Handled();
            QTextCursor end(memo->document());
            end.movePosition(QTextCursor::End);
            const QRect box = memo->cursorRect(end);
            lastShown = box.bottom() <= memo->viewport()->height() && box.top() >= 0;
            kivtest::SaveScreenshot(kivtest::GrabFromScreen(help->Widget()), QStringLiteral("win_help_end"));
            QTest::keyClick(memo, Qt::Key(key));
        });
        // Should the key be lost, the window still ends (with another answer).
        QTimer::singleShot(30000, help->Widget(), [&] { help->SetModalResult(mrAbort); });
        const int result = help->ShowModal();
        EXPECT_TRUE(lastShown);
        EXPECT_EQ(result, mrOk);
        EXPECT_FALSE(help->Visible());
        help->Free();
    }
}

// ---- Fast label window

TEST(ScreenWindows, FastLabelWindowShowsEveryVariableAndToolButton)
{
    auto form = new TForm(nullptr);
    form->SetName(QStringLiteral("Designed"));
    form->SetDesigning(true);
    auto report = new TZeqReport(form);
    report->SetName(QStringLiteral("Report"));
    report->SetParent(form);
    Application().ProcessMessages();
    Application().ProcessMessages();
    TZeqPage* page = report->Pages().at(0);
    for (int i = 0; i < 8; ++i) {
        auto v = new TZeqExprVar(form);
        v->SetName(QStringLiteral("Variable%1").arg(i));
        v->SetParent(page);
        v->SetId(vidExprVar);
    }
    TKivDropLabels* window = nullptr;
    KivShowDropLabels(window, page);
    ASSERT_TRUE(window);
    window->VariableSelection->Choose(1);
    TDrawListBox* list = window->KivVariableList;
    ASSERT_EQ(list->Count(), 8);
    ASSERT_TRUE(kivtest::ShowOnScreen(window->Widget())) << "the fast label window is not shown";
    const QImage shot = kivtest::GrabFromScreen(window->Widget());
    kivtest::SaveScreenshot(shot, QStringLiteral("win_fastlabels"));

    // Every row shown, no scroll bar needed.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Shown(list, i)) << i;
    const QPoint listAt = list->Widget()->mapTo(window->Widget(), QPoint(0, 0));
    for (int i = 0; i < 8; ++i) {
        const QRect r = RowRect(list, i).translated(listAt);
        EXPECT_GT(kivtest::CountDark(shot, r), 10) << i;
    }
    // Every tool button carries a picture.
    for (TToolButton* b : {window->sbHoriz, window->sbHorizdiv, window->sbVert, window->sbTop, window->sbLeft,
                            window->SpeedButton1, window->SpeedButton2, window->SpeedButton3}) {
        SCOPED_TRACE(b->Name().toStdString());
        const QPoint at = b->Widget()->mapTo(window->Widget(), QPoint(0, 0));
        const QRect inner(at.x() + 2, at.y() + 2, b->Width() - 4, b->Height() - 4);
        EXPECT_GT(kivtest::CountDark(shot, inner), 4);
        EXPECT_FALSE(b->Glyph().Empty());
    }
    // The keyboard walks the list; Shift extends the selection.
    list->Widget()->setFocus();
    QTest::keyClick(list->Widget(), Qt::Key_Home);
    QTest::keyClick(list->Widget(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(list->ItemIndex(), 7);
    EXPECT_EQ(list->SelCount(), 8);
    EXPECT_EQ(window->SelectedList.Count(), 8);
    // A group's buttons are exclusive.
    window->sbVert->Click();
    EXPECT_TRUE(window->sbVert->Down());
    EXPECT_FALSE(window->sbHoriz->Down());
    window->Free();
    form->Free();
}

// ---- Band manager

// A designed form with one report under a headless form designer.
struct TDesigned {
    TDesigned()
    {
        ClearDesignRegistry();
        Register();
        Form = new TForm(nullptr);
        Form->SetName(QStringLiteral("Designed"));
        Host = std::make_unique<TDesignHost>(Form);
        auto report = new TZeqReport(Form);
        report->SetName(QStringLiteral("Report"));
        report->SetParent(Form);
        Application().ProcessMessages();
        Application().ProcessMessages();
        Page = dynamic_cast<TZeqGrouppage*>(report->Pages().front());
    }
    ~TDesigned()
    {
        Host.reset();
        Form->Free();
        Application().ProcessMessages();
        ClearDesignRegistry();
    }
    TZeqPageManager* Manager()
    {
        if (!Page->PageManager())
            GetComponentEditor(Page, Host.get());
        return dynamic_cast<TZeqPageManager*>(Page->PageManager());
    }
    TForm* Form = nullptr;
    std::unique_ptr<TDesignHost> Host;
    TZeqGrouppage* Page = nullptr;
};

TEST(ScreenWindows, BandManagerDrawsTheTreeLinesOnEveryRow)
{
    TDesigned d;
    ASSERT_TRUE(d.Page);
    TZeqPageManager* m = d.Manager();
    ASSERT_TRUE(m);
    m->UpdateLists();
    m->GroupAddClick();
    m->GroupAddClick();
    // A sub band below the detail band.
    m->BandList->SetItemIndex(m->BandList->IndexOfObject(d.Page->Detail()));
    m->BandListClick();
    m->Below1->Click();
    m->UpdateLists();
    m->Show();
    ASSERT_TRUE(kivtest::ShowOnScreen(m->Widget())) << "the band manager is not shown";
    m->BandList->SetItemIndex(-1);
    ASSERT_TRUE(kivtest::Handled());
    const QImage shot = kivtest::GrabFromScreen(m->BandList->Widget());
    kivtest::SaveScreenshot(shot, QStringLiteral("win_bandmanager"));

    const auto& groups = d.Page->Groups();
    ASSERT_EQ(groups.size(), 2u);
    TZeqBand* outerHead = groups[0]->Header();
    TZeqBand* innerHead = groups[1]->Header();
    TZeqBand* innerFoot = groups[1]->Footer();
    TZeqBand* outerFoot = groups[0]->Footer();
    TZeqBand* detail = d.Page->Detail();
    TDrawListBox* list = m->BandList;
    const int rOuterHead = list->IndexOfObject(outerHead), rInnerHead = list->IndexOfObject(innerHead),
              rDetail = list->IndexOfObject(detail), rInnerFoot = list->IndexOfObject(innerFoot),
              rOuterFoot = list->IndexOfObject(outerFoot);
    ASSERT_TRUE(rOuterHead < rInnerHead && rInnerHead < rDetail && rDetail < rInnerFoot && rInnerFoot < rOuterFoot);
    // A full-height line at a column of a row.
    auto fullLine = [&](int row, int column) {
        const QRect r = RowRect(list, row);
        return kivtest::CountPixels(shot, QRect(column, r.top(), 1, r.height()), Dark) == r.height();
    };
    // The outer group's line at column 5 on every row between its header and
    // footer, the inner group's at column 15 between its own.
    for (int row = rOuterHead + 1; row < rOuterFoot; ++row)
        EXPECT_TRUE(fullLine(row, 5)) << row;
    for (int row = rInnerHead + 1; row < rInnerFoot; ++row)
        EXPECT_TRUE(fullLine(row, 15)) << row;
    // Nothing passes the detail band's column on its sub band's row.
    const int rSub = rDetail + 1;
    ASSERT_TRUE(dynamic_cast<TZeqSubBand*>(list->Objects(rSub)));
    EXPECT_FALSE(fullLine(rSub, 25));
    // Outside the groups no line passes.
    EXPECT_FALSE(fullLine(rOuterFoot + 1, 5));
    m->Hide();
}

} // namespace
