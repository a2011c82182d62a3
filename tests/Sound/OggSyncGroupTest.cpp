// Sync groups on the test device, their worker driven pass by pass: every block handed to the
// group's source is compared with the sum, position by position, of its sounds' own decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runner/Debug/DebugOverlay.h"
#include "runner/Sound/Ogg_Decode.h"
#include "tests/Sound/OggStreamFixture.h"

namespace {

using oggtest::DecoderOutput;
using oggtest::EncodedTone;

// Checks that a sync group mixes its sounds into one stream without letting them drift apart. The
// helpers build a group, start it and copy each block out of the source's buffers after a worker
// pass, while ExpectedBlock works out the same block independently from the decoded sounds. The
// tests compare the two byte for byte through loops, quiet channels and sounds that end early.
// Play, pause and stop requests show their effect on the source after a pass, and worker failures
// surface at the tick. The last test reads back what the debug overlay draws for a group.
class OggSyncGroupTest : public OggStreamFixture {
protected:
    struct Member {
        // Not owned: the decoded string has to outlive the ExpectedBlock call that reads it.
        const std::string* pcm;
        float gain = 1.0f;
    };

    // Block k of the group: each sound's samples at the block position (modulo its length when
    // looping, nothing past its end otherwise) added and clamped.
    static std::string ExpectedBlock(const std::vector<Member>& members, int64_t k, bool looping)
    {
        // Counts 16-bit samples, not frames, so left and right are separate entries. It starts as
        // silence, which is what remains of a block once the sounds have ended.
        std::vector<int16_t> out(OGG_BLOCK_BYTES / 2, 0);
        for (const Member& m : members) {
            const auto* in = reinterpret_cast<const int16_t*>(m.pcm->data());
            const int64_t samples = int64_t(m.pcm->size() / 2);
            for (size_t j = 0; j < out.size(); ++j) {
                // A block has 2048 samples. In a sound of 3072 samples, entry 1500 of block 1 is
                // sample 1 * 2048 + 1500 = 3548, which looping brings back to 476. A looping
                // member must not be empty, since the remainder by zero is undefined.
                int64_t at = k * int64_t(out.size()) + int64_t(j);
                if (looping) at %= samples;
                else if (at >= samples) break;
                // The clamp follows each sound, not the finished sum, so the order of the members
                // matters: 30000, 10000 and -10000 give 32767 after the second and 22767 at the
                // end, where one final clamp would give 30000.
                out[j] = int16_t(std::clamp(int32_t(m.gain * float(in[at]) + float(out[j])), -32767, 32767));
            }
        }
        return std::string(reinterpret_cast<const char*>(out.data()), OGG_BLOCK_BYTES);
    }

    // Starts the group and collects its blocks: two at the start, then one per mixed block.
    std::vector<std::string> PlayBlocks(int32_t group, int count)
    {
        g_OggAudio.PlaySyncGroup(group);
        // The play request waits for this pass, which fills buffers 0 and 1 before anything is
        // rendered.
        g_OggAudio.RunPasses();
        OggSyncThread* g = g_OggAudio.SyncGroup(group);
        std::vector<std::string> blocks = {BufferBytes(g->Buffer(0)), BufferBytes(g->Buffer(1))};
        while (int(blocks.size()) < count) blocks.push_back(NextBlock(group, blocks.size()));
        return blocks;
    }
    // Renders one block so that a buffer comes free, then lets the worker refill it. The index
    // must be the number of blocks collected so far, or the bytes read would not belong to the
    // block they are compared with.
    std::string NextBlock(int32_t group, size_t index)
    {
        g_oggTestDevice->RenderFloat(kBlock);
        g_OggAudio.RunPasses();
        return BufferBytes(g_OggAudio.SyncGroup(group)->Buffer(int32_t(index)));
    }
    int32_t NewGroup(bool looping, const std::vector<int32_t>& sounds)
    {
        const int32_t group = g_OggAudio.CreateSyncGroup(looping);
        for (size_t i = 0; i < sounds.size(); ++i) {
            // The sounds go to PlaySound directly and not through a voice, so their paths are
            // resolved here first.
            Ogg_ResolvePath(g_Sounds[size_t(sounds[i])].get());
            // Channels are handed out in list order, which lets the tests address a sound's
            // channel by its place in the list.
            EXPECT_EQ(int32_t(i), g_OggAudio.PlaySound(-1, g_Sounds[size_t(sounds[i])].get(), false, 0.0f, 1, group));
        }
        return group;
    }
};

TEST_F(OggSyncGroupTest, ALoopingGroupStaysInStepOverItsLoops)
{
    // 1.5 blocks each: seven blocks are more than three loops.
    const oggtest::Bytes& bytes = EncodedTone(2, kRate, kBlock * 3 / 2);
    const std::string pcm = DecoderOutput(bytes);
    const int32_t group = NewGroup(true, {AddSound(Streamed, bytes, "a.ogg"), AddSound(Compressed, bytes, "b.ogg")});
    const std::vector<std::string> blocks = PlayBlocks(group, 7);
    // The sound of 1536 frames wraps at frames 1536, 3072, 4608 and 6144: twice in the middle of a
    // block (1 and 4) and twice exactly at the start of one (3 and 6).
    for (size_t k = 0; k < blocks.size(); ++k)
        EXPECT_TRUE(blocks[k] == ExpectedBlock({{&pcm}, {&pcm}}, int64_t(k), true)) << k;
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(group));
    EXPECT_EQ(AL_PLAYING, SourceInt(g_OggAudio.SyncGroup(group)->Source(), AL_SOURCE_STATE));
    EXPECT_EQ(0, g_OggAudio.SyncGroup(group)->Failures());
    EXPECT_EQ(std::string::npos, log.text.find("ThreadIndex")) << log.text;
}

