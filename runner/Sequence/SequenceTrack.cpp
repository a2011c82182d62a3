/*
 * Implements the life of a track: its id, its place in the track table, its tags, links and owned
 * curves, and what it reports to the garbage collector. The constructor enters the track in
 * g_TrackTable, and the destructor, Free, FreeFromCollector and ClearWeakRefs take it out. A link
 * tag is followed by id through that table, so it gives null once the target has left. Keyframe
 * access follows such links to the end of the chain.
 */
#include "runner/Sequence/SequenceTrack.h"

#include "runner/Code/GC.h"
#include "runner/Sequence/AnimCurve.h"

RobinHoodMap<int32_t, CSequenceBaseTrack*>* g_TrackTable = nullptr;

namespace {
// Never reset: a track id names one track for the whole run.
int32_t s_nextTrackId = 0;

// Link chains are data; a cycle must not hang the lookup.
constexpr int kLongestLinkChain = 256;

// The cast needs tags of kind TRACK_TAG_LINK to be created as TagLink; a plain TrackTag of that
// kind would break it.
TagLink* LinkOf(const CSequenceBaseTrack* track)
{
    TrackTag* tag = track->FindTag(TRACK_TAG_LINK);
    return static_cast<TagLink*>(tag);
}

CSequenceBaseTrack* Resolve(TagLink* link)
{
    if (!link) return nullptr;
    // Looked up afresh on each call, so a pointer left in resolved from before the target went is
    // overwritten, not used.
    link->resolved = Track_FindById(link->linkedId);
    return link->resolved;
}

void DeleteTag(TrackTag* tag) { delete tag; }
}  // namespace

CSequenceBaseTrack* Track_FindById(int32_t id)
{
    if (!g_TrackTable) return nullptr;
    CSequenceBaseTrack** found = g_TrackTable->Find(id);
    return found ? *found : nullptr;
}

int32_t Track_NextId() { return s_nextTrackId; }

int32_t Track_CountLive() { return g_TrackTable ? int32_t(g_TrackTable->Used()) : 0; }

// Ids rise by one in the order of construction, and the loader relies on that to turn the file's
// track numbers into ids.
CSequenceBaseTrack::CSequenceBaseTrack(int32_t type) : trackId(s_nextTrackId++), type(type)
{
    kind = OBJECT_KIND_TRACK;
    SequenceClass_Init(this, type == SEQUENCE_TRACK_REAL       ? SEQUENCE_PROTOTYPE_REAL_TRACK
                            : type == SEQUENCE_TRACK_COLOR    ? SEQUENCE_PROTOTYPE_COLOUR_TRACK
                            : type == SEQUENCE_TRACK_CLIPMASK ? SEQUENCE_PROTOTYPE_CLIPMASK_TRACK
                                                              : SEQUENCE_PROTOTYPE_TRACK);
    if (!g_TrackTable) g_TrackTable = new RobinHoodMap<int32_t, CSequenceBaseTrack*>(8);
    g_TrackTable->Insert(trackId, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    ReleaseOwnedCurves();
    if (tags) {
        for (auto& element : *tags) DeleteTag(element.value);
        delete tags;
        tags = nullptr;
    }
    // Sub-tracks are deleted here only when the collector does not manage them; next is read
    // before the delete because it goes with the track.
    if (!GC_ManagesEngineObjects()) {
        for (CSequenceBaseTrack* sub = firstSubTrack; sub;) {
            CSequenceBaseTrack* following = sub->next;
            delete sub;
            sub = following;
        }
    }
    // Whoever deletes the track, the table must not keep it.
    if (g_TrackTable) g_TrackTable->Remove(trackId);
    MEM_FREE(name);
}

void CSequenceBaseTrack::ReleaseOwnedCurves()
{
    for (int32_t i = 0; i < ownedCurveCount; ++i) AnimCurve_Destroy(ownedCurves[i]);
    MEM_FREE(ownedCurves);
    // Cleared so that a second call does nothing: Free and the destructor may both come here.
    ownedCurves = nullptr;
    ownedCurveCount = ownedCurveCapacity = 0;
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < ownedCurveCount; ++i) GC_MarkStackPush(ownedCurves[i], false);
    GC_MarkStackPush(parent, false);
    // Pushing the first sub-track is enough for the whole list, since each track pushes its own
    // next.
    GC_MarkStackPush(firstSubTrack, false);
    GC_MarkStackPush(next, false);
    GC_MarkStackPush(GetKeyframeStore(), false);
    if (TagLink* link = LinkOf(this)) GC_MarkStackPush(Resolve(link), false);
    return true;
}

