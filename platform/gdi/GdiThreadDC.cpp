// A device context whose drawing runs on a thread of its own: the calling
// thread keeps the context's state and turns each call into device pixels,
// the drawing thread paints them with a context of its own over the painter.
// Calls travel in batches of plain records, so that handing one over costs
// no allocation; a batch comes back once drawn and is filled again. A
// failure of the drawing thread is left for the document's next page or its
// end to raise, never raised from inside a drawing call.
#include "platform/gdi/GdiDC.h"
#include "platform/rtl/WorkThread.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

namespace kiv {

namespace {

// The context's state as a call saw it, with copies of its objects that
// live as long as the drawing needs them.
struct TSnapshot {
    TDcState State;
    std::shared_ptr<TGdiObject> Font, Pen, Brush;
    TDeviceInfo Info;
};

// Equal in what the drawing reads: objects, colours, modes, clip and the
// scale of the mapping (pen widths, font heights); positions are converted.
bool SameState(const TDcState& a, const TDcState& b)
{
    return a.Font == b.Font && a.Pen == b.Pen && a.Brush == b.Brush && a.TextColor == b.TextColor &&
           a.BkColor == b.BkColor && a.BkMode == b.BkMode && a.Rop2 == b.Rop2 && a.StretchMode == b.StretchMode &&
           a.MapMode == b.MapMode && a.WindowExt == b.WindowExt && a.ViewportExt == b.ViewportExt &&
           a.HasClip == b.HasClip && (!a.HasClip || a.Clip == b.Clip);
}

enum class TOp : uint8_t { State, Origin, FillRect, Line, Shape, Poly, Pixel, Text, Image, Hold, Flush };

// One call. Text and points live in the batch's Chars and Ints, objects,
// pictures, shapes and states in its lists, found by Index.
struct TCall {
    TOp Op = TOp::Flush;
    bool Flag = false;     // Poly: closed; Image: blend; Hold: hold; Text: has Rect
    QRect Rect;            // FillRect, Image's target, Text's rectangle
    QRect Source;          // Image
    QPoint A, B;           // Line's ends, Pixel's point, Text's origin, Origin
    int StartX = 0, Baseline = 0, Width = 0;  // Text
    uint32_t Value = 0;    // Pixel's colour, Image's raster operation, Text's options
    uint32_t Index = 0;
    uint32_t CharsAt = 0, IntsAt = 0, Count = 0;
};

struct TBatch {
    std::vector<TCall> Calls;
    std::vector<char16_t> Chars;
    std::vector<int> Ints;
    std::vector<std::shared_ptr<const TSnapshot>> States;
    std::vector<std::shared_ptr<TGdiObject>> Objects;
    std::vector<QImage> Images;
    std::vector<TShape> Shapes;

    void Clear()
    {
        Calls.clear();
        Chars.clear();
        Ints.clear();
        States.clear();
        Objects.clear();
        Images.clear();
        Shapes.clear();
    }
};

// The drawing thread's side: its own context over the painter.
struct TDrawSide {
    HDC Dc = nullptr;
    std::shared_ptr<const TSnapshot> Applied;
    std::mutex DoneMutex;
    std::vector<std::unique_ptr<TBatch>> Done;  // drawn, to be emptied and filled by the caller

    TDC& D() const { return *Dc; }
    TDcBackend& B() const { return Dc->Backend(); }

    void Use(const std::shared_ptr<const TSnapshot>& s)
    {
        if (s == Applied)
            return;
        if (!(Dc->Info() == s->Info))
            Dc->SetInfo(s->Info);
        // the copies are the context's own: selection counts stay untouched
        Dc->State() = s->State;
        Applied = s;
    }

