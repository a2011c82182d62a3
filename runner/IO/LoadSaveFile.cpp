/*
 * Keeps each open file as a grow buffer in memory: opening reads the whole file, the read, write
 * and seek calls work within the buffer, and closing a write-back handle saves the used bytes
 * under the name kept since opening. Nothing is saved before the close, so a write-back handle
 * that is never closed loses its changes. A handle owns its buffer and its name copy, and
 * LoadSaveFile_Close frees them with it. That function accepts null; the other calls need a valid
 * handle.
 */
#include "runner/IO/LoadSaveFile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runner/Code/RefString.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/LoadSave.h"

namespace {
IBuffer* NewGrowBuffer(int32_t size)
{
    return new Buffer_Standard(size, BUFFER_GROW, 1);
}

// Copies the bytes and rewinds, so reading starts at the first one. Lengths beyond INT32_MAX give
// null because buffer sizes are 32-bit. With length 0 the bytes are not touched and may be null.
IBuffer* BufferOver(const char* bytes, size_t length)
{
    if (length > static_cast<size_t>(INT32_MAX)) return nullptr;
    IBuffer* buffer = NewGrowBuffer(static_cast<int32_t>(length));
    if (length) {
        buffer->Write(bytes, 1, static_cast<int32_t>(length));
        buffer->Seek(0, 0);
    }
    return buffer;
}
}  // namespace

LoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool read = std::strchr(mode, 'r') != nullptr || append;
    // "r+" loads the file and saves it at close, while "w" and "w+" load nothing, so the close
    // replaces the file with what was written.
    const bool writeBack = std::strchr(mode, 'w') != nullptr || append || std::strchr(mode, '+') != nullptr;

    IBuffer* buffer = nullptr;
    if (read) {
        size_t size = 0;
        char* bytes = LoadSave_ReadBundleFile(name, &size);
        // The save area is asked only when the bundle does not have the file.
        if (!bytes) bytes = LoadSave_ReadSaveFile(name, &size);
        if (bytes) {
            buffer = BufferOver(bytes, size);
            MEM_FREE(bytes);
            // A file too big for a buffer fails the open in every mode; going on would start a
            // writing handle empty and replace the file at close.
            if (!buffer) return nullptr;
            // Text mode starts behind a UTF-8 byte order mark. The mark stays in the buffer, so a
            // write-back saves it again.
            if (text && size > 2 && std::memcmp(buffer->Data(), "\xEF\xBB\xBF", 3) == 0) buffer->Seek(0, 3);
        }
    }
    if (writeBack) {
        if (buffer) {
            if (append) buffer->Seek(2, 0);
        } else {
            // Nothing was loaded, either because the mode does not read or because the file is
            // missing, so writing starts from an empty buffer.
            buffer = NewGrowBuffer(0);
        }
    } else if (!buffer) {
        return nullptr;
    }
    LoadSaveFile* file = new LoadSaveFile;
    file->buffer = buffer;
    file->text = text;
    file->writeBack = writeBack;
    if (writeBack) file->name = String_Duplicate(name);
    return file;
}

LoadSaveFile* LoadSaveFile_OpenBytes(const void* bytes, int32_t length)
{
    // A negative length counts as empty.
    IBuffer* buffer = BufferOver(static_cast<const char*>(bytes), length > 0 ? static_cast<size_t>(length) : 0);
    if (!buffer) return nullptr;
    LoadSaveFile* file = new LoadSaveFile;
    file->buffer = buffer;
    file->text = true;
    return file;
}

void LoadSaveFile_Close(LoadSaveFile* file)
{
    if (!file) return;
    if (file->writeBack && file->name) {
        // A refused or failed save is silent, as scripts expect of a close.
        LoadSave_WriteSaveFile(file->name, file->buffer->Data(), static_cast<size_t>(file->buffer->UsedSize()));
    }
    MEM_FREE(file->name);
    delete file->buffer;
    delete file;
}

// A 0xFF byte in the file reads the same as the end, so a caller that must tell them apart asks
// LoadSaveFile_Eof first.
int32_t LoadSaveFile_ReadChar(LoadSaveFile* file)
{
    IBuffer* b = file->buffer;
    const int32_t position = b->Position();
    const int32_t c = position >= 0 && position < b->Size() ? b->Data()[position] : LOADSAVEFILE_END;
    b->Seek(0, position + 1);
    return c;
}

bool LoadSaveFile_ReadReal(LoadSaveFile* file, double* out)
{
    IBuffer* b = file->buffer;
    int32_t position = std::max(b->Position(), 0);
    const int32_t size = b->Size();
    const uint8_t* data = b->Data();
    while (position < size && std::isspace(data[position])) ++position;
    // The blanks are consumed before the parse, so they stay skipped when no number follows.
    b->Seek(0, position);
    *out = 0.0;
    if (position >= size) return false;
    // strtod needs a terminated text; a number never spans more than the rest of the file.
    const int32_t rest = size - position;
    char* copy = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(rest) + 1));
    if (!copy) return false;
    std::memcpy(copy, data + position, static_cast<size_t>(rest));
    copy[rest] = 0;
    char* end = copy;
    const double value = std::strtod(copy, &end);
    // The distance strtod got is the number's length; 0 means there was none. For "  12.5abc" the
    // blanks move the position to 2, used is 4, and the next read starts at 6.
    const int32_t used = static_cast<int32_t>(end - copy);
    MEM_FREE(copy);
    if (used == 0) return false;
    *out = value;
    b->Seek(0, position + used);
    return true;
}

// Writes unchanged stretches in one piece and puts CR LF in place of each bare line feed.
// "a\nb\r\n" goes out as "a", CR LF and then "b\r\n", 6 bytes in all. The previous character is
// not remembered between calls, so a line feed that begins a text always gets a carriage return.
int32_t LoadSaveFile_WriteText(LoadSaveFile* file, const char* text)
{
    if (!text) return 0;
    int32_t written = 0;
    const char* run = text;
    char previous = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && previous != '\r') {
            written += file->buffer->Write(run, 1, static_cast<int32_t>(p - run));
            written += file->buffer->Write("\r\n", 1, 2);
            run = p + 1;
        }
        previous = *p;
    }
    const size_t tail = std::strlen(run);
    if (tail) written += file->buffer->Write(run, 1, static_cast<int32_t>(tail));
    return written;
}

int32_t LoadSaveFile_Read(LoadSaveFile* file, void* destination, int32_t size, int32_t count)
{
    return file->buffer->Read(destination, size, count);
}

int32_t LoadSaveFile_Write(LoadSaveFile* file, const void* source, int32_t size, int32_t count)
{
    return file->buffer->Write(source, size, count);
}

int32_t LoadSaveFile_Seek(LoadSaveFile* file, int32_t offset, int32_t base)
{
    if (base < 0 || base > 2) return file->buffer->Position();
    return file->buffer->Seek(base, offset);
}

int32_t LoadSaveFile_Tell(LoadSaveFile* file) { return file->buffer->Position(); }

int32_t LoadSaveFile_Size(LoadSaveFile* file) { return file->buffer->Size(); }

bool LoadSaveFile_Eof(LoadSaveFile* file) { return file->buffer->Position() >= file->buffer->Size(); }

// The end of the file counts as the end of a line, so a last line without a line feed still ends.
// The position does not move.
bool LoadSaveFile_Eoln(LoadSaveFile* file)
{
    if (LoadSaveFile_Eof(file)) return true;
    const uint8_t c = file->buffer->Data()[std::max(file->buffer->Position(), 0)];
    return c == '\r' || c == '\n';
}
