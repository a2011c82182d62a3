/*
 * Lets scripts make, look up, read, edit and destroy sequences, together with their tracks and
 * keyframes. An argument first passes through a reader that turns an object, name or number into a
 * sequence or track; the built-in then works on that object, and a null leaves the preset result
 * standing. List readers answer arrays of ids, the keyframe reader answers the id of a new map,
 * and the makers answer the object itself. Three tables at the end pass the functions to the
 * registry in separate runs.
 */
#include "runner/Function/Function_Sequence.h"

#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/TrackPath.h"
#include "runner/Support/DS_Direct.h"

namespace {

// Null covers both a value of another kind and an object value holding a null pointer, so callers
// need one test before they look at the object's own kind.
QBObjectBase* ObjectOf(const RValue* value)
{
    return RValue_GetKind(value) == KIND_OBJECT ? value->pObj : nullptr;
}

// The built-in's initial result is set before anything can fail; a wrong count raises the
// name's "wrong number of arguments".
bool Begin(RValue* result, double initial, int argc, int expected, const char* name)
{
    // Each path past this point may simply return, as the result already holds a defined number.
    RValue_SetReal(result, initial);
    if (argc == expected) return true;
    VM_Error("%s() - wrong number of arguments", name);
    return false;
}

// The conditional keeps args[0] untouched when the count is wrong, so a call without arguments
// reads nothing. Null therefore means either a wrong count, already raised, or an argument that
// names no sequence, which stays silent and leaves -1.
CSequence* SequenceArg(RValue* result, int argc, RValue* args, int expected, const char* name)
{
    return Begin(result, -1, argc, expected, name) ? Sequence_FromArgument(&args[0]) : nullptr;
}

// Same contract as SequenceArg, but the caller picks the preset, because a keyframe count or
// sub-track query answers 0 for an unknown track where the others answer -1.
CSequenceBaseTrack* TrackArg(RValue* result, double initial, int argc, RValue* args, int expected, const char* name)
{
    return Begin(result, initial, argc, expected, name) ? SequenceTrack_FromArgument(&args[0]) : nullptr;
}

// Replaces the preset number with an array in the order of the ids.
void AnswerIds(RValue* result, const std::vector<int32_t>& ids)
{
    RValue_SetNumberArray(result, ids.data(), int32_t(ids.size()));
}

// Follows the sibling links only, so sub-tracks are not included; a script reaches them by asking
// again with each id. A null first track gives an empty list.
std::vector<int32_t> TrackIds(const CSequenceBaseTrack* first)
{
    std::vector<int32_t> ids;
    for (const CSequenceBaseTrack* track = first; track; track = track->next) ids.push_back(track->trackId);
    return ids;
}

// The curve a real payload names: among the track's own curves when embedded, else in the
// curve table; -1 when it names none or the curve is gone.
int32_t CurveIndexOf(CSequenceBaseTrack* track, const CCurveTrackKey* key)
{
    // Tested before either lookup, so the "no curve" mark is not searched for as an id.
    if (key->curveId == -1) return -1;
    // The flag decides which id space curveId belongs to: the same number may name one curve
    // inside the track and another in the shared table.
    const CAnimCurve* curve =
        key->embeddedCurveFlag ? Track_FindOwnedCurve(track, key->curveId) : AnimCurve_Get(key->curveId);
    return curve ? curve->id : -1;
}

// The keyframe's description by the track's kind; -1 for kinds without one. Payloads are
// checked for their class: a script may hand a track keyframes of another kind.
int32_t KeyframeMap(CSequenceBaseTrack* track, const Keyframe* keyframe, CTrackKeyBase* payload)
{
    // The four entries each description has, whatever the track's kind. A null text marks a
    // numeric entry, and flags are stored as 1 or 0. Nothing is created yet, so the -1 returns
    // below leave no half-filled map behind.
    std::vector<DsMapPair> pairs = {
        {"key", keyframe->key, nullptr},
        {"length", keyframe->length, nullptr},
        {"stretch", keyframe->stretch ? 1.0 : 0.0, nullptr},
        {"disabled", keyframe->disabled ? 1.0 : 0.0, nullptr},
    };
    // Appends the entries of one kind; leaving out the text makes the entry numeric. It holds
    // pairs by reference and may move the vector's storage, so pairs.data() is taken only after
    // the last call.
    auto add = [&pairs](const char* key, double number, const char* text = nullptr) {
        pairs.push_back({key, number, text});
    };
    // The track's type picks the expected payload class and the cast confirms it. A real track
    // holding a CRealTrackKey yields six entries, the four common ones plus value and curve_index;
    // the same track holding a colour payload yields -1.
    switch (track->type) {
    case SEQUENCE_TRACK_GRAPHIC:
        if (auto* key = dynamic_cast<CGraphicTrackKey*>(payload)) add("sprite_index", key->spriteIndex);
        else return -1;
        break;
    case SEQUENCE_TRACK_AUDIO:
        if (auto* key = dynamic_cast<CAudioTrackKey*>(payload)) {
            add("sound_index", key->soundIndex);
            add("emitter_index", key->emitterIndex);
            add("mode", key->playbackMode);
        } else {
            return -1;
        }
        break;
    case SEQUENCE_TRACK_REAL:
        if (auto* key = dynamic_cast<CRealTrackKey*>(payload)) {
            add("value", key->value);
            // The index is resolved now, so a key whose curve no longer exists reports -1 instead
            // of its stored id.
            add("curve_index", CurveIndexOf(track, key));
        } else {
            return -1;
        }
        break;
    case SEQUENCE_TRACK_COLOR:
        if (auto* key = dynamic_cast<CColorTrackKey*>(payload)) add("value", double(key->colour));
        else return -1;
        break;
    case SEQUENCE_TRACK_BOOL:
        if (auto* key = dynamic_cast<CBoolTrackKey*>(payload)) add("value", key->value ? 1.0 : 0.0);
        else return -1;
        break;
    case SEQUENCE_TRACK_STRING:
        // The number is a filler here because the text carries the value; a null string is
        // described as empty text.
        if (auto* key = dynamic_cast<CStringTrackKey*>(payload)) add("value", 0, key->value ? key->value : "");
        else return -1;
        break;
    case SEQUENCE_TRACK_SEQUENCE:
        if (auto* key = dynamic_cast<CSequenceTrackKey*>(payload)) add("sequence_index", key->sequenceId);
        else return -1;
        break;
    case SEQUENCE_TRACK_INSTANCE:
        if (auto* key = dynamic_cast<CInstanceTrackKey*>(payload)) add("object_index", key->objectIndex);
        else return -1;
        break;
    default:
        // Kinds that own keyframes but have no case above, such as sprite frames, also end here.
        return -1;
    }
    // Each successful call makes another map, even for the same keyframe.
    return DsMap_CreateWithPairs(int32_t(pairs.size()), pairs.data());
}

// Kind 12 and numbers outside the table name no track.
CSequenceBaseTrack* NewTrack(int32_t kind)
{
    // The new track goes back to the script as an object; nothing here links it to a sequence or a
    // parent track. A new kind of track needs a case here, and if it has keys also in NewPayload
    // and HasKeyframes.
    switch (kind) {
    case SEQUENCE_TRACK_GRAPHIC: return new CSequenceGraphicTrack();
    case SEQUENCE_TRACK_AUDIO: return new CSequenceAudioTrack();
    case SEQUENCE_TRACK_REAL: return new CSequenceRealTrack();
    case SEQUENCE_TRACK_COLOR: return new CSequenceColorTrack();
    case SEQUENCE_TRACK_BOOL: return new CSequenceBoolTrack();
    case SEQUENCE_TRACK_STRING: return new CSequenceStringTrack();
    case SEQUENCE_TRACK_SEQUENCE: return new CSequenceSequenceTrack();
    case SEQUENCE_TRACK_CLIPMASK: return new CSequenceClipMaskTrack();
    case SEQUENCE_TRACK_CLIPMASK_MASK: return new CSequenceClipMask_MaskTrack();
    case SEQUENCE_TRACK_CLIPMASK_SUBJECT: return new CSequenceClipMask_SubjectTrack();
    case SEQUENCE_TRACK_GROUP: return new CSequenceGroupTrack();
    case SEQUENCE_TRACK_SPRITE_FRAMES: return new CSequenceSpriteFramesTrack();
    case SEQUENCE_TRACK_INSTANCE: return new CSequenceInstanceTrack();
    default: return nullptr;
    }
}

// Keyframes exist for every kind with keys and for the two event kinds of a sequence.
constexpr int32_t kMessageKind = 15;
// These two kinds have payloads but no case of their own in NewTrack: they describe events of the
// sequence itself, not of a track.
constexpr int32_t kMomentKind = 16;

// Makes the payload class that KeyframeMap later expects for a track of the same kind. Null tells
// the caller to raise, before any object has been made.
CTrackKeyBase* NewPayload(int32_t kind)
{
    switch (kind) {
    case SEQUENCE_TRACK_GRAPHIC: return new CGraphicTrackKey();
    case SEQUENCE_TRACK_AUDIO: return new CAudioTrackKey();
    case SEQUENCE_TRACK_REAL: return new CRealTrackKey();
    case SEQUENCE_TRACK_COLOR: return new CColorTrackKey();
    case SEQUENCE_TRACK_BOOL: return new CBoolTrackKey();
    case SEQUENCE_TRACK_STRING: return new CStringTrackKey();
    case SEQUENCE_TRACK_SEQUENCE: return new CSequenceTrackKey();
    case SEQUENCE_TRACK_SPRITE_FRAMES: return new CSpriteFramesTrackKey();
    case SEQUENCE_TRACK_INSTANCE: return new CInstanceTrackKey();
    case kMessageKind: return new CMessageEventKey();
    case kMomentKind: return new CMomentEventKey();
    default: return nullptr;
    }
}

// The first test is a range, so it depends on the numeric order of the kinds from graphic to
// sequence; inserting a kind between them makes it count as keyed. Keep the answer in step with
// the cases of NewPayload.
bool HasKeyframes(int32_t kind)
{
    return (kind >= SEQUENCE_TRACK_GRAPHIC && kind <= SEQUENCE_TRACK_SEQUENCE) || kind == SEQUENCE_TRACK_SPRITE_FRAMES ||
           kind == SEQUENCE_TRACK_INSTANCE || kind == kMessageKind || kind == kMomentKind;
}

// Assigning the object overwrites the value outright, so whatever the result held is released
// first.
void AnswerObject(RValue* result, QBObjectBase* object)
{
    RValue_Free(result);
    *result = RValue_Object(object);
}

}  // namespace

