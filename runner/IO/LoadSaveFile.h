#pragma once
// A file handle of the script file built-ins. No system stream stays open: opening loads the
// whole file into a grow buffer, reads and writes work on that buffer, and closing a handle
// that writes back saves the buffer's used bytes through the save area.
#include <cstdint>

class IBuffer;

struct LoadSaveFile {
    IBuffer* buffer = nullptr;
    bool text = false;
    // Only for handles that write back.
    char* name = nullptr;
    bool writeBack = false;
};

constexpr int32_t LOADSAVEFILE_END = 0xFF;

// Mode letters anywhere in the text: "t" text, "r" read, "w" write back, "a" read, write back
// and append, "+" write back. Null when a file to read is missing and nothing writes back.
LoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode);
// A reading handle over a copy of the bytes; never writes back.
LoadSaveFile* LoadSaveFile_OpenBytes(const void* bytes, int32_t length);
void LoadSaveFile_Close(LoadSaveFile* file);
// The byte at the position; past the end the position still moves on and the answer is 0xFF.
int32_t LoadSaveFile_ReadChar(LoadSaveFile* file);
// Skips white space, then the longest number prefix; 0 and no move past the blanks when none.
bool LoadSaveFile_ReadReal(LoadSaveFile* file, double* out);
// Line feeds not already after a carriage return become CR LF; answers the bytes written.
int32_t LoadSaveFile_WriteText(LoadSaveFile* file, const char* text);
int32_t LoadSaveFile_Read(LoadSaveFile* file, void* destination, int32_t size, int32_t count);
int32_t LoadSaveFile_Write(LoadSaveFile* file, const void* source, int32_t size, int32_t count);
// Base 0 start, 1 current, 2 end; other bases do not move. Answers the position.
int32_t LoadSaveFile_Seek(LoadSaveFile* file, int32_t offset, int32_t base);
int32_t LoadSaveFile_Tell(LoadSaveFile* file);
int32_t LoadSaveFile_Size(LoadSaveFile* file);
bool LoadSaveFile_Eof(LoadSaveFile* file);
bool LoadSaveFile_Eoln(LoadSaveFile* file);
