/*
 * Keeps a table of numbered emitters, each with its own placement, falloff, gain and pitch and a
 * list of the voices playing on it. Audio_PlaySound takes a voice, links it through AddVoice,
 * copies the emitter's settings to the voice's source and starts it. Audio_UpdateEmitters then
 * moves the source after its emitter and unlinks finished voices. The link runs both ways, list to
 * voice and voice->emitter back, so whichever side goes away must be cleared from the other.
 * Audio_PlayAt sets up a source the same way but links no emitter.
 */
#include "runner/Sound/Audio_Emitter.h"

#include <cmath>

#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/Audio_Listener.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"

// The index is the emitter id. Records are held by pointer so that they stay put when the table
// grows, since voices keep raw pointers to them.
std::vector<std::unique_ptr<CEmitter>> g_Emitters;

namespace {

// An index into kFalloffConstants, which may lie outside it: Audio_SetFalloffModel stores whatever
// number it is given.
int32_t s_falloffModel = 0;

// Position is the model number, so model 3 is AL_LINEAR_DISTANCE. The 0 to 6 range tests further
// down must follow the length of this table.
constexpr ALenum kFalloffConstants[] = {AL_NONE,
                                        AL_INVERSE_DISTANCE,
                                        AL_INVERSE_DISTANCE_CLAMPED,
                                        AL_LINEAR_DISTANCE,
                                        AL_LINEAR_DISTANCE_CLAMPED,
                                        AL_EXPONENT_DISTANCE,
                                        AL_EXPONENT_DISTANCE_CLAMPED};

// Setters act on any record in the table, active or not; ids outside it are ignored.
CEmitter* Settable(int32_t id) { return Audio_IsDisabled() ? nullptr : Audio_GetEmitter(id); }

// A voice without a source reports AL_INITIAL, which PlayingOrPaused counts as finished.
ALint SourceState(const CVoice* v)
{
    ALint state = AL_INITIAL;
    if (const ALuint source = Audio_Source(v->sourceIndex)) alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

bool PlayingOrPaused(ALint state) { return state == AL_PLAYING || state == AL_PAUSED; }

// The checks positional plays share: the sound exists and its group is loaded (0 otherwise).
CSound* PlayableSound(int32_t soundId)
{
    CSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        g_ReleaseLog->Output("Error: no sound exists for soundid %d\n", soundId);
        return nullptr;
    }
    if (!AudioGroup_IsLoaded(sound->audioGroup)) {
        g_ReleaseLog->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return nullptr;
    }
    return sound;
}

// alGetError clears the error it returns, so each call reports only what went wrong since the
// check before it.
void LogPendingError(const char* format, int32_t value)
{
    if (alGetError() != AL_NO_ERROR) g_ReleaseLog->Output(format, value);
}

}  // namespace

// Readies a new or reused record but leaves the active flag to the caller. The listener mask is
// taken from the default in force now; later changes to that default do not reach this emitter.
void CEmitter::Reset()
{
    x = y = z = vx = vy = vz = 0.0f;
    falloffReference = 100.0f;
    falloffMaximum = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = Audio_GetDefaultListenerMask();
    // Voices still fading out from the slot's last use must not pick up the new emitter.
    for (CVoice* v : voices)
        if (v && v->emitter == this) v->emitter = nullptr;
    voices.clear();
}

// Takes the first slot that is empty or holds an inactive voice, so the list grows only when every
// slot is in use. The emitter's mask is written over the voice's own, which is why Audio_PlaySound
// calls this after Audio_InitVoice.
void CEmitter::AddVoice(CVoice* voice)
{
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (CVoice*& slot : voices)
        if (!slot || !slot->active) {
            slot = voice;
            return;
        }
    voices.push_back(voice);
}

// Slots are emptied, not erased, so nothing in the list shifts and a loop already walking it stays
// valid.
void CEmitter::RemoveVoice(CVoice* voice)
{
    for (CVoice*& slot : voices)
        if (slot == voice) slot = nullptr;
    voice->emitter = nullptr;
}

CEmitter* Audio_GetEmitter(int32_t id)
{
    return id >= 0 && size_t(id) < g_Emitters.size() ? g_Emitters[size_t(id)].get() : nullptr;
}

int32_t Audio_CreateEmitter()
{
    if (Audio_IsDisabled()) return -1;
    // The first empty or inactive slot wins, so ids are reused. With eight active emitters the
    // table grows to 16, the new id is 8, and slots 9 to 15 stay null until they are needed.
    size_t slot = 0;
    while (slot < g_Emitters.size() && g_Emitters[slot] && g_Emitters[slot]->active) ++slot;
    if (slot == g_Emitters.size()) g_Emitters.resize(g_Emitters.size() + 8);
    if (!g_Emitters[slot]) g_Emitters[slot] = std::make_unique<CEmitter>();
    CEmitter* e = g_Emitters[slot].get();
    // Reset comes before the flag is set, so the old voices are unlinked before
    // Audio_UpdateEmitters can see the record as active.
    e->Reset();
    e->active = true;
    return int32_t(slot);
}

