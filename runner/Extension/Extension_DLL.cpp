/*
 * Turns script calls into calls of native functions held in shared libraries. DLL_Define resolves
 * a library name to a path in the program folder, opens or reuses the module, finds the export and
 * stores a definition; its position in s_definitions is the index callers keep. DLL_Call looks
 * that index up, sorts the script values into numbers and texts, and Invoke uses the stored shape
 * to choose a matching function pointer type. Definitions stay in the table until DLL_Reset, so
 * DLL_Free only clears module pointers and the indices already handed out keep their meaning.
 */
#include "runner/Extension/Extension_DLL.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/SharedLibrary.h"
#include "runner/Code/RValue.h"
#include "runner/Extension/Extension_Interface.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Support/LoadSave.h"
#include "runner/Platform/SaveArea.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/FullPath.h"

namespace {

using DllText = const char*;

// Each definition has its own allocation, so growing the vector does not move it, and a pointer
// from DLL_GetDefinition holds until DLL_Reset.
std::vector<std::unique_ptr<DllDefinition>> s_definitions;
bool s_callsDisabled = false;
DllLoader s_loader = nullptr;

// The file part's fallbacks after the name itself.
constexpr const char* kFallbacks[] = {"lib%s.so",     "%s_x64.so", "lib%s_x64.so",  "%s_arm.so",
                                      "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"};

void* LoadOne(const std::string& path, os::SharedLibraryError* error)
{
    return s_loader ? s_loader(path.c_str(), error) : os::OpenSharedLibrary(path.c_str(), error);
}

// The working folder stays as it is: other threads resolve relative names against it, and a
// library finds its own dependencies through its RPATH.
void* OpenWithFallbacks(const std::string& path)
{
    // Keeps the error of the exact path. Failures of the fallback names go into a separate
    // variable, so the log reports the name that was asked for.
    os::SharedLibraryError error;
    if (void* module = LoadOne(path, &error)) return module;
    // With no slash, rfind gives npos and npos + 1 wraps to 0: the folder is then empty and the
    // file is the whole path.
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    const std::string file = path.substr(slash + 1);
    // The stem ends at the first dot, so "foo.1.so" gives "foo". For "/game/foo.so" the attempts
    // are that path, then "/game/libfoo.so", "/game/foo_x64.so" and on through the list. A file
    // name without a dot gets no fallbacks.
    const size_t dot = file.find('.');
    if (dot != std::string::npos) {
        const std::string stem = file.substr(0, dot);
        for (const char* pattern : kFallbacks) {
            char name[1024];
            std::snprintf(name, sizeof name, pattern, stem.c_str());
            os::SharedLibraryError ignored;
            if (void* module = LoadOne(folder + name, &ignored)) return module;
        }
    }
    g_ReleaseLog->Output("LoadLibraryW %s failed with error code %d\n", path.c_str(), error.code);
    g_ReleaseLog->Output("%s\n", error.text.c_str());
    return nullptr;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Which argument kinds and result the definition calls with; see tools/dll_shapes.cmake.
int32_t ShapeOf(const DllDefinition& d)
{
    if (d.argumentCount > 4) return 100000 + d.argumentCount * 10 + (d.returnsString ? 2 : 1);
    int32_t shape = d.returnsString ? 2 : 1;
    int32_t scale = 10;
    for (int32_t i = 0; i < d.argumentCount; ++i, scale *= 10) shape += (d.argumentIsString[i] ? 2 : 1) * scale;
    return shape;
}

void Deliver(double value, RValue* result) { RValue_SetReal(result, value); }

// Overload resolution on the native function's return type picks between this and the double
// version, so Invoke needs no test of returnsString.
void Deliver(DllText text, RValue* result)
{
    if (text) {
        RValue_SetString(result, text);
        return;
    }
    // A string with no text: the kind says what the function answers.
    RValue_Free(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = KIND_STRING;
}

#define DLL_R(i) reals[i]
#define DLL_T(i) texts[i]
void Invoke(const DllDefinition& d, const double* reals, const DllText* texts, RValue* result)
{
    // Each case casts the function to the exact type its shape stands for, because calling through
    // another type would pass arguments in the wrong registers. A shape without a case leaves the
    // result as DLL_Call set it, the real 0.
    switch (d.shape) {
#define DLL_SHAPE(code, type, params, args) \
    case code: Deliver(reinterpret_cast<type(*) params>(d.function) args, result); return;
#define DLL_REALS DLL_SHAPE
#include "runner/Support/DllShapes.inc"
#undef DLL_SHAPE
#undef DLL_REALS
    default: return;
    }
}
#undef DLL_R
#undef DLL_T

// Tries three spellings of the export in order and reports through style which one matched; style
// is untouched when none does. It needs exportName, argumentCount and argumentIsString filled in
// first.
void* FindExport(void* module, const DllDefinition& d, int32_t* style)
{
    if (void* f = os::FindSharedLibrarySymbol(module, d.exportName.c_str())) {
        *style = DLL_STYLE_PLAIN;
        return f;
    }
    // The decorated name carries the size of its arguments, 4 bytes for a text and 8 for a double:
    // a number and a text make "_name@12".
    int32_t bytes = 0;
    for (int32_t i = 0; i < d.argumentCount; ++i) bytes += d.argumentIsString[i] ? 4 : 8;
    char name[1100];
    std::snprintf(name, sizeof name, "_%s@%d", d.exportName.c_str(), bytes);
    if (void* f = os::FindSharedLibrarySymbol(module, name)) {
        *style = DLL_STYLE_DECORATED;
        return f;
    }
    // The C++ mangled form of name(RValue&, CInstance*, CInstance*, int, RValue*), with the length
    // of the name in front, so "foo" starts as "_Z3foo".
    std::snprintf(name, sizeof name, "_Z%zu%sR6RValueP9CInstanceS2_iPS_", d.exportName.size(), d.exportName.c_str());
    if (void* f = os::FindSharedLibrarySymbol(module, name)) {
        *style = DLL_STYLE_ROUTINE;
        return f;
    }
    return nullptr;
}

// Reuses the handle of a definition with the same resolved path, so definitions of one library
// share one module. DLL_Free and DLL_Reset count on this when they close a handle once.
void* ModuleFor(const std::string& path)
{
    for (const auto& d : s_definitions) {
        if (d->path == path && d->module) return d->module;
    }
    return OpenWithFallbacks(path);
}

}  // namespace

std::string DLL_ResolveLibrary(const char* name)
{
    const std::string program = Runner_GetGameDir();
    std::string given = name ? name : "";
    // The comparison is case-sensitive: "physics.dll" becomes "physics.so", while "physics.DLL"
    // stays as it is.
    if (EndsWith(given, ".dll")) given.replace(given.size() - 4, 4, ".so");
    std::string full;
    if (!program.empty() && !given.empty()) {
        // An absolute name is taken as given and a relative one is put behind the program folder,
        // but both pass the same folder test on the full path. An empty full means refused from
        // here on.
        const bool absolute = given[0] == '/' || given[0] == '\\';
        full = Path_GetFullPath((absolute ? given : program + given).c_str());
        if (!Path_HasRoot(full, program) || Path_WithSeparator(full) == program) full.clear();
        // A save area inside the program folder still holds downloaded files.
        if (!full.empty() && Path_HasRoot(full, Path_GetFullPath(SaveArea_GetPath().c_str()))) full.clear();
    }
    if (full.empty())
        g_ReleaseLog->Output("Refused to load library '%s': it is not in the program folder\n", name ? name : "");
    return full;
}

int32_t DLL_Define(const char* library, const char* function, int32_t /*callType*/, int32_t argumentCount,
                   const bool* argumentIsString, bool resultIsString)
{
    const char* exportName = function ? function : "";
    if (argumentCount > DLL_MAX_ARGUMENTS) {
        g_ReleaseLog->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                             exportName, argumentCount);
        return -1;
    }
    if (argumentCount < 0) argumentCount = 0;
    bool anyString = false;
    for (int32_t i = 0; i < argumentCount; ++i) anyString = anyString || (argumentIsString && argumentIsString[i]);
    // Shapes above four arguments record only their count, so a text among them could not be told
    // from a number.
    if (argumentCount > 4 && anyString) {
        g_ReleaseLog->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                             exportName);
        return -1;
    }
    const std::string path = DLL_ResolveLibrary(library);
    if (path.empty()) return -1;
    void* module = ModuleFor(path);
    if (!module) return -1;

