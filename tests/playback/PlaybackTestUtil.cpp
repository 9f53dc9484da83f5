/*
 * Supplies the playback tests with page files drawn through a job and reloaded from memory, with
 * device contexts that record GDI calls, and with an export filter that turns each drawing
 * callback into one line of text. LogFilter loads a page file and plays every page onto a
 * RecordingDC of its own, so a test reads the result from its log list afterwards.
 * CatchAppExceptions swaps the application's exception handler for its own lifetime and keeps the
 * messages. Run starts external programs, and the Pdf helpers parse the text output of pdfinfo and
 * pdftotext. TestDir makes a unique folder and removes it when destroyed.
 */
#include "PlaybackTestUtil.h"

#include "platform/rtl/Streams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphic.h"
#include "platform/vcl/Graphics.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

using namespace kiv;

namespace kivtest {

std::unique_ptr<TKivKivFile> RecordPages(int ppi, const TDraw& draw)
{
    TKivOutput job;
    job.SetDestination(kdKivFile);
    // Both axes get the same resolution, so recorded coordinates use ppi units per inch in each
    // direction.
    job.SetPixelsPerInchX(ppi);
    job.SetPixelsPerInchY(ppi);
    job.SetDescription(QStringLiteral("playback test"));
    job.BeginDoc();
    // The callback draws between BeginDoc and EndDoc, and it is handed the job as well as the
    // canvas.
    draw(job.KivCanvas(), job);
    job.EndDoc();
    std::unique_ptr<TKivKivFile> recorded(job.KivFile());
    // The job's pointer is cleared after taking the file, so the job no longer refers to the
    // object that recorded now holds.
    job.SetKivFile(nullptr);
    TMemoryStream bytes;
    recorded->SaveToStream(bytes);
    // Rewinding is needed before loading, because saving leaves the position at the end of the
    // stream.
    bytes.SetPosition(0);
    auto loaded = std::make_unique<TKivKivFile>();
    loaded->LoadFromStream(bytes);
    // Returns the reloaded copy, not the recording itself, so tests play back what a saved file
    // actually contains.
    return loaded;
}

RecordingDC::RecordingDC(int dpi, int technology)
{
    TDeviceInfo info;
    info.DpiX = dpi;
    info.DpiY = dpi;
    info.Technology = technology;
    // Both DPI axes get the same value, and the technology defaults to DT_RASPRINTER in the
    // header.
    dc = CreateRecordingDC(info);
}

// Copying is deleted in the header, so exactly one object deletes each recording DC.
RecordingDC::~RecordingDC() { DeleteDC(dc); }

std::vector<TGdiRecord> RecordingDC::Calls(const QString& call) const
{
    // Matching records are copied in recorded order. A name never called gives an empty vector.
    std::vector<TGdiRecord> out;
    for (const TGdiRecord& r : Records())
        if (r.Call == call)
            out.push_back(r);
    return out;
}

// ---- LogFilter

namespace {

// Example: a TRect with left 10, top 20, right 30, bottom 40 gives "[10 20 30 40]".
QString R(const TRect& r) { return QStringLiteral("[%1 %2 %3 %4]").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom); }

QString Hex(TStream& s)
{
    // Reads from the current position to the end, so only the unread rest is logged, and the
    // stream is left at its end. An empty rest skips the read and gives "".
    QByteArray b(qsizetype(s.Size() - s.Position()), '\0');
    if (!b.isEmpty())
        s.ReadBuffer(b.data(), b.size());
    return QString::fromLatin1(b.toHex());
}

} // namespace

