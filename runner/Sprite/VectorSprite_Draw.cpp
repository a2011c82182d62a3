// Drawing a vector sprite's frame: display objects in order, clip masks counted in the stencil
// buffer, fills (solid, gradient, bitmap) and outlines written as triangle lists, with optional
// fringes whose outer edge fades out. Shapes come tessellated, so drawing only transforms points.
#include <algorithm>
#include <cmath>

#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Console.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_DrawInternal.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Sprite/VectorSprite.h"

namespace {

constexpr uint32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1, kStencilIncr = 7, kStencilDecr = 8;
constexpr uint32_t kAddressWrap = 0, kAddressClamp = 1;
// Division rounds down, so a batch holds whole segments of six vertices, or below whole triangles
// of three, and no primitive is split between two allocations.
constexpr int kFringeSegmentsPerBatch = VertexBuilder_MaxBatchVerts() / 6;
constexpr int kTrianglesPerBatch = VertexBuilder_MaxBatchVerts() / 3;

// Reused by every shape: transformed fill and outline points and their outer fringe points.
struct PointBuffers {
    // Two floats per point. A 16-bit index reaches 65535 at most, which is the last point of a
    // full buffer.
    float fill[VECTOR_MAX_POINTS * 2];
    float line[VECTOR_MAX_POINTS * 2];
    float fillFringe[VECTOR_MAX_POINTS * 2];
    float lineFringe[VECTOR_MAX_POINTS * 2];
};
PointBuffers& Points()
{
    // Allocated at the first shape and kept until the program ends. The contents last only until
    // the next subshape overwrites them, so each one must be emitted before the next is
    // transformed.
    static PointBuffers* buffers = new PointBuffers;
    return *buffers;
}

// Red lands in the low byte and alpha in the top one: {255, 128, 0, 255} gives 0xFF0080FF. Terms
// must already lie in 0..255, or they would spill into their neighbours.
uint32_t Pack(const int32_t* c)
{
    return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
}

// Colour terms come from the block as whole words: the sums are made wide, then clamped.
int32_t Channel(int64_t scaled, int32_t add) { return int32_t(std::clamp<int64_t>((scaled >> 8) + add, 0, 255)); }

// A solid colour through the blend colour, then the object's multipliers and additions.
uint32_t SolidColour(uint32_t colour, const int32_t* blend, const int32_t* multiply, const int32_t* add)
{
    int32_t out[4];
    for (int k = 0; k < 4; ++k) {
        const int64_t t = (int64_t((colour >> (8 * k)) & 0xFF) * blend[k]) >> 8;
        // A multiplier of 256 leaves a channel as it is. Channel value 200 with blend 255 gives
        // 51000 >> 8 = 199; multiplier 256 keeps 199, and an addition of 10 makes 209.
        out[k] = Channel(multiply[k] * t, add[k]);
    }
    return Pack(out);
}

// A textured fill's vertex colour: the blend colour through the object's colour terms.
uint32_t TexturedColour(const int32_t* blend, const int32_t* multiply, const int32_t* add)
{
    int32_t out[4];
    // There is no colour of its own to mix in, so one shift is enough: blend 255 with multiplier
    // 256 and no addition stays 255.
    for (int k = 0; k < 4; ++k) out[k] = Channel(int64_t(blend[k]) * multiply[k], add[k]);
    return Pack(out);
}

// The pointers are borrowed from the locals of DrawVectorObject and DrawVector, so a context must
// not outlive the drawing of its one object.
struct ShapeContext {
    const CSprite* sprite;
    const float* matrix;  // object space (twips) to room
    float fringeScale;
    bool fringes;
    bool shader;
    const float* squareMatrix;
    const int32_t* blend;
    const int32_t* fringeBlend;
    const VectorFrameObject* object;
    GPUTexture* pageTexture;
    float pageU, pageV;
};

// How a run of triangles is coloured and textured.
struct Paint {
    GPUTexture* texture = nullptr;
    bool textured = false;  // 24-byte vertices
    bool mapped = false;    // texture coordinates through `uv`, else the fixed (u, v)
    Matrix4 uv{};
    float u = 0, v = 0;
    // inner colours the points on the shape, outer the points pushed out along the fringe; the
    // blend between them across a quad makes the fade.
    uint32_t inner = 0, outer = 0;
};

void Transform(const float* m, const float* in, int count, float* out)
{
    for (int k = 0; k < count; ++k) {
        const float x = in[2 * k], y = in[2 * k + 1];
        // Points are row vectors, so the translation sits in m[12] and m[13]. With a scale of 0.05
        // and a translation of 10, (200, 100) becomes (20, 15).
        out[2 * k] = m[0] * x + m[4] * y + m[12];
        out[2 * k + 1] = m[1] * x + m[5] * y + m[13];
    }
}

// Outer fringe points: the point plus its offset scaled and turned by the object's linear part.
// Only the points the segments name are made; the others are never read.
void OuterPoints(const float* m, const float* inner, const float* offsets, const std::vector<uint16_t>& segments,
                 float scale, float* out)
{
    // The inner points are already transformed, so only the linear part is applied to the offsets;
    // adding the translation again would throw the fringe off the shape. A point shared by two
    // segments is simply written twice with the same result.
    for (const uint16_t k : segments) {
        const float ox = offsets[2 * k] * scale, oy = offsets[2 * k + 1] * scale;
        out[2 * k] = inner[2 * k] + m[0] * ox + m[4] * oy;
        out[2 * k + 1] = inner[2 * k + 1] + m[1] * ox + m[5] * oy;
    }
}

enum VertexForm { kUntextured, kFixedUV, kMapped };

// All four arrays are indexed by the same point number, so an index from a segment or triangle
// fits each of them.
struct Source {
    const float* points;     // untransformed, twips
    const float* placed;     // transformed
    const float* offsets;    // fringe offsets, twips
    const float* outer;      // transformed outer points
};

// Everything a vertex write reads, copied by value so that the writes cannot alias it.
struct VertexSource {
    const float* placed;
    const float* outer;
    const float* points;
    const float* offsets;
    uint32_t inner, outerColour;
    float z, u, v, fringeScale;
    // The terms of the paint's matrix that a flat point needs: x, y and constant parts, each for u
    // and then v.
    float uv[6];
};

// Vertex k of the inner or the outer points, in the paint's vertex form.
template <int Form>
inline void PutVertex(uint8_t* at, const VertexSource& s, int k, bool outerPoint)
{
    const float* pos = outerPoint ? s.outer : s.placed;
    const uint32_t colour = outerPoint ? s.outerColour : s.inner;
    if constexpr (Form == kUntextured) {
        *reinterpret_cast<Vertex16*>(at) = {pos[2 * k], pos[2 * k + 1], s.z, colour};
    } else if constexpr (Form == kFixedUV) {
        *reinterpret_cast<Vertex24*>(at) = {s.u, s.v, colour, pos[2 * k], pos[2 * k + 1], s.z};
    } else {
        // Texture coordinates come from the untransformed point, since the paint's matrix starts
        // in shape space. An outer point is first moved by its scaled offset, so the image carries
        // on into the fringe instead of smearing its edge.
        float x = s.points[2 * k], y = s.points[2 * k + 1];
        if (outerPoint) x += s.offsets[2 * k] * s.fringeScale, y += s.offsets[2 * k + 1] * s.fringeScale;
        const float u = s.uv[0] * x + s.uv[2] * y + s.uv[4];
        const float v = s.uv[1] * x + s.uv[3] * y + s.uv[5];
        *reinterpret_cast<Vertex24*>(at) = {u, v, colour, pos[2 * k], pos[2 * k + 1], s.z};
    }
}

// Fringe quads first (two triangles per segment), then the triangles, in batches the builder takes.
template <int Form>
void EmitAs(const Paint& p, const Source& src, const std::vector<uint16_t>& segments, bool fringe,
            const std::vector<uint16_t>& triangles, float fringeScale)
{
    // This one number is both the format passed to the builder and the vertex size in bytes by
    // which the write pointer advances.
    constexpr int format = Form == kUntextured ? 16 : 24;
    const VertexSource s{src.placed, src.outer, src.points, src.offsets, p.inner, p.outer, GR_Depth, p.u, p.v,
                         fringeScale, {p.uv[0], p.uv[1], p.uv[4], p.uv[5], p.uv[12], p.uv[13]}};
    if (fringe) {
        const int total = int(segments.size() / 2);
        for (int first = 0; first < total; first += kFringeSegmentsPerBatch) {
            // The last batch takes what is left: if a batch held 4 segments, 10 would go out as 4,
            // 4 and 2.
            const int n = std::min(kFringeSegmentsPerBatch, total - first);
            auto* at = static_cast<uint8_t*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, p.texture, format, n * 6));
            // Without room the whole call ends, so the triangles after the fringe are not written
            // either.
            if (!at) return;
            for (int k = first; k < first + n; ++k) {
                const int i = segments[size_t(2 * k)], j = segments[size_t(2 * k + 1)];
                // The two triangles are (i, j, outer i) and (outer i, j, outer j). They share the
                // diagonal from outer i to j and so fill the strip between the edge and its outer
                // copy.
                PutVertex<Form>(at, s, i, false);
                PutVertex<Form>(at + format, s, j, false);
                PutVertex<Form>(at + 2 * format, s, i, true);
                PutVertex<Form>(at + 3 * format, s, i, true);
                PutVertex<Form>(at + 4 * format, s, j, false);
                PutVertex<Form>(at + 5 * format, s, j, true);
                at += 6 * format;
            }
        }
    }
    const int total = int(triangles.size() / 3);
    // The pointer runs on from batch to batch and is not reset, so each batch continues where the
    // last one stopped.
    const uint16_t* index = triangles.data();
    for (int first = 0; first < total; first += kTrianglesPerBatch) {
        const int n = std::min(kTrianglesPerBatch, total - first);
        auto* at = static_cast<uint8_t*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, p.texture, format, n * 3));
        if (!at) return;
        for (const uint16_t* end = index + size_t(n) * 3; index < end; ++index, at += format)
            PutVertex<Form>(at, s, *index, false);
    }
}

