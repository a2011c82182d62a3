/*
 * Creates and deletes sources, sets and reads their properties, and drives their playback state
 * and buffer queues. Entry points work on the current context under its lock, and do nothing when
 * there is no context. No audio is touched here: play, pause and stop only change fields that
 * ALu_Mix and ALu_AdvanceSources read under the same lock. A source gets one buffer through
 * alSourcei or several through its queue, is then played, and gives back the buffers it has passed
 * through alSourceUnqueueBuffers.
 */
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"

#include <cmath>
#include <cstdint>

namespace {

// Float fields are read as integers by truncation; values out of range saturate instead of
// being undefined (the default max distance alone is far beyond 32 bits).
ALint TruncToInt(double value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return ALint(value);
}

uint32_t TruncToFrames(double value)
{
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return uint32_t(value);
}

// Adds a record at the tail of the live list and fills its slot by name. The slot must already
// exist, so alGenSources grows the vector first for a new name.
void AppendSource(ALCcontext* context, ALsource* source)
{
    source->next = nullptr;
    context->sourcesByName[source->name - 1] = source;
    source->prev = context->sourceTail;
    if (context->sourceTail)
        context->sourceTail->next = source;
    else
        context->sourceHead = source;
    context->sourceTail = source;
}

void UnlinkSource(ALCcontext* context, ALsource* source)
{
    if (source->prev)
        source->prev->next = source->next;
    else
        context->sourceHead = source->next;
    if (source->next)
        source->next->prev = source->prev;
    else
        context->sourceTail = source->prev;
    source->next = source->prev = nullptr;
    context->sourcesByName[source->name - 1] = nullptr;
}

// Moves the play position. While playing or paused that is enough, but a play from initial or
// stopped rewinds to 0, so there the flag tells alSourcePlay to keep the new position.
void SetOffset(ALsource* source, uint32_t frames)
{
    source->playPosition = frames;
    if (source->state == AL_INITIAL || source->state == AL_STOPPED) source->offsetPending = true;
}

// One query: its value, or the error it gives for the asked kind.
struct Query {
    ALenum error = AL_NO_ERROR;
    double value = 0.0;
};

// Reads one property as a double, which holds each 32-bit integer and float field exactly.
// onlyFloat and onlyInt mark properties that exist for one kind of query and give AL_INVALID_ENUM
// for the other; cases that assign q.value directly answer both kinds.
Query QuerySource(const ALsource* s, ALenum param, bool asInt)
{
    Query q;
    auto onlyFloat = [&](double v) {
        if (asInt) q.error = AL_INVALID_ENUM;
        q.value = v;
    };
    auto onlyInt = [&](double v) {
        if (!asInt) q.error = AL_INVALID_ENUM;
        q.value = v;
    };
    bool active = s->state == AL_PLAYING || s->state == AL_PAUSED;
    switch (param) {
    case AL_SOURCE_RELATIVE: onlyInt(s->relative ? 1 : 0); break;
    case AL_CONE_INNER_ANGLE: q.value = s->coneInnerAngle; break;
    case AL_CONE_OUTER_ANGLE: q.value = s->coneOuterAngle; break;
    case AL_PITCH: onlyFloat(s->pitch); break;
    case AL_LOOPING: onlyInt(s->looping ? 1 : 0); break;
    case AL_BUFFER: onlyInt(s->currentBuffer ? 1 : 0); break;
    // The gain the mixer last applied, not the one last set: after alSourcef the new value shows
    // up here once a mix has used it.
    case AL_GAIN: onlyFloat(s->appliedGain); break;
    case AL_MIN_GAIN: onlyFloat(s->minGain); break;
    case AL_MAX_GAIN: onlyFloat(s->maxGain); break;
    case AL_SOURCE_STATE: onlyInt(s->state); break;
    case AL_BUFFERS_QUEUED: onlyInt(s->buffersQueued); break;
    case AL_BUFFERS_PROCESSED: onlyInt(s->buffersProcessed); break;
    case AL_REFERENCE_DISTANCE: q.value = s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: q.value = s->rolloffFactor; break;
    case AL_MAX_DISTANCE: q.value = s->maxDistance; break;
    case AL_CONE_OUTER_GAIN: onlyFloat(s->coneOuterGain); break;
    case AL_SEC_OFFSET:
        // Without a buffer (or with a buffer that has no rate) there is no time to give.
        if (active && s->currentBuffer && s->currentBuffer->frequency > 0)
            q.value = float(s->playPosition) / float(s->currentBuffer->frequency);
        break;
    case AL_SAMPLE_OFFSET:
        // An initial or stopped source reads as 0, even with an offset pending for its next play.
        if (active) q.value = s->playPosition;
        break;
    case AL_BYTE_OFFSET: break;
    case AL_SOURCE_TYPE: onlyInt(s->sourceType); break;
    case AL_DOPPLER_FACTOR: q.value = s->dopplerFactor; break;
    case AL_DISTANCE_MODEL: onlyInt(s->distanceModel); break;
    default: q.error = AL_INVALID_ENUM; break;
    }
    return q;
}

}  // namespace

