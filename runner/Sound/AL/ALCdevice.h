#pragma once
// Output and capture devices. Every device is an ALCdevice_struct; its worker thread calls the
// mixer (ALu_Mix, ALu_AdvanceSources) for each block it plays.
#include "runner/Sound/AL/AL.h"

#include <atomic>
#include <cstdint>

class Thread;

struct ALCdevice_struct {
    ALCdevice_struct();
    virtual ~ALCdevice_struct();
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual void Open(const char* name) {}
    virtual void Close() {}
    virtual void Reset() {}
    virtual void StartPlayback() {}
    virtual void StopPlayback() {}
    virtual void OpenCapture(int frequency, int bufferBytes) {}
    virtual void CloseCapture() {}
    virtual void StartCapture() {}
    virtual void StopCapture() {}
    virtual void CaptureSamples(void* buffer, int count) {}
    virtual int AvailableSamples() { return 0; }

    ALenum format = AL_FORMAT_STEREO16;
    ALint frequency = 48000;
    ALint updateSize = 1600;
    ALuint listenerMask = 1;
    ALint channelCount = 2;
    ALint slotMap[9] = {};
    float panningTable[512][9] = {};
    Thread* thread;
    void* mixBlock = nullptr;
};

// Mixes on the engine clock and discards the result; the fallback when no output device opens.
class ALCdevice_null final : public ALCdevice_struct {
public:
    ~ALCdevice_null() override;
    void StartPlayback() override;
    void StopPlayback() override;

    // For tests: the last mixed block (update size frames in the device format), and the
    // frames mixed since playback started.
    const void* Block() const { return mixBlock; }
    int64_t MixedFrames() const { return m_mixedFrames.load(std::memory_order_acquire); }
    // The most frames found due at one wake: a device thread run late mixes them at once, so
    // its sources use up that much audio with no time for their refills.
    int64_t LongestCatchUpFrames() const { return m_longestCatchUp.load(std::memory_order_relaxed); }

private:
    static void Run(Thread* thread);
    std::atomic<int64_t> m_mixedFrames{0};
    std::atomic<int64_t> m_longestCatchUp{0};
};

// The null device, opened and playing, as the output device's fallback makes it.
ALCdevice_null* ALC_OpenNullDevice();

// For tests: mixes only when asked, into an output block the test can read.
class ALCdevice_test final : public ALCdevice_struct {
public:
    // A device of that format and rate, with its panning set up.
    ALCdevice_test(ALenum format, ALint frequency);
    ~ALCdevice_test() override;

    // Mixes frames frames, advances the sources and returns the output (frames × channels
    // samples of the device format); valid until the next call.
    const void* Render(int frames);
    const float* RenderFloat(int frames) { return static_cast<const float*>(Render(frames)); }
    const int16_t* Render16(int frames) { return static_cast<const int16_t*>(Render(frames)); }

private:
    int m_capacity = 0;
};
