// The album object's cache over pack folders in a temporary music folder: what each folder's
// description and cover give, each track read once, the cache growing to the highest track
// read, the rush list in the rush mode, and the covers freed with the object.
#include <string>
#include <vector>

#include "tests/game/music/AlbumGame.h"

using ksl::Value;

KSL_VAR(selected)

// The menu object as the album object reads it: only the highlighted entry.
KSL_OBJECT_EVENT(musictest_album_menu_obj, Create, 0)
{
    Value selected = ksl::array_create(c, 2, 0);
    c.self()[v::selected] = selected;
}

namespace musictest {
namespace {

constexpr int kDsTypeList = 2;

// Open makes a fresh album object whose creation already reads the track under the menu's
// highlight; Read then asks that same object for further tracks. Entry and CacheSize both look at
// the tracklist list that these reads fill.
class AlbumInfoTest : public AlbumGame {
protected:
    void SetUp() override
    {
        AlbumGame::SetUp();
        Place(obj::menu_obj);
        Substitute(obj::menu_obj, "musictest_album_menu_obj");
    }
    // A new album object with the menu's highlight at index.
    void Open(ksl::Frame& c, int index)
    {
        // The tests reach the album by its object index, so the old instance must go before a new
        // one comes. Its cache goes with it, and the next object starts unread.
        if (bool(ksl::instance_exists(c, obj::album_obj))) ksl::instance_destroy(c, obj::album_obj);
        Value selected = ksl::array_create(c, 2, 0);
        selected[0] = index;
        // The highlight has to be in place before the object is created, because creation reads
        // that track without a call to Read.
        Set(Value(obj::menu_obj), "selected", selected);
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::album_obj);
    }
    void Read(ksl::Frame& c, int index)
    {
        // load_album_info runs with the album object as self and takes the track from track_num,
        // so the index is set first. With no album object the body does not run.
        for (auto _ : ksl::With(c, obj::album_obj)) {
            Set(Album(), "track_num", index);
            Call(c, "load_album_info");
        }
    }
    int CacheSize(ksl::Frame& c) const { return ksl::ds_list_size(c, Get(Album(), "tracklist")).i32(); }
};

TEST_F(AlbumInfoTest, EachFolderGivesItsAlbumOrTheDefaults)
{
    const struct {
        const char* folder;
        // No value means that data.json is not written at all, while an empty string writes an
        // empty file; both end in the defaults.
        std::optional<std::string> description;
        int width, height;
        // What Entry must give. Only a cover of exactly 96 by 96 is kept: 96x95 and 97x96 fall
        // back to the default. The deeply nested case has a good title ahead of the nest and still
        // gives "Untitled", so a description that fails to parse is dropped whole.
        const char* album;
    } cases[] = {
        {"none", std::nullopt, 0, 0, "Untitled/Unknown/default"},
        {"titled", Titled("Glass"), 0, 0, "Glass/Unknown/default"},
        {"authored", R"({"info": {"author": "Ann"}})", 0, 0, "Untitled/Ann/default"},
        {"square", R"({"info": {"title": "Sq", "author": "Ann"}})", 96, 96, "Sq/Ann/96x96"},
        {"short", Titled("Short"), 96, 95, "Short/Unknown/default"},
        {"wide", Titled("Wide"), 97, 96, "Wide/Unknown/default"},
        {"not json", "not json", 0, 0, "Untitled/Unknown/default"},
        {"info a list", R"({"info": [1, 2]})", 0, 0, "Untitled/Unknown/default"},
        {"number title", R"({"info": {"title": 7}})", 0, 0, "7/Unknown/default"},
        {"list title", R"({"info": {"title": ["a"], "author": {"b": 1}}})", 0, 0, "Untitled/Unknown/default"},
        {"nested too deep", R"({"info": {"title": "Deep"}, "x": )" + std::string(1200, '[') + std::string(1200, ']') + "}",
         0, 0, "Untitled/Unknown/default"},
        {"an array", "[1, 2, 3]", 0, 0, "Untitled/Unknown/default"},
        {"empty", "", 0, 0, "Untitled/Unknown/default"},
        {"broken cover", Titled("Broken"), 0, 0, "Broken/Unknown/default"},
    };
    std::vector<std::string> folders;
    for (const auto& k : cases) {
        Pack(k.folder, k.description, k.width, k.height);
        // Keeps the track list in the order of the table, so track i is case i.
        folders.push_back(k.folder);
    }
    // Pack has made the folder but, with width 0, no cover. This file cannot be loaded as a
    // picture, so there is no sprite to delete and the count below stays at two.
    WriteFile(Music("broken cover/cover.png"), "not a picture");
    gametest::Recorder& deleted = ReplaceBuiltin("sprite_delete");
    RunOnce([&](ksl::Frame& c) {
        Tracks(c, folders);
        // Creation reads track 0, so the loop's first Read meets an entry that is already cached;
        // each later one makes the cache longer by one.
        Open(c, 0);
        for (size_t i = 0; i < std::size(cases); ++i) {
            Read(c, int(i));
            EXPECT_EQ(Entry(c, int(i)), cases[i].album) << cases[i].folder;
        }
    });
    // The two covers of the wrong size, each deleted as it is read.
    EXPECT_EQ(deleted.calls.size(), 2u);
}

TEST_F(AlbumInfoTest, EachTrackIsReadOnceAndTheCacheGrowsToTheHighestRead)
{
    std::vector<std::string> folders;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        Pack(name, Titled(name));
        folders.push_back(name);
    }
    RunOnce([&](ksl::Frame& c) {
        Tracks(c, folders);
        Open(c, 5);
        // Reading track 5 first pads the list with 0 for tracks 0 to 4, which makes six entries.
        ASSERT_EQ(CacheSize(c), 6);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Entry(c, i), "0") << i;
        EXPECT_EQ(Entry(c, 5), "f/Unknown/default");

        // The file changes after its entry was cached, so a second read of the folder would show
        // up as the new title.
        WriteFile(Music("f/data.json"), Titled("changed"));
        Read(c, 5);
        EXPECT_EQ(Entry(c, 5), "f/Unknown/default") << "read once while the object lives";
        // A lower index fills its padded place and leaves the length alone.
        Read(c, 2);
        EXPECT_EQ(Entry(c, 2), "c/Unknown/default");
        EXPECT_EQ(CacheSize(c), 6);

        Open(c, 5);
        EXPECT_EQ(Entry(c, 5), "changed/Unknown/default") << "a new object reads afresh";
    });
}