void alGenSources(ALsizei n, ALuint* names)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (n < 0 || (n > 0 && !names)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    for (ALsizei i = 0; i < n; ++i) {
        ALsource* source = context->freeSources;
        if (source) {
            // The free list is chained through next, so its head must move on before AppendSource
            // overwrites that link.
            context->freeSources = source->next;
        } else {
            source = new ALsource;
            source->name = context->nextSourceName++;
            context->sourcesByName.push_back(nullptr);
        }
        AppendSource(context, source);
        names[i] = source->name;
    }
}

void alDeleteSources(ALsizei n, const ALuint* names)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (n < 0 || (n > 0 && !names)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    for (ALsizei i = 0; i < n; ++i) {
        ALsource* source = AL_FindSource(context, names[i]);
        if (!source) continue;
        // Unlinking must come first: it joins the neighbours through next, which the free list
        // then takes over for its own chain.
        UnlinkSource(context, source);
        source->next = context->freeSources;
        context->freeSources = source;
    }
}

void alSourcef(ALuint name, ALenum param, ALfloat value)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    ALsource* s = AL_FindSource(context, name);
    if (!s) return;

    float* field = nullptr;
    float limit = INFINITY;
    switch (param) {
    case AL_CONE_INNER_ANGLE: field = &s->coneInnerAngle; limit = 360.0f; break;
    case AL_CONE_OUTER_ANGLE: field = &s->coneOuterAngle; limit = 360.0f; break;
    case AL_PITCH: field = &s->pitch; break;
    case AL_GAIN: field = &s->gain; break;
    case AL_MIN_GAIN: field = &s->minGain; limit = 1.0f; break;
    case AL_MAX_GAIN: field = &s->maxGain; limit = 1.0f; break;
    case AL_CONE_OUTER_GAIN: field = &s->coneOuterGain; limit = 1.0f; break;
    case AL_REFERENCE_DISTANCE: field = &s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: field = &s->rolloffFactor; break;
    case AL_MAX_DISTANCE: field = &s->maxDistance; break;
    case AL_DOPPLER_FACTOR: field = &s->dopplerFactor; limit = 1.0f; break;
    // Offsets have no float field: field stays null, and after the same range check the second
    // switch handles them and returns before field is used.
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: break;
    default: AL_SetError(AL_INVALID_ENUM); return;
    }
    // Written so that NaN fails too.
    if (!(value >= 0.0f) || !(value <= limit)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    switch (param) {
    // Keeps the stored pitch above zero: 0 is accepted but becomes 0.001.
    case AL_PITCH: s->pitch = value < 0.001f ? 0.001f : value; return;
    case AL_SEC_OFFSET:
        if (!s->currentBuffer) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
        // 1.5 seconds of a 44100 Hz buffer gives frame 66150. The rate comes from the current
        // buffer, so without one the offset is refused.
        SetOffset(s, TruncToFrames(double(float(s->currentBuffer->frequency) * value)));
        return;
    case AL_SAMPLE_OFFSET: SetOffset(s, TruncToFrames(value)); return;
    case AL_BYTE_OFFSET: return;
    default: *field = value; return;
    }
}

// Stores the vector unchecked, so it may hold NaN or infinity; ALu_SpatialiseSource makes a source
// at a non-finite position silent.
void alSource3f(ALuint name, ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    ALsource* s = AL_FindSource(context, name);
    if (!s) return;
    float* v;
    switch (param) {
    case AL_POSITION: v = s->position; break;
    case AL_DIRECTION: v = s->direction; break;
    case AL_VELOCITY: v = s->velocity; break;
    default: AL_SetError(AL_INVALID_ENUM); return;
    }
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void alSourcei(ALuint name, ALenum param, ALint value)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    ALsource* s = AL_FindSource(context, name);
    if (!s) return;
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        if (value != 0 && value != 1) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
        (param == AL_LOOPING ? s->looping : s->relative) = value == 1;
        return;
    case AL_BUFFER: {
        if (s->state != AL_STOPPED && s->state != AL_INITIAL) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
        ALbuffer* buffer = AL_FindBuffer(context, ALuint(value));
        s->currentBuffer = buffer;
        // Drops an offset chosen for the old buffer, so that a play from initial or stopped starts
        // the new one at frame 0.
        s->offsetPending = false;
        if (buffer) {
            s->playPosition = uint32_t(buffer->loopStart);
        } else {
            s->buffersProcessed = 0;
            s->playPosition = 0;
        }
        return;
    }
    case AL_DISTANCE_MODEL: s->distanceModel = value; return;
    case AL_SOURCE_DIRECT: s->direct = value != 0; return;
    default: AL_SetError(AL_INVALID_ENUM); return;
    }
}

