#pragma once
// The manager of streamed and compressed sounds. So far it keeps its thread and channel counts;
// playing through it comes with the streaming threads.
#include <cstdint>
#include <memory>
#include <vector>

struct CSound;
struct CVoice;

class COggAudio {
public:
    // Channels are rounded down to a whole number per thread.
    void Init(int32_t threadCount, int32_t channelCount);
    // -1: nothing streams yet.
    int32_t PlaySound(int32_t channel, CSound* sound, bool loop, float startSeconds, int32_t listenerMask,
                      int32_t group);
    void StopSound(int32_t channel) {}
    void Update(std::vector<std::unique_ptr<CVoice>>& voices) {}
    void Shutdown() {}

    int32_t ThreadCount() const { return m_threadCount; }
    int32_t ChannelCount() const { return m_channelCount; }

private:
    int32_t m_threadCount = 0;
    int32_t m_channelCount = 0;
};

extern COggAudio g_OggAudio;
