#include "runner/Sound/Audio_Sound.h"

#include <cstring>

#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Voice.h"

std::vector<std::unique_ptr<CSound>> g_Sounds;
std::vector<std::string> g_SoundNames;
std::vector<std::unique_ptr<CSound>> g_Streams;
std::vector<std::unique_ptr<CAudioGroup>> g_AudioGroups;

namespace {
constexpr const char* kUndefined = "<undefined>";
}

const char* AudioGroup_StateName(int32_t state)
{
    static constexpr const char* names[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
    return state >= 0 && state < 4 ? names[state] : kUndefined;
}

CSound* Audio_GetSound(int32_t id)
{
    if (id >= 0 && size_t(id) < g_Sounds.size()) return g_Sounds[size_t(id)].get();
    const int64_t stream = int64_t(id) - AUDIO_STREAM_ID_BASE;
    if (stream >= 0 && size_t(stream) < g_Streams.size()) {
        CSound* sound = g_Streams[size_t(stream)].get();
        return sound && !sound->destroyed ? sound : nullptr;
    }
    return nullptr;
}

int32_t Audio_FindSoundByName(const char* name)
{
    if (!name) return -1;
    int32_t found = -1;
    for (size_t i = 0; i < g_SoundNames.size(); ++i)
        if (g_Sounds[i] && g_SoundNames[i] == name) found = int32_t(i);
    return found;
}

const char* Audio_GetName(int32_t id)
{
    if (Audio_IsDisabled()) return kUndefined;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        id = v ? v->soundId : -1;
    }
    if (id < 0 || size_t(id) >= g_Sounds.size() || !g_Sounds[size_t(id)]) return kUndefined;
    return g_SoundNames[size_t(id)].c_str();
}

void Audio_FreeTables()
{
    g_Sounds.clear();
    g_SoundNames.clear();
    g_Streams.clear();
    g_AudioGroups.clear();
}
