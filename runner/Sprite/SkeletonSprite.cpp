// The shared side of skeletal sprites: reading the data file's skeletal body or a JSON file with
// its atlas, the atlas page textures, and the lists of names scripts ask for.
#include "runner/Base/DataReader.h"
#include "runner/Sprite/SkeletonSprite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "runner/Base/SkeletonScramble.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Support/LoadSave.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Tables.h"

namespace {

// Pages of the data file waiting for the atlas's page-texture callback, and the folder page
// files are named relative to.
std::vector<CSkeletonSprite::Page> s_pendingPages;
// Index into s_pendingPages of the page the next callback takes. It counts only while that vector
// is filled; an empty vector sends the callback to page files instead.
size_t s_nextPage = 0;
std::string s_pageFolder;
// Page textures are freed only while a sprite is being destroyed; atlases an instance made
// around a sprite frame dispose of pages that borrow the frame's texture.
bool s_disposing = false;

// The id is kept in the pointer itself, plus one, so that a null pointer can mean no texture: id 0
// is stored as 1 and comes back as 0, and null comes back as -1. A null page also gives -1.
int32_t PageTexture(const spAtlasPage* page)
{
    return page && page->rendererObject ? int32_t(reinterpret_cast<intptr_t>(page->rendererObject)) - 1 : -1;
}
void SetPageTexture(spAtlasPage* page, int32_t id)
{
    page->rendererObject = id < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(id) + 1);
}

// A page named with "..", from the root or with a drive prefix would leave the folder.
bool PageNameRefused(const std::string& name)
{
    // The atlas text supplies these names, so an empty one is refused along with the rooted ones.
    if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    // Goes through the name one path component at a time, with either slash as separator.
    // "a/../b.png" is refused at its second component, while "a..b.png" passes because ".." must
    // be the whole component. After the last component start becomes size + 1, which ends the
    // loop.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// The whole file from the save area when it is there, else from the game's files; MEM_FREE it.
char* ReadNamedFile(const char* name, size_t* size)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_FileExists(name)) return LoadSave_ReadBundleFile(name, size);
    return nullptr;
}

// Runs inside spAtlas_create, so the statics above must be set before that call. Pending pages
// select the data file's images; without them the page is read from a file. It returns nothing, so
// a page that can't be loaded simply gets no texture id from here.
void CreatePageTexture(spAtlasPage* page, const char* path)
{
    if (s_nextPage < s_pendingPages.size()) {
        const CSkeletonSprite::Page& p = s_pendingPages[s_nextPage];
        page->width = p.width;
        page->height = p.height;
        // The image stays where the body is (the data file), decoded at first use.
        SetPageTexture(page, TexturePage_CreateForLoad(p.image, p.size, false, 0));
        // The index stops at the last page, so the read above stays in range when the atlas has
        // more pages than the body: with two pages, a third callback takes index 1 again.
        if (s_nextPage + 1 < s_pendingPages.size()) ++s_nextPage;
        return;
    }
    const std::string full = path ? path : "";
    // Only the part after the folder is checked, because the folder comes from the caller and may
    // itself be rooted or hold "..". With folder "sprites/", "sprites/hero.png" is checked as
    // "hero.png".
    const std::string name = full.compare(0, s_pageFolder.size(), s_pageFolder) == 0 ? full.substr(s_pageFolder.size())
                                                                                     : full;
    if (PageNameRefused(name)) {
        g_ReleaseLog->Output("Skeleton atlas page \"%s\" refused: outside the sprite's folder\n", name.c_str());
        return;
    }
    size_t size = 0;
    char* bytes = ReadNamedFile(full.c_str(), &size);
    if (!bytes) return;
    int w = 0, h = 0;
    uint32_t* pixels = DecodePNG(reinterpret_cast<const uint8_t*>(bytes), size, &w, &h, false);
    MemoryManager::Free(bytes);
    if (!pixels) {
        ReleasePNG();
        return;
    }
    // Four bytes a pixel, so a 64 by 32 page passes 8192 bytes. Widening before the multiplication
    // keeps the product out of int range limits. The texture is made before ReleasePNG is called,
    // as the pixels come from the decoder.
    SetPageTexture(page, TexturePage_CreateFromData(w, h, reinterpret_cast<const uint8_t*>(pixels),
                                                    size_t(w) * size_t(h) * 4));
    ReleasePNG();
    page->width = w;
    page->height = h;
}

void DisposePageTexture(spAtlasPage* page)
{
    // Outside ~CSkeletonSprite this leaves both the texture and the stored id alone.
    if (!s_disposing) return;
    // The id has to be read before the page is reset to none, which keeps a later lookup from
    // returning a freed texture.
    const int32_t id = PageTexture(page);
    if (id >= 0) TexturePage_Free(id);
    SetPageTexture(page, -1);
}