TEST_F(OggSyncGroupTest, AQuietChannelIsNotDecodedAndComesBackInStep)
{
    const oggtest::Bytes& bytes = EncodedTone(2, kRate, kBlock * 5 / 2);
    const std::string pcm = DecoderOutput(bytes);
    const int32_t loud = AddSound(Compressed, bytes, "loud.ogg");
    const int32_t quiet = AddSound(Compressed, bytes, "quiet.ogg");
    const int32_t group = NewGroup(true, {loud, quiet});
    std::vector<std::string> blocks = PlayBlocks(group, 2);
    // One block ramps down; after it the channel is left alone.
    g_Sounds[size_t(quiet)]->gain = 0.005f;
    // Block 2 ramps between the two gains and matches neither plain sum, so it is collected to
    // keep the numbering right but not compared.
    blocks.push_back(NextBlock(group, blocks.size()));
    const SOggChannel* channel = g_OggAudio.SyncGroup(group)->Channel(1);
    // ov_pcm_tell takes a non-const pointer although it only reads the position, hence the cast.
    // The position is taken after the ramp, the last block that still needs the decoder.
    const ogg_int64_t left = ov_pcm_tell(const_cast<OggVorbis_File*>(&channel->decoder));
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(NextBlock(group, blocks.size()));
        // Only the loud sound is expected although the other still has a gain of 0.005: a gain
        // this small counts as silence and is not mixed in faintly.
        EXPECT_TRUE(blocks.back() == ExpectedBlock({{&pcm}}, int64_t(blocks.size() - 1), true)) << blocks.size();
    }
    EXPECT_EQ(left, ov_pcm_tell(const_cast<OggVorbis_File*>(&channel->decoder))) << "not decoded";
    // One block ramps up; the next is the full sum again.
    g_Sounds[size_t(quiet)]->gain = 1.0f;
    blocks.push_back(NextBlock(group, blocks.size()));
    blocks.push_back(NextBlock(group, blocks.size()));
    // This is block 7, which begins at frame 7168, or 2048 within the loop of 2560 frames. The
    // returning channel has to move there; carrying on from where its decoding stopped would leave
    // it behind the loud one.
    EXPECT_TRUE(blocks.back() == ExpectedBlock({{&pcm}, {&pcm}}, int64_t(blocks.size() - 1), true));
}

