#include "runner/Sound/AL/ALCdevice_capture.h"

#include "runner/Platform/Console.h"
#include "runner/Platform/Thread.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/ALCring.h"
#include "runner/Sound/AL/ALu.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Truncated like the mixer's output, but never outside 16 bits (a float sample may exceed 1).
int16_t ToSample(float v)
{
    if (v != v) return 0;
    v = v < 32767.0f ? v : 32767.0f;
    v = v > -32768.0f ? v : -32768.0f;
    return int16_t(v);
}

}  // namespace

ALCdevice_capture::ALCdevice_capture(int index) : m_index(index) {}

ALCdevice_capture::ALCdevice_capture(std::unique_ptr<audio::PacketSource> source) : m_given(std::move(source)) {}

ALCdevice_capture::~ALCdevice_capture()
{
    // The thread writes to the ring: it goes first.
    thread->Stop();
    m_stream.reset();
    delete Ring();
    mixBlock = nullptr;
}

bool ALCdevice_capture::IsOpen() const { return m_source && Ring() && thread->IsRunning(); }

void ALCdevice_capture::OpenCapture(int frequency, int bufferBytes)
{
    if (m_source || bufferBytes <= 0) return;
    if (m_given) {
        m_source = m_given.get();
    } else {
        audio::Format wanted;
        wanted.frequency = frequency;
        wanted.channels = 1;
        wanted.bits = 32;
        wanted.isFloat = true;
        std::string error;
        m_stream = audio::OpenCapture(m_index, wanted, &error);
        if (!m_stream) {
            g_ReleaseLog->Output("Could not open audio capture device %d : %s\n", m_index, error.c_str());
            return;
        }
        m_source = m_stream.get();
    }
    const audio::Format& stream = m_source->GetFormat();
    m_rate = stream.frequency;
    m_channels = stream.channels;
    m_bits = stream.bits;
    m_float = stream.isFloat;
    if (m_stream) m_stream->Start();
    // A ring left from an earlier open: its thread has stopped.
    delete Ring();
    mixBlock = new RingBuffer(uint32_t(bufferBytes) * 2);
    thread->Start(&ALCdevice_capture::Run, this, "ALCdevice_capture recording", 1);
}

void ALCdevice_capture::CloseCapture()
{
    if (m_stream) m_stream->Stop();
    thread->Stop();
    m_stream.reset();
    m_source = nullptr;
}

void ALCdevice_capture::StartCapture() { m_capturing.store(true, std::memory_order_release); }

void ALCdevice_capture::StopCapture() { m_capturing.store(false, std::memory_order_release); }

void ALCdevice_capture::CaptureSamples(void* buffer, int count)
{
    if (Ring() && buffer && count > 0) Ring()->Read(buffer, uint32_t(count) * 2);
}

int ALCdevice_capture::AvailableSamples() { return Ring() ? int(Ring()->Available() / 2) : 0; }

void ALCdevice_capture::Deliver(int count)
{
    if (count <= 0) return;
    // Whole samples only: half a sample left in a full ring would shift every later one by a
    // byte. Only this thread writes, so the space can only grow before the write.
    const uint32_t bytes = std::min(uint32_t(count) * 2, Ring()->Space() & ~1u);
    Ring()->Write(m_converted, bytes);
}

void ALCdevice_capture::ProcessPacket(const audio::Packet& packet)
{
    const int n = packet.frames;
    if (n <= 0) return;
    const bool mono16 = m_channels == 1 && m_bits == 16 && !m_float;
    const bool floats = (m_channels == 1 || m_channels == 2) && m_bits == 32 && m_float;
    // A rate below 1 Hz would never move the conversion on.
    const uint32_t step = mono16 ? kALuFractionOne : uint32_t(double(m_rate) / 16000.0 * 16384.0);
    if ((!mono16 && !floats) || step == 0) {
        g_ReleaseLog->Output("Unhandled input format : %d channels, %d bits per sample\n", m_channels, m_bits);
        return;
    }
    const bool silent = packet.silent || !packet.data || !m_capturing.load(std::memory_order_acquire);
    const int frameBytes = m_channels * m_bits / 8;
    const auto* src = static_cast<const uint8_t*>(packet.data);

    // A packet larger than the scratch goes through it in pieces; the resampling position runs
    // on across pieces as though the packet were converted whole.
    const int pieceFrames = mono16 ? kConvertedSamples : kScratchBytes / frameBytes;
    uint64_t position = 0;  // 14-bit fixed point, in frames of the packet
    int count = 0;
    for (int start = 0; start < n; start += pieceFrames) {
        const int frames = std::min(pieceFrames, n - start);
        const size_t bytes = size_t(frames) * size_t(frameBytes);
        // Every byte of the piece, so nothing of an earlier packet is left in the scratch.
        if (silent)
            std::memset(m_scratch, 0, bytes);
        else
            std::memcpy(m_scratch, src + size_t(start) * size_t(frameBytes), bytes);

        if (mono16) {
            std::memcpy(m_converted, m_scratch, bytes);
            Deliver(frames);
            continue;
        }
        const uint64_t end = uint64_t(start + frames);
        while ((position >> kALuFractionBits) < end) {
            const size_t i = size_t((position >> kALuFractionBits) - uint64_t(start));
            float v;
            if (m_channels == 1)
                v = m_scratch[i] * 32767.0f;
            else
                v = (m_scratch[2 * i] * 32767.0f + m_scratch[2 * i + 1] * 32767.0f) * 0.5f;
            m_converted[count++] = ToSample(v);
            if (count == kConvertedSamples) {
                Deliver(count);
                count = 0;
            }
            position += step;
        }
    }
    Deliver(count);
}

void ALCdevice_capture::Run(Thread* thread)
{
    auto* device = static_cast<ALCdevice_capture*>(thread->Argument());
    audio::PacketSource* source = device->m_source;
    while (!thread->StopRequested()) {
        int n = source->NextPacketFrames();
        // Nothing recorded yet: wait a little rather than spin a core.
        if (n <= 0) {
            Timing_SleepMs(1);
            continue;
        }
        while (n > 0 && !thread->StopRequested()) {
            audio::Packet packet = source->GetPacket(n);
            device->ProcessPacket(packet);
            source->ReleasePacket(packet.frames);
            n = source->NextPacketFrames();
        }
    }
}