    void Draw(const TBatch& b)
    {
        TDC& dc = D();
        TDcBackend& backend = B();
        for (const TCall& c : b.Calls) {
            switch (c.Op) {
            case TOp::State: Use(b.States[c.Index]); break;
            case TOp::Origin: backend.SetOrigin(c.A.x(), c.A.y()); break;
            case TOp::FillRect: backend.FillRect(dc, c.Rect, *b.Objects[c.Index]); break;
            case TOp::Line: backend.Line(dc, c.A, c.B); break;
            case TOp::Shape: backend.Shape(dc, b.Shapes[c.Index]); break;
            case TOp::Poly: {
                std::vector<QPoint> points(c.Count);
                for (uint32_t i = 0; i < c.Count; ++i)
                    points[i] = QPoint(b.Ints[c.IntsAt + 2 * i], b.Ints[c.IntsAt + 2 * i + 1]);
                backend.Poly(dc, points, c.Flag);
                break;
            }
            case TOp::Pixel: backend.Pixel(dc, c.A, c.Value); break;
            case TOp::Text: {
                TTextRun r;
                r.Origin = c.A;
                r.StartX = c.StartX;
                r.BaselineY = c.Baseline;
                r.Width = c.Width;
                r.Text = QStringView(b.Chars.data() + c.CharsAt, qsizetype(c.Count));
                r.Positions = b.Ints.data() + c.IntsAt;
                r.Options = c.Value;
                if (c.Flag)
                    r.Rect = c.Rect;
                r.Font = &dc.RealFont();  // the context's, made on this thread
                backend.Text(dc, r);
                break;
            }
            case TOp::Image:
                backend.Image(dc, c.Rect, b.Images[c.Index], c.Source, c.Flag, c.Value);
                break;
            case TOp::Hold: backend.HoldText(c.Flag); break;
            case TOp::Flush: backend.Flush(); break;
            }
        }
    }
};

class TThreadBackend : public TDcBackend {
public:
    TThreadBackend(QPainter* painter, const TDeviceInfo& info, std::shared_ptr<TWorkThread> thread)
        : FThread(std::move(thread)), FSide(std::make_shared<TDrawSide>()), FBatch(std::make_unique<TBatch>())
    {
        if (!FThread)
            throw EGdiError(QStringLiteral("No thread to draw on"));
        FThread->CallKeepingFailure([&] { FSide->Dc = CreatePainterDC(painter, info); });
        FJoin = !(painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster);
        AddLiveBackend(this);
    }

    ~TThreadBackend() override
    {
        RemoveLiveBackend(this);
        try {
            HandOver();
        } catch (...) {
        }
        try {
            FThread->CallKeepingFailure([side = FSide] {
                DeleteDC(side->Dc);
                side->Dc = nullptr;
                side->Applied.reset();
            });
        } catch (...) {
        }
        std::lock_guard lock(FSide->DoneMutex);
        FSide->Done.clear();
    }

    void Flush() override
    {
        Add(TOp::Flush);
        HandOver();
    }

    QPainter* Painter() override
    {
        HandOver();
        QPainter* painter = nullptr;
        FThread->CallKeepingFailure([&] { painter = FSide->B().Painter(); });
        return painter;
    }

    void SetOrigin(int x, int y) override { Add(TOp::Origin).A = QPoint(x, y); }

    void FillRect(const TDC& dc, const QRect& r, const TGdiObject& brush) override
    {
        State(dc);
        TCall& c = Add(TOp::FillRect);
        c.Rect = r;
        c.Index = uint32_t(FBatch->Objects.size());
        FBatch->Objects.push_back(Copy(brush));
    }

    void Line(const TDC& dc, QPoint from, QPoint to) override
    {
        State(dc);
        TCall& c = Add(TOp::Line);
        c.A = from;
        c.B = to;
    }

    void Shape(const TDC& dc, const TShape& shape) override
    {
        State(dc);
        Add(TOp::Shape).Index = uint32_t(FBatch->Shapes.size());
        FBatch->Shapes.push_back(shape);
    }

    void Poly(const TDC& dc, const std::vector<QPoint>& points, bool closed) override
    {
        State(dc);
        TCall& c = Add(TOp::Poly);
        c.Flag = closed;
        c.IntsAt = uint32_t(FBatch->Ints.size());
        c.Count = uint32_t(points.size());
        for (const QPoint& p : points) {
            FBatch->Ints.push_back(p.x());
            FBatch->Ints.push_back(p.y());
        }
    }

