/*
 * Runs the voices, the individual playbacks of sounds. Starting a sound takes Audio_AllocVoice,
 * Audio_InitVoice and Audio_StartVoice in that order: find a slot, give it a fresh id, then start
 * it on a plain AL source, a queue or an Ogg channel. Setters accept a voice id, which affects one
 * playback, or a sound id, which changes the record and the voices playing it. Audio_Tick carries
 * the work that spreads over time: fades, deferred stops, and the updates of the Ogg manager,
 * emitters, recorders and queues.
 */
#include "runner/Sound/Audio_Voice.h"

#include <algorithm>
#include <cmath>

#include "runner/Platform/Console.h"
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"
#include "runner/Sound/Audio_BufferSound.h"
#include "runner/Sound/Audio_Emitter.h"
#include "runner/Sound/Audio_Error.h"
#include "runner/Sound/Audio_Group.h"
#include "runner/Sound/Audio_Listener.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Record.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Ogg_Audio.h"
#include "runner/Sound/Ogg_Decode.h"

// The voice at index i uses source i and, for streamed or compressed sounds, Ogg channel i.
// Entries are reused rather than erased singly, and each is its own allocation, so pointers held
// by emitters and queues survive growth of the vector.
std::vector<std::unique_ptr<CVoice>> g_Voices;

namespace {

std::vector<ALuint> s_sources;
// Upper limit of g_Voices, equal to the number of sources asked for. It is 0 without sources, so
// no voice can be created then.
int32_t s_maxVoices = 0;
// Rises with each playback and is not reset when the sources are rebuilt, so the id of an earlier
// playback does not find a later one in the same slot.
int32_t s_nextVoiceId = AUDIO_VOICE_ID_BASE + 1;
int64_t s_audioStartTime = -1;

// Answers 0 for a voice without a source. Callers test for it where a call on no source would
// matter.
ALuint SourceOf(const CVoice* v)
{
    return v->sourceIndex >= 0 && size_t(v->sourceIndex) < s_sources.size() ? s_sources[size_t(v->sourceIndex)] : 0;
}

// A voice without a source reads as AL_INITIAL, that is, as not playing.
ALint SourceState(const CVoice* v)
{
    ALint state = AL_INITIAL;
    if (const ALuint source = SourceOf(v)) alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// A fade's current gain; ends the fade once now is past its end.
template <class Gain>
void AdvanceFade(Gain* gain, float startGain, float targetGain, int64_t startTime, int64_t* endTime, int64_t now)
{
    // An end time of 0 means that no fade is running.
    if (*endTime <= 0) return;
    // Past the end the exact target is stored, so rounding or a late tick can't leave the gain
    // beside it.
    if (now > *endTime) {
        *gain = targetGain;
        *endTime = 0;
        return;
    }
    // Linear in time: from 1.0 to 0.0 over 2,000,000 microseconds, 500,000 in, the ratio is 0.25
    // and the gain 0.75. The end differs from the start here, or the test above would have caught
    // it.
    const double ratio = double(now - startTime) / double(*endTime - startTime);
    *gain = float(startGain + (double(targetGain) - startGain) * ratio);
}

// These sounds have no AL buffer of their own and are decoded in blocks by the Ogg manager.
bool ThroughOgg(const CSound* sound) { return sound->streamed || sound->compressed; }

// Multiplies three independent gains. A sound at 0.5 and a voice at 0.5 with an emitter gain of 1
// give 0.25. A missing sound counts as 1.
float VoiceGain(const CVoice* v)
{
    const CSound* sound = Audio_GetSound(v->soundId);
    return (sound && !Audio_NoAudio() ? float(sound->gain) : 1.0f) * v->gain * Audio_EmitterGainOf(v);
}

void AdvanceSoundFades(std::vector<std::unique_ptr<CSound>>& table, int64_t now)
{
    for (auto& sound : table)
        if (sound)
            AdvanceFade(&sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                        &sound->fadeEndTime, now);
}

}  // namespace

// Setting the mask and playing happen under one hold of the lock, so two threads starting sources
// through here can't pick up each other's mask.
void Audio_PlayWithMask(ALuint source, uint32_t mask)
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    ScopedLock lock(context->lock);
    alSetPlayMask(mask);
    alSourcePlay(source);
}

