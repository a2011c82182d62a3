// The event bus through the runner: registration, dispatch order and arguments, skipped and
// destroyed listeners, nested dispatch, script_execute_alt's argument counts, errors, and the
// manager's registry going with it.
#include <unistd.h>

#include <string>
#include <vector>

#include "game/scripts/util/event_bus.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

namespace {
constexpr int kDsTypeMap = 1, kDsTypeList = 2;

// What the listeners saw: "<listener>(<arguments>)@<self id>".
std::vector<std::string> g_log;
// The id of the manager each listener saw as other (the last one).
int32_t g_other = -1;
// bustest_renotify notifies its event again this many times.
int g_renotify = 0;

// The global object can arrive here as a CInstance pointer, so it is compared by address before
// the id is read. A null instance gives "-1".
std::string Name(CInstance* instance)
{
    if (reinterpret_cast<QBObjectBase*>(instance) == g_GlobalObject) return "global";
    return std::to_string(instance ? instance->id : -1);
}

// Adds one entry for the call, such as "record(1,2)@100004", from the frame's arguments and self.
// The other instance is kept apart in g_other, which the next call overwrites.
void Log(ksl::Frame& c, const char* listener)
{
    std::string entry = std::string(listener) + "(";
    for (int i = 0; i < c.argc(); ++i) entry += (i ? "," : "") + c.arg(i).str();
    g_log.push_back(entry + ")@" + Name(c.selfInstance()));
    g_other = c.otherInstance() ? c.otherInstance()->id : -1;
}
}  // namespace

KSL_SCRIPT(bustest_record)
{
    Log(c, "record");
    return {};
}
KSL_SCRIPT(bustest_other)
{
    Log(c, "other");
    return {};
}
KSL_SCRIPT(bustest_renotify)
{
    Log(c, "renotify");
    // The counter drops before the nested notify, which is what ends the recursion: with 1, the
    // first call notifies again and the nested call finds 0. The event name is fixed, so the
    // listener has to be registered for this one.
    if (g_renotify-- > 0) notify(c, "notification_complete");
    return {};
}
KSL_SCRIPT(bustest_remove_self)
{
    Log(c, "remove_self");
    // Removes the record that is being dispatched, while notify is still walking the list. It
    // names "e" itself, so a case must register it under that event.
    remove_listener(c, "e", c.selfInstance()->id, ksl_code_bustest_remove_self.functionId());
    return {};
}
KSL_SCRIPT(bustest_raise)
{
    Log(c, "raise");
    VM_Error("the listener failed");
    return {};
}

// Through the runner: a stand-in controller makes the manager on "Instances" and two
// subscribers, which register for g_event in their Create; the controller notifies it in every
// Step.
namespace {
// Object index of the subscriber, known after the fixture has added the object and read by the
// controller's Create.
int32_t g_subscriberObject = -1;
int32_t g_manager = -1;
const char* g_event = "tick";
// Kept as a code definition and not as a function id, because the tests choose it before the game
// is loaded. The subscriber's Create asks for the id.
const ksl::CodeDef* g_subscriber = &ksl_code_bustest_record;
}  // namespace

KSL_OBJECT_EVENT(bustest_controller_obj, Create, 0)
{
    // The manager has to exist before the subscribers: their Create calls add_listener, which does
    // nothing without one.
    g_manager = ksl::instance_create_layer(c, 0, 0, "Instances", obj::event_manager_obj).i32();
    for (int i = 0; i < 2; ++i) ksl::instance_create_layer(c, 0, 0, "Instances", g_subscriberObject);
}
// Runs before the harness's end step, so a test's frame hook already sees what this frame's
// dispatch logged.
KSL_OBJECT_EVENT(bustest_controller_obj, Step, 0) { notify(c, g_event); }
KSL_OBJECT_EVENT(bustest_subscriber_obj, Create, 0)
{
    // No argument is stored with the record and the controller gives none to notify, hence the
    // empty brackets in the expected "record()" entries.
    add_listener(c, g_event, c.selfInstance()->id, g_subscriber->functionId());
}

namespace gametest {
namespace {

// What a case works with: the running frame, the manager and two listener instances (made
// fresh for every case) and the harness's calls.
struct Bus {
    GameHarness& h;
    ksl::Frame& c;
    int32_t manager;
    Value a, b;

