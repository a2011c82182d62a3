// A game the data tool builds from a JSON project whose hero wears a two-region skeletal sprite,
// played by the runner inside the test program: on the headless device the screen read back in
// two frames shows the regions where the image index poses them; on the null device
// place_meeting and collision_point meet the skeleton's bounding polygon, not its box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Object/Instance.h"
#include "runner/Variable/Variable_Access.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/ProjectGame.h"
#include "tools/datawriter/Image.h"

namespace {

using projectgame::g_code;

// Root with a 16 x 16 red region; "arm", 24 to the right, with a blue one. "move" slides the
// arm 60 to the right over 2 s, so at 30 frames a second frame n moves it n pixels. The
// hit box is a diamond of radius 8 about the root: its bounds' corners are outside it.
constexpr char kHeroJson[] = R"({
"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 24}],
"slots": [
  {"name": "body", "bone": "root", "attachment": "red"},
  {"name": "arm", "bone": "arm", "attachment": "blue"},
  {"name": "hitbox", "bone": "root", "attachment": "box"}
],
"skins": {"default": {
  "body": {"red": {"width": 16, "height": 16}},
  "arm": {"blue": {"width": 16, "height": 16}},
  "hitbox": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, -8, 8, 0, 0, 8, -8, 0]}}
}},
"animations": {"move": {"bones": {"arm": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 2, "x": 60, "y": 0}]}}}}
})";

constexpr char kHeroAtlas[] =
    "hero.png\nsize: 32,16\nred\n  xy: 0, 0\n  size: 16, 16\nblue\n  xy: 16, 0\n  size: 16, 16\n";

// Objects: 0 obj_ctrl, 1 obj_hero and 2 obj_twin (the skeletal sprite, precise), 3 obj_block
// (an 8 x 8 precise square).
constexpr char kProject[] = R"({
  "header": {"project_name": "SkeletalGame", "major": 2, "game_speed": 60, "window_width": 160, "window_height": 80},
  "sprites": [
    {"name": "spr_hero", "speed": 30, "speed_type": 0, "collision": "precise",
     "skeleton": {"json": "hero.json", "atlas": "hero.atlas", "pages": ["hero.png"]}},
    {"name": "spr_block", "collision": "precise",
     "generate": {"width": 8, "height": 8, "shape": "rectangle", "colour": "#FFFFFF"}}
  ],
  "objects": [
    {"name": "obj_ctrl", "events": [
      {"type": "Create", "code": {"compiled": "ksl_Object_obj_ctrl_Create_0"}},
      {"type": "Draw", "number": 73, "code": {"compiled": "ksl_Object_obj_ctrl_DrawEnd_0"}}]},
    {"name": "obj_hero", "sprite": "spr_hero", "events": [
      {"type": "Step", "code": {"compiled": "ksl_Object_obj_hero_Step_0"}}]},
    {"name": "obj_twin", "sprite": "spr_hero", "visible": false},
    {"name": "obj_block", "sprite": "spr_block", "visible": false}
  ],
  "rooms": [{"name": "rm_only", "width": 160, "height": 80, "colour": 0, "show_colour": true,
             "instances": [{"object": "obj_ctrl", "id": 100001},
                           {"object": "obj_hero", "x": 32, "y": 32, "image_speed": 0, "id": 100002},
                           {"object": "obj_twin", "x": 100, "y": 48, "image_speed": 0, "id": 100003},
                           {"object": "obj_block", "x": 100, "y": 8, "id": 100004}]}]
})";

constexpr int kHero = 1, kTwin = 2, kBlock = 3;

// What the test does in the hero's Step and the controller's Draw End of each frame (from 1).
struct Script {
    int frame = 0;
    std::function<void(ksl::Frame& c, CInstance* hero)> heroStep;
    std::function<void(ksl::Frame& c)> drawEnd;
};
Script* g_script = nullptr;

void CtrlCreate(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_Create_0"), self, other, 0, nullptr, 1);
    // The room then draws straight into the screen, which is what is read back.
    maingame::Do(c, "application_surface_enable", 0);
}

void HeroStep(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_hero_Step_0"), self, other, 0, nullptr, 1);
    ++g_script->frame;
    if (g_script->heroStep) g_script->heroStep(c, self);
}

void CtrlDrawEnd(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_DrawEnd_0"), self, other, 0, nullptr, 1);
    if (g_script->drawEnd) g_script->drawEnd(c);
}

class SkeletalGame : public projectgame::ProjectGameTest {
protected:
    explicit SkeletalGame(const char* backend = "null") : ProjectGameTest(backend) {}

