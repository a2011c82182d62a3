// The layer_tile built-ins: making and asking after single tiles, the two forms of exists, and
// the family's own error texts.
#include "tests/Room/LayerElementTestUtil.h"

namespace layerelementtest {
namespace {

using LayerTileBuiltins = LayerElementGame;

// With one argument the built-in only asks whether the id names an element, so a sprite counts.
// With two, the element must be a tile and lie on the given layer.
TEST_F(LayerTileBuiltins, ExistsWithAnIdAloneCountsEveryKind)
{
    Start();
    const int32_t sprite = ElementOf(2, LAYER_ELEMENT_SPRITE), tile = ElementOf(2, LAYER_ELEMENT_TILE);
    ASSERT_GE(tile, 0);
    EXPECT_EQ(Real("layer_tile_exists", {sprite}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {tile}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {12345}), 0);
    EXPECT_EQ(Real("layer_tile_exists", {"Assets", sprite}), 0) << "with a layer only tiles count";
    EXPECT_EQ(Real("layer_tile_exists", {"Assets", tile}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {"Deco", tile}), 0) << "another layer";
    // Three arguments and none are both refused, with a text that differs from the usual count
    // error.
    EXPECT_EQ(Error("layer_tile_exists", {"Assets", tile, 0}), "layer_tile_exists() - takes one or two parameters");
    EXPECT_EQ(Error("layer_tile_exists", {}), "layer_tile_exists() - takes one or two parameters");
}

TEST_F(LayerTileBuiltins, AMadeTileAndItsSetters)
{
    Start();
    // The arguments are layer, x, y, sprite, then the region's left, top, width and height; the
    // getters below read each of them back.
    const double id = Real("layer_tile_create", {"Inst", 1, 2, 1, 16, 32, 8, 8});
    ASSERT_GE(id, 0);
    EXPECT_EQ(Elements(Call("layer_tile_get_region", {id})), "16,32,8,8");
    // An unknown id answers the number -1 in place of the four-element array.
    EXPECT_EQ(Real("layer_tile_get_region", {12345}), -1);
    const struct {
        const char* setter;
        const char* getter;
        // The before column checks what earlier rows left, so rows that share a setter form a
        // chain and can't be reordered. Blend goes from 4294967295 to 0x0000FF, then -1 brings it
        // back to 4294967295, the same 32 bits read as unsigned.
        double before, value, after;
    } cases[] = {
        {"layer_tile_change", "layer_tile_get_sprite", 1, 0, 0},
        {"layer_tile_x", "layer_tile_get_x", 1, -5.5, -5.5},
        {"layer_tile_y", "layer_tile_get_y", 2, 7, 7},
        {"layer_tile_xscale", "layer_tile_get_xscale", 1, 2, 2},
        {"layer_tile_yscale", "layer_tile_get_yscale", 1, -1, -1},
        {"layer_tile_alpha", "layer_tile_get_alpha", 1, 3, 3},
        {"layer_tile_blend", "layer_tile_get_blend", 4294967295.0, 0x0000FF, 0x0000FF},
        {"layer_tile_blend", "layer_tile_get_blend", 0x0000FF, -1, 4294967295.0},
        {"layer_tile_blend", "layer_tile_get_blend", 4294967295.0, 4294967295.0, 4294967295.0},
        // Any value but 0 shows a tile, not only those above a half.
        {"layer_tile_visible", "layer_tile_get_visible", 1, 0, 0},
        {"layer_tile_visible", "layer_tile_get_visible", 0, 0.3, 1},
        {"layer_tile_visible", "layer_tile_get_visible", 1, -0.2, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real(c.getter, {id}), c.before) << c.setter << " " << c.value;
        // Every setter in this table answers -1, so success has to be read from the getter.
        EXPECT_EQ(Real(c.setter, {id, c.value}), -1) << c.setter;
        EXPECT_EQ(Real(c.getter, {id}), c.after) << c.setter << " " << c.value;
    }
    // The region is stored as given: 300 x 400 comes back unchanged.
    EXPECT_EQ(Real("layer_tile_region", {id, 1, 2, 300, 400}), -1);
    EXPECT_EQ(Elements(Call("layer_tile_get_region", {id})), "1,2,300,400") << "not checked against the sprite";

    EXPECT_EQ(Real("layer_tile_destroy", {id}), -1);
    EXPECT_EQ(Real("layer_tile_exists", {id}), 0);
}

TEST_F(LayerTileBuiltins, UnknownIdsAndOtherKindsAnswerEachGettersDefault)
{
    Start();
    // A live element of another kind must answer like an unknown id, so each getter has to check
    // the kind and not just the id.
    const int32_t sprite = ElementOf(2, LAYER_ELEMENT_SPRITE);
    const struct {
        const char* getter;
        double fallback;
    } cases[] = {
        {"layer_tile_get_sprite", -1}, {"layer_tile_get_xscale", 1}, {"layer_tile_get_yscale", 1},
        {"layer_tile_get_blend", 0},   {"layer_tile_get_alpha", 0},  {"layer_tile_get_x", 0},
        {"layer_tile_get_y", 0},       {"layer_tile_get_visible", 0},
    };
    // Visible falls back to 0 and the scales to 1, so a fallback can look like a real value.
    // Callers that must know have to ask layer_tile_exists.
    for (const auto& c : cases) {
        EXPECT_EQ(Real(c.getter, {12345}), c.fallback) << c.getter;
        EXPECT_EQ(Real(c.getter, {sprite}), c.fallback) << c.getter << " of a sprite element";
    }
    const int32_t tile = ElementOf(2, LAYER_ELEMENT_TILE);
    // 0xFFFFFF is 16777215, where a tile made by layer_tile_create answers 4294967295. The two
    // kinds of tile differ even when neither was given a blend by script.
    EXPECT_EQ(Real("layer_tile_get_blend", {tile}), 0xFFFFFF) << "room data: the colour's low 24 bits";
    EXPECT_EQ(Real("layer_tile_get_visible", {tile}), 1);
}

TEST_F(LayerTileBuiltins, AMissingLayerIsALogLineNotAnError)
{
    Start();
    // An empty text means that no error was raised. The call is then repeated to see its answer,
    // and the message is searched for in the log.
    EXPECT_EQ(Error("layer_tile_create", {"Nowhere", 0, 0, 1, 0, 0, 8, 8}), "");
    EXPECT_EQ(Real("layer_tile_create", {"Nowhere", 0, 0, 1, 0, 0, 8, 8}), -1);
    EXPECT_NE(log.text.find("layer_tile_create() - could not find specified layer in current room\n"),
              std::string::npos)
        << log.text;
}

TEST_F(LayerTileBuiltins, CountErrorsQuoteMostNames)
{
    Start();
    // The quoted names are those of the property setters and getters; create, destroy, region and
    // get_region print theirs bare. Texts compare exactly, so the two styles can't be swapped.
    const struct {
        const char* name;
        int argc;
        const char* text;
    } cases[] = {
        {"layer_tile_x", 1, "\"layer_tile_x\"() - wrong number of arguments"},
        {"layer_tile_visible", 3, "\"layer_tile_visible\"() - wrong number of arguments"},
        {"layer_tile_get_visible", 0, "\"layer_tile_get_visible\"() - wrong number of arguments"},
        {"layer_tile_create", 7, "layer_tile_create() - wrong number of arguments"},
        {"layer_tile_destroy", 2, "layer_tile_destroy() - wrong number of arguments"},
        {"layer_tile_region", 4, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_get_region", 2, "layer_tile_get_region() - wrong number of arguments"},
    };
    // Builds argc zeros. Their values don't matter, because the count error has to come before any
    // of them is used.
    for (const auto& c : cases)
        EXPECT_EQ(Error(c.name, std::vector<ksl::Value>(size_t(c.argc), ksl::Value(0))), c.text) << c.name;
}

}  // namespace
}  // namespace layerelementtest
