// The layer_sprite built-ins: making, finding and asking after sprite elements, and what unknown
// ids answer.
#include "tests/Room/LayerElementTestUtil.h"

namespace layerelementtest {
namespace {

using LayerSpriteBuiltins = LayerElementGame;

// Each row sets one property and reads it back through the matching getter, then calls the setter
// with an id that was never made. The answer is the same both times, so a setter's answer doesn't
// tell whether the element was found.
TEST_F(LayerSpriteBuiltins, IndexAnswersZeroWhileTheOtherSettersAnswerMinusOne)
{
    Start();
    // The arguments are layer, x, y and sprite: the next test reads 3, 4 and 0 back from an
    // element made this way.
    const double id = Real("layer_sprite_create", {"Inst", 3, 4, 0});
    const struct {
        const char* setter;
        const char* getter;
        double value;
        double answer;
    } cases[] = {
        {"layer_sprite_index", "layer_sprite_get_index", 2.5, 0},
        {"layer_sprite_change", "layer_sprite_get_sprite", 1, -1},
        {"layer_sprite_speed", "layer_sprite_get_speed", 0.5, -1},
        {"layer_sprite_xscale", "layer_sprite_get_xscale", 2, -1},
        {"layer_sprite_yscale", "layer_sprite_get_yscale", -1, -1},
        {"layer_sprite_angle", "layer_sprite_get_angle", 90, -1},
        {"layer_sprite_blend", "layer_sprite_get_blend", 0x00FF00, -1},
        {"layer_sprite_alpha", "layer_sprite_get_alpha", 1.5, -1},
        {"layer_sprite_x", "layer_sprite_get_x", -7, -1},
        {"layer_sprite_y", "layer_sprite_get_y", 8.25, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real(c.setter, {id, c.value}), c.answer) << c.setter;
        EXPECT_EQ(Real(c.getter, {id}), c.value) << c.setter;
        EXPECT_EQ(Real(c.setter, {12345, c.value}), c.answer) << c.setter << " of an unknown id";
    }
    // This depends on the row order: the index row stored 2.5 before the change row switched the
    // element to sprite 1.
    EXPECT_EQ(Real("layer_sprite_get_index", {id}), 2.5) << "changing the sprite keeps the frame";
}

TEST_F(LayerSpriteBuiltins, ANewElementAndUnknownIds)
{
    Start();
    const double id = Real("layer_sprite_create", {"Inst", 3, 4, 0});
    // The unknown answers differ by getter: -1 for sprite and index, 1 for the two scales and 0
    // for the rest. A new element's blend is 4294967295, all 32 bits set, answered as an unsigned
    // number and not as -1.
    const struct {
        const char* getter;
        double made, unknown;
    } cases[] = {
        {"layer_sprite_get_sprite", 0, -1}, {"layer_sprite_get_index", 0, -1},  {"layer_sprite_get_speed", 1, 0},
        {"layer_sprite_get_xscale", 1, 1},  {"layer_sprite_get_yscale", 1, 1},  {"layer_sprite_get_angle", 0, 0},
        {"layer_sprite_get_blend", 4294967295.0, 0},                            {"layer_sprite_get_alpha", 1, 0},
        {"layer_sprite_get_x", 3, 0},       {"layer_sprite_get_y", 4, 0},
    };
    // This id belongs to a live element of the wrong kind, which must answer exactly as an id that
    // names nothing.
    const int32_t background = ElementOf(1, LAYER_ELEMENT_BACKGROUND);
    for (const auto& c : cases) {
        EXPECT_EQ(Real(c.getter, {id}), c.made) << c.getter;
        EXPECT_EQ(Real(c.getter, {12345}), c.unknown) << c.getter;
        EXPECT_EQ(Real(c.getter, {background}), c.unknown) << c.getter << " of a background";
    }
}

TEST_F(LayerSpriteBuiltins, GetIdFindsRoomDataElementsByAssetName)
{
    Start();
    const int32_t element = ElementOf(2, LAYER_ELEMENT_SPRITE);
    // A lookup that finds nothing answers -1, so a negative id here could let the checks below
    // match by accident.
    ASSERT_GE(element, 0);
    EXPECT_EQ(Real("layer_sprite_get_id", {"assets", "SPR_Four"}), element) << "any letter case";
    EXPECT_EQ(Real("layer_sprite_get_id", {2, "spr_four"}), element) << "by layer id";
    EXPECT_EQ(Real("layer_sprite_get_id", {"Deco", "spr_four"}), -1) << "another layer";

    // The made element uses sprite 0, yet searching by that sprite's name misses it: the search
    // goes by the element's own name.
    ASSERT_GE(Real("layer_sprite_create", {"Inst", 0, 0, 0}), 0);
    EXPECT_EQ(Real("layer_sprite_get_id", {"Inst", "spr_four"}), -1) << "a made element has no name";
    EXPECT_EQ(Real("layer_sprite_get_id", {"Background", "background"}), -1) << "the element of that name is a background";
}

TEST_F(LayerSpriteBuiltins, ExistsDestroyAndErrors)
{
    Start();
    const int32_t element = ElementOf(2, LAYER_ELEMENT_SPRITE);
    EXPECT_EQ(Real("layer_sprite_exists", {"Assets", element}), 1);
    // The layer, the id and the kind must all fit; this line and the next break one of them each.
    EXPECT_EQ(Real("layer_sprite_exists", {"Deco", element}), 0) << "on another layer";
    EXPECT_EQ(Real("layer_sprite_exists", {"Background", ElementOf(1, LAYER_ELEMENT_BACKGROUND)}), 0) << "another kind";

    EXPECT_EQ(Real("layer_sprite_destroy", {element}), -1);
    EXPECT_EQ(Real("layer_sprite_exists", {"Assets", element}), 0);
    // Asking the room directly shows that the element has left the room's lookup, not merely that
    // the built-in denies it.
    EXPECT_EQ(Layer_FindElement(room, element, nullptr), nullptr);

    EXPECT_EQ(Error("layer_sprite_create", {"Nowhere", 0, 0, 0}),
              "layer_sprite_create() - could not find specified layer in current room\n");
    // The element is already destroyed here, but the argument count is what gets reported.
    EXPECT_EQ(Error("layer_sprite_index", {element}), "layer_sprite_index() - wrong number of arguments");
    EXPECT_EQ(Error("layer_sprite_get_id", {"Assets"}), "layer_sprite_get_id() - wrong number of arguments");
    EXPECT_EQ(Error("layer_sprite_get_y", {}), "layer_sprite_get_y() - wrong number of arguments");
}

}  // namespace
}  // namespace layerelementtest
