/*
 * Manages the current context's linked list of sound buffers: making, filling, querying, naming
 * and deleting them. Public calls that touch the list return at once without a context, and
 * otherwise work under its lock and look buffers up by number. Buffer data passes through one set
 * of checks, whose result alBufferData reports as an error code and the PCM loader as a 0. The WAV
 * loader only finds the format and samples in the image and hands them to the PCM loader. Deletion
 * detaches a buffer from every source before freeing it.
 */
#include "runner/Code/RefString.h"
#include "runner/Base/DataReader.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"

#include <cstring>

using DataFormat::ReadU16;
using DataFormat::ReadU32;

namespace {

// Told apart by address, not by text: a debugName pointing here is static and must not reach
// MEM_FREE, while any other was allocated.
const char kDefaultDebugName[] = "test";

// Tested before the frame size is worked out, so the division below only sees mono and stereo
// formats.
bool IsBufferFormat(ALenum format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return true;
    default: return false;
    }
}

// The caller holds the context lock, as the name counter and the list are shared. Names count
// upwards, so a deleted buffer's number is not handed out again by the next call.
ALbuffer* GenBuffer(ALCcontext* context)
{
    ALbuffer* b = new ALbuffer;
    b->name = context->nextBufferName++;
    b->debugName = kDefaultDebugName;
    b->prev = context->bufferTail;
    if (context->bufferTail)
        context->bufferTail->next = b;
    else
        context->bufferHead = b;
    context->bufferTail = b;
    return b;
}

// The caller holds the lock. Sources must let go first, or they would keep a pointer to freed
// memory.
void DeleteBuffer(ALCcontext* context, ALbuffer* b)
{
    AL_DetachBuffer(context, b);
    if (b->prev)
        b->prev->next = b->next;
    else
        context->bufferHead = b->next;
    if (b->next)
        b->next->prev = b->prev;
    else
        context->bufferTail = b->prev;
    AL_FreeBuffer(b);
}

// The checks of alBufferData; returns the failure code or AL_NO_ERROR.
ALenum SetBufferData(ALbuffer* b, ALenum format, const void* data, ALsizei size, ALsizei frequency)
{
    if (size <= 0) return AL_INVALID_VALUE;
    if (!IsBufferFormat(format)) return AL_INVALID_ENUM;
    // 16-bit stereo has 2 * 2 = 4 bytes a frame: a size of 12 is 3 frames, and a size of 10 is
    // refused.
    ALint frameSize = ALu_FormatBytes(format) * ALu_FormatChannels(format);
    if (size % frameSize != 0) return AL_INVALID_VALUE;
    // The mixer reads straight from the pointer.
    if (!data) return AL_INVALID_VALUE;
    // Nothing is written until all checks have passed, so a refused call leaves the buffer
    // unchanged.
    b->format = format;
    b->frequency = frequency;
    b->data = data;
    b->size = size;
    b->frameSize = frameSize;
    b->frames = size / frameSize;
    // A loop point from earlier data might lie beyond the end of the new data.
    b->loopStart = 0;
    return AL_NO_ERROR;
}

// Rewinds the source, but a source that never played keeps its state instead of turning up as
// stopped.
void StopDetached(ALsource* s)
{
    s->playPosition = 0;
    s->playFraction = 0;
    if (s->state == AL_PLAYING || s->state == AL_PAUSED) s->state = AL_STOPPED;
}

// Handles two ways of holding the buffer: as a link in this source's queue, or as its current
// buffer without a queue. A source that does neither is left alone.
void DetachFromSource(ALsource* s, ALbuffer* b)
{
    if (b->queueOwner == s) {
        // The position in the queue is counted before unlinking, because the processed count below
        // depends on it.
        int index = 0;
        for (ALbuffer* q = s->queueHead; q && q != b; q = q->queueNext) ++index;
        // Kept now, since the buffer's own links are cleared before the source moves on.
        ALbuffer* after = b->queueNext;
        if (b->queuePrev)
            b->queuePrev->queueNext = b->queueNext;
        else
            s->queueHead = b->queueNext;
        if (b->queueNext)
            b->queueNext->queuePrev = b->queuePrev;
        else
            s->queueTail = b->queuePrev;
        b->queueNext = b->queuePrev = nullptr;
        b->queueOwner = nullptr;
        s->buffersQueued -= 1;
        // Processed buffers are at the front of the queue. With 4 queued and 2 processed, deleting
        // index 1 leaves 3 and 1, while deleting index 3 leaves 3 and 2.
        if (index < s->buffersProcessed) s->buffersProcessed -= 1;
        if (s->buffersProcessed > s->buffersQueued) s->buffersProcessed = s->buffersQueued;
        if (s->currentBuffer == b) {
            // The queue goes on with the buffer after the deleted one.
            s->currentBuffer = after;
            if (after) {
                s->playPosition = uint32_t(after->loopStart);
                s->playFraction = 0;
            } else {
                StopDetached(s);
            }
        }
    } else if (s->currentBuffer == b) {
        s->currentBuffer = nullptr;
        StopDetached(s);
    }
}

}  // namespace

// Walks the free sources as well, since one of them may still point at the buffer.
void AL_DetachBuffer(ALCcontext* context, ALbuffer* buffer)
{
    for (ALsource* s = context->sourceHead; s; s = s->next) DetachFromSource(s, buffer);
    for (ALsource* s = context->freeSources; s; s = s->next) DetachFromSource(s, buffer);
}

// Does not unlink: the buffer must already be out of the list and off its sources. Samples are
// freed only if alBufferOwnData was called for them.
void AL_FreeBuffer(ALbuffer* buffer)
{
    if (buffer->ownsData) MEM_FREE(const_cast<void*>(buffer->data));
    if (buffer->debugName != kDefaultDebugName) MEM_FREE(const_cast<char*>(buffer->debugName));
    delete buffer;
}

