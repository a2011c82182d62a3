#include "runner/Function/Function_Sound.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/Audio_Group.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"

// Rows without a routine raise "not implemented: <name>" until their area is built. With
// "-noaudio" a routine leaves its result undefined, unless it says otherwise.

namespace {

void Answer(RValue* result, double value) { RValue_SetReal(result, value); }

// The sound, stream or voice exists (a queue id always does; buffer sounds never count).
bool Exists(int32_t id)
{
    if (Audio_NoAudio()) return false;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        return v && Audio_VoiceIsPlaying(v);
    }
    if (id >= 200000 && id < 300000) return true;
    return id >= 0 && id < 100000 && Audio_GetSound(id) != nullptr;
}

#define NO_AUDIO_RETURN \
    if (Audio_NoAudio()) return

BUILTIN(F_AudioSystem)
{
    NO_AUDIO_RETURN;
    Answer(result, g_Options.Has(OPTION_AUDIO) ? 1 : 0);
}
BUILTIN(F_AudioPlaySound)
{
    NO_AUDIO_RETURN;
    const int32_t sound = Arg_GetInt32(args, 0);
    const double priority = Arg_GetReal(args, 1);
    const int32_t loops = Arg_GetInt32(args, 2);
    Answer(result, Audio_PlaySimple(sound, float(priority), loops > 0));
}
BUILTIN(F_AudioStopSound)
{
    NO_AUDIO_RETURN;
    Audio_StopSound(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioPauseSound)
{
    NO_AUDIO_RETURN;
    Audio_PauseSound(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioResumeSound)
{
    NO_AUDIO_RETURN;
    Audio_ResumeSound(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioPauseAll)
{
    NO_AUDIO_RETURN;
    Audio_PauseAll();
}
BUILTIN(F_AudioResumeAll)
{
    NO_AUDIO_RETURN;
    Audio_ResumeAll();
}
BUILTIN(F_AudioIsPaused)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_IsPaused(Arg_GetInt32(args, 0)) ? 1 : 0);
}
BUILTIN(F_AudioIsPlaying)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_IsPlaying(Arg_GetInt32(args, 0)) ? 1 : 0);
}
BUILTIN(F_AudioExists)
{
    NO_AUDIO_RETURN;
    Answer(result, Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
BUILTIN(F_AudioSystemIsAvailable) { Answer(result, 1); }
BUILTIN(F_AudioSoundIsPlayable) { Answer(result, Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_AudioGetType)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetType(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioChannelNum)
{
    NO_AUDIO_RETURN;
    Audio_SetChannelCount(Arg_GetInt32(args, 0));
}

template <const char* Message>
void Deprecated(RValue* result, bool answersZero)
{
    if (Audio_NoAudio()) return;
    g_ReleaseLog->Output("%s", Message);
    if (answersZero) Answer(result, 0);
}
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
BUILTIN(F_AudioPlayMusic) { Deprecated<kPlayMusic>(result, false); }
BUILTIN(F_AudioStopMusic) { Deprecated<kStopMusic>(result, false); }
BUILTIN(F_AudioPauseMusic) { Deprecated<kPauseMusic>(result, false); }
BUILTIN(F_AudioResumeMusic) { Deprecated<kResumeMusic>(result, false); }
BUILTIN(F_AudioMusicIsPlaying) { Deprecated<kMusicIsPlaying>(result, true); }
BUILTIN(F_AudioMusicGain) { Deprecated<kMusicGain>(result, false); }

BUILTIN(F_AudioSoundGain)
{
    NO_AUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    const double gain = Arg_GetFloat(args, 1);
    Audio_SetGain(id, float(gain), Arg_GetInt32(args, 2));
}
BUILTIN(F_AudioSoundPitch)
{
    NO_AUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    Audio_SetPitch(id, float(Arg_GetFloat(args, 1)));
}
BUILTIN(F_AudioStopAll)
{
    NO_AUDIO_RETURN;
    Audio_StopAll(false);
}
BUILTIN(F_AudioSoundLength)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetLength(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSoundGetGain)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetGain(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSoundGetPitch)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetPitch(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGetName)
{
    NO_AUDIO_RETURN;
    RValue_SetString(result, Audio_GetName(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSoundSetTrackPosition)
{
    NO_AUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    Audio_SetTrackPos(id, float(Arg_GetFloat(args, 1)));
}
BUILTIN(F_AudioSoundGetTrackPosition)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetTrackPos(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGroupLoad)
{
    NO_AUDIO_RETURN;
    Answer(result, AudioGroup_LoadGroup(Arg_GetInt32(args, 0)) ? 1 : 0);
}
BUILTIN(F_AudioGroupUnload)
{
    NO_AUDIO_RETURN;
    Answer(result, AudioGroup_Unload(Arg_GetInt32(args, 0)) ? 1 : 0);
}
BUILTIN(F_AudioGroupIsLoaded)
{
    NO_AUDIO_RETURN;
    Answer(result, AudioGroup_IsLoaded(Arg_GetInt32(args, 0)) ? 1 : 0);
}
BUILTIN(F_AudioGroupLoadProgress)
{
    NO_AUDIO_RETURN;
    Answer(result, AudioGroup_LoadProgress(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGroupName)
{
    NO_AUDIO_RETURN;
    RValue_SetString(result, AudioGroup_GetName(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGroupStopAll)
{
    NO_AUDIO_RETURN;
    AudioGroup_StopAll(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioGroupSetGain)
{
    NO_AUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    const float gain = float(Arg_GetFloat(args, 1));
    const int32_t ms = Arg_GetInt32(args, 2);
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        if (g_Sounds[i] && g_Sounds[i]->audioGroup == group) Audio_SetGain(int32_t(i), gain, ms);
}
BUILTIN(F_AudioSoundGetListenerMask)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetVoiceListenerMask(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSoundSetListenerMask)
{
    NO_AUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    Audio_SetVoiceListenerMask(id, Arg_GetInt32(args, 1));
}

}  // namespace

static const BuiltinFunctionRow kSoundRows[] = {
    {"MCI_command", 1, nullptr},
    {"audio_listener_position", 3, nullptr},
    {"audio_listener_velocity", 3, nullptr},
    {"audio_listener_orientation", 6, nullptr},
    {"audio_emitter_position", 4, nullptr},
    {"audio_emitter_velocity", 4, nullptr},
    {"audio_system", 0, F_AudioSystem},
    {"audio_emitter_create", 0, nullptr},
    {"audio_emitter_free", 1, nullptr},
    {"audio_play_sound", 3, F_AudioPlaySound},
    {"audio_play_sound_on", 4, nullptr},
    {"audio_play_sound_at", 9, nullptr},
    {"audio_falloff_set_model", 1, nullptr},
    {"audio_stop_sound", 1, F_AudioStopSound},
    {"audio_pause_sound", 1, F_AudioPauseSound},
    {"audio_resume_sound", 1, F_AudioResumeSound},
    {"audio_pause_all", 0, F_AudioPauseAll},
    {"audio_resume_all", 0, F_AudioResumeAll},
    {"audio_is_playing", 1, F_AudioIsPlaying},
    {"audio_is_paused", 1, F_AudioIsPaused},
    {"audio_exists", 1, F_AudioExists},
    {"audio_system_is_available", 0, F_AudioSystemIsAvailable},
    {"audio_sound_is_playable", 1, F_AudioSoundIsPlayable},
    {"audio_master_gain", 1, nullptr},
    {"audio_emitter_exists", 1, nullptr},
    {"audio_get_type", 1, F_AudioGetType},
    {"audio_emitter_gain", 2, nullptr},
    {"audio_emitter_pitch", 2, nullptr},
    {"audio_emitter_falloff", 4, nullptr},
    {"audio_channel_num", 1, F_AudioChannelNum},
    {"audio_play_music", 2, F_AudioPlayMusic},
    {"audio_stop_music", 0, F_AudioStopMusic},
    {"audio_pause_music", 0, F_AudioPauseMusic},
    {"audio_resume_music", 0, F_AudioResumeMusic},
    {"audio_music_is_playing", 0, F_AudioMusicIsPlaying},
    {"audio_music_gain", 2, F_AudioMusicGain},
    {"audio_sound_gain", 3, F_AudioSoundGain},
    {"audio_sound_pitch", 2, F_AudioSoundPitch},
    {"audio_stop_all", 0, F_AudioStopAll},
    {"audio_sound_length", 1, F_AudioSoundLength},
    {"audio_emitter_get_gain", 1, nullptr},
    {"audio_emitter_get_pitch", 1, nullptr},
    {"audio_emitter_get_x", 1, nullptr},
    {"audio_emitter_get_y", 1, nullptr},
    {"audio_emitter_get_z", 1, nullptr},
    {"audio_emitter_get_vx", 1, nullptr},
    {"audio_emitter_get_vy", 1, nullptr},
    {"audio_emitter_get_vz", 1, nullptr},
    {"audio_listener_set_position", 4, nullptr},
    {"audio_listener_set_velocity", 4, nullptr},
    {"audio_listener_set_orientation", 7, nullptr},
    {"audio_listener_get_data", 1, nullptr},
    {"audio_set_master_gain", 2, nullptr},
    {"audio_get_master_gain", 1, nullptr},
    {"audio_sound_get_gain", 1, F_AudioSoundGetGain},
    {"audio_sound_get_pitch", 1, F_AudioSoundGetPitch},
    {"audio_get_name", 1, F_AudioGetName},
    {"audio_sound_set_track_position", 2, F_AudioSoundSetTrackPosition},
    {"audio_sound_get_track_position", 1, F_AudioSoundGetTrackPosition},
    {"audio_group_load", 1, F_AudioGroupLoad},
    {"audio_group_unload", 1, F_AudioGroupUnload},
    {"audio_group_is_loaded", 1, F_AudioGroupIsLoaded},
    {"audio_group_load_progress", 1, F_AudioGroupLoadProgress},
    {"audio_group_name", 1, F_AudioGroupName},
    {"audio_group_stop_all", 1, F_AudioGroupStopAll},
    {"audio_group_set_gain", 3, F_AudioGroupSetGain},
    {"audio_create_buffer_sound", 6, nullptr},
    {"audio_free_buffer_sound", 1, nullptr},
    {"audio_create_play_queue", 3, nullptr},
    {"audio_free_play_queue", 0, nullptr},
    {"audio_queue_sound", 4, nullptr},
    {"audio_start_recording", 1, nullptr},
    {"audio_stop_recording", 1, nullptr},
    {"audio_get_recorder_count", 0, nullptr},
    {"audio_get_recorder_info", 1, nullptr},
    {"audio_sound_get_listener_mask", 1, F_AudioSoundGetListenerMask},
    {"audio_sound_set_listener_mask", 2, F_AudioSoundSetListenerMask},
    {"audio_emitter_get_listener_mask", 1, nullptr},
    {"audio_emitter_set_listener_mask", 2, nullptr},
    {"audio_get_listener_mask", 0, nullptr},
    {"audio_set_listener_mask", 1, nullptr},
    {"audio_get_listener_info", 0, nullptr},
    {"audio_get_listener_count", 0, nullptr},
    {"audio_create_sync_group", 1, nullptr},
    {"audio_destroy_sync_group", 1, nullptr},
    {"audio_play_in_sync_group", 4, nullptr},
    {"audio_start_sync_group", 1, nullptr},
    {"audio_pause_sync_group", 1, nullptr},
    {"audio_resume_sync_group", 1, nullptr},
    {"audio_stop_sync_group", 1, nullptr},
    {"audio_sync_group_get_track_pos", 1, nullptr},
    {"audio_sync_group_debug", 1, nullptr},
    {"audio_sync_group_is_playing", 1, nullptr},
    {"audio_create_stream", 1, nullptr},
    {"audio_destroy_stream", 1, nullptr},
    {"audio_debug", 1, nullptr},
};

void InitSoundFunctions() { Function_AddTable(kSoundRows); }
