/*
 * Declares the types, constants and functions through which sound code loads samples into buffers,
 * plays them on sources and places a listener. Buffers and sources are handled by number, devices
 * and contexts by opaque pointer. A context is made current first, as the buffer calls do nothing
 * without one; then buffers are generated and filled, given to a source directly or through its
 * queue, and played. Most calls return nothing, and failures are read through alGetError.
 */
#pragma once
// The engine's own audio library: the subset of the OpenAL 1.1 interface the sound system
// uses, with the standard names, parameter numbers and error codes, plus a few extensions.
#include <cstdint>

using ALboolean = char;
using ALchar = char;
using ALint = int32_t;
using ALuint = uint32_t;
using ALsizei = int32_t;
using ALenum = int32_t;
using ALfloat = float;
using ALdouble = double;
using ALvoid = void;

using ALCboolean = char;
using ALCchar = char;
using ALCint = int32_t;
using ALCuint = uint32_t;
using ALCsizei = int32_t;
using ALCenum = int32_t;
using ALCvoid = void;

// Only declared here, so users of this header can hold pointers to a context or device but not
// reach inside.
struct ALCcontext;
struct ALCdevice_struct;
using ALCdevice = ALCdevice_struct;

inline constexpr ALboolean AL_FALSE = 0;
inline constexpr ALboolean AL_TRUE = 1;
inline constexpr ALCboolean ALC_FALSE = 0;
inline constexpr ALCboolean ALC_TRUE = 1;

inline constexpr ALenum AL_NONE = 0;
inline constexpr ALenum AL_NO_ERROR = 0;
// Set by alBufferData and alGetBufferi for a number that names no buffer; alDeleteBuffers passes
// over such numbers silently.
inline constexpr ALenum AL_INVALID_NAME = 0xA001;
// For buffers: a sample format that is not accepted, or an unknown query.
inline constexpr ALenum AL_INVALID_ENUM = 0xA002;
// For buffers: a null pointer, a negative count, a size of zero or less, or a size that is not a
// whole number of frames.
inline constexpr ALenum AL_INVALID_VALUE = 0xA003;

// Source and listener parameters.
inline constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
inline constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
inline constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
inline constexpr ALenum AL_PITCH = 0x1003;
inline constexpr ALenum AL_POSITION = 0x1004;
inline constexpr ALenum AL_DIRECTION = 0x1005;
inline constexpr ALenum AL_VELOCITY = 0x1006;
inline constexpr ALenum AL_LOOPING = 0x1007;
inline constexpr ALenum AL_BUFFER = 0x1009;
inline constexpr ALenum AL_GAIN = 0x100A;
inline constexpr ALenum AL_MIN_GAIN = 0x100D;
inline constexpr ALenum AL_MAX_GAIN = 0x100E;
inline constexpr ALenum AL_ORIENTATION = 0x100F;
inline constexpr ALenum AL_SOURCE_STATE = 0x1010;
inline constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
// Processed buffers stay in the queue until they are unqueued, so they are counted in
// AL_BUFFERS_QUEUED as well.
inline constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
inline constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
inline constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
inline constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
inline constexpr ALenum AL_MAX_DISTANCE = 0x1023;
// The three offsets give one position in different units: one second into 16-bit stereo at 44100
// Hz is 44100 samples or 176400 bytes.
inline constexpr ALenum AL_SEC_OFFSET = 0x1024;
inline constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
inline constexpr ALenum AL_BYTE_OFFSET = 0x1026;
inline constexpr ALenum AL_SOURCE_TYPE = 0x1027;
inline constexpr ALenum AL_DOPPLER_FACTOR = 0xC000;
inline constexpr ALenum AL_DISTANCE_MODEL = 0xD000;
// Engine extension: a direct source skips spatialisation, every output channel gets its gain.
inline constexpr ALenum AL_SOURCE_DIRECT = 0xE000;

// Source states and types.
inline constexpr ALint AL_INITIAL = 0x1011;
inline constexpr ALint AL_PLAYING = 0x1012;
inline constexpr ALint AL_PAUSED = 0x1013;
inline constexpr ALint AL_STOPPED = 0x1014;
inline constexpr ALint AL_UNDETERMINED = 0x1030;

// Buffer queries.
inline constexpr ALenum AL_FREQUENCY = 0x2001;
// Bits of one sample of one channel: 16-bit stereo gives 16, not 32.
inline constexpr ALenum AL_BITS = 0x2002;
inline constexpr ALenum AL_CHANNELS = 0x2003;
// In bytes, as handed to alBufferData.
inline constexpr ALenum AL_SIZE = 0x2004;

