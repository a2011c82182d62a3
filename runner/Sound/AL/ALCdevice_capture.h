#pragma once
// A capture device: its thread polls a packet source (the system's capture stream, or one a
// test supplies), converts each packet to 16000 Hz mono 16-bit and writes it to the device's
// RingBuffer (mixBlock). While capturing is off the stream still runs and silence flows.
#include "platform/audio/AudioDevice.h"
#include "runner/Sound/AL/ALCdevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RingBuffer;

class ALCdevice_capture final : public ALCdevice_struct {
public:
    static constexpr int kScratchBytes = 8192;
    static constexpr int kConvertedSamples = 2048;

    // Entry index of the last capture device list.
    explicit ALCdevice_capture(int index);
    // Reads from the given source instead of a device.
    explicit ALCdevice_capture(std::unique_ptr<audio::PacketSource> source);
    ~ALCdevice_capture() override;

    // Opens the stream as mono float at frequency (the source's own format when one was given),
    // a ring of bufferBytes × 2 bytes, and starts the thread.
    void OpenCapture(int frequency, int bufferBytes) override;
    void CloseCapture() override;
    void StartCapture() override;
    void StopCapture() override;
    // Copies up to count samples out of the ring.
    void CaptureSamples(void* buffer, int count) override;
    int AvailableSamples() override;

    // Stream, ring and thread are all there.
    bool IsOpen() const;
    RingBuffer* Ring() const { return static_cast<RingBuffer*>(mixBlock); }

    // Converts one packet into the ring: the thread's work for each packet.
    void ProcessPacket(const audio::Packet& packet);

private:
    static void Run(Thread* thread);
    void Deliver(int count);

    int m_index = -1;
    std::unique_ptr<audio::Capture> m_stream;
    std::unique_ptr<audio::PacketSource> m_given;
    audio::PacketSource* m_source = nullptr;
    int m_rate = 16000;
    int m_channels = 0;
    int m_bits = 0;
    bool m_float = false;
    std::atomic<bool> m_capturing{false};
    // Inside the device so the thread never allocates.
    float m_scratch[kScratchBytes / sizeof(float)] = {};
    int16_t m_converted[kConvertedSamples] = {};
};

// Makes the process-wide capture device list from names, as far as they fit its 1024 bytes,
// and returns it; alcCaptureOpenDevice looks names up in it.
const char* ALC_FillCaptureList(const std::vector<std::string>& names);

// For tests: capture devices named by names() that read from the packet source open(name) makes
// instead of the system's. Empty functions put the system's devices back.
struct ALCCaptureHook {
    std::function<std::vector<std::string>()> names;
    std::function<std::unique_ptr<audio::PacketSource>(const char* name)> open;
};
void ALC_SetCaptureHook(ALCCaptureHook hook);
