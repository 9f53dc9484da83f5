// Report-like component trees in form files: variables, levels, guides, a
// page setup, data sources and events written, read back and written again.
#include "support/ReportTestSupport.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Builds the tree every round trip starts from.
void BuildReport(TPageFixture& f)
{
    // The data set and the source are owned by the form, so they are written with it and a reader
    // must resolve the variables' and the guide's references to them by name.
    auto orders = new TMemDataSet(f.Form);
    orders->SetName(QStringLiteral("Orders"));
    auto src = new TDataSource(f.Form);
    src->SetName(QStringLiteral("OrdersSource"));
    src->SetDataSet(orders);

    // The page-setup values set here are what the round-trip test expects back after reading, in
    // millimetres as stored.
    TZeqPageSetup& ps = f.Page->PageSetup();
    ps.SetUnits(unitMiliMeters);
    ps.SetOrientation(poLandscape);
    ps.SetSize(psA4);
    ps.SetSource(psOverride);
    ps.SetSourceNum(260);
    ps.SetCopies(3);
    ps.SetLeftMargin(20);
    ps.SetTopMargin(12.7);  // 0.5 in
    ps.SetDestination(destPrinter);
    ps.SetFormName(QStringLiteral("A4 (Portrait)"));
    ps.PreviewSettings().SetZoom(kzWidth);
    ps.PreviewSettings().SetModalPreview(mpModal);
    ps.SetAdjustMargin(false);

    auto amount = f.Add<TZeqDBVar>(QStringLiteral("Amount"), f.DetailLevel);
    amount->SetDataField(QStringLiteral("amount"));
    amount->SetDataSource(src);
    // An auto variable with the auto-data id: the written text must carry both its AutoVar and its
    // ID.
    auto auto1 = f.Add<TZeqDBVar>(QStringLiteral("OrdersId"), f.DetailLevel);
    auto1->SetDataField(QStringLiteral("id"));
    auto1->SetDataSource(src);
    auto1->SetAutoVar(true);
    auto1->SetId(vidAutoDataVar);
    auto total = f.Add<TZeqTotalvar>(QStringLiteral("AmountTotal"), f.DetailLevel);
    auto calc = f.Add<TZeqExprVar>(QStringLiteral("Calc"), f.DetailLevel);
    calc->SetDataType(dtypeInteger);
    // The event value written is the handler name GetTotal; this lambda does nothing, and after
    // reading the event is bound to the host's own handler.
    calc->OnGetData.Set(QStringLiteral("GetTotal"), [](TZeqVar*) {});
    total->SetVariable(calc);  // a reference to a component written after it
    total->SetIgnoreNulls(true);
    // The date-time variable goes on the head level and the page variable on the page-head level.
    f.Add<TZeqDateTimeVar>(QStringLiteral("svarDateTime"), f.HeadLevel);
    f.Add<TZeqPageVar>(QStringLiteral("svarPage"), f.PageHeadLevel);
    // The guide gets a non-detail update level and CreateVariables off, so both settings must
    // appear in the text and survive the read.
    auto g = new TZeqDataSourceGuide(f.Form);
    g->SetName(QStringLiteral("DataSourceGuide1"));
    g->SetParent(f.Page);
    g->SetDataSource(src);
    g->SetUpdateLevel(f.HeadLevel);
    g->SetCreateVariables(false);
}

// Reads Text into a new host; on failure the exception passes.
Owned<TTestHost> ReadHost(const QString& text)
{
    // The test classes are registered before each read so the reader can build components by their
    // class names.
    RegisterVarTestClasses();
    Owned<TTestHost> host(new TTestHost(nullptr));
    // Any read error passes out of here; the Owned host then frees itself and whatever it was
    // given.
    ReadFormText(text, host.get());
    return host;
}

// Returns null when the host has no Page1 or it is not a TTestPage; callers assert on that.
TTestPage* PageOf(TTestHost* host) { return dynamic_cast<TTestPage*>(host->FindComponent(QStringLiteral("Page1"))); }

} // namespace

