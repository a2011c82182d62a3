/*
 * Checks the table of gamepad mapping rows: how a row is parsed and printed, which row wins for a
 * device, and where the rows come from. A row added later stands nearer the front and is found
 * first, and most checks on order rest on that. Devices take their row when they get a slot, so
 * rows have to be added before the sticks. The table and the release log are shared state that the
 * tests must restore.
 */
#include "tests/IO/GamepadTestUtil.h"

#include <cstdlib>

#include "tests/IO/SandboxFixture.h"

namespace {

// Finds a binding by its element's name. ASSERT cannot be used in a function that returns a value,
// so an unknown name records a failure and returns a static empty binding, which keeps the
// reference valid.
const GamepadBinding& Bind(const GamepadMapping& row, const char* element)
{
    for (int32_t e = 0; e < GAMEPAD_ELEMENTS; ++e)
        if (std::string(GamepadMapping_ElementName(e)) == element) return row.bindings[e];
    static GamepadBinding none;
    ADD_FAILURE() << element;
    return none;
}

// Mixes both line endings, a comment, a blank line and a row that does not parse. The two good
// rows share one GUID, so the later one, Gembird, must win.
const char kSvenThenGembird[] =
    "# two pads\r\nff113133000000000000504944564944,SVEN X-PAD,a:b0,\r\n\r\n"
    "ff113133000000000000504944564944,Gembird JPD-DualForce,a:b1,\nbad row\n";

// A row without a platform prints as Windows, and names are matched whatever their case. An
// unknown element or an empty value is dropped silently, while a value that does not parse is
// logged and the rest of the row is kept.
TEST(GamepadMappingRows, RowsParseAndPrintBack)
{
    struct Case {
        const char* row;
        const char* printed;   // null: rejected
        const char* logged;
    } cases[] = {
        {"abc,name", nullptr, ""},
        {"g,n,a:b1,b,x:b2", "g,n,platform:Windows,a:b1,", ""},
        {"g,n,guide:,a:b3,", "g,n,platform:Windows,a:b3,", ""},
        {"g,n,leftx:-a0~,", "g,n,platform:Windows,leftx:a0,", ""},
        {"g,n,A:b0,DpUp:h0.1,unknown:b9,Platform:Linux,", "g,n,platform:linux,a:b0,dpup:h0.1,", ""},
        {"g,n,a:q7,b:b2,", "g,n,platform:Windows,b:b2,", "Unable to parse gamepad mapping value - q7"},
        {"g,n,a:b99999999999,b:h1,x:a,", "g,n,platform:Windows,",
         "Unable to parse gamepad mapping value - b99999999999Unable to parse gamepad mapping value - h1"
         "Unable to parse gamepad mapping value - a"},
        {"g,n,platform:mac os x,", "g,n,platform:Mac OS X,", ""},
    };
    for (const Case& c : cases) {
        CaptureConsole log;
        tagIConsole* saved = g_ReleaseLog;
        g_ReleaseLog = &log;
        auto row = GamepadMapping_Parse(c.row);
        // Restored right after the parse, before the ASSERT below can leave the function with the
        // log pointing at a local object.
        g_ReleaseLog = saved;
        if (!c.printed) {
            EXPECT_EQ(row, nullptr) << c.row;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_EQ(GamepadMapping_ToString(*row), c.printed) << c.row;
        EXPECT_EQ(log.text, c.logged) << c.row;
    }
    auto row = GamepadMapping_Parse("g,n,leftx:-a0~,dpup:h0.4,");
    // The signs around "-a0~" survive only as marks; the printed row above shows plain a0.
    EXPECT_EQ(Bind(*row, "leftx").marks, 2 | 4);
    EXPECT_EQ(Bind(*row, "dpup").hatMask, 4);
}

TEST_F(GamepadFixture, TableOrderFilesAndLookups)
{
    // The built-in rows are in place after registration.
    const std::string all = Text("gamepad_get_hardware_mappings");
    EXPECT_EQ(all.find("7e050920000000000000504944564944,Nintendo Switch Pro Controller,platform:Windows,"), 0u);
    EXPECT_NE(all.find("\n6d0416c2000000000000504944564944,Generic DirectInput Controller,"), std::string::npos);

    log.text.clear();
    Call("gamepad_add_hardware_mapping_from_string", {Value("no commas")});
    EXPECT_EQ(log.text, "Unable to parse mapping string - no commas\n");

    // The size is reduced by one to leave out the literal's closing zero.
    GamepadMapping_ParseRows(kSvenThenGembird, sizeof kSvenThenGembird - 1);
    // A row added for a built-in GUID wins for devices that take a slot later.
    Call("gamepad_add_hardware_mapping_from_string",
         {Value("6D0416C2000000000000504944564944,Own Pad,a:b5,platform:Windows")});
    CreateSlots();
    // The GUID holds each id low byte first, so 0x11ff and 0x3331 match the rows beginning
    // ff113133. This stick ends up in slot 5 and the one added after it in slot 4.
    AddStick(0x11ff, 0x3331);
    AddStick(0x046d, 0xc216);
    Frame();
    EXPECT_EQ(Text("gamepad_get_description", {Num(4)}), "Own Pad");
    EXPECT_EQ(Text("gamepad_get_description", {Num(5)}), "Gembird JPD-DualForce");
    // A linux row is kept but never matched here.
    Call("gamepad_add_hardware_mapping_from_string", {Value("6d0416c2000000000000504944564944,Lx,platform:Linux,")});
    EXPECT_EQ(GamepadMapping_Find(input::ProductGuid(0x046d, 0xc216).bytes)->name, "Own Pad");

    // Replaces the mapping of slot 4 directly; the row's GUID, here "x", need not match the
    // device.
    Call("gamepad_test_mapping", {Num(4), Value("x,Test,b:b0,")});
    EXPECT_EQ(Text("gamepad_get_mapping", {Num(4)}), "x,Test,platform:Windows,b:b0,");
    Call("gamepad_remove_mapping", {Num(4)});
    EXPECT_EQ(Text("gamepad_get_mapping", {Num(4)}), "no mapping");
}

// The table and the environment variable belong to the whole process, so both are cleared for the
// tests that follow.
class GamepadFiles : public SandboxFixture {
protected:
    void TearDown() override
    {
        GamepadMapping_ClearTable();
        unsetenv("SDL_GAMECONTROLLERCONFIG");
        SandboxFixture::TearDown();
    }
};

TEST_F(GamepadFiles, TableLoadsBuiltInsThenTheSaveAreasFileThenTheEnvironment)
{
    Write(save + "/gamecontrollerdb.txt", "aa,Saved,a:b0,\nbad\n");
    Write(program + "/gamecontrollerdb.txt", "bb,Beside the game,a:b0,\n");
    setenv("SDL_GAMECONTROLLERCONFIG", "cc,From the environment,a:b0,", 1);
    GamepadMapping_LoadTable();
    const std::string all = GamepadMapping_AllRows();
    // Sources loaded later stand in front: the environment, then the save area's file, then the
    // built-in rows. The file beside the game is not loaded by itself.
    EXPECT_EQ(all.find("cc,From the environment,"), 0u);
    EXPECT_LT(all.find("aa,Saved,"), all.find("7e050920000000000000504944564944"));
    EXPECT_EQ(all.find("Beside the game"), std::string::npos);
    EXPECT_EQ(log.text, "Unable to parse mapping string - bad\n");

    Write(program + "/pads.txt", kSvenThenGembird);
    // Both good rows count although they share a GUID; the comment and the bad row do not. A
    // missing file gives 0.
    EXPECT_EQ(GamepadMapping_LoadFile("pads.txt"), 2);
    EXPECT_EQ(GamepadMapping_LoadFile("missing.txt"), 0);
    EXPECT_EQ(GamepadMapping_AllRows().rfind("ff113133000000000000504944564944,Gembird", 0), 0u);
}

}  // namespace
