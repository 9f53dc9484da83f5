// The band manager on a real report page: adding, deleting, moving and
// re-attaching bands and groups, checked on the page's band order and
// components, and the form designer told each time.
#include "DesignedReport.h"

#include "designer/ZeqVOpt.h"

#include "output/KivUtil.h"
#include "platform/data/MemDataSet.h"
#include "platform/gdi/Gdi.h"
#include "report/KivPage.h"
#include "report/ZeqCtrl.h"

#include <QRegularExpression>
#include <algorithm>

using namespace dcoretest;

namespace {

// A band or group as an ancestor form introduced it.
template <typename T> struct TInherited : T {
    // Exposes the protected state flag so a test can mark a band or group as coming from an
    // ancestor after it is created and attached.
    explicit TInherited(TComponent* owner) : T(owner) {}
    void MarkAncestor() { this->SetComponentStateFlag(csAncestor, true); }
};

// The band manager is made the way a double click makes it, and then shown. The modified count is
// reset so that each test counts only its own actions.
struct TManaged : TDesigned {
    TManaged()
    {
        M = Manager();
        M->Show();
        Host->ResetModified();
    }
    ~TManaged() { M->Hide(); }

    // UpdateLists runs first so that bands added since the last refresh are in the list. The
    // assertion fails if the band has no row, because IndexOfObject then gives -1. The click
    // handler then applies the selection as a mouse click would.
    void Select(TZeqBand* band)
    {
        M->UpdateLists();
        M->BandList->SetItemIndex(M->BandList->IndexOfObject(band));
        ASSERT_GE(M->BandIndex(), 0) << band->Name().toStdString();
        M->BandListClick();
    }
    void SelectGroup(int row)
    {
        M->grouplist->SetItemIndex(row);
        M->grouplistClick();
    }
    // Runs the popup's enabling for the band, then clicks the item.
    void Click(TZeqBand* band, TMenuItem* item)
    {
        // A null band clears the row selection, which is the state in which only overlays can be
        // added.
        if (band)
            Select(band);
        else
            M->BandList->SetItemIndex(-1);
        // Popup runs the enabling of every item. The assertion keeps a test from silently clicking
        // a disabled item, whose click does nothing.
        M->BandListPopup->Popup(0, 0);
        ASSERT_TRUE(item->Enabled()) << item->Name().toStdString();
        item->Click();
    }
    // Looks the name up among the form's components; it gives null if the name is missing or is
    // not a band.
    TZeqBand* Band(const QString& name) { return dynamic_cast<TZeqBand*>(Form->FindComponent(name)); }
    // The data band submenu's entries are built when the popup opens, and tag chooses one of them:
    // entry 0 is "No DataSource", and later entries are the page's data sources. The new band is
    // the manager's selection afterwards.
    TZeqSubDataBand* AddData(TZeqBand* on, int tag = 0)
    {
        Click(on, M->AddDataBand1);
        EXPECT_GT(M->AddDataBand1->Count(), tag);
        M->AddDataBand1->Items(tag)->Click();
        return dynamic_cast<TZeqSubDataBand*>(M->SelectedBand());
    }
    // After an add, the manager selects the new band, so its selection is the band just made.
    TZeqBand* AddSub(TZeqBand* on, bool above)
    {
        Click(on, above ? M->Above1 : M->Below1);
        return M->SelectedBand();
    }

    TZeqPageManager* M = nullptr;
};

// Which band popup items are enabled. One field, move, stands for both Move Up and Move Down.
struct TPopupState {
    bool move, sub, data, headFoot, del;
};

// Opens the band popup so that its enabling runs. It also checks the rules that hold for every
// state: an overlay can always be added, and Move Up and Move Down are enabled together.
TPopupState PopupState(TZeqPageManager* m)
{
    m->BandListPopup->Popup(0, 0);
    EXPECT_TRUE(m->AddOverlay1->Enabled());
    EXPECT_EQ(m->MoveUp1->Enabled(), m->MoveDown1->Enabled());
    return {m->MoveUp1->Enabled(), m->AddSubBand1->Enabled(), m->AddDataBand1->Enabled(), m->AddHeadFoot1->Enabled(),
            m->Delete1->Enabled()};
}

} // namespace

