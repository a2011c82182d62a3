#pragma once
// The mixer: resamples every playing source, spreads it over the device's channels with the
// spatialisation's gains and converts the sum into the device's sample format.
#include "runner/Sound/AL/AL.h"

#include <cstdint>

struct ALsource;
struct ALbuffer;

inline constexpr int kALuFractionBits = 14;
inline constexpr uint32_t kALuFractionOne = 1u << kALuFractionBits;
inline constexpr uint32_t kALuFractionMask = kALuFractionOne - 1;

// Channel ids, the columns of the panning table.
enum ALuChannel : int {
    kFrontLeft = 0,
    kFrontRight = 1,
    kFrontCenter = 2,
    kLowFrequency = 3,
    kBackLeft = 4,
    kBackRight = 5,
    kBackCenter = 6,
    kSideLeft = 7,
    kSideRight = 8,
};

// Channel count, slot map and panning table of the device from its format.
void ALu_SetupPanning(ALCdevice* device);
// Mixes frames of every audible source of the current context into out, in the device's format.
void ALu_Mix(ALCdevice* device, void* out, int frames, bool ramp);
// Moves every playing source on by the block just mixed.
void ALu_AdvanceSources(ALCdevice* device, int frames);
// The audio time every block advanced so far adds up to, in microseconds.
int64_t ALu_MixedMicros();

int ALu_FormatBytes(ALenum format);
int ALu_FormatChannels(ALenum format);

// Nine output-slot gains and the Doppler pitch factor (out[9]) of a source as heard by the
// listener. Caller holds the context lock.
void ALu_SpatialiseSource(const ALsource* source, const ALCcontext* context, const ALCdevice* device, float gain,
                          float out[10], bool pan);

// Row of the panning table for a direction in the listener's plane (x right, z behind).
int ALu_PanPosition(float x, float z);

float ALu_ChannelWeight(int srcCh, int devCh, int i, int j);
// Adds count frames of src into dst, ramping each output channel's gain from start to target
// over rampLength frames; start is updated to where the ramp got.
void ALu_MixChannels(int srcCh, const float* src, int devCh, float* dst, float* start, const float* target,
                     int rampLength, int dstOffset, int count);

// The source's 14-bit fixed-point position step per output frame.
uint32_t ALu_Step(const ALsource* source, const ALbuffer* buffer, const ALCdevice* device);
// Resamples up to frames frames of the source's current buffer (and its queue) into out as
// interleaved floats, without moving the source. Returns the frames written; -1 when no
// resampler handles the buffer's format.
int ALu_Resample(const ALsource* source, const ALCdevice* device, int frames, float* out);

// The audio tick's time stamp (engine clock, µs): alSourcePlay stamps sources with it.
void ALu_SetTickTime(int64_t micros);
int64_t ALu_GetTickTime();
// Engine clock at the end of the last mixed block. The audio tick sets it once while it is 0.
int64_t ALu_GetLastMixTime();
// Returns once no mix block is in progress; a context that is no longer current is then safe
// to free.
void ALu_WaitForMix();
