#pragma once
// Recorded input as readable text and as the raw records "-playback" plays. The text has one
// event a line, "<frame> <key> down|up", frames counted from 0 (the game's first frame) and
// never going back; '#' starts a comment. A key is a letter, a digit or one of the names of
// kKeyNames. The records run from frame 0 to the last event's frame: the keys held in each
// frame, those newly held counting as pressed and those let go as released; the last key
// pressed is keyboard_key and keyboard_lastkey, keyboard_key 0 again once no key is held.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runner/IO/IO_InputState.h"
#include "runner/IO/IO_RawRecord.h"

namespace demo {

struct KeyName {
    const char* name;
    int code;
};
inline constexpr KeyName kKeyNames[] = {
    {"Backspace", 8}, {"Tab", 9},   {"Enter", 13}, {"Escape", 27}, {"Space", 32}, {"Left", 37},
    {"Up", 38},       {"Right", 39}, {"Down", 40},  {"F12", 123},
};

struct Event {
    int frame = 0;
    int key = 0;
    bool down = false;
    bool operator==(const Event&) const = default;
};

// The key code of a name; 0 for none.
inline int KeyCode(const std::string& name)
{
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) return name[0];
    for (const KeyName& k : kKeyNames)
        if (name == k.name) return k.code;
    return 0;
}

// The events of the text; false with "line <n>: <reason>" in error at the first bad line.
inline bool Parse(const std::string& text, std::vector<Event>& events, std::string& error)
{
    events.clear();
    std::istringstream lines(text);
    std::string line;
    // The keys held and the frames they went down in.
    std::vector<std::pair<int, int>> held;
    int frame = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string frameWord, keyWord, action, extra;
        if (!(words >> frameWord)) continue;
        auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        };
        if (!(words >> keyWord >> action) || (words >> extra)) return fail("expected <frame> <key> down|up");
        if (frameWord.empty() || frameWord.size() > 9 || frameWord.find_first_not_of("0123456789") != std::string::npos)
            return fail("the frame \"" + frameWord + "\" is no whole number");
        const int at = std::stoi(frameWord);
        if (at < frame) return fail("frame " + frameWord + " comes before frame " + std::to_string(frame));
        frame = at;
        const int key = KeyCode(keyWord);
        if (!key) return fail("no key is named \"" + keyWord + "\"");
        if (action != "down" && action != "up") return fail("\"" + action + "\" is neither down nor up");
        const bool down = action == "down";
        const auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == key; });
        if (down == (it != held.end())) return fail(keyWord + (down ? " is held already" : " is not held"));
        // Such a key would be held in no frame, and no frame would see it.
        if (!down && it->second == at) return fail(keyWord + " goes down and up in the same frame");
        if (down) held.emplace_back(key, at);
        else held.erase(it);
        events.push_back({at, key, down});
    }
    return true;
}

// The keys held in each frame, in the order they were pressed.
inline std::vector<std::vector<int>> HeldKeys(const std::vector<Event>& events)
{
    std::vector<std::vector<int>> frames;
    std::vector<int> held;
    size_t next = 0;
    const int last = events.empty() ? -1 : events.back().frame;
    for (int frame = 0; frame <= last; ++frame) {
        for (; next < events.size() && events[next].frame == frame; ++next) {
            if (events[next].down) held.push_back(events[next].key);
            else held.erase(std::find(held.begin(), held.end(), events[next].key));
        }
        frames.push_back(held);
    }
    return frames;
}

// One raw record per frame of held keys.
inline std::vector<uint8_t> Records(const std::vector<std::vector<int>>& held)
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
    return bytes;
}

}  // namespace demo
