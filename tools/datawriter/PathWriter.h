#pragma once
// The "PATH" chunk: a slot table of path records (name, kind, closed flag, precision and the
// control points as x, y, speed).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datawriter/DataWriter.h"

namespace datawriter {

struct PathPointDesc {
    float x = 0, y = 0, speed = 100;
};

struct PathDesc {
    std::string name;
    // 0 straight, 1 smooth; written as given, like the precision.
    int32_t kind = 0;
    bool closed = true;
    int32_t precision = 4;
    std::vector<PathPointDesc> points;
    // False writes a 0 offset: an empty slot.
    bool present = true;
};

void WritePath(DataWriter& w, const std::vector<PathDesc>& paths);

}  // namespace datawriter