// The form is chosen once per run, so the vertex loops carry no test for it.
void Emit(const Paint& p, const Source& s, const std::vector<uint16_t>& segments, bool fringe,
          const std::vector<uint16_t>& triangles, float fringeScale)
{
    if (!p.textured)
        EmitAs<kUntextured>(p, s, segments, fringe, triangles, fringeScale);
    else if (!p.mapped)
        EmitAs<kFixedUV>(p, s, segments, fringe, triangles, fringeScale);
    else
        EmitAs<kMapped>(p, s, segments, fringe, triangles, fringeScale);
}

// Both modes change for texture stage 0 and stay changed; DrawVector saves them before the first
// object and puts them back after the last.
void SetAddress(uint32_t mode)
{
    GPUState_SetSamplerState(0, GPU_SS_ADDRESSU, mode);
    GPUState_SetSamplerState(0, GPU_SS_ADDRESSV, mode);
}

// A page entry's page, or null when the entry or its page is missing.
const TexturePage* EntryPage(const CSprite* sprite, int32_t entryIndex, const TexturePageEntry** entry)
{
    if (entryIndex < 0 || size_t(entryIndex) >= sprite->entries.size()) return nullptr;
    *entry = sprite->entries[size_t(entryIndex)];
    // *entry may already be set when null is returned from here on, so callers use it only after
    // checking the page.
    if (!*entry || !TexturePage_Exists((*entry)->texture)) return nullptr;
    const TexturePage* page = TexturePage_Get((*entry)->texture);
    return page && page->texture ? page : nullptr;
}

