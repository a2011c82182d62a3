#pragma once
// Sounds scripts make at run time from data buffers, and play queues: one source fed a sequence
// of buffer sounds, each reported by an audio playback event when it has finished. Format and
// layout mistakes are script errors; every other problem is logged. Main thread only.
#include <cstdint>

struct CVoice;

// sampleFormat 1 (buffer_u8) or 4 (buffer_s16); channelLayout 0 mono, 1 stereo, 2 3-D (mono).
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t sampleFormat, int32_t rate, int32_t offset, int32_t length,
                                int32_t channelLayout);
// 1, or 0 when there is no such buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);

int32_t Audio_CreatePlayQueue(int32_t sampleFormat, int32_t rate, int32_t channelLayout);
// The queue voice's id, or -1.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
// 1, or 0 when there is no such queue. Buffers still queued are reported with shutdown 1.
int32_t Audio_FreePlayQueue(int32_t queue);

// The first voice not stopping that plays the queue, active or not.
CVoice* Audio_FindQueueVoice(int32_t queueId);
bool Audio_VoicePlaysQueue(const CVoice* voice);
// Takes the finished buffers off the voice's source, frees their buffer sounds and, for a queue
// voice, posts one playback event each.
void Audio_ServiceQueueVoice(CVoice* voice, int32_t queueId, bool shutdown);
// The tick's queue step.
void Audio_UpdateQueues();
// Shutdown: every buffer sound and queue goes, with the data buffers' references.
void Audio_FreeBufferSounds();
