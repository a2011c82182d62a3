// Collision shapes of a sprite: the bounding box by its mode, the per-pixel masks (unpacked from
// the data file on first need, made from frame alpha, or generated shapes) and the box scaled
// for an instance.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Option/Option_Main.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_KindParts.h"
#include "runner/Sprite/VectorSprite.h"

namespace {

// Sprites whose data-file masks were unpacked so far.
int32_t s_unpackedSprites = 0;

// Alpha is the top byte of a pixel: 0x80FFFFFF gives 128.
uint8_t Alpha(uint32_t pixel) { return uint8_t(pixel >> 24); }

// One axis of a nine-slice box: an image-space edge in the stretched frame.
struct SliceAxis {
    float size;        // image width or height
    float first, last;  // slice widths at the low and high ends
    float stretched;   // size x |scale|

    // Edges within the two end slices keep their distance from that end; those between are spread
    // over what is left. With size 32, slices of 8 and stretched 64, the middle is 48: edge 16
    // gives 8 + 8/16 * 48 = 32, and edge 28 gives 28 - 24 + 48 + 8 = 60, still 4 from the high
    // end. When the slices do not fit, the middle is 0 and the result is capped at the stretched
    // size.
    float Map(float e) const
    {
        const float kept = std::min(first, stretched);
        const float middle = first + last <= stretched ? stretched - (first + last) : 0.0f;
        const float source = size - last - first;
        float out;
        if (e <= first) out = e;
        else if (e < size - last) out = kept + (source != 0 ? (e - first) / source * middle : 0.0f);
        else out = e - (size - last) + middle + kept;
        return std::min(out, stretched);
    }
};

}  // namespace

// Leaves the packed file bits alone, so a later LoadFileMasks can unpack them again.
void CSprite::FreeMasks()
{
    masks.clear();
    masksBuilt = false;
}

// Null means no masks are built. The pointer aims into the masks vector, so it must not be kept
// across a call that rebuilds or frees them.
const CollisionMask* CSprite::MaskFor(int32_t frame) const
{
    if (!masksBuilt || masks.empty()) return nullptr;
    const int32_t count = int32_t(masks.size());
    // The double remainder wraps negative frames too: with 4 masks, frame -1 gives (-1 + 4) % 4 =
    // 3. A single mask serves every frame.
    return &masks[size_t((frame % count + count) % count)];
}

// Does nothing once masks are built, so masks made from alpha or by SetCollisionMask are not
// overwritten by the file's.
void CSprite::LoadFileMasks()
{
    if (masksBuilt || fileMaskCount == 0 || !fileMasks) return;
    s_unpackedSprites += 1;
    maskPerFrame = fileMaskCount == frameCount;
    const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
    // Each packed row is padded to a whole byte, highest bit first. A width of 10 takes 2 bytes
    // per row, and x = 9 is bit 6 of the second. The read pointer runs on from one mask to the
    // next without a gap.
    const size_t rowBytes = (w + 7) / 8;
    masks.assign(size_t(fileMaskCount), {});
    const uint8_t* bits = fileMasks;
    for (CollisionMask& mask : masks) {
        mask.bytes.assign(w * h, 0);
        for (size_t y = 0; y < h; ++y, bits += rowBytes)
            for (size_t x = 0; x < w; ++x) mask.bytes[y * w + x] = (bits[x / 8] >> (7 - x % 8)) & 1;
    }
    masksBuilt = true;
}

void CSprite::BuildDefaultMasks()
{
    // Old masks go before the checks below, so a sprite that fails one ends with none and MaskFor
    // returns null.
    if (masksBuilt) FreeMasks();
    if (!precise || !transparent || frameCount <= 0 || !Kind().PageFrames() || !OwnsEntries()) return;
    const size_t area = size_t(width) * size_t(height);
    masks.assign(size_t(frameCount), {});
    for (size_t f = 0; f < masks.size(); ++f) {
        masks[f].bytes.assign(area, 0);
        const CBitmap32* b = f < bitmaps.size() ? bitmaps[f].get() : nullptr;
        // A frame without pixels keeps its all-zero mask, so mask indices still match frame
        // indices.
        if (!b || !b->GetPixels()) continue;
        // Only the area shared by sprite and bitmap is read. Their widths can differ, so the mask
        // is indexed by the sprite's width and the pixels by the bitmap's.
        const int32_t w = std::min(width, b->GetWidth()), h = std::min(height, b->GetHeight());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                masks[f].bytes[size_t(y) * size_t(width) + size_t(x)] =
                    Alpha(b->GetPixels()[size_t(y) * size_t(b->GetWidth()) + size_t(x)]) != 0;
    }
    masksBuilt = true;
}

