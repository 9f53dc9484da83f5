#include "report/ZeqRtf.h"

#include "output/KivFontSize.h"
#include "output/KivStr.h"
#include "platform/gdi/GdiFonts.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Forms.h"
#include "report/PSetup.h"
#include "report/ZeqUtil.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <limits>
#include <optional>

namespace kiv {

namespace {
// Past every band row: breaks still due go where the body stands.
constexpr int32_t ZeqMaxBreakRow = std::numeric_limits<int32_t>::max();
} // namespace

// ---- Text

void ZeqRtfWriteText(TStream& stream, const QString& text)
{
    if (text.isEmpty())
        return;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(c.unicode() <= 0xFF ? char(uint8_t(c.unicode())) : '?');
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

namespace {
// Noncharacters: never text of their own, so free to stand for the fields.
constexpr char16_t PageNumberMark = 0xFDD0;
constexpr char16_t PageCountMark = 0xFDD1;
} // namespace

QString ZeqRtfPageNumberText() { return QString(QChar(PageNumberMark)); }

QString ZeqRtfPageCountText() { return QString(QChar(PageCountMark)); }

QString ZeqRtfEscape(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    auto unicode = [&out](char16_t u) {
        // \uN takes a signed 16-bit number; the byte after it is what a
        // reader without Unicode shows instead.
        out += QStringLiteral("\\u%1").arg(int(int16_t(u)));
        if (u >= 0xA0 && u <= 0xFF)
            out += QStringLiteral("\\'%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char('?');
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += QLatin1Char('\\');
            out += QChar(u);
        } else if (u == '\t') {
            out += QStringLiteral("\\tab ");
        } else if (u == '\n') {
            out += QStringLiteral("\\line ");
        } else if (u == '\r') {
            // CR LF is one break; a lone CR breaks the line too
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))
                out += QStringLiteral("\\line ");
        } else if (u == PageNumberMark) {
            out += QStringLiteral("{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}");
        } else if (u == PageCountMark) {
            out += QStringLiteral("{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}");
        } else if (u < 0x20 || u == 0x7F) {
            // other control characters have no text
        } else if (u < 0x80) {
            out += QChar(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            unicode(u);
            unicode(text[++i].unicode());
        } else if (QChar::isSurrogate(u)) {
            unicode(0xFFFD);  // half a pair stands for no character
        } else {
            unicode(u);
        }
    }
    return out;
}

// ---- TZeqRtfFont

TZeqRtfFont::TZeqRtfFont() : FFont(std::make_unique<TFont>()) {}

TZeqRtfFont::~TZeqRtfFont() = default;

void TZeqRtfFont::SetFont(const TFont& f)
{
    FFont->Assign(f);
    const LOGFONTW lf = f.GetLogFont();
    FPitchAndFamily = lf.lfPitchAndFamily;
    FCharSet = lf.lfCharSet;
    FName = f.Name();
}

bool TZeqRtfFont::DefinitionSame(const TFont& f) const
{
    const LOGFONTW lf = f.GetLogFont();
    return f.Pitch() == FFont->Pitch() && f.Name() == FFont->Name() && lf.lfPitchAndFamily == FPitchAndFamily &&
           lf.lfCharSet == FCharSet;
}

bool TZeqRtfFont::FontSame(const TFont& f) const
{
    return f.Style() == FFont->Style() && f.Size() == FFont->Size() && f.Color() == FFont->Color() &&
           DefinitionSame(f);
}

namespace {
// The system has a font family of this name (known only in a GUI application).
bool FaceInstalled(const QString& face)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(),
                       [&](const QString& f) { return f.compare(face, Qt::CaseInsensitive) == 0; });
}

// A name as the font table holds it: escaped, without the semicolon that
// would end the entry early.
QString TableName(const QString& name)
{
    QString out = ZeqRtfEscape(name);
    out.remove(QLatin1Char(';'));
    return out;
}
} // namespace

QString TZeqRtfFont::PrintedFace() const
{
    const QString own = FName.trimmed();
    if (own.isEmpty())
        return FName;
    const QString printed = SubstituteFaceName(own);
    if (printed.compare(own, Qt::CaseInsensitive) == 0 || FaceInstalled(own))
        return FName;
    return printed;
}

