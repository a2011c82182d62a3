// Tilemaps and tiles: the batched tilemap drawing with its fallback through page parts, and the
// legacy depth merge of instances, tiles and particle systems of rooms without layers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/Background/Background.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Object/Instance.h"
#include "runner/Particle/Particle.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Base/CurrentRoom.h"

namespace {

// Both merge loops take a particle depth at or below this value to mean that no particle system is
// left to draw.
constexpr float kNoParticleDepth = -100000000.0f;
// Caps only the GR_Depth used for drawing in the legacy merge. The order is decided on the
// uncapped depths.
constexpr float kLegacyDepthLimit = 11000.0f;

// Written straight into vertex builder memory: 8 bytes of texture coordinates, 4 of colour and 12
// of position make the 24 passed as vertex size to VertexBuilder_Alloc. Changing a field means
// changing that number and the vertex layout too.
struct TileVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

struct UV {
    float u, v;
};

// A tile set whose tables cannot be read safely draws nothing.
bool Drawable(const CBackground* b)
{
    // These checks also protect the arithmetic further on: columns and framesPerTile are divisors
    // for finding a frame, and the tile size is the divisor in Visible.
    return b && b->tileIds && b->tileWidth > 0 && b->tileHeight > 0 && b->columns > 0 && b->framesPerTile >= 1 &&
           b->tileCount > 0;
}

// The frame a tile word shows at the animation frame; 0 for nothing.
uint32_t FrameOf(const CBackground* b, uint32_t word, int32_t animation)
{
    const uint32_t index = word & TILE_INDEX_MASK;
    if (index == 0 || index >= uint32_t(b->tileCount)) return 0;
    // The table holds framesPerTile entries in a row for each tile. With 4 frames, tile 3 at
    // animation 6 gives f = 2 and reads entry 14; animation -1 leaves a remainder of -1, which
    // becomes 3.
    int32_t f = animation % b->framesPerTile;
    if (f < 0) f += b->framesPerTile;
    return b->tileIds[size_t(index) * size_t(b->framesPerTile) + size_t(f)];
}

// Texture corners top-left, top-right, bottom-right, bottom-left of the frame, transformed.
void CornersOf(const TilesetDrawInfo& info, const CBackground* b, uint32_t frame, uint32_t word, UV out[4])
{
    // Frames are numbered row by row: with 4 columns, frame 10 is in column 2 of row 2. The step
    // is larger than the tile because it includes the border on both sides.
    const float u0 = info.u + float(frame % uint32_t(b->columns)) * info.stepU;
    const float v0 = info.v + float(frame / uint32_t(b->columns)) * info.stepV;
    const float u1 = u0 + info.tileU, v1 = v0 + info.tileV;
    out[0] = {u0, v0};
    out[1] = {u1, v0};
    out[2] = {u1, v1};
    out[3] = {u0, v1};
    // The screen corners stay put and only the texture corners trade places. Mirror and flip must
    // come before the rotation, since a quarter turn swaps the axes they act on; DrawCellPart
    // scales before it turns for the same result.
    if (word & TILE_MIRROR) {
        std::swap(out[0], out[1]);
        std::swap(out[3], out[2]);
    }
    if (word & TILE_FLIP) {
        std::swap(out[0], out[3]);
        std::swap(out[1], out[2]);
    }
    if (word & TILE_ROTATE) {
        // A quarter turn clockwise on screen: the top-left corner shows what was bottom-left.
        const UV bl = out[3];
        out[3] = out[2];
        out[2] = out[1];
        out[1] = out[0];
        out[0] = bl;
    }
}

void WriteTile(TileVertex* v, const UV c[4], float x, float y, float w, float h, float z)
{
    const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
    // Two triangles that share the diagonal from top-left to bottom-right, as indices into the
    // four corners.
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = TileVertex{c[k].u, c[k].v, 0xFFFFFFFFu, xs[k], ys[k], z};
    }
}

