/*
 * Decodes one Ogg stream in blocks, either into two AL buffers queued on a source or added into
 * the mix of a sync group. Start opens the decoder, fills and queues both buffers and plays;
 * FillBuffer and MixBlock both take their samples from DecodeBlock and then switch to the other
 * half of the decode memory. openState tells whether the decoder holds an open stream, and so
 * whether Close and the destructor must clear it. Init has to run first, as it makes the buffers
 * and the memory.
 */
#include "runner/Sound/Ogg_Channel.h"

#include <algorithm>

#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/Audio_Error.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Decode.h"
#include "runner/Sound/Ogg_SyncThread.h"
#include "runner/Sound/Ogg_Thread.h"

void Ogg_StopAndUnqueue(ALuint source)
{
    // AL gives back only processed buffers, and stopping the source marks its whole queue as
    // processed.
    alSourceStop(source);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

SOggChannel::~SOggChannel()
{
    if (openState != OGG_CLOSED) ov_clear(&decoder);
    // The buffers may still be queued on a source; the library detaches them when they go.
    if (buffersMade && AL_CurrentContext()) alDeleteBuffers(2, buffers);
}

void SOggChannel::Init(ALuint alSource)
{
    source = alSource;
    // Takes up an error left by earlier calls, so that the check after alGenBuffers judges that
    // call alone.
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    buffersMade = Audio_CheckError("SOggChannel alGenBuffers") == 0;
    decodeMemory = std::make_unique<char[]>(2 * OGG_BLOCK_BYTES);
    halves[0] = decodeMemory.get();
    halves[1] = decodeMemory.get() + OGG_BLOCK_BYTES;
}

void SOggChannel::Close()
{
    if (openState == OGG_CLOSED) return;
    Ogg_StopAndUnqueue(source);
    ov_clear(&decoder);
    openState = OGG_CLOSED;
    buffersPlayed = 0;
}

// Leaves openState to the caller. Until that is set Close does nothing, so a stream refused after
// opening has to be cleared here.
bool SOggChannel::Open(OggWorker* worker, bool report)
{
    CSound* sound = currentSound;
    if (!sound) return false;
    if (sound->streamed) {
        std::string errors;
        const char* path = sound->resolvedPath ? sound->resolvedPath->c_str() : sound->fileName.c_str();
        if (!Ogg_OpenFile(path, &decoder, report ? &errors : nullptr)) {
            if (report && worker) worker->ReportError("%s", errors.c_str());
            return false;
        }
    } else {
        const int result = Ogg_OpenMemory(this, &decoder);
        if (result != 0) {
            if (report && worker) worker->ReportError("ov_open_callbacks error %d\n", result);
            return false;
        }
    }
    info = ov_info(&decoder, -1);
    // Blocks are cut and played as 16-bit mono or stereo; anything wider would be noise.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1) {
        if (report && worker)
            worker->ReportError("Ogg stream %s has %d channels: only mono and stereo play\n", sound->fileName.c_str(),
                                info ? info->channels : 0);
        ov_clear(&decoder);
        // ov_info points into the decoder, so the pointer is dead once that is cleared.
        info = nullptr;
        return false;
    }
    return true;
}

int32_t SOggChannel::DecodeBlock(OggWorker* worker, bool loop)
{
    char* half = halves[currentHalf];
    int32_t bytes = 0;
    // A stream that gives nothing right after its restart has no samples at all: looping it
    // again would never end the block.
    bool justRestarted = false;
    while (bytes < OGG_BLOCK_BYTES) {
        int bitstream = 0;
        // ov_read usually returns far less than asked for, hence the loop until the block is full
        // or the stream ends.
        const long got = ov_read(&decoder, half + bytes, OGG_BLOCK_BYTES - bytes, &bitstream);
        if (got < 0) {
            worker->ReportError("ov_read error: %d\n", int(got));
            // The error code replaces the byte count, so callers drop the whole block, including
            // what was decoded before the error.
            return int32_t(got);
        }
        if (got == 0) {
            if (!loop || justRestarted) break;
            const int result = ov_raw_seek(&decoder, 0);
            if (result != 0) {
                worker->ReportError("ov_raw_seek error %d\n", result);
                break;
            }
            justRestarted = true;
            continue;
        }
        // Data arrived, so another restart is allowed: a looped sound shorter than a block is
        // repeated as often as it takes to fill it.
        justRestarted = false;
        bytes += int32_t(got);
    }
    return bytes;
}

