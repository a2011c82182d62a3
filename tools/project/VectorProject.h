#pragma once
// A sprite's "vector" member in a JSON project: the vector data block the writer makes.
#include <json-c/json.h>

#include <string>

#include "tools/datawriter/VectorWriter.h"

namespace project {

datawriter::VectorDesc ReadVector(json_object* o, const std::string& path);

}  // namespace project
