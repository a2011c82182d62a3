// Run-time sprite images: decoding files into frame strips, copies, merges, alpha from another
// sprite, and frames made from surfaces.
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_Runtime.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Download.h"
#include "runner/Support/LoadSave.h"

namespace {

// Matches the tail of the path without regard to case. The strict n > e keeps path + n - e inside
// the string and also refuses a name that is nothing but the extension: "a.QBS" (5 against 4)
// matches ".qbs", while ".qbs" alone does not.
bool HasExtension(const char* path, const char* extension)
{
    const size_t n = std::strlen(path), e = std::strlen(extension);
    return n > e && strcasecmp(path + n - e, extension) == 0;
}

// The save area first, then the program folder. Null when neither has it.
uint8_t* ReadImageFile(const char* name, size_t* size)
{
    // The second read hangs on the bytes, not on the existence test, so a save file that exists
    // but cannot be read also falls back to the program folder. The callers here release the
    // buffer with MEM_FREE.
    char* bytes = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, size) : nullptr;
    if (!bytes) bytes = LoadSave_ReadBundleFile(name, size);
    return reinterpret_cast<uint8_t*>(bytes);
}

// Whether the name resolves to a readable file on either side.
bool ImageFileExists(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_FileExists(name); }

// keepAlpha picks the RGBA conversion over the RGB one. The frame comes back in its own
// allocation, ready to be moved into a sprite's bitmaps.
std::unique_ptr<CBitmap32> FrameFrom(const TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha)
{
    return std::make_unique<CBitmap32>(keepAlpha ? CBitmap32::FromBitmapRGBA(bitmap, transparent, smooth)
                                                 : CBitmap32::FromBitmapRGB(bitmap, transparent, smooth));
}

}  // namespace

// Rebuilds what is derived from the frames, so bitmaps, frameCount, width, height and bboxMode
// must be set before the call. The bounding box is worked out ahead of the default masks.
void CSprite::RemakeImages()
{
    CreateTextures();
    CreateEntries();
    ComputeBoundingBox();
    BuildDefaultMasks();
}

// Ends in one of two states: entries shared with the source and no bitmaps copied, or bitmaps
// copied one by one with textures and entries built for them. The name and index are not taken
// from the source.
void CSprite::CopyFrom(const CSprite& source)
{
    // Clear would otherwise wipe the very sprite that is about to be read.
    if (&source == this) return;
    Clear();
    bboxMode = source.bboxMode;
    std::copy(std::begin(source.bbox), std::end(source.bbox), std::begin(bbox));
    frameCount = source.frameCount;
    width = source.width;
    height = source.height;
    xOrigin = source.xOrigin;
    yOrigin = source.yOrigin;
    cullRadius = source.cullRadius;
    playbackSpeed = source.playbackSpeed;
    playbackSpeedType = source.playbackSpeedType;
    kind = source.kind;
    precise = source.precise;
    rotatedRect = source.rotatedRect;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    maskPerFrame = source.maskPerFrame;
    // The data file's masks stay loaded for the whole run.
    fileMasks = source.fileMasks;
    fileMaskCount = source.fileMaskCount;
    masks = source.masks;
    masksBuilt = source.masksBuilt;
    if (source.nineSlice) SetNineSlice(NineSlice_Copy(source.nineSlice));
    // This early return leaves the bitmaps uncopied, which is the state Sprite_Duplicate looks for
    // when it decides to read frames back.
    if (!source.OwnsEntries()) {
        // Frames on the data file's pages are shared; a duplicate reads them back.
        entries = source.entries;
        return;
    }
    for (const auto& b : source.bitmaps) {
        // A null source frame becomes a default bitmap rather than being skipped, so the frame
        // numbers stay in step with the source.
        auto copy = std::make_unique<CBitmap32>();
        if (b) copy->CopyFrom(*b);
        bitmaps.push_back(std::move(copy));
    }
    // The box and masks were copied above, so only the textures and entries are made here instead
    // of running RemakeImages, which would compute them again.
    CreateTextures();
    CreateEntries();
}