    void SetUp() override
    {
        ProjectGameTest::SetUp();
        WriteFile("hero.json", kHeroJson);
        WriteFile("hero.atlas", kHeroAtlas);
        datawriter::Image page(32, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) page.Set(x, y, x < 16 ? 0xFF0000FFu : 0x0000FFFFu);
        const std::vector<uint8_t> png = datawriter::EncodePng(page);
        WriteFile("hero.png", std::string(png.begin(), png.end()));
        g_script = &script;
        code->Add("ksl_Object_obj_ctrl_Create_0", CtrlCreate);
        code->Add("ksl_Object_obj_ctrl_DrawEnd_0", CtrlDrawEnd);
        code->Add("ksl_Object_obj_hero_Step_0", HeroStep);
    }
    void TearDown() override
    {
        g_script = nullptr;
        ProjectGameTest::TearDown();
    }

    Script script;
};

class SkeletalGameOnScreen : public SkeletalGame {
protected:
    SkeletalGameOnScreen() : SkeletalGame("headless") {}
};

TEST_F(SkeletalGameOnScreen, TheImageIndexPosesTheRegionsDrawnOnTheScreen)
{
    // Pixels read back as 0xAABBGGRR. The hero stands at (32, 32): red over 24..40, the arm's
    // blue centred 24 to the right plus the frame's slide.
    constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kBlack = 0xFF000000u;
    const int imageIndex[] = {0, 30};
    struct Probe {
        int x, y;
        uint32_t want[2];
    };
    const Probe probes[] = {
        {32, 32, {kRed, kRed}},     {50, 26, {kBlue, kBlack}}, {62, 38, {kBlue, kBlack}},
        {80, 26, {kBlack, kBlue}},  {92, 38, {kBlack, kBlue}}, {32, 44, {kBlack, kBlack}},
    };
    std::vector<std::vector<uint32_t>> seen;
    script.heroStep = [&](ksl::Frame&, CInstance* hero) {
        RValue index = RValue_Real(imageIndex[script.frame - 1]);
        Variable_SetBuiltin(hero, Variable_FindBuiltin("image_index"), ARRAY_NO_INDEX, &index);
    };
    script.drawEnd = [&](ksl::Frame& c) {
        std::vector<uint32_t> pixels;
        for (const Probe& p : probes) pixels.push_back(Display_ReadPixel(p.x, p.y));
        seen.push_back(pixels);
        if (script.frame == 2) projectgame::GameEnd(c);
    };
    ASSERT_EQ(Play(kProject), 0);
    ASSERT_EQ(seen.size(), 2u);
    for (size_t f = 0; f < 2; ++f)
        for (size_t i = 0; i < std::size(probes); ++i)
            EXPECT_EQ(seen[f][i], probes[i].want[f])
                << "image index " << imageIndex[f] << " at " << probes[i].x << "," << probes[i].y;
}

TEST_F(SkeletalGame, PlaceMeetingAndCollisionPointMeetTheBoundingPolygon)
{
    // The hero's diamond spans 8 either way of where it stands; the twin's is about (100, 48),
    // the block covers 100..108 x 8..16.
    struct Case {
        const char* what;
        const char* builtin;
        std::vector<double> args;
        bool hit;
    };
    const Case cases[] = {
        {"far from the block", "place_meeting", {32, 32, kBlock}, false},
        {"the block's corner in the diamond", "place_meeting", {97, 5, kBlock}, true},
        {"the block's corner in the box only", "place_meeting", {94, 2, kBlock}, false},
        {"diamonds overlapping", "place_meeting", {96, 44, kTwin}, true},
        {"boxes overlapping, diamonds apart", "place_meeting", {91, 39, kTwin}, false},
        {"the twin's centre", "collision_point", {100, 48, kTwin, 1, 0}, true},
        {"the twin's box corner, precise", "collision_point", {106, 54, kTwin, 1, 0}, false},
        {"the twin's box corner, box only", "collision_point", {106, 54, kTwin, 0, 0}, true},
        {"the hero itself", "collision_point", {32, 32, kHero, 1, 0}, true},
        {"the hero itself, not me", "collision_point", {32, 32, kHero, 1, 1}, false},
    };
    std::vector<double> answers;
    double heroAfter[2] = {0, 0};
    script.heroStep = [&](ksl::Frame& c, CInstance* hero) {
        for (const Case& k : cases) {
            std::vector<ksl::Value> args;
            for (double a : k.args) args.emplace_back(a);
            answers.push_back(maingame::CallByName(c, k.builtin, args).real());
        }
        heroAfter[0] = hero->x, heroAfter[1] = hero->y;
        projectgame::GameEnd(c);
    };
    ASSERT_EQ(Play(kProject), 0);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) {
        const Case& k = cases[i];
        if (std::string(k.builtin) == "collision_point")
            EXPECT_EQ(answers[i] >= 0, k.hit) << k.what << ": " << answers[i];
        else
            EXPECT_EQ(answers[i] != 0, k.hit) << k.what;
    }
    EXPECT_EQ(heroAfter[0], 32) << "place_meeting puts the hero back";
    EXPECT_EQ(heroAfter[1], 32);
}

}  // namespace
