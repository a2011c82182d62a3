#pragma once
// The code-locals table: per code entry of the data file, its name and the names of its
// locals by slot. A record in the file is {u32 local count; name (string); local count x
// {u32 slot; name (string)}}; strings are offsets from the start of the file.
#include <cstddef>
#include <cstdint>

// Reads one record at record (bytesLeft bytes to the end of its table) and adds it to the
// table; answers the record's size, or 0 (nothing added) when it does not fit or a name lies
// outside the file.
size_t CodeLocals_Load(const uint8_t* record, size_t bytesLeft, const uint8_t* file, size_t fileSize);
int32_t CodeLocals_Count();
// The code entry's name of a record; null outside the table.
const char* CodeLocals_CodeName(int32_t index);
// The local in the given slot of the named code entry; null when there is none.
const char* CodeLocals_LocalName(const char* codeName, uint32_t slot);
int32_t CodeLocals_LocalCount(const char* codeName);
void CodeLocals_Free();
