/*
 * Runs the workers that decode streamed sounds. OggWorker owns the channels, the lock, the error
 * text and the thread, whose loop calls Pass about every 16 ms; in manual mode the caller drives
 * Pass instead. OggThread gives each channel its own source: the main thread only records commands
 * under the lock, and the next pass copies and clears them before Service opens, seeks, refills or
 * closes each channel. The busy flag runs the other way, set by a play and cleared by the worker
 * when the sound has ended.
 */
#include "runner/Sound/Ogg_Thread.h"

#include <cstdarg>
#include <cstdio>

#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALu.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"

namespace {
constexpr size_t kErrorTextLimit = 2047;
constexpr int64_t kPassMicros = 16000;
std::atomic<OggWorkerMode> s_mode{OggWorkerMode::Threads};
}  // namespace

// Read when a worker is launched, so a change does not affect workers already running.
void OggWorker::SetMode(OggWorkerMode mode) { s_mode = mode; }
OggWorkerMode OggWorker::Mode() { return s_mode; }

// Formats before taking the lock, so the caller must not hold it. A message longer than 255
// characters is cut.
void OggWorker::ReportError(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ScopedLock hold(*m_lock);
    const std::string text = line;
    // Caps the collected text: with 2040 characters waiting, a line of 20 adds only its first 7.
    // The min keeps the subtraction from wrapping below zero.
    m_errorText += text.substr(0, kErrorTextLimit - std::min(m_errorText.size(), kErrorTextLimit));
    m_errorPending = true;
}

void OggWorker::FlushErrors()
{
    // There is no lock before Launch or after Release, and then no text to print either.
    if (!m_lock) return;
    ScopedLock hold(*m_lock);
    if (!m_errorPending) return;
    g_ReleaseLog->Output("ThreadIndex:(%d): ", m_index);
    g_ReleaseLog->Output("%s", m_errorText.c_str());
    m_errorText.clear();
    m_errorPending = false;
}

bool OggWorker::IsBusy(int32_t slot)
{
    SOggChannel* channel = Channel(slot);
    if (!channel) return false;
    ScopedLock hold(*m_lock);
    return channel->busy;
}

void OggWorker::ClearBusy(SOggChannel& channel)
{
    // A stale end must not free the voice of a newer play: the main thread frees the voice, then
    // records the next play on the same channel before this pass reaches it.
    ScopedLock hold(*m_lock);
    if (!(channel.command & OGG_COMMAND_PLAY)) channel.busy = false;
}

// Channels, snapshot and lock must all exist before the thread starts, because its first pass uses
// them at once. Fails if already running or without channels.
bool OggWorker::Launch(int32_t index, int32_t first, int32_t stride, int32_t count, bool bound, const char* label,
                       int priority)
{
    if (m_running || count < 1) return false;
    m_index = index;
    m_channelCount = count;
    m_channels = std::make_unique<SOggChannel[]>(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel& channel = m_channels[i];
        // With first 4, stride 4 and count 3 the channels get sources 4, 8 and 12. Unbound
        // channels keep -1 and are given source 0.
        channel.boundSource = bound ? first + i * stride : -1;
        channel.Init(bound ? Audio_Source(channel.boundSource) : 0);
    }
    m_snapshot = std::make_unique<uint8_t[]>(size_t(count));
    m_lock = std::make_unique<Mutex>("OggMutex");
    m_quitRequest = false;
    m_errorText.clear();
    m_errorPending = false;
    const OggWorkerMode mode = Mode();
    // Manual mode needs no thread, so it counts as started; a mode that is neither Manual nor
    // Threads ends in the failure below.
    bool started = mode == OggWorkerMode::Manual;
    if (mode == OggWorkerMode::Threads) {
        m_thread = std::make_unique<Thread>();
        started = m_thread->Start(&OggWorker::Run, this, label, priority);
    }
    if (!started) {
        g_ReleaseLog->Output("Error %d creating ogg thread\n", m_thread ? int(m_thread->LastError()) : -1);
        Release();
        return false;
    }
    m_running = true;
    return true;
}

