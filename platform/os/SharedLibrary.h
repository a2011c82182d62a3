#pragma once
// Native libraries loaded by full path. The runner decides which paths may load; this layer
// only opens, looks up and closes.
#include <string>

namespace os {

struct SharedLibraryError {
    int code = 0;          // errno at the failure, or -1 when the system gave none
    std::string text;      // the loader's own description
};

// Resolves every symbol at once and keeps them local to the library. Null on failure, with
// the reason in error (when given).
void* OpenSharedLibrary(const char* path, SharedLibraryError* error);
// Null when the library has no such export.
void* FindSharedLibrarySymbol(void* library, const char* name);
// The export as the function type the caller keeps it in; false when there is none.
template <typename F>
bool FindSharedLibraryFunction(void* library, const char* name, F* entry)
{
    *entry = reinterpret_cast<F>(FindSharedLibrarySymbol(library, name));
    return *entry != nullptr;
}
void CloseSharedLibrary(void* library);

}  // namespace os
