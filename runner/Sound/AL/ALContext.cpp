/*
 * Keeps the current context and the last error as process-wide atomics, and changes listener and
 * distance settings on that context. The setters load the current context, return quietly when
 * there is none, and hold its lock while they check and store. Failures are left as a code that
 * alGetError hands out once, a newer code replacing an unread one. A context owns its sources and
 * buffers; destroying it first detaches it from the device threads, then frees them.
 */
#include "runner/Sound/AL/ALContext.h"

#include "runner/Platform/MemoryManager.h"
#include "runner/Sound/AL/ALu.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<ALCcontext*> g_currentContext{nullptr};
// Written under a context lock by failing entry points but read by alGetError without one.
std::atomic<ALenum> g_error{AL_NO_ERROR};

// Runs under the caller's context lock. False means the parameter is not one of the two vectors,
// which alListener3f turns into AL_INVALID_ENUM.
bool SetListenerVector(ALCcontext* context, ALenum param, float x, float y, float z)
{
    float* v;
    switch (param) {
    case AL_POSITION: v = context->listenerPosition; break;
    case AL_VELOCITY: v = context->listenerVelocity; break;
    default: return false;
    }
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return true;
}

void SetListenerGain(ALCcontext* context, float value)
{
    // NaN fails like a negative gain.
    if (!(value >= 0.0f)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    context->listenerGain = value;
}
}  // namespace

ALCcontext* AL_CurrentContext() { return g_currentContext.load(std::memory_order_acquire); }

void AL_SetError(ALenum code) { g_error.store(code, std::memory_order_release); }

ALsource* AL_FindSource(ALCcontext* context, ALuint name)
{
    // Name 0 wraps round past every index.
    const ALuint index = name - 1;
    // Name 3 is slot 2; a name past the end gives null.
    return index < context->sourcesByName.size() ? context->sourcesByName[index] : nullptr;
}

ALbuffer* AL_FindBuffer(ALCcontext* context, ALuint name)
{
    if (name == 0) return nullptr;
    for (ALbuffer* b = context->bufferHead; b; b = b->next)
        if (b->name == name) return b;
    return nullptr;
}

ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes)
{
    (void)attributes;
    ALCcontext* context = new ALCcontext;
    context->device = device;
    return context;
}

ALCboolean alcMakeContextCurrent(ALCcontext* context)
{
    g_currentContext.store(context, std::memory_order_release);
    return ALC_TRUE;
}

ALCcontext* alcGetCurrentContext() { return AL_CurrentContext(); }

void alcDestroyContext(ALCcontext* context)
{
    if (!context) return;
    ALCcontext* expected = context;
    // Clears the pointer only if it still holds this context, so destroying another one leaves the
    // current one in place. A failed exchange writes to expected, hence the copy.
    g_currentContext.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    // A device thread may have read the pointer just before it was cleared.
    ALu_WaitForMix();
    {
        // The inner scope releases the lock before the context that holds it is deleted.
        ScopedLock lock(context->lock);
        for (ALsource* s = context->sourceHead; s;) {
            ALsource* next = s->next;
            delete s;
            s = next;
        }
        // Sources on the free list are still allocated and need deleting too.
        for (ALsource* s = context->freeSources; s;) {
            ALsource* next = s->next;
            delete s;
            s = next;
        }
        for (ALbuffer* b = context->bufferHead; b;) {
            ALbuffer* next = b->next;
            AL_FreeBuffer(b);
            b = next;
        }
        context->sourceHead = context->sourceTail = context->freeSources = nullptr;
        context->bufferHead = context->bufferTail = nullptr;
    }
    delete context;
}

// Reads and clears in one step, so two threads cannot both take the same code.
ALenum alGetError() { return g_error.exchange(AL_NO_ERROR, std::memory_order_acq_rel); }

void alDistanceModel(ALenum model)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    // AL_NONE lies outside the run of model codes, so it is let through on its own.
    if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_CLAMPED)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    context->distanceModel = model;
}

void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (!SetListenerVector(context, param, x, y, z)) AL_SetError(AL_INVALID_ENUM);
}

void alListenerf(ALenum param, ALfloat value)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (param != AL_GAIN) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    SetListenerGain(context, value);
}

void alListenerfv(ALenum param, const ALfloat* values)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    // The parameter is checked before the pointer, so an unknown one with null values gives
    // AL_INVALID_ENUM.
    if (param != AL_POSITION && param != AL_VELOCITY && param != AL_GAIN && param != AL_ORIENTATION) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    if (!values) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    switch (param) {
    case AL_GAIN: SetListenerGain(context, values[0]); break;
    case AL_ORIENTATION:
        // Six floats are read: 0 to 2 go to listenerAt, 3 to 5 to listenerUp.
        for (int i = 0; i < 3; ++i) {
            context->listenerAt[i] = values[i];
            context->listenerUp[i] = values[3 + i];
        }
        break;
    default: SetListenerVector(context, param, values[0], values[1], values[2]); break;
    }
}
