#pragma once
// Helpers of the memo tests: a measurer of our own on a fresh measuring
// context (so the tests do not measure through the code under test), memo
// set-up, and a reader of the text records a canvas left in a page file.
#include "output/KivFile.h"
#include "output/KivMemoU.h"
#include "output/KivOut.h"
#include "output/KivSetup.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/KivMath.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace memotest {

using namespace kiv;

inline TFont MakeFont(const char* name, int size)
{
    TFont f;
    f.SetName(QString::fromLatin1(name));
    f.SetSize(size);
    return f;
}

// Text widths of a font at a resolution, measured on a context of its own.
class Measurer {
public:
    Measurer(const TFont& font, int ppi) : FPPI(ppi)
    {
        FDC = CreateInfoDC(ppi, ppi);
        LOGFONTW lf = font.GetLogFont();
        lf.lfHeight = -MulDiv(font.Size(), ppi, 72);
        FFont = CreateFontIndirectW(&lf);
        SelectObject(FDC, FFont);
    }
    ~Measurer()
    {
        SelectObject(FDC, GetStockObject(SYSTEM_FONT));
        DeleteDC(FDC);
        DeleteObject(FFont);
    }
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    int Width(const QString& s) const
    {
        TSize size;
        GetTextExtentPoint32W(FDC, s, &size);
        return size.cx;
    }
    // Width of a line as printed: tabs go to the next half-inch stop, and
    // trailing blanks do not count.
    int LineWidth(QString s) const
    {
        while (!s.isEmpty() && (s.back() == QLatin1Char(' ') || s.back() == QLatin1Char('\t')))
            s.chop(1);
        const int step = FPPI / 2;
        int x = 0;
        const QStringList parts = s.split(QLatin1Char('\t'));
        for (int i = 0; i < parts.size(); ++i) {
            x += Width(parts[i]);
            if (i + 1 < parts.size())
                x = (x / step + 1) * step;
        }
        return x;
    }
    int CellHeight() const
    {
        TEXTMETRICW tm;
        GetTextMetricsW(FDC, &tm);
        return tm.tmHeight;
    }

private:
    int FPPI;
    HDC FDC = nullptr;
    HFONT FFont = nullptr;
};

inline void SetText(TKivMemo& memo, const QString& text, bool byteOrderMark = true)
{
    TMemoryStream s;
    WriteUtf16LE(s, text, byteOrderMark);
    memo.SetMemoStream(s);
}

inline QStringList Strings(TKivMemo& memo) { return memo.MemoStrings().Items(); }

// Lines GMemo gives for a text at a font, resolution and width.
inline QStringList Wrap(const TFont& font, int ppi, int width, const QString& text)
{
    GForm().SetPixelsPerInch(ppi);
    GForm().SetFont(font);
    GMemo().SetWidth(width);
    GMemo().SetWordWrap(true);
    GMemo().SetText(text);
    QStringList out;
    for (int i = 0; i < GMemo().LineCount(); ++i)
        out << GMemo().Line(i);
    return out;
}

// A text record of a page: TextJustify or Textout.
struct TextRecord {
    QString Call;
    kiv::TRect Rect;
    int X = 0;
    int Y = 0;
    QString Text;
    bool EndParagraph = false;
    kiv::TRect FullRect;
    int Align = -1;  // the text alignment in force
    int Page = 0;
};

// A job recording into a page file.
struct RecordingJob {
    std::unique_ptr<TKivOutput> job = std::make_unique<TKivOutput>();
    RecordingJob()
    {
        job->SetDestination(kdKivFile);
        job->SetPixelsPerInchX(96);
        job->SetPixelsPerInchY(96);
        job->BeginDoc();
    }
    TKivCanvas& canvas() { return job->KivCanvas(); }

    // The text records of every page recorded so far.
    std::vector<TextRecord> Texts()
    {
        TKivKivFile& f = *job->KivFile();
        std::vector<TextRecord> out;
        TKivStream* s = f.Stream();
        const int64_t keep = s->Position();
        s->SetPosition(0);
        int align = -1;
        int page = 0;
        while (s->Position() + 2 <= s->Size()) {
            const uint16_t type = f.ReadType();
            switch (type) {
            case krPageStart: ++page; break;
            case krPageEnd: break;
            case krSelectObject: f.ReadSmallInt(); break;
            case krPrinterSetup: {
                TKivPrinterSetup setup;
                setup.ReadFromKivFile(f);
                break;
            }
            case krSetTextAlign: align = f.ReadWord(); break;
            case krTextout: {
                TextRecord r;
                r.Call = QStringLiteral("Textout");
                r.X = f.ReadSmallInt();
                r.Y = f.ReadSmallInt();
                r.Text = f.ReadString();
                r.Align = align;
                r.Page = page;
                out.push_back(r);
                break;
            }
            case krTextJustify: {
                TextRecord r;
                r.Call = QStringLiteral("TextJustify");
                r.Rect = f.ReadRect();
                r.X = f.ReadSmallInt();
                r.Y = f.ReadSmallInt();
                r.Text = f.ReadString();
                r.EndParagraph = f.ReadBoolean();
                r.FullRect = f.ReadRect();
                r.Align = align;
                r.Page = page;
                out.push_back(r);
                break;
            }
            default: ADD_FAILURE() << "unexpected record " << type; s->SetPosition(keep); return out;
            }
        }
        s->SetPosition(keep);
        return out;
    }
};

} // namespace memotest
