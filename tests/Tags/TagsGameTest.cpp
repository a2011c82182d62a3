// Asset tags, asset lookup and script_execute through the runner: a writer-built game with a
// TAGS chunk whose compiled Create event asks for the tagged assets, looks assets up by name
// and runs a script by its id.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Language/Language_Manager.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/SpriteWriter.h"

namespace maingame {
namespace {

// scr_sum: the sum of its arguments.
RValue* SumScript(CInstance*, CInstance*, RValue* result, int argc, RValue** args)
{
    double sum = 0;
    // Each argument is converted to a real, so integers and fractions mix: 20 + 22 + 0.5 gives
    // 42.5.
    for (int i = 0; i < argc; ++i) sum += RValue_ToReal(args[i]);
    // The result slot may hold an earlier value, which is released before it is overwritten. The
    // sum is complete by then.
    RValue_Free(result);
    *result = RValue_Real(sum);
    return result;
}

// A built-in called as compiled code calls it: through its registry index.
template <class... A>
ksl::Value Call(ksl::Frame& c, const char* name, const A&... a)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    // PassArgs turns the C++ arguments into the count and pointer array that a built-in takes, and
    // hands them to the lambda.
    return ksl::PassArgs([&](int argc, RValue** args) { return ksl::CallBuiltinIndex(c, id, argc, args); }, a...);
}

// Joins the names in sorted order, so the test does not depend on the order in which tagged assets
// are returned. A null array gives an empty text.
std::string Texts(const ksl::Value& array)
{
    std::vector<std::string> names;
    const RefDynamicArrayOfRValue* a = array.v.pArray;
    for (int32_t i = 0; a && i < a->length; ++i) names.push_back(RValue_GetStringOrEmpty(&a->items[i]));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

class TagsGameTest : public MainGameTest {
protected:
    // Registers the script's code before the test writes the game, so that CodeIndex can find it
    // by name. The list keeps a pointer to a member, which lives as long as the fixture.
    TagsGameTest() { extraCode.push_back(&sum); }
    ksl::CodeDef sum{"ksl_Script_scr_sum", reinterpret_cast<void (*)()>(&SumScript)};
};

TEST_F(TagsGameTest, CreateFindsTaggedAssetsLooksNamesUpAndRunsAScriptById)
{
    extraChunks = [this](datawriter::DataWriter& w) {
        using namespace datawriter;
        // scr_sum takes slot 1 behind a filler entry; its id is expected as 100001, so an id that
        // lost its slot number would show.
        WriteScpt(w, {{"scr_unused", uint32_t(CodeIndex("ksl_GameEndCode"))},
                      {"scr_sum", uint32_t(CodeIndex("ksl_Script_scr_sum"))}});
        SpriteDesc sprite;
        sprite.name = "spr_button";
        WriteSprt(w, {sprite}, false);
        FontDesc font;
        font.name = "fnt_label";
        font.displayName = "Label";
        WriteFont(w, {font}, GameHeaderDesc{}.bytecodeVersion);
        // A tag entry names its asset by type and index. The sprite and the font both have index
        // 0, and the type alone tells them apart.
        WriteTags(w, {{ASSET_SPRITE, 0, {"ui"}}, {ASSET_FONT, 0, {"ui", "text"}}, {ASSET_OBJECT, kCtrl, {"logic"}}});
        WriteLang(w, {"title"}, {{"English", "GB", {"Prismvale"}}});
    };
    const std::string path = WriteGame("game.win");
    std::vector<std::string> seen;
    game->hook = [&seen](ksl::Frame& c, const std::string& object, const std::string& event) {
        // The hook sees the object as "ctrl", while asset lookup knows it as "obj_ctrl".
        if (object != "ctrl") return;
        if (event == "Create") {
            seen.push_back("ui: " + Texts(Call(c, "tag_get_assets", "ui")));
            seen.push_back("logic: " + Texts(Call(c, "tag_get_assets", "logic")));
            for (const char* name : {"spr_button", "fnt_label", "obj_ctrl", "scr_sum", "rm_second", "nothing"})
                seen.push_back(std::string(name) + " " + std::to_string(Call(c, "asset_get_index", name).i32()) + " " +
                               std::to_string(Call(c, "asset_get_type", name).i32()));
            // The looked-up id goes straight into script_execute, so lookup and execution must
            // agree on the numbering.
            const ksl::Value id = Call(c, "asset_get_index", "scr_sum");
            seen.push_back("sum " + std::to_string(Call(c, "script_execute", id, 20, 22, 0.5).real()));
            seen.push_back("language " + std::to_string(Language_Table().current));
        }
        // Ends the game on the first step, after Create has filled the list; this lets Run return.
        if (event == "Step") GameEnd(c);
    };
    ASSERT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "ui: fnt_label,spr_button",
                        "logic: obj_ctrl",
                        "spr_button 0 1",
                        "fnt_label 0 7",
                        "obj_ctrl 0 0",
                        "scr_sum 100001 6",
                        "rm_second 1 3",
                        "nothing -1 -1",
                        "sum 42.500000",
                        "language 0",
                    }));
}

}  // namespace
}  // namespace maingame
