/*
 * Checks how a channel turns its points into samples and evaluates them, against answers worked
 * out independently. Channels are built from plain point lists, without a curve around them.
 * Evaluating a channel first rebuilds its samples if its points have changed, then finds the
 * segment that holds the key and interpolates along it. The spline tests call the rebuild
 * themselves and look at the samples, while others watch the rebuild count or the console. Editing
 * a point takes two steps, the field and then MarkModified, before the channel notices.
 */
#include "runner/Sequence/AnimCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runner/Platform/Console.h"
#include "tests/Sequence/SequenceTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {
using AnimCurveTest = SequenceFixture;

// The in and out handles are offsets from the point, not positions, and default to zero so that
// straight curves can be written as {x, y}.
struct Point {
    float x, y;
    float inDx = 0, inDy = 0, outDx = 0, outDy = 0;
};

// Makes a channel of its own, holding newly made points in the order given. Nothing is sorted
// here, so callers list points by rising x. An empty list is allowed and gives a channel without
// points.
CAnimCurveChannel* ChannelOf(int32_t type, const std::vector<Point>& points, int32_t iterations = 16)
{
    CAnimCurveChannel* channel = new CAnimCurveChannel();
    channel->type = type;
    channel->iterations = iterations;
    AnimCurveChannel_SetPointCount(channel, int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        CCurvePoint* p = new CCurvePoint();
        p->posx = points[i].x;
        p->value = points[i].y;
        p->inDx = points[i].inDx;
        p->inDy = points[i].inDy;
        p->outDx = points[i].outDx;
        p->outDy = points[i].outDy;
        channel->points[i] = p;
    }
    return channel;
}

// Points rising unevenly, some sharing an x, evaluated anywhere: the segment found is the last
// one starting at or before x, as a walk along the samples finds it.
TEST_F(AnimCurveTest, RandomEvaluationMatchesAWalkAlongTheSamples)
{
    // The fixed seed gives the same rounds on every run, so a failing round can be repeated.
    std::mt19937 random(103);
    std::uniform_real_distribution<float> unit(0, 1), beyond(-0.2f, 1.2f);
    for (int round = 0; round < 200; ++round) {
        std::vector<Point> points;
        // Between 2 and 41 points, never fewer than 2, so that there is always a segment to walk.
        for (int i = 0, n = 2 + round % 40; i < n; ++i) points.push_back({unit(random), unit(random) * 10});
        // Gives two points the same x in most third rounds: round 3 has 5 points and copies the x
        // of point 0 to point 3.
        if (round % 3 == 0) points[size_t(round) % points.size()].x = points[0].x;
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
        CAnimCurveChannel* channel = ChannelOf(ANIMCURVE_LINEAR, points);
        for (int k = 0; k < 50; ++k) {
            // Every tenth key lands exactly on a point, where the choice between two segments
            // matters. The others reach past both ends to exercise the clamping.
            const float at = k % 10 == 0 ? points[size_t(k) % points.size()].x : beyond(random);
            const float x = std::clamp(at, 0.0f, 1.0f);
            // Starting from 0 makes a key before the first point use the first segment, and the
            // loop stops one short of the last point so that a + 1 is always valid.
            size_t a = 0;
            for (size_t i = 0; i + 1 < points.size(); ++i)
                if (points[i].x <= x) a = i;
            const Point &p = points[a], &q = points[a + 1];
            // Equal x would divide by zero, so the first value is taken. That happens only when
            // the last two points share their x, as otherwise the walk would have moved on to the
            // later one.
            const float expected = p.x == q.x ? p.y : p.y + (x - p.x) / (q.x - p.x) * (q.y - p.y);
            EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, at), expected) << "round " << round << " x " << at;
        }
    }
}

