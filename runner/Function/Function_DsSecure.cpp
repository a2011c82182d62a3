// The machine-bound map store built-ins; failures answer -1 and report nothing.
#include <cstring>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Support/DS_Builtins.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_SecureStore.h"
#include "runner/Support/LoadSave.h"

namespace {
// The value type passed to Buffer_WriteValue when the store goes into a buffer.
constexpr int32_t kBufferText = 13;
}

BUILTIN(F_DsMapSecureSave)
{
    ScopedLock lock(DsMutex());
    int32_t index = Arg_GetInt32(args, 0);
    // A call without a name still encodes the map; only the file write is skipped.
    const char* name = argc > 1 ? Arg_GetString(args, 1) : nullptr;
    std::string store = DsSecure_Encode(index);
    // The length is passed along, so the writer does not depend on a terminating zero.
    if (name) LoadSave_WriteSaveFile(name, store.data(), store.size());
    RValue_SetReal(result, 0);
}

BUILTIN(F_DsMapSecureLoad)
{
    ScopedLock lock(DsMutex());
    const char* name = Arg_GetString(args, 0);
    size_t size = 0;
    char* bytes = name ? LoadSave_ReadSaveFile(name, &size) : nullptr;
    // Without a name or file content there is nothing to decode, and the answer is -1.
    int32_t index = bytes ? DsSecure_Decode(bytes, size) : -1;
    // Released only after decoding, which reads straight from these bytes.
    MEM_FREE(bytes);
    RValue_SetReal(result, index);
}

BUILTIN(F_DsMapSecureLoadBuffer)
{
    ScopedLock lock(DsMutex());
    IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
    int32_t index = -1;
    if (buffer && buffer->Data()) {
        int32_t from = buffer->Position();
        int32_t end = buffer->Size();
        // Leaves -1 when the position is at or past the end, and keeps the length below positive.
        if (from >= 0 && from < end) {
            const char* at = reinterpret_cast<const char*>(buffer->Data()) + from;
            // The store is text: it ends at the first zero byte or the end of the buffer.
            const void* zero = memchr(at, 0, static_cast<size_t>(end - from));
            // Counted from the position, not from the buffer's start: at position 4 in a buffer of
            // 20 bytes, a zero at offset 10 gives length 6, and no zero gives 16. The position
            // itself is not moved.
            size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - at) : static_cast<size_t>(end - from);
            index = DsSecure_Decode(at, length);
        }
    }
    RValue_SetReal(result, index);
}

BUILTIN(F_DsMapSecureSaveBuffer)
{
    ScopedLock lock(DsMutex());
    int32_t index = Arg_GetInt32(args, 0);
    int32_t buffer = Arg_GetInt32(args, 1);
    RValue text;
    RValue_InitString(&text, DsSecure_Encode(index).c_str());
    int32_t answer = Buffer_WriteValue(buffer, kBufferText, &text);
    // The temporary value is ours to release, whatever the write answered.
    RValue_Free(&text);
    RValue_SetReal(result, answer);
}

static const BuiltinFunctionRow kSecureRows[] = {
    {"ds_map_secure_save", 2, F_DsMapSecureSave},
    {"ds_map_secure_load", 1, F_DsMapSecureLoad},
    {"ds_map_secure_load_buffer", 1, F_DsMapSecureLoadBuffer},
    {"ds_map_secure_save_buffer", 2, F_DsMapSecureSaveBuffer},
};

void DsSecure_AddRows() { Function_AddTable(kSecureRows); }