void Audio_CreateSources(int32_t n)
{
    // Filled with 0 first, so if generation fails the entries read as no source.
    s_sources.assign(size_t(n), 0);
    alGenSources(n, s_sources.data());
    if (alGetError() != AL_NO_ERROR) g_ReleaseLog->Output("Error creating audio sources %d\n", n);
    // Both sides get the same count n, which keeps voice, source and channel indexes in step.
    g_OggAudio.Init(4, n);
    s_maxVoices = n;
    Audio_CheckError("Audio_CreateSources");
}

int32_t Audio_SourceCount() { return int32_t(s_sources.size()); }
ALuint Audio_Source(int32_t index) { return index >= 0 && index < Audio_SourceCount() ? s_sources[size_t(index)] : 0; }

// Releases sources and voices together. Emitters and queues drop their voice pointers before
// g_Voices is cleared, otherwise they would point at freed memory.
void Audio_FreeSources()
{
    // Detaching comes first because a buffer still attached to a source can't be deleted.
    for (ALuint source : s_sources) alSourcei(source, AL_BUFFER, 0);
    if (!s_sources.empty()) alDeleteSources(ALsizei(s_sources.size()), s_sources.data());
    s_sources.clear();
    Audio_ForgetEmitterVoices();
    for (auto& q : g_PlayQueues)
        if (q) q->queueVoice = nullptr;
    g_Voices.clear();
    s_maxVoices = 0;
    s_audioStartTime = -1;
}

void Audio_SetChannelCount(int32_t n)
{
    if (Audio_IsDisabled()) return;
    n = std::max(n, 2);
    n += n % 4;
    if (n == Audio_SourceCount()) return;
    g_ReleaseLog->Output("Audio setting channel count to %d\n", n);
    // Voices stop while the manager and sources still exist, and the new sources come last.
    // Playbacks in progress are lost and their ids stop working.
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    Audio_FreeSources();
    Audio_CreateSources(n);
}

// A voice in a deferred stop is treated as gone, so from the moment of the stop call its id no
// longer reaches it.
CVoice* Audio_FindVoice(int32_t id)
{
    for (auto& v : g_Voices)
        if (v->active && !v->stopping && v->voiceId == id) return v.get();
    return nullptr;
}

