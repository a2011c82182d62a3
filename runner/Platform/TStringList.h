#pragma once
// The lines of a split text: each line points into one code-point buffer that the list
// owns, ended there by a 0 written over its break character.
#include <cstdint>

class TStringList {
public:
    struct Node {
        Node* next;
        int32_t* line;
    };

    TStringList() = default;
    ~TStringList();
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    // Takes a memory-manager block of code points. The lines and buffer held before are
    // freed first, so no line is left pointing into a freed buffer.
    void TakeBuffer(int32_t* codePoints);
    // Appends a line that starts inside the buffer.
    void Add(int32_t* line);
    // Frees the nodes and the buffer.
    void Clear();

    Node* First() const { return m_head; }
    int32_t Count() const { return m_count; }
    int32_t* Buffer() const { return m_buffer; }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
    int32_t* m_buffer = nullptr;
};
