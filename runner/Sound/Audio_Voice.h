#pragma once
// Voices: one playing instance of a sound each, voice i always on AL source i. Ids from 400001
// name voices, smaller ids sounds. Everything here runs on the main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Sound/AL/AL.h"

struct CSound;
struct CEmitter;

inline constexpr int32_t AUDIO_VOICE_ID_BASE = 400000;
inline constexpr int32_t AUDIO_DEFAULT_SOURCES = 128;
inline constexpr int32_t AUDIO_DEFAULT_LISTENER_MASK = 1;

struct CVoice {
    bool loops = false;
    bool active = false;
    int32_t stopping = 0;
    bool throughOgg = false;
    bool stopped = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    int32_t syncGroup = -1;
    int32_t listenerMask = AUDIO_DEFAULT_LISTENER_MASK;
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    int64_t fadeStartTime = 0;
    int64_t fadeEndTime = 0;
    CEmitter* emitter = nullptr;
};

extern std::vector<std::unique_ptr<CVoice>> g_Voices;

// The listener mask and the start under one hold of the library lock, so that no other play
// takes this mask in between.
void Audio_PlayWithMask(ALuint source, uint32_t mask);

void Audio_CreateSources(int32_t n);
int32_t Audio_SourceCount();
ALuint Audio_Source(int32_t index);
// Deletes the sources and every voice record.
void Audio_FreeSources();
void Audio_SetChannelCount(int32_t n);

CVoice* Audio_FindVoice(int32_t id);
CVoice* Audio_AllocVoice(CSound* sound, float priority);
// A new playback on the voice: the next voice id, the sound, gain 1 without a fade.
void Audio_InitVoice(CVoice* voice, int32_t soundId, bool loops, float priority, int32_t listenerMask);
// A source heard as it is, wherever the listener stands, at the sound's gain and pitch.
void Audio_SetPlainSource(ALuint source, const CSound* sound);
int32_t Audio_PlaySimple(int32_t soundId, float priority, bool loops);
bool Audio_StartVoice(CSound* sound, CVoice* voice);
void Audio_StopVoice(CVoice* voice, bool immediate);
void Audio_FreeVoice(CVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);

void Audio_PauseVoice(CVoice* voice);
void Audio_ResumeVoice(CVoice* voice);
// A sound id: every voice of the sound; a voice id: that voice.
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPaused(int32_t id);

bool Audio_VoiceIsPlaying(const CVoice* voice);
bool Audio_IsPlaying(int32_t id);

void Audio_SetGain(int32_t id, float gain, int32_t milliseconds);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
// Seconds into the sound: a sound id gives its start offset, a voice its playing position.
float Audio_GetTrackPos(int32_t id);
float Audio_GetLength(int32_t id);

// Once per frame under the game lock: the clock stamp for the mixer, fades, deferred stops.
void Audio_Tick();

// 1 streamed, 0 not, -1 no such sound.
int32_t Audio_GetType(int32_t id);
// Voice ids only: 1 for anything else; sound ids are ignored by the setter.
int32_t Audio_GetVoiceListenerMask(int32_t id);
void Audio_SetVoiceListenerMask(int32_t id, int32_t mask);
// Deferred stops of the active voices whose sound belongs to the group.
void AudioGroup_StopAll(int32_t group);

// The audio overlay: one line per started source, with its buffers and where it plays in them.
void Audio_DrawDebug();
