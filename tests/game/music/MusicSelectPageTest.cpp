// The music select page run directly on the menu object over packs in a temporary music folder:
// stepping, confirming and backing out with the verbs of one frame, the locks by key, the
// recorded drawing, and the hand-over to the game through the fade.
#include <string>
#include <vector>

#include "tests/game/board/TextStub.h"
#include "tests/game/music/AlbumGame.h"

using ksl::Value;


namespace musictest {
namespace {

using gametest::Recorder;

constexpr int kPage = 11, kVerbs = 14;
constexpr int kLeft = 2, kRight = 3, kSpinRight = 7, kSpinLeft = 8, kConfirm = 10, kCancel = 11, kEsc = 13;
// The light controller's palette: colour i is 0x111111 times i + 1.
constexpr int kColour0 = 0x111111, kColour1 = 0x222222, kColour2 = 0x333333, kColour3 = 0x444444;
const char* const kTitles[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};

class MusicSelectPageTest : public AlbumGame {
protected:
    void SetUp() override
    {
        AlbumGame::SetUp();
        Place(obj::input_obj);
        Place(obj::menu_obj);
        for (const char* title : kTitles) Pack(title, R"({"info": {"title": ")" + std::string(title) + R"(", "author": "Ann"}})");
        // The small file has neither the game's sprites nor its cover shader; the menu object
        // draws the page after each test's frame too.
        sprite = &ReplaceBuiltin("draw_sprite");
        sprites = &ReplaceBuiltin("draw_sprite_ext");
        shaders = &ReplaceBuiltin("shader_set");
        uniforms = &ReplaceBuiltin("shader_get_uniform");
        values = &ReplaceBuiltin("shader_set_uniform_f");
        resets = &ReplaceBuiltin("shader_reset");
    }
    // Before a drawing: the text elements, the menu drawers and the outlines recording, the
    // sprite and shader recorders emptied.
    void Record(ksl::Frame& c)
    {
        texttest::Bind(c);
        diamond = &Rebind(c, "draw_menu_diamond");
        prompts = &Rebind(c, "draw_menu_btn_prompt");
        outlines = &Rebind(c, "draw_rect_outline");
        for (Recorder* r : {sprite, sprites, shaders, uniforms, values, resets}) r->calls.clear();
    }
    Recorder* diamond = nullptr;
    Recorder* prompts = nullptr;
    Recorder* outlines = nullptr;
    Recorder* sprite = nullptr;
    Recorder* sprites = nullptr;
    Recorder* shaders = nullptr;
    Recorder* uniforms = nullptr;
    Recorder* values = nullptr;
    Recorder* resets = nullptr;
    // Page 11 over the first count packs with index highlighted, in the state; no album object
    // yet, the timer at 5 and the neighbours logging.
    void Show(ksl::Frame& c, int count, int index, int state = 2)
    {
        BindNeighbours(c);
        if (bool(ksl::instance_exists(c, obj::album_obj))) ksl::instance_destroy(c, obj::album_obj);
        Tracks(c, std::vector<std::string>(std::begin(kTitles), std::begin(kTitles) + count));
        const Value menu = obj::menu_obj;
        Set(menu, "page", kPage);
        Value selected = ksl::array_create(c, 2, 0);
        selected[0] = index;
        selected[1] = 7;
        Set(menu, "selected", selected);
        Set(menu, "state", state);
        Set(menu, "t", 5);
    }
    void Input(ksl::Frame& c, const std::vector<int>& verbs)
    {
        Value pressed = ksl::array_create(c, kVerbs, 0);
        for (int verb : verbs) pressed[verb] = 1;
        Set(Value(obj::input_obj), "pressed", pressed);
        Set(Value(obj::menu_obj), "input_step", true);
        Page(c);
    }
    void Draw(ksl::Frame& c)
    {
        Set(Value(obj::menu_obj), "input_step", false);
        Page(c);
    }
    void Page(ksl::Frame& c)
    {
        for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "music_select_page_layout");
    }
    Value Menu(const char* name) const { return Get(Value(obj::menu_obj), name); }
    // The highlighted album, "none" without an album object.
    std::string Shown(ksl::Frame& c) const
    {
        if (!bool(ksl::instance_exists(c, obj::album_obj))) return "none";
        return Entry(c, Get(Album(), "track_num").i32());
    }
    // A recorder's calls, each its arguments joined by " ", joined by "|"; emptied.
    static std::string Calls(Recorder& r)
    {
        std::string out;
        for (const gametest::RecordedCall& call : r.calls) {
            out += out.empty() ? "" : "|";
            for (size_t i = 0; i < call.args.size(); ++i) out += (i ? " " : "") + call.args[i];
        }
        r.calls.clear();
        return out;
    }
};

TEST_F(MusicSelectPageTest, InputStepsConfirmsAndBacksOut)
{
    const struct {
        const char* what;
        int count, index, lock;
        std::vector<int> verbs;
        int state = 2;
        const char* selected;
        int page, stateAfter, t;
        const char* log;
        const char* shown;  // the highlighted album; an empty list's album object reads nothing
    } cases[] = {
        {"left wraps", 5, 0, -1, {kLeft}, 2, "[ 4,7 ]", kPage, 2, 5, "sfx move", "Epsilon/Ann/default"},
        {"right wraps", 5, 4, -1, {kRight}, 2, "[ 0,7 ]", kPage, 2, 5, "sfx move", "Alpha/Ann/default"},
        {"right", 5, 1, -1, {kRight}, 1, "[ 2,7 ]", kPage, 1, 5, "sfx move", "Gamma/Ann/default"},
        {"left before right", 5, 2, -1, {kRight, kLeft}, 2, "[ 1,7 ]", kPage, 2, 5, "sfx move", "Beta/Ann/default"},
        {"one track, left", 1, 0, -1, {kLeft}, 2, "[ 0,7 ]", kPage, 2, 5, "sfx move", "Alpha/Ann/default"},
        {"one track, right", 1, 0, -1, {kRight}, 2, "[ 0,7 ]", kPage, 2, 5, "sfx move", "Alpha/Ann/default"},
        {"confirm", 5, 0, -1, {kConfirm}, 2, "[ 0,7 ]", kPage, 3, 0, "sfx select|stop 12", "Alpha/Ann/default"},
        {"confirm, seen", 5, 0, 3, {kConfirm}, 2, "[ 0,7 ]", kPage, 3, 0, "sfx select|stop 12", "Alpha/Ann/default"},
        {"confirm, new", 5, 0, 2, {kConfirm}, 2, "[ 0,7 ]", kPage, 3, 0, "seen soundpack_alpha|sfx select|stop 12",
         "Alpha/Ann/default"},
        {"confirm, locked 0", 5, 0, 0, {kConfirm}, 2, "[ 0,7 ]", kPage, 2, 5, "sfx back", "Alpha/Ann/default"},
        {"confirm, locked 1", 5, 0, 1, {kConfirm}, 2, "[ 0,7 ]", kPage, 2, 5, "sfx back", "Alpha/Ann/default"},
        {"cancel and confirm: confirm", 5, 0, -1, {kCancel, kConfirm}, 2, "[ 0,7 ]", kPage, 3, 0, "sfx select|stop 12",
         "Alpha/Ann/default"},
        {"cancel", 5, 3, -1, {kCancel}, 2, "[ 0,0 ]", 10, 2, 0, "sfx back", "none"},
        {"esc", 5, 3, -1, {kEsc}, 2, "[ 0,0 ]", 10, 2, 0, "sfx back", "none"},
        {"empty, left", 0, 0, -1, {kLeft}, 2, "[ 0,7 ]", kPage, 2, 5, "", "undefined"},
        {"empty, right", 0, 0, -1, {kRight}, 2, "[ 0,7 ]", kPage, 2, 5, "", "undefined"},
        {"empty, confirm", 0, 0, -1, {kConfirm}, 2, "[ 0,7 ]", kPage, 2, 5, "", "undefined"},
        {"empty, cancel", 0, 0, -1, {kCancel}, 2, "[ 0,0 ]", 10, 2, 0, "sfx back", "none"},
        {"fading: ignored", 5, 0, -1, {kLeft, kConfirm, kCancel}, 3, "[ 0,7 ]", kPage, 3, 5, "", "Alpha/Ann/default"},
    };
    RunOnce([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            Show(c, k.count, k.index, k.state);
            g_lockStates["soundpack_alpha"] = k.lock;
            Input(c, k.verbs);
            EXPECT_EQ(Menu("selected").str(), k.selected) << k.what;
            EXPECT_EQ(Menu("page").real(), k.page) << k.what;
            EXPECT_EQ(Menu("state").real(), k.stateAfter) << k.what;
            EXPECT_EQ(Menu("t").real(), k.t) << k.what;
            EXPECT_EQ(TakeLog(), k.log) << k.what;
            EXPECT_EQ(Shown(c), k.shown) << k.what;
        }
    });
}

