/*
 * Draws one frame of the current room and runs its draw events in order: Pre-Draw, the room itself
 * once or once per visible view, Post-Draw, then the application surface, the GUI events, a hook
 * and the cursor. Event passes go layer by layer, or straight through the active instances in a
 * room without layers. Since events can change layers, instances and cameras while a pass runs,
 * layers and cameras are looked up again by id after script code has run. The current view, the
 * GUI flag, the port scales and the drawing depth are globals shared with the code that the events
 * call, so they are saved, set and put back around the passes.
 */
#include "runner/Run/Run_Draw.h"

#include <vector>

#include "runner/Background/Background.h"
#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Camera/Camera_View2D.h"
#include "runner/Base/Profiler.h"
#include "runner/Function/Function_Surface.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/IO/GuiRequest.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Main.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Particle/Particle.h"
#include "runner/Platform/Timing.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_DrawGUI.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Variable/Variable_BuiltinTable.h"

int32_t g_CurrentView = 0;
bool g_InGUIPass = false;
float g_ViewPortScaleX = 1.0f, g_ViewPortScaleY = 1.0f;

namespace {
// Null means no hook; DrawRoom tests it each frame.
void (*s_afterGUI)() = nullptr;

// Depth values of the legacy room drawing: backgrounds behind everything, foregrounds in front.
constexpr float kBackgroundDepth = 12000.0f;
constexpr float kForegroundDepth = -12000.0f;
constexpr float kAfterRoomDepth = -13000.0f;

// The object test matters to HasHandler, which follows the pointer as soon as this returns true.
bool Drawable(const CInstance* inst)
{
    return (inst->instanceFlags & INSTANCE_VISIBLE) && !(inst->instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) &&
           inst->object;
}

// A forced depth replaces the depth of every layer alike while the switch is on.
float LayerDepth(const CLayer* layer) { return g_LayerForceDepth ? g_LayerForcedDepth : float(layer->depth); }

void ClearToWindowColour() { Graphics_Clear(Window_GetColour(), 1.0f, 0, 1 | 2); }

// Adds the time of its scope to the frame's render time.
class RenderTimer {
public:
    RenderTimer() : m_start(Timing_GetMicros()) {}
    ~RenderTimer() { Graphics_AddRenderTime(Timing_GetMicros() - m_start); }
    RenderTimer(const RenderTimer&) = delete;
    RenderTimer& operator=(const RenderTimer&) = delete;

private:
    int64_t m_start;
};

// The Pre-Draw clear, made once before the first event that runs.
struct PassClear {
    // wanted is the caller's request, done the result. When no event runs, done stays false and
    // the caller still owes the clear.
    bool wanted = false;
    bool done = false;
    void BeforeEvent()
    {
        if (!wanted || done) return;
        ClearToWindowColour();
        done = true;
    }
};

// The clear has to come before the event, or it would wipe what the event draws. The instance is
// passed as both self and other.
void RunEvent(CInstance* inst, int32_t type, int32_t subtype, PassClear* clear)
{
    if (clear) clear->BeforeEvent();
    Event_Perform(inst, inst, type, subtype);
}

bool HasHandler(const CInstance* inst, int32_t type, int32_t subtype)
{
    return Drawable(inst) && inst->object->HasEvent(type, subtype);
}

// Around one layer's part of a pass: its effect, shader and scripts.
void LayerBegin(CLayer* layer, int32_t type, int32_t subtype)
{
    Layer_CallEffectEvent(layer, "layer_begin", type, subtype);
    Layer_SetShader(layer->shader);
    Layer_RunScript(layer->id, &layer->beginScript, type, subtype);
}

void LayerEnd(CRoom* room, int32_t layerId, int32_t type, int32_t subtype)
{
    // The begin script or the events may have destroyed the layer.
    CLayer* layer = Layer_FindById(room, layerId);
    // A layer that is gone gets no end script, shader reset or end effect, since all three read
    // from it.
    if (!layer) return;
    Layer_RunScript(layer->id, &layer->endScript, type, subtype);
    Layer_ResetShader(layer->shader);
    Layer_CallEffectEvent(layer, "layer_end", type, subtype);
}

// Instances of the layer's leading instance elements; gathered first, since an event may take
// another instance off this layer and with it the element the walk would go to next.
void GatherLayerInstances(const CLayer* layer, std::vector<CInstance*>* out)
{
    // The caller's vector is reused from layer to layer, so it is emptied first.
    out->clear();
    for (const LayerElement* e = layer->first; e && e->kind == LAYER_ELEMENT_INSTANCE; e = e->next) {
        CInstance* inst = static_cast<const LayerInstanceElement*>(e)->instance;
        if (!inst) continue;
        // A null entry is passed over, but the first deactivated instance ends the gathering, as
        // does the first element of another kind.
        if (inst->instanceFlags & INSTANCE_DEACTIVATED) break;
        out->push_back(inst);
    }
}

void LayerWalk(CRoom* room, int32_t type, int32_t subtype, bool setDepth, PassClear* clear)
{
    // Events may make or destroy layers: the walk goes by id and checks each layer is there.
    std::vector<int32_t> layers;
    layers.reserve(size_t(room->layerCount));
    // From the last layer to the first. The ids are fixed before any event runs, so a layer made
    // during the pass is not visited by it.
    for (CLayer* layer = room->lastLayer; layer; layer = layer->prev) layers.push_back(layer->id);
    std::vector<CInstance*> instances;
    for (int32_t id : layers) {
        CLayer* layer = Layer_FindById(room, id);
        if (!layer || !layer->visible) continue;
        LayerBegin(layer, type, subtype);
        // The begin script may have destroyed the layer, so the old pointer must not be used past
        // LayerBegin.
        if (!(layer = Layer_FindById(room, id))) continue;
        if (setDepth) GR_Depth = LayerDepth(layer);
        GatherLayerInstances(layer, &instances);
        // HasHandler is asked right before each call, not while gathering, so an instance
        // destroyed or deactivated by an earlier event in this layer is left out.
        for (CInstance* inst : instances)
            if (HasHandler(inst, type, subtype)) RunEvent(inst, type, subtype, clear);
        LayerEnd(room, id, type, subtype);
    }
}

// The one instance that can have the event, when a single object with a single instance has
// it; the pass then visits only that instance's layer.
enum class Handlers { None, One, Many };
// None lets the caller skip the pass, One fills in only, and Many asks for the full walk. An
// object counts when its first instance exists and is not destroyed.
Handlers FindHandlers(int32_t type, int32_t subtype, CInstance** only)
{
    const EventObjectList* list = Event_GetObjectList(type, subtype);
    // Without a list nothing is known about the handlers, so the full walk is the answer that
    // leaves none out.
    if (!list) return Handlers::Many;
    int32_t withInstances = 0;
    CObject* single = nullptr;
    for (int32_t i = 0; i < list->count; ++i) {
        CObject* object = Object_Get(list->items[i]);
        if (!object) continue;
        auto* first = object->instances.First();
        if (!first || !first->item || (first->item->instanceFlags & INSTANCE_DESTROYED)) continue;
        ++withInstances;
        single = object;
    }
    if (withInstances == 0) return Handlers::None;
    // The whole list is counted, not just objects with instances: two listed objects of which one
    // has a single instance still give Many. With one entry and withInstances not 0, single is
    // set.
    if (list->count != 1 || single->instances.Count() != 1) return Handlers::Many;
    *only = single->instances.First()->item;
    return Handlers::One;
}

// Does for one layer what LayerWalk does for each. An instance that is on no layer, or on a hidden
// one, does not get the event.
void SingleLayerPass(CRoom* room, CInstance* inst, int32_t type, int32_t subtype, bool setDepth, PassClear* clear)
{
    CLayer* layer = (inst->instanceFlags & INSTANCE_ON_LAYER) ? Layer_FindById(room, inst->layer) : nullptr;
    if (!layer || !layer->visible) return;
    const int32_t id = layer->id;
    LayerBegin(layer, type, subtype);
    // The begin script can destroy the layer or the instance, so both are checked again before the
    // event.
    if ((layer = Layer_FindById(room, id)) && HasHandler(inst, type, subtype)) {
        if (setDepth) GR_Depth = LayerDepth(layer);
        RunEvent(inst, type, subtype, clear);
    }
    LayerEnd(room, id, type, subtype);
}

void EventPass(FloatRect visible, int32_t type, int32_t subtype, bool setDepth, PassClear* clear)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    Graphics_RestoreVisibleRegion(visible);
    if (room->layerCount == 0) {
        // Without layers the active instances are walked from tail to head, and no depth is set
        // even when setDepth is true.
        for (CInstance* inst = room->activeInstances.tail; inst; inst = inst->roomPrev)
            if (HasHandler(inst, type, subtype)) RunEvent(inst, type, subtype, clear);
        return;
    }
    // The shortcuts are taken only when no script instance is found, because they leave out the
    // begin and end scripts of layers that have no handler.
    if (!Layer_FindScriptInstance()) {
        CInstance* only = nullptr;
        switch (FindHandlers(type, subtype, &only)) {
        case Handlers::None:
            return;
        case Handlers::One:
            SingleLayerPass(room, only, type, subtype, setDepth, clear);
            return;
        case Handlers::Many:
            break;
        }
    }
    LayerWalk(room, type, subtype, setDepth, clear);
}