// An object is settled by its own kind and does not fall through to the number lookup. The kind
// tag is compared before the cast because the base pointer alone does not tell which class it
// points to.
CSequence* Sequence_FromArgument(RValue* value)
{
    if (RValue_GetKind(value) == KIND_OBJECT) {
        QBObjectBase* object = value->pObj;
        return object && object->kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(object) : nullptr;
    }
    // Strings are handled before numbers, so a text that looks like a number is still searched as
    // a name.
    if (RValue_GetKind(value) == KIND_STRING) return Sequence_FindByName(RValue_GetStringOrEmpty(value));
    return Sequence_Get(Arg_GetInt32(value, 0));
}

// Works like Sequence_FromArgument but without a search by name: whatever is not an object is read
// as a number and looked up as a track id.
CSequenceBaseTrack* SequenceTrack_FromArgument(RValue* value)
{
    if (RValue_GetKind(value) == KIND_OBJECT) {
        QBObjectBase* object = value->pObj;
        return object && object->kind == OBJECT_KIND_TRACK ? static_cast<CSequenceBaseTrack*>(object) : nullptr;
    }
    return Track_FindById(Arg_GetInt32(value, 0));
}

// Setters answer -1 even when they succeed, since nothing replaces the preset result.
BUILTIN(F_SequenceLength)
{
    CSequence* sequence = SequenceArg(result, argc, args, 2, "sequence_length");
    if (!sequence) return;
    const int32_t frames = Arg_GetInt32(args, 1);
    // Zero and negative lengths both become 0: 90 is stored as 90.0 and -5 as 0.0.
    sequence->length = frames > 0 ? float(frames) : 0.0f;
    sequence->MarkModified();
}