TEST_F(AnimCurveTest, EvaluationInterpolatesBetweenSamples)
{
    struct Case {
        const char* name;
        int32_t type;
        std::vector<Point> points;
        float x, value;
    };
    // The third case lies halfway from (0.5, 4) to (1, 0) and gives 2. In the key-before case the
    // slope is (4 - 2) / 0.5 = 4, so 0.25 before the first point gives 2 - 1 = 1. Only keys are
    // clamped to 0..1, not values.
    const Case cases[] = {
        {"linear inside", ANIMCURVE_LINEAR, {{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {"below 0 clamps", ANIMCURVE_LINEAR, {{0, 0}, {1, 10}}, -3, 0},
        {"above 1 clamps", ANIMCURVE_LINEAR, {{0, 0}, {1, 10}}, 7, 10},
        {"three points, second segment", ANIMCURVE_LINEAR, {{0, 0}, {0.5f, 4}, {1, 0}}, 0.75f, 2},
        {"one x twice gives the first y", ANIMCURVE_LINEAR, {{0.5f, 3}, {0.5f, 8}}, 0.5f, 3},
        {"a key before the samples extends the first segment", ANIMCURVE_LINEAR, {{0.5f, 2}, {1, 4}}, 0.25f, 1},
        {"an unknown type samples as linear", 7, {{0, 0}, {1, 10}}, 0.5f, 5},
        {"one point gives its value", ANIMCURVE_LINEAR, {{0.3f, 6}}, 0.9f, 6},
        {"no points give 0", ANIMCURVE_LINEAR, {}, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(ChannelOf(c.type, c.points), c.x), c.value);
    }
}

TEST_F(AnimCurveTest, BezierSamplesFollowTheCubic)
{
    // With the offsets added, the four control points are (0, 0), (0.3, 0.8), (0.6, 1.5) and (1,
    // 1).
    const Point p{0, 0, 0, 0, 0.3f, 0.8f};
    const Point q{1, 1, -0.4f, 0.5f, 0, 0};
    CAnimCurveChannel* channel = ChannelOf(ANIMCURVE_BEZIER, {p, q});
    AnimCurveChannel_Rebuild(channel, false, true, true);
    // Here one bezier segment at 16 iterations makes 32 steps, and the sample at the end adds one.
    ASSERT_EQ(channel->sampleCount, 33);
    const float cx[4] = {p.x, p.x + p.outDx, q.x + q.inDx, q.x};
    const float cy[4] = {p.y, p.y + p.outDy, q.y + q.inDy, q.y};
    for (int j = 0; j <= 32; ++j) {
        const float t = float(j) / 32, u = 1 - t;
        // The cubic Bernstein weights, which sum to 1 for any t. At t = 0 only the first is left
        // and at t = 1 only the last, so the ends lie on the points.
        const float w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
        EXPECT_NEAR(channel->samples[j].x, w[0] * cx[0] + w[1] * cx[1] + w[2] * cx[2] + w[3] * cx[3], 1e-6) << j;
        EXPECT_NEAR(channel->samples[j].y, w[0] * cy[0] + w[1] * cy[1] + w[2] * cy[2] + w[3] * cy[3], 1e-6) << j;
    }
}

TEST_F(AnimCurveTest, CatmullRomSamplesPassThePointsInOrder)
{
    // Close points and a sharp turn push the spline backwards in x unless it is clamped.
    CAnimCurveChannel* channel = ChannelOf(ANIMCURVE_CATMULL_ROM, {{0, 0}, {0.1f, 1}, {1, 0}});
    AnimCurveChannel_Rebuild(channel, false, true, true);
    // Two segments of 16 samples and the closing point: 2 * 16 + 1. Point k is therefore found at
    // sample k * 16, which the last loop uses.
    ASSERT_EQ(channel->sampleCount, 33);
    // Neighbours may share an x but never go back, as evaluation looks for its segment by x.
    for (int j = 1; j < 33; ++j) EXPECT_GE(channel->samples[j].x, channel->samples[j - 1].x) << j;
    // Each segment starts on its point, and the last point ends the list.
    for (int k : {0, 1, 2}) {
        const CurveSample& s = channel->samples[k * 16];
        EXPECT_FLOAT_EQ(s.x, channel->points[k]->posx);
        EXPECT_NEAR(s.y, channel->points[k]->value, 1e-6);
    }
}

// The spline of values spanning more than 1 is that of the values scaled into [0, 1]; a span
// of at most 1 is taken as it is, never stretched to fill [0, 1].
TEST_F(AnimCurveTest, CatmullRomScalesOnlyWideValueRanges)
{
    // The wide values are the unit ones times 10. The narrow ones are the unit ones times 0.25
    // plus 0.1, so they span only 0.25: 0.4 becomes 0.2 and 1 becomes 0.35.
    const std::vector<Point> unit = {{0, 0}, {0.4f, 1}, {1, 0.4f}};
    const std::vector<Point> wide = {{0, 0}, {0.4f, 10}, {1, 4}};
    const std::vector<Point> narrow = {{0, 0.1f}, {0.4f, 0.35f}, {1, 0.2f}};
    CAnimCurveChannel* u = ChannelOf(ANIMCURVE_CATMULL_ROM, unit);
    CAnimCurveChannel* w = ChannelOf(ANIMCURVE_CATMULL_ROM, wide);
    CAnimCurveChannel* n = ChannelOf(ANIMCURVE_CATMULL_ROM, narrow);
    for (CAnimCurveChannel* c : {u, w, n}) AnimCurveChannel_Rebuild(c, false, true, true);
    // One sample away from the unit shape is enough to turn this false. The splines meet at the
    // points themselves, so the difference has to show between them.
    bool narrowFollowsUnit = true;
    for (int j = 0; j < 33; ++j) {
        EXPECT_FLOAT_EQ(w->samples[j].x, u->samples[j].x) << j;
        EXPECT_NEAR(w->samples[j].y, 10 * u->samples[j].y, 1e-4) << j;
        // Stretched to [0, 1], the narrow values would trace the unit spline's shape.
        narrowFollowsUnit = narrowFollowsUnit && std::abs((n->samples[j].y - 0.1f) * 4 - u->samples[j].y) < 1e-4;
    }
    EXPECT_FALSE(narrowFollowsUnit);
}

TEST_F(AnimCurveTest, SamplesAreRebuiltOnlyAfterAPointChanges)
{
    CAnimCurveChannel* channel = ChannelOf(ANIMCURVE_LINEAR, {{0, 0}, {1, 10}});
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 5);
    // The first evaluation builds the samples, so the count starts at 1.
    EXPECT_EQ(channel->rebuilds, 1);
    // The global counter only says that something, somewhere, was modified. The channel has to
    // look at its own points before it does the work again.
    g_ModificationCounter += 3;  // other objects' edits
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 5);
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.25f), 2.5f);
    EXPECT_EQ(channel->rebuilds, 1);

    channel->points[1]->value = 20;
    // Writing the field leaves no trace by itself; the stamp set here is what makes the next
    // evaluation rebuild. The midpoint then moves from 5 to 10.
    channel->points[1]->MarkModified();
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 10);
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 10);
    EXPECT_EQ(channel->rebuilds, 2);

    // A refresh rebuilds too, and raises the channel's stamp to the point's.
    channel->points[0]->value = 4;
    channel->points[0]->MarkModified();
    const int32_t pointStamp = channel->points[0]->modifiedStamp;
    // Asking about one stamp before the point's own must answer yes, and asking does the rebuild
    // itself.
    EXPECT_TRUE(channel->IsModifiedSince(pointStamp - 1));
    EXPECT_EQ(channel->modifiedStamp, pointStamp);
    EXPECT_EQ(channel->rebuilds, 3);
    // The samples are already fresh from the question above, so the new value 4 is seen without a
    // further rebuild.
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0), 4);
    EXPECT_EQ(channel->rebuilds, 3);
}

