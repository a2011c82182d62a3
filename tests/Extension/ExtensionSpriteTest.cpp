// Runner interface entry 38: a sprite from image bytes a library holds.
#include <gtest/gtest.h>

#include "runner/Extension/Extension_Interface.h"
#include "tests/Sprite/SpriteRuntimeFixture.h"

namespace spritetest {
namespace {

using ExtensionSpriteTest = SpriteRuntimeTest;

// The entry is called through the interface table, as a library would. The name must carry the
// very index returned.
TEST_F(ExtensionSpriteTest, ImageBytesBecomeANewSpriteAndBadBytesLeaveNoSlot)
{
    const auto add = Extension_RunnerInterface().SpriteAddFromImage;
    const std::vector<uint8_t> png = pngtest::EncodeTexels(2, 1, {0xFF0000FFu, 0xFF00FF00u});
    const int32_t index = add(png.data(), int32_t(png.size()), 1, false, false, 1, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(std::string(Sprite_GetName(index)), "__newsprite" + std::to_string(index));
    EXPECT_EQ(Sprite_Get(index)->width, 2);

    // Counted after the good sprite was added, so the equal count at the end shows that neither
    // the unreadable bytes nor the null pointer with size 0 left a slot behind.
    const int32_t count = Sprite_Count();
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(add(garbage, int32_t(sizeof garbage), 1, false, false, 0, 0), -1);
    EXPECT_EQ(add(nullptr, 0, 1, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), count);
}

}  // namespace
}  // namespace spritetest