TEST(PageMan, WithoutSelectionOnlyAnOverlayCanBeAdded)
{
    TManaged d;
    d.M->BandList->SetItemIndex(-1);
    const TPopupState s = PopupState(d.M);
    EXPECT_FALSE(s.move || s.sub || s.data || s.headFoot || s.del);
    EXPECT_EQ(d.M->AddDataBand1->Count(), 0);
    d.Click(nullptr, d.M->PrintLast1);
    auto overlay = dynamic_cast<TZeqOverlayBand*>(d.Band(QStringLiteral("OverlayBand")));
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->First());
    EXPECT_EQ(overlay->Parent(), d.Page);
    EXPECT_EQ(overlay->Owner(), d.Form);
    ASSERT_TRUE(overlay->UpdateLevel());
    // The new band's update level is named after the band with "Level" appended.
    EXPECT_EQ(overlay->UpdateLevel()->Name(), QStringLiteral("OverlayBandLevel"));
    EXPECT_EQ(d.Page->Bands().back(), overlay);
    EXPECT_EQ(d.M->SelectedBand(), overlay);
    EXPECT_EQ(d.Host->GetSelections(), std::vector<TPersistent*>{overlay});
    // The overlay is placed, parented, levelled, selected in the manager and in the designer, and
    // all of this counts as a single change.
    EXPECT_EQ(d.Host->ModifiedCount(), 1);
}