// Speed is read as a real number, unlike the length, so fractions such as 12.5 survive. The
// comparison is written so that a NaN also ends up as 0.
BUILTIN(F_SequenceFps)
{
    CSequence* sequence = SequenceArg(result, argc, args, 2, "sequence_fps");
    if (!sequence) return;
    const double speed = Arg_GetReal(args, 1);
    sequence->playbackSpeed = speed > 0 ? float(speed) : 0.0f;
    sequence->MarkModified();
}

BUILTIN(F_SequenceLoopmode)
{
    CSequence* sequence = SequenceArg(result, argc, args, 2, "sequence_loopmode");
    if (!sequence) return;
    // Stored as given, with no check of the range.
    sequence->loopmode = Arg_GetInt32(args, 1);
    sequence->MarkModified();
}

BUILTIN(F_SequenceName)
{
    CSequence* sequence = SequenceArg(result, argc, args, 2, "sequence_name");
    if (!sequence) return;
    // The sequence owns its name, so the script's text is copied. The copy comes before the free:
    // should the text lie in the old name's buffer, it is still readable at this point.
    char* name = String_Duplicate(Arg_GetString(args, 1));
    MEM_FREE(sequence->name);
    sequence->name = name;
    sequence->MarkModified();
}

// The four getters below share one pattern: the preset -1 is the answer for an unknown sequence,
// and it is overwritten only when one is found.
BUILTIN(F_SequenceGetLength)
{
    if (CSequence* sequence = SequenceArg(result, argc, args, 1, "sequence_get_length"))
        RValue_SetReal(result, sequence->length);
}