// Settles the box first and then fills the masks, because the rectangle, ellipse and diamond
// shapes are cut from the box. A mode other than the three handled keeps the current box.
void CSprite::SetCollisionMask(bool separate, int32_t mode, SpriteRect rect, int32_t shape, int32_t tolerance)
{
    if (!Kind().PageFrames()) return;
    FreeMasks();
    // The old masks are already freed here, so a sprite whose entries are not its own leaves with
    // no masks and its box unchanged.
    if (!entries.empty() && !OwnsEntries()) return;
    const int32_t frames = std::max(frameCount, 0);
    const size_t area = size_t(width) * size_t(height);
    masks.assign(size_t(frames), {});
    for (CollisionMask& m : masks) m.bytes.assign(area, 0);
    bboxMode = mode;
    // Positions past the bitmap, or in a frame without one, read as 0 and so count as fully
    // transparent.
    const auto pixelAt = [this](int32_t f, int32_t x, int32_t y) -> uint32_t {
        const CBitmap32* b = size_t(f) < bitmaps.size() ? bitmaps[size_t(f)].get() : nullptr;
        if (!b || !b->GetPixels() || x >= b->GetWidth() || y >= b->GetHeight()) return 0;
        return b->GetPixels()[size_t(y) * size_t(b->GetWidth()) + size_t(x)];
    };

    if (mode == BBOX_MODE_FULL) {
        bbox[0] = 0;
        bbox[1] = 0;
        // Box edges are inclusive pixel positions: a width of 32 gives a right edge of 31.
        bbox[2] = float(width - 1);
        bbox[3] = float(height - 1);
    } else if (mode == BBOX_MODE_MANUAL) {
        // The inner max keeps the upper limit from falling below 0 for an empty image, which
        // std::clamp does not allow. For a width of 32, a right edge of 100 becomes 31.
        bbox[0] = std::clamp(rect.left, 0.0f, float(std::max(width - 1, 0)));
        bbox[2] = std::clamp(rect.right, 0.0f, float(std::max(width - 1, 0)));
        bbox[1] = std::clamp(rect.top, 0.0f, float(std::max(height - 1, 0)));
        bbox[3] = std::clamp(rect.bottom, 0.0f, float(std::max(height - 1, 0)));
    } else if (mode == BBOX_MODE_AUTOMATIC) {
        // The edges start reversed so the first pixel found replaces all four. If they are still
        // reversed after the scan, no pixel passed the tolerance and the box becomes 0, 0, 0, 0.
        float l = 3.4028235e38f, t = 3.4028235e38f, r = -3.4028235e38f, b = -3.4028235e38f;
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (Alpha(pixelAt(f, x, y)) > tolerance) {
                        l = std::min(l, float(x));
                        t = std::min(t, float(y));
                        r = std::max(r, float(x));
                        b = std::max(b, float(y));
                    }
        if (r < l) l = t = r = b = 0;
        bbox[0] = l;
        bbox[1] = t;
        bbox[2] = r;
        bbox[3] = b;
        // Own entries shrink to each frame's visible pixels.
        for (int32_t f = 0; f < frames && size_t(f) < ownedEntries.size(); ++f) {
            TexturePageEntry& e = ownedEntries[size_t(f)];
            // This scan counts any nonzero alpha and ignores the tolerance, so faint pixels left
            // out of the box still count as visible. A right edge still at -1 marks a frame with
            // nothing visible.
            int32_t fl = width, ft = height, fr = -1, fb = -1;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (Alpha(pixelAt(f, x, y)) != 0) {
                        fl = std::min(fl, x);
                        ft = std::min(ft, y);
                        fr = std::max(fr, x);
                        fb = std::max(fb, y);
                    }
            if (fr < 0) {
                e.xOffset = e.yOffset = 0;
                e.cropWidth = e.cropHeight = 1;
                continue;
            }
            e.x = int16_t(e.x + fl);
            e.y = int16_t(e.y + ft);
            e.xOffset = int16_t(fl);
            e.yOffset = int16_t(ft);
            e.width = e.cropWidth = int16_t(fr - fl + 1);
            e.height = e.cropHeight = int16_t(fb - ft + 1);
        }
    }

    const float l = bbox[0], t = bbox[1], r = bbox[2], b = bbox[3];
    const double cx = (double(l) + r) / 2, cy = (double(t) + b) / 2;
    // The extra half pixel puts the centres of the edge pixels inside the shape. A box from 0 to
    // 31 has centre 15.5 and radius 16, and a one-pixel box still has radius 0.5, which avoids a
    // division by zero.
    const double rx = cx - l + 0.5, ry = cy - t + 0.5;
    // Pixels of the box, clipped to the image.
    const int32_t x0 = std::max(0, int32_t(l)), y0 = std::max(0, int32_t(t));
    const int32_t x1 = std::min(width - 1, int32_t(r)), y1 = std::min(height - 1, int32_t(b));
    for (int32_t f = 0; f < frames; ++f) {
        std::vector<uint8_t>& bytes = masks[size_t(f)].bytes;
        // Has no bounds check: the loops below must keep x and y inside the image.
        const auto set = [&](int32_t x, int32_t y) { bytes[size_t(y) * size_t(width) + size_t(x)] = 1; };
        // The precise shape scans the whole image and not just the box, so a manual box does not
        // trim it.
        if (shape == MASK_SHAPE_PRECISE) {
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (Alpha(pixelAt(f, x, y)) > tolerance) set(x, y);
        } else if (shape == MASK_SHAPE_RECTANGLE) {
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) set(x, y);
        } else if ((shape == MASK_SHAPE_ELLIPSE || shape == MASK_SHAPE_DIAMOND) && rx > 0 && ry > 0) {
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) {
                    // In a 32 by 32 box, pixel (0, 15) has dx = -0.96875 and dy = -0.03125. The
                    // ellipse sum is about 0.94, so it is set; the diamond sum is exactly 1, so it
                    // is not.
                    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                    const bool inside = shape == MASK_SHAPE_ELLIPSE ? dx * dx + dy * dy < 1.0
                                                                    : std::fabs(dx) + std::fabs(dy) < 1.0;
                    if (inside) set(x, y);
                }
        }
        // Without separate masks every frame also holds the first frame's shape.
        if (!separate && f > 0)
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] |= masks[0].bytes[i];
    }
    masksBuilt = true;
}