    // These three go by name through the harness, whereas the listener scripts above call the bus
    // functions directly.
    template <class... A>
    Value add(const A&... args) { return h.Call(c, "add_listener", args...); }
    template <class... A>
    Value remove(const A&... args) { return h.Call(c, "remove_listener", args...); }
    template <class... A>
    Value notify(const A&... args) { return h.Call(c, "notify", args...); }
    Value map() const { return h.Get(Value(manager), "event_map"); }
    bool exists(const char* event) { return bool(ksl::ds_map_exists(c, map(), event)); }
    // Meant for an event that has a list; exists() tells whether the key is there.
    int size(const char* event) { return ksl::ds_list_size(c, ksl::ds_map_find_value(c, map(), event)).i32(); }
    // The log entry of a fact a case checks.
    void note(const std::string& fact) { g_log.push_back(fact); }
};

// The id is what the bus stores as the callable, so this is of use only while a game is loaded.
Value Fn(const ksl::CodeDef& code) { return Value(code.functionId()); }

class EventBusTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        // The listeners write to globals, which outlive the fixture, so they are reset for each
        // test.
        g_log.clear();
        g_other = -1;
        g_renotify = 0;
    }
};

std::string Id(const Value& instance) { return std::to_string(instance.i32()); }

// The entries with each ending "@<id>" replaced by its name.
std::vector<std::string> Named(std::vector<std::string> log, const std::vector<std::pair<std::string, std::string>>& names)
{
    // The ids passed in include the "@", so a match covers the whole number: "record(2)@100007"
    // with "@100007" for "@B" becomes "record(2)@B", while an id that merely ends in the same
    // digits does not match. Entries made by note() normally match nothing and stay as they are.
    for (std::string& entry : log)
        for (const auto& [id, name] : names)
            if (entry.size() >= id.size() && entry.compare(entry.size() - id.size(), id.size(), id) == 0)
                entry.replace(entry.size() - id.size(), id.size(), name);
    return log;
}