// Looks for a slot in order of cost: an unused or finished voice, then a new one while under the
// limit, then the least important voice below the given priority. Null means that the sound can't
// play now. The caller must run Audio_InitVoice on the result, since it may still carry the
// previous playback's state.
CVoice* Audio_AllocVoice(CSound* sound, float priority)
{
    if (Audio_NoAudio() || !sound) return nullptr;
    const bool newThroughOgg = ThroughOgg(sound);
    // A queue keeps one voice for its whole life, so the existing one is returned even if it is
    // playing.
    if (sound->isQueue)
        for (auto& v : g_Voices)
            if (!v->stopping && Audio_GetSound(v->soundId) == sound) return v.get();
    // A streamed voice plays on its Ogg channel: slots past the channels have none.
    const size_t oggLimit = newThroughOgg ? size_t(std::max(g_OggAudio.ChannelCount(), 0)) : g_Voices.size() + 1;
    for (size_t i = 0; i < g_Voices.size() && i < oggLimit; ++i) {
        CVoice* v = g_Voices[i].get();
        // A queue's voice with buffers left on its source isn't free, even when it is inactive;
        // taking it would mix the queue's data with the new sound.
        if (Audio_VoicePlaysQueue(v)) {
            ALint queued = 0;
            alGetSourcei(SourceOf(v), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!v->active) return v;
        // Whether an Ogg voice has finished is for the Ogg manager to decide, because its source
        // can run dry between blocks.
        if (v->throughOgg) continue;
        const ALint state = SourceState(v);
        // A paused source matches neither state, so a paused sound keeps its voice.
        if (state == AL_STOPPED || state == AL_INITIAL) {
            Audio_FreeVoice(v);
            return v;
        }
    }
    if (int32_t(g_Voices.size()) < s_maxVoices && g_Voices.size() < oggLimit) {
        auto v = std::make_unique<CVoice>();
        // Set before the push, so it equals the position the voice is about to take.
        v->sourceIndex = int32_t(g_Voices.size());
        g_Voices.push_back(std::move(v));
        return g_Voices.back().get();
    }
    CVoice* lowest = nullptr;
    for (size_t i = 0; i < g_Voices.size() && i < oggLimit; ++i) {
        CVoice* v = g_Voices[i].get();
        // A plain sound can't take over an Ogg voice, because such a voice isn't released until
        // its channel ends.
        if (v->throughOgg && !newThroughOgg) continue;
        // Strictly lower priority is needed, and the first of equals is taken. With voices at 5, 2
        // and 2, a sound of priority 3 takes the second voice, while one of priority 2 gets none.
        if (v->priority < priority && (!lowest || v->priority < lowest->priority)) lowest = v;
    }
    if (lowest) Audio_StopVoice(lowest, true);
    return lowest;
}

// Plays without a position. The answer is a voice id, 0 when the sound does not exist, or -1 when
// it can't be played now.
int32_t Audio_PlaySimple(int32_t soundId, float priority, bool loops)
{
    if (Audio_IsDisabled()) return -1;
    CSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        g_ReleaseLog->Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!AudioGroup_IsLoaded(sound->audioGroup)) {
        g_ReleaseLog->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return -1;
    }
    CVoice* v = Audio_AllocVoice(sound, priority);
    if (!v) return -1;
    // Audio_AllocVoice hands back a queue's own voice, so a queue that is already playing has to
    // be refused here.
    if (sound->isQueue && SourceState(v) == AL_PLAYING) return -1;
    if (alGetError() != AL_NO_ERROR) g_ReleaseLog->Output("Error before playing sample %d\n", soundId);
    Audio_InitVoice(v, soundId, loops, priority, Audio_GetDefaultListenerMask());
    // Written before the start, so the first samples don't use the gain, pitch or position of the
    // source's last sound.
    Audio_SetPlainSource(SourceOf(v), sound);
    Audio_StartVoice(sound, v);
    if (alGetError() != AL_NO_ERROR) g_ReleaseLog->Output("Error playing simple sound %d\n", soundId);
    return v->voiceId;
}

// Position zero relative to the listener puts the sound at the listener, so it gets no distance
// fall-off. The sound's gain is enough here because Audio_InitVoice has just set the voice's own
// gain to 1.
void Audio_SetPlainSource(ALuint source, const CSound* sound)
{
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
}

void Audio_InitVoice(CVoice* v, int32_t soundId, bool loops, float priority, int32_t listenerMask)
{
    // A new playback starts on no emitter; a positional play adds it to its own afterwards.
    Audio_DetachVoice(v);
    // The new id makes handles to the slot's earlier playback stale.
    v->voiceId = s_nextVoiceId++;
    // A stolen streaming voice stays active until its channel ends; its deferred stop must not
    // carry over and stop the new sound.
    v->stopping = 0;
    v->soundId = soundId;
    v->gain = 1.0f;
    // Ends a fade left over from the previous sound, which the next tick would otherwise continue
    // on this one.
    v->fadeEndTime = 0;
    v->listenerMask = listenerMask;
    v->loops = loops;
    v->priority = priority;
}

