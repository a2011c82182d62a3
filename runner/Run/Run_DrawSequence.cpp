#include "runner/Run/Run_DrawSequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Object/Instance.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceTrack.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Sequence/TrackKeys.h"
#include "runner/Sprite/Sprite.h"

namespace {

// The render states a clip mask changes, and the marker of a state a snapshot leaves alone.
constexpr int kClipStates[9] = {GPU_RS_STENCILREF,        GPU_RS_STENCILENABLE,    GPU_RS_STENCILFUNC,
                                GPU_RS_STENCILPASS,       GPU_RS_COLORWRITEENABLE, GPU_RS_ZWRITEENABLE,
                                GPU_RS_ALPHATESTENABLE,   GPU_RS_ALPHATESTREF,     GPU_RS_ALPHATESTFUNC};
constexpr uint32_t kUnchanged = 0xCAFEBABE;
enum : int { kRef, kEnable, kFunc, kPass, kColourWrite, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

// Comparison and stencil operation values of the state table.
constexpr uint32_t kCmpEqual = 3, kCmpGreater = 5, kCmpLessEqual = 4;
constexpr uint32_t kOpIncrement = 7, kOpReplace = 3, kOpZero = 2;

struct Snapshot {
    uint32_t value[9];
};

std::vector<Snapshot> s_snapshots;
Snapshot s_before;

void Apply(const Snapshot& s)
{
    for (int k = 0; k < 9; ++k)
        if (s.value[k] != kUnchanged) GPUState_SetRenderState(kClipStates[k], s.value[k]);
}

void Set(int k, uint32_t v) { GPUState_SetRenderState(kClipStates[k], v); }

void Walk(SequenceDrawTrack* track, float head);

void WalkChildren(SequenceDrawTrack* track, float head)
{
    for (int32_t i = 0; i < track->ChildCount(); ++i)
        if (SequenceDrawTrack* child = track->Child(i)) Walk(child, head);
}

SequenceDrawTrack* ChildOfKind(SequenceDrawTrack* track, int32_t kind)
{
    for (int32_t i = 0; i < track->ChildCount(); ++i) {
        SequenceDrawTrack* child = track->Child(i);
        if (child && child->Kind() == kind) return child;
    }
    return nullptr;
}

void DrawClipMask(SequenceDrawTrack* clip, float head)
{
    SequenceDrawTrack* mask = ChildOfKind(clip, SEQ_TRACK_MASK);
    SequenceDrawTrack* subject = ChildOfKind(clip, SEQ_TRACK_SUBJECT);
    const bool outermost = s_snapshots.empty();
    if (outermost) {
        for (int k = 0; k < 9; ++k) s_before.value[k] = GPUState_GetRenderState(kClipStates[k]);
        Set(kEnable, 1);
    }
    const bool alphaWasOff = s_before.value[kAlphaTest] == 0;
    auto alphaTestOn = [&] {
        if (!alphaWasOff) return;
        Set(kAlphaTest, 1);
        Set(kAlphaRef, 0);
        Set(kAlphaFunc, kCmpGreater);
    };
    // The mask raises the stencil to this level where it draws.
    Snapshot level;
    for (uint32_t& v : level.value) v = kUnchanged;
    level.value[kRef] = uint32_t(s_snapshots.size() + 1);
    level.value[kFunc] = kCmpGreater;
    level.value[kPass] = kOpReplace;
    level.value[kColourWrite] = 0;
    level.value[kDepthWrite] = 0;
    s_snapshots.push_back(level);
    Apply(level);
    alphaTestOn();
    if (mask) WalkChildren(mask, head);

    // The subject draws where the stencil reached this level.
    Set(kPass, kOpIncrement);
    Set(kFunc, outermost ? kCmpLessEqual : kCmpEqual);
    Set(kColourWrite, outermost ? s_before.value[kColourWrite] : 0);
    Set(kDepthWrite, outermost ? s_before.value[kDepthWrite] : 0);
    if (alphaWasOff) {
        Set(kAlphaTest, 0);
        Set(kAlphaRef, s_before.value[kAlphaRef]);
        Set(kAlphaFunc, s_before.value[kAlphaFunc]);
    }
    if (subject) WalkChildren(subject, head);

    // The mask again, taking its level back out of the stencil.
    alphaTestOn();
    Set(kPass, kOpZero);
    Set(kFunc, kCmpEqual);
    Set(kColourWrite, 0);
    Set(kDepthWrite, 0);
    if (mask) WalkChildren(mask, head);

    s_snapshots.pop_back();
    // The enclosing level's snapshot, or outside every mask the states as they were.
    Apply(s_snapshots.empty() ? s_before : s_snapshots.back());
}

void Walk(SequenceDrawTrack* track, float head)
{
    const int32_t kind = track->Kind();
    if (kind >= 3 && kind <= 6) return;
    track->Enter();
    if (kind == SEQ_TRACK_CLIP_MASK) {
        DrawClipMask(track, head);
    } else {
        if (kind != SEQ_TRACK_MASK && kind != SEQ_TRACK_SUBJECT) track->Draw(head);
        WalkChildren(track, head);
    }
    track->Leave();
}

// A track of a playing sequence beside its evaluation node, at the head of the sequence it
// belongs to. The transform is applied to the corners drawn, so that the batch need not break
// for a matrix change per track.
class LiveTrack final : public SequenceDrawTrack {
public:
    LiveTrack(CSequenceBaseTrack* track, const TrackEvalNode* node, const CSequence* sequence, float head,
              float* world)
        : m_track(track), m_node(node), m_sequence(sequence), m_head(head), m_world(world)
    {
    }
    int32_t Kind() const override { return m_track->type; }
    int32_t ChildCount() const override { return int32_t(children.size()); }
    SequenceDrawTrack* Child(int32_t i) const override { return children[size_t(i)].get(); }
    void Enter() override
    {
        std::memcpy(m_saved, m_world, sizeof m_saved);
        if (Kind() != SEQ_TRACK_MASK && Kind() != SEQ_TRACK_SUBJECT)
            Matrix_Multiply(m_world, m_node->localTransform, m_saved);
    }
    void Leave() override { std::memcpy(m_world, m_saved, sizeof m_saved); }
    void Draw(float) override
    {
        if (Kind() == SEQ_TRACK_GRAPHIC) DrawGraphic();
        else if (Kind() == SEQ_TRACK_INSTANCE) DrawInstance();
    }

