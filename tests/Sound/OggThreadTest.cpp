// The streaming workers on their own threads, over SDL's dummy driver and over the null device
// (no SDL driver at all): streams started, paused, sought and stopped at random end with every
// voice free and every channel idle, and no worker ever writes the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "runner/Sound/Ogg_Decode.h"
#include "tests/Sound/OggStreamFixture.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using oggtest::EncodedTone;

// Keeps the text and counts the lines written from any thread but the test's own.
struct ThreadCountingConsole final : tagIConsole {
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> foreignWrites{0};
    std::mutex lock;
    std::string text;
    void Output(const char* format, ...) override
    {
        if (std::this_thread::get_id() != owner) ++foreignWrites;
        char line[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        std::lock_guard<std::mutex> hold(lock);
        text += line;
    }
};

class OggThreadTest : public OggStreamFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        env.Set("SDL_AUDIODRIVER", GetParam());
        realThreads = true;
        console = &counting;
        OggStreamFixture::SetUp();
    }

    // Ticks until done() holds; false when it has not after a long while.
    template <class Done>
    bool TickUntil(Done done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Audio_Tick();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::yield();
        }
    }

    audiotest::ScopedEnv env;
    ThreadCountingConsole counting;
};

TEST_P(OggThreadTest, RandomCommandsEndWithEveryVoiceFreeAndEveryChannelIdle)
{
    const oggtest::Bytes& bytes = EncodedTone(2, 44100, 44100 / 2);
    std::vector<int32_t> sounds;
    for (int i = 0; i < 4; ++i)
        sounds.push_back(AddSound(i % 2 ? Compressed : Streamed, bytes, "s" + std::to_string(i) + ".ogg"));
    // One whose file is gone: its error reaches the log through the tick.
    const int32_t gone = AddSound(Streamed, bytes, "gone.ogg");
    Ogg_ResolvePath(g_Sounds[size_t(gone)].get());
    std::remove(dir.Path("gone.ogg").c_str());

    std::mt19937 random(12345);
    std::vector<int32_t> voices;
    for (int step = 0; step < 3000; ++step) {
        const int32_t voice = voices.empty() ? 0 : voices[random() % voices.size()];
        switch (random() % 8) {
        case 0:
        case 1:
            if (voices.size() < 16) voices.push_back(Audio_PlaySimple(sounds[random() % sounds.size()], 1.0f, random() % 2));
            break;
        case 2: Audio_PauseSound(voice); break;
        case 3: Audio_ResumeSound(voice); break;
        case 4: Audio_SetTrackPos(voice, float(random() % 400) / 1000.0f); break;
        case 5: Audio_StopSound(voice); break;
        case 6: Audio_GetTrackPos(voice); break;
        default: Audio_Tick(); break;
        }
        voices.erase(std::remove_if(voices.begin(), voices.end(), [](int32_t id) { return !Audio_FindVoice(id); }),
                     voices.end());
    }
    Audio_StopAll(true);
    const auto allFree = [] {
        for (auto& v : g_Voices)
            if (v->active) return false;
        return true;
    };
    EXPECT_TRUE(TickUntil(allFree));
    // The voice whose stream cannot open is freed once its failure is picked up; the report was
    // written before the channel went idle, so the tick after prints it at the latest.
    ASSERT_GT(Audio_PlaySimple(gone, 1.0f, false), 0);
    EXPECT_TRUE(TickUntil(allFree));
    Audio_Tick();
    for (int32_t t = 0; t < g_OggAudio.ThreadCount(); ++t) {
        OggThread* thread = g_OggAudio.Thread(t);
        for (int32_t slot = 0; thread->IsRunning() && slot < thread->ChannelCount(); ++slot)
            EXPECT_FALSE(thread->IsBusy(slot)) << t << " " << slot;
    }
    // Quitting joins every worker: each honours the request.
    g_OggAudio.Shutdown();
    EXPECT_EQ(0, counting.foreignWrites.load());
    EXPECT_NE(std::string::npos, counting.text.find("Could not open Ogg file ")) << counting.text;
    EXPECT_EQ(std::string::npos, counting.text.find("rror")) << counting.text;
}

INSTANTIATE_TEST_SUITE_P(Drivers, OggThreadTest, ::testing::Values("dummy", "prismvale-no-such-driver"));

}  // namespace