void Audio_FreeEmitter(int32_t id)
{
    CEmitter* e = Settable(id);
    if (!e) return;
    // Its voices fade out by the deferred stop and leave the list when they are freed.
    for (CVoice* v : e->voices)
        if (v && v->active && !v->stopping && Audio_Source(v->sourceIndex)) Audio_StopSound(v->voiceId);
    // The record stays in the table and keeps its values, but the next Audio_CreateEmitter may
    // hand out the same id.
    e->active = false;
}

bool Audio_EmitterExists(int32_t id)
{
    const CEmitter* e = Audio_IsDisabled() ? nullptr : Audio_GetEmitter(id);
    return e && e->active;
}

void Audio_SetEmitterPosition(int32_t id, float x, float y, float z)
{
    if (CEmitter* e = Settable(id)) {
        e->x = x;
        e->y = y;
        e->z = z;
    }
}

void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz)
{
    if (CEmitter* e = Settable(id)) {
        e->vx = vx;
        e->vy = vy;
        e->vz = vz;
    }
}

// Only stores the value and touches no source; it is read by Audio_PlaySound and through
// Audio_EmitterGainOf.
void Audio_SetEmitterGain(int32_t id, float gain)
{
    CEmitter* e = Settable(id);
    // Written so that not-a-number fails too.
    if (e && gain >= 0.0f) e->gain = gain;
}

void Audio_SetEmitterPitch(int32_t id, float pitch)
{
    CEmitter* e = Settable(id);
    // The negated test turns away not-a-number as well as negative pitches.
    if (!e || !(pitch >= 0.0f)) return;
    e->pitch = pitch;
    for (CVoice* v : e->voices) {
        if (!v || !v->active || v->stopping) continue;
        const ALuint source = Audio_Source(v->sourceIndex);
        const CSound* sound = Audio_GetSound(v->soundId);
        // The factors multiply: an emitter pitch of 2 on a sound with pitch 0.5 plays at 1.
        if (source && sound) alSourcef(source, AL_PITCH, pitch * sound->pitch);
    }
}

void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor)
{
    CEmitter* e = Settable(id);
    if (!e) return;
    e->falloffReference = reference;
    e->falloffMaximum = maximum;
    e->falloffFactor = factor;
    for (CVoice* v : e->voices) {
        if (!v || !v->active || !Audio_GetSound(v->soundId)) continue;
        // The source's state decides only for voices that do not go through Ogg; those must be
        // playing or paused to be updated.
        if (!v->throughOgg && !PlayingOrPaused(SourceState(v))) continue;
        const ALuint source = Audio_Source(v->sourceIndex);
        alSourcef(source, AL_MAX_DISTANCE, maximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        LogPendingError("Error updating audio emitter %d\n", id);
    }
}

int32_t Audio_GetEmitterListenerMask(int32_t id)
{
    const CEmitter* e = Settable(id);
    return e ? e->listenerMask : 1;
}

void Audio_SetEmitterListenerMask(int32_t id, int32_t mask)
{
    // Voices already on the emitter keep the mask that AddVoice copied to them; only later plays
    // take this one.
    if (CEmitter* e = Settable(id)) e->listenerMask = mask;
}

float Audio_GetEmitterValue(int32_t id, EmitterValue which)
{
    const CEmitter* e = Settable(id);
    if (!e) return which == EmitterValue::Pitch ? 1.0f : 0.0f;
    switch (which) {
    case EmitterValue::Gain: return e->gain;
    case EmitterValue::Pitch: return e->pitch;
    case EmitterValue::X: return e->x;
    case EmitterValue::Y: return e->y;
    case EmitterValue::Z: return e->z;
    case EmitterValue::VX: return e->vx;
    case EmitterValue::VY: return e->vy;
    case EmitterValue::VZ: return e->vz;
    }
    return 0.0f;
}

int32_t Audio_CountEmitters(int32_t* slots)
{
    if (slots) *slots = int32_t(g_Emitters.size());
    int32_t count = 0;
    for (const auto& e : g_Emitters) count += e != nullptr;
    return count;
}

// Gives -1 when audio is off, the emitter is unusable or no voice can be had, 0 when the sound is
// missing or its group is not loaded, and otherwise the voice id.
int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loops, float priority)
{
    if (Audio_IsDisabled()) return -1;
    // Reports and clears an error left by earlier calls, so that the checks below speak only for
    // this play.
    LogPendingError("Error prior to playing sample 2 %d\n", soundId);
    if (emitterId < 0 || size_t(emitterId) >= g_Emitters.size()) return -1;
    CEmitter* e = g_Emitters[size_t(emitterId)].get();
    if (!e || !e->active) {
        g_ReleaseLog->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
        return -1;
    }
    CSound* sound = PlayableSound(soundId);
    if (!sound) return 0;
    CVoice* v = Audio_AllocVoice(sound, priority);
    if (!v) return -1;
    Audio_InitVoice(v, soundId, loops > 0, priority, Audio_GetDefaultListenerMask());
    e->AddVoice(v);
    LogPendingError("Error prior to playing sample %d\n", soundId);
    const ALuint source = Audio_Source(v->sourceIndex);
    // With relative off, the position is a point in the world and not an offset from the listener.
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_MAX_DISTANCE, e->falloffMaximum);
    alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffConstant());
    alSourcef(source, AL_GAIN, sound->gain * e->gain);
    alSourcef(source, AL_PITCH, e->pitch * sound->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, e->falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
    alSource3f(source, AL_POSITION, e->x, e->y, e->z);
    alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
    // The source is started last, so that its first samples are already mixed with the right
    // place, gain and falloff.
    Audio_StartVoice(sound, v);
    LogPendingError("Error playing sample %d\n", soundId);
    return v->voiceId;
}

