#include "runner/Room/Room_LayerAnimation.h"

#include <cmath>

#include "platform/skeleton/Skeleton.h"
#include "runner/Background/Background.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_Sequence.h"

namespace {

// The frames an element's animation wraps at: none without a sprite, the first animation's for
// a skeleton (one while its skeleton did not load).
float FrameCount(const CSprite* sprite)
{
    if (!sprite) return 0.0f;
    if (!sprite->Kind().skeletal) return float(sprite->frameCount);
    const CSkeletonSprite* s = sprite->skeleton.get();
    if (!s || !s->data) return 1.0f;
    if (s->data->animations.empty()) return 0.0f;
    return Skeleton_Rate(sprite, true) * s->data->animations[0]->duration;
}

// Speed type 1 counts frames per step, any other frames per second of game time; the index then
// wraps once, so an index set far out of range comes back over several steps.
void Advance(float* index, float speed, int32_t speedType, int32_t spriteIndex, double fps)
{
    if (speedType == 1) *index += speed;
    else if (fps != 0.0) *index = float(*index + speed / fps);
    const float count = FrameCount(Sprite_Get(spriteIndex));
    if (*index >= count) *index -= count;
    else if (*index < 0.0f) *index += count;
}

// A sprite that a sequence of its own times: the element's head moves at the sprite's speed,
// the frame is the key under the head, and the message keys passed on the way are queued.
void AdvanceHead(LayerSpriteElement* e, const CSprite* sprite, double fps)
{
    CSequence* sequence = sprite->sequence;
    double step = double(sprite->playbackSpeed) * e->headDirection * e->imageSpeed;
    if (sprite->playbackSpeedType == 0) step = fps != 0.0 ? step / fps : 0.0;
    const float previous = e->headPosition;
    e->headPosition = float(e->headPosition + step);
    uint8_t finished = 0, wrapped = 0;
    sequence->ApplyPlaybackMode(&e->headPosition, &e->headDirection, &finished, &wrapped);
    e->imageIndex = Sprite_FrameKeyAt(sprite, e->headPosition);
    if (step != 0.0 && sequence->messageEvents && sequence->messageEvents->count > 0)
        sequence->QueueCrossedEvents(e->id, fps, e->imageSpeed, e->headDirection, previous, e->headPosition);
}

// A tileset without a frame length, without frames or a game speed of 0 would make the frame
// infinite or NaN: the map then stays at frame 0.
void AdvanceTilemap(LayerTilemapElement* map, double fps)
{
    const CBackground* tileset = Background_Get(map->tileset);
    if (!tileset) return;
    if (tileset->frameValue == 0 || tileset->framesPerTile < 1 || fps == 0.0) {
        map->frame = 0.0f;
        return;
    }
    const double frame = double(map->frame) + 1000000.0 / double(tileset->frameValue) / fps;
    map->frame = float(std::fmod(frame, double(tileset->framesPerTile)));
}

bool IsDeactivatedInstance(const LayerElement* e)
{
    if (e->kind != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* i = static_cast<const LayerInstanceElement*>(e)->instance;
    return i && (i->instanceFlags & INSTANCE_DEACTIVATED);
}

}  // namespace

void Room_UpdateLayerAnimations(CRoom* room)
{
    if (!room || !Room_UsesLayers()) return;
    const double fps = g_GameTimer.FramesPerSecond();
    for (CLayer* layer = room->layers; layer; layer = layer->next) {
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        // Deactivated instances sit at the tail: what follows the first of them stays still.
        for (LayerElement* e = layer->first; e && !IsDeactivatedInstance(e); e = e->next) {
            if (e->kind == LAYER_ELEMENT_BACKGROUND) {
                LayerBackground* b = static_cast<LayerBackgroundElement*>(e)->background;
                if (b) Advance(&b->imageIndex, b->imageSpeed, b->speedType, b->sprite, fps);
            } else if (e->kind == LAYER_ELEMENT_SPRITE) {
                auto* s = static_cast<LayerSpriteElement*>(e);
                const CSprite* sprite = Sprite_Get(s->sprite);
                if (sprite && sprite->sequence) AdvanceHead(s, sprite, fps);
                else Advance(&s->imageIndex, s->imageSpeed, s->speedType, s->sprite, fps);
            } else if (e->kind == LAYER_ELEMENT_TILEMAP) {
                AdvanceTilemap(static_cast<LayerTilemapElement*>(e), fps);
            }
        }
    }
}
