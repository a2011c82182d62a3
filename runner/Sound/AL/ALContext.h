#pragma once
// The library's records: the context with its listener, source and buffer lists, and the lock
// that every entry point and the mixer hold while they touch any of it.
#include "runner/Platform/Mutex.h"
#include "runner/Sound/AL/AL.h"

#include <cstdint>
#include <vector>

struct ALsource;

struct ALbuffer {
    ALbuffer* next = nullptr;
    ALbuffer* prev = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrev = nullptr;
    const void* data = nullptr;
    ALint size = 0;
    ALenum format = 0;
    ALint frequency = 0;
    ALint frameSize = 0;
    ALint loopStart = 0;
    ALint frames = 0;
    bool ownsData = false;
    ALuint name = 0;
    const char* debugName = nullptr;
    // The source whose queue holds the buffer; the queue links allow only one.
    ALsource* queueOwner = nullptr;
};

struct ALsource {
    ALsource* next = nullptr;
    ALsource* prev = nullptr;
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    ALint buffersQueued = 0;
    ALint buffersProcessed = 0;
    ALuint listenerMask = 1;
    ALuint name = 0;
    ALint state = AL_INITIAL;
    bool justPlayed = false;
    bool direct = false;
    float previousGains[10] = {};
    int64_t startTime = 0;
    ALint startFrames = 0;
    float pitch = 1.0f;
    float appliedGain = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    bool relative = false;
    bool looping = false;
    ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t playPosition = 0;
    uint32_t playFraction = 0;
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    ALint sourceType = AL_UNDETERMINED;
    float pitchFactor = 0.0f;
    // An offset set while initial or stopped: the next play starts there instead of at 0.
    bool offsetPending = false;
};

struct ALCcontext {
    ALenum distanceModel = AL_NONE;
    float listenerPosition[3] = {0, 0, 0};
    float listenerVelocity[3] = {0, 0, 0};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    ALuint playMask = 1;
    Mutex lock{"ALC"};
    ALsource* sourceHead = nullptr;
    ALsource* sourceTail = nullptr;
    ALuint nextSourceName = 1;
    ALsource* freeSources = nullptr;
    // At name - 1 the live record of that name, or null while it waits on the free list (a
    // record keeps its name for life).
    std::vector<ALsource*> sourcesByName;
    ALbuffer* bufferHead = nullptr;
    ALbuffer* bufferTail = nullptr;
    ALuint nextBufferName = 1;
    ALCdevice* device = nullptr;
};

ALCcontext* AL_CurrentContext();
// Stores a failure code, replacing any unread one.
void AL_SetError(ALenum code);

// Lookups by name; callers hold the lock.
ALsource* AL_FindSource(ALCcontext* context, ALuint name);
ALbuffer* AL_FindBuffer(ALCcontext* context, ALuint name);

// Unlinks a buffer from every source that holds it, live or deleted, so that the mixer never
// reaches a freed record. Caller holds the lock.
void AL_DetachBuffer(ALCcontext* context, ALbuffer* buffer);
// Releases a buffer record and, when it owns them, its samples.
void AL_FreeBuffer(ALbuffer* buffer);
