// ALSA's library prints its configuration complaints on standard error by default: eight lines
// on a machine without a sound card, only because SDL asked it for a device. The handler is the
// library's own process-wide setting, set on the instance SDL opens too (the same soname).
#include <dlfcn.h>

#include "platform/audio/sdl/SdlAudio.h"

namespace audio::sdl {
namespace {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void QuietAlsa()
{
    static const bool quiet = [] {
        // Kept loaded for good: the handler is a setting of the loaded library.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return false;
        const auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set && set(&IgnoreAlsaError) == 0;
    }();
    (void)quiet;
}

}  // namespace audio::sdl
