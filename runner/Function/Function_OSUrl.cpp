/*
 * Opens URLs and local files for scripts, and answers the cloud-save calls with a request number.
 * The opening built-ins meet in OpenUrlArgument, which sorts a plain file name from a text with a
 * scheme, resolves the name to a path and passes the outcome to Launch. Launch normalises the
 * slashes, starts the system opener and turns its outcome into 0 or 1. The cloud calls check their
 * arguments, and for a file also that it can be read, but send nothing. The row table ties these
 * functions to their script names.
 */
#include <cctype>
#include <string>

#include "platform/os/OsServices.h"
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_OS.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/LoadSave.h"

namespace {

// Both resolvers get this limit through sizeof, so a change here reaches them too.
constexpr size_t kPathCapacity = 1024;

// The save area first, then the program folder. False when neither has the file; the path is
// empty when its side refuses the name.
bool ResolveExistingFile(const char* name, std::string* path)
{
    // Zero-filled, so a resolver that writes nothing leaves an empty string, which callers test
    // for.
    char resolved[kPathCapacity] = {};
    if (LoadSave_SaveFileExists(name))
        LoadSave_ResolveSavePath(resolved, sizeof resolved, name);
    else if (LoadSave_FileExists(name))
        LoadSave_ResolveBundlePath(resolved, sizeof resolved, name);
    else
        return false;
    *path = resolved;
    return true;
}

bool NamesAFile(const std::string& text)
{
    const size_t colon = text.find(':');
    return colon == std::string::npos || colon == 1;
}

bool StartsWithFileScheme(const std::string& text)
{
    static const char kScheme[] = "file:/";
    // Shorter text must leave here, because the loop reads six characters without a bounds check.
    if (text.size() < 6) return false;
    // The cast matters: std::tolower is undefined for negative char values, which UTF-8 bytes can
    // be.
    for (size_t i = 0; i < 6; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
    return true;
}

// 0 when the opener was started, 1 when not.
int Launch(const std::string& url)
{
    switch (os::OpenUrl(OS_NormaliseUrl(url))) {
    case os::UrlLaunch::Started: return 0;
    case os::UrlLaunch::NoLauncher:
        g_ReleaseLog->Output("OpenURL: no program to open URLs with (xdg-open, from xdg-utils, is not installed)\n");
        return 1;
    case os::UrlLaunch::Failed: break;
    }
    g_ReleaseLog->Output("OpenURL: ShellExecute failed.\n");
    return 1;
}

// The result is written only once a launch was tried; the error exits leave it alone. The longer
// forms pass an argc of 1, so their extra arguments get past the count test while a call with none
// still fails.
void OpenUrlArgument(RValue* result, int argc, RValue* args)
{
    if (argc != 1) {
        VM_Error("Illegal argument count");
        return;
    }
    if (RValue_GetKind(&args[0]) != KIND_STRING) {
        VM_Error("Illegal argument type");
        return;
    }
    const char* raw = RValue_StringText(&args[0]);
    const std::string text = raw ? raw : "";
    if (NamesAFile(text)) {
        std::string path;
        if (!ResolveExistingFile(text.c_str(), &path)) {
            VM_Error("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                     "included file.");
            return;
        }
        // The path is absolute, so "file:" and the path make a URL without a host.
        if (!path.empty()) {
            RValue_SetReal(result, Launch("file:" + path));
            return;
        }
    }
    if (StartsWithFileScheme(text)) {
        VM_Error("file URI protocol not support.");
        return;
    }
    RValue_SetReal(result, Launch(text));
}

// Both cloud savers take two arguments, at least one of them a string.
bool CloudArgumentsOk(int argc, RValue* args)
{
    if (argc != 2) {
        VM_Error("Illegal argument count");
        return false;
    }
    if (RValue_GetKind(&args[0]) != KIND_STRING && RValue_GetKind(&args[1]) != KIND_STRING) {
        VM_Error("Illegal argument type");
        return false;
    }
    return true;
}

}  // namespace

std::string OS_NormaliseUrl(const std::string& url)
{
    std::string out;
    out.reserve(url.size() + 1);
    // No increment here: the body moves on by one character or by a whole run.
    for (size_t i = 0; i < url.size();) {
        const char c = url[i] == '\\' ? '/' : url[i];
        if (c != '/') {
            out += c;
            ++i;
            continue;
        }
        size_t run = 0;
        while (i < url.size() && (url[i] == '/' || url[i] == '\\')) ++run, ++i;
        // The empty test comes first because back() on an empty string is undefined, as with a
        // leading slash.
        const bool afterColon = !out.empty() && out.back() == ':';
        out += afterColon && run >= 2 ? "//" : "/";
    }
    return out;
}

BUILTIN(F_UrlOpen) { OpenUrlArgument(result, argc, args); }
// The target and options of the longer forms are ignored.
BUILTIN(F_UrlOpenWithExtras) { OpenUrlArgument(result, argc > 0 ? 1 : argc, args); }
BUILTIN(F_UrlGetDomain) { RValue_SetString(result, "localhost"); }

// No cloud service exists here: the request counter is answered and no event ever follows.
BUILTIN(F_CloudFileSave)
{
    if (!CloudArgumentsOk(argc, args)) return;
    const char* name = Arg_GetString(args, 0);
    if (!name) name = "";
    std::string path;
    if (!ResolveExistingFile(name, &path) || path.empty()) {
        g_ReleaseLog->Output("ERROR!!! :: Failed to open file: %s\n", name);
        RValue_SetReal(result, 0);
        return;
    }
    size_t size = 0;
    // The contents are not used; reading them only proves that the file can be read, and the
    // buffer is released below. Failure answers 0, success a fresh request number.
    char* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
    if (!bytes) {
        g_ReleaseLog->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        RValue_SetReal(result, 0);
        return;
    }
    MEM_FREE(bytes);
    RValue_SetReal(result, Async_NextId());
}

BUILTIN(F_CloudStringSave)
{
    if (!CloudArgumentsOk(argc, args)) return;
    RValue_SetReal(result, Async_NextId());
}

BUILTIN(F_CloudSynchronise) { RValue_SetReal(result, Async_NextId()); }

static const BuiltinFunctionRow kUrlRows[] = {
    {"cloud_file_save", 2, F_CloudFileSave},
    {"cloud_string_save", 2, F_CloudStringSave},
    {"cloud_synchronise", 0, F_CloudSynchronise},
    {"Quib_OpenURL", 1, F_UrlOpen},
    {"Quib_OpenURL_ext", 2, F_UrlOpenWithExtras},
    {"Quib_OpenURL_full", 3, F_UrlOpenWithExtras},
    {"url_open", 1, F_UrlOpen},
    {"url_open_ext", 2, F_UrlOpenWithExtras},
    {"url_open_full", 3, F_UrlOpenWithExtras},
    {"url_get_domain", 1, F_UrlGetDomain},
};

void OSUrl_AddRows() { Function_AddTable(kUrlRows); }
