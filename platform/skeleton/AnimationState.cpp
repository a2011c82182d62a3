// Timelines sampled into a skeleton, and tracks that play animations with cross-fades.
#include <cmath>

#include "platform/skeleton/Skeleton.h"

namespace {

// Events of at most this many whole passes are reported by one apply; a step longer than that
// is a jump, not play.
constexpr int kMaxPassesPerApply = 64;

// The last frame at or before `time`, or -1 before the first.
int FrameAt(const spTimeline& t, float time)
{
    // Frames lie flat in one array, the time first and its values after it. With two values per
    // frame the stride is 3, so frame 2 starts at index 6.
    int stride = 1 + t.valuesPerFrame, n = t.frameCount();
    // Binary search, which relies on frame times being in ascending order. For times 0, 1, 2 and a
    // query of 1.5 it settles on frame 1. Among equal times the last one wins.
    int lo = 0, hi = n - 1, found = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (t.frames[size_t(mid * stride)] <= time) found = mid, lo = mid + 1;
        else hi = mid - 1;
    }
    return found;
}

// Value `v` of the timeline at `time` (the first frame's before it starts).
float Sample(const spTimeline& t, int frame, float time, int v, bool angle)
{
    int stride = 1 + t.valuesPerFrame;
    // The timeline must have at least one frame here; spAnimation_apply skips empty ones before
    // sampling.
    if (frame < 0) return t.frames[size_t(1 + v)];
    size_t at = size_t(frame * stride);
    float value = t.frames[at + 1 + size_t(v)];
    // A stepped frame holds its value until the next key, and the last frame holds for good
    // because there is nothing to blend towards.
    if (t.stepped[size_t(frame)] || frame + 1 >= t.frameCount()) return value;
    float t0 = t.frames[at], t1 = t.frames[at + size_t(stride)];
    float next = t.frames[at + size_t(stride) + 1 + size_t(v)];
    float diff = next - value;
    // Brings the difference into -180 to 180 so that the turn takes the short way. From 350 to 10
    // the raw difference is -340; adding 360 makes it 20, and halfway gives 360 rather than 180.
    if (angle) diff -= 360 * std::floor(diff / 360 + 0.5f);
    // Two frames at the same time would divide by zero, so the earlier value is returned.
    return t1 > t0 ? value + diff * (time - t0) / (t1 - t0) : value;
}

float Mix(float from, float to, float alpha) { return from + (to - from) * alpha; }

// Blends along the shorter arc. The result is not wrapped back into one turn, so it may lie
// outside 0 to 360.
float MixAngle(float from, float to, float alpha)
{
    float diff = to - from;
    diff -= 360 * std::floor(diff / 360 + 0.5f);
    return from + diff * alpha;
}

// Appends events whose key lies after lastTime and up to and including time. The half-open range
// lets consecutive steps meet at a key without reporting it twice. Times are read at index i
// directly, so an event timeline has no values between its times. The pointers refer to events
// inside the timeline and are valid as long as it is.
void CollectEvents(const spTimeline& t, float lastTime, float time, spVector<spEvent*>* events)
{
    for (int i = 0; i < t.frameCount(); ++i) {
        float key = t.frames[size_t(i)];
        // Keys at the very start fire on the first collection (lastTime -1).
        if (key > lastTime && key <= time) events->push_back(const_cast<spEvent*>(&t.events[size_t(i)]));
    }
}

} // namespace

// The first event timeline is the one reported; events in a later one would not be collected.
const spTimeline* spAnimation_findEventTimeline(const spAnimation* animation)
{
    for (const spTimeline& t : animation->timelines)
        if (t.type == SP_TIMELINE_EVENT) return &t;
    return nullptr;
}

