#pragma once
// The engine's byte buffer: a block of memory with a position, a used size and an alignment,
// read and written as typed values or as raw bytes. Scripts reach buffers through the buffer
// table; file handles, saves, input recording and the debugger use them directly.
#include <cstddef>
#include <cstdint>

#include "runner/Code/RValue.h"

enum BufferKind : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VBUFFER = 4,  // behaves as a fixed buffer here
};

enum BufferDataType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,  // text and a zero byte
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,  // text without terminator
};

// Bytes of one value: 0 for the text types and for unknown codes.
int32_t BufferDataType_Size(int32_t type);

// IEEE 754 binary16 through a single-precision float: the dropped mantissa bits round half
// away from zero, overflow gives a signed infinity, quiet NaNs 0x7E00 with the sign, other
// NaNs infinity, and magnitudes below the denormal range a signed zero. Back is exact.
uint16_t Half_FromDouble(double value);
double Half_ToDouble(uint16_t half);

class IBuffer {
public:
    // No memory, size 0, alignment 1, a grow buffer: the loaders grow it to fit.
    IBuffer();
    // A cleared block; the alignment is the smallest power of two not below (alignment mod
    // 512), so 0, 1, 512 and 1024 give 1. A block that cannot be had leaves the buffer empty.
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // Wraps memory without moving it; with owns set the buffer frees it (a memory-manager block).
    IBuffer(void* data, int32_t size, int32_t kind, int32_t alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // 0; -1 for a bad type or a string value without text; -2 when there is no room.
    virtual int32_t WriteValue(int32_t type, const RValue* value);
    // u8 only (-4 for another type); -2 when there is no room.
    virtual int32_t WriteBytes(int32_t type, const void* bytes, int32_t count);
    // 0; -1 for a bad type or past the end (the out value is then -3).
    virtual int32_t ReadValue(int32_t type, RValue* out);
    // base 0 from the start, 1 from the position, 2 back from the end; answers the position.
    virtual int32_t Seek(int32_t base, int32_t offset);
    // The out value stays as given when nothing can be read at the offset.
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    // Never grows the buffer.
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);
    // The used bytes of the range, written into the save area.
    virtual bool Save(const char* name, int32_t offset, int32_t count);
    // 1 when the file was read (save area first, then the program folder), else 0.
    virtual int32_t Load(const char* name, int32_t sourceOffset, int32_t sourceCount, int32_t destinationOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t count);
    // 1 when something was decoded, else 0.
    virtual int32_t Base64Decode(const char* text, int32_t destinationOffset, int32_t count);
    // A buffer of size 0 leaves the out value of MD5 alone and digests no bytes for SHA-1.
    virtual void MD5(RValue* out, int32_t offset, int32_t count);
    virtual void SHA1(RValue* out, int32_t offset, int32_t count);
    // The engine CRC-32 of the range as an unsigned number; 4294967295 for a buffer of size 0.
    virtual void CRC32(RValue* out, int32_t offset, int32_t count);
    // Answers the used size.
    virtual int32_t Resize(int32_t newSize);
    virtual void CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset);
    // Values at aligned positions of the range; valueLength -1 takes the length from the type.
    virtual void Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t valueLength,
                      bool zeroGaps);
    // A surface's texels (rows of width × 4 bytes) written at the position; nothing for a missing
    // surface.
    virtual void GetSurface(int32_t surface);
    // Width × height × 4 bytes from the offset sent to the surface, when they lie in the buffer.
    virtual void SetSurface(int32_t surface, int32_t offset);
    // New memory-manager blocks (the caller frees them), or null.
    virtual uint8_t* Compress(int32_t offset, int32_t count, int32_t* outSize);
    virtual uint8_t* Decompress(int32_t* outSize);

    // Raw access for file handles: count items of size bytes; both answer the bytes moved.
    int32_t Write(const void* bytes, int32_t size, int32_t count);
    int32_t Read(void* destination, int32_t size, int32_t count);
    // A null text is written as the one-character string 0x04.
    int32_t WriteString(const char* text);
    // A new memory-manager copy of the next string value, or null when the read fails.
    char* ReadString();
    // A new memory-manager copy of the range and its length; null when it is empty.
    uint8_t* GetBytesCopy(int32_t offset, int32_t count, bool wrap, int32_t* length);

    uint8_t* Data() const { return m_pData; }
    int32_t Size() const { return m_Size; }
    int32_t Alignment() const { return m_Alignment; }
    int32_t Kind() const { return m_Kind; }
    int32_t Position() const { return m_Position; }
    int32_t UsedSize() const { return m_UsedSize; }
    int32_t WrapOffset() const { return m_WrapOffset; }
    // Bytes the block holds beyond the alignment slack; writes that grow the buffer a little
    // at a time are served from it, so growth stays linear while the size follows the rules.
    int32_t Capacity() const { return m_Capacity; }

    // Unchecked: callers keep it within the size.
    void SetUsedSize(int32_t used) { m_UsedSize = used; }

    // Pending asynchronous operations that use the buffer; it cannot be deleted meanwhile.
    int32_t m_RefCount = 0;