void CSequenceBaseTrack::Free(bool keepMap)
{
    ReleaseOwnedCurves();
    if (g_TrackTable) g_TrackTable->Remove(trackId);
    CSequenceBaseClass::Free(keepMap);
}

void CSequenceBaseTrack::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    ReleaseOwnedCurves();
    if (g_TrackTable) g_TrackTable->Remove(trackId);
    CSequenceBaseClass::FreeFromCollector(keepMap, deferred);
}

void CSequenceBaseTrack::ClearWeakRefs()
{
    ReleaseOwnedCurves();
    if (g_TrackTable) g_TrackTable->Remove(trackId);
    CSequenceBaseClass::ClearWeakRefs();
}

// With links A to B to C, A and B both give C, and an unlinked track gives itself. An id with no
// live track ends the walk at the last track found; a cycle ends it after 256 hops.
CSequenceBaseTrack* CSequenceBaseTrack::GetLinkEnd()
{
    CSequenceBaseTrack* track = this;
    for (int hops = 0; hops < kLongestLinkChain; ++hops) {
        CSequenceBaseTrack* linked = Resolve(LinkOf(track));
        if (!linked) break;
        track = linked;
    }
    return track;
}

CKeyFrameStore* CSequenceBaseTrack::GetKeyframeStore()
{
    CKeyFrameStore** field = GetLinkEnd()->KeyframeStoreField();
    return field ? *field : nullptr;
}

CKeyFrameStore* CSequenceBaseTrack::GetKeyframeStoreOfKind()
{
    CSequenceBaseTrack* end = GetLinkEnd();
    CKeyFrameStore** field = (end->type == type ? end : this)->KeyframeStoreField();
    return field ? *field : nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() { return Resolve(LinkOf(this)); }

int32_t CSequenceBaseTrack::GetKeyframeCount()
{
    // Differs from GetKeyframeStore on a dead link: that falls back to the track's own store, this
    // counts 0.
    CSequenceBaseTrack* track = this;
    if (LinkOf(this)) {
        track = GetLinkedTrack();
        if (!track) return 0;
    }
    const CKeyFrameStore* store = track->GetKeyframeStore();
    return store ? store->count : 0;
}

void CSequenceBaseTrack::SetTag(TrackTag* tag)
{
    if (!tags) tags = new RobinHoodMap<int32_t, TrackTag*>(8);
    // The old tag is deleted before the new one is stored, so the same object must not be set
    // twice.
    if (TrackTag** old = tags->Find(tag->kind)) {
        DeleteTag(*old);
        *old = tag;
        return;
    }
    tags->Insert(tag->kind, tag);
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const
{
    if (!tags) return nullptr;
    TrackTag* const* found = tags->Find(kind);
    return found ? *found : nullptr;
}

void CSequenceBaseTrack::RemoveTag(int32_t kind)
{
    // The pointer is fetched first because the table entry is gone after Remove. A found tag also
    // proves that tags is not null.
    TrackTag* tag = FindTag(kind);
    if (!tag) return;
    tags->Remove(kind);
    DeleteTag(tag);
}

CSequenceKeyedTrack::CSequenceKeyedTrack(int32_t type) : CSequenceBaseTrack(type), keyframeStore(new CKeyFrameStore())
{
    GC_WriteBarrier(this, keyframeStore);
}

CSequenceKeyedTrack::~CSequenceKeyedTrack() { SequenceObject_DestroyChild(keyframeStore); }

CSequenceClipMaskTrack::~CSequenceClipMaskTrack()
{
    SequenceObject_DestroyChild(maskTrack);
    SequenceObject_DestroyChild(subjectTrack);
}

bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!CSequenceBaseTrack::Mark(bitmap, bitCount)) return false;
    if (LinkOf(this)) return true;
    GC_MarkStackPush(maskTrack, false);
    GC_MarkStackPush(subjectTrack, false);
    return true;
}

void Track_AddOwnedCurve(CSequenceBaseTrack* track, CAnimCurve* curve)
{
    if (track->ownedCurveCount == track->ownedCurveCapacity)
        PointerArray_Grow(track->ownedCurves, track->ownedCurveCapacity);
    track->ownedCurves[track->ownedCurveCount++] = curve;
    GC_WriteBarrier(track, curve);
}

CAnimCurve* Track_FindOwnedCurve(CSequenceBaseTrack* track, int32_t curveId)
{
    // Tests track on every pass, so a null track gives null; null entries are stepped over.
    for (int32_t i = 0; track && i < track->ownedCurveCount; ++i)
        if (track->ownedCurves[i] && track->ownedCurves[i]->id == curveId) return track->ownedCurves[i];
    return nullptr;
}
