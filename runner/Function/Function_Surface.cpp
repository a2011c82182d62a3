/*
 * Connects the script's surface functions to the graphics layer. A handler wraps its arguments in
 * CountedArgs, checks sizes or ids where needed, forwards to a Surface_ call and writes the answer
 * to the result. Creating, resizing and freeing also queue a debug message. The one piece of
 * shared state is a pending resize of the application surface, recorded by F_SurfaceResize and
 * collected later through Surface_TakeApplicationResize. Three tables, each with its own
 * registering function, tie script names to handlers.
 */
#include "runner/Function/Function_Surface.h"

#include <cstdio>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Support_Buffer.h"

namespace {
constexpr int kGraphicsEvent = 4;
// The largest width or height surface_resize accepts: 8192 passes, 8193 raises.
constexpr int32_t kMaxSurfaceSize = 8192;
// Passed by the draws that take no colour argument; multiplying by white leaves the texels'
// colours as they are.
constexpr uint32_t kWhite = 0xFFFFFF;

// Set while a requested size waits to be taken. A second request before then overwrites the sizes,
// so the last one wins.
bool s_resizePending = false;
int32_t s_resizeWidth = 0, s_resizeHeight = 0;


// Formats into a fixed buffer that snprintf cannot overrun. The values go straight to the format,
// so their types must match it; the callers here pass int32_t for %i.
template <class... A>
void QueueGraphicsEvent(const char* format, A... values)
{
    char text[96];
    std::snprintf(text, sizeof text, format, values...);
    Debug_QueueMessage(kGraphicsEvent, text);
}

// The surface of argument 0, raising for an id without one.
bool Existing(const CountedArgs& a, int32_t* id)
{
    *id = a.Int32(0);
    if (Surface_Exists(*id)) return true;
    VM_Error("Trying to use non-existing surface.");
    return false;
}
}  // namespace

// Hands over a waiting request once: the flag is cleared on the way out, so the next call answers
// false until another resize is asked for. On false the two outputs are not written.
bool Surface_TakeApplicationResize(int32_t* width, int32_t* height)
{
    if (!s_resizePending) return false;
    *width = s_resizeWidth;
    *height = s_resizeHeight;
    s_resizePending = false;
    return true;
}

