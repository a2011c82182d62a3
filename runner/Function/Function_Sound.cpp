/*
 * Makes the audio engine callable from scripts: each handler reads its arguments from args, hands
 * them to an audio routine and writes a number or string into result, if there is an answer. Under
 * "-noaudio" the handlers return before reading an argument, except those for MCI_command,
 * audio_system_is_available, audio_sound_is_playable and audio_stop_recording, which have no such
 * guard of their own. Handlers of the same shape share a template whose parameter picks the engine
 * call at compile time. Almost no state is kept here; sounds, voices, emitters and groups belong
 * to the engine, and the debug handlers write the shared Runner_DebugOptions. Scripts reach a
 * handler only through its row in kSoundRows, which InitSoundFunctions registers.
 */
#include "runner/Function/Function_Sound.h"

#include "runner/Function/ArgCounted.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/Audio_BufferSound.h"
#include "runner/Sound/Audio_Emitter.h"
#include "runner/Sound/Audio_Group.h"
#include "runner/Sound/Audio_Listener.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Record.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Stream.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Audio.h"

// With "-noaudio" a routine leaves its result undefined, unless it says otherwise.

namespace {

// Numeric answers go through here, so ids, counts and flags all reach the script as reals. An
// int32_t converts to double exactly, so an id comes back unchanged.
void Answer(RValue* result, double value) { RValue_SetReal(result, value); }

// The sound, stream or voice exists (a queue id always does; buffer sounds never count).
bool Exists(int32_t id)
{
    // This test gives audio_sound_is_playable its 0 under "-noaudio", since that handler has no
    // guard. audio_exists returns before it gets here and leaves its result undefined instead.
    if (Audio_NoAudio()) return false;
    // The ranges are tested from the highest base down, which relies on the voice base lying above
    // the stream base and that above the queue base. A new kind of id needs its test placed by the
    // same order.
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        // A voice that can still be found but is no longer playing counts as not existing.
        return v && Audio_VoiceIsPlaying(v);
    }
    if (id >= AUDIO_STREAM_ID_BASE && id < AUDIO_VOICE_ID_BASE) return Audio_StreamSlotUsed(id);
    if (id >= AUDIO_QUEUE_ID_BASE && id < AUDIO_STREAM_ID_BASE) return true;
    // What is left is taken as an index of a sound. Negative ids, and ids of 100000 or more that
    // fell through the ranges above, answer false without a lookup; 99999 is the last one looked
    // up.
    return id >= 0 && id < 100000 && Audio_GetSound(id) != nullptr;
}

// Expands to a bare return, so it fits only functions returning void, and the caller supplies the
// semicolon. It stands before the argument reads, so with audio off a wrongly typed argument is
// not noticed either.
#define NO_AUDIO_RETURN \
    if (Audio_NoAudio()) return

