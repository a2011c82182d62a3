#pragma once
// The skeletal body of a sprite record: the JSON and atlas texts, scrambled as the runner's
// reader expects, and the encoded page images.
#include <cstdint>
#include <string>
#include <vector>

namespace datawriter {

struct SkeletalPageDesc {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> image;  // encoded (PNG)
};

// Versions 0 and 1 hold exactly one page (the first); 2 and 3 any number.
std::vector<uint8_t> SkeletalBody(int32_t version, const std::string& json, const std::string& atlas,
                                  const std::vector<SkeletalPageDesc>& pages);

}  // namespace datawriter
