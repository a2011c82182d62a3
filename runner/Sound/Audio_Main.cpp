/*
 * Brings audio up and down and turns each loaded sound record into something that can be played.
 * Audio_Init opens one device and context, held in file-level statics, then creates the listener
 * and sources on them. Audio_PrepareSounds sorts the sounds into their groups and prepares group
 * 0; Audio_PrepareSound takes a group number, so other groups can go through the same step later.
 * Audio_Shutdown undoes it all in reverse, with the context kept current until the last AL call
 * that needs it. The remaining functions answer whether audio is on and how far a group has
 * loaded.
 */
#include "runner/Sound/Audio_Main.h"

#include <cstring>

#include "runner/Networking/Async_Requests.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/Audio_BufferSound.h"
#include "runner/Sound/Audio_Emitter.h"
#include "runner/Sound/Audio_Error.h"
#include "runner/Sound/Audio_Group.h"
#include "runner/Sound/Audio_Listener.h"
#include "runner/Sound/Audio_Record.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Audio.h"
#include "runner/Sound/Ogg_Decode.h"
#include "runner/Support/DS_Direct.h"

namespace {

bool s_noAudio = false;
ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
// Null selects the default output device. It is read when the device is opened, so it has to be
// set before Audio_Init.
ALCdevice* (*s_openDevice)() = nullptr;

namespace SoundHardware {
// Leaves s_device and s_context both set or both null: a context that can't be created or made
// current takes the device down with it. A second call with a live context changes nothing.
void Init()
{
    if (s_context) return;
    s_device = s_openDevice ? s_openDevice() : alcOpenDevice(nullptr);
    if (s_device) {
        s_context = alcCreateContext(s_device, nullptr);
        if (s_context && !alcMakeContextCurrent(s_context)) {
            alcDestroyContext(s_context);
            s_context = nullptr;
        }
        if (!s_context) {
            alcCloseDevice(s_device);
            s_device = nullptr;
        }
    }
    if (const ALenum code = alGetError()) g_ReleaseLog->Output("AL Error : %08x(%d)\n", unsigned(code), int(code));
}
}  // namespace SoundHardware

// The entry may start at any byte offset, so the length is copied out rather than read through a
// uint32_t pointer, which would need alignment.
uint32_t EntryLength(const uint8_t* entry)
{
    uint32_t length;
    std::memcpy(&length, entry, 4);
    return length;
}

}  // namespace

void Audio_SetNoAudio(bool on) { s_noAudio = on; }
bool Audio_NoAudio() { return s_noAudio; }
bool Audio_IsDisabled() { return s_noAudio || !g_Options.Has(OPTION_AUDIO); }

void Audio_SetDeviceOpener(ALCdevice* (*open)()) { s_openDevice = open; }

void Audio_Init()
{
    if (!s_noAudio) SoundHardware::Init();
    if (s_noAudio) {
        // Clearing the option bit makes other code that tests OPTION_AUDIO agree with the no-audio
        // switch.
        g_Options.flags &= ~OPTION_AUDIO;
        return;
    }
    // With no context the option bit stays set, so Audio_IsDisabled still answers false although
    // no sources were created.
    if (!g_Options.Has(OPTION_AUDIO) || !s_context) return;
    Audio_CreateListener();
    Audio_CreateSources(AUDIO_DEFAULT_SOURCES);
    alDistanceModel(AL_INVERSE_DISTANCE);
    Audio_SetListenerPosition(0, 0, 0, 0);
    // The first argument picks listener 0; then come the look direction (0, 0, 1) and the up
    // direction (0, 1, 0). OpenAL's own default looks along negative z.
    Audio_SetListenerOrientation(0, 0, 0, 1, 0, 1, 0);
    Audio_UpdateListener();
    Audio_CheckError("Audio_Init");
}

