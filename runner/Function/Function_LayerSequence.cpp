#include "runner/Function/Function_LayerSequence.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Sequence.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Script/ScriptError.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sound/Audio_Voice.h"

namespace {

using Element = LayerSequenceElement;

constexpr uint32_t kPositionChanged = 0x4000;
constexpr uint32_t kScaleChanged = 0x8000;
constexpr uint32_t kAngleChanged = 0x80000;

Element* ElementOf(const char* name, double fallback, int expected, RValue* result, int argc, RValue* args)
{
    return LayerElement_As<Element>(LAYER_ELEMENT_SEQUENCE, name, fallback, expected, result, argc, args);
}

// A setter's element; another element or none is logged, not raised.
Element* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 2, name)) return nullptr;
    auto* e = static_cast<Element*>(
        Layer_FindElementOfKind(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), LAYER_ELEMENT_SEQUENCE));
    if (!e) g_ReleaseLog->Output("%s() - invalid sequence element specified", name);
    return e;
}

void SetField(const char* name, float Element::*field, uint32_t change, RValue* result, int argc, RValue* args)
{
    if (Element* e = ToSet(name, result, argc, args)) {
        e->*field = float(Arg_GetFloat(args, 1));
        e->changeFlags |= change;
    }
}

template <class Read>
void GetField(const char* name, RValue* result, int argc, RValue* args, Read read)
{
    if (const Element* e = ElementOf(name, -1, 1, result, argc, args)) RValue_SetReal(result, double(read(*e)));
}

// The element's sequence instance, after the call's start; null when either is missing.
CSequenceInstance* InstanceOf(const char* name, double fallback, int expected, RValue* result, int argc,
                              RValue* args)
{
    const Element* e = ElementOf(name, fallback, expected, result, argc, args);
    return e ? Sequence_GetInstance(e->instanceId) : nullptr;
}

template <class Read>
void GetInstanceField(const char* name, double fallback, RValue* result, int argc, RValue* args, Read read)
{
    if (const CSequenceInstance* i = InstanceOf(name, fallback, 1, result, argc, args))
        RValue_SetReal(result, double(read(*i)));
}

}  // namespace

void F_LayerSequenceCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 4, "layer_sequence_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (!layer) return VM_Error("layer_sequence_create() - could not find specified layer in current room");
    const CSequence* sequence = Sequence_FromArgument(&args[3]);
    if (!sequence) return VM_Error("layer_sequence_create() - couldn't find specified sequence\n");
    Element* e = Layer_NewSequenceElement();
    e->x = float(Arg_GetFloat(args, 1));
    e->y = float(Arg_GetFloat(args, 2));
    e->sequence = sequence->index;
    // Another room's element gets its instance when that room is entered.
    RValue_SetReal(result, LayerElement_Add(room, layer, e));
}

void F_LayerSequenceDestroy(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 1, "layer_sequence_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    const int32_t id = Arg_GetInt32(args, 0);
    if (auto* e = static_cast<Element*>(Layer_FindElementOfKind(room, id, LAYER_ELEMENT_SEQUENCE)))
        Sequence_PerformInstanceEvent(Sequence_GetInstance(e->instanceId), EVENT_DESTROY, 0);
    // Whatever its kind: the element may have gone during the event, so it is found again.
    Layer_DestroyElement(room, id, true, false);
}

void F_LayerSequenceExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerElement_Exists(LAYER_ELEMENT_SEQUENCE, "layer_sequence_exists", result, argc, args);
}

void F_LayerSequenceX(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetField("layer_sequence_x", &Element::x, kPositionChanged, result, argc, args);
}

void F_LayerSequenceY(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetField("layer_sequence_y", &Element::y, kPositionChanged, result, argc, args);
}

void F_LayerSequenceAngle(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetField("layer_sequence_angle", &Element::angle, kAngleChanged, result, argc, args);
}

void F_LayerSequenceXScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetField("layer_sequence_xscale", &Element::xscale, kScaleChanged, result, argc, args);
}

void F_LayerSequenceYScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetField("layer_sequence_yscale", &Element::yscale, kScaleChanged, result, argc, args);
}

void F_LayerSequenceHeadPos(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* i = InstanceOf("layer_sequence_headpos", -1, 2, result, argc, args);
    if (!i) return;
    float position = float(Arg_GetFloat(args, 1));
    if (position <= 0) position = 0;
    if (const CSequence* sequence = Sequence_Get(i->sequenceId); sequence && sequence->length <= position)
        position = sequence->length;
    // Both heads: nothing between them fires.
    i->headPosition = i->previousHeadPosition = position;
}

