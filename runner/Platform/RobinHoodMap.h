#pragma once
// Open-addressing map with Robin Hood linear probing: the engine's fast map for member
// maps, remembered sets, name maps, event maps and the bytecode share map.
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/StringHash.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// Raw key hashes; the map masks them to 31 bits.
inline uint32_t Hash_Int(int32_t key) { return uint32_t(key) * 0x9E3779B1u + 1u; }
inline bool Hash_KeysEqual(int32_t a, int32_t b) { return a == b; }
inline uint32_t Hash_Pointer(const void* pointer) { return uint32_t((intptr_t(pointer) >> 6) * 7 + 1); }
inline uint32_t Hash_Int64(int64_t key) { return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C55ull) >> 32) + 1u; }
inline uint32_t Hash_Address(const uint32_t* words) { return uint32_t(uintptr_t(words)) + 1u; }

// Hash and key compare per key type. A bytecode address is the address of its
// instruction words (const uint32_t*); any other pointer is an object identity.
template <class K> struct RobinHoodKey;
template <> struct RobinHoodKey<int32_t> {
    static uint32_t Hash(int32_t key) { return Hash_Int(key); }
    static bool Equal(int32_t a, int32_t b) { return Hash_KeysEqual(a, b); }
};
template <> struct RobinHoodKey<int64_t> {
    static uint32_t Hash(int64_t key) { return Hash_Int64(key); }
    static bool Equal(int64_t a, int64_t b) { return a == b; }
};
template <> struct RobinHoodKey<const char*> {
    static uint32_t Hash(const char* key) { return Hash_String(key); }
    static bool Equal(const char* a, const char* b) { return Hash_StringEqual(a, b); }
};
// Text keys are const char*; a char* key would silently hash as a pointer.
template <> struct RobinHoodKey<char*>;
template <> struct RobinHoodKey<const uint32_t*> {
    static uint32_t Hash(const uint32_t* key) { return Hash_Address(key); }
    static bool Equal(const uint32_t* a, const uint32_t* b) { return a == b; }
};
template <class T> struct RobinHoodKey<T*> {
    static uint32_t Hash(const T* key) { return Hash_Pointer(key); }
    static bool Equal(const T* a, const T* b) { return a == b; }
};

template <class K, class V, class Traits = RobinHoodKey<K>>
class RobinHoodMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "elements live in cleared memory-manager blocks and are moved bytewise");