Matrix4 Scaling(float sx, float sy)
{
    Matrix4 m{};
    Matrix_SetIdentity(m.data());
    m[0] = sx, m[5] = sy;
    return m;
}

Matrix4 Translation(float x, float y)
{
    Matrix4 m{};
    Matrix_BuildTranslation(m.data(), x, y, 0);
    return m;
}

// Skipped leaves out one fill, and the subshape's outline still follows. EndGroup also drops that
// outline and the remaining subshapes of the style group; the next group is drawn as usual.
enum class FillResult { Drawn, Skipped, EndGroup };

// The paint of a gradient or bitmap fill and its address modes.
FillResult TexturedPaint(const ShapeContext& c, const VectorFillStyle& style, Paint* p)
{
    const VectorFrameObject& o = *c.object;
    p->textured = p->mapped = true;
    p->inner = TexturedColour(c.blend, o.multiply, o.add);
    // DrawVector gives fringeBlend an alpha of 0, which cancels the alpha multiplier, so the outer
    // alpha is fringeAdd[3] clamped to 0..255.
    p->outer = TexturedColour(c.fringeBlend, o.multiply, o.fringeAdd);
    if (style.type == VECTOR_FILL_GRADIENT) {
        if (style.kind != 0 && style.kind != 1) return FillResult::Skipped;
        // Takes a shape point into gradient space and then into 0..1 across the gradient image.
        const Matrix4 base = Matrix_Product(style.matrix.data(), c.squareMatrix);
        if (style.entryIndex >= 0) {
            const TexturePageEntry* e = nullptr;
            const TexturePage* page = EntryPage(c.sprite, style.entryIndex, &e);
            if (!page) return FillResult::EndGroup;
            // Stretches 0..1 from the entry's first texel to its last, hence the minus one. With x
            // 64, width 256 and invWidth 1/1024, coordinate 0 maps to 64/1024 and coordinate 1 to
            // 319/1024.
            Matrix4 place = Scaling(float(e->width - 1) * page->invWidth, float(e->height - 1) * page->invHeight);
            place = Matrix_Product(place.data(), Translation(float(e->x) * page->invWidth,
                                                             float(e->y) * page->invHeight).data());
            p->uv = Matrix_Product(base.data(), place.data());
            p->texture = page->texture;
        } else {
            if (!style.texture) return FillResult::Skipped;
            p->uv = base;
            p->texture = style.texture;
        }
        // A gradient with its own texture holds its end colours beyond 0..1 instead of starting
        // over.
        SetAddress(kAddressClamp);
        return FillResult::Drawn;
    }
    if (style.bitmapItem < 0) return FillResult::Skipped;
    const VectorItem& bitmap = *c.sprite->vectorShapes[size_t(style.bitmapItem)];
    if (bitmap.entryIndex >= 0) {
        const TexturePageEntry* e = nullptr;
        const TexturePage* page = EntryPage(c.sprite, bitmap.entryIndex, &e);
        if (!page) return FillResult::EndGroup;
        // Ratio of the size on the page to the cropped size, for images stored shrunk. A crop size
        // of zero counts as unscaled, which avoids a division by zero.
        const float rw = e->cropWidth > 0 ? float(e->width) / float(e->cropWidth) : 1.0f;
        const float rh = e->cropHeight > 0 ? float(e->height) / float(e->cropHeight) : 1.0f;
        // The offset is divided by the ratio because the scaling that follows multiplies it back.
        // With x 20, width 50 and cropWidth 100 the ratio is 0.5, and image pixel 40 goes to (40 +
        // 20 / 0.5) * 0.5 = texel 40 of the page.
        const Matrix4 place = Matrix_Product(Translation(float(e->x) / rw, float(e->y) / rh).data(),
                                             Scaling(rw * page->invWidth, rh * page->invHeight).data());
        p->uv = Matrix_Product(style.matrix.data(), place.data());
        p->texture = page->texture;
    } else {
        const TexturePage* page = bitmap.page >= 0 ? TexturePage_Get(bitmap.page) : nullptr;
        if (!bitmap.texture || !page) return FillResult::Skipped;
        // The style matrix ends in image pixels, so an image on its own page needs only the
        // scaling to 0..1.
        p->uv = Matrix_Product(style.matrix.data(), Scaling(page->invWidth, page->invHeight).data());
        p->texture = bitmap.texture;
    }
    SetAddress(style.kind == 0 || style.kind == 2 ? kAddressWrap : kAddressClamp);
    return FillResult::Drawn;
}

