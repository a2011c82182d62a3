// A written game whose ctrl adds a sprite from a PNG in the program folder, reads it back,
// draws it and deletes it, run in the runner without a display.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "runner/Graphics/TexturePage.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/Run/MainTestGame.h"

namespace {

using namespace maingame;

// Runs a whole game and judges it afterwards: the hook acts inside ctrl's events and records what
// it finds in g_seen, and the expectations on that record come after Run has returned. The stages
// depend on their order. Create adds the sprite and queries it, Draw on frame 1 draws it, and Step
// on frame 2 deletes it and ends the game. CallNamed finds a built-in's index by name and calls it
// with pointers to the values.
ksl::Value CallNamed(ksl::Frame& c, const char* name, std::vector<ksl::Value> args)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    // These point into args, which is not resized afterwards and lives until the built-in has
    // returned.
    std::vector<RValue*> pointers;
    for (ksl::Value& a : args) pointers.push_back(&a.v);
    return ksl::CallBuiltinIndex(c, id, int(args.size()), pointers.data());
}

struct Seen {
    std::vector<std::string> lines;
    int32_t sprite = -1;
    int page = -1;
    const TexturePageEntry* entry = nullptr;
    bool drawn = false;
};
Seen g_seen;

using SpriteAddGame = MainGameTest;

TEST_F(SpriteAddGame, CreateAddsAProgramFolderPngThatIsDrawnAndDeleted)
{
    // Two 4 x 3 frames; only columns 1..2 of each are solid, the rest is the background removed.
    std::vector<uint32_t> texels(8 * 3, 0u);
    for (int y = 0; y < 3; ++y)
        for (int x : {1, 2, 5, 6}) texels[size_t(y) * 8 + size_t(x)] = 0xFF0000FFu;
    const std::vector<uint8_t> png = pngtest::EncodeTexels(8, 3, texels);
    std::ofstream(dir + "/hero.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const std::string path = WriteGame("game.win");
    // The record is a global, so it is emptied before the hook can append to it.
    g_seen = {};
    game->hook = [](ksl::Frame& f, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Create") {
            // The 8-pixel strip is cut into 2 frames, hence the width 8 / 2 = 4 expected below.
            // Solid columns 5 and 6 are columns 1 and 2 of the second frame.
            g_seen.sprite = int32_t(CallNamed(f, "sprite_add", {"hero.png", 2, true, false, 2, 1}).real());
            for (const char* getter : {"sprite_get_width", "sprite_get_height", "sprite_get_number",
                                       "sprite_get_xoffset", "sprite_get_bbox_left", "sprite_get_bbox_right"})
                g_seen.lines.push_back(std::string(getter) + "=" +
                                       std::to_string(int(CallNamed(f, getter, {g_seen.sprite}).real())));
            // The page and the entry are noted while the sprite exists, because after
            // sprite_delete they can no longer be reached through its index.
            const CSprite* s = Sprite_Get(g_seen.sprite);
            g_seen.page = s ? s->GetTexture(0) : -1;
            g_seen.entry = s ? s->GetEntry(0) : nullptr;
        }
        // draw_sprite's row is the drawing library's; the sprite draws itself as that row will.
        if (event == "Draw" && g_game->frame == 1) {
            if (CSprite* s = Sprite_Get(g_seen.sprite)) {
                s->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
                g_seen.drawn = true;
            }
        }
        if (event == "Step" && g_game->frame == 2) {
            g_seen.lines.push_back("sprite_delete=" +
                                   std::to_string(int(CallNamed(f, "sprite_delete", {g_seen.sprite}).real())));
            // Both checks must follow the deletion: they show that it also gave up the texture
            // page and the entry.
            g_seen.lines.push_back("page_exists=" + std::to_string(TexturePage_Exists(g_seen.page)));
            g_seen.lines.push_back("entry_valid=" + std::to_string(TextureEntry_IsValid(g_seen.entry)));
            GameEnd(f);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_GE(g_seen.sprite, 0);
    EXPECT_TRUE(g_seen.drawn);
    EXPECT_EQ(g_seen.lines, (std::vector<std::string>{"sprite_get_width=4", "sprite_get_height=3",
                                                      "sprite_get_number=2", "sprite_get_xoffset=2",
                                                      "sprite_get_bbox_left=1", "sprite_get_bbox_right=2",
                                                      "sprite_delete=1", "page_exists=0", "entry_valid=0"}));
}

}  // namespace
