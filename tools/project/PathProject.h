#pragma once
// The "paths" member of a JSON project: one entry per path slot, null for an empty slot.
#include <json-c/json.h>

#include <string>
#include <vector>

#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/PathWriter.h"

namespace project {

class PathProject {
public:
    static bool IsPathKey(const std::string& key) { return key == "paths"; }
    void Read(json_object* root);
    // The PATH chunk when the project has paths.
    void Write(datawriter::DataWriter& w) const;

private:
    bool m_any = false;
    std::vector<datawriter::PathDesc> m_paths;
};

}  // namespace project