TEST_F(OggSyncGroupTest, ASoundThatEndedContributesNothing)
{
    // Channels 0 and 2 run three blocks; channel 1 ends half-way through the first.
    const oggtest::Bytes& longTone = EncodedTone(2, kRate, 3 * kBlock);
    const oggtest::Bytes& shortTone = EncodedTone(2, kRate, kBlock / 2);
    const std::string longPcm = DecoderOutput(longTone), shortPcm = DecoderOutput(shortTone);
    const int32_t group = NewGroup(false, {AddSound(Compressed, longTone, "a.ogg"), AddSound(Compressed, shortTone, "b.ogg"),
                                           AddSound(Compressed, longTone, "c.ogg")});
    const std::vector<std::string> blocks = PlayBlocks(group, 5);
    // The short tone fills only the first 512 frames of block 0, the long ones run through block
    // 2, and blocks 3 and 4 must be pure silence.
    for (size_t k = 0; k < blocks.size(); ++k)
        EXPECT_TRUE(blocks[k] == ExpectedBlock({{&longPcm}, {&shortPcm}, {&longPcm}}, int64_t(k), false)) << k;
    OggSyncThread* g = g_OggAudio.SyncGroup(group);
    EXPECT_FALSE(g->IsBusy(1));
    EXPECT_FALSE(g->IsBusy(0)) << "ended with its last block";
    // A group whose sounds have all ended keeps feeding silence until stopped.
    EXPECT_EQ(AL_PLAYING, SourceInt(g->Source(), AL_SOURCE_STATE));
    g_OggAudio.StopSyncGroup(group);
    g_OggAudio.RunPasses();
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(group));
    EXPECT_EQ(AL_STOPPED, SourceInt(g->Source(), AL_SOURCE_STATE));
    EXPECT_EQ(0, SourceInt(g->Source(), AL_BUFFERS_QUEUED));
}

TEST_F(OggSyncGroupTest, RequestsPositionsAndFailures)
{
    const oggtest::Bytes& bytes = EncodedTone(2, kRate, 2 * kRate);
    const int32_t group = NewGroup(true, {AddSound(Compressed, bytes, "a.ogg")});
    // A count of 2 renders nothing, so the position below is exactly two blocks: 2048 frames at
    // 48000 Hz, about 0.0427 s.
    PlayBlocks(group, 2);
    // Two blocks handed over; the source has not mixed any yet.
    EXPECT_FLOAT_EQ(float(2 * kBlock) / kRate, g_OggAudio.GetSyncGroupPosition(group));

    // A second play request while playing is reported, through the tick only.
    g_OggAudio.PlaySyncGroup(group);
    g_OggAudio.RunPasses();
    EXPECT_EQ(std::string::npos, log.text.find("already playing"));
    Tick();
    EXPECT_NE(std::string::npos, log.text.find("OggSyncThread already playing, ignoring new play request\n"))
        << log.text;

    g_OggAudio.PauseSyncGroup(group);
    // Pausing a group is a request as well, so the source is looked at only after a pass.
    g_OggAudio.RunPasses();
    EXPECT_EQ(AL_PAUSED, SourceInt(g_OggAudio.SyncGroup(group)->Source(), AL_SOURCE_STATE));
    g_OggAudio.ResumeSyncGroup(group);
    g_OggAudio.RunPasses();
    EXPECT_EQ(AL_PLAYING, SourceInt(g_OggAudio.SyncGroup(group)->Source(), AL_SOURCE_STATE));

    // Without sounds nothing plays and the position counts at 44100 Hz from nothing.
    const int32_t empty = g_OggAudio.CreateSyncGroup(false);
    g_OggAudio.PlaySyncGroup(empty);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(empty));
    EXPECT_EQ(0.0f, g_OggAudio.GetSyncGroupPosition(empty));
    // This number belongs to no group. The -1 can be told apart from the 0 of a group that exists
    // but has not played.
    EXPECT_EQ(-1.0f, g_OggAudio.GetSyncGroupPosition(empty + 1));
    g_OggAudio.DestroySyncGroup(empty);
    EXPECT_EQ(nullptr, g_OggAudio.SyncGroup(empty));
    // The new group keeps this slot, so the failing group below has to get another.
    EXPECT_EQ(empty, g_OggAudio.CreateSyncGroup(false)) << "a free slot is used again";

    // A stream that cannot be opened ends its group at the next tick.
    const int32_t gone = AddSound(Streamed, bytes, "gone.ogg");
    const int32_t failing = NewGroup(true, {gone});
    // The path was resolved while the file was there; deleting it now leaves the worker to find
    // out when it opens the stream.
    std::remove(dir.Path("gone.ogg").c_str());
    g_OggAudio.PlaySyncGroup(failing);
    g_OggAudio.RunPasses();
    // The pass only records the failure; the group has to stay until the tick, which prints the
    // report and removes it.
    ASSERT_NE(nullptr, g_OggAudio.SyncGroup(failing));
    Tick();
    EXPECT_EQ(nullptr, g_OggAudio.SyncGroup(failing));
    EXPECT_NE(std::string::npos, log.text.find("failed to open stream file!")) << log.text;
    // One group's failure must leave the others alone.
    EXPECT_NE(nullptr, g_OggAudio.SyncGroup(group));
}