void alGenBuffers(ALsizei n, ALuint* names)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (n < 0 || (n > 0 && !names)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    for (ALsizei i = 0; i < n; ++i) names[i] = GenBuffer(context)->name;
}

void alDeleteBuffers(ALsizei n, const ALuint* names)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (n < 0 || (n > 0 && !names)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // Unknown names are skipped without an error. A name given twice is no longer found the second
    // time, so nothing is freed twice.
    for (ALsizei i = 0; i < n; ++i)
        if (ALbuffer* b = AL_FindBuffer(context, names[i])) DeleteBuffer(context, b);
}

void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    ALbuffer* b = AL_FindBuffer(context, buffer);
    ALenum error = b ? SetBufferData(b, format, data, size, frequency) : AL_INVALID_NAME;
    // Set only on failure, so a success does not wipe out an earlier code nobody has read yet.
    if (error != AL_NO_ERROR) AL_SetError(error);
}

void alGetBufferi(ALuint buffer, ALenum param, ALint* out)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (!out) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    const ALbuffer* b = AL_FindBuffer(context, buffer);
    if (!b) {
        AL_SetError(AL_INVALID_NAME);
        return;
    }
    switch (param) {
    case AL_FREQUENCY: *out = b->frequency; break;
    // The format's bytes count one sample of one channel, so 2 bytes give 16 for mono and stereo
    // alike.
    case AL_BITS: *out = ALu_FormatBytes(b->format) * 8; break;
    case AL_CHANNELS: *out = ALu_FormatChannels(b->format); break;
    case AL_SIZE: *out = b->size; break;
    default: AL_SetError(AL_INVALID_ENUM); break;
    }
}

ALboolean alIsBuffer(ALuint buffer)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return AL_FALSE;
    ScopedLock lock(context->lock);
    return AL_FindBuffer(context, buffer) ? AL_TRUE : AL_FALSE;
}

void alBufferName(ALuint buffer, const char* text)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context || !text) return;
    ScopedLock lock(context->lock);
    ALbuffer* b = AL_FindBuffer(context, buffer);
    // Each start of a voice names its buffer again: the same name keeps its copy.
    if (!b || (b->debugName && std::strcmp(b->debugName, text) == 0)) return;
    // Only an allocated copy is freed; the shared default text stays.
    if (b->debugName != kDefaultDebugName) MEM_FREE(const_cast<char*>(b->debugName));
    b->debugName = String_Duplicate(text);
}

// The samples must start a block that MEM_FREE can release, and the caller must not free them as
// well. They go when the buffer is deleted.
void alBufferOwnData(ALuint buffer)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (ALbuffer* b = AL_FindBuffer(context, buffer)) b->ownsData = true;
}

ALuint alCreateBufferFromPCM(const void* data, int size, int channels, int bits, double rate)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return 0;
    ScopedLock lock(context->lock);
    // Stays 0 for any other pairing, such as 24 bits or 6 channels, and the call then ends before
    // a buffer is made.
    ALenum format = 0;
    if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
    if (format == 0) return 0;
    ALsizei frequency = 0;
    // Converting a double beyond the int range is undefined, so large rates are capped first.
    // Zero, negative and NaN rates fall through to 0, and 44100.7 becomes 44100.
    if (rate >= 2147483647.0)
        frequency = INT32_MAX;
    else if (rate > 0.0)
        frequency = ALsizei(rate);
    // Failures are checked here rather than through the shared error code, so that an unread
    // code from an unrelated call neither fails the load nor gets lost, and a refused image
    // leaves no buffer behind.
    ALbuffer* b = GenBuffer(context);
    if (SetBufferData(b, format, data, size, frequency) != AL_NO_ERROR) {
        DeleteBuffer(context, b);
        return 0;
    }
    return b->name;
}

ALuint alCreateBufferFromWAV(const void* image, int size)
{
    // Twelve bytes hold the RIFF tag, its size field and the WAVE tag. The size field is not used;
    // the bounds come from the size argument.
    if (!image || size < 12) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(image);
    const uint8_t* end = p + size;
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return 0;
    p += 12;
    bool haveFormat = false;
    int channels = 0, bits = 0;
    uint32_t rate = 0;
    // A chunk header takes 8 bytes, so a shorter tail ends the search, and an image without
    // samples gives 0.
    while (end - p >= 8) {
        const uint8_t* tag = p;
        uint32_t bodySize = ReadU32(p + 4);
        p += 8;
        // Checked before p moves on, so a false length cannot carry reading past the end of the
        // image.
        if (bodySize > size_t(end - p)) return 0;
        const uint8_t* body = p;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            // The last field read below, the bits, lies at bytes 14 and 15.
            if (bodySize < 16) return 0;
            uint16_t formatTag = ReadU16(body);
            channels = ReadU16(body + 2);
            rate = ReadU32(body + 4);
            bits = ReadU16(body + 14);
            // Format tag 1 is plain PCM; compressed and float files are refused.
            if (formatTag != 1) return 0;
            haveFormat = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            // The samples cannot be interpreted without the format, so "fmt " has to come before
            // "data".
            if (!haveFormat) return 0;
            // The first data chunk ends the search. The cast holds because the length is at most
            // the int size of the image.
            return alCreateBufferFromPCM(body, int(bodySize), channels, bits, double(rate));
        }
        p += bodySize;
        // Chunks are padded to an even length: a body of 5 bytes is followed by one filler byte,
        // which may be absent at the very end.
        if ((bodySize & 1) && p < end) ++p;
    }
    return 0;
}