// Each kind of band enables its own popup items. A main band such as the detail cannot be moved or
// deleted, and the page footer only takes sub bands.
TEST(PageMan, PopupFollowsTheSelectedBandsKind)
{
    TManaged d;
    TZeqBand* detail = d.Page->Detail();
    TZeqSubDataBand* data = d.AddData(detail);
    TZeqBand* sub = d.AddSub(detail, false);
    TZeqBand* footSub = d.AddSub(d.Page->PageFoot(), false);
    // The header is added here, so by the end of the table the data band already has a header.
    d.Click(data, d.M->DataHeader1);
    TZeqBand* header = d.M->SelectedBand();
    d.Click(nullptr, d.M->PrintFirst1);
    TZeqBand* overlay = d.M->SelectedBand();
    struct TCase {
        TZeqBand* band;
        TPopupState expected;
    };
    const TCase cases[] = {
        {data, {true, true, true, true, true}},      {sub, {true, false, true, false, true}},
        {footSub, {true, false, false, false, true}}, {header, {false, true, true, false, true}},
        {overlay, {true, false, false, false, true}}, {detail, {false, true, true, false, false}},
        {d.Page->PageFoot(), {false, true, false, false, false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.band->Name().toStdString());
        d.Select(c.band);
        const TPopupState s = PopupState(d.M);
        EXPECT_EQ(s.move, c.expected.move);
        EXPECT_EQ(s.sub, c.expected.sub);
        EXPECT_EQ(s.data, c.expected.data);
        EXPECT_EQ(s.headFoot, c.expected.headFoot);
        EXPECT_EQ(s.del, c.expected.del);
    }
    // The data band has its header: only a footer is offered now.
    d.Select(data);
    // Called only for the enabling it runs; its result is not needed.
    PopupState(d.M);
    EXPECT_FALSE(d.M->DataHeader1->Enabled());
    EXPECT_TRUE(d.M->DataFooter1->Enabled());
}

// Sub band names are the parent's name with "Sub" appended and a counter added for later ones.
// Each band added above goes directly over the detail: DetailSub, then DetailSub1, then Detail.
TEST(PageMan, SubBandsAboveTheDetailShareItsLevelAndStandAboveIt)
{
    TManaged d;
    TZeqBand* detail = d.Page->Detail();
    detail->SetName(QStringLiteral("Detail"));
    TZeqBand* first = d.AddSub(detail, true);
    TZeqBand* second = d.AddSub(detail, true);
    EXPECT_EQ(first->Name(), QStringLiteral("DetailSub"));
    EXPECT_EQ(second->Name(), QStringLiteral("DetailSub1"));
    EXPECT_EQ(first->BandName(), QStringLiteral("DetailSub"));
    for (TZeqBand* b : {first, second}) {
        EXPECT_EQ(b->Band(), detail);
        EXPECT_EQ(b->UpdateLevel(), detail->UpdateLevel());
        EXPECT_TRUE(static_cast<TZeqSubBand*>(b)->Above());
        EXPECT_EQ(b->Height(), 20);
    }
    const QStringList order = BandNames(d.Page);
    EXPECT_EQ(order.indexOf(QStringLiteral("DetailSub")) + 1, order.indexOf(QStringLiteral("DetailSub1")));
    EXPECT_EQ(order.indexOf(QStringLiteral("DetailSub1")) + 1, order.indexOf(QStringLiteral("Detail")));
    // The row still selected is the band added last, and each of the two additions counted one
    // change.
    EXPECT_EQ(d.M->BandList->Items(d.M->BandIndex()), QStringLiteral("DetailSub1"));
    EXPECT_EQ(d.Host->ModifiedCount(), 2);
}

// Adding a data source to the page gives it exactly one guide. The data band chosen from its
// submenu entry takes the guide's data source, and the guide takes the band's new update level.
TEST(PageMan, DataBandTakesTheGuidesDataSourceAndGivesItsLevel)
{
    TManaged d;
    auto set = d.Make<TMemDataSet>(QStringLiteral("Orders"), nullptr);
    auto source = d.Make<TDataSource>(QStringLiteral("OrderSource"), nullptr);
    source->SetDataSet(set);
    d.Page->AddDataSource(source);
    ASSERT_EQ(d.Page->DataSourceList().size(), 1u);
    TZeqDSGuide* guide = d.Page->DataSourceList().front();

    d.Click(d.Page->Detail(), d.M->AddDataBand1);
    ASSERT_EQ(d.M->AddDataBand1->Count(), 2);
    EXPECT_EQ(d.M->AddDataBand1->Items(0)->Caption(), QStringLiteral("No DataSource"));
    EXPECT_EQ(d.M->AddDataBand1->Items(1)->Caption(), QStringLiteral("OrderSource"));
    EXPECT_EQ(d.M->AddDataBand1->Items(1)->Tag(), 1);
    // The entries are made anew on every popup; none stays behind.
    const int components = d.M->ComponentCount();
    d.M->BandListPopup->Popup(0, 0);
    EXPECT_EQ(d.M->AddDataBand1->Count(), 2);
    EXPECT_EQ(d.M->ComponentCount(), components);
    d.M->AddDataBand1->Items(1)->Click();
    auto data = dynamic_cast<TZeqSubDataBand*>(d.M->SelectedBand());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Name(), QStringLiteral("Data"));
    EXPECT_EQ(data->Band(), d.Page->Detail());
    EXPECT_EQ(data->DataSource(), source);
    ASSERT_TRUE(data->UpdateLevel());
    EXPECT_EQ(data->UpdateLevel()->Name(), QStringLiteral("DataLevel"));
    EXPECT_FALSE(data->UpdateLevel()->IsHeader());
    EXPECT_EQ(guide->UpdateLevel(), data->UpdateLevel());
    EXPECT_TRUE(d.M->IsSameLevel(source, data));
    // At least one change is counted, because the band and its level are both made.
    EXPECT_GE(d.Host->ModifiedCount(), 1);

    d.Click(data, d.M->DataFooter1);
    TZeqBand* footer = d.M->SelectedBand();
    ASSERT_TRUE(dynamic_cast<TZeqDataFootBand*>(footer));
    EXPECT_EQ(footer->Name(), QStringLiteral("DataFooter"));
    EXPECT_FALSE(footer->UpdateLevel()->IsHeader());
    d.Click(data, d.M->DataHeader1);
    TZeqBand* header = d.M->SelectedBand();
    EXPECT_EQ(header->Name(), QStringLiteral("DataHeader"));
    EXPECT_TRUE(header->UpdateLevel()->IsHeader());
    const QStringList order = BandNames(d.Page);
    // The header comes right before Data and the footer right after it: mid(at - 1, 3) takes
    // exactly those three names.
    const int at = int(order.indexOf(QStringLiteral("Data")));
    EXPECT_EQ(order.mid(at - 1, 3), (QStringList{"DataHeader", "Data", "DataFooter"}));
}