// A solid colour's paint: untextured, or on the page at fixed coordinates under a user shader.
Paint SolidPaint(const ShapeContext& c, uint32_t colour)
{
    const VectorFrameObject& o = *c.object;
    Paint p;
    p.inner = SolidColour(colour, c.blend, o.multiply, o.add);
    p.outer = SolidColour(colour, c.fringeBlend, o.multiply, o.fringeAdd);
    // DrawVectorObject clears c.shader when it finds no page texture, so the texture taken here is
    // not null.
    if (c.shader) p.textured = true, p.texture = c.pageTexture, p.u = c.pageU, p.v = c.pageV;
    return p;
}

// Subshapes are drawn in stored order, each fill before its own outline, so an outline covers its
// fill and later subshapes cover earlier ones.
void DrawVectorShape(const ShapeContext& c, const VectorItem& shape)
{
    if (shape.type != VECTOR_ITEM_SHAPE) return;
    PointBuffers& buffers = Points();
    for (const VectorStyleGroup& g : shape.groups) {
        for (const VectorSubshape& u : g.subshapes) {
            const int p = int(u.fillPoints.size() / 2);
            if (u.fillStyle >= 0 && !u.fillTriangles.empty()) {
                // The limit must be tested before Transform writes into the fixed buffer.
                // Exceeding it skips the outline of this subshape as well.
                if (p > VECTOR_MAX_POINTS) {
                    g_ReleaseLog->Output("SWF subshape has too many verts!!\n");
                    continue;
                }
                Transform(c.matrix, u.fillPoints.data(), p, buffers.fill);
                const int fo = int(u.fillFringeOffsets.size() / 2);
                const bool fringe = c.fringes && fo > 0;
                if (fringe) {
                    if (fo > VECTOR_MAX_POINTS) {
                        g_ReleaseLog->Output("SWF subshape has too many aa verts!!\n");
                        continue;
                    }
                    // Needs the transformed points from the line above, and reads offsets and
                    // points by the same index, so each point named by a segment must have its own
                    // offset.
                    OuterPoints(c.matrix, buffers.fill, u.fillFringeOffsets.data(), u.fillFringeSegments, c.fringeScale,
                                buffers.fillFringe);
                }
                const VectorFillStyle& style = g.fillStyles[size_t(u.fillStyle)];
                Paint paint;
                // Stays Skipped for an empty style, which then draws no fill but still gets its
                // outline.
                FillResult result = FillResult::Skipped;
                if (style.type == VECTOR_FILL_SOLID) {
                    paint = SolidPaint(c, style.colour);
                    result = FillResult::Drawn;
                } else if (style.type == VECTOR_FILL_GRADIENT || style.type == VECTOR_FILL_BITMAP) {
                    result = TexturedPaint(c, style, &paint);
                }
                // Leaves the subshape loop only; the loop over the groups goes on.
                if (result == FillResult::EndGroup) break;
                if (result == FillResult::Drawn) {
                    const Source s{u.fillPoints.data(), buffers.fill, u.fillFringeOffsets.data(), buffers.fillFringe};
                    Emit(paint, s, u.fillFringeSegments, fringe && !u.fillFringeSegments.empty(), u.fillTriangles,
                         c.fringeScale);
                }
            }
            if (u.lineStyle >= 0 && !u.lineTriangles.empty()) {
                // An outline with too many points is cut to the buffer size rather than skipped,
                // and its 16-bit indices cannot reach past the points kept.
                const int q = std::min(int(u.linePoints.size() / 2), VECTOR_MAX_POINTS);
                Transform(c.matrix, u.linePoints.data(), q, buffers.line);
                const int lo = std::min(int(u.lineFringeOffsets.size() / 2), VECTOR_MAX_POINTS);
                const bool fringe = c.fringes && lo > 0 && !u.lineFringeSegments.empty();
                if (fringe)
                    OuterPoints(c.matrix, buffers.line, u.lineFringeOffsets.data(), u.lineFringeSegments, c.fringeScale,
                                buffers.lineFringe);
                // Outlines have a plain colour and no gradient or bitmap, so they never touch the
                // address modes.
                const Paint paint = SolidPaint(c, g.lineColours[size_t(u.lineStyle)]);
                const Source s{u.linePoints.data(), buffers.line, u.lineFringeOffsets.data(), buffers.lineFringe};
                Emit(paint, s, u.lineFringeSegments, fringe, u.lineTriangles, c.fringeScale);
            }
        }
    }
}

