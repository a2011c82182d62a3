#pragma once
// The output device over the system's audio service: the service's own thread calls back for
// each block it plays, and the mixer fills it. Start and stop playback resume and pause the
// stream; close closes it.
#include "platform/audio/AudioDevice.h"
#include "runner/Sound/AL/ALCdevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class ALCdevice_output final : public ALCdevice_struct {
public:
    ALCdevice_output() = default;
    ~ALCdevice_output() override;

    // The name is not used: the default device plays. A failure leaves AL_INVALID_VALUE.
    void Open(const char* name) override;
    void Close() override;
    void StartPlayback() override;
    void StopPlayback() override;

    // The library format of a stream format: float by channel count (2 stereo, 4 quad, 6 5.1,
    // 7 6.1, 8 7.1, any other mono); 16- and 8-bit integer likewise by channel count; other
    // sample sizes take the float format of their channel count.
    static ALenum FormatOfStream(const audio::Format& stream);
    // What the device asks the service to play, given what the device itself plays: the layout
    // of FormatOfStream, in samples the mixer writes (8-bit becomes 16-bit); the service converts.
    static audio::Format ChooseStreamFormat(const audio::Format& offered);

    // The stream's callback: exactly bytes bytes at out, mixed frames first, silence after.
    void Render(void* out, int bytes);

    // For tests: bytes the stream asked for, and frames mixed, since the device opened.
    int64_t RequestedBytes() const { return m_requestedBytes.load(std::memory_order_acquire); }
    int64_t MixedFrames() const { return m_mixedFrames.load(std::memory_order_acquire); }
    bool IsOpen() const { return m_output != nullptr; }
    // Why the last open failed; empty when it did not.
    const std::string& OpenError() const { return m_openError; }
    // The format the stream was opened in; null while closed.
    const audio::Format* StreamFormat() const { return m_output ? &m_output->GetFormat() : nullptr; }

private:
    static audio::Format Choose(void* user, const audio::Format& offered);
    static void RenderCallback(void* user, void* out, int bytes);

    std::unique_ptr<audio::Output> m_output;
    std::string m_openError;
    std::atomic<int64_t> m_requestedBytes{0};
    std::atomic<int64_t> m_mixedFrames{0};
};
