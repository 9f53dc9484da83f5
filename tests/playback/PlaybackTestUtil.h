#pragma once
// Helpers of the playback tests: page files recorded through the canvas,
// recording device contexts, an export filter that logs what it receives,
// and the external programs that read PDF files.
#include "output/KivFile.h"
#include "output/KivOut.h"
#include "output/KivXport.h"
#include "platform/gdi/Gdi.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kivtest {

using TDraw = std::function<void(kiv::TKivCanvas& canvas, kiv::TKivOutput& job)>;

// Records pages through a job's canvas at a resolution, saves the file into
// memory and loads it back: what a viewer or printer gets from disk.
std::unique_ptr<kiv::TKivKivFile> RecordPages(int ppi, const TDraw& draw);

// A recording device context of a resolution and technology.
struct RecordingDC {
    explicit RecordingDC(int dpi, int technology = kiv::DT_RASPRINTER);
    ~RecordingDC();
    RecordingDC(const RecordingDC&) = delete;
    RecordingDC& operator=(const RecordingDC&) = delete;
    const std::vector<kiv::TGdiRecord>& Records() const { return *kiv::GetDCRecords(dc); }
    // The calls of one name.
    std::vector<kiv::TGdiRecord> Calls(const QString& call) const;
    kiv::HDC dc;
};

// An export filter that logs every operation as one line of text.
class LogFilter : public kiv::TKivExportFilter {
public:
    explicit LogFilter(kiv::TComponent* owner = nullptr) : TKivExportFilter(owner) {}
    QStringList log;

    // Loads the page file it is given and plays every page into itself.
    void GenerateToFile(kiv::TStream& kivFileStream, const QString& fileName, int currentPage) override;
    void SetLogFont(kiv::TFont& font, const kiv::TKivLogFont& logFont) override;
    void SetPen(kiv::TPen& pen) override;
    void SetBrush(kiv::TBrush& brush) override;
    void SetTextAlign(uint16_t flags) override;
    void Textout(int32_t x, int32_t y, const QString& text) override;
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void PTextout(int32_t x, int32_t y, const char16_t* text, int32_t count) override;
    void ExtTextout(int32_t x, int32_t y, uint16_t options, const kiv::TRect& rect, const char16_t* text,
                    uint16_t count) override;
    void TextRect(const kiv::TRect& rect, int32_t x, int32_t y, const QString& text) override;
    void FillRect(const kiv::TRect& rect) override;
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) override;
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void Draw(int32_t x, int32_t y, kiv::TGraphic& graphic) override;
    void StretchDraw(const kiv::TRect& rect, kiv::TGraphic& graphic) override;
    void DrawBitmap(int32_t x, int32_t y, kiv::TStream& stream) override;
    void StretchDrawBitmap(const kiv::TRect& rect, kiv::TStream& stream) override;
    void ShadeRect(const kiv::TRect& rect, kiv::TKivShadePercent shade) override;
    void SetBkColor(int32_t bkColor) override;
    void TextJustify(const kiv::TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                     const kiv::TRect& fullRect) override;
    void RtfDraw(const kiv::TRect& rect, kiv::TStream& stream, int32_t startPos, int32_t endPos,
                 bool setDefFont) override;
    void DrawCheckBox(const kiv::TRect& rect, kiv::TKivCheckStyle checkStyle, kiv::TColor color,
                      int32_t thickness) override;
    void DrawShapeType(kiv::TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                       int32_t x4, int32_t y4) override;
    void PolyDrawType(kiv::TKivPolyType pt, const kiv::TPoint* points, int32_t count) override;
    void Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData) override;
    void Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData) override;

    // The device GenerateToFile plays on.
    int GenerateDpi = 96;
    QString GeneratedName;
    int GeneratedPage = 0;
};

// Replaces the application's exception handler for the life of the object
// and keeps the messages it receives.
class CatchAppExceptions {
public:
    CatchAppExceptions();
    ~CatchAppExceptions();
    QStringList messages;

private:
    std::function<void(kiv::TPersistent*, const kiv::Exception&)> FOld;
};

// Runs a program; its exit code (-1 when it cannot run), output and errors.
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};
RunResult Run(const QString& program, const QStringList& args);

// What pdfinfo reports of every page: size in points and rotation.
struct PdfPage {
    double width = 0;
    double height = 0;
    int rotation = 0;
    bool landscape() const { return (rotation % 180 == 0) ? width > height : height > width; }
};
std::vector<PdfPage> PdfPages(const QString& file);
// Per page: whether the first word on it runs vertically (pdftotext -bbox).
std::vector<bool> PdfTextRunsVertically(const QString& file);
// The text of every page (pdftotext, one entry per page).
QStringList PdfPageTexts(const QString& file);

// A directory under the test build's temporary folder, removed afterwards.
class TestDir {
public:
    TestDir();
    ~TestDir();
    QString path() const { return FPath; }
    QString file(const QString& name) const;

private:
    QString FPath;
};

} // namespace kivtest