BUILTIN(F_SequenceGetFps)
{
    if (CSequence* sequence = SequenceArg(result, argc, args, 1, "sequence_get_fps"))
        RValue_SetReal(result, sequence->playbackSpeed);
}

BUILTIN(F_SequenceGetLoopmode)
{
    if (CSequence* sequence = SequenceArg(result, argc, args, 1, "sequence_get_loopmode"))
        RValue_SetReal(result, sequence->loopmode);
}

// An unknown sequence answers the number -1, while a sequence without a name answers an empty
// string, so a script can tell the two apart.
BUILTIN(F_SequenceGetName)
{
    if (CSequence* sequence = SequenceArg(result, argc, args, 1, "sequence_get_name"))
        RValue_SetString(result, sequence->name ? sequence->name : "");
}

// Lists the top-level tracks only; a sequence without tracks answers an empty array, an unknown
// one the number -1.
BUILTIN(F_SequenceGetTracks)
{
    if (CSequence* sequence = SequenceArg(result, argc, args, 1, "sequence_get_tracks"))
        AnswerIds(result, TrackIds(sequence->firstTrack));
}

// Registered with the constructor rows further down, not beside the other getters.
BUILTIN(F_SequenceGetObjects)
{
    if (CSequence* sequence = SequenceArg(result, argc, args, 1, "sequence_get_objects"))
        AnswerIds(result, Sequence_CollectObjects(sequence));
}

BUILTIN(F_SequenceTrackGetName)
{
    if (CSequenceBaseTrack* track = TrackArg(result, -1, argc, args, 1, "sequence_track_get_name"))
        RValue_SetString(result, track->name ? track->name : "");
}

BUILTIN(F_SequenceTrackGetType)
{
    if (CSequenceBaseTrack* track = TrackArg(result, -1, argc, args, 1, "sequence_track_get_type"))
        RValue_SetReal(result, track->type);
}

BUILTIN(F_SequenceTrackGetAnimcurves)
{
    CSequenceBaseTrack* track = TrackArg(result, -1, argc, args, 1, "sequence_track_get_animcurves");
    if (!track) return;
    std::vector<int32_t> ids;
    // An empty slot adds -1 instead of being skipped, so position i in the array stays slot i of
    // the track.
    for (int32_t i = 0; i < track->ownedCurveCount; ++i) ids.push_back(track->ownedCurves[i] ? track->ownedCurves[i]->id : -1);
    AnswerIds(result, ids);
}

// An unknown track and a track without keyframes both answer 0.
BUILTIN(F_SequenceTrackGetNumkeyframes)
{
    if (CSequenceBaseTrack* track = TrackArg(result, 0, argc, args, 1, "sequence_track_get_numkeyframes"))
        RValue_SetReal(result, track->GetKeyframeCount());
}

// An unknown track answers the number 0, not an empty array; a known track without children
// answers the empty array.
BUILTIN(F_SequenceTrackGetTracks)
{
    if (CSequenceBaseTrack* track = TrackArg(result, 0, argc, args, 1, "sequence_track_get_tracks"))
        AnswerIds(result, TrackIds(track->firstSubTrack));
}

