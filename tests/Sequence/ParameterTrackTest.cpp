// Real and colour tracks through their sample cache, the image-speed integral, sprite-frames
// look-up and the link and tag helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runner/Platform/Console.h"
#include "tests/Sequence/SequenceTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {
using ParameterTrackTest = SequenceFixture;

// One keyframe as the cases below write it, brace-initialised in member order, so a reordered
// field would silently change the cases.
struct Key {
    float key, length;
    // A stretched key runs on to the next key's position whatever its length says; the cases give
    // it length 0.
    bool stretch;
    float value;
    // Left at -1, the key takes its constant value; an id of an existing curve makes that curve
    // supply the values, and such keys pass 0 as their value.
    int32_t curveId = -1;
};

// Puts a one-channel keyframe into the store. It copies the curve id to the payload but does not
// read k.value, so callers set the value on the payload themselves. Being a template, it serves
// both real and colour payloads. A failed ASSERT_TRUE here leaves this helper alone; the calling
// test goes on.
template <class Payload>
void AddKey(CKeyFrameStore* store, const Key& k, Payload* payload)
{
    auto* channels = new KeyframeChannelMap(1);
    payload->channel = 0;
    payload->curveId = k.curveId;
    channels->Insert(0, payload);
    ASSERT_TRUE(Keyframe_Add(store, k.key, k.length, k.stretch, false, channels));
}

// Builds a track with one payload on channel 0 per key. In the cases below, interpolation 1 blends
// linearly between samples and 0 holds the earlier one.
CSequenceRealTrack* RealTrack(const std::vector<Key>& keys, int32_t interpolation)
{
    auto* track = new CSequenceRealTrack();
    track->interpolation = interpolation;
    for (const Key& k : keys) {
        auto* payload = new CRealTrackKey();
        payload->value = k.value;
        AddKey(track->keyframeStore, k, payload);
    }
    return track;
}

// Every channel of a key carries value x 255 in its byte.
CSequenceColorTrack* ColourTrack(const std::vector<Key>& keys, int32_t interpolation)
{
    auto* track = new CSequenceColorTrack();
    track->interpolation = interpolation;
    // A constant colour key answers only the channels it has.
    for (const Key& k : keys) {
        auto* channels = new KeyframeChannelMap(4);
        // The product is truncated to a byte: 0.2 gives 51 and 0.6 gives 153. The shifts below
        // repeat that byte four times, so a channel reads the same value whichever byte of the
        // colour it takes.
        const uint32_t byte = uint32_t(k.value * 255.0f) & 0xFF;
        for (int32_t c = 0; c < 4; ++c) {
            auto* payload = new CColorTrackKey();
            payload->channel = c;
            payload->colour = byte | byte << 8 | byte << 16 | byte << 24;
            channels->Insert(c, payload);
        }
        EXPECT_TRUE(Keyframe_Add(track->keyframeStore, k.key, k.length, k.stretch, false, channels));
    }
    return track;
}

// Row 0's value at a position, -99 when the track answers none.
float ValueAt(CSequenceRealTrack* track, float at)
{
    float out = -99;
    EXPECT_TRUE(track->Evaluate(0, at, 60, &out));
    return out;
}

using Samples = std::vector<std::pair<float, float>>;

// Copies a cached row into pairs that compare with ==. Evaluation is what builds the cache, so the
// tests evaluate the same row before calling this.
Samples Row(const CSequenceParameterTrack* track, int32_t row)
{
    const auto& r = track->rows[row];
    Samples samples;
    for (int32_t i = 0; i < r.count; ++i) samples.emplace_back(r.samples[i].x, r.samples[i].y);
    return samples;
}

