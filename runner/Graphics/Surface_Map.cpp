// The surface map and the lifetime of each surface's texture.
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Surface_Internal.h"
#include "runner/Graphics/Surface_List.h"

#include <memory>

#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Hash.h"
#include "runner/Code/ScriptError.h"

namespace {
// Surfaces a game keeps at once are few; the chains stay short.
constexpr uint32_t kSurfaceBuckets = 64;

// Stays null until Map() is first called. The lookups test for null instead of calling Map(), so
// asking about a surface does not create the map.
constinit Hash<SurfaceRecord>* s_map = nullptr;
// Not wound back when surfaces are freed or the map is released, so an id a script still holds
// does not soon name a different surface.
int32_t s_nextId = 0;
int32_t s_applicationId = SURFACE_NO_APPLICATION;
// Kept apart from the record and answered by the width and height getters for the application
// surface; the writers are Surface_Create, Surface_Resize and Surface_SetApplicationId.
int32_t s_applicationWidth = 1, s_applicationHeight = 1;
bool s_depthDisabled = false;

Hash<SurfaceRecord>& Map()
{
    if (!s_map) s_map = new Hash<SurfaceRecord>(kSurfaceBuckets);
    return *s_map;
}

// The depth switch is read here only, so changing it affects textures made afterwards and leaves
// existing surfaces as they are.
int NewTargetPage(int32_t width, int32_t height)
{
    const uint32_t flags = kCreate_RenderTarget | (s_depthDisabled ? 0u : uint32_t(kCreate_Depth));
    GPUTexture* texture = CreateD3DTexture(width, height, 0, flags, kTextureFormat_RGBA8);
    return TexturePage_AddTexture(texture, width, height);
}

// Setting -1 makes a second call do nothing, which matters when Surface_Resize detaches a surface
// and Surface_Create then frees its page again.
void FreePage(SurfaceRecord* s)
{
    if (s->textureId >= 0) TexturePage_Free(s->textureId);
    s->textureId = -1;
}
}  // namespace

void Surface_MakeMap() { Map(); }

void Surface_ReleaseMap()
{
    if (!s_map) return;
    // Only the records are deleted here. Their texture pages are freed by Surface_FreeAll, which
    // therefore has to run first.
    s_map->Clear(HashDeletion::Delete);
    delete s_map;
    s_map = nullptr;
}

// The answer tells whether there is a record, not whether its texture could be made.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id)
{
    SurfaceRecord* s = nullptr;
    if (id < 0) {
        while (Map().Find(s_nextId)) ++s_nextId;
        s = new SurfaceRecord;
        s->id = s_nextId++;
        Map().Insert(s->id, s);
    } else {
        s = Map().Find(id);
        if (!s) return -1;
        // A page it still has would be lost.
        FreePage(s);
    }
    s->textureId = NewTargetPage(width, height);
    s->width = width;
    s->height = height;
    // Keeps the cached size in step, including after a resize, which has set it to 1 × 1 just
    // before.
    if (s->id == s_applicationId) {
        s_applicationWidth = width;
        s_applicationHeight = height;
    }
    return s->id;
}

bool Surface_Exists(int32_t id) { return s_map && s_map->Find(id) != nullptr; }
SurfaceRecord* Surface_Find(int32_t id) { return s_map ? s_map->Find(id) : nullptr; }

int32_t Surface_GetWidth(int32_t id)
{
    const SurfaceRecord* s = Surface_Find(id);
    if (!s) return -1;
    return id == s_applicationId ? s_applicationWidth : s->width;
}

int32_t Surface_GetHeight(int32_t id)
{
    const SurfaceRecord* s = Surface_Find(id);
    if (!s) return -1;
    return id == s_applicationId ? s_applicationHeight : s->height;
}

int32_t Surface_GetTexture(int32_t id)
{
    const SurfaceRecord* s = Surface_Find(id);
    return s ? s->textureId : -1;
}

GPUTexture* Surface_GetGPUTexture(int32_t id)
{
    const SurfaceRecord* s = Surface_Find(id);
    return s ? TexturePage_GetGPUTexture(s->textureId) : nullptr;
}

// Gives up the texture but leaves the record in the map: Surface_Free then removes it, while
// Surface_Resize fills it again under the same id.
SurfaceRecord* Surface_Detach(int32_t id)
{
    SurfaceRecord* s = Surface_Find(id);
    if (!s) return nullptr;
    // Has to come before FreePage, so that the stack is popped while the surface still has its
    // texture.
    if (Surface_IsCurrentTarget(id)) Surface_ResetTarget();
    FreePage(s);
    return s;
}

void Surface_Free(int32_t id, bool force)
{
    if (id == s_applicationId && !force) return;
    if (!Surface_Find(id)) return;
    // Batched vertices may still refer to this texture, so they are drawn before it goes.
    VertexBuilder_Flush();
    Surface_Detach(id);
    Map().Remove(id, HashDeletion::Delete);
}

void Surface_FreeAll()
{
    if (s_map) {
        HashIterator<SurfaceRecord> it(*s_map);
        while (auto* node = it.Next()) {
            if (Surface_IsCurrentTarget(node->key)) Surface_ResetTarget();
            FreePage(node->value);
        }
        s_map->Clear(HashDeletion::Delete);
    }
    // The cached size can stay, since with an empty map the getters answer -1 before they look at
    // it.
    s_applicationId = SURFACE_NO_APPLICATION;
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    // Covers the current targets as well as the saved ones, so the pop inside Surface_Detach is
    // not reached from here.
    if (Surface_IsOnStack(id)) {
        VM_Error("Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
                 "surface stack.");
        return false;
    }
    SurfaceRecord* s = Surface_Find(id);
    if (!s) return false;
    VertexBuilder_Flush();
    Surface_Detach(id);
    s->width = s->height = 0;
    if (id == s_applicationId) s_applicationWidth = s_applicationHeight = 1;
    return Surface_Create(width, height, id) >= 0;
}

int32_t Surface_Count() { return s_map ? s_map->Count() : 0; }

// The visitor must not create or free surfaces, because the iterator is still walking the map
// while it runs.
void Surface_ForEach(const std::function<void(const SurfaceRecord&)>& visit)
{
    if (!s_map) return;
    HashIterator<SurfaceRecord> it(*s_map);
    while (auto* node = it.Next()) visit(*node->value);
}

int32_t Surface_GetApplicationId() { return s_applicationId; }
void Surface_SetApplicationId(int32_t id)
{
    s_applicationId = id;
    const SurfaceRecord* s = Surface_Find(id);
    s_applicationWidth = s && s->textureId >= 0 ? s->width : 1;
    s_applicationHeight = s && s->textureId >= 0 ? s->height : 1;
}
bool Surface_GetDepthDisabled() { return s_depthDisabled; }
void Surface_SetDepthDisabled(bool disabled) { s_depthDisabled = disabled; }