void OggWorker::Run(Thread* thread)
{
    auto* worker = static_cast<OggWorker*>(thread->Argument());
    for (;;) {
        const int64_t t0 = Timing_GetMicros();
        const OggPass pass = worker->Pass();
        if (pass == OggPass::Ended) return;
        if (pass == OggPass::AgainAtOnce) continue;
        const int64_t elapsedMs = (Timing_GetMicros() - t0) / 1000;
        // Sleeps for the rest of the period: a pass of 5.4 ms counts as 5 and sleeps 11. A pass of
        // 16 ms or more goes straight on.
        if (elapsedMs < kPassMicros / 1000) Timing_SleepMs(int(kPassMicros / 1000 - elapsedMs));
    }
}

// The flag is set in a scope of its own because Pass takes the same lock; waiting while holding it
// would never end.
void OggWorker::EndAndWait()
{
    {
        ScopedLock hold(*m_lock);
        m_quitRequest = true;
    }
    if (m_thread) m_thread->Wait();
    // Driven by hand: the pass that honours the request.
    else Pass();
}

// Call it only once the worker has ended or was never started: channels and lock are destroyed
// here. It also cleans up after a failed Launch.
void OggWorker::Release()
{
    m_thread.reset();
    m_channels.reset();
    m_channelCount = 0;
    m_snapshot.reset();
    m_lock.reset();
    m_running = false;
}

bool OggThread::Start(int32_t index, int32_t first, int32_t stride, int32_t count)
{
    // Every channel must have a source.
    if (first + stride * (count - 1) >= Audio_SourceCount()) return false;
    m_previousPassMixed = ALu_MixedMicros();
    return Launch(index, first, stride, count, true, "OggThread", 2);
}

void OggThread::Play(int32_t slot, CSound* sound, bool loop, float seconds, uint32_t mask)
{
    SOggChannel* channel = Channel(slot);
    if (!channel) return;
    {
        ScopedLock hold(*m_lock);
        channel->listenerMask = mask;
        // Replaces whatever was waiting. Losing a pending stop does no harm, since Service closes
        // the channel before a play as well.
        channel->command = uint8_t(OGG_COMMAND_PLAY | (loop ? OGG_COMMAND_LOOP : 0));
        if (seconds > 0) {
            channel->command |= OGG_COMMAND_SEEK;
            channel->seekSeconds = seconds;
        } else {
            channel->seekSeconds = 0.0f;
        }
        channel->requestedSound = sound;
        channel->busy = true;
    }
    alBufferName(channel->buffers[0], sound->fileName.c_str());
    alBufferName(channel->buffers[1], sound->fileName.c_str());
}

void OggThread::Stop(int32_t slot)
{
    if (SOggChannel* channel = Channel(slot)) {
        ScopedLock hold(*m_lock);
        // Assigned, not added, so a play still waiting is dropped and never starts. The slot stays
        // busy until the worker has closed the channel.
        channel->command = OGG_COMMAND_STOP;
    }
}

void OggThread::Seek(int32_t slot, float seconds)
{
    if (SOggChannel* channel = Channel(slot)) {
        ScopedLock hold(*m_lock);
        // A pending stop stays a stop: adding the seek bit would make the pass read it as a seek.
        if (channel->command == OGG_COMMAND_STOP) return;
        // Added to a waiting play, this makes the sound start at the new position; alone it moves
        // the open stream.
        channel->command |= OGG_COMMAND_SEEK;
        channel->seekSeconds = seconds;
    }
}

void OggThread::SetPaused(int32_t slot, bool paused)
{
    SOggChannel* channel = Channel(slot);
    if (!channel) return;
    ScopedLock hold(*m_lock);
    // Only a play the worker has not yet taken can be changed here; a stream already started is
    // left as it is.
    if (!(channel->command & OGG_COMMAND_PLAY)) return;
    if (paused) channel->command |= OGG_COMMAND_PAUSED;
    else channel->command &= uint8_t(~OGG_COMMAND_PAUSED);
}

void OggThread::Quit()
{
    if (!m_running) return;
    EndAndWait();
    Release();
}