// A key with a span caches one sample at its start and one at its end, both with its value, while
// a key of length 0 that isn't stretched caches a single sample. Evaluation then works on those
// samples, not on the keys.
TEST_F(ParameterTrackTest, RealKeysCacheTheirSpansAndInterpolateOrHold)
{
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int32_t interpolation;
        float at, want;
        Samples cached;
    };
    // With samples (10, 2) and (20, 4), position 15 is halfway and gives 3 when linear, 2 when
    // held. A stretched key ends where the next starts, so position 8 occurs twice, first with the
    // old value and then with the new. The last stretched key has no successor and ends at 61, one
    // past the length of 60 that ValueAt passes.
    const Case cases[] = {
        {"one key", {{0, 10, false, 5}}, 1, 37, 5, {{0, 5}, {10, 5}}},
        {"two keys, linear", {{0, 10, false, 2}, {20, 0, false, 4}}, 1, 15, 3, {{0, 2}, {10, 2}, {20, 4}}},
        {"two keys, held", {{0, 10, false, 2}, {20, 0, false, 4}}, 0, 15, 2, {{0, 2}, {10, 2}, {20, 4}}},
        {"before the first sample", {{5, 0, false, 7}, {9, 0, false, 1}}, 1, 0, 7, {{5, 7}, {9, 1}}},
        {"stretched to the next key", {{0, 0, true, 1}, {8, 0, false, 3}}, 1, 4, 1, {{0, 1}, {8, 1}, {8, 3}}},
        {"stretched last key ends past the length", {{50, 0, true, 6}}, 1, 55, 6, {{50, 6}, {61, 6}}},
    };
    for (const Case& c : cases) {
        // Names the case in failure messages, since the cases share the same assertions.
        SCOPED_TRACE(c.name);
        CSequenceRealTrack* track = RealTrack(c.keys, c.interpolation);
        EXPECT_FLOAT_EQ(ValueAt(track, c.at), c.want);
        EXPECT_EQ(Row(track, 0), c.cached);
    }
}

// Positions on a sample, just below one, on repeated positions, past either end and NaN:
// held rows answer the last sample at or before the position, NaN the last sample.
TEST_F(ParameterTrackTest, PositionsOnAndAroundSamplesAnswerTheSampleAtOrBefore)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The nearest floats below 20 and 8, the closest a position can come to a sample without being
    // on it. A look-up that rounded or used a tolerance would pick the wrong sample here.
    const float below20 = std::nextafter(20.0f, 0.0f);
    const float below8 = std::nextafter(8.0f, 0.0f);
    // Samples (0, 2), (10, 6), (20, 4).
    const std::vector<Key> threeKeys = {{0, 0, false, 2}, {10, 0, false, 6}, {20, 0, false, 4}};
    // Samples (0, 1), (8, 1), (8, 3).
    const std::vector<Key> stretched = {{0, 0, true, 1}, {8, 0, false, 3}};
    // One sample: no table.
    const std::vector<Key> lone = {{5, 0, false, 7}};
    struct Case {
        const char* name;
        const std::vector<Key>& keys;
        int32_t interpolation;
        float at, want;
    };
    // Linear at 15 lies halfway between (10, 6) and (20, 4), giving 5. Just below 20 a held row
    // still answers 6, from the sample at 10. On the repeated position 8 the later sample wins,
    // giving 3, while just below it both neighbours hold 1. NaN compares false with every number,
    // so a search has to end on the last sample, 4, rather than run outside the row.
    const Case cases[] = {
        {"held, on the last sample", threeKeys, 0, 20, 4},
        {"held, just below the last sample", threeKeys, 0, below20, 6},
        {"held, on an inner sample", threeKeys, 0, 10, 6},
        {"linear, on an inner sample", threeKeys, 1, 10, 6},
        {"linear, between samples", threeKeys, 1, 15, 5},
        {"before the first sample", threeKeys, 1, -3, 2},
        {"past the last sample", threeKeys, 1, 25, 4},
        {"NaN", threeKeys, 1, nan, 4},
        {"held, on a repeated position", stretched, 0, 8, 3},
        {"linear, just below a repeated position", stretched, 1, below8, 1},
        {"one sample, before it", lone, 1, 0, 7},
        {"one sample, past it", lone, 1, 9, 7},
        {"one sample, NaN", lone, 1, nan, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequenceRealTrack* track = RealTrack(c.keys, c.interpolation);
        EXPECT_FLOAT_EQ(ValueAt(track, c.at), c.want);
        // Again from the built cache, without a rebuild.
        EXPECT_FLOAT_EQ(ValueAt(track, c.at), c.want);
        // Two evaluations share one build. The count is 1 for the one-sample rows as well,
        // although they have no table.
        EXPECT_EQ(track->cacheRebuilds, 1);
    }
}

