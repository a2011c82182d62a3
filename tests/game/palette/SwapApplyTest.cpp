// Swapping a palette into the preview and applying it: an out-of-range choice corrected and
// saved, a fresh colour table, the background blended and the first instance of each particle
// object recoloured.
#include <string>
#include <utility>
#include <vector>

#include "runner/Object/Instance.h"
#include "tests/game/save/SaveGame.h"

using ksl::Value;

// Drives swap_palette and apply_palette inside a game frame and compares text snapshots taken
// there with the expected values after the frame. The tests plant palettes and the chosen slot on
// game_obj, and the scripts leave their results there as palette_preview, palette_previewing and
// color. Recorders in place of built-ins and save_settings show which calls were made and with
// what arguments. For the recolouring, a test object takes the place of the particle objects, and
// its UpdateColor method logs the instance id into the shared g_updated. A swap has to come before
// an apply, because the apply copies the preview.
KSL_VAR(UpdateColor)

namespace {
// The instances whose UpdateColor ran, in order.
std::vector<int32_t> g_updated;
}  // namespace

KSL_SCRIPT(palettetest_update_color)
{
    g_updated.push_back(c.selfInstance()->id);
    return {};
}

KSL_OBJECT_EVENT(palettetest_particle_obj, Create, 0)
{
    // Binding the method to the new instance makes the logged id that of the particle, whichever
    // script calls UpdateColor.
    c.self()[v::UpdateColor] = c.method(ksl_Script_palettetest_update_color, c.self().get());
}

namespace savetest {
namespace {

class SwapApplyTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        // The list is global to the program, so ids logged by an earlier test would otherwise
        // still be in it.
        g_updated.clear();
        saved = &Rebind("save_settings");
    }
    // Three palettes of colours 16 p + k, no preview yet (as the controller starts).
    void ThreePalettes(ksl::Frame& c)
    {
        Value palettes = ksl::CallNamed<"@@NewKSLArray@@">(c);
        for (int p = 0; p < 3; ++p) {
            Value colours = ksl::CallNamed<"@@NewKSLArray@@">(c);
            // The palettes hold 0 to 5, 16 to 21 and 32 to 37, so a colour list tells by itself
            // which palette it came from.
            for (int k = 0; k < 6; ++k) colours[k] = 16 * p + k;
            palettes[p] = colours;
        }
        Set(Value(obj::game_obj), "palettes", palettes);
        Set(Value(obj::game_obj), "palette_preview", 0);
    }
    std::string Colours(ksl::Frame& c, const char* name)
    {
        const Value list = Get(Value(obj::game_obj), name);
        std::string out;
        for (int k = 0; k < ksl::array_length(c, list).i32(); ++k) out += (k ? "," : "") + list[k].str();
        return out;
    }
    void SetSlot0(int value)
    {
        Value settings = Get(Value(obj::game_obj), "user_settings");
        settings[0] = value;
        // The array is written back after the change, so this works whether Get hands out the
        // game's own array or a copy.
        Set(Value(obj::game_obj), "user_settings", settings);
    }
    int32_t Slot0()
    {
        const Value settings = Get(Value(obj::game_obj), "user_settings");
        return settings[0].i32();
    }
    gametest::Recorder* saved = nullptr;
};

TEST_F(SwapApplyTest, SwapPreviewsTheChosenPaletteAndCorrectsAChoiceOutOfRange)
{
    // With three palettes, 3 is the first index past the end and -1 lies below the start; both
    // become 0 and are saved once. The last valid index, 2, stays and causes no save.
    const struct {
        int slot;
        int wantSlot;
        size_t wantSaves;
        const char* wantPreview;
    } rows[] = {
        {3, 0, 1, "0,1,2,3,4,5"},
        {-1, 0, 1, "0,1,2,3,4,5"},
        {2, 2, 0, "32,33,34,35,36,37"},
    };
    std::vector<std::string> got;
    RunOnce([&](ksl::Frame& c) {
        ThreePalettes(c);
        for (const auto& row : rows) {
            SetSlot0(row.slot);
            // The flag and the recorded saves are cleared for each row, so that a row cannot pass
            // on what the one before it left.
            Set(Value(obj::game_obj), "palette_previewing", false);
            saved->calls.clear();
            Call(c, "swap_palette");
            // A row becomes one text of slot, save count, preview and flag, for example "0 1
            // 0,1,2,3,4,5 1" for slot 3.
            got.push_back(std::to_string(Slot0()) + " " + std::to_string(saved->calls.size()) + " " +
                          Colours(c, "palette_preview") + " " + Get(Value(obj::game_obj), "palette_previewing").str());
        }
    });
    ASSERT_EQ(got.size(), std::size(rows));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], std::to_string(rows[i].wantSlot) + " " + std::to_string(rows[i].wantSaves) + " " +
                              rows[i].wantPreview + " 1")
            << "slot " << rows[i].slot;
}