OggPass OggThread::Pass()
{
    const int64_t now = Timing_GetMicros();
    // A negative m_passStart marks the first pass, which has no gap to measure.
    const int64_t gap = m_passStart < 0 ? 0 : now - m_passStart;
    m_passStart = now;
    if (gap > m_longestGap.load(std::memory_order_relaxed)) m_longestGap.store(gap, std::memory_order_relaxed);
    bool quit;
    {
        ScopedLock hold(*m_lock);
        quit = m_quitRequest;
        for (int32_t i = 0; i < m_channelCount; ++i) {
            SOggChannel& channel = m_channels[i];
            m_snapshot[i] = channel.command;
            channel.currentSound = channel.requestedSound;
            // Cleared together with the copy, so a command given from here on is kept for the next
            // pass.
            channel.command = 0;
            channel.seekMilliseconds = int32_t(channel.seekSeconds * 1000.0f);
        }
    }
    if (quit) {
        for (int32_t i = 0; i < m_channelCount; ++i) {
            m_channels[i].Close();
            ClearBusy(m_channels[i]);
        }
        return OggPass::Ended;
    }
    // A channel with neither a command nor an open stream needs no work.
    for (int32_t i = 0; i < m_channelCount; ++i)
        if (m_snapshot[i] || m_channels[i].IsOpen()) Service(m_channels[i], m_snapshot[i]);
    m_previousPassMixed = ALu_MixedMicros();
    return OggPass::Again;
}

// Carries out the command first, then refills the played buffers, and last looks at whether the
// source has stopped.
void OggThread::Service(SOggChannel& channel, uint8_t command)
{
    const ALuint source = channel.source;
    if (command & OGG_COMMAND_PLAY || command == OGG_COMMAND_STOP) {
        channel.Close();
        // A play keeps the channel busy, because busy now belongs to the new sound.
        if (command == OGG_COMMAND_STOP) ClearBusy(channel);
    }
    if (command & OGG_COMMAND_PLAY) {
        channel.Start(this, command & OGG_COMMAND_LOOP, command & OGG_COMMAND_SEEK ? channel.seekMilliseconds : 0,
                      command & OGG_COMMAND_PAUSED);
    } else if (command & OGG_COMMAND_SEEK && channel.IsOpen()) {
        ALint state = AL_INITIAL;
        // Read before the source is stopped, so a paused stream can be paused again after the
        // seek.
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        Ogg_StopAndUnqueue(source);
        channel.buffersPlayed = 0;
        // The integer decoder takes this time in milliseconds, not seconds.
        ov_time_seek(&channel.decoder, channel.seekMilliseconds);
        channel.currentHalf = 0;
        const bool loop = channel.openState == OGG_OPEN_LOOPING;
        if (!channel.FillBuffer(this, channel.buffers[0], loop)) {
            channel.Close();
            ClearBusy(channel);
        } else {
            // Near the end of a sound the second block may be empty; then only the first buffer is
            // queued.
            const ALsizei filled = channel.FillBuffer(this, channel.buffers[1], loop) ? 2 : 1;
            alSourceQueueBuffers(source, filled, channel.buffers);
            Audio_PlayWithMask(source, channel.listenerMask);
            alSourcef(source, AL_SAMPLE_OFFSET, 0.0f);
            if (state == AL_PAUSED) alSourcePause(source);
        }
    }
    if (!channel.IsOpen()) return;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    const bool loop = channel.openState == OGG_OPEN_LOOPING;
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        channel.buffersPlayed += 1;
        // Once the last block is out, finished buffers are only taken off.
        if (channel.openState == OGG_FINISHED || !channel.FillBuffer(this, buffer, loop))
            channel.openState = OGG_FINISHED;
        else
            alSourceQueueBuffers(source, 1, &buffer);
    }
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) return;
    if (channel.openState == OGG_FINISHED) {
        channel.Close();
        ClearBusy(channel);
        return;
    }
    // Stopped with the sound unfinished means the source ran out of blocks before this pass
    // refilled it, so it is started again and counted.
    m_restarts.fetch_add(1, std::memory_order_relaxed);
    const int64_t rate = channel.info ? int64_t(channel.info->rate) : 0;
    const int64_t blockFrames = OGG_BLOCK_BYTES / (2 * int64_t(channel.StreamChannels()));
    // Counts the restart as starved when more audio was mixed since the previous pass than one
    // block holds. Stereo at 44100 Hz has 4096 frames, about 92.9 ms: 100000 µs gives 4410000000
    // against 4096000000 and counts, 90000 µs does not.
    if (rate > 0 && (ALu_MixedMicros() - m_previousPassMixed) * rate > blockFrames * 1000000)
        m_starvedRestarts.fetch_add(1, std::memory_order_relaxed);
    Audio_PlayWithMask(source, channel.listenerMask);
}
