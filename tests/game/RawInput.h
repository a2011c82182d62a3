#pragma once
// A raw input file as "-playback" plays it: one record per frame, from the keys held in each
// frame (those newly held count as pressed, those let go as released; the last one pressed is
// keyboard_key and keyboard_lastkey, keyboard_key 0 again once no key is held).
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runner/IO/IO_InputState.h"
#include "runner/IO/IO_RawRecord.h"

namespace gametest {

inline bool WriteRawInput(const std::string& path, const std::vector<std::vector<int>>& held)
{
    auto state = std::make_unique<IOInputState>();
    std::vector<uint8_t> bytes;
    std::vector<int> before;
    for (const std::vector<int>& keys : held) {
        KeyArrays& k = state->keys;
        std::fill(std::begin(k.down), std::end(k.down), 0);
        std::fill(std::begin(k.pressed), std::end(k.pressed), 0);
        std::fill(std::begin(k.released), std::end(k.released), 0);
        for (int key : keys) {
            k.down[key] = 1;
            if (std::find(before.begin(), before.end(), key) != before.end()) continue;
            k.pressed[key] = 1;
            state->currentKey = state->lastKey = key;
        }
        if (keys.empty()) state->currentKey = 0;
        for (int key : before)
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) k.released[key] = 1;
        before = keys;
        uint8_t record[IO_RAW_RECORD_BYTES];
        IO_RawEncode(*state, record);
        bytes.insert(bytes.end(), record, record + sizeof record);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace gametest