void* EngineAlloc(size_t size, const char* file, int line) { return MemoryManager::Alloc(size, file, line, false); }
void EngineFree(void* p) { MemoryManager::Free(p); }
// The runtime's file and line are ignored here; every reallocation passes the same fixed label.
void* EngineRealloc(void* p, size_t size, const char*, int)
{
    return MemoryManager::Realloc(p, size, "Sprite/Sprite_Main", 103);
}
void EngineLog(const char* line) { g_ReleaseLog->Output("%s\n", line); }

// Does nothing when the list does not exist; null text is added as an empty string.
void AppendString(int32_t list, const char* text)
{
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    RValue v = RValue_Undefined();
    RValue_SetString(&v, text ? text : "");
    l->Add(&v);
    RValue_Free(&v);
}

// With a posed skeleton the attachment is the one its slot holds now, so an emptied slot gives
// "(none)" even if the setup names one. Without it the setup name is used.
void AppendSlotMaps(int32_t list, const spVector<spSlotData*>& slots, const spSkeleton* posed)
{
    for (const spSlotData* s : slots) {
        const char* attachment = "(none)";
        if (posed) {
            // The slot is looked up by its setup index with no range check, so the posed skeleton
            // must have been built from the same skeleton data as these slots.
            const spSlot* slot = posed->slots[size_t(s->index)];
            if (slot->attachment) attachment = slot->attachment->name.c_str();
        } else if (!s->attachmentName.empty()) {
            attachment = s->attachmentName.c_str();
        }
        const int32_t map = DsMap_CreateWithPairs({{"name", 0, s->name.c_str()},
                                                   {"bone", 0, s->boneData ? s->boneData->name.c_str() : "(none)"},
                                                   {"attachment", 0, attachment}});
        DsList_AddMarkedMap(list, map);
    }
}

}  // namespace

// The list is checked before any map is made; otherwise each slot would create a map that no list
// holds.
void Skeleton_AppendSlotMaps(int32_t list, const spSkeletonData* data, const spSkeleton* posed)
{
    if (data && DsList_Get(list)) AppendSlotMaps(list, data->slots, posed);
}

// Must run before the first skeleton is loaded: the atlas gets its page textures through these
// hooks, and memory must be freed by the same allocator that supplied it.
void Skeleton_InstallHooks()
{
    // Static, so that the address given to the runtime stays valid after this function returns.
    static const spAllocator allocator{EngineAlloc, EngineFree, EngineRealloc};
    spAllocator_install(&allocator);
    spLog_install(EngineLog);
    spAtlas_setTextureHooks(CreatePageTexture, DisposePageTexture);
}

// Both strings must be non-null, since they are joined into a std::string. The same message goes
// to the log, between rows of exclamation marks, and into the runtime's last error.
void SkeletonSprite_ReportFailure(const char* spriteName, const char* error)
{
    const std::string bang(77, '!');
    for (int i = 0; i < 2; ++i) g_ReleaseLog->Output("%s\n", bang.c_str());
    g_ReleaseLog->Output("Spine Error Detected: %s - %s\n", spriteName, error);
    for (int i = 0; i < 2; ++i) g_ReleaseLog->Output("%s\n", bang.c_str());
    const std::string text = std::string("Spine Error Detected: ") + spriteName + " - " + error;
    spLastError_set(text.c_str());
}

