#pragma once
// The vertex writers and the two other built-ins with a release-mode variant, each as a
// (validating, fast) pair in the order the release switch re-registers them.
#include "runner/Object/ScriptRef.h"

#include <cstddef>

struct VertexBuiltinVariants {
    const char* name;
    BuiltinRoutine validating;
    BuiltinRoutine fast;
};

// Defined with the other vertex-buffer built-ins.
void F_VertexSubmit(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VertexSubmitFast(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VertexFreeze(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VertexFreezeFast(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

const VertexBuiltinVariants* VertexBuffer_Variants(size_t* count);
