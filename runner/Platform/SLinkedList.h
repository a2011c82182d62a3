#pragma once
// Singly linked list of pointers with a count (an object's instance lists). Iterators
// hold nodes, so a node stays valid until its own item is removed.
#include "runner/Platform/MemoryManager.h"

#include <cstdint>

template <class T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        T* item;
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    void Add(T* item)
    {
        Node* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
        node->item = item;
        if (m_tail) m_tail->next = node;
        else m_head = node;
        m_tail = node;
        m_count += 1;
    }

    // Unlinks the first node holding the item; false when there is none.
    bool Remove(const T* item)
    {
        Node* previous = nullptr;
        for (Node* n = m_head; n; previous = n, n = n->next) {
            if (n->item != item) continue;
            if (previous) previous->next = n->next;
            else m_head = n->next;
            if (m_tail == n) m_tail = previous;
            MemoryManager::Free(n);
            m_count -= 1;
            return true;
        }
        return false;
    }

    // Frees the nodes; the items stay with whoever owns them.
    void Clear()
    {
        while (m_head) {
            Node* next = m_head->next;
            MemoryManager::Free(m_head);
            m_head = next;
        }
        m_tail = nullptr;
        m_count = 0;
    }

    Node* First() const { return m_head; }
    int32_t Count() const { return m_count; }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
};