// The damage text is written only when null is returned, and must point to a string. The pages
// passed on point into the body, which is not copied.
std::unique_ptr<CSkeletonSprite> SkeletonSprite_ReadBody(const uint8_t* body, size_t available,
                                                         const char* spriteName, std::string* damage)
{
    DataFormat::Reader r(body, available);
    auto sprite = std::make_unique<CSkeletonSprite>();
    const int32_t version = r.Int(0);
    if (!r.Ok()) {
        *damage = "a skeletal body lies outside the data file";
        return nullptr;
    }
    // Tested before any length is read, because an unknown version may lay out the rest
    // differently; it counts as a failed skeleton, not as damage.
    if (version < 0 || version >= 4) {
        sprite->error = "unsupported skeletal body version";
        SkeletonSprite_ReportFailure(spriteName, sprite->error.c_str());
        return sprite;
    }
    const int32_t jsonLength = r.Int(8), atlasLength = r.Int(12);
    std::vector<CSkeletonSprite::Page> pages;
    size_t at = 0;
    // Versions 0 and 1 hold a single page, described in a 28-byte header with its image after the
    // two texts. With texts of 100 and 50 bytes the image starts at 28 + 150 = 178.
    if (version <= 1) {
        const int32_t size = r.Int(16), width = r.Int(20), height = r.Int(24);
        at = 28;
        // Summed in 64 bits so that three large lengths cannot wrap round to a small total.
        // Negative lengths are refused just below, and Ok() is tested before the subtraction, so
        // available - at cannot go below zero.
        const uint64_t need = uint64_t(uint32_t(jsonLength)) + uint64_t(uint32_t(atlasLength)) + uint64_t(uint32_t(size));
        if (!r.Ok() || jsonLength < 0 || atlasLength < 0 || size < 0 || width < 0 || height < 0 ||
            need > available - at) {
            *damage = "a skeletal body's texts or page do not fit in the data file";
            return nullptr;
        }
        pages.push_back({body + at + size_t(jsonLength) + size_t(atlasLength), size_t(size), width, height});
    } else {
        // Versions 2 and 3 hold a page count, the texts from offset 20, then for each page 12
        // bytes of width, height and size followed by its image. With texts of 100 and 50 bytes
        // the first page is described at 170 and its image starts at 182; if that is 1000 bytes
        // long, the next page is described at 1182.
        const int32_t count = r.Int(16);
        at = 20;
        const uint64_t texts = uint64_t(uint32_t(jsonLength)) + uint64_t(uint32_t(atlasLength));
        if (!r.Ok() || jsonLength < 0 || atlasLength < 0 || count < 0 || texts > available - at) {
            *damage = "a skeletal body's texts do not fit in the data file";
            return nullptr;
        }
        size_t page = at + size_t(texts);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t width = r.Int(page), height = r.Int(page + 4), size = r.Int(page + 8);
            // Ok() comes first here too: it shows that the 12 bytes are present, so the
            // subtraction cannot wrap.
            if (!r.Ok() || width < 0 || height < 0 || size < 0 || uint64_t(size) > available - (page + 12)) {
                *damage = "a skeletal body's page does not fit in the data file";
                return nullptr;
            }
            pages.push_back({body + page + 12, size_t(size), width, height});
            page += 12 + size_t(size);
        }
    }
    sprite->LoadFromTexts(body + at, size_t(jsonLength), body + at + size_t(jsonLength), size_t(atlasLength), pages);
    if (!sprite->IsValid()) SkeletonSprite_ReportFailure(spriteName, sprite->error.c_str());
    return sprite;
}

bool SkeletonSprite_Load(CSprite* sprite, const char* path)
{
    // Loaded into a separate object, so that Clear runs only once success is certain.
    auto skeleton = std::make_unique<CSkeletonSprite>();
    if (!skeleton->LoadFromFile(path) || !skeleton->IsValid()) return false;
    sprite->Clear();
    sprite->skeleton = std::move(skeleton);
    sprite->frameCount = SPRITE_SKELETON_FRAMES;
    sprite->kind = SPRITE_KIND_SKELETON;
    return true;
}

void CSkeletonSprite::LoadFromTexts(const uint8_t* jsonText, size_t jsonLength, const uint8_t* atlasText,
                                    size_t atlasLength, const std::vector<Page>& pages)
{
    // Unscrambling works in place, so it is done on copies and the body keeps its scrambled bytes.
    std::string jsonCopy(reinterpret_cast<const char*>(jsonText), jsonLength);
    std::string atlasCopy(reinterpret_cast<const char*>(atlasText), atlasLength);
    SkeletonScramble::Unscramble(reinterpret_cast<uint8_t*>(jsonCopy.data()), jsonCopy.size());
    SkeletonScramble::Unscramble(reinterpret_cast<uint8_t*>(atlasCopy.data()), atlasCopy.size());
    // The callback reads these while spAtlas_create runs. They are emptied straight afterwards,
    // since leftover pages would be taken for those of a later atlas.
    s_pendingPages = pages;
    s_nextPage = 0;
    s_pageFolder.clear();
    atlas = spAtlas_create(atlasCopy.data(), int(atlasCopy.size()), "", nullptr);
    s_pendingPages.clear();
    if (!atlas) {
        error = spLastError_get();
        return;
    }
    // The first page decides for the whole sprite.
    premultiplied = atlas->pages && atlas->pages->pma ? 1 : 0;
    json = spSkeletonJson_create(atlas);
    data = spSkeletonJson_readSkeletonDataLength(json, jsonCopy.data(), jsonCopy.size());
    // The atlas and the reader are kept after a failure; IsValid is false because data is null,
    // and the destructor frees them.
    if (!data) error = json->error.c_str();
}

bool CSkeletonSprite::LoadFromFile(const char* path)
{
    const std::string p = path ? path : "";
    const size_t slash = p.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    // "sprites/hero.v2.json" gives folder "sprites/" and name "hero.v2". The dot is sought in the
    // name alone, so one in a folder name does not cut the path.
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return LoadFiles(name, folder);
}

