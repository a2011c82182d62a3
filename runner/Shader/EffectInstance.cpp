/*
 * Builds a layer's effect value and moves parameter values in and out of it. EffectInstance_Create
 * takes a description, gets a host for it (a FilterHost around a shader, or a struct built by a
 * constructor script) and writes the default values as members of that host. The getters and
 * setters afterwards work on those members, mostly limited to names the description declares, and
 * FilterHost_CallEvent runs the host's methods by name. The instance refers to its host through a
 * plain field, so it reports the host to the collector itself, and the field can become null.
 */
#include "runner/Shader/EffectInstance.h"

#include <cstring>
#include <limits>

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Shader.h"
#include "runner/Object/Instance.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/StructSetters.h"
#include "runner/Script/Script_Main.h"
#include "runner/Shader/EffectsManager.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Variable/Variable_Access.h"

namespace {

constexpr uint32_t kMemberFlags = MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

uint32_t s_nextSerial = 0;
QBObjectBase* s_parameterPrototype = nullptr;

// Counts from 0 to 2147483647 and then starts again at 0, so a serial fits a signed 32-bit
// integer. After a wrap, numbers can repeat.
uint32_t NextSerial()
{
    const uint32_t serial = s_nextSerial;
    s_nextSerial = serial >= uint32_t(std::numeric_limits<int32_t>::max()) ? 0 : serial + 1;
    return serial;
}

// The caller owns the returned value: StoreParam frees its array after storing it, and
// EffectInstance_GetParameterNames hands its array to the output. A length of 0 leaves the array
// without items.
RValue NewArray(int32_t length)
{
    RefDynamicArrayOfRValue* array = Array_Create();
    array->owner = 0;
    RValue out = RValue_Undefined();
    out.pArray = array;
    out.kind = KIND_ARRAY;
    if (length > 0) Array_Grow(array, length);
    return out;
}

// A null or empty name gives -1 without a lookup.
int32_t SpriteIndex(const char* name) { return name && *name ? Sprite_Find(name) : -1; }

// One value of the description's type: float a number, int and bool 32-bit integers, a
// sampler the named sprite's index.
RValue ParamValue(int32_t type, double number, const char* name)
{
    switch (type) {
    case EFFECT_PARAM_FLOAT: return RValue_Real(number);
    case EFFECT_PARAM_INT: return RValue_Int32(int32_t(number));
    case EFFECT_PARAM_BOOL: return RValue_Int32(number != 0.0 ? 1 : 0);
    case EFFECT_PARAM_SAMPLER: return RValue_Int32(SpriteIndex(name));
    default: return RValue_Undefined();
    }
}

// A single value for a count below 2, else an array of them.
template <class ValueAt>
void StoreParam(QBObjectBase* host, const char* name, int64_t count, ValueAt valueAt)
{
    if (count < 2) {
        // A count of 0 stores undefined, so the member exists on the host even without a value.
        RValue v = count == 1 ? valueAt(0) : RValue_Undefined();
        Struct_SetValue(host, name, &v, kMemberFlags);
        return;
    }
    RValue array = NewArray(int32_t(count));
    {
        // The block ends this scope before the finished array is handed to the struct.
        GCWriteTargetScope target(array.pArray);
        for (int64_t k = 0; k < count; ++k) array.pArray->items[k] = valueAt(k);
    }
    Struct_SetValue(host, name, &array, kMemberFlags);
    RValue_Free(&array);
}

// The parameter's type as the room data numbers it, in the description's numbering.
int32_t TypeOfLayerParam(int32_t type)
{
    // The two numberings agree from 1 to 4, but the switch keeps stored room data independent of
    // the enum's values.
    switch (type) {
    case 1: return EFFECT_PARAM_FLOAT;
    case 2: return EFFECT_PARAM_INT;
    case 3: return EFFECT_PARAM_BOOL;
    case 4: return EFFECT_PARAM_SAMPLER;
    default: return EFFECT_PARAM_UNKNOWN;
    }
}

// Looks only at the object itself, not at its prototype. The cell may be found and still hold
// KIND_UNSET, so callers test the kind as well as the pointer.
RValue* OwnMember(QBObjectBase* object, const char* name)
{
    const int32_t id = Variable_FindSlotForName(name);
    return id < 0 ? nullptr : object->FindOwnCell(id);
}

// "@@Dispose@@" of an effect struct: its "cleanup" method, when it has one.
BUILTIN(EffectStruct_Dispose)
{
    if (self) FilterHost_CallEvent(reinterpret_cast<QBObjectBase*>(self), "cleanup", 0, nullptr);
}

// The struct the constructor script builds with the manager's instance as self; null when the
// script is missing.
QBObjectBase* ConstructHost(const EffectInfo& info)
{
    const int32_t script = Script_FindIdByName(info.programName.c_str());
    int32_t construct = -1;
    if (script < 0 || !Function_FindByName("@@NewKSLObject@@", &construct) || construct < 0) return nullptr;
    // Serves as both self and other in the constructor call. It is made here if the manager has
    // none yet.
    CInstance* self = EffectsManager_InternalInstance();
    RValue made = RValue_Undefined();
    RValue arg = RValue_Real(script);
    Function_CallByIndex(construct, &made, self, self, 1, &arg);
    // A constructor result that is no object counts as a failure, and EffectInstance_Create then
    // makes no instance.
    QBObjectBase* host = RValue_GetKind(&made) == KIND_OBJECT ? made.pObj : nullptr;
    if (host) Struct_SetObject(host, "@@Dispose@@", Effect_NativeMethod(EffectStruct_Dispose), kMemberFlags);
    RValue_Free(&made);
    return host;
}

}  // namespace

