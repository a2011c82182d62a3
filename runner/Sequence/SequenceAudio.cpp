// Sounds of playing sequences: emitters prepared at tree build, the audio track driver, and the
// release of sounds when an instance finishes, resumes, is destroyed or is collected.
#include "runner/Sequence/SequenceAudio.h"

#include <algorithm>

#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Sequence/TrackKeyWalk.h"
#include "runner/Sound/Audio_Emitter.h"
#include "runner/Sound/Audio_Voice.h"

namespace {

// Values worked out once per evaluated track and shared by every key driven on it.
struct EmitterValues {
    float x, y, gain, pitch;
};

// Called right after a start and on later frames while the key stays current, so gain, pitch and
// position follow the track as it moves.
void Steer(int32_t emitter, const EmitterValues& v)
{
    Audio_SetEmitterGain(emitter, v.gain);
    Audio_SetEmitterPitch(emitter, v.pitch);
    Audio_SetEmitterPosition(emitter, v.x, v.y, 0);
}

// Plays the key's sound from the point of the key that the head has reached in its direction.
void Start(SequenceSound& playing, const CAudioTrackKey* payload, const Keyframe* keyframe, const CSequence* sequence,
           const CSequenceInstance* instance, float head, float direction, const EmitterValues& values)
{
    // Kept so that the driver can tell on later frames whether play has turned round since this
    // start.
    playing.direction = int32_t(direction);
    const int32_t voice = Audio_PlaySound(playing.emitter, payload->soundIndex, payload->playbackMode == 0 ? 1 : 0, 1);
    // A sound id (a sound that cannot play) would stop every voice of that sound later.
    playing.sound = voice >= AUDIO_VOICE_ID_BASE ? voice : -1;
    // With sound left at -1 the driver tries to start the key again at the next evaluation that
    // finds it current.
    if (playing.sound < 0) return;
    // Forward, the offset counts from the key's start: key 10, head 16 gives 6. Backward, it
    // counts from the key's last frame: key 10, length 20, head 25 gives 20 - 1 + 10 - 25 = 4, and
    // a head of 29.5 gives -0.5, raised to 0. Divided by a rate of 30, the offset 6 becomes 0.2.
    const float rate = sequence->playbackSpeed * instance->speedScale;
    const float offset = playing.direction > 0 ? head - keyframe->key
                                               : std::max(0.0f, keyframe->length - 1 + keyframe->key - head);
    // A rate of zero or less cannot divide the offset, which is then passed on as it is.
    Audio_SetTrackPos(playing.sound, rate > 0 ? offset / rate : offset);
    Steer(playing.emitter, values);
}

// Resetting the voice to -1 makes a second stop do nothing and lets the driver start the key anew.
// The emitter is kept.
void StopSound(SequenceSound& playing)
{
    if (playing.sound >= 0) Audio_StopSound(playing.sound);
    playing.sound = -1;
}

}  // namespace

// Walks the payloads of the sequence's audio tracks. A path that already has an entry is left
// alone, so preparing again neither replaces an emitter nor cuts off its sound. When no emitter
// can be made nothing is stored, and the driver then passes over that key.
void SequenceInstance_PrepareEmitters(CSequenceInstance* instance, CSequence* sequence)
{
    if (!instance || !sequence) return;
    auto prepare = [&](Keyframe*, CTrackKeyBase* payload) {
        const auto* key = TrackKey_As<CAudioTrackKey>(payload);
        if (!key || key->soundIndex == -1) return;
        if (instance->playingSounds.FindCurrent()) return;
        SequenceSound playing;
        playing.emitter = Audio_CreateEmitter();
        if (playing.emitter >= 0) instance->playingSounds.InsertCurrent(playing);
    };
    TrackList_ForEachPayload(sequence->firstTrack, SEQUENCE_TRACK_AUDIO, prepare);
}

