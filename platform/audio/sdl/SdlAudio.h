#pragma once
// What the SDL output and capture streams share (platform/audio use only).
#include "platform/os/SdlLibrary.h"

#include <string>

#include "platform/audio/AudioDevice.h"

namespace audio::sdl {

// Keeps the ALSA library from printing while SDL probes it; the reason a probe failed still
// comes back through SDL's error text.
void QuietAlsa();

// One reference on SDL's audio subsystem per open stream or listing, the way the window shell
// holds video: the last release shuts the subsystem down, so the driver named by
// SDL_AUDIODRIVER is read afresh on the next start.
class AudioSubsystem {
public:
    AudioSubsystem() = default;
    ~AudioSubsystem() { Release(); }
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;

    bool Acquire(std::string* error)
    {
        if (held_) return true;
        QuietAlsa();
        if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = Sdl().GetError();
            return false;
        }
        held_ = true;
        return true;
    }
    void Release()
    {
        if (held_) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
        held_ = false;
    }

private:
    bool held_ = false;
};

// False when SDL has no sample type for the format.
bool ToSdlFormat(const Format& format, SDL_AudioFormat* out);
Format FromSdlSpec(const SDL_AudioSpec& audioSpec);

}  // namespace audio::sdl
