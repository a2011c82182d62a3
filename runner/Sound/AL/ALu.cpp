/*
 * Mixes the audible sources into a device's output block and moves play positions on. For each
 * such source ALu_Mix works out gains, has ALu_Resample fill a scratch buffer and adds that to a
 * float mix through ALu_MixChannels; at the end the mix is converted to the device format.
 * ALu_AdvanceSources belongs after the mix of the same block, because it uses the startFrames left
 * there. Both take the mix guard first and the context lock second, and code that needs both must
 * keep that order.
 */
#include "runner/Sound/AL/ALu.h"

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// In microseconds, and it must run on the clock of Timing_GetMicros: alSourcePlay copies it into
// startTime, from which ALu_Mix subtracts the last mix time.
std::atomic<int64_t> g_tickTime{0};
std::atomic<int64_t> g_lastMixTime{0};
std::atomic<int64_t> g_mixedMicros{0};

// Held for a whole mix or advance, around the context lock, so that a context that stopped
// being current can be freed once no block is in progress. Never destroyed: a device thread
// may still mix while the process exits.
Mutex& MixGuard()
{
    static Mutex* guard = new Mutex("ALu");
    return *guard;
}

// Grown on demand, never shrunk; used only under the guard.
float* g_mixBuffer = nullptr;
size_t g_mixCapacity = 0;
float* g_scratch = nullptr;
size_t g_scratchCapacity = 0;

float* Reserve(float*& block, size_t& capacity, size_t floats, int line)
{
    if (!block || capacity < floats) {
        block = static_cast<float*>(MemoryManager::Realloc(block, floats * sizeof(float), "ALu", line));
        capacity = floats;
    }
    return block;
}

bool Audible(const ALsource* s, const ALCdevice* device)
{
    return s->state == AL_PLAYING && s->currentBuffer && (s->listenerMask & device->listenerMask) != 0;
}

void Convert(const float* mix, void* out, size_t samples, int devBytes)
{
    if (devBytes == 2) {
        int16_t* o = static_cast<int16_t*>(out);
        for (size_t k = 0; k < samples; ++k) {
            // 0.5 becomes 16384; 1.0 would become 32768, one past the largest int16_t, and is
            // capped below.
            float v = mix[k] * 32768.0f;
            // In this order NaN ends as 32767 rather than an undefined conversion.
            v = v < 32767.0f ? v : 32767.0f;
            v = v > -32768.0f ? v : -32768.0f;
            o[k] = int16_t(v);
        }
    } else if (devBytes == 4) {
        std::memcpy(out, mix, samples * sizeof(float));
    }
}

}  // namespace

// Bytes in one sample of one channel; times ALu_FormatChannels it gives the frame size, 2 * 2 = 4
// for AL_FORMAT_STEREO16. Unknown formats give 0.
int ALu_FormatBytes(ALenum format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_QUAD8_LOKI: return 1;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_QUAD16_LOKI: return 2;
    case AL_FORMAT_QUAD32:
    case AL_FORMAT_51CHN32:
    case AL_FORMAT_61CHN32:
    case AL_FORMAT_71CHN32:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32: return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return 8;
    default: return 0;
    }
}

int ALu_FormatChannels(ALenum format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT: return 1;
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return 2;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32:
    case AL_FORMAT_QUAD8_LOKI:
    case AL_FORMAT_QUAD16_LOKI: return 4;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32: return 6;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32: return 7;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32: return 8;
    default: return 0;
    }
}

void ALu_SetTickTime(int64_t micros) { g_tickTime.store(micros, std::memory_order_release); }
int64_t ALu_GetTickTime() { return g_tickTime.load(std::memory_order_acquire); }
int64_t ALu_GetLastMixTime() { return g_lastMixTime.load(std::memory_order_acquire); }

// Getting the guard means that any mix or advance in progress has ended, so it is released at
// once. Calling this with the context lock held could deadlock, because a mix holds the guard
// while it waits for that lock.
void ALu_WaitForMix() { ScopedLock guard(MixGuard()); }

