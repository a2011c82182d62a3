#pragma once
// Two skeletal sprite records, "spr_one" and "spr_three", with the bodies given.
#include <cstdint>
#include <vector>

#include "tools/datawriter/SpriteWriter.h"

namespace skeletalrecords {

inline std::vector<datawriter::SpriteDesc> Pair(std::vector<uint8_t> one, std::vector<uint8_t> three)
{
    std::vector<datawriter::SpriteDesc> sprites(2);
    sprites[0].name = "spr_one";
    sprites[1].name = "spr_three";
    for (datawriter::SpriteDesc& s : sprites) {
        s.extended = true;
        s.kind = datawriter::SPRITE_SKELETAL;
    }
    sprites[0].kindBody = std::move(one);
    sprites[1].kindBody = std::move(three);
    return sprites;
}

}  // namespace skeletalrecords
