#pragma once
// The player's files are read defensively: every value is checked for its kind and range as it
// is read, a damaged value gives way to its default and a file that cannot be used is kept
// beside itself as ".invalid", each with one log line naming the file where it lies.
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

// Where a file the scripts name from working_directory lies: in the save area.
ksl::Value SaveAreaPath(ksl::Frame& c, const ksl::Value& path);
// One log line: what the file is, where it lies and what is wrong with it.
void LogDamaged(ksl::Frame& c, const char* what, const ksl::Value& path, const std::string& problem);
// The file moved to its ".invalid" name (an older one replaced); answers where it now lies.
ksl::Value MoveAside(ksl::Frame& c, const ksl::Value& path);
// The same, with one log line.
void SetAside(ksl::Frame& c, const char* what, const ksl::Value& path, const std::string& problem);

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

using SignedRead = ksl::Value (*)(ksl::Frame& c, const ksl::Value& path);
using SignedCheck = Checked (*)(ksl::Frame& c, const ksl::Value& map);
// A signed file written through file_save_and_backup, read back with its recovery: an
// interrupted write finished, then the file, else (kept aside) its backup; each read must
// decode to a map the check can use. Undefined when there is no file or neither can be used
// (a failing backup is kept aside too). The caller owns the map answered.
ksl::Value ReadSignedWithBackup(ksl::Frame& c, const char* what, const ksl::Value& path, SignedRead read,
                                SignedCheck check);

}  // namespace save
