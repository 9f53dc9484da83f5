/*
 * Holds one graphic for a control and picks the graphic class from the bytes when reading.
 * LoadGraphicFromStream peeks at a stream's start to choose TBitmap, TMetafile, TIcon or
 * TRasterImage and lets that class load. TPicture routes copying, assigning and form-file storage
 * through this same save-and-reload path, and calls OnChange after each new graphic is taken.
 */
#include "platform/vcl/Picture.h"

#include "platform/rtl/Streams.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/TypInfo.h"

namespace kiv {

const TClassInfo& TPicture::StaticClassInfo()
{
    static const TClassInfo info = TClassBuilder<TPicture>(QStringLiteral("TPicture"), &TPersistent::StaticClassInfo());
    return info;
}

std::unique_ptr<TGraphic> LoadGraphicFromStream(TStream& stream)
{
    // The first 44 bytes are only peeked: the position is restored so the chosen class reads from
    // the same start, and a shorter stream leaves the rest of head zero, with got limiting which
    // tests may look at it.
    const int64_t start = stream.Position();
    uint8_t head[44] = {};
    const int64_t got = stream.Read(head, 44);
    stream.SetPosition(start);
    auto u32 = [&](int at) {
        return uint32_t(head[at]) | (uint32_t(head[at + 1]) << 8) | (uint32_t(head[at + 2]) << 16) |
               (uint32_t(head[at + 3]) << 24);
    };
    std::unique_ptr<TGraphic> graphic;
    // Tests run in order: "BM", then the two values that select TMetafile, then the 16-bit words 0
    // and 1 that TIcon checks; anything else goes to TRasterImage, which detects its format
    // itself.
    if (got >= 2 && head[0] == 'B' && head[1] == 'M')
        graphic = std::make_unique<TBitmap>();
    else if ((got >= 44 && u32(0) == 1 && u32(40) == 0x464D4520) || (got >= 4 && u32(0) == 0x9AC6CDD7))
        graphic = std::make_unique<TMetafile>();
    else if (got >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0)
        graphic = std::make_unique<TIcon>();
    else
        graphic = std::make_unique<TRasterImage>();
    graphic->LoadFromStream(stream);
    return graphic;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TPicture::TakeGraphic(std::unique_ptr<TGraphic> value)
{
    // An empty graphic is stored as null.
    if (value && value->Empty())
        value.reset();
    FGraphic = std::move(value);
    Changed();
}

void TPicture::SetGraphic(const TGraphic* value)
{
    if (!value || value->Empty()) {
        TakeGraphic(nullptr);
        return;
    }
    // A copy through the graphic's own file form: the same picture, of the
    // class its bytes make.
    TMemoryStream bytes;
    // A TRasterImage holding BMP bytes saves them starting with "BM" and so comes back as a
    // TBitmap. If loading throws, TakeGraphic is never reached and the old graphic stays.
    value->SaveToStream(bytes);
    bytes.SetPosition(0);
    TakeGraphic(bytes.Size() > 0 ? LoadGraphicFromStream(bytes) : nullptr);
}

void TPicture::Assign(const TPersistent& source)
{
    if (auto* p = dynamic_cast<const TPicture*>(&source)) {
        if (p != this)
            SetGraphic(p->Graphic());
        return;
    }
    if (auto* g = dynamic_cast<const TGraphic*>(&source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::LoadFromStream(TStream& stream)
{
    // A stream already at its end empties the picture rather than raising.
    if (stream.Position() >= stream.Size()) {
        TakeGraphic(nullptr);
        return;
    }
    TakeGraphic(LoadGraphicFromStream(stream));
}

void TPicture::SaveToStream(TStream& stream) const
{
    if (!Empty())
        FGraphic->SaveToStream(stream);
}

void TPicture::DefineProperties(TFiler& filer)
{
    TPersistent::DefineProperties(filer);
    // Data is read and written through LoadFromStream and SaveToStream, so a form file stores the
    // graphic's own bytes and the class is found again from them.
    filer.DefineBinaryProperty(
        QStringLiteral("Data"), [this](TStream& s) { LoadFromStream(s); },
        [this](TStream& s) { SaveToStream(s); }, !Empty());
}

} // namespace kiv