    std::vector<std::unique_ptr<LiveTrack>> children;

private:
    // The key at the head: its index in the store, or -1.
    int32_t KeyAtHead(CKeyFrameStore* store) const
    {
        return store ? KeyframeStore_FindAt(store, m_head, m_sequence->length) : -1;
    }

    void DrawGraphic() const
    {
        CKeyFrameStore* store = m_track->GetKeyframeStoreOfKind();
        const int32_t k = KeyAtHead(store);
        if (k < 0) return;
        const auto* key = static_cast<const CGraphicTrackKey*>(Keyframe_FirstPayload(store->keyframes[k]));
        CSprite* sprite = key ? Sprite_Get(key->spriteIndex) : nullptr;
        if (!sprite) return;
        const float start = store->times[k].key;
        const float into = std::clamp(m_head, start, start + Keyframe_GetSpan(store, k, m_sequence->length)) - start;
        const int32_t frame = Frame(sprite, into);
        if (frame < 0) return;
        const float w = float(sprite->width), h = float(sprite->height);
        float x[4], y[4];
        const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int c = 0; c < 4; ++c) {
            x[c] = corners[c][0] * m_world[0] + corners[c][1] * m_world[4] + m_world[12];
            y[c] = corners[c][0] * m_world[1] + corners[c][1] * m_world[5] + m_world[13];
        }
        sprite->DrawPos(frame, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], 0xFFFFFF, 1.0f);
    }

    // The frame time into the key shows; the node's image overrides take precedence.
    int32_t Frame(const CSprite* sprite, float into) const
    {
        const int32_t frames = sprite->frameCount;
        if (m_node->overrideFlags & TRACK_OVERRIDE_IMAGE_INDEX)
            return int32_t(std::clamp(m_node->imageIndex, 0.0f, float(std::max(frames - 1, 0))));
        if (frames <= 1 && !sprite->sequence) return 0;
        const float playback = m_sequence->playbackSpeed;
        float frame;
        if ((m_node->overrideFlags & TRACK_OVERRIDE_IMAGE_SPEED) && m_node->integratedImageIndex >= 0)
            frame = m_node->integratedImageIndex;
        else if (sprite->playbackSpeedType == 1)
            frame = into * sprite->playbackSpeed;
        else
            frame = playback != 0 ? into * sprite->playbackSpeed / playback : 0;
        if (const CSequence* own = sprite->sequence) return FrameOfSpriteSequence(own, frame);
        return int32_t(Sprite_WrapFrame(frame, float(frames)));
    }

    // A sprite timed by its own sequence shows the image its frames track holds there.
    static int32_t FrameOfSpriteSequence(const CSequence* own, float position)
    {
        CSequenceBaseTrack* frames = own->firstTrack;
        if (!frames || frames->type != SEQUENCE_TRACK_SPRITE_FRAMES) return 0;
        float direction = 1;
        uint8_t finished = 0, wrapped = 0;
        own->ApplyPlaybackMode(&position, &direction, &finished, &wrapped);
        CKeyFrameStore* store = frames->GetKeyframeStoreOfKind();
        const int32_t k = store ? KeyframeStore_FindAt(store, position, own->length) : -1;
        const auto* key =
            k < 0 ? nullptr : static_cast<const CSpriteFramesTrackKey*>(Keyframe_FirstPayload(store->keyframes[k]));
        return key ? key->imageIndex : -1;
    }

    // The driver placed the instance in the room already.
    void DrawInstance() const
    {
        CInstance* instance = m_node->drivenA >= 0 && g_InstanceMap ? g_InstanceMap->Find(m_node->drivenA) : nullptr;
        if (instance && instance->IsLive() && (instance->instanceFlags & INSTANCE_VISIBLE) && instance->object)
            Room_DrawInstance(instance);
    }

