#include "runner/Sequence/KeyframeStore.h"

#include <algorithm>
#include <cmath>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Platform/StringHash.h"
#include "runner/Sequence/Bisect.h"
#include "runner/Sequence/SequenceChildren.h"

namespace {
constexpr float kEndless = 3.4028235e38f;

bool Covers(const KeyframeTime& t, float position) { return (t.key <= position) & (position < t.key + t.cover); }

// Over keys rising strictly (at least one): the last index whose key passes `before`, 0 when
// none does. Playback asks about a head that moved little, so the last answer and the key
// after it are tried first; otherwise a search whose passes depend on the count alone, so that
// a position no predictor foresees costs no mispredicted branch.
template <class Before>
int32_t LastRisingKey(const CKeyFrameStore* store, Before before)
{
    const float* keys = store->keys;
    const int32_t count = store->count;
    const int32_t last = count - 1;
    // One branch for both tries, mostly taken in playback and mostly not over random positions.
    const int32_t h = store->hint < count ? store->hint : last;
    const int32_t h1 = h + int32_t(h < last), h2 = h1 + int32_t(h1 < last);
    const bool atH = before(keys[h]);
    const bool atH1 = (h < last) & before(keys[h1]);
    const bool atH2 = (h1 < last) & before(keys[h2]);
    if (atH & !atH2) return store->hint = h + int32_t(atH1);
    const float* base = keys;
    for (int32_t n = count; n > 1;) {
        const int32_t half = n / 2;
        base = before(base[half]) ? base + half : base;
        n -= half;
    }
    return store->hint = int32_t(base - keys);
}

// The last index whose key is <= at (or < at when strict), 0 when none qualifies.
inline int32_t LastKeyBefore(const CKeyFrameStore* store, float at, bool strict)
{
    if (store->ascending) {
        if (strict) return LastRisingKey(store, [at](float key) { return key < at; });
        return LastRisingKey(store, [at](float key) { return key <= at; });
    }
    const KeyframeTime* times = store->times;
    if (strict) return Bisect(0, store->count, [&](int32_t i) { return times[i].key < at; });
    return Bisect(0, store->count, [&](int32_t i) { return times[i].key <= at; });
}

// LastKeyBefore(store, at, strict) for an at no lower than the key at from, which the last
// search answered: keys rising strictly, the answer lies at or after from, mostly at from or
// the key after it (a head moves little between frames), so those two are looked at first.
int32_t LastKeyBeforeFrom(const CKeyFrameStore* store, int32_t from, float at, bool strict)
{
    if (!store->ascending) return LastKeyBefore(store, at, strict);
    const KeyframeTime* times = store->times;
    auto before = [&](int32_t i) { return strict ? times[i].key < at : times[i].key <= at; };
    // When from itself fails the test (its key is at) the caller's step back below gives what
    // the whole search would have.
    const int32_t next = from + 1 < store->count ? from + 1 : from;
    const bool step = (next != from) & before(next);
    if (!step) return from;
    if (next + 1 < store->count && before(next + 1)) return Bisect(next + 1, store->count, before);
    return next;
}

void RebuildTimes(CKeyFrameStore* store)
{
    store->disjoint = true;
    store->ascending = true;
    for (int32_t i = 0; i < store->count; ++i) {
        const Keyframe* k = store->keyframes[i];
        const bool last = i + 1 == store->count;
        const float cover = !k->stretch ? k->length : last ? kEndless : store->keyframes[i + 1]->key - k->key;
        store->times[i] = {k->key, cover, k->length, k->stretch};
        store->keys[i] = k->key;
        if (!last && k->key + cover > store->keyframes[i + 1]->key) store->disjoint = false;
        if (!last && !(k->key < store->keyframes[i + 1]->key)) store->ascending = false;
    }
}

// Key order with NaN keys last, so the order stays strict and weak.
bool KeyBefore(const Keyframe* a, const Keyframe* b)
{
    return a->key < b->key || (!std::isnan(a->key) && std::isnan(b->key));
}

// Keyframe pointers, times and keys for at least `wanted` keys (a power of two).
void Reserve(CKeyFrameStore* store, int32_t wanted)
{
    if (wanted <= store->capacity) return;
    store->keyframes = static_cast<Keyframe**>(MEM_REALLOC(store->keyframes, size_t(wanted) * sizeof(Keyframe*)));
    for (int32_t i = store->capacity; i < wanted; ++i) store->keyframes[i] = nullptr;
    // The keys follow the times in one block.
    store->times = static_cast<KeyframeTime*>(
        MEM_REALLOC(store->times, size_t(wanted) * (sizeof(KeyframeTime) + sizeof(float))));
    store->keys = reinterpret_cast<float*>(store->times + wanted);
    store->capacity = wanted;
}

void SortAndRebuild(CKeyFrameStore* store)
{
    Keyframe** begin = store->keyframes;
    Keyframe** end = begin + store->count;
    if (!std::is_sorted(begin, end, KeyBefore)) std::stable_sort(begin, end, KeyBefore);
    RebuildTimes(store);
}

// Edits of the keyframe and its payloads raise the store's mark; one in another group stops
// the mark from covering the store.
void JoinStoreMark(CKeyFrameStore* store, CSequenceBaseClass* object)
{
    if (!object) return;
    if (!object->mark)
        object->JoinMark(store->mark);
    else if (object->mark != store->mark)
        store->markCoversAll = false;
}

// The run of keyframes the head met moving from `from` to `to`, in the order met.
inline bool FindInSpan(const CKeyFrameStore* store, float from, float to, int32_t* first, int32_t* last, float direction,
                       bool boundary, float length)
{
    if (store->count == 0) return false;
    const bool reversed = from > to;
    const float lo = reversed ? to : from;
    const float hi = reversed ? from : to;
    // Which ends of [lo, hi] count: the head's starting point does, its end point does not,
    // except at the sequence's own end (forward) or start (backward) with the boundary flag.
    const bool forward = direction > 0;
    const bool loEndCounts = forward || (boundary && lo == 0);
    const bool hiStartCounts = !forward || (boundary && hi == length);

    const KeyframeTime& firstKey = store->times[0];
    if (firstKey.key > hi || (firstKey.key == hi && !hiStartCounts)) return false;
    const KeyframeTime& lastKey = store->times[store->count - 1];
    if (!lastKey.stretch) {
        const float end = lastKey.key + lastKey.length;
        if (lo > end || (lo == end && !loEndCounts)) return false;
    }
    // The adjustments below select rather than branch: which way they go depends on where the
    // head is, which no predictor learns.
    const int32_t a0 = LastKeyBefore(store, lo, false);
    const KeyframeTime& k = store->times[a0];
    const float end = k.key + k.length;
    const int32_t a = a0 + int32_t((k.key <= lo) & ((lo > end) | ((lo == end) & !loEndCounts)));
    // With no key at or below lo the search answered 0, which is inside the span already.
    int32_t b = LastKeyBeforeFrom(store, a0, hi, !hiStartCounts);
    const float bKey = store->times[b].key;
    b -= int32_t((bKey > hi) | ((bKey == hi) & !hiStartCounts));
    if (b < a) return false;
    *first = reversed ? b : a;
    *last = reversed ? a : b;
    return true;
}
}  // namespace

