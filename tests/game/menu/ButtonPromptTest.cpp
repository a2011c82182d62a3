// The button prompts and the box behind a text: the prompt's words, controls, place and alignment
// per kind and input device, its colours and opacities, and the box grown from the text's
// measured box (recording stubs for the text element, the controls and the sprite calls).
#include <string>
#include <utility>
#include <vector>

#include "runner/Variable/Variable_Names.h"
#include "tests/game/GameHarness.h"

using ksl::Value;
using Lines = std::vector<std::string>;

KSL_VAR(text)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(center_h)
KSL_VAR(prompt_back)
KSL_VAR(prompt_ok)
KSL_VAR(prompt_press)
KSL_STRUCT(prompttest_box, v::left, v::top, v::right, v::bottom, v::width, v::height)
KSL_STRUCT(prompttest_area, v::left, v::right, v::bottom, v::center_h)
KSL_STRUCT(prompttest_words, v::prompt_back, v::prompt_ok, v::prompt_press)

namespace {
// What is done to the text elements, in order, as "text.method(arguments)"; a draw also notes
// the drawing opacity it found.
Lines g_elements;
// What the controls are called now: a rebinding shows as another prefix.
std::string g_keyPrefix = "key", g_iconPrefix = "icon";

std::string Joined(ksl::Frame& c, const char* name)
{
    std::string out = Value(c.self()[v::text]).str() + "." + name + "(";
    for (int i = 0; i < c.argc(); ++i) out += (i > 0 ? ", " : "") + c.arg(i).str();
    return out + ")";
}
}  // namespace

KSL_CONSTRUCTOR(prompttest_Element)
{
    c.self()[v::text] = c.arg(0);
    return {};
}
KSL_METHOD(prompttest_Element, blend)
{
    g_elements.push_back(Joined(c, "blend"));
    return Value(c.self());
}
KSL_METHOD(prompttest_Element, align)
{
    g_elements.push_back(Joined(c, "align"));
    return Value(c.self());
}
// Every text measures as the box at left 100, top 50, 40 x 12, wherever it is drawn.
KSL_METHOD(prompttest_Element, get_bbox)
{
    g_elements.push_back(Joined(c, "get_bbox"));
    return prompttest_box(c, 100, 50, 140, 62, 40, 12);
}
KSL_METHOD(prompttest_Element, draw)
{
    g_elements.push_back(Joined(c, "draw") + " at alpha " + ksl::draw_get_alpha(c).str());
    return {};
}
KSL_SCRIPT(prompttest_lettering) { return prompttest_Element(c, c.arg(0)); }
KSL_SCRIPT(prompttest_key) { return Value(g_keyPrefix + c.arg(0).str()); }
KSL_SCRIPT(prompttest_icon) { return Value(g_iconPrefix + c.arg(0).str()); }

namespace gametest {
namespace {

// The light controller's palette: colour i is 0x111111 times i + 1.
constexpr int kColour0 = 0x111111, kColour2 = 0x333333;

class ButtonPrompt : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
        Place(obj::input_obj);
        sprites = &ReplaceBuiltin("draw_sprite_ext");
        g_keyPrefix = "key";
        g_iconPrefix = "icon";
    }
    // The stubs and a screen area whose edges tell the three prompt positions apart.
    void Prepare(ksl::Frame& c)
    {
        for (const auto& [global, stub] : {std::pair<const char*, ScriptRoutine>{"lettering", ksl_Script_prompttest_lettering},
                                           {"get_verb_key_string", ksl_Script_prompttest_key},
                                           {"get_verb_gamepad_icon_string", ksl_Script_prompttest_icon}})
            ksl::MemberRef(c.global().get(), Variable_GetSlotForName(global)) = c.method(stub);
        const Value game(obj::game_obj);
        Set(game, "screen_area", prompttest_area(c, 10, 330, 200, 170));
        Set(game, "localized", prompttest_words(c, "Back", "OK", "Press"));
    }
    void SetMode(int mode) { Set(Value(obj::input_obj), "mode", mode); }
    // The call's element lines and sprite calls ("sprite frame x y xscale yscale angle colour
    // alpha"), then both cleared.
    std::pair<Lines, Lines> Take()
    {
        Lines calls;
        for (const auto& call : sprites->calls) {
            std::string line;
            for (const auto& a : call.args) line += (line.empty() ? "" : " ") + a;
            calls.push_back(line);
        }
        sprites->calls.clear();
        return {std::exchange(g_elements, {}), calls};
    }
    Recorder* sprites = nullptr;
};