// Makes a new object at each call, so two hosts never share one method object.
QBObjectBase* Effect_NativeMethod(BuiltinRoutine routine)
{
    CScriptRef* method = new CScriptRef(g_DefaultObjectSlotCount, KIND_UNSET);
    method->className = "Function";
    method->getOwnProperty = JS_GetOwnProperty;
    method->builtinRoutine = routine;
    return method;
}

// Looks up the shader's handles once, so that drawing need not search by name. With a null shader
// the handles stay -1.
FilterHost::FilterHost(CShader* s, EffectInfoRef i) : QBObjectBase(0, KIND_UNSET), shader(s), info(std::move(i))
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_FILTER_HOST;
    className = "FilterHost";
    getOwnProperty = JS_GetOwnProperty;
    FilterHost_AddMethods(this);
    if (shader) {
        // The order must match FilterUniform, because u indexes both this table and uniforms.
        static const char* const kNames[FILTER_U_COUNT] = {"cl_vTime", "cl_pTime", "cl_pSurfaceDimensions",
                                                           "cl_pSurfaceTexelSize", "cl_pCamOffset",
                                                           "cl_pPreMultiplyAlpha"};
        for (int u = 0; u < FILTER_U_COUNT; ++u) uniforms[u] = Shader_GetUniform(shader, kNames[u]);
    }
    for (const EffectParam& p : info->params) {
        int handle = -1, dimensions = -1, texelSize = -1;
        // A sampler is bound by index rather than set as a uniform. One called "noise" also looks
        // up the uniforms "noiseDimensions" and "noiseTexelSize".
        if (shader && p.type == EFFECT_PARAM_SAMPLER) {
            handle = Shader_GetSamplerIndex(shader, p.name.c_str());
            dimensions = Shader_GetUniform(shader, (p.name + "Dimensions").c_str());
            texelSize = Shader_GetUniform(shader, (p.name + "TexelSize").c_str());
        } else if (shader) {
            handle = Shader_GetUniform(shader, p.name.c_str());
        }
        // Pushed for each parameter, even as -1, so that entry k of the three lists belongs to
        // info->params[k].
        paramHandles.push_back(handle);
        dimensionHandles.push_back(dimensions);
        texelSizeHandles.push_back(texelSize);
    }
}

// The members are released while the object still exists; after the delete the caller must not
// touch it.
void FilterHost::Free(bool keepMap)
{
    FreeVariables(keepMap, nullptr);
    delete this;
}

// Like Free, but passes on the collector's deferred lists while the members are released.
void FilterHost::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

EffectInstance::EffectInstance(QBObjectBase* h, EffectInfoRef i)
    : QBObjectBase(0, KIND_UNSET), host(h), info(std::move(i)), serial(NextSerial())
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_EFFECT_INSTANCE;
    className = "EffectInstance";
    getOwnProperty = JS_GetOwnProperty;
    // The host is held in a field and not stored as a member, so the collector is told of the new
    // reference here.
    if (host) GC_WriteBarrier(this, host);
}

bool EffectInstance::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    // Pushes the host so that it stays alive as long as the instance is reachable. Without this
    // the collector could free a host that the instance still points to.
    if (host) GC_MarkStackPush(host, false);
    return true;
}

