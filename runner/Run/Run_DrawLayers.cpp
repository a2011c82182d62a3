/*
 * Draws the current room layer by layer, starting from the end of its layer list. For each visible
 * layer the drawing depth is set, the opening effect event, shader and begin script run, and the
 * elements are drawn in list order according to their kind; the end script, shader reset and
 * closing effect event follow. Scripts and Draw events can change the room in the middle of this,
 * which is why layers are looked up by id. Code run for a layer sees that layer's id in the global
 * event context.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/Background/Background.h"
#include "runner/Code/MethodCall.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Particle/Particle.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Object/Object_Events.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Base/ErrorState.h"
#include "runner/Script/Script_Main.h"
#include "runner/Shader/EffectInstance.h"
#include "runner/Sprite/Sprite.h"

bool g_LayerForceDepth = false;
float g_LayerForcedDepth = 0.0f;

namespace {

// Tells a method value from a plain script index; the kind is tested first because pObj is
// meaningful for objects alone.
bool IsMethod(const RValue* v)
{
    return RValue_GetKind(v) == KIND_OBJECT && v->pObj && v->pObj->kind == OBJECT_KIND_SCRIPTREF;
}

// A legacy tile's box, normalised, against the visible rectangle; touching counts.
bool TileVisible(float x, float y, float w, float h, const FloatRect& r)
{
    // A negative scale makes w or h negative: x = 100 with w = -32 covers 68 to 100.
    const float x1 = std::min(x, x + w), x2 = std::max(x, x + w);
    const float y1 = std::min(y, y + h), y2 = std::max(y, y + h);
    return x2 >= r.x1 && x1 <= r.x2 && y2 >= r.y1 && y1 <= r.y2;
}

void DrawTileElement(const FloatRect& visible, const CLayer* layer, const LayerTileElement* tile)
{
    if (!tile->visible) return;
    const float x = layer->x + tile->x, y = layer->y + tile->y;
    if (!TileVisible(x, y, float(tile->width) * tile->xscale, float(tile->height) * tile->yscale, visible)) return;
    CSprite* sprite = Sprite_Get(tile->tileset);
    if (!sprite) return;
    // The blend's top byte is masked off, as opacity is passed separately in alpha.
    sprite->DrawPart(0, float(tile->left), float(tile->top), float(tile->width), float(tile->height), x, y,
                     tile->xscale, tile->yscale, tile->blend & 0xFFFFFF, tile->alpha);
}

// Placed at the element's position plus the layer's offset. Unlike a legacy tile, it is not tested
// against the visible rectangle here.
void DrawSpriteElement(const CLayer* layer, const LayerSpriteElement* e)
{
    CSprite* sprite = Sprite_Get(e->sprite);
    if (!sprite) return;
    sprite->Draw(e->imageIndex, e->x + layer->x, e->y + layer->y, e->xscale, e->yscale, e->angle, e->blend & 0xFFFFFF,
                 e->alpha);
}

// A clip-space quad in the colour over the whole target, whatever the matrices.
void FillTarget(uint32_t colour, float alpha)
{
    // Opacity goes into the top byte, truncated: alpha 0.5 gives 127.5, stored as 127 (0x7F).
    // Clamping first keeps values outside 0 to 1 from spilling into other bits.
    const uint32_t a = uint32_t(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
    const uint32_t word = (colour & 0xFFFFFF) | (a << 24);
    GPUState_Push();
    ScreenSpaceMatrices matrices;
    GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 0);
    // In clip space, at depth 0: a layer's depth would put it outside the clip volume.
    static constexpr float kCorners[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {1, -1}, {-1, -1}, {-1, 1}};
    // The two vertex layouts differ: with a shader 24 bytes hold texture coordinates, colour and
    // position; without one 16 bytes hold position, then colour. The stride of v must match the
    // size asked for.
    if (Shader_Active()) {
        // A shader reads texture coordinates; the white texel keeps the colour as it is.
        auto* v = static_cast<float*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, TexturePage_WhiteTexture(), 24, 6));
        for (int i = 0; v && i < 6; ++i, v += 6) {
            // Maps clip space to texture space with y turned over: corner (-1, 1) becomes (0, 0)
            // and (1, -1) becomes (1, 1).
            v[0] = (kCorners[i][0] + 1) / 2;
            v[1] = (1 - kCorners[i][1]) / 2;
            __builtin_memcpy(&v[2], &word, 4);
            v[3] = kCorners[i][0];
            v[4] = kCorners[i][1];
            v[5] = 0.0f;
        }
    } else if (auto* v = static_cast<float*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, nullptr, 16, 6))) {
        for (int i = 0; i < 6; ++i, v += 4) {
            v[0] = kCorners[i][0];
            v[1] = kCorners[i][1];
            v[2] = 0.0f;
            __builtin_memcpy(&v[3], &word, 4);
        }
    }
    // The quad must be drawn while the screen-space matrices and the disabled depth test still
    // apply, so the flush comes before both are put back.
    VertexBuilder_Flush();
    matrices.Restore();
    GPUState_Pop();
}

void DrawLayerInstance(CInstance* inst)
{
    constexpr uint32_t skip = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DRAWN_BY_SEQUENCE;
    // Room_DrawInstance uses the object pointer without a check, so an instance with no object has
    // to be turned away here.
    if (!(inst->instanceFlags & INSTANCE_VISIBLE) || (inst->instanceFlags & skip) || !inst->object) return;
    Room_DrawInstance(inst);
}

void DrawElements(const FloatRect& visible, CRoom* room, int32_t layerId)
{
    // The layer pointer supplies the offsets for the element kinds below; an id that is not found
    // draws nothing.
    const CLayer* layer = Layer_FindById(room, layerId);
    for (LayerElement* e = layer ? layer->first : nullptr; e;) {
        LayerElement* next = e->next;
        switch (e->kind) {
        case LAYER_ELEMENT_BACKGROUND:
            Room_DrawBackgroundElement(visible, layer, static_cast<LayerBackgroundElement*>(e));
            break;
        case LAYER_ELEMENT_INSTANCE: {
            CInstance* inst = static_cast<LayerInstanceElement*>(e)->instance;
            // Deactivated instances gather at the tail: nothing after them is drawn.
            if (inst && (inst->instanceFlags & INSTANCE_DEACTIVATED)) return;
            if (inst) {
                DrawLayerInstance(inst);
                // The Draw event may have changed the layer's elements: go on from the element
                // still there, or stop.
                if (!(layer = Layer_FindById(room, layerId))) return;
                LayerElement** held = reinterpret_cast<LayerElement**>(room->elementMap.Find(e->id));
                // The pointer saved before the event may be out of date, so it is read again. An
                // element linked in directly after this one is therefore drawn in the same walk.
                next = held && *held == e ? e->next : nullptr;
            }
            break;
        }
        case LAYER_ELEMENT_RESERVED:
            break;
        case LAYER_ELEMENT_SPRITE:
            DrawSpriteElement(layer, static_cast<LayerSpriteElement*>(e));
            break;
        case LAYER_ELEMENT_TILEMAP:
            Room_DrawTilemap(visible, layer, static_cast<LayerTilemapElement*>(e));
            break;
        case LAYER_ELEMENT_PARTICLE:
            ParticleSystem_DrawElement(static_cast<LayerParticleElement*>(e)->systemId);
            break;
        case LAYER_ELEMENT_TILE:
            DrawTileElement(visible, layer, static_cast<LayerTileElement*>(e));
            break;
        case LAYER_ELEMENT_SEQUENCE:
            Room_DrawSequenceElement(visible, layer, static_cast<LayerSequenceElement*>(e));
            break;
        default:
            break;
        }
        e = next;
    }
}

// The event context for a layer's script or effect event, restored afterwards.
struct LayerEventScope {
    // Members are constructed before the constructor body runs, so this is built while the
    // previous event values are still in place.
    EventContext saved;
    LayerEventScope(int32_t layerId, int32_t type, int32_t subtype)
    {
        g_EventType = type;
        g_EventNumber = subtype;
        g_EventObject = layerId;
    }
};

}  // namespace

// A Draw event replaces the default drawing altogether: the sprite appears only if the event's
// code draws it. The instance must have an object.
void Room_DrawInstance(CInstance* inst)
{
    if (inst->object->HasEvent(EVENT_DRAW, DRAW_NORMAL)) {
        Event_Perform(inst, inst, EVENT_DRAW, DRAW_NORMAL);
        return;
    }
    CSprite* sprite = Sprite_Get(inst->spriteIndex);
    if (!sprite) return;
    if (inst->instanceFlags & INSTANCE_PLAIN_DRAWING)
        sprite->DrawInstanceSimple(inst);
    else
        sprite->DrawInstance(inst);
}

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype)
{
    if (!script || RValue_GetKind(script) == KIND_UNDEFINED) return;
    // Methods are ruled out before the conversion to an integer, since -1 means no script only for
    // a script index.
    if (!IsMethod(script) && RValue_ToInt32(script) == -1) return;
    const LayerEventScope scope(layerId, type, subtype);
    // A copy: the script may replace the value it runs from.
    RValue held;
    RValue_CopyConstruct(&held, script);
    RValue result = RValue_Undefined();
    if (IsMethod(&held)) {
        // A method needs no layer-script instance; an unbound one runs on the global object.
        CInstance* self = Layer_FindScriptInstance();
        if (!self) self = reinterpret_cast<CInstance*>(g_GlobalObject);
        Method_CallOnSelf(self, &result, &held, 0, nullptr);
    } else {
        CInstance* self = Layer_GetScriptInstance();
        // The layer-script instance belongs to a layer just for the length of the call; flag and
        // layer id are withdrawn afterwards so that the next layer starts clean.
        self->instanceFlags |= INSTANCE_ON_LAYER;
        self->layer = layerId;
        Script_Run(RValue_ToInt32(&held), self, self, 0, &result, nullptr);
        self->instanceFlags &= ~INSTANCE_ON_LAYER;
        self->layer = -1;
    }
    RValue_Free(&result);
    RValue_Free(&held);
}

// Does nothing for a null layer, a disabled effect or an effect without a host; the event context
// is changed only once a host is found.
void Layer_CallEffectEvent(CLayer* layer, const char* event, int32_t type, int32_t subtype)
{
    if (!layer || !layer->effectEnabled) return;
    QBObjectBase* host = EffectInstance_GetFilterHost(&layer->effect);
    if (!host) return;
    const LayerEventScope scope(layer->id, type, subtype);
    RValue id = RValue_Int32(layer->id);
    FilterHost_CallEvent(host, event, 1, &id);
}

void Layer_SetShader(int32_t shader)
{
    if (shader == -1) return;
    CShader* s = Shader_Get(shader);
    if (!s) return;
    // The pending shader is replaced only when it differs, and applied only when that leaves a
    // change. An id without a shader leaves the current one in place.
    if (s != Shader_Pending()) Shader_SetPending(s);
    if (Shader_Changed()) Shader_Apply();
}

void Layer_ResetShader(int32_t shader)
{
    if (shader == -1) return;
    // Vertices still queued belong to the layer's shader and must be drawn before it is taken
    // away. The reset goes to no shader, not to one that was set before the layer.
    VertexBuilder_Flush();
    Shader_SetPending(nullptr);
    if (Shader_Changed()) Shader_Apply();
}

void Room_DrawBackgroundElement(FloatRect visible, const CLayer* layer, const LayerBackgroundElement* element)
{
    const LayerBackground* b = element->background;
    if (!b || !b->visible) return;
    CSprite* sprite = Sprite_Get(b->sprite);
    // A background without a sprite is a plain colour over the whole target; layer offset, scale
    // and tiling play no part.
    if (!sprite) {
        FillTarget(b->blend, b->alpha);
        return;
    }
    float xscale = b->xscale, yscale = b->yscale;
    if (b->stretch && g_CurrentRoom && sprite->width > 0 && sprite->height > 0) {
        // Stretching overrides the background's own scale: a 256 x 256 sprite in a 1024 x 768 room
        // gets 4 and 3. The size test above avoids a division by zero.
        xscale = float(g_CurrentRoom->width) / float(sprite->width);
        yscale = float(g_CurrentRoom->height) / float(sprite->height);
    }
    const int32_t xo = sprite->xOrigin, yo = sprite->yOrigin;
    // With the origin at zero the tiling starts at the layer's position. The sprite object is
    // shared, so its origin is put back after the draw.
    sprite->xOrigin = sprite->yOrigin = 0;
    sprite->DrawTiled(int32_t(b->imageIndex), layer->x, layer->y, xscale, yscale, b->htiled, b->vtiled, visible.x1,
                      visible.y1, visible.x2 - visible.x1, visible.y2 - visible.y1, b->blend & 0xFFFFFF, b->alpha);
    sprite->xOrigin = xo;
    sprite->yOrigin = yo;
}

void Room_DrawLayers(FloatRect visible)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    // Scripts and events may make or destroy layers: the walk goes by id.
    std::vector<int32_t> ids;
    ids.reserve(size_t(room->layerCount));
    // The ids are collected up front, so a layer created during the pass is not drawn until the
    // next one.
    for (CLayer* layer = room->lastLayer; layer; layer = layer->prev) ids.push_back(layer->id);
    for (int32_t id : ids) {
        CLayer* layer = Layer_FindById(room, id);
        if (!layer || !layer->visible) continue;
        // The forced depth is read anew for each layer, so a script that changes it affects the
        // layers still to come.
        GR_Depth = g_LayerForceDepth ? g_LayerForcedDepth : float(layer->depth);
        // The effect events lie outside the layer's shader: this one runs before it is set, the
        // closing one after it is reset. Both scripts run inside it.
        Layer_CallEffectEvent(layer, "layer_begin", EVENT_DRAW, DRAW_NORMAL);
        Layer_SetShader(layer->shader);
        Layer_RunScript(id, &layer->beginScript, EVENT_DRAW, DRAW_NORMAL);
        DrawElements(visible, room, id);
        if (!(layer = Layer_FindById(room, id))) continue;
        Layer_RunScript(id, &layer->endScript, EVENT_DRAW, DRAW_NORMAL);
        if (!(layer = Layer_FindById(room, id))) continue;
        Layer_ResetShader(layer->shader);
        Layer_CallEffectEvent(layer, "layer_end", EVENT_DRAW, DRAW_NORMAL);
    }
    // Sends out what the last layer left queued, as a layer without a shader does not flush at its
    // end.
    VertexBuilder_Flush();
}
