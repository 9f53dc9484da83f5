// The rich-text label in report runs: stretching over page breaks, cut to
// its height without stretching, its variable and its form-file entry.
#include "output/KivRtfP.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/FormFiles.h"
#include "report/KivRtfC.h"
#include "report/ZeqVar.h"
#include "support/RunTestUtil.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

QString Paragraph(int record, int i) { return QStringLiteral("R%1 paragraph %2 of a text long enough to wrap").arg(record).arg(i); }

QString RichText(int record, int paragraphs)
{
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ");
    for (int i = 1; i <= paragraphs; ++i)
        rtf += (i % 2 ? QStringLiteral("{\\b ") : QStringLiteral("{\\i ")) + Paragraph(record, i) +
               QStringLiteral("}\\par ");
    return rtf + QLatin1Char('}');
}

// The rich-text pieces of the pages, in drawing order.
std::vector<TPageItem> RichItems(const std::vector<TReadPage>& pages, std::vector<int>* pageOf = nullptr)
{
    std::vector<TPageItem> out;
    for (size_t p = 0; p < pages.size(); ++p)
        for (const TPageItem& i : pages[p].Items)
            if (i.Kind == QLatin1String("Rich")) {
                out.push_back(i);
                if (pageOf)
                    pageOf->push_back(int(p));
            }
    return out;
}

QStringList ParagraphsOf(const std::vector<TPageItem>& items)
{
    QString all;
    for (const TPageItem& i : items) {
        // a text's first piece starts at its character 0: a new record's text
        if (i.X == 0 && !all.isEmpty() && !all.endsWith(QLatin1Char('\r')))
            all += QLatin1Char('\r');
        all += i.Text;
    }
    QStringList paragraphs = all.split(QLatin1Char('\r'));
    if (!paragraphs.isEmpty() && paragraphs.last().isEmpty())
        paragraphs.removeLast();
    return paragraphs;
}

TZeqRichTextLabel* AddRichLabel(TReportFixture& f, TZeqVar* variable, int height = 20)
{
    auto label = new TZeqRichTextLabel(f.Form);
    label->SetName(QStringLiteral("Rich"));
    label->SetParent(f.Detail);
    label->SetBounds(100, 0, 190, height);
    label->SetVariable(variable);
    return label;
}

struct StretchCase {
    int Records;
    int Paragraphs;
    int BottomMargin;
};

class RichStretch : public ::testing::TestWithParam<StretchCase> {};

// Every paragraph once, in order, over page breaks, between the page
// header and the page footer.
TEST_P(RichStretch, KeepsEveryParagraphOnceInOrder)
{
    const StretchCase c = GetParam();
    TReportFixture f(Rows(c.Records));
    auto id = f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id"));
    auto text = f.AddExpr(QStringLiteral("Text"), f.Detail->UpdateLevel(),
                          [&] { return RichText(id->AsInteger(), c.Paragraphs); });
    f.Detail->SetStretch(true);
    auto label = AddRichLabel(f, text);
    label->SetStretch(true);
    label->SetBottomMargin(c.BottomMargin);
    TShownErrorList shown;
    std::vector<int> pageOf;
    const auto pages = f.Run();
    const auto items = RichItems(pages, &pageOf);
    QStringList expected;
    for (int r = 1; r <= c.Records; ++r)
        for (int i = 1; i <= c.Paragraphs; ++i)
            expected << Paragraph(r, i);
    EXPECT_EQ(ParagraphsOf(items), expected);
    EXPECT_TRUE(shown.Messages.isEmpty()) << shown.Messages.join(u" | "_qs).toStdString();
    ASSERT_FALSE(items.empty());
    EXPECT_GT(pageOf.back(), 0) << "the text goes over a page break";
    for (const TPageItem& i : items) {
        EXPECT_GE(i.Rect.Top, 70);
        EXPECT_LT(i.Rect.Top, 230);
    }
    // A continuation starts one pixel below the band's top plus the border margin.
    for (size_t k = 1; k < items.size() && c.Records == 1; ++k)
        if (pageOf[k] != pageOf[k - 1]) {
            EXPECT_EQ(items[k].Rect.Top, 70 + 1 + label->BorderMargin());
        }
}

INSTANTIATE_TEST_SUITE_P(Table, RichStretch,
                         ::testing::Values(StretchCase{1, 20, 20}, StretchCase{2, 9, 0}, StretchCase{3, 6, 5}));

