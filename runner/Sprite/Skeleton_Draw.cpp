// Drawing posed skeletons through the vertex builder (per-slot blend modes, colours, tint-black
// colour, clipping), the drawing entry points, bound outlines and the slots under a point.
#include <cmath>
#include <memory>

#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Tables.h"

namespace {

// Blend factors (the device's numbering).
constexpr uint32_t kZero = 1, kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;

struct BlendPair {
    uint32_t src, dest;
};

// Premultiplied textures already carry alpha in their colours, so normal and additive then use a
// source factor of one; multiply and screen are the same either way.
BlendPair SlotBlend(spBlendMode mode, bool premultiplied)
{
    switch (mode) {
    case SP_BLEND_MODE_ADDITIVE: return premultiplied ? BlendPair{kOne, kOne} : BlendPair{kSrcAlpha, kOne};
    case SP_BLEND_MODE_MULTIPLY: return {kDestColour, kInvSrcAlpha};
    case SP_BLEND_MODE_SCREEN: return {kOne, kInvSrcColour};
    default: return premultiplied ? BlendPair{kOne, kInvSrcAlpha} : BlendPair{kSrcAlpha, kInvSrcAlpha};
    }
}

// RenderSkeleton saves and restores by index into this table, so both loops must go through the
// same order.
constexpr int kBlendStates[4] = {GPU_RS_SRCBLEND, GPU_RS_DESTBLEND, GPU_RS_SRCBLENDALPHA, GPU_RS_DESTBLENDALPHA};

// The tint-black uniform of the current shader, written only when its value or the shader
// changes.
struct TintBlack {
    // The shader that handle and last belong to. It is compared by pointer only.
    const CShader* shader = nullptr;
    // Stays negative when there is no shader or it lacks the uniform, and Write then does nothing
    // more.
    int handle = -1;
    float last[4] = {};
    // Until this is true, last holds nothing that was sent to the current shader.
    bool written = false;

    void Write(const spSlot* slot, float r, float g, float b, float a)
    {
        const CShader* current = Shader_Pending();
        const bool shaderChanged = current != shader;
        // A handle is good only for the shader it was looked up in, so a new shader means a new
        // lookup and a forced write.
        if (shaderChanged) {
            shader = current;
            handle = current ? Shader_GetUniform(current, "cl_SpineTintBlackColour") : -1;
            written = false;
        }
        if (!current || handle < 0) return;
        // A slot without a dark colour sends black, which replaces whatever an earlier slot left
        // in the uniform.
        const spColor dark = slot->darkColor ? *slot->darkColor : spColor{0, 0, 0, 1};
        // The dark colour takes the drawing tint but is not multiplied by alpha, which travels
        // separately in the fourth component.
        const float value[4] = {dark.r * r, dark.g * g, dark.b * b, a};
        if (written && !shaderChanged && value[0] == last[0] && value[1] == last[1] && value[2] == last[2] &&
            value[3] == last[3])
            return;
        // Vertices queued so far belong to slots with the old value, so they must go out before it
        // changes.
        VertexBuilder_Flush();
        // The handle came from the pending shader, so that shader has to be in use before the
        // write.
        if (Shader_Changed()) Shader_Apply();
        Shader_WriteUniformFloats(handle, 4, value);
        for (int i = 0; i < 4; ++i) last[i] = value[i];
        written = true;
    }
};
TintBlack s_tint;

// Clamps to 0 to 1 and then cuts off the fraction: 0.5 gives 127, and 1.2 gives 255.
uint8_t Channel(float c) { return uint8_t(int(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f)); }

// Expects an attachment's rendererObject, read as an atlas region. A null region gives a null
// texture, and the slot is then still drawn, untextured.
GPUTexture* RegionTexture(const void* region)
{
    const auto* r = static_cast<const spAtlasRegion*>(region);
    return r ? TexturePage_GetGPUTexture(Skeleton_PageTextureOf(r->page)) : nullptr;
}

// Two triangles sharing the diagonal between corners 0 and 2, so a region can go through the same
// indexed path as a mesh.
const unsigned short kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

// Drawing events of a skeleton are those of the instance it belongs to.
class DrawingInstance {
public:
    explicit DrawingInstance(CInstance* inst) : saved(Draw_SkeletonInstance)
    {
        if (inst) Draw_SkeletonInstance = inst;
    }
    ~DrawingInstance() { Draw_SkeletonInstance = saved; }
    DrawingInstance(const DrawingInstance&) = delete;
    DrawingInstance& operator=(const DrawingInstance&) = delete;

private:
    CInstance* saved;
};

// Lets TempSkeleton end a temporary through Dispose instead of delete on every way out of a
// drawing method.
struct TempDisposer {
    void operator()(CSkeletonInstance* s) const { CSkeletonInstance::Dispose(s); }
};
using TempSkeleton = std::unique_ptr<CSkeletonInstance, TempDisposer>;

// Switches to the named animation (or the first when none is named and none is set) when it
// differs from the current one; answers whether it changed.
bool UseAnimation(CSkeletonInstance* sk, const CSkeletonSprite* sprite, const char* animation)
{
    // With no name given, an animation already set is kept: name stays null and the next line
    // returns.
    const char* name = animation ? animation : (sk->currentAnimation ? nullptr : sprite->FirstAnimationName());
    if (!name || (sk->currentAnimation && sk->currentAnimation->name == name)) return false;
    // A name the skeleton does not have leaves the current animation running.
    if (!spSkeletonData_findAnimation(sk->data, name)) return false;
    sk->SetAnimation(name);
    sk->dirty = true;
    return true;
}

}  // namespace

