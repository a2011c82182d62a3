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
    void InsertCurrent(const V& value)
    {
        int32_t length = 0;
        const TrackPathWord* words = TrackPath_Copy(&length);
        m_map.Insert({length, words}, value);
    }
    bool EraseCurrent() { return m_map.Remove(CurrentKey()); }
    // Every element and its path go; the map starts again at its current size.
    void Clear() { m_map.Clear(); }
    uint32_t Count() const { return m_map.Used(); }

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