BUILTIN(F_AudioSystem)
{
    NO_AUDIO_RETURN;
    // Reports the game's option flag, not the state of a playing device. Compare
    // audio_system_is_available, which is a constant.
    Answer(result, g_Options.Has(OPTION_AUDIO) ? 1 : 0);
}
BUILTIN(F_AudioPlaySound)
{
    NO_AUDIO_RETURN;
    const int32_t sound = Arg_GetInt32(args, 0);
    const double priority = Arg_GetReal(args, 1);
    const int32_t loops = Arg_GetInt32(args, 2);
    // The loop argument is reduced to a yes or no here: 1 and 5 both loop, 0 and -1 both play
    // once. audio_play_sound_on and audio_play_sound_at pass the integer on as it is.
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
// A constant answer that looks at neither the option nor "-noaudio", so it stays 1 even when the
// other routines do nothing.
BUILTIN(F_AudioSystemIsAvailable) { Answer(result, 1); }
// Needs no guard because Exists makes the check itself; with audio off the script gets 0, not
// undefined.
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

// Shared body of the old music routines: log a line, play nothing, read no argument. The message
// is a template parameter, so it has to be a named array with static storage; a string literal
// cannot be passed there. With answersZero false the result is left as it came in.
template <const char* Message>
void Deprecated(RValue* result, bool answersZero)
{
    if (Audio_NoAudio()) return;
    // The message goes through "%s" so that a percent sign in it could never be taken as a format
    // directive.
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
// The one music routine that asks a question, so it answers 0 (not playing) where the others leave
// the result alone.
BUILTIN(F_AudioMusicIsPlaying) { Deprecated<kMusicIsPlaying>(result, true); }
BUILTIN(F_AudioMusicGain) { Deprecated<kMusicGain>(result, false); }

BUILTIN(F_AudioSoundGain)
{
    NO_AUDIO_RETURN;
    // Reads that come before the last one are stored in locals first, here and in many handlers
    // below. C++ does not fix the order in which a call's arguments are evaluated, so with two
    // reads inside the call it would be open which bad argument is noticed first.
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
// There is no stored group gain here: the call walks the sound table and sets the gain of each
// sound that belongs to the group at this moment. A group number no sound carries changes nothing.
// The cost grows with the whole table, not with the size of the group.
BUILTIN(F_AudioGroupSetGain)
{
    NO_AUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    const float gain = float(Arg_GetFloat(args, 1));
    const int32_t ms = Arg_GetInt32(args, 2);
    // The slot index is also the sound id handed to Audio_SetGain. Slots can be null, so the
    // pointer is tested before audioGroup is read.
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

// Has no audio guard, so it behaves the same with and without "-noaudio".
BUILTIN(F_MCICommand)
{
    // No media control interface here; the command is read (its type checked) and never run.
    static bool s_logged = false;
    Arg_GetString(args, 0);
    // The flag is static, so the notice appears once per run however often a script repeats the
    // call; the string answer below is still given each time.
    if (!s_logged) {
        g_ReleaseLog->Output("MCI_command is not supported on this platform\n");
        s_logged = true;
    }
    RValue_SetString(result, "");
}

// Narrows the script's double to the float the engine takes. Whole numbers are exact only up to
// 16777216; 16777217 becomes 16777216, which matters for very large coordinates.
float Real(RValue* args, int i) { return float(Arg_GetReal(args, i)); }

// The setters of an id (emitter or listener) and three reals; listener 0 when the id is not passed.
using SetThree = void (*)(int32_t, float, float, float);
// With ReadsId true the call takes four arguments, the id at 0 and the reals at 1 to 3; with it
// false it takes three, the reals at 0 to 2. The count in the routine's kSoundRows row has to
// agree with this flag: audio_listener_position has 3, audio_listener_set_position has 4.
template <SetThree Set, bool ReadsId>
void IdAndThree(RValue* args)
{
    if (Audio_NoAudio()) return;
    const int32_t id = ReadsId ? Arg_GetInt32(args, 0) : 0;
    const int at = ReadsId ? 1 : 0;
    // Declarators separated by commas are evaluated left to right, so a is read before b, and the
    // third real comes last in the call below.
    const float a = Real(args, at), b = Real(args, at + 1);
    Set(id, a, b, Real(args, at + 2));
}
BUILTIN(F_AudioListenerPosition) { IdAndThree<Audio_SetListenerPosition, false>(args); }
BUILTIN(F_AudioListenerVelocity) { IdAndThree<Audio_SetListenerVelocity, false>(args); }
BUILTIN(F_AudioListenerSetPosition) { IdAndThree<Audio_SetListenerPosition, true>(args); }
BUILTIN(F_AudioListenerSetVelocity) { IdAndThree<Audio_SetListenerVelocity, true>(args); }
BUILTIN(F_AudioEmitterPosition) { IdAndThree<Audio_SetEmitterPosition, true>(args); }
BUILTIN(F_AudioEmitterVelocity) { IdAndThree<Audio_SetEmitterVelocity, true>(args); }
// Shares the template only because its arguments have the same shape: the three reals are falloff
// settings, not a vector.
BUILTIN(F_AudioEmitterFalloff) { IdAndThree<Audio_SetEmitterFalloff, true>(args); }

BUILTIN(F_AudioListenerOrientation)
{
    NO_AUDIO_RETURN;
    // The form without an index works on listener 0 and takes its six reals from 0 to 5. In
    // audio_listener_set_orientation the listener comes first, which moves them to 1 to 6.
    Audio_SetListenerOrientation(0, Real(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                 Real(args, 5));
}
BUILTIN(F_AudioListenerSetOrientation)
{
    NO_AUDIO_RETURN;
    const int32_t listener = Arg_GetInt32(args, 0);
    Audio_SetListenerOrientation(listener, Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                 Real(args, 5), Real(args, 6));
}
BUILTIN(F_AudioListenerGetData)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetListenerData(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioMasterGain)
{
    NO_AUDIO_RETURN;
    // Passes listener 0 itself, while audio_set_master_gain lets the script name the listener.
    Audio_SetMasterGain(0, Real(args, 0));
}
BUILTIN(F_AudioSetMasterGain)
{
    NO_AUDIO_RETURN;
    const int32_t listener = Arg_GetInt32(args, 0);
    Audio_SetMasterGain(listener, Real(args, 1));
}
BUILTIN(F_AudioGetMasterGain)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetMasterGain(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGetListenerMask)
{
    NO_AUDIO_RETURN;
    // This mask is the default one and takes no id; the masks of a single voice or emitter have
    // their own routines.
    Answer(result, Audio_GetDefaultListenerMask());
}
BUILTIN(F_AudioSetListenerMask)
{
    NO_AUDIO_RETURN;
    Audio_SetDefaultListenerMask(Arg_GetInt32(args, 0));
}
// Registered with no arguments, yet it reads one: a missing one reads as undefined.
BUILTIN(F_AudioGetListenerInfo)
{
    NO_AUDIO_RETURN;
    // CountedArgs is given argc and can therefore tell that the argument is missing. Arg_GetInt32
    // gets only the array, so using it here would read a slot that may not have been passed.
    Answer(result, Audio_GetListenerInfo(CountedArgs(argc, args).Int32(0)));
}
BUILTIN(F_AudioGetListenerCount)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetListenerCount());
}

BUILTIN(F_AudioEmitterCreate)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_CreateEmitter());
}
BUILTIN(F_AudioEmitterFree)
{
    NO_AUDIO_RETURN;
    // Freeing an emitter gives the script no answer, unlike freeing a buffer sound or a play
    // queue, which pass the engine's number on.
    Audio_FreeEmitter(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioEmitterExists)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_EmitterExists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
BUILTIN(F_AudioEmitterGain)
{
    NO_AUDIO_RETURN;
    const int32_t emitter = Arg_GetInt32(args, 0);
    Audio_SetEmitterGain(emitter, Real(args, 1));
}
BUILTIN(F_AudioEmitterPitch)
{
    NO_AUDIO_RETURN;
    const int32_t emitter = Arg_GetInt32(args, 0);
    Audio_SetEmitterPitch(emitter, Real(args, 1));
}
// One body for the eight emitter getters: the value wanted is fixed at compile time and only the
// emitter id is read from the script. A further getter needs an EmitterValue, a one-line handler
// and a row in kSoundRows.
template <EmitterValue Which>
void EmitterGetter(RValue* result, RValue* args)
{
    if (Audio_NoAudio()) return;
    Answer(result, Audio_GetEmitterValue(Arg_GetInt32(args, 0), Which));
}
BUILTIN(F_AudioEmitterGetGain) { EmitterGetter<EmitterValue::Gain>(result, args); }
BUILTIN(F_AudioEmitterGetPitch) { EmitterGetter<EmitterValue::Pitch>(result, args); }
BUILTIN(F_AudioEmitterGetX) { EmitterGetter<EmitterValue::X>(result, args); }
BUILTIN(F_AudioEmitterGetY) { EmitterGetter<EmitterValue::Y>(result, args); }
BUILTIN(F_AudioEmitterGetZ) { EmitterGetter<EmitterValue::Z>(result, args); }
BUILTIN(F_AudioEmitterGetVx) { EmitterGetter<EmitterValue::VX>(result, args); }
BUILTIN(F_AudioEmitterGetVy) { EmitterGetter<EmitterValue::VY>(result, args); }
BUILTIN(F_AudioEmitterGetVz) { EmitterGetter<EmitterValue::VZ>(result, args); }
BUILTIN(F_AudioEmitterGetListenerMask)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetEmitterListenerMask(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioEmitterSetListenerMask)
{
    NO_AUDIO_RETURN;
    const int32_t emitter = Arg_GetInt32(args, 0);
    Audio_SetEmitterListenerMask(emitter, Arg_GetInt32(args, 1));
}

BUILTIN(F_AudioPlaySoundOn)
{
    NO_AUDIO_RETURN;
    const int32_t emitter = Arg_GetInt32(args, 0);
    const int32_t sound = Arg_GetInt32(args, 1);
    const int32_t loops = Arg_GetInt32(args, 2);
    // The script's order is kept: emitter, sound, loops, then a real. The loop value is not
    // reduced to a flag as in audio_play_sound.
    Answer(result, Audio_PlaySound(emitter, sound, loops, Real(args, 3)));
}
// Takes nine arguments: the sound at 0, the position at 1 to 3, the falloff settings at 4 to 6,
// loops at 7 and a last real at 8. All but the last are read into locals, which keeps the reads in
// that order.
BUILTIN(F_AudioPlaySoundAt)
{
    NO_AUDIO_RETURN;
    const int32_t sound = Arg_GetInt32(args, 0);
    const float x = Real(args, 1), y = Real(args, 2), z = Real(args, 3);
    const float reference = Real(args, 4), maximum = Real(args, 5), factor = Real(args, 6);
    const int32_t loops = Arg_GetInt32(args, 7);
    Answer(result, Audio_PlayAt(sound, x, y, z, reference, maximum, factor, loops, Real(args, 8)));
}
BUILTIN(F_AudioFalloffSetModel)
{
    NO_AUDIO_RETURN;
    Audio_SetFalloffModel(Arg_GetInt32(args, 0));
}

BUILTIN(F_AudioCreateBufferSound)
{
    NO_AUDIO_RETURN;
    int32_t a[6];
    // The loop reads the arguments in index order before the call. The array size, the loop bound
    // and the count of 6 in the table row have to change together.
    for (int i = 0; i < 6; ++i) a[i] = Arg_GetInt32(args, i);
    Answer(result, Audio_CreateBufferSound(a[0], a[1], a[2], a[3], a[4], a[5]));
}
BUILTIN(F_AudioFreeBufferSound)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_FreeBufferSound(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioCreatePlayQueue)
{
    NO_AUDIO_RETURN;
    const int32_t format = Arg_GetInt32(args, 0);
    const int32_t rate = Arg_GetInt32(args, 1);
    Answer(result, Audio_CreatePlayQueue(format, rate, Arg_GetInt32(args, 2)));
}
// Registered with no arguments, yet it reads one: a missing one reads as undefined.
BUILTIN(F_AudioFreePlayQueue)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_FreePlayQueue(CountedArgs(argc, args).Int32(0)));
}
BUILTIN(F_AudioQueueSound)
{
    NO_AUDIO_RETURN;
    int32_t a[4];
    // Same pattern as in audio_create_buffer_sound, with four integers to match the count of 4 in
    // the row.
    for (int i = 0; i < 4; ++i) a[i] = Arg_GetInt32(args, i);
    Answer(result, Audio_QueueSound(a[0], a[1], a[2], a[3]));
}

