#pragma once
// The sample game's resource numbering: objects and rooms stand in this order in its project
// (game/data/sample.json), from which the data tool writes its data file.
#include <cstdint>

namespace sample {

enum Object : int32_t { obj_director, obj_emitter, obj_spark, kObjectCount };
enum Room : int32_t { rm_meadow, rm_cave, kRoomCount };

// Frames the director stays in each room before moving on.
constexpr int32_t kMeadowFrames = 30;
constexpr int32_t kCaveFrames = 20;

}  // namespace sample
