/*
 * Moves debugger items in and out of byte buffers: the writer appends to a reply and patches
 * counts in later, while the reader cuts lengths to the bytes left.
 */
#include "runner/Debug/Debug_Wire.h"

#include <cstring>

#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Support_Buffer.h"

void DebugWriter::Bytes(const void* bytes, int32_t count) { m_buffer->Write(bytes, 1, count); }

void DebugWriter::String(const char* text)
{
    if (!text) text = "<null>";
    const size_t length = std::strlen(text) + 1;
    U32(static_cast<uint32_t>(length));
    Bytes(text, static_cast<int32_t>(length));
}

int32_t DebugWriter::BeginCount()
{
    const int32_t at = m_buffer->Position();
    U32(0);
    return at;
}

void DebugWriter::EndCount(int32_t placeholder, uint32_t count)
{
    // The end is saved and restored so that later writes append instead of overwriting the
    // section.
    const int32_t end = m_buffer->Position();
    m_buffer->Seek(0, placeholder);
    U32(count);
    m_buffer->Seek(0, end);
}

int32_t DebugWriter::Position() const { return m_buffer->Position(); }

const uint8_t* DebugReader::Span(uint32_t* count)
{
    if (*count > m_left) *count = static_cast<uint32_t>(m_left);
    const uint8_t* at = m_at;
    Advance(*count);
    return at;
}

char* Debug_ReadString(DebugReader& in)
{
    uint32_t n = in.U32();
    if (n == 0) return nullptr;
    // Span cuts n before the allocation, so an overstated length costs no extra memory. The caller
    // owns the result.
    const uint8_t* bytes = in.Span(&n);
    char* text = static_cast<char*>(MEM_ALLOC(size_t(n) + 1));
    std::memcpy(text, bytes, n);
    text[n] = '\0';
    return text;
}