// Chooses the decoder by the leading bytes, not by the file's extension, and hands the decoded
// pixels to LoadFromPixels. The unnamed bool is ignored, as LoadFromPixels sets preload itself.
// False when nothing can be read or decoded.
bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise_, bool transparent_, bool smooth_, bool,
                           int32_t x, int32_t y, bool keepAlpha)
{
    // A .json path that does not load as a skeleton is not an error yet: it goes on to the image
    // decoders below.
    if (path && std::strlen(path) > 4 && HasExtension(path, ".json") && SkeletonSprite_Load(this, path)) return true;
    size_t size = 0;
    uint8_t* data = ReadImageFile(path, &size);
    if (!data) return false;
    bool loaded = false;
    int w = 0, h = 0;
    // The size tests come first so that a file of only a few bytes is never read past its end.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        const std::vector<uint32_t> pixels = ReadJPEG(data, size, &w, &h);
        if (!pixels.empty())
            loaded = LoadFromPixels(pixels.data(), w, h, frames, precise_, transparent_, smooth_, x, y, keepAlpha);
    } else if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) {
        const std::vector<uint32_t> pixels = ReadGIF(data, size, &w, &h);
        if (!pixels.empty())
            loaded = LoadFromPixels(pixels.data(), w, h, frames, precise_, transparent_, smooth_, x, y, keepAlpha);
    }
    // PNG is the last resort. It gets files with no known signature and also those whose JPEG or
    // GIF decoder gave no pixels.
    if (!loaded) {
        const uint32_t* pixels = DecodePNG(data, size, &w, &h, false);
        // The pixels must be used before ReleasePNG, which runs whether or not the decoding
        // worked.
        if (pixels)
            loaded = LoadFromPixels(pixels, w, h, frames, precise_, transparent_, smooth_, x, y, keepAlpha);
        ReleasePNG();
    }
    MEM_FREE(data);
    return loaded;
}

// The bytes are read before Clear, so a missing file leaves the sprite as it was. Once they are in
// hand the old content goes, and kind turns to vector only if the data loads.
bool CSprite::LoadFromVectorFile(const char* path, int32_t x, int32_t y)
{
    size_t size = 0;
    uint8_t* data = ReadImageFile(path, &size);
    if (!data) return false;
    Clear();
    vectorFromData = false;
    const bool loaded = LoadVectorData(data, size, x, y);
    if (loaded) kind = SPRITE_KIND_VECTOR;
    MEM_FREE(data);
    return loaded;
}

// With keepAlpha the transparent and smooth treatment of the pixels is switched off, yet the
// sprite's own transparent and smooth flags still record what the caller asked for.
bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t frames,
                             bool precise_, bool transparent_, bool smooth_, int32_t x, int32_t y, bool keepAlpha)
{
    // Straight from the pixels: the same frames a one-frame loader would give, without two
    // more copies of the image.
    SplitStrip(CBitmap32::FromPixels(pixels, imageWidth, imageHeight, transparent_ && !keepAlpha,
                                     smooth_ && !keepAlpha, keepAlpha),
               transparent_, smooth_, frames);
    // These fields are set after SplitStrip because it begins with Clear, and before RemakeImages
    // because the bounding box depends on the mode.
    precise = precise_;
    xOrigin = x;
    yOrigin = y;
    bboxMode = BBOX_MODE_AUTOMATIC;
    preload = true;
    RemakeImages();
    return true;
}

// Uses frame 0 of the loader only and stops at the bitmaps: textures, entries, box and masks are
// not made here. Without an image, an empty bitmap goes to SplitStrip, which logs the failure.
void CSprite::LoadStrip(const IBitmapLoader& loader, bool transparent_, bool smooth_, int32_t frames, bool keepAlpha)
{
    const std::unique_ptr<TBitmap> image = loader.GetFrameCount() > 0 ? loader.GetFrame(0) : nullptr;
    CBitmap32 whole;
    if (image)
        whole = keepAlpha ? CBitmap32::FromBitmapRGBA(image.get(), false, false)
                          : CBitmap32::FromBitmapRGB(image.get(), transparent_, smooth_);
    SplitStrip(std::move(whole), transparent_, smooth_, frames);
}

