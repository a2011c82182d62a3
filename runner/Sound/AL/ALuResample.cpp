#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"

#include <cstring>

namespace {

// Far beyond any pitch the game uses; keeps the fixed-point sums inside 32 bits.
constexpr uint32_t kMaxStep = 1u << 24;

// Selects the reader of unsigned 8-bit samples, which are stored offset by 128.
struct Unsigned8 {};

// Samples are read with memcpy: a buffer made from a file image need not be aligned.
inline float ReadSample(const uint8_t* p, Unsigned8) { return float(int(*p) - 128) * 0.0078125f; }
inline float ReadSample(const uint8_t* p, int16_t)
{
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return float(v) * 0.000030517578f;
}
inline float ReadSample(const uint8_t* p, float)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> constexpr int kSampleBytes = sizeof(T);
template <> constexpr int kSampleBytes<Unsigned8> = 1;

// Brings an index past the end of its buffer back inside: around the loop, or on into the
// next queued buffer of the same format. False when the data has run out.
bool Settle(const ALsource* source, const ALbuffer*& buffer, uint64_t& index)
{
    while (index >= uint64_t(buffer->frames > 0 ? buffer->frames : 0)) {
        if (source->looping) {
            int64_t span = int64_t(buffer->frames) - buffer->loopStart;
            if (span <= 0 || buffer->loopStart < 0) return false;
            index = uint64_t(buffer->loopStart) + (index - uint64_t(buffer->frames)) % uint64_t(span);
        } else {
            const ALbuffer* next = source->queueHead ? buffer->queueNext : nullptr;
            // A buffer of another format waits for the next block, which reads it with its own resampler.
            if (!next || next->format != buffer->format || !next->data || next->loopStart < 0) return false;
            index = uint64_t(next->loopStart) + (index - uint64_t(buffer->frames > 0 ? buffer->frames : 0));
            buffer = next;
        }
    }
    return true;
}

template <int Ch, typename T>
int Resample(const ALsource* source, const ALCdevice* device, int frames, float* out)
{
    constexpr int kFrameBytes = Ch * kSampleBytes<T>;
    const ALbuffer* buffer = source->currentBuffer;
    const uint32_t step = ALu_Step(source, buffer, device);
    uint32_t fraction = source->playFraction & kALuFractionMask;
    uint64_t index = source->playPosition;
    if (!buffer->data || !Settle(source, buffer, index)) return 0;

    const uint8_t* data = static_cast<const uint8_t*>(buffer->data);
    uint64_t count = uint64_t(buffer->frames);
    uint64_t next = index + 1 < count ? index + 1 : index;
    for (int f = 0; f < frames; ++f) {
        const float g = float(fraction) * 0.000061035156f;
        const uint8_t* cur = data + index * kFrameBytes;
        const uint8_t* nxt = data + next * kFrameBytes;
        for (int c = 0; c < Ch; ++c)
            out[f * Ch + c] = (1.0f - g) * ReadSample(cur + c * kSampleBytes<T>, T{}) +
                              g * ReadSample(nxt + c * kSampleBytes<T>, T{});
        fraction += step;
        index += fraction >> kALuFractionBits;
        fraction &= kALuFractionMask;
        if (index >= count) {
            if (!Settle(source, buffer, index)) return f + 1;
            data = static_cast<const uint8_t*>(buffer->data);
            count = uint64_t(buffer->frames);
        }
        next = index + 1;
        if (next >= count) {
            next = source->looping ? uint64_t(buffer->loopStart) + (next - count) : index;
            if (next >= count) next = index;
        }
    }
    return frames;
}

}  // namespace

uint32_t ALu_Step(const ALsource* source, const ALbuffer* buffer, const ALCdevice* device)
{
    float step = source->pitchFactor * source->pitch * float(buffer->frequency) / float(uint32_t(device->frequency)) *
                 float(kALuFractionOne);
    // Written so that NaN gives no movement.
    if (!(step > 0.0f)) return 0;
    if (step >= float(kMaxStep)) return kMaxStep;
    return uint32_t(step);
}

int ALu_Resample(const ALsource* source, const ALCdevice* device, int frames, float* out)
{
    const ALbuffer* buffer = source->currentBuffer;
    int channels = ALu_FormatChannels(buffer->format);
    int bytes = ALu_FormatBytes(buffer->format);
    switch (channels * 16 + bytes) {
    case 1 * 16 + 1: return Resample<1, Unsigned8>(source, device, frames, out);
    case 1 * 16 + 2: return Resample<1, int16_t>(source, device, frames, out);
    case 1 * 16 + 4: return Resample<1, float>(source, device, frames, out);
    case 2 * 16 + 1: return Resample<2, Unsigned8>(source, device, frames, out);
    case 2 * 16 + 2: return Resample<2, int16_t>(source, device, frames, out);
    case 2 * 16 + 4: return Resample<2, float>(source, device, frames, out);
    default: return -1;
    }
}