// Picks one of three forms. A streamed sound gets no data here, a compressed one keeps a pointer
// to its encoded bytes, and the rest get a complete AL buffer. When preparation fails, alBuffer
// keeps its earlier value; its initial uint32_t(-1) is negative as a signed number, which
// Audio_StartVoice refuses to play.
void Audio_PrepareSound(CSound* sound, int32_t group)
{
    if (s_noAudio || !sound || !sound->audioData) return;
    // Without a group table the sound is moved to group 0, which AudioGroup_IsLoaded accepts. With
    // a table, sounds of other groups wait for a call with their own number.
    if (g_AudioGroups.empty()) sound->audioGroup = 0;
    else if (sound->audioGroup != group) return;
    if (sound->streamed) {
        sound->resolvedPath.reset();
        return;
    }
    // The bytes start after the 4-byte length and are not copied, so the file data must outlive
    // the sound.
    const uint8_t* bytes = sound->audioData + 4;
    const uint32_t length = EntryLength(sound->audioData);
    if (sound->decompressOnLoad || sound->compressed) {
        sound->compressedData = bytes;
        sound->compressedLength = int32_t(length);
        if (!sound->decompressOnLoad) return;
        const ALuint buffer = DecompressOgg(sound);
        if (buffer) {
            sound->alBuffer = buffer;
            alBufferOwnData(buffer);
        }
        return;
    }
    // Drops an error left by earlier calls, so that the check below judges this conversion alone.
    alGetError();
    const ALuint buffer = alCreateBufferFromWAV(bytes, int(length));
    if (alGetError() == AL_NO_ERROR && buffer != 0) sound->alBuffer = buffer;
}

// The arrays are emptied first, so a repeated call adds no duplicates. For example, sounds with
// groups 0, 1, 0, 1, 1 give group 0 two entries and group 1 three. A sound whose group number is
// outside the table joins no array.
void Audio_PrepareSounds()
{
    if (Audio_IsDisabled()) return;
    for (auto& group : g_AudioGroups) {
        group->sounds.clear();
        group->soundCount = 0;
    }
    for (auto& sound : g_Sounds)
        if (sound && sound->audioGroup >= 0 && size_t(sound->audioGroup) < g_AudioGroups.size())
            g_AudioGroups[size_t(sound->audioGroup)]->sounds.push_back(sound.get());
    for (auto& group : g_AudioGroups) group->soundCount = group->filledCount = int32_t(group->sounds.size());
    for (auto& sound : g_Sounds) Audio_PrepareSound(sound.get(), 0);
}

void Audio_Shutdown()
{
    // Load threads prepare sounds, so they must finish before the buffers and the context go away.
    AudioGroup_WaitForLoads();
    // Voices stop while the Ogg manager still exists, because stopping a compressed or streamed
    // voice calls into it.
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    Audio_FreeRecorders();
    Audio_FreeEmitters();
    Audio_FreeListener();
    if (s_context) {
        // These two still make AL calls and therefore come before the context is released.
        Audio_FreeBufferSounds();
        Audio_FreeSources();
        // The sounds' buffers go with the context.
        for (auto& sound : g_Sounds)
            if (sound) sound->alBuffer = 0;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_context);
        s_context = nullptr;
    }
    if (s_device) alcCloseDevice(s_device);
    // With both pointers null again, a later Audio_Init can open a fresh device.
    s_device = nullptr;
}

bool AudioGroup_IsLoaded(int32_t group)
{
    if (group == 0) return true;
    if (group < 0 || size_t(group) >= g_AudioGroups.size()) return false;
    return g_AudioGroups[size_t(group)]->state == AUDIOGROUP_LOADED;
}

void Audio_QueueSystemStatusEvent()
{
    // A pair carries its text in the third field; the number beside it is then just a filler 0.
    const int32_t map = DsMap_CreateWithPairs({{"event_type", 0, "audio_system_status"}, {"status", 0, "available"}});
    Async_PostMapEvent(map, ASYNC_EVENT_SYSTEM);
}

int32_t AudioGroup_LoadProgress(int32_t group)
{
    if (group == 0) return 100;
    if (group < 0 || size_t(group) >= g_AudioGroups.size()) return 0;
    const CAudioGroup& g = *g_AudioGroups[size_t(group)];
    if (g.state == AUDIOGROUP_LOADED) return 100;
    if (g.state != AUDIOGROUP_LOADING) return 0;
    // The load thread writes progress under this lock. Locking changes the mutex, hence the cast
    // on an otherwise read-only record.
    ScopedLock hold(const_cast<CAudioGroup&>(g).progressLock);
    return g.progress;
}

const char* AudioGroup_GetName(int32_t group)
{
    if (group < 0 || size_t(group) >= g_AudioGroups.size()) return "<undefined>";
    return g_AudioGroups[size_t(group)]->name.c_str();
}