protected:
    friend int32_t Buffer_CopyFromMemory(IBuffer*, const void*, int32_t, int32_t, int32_t, int32_t, bool, bool, bool);

    // Resize that keeps spare capacity, for the paths that grow the buffer implicitly.
    bool Grow(int32_t newSize);
    // Grows, shrinks or moves the block; false when no memory could be had (nothing changed).
    bool Reallocate(int32_t newSize, bool spare);
    void Align();
    // A position or offset folded into [0, size) of a wrap buffer of non-zero size; with typed
    // set the wrap offset follows every whole size subtracted.
    int64_t Fold(int64_t position, bool typed);
    // Moves the position past count bytes; a wrap buffer folds it and moves its grid.
    void Advance(int64_t count);
    // Copies with wrap-around from physical offset at (which lies inside the buffer).
    void CopyIn(int64_t at, const uint8_t* bytes, int64_t count);
    void CopyOut(int64_t at, uint8_t* bytes, int64_t count) const;
    void RaiseUsed(int64_t end);
    // Clamps or folds a digest range; false when there is nothing to digest (size 0).
    bool DigestRange(int32_t* offset, int32_t* count) const;
    template <class F>
    void ForEachSpan(int32_t offset, int32_t count, F&& span) const;

    uint8_t* m_pRawData = nullptr;
    size_t m_RawSize = 0;  // capacity + alignment
    uint8_t* m_pData = nullptr;
    int32_t m_Size = 0;
    int32_t m_Alignment = 1;
    int32_t m_Kind = BUFFER_GROW;
    int32_t m_Position = 0;
    int32_t m_UsedSize = 0;
    int32_t m_WrapOffset = 0;
    int32_t m_Capacity = 0;
    bool m_OwnsData = false;
};

// Every kind except buffer_fast.
class Buffer_Standard final : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// The unchecked byte variant: u8 only, no alignment, growth or wrapping.
class Buffer_Fast final : public IBuffer {
public:
    using IBuffer::IBuffer;
    // -4 another type, -2 at or beyond the size.
    int32_t WriteValue(int32_t type, const RValue* value) override;
    // -4 another type, -2 at or beyond the size; the out value is then 0.
    int32_t ReadValue(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// Copies count bytes (negative: the whole source) into a buffer. Without source wrapping the
// source offset is clamped into the source and the count clipped at its end; with it the
// offset folds and the copy wraps around the source. With grow set a grow destination is
// resized to fit. Answers the destination offset after the copy, or -1.
int32_t Buffer_CopyFromMemory(IBuffer* destination, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool grow, bool wrapDestination,
                              bool wrapSource);
// The same between two plain blocks, which never grow.
int32_t Buffer_CopyMemory(void* destination, int32_t destinationLength, const void* source, int32_t sourceLength,
                          int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool wrapDestination,
                          bool wrapSource);

// Largest output IBuffer::Decompress makes before it gives up (a small stream can inflate to
// gigabytes). Tests lower it.
size_t Buffer_GetDecompressLimit();
void Buffer_SetDecompressLimit(size_t bytes);

// The graphics layer's side of GetSurface and SetSurface, installed at start-up. read answers -1
// for a missing surface, 0 when nothing could be read, 1 with a new memory-manager block of
// width × height words; size answers false for a missing surface; write sends width × height
// words.
struct BufferSurfaceAccess {
    int (*read)(int32_t surface, int32_t* width, int32_t* height, uint32_t** texels) = nullptr;
    bool (*size)(int32_t surface, int32_t* width, int32_t* height) = nullptr;
    void (*write)(int32_t surface, const uint32_t* texels) = nullptr;
};
void Buffer_SetSurfaceAccess(const BufferSurfaceAccess& access);