// Needs a voice prepared by Audio_InitVoice. True means that a start was issued; otherwise the
// voice leaves its emitter and its flags are not touched.
bool Audio_StartVoice(CSound* sound, CVoice* v)
{
    bool started = false;
    const ALuint source = SourceOf(v);
    if (sound->isQueue) {
        // The queue's buffers are put on the source elsewhere, so nothing is attached here.
        Audio_PlayWithMask(source, uint32_t(v->listenerMask));
        started = true;
    } else if (ThroughOgg(sound)) {
        Ogg_ResolvePath(sound);
        started = g_OggAudio.PlaySound(v->sourceIndex, sound, v->loops, sound->startOffset, v->listenerMask, -1) != -1;
    } else if (int32_t(sound->alBuffer) > 0) {
        // The signed test above rules out both 0 and the initial uint32_t(-1), so a sound that was
        // not prepared never reaches the source.
        alSourcei(source, AL_BUFFER, ALint(sound->alBuffer));
        alBufferName(sound->alBuffer, sound->fileName.c_str());
        if (const ALenum error = alGetError()) g_ReleaseLog->Output("Error setting audio sample buffer %d\n", int(error));
        alSourcei(source, AL_LOOPING, v->loops ? 1 : 0);
        if (sound->startOffset > 0) {
            // The offset refers to the attached buffer, so it follows the AL_BUFFER call, and it
            // precedes the play so that no sound is heard from the beginning.
            alSourcef(source, AL_SEC_OFFSET, sound->startOffset);
            Audio_CheckError("set track position offset failed");
        }
        Audio_PlayWithMask(source, uint32_t(v->listenerMask));
        started = true;
    }
    if (started) {
        v->stopped = false;
        // Stored on the voice so that later calls choose the right route without looking up the
        // sound, which may be gone by then.
        v->throughOgg = ThroughOgg(sound);
        v->active = true;
    } else {
        Audio_DetachVoice(v);
    }
    return started;
}

// An immediate stop ends the source now. A deferred one silences it and leaves the real stop to
// Audio_Tick. A queue's voice is accepted even when inactive, as it may hold buffers before its
// first play.
void Audio_StopVoice(CVoice* v, bool immediate)
{
    if (!v || (!v->active && !Audio_VoicePlaysQueue(v))) return;
    if (immediate) {
        v->stopped = true;
        if (v->throughOgg) {
            // The voice stays active after this; its slot is not released here but once the Ogg
            // channel has ended.
            g_OggAudio.StopSound(v->sourceIndex);
            return;
        }
        alSourceStop(SourceOf(v));
        if (const ALenum error = alGetError())
            g_ReleaseLog->Output("Error stopping sound %d error code %d\n", v->soundId, int(error));
        Audio_FreeVoice(v);
        return;
    }
    // No tick ends a deferred stop of a voice that never started (a queue's voice before its
    // play): it would keep the queue from finding its voice.
    if (v->stopping || !v->active) return;
    // The tick counts this up: 2 on the next tick, 3 on the one after, where the immediate stop
    // happens.
    v->stopping = 1;
    v->gain = 0.0f;
    // Makes a voice that is already silent the first choice when Audio_AllocVoice needs one.
    v->priority = -1e9f;
    alSourcef(SourceOf(v), AL_GAIN, 0.0f);
}

// Makes the slot reusable. The source should be stopped by now, since AL refuses to change the
// buffer of a playing one.
void Audio_FreeVoice(CVoice* v)
{
    v->active = false;
    v->stopping = 0;
    v->stopped = false;
    Audio_DetachVoice(v);
    // Comes before the AL_BUFFER call, which empties the source's queue and would leave the queue
    // code no buffers to find there.
    if (Audio_VoicePlaysQueue(v)) Audio_ServiceQueueVoice(v, v->soundId, true);
    alSourcei(SourceOf(v), AL_BUFFER, 0);
}

void Audio_StopSound(int32_t id)
{
    if (Audio_IsDisabled()) return;
    if (id >= AUDIO_VOICE_ID_BASE) {
        // A voice already stopping isn't found, so a repeated stop does nothing.
        if (CVoice* v = Audio_FindVoice(id)) Audio_StopVoice(v, false);
        return;
    }
    for (auto& v : g_Voices)
        if (v->active && v->soundId == id && !v->stopped) Audio_StopVoice(v.get(), false);
}

