// Labels in form files: forms written by older versions load, what the
// labels publish travels through a form and back (a text label's Lines
// byte for byte), and opaque labels take
// their band's colour unless a colour of their own was set.
#include "support/RunTestUtil.h"
#include "support/ScreenTestSupport.h"

#include "report/ZeqCtrl.h"
#include "platform/rtl/StringLists.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/TypInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace kiv;
using namespace kivtest;

namespace {

using TFormPtr = std::unique_ptr<TComponent, void (*)(TComponent*)>;

TFormPtr Load(const QString& text)
{
    return TFormPtr(CreateFromFormText(text, nullptr), [](TComponent* c) { c->Free(); });
}

// A form with one label of Class on a band, with the label's lines Body.
QString FormWith(const QString& cls, const QString& body)
{
    return QStringLiteral("object F: TRunHost\n"
                          "  object R: TZeqReport\n"
                          "    object P: TZeqGrouppage\n"
                          "      object B: TZeqBand\n"
                          "        object L: %1\n%2\n"
                          "        end\n"
                          "      end\n"
                          "    end\n"
                          "  end\n"
                          "end\n")
        .arg(cls, body);
}

struct OldFormCase {
    const char* Class;
    const char* Body;
    std::function<void(TZeqLabel*)> Check;
};

TEST(LabelForms, FormsOfOlderVersionsLoad)
{
    RegisterRunTestClasses();
    const OldFormCase cases[] = {
        {"TZeqvarlabel", "AutoSize = True\nCaption = 'v'",
         [](TZeqLabel* l) {
             EXPECT_EQ(l->Caption(), QStringLiteral("v"));
             EXPECT_FALSE(l->AutoSize());
         }},
        {"TZeqTotalvarLabel", "AutoSize = True\nAlignHorizontal = laLeft",
         [](TZeqLabel* l) {
             EXPECT_EQ(l->AlignHorizontal(), laLeft);
             EXPECT_FALSE(l->AutoSize());
         }},
        // The text label's own AutoSize is kept.
        {"TZeqTextLabel", "AutoSize = True", [](TZeqLabel* l) { EXPECT_TRUE(l->AutoSize()); }},
        // Lines written as one text by earlier versions.
        {"TZeqTextLabel", "LinesText = 'first'#13#10'second'#13#10",
         [](TZeqLabel* l) {
             TStringList& lines = static_cast<TZeqTVLabel*>(l)->Lines();
             ASSERT_EQ(lines.Count(), 2);
             EXPECT_EQ(lines.Strings(0), QStringLiteral("first"));
             EXPECT_EQ(lines.Strings(1), QStringLiteral("second"));
         }},
        // Lines written as a list of strings by earlier versions.
        {"TZeqvarlabel", "Lines = (\n'first'\n'it''s')",
         [](TZeqLabel* l) {
             EXPECT_EQ(static_cast<TZeqTVLabel*>(l)->Lines().Items(), QStringList({"first", "it's"}));
         }},
    };
    for (const OldFormCase& c : cases) {
        SCOPED_TRACE(std::string(c.Class) + ": " + c.Body);
        TFormPtr form(nullptr, [](TComponent*) {});
        try {
            form = Load(FormWith(QString::fromLatin1(c.Class), QString::fromLatin1(c.Body)));
        } catch (const Exception& e) {
            FAIL() << e.Message().toStdString();
        }
        auto label = dynamic_cast<TZeqLabel*>(form->FindComponent(QStringLiteral("L")));
        ASSERT_TRUE(label);
        c.Check(label);
        // Dropped and old values are not written back.
        const QString text = WriteFormText(form.get());
        EXPECT_FALSE(text.contains(QStringLiteral("LinesText"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Lines = ("))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("AutoSize")), label->AutoSize()) << text.toStdString();
    }
}

TEST(LabelForms, PublishedValuesTravelThroughAForm)
{
    QString text;
    {
        TReportFixture f;
        auto check = new TZeqCheckLabel(f.Form);
        check->SetName(QStringLiteral("Check"));
        check->SetParent(f.Detail);
        check->Pen().SetColor(clRed);
        check->Pen().SetWidth(3);
        auto total = new TZeqTotalvarLabel(f.Form);
        total->SetName(QStringLiteral("Total"));
        total->SetParent(f.Foot);
        total->SetRotateFont(90);
        auto memo = new TZeqTextLabel(f.Form);
        memo->SetName(QStringLiteral("Memo"));
        memo->SetParent(f.Detail);
        memo->Lines().Add(QStringLiteral("first"));
        memo->Lines().Add(QStringLiteral("it's the second"));
        memo->Lines().Add(QString());
        text = WriteFormText(f.Form);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Pen.Color = clRed"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Pen.Width = 3"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("RotateFont = 90"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Lines = 'first'#13#10'it''s the second'#13#10#13#10\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("LinesText"))) << text.toStdString();
    // Labels of a new form take their band's colour: no colour is written.
    EXPECT_FALSE(text.contains(QStringLiteral("ParentColor"))) << text.toStdString();

    RegisterRunTestClasses();
    TFormPtr form = Load(text);
    auto check = dynamic_cast<TZeqCheckLabel*>(form->FindComponent(QStringLiteral("Check")));
    auto total = dynamic_cast<TZeqTotalvarLabel*>(form->FindComponent(QStringLiteral("Total")));
    auto memo = dynamic_cast<TZeqTextLabel*>(form->FindComponent(QStringLiteral("Memo")));
    ASSERT_TRUE(check && total && memo);
    EXPECT_EQ(check->Pen().Color(), clRed);
    EXPECT_EQ(check->Pen().Width(), 3);
    EXPECT_EQ(total->RotateFont(), 90);
    ASSERT_EQ(memo->Lines().Count(), 3);
    EXPECT_EQ(memo->Lines().Strings(1), QStringLiteral("it's the second"));
    EXPECT_EQ(memo->Lines().Strings(2), QString());
    // Written again, the form is the same text.
    EXPECT_EQ(WriteFormText(form.get()), text);
}

// Pixels of Rect (in page pixels) within a few steps of Color.
int PixelsOf(const QImage& page, const TRect& r, TColor color)
{
    const QColor c(ColorToRGB(color) & 0xFF, (ColorToRGB(color) >> 8) & 0xFF, (ColorToRGB(color) >> 16) & 0xFF);
    return CountColor(page, QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), c, 8);
}

TEST(LabelForms, OpaqueLabelsTakeTheirBandsColour)
{
    // Opaque text, total and check labels on a yellow detail band, and a
    // text label with its own colour; the form is written and read back.
    QString text;
    QTemporaryDir dir;
    {
        TReportFixture f(Rows(1));
        f.Detail->SetColor(clYellow);
        int left = 100;
        auto place = [&](TZeqLabel* l, const QString& name) {
            l->SetName(name);
            l->SetParent(f.Detail);
            l->SetBounds(left, 2, 30, 14);
            l->SetTransparent(false);
            left += 40;
        };
        place(new TZeqTextLabel(f.Form), QStringLiteral("Text"));
        place(new TZeqTotalvarLabel(f.Form), QStringLiteral("Total"));
        place(new TZeqCheckLabel(f.Form), QStringLiteral("Check"));
        auto own = new TZeqTextLabel(f.Form);
        place(own, QStringLiteral("Own"));
        own->SetColor(clAqua);
        f.Page->SetKivFileName(dir.filePath(QStringLiteral("colours.kiv")));
        text = WriteFormText(f.Form);
    }
    RegisterRunTestClasses();
    TFormPtr form = Load(text);
    static_cast<TMemDataSet*>(form->FindComponent(QStringLiteral("Data")))->LoadFromCSV(Rows(1));
    auto report = dynamic_cast<TZeqReport*>(form->FindComponent(QStringLiteral("Report")));
    ASSERT_TRUE(report);
    const QString file = report->Pages().front()->KivFileName();
    QFile::remove(file);
    report->Run();
    const QImage page = PageImage(file, 1);
    ASSERT_FALSE(page.isNull());
    // The first detail band starts at (50, 70) on the page.
    struct Case {
        const char* Name;
        TColor Color;
    };
    for (const Case& c : {Case{"Text", clYellow}, Case{"Total", clYellow}, Case{"Check", clYellow}, Case{"Own", clAqua}}) {
        SCOPED_TRACE(c.Name);
        auto label = dynamic_cast<TZeqLabel*>(form->FindComponent(QString::fromLatin1(c.Name)));
        ASSERT_TRUE(label);
        const TRect r{50 + label->Left(), 70 + label->Top(), 50 + label->Left() + label->Width(),
                      70 + label->Top() + label->Height()};
        // Most of the label is its fill (the rest: text, the check's cross).
        EXPECT_GT(PixelsOf(page, r, c.Color), label->Width() * label->Height() / 2);
    }
    SaveScreenshot(page, QStringLiteral("labels-band-colour"));
}

} // namespace

TEST(LabelForms, LinesArePublishedByBothKindsOfTextLabel)
{
    for (const TClassInfo* cls : {&TZeqTextLabel::StaticClassInfo(), &TZeqvarlabel::StaticClassInfo()}) {
        const TPropInfo* p = cls->FindProperty(QStringLiteral("Lines"));
        ASSERT_TRUE(p) << cls->Name().toStdString();
        EXPECT_EQ(p->Kind, TTypeKind::tkString);
    }
}

namespace {

// The form text of a report whose detail band holds the text label Notes
// with Lines.
QString FormWithLines(const QStringList& lines)
{
    TReportFixture f;
    auto label = new TZeqTextLabel(f.Form);
    label->SetName(QStringLiteral("Notes"));
    label->SetParent(f.Detail);
    for (const QString& line : lines)
        label->Lines().Add(line);
    return WriteFormText(f.Form);
}

} // namespace

TEST(LabelForms, LinesRoundTripByteForByte)
{
    RegisterRunTestClasses();
    const QStringList cases[] = {
        {"first", "second"},
        {"", "middle", ""},
        {"it's", "tab\there", QString::fromUtf8("caf\xc3\xa9")},
        {},
    };
    for (const QStringList& lines : cases) {
        SCOPED_TRACE(lines.join(u'|').toStdString());
        const QString text = FormWithLines(lines);
        EXPECT_FALSE(text.contains(QStringLiteral("Lines = ("))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Lines = ")), !lines.isEmpty()) << text.toStdString();
        TFormPtr again = Load(text);
        auto label = dynamic_cast<TZeqTVLabel*>(again->FindComponent(QStringLiteral("Notes")));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->Lines().Items(), lines);
        EXPECT_EQ(WriteFormText(again.get()), text);
    }
}