// Poses the skeleton at `time` and, if `events` is given, gathers the event keys passed since
// lastTime. Alpha is the share of the new pose: 0 leaves blended values as they are, 1 replaces
// them. Timelines are applied in list order over whatever pose the skeleton already has.
void spAnimation_apply(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, bool loop,
                       spVector<spEvent*>* events, float alpha)
{
    float duration = animation->duration;
    if (loop && duration > 0) {
        float wrapped = std::fmod(time, duration);
        // fmod keeps the sign of its input, so a negative time is moved up into the pass.
        if (wrapped < 0) wrapped += duration;
        // A negative lastTime marks a first collection and must stay negative, or a key at 0 would
        // be missed.
        float lastWrapped = lastTime < 0 ? lastTime : std::fmod(lastTime, duration);
        if (events && time >= lastTime) {
            // Every key between the two times, a whole pass per loop crossed.
            float passes = std::floor(time / duration) - (lastTime < 0 ? 0 : std::floor(lastTime / duration));
            if (const spTimeline* t = spAnimation_findEventTimeline(animation)) {
                // No wrap was crossed, so one range covers the step.
                if (passes <= 0) {
                    CollectEvents(*t, lastWrapped, wrapped, events);
                } else {
                    // First the rest of the old pass, then the whole passes between, then the
                    // start of the current one. With duration 2, lastTime 1.5 and time 5, passes
                    // is 2: keys in (1.5, 2], one full pass, then keys from 0 to 1. The cap limits
                    // the middle loop to 63 rounds.
                    CollectEvents(*t, lastWrapped, duration, events);
                    for (int p = 1; p < int(std::fmin(passes, float(kMaxPassesPerApply))); ++p) CollectEvents(*t, -1, duration, events);
                    // Keys at 0 of the new pass are on this side of the wrap.
                    CollectEvents(*t, -1, wrapped, events);
                }
            }
        }
        time = wrapped;
    } else {
        // Without looping the times are used unwrapped. A step backwards reports no events, here
        // or in the looping case.
        if (events && time >= lastTime)
            if (const spTimeline* t = spAnimation_findEventTimeline(animation)) CollectEvents(*t, lastTime, time, events);
    }
    for (const spTimeline& t : animation->timelines) {
        if (t.frameCount() == 0) continue;
        int frame = FrameAt(t, time);
        switch (t.type) {
        case SP_TIMELINE_ROTATE: {
            spBone* bone = skeleton->bones[size_t(t.target)];
            // Rotation keys are offsets from the setup pose: a setup rotation of 30 with a key of
            // 15 aims at 45.
            float r = bone->data->rotation + Sample(t, frame, time, 0, true);
            bone->rotation = MixAngle(bone->rotation, r, alpha);
            break;
        }
        case SP_TIMELINE_TRANSLATE:
        case SP_TIMELINE_SCALE:
        case SP_TIMELINE_SHEAR: {
            spBone* bone = skeleton->bones[size_t(t.target)];
            float x = Sample(t, frame, time, 0, false), y = Sample(t, frame, time, 1, false);
            if (t.type == SP_TIMELINE_TRANSLATE) {
                bone->x = Mix(bone->x, bone->data->x + x, alpha);
                bone->y = Mix(bone->y, bone->data->y + y, alpha);
            } else if (t.type == SP_TIMELINE_SCALE) {
                // Scale keys multiply the setup scale, so a key of 1 means the setup size, whereas
                // translate and shear keys are added.
                bone->scaleX = Mix(bone->scaleX, bone->data->scaleX * x, alpha);
                bone->scaleY = Mix(bone->scaleY, bone->data->scaleY * y, alpha);
            } else {
                bone->shearX = Mix(bone->shearX, bone->data->shearX + x, alpha);
                bone->shearY = Mix(bone->shearY, bone->data->shearY + y, alpha);
            }
            break;
        }
        case SP_TIMELINE_COLOR: {
            spColor& c = skeleton->slots[size_t(t.target)]->color;
            float* parts[4] = {&c.r, &c.g, &c.b, &c.a};
            // Colour keys are absolute: the slot's setup colour plays no part.
            for (int v = 0; v < 4; ++v) *parts[v] = Mix(*parts[v], Sample(t, frame, time, v, false), alpha);
            break;
        }
        case SP_TIMELINE_ATTACHMENT: {
            // An attachment cannot blend: it switches once the fade is half way.
            if (alpha < 0.5f) break;
            spSlot* slot = skeleton->slots[size_t(t.target)];
            // Before the first key the slot shows its setup attachment. An empty name empties the
            // slot.
            const spString& name = frame < 0 ? slot->data->attachmentName : t.attachmentNames[size_t(frame)];
            slot->attachment = name.empty() ? nullptr
                                            : spSkeleton_getAttachmentForSlotIndex(skeleton, t.target, name.c_str());
            break;
        }
        case SP_TIMELINE_EVENT: break;
        }
    }
}