TEST_F(ButtonPrompt, EachKindNamesItsControlsOnTheDeviceInUseAtItsPlace)
{
    const struct {
        double kind;
        int mode;
        const char *text, *x, *halign;
    } cases[] = {
        {0, 0, "key11 = Back", "18", "0"},
        {1, 0, "key10 = OK", "322", "2"},
        {2, 0, "Press key8 + key7", "170", "1"},
        {1.000001, 0, "key10 = OK", "322", "2"},  // within the number comparison's tolerance
        {0, 1, "icon11 Back", "18", "0"},
        {1, 2, "icon10 OK", "322", "2"},  // any mode but the keyboard's is a gamepad
        {2, 1, "Press icon8 + icon7", "170", "1"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(std::to_string(k.kind) + " in mode " + std::to_string(k.mode));
            SetMode(k.mode);
            Call(c, "draw_menu_btn_prompt", k.kind);
            const auto [elements, calls] = Take();
            const std::string t = k.text, at = std::string(k.x) + ", 180";
            // Blend and alignment come before the box measures the same text.
            EXPECT_EQ(elements, (Lines{t + ".blend(" + std::to_string(kColour2) + ", 1)",
                                       t + ".align(" + k.halign + ", 0)", t + ".get_bbox(" + at + ")",
                                       t + ".draw(" + at + ") at alpha 1"}));
            EXPECT_EQ(calls, Lines{"27 0 94 48 52 16 0 " + std::to_string(kColour0) + " 0.50"});
        }
        Call(c, "draw_menu_btn_prompt", 3, 0.4);
        const auto [elements, calls] = Take();
        EXPECT_TRUE(elements.empty() && calls.empty()) << "kind 3 draws nothing";
        EXPECT_EQ(ksl::draw_get_alpha(c).real(), 1);
    });
}

TEST_F(ButtonPrompt, OpacityAndFixedColoursAndTheDrawingOpacityAfterwards)
{
    const struct {
        Value alpha, factor, fixed;
        std::string blend, box;
    } cases[] = {
        {0.6, Value(), Value(), std::to_string(kColour2) + ", 0.60", std::to_string(kColour0) + " 0.30"},
        {0.6, 1, true, "14339275, 0.60", "985610 0.60"},
        {Value(), Value(), false, std::to_string(kColour2) + ", 1", std::to_string(kColour0) + " 0.50"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.blend);
            Call(c, "draw_menu_btn_prompt", 2, k.alpha, k.factor, k.fixed);
            const auto [elements, calls] = Take();
            ASSERT_EQ(elements.size(), 4u);
            EXPECT_EQ(elements[0], "Press key8 + key7.blend(" + k.blend + ")");
            EXPECT_EQ(elements[3], "Press key8 + key7.draw(170, 180) at alpha " +
                                       std::string(k.alpha.isUndefined() ? "1" : "0.60"))
                << "the text drawn at the prompt's opacity";
            EXPECT_EQ(calls, Lines{"27 0 94 48 52 16 0 " + k.box});
            EXPECT_EQ(ksl::draw_get_alpha(c).real(), 1);
        }
    });
}

TEST_F(ButtonPrompt, AChangeOfDeviceOrBindingShowsAtTheNextCall)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        Lines drawn;
        auto draw = [&] {
            Call(c, "draw_menu_btn_prompt", 0);
            drawn.push_back(Take().first.back());
        };
        draw();
        g_keyPrefix = "new";
        draw();
        SetMode(1);
        draw();
        EXPECT_EQ(drawn, (Lines{"key11 = Back.draw(18, 180) at alpha 1", "new11 = Back.draw(18, 180) at alpha 1",
                                "icon11 Back.draw(18, 180) at alpha 1"}));
    });
}

TEST_F(ButtonPrompt, TheBoxGrowsTheTextsBoxAndDrawsNoText)
{
    const struct {
        std::vector<Value> args;
        Lines calls;
    } cases[] = {
        {{50, 60, "t", 5.7}, {"27 0 94 48 52 16 0 5 1"}},  // the colour truncated
        {{50, 60, "t", 5, 0.8, true}, {"27 0 10 48 320 16 0 5 0.80"}},  // the screen area's width
        {{50, 60, "t", 5, 0.8, false, true, 7.9}, {"27 0 94 50 52 16 0 7 0.40", "27 0 94 48 52 16 0 5 0.80"}},
        {{}, {"27 0 94 48 52 16 0 0 1"}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.args.size());
            Value a[8];
            for (size_t i = 0; i < k.args.size(); ++i) a[i] = k.args[i];
            Call(c, "draw_text_bg", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
            const auto [elements, calls] = Take();
            const std::string text = k.args.empty() ? "" : "t";
            const std::string at = k.args.empty() ? "0, 0" : "50, 60";
            EXPECT_EQ(elements, Lines{text + ".get_bbox(" + at + ")"}) << "measured, not drawn";
            EXPECT_EQ(calls, k.calls);
        }
    });
}

}  // namespace
}  // namespace gametest
