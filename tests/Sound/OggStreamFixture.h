#pragma once
// Audio on the 48 kHz test device with a clock that moves only when told, the streaming workers
// driven pass by pass, and a temporary game folder for streamed sounds' files.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Audio.h"
#include "runner/Support/LoadSave.h"
#include "tests/Sound/OggTestSupport.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/tools/TempDir.h"

inline ALCdevice_test* g_oggTestDevice = nullptr;

class OggStreamFixture : public ::testing::Test {
protected:
    static constexpr int kRate = 48000;
    // Frames of one stereo block.
    static constexpr int kBlock = 4096;

    enum Kind { Streamed, Compressed, Whole };

    void SetUp() override
    {
        m_release = g_ReleaseLog;
        g_ReleaseLog = console ? console : &log;
        m_flags = g_Options.flags;
        g_Options.flags |= OPTION_AUDIO;
        if (!realThreads) Timing_SetClock(&clock);
        OggWorker::SetMode(realThreads ? OggWorkerMode::Threads : OggWorkerMode::Manual);
        m_cwd = std::filesystem::current_path().string();
        std::filesystem::current_path(dir.Path(""));
        Runner_SetGameFile(dir.Path("data.win").c_str());
        if (!realThreads)
            Audio_SetDeviceOpener([]() -> ALCdevice* {
                g_oggTestDevice = new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, kRate);
                return g_oggTestDevice;
            });
        Audio_Init();
    }
    void TearDown() override
    {
        Audio_Shutdown();
        Audio_FreeTables();
        Audio_SetDeviceOpener(nullptr);
        g_oggTestDevice = nullptr;
        ALu_SetTickTime(0);
        OggWorker::SetMode(OggWorkerMode::Threads);
        Runner_SetGameFile(nullptr);
        std::filesystem::current_path(m_cwd);
        Timing_SetClock(nullptr);
        g_Options.flags = m_flags;
        g_ReleaseLog = m_release;
    }

    // A sound of the table; a streamed one's file is written to the game folder.
    int32_t AddSound(Kind kind, const oggtest::Bytes& bytes, const std::string& fileName)
    {
        std::vector<uint8_t>& entry = m_entries.emplace_back(4 + bytes.size());
        const uint32_t length = uint32_t(bytes.size());
        std::memcpy(entry.data(), &length, 4);
        std::memcpy(entry.data() + 4, bytes.data(), bytes.size());
        auto sound = std::make_unique<CSound>();
        sound->fileName = fileName;
        sound->streamed = kind == Streamed;
        sound->compressed = kind == Compressed;
        sound->decompressOnLoad = kind == Whole;
        sound->audioData = entry.data();
        sound->alBuffer = 0;
        if (kind == Streamed) dir.Write(fileName, bytes);
        Audio_PrepareSound(sound.get(), 0);
        g_Sounds.push_back(std::move(sound));
        g_SoundNames.push_back(fileName);
        return int32_t(g_Sounds.size() - 1);
    }

    // Mixes blocks blocks of frames frames, the workers taking one pass before each.
    std::vector<float> Render(int blocks, int frames = kBlock)
    {
        std::vector<float> out;
        for (int i = 0; i < blocks; ++i) {
            g_OggAudio.RunPasses();
            const float* mixed = g_oggTestDevice->RenderFloat(frames);
            out.insert(out.end(), mixed, mixed + 2 * frames);
        }
        return out;
    }

    void Tick(int64_t micros = 16000)
    {
        clock.Advance(micros);
        Audio_Tick();
    }

    ALint SourceInt(ALuint source, ALenum param)
    {
        ALint value = -1;
        alGetSourcei(source, param, &value);
        return value;
    }
    ALuint VoiceSource(int32_t voiceId)
    {
        const CVoice* v = Audio_FindVoice(voiceId);
        return v ? Audio_Source(v->sourceIndex) : 0;
    }
    // The bytes an AL buffer was last given.
    static std::string BufferBytes(ALuint buffer)
    {
        const ALbuffer* b = AL_FindBuffer(AL_CurrentContext(), buffer);
        return b && b->data ? std::string(static_cast<const char*>(b->data), size_t(b->size)) : "";
    }

    // The machine's output device (as the environment chooses its driver), the real clock and
    // the workers on their own threads.
    bool realThreads = false;
    // Set before SetUp to log elsewhere.
    tagIConsole* console = nullptr;
    os::ManualClock clock;
    CaptureConsole log;
    TempDir dir;

private:
    std::deque<std::vector<uint8_t>> m_entries;
    std::string m_cwd;
    tagIConsole* m_release = nullptr;
    uint64_t m_flags = 0;
};
