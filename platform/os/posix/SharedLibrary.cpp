/*
 * Wraps the dynamic loader: open a library, look up symbols by plain or versioned name, close it.
 */
#include "platform/os/SharedLibrary.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace os {

void* OpenSharedLibrary(const char* path, SharedLibraryError* error)
{
    // Cleared so that an earlier call's errno is not reported; -1 stands in when dlopen sets none.
    errno = 0;
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        error->code = errno != 0 ? errno : -1;
        const char* text = dlerror();
        error->text = text ? text : "";
    }
    return library;
}

void* FindSharedLibrarySymbol(void* library, const char* name)
{
    if (!library || !name) return nullptr;
    if (void* symbol = dlsym(library, name)) return symbol;
    // ELF keeps what follows "@" as the symbol's version: "_f@12" is "_f" at version "12".
    const char* at = std::strchr(name, '@');
    // Both the name before '@' and the version after it must be non-empty.
    if (!at || at == name || at[1] == '\0') return nullptr;
    return dlvsym(library, std::string(name, at).c_str(), at + 1);
}

void CloseSharedLibrary(void* library)
{
    if (library) dlclose(library);
}

}  // namespace os
