#pragma once
// The manager of streamed and compressed sounds: the streaming workers, the sync-group table and
// the mapping of channel numbers onto them. Channel c is the voice source c; it belongs to worker
// c mod threadCount at slot c div threadCount. Everything here runs on the main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Sound/Ogg_SyncThread.h"
#include "runner/Sound/Ogg_Thread.h"

struct CSound;
struct CVoice;

class COggAudio {
public:
    COggAudio();
    ~COggAudio();

    // Channels are rounded down to a whole number per thread.
    void Init(int32_t threadCount, int32_t channelCount);
    // Plain voices (group -1): the channel's slot in its worker. Sync groups: the sound's channel
    // in the group. -1 when the sound's file was never found, the worker cannot start, the
    // channel is out of range, or the group is missing or full.
    int32_t PlaySound(int32_t channel, CSound* sound, bool loop, float startSeconds, int32_t listenerMask,
                      int32_t group);
    void StopSound(int32_t channel);
    void SeekSound(int32_t channel, float seconds);
    void PauseSound(int32_t channel);
    void ResumeSound(int32_t channel, CVoice* voice);

    int32_t CreateSyncGroup(bool looping);
    void DestroySyncGroup(int32_t group);
    void PlaySyncGroup(int32_t group);
    void StopSyncGroup(int32_t group);
    void PauseSyncGroup(int32_t group);
    void ResumeSyncGroup(int32_t group);
    bool IsSyncGroupPlaying(int32_t group);
    // Seconds the group has played; -1 for a missing group.
    float GetSyncGroupPosition(int32_t group);
    OggSyncThread* SyncGroup(int32_t group);
    int32_t SyncGroupsUsed() const { return m_groupsUsed; }

    SOggChannel* FindChannel(int32_t channel, int32_t group);
    void SetDebugSyncGroup(int32_t group) { m_debugGroup = group; }
    int32_t DebugSyncGroup() const { return m_debugGroup; }
    // The sync view of the debug overlay: the chosen group's buffers and channels.
    void DrawSyncDebug();

    // Once per audio tick: the workers' errors, voices whose streams ended, destroyed streams
    // nothing plays any more, failed groups.
    void Update(std::vector<std::unique_ptr<CVoice>>& voices);
    // Ends and frees every worker and every group.
    void Shutdown();

    // For tests driving the workers by hand: one pass of every running worker and group.
    void RunPasses();
    OggThread* Thread(int32_t index);

    int32_t ThreadCount() const { return m_threadCount; }
    int32_t ChannelCount() const { return m_channelCount; }

private:
    // The channel's worker, started when it is not running yet; null when it cannot start.
    OggThread* StartedThread(int32_t channel);
    void FreeSyncGroup(int32_t group);

    std::vector<std::unique_ptr<OggThread>> m_threads;
    std::vector<std::unique_ptr<OggSyncThread>> m_groups;
    int32_t m_groupsUsed = 0;
    int32_t m_threadCount = 0;
    int32_t m_channelCount = 0;
    int32_t m_debugGroup = 0;
};

extern COggAudio g_OggAudio;
