#pragma once
// The player's files are read defensively: every value is checked for its kind and range as it
// is read, and a damaged value gives way to its default. These checks work on what was read
// alone, never on the files or the game (the fuzz target runs them); what the game does with a
// damaged file is game/scripts/util/damaged_file.h.
#include <string>
#include <vector>

#include "game/scripts/save/save.h"

namespace save {

// A finite number (not a truth value, a text or anything else).
bool IsNumber(const ksl::Value& value);
// The map's keys in the order of their texts, so that findings read the same every time; taken
// before any is deleted.
std::vector<ksl::Value> SortedKeys(ksl::Frame& c, const ksl::Value& map);
// A map of the engine's (json_decode answers -1 for text it cannot decode).
bool IsMap(ksl::Frame& c, const ksl::Value& value);

// The map a JSON object's text decodes to; undefined for text that is not a JSON object, nests
// too deep or is not a text at all (what load_file_buffer answers for a file it cannot read).
ksl::Value DecodeJson(ksl::Frame& c, const ksl::Value& text);

// What a check made of the map read from a file: whether anything of it can be used, and what
// it dropped ("" when nothing).
struct Checked {
    bool usable = true;
    std::string dropped;
};
// Appends one finding to a list of them, "; " between.
void Note(std::string& findings, const std::string& finding);

// A profile's save data: entries other than "high_scores" are numbers of 0 and more, and
// "high_scores" maps game modes to lists of such numbers. Anything else is dropped.
Checked CheckSaveData(ksl::Frame& c, const ksl::Value& map);

// The profile list a text of "profiles.json" holds: a map of "player_list" (a list of names)
// and "current_player" (a name). Entries that are not names and other keys are dropped, with
// what was dropped in problem; undefined, with the reason, when there is no such list.
ksl::Value ReadProfileList(ksl::Frame& c, const ksl::Value& text, std::string* problem);

}  // namespace save