public:
    // A hash of 0 marks an empty element.
    struct Element {
        V value;
        K key;
        uint32_t hash;
    };
    using DeleteValue = void (*)(K* key, Element* element);

    explicit RobinHoodMap(uint32_t initialSize = 8, DeleteValue deleteValue = nullptr)
        : m_size(RoundSize(initialSize)), m_deleteValue(deleteValue)
    {
        AllocElements();
    }
    ~RobinHoodMap() { MemoryManager::Free(m_elements); }
    RobinHoodMap(const RobinHoodMap&) = delete;
    RobinHoodMap& operator=(const RobinHoodMap&) = delete;

    // Replaces the element array by a cleared one of the current size; the old one is
    // the caller's to free.
    void AllocElements()
    {
        m_elements = static_cast<Element*>(
            MemoryManager::Alloc(size_t(m_size) * sizeof(Element), __FILE__, __LINE__, true));
        m_used = 0;
        m_mask = m_size - 1;
        m_growThreshold = GrowThresholdFor(m_size);
    }

    void Insert(K key, V value)
    {
        if (m_growThreshold < m_used) Resize(m_size * 2);
        m_used += 1;
        Element carried{value, key, StoredHash(key)};
        uint32_t i = carried.hash & m_mask;
        uint32_t d = 0;
        for (;;) {
            Element& resident = m_elements[i];
            if (resident.hash == 0) {
                resident = carried;
                return;
            }
            const uint32_t e = Distance(resident.hash, i);
            if (e < d) {
                Element displaced = resident;
                resident = carried;
                carried = displaced;
                d = e;
            } else if (e == d && resident.hash == carried.hash && Traits::Equal(resident.key, carried.key)) {
                if (m_deleteValue) m_deleteValue(&resident.key, &resident);
                resident.value = carried.value;
                resident.key = carried.key;
                m_used -= 1;
                return;
            }
            i = (i + 1) & m_mask;
            d += 1;
        }
    }

    // Index of the key's element, or -1. Stops at an empty element or as soon as the
    // probe has gone farther than the resident sits from its own home.
    int32_t FindIndex(K key) const
    {
        const uint32_t hash = StoredHash(key);
        uint32_t i = hash & m_mask;
        for (uint32_t k = 0;; ++k) {
            const Element& e = m_elements[i];
            if (e.hash == 0) return -1;
            if (e.hash == hash && Traits::Equal(e.key, key)) return int32_t(i);
            if (k > Distance(e.hash, i)) return -1;
            i = (i + 1) & m_mask;
        }
    }

    V* Find(K key)
    {
        const int32_t i = FindIndex(key);
        return i < 0 ? nullptr : &m_elements[i].value;
    }
    const V* Find(K key) const { return const_cast<RobinHoodMap*>(this)->Find(key); }

    bool Remove(K key)
    {
        const int32_t found = FindIndex(key);
        if (found < 0) return false;
        uint32_t i = uint32_t(found);
        if (m_deleteValue) m_deleteValue(&m_elements[i].key, &m_elements[i]);
        for (;;) {
            const uint32_t next = (i + 1) & m_mask;
            const Element& e = m_elements[next];
            if (e.hash == 0 || Distance(e.hash, next) == 0) break;
            m_elements[i] = e;
            i = next;
        }
        m_elements[i].hash = 0;
        m_used -= 1;
        return true;
    }

    void Clear()
    {
        if (m_deleteValue) {
            for (uint32_t i = 0; i < m_size; ++i)
                if (m_elements[i].hash != 0) m_deleteValue(&m_elements[i].key, &m_elements[i]);
        }
        std::memset(static_cast<void*>(m_elements), 0, size_t(m_size) * sizeof(Element));
        m_used = 0;
    }

    // Re-hashes into a new array. A size that cannot hold every entry is raised to the
    // smallest power of two that can, since a probe into a full array never ends.
    void Resize(uint32_t newSize)
    {
        newSize = RoundSize(newSize < m_used ? m_used : newSize);
        Element* old = m_elements;
        const uint32_t oldSize = m_size;
        const uint32_t used = m_used;
        m_size = newSize;
        AllocElements();
        for (uint32_t i = 0; i < oldSize; ++i)
            if (old[i].hash != 0) Place(old[i]);
        m_used = used;
        MemoryManager::Free(old);
    }

    uint32_t Size() const { return m_size; }
    uint32_t Used() const { return m_used; }
    uint32_t Mask() const { return m_mask; }
    uint32_t GrowThreshold() const { return m_growThreshold; }
    Element* Elements() { return m_elements; }

    // The hash kept in an element: 31 bits, never 0 (a computed 0 is kept as 1).
    static uint32_t StoredHash(K key)
    {
        const uint32_t h = Traits::Hash(key) & 0x7FFFFFFFu;
        return h | uint32_t(h == 0);
    }
    static uint32_t GrowThresholdFor(uint32_t size) { return uint32_t(float(size) * 0.6f); }

    // Occupied elements in array order.
    class Iterator {
    public:
        Iterator(Element* at, Element* end) : m_at(at), m_end(end) { Skip(); }
        Element& operator*() const { return *m_at; }
        Element* operator->() const { return m_at; }
        Iterator& operator++()
        {
            ++m_at;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        void Skip()
        {
            while (m_at != m_end && m_at->hash == 0) ++m_at;
        }
        Element* m_at;
        Element* m_end;
    };
    Iterator begin() { return Iterator(m_elements, m_elements + m_size); }
    Iterator end() { return Iterator(m_elements + m_size, m_elements + m_size); }

private:
    static uint32_t RoundSize(uint32_t size) { return size <= 1 ? 1 : Math_NextPowerOfTwo(size); }
    uint32_t Distance(uint32_t hash, uint32_t i) const { return (i - hash) & m_mask; }

    // Robin Hood placement of a key known to be absent; no growth, no count change.
    void Place(Element carried)
    {
        uint32_t i = carried.hash & m_mask;
        uint32_t d = 0;
        for (;;) {
            Element& resident = m_elements[i];
            if (resident.hash == 0) {
                resident = carried;
                return;
            }
            const uint32_t e = Distance(resident.hash, i);
            if (e < d) {
                Element displaced = resident;
                resident = carried;
                carried = displaced;
                d = e;
            }
            i = (i + 1) & m_mask;
            d += 1;
        }
    }

    uint32_t m_size;
    uint32_t m_used = 0;
    uint32_t m_mask = 0;
    uint32_t m_growThreshold = 0;
    Element* m_elements = nullptr;
    DeleteValue m_deleteValue;
};
