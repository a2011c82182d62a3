// The sprite record: reading it from the data file, emptying it, frame lookups and the frames'
// textures. Every count, offset and size in a record is checked against the file image before
// it is used; a record that does not fit fails the load.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Base/GameHeader.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/Sequence_Load.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_KindParts.h"
#include "runner/Sprite/VectorSprite.h"

namespace {

// Frame sizes beyond what a page entry can describe are damage, not images.
constexpr int32_t kMaxFrameSide = 32767;

// count TPAG offsets at `at` (already checked to fit); 0 gives a null entry.
bool Entries(DataFormat::Reader& r, size_t at, int32_t count, std::vector<const TexturePageEntry*>* out)
{
    out->assign(size_t(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = uint32_t(r.Int(at + size_t(i) * 4));
        if (entry == 0) continue;
        // Entries are used in place inside the file image, hence the alignment test beside the
        // range test: the cast pointer must be a valid one for the type. The image must stay
        // loaded as long as the sprite uses them.
        if (!r.Has(entry, DataFormat::TEXTURE_ENTRY_BYTES) || entry % alignof(TexturePageEntry) != 0) return false;
        (*out)[size_t(i)] = reinterpret_cast<const TexturePageEntry*>(r.Data() + entry);
    }
    return true;
}

// Body readers only leave their reason in damage; LoadFromRecord passes it to Damaged, which
// reports it.
bool Refused(std::string* damage, const char* what)
{
    *damage = what;
    return false;
}

bool Damaged(const char* what)
{
    LoadGame_Fail("SPRT chunk: %s\n", what);
    return false;
}

// count must be above 0. The second step lifts negative frames: with 4 frames, -1 gives (-1 + 4) %
// 4 = 3.
int32_t Wrap(int32_t n, int32_t count) { return (n % count + count) % count; }

}  // namespace

bool SpriteBitmap_ReadBody(CSprite& s, const SpriteRecordPlace& at, std::string* damage)
{
    DataFormat::Reader r(at.file, at.fileSize);
    size_t body = at.body;
    // LoadFromRecord sets an extended record's count to 0, and in the new format the real count is
    // then the first value of the body.
    if (at.newFormat && s.frameCount == 0) {
        s.frameCount = r.Int(body);
        body += 4;
    }
    // The count is widened to 64 bits before it is multiplied, so a huge one cannot wrap round to
    // a size that fits.
    if (!r.Ok() || s.frameCount < 0 || !r.Has(body, uint64_t(s.frameCount) * 4))
        return Refused(damage, "a frame list does not fit in the data file");
    if (!Entries(r, body, s.frameCount, &s.entries))
        return Refused(damage, "a frame's page entry lies outside the data file");
    body += size_t(s.frameCount) * 4;
    s.fileMaskCount = r.Int(body);
    body += 4;
    const uint64_t maskBytes = DataFormat::SpriteMaskBytes(s.width, s.height);
    if (!r.Ok() || s.fileMaskCount < 0 || !r.Has(body, uint64_t(s.fileMaskCount) * maskBytes))
        return Refused(damage, "a mask block does not fit in the data file");
    if (s.fileMaskCount >= 1) {
        // Masks go one to a frame only when the two counts agree exactly.
        s.maskPerFrame = s.fileMaskCount == s.frameCount;
        // Points into the file image and copies nothing, so that image must outlive the use of
        // these masks.
        s.fileMasks = at.file + body;
    } else {
        s.fileMasks = nullptr;
    }
    s.ComputeCullRadius();
    return true;
}

bool SpriteVector_ReadBody(CSprite& s, const SpriteRecordPlace& at, std::string* damage)
{
    DataFormat::Reader r(at.file, at.fileSize);
    size_t body = at.body;
    const int32_t version = r.Int(body);
    body += 4;
    // From version 8 an image list stands between the version and the shape data; older bodies go
    // straight to the shapes.
    if (version >= 8) {
        const int32_t count = r.Int(body);
        body += 4;
        if (!r.Ok() || count < 0 || !r.Has(body, uint64_t(count) * 4))
            return Refused(damage, "a vector image list does not fit in the data file");
        if (!Entries(r, body, count, &s.entries))
            return Refused(damage, "a vector image's page entry lies outside the data file");
        body += size_t(count) * 4;
    }
    s.vectorFromData = true;
    // body is compared with the file size before the subtraction, which would otherwise wrap to a
    // huge length.
    if (!r.Ok() || body > at.fileSize || !s.LoadVectorData(at.file + body, at.fileSize - body, s.xOrigin, s.yOrigin))
        return Refused(damage, "vector shape data is damaged");
    return true;
}

bool SpriteSkeleton_ReadBody(CSprite& s, const SpriteRecordPlace& at, std::string* damage)
{
    DataFormat::Reader r(at.file, at.fileSize);
    s.frameCount = SPRITE_SKELETON_FRAMES;
    const uint32_t nameAt = uint32_t(r.Int(at.record));
    const char* spriteName = "";
    // The name counts only if its terminator lies within the file; otherwise it stays empty and
    // the load goes on.
    if (nameAt != 0 && nameAt < at.fileSize && std::memchr(at.file + nameAt, 0, at.fileSize - nameAt))
        spriteName = reinterpret_cast<const char*>(at.file + nameAt);
    const size_t end = std::min(at.chunkEnd, at.fileSize);
    if (at.body > end) return Refused(damage, "a skeletal body lies outside its chunk");
    s.skeleton = SkeletonSprite_ReadBody(at.file + at.body, end - at.body, spriteName, damage);
    return s.skeleton != nullptr;
}

CSprite::CSprite() = default;
CSprite::~CSprite() { Clear(); }

// Reads the fixed fields, then the kind's body, then the sequence and nine-slice whose offsets
// were noted on the way. A false return can leave the sprite half filled; the next Clear empties
// it.
bool CSprite::LoadFromRecord(const uint8_t* file, size_t fileSize, size_t record, size_t chunkEnd)
{
    using namespace DataFormat;
    // Also puts kind back to the bitmap default, which a plain record relies on because its kind
    // field is not read.
    Clear();
    Reader r(file, fileSize);
    if (!r.Has(record, SPRITE_RECORD_BYTES)) return Damaged("a record lies outside the data file");
    const auto field = [&](size_t at) { return r.Int(record + at); };
    width = field(SPRITE_WIDTH);
    height = field(SPRITE_HEIGHT);
    if (width < 0 || height < 0 || width > kMaxFrameSide || height > kMaxFrameSide)
        return Damaged("a frame size is out of range");
    bbox[0] = float(field(SPRITE_BOX_LEFT));
    bbox[2] = float(field(SPRITE_BOX_RIGHT));
    bbox[3] = float(field(SPRITE_BOX_BOTTOM));
    bbox[1] = float(field(SPRITE_BOX_TOP));
    transparent = field(SPRITE_TRANSPARENT) != 0;
    smooth = field(SPRITE_SMOOTH) != 0;
    preload = field(SPRITE_PRELOAD) != 0;
    bboxMode = field(SPRITE_BOX_MODE);
    // Value 1 sets precise and 2 sets rotatedRect; other values leave both off, so they are not
    // set together.
    const int32_t collisionKind = field(SPRITE_COLLISION);
    precise = collisionKind == 1;
    rotatedRect = collisionKind == 2;
    xOrigin = field(SPRITE_X_ORIGIN);
    yOrigin = field(SPRITE_Y_ORIGIN);
    frameCount = field(SPRITE_FRAME_COUNT);

    const bool newFormat = Game_IsNewFormat();
    size_t body = record + SPRITE_RECORD_BYTES;
    uint32_t nineSliceAt = 0, sequenceAt = 0;
    // A marker in place of the count: more fields follow, and where the body starts depends on the
    // version.
    if (frameCount == SPRITE_EXTENDED) {
        const int32_t version = field(SPRITE_VERSION);
        kind = field(SPRITE_KIND);
        if (newFormat) {
            playbackSpeed = r.Real(record + SPRITE_SPEED);
            playbackSpeedType = field(SPRITE_SPEED_TYPE);
            if (version >= SPRITE_SEQUENCE_SINCE) {
                sequenceAt = uint32_t(field(SPRITE_SEQUENCE));
                if (sequenceAt != 0 && !r.Has(sequenceAt, SPRITE_SEQUENCE_SKIPPED))
                    return Damaged("a sequence lies outside the data file");
            }
            if (version >= SPRITE_NINE_SLICE_SINCE) nineSliceAt = uint32_t(field(SPRITE_NINE_SLICE));
        }
        body = record + SpriteBodyOffset(newFormat, version);
        frameCount = 0;
        if (!r.Ok()) return Damaged("a record lies outside the data file");
    } else if (frameCount < 0) {
        return Damaged("a frame count is negative");
    }

    const SpriteKindOps* ops = SpriteKind_Find(kind);
    if (!ops) return Damaged("a sprite kind is unknown");
    std::string damage;
    // Dispatches on kind; the reader gets a sprite whose size, origin and frame count are already
    // set.
    if (!ops->readBody(*this, {file, fileSize, record, body, chunkEnd, newFormat}, &damage))
        return Damaged(damage.c_str());

    if (sequenceAt != 0) {
        auto* own = new CSequence();
        own->index = -1;
        SequenceObject_Hold(own);
        // Stored in the sprite before it is loaded, so that after a failed load Clear still finds
        // it and releases the hold.
        sequence = own;
        if (!Sequence_LoadFromChunk(own, file, fileSize, sequenceAt + SPRITE_SEQUENCE_SKIPPED, "SPRT"))
            return Damaged("a sequence is damaged");
        xOrigin = int32_t(own->xorigin);
        yOrigin = int32_t(own->yorigin);
    }

    if (nineSliceAt != 0) {
        if (!r.Has(nineSliceAt, NINE_SLICE_RECORD_BYTES)) return Damaged("nine-slice data lies outside the data file");
        CNineSliceData* data = new CNineSliceData();
        data->left = r.Int(nineSliceAt + NINE_SLICE_LEFT);
        data->top = r.Int(nineSliceAt + NINE_SLICE_TOP);
        data->right = r.Int(nineSliceAt + NINE_SLICE_RIGHT);
        data->bottom = r.Int(nineSliceAt + NINE_SLICE_BOTTOM);
        data->enabled = r.Int(nineSliceAt + NINE_SLICE_ENABLED) != 0;
        for (size_t i = 0; i < NINE_SLICE_TILE_MODE_COUNT; ++i)
            data->tileModes[i] = r.Int(nineSliceAt + NINE_SLICE_TILE_MODES + i * 4);
        // Makes CNineSliceData::Draw build its tiled geometry on first use.
        data->dirty = true;
        SetNineSlice(data);
    }
    return true;
}

// Unregistering comes before the clear, since registration goes by the address of a living entry.
void CSprite::DropOwnedEntries()
{
    for (TexturePageEntry& e : ownedEntries) TextureEntry_Unregister(&e);
    ownedEntries.clear();
}

void CSprite::Clear()
{
    FreeVectorData();
    skeleton.reset();
    DropOwnedEntries();
    entries.clear();
    bitmaps.clear();
    SetNineSlice(nullptr);
    SequenceObject_Release(sequence);
    sequence = nullptr;
    // FreeTextures needs the ids, so the list is emptied only afterwards.
    FreeTextures();
    textures.clear();
    frameCount = 0;
    std::fill(std::begin(bbox), std::end(bbox), 0.0f);
    width = height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = BBOX_MODE_AUTOMATIC;
    precise = true;
    xOrigin = yOrigin = 0;
    FreeMasks();
    // A replaced sprite must not unpack the previous file masks with its new size.
    fileMasks = nullptr;
    fileMaskCount = 0;
    name = nullptr;
    index = 0;
    kind = SPRITE_KIND_BITMAP;
}

const TexturePageEntry* CSprite::GetEntry(int32_t frame) const
{
    if (frameCount <= 0 || !Kind().entriesAreFrames || entries.empty()) return nullptr;
    const int32_t m = Wrap(frame, frameCount);
    return size_t(m) < entries.size() ? entries[size_t(m)] : nullptr;
}

int32_t CSprite::GetTexture(int32_t frame) const
{
    if (frameCount <= 0 || !Kind().entriesAreFrames) return -1;
    const int32_t m = Wrap(frame, frameCount);
    // Once there are page entries they decide alone: a null entry gives -1, not a look into
    // textures.
    if (!entries.empty()) {
        const TexturePageEntry* e = size_t(m) < entries.size() ? entries[size_t(m)] : nullptr;
        return e ? e->texture : -1;
    }
    return size_t(m) < textures.size() ? textures[size_t(m)] : -1;
}

void CSprite::ComputeCullRadius()
{
    // Origins are any 32-bit value (files, scripts): the corner distances are taken wide and a
    // radius past the int range saturates.
    const auto square = [](int64_t d) {
        const uint64_t m = uint64_t(d < 0 ? -d : d);  // below 2^32, so the square fits
        return float(m * m);
    };
    const auto corner = [&](int64_t dx, int64_t dy) {
        const float r = std::ceil(std::sqrt(square(dx) + square(dy)));
        return r < 2147483648.0f ? int32_t(r) : INT32_MAX;
    };
    const int64_t w = int64_t(width) - xOrigin, h = int64_t(height) - yOrigin;
    // The farthest corner decides: 64 by 64 with origin (16, 16) has its far corner at (48, 48),
    // 67.9 away, giving 68.
    cullRadius = std::max({corner(xOrigin, yOrigin), corner(w, yOrigin), corner(xOrigin, h), corner(w, h)});
}

void CSprite::FreeTextures()
{
    for (int32_t& t : textures) {
        if (t >= 0) TexturePage_Free(t);
        // The slot stays but is marked -1, so a second call frees nothing twice.
        t = -1;
    }
}

void CSprite::CreateTextures()
{
    FreeTextures();
    // Entries the sprite does not own already name their pages, so it makes no textures of its
    // own.
    if (!entries.empty() && !OwnsEntries()) return;
    if (bitmaps.empty() || frameCount <= 0) return;
    textures.assign(size_t(frameCount), -1);
    for (size_t i = 0; i < textures.size() && i < bitmaps.size(); ++i) {
        if (!bitmaps[i]) continue;
        textures[i] = TexturePage_CreateFromBitmap(bitmaps[i].get());
        if (preload && textures[i] >= 0) TexturePage_Preload(textures[i]);
    }
}

// Takes each page id from textures, so CreateTextures has to run first for the entries to name a
// page; otherwise they hold -1. An entry covers its whole bitmap, so its sizes are equal and its
// offsets 0.
void CSprite::CreateEntries()
{
    if (!entries.empty() && !OwnsEntries()) return;
    DropOwnedEntries();
    entries.clear();
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const CBitmap32* b = bitmaps[i].get();
        const int16_t w = int16_t(b ? b->GetWidth() : 0), h = int16_t(b ? b->GetHeight() : 0);
        const int16_t page = int16_t(i < textures.size() ? textures[i] : -1);
        ownedEntries.push_back(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, page});
    }
    // Scripts may hold these entries as values; only registered ones resolve.
    for (TexturePageEntry& e : ownedEntries) {
        // A second pass, so that every entry is in its final place when its address is registered
        // and stored; adding more in between could move them.
        TextureEntry_Register(&e);
        entries.push_back(&e);
    }
}

