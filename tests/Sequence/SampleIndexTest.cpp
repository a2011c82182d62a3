/*
 * Builds lookup tables over rows of curve samples and checks each answer against a plain
 * bisection, which serves as the reference. Build fills an index from a row, Find and FindWithin
 * then read that index together with the same samples, and Free ends its use. The index takes the
 * samples again at each lookup, so a caller must pass the row it was built from. A bucket count of
 * 0 marks a row that got no table.
 */
#include "runner/Sequence/SampleIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// The bucket table must answer exactly what the bisection answers over the same row; these
// rows stress the edges: repeated x, crowded and lone samples, huge spans, one-sample gaps.
TEST(SampleIndex, AnswersAsTheBisectionOverRowsThatNeverFall)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> rows = {
        {0, 1},
        {0, 0, 0, 1},
        {0, 1, 1, 1, 2},
        {0, 3, 3, 6, 9, 9, 12},
        {-5, -4.999f, -4.998f, 100},
        {0, 1e-7f, 2e-7f, 3e-7f, 1e30f},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
    };
    std::mt19937 random(31337);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<CurveSample> samples;
        for (float x : rows[r]) samples.push_back({x, 0});
        const int32_t n = int32_t(samples.size());
        SampleIndex index;
        SampleIndex_Build(&index, samples.data(), n);
        // Stops here if the row got no table, since the comparisons below are meant to exercise
        // the buckets.
        ASSERT_GT(index.buckets, 0) << "row " << r;
        std::vector<float> probes = {-inf, inf, samples.front().x - 1, samples.back().x + 1};
        for (const CurveSample& s : samples) {
            // The answer changes exactly at a sample, so each x is probed with its two
            // neighbouring floats. In the row 0, 3, 3, 6 the float just below 3 must give index 0,
            // and 3 itself index 2, the last of the pair.
            probes.push_back(s.x);
            probes.push_back(std::nextafter(s.x, -inf));
            probes.push_back(std::nextafter(s.x, inf));
        }
        std::uniform_real_distribution<float> between(samples.front().x, samples.back().x);
        for (int i = 0; i < 2000; ++i) probes.push_back(between(random));
        for (float at : probes) {
            const int32_t expected = Bisect(0, n, [&](int32_t k) { return samples[size_t(k)].x <= at; });
            EXPECT_EQ(SampleIndex_Find(index, samples.data(), at), expected) << "row " << r << " at " << at;
            // FindWithin is asked only from the first x up to, but not including, the last; Find
            // also gets the infinities and positions outside the row.
            if (at >= samples.front().x && at < samples.back().x) {
                EXPECT_EQ(SampleIndex_FindWithin(index, samples.data(), at), expected) << "row " << r << " at " << at;
            }
        }
        SampleIndex_Free(&index);
    }
}

// Rows the table cannot answer for leave the caller on the bisection.
TEST(SampleIndex, RowsItCannotAnswerForGetNoTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Comparing the two ends is not enough to refuse a row: 0, 2, 1, 3 rises overall but falls in
    // the middle.
    const std::vector<std::vector<float>> rows = {
        {},
        {4},
        {2, 2, 2},
        {0, 2, 1, 3},
        {0, nan, 2},
        {nan, 1},
        {0, inf},
        {-inf, 0},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<CurveSample> samples;
        for (float x : rows[r]) samples.push_back({x, 0});
        SampleIndex index;
        SampleIndex_Build(&index, samples.data(), int32_t(samples.size()));
        EXPECT_EQ(index.buckets, 0) << "row " << r;
        SampleIndex_Free(&index);
    }
}

// A rebuild over a shorter or unusable row must not leave the old table answering.
TEST(SampleIndex, ARebuildReplacesTheOldTable)
{
    SampleIndex index;
    const std::vector<CurveSample> longRow = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    SampleIndex_Build(&index, longRow.data(), 5);
    const std::vector<CurveSample> shortRow = {{10, 0}, {20, 0}};
    SampleIndex_Build(&index, shortRow.data(), 2);
    // The first table covered 0 to 4, where 15 lies past the last sample at index 4; over the new
    // row it lies between 10 and 20, hence 0.
    EXPECT_EQ(SampleIndex_Find(index, shortRow.data(), 15), 0);
    EXPECT_EQ(SampleIndex_Find(index, shortRow.data(), 25), 1);
    const std::vector<CurveSample> falling = {{3, 0}, {1, 0}};
    SampleIndex_Build(&index, falling.data(), 2);
    EXPECT_EQ(index.buckets, 0);
    SampleIndex_Free(&index);
}

}  // namespace
