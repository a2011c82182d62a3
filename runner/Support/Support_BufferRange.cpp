// Whole-range operations of buffers: copies, files, Base64, digests and zlib streams.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runner/Code/RefString.h"
#include "runner/Platform/Base64.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Support_BufferInternal.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Base/Crc32.h"
#include "runner/Support/LoadSave.h"
#include "runner/Support/Md5.h"
#include "runner/Support/Sha1.h"

namespace {
// Starts at 2^30 bytes, 1 GiB. It is atomic, so it can be changed while another thread is
// inflating.
std::atomic<size_t> s_decompressLimit{size_t(1) << 30};

// The part of [offset, offset + count) that lies in the used bytes; false when it is empty.
bool UsedRange(int32_t used, int32_t* offset, int32_t* count)
{
    // An empty buffer has to leave here, because the clamp below would otherwise get an upper
    // bound of -1.
    if (used <= 0) return false;
    *offset = std::clamp(*offset, 0, used - 1);
    // A negative count means everything from the offset on: with 10 used bytes and offset 4 it
    // becomes 10, then 6 on the next line. An offset past the end is pulled back to the last used
    // byte, so offset 12 and count 5 give offset 9 and count 1.
    if (*count < 0) *count = used;
    *count = std::min(*count, used - *offset);
    return *count > 0;
}

// The old value is released before the text is read, so text must not point into a string that out
// holds.
void SetText(RValue* out, const char* text)
{
    RValue_Free(out);
    RValue_InitString(out, text);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
}  // namespace

// Relaxed order is enough, since the limit guards no other data. Decompress reads it once for each
// call, so a change applies to later calls.
size_t Buffer_GetDecompressLimit() { return s_decompressLimit.load(std::memory_order_relaxed); }
void Buffer_SetDecompressLimit(size_t bytes) { s_decompressLimit.store(bytes, std::memory_order_relaxed); }

// Without wrap the range is cut to the used bytes; with wrap it runs round the whole size,
// whatever part of it has been used. The length stays 0 on every path that answers null.
uint8_t* IBuffer::GetBytesCopy(int32_t offset, int32_t count, bool wrap, int32_t* length)
{
    *length = 0;
    if (!wrap) {
        if (!UsedRange(m_UsedSize, &offset, &count)) return nullptr;
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(count)));
        if (!copy) return nullptr;
        std::memcpy(copy, m_pData + offset, static_cast<size_t>(count));
        *length = count;
        return copy;
    }
    // Fold needs a non-zero size.
    if (m_Size == 0) return nullptr;
    // Passing false keeps the wrap offset where it is: taking a copy must not shift the grid of
    // later typed access.
    const int64_t at = Fold(offset, false);
    // One pass round the buffer at most: more would only repeat its bytes.
    if (count < 0 || count > m_Size) count = m_Size;
    if (count == 0) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(count)));
    if (!copy) return nullptr;
    CopyOut(at, copy, count);
    *length = count;
    return copy;
}

