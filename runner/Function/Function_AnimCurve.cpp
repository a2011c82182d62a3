/*
 * Gives scripts access to animation curves: finding a curve or channel, evaluating a channel, and
 * creating, checking or destroying them. The built-ins that take a curve resolve argument 0
 * through one helper, which accepts either a curve object or a number for the curve table. An
 * object can outlive its place in that table, so destroying and checking for existence also test
 * that the curve is still listed. Two functions at the end register the rows in separate runs.
 */
#include "runner/Function/Function_AnimCurve.h"

#include <cstring>

#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/AnimCurve.h"

namespace {

bool IsObject(const RValue* value) { return RValue_GetKind(value) == KIND_OBJECT; }

// The kind tag is tested before the static cast, which checks nothing itself, so the kind passed
// in must be the one that belongs to T. A null object pointer or an object of another kind gives
// null.
template <class T>
T* ObjectOfKind(const RValue* value, int32_t kind)
{
    return IsObject(value) && value->pObj && value->pObj->kind == kind ? static_cast<T*>(value->pObj) : nullptr;
}

// An object of the curve kind, or a number looked up in the curve table; null otherwise.
CAnimCurve* CurveArg(RValue* args)
{
    // An object never falls through to the table: one of the wrong kind gives null here instead of
    // being converted to a number.
    if (IsObject(&args[0])) return ObjectOfKind<CAnimCurve>(&args[0], OBJECT_KIND_ANIMCURVE);
    return AnimCurve_Get(Arg_GetInt32(args, 0));
}

// The first channel, in array order, named exactly so; -1 when none.
int32_t ChannelIndexByName(const CAnimCurve* curve, const char* name)
{
    // Null slots and unnamed channels are skipped but still count as positions: with slot 0 null
    // and slot 1 named "x", a search for "x" answers 1.
    for (int32_t i = 0; i < curve->channelCount; ++i) {
        const CAnimCurveChannel* channel = curve->channels[i];
        if (channel && channel->name && std::strcmp(channel->name, name) == 0) return i;
    }
    return -1;
}

bool IsString(const RValue* value) { return RValue_GetKind(value) == KIND_STRING; }

BUILTIN(F_AnimcurveGet)
{
    // The failure answer goes in first, so an error path that returns leaves -1 in the result.
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("animcurve_get() - requires a curve ID");
    CAnimCurve* curve = CurveArg(args);
    if (!curve) return VM_Error("animcurve_get() - specified curve not valid");
    *result = RValue_Object(curve);
}

BUILTIN(F_AnimcurveGetChannel)
{
    RValue_SetReal(result, -1);
    if (argc != 2) return VM_Error("animcurve_get_channel() - wrong number of arguments");
    CAnimCurve* curve = CurveArg(args);
    if (!curve) {
        // A number that finds no curve answers -1 without this error; only an object argument
        // raises it.
        if (IsObject(&args[0]))
            VM_Error("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
        return;
    }
    if (IsString(&args[1])) {
        // An unknown name is no error and leaves the -1 standing. An index that does come back
        // points at a non-null channel, since the search skips empty slots.
        const int32_t index = ChannelIndexByName(curve, RValue_GetStringOrEmpty(&args[1]));
        if (index >= 0) *result = RValue_Object(curve->channels[index]);
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    if (index < 0 || index >= curve->channelCount)
        return VM_Error("animcurve_get_channel() - specified channel index out of range");
    // An index within range can still meet an empty slot, so the slot is tested before it is
    // wrapped as an object.
    if (!curve->channels[index]) return VM_Error("animcurve_get_channel() - specified channel is invalid");
    *result = RValue_Object(curve->channels[index]);
}

BUILTIN(F_AnimcurveGetChannelIndex)
{
    RValue_SetReal(result, -1);
    if (argc != 2) return VM_Error("animcurve_get_channel_index() - wrong number of arguments");
    const CAnimCurve* curve = CurveArg(args);
    if (!curve) return VM_Error("animcurve_get_channel_index() - specified curve not valid");
    if (!IsString(&args[1])) return VM_Error("animcurve_get_channel_index() - channel name must be a string");
    // The search's own -1 is passed on as the answer for a name that no channel has.
    RValue_SetReal(result, ChannelIndexByName(curve, RValue_GetStringOrEmpty(&args[1])));
}

// Evaluated every frame by the game: the result is written once on the path that succeeds.
BUILTIN(F_AnimcurveChannelEvaluate)
{
    // The count is tested before args[0] is read. A wrong count gives null as well, and the branch
    // below tells the two cases apart only to choose the message.
    auto* channel = argc == 2 ? ObjectOfKind<CAnimCurveChannel>(&args[0], OBJECT_KIND_ANIMCURVE_CHANNEL) : nullptr;
    if (!channel) {
        RValue_SetReal(result, 0);
        if (argc != 2) return VM_Error("animcurvechannel_evaluate() - wrong number of arguments");
        return VM_Error("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
    }
    // The position is narrowed to float, so digits beyond float precision do not affect the
    // evaluation.
    const float x = float(Arg_GetReal(args, 1));
    RValue_SetReal(result, AnimCurveChannel_Evaluate(channel, x));
}

BUILTIN(F_AnimcurveCreate)
{
    RValue_SetReal(result, -1);
    CAnimCurve* curve = AnimCurve_Create();
    if (!curve) return VM_Error("animcurve_create() - could not create new curve");
    *result = RValue_Object(curve);
}

BUILTIN(F_AnimcurveDestroy)
{
    // Nothing below replaces this value, so a successful destroy answers -1 too.
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("animcurve_destroy() - requires a curve ID or object");
    CAnimCurve* curve = CurveArg(args);
    // An object of a curve destroyed before is no longer the table's to remove.
    if (!curve || !AnimCurve_IsInTable(curve)) return VM_Error("animcurve_destroy() - specified curve not valid");
    // A curve flagged as coming from the data file stays in the table: this returns before
    // AnimCurve_Destroy is reached.
    if (curve->fromDataFile) return VM_Error("animcurve_destroy() - can't delete a curve created in the IDE");
    AnimCurve_Destroy(curve);
}

BUILTIN(F_AnimcurveExists)
{
    RValue_SetReal(result, -1);
    if (argc != 1) return VM_Error("animcurve_exists() - requires an animcurve ID or struct");
    const CAnimCurve* curve = CurveArg(args);
    // An object of the wrong kind and a curve already taken out of the table both answer 0,
    // whereas a wrong argument count leaves the -1 from above.
    RValue_SetReal(result, curve && AnimCurve_IsInTable(curve) ? 1 : 0);
}

// Channels and points made here belong to no table: script values alone keep them.
BUILTIN(F_AnimcurveChannelNew) { *result = RValue_Object(new CAnimCurveChannel()); }

BUILTIN(F_AnimcurvePointNew) { *result = RValue_Object(new CCurvePoint()); }

}  // namespace

// Two runs of the resource group's rows (newer-format games only), at their places in its order.
static const BuiltinFunctionRow kAnimCurveReadRows[] = {
    {"animcurve_get", 1, F_AnimcurveGet, BuiltinWhen::NewFormat},
    {"animcurve_get_channel", 2, F_AnimcurveGetChannel, BuiltinWhen::NewFormat},
    {"animcurve_get_channel_index", 2, F_AnimcurveGetChannelIndex, BuiltinWhen::NewFormat},
    {"animcurve_channel_evaluate", 2, F_AnimcurveChannelEvaluate, BuiltinWhen::NewFormat},
};

static const BuiltinFunctionRow kAnimCurveMakeRows[] = {
    {"animcurve_create", 0, F_AnimcurveCreate, BuiltinWhen::NewFormat},
    {"animcurve_destroy", 1, F_AnimcurveDestroy, BuiltinWhen::NewFormat},
    {"animcurve_exists", 1, F_AnimcurveExists, BuiltinWhen::NewFormat},
    {"animcurve_channel_new", 0, F_AnimcurveChannelNew, BuiltinWhen::NewFormat},
    {"animcurve_point_new", 0, F_AnimcurvePointNew, BuiltinWhen::NewFormat},
};

void AnimCurve_AddReadRows() { Function_AddTable(kAnimCurveReadRows); }
void AnimCurve_AddMakeRows() { Function_AddTable(kAnimCurveMakeRows); }
