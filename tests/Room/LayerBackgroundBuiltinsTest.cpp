// The layer_background built-ins: finding a layer's background by the layer's name, making,
// destroying and asking after backgrounds, and what unknown ids and other kinds answer.
#include "tests/Room/LayerElementTestUtil.h"

namespace layerelementtest {
namespace {

using LayerBackgroundBuiltins = LayerElementGame;

// Two things must match: the layer has to be found, and it has to hold a background whose own name
// equals the layer's. A layer with only other elements answers -1, just like a layer that does not
// exist.
TEST_F(LayerBackgroundBuiltins, GetIdFindsOnlyTheRoomDataBackgroundNamedLikeItsLayer)
{
    Start();
    const int32_t background = ElementOf(1, LAYER_ELEMENT_BACKGROUND);
    // A missing element would give -1, which equals the not-found answer and would let the
    // comparisons below pass for the wrong reason.
    ASSERT_GE(background, 0);
    EXPECT_EQ(Real("layer_background_get_id", {"BACKGROUND"}), background) << "any letter case";
    EXPECT_EQ(Real("layer_background_get_id", {1}), background) << "by layer id";
    EXPECT_EQ(Real("layer_background_get_id", {"Deco"}), -1) << "the element named like the layer is a sprite";
    EXPECT_EQ(Real("layer_background_get_id", {"Nowhere"}), -1);

    const double made = Real("layer_background_create", {"Assets", 0});
    ASSERT_GE(made, 0);
    EXPECT_EQ(Real("layer_background_get_id", {"Assets"}), -1) << "a made background has no name";
    // The background is there under its id, so the -1 above comes from the missing name and not
    // from a failed creation.
    EXPECT_EQ(Real("layer_background_exists", {"Assets", made}), 1);
}

TEST_F(LayerBackgroundBuiltins, BlendIsStoredWhole)
{
    Start();
    const int32_t background = ElementOf(1, LAYER_ELEMENT_BACKGROUND);
    EXPECT_EQ(Real("layer_background_get_blend", {background}), 0x302010) << "room data: the colour's low 24 bits";
    EXPECT_FLOAT_EQ(float(Real("layer_background_get_alpha", {background})), 128.0f / 255.0f);
    // The second colour has its top bit set and reads back as -16711936. All 32 bits survive,
    // unlike the room data colour, which is cut to 24.
    for (double c : {double(0x0000FF), double(int32_t(0xFF00FF00)), -1.0}) {
        // Setters answer -1 on success as well, so only the getter shows whether the value was
        // stored.
        EXPECT_EQ(Real("layer_background_blend", {background, c}), -1);
        EXPECT_EQ(Real("layer_background_get_blend", {background}), c) << "answered signed";
    }
    const double made = Real("layer_background_create", {"Assets", 0});
    // All 32 bits set, read as a signed number, is -1.
    EXPECT_EQ(Real("layer_background_get_blend", {made}), -1) << "white, read signed";
}

TEST_F(LayerBackgroundBuiltins, UnknownIdsAndOtherKindsAnswerEachGettersDefault)
{
    Start();
    // A valid id of the wrong kind has to be treated like an unknown id, so each getter is tried
    // with both.
    const int32_t sprite = ElementOf(2, LAYER_ELEMENT_SPRITE);
    // The fallback depends on the getter: visibility and the scales answer 1, sprite and index -1,
    // the others 0.
    const struct {
        const char* getter;
        double fallback;
    } cases[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1}, {"layer_background_get_htiled", 0},
        {"layer_background_get_vtiled", 0},  {"layer_background_get_xscale", 1},  {"layer_background_get_yscale", 1},
        {"layer_background_get_stretch", 0}, {"layer_background_get_blend", 0},   {"layer_background_get_alpha", 0},
        {"layer_background_get_index", -1},  {"layer_background_get_speed", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real(c.getter, {12345}), c.fallback) << c.getter;
        EXPECT_EQ(Real(c.getter, {sprite}), c.fallback) << c.getter << " of a sprite element";
    }
    EXPECT_EQ(Real("layer_background_sprite", {sprite, 1}), -1);
    // The setter's answer is -1 either way, so the sprite element is read back to show that its
    // sprite is still 0.
    EXPECT_EQ(Real("layer_sprite_get_sprite", {sprite}), 0) << "a setter leaves another kind alone";
    Call("layer_background_destroy", {sprite});
    // Destroy checks the kind too; the sprite element would be gone if it went by id alone.
    EXPECT_EQ(Real("layer_sprite_exists", {"Assets", sprite}), 1) << "and so does destroy";
}

TEST_F(LayerBackgroundBuiltins, SettersAndGettersRoundTrip)
{
    Start();
    const double id = Real("layer_background_create", {"Inst", 1});
    // All rows work on one background in this order, so a row can start from what an earlier one
    // left: the sprite goes from 1 to 0, and the last row finds that 0. Flags turn on from around
    // one half, with 0.4 giving 0 and 0.6 giving 1, while an alpha of 1.5 is stored without a
    // clamp.
    const struct {
        const char* setter;
        const char* getter;
        double before, value, after;
    } cases[] = {
        {"layer_background_visible", "layer_background_get_visible", 1, 0.4, 0},
        {"layer_background_htiled", "layer_background_get_htiled", 0, 0.6, 1},
        {"layer_background_vtiled", "layer_background_get_vtiled", 0, 1, 1},
        {"layer_background_stretch", "layer_background_get_stretch", 0, 1, 1},
        {"layer_background_xscale", "layer_background_get_xscale", 1, 2.5, 2.5},
        {"layer_background_yscale", "layer_background_get_yscale", 1, -3, -3},
        {"layer_background_alpha", "layer_background_get_alpha", 1, 1.5, 1.5},
        {"layer_background_index", "layer_background_get_index", 0, 7.25, 7.25},
        {"layer_background_speed", "layer_background_get_speed", 1, 0.5, 0.5},
        {"layer_background_sprite", "layer_background_get_sprite", 1, 0, 0},
        {"layer_background_change", "layer_background_get_sprite", 0, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real(c.getter, {id}), c.before) << c.getter << " of a made background";
        EXPECT_EQ(Real(c.setter, {id, c.value}), -1) << c.setter;
        EXPECT_EQ(Real(c.getter, {id}), c.after) << c.setter;
    }
    // The index was set three rows before the first sprite change and has survived both changes.
    EXPECT_EQ(Real("layer_background_get_index", {id}), 7.25) << "changing the sprite keeps the frame";
}

TEST_F(LayerBackgroundBuiltins, ExistsOnlyForABackgroundOfThatLayer)
{
    Start();
    const int32_t background = ElementOf(1, LAYER_ELEMENT_BACKGROUND);
    // The layer name is given in lower case here and still finds the layer.
    EXPECT_EQ(Real("layer_background_exists", {"background", background}), 1);
    EXPECT_EQ(Real("layer_background_exists", {"Assets", background}), 0) << "on another layer";
    EXPECT_EQ(Real("layer_background_exists", {"Assets", ElementOf(2, LAYER_ELEMENT_SPRITE)}), 0) << "another kind";
    EXPECT_EQ(Real("layer_background_exists", {"Nowhere", background}), 0);

    // After this neither the built-in nor a direct search of the room finds the id.
    Call("layer_background_destroy", {background});
    EXPECT_EQ(Real("layer_background_exists", {"Background", background}), 0) << "destroyed";
    EXPECT_EQ(Layer_FindElement(room, background, nullptr), nullptr);
}

TEST_F(LayerBackgroundBuiltins, ErrorsNameTheBuiltIn)
{
    Start();
    // Creating on an unknown layer raises an error, whereas layer_background_get_id answers -1 for
    // one.
    EXPECT_EQ(Error("layer_background_create", {"Nowhere", 0}),
              "layer_background_create() - could not find specified layer in current room");
    // Reached through the second name, the routine still reports itself under the first.
    EXPECT_EQ(Error("layer_background_change", {1}), "layer_background_sprite() - wrong number of arguments")
        << "one routine under two names";
    EXPECT_EQ(Error("layer_background_get_id", {}), "layer_background_get_id() - wrong number of arguments");
    // One argument too many is refused like one too few.
    EXPECT_EQ(Error("layer_background_get_blend", {1, 2}), "layer_background_get_blend() - wrong number of arguments");
    EXPECT_EQ(Error("layer_background_exists", {"Background"}), "layer_background_exists() - wrong number of arguments");
}

}  // namespace
}  // namespace layerelementtest