// While a shader is pending, the line goes into the vertex builder as two 16-byte vertices in the
// current draw colour and depth; otherwise Draw_Line handles it. If no vertices can be allocated
// the line is dropped.
void Skeleton_DrawLine(float x1, float y1, float x2, float y2)
{
    if (Shader_Pending()) {
        auto* v = static_cast<Vertex16*>(VertexBuilder_Alloc(PRIM_LINELIST, nullptr, 16, 2));
        if (!v) return;
        const uint32_t c = Draw_State().packedColour;
        v[0] = {x1, y1, GR_Depth, c};
        v[1] = {x2, y2, GR_Depth, c};
        return;
    }
    Draw_Line(x1, y1, x2, y2);
}

// Outlines the box round all polygons, then each polygon. The bounds must come from the pose being
// shown, as they are only read here.
void SkeletonBounds_Draw(const spSkeletonBounds* bounds)
{
    if (!bounds || bounds->count == 0) return;
    Skeleton_DrawLine(bounds->minX, bounds->minY, bounds->maxX, bounds->minY);
    Skeleton_DrawLine(bounds->maxX, bounds->minY, bounds->maxX, bounds->maxY);
    Skeleton_DrawLine(bounds->maxX, bounds->maxY, bounds->minX, bounds->maxY);
    Skeleton_DrawLine(bounds->minX, bounds->maxY, bounds->minX, bounds->minY);
    for (int i = 0; i < bounds->count; ++i) {
        const spVector<float>& v = bounds->polygons[size_t(i)]->vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t next = (k + 1) % n;
            Skeleton_DrawLine(v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1]);
        }
    }
}

