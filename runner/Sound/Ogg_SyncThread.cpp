/*
 * Plays a group of sounds as one stream by mixing their decoded blocks into two halves that feed
 * the two buffers of a single source. The main thread adds sounds and sets request flags under the
 * lock; Pass, on the worker, takes those flags and acts on them. StartPlaying opens the decoders
 * and queues the first two blocks, after which Refill replaces each played block through
 * MixChannels. m_submitted is the shared clock: each channel's decode position is derived from it,
 * which keeps the sounds aligned even after one was skipped while silent.
 */
#include "runner/Sound/Ogg_SyncThread.h"

#include <cstring>

#include "runner/Platform/Console.h"
#include "runner/Sound/Audio_Sound.h"

namespace {
// The mix memory leaves room to start half A on a 128-byte boundary.
constexpr size_t kMixMemoryBytes = 2 * OGG_BLOCK_BYTES + 127;
// Below this gain a channel is not decoded at all.
constexpr float kAudibleGain = 0.01f;
}  // namespace

// The mix memory, source and buffers are made before Launch, since the worker's first pass may run
// before Launch returns. If Launch fails they are taken down again.
bool OggSyncThread::Start(int32_t groupIndex, int32_t count)
{
    m_mixMemory = std::make_unique<char[]>(kMixMemoryBytes);
    const auto base = reinterpret_cast<uintptr_t>(m_mixMemory.get());
    // Rounds up to the next multiple of 128: an address of 0x1010 becomes 0x1080. At most 127
    // bytes are skipped, which is the spare room in the allocation.
    m_mixHalves[0] = reinterpret_cast<int16_t*>((base + 127) & ~uintptr_t(127));
    // The pointer counts 16-bit samples, so half of OGG_BLOCK_BYTES is one whole block further on.
    m_mixHalves[1] = m_mixHalves[0] + OGG_BLOCK_BYTES / 2;
    alGenSources(1, &m_source);
    // Silent until StartPlaying has queued its blocks and raises the gain to 1.
    alSourcef(m_source, AL_GAIN, 0.0f);
    alSourcei(m_source, AL_DISTANCE_MODEL, AL_NONE);
    alSourcei(m_source, AL_SOURCE_DIRECT, 1);
    alGenBuffers(2, m_buffers);
    m_currentMixHalf = 0;
    if (Launch(groupIndex, 0, 0, count, false, "Ogg Sync Thread", 0)) return true;
    alDeleteBuffers(2, m_buffers);
    alDeleteSources(1, &m_source);
    m_mixMemory.reset();
    return false;
}