BUILTIN(F_AudioStartRecording)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_StartRecording(Arg_GetInt32(args, 0)));
}
// Not guarded, so under "-noaudio" the argument is still read and the script gets whatever number
// Audio_StopRecording returns.
BUILTIN(F_AudioStopRecording) { Answer(result, Audio_StopRecording(Arg_GetInt32(args, 0))); }
BUILTIN(F_AudioGetRecorderCount)
{
    NO_AUDIO_RETURN;
    // The count is the return value of the listing call, so each query runs that listing again.
    Answer(result, Audio_ListRecordingDevices());
}
BUILTIN(F_AudioGetRecorderInfo)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_GetRecorderInfo(Arg_GetInt32(args, 0)));
}

BUILTIN(F_AudioCreateSyncGroup)
{
    NO_AUDIO_RETURN;
    const bool looping = Arg_GetInt32(args, 0) > 0;
    // Two separate switches matter for sync groups: "-noaudio" leaves the result undefined, while
    // Audio_IsDisabled answers -1 and no group is created. Any loop argument above 0 makes the
    // group loop.
    Answer(result, Audio_IsDisabled() ? -1 : Audio_CreateSyncGroup(looping));
}
// The group routines whose result is a number without a value: 0 here.
template <void (COggAudio::*Operation)(int32_t)>
void SyncGroupOperation(RValue* result, RValue* args)
{
    if (Audio_NoAudio()) return;
    // Read before the disabled test, so the argument is still checked when audio is disabled.
    const int32_t group = Arg_GetInt32(args, 0);
    // The parentheses around the member pointer are required, because a call binds tighter than
    // the .* operator. When audio is disabled the Ogg player is not touched, yet the answer is 0
    // all the same, so a script cannot tell from it whether anything was done.
    if (!Audio_IsDisabled()) (g_OggAudio.*Operation)(group);
    Answer(result, 0);
}
BUILTIN(F_AudioDestroySyncGroup) { SyncGroupOperation<&COggAudio::DestroySyncGroup>(result, args); }
BUILTIN(F_AudioStartSyncGroup) { SyncGroupOperation<&COggAudio::PlaySyncGroup>(result, args); }
BUILTIN(F_AudioPauseSyncGroup) { SyncGroupOperation<&COggAudio::PauseSyncGroup>(result, args); }
BUILTIN(F_AudioResumeSyncGroup) { SyncGroupOperation<&COggAudio::ResumeSyncGroup>(result, args); }
BUILTIN(F_AudioStopSyncGroup) { SyncGroupOperation<&COggAudio::StopSyncGroup>(result, args); }
BUILTIN(F_AudioPlayInSyncGroup)
{
    NO_AUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    Answer(result, Audio_PlayInSyncGroup(group, Arg_GetInt32(args, 1)));
}
BUILTIN(F_AudioSyncGroupGetTrackPos)
{
    NO_AUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    // -1 stands for "no position" when audio is disabled, so it cannot be mistaken for a group at
    // its start, which would be 0.
    Answer(result, Audio_IsDisabled() ? -1.0 : g_OggAudio.GetSyncGroupPosition(group));
}
BUILTIN(F_AudioSyncGroupIsPlaying)
{
    NO_AUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    // The && binds tighter than the ?:, so both tests together choose between 1 and 0. The
    // disabled test comes first and keeps the Ogg player from being asked.
    Answer(result, !Audio_IsDisabled() && g_OggAudio.IsSyncGroupPlaying(group) ? 1 : 0);
}
// The debug routines write the whole overlay flags word, dropping its other displays.
BUILTIN(F_AudioSyncGroupDebug)
{
    NO_AUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    // Group -1 switches the display off by clearing the word; any other id, valid or not, sets it
    // to 32. The id is passed on below in both cases, so -1 also replaces the group chosen
    // earlier.
    Runner_DebugOptions = group == -1 ? 0 : 32;
    g_OggAudio.SetDebugSyncGroup(group);
    Answer(result, 0);
}
BUILTIN(F_AudioDebug)
{
    NO_AUDIO_RETURN;
    // Shares the word with audio_sync_group_debug, so the last call wins: after
    // audio_sync_group_debug(3), audio_debug(1) leaves only the audio overlay flag, and
    // audio_debug(0) clears everything. The group chosen for the sync display is not reset here.
    Runner_DebugOptions = Arg_GetInt32(args, 0) > 0 ? DEBUG_OPTION_AUDIO_OVERLAY : 0;
    Answer(result, 0);
}

