// Loaded curves and time lines seen from game code: a writer-built game of the newer format
// whose ACRV, TMLN and TAGS chunks the controller reads through the built-ins, run through the
// runner's entry without a display.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Function/Asset_Lookup.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"

namespace maingame {
namespace {

// Writes a small game with curves, time lines and tags, then lets a hook run inside the game's
// events and collect what the built-ins answer. The expectations come after Run returns.
class AnimCurveGameTest : public MainGameTest {
protected:
    std::string WriteCurveGame()
    {
        // The callback has to be set before WriteGame is called, so that these chunks end up in
        // the file it writes.
        extraChunks = [](datawriter::DataWriter& w) {
            datawriter::AnimCurveDesc moves{"curve_moves", {}};
            // The flat "y" channel stands first on purpose: a look-up of "x" that fell back on the
            // first channel would give 5, not 2.5.
            moves.channels.push_back({"y", 0, 16, {{0, 5}, {1, 5}}});
            moves.channels.push_back({"x", 0, 16, {{0, 0}, {1, 10}}});
            datawriter::WriteAcrv(w, {moves, {"curve_fade", {{"alpha", 0, 16, {{0, 1}, {1, 0}}}}}});
            datawriter::WriteTmln(w, {{"tl_intro", {}}, {"tl_waves", {}}});
            // Each entry is an asset type, an index within that type and its tags. Index 1 appears
            // as both a time line and a curve, so the index alone does not tell the asset.
            datawriter::WriteTags(w, {{ASSET_TIMELINE, 1, {"scenery"}}, {ASSET_ANIMCURVE, 0, {"scenery"}},
                                      {ASSET_ANIMCURVE, 1, {"ui"}}});
        };
        return WriteGame("game.win", "CurveGame", 2);
    }
};

TEST_F(AnimCurveGameTest, TheGameEvaluatesALoadedChannelEveryFrame)
{
    const std::string path = WriteCurveGame();
    std::vector<double> values;
    game->hook = [&values](ksl::Frame& c, const std::string& object, const std::string& event) {
        // The hook is called for other objects and events too, so it picks out one event that
        // gives one value a frame.
        if (object != "ctrl" || event != "Step") return;
        const ksl::Value curve = CallByName(c, "animcurve_get", {0});
        const ksl::Value channel = CallByName(c, "animcurve_get_channel", {curve, "x"});
        values.push_back(CallByName(c, "animcurve_channel_evaluate", {channel, 0.25}).real());
        // Ending at frame 3 is what makes the list hold exactly three values.
        if (g_game->frame == 3) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(values, (std::vector<double>{2.5, 2.5, 2.5}));
}

TEST_F(AnimCurveGameTest, LoadedTimeLinesAndCurvesAreFoundByNameAndTag)
{
    const std::string path = WriteCurveGame();
    std::vector<double> indices;
    std::vector<std::string> tagged;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        for (const char* name : {"tl_waves", "curve_moves", "curve_fade"})
            indices.push_back(CallByName(c, "asset_get_index", {name}).real());
        const ksl::Value names = CallByName(c, "tag_get_assets", {"scenery"});
        for (int i = 0; i < names.v.pArray->length; ++i) tagged.push_back(RValue_GetStringOrEmpty(&names.v.pArray->items[i]));
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    // Indices count within each asset type: tl_waves is the second time line, curve_moves the
    // first curve and curve_fade the second.
    EXPECT_EQ(indices, (std::vector<double>{1, 0, 1}));
    // In the tag store's order, which is not the test's to fix.
    std::sort(tagged.begin(), tagged.end());
    EXPECT_EQ(tagged, (std::vector<std::string>{"curve_moves", "tl_waves"}));
}

}  // namespace
}  // namespace maingame