void Audio_StopAll(bool immediate)
{
    // Stopping clears flags but does not remove entries from g_Voices, so the loop stays valid.
    for (auto& v : g_Voices) Audio_StopVoice(v.get(), immediate);
}

bool Audio_VoiceIsPlaying(const CVoice* v)
{
    const CSound* sound = v && v->active ? Audio_GetSound(v->soundId) : nullptr;
    if (!sound) return false;
    // An Ogg voice counts as playing for as long as it is active; its source may be idle while it
    // waits for data.
    if (ThroughOgg(sound)) return true;
    const ALint state = SourceState(v);
    // A paused voice still counts as playing; Audio_IsPaused tells the two apart.
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id)
{
    if (Audio_IsDisabled()) return false;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        return v && !v->stopping && Audio_VoiceIsPlaying(v);
    }
    for (auto& v : g_Voices)
        if (v->soundId == id && v->active && !v->stopping && Audio_VoiceIsPlaying(v.get())) return true;
    return false;
}

// With a duration of 0 the gain applies at once. Otherwise the fade is recorded and Audio_Tick
// moves the gain. A voice id changes one playback, while a sound id also changes later ones.
void Audio_SetGain(int32_t id, float gain, int32_t milliseconds)
{
    if (Audio_IsDisabled()) return;
    gain = std::max(gain, 0.0f);
    const int64_t now = Timing_GetMicros();
    // 64 bits: a fade of more than about 35 minutes would wrap in 32.
    const int64_t end = now + int64_t(milliseconds) * 1000;
    if (id >= AUDIO_VOICE_ID_BASE) {
        CVoice* v = Audio_FindVoice(id);
        if (!v) return;
        if (milliseconds != 0) {
            // Starts from the present gain, so a fade begun in the middle of another carries on
            // without a jump.
            v->fadeStartGain = v->gain;
            v->fadeTargetGain = gain;
            v->fadeStartTime = now;
            v->fadeEndTime = end;
            return;
        }
        v->gain = gain;
        // Cancels a running fade, which would overwrite the new gain on the next tick.
        v->fadeEndTime = 0;
        if (v->active && !v->stopping && SourceOf(v)) alSourcef(SourceOf(v), AL_GAIN, VoiceGain(v));
        return;
    }
    CSound* sound = Audio_GetSound(id);
    if (!sound) return;
    if (milliseconds != 0) {
        sound->fadeStartGain = sound->gain;
        sound->fadeTargetGain = gain;
        sound->fadeStartTime = now;
        sound->fadeEndTime = end;
        return;
    }
    // Nothing to do if the gain already matches, unless a fade is about to change it.
    if (gain == sound->gain && sound->fadeEndTime == 0) return;
    sound->gain = gain;
    sound->fadeEndTime = 0;
    // The record was updated above, but sources keep their own gain, so those playing this sound
    // are set now rather than at the next tick.
    for (auto& v : g_Voices)
        if (v->soundId == id && v->active && !v->stopping && SourceOf(v.get()))
            alSourcef(SourceOf(v.get()), AL_GAIN, v->gain * gain * Audio_EmitterGainOf(v.get()));
}

float Audio_GetGain(int32_t id)
{
    if (Audio_IsDisabled()) return 0.0f;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        return v ? v->gain : 0.0f;
    }
    const CSound* sound = Audio_GetSound(id);
    return sound ? float(sound->gain) : 0.0f;
}

void Audio_SetPitch(int32_t id, float pitch)
{
    if (Audio_IsDisabled()) return;
    // The lower limit is about 1/256, so pitch can go roughly eight octaves either way and can't
    // reach zero.
    pitch = std::clamp(pitch, 0.0039f, 256.0f);
    if (id >= AUDIO_VOICE_ID_BASE) {
        CVoice* v = Audio_FindVoice(id);
        if (!v) return;
        v->pitch = pitch;
        if (SourceOf(v)) alSourcef(SourceOf(v), AL_PITCH, pitch);
        return;
    }
    CSound* sound = Audio_GetSound(id);
    if (!sound) return;
    sound->pitch = pitch;
    // Emitter pitch multiplies the sound's: 2.0 on an emitter of 0.5 plays at normal speed.
    for (auto& v : g_Voices)
        if (v->soundId == id && v->active && !v->stopping)
            alSourcef(SourceOf(v.get()), AL_PITCH, pitch * Audio_EmitterPitchOf(v.get()));
}

