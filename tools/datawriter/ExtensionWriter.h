#pragma once
// "EXTN": the game's extension packages, their library files and the functions they export.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datawriter/DataWriter.h"

namespace datawriter {

struct ExtensionFunctionDesc {
    std::string name;
    // Script calls reach the function as 500000 + id.
    int32_t id = 0;
    int32_t kind = 0;
    // 1 string, 2 real.
    int32_t returnType = 2;
    std::string externalName;
    std::vector<int32_t> argumentTypes;
    // False writes a 0 offset: a skipped function.
    bool present = true;
};

struct ExtensionFileDesc {
    std::string fileName;
    std::string finalFunction;
    std::string initFunction;
    int32_t kind = 0;
    std::vector<ExtensionFunctionDesc> functions;
};

struct ExtensionPackageDesc {
    std::string name;
    std::string secondText;
    std::string thirdText;
    std::vector<ExtensionFileDesc> files;
    bool present = true;
};

void WriteExtn(DataWriter& w, const std::vector<ExtensionPackageDesc>& packages);

}  // namespace datawriter
