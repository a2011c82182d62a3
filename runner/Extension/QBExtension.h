#pragma once
// For authors of native extensions: the runner services a library receives, and the routine
// shape of exports that take script values. Build extensions as x86-64 Linux shared objects
// with the system C++ compiler; give them an RPATH of $ORIGIN so that their own dependencies
// load from beside them. Libraries load only from the game's program folder.
//
// Exports a library may have:
//   - plain functions of up to 4 double or const char* arguments (or 5 to 16 doubles) that
//     answer a double or a const char*; a text answered stays owned by the library;
//   - routines: void name(RValue& result, CInstance* self, CInstance* other, int argc,
//     RValue* args), filling result (C++ linkage; the runner finds the mangled name);
//   - void QBExtensionInitialise(const QBRunnerInterface* runner, unsigned size): called once
//     with the table below; size is sizeof(QBRunnerInterface), 648;
//   - any export whose name contains "RegisterCallbacks": called when defined with
//     (post map event, create map, add real to map, add string to map), the types of entries
//     45, 47, 48 and 49.
//
// RValue (runner/Code/RValue.h) is 16 bytes: an 8-byte payload (double, 32- or 64-bit integer
// or pointer), a flags word and a kind word (RValueKind). Read and change values only through
// the entries below; a library never frees a value's text or array itself.
#include <cstddef>
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;
struct HTTP_REQ_CONTEXT;

using QBHttpProcess = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
using QBHttpCompletion = void (*)(HTTP_REQ_CONTEXT* request);

// Key/value pair of map creation: text, or the number when text is null.
struct QBMapPair {
    const char* key;
    double number;
    const char* text;
};