// Setting the guide to the detail's level after the data band has taken its own makes their levels
// differ.
TEST(PageMan, MismatchedLevelsAreShownInRedAndMarkTheCaptionOnce)
{
    TManaged d;
    auto source = d.Make<TDataSource>(QStringLiteral("Lines"), nullptr);
    d.Page->AddDataSource(source);
    TZeqSubDataBand* data = d.AddData(d.Page->Detail(), 1);
    ASSERT_TRUE(data);
    d.Page->DataSourceList().front()->SetUpdateLevel(d.Page->Detail()->UpdateLevel());
    d.M->UpdateLists();
    d.M->BandList->SetBounds(0, 0, 400, 200);
    // The caption is checked on each of three repaints, so the "* " mark appears once and is never
    // added again.
    for (int repaint = 0; repaint < 3; ++repaint) {
        // A recording device context captures the text calls of the paint so they can be searched;
        // DeleteDC releases it.
        HDC dc = CreateRecordingDC(TDeviceInfo{});
        d.M->BandList->PaintTo(dc);
        bool shown = false;
        for (const TGdiRecord& r : *GetDCRecords(dc))
            if (r.Text == QStringLiteral("Lines (UpdateLevels do not match)"))
                shown = true;
        DeleteDC(dc);
        EXPECT_TRUE(shown);
        EXPECT_EQ(d.M->Caption(), QStringLiteral("* Band Manager for ") + d.Page->Name());
    }
    // Refreshing the lists clears the mark from the caption.
    d.M->UpdateLists();
    EXPECT_EQ(d.M->Caption(), QStringLiteral("Band Manager for ") + d.Page->Name());
}

// The band has labels and child bands, so deleting it asks first. Answering No leaves the bands,
// the components and the modified count as they were.
TEST(PageMan, DeletingADataBandAsksAndTakesEverythingHangingFromIt)
{
    TManaged d;
    TZeqSubDataBand* data = d.AddData(d.Page->Detail());
    d.Click(data, d.M->DataHeader1);
    TZeqBand* header = d.M->SelectedBand();
    TZeqBand* sub = d.AddSub(data, false);
    TZeqSubDataBand* inner = d.AddData(sub);
    d.Make<TZeqvarlabel>(QStringLiteral("Label"), data);
    const QStringList before = BandNames(d.Page);
    const int components = d.Form->ComponentCount();
    d.Host->ResetModified();
    {
        TAsked no(IDNO);
        d.Click(data, d.M->Delete1);
        EXPECT_EQ(no.Texts, QStringList{"This band contains labels or child bands.  Delete Anyway?"});
        EXPECT_EQ(no.Captions, QStringList{"Confirm Delete"});
    }
    EXPECT_EQ(BandNames(d.Page), before);
    EXPECT_EQ(d.Form->ComponentCount(), components);
    EXPECT_EQ(d.Host->ModifiedCount(), 0);
    {
        TAsked yes(IDYES);
        d.Click(data, d.M->Delete1);
        EXPECT_EQ(yes.Texts.size(), 1);
    }
    // Yes removes the band, its level, its header with that header's level, its sub band, the
    // inner data band with its level, and the label on it.
    for (const char* name : {"Data", "DataLevel", "DataHeader", "DataHeaderLevel", "DataSub", "Data1", "Data1Level",
                             "Label"})
        EXPECT_EQ(d.Form->FindComponent(QString::fromLatin1(name)), nullptr) << name;
    (void)header;
    (void)inner;
    // Only the page's five main bands are left, the page itself becomes the selection, and the
    // whole deletion counts as one change.
    EXPECT_EQ(BandNames(d.Page).size(), 5);
    EXPECT_TRUE(d.Page->SubBands().empty());
    EXPECT_TRUE(d.Page->SubDataBands().empty());
    EXPECT_TRUE(d.Page->DataHFBands().empty());
    EXPECT_EQ(d.Host->GetSelections(), std::vector<TPersistent*>{d.Page});
    EXPECT_EQ(d.Host->ModifiedCount(), 1);
    EXPECT_EQ(d.M->BandList->Count(), 5);
}

// A band and a group marked as coming from an ancestor are refused with the same message, asked
// through the dialog service. Neither is removed and nothing is counted.
TEST(PageMan, AncestorBandsAndGroupsAreNotDeleted)
{
    TManaged d;
    auto band = new TInherited<TZeqSubBand>(d.Form);
    band->SetName(QStringLiteral("Inherited"));
    band->SetParent(d.Page);
    band->SetBand(d.Page->Detail());
    band->MarkAncestor();
    // Puts the new sub band into the page's band order, so that it gets a row in the list.
    d.Page->OrderBands();
    auto group = new TInherited<TZeqGroup>(d.Form);
    group->SetName(QStringLiteral("OldGroup"));
    group->SetParent(d.Page);
    group->AddBands(d.Page);
    group->MarkAncestor();
    d.Page->OrderBands();
    TAsked asked;
    d.Click(band, d.M->Delete1);
    d.M->UpdateLists();
    d.SelectGroup(0);
    d.M->GroupDeleteClick();
    const QString text = QStringLiteral(
        "Selection contains a component introduced in an ancestor form which cannot be deleted");
    EXPECT_EQ(asked.Texts, (QStringList{text, text}));
    EXPECT_EQ(d.Form->FindComponent(QStringLiteral("Inherited")), band);
    EXPECT_EQ(d.Form->FindComponent(QStringLiteral("OldGroup")), group);
    EXPECT_EQ(d.Host->ModifiedCount(), 0);
}

