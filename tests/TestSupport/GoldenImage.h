#pragma once
// Pictures against golden images made by our own backend on llvmpipe. A pixel differs when one
// of its channels is further than the tolerance from the golden's; a picture matches when no
// more pixels differ than allowed. On a mismatch the picture and a difference image (differing
// pixels red over a faded golden) go into "golden_out/" of the working folder, so that a
// failure can be looked at. PRISMVALE_UPDATE_GOLDEN=1 writes the picture as the new golden
// instead (and fails, so that an update is never taken for a pass).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Graphics/PngFixture.h"

namespace goldentest {

inline bool Near(uint32_t a, uint32_t b, int tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

struct Tolerance {
    int channel = 2;
    int pixels = 0;
};

// The golden file: name is its path under the tests folder ("Run/golden/draw_game.png").
inline std::string GoldenPath(const std::string& name)
{
    const char* data = std::getenv("PRISMVALE_TEST_DATA");
    return std::string(data ? data : "tests") + "/" + name;
}

inline bool UpdatingGoldens()
{
    const char* update = std::getenv("PRISMVALE_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

inline bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    const std::vector<uint8_t> png = pngtest::EncodeTexels(width, height, pixels);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return !png.empty() && bool(out);
}

struct Comparison {
    // -1 when the golden cannot be read or its size differs.
    int differing = 0;
    std::string report;
    // Written on a mismatch.
    std::string actualPath, diffPath;
};

// Pixels 0xAABBGGRR, rows top first. Never writes the golden.
inline Comparison CompareWithGolden(const std::vector<uint32_t>& pixels, int width, int height,
                                    const std::string& name, Tolerance tolerance = {})
{
    Comparison result;
    const std::string golden = GoldenPath(name);
    int gw = 0, gh = 0;
    const std::vector<uint32_t> expected = pngtest::DecodeFile(golden, &gw, &gh);
    std::string firsts;
    std::vector<uint32_t> diff(pixels.size());
    if (expected.empty() || gw != width || gh != height || pixels.size() != size_t(width) * size_t(height)) {
        result.differing = -1;
        result.report = golden + " is " + std::to_string(gw) + " x " + std::to_string(gh) + ", the picture " +
                        std::to_string(width) + " x " + std::to_string(height);
    } else {
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t faded = 0xFF000000u | ((expected[i] >> 2) & 0x003F3F3Fu);
            diff[i] = Near(pixels[i], expected[i], tolerance.channel) ? faded : 0xFF0000FFu;
            if (diff[i] == faded) continue;
            if (result.differing++ < 5) {
                char line[96];
                std::snprintf(line, sizeof line, "\n  pixel %zu, %zu: %08x against %08x", i % size_t(width),
                              i / size_t(width), pixels[i], expected[i]);
                firsts += line;
            }
        }
        if (result.differing <= tolerance.pixels) return result;
        result.report = std::to_string(result.differing) + " pixels differ from " + golden + " (" +
                        std::to_string(tolerance.pixels) + " allowed)" + firsts;
    }
    const std::filesystem::path out = std::filesystem::current_path() / "golden_out";
    std::filesystem::create_directories(out);
    const std::string stem = std::filesystem::path(name).stem().string();
    result.actualPath = (out / (stem + ".actual.png")).string();
    if (WritePng(result.actualPath, width, height, pixels)) result.report += "\n  picture: " + result.actualPath;
    if (result.differing > 0) {
        result.diffPath = (out / (stem + ".diff.png")).string();
        if (WritePng(result.diffPath, width, height, diff)) result.report += "\n  differences: " + result.diffPath;
    }
    return result;
}

// The picture matches the golden, or with PRISMVALE_UPDATE_GOLDEN=1 becomes it.
inline void ExpectMatchesGolden(const std::vector<uint32_t>& pixels, int width, int height, const std::string& name,
                                Tolerance tolerance = {})
{
    if (UpdatingGoldens()) {
        const std::string golden = GoldenPath(name);
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        EXPECT_TRUE(WritePng(golden, width, height, pixels)) << golden;
        ADD_FAILURE() << "golden image written to " << golden;
        return;
    }
    const Comparison c = CompareWithGolden(pixels, width, height, name, tolerance);
    EXPECT_TRUE(c.differing >= 0 && c.differing <= tolerance.pixels) << c.report;
}

// A screenshot file against tests/Run/golden/<name>. Answers the screenshot's pixels (empty
// when unread).
inline std::vector<uint32_t> ExpectMatchesGolden(const std::string& shot, const std::string& name, int width,
                                                 int height)
{
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = pngtest::DecodeFile(shot, &w, &h);
    EXPECT_FALSE(pixels.empty()) << "no screenshot at " << shot;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    if (!pixels.empty()) ExpectMatchesGolden(pixels, w, h, "Run/golden/" + name);
    return pixels;
}

}  // namespace goldentest