BUILTIN(F_AudioCreateStream)
{
    NO_AUDIO_RETURN;
    // The number answered is the handle the script later gives to audio_destroy_stream.
    Answer(result, Audio_CreateStream(Arg_GetString(args, 0)));
}
BUILTIN(F_AudioDestroyStream)
{
    NO_AUDIO_RETURN;
    Answer(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}

}  // namespace

// Each row holds the script name, the argument count and the handler. Apart from the two that use
// CountedArgs, the handlers index args without looking at argc, so a count must be at least one
// more than the highest index read: audio_play_sound_at reads index 8 and is registered with 9.
// Raising an index in a handler without raising its count would read past the arguments.
static const BuiltinFunctionRow kSoundRows[] = {
    {"MCI_command", 1, F_MCICommand},
    {"audio_listener_position", 3, F_AudioListenerPosition},
    {"audio_listener_velocity", 3, F_AudioListenerVelocity},
    {"audio_listener_orientation", 6, F_AudioListenerOrientation},
    {"audio_emitter_position", 4, F_AudioEmitterPosition},
    {"audio_emitter_velocity", 4, F_AudioEmitterVelocity},
    {"audio_system", 0, F_AudioSystem},
    {"audio_emitter_create", 0, F_AudioEmitterCreate},
    {"audio_emitter_free", 1, F_AudioEmitterFree},
    {"audio_play_sound", 3, F_AudioPlaySound},
    {"audio_play_sound_on", 4, F_AudioPlaySoundOn},
    {"audio_play_sound_at", 9, F_AudioPlaySoundAt},
    {"audio_falloff_set_model", 1, F_AudioFalloffSetModel},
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
    {"audio_master_gain", 1, F_AudioMasterGain},
    {"audio_emitter_exists", 1, F_AudioEmitterExists},
    {"audio_get_type", 1, F_AudioGetType},
    {"audio_emitter_gain", 2, F_AudioEmitterGain},
    {"audio_emitter_pitch", 2, F_AudioEmitterPitch},
    {"audio_emitter_falloff", 4, F_AudioEmitterFalloff},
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
    {"audio_emitter_get_gain", 1, F_AudioEmitterGetGain},
    {"audio_emitter_get_pitch", 1, F_AudioEmitterGetPitch},
    {"audio_emitter_get_x", 1, F_AudioEmitterGetX},
    {"audio_emitter_get_y", 1, F_AudioEmitterGetY},
    {"audio_emitter_get_z", 1, F_AudioEmitterGetZ},
    {"audio_emitter_get_vx", 1, F_AudioEmitterGetVx},
    {"audio_emitter_get_vy", 1, F_AudioEmitterGetVy},
    {"audio_emitter_get_vz", 1, F_AudioEmitterGetVz},
    {"audio_listener_set_position", 4, F_AudioListenerSetPosition},
    {"audio_listener_set_velocity", 4, F_AudioListenerSetVelocity},
    {"audio_listener_set_orientation", 7, F_AudioListenerSetOrientation},
    {"audio_listener_get_data", 1, F_AudioListenerGetData},
    {"audio_set_master_gain", 2, F_AudioSetMasterGain},
    {"audio_get_master_gain", 1, F_AudioGetMasterGain},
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
    {"audio_create_buffer_sound", 6, F_AudioCreateBufferSound},
    {"audio_free_buffer_sound", 1, F_AudioFreeBufferSound},
    {"audio_create_play_queue", 3, F_AudioCreatePlayQueue},
    {"audio_free_play_queue", 0, F_AudioFreePlayQueue},
    {"audio_queue_sound", 4, F_AudioQueueSound},
    {"audio_start_recording", 1, F_AudioStartRecording},
    {"audio_stop_recording", 1, F_AudioStopRecording},
    {"audio_get_recorder_count", 0, F_AudioGetRecorderCount},
    {"audio_get_recorder_info", 1, F_AudioGetRecorderInfo},
    {"audio_sound_get_listener_mask", 1, F_AudioSoundGetListenerMask},
    {"audio_sound_set_listener_mask", 2, F_AudioSoundSetListenerMask},
    {"audio_emitter_get_listener_mask", 1, F_AudioEmitterGetListenerMask},
    {"audio_emitter_set_listener_mask", 2, F_AudioEmitterSetListenerMask},
    {"audio_get_listener_mask", 0, F_AudioGetListenerMask},
    {"audio_set_listener_mask", 1, F_AudioSetListenerMask},
    {"audio_get_listener_info", 0, F_AudioGetListenerInfo},
    {"audio_get_listener_count", 0, F_AudioGetListenerCount},
    {"audio_create_sync_group", 1, F_AudioCreateSyncGroup},
    {"audio_destroy_sync_group", 1, F_AudioDestroySyncGroup},
    {"audio_play_in_sync_group", 4, F_AudioPlayInSyncGroup},
    {"audio_start_sync_group", 1, F_AudioStartSyncGroup},
    {"audio_pause_sync_group", 1, F_AudioPauseSyncGroup},
    {"audio_resume_sync_group", 1, F_AudioResumeSyncGroup},
    {"audio_stop_sync_group", 1, F_AudioStopSyncGroup},
    {"audio_sync_group_get_track_pos", 1, F_AudioSyncGroupGetTrackPos},
    {"audio_sync_group_debug", 1, F_AudioSyncGroupDebug},
    {"audio_sync_group_is_playing", 1, F_AudioSyncGroupIsPlaying},
    {"audio_create_stream", 1, F_AudioCreateStream},
    {"audio_destroy_stream", 1, F_AudioDestroyStream},
    {"audio_debug", 1, F_AudioDebug},
};

// The only function here visible to other sources. The array's length comes from its initialiser,
// so a new row needs no count updated, but a handler without a row cannot be called by scripts.
void InitSoundFunctions() { Function_AddTable(kSoundRows); }
