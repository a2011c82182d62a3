/*
 * Holds the global sound tables and translates ids into records. An id's range selects the table:
 * assets start at 0, buffer sounds at 100000, play queues at 200000 and streams at 300000, and the
 * rest of the id is the index. The name functions search or read the asset tables, after turning a
 * voice id into the sound it plays. Audio_FreeTables drops everything at once.
 */
#include "runner/Sound/Audio_Sound.h"

#include <cstring>

#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Voice.h"

std::vector<std::unique_ptr<CSound>> g_Sounds;
std::vector<std::string> g_SoundNames;
std::vector<std::unique_ptr<CSound>> g_Streams;
std::vector<std::unique_ptr<CSound>> g_BufferSounds;
std::vector<std::unique_ptr<CSound>> g_PlayQueues;
std::vector<std::unique_ptr<CAudioGroup>> g_AudioGroups;

namespace {
constexpr const char* kUndefined = "<undefined>";

// Takes 64 bits because callers subtract a base first: the lowest 32-bit id minus 300000 would
// overflow an int32_t.
CSound* InTable(const std::vector<std::unique_ptr<CSound>>& table, int64_t index)
{
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)].get() : nullptr;
}
}  // namespace

const char* AudioGroup_StateName(int32_t state)
{
    // The order has to match the AudioGroupState values, which index this array.
    static constexpr const char* names[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
    return state >= 0 && state < 4 ? names[state] : kUndefined;
}

// Tries the tables in order of their bases and uses the first whose bounds fit. With fewer than
// 100001 buffer sounds, id 200001 misses their table and finds queue 1. A negative id fails all
// the tests and ends as null.
CSound* Audio_GetSound(int32_t id)
{
    if (id >= 0 && size_t(id) < g_Sounds.size()) return g_Sounds[size_t(id)].get();
    const int64_t at = id;
    if (at - AUDIO_BUFFER_SOUND_ID_BASE >= 0 && size_t(at - AUDIO_BUFFER_SOUND_ID_BASE) < g_BufferSounds.size())
        return InTable(g_BufferSounds, at - AUDIO_BUFFER_SOUND_ID_BASE);
    if (at - AUDIO_QUEUE_ID_BASE >= 0 && size_t(at - AUDIO_QUEUE_ID_BASE) < g_PlayQueues.size())
        return InTable(g_PlayQueues, at - AUDIO_QUEUE_ID_BASE);
    CSound* sound = InTable(g_Streams, at - AUDIO_STREAM_ID_BASE);
    // A destroyed stream still fills its slot but is hidden here, so it can't be started again.
    return sound && !sound->destroyed ? sound : nullptr;
}

int32_t Audio_FindSoundByName(const char* name)
{
    if (!name) return -1;
    int32_t found = -1;
    // Runs to the end without stopping at a match, so the highest index wins when names repeat. It
    // relies on g_Sounds being at least as long as g_SoundNames.
    for (size_t i = 0; i < g_SoundNames.size(); ++i)
        if (g_Sounds[i] && g_SoundNames[i] == name) found = int32_t(i);
    return found;
}

const char* Audio_GetName(int32_t id)
{
    if (Audio_IsDisabled()) return kUndefined;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        // A stopping or unknown voice becomes -1 and falls into the undefined case below.
        id = v ? v->soundId : -1;
    }
    if (id < 0 || size_t(id) >= g_Sounds.size() || !g_Sounds[size_t(id)]) return kUndefined;
    // The text belongs to g_SoundNames and is lost when the tables are freed.
    return g_SoundNames[size_t(id)].c_str();
}

void Audio_FreeTables()
{
    // The groups hold plain pointers to these records, so no group load may still be running here.
    g_Sounds.clear();
    g_SoundNames.clear();
    g_Streams.clear();
    g_BufferSounds.clear();
    g_PlayQueues.clear();
    g_AudioGroups.clear();
}
