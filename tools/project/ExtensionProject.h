#pragma once
// The "extensions" member of a JSON project: packages of native library files and the
// functions they export, written as the EXTN chunk.
#include <json-c/json.h>

#include <string>
#include <vector>

#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/ExtensionWriter.h"

namespace project {

class ExtensionProject {
public:
    static bool IsExtensionKey(const std::string& key) { return key == "extensions"; }
    void Read(json_object* root);
    // The EXTN chunk when the project has extensions.
    void Write(datawriter::DataWriter& w) const;

private:
    bool m_any = false;
    std::vector<datawriter::ExtensionPackageDesc> m_packages;
};

}  // namespace project
