/*
 * Script built-ins that write one vertex element each, such as a position or a colour, into a
 * buffer opened with vertex_begin. Macros generate a validating and a fast routine per writer;
 * both turn the script arguments into raw bytes first. The validating path finds the matching
 * element in the buffer's format, tracks the written ones in writtenMask and advances once the
 * vertex is complete. The fast path merely appends the bytes, so there the order of calls alone
 * decides the layout. VertexWriters_Variants exposes the pairs for the release-mode switch.
 */
#include "runner/Function/Function_VertexWriters.h"

#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"

#include <iterator>

namespace {

// Named writers match usage and type; the floatN and ubyte4 writers match the type alone.
constexpr int kAnyUsage = 0;

// Describes what a writer fills: usage and type select the format element, type also fixes the
// number of bytes, and name appears in the out-of-order warning.
struct Element {
    const char* name;
    int usage;
    int type;
};

constexpr Element kPosition{"vertex_position", VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2};
constexpr Element kPosition3D{"vertex_position_3d", VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT3};
constexpr Element kColour{"vertex_colour", VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR};
constexpr Element kColor{"vertex_color", VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR};
// Targets the same elements as vertex_colour; the two differ in how the 32-bit word is made.
constexpr Element kArgb{"vertex_argb", VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR};
constexpr Element kTexcoord{"vertex_texcoord", VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2};
constexpr Element kNormal{"vertex_normal", VERTEX_USAGE_NORMAL, VERTEX_TYPE_FLOAT3};
// From here on the type alone decides, so vertex_float2 can fill a position or a texture
// coordinate, whichever FLOAT2 element is first still unwritten.
constexpr Element kFloat1{"vertex_float1", kAnyUsage, VERTEX_TYPE_FLOAT1};
constexpr Element kFloat2{"vertex_float2", kAnyUsage, VERTEX_TYPE_FLOAT2};
constexpr Element kFloat3{"vertex_float3", kAnyUsage, VERTEX_TYPE_FLOAT3};
constexpr Element kFloat4{"vertex_float4", kAnyUsage, VERTEX_TYPE_FLOAT4};
constexpr Element kUbyte4{"vertex_ubyte4", kAnyUsage, VERTEX_TYPE_UBYTE4};

// Writes one element of the current vertex. Take a format of FLOAT2 position, colour and FLOAT2
// texcoord with order bits 1, 2 and 4, 20 bytes in all: the three writers raise writtenMask to 1,
// 3 and 7, and at 7 the mask is cleared and the buffer advances by 20 bytes. The result is 0
// whether or not the write succeeds.
void Validating(const Element& e, int argc, int expected, RValue* args, RValue* result, const void* bytes)
{
    RValue_SetReal(result, 0);
    if (argc != expected) {
        VM_Error("%s", "VERTEX BUILDER: Illegal argument count");
        return;
    }
    VertexBuffer* vb = VertexBuffer_Get(CountedArgs(argc, args).Int32(0));
    if (!vb || vb->frozen) {
        VM_Error("%s", "VERTEX BUILDER: Illegal vertex buffer specified.");
        return;
    }
    if (vb->writingFormat == -1) {
        VM_Error("%s", "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return;
    }
    const VertexFormat* format = VertexFormat_Find(vb->writingFormat);
    if (!format) {
        VM_Error("%s", "VERTEX BUILDER: vertex format invalid\n\n");
        return;
    }
    // Room is made for the whole vertex at its first element. A non-zero mask means that has
    // already happened, so later elements need no further reservation.
    if (vb->writtenMask == 0 && !vb->Reserve(uint32_t(format->byteSize))) {
        g_ReleaseLog->Output("VERTEX BUILDER: vertex buffer cannot grow\n");
        return;
    }
    const VertexElement* found = nullptr;
    bool matched = false;
    // Takes the first matching element not yet written, so with two texcoords in the format a
    // second vertex_texcoord call fills the second one. If the loop ends without a find, matched
    // tells a format whose matching elements are all taken from one that lacks the type.
    for (const VertexElement& el : format->elements) {
        if (el.type != e.type || (e.usage != kAnyUsage && el.usage != e.usage)) continue;
        matched = true;
        if (!(vb->writtenMask & uint32_t(el.orderBit))) {
            found = &el;
            break;
        }
    }
    if (!found) {
        VM_Error("%s", matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                               : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return;
    }
    const uint32_t bit = uint32_t(found->orderBit);
    vb->writtenMask |= bit;
    // One warning per earlier element still missing: writing bit 4 when only bit 1 is set warns
    // once, for bit 2. The write goes ahead regardless. Type-only writers are exempt.
    if (e.usage != kAnyUsage)
        for (uint32_t lower = 1; lower < bit; lower <<= 1)
            if (!(vb->writtenMask & lower))
                g_ReleaseLog->Output("warning - %s - vertex buffer is being filled out of order, should be filled in "
                                     "same order as format declaration\n",
                                     e.name);
    // The element's own offset inside the vertex decides where the bytes land, so out-of-order
    // calls still produce the declared layout. The source must hold at least the size of e.type.
    std::memcpy(vb->data + vb->WritePos() + found->offset, bytes, size_t(VertexElement_Size(e.type)));
    // Clearing the mask makes the next write count as the start of a new vertex, which triggers
    // the reservation above again.
    if (vb->writtenMask == format->orderMask) {
        vb->writtenMask = 0;
        vb->Advance(uint32_t(vb->elementCount), uint32_t(format->byteSize));
    }
}

// Looks at neither the format nor writtenMask, so a script must write the elements in declaration
// order for the vertex to come out right. No result is written.
void Fast(int argc, RValue* args, const void* bytes, int type)
{
    const int buffer = CountedArgs(argc, args).Int32(0);
    // Turns the runtime size into a template argument, giving each append a fixed length. A type
    // of any other size appends nothing.
    switch (VertexElement_Size(type)) {
    case 4: VertexBuffer_Append<4>(buffer, bytes); break;
    case 8: VertexBuffer_Append<8>(buffer, bytes); break;
    case 12: VertexBuffer_Append<12>(buffer, bytes); break;
    case 16: VertexBuffer_Append<16>(buffer, bytes); break;
    default: break;
    }
}

// The element's bytes from the arguments after the buffer.
struct Floats {
    // Four floats cover the largest writer, vertex_float4. Values not read stay zero.
    float v[4] = {0, 0, 0, 0};
    Floats(int argc, RValue* args, int n)
    {
        const CountedArgs a(argc, args);
        // Argument 0 is the buffer, so the values start at 1.
        for (int i = 0; i < n; ++i) v[i] = float(a.Float(1 + i));
    }
};

// Combines a colour and a separate alpha into the stored word.
uint32_t ColourOf(int argc, RValue* args)
{
    const CountedArgs a(argc, args);
    return VertexBuffer_ColourWord(a.UInt32(1), a.Float(2));
}

// The script's value is used as the word unchanged, with its alpha already included.
uint32_t ArgbOf(int argc, RValue* args) { return CountedArgs(argc, args).UInt32(1); }

// Packs four values, the first in the lowest byte: 1, 2, 3, 4 give 0x04030201. Each is cut to its
// low 8 bits, so 257 is stored as 1.
uint32_t Ubyte4Of(int argc, RValue* args)
{
    const CountedArgs a(argc, args);
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= (a.UInt32(1 + i) & 0xFF) << (8 * i);
    return w;
}

}  // namespace

// Defines the validating built-in and its Fast twin for n floats; the script passes n + 1
// arguments. With a wrong count the validating one builds Floats with n = 0, so missing arguments
// are not read before Validating reports the error. The temporary Floats lives until the call
// ends, which keeps the pointer to v valid.
#define FLOAT_WRITERS(stem, element, n)                                                       \
    BUILTIN(F_##stem) { Validating(element, argc, n + 1, args, result, Floats(argc, args, argc == n + 1 ? n : 0).v); } \
    BUILTIN(F_##stem##Fast) { Fast(argc, args, Floats(argc, args, n).v, element.type); }

FLOAT_WRITERS(VertexPosition, kPosition, 2)
FLOAT_WRITERS(VertexPosition3D, kPosition3D, 3)
FLOAT_WRITERS(VertexTexcoord, kTexcoord, 2)
FLOAT_WRITERS(VertexNormal, kNormal, 3)
FLOAT_WRITERS(VertexFloat1, kFloat1, 1)
FLOAT_WRITERS(VertexFloat2, kFloat2, 2)
FLOAT_WRITERS(VertexFloat3, kFloat3, 3)
FLOAT_WRITERS(VertexFloat4, kFloat4, 4)

// Writers of one 32-bit word; the validating one reads it only when the count is right.
#define WORD_WRITERS(stem, element, n, wordOf)                                                 \
    BUILTIN(F_##stem)                                                                          \
    {                                                                                          \
        const uint32_t w = argc == n + 1 ? wordOf(argc, args) : 0;                             \
        Validating(element, argc, n + 1, args, result, &w);                                    \
    }                                                                                          \
    BUILTIN(F_##stem##Fast)                                                                    \
    {                                                                                          \
        const uint32_t w = wordOf(argc, args);                                                 \
        Fast(argc, args, &w, element.type);                                                    \
    }

WORD_WRITERS(VertexColour, kColour, 2, ColourOf)
WORD_WRITERS(VertexColor, kColor, 2, ColourOf)
WORD_WRITERS(VertexArgb, kArgb, 1, ArgbOf)
WORD_WRITERS(VertexUbyte4, kUbyte4, 4, Ubyte4Of)

const VertexBuiltinVariants* VertexWriters_Variants(size_t* count)
{
    // Static, so the returned pointer stays valid after the call. A new writer needs an entry here
    // as well as a row in kVertexWriterRows under the same name, or release mode keeps its
    // validating routine.
    static const VertexBuiltinVariants kVariants[] = {
        {"vertex_position", F_VertexPosition, F_VertexPositionFast},
        {"vertex_position_3d", F_VertexPosition3D, F_VertexPosition3DFast},
        {"vertex_colour", F_VertexColour, F_VertexColourFast},
        {"vertex_color", F_VertexColor, F_VertexColorFast},
        {"vertex_argb", F_VertexArgb, F_VertexArgbFast},
        {"vertex_texcoord", F_VertexTexcoord, F_VertexTexcoordFast},
        {"vertex_normal", F_VertexNormal, F_VertexNormalFast},
        {"vertex_float1", F_VertexFloat1, F_VertexFloat1Fast},
        {"vertex_float2", F_VertexFloat2, F_VertexFloat2Fast},
        {"vertex_float3", F_VertexFloat3, F_VertexFloat3Fast},
        {"vertex_float4", F_VertexFloat4, F_VertexFloat4Fast},
        {"vertex_ubyte4", F_VertexUbyte4, F_VertexUbyte4Fast},
    };
    *count = std::size(kVariants);
    return kVariants;
}

// Registered validating; the release switch swaps in the fast variants.
static const BuiltinFunctionRow kVertexWriterRows[] = {
    {"vertex_position", 3, F_VertexPosition},
    {"vertex_position_3d", 4, F_VertexPosition3D},
    {"vertex_colour", 3, F_VertexColour},
    {"vertex_color", 3, F_VertexColor},
    {"vertex_argb", 2, F_VertexArgb},
    {"vertex_texcoord", 3, F_VertexTexcoord},
    {"vertex_normal", 4, F_VertexNormal},
    {"vertex_float1", 2, F_VertexFloat1},
    {"vertex_float2", 3, F_VertexFloat2},
    {"vertex_float3", 4, F_VertexFloat3},
    {"vertex_float4", 5, F_VertexFloat4},
    {"vertex_ubyte4", 5, F_VertexUbyte4},
};

// Called by VertexBuffer_Register between its own two tables, which gives the writers their place
// in the group's order.
void VertexWriters_AddRows() { Function_AddTable(kVertexWriterRows); }