// The key at 0 with length 10 has its end sample at 9, where a real track would put it at 10.
// Blending towards the next key therefore starts a frame sooner, which shifts the expected colour.
TEST_F(ParameterTrackTest, ColourKeysEndAFrameEarlierAndPackClamped)
{
    CSequenceColorTrack* track = ColourTrack({{0, 10, false, 0.2f}, {20, 0, false, 0.6f}}, 1);
    uint32_t colour = 0;
    ASSERT_TRUE(track->Evaluate(15, 60, &colour));
    EXPECT_FLOAT_EQ(track->rows[1].samples[1].x, 9);
    // Between (9, 51/255) and (20, 153/255), 6/11 of the way.
    const uint32_t byte = uint32_t((51 + 6.0f / 11 * 102) / 255 * 255);
    // Multiplying by 0x01010101 copies the byte into all four channels. Here 51 + 6/11 of 102 is
    // 106.6, truncated to 106, so the colour is 0x6A6A6A6A.
    EXPECT_EQ(colour, byte * 0x01010101u);

    // Channel products above 255 and at or below 0 clamp; an overshoot below 0 never wraps.
    struct Case {
        float value;
        uint32_t packed;
    };
    // The products with 255 are 306, -0.51, -127.5 and 127.5. The last shows that packing
    // truncates to 127 instead of rounding. Converting a negative float outside the unsigned range
    // is undefined in C++, so the clamp has to come before the conversion.
    for (const Case& c : {Case{1.2f, 255}, Case{-0.002f, 0}, Case{-0.5f, 0}, Case{0.5f, 127}}) {
        SCOPED_TRACE(c.value);
        CSequenceColorTrack* single = new CSequenceColorTrack();
        CAnimCurve* curve = AnimCurve_Create();
        curve->channelCount = 1;
        curve->channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(sizeof(CAnimCurveChannel*)));
        curve->channels[0] = new CAnimCurveChannel();
        // The point count is set before points[0] is assigned, because the slot has to exist
        // first.
        AnimCurveChannel_SetPointCount(curve->channels[0], 1);
        curve->channels[0]->points[0] = new CCurvePoint();
        // Colour curves hold 0-255.
        curve->channels[0]->points[0]->value = c.value * 255;
        // The key refers to the curve by id and has a payload on channel 0 alone. All four bytes
        // are still expected to match, so the curve's single channel serves every colour channel.
        AddKey(single->keyframeStore, {0, 4, false, 0, curve->id}, new CColorTrackKey());
        ASSERT_TRUE(single->Evaluate(1, 60, &colour));
        EXPECT_EQ(colour, c.packed * 0x01010101u);
    }
}

