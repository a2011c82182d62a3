// Untrusted RIFF/WAVE images through the reader, and whatever it accepts through the mixer.
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Player {
    Player()
    {
        device = new ALCdevice_test(AL_FORMAT_STEREO16, 48000);
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        alGenSources(1, &source);
    }
    ALCdevice_test* device;
    ALCcontext* context;
    ALuint source = 0;
};

Player& SharedPlayer()
{
    static Player player;
    return player;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    Player& p = SharedPlayer();
    ALuint buffer = alCreateBufferFromWAV(data, int(size));
    if (buffer) {
        // Odd pitches and looping drive the resampler across the end of the samples.
        alSourcei(p.source, AL_LOOPING, int(size & 1));
        alSourcef(p.source, AL_PITCH, 0.3f + float(size % 7));
        alSourcei(p.source, AL_BUFFER, ALint(buffer));
        alSourcePlay(p.source);
        p.device->Render(300);
        alSourceStop(p.source);
        alSourcei(p.source, AL_BUFFER, 0);
        alDeleteBuffers(1, &buffer);
    }
    alGetError();
    return 0;
}