// The share of source channel i that goes to device slot j. Mono goes to each slot in full and is
// shaped by the gains alone. Stereo keeps left and right on their own sides, and slots without a
// side take half of each, so left 0.8 and right 0.4 put 0.6 in the centre.
float ALu_ChannelWeight(int srcCh, int devCh, int i, int j)
{
    if (srcCh == 1) return 1.0f;
    if (srcCh != 2) return 0.0f;
    const bool left = i == 0;
    switch (devCh) {
    case 1: return 0.5f;
    case 2: return i == j ? 1.0f : 0.0f;
    case 4:
        if (j == 0 || j == 2) return left ? 1.0f : 0.0f;
        return left ? 0.0f : 1.0f;
    case 6:
        if (j == 2 || j == 3) return 0.5f;
        if (j == 0 || j == 4) return left ? 1.0f : 0.0f;
        return left ? 0.0f : 1.0f;
    case 7:
        // Slots FL, FR, FC, LFE, SL, SR, BC: like 5.1 with back centre shared.
        if (j == 2 || j == 3 || j == 6) return 0.5f;
        if (j == 0 || j == 4) return left ? 1.0f : 0.0f;
        return left ? 0.0f : 1.0f;
    case 8:
        if (j == 2 || j == 3) return 0.5f;
        if (j == 0 || j == 4 || j == 6) return left ? 1.0f : 0.0f;
        return left ? 0.0f : 1.0f;
    default: return 0.0f;
    }
}

// Adds count frames of src to dst, moving a slot's gain in a straight line from start to target
// over rampLength frames. From 0 to 1 over 4 frames, a mono source is scaled by 0, 0.25, 0.5 and
// 0.75, then by 1. For a steady gain ALu_Mix passes a ramp length of 0 or the same array twice.
void ALu_MixChannels(int srcCh, const float* src, int devCh, float* dst, float* start, const float* target,
                     int rampLength, int dstOffset, int count)
{
    const float invRamp = rampLength > 0 ? 1.0f / float(rampLength) : 0.0f;
    float* base = dst + size_t(dstOffset) * devCh;
    for (int i = 0; i < srcCh; ++i) {
        for (int j = 0; j < devCh; ++j) {
            const float w = ALu_ChannelWeight(srcCh, devCh, i, j);
            float gain = w * start[j];
            const float delta = (w * target[j] - gain) * invRamp;
            int done = 0;
            if (std::fabs(delta) > 1.1920929e-7f) {
                const int m = std::min(count, rampLength);
                for (int f = 0; f < m; ++f) {
                    base[f * devCh + j] += gain * src[f * srcCh + i];
                    gain += delta;
                }
                start[j] = m == rampLength ? target[j] : gain;
                done = m;
            }
            if (std::fabs(gain) > 0.001f && done < count) {
                const float* s = src + i;
                float* d = base + j;
                for (int f = done; f < count; ++f) d[f * devCh] += gain * s[f * srcCh];
            }
        }
    }
}

void ALu_Mix(ALCdevice* device, void* out, int frames, bool ramp)
{
    ScopedLock guard(MixGuard());
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    if (frames <= 0) return;

    // The widest audible source sets the size of the scratch buffer, which holds whole source
    // frames: 1024 stereo frames need 2048 floats.
    int maxCh = 0;
    for (const ALsource* s = context->sourceHead; s; s = s->next)
        if (Audible(s, device)) maxCh = std::max(maxCh, ALu_FormatChannels(s->currentBuffer->format));

    const int devCh = ALu_FormatChannels(device->format);
    const int devBytes = ALu_FormatBytes(device->format);
    const size_t samples = size_t(frames) * size_t(devCh);
    float* mix = Reserve(g_mixBuffer, g_mixCapacity, std::max<size_t>(samples, 1), 404);
    std::memset(mix, 0, samples * sizeof(float));
    float* scratch = Reserve(g_scratch, g_scratchCapacity, size_t(frames) * size_t(std::max(maxCh, 1)), 410);
    const int64_t lastMix = g_lastMixTime.load(std::memory_order_acquire);

    for (ALsource* s = context->sourceHead; s; s = s->next) {
        if (!Audible(s, device)) continue;
        const ALbuffer* buffer = s->currentBuffer;
        const int srcCh = ALu_FormatChannels(buffer->format);
        const int srcBytes = ALu_FormatBytes(buffer->format);

        float* dest = mix;
        int n = frames;
        s->startFrames = 0;
        // A source played since the last mix can start part way into this block. Played 3 ms after
        // it at 48000 Hz, it is delayed by 144 frames and fills the last 336 of a 480-frame block.
        // An older start time gives a delay below 0 and changes nothing.
        if (s->playPosition == 0 && lastMix > 0) {
            // In device frames: the offset is into this block of output.
            int64_t delay = (s->startTime - lastMix) * int64_t(device->frequency) / 1000000;
            if (delay > 0 && delay < frames) {
                dest = mix + delay * devCh;
                n = frames - int(delay);
                s->startFrames = n;
            }
        }

        const bool justPlayed = s->justPlayed;
        // previousGains may still hold values from an earlier play; with the current ones in
        // place, the first block starts at its own level instead of sliding there.
        if (justPlayed) {
            ALu_SpatialiseSource(s, context, device, s->gain, s->previousGains, true);
            s->appliedGain = s->gain;
            s->justPlayed = false;
        }
        float gains[10] = {};
        ALu_SpatialiseSource(s, context, device, s->gain, gains, true);
        s->pitchFactor = gains[9];

        int got = ALu_Resample(s, device, n, scratch);
        if (got < 0) {
            g_ReleaseLog->Output("no mixing function for %d source channels %d source bytes\n", srcCh, srcBytes);
            continue;
        }
        ALu_MixChannels(srcCh, scratch, devCh, dest, ramp ? s->previousGains : gains, gains, justPlayed ? 0 : n, 0,
                        std::min(got, n));
        std::memcpy(s->previousGains, gains, sizeof gains);
        s->appliedGain = s->gain;
    }

    Convert(mix, out, samples, devBytes);
    g_lastMixTime.store(Timing_GetMicros(), std::memory_order_release);
}

