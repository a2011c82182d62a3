// Binding edits and verb queries, each on a fresh input object (or none): what the tables hold
// after an edit, what a query answers, and the errors that end a call.
#include <cstdio>
#include <functional>
#include <string>

#include "tests/game/input/InputGame.h"

using ksl::Value;

namespace inputtest {
namespace {

using BindingEditsTest = InputGame;

// Runs each table row as its own one-frame game: an input object if the row wants one, the
// preparation, then a single guarded call. What the row looks at is turned into text while that
// game is still running and compared afterwards. Errors raised by the call become text as well, so
// answers, table contents and failures are all checked the same way. Edits and queries differ when
// no input object exists: an edit creates one, while a query answers undefined.
TEST_F(BindingEditsTest, EditsAndQueries)
{
    // What each row looks at after its call: a table's verb, or the call's answer.
    const auto key = [this](int verb) { return [this, verb](const Value&) { return Verb("key", verb); }; };
    // For rows about the returned value or the error text; the tables are not read.
    const auto answer = [](const Value& result) { return result.str(); };
    const struct {
        const char* what;
        bool instance;                                   // an input object before the call
        // Null where the row needs no setup; the loop tests for that, as calling an empty
        // std::function throws.
        std::function<void(ksl::Frame&)> prepare;        // before the call
        // Edits take the code, the verb and then the slot, which is 0 when left out. Setting 75 in
        // slot 2 of a cleared verb 3 fills the slots before it with 0 and gives [ 0,0,75 ].
        std::function<Value(ksl::Frame&)> call;
        std::function<std::string(const Value&)> seen;
        // Gaps in a table are filled according to how it grew: setting verb 2 in a missing table
        // puts -1 in verbs 0 and 1, while clearing verb 20 puts 0 in verbs 14 to 19. That row
        // skips 121 characters, the text of verbs 0 to 11.
        std::string want;
    } cases[] = {
        {"a slot past the end of an empty verb", true, [&](ksl::Frame& c) { Call(c, "input_clear_verb", 3); },
         [&](ksl::Frame& c) { return Call(c, "input_set_key", 75, 3, 2); }, key(3), "[ 0,0,75 ]"},
        {"a verb holding -1", true, [&](ksl::Frame& c) { SetInput("key", ksl::array_create(c, 14, -1)); },
         [&](ksl::Frame& c) { return Call(c, "input_set_key", 90, 8); }, key(8), "[ 90 ]"},
        {"a missing table", true, [&](ksl::Frame&) { SetInput("gp_button", Value()); },
         [&](ksl::Frame& c) { return Call(c, "input_set_gamepad_button", 32769, 2); },
         [this](const Value&) { return Text("gp_button"); }, "[ -1,-1,[ 32769 ] ]"},
        {"clearing past the end grows the table", true, nullptr,
         [&](ksl::Frame& c) { return Call(c, "input_clear_verb", 20); },
         [this](const Value&) { return Text("key").substr(121); }, "[ 123 ],[ 27 ],0,0,0,0,0,0,[  ] ]"},
        {"clearing the pad's list", true, [&](ksl::Frame& c) { Call(c, "input_clear_verb", 4, true); },
         [&](ksl::Frame&) { return Value(); },
         [this](const Value&) { return Verb("key", 4) + " " + Verb("gp_button", 4); }, "[ 37,65 ] [  ]"},
        {"a negative verb or slot", true, nullptr,
         [&](ksl::Frame& c) {
             // Neither a negative verb nor a negative slot raises an error or changes the keyboard
             // table, and the same goes for clearing.
             Call(c, "input_set_key", 1, -1);
             Call(c, "input_set_key", 1, 2, -1);
             return Call(c, "input_clear_verb", -1);
         },
         [this](const Value&) { return Text("key"); }, kFactoryKeys},
        {"no instance: made with the defaults and the file, then slot 1 set", false,
         [&](ksl::Frame&) { WriteFile("keyboard_config.json", R"({"confirm": [50, 51, 52]})"); },
         [&](ksl::Frame& c) { return Call(c, "input_set_key", 13, 10, 1); }, key(10), "[ 50,13,52 ]"},
        {"no instance and no layer", false, [&](ksl::Frame& c) { ksl::layer_destroy(c, "Instances"); },
         [&](ksl::Frame& c) { return Call(c, "input_set_key", 13, 10, 1); }, answer,
         "error: instance_create_layer :: specified layer \"Instances\" does not exist"},
        {"a fractional verb", true, [&](ksl::Frame& c) {
             // Only verb 2 is held, so the answer 1 for 2.9 shows that the fraction is cut off;
             // rounding would read verb 3 and answer 0.
             Value held = ksl::array_create(c, 14, 0);
             held[2] = 1;
             SetInput("check", held);
         },
         [&](ksl::Frame& c) { return Call(c, "input_check", 2.9); }, answer, "1"},
        {"no instance: undefined", false, nullptr,
         [&](ksl::Frame& c) {
             // Without an object even a missing verb or a text for a verb gives undefined, where
             // the row with an object and no verb gets an error.
             return Value(Call(c, "input_check", 1).str() + Call(c, "input_pressed", 1).str() +
                          Call(c, "input_released").str() + Call(c, "input_hold", "x").str());
         },
         answer, "undefinedundefinedundefinedundefined"},
        {"a verb past the last", true, nullptr, [&](ksl::Frame& c) { return Call(c, "input_check", 14); }, answer,
         "error: index out of bounds request 14 maximum size is 14"},
        {"no verb", true, nullptr, [&](ksl::Frame& c) { return Call(c, "input_hold"); }, answer,
         "error: I32 argument is undefined"},
        {"an edit without a verb stores nothing", true, nullptr,
         [&](ksl::Frame& c) { return Call(c, "input_set_key", 75); },
         [this](const Value& result) { return result.str() + " " + Text("key"); },
         "error: I32 argument is undefined " + kFactoryKeys},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // A file written by an earlier row would replace the factory bindings that later rows
        // expect.
        std::remove(File("keyboard_config.json").c_str());
        std::string seen;
        Run(1, [&](ksl::Frame& c, int) {
            // Comes before the preparation, which may edit the object's tables.
            if (row.instance) ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
            if (row.prepare) row.prepare(c);
            Value result;
            // Catching the error here keeps the frame going, so a row can still read the tables
            // after a failed edit and show that nothing was stored.
            ksl::Try(
                c, [&] { result = row.call(c); },
                [&](const Value& error) { result = "error: " + Get(error, "message").str(); });
            seen = row.seen(result);
        });
        EXPECT_EQ(seen, row.want);
    }
}

}  // namespace
}  // namespace inputtest