// Returns 0 both at the end of the stream and on a decode error, and leaves the AL buffer
// untouched in either case.
int32_t SOggChannel::FillBuffer(OggWorker* worker, ALuint buffer, bool loop)
{
    const int32_t bytes = DecodeBlock(worker, loop);
    if (bytes <= 0) {
        currentHalf ^= 1;
        return 0;
    }
    alBufferData(buffer, StreamChannels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, halves[currentHalf], bytes,
                 ALsizei(info->rate));
    currentHalf ^= 1;
    return bytes;
}

void SOggChannel::Start(OggWorker* worker, bool loop, int32_t milliseconds, bool paused)
{
    if (!Open(worker, true)) {
        worker->ClearBusy(*this);
        return;
    }
    // Set before anything below can fail, since Close skips a channel still marked closed.
    openState = loop ? OGG_OPEN_LOOPING : OGG_OPEN;
    buffersPlayed = 0;
    // A source that still holds a single static buffer would refuse queued ones.
    alSourcei(source, AL_BUFFER, 0);
    if (const ALenum error = alGetError()) worker->ReportError("AL Error %x detaching buffer", unsigned(error));
    // Looping happens in the decoder. A looping source would repeat its queue and never report a
    // buffer as processed.
    alSourcei(source, AL_LOOPING, 0);
    if (const ALenum error = alGetError()) worker->ReportError("AL Error %x set looping to false", unsigned(error));
    if (milliseconds > 0) ov_time_seek(&decoder, milliseconds);
    currentHalf = 0;
    if (!FillBuffer(worker, buffers[0], loop)) {
        Close();
        // With the slot no longer busy, COggAudio::Update frees the voice.
        worker->ClearBusy(*this);
        return;
    }
    // A sound that fits into one block queues only the first buffer.
    const ALsizei filled = FillBuffer(worker, buffers[1], loop) ? 2 : 1;
    alSourceQueueBuffers(source, filled, buffers);
    Audio_PlayWithMask(source, listenerMask);
    // A stream paused before it started begins paused; resuming plays it.
    if (paused) alSourcePause(source);
}

int32_t SOggChannel::MixBlock(OggSyncThread* group, bool loop)
{
    const int32_t bytes = DecodeBlock(group, loop);
    if (bytes <= 0) {
        currentHalf ^= 1;
        return 0;
    }
    const auto* in = reinterpret_cast<const int16_t*>(halves[currentHalf]);
    int16_t* out = group->CurrentMixHalf();
    // Counts single 16-bit samples, so a stereo pair counts as two.
    const int32_t m = bytes / 2;
    const float g0 = previousGain;
    const float g1 = currentSound->gain;
    for (int32_t i = 0; i < m; ++i) {
        // Ramps from the last block's gain to the present one, so a change makes no step. From 1
        // to 0 over 4 samples the gains are 1, 0.75, 0.5 and 0.25, and the next block starts at 0.
        const float gain = float(i) / float(m) * (g1 - g0) + g0;
        const int32_t sum = int32_t(gain * float(in[i]) + float(out[i]));
        // Adds to what the half already holds from other channels; 30000 plus 10000 is held at
        // 32767 instead of wrapping to a negative value.
        out[i] = int16_t(std::clamp(sum, -32767, 32767));
    }
    previousGain = g1;
    currentHalf ^= 1;
    return bytes;
}
