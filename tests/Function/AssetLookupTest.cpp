// Assets by name across the tables in their fixed order (asset_get_index, asset_get_type), and
// names by asset. Tables whose owners come later stand behind fakes.
#include <cstring>
#include <memory>
#include <string>

#include "runner/Function/Asset_Lookup.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Script/Script_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/ksl/KslTestUtil.h"

// Puts one entry into the script table for the lookups to find. Its bare name and the name with
// ksl_Script_ in front both lead to the same id.
KSL_SCRIPT(ksltest_lookup_target) { return 1; }

namespace {

// One background, one path, one shader; "shared" is in all three, so order decides.
int32_t FakeBackgroundFind(const char* name)
{
    return std::strcmp(name, "bg_sky") == 0 || std::strcmp(name, "shared") == 0 ? 3 : -1;
}
// "shared" gets 4 here and 3 from the background fake, so the number returned shows which table
// was asked first.
int32_t FakePathFind(const char* name) { return std::strcmp(name, "shared") == 0 ? 4 : -1; }
int32_t FakeShaderFind(const char* name) { return std::strcmp(name, "sh_glow") == 0 ? 5 : -1; }
bool FakeExists(int32_t index) { return index == 3; }
const char* FakeName(int32_t) { return "bg_sky"; }

// Each test works on the global asset tables. SetUp notes the hooks, the number of sounds and the
// format flag; TearDown puts them back and deletes the objects and sprites a test added, so tests
// don't see each other's assets.
class AssetLookup : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        KslGame::SetUp();
        m_hooks = Asset_TableHooks();
        Asset_TableHooks().background = {FakeBackgroundFind, FakeExists, FakeName};
        Asset_TableHooks().path = {FakePathFind, nullptr, nullptr};
        Asset_TableHooks().shader = {FakeShaderFind, nullptr, nullptr};
        m_soundCount = g_Sounds.size();
        m_newFormat = Game_IsNewFormat();
    }
    void TearDown() override
    {
        // Tests only append sounds, so popping down to the saved count leaves the earlier ones
        // alone. Both vectors shrink together because a sound and its name share an index.
        while (g_Sounds.size() > m_soundCount) {
            g_Sounds.pop_back();
            g_SoundNames.pop_back();
        }
        DeleteObjects();
        for (int32_t sprite : m_sprites) Sprite_Delete(sprite);
        Asset_TableHooks() = m_hooks;
        Console_SetNewFormatGame(m_newFormat);
        KslGame::TearDown();
    }
    void AddSound(const char* name)
    {
        g_Sounds.push_back(std::make_unique<CSound>());
        g_SoundNames.push_back(name);
    }
    int32_t AddObject(const char* name)
    {
        const int32_t index = Object_AddInternal();
        Object_Get(index)->SetName(name);
        m_objects.push_back(index);
        return index;
    }
    // Emptying the list lets a test call this midway: TearDown calls it again and finds nothing to
    // delete twice.
    void DeleteObjects()
    {
        for (int32_t object : m_objects) Object_Delete(object);
        m_objects.clear();
    }
    int32_t AddSprite()
    {
        m_sprites.push_back(Sprite_CreateEmpty());
        return m_sprites.back();
    }
    // Asks both built-ins about one name and returns index and kind as a pair, so one comparison
    // covers both answers.
    static std::pair<double, double> IndexAndType(const char* name)
    {
        ksl::Value arg(name), index, type;
        CallBuiltinByName("asset_get_index", &index.v, nullptr, nullptr, 1, &arg.v);
        CallBuiltinByName("asset_get_type", &type.v, nullptr, nullptr, 1, &arg.v);
        return {index.real(), type.real()};
    }

private:
    AssetTableHooks m_hooks;
    size_t m_soundCount = 0;
    bool m_newFormat = false;
    std::vector<int32_t> m_objects, m_sprites;
};

