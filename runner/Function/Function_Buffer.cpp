/*
 * Puts script-level buffer calls onto the buffer table and the IBuffer objects in it. A routine
 * takes a slot number from its arguments, turns it into an IBuffer with Buffer_Get, and passes the
 * remaining arguments to one of its methods. VM_Error can return while errors are suppressed, so
 * failure paths return straight after it, and many routines store their failure answer first.
 * Routines that make a buffer answer with its slot number. InitBufferFunctions registers the rows
 * in three tables, with the surface and vertex-buffer rows between them, because the group's order
 * is fixed.
 */
#include "runner/Function/Function_Buffer.h"

#include <algorithm>

#include "runner/Buffer/Buffer_Async.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_BufferVertex.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Surface.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Support_Buffer.h"

namespace {
// The buffer the argument names; a missing one raises "Illegal Buffer Index %d" (null only while
// errors are suppressed).
IBuffer* BufferArg(RValue* args, int index)
{
    // The number is read once and kept, so the message shows the same id that was looked up.
    const int32_t id = Arg_GetInt32(args, index);
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer) VM_Error("Illegal Buffer Index %d", id);
    return buffer;
}

// The query built-ins' rule: numbers, numeric strings, integers and Booleans name a slot;
// anything else names none, and nothing raises.
IBuffer* BufferOfValue(const RValue* v)
{
    // Every accepted kind becomes a double first, so one conversion at the end gives the slot. The
    // string "3" parses to 3.0 and looks up slot 3, while text that doesn't parse leaves through
    // the failed flag with null.
    double index;
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: index = v->val; break;
    case KIND_INT32: index = v->v32; break;
    case KIND_INT64: index = static_cast<double>(v->v64); break;
    case KIND_STRING: {
        bool failed = false;
        index = String_ParseReal(RValue_StringText(v), false, &failed);
        if (failed) return nullptr;
        break;
    }
    default: return nullptr;
    }
    return Buffer_Get(Double_ToInt32(index));
}

BUILTIN(F_BUFFER_Create)
{
    const int32_t size = Arg_GetInt32(args, 0);
    const int32_t kind = Arg_GetInt32(args, 1);
    const int32_t alignment = Arg_GetInt32(args, 2);
    // Stored before the checks, so a rejected size or alignment answers -1 when VM_Error returns.
    // A size of 0 passes.
    RValue_SetReal(result, -1);
    if (size < 0) {
        VM_Error("buffer_create: Illegal size %d", size);
        return;
    }
    // Both ends count: 1 and 1024 are accepted, 0 and 1025 are refused.
    if (alignment <= 0 || alignment > 1024) {
        VM_Error("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    RValue_SetReal(result, Buffer_Create(size, kind, alignment));
}

// Looks the slot up without BufferArg, so deleting a buffer that isn't there does nothing and
// raises nothing.
BUILTIN(F_BUFFER_Delete)
{
    (void)result;
    const int32_t id = Arg_GetInt32(args, 0);
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer) return;
    // A buffer with references still counted on it stays in the table; freeing it would leave its
    // other users with a dead pointer.
    if (buffer->m_RefCount > 0) {
        VM_Error("Cannot delete buffer, it's in use by %d others", buffer->m_RefCount);
        return;
    }
    Buffer_Free(id);
}

// The value goes on as an RValue rather than a number, since the type in argument 1 decides how it
// must be converted. The answer is WriteValue's own return, or -1 when the buffer is missing.
BUILTIN(F_BUFFER_Write)
{
    RValue_SetReal(result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    RValue_SetReal(result, buffer->WriteValue(Arg_GetInt32(args, 1), &args[2]));
}

BUILTIN(F_BUFFER_Read)
{
    RValue_SetReal(result, 0);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Three signs together mean a read past the end: a return of -1, a numeric result, and the
    // value -3.0 in it. The return must be tested as well, because -3.0 on its own can be data
    // that was really stored. Other failures keep whatever ReadValue left in the result.
    if (buffer->ReadValue(Arg_GetInt32(args, 1), result) == -1 && RValue_GetKind(result) == KIND_NUMBER &&
        result->val == -3.0) {
        // The 0 promised by the message is stored before raising, so it is in place if VM_Error
        // returns.
        RValue_SetReal(result, 0);
        VM_Error("Attempting to read from outside the buffer, returning 0");
    }
}

BUILTIN(F_BUFFER_Poke)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Poke(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

// Nothing is stored in the result beforehand: Peek fills it, and a missing buffer leaves it as the
// caller passed it.
BUILTIN(F_BUFFER_Peek)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Peek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), result);
}

