/*
 * Draws sequence tracks depth first, using the stencil buffer for clip masks, and finds the key
 * covering a position. Walk draws a track and then its children, but hands a clip mask to
 * DrawClipMask, which walks the mask, the subject and the mask again. The number of entries in
 * s_snapshots is the nesting level, and s_before keeps the render states found by the outermost
 * mask until it ends.
 */
#include "runner/Room/Room_DrawSequence.h"

#include <cmath>
#include <limits>
#include <vector>

#include "runner/Graphics/GPUState.h"

namespace {

// The render states a clip mask changes, and the marker of a state a snapshot leaves alone.
constexpr int kClipStates[9] = {GPU_RS_STENCILREF,        GPU_RS_STENCILENABLE,    GPU_RS_STENCILFUNC,
                                GPU_RS_STENCILPASS,       GPU_RS_COLORWRITEENABLE, GPU_RS_ZWRITEENABLE,
                                GPU_RS_ALPHATESTENABLE,   GPU_RS_ALPHATESTREF,     GPU_RS_ALPHATESTFUNC};
constexpr uint32_t kUnchanged = 0xCAFEBABE;
// Indexes into both kClipStates and Snapshot::value, so the order must match that of kClipStates.
enum : int { kRef, kEnable, kFunc, kPass, kColourWrite, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

// Comparison and stencil operation values of the state table.
constexpr uint32_t kCmpEqual = 3, kCmpGreater = 5, kCmpLessEqual = 4;
constexpr uint32_t kOpIncrement = 7, kOpReplace = 3, kOpZero = 2;

struct Snapshot {
    uint32_t value[9];
};

// One entry per open clip mask, the innermost last.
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
    // Either child may be missing. Its walk is then skipped, but the states are still set and
    // restored.
    SequenceDrawTrack* mask = ChildOfKind(clip, SEQ_TRACK_MASK);
    SequenceDrawTrack* subject = ChildOfKind(clip, SEQ_TRACK_SUBJECT);
    const bool outermost = s_snapshots.empty();
    if (outermost) {
        // Read only at the outermost level; further in, the states are already those of a mask.
        for (int k = 0; k < 9; ++k) s_before.value[k] = GPUState_GetRenderState(kClipStates[k]);
        Set(kEnable, 1);
    }
    const bool alphaWasOff = s_before.value[kAlphaTest] == 0;
    // Without an alpha test fully transparent pixels would mark the stencil too. Greater than 0
    // drops them. A test the caller had on is left as it is.
    auto alphaTestOn = [&] {
        if (!alphaWasOff) return;
        Set(kAlphaTest, 1);
        Set(kAlphaRef, 0);
        Set(kAlphaFunc, kCmpGreater);
    };
    // The mask raises the stencil to this level where it draws.
    Snapshot level;
    for (uint32_t& v : level.value) v = kUnchanged;
    // Counted before the push: 1 for the outermost mask, 2 for one inside it.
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
    // The subject is drawn with the caller's alpha settings, not those the mask needed.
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

    // Popped before restoring, so back() is the enclosing mask.
    s_snapshots.pop_back();
    // The enclosing level's snapshot, or outside every mask the states as they were.
    Apply(s_snapshots.empty() ? s_before : s_snapshots.back());
}

void Walk(SequenceDrawTrack* track, float head)
{
    const int32_t kind = track->Kind();
    // These kinds are skipped together with everything below them.
    if (kind >= 3 && kind <= 6) return;
    if (kind == SEQ_TRACK_CLIP_MASK) {
        DrawClipMask(track, head);
        return;
    }
    // Mask and subject tracks only group others: their children are drawn, they themselves are
    // not.
    if (kind != SEQ_TRACK_MASK && kind != SEQ_TRACK_SUBJECT) track->Draw(head);
    WalkChildren(track, head);
}

}  // namespace

void Sequence_DrawTracks(SequenceDrawTrack* const* tracks, int32_t count, float head)
{
    for (int32_t i = 0; i < count; ++i)
        if (tracks[i]) Walk(tracks[i], head);
}

int32_t Sequence_ClipMaskDepth() { return int32_t(s_snapshots.size()); }

int32_t Sequence_FindKey(const SequenceKeySpan* keys, int32_t count, float position, float sequenceLength)
{
    if (count <= 0) return -1;
    // A stretched key lasts until the next one starts, and without end if it is the last.
    auto end = [&](int32_t k) {
        if (!keys[k].stretch) return keys[k].start + keys[k].length;
        return k + 1 < count ? keys[k + 1].start : std::numeric_limits<float>::infinity();
    };
    // The last key starting at or before the position.
    int32_t lo = 0, hi = count - 1, found = -1;
    // Needs keys sorted by ascending start.
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (keys[mid].start <= position) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // The end is exclusive. With keys over 0 to 10 and 20 to 30, position 15 finds the first but
    // lies past its end, so the answer is -1.
    if (found >= 0 && position < end(found)) return found;
    // At the very end of the sequence the exclusive end would find nothing. A last key from 0 to
    // 60 in a sequence of length 60 still counts at 60.
    if (position == sequenceLength && end(count - 1) == sequenceLength) return count - 1;
    return -1;
}