float Audio_GetPitch(int32_t id)
{
    if (Audio_IsDisabled()) return 1.0f;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        return v ? v->pitch : 1.0f;
    }
    const CSound* sound = Audio_GetSound(id);
    return sound ? sound->pitch : 1.0f;
}

// Worked out on first use and cached in the record. -1 means no such sound, audio off, a group
// still loading or unusable buffer data.
float Audio_GetLength(int32_t id)
{
    if (Audio_IsDisabled()) return -1.0f;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        id = v ? v->soundId : -1;
    }
    CSound* sound = Audio_GetSound(id);
    if (!sound) return -1.0f;
    // Its group's load thread is preparing it.
    if (sound->audioGroup > 0 && size_t(sound->audioGroup) < g_AudioGroups.size() &&
        g_AudioGroups[size_t(sound->audioGroup)]->state == AUDIOGROUP_LOADING)
        return -1.0f;
    // A stored 0 means that the length is not known yet.
    if (sound->length > 0) return sound->length;
    if (ThroughOgg(sound)) {
        Ogg_UpdateSoundInfo(sound);
    } else if (int32_t(sound->alBuffer) >= 1) {
        ALint size = 0, bits = 0, channels = 0, frequency = 0;
        alGetBufferi(sound->alBuffer, AL_SIZE, &size);
        alGetBufferi(sound->alBuffer, AL_BITS, &bits);
        alGetBufferi(sound->alBuffer, AL_CHANNELS, &channels);
        alGetBufferi(sound->alBuffer, AL_FREQUENCY, &frequency);
        // Rules out zero divisors: fewer than 8 bits would make bits / 8 zero below.
        if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0f;
        // Bytes to frames: 176400 bytes of 16-bit stereo are 176400 / 2 / 2 = 44100 frames, which
        // is 1.0 second at 44100 Hz.
        const uint32_t frames = uint32_t(size) / uint32_t(channels) / uint32_t(bits / 8);
        sound->length = float(double(frames) / double(frequency));
    }
    return sound->length;
}