void TZeqRtfFont::WriteHeader(TStream& stream) const
{
    QString family;
    switch (FPitchAndFamily & 0xF0) {
    case FF_ROMAN: family = QStringLiteral("roman"); break;
    case FF_SWISS: family = QStringLiteral("swiss"); break;
    case FF_MODERN: family = QStringLiteral("modern"); break;
    case FF_SCRIPT: family = QStringLiteral("script"); break;
    case FF_DECORATIVE: family = QStringLiteral("decor"); break;
    default: family = QStringLiteral("nil"); break;
    }
    int pitch = 0;
    switch (FFont->Pitch()) {
    case TFontPitch::fpVariable: pitch = 2; break;
    case TFontPitch::fpFixed: pitch = 1; break;
    default: pitch = 0; break;
    }
    // A face that is not here is named as the pages print it; a reader that
    // has the form's own face may still take the alternate.
    const QString face = PrintedFace();
    QString name = TableName(face);
    if (face != FName)
        name += QStringLiteral("{\\*\\falt %1}").arg(TableName(FName));
    ZeqRtfWriteText(stream, QStringLiteral("{\\f%1\\f%2\\fcharset0\\fprq%3 %4;}").arg(FNumber).arg(family).arg(pitch).arg(name));
}

void TZeqRtfFont::WriteFont(TZeqRtfFile& rtfFile) const
{
    // \plain first: words of an earlier font (bold, italic ...) never carry
    // over to this one.
    // a cell height (positive) is written as the size of its letters
    const int points = FFont->Height() > 0 ? (KivFontCentiPoints(*FFont) + 50) / 100 : FFont->Size();
    QString words = QStringLiteral("\\plain\\f%1\\fs%2").arg(FNumber).arg(std::max(1, points) * 2);
    const TFontStyles style = FFont->Style();
    if (style & fsBold)
        words += QStringLiteral("\\b");
    if (style & fsItalic)
        words += QStringLiteral("\\i");
    if (style & fsUnderline)
        words += QStringLiteral("\\ul");
    words += QLatin1Char(' ');
    rtfFile.Write(words);
}

// ---- The target file

// Sequential output into a temporary file that replaces the target only
// when committed; dropped otherwise.
class TZeqRtfFile::TSaveStream : public TAtomicFileStream {
public:
    using TAtomicFileStream::TAtomicFileStream;
    void Drop() noexcept { Cancel(); }
};

// ---- TZeqRtfFile

TZeqRtfFile::TZeqRtfFile(const QString& fileName)
    : FFileName(fileName), FStream(std::make_unique<TMemoryStream>()), FFont(std::make_unique<TFont>()),
      FPageSetup(std::make_unique<TZeqPageSetup>()), FDone(std::make_unique<TKivStream>())
{
    auto first = std::make_unique<TZeqRtfFont>();
    first->SetFont(*FFont);
    AddFont(first.release());
    FPages.emplace_back();
    FWriteStream = std::make_unique<TSaveStream>(fileName);
    Write(QStringLiteral("\\pard\\plain "));
    FRtfFont->WriteFont(*this);
}

TZeqRtfFile::~TZeqRtfFile()
{
    if (FFinished)
        return;
    try {
        Finish();
    } catch (...) {
        Application().HandleException(std::current_exception());
    }
}

TZeqRtfFile::TSaveStream* TZeqRtfFile::SaveStream() const { return static_cast<TSaveStream*>(FWriteStream.get()); }

void TZeqRtfFile::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    try {
        EnterZone(zoneBody);
        EndSlices();
        PlaceBreaks(ZeqMaxBreakRow);
        // A page begun last holds at least an empty paragraph.
        if (!FBreaks.empty() && FBreaks.back() == BodySize()) {
            ParagraphDefault();
            NewParagraph();
        }
        while (FBraceCount > 0)
            PopBrace();
        Write(QStringLiteral("}"));
        FinishPages(true);
        WriteFile();
        SaveStream()->Commit();
    } catch (...) {
        SaveStream()->Drop();
        throw;
    }
}

void TZeqRtfFile::Cancel() noexcept
{
    if (FFinished)
        return;
    FFinished = true;
    SaveStream()->Drop();
}

void TZeqRtfFile::SetPageSetup(const TZeqPageSetup& ps) { FPageSetup->Assign(ps); }

void TZeqRtfFile::AddFont(TZeqRtfFont* f)
{
    FFontList.emplace_back(f);
    f->SetNumber(int32_t(FFontList.size()));
    SetRtfFont(f);
}

void TZeqRtfFile::SetFont(const TFont& f)
{
    if (FRtfFont && FRtfFont->FontSame(f))
        return;
    TZeqRtfFont* entry = nullptr;
    for (const auto& e : FFontList)
        if (e->DefinitionSame(f)) {
            entry = e.get();
            break;
        }
    if (entry)
        SetRtfFont(entry);
    else
        AddFont(new TZeqRtfFont);
    FFont->Assign(f);
    FRtfFont->SetFont(f);
    PopBrace();
    PushBrace();
    FRtfFont->WriteFont(*this);
}