// A curve's positions 0 to 1 are laid over the key's span, here 10 to 14, whatever the key's own
// value is.
TEST_F(ParameterTrackTest, CurveKeysSpanTheirKeyAndMissingCurvesAreLogged)
{
    CAnimCurve* curve = AnimCurve_Create();
    curve->channelCount = 1;
    curve->channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(sizeof(CAnimCurveChannel*)));
    CAnimCurveChannel* channel = curve->channels[0] = new CAnimCurveChannel();
    AnimCurveChannel_SetPointCount(channel, 2);
    channel->points[0] = new CCurvePoint();
    channel->points[1] = new CCurvePoint();
    // The second point ends the curve at position 1 with value 8. The first keeps its constructed
    // values, which the expected result takes as position 0 and value 0.
    channel->points[1]->posx = 1;
    channel->points[1]->value = 8;
    CSequenceRealTrack* track = RealTrack({{10, 4, false, 0, curve->id}}, 1);
    float out = 0;
    // Channel 2 of a one-channel curve uses its last channel.
    ASSERT_TRUE(track->Evaluate(2, 12, 60, &out));
    // Position 12 is (12 - 10) / 4 = 0.5 along the curve, and halfway from 0 to 8 is 4.
    EXPECT_FLOAT_EQ(out, 4);
    const Samples samples = Row(track, 2);
    // Calling front() or back() on an empty vector is undefined, so the test stops here if the row
    // has no samples.
    ASSERT_FALSE(samples.empty());
    EXPECT_FLOAT_EQ(samples.front().first, 10);
    EXPECT_FLOAT_EQ(samples.back().first, 14);

    CaptureConsole log;
    // The log is a local object, so the global pointer must be put back before the test returns.
    // The check in between is an EXPECT, which continues after a failure; an ASSERT would return
    // and leave the pointer dangling.
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &log;
    CSequenceRealTrack* missing = RealTrack({{0, 4, false, 0, 77}}, 1);
    EXPECT_FALSE(missing->Evaluate(0, 1, 60, &out));
    g_ReleaseLog = saved;
    // Comparing the whole text also checks that the message is logged once for the one evaluation.
    EXPECT_EQ(log.text, "Could not find anim curve.\n");
}

TEST_F(ParameterTrackTest, TheCacheIsRebuiltAfterAKeyframeEditOnly)
{
    CSequenceRealTrack* track = RealTrack({{0, 10, false, 5}}, 1);
    float out = 0;
    // Repeated evaluation of an unchanged store reuses the first build, so the count stays at 1.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(track->Evaluate(0, 3, 60, &out));
    EXPECT_EQ(track->cacheRebuilds, 1);
    // Edits elsewhere advance the counter without touching this store.
    (new CCurvePoint())->MarkModified();
    ASSERT_TRUE(track->Evaluate(0, 3, 60, &out));
    EXPECT_EQ(track->cacheRebuilds, 1);
    Keyframe* keyframe = track->keyframeStore->keyframes[0];
    // Find returns a pointer to the map's slot, hence the extra dereference. The cast holds
    // because RealTrack puts CRealTrackKey payloads in its stores.
    CRealTrackKey* payload = static_cast<CRealTrackKey*>(*keyframe->channels->Find(0));
    payload->value = 9;
    // The edit has to be announced after the value is written; the next Evaluate then rebuilds the
    // row and answers 9.
    payload->MarkModified();
    ASSERT_TRUE(track->Evaluate(0, 3, 60, &out));
    EXPECT_EQ(track->cacheRebuilds, 2);
    EXPECT_FLOAT_EQ(out, 9);
}

// A payload in keyframes of two tracks: its edit reaches both caches, also the one whose
// store it joined second.
TEST_F(ParameterTrackTest, AnEditOfASharedPayloadRebuildsEveryTrackHoldingIt)
{
    auto* shared = new CRealTrackKey();
    shared->value = 5;
    CSequenceRealTrack* tracks[] = {new CSequenceRealTrack(), new CSequenceRealTrack()};
    // The same payload goes into both stores, so AddKey writes its channel and curve id twice with
    // equal values.
    for (CSequenceRealTrack* track : tracks) AddKey(track->keyframeStore, {0, 10, false, 5}, shared);
    float out = 0;
    for (CSequenceRealTrack* track : tracks) ASSERT_TRUE(track->Evaluate(0, 3, 60, &out));
    shared->value = 8;
    shared->MarkModified();
    for (CSequenceRealTrack* track : tracks) {
        ASSERT_TRUE(track->Evaluate(0, 3, 60, &out));
        // One build before the edit and one after it, counted per track. The first track's rebuild
        // must not use up the change, or the second would still answer 5.
        EXPECT_EQ(track->cacheRebuilds, 2);
        EXPECT_FLOAT_EQ(out, 8);
    }
}

