#pragma once
// A sync group: its worker decodes every channel block by block and adds them sample-aligned,
// with per-block gain ramps, into mix blocks queued on a source of its own, so that the group's
// sounds stay in step.
#include <atomic>
#include <cstdint>
#include <memory>

#include "runner/Sound/AL/AL.h"
#include "runner/Sound/Ogg_Thread.h"

class OggSyncThread final : public OggWorker {
public:
    explicit OggSyncThread(bool looping) : m_looping(looping) {}
    ~OggSyncThread() override { Quit(); }

    bool Start(int32_t groupIndex, int32_t count);
    // The group's channel for the sound, -1 (with a log line) when the group is full.
    int32_t AddSound(CSound* sound);
    void RequestPlay();
    void RequestStop();
    void RequestPause();
    void RequestResume();
    void Quit();
    // Prints the pending error text; true once the group has failed.
    bool FlushErrorsAndFailed();

    OggPass Pass() override;

    bool IsPlaying() const { return m_playing; }
    int32_t SoundsAdded() const { return m_soundsAdded; }
    int32_t Failures() const { return m_failures.load(std::memory_order_relaxed); }
    int64_t PositionBase() const { return m_positionBase.load(std::memory_order_relaxed); }
    int64_t SubmittedSamples() const { return m_submitted.load(std::memory_order_relaxed); }
    ALuint Source() const { return m_source; }
    ALuint Buffer(int32_t i) const { return m_buffers[i & 1]; }
    int16_t* CurrentMixHalf() { return m_mixHalves[m_currentMixHalf]; }

private:
    void MixChannels(int32_t n, int32_t blocks);
    void Refill(int32_t n);
    void CloseChannel(SOggChannel& channel);
    bool StartPlaying();
    ALenum Format();
    int32_t Rate();
    int64_t BlockSamples();

    bool m_looping;
    bool m_failed = false;
    bool m_playing = false;
    bool m_playRequest = false, m_stopRequest = false, m_pauseRequest = false, m_resumeRequest = false;
    int32_t m_soundsAdded = 0;
    // Channels mixed since the last play: 1 + the highest channel with a sound.
    int32_t m_mixCount = 0;
    std::atomic<int64_t> m_positionBase{0};
    std::atomic<int64_t> m_submitted{0};
    std::atomic<int32_t> m_failures{0};
    std::unique_ptr<char[]> m_mixMemory;
    int16_t* m_mixHalves[2] = {nullptr, nullptr};
    int32_t m_currentMixHalf = 0;
    int32_t m_streamChannels = 2;
    int32_t m_rate = 44100;
    ALuint m_buffers[2] = {0, 0};
    ALuint m_source = 0;
};
