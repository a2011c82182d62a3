/*
 * Script access to sequence elements on layers and to the sequence instances that play them.
 * Position, scale and angle live on the element and are written with a change bit; head, speed and
 * pause state live on the instance, which is reached through the element's instanceId. Each call
 * first puts a fallback into the result and then looks up the element, and the instance where it
 * needs one, in the target room; a miss leaves the fallback. A setter therefore answers its
 * fallback even when it worked.
 */
#include "runner/Function/Function_LayerSequence.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_LayerElement.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Sequence.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sound/Audio_Voice.h"

namespace {

using Element = LayerSequenceElement;

// Separate bits that SetField ORs into changeFlags, so that a position, a scale and an angle
// change can be pending together. x and y share one bit, and so do the two scales.
constexpr uint32_t kPositionChanged = 0x4000;
constexpr uint32_t kScaleChanged = 0x8000;
constexpr uint32_t kAngleChanged = 0x80000;

// Binds the shared lookup to the sequence kind; nothing is logged here when the element is
// missing.
Element* ElementOf(const char* name, double fallback, int expected, RValue* result, int argc, RValue* args)
{
    return LayerElement_As<Element>(LAYER_ELEMENT_SEQUENCE, name, fallback, expected, result, argc, args);
}

// A setter's element; another element or none is logged, not raised.
Element* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    // The start and the lookup are separate steps here because a single null would not tell a
    // wrong count, already raised, from a missing element, which gets the log line.
    if (!LayerElement_Begin(result, -1, argc, 2, name)) return nullptr;
    auto* e = static_cast<Element*>(
        Layer_FindElementOfKind(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), LAYER_ELEMENT_SEQUENCE));
    if (!e) g_ReleaseLog->Output("%s() - invalid sequence element specified", name);
    return e;
}

// The member pointer chooses the float to write, so the transform setters differ only in field and
// change bit. A setter that skipped the bit would change the value without marking the element as
// changed.
void SetField(const char* name, float Element::*field, uint32_t change, RValue* result, int argc, RValue* args)
{
    if (Element* e = ToSet(name, result, argc, args)) {
        e->*field = float(Arg_GetFloat(args, 1));
        e->changeFlags |= change;
    }
}

// The answer is -1 for a missing element, which a script cannot tell from a field that really
// holds -1, such as an x of -1.
template <class Read>
void GetField(const char* name, RValue* result, int argc, RValue* args, Read read)
{
    if (const Element* e = ElementOf(name, -1, 1, result, argc, args)) RValue_SetReal(result, double(read(*e)));
}

// The element's sequence instance, after the call's start; null when either is missing.
CSequenceInstance* InstanceOf(const char* name, double fallback, int expected, RValue* result, int argc,
                              RValue* args)
{
    // An element can be there without an instance, as when its room has not been entered yet. The
    // callers treat that like a missing element.
    const Element* e = ElementOf(name, fallback, expected, result, argc, args);
    return e ? Sequence_GetInstance(e->instanceId) : nullptr;
}

// read runs only on an instance that was found, so the lambdas passed in need no null check. The
// fallback is the caller's choice because layer_sequence_get_headdir needs another one.
template <class Read>
void GetInstanceField(const char* name, double fallback, RValue* result, int argc, RValue* args, Read read)
{
    if (const CSequenceInstance* i = InstanceOf(name, fallback, 1, result, argc, args))
        RValue_SetReal(result, double(read(*i)));
}

}  // namespace