spAnimationStateData* spAnimationStateData_create(spSkeletonData* data)
{
    spAnimationStateData* stateData = spNew<spAnimationStateData>();
    stateData->skeletonData = data;
    return stateData;
}

void spAnimationStateData_dispose(spAnimationStateData* data) { spDelete(data); }

void spAnimationStateData_setMix(spAnimationStateData* data, const spAnimation* from, const spAnimation* to,
                                 float duration)
{
    // The pair is ordered, so the fade from A to B is separate from B to A. Setting a pair again
    // overwrites its duration.
    data->mixes[{from, to}] = duration;
}

void spAnimationStateData_setMixByName(spAnimationStateData* data, const char* from, const char* to, float duration)
{
    const spAnimation* a = spSkeletonData_findAnimation(data->skeletonData, from);
    const spAnimation* b = spSkeletonData_findAnimation(data->skeletonData, to);
    // An unknown name on either side leaves the table unchanged and reports nothing.
    if (a && b) spAnimationStateData_setMix(data, a, b, duration);
}

float spAnimationStateData_getMix(const spAnimationStateData* data, const spAnimation* from, const spAnimation* to)
{
    auto it = data->mixes.find(std::pair<const spAnimation*, const spAnimation*>(from, to));
    // A stored duration of 0 counts as set and wins over defaultMix, which makes that change
    // immediate.
    return it == data->mixes.end() ? data->defaultMix : it->second;
}

namespace {

void Notify(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event = nullptr)
{
    if (state->listener) state->listener(state, type, entry, event);
}

// Ends an entry and the chain it is fading from, with an END and then a DISPOSE notice for each. A
// null entry is accepted. While an apply is running the memory is parked in `disposed`, because
// ApplyEntry and its caller may still be using the pointer when a listener clears the track.
void DisposeEntry(spAnimationState* state, spTrackEntry* entry)
{
    while (entry) {
        // Read before the entry can be freed below.
        spTrackEntry* from = entry->mixingFrom;
        Notify(state, SP_ANIMATION_END, entry);
        Notify(state, SP_ANIMATION_DISPOSE, entry);
        if (state->applying) state->disposed.push_back(entry);
        else spDelete(entry);
        entry = from;
    }
}

} // namespace

spAnimationState* spAnimationState_create(spAnimationStateData* data)
{
    spAnimationState* state = spNew<spAnimationState>();
    state->data = data;
    return state;
}

void spAnimationState_dispose(spAnimationState* state)
{
    if (!state) return;
    state->listener = nullptr; // nobody listens to a state going away
    for (spTrackEntry* entry : state->tracks) DisposeEntry(state, entry);
    // Holds entries only if the state was disposed while `applying` was above zero; otherwise
    // DisposeEntry has already freed them.
    for (spTrackEntry* entry : state->disposed) spDelete(entry);
    spDelete(state);
}

spTrackEntry* spAnimationState_setAnimation(spAnimationState* state, int trackIndex, spAnimation* animation, int loop)
{
    // Track indices run from 0 to 1000. The limit matters because the vector grows to the index,
    // with empty tracks as null.
    if (!animation || trackIndex < 0 || trackIndex > 1000) return nullptr;
    if (size_t(trackIndex) >= state->tracks.size()) state->tracks.resize(size_t(trackIndex) + 1, nullptr);
    spTrackEntry* current = state->tracks[size_t(trackIndex)];
    spTrackEntry* entry = spNew<spTrackEntry>();
    entry->animation = animation;
    entry->trackIndex = trackIndex;
    entry->loop = loop != 0;
    if (current) {
        // Only the latest animation fades out; older fades end now.
        DisposeEntry(state, current->mixingFrom);
        current->mixingFrom = nullptr;
        entry->mixDuration = spAnimationStateData_getMix(state->data, current->animation, animation);
        // With a fade, the old entry stays alive as mixingFrom until spAnimationState_update
        // finishes it. Without one it ends right here, before the new entry starts.
        if (entry->mixDuration > 0) {
            Notify(state, SP_ANIMATION_INTERRUPT, current);
            entry->mixingFrom = current;
        } else {
            DisposeEntry(state, current);
        }
    }
    state->tracks[size_t(trackIndex)] = entry;
    // Sent after the track holds the new entry, so a listener that asks for the current one gets
    // it.
    Notify(state, SP_ANIMATION_START, entry);
    return entry;
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* state, int trackIndex, const char* name, int loop)
{
    return spAnimationState_setAnimation(state, trackIndex, spSkeletonData_findAnimation(state->data->skeletonData, name),
                                         loop);
}