// Without stretching the text is cut at the label's height less the bottom
// margin and both border margins: the lines that fit, from the start.
TEST(RichTextLabel, WithoutStretchTheTextIsCutToTheLabel)
{
    TReportFixture f(Rows(1));
    auto text = f.AddExpr(QStringLiteral("Text"), f.Detail->UpdateLevel(), [] { return RichText(1, 10); });
    auto label = AddRichLabel(f, text, 90);
    f.Detail->SetHeight(90);
    label->SetBottomMargin(10);
    const auto items = RichItems(f.Run());
    ASSERT_EQ(items.size(), 1u);
    const QString whole = [&] {
        TKivRtfDraw all;
        TMemoryStream s;
        const QString rtf = RichText(1, 10);
        WriteUtf16LE(s, rtf, false);
        all.LoadFromStream(s);
        return all.RichEdit().Text();
    }();
    EXPECT_FALSE(items[0].Text.isEmpty());
    EXPECT_TRUE(whole.startsWith(items[0].Text));
    EXPECT_LT(items[0].Text.size(), whole.size());
    // the measured piece fits the room the label leaves for text
    TKivRtfDraw probe;
    TMemoryStream s;
    WriteUtf16LE(s, RichText(1, 10), false);
    probe.LoadFromStream(s);
    probe.SetPixelsPerInchX(100);
    probe.SetPixelsPerInchY(100);
    const int m = label->BorderMargin();
    probe.SetOutRect(TRect{0, 0, 190 - 2 * m - 1, 90 - 2 * m - 10});
    EXPECT_EQ(items[0].Text.size(), probe.GetPrintCount());
}

// Plain text in a variable prints as rich text does.
TEST(RichTextLabel, PlainTextPrintsToo)
{
    TReportFixture f(Rows(1));
    auto text = f.AddExpr(QStringLiteral("Text"), f.Detail->UpdateLevel(), [] { return u"one\r\ntwo"_qs; });
    f.Detail->SetStretch(true);
    auto label = AddRichLabel(f, text);
    label->SetStretch(true);
    EXPECT_EQ(ParagraphsOf(RichItems(f.Run())), QStringList({u"one"_qs, u"two"_qs}));
}

TEST(RichTextLabel, CaptionFollowsTheVariable)
{
    TReportFixture f(Rows(1));
    auto text = f.AddExpr(QStringLiteral("Text"), f.Detail->UpdateLevel(), [] { return u"x"_qs; });
    auto label = AddRichLabel(f, text);
    EXPECT_EQ(label->Caption(), u"Text"_qs);
    EXPECT_EQ(label->BottomMargin(), 20);
    text->Free();
    EXPECT_EQ(label->Variable(), nullptr);
    EXPECT_EQ(label->Caption(), u"Fill in variable."_qs);
    // without a variable: nothing drawn, the run goes on
    EXPECT_TRUE(RichItems(f.Run()).empty());
}

// The label is registered for form files; AutoSize of older forms is read
// and dropped; BottomMargin is always written.
TEST(RichTextLabel, FormFileRoundTrip)
{
    QString text;
    {
        TReportFixture f(Rows(1));
        auto var = f.AddField(QStringLiteral("NameText"), QStringLiteral("Name"));
        auto label = AddRichLabel(f, var);
        label->SetStretch(true);
        label->SetSetDefaultFont(true);
        text = WriteFormText(f.Form);
    }
    ASSERT_TRUE(text.contains(u"object Rich: TZeqRichTextLabel"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"BottomMargin = 20"_qs));
    EXPECT_FALSE(text.contains(u"AutoSize"_qs));
    text.replace(u"BottomMargin = 20"_qs, u"BottomMargin = 7\n    AutoSize = True"_qs);
    std::unique_ptr<TComponent, void (*)(TComponent*)> form(CreateFromFormText(text, nullptr),
                                                            [](TComponent* c) { c->Free(); });
    auto label = dynamic_cast<TZeqRichTextLabel*>(form->FindComponent(QStringLiteral("Rich")));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->Stretch());
    EXPECT_TRUE(label->SetDefaultFont());
    EXPECT_EQ(label->BottomMargin(), 7);
    EXPECT_EQ(label->Variable(), form->FindComponent(QStringLiteral("NameText")));
}

} // namespace