TEST(ReportForms, WrittenReadAndWrittenAgainGiveTheSameText)
{
    QString text;
    {
        // The first tree lives only in this scope, so the read below starts from the text alone
        // and none of the first tree's objects can be found.
        TPageFixture f;
        BuildReport(f);
        text = WriteFormText(f.Form);
    }
    // Custom data: the level's header mark, every variable's AutoVar and ID,
    // the margins that are not 0.5 (in millimetres none is); no resolution figure.
    EXPECT_TRUE(text.contains(QStringLiteral("IsHeader = True")));
    // IsHeader appears exactly twice for the three levels, at least once as True.
    EXPECT_EQ(text.count(QStringLiteral("IsHeader")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("ID = vidAutoDataVar")));
    EXPECT_TRUE(text.contains(QStringLiteral("ID = vidTotalVar")));
    EXPECT_TRUE(text.contains(QStringLiteral("AutoVar = True")));
    // Six AutoVar lines, one for each of the six variables: Amount, OrdersId, AmountTotal, Calc,
    // svarDateTime and svarPage.
    EXPECT_EQ(text.count(QStringLiteral("AutoVar =")), 6);
    // A margin of 20 is written as 20.0.
    EXPECT_TRUE(text.contains(QStringLiteral("PageSetup.LeftMargin = 20.0")));
    EXPECT_TRUE(text.contains(QStringLiteral("PageSetup.TopMargin = 12.7")));
    EXPECT_FALSE(text.contains(QStringLiteral("PixelsPerUnit")));
    EXPECT_TRUE(text.contains(QStringLiteral("CreateVariables = False")));
    EXPECT_TRUE(text.contains(QStringLiteral("OnGetData = GetTotal")));
    EXPECT_TRUE(text.contains(QStringLiteral("PageSetup.PreviewSettings.Zoom = kzWidth")));

    auto host = ReadHost(text);
    // Writing the tree that was read must reproduce the text exactly, so any property written in a
    // different order or form fails here.
    EXPECT_EQ(WriteFormText(host.get()), text);

    // References and events resolved, registries rebuilt by the parenting.
    TTestPage* page = PageOf(host.get());
    ASSERT_TRUE(page);
    // The read tree has six variables, one of them a total, three levels and one guide, all
    // registered with the page again through parenting.
    EXPECT_EQ(page->Vars.size(), 6u);
    EXPECT_EQ(page->TotalVars.size(), 1u);
    EXPECT_EQ(page->LevelCount(), 3);
    ASSERT_EQ(page->Guides.size(), 1u);
    auto total = dynamic_cast<TZeqTotalvar*>(host->FindComponent(QStringLiteral("AmountTotal")));
    auto calc = dynamic_cast<TZeqExprVar*>(host->FindComponent(QStringLiteral("Calc")));
    auto amount = dynamic_cast<TZeqDBVar*>(host->FindComponent(QStringLiteral("Amount")));
    auto autoVar = dynamic_cast<TZeqDBVar*>(host->FindComponent(QStringLiteral("OrdersId")));
    ASSERT_TRUE(total && calc && amount && autoVar);
    EXPECT_EQ(total->Variable(), calc);
    EXPECT_TRUE(total->IgnoreNulls());
    EXPECT_EQ(amount->DataSource(), host->FindComponent(QStringLiteral("OrdersSource")));
    // Amount was written on the detail level and reads back on the page's detail level.
    EXPECT_EQ(amount->UpdateLevel(), page->Detail());
    EXPECT_EQ(autoVar->Id(), vidAutoDataVar);
    EXPECT_TRUE(autoVar->AutoVar());
    EXPECT_EQ(calc->DataType(), dtypeInteger);
    EXPECT_TRUE(page->Head()->IsHeader());
    EXPECT_FALSE(page->Detail()->IsHeader());
    TZeqDSGuide* g = page->Guides[0];
    EXPECT_FALSE(g->CreateVariables());
    EXPECT_EQ(g->UpdateLevel(), page->Head());
    EXPECT_EQ(g->DataSource(), amount->DataSource());

    // The event is bound to the host's handler.
    page->StartRun();
    // After StartRun, marking Calc as needing an update makes the read call the bound handler
    // once; the host's handler yields 42 and counts one call.
    calc->SetUpdateMode(umNeedUpdate);
    EXPECT_EQ(calc->AsInteger(), 42);
    EXPECT_EQ(host->Calls, 1);
    page->EndRun();

    // The page setup came back in millimetres, as stored.
    const TZeqPageSetup& ps = page->PageSetup();
    EXPECT_EQ(ps.Units(), unitMiliMeters);
    EXPECT_EQ(ps.Size(), psA4);
    EXPECT_EQ(ps.Orientation(), poLandscape);
    // A4 in landscape: 297 mm wide and 210 mm high.
    EXPECT_NEAR(ps.Width(), 297, 1e-9);
    EXPECT_NEAR(ps.Height(), 210, 1e-9);
    EXPECT_DOUBLE_EQ(ps.LeftMargin(), 20);
    EXPECT_DOUBLE_EQ(ps.TopMargin(), 12.7);
    // The right margin was never set, yet it reads 12.7 mm, the same 0.5 in as the top margin set
    // above.
    EXPECT_NEAR(ps.RightMargin(), 12.7, 1e-9);
    EXPECT_EQ(ps.Source(), psOverride);
    EXPECT_EQ(ps.SourceNum(), 260);
    EXPECT_EQ(ps.Copies(), 3);
    EXPECT_FALSE(ps.AdjustMargin());
    EXPECT_EQ(ps.PreviewSettings().ModalPreview(), mpModal);
}

