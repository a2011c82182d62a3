// Streamed and compressed voices on the test device, the workers driven pass by pass: channel
// mapping, output equal to whole decoding, looping inside a block, track positions, seeking,
// pausing, failures reported through the tick, and destroyed streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/Sound/OggStreamFixture.h"

namespace {

using oggtest::DecoderOutput;
using oggtest::EncodedTone;

// Checks streamed and compressed voices end to end: the tests start sounds, let the workers run a
// chosen number of passes, then inspect the OpenAL sources, their buffers, the log and the mixed
// output. A play, stop or seek only leaves a request; a worker pass carries it out, and the tick
// after that frees voices and prints what the workers reported. The order of call, pass and tick
// is therefore part of what is tested. The channel test drives a COggAudio of its own, while the
// others play through the shared audio layer.
class OggStreamTest : public OggStreamFixture {};

// Gives the index of the first sample that differs, the shorter length when one vector is the
// beginning of the other, or npos when both are identical. The comparison has no tolerance,
// because the streaming test claims output equal to the last bit.
size_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

TEST_F(OggStreamTest, ChannelsMapOntoWorkersSourcesAndGroups)
{
    const int32_t sound = AddSound(Compressed, EncodedTone(2, kRate, kRate), "tone.ogg");
    CSound* s = g_Sounds[size_t(sound)].get();
    COggAudio audio;
    // 130 channels do not divide evenly over four workers; the check below expects 128, which is
    // 32 for each worker.
    audio.Init(4, 130);
    EXPECT_EQ(128, audio.ChannelCount());
    EXPECT_EQ(32, audio.SyncGroup(audio.CreateSyncGroup(true))->ChannelCount());

    // Channel 6: worker 2, slot 1, on source 6.
    EXPECT_EQ(1, audio.PlaySound(6, s, false, 0.0f, 1, -1));
    // A channel number splits into worker and slot by the worker count: 6 % 4 = 2 and 6 / 4 = 1.
    // The source keeps the undivided number 6.
    SOggChannel* channel = audio.Thread(2)->Channel(1);
    EXPECT_EQ(6, channel->boundSource);
    EXPECT_EQ(Audio_Source(6), channel->source);
    EXPECT_EQ(channel, audio.FindChannel(6, -1));
    EXPECT_EQ(nullptr, audio.FindChannel(5, -1)) << "worker 1 never started";

    // A stop before the start only clears busy: the source is never touched.
    EXPECT_EQ(3, audio.PlaySound(13, s, false, 0.0f, 1, -1));
    // Channel 13 is worker 13 % 4 = 1, slot 13 / 4 = 3. No pass has run since the play, so the
    // start and the stop are both still pending here, and busy stays set until the worker sees
    // them.
    audio.StopSound(13);
    EXPECT_TRUE(audio.Thread(1)->IsBusy(3));
    audio.RunPasses();
    EXPECT_FALSE(audio.Thread(1)->IsBusy(3));
    EXPECT_EQ(AL_INITIAL, SourceInt(Audio_Source(13), AL_SOURCE_STATE));
    EXPECT_EQ(0, SourceInt(Audio_Source(13), AL_BUFFERS_QUEUED));
    EXPECT_EQ(AL_PLAYING, SourceInt(Audio_Source(6), AL_SOURCE_STATE));

    struct Refusal {
        const char* what;
        int32_t channel, group;
        OggWorkerMode mode;
        const char* line;
    };
    // Valid channels are 0 to 127, so 128 is the first one refused. Channel 7 belongs to worker 3
    // (7 % 4), which no earlier play has used, so this play has to start that worker and meets the
    // forced failure.
    for (const Refusal& r : {
             Refusal{"past the channels", 128, -1, OggWorkerMode::Manual, "channel 128 is outside the 128"},
             Refusal{"a worker that cannot start", 7, -1, OggWorkerMode::FailToStart, "creating ogg thread\n"},
             Refusal{"a missing group", -1, 5, OggWorkerMode::Manual, ""},
         }) {
        SCOPED_TRACE(r.what);
        log.text.clear();
        OggWorker::SetMode(r.mode);
        EXPECT_EQ(-1, audio.PlaySound(r.channel, s, false, 0.0f, 1, r.group));
        EXPECT_NE(std::string::npos, log.text.find(r.line)) << log.text;
        // The mode is set on the class and not on this audio object, so FailToStart would carry
        // over to whatever starts a worker next.
        OggWorker::SetMode(OggWorkerMode::Manual);
    }
    EXPECT_FALSE(audio.Thread(3)->IsRunning());

    // A full group refuses the next sound and keeps its count.
    const int32_t group = audio.CreateSyncGroup(false);
    // With channel -1 the group hands out its own channels, and they come back in order from 0 to
    // 31.
    for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(i, audio.PlaySound(-1, s, false, 0.0f, 1, group));
    log.text.clear();
    EXPECT_EQ(-1, audio.PlaySound(-1, s, false, 0.0f, 1, group));
    EXPECT_EQ("Too many sounds added to sync group, not adding this one.\n", log.text);
    EXPECT_EQ(32, audio.SyncGroup(group)->SoundsAdded());
    audio.Shutdown();
}

TEST_F(OggStreamTest, StreamingSoundsExactlyAsWholeDecoding)
{
    // Ten seconds of stereo at the device's rate.
    const oggtest::Bytes& bytes = EncodedTone(2, kRate, 10 * kRate);
    const int32_t whole = AddSound(Whole, bytes, "whole.ogg");
    const int32_t streamed = AddSound(Streamed, bytes, "music.ogg");
    const int32_t compressed = AddSound(Compressed, bytes, "compressed.ogg");
    // With blocks of 1024 frames at 48000 Hz, 480000 / 1024 gives 468 whole blocks; the two added
    // ones cover the last partial block and some silence after it.
    const int blocks = 10 * kRate / kBlock + 2;

    const int32_t reference = Audio_PlaySimple(whole, 1.0f, false);
    const std::vector<float> expected = Render(blocks);
    Audio_StopAll(true);
    // Guards against a silent reference, which a stream that never played would match.
    ASSERT_NE(0.0f, expected[1000]);
    for (const int32_t sound : {streamed, compressed}) {
        SCOPED_TRACE(g_Sounds[size_t(sound)]->fileName);
        const int32_t id = Audio_PlaySimple(sound, 1.0f, false);
        ASSERT_GT(id, reference) << log.text;
        std::vector<float> out;
        for (int k = 1; k <= blocks; ++k) {
            const std::vector<float> block = Render(1);
            out.insert(out.end(), block.begin(), block.end());
            // Within one block of the frames mixed so far, while the stream plays.
            if (k * kBlock <= 10 * kRate) {
                // The tolerance is one block, 1024 / 48000 or about 21 ms. The check stops after
                // block 468, since 469 * 1024 = 480256 lies past the last frame.
                ASSERT_NEAR(double(k * kBlock) / kRate, Audio_GetTrackPos(id), double(kBlock) / kRate) << k;
            }
        }
        EXPECT_EQ(std::string::npos, FirstDifference(expected, out));
        // The stream has ended: its channel is idle and the tick frees the voice.
        Render(1);
        Tick();
        EXPECT_FALSE(Audio_IsPlaying(id));
    }
    EXPECT_EQ(std::string::npos, log.text.find("ThreadIndex")) << log.text;
}

TEST_F(OggStreamTest, ALoopContinuesFromItsStartInsideTheBlock)
{
    // 1.3 blocks of stereo: the first two blocks hold the sound, then its start again.
    const int frames = kBlock * 13 / 10;
    const oggtest::Bytes& bytes = EncodedTone(2, kRate, frames);
    const int32_t sound = AddSound(Streamed, bytes, "loop.ogg");
    const int32_t id = Audio_PlaySimple(sound, 1.0f, true);
    g_OggAudio.RunPasses();
    const SOggChannel* channel = g_OggAudio.FindChannel(Audio_FindVoice(id)->sourceIndex, -1);
    ASSERT_NE(nullptr, channel);
    const std::string pcm = DecoderOutput(bytes);
    // Four bytes a frame: two channels of 16 bits. If decoding gave another length, the loop point
    // expected below would be wrong.
    ASSERT_EQ(size_t(frames) * 4, pcm.size());
    // Two blocks are 8192 bytes and the sound is 1331 frames, or 5324 bytes, so its restart falls
    // 1228 bytes into the second block.
    EXPECT_TRUE(BufferBytes(channel->buffers[0]) + BufferBytes(channel->buffers[1]) ==
                (pcm + pcm + pcm).substr(0, 2 * OGG_BLOCK_BYTES));

    // The position runs on below the length, within one block of the truth.
    const double length = double(frames) / kRate;
    for (int k = 1; k <= 12; ++k) {
        Render(1);
        const double truth = std::fmod(double(k * kBlock) / kRate, length);
        const double position = Audio_GetTrackPos(id);
        EXPECT_LT(position, length) << k;
        // Position and truth can lie on either side of the wrap, so the shorter way round counts.
        // In a loop of 1331 frames, 1300 and 100 are 1200 apart directly but only 131 across the
        // wrap.
        const double apart = std::fabs(position - truth);
        EXPECT_LE(std::min(apart, length - apart), double(kBlock) / kRate) << k;
    }
    EXPECT_TRUE(Audio_IsPlaying(id));
}

TEST_F(OggStreamTest, SeekingAndPausing)
{
    const oggtest::Bytes& bytes = EncodedTone(2, kRate, 10 * kRate);
    const std::string pcm = DecoderOutput(bytes);
    const int32_t sound = AddSound(Streamed, bytes, "music.ogg");

    // A seek while paused refills from the new position and stays paused.
    const int32_t id = Audio_PlaySimple(sound, 1.0f, false);
    Render(2);
    Audio_PauseSound(id);
    EXPECT_EQ(AL_PAUSED, SourceInt(VoiceSource(id), AL_SOURCE_STATE));
    Audio_SetTrackPos(id, 5.0f);
    // The seek is only a request until this pass, which does the refilling.
    g_OggAudio.RunPasses();
    EXPECT_EQ(AL_PAUSED, SourceInt(VoiceSource(id), AL_SOURCE_STATE));
    const SOggChannel* channel = g_OggAudio.FindChannel(Audio_FindVoice(id)->sourceIndex, -1);
    // Five seconds are 240000 frames, or byte 960000 at four bytes a frame.
    EXPECT_TRUE(BufferBytes(channel->buffers[0]) == pcm.substr(size_t(5 * kRate) * 4, OGG_BLOCK_BYTES));
    // A paused source mixes nothing, so the position must be the seek target itself and not merely
    // within a block of it.
    EXPECT_NEAR(5.0, Audio_GetTrackPos(id), 1e-6);
    Audio_ResumeSound(id);
    EXPECT_EQ(AL_PLAYING, SourceInt(VoiceSource(id), AL_SOURCE_STATE));

    // A seek recorded after a stop, before the worker picks them up, leaves the stop.
    const int32_t slot = Audio_FindVoice(id)->sourceIndex;
    // These calls address the stream layer by slot and bypass the voice functions, so the voice
    // still exists and its source can be examined afterwards.
    g_OggAudio.StopSound(slot);
    g_OggAudio.SeekSound(slot, 2.0f);
    g_OggAudio.RunPasses();
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_FALSE(g_OggAudio.Thread(slot % g_OggAudio.ThreadCount())->IsBusy(slot / g_OggAudio.ThreadCount()));
    EXPECT_EQ(AL_STOPPED, SourceInt(VoiceSource(id), AL_SOURCE_STATE));
    EXPECT_EQ(0, SourceInt(VoiceSource(id), AL_BUFFERS_QUEUED));
    // Clears the ground for the next case: the pass picks up any pending stop, and the tick then
    // frees the voice.
    Audio_StopAll(true);
    g_OggAudio.RunPasses();
    Tick();

    // A pause right after the play: the stream starts paused, and resuming plays it.
    const int32_t next = Audio_PlaySimple(sound, 1.0f, false);
    Audio_PauseSound(next);
    g_OggAudio.RunPasses();
    EXPECT_EQ(AL_PAUSED, SourceInt(VoiceSource(next), AL_SOURCE_STATE));
    EXPECT_TRUE(Audio_IsPaused(next));
    Audio_ResumeSound(next);
    EXPECT_EQ(AL_PLAYING, SourceInt(VoiceSource(next), AL_SOURCE_STATE));
    const std::vector<float> out = Render(1);
    EXPECT_NE(0.0f, out[1000]);
}

TEST_F(OggStreamTest, StreamsThatCannotPlayEndThroughTheTick)
{
    struct Case {
        const char* what;
        int channels, frames;
        bool vanish, loop;
        const char* line;
    };
    for (const Case& c : {
             Case{"a vanished file", 2, kRate, true, false, "ThreadIndex:(0): Could not open Ogg file "},
             Case{"three channels", 3, kRate, false, false, "has 3 channels: only mono and stereo play\n"},
             Case{"a looping file without samples", 2, 0, false, true, ""},
         }) {
        SCOPED_TRACE(c.what);
        log.text.clear();
        // g_Sounds grows with each added sound, so the cases get different file names.
        const std::string name = std::string("case") + std::to_string(g_Sounds.size()) + ".ogg";
        const int32_t sound = AddSound(Streamed, EncodedTone(c.channels, kRate, c.frames), name);
        const int32_t id = Audio_PlaySimple(sound, 1.0f, c.loop);
        ASSERT_GT(id, 0) << log.text;
        // The file goes after the play has succeeded and before the pass, so it is the worker's
        // own opening that fails.
        if (c.vanish) std::remove(dir.Path(name).c_str());
        g_OggAudio.RunPasses();
        // A worker leaves its report for the tick to print, so nothing may show up in the log
        // before Tick runs.
        EXPECT_EQ(std::string::npos, log.text.find("ThreadIndex")) << "only the tick prints";
        Tick();
        EXPECT_NE(std::string::npos, log.text.find(c.line)) << log.text;
        if (c.vanish) { EXPECT_NE(std::string::npos, log.text.find(dir.Path(name) + "\n")) << log.text; }
        EXPECT_FALSE(Audio_IsPlaying(id));
        EXPECT_EQ(0, SourceInt(Audio_Source(0), AL_BUFFERS_QUEUED));
    }
}

TEST_F(OggStreamTest, ADestroyedStreamLastsUntilItsChannelIsIdle)
{
    const oggtest::Bytes& bytes = EncodedTone(2, kRate, 10 * kRate);
    dir.Write("stream.ogg", bytes);
    auto stream = std::make_unique<CSound>();
    stream->fileName = dir.Path("stream.ogg");
    stream->resolvedPath = std::make_unique<std::string>(stream->fileName);
    stream->streamed = stream->compressed = true;
    // The list owns the stream from here on, and its place at index 0 is what AUDIO_STREAM_ID_BASE
    // refers to below.
    g_Streams.push_back(std::move(stream));

    const int32_t id = Audio_PlaySimple(AUDIO_STREAM_ID_BASE, 1.0f, false);
    ASSERT_GT(id, 0) << log.text;
    Render(1);
    // The flag only asks for the release. The tick carries it out once no channel uses the stream,
    // as a worker could otherwise go on reading a freed sound.
    g_Streams[0]->destroyed = true;
    Tick();
    ASSERT_NE(nullptr, g_Streams[0]) << "its channel still plays it";
    Audio_StopVoice(Audio_FindVoice(id), true);
    Tick();
    EXPECT_NE(nullptr, g_Streams[0]) << "the stop is not picked up yet";
    g_OggAudio.RunPasses();
    Tick();
    // The entry stays in the list and only its pointer is cleared, so the indices of other streams
    // would not shift.
    EXPECT_EQ(nullptr, g_Streams[0]);
    EXPECT_FALSE(Audio_IsPlaying(id));
}

}  // namespace
