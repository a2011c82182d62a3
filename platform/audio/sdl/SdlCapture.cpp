/*
 * Records sound through SDL's own queue and hands it out in packets of at most 512 frames.
 * CaptureDeviceNames fills a static list of names and OpenCapture picks from it by index, so a
 * listing has to come first and a later listing can change what an index means. An opened stream
 * is paused until Start; the caller then polls NextPacketFrames and takes data with GetPacket.
 * Packets point into one buffer owned by the stream, so each is good only until the next GetPacket
 * or the stream's end.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/audio/sdl/SdlAudio.h"

namespace audio {
namespace {

// About 32 ms at 16000 Hz: the largest packet handed out at once.
constexpr Uint16 kPacketFrames = 512;

// The list OpenCapture counts in; main thread only.
std::vector<std::string>& CaptureNames()
{
    static std::vector<std::string> names;
    return names;
}

// SDL queues what it records; packets are taken from that queue.
class SdlCapture final : public Capture {
public:
    ~SdlCapture() override
    {
        if (id_) Sdl().CloseAudioDevice(id_);
    }

    bool Open(const std::string& name, const Format& wanted, std::string* error)
    {
        if (!subsystem_.Acquire(error)) return false;
        SDL_AudioSpec want;
        std::memset(&want, 0, sizeof want);
        // Checked before the narrowing to Uint8 below; ToSdlFormat also fills want.format here.
        if (wanted.frequency <= 0 || wanted.channels <= 0 || wanted.channels > 8 ||
            !sdl::ToSdlFormat(wanted, &want.format)) {
            if (error) *error = "unsupported capture format";
            return false;
        }
        want.freq = wanted.frequency;
        want.channels = Uint8(wanted.channels);
        want.samples = kPacketFrames;
        SDL_AudioSpec have;
        std::memset(&have, 0, sizeof have);
        // The 1 asks for a recording device, and the final 0 allows no changes, so SDL converts to
        // the wanted format itself.
        id_ = Sdl().OpenAudioDevice(name.c_str(), 1, &want, &have, 0);
        if (!id_) {
            if (error) *error = Sdl().GetError();
            return false;
        }
        format_ = sdl::FromSdlSpec(have);
        frameBytes_ = format_.FrameBytes();
        packet_.resize(size_t(kPacketFrames) * size_t(frameBytes_));
        // NextPacketFrames and GetPacket divide by the frame size, so a stream with none is
        // refused.
        return frameBytes_ > 0;
    }

    const Format& GetFormat() const override { return format_; }

    int NextPacketFrames() override
    {
        // Whole frames only: with 4-byte frames, 1030 queued bytes give 257 frames and the last 2
        // bytes wait in the queue.
        const int frames = int(Sdl().GetQueuedAudioSize(id_) / Uint32(frameBytes_));
        return std::min<int>(frames, kPacketFrames);
    }

    Packet GetPacket(int maxFrames) override
    {
        Packet p;
        // A negative maxFrames counts as 0 and yields the empty packet. The cap in
        // NextPacketFrames also keeps the read within packet_.
        const int frames = std::min(NextPacketFrames(), std::max(maxFrames, 0));
        if (frames <= 0) return p;
        const Uint32 got = Sdl().DequeueAudio(id_, packet_.data(), Uint32(frames * frameBytes_));
        p.data = packet_.data();
        p.frames = int(got / Uint32(frameBytes_));
        return p;
    }

    // Nothing to give back: DequeueAudio already took the frames off SDL's queue.
    void ReleasePacket(int) override {}

    void Start() override { Sdl().PauseAudioDevice(id_, 0); }
    void Stop() override { Sdl().PauseAudioDevice(id_, 1); }

private:
    sdl::AudioSubsystem subsystem_;  // released last, after the device is closed
    SDL_AudioDeviceID id_ = 0;
    Format format_;
    int frameBytes_ = 0;
    std::vector<uint8_t> packet_;
};

}  // namespace

std::vector<std::string> CaptureDeviceNames(std::string* error)
{
    std::vector<std::string>& names = CaptureNames();
    // Cleared first, so after a failed listing OpenCapture refuses every index.
    names.clear();
    sdl::AudioSubsystem subsystem;
    if (!subsystem.Acquire(error)) return names;
    const int count = Sdl().GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = Sdl().GetAudioDeviceName(i, 1);
        // A nameless device still takes a slot, which keeps list positions equal to SDL's indices.
        names.emplace_back(name ? name : "");
    }
    return names;
}

std::unique_ptr<Capture> OpenCapture(int index, const Format& wanted, std::string* error)
{
    const std::vector<std::string>& names = CaptureNames();
    if (index < 0 || size_t(index) >= names.size()) {
        if (error) *error = "no such capture device";
        return nullptr;
    }
    auto capture = std::make_unique<SdlCapture>();
    if (!capture->Open(names[size_t(index)], wanted, error)) return nullptr;
    return capture;
}

}  // namespace audio