void TZeqRtfFile::EndBorder()
{
    FBorder = false;
    if (FBorderType != rbtBottom) {
        ParagraphDefault();
        NewParagraph();
    }
}

void TZeqRtfFile::TextOut(const QString& text) { Write(ZeqRtfEscape(text)); }

void TZeqRtfFile::TextOutStream(TStream& s)
{
    s.SetPosition(0);
    Target().CopyFrom(s, 0);
}

void TZeqRtfFile::Write(const QString& text) { ZeqRtfWriteText(Target(), text); }

TMemoryStream& TZeqRtfFile::Target()
{
    switch (FZone) {
    case zoneHeader: return *FPages.back().Header;
    case zoneFooter: return *FPages.back().Footer;
    default: return FDeferring && !FPending.empty() ? *FPending.back().Rows : *FStream;
    }
}

void TZeqRtfFile::RowHeight(int32_t twips, int32_t splitTwips)
{
    if (twips <= 0)
        return;
    if (FZone == zoneHeader)
        FPages.back().HeaderHeight += twips;
    if (FZone == zoneBody && !FDeferring) {
        if (FSplitDue)
            twips += std::max(0, splitTwips);
        FSplitDue = false;
    }
    Write(QStringLiteral("\\sl-%1\\slmult0 ").arg(twips));
}

void TZeqRtfFile::SpaceAfter(int32_t twips)
{
    if (twips <= 0)
        return;
    if (FZone == zoneHeader)
        FPages.back().HeaderHeight += twips;
    Write(QStringLiteral("\\sa%1 ").arg(twips));
}

void TZeqRtfFile::NewPage(int32_t row)
{
    EnterZone(zoneBody);
    if (row < 0 && FPending.empty()) {
        PopBrace();
        FBreaks.push_back(BodySize());
    } else {
        // Paragraphs from now on follow this break; they close their own groups.
        PopBrace();
        const int32_t after = FPending.empty() ? 0 : FPending.back().Row;
        FPending.push_back({std::max(after, row), std::make_unique<TMemoryStream>()});
        FDeferring = true;
    }
    FPages.emplace_back();
    FinishPages(false);
}

void TZeqRtfFile::EndSlices()
{
    if (!FDeferring)
        return;
    EnterZone(zoneBody);
    PopBrace();
    FDeferring = false;
}

void TZeqRtfFile::SetBandRow(int32_t row)
{
    FBandRow = row;
    if (row < 0 && FZone == zoneBody && !FDeferring)
        PlaceBreaks(ZeqMaxBreakRow);
}

void TZeqRtfFile::PlaceBreaks(int32_t row)
{
    if (FDeferring || FZone != zoneBody)
        return;
    const bool placing = !FPending.empty() && FPending.front().Row <= row;
    while (!FPending.empty() && FPending.front().Row <= row) {
        PopBrace();
        FBreaks.push_back(BodySize());
        TMemoryStream& rows = *FPending.front().Rows;
        rows.SetPosition(0);
        FStream->CopyFrom(rows, 0);
        // A band continued on the next page starts there as it does on a page.
        FSplitDue = FPending.front().Row > 0;
        FPending.erase(FPending.begin());
    }
    if (placing)
        FinishPages(false);
}

void TZeqRtfFile::EnterZone(TZone zone)
{
    if (zone == FZone)
        return;
    // A zone's groups close inside it.
    PopBrace();
    FZone = zone;
    auto& stream = zone == zoneHeader ? FPages.back().Header : FPages.back().Footer;
    if (zone != zoneBody && !stream)
        stream = std::make_unique<TMemoryStream>();
}

void TZeqRtfFile::StartHeader() { EnterZone(zoneHeader); }

void TZeqRtfFile::EndHeader()
{
    if (FZone == zoneHeader)
        EnterZone(zoneBody);
}

void TZeqRtfFile::StartFooter() { EnterZone(zoneFooter); }

void TZeqRtfFile::EndFooter()
{
    if (FZone == zoneFooter)
        EnterZone(zoneBody);
}

void TZeqRtfFile::PushBrace()
{
    ++FBraceCount;
    Write(QStringLiteral("{"));
}

void TZeqRtfFile::PopBrace()
{
    if (FBraceCount <= 0)
        return;
    --FBraceCount;
    Write(QStringLiteral("}"));
}