void LogFilter::GenerateToFile(TStream& kivFileStream, const QString& fileName, int currentPage)
{
    // Name and page are only stored for the test to inspect. Every page is played whatever
    // currentPage says.
    GeneratedName = fileName;
    GeneratedPage = currentPage;
    // Rewinds first, because the caller may hand over a stream positioned at its end after
    // writing.
    kivFileStream.SetPosition(0);
    TKivKivFile file;
    file.LoadFromStream(kivFileStream);
    file.SetExporting(true);
    // Exporting is switched on and this object is set as the filter before any page is played.
    file.SetExportFilter(this);
    // The device uses GenerateDpi, which defaults to 96, and is deleted when this method returns.
    RecordingDC device(GenerateDpi);
    for (int page = 1; page <= file.PageCount(); ++page) {
        // A "page N" line comes before each page's calls, so two pages log "page 1", its calls,
        // then "page 2" and its calls.
        log << QStringLiteral("page %1").arg(page);
        file.PlayPage(device.dc, page);
    }
}

void LogFilter::SetLogFont(TFont& font, const TKivLogFont& logFont)
{
    log << QStringLiteral("SetLogFont %1 %2 h=%3 c=%4")
               .arg(font.Name())
               .arg(logFont.Size)
               .arg(font.Height())
               .arg(font.Color());
}
void LogFilter::SetPen(TPen& pen) { log << QStringLiteral("SetPen w=%1 c=%2").arg(pen.Width()).arg(pen.Color()); }
void LogFilter::SetBrush(TBrush& brush)
{
    log << QStringLiteral("SetBrush s=%1 c=%2").arg(int(brush.Style())).arg(brush.Color());
}
void LogFilter::SetTextAlign(uint16_t flags) { log << QStringLiteral("SetTextAlign %1").arg(flags); }
void LogFilter::Textout(int32_t x, int32_t y, const QString& text)
{
    log << QStringLiteral("Textout %1 %2 %3").arg(x).arg(y).arg(text);
}
void LogFilter::MoveTo(int32_t x, int32_t y) { log << QStringLiteral("MoveTo %1 %2").arg(x).arg(y); }
void LogFilter::LineTo(int32_t x, int32_t y) { log << QStringLiteral("LineTo %1 %2").arg(x).arg(y); }
void LogFilter::PTextout(int32_t x, int32_t y, const char16_t* text, int32_t count)
{
    // Exactly count UTF-16 units are taken, so the text need not be null-terminated. The count is
    // logged after the text.
    log << QStringLiteral("PTextout %1 %2 %3 %4").arg(x).arg(y).arg(QString::fromUtf16(text, count)).arg(count);
}
void LogFilter::ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text,
                           uint16_t count)
{
    log << QStringLiteral("ExtTextout %1 %2 %3 %4 %5")
               .arg(x)
               .arg(y)
               .arg(options)
               .arg(R(rect))
               .arg(QString::fromUtf16(text, count));
}
void LogFilter::TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text)
{
    log << QStringLiteral("TextRect %1 %2 %3 %4").arg(R(rect)).arg(x).arg(y).arg(text);
}
void LogFilter::FillRect(const TRect& rect) { log << QStringLiteral("FillRect %1").arg(R(rect)); }
void LogFilter::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    log << QStringLiteral("Rectangle %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
}
void LogFilter::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    log << QStringLiteral("RoundRect %1 %2 %3 %4 %5 %6").arg(x1).arg(y1).arg(x2).arg(y2).arg(x3).arg(y3);
}
void LogFilter::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    log << QStringLiteral("Ellipse %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
}
void LogFilter::Draw(int32_t x, int32_t y, TGraphic& graphic)
{
    log << QStringLiteral("Draw %1 %2 %3x%4").arg(x).arg(y).arg(graphic.Width()).arg(graphic.Height());
}
void LogFilter::StretchDraw(const TRect& rect, TGraphic& graphic)
{
    log << QStringLiteral("StretchDraw %1 %2x%3").arg(R(rect)).arg(graphic.Width()).arg(graphic.Height());
}
void LogFilter::DrawBitmap(int32_t x, int32_t y, TStream& stream)
{
    // The bitmap bytes are logged as lowercase hex, so two drawings can be compared byte for byte
    // in the log.
    log << QStringLiteral("DrawBitmap %1 %2 %3").arg(x).arg(y).arg(Hex(stream));
}
void LogFilter::StretchDrawBitmap(const TRect& rect, TStream& stream)
{
    log << QStringLiteral("StretchDrawBitmap %1 %2").arg(R(rect)).arg(Hex(stream));
}
void LogFilter::ShadeRect(const TRect& rect, TKivShadePercent shade)
{
    log << QStringLiteral("ShadeRect %1 %2").arg(R(rect)).arg(int(shade));
}
void LogFilter::SetBkColor(int32_t bkColor) { log << QStringLiteral("SetBkColor %1").arg(bkColor); }
void LogFilter::TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                            const TRect& fullRect)
{
    // The end-of-paragraph flag is logged as 0 or 1.
    log << QStringLiteral("TextJustify %1 %2 %3 %4 %5 %6")
               .arg(R(rect))
               .arg(x)
               .arg(y)
               .arg(text)
               .arg(int(endParagraph))
               .arg(R(fullRect));
}
void LogFilter::RtfDraw(const TRect& rect, TStream& stream, int32_t startPos, int32_t endPos, bool setDefFont)
{
    // Positions and the font flag come first, and the RTF stream's remaining bytes are logged as
    // hex last.
    log << QStringLiteral("RtfDraw %1 %2 %3 %4 %5")
               .arg(R(rect))
               .arg(startPos)
               .arg(endPos)
               .arg(int(setDefFont))
               .arg(Hex(stream));
}
void LogFilter::DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness)
{
    log << QStringLiteral("DrawCheckBox %1 %2 %3 %4").arg(R(rect)).arg(int(checkStyle)).arg(color).arg(thickness);
}
void LogFilter::DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                              int32_t x4, int32_t y4)
{
    log << QStringLiteral("DrawShapeType %1 %2 %3 %4 %5 %6 %7 %8 %9")
               .arg(int(dt))
               .arg(x1)
               .arg(y1)
               .arg(x2)
               .arg(y2)
               .arg(x3)
               .arg(y3)
               .arg(x4)
               .arg(y4);
}
void LogFilter::PolyDrawType(TKivPolyType pt, const TPoint* points, int32_t count)
{
    // Each point is appended as "(x,y)", so a count of 0 logs only the type, for example
    // "PolyDrawType 2".
    QString line = QStringLiteral("PolyDrawType %1").arg(int(pt));
    for (int32_t i = 0; i < count; ++i)
        line += QStringLiteral(" (%1,%2)").arg(points[i].x).arg(points[i].y);
    log << line;
}
void LogFilter::Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                 int32_t wideWidth, bool inches, bool vertical, const QString& barData)
{
    // The two flags are logged as 0 or 1, ahead of the bar data.
    log << QStringLiteral("Barcode39 %1 %2 %3 %4 %5 %6 %7 %8 %9")
               .arg(left)
               .arg(top)
               .arg(width)
               .arg(height)
               .arg(narrowWidth)
               .arg(wideWidth)
               .arg(int(inches))
               .arg(int(vertical))
               .arg(barData);
}
void LogFilter::Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                 int32_t wideWidth, bool inches, bool vertical, const QString& barData)
{
    log << QStringLiteral("Barcode25 %1 %2 %3 %4 %5 %6 %7 %8 %9")
               .arg(left)
               .arg(top)
               .arg(width)
               .arg(height)
               .arg(narrowWidth)
               .arg(wideWidth)
               .arg(int(inches))
               .arg(int(vertical))
               .arg(barData);
}

