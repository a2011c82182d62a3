// Exposed numbers: outside debug mode only the number comes back; in debug mode the panel comes
// up, its arrows change the number by its step on a left click, and it draws its rows with the
// game's arrow, pixel and pointer sprites (recording stubs for the sprite calls and the text).
#include <string>
#include <vector>

#include "game/scripts/util/controller.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"

using ksl::Value;
using Lines = std::vector<std::string>;

KSL_VAR(text)

namespace {
// The texts the panel made and drew, with the sprite calls made before each draw.
Lines g_texts;
const std::vector<gametest::RecordedCall>* g_extCalls = nullptr;
const std::vector<gametest::RecordedCall>* g_spriteCalls = nullptr;
}  // namespace

// A text element 6 pixels a character wide and 10 high.
KSL_CONSTRUCTOR(exposetest_Element)
{
    c.self()[v::text] = ksl::string(c, c.arg(0));
    return {};
}
KSL_METHOD(exposetest_Element, align) { return Value(c.self()); }
KSL_METHOD(exposetest_Element, blend) { return Value(c.self()); }
KSL_METHOD(exposetest_Element, get_width) { return 6 * int(Value(c.self()[v::text]).str().size()); }
KSL_METHOD(exposetest_Element, get_height) { return 10; }
KSL_METHOD(exposetest_Element, draw)
{
    std::string line = Value(c.self()[v::text]).str() + " at " + c.arg(0).str() + "," + c.arg(1).str();
    if (g_extCalls) line += " after " + std::to_string(g_extCalls->size()) + "+" + std::to_string(g_spriteCalls->size());
    g_texts.push_back(line);
    return {};
}
KSL_SCRIPT(exposetest_lettering) { return exposetest_Element(c, c.arg(0)); }

namespace gametest {
namespace {

// debug_mode follows the data file's header: bit 0 of its debug flag clear marks a build for
// debugging, as the harness's data files are.
class DebugExpose : public GameHarness {
protected:
    void TextStub(ksl::Frame& c)
    {
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName("lettering")) = c.method(ksl_Script_exposetest_lettering);
    }
    Value Expose(ksl::Frame& c, const char* name, const Value& number = Value(), const Value& step = Value())
    {
        return Call(c, "debug_expose_int", name, number, step);
    }
    Value Global(ksl::Frame& c, const char* name) { return ksl::variable_global_get(c, name); }
};

TEST_F(DebugExpose, OutsideDebugModeTheNumberComesBackAndNothingElse)
{
    const uint8_t flag = g_GameHeader.debugFlag;
    Run(1, [&](ksl::Frame& c, int) {
        g_GameHeader.debugFlag = 1;  // as a release build's header has it
        EXPECT_FALSE(bool(game::BuiltinVariable(c, "debug_mode")));
        EXPECT_EQ(Expose(c, "a", 5).real(), 5);
        EXPECT_EQ(Expose(c, "b").real(), 0);
        EXPECT_TRUE(Global(c, "__debug_expose_values").isUndefined());
        EXPECT_TRUE(Global(c, "__debug_expose_obj").isUndefined());
        EXPECT_FALSE(bool(ksl::instance_exists(c, obj::debug_expose_obj)));
    });
    g_GameHeader.debugFlag = flag;
}

class DebugPanel : public DebugExpose {
protected:
    void SetUp() override
    {
        DebugExpose::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        gameAssets = true;
        pressed = &ReplaceBuiltin("mouse_check_button_pressed");
        mouseX = &ReplaceBuiltin("window_mouse_get_x");
        mouseY = &ReplaceBuiltin("window_mouse_get_y");
        pressed->answer = false;
        mouseX->answer = 0;
        mouseY->answer = 0;
    }
    Recorder* pressed = nullptr;
    Recorder* mouseX = nullptr;
    Recorder* mouseY = nullptr;
};

TEST_F(DebugPanel, ClicksOnTheArrowsStepTheNumberAndTheBoxChangesNothing)
{
    // Each entry: where the next frame's left press lands (0 none) and what the number is then.
    // The arrows are 12 wide: decrement 4-16, number 16-48, increment 48-60, rows 12 high.
    const struct {
        int x;
        double then;
    } clicks[] = {
        {55, 12}, {55, 14}, {55, 16},  // three on the increment arrow, step 2
        {9, 14},                       // one on the decrement arrow
        {16, 14}, {48, 14},            // the box's two edges
        {30, 14},                      // inside the box
    };
    std::vector<double> values;
    Lines drawn;
    int panels = -1;
    bool onInstances = false;
    const int frames = int(std::size(clicks)) + 1;
    Run(frames, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            TextStub(c);
            EXPECT_TRUE(bool(game::BuiltinVariable(c, "debug_mode")));
            EXPECT_EQ(Expose(c, "speed", 10, 2).real(), 10);
            panels = int(ksl::instance_number(c, obj::debug_expose_obj).real());
            for (auto _ : ksl::With(c, Value(obj::debug_expose_obj)))
                onInstances = game::BuiltinVariable(c, "layer") == ksl::layer_get_id(c, "Instances");
            EXPECT_EQ(Get(Value(obj::debug_expose_obj), "arrow_width").real(), 12);
            EXPECT_EQ(Get(Value(obj::debug_expose_obj), "arrow_height").real(), 12);
        } else {
            values.push_back(Expose(c, "speed").real());
        }
        if (frame == 5) drawn = g_texts;  // frame 4 drew the third click
        g_texts.clear();
        pressed->answer = frame < frames;
        mouseX->answer = frame < frames ? clicks[frame - 1].x : 0;
        mouseY->answer = 4 + 12;  // the arrow's bottom edge still hits
    });
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(onInstances);
    std::vector<double> wanted;
    for (const auto& k : clicks) wanted.push_back(k.then);
    EXPECT_EQ(values, wanted);
    EXPECT_EQ(drawn, (Lines{"6 at 32,4", "speed at 72,4"})) << "the change from the first value";
}

