#pragma once
// Keyframe stores: a track's (or a sequence's event) keyframes sorted by the frame where they
// start, and the two questions playback asks of them: which keyframe lies under the head, and
// which keyframes the head crossed since the previous frame.
#include <cstdint>

#include "runner/Platform/RobinHoodMap.h"
#include "runner/Sequence/CacheStamp.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/Sequence/TrackKeys.h"

using KeyframeChannelMap = RobinHoodMap<int32_t, CTrackKeyBase*>;

class Keyframe final : public CSequenceBaseClass {
public:
    Keyframe();
    // Drops the channel map (KeyframeChannels_Drop).
    ~Keyframe() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void RefreshModified() override;

    float key = 0;
    float length = 0;
    uint8_t stretch = 0;
    uint8_t disabled = 0;
    KeyframeChannelMap* channels;
};

class IKeyframeStore : public CSequenceBaseClass {
public:
    IKeyframeStore();
    virtual int32_t KeyframeCount() const = 0;
    virtual bool FindKeyframesInRange(int32_t mode, float stepReciprocal, float length, float previousHead,
                                      float newHead, float direction, int32_t first[2], int32_t last[2], bool boundary,
                                      bool wrapped) = 0;
};

// A keyframe's times, kept beside the keyframe pointers so that searches read one block.
struct KeyframeTime {
    float key;
    // How far the keyframe lasts for the head: its length, up to the next key when it
    // stretches, for ever for a last stretching one.
    float cover;
    float length;
    uint32_t stretch;
};

class CKeyFrameStore final : public IKeyframeStore {
public:
    // Makes the store's modification mark, which its keyframes and payloads join.
    CKeyFrameStore();
    ~CKeyFrameStore() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void RefreshModified() override;
    int32_t KeyframeCount() const override { return count; }
    bool FindKeyframesInRange(int32_t mode, float stepReciprocal, float length, float previousHead, float newHead,
                              float direction, int32_t first[2], int32_t last[2], bool boundary,
                              bool wrapped) override;

    // Changed through Keyframe_Add and KeyframeStore_Replace, which keep times in step and the
    // keys in order; a keyframe retimed by a script is put back in order by the next lookup.
    Keyframe** keyframes = nullptr;
    KeyframeTime* times = nullptr;
    // The keys alone, in the same block as times: searches over many keys touch a quarter of
    // the cache lines.
    float* keys = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    // No keyframe lasts past the next key: at most one covers any position.
    bool disjoint = true;
    // Every key below the next (no key is NaN): searches may start from an earlier answer.
    bool ascending = true;
    // Every keyframe and payload below raises this store's mark when marked modified, so a
    // refresh reads the mark instead of walking them. Cleared for good once a payload of
    // another store's group is added (its edits raise that mark only). Payloads are entered
    // through Keyframe_Add, which has them join.
    bool markCoversAll = true;
    // The modified stamp at which keys and times were last known in order and in step.
    int32_t sortedStamp = -1;
    // The last answer of a search over rising keys, where the next search looks first. Any
    // value is safe: it is checked against the keys before use.
    mutable int32_t hint = 0;
};

// The store's one member, "keyframes": a property bound to it, read and written as a track's.
void KeyframeStore_AddKeyframesMember(CKeyFrameStore* store);
// Frees a channel map; its payloads are the collector's, or die now while it does not manage
// engine objects.
void KeyframeChannels_Drop(KeyframeChannelMap* channels);
// False (and nothing changes, the map stays the caller's) when a keyframe has that key.
bool Keyframe_Add(CKeyFrameStore* store, float key, float length, bool stretch, bool disabled,
                  KeyframeChannelMap* channels);
// The keyframe-array setter's storage step: the store holds the array's keyframes (checked to
// be keyframes), stably sorted by key. Keyframes it drops die now while the collector does not
// manage engine objects.
struct RefDynamicArrayOfRValue;
void KeyframeStore_Replace(CKeyFrameStore* store, const RefDynamicArrayOfRValue* array);
// Sorts the keys again (stably) and rebuilds the times when a keyframe was edited since the
// last lookup; the lookups below call it first.
void KeyframeStore_SettleEdited(CKeyFrameStore* store);
// True when nothing was edited since the keys were last put in order. While the mark covers the
// store nothing below it changed unless the mark moved from the sort: one compare, where the
// full test refreshes the stamp through a call (false here only means "look closer").
inline bool KeyframeStore_KnownSettled(const CKeyFrameStore* store)
{
    return store->markCoversAll && CacheStamp_Holds(store->sortedStamp, store->mark->stamp);
}
inline void KeyframeStore_Settle(CKeyFrameStore* store)
{
    if (!KeyframeStore_KnownSettled(store)) KeyframeStore_SettleEdited(store);
}
// Pairs 0 and 1 hold runs (first, last) in the order the head met them; -1 marks an empty pair.
bool KeyframeStore_FindInRange(CKeyFrameStore* store, int32_t mode, float stepReciprocal, float length,
                               float previousHead, float newHead, float direction, int32_t first[2], int32_t last[2],
                               bool boundary, bool wrapped);
// The keyframe under the position, or -1.
int32_t KeyframeStore_FindAtBySearch(CKeyFrameStore* store, float position, float length);
inline int32_t KeyframeStore_FindAt(CKeyFrameStore* store, float position, float length)
{
    // A playing head mostly stays on the keyframe it was last found on; with keys rising and
    // no keyframe outlasting the next key, one that covers the position is the only answer.
    const int32_t h = store->hint;
    if (KeyframeStore_KnownSettled(store) && store->disjoint && store->ascending && h < store->count) {
        const KeyframeTime& t = store->times[h];
        if ((t.key <= position) & (position < t.key + t.cover)) return h;
    }
    return KeyframeStore_FindAtBySearch(store, position, length);
}
float Keyframe_GetSpan(const CKeyFrameStore* store, int32_t index, float length);
// The payload of the first occupied entry of the channel map, in storage order; null for none.
CTrackKeyBase* Keyframe_FirstPayload(const Keyframe* keyframe);
