#pragma once
// A screenshot against a golden image made by our own backend on llvmpipe: every channel within
// 2. PRISMVALE_UPDATE_GOLDEN writes the screenshot as the new golden instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Graphics/PngFixture.h"

namespace goldentest {

inline bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 2 || d < -2) return false;
    }
    return true;
}

// name: the file under tests/Run/golden/. Answers the screenshot's pixels (empty when unread).
inline std::vector<uint32_t> ExpectMatchesGolden(const std::string& shot, const std::string& name, int width,
                                                 int height)
{
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = pngtest::DecodeFile(shot, &w, &h);
    EXPECT_FALSE(pixels.empty()) << "no screenshot at " << shot;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    if (pixels.empty()) return pixels;
    const char* data = std::getenv("PRISMVALE_TEST_DATA");
    const std::string golden = std::string(data ? data : "tests") + "/Run/golden/" + name;
    if (std::getenv("PRISMVALE_UPDATE_GOLDEN")) {
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "golden image written to " << golden;
        return pixels;
    }
    int gw = 0, gh = 0;
    const std::vector<uint32_t> expected = pngtest::DecodeFile(golden, &gw, &gh);
    EXPECT_EQ(gw, w) << golden;
    EXPECT_EQ(gh, h) << golden;
    if (gw != w || gh != h) return pixels;
    int differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (!Near(pixels[i], expected[i]) && differing++ < 5)
            ADD_FAILURE() << name << " pixel " << i % size_t(w) << ", " << i / size_t(w) << ": " << std::hex
                          << pixels[i] << " against " << expected[i];
    EXPECT_EQ(differing, 0) << name;
    return pixels;
}

}  // namespace goldentest
