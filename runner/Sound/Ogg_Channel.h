#pragma once
// A streaming channel: one open decoder, two 16 KB decode halves and two AL buffers. The main
// thread writes the command fields and busy under the owning worker's lock; everything else
// belongs to the worker.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include <tremor/ivorbisfile.h>

#include "runner/Sound/AL/AL.h"

struct CSound;
class OggWorker;
class OggSyncThread;

inline constexpr int32_t OGG_BLOCK_BYTES = 16384;

enum OggCommand : uint8_t {
    OGG_COMMAND_PLAY = 1,
    OGG_COMMAND_LOOP = 2,
    OGG_COMMAND_PAUSED = 4,
    // Alone, never combined.
    OGG_COMMAND_STOP = 8,
    OGG_COMMAND_SEEK = 16,
};

enum OggOpenState : int32_t {
    OGG_CLOSED = 0,
    OGG_OPEN = 1,
    OGG_OPEN_LOOPING = 2,
    OGG_FINISHED = 3,
};

// Stops a source and takes every buffer off its queue.
void Ogg_StopAndUnqueue(ALuint source);

struct SOggChannel {
    SOggChannel() = default;
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Binds the channel to a source (0 in a sync group), makes its buffers and decode memory.
    void Init(ALuint alSource);
    // Stops the source, empties its queue and closes the decoder.
    void Close();
    // Opens the current sound, from memory or its own file; failures go to the worker when it
    // reports. False when nothing opened.
    bool Open(OggWorker* worker, bool report);
    // Decodes one block into the current half and hands it to buffer; the bytes, 0 when none.
    int32_t FillBuffer(OggWorker* worker, ALuint buffer, bool loop);
    // Opens the current sound and starts its source with two blocks queued.
    void Start(OggWorker* worker, bool loop, int32_t milliseconds, bool paused);
    // Decodes one block and adds it, ramping the sound's gain, into the group's current half.
    int32_t MixBlock(OggSyncThread* group, bool loop);
    // The decoder's channel count, 1 before it is open.
    int32_t StreamChannels() const { return info && info->channels > 1 ? 2 : 1; }
    bool IsOpen() const { return openState != OGG_CLOSED; }

    OggVorbis_File decoder{};
    vorbis_info* info = nullptr;
    std::unique_ptr<char[]> decodeMemory;
    char* halves[2] = {nullptr, nullptr};
    int32_t currentHalf = 0;
    ALuint buffers[2] = {0, 0};
    ALuint source = 0;
    int32_t boundSource = -1;
    CSound* currentSound = nullptr;
    uint32_t readPosition = 0;
    int32_t openState = OGG_CLOSED;
    bool buffersMade = false;
    bool busy = false;
    uint8_t command = 0;
    CSound* requestedSound = nullptr;
    uint32_t listenerMask = 1;
    // Read by the main thread for track positions.
    std::atomic<int32_t> buffersPlayed{0};
    int32_t seekMilliseconds = 0;
    float seekSeconds = 0.0f;
    float previousGain = 1.0f;
    std::atomic<int64_t> syncLength{std::numeric_limits<int64_t>::max()};

private:
    // Decodes up to one block into the current half: the bytes, or a negative decoder code.
    int32_t DecodeBlock(OggWorker* worker, bool loop);
};