TEST_F(SwapApplyTest, ApplyMakesAFreshTableBlendsTheBackgroundAndRecoloursFirstInstances)
{
    AddObject("palettetest_particle_obj");
    for (int32_t object : {obj::block_clear_particle_obj, obj::background_particle_obj})
        Substitute(object, "palettetest_particle_obj");
    const int32_t firstBlock = Place(obj::block_clear_particle_obj);
    // Only the first id of each pair is kept; recolouring every instance would log four ids
    // instead of two.
    Place(obj::block_clear_particle_obj);
    const int32_t firstBackground = Place(obj::background_particle_obj);
    Place(obj::background_particle_obj);
    // The room's background element, as the room data would name it.
    gametest::Recorder& backgroundId = ReplaceBuiltin("layer_background_get_id");
    // The 42 must come back as the first argument of the blend, which shows that the id looked up
    // is the one used.
    backgroundId.answer = 42;
    gametest::Recorder& blends = ReplaceBuiltin("layer_background_blend");
    std::string before, first, second, previewing;
    std::vector<int32_t> updated;
    std::vector<std::vector<std::string>> blended;
    RunOnce([&](ksl::Frame& c) {
        ThreePalettes(c);
        SetSlot0(1);
        Call(c, "swap_palette");
        Call(c, "apply_palette");
        // This holds on to the first table while later applies run. Had they written into it, it
        // would read 32 to 37 at the end.
        const Value earlier = Get(Value(obj::game_obj), "color");
        first = Colours(c, "color");
        previewing = Get(Value(obj::game_obj), "palette_previewing").str();
        for (const gametest::RecordedCall& call : backgroundId.calls) blended.push_back(call.args);
        for (const gametest::RecordedCall& call : blends.calls) blended.push_back(call.args);
        // Copied now, since the later applies may log more ids.
        updated = g_updated;
        SetSlot0(2);
        Call(c, "swap_palette");
        Call(c, "apply_palette");
        Call(c, "apply_palette");
        second = Colours(c, "color");
        for (int k = 0; k < 6; ++k) before += (k ? "," : "") + earlier[k].str();
    });
    EXPECT_EQ(first, "16,17,18,19,20,21");
    EXPECT_EQ(previewing, "0");
    EXPECT_EQ(blended, (std::vector<std::vector<std::string>>{{"Background"}, {"42", "16"}})) << "blended with colour 0";
    EXPECT_EQ(updated, (std::vector<int32_t>{firstBlock, firstBackground}));
    EXPECT_EQ(second, "32,33,34,35,36,37") << "a second apply copies the same preview again";
    EXPECT_EQ(before, "16,17,18,19,20,21") << "an earlier table keeps its colours";
}

TEST_F(SwapApplyTest, ApplyInARoomWithoutABackgroundLayerRaisesNothing)
{
    std::string colours;
    EXPECT_EQ(Run(1,
                  [&](ksl::Frame& c, int) {
                      ThreePalettes(c);
                      // The slot is not set in this test, so the expected 0 to 5 relies on the
                      // settings leading to palette 0.
                      ksl::layer_destroy(c, ksl::layer_get_id(c, "Background"));
                      Call(c, "swap_palette");
                      Call(c, "apply_palette");
                      colours = Colours(c, "color");
                  }),
              0);
    EXPECT_EQ(colours, "0,1,2,3,4,5");
}

}  // namespace
}  // namespace savetest