void TZeqRtfFile::DefineTab(int32_t xPos, TZeqTabAlignment t)
{
    QString words;
    if (t == taCenter)
        words = QStringLiteral("\\tqc");
    else if (t == taRight)
        words = QStringLiteral("\\tqr");
    Write(words + QStringLiteral("\\tx%1 ").arg(xPos));
}

void TZeqRtfFile::ParagraphDefault()
{
    PopBrace();
    if (FBandRow >= 0)
        PlaceBreaks(FBandRow);
    QString words = QStringLiteral("\\pard");
    if (FPageBreak)
        words += QStringLiteral(" \\page");
    if (FBorder)
        words += FBorderType == rbtBottom ? QStringLiteral("\\brdrb\\brdrs ") : QStringLiteral("\\box\\brdrs ");
    if (FOverhang > 0)
        words += QStringLiteral("\\ri-%1 ").arg(FOverhang);
    Write(words);
    SetRtfFont(FFontList.front().get());
    FRtfFont->WriteFont(*this);
}

void TZeqRtfFile::StartFrame(int32_t x, int32_t y, int32_t w, int32_t h)
{
    ParagraphDefault();
    QString words = QStringLiteral("\\posyt\\phmrg\\posx%1\\posy%2").arg(x).arg(y);
    if (w > 0)
        words += QStringLiteral("\\absw%1").arg(w);
    if (h > 0)
        words += QStringLiteral("\\absh%1").arg(h);
    Write(words + QStringLiteral("\\dxfrtext180\\dfrmtxtx180\\dfrmtxty0 "));
}

void TZeqRtfFile::EndFrame()
{
    NewParagraph();
    ParagraphDefault();
}

TZeqRtfFile::TPaper TZeqRtfFile::Paper()
{
    TZeqPageSetup& ps = *FPageSetup;
    const TZeqUnits units = ps.Units();
    auto twips = [&](double value) { return int32_t(Round(ps.UM().ToIn(value, units) * 1440.0)); };
    TPaper paper;
    paper.Width = twips(ps.Width());
    paper.Height = twips(ps.Height());
    // "Use current" takes the printer's orientation; the paper's size is the
    // printer's then too (read into Width and Height when the run started).
    paper.Landscape = ps.Orientation() == poLandscape ||
                      (ps.Orientation() == poUseCurrent && ps.KivPrinterSetup().Orientation() == 2);
    if (paper.Landscape && paper.Width < paper.Height)
        std::swap(paper.Width, paper.Height);
    paper.Left = twips(ps.LeftMargin());
    paper.Right = twips(ps.RightMargin());
    paper.Top = twips(ps.TopMargin());
    paper.Bottom = twips(ps.BottomMargin());
    if (FPrintHeight > 0 && paper.Height - paper.Top - FPrintHeight >= 0)
        paper.Bottom = paper.Height - paper.Top - FPrintHeight;
    return paper;
}

bool TZeqRtfFile::SameZones(const TPageZones& a, const TPageZones& b) const
{
    auto same = [](const std::unique_ptr<TMemoryStream>& x, const std::unique_ptr<TMemoryStream>& y) {
        const bool hx = HasText(x), hy = HasText(y);
        return hx == hy && (!hx || x->Bytes() == y->Bytes());
    };
    return a.HeaderHeight == b.HeaderHeight && same(a.Header, b.Header) && same(a.Footer, b.Footer);
}