// One cell through a page part: scaled by -1 to mirror or flip and turned a quarter clockwise
// to rotate, placed so that the result covers the cell.
void DrawCellPart(const CBackground* b, uint32_t frame, uint32_t word, float x, float y)
{
    const float tw = float(b->tileWidth), th = float(b->tileHeight);
    // The same grid as in CornersOf, but in pixels of the tile set: with 16 pixel tiles and a
    // border of 2, column 3 starts at 2 + 3 * 20 = 62.
    const float left = float(b->borderX) + float(frame % uint32_t(b->columns)) * (tw + 2.0f * float(b->borderX));
    const float top = float(b->borderY) + float(frame / uint32_t(b->columns)) * (th + 2.0f * float(b->borderY));
    const float sx = (word & TILE_MIRROR) ? -1.0f : 1.0f, sy = (word & TILE_FLIP) ? -1.0f : 1.0f;
    // The scaled box, then turned: (dx, dy) goes to (-dy, dx).
    float minX = std::min(0.0f, sx * tw), minY = std::min(0.0f, sy * th);
    float angle = 0.0f;
    if (word & TILE_ROTATE) {
        const float maxY = std::max(0.0f, sy * th);
        // minY has to take the old minX before that is overwritten. For an unflipped 16x32 tile
        // maxY is 32, so minX becomes -32 and the part is drawn at x + 32, which brings the turned
        // box back over the cell.
        minY = minX;
        minX = -maxY;
        angle = -90.0f;
    }
    Background_DrawGeneral(b, left, top, tw, th, x - minX, y - minY, sx, sy, angle, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                           0xFFFFFF, 1.0f);
}

struct CellRange {
    int32_t c0, c1, r0, r1;
};

// Finds the half-open ranges of columns and rows that the rectangle touches, clamped to the map.
// With 16 pixel tiles at x = 0 and a region from 20 to 100, c0 is 1 and c1 is int(116 / 16) = 7,
// so columns 1 to 6 are drawn. A map out of sight gives c0 >= c1 or r0 >= r1, which the caller has
// to check.
CellRange Visible(const FloatRect& r, float x, float y, int32_t width, int32_t height, float tw, float th)
{
    CellRange c;
    c.c0 = std::max(0, int32_t((r.x1 - x) / tw));
    c.c1 = std::min(width, int32_t((r.x2 - x + tw) / tw));
    c.r0 = std::max(0, int32_t((r.y1 - y) / th));
    c.r1 = std::min(height, int32_t((r.y2 - y + th) / th));
    return c;
}

void DrawMap(const FloatRect& rect, const LayerTilemapElement* map, float x, float y)
{
    const CBackground* b = Background_Get(map->tileset);
    if (!Drawable(b) || !map->cells) return;
    TilesetDrawInfo info;
    if (!Tileset_GetDrawInfo(b, &info)) return;
    // Bits cleared in either mask vanish from the word before it is split into index and transform
    // flags, so a mask can switch off a flag or change the tile shown.
    const uint32_t mask = map->mask & Tilemap_GlobalMask;
    const int32_t animation = int32_t(map->frame);
    const float tw = float(b->tileWidth), th = float(b->tileHeight);
    // Without the fast path the frames cannot be reached by stepping texture coordinates over the
    // page, so cells go one by one through page parts. This branch walks the whole map and ignores
    // the visible rectangle.
    if (!info.fastPath) {
        for (int32_t row = 0; row < map->height; ++row)
            for (int32_t col = 0; col < map->width; ++col) {
                const uint32_t word = map->cells[size_t(row) * size_t(map->width) + size_t(col)] & mask;
                const uint32_t frame = FrameOf(b, word, animation);
                if (frame) DrawCellPart(b, frame, word, x + float(col) * tw, y + float(row) * th);
            }
        return;
    }
    const CellRange range = Visible(rect, x, y, map->width, map->height, tw, th);
    if (range.c0 >= range.c1 || range.r0 >= range.r1) return;
    GPUTexture* texture = static_cast<GPUTexture*>(const_cast<void*>(info.texture));
    constexpr int kBlockTiles = VertexBuilder_MaxBatchVerts() / 6;
    // Counts the cells not yet passed, the current one included, and goes down for empty cells
    // too. It is the upper bound for the next block: if the first 3 of 10 cells are empty, the
    // first block has room for 7 tiles, or 42 vertices.
    int64_t remaining = int64_t(range.c1 - range.c0) * int64_t(range.r1 - range.r0);
    TileVertex* block = nullptr;
    int room = 0;
    const float z = GR_Depth;
    for (int32_t row = range.r0; row < range.r1; ++row) {
        const uint32_t* cells = map->cells + size_t(row) * size_t(map->width);
        for (int32_t col = range.c0; col < range.c1; ++col, --remaining) {
            const uint32_t word = cells[col] & mask;
            const uint32_t frame = FrameOf(b, word, animation);
            if (!frame) continue;
            // A block is requested only when a tile needs one, so a region of empty cells
            // allocates nothing. The previous block is full at this point, which is why returning
            // on a failed allocation leaves no unused vertices behind.
            if (room == 0) {
                room = int(std::min<int64_t>(remaining, kBlockTiles));
                block = static_cast<TileVertex*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, texture, 24, room * 6));
                if (!block) return;
            }
            UV corners[4];
            CornersOf(info, b, frame, word, corners);
            WriteTile(block, corners, x + float(col) * tw, y + float(row) * th, tw, th, z);
            block += 6;
            --room;
        }
    }
    // Empty cells after the last allocation leave its end unwritten; those vertices are given back
    // so that they are not drawn.
    if (room > 0) VertexBuilder_Trim(room * 6);
}

