#include "runner/Function/Function_VertexFormat.h"

#include "runner/Function/Function_Registry.h"

// Rows without a routine raise "not implemented: <name>" until their area is built.

static const BuiltinFunctionRow kVertexFormatRows[] = {
    {"vertex_format_begin", 0, nullptr},
    {"vertex_format_delete", 1, nullptr},
    {"vertex_format_end", 0, nullptr},
    {"vertex_format_add_position", 0, nullptr},
    {"vertex_format_add_position_3d", 0, nullptr},
    {"vertex_format_add_colour", 0, nullptr},
    {"vertex_format_add_color", 0, nullptr},
    {"vertex_format_add_normal", 0, nullptr},
    {"vertex_format_add_textcoord", 0, nullptr},
    {"vertex_format_add_texcoord", 0, nullptr},
    {"vertex_format_add_custom", 2, nullptr},
};

void InitVertexFormatFunctions() { Function_AddTable(kVertexFormatRows); }
