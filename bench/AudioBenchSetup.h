#pragma once
// Audio started on the test device for benchmarks, with one sound.
#include <memory>
#include <vector>

#include "platform/os/Clock.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"

namespace {

struct QuietConsole final : tagIConsole {
    void Output(const char*, ...) override {}
};

// Audio started on the 44.1 kHz test device with a clock that moves only when told, and one
// sound: a second of 16-bit stereo in an AL buffer of its own.
class AudioBenchSetup {
public:
    AudioBenchSetup()
    {
        m_release = g_ReleaseLog;
        g_ReleaseLog = &m_quiet;
        m_flags = g_Options.flags;
        g_Options.flags |= OPTION_AUDIO;
        Timing_SetClock(&clock);
        Audio_SetDeviceOpener([]() -> ALCdevice* { return new ALCdevice_test(AL_FORMAT_STEREO16, 44100); });
        Audio_Init();
        auto sound = std::make_unique<CSound>();
        sound->fileName = "tone";
        sound->length = 1.0f;
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        std::vector<int16_t> pcm(2 * 44100, 8192);
        alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * 2), 44100);
        sound->alBuffer = buffer;
        g_Sounds.push_back(std::move(sound));
        g_SoundNames.push_back("snd_tone");
    }
    ~AudioBenchSetup()
    {
        Audio_Shutdown();
        Audio_FreeTables();
        Audio_SetDeviceOpener(nullptr);
        ALu_SetTickTime(0);
        Timing_SetClock(nullptr);
        g_Options.flags = m_flags;
        g_ReleaseLog = m_release;
    }

    os::ManualClock clock{1000000};

private:
    QuietConsole m_quiet;
    tagIConsole* m_release = nullptr;
    uint64_t m_flags = 0;
};

}  // namespace