bool CSkeletonSprite::LoadFiles(const std::string& name, const std::string& folder)
{
    size_t atlasSize = 0, jsonSize = 0;
    char* atlasText = ReadNamedFile((folder + name + ".atlas").c_str(), &atlasSize);
    char* jsonText = ReadNamedFile((folder + name + ".json").c_str(), &jsonSize);
    // Both files are needed; when only one was found it is still freed at the end.
    if (atlasText && jsonText) {
        // An empty page list makes the callback read files, and the folder is set only for the
        // duration of spAtlas_create.
        s_pendingPages.clear();
        s_pageFolder = folder;
        atlas = spAtlas_create(atlasText, int(atlasSize), folder.c_str(), nullptr);
        s_pageFolder.clear();
        if (atlas) {
            premultiplied = atlas->pages && atlas->pages->pma ? 1 : 0;
            if (const spAtlasRegion* region = atlas->regions)
                g_ReleaseLog->Output("First region name: %s, x: %d, y: %d\n", region->name.c_str(), region->x,
                                     region->y);
            if (const spAtlasPage* page = atlas->pages)
                g_ReleaseLog->Output("First page name: %s, size: %d, %d\n", page->name.c_str(), page->width,
                                     page->height);
            json = spSkeletonJson_create(atlas);
            data = spSkeletonJson_readSkeletonDataLength(json, jsonText, jsonSize);
            if (data)
                g_ReleaseLog->Output("Default skin name: %s\n",
                                     data->defaultSkin ? data->defaultSkin->name.c_str() : "");
            else
                g_ReleaseLog->Output("Error: %s\n", json->error.c_str());
        } else {
            error = spLastError_get();
        }
    }
    if (atlasText) MemoryManager::Free(atlasText);
    if (jsonText) MemoryManager::Free(jsonText);
    return data != nullptr;
}

// Released in the reverse order of loading: the data was read through the reader, which was
// created over the atlas. Each pointer may be null after a failed load.
CSkeletonSprite::~CSkeletonSprite()
{
    if (data) spSkeletonData_dispose(data);
    if (json) spSkeletonJson_dispose(json);
    if (clipper) spSkeletonClipping_dispose(clipper);
    if (atlas) {
        // Raised only around this call, so that DisposePageTexture frees the textures this
        // sprite's own pages hold.
        s_disposing = true;
        spAtlas_dispose(atlas);
        s_disposing = false;
    }
}

int32_t CSkeletonSprite::GetPageCount() const
{
    int32_t n = 0;
    for (const spAtlasPage* p = atlas ? atlas->pages : nullptr; p; p = p->next) ++n;
    return n;
}

int32_t CSkeletonSprite::GetPageTexture(int32_t n) const
{
    const spAtlasPage* first = atlas ? atlas->pages : nullptr;
    if (!first) return -1;
    const spAtlasPage* p = first;
    // Stops early at the end of the list. With two pages, n = 1 gives the second, while n = 5
    // leaves p null and falls back to the first.
    for (int32_t i = 0; i < n && p; ++i) p = p->next;
    return PageTexture(n <= 0 || !p ? first : p);
}

// These two let other sources use the id without knowing that it is stored plus one.
int32_t Skeleton_PageTextureOf(const spAtlasPage* page) { return PageTexture(page); }
void Skeleton_SetPageTextureOf(spAtlasPage* page, int32_t id) { SetPageTexture(page, id); }

// Like the three lists below, this adds to what the list already holds, in the order of the
// skeleton data, and adds nothing when no skeleton was loaded.
void CSkeletonSprite::ListAnimations(int32_t list) const
{
    if (data)
        for (const spAnimation* a : data->animations) AppendString(list, a->name.c_str());
}
void CSkeletonSprite::ListSkins(int32_t list) const
{
    if (data)
        for (const spSkin* s : data->skins) AppendString(list, s->name.c_str());
}
void CSkeletonSprite::ListBones(int32_t list) const
{
    if (data)
        for (const spBoneData* b : data->bones) AppendString(list, b->name.c_str());
}
void CSkeletonSprite::ListSlots(int32_t list) const
{
    if (data)
        for (const spSlotData* s : data->slots) AppendString(list, s->name.c_str());
}
// No posed skeleton is given, so the maps show the setup attachments.
void CSkeletonSprite::GetSlotData(int32_t list) const { Skeleton_AppendSlotMaps(list, data, nullptr); }

// The text belongs to the skeleton data, so the pointer must not be used after this sprite is
// destroyed.
const char* CSkeletonSprite::FirstAnimationName() const
{
    return data && !data->animations.empty() ? data->animations[0]->name.c_str() : nullptr;
}

// A sprite can own a skeleton that failed to load, so testing the pointer alone is not enough. The
// sprite keeps ownership of the result.
CSkeletonSprite* SpriteSkeleton_Live(const CSprite& s)
{
    return s.skeleton && s.skeleton->IsValid() ? s.skeleton.get() : nullptr;
}