TEST_F(ParameterTrackTest, EvaluationFailsWithoutKeysOrWhenDisabled)
{
    float out = 0;
    CSequenceRealTrack* empty = new CSequenceRealTrack();
    EXPECT_FALSE(empty->Evaluate(0, 0, 60, &out));
    CSequenceRealTrack* disabled = RealTrack({{0, 10, false, 5}}, 1);
    // The disable tag stops evaluation but leaves visibility alone, so the two states have to be
    // asked for separately.
    disabled->SetTag(new TrackTag(TRACK_TAG_DISABLE));
    EXPECT_FALSE(disabled->IsEnabled());
    EXPECT_TRUE(disabled->IsVisible());
    EXPECT_FALSE(disabled->Evaluate(0, 0, 60, &out));
    EXPECT_FALSE(disabled->EvaluateChannel(0, 0, 60, nullptr));
}

TEST_F(ParameterTrackTest, PayloadsOfAnotherKindThatAScriptPutInHoldNoValue)
{
    // Read as a real or colour key, these would be read past their end.
    auto keyOf = [](CTrackKeyBase* payload, int32_t channel) {
        payload->channel = channel;
        auto* channels = new KeyframeChannelMap(4);
        channels->Insert(channel, payload);
        return channels;
    };
    float out = 0;
    auto* real = new CSequenceRealTrack();
    Keyframe_Add(real->keyframeStore, 0, 10, false, false, keyOf(new CAudioTrackKey(), 0));
    EXPECT_FALSE(real->Evaluate(0, 5, 60, &out));
    // This key has its payload on channel 1, while row 0 is evaluated, so a fallback to another
    // channel's payload must check the kind too.
    Keyframe_Add(real->keyframeStore, 20, 10, false, false, keyOf(new CStringTrackKey(), 1));
    EXPECT_FALSE(real->Evaluate(0, 5, 60, &out)) << "nor through another channel";
    uint32_t colour = 0;
    auto* colourTrack = new CSequenceColorTrack();
    Keyframe_Add(colourTrack->keyframeStore, 0, 10, false, false, keyOf(new CRealTrackKey(), 0));
    EXPECT_FALSE(colourTrack->Evaluate(5, 60, &colour));
    auto* frames = new CSequenceSpriteFramesTrack();
    Keyframe_Add(frames->keyframeStore, 0, 10, false, false, keyOf(new CBoolTrackKey(), 0));
    // -1 is the answer for no frame, the same as for a track without keys.
    EXPECT_EQ(frames->GetFrameAt(5), -1);
}

