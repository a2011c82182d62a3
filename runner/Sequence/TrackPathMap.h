#pragma once
// Maps keyed by an evaluation path: what a sequence instance keeps per key reached through a
// given nesting (a playing sound, a spawned instance). Each element owns a copy of its path;
// look-ups at the current path copy nothing.
#include <cstdint>

#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Sequence/TrackPath.h"

struct TrackPathKey {
    int32_t length;
    const TrackPathWord* words;
};

struct TrackPathKeyTraits {
    static uint32_t Hash(TrackPathKey key) { return uint32_t(TrackPath_Hash(key.length, key.words)); }
    static bool Equal(TrackPathKey a, TrackPathKey b) { return TrackPath_Equal(a.length, a.words, b.length, b.words); }
};

template <class V>
class TrackPathMap {
    using Map = RobinHoodMap<TrackPathKey, V, TrackPathKeyTraits>;

public:
    using Element = typename Map::Element;

    explicit TrackPathMap(uint32_t size = 8) : m_map(size, &FreePath) {}
    ~TrackPathMap()
    {
        for (Element& e : m_map) FreePath(&e.key, &e);
    }
    TrackPathMap(const TrackPathMap&) = delete;
    TrackPathMap& operator=(const TrackPathMap&) = delete;

    static TrackPathKey CurrentKey() { return {TrackPath_Length(), TrackPath_Words()}; }

    V* FindCurrent() { return m_map.Find(CurrentKey()); }
    // The element of the current path becomes value; the map keeps its own copy of the path.
    // Pointers to elements last until the next insert or erase.
    V* InsertCurrent(const V& value)
    {
        TrackPathKey key;
        key.words = TrackPath_Copy(&key.length);
        m_map.Insert(key, value);
        return m_map.Find(key);
    }
    bool EraseCurrent() { return m_map.Remove(CurrentKey()); }
    // Every element and its path go; the map starts again at its current size.
    void Clear() { m_map.Clear(); }
    int32_t Count() const { return int32_t(m_map.Used()); }

    typename Map::Iterator begin() { return m_map.begin(); }
    typename Map::Iterator end() { return m_map.end(); }

private:
    static void FreePath(TrackPathKey* key, Element*)
    {
        MEM_FREE(const_cast<TrackPathWord*>(key->words));
        key->words = nullptr;
    }

    Map m_map;
};

// A sound key's element: the voice playing for it (-1 none), the direction of play it was
// started in, and the emitter it plays on.
struct PlayingSound {
    int32_t sound = -1;
    int32_t direction = 1;
    int32_t emitter = -1;
};
using SoundPathMap = TrackPathMap<PlayingSound>;

// At the current evaluation path.
inline PlayingSound* PathMap_FindSound(SoundPathMap* map) { return map->FindCurrent(); }
inline void PathMap_SetSound(PlayingSound* element, int32_t sound, int32_t direction, int32_t emitter)
{
    element->sound = sound;
    element->direction = direction;
    element->emitter = emitter;
}
// {no sound, direction +1, emitter}.
inline PlayingSound* PathMap_InsertSound(SoundPathMap* map, int32_t emitter)
{
    PlayingSound element;
    PathMap_SetSound(&element, -1, 1, emitter);
    return map->InsertCurrent(element);
}