namespace {
// Shared by the float and integer queries: answers false after setting the error.
bool QuerySourceChecked(ALuint name, ALenum param, bool asInt, bool haveOut, double* value)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return false;
    ScopedLock lock(context->lock);
    if (!haveOut) {
        AL_SetError(AL_INVALID_VALUE);
        return false;
    }
    const ALsource* s = AL_FindSource(context, name);
    if (!s) {
        AL_SetError(AL_INVALID_NAME);
        return false;
    }
    Query q = QuerySource(s, param, asInt);
    if (q.error != AL_NO_ERROR) {
        AL_SetError(q.error);
        return false;
    }
    *value = q.value;
    return true;
}
}  // namespace

void alGetSourcef(ALuint name, ALenum param, ALfloat* out)
{
    double value;
    if (QuerySourceChecked(name, param, false, out != nullptr, &value)) *out = float(value);
}

void alGetSourcei(ALuint name, ALenum param, ALint* out)
{
    double value;
    if (QuerySourceChecked(name, param, true, out != nullptr, &value)) *out = TruncToInt(value);
}

namespace {
// The play/pause/stop/queue family assume names the caller generated; an unknown one reports
// AL_INVALID_NAME and changes nothing.
ALsource* FindOrFail(ALCcontext* context, ALuint name)
{
    ALsource* s = AL_FindSource(context, name);
    if (!s) AL_SetError(AL_INVALID_NAME);
    return s;
}
}  // namespace

void alSourcePlay(ALuint name)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    ALsource* s = FindOrFail(context, name);
    if (!s) return;
    // The old state decides whether this is a resume: from paused the position and fraction are
    // kept; from any other state, playing included, the source starts again at 0, or at an offset
    // set beforehand.
    ALint old = s->state;
    s->state = AL_PLAYING;
    // Taken at the moment of play: a later alSetPlayMask does not reach this source, while
    // alSourceListenerMask does, until the next play overwrites it.
    s->listenerMask = context->playMask;
    // ALu_Mix compares this with the time of the last mix to place the start inside a block rather
    // than at its edge.
    s->startTime = ALu_GetTickTime();
    // Tells the next mix to begin at the current gains instead of ramping from those of an earlier
    // play.
    s->justPlayed = true;
    if (old != AL_PAUSED) {
        if (!s->offsetPending) s->playPosition = 0;
        s->playFraction = 0;
    }
    s->offsetPending = false;
    s->startFrames = 0;
}

void alSourcePause(ALuint name)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    // playPosition and playFraction stay as they are, so alSourcePlay goes on from the same frame.
    if (ALsource* s = FindOrFail(context, name)) s->state = AL_PAUSED;
}

void alSourceStop(ALuint name)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    ALsource* s = FindOrFail(context, name);
    if (!s) return;
    s->state = AL_STOPPED;
    // Counts the whole queue as played, so that alSourceUnqueueBuffers can take back every buffer,
    // even those that were never reached.
    s->buffersProcessed = s->buffersQueued;
}

void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* names)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    ALsource* s = FindOrFail(context, name);
    if (!s) return;
    if (n < 0 || (n > 0 && !names)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer* b = AL_FindBuffer(context, names[i]);
        if (!b) continue;
        // The queue links hold one queue position per buffer; a second one would corrupt them.
        if (b->queueOwner) {
            AL_SetError(AL_INVALID_VALUE);
            continue;
        }
        b->queueOwner = s;
        b->queueNext = nullptr;
        b->queuePrev = s->queueTail;
        if (s->queueTail)
            s->queueTail->queueNext = b;
        else
            s->queueHead = b;
        s->queueTail = b;
        s->buffersQueued += 1;
    }
    // An idle source gets its first buffer here; one that already has a current buffer keeps it,
    // and playback reaches the new ones through queueNext.
    if (!s->currentBuffer) s->currentBuffer = s->queueHead;
}

void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* names)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    ALsource* s = FindOrFail(context, name);
    if (!s) return;
    // Only processed buffers may leave, and a request for more is refused as a whole: with 3
    // queued and 1 processed, asking for 2 fails and removes none.
    if (n < 0 || n > s->buffersProcessed || (n > 0 && !names)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    for (ALsizei i = 0; i < n && s->queueHead; ++i) {
        ALbuffer* b = s->queueHead;
        s->queueHead = b->queueNext;
        if (s->queueHead)
            s->queueHead->queuePrev = nullptr;
        else
            s->queueTail = nullptr;
        b->queueNext = b->queuePrev = nullptr;
        b->queueOwner = nullptr;
        names[i] = b->name;
        // The mixer must not go on reading a buffer that has left the queue. The next
        // alSourceQueueBuffers call picks a new current buffer.
        if (s->currentBuffer == b) s->currentBuffer = nullptr;
        s->buffersQueued -= 1;
        s->buffersProcessed -= 1;
    }
}

void alSetPlayMask(ALuint mask)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    context->playMask = mask;
}

void alSourceListenerMask(ALuint name, ALuint mask)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    // Takes effect at the next mix, where Audible tests the mask against the device's.
    if (ALsource* s = FindOrFail(context, name)) s->listenerMask = mask;
}