    CSequenceBaseTrack* m_track;
    const TrackEvalNode* m_node;
    const CSequence* m_sequence;
    float m_head;
    float* m_world;
    float m_saved[16];
};

using LiveTracks = std::vector<std::unique_ptr<LiveTrack>>;

// Where a sequence key puts the nested sequence's head: the time into the key, at the nested
// sequence's speed, under its playback mode.
float NestedHead(CSequenceBaseTrack* track, const CSequence* outer, const CSequence* nested, float head)
{
    CKeyFrameStore* store = track->GetKeyframeStoreOfKind();
    const int32_t k = store ? KeyframeStore_FindAt(store, head, outer->length) : -1;
    if (k < 0) return 0;
    const float start = store->times[k].key;
    float local = std::clamp(head, start, start + Keyframe_GetSpan(store, k, outer->length)) - start;
    if (outer->playbackSpeed != 0)
        local *= outer->playbackSpeedType == 0 ? nested->playbackSpeed / outer->playbackSpeed : nested->playbackSpeed;
    float direction = 1;
    uint8_t finished = 0, wrapped = 0;
    nested->ApplyPlaybackMode(&local, &direction, &finished, &wrapped);
    return local;
}

// The drawable tracks of a list beside the nodes the evaluation made for them: parameter and
// disabled tracks have none, invisible ones keep theirs but draw nothing.
void Gather(LiveTracks* out, CSequenceBaseTrack* first, const TrackEvalNode* node, const CSequence* sequence,
            float head, float* world)
{
    for (CSequenceBaseTrack* track = first; track; track = track->next) {
        if (Track_IsParameter(track) || !track->IsEnabled()) continue;
        const TrackEvalNode* mine = node;
        node = node ? node->next : nullptr;
        // A tree out of step with the tracks (changed since the last update) draws nothing here.
        if (!mine || mine->track != track || !track->IsVisible()) continue;
        auto live = std::make_unique<LiveTrack>(track, mine, sequence, head, world);
        if (track->type == SEQUENCE_TRACK_SEQUENCE) {
            if (const CSequence* nested = mine->nestedSequence)
                Gather(&live->children, nested->firstTrack, mine->firstChild, nested,
                       NestedHead(track, sequence, nested, head), world);
        } else {
            Gather(&live->children, track->firstSubTrack, mine->firstChild, sequence, head, world);
        }
        out->push_back(std::move(live));
    }
}

}  // namespace

void Room_DrawSequenceElement(FloatRect, const CLayer* layer, const LayerSequenceElement* element)
{
    const CSequenceInstance* instance = element ? Sequence_GetInstance(element->instanceId) : nullptr;
    const CSequence* sequence = instance ? Sequence_Get(instance->sequenceId) : nullptr;
    if (!sequence || !instance->activeTracks) return;
    // Placed as its playback places what it drives: less its origin, scaled, turned, at the
    // element (plus its layer's offset).
    float world[16];
    Matrix_SetIdentity(world);
    TrackEvalNode_BuildLocalTransform(world, element->x + (layer ? layer->x : 0), element->y + (layer ? layer->y : 0),
                                      element->xscale, element->yscale, element->angle, sequence->xorigin,
                                      sequence->yorigin);
    LiveTracks tracks;
    Gather(&tracks, sequence->firstTrack, instance->activeTracks, sequence, instance->headPosition, world);
    std::vector<SequenceDrawTrack*> walk;
    for (auto& t : tracks) walk.push_back(t.get());
    Sequence_DrawTracks(walk.data(), int32_t(walk.size()), instance->headPosition);
}

void Sequence_DrawTracks(SequenceDrawTrack* const* tracks, int32_t count, float head)
{
    // A script error in an instance's Draw event must not leave later drawing inside a mask.
    struct Unwind {
        size_t depth = s_snapshots.size();
        ~Unwind()
        {
            if (s_snapshots.size() <= depth) return;
            s_snapshots.resize(depth);
            Apply(s_snapshots.empty() ? s_before : s_snapshots.back());
        }
    } unwind;
    for (int32_t i = 0; i < count; ++i)
        if (tracks[i]) Walk(tracks[i], head);
}

int32_t Sequence_ClipMaskDepth() { return int32_t(s_snapshots.size()); }

int32_t Sequence_FindKey(const SequenceKeySpan* keys, int32_t count, float position, float sequenceLength)
{
    if (count <= 0) return -1;
    auto end = [&](int32_t k) {
        if (!keys[k].stretch) return keys[k].start + keys[k].length;
        return k + 1 < count ? keys[k + 1].start : std::numeric_limits<float>::infinity();
    };
    // The last key starting at or before the position.
    int32_t lo = 0, hi = count - 1, found = -1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (keys[mid].start <= position) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (found >= 0 && position < end(found)) return found;
    if (position == sequenceLength && end(count - 1) == sequenceLength) return count - 1;
    return -1;
}