TEST(ReportForms, AVariableReadWithoutLevelTakesItsBandsLevel)
{
    // The variables and the guide carry no update level, and Calc's ID is written in upper case.
    const QString text = QStringLiteral(
        "object Host: TTestHost\n"
        "  object Page1: TTestPage\n"
        "    Left = 0\n    Top = 0\n    Width = 100\n    Height = 100\n"
        "    Head = HeadLevel\n    PageHead = PageHeadLevel\n    Detail = DetailLevel\n"
        "    object HeadLevel: TZeqLevel\n      Left = 0\n      Top = 0\n      Width = 0\n      Height = 0\n"
        "      Visible = False\n      IsHeader = True\n    end\n"
        "    object PageHeadLevel: TZeqLevel\n      Left = 0\n      Top = 0\n      Width = 0\n      Height = 0\n"
        "      Visible = False\n    end\n"
        "    object DetailLevel: TZeqLevel\n      Left = 0\n      Top = 0\n      Width = 0\n      Height = 0\n"
        "      Visible = False\n    end\n"
        "    object Calc: TZeqExprVar\n      Left = 0\n      Top = 0\n      Width = 0\n      Height = 0\n"
        "      DataType = dtypeString\n      AutoVar = False\n      ID = VIDEXPRVAR\n    end\n"
        "    object Started: TZeqDateTimeVar\n      Left = 0\n      Top = 0\n      Width = 0\n      Height = 0\n"
        "      AutoVar = True\n      ID = vidDateTimeVar\n    end\n"
        "    object PageNo: TZeqPageVar\n      Left = 0\n      Top = 0\n      Width = 0\n      Height = 0\n"
        "      ID = vidPageVar\n    end\n"
        "    object Guide: TZeqDataSourceGuide\n      Left = 0\n      Top = 0\n      Width = 0\n      Height = 0\n"
        "    end\n"
        "  end\n"
        "end\n");
    auto host = ReadHost(text);
    TTestPage* page = PageOf(host.get());
    ASSERT_TRUE(page);
    auto level = [&](const char* name) { return dynamic_cast<TZeqVar*>(host->FindComponent(QString::fromLatin1(name)))->UpdateLevel(); };
    // Each variable takes its band by kind: the expression variable the detail level, the
    // date-time variable the head level, the page variable the page-head level.
    EXPECT_EQ(level("Calc"), page->Detail());
    EXPECT_EQ(level("Started"), page->Head());
    EXPECT_EQ(level("PageNo"), page->PageHead());
    // The upper-case VIDEXPRVAR is read as vidExprVar, so the id names are matched without regard
    // to case.
    EXPECT_EQ(dynamic_cast<TZeqVar*>(host->FindComponent(QStringLiteral("Calc")))->Id(), vidExprVar);
    EXPECT_TRUE(dynamic_cast<TZeqVar*>(host->FindComponent(QStringLiteral("Started")))->AutoVar());
    EXPECT_TRUE(page->Head()->IsHeader());
    ASSERT_EQ(page->Guides.size(), 1u);
    // A guide read without a CreateVariables line reports true.
    EXPECT_TRUE(page->Guides[0]->CreateVariables());
}

