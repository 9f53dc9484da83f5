/*
 * Recognises a metafile from its first bytes and plays it. Enhanced data goes to CheckEmf and
 * placeable data to CheckWmf, and the player receives only the size that the check accepted.
 */
#include "platform/gdi/Metafile.h"
#include "platform/gdi/MetafilePlayer.h"

namespace kiv {

using namespace metafile;

TMetafileInfo CheckMetafile(const uint8_t* data, int64_t size)
{
    if (!data || size < 8)
        Bad(QStringLiteral("too short"));
    if (size >= 44 && U32(data) == 1 && U32(data + 40) == EmfSignature)
        return CheckEmf(data, size);
    if (U32(data) == PlaceableKey)
        return CheckWmf(data, size);
    Bad(QStringLiteral("neither an enhanced nor a placeable metafile"));
}

bool PlayMetafile(HDC dc, const TRect& rect, const uint8_t* data, int64_t size)
{
    if (!dc)
        return false;
    TMetafileInfo info;
    try {
        info = CheckMetafile(data, size);
    } catch (const EGdiError&) {
        return false;
    }
    // A rectangle of zero width or zero height still reports a valid metafile, but nothing is
    // drawn.
    if (rect.Right == rect.Left || rect.Bottom == rect.Top)
        return true;
    TPlayer player(dc, rect, info);
    player.Play(data, info.Size);
    return true;
}

} // namespace kiv