void EffectInstance::Free(bool keepMap)
{
    FreeVariables(keepMap, nullptr);
    delete this;
}

void EffectInstance::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

// Leaves an instance without a host. The parameter functions below test host first and then do
// nothing, so new code that uses host needs the same test.
void EffectInstance::ClearWeakRefs()
{
    QBObjectBase::ClearWeakRefs();
    host = nullptr;
}

EffectInstance* EffectInstance_Create(const char* effectName)
{
    EffectInfoRef info = EffectInfo_Get(effectName);
    if (!info) return nullptr;
    QBObjectBase* host = nullptr;
    if (info->kind == EFFECT_KIND_EFFECT) {
        host = ConstructHost(*info);
    } else if (info->kind == EFFECT_KIND_FILTER) {
        // The index is tested before the host is made, so a missing shader ends in a null result
        // and not in a host without a program.
        const int index = Shader_FindByName(info->programName.c_str());
        if (index >= 0) host = new FilterHost(Shader_Get(index), info);
    }
    if (!host) return nullptr;
    auto* instance = new EffectInstance(host, info);
    // Defaults go in before the instance is returned, so values the caller sets afterwards win.
    // For an effect they also replace members of the same name that the constructor script set.
    EffectInstance_InitParams(instance);
    // Set on the host directly, whether or not the description declares it; the layer set-up may
    // overwrite it later.
    Struct_SetBool(host, "clAffectsSingleLayerOnly", false, kMemberFlags);
    return instance;
}

void EffectInstance_InitParams(EffectInstance* instance)
{
    if (!instance || !instance->host) return;
    for (const EffectParam& p : instance->info->params) {
        // A parameter without defaults is not written, so a value from the constructor script
        // stays.
        if (p.name.empty() || p.defaults.Empty()) continue;
        const int64_t count = p.ValueCount();
        StoreParam(instance->host, p.name.c_str(), count, [&](int64_t k) {
            const size_t at = size_t(k);
            // Only one of the two lists is filled for a given type, and both may be short, hence
            // the range tests. ParamValue ignores the argument that its type does not use.
            return ParamValue(p.type, at < p.defaults.numbers.size() ? p.defaults.numbers[at] : 0.0,
                              at < p.defaults.names.size() ? p.defaults.names[at].c_str() : nullptr);
        });
    }
}

// Does not ask whether the name is declared, unlike EffectInstance_SetParameter, so it can also
// set host members such as "clAffectsSingleLayerOnly".
void EffectInstance_SetParamValues(EffectInstance* instance, const char* name, int32_t type, int32_t count,
                                   const void* values)
{
    // A null values pointer is accepted with a count of 0, which stores undefined.
    if (!instance || !instance->host || !name || count < 0 || (count > 0 && !values)) return;
    const int32_t paramType = TypeOfLayerParam(type);
    StoreParam(instance->host, name, count, [&](int64_t k) {
        // The type decides the width at which values is read: four bytes for floats and words, one
        // for bools, a pointer for names. 32-bit integers pass through double without loss.
        switch (type) {
        case 1: return ParamValue(paramType, static_cast<const float*>(values)[k], nullptr);
        case 2: return ParamValue(paramType, static_cast<const int32_t*>(values)[k], nullptr);
        case 3: return ParamValue(paramType, static_cast<const uint8_t*>(values)[k], nullptr);
        case 4: return ParamValue(paramType, 0.0, static_cast<char* const*>(values)[k]);
        default: return RValue_Undefined();
        }
    });
}

bool RValue_IsEffectInstance(const RValue* value) { return EffectInstance_FromValue(value) != nullptr; }

// The object's kind is checked before the cast, because other structs are KIND_OBJECT values too.
// A layer without an effect holds undefined and gives null.
EffectInstance* EffectInstance_FromValue(const RValue* value)
{
    if (!value || RValue_GetKind(value) != KIND_OBJECT || !value->pObj) return nullptr;
    QBObjectBase* object = value->pObj;
    return object->kind == OBJECT_KIND_EFFECT_INSTANCE ? static_cast<EffectInstance*>(object) : nullptr;
}

QBObjectBase* EffectInstance_GetFilterHost(const RValue* value)
{
    EffectInstance* instance = EffectInstance_FromValue(value);
    return instance ? instance->host : nullptr;
}