// ---- CatchAppExceptions

CatchAppExceptions::CatchAppExceptions() : FOld(Application().OnException)
{
    // Messages are appended in the order received. The handler captures this, so it is valid only
    // while this object lives, which is why the destructor restores FOld.
    Application().OnException = [this](TPersistent*, const Exception& e) { messages << e.Message(); };
}

// Puts back the handler saved at construction. Nested catchers must be destroyed in reverse order
// for the first one to restore the original.
CatchAppExceptions::~CatchAppExceptions() { Application().OnException = FOld; }

// ---- External programs

RunResult Run(const QString& program, const QStringList& args)
{
    RunResult r;
    QProcess p;
    p.start(program, args);
    // Waits without a time limit. A program that cannot start returns exit code -1 with empty
    // output and errors.
    if (!p.waitForStarted(-1))
        return r;
    // Closing standard input makes a program that reads input see end of file instead of waiting.
    p.closeWriteChannel();
    // No time limit here either: a program that never ends holds up the test.
    p.waitForFinished(-1);
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crash reports -1, the same as a program that could not start.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

std::vector<PdfPage> PdfPages(const QString& file)
{
    std::vector<PdfPage> pages;
    // The page range makes pdfinfo print a size and a rot line for each page. Pages past 9999 are
    // not reported.
    const RunResult r = Run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                        QStringLiteral("9999"), file});
    // Example: "Page    2 size: 595.276 x 841.89 pts" gives page 2 with width 595.276 and height
    // 841.89, stored at index 1.
    static const QRegularExpression size(QStringLiteral(R"(^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts)"));
    static const QRegularExpression rot(QStringLiteral(R"(^Page\s+(\d+) rot:\s+(\d+))"));
    for (const QString& line : r.out.split(u'\n')) {
        if (const auto m = size.match(line); m.hasMatch()) {
            const size_t n = size_t(m.captured(1).toInt());
            // The vector grows to the highest page number seen, so a rot line can arrive before
            // its size line. Pages with no lines keep zeros.
            if (pages.size() < n)
                pages.resize(n);
            pages[n - 1].width = m.captured(2).toDouble();
            pages[n - 1].height = m.captured(3).toDouble();
        } else if (const auto m2 = rot.match(line); m2.hasMatch()) {
            const size_t n = size_t(m2.captured(1).toInt());
            if (pages.size() < n)
                pages.resize(n);
            pages[n - 1].rotation = m2.captured(2).toInt();
        }
    }
    return pages;
}