// Works out both offsets and the count first, then copies in runs that stop at either block's end.
// With a 4-byte source, a wrapping 10-byte destination and offset 8, two bytes go to 8 and 9, two
// to 0 and 1, and the answer is 2.
int32_t Buffer_CopyMemory(void* destination, int32_t destinationLength, const void* source, int32_t sourceLength,
                          int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool wrapDestination,
                          bool wrapSource)
{
    // Positive lengths also keep the modulo operations below from dividing by zero.
    if (!destination || !source || sourceLength <= 0 || destinationLength <= 0) return -1;
    if (count < 0) count = sourceLength;
    if (wrapSource) {
        sourceOffset %= sourceLength;
        // The remainder keeps the sign of the dividend: -3 in a source of 10 gives -3, then 7.
        if (sourceOffset < 0) sourceOffset += sourceLength;
        count = std::min(count, sourceLength);
    } else {
        sourceOffset = std::clamp(sourceOffset, 0, sourceLength - 1);
        count = std::min(count, sourceLength - sourceOffset);
    }
    // A negative destination offset means the start even when the destination wraps, unlike the
    // source offset, which folds back from the end.
    if (destinationOffset < 0) destinationOffset = 0;
    if (wrapDestination) {
        destinationOffset %= destinationLength;
    } else {
        if (destinationOffset >= destinationLength) return -1;
        // Only a destination that does not wrap limits the count. A wrapping one may be shorter
        // than the data, and later bytes then overwrite earlier ones: 6 bytes into 4 at offset 0
        // leave the last two in front.
        count = std::min(count, destinationLength - destinationOffset);
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    int64_t s = sourceOffset, d = destinationOffset, left = count;
    while (left > 0) {
        // Both offsets are below their lengths here, so a run has at least one byte and the loop
        // ends.
        const int64_t n = std::min({left, int64_t(sourceLength) - s, int64_t(destinationLength) - d});
        std::memmove(out + d, in + s, static_cast<size_t>(n));
        left -= n;
        s += n;
        d += n;
        if (s == sourceLength) s = 0;
        if (d == destinationLength) d = 0;
    }
    // Summed in 64 bits because a wrapping copy may pass the 32-bit range before the modulo.
    // Filling a wrapping block exactly to its end answers 0, not its length.
    const int64_t end = int64_t(destinationOffset) + count;
    return static_cast<int32_t>(wrapDestination ? end % destinationLength : end);
}

// Adds growth and the used size to Buffer_CopyMemory, which does the copying. CopyTo, Load and
// Base64Decode all store their bytes through it.
int32_t Buffer_CopyFromMemory(IBuffer* destination, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool grow, bool wrapDestination,
                              bool wrapSource)
{
    if (!destination || !source || sourceLength <= 0) return -1;
    // Repeats the source clipping of Buffer_CopyMemory, because the end must be known before
    // growing. A source of 10 with offset 8 and count 5 gives 2 bytes, so a copy to offset 6 needs
    // a size of 8. The two calculations must stay in step.
    int32_t n = count < 0 ? sourceLength : count;
    if (wrapSource) n = std::min(n, sourceLength);
    else n = std::min(n, sourceLength - std::clamp(sourceOffset, 0, sourceLength - 1));
    const int32_t at = std::max(destinationOffset, 0);
    if (grow && destination->m_Kind == BUFFER_GROW) {
        const int64_t end = int64_t(at) + n;
        // Fails before any byte is copied when the end exceeds a 32-bit size or no memory can be
        // had.
        if (end > INT32_MAX || !destination->Grow(static_cast<int32_t>(end))) return -1;
    }
    // The data pointer and size are read only after Grow, which may have moved the block.
    const int32_t after = Buffer_CopyMemory(destination->m_pData, destination->m_Size, source, sourceLength,
                                            sourceOffset, count, at, wrapDestination, wrapSource);
    if (after < 0) return -1;
    // The used size is raised from the unfolded end, not from the answer: 4 bytes at offset 8 of a
    // wrapping 10 end at 12, while the answer is 2. The destination's end does not clip n, so the
    // value passed can exceed the size.
    const int64_t start = wrapDestination ? at % destination->m_Size : at;
    destination->RaiseUsed(start + n);
    return after;
}

// Each side wraps according to its own kind. The source range is measured against the full size,
// not the used size.
void IBuffer::CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset)
{
    if (!destination || m_Size <= 0) return;
    const bool wrapDestination = destination->m_Kind == BUFFER_WRAP;
    if (destination != this) {
        Buffer_CopyFromMemory(destination, m_pData, m_Size, sourceOffset, count, destinationOffset, true,
                              wrapDestination, m_Kind == BUFFER_WRAP);
        return;
    }
    // Growing the destination would move the source under the copy.
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(m_Size)));
    if (!copy) return;
    std::memcpy(copy, m_pData, static_cast<size_t>(m_Size));
    // The size is passed by value, so it still describes the copy when Grow changes the member.
    Buffer_CopyFromMemory(destination, copy, m_Size, sourceOffset, count, destinationOffset, true, wrapDestination,
                          m_Kind == BUFFER_WRAP);
    MEM_FREE(copy);
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t count)
{
    if (!name) return false;
    int32_t length = 0;
    uint8_t* bytes = GetBytesCopy(offset, count, false, &length);
    // An empty range still writes a file, of length 0, from a non-null pointer.
    const bool written = LoadSave_WriteSaveFile(name, bytes ? bytes : reinterpret_cast<const uint8_t*>(""),
                                                static_cast<size_t>(length));
    MEM_FREE(bytes);
    return written;
}

