#pragma once
// The hand-annotated data file of tests/Runner/data/format_fixture.hex: hex bytes, with "#"
// starting a comment. Written apart from the format description, it checks the loader, the
// writer and the listing against the layout itself rather than only against each other.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<uint8_t> ReadFormatFixture()
{
    std::string path = "tests/Runner/data/format_fixture.hex";
    if (const char* dir = std::getenv("PRISMVALE_TEST_DATA"))
        path = std::string(dir) + "/Runner/data/format_fixture.hex";
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string hex;
        while (fields >> hex) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
            EXPECT_TRUE(hex.size() == 2 && *end == 0) << "not a hex byte: " << hex;
            bytes.push_back(uint8_t(value));
        }
    }
    return bytes;
}