// Integrate gives the area between two positions and answers 0 when the total is negative, as with
// -3 over 10 frames.
TEST_F(ParameterTrackTest, IntegrateSumsTheAreaUnderTheCachedRow)
{
    struct Case {
        const char* name;
        std::vector<Key> keys;
        float from, to, want;
    };
    // From 2 to 4 the ramp averages 3, so the area is 6. From 5 to 12 the ramp adds 37.5 up to its
    // last sample at 10, then the held value 10 adds 20 for the two frames beyond, 57.5 in all.
    const Case cases[] = {
        {"constant 2", {{0, 10, false, 2}}, 0, 10, 20},
        {"ramp 0 to 10", {{0, 0, false, 0}, {10, 0, false, 10}}, 0, 10, 50},
        {"ramp, middle part", {{0, 0, false, 0}, {10, 0, false, 10}}, 2, 4, 6},
        {"past the last sample", {{0, 0, false, 0}, {10, 0, false, 10}}, 5, 12, 57.5f},
        {"empty range", {{0, 10, false, 2}}, 4, 4, 0},
        {"negative area", {{0, 10, false, -3}}, 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequenceRealTrack* track = RealTrack(c.keys, 1);
        float out = -1;
        // No cache yet: nothing to integrate.
        EXPECT_FALSE(track->Integrate(0, c.from, c.to, &out));
        // Integrate reads the cached row without building it, so an evaluation of that row has to
        // come first. The value it leaves in out is overwritten by the integral.
        ASSERT_TRUE(track->Evaluate(0, 0, 60, &out));
        ASSERT_TRUE(track->Integrate(0, c.from, c.to, &out));
        EXPECT_FLOAT_EQ(out, c.want);
    }
}

TEST_F(ParameterTrackTest, SpriteFramesAdvanceAcrossAndWithinKeys)
{
    struct FrameKey {
        float key, length;
        bool stretch;
        int32_t image;
    };
    struct Case {
        const char* name;
        std::vector<FrameKey> keys;
        float at, want;
    };
    // Between stretched keys the image moves towards the next key's: halfway from 0 to 5 is 2.5. A
    // lone key advances by one image over its length, so position 2 of 4 gives 2 + 0.5. The end is
    // exclusive, which makes position 4 answer -1, while a position before the first key answers
    // that key's image unadvanced.
    const Case cases[] = {
        {"between stretched keys", {{0, 0, true, 0}, {10, 0, true, 5}}, 5, 2.5f},
        {"within one key", {{0, 4, false, 2}}, 2, 2.5f},
        {"past its only key", {{0, 4, false, 2}}, 4, -1},
        {"before the first key", {{3, 4, false, 6}}, 1, 6},
        {"no keys", {}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* track = new CSequenceSpriteFramesTrack();
        for (const FrameKey& k : c.keys) {
            auto* payload = new CSpriteFramesTrackKey();
            payload->channel = 0;
            payload->imageIndex = k.image;
            auto* channels = new KeyframeChannelMap(1);
            channels->Insert(0, payload);
            ASSERT_TRUE(Keyframe_Add(track->keyframeStore, k.key, k.length, k.stretch, false, channels));
        }
        EXPECT_FLOAT_EQ(track->GetFrameAt(c.at), c.want);
    }
}

// A track tagged with another's trackId has no keys of its own here and works from the other's
// store, but keeps its own cache and rebuild count.
TEST_F(ParameterTrackTest, LinkedTracksCountTheOthersKeys)
{
    CSequenceRealTrack* keys = RealTrack({{0, 1, false, 1}, {4, 1, false, 2}}, 1);
    auto* linked = new CSequenceRealTrack();
    linked->SetTag(new TagLink(keys->trackId));
    EXPECT_EQ(linked->GetLinkedTrack(), keys);
    // The store is shared, not copied, which is why a later edit through the other track is seen
    // here.
    EXPECT_EQ(linked->GetKeyframeStore(), keys->keyframeStore);
    EXPECT_EQ(linked->GetKeyframeCount(), 2);
    float out = 0;
    ASSERT_TRUE(linked->Evaluate(0, 4, 60, &out));
    EXPECT_FLOAT_EQ(out, 2);
    // An edit of the other's keys reaches the linked track's cache.
    auto* payload = static_cast<CRealTrackKey*>(*keys->keyframeStore->keyframes[1]->channels->Find(0));
    payload->value = 5;
    payload->MarkModified();
    ASSERT_TRUE(linked->Evaluate(0, 4, 60, &out));
    EXPECT_FLOAT_EQ(out, 5);
    // One build for the first evaluation and one after the edit. The other track is not evaluated
    // in this test, so the rebuild cannot depend on it refreshing first.
    EXPECT_EQ(linked->cacheRebuilds, 2);

    auto* dangling = new CSequenceRealTrack();
    // No track has this id. The link then resolves to null and the key count is 0.
    dangling->SetTag(new TagLink(999999));
    EXPECT_EQ(dangling->GetLinkedTrack(), nullptr);
    EXPECT_EQ(dangling->GetKeyframeCount(), 0);
    // An unlinked track also answers null but counts its own keys, so a null linked track alone
    // does not tell a dangling link from no link.
    EXPECT_EQ(keys->GetLinkedTrack(), nullptr);
    EXPECT_EQ(keys->GetKeyframeCount(), 2);
}

}  // namespace