Keyframe::Keyframe() : channels(new KeyframeChannelMap(1))
{
    kind = OBJECT_KIND_KEYFRAME;
    SequenceClass_Init(this, SEQUENCE_PROTOTYPE_KEYFRAME);
}

Keyframe::~Keyframe() { KeyframeChannels_Drop(channels); }

void KeyframeChannels_Drop(KeyframeChannelMap* channels)
{
    if (!channels) return;
    for (auto& element : *channels) SequenceObject_DestroyChild(element.value);
    delete channels;
}

bool Keyframe::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    for (auto& element : *channels) GC_MarkStackPush(element.value, false);
    return true;
}

void Keyframe::RefreshModified()
{
    const int32_t since = modifiedStamp;
    for (auto& element : *channels) TakeChildStamp(element.value, since);
}

IKeyframeStore::IKeyframeStore()
{
    kind = OBJECT_KIND_KEYFRAME_STORE;
    InitEngineClass(this, SequencePrototype_Holder(SEQUENCE_PROTOTYPE_OBJECT), "Object", "[[Object]]", nullptr, 0);
    className = "SequenceKeyframeStore";
}

CKeyFrameStore::CKeyFrameStore()
{
    mark = new ModificationMark(modifiedStamp);
    KeyframeStore_AddKeyframesMember(this);
}

