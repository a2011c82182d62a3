#pragma once
// What the game does with a file of its own that it cannot use as it stands: one log line
// naming the file where it lies, why, and what takes its place; a file that cannot be used at
// all is kept beside itself as "<name>.invalid" so that what the player had is not lost when
// the game writes the file anew.
#include <optional>
#include <string>

#include "game/ksl/ksl.h"

namespace game {

// The file's bytes up to the first zero byte ("" for an empty file); nothing when it is missing.
std::optional<std::string> ReadFileText(ksl::Frame& c, const ksl::Value& path);

// Where a file the scripts name lies: the save area when it is there or in neither place (a
// file the game writes), else the program folder.
ksl::Value FileShown(ksl::Frame& c, const ksl::Value& path);

// One log line: "<path>: <reason>; <instead>", the path where the file lies, after what the
// file is when given ("Save file <path>: ..."); without instead, no "; <instead>".
void ReportFile(ksl::Frame& c, const ksl::Value& path, const std::string& reason, const std::string& instead,
                const char* what = nullptr);

// The file renamed to "<path>.invalid" (an older one of that name replaced); answers where it
// now lies.
ksl::Value MoveAsideFile(ksl::Frame& c, const ksl::Value& path);

// The same, and one log line: "...: <reason>; kept as <where>, <instead>".
void SetAsideFile(ksl::Frame& c, const ksl::Value& path, const std::string& reason, const std::string& instead,
                  const char* what = nullptr);

// The same with the file left in place and a copy kept: for a file whose good part is used.
void CopyAsideFile(ksl::Frame& c, const ksl::Value& path, const std::string& reason, const std::string& instead);

}  // namespace game