// Finds the keyframe by position, then has KeyframeMap describe it. A bad position, an absent
// store or a keyframe without payload ends silently with -1.
BUILTIN(F_SequenceTrackGetKeyframe)
{
    CSequenceBaseTrack* track = TrackArg(result, -1, argc, args, 2, "sequence_track_get_keyframe");
    if (!track) return;
    const int32_t index = Arg_GetInt32(args, 1);
    // Positions run from 0: with three keyframes 2 is the last valid one and 3 leaves -1.
    if (index < 0 || index >= track->GetKeyframeCount()) return;
    const CKeyFrameStore* store = track->GetKeyframeStore();
    // The store is checked on its own because it is indexed directly below, and the count above
    // comes from a separate method.
    if (!store || index >= store->count) return;
    const Keyframe* keyframe = store->keyframes[index];
    // Only the first payload is described, even if the keyframe carries more.
    CTrackKeyBase* payload = Keyframe_FirstPayload(keyframe);
    if (!payload) return;
    RValue_SetReal(result, KeyframeMap(track, keyframe, payload));
}

BUILTIN(F_SequenceCreate)
{
    RValue_SetReal(result, -1);
    CSequence* sequence = Sequence_Create();
    // The result is still -1 here, as the object replaces it only after the sequence is known to
    // exist.
    if (!sequence) return VM_Error("sequence_create() - could not create new sequence");
    AnswerObject(result, sequence);
}

// Differs from the getters in raising an error when the argument names no sequence. Given a
// sequence object, it answers that same object.
BUILTIN(F_SequenceGet)
{
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("sequence_get() - requires a sequence ID");
    CSequence* sequence = Sequence_FromArgument(&args[0]);
    if (!sequence) return VM_Error("sequence_get() - specified sequence not valid");
    AnswerObject(result, sequence);
}

// The checks run from existence to permission: the argument must resolve, the sequence must still
// be in the table, and it must not come from the data file. The result is -1 on success too.
BUILTIN(F_SequenceDestroy)
{
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("sequence_destroy() - requires a sequence ID or object");
    CSequence* sequence = Sequence_FromArgument(&args[0]);
    // An object of a sequence destroyed before is no longer the table's to remove.
    if (!sequence || !Sequence_IsInTable(sequence)) return VM_Error("sequence_destroy() - specified sequence not valid");
    if (sequence->fromDataFile) return VM_Error("sequence_destroy() - can't delete a sequence created in the IDE");
    Sequence_Destroy(sequence);
}

// Objects are tested here directly because Sequence_FromArgument looks only at the object's kind.
// A script may still hold the object of a destroyed sequence, and the table test makes that answer
// 0.
BUILTIN(F_SequenceExists)
{
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("sequence_exists() - requires a sequence ID or struct");
    if (RValue_GetKind(&args[0]) == KIND_OBJECT) {
        const QBObjectBase* object = args[0].pObj;
        const bool live = object && object->kind == OBJECT_KIND_SEQUENCE &&
                          Sequence_IsInTable(static_cast<const CSequence*>(object));
        return RValue_SetReal(result, live ? 1 : 0);
    }
    RValue_SetReal(result, Sequence_Get(Arg_GetInt32(args, 0)) ? 1 : 0);
}

// The preset -1 is replaced by the object only once NewTrack has accepted the kind.
BUILTIN(F_SequenceTrackNew)
{
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("sequencetrack_new() - requires a type parameter");
    CSequenceBaseTrack* track = NewTrack(Arg_GetInt32(args, 0));
    if (!track) return VM_Error("Unsupported track type");
    AnswerObject(result, track);
}

BUILTIN(F_SequenceKeyframeNew)
{
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("sequencekeyframe_new() - requires a type parameter");
    // The kind is checked but not passed on: the new keyframe is the same for each kind. What it
    // holds depends on the payload a script attaches, which is why KeyframeMap checks the
    // payload's class.
    if (!HasKeyframes(Arg_GetInt32(args, 0))) return VM_Error("Unsupported keyframe type");
    AnswerObject(result, new Keyframe());
}

BUILTIN(F_SequenceKeyframedataNew)
{
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("sequencekeyframedata_new() - requires a type parameter");
    // Unlike the keyframe, the payload's class is fixed by the kind.
    CTrackKeyBase* payload = NewPayload(Arg_GetInt32(args, 0));
    if (!payload) return VM_Error("Unsupported keyframe type");
    AnswerObject(result, payload);
}

