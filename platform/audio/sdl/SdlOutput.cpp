#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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

// The float stereo a desktop sound server mixes in: offered where the driver cannot tell (the
// dummy driver never can).
Format ServerFormat()
{
    if (g_hasOfferedOverride) return g_offeredOverride;
    Format f;
    f.frequency = 48000;
    f.channels = 2;
    f.bits = 32;
    f.isFloat = true;
    return f;
}

// What the default device would play: its own format where the driver can tell.
Format OfferedFormat()
{
    if (g_hasOfferedOverride) return g_offeredOverride;
    Format f = ServerFormat();
    char* name = nullptr;
    SDL_AudioSpec audioSpec;
    std::memset(&audioSpec, 0, sizeof audioSpec);
    if (Sdl().GetDefaultAudioInfo(&name, &audioSpec, 0) == 0) {
        Sdl().free(name);
        if (audioSpec.freq > 0 && audioSpec.channels > 0 && audioSpec.format != 0) f = sdl::FromSdlSpec(audioSpec);
    }
    return f;
}

// The audio thread's first callback asks for time-critical priority, whichever stream runs it.
void AskPriorityOnce(bool* asked)
{
    if (*asked) return;
    *asked = true;
    const bool granted = RequestTimeCriticalPriority();
    g_priorityRequests.fetch_add(1, std::memory_order_relaxed);
    if (granted) g_priorityGrants.fetch_add(1, std::memory_order_relaxed);
}

// SDL_AUDIODRIVER=dummy: what SDL's dummy driver does, without loading SDL (and with it the
// sound-server and display libraries) into a game that plays to nowhere. The stream takes the
// chosen format as it is and pulls one buffer each buffer's playing time (in whole
// milliseconds), silence while stopped.
class PacedOutput final : public Output {
public:
    PacedOutput(RenderFn render, void* user) : render_(render), user_(user) {}

    ~PacedOutput() override
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closing_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    bool Open(ChooseFn choose, std::string* error)
    {
        const Format wanted = choose(user_, ServerFormat());
        SDL_AudioFormat ignored;
        if (wanted.frequency <= 0 || wanted.channels <= 0 || wanted.channels > 8 ||
            !sdl::ToSdlFormat(wanted, &ignored)) {
            if (error) *error = "unsupported output format";
            return false;
        }
        format_ = wanted;
        buffer_.resize(static_cast<size_t>(kBufferFrames) * static_cast<size_t>(format_.FrameBytes()));
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    const Format& GetFormat() const override { return format_; }
    void Start() override
    {
        std::lock_guard<std::mutex> hold(lock_);
        playing_ = true;
    }
    void Stop() override
    {
        std::lock_guard<std::mutex> hold(lock_);
        playing_ = false;
    }

private:
    void Run()
    {
        const auto period = std::chrono::milliseconds(kBufferFrames * 1000 / format_.frequency);
        std::unique_lock<std::mutex> hold(lock_);
        while (!closing_) {
            // Rendered under the lock: Stop returns only between callbacks.
            if (playing_) {
                AskPriorityOnce(&priorityAsked_);
                render_(user_, buffer_.data(), static_cast<int>(buffer_.size()));
            }
            wake_.wait_for(hold, period, [this] { return closing_; });
        }
    }

    RenderFn render_;
    void* user_;
    Format format_;
    std::vector<unsigned char> buffer_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool playing_ = false;
    bool closing_ = false;
    bool priorityAsked_ = false;  // the stream's thread only
    std::thread thread_;
};

class SdlOutput final : public Output {
public:
    SdlOutput(RenderFn render, void* user) : render_(render), user_(user) {}

    ~SdlOutput() override
    {
        // Closing joins SDL's audio thread, so no callback outlives this object.
        if (id_) Sdl().CloseAudioDevice(id_);
    }

    bool Open(ChooseFn choose, std::string* error)
    {
        if (!subsystem_.Acquire(error)) return false;
        const Format wanted = choose(user_, OfferedFormat());
        SDL_AudioSpec want;
        std::memset(&want, 0, sizeof want);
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
        std::memset(&have, 0, sizeof have);
        // No changes allowed: SDL converts to what the device plays, so the callback is always
        // asked for whole frames of exactly the chosen format.
        id_ = Sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!id_) {
            if (error) *error = Sdl().GetError();
            return false;
        }
        format_ = sdl::FromSdlSpec(have);
        return true;
    }

    const Format& GetFormat() const override { return format_; }
    void Start() override { Sdl().PauseAudioDevice(id_, 0); }
    void Stop() override { Sdl().PauseAudioDevice(id_, 1); }

private:
    static void SDLCALL Callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlOutput*>(userdata);
        AskPriorityOnce(&self->priorityAsked_);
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
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0) {
        auto paced = std::make_unique<PacedOutput>(render, user);
        if (!paced->Open(choose, error)) return nullptr;
        return paced;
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
