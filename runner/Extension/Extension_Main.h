#pragma once
// The game's extensions: the EXTN chunk's package tree, the function tables Extension_Prepare
// makes (one native definition per function id), the files' initialisation and finalisation
// functions, and calls by function id.
#include <cstddef>
#include <cstdint>

struct RValue;
class CInstance;
class CExtensionPackage;

// The packages, in place of any read before; false (with the load's failure message) when a
// count, position or text does not fit the data file.
bool Extension_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
// Numbers, defines and hands the runner interface to every library; always true.
bool Extension_Prepare();
// Every file's initialisation (finalisation) function; false after the runtime error when one
// cannot be found.
bool Extension_Initialise();
bool Extension_Finalise();
// The first package's function of that name; -1 none.
int32_t Extension_FindFunctionId(const char* name);
// False for an id outside the tables or a function with no native definition; the result then
// stays as the caller set it.
bool Extension_Call(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);

int32_t Extension_PackageCount();
CExtensionPackage* Extension_GetPackage(int32_t index);
// Packages and tables forgotten (the game is freed); libraries stay loaded.
void Extension_Free();

// Points the registry's name lookup, the interpreter's extension calls and the options file's
// library hook at this module (start-up points the external_ built-ins at DLL_Define, DLL_Call
// and DLL_Free).
void Extension_InstallHooks();
