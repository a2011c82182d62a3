// Buffers deleted and sources reused while a device thread mixes: the mixer must never reach a
// freed record (the sanitizer builds run this).
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALContext.h"
#include "tests/Sound/ALTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ALDeleteWhilePlaying : public ALContextFixture {
protected:
    void SetUp() override { Open(); }
    std::vector<int16_t> samples = std::vector<int16_t>(400, 1000);
};

TEST_F(ALDeleteWhilePlaying, PlayingBufferDeletedStopsItsSource)
{
    ALuint b = NewBuffer(AL_FORMAT_MONO16, samples.data(), 800, 48000);
    ALuint s = NewSource();
    alSourcei(s, AL_BUFFER, ALint(b));
    alSourcePlay(s);
    device->Render(16);
    alDeleteBuffers(1, &b);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 0);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_STOPPED);
    device->Render(16);
}

TEST_F(ALDeleteWhilePlaying, QueuedBufferDeletedLeavesTheRestOfTheQueue)
{
    ALuint b[3];
    for (ALuint& name : b) name = NewBuffer(AL_FORMAT_MONO16, samples.data(), 800, 48000);
    ALuint s = NewSource();
    alSourceQueueBuffers(s, 3, b);
    alSourcePlay(s);
    device->Render(500);  // into the second buffer: the first is processed
    ASSERT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 1);

    alDeleteBuffers(1, &b[0]);  // processed
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 0);
    alDeleteBuffers(1, &b[1]);  // current: the queue goes on with the next one
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 0);
    device->Render(500);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_STOPPED);
    alDeleteBuffers(1, &b[2]);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 0);
}

TEST_F(ALDeleteWhilePlaying, ReusedSourceHoldsNoDeletedBuffer)
{
    ALuint b = NewBuffer(AL_FORMAT_MONO16, samples.data(), 800, 48000);
    ALuint s = NewSource();
    alSourcei(s, AL_BUFFER, ALint(b));
    alSourcePlay(s);
    alDeleteSources(1, &s);
    alDeleteBuffers(1, &b);
    ALuint again = NewSource();
    ASSERT_EQ(again, s);
    EXPECT_EQ(SourceInt(again, AL_BUFFER), 0);
    EXPECT_EQ(SourceInt(again, AL_SOURCE_STATE), AL_STOPPED);
    device->Render(64);
}

// A device thread mixes without pause while the main thread plays, queues, deletes and
// regenerates; at the end the context is destroyed under the running thread.
TEST(ALStress, PlayAndDeleteWhileAThreadMixes)
{
    ALCdevice_test* device = new ALCdevice_test(AL_FORMAT_STEREO16, 48000);
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread mixer([&] {
        while (!stop.load()) {
            device->Render(256);
            blocks.fetch_add(1);
        }
    });

    std::vector<std::vector<int16_t>> data(8, std::vector<int16_t>(512, 3000));
    for (int round = 0; round < 2000; ++round) {
        ALuint buffers[4];
        alGenBuffers(4, buffers);
        for (int i = 0; i < 4; ++i)
            alBufferData(buffers[i], i % 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, data[(round + i) % 8].data(),
                         1024, 22050 + 11025 * i);
        ALuint sources[3];
        alGenSources(3, sources);
        alSourcei(sources[0], AL_BUFFER, ALint(buffers[0]));
        alSourcei(sources[0], AL_LOOPING, 1);
        alSourceQueueBuffers(sources[1], 2, buffers + 1);
        alSourcei(sources[2], AL_BUFFER, ALint(buffers[3]));
        alSource3f(sources[2], AL_POSITION, float(round % 7) - 3.0f, 0.0f, -2.0f);
        for (ALuint s : sources) alSourcePlay(s);
        alSourcef(sources[round % 3], AL_PITCH, 0.5f + float(round % 5));
        if (round % 2) std::this_thread::yield();
        // Deleted in the worst order: buffers still playing and queued, sources still playing.
        alDeleteBuffers(4, buffers);
        alDeleteSources(round % 2 ? 3 : 2, sources);
    }
    while (blocks.load() < 10) std::this_thread::yield();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    stop = true;
    mixer.join();
    alcCloseDevice(device);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

}  // namespace
