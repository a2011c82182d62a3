#pragma once
// The data tool's two jobs: a data file from a JSON project description, and a listing of a
// data file's chunks and records. Both formats are described in tools/README.md.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/project/SoundProject.h"

namespace project {

// False with a message that names the field ("objects[0].events[1].type: ..."). Image and
// sound files named in the project are found relative to baseDir. sideFiles gets the files that
// go beside the data file (audio group files, streamed sounds).
// debugFile (when given) gets the debug side file the project asks for with "debug_file".
bool BuildFromJson(const std::string& json, const std::string& baseDir, std::vector<uint8_t>* file,
                   std::vector<SideFile>* sideFiles, std::string* error, std::vector<uint8_t>* debugFile = nullptr);

// A debug side file's DBGI, SCPT and INST records; damaged parts make the answer false.
bool ListDebugFile(const uint8_t* data, size_t size, std::string* listing);

// The chunks in file order, each with its records; damaged parts are reported in the listing
// and make the answer false.
bool ListDataFile(const uint8_t* data, size_t size, std::string* listing);

// "Create", "Step", ... for the event types with a name; else the number.
std::string EventTypeName(int32_t type);

}  // namespace project
