#pragma once
// An entry of a JSON project's "sequences": its tracks (by type name, with keys and sub-tracks),
// links by track name, event functions, message keys and moments.
#include <json-c/json.h>

#include <string>
#include <vector>

#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/SequenceWriter.h"

namespace project {

// Curve references in keys are names or indices of the project's curves. Link tags come out
// numbered within their sequence.
datawriter::SequenceDesc ReadSequence(json_object* o, const std::string& path,
                                      const std::vector<datawriter::AnimCurveDesc>& curves);
// After NumberTracks: link tags name the ids the runner gives the linked tracks.
void RebaseLinks(datawriter::SequenceDesc& sequence);

}  // namespace project