BUILTIN(F_SurfaceCreate)
{
    const CountedArgs a(argc, args);
    const int32_t width = a.Int32(0), height = a.Int32(1);
    // A size such as 0 by 10 raises here, before a surface is made, and the result is left as it
    // was.
    if (width < 1 || height < 1) {
        VM_Error("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    const int32_t id = Surface_Create(width, height, -1);
    RValue_SetReal(result, id);
    QueueGraphicsEvent("Create %ix%i surface (id %i)", width, height, id);
}

BUILTIN(F_SurfaceCreateExt)
{
    // The -1 is written before raising, so the result is set whatever VM_Error does next.
    RValue_SetReal(result, -1);
    VM_Error("surface_create_ext() not supported");
}

// Sizes are checked before the id, so a bad size raises even for a surface that does not exist.
// Other surfaces are resized at once, but for the application surface only the request is stored.
BUILTIN(F_SurfaceResize)
{
    const CountedArgs a(argc, args);
    const int32_t id = a.Int32(0), width = a.Int32(1), height = a.Int32(2);
    if (width < 1 || width > kMaxSurfaceSize || height < 1 || height > kMaxSurfaceSize) {
        VM_Error("Invalid surface dimensions");
        return;
    }
    if (id == Surface_GetApplicationId()) {
        s_resizePending = true;
        s_resizeWidth = width;
        s_resizeHeight = height;
        // Answers 1 although the surface still has its old size; the change waits for
        // Surface_TakeApplicationResize, and no message is queued here.
        RValue_SetReal(result, 1);
        return;
    }
    if (!Surface_Exists(id)) {
        VM_Error("Surface does not exist");
        return;
    }
    // A failed resize ends quietly: the result is not written and no message is queued.
    if (!Surface_Resize(id, width, height)) return;
    RValue_SetReal(result, 1);
    QueueGraphicsEvent("Resize surface to %ix%i (id %i)", width, height, id);
}

BUILTIN(F_SurfaceFree)
{
    const int32_t id = CountedArgs(argc, args).Int32(0);
    // A negative id is ignored without an error.
    if (id < 0) return;
    // A surface on the target stack may still be drawn to or returned to, so freeing it is refused
    // until it has been removed.
    if (Surface_IsOnStack(id)) {
        VM_Error("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                 "surface stack.");
        return;
    }
    Surface_Free(id, false);
    QueueGraphicsEvent("Free surface (id %i)", id);
}

BUILTIN(F_SurfaceExists) { RValue_SetReal(result, Surface_Exists(CountedArgs(argc, args).Int32(0)) ? 1 : 0); }
BUILTIN(F_SurfaceGetWidth) { RValue_SetReal(result, Surface_GetWidth(CountedArgs(argc, args).Int32(0))); }
BUILTIN(F_SurfaceGetHeight) { RValue_SetReal(result, Surface_GetHeight(CountedArgs(argc, args).Int32(0))); }

BUILTIN(F_SurfaceGetTexture)
{
    const int32_t texture = Surface_GetTexture(CountedArgs(argc, args).Int32(0));
    // The result's old value is released before it is overwritten. What follows is a texture
    // number carried in a pointer value, widened through intptr_t to pointer size; it is not an
    // address and must not be dereferenced.
    RValue_Free(result);
    *result = RValue_Ptr(reinterpret_cast<void*>(intptr_t(texture)));
}

BUILTIN(F_SurfaceGetTarget) { RValue_SetReal(result, Surface_GetTarget()); }
// The same as surface_set_target_ext with index 0.
BUILTIN(F_SurfaceSetTarget) { RValue_SetReal(result, Surface_SetTargetExt(0, CountedArgs(argc, args).Int32(0))); }
BUILTIN(F_SurfaceGetTargetExt) { RValue_SetReal(result, Surface_GetTargetExt(CountedArgs(argc, args).Int32(0))); }

BUILTIN(F_SurfaceSetTargetExt)
{
    const CountedArgs a(argc, args);
    RValue_SetReal(result, Surface_SetTargetExt(a.Int32(0), a.Int32(1)));
}

BUILTIN(F_SurfaceResetTarget) { RValue_SetReal(result, Surface_ResetTarget()); }

BUILTIN(F_SurfaceDepthDisable) { Surface_SetDepthDisabled(CountedArgs(argc, args).Bool(0)); }
BUILTIN(F_SurfaceGetDepthDisable) { RValue_SetReal(result, Surface_GetDepthDisabled() ? 1 : 0); }

BUILTIN(F_DrawSurface)
{
    const CountedArgs a(argc, args);
    int32_t id;
    if (Existing(a, &id)) Surface_Draw(id, float(a.Float(1)), float(a.Float(2)));
}

BUILTIN(F_DrawSurfaceExt)
{
    const CountedArgs a(argc, args);
    int32_t id;
    if (!Existing(a, &id)) return;
    // Argument 6 is read as an unsigned integer, unlike its neighbours: a float keeps only 24
    // significant bits and could round a 32-bit value.
    Surface_DrawExt(id, float(a.Float(1)), float(a.Float(2)), float(a.Float(3)), float(a.Float(4)),
                    float(a.Float(5)), a.UInt32(6), float(a.Float(7)));
}

BUILTIN(F_DrawSurfaceStretched)
{
    const CountedArgs a(argc, args);
    int32_t id;
    if (!Existing(a, &id)) return;
    // Without colour and alpha arguments the draw uses white and the current draw alpha; the ext
    // form below takes both from the script.
    Surface_DrawStretched(id, float(a.Float(1)), float(a.Float(2)), float(a.Float(3)), float(a.Float(4)), kWhite,
                          Draw_GetAlpha());
}

BUILTIN(F_DrawSurfaceStretchedExt)
{
    const CountedArgs a(argc, args);
    int32_t id;
    if (!Existing(a, &id)) return;
    Surface_DrawStretched(id, float(a.Float(1)), float(a.Float(2)), float(a.Float(3)), float(a.Float(4)),
                          a.UInt32(5), float(a.Float(6)));
}

namespace {
// Reads arguments 0 to 6, which the plain and ext forms share; the callers supply the rest. The id
// is not checked beforehand: a false answer from Surface_DrawPart raises the error.
void DrawPart(const CountedArgs& a, float xscale, float yscale, uint32_t colour, float alpha)
{
    if (!Surface_DrawPart(a.Int32(0), float(a.Float(1)), float(a.Float(2)), float(a.Float(3)), float(a.Float(4)),
                          float(a.Float(5)), float(a.Float(6)), xscale, yscale, colour, alpha))
        VM_Error("Trying to use non-existing surface.");
}

void DrawTiled(const CountedArgs& a, float xscale, float yscale, uint32_t colour, float alpha)
{
    int32_t id;
    // The id is checked first, so a bad one raises even when there is no current room. Without a
    // room nothing is drawn, because its width and height are needed for the call below.
    if (!Existing(a, &id) || !g_CurrentRoom) return;
    Surface_DrawTiled(id, float(a.Float(1)), float(a.Float(2)), xscale, yscale, true, true, 0, 0,
                      float(g_CurrentRoom->width), float(g_CurrentRoom->height), colour, alpha);
}
}  // namespace

BUILTIN(F_DrawSurfacePart) { DrawPart(CountedArgs(argc, args), 1.0f, 1.0f, kWhite, Draw_GetAlpha()); }

BUILTIN(F_DrawSurfacePartExt)
{
    const CountedArgs a(argc, args);
    DrawPart(a, float(a.Float(7)), float(a.Float(8)), a.UInt32(9), float(a.Float(10)));
}

BUILTIN(F_DrawSurfaceGeneral)
{
    const CountedArgs a(argc, args);
    int32_t id;
    if (!Existing(a, &id)) return;
    // Fifteen arguments have indices 0 to 14: the id, nine floats, four unsigned values at 10 to
    // 13, and a last float.
    Surface_DrawGeneral(id, float(a.Float(1)), float(a.Float(2)), float(a.Float(3)), float(a.Float(4)),
                        float(a.Float(5)), float(a.Float(6)), float(a.Float(7)), float(a.Float(8)), float(a.Float(9)),
                        a.UInt32(10), a.UInt32(11), a.UInt32(12), a.UInt32(13), float(a.Float(14)));
}

BUILTIN(F_DrawSurfaceTiled) { DrawTiled(CountedArgs(argc, args), 1.0f, 1.0f, kWhite, Draw_GetAlpha()); }

BUILTIN(F_DrawSurfaceTiledExt)
{
    const CountedArgs a(argc, args);
    // Arguments 0 to 2 are read inside DrawTiled from the same CountedArgs, so only 3 to 6 are
    // picked out here.
    DrawTiled(a, float(a.Float(3)), float(a.Float(4)), a.UInt32(5), float(a.Float(6)));
}

namespace {
// The texel at (x, y) as 0xAABBGGRR, or false when nothing can be read.
bool ReadTexel(const CountedArgs& a, uint32_t* texel)
{
    int32_t id;
    if (!Existing(a, &id)) return false;
    // Asks for a block of one texel. The block belongs to this function, so its value is copied
    // out before it is freed; a null answer leaves nothing to free.
    uint32_t* read = GetD3DTexturePixels(Surface_GetGPUTexture(id), a.Int32(1), a.Int32(2), 1, 1);
    if (!read) return false;
    *texel = read[0];
    MemoryManager::Free(read);
    return true;
}
}  // namespace

BUILTIN(F_SurfaceGetPixel)
{
    uint32_t texel = 0;
    // The mask drops the alpha byte: 0xFF0000FF becomes 0x0000FF, which is 255. A failed read
    // answers 0, the same as a black texel.
    RValue_SetReal(result, ReadTexel(CountedArgs(argc, args), &texel) ? texel & 0xFFFFFF : 0);
}

BUILTIN(F_SurfaceGetPixelExt)
{
    uint32_t texel = 0;
    // Keeps the alpha byte, so the texel 0xFF0000FF answers 4278190335.
    RValue_SetReal(result, ReadTexel(CountedArgs(argc, args), &texel) ? texel : 0);
}

namespace {
// Draws the source into the destination as a textured quad, with the destination as target 0 for
// the duration.
void Copy(int32_t destination, int x, int y, int32_t source, int sourceX, int sourceY, int width, int height)
{
    if (!Surface_Exists(destination) || !Surface_Exists(source)) {
        VM_Error("Trying to use non-existing surface.");
        return;
    }
    // Leaving here comes before the state push, so the push and the pop stay paired.
    if (!Surface_SetTargetExt(0, destination)) return;
    GPUState_Push();
    // With blending off the source texels replace what is there, alpha included, instead of mixing
    // with it. With the depth test off, old depth values cannot reject part of the quad.
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
    GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 0);
    CopyTextureQuad(destination, x, y, source, sourceX, sourceY, width, height);
    // Undoes the steps above in reverse, so later draws get back their render state and target.
    GPUState_Pop();
    Surface_ResetTarget();
}
}  // namespace

BUILTIN(F_SurfaceCopy)
{
    const CountedArgs a(argc, args);
    const int32_t source = a.Int32(3);
    // Copies the whole source: from its corner 0, 0 at its full size. Copy then checks both ids.
    Copy(a.Int32(0), a.Int32(1), a.Int32(2), source, 0, 0, Surface_GetWidth(source), Surface_GetHeight(source));
}

BUILTIN(F_SurfaceCopyPart)
{
    const CountedArgs a(argc, args);
    Copy(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4), a.Int32(5), a.Int32(6), a.Int32(7));
}

namespace {
// The buffer of argument 0 and the existing surface of argument 1, or raises.
IBuffer* BufferAndSurface(const CountedArgs& a, int32_t* surface)
{
    // The buffer is checked before the surface, so when both are wrong the buffer error is raised.
    // The surface id is written only once the buffer is found.
    const int32_t index = a.Int32(0);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        VM_Error("Illegal Buffer Index %d", index);
        return nullptr;
    }
    *surface = a.Int32(1);
    if (Surface_Exists(*surface)) return buffer;
    VM_Error("surface does not exist %d", *surface);
    return nullptr;
}
}  // namespace

