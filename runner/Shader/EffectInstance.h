#pragma once
// A layer's effect value: an EffectInstance owning its host. A filter's host is a FilterHost,
// whose native methods run the filter's shader around the layer's drawing; an effect's host is
// the struct its constructor script made. Parameter values live as members of the host.
#include <cstdint>
#include <vector>

#include "runner/Object/ObjectBase.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Shader/EffectInfo.h"

struct CShader;

// The handles a filter reads its effect uniforms through, in this order.
enum FilterUniform : int {
    FILTER_U_VTIME,
    FILTER_U_PTIME,
    FILTER_U_SURFACE_DIMENSIONS,
    FILTER_U_SURFACE_TEXEL_SIZE,
    FILTER_U_CAM_OFFSET,
    FILTER_U_PREMULTIPLY_ALPHA,
    FILTER_U_COUNT,
};

class FilterHost final : public QBObjectBase {
public:
    // Enters the object table; its methods become members.
    FilterHost(CShader* shader, EffectInfoRef info);

    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;

    CShader* shader;
    EffectInfoRef info;
    int32_t tempSurface = -1;
    // Microseconds; the start is -1 until the first step.
    int64_t startTime = -1;
    int64_t elapsed = 0;
    int uniforms[FILTER_U_COUNT] = {-1, -1, -1, -1, -1, -1};
    // One entry per parameter: its uniform (a sampler's bind point) and, for samplers, the
    // "%sDimensions" and "%sTexelSize" uniforms.
    std::vector<int> paramHandles, dimensionHandles, texelSizeHandles;
};

class EffectInstance final : public QBObjectBase {
public:
    EffectInstance(QBObjectBase* host, EffectInfoRef info);

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;
    void ClearWeakRefs() override;

    QBObjectBase* host;
    EffectInfoRef info;
    uint32_t serial;
    // The pool frame in which the host last stepped.
    int64_t lastStepFrame = -1;
};

// Null when the program (constructor script or shader) does not exist or the kind is unknown.
EffectInstance* EffectInstance_Create(const char* effectName);
void EffectInstance_InitParams(EffectInstance* instance);
// Values of the room data's layer parameter types (1 floats, 2 words, 3 bytes, 4 names).
void EffectInstance_SetParamValues(EffectInstance* instance, const char* name, int32_t type, int32_t count,
                                   const void* values);

bool RValue_IsEffectInstance(const RValue* value);
EffectInstance* EffectInstance_FromValue(const RValue* value);
// The host, or null.
QBObjectBase* EffectInstance_GetFilterHost(const RValue* value);

// What the fx built-ins ask of an instance.
void EffectInstance_GetParameterNames(EffectInstance* instance, RValue* out);
// The host's member for a declared parameter; out is untouched otherwise.
void EffectInstance_GetParameter(EffectInstance* instance, const char* name, RValue* out);
void EffectInstance_GetParameters(EffectInstance* instance, RValue* out);
// False, changing nothing, for an undeclared name.
bool EffectInstance_SetParameter(EffectInstance* instance, const char* name, const RValue* value);
void EffectInstance_SetParameters(EffectInstance* instance, const RValue* source);
void EffectInstance_GetMember(EffectInstance* instance, const char* name, RValue* out);

// Calls the host's member of that name with self = the host, when it is a method.
void FilterHost_CallEvent(QBObjectBase* host, const char* method, int argc, RValue* args);

// An unbound method object over a native routine.
QBObjectBase* Effect_NativeMethod(BuiltinRoutine routine);
// The filter's native methods, set on each host (FilterHost.cpp).
void FilterHost_AddMethods(FilterHost* host);
