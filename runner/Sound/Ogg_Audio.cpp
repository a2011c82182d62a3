/*
 * Routes play, stop, seek, pause and resume calls for streamed and compressed sounds to worker
 * threads, and keeps a table of sync groups that play through workers of their own. A channel
 * number is split into a worker and a slot, and a worker is started by the first call that needs
 * it. Init has to come before any channel is used, since until then there are no channels to
 * accept. Update, called regularly, collects what the workers have finished: it frees voices,
 * destroyed streams and failed groups. Shutdown ends the workers before their objects go.
 */
#include "runner/Sound/Ogg_Audio.h"

#include <algorithm>

#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Decode.h"

COggAudio g_OggAudio;

namespace {
constexpr size_t kGroupGrowStep = 8;
}

COggAudio::COggAudio() { m_groups.resize(kGroupGrowStep); }

COggAudio::~COggAudio() { Shutdown(); }

void COggAudio::Init(int32_t threadCount, int32_t channelCount)
{
    // At least one worker, so the divisions and remainders by m_threadCount are defined once Init
    // has run. Every worker gets the same number of slots: 128 channels on 3 workers become 126,
    // 42 each.
    m_threadCount = threadCount > 0 ? threadCount : 1;
    m_channelCount = channelCount > 0 ? channelCount - channelCount % m_threadCount : 0;
    m_threads.clear();
    for (int32_t i = 0; i < m_threadCount; ++i) m_threads.push_back(std::make_unique<OggThread>());
}

OggThread* COggAudio::Thread(int32_t index)
{
    return index >= 0 && size_t(index) < m_threads.size() ? m_threads[size_t(index)].get() : nullptr;
}

// Before Init and after Shutdown m_channelCount is 0, so every channel is refused here. The table
// size is checked too because Shutdown empties m_threads but leaves m_threadCount as it was.
OggThread* COggAudio::StartedThread(int32_t channel)
{
    // Voices never ask past the channels; anything else is a caller's fault.
    if (channel < 0 || channel >= m_channelCount || size_t(m_threadCount) > m_threads.size()) {
        g_ReleaseLog->Output("COggAudio: channel %d is outside the %d streaming channels\n", channel,
                             m_channelCount);
        return nullptr;
    }
    OggThread* thread = m_threads[size_t(channel % m_threadCount)].get();
    if (!thread->IsRunning() &&
        !thread->Start(channel % m_threadCount, channel % m_threadCount, m_threadCount, m_channelCount / m_threadCount))
        return nullptr;
    return thread;
}

int32_t COggAudio::PlaySound(int32_t channel, CSound* sound, bool loop, float startSeconds, int32_t listenerMask,
                             int32_t group)
{
    if (!sound) return -1;
    // Only streamed sounds need a file on disk; the others are decoded from memory and pass
    // without a path.
    if (sound->streamed && !sound->resolvedPath) {
        g_ReleaseLog->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                             sound->fileName.c_str());
        return -1;
    }
    if (group < 0) {
        OggThread* thread = StartedThread(channel);
        // A voice whose stream never starts would stay active for ever: Update only scans
        // running workers.
        if (!thread) return -1;
        // With 4 workers, channel 9 is slot 2 of worker 1.
        const int32_t slot = channel / m_threadCount;
        thread->Play(slot, sound, loop, startSeconds, uint32_t(listenerMask));
        return slot;
    }
    // In a group the channel, loop flag, start offset and listener mask of this call are not used;
    // looping was fixed when the group was created.
    OggSyncThread* syncGroup = SyncGroup(group);
    return syncGroup ? syncGroup->AddSound(sound) : -1;
}

void COggAudio::StopSound(int32_t channel)
{
    if (OggThread* thread = StartedThread(channel)) thread->Stop(channel / m_threadCount);
}

void COggAudio::SeekSound(int32_t channel, float seconds)
{
    if (OggThread* thread = StartedThread(channel)) thread->Seek(channel / m_threadCount, seconds);
}

