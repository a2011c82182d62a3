#include <atomic>

#include "platform/audio/AudioTesting.h"
#include "platform/audio/sdl/SdlAudio.h"

namespace audio {
namespace sdl {

bool ToSdlFormat(const Format& format, SDL_AudioFormat* out)
{
    if (format.isFloat) {
        if (format.bits != 32) return false;
        *out = AUDIO_F32SYS;
        return true;
    }
    switch (format.bits) {
    case 8: *out = AUDIO_U8; return true;
    case 16: *out = AUDIO_S16SYS; return true;
    case 32: *out = AUDIO_S32SYS; return true;
    default: return false;
    }
}

Format FromSdlSpec(const SDL_AudioSpec& audioSpec)
{
    Format f;
    f.frequency = audioSpec.freq;
    f.channels = audioSpec.channels;
    f.bits = SDL_AUDIO_BITSIZE(audioSpec.format);
    f.isFloat = SDL_AUDIO_ISFLOAT(audioSpec.format) != 0;
    return f;
}

}  // namespace sdl

namespace {

// About one period of a shared-mode system stream (10 ms) at 48000 Hz.
constexpr Uint16 kBufferFrames = 512;

std::atomic<int> g_priorityRequests{0};
std::atomic<int> g_priorityGrants{0};
// Main thread only, like every open.
bool g_hasOfferedOverride = false;
Format g_offeredOverride;

// What the default device would play: its own format where the driver can tell, else the
// float stereo a desktop sound server mixes in.
Format OfferedFormat()
{
    if (g_hasOfferedOverride) return g_offeredOverride;
    Format f;
    f.frequency = 48000;
    f.channels = 2;
    f.bits = 32;
    f.isFloat = true;
    char* name = nullptr;
    SDL_AudioSpec audioSpec;
    SDL_zero(audioSpec);
    if (SDL_GetDefaultAudioInfo(&name, &audioSpec, 0) == 0) {
        SDL_free(name);
        if (audioSpec.freq > 0 && audioSpec.channels > 0 && audioSpec.format != 0) f = sdl::FromSdlSpec(audioSpec);
    }
    return f;
}

class SdlOutput final : public Output {
public:
    SdlOutput(RenderFn render, void* user) : render_(render), user_(user) {}

    ~SdlOutput() override
    {
        // Closing joins SDL's audio thread, so no callback outlives this object.
        if (id_) SDL_CloseAudioDevice(id_);
    }

    bool Open(ChooseFn choose, std::string* error)
    {
        if (!subsystem_.Acquire(error)) return false;
        const Format wanted = choose(user_, OfferedFormat());
        SDL_AudioSpec want;
        SDL_zero(want);
        if (wanted.frequency <= 0 || wanted.channels <= 0 || wanted.channels > 8 ||
            !sdl::ToSdlFormat(wanted, &want.format)) {
            if (error) *error = "unsupported output format";
            return false;
        }
        want.freq = wanted.frequency;
        want.channels = Uint8(wanted.channels);
        want.samples = kBufferFrames;
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have;
        SDL_zero(have);
        // No changes allowed: SDL converts to what the device plays, so the callback is always
        // asked for whole frames of exactly the chosen format.
        id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!id_) {
            if (error) *error = SDL_GetError();
            return false;
        }
        format_ = sdl::FromSdlSpec(have);
        return true;
    }

    const Format& GetFormat() const override { return format_; }
    void Start() override { SDL_PauseAudioDevice(id_, 0); }
    void Stop() override { SDL_PauseAudioDevice(id_, 1); }

private:
    static void SDLCALL Callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlOutput*>(userdata);
        if (!self->priorityAsked_) {
            self->priorityAsked_ = true;
            const bool granted = RequestTimeCriticalPriority();
            g_priorityRequests.fetch_add(1, std::memory_order_relaxed);
            if (granted) g_priorityGrants.fetch_add(1, std::memory_order_relaxed);
        }
        self->render_(self->user_, stream, len);
    }

    sdl::AudioSubsystem subsystem_;  // released last, after the device is closed
    RenderFn render_;
    void* user_;
    SDL_AudioDeviceID id_ = 0;
    Format format_;
    bool priorityAsked_ = false;  // SDL's audio thread only
};

}  // namespace

std::unique_ptr<Output> OpenOutput(ChooseFn choose, RenderFn render, void* user, std::string* error)
{
    if (!choose || !render) {
        if (error) *error = "no render callback";
        return nullptr;
    }
    auto output = std::make_unique<SdlOutput>(render, user);
    if (!output->Open(choose, error)) return nullptr;
    return output;
}

namespace testing {

int PriorityRequests() { return g_priorityRequests.load(std::memory_order_relaxed); }
int PriorityGrants() { return g_priorityGrants.load(std::memory_order_relaxed); }

void SetOfferedOutputFormat(const Format* format)
{
    g_hasOfferedOverride = format != nullptr;
    if (format) g_offeredOverride = *format;
}

}  // namespace testing
}  // namespace audio