// Visits every key of the track, not just the one at the head, because a key that was left must
// have its sound stopped. The emitters must have been prepared before, as a key without a map
// entry is skipped.
void Track_EvaluateAudio(SequencePlacement*, CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                         const float* world, CSequenceBaseTrack* track, float head, float previousHead,
                         float direction)
{
    node->drivenA = -1;
    node->drivenB = -1;
    CKeyFrameStore* store = track->GetKeyframeStoreOfKind();
    if (!store) return;
    // Elements 12 and 13 of the world matrix are its translation. The three volumes multiply: 0.5
    // for the instance, 0.8 for the node and 1 for the sequence give 0.4.
    const EmitterValues values{world[12], world[13], instance->volume * node->gain * sequence->volume, node->pitch};
    const bool silent = instance->finished || instance->paused || !track->IsVisible();
    // While silent no key counts as current, so the walk below stops the sound of each key it
    // finds in the map.
    const int32_t current = silent ? -1 : KeyframeStore_FindAt(store, head, sequence->length);
    const Keyframe* currentKey = current >= 0 ? store->keyframes[current] : nullptr;
    auto drive = [&](Keyframe* keyframe, CTrackKeyBase* key) {
        SequenceSound* playing = instance->playingSounds.FindCurrent();
        const auto* payload = TrackKey_As<CAudioTrackKey>(key);
        if (!playing || !payload) return;
        if (keyframe != currentKey) {
            StopSound(*playing);
            return;
        }
        // Three cases for the current key: not sounding, so start; turned round or not advanced,
        // so restart; else steer. A loop wrap inside one key restarts as well: from head 58 to 2
        // with direction 1 the product is -56.
        if (playing->sound < 0) {
            Start(*playing, payload, keyframe, sequence, instance, head, direction, values);
        } else if (float(playing->direction) * direction <= 0 ||
                   (head - previousHead) * float(playing->direction) <= 0) {
            // Turned round (or stood still): play again from where the new direction enters.
            StopSound(*playing);
            Start(*playing, payload, keyframe, sequence, instance, head, direction, values);
        } else {
            Steer(playing->emitter, values);
        }
        // Set even when the start failed; SequenceInstance_StopSoundsLeft clears it after the
        // frame.
        playing->current = true;
        node->drivenA = playing->emitter;
        node->drivenB = playing->sound;
    };
    KeyframeStore_ForEachPayload(store, drive);
}

void SequenceInstance_StopSoundsLeft(CSequenceInstance* instance)
{
    // Most instances have no sounds: spare them the walk over the map's storage.
    if (instance->playingSounds.Count() == 0) return;
    // Clearing the flag here makes each entry earn it again in the next evaluation, so this has to
    // run after the whole tree was evaluated, not between tracks.
    for (auto& e : instance->playingSounds) {
        SequenceSound& playing = e.value;
        if (!playing.current) StopSound(playing);
        playing.current = false;
    }
}

void SequenceInstance_StopSounds(CSequenceInstance* instance)
{
    for (auto& e : instance->playingSounds) StopSound(e.value);
}

// The entries stay in the map with emitter -1, which makes a second call pass over them. Each
// sound is stopped before the emitter it plays on is freed.
void SequenceInstance_FreeSounds(CSequenceInstance* instance)
{
    for (auto& e : instance->playingSounds) {
        SequenceSound& playing = e.value;
        if (playing.emitter < 0) continue;
        StopSound(playing);
        Audio_FreeEmitter(playing.emitter);
        playing.emitter = -1;
    }
}

void SequenceInstance_PauseSounds(CSequenceInstance* instance)
{
    for (auto& e : instance->playingSounds)
        if (e.value.sound >= 0 && !Audio_IsPaused(e.value.sound)) Audio_PauseSound(e.value.sound);
}

void SequenceInstance_ResumeSounds(CSequenceInstance* instance)
{
    for (auto& e : instance->playingSounds)
        if (e.value.sound >= 0 && Audio_IsPaused(e.value.sound)) Audio_ResumeSound(e.value.sound);
}

// Freeing comes first: the map holds the emitter ids, and clearing it earlier would lose them.
void SequenceInstance_ReleaseSounds(CSequenceInstance* instance)
{
    SequenceInstance_FreeSounds(instance);
    instance->playingSounds.Clear();
}