// A voice id moves that playback. A sound id moves nothing that is playing; it sets where later
// plays begin.
void Audio_SetTrackPos(int32_t id, float seconds)
{
    if (Audio_IsDisabled()) return;
    seconds = std::max(seconds, 0.0f);
    if (id >= AUDIO_VOICE_ID_BASE) {
        CVoice* v = Audio_FindVoice(id);
        if (!v) return;
        if (v->throughOgg) {
            g_OggAudio.SeekSound(v->sourceIndex, seconds);
            return;
        }
        if (!Audio_VoiceIsPlaying(v)) return;
        alSourcef(SourceOf(v), AL_SEC_OFFSET, seconds);
        Audio_CheckError("Set track position failed");
        return;
    }
    CSound* sound = Audio_GetSound(id);
    if (sound && sound->isQueue) {
        g_ReleaseLog->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    // A position at or past the end is ignored, and so is any position when the length is unknown,
    // because 0 and -1 are not above it.
    if (sound && seconds < Audio_GetLength(id)) sound->startOffset = seconds;
}

float Audio_GetTrackPos(int32_t id)
{
    if (Audio_IsDisabled()) return 0.0f;
    const CSound* asked = id < AUDIO_VOICE_ID_BASE ? Audio_GetSound(id) : nullptr;
    // For an ordinary sound id the answer is its start offset. A queue has no such offset, so its
    // voice is asked below.
    if (id < AUDIO_VOICE_ID_BASE && !(asked && asked->isQueue)) return asked ? asked->startOffset : 0.0f;
    const CVoice* v = asked ? Audio_FindQueueVoice(id) : Audio_FindVoice(id);
    CSound* sound = v ? Audio_GetSound(v->soundId) : nullptr;
    if (!sound) return 0.0f;
    // The source holds the whole buffer, so AL's own offset is already the position in the sound.
    if (!v->throughOgg) {
        ALfloat seconds = 0.0f;
        alGetSourcef(SourceOf(v), AL_SEC_OFFSET, &seconds);
        return seconds;
    }
    if (v->stopped) return 0.0f;
    // The rate is needed to turn frames into seconds, and is filled in on demand for a sound whose
    // header was not read yet.
    if (sound->sampleRate < 1) Ogg_UpdateSoundInfo(sound);
    ALint offset = 0, processed = 0;
    alGetSourcei(SourceOf(v), AL_SAMPLE_OFFSET, &offset);
    Audio_CheckError("Audio_GetTrackPos");
    const SOggChannel* channel = g_OggAudio.FindChannel(v->sourceIndex, v->syncGroup);
    if (!channel || sound->sampleRate < 1) return 0.0f;
    alGetSourcei(SourceOf(v), AL_BUFFERS_PROCESSED, &processed);
    // Two bytes a sample, so a stereo frame takes four. The max guards against a channel count of
    // 0.
    const int64_t blockFrames = OGG_BLOCK_BYTES / (2 * std::max(sound->channels, 1));
    // The source knows just its queued blocks, so finished ones are added: those the channel has
    // counted and those processed but not yet counted. If a block held 4096 frames, 10 counted, 2
    // processed and an offset of 500 would give 12 * 4096 + 500 = 49652 frames.
    const int64_t frames = (int64_t(channel->buffersPlayed.load()) + processed) * blockFrames + offset;
    float seconds = float(double(frames) / double(sound->sampleRate)) + channel->seekSeconds;
    // The count keeps growing over loops. At 65 seconds a looping 30-second sound is at 5, and one
    // that does not loop is held at 30.
    if (seconds > sound->length) seconds = v->loops && sound->length > 0 ? std::fmod(seconds, sound->length) : sound->length;
    return seconds;
}

// One step of everything that changes over time. The order matters: group loads and the listener
// come first, the Ogg manager then updates the voices, and sound fades run before the voice loop
// because the gain written there includes the sound's.
void Audio_Tick()
{
    if (Audio_IsDisabled()) return;
    // One time for the whole tick, so fades started together stay together.
    const int64_t now = Timing_GetMicros();
    if (s_audioStartTime < 0) s_audioStartTime = now;
    ALu_SetTickTime(now);
    AudioGroup_Update();
    Audio_UpdateListener();
    Audio_CheckError("Audio_Tick Start");
    g_OggAudio.Update(g_Voices);
    for (auto* table : {&g_Sounds, &g_BufferSounds, &g_PlayQueues, &g_Streams}) AdvanceSoundFades(*table, now);
    for (auto& v : g_Voices) {
        if (!v->active) continue;
        if (v->stopping) {
            // Counts from the 1 set by Audio_StopVoice, so the silenced voice is stopped on the
            // second tick after the request.
            ++v->stopping;
            if (v->stopping == 3) Audio_StopVoice(v.get(), true);
            else if (v->stopping > 3) v->stopping = 0;
            // Skips the gain update below, which would otherwise rewrite the silenced source's
            // gain.
            continue;
        }
        AdvanceFade(&v->gain, v->fadeStartGain, v->fadeTargetGain, v->fadeStartTime, &v->fadeEndTime, now);
        // Written on each tick even without a voice fade, since the sound's or emitter's gain may
        // have changed.
        if (SourceOf(v.get())) alSourcef(SourceOf(v.get()), AL_GAIN, VoiceGain(v.get()));
    }
    Audio_UpdateEmitters();
    Audio_UpdateRecorders();
    Audio_UpdateQueues();
    Audio_CheckError("Audio_Tick End");
}

// 1 for a streamed sound, 0 for any other, -1 when the id names nothing. A compressed sound held
// in memory counts as 0.
int32_t Audio_GetType(int32_t id)
{
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        id = v ? v->soundId : -1;
    }
    const CSound* sound = Audio_GetSound(id);
    return sound ? (sound->streamed ? 1 : 0) : -1;
}