TEST(ReportForms, MalformedFormsAreRefusedWithTheirLine)
{
    const QString head = QStringLiteral(
        "object Host: TTestHost\n"                 // 1
        "  object Page1: TTestPage\n");            // 2
    // Each case is one fault: an unknown id name, a quoted string for an id, a number for a
    // boolean, an unknown data type, a string for a boolean, a reference to a missing component, a
    // reference to a level where a variable is expected, a copy count of 10000, an unknown paper
    // size, text for a margin, text for the dropped resolution figure, a guide on a non-group
    // page, and a level inside a plain control.
    const struct {
        const char* Body;  // from line 3
        int Line;
        const char* Reason;
    } cases[] = {
        {"    object V: TZeqExprVar\n      ID = vidNoSuch\n    end\n", 4, "Cannot find vidNoSuch in TZeqVarId"},
        {"    object V: TZeqExprVar\n      ID = 'vidExprVar'\n    end\n", 4, nullptr},
        {"    object V: TZeqExprVar\n      AutoVar = 1\n    end\n", 4, nullptr},
        {"    object V: TZeqExprVar\n      DataType = dtypeNothing\n    end\n", 4, nullptr},
        {"    object L: TZeqLevel\n      IsHeader = 'yes'\n    end\n", 4, nullptr},
        {"    object T: TZeqTotalvar\n      Variable = NoSuchVar\n    end\n", 4, nullptr},
        {"    object T: TZeqTotalvar\n      Variable = L\n    end\n    object L: TZeqLevel\n    end\n", 4, nullptr},
        {"    PageSetup.Copies = 10000\n", 3, nullptr},
        {"    PageSetup.Size = psNoPaper\n", 3, nullptr},
        {"    PageSetup.LeftMargin = 'wide'\n", 3, nullptr},
        {"    PageSetup.PixelsPerUnit = 'x'\n", 3, nullptr},
        // A guide needs a group page; a level and a variable need a page.
        {"    GroupPage = False\n    object G: TZeqDataSourceGuide\n    end\n", 4, nullptr},
        {"    object P: TWinControl\n      object L: TZeqLevel\n      end\n    end\n", 4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        // Closes Page1 and the host after the body, so only the body is at fault.
        const QString text = head + QString::fromLatin1(c.Body) + QStringLiteral("  end\nend\n");
        RegisterVarTestClasses();
        Owned<TTestHost> host(new TTestHost(nullptr));
        try {
            ReadFormText(text, host.get());
            // The read must raise; getting past it is a failure in itself.
            ADD_FAILURE() << "read";
        } catch (const EFormError& e) {
            // The line is checked for every case; the reason text only where a case gives one.
            EXPECT_EQ(e.Line(), c.Line) << e.Message().toStdString();
            if (c.Reason) {
                EXPECT_TRUE(e.Reason().contains(QString::fromLatin1(c.Reason))) << e.Message().toStdString();
            }
        }
        // Nothing half-made is left.
        EXPECT_EQ(host->ComponentCount(), 0);
    }
}

TEST(ReportForms, AnOldStoredResolutionFigureIsReadAndDropped)
{
    const QString text = QStringLiteral(
        "object Host: TTestHost\n"
        "  object Page1: TTestPage\n"
        "    PageSetup.Units = unitCentiMeters\n"
        "    PageSetup.PixelsPerUnit = 1234.5\n"
        "  end\n"
        "end\n");
    auto host = ReadHost(text);
    TTestPage* page = PageOf(host.get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->PageSetup().Units(), unitCentiMeters);
    // The figure follows the unit read: the resolution stays the same.
    EXPECT_DOUBLE_EQ(page->PageSetup().PixelsPerUnit(), 300 / 2.54);
    // Centimetres at 300 pixels per inch give 300 / 2.54, about 118.11 pixels per unit, whatever
    // figure the file held.
    EXPECT_EQ(page->PageSetup().PixelsPerInch(), 300);
    // The figure is not written back.
    EXPECT_FALSE(WriteFormText(host.get()).contains(QStringLiteral("PixelsPerUnit")));
}

TEST(ReportForms, MarginsOfHalfAUnitAreNotWrittenAndComeBackAsHalf)
{
    TPageFixture f;
    // 0.25 differs from half a unit, so it is written; the right margin keeps its half-unit value
    // and is left out of the text.
    f.Page->PageSetup().SetLeftMargin(0.25);
    const QString text = WriteFormText(f.Form);
    EXPECT_TRUE(text.contains(QStringLiteral("PageSetup.LeftMargin = 0.25")));
    EXPECT_FALSE(text.contains(QStringLiteral("RightMargin")));
    auto host = ReadHost(text);
    EXPECT_DOUBLE_EQ(PageOf(host.get())->PageSetup().LeftMargin(), 0.25);
    // The unwritten right margin comes back as 0.5 on reading.
    EXPECT_DOUBLE_EQ(PageOf(host.get())->PageSetup().RightMargin(), 0.5);
}