TEST_F(DebugPanel, ASecondExposureAnswersTheStoredNumber)
{
    Run(1, [&](ksl::Frame& c, int) {
        EXPECT_EQ(Expose(c, "gap", -3).real(), -3);
        EXPECT_EQ(Expose(c, "gap", 50, 7).real(), -3);
        const Value record = ksl::variable_struct_get(c, Global(c, "__debug_expose_values"), "gap");
        EXPECT_EQ(Get(record, "step").real(), 1) << "the first exposure's step stays";
        EXPECT_EQ(Get(record, "initial_val").real(), -3);
        EXPECT_EQ(Global(c, "__debug_expose_obj").real(), Get(Value(obj::debug_expose_obj), "id").real());
    });
}

TEST_F(DebugPanel, RowsDrawArrowBoxesAndNameThenThePointer)
{
    Recorder& ext = ReplaceBuiltin("draw_sprite_ext");
    Recorder& sprite = ReplaceBuiltin("draw_sprite");
    g_extCalls = &ext.calls;
    g_spriteCalls = &sprite.calls;
    mouseX->answer = 100;
    mouseY->answer = 70;
    Lines calls, texts, rows;
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            TextStub(c);
            Expose(c, "a", 1);
            Expose(c, "bb", 2);
        }
        if (frame == 3) {
            for (const auto& call : ext.calls) {
                std::string line;
                for (const auto& a : call.args) line += (line.empty() ? "" : " ") + a;
                calls.push_back(line);
            }
            for (const auto& call : sprite.calls) calls.push_back("pointer " + call.args[0] + " " + call.args[1] + " " +
                                                                  call.args[2] + " " + call.args[3]);
            texts = g_texts;
            const Value names = Get(Value(obj::debug_expose_obj), "value_names");
            for (int i = 0; i < names.length(); ++i) rows.push_back(names[i].str());
        }
        ext.calls.clear();
        sprite.calls.clear();
        g_texts.clear();
    });
    g_extCalls = g_spriteCalls = nullptr;
    ASSERT_EQ(rows.size(), 2u);
    // Arrow, number box, mirrored arrow, name box for each row in the panel's order (a name is
    // 6 pixels a character wide); then the pointer.
    Lines wantedCalls, wantedTexts;
    for (int r = 0; r < 2; ++r) {
        const std::string y = std::to_string(4 + 20 * r), width = std::to_string(6 * rows[r].size());
        wantedCalls.insert(wantedCalls.end(), {"77 0 4 " + y + " 1 1 0 16777215 1", "27 0 16 " + y + " 32 10 0 0 0.50",
                                               "77 0 60 " + y + " -1 1 0 16777215 1",
                                               "27 0 72 " + y + " " + width + " 10 0 0 0.50"});
        wantedTexts.push_back("0 at 32," + y + " after " + std::to_string(4 * r + 2) + "+0");
        wantedTexts.push_back(rows[r] + " at 72," + y + " after " + std::to_string(4 * r + 4) + "+0");
    }
    wantedCalls.push_back("pointer 42 0 100 70");
    EXPECT_EQ(calls, wantedCalls);
    EXPECT_EQ(texts, wantedTexts)
        << "each text over its box, the pointer after every row";
}

}  // namespace
}  // namespace gametest
