#pragma once
// The sprite built-ins called by name on the null device, with an instance to call them from.
#include "runner/Object/Instance.h"
#include "tests/Graphics/GraphicsBuiltins.h"
#include "tests/Sprite/SpriteDrawFixture.h"

namespace spritetest {

class SpriteBuiltinTest : public SpriteDrawTest, public gfxtest::GraphicsBuiltinCalls {
protected:
    void SetUp() override
    {
        SpriteDrawTest::SetUp();
        Register();
        // The shared instance prototype is made with the first instance and kept.
        delete new CInstance(0, 0, 0, -1, false);
        inst = new CInstance(50, 50, 100001, -1, false);
        log.text.clear();
    }
    void TearDown() override
    {
        delete inst;
        Unregister();
        SpriteDrawTest::TearDown();
    }

    CInstance* inst = nullptr;
};

}  // namespace spritetest