int BackBufferWidth() { return GR_D3D_BackBufferWidth; }
int BackBufferHeight() { return GR_D3D_BackBufferHeight; }

// The world view: through the graphics layer's 2-D view in games without layers, else through
// the default camera, which becomes active.
void SetWorldView(float x, float y, float w, float h)
{
    if (Room_UsesLayers())
        Camera_SetDefaultView(x, y, w, h);
    else
        Graphics_SetView2D(x, y, w, h, 0.0f);
}

void DrawLegacyBackgrounds(CRoom* room, const FloatRect& visible, bool foreground)
{
    for (const RoomBackground* b : room->backgrounds) {
        if (!b || !b->visible || b->foreground != foreground) continue;
        const CBackground* image = Background_Get(b->index);
        if (!image) continue;
        Background_DrawTiled(image, b->x, b->y, b->xscale, b->yscale, b->tileHorizontally, b->tileVertically,
                             visible.x1, visible.y1, visible.x2 - visible.x1, visible.y2 - visible.y1,
                             uint32_t(b->blend), b->alpha);
    }
}

void DrawLegacyRoom(CRoom* room, FloatRect visible)
{
    GR_Depth = kBackgroundDepth;
    DrawLegacyBackgrounds(room, visible, false);
    // Without tiles the instances alone decide the order, and particles are mixed in only when a
    // particle system's depth calls for it. A room with tiles, or with no active instance, takes
    // the combined path.
    if (room->tileCount == 0 && room->activeInstances.head) {
        if (ParticleSystem_MaxDepth() > -1000000000.0f) {
            Room_DrawInstancesWithParticles(visible);
        } else {
            for (CInstance* inst = room->activeInstances.tail; inst; inst = inst->roomPrev)
                if (Drawable(inst)) Room_DrawInstance(inst);
        }
    } else {
        Room_DrawInstancesAndTiles(visible);
    }
    // The depth moves forward before the foregrounds and again after them, so later drawing lies
    // in front of the room.
    GR_Depth = kForegroundDepth;
    DrawLegacyBackgrounds(room, visible, true);
    GR_Depth = kAfterRoomDepth;
}