// A sprite without page frames is refused before anything changes. A later failure has already
// dropped the old bitmaps and leaves only the frames read so far.
bool CSprite::ReadBackBitmaps()
{
    if (!Kind().PageFrames() || frameCount <= 0) return false;
    bitmaps.clear();
    bitmaps.resize(size_t(frameCount));
    for (int32_t i = 0; i < frameCount; ++i) {
        const TexturePageEntry* e = size_t(i) < entries.size() ? entries[size_t(i)] : nullptr;
        if (!e) {
            bitmaps.resize(size_t(i));
            return false;
        }
        GPUTexture* texture = TexturePage_GetGPUTexture(e->texture);
        uint32_t* rows = texture && e->width > 0 && e->height > 0
                             ? GetD3DTexturePixels(texture, e->x, e->y, e->width, e->height)
                             : nullptr;
        if (!rows) {
            bitmaps.resize(size_t(i));
            return false;
        }
        // A page can hold the image shrunk. cropWidth 200 over width 100 gives f = 2, so a full
        // width of 256 becomes a 128-pixel bitmap and an offset of 20 becomes 10. The factor from
        // the width serves both axes.
        const int32_t f = e->width > 0 ? std::max(1, e->cropWidth / e->width) : 1;
        const int32_t bw = std::max(1, e->fullWidth / f), bh = std::max(1, e->fullHeight / f);
        // The zero fill leaves the border cut away by cropping fully transparent.
        std::vector<uint32_t> pixels(size_t(bw) * size_t(bh), 0u);
        const int32_t ox = e->xOffset / f, oy = e->yOffset / f;
        for (int32_t y = 0; y < e->height; ++y)
            for (int32_t x = 0; x < e->width; ++x) {
                const int32_t tx = ox + x, ty = oy + y;
                // Integer division can leave the bitmap slightly smaller than offset plus image,
                // so pixels past its edge are dropped.
                if (tx >= 0 && ty >= 0 && tx < bw && ty < bh)
                    pixels[size_t(ty) * size_t(bw) + size_t(tx)] = rows[size_t(y) * size_t(e->width) + size_t(x)];
            }
        // The rows are this method's to free, once copied and before the next frame.
        MemoryManager::Free(rows);
        bitmaps[size_t(i)] = std::make_unique<CBitmap32>(bw, bh, pixels.data());
    }
    return true;
}