// What the lock state of the album's key shows: the key is made from the album's own title.
TEST_F(MusicSelectPageTest, LocksFollowTheKeyOfTheTitle)
{
    Pack("summer", R"({"info": {"title": "Summer Shower", "author": "Ann"}})");
    Pack("shouting", R"({"info": {"title": "SUMMER shower 2!", "author": "Bob"}})");
    const struct {
        const char* folder;
        int lock;
        const char* author;
        const char* title;
        const char* cover;
        bool badge;
    } cases[] = {
        {"summer", -1, "Ann", "Summer Shower", "25", false},
        {"summer", 0, "", "Locked track", "26", false},
        {"summer", 1, "", "Locked track", "26", false},
        {"summer", 2, "Ann", "Summer Shower", "25", true},
        {"summer", 3, "Ann", "Summer Shower", "25", false},
        {"shouting", 0, "", "Locked track", "26", false},
        {"shouting", 2, "Bob", "SUMMER shower 2!", "25", true},
    };
    RunOnce([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            Show(c, 0, 0);
            Tracks(c, {k.folder});
            g_lockStates["soundpack_summershower"] = k.lock;
            Record(c);
            Draw(c);
            const std::vector<std::string> texts = texttest::Elements();
            ASSERT_EQ(texts.size(), 2u) << k.title;
            EXPECT_EQ(texts[0].substr(0, texts[0].find(" undefined")), k.author) << k.lock << " " << k.title;
            EXPECT_EQ(texts[1].substr(0, texts[1].find(" undefined")), k.title) << k.lock << " " << k.title;
            EXPECT_EQ(Calls(*sprite), std::string(k.cover) + " 0 112 42") << k.lock << " " << k.title;
            EXPECT_EQ(Calls(*sprites).find("24 0 201 50") != std::string::npos, k.badge) << k.lock << " " << k.title;
        }
    });
}

