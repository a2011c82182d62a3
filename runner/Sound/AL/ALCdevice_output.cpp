#include "runner/Sound/AL/ALCdevice_output.h"

#include "runner/Platform/Console.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"

#include <cstring>
#include <string>

namespace {

ALenum ByChannels(int channels, ALenum mono, ALenum stereo, ALenum quad, ALenum ch51, ALenum ch61, ALenum ch71)
{
    switch (channels) {
    case 2: return stereo;
    case 4: return quad;
    case 6: return ch51;
    case 7: return ch61;
    case 8: return ch71;
    default: return mono;
    }
}

ALenum FloatFormat(int channels)
{
    return ByChannels(channels, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_QUAD32,
                      AL_FORMAT_51CHN32, AL_FORMAT_61CHN32, AL_FORMAT_71CHN32);
}

}  // namespace

ALenum ALCdevice_output::FormatOfStream(const audio::Format& stream)
{
    if (stream.isFloat) return FloatFormat(stream.channels);
    switch (stream.bits) {
    case 16:
        return ByChannels(stream.channels, AL_FORMAT_MONO16, AL_FORMAT_STEREO16, AL_FORMAT_QUAD16,
                          AL_FORMAT_51CHN16, AL_FORMAT_61CHN16, AL_FORMAT_71CHN16);
    case 8:
        return ByChannels(stream.channels, AL_FORMAT_MONO8, AL_FORMAT_STEREO8, AL_FORMAT_QUAD8, AL_FORMAT_51CHN8,
                          AL_FORMAT_61CHN8, AL_FORMAT_71CHN8);
    default:
        // 24- and 32-bit integer streams: float frames of the same layout, converted by the service.
        return FloatFormat(stream.channels);
    }
}

audio::Format ALCdevice_output::ChooseStreamFormat(const audio::Format& offered)
{
    ALenum format = FormatOfStream(offered);
    // The mixer writes nothing for 8-bit output.
    if (ALu_FormatBytes(format) == 1) {
        audio::Format wider = offered;
        wider.bits = 16;
        format = FormatOfStream(wider);
    }
    audio::Format stream;
    stream.frequency = offered.frequency > 0 ? offered.frequency : 48000;
    // A layout the table does not list (3 or 5 channels) is asked for as the table's layout,
    // so that the mixer's frames fill the whole stream.
    stream.channels = ALu_FormatChannels(format);
    stream.bits = ALu_FormatBytes(format) * 8;
    stream.isFloat = stream.bits == 32;
    return stream;
}

audio::Format ALCdevice_output::Choose(void*, const audio::Format& offered) { return ChooseStreamFormat(offered); }

void ALCdevice_output::RenderCallback(void* user, void* out, int bytes)
{
    static_cast<ALCdevice_output*>(user)->Render(out, bytes);
}

ALCdevice_output::~ALCdevice_output() { m_output.reset(); }

void ALCdevice_output::Open(const char*)
{
    if (m_output) return;
    m_openError.clear();
    m_output = audio::OpenOutput(&ALCdevice_output::Choose, &ALCdevice_output::RenderCallback, this, &m_openError);
    if (!m_output) {
        if (m_openError.empty()) m_openError = "no reason given";
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // The stream is paused until StartPlayback, so the callback cannot read these early.
    const audio::Format& stream = m_output->GetFormat();
    frequency = stream.frequency;
    format = FormatOfStream(stream);
}

void ALCdevice_output::Close() { m_output.reset(); }

void ALCdevice_output::StartPlayback()
{
    if (m_output) m_output->Start();
}

void ALCdevice_output::StopPlayback()
{
    if (m_output) m_output->Stop();
}

void ALCdevice_output::Render(void* out, int bytes)
{
    if (!out || bytes <= 0) return;
    const int sampleBytes = ALu_FormatBytes(format);
    const int frameBytes = sampleBytes * ALu_FormatChannels(format);
    const int frames = frameBytes > 0 ? bytes / frameBytes : 0;
    // Silence first: without a current context the mixer writes nothing, and whatever is not a
    // whole frame stays silent rather than playing stale bytes.
    std::memset(out, sampleBytes == 1 ? 0x80 : 0, size_t(bytes));
    if (frames > 0) {
        ALu_Mix(this, out, frames, true);
        ALu_AdvanceSources(this, frames);
    }
    m_requestedBytes.fetch_add(bytes, std::memory_order_acq_rel);
    m_mixedFrames.fetch_add(frames, std::memory_order_acq_rel);
}
