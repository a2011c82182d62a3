/*
 * Applies settings from a parsed ini file to g_PreGraphicsOptions and the sleep margin, and passes
 * libraries the file names to an installed callback. OptionsIni_ApplyPreGraphics deals with the
 * libraries of all sections first and then reads three keys of "Windows". The vertex buffer method
 * and the sleep margin give way to the command line. Defaults, command-line values and the
 * callback must therefore be in place before it runs.
 */
#include "runner/Option/OptionsIni.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "runner/Base/IniFile.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/FullPath.h"
#include "runner/Platform/Timing.h"
#include "runner/Support/LoadSave.h"

// constinit guarantees constant initialisation, so the options can be used before dynamic
// initialisers have run.
constinit PreGraphicsOptions g_PreGraphicsOptions;

void OptionsIni_SetPreGraphicsDefaults() { g_PreGraphicsOptions = PreGraphicsOptions{}; }

namespace {
PreGraphicsLibraryCall s_libraryCall = nullptr;

// Leading digits after an optional sign; none gives 0.
int32_t IntegerValue(const std::string& text)
{
    // Text after the digits is ignored, so "12abc" gives 12; the tests below clamp values that do
    // not fit 32 bits.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int32_t(v);
}

const IniKey* FindKey(const IniSection& section, const char* name)
{
    // The first match wins when a name is repeated. The answer points into the section and lives
    // only as long as that key does.
    for (const IniKey& key : section.keys) {
        if (key.name == name) return &key;
    }
    return nullptr;
}

// The library's full path when it lies inside the program folder, else "".
std::string LibraryInProgramFolder(const std::string& name)
{
    const std::string program = Runner_GetGameDir();
    if (program.empty() || name.empty()) return "";
    const bool absolute = name[0] == '/' || name[0] == '\\';
    // The folder test works on the full path rather than on the name as the file spells it.
    const std::string full = Path_GetFullPath((absolute ? name : program + name).c_str());
    // The program folder lies under its own root too, so a name that resolves to the folder itself
    // is ruled out separately.
    if (!Path_HasRoot(full, program) || Path_WithSeparator(full) == program) return "";
    return full;
}

void CallLibrary(const IniSection& section, const IniKey& file)
{
    const IniKey* argument = FindKey(section, "PreGraphicsInitArg");
    const std::string library = LibraryInProgramFolder(file.value);
    if (library.empty()) {
        g_ReleaseLog->Output("Refused to load library '%s' named in options.ini: it is not in the program folder\n",
                             file.value.c_str());
        return;
    }
    // Without a callback the library is checked but nothing is called. A missing argument is
    // passed as "".
    if (s_libraryCall) s_libraryCall(library.c_str(), "PreGraphicsInitialisation", argument ? argument->value.c_str() : "");
}
}  // namespace

void OptionsIni_SetLibraryCall(PreGraphicsLibraryCall call) { s_libraryCall = call; }

void OptionsIni_ApplyPreGraphics(const IniFile* ini)
{
    if (!ini) return;
    // Each section may name a library, and the calls follow the order of the sections.
    for (const IniSection& section : ini->Sections()) {
        if (const IniKey* file = FindKey(section, "PreGraphicsInitFile")) CallLibrary(section, *file);
    }
    if (!g_PreGraphicsOptions.vertexBufferMethodFromCommandLine) {
        if (const IniKey* key = ini->FindKey("Windows", "VertexBufferMethod")) {
            const int32_t method = IntegerValue(key->value);
            // A number outside the known methods is ignored and the current method stays.
            if (method >= VERTEX_BUFFER_SINGLE && method <= VERTEX_BUFFER_NONE) g_PreGraphicsOptions.vertexBufferMethod = method;
        }
    }
    // The file can turn this on but not off: once it is set, the key is not read.
    if (!g_PreGraphicsOptions.alternateSync) {
        if (const IniKey* key = ini->FindKey("Windows", "AlternateSyncMethod"))
            g_PreGraphicsOptions.alternateSync = IntegerValue(key->value) != 0;
    }
    if (!g_PreGraphicsOptions.sleepMarginFromCommandLine) {
        if (const IniKey* key = ini->FindKey("Windows", "SleepMargin")) {
            const int32_t margin = IntegerValue(key->value);
            // Negative margins become 0, so "-5" sets 0.
            Timing_SetSleepMargin(margin < 0 ? 0 : margin);
        }
    }
}