BUILTIN(F_BufferGetSurface)
{
    const CountedArgs a(argc, args);
    int32_t surface;
    IBuffer* buffer = BufferAndSurface(a, &surface);
    if (!buffer) return;
    // GetSurface takes no offset, so the buffer has to be positioned first. SetSurface below is
    // given argument 2 directly instead.
    buffer->Seek(0, a.Int32(2));
    buffer->GetSurface(surface);
}

BUILTIN(F_BufferSetSurface)
{
    const CountedArgs a(argc, args);
    int32_t surface;
    IBuffer* buffer = BufferAndSurface(a, &surface);
    if (buffer) buffer->SetSurface(surface, a.Int32(2));
}

// The counts must cover the highest argument index a handler reads: draw_surface_part_ext reads up
// to 10 and has 11.
static const BuiltinFunctionRow kSurfaceRows[] = {
    {"surface_create", 2, F_SurfaceCreate},
    {"surface_create_ext", 3, F_SurfaceCreateExt},
    {"surface_resize", 3, F_SurfaceResize},
    {"surface_free", 1, F_SurfaceFree},
    {"surface_exists", 1, F_SurfaceExists},
    {"surface_get_width", 1, F_SurfaceGetWidth},
    {"surface_get_height", 1, F_SurfaceGetHeight},
    {"surface_get_texture", 1, F_SurfaceGetTexture},
    {"surface_get_target", 0, F_SurfaceGetTarget},
    {"surface_set_target", 1, F_SurfaceSetTarget},
    {"surface_get_target_ext", 1, F_SurfaceGetTargetExt},
    {"surface_set_target_ext", 2, F_SurfaceSetTargetExt},
    {"surface_reset_target", 0, F_SurfaceResetTarget},
    {"surface_depth_disable", 1, F_SurfaceDepthDisable},
    {"surface_get_depth_disable", 0, F_SurfaceGetDepthDisable},
    {"draw_surface", 3, F_DrawSurface},
    {"draw_surface_ext", 8, F_DrawSurfaceExt},
    {"draw_surface_stretched", 5, F_DrawSurfaceStretched},
    {"draw_surface_stretched_ext", 7, F_DrawSurfaceStretchedExt},
    {"draw_surface_part", 7, F_DrawSurfacePart},
    {"draw_surface_part_ext", 11, F_DrawSurfacePartExt},
    {"draw_surface_general", 15, F_DrawSurfaceGeneral},
    {"draw_surface_tiled", 3, F_DrawSurfaceTiled},
    {"draw_surface_tiled_ext", 7, F_DrawSurfaceTiledExt},
};

void Surface_AddRows() { Function_AddTable(kSurfaceRows); }

// Kept apart from kSurfaceRows with its own registering function, so the caller decides where
// these rows go in the order.
static const BuiltinFunctionRow kSurfacePixelRows[] = {
    {"surface_getpixel", 3, F_SurfaceGetPixel},
    {"surface_getpixel_ext", 3, F_SurfaceGetPixelExt},
    {"surface_copy", 4, F_SurfaceCopy},
    {"surface_copy_part", 8, F_SurfaceCopyPart},
};

void Surface_AddPixelRows() { Function_AddTable(kSurfacePixelRows); }

static const BuiltinFunctionRow kSurfaceBufferRows[] = {
    {"buffer_get_surface", 3, F_BufferGetSurface},
    {"buffer_set_surface", 3, F_BufferSetSurface},
};

void Surface_AddBufferRows() { Function_AddTable(kSurfaceBufferRows); }