bool Live(const CInstance* inst)
{
    return (inst->instanceFlags & INSTANCE_VISIBLE) && !(inst->instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) &&
           inst->object;
}

// Returns the given instance itself if it is live, otherwise the nearest live one towards the
// head, or null. To move on, callers pass roomPrev.
CInstance* NextLive(CInstance* inst)
{
    while (inst && !Live(inst)) inst = inst->roomPrev;
    return inst;
}

void DrawLegacyTile(const RoomTile& t, const FloatRect& r)
{
    const float w = float(t.width) * t.xscale, h = float(t.height) * t.yscale;
    // A negative scale extends the tile to the left or upwards: 32 pixels at x = 100 with xscale
    // -1 cover 68 to 100. The sorted edges keep the visibility test right for such tiles.
    const float x1 = std::min(t.x, t.x + w), x2 = std::max(t.x, t.x + w);
    const float y1 = std::min(t.y, t.y + h), y2 = std::max(t.y, t.y + h);
    if (x2 < r.x1 || x1 > r.x2 || y2 < r.y1 || y1 > r.y2) return;
    const CBackground* b = Background_Get(t.background);
    if (!b) return;
    Background_DrawPart(b, float(t.sourceX), float(t.sourceY), float(t.width), float(t.height), t.x, t.y, t.xscale,
                        t.yscale, uint32_t(t.blend) & 0xFFFFFF, t.alpha);
}

}  // namespace

bool Tileset_GetDrawInfo(const CBackground* b, TilesetDrawInfo* out)
{
    *out = TilesetDrawInfo{};
    if (!b) return false;
    const TexturePageEntry* e = b->entry;
    // A background without a page entry has a texture of its own, and its tiles then start at the
    // texture's origin.
    const int32_t pageId = e ? e->texture : b->textureId;
    const TexturePage* page = TexturePage_Get(pageId);
    if (!page || !page->texture) return false;
    const float ex = e ? float(e->x) : 0.0f, ey = e ? float(e->y) : 0.0f;
    out->texture = page->texture;
    // The inverse page size turns pixels into texture coordinates: an entry at x = 100 with a
    // border of 2 on a page 1024 wide starts at 102 / 1024.
    out->u = (ex + float(b->borderX)) * page->invWidth;
    out->v = (ey + float(b->borderY)) * page->invHeight;
    out->tileU = float(b->tileWidth) * page->invWidth;
    out->tileV = float(b->tileHeight) * page->invHeight;
    out->stepU = float(b->tileWidth + 2 * b->borderX) * page->invWidth;
    out->stepV = float(b->tileHeight + 2 * b->borderY) * page->invHeight;
    // Stepping through the page is valid only if the entry holds the whole image, untrimmed and at
    // its original size. Otherwise a frame's place in the image differs from its place on the
    // page.
    out->fastPath = !e || (e->xOffset == 0 && e->yOffset == 0 && e->cropWidth == e->fullWidth &&
                           e->cropHeight == e->fullHeight && e->width == e->cropWidth && e->height == e->cropHeight);
    return true;
}