QString TZeqRtfFile::PageWords(const TPaper& paper, const TPageZones& zones, bool section) const
{
    // The page header sits in the top margin's place and the page footer in
    // the room kept at the foot, so the body has the room a page gives it.
    const bool header = HasText(zones.Header);
    const bool footer = HasText(zones.Footer);
    const int32_t top = paper.Top + (header ? zones.HeaderHeight : 0);
    const int32_t bottom = paper.Bottom + FFootRoom;
    QString words;
    if (section) {
        words = QStringLiteral("\\sectd\\sbkpage");
        if (paper.Width > 0)
            words += QStringLiteral("\\pgwsxn%1").arg(paper.Width);
        if (paper.Height > 0)
            words += QStringLiteral("\\pghsxn%1").arg(paper.Height);
        words += QStringLiteral("\\marglsxn%1\\margrsxn%2\\margtsxn%3\\margbsxn%4")
                     .arg(paper.Left)
                     .arg(paper.Right)
                     .arg(top)
                     .arg(bottom);
        if (paper.Landscape)
            words += QStringLiteral("\\lndscpsxn");
    } else {
        words = QStringLiteral("\\margl%1\\margr%2\\margt%3\\margb%4").arg(paper.Left).arg(paper.Right).arg(top).arg(bottom);
        if (paper.Landscape)
            words += QStringLiteral("\\landscape");
    }
    // A section without a header or footer of its own would show the one
    // of the section before: it gets an empty one, in a sliver of the
    // margin that leaves the body where it is.
    constexpr int32_t sliver = 60;
    if (header)
        words += QStringLiteral("\\headery%1").arg(paper.Top);
    else if (section)
        words += QStringLiteral("\\headery%1").arg(std::max(0, top - sliver));
    if (footer)
        words += QStringLiteral("\\footery%1").arg(paper.Bottom);
    else if (section)
        words += QStringLiteral("\\footery%1").arg(std::max(0, bottom - sliver));
    words += QLatin1Char(' ');
    auto zone = [&words](const char* word, const TMemoryStream& stream) {
        words += QString::fromLatin1(word);
        words += QString::fromLatin1(reinterpret_cast<const char*>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
        words += QLatin1Char('}');
    };
    static const QString empty = QStringLiteral("\\pard\\plain\\fs2\\sl-1\\slmult0\\par}");
    if (header)
        zone("{\\header ", *zones.Header);
    else if (section)
        words += QStringLiteral("{\\header ") + empty;
    if (footer)
        zone("{\\footer ", *zones.Footer);
    else if (section)
        words += QStringLiteral("{\\footer ") + empty;
    return words;
}

void TZeqRtfFile::WriteFile()
{
    TStream& out = *FWriteStream;
    ZeqRtfWriteText(out, QStringLiteral("{\\rtf1\\ansi "));
    ZeqRtfWriteText(out, QStringLiteral("{\\fonttbl"));
    for (const auto& f : FFontList)
        f->WriteHeader(out);
    ZeqRtfWriteText(out, QStringLiteral("}"));

    TZeqPageSetup& ps = *FPageSetup;
    const TPaper paper = Paper();
    QString words;
    const int32_t paperCode = ps.KivPrinterSetup().PaperSize();
    // A size of nothing leaves the reader's own.
    if (paper.Width > 0)
        words += QStringLiteral("\\paperw%1").arg(paper.Width);
    if (paper.Height > 0)
        words += QStringLiteral("\\paperh%1").arg(paper.Height);
    if (ps.Size() != psUseCurrent || paperCode > 0)
        words += QStringLiteral("\\psz%1").arg(paperCode);
    ZeqRtfWriteText(out, words);
    ZeqRtfWriteText(out, PageWords(paper, Zones(0), false));

    // The finished pages, then the last one.
    FDone->SetPosition(0);
    if (FDone->Size() > 0)
        out.CopyFrom(*FDone, FDone->Size());
    out.WriteBuffer(FStream->Memory(), int32_t(FStream->Size()));
}

void TZeqRtfFile::FinishPages(bool all)
{
    // A page with the header and footer of the one before goes on in its
    // section; any other starts a section of its own. The page after break
    // K is known once a later page has begun.
    int64_t cut = 0;
    std::optional<TPaper> paper;
    while (!FBreaks.empty() && (all || FBreaksDone + 1 < PageCount() - 1)) {
        const int32_t next = std::min(FBreaksDone + 1, PageCount() - 1);
        const int64_t at = std::clamp<int64_t>(FBreaks.front(), FBase + cut, BodySize());
        FDone->WriteBuffer(FStream->Memory() + cut, int32_t(at - FBase - cut));
        cut = at - FBase;
        if (next == 0 || SameZones(Zones(next - 1), Zones(next))) {
            ZeqRtfWriteText(*FDone, QStringLiteral("\\page "));
        } else {
            if (!paper)
                paper = Paper();
            ZeqRtfWriteText(*FDone, QStringLiteral("\\sect") + PageWords(*paper, Zones(next), true));
        }
        FBreaks.pop_front();
        ++FBreaksDone;
        // The zones of the page before are no longer needed (the first
        // page's words open the document).
        while (FPagesDone < next && FPages.size() > 1) {
            if (FPagesDone == 0)
                FFirstZones = std::move(FPages.front());
            FPages.pop_front();
            ++FPagesDone;
        }
    }
    if (cut > 0) {
        auto rest = std::make_unique<TMemoryStream>();
        rest->WriteBuffer(FStream->Memory() + cut, int32_t(FStream->Size() - cut));
        FStream = std::move(rest);
        FBase += cut;
    }
}

} // namespace kiv