void CSprite::ComputeBoundingBox()
{
    // Runs ahead of the early returns so that every box mode refreshes the radius.
    ComputeCullRadius();
    if (bboxMode == BBOX_MODE_MANUAL) return;
    if (!transparent || bboxMode == BBOX_MODE_FULL) {
        bbox[0] = bbox[1] = 0;
        bbox[2] = float(width - 1);
        bbox[3] = float(height - 1);
        return;
    }
    if (frameCount <= 0) {
        std::fill(std::begin(bbox), std::end(bbox), 0.0f);
        return;
    }
    // For a skeleton this call does nothing, and the box stays as it was.
    Kind().opaqueBounds(this);
}

// Edges are cut toward zero, so 30.9 becomes 30 and -2.7 becomes -2. Without vector data the box
// is left alone.
void SpriteVector_OpaqueBounds(CSprite* s)
{
    if (!s->vectorData) return;
    const VectorTimeline& t = *s->vectorData;
    s->bbox[0] = std::trunc(t.left), s->bbox[1] = std::trunc(t.top);
    s->bbox[2] = std::trunc(t.right), s->bbox[3] = std::trunc(t.bottom);
}

// Joins the opaque areas of all frames into one box: frames spanning 4 to 20 and 10 to 25 give 4
// to 25.
void SpriteBitmap_OpaqueBounds(CSprite* s)
{
    // Bitmaps may not be in memory yet, so they are read back first. If there are still none, the
    // old box stays.
    if (s->bitmaps.empty()) s->ReadBackBitmaps();
    if (s->bitmaps.empty()) return;
    float l = float(s->width - 1), t = float(s->height - 1), r = 0, b = 0;
    for (const auto& bitmap : s->bitmaps) {
        if (!bitmap) continue;
        const BitmapBounds o = bitmap->GetOpaqueBounds();
        l = std::min(l, o.left);
        t = std::min(t, o.top);
        r = std::max(r, o.right);
        b = std::max(b, o.bottom);
    }
    s->bbox[0] = l;
    s->bbox[1] = t;
    s->bbox[2] = r;
    s->bbox[3] = b;
}

