/*
 * Takes an audio group from unloaded through loading to loaded and back through unloading.
 * AudioGroup_LoadGroup reads and checks the file on the calling thread, then a worker prepares the
 * sounds one by one. AudioGroup_Update finishes both directions: it marks a load done once the
 * worker has ended, and frees the data of an unloading group once no voice plays from it. The
 * sounds point into the group's fileData, so that buffer must outlive their use.
 */
#include "runner/Sound/Audio_Group.h"

#include <cstdio>
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/Audio_Load.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/LoadSave.h"

namespace {

constexpr int32_t ASYNC_EVENT_AUDIO_GROUP = 72;

// Group 0 gives null like an unknown number, so it can be neither loaded nor unloaded here.
CAudioGroup* Group(int32_t group)
{
    return group > 0 && size_t(group) < g_AudioGroups.size() ? g_AudioGroups[size_t(group)].get() : nullptr;
}

void SetState(CAudioGroup* g, int32_t state)
{
    g->state = state;
    g_ReleaseLog->Output("Audio group %d -> %s\n", g->number, AudioGroup_StateName(state));
}

// Runs on the worker and walks g_Sounds without a lock, so the sound table must not be replaced
// until the thread has ended.
void LoadThread(Thread* thread)
{
    auto* g = static_cast<CAudioGroup*>(thread->Argument());
    for (auto& sound : g_Sounds) {
        if (!sound || sound->audioGroup != g->number) continue;
        Audio_PrepareSound(sound.get(), g->number);
        ScopedLock hold(g->progressLock);
        ++g->loadedCount;
        // A whole percentage, rounded down: one sound of three gives 33.
        g->progress = g->soundCount > 0 ? g->loadedCount * 100 / g->soundCount : 100;
    }
}

bool GroupHasActiveVoice(const CAudioGroup* g)
{
    for (const auto& v : g_Voices) {
        const CSound* sound = v->active ? Audio_GetSound(v->soundId) : nullptr;
        if (sound && sound->audioGroup == g->number) return true;
    }
    return false;
}

// The sounds give up their buffers and every pointer into the file before it goes.
void FreeGroupData(CAudioGroup* g)
{
    for (CSound* sound : g->sounds) {
        // Read as signed, both 0 and the -1 stored below mean "no buffer", so freeing a group
        // twice deletes nothing twice.
        if (int32_t(sound->alBuffer) > 0) alDeleteBuffers(1, &sound->alBuffer);
        sound->alBuffer = uint32_t(-1);
        sound->audioData = nullptr;
        sound->compressedData = nullptr;
        sound->compressedLength = 0;
    }
    g->fileData.clear();
    g->fileData.shrink_to_fit();
}

}  // namespace

bool AudioGroup_LoadGroup(int32_t group)
{
    CAudioGroup* g = Group(group);
    if (!g || g->soundCount == 0 || g->state != AUDIOGROUP_UNLOADED) return false;
    char name[64];
    std::snprintf(name, sizeof name, DataFormat::AUDIO_GROUP_FILE_NAME, group);
    size_t size = 0;
    char* data = LoadSave_ReadBundleFile(name, &size);
    if (!data) {
        g_ReleaseLog->Output("Failed to load %s\n", name);
        return false;
    }
    const auto* file = reinterpret_cast<const uint8_t*>(data);
    // Copied because Audio_WAVs leaves the sounds pointing into these bytes, while the loaded
    // block is freed at once.
    g->fileData.assign(file, file + size);
    MEM_FREE(data);
    const uint8_t* bytes = g->fileData.data();
    // Stays 0 when the header is bad, which sends that case down the same path as a damaged table.
    uint32_t chunk = 0;
    if (AudioGroup_FileIsValid(bytes, size)) std::memcpy(&chunk, bytes + DataFormat::AUDIO_GROUP_FILE_TAG + 4, 4);
    if (chunk == 0 || !Audio_WAVs(bytes + DataFormat::AUDIO_GROUP_FILE_BODY, chunk, bytes, size, group)) {
        g_ReleaseLog->Output("Format error loading %s\n", name);
        // The state has not changed yet, so the group is still unloaded and a later call may try
        // again.
        FreeGroupData(g);
        return false;
    }
    SetState(g, AUDIOGROUP_LOADING);
    {
        ScopedLock hold(g->progressLock);
        g->loadedCount = 0;
        g->progress = 0;
    }
    if (!g->loadThread) g->loadThread = std::make_unique<Thread>();
    // Started last, since the worker counts up from the values reset just above.
    g->loadThread->Start(LoadThread, g, "Audio group load thread", 1);
    return true;
}

bool AudioGroup_Unload(int32_t group)
{
    CAudioGroup* g = Group(group);
    if (!g || g->state != AUDIOGROUP_LOADED) return false;
    // Stopping is deferred and voices may still be reading the data, so nothing is freed here.
    SetState(g, AUDIOGROUP_UNLOADING);
    AudioGroup_StopAll(group);
    return true;
}

void AudioGroup_Update()
{
    for (size_t i = 1; i < g_AudioGroups.size(); ++i) {
        CAudioGroup* g = g_AudioGroups[i].get();
        if (g->state == AUDIOGROUP_UNLOADING && !GroupHasActiveVoice(g)) {
            FreeGroupData(g);
            SetState(g, AUDIOGROUP_UNLOADED);
        } else if (g->state == AUDIOGROUP_LOADING && g->loadThread && !g->loadThread->IsRunning()) {
            SetState(g, AUDIOGROUP_LOADED);
            g->loadThread->Wait();
            const int32_t map = DsMap_CreateWithPairs({{"type", 0, "audiogroup_load"}, {"group_id", double(g->number), nullptr}});
            Async_PostMapEvent(map, ASYNC_EVENT_AUDIO_GROUP);
        }
    }
}

void AudioGroup_WaitForLoads()
{
    for (auto& g : g_AudioGroups)
        if (g->loadThread) g->loadThread->Wait();
}