struct QBRunnerInterface {
    void (*ReleaseOutput)(const char* format, ...);  // 0: at most 1024 bytes
    void (*DebugOutput)(const char* format, ...);    // 1: any length
    void (*ShowMessage)(const char* text);           // 2
    void (*RaiseError)(const char* format, ...);     // 3: a runtime error; does not return
    void* (*Alloc)(size_t size);                     // 4
    void* (*Realloc)(void* block, size_t size);      // 5
    void (*Free)(void* block);                       // 6
    char* (*StrDup)(const char* text);               // 7: free with Free
    bool (*ArgBool)(RValue* args, int index);        // 8 to 16: argument getters, raising on a wrong kind
    float (*ArgFloat)(RValue* args, int index);
    double (*ArgReal)(RValue* args, int index);
    int32_t (*ArgInt32)(RValue* args, int index);
    uint32_t (*ArgUInt32)(RValue* args, int index);
    int64_t (*ArgInt64)(RValue* args, int index);
    void* (*ArgPointer)(RValue* args, int index);
    void* (*ArgPointerOrNumber)(RValue* args, int index);
    const char* (*ArgString)(RValue* args, int index);
    bool (*ValueBool)(const RValue* value);           // 17
    double (*ValueReal)(const RValue* value);         // 18
    void* (*ValuePointer)(const RValue* value);       // 19
    int64_t (*ValueInt64)(const RValue* value);       // 20
    int32_t (*ValueInt32)(const RValue* value);       // 21
    int32_t (*ValueHash)(const RValue* value);        // 22
    void (*ArraySet)(RValue* array, RValue* value, int index);   // 23
    bool (*ArrayGet)(RValue* out, RValue* array, int index);     // 24
    void (*ValueCopy)(RValue* target, const RValue* source);     // 25
    int32_t (*ValueKind)(const RValue* value);                   // 26
    void (*ValueFree)(RValue* value);                            // 27
    void (*ValueSetString)(RValue* value, const char* text);     // 28
    void (*ValueSetRealArray)(RValue* value, int count, const double* values);  // 29
    int32_t (*ScriptFind)(const char* name);                     // 30: -1 none
    void* Reserved31;                                            // 31
    bool (*FunctionFind)(const char* name, int32_t* id);         // 32
    int32_t (*HttpGet)(const char* url, QBHttpProcess process, QBHttpCompletion completion, void* user);  // 33
    int32_t (*HttpPost)(const char* url, const char* body, QBHttpProcess process, QBHttpCompletion completion,
                        void* user);  // 34
    int32_t (*HttpRequest)(const char* url, const char* verb, const char* headers, const void* body,
                           QBHttpProcess process, QBHttpCompletion completion, void* user,
                           int64_t bodyLength);  // 35: bodyLength -1 for a text body
    // 36, 37: process and release routines of an HttpGet whose user record is a sprite download's.
    int32_t (*UrlSpriteProcess)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
    void (*UrlSpriteCleanup)(HTTP_REQ_CONTEXT* request);
    // 38: a new sprite from JPEG, GIF or PNG bytes; -1 when they do not decode.
    int32_t (*SpriteAddFromImage)(const void* data, int32_t length, int32_t frames, bool removeBack,
                                  bool smooth, int32_t originX, int32_t originY);
    int64_t (*TimeMicros)();                          // 39
    void (*SleepMicros)(int64_t micros);              // 40
    void* (*MutexCreate)(const char* name);           // 41
    void (*MutexDestroy)(void* mutex);                // 42
    void (*MutexLock)(void* mutex);                   // 43
    void (*MutexUnlock)(void* mutex);                 // 44
    void (*PostMapEvent)(int32_t map, int32_t event);                          // 45: the queue owns the map
    void (*PostMapEventWithBuffer)(int32_t map, int32_t buffer, int32_t event);  // 46: and the buffer
    int32_t (*MapCreate)(int32_t count, const QBMapPair* pairs);               // 47
    bool (*MapAddReal)(int32_t map, const char* key, double value);            // 48
    bool (*MapAddString)(int32_t map, const char* key, const char* value);     // 49
    bool (*MapAddInt64)(int32_t map, const char* key, int64_t value);          // 50
    bool (*BufferGetContent)(int32_t buffer, void** bytes, int32_t* length);   // 51: any thread; Free the bytes
    int32_t (*BufferWriteContent)(int32_t buffer, int32_t offset, const void* bytes, int32_t length, bool grow,
                                  bool wrap);  // 52: any thread
    int32_t (*BufferCreate)(int32_t size, int32_t kind, int32_t alignment);    // 53
    volatile uint32_t* ExtensionWord;                                          // 54
    void* RequestIdCounter;                                                    // 55: a std::atomic<int32_t>
    int32_t (*ListCreate)();                                                   // 56
    void (*MapAddList)(int32_t map, const char* key, int32_t list);            // 57
    void (*ListAddMap)(int32_t list, int32_t map);                             // 58
    void (*MapClear)(int32_t map);                                             // 59
    void (*ListClear)(int32_t list);                                           // 60
    bool (*FileExists)(const char* name);                                      // 61
    bool (*ProgramFilePath)(char* out, int32_t size, const char* name);        // 62
    bool (*SaveFileExists)(const char* name);                                  // 63
    bool (*SaveFilePath)(char* out, int32_t size, const char* name);           // 64
    bool (*Base64Encode)(const void* input, size_t length, char* out, size_t outSize);  // 65
    void (*ListAddInt64)(int32_t list, int64_t value);                         // 66
    void (*AllowReadFolder)(const char* path);                                 // 67
    void (*AllowReadFile)(const char* path);                                   // 68
    void (*AllowWriteFolder)(const char* path);                                // 69
    void (*AllowWriteFile)(const char* path);                                  // 70
    const char* (*ValueKindName)(const RValue* value);                         // 71
    bool (*MapAddBool)(int32_t map, const char* key, bool value);              // 72
    void (*MapAddValue)(int32_t map, const char* key, const RValue* value);    // 73
    void (*MapDestroy)(int32_t map);                                           // 74
    void (*StructCreate)(RValue* out);                                         // 75
    void (*StructAddBool)(RValue* object, const char* name, bool value);       // 76
    void (*StructAddReal)(RValue* object, const char* name, double value);     // 77
    void (*StructAddInt)(RValue* object, const char* name, int32_t value);     // 78
    void (*StructAddValue)(RValue* object, const char* name, const RValue* value);  // 79
    void (*StructAddString)(RValue* object, const char* name, const char* text);    // 80
};
static_assert(sizeof(QBRunnerInterface) == 81 * sizeof(void*), "81 entries of one pointer each");

using QBExtensionInitialiseRoutine = void (*)(const QBRunnerInterface* runner, unsigned size);
