#pragma once
// User vertex formats: ordered elements (component type and usage) that vertex buffers, the
// vertex builder and the shaders' layout maker find by id. Ids carry kVertexFormat_User, so they
// never meet the built-in formats, whose ids are their byte sizes.
#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

enum VertexElementType : int {
    VERTEX_TYPE_FLOAT1 = 1,
    VERTEX_TYPE_FLOAT2 = 2,
    VERTEX_TYPE_FLOAT3 = 3,
    VERTEX_TYPE_FLOAT4 = 4,
    VERTEX_TYPE_COLOUR = 5,
    VERTEX_TYPE_UBYTE4 = 6,
};

enum VertexUsage : int {
    VERTEX_USAGE_POSITION = 1,
    VERTEX_USAGE_COLOUR = 2,
    VERTEX_USAGE_NORMAL = 3,
    VERTEX_USAGE_TEXCOORD = 4,
    VERTEX_USAGE_BLENDWEIGHT = 5,
    VERTEX_USAGE_BLENDINDICES = 6,
    VERTEX_USAGE_LAST = 14,
};

constexpr int kVertexFormat_MaxElements = 32;

struct VertexElement {
    int offset = 0;
    int type = 0;
    int usage = 0;
    int orderBit = 0;
};

struct VertexFormat {
    int id = 0;
    std::vector<VertexElement> elements;
    uint32_t orderMask = 0;
    int byteSize = 0;
    uint32_t usageMask = 0;
    std::vector<GfxInputElementDesc> inputElements;  // one per element, made at the end
};

// Bytes of an element type; 0 outside 1..6.
int VertexElement_Size(int type);
GfxFormat VertexElement_Format(int type);
// The semantic name of a usage ("INVALID" outside the table).
const char* VertexUsage_Name(int usage);

// Makes the table (before main, with the other engine tables).
void VertexFormat_MakeMap();
VertexFormat* VertexFormat_Find(int id);
inline bool VertexFormat_HasPositionAndColour(uint32_t usageMask) { return (usageMask & 6) == 6; }
void VertexFormat_FreeAll();

// The builder behind the built-ins. Begin fails while a format is open; Add fails with no open
// format (false) or after 32 elements (*full set); End answers -1 with no open format.
bool VertexFormat_Begin();
bool VertexFormat_Add(int type, int usage, bool* full);
int VertexFormat_End();
void VertexFormat_Delete(uint32_t id);
