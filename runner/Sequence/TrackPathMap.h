#pragma once
// Maps keyed by an evaluation path: what a sequence instance keeps per key reached through a
// given nesting (a playing sound, a spawned instance). Each element owns a copy of its path;
// look-ups at the current path copy nothing.
#include <algorithm>
#include <cstdint>

#include "runner/Platform/EditStamp.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Sequence/TrackPath.h"

// A path a map keeps that is this short lies in the element itself: a look-up then compares it
// without a second memory access. Longer ones, and the paths look-ups ask with, are pointed to.
constexpr int32_t kTrackPathInlineWords = 4;

struct TrackPathKey {
    int32_t length = 0;
    bool inlined = false;
    union {
        const TrackPathWord* words;
        TrackPathWord inlineWords[kTrackPathInlineWords];
    };

    TrackPathKey() : words(nullptr) {}
    TrackPathKey(int32_t length, const TrackPathWord* words) : length(length), words(words) {}
    const TrackPathWord* Words() const { return inlined ? inlineWords : words; }
};

struct TrackPathKeyTraits {
    static uint32_t Hash(const TrackPathKey& key) { return uint32_t(TrackPath_Hash(key.length, key.Words())); }
    static bool Equal(const TrackPathKey& a, const TrackPathKey& b)
    {
        return TrackPath_Equal(a.length, a.Words(), b.length, b.Words());
    }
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
        TrackPathKey key;
        key.length = TrackPath_Length();
        if (key.length <= kTrackPathInlineWords) {
            key.inlined = true;
            std::copy_n(TrackPath_Words(), key.length, key.inlineWords);
        } else {
            key.words = TrackPath_Copy(&key.length);
        }
        m_map.Insert(key, value);
        MarkChanged();
    }
    bool EraseCurrent()
    {
        MarkChanged();
        return m_map.Remove(CurrentKey());
    }
    // Every element and its path go; the map starts again at its current size.
    void Clear()
    {
        MarkChanged();
        m_map.Clear();
    }
    uint32_t Count() const { return m_map.Used(); }

    // Changes with every insert, erase and clear, and with MarkChanged, which whoever changes a
    // stored value in place calls: an answer remembered under one stamp holds while it lasts.
    uint64_t Stamp() const { return m_stamp; }
    void MarkChanged() { m_stamp = EditStamp_Next(); }

    typename Map::Iterator begin() { return m_map.begin(); }
    typename Map::Iterator end() { return m_map.end(); }

private:
    static void FreePath(TrackPathKey* key, Element*)
    {
        if (key->inlined) return;
        MEM_FREE(const_cast<TrackPathWord*>(key->words));
        key->words = nullptr;
    }

    Map m_map;
    uint64_t m_stamp = EditStamp_Next();
};