// Nothing here puts the voice on an emitter, so the position and falloff are set once and no tick
// moves them. The return values are those of Audio_PlaySound.
int32_t Audio_PlayAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                     int32_t loops, float priority)
{
    if (Audio_IsDisabled()) return -1;
    CSound* sound = PlayableSound(soundId);
    if (!sound) return 0;
    CVoice* v = Audio_AllocVoice(sound, priority);
    if (!v) return -1;
    Audio_InitVoice(v, soundId, loops > 0, priority, Audio_GetDefaultListenerMask());
    const ALuint source = Audio_Source(v->sourceIndex);
    LogPendingError("Error prior to playing sample %d\n", soundId);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    LogPendingError("Error setting audio sample buffer %d\n", soundId);
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffConstant());
    LogPendingError("Error playing sample %d\n", soundId);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    alSource3f(source, AL_POSITION, x, y, z);
    // A velocity of zero means the source itself adds no Doppler shift.
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    LogPendingError("Error updating audio sample position %d\n", soundId);
    Audio_StartVoice(sound, v);
    return v->voiceId;
}

void Audio_SetFalloffModel(int32_t model)
{
    // Stored before the range test, so after an unknown number the library keeps its previous
    // model while Audio_GetFalloffConstant gives -1.
    s_falloffModel = model;
    if (model >= 0 && model <= 6) alDistanceModel(kFalloffConstants[model]);
    else g_ReleaseLog->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffConstant()
{
    if (s_falloffModel >= 0 && s_falloffModel <= 6) return kFalloffConstants[s_falloffModel];
    g_ReleaseLog->Output("Audio falloff is an unknown model\n");
    return -1;
}

float Audio_EmitterGainOf(const CVoice* voice) { return voice && voice->emitter ? voice->emitter->gain : 1.0f; }
float Audio_EmitterPitchOf(const CVoice* voice) { return voice && voice->emitter ? voice->emitter->pitch : 1.0f; }

void Audio_DetachVoice(CVoice* voice)
{
    if (voice->emitter) voice->emitter->RemoveVoice(voice);
}

void Audio_UpdateEmitters()
{
    for (size_t id = 0; id < g_Emitters.size(); ++id) {
        CEmitter* e = g_Emitters[id].get();
        // Voices of a freed emitter are no longer moved; they fade out where they were last
        // placed.
        if (!e || !e->active) continue;
        for (CVoice*& slot : e->voices) {
            CVoice* v = slot;
            if (!v) continue;
            // A slot left behind by a voice that has since moved on.
            if (v->emitter != e) {
                slot = nullptr;
                continue;
            }
            const CSound* sound = v->active ? Audio_GetSound(v->soundId) : nullptr;
            const bool throughOgg = sound && (sound->streamed || sound->compressed);
            // A voice is finished when it is inactive, its sound is gone, or its source has
            // stopped. The last test is not applied to streamed or compressed sounds.
            if (!sound || (!throughOgg && !PlayingOrPaused(SourceState(v)))) {
                v->active = false;
                v->stopping = 0;
                v->stopped = false;
                v->emitter = nullptr;
                slot = nullptr;
                continue;
            }
            const ALuint source = Audio_Source(v->sourceIndex);
            alSource3f(source, AL_POSITION, e->x, e->y, e->z);
            alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
            LogPendingError("Error updating audio emitter %d\n", int32_t(id));
        }
    }
}

void Audio_ForgetEmitterVoices()
{
    // The voices themselves are not written to, unlike in Audio_FreeEmitters, which clears their
    // pointers back.
    for (auto& e : g_Emitters)
        if (e) e->voices.clear();
}

void Audio_FreeEmitters()
{
    // Voices can outlive the table, and Audio_EmitterGainOf or Audio_DetachVoice would follow a
    // dangling pointer if their links were left set.
    for (auto& e : g_Emitters)
        if (e)
            for (CVoice* v : e->voices)
                if (v && v->emitter == e.get()) v->emitter = nullptr;
    g_Emitters.clear();
    s_falloffModel = 0;
}
