#pragma once
// The evaluation path: the sequences, tracks, keyframes and payloads being walked, innermost
// last. It gives every sound and spawned instance an identity that tells apart the same key
// reached through different nestings. Main thread only.
#include <cstdint>

#include "runner/Platform/RobinHoodMap.h"

class CInstanceTrackKey;

// Words are pointer-sized; paths compare by whole words.
using TrackPathWord = uintptr_t;

void TrackPath_Push(const void* word);
// Nothing when empty.
void TrackPath_Pop();
int32_t TrackPath_Length();
const TrackPathWord* TrackPath_Words();
// A copy of the current path (MEM_ALLOC'd, the caller frees it) and its length.
TrackPathWord* TrackPath_Copy(int32_t* length);
// Each word is folded to 32 bits (low XOR high) before it is shifted in, so 32- and 64-bit
// builds agree on paths of small words. Never negative.
int32_t TrackPath_Hash(int32_t length, const TrackPathWord* words);
bool TrackPath_Equal(int32_t lengthA, const TrackPathWord* a, int32_t lengthB, const TrackPathWord* b);
// Shutdown: the storage goes.
void TrackPath_Free();

// Pushes on construction and pops on every way out, also when a script error unwinds.
class TrackPathScope {
public:
    explicit TrackPathScope(const void* word) { TrackPath_Push(word); }
    ~TrackPathScope() { TrackPath_Pop(); }
    TrackPathScope(const TrackPathScope&) = delete;
    TrackPathScope& operator=(const TrackPathScope&) = delete;
};

// Path maps: what a sequence instance keeps per sound key and per instance key, found again
// each frame by the evaluation path at the key's payload. Each element owns a copy of its path.
struct TrackPathKey {
    int32_t length;
    TrackPathWord* words;
};
struct TrackPathKeyTraits {
    static uint32_t Hash(TrackPathKey key) { return uint32_t(TrackPath_Hash(key.length, key.words)); }
    static bool Equal(TrackPathKey a, TrackPathKey b) { return TrackPath_Equal(a.length, a.words, b.length, b.words); }
};

template <class V>
class TrackPathMap {
public:
    using Map = RobinHoodMap<TrackPathKey, V, TrackPathKeyTraits>;
    TrackPathMap() : m_map(8, FreePath) {}
    ~TrackPathMap()
    {
        for (auto& element : m_map) MEM_FREE(element.key.words);
    }
    TrackPathMap(const TrackPathMap&) = delete;
    TrackPathMap& operator=(const TrackPathMap&) = delete;

    // The element of the current path, or null. Pointers last until the next insert or erase.
    V* FindCurrent() { return m_map.Find(CurrentKey()); }
    // A new element under a copy of the current path (replacing any element of that path).
    V* InsertCurrent(const V& value)
    {
        TrackPathKey key;
        key.words = TrackPath_Copy(&key.length);
        m_map.Insert(key, value);
        return m_map.Find(key);
    }
    void EraseCurrent() { m_map.Remove(CurrentKey()); }
    // Frees every path and the storage; the map stays usable.
    void Clear() { m_map.Clear(); }
    int32_t Count() const { return int32_t(m_map.Used()); }
    typename Map::Iterator begin() { return m_map.begin(); }
    typename Map::Iterator end() { return m_map.end(); }

private:
    static TrackPathKey CurrentKey() { return {TrackPath_Length(), const_cast<TrackPathWord*>(TrackPath_Words())}; }
    static void FreePath(TrackPathKey* key, typename Map::Element*)
    {
        MEM_FREE(key->words);
        key->words = nullptr;
    }
    Map m_map;
};

// A sound key's element: the sound playing for it (-1 none), the direction it was started in,
// and the emitter it plays on.
struct PlayingSound {
    int32_t sound = -1;
    int32_t direction = 1;
    int32_t emitter = -1;
};
// An instance key's element: the object that replaces the key's (-1 none), the instance it
// drives (-1 none), and whether the sequence made it (1, destroyed with the sequence) or it was
// lent (0).
struct SpawnedInstance {
    CInstanceTrackKey* payload = nullptr;
    int32_t overrideObject = -1;
    int32_t instanceId = -1;
    int32_t own = 0;
};
using SoundPathMap = TrackPathMap<PlayingSound>;
using SpawnedPathMap = TrackPathMap<SpawnedInstance>;

// All at the current evaluation path.
PlayingSound* PathMap_FindSound(SoundPathMap* map);
// {no sound, direction +1, emitter}.
PlayingSound* PathMap_InsertSound(SoundPathMap* map, int32_t emitter);
void PathMap_SetSound(PlayingSound* element, int32_t sound, int32_t direction, int32_t emitter);
SpawnedInstance* PathMap_FindSpawned(SpawnedPathMap* map);
SpawnedInstance* PathMap_InsertSpawned(SpawnedPathMap* map, CInstanceTrackKey* payload, int32_t overrideObject,
                                       int32_t instanceId, int32_t own);
void PathMap_EraseSpawned(SpawnedPathMap* map);
void PathMap_SetSpawned(SpawnedInstance* element, CInstanceTrackKey* payload, int32_t overrideObject,
                        int32_t instanceId, int32_t own);
// Whether the word is on the current path (a sequence nesting itself is not entered again).
bool TrackPath_Contains(const void* word);