TEST_F(EventBusTest, EdgeCasesOfRegistrationAndDispatch)
{
    // One row of the table: act drives the bus inside a running frame, and expected is the whole
    // log it must leave, in order, with dispatches and notes mixed.
    struct Case {
        const char* name;
        std::function<void(Bus&)> act;
        // "A" and "B" in the expected entries stand for the two listeners' ids.
        std::vector<std::string> expected;
    };
    // Function ids exist once the game is loaded.
    Value record, other;
    // The lambdas capture record and other by reference. Both are still undefined while the table
    // is built and are filled in by the hook before the first row runs.
    const std::vector<Case> cases = {
        {"registering again moves the record to the end with the new stored arguments",
         [&](Bus& bus) {
             bus.add("e", bus.a, record, 1);
             bus.add("e", bus.b, record, 2);
             // The list goes from A(1), B(2) to B(2), A(3): A's first record is replaced, so the
             // size is 2 and B is called first.
             bus.add("e", bus.a, record, 3);
             bus.notify("e");
             bus.note("size " + std::to_string(bus.size("e")));
         },
         {"record(2)@B", "record(3)@A", "size 2"}},
        {"arguments given to notify replace the stored ones, an explicit undefined too",
         [&](Bus& bus) {
             bus.add("e", bus.a, record, 5);
             bus.notify("e");
             bus.notify("e", 7);
             // An undefined value still counts as one argument, so the listener logs "undefined"
             // and not the stored 5.
             bus.notify("e", Value());
         },
         {"record(5)@A", "record(7)@A", "record(undefined)@A"}},
        {"nothing stored and nothing given calls with no arguments",
         [&](Bus& bus) {
             bus.add("e", bus.a, record);
             bus.notify("e");
         },
         {"record()@A"}},
        {"a destroyed listener is skipped, the next runs and the list keeps its length",
         [&](Bus& bus) {
             bus.add("e", bus.a, record);
             bus.add("e", bus.b, record);
             // Only the instance goes. Its record stays in the list, which is why the size noted
             // below is still 2.
             ksl::instance_destroy(bus.c, bus.a);
             bus.notify("e");
             bus.note("size " + std::to_string(bus.size("e")));
         },
         {"record()@B", "size 2"}},
        {"removing the only record deletes the key; the next registration makes a new list",
         [&](Bus& bus) {
             bus.add("e", bus.a, record);
             bus.remove("e", bus.a, record);
             bus.note(bus.exists("e") ? "key kept" : "key deleted");
             bus.add("e", bus.b, record);
             bus.notify("e");
         },
         {"key deleted", "record()@B"}},
        {"records are per event, instance and callable; removing another callable changes nothing",
         [&](Bus& bus) {
             bus.add("e", bus.a, record);
             bus.add("e", bus.a, other);
             bus.add("f", bus.a, record);
             // A has no record with this callable under "e", so both of its records must survive
             // the call.
             bus.remove("e", bus.a, Fn(ksl_code_bustest_renotify));
             bus.remove("f", bus.a, record);
             bus.notify("e");
             bus.notify("f");
             // Nothing was registered for this event, and "f" has just lost its only record;
             // neither notify may add to the log or raise.
             bus.notify("block_hit");
         },
         {"record()@A", "other()@A"}},
        {"the built-in instance_destroy with a stored id destroys that instance",
         [&](Bus& bus) {
             int32_t destroy = -1;
             Function_FindByName("instance_destroy", &destroy);
             // B is both the listener and the stored argument, so the dispatch amounts to
             // instance_destroy(B).
             bus.add("game_end", bus.b, Value(destroy), bus.b);
             bus.notify("game_end");
             bus.note(ksl::instance_exists(bus.c, bus.b) ? "B exists" : "B destroyed");
         },
         {"B destroyed"}},
        {"a listener that notifies its own event runs a nested dispatch",
         [&](Bus& bus) {
             // A's first call lowers the counter to 0 and notifies again. The nested dispatch runs
             // A, which now stops there, and then B; the outer one then goes on to B. That gives
             // two entries of A followed by two of B.
             g_renotify = 1;
             bus.add("notification_complete", bus.a, Fn(ksl_code_bustest_renotify));
             bus.add("notification_complete", bus.b, record);
             bus.notify("notification_complete");
         },
         {"renotify()@A", "renotify()@A", "record()@B", "record()@B"}},
        {"a callable naming nothing raises and the later listeners do not run",
         [&](Bus& bus) {
             // An id in the script range that no script has. The error is caught inside the case,
             // so its message becomes part of the log and does not fail the row.
             bus.add("e", bus.a, Value(FUNCTION_SCRIPT_BASE + 99999));
             bus.add("e", bus.b, record);
             ksl::Try(
                 bus.c, [&] { bus.notify("e"); },
                 [&](const Value& error) { bus.note(bus.h.Get(error, "message").str()); });
         },
         {"Trying to execute non-existing script."}},
        {"a listener removing its own record before others ends the dispatch at the list's new end",
         [&](Bus& bus) {
             // The list starts as remove_self, record, other. When index 0 removes itself the rest
             // move down, so index 1 is now "other"; B's record, now at index 0, is passed over
             // and the dispatch ends at length 2.
             bus.add("e", bus.a, Fn(ksl_code_bustest_remove_self));
             bus.add("e", bus.b, record);
             bus.add("e", bus.a, other);
             bus.notify("e");
         },
         {"remove_self()@A", "other()@A"}},
        {"without a manager the three functions do nothing",
         [&](Bus& bus) {
             // The calls still have to return, each with undefined, and must not raise for the
             // missing manager.
             ksl::instance_destroy(bus.c, Value(bus.manager));
             bus.note(bus.add("e", bus.a, record).str());
             bus.note(bus.notify("e").str());
             bus.note(bus.remove("e", bus.a, record).str());
         },
         {"undefined", "undefined", "undefined"}},
    };
    const int32_t listener = AddObject("bustest_listener_obj");
    std::vector<std::vector<std::string>> logs;
    // All rows share one frame of one game, so loading happens once. The logs are copied out and
    // compared after the run.
    Run(1, [&](ksl::Frame& c, int) {
        record = Fn(ksl_code_bustest_record);
        other = Fn(ksl_code_bustest_other);
        for (const Case& row : cases) {
            g_log.clear();
            // A new manager brings an empty event_map, so records of an earlier row cannot reach
            // this one.
            const Value manager = ksl::instance_create_layer(c, 0, 0, "Instances", obj::event_manager_obj);
            Bus bus{*this, c, manager.i32(), ksl::instance_create_layer(c, 0, 0, "Instances", listener),
                    ksl::instance_create_layer(c, 0, 0, "Instances", listener)};
            // An unexpected error is reported under the row's name and the following rows still
            // run. Without this the harness would end the game at the first one.
            ksl::Try(
                c, [&] { row.act(bus); }, [&](const Value& error) { ADD_FAILURE() << row.name << ": " << error.str(); });
            for (const Value& instance : {manager, bus.a, bus.b}) ksl::instance_destroy(c, instance);
            // The values still give their ids after the instances are destroyed, so the log can be
            // named here.
            logs.push_back(Named(g_log, {{"@" + Id(bus.a), "@A"}, {"@" + Id(bus.b), "@B"}}));
        }
    });
    // If the run ended early there are fewer logs than rows, and the loop below would index past
    // the end.
    ASSERT_EQ(logs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(logs[i], cases[i].expected) << cases[i].name;
}

TEST_F(EventBusTest, ScriptExecuteAltPassesUpToSixteenArguments)
{
    std::vector<std::string> results;
    Run(1, [&](ksl::Frame& c, int) {
        const Value record = Fn(ksl_code_bustest_record);
        // No arguments, the largest accepted count and the first one refused. For 16 the array
        // holds 0 to 15 in order, so a lost or swapped argument shows in the log.
        for (int count : {0, 16, 17}) {
            Value arguments = ksl::array_create(c, count, 0);
            for (int i = 0; i < count; ++i) arguments[i] = i;
            results.push_back(Call(c, "script_execute_alt", record, arguments).str());
        }
    });
    // The bus functions are bound to the global object, which is the callable's self then.
    const std::string sixteen = "record(0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)@global";
    EXPECT_EQ(g_log, (std::vector<std::string>{"record()@global", sixteen})) << "17 arguments call nothing";
    // record returns nothing, so the refused call gives the same result as the others; the log
    // above is what tells them apart.
    EXPECT_EQ(results, (std::vector<std::string>{"undefined", "undefined", "undefined"}));
}

class EventBusThroughTheRunner : public EventBusTest {
protected:
    void SetUp() override
    {
        EventBusTest::SetUp();
        // The controller alone is placed in the room. It creates the manager and the subscribers
        // itself, so their ids follow its own.
        Place(AddObject("bustest_controller_obj"));
        g_subscriberObject = AddObject("bustest_subscriber_obj");
        g_manager = -1;
        g_event = "tick";
        g_subscriber = &ksl_code_bustest_record;
    }
};

TEST_F(EventBusThroughTheRunner, ListenersRunInRegistrationOrderAsThemselvesWithTheManagerAsOther)
{
    std::vector<int32_t> others;
    bool mapKept = true, listKept = true;
    Value map, list;
    EXPECT_EQ(Run(4,
                  [&](ksl::Frame& c, int frame) {
                      others.push_back(g_other);
                      if (frame == 3) {
                          // Both handles are taken before the manager is destroyed, as event_map
                          // is read through it. The hook of frame 4 then asks whether they still
                          // exist.
                          map = Get(Value(g_manager), "event_map");
                          list = ksl::ds_map_find_value(c, map, "tick");
                          ksl::instance_destroy(c, Value(g_manager));
                      }
                      if (frame == 4) {
                          mapKept = bool(ksl::ds_exists(c, map, kDsTypeMap));
                          listKept = bool(ksl::ds_exists(c, list, kDsTypeList));
                      }
                  }),
              0);
    // The subscribers are the instances after the controller (100002) and the manager.
    const std::vector<std::string> frame = {"record()@100004", "record()@100005"};
    std::vector<std::string> expected;
    // The manager is destroyed in the hook of frame 3, after that frame's dispatch. Frames 1 to 3
    // therefore log two entries each, and the notify of frame 4 finds no manager.
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(g_log, expected) << "three frames, none after the manager went";
    // Frame 4 calls no listener, so its entry is the value left over from frame 3.
    EXPECT_EQ(others, (std::vector<int32_t>{g_manager, g_manager, g_manager, g_manager}));
    EXPECT_FALSE(mapKept) << "CleanUp destroys event_map";
    EXPECT_FALSE(listKept) << "and its lists with it";
}

TEST_F(EventBusThroughTheRunner, AnErrorInAListenerIsReportedWithNotifyOnTheStack)
{
    // In this style the child process runs the test again from its start and does not go on from a
    // fork in the middle, so the runner starts in a new process and the choice of listener below
    // is made there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_subscriber = &ksl_code_bustest_raise;
    EXPECT_EXIT(
        {
            // The report goes to the logs on standard output; the death test reads standard error.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Run(3);
        },
        testing::ExitedWithCode(1), "the listener failed\n#+\nksl_Script_bustest_raise \\(line [0-9]+\\)\nksl_Script_notify ");
}

}  // namespace
}  // namespace gametest