CKeyFrameStore::~CKeyFrameStore()
{
    for (int32_t i = 0; i < count; ++i) SequenceObject_DestroyChild(keyframes[i]);
    MEM_FREE(keyframes);
    MEM_FREE(times);
}

bool CKeyFrameStore::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < count; ++i) GC_MarkStackPush(keyframes[i], false);
    return true;
}

void CKeyFrameStore::RefreshModified()
{
    if (markCoversAll) {
        if (mark->stamp > modifiedStamp) modifiedStamp = mark->stamp;
        return;
    }
    const int32_t since = modifiedStamp;
    for (int32_t i = 0; i < count; ++i) TakeChildStamp(keyframes[i], since);
}

bool CKeyFrameStore::FindKeyframesInRange(int32_t mode, float stepReciprocal, float length, float previousHead,
                                          float newHead, float direction, int32_t first[2], int32_t last[2],
                                          bool boundary, bool wrapped)
{
    return KeyframeStore_FindInRange(this, mode, stepReciprocal, length, previousHead, newHead, direction, first, last,
                                     boundary, wrapped);
}

bool Keyframe_Add(CKeyFrameStore* store, float key, float length, bool stretch, bool disabled,
                  KeyframeChannelMap* channels)
{
    KeyframeStore_Settle(store);
    int32_t at = 0;
    while (at < store->count && store->keyframes[at]->key <= key) {
        if (store->keyframes[at]->key == key) return false;
        at += 1;
    }
    if (store->count == store->capacity) Reserve(store, store->capacity == 0 ? 1 : store->capacity * 2);
    for (int32_t i = store->count; i > at; --i) store->keyframes[i] = store->keyframes[i - 1];
    store->count += 1;
    Keyframe* k = new Keyframe();
    k->key = key;
    k->length = length;
    k->stretch = stretch;
    k->disabled = disabled;
    k->JoinMark(store->mark);
    if (channels) {
        delete k->channels;
        k->channels = channels;
        for (auto& element : *channels) {
            GC_WriteBarrier(k, element.value);
            JoinStoreMark(store, element.value);
        }
    }
    store->keyframes[at] = k;
    RebuildTimes(store);
    GC_WriteBarrier(store, k);
    k->MarkModified();
    store->MarkModified();
    store->sortedStamp = store->modifiedStamp;
    return true;
}

void KeyframeStore_Replace(CKeyFrameStore* store, const RefDynamicArrayOfRValue* array)
{
    SequenceChildren_DropUnkept(store->keyframes, store->count, array);
    const int32_t length = array->length;
    if (store->capacity < length) Reserve(store, int32_t(Math_NextPowerOfTwo(uint32_t(length))));
    for (int32_t i = 0; i < length; ++i) {
        auto* k = static_cast<Keyframe*>(array->items[i].pObj);
        store->keyframes[i] = k;
        GC_WriteBarrier(store, k);
        JoinStoreMark(store, k);
        for (auto& element : *k->channels) JoinStoreMark(store, element.value);
    }
    store->count = length;
    SortAndRebuild(store);
    store->MarkModified();
    store->sortedStamp = store->modifiedStamp;
}

void KeyframeStore_SettleEdited(CKeyFrameStore* store)
{
    if (!store->IsModifiedSince(store->sortedStamp)) return;
    SortAndRebuild(store);
    store->sortedStamp = store->modifiedStamp;
}