void EffectInstance_GetParameterNames(EffectInstance* instance, RValue* out)
{
    // The output's old value is released before it is overwritten, so out must hold an initialised
    // value.
    RValue_Free(out);
    const std::vector<EffectParam>& params = instance->info->params;
    *out = NewArray(int32_t(params.size()));
    GCWriteTargetScope target(out->pArray);
    for (size_t k = 0; k < params.size(); ++k) RValue_SetString(&out->pArray->items[k], params[k].name.c_str());
}

void EffectInstance_GetParameter(EffectInstance* instance, const char* name, RValue* out)
{
    if (!instance->host || !instance->info->FindParam(name)) return;
    EffectInstance_GetMember(instance, name, out);
}

void EffectInstance_GetParameters(EffectInstance* instance, RValue* out)
{
    // The struct is made before the host is tested, so the caller gets an empty struct, not an
    // untouched output, when there is no host.
    QBObjectBase* made = VM_NewStruct(out);
    // The prototype lives in the engine's container; one no longer there went with an earlier game.
    if (s_parameterPrototype && !(g_ObjectContainer && g_ObjectContainer->objects.Find(s_parameterPrototype)))
        s_parameterPrototype = nullptr;
    QBObjectBase::InitEngineClass(made, &s_parameterPrototype, "EffectParameterObject", "[[EffectParameterObject]]",
                                  nullptr, 0);
    if (!instance->host) return;
    for (const EffectParam& p : instance->info->params)
        if (const RValue* cell = OwnMember(instance->host, p.name.c_str()); cell && RValue_GetKind(cell) != KIND_UNSET)
            Struct_SetValue(made, p.name.c_str(), cell, kMemberFlags);
}

bool EffectInstance_SetParameter(EffectInstance* instance, const char* name, const RValue* value)
{
    if (!instance->host || !instance->info->FindParam(name)) return false;
    // The value is stored as given, with no conversion to the declared type.
    Struct_SetValue(instance->host, name, value, kMemberFlags);
    return true;
}

void EffectInstance_SetParameters(EffectInstance* instance, const RValue* source)
{
    if (!instance->host || RValue_GetKind(source) != KIND_OBJECT || !source->pObj) return;
    // The loop follows the declared parameters: other members of the source are ignored, and
    // parameters the source lacks keep their values.
    for (const EffectParam& p : instance->info->params)
        if (const RValue* cell = OwnMember(source->pObj, p.name.c_str()); cell && RValue_GetKind(cell) != KIND_UNSET)
            Struct_SetValue(instance->host, p.name.c_str(), cell, kMemberFlags);
}

// Reads any own member of the host, declared or not; EffectInstance_GetParameter adds the check
// for declared names.
void EffectInstance_GetMember(EffectInstance* instance, const char* name, RValue* out)
{
    if (!instance->host || !name) return;
    const RValue* cell = OwnMember(instance->host, name);
    if (!cell || RValue_GetKind(cell) == KIND_UNSET) return;
    // The old value is released only once a cell has been found, which keeps out untouched on the
    // early returns.
    RValue_Free(out);
    RValue_CopyConstruct(out, cell);
}

// A host without the method is no error: an unknown name, an unset member or a value that cannot
// be called ends the call quietly.
void FilterHost_CallEvent(QBObjectBase* host, const char* method, int argc, RValue* args)
{
    if (!host || !method) return;
    const int32_t id = Variable_FindSlotForName(method);
    if (id < 0) return;
    // Own members first, then the prototype's; a lookup must not add the name to the host.
    const RValue* member = host->FindOwnCell(id);
    // Goes one level up only; the prototype's own prototype is not searched.
    if ((!member || RValue_GetKind(member) == KIND_UNSET) && host->prototype) member = host->prototype->FindOwnCell(id);
    if (!member || !JS_IsCallable(member)) return;
    // The method may replace the member while it runs: the call holds its own reference.
    struct Held {
        // The destructor releases both the callee and the method's result, which nobody reads.
        RValue value = RValue_Undefined();
        ~Held() { RValue_Free(&value); }
    } callee, ignored;
    RValue_CopyConstruct(&callee.value, member);
    CInstance* self = reinterpret_cast<CInstance*>(host);
    // The arguments lie in one array, while the call wants a pointer to each.
    ArgumentPointers pointers(args, argc);
    VM_CallMethod(self, self, &ignored.value, argc, &callee.value, pointers.Get());
}