// Distance models.
inline constexpr ALenum AL_INVERSE_DISTANCE = 0xD001;
// The clamped models hold the distance between the reference and maximum distance before working
// out the gain.
inline constexpr ALenum AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
inline constexpr ALenum AL_LINEAR_DISTANCE = 0xD003;
inline constexpr ALenum AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
inline constexpr ALenum AL_EXPONENT_DISTANCE = 0xD005;
inline constexpr ALenum AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;

// Sample formats.
inline constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
// A frame holds one sample for each channel: 2 bytes here, 4 in AL_FORMAT_STEREO16.
inline constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
inline constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
inline constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
// alBufferData takes mono and stereo only. The quad, 5.1, 6.1 and 7.1 formats, including the two
// LOKI ones, are refused with AL_INVALID_ENUM.
inline constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
inline constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
inline constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
inline constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
inline constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
inline constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
inline constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
inline constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
inline constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
inline constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
inline constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
inline constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;
inline constexpr ALenum AL_FORMAT_QUAD8_LOKI = 0x10004;
inline constexpr ALenum AL_FORMAT_QUAD16_LOKI = 0x10005;
// The float and double formats below are accepted by alBufferData, but alCreateBufferFromPCM picks
// only among the 8-bit and 16-bit ones.
inline constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
inline constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
inline constexpr ALenum AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
inline constexpr ALenum AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

// Device level.
inline constexpr ALCenum ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
inline constexpr ALCenum ALC_CAPTURE_SAMPLES = 0x312;
inline constexpr ALCenum ALC_DEVICE_SPECIFIER = 0x1005;

// Context and errors.
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes);
// Buffers belong to a context, so a buffer number means something only while the context that made
// it is current.
ALCboolean alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
void alcDestroyContext(ALCcontext* context);
// The code stays until it is read, so to learn how one call went, read it before that call as well
// as after.
ALenum alGetError();
void alDistanceModel(ALenum model);

// Sources.
void alGenSources(ALsizei n, ALuint* names);
void alDeleteSources(ALsizei n, const ALuint* names);
void alSourcef(ALuint source, ALenum param, ALfloat value);
void alSource3f(ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alSourcei(ALuint source, ALenum param, ALint value);
void alGetSourcef(ALuint source, ALenum param, ALfloat* out);
void alGetSourcei(ALuint source, ALenum param, ALint* out);
void alSourcePlay(ALuint source);
void alSourcePause(ALuint source);
void alSourceStop(ALuint source);
// The queue links are kept in the buffer itself, so a buffer can wait in one source's queue at a
// time.
void alSourceQueueBuffers(ALuint source, ALsizei n, const ALuint* names);
void alSourceUnqueueBuffers(ALuint source, ALsizei n, ALuint* names);
// The listener mask the next alSourcePlay gives its source.
void alSetPlayMask(ALuint mask);
void alSourceListenerMask(ALuint source, ALuint mask);

// Buffers. alBufferData keeps the caller's pointer: the samples are not copied.
void alGenBuffers(ALsizei n, ALuint* names);
// Each buffer is first detached from the sources using it; a source playing it goes on with the
// next queued buffer, or stops if there is none.
void alDeleteBuffers(ALsizei n, const ALuint* names);
// A refused call leaves the buffer with the data it had.
void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency);
// On failure nothing is written to out, so set it beforehand if the result is used unchecked.
void alGetBufferi(ALuint buffer, ALenum param, ALint* out);
// Gives AL_FALSE without a current context too, and sets no error.
ALboolean alIsBuffer(ALuint buffer);
// Keeps its own copy of the text, so the caller's string may go afterwards.
void alBufferName(ALuint buffer, const char* text);
// From now on alDeleteBuffers frees the buffer's samples through the memory manager.
void alBufferOwnData(ALuint buffer);
// Both return the new buffer's name, or 0. The samples stay in the caller's memory.
ALuint alCreateBufferFromPCM(const void* data, int size, int channels, int bits, double rate);
// The buffer points into the middle of the image, so the whole image must outlive it. Do not
// combine this with alBufferOwnData, as that pointer is not the start of an allocation.
ALuint alCreateBufferFromWAV(const void* data, int size);

// Listener.
void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alListenerf(ALenum param, ALfloat value);
void alListenerfv(ALenum param, const ALfloat* values);

// Devices. Opening, names and capture are implemented with the platform's devices.
ALCdevice* alcOpenDevice(const ALCchar* name);
ALCboolean alcCloseDevice(ALCdevice* device);
const ALCchar* alcGetString(ALCdevice* device, ALCenum param);
void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* out);
ALCdevice* alcCaptureOpenDevice(const ALCchar* name, ALCuint frequency, ALCenum format, ALCsizei bufferSize);
void alcCaptureStart(ALCdevice* device);
void alcCaptureStop(ALCdevice* device);
void alcCaptureSamples(ALCdevice* device, ALCvoid* buffer, ALCsizei samples);
ALCboolean alcCaptureCloseDevice(ALCdevice* device);