BUILTIN(F_BUFFER_Seek)
{
    RValue_SetReal(result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    RValue_SetReal(result, buffer->Seek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

BUILTIN(F_BUFFER_Tell)
{
    RValue_SetReal(result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    RValue_SetReal(result, buffer->Position());
}

// The same Save call as buffer_save_ext makes, with 0 and -1 in the two places where that one
// passes the script's arguments 2 and 3.
BUILTIN(F_BUFFER_Save)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Save(Arg_GetString(args, 1), 0, -1);
}

BUILTIN(F_BUFFER_Save_Ext)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Save(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}

// Makes a new buffer for the file. Until Buffer_Add takes it the object belongs to this routine,
// so the failure path has to delete it. A file that can't be loaded is logged and answered with
// -1, not raised as a script error.
BUILTIN(F_BUFFER_Load)
{
    const char* name = Arg_GetString(args, 0);
    IBuffer* buffer = new Buffer_Standard();
    // An empty file reads nothing: the answer is the missing file's, not a buffer whose first
    // read fails.
    if (!buffer->Load(name, 0, -1, 0) || buffer->UsedSize() == 0) {
        delete buffer;
        g_ReleaseLog->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, Buffer_Add(buffer));
}

// Loads into a buffer that already exists, so no slot is made or answered. Argument 2 fills the
// last parameter of Load, which buffer_load sets to 0.
BUILTIN(F_BUFFER_Load_Ext)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Load(Arg_GetString(args, 1), 0, -1, Arg_GetInt32(args, 2));
}

BUILTIN(F_BUFFER_Load_Partial)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Load(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

BUILTIN(F_BUFFER_Save_Async)
{
    RValue_SetReal(result, -1);
    // Called only for its check and its error. The asynchronous call gets the slot number, not the
    // pointer found here.
    if (!BufferArg(args, 0)) return;
    RValue_SetReal(result, BufferAsync_Save(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3)));
}

BUILTIN(F_BUFFER_Load_Async)
{
    RValue_SetReal(result, -1);
    if (!BufferArg(args, 0)) return;
    RValue_SetReal(result, BufferAsync_Load(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3)));
}

// The three group routines keep no state here; Begin, End and Option hand straight over to the
// BufferAsync functions.
BUILTIN(F_BUFFER_Async_Group_Begin)
{
    (void)result;
    BufferAsync_GroupBegin(Arg_GetString(args, 0));
}

BUILTIN(F_BUFFER_Async_Group_End)
{
    (void)args;
    RValue_SetReal(result, BufferAsync_GroupEnd());
}

BUILTIN(F_BUFFER_Async_Group_Option)
{
    RValue_SetReal(result, BufferAsync_GroupOption(Arg_GetString(args, 0), &args[1]));
}

BUILTIN(F_BUFFER_Copy)
{
    // Both ids are read first, but the source is looked up first, so when both are missing the
    // error names the source. The result is 0 on every path.
    const int32_t sourceId = Arg_GetInt32(args, 0);
    const int32_t destinationId = Arg_GetInt32(args, 3);
    RValue_SetReal(result, 0);
    IBuffer* source = Buffer_Get(sourceId);
    if (!source) {
        VM_Error("Illegal Source Buffer Index %d", sourceId);
        return;
    }
    IBuffer* destination = Buffer_Get(destinationId);
    if (!destination) {
        VM_Error("Illegal Destination Buffer Index %d", destinationId);
        return;
    }
    // Compares the objects found, so giving the same slot twice, such as 2 and 2, raises before
    // any byte is copied.
    if (source == destination) {
        VM_Error("Source and Destination buffers can't be the same");
        return;
    }
    source->CopyTo(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), destination, Arg_GetInt32(args, 4));
}

