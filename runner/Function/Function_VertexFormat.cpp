/*
 * Script built-ins that assemble a vertex format one element at a time. vertex_format_begin opens
 * a format, the add calls append elements to it, and vertex_format_end closes it and returns its
 * id. The open format is shared state behind the VertexFormat_ calls, and there is one at a time,
 * which is why the adders take no format argument. The adders all pass through AddNamed, which
 * turns a refusal into a script error.
 */
#include "runner/Function/Function_VertexFormat.h"

#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Code/ScriptError.h"

namespace {

// The named adders report with their own name; the shared spellings share the routine.
void AddNamed(const char* name, int type, int usage)
{
    // Tells the two refusals apart: set when the format has no room left, still false when no
    // format is open.
    bool full = false;
    if (VertexFormat_Add(type, usage, &full)) return;
    if (full)
        VM_Error("%s(): Too many elements", name);
    else
        VM_Error("%s(): haven't started a new format.", name);
}

}  // namespace

BUILTIN(F_VertexFormatBegin)
{
    // Stays -1 on success as well; the format's id comes from vertex_format_end.
    RValue_SetReal(result, -1);
    if (argc != 0) {
        VM_Error("%s", "vertex_format_begin(): Illegal argument count");
        return;
    }
    if (!VertexFormat_Begin())
        VM_Error("%s", "vertex_format_begin(): Can't start a new format, still creating another one.");
}

BUILTIN(F_VertexFormatDelete) { VertexFormat_Delete(CountedArgs(argc, args).UInt32(0)); }

BUILTIN(F_VertexFormatEnd)
{
    // An id of -1 means there was no open format; the script error is then raised without writing
    // a result.
    const int id = VertexFormat_End();
    if (id == -1) {
        VM_Error("%s", "vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    RValue_SetReal(result, id);
}

BUILTIN(F_VertexFormatAddPosition)
{
    AddNamed("vertex_format_add_position", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
}
BUILTIN(F_VertexFormatAddPosition3D)
{
    AddNamed("vertex_format_add_position_3d", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION);
}
BUILTIN(F_VertexFormatAddColour) { AddNamed("vertex_format_add_colour", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR); }
BUILTIN(F_VertexFormatAddNormal) { AddNamed("vertex_format_add_normal", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL); }
// Both script spellings lead here, so an error names vertex_format_add_textcoord even if the
// script called vertex_format_add_texcoord.
BUILTIN(F_VertexFormatAddTexcoord)
{
    AddNamed("vertex_format_add_textcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD);
}

BUILTIN(F_VertexFormatAddCustom)
{
    const CountedArgs a(argc, args);
    const int32_t type = a.Int32(0);
    int32_t usage = a.Int32(1);
    // Both range tests rely on the type and usage constants being consecutive. They run before
    // AddNamed, so a bad value leaves the open format unchanged.
    if (type < VERTEX_TYPE_FLOAT1 || type > VERTEX_TYPE_UBYTE4) {
        VM_Error("%s", "vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < VERTEX_USAGE_POSITION || usage > VERTEX_USAGE_LAST) {
        VM_Error("%s", "vertex_format_add_custom(): illegal usage");
        return;
    }
    // Blend weights and indices travel as texture coordinates.
    if (usage == VERTEX_USAGE_BLENDWEIGHT || usage == VERTEX_USAGE_BLENDINDICES) usage = VERTEX_USAGE_TEXCOORD;
    AddNamed("vertex_format_add_custom", type, usage);
}

// The color and texcoord rows are aliases that share a routine with their neighbours. The custom
// adder is the one adder with arguments, a type and a usage.
static const BuiltinFunctionRow kVertexFormatRows[] = {
    {"vertex_format_begin", 0, F_VertexFormatBegin},
    {"vertex_format_delete", 1, F_VertexFormatDelete},
    {"vertex_format_end", 0, F_VertexFormatEnd},
    {"vertex_format_add_position", 0, F_VertexFormatAddPosition},
    {"vertex_format_add_position_3d", 0, F_VertexFormatAddPosition3D},
    {"vertex_format_add_colour", 0, F_VertexFormatAddColour},
    {"vertex_format_add_color", 0, F_VertexFormatAddColour},
    {"vertex_format_add_normal", 0, F_VertexFormatAddNormal},
    {"vertex_format_add_textcoord", 0, F_VertexFormatAddTexcoord},
    {"vertex_format_add_texcoord", 0, F_VertexFormatAddTexcoord},
    {"vertex_format_add_custom", 2, F_VertexFormatAddCustom},
};

void InitVertexFormatFunctions() { Function_AddTable(kVertexFormatRows); }