void spAnimationState_clearTrack(spAnimationState* state, int trackIndex)
{
    if (trackIndex < 0 || size_t(trackIndex) >= state->tracks.size()) return;
    spTrackEntry* entry = state->tracks[size_t(trackIndex)];
    // Emptied before the notices go out, so a listener sees the track as already clear.
    state->tracks[size_t(trackIndex)] = nullptr;
    DisposeEntry(state, entry);
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* state, int trackIndex)
{
    if (trackIndex < 0 || size_t(trackIndex) >= state->tracks.size()) return nullptr;
    return state->tracks[size_t(trackIndex)];
}

// Moves the clocks forward and ends finished fades; the skeleton is not touched until
// spAnimationState_apply.
void spAnimationState_update(spAnimationState* state, float delta)
{
    for (spTrackEntry* entry : state->tracks) {
        if (!entry) continue;
        entry->trackTime += delta;
        if (spTrackEntry* from = entry->mixingFrom) {
            // The outgoing animation keeps playing during its fade instead of freezing.
            from->trackTime += delta;
            entry->mixTime += delta;
            if (entry->mixTime >= entry->mixDuration) {
                // Unlinked first, so the entry no longer points at one that is ended and possibly
                // freed.
                entry->mixingFrom = nullptr;
                DisposeEntry(state, from);
            }
        }
    }
}

namespace {

// Applies one entry, then tells the listener what was passed. Events are gathered first and sent
// after the pose is set and animationLast is updated, with COMPLETE ahead of them.
void ApplyEntry(spAnimationState* state, spTrackEntry* entry, spSkeleton* skeleton, float alpha)
{
    spVector<spEvent*> events;
    float time = entry->trackTime;
    float last = entry->animationLast;
    spAnimation_apply(entry->animation, skeleton, last, time, entry->loop, &events, alpha);
    float duration = entry->animation->duration;
    // A loop completes when the whole-pass number rises, and a step over several passes still
    // sends one notice. With duration 2, going from 1.5 to 5 moves the number from 0 to 2 and
    // notifies once. A negative `last`, the first apply, never completes.
    if (entry->loop && duration > 0 && last >= 0 && std::floor(time / duration) > std::floor(last / duration))
        Notify(state, SP_ANIMATION_COMPLETE, entry);
    else if (!entry->loop && last < duration && time >= duration && last >= 0)
        Notify(state, SP_ANIMATION_COMPLETE, entry);
    entry->animationLast = time;
    for (spEvent* event : events) Notify(state, SP_ANIMATION_EVENT, entry, event);
}

} // namespace

int spAnimationState_apply(spAnimationState* state, spSkeleton* skeleton)
{
    int applied = 0;
    // A counter rather than a flag: if a listener applies the same state again, the inner call
    // must not free entries the outer one still uses.
    ++state->applying;
    // Listeners may set or clear tracks; walk by index and re-read each slot.
    for (size_t i = 0; i < state->tracks.size(); ++i) {
        spTrackEntry* entry = state->tracks[i];
        if (!entry) continue;
        float alpha = entry->alpha;
        if (spTrackEntry* from = entry->mixingFrom) {
            // The outgoing pose goes down first, and the new one is blended over it by its share
            // of the fade.
            ApplyEntry(state, from, skeleton, from->alpha);
            // A listener may have replaced the entry or its fade during that call. The track is
            // then left until the next apply and not counted.
            if (state->tracks[i] != entry || entry->mixingFrom != from) continue;
            // With mixTime 0.1 and mixDuration 0.4 the new animation gets a quarter of its own
            // alpha.
            alpha *= entry->mixDuration > 0 ? std::fmin(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
        }
        ApplyEntry(state, entry, skeleton, alpha);
        ++applied;
    }
    if (--state->applying == 0) {
        for (spTrackEntry* entry : state->disposed) spDelete(entry);
        state->disposed.clear();
    }
    return applied;
}