TEST_F(OggSyncGroupTest, TheDebugViewShowsTheChosenGroup)
{
    std::vector<DebugOverlayItem> drawn;
    DebugOverlay_SetTap(&drawn);
    // Works as a scope guard: leaving the test, even through a failed ASSERT, runs the deleter and
    // removes the tap before drawn is destroyed. The pointer only has to be non-null, because
    // unique_ptr skips its deleter for null; nothing is freed.
    const std::unique_ptr<void, void (*)(void*)> untap(&drawn, [](void*) { DebugOverlay_SetTap(nullptr); });
    auto texts = [&] {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const DebugOverlayItem& item : drawn)
            if (item.kind == DebugOverlayItem::Text) out.emplace_back(item.text, item.colour);
        return out;
    };
    drawn.clear();
    g_OggAudio.SetDebugSyncGroup(-1);
    g_OggAudio.DrawSyncDebug();
    EXPECT_TRUE(drawn.empty());

    const oggtest::Bytes& bytes = EncodedTone(2, kRate, kBlock * 3 / 2);
    const int32_t quiet = AddSound(Compressed, bytes, "b.ogg");
    const int32_t group = NewGroup(true, {AddSound(Compressed, bytes, "a.ogg"), quiet});
    g_Sounds[size_t(quiet)]->gain = 0.0f;
    // A number without a group still draws the title with the count, whereas -1 above draws
    // nothing.
    g_OggAudio.SetDebugSyncGroup(group + 1);
    g_OggAudio.DrawSyncDebug();
    // The count is of slots ever used, by earlier games too.
    const std::string used = std::to_string(g_OggAudio.SyncGroupsUsed());
    EXPECT_EQ(texts(), (std::vector<std::pair<std::string, uint32_t>>{{"Audio Sync Count " + used, 0xFFFFFFFF}}));

    PlayBlocks(group, 2);
    g_OggAudio.SetDebugSyncGroup(group);
    // 1024 * 3 / 2 is 1536 frames, and at four bytes a frame that makes 6144 bytes for both
    // sounds.
    const std::string channelLines[] = {
        "Channel 0 : a.ogg : 6144 bytes 2 channels 48000 hz synclen 6144 (2048)",
        "Channel 1 : b.ogg : 6144 bytes 2 channels 48000 hz synclen 6144 (2048)",
    };
    struct Case {
        const char* what;
        uint32_t loud, quiet;
    };
    // The order of the rows matters: the first is drawn while the group plays, and the pause at
    // the end of its turn sets up the second. Once paused, both channels share one colour,
    // whatever their gain.
    for (const Case& c : {Case{"playing", 0xFF00FF00, 0xFF0000FF}, Case{"paused", 0xFFFF0000, 0xFFFF0000}}) {
        SCOPED_TRACE(c.what);
        drawn.clear();
        g_OggAudio.DrawSyncDebug();
        EXPECT_EQ(texts(), (std::vector<std::pair<std::string, uint32_t>>{
                               {"Audio Sync Count " + used + " Debug " + std::to_string(group) + ", 2 channels, 0 fails", 0xFFFFFFFF},
                               {"2 buffers queued", 0xFFFFFFFF},
                               {channelLines[0], c.loud},
                               {channelLines[1], c.quiet},
                           }));
        // Two bars a line below the title, then the play marker on the first.
        const float h = DebugOverlay_LineHeight();
        // Four texts, two bars and the marker make seven. It must be an ASSERT, since the checks
        // below index up to drawn[6].
        ASSERT_EQ(7u, drawn.size());
        for (int i = 0; i < 2; ++i) {
            const DebugOverlayItem& bar = drawn[size_t(1 + i)];
            // Bars 100 wide with a gap of 5 start at x 10 and 115.
            EXPECT_EQ(10 + 105.0f * float(i), bar.x);
            EXPECT_EQ(100 + 2 * h, bar.y);
            EXPECT_EQ(100.0f, bar.width);
            EXPECT_EQ(0xFFFFFFFFu, bar.colour);
        }
        EXPECT_EQ(1.0f, drawn[3].width);
        EXPECT_EQ(0xFF0000FFu, drawn[3].colour);
        EXPECT_EQ(100 + 4 * h, drawn[5].y);
        EXPECT_EQ(100 + 5 * h, drawn[6].y);
        g_OggAudio.PauseSyncGroup(group);
        g_OggAudio.RunPasses();
    }
}

}  // namespace