    int32_t index = -1;
    // Looks for the same library and export, so defining a function again keeps its index and only
    // replaces its argument kinds, result kind and shape.
    for (size_t i = 0; i < s_definitions.size(); ++i) {
        if (s_definitions[i]->path == path && s_definitions[i]->exportName == exportName) index = int32_t(i);
    }
    DllDefinition* d = nullptr;
    if (index >= 0) {
        d = s_definitions[size_t(index)].get();
        if (!d->module) d->module = module;
    } else {
        auto made = std::make_unique<DllDefinition>();
        made->path = path;
        made->module = module;
        made->exportName = exportName;
        made->argumentCount = argumentCount;
        for (int32_t i = 0; i < argumentCount; ++i) made->argumentIsString[i] = argumentIsString && argumentIsString[i];
        // The argument kinds must be copied before this call, since the decorated name is built
        // from them.
        made->function = FindExport(module, *made, &made->style);
        if (!made->function) {
            // A library no definition holds is not kept loaded.
            bool held = false;
            // The new definition is not in the table yet, so a match here means that another one
            // still uses the module.
            for (const auto& other : s_definitions) held = held || other->module == module;
            if (!held) os::CloseSharedLibrary(module);
            return -1;
        }
        d = made.get();
        index = int32_t(s_definitions.size());
        s_definitions.push_back(std::move(made));
    }
    // Runs for new and existing definitions alike. Flags beyond the count are cleared so that none
    // remain from an earlier, longer signature.
    d->argumentCount = argumentCount;
    for (int32_t i = 0; i < DLL_MAX_ARGUMENTS; ++i)
        d->argumentIsString[i] = i < argumentCount && argumentIsString && argumentIsString[i];
    d->returnsString = resultIsString;
    d->shape = ShapeOf(*d);
    // An export whose name contains this text is called during the definition itself, and again
    // whenever it is defined anew. The four callbacks go in a fixed order: post event, create map,
    // add real, add string.
    if (std::strstr(exportName, "RegisterCallbacks")) {
        using Register = void (*)(void*, void*, void*, void*);
        reinterpret_cast<Register>(d->function)(reinterpret_cast<void*>(Extension_PostMapEvent),
                                                reinterpret_cast<void*>(Extension_CreateMap),
                                                reinterpret_cast<void*>(Extension_MapAddReal),
                                                reinterpret_cast<void*>(Extension_MapAddString));
    }
    return index;
}