int32_t Audio_GetVoiceListenerMask(int32_t id)
{
    const CVoice* v = id >= AUDIO_VOICE_ID_BASE ? Audio_FindVoice(id) : nullptr;
    return v ? v->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t id, int32_t mask)
{
    CVoice* v = id >= AUDIO_VOICE_ID_BASE ? Audio_FindVoice(id) : nullptr;
    if (!v) return;
    // Kept on the voice as well, because a resume plays the source again and passes this mask.
    v->listenerMask = mask;
    alSourceListenerMask(SourceOf(v), ALuint(mask));
}

// Uses the deferred stop, so the group's voices are still active on return and end during later
// ticks.
void AudioGroup_StopAll(int32_t group)
{
    for (auto& v : g_Voices) {
        const CSound* sound = v->active ? Audio_GetSound(v->soundId) : nullptr;
        if (sound && sound->audioGroup == group) Audio_StopVoice(v.get(), false);
    }
}

void Audio_PauseVoice(CVoice* v)
{
    if (!v || !v->active || !Audio_GetSound(v->soundId)) return;
    if (v->throughOgg) {
        // The manager must know about the pause, since it is what feeds the source with blocks.
        g_OggAudio.PauseSound(v->sourceIndex);
        return;
    }
    if (SourceState(v) != AL_PLAYING) return;
    alSourcePause(SourceOf(v));
    if (const ALenum error = alGetError())
        g_ReleaseLog->Output("Error pausing sound %d error code %d\n", v->soundId, int(error));
}

void Audio_ResumeVoice(CVoice* v)
{
    if (!v || !v->active) return;
    if (v->throughOgg) {
        g_OggAudio.ResumeSound(v->sourceIndex, v);
        return;
    }
    // Playing a source that isn't paused would restart it from the beginning.
    if (SourceState(v) != AL_PAUSED) return;
    Audio_PlayWithMask(SourceOf(v), uint32_t(v->listenerMask));
    if (const ALenum error = alGetError())
        g_ReleaseLog->Output("Error resuming sound %d error code %d\n", v->soundId, int(error));
}

namespace {
// Applies a function to one voice or to all voices with the sound id. The function must accept
// null, for an unknown voice id, and inactive voices, which are not filtered here; pausing and
// resuming both check for these.
template <typename Apply>
void ForSoundOrVoice(int32_t id, Apply apply)
{
    if (Audio_IsDisabled()) return;
    if (id >= AUDIO_VOICE_ID_BASE) {
        apply(Audio_FindVoice(id));
        return;
    }
    for (auto& v : g_Voices)
        if (v->soundId == id) apply(v.get());
}
}  // namespace

void Audio_PauseSound(int32_t id) { ForSoundOrVoice(id, Audio_PauseVoice); }
void Audio_ResumeSound(int32_t id) { ForSoundOrVoice(id, Audio_ResumeVoice); }

void Audio_PauseAll()
{
    if (Audio_IsDisabled()) return;
    for (auto& v : g_Voices) Audio_PauseVoice(v.get());
}

void Audio_ResumeAll()
{
    if (Audio_IsDisabled()) return;
    for (auto& v : g_Voices) Audio_ResumeVoice(v.get());
}

bool Audio_IsPaused(int32_t id)
{
    if (Audio_IsDisabled()) return false;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CVoice* v = Audio_FindVoice(id);
        // Read from the AL source for Ogg voices too, so the answer follows the source's state
        // rather than a flag on the voice.
        return v && SourceState(v) == AL_PAUSED;
    }
    for (auto& v : g_Voices)
        if (v->soundId == id && v->active && SourceState(v.get()) == AL_PAUSED) return true;
    return false;
}