// On-screen pixels per object-space unit, from the three matrices and the viewport.
float FringeScale(const float* objectMatrix)
{
    float world[16], view[16], projection[16];
    Matrix_Get(MATRIX_WORLD, world);
    Matrix_Get(MATRIX_VIEW, view);
    Matrix_Get(MATRIX_PROJECTION, projection);
    const Matrix4 m = Matrix_Product(Matrix_Product(Matrix_Product(objectMatrix, world).data(), view).data(),
                                     projection);
    const Viewport& vp = Graphics_GetViewport();
    float sx[3], sy[3];
    const float in[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    // Projects the origin and one unit step along each axis, at the current depth; the distances
    // from the first point show how far a unit reaches on screen.
    for (int i = 0; i < 3; ++i) {
        const float x = in[i][0], y = in[i][1], z = GR_Depth;
        const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float pw = x * m[3] + y * m[7] + z * m[11] + m[15];
        sx[i] = px / pw * float(vp.width);
        sy[i] = py / pw * float(vp.height);
    }
    const float l = std::max(std::hypot(sx[1] - sx[0], sy[1] - sy[0]), std::hypot(sx[2] - sx[0], sy[2] - sy[0]));
    // Clip space is 2 wide, so the distances are twice the pixels and are halved. The result is
    // the inverse, the object length that covers one pixel: a distance of 1 is half a pixel and
    // gives 2. The more stretched axis decides, and a shape collapsed to nothing gets 1.
    return l * 0.5f > 0 ? 1.0f / (l * 0.5f) : 1.0f;
}

}  // namespace

