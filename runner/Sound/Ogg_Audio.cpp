#include "runner/Sound/Ogg_Audio.h"

COggAudio g_OggAudio;

void COggAudio::Init(int32_t threadCount, int32_t channelCount)
{
    m_threadCount = threadCount > 0 ? threadCount : 1;
    m_channelCount = channelCount - channelCount % m_threadCount;
}

int32_t COggAudio::PlaySound(int32_t, CSound*, bool, float, int32_t, int32_t) { return -1; }