int32_t IBuffer::Load(const char* name, int32_t sourceOffset, int32_t sourceCount, int32_t destinationOffset)
{
    // The prefix test is case-sensitive, and a web address is turned down before any file is
    // looked for.
    if (!name || StartsWith(name, "http://") || StartsWith(name, "https://")) return 0;
    size_t length = 0;
    char* file = LoadSave_ReadGameFile(name, &length);
    if (!file) return 0;
    // A buffer's sizes are 32-bit: a larger file cannot be held.
    if (length > INT32_MAX) {
        MEM_FREE(file);
        return 0;
    }
    // An empty file counts as read and leaves the buffer alone. The answer of 1 reports the read,
    // not how many bytes the copy found room for.
    if (length > 0)
        Buffer_CopyFromMemory(this, file, static_cast<int32_t>(length), sourceOffset, sourceCount, destinationOffset,
                              true, m_Kind == BUFFER_WRAP, false);
    MEM_FREE(file);
    return 1;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t count)
{
    if (!UsedRange(m_UsedSize, &offset, &count)) {
        SetText(out, "");
        return;
    }
    // Four characters for every three bytes or part of them: 4 bytes give 8 characters. The block
    // has one more byte for the terminator.
    const size_t textLength = 4 * ((static_cast<size_t>(count) + 2) / 3);
    char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(textLength + 1));
    if (!text) {
        SetText(out, "");
        return;
    }
    Base64_Encode(m_pData + offset, static_cast<size_t>(count), text);
    RValue_Free(out);
    out->v64 = 0;
    // The string takes over the block instead of copying it, so text is not freed here.
    out->pString = RefCountedString_Adopt(text, static_cast<int32_t>(textLength));
    out->flags = 0;
    out->kind = KIND_STRING;
}

int32_t IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t count)
{
    // The room is what the text could need at most; the decoder answers the real number of bytes,
    // and only those are copied.
    const size_t room = Base64_DecodedLength(text);
    if (room == 0) return 0;
    uint8_t* bytes = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(room));
    if (!bytes) return 0;
    const size_t decoded = Base64_Decode(text, bytes, room, false);
    if (decoded == 0 || decoded > INT32_MAX) {
        MEM_FREE(bytes);
        return 0;
    }
    // The count applies to the decoded bytes, not to the characters of the text; a negative one
    // stores them all.
    Buffer_CopyFromMemory(this, bytes, static_cast<int32_t>(decoded), 0, count, destinationOffset, true,
                          m_Kind == BUFFER_WRAP, false);
    MEM_FREE(bytes);
    return 1;
}

// Measures against the full size, so bytes beyond the used size are digested too. Only a wrap
// buffer can come out with a range that runs past the end, which ForEachSpan or CopyOut then has
// to split.
bool IBuffer::DigestRange(int32_t* offset, int32_t* count) const
{
    if (m_Size <= 0) return false;
    if (*count < 0) *count = m_Size;
    if (m_Kind == BUFFER_WRAP) {
        int64_t at = *offset % m_Size;
        if (at < 0) at += m_Size;
        *offset = static_cast<int32_t>(at);
        *count = std::min(*count, m_Size);
    } else {
        *offset = std::clamp(*offset, 0, m_Size - 1);
        *count = std::min(*count, m_Size - *offset);
    }
    // A count of 0 still answers true, and the digest is then made over no bytes.
    return true;
}

// Expects a range from DigestRange: the offset inside the buffer and the count no larger than the
// size, so two spans are enough. Size 10, offset 8 and count 5 give 2 bytes at 8, then 3 at 0, in
// the order a running digest needs.
template <class F>
void IBuffer::ForEachSpan(int32_t offset, int32_t count, F&& span) const
{
    const int32_t first = std::min(count, m_Size - offset);
    if (first > 0) span(m_pData + offset, static_cast<size_t>(first));
    if (count > first) span(m_pData, static_cast<size_t>(count - first));
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t count)
{
    if (!DigestRange(&offset, &count)) return;
    Md5Context context;
    Md5_Init(&context);
    ForEachSpan(offset, count, [&](const uint8_t* p, size_t n) { Md5_Update(&context, p, n); });
    Md5_Final(&context);
    // 32 hexadecimal digits and the terminator.
    char text[33];
    Md5_DigestText(&context, text);
    SetText(out, text);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t count)
{
    Sha1Context context;
    Sha1_Init(&context);
    if (DigestRange(&offset, &count))
        ForEachSpan(offset, count, [&](const uint8_t* p, size_t n) { Sha1_Update(&context, p, n); });
    Sha1_Final(&context);
    char text[41];
    Sha1_DigestText(&context, text);
    SetText(out, text);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t count)
{
    // This value stays when there is nothing to digest or the joined block cannot be had.
    uint32_t crc = 0xFFFFFFFFu;
    if (DigestRange(&offset, &count)) {
        // Crc32_Buffer takes one block and carries no state between spans, so a range that wraps
        // is first joined in a temporary copy.
        if (offset + int64_t(count) <= m_Size) {
            crc = Crc32_Buffer(m_pData + offset, static_cast<size_t>(count));
        } else if (uint8_t* joined = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(count)))) {
            CopyOut(offset, joined, count);
            crc = Crc32_Buffer(joined, static_cast<size_t>(count));
            MEM_FREE(joined);
        }
    }
    RValue_Free(out);
    *out = RValue_Real(static_cast<double>(crc));
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* outSize)
{
    *outSize = 0;
    if (!UsedRange(m_UsedSize, &offset, &count)) return nullptr;
    // The classic allowance of count / 100 + 12 is short of zlib's own bound for small and
    // incompressible ranges.
    const uLong bound = std::max<uLong>(static_cast<uLong>(count) + static_cast<uLong>(count) / 100 + 12,
                                        compressBound(static_cast<uLong>(count)));
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(bound));
    if (!block) return nullptr;
    // On entry the room in the block, after compress2 the bytes written.
    uLongf length = bound;
    if (compress2(block, &length, m_pData + offset, static_cast<uLong>(count), Z_DEFAULT_COMPRESSION) != Z_OK ||
        length > INT32_MAX) {
        MEM_FREE(block);
        return nullptr;
    }
    // Gives back the unused part of the bound; if that fails, the larger block is still valid and
    // is answered instead.
    if (uint8_t* shrunk = static_cast<uint8_t*>(MEM_REALLOC(block, length))) block = shrunk;
    *outSize = static_cast<int32_t>(length);
    return block;
}