// Walks the tracks of a running sequence instance with an object filter and its replacement. The
// result stays -1 even after a successful override.
BUILTIN(F_SequenceInstanceOverrideObject)
{
    RValue_SetReal(result, -1);
    if (argc != 3) return VM_Error("sequence_instance_override_object() - wrong number of arguments");
    QBObjectBase* object = ObjectOf(&args[0]);
    if (!object || object->kind != OBJECT_KIND_SEQUENCE_INSTANCE)
        return VM_Error("sequence_instance_override_object() - specified sequence instance is not valid");
    // The cast relies on the kind test just above.
    auto* instance = static_cast<CSequenceInstance*>(object);
    const int32_t filter = Arg_GetInt32(args, 1);
    const int32_t replacement = Arg_GetInt32(args, 2);
    CSequence* sequence = Sequence_Get(instance->sequenceId);
    // A wrong first argument raises, but an instance whose sequence can no longer be found ends
    // quietly.
    if (!sequence) return;
    // Popped on every way out: an instance the override destroys may raise from its events.
    const TrackPathScope path(sequence);
    // Starts at the first top-level track; the scope object above must stay alive until this call
    // returns.
    SequenceInstance_SpawnInstances(instance, sequence->firstTrack, filter, replacement, -1);
}

// The number in each row is the argument count and equals the one the function checks itself;
// change both together.
static const BuiltinFunctionRow kSequenceReadRows[] = {
    {"sequence_length", 2, F_SequenceLength, BuiltinWhen::NewFormat},
    {"sequence_fps", 2, F_SequenceFps, BuiltinWhen::NewFormat},
    {"sequence_loopmode", 2, F_SequenceLoopmode, BuiltinWhen::NewFormat},
    {"sequence_name", 2, F_SequenceName, BuiltinWhen::NewFormat},
    {"sequence_get_length", 1, F_SequenceGetLength, BuiltinWhen::NewFormat},
    {"sequence_get_fps", 1, F_SequenceGetFps, BuiltinWhen::NewFormat},
    {"sequence_get_loopmode", 1, F_SequenceGetLoopmode, BuiltinWhen::NewFormat},
    {"sequence_get_name", 1, F_SequenceGetName, BuiltinWhen::NewFormat},
    {"sequence_get_tracks", 1, F_SequenceGetTracks, BuiltinWhen::NewFormat},
    {"sequence_track_get_name", 1, F_SequenceTrackGetName, BuiltinWhen::NewFormat},
    {"sequence_track_get_type", 1, F_SequenceTrackGetType, BuiltinWhen::NewFormat},
    {"sequence_track_get_animcurves", 1, F_SequenceTrackGetAnimcurves, BuiltinWhen::NewFormat},
    {"sequence_track_get_numkeyframes", 1, F_SequenceTrackGetNumkeyframes, BuiltinWhen::NewFormat},
    {"sequence_track_get_keyframe", 2, F_SequenceTrackGetKeyframe, BuiltinWhen::NewFormat},
    {"sequence_track_get_tracks", 1, F_SequenceTrackGetTracks, BuiltinWhen::NewFormat},
};

void Sequence_AddReadRows() { Function_AddTable(kSequenceReadRows); }

// sequence_create is the one row here whose function does not check argc.
static const BuiltinFunctionRow kSequenceMakeRows[] = {
    {"sequence_create", 0, F_SequenceCreate, BuiltinWhen::NewFormat},
    {"sequence_destroy", 1, F_SequenceDestroy, BuiltinWhen::NewFormat},
    {"sequence_get", 1, F_SequenceGet, BuiltinWhen::NewFormat},
    {"sequence_exists", 1, F_SequenceExists, BuiltinWhen::NewFormat},
};

void Sequence_AddMakeRows() { Function_AddTable(kSequenceMakeRows); }

// The table order is the order in which the rows are passed on, so the two non-constructors at the
// end keep their place in this run.
static const BuiltinFunctionRow kSequenceConstructorRows[] = {
    {"sequence_keyframe_new", 1, F_SequenceKeyframeNew, BuiltinWhen::NewFormat},
    {"sequence_keyframedata_new", 1, F_SequenceKeyframedataNew, BuiltinWhen::NewFormat},
    {"sequence_track_new", 1, F_SequenceTrackNew, BuiltinWhen::NewFormat},
    {"sequence_get_objects", 1, F_SequenceGetObjects, BuiltinWhen::NewFormat},
    {"sequence_instance_override_object", 3, F_SequenceInstanceOverrideObject, BuiltinWhen::NewFormat},
};

void Sequence_AddConstructorRows() { Function_AddTable(kSequenceConstructorRows); }
