#pragma once
// The vertex writers (vertex_position through vertex_ubyte4), each with a validating variant and
// a fast one that release mode swaps in.
#include "runner/Object/ScriptRef.h"

#include <cstddef>

struct VertexBuiltinVariants {
    const char* name;
    BuiltinRoutine validating;
    BuiltinRoutine fast;
};

// The writers as (validating, fast) pairs in the order the release switch re-registers them.
const VertexBuiltinVariants* VertexWriters_Variants(size_t* count);
// Registers the writers, validating, in their place among the vertex-buffer rows.
void VertexWriters_AddRows();