// Two sub bands above the detail and two below. Moving past the detail flips a sub band between
// above and below instead of swapping it with the detail.
TEST(PageMan, SubBandsChangeSidesAtTheEnds)
{
    TManaged d;
    TZeqBand* detail = d.Page->Detail();
    detail->SetName(QStringLiteral("Detail"));
    d.AddSub(detail, true);   // DetailSub
    d.AddSub(detail, true);   // DetailSub1
    d.AddSub(detail, false);  // DetailSub2
    d.AddSub(detail, false);  // DetailSub3
    auto around = [&] { return BandNames(d.Page).filter(QRegularExpression(QStringLiteral("^Detail"))); };
    ASSERT_EQ(around(), (QStringList{"DetailSub", "DetailSub1", "Detail", "DetailSub2", "DetailSub3"}));
    d.Host->ResetModified();
    struct TCase {
        const char* band;
        bool down;
        QStringList expected;
    };
    const TCase cases[] = {
        // The topmost band below goes up: the last one above.
        {"DetailSub2", false, {"DetailSub", "DetailSub1", "DetailSub2", "Detail", "DetailSub3"}},
        // An ordinary swap among those above.
        {"DetailSub", true, {"DetailSub1", "DetailSub", "DetailSub2", "Detail", "DetailSub3"}},
        // The bottom band above goes down: the first one below.
        {"DetailSub2", true, {"DetailSub1", "DetailSub", "Detail", "DetailSub2", "DetailSub3"}},
    };
    int step = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.band);
        d.Click(d.Band(QString::fromLatin1(c.band)), c.down ? d.M->MoveDown1 : d.M->MoveUp1);
        EXPECT_EQ(around(), c.expected);
        // Each move counts one change: 1, 2 and then 3.
        EXPECT_EQ(d.Host->ModifiedCount(), ++step);
    }
    EXPECT_FALSE(static_cast<TZeqSubBand*>(d.Band(QStringLiteral("DetailSub2")))->Above());
}