// Draws the slots in draw order, using the bone transforms of the last Pose. For each one it finds
// world positions, sets blending and tint, clips if a clip is active and queues plain triangles.
// The scratch buffer and the clipper belong to the sprite and are reused from slot to slot and
// call to call.
void CSkeletonSprite::RenderSkeleton(spSkeleton* sk, uint32_t colour, float alpha)
{
    if (!sk) return;
    const bool blendModes = Skeleton_GetBlendModesEnabled();
    uint32_t saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = GPUState_GetRenderState(kBlendStates[i]);
    // Red is the low byte: 0x0000FF gives cr = 1 with cg and cb 0. The top byte is ignored,
    // because opacity comes from alpha.
    const float cr = float(colour & 0xFF) / 255.0f, cg = float((colour >> 8) & 0xFF) / 255.0f,
                cb = float((colour >> 16) & 0xFF) / 255.0f;

    for (spSlot* slot : sk->drawOrder) {
        spAttachment* a = slot->attachment;
        if (!a) {
            // An empty slot can still be the one where a clip ends. Skipping this call would let
            // the clip run on over later slots.
            if (clipper) spSkeletonClipping_clipEnd(clipper, slot);
            continue;
        }
        const spColor* own = nullptr;
        const float* uvs = nullptr;
        const unsigned short* triangles = nullptr;
        int vertexCount = 0, triangleCount = 0;
        GPUTexture* texture = nullptr;
        if (a->type == SP_ATTACHMENT_REGION) {
            auto* region = static_cast<spRegionAttachment*>(a);
            if (scratch.size() < 8) scratch.resize(8);
            spRegionAttachment_computeWorldVertices(region, slot->bone, scratch.data(), 0, 2);
            own = &region->color, uvs = region->uvs, triangles = kQuadTriangles;
            vertexCount = 4, triangleCount = 6;
            texture = RegionTexture(region->rendererObject);
        } else if (a->type == SP_ATTACHMENT_MESH) {
            auto* mesh = static_cast<spMeshAttachment*>(a);
            const size_t need = size_t(mesh->worldVerticesLength);
            if (scratch.size() < need) {
                // Doubles from 8 until the mesh fits, so 100 floats give a buffer of 128. The
                // buffer does not shrink here, which spares later slots a new allocation.
                size_t grown = 8;
                while (grown < need) grown *= 2;
                scratch.resize(grown);
            }
            spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, scratch.data(), 0, 2);
            own = &mesh->color, uvs = mesh->uvs.data(), triangles = mesh->triangles.data();
            vertexCount = mesh->worldVerticesLength / 2, triangleCount = int(mesh->triangles.size());
            texture = RegionTexture(mesh->rendererObject);
        } else if (a->type == SP_ATTACHMENT_CLIPPING) {
            // Made at the first clipping attachment and kept for later calls, which is why every
            // other use tests for null.
            if (!clipper) clipper = spSkeletonClipping_create();
            // Starts the clip for the slots that follow; the clipping attachment itself draws
            // nothing.
            spSkeletonClipping_clipStart(clipper, slot, static_cast<spClippingAttachment*>(a));
            continue;
        } else {
            // Other attachment types draw nothing, but their slot may still end a clip.
            if (clipper) spSkeletonClipping_clipEnd(clipper, slot);
            continue;
        }

        if (blendModes) {
            const BlendPair b = SlotBlend(slot->data->blendMode, premultiplied != 0);
            GPUState_SetRenderState(GPU_RS_SRCBLEND, b.src);
            GPUState_SetRenderState(GPU_RS_DESTBLEND, b.dest);
            GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, b.src);
            GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, b.dest);
        }
        const spColor white;
        const spColor& ac = own ? *own : white;
        // Skeleton, slot, attachment and call colours multiply together. With skeleton alpha 0.5,
        // attachment alpha 0.5 and the others 1, al is 0.25, which Channel turns into 63.
        const float r = sk->color.r * slot->color.r * ac.r * cr, g = sk->color.g * slot->color.g * ac.g * cg,
                    b = sk->color.b * slot->color.b * ac.b * cb, al = sk->color.a * slot->color.a * ac.a * alpha;
        // Alpha goes in the top byte, then blue, green and red: opaque red packs to 0xFF0000FF.
        const uint32_t packed = uint32_t(Channel(al)) << 24 | uint32_t(Channel(b)) << 16 |
                                uint32_t(Channel(g)) << 8 | uint32_t(Channel(r));
        // Has to come before this slot's vertices are allocated, since a changed value flushes
        // what is queued and must apply only to what follows.
        s_tint.Write(slot, cr, cg, cb, al);

        const float* positions = scratch.data();
        if (clipper && spSkeletonClipping_isClipping(clipper)) {
            // Lengths here count floats and indices, not points or triangles: a region passes 8
            // and 6. The results live in the clipper's own arrays, so they must be copied out
            // before the next slot is clipped.
            spSkeletonClipping_clipTriangles(clipper, scratch.data(), vertexCount * 2, triangles, triangleCount, uvs, 2);
            positions = clipper->clippedVertices.data();
            uvs = clipper->clippedUVs.data();
            triangles = clipper->clippedTriangles.data();
            triangleCount = int(clipper->clippedTriangles.size());
        }
        // Clipping can remove the whole slot, leaving nothing to allocate.
        if (triangleCount > 0) {
            // The list is not indexed, so triangleCount is the number of vertices: a region's 4
            // corners become 6.
            auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, texture, 24, triangleCount));
            if (v) {
                const float z = GR_Depth;
                for (int i = 0; i < triangleCount; ++i) {
                    // Each vertex takes two floats, so index 3 reads elements 6 and 7 of both
                    // arrays.
                    const size_t k = size_t(triangles[i]) * 2;
                    v[i] = Vertex24{uvs[k], uvs[k + 1], packed, positions[k], positions[k + 1], z};
                }
            }
        }
        // Called after drawing, so the slot that ends a clip is still clipped itself.
        if (clipper) spSkeletonClipping_clipEnd(clipper, slot);
    }
    // Drops a clip whose end slot never came up, so that it cannot carry over into the next
    // skeleton drawn with this clipper.
    if (clipper) spSkeletonClipping_clipEnd2(clipper);
    if (blendModes)
        for (int i = 0; i < 4; ++i) GPUState_SetRenderState(kBlendStates[i], saved[i]);
}