// Cuts one wide image into equal frames from left to right. The image arrives by value, so
// clearing the sprite cannot touch it, and a frame count of zero or less is taken as 1.
void CSprite::SplitStrip(CBitmap32 whole, bool transparent_, bool smooth_, int32_t frames)
{
    Clear();
    transparent = transparent_;
    smooth = smooth_;
    frameCount = std::max(frames, 1);
    if (!whole.IsValid()) {
        g_ReleaseLog->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // A frame is at least one column wide: a count past the width cannot ask for that many frames.
    frameCount = std::min(frameCount, whole.GetWidth());
    // Whole-number division drops the columns left over: a strip 100 wide with 3 frames gives
    // frames 33 wide, and the last column is unused. A strip 4 wide asked for 10 frames was cut to
    // 4 above, so each is 1 wide.
    width = whole.GetWidth() / frameCount;
    height = whole.GetHeight();
    // A single frame is the whole image, so it is moved in rather than copied through FromRegion.
    if (frameCount == 1 && width == whole.GetWidth()) {
        bitmaps.push_back(std::make_unique<CBitmap32>(std::move(whole)));
        return;
    }
    for (int32_t i = 0; i < frameCount; ++i)
        bitmaps.push_back(std::make_unique<CBitmap32>(CBitmap32::FromRegion(whole, i * width, 0, width, height)));
}

// Replaces the sprite's content with one frame the size of the bitmap, which must not be null.
void CSprite::LoadFromBitmap(const TBitmap* bitmap, bool precise_, bool transparent_, bool smooth_, bool preload_,
                             int32_t x, int32_t y, bool keepAlpha)
{
    // Name and index are carried over Clear so that the sprite keeps its identity while its
    // content is replaced.
    const char* keptName = name;
    const int32_t keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
    frameCount = 1;
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    precise = precise_;
    xOrigin = x;
    yOrigin = y;
    bboxMode = BBOX_MODE_AUTOMATIC;
    bitmaps.push_back(FrameFrom(bitmap, transparent_, smooth_, keepAlpha));
    RemakeImages();
}

// The first frame sets the sprite's size, and later ones are resized to it: a 64x48 bitmap added
// to a 32x32 sprite becomes 32x32. Every call runs RemakeImages over the whole sprite, so adding
// many frames repeats that work.
void CSprite::AddFrameFromBitmap(const TBitmap* bitmap, bool transparent_, bool smooth_, bool keepAlpha)
{
    if (frameCount <= 0) {
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
    }
    auto frame = FrameFrom(bitmap, transparent_, smooth_, keepAlpha);
    frame->Resize(width, height);
    // Brings the list to exactly frameCount slots, padding with null frames if it is shorter, so
    // the new frame lands right after the last counted one.
    bitmaps.resize(size_t(std::max(frameCount, 0)));
    bitmaps.push_back(std::move(frame));
    frameCount = int32_t(bitmaps.size());
    RemakeImages();
}

// Appends the source's frames to this sprite, resized to its width and height. Both sprites must
// hold bitmaps and own their entries, since frames on shared pages have no pixels here to copy or
// extend.
void CSprite::Merge(const CSprite& source)
{
    if (bitmaps.empty() || !OwnsEntries())
        return VM_Error("sprite_merge() requires the destination sprite to have been duplicated");
    if (source.bitmaps.empty() || !source.OwnsEntries())
        return VM_Error("sprite_merge() requires the source sprite to have been duplicated");
    if (frameCount <= 0) {
        width = source.width;
        height = source.height;
    }
    // Copied before appending: a sprite may be merged with itself.
    std::vector<std::unique_ptr<CBitmap32>> added;
    for (const auto& b : source.bitmaps) {
        auto copy = std::make_unique<CBitmap32>();
        if (b) copy->CopyFrom(*b);
        copy->Resize(width, height);
        added.push_back(std::move(copy));
    }
    // Same alignment as in AddFrameFromBitmap: 3 frames merged with a source of 2 end as 5, and a
    // 3-frame sprite merged with itself ends as 6.
    bitmaps.resize(size_t(std::max(frameCount, 0)));
    for (auto& b : added) bitmaps.push_back(std::move(b));
    frameCount = int32_t(bitmaps.size());
    RemakeImages();
}

// Applies the source's frames as alpha masks to this sprite's frames. A source without frames is a
// quiet no-op, tested before the ownership errors.
void CSprite::SetAlphaFromSprite(const CSprite& source)
{
    if (source.frameCount <= 0) return;
    if (!OwnsEntries())
        return VM_Error("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    if (!source.OwnsEntries())
        return VM_Error("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    if (source.bitmaps.empty()) return;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        // The source frames repeat when there are fewer of them: 5 frames masked by 2 use source
        // frames 0, 1, 0, 1, 0.
        const CBitmap32* mask = source.bitmaps[i % source.bitmaps.size()].get();
        if (bitmaps[i] && mask) bitmaps[i]->ApplyAlphaMask(*mask);
    }
    // Only the images are refreshed. The bounding box and collision masks stay as they were before
    // the alpha changed.
    CreateTextures();
    CreateEntries();
}

// Null covers a kind without page frames, a frame number out of range, and an empty or invalid
// bitmap, so callers need one test. The bitmap still belongs to the sprite.
const CBitmap32* CSprite::GetFrameBitmap(int32_t frame) const
{
    if (!Kind().PageFrames() || frame < 0 || size_t(frame) >= bitmaps.size()) return nullptr;
    const CBitmap32* b = bitmaps[size_t(frame)].get();
    return b && b->IsValid() ? b : nullptr;
}

// Makes the slot first and then fills it. keepAlpha is passed as the opposite of transparent, so
// an image's own alpha is kept unless transparency is asked for.
int32_t Sprite_Add(const char* file, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin)
{
    if (!file) return -1;
    const int32_t index = Sprite_CreateEmpty();
    if (Sprite_IsUrl(file)) {
        Sprite_StartDownload(index, file, frames, precise, transparent, smooth, preload, xOrigin, yOrigin);
        return index;
    }
    CSprite* sprite = Sprite_Get(index);
    const bool loaded =
        ImageFileExists(file) &&
        (HasExtension(file, ".qbs") ? sprite->LoadFromVectorFile(file, xOrigin, yOrigin)
                                    : sprite->LoadFromFile(file, frames, precise, transparent, smooth, preload,
                                                           xOrigin, yOrigin, !transparent));
    if (!loaded) {
        // The slot made above is still the last one, so dropping the last undoes it.
        Sprite_DropLast();
        return -1;
    }
    Sprite_Rebind(index);
    return index;
}

bool Sprite_Replace(int32_t index, const char* file, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin)
{
    if (index < 0 || index >= Sprite_Count() || !file) return false;
    if (Sprite_IsUrl(file)) {
        Sprite_EnsureSlot(index);
        Sprite_StartDownload(index, file, frames, precise, transparent, smooth, preload, xOrigin, yOrigin);
        return false;
    }
    // Checked before the slot is touched, so a missing file leaves the existing sprite alone.
    if (!ImageFileExists(file)) return false;
    CSprite* sprite = Sprite_EnsureSlot(index);
    const bool loaded =
        sprite->LoadFromFile(file, frames, precise, transparent, smooth, preload, xOrigin, yOrigin, !transparent);
    // Done even when loading failed, because the sprite may have changed by then and its instances
    // must not go on using what they derived from the old one.
    Sprite_Rebind(index);
    Room_MarkSpriteInstancesDirty(index);
    return loaded;
}

// CopyFrom leaves a copy of a page-based sprite sharing the source's entries. Such a copy reads
// its frames back into bitmaps and gets textures and entries of its own.
int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Get(index);
    if (!source) return -1;
    const int32_t copyIndex = Sprite_CreateEmpty();
    CSprite* copy = Sprite_Get(copyIndex);
    copy->CopyFrom(*source);
    if (copy->bitmaps.empty() && copy->ReadBackBitmaps()) {
        // The read-back frames are the page's, which may hold them reduced: the new entries keep
        // the source's frame size so the copy draws as large as the original.
        std::vector<TexturePageEntry> old;
        // Saved by value before the list is cleared, because the frame sizes are needed after the
        // new entries exist. A null entry keeps its place as a default one.
        for (const TexturePageEntry* e : copy->entries) old.push_back(e ? *e : TexturePageEntry{});
        copy->entries.clear();
        copy->CreateTextures();
        copy->CreateEntries();
        for (size_t i = 0; i < copy->ownedEntries.size() && i < old.size(); ++i) {
            // The factor by which the page holds the frame reduced: a crop of 256 stored 64 wide
            // gives 4, so a read-back frame 64 wide gets a crop width of 256 again. Unreduced
            // frames give 1, and the same factor serves the heights.
            const int32_t f = old[i].width > 0 ? std::max(1, old[i].cropWidth / old[i].width) : 1;
            TexturePageEntry& e = copy->ownedEntries[i];
            e.cropWidth = int16_t(e.cropWidth * f);
            e.fullWidth = int16_t(e.fullWidth * f);
            e.cropHeight = int16_t(e.cropHeight * f);
            e.fullHeight = int16_t(e.fullHeight * f);
        }
    }
    Sprite_Rebind(copyIndex);
    return copyIndex;
}

// Assigning a sprite to itself succeeds without work. Unlike Sprite_Duplicate, frames on shared
// pages stay shared, as nothing is read back.
bool Sprite_Assign(int32_t dest, int32_t source)
{
    const CSprite* from = Sprite_Get(source);
    if (!from || dest < 0 || dest >= Sprite_Count()) return false;
    if (dest == source) return true;
    Sprite_EnsureSlot(dest)->CopyFrom(*from);
    Sprite_Rebind(dest);
    return true;
}