void DLL_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result)
{
    RValue_SetReal(result, 0);
    if (index < 0 || size_t(index) >= s_definitions.size()) return;
    const DllDefinition& d = *s_definitions[size_t(index)];
    if (!d.module || !d.function) return;
    // A routine reads the script values itself, so it comes before the switch and the count check,
    // which apply to the other two styles.
    if (d.style == DLL_STYLE_ROUTINE) {
        using Routine = void (*)(RValue*, CInstance*, CInstance*, int, RValue*);
        reinterpret_cast<Routine>(d.function)(result, self, other, argc, args);
        return;
    }
    if (s_callsDisabled || argc != d.argumentCount) return;
    double reals[DLL_MAX_ARGUMENTS + 1] = {};
    DllText texts[DLL_MAX_ARGUMENTS + 1] = {};
    // Sorting goes by the kind a value has, not the one declared. The slot in the other array
    // stays 0 or null, and a value of some other kind leaves both that way.
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t kind = RValue_GetKind(&args[i]);
        if (kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL)
            reals[i] = Arg_GetReal(args, i);
        else if (kind == KIND_STRING)
            texts[i] = RValue_StringText(&args[i]);
        else if (kind == KIND_PTR)
            texts[i] = static_cast<DllText>(args[i].ptr);
    }
    Invoke(d, reals, texts, result);
}

void DLL_Free(const char* library)
{
    if (!library) return;
    const std::string given = library;
    std::string resolved;
    bool resolvedOnce = false;
    bool closed = false;
    for (const auto& d : s_definitions) {
        if (!d->module) continue;
        // The stored path is compared first, and the name is resolved at most once, so a refused
        // name is logged once however many definitions there are.
        if (d->path != given) {
            if (!resolvedOnce) resolved = DLL_ResolveLibrary(library);
            resolvedOnce = true;
            if (resolved.empty() || d->path != resolved) continue;
        }
        // The matching definitions share one handle: it is closed at the first and only cleared in
        // the rest.
        if (!closed) os::CloseSharedLibrary(d->module);
        closed = true;
        d->module = nullptr;
    }
}

const DllDefinition* DLL_GetDefinition(int32_t index)
{
    return index >= 0 && size_t(index) < s_definitions.size() ? s_definitions[size_t(index)].get() : nullptr;
}

int32_t DLL_LoadAndCall(const char* library, const char* function, const char* argument)
{
    const std::string path = DLL_ResolveLibrary(library);
    if (path.empty() || !function) return -1;
    void* module = ModuleFor(path);
    if (!module) return -1;
    // This path makes no definition. It tries the plain name and then the decorated one, where @4
    // stands for a single text argument.
    void* f = os::FindSharedLibrarySymbol(module, function);
    if (!f) {
        char name[1100];
        std::snprintf(name, sizeof name, "_%s@4", function);
        f = os::FindSharedLibrarySymbol(module, name);
    }
    // A routine-style export takes script values, not a text, so it is not called.
    if (!f) return -1;
    reinterpret_cast<void (*)(const char*)>(f)(argument ? argument : "");
    return 0;
}

void DLL_SetCallsDisabled(bool disabled) { s_callsDisabled = disabled; }

void DLL_SetLoader(DllLoader loader) { s_loader = loader; }

void DLL_Reset()
{
    // Several definitions can hold the same handle, so those already closed are remembered and
    // skipped.
    std::vector<void*> closed;
    for (const auto& d : s_definitions) {
        if (!d->module) continue;
        bool seen = false;
        for (void* m : closed) seen = seen || m == d->module;
        if (!seen) {
            os::CloseSharedLibrary(d->module);
            closed.push_back(d->module);
        }
    }
    s_definitions.clear();
}