    void Pixel(const TDC& dc, QPoint p, COLORREF color) override
    {
        State(dc);
        TCall& c = Add(TOp::Pixel);
        c.A = p;
        c.Value = color;
    }

    void Text(const TDC& dc, const TTextRun& run) override
    {
        // Single characters that continue one another (a justified line) go
        // over as one run, joined as the drawing context would join them.
        const TDcState& st = dc.State();
        const TRealFont& f = run.Font ? *run.Font : dc.RealFont();
        const qsizetype n = run.Text.size();
        const bool joinable = FJoin && JoinableText(st, run, f);
        const QPoint start(run.Origin.x() + run.StartX, run.Origin.y() + run.BaselineY);
        TBatch& b = *FBatch;
        if (joinable && FJoining && FJoined.Continues(st, f, start)) {
            AddText(run.Text, start.x(), run.Positions);
            FJoined.EndX = start.x() + run.Width;
            return;
        }
        EndText();
        State(dc);
        if (joinable) {
            // the characters gather at the end of the batch until the run ends
            FJoining = true;
            FJoined.Glyphs = f.Glyphs();
            FJoined.TextColor = st.TextColor;
            FJoined.HasClip = st.HasClip;
            FJoined.Clip = st.Clip;
            FJoined.Baseline = start.y();
            FJoined.EndX = start.x() + run.Width;
            FJoined.CharsAt = uint32_t(b.Chars.size());
            FJoined.IntsAt = uint32_t(b.Ints.size());
            AddText(run.Text, start.x(), run.Positions);
            return;
        }
        TCall& c = Add(TOp::Text);
        c.A = run.Origin;
        c.StartX = run.StartX;
        c.Baseline = run.BaselineY;
        c.Width = run.Width;
        c.Value = run.Options;
        c.Flag = run.Rect.has_value();
        if (run.Rect)
            c.Rect = *run.Rect;
        c.CharsAt = uint32_t(b.Chars.size());
        c.IntsAt = uint32_t(b.Ints.size());
        c.Count = uint32_t(n);
        AddText(run.Text, 0, run.Positions);
    }

    void Image(const TDC& dc, const QRect& dest, const QImage& image, const QRect& source, bool blend,
               uint32_t rop) override
    {
        State(dc);
        TCall& c = Add(TOp::Image);
        c.Rect = dest;
        c.Source = source;
        c.Flag = blend;
        c.Value = rop;
        c.Index = uint32_t(FBatch->Images.size());
        FBatch->Images.push_back(image);
    }

    // Runs on the drawing thread while the caller waits, so that what Paint
    // refers to stays valid.
    void Custom(const TDC& dc, const std::function<void(QPainter&)>& paint) override
    {
        State(dc);
        HandOver();
        FThread->CallKeepingFailure([&] { FSide->B().Custom(FSide->D(), paint); });
    }

    void HoldText(bool hold) override { Add(TOp::Hold).Flag = hold; }

private:
    static constexpr size_t BatchSize = 1024;

    TCall& Add(TOp op)
    {
        EndText();
        if (FBatch->Calls.size() >= BatchSize)
            HandOver();
        TCall& c = FBatch->Calls.emplace_back();
        c.Op = op;
        return c;
    }

