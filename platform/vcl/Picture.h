#pragma once
// A picture: the holder of one graphic of any of the picture classes, as a
// control publishes it. In a form file its graphic is stored as custom data
// (Data) in the graphic's own file form and recognised by its content when
// read back.
#include "platform/vcl/Graphic.h"
#include "platform/vcl/Graphics.h"

#include <memory>

namespace kiv {

// Holds a picture of any graphic class and reads and writes it.
class TPicture : public TPersistent {
    KIV_PERSISTENT(TPicture)
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The graphic held, or null.
    TGraphic* Graphic() const { return FGraphic.get(); }
    // Holds a copy of Value; null or an empty graphic leaves the picture empty.
    void SetGraphic(const TGraphic* value);
    // Holds Value itself.
    void TakeGraphic(std::unique_ptr<TGraphic> value);
    // True without a graphic or with an empty one.
    bool Empty() const { return !FGraphic || FGraphic->Empty(); }
    // Width of the graphic in pixels; 0 without one.
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    // Height of the graphic in pixels; 0 without one.
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // Takes a copy of another picture's graphic, or a graphic itself.
    void Assign(const TPersistent& source) override;

    // Loads the rest of the stream by its content: a bitmap ("BM"), an icon,
    // else any allowed raster format. An empty rest empties the picture.
    // Bytes nothing decodes raise EInvalidGraphic and leave the picture as it was.
    void LoadFromStream(TStream& stream);
    // The graphic in its own file form; nothing for an empty picture.
    void SaveToStream(TStream& stream) const;

    void DefineProperties(TFiler& filer) override;

    // Called after every change of the graphic held.
    TNotifyEvent OnChange;

private:
    void Changed();
    std::unique_ptr<TGraphic> FGraphic;
};

// A new graphic of the picture class that takes the bytes from the stream's
// position to its end, recognised by their content; raises EInvalidGraphic
// for bytes nothing decodes.
std::unique_ptr<TGraphic> LoadGraphicFromStream(TStream& stream);

} // namespace kiv