BUILTIN(F_LayerSequenceCreate)
{
    if (!LayerElement_Begin(result, -1, argc, 4, "layer_sequence_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (!layer) return VM_Error("layer_sequence_create() - could not find specified layer in current room");
    const CSequence* sequence = Sequence_FromArgument(&args[3]);
    if (!sequence) return VM_Error("layer_sequence_create() - couldn't find specified sequence\n");
    // Made only once both the layer and the sequence are known, so the error returns above leave
    // no unlinked element behind.
    Element* e = Layer_NewSequenceElement();
    e->x = float(Arg_GetFloat(args, 1));
    e->y = float(Arg_GetFloat(args, 2));
    // The element keeps the index, not the pointer; sequence_instance_exists compares its argument
    // with this number.
    e->sequence = sequence->index;
    // Another room's element gets its instance when that room is entered.
    RValue_SetReal(result, LayerElement_Add(room, layer, e));
}

BUILTIN(F_LayerSequenceDestroy)
{
    if (!LayerElement_Begin(result, -1, argc, 1, "layer_sequence_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    // Read before the destroy event runs, so that the removal below works on the same room and id
    // whatever the event's code does.
    const int32_t id = Arg_GetInt32(args, 0);
    // Only a sequence element gets the event. An id of another kind skips it and still goes on to
    // the removal.
    if (auto* e = static_cast<Element*>(Layer_FindElementOfKind(room, id, LAYER_ELEMENT_SEQUENCE)))
        Sequence_PerformInstanceEvent(Sequence_GetInstance(e->instanceId), EVENT_DESTROY, 0);
    // Whatever its kind: the element may have gone during the event, so it is found again.
    Layer_DestroyElement(room, id, true, false);
}

BUILTIN(F_LayerSequenceExists)
{
    LayerElement_Exists(LAYER_ELEMENT_SEQUENCE, "layer_sequence_exists", result, argc, args);
}

BUILTIN(F_LayerSequenceX)
{
    SetField("layer_sequence_x", &Element::x, kPositionChanged, result, argc, args);
}

BUILTIN(F_LayerSequenceY)
{
    SetField("layer_sequence_y", &Element::y, kPositionChanged, result, argc, args);
}

BUILTIN(F_LayerSequenceAngle)
{
    SetField("layer_sequence_angle", &Element::angle, kAngleChanged, result, argc, args);
}

BUILTIN(F_LayerSequenceXScale)
{
    SetField("layer_sequence_xscale", &Element::xscale, kScaleChanged, result, argc, args);
}

BUILTIN(F_LayerSequenceYScale)
{
    SetField("layer_sequence_yscale", &Element::yscale, kScaleChanged, result, argc, args);
}

BUILTIN(F_LayerSequenceHeadPos)
{
    CSequenceInstance* i = InstanceOf("layer_sequence_headpos", -1, 2, result, argc, args);
    if (!i) return;
    // The head is kept from 0 to the sequence's length, both included: with a length of 60, a
    // request for 75 gives 60 and one for -5 gives 0. When the sequence is not found only the
    // lower bound applies.
    float position = float(Arg_GetFloat(args, 1));
    if (position <= 0) position = 0;
    if (const CSequence* sequence = Sequence_Get(i->sequenceId); sequence && sequence->length <= position)
        position = sequence->length;
    // Both heads: nothing between them fires.
    i->headPosition = i->previousHeadPosition = position;
}

BUILTIN(F_LayerSequenceHeadDir)
{
    CSequenceInstance* i = InstanceOf("layer_sequence_headdir", -1, 2, result, argc, args);
    if (!i) return;
    const double direction = Arg_GetFloat(args, 1);
    // Only the sign counts: 2.5 gives 1 and -0.1 gives -1. Zero leaves the direction as it was, so
    // it cannot be used to stop the head.
    if (direction > 0) i->headDirection = 1;
    else if (direction < 0) i->headDirection = -1;
}

BUILTIN(F_LayerSequenceSpeedScale)
{
    if (CSequenceInstance* i = InstanceOf("layer_sequence_speedscale", -1, 2, result, argc, args))
        i->speedScale = float(Arg_GetFloat(args, 1));
}

BUILTIN(F_LayerSequencePause)
{
    CSequenceInstance* i = InstanceOf("layer_sequence_pause", -1, 1, result, argc, args);
    // A second pause does nothing, so the sounds and the spawned objects are handled only on the
    // change from playing to paused.
    if (!i || i->paused) return;
    i->paused = 1;
    for (auto& playing : i->playingSounds) {
        // Entries with a negative sound are passed over, and a sound that is already paused is not
        // paused again.
        const int32_t sound = playing.value.sound;
        if (sound >= 0 && !Audio_IsPaused(sound)) Audio_PauseSound(sound);
    }
    SequenceInstance_SetSpawnedDriven(i, false);
}

BUILTIN(F_LayerSequencePlay)
{
    CSequenceInstance* i = InstanceOf("layer_sequence_play", -1, 1, result, argc, args);
    if (!i) return;
    // Resuming comes first and applies to finished and unfinished instances alike. Only a finished
    // one goes on to be rewound; for the others the code below leaves the head where it is.
    SequenceInstance_Resume(i);
    if (!i->finished) return;
    i->finished = 0;
    const CSequence* sequence = Sequence_Get(i->sequenceId);
    // The rewind goes to the end from which the head sets out: 0 when running forwards, length - 1
    // when running backwards, so 59 for a length of 60. Both heads are set together, as in
    // layer_sequence_headpos. A backwards head stays put if the sequence is not found.
    if (i->headDirection >= 0) i->headPosition = i->previousHeadPosition = 0;
    else if (sequence) i->headPosition = i->previousHeadPosition = sequence->length - 1;
}

BUILTIN(F_LayerSequenceGetX)
{
    GetField("layer_sequence_get_x", result, argc, args, [](const Element& e) { return e.x; });
}

BUILTIN(F_LayerSequenceGetY)
{
    GetField("layer_sequence_get_y", result, argc, args, [](const Element& e) { return e.y; });
}

BUILTIN(F_LayerSequenceGetAngle)
{
    GetField("layer_sequence_get_angle", result, argc, args, [](const Element& e) { return e.angle; });
}

BUILTIN(F_LayerSequenceGetXScale)
{
    GetField("layer_sequence_get_xscale", result, argc, args, [](const Element& e) { return e.xscale; });
}

BUILTIN(F_LayerSequenceGetYScale)
{
    GetField("layer_sequence_get_yscale", result, argc, args, [](const Element& e) { return e.yscale; });
}

BUILTIN(F_LayerSequenceGetHeadPos)
{
    GetInstanceField("layer_sequence_get_headpos", -1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.headPosition; });
}

BUILTIN(F_LayerSequenceGetHeadDir)
{
    // The fallback is 1, itself a valid direction, so a missing instance reads as one that runs
    // forwards; the other instance getters answer -1.
    GetInstanceField("layer_sequence_get_headdir", 1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.headDirection; });
}

BUILTIN(F_LayerSequenceGetSpeedScale)
{
    GetInstanceField("layer_sequence_get_speedscale", -1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.speedScale; });
}

BUILTIN(F_LayerSequenceIsPaused)
{
    // Three answers are possible: 1, 0, and -1 when there is no instance.
    GetInstanceField("layer_sequence_is_paused", -1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.paused ? 1 : 0; });
}