TEST_F(MusicSelectPageTest, DrawingPlacesArrowsFramesCoverTextsAndBadge)
{
    Pack("bracket", R"({"info": {"title": "[nbsp,99999999]", "author": "[c_red]Ann"}})");
    Recorder& colours = ReplaceBuiltin("draw_set_colour");
    Recorder& alphas = ReplaceBuiltin("draw_set_alpha");
    const auto arrows = [](int left, int right) {
        return "23 0 30 90 1 1 0 " + std::to_string(left) + " 1|23 0 290 90 -1 1 0 " + std::to_string(right) + " 1";
    };
    const std::string middle = "111 41 208 138 " + std::to_string(kColour1) + " 1";
    const std::string c1 = " " + std::to_string(kColour1) + " ";
    const struct {
        int count, index;
        std::string arrows, frames;
    } rows[] = {
        {5, 0, arrows(kColour1, kColour2), ""},
        {5, 4, arrows(kColour2, kColour1), ""},
        {5, 2, arrows(kColour2, kColour2), ""},
        {1, 0, arrows(kColour1, kColour1), middle},
        {0, 0, arrows(kColour1, kColour1), middle},
        {3, 1, arrows(kColour2, kColour2),
         middle + "|92 49 174 131" + c1 + "0.80|112 42 208 138" + c1 + "1|146 49 228 131" + c1 + "0.80"},
    };
    RunOnce([&](ksl::Frame& c) {
        for (const auto& k : rows) {
            Show(c, k.count, k.index);
            Record(c);
            Draw(c);
            const std::string what = std::to_string(k.count) + " tracks at " + std::to_string(k.index);
            EXPECT_EQ(Calls(*sprites), k.arrows) << what;
            const std::string frames = Calls(*outlines);
            if (!k.frames.empty()) {
                EXPECT_EQ(frames, k.frames) << what;
            }
            EXPECT_EQ(sprite->calls.size(), k.count ? 1u : 0u) << what;
            EXPECT_EQ(texttest::Elements().size(), k.count ? 2u : 0u) << what;
        }

        // The album in the middle, its texts escaped, the badge of a new pack; the drawing
        // state left white and opaque.
        Show(c, 0, 0);
        Tracks(c, {"bracket"});
        g_lockStates["soundpack_nbsp"] = 2;
        Record(c);
        Draw(c);
        EXPECT_EQ(Calls(*diamond), "1");
        EXPECT_EQ(Calls(*shaders), "6");
        EXPECT_EQ(Calls(*uniforms), "6 u_color1|6 u_color2");
        EXPECT_EQ(Calls(*sprite), "25 0 112 42");
        EXPECT_EQ(resets->calls.size(), 1u);
        EXPECT_EQ(texttest::Elements(), (std::vector<std::string>{
                                            "[[c_red]Ann undefined | blend " + std::to_string(kColour3) + " 1 | align 1 0 | draw 160 22",
                                            "[[nbsp,99999999] undefined | blend " + std::to_string(kColour2) +
                                                " 1 | align 1 0 | draw 160 142"}));
        EXPECT_EQ(Calls(*sprites), arrows(kColour1, kColour1) + "|24 0 201 50 1 1 0 " + std::to_string(kColour3) + " 1");
        EXPECT_EQ(Calls(*prompts), "1 1|0 1");
        ASSERT_FALSE(colours.calls.empty());
        EXPECT_EQ(colours.calls.back().args, std::vector<std::string>{"16777215"});
        ASSERT_FALSE(alphas.calls.empty());
        EXPECT_EQ(alphas.calls.back().args, std::vector<std::string>{"1"});

        // The cover's shades swap on a bright ground: its brightest component above 128.
        const struct {
            int ground;
            const char* set;
        } grounds[] = {
            {129, "undefined 10 20 30|undefined 129 0 0"},
            {0x808080, "undefined 128 128 128|undefined 10 20 30"},
            {0x000000, "undefined 0 0 0|undefined 10 20 30"},
            {0xFF0000, "undefined 10 20 30|undefined 0 0 255"},
        };
        for (const auto& g : grounds) {
            Value palette = ksl::array_create(c, 4, 0);
            palette[0] = g.ground;
            palette[2] = 30 << 16 | 20 << 8 | 10;
            Set(Value(obj::game_obj), "color", palette);
            values->calls.clear();
            Draw(c);
            EXPECT_EQ(Calls(*values), g.set) << g.ground;
        }
    });
}

