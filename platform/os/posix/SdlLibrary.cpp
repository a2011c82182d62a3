/*
 * Loads the SDL2 shared library on the first call to Sdl() and fills a table of its functions by
 * name. A missing library or function prints the reason and aborts, so callers get a complete
 * table or no return.
 */
#include "platform/os/SdlLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/SharedLibrary.h"

namespace {

[[noreturn]] void Stop(const std::string& reason)
{
    std::fprintf(stderr, "SDL: %s\n", reason.c_str());
    std::abort();
}

SdlEntries Load()
{
    constexpr const char* kName = "libSDL2-2.0.so.0";
    os::SharedLibraryError error;
    // Kept open for the rest of the process: SDL's threads and handlers outlive any one backend.
    void* library = os::OpenSharedLibrary(kName, &error);
    if (!library) Stop(std::string("cannot open ") + kName + ": " + error.text);
    SdlEntries entries;
#define PRISMVALE_SDL_FIND(name) \
    if (!os::FindSharedLibraryFunction(library, "SDL_" #name, &entries.name)) Stop(std::string(kName) + " has no SDL_" #name);
    PRISMVALE_SDL_ENTRIES(PRISMVALE_SDL_FIND)
#undef PRISMVALE_SDL_FIND
    return entries;
}

}  // namespace

const SdlEntries& Sdl()
{
    // A function-local static runs Load once, even when several threads arrive together.
    static const SdlEntries entries = Load();
    return entries;
}
