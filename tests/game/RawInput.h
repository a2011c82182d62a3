#pragma once
// A raw input file as "-playback" plays it: one record per frame, from the keys held in each
// frame (tools/demo/DemoRecord.h).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo/DemoRecord.h"

namespace gametest {

inline bool WriteRawInput(const std::string& path, const std::vector<std::vector<int>>& held)
{
    const std::vector<uint8_t> bytes = demo::Records(held);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace gametest
