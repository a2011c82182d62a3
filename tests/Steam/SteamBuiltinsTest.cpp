// The 81 Steam built-ins: their "off" answers while Steam is down, before start-up and after
// shutdown, and their state while it is up.
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Steam.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Steam/SteamTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/EveryBuiltin.h"

namespace {

// MinusOne and Int64MinusOne stand for the same number in different value kinds. They are kept
// apart because a check on the number alone would accept either one.
enum class Off { MinusOne, Zero, Int64MinusOne, EmptyString, Undefined };

struct OffRow {
    const char* name;
    Off off;
};

// Every built-in's off answer; the rest of the 81 answer number -1.
const OffRow kNotMinusOne[] = {
    {"steam_initialised", Off::Zero},
    {"steam_activate_overlay_browser", Off::Zero},
    {"steam_activate_overlay_store", Off::Zero},
    {"steam_activate_overlay_user", Off::Zero},
    {"steam_get_user_persona_name", Off::Zero},
    {"steam_get_user_steam_id", Off::Int64MinusOne},
    {"steam_ugc_create_query_user", Off::Int64MinusOne},
    {"steam_ugc_create_query_user_ex", Off::Int64MinusOne},
    {"steam_ugc_create_query_all", Off::Int64MinusOne},
    {"steam_ugc_create_query_all_ex", Off::Int64MinusOne},
    {"steam_get_persona_name", Off::EmptyString},
    {"steam_file_read", Off::EmptyString},
    {"steam_current_game_language", Off::EmptyString},
    {"steam_available_languages", Off::EmptyString},
    {"steam_reset_all_stats", Off::Undefined},
    {"steam_reset_all_stats_achievements", Off::Undefined},
    {"steam_ugc_start_item_update", Off::Undefined},
};

// A linear search with -1 as the fallback. A built-in added to the group needs a row in the table
// just when its off answer is something else.
Off OffOf(const std::string& name)
{
    for (const OffRow& row : kNotMinusOne)
        if (name == row.name) return row.off;
    return Off::MinusOne;
}

class SteamBuiltinsTest : public SteamBridgeFixture {
protected:
    // The Steam group: the 81 entries that start at steam_activate_overlay.
    std::vector<const BuiltinFunctionEntry*> SteamEntries()
    {
        // The group is found by position: 81 consecutive registry entries from the first name on.
        // A negative index gives an empty list and the end of the registry a short one; the
        // caller's size check catches both.
        std::vector<const BuiltinFunctionEntry*> out;
        const int32_t first = BuiltinIndexByName("steam_activate_overlay");
        for (int32_t i = first; i >= 0 && i < Function_Count() && out.size() < 81; ++i)
            out.push_back(&Function_Entries()[i]);
        return out;
    }

    // Calls each of the 81 with undefined arguments and checks its off answer.
    void ExpectEveryBuiltinOff()
    {
        const std::vector<const BuiltinFunctionEntry*> entries = SteamEntries();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(entries.size(), 81u);
        for (const BuiltinFunctionEntry* entry : entries) {
            const std::string name = entry->Name();
            SCOPED_TRACE(name);
            // At least one argument is allocated, so args.data() points at a real element even
            // when argc is 0 or less. The call still receives argc unchanged.
            std::vector<RValue> args(size_t(std::max(entry->argc, 1)), RValue_Undefined());
            // The result starts as undefined, so for the Undefined rows a built-in that leaves its
            // result untouched gives the right answer.
            Value result(RValue_Undefined());
            CallBuiltinByName(entry->Name(), &result.v, nullptr, nullptr, entry->argc, args.data());
            // In the cases that carry a value the kind is checked before the value, since val and
            // v64 each belong to a particular kind.
            switch (OffOf(name)) {
            case Off::MinusOne:
                EXPECT_EQ(KindOf(result), KIND_NUMBER);
                EXPECT_EQ(result.v.val, -1.0);
                break;
            case Off::Zero:
                EXPECT_EQ(KindOf(result), KIND_NUMBER);
                EXPECT_EQ(result.v.val, 0.0);
                break;
            case Off::Int64MinusOne:
                EXPECT_EQ(KindOf(result), KIND_INT64);
                EXPECT_EQ(result.v.v64, -1);
                break;
            case Off::EmptyString:
                EXPECT_EQ(KindOf(result), KIND_STRING);
                EXPECT_EQ(Text(result), "");
                break;
            case Off::Undefined: EXPECT_EQ(KindOf(result), KIND_UNDEFINED); break;
            }
        }
    }
};

TEST_F(SteamBuiltinsTest, WithAnAppIdOfZeroEveryBuiltinAnswersItsOffValueAndLogsNothing)
{
    // The id has to be in the header before registration, because registering the built-ins is
    // what starts Steam.
    g_GameHeader.steamAppId = 0;
    RegisterEveryBuiltinAsNewerGame();
    ExpectEveryBuiltinOff();
    // Both spellings are searched for: "steam" would catch the "steamfile:" line and "Steam" the
    // start-up steps. The debug log is not compared with empty text, so unrelated registration
    // lines do not matter.
    EXPECT_EQ(debug.text.find("steam"), std::string::npos);
    EXPECT_EQ(debug.text.find("Steam"), std::string::npos);
    EXPECT_EQ(release.text, "");
}

TEST_F(SteamBuiltinsTest, RegistrationStartsSteamFirstAndShutdownTurnsEveryBuiltinOffAgain)
{
    g_GameHeader.steamAppId = 12345;
    RegisterEveryBuiltinAsNewerGame();
    ASSERT_TRUE(Steam_IsInitialised());
    Value result(RValue_Undefined());
    CallBuiltinByName("steam_initialised", &result.v, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(KindOf(result), KIND_NUMBER);
    // With Steam down this built-in answers 0, so 1 can come only from a running bridge.
    EXPECT_EQ(result.v.val, 1.0);
    // Up, but before the statistics have arrived: a read answers 0, a reset nothing.
    Value name("kills");
    CallBuiltinByName("steam_get_stat_int", &result.v, nullptr, nullptr, 1, &name.v);
    EXPECT_EQ(KindOf(result), KIND_NUMBER);
    // The off answer here would be -1, so 0 separates "up but no statistics yet" from "down". The
    // reset below answers undefined in both states.
    EXPECT_EQ(result.v.val, 0.0);
    Value reset(RValue_Undefined());
    CallBuiltinByName("steam_reset_all_stats", &reset.v, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(KindOf(reset), KIND_UNDEFINED);

    Steam_Shutdown();
    // The same checks now run on a bridge that has been up, so nothing left from the running state
    // may change an answer.
    ExpectEveryBuiltinOff();
}

}  // namespace