void F_LayerSequenceHeadDir(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* i = InstanceOf("layer_sequence_headdir", -1, 2, result, argc, args);
    if (!i) return;
    const double direction = Arg_GetFloat(args, 1);
    if (direction > 0) i->headDirection = 1;
    else if (direction < 0) i->headDirection = -1;
}

void F_LayerSequenceSpeedScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* i = InstanceOf("layer_sequence_speedscale", -1, 2, result, argc, args))
        i->speedScale = float(Arg_GetFloat(args, 1));
}

void F_LayerSequencePause(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* i = InstanceOf("layer_sequence_pause", -1, 1, result, argc, args);
    if (!i || i->paused) return;
    i->paused = 1;
    for (auto& playing : i->playingSounds) {
        const int32_t sound = playing.value.sound;
        if (sound >= 0 && !Audio_IsPaused(sound)) Audio_PauseSound(sound);
    }
    SequenceInstance_SetSpawnedDriven(i, false);
}

void F_LayerSequencePlay(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* i = InstanceOf("layer_sequence_play", -1, 1, result, argc, args);
    if (!i) return;
    SequenceInstance_Resume(i);
    if (!i->finished) return;
    i->finished = 0;
    const CSequence* sequence = Sequence_Get(i->sequenceId);
    if (i->headDirection >= 0) i->headPosition = i->previousHeadPosition = 0;
    else if (sequence) i->headPosition = i->previousHeadPosition = sequence->length - 1;
}

void F_LayerSequenceGetX(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField("layer_sequence_get_x", result, argc, args, [](const Element& e) { return e.x; });
}

void F_LayerSequenceGetY(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField("layer_sequence_get_y", result, argc, args, [](const Element& e) { return e.y; });
}

void F_LayerSequenceGetAngle(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField("layer_sequence_get_angle", result, argc, args, [](const Element& e) { return e.angle; });
}

void F_LayerSequenceGetXScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField("layer_sequence_get_xscale", result, argc, args, [](const Element& e) { return e.xscale; });
}

void F_LayerSequenceGetYScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField("layer_sequence_get_yscale", result, argc, args, [](const Element& e) { return e.yscale; });
}

void F_LayerSequenceGetHeadPos(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetInstanceField("layer_sequence_get_headpos", -1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.headPosition; });
}

void F_LayerSequenceGetHeadDir(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetInstanceField("layer_sequence_get_headdir", 1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.headDirection; });
}

void F_LayerSequenceGetSpeedScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetInstanceField("layer_sequence_get_speedscale", -1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.speedScale; });
}

void F_LayerSequenceIsPaused(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetInstanceField("layer_sequence_is_paused", -1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.paused ? 1 : 0; });
}

void F_LayerSequenceIsFinished(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetInstanceField("layer_sequence_is_finished", -1, result, argc, args,
                     [](const CSequenceInstance& i) { return i.finished ? 1 : 0; });
}

void F_LayerSequenceGetLength(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSequenceInstance* i = InstanceOf("layer_sequence_get_length", -1, 1, result, argc, args);
    if (const CSequence* sequence = i ? Sequence_Get(i->sequenceId) : nullptr)
        RValue_SetReal(result, sequence->length);
}

void F_LayerSequenceGetSequence(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSequenceInstance* i = InstanceOf("layer_sequence_get_sequence", -1, 1, result, argc, args);
    if (CSequence* sequence = i ? Sequence_Get(i->sequenceId) : nullptr) {
        RValue_Free(result);
        *result = RValue_Object(sequence);
    }
}

void F_LayerSequenceGetInstance(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* i = InstanceOf("layer_sequence_get_instance", -1, 1, result, argc, args)) {
        RValue_Free(result);
        *result = RValue_Object(i);
    }
}

void F_SequenceInstanceExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetBool(result, false);
    if (argc != 1) return VM_Error("sequence_instance_exists() - wrong number of arguments");
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    const int32_t sequence = Arg_GetInt32(args, 0);
    const RoomIdList& ids = room->sequenceElementIds;
    for (int32_t k = 0; k < ids.count; ++k) {
        const auto* e =
            static_cast<const Element*>(Layer_FindElementOfKind(room, ids.items[k], LAYER_ELEMENT_SEQUENCE));
        if (e && e->sequence == sequence) return RValue_SetBool(result, true);
    }
}