// Only records the sound. A sound added during playback is first heard after the next play
// request, because StartPlaying is what copies requestedSound and sets the number of channels to
// mix.
int32_t OggSyncThread::AddSound(CSound* sound)
{
    if (!m_running) return -1;
    ScopedLock hold(*m_lock);
    if (m_soundsAdded >= m_channelCount) {
        g_ReleaseLog->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    const int32_t index = m_soundsAdded++;
    SOggChannel& channel = m_channels[index];
    channel.listenerMask = 1;
    // While this bit is waiting, ClearBusy leaves busy set.
    channel.command = OGG_COMMAND_PLAY;
    channel.seekSeconds = 0.0f;
    channel.requestedSound = sound;
    channel.busy = true;
    channel.buffersPlayed = 0;
    return index;
}

void OggSyncThread::RequestPlay()
{
    if (!m_running) return;
    ScopedLock hold(*m_lock);
    if (m_soundsAdded <= 0) return;
    m_playRequest = true;
    // Set at once for the main thread, before the worker has acted. Pausing and resuming leave it
    // alone, so a paused group still counts as playing.
    m_playing = true;
}

void OggSyncThread::RequestStop()
{
    if (!m_running) return;
    ScopedLock hold(*m_lock);
    m_stopRequest = true;
    m_playing = false;
}

void OggSyncThread::RequestPause()
{
    if (!m_running) return;
    ScopedLock hold(*m_lock);
    m_pauseRequest = true;
}

void OggSyncThread::RequestResume()
{
    if (!m_running) return;
    ScopedLock hold(*m_lock);
    m_resumeRequest = true;
}

// The order matters: the worker must have ended before its source, buffers and mix memory go, and
// the errors are printed before Release destroys the lock that guards them. A second call, such as
// the destructor's, finds m_running false and does nothing.
void OggSyncThread::Quit()
{
    if (!m_running) return;
    EndAndWait();
    FlushErrors();
    alDeleteBuffers(2, m_buffers);
    alDeleteSources(1, &m_source);
    m_mixMemory.reset();
    Release();
}

bool OggSyncThread::FlushErrorsAndFailed()
{
    FlushErrors();
    // Without a lock the group is not launched, so it cannot have failed.
    if (!m_lock) return false;
    ScopedLock hold(*m_lock);
    return m_failed;
}

ALenum OggSyncThread::Format() { return m_streamChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

int32_t OggSyncThread::Rate() { return m_rate; }

// Samples per channel in one block: 4096 in stereo, 8192 in mono.
int64_t OggSyncThread::BlockSamples() { return OGG_BLOCK_BYTES / (2 * m_streamChannels); }

// The channels of a group have no source of their own, so only the decoder is closed.
void OggSyncThread::CloseChannel(SOggChannel& channel)
{
    if (channel.IsOpen()) ov_clear(&channel.decoder);
    // The stream information went with the decoder.
    channel.info = nullptr;
    channel.openState = OGG_CLOSED;
    channel.buffersPlayed = 0;
}

OggPass OggSyncThread::Pass()
{
    bool quit, failed, play, stop, pause, resume;
    {
        ScopedLock hold(*m_lock);
        quit = m_quitRequest;
        failed = m_failed;
        play = m_playRequest;
        stop = m_stopRequest;
        pause = m_pauseRequest;
        resume = m_resumeRequest;
        // Taken and cleared under one lock, so a request made during this pass waits for the next
        // one.
        m_playRequest = m_stopRequest = m_pauseRequest = m_resumeRequest = false;
        for (int32_t i = 0; i < m_channelCount; ++i) {
            m_snapshot[i] = m_channels[i].command;
            m_channels[i].command = 0;
        }
    }
    // Ends the worker for good; clearing busy frees the channels in the eyes of the main thread.
    if (failed || quit) {
        Ogg_StopAndUnqueue(m_source);
        for (int32_t i = 0; i < m_channelCount; ++i) {
            CloseChannel(m_channels[i]);
            ClearBusy(m_channels[i]);
        }
        return OggPass::Ended;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (play) {
        if (state == AL_PLAYING) {
            ReportError("OggSyncThread already playing, ignoring new play request\n");
            return OggPass::AgainAtOnce;
        }
        // StartPlaying has set m_failed when it returns false, so the next pass closes everything
        // and ends.
        if (!StartPlaying()) return OggPass::Again;
    }
    if (stop) {
        Ogg_StopAndUnqueue(m_source);
        // With no channels left to mix, the next pass does not mistake the stopped source for one
        // that ran dry and start it again.
        m_mixCount = 0;
        if (state == AL_PLAYING) Refill(0);
    } else if (m_mixCount >= 1 && state == AL_STOPPED) {
        // The source ran dry before its refill (or was stopped when the pass began).
        Refill(m_mixCount);
        alSourcePlay(m_source);
        m_failures.fetch_add(1, std::memory_order_relaxed);
    } else if (state == AL_PLAYING) {
        Refill(m_mixCount);
    }
    if (pause && state == AL_PLAYING) alSourcePause(m_source);
    if (resume && state == AL_PAUSED) alSourcePlay(m_source);
    return OggPass::Again;
}

bool OggSyncThread::StartPlaying()
{
    // A paused or stopped group plays again from the start with fresh buffers.
    Ogg_StopAndUnqueue(m_source);
    // The halves lie next to each other, so one call clears both. MixBlock adds to what is there,
    // so old samples would be heard again.
    std::memset(m_mixHalves[0], 0, 2 * OGG_BLOCK_BYTES);
    m_submitted = 0;
    int32_t n = 0;
    {
        ScopedLock hold(*m_lock);
        for (int32_t i = 0; i < m_channelCount; ++i)
            if (m_channels[i].requestedSound) n = i + 1;
        // The worker keeps its own copy, so sounds added later do not change a play that is under
        // way.
        for (int32_t i = 0; i < n; ++i) m_channels[i].currentSound = m_channels[i].requestedSound;
    }
    m_mixCount = n;
    m_currentMixHalf = 0;
    for (int32_t i = 0; i < n; ++i) {
        SOggChannel& channel = m_channels[i];
        CloseChannel(channel);
        // A channel without a sound stays silent.
        if (!channel.currentSound) continue;
        // Starting from the present gain keeps the first block from ramping.
        channel.previousGain = channel.currentSound->gain;
        if (!channel.Open(this, false)) {
            ReportError("failed to open stream file!");
            ScopedLock hold(*m_lock);
            m_failed = true;
            return false;
        }
        channel.openState = OGG_OPEN_LOOPING;
        channel.buffersPlayed = 0;
        channel.syncLength = ov_pcm_total(&channel.decoder, -1);
        channel.currentHalf = 0;
        // The group's own looping: a short sound must not repeat inside the first block of a group
        // that does not loop.
        if (channel.currentSound->gain >= kAudibleGain && channel.MixBlock(this, m_looping) == 0) {
            CloseChannel(channel);
            ClearBusy(channel);
        }
    }
    // Channel 0's shape holds for the whole play, also once its sound has ended.
    m_streamChannels = m_channels[0].StreamChannels();
    // Without stream information on channel 0 the play falls back to 44100 Hz, and StreamChannels
    // gives 1.
    m_rate = m_channels[0].info ? int32_t(m_channels[0].info->rate) : 44100;
    const int64_t block = BlockSamples();
    alBufferData(m_buffers[0], Format(), m_mixHalves[0], OGG_BLOCK_BYTES, Rate());
    m_currentMixHalf = 1;
    // Must come before MixChannels, which takes its position from m_submitted. In stereo the
    // second block is mixed from sample 4096, and 8192 are submitted when the source starts.
    m_submitted += block;
    m_positionBase = m_submitted.load();
    MixChannels(n, 1);
    alBufferData(m_buffers[1], Format(), m_mixHalves[1], OGG_BLOCK_BYTES, Rate());
    m_submitted += block;
    alSourceQueueBuffers(m_source, 2, m_buffers);
    m_positionBase = m_submitted.load();
    alSourcePlay(m_source);
    alSourcef(m_source, AL_GAIN, 1.0f);
    m_currentMixHalf = 0;
    return true;
}

// Replaces each block the source has played. With n at 0 the replacement blocks are silence.
void OggSyncThread::Refill(int32_t n)
{
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        // The end of the block is published first, while m_submitted keeps its start for
        // MixChannels: with 8192 submitted in stereo the base becomes 12288 and decoding runs from
        // 8192.
        m_positionBase = m_submitted + BlockSamples();
        // Buffers come back in queue order and the halves alternate the same way, so this half
        // belongs to the buffer just taken off and not to the one still playing.
        std::memset(m_mixHalves[m_currentMixHalf], 0, OGG_BLOCK_BYTES);
        MixChannels(n, 1);
        alBufferData(buffer, Format(), m_mixHalves[m_currentMixHalf], OGG_BLOCK_BYTES, Rate());
        m_currentMixHalf ^= 1;
        m_submitted = m_positionBase.load();
        alSourceQueueBuffers(m_source, 1, &buffer);
    }
}

// Adds the next block of each open channel to the current half, starting at m_submitted.
void OggSyncThread::MixChannels(int32_t n, int32_t blocks)
{
    const int64_t position = m_submitted;
    for (int32_t i = 0; i < n && i < m_channelCount; ++i) {
        SOggChannel& channel = m_channels[i];
        if (!channel.IsOpen() || !channel.currentSound) continue;
        const int64_t length = channel.syncLength;
        // A looping sound wraps: position 12288 in a sound of 10000 samples becomes 2288. A length
        // of 0 or less leaves the position as it is.
        const int64_t target = length > 0 ? position % length : position;
        bool busy;
        {
            ScopedLock hold(*m_lock);
            busy = channel.busy;
        }
        // Past its end in a group that does not loop, a sound has ended: seeking to the block
        // position modulo its length would play it again.
        if (!m_looping && length > 0 && position >= length) channel.openState = OGG_FINISHED;
        else if ((channel.previousGain >= kAudibleGain || channel.currentSound->gain >= kAudibleGain) && busy) {
            for (int32_t b = 0; b < blocks; ++b) {
                channel.buffersPlayed += 1;
                // In normal running the decoder is already there. It differs after silent blocks
                // were skipped, and the seek brings the sound back into step.
                if (ov_pcm_tell(&channel.decoder) != target) ov_pcm_seek(&channel.decoder, target);
                if (channel.MixBlock(this, m_looping) <= 0) channel.openState = OGG_FINISHED;
            }
        }
        if (channel.openState == OGG_FINISHED) {
            CloseChannel(channel);
            ClearBusy(channel);
        }
    }
}