TEST_F(MusicSelectPageTest, ConfirmFadesThenStartsTheGameWithTheTrack)
{
    RunOnce([&](ksl::Frame& c) {
        Show(c, 5, 3, 1);
        Draw(c);
        EXPECT_EQ(Menu("state").real(), 2) << "the first drawing moves to browsing";
        Input(c, {kConfirm});
        EXPECT_EQ(Menu("state").real(), 3);
        EXPECT_EQ(TakeLog(), "sfx select|stop 12");
        Draw(c);
        ASSERT_TRUE(bool(ksl::instance_exists(c, obj::fade_obj)));
        const Value fade = obj::fade_obj;
        std::string settings;
        for (const char* name : {"time_in", "ease_in", "time_out", "ease_out", "color"}) settings += Get(fade, name).str() + " ";
        EXPECT_EQ(settings, "120 2 120 1 " + std::to_string(kColour0) + " ");
        EXPECT_EQ(Menu("state").real(), 3) << "the fade is still coming in";
        Input(c, {kLeft});
        EXPECT_EQ(Menu("selected").str(), "[ 3,7 ]") << "input waits for the fade";

        Set(fade, "state", 2);
        Draw(c);
        EXPECT_EQ(Menu("state").real(), 0);
        Value hold = ksl::array_create(c, kVerbs, 1);
        Set(Value(obj::input_obj), "hold", hold);
        Input(c, {kConfirm, kRight});
        EXPECT_EQ(TakeLog(), "start");
        EXPECT_EQ(Menu("state").real(), 1);
        EXPECT_EQ(Menu("t").real(), 0);
        EXPECT_FALSE(bool(ksl::instance_exists(c, obj::album_obj)));
        EXPECT_EQ(Get(Value(obj::audio_obj), "track").real(), 3);
        const Value pressed = Get(Value(obj::input_obj), "pressed"), held = Get(Value(obj::input_obj), "hold");
        for (int verb : {kConfirm, kRight}) EXPECT_FALSE(bool(Value(pressed[verb]))) << verb;
        for (int verb : {kSpinRight, kSpinLeft}) EXPECT_EQ(Value(held[verb]).real(), 0) << verb;
    });
}

}  // namespace
}  // namespace musictest