std::vector<bool> PdfTextRunsVertically(const QString& file)
{
    std::vector<bool> out;
    const RunResult r = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re"));
    // Only the first word after each page element is measured. A page without words stays false.
    bool firstWord = false;
    for (const QString& line : r.out.split(u'\n')) {
        if (line.contains(QLatin1String("<page "))) {
            out.push_back(false);
            firstWord = true;
        } else if (firstWord) {
            if (const auto m = word.match(line); m.hasMatch()) {
                const double w = m.captured(3).toDouble() - m.captured(1).toDouble();
                const double h = m.captured(4).toDouble() - m.captured(2).toDouble();
                // A box taller than wide counts as vertical. Example: xMin 10, xMax 20, yMin 0,
                // yMax 80 gives w 10 and h 80, so true.
                out.back() = h > w;
                firstWord = false;
            }
        }
    }
    return out;
}

QStringList PdfPageTexts(const QString& file)
{
    const RunResult r = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // pdftotext separates pages with form feeds and ends the last page with one too. The trailing
    // empty piece is therefore dropped so each entry is one page.
    QStringList pages = r.out.split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// ---- TestDir

TestDir::TestDir()
{
    // Uses the same KIV_TEST_TMP variable as the PDF tests, falling back to the system temp
    // folder.
    QString base = qEnvironmentVariable("KIV_TEST_TMP");
    if (base.isEmpty())
        base = QDir::tempPath();
    // The UUID is written as 32 hex digits without braces or dashes, so concurrent tests get
    // different folders.
    FPath = QDir(base).filePath(QStringLiteral("playback-") + QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(FPath);
}

// Removes the folder and everything written into it.
TestDir::~TestDir() { QDir(FPath).removeRecursively(); }

QString TestDir::file(const QString& name) const { return QDir(FPath).filePath(name); }

} // namespace kivtest