// Sets up the port, the camera or 2-D view and an optional target surface, draws the room through
// them, then undoes the camera and target so that the next view starts from the same state.
void DrawOneView(const RoomView* view, bool layers)
{
    // Kept so that a change made by events during this view does not scale the next one.
    const float scaleX = g_ViewPortScaleX, scaleY = g_ViewPortScaleY;
    // Scaled, then cut to whole pixels: a port width of 321 at scale 1.5 gives 481.
    Viewport port{int(float(view->xport) * scaleX), int(float(view->yport) * scaleY),
                  int(float(view->wport) * scaleX), int(float(view->hport) * scaleY)};
    const bool toSurface = view->surface != -1 && Surface_Exists(view->surface);
    if (toSurface) {
        // Vertices batched so far belong to the previous target and must be flushed before it
        // changes.
        VertexBuilder_Flush();
        if (layers) Camera_SetActive(view->camera);
        Surface_SetTarget(view->surface);
        // A view with its own surface fills all of it, so the port position and the scales no
        // longer count.
        port = Viewport{0, 0, Surface_GetWidth(view->surface), Surface_GetHeight(view->surface)};
    }
    Graphics_SetViewport(port.x, port.y, port.width, port.height);
    if (!layers) {
        Graphics_SetView2D(view->xview, view->yview, view->wview, view->hview, view->angle);
    } else if (CCamera* camera = Camera_SetActive(view->camera)) {
        // The script runs before Apply, so changes it makes to the camera take effect in this
        // view.
        camera->RunBeginScript();
        camera->Apply();
    }
    DrawTheRoom(Graphics_GetVisibleRegion());
    if (layers) {
        // The camera is fetched again by id, since the events just drawn may have destroyed it.
        if (CCamera* camera = Camera_SetActive(view->camera)) camera->RunEndScript();
        Camera_SetActive(-1);
    }
    // Matches the Surface_SetTarget above; a target left in place would trip the stack check in
    // DrawRoom.
    if (toSurface) Surface_ResetTarget();
    g_ViewPortScaleX = scaleX;
    g_ViewPortScaleY = scaleY;
}