BUILTIN(F_BUFFER_Exists)
{
    RValue_Free(result);
    RValue_SetBool(result, BufferOfValue(&args[0]) != nullptr);
}

// Goes through BufferOfValue, so an unknown slot answers -1 without an error; buffer_get_size
// answers -1 too, but raises first.
BUILTIN(F_BUFFER_Get_Type)
{
    const IBuffer* buffer = BufferOfValue(&args[0]);
    RValue_SetReal(result, buffer ? buffer->Kind() : -1);
}

BUILTIN(F_BUFFER_Get_Alignment)
{
    const IBuffer* buffer = BufferOfValue(&args[0]);
    RValue_SetReal(result, buffer ? buffer->Alignment() : -1);
}

BUILTIN(F_BUFFER_Fill)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Fill's order differs from the script's: argument 4 goes ahead of argument 2. Argument 3
    // stays an RValue.
    buffer->Fill(Arg_GetInt32(args, 1), Arg_GetInt32(args, 4), Arg_GetInt32(args, 2), &args[3], -1, true);
}

BUILTIN(F_BUFFER_Get_Size)
{
    RValue_SetReal(result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    RValue_SetReal(result, buffer->Size());
}

BUILTIN(F_BUFFER_Resize)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Resize(Arg_GetInt32(args, 1));
}