TEST_F(AssetLookup, TheEarlierTableWinsAndEachTableAnswersItsOwnIndexAndKind)
{
    const int32_t sprite = AddSprite();
    const std::string spriteName = Sprite_GetName(sprite);
    // The object borrows the sprite's own name, so one name stands in two tables and only the
    // search order decides between them.
    const int32_t object = AddObject(spriteName.c_str());
    EXPECT_EQ(IndexAndType(spriteName.c_str()), std::make_pair(double(object), 0.0)) << "an object before a sprite";
    DeleteObjects();
    EXPECT_EQ(IndexAndType(spriteName.c_str()), std::make_pair(double(sprite), 1.0));

    const size_t first = g_Sounds.size();
    AddSound("snd_twice");
    AddSound("snd_other");
    AddSound("snd_twice");
    // With no sounds beforehand, first is 0, snd_twice sits at 0 and 2, and the answer must be 2.
    EXPECT_EQ(IndexAndType("snd_twice"), std::make_pair(double(first + 2), 2.0)) << "the later of two sounds";

    const int32_t script = Script_FindIdByName("ksltest_lookup_target");
    ASSERT_GE(script, 100000);
    EXPECT_EQ(IndexAndType("ksltest_lookup_target"), std::make_pair(double(script), 6.0));
    EXPECT_EQ(IndexAndType("ksl_Script_ksltest_lookup_target"), std::make_pair(double(script), 6.0));

    // The flag changes only the kind: index 3 comes back both times, as kind 9 with it set and as
    // kind 4 without.
    Console_SetNewFormatGame(true);
    EXPECT_EQ(IndexAndType("bg_sky"), std::make_pair(3.0, 9.0)) << "a tileset in newer-format games";
    Console_SetNewFormatGame(false);
    EXPECT_EQ(IndexAndType("bg_sky"), std::make_pair(3.0, 4.0));
    EXPECT_EQ(IndexAndType("shared"), std::make_pair(3.0, 4.0)) << "backgrounds before paths";
    EXPECT_EQ(IndexAndType("sh_glow"), std::make_pair(5.0, 10.0));

    // snd_twice still exists at this point, so the failing upper-case spelling shows that names
    // are matched by exact case.
    for (const char* unknown : {"", "nothing_here", "SND_TWICE"})
        EXPECT_EQ(IndexAndType(unknown), std::make_pair(-1.0, -1.0)) << '"' << unknown << '"';
    int32_t kind = 77;
    EXPECT_EQ(Asset_FindByName("nothing_here", &kind), -1);
    EXPECT_EQ(kind, 77) << "kind untouched when nothing is found";
}

TEST_F(AssetLookup, NamesComeBackForExistingAssetsOfHandledKindsOnly)
{
    const int32_t sprite = AddSprite();
    AddSound("snd_named");
    const int32_t script = Script_FindIdByName("ksltest_lookup_target");
    EXPECT_STREQ(Asset_GetName(sprite, ASSET_SPRITE), Sprite_GetName(sprite));
    EXPECT_STREQ(Asset_GetName(script, ASSET_SCRIPT), "ksltest_lookup_target") << "without its prefix";
    // Tilesets are answered from the background hooks: FakeExists lets 3 through and FakeName
    // supplies the text, while 2 is refused below.
    EXPECT_STREQ(Asset_GetName(3, ASSET_TILESET), "bg_sky");
    EXPECT_EQ(Asset_GetName(int32_t(g_Sounds.size()) - 1, ASSET_SOUND), nullptr) << "sounds have no name here";
    EXPECT_EQ(Asset_GetName(sprite + 1000, ASSET_SPRITE), nullptr);
    EXPECT_EQ(Asset_GetName(2, ASSET_TILESET), nullptr) << "a missing background";
    // 4 is the index FakePathFind hands out, yet without an exists hook the answer is null.
    EXPECT_EQ(Asset_GetName(4, ASSET_PATH), nullptr) << "no exists routine yet";
    EXPECT_EQ(Asset_GetName(0, 13), nullptr);
    EXPECT_EQ(Asset_GetName(0, ASSET_UNKNOWN), nullptr);
}

}  // namespace
