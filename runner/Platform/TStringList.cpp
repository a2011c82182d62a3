/*
 * Keeps split lines as nodes in the order added, with a tail pointer so appending needs no walk;
 * the code points stay in the shared buffer.
 */
#include "runner/Platform/TStringList.h"

#include "runner/Platform/MemoryManager.h"

TStringList::~TStringList() { Clear(); }

void TStringList::TakeBuffer(int32_t* codePoints)
{
    // Handing in the buffer already held must change nothing, since Clear would free it.
    if (codePoints == m_buffer) return;
    Clear();
    m_buffer = codePoints;
}

void TStringList::Add(int32_t* line)
{
    Node* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
    node->line = line;
    if (m_tail) m_tail->next = node;
    else m_head = node;
    m_tail = node;
    m_count += 1;
}

void TStringList::Clear()
{
    while (m_head) {
        Node* next = m_head->next;
        MemoryManager::Free(m_head);
        m_head = next;
    }
    m_tail = nullptr;
    m_count = 0;
    MemoryManager::Free(m_buffer);
    m_buffer = nullptr;
}