BUILTIN(F_LayerSequenceIsFinished)
{
    GetInstanceField("layer_sequence_is_finished", -1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.finished ? 1 : 0; });
}

BUILTIN(F_LayerSequenceGetLength)
{
    const CSequenceInstance* i = InstanceOf("layer_sequence_get_length", -1, 1, result, argc, args);
    // Both a missing instance and a missing sequence leave -1, so the two cases look alike to the
    // script.
    if (const CSequence* sequence = i ? Sequence_Get(i->sequenceId) : nullptr)
        RValue_SetReal(result, sequence->length);
}

BUILTIN(F_LayerSequenceGetSequence)
{
    const CSequenceInstance* i = InstanceOf("layer_sequence_get_sequence", -1, 1, result, argc, args);
    if (CSequence* sequence = i ? Sequence_Get(i->sequenceId) : nullptr) {
        // The assignment that follows replaces the whole value, so what the result holds is
        // released first.
        RValue_Free(result);
        *result = RValue_Object(sequence);
    }
}

BUILTIN(F_LayerSequenceGetInstance)
{
    if (CSequenceInstance* i = InstanceOf("layer_sequence_get_instance", -1, 1, result, argc, args)) {
        RValue_Free(result);
        *result = RValue_Object(i);
    }
}

// Looks for a sequence by its index among the target room's elements, not for an instance or an
// element id. It answers a boolean, so it does its own count check instead of using
// LayerElement_Begin, which would put a number into the result.
BUILTIN(F_SequenceInstanceExists)
{
    RValue_SetBool(result, false);
    if (argc != 1) return VM_Error("sequence_instance_exists() - wrong number of arguments");
    CRoom* room = Layer_GetTargetRoom();
    // The room's id list is read directly below, so a missing room has to end the call here with
    // false.
    if (!room) return;
    const int32_t sequence = Arg_GetInt32(args, 0);
    const RoomIdList& ids = room->sequenceElementIds;
    for (int32_t k = 0; k < ids.count; ++k) {
        const auto* e =
            static_cast<const Element*>(Layer_FindElementOfKind(room, ids.items[k], LAYER_ELEMENT_SEQUENCE));
        // An id that no longer leads to a sequence element is skipped, and the first match ends
        // the search.
        if (e && e->sequence == sequence) return RValue_SetBool(result, true);
    }
}

