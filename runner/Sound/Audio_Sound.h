#pragma once
// The sound records and the tables the data file fills: sounds (with their names) and audio
// groups. Sound ids below 100000 name a sound asset; the tables live until the game is freed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/Platform/Mutex.h"
#include "runner/Platform/Thread.h"

// A float that one thread may read while another writes it; copies take its current value.
class AtomicFloat {
public:
    AtomicFloat(float value = 0.0f) : m_value(value) {}
    AtomicFloat(const AtomicFloat& other) : m_value(float(other)) {}
    AtomicFloat& operator=(const AtomicFloat& other) { return *this = float(other); }
    AtomicFloat& operator=(float value)
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator float() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<float> m_value;
};

struct CSound {
    std::string fileName;
    // A sync group's worker reads it while the main thread fades it.
    AtomicFloat gain{1.0f};
    float pitch = 1.0f;
    // The sound's entry of an audio data table: {uint32 byte length; bytes}, or null.
    const uint8_t* audioData = nullptr;
    int32_t bufferId = 0;
    int32_t audioIndex = 0;
    uint32_t alBuffer = uint32_t(-1);
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    int64_t fadeStartTime = 0;
    // 0 while no fade runs. Microseconds, so 64 bits: a long fade must not wrap.
    int64_t fadeEndTime = 0;
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    bool destroyed = false;
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    std::unique_ptr<std::string> resolvedPath;
    float length = 0.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startOffset = 0.0f;
    int32_t audioGroup = 0;
    int32_t queueSampleFormat = 0;
    int32_t queueChannelLayout = 0;
    struct CVoice* queueVoice = nullptr;
    bool isQueue = false;
};

enum AudioGroupState : int32_t {
    AUDIOGROUP_UNLOADED = 0,
    AUDIOGROUP_LOADING = 1,
    AUDIOGROUP_LOADED = 2,
    AUDIOGROUP_UNLOADING = 3,
};

// The names the log gives the states.
const char* AudioGroup_StateName(int32_t state);

struct CAudioGroup {
    int32_t state = AUDIOGROUP_UNLOADED;
    int32_t number = 0;
    int32_t soundCount = 0;
    int32_t filledCount = 0;
    int32_t loadedCount = 0;
    int32_t progress = 0;
    // The whole group file while the group is loaded.
    std::vector<uint8_t> fileData;
    std::string name;
    // The group's sounds in sound-table order.
    std::vector<CSound*> sounds;
    // Made on the first load and kept; the counts it writes are guarded by progressLock.
    std::unique_ptr<Thread> loadThread;
    Mutex progressLock{"TermMutex"};
};

// Index = sound id; an empty slot holds null (and an empty name).
extern std::vector<std::unique_ptr<CSound>> g_Sounds;
extern std::vector<std::string> g_SoundNames;
// Index = stream id - 300000: sound files opened at run time. A destroyed stream stays until no
// streaming channel plays it.
inline constexpr int32_t AUDIO_STREAM_ID_BASE = 300000;
extern std::vector<std::unique_ptr<CSound>> g_Streams;
// Index = id - 100000: sounds made from data buffers at run time.
inline constexpr int32_t AUDIO_BUFFER_SOUND_ID_BASE = 100000;
extern std::vector<std::unique_ptr<CSound>> g_BufferSounds;
// Index = id - 200000: play queues.
inline constexpr int32_t AUDIO_QUEUE_ID_BASE = 200000;
extern std::vector<std::unique_ptr<CSound>> g_PlayQueues;
// Index = group number; empty when the game does not use audio.
extern std::vector<std::unique_ptr<CAudioGroup>> g_AudioGroups;

// The record an id below 400000 names, or null.
CSound* Audio_GetSound(int32_t id);
// The last sound asset of exactly this name, -1 when none.
int32_t Audio_FindSoundByName(const char* name);
// The name of a sound asset, or of the one a voice plays; "<undefined>" for any other id, an
// empty slot and while audio is off.
const char* Audio_GetName(int32_t id);

// Empties every table (their records point into the data file and group files).
void Audio_FreeTables();
