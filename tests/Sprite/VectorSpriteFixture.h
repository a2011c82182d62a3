#pragma once
// Vector sprites built with the writer and loaded into the table, drawn on the null device.
#include <vector>

#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Sprite/VectorSprite.h"
#include "tests/Sprite/SpriteDrawFixture.h"
#include "tools/datawriter/VectorWriter.h"

namespace spritetest {

using datawriter::VectorDesc;
using datawriter::VectorFillDesc;
using datawriter::VectorItemDesc;
using datawriter::VectorObjectDesc;
using datawriter::VectorSquare;
using datawriter::VectorSubshapeDesc;

// A solid fill (colour word: red in the low byte).
inline VectorFillDesc Solid(uint32_t colour)
{
    VectorFillDesc f;
    f.type = 1;
    f.colour = colour;
    return f;
}

// One shape item whose one style group has the given fills and subshapes.
inline VectorItemDesc Shape(std::vector<VectorFillDesc> fills, std::vector<VectorSubshapeDesc> subshapes,
                            std::vector<uint32_t> lineColours = {})
{
    VectorItemDesc item;
    item.type = 1;
    item.id = 1;
    item.groups.resize(1);
    item.groups[0].fills = std::move(fills);
    item.groups[0].lineColours = std::move(lineColours);
    item.groups[0].subshapes = std::move(subshapes);
    return item;
}

// One frame showing item 0 with an identity transform; bounds 0..side pixels.
inline VectorDesc OneObject(VectorItemDesc item, float sidePixels = 32)
{
    VectorDesc v;
    v.items.push_back(std::move(item));
    const float twips = sidePixels * 20;
    v.bounds[1] = v.bounds[3] = twips;
    v.frames.resize(1);
    v.frames[0].bounds[1] = v.frames[0].bounds[3] = twips;
    v.frames[0].objects.resize(1);
    return v;
}

class VectorDrawTest : public SpriteDrawTest {
protected:
    void SetUp() override
    {
        SpriteDrawTest::SetUp();
        Sprite_SetVectorAAEnabled(false);
        Sprite_SetVectorAALevel(1);
    }
    void TearDown() override
    {
        Sprite_SetVectorAAEnabled(false);
        Sprite_SetVectorAALevel(1);
        SpriteDrawTest::TearDown();
    }

    // A file-loaded vector sprite in the table; null when the block does not load.
    CSprite* Load(const VectorDesc& v, int32_t xorigin = 0, int32_t yorigin = 0)
    {
        const std::vector<uint8_t> block = datawriter::VectorBlock(v);
        CSprite* s = Sprite_Get(Sprite_CreateEmpty());
        if (!s->LoadVectorData(block.data(), block.size(), xorigin, yorigin)) return nullptr;
        s->kind = SPRITE_KIND_VECTOR;
        return s;
    }
};

}  // namespace spritetest