// A spline needs two points. With fewer it gives 0, keeps no samples and says so, while a linear
// channel with one point simply gives that point's value.
TEST_F(AnimCurveTest, SplinesOfOnePointSayWhyTheyAreEmpty)
{
    struct Case {
        int32_t type;
        std::vector<Point> points;
        const char* message;
    };
    const Case cases[] = {
        {ANIMCURVE_BEZIER, {{0.5f, 3}}, "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n"},
        {ANIMCURVE_CATMULL_ROM, {}, "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CaptureConsole log;
        tagIConsole* saved = g_ReleaseLog;
        // The log is swapped just around the evaluation and put back before the checks, so that
        // the global never keeps pointing at this local object.
        g_ReleaseLog = &log;
        CAnimCurveChannel* channel = ChannelOf(c.type, c.points);
        const float value = AnimCurveChannel_Evaluate(channel, 0.5f);
        g_ReleaseLog = saved;
        EXPECT_EQ(value, 0);
        EXPECT_EQ(channel->sampleCount, 0);
        // The whole log is compared, so the message has to appear exactly once and alone.
        EXPECT_EQ(log.text, c.message);
    }
}

// Evaluation starts from the segment it found last: whatever was asked before (playback either
// way, jumps, NaN, the channel rebuilt with fewer samples), it answers as a new channel does.
TEST_F(AnimCurveTest, EvaluationDoesNotDependOnEarlierOnes)
{
    // Handles on the last segment, so that its bezier samples lie off the line.
    std::vector<Point> points = {{0, 1},    {0.1f, 4}, {0.25f, 2}, {0.25f, 7}, {0.5f, 3}, {0.8f, 9, 0, 0, 0.05f, 3},
                                 {1, 5, -0.05f, 2}};
    std::vector<float> forward, backward;
    // Runs past both ends, so the clamped keys are part of the walk too.
    for (float x = -0.1f; x <= 1.1f; x += 1.0f / 64) forward.push_back(x);
    backward.assign(forward.rbegin(), forward.rend());
    const struct {
        const char* name;
        std::vector<float> xs;
    } walks[] = {
        {"forward", forward},
        {"backward", backward},
        {"jumps", {0.9f, 0.05f, 0.25f, 0.25f, NAN, 0.6f, 1, 0, 0.5f, 0.49f, 2, 0.1f}},
    };
    // NaN never equals itself, so two NaN answers are matched by hand. Other answers must be equal
    // to the last bit, as both channels should do the same arithmetic on the same segment.
    auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    // This one channel lives through all the walks and carries its last segment from key to key,
    // while each key gets a fresh channel with no past to compare with.
    CAnimCurveChannel* channel = ChannelOf(ANIMCURVE_BEZIER, points);
    auto walk = [&](const char* name, int32_t type, const std::vector<float>& xs) {
        for (float x : xs) {
            CAnimCurveChannel* fresh = ChannelOf(type, points);
            const float got = AnimCurveChannel_Evaluate(channel, x), want = AnimCurveChannel_Evaluate(fresh, x);
            EXPECT_TRUE(same(got, want)) << name << " at " << x << ": " << got << " against " << want;
            delete fresh;
        }
    };
    for (const auto& w : walks) walk(w.name, ANIMCURVE_BEZIER, w.xs);
    // Rebuilt as linear: far fewer samples than the segment last found.
    walk("near the end", ANIMCURVE_BEZIER, {0.99f});
    channel->type = ANIMCURVE_LINEAR;
    // The type field carries no stamp of its own, so a point is marked to make the channel
    // rebuild. Samples kept from the bezier would show at 0.99, where the handles bend the curve
    // off the line.
    channel->points[1]->MarkModified();
    walk("rebuilt", ANIMCURVE_LINEAR, {0.99f});
    for (const auto& w : walks) walk(w.name, ANIMCURVE_LINEAR, w.xs);
    delete channel;
}
}  // namespace