BUILTIN(F_BUFFER_MD5)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->MD5(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

BUILTIN(F_BUFFER_SHA1)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->SHA1(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

BUILTIN(F_BUFFER_CRC32)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->CRC32(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

BUILTIN(F_BUFFER_Base64_Encode)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Base64Encode(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

// Follows the ownership rule of buffer_load: the new object is deleted here if decoding fails, and
// otherwise handed to Buffer_Add, whose slot number is the answer. The Ext form decodes into an
// existing buffer instead.
BUILTIN(F_BUFFER_Base64_Decode)
{
    IBuffer* buffer = new Buffer_Standard();
    if (!buffer->Base64Decode(Arg_GetString(args, 0), 0, -1)) {
        delete buffer;
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, Buffer_Add(buffer));
}

BUILTIN(F_BUFFER_Base64_Decode_Ext)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Base64Decode(Arg_GetString(args, 1), Arg_GetInt32(args, 2), -1);
}

BUILTIN(F_BUFFER_Sizeof)
{
    RValue_SetReal(result, BufferDataType_Size(Arg_GetInt32(args, 0)));
}

// Gives out the raw pointer from Data. No reference is counted here, so holding the address
// doesn't stop buffer_delete from freeing the buffer.
BUILTIN(F_BUFFER_Get_Address)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    RValue_Free(result);
    *result = RValue_Ptr(buffer->Data());
}

BUILTIN(F_BUFFER_Set_Used_Size)
{
    (void)result;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t size = Arg_GetInt32(args, 1);
    if (size < 0) {
        VM_Error("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // The used size can be raised but not lowered, and stops at the buffer's size. With 10 bytes
    // used out of 16, asking for 4 keeps 10, asking for 12 gives 12, and asking for 40 gives 16.
    buffer->SetUsedSize(std::min(std::max(size, buffer->UsedSize()), buffer->Size()));
}

BUILTIN(F_BUFFER_Compress)
{
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
    if (!buffer) {
        VM_Error("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int32_t size = 0;
    uint8_t* bytes = buffer->Compress(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &size);
    // No bytes means the compression gave nothing; the -1 stored at the start is the answer and no
    // error is raised.
    if (!bytes) return;
    // The output goes into a new slot that takes over the source's kind and alignment, so the
    // script gets a second buffer to delete.
    RValue_SetReal(result, Buffer_CreateFromData(bytes, size, true, buffer->Kind(), buffer->Alignment()));
}

BUILTIN(F_BUFFER_Decompress)
{
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
    if (!buffer) {
        VM_Error("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t size = 0;
    // Takes no range, unlike Compress: the buffer itself is asked to unpack its contents, and null
    // again leaves -1 as the answer.
    uint8_t* bytes = buffer->Decompress(&size);
    if (!bytes) return;
    RValue_SetReal(result, Buffer_CreateFromData(bytes, size, true, buffer->Kind(), buffer->Alignment()));
}

// The surface and vertex-buffer runs come from the graphics files that own their routines.
static const BuiltinFunctionRow kBufferRows[] = {
    {"buffer_create", 3, F_BUFFER_Create},
    {"buffer_delete", 1, F_BUFFER_Delete},
    {"buffer_write", 3, F_BUFFER_Write},
    {"buffer_read", 2, F_BUFFER_Read},
    {"buffer_poke", 4, F_BUFFER_Poke},
    {"buffer_peek", 3, F_BUFFER_Peek},
    {"buffer_seek", 3, F_BUFFER_Seek},
    {"buffer_save", 2, F_BUFFER_Save},
    {"buffer_save_ext", 4, F_BUFFER_Save_Ext},
    {"buffer_load", 1, F_BUFFER_Load},
    {"buffer_load_ext", 3, F_BUFFER_Load_Ext},
    {"buffer_load_partial", 5, F_BUFFER_Load_Partial},
    {"buffer_save_async", 4, F_BUFFER_Save_Async},
    {"buffer_load_async", 4, F_BUFFER_Load_Async},
    {"buffer_async_group_begin", 1, F_BUFFER_Async_Group_Begin},
    {"buffer_async_group_end", 0, F_BUFFER_Async_Group_End},
    {"buffer_async_group_option", 2, F_BUFFER_Async_Group_Option},
    {"buffer_copy", 5, F_BUFFER_Copy},
    {"buffer_exists", 1, F_BUFFER_Exists},
    {"buffer_get_type", 1, F_BUFFER_Get_Type},
    {"buffer_get_alignment", 1, F_BUFFER_Get_Alignment},
    {"buffer_fill", 5, F_BUFFER_Fill},
    {"buffer_get_size", 1, F_BUFFER_Get_Size},
    {"buffer_tell", 1, F_BUFFER_Tell},
    {"buffer_resize", 2, F_BUFFER_Resize},
    {"buffer_md5", 3, F_BUFFER_MD5},
    {"buffer_sha1", 3, F_BUFFER_SHA1},
    {"buffer_crc32", 3, F_BUFFER_CRC32},
    {"buffer_base64_encode", 3, F_BUFFER_Base64_Encode},
    {"buffer_base64_decode", 1, F_BUFFER_Base64_Decode},
    {"buffer_base64_decode_ext", 3, F_BUFFER_Base64_Decode_Ext},
    {"buffer_sizeof", 1, F_BUFFER_Sizeof},
    {"buffer_get_address", 1, F_BUFFER_Get_Address},
};

// A table of its own, because this name comes after the rows Surface_AddBufferRows adds.
static const BuiltinFunctionRow kBufferRowsAfterSurfaces[] = {
    {"buffer_set_used_size", 2, F_BUFFER_Set_Used_Size},
};

// Kept apart for the same reason: these two follow the vertex-buffer rows.
static const BuiltinFunctionRow kBufferRowsAfterVertexBuffers[] = {
    {"buffer_compress", 3, F_BUFFER_Compress},
    {"buffer_decompress", 1, F_BUFFER_Decompress},
};
}  // namespace

// The locks are made before any buffer routine is registered. The order of the five calls after
// that sets each name's place in the group, so moving one, or moving a row between tables, shifts
// the names behind it.
void InitBufferFunctions()
{
    Buffer_InitMutexes();
    Function_AddTable(kBufferRows);
    Surface_AddBufferRows();
    Function_AddTable(kBufferRowsAfterSurfaces);
    BufferVertex_AddRows();
    Function_AddTable(kBufferRowsAfterVertexBuffers);
}