// Inflates the used bytes from the start of the buffer, whatever the position, into a block that
// grows until the stream ends, the input runs out or the limit is reached.
uint8_t* IBuffer::Decompress(int32_t* outSize)
{
    *outSize = 0;
    // Zeroed, so zlib uses its own allocation functions.
    z_stream stream{};
    stream.next_in = m_pData;
    stream.avail_in = m_pData && m_UsedSize > 0 ? static_cast<uInt>(m_UsedSize) : 0;
    int rc = inflateInit(&stream);
    if (rc != Z_OK) {
        g_ReleaseLog->Output("inflateInit failed with error:%d\n", rc);
        return nullptr;
    }
    // The output ends at the limit and at what a buffer's 32-bit size can hold.
    const size_t limit = std::min<size_t>(Buffer_GetDecompressLimit(), size_t(INT32_MAX) - 1024);
    // Starts at twice the input but at least 8192 bytes: 1000 used bytes give 8192, 100000 give
    // 200000. The limit caps even this first block.
    const size_t step = std::min<size_t>(std::max<size_t>(2 * static_cast<size_t>(m_UsedSize), 8192), limit);
    size_t capacity = step;
    uint8_t* out = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(capacity));
    const char* failure = nullptr;
    if (!out) {
        rc = Z_MEM_ERROR;
        failure = "";
    }
    while (!failure) {
        // Set again on every pass from the running total, because growing may have moved the
        // block.
        stream.next_out = out + stream.total_out;
        stream.avail_out = static_cast<uInt>(capacity - stream.total_out);
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR only says that no progress was possible, which may just mean a full block,
        // so it is sorted out below.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            failure = stream.msg ? stream.msg : "";
            break;
        }
        if (stream.avail_out > 0) {
            // Room was left and nothing moved: the input ended before the stream did.
            if (rc == Z_BUF_ERROR) failure = stream.msg ? stream.msg : "";
            // After Z_OK another pass is made; if the input has run out, that pass answers
            // Z_BUF_ERROR and ends the loop.
            continue;
        }
        if (capacity >= limit) {
            rc = Z_MEM_ERROR;
            failure = "output limit reached";
            break;
        }
        // Doubling keeps a high-ratio stream linear; growing by the first size would copy
        // the output over and over.
        const size_t grown = std::min(capacity + std::max(step, capacity), limit);
        uint8_t* bigger = static_cast<uint8_t*>(MEM_REALLOC(out, grown));
        // The old block is still held by out and is freed with the other failures below.
        if (!bigger) {
            rc = Z_MEM_ERROR;
            failure = "";
            break;
        }
        out = bigger;
        capacity = grown;
    }
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (failure) {
        g_ReleaseLog->Output("inflate failed with error:%d %s\n", rc, failure);
        MEM_FREE(out);
        return nullptr;
    }
    // An empty result keeps its block, so success with 0 bytes answers non-null and can be told
    // from failure.
    if (produced > 0 && produced < capacity) {
        if (uint8_t* shrunk = static_cast<uint8_t*>(MEM_REALLOC(out, produced))) out = shrunk;
    }
    *outSize = static_cast<int32_t>(produced);
    return out;
}