    void AddText(QStringView text, int offset, const int* positions)
    {
        TBatch& b = *FBatch;
        b.Chars.insert(b.Chars.end(), text.utf16(), text.utf16() + text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            b.Ints.push_back(offset + positions[i]);
    }

    // The joined characters as one run: positions are the device's.
    void EndText()
    {
        if (!FJoining)
            return;
        FJoining = false;
        FJoined.Glyphs.reset();
        TBatch& b = *FBatch;
        TCall& c = b.Calls.emplace_back();
        c.Op = TOp::Text;
        c.Baseline = FJoined.Baseline;
        c.CharsAt = FJoined.CharsAt;
        c.IntsAt = FJoined.IntsAt;
        c.Count = uint32_t(b.Chars.size() - FJoined.CharsAt);
        c.Width = FJoined.EndX - b.Ints[FJoined.IntsAt];
    }

    // The state the next call draws with, when it differs from the last one
    // handed over in this batch.
    void State(const TDC& dc)
    {
        std::shared_ptr<const TSnapshot> s = Snap(dc);
        if (s == FSent)
            return;
        Add(TOp::State).Index = uint32_t(FBatch->States.size());
        FBatch->States.push_back(s);
        FSent = std::move(s);
    }

    void HandOver()
    {
        EndText();
        if (FBatch->Calls.empty())
            return;
        std::unique_ptr<TBatch> next;
        {
            std::lock_guard lock(FSide->DoneMutex);
            if (!FSide->Done.empty()) {
                next = std::move(FSide->Done.back());
                FSide->Done.pop_back();
            }
        }
        if (next)
            next->Clear();  // what it held is freed on the thread that made it
        else
            next = std::make_unique<TBatch>();
        std::shared_ptr<TBatch> batch(FBatch.release());
        FBatch = std::move(next);
        FSent.reset();  // each batch starts with its state
        FThread->TryPost([side = FSide, batch]() mutable {
            side->Draw(*batch);
            std::lock_guard lock(side->DoneMutex);
            side->Done.push_back(std::make_unique<TBatch>(std::move(*batch)));
        });
    }

    // A copy of Object, made once while the same object is in use.
    std::shared_ptr<TGdiObject> Copy(const TGdiObject& object)
    {
        auto found = FCopies.find(object.Id);
        if (found != FCopies.end())
            return found->second;
        if (FCopies.size() >= 256)
            FCopies.clear();  // the drawing keeps what it still refers to
        auto copy = std::make_shared<TGdiObject>();
        copy->Kind = object.Kind;
        copy->Font = object.Font;
        copy->Pen = object.Pen;
        copy->Brush = object.Brush;
        copy->Region = object.Region;
        copy->Pattern = object.Pattern;
        copy->Stock = object.Stock;
        copy->Id = object.Id;
        FCopies.emplace(object.Id, copy);
        return copy;
    }

    std::shared_ptr<const TSnapshot> Snap(const TDC& dc)
    {
        const TDcState& now = dc.State();
        const std::array<uint64_t, 3> ids{now.Font ? now.Font->Id : 0, now.Pen ? now.Pen->Id : 0,
                                          now.Brush ? now.Brush->Id : 0};
        if (FLast && ids == FLastIds && SameState(now, FLastSource) && FLast->Info == dc.Info())
            return FLast;
        auto s = std::make_shared<TSnapshot>();
        s->State = now;
        s->Info = dc.Info();
        if (now.Font)
            s->State.Font = (s->Font = Copy(*now.Font)).get();
        if (now.Pen)
            s->State.Pen = (s->Pen = Copy(*now.Pen)).get();
        if (now.Brush)
            s->State.Brush = (s->Brush = Copy(*now.Brush)).get();
        FLastSource = now;
        FLastIds = ids;
        FLast = s;
        return s;
    }

    // Characters being joined into one run, gathered at the batch's end.
    struct TJoined : TTextJoin {
        uint32_t CharsAt = 0, IntsAt = 0;
    };

    std::shared_ptr<TWorkThread> FThread;
    std::shared_ptr<TDrawSide> FSide;
    std::unique_ptr<TBatch> FBatch;
    bool FJoin = false;  // a document: one text object per word
    bool FJoining = false;
    TJoined FJoined;
    std::shared_ptr<const TSnapshot> FSent;
    std::unordered_map<uint64_t, std::shared_ptr<TGdiObject>> FCopies;
    std::shared_ptr<const TSnapshot> FLast;
    TDcState FLastSource;
    std::array<uint64_t, 3> FLastIds{};
};

} // namespace

HDC CreateThreadPainterDC(QPainter* painter, const TDeviceInfo& info, std::shared_ptr<TWorkThread> thread)
{
    if (info.DpiX <= 0 || info.DpiY <= 0)
        throw EGdiError(QStringLiteral("Device resolution must be positive"));
    if (!painter || !painter->isActive())
        throw EGdiError(QStringLiteral("The painter is not active"));
    return new TDC(info, std::make_unique<TThreadBackend>(painter, info, std::move(thread)));
}

} // namespace kiv
