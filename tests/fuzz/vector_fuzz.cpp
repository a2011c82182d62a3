// Untrusted vector shape data (a ".qbs" file or a sprite record's vector body). The first byte
// chooses the data-file flag, how many image entries the sprite has and whether fringes are
// drawn; the rest is the block. A block that loads must hold only indices the drawer can follow,
// and its frames are drawn on the null device.
#include <cstddef>
#include <algorithm>
#include <cstdint>

#include "bench/GraphicsBenchDevice.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Sprite/VectorSprite.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzz::Check;

bool PointsCover(const std::vector<uint16_t>& indices, size_t points)
{
    for (uint16_t i : indices)
        if (i >= points) return false;
    return true;
}

void CheckDrawable(const CSprite& s)
{
    const size_t items = s.vectorShapes.size();
    Check(s.vectorData != nullptr);
    Check(s.vectorData->frames.size() == size_t(s.frameCount));
    for (const VectorFrame& f : s.vectorData->frames)
        for (const VectorFrameObject& o : f.objects) Check(o.item >= 0 && size_t(o.item) < items);
    for (const auto& item : s.vectorShapes) {
        if (item->type == VECTOR_ITEM_BITMAP) Check(item->entryIndex < int32_t(s.entries.size()));
        for (const VectorStyleGroup& g : item->groups) {
            for (const VectorFillStyle& f : g.fillStyles) {
                Check(f.entryIndex < int32_t(s.entries.size()));
                if (f.bitmapItem >= 0) Check(s.vectorShapes[size_t(f.bitmapItem)]->type == VECTOR_ITEM_BITMAP);
            }
            for (const VectorSubshape& u : g.subshapes) {
                Check(u.fillStyle < int32_t(g.fillStyles.size()) && u.lineStyle < int32_t(g.lineColours.size()));
                const size_t p = u.fillPoints.size() / 2, q = u.linePoints.size() / 2;
                const size_t fo = u.fillFringeOffsets.size() / 2, lo = u.lineFringeOffsets.size() / 2;
                Check(PointsCover(u.fillTriangles, p) && PointsCover(u.lineTriangles, q));
                Check(PointsCover(u.fillFringeSegments, fo > 0 ? std::min(p, fo) : p));
                Check(PointsCover(u.lineFringeSegments, lo > 0 ? std::min(q, lo) : q));
            }
        }
    }
    for (const CollisionMask& m : s.masks) Check(m.bytes.size() == size_t(s.width) * size_t(s.height));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietReleaseLog();
    if (size < 1 || size > 1 << 20) return 0;
    CSprite sprite;
    sprite.vectorFromData = (data[0] & 1) != 0;
    sprite.precise = (data[0] & 2) != 0;
    sprite.entries.assign(size_t(data[0] >> 2 & 3), nullptr);
    if (!sprite.LoadVectorData(data + 1, size - 1, 1, 2)) return 0;
    CheckDrawable(sprite);
    static benchdevice::Device device(GfxBackend::Null);
    if (!device.ok) return 0;
    Sprite_SetVectorAAEnabled((data[0] & 16) != 0);
    for (int32_t frame = -1; frame < std::min(sprite.frameCount, 3); ++frame)
        sprite.DrawVector(frame, 1, 2, 10, 20, 1.5f, -2, 30, 0xFFFFFF, 0.5f);
    VertexBuilder_Flush();
    VertexBuilder_NextFrame();
    return 0;
}
