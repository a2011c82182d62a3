// Typist events: the event record, the registration of handlers by name with its refusals and
// warnings, and the retired registration functions.
#include <string>
#include <vector>

#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::g_logged;

// Creates event records and registers handlers through the scripts, then looks at what was stored,
// raised or logged. Registration writes to the global event map, which the tests read directly to
// tell a refused name from a stored one. Errors are caught as text by ErrorOf and warnings gather
// in g_logged, so a warning is checked by clearing that list before each call.
KSL_DECLARE_SCRIPT(lettering_typists_add_event)
KSL_DECLARE_SCRIPT(lettering_typewriter_add_event)
KSL_DECLARE_SCRIPT(lettering_typewriter_add_character_delay)

namespace {

using LetteringEvents = texttest::TextGame;

TEST_F(LetteringEvents, RecordsHoldOnlyWhatTheyAreGiven)
{
    // Filled inside the frame and examined after it, through the struct builtins.
    std::vector<Value> made;
    texttest::InFrame([&](ksl::Frame& c) {
        made.push_back(__lettering_class_event(c));
        made.push_back(__lettering_class_event(c, "ding"));
        made.push_back(__lettering_class_event(c, "ding", 5));
    });
    const char* members[] = {"position", "name", "data"};
    // In the order position, name, data. The position is not among the constructor's arguments, so
    // it is undefined in each record.
    const Value expected[][3] = {{Value(), Value(), Value()}, {Value(), "ding", Value()}, {Value(), "ding", 5}};
    for (size_t i = 0; i < made.size(); ++i) {
        for (int m = 0; m < 3; ++m) {
            const Value member = Builtin("variable_struct_get", {made[i], members[m]});
            // The kind is compared first, so a missing value cannot pass for a zero or an empty
            // text; values are compared only where there is one.
            EXPECT_EQ(member.kind(), expected[i][m].kind()) << i << " " << members[m];
            if (!member.isUndefined()) {
                EXPECT_TRUE(member == expected[i][m]) << i << " " << members[m];
            }
        }
        // Members without a value still exist, and nothing beyond the three is added.
        EXPECT_EQ(Builtin("variable_struct_names_count", {made[i]}).real(), 3) << i;
    }
}

TEST_F(LetteringEvents, RegistrationRefusesWhatCannotBeAHandler)
{
    struct Case {
        const char* what;
        Value name;
        Value handler;
        const char* raised;
    };
    // The first row's handler is good, so only the name can be refused. Int64(3) is refused for
    // its datatype although it is a number, while -1 has an accepted type and fails later, when
    // the script is looked up.
    const Case cases[] = {
        {"a number as name", 5, Builtin("asset_get_index", {"escape_markup"}),
         "Event names should be strings.\n(Input to script was \"5\")"},
        {"a string handler", "ding", "x", "Invalid function provided\n(Input datatype was \"string\")"},
        {"an int64 handler", "ding", Value::Int64(3), "Invalid function provided\n(Input datatype was \"int64\")"},
        {"no script", "ding", -1, "Script with asset index -1 doesn't exist\n "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_typists_add_event, nullptr, k.name, k.handler); }),
                  std::string("Lettering:\n") + k.raised + "\n ");
    }
    // The refused rows used "ding", so its absence shows that a refusal comes before anything is
    // stored.
    EXPECT_FALSE(bool(Builtin("ds_map_exists", {Global("__lettering_typewriter_events"), "ding"})));
}

TEST_F(LetteringEvents, RegistrationWarnsOfClashesAndOverwrites)
{
    const Value script = Builtin("asset_get_index", {"escape_markup"});
    // An unknown asset gives -1, which would turn every row below into a refused handler.
    ASSERT_GE(script.real(), 0);
    const Value events = Global("__lettering_typewriter_events");
    // Written straight into the map, because registration itself refuses -1; it sets up the
    // overwrite of an entry whose script cannot be named.
    Builtin("ds_map_set", {events, "broken", -1});
    struct Case {
        const char* name;
        Value handler;
        const char* logged;  // null: stored silently
        bool stored;
    };
    // The rows build on each other: the first "ding" is stored silently and the second overwrites
    // it with a warning. A clash with a colour or an effect stores nothing, whereas an overwrite
    // warns and still stores.
    const Case cases[] = {
        {"c_red", script, "Lettering: Warning! Event name \"c_red\" has already been defined as a colour", false},
        {"wave", script, "Lettering: Warning! Event name \"wave\" has already been defined as an effect", false},
        {"scale", script, nullptr, true},
        {"/wave", script, nullptr, true},
        {"pause", script, nullptr, true},
        {"ding", script, nullptr, true},
        {"ding", script, "Lettering: Warning! Overwriting event [ding] tied to \"escape_markup\"", true},
        {"broken", script, "Lettering: Warning! Overwriting event [broken] tied to <invalid script>", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g_logged.clear();
        Run(ksl_Script_lettering_typists_add_event, nullptr, k.name, k.handler);
        // The whole log is compared, so a silent row fails on any message.
        EXPECT_EQ(g_logged, k.logged ? std::vector<std::string>{k.logged} : std::vector<std::string>{});
        EXPECT_EQ(bool(Builtin("ds_map_exists", {events, k.name})), k.stored);
        if (k.stored) {
            EXPECT_TRUE(Builtin("ds_map_find_value", {events, k.name}) == k.handler);
        }
    }
}

TEST_F(LetteringEvents, RetiredRegistrationsStopWithWhatReplacedThem)
{
    // ErrorOf returns the complete message and it is compared character for character, so a change
    // of wording has to be made here as well.
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_typewriter_add_event, nullptr, "ding", 1); }),
              "Lettering:\nlettering_typewriter_add_event() has been replaced by lettering_typists_add_event()\n ");
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_typewriter_add_character_delay, nullptr); }),
              "Lettering:\nlettering_typewriter_add_character_delay() has been moved to a typist method\nPlease use "
              "<typist>.character_delay_add() instead\nAdditioanlly, LETTERING_ALLOW_GLYPH_DATA_GETTER must be set "
              "to <true> to use per-character delay\n ");
}

}  // namespace