// Uses the instance's own skeleton when it has one, and the animation and skin chosen here then
// stay set on it. Otherwise a temporary is built, posed, drawn and disposed of within the call.
void CSkeletonSprite::Draw(CSprite* sprite, const char* animation, const char* skin, float frame, float x, float y,
                           float xscale, float yscale, float angle, uint32_t colour, float alpha, CInstance* inst)
{
    if (!IsValid()) return;
    CSkeletonInstance* sk = inst ? Instance_GetSkeletonInstance(inst) : nullptr;
    TempSkeleton temp;
    if (!sk) {
        temp.reset(new CSkeletonInstance(this));
        sk = temp.get();
        // The temporary does not belong to inst, so neither the drawing instance nor Pose is given
        // it.
        inst = nullptr;
    }
    // Declared after temp, so it is released before a temporary skeleton is disposed of.
    SkeletonHold hold(sk);
    DrawingInstance drawing(inst);
    UseAnimation(sk, this, animation);
    sk->SetSkin(skin);
    // The y direction is a global setting of the Spine runtime, so each drawing method sets it
    // before posing.
    spBone_setYDown(1);
    sk->Pose(frame, x, y, xscale, yscale, angle, inst, sprite);
    RenderSkeleton(sk->skeleton, colour, alpha);
}