void CSprite::DrawVectorObject(const VectorFrameObject& object, const float* spriteMatrix, const float* squareMatrix,
                               const int32_t* blend, const int32_t* fringeBlend, bool fringes)
{
    // Products apply from left to right: the object's own placement first, then the sprite's.
    const Matrix4 m = Matrix_Product(object.matrix.data(), spriteMatrix);
    ShapeContext c{this, m.data(), 1.0f, fringes, Shader_Pending() != nullptr, squareMatrix, blend, fringeBlend,
                   &object, nullptr, 0, 0};
    // Mask passes ask for no fringes and so skip the projection work.
    if (fringes) c.fringeScale = FringeScale(m.data()) * Sprite_GetVectorAALevel();
    const TexturePage* page = !entries.empty() && entries[0] && TexturePage_Exists(entries[0]->texture)
                                  ? TexturePage_Get(entries[0]->texture)
                                  : nullptr;
    if (page && page->texture) {
        c.pageTexture = page->texture;
        c.pageU = float(entries[0]->x) * page->invWidth;
        c.pageV = float(entries[0]->y) * page->invHeight;
    } else {
        // Without a page texture, solid colours fall back to untextured vertices even under a user
        // shader.
        c.shader = false;
    }
    // An object with a zero flag draws nothing, yet DrawVector still uses its depth to close masks
    // and its clip depth to open one.
    if (object.drawFlag != 0) DrawVectorShape(c, *vectorShapes[size_t(object.item)]);
}