// The counts repeat the ones the functions check themselves, so a changed signature has to be
// changed in both places.
static const BuiltinFunctionRow kLayerSequenceRows[] = {
    {"layer_sequence_create", 4, F_LayerSequenceCreate},
    {"layer_sequence_destroy", 1, F_LayerSequenceDestroy},
    {"layer_sequence_exists", 2, F_LayerSequenceExists},
    {"layer_sequence_x", 2, F_LayerSequenceX},
    {"layer_sequence_y", 2, F_LayerSequenceY},
    {"layer_sequence_angle", 2, F_LayerSequenceAngle},
    {"layer_sequence_xscale", 2, F_LayerSequenceXScale},
    {"layer_sequence_yscale", 2, F_LayerSequenceYScale},
    {"layer_sequence_headpos", 2, F_LayerSequenceHeadPos},
    {"layer_sequence_headdir", 2, F_LayerSequenceHeadDir},
    {"layer_sequence_pause", 1, F_LayerSequencePause},
    {"layer_sequence_play", 1, F_LayerSequencePlay},
    {"layer_sequence_speedscale", 2, F_LayerSequenceSpeedScale},
    {"layer_sequence_get_x", 1, F_LayerSequenceGetX},
    {"layer_sequence_get_y", 1, F_LayerSequenceGetY},
    {"layer_sequence_get_angle", 1, F_LayerSequenceGetAngle},
    {"layer_sequence_get_xscale", 1, F_LayerSequenceGetXScale},
    {"layer_sequence_get_yscale", 1, F_LayerSequenceGetYScale},
    {"layer_sequence_get_headpos", 1, F_LayerSequenceGetHeadPos},
    {"layer_sequence_get_headdir", 1, F_LayerSequenceGetHeadDir},
    {"layer_sequence_get_sequence", 1, F_LayerSequenceGetSequence},
    {"layer_sequence_get_instance", 1, F_LayerSequenceGetInstance},
    {"layer_sequence_is_paused", 1, F_LayerSequenceIsPaused},
    {"layer_sequence_is_finished", 1, F_LayerSequenceIsFinished},
    {"layer_sequence_get_speedscale", 1, F_LayerSequenceGetSpeedScale},
    {"layer_sequence_get_length", 1, F_LayerSequenceGetLength},
    {"sequence_instance_exists", 1, F_SequenceInstanceExists},
};

void LayerSequence_AddRows() { Function_AddTable(kLayerSequenceRows); }