void Draw_TileWord(const CBackground* b, uint32_t word, int32_t animation, float x, float y, float depth)
{
    if (!Drawable(b)) return;
    word &= Tilemap_GlobalMask;
    const uint32_t frame = FrameOf(b, word, animation);
    TilesetDrawInfo info;
    if (!frame || !Tileset_GetDrawInfo(b, &info)) return;
    const float saved = GR_Depth;
    // The page part path takes no depth argument, so the depth travels in GR_Depth and is put back
    // afterwards.
    GR_Depth = depth;
    if (info.fastPath) {
        auto* v = static_cast<TileVertex*>(VertexBuilder_Alloc(
            PRIM_TRIANGLELIST, static_cast<GPUTexture*>(const_cast<void*>(info.texture)), 24, 6));
        UV corners[4];
        CornersOf(info, b, frame, word, corners);
        if (v) WriteTile(v, corners, x, y, float(b->tileWidth), float(b->tileHeight), depth);
    } else {
        DrawCellPart(b, frame, word, x, y);
    }
    GR_Depth = saved;
}

void Room_DrawTilemap(FloatRect visible, const CLayer* layer, const LayerTilemapElement* element)
{
    DrawMap(visible, element, element->x + layer->x, element->y + layer->y);
}

void Room_DrawTilemap(const LayerTilemapElement* element, float x, float y, float depth)
{
    const float saved = GR_Depth;
    // DrawMap reads its depth from GR_Depth, so it has to be set before the call. The other
    // overload draws at whatever depth is current.
    GR_Depth = depth;
    DrawMap(Graphics_GetVisibleRegion(), element, x, y);
    GR_Depth = saved;
}

// Merges two sequences that must both run from deepest to nearest: instances from the list's tail,
// and particle depths downwards. With instances at 50 and 20 and particles at 50 and 10, the order
// is instance 50, particles 50, instance 20, particles 10.
void Room_DrawInstancesWithParticles(FloatRect)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    float particles = ParticleSystem_MaxDepth();
    for (CInstance* inst = NextLive(room->activeInstances.tail); inst; inst = NextLive(inst->roomPrev)) {
        while (particles > kNoParticleDepth && particles > inst->depth) {
            ParticleSystem_DrawAtDepth(particles);
            particles = ParticleSystem_DepthBelow(particles);
        }
        Room_DrawInstance(inst);
    }
    for (; particles > kNoParticleDepth; particles = ParticleSystem_DepthBelow(particles))
        ParticleSystem_DrawAtDepth(particles);
}

void Room_DrawInstancesAndTiles(FloatRect visible)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    CInstance* inst = NextLive(room->activeInstances.tail);
    int32_t tile = 0;
    // Keeps the rule that tile is either past the end or at a visible tile, so it must run before
    // the loop and after each tile drawn. The tiles are taken in array order and have to be sorted
    // deepest first.
    auto nextTile = [&] {
        while (tile < room->tileCount && !room->tiles[tile].visible) ++tile;
    };
    nextTile();
    float particles = ParticleSystem_MaxDepth();
    for (;;) {
        const bool haveInst = inst, haveTile = tile < room->tileCount, haveParticles = particles > kNoParticleDepth;
        if (!haveInst && !haveTile && !haveParticles) break;
        // A source that has run out counts as infinitely near, so it loses each comparison with
        // one that still has something to draw.
        const float di = haveInst ? inst->depth : -INFINITY;
        const float dt = haveTile ? room->tiles[tile].depth : -INFINITY;
        const float dp = haveParticles ? particles : -INFINITY;
        // Deepest first; at one depth the instance, then the particles, then the tile.
        if (haveInst && di >= dp && di >= dt) {
            // An instance at depth 12000 keeps its place in the order but is drawn at 11000.
            GR_Depth = std::min(di, kLegacyDepthLimit);
            Room_DrawInstance(inst);
            inst = NextLive(inst->roomPrev);
        } else if (haveParticles && dp >= dt) {
            GR_Depth = std::min(dp, kLegacyDepthLimit);
            ParticleSystem_DrawAtDepth(particles);
            particles = ParticleSystem_DepthBelow(particles);
        } else {
            GR_Depth = std::min(dt, kLegacyDepthLimit);
            DrawLegacyTile(room->tiles[tile], visible);
            ++tile;
            nextTile();
        }
    }
}