namespace {
// The library lock around reading a state and acting on it: a worker that closes the channel in
// between would otherwise leave a paused (or playing) source without buffers.
std::unique_ptr<ScopedLock<Mutex>> HoldLibrary()
{
    // The lock lasts as long as the returned pointer. Without a current context there is no lock
    // to take and the pointer is null, which callers need not check.
    ALCcontext* context = AL_CurrentContext();
    return context ? std::make_unique<ScopedLock<Mutex>>(context->lock) : nullptr;
}
}  // namespace

void COggAudio::PauseSound(int32_t channel)
{
    {
        // The inner block ends the hold before the worker is asked for below, so the library lock
        // is not kept while a thread may be starting.
        const auto hold = HoldLibrary();
        ALint state = AL_INITIAL;
        alGetSourcei(Audio_Source(channel), AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) alSourcePause(Audio_Source(channel));
        // state still holds the value read before the pause, so a source paused just now returns
        // here as well as one that was paused already.
        if (state == AL_PLAYING || state == AL_PAUSED) return;
    }
    // The start is still pending (or the stream has ended): mark the command.
    if (OggThread* thread = StartedThread(channel)) thread->SetPaused(channel / m_threadCount, true);
}

void COggAudio::ResumeSound(int32_t channel, CVoice* voice)
{
    {
        const auto hold = HoldLibrary();
        ALint state = AL_INITIAL;
        alGetSourcei(Audio_Source(channel), AL_SOURCE_STATE, &state);
        // Audio_PlayWithMask takes the library lock again while it is held here, so that lock must
        // let the same thread enter twice. Without a voice the default mask 1 is used.
        if (state == AL_PAUSED) Audio_PlayWithMask(Audio_Source(channel), uint32_t(voice ? voice->listenerMask : 1));
        if (state == AL_PLAYING || state == AL_PAUSED) return;
    }
    if (OggThread* thread = StartedThread(channel)) thread->SetPaused(channel / m_threadCount, false);
}

int32_t COggAudio::CreateSyncGroup(bool looping)
{
    auto group = std::make_unique<OggSyncThread>(looping);
    // The lowest freed slot is used again, so the id of a destroyed group can later name a new
    // one. With none free the slot equals m_groupsUsed; the ninth group gets slot 8 and grows the
    // table from 8 to 16.
    int32_t slot = 0;
    while (slot < m_groupsUsed && m_groups[size_t(slot)]) ++slot;
    if (size_t(slot) >= m_groups.size()) m_groups.resize(m_groups.size() + kGroupGrowStep);
    // One past the highest slot ever used. It does not shrink when groups are freed, so loops up
    // to it must expect empty slots.
    m_groupsUsed = std::max(m_groupsUsed, slot + 1);
    // A group whose worker cannot start stays in the table without one.
    group->Start(slot, m_threadCount > 0 ? m_channelCount / m_threadCount : 0);
    m_groups[size_t(slot)] = std::move(group);
    return slot;
}

OggSyncThread* COggAudio::SyncGroup(int32_t group)
{
    return group >= 0 && group < m_groupsUsed ? m_groups[size_t(group)].get() : nullptr;
}

// The slot must hold a group; callers check that first. The worker is ended before the group it
// works on is deleted.
void COggAudio::FreeSyncGroup(int32_t group)
{
    m_groups[size_t(group)]->Quit();
    m_groups[size_t(group)].reset();
}

void COggAudio::DestroySyncGroup(int32_t group)
{
    if (SyncGroup(group)) FreeSyncGroup(group);
}

void COggAudio::PlaySyncGroup(int32_t group)
{
    if (OggSyncThread* g = SyncGroup(group)) g->RequestPlay();
}

void COggAudio::StopSyncGroup(int32_t group)
{
    if (OggSyncThread* g = SyncGroup(group)) g->RequestStop();
}

void COggAudio::PauseSyncGroup(int32_t group)
{
    if (OggSyncThread* g = SyncGroup(group)) g->RequestPause();
}

void COggAudio::ResumeSyncGroup(int32_t group)
{
    if (OggSyncThread* g = SyncGroup(group)) g->RequestResume();
}

bool COggAudio::IsSyncGroupPlaying(int32_t group)
{
    const OggSyncThread* g = SyncGroup(group);
    return g && g->IsPlaying();
}