void DrawCursor(int bw, int bh)
{
    CSprite* sprite = Sprite_Get(g_BuiltinGame.cursorSprite);
    if (!sprite) return;
    float view[16];
    Matrix_SetIdentity(view);
    // Shifts the view by half the back buffer, so pointer coordinates counted from the top left
    // corner fit a centred projection: at width 1280, x = 640 lands on 0.
    view[12] = -float(bw) / 2.0f;
    view[13] = -float(bh) / 2.0f;
    view[14] = 16000.0f;
    Matrix_Set(MATRIX_VIEW, view);
    // Culling is switched off only around this sprite, and the earlier setting is put back
    // afterwards.
    const bool culling = GR_SkipCulling;
    GR_SkipCulling = true;
    sprite->Draw(float(g_FrameCounter), float(IO_GetDeviceX(0)), float(IO_GetDeviceY(0)), 1.0f, 1.0f, 0.0f,
                 0xFFFFFF, 1.0f);
    GR_SkipCulling = culling;
}

}  // namespace

// These settings live in globals that outlast a game, so each one is put back by hand; a new draw
// setting of that kind needs its line here.
void Room_ResetDrawSettings()
{
    g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
    g_LayerForceDepth = false;
    g_LayerForcedDepth = 0.0f;
    Display_ResetGuiRequest();
    Display_AppSurfaceSwitches() = AppSurfaceSwitches{};
    Window_AppSurfaceArea() = WindowArea{};
    DisplayMapping& d = Display_Mapping();
    d.surfaceEnabled = true;
    d.surfaceInUse = false;
    d.surfaceWidth = d.surfaceHeight = 0;
    // A resize the last game asked for and never drew would apply to this game's first frame.
    int32_t pendingWidth = 0, pendingHeight = 0;
    // Taking the request removes it; the two sizes are not used.
    Surface_TakeApplicationResize(&pendingWidth, &pendingHeight);
    float identity[16];
    Matrix_SetIdentity(identity);
    Window_SetGUITransform(identity);
}

void Room_DrawEventPass(FloatRect visible, int32_t type, int32_t subtype)
{
    EventPass(visible, type, subtype, true, nullptr);
}

// Sets no layer depth, unlike the other passes. True means the clear was made; false means it was
// not wanted or no event ran, which DrawRoom uses to decide whether it still has to clear.
bool Room_PreDrawPass(FloatRect visible, int32_t type, int32_t subtype, bool clearFirst)
{
    PassClear clear;
    clear.wanted = clearFirst;
    EventPass(visible, type, subtype, false, &clear);
    return clear.done;
}

// Runs once per view, or once for the whole room, so Draw Begin and Draw End also run that often.
// The caller must have set the viewport and the view before.
void DrawTheRoom(FloatRect visible)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const ProfilerScope phase(kProfilePhase, kPhase_DrawTheRoom);
    Graphics_RestoreVisibleRegion(visible);
    Graphics_InvalidateVisibleBounds();
    if (room->clearDisplayBuffer || room->showColour) {
        const RenderTimer timer;
        // showColour passes both clear flags; clearDisplayBuffer alone passes only 2.
        Graphics_Clear(room->colour | 0xFF000000u, 1.0f, 0, room->showColour ? 1 | 2 : 2);
    }
    Room_DrawEventPass(visible, EVENT_DRAW, DRAW_BEGIN);
    if (room->layerCount > 0)
        Room_DrawLayers(visible);
    else
        DrawLegacyRoom(room, visible);
    Room_DrawEventPass(visible, EVENT_DRAW, DRAW_END);
}

void Room_SetAfterGUIHook(void (*hook)()) { s_afterGUI = hook; }

// Puts back what DrawRoom and DrawOneView undo themselves when they run to their end: surface
// targets, active camera, GUI flag, current view and port scales.
void Room_LeaveInterruptedDraw()
{
    Surface_UnwindTargets();
    Camera_SetActive(-1);
    g_InGUIPass = false;
    g_CurrentView = 0;
    g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
}