TEST_F(AlbumInfoTest, TheRushModeReadsTheRushList)
{
    // Each title equals its folder name, so the entry tells which list the track came from.
    for (const char* name : {"s0", "s1", "r0", "r1"}) Pack(name, Titled(name));
    RunOnce([&](ksl::Frame& c) {
        Tracks(c, {"s0", "s1"}, {"r0", "r1"});
        for (const auto& [mode, album] : {std::pair{4, "r1/Unknown/default"}, std::pair{0, "s1/Unknown/default"},
                                          std::pair{3, "s1/Unknown/default"}}) {
            // Set before Open, since creation picks the list by the mode: 4 takes the rush list, 0
            // and 3 the standard one.
            Set(Value(obj::game_obj), "game_mode", mode);
            Open(c, 1);
            EXPECT_EQ(Entry(c, 1), album) << "mode " << mode;
        }
    });
}

TEST_F(AlbumInfoTest, AnEmptyListReadsNothing)
{
    RunOnce([&](ksl::Frame& c) {
        Tracks(c, {});
        // Index 0 already lies past the end of an empty list, and neither creation nor Read may
        // add a padding entry for it.
        Open(c, 0);
        Read(c, 0);
        EXPECT_EQ(CacheSize(c), 0);
        ksl::instance_destroy(c, obj::album_obj);
    });
}

TEST_F(AlbumInfoTest, DestroyingTheObjectFreesTheAddedCoversAndTheCache)
{
    Pack("one", Titled("one"), 96, 96);
    Pack("two", Titled("two"));
    Pack("three", Titled("three"), 96, 96);
    gametest::Recorder& deleted = ReplaceBuiltin("sprite_delete");
    std::vector<std::string> covers;
    RunOnce([&](ksl::Frame& c) {
        // "two" has no cover of its own and uses the shared default, which must not be deleted.
        // "unread" has no folder and is never asked for.
        Tracks(c, {"one", "two", "three", "unread"});
        Open(c, 0);
        Read(c, 1);
        Read(c, 2);
        // The handle is kept here because the object that holds it is gone when the list is
        // checked.
        const Value cache = Get(Album(), "tracklist");
        for (int i : {0, 2}) covers.push_back(ksl::ds_map_find_value(c, ksl::ds_list_find_value(c, cache, i), "cover").str());
        ksl::instance_destroy(c, obj::album_obj);
        EXPECT_FALSE(bool(ksl::ds_exists(c, cache, kDsTypeList)));
    });
    std::vector<std::string> freed;
    for (const gametest::RecordedCall& call : deleted.calls) freed.push_back(call.args.at(0));
    // Equality also rules out a deletion of the default cover, a double deletion and a different
    // order.
    EXPECT_EQ(freed, covers);
}

}  // namespace
}  // namespace musictest