int64_t ALu_MixedMicros() { return g_mixedMicros.load(std::memory_order_acquire); }

void ALu_AdvanceSources(ALCdevice* device, int frames)
{
    // Counted even without a context: 480 frames at 48000 Hz add 10000 microseconds.
    if (frames > 0 && device->frequency > 0)
        g_mixedMicros.fetch_add(int64_t(frames) * 1000000 / device->frequency, std::memory_order_acq_rel);
    ScopedLock guard(MixGuard());
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    for (ALsource* s = context->sourceHead; s; s = s->next) {
        // The listener mask is not tested: a source this device does not hear still moves on in
        // time.
        if (s->state != AL_PLAYING || !s->currentBuffer) continue;
        ALbuffer* buffer = s->currentBuffer;
        const uint64_t n = uint64_t(s->startFrames > 0 ? s->startFrames : (frames > 0 ? frames : 0));
        // Positions are fixed point: a step of one and a half units over 100 frames moves 150
        // frames, and the part below one frame is kept for the next block.
        const uint64_t fraction = uint64_t(s->playFraction) + uint64_t(ALu_Step(s, buffer, device)) * n;
        uint64_t position = uint64_t(s->playPosition) + (fraction >> kALuFractionBits);
        s->playFraction = uint32_t(fraction & kALuFractionMask);

        auto stop = [&] {
            s->state = AL_STOPPED;
            position = 0;
        };
        // Repeats because one block can run past several short buffers.
        while (position >= uint64_t(std::max(buffer->frames, 0))) {
            // An empty buffer could never be passed; it ends playback.
            if (buffer->frames <= 0) {
                stop();
                break;
            }
            if (s->looping) {
                int64_t span = int64_t(buffer->frames) - buffer->loopStart;
                if (span <= 0 || buffer->loopStart < 0) {
                    stop();
                    break;
                }
                // Folds the overshoot into the loop: with 100 frames looping from 40, position 130
                // becomes 70 and 170 becomes 50.
                position = uint64_t(buffer->loopStart) + (position - uint64_t(buffer->frames)) % uint64_t(span);
            } else if (s->queueHead) {
                // The overshoot carries over, so queued buffers join without a gap: position 130
                // in a buffer of 100 becomes frame 30 of the next.
                position -= uint64_t(buffer->frames);
                if (s->buffersProcessed < s->buffersQueued) s->buffersProcessed += 1;
                if (!buffer->queueNext) {
                    stop();
                    break;
                }
                buffer = buffer->queueNext;
                s->currentBuffer = buffer;
            } else {
                stop();
                break;
            }
        }
        s->playPosition = uint32_t(std::min<uint64_t>(position, UINT32_MAX));
    }
}