void DrawRoom()
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const ProfilerScope phase(kProfilePhase, kPhase_DrawRoom);
    const bool layers = Room_UsesLayers();
    const bool surfaceActive = Room_ApplicationSurfaceUpkeep();
    const int32_t surface = Surface_GetApplicationId();
    const int bw = BackBufferWidth(), bh = BackBufferHeight();

    Graphics_SetViewport(0, 0, bw, bh);
    SetWorldView(0, 0, float(bw), float(bh));
    g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;

    const bool cleared = Room_PreDrawPass(Graphics_GetVisibleRegion(), EVENT_DRAW, DRAW_PRE, room->clearDisplayBuffer);
    bool clearAfterSurface = false;
    // No Pre-Draw event made the clear, so it falls to this function: at once when drawing goes
    // straight to the back buffer, otherwise after the application surface has been taken off as
    // the target.
    if (room->clearDisplayBuffer && !cleared) {
        if (surfaceActive)
            clearAfterSurface = true;
        else
            ClearToWindowColour();
    }
    // The result is kept because the target may be reset later only if it was really set here.
    const bool surfacePushed = surfaceActive && Surface_SetTarget(surface);

    Room_UpdateViews();
    // Only rooms without layers draw through the tile list that needs this order.
    if (room->layerCount == 0) Room_SortTiles(room);
    if (!room->viewsEnabled) {
        g_CurrentView = 0;
        VertexBuilder_Flush();
        const DisplayMapping& d = Display_Mapping();
        // The whole room is stretched over the surface: a 640 by 480 room on a 1280 by 960 surface
        // is drawn at double size.
        Graphics_SetViewport(0, 0, d.surfaceWidth, d.surfaceHeight);
        SetWorldView(0, 0, float(room->width), float(room->height));
        DrawTheRoom(Graphics_GetVisibleRegion());
    } else {
        if (room->clearViewBackground) ClearToWindowColour();
        // Every slot becomes the current view in turn, so view_current is 7 after the loop.
        for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
            g_CurrentView = v;
            const RoomView* view = room->views[v];
            if (view && view->visible) DrawOneView(view, layers);
        }
        // Whatever is still batched belongs to the surface, so it goes out before the target is
        // reset.
        VertexBuilder_Flush();
    }
    if (surfacePushed) {
        const RenderTimer timer;
        Surface_ResetTarget();
    }

    // From here on drawing goes to the back buffer, one unit per pixel, whatever the views left
    // behind.
    Graphics_SetViewport(0, 0, bw, bh);
    Graphics_SetView2D(0, 0, float(bw), float(bh), 0.0f);
    // Post-Draw runs at scale 1; the scales the views used are put back after it.
    const float scaleX = g_ViewPortScaleX, scaleY = g_ViewPortScaleY;
    g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
    if (clearAfterSurface) ClearToWindowColour();

    Room_DrawEventPass(Graphics_GetVisibleRegion(), EVENT_DRAW, DRAW_POST);
    // A target still set here came from a script that did not reset it. The frame ends early:
    // application surface, GUI events, hook and cursor are skipped.
    if (Surface_StackDepth() > 0) {
        g_CurrentView = 0;
        VM_Error("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    g_ViewPortScaleX = scaleX;
    g_ViewPortScaleY = scaleY;
    if (layers) GR_Depth = 0.0f;
    if (surfaceActive && Display_AppSurfaceSwitches().drawEnabled)
        Room_DrawApplicationSurface(surface, 0, 0, float(bw), float(bh), Display_Mapping().keepAspect, true);

    // The flag covers just the three GUI events, which share one visible region taken after the
    // projection is set; the hook and the cursor run with it off.
    g_InGUIPass = true;
    Display_ResetToGUIProjection();
    const FloatRect gui = Graphics_GetVisibleRegion();
    Room_DrawEventPass(gui, EVENT_DRAW, DRAW_GUI_BEGIN);
    Room_DrawEventPass(gui, EVENT_DRAW, DRAW_GUI);
    Room_DrawEventPass(gui, EVENT_DRAW, DRAW_GUI_END);
    g_InGUIPass = false;
    if (s_afterGUI) s_afterGUI();
    DrawCursor(bw, bh);
    g_CurrentView = 0;
}
