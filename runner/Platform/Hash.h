#pragma once
// Chained map from 32-bit integer keys to object pointers (instances by id, objects by
// index, surfaces, vertex formats). Its bucket order is the iteration order callers see.
#include "runner/Platform/EditStamp.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/StringHash.h"

#include <cstdint>

// What Remove and Clear do with the value they let go of.
enum class HashDeletion { Keep, Delete, Free };

template <class T> class HashIterator;

template <class T>
class Hash {
public:
    struct Node {
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };

    // The bucket count is rounded up to a power of two.
    explicit Hash(uint32_t bucketCount)
        : m_mask((bucketCount <= 1 ? 1 : Math_NextPowerOfTwo(bucketCount)) - 1),
          m_buckets(static_cast<Bucket*>(
              MemoryManager::Alloc(sizeof(Bucket) * (size_t(m_mask) + 1), __FILE__, __LINE__, true)))
    {
    }
    // Frees the nodes; the values stay with whoever owns them.
    ~Hash()
    {
        Clear(HashDeletion::Keep);
        MemoryManager::Free(m_buckets);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Appends to the key's chain without looking for the key first.
    void Insert(int32_t key, T* value)
    {
        Node* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
        node->key = key;
        node->value = value;
        Bucket& b = BucketOf(key);
        if (b.tail) b.tail->next = node;
        else b.head = node;
        b.tail = node;
        m_count += 1;
    }

    // The first value stored under the key, or null.
    T* Find(int32_t key) const
    {
        for (Node* n = BucketOf(key).head; n; n = n->next)
            if (n->key == key) return n->value;
        return nullptr;
    }

    // Unlinks the first node with the key; false when there is none.
    bool Remove(int32_t key, HashDeletion deletion = HashDeletion::Keep)
    {
        Bucket& b = BucketOf(key);
        Node* previous = nullptr;
        for (Node* n = b.head; n; previous = n, n = n->next) {
            if (n->key != key) continue;
            if (previous) previous->next = n->next;
            else b.head = n->next;
            if (b.tail == n) b.tail = previous;
            m_count -= 1;
            m_removalStamp = EditStamp_Next();
            Release(n, deletion);
            return true;
        }
        return false;
    }

    void Clear(HashDeletion deletion)
    {
        for (uint32_t i = 0; i <= m_mask; ++i) {
            Node* n = m_buckets[i].head;
            m_buckets[i] = Bucket{nullptr, nullptr};
            while (n) {
                Node* next = n->next;
                Release(n, deletion);
                n = next;
            }
        }
        m_count = 0;
        m_removalStamp = EditStamp_Next();
    }

    // Changes whenever a value leaves the map. Insert appends, so while the stamp holds, a key
    // finds what it found before: a remembered Find answer is still the answer.
    uint64_t RemovalStamp() const { return m_removalStamp; }

    uint32_t BucketCount() const { return m_mask + 1; }
    int32_t Count() const { return m_count; }
    const Bucket& BucketAt(uint32_t index) const { return m_buckets[index]; }

private:
    Bucket& BucketOf(int32_t key) const { return m_buckets[uint32_t(key) & m_mask]; }
    static void Release(Node* node, HashDeletion deletion)
    {
        if (deletion == HashDeletion::Delete) delete node->value;
        else if (deletion == HashDeletion::Free) MemoryManager::Free(node->value);
        MemoryManager::Free(node);
    }

    uint32_t m_mask;
    Bucket* m_buckets;
    int32_t m_count = 0;
    uint64_t m_removalStamp = EditStamp_Next();
};

// Walks the buckets in index order and each chain from its head. It has already moved
// past the node it answers, so the caller may remove that node before asking again.
template <class T>
class HashIterator {
public:
    explicit HashIterator(const Hash<T>& hash) : m_hash(hash) { NextBucket(); }

    typename Hash<T>::Node* Next()
    {
        typename Hash<T>::Node* node = m_next;
        if (node) {
            m_next = node->next;
            if (!m_next) NextBucket();
        }
        return node;
    }

private:
    void NextBucket()
    {
        m_next = nullptr;
        while (!m_next && m_bucket < m_hash.BucketCount()) m_next = m_hash.BucketAt(m_bucket++).head;
    }

    const Hash<T>& m_hash;
    uint32_t m_bucket = 0;
    typename Hash<T>::Node* m_next = nullptr;
};