// Draws whatever the drawing instance's skeleton is playing, without touching its animation or
// skin. When there is no such skeleton, Draw makes a temporary one showing the first animation.
void CSkeletonSprite::DrawCurrent(CSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                                  float angle, uint32_t colour, float alpha)
{
    CInstance* inst = Draw_SkeletonInstance;
    CSkeletonInstance* sk = inst ? Instance_GetSkeletonInstance(inst) : nullptr;
    if (!sk) {
        Draw(sprite, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
        return;
    }
    SkeletonHold hold(sk);
    spBone_setYDown(1);
    sk->Pose(frame, x, y, xscale, yscale, angle, inst, sprite);
    RenderSkeleton(sk->skeleton, colour, alpha);
    // Comes last so that the outlines lie over the skeleton, and it uses the bounds of the pose
    // just drawn.
    if (sk->drawCollision) SkeletonBounds_Draw(sk->bounds);
}

void CSkeletonSprite::DrawTime(CSprite* sprite, const char* animation, const char* skin, float time, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (!IsValid()) return;
    TempSkeleton sk(new CSkeletonInstance(this));
    UseAnimation(sk.get(), this, animation);
    sk->SetSkin(skin);
    const float frames = sk->GetFrameCount(sprite, 0);
    const float duration = sk->currentAnimation ? sk->currentAnimation->duration : 0;
    // Turns a time into the nearest frame. With a duration of 2 and 60 frames, time 0.51 gives
    // 15.3 and so frame 15. Time is not wrapped here: 2.5 gives frame 75. A missing or zero-length
    // animation gives frame 0.
    const float frame = duration > 0 ? std::floor(time / duration * frames + 0.5f) : 0;
    spBone_setYDown(1);
    sk->Pose(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    RenderSkeleton(sk->skeleton, colour, alpha);
}

// Draws a copy of the source's skeleton, so the animation, skin and pose asked for here are
// applied to the copy and not to the source.
void CSkeletonSprite::DrawInstance(CSprite* sprite, CInstance* source, const char* animation, const char* skin,
                                   float frame, float x, float y, float xscale, float yscale, float angle,
                                   uint32_t colour, float alpha)
{
    CSkeletonInstance* from = source ? Instance_GetSkeletonInstance(source) : nullptr;
    if (!from) return;
    TempSkeleton sk(new CSkeletonInstance(nullptr));
    sk->CopyFrom(*from);
    UseAnimation(sk.get(), this, animation);
    sk->SetSkin(skin);
    // Runs after SetSkin so that the attachments the source shows now have the last word,
    // including slots it has emptied, which pass null.
    for (const spSlot* s : from->skeleton->slots)
        sk->SetAttachment(s->data->name.c_str(), s->attachment ? s->attachment->name.c_str() : nullptr, false);
    spBone_setYDown(1);
    sk->Pose(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    RenderSkeleton(sk->skeleton, colour, alpha);
}

// Poses a temporary skeleton only for its bounds; no skin is chosen and the skeleton itself is not
// drawn.
void CSkeletonSprite::DrawCollision(CSprite* sprite, const char* animation, float frame, float x, float y,
                                    float xscale, float yscale, float angle, uint32_t)
{
    if (!IsValid()) return;
    TempSkeleton sk(new CSkeletonInstance(this));
    UseAnimation(sk.get(), this, animation);
    spBone_setYDown(1);
    sk->Pose(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    SkeletonBounds_Draw(sk->bounds);
}

namespace {

// Inside when every edge turns the same way round the point (either winding).
bool InsideConvex(const float* v, size_t count, float px, float py)
{
    bool negative = true, positive = true;
    for (size_t k = 0; k < count; ++k) {
        const size_t n = (k + 1) % count;
        // The sign tells which side of the edge the point is on. For triangle (0,0), (4,0), (0,4)
        // and point (1,1) the values are 4, 8 and 4, so it is inside. A point exactly on an edge
        // gives 0, which clears both flags and counts as outside.
        const float cross = (v[2 * n] - v[2 * k]) * (py - v[2 * k + 1]) - (v[2 * n + 1] - v[2 * k + 1]) * (px - v[2 * k]);
        negative = negative && cross < 0;
        positive = positive && cross > 0;
    }
    return negative || positive;
}

// Tests the slot's shape in world space, so the skeleton must be posed first. Only geometry
// counts: colour, alpha and texture are not looked at. world is a buffer the caller lends so that
// it can be reused between slots.
bool SlotCovers(spSlot* slot, std::vector<float>& world, float px, float py)
{
    spAttachment* a = slot->attachment;
    if (!a) return false;
    if (a->type == SP_ATTACHMENT_REGION) {
        world.resize(8);
        spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(a), slot->bone, world.data(), 0, 2);
        return InsideConvex(world.data(), 4, px, py);
    }
    auto* v = static_cast<spVertexAttachment*>(a);
    // v is not read before this check, because the cast above only holds for attachments with
    // vertices.
    if (a->type != SP_ATTACHMENT_BOUNDING_BOX && a->type != SP_ATTACHMENT_MESH) return false;
    world.resize(size_t(v->worldVerticesLength));
    spVertexAttachment_computeWorldVertices(v, slot, 0, v->worldVerticesLength, world.data(), 0, 2);
    if (a->type == SP_ATTACHMENT_BOUNDING_BOX) return InsideConvex(world.data(), world.size() / 2, px, py);
    const auto* mesh = static_cast<spMeshAttachment*>(a);
    // A mesh need not be convex, so each triangle is tested by itself. A point on an edge shared
    // by two triangles is inside neither.
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
        float tri[6];
        for (int c = 0; c < 3; ++c) {
            tri[2 * c] = world[size_t(mesh->triangles[t + size_t(c)]) * 2];
            tri[2 * c + 1] = world[size_t(mesh->triangles[t + size_t(c)]) * 2 + 1];
        }
        if (InsideConvex(tri, 3, px, py)) return true;
    }
    return false;
}

}  // namespace

// Fills the list with the names of the slots under the point, topmost first. The list is cleared
// before the sprite is checked, so an invalid sprite leaves it empty instead of holding old names.
void CSkeletonSprite::FindSlotsAt(CSprite* sprite, CInstance* inst, const char* animation, const char* skin,
                                  float frame, float x, float y, float xscale, float yscale, float angle, float px,
                                  float py, int32_t list)
{
    DsList_ClearChecked(list);
    CDS_List* out = DsList_Get(list);
    if (!out || !IsValid()) return;
    CSkeletonInstance* sk = inst ? Instance_GetSkeletonInstance(inst) : nullptr;
    TempSkeleton temp;
    if (sk) {
        // The instance's own skeleton is changed only where a name was given; the temporary below
        // always gets an animation and a skin call.
        if (animation) UseAnimation(sk, this, animation);
        if (skin) sk->SetSkin(skin);
    } else {
        temp.reset(new CSkeletonInstance(this));
        sk = temp.get();
        UseAnimation(sk, this, animation);
        sk->SetSkin(skin);
        inst = nullptr;
    }
    SkeletonHold hold(sk);
    DrawingInstance drawing(inst);
    spBone_setYDown(1);
    sk->Pose(frame, x, y, xscale, yscale, angle, inst, sprite);
    std::vector<float> world;
    const spVector<spSlot*>& order = sk->skeleton->drawOrder;
    // Draw order runs from back to front, so it is walked backwards. The decrement inside the test
    // lets an unsigned index reach 0 and stop: three slots are visited as 2, 1, 0.
    for (size_t i = order.size(); i-- > 0;) {
        if (!SlotCovers(order[i], world, px, py)) continue;
        RValue name = RValue_Undefined();
        RValue_SetString(&name, order[i]->data->name.c_str());
        out->Add(&name);
        RValue_Free(&name);
    }
}

// True means the search was carried out, not that a slot was found; the list holds the answer.
// Passing no animation or skin leaves the instance's skeleton as it is set.
bool CSprite::FindSkeletonSlotsAt(CInstance* inst, float px, float py, int32_t list)
{
    if (!Kind().skeletal || !skeleton || !inst) return false;
    CSkeletonInstance* sk = Instance_GetSkeletonInstance(inst);
    const float frames = sk ? sk->GetFrameCount(this, 0) : 0;
    skeleton->FindSlotsAt(this, inst, nullptr, nullptr, Sprite_WrapFrame(inst->imageIndex, frames), inst->x, inst->y,
                          inst->imageXScale, inst->imageYScale, inst->imageAngle, px, py, list);
    return true;
}

// Wraps subImage by a frame count before drawing. The count comes from the drawing instance's
// skeleton, or else from the first animation in the sprite's data, and stays 0 if there is
// neither.
void SkeletonSprite_DrawFrame(CSprite* sprite, float subImage, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha)
{
    if (!sprite->skeleton) return;
    CSkeletonInstance* sk = Draw_SkeletonInstance ? Instance_GetSkeletonInstance(Draw_SkeletonInstance) : nullptr;
    float frames = 0;
    if (sk) {
        frames = sk->GetFrameCount(sprite, 0);
    } else if (const spSkeletonData* data = sprite->skeleton->data; data && !data->animations.empty()) {
        // A count is rate times length in seconds: at 30 frames per second, a 1.5 second animation
        // has 45 frames.
        const float rate = sprite->playbackSpeedType == 1 ? float(g_GameTimer.FramesPerSecond()) : sprite->playbackSpeed;
        frames = rate * data->animations[0]->duration;
    }
    sprite->skeleton->DrawCurrent(sprite, Sprite_WrapFrame(subImage, frames), x, y, xscale, yscale, angle, colour,
                                  alpha);
}

void SkeletonSprite_DrawSimpleFrame(CSprite* sprite, int32_t subImage, float x, float y)
{
    if (!sprite->skeleton) return;
    // The remainder keeps the sign of subImage, so the count is added and the remainder taken
    // again: with 8 frames, -1 gives 7 and 9 gives 1. A count of zero skips the division and
    // passes subImage through.
    const int32_t frame = sprite->frameCount > 0 ? (subImage % sprite->frameCount + sprite->frameCount) % sprite->frameCount
                                                 : subImage;
    sprite->skeleton->DrawCurrent(sprite, float(frame), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
}

// Takes the position and image index from the instance, but scale, angle, colour and alpha from
// the caller.
void SkeletonSprite_DrawInstanceFrame(CSprite* sprite, CInstance* inst, float xscale, float yscale, float angle,
                                      uint32_t colour, float alpha)
{
    if (!sprite->skeleton) return;
    CSkeletonInstance* sk = Instance_GetSkeletonInstance(inst);
    const float frames = sk ? sk->GetFrameCount(sprite, 0) : 0;
    const float frame = Sprite_WrapFrame(Instance_GetImageIndex(inst), frames);
    // DrawCurrent has no instance parameter and finds the skeleton through this global, so it must
    // be set before the call.
    Draw_SkeletonInstance = inst;
    sprite->skeleton->DrawCurrent(sprite, frame, inst->x, inst->y, xscale, yscale, angle, colour, alpha);
    Draw_SkeletonInstance = nullptr;
}
