// Untrusted OBJT chunks through the object loader: whatever the offsets say, the reader stays
// inside the file, and a table it accepts names every object it holds.
// Input: byte 0 picks the bytecode version, byte 1 where the chunk body starts; the whole input
// is the data file.
#include <cstdint>
#include <cstring>

#include "runner/Object/Object_Main.h"

namespace {
void Check(bool condition)
{
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    const int32_t version = data[0] % 12;
    const size_t bodyOffset = data[1] % size;
    ObjectTable_Init();
    if (Object_Load(data + bodyOffset, size - bodyOffset, data, size, version)) {
        for (int32_t i = 0; i < Object_Count(); ++i) {
            CObject* object = Object_Get(i);
            const char* name = Object_GetName(i);
            Check(name != nullptr);
            if (object) Check(object->index == i);
        }
        Check(Object_Get(Object_InternalIndex()) != nullptr);
    }
    ObjectTable_Free();
    return 0;
}
