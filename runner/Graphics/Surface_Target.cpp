// The surface target stack: each change of target 0 saves the viewport, the view, the GUI flag,
// the culling switch and the four current targets, and the matching reset puts them back.
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Surface_Internal.h"

#include <algorithm>

#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"

namespace {
constexpr int kTargetSlots = 4;
constexpr int kStackEntries = 17;

// The state from before a set of target 0. All four targets are kept, so one reset also undoes
// what was put in slots 1 to 3 since then.
struct StackEntry {
    Viewport viewport;
    SurfaceSavedView view;
    bool gui = false;
    bool skipCulling = false;
    int32_t targets[kTargetSlots] = {-1, -1, -1, -1};
};

StackEntry s_stack[kStackEntries];
// Entries in use; the top one is s_stack[s_depth - 1].
int s_depth = 0;
int32_t s_current[kTargetSlots] = {-1, -1, -1, -1};
SurfaceViewHooks s_hooks;

StackEntry SaveEntry()
{
    StackEntry e;
    e.viewport = Graphics_GetViewport();
    // The camera hook is asked only in the new format. When it is missing or has no camera, the
    // plain 2-D view is saved with the camera flag off, which sends RestoreView down its 2-D path.
    if (!(Game_IsNewFormat() && s_hooks.saveCamera && s_hooks.saveCamera(&e.view))) {
        e.view.x = GR_ViewArea.x;
        e.view.y = GR_ViewArea.y;
        e.view.width = GR_ViewArea.width;
        e.view.height = GR_ViewArea.height;
        e.view.angle = GR_ViewArea.angle;
        e.view.camera = false;
    }
    e.gui = s_hooks.guiFlag && *s_hooks.guiFlag;
    e.skipCulling = GR_SkipCulling;
    std::copy(std::begin(s_current), std::end(s_current), e.targets);
    return e;
}

void SetSurfaceView(float width, float height)
{
    if (Game_IsNewFormat() && s_hooks.setDefaultView)
        s_hooks.setDefaultView(0, 0, width, height);
    else
        Graphics_SetView2D(0, 0, width, height, 0);
}

void RestoreView(const StackEntry& e)
{
    const Viewport& v = e.viewport;
    Graphics_SetViewport(v.x, v.y, v.width, v.height);
    if (Game_IsNewFormat() && s_hooks.restoreCamera && e.view.camera)
        s_hooks.restoreCamera(e.view);
    else
        Graphics_SetView2D(e.view.x, e.view.y, e.view.width, e.view.height, e.view.angle);
}
}  // namespace

// Empty slots hold -1, so asking for -1 answers true while any slot is empty.
bool Surface_IsCurrentTarget(int32_t id)
{
    return std::find(std::begin(s_current), std::end(s_current), id) != std::end(s_current);
}

void Surface_SetViewHooks(const SurfaceViewHooks& hooks) { s_hooks = hooks; }

// Slot 0 goes through the stack and changes the view; slots 1 to 3 are only bound, and are undone
// by the reset that pops the entry below them.
bool Surface_SetTargetExt(int slot, int32_t id)
{
    if (slot < 0 || slot >= kTargetSlots) return false;
    const bool changes = id != s_current[slot];
    if (changes) {
        // A device is needed only for a real change. The flush sends batched drawing to the old
        // target before the new one is bound.
        if (!GR_D3D_Device) return false;
        VertexBuilder_Flush();
    }
    const SurfaceRecord* s = Surface_Find(id);
    if (!s) {
        VM_Error("Trying to set a surface target that does not exist.");
        return false;
    }
    GPUTexture* texture = TexturePage_GetGPUTexture(s->textureId);
    if (!texture) return false;
    if (slot != 0) {
        if (!changes) return true;
        s_current[slot] = id;
        return SetRenderTarget(slot, texture);
    }
    if (s_depth == kStackEntries) {
        VM_Error("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // The texture level comes first, so that a set refused at its limit leaves no entry behind.
    const StackEntry entry = SaveEntry();
    if (changes && !PushRenderTargets()) {
        VM_Error("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    s_stack[s_depth++] = entry;
    // Setting the surface that is already target 0 still leaves an entry, so that its reset finds
    // something to pop, but the target and view stay as they are.
    if (!changes) return true;
    SetRenderTarget(0, texture);
    // Viewport and view both take the surface's size, so one drawing unit is one texel, with 0, 0
    // at the corner.
    Graphics_SetViewport(0, 0, s->width, s->height);
    SetSurfaceView(float(s->width), float(s->height));
    s_current[0] = id;
    Graphics_InvalidateVisibleBounds();
    return true;
}

bool Surface_SetTarget(int32_t id) { return Surface_SetTargetExt(0, id); }

// Puts back the state saved by the last set of target 0. It fails on an empty stack, and also
// without a device when the targets differ; the entry then stays on the stack.
bool Surface_ResetTarget()
{
    if (s_depth == 0) {
        VM_Error("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const StackEntry& top = s_stack[s_depth - 1];
    bool changed = false;
    for (int slot = kTargetSlots - 1; slot >= 0; --slot) changed = changed || s_current[slot] != top.targets[slot];
    if (changed) {
        if (!GR_D3D_Device) return false;
        VertexBuilder_Flush();
        PopRenderTargets();
    }
    // Copied, because its place in the array is free for a new entry once the depth drops, and the
    // hooks below run after that.
    const StackEntry e = s_stack[--s_depth];
    std::copy(std::begin(e.targets), std::end(e.targets), s_current);
    if (s_hooks.guiFlag) *s_hooks.guiFlag = e.gui;
    GR_SkipCulling = e.skipCulling;
    // When the last pop leads back into a GUI pass, the hook sets the view in place of the saved
    // one, even if no target changed.
    if (e.gui && s_depth == 0 && s_hooks.restoreGUIView)
        s_hooks.restoreGUIView();
    else if (changed)
        RestoreView(e);
    if (changed) Graphics_InvalidateVisibleBounds();
    return true;
}

void Surface_UnwindTargets()
{
    while (s_depth > 0) {
        // With entries left, a reset fails only for want of a device, and would go on failing. The
        // oldest entry holds the targets from before the first set, so taking those and zeroing
        // the depth ends the loop.
        if (Surface_ResetTarget()) continue;
        // Without a device nothing was pushed below this level either.
        std::copy(std::begin(s_stack[0].targets), std::end(s_stack[0].targets), s_current);
        s_depth = 0;
    }
}

int32_t Surface_GetTarget() { return s_current[0]; }

int32_t Surface_GetTargetExt(int slot) { return slot >= 0 && slot < kTargetSlots ? s_current[slot] : -1; }

int Surface_StackDepth() { return s_depth; }

// Looks through the saved levels too: after setting 5 and then 7, 7 is current and 5 is in the
// second entry, and both count as on the stack.
bool Surface_IsOnStack(int32_t id)
{
    if (Surface_IsCurrentTarget(id)) return true;
    for (int i = 0; i < s_depth; ++i)
        if (std::find(std::begin(s_stack[i].targets), std::end(s_stack[i].targets), id) != std::end(s_stack[i].targets))
            return true;
    return false;
}
