#pragma once
// The native-extension built-ins of the "Misc.." group: external_define, external_call,
// external_free and extension_get_string.
#include <cstdint>

struct RValue;
class CInstance;
class IniFile;

// The group's rows of this file, in two runs: the three external_ rows (left out when the
// header forbids external calls) and extension_get_string.
void Extension_AddExternalRows();
void Extension_AddOptionRows();

constexpr int32_t EXTERNAL_MAX_ARGUMENTS = 16;

// The extension module's native calls. define answers the function id or -1; call writes the
// native function's result. Until the module installs them, nothing can be defined (every
// define answers -1), and calls and frees do nothing.
struct NativeCallHooks {
    int32_t (*define)(const char* library, const char* function, int32_t callType, int32_t argumentCount,
                      const bool* argumentIsString, bool resultIsString) = nullptr;
    void (*call)(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result) = nullptr;
    void (*free)(const char* library) = nullptr;
};
void Extension_SetNativeCalls(const NativeCallHooks& hooks);

// The runner's options INI, whose sections hold the extensions' options; the loader hands it
// over once read (it must outlive its use here). Null: no extension has options.
void Extension_SetOptionsIni(const IniFile* ini);
