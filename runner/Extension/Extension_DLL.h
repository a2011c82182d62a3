#pragma once
// Native library calls: a function is defined once (library, export, argument kinds, result
// kind) and called by its definition index with script values. Libraries load only from the
// program folder; a ".dll" in a name means ".so".
#include <cstdint>
#include <string>

struct RValue;
class CInstance;

namespace os {
struct SharedLibraryError;
}

constexpr int32_t DLL_MAX_ARGUMENTS = 16;

enum DllExportStyle : int32_t {
    DLL_STYLE_PLAIN = 0,      // the export's own name; C doubles and texts
    DLL_STYLE_DECORATED = 1,  // "_name@bytes"; called like the plain style on this ABI
    DLL_STYLE_ROUTINE = 2,    // a built-in routine: (result, self, other, argc, args)
};

struct DllDefinition {
    std::string path;
    void* module = nullptr;  // null once the library was freed
    std::string exportName;
    int32_t style = DLL_STYLE_PLAIN;
    int32_t argumentCount = 0;
    bool argumentIsString[DLL_MAX_ARGUMENTS] = {};
    bool returnsString = false;
    void* function = nullptr;
    // The call shape: see tools/dll_shapes.cmake.
    int32_t shape = 0;
};

// Definition index or -1 (logged). callType is not used: the style follows from the export
// name that is found.
int32_t DLL_Define(const char* library, const char* function, int32_t callType, int32_t argumentCount,
                   const bool* argumentIsString, bool resultIsString);
// The result becomes the real 0 first; an unknown index, a freed library, a wrong argument
// count or the calls switch being off leave it so.
void DLL_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result);
// Unloads the library named (as given to DLL_Define, or its resolved path); its definitions
// stay, marked freed.
void DLL_Free(const char* library);
const DllDefinition* DLL_GetDefinition(int32_t index);
// Loads the library and calls the export with one text; 0, or -1 when either is missing.
int32_t DLL_LoadAndCall(const char* library, const char* function, const char* argument);

// "-ext": plain and decorated calls return at once.
void DLL_SetCallsDisabled(bool disabled);

// The library's full path inside the program folder; "" (logged) for a name that points
// elsewhere, into the save area, or at a system library.
std::string DLL_ResolveLibrary(const char* name);

// Tests: every load attempt goes through the loader (null: the system loader again). Reset
// forgets every definition and unloads their libraries.
using DllLoader = void* (*)(const char* path, os::SharedLibraryError* error);
void DLL_SetLoader(DllLoader loader);
void DLL_Reset();