void CSprite::DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    if (vectorShapes.empty() || !vectorData || vectorData->frames.empty()) return;
    const VectorFrame& f = vectorData->frames[size_t(SpriteDraw_Wrap(frame, int32_t(vectorData->frames.size())))];

    constexpr int kSaved[6] = {GPU_RS_STENCILREF,  GPU_RS_STENCILENABLE,    GPU_RS_STENCILFUNC,
                               GPU_RS_STENCILPASS, GPU_RS_COLORWRITEENABLE, GPU_RS_ZWRITEENABLE};
    uint32_t saved[6];
    for (int i = 0; i < 6; ++i) saved[i] = GPUState_GetRenderState(kSaved[i]);
    const uint32_t addressU = GPUState_GetSamplerState(0, GPU_SS_ADDRESSU);
    const uint32_t addressV = GPUState_GetSamplerState(0, GPU_SS_ADDRESSV);
    // These positions must follow the order of kSaved, where colour write is entry 4 and depth
    // write entry 5.
    const uint32_t savedColourWrite = saved[4], savedDepthWrite = saved[5];

    const uint32_t c = Colour_WithAlphaFloat(colour, alpha);
    const int32_t blend[4] = {int32_t(c & 0xFF), int32_t(c >> 8 & 0xFF), int32_t(c >> 16 & 0xFF), int32_t(c >> 24)};
    // Same colour with no alpha, so a fringe fades out without shifting in hue.
    const int32_t fringeBlend[4] = {blend[0], blend[1], blend[2], 0};

    Matrix4 rotation{}, place{};
    Matrix_BuildRotationZ(rotation.data(), angle);
    Matrix_BuildTranslation(place.data(), x, y, 0);
    // The origin arrives in pixels and is turned into twips to match the shapes, then the scaling
    // brings everything to pixels. With origin 10 and xscale 2, a point at 300 twips ends at (300
    // - 200) * 0.1 = 10 pixels.
    Matrix4 sprite = Matrix_Product(Translation(-xorigin / VECTOR_TWIPS_TO_PIXELS, -yorigin / VECTOR_TWIPS_TO_PIXELS).data(),
                                    Scaling(xscale * VECTOR_TWIPS_TO_PIXELS, yscale * VECTOR_TWIPS_TO_PIXELS).data());
    // Rotation comes after the origin has moved to zero and before the placement, so the sprite
    // turns about its origin.
    sprite = Matrix_Product(Matrix_Product(sprite.data(), rotation.data()).data(), place.data());
    // Maps gradient coordinates -16384..16384 to 0..1: -16384 gives -0.5 + 0.5 = 0, and the centre
    // gives 0.5.
    Matrix4 square = Scaling(1.0f / 32768.0f, 1.0f / 32768.0f);
    square[12] = square[13] = 0.5f;

    const bool fringes = Sprite_GetVectorAAEnabled();
    auto draw = [&](const VectorFrameObject& o, bool withFringes) {
        DrawVectorObject(o, sprite.data(), square.data(), blend, fringeBlend, withFringes);
    };
    // Marks or unmarks a mask's area in the stencil without touching colour or depth.
    auto stencilPass = [&](const VectorFrameObject& o, uint32_t op) {
        // Colour and depth writes are left off afterwards, so testInside or the final restore must
        // follow before anything visible is drawn. Masks are drawn without fringes, since the
        // stencil would count the faded edge as fully inside.
        GPUState_SetRenderState(GPU_RS_STENCILENABLE, 1);
        GPUState_SetRenderState(GPU_RS_STENCILFUNC, kCompareAlways);
        GPUState_SetRenderState(GPU_RS_STENCILPASS, op);
        GPUState_SetRenderState(GPU_RS_COLORWRITEENABLE, 0);
        GPUState_SetRenderState(GPU_RS_ZWRITEENABLE, 0);
        draw(o, false);
    };
    // Inside every open mask: the stencil holds the number of masks open.
    auto testInside = [&](size_t open) {
        GPUState_SetRenderState(GPU_RS_STENCILREF, uint32_t(open));
        GPUState_SetRenderState(GPU_RS_STENCILFUNC, kCompareEqual);
        GPUState_SetRenderState(GPU_RS_STENCILPASS, kStencilKeep);
        // Goes back to the caller's write settings rather than turning everything on.
        GPUState_SetRenderState(GPU_RS_COLORWRITEENABLE, savedColourWrite);
        GPUState_SetRenderState(GPU_RS_ZWRITEENABLE, savedDepthWrite);
    };

    // Pointers into the frame's own object list, which does not change while it is drawn.
    // Comparing the stencil with the number of masks works only if it is zero under the sprite at
    // the start.
    std::vector<const VectorFrameObject*> masks;
    masks.reserve(f.objects.size());
    for (const VectorFrameObject& o : f.objects) {
        for (size_t i = 0; i < masks.size();) {
            // A mask covers depths up to and including its clip depth: with clip depth 5 it still
            // holds for an object at depth 5 and closes at depth 6.
            if (masks[i]->clipDepth >= o.depth) {
                ++i;
                continue;
            }
            const VectorFrameObject* mask = masks[i];
            // Erasing moves the next mask into position i, so the index stays put on this path.
            masks.erase(masks.begin() + ptrdiff_t(i));
            stencilPass(*mask, kStencilDecr);
            // Each remaining mask still adds one to its area, so pixels inside all of them again
            // equal the new count.
            testInside(masks.size());
        }
        if (o.clipDepth > 0) {
            masks.push_back(&o);
            // The mask is counted over its full area, even outside those already open. With two
            // open, a pixel in only one holds 1 and fails the test against 2, so just the overlap
            // is drawn.
            stencilPass(o, kStencilIncr);
            testInside(masks.size());
            continue;
        }
        // The next mask's stencilPass turns the test on again.
        if (masks.empty()) GPUState_SetRenderState(GPU_RS_STENCILENABLE, 0);
        draw(o, fringes);
    }
    // Masks still open after the last object are taken back out, so the stencil returns to its
    // starting values for the next sprite.
    for (const VectorFrameObject* mask : masks) stencilPass(*mask, kStencilDecr);

    // Runs after the closing passes above, which leave colour and depth writes off.
    for (int i = 0; i < 6; ++i) GPUState_SetRenderState(kSaved[i], saved[i]);
    GPUState_SetSamplerState(0, GPU_SS_ADDRESSU, addressU);
    GPUState_SetSamplerState(0, GPU_SS_ADDRESSV, addressV);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross,
                              bool tileDown, float regionX, float regionY, float regionWidth, float regionHeight,
                              uint32_t colour, float alpha)
{
    if (xscale == 0 || yscale == 0) return;
    const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
    // A zero-sized tile would repeat without end.
    if ((tileAcross && tw <= 0) || (tileDown && th <= 0)) return;
    float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
    // A mirrored tile has its origin measured from the other side: width 100, origin 30 and xscale
    // -1 give -30 + 100 = 70 from the left edge.
    if (ox < 0) ox += tw;
    if (oy < 0) oy += th;
    auto axis = [](bool tiled, float at, float start, float origin, float tile, float span, float* first) {
        if (!tiled) {
            *first = at;
            // An axis without tiling gets one copy at the given position.
            return 1;
        }
        float d = at - start - origin;
        d = std::fmod(std::fmod(d, tile) + tile, tile);
        // Starts at or before the region's edge while keeping in step with the given position. For
        // position 50, region start 0, origin 0 and tile 32, the remainder 18 becomes -14; a span
        // of 100 then takes ceil(100 / 32) + 1 = 5 copies, from -14 to 114.
        if (d > 0) d -= tile;
        *first = origin + start + d;
        // A region that is no number or past an integer's reach of tiles is left undrawn.
        const double copies = std::ceil(double(span) / double(tile)) + 1;
        return copies >= 1 && copies < double(INT32_MAX) ? int(copies) : 0;
    };
    float fx, fy;
    const int across = axis(tileAcross, x, regionX, ox, tw, regionWidth, &fx);
    const int down = axis(tileDown, y, regionY, oy, th, regionHeight, &fy);
    // If either axis returns 0 copies, nothing is drawn.
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i)
            DrawVector(frame, float(xOrigin), float(yOrigin), fx + float(i) * tw, fy + float(j) * th, xscale, yscale,
                       0, colour, alpha);
}