float COggAudio::GetSyncGroupPosition(int32_t group)
{
    OggSyncThread* g = SyncGroup(group);
    if (!g) return -1.0f;
    ALint offset = 0;
    // The source only knows its offset within what is queued now; PositionBase adds the samples
    // before that. At 44100 Hz an offset of 4410 on a base of 44100 gives 1.1 seconds.
    alGetSourcei(g->Source(), AL_SAMPLE_OFFSET, &offset);
    int32_t rate = 44100;
    SOggChannel* first = g->Channel(0);
    CSound* sound = nullptr;
    if (first && g->IsRunning()) {
        // The worker may change the request meanwhile, so the pointer is read under its lock.
        ScopedLock hold(g->Lock());
        sound = first->requestedSound;
    }
    if (sound) {
        if (sound->sampleRate < 1) Ogg_UpdateSoundInfo(sound);
        rate = sound->sampleRate;
    }
    // The sound's rate can still be unknown after the update; 44100 then avoids a division by
    // zero.
    if (rate < 1) rate = 44100;
    return float(int64_t(offset) + g->PositionBase()) / float(rate);
}

SOggChannel* COggAudio::FindChannel(int32_t channel, int32_t group)
{
    if (group < 0) {
        // A negative channel would give a negative remainder, and before Init the divisor is 0.
        if (channel < 0 || m_threadCount < 1) return nullptr;
        OggThread* thread = Thread(channel % m_threadCount);
        return thread && thread->IsRunning() ? thread->Channel(channel / m_threadCount) : nullptr;
    }
    OggSyncThread* g = SyncGroup(group);
    if (!g) return nullptr;
    for (int32_t i = 0; i < g->SoundsAdded(); ++i)
        if (g->Channel(i) && g->Channel(i)->boundSource == channel) return g->Channel(i);
    return nullptr;
}

void COggAudio::Update(std::vector<std::unique_ptr<CVoice>>& voices)
{
    for (auto& thread : m_threads) {
        if (!thread->IsRunning()) continue;
        thread->FlushErrors();
        for (int32_t i = 0; i < thread->ChannelCount(); ++i) {
            const int32_t index = thread->Channel(i)->boundSource;
            // Slots stand for rising channel numbers, so the first one past the voice table ends
            // the scan of this worker.
            if (index < 0 || size_t(index) >= voices.size()) break;
            CVoice* v = voices[size_t(index)].get();
            // An active voice on a slot that is no longer busy has ended, or its stream failed to
            // open.
            if (v->active && v->throughOgg && !thread->IsBusy(i)) Audio_FreeVoice(v);
        }
    }
    // A destroyed stream stays allocated while a worker may still read it. Resetting its entry
    // leaves a null in the table, so the indexes of the other streams do not move.
    for (size_t i = g_Streams.size(); i-- > 0;) {
        CSound* stream = g_Streams[i].get();
        if (!stream || !stream->destroyed) continue;
        bool playing = false;
        for (auto& thread : m_threads) {
            if (!thread->IsRunning()) continue;
            ScopedLock hold(thread->Lock());
            for (int32_t c = 0; c < thread->ChannelCount() && !playing; ++c) {
                const SOggChannel* channel = thread->Channel(c);
                // A busy channel can hold one sound while another is already requested, so both
                // pointers count as use.
                playing = channel->busy && (channel->currentSound == stream || channel->requestedSound == stream);
            }
        }
        if (!playing) g_Streams[i].reset();
    }
    for (int32_t g = 0; g < m_groupsUsed; ++g)
        if (m_groups[size_t(g)] && m_groups[size_t(g)]->FlushErrorsAndFailed()) FreeSyncGroup(g);
}

void COggAudio::Shutdown()
{
    // Every worker has quit before the first one is deleted. The destructor calls this again, and
    // then finds both tables empty.
    for (auto& thread : m_threads) thread->Quit();
    m_threads.clear();
    m_channelCount = 0;
    for (int32_t g = 0; g < m_groupsUsed; ++g)
        if (m_groups[size_t(g)]) FreeSyncGroup(g);
}

void COggAudio::RunPasses()
{
    for (auto& thread : m_threads)
        if (thread->IsRunning()) thread->Pass();
    for (auto& group : m_groups)
        if (group && group->IsRunning()) group->Pass();
}
