#pragma once
// Metafile pictures, enhanced (EMF) and placeable Windows metafiles (WMF),
// played record by record onto a device context. The bytes are hostile: the
// header and the size of every record are checked before anything is drawn,
// and each record's fields, counts and offsets are read within the record.
#include "platform/gdi/Gdi.h"

#include <cstdint>

namespace kiv {

// The kinds of metafile: enhanced (mfEmf) and placeable Windows (mfWmf).
enum class TMetafileKind { mfEmf, mfWmf };

// What a metafile is: its kind, bounds and resolution.
struct TMetafileInfo {
    // Enhanced or placeable Windows metafile.
    TMetafileKind Kind = TMetafileKind::mfEmf;
    int64_t Size = 0;            // bytes up to the end record (or the end of the data)
    int32_t WidthHiMetric = 0;   // size of the picture in 0.01 mm
    int32_t HeightHiMetric = 0;
    // The number of records checked.
    int32_t Records = 0;
};

// Checks a metafile at the start of Data: an enhanced metafile (header
// record with its signature) or a placeable one (22-byte header with its
// checksum, then the metafile header). Raises EGdiError with the reason when
// the header is bad or a record does not lie within the bytes.
TMetafileInfo CheckMetafile(const uint8_t* data, int64_t size);

// Plays the metafile into Rect (logical units of the context, right and
// bottom edges left out): the picture's frame fills the rectangle and nothing
// is drawn outside it. The context is left as it was. Records that are not
// drawn (unknown ones, or fields outside their record) are skipped. False
// when the bytes are no metafile.
bool PlayMetafile(HDC dc, const TRect& rect, const uint8_t* data, int64_t size);

} // namespace kiv
