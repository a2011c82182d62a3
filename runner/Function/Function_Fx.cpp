/*
 * Backs the fx_* script functions, which create effect objects and read or write their parameters.
 * Apart from fx_create, the built-ins begin with Start, which presets the result, checks the
 * argument count and turns the first argument into an EffectInstance. A null from Start means the
 * error has already been raised, so the caller simply leaves. The remaining work goes to the
 * EffectInstance functions, and the getters let those write straight into result.
 */
#include "runner/Function/Function_Fx.h"

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/ScriptError.h"
#include "runner/Shader/EffectInstance.h"

namespace {

// The getter and the setter of the single-layer setting both reach it by this name on the effect
// instance, so they must keep sharing it.
constexpr const char* kSingleLayer = "clAffectsSingleLayerOnly";

// The common start: the result set to its initial answer, the count checked, then the first
// argument checked for an effect object. Null after raising the matching error.
EffectInstance* Start(RValue* result, double initial, int argc, RValue* args, bool countOk, const char* countError,
                      const char* fxError)
{
    // Written before the checks so that every error path leaves a definite answer: 0 for
    // fx_get_single_layer, -1 for the other callers.
    RValue_SetReal(result, initial);
    if (!countOk) {
        VM_Error("%s", countError);
        return nullptr;
    }
    // Read only once the count has passed, since a call without arguments has no args[0]. Each
    // caller's condition therefore has to demand at least one argument.
    EffectInstance* fx = EffectInstance_FromValue(&args[0]);
    if (!fx) VM_Error("%s", fxError);
    return fx;
}

BUILTIN(F_FxCreate)
{
    // Start is not used here because the argument is an effect name, not an effect object. The -1
    // remains when creation yields null.
    RValue_SetReal(result, -1.0);
    if (argc != 1) return VM_Error("fx_create() - wrong number of arguments");
    if (EffectInstance* fx = EffectInstance_Create(Arg_GetString(args, 0))) {
        // The old value is released before the whole RValue is overwritten with the new object.
        RValue_Free(result);
        *result = RValue_Object(fx);
    }
}

BUILTIN(F_FxGetName)
{
    EffectInstance* fx = Start(result, -1.0, argc, args, argc == 1, "fx_get_name() - wrong number of arguments",
                               "fx_get_name() - parameter should be an FX object");
    // An effect without an info record keeps the -1 set by Start.
    if (fx && fx->info) RValue_SetString(result, fx->info->name.c_str());
}

BUILTIN(F_FxGetParameterNames)
{
    EffectInstance* fx =
        Start(result, -1.0, argc, args, argc == 1, "fx_get_parameter_names() - wrong number of arguments",
              "fx_get_parameter_names() - parameter should be an FX object");
    if (fx) EffectInstance_GetParameterNames(fx, result);
}

BUILTIN(F_FxGetParameter)
{
    EffectInstance* fx = Start(result, -1.0, argc, args, argc == 2, "fx_get_parameter() - wrong number of arguments",
                               "fx_get_parameter() - first parameter should be an FX object");
    if (fx) EffectInstance_GetParameter(fx, Arg_GetString(args, 1), result);
}

BUILTIN(F_FxGetParameters)
{
    EffectInstance* fx = Start(result, -1.0, argc, args, argc == 1, "fx_get_parameters() - wrong number of arguments",
                               "fx_get_parameters() - parameter should be an FX object");
    if (fx) EffectInstance_GetParameters(fx, result);
}

BUILTIN(F_FxGetSingleLayer)
{
    EffectInstance* fx = Start(result, 0.0, argc, args, argc == 1, "fx_get_single_layer() - wrong number of arguments",
                               "fx_get_single_layer() - parameter should be an FX object");
    if (!fx) return;
    // Starting from undefined lets a missing member be told apart from a stored false; both end up
    // as 0.
    RValue flag = RValue_Undefined();
    EffectInstance_GetMember(fx, kSingleLayer, &flag);
    // The flag is converted before it is freed, because a member read may hold a reference.
    const bool single = RValue_GetKind(&flag) != KIND_UNDEFINED && RValue_ToBool(&flag);
    RValue_Free(&flag);
    RValue_SetReal(result, single ? 1.0 : 0.0);
}

// Every value from the third argument on is kept: one as itself, more as an array of copies.
BUILTIN(F_FxSetParameter)
{
    EffectInstance* fx = Start(result, -1.0, argc, args, argc >= 3, "fx_set_parameter() - wrong number of arguments",
                               "fx_set_parameter() - first parameter should be an FX object");
    if (!fx) return;
    const char* name = Arg_GetString(args, 1);
    if (argc == 3) {
        // The setters never write result again, so a script receives -1 even when the value was
        // stored.
        EffectInstance_SetParameter(fx, name, &args[2]);
        return;
    }
    // With argc 5, args[2] to args[4] become items 0 to 2 of a three-item array. The kind is set
    // only after the pointer, so the value is not marked as an array before it has one.
    RValue values = RValue_Undefined();
    values.pArray = Array_Create();
    values.kind = KIND_ARRAY;
    if (Array_Grow(values.pArray, argc - 2)) {
        // The scope is opened on the array before the first copy and lasts through the final one,
        // so all element writes happen inside it.
        GCWriteTargetScope target(values.pArray);
        for (int k = 2; k < argc; ++k) RValue_CopyConstruct(&values.pArray->items[k - 2], &args[k]);
    }
    EffectInstance_SetParameter(fx, name, &values);
    // Drops the local hold on the array, which must last until SetParameter has read it.
    RValue_Free(&values);
}

BUILTIN(F_FxSetParameters)
{
    EffectInstance* fx = Start(result, -1.0, argc, args, argc == 2, "fx_set_parameters() - wrong number of arguments",
                               "fx_set_parameters() - first parameter should be an FX object");
    if (!fx) return;
    // The kind is tested before the pointer is read, and an object value with a null pointer is
    // refused as well.
    if (RValue_GetKind(&args[1]) != KIND_OBJECT || !args[1].pObj)
        return VM_Error("fx_set_parameters() - second parameter should be a parameter struct");
    EffectInstance_SetParameters(fx, &args[1]);
}

BUILTIN(F_FxSetSingleLayer)
{
    EffectInstance* fx = Start(result, -1.0, argc, args, argc == 2, "fx_set_single_layer() - wrong number of arguments",
                               "fx_set_single_layer() - first parameter should be an FX object");
    if (!fx) return;
    const uint8_t single = Arg_GetBool(args, 1) ? 1 : 0;
    EffectInstance_SetParamValues(fx, kSingleLayer, 3, 1, &single);
}

// fx_set_parameter has count -1 because it takes any number of values; its own argc >= 3 test sets
// the minimum.
const BuiltinFunctionRow kFxRows[] = {
    {"fx_create", 1, F_FxCreate, BuiltinWhen::NewFormat},
    {"fx_get_name", 1, F_FxGetName, BuiltinWhen::NewFormat},
    {"fx_get_parameter_names", 1, F_FxGetParameterNames, BuiltinWhen::NewFormat},
    {"fx_get_parameter", 2, F_FxGetParameter, BuiltinWhen::NewFormat},
    {"fx_get_parameters", 1, F_FxGetParameters, BuiltinWhen::NewFormat},
    {"fx_get_single_layer", 1, F_FxGetSingleLayer, BuiltinWhen::NewFormat},
    {"fx_set_parameter", -1, F_FxSetParameter, BuiltinWhen::NewFormat},
    {"fx_set_parameters", 2, F_FxSetParameters, BuiltinWhen::NewFormat},
    {"fx_set_single_layer", 2, F_FxSetSingleLayer, BuiltinWhen::NewFormat},
};

}  // namespace

void Fx_AddRows() { Function_AddTable(kFxRows); }