int32_t KeyframeStore_FindAtBySearch(CKeyFrameStore* store, float position, float length)
{
    KeyframeStore_Settle(store);
    const int32_t count = store->count;
    if (count == 0) return -1;
    const KeyframeTime* times = store->times;
    int32_t mid;
    if (store->disjoint) {
        // Only the last key at or before the position can cover it.
        if (store->ascending) {
            mid = LastRisingKey(store, [position](float key) { return !(position < key); });
        } else {
            mid = Bisect(0, count, [&](int32_t i) { return !(position < times[i].key); });
        }
    } else {
        // Overlapping keyframes: the first coverer met on the way down answers.
        int32_t lo = 0, hi = count;
        mid = count / 2;
        while (lo != mid) {
            if (Covers(times[mid], position)) return mid;
            if (position < times[mid].key)
                hi = mid;
            else
                lo = mid;
            mid = (lo + hi) / 2;
        }
    }
    // A head resting on the end of the sequence still shows a last keyframe ending there.
    // Selected, not branched on: whether a random position is covered is anyone's guess.
    const KeyframeTime& t = times[mid];
    const bool atEnd = (mid == count - 1) & (position == length) & (length == t.key + t.cover);
    return Covers(t, position) | atEnd ? mid : -1;
}

float Keyframe_GetSpan(const CKeyFrameStore* store, int32_t index, float length)
{
    if (index < 0 || index >= store->count) return 0;
    const KeyframeTime& k = store->times[index];
    if (!k.stretch) return k.length;
    const float next = index + 1 < store->count ? store->times[index + 1].key : length;
    return next - k.key - 1;
}

bool KeyframeStore_FindInRange(CKeyFrameStore* store, int32_t mode, float stepReciprocal, float length,
                               float previousHead, float newHead, float direction, int32_t first[2], int32_t last[2],
                               bool boundary, bool wrapped)
{
    KeyframeStore_Settle(store);
    first[0] = first[1] = last[0] = last[1] = -1;
    const float p0 = previousHead, p1 = newHead, d = direction;
    auto one = [&](float from, float to, float dir, bool b, float len) {
        return FindInSpan(store, from, to, &first[0], &last[0], dir, b, len);
    };
    auto two = [&](bool skipFirst, float from0, float to0, float dir0, bool b0, float len0, float from1, float to1) {
        bool found = false;
        if (!skipFirst) found = FindInSpan(store, from0, to0, &first[0], &last[0], dir0, b0, len0);
        return FindInSpan(store, from1, to1, &first[1], &last[1], d, boundary, length) || found;
    };
    switch (mode) {
    case 0:
        return one(p0, p1, d, boundary, length);
    case 1:
        if (d > 0) {
            if (!wrapped && p0 <= p1) return one(p0, p1, d, boundary, length);
            return two(boundary && p0 == length, p0, length, d, boundary, length, 0, p1);
        }
        if (!wrapped && p1 <= p0) return one(p0, p1, d, boundary, length);
        return two(boundary && p0 == 0, p0, 0, d, boundary, length, length, p1);
    case 2: {
        const float t = 0.99f * (stepReciprocal > 0 ? 1.0f / stepReciprocal : 0.0f);
        if (d > 0) {
            if (!wrapped && p0 <= p1 && p1 - p0 >= t) return one(p0, p1, d, false, -1);
            return two(boundary && p0 <= 0, p0, 0, -d, false, -1, 0, p1);
        }
        if (!wrapped && p1 <= p0 && p0 - p1 >= t) return one(p0, p1, d, false, -1);
        return two(boundary && length <= p0, p0, length, -d, false, -1, length, p1);
    }
    default:
        return false;
    }
}

CTrackKeyBase* Keyframe_FirstPayload(const Keyframe* keyframe)
{
    if (!keyframe || !keyframe->channels) return nullptr;
    for (auto& element : *keyframe->channels) return element.value;
    return nullptr;
}