// ValidMove refuses a data band dropped on its own sub band, drags of overlays, data headers and
// main bands, drops onto an overlay and drops onto the band itself. A sub band onto a data band,
// or a data band onto the page header, are allowed.
TEST(PageMan, DraggingReattachesOnlyWhereTheTreeAllows)
{
    TManaged d;
    TZeqBand* detail = d.Page->Detail();
    TZeqSubDataBand* data = d.AddData(detail);
    TZeqBand* dataSub = d.AddSub(data, false);
    TZeqBand* detailSub = d.AddSub(detail, false);
    d.Click(data, d.M->DataHeader1);
    TZeqBand* header = d.M->SelectedBand();
    d.Click(nullptr, d.M->PrintFirst1);
    TZeqBand* overlay = d.M->SelectedBand();
    TZeqBand* foot = d.Page->PageFoot();
    struct TCase {
        const char* what;
        TZeqBand* band;
        TZeqBand* target;
        bool valid;
    };
    const TCase cases[] = {
        {"data band onto its own sub band", data, dataSub, false},
        {"sub band onto the page footer", detailSub, foot, true},
        {"data band onto the page footer", data, foot, false},
        {"sub band onto a sub band", detailSub, dataSub, false},
        {"overlay", overlay, detail, false},
        {"data header", header, detail, false},
        {"main band", detail, data, false},
        {"onto an overlay", data, overlay, false},
        {"onto itself", data, data, false},
        {"sub band onto a data band", detailSub, data, true},
        {"data band onto the page header", data, d.Page->PageHead(), true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(d.M->ValidMove(c.band, c.target), c.valid) << c.what;

    // A real drop: the sub band goes under the page footer with its level.
    d.Select(detailSub);
    const int row = d.M->BandList->IndexOfObject(foot);
    const TRect r = d.M->BandList->ItemRect(row);
    d.M->BandList->SetBounds(0, 0, 400, 400);
    d.Host->ResetModified();
    // The drop point lies two pixels into the page footer's row, so both the check and the drop
    // hit that row.
    EXPECT_TRUE(d.M->BandList->DragOver(d.M->BandList, 5, r.Top + 2));
    d.M->BandList->DragDrop(d.M->BandList, 5, r.Top + 2);
    // The re-attached sub band takes the footer's update level and is placed directly after it.
    EXPECT_EQ(detailSub->Band(), foot);
    EXPECT_EQ(detailSub->UpdateLevel(), foot->UpdateLevel());
    const QStringList order = BandNames(d.Page);
    EXPECT_EQ(order.indexOf(detailSub->Name()), order.indexOf(foot->Name()) + 1);
    EXPECT_EQ(d.Host->ModifiedCount(), 1);
    // A refused drop changes nothing.
    d.Select(data);
    const int subRow = d.M->BandList->IndexOfObject(dataSub);
    const TRect sr = d.M->BandList->ItemRect(subRow);
    // A data band cannot go under its own sub band: the check refuses it, the drop leaves it on
    // the detail and no change is counted.
    EXPECT_FALSE(d.M->BandList->DragOver(d.M->BandList, 5, sr.Top + 2));
    d.M->BandList->DragDrop(d.M->BandList, 5, sr.Top + 2);
    EXPECT_EQ(data->Band(), detail);
    EXPECT_EQ(d.Host->ModifiedCount(), 1);
}

TEST(PageMan, GroupsAreAddedMovedAndDeleted)
{
    TManaged d;
    for (int i = 0; i < 3; ++i)
        d.M->GroupAddClick();
    EXPECT_EQ(d.Host->ModifiedCount(), 3);
    auto groupNames = [&] {
        QStringList names;
        for (TZeqGroup* g : d.Page->Groups())
            names << g->Name();
        return names;
    };
    // Group names follow the same counter scheme as bands, and each header and its level take the
    // group's name.
    ASSERT_EQ(groupNames(), (QStringList{"Group", "Group1", "Group2"}));
    TZeqGroup* g = d.Page->Groups().front();
    EXPECT_EQ(g->Header()->Name(), QStringLiteral("GroupHeader"));
    EXPECT_EQ(g->Header()->UpdateLevel()->Name(), QStringLiteral("GroupHeaderLevel"));
    // Headers outermost first before the detail, footers innermost first after it.
    const QStringList order = BandNames(d.Page);
    const int detail = int(order.indexOf(d.Page->Detail()->Name()));
    EXPECT_EQ(order.mid(detail - 3, 7), (QStringList{"GroupHeader", "Group1Header", "Group2Header",
                                                      d.Page->Detail()->Name(), "Group2Footer", "Group1Footer",
                                                      "GroupFooter"}));

    struct TCase {
        int row;
        bool up, down, del;
    };
    // With no row selected, only adding is possible. The first group cannot move up and the last
    // cannot move down.
    const TCase cases[] = {
        {-1, false, false, false}, {0, false, true, true}, {1, true, true, true}, {2, true, false, true}};
    for (const TCase& c : cases) {
        d.M->grouplist->SetItemIndex(c.row);
        d.M->GroupListPopup->Popup(0, 0);
        EXPECT_TRUE(d.M->GroupAdd->Enabled());
        EXPECT_EQ(d.M->MoveUp->Enabled(), c.up) << c.row;
        EXPECT_EQ(d.M->MoveDown->Enabled(), c.down) << c.row;
        EXPECT_EQ(d.M->GroupDelete->Enabled(), c.del) << c.row;
    }

    d.SelectGroup(1);
    d.M->MoveUp->Click();
    // Moving up swaps the group with the one above it, and the selection follows the moved group.
    EXPECT_EQ(groupNames(), (QStringList{"Group1", "Group", "Group2"}));
    EXPECT_EQ(d.M->SelectedGroup()->Name(), QStringLiteral("Group1"));
    d.M->MoveDownClick();
    EXPECT_EQ(groupNames(), (QStringList{"Group", "Group1", "Group2"}));
    // Three adds and two moves count five changes.
    EXPECT_EQ(d.Host->ModifiedCount(), 5);

    // Deleting the middle group takes its bands, levels and what hangs on them.
    d.AddSub(d.Band(QStringLiteral("Group1Header")), false);
    d.SelectGroup(1);
    d.M->GroupDeleteClick();
    EXPECT_EQ(groupNames(), (QStringList{"Group", "Group2"}));
    for (const char* name : {"Group1", "Group1Header", "Group1Footer", "Group1HeaderLevel", "Group1HeaderSub"})
        EXPECT_EQ(d.Form->FindComponent(QString::fromLatin1(name)), nullptr) << name;
    // The remaining groups' levels are renumbered to 0 and 1 after the middle group is gone.
    EXPECT_EQ(d.Page->Groups()[0]->Level(), 0);
    EXPECT_EQ(d.Page->Groups()[1]->Level(), 1);
    EXPECT_EQ(d.M->grouplist->Count(), 2);
    EXPECT_EQ(d.Host->GetSelections(), std::vector<TPersistent*>{d.Page});
}

TEST(PageMan, GroupRowsShowVariableAndBreakHandler)
{
    TManaged d;
    d.M->GroupAddClick();
    TZeqGroup* g = d.Page->Groups().front();
    d.M->grouplist->SetBounds(0, 0, 400, 100);
    auto texts = [&] {
        QStringList out;
        HDC dc = CreateRecordingDC(TDeviceInfo{});
        d.M->grouplist->PaintTo(dc);
        for (const TGdiRecord& r : *GetDCRecords(dc))
            if (r.Call == QLatin1String("TextOutW"))
                out << r.Text;
        DeleteDC(dc);
        return out;
    };
    // An empty group's row shows placeholders for its variable and its break handler. Once a
    // handler is set, the variable placeholder becomes "Not assigned." and the handler's name is
    // shown.
    EXPECT_EQ(texts(), (QStringList{"Group", "Fill in Variable", "Fill in OnCheckBroken event."}));
    g->OnCheckBroken.Set(QStringLiteral("GroupBreak"), [](TPersistent*) {});
    EXPECT_EQ(texts(), (QStringList{"Group", "Not assigned.", "GroupBreak"}));
    EXPECT_EQ(KivGetMethodValue(g, QStringLiteral("OnCheckBroken"), d.Host.get()), QStringLiteral("GroupBreak"));
    // The method value is looked up by its exact name; the lower-case name finds nothing.
    EXPECT_EQ(KivGetMethodValue(g, QStringLiteral("oncheckbroken"), d.Host.get()), QString());
    // Reverting to the ancestor clears the handler.
    KivRevertToAncestor(g, d.Host.get());
    EXPECT_FALSE(g->OnCheckBroken.Assigned());
}

// While the manager is running its data control, a PM_DATAUPDATEVARS sent from inside the update
// does not start another update, so updates stays at 1.
TEST(PageMan, DataControlMessagesDoNotReenter)
{
    TManaged d;
    int made = 0, updates = 0, shown = 0;
    TForm* centre = nullptr;
    // The hook replaces the making of the data control centre; the form it returns is owned by the
    // application.
    PageManCreateDataControl = [&](TZeqPageManager* m) {
        ++made;
        centre = new TForm(&Application());
        EXPECT_EQ(m, d.M);
        return centre;
    };
    PageManDataControlUpdateVars = [&](TForm*) {
        ++updates;
        // The page sends this while its variables are brought up to date.
        SendMessage(d.M->Handle(), PM_DATAUPDATEVARS);
        return true;
    };
    SendMessage(d.M->Handle(), PM_DODATACONTROL);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(centre);
    EXPECT_TRUE(centre->Visible());
    EXPECT_FALSE(d.M->InDataControl());
    // Outside the data control centre's handling the message is taken.
    PageManDataControlUpdateVars = [&](TForm*) {
        ++updates;
        ++shown;
        return false;
    };
    SendMessage(d.M->Handle(), PM_DATAUPDATEVARS);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(made, 1);
    // A failing update leaves the guard clear.
    PageManDataControlUpdateVars = [&](TForm*) -> bool { throw Exception(QStringLiteral("broken")); };
    // The guard is cleared even when the update throws, so later messages are handled again.
    EXPECT_THROW(d.M->DoDataControl(), Exception);
    EXPECT_FALSE(d.M->InDataControl());
    // Clearing both hooks brings back the default data control centre for the tests that follow.
    PageManCreateDataControl = nullptr;
    PageManDataControlUpdateVars = nullptr;
    centre->Hide();
}

TEST(PageMan, FollowsThePagesMessages)
{
    TManaged d;
    // A renamed band reaches the rows through the page's posted refresh.
    d.Page->Detail()->SetBandName(QStringLiteral("Lines"));
    // The page posts its refresh, so the new name reaches the rows only after the message queue
    // runs.
    Application().ProcessMessages();
    EXPECT_TRUE(d.M->BandList->Items(d.M->BandList->IndexOfObject(d.Page->Detail())) == QStringLiteral("Lines"));

    // The page asks the band manager for the data sources the form reaches,
    // and makes a guide for each.
    auto source = d.Make<TDataSource>(QStringLiteral("Customers"), nullptr);
    // The page lists the one data source on the form under its name and makes a guide for it.
    d.Page->UpdateVarList();
    EXPECT_EQ(d.Page->FullDSNames(), QStringList{"Customers"});
    ASSERT_EQ(d.Page->DataSourceList().size(), 1u);
    EXPECT_EQ(d.Page->DataSourceList().front()->DataSource(), source);
    // Asked again, a data source already listed is not listed twice.
    SendMessage(d.M->Handle(), PM_SETDATALISTS);
    EXPECT_EQ(d.Page->FullDSList().size(), 1u);

    SendMessage(d.M->Handle(), PM_SELECTGROUPPAGE);
    EXPECT_EQ(d.Host->GetSelections(), std::vector<TPersistent*>{d.Page});

    int overviews = 0;
    PageManRunOverview = [&](TZeqGrouppage* page) {
        ++overviews;
        EXPECT_EQ(page, d.Page);
    };
    // A posted message runs only when the queue is processed, so the hook is called once, inside
    // ProcessMessages.
    PostMessage(d.M->Handle(), PM_RUNOVERREPORT);
    Application().ProcessMessages();
    PageManRunOverview = nullptr;
    EXPECT_EQ(overviews, 1);
}

// Main bands are blue, group headers and data footers green, data bands maroon, and sub bands and
// overlays black. A selected row uses the colour as its background, an unselected row as its text
// colour.
TEST(PageMan, BandRowsAreColouredByKind)
{
    TManaged d;
    d.M->GroupAddClick();
    TZeqSubDataBand* data = d.AddData(d.Page->Detail());
    TZeqBand* sub = d.AddSub(d.Page->Detail(), false);
    d.Click(data, d.M->DataFooter1);
    TZeqBand* footer = d.M->SelectedBand();
    d.Click(nullptr, d.M->PrintFirst1);
    TZeqBand* overlay = d.M->SelectedBand();
    TZeqBand* groupHeader = d.Page->Groups().front()->Header();
    d.M->UpdateLists();
    d.M->BandList->SetBounds(0, 0, 400, 400);
    struct TCase {
        TZeqBand* band;
        TColor colour;
    };
    const TCase cases[] = {{d.Page->Detail(), clBlue}, {d.Page->Head(), clBlue}, {groupHeader, clGreen},
                           {data, clMaroon},           {footer, clGreen},        {sub, clBlack},
                           {overlay, clBlack}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.band->Name().toStdString());
        for (bool selected : {false, true}) {
            d.M->BandList->SetItemIndex(selected ? d.M->BandList->IndexOfObject(c.band) : -1);
            HDC dc = CreateRecordingDC(TDeviceInfo{});
            d.M->BandList->PaintTo(dc);
            int found = 0;
            for (const TGdiRecord& r : *GetDCRecords(dc))
                if (r.Call == QLatin1String("TextOutW") && r.Text == c.band->BandName()) {
                    ++found;
                    if (selected)
                        EXPECT_EQ(r.BkColor, ColorToRGB(c.colour));
                    else
                        EXPECT_EQ(r.TextColor, ColorToRGB(c.colour));
                }
            DeleteDC(dc);
            EXPECT_EQ(found, 1) << selected;
        }
    }
}

// Without hooks, the manager makes a data variable options window for its page, owned by the
// application. A second message brings the same window up to date instead of making a new one.
TEST(PageMan, OpensTheDataControlCentreOfItsPage)
{
    TManaged d;
    SendMessage(d.M->Handle(), PM_DODATACONTROL);
    auto centre = dynamic_cast<TZeqDSVariableOptions*>(d.M->DataControl());
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->GetGroupPage(), d.Page);
    EXPECT_TRUE(centre->Visible());
    EXPECT_EQ(centre->Owner(), &Application());
    // Asked again, the same window is brought up to date.
    SendMessage(d.M->Handle(), PM_DODATACONTROL);
    EXPECT_EQ(d.M->DataControl(), centre);
    centre->Hide();
}