// Other modes ignore the call. The edges are stored as given, without the clamping
// SetCollisionMask applies.
void CSprite::SetBBox(SpriteRect rect)
{
    if (bboxMode != BBOX_MODE_MANUAL) return;
    bbox[0] = rect.left;
    bbox[1] = rect.top;
    bbox[2] = rect.right;
    bbox[3] = rect.bottom;
}

// The range test relies on automatic being the lowest mode value and manual the highest. The new
// mode must be stored before the recompute, which reads it; switching to manual keeps the current
// box as the starting one.
void CSprite::SetBBoxMode(int32_t mode)
{
    if (mode < BBOX_MODE_AUTOMATIC || mode > BBOX_MODE_MANUAL || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

// Gives the box relative to the origin. The far edges gain 1 to become exclusive before scaling: a
// box from 0 to 31 with origin 16 and scale 2 gives -32 to 32.
SpriteRect CSprite::GetScaledBBox(float xscale, float yscale) const
{
    const float L = bbox[0], T = bbox[1], R1 = bbox[2] + 1, B1 = bbox[3] + 1;
    const float k = g_Options.Has(OPTION_COLLISION_COMPATIBILITY) ? 1.0f : 0.0f;
    const float xs = std::fabs(xscale), ys = std::fabs(yscale);
    SpriteRect out;
    if (!nineSlice || !nineSlice->enabled) {
        out.left = (L - xOrigin) * xs;
        out.right = (R1 - xOrigin) * xs;
        out.top = (T - yOrigin) * ys;
        out.bottom = (B1 - yOrigin) * ys;
    } else {
        if (L == 0 && T == 0 && std::trunc(R1) == std::trunc(width - 1 + k) &&
            std::trunc(B1) == std::trunc(height - 1 + k)) {
            out.left = out.top = 0;
            out.right = R1 * xs;
            out.bottom = B1 * ys;
        } else {
            const SliceAxis h{float(width), float(nineSlice->left), float(nineSlice->right), width * xs};
            const SliceAxis v{float(height), float(nineSlice->top), float(nineSlice->bottom), height * ys};
            out.left = h.Map(L);
            out.right = h.Map(R1);
            out.top = v.Map(T);
            out.bottom = v.Map(B1);
        }
        // The slices were mapped from the image's corner, so the origin comes off afterwards,
        // scaled plainly and not through the slices.
        out.left -= xOrigin * xs;
        out.right -= xOrigin * xs;
        out.top -= yOrigin * ys;
        out.bottom -= yOrigin * ys;
    }
    // Mirroring negates both edges and so reverses their order, which the swaps below restore.
    // With origin 8 and scale -2, a box from 0 to 31 goes from -16 and 48 to 16 and -48, then to
    // -48 and 16.
    if (xscale < 0) {
        out.left = -out.left;
        out.right = -out.right;
    }
    if (yscale < 0) {
        out.top = -out.top;
        out.bottom = -out.bottom;
    }
    if (out.right < out.left) {
        const float oldLeft = out.left;
        out.left = out.right;
        out.right = std::trunc(oldLeft);
    }
    if (out.bottom < out.top) {
        const float oldTop = out.top;
        out.top = out.bottom;
        out.bottom = std::trunc(oldTop);
    }
    // Comes after the swap so that it is the final right and bottom edges that lose a pixel when
    // the compatibility option is on.
    out.right -= k;
    out.bottom -= k;
    return out;
}
