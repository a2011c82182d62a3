#pragma once
// Sound output and capture streams of the system's audio service. The output stream pulls
// mixed bytes through a callback on the service's own thread; the capture stream hands out
// packets that the caller polls for. Open, close, start and stop from one thread (the main one).
#include <memory>
#include <string>
#include <vector>

namespace audio {

struct Format {
    int frequency = 0;
    int channels = 0;
    int bits = 0;          // per sample
    bool isFloat = false;  // 32-bit float samples; otherwise signed integers (8-bit: unsigned)

    int FrameBytes() const { return channels * (bits / 8); }
    bool operator==(const Format&) const = default;
};

// Runs on the service's thread and must fill exactly `bytes` bytes at out.
using RenderFn = void (*)(void* user, void* out, int bytes);
// Given the format the device would play, answers the format the caller will write; the
// service converts between the two.
using ChooseFn = Format (*)(void* user, const Format& offered);

class Output {
public:
    virtual ~Output() = default;  // closes the stream; the callback has returned for good
    virtual const Format& GetFormat() const = 0;
    // The stream opens paused: silence plays and the callback is not called.
    virtual void Start() = 0;
    // Returns once no callback is running and none will start until the next Start.
    virtual void Stop() = 0;
};

// Null when the service cannot be started or refuses the stream; error then says why.
std::unique_ptr<Output> OpenOutput(ChooseFn choose, RenderFn render, void* user, std::string* error);

struct Packet {
    const void* data = nullptr;  // frames × frame bytes in the stream's format
    int frames = 0;
    bool silent = false;         // the device marks the packet as silence; data is then unread
};

// Captured sound in packets. Used from one thread at a time: the reader polls it between
// Start and Stop of the stream it came from.
class PacketSource {
public:
    virtual ~PacketSource() = default;
    virtual const Format& GetFormat() const = 0;
    // Frames of the packet waiting to be read, 0 when none is.
    virtual int NextPacketFrames() = 0;
    // The waiting packet, at most maxFrames frames of it; valid until ReleasePacket.
    virtual Packet GetPacket(int maxFrames) = 0;
    virtual void ReleasePacket(int frames) = 0;
};

class Capture : public PacketSource {
public:
    // The stream opens stopped; packets arrive only while it runs.
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// Names of the capture devices, in the order OpenCapture counts them. Empty, with error set,
// when the service cannot be started.
std::vector<std::string> CaptureDeviceNames(std::string* error);
// Opens entry `index` of the last CaptureDeviceNames list in exactly the wanted format (the
// service converts). Null, with error set, when it cannot.
std::unique_ptr<Capture> OpenCapture(int index, const Format& wanted, std::string* error);

// Asks for time-critical scheduling of the calling thread. False when the system refuses, as it
// does without the privilege; the thread then runs on at its own priority.
bool RequestTimeCriticalPriority();

}  // namespace audio
